// Component-file transactions (txn_): the process's transaction ID, the per-tie excluded flag,
// the guard of the operations a transaction forbids, and the transaction I-beams.
//
// A transaction ID is process-wide memory (0: none). A tie is part of the transaction unless
// I-beam 3323 excluded it; changing the ID clears every tie's excluded flag.
//
// Errors: FILE ACCESS ERROR (19) "Operation disallowed whilst a transaction is taking place",
// "No transaction ID is set", "Component file does not support transactions"; the argument
// errors of the I-beams (LENGTH ERROR "Invalid right argument", DOMAIN ERROR "Invalid option
// value").
//
// Routines: the transaction ID, txn_header_redirect (the working header), txn_begin_write, txn_end,
// txn_unshare_path (copy-on-write), txn_guard; I-beams 3320, 3321 and 3323.
#pragma once

#include <cstdint>

#include "files/component/cftie.h"

enum : int32_t {
    CFD_RIGHT_ARGUMENT = 258, CFD_OPTION_VALUE = 273, CFD_TRANSACTION_ACTIVE = 303,
    CFD_TRANSACTION_DATA = 306,
};

// The transaction ID of the process, 0 when none is set (I-beam 3320).
extern uint64_t txn_id;

// 1 when the current tie takes part in a transaction: an ID is set, the tie is not excluded and
// its file is not still being made.
int txn_active();
// The guard of ⎕FERASE, ⎕FRESIZE and ⎕FPROPS's settings: FILE ACCESS ERROR while the current
// tie takes part in a transaction.
void txn_guard();

// ---- The working header ----

// On reading (reading 1) or writing a header at the base of a transaction file whose header
// names a working header: saves the committed view from the image, points the tie's header
// address at the working header and answers 1 (the caller reads or writes it there). A Frozen
// tie keeps the base; so does a read of a base header with a pending journal record, which is
// replayed at the base first.
int txn_header_redirect(TieSlot *s, int reading);

// ---- Transactions ----

// The transaction step of every write operation (after the update marker): a tie taking part
// opens the transaction (ending another ID's first); any other write to a file with an open
// transaction ends it.
void txn_begin_write();
// Makes the working state of the current tie's file the committed state, freeing what only
// the old committed state used; every step commits.
void txn_end();
// Before ⎕FREPLACE or ⎕FDROP changes the slot of position p: copies the index nodes of its path
// that the committed state shares, and answers 1 when the component's block belongs to the
// committed state too (the caller must then not free it).
int txn_unshare_path(uint64_t p);
// 1 when address is the committed state's access-matrix block during a transaction.
int txn_committed_matrix(uint64_t address);

// ---- I-beams (services on the registers) ----

void ibeam_txn_id();       // 3320: sets the ID, answers the previous one
void ibeam_txn_exclude();  // 3323: left 0 or 1, right a tie number; answers the previous flag
void ibeam_txn_touch();    // 3321: an empty write on a tie of a B file; answers B

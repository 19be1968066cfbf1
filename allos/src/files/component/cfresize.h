// Functions on a component file as a whole: ⎕FERASE and ⎕FRENAME (exclusive ties only) and
// ⎕FRESIZE with the compaction under it (cf_).
//
// Compaction moves every used block (components, index nodes, the access matrix) towards the
// start so that all free space ends in the tail block, and cuts the file after the tail's
// free record:
// - an unjournaled file on an exclusive tie is written afresh into a temporary file in the
//   same folder (blocks in address order at their translated addresses), synced and renamed
//   over the original, so that a crash leaves the old file whole (at worst a stray temporary
//   file beside it);
// - an unjournaled file on a shared tie cannot be replaced (other processes hold the old
//   file), so it is swept in place under the update lock: every address is rewritten, then the
//   data slides down. This is not crash-safe; files resized while shared should be journaled.
//   The same sweep serves an exclusive tie whose name no longer leads to its file (a relative
//   name after a change of folder);
// - a journaled file moves one block at a time, each move a committed update, so that an
//   interruption leaves a consistent, partly compacted file.
//
// Errors: FILE ACCESS ERROR (19) "File must be exclusively tied", "File opened read-only",
// "Unable to delete file", "Unable to rename file"; FILE NAME ERROR (22) "File name mismatch",
// "File exists"; FILE FULL (21) "File too big"; RANK, LENGTH and DOMAIN ERROR "Invalid file
// size"; FILE DAMAGED (23) "Unable to compact file"; the errors of the block store.
//
// Routines: quad_ferase, quad_frename, quad_fresize, and the transaction guard
// cf_transaction_guard.
#pragma once

#include <cstdint>

#include "files/component/cfprops.h"
#include "files/component/cfstore.h"

// More rows of the message table.
enum : int32_t {
    CFD_DELETE = 248, CFD_RENAME = 250, CFD_NAME_MISMATCH = 263,
    CFD_FILE_TOO_BIG = 277, CFD_COMPACT = 279,
};

// ---- System functions (handlers on the registers) ----

void quad_ferase();
void quad_frename();
void quad_fresize();

// ---- Guards ----

// FILE ACCESS ERROR "Operation disallowed whilst a transaction is taking place" when a
// transaction is in progress on the current tie and the tie is not excluded from it. The one
// place where functions that act on the whole file ask.
void cf_transaction_guard();

// ---- Compaction (on the current tie, inside a write operation) ----

// Unjournaled: one sweep; all free space ends in one tail block and the file is cut after it.
void cf_compact();
// Journaled: block by block, each move committed.
void cf_compact_journaled();
// The address table of journaled compaction is allocated with this (malloc in the program;
// tests answer null to force the fixed table of 16 records).
extern void *(*cf_compact_alloc)(uint64_t bytes);
// The passes the last journaled compaction made (tests).
extern int cf_compact_passes;
// Whether the current tie's name still leads to its file (a relative name follows the current
// folder), with its UTF-8 form in path and the file's status in st.
struct stat;
int cf_name_is_file(char *path, size_t room, struct stat *st);
// A new temporary file beside path (its name in temp_path, "" when none was made) with the
// owner and mode st gives; its descriptor.
int cf_temp_beside(const char *path, const struct stat &st, char *temp_path, size_t room);
// The replacement of a file by a converted copy (an unjournaled file on an exclusive tie whose
// name still leads to it): cf_replace_begin copies the current tie's used blocks beside the
// file in address order, its free space gathered in the tail and its header header bytes long,
// and moves the tie onto the copy, so that the rest of the operation writes there; the
// original stays open, locked and untouched. cf_replace_publish writes the tie's changes, syncs
// the copy and renames it over the file (answers 0 when no copy was begun). An error between
// the two drops the copy and puts the tie back on the original as it was before. Begin
// answers 0, doing nothing, when the file cannot be replaced (a journaled file only when
// journaled is set: the caller leaves it unjournaled before it writes anything more).
int cf_replace_begin(uint64_t header, int journaled);
int cf_replace_publish();
// Test hook point: the replacement file is synced and locked, not yet renamed over the file.
enum { CF_HOOK_RESIZE_REPLACE = 123 };

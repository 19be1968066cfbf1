// Journaled updates of component files (jnl_, cf_mark_updating): every update of a file with
// journaling level 1 to 3 is first written as one record into the free space past the file's
// data, the header's journal_addr then names the record, the changes go in place, and the
// field is cleared. A tie or an operation that finds the field set validates the record and
// replays it, so the file is always either as it was before an update or as it is after it.
//
// What each level promises: 1 survives the death of the process at any moment (the page cache
// keeps every write that returned), not a power loss; 2 flushes after the in-place writes, 3
// also after the record. A file with level 0 has no atomicity: after a crash ⎕FCHK reports the
// damage.
//
// Errors: FILE FULL (21) "Unable to write journal"; FILE ACCESS ERROR (19) "Incompatible
// journal detected" and "Write access required - journal present"; the write failures of the
// block store. An invalid record is never an error: it is discarded.
//
// Routines: jnl_checksum, jnl_commit, jnl_validate, jnl_recover, jnl_check_tie, cf_mark_updating.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/component/cfstore.h"

enum : int32_t { CFD_INCOMPATIBLE_JOURNAL = 227, CFD_WRITE_JOURNAL = 252 };

// The largest record, and the buffer validation fills.
const int JNL_RECORD_MAX = 12744, JNL_BUFFER = 12760;
const uint32_t JNL_MAGIC = 0xA0A0A0A0u, JNL_MAGIC_OLD = 0xAAAAAAAAu, JNL_END = 0xBBBBBBBBu;
const int JNL_INDEX_ENTRY = 136, JNL_FREE_ENTRY = 72;

// The 32-bit checksum of n bytes (a multiple of 4, else FILE SYSTEM ERROR) with both sums
// starting at 0 (from_zero) or 0xFFFF, as cks_update sums a component block.
uint32_t jnl_checksum(const uint8_t *data, size_t n, int from_zero);
// Writes the current tie's dirty state as one record and applies it; raises INTERRUPT after
// it when one is pending.
void jnl_commit();
// The commit that grows a header of on_disk bytes on disk to the tie's header length: the
// record carries the header at its new length, vouched for from behind the record.
void jnl_commit_grown(uint64_t on_disk);
// 1 when the record at address is complete and consistent (expected: the checksum the
// header's marker holds); the record is left in buffer (JNL_BUFFER bytes).
int jnl_validate(uint64_t address, uint32_t expected, uint8_t *buffer);
// Replays the record at address when valid; clears journal_addr on disk in every case.
void jnl_recover(uint64_t address, uint32_t expected);
// Sets the update marker at the start of a write operation (once until it is cleared).
void cf_mark_updating(int on);
// The journal step of the tie and of the begin of an operation: recovers a pending record of
// the current tie (write: the tie may write; a shared reader upgrades its update lock first).
void jnl_check_tie(int mode);

// Offsets of journal_addr and the marker in the header on disk, and the marker's word in the
// image (its bytes as on disk: the checksum in big-endian order).
uint64_t jnl_addr_offset(const TieSlot *s);
uint64_t jnl_mark_offset(const TieSlot *s);
uint32_t jnl_mark_get(const TieSlot *s);

// Flushes the journal asked for (tests and benchmarks count them).
extern uint64_t jnl_flushes;

// Test hook points: after commit step k the hook is called with CF_HOOK_COMMIT + k; recovery
// calls CF_HOOK_RECOVERED once it has written the header and the nodes.
enum { CF_HOOK_COMMIT = 100, CF_HOOK_RECOVERED = 120, CF_HOOK_RESIZE_MOVE = 121, CF_HOOK_CONVERTED = 122 };

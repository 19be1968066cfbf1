// ⎕FCHK: checking a component file by name (fchk_).
//
// ⎕FCHK ties the file itself (exclusively, or Frozen and concurrently for the CONCURRENT option)
// and accounts for every byte of its address space: the header, the index nodes, the component
// blocks with their checksums and both free trees. The result is the damage codes (-1 to -7)
// followed by the numbers of the damaged components (0 for the access matrix), an empty vector
// for a sound file or one that was not checked, or with the map option a four-column matrix of
// the areas (start, length, kind, committed-view flag).
//
// The check never writes; when it finds damage the file's update marker is set, so that the
// next check reads it again. Read errors inside the walks are damage, never errors.
//
// Errors: DOMAIN ERROR "Invalid option", "The 'concurrent' option may only be used for
// validation", "File not checksummed"; RANK and LENGTH ERROR for the left argument's shape;
// FILE ACCESS ERROR "Option invalid with small span files"; LIMIT ERROR when the lists cannot
// grow; INTERRUPT at each area; the errors of tying the file.
//
// Routines: quad_fchk, fchk_check (extents of the header, index nodes, blocks and both free trees,
// swept in address order; an open transaction's committed view beside the working one,
// fchk_committed_view; the tree of an external variable's file, walk_external).
#pragma once

#include <cstdint>

// The options of one check.
struct FchkOptions {
    int force, repair, rebuild, map, concurrent, debug;
};

// Damage bits (bit k is reported as -(k + 1)).
enum FchkDamage {
    FCHK_FREE_SPACE = 1, FCHK_COMPONENT_TREE = 2, FCHK_CHECKSUM = 4, FCHK_UNACCOUNTED = 8,
    FCHK_OVERLAP = 16, FCHK_CHANGED = 32, FCHK_DEPTH = 64,
};

void quad_fchk();
// Checks the current tie (tied by ⎕FCHK) with the options; answers 1 when repair was asked and
// something is damaged. The flags and lists stay for the result until the next check.
int fchk_check(const FchkOptions *options);
// The repair on the current tie (64-bit, checksummed, tied by ⎕FCHK): the file is copied,
// the copy rebuilt (fchk_rebuild) and checked, and renamed over the file; the tie moves to it.
void fchk_repair(const FchkOptions *options);
// Releases what a repair holds; after an error the tie s is back on the untouched file and the
// copy is gone.
struct TieSlot;
void fchk_repair_abandon(TieSlot *s);
// Rebuilds the current tie's file in place from its blocks' trailers: the newest valid block
// of each component, the free trees, the component tree and the header fields anew, a
// placeholder marked unrecoverable for each component not found. Without journaling.
void fchk_rebuild();
// Copies length bytes of the current tie's file from one place to another in pieces of 1,024
// bytes, under a local error trap; 0 when an error stopped it.
int fchk_copy_block(uint64_t from, uint64_t to, uint64_t length);
// Test hook point: the repaired copy is synced and locked, not yet renamed over the file.
enum { CF_HOOK_REPAIR_REPLACE = 124 };
// The damage bits of the last check (tests).
uint32_t fchk_flags();

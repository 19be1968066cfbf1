// Error trapping: trap tables (⎕TRAP), trap levels of :Trap and dfn error guards, the search
// the error trap makes and the actions it takes.
//
// A trap table is a nested vector of entries (numbers, action[, expression]): the numbers an
// ET_INT32 vector, the action a character scalar (C cut back and execute, E execute, N next,
// S stop, ':' internal), the expression a character vector; an internal entry's third item is
// the ET_INT32 vector (position, level) marked TF_KEEP_TYPE, and only the trap levels make
// one: an entry ':' assigned from APL is refused. A number matches an error when it equals the
// error number or its thousand group, so 0 catches every error below 1000 and 1000 the
// interrupts.
//
// The current table lives in ⎕TRAP's cell. A trap level is two one-name localisation frames,
// ⎕DMX (the thread's diagnostic record, its hold count raised) and above it ⎕TRAP (the level's
// one-entry table as the local value), both marked TRAPF_LEVEL with the level in the type
// word. A :Trap puts them directly under its function's frame, a dfn guard under its dfn's
// frame, so every way of leaving gives ⎕TRAP and ⎕DMX back. A localisation may also save a
// trap-level record (a 2×1 nested matrix: the table, and the diagnostic record or the empty
// vector) as ⎕TRAP's outer value; every reader here takes a record and a plain table alike.
//
// The search runs under the error trap's guard and only chooses; the action is taken after
// the guard is gone, since an action never returns.
//
// Errors are raised from source "trap" (validation) and "ctrl" (trap levels, resumption).
//
// Routines: ⎕TRAP's tables (trap_validate, trap_table_new, trap_table_view, trap_current_table,
// trap_set_anywhere for the TRAP status indicator); trap-level records (trap_state_make,
// trap_level_push, trap_state_restore, trap_level_upgrade for frames of older images); the trap
// levels of :Trap and dfn guards (trap_open_level, trap_close_level, shadow_attach); the search and
// its actions (trap_match_frames, TrapHit, trap_take_action, trap_resume).
#pragma once

#include <cstdint>

#include "core/si.h"
#include "memory/regs.h"
#include "memory/ws.h"

// Type-word marks of the localisation frames of a trap level: the mark and the level.
const Word TRAPF_LEVEL = (Word)1 << 41;
const int TRAPF_LEVEL_SHIFT = 42;
const Word TRAPF_LEVEL_MASK = (Word)0xFFFF << TRAPF_LEVEL_SHIFT;

// ---- Tables ----

// A new empty table (count 1): an empty nested vector whose prototype is a three-item entry.
Word *trap_table_new();
// ⎕TRAP's setter: validates the table in Rarg and leaves a new table in the work register.
void trap_validate();
// The current table (⎕TRAP's cell, a saved record read as its table); not counted, 0 for none.
Word trap_current_table();
// What ⎕TRAP shows for a table (counted): a table with an internal entry shows that entry as
// (numbers ':'), as a one-item vector; any other table itself.
Word trap_table_view(Word table);

// ---- Trap-level records and localisation ----

// A trap-level record of the current table and the thread's diagnostic record (held; the
// empty vector when there is none); count 1.
Word *trap_state_make();
// A localisation frame (class 4) of an image of the older layout: every saved outer value of
// ⎕TRAP that is a plain table becomes a trap-level record with the empty vector as its second
// item; any other block is left alone. May raise WS FULL.
void trap_level_upgrade(Word *frame);
// Makes a trap-level record ⎕TRAP's value, ready to be saved by a localisation of ⎕TRAP.
void trap_level_push();
// Puts a saved ⎕TRAP value (a record or a plain table, consumed from the slot) back: the
// table into ⎕TRAP's cell, a record's diagnostic record back to the thread.
void trap_state_restore(Word *saved);
// Completes the localisation frame on top as ⎕SHADOW does: moved directly under the innermost
// running or suspended defined function, or popped at once when the base or an evaluated-input
// frame comes first.
void shadow_attach();

// ---- Trap levels ----

// Opens a trap level for the error numbers in Rarg (consumed): the :Trap's linked record or the
// guard's record at position, its level; keep 1 for a :Trap (frames under the function's
// frame), 0 for a dfn guard (frames under the frame that was on top, the dfn's).
void trap_open_level(Word position, int level, int keep);
// Pops the frames of the trap levels at level or above that lie under the running function's
// frame; the ⎕DMX frames only with with_dmx.
void trap_close_level(int level, int with_dmx);
// Whether a trap level lies under the running function's frame f (0: none): trap_close_level
// has work only then. A jump asks at every round of a loop, where no :Trap is open mostly.
inline bool trap_level_under(const Word *f) {
    if (!f) return false;
    for (const Word *g = ws_ptr(f[3]); g && frame_class(g) == FC_LOCALS; g = ws_ptr(g[3]))
        if (g[2] & TRAPF_LEVEL) return true;
    return false;
}

// ---- The search and the actions ----

// What the search chose.
struct TrapHit {
    int action;      // 0 none, ':' resume in a :Trap or guard, 'C' or 'E'
    Word *target;    // the frame to cut back to (':' and 'C'), not counted; null: towards the
                     // base, stopping at the most recent suspension
    Word position;   // ':': the entry's position and level
    int level;
    LocalRoot expression;  // 'C' and 'E': the expression, linked by the caller
};
// Searches the current table, then the tables that localisations of ⎕TRAP hide, innermost
// first, for the error number en; fills hit and answers whether an action was chosen. Runs
// under a guard: it changes nothing but putting lifted frames back.
bool trap_match_frames(uint32_t en, TrapHit *hit);
// Whether any table is set: the current one, or one a localisation of ⎕TRAP holds for outer
// levels (what the TRAP status indicator shows).
bool trap_set_anywhere();
// Takes the chosen action: cuts back, records the error in the diagnostic record (record is
// the error trap's own step, called with the frames as the action leaves them) and resumes.
[[noreturn]] void trap_take_action(TrapHit *hit, void (*record)());
// Continues after a :Trap or guard caught an error: the record at position tells where.
[[noreturn]] void trap_resume(Word position, int level);

// Lines of the errors raised from "trap" and "ctrl".
enum TrapLine {
    TL_NOT_TABLE = 41, TL_RANK = 50, TL_ENTRY_LENGTH = 58, TL_NUMBERS = 68, TL_NEGATIVE = 79,
    TL_NUMBERS_RANK = 83, TL_ACTION_RANK = 90, TL_ACTION = 103, TL_ACTION_LENGTH = 107,
    TL_EXPRESSION = 113, TL_EXPRESSION_RANK = 123,
    TL_OPEN_MISSING = 1163, TL_OPEN_ARRAY = 1164, TL_OPEN_NUMERIC = 1165, TL_OPEN_RANK = 1166,
    TL_INTERNAL = 1497, TL_RESIGNAL_FRAME = 1252, TL_RESIGNAL_MARK = 1258,
};
const uint32_t TRAP_SYSERR_TABLE = 231;  // a trap table that is not a vector

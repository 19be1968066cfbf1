// Bringing blocks of older layouts up to the current one: the post-load upgrade ladder that every
// load ends with, and the steps the transfer reader shares with it.
//
// The ladder is keyed by the image's format version: a load enters at the step of its version and
// runs every later step, so that an image of the oldest version passes through all of them and
// one of the current version through the common tail alone. Steps that rewrite blocks of
// subsystems not built yet are entries of UpgradeOwnerTable, empty until their owner registers
// a routine; the heaps this interpreter writes hold none of those blocks. Every in-place step
// tests the old layout (kind, type word, length) before it rewrites a block, so a block of the
// current layout passes through unchanged and no step reads past a block.
//
// Routines: ws_post_load_upgrade (rows by entry version, the owners' steps in UpgradeOwnerTable,
// the common tail every load runs); its in-place steps (ws_grow_old_records, ws_trim_symbols,
// ws_fix_ns_refs…); ws_upgrade_sysvars; ws_upgrade_type_word (old function-body and code-block type
// words).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// A function body (kind 3) or code block (kind 6) whose type word is below 0x10000000 (the old
// layout) gets the current type word, upper half zero; any other block is left as it is.
void ws_upgrade_type_word(Word *block);

// Upgrade steps owned by other subsystems, by the entry of the ladder that calls them. Each
// routine takes the load mode; a null entry does nothing.
enum UpgradeOwnerStep {
    UPG_GUI_OBJECTS,        // GUI objects, the GUI table's first record, class outlines (0x0B00)
    UPG_PROPERTIES,         // properties of the object layer (0x0B03)
    UPG_CLASSES,            // classes, then namespace constructors (0x0B04)
    UPG_CLASS_OUTLINES,     // class outlines, their blocks and pointers (0x0B05 to 0x0B0A, 0x0D01)
    UPG_THREAD_RECORDS,     // thread records of the old layout (0x0B0D)
    UPG_SYSTEM_TABLES,      // ⎕CY's classic translation and the GUI's system tables (0x0B0D)
    UPG_MEMORY_STATE,       // memory-state refreshes (0x0D03, 0x0D05, 0x0E00)
    UPG_BIND_OPTIONS,       // bind options (0x0D04)
    UPG_SCREEN,             // the screen manager's record (0x0D0A, mode 0)
    UPG_TOKEN_TABLES,       // token tables and namespace callbacks (0x0E01, 0x0E04)
    UPG_BYTECODE,           // compiled code (0x0E04)
    UPG_SYMBOL_REPAIR,      // unbound symbols of name index -1 (0x0F01, mode 0)
    UPG_BLOCK_MEMORY,       // per-block memory upgrade (0x1002)
    UPG_NET_BRIDGE,         // the bridge's cached objects and data bindings (common tail)
    UPG_OWNER_STEPS,
};
typedef void (*UpgradeOwnerFn)(int mode);
extern UpgradeOwnerFn UpgradeOwnerTable[UPG_OWNER_STEPS];

// Bit 32 of the ladder's result: the reader is asked to re-run the instance set-up.
const uint64_t UPG_INSTANCE_SETUP = (uint64_t)1 << 32;
// The system error of a version the ladder does not list (the whole ladder then runs).
const int SYSERR_UNLISTED_VERSION = 44;

// The ladder: the steps from version's entry on, then the common tail. mode 0 replaces the
// workspace, 1 reads into the copy or session heap. Answers 0 or a positive load code in the
// low half (546 in post-mortem state), with UPG_INSTANCE_SETUP added as a request. A version
// no row lists (0x0B0E, 0x0B0F and the like) is reported as system error 44 on standard error,
// and the whole ladder runs. An error a step raises (WS FULL) goes to the caller, which fails
// the load.
uint64_t ws_post_load_upgrade(int version, int mode);
// 1 when the ladder entered for version runs the step of the row that lists step_version (an
// unlisted version runs every step); 0 otherwise, and for a step_version no row lists.
int ws_upgrade_runs_step(int version, int step_version);
// Brings the system-name list (root slot 6) to 26 entries and every system-variable block (the
// current one, each namespace's, each class level's) to 12 items; root slot 14 to 9 items; then
// every system variable of numbers 1 to 25 without a value gets its clear-workspace value.
void ws_upgrade_sysvars();

// Every slot of the register context and the heap that holds from holds to instead (no count
// changes); answers how many did. For upgrades that make a block again at another size.
Word ws_redirect_slots(Word from, Word to);
// A new block of words words for a block to be made again: *old is held across the
// allocation, which may compact, and read again after it.
Word *ws_remake_block(Word **old, Word words);

// The in-place steps, each a walk over the current heap (tests call them one by one).
// Kind-3 blocks of at least 10 words whose type word's top nibble is below 2 get top nibble 2.
void ws_upgrade_fn_level();
// Every kind-5 record of class 3 shorter than 24 words is made again with 24 words (its words
// copied, the rest zero) and every reference to it redirected to the new record.
void ws_grow_old_records();
// Every named symbol entry longer than its name needs is cut, the rest freed.
void ws_trim_symbols();
// A symbol whose value is an unnamed entry that holds a namespace reference holds that
// reference directly.
void ws_fix_ns_refs();
// Clears bits 9 and 10 of the flag word of every namespace.
void ws_clear_ns_bits();
// Every diagnostic record of the older layout that a slot holds is replaced by a new one.
void ws_upgrade_dmx_records();
// Every localisation frame's saved ⎕TRAP that is a plain table becomes a trap-level record.
void ws_upgrade_trap_levels();

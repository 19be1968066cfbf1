// Copying values between heaps, and the commands built on it: ⎕CY, )COPY and )PCOPY read a saved
// workspace into the copy heap (heap 5) and copy named objects, or all, into the active
// workspace.
//
// The copy walk (copywalk.cpp) copies a value of another heap, with everything it reaches, into
// the current heap. The source is only read: its counts are never touched and nothing of it is
// ever released, so the source heap can be thrown away whole afterwards. Every copied block is
// recorded in a map from source block to copy for the whole of one copy operation, so that a
// block reached twice arrives as one copy (shared objects stay shared). Symbols are never
// copied as blocks: a name a copied function or dfn uses is found, or made, in the space that
// receives the copy (names bind where the copy lives); system names become the target's own;
// interned constants are interned again. Namespaces are rebuilt member by member in the
// target, as children of the space that receives them; references to the source's root space,
// session space and ⎕NULL become the target's own.
//
// Ownership: cy_copy_value answers a counted reference of the current heap. The map holds one
// count on each copy until cy_walk_end.
//
// Errors: NONCE ERROR (qsys 917) for a localised name's shadow record; the error numbered in a
// subtype-21 indirect value (930); NONCE ERROR for blocks this walk has no rule for (classes,
// resource records); WS FULL from the allocator. A block that no rule can take is a damaged
// source: DOMAIN ERROR with detail 533.
//
// Declares the copy of objects out of an image held in memory (cy_image_open, cy_image_copy,
// cy_image_close) and the services of other subsystems only these files use (si_reset_expose and
// si_reset_restore of core/dfn/dfn_scope.cpp, sysvar_cell_in of sysfns/sysvar.cpp).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Flag bit of an NsRecord: the session space while a save holds it aside (slot 13 empty). A
// saved workspace keeps the mark; the copy walk takes such a space for the session space, and
// a load redirects what holds it to the session space.
const Word NSF_SET_ASIDE = (Word)1 << 30;

// ---- Services of other subsystems that only the copies use ----

// si_reset with 0 (core/dfn_scope.cpp): every name localised on the FrameList shows its global
// value (frames that hold a trap level keep theirs); answers the counted list of the frames
// exchanged, or 0. si_reset with 1 is si_reset_restore on the list's slot (a root): the local
// values back, the current space and instance as they were; consumes the list.
Word si_reset_expose();
void si_reset_restore(Word *slot);
// The cell of system variable n inside block, a block of n's scope (a session block, WsVarBlock
// or SysVarBlock) of any heap (sysfns/sysvar.cpp); null for 11 and 12 and for a block that is
// missing or too short.
Word *sysvar_cell_in(int n, Word block);

// ---- The copy walk (copywalk.cpp) ----

// Starts one copy operation into the current heap (the map is emptied). session: the source's
// session namespace is copied as itself instead of becoming the target's.
void cy_walk_begin(int session);
// The copy of the source value v (any block outside the current heap; codes and blocks of the
// current heap come back as they are), counted. The current space receives any names the copy
// binds and is the parent of the namespaces it rebuilds.
Word cy_copy_value(Word v);
// Ends the copy operation: the copied spaces whose source parent was copied too are re-attached
// to that copy; the map is released. After an error, call it as well (it only tidies then).
void cy_walk_end(int completed);
// The objects the value in slot refers to copied into the current space (a namespace as a
// detached copy whose spaces inside it are copied once each and relinked to their copies),
// the slot given the counted copy in place of its old value. The current space is the copy's
// parent. Errors as the copy's (WS FULL, DOMAIN ERROR for a space reaching outside itself);
// the slot keeps its value then.
void cy_copy_objects(Word *slot);
// After the copy of the source value v was stored in the target symbol t: when v is a space
// whose name is t's, its copy is named by t (and counts as named in the reports).
void cy_name_copied_space(Word v, Word *t);
// The names of one member loop: the source entries to copy, in table order, and the target's
// entries for them, held by the walk from number first on.
struct CyNames {
    Word first;
    size_t base, count;
};
// Finds or makes the current space's entries for the entries of the source table (root of a
// symbol table of another heap) that copy accepts, before they are copied one by one in table
// order, and holds both lists in the walk. The two tables are walked side by side, so a name's
// place is found without a search; names made one after another form a chain, and a long chain
// is rebuilt into a balanced tree once, at the end.
CyNames cy_hold_target_names(Word *table, bool (*copy)(const Word *e));
// Source entry k of the list.
Word *cy_source_entry(const CyNames *names, size_t k);
// The target entry for source entry k (aliases followed); found again by the source entry's
// name if it left its table since.
Word *cy_held_target(const CyNames *names, size_t k);
// The loop is over: its source list is dropped (the target entries stay held until the walk
// ends).
void cy_names_done(const CyNames *names);
// Blocks copied since cy_walk_begin (tests, benchmarks).
extern uint64_t cy_blocks_copied;
// Whether the copy of the source space rec got bound to a name (reports of unnamed copies).
// Source spaces copied so far, in order: their NsRecords (source heap) and whether named.
int cy_spaces_copied();
Word *cy_space_source(int i);
int cy_space_named(int i);

// ---- ⎕CY, )COPY, )PCOPY (quadcy.cpp) ----

// ⎕CY, monadic and dyadic (Larg names, Rarg the file name). No result.
void quad_cy();
// )COPY and )PCOPY: text is the command's argument (after the command word).
void syscmd_copy(const char32_t *text, long n);
void syscmd_pcopy(const char32_t *text, long n);
// The copy heap's size candidate k (0-4) for a file of x bytes; all ones when it cannot be had.
uint64_t cy_copy_heap_candidate(uint64_t x, int k);

// ---- Images held in memory (quadcy.cpp) ----

// A host copies objects out of a workspace image it holds in memory: open the image into the
// copy heap, copy one name or every name of its root space (any number of times), close. The
// routines never signal: each answers 0, a negative code below, the negated load code of an
// image the reader refused or of a name refused ("Name not copied"), or the number of an APL
// error met while copying. While an image is open ⎕CY, )COPY and )PCOPY are refused (LIMIT
// ERROR, "Insufficient resources"). After a failed open the caller still calls cy_image_close.
const int CY_IMAGE_EMPTY = -1, CY_IMAGE_NO_HEAP = -2, CY_IMAGE_BUSY = -6, CY_IMAGE_NONE = -8,
          CY_IMAGE_NOT_FOUND = -9;
int cy_image_open(const void *bytes, uint64_t size);
// name: NUL-terminated, resolved in the image's current space (a dotted name, or a system
// variable); null copies every name of the image's root space. Each call is a copy of its
// own: two calls that reach one object make two copies.
int cy_image_copy(const char16_t *name);
int cy_image_close();
// Slot i of the open image's RootTable (its root space, its GUI object table…); 0 when no image
// is open.
Word cy_image_root_slot(int i);

// ---- The session heap (session_heap.cpp) ----

// Copies the session object (RootTable slot 13) into a new session heap. LIMIT ERROR (qsys
// 3223) with "Insufficient memory to preserve <KiB> Kb Session Namespace." when the heap cannot
// be had; nothing is changed then.
void se_preserve();
// Copies the preserved session object back into slot 13 (its old value released).
void se_restore();
// Before slot 13 is emptied for a save: the session space becomes a plain space marked as set
// aside (something of the workspace may hold it). After the restore, se_redirect_stale points
// whatever still holds it at the restored session space.
void se_set_aside();
void se_redirect_stale();
// Frees the session heap (nothing when there is none); se_abandon is the error trap's.
void se_discard();
void se_abandon();
int se_allocated();
// The session heap of bytes for staging, or LIMIT ERROR (qsys 3259) "Insufficient memory to
// save the Workspace"; nothing is changed then.
void se_alloc_stage(uint64_t bytes);
// Copies the workspace's root space (members and system variables) and workspace variables
// into a new session heap sized for them (se_alloc_stage); with globals, localised names are
// staged with their global values. The workspace heap is current afterwards. An error inside
// the copy frees the session heap and is signalled again (qsys 2567).
void se_stage_workspace(int globals);
// Releases the memory of heap h (5 or 6) and forgets its saved register context, so that
// nothing reads its old roots; the workspace heap becomes current when h was.
void cy_heap_forget(int h);
// The session heap of bytes, or LIMIT ERROR with the preservation message.
void se_alloc_preserve(uint64_t bytes);
// The bytes of every block reachable from the session object, the root space left out (the
// copy maps it to the target's own): what preserving the session needs, once for the copy.
uint64_t se_measure_session();
// The same for staging the workspace: every block reachable from the root space and from the
// workspace variables, the session space left out.
uint64_t se_measure_all();

// ---- ⎕SAVE and ⎕LOAD (quadsave.cpp) ----

void quad_save();
void quad_load();
// Saves the workspace to name (NUL-terminated): flag 1 as it is, without the session object;
// flag 0 without state indicator. 0 or a negative load code (-528 for a file that is no
// workspace; -1 for another flag).
int ws_save_named(int flag, const char32_t *name);
// Loads the workspace name (searched along WSPATH) with the session object kept: 0, the
// negative load code of a refused image, or -LC_NOT_FOUND (-532) when there is no such file.
int ws_load_named(const char32_t *name);
// After ws_load_named replaced the workspace: nothing that ran before it is left to return
// to, so the interpreter starts afresh in the loaded workspace (as ⎕LOAD does).
[[noreturn]] void ws_restart_after_load();
// The load's per-block type-word step over every used block of the workspace heap, as after a
// load. Our type words hold nothing tied to the process, so the step leaves them as they are.
void ws_refix_blocks();

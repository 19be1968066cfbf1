// Services of subsystems that have not arrived yet. Each routine answers what an empty
// interpreter would (nothing mapped, no files, no partners, no GUI) and is replaced by the
// real one when its subsystem lands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "names/dot.h"  // split_dotted_name, ns_resolve_component, for their old callers
#include "names/ns.h"  // ns_release_check, the namespace records' release rule
#include "sysfns/sysnames.h"  // sysvar_code_by_name, sysvar_name_by_number, for their old callers
#include "memory/ws.h"

int mapped_unmap(Word *p);              // unmaps a mapped file view; answers 0
void mapped_flush_written();            // flushes the mapped views written since the last flush
ReleaseAnswer ext_array_release(Word *p);     // externalised array
ReleaseAnswer sv_release(Word *p);            // shared variable
ReleaseAnswer socket_release(Word *p);        // TCP socket
ReleaseAnswer binding_release(Word *p);       // data-binding object
int gui_run_deferred();                 // deferred GUI work; answers whether any ran
// The layout code of a GUI object record (kind 5, class 5, subtype 8); 0 (no layout) while no
// GUI framework makes such records.
int gui_record_layout_code(const Word *record);

// A step of the error trap whose owner has not arrived.
void rtl_timer_stop();

// The .NET bridge: an entry of its function table takes the interpreter's service block and
// one argument.
typedef void *(*BridgeFn)(void *service, const void *arg);
// The bridge function table for calls on behalf of an APL thread (its number or flags); null
// while no bridge is loaded. bridge_loaded_table is what it answers: the loaded bridge's table,
// null until a bridge loader exists (tests install fakes).
const BridgeFn *bridge_select(int thread, int which, void *bridge);
extern const BridgeFn *bridge_loaded_table;

// ---- Services that namespaces use ----

// Arithmetic on .NET object references: no bridge, so nothing is handled (answers 0).
int ref_arith_dyadic(int code);
int ref_arith_monadic(int code);
// The grade of a vector of .NET references (direction 1 up, -1 down): with no bridge no item is
// a reference, so a pointer array with items is RANK ERROR unless a vector, else DOMAIN ERROR.
[[noreturn]] void ref_grade_vector(int direction);

// The object layer, while no classes or instances exist.
void oo_select_this_level();           // nothing to select
void oo_set_this(Word space);          // NONCE ERROR ("oo_core")
void ns_enter_value(Word value);       // ns_set_current
void sysvars_store_block(Word block);  // becomes the current space's own (word 6), counted

// The GUI layer: nothing is attached to a space; every class name is empty.
void gui_detach_space(Word *space);
size_t gui_class_name_of(Word *object, char16_t *buffer, size_t capacity);  // answers 0
int is_typelib_object(Word *record);   // 0: no type libraries


// The idiom handler of bound-argument code 281 (row index, (↓A)⍳↓X, with A fixed): NONCE
// ERROR ("idioms") until the idiom handlers land.
[[noreturn]] void idiom_bound_apply();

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

ReleaseAnswer sv_release(Word *p);            // shared variable
ReleaseAnswer socket_release(Word *p);        // TCP socket
ReleaseAnswer binding_release(Word *p);       // data-binding object
int gui_run_deferred();                 // deferred GUI work; answers whether any ran
// The layout code of a GUI object record (kind 5, class 5, subtype 8); 0 (no layout) while no
// GUI framework makes such records.
int gui_record_layout_code(const Word *record);

// A step of the error trap whose owner has not arrived.
void rtl_timer_stop();

// The editor's search for the script that encloses the function a symbol names: no scripted
// space keeps its text yet, so there is none (null, first line and count 0).
Word *fn_script_position(Word *symbol, uint32_t *first, uint32_t *count);

// ---- Services that namespaces use ----

// The GUI layer: nothing is attached to a space; every class name is empty.
void gui_detach_space(Word *space);
size_t gui_class_name_of(Word *object, char16_t *buffer, size_t capacity);  // answers 0
int is_typelib_object(Word *record);   // 0: no type libraries


// The idiom handler of bound-argument code 281 (row index, (↓A)⍳↓X, with A fixed): NONCE
// ERROR ("idioms") until the idiom handlers land.
[[noreturn]] void idiom_bound_apply();

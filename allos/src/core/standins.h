// Services of subsystems that have not arrived yet. Each routine answers what an empty
// interpreter would (nothing mapped, no files, no partners, no GUI) and is replaced by the
// real one when its subsystem lands.
//
// Among them the editor's fn_script_position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "names/dot.h"  // split_dotted_name, ns_resolve_component, for their old callers
#include "names/ns.h"  // ns_release_check, the namespace records' release rule
#include "sysfns/sysnames.h"  // sysvar_code_by_name, sysvar_name_by_number, for their old callers
#include "memory/ws.h"
#include "gui/events/deferred.h"  // gui_run_deferred, for the heap's callers
#include "gui/guiobj.h"

ReleaseAnswer socket_release(Word *p);        // TCP socket (partners/tcpdata.cpp)
ReleaseAnswer binding_release(Word *p);       // data-binding object (dotnet/databind.cpp)

// A step of the error trap: stops the ⎕RTL timer (session/keyqueue.cpp).
void rtl_timer_stop();

// The script that encloses the defined function a symbol names (the SourceInfo of the nearest
// scripted space around it, oo/scriptsrc.cpp), with the function's first line and its count of
// lines before the closing ∇ in *first and *count; null (and 0, 0) when there is none.
Word *fn_script_position(Word *symbol, uint32_t *first, uint32_t *count);

// ---- Services that namespaces use ----

// The GUI layer's routines for namespaces (gui_detach_space, gui_class_name_of) and the
// traversal (gui_record_layout_code) are in gui/guiobj.h.
// Whether a record is one of the workspace's type-library records (com/tlib/tlibrec.cpp): the
// save, copy and size walks leave them out.
int is_typelib_object(Word *record);
// After a workspace is loaded: the type-library records forget the COM interfaces they held when
// it was saved, and LibraryList starts empty (com/tlib/tlibrec.cpp).
void typelib_records_after_load();



// Rebuilding GUI objects after a load: the rebuild list (Class objects in front), renumbering
// the table's slots, and the objects that could not be re-created, collected and reported in
// one text, newest first.
//
// Routines: gui_discard_objects (before a load: the replaced workspace's top-level objects
// destroyed but the Session); the failures (RebuildError, gui_rebuild_note_error) and their report
// (gui_rebuild_error_text: long names cut to 45 characters and "...", short ones padded to column
// 48; gui_rebuild_report_text, gui_rebuild_report through the rebuild-errors dialog; in message
// mode, message_mode, the report goes to the status output); gui_rebuild_list_add;
// gui_renumber_after_load; adopting loaded trees (gui_adopt_loaded_objects, gui_rebuild_subtree
// with gui_count_subtree reserved first, objects in tree order, children without a namespace taken
// out of the chain, gui_unlink_unbound); re-creating windows (gui_rebuild_listed,
// gui_rebuild_top_level); an incompatible image's objects dropped and counted
// (gui_detach_objects_for_load, gui_reset_table_for_load, gui_report_dropped_objects).
//
// The loader's step ws_gui_after_load (and ws_gui_after_clear: a table with a Root after )CLEAR or
// an image without one); gui_stage_root (a clean save's staged Root with the Root's record,
// properties and bindings); gui_adopt_copied (copied GUI trees registered and made at the end of a
// copy walk); gui_object_post_load_fix; the empty per-slot steps (gui_slot_tables_rebuild,
// gui_object_post_load, gui_slot_tables_finish); the upgrade ladder's GUI rows (UPG_GUI_OBJECTS:
// every object once, then the Root; the GUI half of UPG_SYSTEM_TABLES).
#pragma once

#include <cstddef>
#include <string>

#include "gui/guiobj.h"

// A failure, in process memory: the object's full name, the message and its class name.
struct RebuildError {
    RebuildError *next;
    std::u16string name, message, cls;
};
extern RebuildError *gui_rebuild_errors;  // newest first
const size_t GUI_REBUILD_LINE = 1024;     // characters of one report line with its 0
const int GUI_REBUILD_NAME_COLUMN = 48;

// Records that the object could not be re-created: "Could not rebuild object" when its class
// may be made in a plain namespace, else "Unsupported object type". Nothing is recorded when
// process memory is short.
void gui_rebuild_note_error(Word index);
// One report line: the name (a longer one as its first 45 characters and "..."), with padding
// the rest at column 48, then " (Class). Message" and CR LF; at most size-1 characters and a 0.
size_t gui_rebuild_error_text(const RebuildError *e, char16_t *buf, size_t size, int padded);
// The lines of every record, newest first; the records are freed.
std::u16string gui_rebuild_report_text(int padded);
// Set while errors and reports go to the status output rather than to dialogs.
extern int message_mode;
// Shows the report (when there is anything to report and the interpreter is not hosted) in
// the rebuild-errors dialog (rebuilddlg.h) in the session's windows, or, in message mode, a
// runtime, a script, the console program and the terminal session, unpadded, without its last
// line end, on the status output as an error (standard error in a console).
void gui_rebuild_report();
// Puts the object on the rebuild list (item 6 of the table, made with 10 slots, grown by 10),
// Class objects kept in front of the others.
void gui_rebuild_list_add(Word index);
// Each slot's block takes its slot's index and every later slot holding the same block is
// emptied; then slots from 2 whose block only the table holds are released.
void gui_renumber_after_load();

// ---- Adopting loaded trees ----

// Objects (other than the Session and its parts) an incompatible image threw away; the loader
// reports them once (gui_report_dropped_objects) and the count starts again.
extern Word gui_dropped_objects;
// Raised while the session's tree is adopted.
extern int gui_adopting_session;
// Writes "GUI objects could not be recreated; the file is from an incompatible
// architecture\n" to the session when objects were dropped, and resets the counter.
void gui_report_dropped_objects();
// An image of an incompatible architecture: every namespace's GUI-object word and every
// table object's pointer words and slot are released, dropped objects counted.
void gui_detach_objects_for_load();
// The table's queue released, then a new table with a new Root, as at start-up.
void gui_reset_table_for_load();
// Children first, each block of the tree under block that has no bound namespace is taken out
// of its parent's chain (its own sibling words released).
void gui_unlink_unbound(Word *block);
// The block and its following siblings, each with its children, plus each font object a
// class's font word holds.
Word gui_count_subtree(Word *block);
// The loaded tree of block registered again under the session's Root (the session's block) or
// the current space's object, rebuilt live or deferred (see rebuild.cpp); answers its index,
// 0 for no block.
Word gui_adopt_loaded_objects(Word *block, int deferred);
// The block in the scratch register rebuilt under parent p: its index.
Word gui_rebuild_subtree(Word p, int deferred);
// Re-creates the windows of the listed objects (Class objects first), then releases the list
// and reports the failures.
void gui_rebuild_listed();
// Re-creates every top-level object but the Session (Class and OCXClass objects first).
void gui_rebuild_top_level();
// The per-slot system tables and the class's post-load steps of a rebuilt object: nothing
// needs them yet.
void gui_slot_tables_rebuild(Word index);
void gui_object_post_load(Word *block);
void gui_slot_tables_finish(Word index);
// Walk callback: the negated command numbers of the object's container made positive again.
int gui_object_post_load_fix(Word index, void *);
// The workspace is about to be replaced (a load, a clear, the end): every top-level object but
// the Session and its parts is destroyed, so that no window outlives its object.
void gui_discard_objects();
// Before the session object is replaced by its copy (a save, a session file's load): the
// top-level objects whose spaces lie in ⎕SE are destroyed; the copy brings them back.
void gui_discard_session_objects();
// The loader's GUI step after an image replaced the workspace: an incompatible image's
// objects dropped (the Root alone left, the message written once); a compatible one has
// its saved handles cleared, its children without namespaces unlinked, the session's tree
// adopted and, with a window layer, its top-level windows re-created.
void ws_gui_after_load(int incompatible);
// After a clear, or a load whose image holds no object table (a clean save's): a table with a
// Root object, so that the Root and every later ⎕WC find one.
void ws_gui_after_clear();
// A clean save's staging (the session heap current): the staged workspace gets a table with a
// Root of its own that carries the workspace Root's record, property block and event bindings
// (ws_table: the workspace heap's object table). The Root's window is not carried, and the
// process-wide pump interval stays as it was.
void gui_stage_root(Word ws_table);
// The end of a copy walk: tops is a vector of the top blocks of copied GUI trees (0 items
// ignored). Each is registered under the current space's object; in the workspace heap their
// windows are made (failures reported), in the session heap (a clean save's staging) they are
// only registered, without windows.
void gui_adopt_copied(Word tops);

// Rebuilding GUI objects after a load: the rebuild list (Class objects in front), renumbering
// the table's slots, and the objects that could not be re-created, collected and reported in
// one text, newest first.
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
// Shows the report in the rebuild-errors dialog (rebuilddlg.h) when there is anything to
// report and the interpreter is not hosted.
void gui_rebuild_report();
// Puts the object on the rebuild list (item 6 of the table, made with 10 slots, grown by 10),
// Class objects kept in front of the others.
void gui_rebuild_list_add(Word index);
// Each slot's block takes its slot's index and every later slot holding the same block is
// emptied; then slots from 2 whose block only the table holds are released.
void gui_renumber_after_load();

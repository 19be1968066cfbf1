// The objects that stand for the system's modal dialogs: FileBox (Open and Save As), BrowseBox
// (the folder browser) and MsgBox. Showing one runs its dialog, writes the choice back into the
// object's properties, queues the result event when the object handles it (FileBoxOK or
// FileBoxCancel, MsgBtn1 to MsgBtn3) and lets every thread's ⎕DQ go of the object.
//
// Routines: filebox_show, browsebox_show, msgbox_show (installed as the modal boxes of
// forms.h), filebox_build_filters, filebox_check_filters (the Filters rule at assignment),
// filebox_store_property, filebox_index_store, filebox_index; gui_property_text.
#pragma once

#include <cstdint>
#include <string>

#include "memory/ws.h"

const int FILEBOX_OK = 71, FILEBOX_CANCEL = 72;

// A property (by number) as ⎕WG reads it, as text of at most limit units ('' when it is no
// character vector).
std::u16string gui_property_text(Word index, int property, size_t limit);

// Answers nonzero when a file was chosen.
int filebox_show(Word index, uint64_t owner);
int browsebox_show(Word index, uint64_t owner);
int msgbox_show(Word index, uint64_t owner);
// The filter text of the dialog: description NUL pattern NUL for each filter, a second NUL at
// the end; "All Files (*.*)" and "*.*" without Filters.
std::u16string filebox_build_filters(Word index);
// RANK ERROR (4), LENGTH ERROR (5) or DOMAIN ERROR (11) for a Filters value the dialog cannot use.
void filebox_check_filters(Word value);
// Applying Directory or Target (the folder) and Filters: the staged value becomes the held one.
const int SYSDLG_P_DIRECTORY = 42, SYSDLG_P_TARGET = 44, SYSDLG_P_FILTERS = 47;
int filebox_store_property(Word index, uint8_t *record, int property);
// A FileBox's filter index, from 0 (Index less ⎕IO).
void filebox_index_store(uint8_t *record, int32_t from0);
int32_t filebox_index(const uint8_t *record);

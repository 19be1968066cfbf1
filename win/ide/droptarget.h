// The text drop target: the session and the editor's text windows accept text dragged onto them.
// While text is dragged over a window a caret follows the pointer cell by cell; the drop pastes
// the text at that cell. A drop never asks the source to delete its text.
//
// Holds: the drop-block flag (text_drop_blocked), the object (text_drop_target_new, its fields
// text_drop_window, text_drop_data, text_drop_accepting), text_drop_attach (a target made and
// registered for a window).
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "host/window/user.h"

// Set by work that a drop must not interrupt (an editor repaint, a call from a .NET
// component): every drag and drop is refused while it is.
extern bool text_drop_blocked;

// A new drop target (count 1, interface "IDROPTARGET"), null when out of memory; its creator
// stores the window. Methods, in slot order: QueryInterface (IUnknown and IDropTarget), AddRef,
// Release, DragEnter, DragOver, DragLeave, Drop.
ComObject *text_drop_target_new();
// The fields after the object's record: the text window served, the data object of the drag
// in progress (one reference held from DragEnter to DragLeave), whether it offers text.
inline QwHwnd &text_drop_window(ComObject *o) { return *reinterpret_cast<QwHwnd *>(&com_words(o)[0]); }
inline ComObject *&text_drop_data(ComObject *o) { return *reinterpret_cast<ComObject **>(&com_words(o)[1]); }
inline uint64_t &text_drop_accepting(ComObject *o) { return com_words(o)[2]; }

// Makes the window's target and registers it (the registration holds the only reference);
// false when out of memory or the window refuses a registration.
bool text_drop_attach(QwHwnd window);

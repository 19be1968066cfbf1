// OLE drag and drop inside the process: drop targets registered for windows, and a text data
// object. Nothing outside the process can be a drag source: drags come from the test driver
// (qwt_drag_text) or from another window of the program, which calls the registered target's
// methods the same way.
//
// Holds: RegisterDragDrop and RevokeDragDrop (qw_register_drag_drop, qw_revoke_drag_drop,
// qw_drop_target_of), the text data object (qw_text_data_object: GetData and QueryGetData of
// CF_UNICODETEXT in global memory), ReleaseStgMedium (qw_release_stg_medium), the driver's drag
// (qwt_drag_text) and dragdrop_reset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com/comobject.h"
#include "host/com/dataadvise.h"
#include "host/window/user.h"

const HResult DRAGDROP_E_NOTREGISTERED = (HResult)0x80040100, DRAGDROP_E_ALREADYREGISTERED = (HResult)0x80040101,
              DRAGDROP_E_INVALIDHWND = (HResult)0x80040102, DV_E_FORMATETC = (HResult)0x80040064;
constexpr uint32_t DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4;
constexpr uint32_t TYMED_HGLOBAL = 1, DVASPECT_CONTENT = 1;

// IDropTarget's methods after IUnknown's: DragEnter (data, key state, screen point, in/out
// effect), DragOver (key state, point, effect), DragLeave (), Drop (data, key state, point,
// effect).
enum DropTargetSlot : int { DROPTARGET_DRAGENTER = 3, DROPTARGET_DRAGOVER, DROPTARGET_DRAGLEAVE, DROPTARGET_DROP };
// IDataObject's methods after IUnknown's, those the text object answers: GetData (format,
// out medium), QueryGetData (format); the rest E_NOTIMPL.
enum DataObjectSlot : int { DATAOBJECT_GETDATA = 3, DATAOBJECT_GETDATAHERE, DATAOBJECT_QUERYGETDATA,
    DATAOBJECT_GETCANONICAL, DATAOBJECT_SETDATA, DATAOBJECT_ENUMFORMATETC, DATAOBJECT_DADVISE,
    DATAOBJECT_DUNADVISE, DATAOBJECT_ENUMDADVISE };
extern const ComGuid IID_IDropTarget;

// Registers the drop target of a window (a reference is held until the revoke):
// DRAGDROP_E_INVALIDHWND for a stale window or one of another thread,
// DRAGDROP_E_ALREADYREGISTERED for a second one, E_INVALIDARG for a null target.
HResult qw_register_drag_drop(QwHwnd h, ComObject *target);
// DRAGDROP_E_NOTREGISTERED when the window has none.
HResult qw_revoke_drag_drop(QwHwnd h);
// The target registered for h or, failing that, for its nearest ancestor that has one; null for none.
ComObject *qw_drop_target_of(QwHwnd h, QwHwnd *registered);
// A data object (count 1) offering the text as CF_UNICODETEXT (TYMED_HGLOBAL, with its NUL);
// null when out of memory.
ComObject *qw_text_data_object(const std::u16string &text);
// Frees the medium's global memory (or releases the object named to release it) and empties it.
void qw_release_stg_medium(ComStgMedium *medium);

// The driver's drag of a text over a window: the pointer at each client point of h in turn
// (DragEnter at the first, DragOver at the rest), then Drop or, when drop is false, DragLeave.
// Each call is offered DROPEFFECT_COPY | DROPEFFECT_MOVE; effects gets what each answered
// (Enter, the Overs, then the Drop's; nothing for a leave). Answers the last call's result;
// DRAGDROP_E_NOTREGISTERED when no target takes the window. The pointer moves with the drag.
HResult qwt_drag_text(QwHwnd h, const std::u16string &text, const std::vector<QwPoint> &points, uint32_t keys,
                      bool drop, std::vector<uint32_t> *effects);
// Releases every registration (the test driver's reset).
void dragdrop_reset();

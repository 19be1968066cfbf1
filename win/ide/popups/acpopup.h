// The autocomplete pop-up of the session and editor windows: an owned pop-up that never takes
// the activation, holding one sorted list box (control 100) beside the owner's caret. The owner
// is subclassed (its AcpopupRecord under window property 73): while the pop-up shows, the
// paging and arrow keys go to the list and the configured keys accept, cancel, complete the
// common beginning or fill the list again; the owner speaks to the subclass by the messages
// below and is told of a placing, an accepted item and a fill. The owner's top-level window is
// subclassed too (property 73: a record holding only its previous procedure), so that moving it
// hides the pop-ups;
// the list box keeps its previous procedure under property 106.
//
// Routines: acpopup_attach, acpopup_create, acpopup_window_proc, acpopup_caret_moved (the pop-up
// side); acpopup_owner_proc, acpopup_key_action, acpopup_accept, acpopup_common_prefix,
// acpopup_place, acpopup_place_at_caret, acpopup_size_list, acpopup_list_proc, acpopup_frame_proc
// (the owner side); acpopup_record, acpopup_list.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "session/autocomplete.h"

const int32_t WPROP_ACPOPUP = 73, WPROP_ACPOPUP_LIST = 106;
const int32_t ACPOPUP_LIST_ID = 100;
const int32_t ACPOPUP_WIDTH = 150, ACPOPUP_HEIGHT = 60, ACPOPUP_CARET_GAP = 20;

// Messages the owner's subclass handles.
const uint32_t ACPOPUP_DESTROY = 9216;       // the pop-up destroyed, the subclass taken off
// AC_MSG_ADD (lParam an AcCandidate*: 1 when added), AC_MSG_SHOW, AC_MSG_REPLACE (wParam the
// replace length), AC_MSG_PRESELECT (lParam a text: the first item beginning with it selected,
// ignoring case; its index or -1), AC_MSG_SIZE (wParam rows << 16 | columns): autocomplete.h.
const uint32_t ACPOPUP_ACCEPT = 9221;        // accept the selected item
const uint32_t ACPOPUP_PLACE = 9222;         // wParam: refill; at the caret
const uint32_t ACPOPUP_KEY_ACTION = 9226;    // the action of the key held (0 when hidden)
// Messages the owner receives.
const uint32_t ACPOPUP_PLACING = 9472;       // wParam an AcpopupPlacing*: change it or clear show
const uint32_t ACPOPUP_ACCEPTED = 9473;      // lParam an AcpopupAccepted*
const uint32_t ACPOPUP_FILL = 9474;          // wParam the pop-up, lParam the caller's parameter

// Key actions.
enum AcpopupAction : int32_t {
    ACPOPUP_NONE = 0, ACPOPUP_DO_ACCEPT = 1, ACPOPUP_DO_CANCEL = 2, ACPOPUP_DO_COMMON = 3, ACPOPUP_DO_EVAL = 4
};

struct AcpopupRecord {
    QwWndProc previous;
    QwHwnd popup;
    uint32_t replace;
    uint16_t rows, columns;
};

struct AcpopupAccepted {
    const char16_t *text;  // valid during the call
    int32_t replace;
    int32_t data;
};

struct AcpopupPlacing {
    int32_t show;
    QwRect rect;  // screen coordinates
};

// The owner carries the machinery: true when it has (or now has) its record; false in preview
// mode or when the record cannot be had.
bool acpopup_attach(QwHwnd owner);
QwHwnd acpopup_create(QwHwnd owner);
int64_t acpopup_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The caret of the owner moved (visible: what the pop-up's visibility must be for anything to
// happen): shown again at the caret when a refresh was asked for, else hidden.
void acpopup_caret_moved(QwHwnd owner, int visible);

int64_t acpopup_owner_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t acpopup_list_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t acpopup_frame_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The first of CommonKey1 (3), CompleteKey1, CompleteKey2 (1), CancelKey1, CancelKey2 (2) whose
// key is down (or is key) with exactly its modifiers held; 0 for none.
int32_t acpopup_key_action(int32_t key = 0);
int64_t acpopup_accept(QwHwnd owner);
int64_t acpopup_common_prefix(QwHwnd owner);
// Places the pop-up 20 pixels right of the point (client coordinates of the owner), filling it
// first with refill; answers the show flag (0 without a record).
int32_t acpopup_place(QwHwnd owner, QwPoint point, int refill, int64_t parameter);
int32_t acpopup_place_at_caret(QwHwnd owner, int refill, int64_t parameter);
// The list sized for rows × columns characters, the pop-up two pixels larger.
void acpopup_size_list(QwHwnd owner, int32_t rows, int32_t columns);

AcpopupRecord *acpopup_record(QwHwnd owner);  // null when it has none (a frame's: no popup)
QwHwnd acpopup_list(QwHwnd owner);            // the pop-up's list box, 0 when none

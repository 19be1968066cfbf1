// The cancel window, the progress pop-up and the clipboard viewer's procedure.
#include "gui/windows/auxwin.h"

#include <cstdlib>

#include "gui/create/create.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/rootproc.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/clipboard.h"
#include "host/window/cursor.h"
#include "host/window/msgloop.h"
#include "interrupt.h"
#include "session/winhelp.h"

QwHwnd (*progress_popup_frame)(QwRect *progress_rect);
std::atomic<QwHwnd> clipboard_viewer_window{0};

namespace {

const char16_t CANCEL_CLASS[] = u"QuorvaCancel";
const int32_t CANCEL_WIDTH = 400, CANCEL_MARGIN = 10, CANCEL_ITEM_WIDTH = 380, CANCEL_ITEM_HEIGHT = 20,
              CANCEL_ITEM_STEP = 30, CANCEL_BUTTON_STEP = 40, CANCEL_BUTTON_X = 160, CANCEL_BUTTON_WIDTH = 80,
              CANCEL_FIRST_SIZE = 200, CANCEL_DEFAULT_TICK = 1000, CANCEL_DEFAULT_RANGE = 100;
const uint64_t CANCEL_TIMER = 1;
const int32_t CANCEL_PLACE_NONE = INT32_MIN;  // a left the frame leaves so: not moved
const uint32_t PBM_STEP_SIZE = 1, PBS_SMOOTH = 0x1;
const int64_t HT_SIZING_FIRST = 10, HT_SIZING_LAST = 17;
const int WPROP_PROGRESS_PROC = 92;  // the progress pop-up's own procedure

// What a cancel window keeps: its flags and tick, the bar's position and range.
struct CancelState {
    int32_t flags, interval, position, range;
};

CancelState *cancel_state(QwHwnd h) { return (CancelState *)(intptr_t)qw_get_window_long(h, GWL_USERDATA); }

void cancel_set_position(QwHwnd h, CancelState *s, int32_t position) {
    s->position = position;
    if (QwHwnd bar = wnd_child_with_id(h, CANCEL_ID_PROGRESS)) qw_send(bar, PBM_SETPOS, (uint64_t)position, 0);
}

// One step; past the top of the range the bar starts again from 0.
void cancel_step(QwHwnd h) {
    CancelState *s = cancel_state(h);
    if (s) cancel_set_position(h, s, s->position >= s->range ? 0 : s->position + 1);
}

QwHwnd cancel_child(QwHwnd parent, const char16_t *cls, const char16_t *text, uint32_t style, uint64_t id,
                    int32_t x, int32_t y, int32_t w) {
    QwHwnd c = qw_create_window(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, CANCEL_ITEM_HEIGHT, parent, id, 0);
    if (c) qw_send(c, WM_SETFONT, qw_get_stock_object(DEFAULT_GUI_FONT), 0);
    return c;
}

// The progress pop-up's subclass: its own procedure put back as it goes; 2024 destroys it.
int64_t progress_popup_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc own = (QwWndProc)(intptr_t)wprop_get(h, WPROP_PROGRESS_PROC);
    if (msg == PROGRESS_MSG_DESTROY) {
        qw_destroy_window(h);
        return 0;
    }
    if (msg == WM_DESTROY && own) {
        qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)own);
        wprop_remove(h, WPROP_PROGRESS_PROC);
    }
    return own ? qw_call_window_proc(own, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd clip_viewer_next;  // the viewer after this one (the viewer's thread alone reads it)
bool clip_viewer_joining;

}  // namespace

// Made at qwin's default place, the screen's origin (it has no cascade of new windows).
QwHwnd cancel_window_create(CancelWindowRecord *record) {
    const char16_t *name = instance_class_name(CANCEL_CLASS);
    if (!qw_class_exists(name))
        gui_register_own_class(QwClassInfo{name, cancel_wndproc, CS_SAVEBITS, COLOR_BTNFACE + 1});
    QwHwnd h = qw_create_window(WS_EX_TOPMOST | record->ex_style, instance_class_name(CANCEL_CLASS), record->title,
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 0,
                                CANCEL_FIRST_SIZE, CANCEL_FIRST_SIZE, 0, 0, (int64_t)(intptr_t)record);
    record->window = h;
    if (!h) return 0;
    int32_t height = 0;
    if (record->flags & CANCEL_PROGRESS) {
        if (QwHwnd bar = cancel_child(h, u"msctls_progress32", u"", 0, CANCEL_ID_PROGRESS, CANCEL_MARGIN,
                                      CANCEL_MARGIN + height, CANCEL_ITEM_WIDTH))
            qw_send(bar, PBM_SETSTEP, PBM_STEP_SIZE, 0);
        height += CANCEL_ITEM_STEP;
    }
    if (record->flags & CANCEL_TEXT) {
        cancel_child(h, u"STATIC", u"", 0, CANCEL_ID_TEXT, CANCEL_MARGIN, CANCEL_MARGIN + height, CANCEL_ITEM_WIDTH);
        height += CANCEL_ITEM_STEP;
    }
    if (!(record->flags & CANCEL_NO_BUTTON)) {
        cancel_child(h, u"BUTTON", u"&Cancel", BS_DEFPUSHBUTTON | WS_TABSTOP, CANCEL_ID_BUTTON, CANCEL_BUTTON_X,
                     CANCEL_MARGIN + height, CANCEL_BUTTON_WIDTH);
        height += CANCEL_BUTTON_STEP;
    }
    QwRect outer{0, 0, CANCEL_WIDTH, height};
    qw_adjust_window_rect_ex(&outer, (uint32_t)qw_get_window_long(h, GWL_STYLE), false,
                             (uint32_t)qw_get_window_long(h, GWL_EXSTYLE));
    QwRect at{};
    qw_get_window_rect(h, &at);
    QwRect place{at.left, at.top, at.left + qw_rect_width(outer), at.top + qw_rect_height(outer)};
    QwRect ignored{};
    if (QwHwnd frame = progress_popup_frame ? progress_popup_frame(&ignored) : 0)
        qw_send(frame, CANCEL_MSG_PLACE, 0, (int64_t)(intptr_t)&place);
    if (place.left != CANCEL_PLACE_NONE)
        qw_move_window(h, place.left, place.top, qw_rect_width(place), qw_rect_height(place), true);
    if (!(record->flags & CANCEL_HIDDEN)) qw_show_window(h, SW_SHOWNOACTIVATE);
    return h;
}

int64_t cancel_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE: {
        const CancelWindowRecord *r = (const CancelWindowRecord *)(intptr_t)lp;
        auto *s = (CancelState *)calloc(1, sizeof(CancelState));
        if (!s) return -1;
        *s = CancelState{r ? r->flags : 0, r && r->interval ? r->interval : CANCEL_DEFAULT_TICK, 0,
                         CANCEL_DEFAULT_RANGE};
        qw_set_window_long(h, GWL_USERDATA, (int64_t)(intptr_t)s);
        if (s->flags & CANCEL_TICK) qw_set_timer(h, CANCEL_TIMER, (uint32_t)s->interval, nullptr);
        return 0;
    }
    case WM_NCHITTEST: {
        int64_t part = qw_def_window_proc(h, msg, wp, lp);
        return part >= HT_SIZING_FIRST && part <= HT_SIZING_LAST ? HTCLIENT : part;
    }
    case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) == SC_SIZE) return 0;
        break;
    case WM_COMMAND:
        if ((wp & 0xFFFF) == CANCEL_ID_BUTTON) interrupt_weak();
        return 0;
    case WM_TIMER:
        if (wp != CANCEL_TIMER) break;
        cancel_step(h);
        return 0;
    case CANCEL_MSG_STEP: cancel_step(h); return 0;
    case CANCEL_MSG_TEXT:
        if (QwHwnd text = wnd_child_with_id(h, CANCEL_ID_TEXT))
            qw_set_window_text(text, lp ? (const char16_t *)(intptr_t)lp : u"");
        return 0;
    case CANCEL_MSG_RANGE:
        if (CancelState *s = cancel_state(h)) {
            s->range = (int32_t)lp;
            if (QwHwnd bar = wnd_child_with_id(h, CANCEL_ID_PROGRESS)) qw_send(bar, PBM_SETRANGE32, 0, lp);
            cancel_set_position(h, s, (int32_t)wp);
        }
        return 0;
    case CANCEL_MSG_DESTROY: qw_destroy_window(h); return 0;
    case WM_CTLCOLORSTATIC: return (int64_t)qw_get_sys_color_brush(COLOR_BTNFACE);
    case WM_NCDESTROY:
        free(cancel_state(h));
        qw_set_window_long(h, GWL_USERDATA, 0);
        break;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd progress_popup_create(int32_t range) {
    QwRect rect{};
    QwHwnd frame = range && progress_popup_frame ? progress_popup_frame(&rect) : 0;
    if (!frame || !qw_is_window_visible(frame) || rect.right <= rect.left || rect.bottom <= rect.top) return 0;
    QwHwnd bar = qw_create_window(0, u"msctls_progress32", u"", WS_POPUP | WS_DISABLED | PBS_SMOOTH, rect.left, rect.top,
                                  qw_rect_width(rect), qw_rect_height(rect), frame, 0, 0);
    if (!bar) return 0;
    int64_t own = qw_set_window_long(bar, GWL_WNDPROC, (int64_t)(intptr_t)progress_popup_proc);
    wprop_set(bar, WPROP_PROGRESS_PROC, (uint64_t)own);
    qw_send(bar, PBM_SETRANGE32, 0, range);
    qw_send(bar, PBM_SETSTEP, PBM_STEP_SIZE, 0);
    qw_set_window_pos(bar, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    qw_update_window(bar);
    return bar;
}

int64_t clipboard_viewer_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE:
        clip_viewer_joining = true;
        clip_viewer_next = qw_set_clipboard_viewer(h);
        clip_viewer_joining = false;
        clipboard_viewer_window = h;
        return 0;
    case WM_DRAWCLIPBOARD:
        if (clip_viewer_joining) return 0;
        if (clip_viewer_next) qw_clipboard_notify(clip_viewer_next);
        if (QwHwnd root = root_window()) qw_post(root, ROOT_MSG_CLIP_CHANGED, wp, lp);
        qw_clipboard_notice_done();
        return 0;
    case WM_CHANGECBCHAIN:
        if ((QwHwnd)wp == clip_viewer_next) clip_viewer_next = (QwHwnd)lp;
        else if (clip_viewer_next) qw_post(clip_viewer_next, msg, wp, lp);
        return 0;
    case CLIP_VIEWER_MSG_LEAVE:
        qw_change_clipboard_chain(h, clip_viewer_next);
        clip_viewer_next = 0;
        clipboard_viewer_window = 0;
        qw_destroy_window(h);
        qw_post_quit(0);
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

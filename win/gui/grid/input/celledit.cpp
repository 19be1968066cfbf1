// A Grid's in-cell edit window ("QuorvaGridEdit"): made for an input that lives elsewhere on the
// form, kept in step with it, handing clicks and the focus on to it; the switch of an input from
// a cell's formatted to its editable text; the Grid's notifications from its inputs. See inputs.h.
#include <string>

#include "controls/gridcomments.h"
#include "gui/create/create.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/wndproc.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/nonclient.h"
#include "session/winhelp.h"

static constexpr uint32_t EDITWIN_WM_SETFONT = 0x30;
static constexpr int32_t EDITWIN_TEXT_MAX = 1023;
static constexpr int32_t EDITWIN_CBEN_GETDISPINFOW = -807;
static constexpr uint8_t EDITWIN_STYLE_PUSH = 0;
static constexpr uint32_t EDITWIN_GRID_FORCED_STYLE = 0x2;

// The window procedure of the EDIT system class, found once.
static QwWndProc editwin_base() {
    static QwWndProc base = gui_base_wndproc(u"EDIT");
    return base;
}

static void editwin_release(uint64_t window) {
    if (window && qw_is_window((QwHwnd)window)) qw_destroy_window((QwHwnd)window);
}

QwHwnd grid_create_edit_window(Word grid, int right) {
    QwHwnd gw = grid_window(grid);
    if (!gw) return 0;
    uint32_t style = WS_CHILD | WS_CLIPSIBLINGS | ES_MULTILINE | (right ? ES_RIGHT : 0);
    QwHwnd made = qw_create_window(0, instance_class_name(u"QuorvaGridEdit"), u"", style, 0, 0, 10, 10, gw, 0, 0);
    wprop_set((uint64_t)gw, GRID_WPROP_EDIT_WINDOW, (uint64_t)made, made ? editwin_release : nullptr);
    return made;
}

// The Grid of an in-cell edit window: its parent's object.
static Word editwin_grid(QwHwnd h) {
    if (!(qw_get_window_long(h, GWL_STYLE) & WS_CHILD)) return 0;
    QwHwnd parent = qw_get_parent(h);
    return parent ? (Word)wprop_get((uint64_t)parent, WPROP_OBJECT) : 0;
}

static int64_t editwin_base_call(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc base = editwin_base();
    return base ? qw_call_window_proc(base, h, msg, wp, lp) : 0;
}

static void editwin_frame(QwHwnd h, Word grid) {
    QwHdc dc = qw_get_window_dc(h);
    if (!dc) return;
    QwRect r;
    qw_get_window_rect(h, &r);
    QwRect all{0, 0, r.right - r.left, r.bottom - r.top};
    int colour = COLOR_WINDOWFRAME;
    QwHwnd gw = grid_window(grid);
    if (gw && (qw_get_window_long(gw, GWL_STYLE) & EDITWIN_GRID_FORCED_STYLE) && !focus_in_top_level(h))
        colour = COLOR_WINDOW;
    qw_frame_rect(dc, &all, qw_get_sys_color_brush(colour));
    qw_release_dc(h, dc);
}

int64_t grid_edit_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    Word grid = editwin_grid(h);
    switch (msg) {
    case WM_SIZE: case EDITWIN_WM_SETFONT: {
        int64_t answer = editwin_base_call(h, msg, wp, lp);
        edit_set_text_rect(h, true);
        return answer;
    }
    case WM_SETFOCUS: case WM_LBUTTONUP:
        if (grid) grid_focus_input(grid);
        if (msg == WM_LBUTTONUP && grid) {
            QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
            QwHwnd gw = grid_window(grid);
            qw_client_to_screen(h, &p);
            qw_screen_to_client(gw, &p);
            qw_send(gw, WM_LBUTTONUP, wp, (int64_t)(((uint32_t)(p.y & 0xFFFF) << 16) | (uint32_t)(p.x & 0xFFFF)));
        }
        if (qw_get_capture() == h) qw_release_capture();
        return 0;
    case WM_NCCALCSIZE: {
        int64_t answer = qw_def_window_proc(h, msg, wp, lp);
        if (auto *r = reinterpret_cast<QwRect *>(lp)) {
            r->left++, r->top++, r->right--, r->bottom--;
        }
        return answer;
    }
    case WM_NCPAINT: editwin_frame(h, grid); return 1;
    case WM_MOUSEMOVE:
        if (wp == 0 && grid) {
            QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
            qw_client_to_screen(h, &p);
            qw_screen_to_client(grid_window(grid), &p);
            comment_hover_track(grid, p.x, p.y);
        }
        break;
    case WM_NCDESTROY: {
        int64_t answer = editwin_base_call(h, msg, wp, lp);
        wprop_remove_window(h);
        return answer;
    }
    default: break;
    }
    return editwin_base_call(h, msg, wp, lp);
}

void grid_copy_input_text(Word grid, int now) {
    QwHwnd gw = grid_window(grid);
    if (!gw) return;
    if (!now) {
        qw_post(gw, GRID_MSG_INPUT_TEXT, 0, 0);
        return;
    }
    QwHwnd edit = (QwHwnd)wprop_get((uint64_t)gw, GRID_WPROP_EDIT_WINDOW);
    Word input = grid_current_input(grid);
    if (!edit || !input) return;
    QwHwnd w = (QwHwnd)gui_object_hwnd(input);
    std::u16string text;
    switch (gui_object_class(input)) {
    case GC_BUTTON:
        if (gui_object_find(input)[GREC_STYLE] == EDITWIN_STYLE_PUSH) return;
        text = w && qw_send(w, BM_GETCHECK, 0, 0) ? u"1" : u"0";
        break;
    case GC_EDIT: case GC_LABEL: case GC_COMBO: case GC_SPINNER: case GC_DATETIMEPICKER: case GC_COMBOEX: {
        char16_t buffer[EDITWIN_TEXT_MAX + 1];
        int n = w ? qw_get_window_text(w, buffer, EDITWIN_TEXT_MAX + 1) : 0;
        text.assign(buffer, (size_t)(n > 0 ? n : 0));
        break;
    }
    default: return;
    }
    qw_set_window_text(edit, text.c_str());
}

void grid_input_to_edit_form(Word grid) {
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    Word input = grid_cell_input_object(grid, col, row);
    if (!input || !grid_cell_formatted(grid, col, row)) return;
    QwHwnd w = (QwHwnd)gui_object_hwnd(input);
    uint32_t sel = w ? (uint32_t)qw_send(w, EM_GETSEL, 0, 0) : 0;
    uint32_t start = sel & 0xFFFF, end = sel >> 16;
    if (start == 0 && w && (int)end == qw_get_window_text_length(w)) end = 32767;
    grid_input_mark_formatted(input, 0);
    grid_load_input_field(grid);
    if (w) {
        qw_send(w, EM_SETSEL, start, (int64_t)end);
        qw_send(w, EM_SCROLLCARET, 0, 0);
    }
}

int focus_in_top_level(QwHwnd window) {
    QwHwnd focus = qw_get_focus();
    return focus && window && wnd_top_level(focus) == wnd_top_level(window) ? 1 : 0;
}

int64_t grid_notify(Word grid, int64_t lp) {
    auto *hdr = reinterpret_cast<QwNmhdr *>(lp);
    QwHwnd gw = grid_window(grid);
    if (!hdr || !gw) return 0;
    if (hdr->code == DTN_DATETIMECHANGE) {
        Word picker = (Word)hdr->id;
        if (uint8_t *r = gui_object_find(picker)) {
            gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GRID_INPUT_MODIFIED);
            grid_input_changed(picker, 1);
        }
    }
    if (hdr->code == EDITWIN_CBEN_GETDISPINFOW) return 0;  // the ComboEx answers its own items
    if (!(qw_get_window_long(gw, GWL_STYLE) & WS_CHILD)) return 0;
    QwHwnd parent = qw_get_parent(gw);
    return parent ? qw_send(parent, WM_NOTIFY, hdr->id, lp) : 0;
}

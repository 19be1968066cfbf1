// The CoolBar and ToolControl windows: their procedures over the rebar and the tool bar, a tool
// bar sized to its buttons, the room child controls get on a tool bar, a band refitted to its
// child, and aligned bars laid out along their parent's edges.
//
// Routines: tc_wndproc and cb_wndproc (binding at WM_NCCREATE, WM_SIZE refits and Configure, the
// keyboard's Enter and Space, child placeholders on WM_PARENTNOTIFY, the private messages of the
// docking protocol and the keyboard click, the property store dropped with the window);
// tb_fit_to_buttons; cb_fit_band_to_child (busy flag) and cb_band_index_of_child;
// bar_place_aligned and bar_relayout_siblings; tc_is_tool_control_window; tc_add_child_placeholder,
// tc_center_children, tc_child_moved, tc_renumber_child; tc_apply_image_lists and
// cb_apply_image_list; tc_set_show_captions; gdi_text_width; bar_rect_in_parent; tc_on_notify
// (TBN_DROPDOWN drops a ToolButton's Popup) and cb_on_notify (RBN_BEGINDRAG, RBN_ENDDRAG,
// RBN_LAYOUTCHANGED, RBN_HEIGHTCHANGE).
#include <algorithm>
#include <climits>

#include "controls/bars/bars.h"
#include "gui/create/create.h"
#include "gui/events/evinput.h"
#include "gui/events/evsync.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/windows/attach.h"
#include "gui/windows/formproc.h"
#include "gui/windows/notify.h"
#include "gui/windows/winprops.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/text.h"
#include "host/window/keyboard.h"
#include "host/window/popupmenu.h"

const int BAR_ALIGN_LEFT = 2;
const uint32_t BAR_WM_MENUCHAR = 0x120;
const uint32_t BAR_DOCK_BITS = 0xF00000, BAR_DOCK_CLEAR = 0x10000;

namespace {

bool coolbar_refitting = false;  // cb_fit_band_to_child runs

Word coolbar_object(QwHwnd h) {
    Word g = h ? gui_window_object(h) : 0;
    return g && gui_object_find(g) ? g : 0;
}

int64_t coolbar_pass(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc base = gui_superclass_base_of(h);
    return base ? qw_call_window_proc(base, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

// The base procedure's answer; the property store goes with the window.
int64_t coolbar_pass_last(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    int64_t answer = coolbar_pass(h, msg, wp, lp);
    if (msg == WM_NCDESTROY) wprop_remove_window(h);
    return answer;
}

// The window bound to the object being created, its window stored, its anchoring recorded.
void coolbar_bind(QwHwnd h, int64_t param) {
    Word g = param > 0 ? (Word)param : gui_creating_index;
    if (!g || !gui_object_find(g) || gui_window_object(h)) return;
    gui_attach_hwnd(h, (int64_t)g);
    uint8_t *r = gui_object_get(g);
    gui_rec_set_u64(r, GREC_HWND, h);
    gui_record_attach(h, (int64_t)gui_rec_u32(r, GREC_ATTACH));
}

// The object's stored Posn and Size follow its window.
void coolbar_store_extent(Word g, QwHwnd h) {
    uint8_t *r = gui_object_find(g);
    if (!r) return;
    QwRect px = bar_rect_in_parent(h);
    float ps[4];
    int coord = gui_effective_coord(r);
    pixels_to_coord_rect(r, &px, ps, nullptr, coord < 0 ? COORD_REAL : coord);
    for (int i = 0; i < 4; i++) gui_rec_set_float(r, GREC_POSN + 4 * i, ps[i]);
}

void coolbar_configure(Word g, QwHwnd h) {
    QwRect client{};
    qw_get_client_rect(h, &client);
    qdq_configure_event(g, 0, &client);
}

bool coolbar_same(const QwRect &a, const QwRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct CoolbarSiblings {
    Word bar;
};
int coolbar_place_sibling(Word child, void *arg, Word *) {
    if (child == static_cast<CoolbarSiblings *>(arg)->bar || !bar_is_aligned_class(gui_object_class(child))) return 1;
    QwHwnd w = (QwHwnd)gui_object_hwnd(child);
    if (w && qw_is_window(w)) bar_place_aligned(w, bar_rect_in_parent(w));
    return 1;
}

// Every ToolButton child rebuilt (captions and the list style followed), then the bar refitted.
int coolbar_rebuild_one(Word child, void *, Word *) {
    if (gui_object_class(child) == GC_TOOLBUTTON) tb_rebuild_button(child, 0);
    return 1;
}

int64_t coolbar_docking_message(QwHwnd h, Word g, uint32_t msg, int64_t lp, bool *handled) {
    *handled = true;
    switch (msg) {
    case BAR_MSG_DOCK_REGISTER: return 1;  // bars are not dockable until the docking frames exist
    case BAR_MSG_DRAG_AT: {
        QwPoint pt{(int32_t)(int16_t)(lp & 0xFFFF), (int32_t)(int16_t)(lp >> 16 & 0xFFFF)};
        qw_screen_to_client(h, &pt);
        return qw_send(h, TB_HITTEST, 0, (int64_t)&pt) >= 0 ? -1 : 1;
    }
    case BAR_MSG_WINDOW_RECT:
        if (lp) qw_get_window_rect(h, reinterpret_cast<QwRect *>((uint8_t *)(intptr_t)lp + 4));
        return 1;
    case BAR_MSG_CLEAR_DOCK:
        if (uint8_t *r = gui_object_find(g)) gui_rec_set_u32(r, GREC_DOCK_FLAGS, gui_rec_u32(r, GREC_DOCK_FLAGS) & ~BAR_DOCK_CLEAR);
        return 1;
    default: *handled = false; return 0;
    }
}

}  // namespace

QwRect bar_rect_in_parent(QwHwnd w) { return gui_window_rect_in(qw_get_parent(w), w); }

int32_t gdi_text_width(QwHwnd w, const char16_t *text) {
    if (!text || !*text) return 0;
    QwHdc dc = qw_get_dc(w);
    if (!dc) return 0;
    QwGdiObj font = (QwGdiObj)qw_send(w, WM_GETFONT, 0, 0);
    QwGdiObj old = font ? qw_select_object(dc, font) : 0;
    QwSize sz{0, 0};
    qw_get_text_extent_point32(dc, text, (int32_t)std::char_traits<char16_t>::length(text), &sz);
    if (old) qw_select_object(dc, old);
    qw_release_dc(w, dc);
    return sz.cx;
}

bool tc_is_tool_control_window(QwHwnd w) { return gui_object_class(coolbar_object(w)) == GC_TOOLCONTROL; }

// ---- Sizing ----

void tb_fit_to_buttons(QwHwnd bar) {
    if (!qw_is_window(bar)) return;
    qw_send(bar, TB_AUTOSIZE, 0, 0);
    int32_t n = (int32_t)qw_send(bar, TB_BUTTONCOUNT, 0, 0);
    int32_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN, extra = 0;
    bool image = false, any = false;
    for (int32_t i = 0; i < n; i++) {
        QwTbButton b{};
        QwRect r{};
        if (!qw_send(bar, TB_GETBUTTON, (uint64_t)i, (int64_t)&b) || (b.style & BTNS_SEP)) continue;
        if (!qw_send(bar, TB_GETITEMRECT, (uint64_t)i, (int64_t)&r)) continue;
        any = true;
        left = std::min(left, r.left), top = std::min(top, r.top);
        right = std::max(right, r.right), bottom = std::max(bottom, r.bottom);
        if (b.bitmap != -1) image = true;
        if (b.style & BTNS_DROPDOWN) extra = 4;
    }
    if (!any) return;
    uint32_t style = (uint32_t)qw_get_window_long(bar, GWL_STYLE);
    int32_t margin = image ? extra : 4;
    if (!(style & CCS_NODIVIDER)) margin = image ? extra + 2 : 6;
    Word g = coolbar_object(bar);
    uint8_t *r = g ? gui_object_find(g) : nullptr;
    bool vertical = (style & CCS_VERT) || (r && r[GREC_ALIGN] == BAR_ALIGN_LEFT);
    QwRect now = bar_rect_in_parent(bar), want = now;
    if (vertical) want.right = want.left + margin + right + left;
    else want.bottom = want.top + margin + bottom + top;
    bool in_band = g ? gui_object_class(gui_parent_index(g)) == GC_COOLBAND : cb_band_index_of_child(bar) >= 0;
    if (!in_band) {
        bar_place_aligned(bar, want);
        return;
    }
    if (!coolbar_same(now, want)) qw_move_window(bar, want.left, want.top, qw_rect_width(want), qw_rect_height(want), true);
    cb_fit_band_to_child(bar);
}

int32_t cb_band_index_of_child(QwHwnd w) {
    QwHwnd bar = qw_get_parent(w);
    if (!bar || gui_object_class(coolbar_object(bar)) != GC_COOLBAR) return -1;
    int32_t n = (int32_t)qw_send(bar, RB_GETBANDCOUNT, 0, 0);
    for (int32_t i = 0; i < n; i++) {
        QwRebarBandInfo info{};
        info.cb_size = cband_info_size();
        info.mask = RBBIM_CHILD;
        if (qw_send(bar, RB_GETBANDINFOW, (uint64_t)i, (int64_t)&info) && (QwHwnd)info.child == w) return i;
    }
    return -1;
}

int cb_fit_band_to_child(QwHwnd w) {
    if (coolbar_refitting) return 0;
    int32_t band = cb_band_index_of_child(w);
    if (band < 0) return 0;
    coolbar_refitting = true;
    QwHwnd bar = qw_get_parent(w);
    char16_t text[513] = {0};
    QwRebarBandInfo info{};
    info.cb_size = cband_info_size();
    info.mask = RBBIM_STYLE | RBBIM_TEXT | RBBIM_CHILDSIZE;
    info.text = text;
    info.text_max = 512;
    if (qw_send(bar, RB_GETBANDINFOW, (uint64_t)band, (int64_t)&info) && (info.style & RBBS_VARIABLEHEIGHT)) {
        QwRect child = bar_rect_in_parent(w);
        int32_t size;
        if ((uint32_t)qw_get_window_long(bar, GWL_STYLE) & CCS_VERT)
            size = std::max(qw_rect_width(child), gdi_text_width(bar, text) + 2);
        else
            size = tc_is_tool_control_window(w) && qw_rect_width(child) == 0 ? 0 : qw_rect_height(child);
        QwRebarBandInfo set{};
        set.cb_size = cband_info_size();
        set.mask = RBBIM_CHILDSIZE;
        set.cx_min_child = info.cx_min_child;
        set.cy_min_child = set.cy_max_child = size;
        set.cy_child = info.cy_child;
        set.cy_integral = info.cy_integral;
        qw_send(bar, RB_SETBANDINFOW, (uint64_t)band, (int64_t)&set);
    }
    bar_relayout_siblings(bar);
    coolbar_refitting = false;
    return 1;
}

// ---- Aligned bars ----

bool bar_is_aligned_class(int cls) {
    return cls == GC_TOOLBAR || cls == GC_STATUSBAR || cls == GC_TABBAR || cls == GC_COOLBAR || cls == GC_TOOLCONTROL;
}

void bar_place_aligned(QwHwnd bar, QwRect rect) {
    QwHwnd parent = qw_get_parent(bar);
    if (!parent) return;
    Word g = coolbar_object(bar);
    QwRect area{};
    qw_get_client_rect(parent, &area);
    if (g) gui_child_clip_rect(gui_parent_index(g), &area, g);
    if (!qw_send(parent, BAR_MSG_LAYS_OUT, 0, 0)) {
        if (uint8_t *r = g ? gui_object_find(g) : nullptr) {
            const uint8_t *a = r + GREC_ATTACH;  // top, left, bottom, right
            int32_t h = qw_rect_height(rect), w = qw_rect_width(rect);
            if (a[2] == ATTACH_FIXED) area.bottom = area.top + h;
            if (a[0] == ATTACH_FAR) area.top = area.bottom - h;
            if (a[3] == ATTACH_FIXED) area.right = area.left + w;
            if (a[1] == ATTACH_FAR) area.left = area.right - w;
        } else {
            area = rect;  // a bar of no object keeps the place it is given
        }
    }
    if (coolbar_same(area, bar_rect_in_parent(bar)) || area.left == INT_MIN) return;
    qw_move_window(bar, area.left, area.top, qw_rect_width(area), qw_rect_height(area), true);
}

void bar_relayout_siblings(QwHwnd bar) {
    QwHwnd parent = qw_get_parent(bar);
    if (!parent || qw_is_iconic(parent)) return;
    bar_place_aligned(bar, bar_rect_in_parent(bar));
    Word g = coolbar_object(bar);
    if (!g) return;
    CoolbarSiblings walk{g};
    gui_for_each_child(gui_parent_index(g), coolbar_place_sibling, &walk);
}

// ---- Child controls on a tool bar ----

int64_t tc_add_child_placeholder(QwHwnd bar, Word child, const QwRect &rect) {
    QwTbButton b{-1, (int32_t)child, 0, 0, {0}, (uint64_t)child, -1};
    qw_send(bar, TB_ADDBUTTONSW, 1, (int64_t)&b);
    QwTbButtonInfo info{};
    info.cb_size = sizeof info;
    info.mask = TBIF_IMAGE | TBIF_SIZE;
    info.image = TC_PLACEHOLDER_IMAGE;
    info.cx = (uint16_t)std::max(0, qw_rect_width(rect));
    int64_t answer = qw_send(bar, TB_SETBUTTONINFOW, (uint64_t)child, (int64_t)&info);
    tb_fit_to_buttons(bar);
    return answer;
}

void tc_center_children(QwHwnd bar) {
    for (QwHwnd c = qw_get_window(bar, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        Word child = coolbar_object(c);
        QwRect b{};
        if (!child || !qw_send(bar, TB_GETRECT, (uint64_t)child, (int64_t)&b)) continue;
        QwRect now = bar_rect_in_parent(c);
        int32_t h = qw_rect_height(now), bh = qw_rect_height(b);
        QwRect want{b.left, std::max(b.top, b.top + (bh - h) / 2), b.right, 0};
        want.bottom = want.top + std::min(h, bh);
        if (!coolbar_same(now, want)) qw_move_window(c, want.left, want.top, qw_rect_width(want), qw_rect_height(want), true);
    }
}

void tc_child_moved(QwHwnd child, const QwRect &rect) {
    QwHwnd bar = qw_get_parent(child);
    Word g = coolbar_object(child);
    if (!bar || !g) return;
    QwTbButtonInfo info{};
    info.cb_size = sizeof info;
    info.mask = TBIF_SIZE;
    info.cx = (uint16_t)std::max(0, qw_rect_width(rect));
    qw_send(bar, TB_SETBUTTONINFOW, (uint64_t)g, (int64_t)&info);
    qw_move_window(child, rect.left, rect.top, qw_rect_width(rect), qw_rect_height(rect), false);
    tc_center_children(bar);
    tb_fit_to_buttons(bar);
}

void tc_renumber_child(Word new_index, Word old_index) {
    QwHwnd bar = (QwHwnd)gui_object_hwnd(gui_parent_index(new_index));
    if (!bar || !tc_is_tool_control_window(bar)) return;
    QwTbButtonInfo info{};
    info.cb_size = sizeof info;
    info.mask = TBIF_COMMAND;
    info.command = (int32_t)new_index;
    qw_send(bar, TB_SETBUTTONINFOW, (uint64_t)old_index, (int64_t)&info);
}

// ---- Image lists and captions ----

static uint64_t coolbar_list_handle(Word index, int item) {
    Word list = gui_imagelist_ref(index, gui_held_value(index, GS_IMAGELIST), (Word)item);
    return list ? gui_rec_u64(gui_object_get(list), GREC_OS_HANDLE) : 0;
}

void tc_apply_image_lists(Word index) {
    QwHwnd bar = (QwHwnd)gui_object_hwnd(index);
    if (!bar) return;
    const uint32_t messages[4] = {TB_SETIMAGELIST, TB_SETHOTIMAGELIST, TB_SETDISABLEDIMAGELIST, TB_SETPRESSEDIMAGELIST};
    for (int i = 0; i < 4; i++) qw_send(bar, messages[i], 0, (int64_t)coolbar_list_handle(index, i));
    tb_fit_to_buttons(bar);
    qw_invalidate_rect(bar, nullptr, true);
}

void cb_apply_image_list(Word index) {
    QwHwnd bar = (QwHwnd)gui_object_hwnd(index);
    if (!bar) return;
    QwRebarInfo info{sizeof(QwRebarInfo), RBIM_IMAGELIST, (QwImageList)coolbar_list_handle(index, 0), 0};
    qw_send(bar, RB_SETBARINFO, 0, (int64_t)&info);
}

void tc_set_show_captions(Word index, bool on) {
    QwHwnd bar = (QwHwnd)gui_object_hwnd(index);
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    uint32_t flags = gui_rec_flags(r);
    gui_rec_set_u32(r, GREC_FLAGS, on ? flags | TC_FLAG_SHOW_CAPTIONS : flags & ~TC_FLAG_SHOW_CAPTIONS);
    if (!bar) return;
    // The style changed and back: each change rebuilds the buttons, as the bar's own list
    // style would.
    int64_t style = qw_get_window_long(bar, GWL_STYLE);
    for (int64_t s : {style & ~(int64_t)TBSTYLE_LIST, style}) {
        qw_set_window_long(bar, GWL_STYLE, s);
        qw_send(bar, WM_STYLECHANGED, (uint64_t)(int64_t)GWL_STYLE, 0);
    }
}

// ---- Notifications ----

int tc_on_notify(Word index, QwNmhdr *hdr, int64_t *answer) {
    if (hdr->code != TBN_DROPDOWN) return 0;
    const QwNmToolbar *nm = reinterpret_cast<const QwNmToolbar *>(hdr);
    *answer = 0;
    Word button = (Word)(uint32_t)nm->item;
    if (gui_object_class(button) == GC_TOOLBUTTON && gui_parent_index(button) == index) tb_drop_popup(hdr->from, button);
    return 1;
}

int cb_on_notify(Word index, QwNmhdr *hdr, int64_t *answer) {
    *answer = 0;
    switch (hdr->code) {
    case RBN_BEGINDRAG: case RBN_ENDDRAG: return 1;
    case RBN_LAYOUTCHANGED:
        cband_reorder_children(index);
        qw_invalidate_rect(hdr->from, nullptr, true);
        return 1;
    case RBN_HEIGHTCHANGE:
        bar_relayout_siblings(hdr->from);
        gui_record_attach(hdr->from, ATTACH_NO_CODES);
        return 1;
    default: return 0;
    }
}

// ---- The window procedures ----

int64_t tc_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg > WM_USER)
        if (int32_t input = qdq_map_deferred_message((int32_t)msg)) msg = (uint32_t)input;
    if (msg == WM_NCCREATE) {
        coolbar_bind(h, lp);
        int64_t answer = coolbar_pass(h, msg, wp, lp);
        QwHwnd parent = qw_get_parent(h);
        if (parent && qw_send(parent, BAR_MSG_LAYS_OUT, 0, 0)) qw_send(parent, BAR_MSG_TAKE_BAR, (uint64_t)h, 0);
        if (uint8_t *r = gui_object_find(coolbar_object(h)))
            if (gui_rec_u32(r, GREC_DOCK_FLAGS) & BAR_DOCK_BITS) qw_send(h, BAR_MSG_DOCK_REGISTER, 0, 0);
        return answer;
    }
    Word g = coolbar_object(h);
    if (!g) return coolbar_pass_last(h, msg, wp, lp);
    bool handled = false;
    int64_t docked = coolbar_docking_message(h, g, msg, lp, &handled);
    if (handled) return docked;
    switch (msg) {
    case WM_SIZE: {
        int64_t answer = coolbar_pass(h, msg, wp, lp);
        tb_fit_to_buttons(h);
        tc_center_children(h);
        coolbar_configure(g, h);
        if (coolbar_object(h)) coolbar_store_extent(g, h);
        gui_session_child_changed(g);
        return answer;
    }
    case WM_SETFONT: {
        int64_t answer = coolbar_pass(h, msg, wp, lp);
        tb_fit_to_buttons(h);
        qw_invalidate_rect(h, nullptr, true);
        return answer;
    }
    case WM_STYLECHANGED: case TB_SETEXTENDEDSTYLE: {
        int64_t answer = coolbar_pass(h, msg, wp, lp);
        if (qw_send(h, TB_BUTTONCOUNT, 0, 0) > 0) {
            gui_for_each_child(g, coolbar_rebuild_one, nullptr);
            tb_fit_to_buttons(h);
        }
        qw_invalidate_rect(h, nullptr, true);
        return answer;
    }
    case WM_NOTIFY: {
        int64_t answer = gui_on_notify(g, h, wp, (QwNmhdr *)(intptr_t)lp);
        if (answer != NOTIFY_NOT_HANDLED) return answer;
        break;
    }
    case WM_COMMAND: {
        QwHwnd parent = qw_get_parent(h);
        return parent ? qw_send(parent, msg, wp, lp) : 0;
    }
    case WM_CHAR:
        if (wp == VK_RETURN || wp == VK_SPACE) return coolbar_pass(h, WM_KEYDOWN, wp, lp);
        break;
    case WM_INITMENUPOPUP: {
        QwHwnd parent = qw_get_parent(h);
        return parent ? qw_send(parent, msg, wp, lp) : 0;
    }
    case WM_PARENTNOTIFY: {
        QwHwnd child = (QwHwnd)lp;
        Word c = coolbar_object(child);
        if (!c || qw_get_parent(child) != h) break;
        if ((wp & 0xFFFF) == WM_CREATE) {
            tc_add_child_placeholder(h, c, bar_rect_in_parent(child));
            tc_center_children(h);
        } else if ((wp & 0xFFFF) == WM_DESTROY) {
            int64_t at = qw_send(h, TB_COMMANDTOINDEX, (uint64_t)c, 0);
            if (at >= 0) qw_send(h, TB_DELETEBUTTON, (uint64_t)at, 0);
            tc_center_children(h);
            tb_fit_to_buttons(h);
        }
        return 0;
    }
    case TB_ADDBUTTONSW:
        if (wp == 0) return 1;
        break;
    case TC_MSG_KEY_CLICK: tb_keyboard_click(h, (Word)wp); return 0;
    default: break;
    }
    return coolbar_pass_last(h, msg, wp, lp);
}

int64_t cb_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg > WM_USER)
        if (int32_t input = qdq_map_deferred_message((int32_t)msg)) msg = (uint32_t)input;
    if (msg == WM_NCCREATE) {
        coolbar_bind(h, lp);
        return coolbar_pass(h, msg, wp, lp);
    }
    Word g = coolbar_object(h);
    if (!g) return coolbar_pass_last(h, msg, wp, lp);
    switch (msg) {
    case WM_MOVE: case WM_SIZE: {
        int64_t answer = coolbar_pass(h, msg, wp, lp);
        if (!coolbar_object(h)) return answer;
        coolbar_store_extent(g, h);
        gui_record_attach(h, ATTACH_NO_CODES);
        coolbar_configure(g, h);
        gui_session_child_changed(g);
        return answer;
    }
    case WM_INITMENUPOPUP: case BAR_WM_MENUCHAR: {
        QwHwnd parent = qw_get_parent(h);
        return parent ? qw_send(parent, msg, wp, lp) : 0;
    }
    case CB_MSG_COLOURS:
        if ((Word)lp == g) {
            if (wp & 1) qw_send(h, RB_SETTEXTCOLOR, 0, (int64_t)gui_fcol(g));
            if (wp & 2) qw_send(h, RB_SETBKCOLOR, 0, (int64_t)gui_bcol(g));
        } else {
            cband_set_colors((Word)lp);
        }
        return 0;
    default: break;
    }
    return coolbar_pass_last(h, msg, wp, lp);
}

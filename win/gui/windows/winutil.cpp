// Window utility routines (see winutil.h). Each is a few lines over qwin; what matters is that
// the GUI code finds parents, rectangles, styles and subclasses the same way everywhere.
#include "gui/windows/winutil.h"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "host/window/classes.h"
#include "host/window/clipboard.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"

int32_t wheel_remainder;
int32_t comctl_major, comctl_minor;

// ---- Windows and the tree ----

// Every qwin window is this program's: there is no other module to own one.
int wnd_is_own(QwHwnd window) { return qw_is_window(window) ? 1 : 0; }

static bool wnd_is_child(QwHwnd window) { return qw_get_window_long(window, GWL_STYLE) & WS_CHILD; }

static QwHwnd wnd_parent(QwHwnd window) { return wnd_is_child(window) ? qw_get_parent(window) : 0; }

QwHwnd wnd_top_level(QwHwnd window) {
    while (window && wnd_is_child(window)) window = qw_get_parent(window);
    return window;
}

int wnd_is_normal(QwHwnd window) { return qw_is_zoomed(window) || qw_is_iconic(window) ? 0 : 1; }

int wnd_has_focus_within(QwHwnd window) {
    int relation = wnd_relation(window, qw_get_focus());
    return relation == 6 || relation == 1 || relation == 3 ? 1 : 0;
}

int wnd_is_button_class(QwHwnd window) {
    char16_t name[16];
    return qw_get_class_name(window, name, 16) && qw_names_equal(u"BUTTON", name) ? 1 : 0;
}

QwHwnd wnd_child_with_id(QwHwnd window, uint64_t id) {
    for (QwHwnd c = window ? qw_get_window(window, GW_CHILD) : 0; c; c = qw_get_window(c, GW_HWNDNEXT))
        if ((uint64_t)qw_get_window_long(c, GWL_ID) == id) return c;
    return 0;
}

void wnd_snap_to_default_button(QwHwnd window) {
    int32_t snap = 0;
    if (!window || wnd_is_child(window) || !qw_system_parameters_info(SPI_GETSNAPTODEFBUTTON, 0, &snap, 0) || !snap)
        return;
    uint64_t id = (uint64_t)qw_send(window, WM_USER, 0, 0) & 0xFFFF;
    QwHwnd button = id ? wnd_child_with_id(window, id) : 0;
    QwRect r;
    if (!button || !qw_get_window_rect(button, &r)) return;
    qw_set_cursor_pos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void wnd_rect_in_parent(QwHwnd window, QwRect *out) {
    QwHwnd parent = wnd_parent(window);
    *out = gui_window_rect_in(parent == (QwHwnd)hidden_parent_window() ? 0 : parent, window);
}

int wnd_rect_to_screen(QwHwnd window, QwRect *rect) {
    QwPoint a{rect->left, rect->top}, b{rect->right, rect->bottom};
    qw_client_to_screen(window, &a);
    qw_client_to_screen(window, &b);
    *rect = QwRect{a.x, a.y, b.x, b.y};
    return 1;
}

int wnd_children_bounds(QwHwnd window, QwRect *out) {
    *out = QwRect{0x8000, 0x8000, 0, 0};
    int any = 0;
    for (QwHwnd c = qw_get_window(window, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        QwRect r;
        wnd_rect_in_parent(c, &r);
        if (r.left < out->left) out->left = r.left;
        if (r.top < out->top) out->top = r.top;
        if (r.right > out->right) out->right = r.right;
        if (r.bottom > out->bottom) out->bottom = r.bottom;
        any = 1;
    }
    return any;
}

void wnd_adjust_rect(QwHwnd window, QwRect *rect) {
    if (const QwWindow *w = qw_window(window)) {
        QwRect in = qw_nc_insets(w);
        rect->left -= in.left;
        rect->top -= in.top;
        rect->right += in.right;
        rect->bottom += in.bottom;
    }
    qw_send(window, WM_GUI_ADJUST_RECT, 0, (int64_t)(intptr_t)rect);
}

// ---- Text in a window's font ----

static std::u16string wnd_text(QwHwnd window) {
    std::u16string text((size_t)qw_get_window_text_length(window) + 1, u'\0');
    text.resize((size_t)qw_get_window_text(window, text.data(), (int)text.size()));
    return text;
}

QwSize wnd_measure(QwHwnd window, const char16_t *s, size_t n) {
    QwSize size{0, 0};
    QwHdc dc = qw_get_dc(window);
    if (!dc) return size;
    QwGdiObj old = qw_select_object(dc, (QwGdiObj)qw_send(window, WM_GETFONT, 0, 0));
    qw_get_text_extent_point32(dc, s, (int32_t)std::min<size_t>(n, TEXT_MAX_UNITS), &size);
    if (old) qw_select_object(dc, old);
    qw_release_dc(window, dc);
    return size;
}

uint32_t wnd_text_extent(QwHwnd window) {
    std::u16string text = wnd_text(window);
    QwSize size = wnd_measure(window, text.data(), text.size());
    return (uint32_t)size.cy * 65536u + (uint32_t)size.cx;
}

void edit_set_text_rect(QwHwnd edit, bool centre) {
    const int32_t INSET = 3, RUN_OUT_LEFT = -1024;
    int32_t h = wnd_measure(edit, u"X", 1).cy;
    QwRect client{0, 0, 0, 0};
    qw_get_client_rect(edit, &client);
    int32_t height = client.bottom - client.top;
    bool right = qw_get_window_long(edit, GWL_STYLE) & ES_RIGHT;
    QwRect r{right ? RUN_OUT_LEFT : INSET, h < height ? 1 : -1, client.right - INSET, 0};
    if (centre) r.top = std::max(r.top, (height - h) / 2);
    r.bottom = r.top + h;
    qw_send(edit, EM_SETRECTNP, 0, (int64_t)(intptr_t)&r);
}

// The edit's formatting rectangle; its client rectangle when no control model answers.
static QwRect edit_format_rect(QwHwnd edit) {
    QwRect r{0, 0, 0, 0};
    qw_get_client_rect(edit, &r);
    qw_send(edit, EM_GETRECT, 0, (int64_t)(intptr_t)&r);
    return r;
}

static int32_t edit_sel_start(QwHwnd edit) { return (int32_t)(qw_send(edit, EM_GETSEL, 0, 0) & 0xFFFF); }

// The width of the text from index to its end.
static int32_t edit_tail_width(QwHwnd edit, const std::u16string &text, int32_t index) {
    size_t from = std::min((size_t)std::max(index, 0), text.size());
    return wnd_measure(edit, text.data() + from, text.size() - from).cx;
}

uint32_t edit_char_x(QwHwnd edit, int32_t index) {
    const int32_t INSET = 3;
    int32_t x = edit_format_rect(edit).right + INSET - edit_tail_width(edit, wnd_text(edit), index);
    return 0x10000u + (uint16_t)x;
}

int32_t edit_text_tail_width(Word object) {
    auto edit = (QwHwnd)gui_object_hwnd(object);
    std::u16string text = wnd_text(edit);
    if (text.empty()) return -1;
    auto last = (int16_t)(qw_send(edit, EM_POSFROMCHAR, text.size() - 1, 0) & 0xFFFF);
    return edit_tail_width(edit, text, edit_sel_start(edit)) + last;
}

void edit_keep_caret_visible(Word object) {
    const int32_t INSET = 3;
    auto edit = (QwHwnd)gui_object_hwnd(object);
    if (!edit || !(qw_get_window_long(edit, GWL_STYLE) & ES_RIGHT)) return;
    QwRect client{0, 0, 0, 0};
    qw_get_client_rect(edit, &client);
    QwRect r = edit_format_rect(edit);
    auto x = (int16_t)(edit_char_x(edit, edit_sel_start(edit)) & 0xFFFF);
    int32_t shift = 0;
    if (x < client.left) {
        std::u16string text = wnd_text(edit);
        int32_t furthest = std::max(r.right, edit_tail_width(edit, text, 0) + INSET);
        shift = std::min(client.left - x, furthest - r.right);
    } else if (x >= client.right) {
        shift = client.right - (client.right - client.left) / 4 - x;
    }
    if (!shift) return;
    r.left += shift;
    r.right += shift;
    qw_send(edit, EM_SETRECT, 0, (int64_t)(intptr_t)&r);
}

// ---- Placing and showing ----

int wnd_move_to_rect(QwHwnd window, const QwRect *rect, bool repaint) {
    if (rect->left == WND_RECT_UNSET) return 0;
    return qw_move_window(window, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

int wnd_set_rect(QwHwnd window, const QwRect *rect, uint32_t flags) {
    QwRect r = rect ? *rect : QwRect{0, 0, 0, 0};
    return qw_set_window_pos(window, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

void wnd_frame_changed(QwHwnd window) {
    qw_set_window_pos(window, 0, 0, 0, 0, 0,
                      SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

static bool wnd_frame_changed_one(QwHwnd window, int64_t) {
    wnd_frame_changed(window);
    return true;
}

void wnd_frame_changed_tree(QwHwnd window) {
    wnd_frame_changed(window);
    qw_enum_child_windows(window, wnd_frame_changed_one, 0);
}

void wnd_show_quiet(QwHwnd window, bool show, int class_number) {
    const int BUTTON_CLASS = 2, COMBO_CLASS = 13;
    QwRect area;
    wnd_rect_in_parent(window, &area);
    if (class_number == COMBO_CLASS) area.bottom += (int32_t)qw_send(window, CB_GETITEMHEIGHT, (uint64_t)-1, 0);
    qw_set_window_pos(window, 0, 0, 0, 0, 0,
                      (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE);
    if (!show)
        if (QwHwnd parent = wnd_parent(window)) qw_invalidate_rect(parent, &area, class_number != BUTTON_CLASS);
}

void wnd_show_animated(QwHwnd window, int32_t show_command) {
    const uint32_t TOOLTIP_MS = 200;
    int32_t animate = 0, fade = 0;
    qw_system_parameters_info(SPI_GETTOOLTIPANIMATION, 0, &animate, 0);
    if (animate) {
        qw_system_parameters_info(SPI_GETTOOLTIPFADE, 0, &fade, 0);
        uint32_t how = fade ? AW_BLEND : AW_SLIDE | AW_VER_POSITIVE;
        if (show_command == SW_HIDE) how |= AW_HIDE;
        if (qw_animate_window(window, TOOLTIP_MS, how)) return;
    }
    qw_show_window(window, show_command);
}

// Edge widths by EdgeStyle: None, Plinth, Recess, Groove, Ridge, Shadow, Default, Dialog.
static const uint8_t WndEdgeWidthTable[8] = {0, 1, 1, 2, 2, 1, 0, 0};

uint32_t wnd_edge_margin(QwHwnd window) {
    const int EDGE_RECESS = 2;
    const uint32_t EDGE_EXTRA_FLAGS = 0x0C;
    Word index = (Word)wprop_get(window, WPROP_OBJECT);
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    if (!r) return 0;
    int style = gui_edge_style_raw(index);  // an inherited None counts 0
    uint32_t width = style >= 0 && style < 8 ? WndEdgeWidthTable[style] : 0;
    if (style == EDGE_RECESS && r[GREC_CLASS] != GC_GROUP) width = 0;
    if (gui_rec_flags(r) & EDGE_EXTRA_FLAGS) width++;
    return width * 65537u;
}

// ---- Styles and subclassing ----

int wnd_clear_long_bits(QwHwnd window, int32_t index, uint32_t bits) {
    auto old = (uint32_t)qw_get_window_long(window, index);
    if (window) qw_set_window_long(window, index, old & ~bits);
    return old & bits ? 1 : 0;
}

int wnd_add_style(QwHwnd window, uint32_t bits) {
    auto old = (uint32_t)qw_get_window_long(window, GWL_STYLE);
    if (window) qw_set_window_long(window, GWL_STYLE, old | bits);
    return old & bits ? 1 : 0;
}

int wnd_remove_style(QwHwnd window, uint32_t bits) { return wnd_clear_long_bits(window, GWL_STYLE, bits); }

QwWndProc wnd_subclass(QwHwnd window, int32_t key, QwWndProc proc) {
    auto previous = (QwWndProc)(intptr_t)qw_get_window_long(window, GWL_WNDPROC);
    wprop_set(window, key, (uint64_t)(uintptr_t)previous);
    if (proc) qw_set_window_long(window, GWL_WNDPROC, (int64_t)(intptr_t)proc);
    return previous;
}

QwWndProc wnd_unsubclass(QwHwnd window, int32_t key) {
    auto previous = (QwWndProc)(uintptr_t)wprop_remove(window, key);
    if (previous) qw_set_window_long(window, GWL_WNDPROC, (int64_t)(intptr_t)previous);
    return previous;
}

// ---- MDI ----

static std::vector<QwHwnd> wnd_arranging;  // the windows marked while their client arranges
static int32_t wnd_arrange_value = ARRANGE_NONE;

int32_t wnd_arrange_mark(QwHwnd window) {
    for (QwHwnd w : wnd_arranging)
        if (w == window) return wnd_arrange_value;
    return ARRANGE_NONE;
}

static bool wnd_is_class(Word index, int cls) {
    uint8_t *r = gui_object_find(index);
    return r && r[GREC_CLASS] == cls;
}

static bool mdi_is_child(Word object) {
    return wnd_is_class(object, GC_SUBFORM) && wnd_is_class(gui_parent_index(object), GC_MDICLIENT);
}

static int64_t mdi_arrange(Word client, int32_t mark, uint32_t message, uint64_t wp) {
    if (!wnd_is_class(client, GC_MDICLIENT)) return 0;
    auto w = (QwHwnd)gui_object_hwnd(client);
    std::vector<QwHwnd> outer = std::move(wnd_arranging);
    int32_t outer_value = wnd_arrange_value;
    wnd_arranging = {w};
    for (Word c = gui_first_child(client); c; c = gui_next_sibling(c, 0))
        if (wnd_is_class(c, GC_SUBFORM)) wnd_arranging.push_back((QwHwnd)gui_object_hwnd(c));
    wnd_arrange_value = mark;
    int64_t answer = qw_send(w, message, wp, 0);
    wnd_arranging = std::move(outer);
    wnd_arrange_value = outer_value;
    return answer;
}

int64_t mdi_cascade(Word client) { return mdi_arrange(client, ARRANGE_CASCADE, WM_MDICASCADE, 0); }
int64_t mdi_tile(Word client, uint32_t flags) { return mdi_arrange(client, ARRANGE_TILE, WM_MDITILE, flags); }

static void mdi_or_show(Word object, uint32_t message, int32_t show) {
    auto w = (QwHwnd)gui_object_hwnd(object);
    if (mdi_is_child(object)) qw_send(qw_get_parent(w), message, w, 0);
    else qw_show_window(w, show);
}

void wnd_maximize(Word object) { mdi_or_show(object, WM_MDIMAXIMIZE, SW_SHOWMAXIMIZED); }
void wnd_restore(Word object) { mdi_or_show(object, WM_MDIRESTORE, SW_RESTORE); }

void mdi_activate(Word object) {
    Word parent = gui_parent_index(object);
    if (wnd_is_class(parent, GC_MDICLIENT))
        qw_send((QwHwnd)gui_object_hwnd(parent), WM_MDIACTIVATE, gui_object_hwnd(object), 0);
}

Word mdi_active_child(Word client) {
    if (!wnd_is_class(client, GC_MDICLIENT)) return 0;
    auto active = (QwHwnd)qw_send((QwHwnd)gui_object_hwnd(client), WM_MDIGETACTIVE, 0, 0);
    return active ? (Word)wprop_get(active, WPROP_OBJECT) : 0;
}

void mdi_show_child(QwHwnd window, int how) {
    if (how == 0) qw_send(qw_get_parent(window), WM_MDIRESTORE, window, 0);
    else if (how == 2) qw_send(qw_get_parent(window), WM_MDIMAXIMIZE, window, 0);
    else if (how == 1) qw_show_window(window, SW_SHOWMINNOACTIVE);
}

// ---- Menus ----

int menu_has_id(QwMenu menu, uint32_t command) {
    for (int i = 0, n = qw_get_menu_item_count(menu); i < n; i++)
        if (qw_get_menu_item_id(menu, i) == (int64_t)command) return 1;
    return 0;
}

uint32_t menu_enable_popup_of(QwMenu menu, uint32_t command, bool enable) {
    for (int i = 0, n = qw_get_menu_item_count(menu); i < n; i++) {
        QwMenu sub = qw_get_sub_menu(menu, i);
        if (sub && qw_get_menu_state(sub, command, MF_BYCOMMAND) != QW_MENU_FAIL)
            return qw_enable_menu_item(menu, (uint32_t)i, MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
    }
    return 0;
}

int menu_set_item_text(QwMenu menu, uint32_t command, const char16_t *text) {
    return qw_set_menu_item_text(menu, command, MF_BYCOMMAND, text) ? 1 : 0;
}

int wnd_draw_menu_bar(QwHwnd window) {
    if (qw_send(window, WM_GUI_DRAW_MENU_BAR, 0, 0)) return 1;
    return qw_draw_menu_bar(window) ? 1 : 0;
}

void (*menu_frame_rebuild)(Word child) = nullptr;
void (*menu_band_refit)(QwHwnd window, Word object) = nullptr;

void menu_bar_refresh(QwHwnd window, Word object) {
    if (menu_frame_rebuild && mdi_is_child(object) && mdi_active_child(gui_parent_index(object)) == object) {
        menu_frame_rebuild(object);
        return;
    }
    if (menu_band_refit && wnd_is_class(object, GC_TOOLCONTROL) && wprop_get(window, WPROP_TOOLCONTROL_BAND)) {
        menu_band_refit(window, object);
        return;
    }
    wnd_draw_menu_bar(window);
}

// ---- Input ----

int32_t scroll_pos_from_cursor(QwHwnd window, int32_t bar) {
    QwScrollInfo si{};
    si.mask = SIF_RANGE;
    QwRect client{};
    QwPoint at{};
    if (!qw_get_scroll_info(window, bar, &si) || !qw_get_client_rect(window, &client) || !qw_get_cursor_pos(&at)) return 0;
    qw_screen_to_client(window, &at);
    bool vertical = bar == SB_VERT || (bar == SB_CTL && (qw_get_window_long(window, GWL_STYLE) & SBS_VERT));
    int64_t arrow = qw_get_system_metrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
    int64_t span = (vertical ? client.bottom - client.top : client.right - client.left) - 3 * arrow;
    int64_t offset = (vertical ? at.y : at.x) - arrow;
    int64_t pos = span > 0 ? si.min + offset * ((int64_t)si.max - si.min) / span : si.min;
    return (int32_t)std::clamp<int64_t>(pos, si.min, si.max);
}

int wheel_scroll(QwHwnd window, uint64_t wheel) {
    const int32_t WHEEL_DELTA = 120;
    if (wheel & 0xFFFF) return 0;
    wheel_remainder += (int16_t)(wheel >> 16);
    uint32_t lines = 3;
    qw_system_parameters_info(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    for (; wheel_remainder >= WHEEL_DELTA; wheel_remainder -= WHEEL_DELTA)
        for (uint32_t i = 0; i < lines; i++) qw_send(window, WM_VSCROLL, SB_LINEUP, 0);
    for (; wheel_remainder <= -WHEEL_DELTA; wheel_remainder += WHEEL_DELTA)
        for (uint32_t i = 0; i < lines; i++) qw_send(window, WM_VSCROLL, SB_LINEDOWN, 0);
    qw_send(window, WM_VSCROLL, SB_ENDSCROLL, 0);
    return 1;
}

static bool wnd_key_down(int32_t key) { return qw_get_key_state(key) < 0; }

int gui_shift_state() {
    return (wnd_key_down(VK_SHIFT) ? 1 : 0) + (wnd_key_down(VK_CONTROL) ? 2 : 0) + (wnd_key_down(VK_MENU) ? 4 : 0);
}

int gui_shift_from_keyflags(uint32_t flags) {
    return (flags & MK_SHIFT ? 1 : 0) + (flags & MK_CONTROL ? 2 : 0) + (wnd_key_down(VK_MENU) ? 4 : 0);
}

// ---- Broadcast ----

static bool wnd_send_record(QwHwnd window, int64_t record) {
    const auto *b = reinterpret_cast<const WndBroadcast *>((intptr_t)record);
    qw_send(window, b->message, b->wp, b->lp);
    return true;
}

bool wnd_broadcast(QwHwnd window, int64_t record) {
    if (!wnd_is_own(window)) return true;
    wnd_send_record(window, record);
    if (reinterpret_cast<const WndBroadcast *>((intptr_t)record)->recursive)
        qw_enum_child_windows(window, wnd_send_record, record);
    return true;
}

// ---- Miscellany ----

int path_add_default_ext(char16_t *name, const char16_t *ext, size_t size) {
    size_t n = 0;
    bool dotted = false;
    for (; name[n]; n++) {
        if (name[n] == u'/' || name[n] == u':' || name[n] == u'\\') dotted = false;
        else if (name[n] == u'.') dotted = true;
    }
    if (dotted || n + 5 >= size) return 1;
    for (size_t i = 0; ext[i] && n + 1 < size; i++) name[n++] = ext[i];
    name[n] = 0;
    return 1;
}

QwGdiObj rgn_copy(QwGdiObj region) {
    if (!region) return 0;
    QwGdiObj copy = qw_create_rect_rgn(0, 0, 0, 0);
    qw_combine_rgn(copy, region, 0, RGN_COPY);
    return copy;
}

void comctl_version() { qw_comctl_version(&comctl_major, &comctl_minor); }

int32_t dc_points_from_pixels(int32_t height, QwHdc dc) {
    const int32_t TWIPS_PER_POINT = 20;
    int32_t mode = qw_set_map_mode(dc, MM_TWIPS);
    QwPoint p{100, height};
    qw_dp_to_lp(dc, &p, 1);
    qw_set_map_mode(dc, mode);
    return -(p.y / TWIPS_PER_POINT);
}

int clip_copy_window_texts(int count, ...) {
    std::u16string all;
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; i++) {
        auto w = (QwHwnd)va_arg(args, unsigned);
        if (i) all += u"\r\n\r\n";
        all += wnd_text(w);
    }
    va_end(args);
    return qw_set_clipboard_text(0, all) ? 1 : 0;
}

// ---- GDI objects deleted later ----

namespace {
QwGdiObj winutil_delete_later[GDI_DELETE_LATER_MAX];
int winutil_delete_later_count = 0;
}  // namespace

void gdi_delete_later(QwGdiObj object) {
    if (!object) return;
    if (winutil_delete_later_count == GDI_DELETE_LATER_MAX) {
        qw_delete_object(winutil_delete_later[0]);
        for (int k = 1; k < GDI_DELETE_LATER_MAX; k++) winutil_delete_later[k - 1] = winutil_delete_later[k];
        winutil_delete_later_count--;
    }
    winutil_delete_later[winutil_delete_later_count++] = object;
}

void gdi_delete_pending() {
    while (winutil_delete_later_count > 0) qw_delete_object(winutil_delete_later[--winutil_delete_later_count]);
}

int gdi_delete_later_count() { return winutil_delete_later_count; }

QwGdiObj dc_select_brush(QwHdc dc, QwGdiObj brush) {
    qw_set_brush_org_ex(dc, 0, 0, nullptr);
    return qw_select_object(dc, brush);
}

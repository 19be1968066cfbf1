// The tip window (see tips.h).
//
// A tip is placed from its text: measured on the screen DC in the TipField's font, it reaches
// one blank width beyond the text on either side of the cursor's x and starts 16 pixels below
// the cursor, a quarter of a blank's height taller than the text; near the work area's bottom
// it goes above the cursor. Clicks on a shown tip hide it and go on, as the same message, to
// the window holding the capture or else to the window under the point, in its own client
// coordinates: a tip never swallows the click meant for the control it covers.
#include "controls/tips.h"

#include <string>

#include "config.h"
#include "controls/edges.h"
#include "controls/textconv.h"
#include "gui/create/create.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/objref.h"
#include "gui/props/colours.h"
#include "gui/shadow.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/monitor.h"
#include "host/window/msgloop.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"

QwHwnd tip_owner_window, tip_shown_window;

static const int TIP_BELOW_CURSOR = 16;
static const int WPROP_TIP_KEY3 = 3;  // the window's other key the framework keeps (removed with key 1)

// The TipField's text without its NUL: its characters and count (0 for none).
static const char16_t *tip_text(Word tipfield, int32_t *n) {
    *n = 0;
    Word *cell = gui_class_word(tipfield, TIP_TEXT_WORD);
    if (!cell || !ws_is_block(*cell)) return u"";
    Word *v = ws_ptr(*cell);
    if (ws_elem_type(v) != ET_CHAR16 || ws_array_count(v) < 2) return u"";
    *n = (int32_t)ws_array_count(v) - 1;
    return reinterpret_cast<const char16_t *>(ws_array_data(v));
}

int tip_show(Word tipfield, int show, QwHwnd owner) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(tipfield);
    if (!w || !qw_is_window(w)) return 0;
    if (!show) {
        if (qw_is_window_visible(w)) qw_show_window(w, SW_HIDE);
        return 0;
    }
    int32_t n = 0;
    tip_text(tipfield, &n);
    if (n <= 0) return 0;
    QwHdc dc = qw_get_dc(0);
    QwGdiObj old_font = gui_select_object_font(dc, tipfield);
    const char16_t *text = tip_text(tipfield, &n);  // read again: selecting the font may allocate
    QwRect measured{0, 0, 32767, 32767};
    qw_draw_text(dc, text, n, &measured, DT_CALCRECT);
    QwSize blank{};
    qw_get_text_extent_point32(dc, u" ", 1, &blank);
    qw_select_object(dc, old_font);
    qw_release_dc(0, dc);
    QwPoint cursor{};
    qw_get_cursor_pos(&cursor);
    ConfigRect place{cursor.x - blank.cx, cursor.y + TIP_BELOW_CURSOR,
                     cursor.x + (measured.right - measured.left) + blank.cx,
                     cursor.y + TIP_BELOW_CURSOR + (measured.bottom - measured.top) + blank.cy / 4};
    // Above the cursor when it would run off the work area's bottom, then moved in.
    QwMonitorInfo mi{sizeof(QwMonitorInfo), {}, {}, 0};
    if (qw_get_monitor_info(qw_monitor_from_point(cursor, MONITOR_DEFAULTTONEAREST), &mi) && place.bottom > mi.rcWork.bottom) {
        int32_t h = place.bottom - place.top;
        place = ConfigRect{place.left, cursor.y - h, place.right, cursor.y};
    }
    fit_rect_into_work_area(cursor, &place, nullptr);
    qw_send(w, WM_USER, owner, 0);
    qw_set_window_pos(w, HWND_TOPMOST, place.left, place.top, place.right - place.left, place.bottom - place.top,
                      SWP_NOACTIVATE);
    qw_show_window(w, SW_SHOWNOACTIVATE);
    qw_update_window(w);
    return 1;
}

Word tip_field_of(Word index) {
    for (Word i = index; i && gui_object_block(i); i = i == GUI_ROOT ? 0 : gui_parent_index(i)) {
        Word v = gui_held_value(i, GS_TIPOBJ);
        if (!ws_is_block(v)) continue;
        if (!gui_is_object_ref(v) && !ns_space_of(v) && ws_array_count(ws_ptr(v)) == 0) continue;
        Word field = gui_value_to_object(i, v);
        return field && gui_object_class(field) == GC_TIPFIELD ? field : 0;
    }
    return 0;
}

void tip_forward(Word index) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (!w || !qw_is_window(w)) return;
    qw_send(w, WM_TIP_CHANGED, 0, (int64_t)gui_held_value(index, GS_TIP));
}

bool tip_is_tip_window(QwHwnd window) {
    char16_t name[256];
    int n = qw_get_class_name(window, name, 256);
    if (n <= 0) return false;
    return qw_names_equal(std::u16string(name, (size_t)n), instance_class_name(u"QuorvaTip"));
}

// ---- The window procedure ----

// Background, then the text one blank in from the left, in the TipField's font and colours;
// the DC is left as it was found.
static void tip_paint(QwHwnd h, QwHdc dc, Word index) {
    if (!dc || !index) return;
    QwGdiObj old_font = gui_select_object_font(dc, index);
    QwColor old_back = qw_get_bk_color(dc);
    QwRect r{};
    qw_get_client_rect(h, &r);
    QwGdiObj brush = gui_bcol_brush(index, dc, 1);
    QwGdiObj fill = brush ? brush : qw_get_sys_color_brush(COLOR_INFOBK);
    QwGdiObj old_brush = qw_select_object(dc, fill);
    qw_fill_rect(dc, &r, fill);
    int32_t n = 0;
    const char16_t *text = tip_text(index, &n);
    if (n > 0) {
        int32_t old_mode = qw_set_bk_mode(dc, TRANSPARENT);
        QwColor old_colour = qw_set_text_color(dc, gui_fcol(index));
        QwSize blank{};
        qw_get_text_extent_point32(dc, u" ", 1, &blank);
        r.left += blank.cx;
        qw_draw_text(dc, text, n, &r, DT_NOCLIP);
        qw_set_text_color(dc, old_colour);
        qw_set_bk_mode(dc, old_mode);
    }
    qw_select_object(dc, old_brush);
    qw_select_object(dc, old_font);
    qw_set_bk_color(dc, old_back);
    if (brush) qw_delete_object(brush);
}

// The cursor of the tip's object, else of its parents up to the Root or the current object,
// else the arrow.
static void tip_choose_cursor(Word index) {
    Word current = gui_current_object_index();
    uint64_t c = 0;
    for (Word i = index; i && gui_object_block(i); i = gui_parent_index(i)) {
        c = gui_cursor_icon(i, 1);
        if (c || i == GUI_ROOT || i == current) break;
    }
    qw_set_cursor(c ? (QwCursor)c : qw_load_cursor(IDC_ARROW));
}

// Sets the object's own cursor when it has one; true when it did.
static bool tip_set_cursor(Word index) {
    uint64_t c = index ? gui_cursor_icon(index, 1) : 0;
    if (c) qw_set_cursor((QwCursor)c);
    return c != 0;
}

static void tip_hide(QwHwnd h) {
    if (qw_is_window_visible(h)) qw_show_window(h, SW_HIDE);
}

// A button on the tip: the tip hides and the same message goes to the capture window or the
// window under the point.
static void tip_pass_click(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    tip_hide(h);
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    qw_client_to_screen(h, &p);
    QwHwnd target = qw_get_capture();
    if (!target) target = qw_window_from_point(p);
    if (!target || target == h) return;
    qw_screen_to_client(target, &p);
    qw_send(target, msg, wp, (int64_t)(uint16_t)p.x | ((int64_t)(uint16_t)p.y << 16));
}

int64_t tip_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    Word index = gui_window_object(h);
    switch (msg) {
    case WM_DESTROY:
        if (tip_shown_window == h) tip_shown_window = 0;
        wprop_remove(h, WPROP_TIP_KEY3);
        wprop_remove(h, WPROP_OBJECT);
        break;
    case WM_NCDESTROY: {
        int64_t answer = qw_def_window_proc(h, msg, wp, lp);
        wprop_remove_window(h);
        return answer;
    }
    case WM_PAINT:
        if (index && gui_paint_window(index, nullptr)) return 1;
        break;
    case WM_ERASEBKGND: tip_paint(h, (QwHdc)wp, index); break;
    case WM_SHOWWINDOW:
        if (wp) {
            tip_choose_cursor(index);
            tip_shown_window = h;
        } else if (tip_shown_window == h) {
            tip_shown_window = 0;
        }
        break;
    case WM_SETCURSOR:
        if (tip_set_cursor(index)) return 1;
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: tip_hide(h); break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        Word owner = gui_window_object(tip_owner_window);
        Word form = owner ? gui_enclosing_form(owner) : 0;
        if (QwHwnd fw = form ? (QwHwnd)gui_object_hwnd(form) : 0) qw_send(fw, WM_CHILDACTIVATE, 0, 0);
        tip_pass_click(h, msg, wp, lp);
        break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: tip_pass_click(h, msg, wp, lp); break;
    case WM_USER: tip_owner_window = (QwHwnd)wp; return 0;
    case WM_USER + 1: return (int64_t)tip_owner_window;
    case WM_FOCUS_LOST: {
        const FocusNotice *n = reinterpret_cast<const FocusNotice *>((intptr_t)lp);
        if (n && n->other != h && n->other != tip_owner_window && tip_owner_window && qw_is_window(tip_owner_window))
            qw_send(tip_owner_window, msg, wp, lp);
        break;
    }
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

// ---- The framework's side, in its least form ----

void gui_hide_shown_tip() {
    QwHwnd shown = tip_shown_window;
    if (!shown || !qw_is_window(shown)) {
        tip_shown_window = 0;
        return;
    }
    if (Word field = gui_window_object(shown)) tip_show(field, 0, 0);
    else qw_show_window(shown, SW_HIDE);
}

void gui_show_tip(QwHwnd window, Word index) {
    gui_hide_shown_tip();
    Word tip = gui_held_value(index, GS_TIP);
    if (!ws_is_block(tip)) return;
    Word field = tip_field_of(index);
    if (!field || !gui_object_block(index)) return;
    slot_release(&GuiTextReg());
    GuiTextReg() = ws_counted(gui_held_value(index, GS_TIP));
    gui_text_to_wide_vector();
    slot_release(&GuiTextReg());
    Word *cell = gui_class_word(field, TIP_TEXT_WORD);
    if (!cell) {
        slot_release(&GuiValueReg());
        return;
    }
    slot_release(cell);
    *cell = GuiValueReg();
    GuiValueReg() = 0;
    tip_show(field, 1, window);
}

// The BUTTON and STATIC classes. A button keeps its check state in the window record's check
// field and its pushed state while the user holds the mouse button (or the space bar) on it; a
// click (press and release inside) works the auto styles and sends BN_CLICKED. Buttons paint
// their classic faces (ctlface.h): push buttons raised, sunken while pushed, the default one
// framed, check boxes and radio buttons with their glyphs, group boxes etched with their
// caption, a focus frame on the focused one and the text greyed while disabled; owner-drawn
// buttons ask their parent to draw them with WM_DRAWITEM. A static control keeps its text and
// style and paints its text with its alignment, or, with SS_ICON, the icon given it.
//
// Holds: the BUTTON model (qw_button_proc: checks, auto styles, radio groups, clicks with
// BN_CLICKED and the space bar, BM_SETSTYLE, WM_DRAWITEM for owner-drawn ones, a command link's
// note and a shield kept (BCM_SETNOTE, BCM_SETSHIELD; qwt_button_shield); the faces
// button_paint_push, button_paint_check, button_paint_group) and STATIC (qw_static_proc,
// static_paint, STM_SETICON and STM_GETICON).
#include "host/window/classes.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "host/controls/comctl.h"
#include "host/controls/ctlface.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/icon.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/keyboard.h"

namespace {

struct ButtonState {
    bool pushed, tracking;
    bool shield = false;
    std::u16string note;
};
std::unordered_map<QwHwnd, ButtonState> button_states;

uint32_t button_type(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE) & BS_TYPEMASK; }

// Unchecks the other auto radio buttons of h's group (siblings between WS_GROUP marks).
void button_uncheck_group(QwHwnd h) {
    QwHwnd first = h;
    while (!((uint32_t)qw_get_window_long(first, GWL_STYLE) & WS_GROUP)) {
        QwHwnd prev = qw_get_window(first, GW_HWNDPREV);
        if (!prev) break;
        first = prev;
    }
    for (QwHwnd s = first; s; s = qw_get_window(s, GW_HWNDNEXT)) {
        if (s != first && ((uint32_t)qw_get_window_long(s, GWL_STYLE) & WS_GROUP)) break;
        if (s != h && button_type(s) == BS_AUTORADIOBUTTON) qw_send(s, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void button_click(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w) return;
    switch (button_type(h)) {
    case BS_AUTOCHECKBOX: qw_send(h, BM_SETCHECK, w->check ? BST_UNCHECKED : BST_CHECKED, 0); break;
    case BS_AUTO3STATE: qw_send(h, BM_SETCHECK, (uint64_t)(w->check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON:
        qw_send(h, BM_SETCHECK, BST_CHECKED, 0);
        button_uncheck_group(h);
        break;
    default: break;
    }
    sysclass_notify(h, BN_CLICKED);
}

// The DrawText format of a caption by the style's alignment bits; push buttons centre by default.
uint32_t button_format(uint32_t style, bool push) {
    uint32_t f = style & BS_MULTILINE ? DT_WORDBREAK : DT_SINGLELINE;
    switch (style & BS_CENTER) {
    case BS_LEFT: break;
    case BS_RIGHT: f |= DT_RIGHT; break;
    case BS_CENTER: f |= DT_CENTER; break;
    default: f |= push ? DT_CENTER : 0; break;
    }
    return f;
}

// A caption placed in r: one line centred vertically as it is, several centred by their height.
QwRect button_caption_rect(QwHdc dc, const std::u16string &text, QwRect r, uint32_t format) {
    if (format & DT_SINGLELINE) return r;
    QwRect need = r;
    qw_draw_text(dc, text.data(), (int32_t)text.size(), &need, format | DT_CALCRECT);
    int32_t h = need.bottom - need.top, room = r.bottom - r.top;
    if (h < room) r.top += (room - h) / 2;
    return r;
}

// The rectangle the caption's text covers in r, for the focus frame.
QwRect button_text_box(QwHdc dc, const std::u16string &text, QwRect r, uint32_t format) {
    QwRect need = r;
    qw_draw_text(dc, text.data(), (int32_t)text.size(), &need, (format & ~(uint32_t)(DT_CENTER | DT_RIGHT | DT_VCENTER)) | DT_CALCRECT);
    int32_t w = std::min(need.right - need.left, r.right - r.left), h = std::min(need.bottom - need.top, r.bottom - r.top);
    int32_t left = format & DT_CENTER ? (r.left + r.right - w) / 2 : format & DT_RIGHT ? r.right - w : r.left;
    int32_t top = format & DT_SINGLELINE ? (r.top + r.bottom - h) / 2 : r.top;
    return {left - 1, top, left + w + 1, top + h};
}

// A push button: the face, the caption, the focus frame inside the edges.
void button_paint_push(QwHwnd h, QwWindow *w, QwHdc dc, QwRect r, bool pushed, bool focused, bool enabled) {
    QwRect inner = ctlface_button(dc, r, pushed, button_type(h) == BS_DEFPUSHBUTTON || focused);
    uint32_t format = button_format(w->style, true) | DT_NOCLIP;
    if (format & DT_SINGLELINE) format |= DT_VCENTER;
    QwRect text{inner.left + 2, inner.top + 1, inner.right - 2, inner.bottom - 1};
    text = button_caption_rect(dc, w->text, text, format);
    qw_set_text_color(dc, qw_get_sys_color(COLOR_BTNTEXT));
    ctlface_text(dc, w->text, text, format & ~(uint32_t)DT_NOCLIP, enabled);
    if (focused) {
        QwRect f{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
        if (pushed) f = {f.left - 1, f.top - 1, f.right - 1, f.bottom - 1};
        qw_draw_focus_rect(dc, &f);
    }
}

// A check box or radio button: the glyph at the left (at the right with BS_LEFTTEXT), the
// caption beside it, the focus frame round the caption.
void button_paint_check(QwHwnd h, QwWindow *w, QwHdc dc, QwRect r, bool pushed, bool focused, bool enabled) {
    uint32_t t = button_type(h);
    bool radio = t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
    bool right = (w->style & BS_LEFTTEXT) != 0;
    int32_t gy = r.top + (r.bottom - r.top - CTLFACE_GLYPH) / 2;
    int32_t gx = right ? r.right - CTLFACE_GLYPH : r.left;
    ctlface_check_glyph(dc, gx, gy, w->check, radio, pushed, enabled);
    QwRect text = right ? QwRect{r.left, r.top, gx - 4, r.bottom} : QwRect{gx + CTLFACE_GLYPH + 4, r.top, r.right, r.bottom};
    uint32_t format = button_format(w->style, false);
    if (format & DT_SINGLELINE) format |= DT_VCENTER;
    text = button_caption_rect(dc, w->text, text, format);
    ctlface_text(dc, w->text, text, format, enabled);
    if (focused && !w->text.empty()) {
        QwRect f = button_text_box(dc, w->text, text, format);
        qw_draw_focus_rect(dc, &f);
    }
}

// A group box: the etched frame through the middle of the caption, the caption in a gap of
// its own background near the left.
void button_paint_group(QwWindow *w, QwHdc dc, QwRect r, QwGdiObj back, bool enabled) {
    QwSize size{0, 0};
    qw_get_text_extent_point32(dc, w->text.empty() ? u"X" : w->text.data(), w->text.empty() ? 1 : (int32_t)w->text.size(), &size);
    QwRect frame{r.left, r.top + size.cy / 2, r.right, r.bottom};
    qw_draw_edge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (w->text.empty()) return;
    QwRect gap{r.left + 8, r.top, std::min(r.left + 12 + size.cx, r.right - 2), r.top + size.cy};
    if (gap.right <= gap.left) return;
    qw_fill_rect(dc, &gap, back);
    QwRect text{gap.left + 2, gap.top, gap.right, gap.bottom};
    ctlface_text(dc, w->text, text, DT_SINGLELINE | DT_NOPREFIX, enabled);
}

void button_paint(QwHwnd h) {
    QwWindow *w = qw_window(h);
    uint32_t t = button_type(h);
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    QwRect r;
    qw_get_client_rect(h, &r);
    bool pushed = button_states[h].pushed, focused = qw_get_focus() == h, enabled = qw_is_window_enabled(h);
    if (t == BS_OWNERDRAW) {
        QwDrawItem d{ODT_BUTTON, (uint32_t)w->id, 0, ODA_DRAWENTIRE, 0, h, dc, r, 0};
        if (pushed) d.state |= ODS_SELECTED;
        if (!enabled) d.state |= ODS_DISABLED;
        if (focused) d.state |= ODS_FOCUS;
        if (w->check) d.state |= ODS_CHECKED;
        if (QwHwnd parent = qw_get_parent(h)) qw_send(parent, WM_DRAWITEM, w->id, (int64_t)(intptr_t)&d);
        qw_end_paint(h, &ps);
        return;
    }
    bool push = t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t > BS_OWNERDRAW || t == BS_USERBUTTON;
    QwGdiObj back = ctlface_colours(h, dc, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    ctlface_font(h, dc);
    if (!qw_is_see_through(h)) qw_fill_rect(dc, &r, back);
    if (push) button_paint_push(h, w, dc, r, pushed, focused, enabled);
    else if (t == BS_GROUPBOX) button_paint_group(w, dc, r, back, enabled);
    else button_paint_check(h, w, dc, r, pushed, focused, enabled);
    qw_end_paint(h, &ps);
}

bool button_inside(QwHwnd h, int64_t lp) {
    int32_t x = (int16_t)(lp & 0xFFFF), y = (int16_t)(lp >> 16 & 0xFFFF);
    QwRect r;
    return qw_get_client_rect(h, &r) && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

bool qw_is_see_through(QwHwnd h) {
    QwWindow *w = qw_window(h);
    char16_t name[8] = {};
    return w && (w->style & BS_TYPEMASK) == BS_GROUPBOX && qw_get_class_name(h, name, 8) && qw_names_equal(name, u"Button");
}

int64_t qw_button_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWindow *w = qw_window(h);
    if (!w) return 0;
    switch (msg) {
    case WM_NCDESTROY: button_states.erase(h); break;
    case BM_GETCHECK: return w->check;
    case BM_SETCHECK: {
        uint32_t t = button_type(h);
        int32_t c = (int32_t)(wp & 3);
        if (c == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) c = BST_CHECKED;
        if (c != w->check) qw_invalidate_rect(h, nullptr, true);
        w->check = c;
        return 0;
    }
    case BM_GETSTATE:
        return w->check | (button_states[h].pushed ? BST_PUSHED : 0) | (qw_get_focus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
        button_states[h].pushed = wp != 0;
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    case BM_CLICK: button_click(h); return 0;
    case BCM_SETNOTE: {
        uint32_t t = button_type(h);
        if (t != BS_COMMANDLINK && t != BS_DEFCOMMANDLINK) return 0;
        const char16_t *text = (const char16_t *)(intptr_t)lp;
        button_states[h].note = text ? text : u"";
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    }
    case BCM_GETNOTELENGTH: return (int64_t)button_states[h].note.size();
    case BCM_GETNOTE: {
        uint32_t *size = (uint32_t *)(intptr_t)wp;
        if (!size || !lp) return 0;
        comctl_copy_text(button_states[h].note.c_str(), (char16_t *)(intptr_t)lp, (int32_t)*size);
        return 1;
    }
    case BCM_SETSHIELD:
        button_states[h].shield = lp != 0;
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case WM_LBUTTONDOWN:
        button_states[h].pushed = button_states[h].tracking = true;
        qw_set_capture(h);
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    case WM_LBUTTONUP: {
        ButtonState &s = button_states[h];
        if (!s.tracking) return 0;
        s.pushed = s.tracking = false;
        if (qw_get_capture() == h) qw_release_capture();
        qw_invalidate_rect(h, nullptr, true);
        if (button_inside(h, lp)) button_click(h);
        return 0;
    }
    case BM_SETSTYLE:
        qw_set_window_long(h, GWL_STYLE, (int64_t)((w->style & ~(uint32_t)0xFFFF) | (uint32_t)(wp & 0xFFFF)));
        if (lp) qw_invalidate_rect(h, nullptr, true);
        return 0;
    case WM_KEYDOWN:
        if (wp != (uint64_t)VK_SPACE) break;
        button_states[h].pushed = true;
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    case WM_KEYUP:
        if (wp != (uint64_t)VK_SPACE || !button_states[h].pushed) break;
        button_states[h].pushed = false;
        qw_invalidate_rect(h, nullptr, true);
        button_click(h);
        return 0;
    case WM_SETTEXT:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETFONT: qw_invalidate_rect(h, nullptr, true); break;
    case WM_PAINT: button_paint(h); return 0;
    case WM_ERASEBKGND:
        if (qw_is_see_through(h)) return 1;
        break;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

// The icons of SS_ICON statics (STM_SETICON), by window.
std::unordered_map<QwHwnd, QwGdiObj> static_icons;

// A static control's text: its background the colour its parent answers, the text from the
// top-left, centred or at the right by its style, broken at words, greyed while disabled; an
// SS_ICON static its icon at the top-left instead.
void static_paint(QwHwnd h, QwWindow *w) {
    QwPaint ps;
    QwRect r;
    QwHdc dc = ctlface_begin(h, &ps, &r, WM_CTLCOLORSTATIC);
    if (!dc) return;
    uint32_t align = w->style & SS_TYPEMASK;
    if (align == SS_ICON) {
        auto it = static_icons.find(h);
        if (it != static_icons.end() && it->second) qw_draw_icon_ex(dc, 0, 0, it->second, 0, 0, 0, 0, DI_NORMAL);
        qw_end_paint(h, &ps);
        return;
    }
    uint32_t format = DT_WORDBREAK | (align == SS_CENTER ? DT_CENTER : align == SS_RIGHT ? DT_RIGHT : 0) |
                      (w->style & SS_NOPREFIX ? DT_NOPREFIX : 0);
    ctlface_text(dc, w->text, r, format, qw_is_window_enabled(h));
    qw_end_paint(h, &ps);
}

bool qwt_button_shield(QwHwnd h) {
    auto it = button_states.find(h);
    return it != button_states.end() && it->second.shield;
}

int64_t qw_static_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWindow *w = qw_window(h);
    if (!w) return 0;
    if (msg == WM_PAINT) {
        static_paint(h, w);
        return 0;
    }
    if (msg == STM_SETICON) {
        QwGdiObj was = static_icons[h];
        static_icons[h] = (QwGdiObj)wp;
        qw_invalidate_rect(h, nullptr, true);
        return (int64_t)was;
    }
    if (msg == STM_GETICON) return static_icons.count(h) ? (int64_t)static_icons[h] : 0;
    if (msg == WM_NCDESTROY) static_icons.erase(h);
    if (msg == WM_SETTEXT || msg == WM_ENABLE || msg == WM_SETFONT) qw_invalidate_rect(h, nullptr, true);
    return qw_def_window_proc(h, msg, wp, lp);
}

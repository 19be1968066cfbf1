// The presenter over XCB (see present.h). XCB rather than Xlib: a lost connection is a state
// to test, not a handler that ends the process, and its headers define no bare macro names.
//
// Geometry flows both ways. qwin's rectangle is sent when it differs from the one the X window
// was last given; a ConfigureNotify moves the qwin window only when it is news: one made before
// the server saw our last request (an older sequence number) is an echo and is dropped.
// Pixels flow one way: the changed area qw_take_changed reports, grown by Exposes and by any
// change among the children (shown, hidden, moved: qwin notes no drawing for those), is copied
// from the composed picture. Where the server shares memory with us (MIT-SHM over a passed
// memfd) and keeps pixels as 32-bit words in our byte order, each window's picture is composed
// straight into a segment the server reads and one small request copies the area; elsewhere
// the picture goes through cairo's XCB surface. Input from X is checked against the windows
// that live now; sizes and coordinates from the server are clamped before qwin sees them.
#include "host/window/present.h"

#define XK_APL
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "config.h"
#include "host/window/cursor.h"
#include "host/window/dlgnav.h"
#include "host/draw/gdi.h"
#include "host/draw/icon.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/monitor.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/window/sizeloop.h"
#include "host/window/user.h"
#include "memory/unicode.h"

namespace {

// A window's shared segment: the server reads the picture we compose into it.
struct PresentShm {
    xcb_shm_seg_t seg;
    uint32_t *pixels;
    size_t bytes;
    QwSurface *surface;  // over pixels
};

struct PresentWindow {
    QwHwnd h;
    xcb_window_t x;
    cairo_surface_t *surface;  // cairo's, where no segment serves
    QwSurface *picture;        // with cairo's: the composed picture, kept between copies
    PresentShm shm;
    QwRect rect;          // the X window's rectangle as last asked or told, screen coordinates
    std::u16string title;
    uint64_t icons[2];    // the small and big icons last handed to the display
    uint64_t tree;        // the signature of the visible descendants' handles and rectangles
    QwRect damage;        // window coordinates still to copy
    uint32_t asked;       // the sequence number of the last geometry request
    QwHwnd focus;         // the focus inside it when the display took the focus away
    bool iconic;          // handed to the window manager as an icon while qwin's is minimised
    bool restoring;       // mapped again by the window manager: qwin's restore is on its way
};

struct Presenter {
    xcb_connection_t *c;
    xcb_screen_t *screen;
    xcb_visualtype_t *visual;
    cairo_device_t *device;  // cairo's for the connection, finished before it closes
    bool shm;                // copies through shared segments
    xcb_gcontext_t gc;
    uint64_t thread;
    int fd;
    xcb_atom_t protocols, delete_window, net_wm_name, utf8, net_wm_icon, change_state;
    xcb_keycode_t min_key;
    uint8_t per_key;
    std::vector<xcb_keysym_t> keysyms;
    std::vector<PresentWindow> windows;
    xcb_font_t cursor_font;  // the server's cursor font, opened with the first cursor
    std::vector<std::pair<int, xcb_cursor_t>> cursors;  // made so far, by glyph (-1: blank)
    QwCursor cursor_shown;   // what the windows show
    int cursor_glyph;        // its glyph, -1 blank
    bool cursor_stale;       // a window was made since: show it again
};

Presenter *present_x;        // null: headless
bool present_wanted;         // the setting chose x11 at start-up
bool present_given_up;       // the display could not be opened or was lost: stay headless
bool present_plain;          // tests: cairo's XCB surface even where shared memory would serve

constexpr int32_t PRESENT_MAX_SIDE = 32767;

bool present_rect_empty(const QwRect &r) { return r.right <= r.left || r.bottom <= r.top; }

QwRect present_rect_or(const QwRect &a, const QwRect &b) {
    if (present_rect_empty(a)) return b;
    if (present_rect_empty(b)) return a;
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

bool present_rect_equal(const QwRect &a, const QwRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

PresentWindow *present_by_handle(QwHwnd h) {
    for (PresentWindow &w : present_x->windows)
        if (w.h == h) return &w;
    return nullptr;
}

// The window an X event names, when its qwin window still lives.
PresentWindow *present_by_x(xcb_window_t x) {
    for (PresentWindow &w : present_x->windows)
        if (w.x == x) return qw_is_window(w.h) ? &w : nullptr;
    return nullptr;
}

xcb_atom_t present_atom_reply(xcb_intern_atom_cookie_t k) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(present_x->c, k, nullptr);
    xcb_atom_t a = r ? r->atom : (xcb_atom_t)XCB_ATOM_NONE;
    free(r);
    return a;
}

xcb_intern_atom_cookie_t present_atom_ask(const char *name) {
    return xcb_intern_atom(present_x->c, 0, (uint16_t)strlen(name), name);
}

// ---- Keys ----

// The keyboard mapping, fetched at the start and again after every MappingNotify.
void present_keymap_fetch() {
    const xcb_setup_t *s = xcb_get_setup(present_x->c);
    present_x->min_key = s->min_keycode;
    present_x->per_key = 0;
    present_x->keysyms.clear();
    xcb_get_keyboard_mapping_reply_t *r = xcb_get_keyboard_mapping_reply(
        present_x->c, xcb_get_keyboard_mapping(present_x->c, s->min_keycode, (uint8_t)(s->max_keycode - s->min_keycode + 1)),
        nullptr);
    if (!r) return;
    const xcb_keysym_t *k = xcb_get_keyboard_mapping_keysyms(r);
    int n = xcb_get_keyboard_mapping_keysyms_length(r);
    present_x->keysyms.assign(k, k + (n > 0 ? n : 0));
    present_x->per_key = r->keysyms_per_keycode;
    free(r);
}

xcb_keysym_t present_keysym(xcb_keycode_t code, int column) {
    Presenter *p = present_x;
    if (code < p->min_key || column >= p->per_key) return 0;
    size_t i = (size_t)(code - p->min_key) * p->per_key + (size_t)column;
    return i < p->keysyms.size() ? p->keysyms[i] : 0;
}

// Keysyms that are neither Latin-1 nor Unicode: their virtual key and the character they type.
struct PresentKeyRow {
    uint32_t sym;
    int32_t vk;
    char16_t ch;
};
const PresentKeyRow PresentKeyTable[] = {
    {XK_BackSpace, VK_BACK, 8}, {XK_Tab, VK_TAB, 9}, {XK_ISO_Left_Tab, VK_TAB, 9},
    {XK_Return, VK_RETURN, 13}, {XK_KP_Enter, VK_RETURN, 13}, {XK_Escape, VK_ESCAPE, 27},
    {XK_Delete, VK_DELETE, 0}, {XK_KP_Delete, VK_DELETE, 0}, {XK_Insert, VK_INSERT, 0},
    {XK_KP_Insert, VK_INSERT, 0}, {XK_Home, VK_HOME, 0}, {XK_KP_Home, VK_HOME, 0}, {XK_End, VK_END, 0},
    {XK_KP_End, VK_END, 0}, {XK_Prior, VK_PRIOR, 0}, {XK_KP_Prior, VK_PRIOR, 0}, {XK_Next, VK_NEXT, 0},
    {XK_KP_Next, VK_NEXT, 0}, {XK_Left, VK_LEFT, 0}, {XK_KP_Left, VK_LEFT, 0}, {XK_Up, VK_UP, 0},
    {XK_KP_Up, VK_UP, 0}, {XK_Right, VK_RIGHT, 0}, {XK_KP_Right, VK_RIGHT, 0}, {XK_Down, VK_DOWN, 0},
    {XK_KP_Down, VK_DOWN, 0}, {XK_Pause, VK_PAUSE, 0}, {XK_Caps_Lock, VK_CAPITAL, 0},
    {XK_Num_Lock, VK_NUMLOCK, 0}, {XK_Scroll_Lock, VK_SCROLL, 0}, {XK_Shift_L, VK_SHIFT, 0},
    {XK_Shift_R, VK_SHIFT, 0}, {XK_Control_L, VK_CONTROL, 0}, {XK_Control_R, VK_CONTROL, 0},
    {XK_Alt_L, VK_MENU, 0}, {XK_Alt_R, VK_MENU, 0}, {XK_Meta_L, VK_MENU, 0}, {XK_Meta_R, VK_MENU, 0},
    {XK_KP_Multiply, 0x6A, '*'}, {XK_KP_Add, 0x6B, '+'}, {XK_KP_Subtract, 0x6D, '-'},
    {XK_KP_Decimal, 0x6E, '.'}, {XK_KP_Divide, 0x6F, '/'}, {XK_KP_Space, VK_SPACE, ' '},
    // The punctuation keys of a US keyboard.
    {XK_semicolon, 0xBA, ';'}, {XK_equal, 0xBB, '='}, {XK_comma, 0xBC, ','}, {XK_minus, 0xBD, '-'},
    {XK_period, 0xBE, '.'}, {XK_slash, 0xBF, '/'}, {XK_grave, 0xC0, '`'}, {XK_bracketleft, 0xDB, '['},
    {XK_backslash, 0xDC, '\\'}, {XK_bracketright, 0xDD, ']'}, {XK_apostrophe, 0xDE, '\''},
    // The APL keysyms.
    {XK_leftcaret, VK_PACKET, u'<'}, {XK_rightcaret, VK_PACKET, u'>'}, {XK_downcaret, VK_PACKET, u'∨'},
    {XK_upcaret, VK_PACKET, u'∧'}, {XK_overbar, VK_PACKET, u'¯'}, {XK_downtack, VK_PACKET, u'⊤'},
    {XK_upshoe, VK_PACKET, u'∩'}, {XK_downstile, VK_PACKET, u'⌊'}, {XK_underbar, VK_PACKET, u'_'},
    {XK_jot, VK_PACKET, u'∘'}, {XK_quad, VK_PACKET, u'⎕'}, {XK_uptack, VK_PACKET, u'⊥'},
    {XK_circle, VK_PACKET, u'○'}, {XK_upstile, VK_PACKET, u'⌈'}, {XK_downshoe, VK_PACKET, u'∪'},
    {XK_rightshoe, VK_PACKET, u'⊃'}, {XK_leftshoe, VK_PACKET, u'⊂'}, {XK_lefttack, VK_PACKET, u'⊣'},
    {XK_righttack, VK_PACKET, u'⊢'},
};

const PresentKeyRow *present_key_row(uint32_t sym) {
    for (const PresentKeyRow &r : PresentKeyTable)
        if (r.sym == sym) return &r;
    return nullptr;
}

// The character a keysym types (0: none; characters past the 16-bit plane are not typed).
char16_t present_keysym_char(uint32_t sym) {
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return (char16_t)sym;
    if ((sym & 0xFF000000u) == 0x01000000u) return (sym & 0xFFFFFF) <= 0xFFFF ? (char16_t)(sym & 0xFFFF) : 0;
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return (char16_t)('0' + (sym - XK_KP_0));
    const PresentKeyRow *r = present_key_row(sym);
    return r ? r->ch : 0;
}

// The virtual key of the key's unshifted keysym (VK_PACKET for one that only types; 0 none).
int32_t present_keysym_vk(uint32_t sym, char16_t ch) {
    if (sym >= 'a' && sym <= 'z') return (int32_t)(sym - 'a' + 'A');
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9') || sym == ' ') return (int32_t)sym;
    if (sym >= XK_F1 && sym <= XK_F24) return VK_F1 + (int32_t)(sym - XK_F1);
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return 0x60 + (int32_t)(sym - XK_KP_0);
    if (const PresentKeyRow *r = present_key_row(sym)) return r->vk;
    return ch ? VK_PACKET : 0;
}

// The modifier keys' states follow the event's modifier bits (where they changed with no key
// event of ours: the states the keys brought stand as they are).
void present_modifiers(uint16_t state) {
    const struct {
        uint16_t mask;
        int32_t vk;
    } mods[] = {{XCB_MOD_MASK_SHIFT, VK_SHIFT}, {XCB_MOD_MASK_CONTROL, VK_CONTROL}, {XCB_MOD_MASK_1, VK_MENU}};
    for (auto m : mods) {
        bool held = state & m.mask;
        if (held != ((qw_get_async_key_state(m.vk) & 0x8000) != 0)) qw_input_key_state(m.vk, held);
    }
}

// A key to the focus inside the window (the window itself when the focus is elsewhere).
void present_key(PresentWindow *w, const xcb_key_press_event_t *e, bool down) {
    present_modifiers(e->state);
    uint32_t base = present_keysym(e->detail, 0), shifted = present_keysym(e->detail, 1);
    bool shift = e->state & XCB_MOD_MASK_SHIFT;
    bool letter = (base >= 'a' && base <= 'z');
    if (letter && (e->state & XCB_MOD_MASK_LOCK)) shift = !shift;
    uint32_t sym = shift && shifted ? shifted : shift && letter ? base - 'a' + 'A' : base;
    char16_t ch = present_keysym_char(sym);
    int32_t vk = present_keysym_vk(base, ch);
    if (!vk) return;
    if (e->state & XCB_MOD_MASK_1) ch = 0;  // Alt chooses commands, it types nothing
    else if ((e->state & XCB_MOD_MASK_CONTROL) && ch) ch = letter ? (char16_t)(base - 'a' + 1) : 0;
    QwHwnd f = qw_get_focus();
    qw_input_key(f && qw_get_ancestor_root(f) == w->h ? f : w->h, down, vk, down ? ch : 0);
}

// ---- Pointer ----

uint64_t present_mouse_keys(uint16_t state) {
    uint64_t k = 0;
    if (state & XCB_BUTTON_MASK_1) k |= MK_LBUTTON;
    if (state & XCB_BUTTON_MASK_2) k |= MK_MBUTTON;
    if (state & XCB_BUTTON_MASK_3) k |= MK_RBUTTON;
    if (state & XCB_MOD_MASK_SHIFT) k |= MK_SHIFT;
    if (state & XCB_MOD_MASK_CONTROL) k |= MK_CONTROL;
    return k;
}

// Buttons 1 to 3 as their messages and key flags; 4 and 5 the wheel's notches.
const struct {
    uint32_t down, up;
    uint64_t key;
} PresentButtons[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON},
                      {WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON},
                      {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON}};

// The window a pointer event at (x, y) of the top-level window goes to (the capture first),
// with the point in its client coordinates; 0 for none.
QwHwnd present_pointer_target(PresentWindow *w, int32_t x, int32_t y, QwPoint *at, QwPoint *screen) {
    QwRect r;
    qw_get_window_rect(w->h, &r);
    *screen = {r.left + x, r.top + y};
    QwHwnd cap = qw_get_capture();
    if (cap && qw_get_ancestor_root(cap) == w->h) {
        *at = *screen;
        qw_screen_to_client(cap, at);
        return cap;
    }
    *at = {x, y};
    return qw_input_window_at(w->h, at);
}

void present_button(PresentWindow *w, const xcb_button_press_event_t *e, bool down) {
    QwPoint at, screen;
    QwHwnd h = present_pointer_target(w, e->event_x, e->event_y, &at, &screen);
    if (!h) return;
    uint64_t keys = present_mouse_keys(e->state);
    if (e->detail == 4 || e->detail == 5) {
        if (down) qw_input_wheel(h, e->detail == 4 ? 1 : -1, keys, screen.x, screen.y);
        return;
    }
    if (e->detail < 1 || e->detail > 3) return;
    const auto &b = PresentButtons[e->detail - 1];
    // The state is the one before the event: the button itself is added or taken away.
    keys = down ? keys | b.key : keys & ~b.key;
    qw_input_mouse(h, down ? b.down : b.up, keys, at.x, at.y);
}

void present_motion(PresentWindow *w, const xcb_motion_notify_event_t *e) {
    QwPoint at, screen;
    if (QwHwnd h = present_pointer_target(w, e->event_x, e->event_y, &at, &screen))
        qw_input_mouse(h, WM_MOUSEMOVE, present_mouse_keys(e->state), at.x, at.y);
}

// ---- The cursor ----

// The cursor font's glyph for each shape; the program's own drag cursors by name; anything
// else (a picture) shows the arrow.
const struct {
    uint32_t id;
    const char16_t *name;
    int glyph;
} PresentCursorTable[] = {
    {IDC_ARROW, nullptr, XC_left_ptr},
    {IDC_IBEAM, nullptr, XC_xterm},
    {IDC_WAIT, nullptr, XC_watch},
    {IDC_CROSS, nullptr, XC_crosshair},
    {IDC_UPARROW, nullptr, XC_sb_up_arrow},
    {IDC_SIZE, nullptr, XC_fleur},
    {IDC_SIZEALL, nullptr, XC_fleur},
    {IDC_ICON, nullptr, XC_icon},
    {IDC_SIZENWSE, nullptr, XC_bottom_right_corner},
    {IDC_SIZENESW, nullptr, XC_bottom_left_corner},
    {IDC_SIZEWE, nullptr, XC_sb_h_double_arrow},
    {IDC_SIZENS, nullptr, XC_sb_v_double_arrow},
    {IDC_NO, nullptr, XC_X_cursor},
    {IDC_HAND, nullptr, XC_hand2},
    {IDC_APPSTARTING, nullptr, XC_watch},
    {IDC_HELP, nullptr, XC_question_arrow},
    {0, u"SelMove", XC_fleur},
    {0, u"SelCopy", XC_plus},
    {0, u"SelNMove", XC_X_cursor},
    {0, u"SelNCopy", XC_X_cursor},
};

int present_cursor_glyph_of(QwCursor c) {
    if (!c) return -1;
    uint32_t id = qw_cursor_id(c);
    const char16_t *name = id ? nullptr : qw_cursor_name(c);
    for (const auto &row : PresentCursorTable)
        if (id ? row.id == id : name && row.name && std::u16string_view(name) == row.name) return row.glyph;
    return XC_left_ptr;
}

// The X cursor of a glyph (-1: a blank one, for no cursor), made once.
xcb_cursor_t present_cursor_x(int glyph) {
    Presenter *p = present_x;
    for (const auto &made : p->cursors)
        if (made.first == glyph) return made.second;
    xcb_cursor_t x = xcb_generate_id(p->c);
    if (glyph < 0) {
        // No glyph is empty: a cursor of one pixel whose mask shows nothing.
        xcb_pixmap_t bits = xcb_generate_id(p->c);
        xcb_create_pixmap(p->c, 1, bits, p->screen->root, 1, 1);
        xcb_gcontext_t gc = xcb_generate_id(p->c);
        const uint32_t zero = 0;
        xcb_create_gc(p->c, gc, bits, XCB_GC_FOREGROUND, &zero);
        const xcb_rectangle_t all{0, 0, 1, 1};
        xcb_poly_fill_rectangle(p->c, bits, gc, 1, &all);
        xcb_create_cursor(p->c, x, bits, bits, 0, 0, 0, 0, 0, 0, 0, 0);
        xcb_free_gc(p->c, gc);
        xcb_free_pixmap(p->c, bits);
    } else {
        if (!p->cursor_font) {
            p->cursor_font = xcb_generate_id(p->c);
            xcb_open_font(p->c, p->cursor_font, 6, "cursor");
        }
        xcb_create_glyph_cursor(p->c, x, p->cursor_font, p->cursor_font, (uint16_t)glyph, (uint16_t)(glyph + 1), 0, 0, 0,
                                0xFFFF, 0xFFFF, 0xFFFF);
    }
    p->cursors.push_back({glyph, x});
    return x;
}

// The windows show the presenter thread's current cursor.
void present_cursor_follow() {
    Presenter *p = present_x;
    QwCursor c = qw_get_cursor();
    if (c == p->cursor_shown && !p->cursor_stale) return;
    int glyph = present_cursor_glyph_of(c);
    xcb_cursor_t x = present_cursor_x(glyph);
    for (PresentWindow &w : p->windows) xcb_change_window_attributes(p->c, w.x, XCB_CW_CURSOR, &x);
    p->cursor_shown = c;
    p->cursor_glyph = glyph;
    p->cursor_stale = false;
}

// ---- Windows ----

// A signature of what the children show where: a child shown, hidden, moved or gone changes
// the composed picture without any drawing qwin would note.
uint64_t present_tree_hash(QwHwnd h, uint64_t hash) {
    QwWindow *w = qw_window(h);
    for (QwWindow *k = w ? qw_window(w->first_child) : nullptr; k; k = qw_window(k->next)) {
        if (!(k->style & WS_VISIBLE)) continue;
        for (int32_t v : {(int32_t)k->self, k->rect.left, k->rect.top, k->rect.right, k->rect.bottom})
            hash = (hash ^ (uint32_t)v) * 1099511628211u;
        hash = present_tree_hash(k->self, hash);
    }
    return hash;
}

void present_title(PresentWindow *w) {
    int n = qw_get_window_text_length(w->h);
    std::u16string t((size_t)(n > 0 ? n : 0), u'\0');
    if (n > 0) qw_get_window_text(w->h, t.data(), n + 1);
    if (t == w->title && w->x) return;
    w->title = t;
    std::string u(t.size() * 3 + 1, '\0');
    Word len = utf8_from_utf16(u.data(), u.size(), t.data(), t.size());
    u.resize(len > 0 ? (size_t)len : 0);
    for (xcb_atom_t a : {(xcb_atom_t)XCB_ATOM_WM_NAME, present_x->net_wm_name})
        xcb_change_property(present_x->c, XCB_PROP_MODE_REPLACE, w->x, a, present_x->utf8, 8, (uint32_t)u.size(), u.data());
}

// The window's icons as the display's icon property: for each of its small and big icons (one
// when they are the same) its width, its height and its ARGB pixels row by row; removed when it
// has none.
void present_icons(PresentWindow *w) {
    uint64_t icons[2] = {qw_window_icon(w->h, false), qw_window_icon(w->h, true)};
    if (icons[0] == w->icons[0] && icons[1] == w->icons[1] && w->x) return;
    w->icons[0] = icons[0], w->icons[1] = icons[1];
    std::vector<uint32_t> property, pixels;
    for (int k = 0; k < 2; k++) {
        int32_t width = 0, height = 0;
        if (!icons[k] || (k == 1 && icons[1] == icons[0]) || !qw_icon_argb((QwGdiObj)icons[k], &pixels, &width, &height))
            continue;
        property.push_back((uint32_t)width);
        property.push_back((uint32_t)height);
        property.insert(property.end(), pixels.begin(), pixels.end());
    }
    if (property.empty()) xcb_delete_property(present_x->c, w->x, present_x->net_wm_icon);
    else
        xcb_change_property(present_x->c, XCB_PROP_MODE_REPLACE, w->x, present_x->net_wm_icon, XCB_ATOM_CARDINAL, 32,
                            (uint32_t)property.size(), property.data());
}

// The window's rectangle as X can hold it (sides 1 to 32767, corners within 16 bits); false
// for an empty one, which no X window can show.
bool present_x_rect(QwHwnd h, QwRect *r) {
    if (!qw_get_window_rect(h, r) || present_rect_empty(*r)) return false;
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    int32_t width = clamp(r->right - r->left, 1, PRESENT_MAX_SIDE), height = clamp(r->bottom - r->top, 1, PRESENT_MAX_SIDE);
    r->left = clamp(r->left, -32768, 32767);
    r->top = clamp(r->top, -32768, 32767);
    r->right = r->left + width;
    r->bottom = r->top + height;
    return true;
}

void present_shm_free(PresentShm *m, bool live) {
    if (!m->pixels) return;
    qw_surface_free(m->surface);
    munmap(m->pixels, m->bytes);
    if (live) xcb_shm_detach(present_x->c, m->seg);
    *m = {};
}

// A segment of width by height pixels shared with the server; false (and the presenter off
// shared memory for good) when it cannot be had.
bool present_shm_new(PresentShm *m, int32_t width, int32_t height) {
    Presenter *p = present_x;
    size_t bytes = (size_t)width * (size_t)height * 4;
    int fd = memfd_create("quorva-window", MFD_CLOEXEC);
    void *mem = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, (off_t)bytes) == 0) mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
        if (fd >= 0) close(fd);
        p->shm = false;
        return false;
    }
    xcb_shm_seg_t seg = xcb_generate_id(p->c);
    // XCB closes the descriptor once it is sent.
    xcb_generic_error_t *e = xcb_request_check(p->c, xcb_shm_attach_fd_checked(p->c, seg, fd, 1));
    QwSurface *s = e ? nullptr : qw_surface_over(static_cast<uint32_t *>(mem), width, height);
    if (!s) {
        free(e);
        munmap(mem, bytes);
        p->shm = false;
        return false;
    }
    *m = {seg, static_cast<uint32_t *>(mem), bytes, s};
    return true;
}

void present_window_free(PresentWindow *w, bool live) {
    if (w->surface) cairo_surface_destroy(w->surface);
    w->surface = nullptr;
    qw_surface_free(w->picture);
    w->picture = nullptr;
    present_shm_free(&w->shm, live);
    if (live) xcb_destroy_window(present_x->c, w->x);
}

// Where the window's pixels go for its size: a shared segment, else cairo's surface.
void present_window_target(PresentWindow *w, int32_t width, int32_t height) {
    Presenter *p = present_x;
    present_shm_free(&w->shm, true);
    qw_surface_free(w->picture);
    w->picture = nullptr;
    if (p->shm && present_shm_new(&w->shm, width, height)) {
        if (w->surface) cairo_surface_destroy(w->surface);
        w->surface = nullptr;
        return;
    }
    w->picture = qw_surface_new(width, height);
    if (w->surface) {
        cairo_xcb_surface_set_size(w->surface, width, height);
        return;
    }
    w->surface = cairo_xcb_surface_create(p->c, w->x, p->visual, width, height);
    if (!p->device) p->device = cairo_device_reference(cairo_surface_get_device(w->surface));
}

// An X window for a newly shown top-level window: its rectangle, caption, the delete
// protocol, its owner's window as the one it is transient for, mapped.
bool present_window_new(QwHwnd h) {
    Presenter *p = present_x;
    QwRect r;
    if (!present_x_rect(h, &r)) return false;
    PresentWindow w{};
    w.h = h;
    w.x = xcb_generate_id(p->c);
    w.rect = r;
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE |
                                   XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                                   XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION};
    uint16_t width = (uint16_t)(r.right - r.left), height = (uint16_t)(r.bottom - r.top);
    xcb_create_window(p->c, XCB_COPY_FROM_PARENT, w.x, p->screen->root, (int16_t)r.left, (int16_t)r.top, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, p->screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK, values);
    // WM_NORMAL_HINTS: the position and size are the program's to choose.
    uint32_t hints[18] = {1 | 2 | 4 | 8, (uint32_t)r.left, (uint32_t)r.top, width, height};
    xcb_change_property(p->c, XCB_PROP_MODE_REPLACE, w.x, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_change_property(p->c, XCB_PROP_MODE_REPLACE, w.x, p->protocols, XCB_ATOM_ATOM, 32, 1, &p->delete_window);
    static const char wm_class[] = "quorva\0Quorva";
    xcb_change_property(p->c, XCB_PROP_MODE_REPLACE, w.x, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wm_class, wm_class);
    if (PresentWindow *o = present_by_handle(qw_get_owner(h)))
        xcb_change_property(p->c, XCB_PROP_MODE_REPLACE, w.x, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &o->x);
    present_title(&w);
    present_icons(&w);
    xcb_map_window(p->c, w.x);
    present_window_target(&w, width, height);
    w.damage = {0, 0, width, height};
    w.tree = present_tree_hash(h, 14695981039346656037u);
    p->windows.push_back(w);
    p->cursor_stale = true;
    return true;
}

// A minimised window goes to the desktop's window manager as an icon (the ICCCM's request to
// the root: WM_CHANGE_STATE with IconicState), its X window left where it was: qwin's place
// for it, off the screen, could not be had back. Restored by the program, it is mapped again;
// restored by the window manager (mapped again), qwin's window is restored (present_mapped).
bool present_window_iconic(PresentWindow *w) {
    bool iconic = qw_is_iconic(w->h);
    if (w->restoring) {
        if (iconic) return true;  // left as it is until qwin's restore comes
        w->restoring = false;
    }
    if (iconic == w->iconic) return iconic;
    w->iconic = iconic;
    if (!iconic) {
        xcb_map_window(present_x->c, w->x);
        w->damage = {0, 0, qw_rect_width(w->rect), qw_rect_height(w->rect)};
        return false;
    }
    const uint32_t ICONIC_STATE = 3;
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w->x;
    e.type = present_x->change_state;
    e.data.data32[0] = ICONIC_STATE;
    xcb_send_event(present_x->c, 0, present_x->screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char *>(&e));
    return true;
}

// The window manager maps an iconified window again: the user restores it.
void present_mapped(PresentWindow *w) {
    if (!w->iconic || !qw_is_iconic(w->h)) return;
    w->iconic = false;
    w->restoring = true;
    w->damage = {0, 0, qw_rect_width(w->rect), qw_rect_height(w->rect)};
    qw_post(w->h, WM_SYSCOMMAND, SC_RESTORE, 0);
}

// qwin's rectangle, caption and children to the X window; the area to copy grows.
void present_window_update(PresentWindow *w) {
    if (present_window_iconic(w)) return;
    QwRect r;
    present_x_rect(w->h, &r);
    if (!present_rect_equal(r, w->rect)) {
        const uint32_t v[] = {(uint32_t)r.left, (uint32_t)r.top, (uint32_t)(r.right - r.left), (uint32_t)(r.bottom - r.top)};
        w->asked = xcb_configure_window(present_x->c, w->x,
                                        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                            XCB_CONFIG_WINDOW_HEIGHT,
                                        v)
                       .sequence;
        if (qw_rect_width(r) != qw_rect_width(w->rect) || qw_rect_height(r) != qw_rect_height(w->rect)) {
            present_window_target(w, qw_rect_width(r), qw_rect_height(r));
            w->damage = {0, 0, qw_rect_width(r), qw_rect_height(r)};
        }
        w->rect = r;
    }
    present_title(w);
    present_icons(w);
    uint64_t tree = present_tree_hash(w->h, 14695981039346656037u);
    if (tree != w->tree) {
        w->tree = tree;
        w->damage = {0, 0, qw_rect_width(r), qw_rect_height(r)};
    }
    QwRect changed;
    if (qw_take_changed(w->h, &changed)) w->damage = present_rect_or(w->damage, changed);
}

// The damaged part of the composed picture into the X window: only that part is composed,
// into the segment the server reads or into the picture kept for cairo's surface.
void present_window_copy(PresentWindow *w) {
    if (w->iconic || w->restoring) return;  // qwin's picture of it is its icon's, not the X window's
    QwSurface *target = w->shm.pixels ? w->shm.surface : w->surface ? w->picture : nullptr;
    if (present_rect_empty(w->damage) || !target) return;
    QwRect d = w->damage;
    w->damage = {0, 0, 0, 0};
    d = {d.left > 0 ? d.left : 0, d.top > 0 ? d.top : 0, d.right < target->width ? d.right : target->width,
         d.bottom < target->height ? d.bottom : target->height};
    if (present_rect_empty(d) || !qw_compose_into(w->h, target, &d)) return;
    qw_surface_flush(target);
    if (w->shm.pixels) {
        xcb_shm_put_image(present_x->c, w->x, present_x->gc, (uint16_t)target->width, (uint16_t)target->height,
                          (uint16_t)d.left, (uint16_t)d.top, (uint16_t)(d.right - d.left), (uint16_t)(d.bottom - d.top),
                          (int16_t)d.left, (int16_t)d.top, present_x->screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                          w->shm.seg, 0);
        return;
    }
    cairo_t *cr = cairo_create(w->surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
    cairo_clip(cr);
    cairo_set_source_surface(cr, target->image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(w->surface);
}

// The X windows follow qwin's visible top-level windows of the presenter's thread.
void present_reconcile() {
    Presenter *p = present_x;
    std::vector<QwHwnd> tops;
    for (QwWindow *s = qw_window(qw_window(qw_desktop())->first_child); s; s = qw_window(s->next)) {
        QwRect r;
        if (s->queue && qw_queue_thread(s->queue) == p->thread && qw_is_window_visible(s->self) && present_x_rect(s->self, &r))
            tops.push_back(s->self);
    }
    for (size_t i = 0; i < p->windows.size();) {
        bool kept = false;
        for (QwHwnd t : tops) kept |= t == p->windows[i].h;
        if (kept) {
            i++;
            continue;
        }
        present_window_free(&p->windows[i], true);
        p->windows.erase(p->windows.begin() + (ptrdiff_t)i);
    }
    // Owners are made before the windows they own (lower in z-order), so transience is set.
    for (size_t i = tops.size(); i-- > 0;) {
        if (PresentWindow *w = present_by_handle(tops[i])) present_window_update(w);
        else present_window_new(tops[i]);
    }
    for (PresentWindow &w : p->windows) present_window_copy(&w);
}

// ---- Events ----

void present_configure(PresentWindow *w, const xcb_configure_notify_event_t *e) {
    // A notice made before the server saw our last request tells of a place already left.
    if ((int16_t)(uint16_t)(e->sequence - (uint16_t)w->asked) < 0) return;
    int32_t x = e->x, y = e->y;
    if (!(e->response_type & 0x80)) {
        // A real notice gives the place within the parent, which a window manager may have
        // put round the window; a sent one gives it on the screen.
        xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(
            present_x->c, xcb_translate_coordinates(present_x->c, w->x, present_x->screen->root, 0, 0), nullptr);
        if (!t) return;
        x = t->dst_x;
        y = t->dst_y;
        free(t);
    }
    int32_t width = e->width, height = e->height;
    if (width < 1 || height < 1 || width > PRESENT_MAX_SIDE || height > PRESENT_MAX_SIDE ||
        (int64_t)width * height > QW_SURFACE_MAX_PIXELS)
        return;
    QwRect r = {x, y, x + width, y + height};
    if (present_rect_equal(r, w->rect)) return;
    bool resized = width != qw_rect_width(w->rect) || height != qw_rect_height(w->rect);
    w->rect = r;
    if (resized) {
        present_window_target(w, width, height);
        w->damage = {0, 0, width, height};
    }
    // The window manager moved or sized it: the user's loop, as the window sees it. A size
    // outside the window's tracking sizes is held at them (the X window follows qwin's again).
    QwHwnd h = w->h;
    qw_send(h, WM_ENTERSIZEMOVE, 0, 0);
    if (resized && qw_is_window(h)) qw_track_size_clamp(h, &width, &height);
    if (qw_is_window(h)) qw_set_window_pos(h, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (qw_is_window(h)) qw_send(h, WM_EXITSIZEMOVE, 0, 0);
}

void present_focus(PresentWindow *w, const xcb_focus_in_event_t *e, bool in) {
    // Focus passing with the pointer or inside the window, and a grab's own notices, change
    // nothing the window's procedures see.
    if (e->detail == XCB_NOTIFY_DETAIL_POINTER || e->detail == XCB_NOTIFY_DETAIL_INFERIOR ||
        e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB)
        return;
    QwHwnd f = qw_get_focus();
    bool inside = f && qw_get_ancestor_root(f) == w->h;
    if (in) {
        qw_set_active_window(w->h);
        if (!inside)
            qw_set_focus(w->focus && qw_is_window(w->focus) && qw_get_ancestor_root(w->focus) == w->h ? w->focus : w->h);
        return;
    }
    if (inside) {
        w->focus = f;
        qw_set_focus(0);
    }
    if (qw_get_active_window() == w->h) qw_set_active_window(0);
}

void present_event(xcb_generic_event_t *ev) {
    Presenter *p = present_x;
    uint8_t type = ev->response_type & 0x7F;
    switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        auto *e = reinterpret_cast<xcb_key_press_event_t *>(ev);
        if (PresentWindow *w = present_by_x(e->event)) present_key(w, e, type == XCB_KEY_PRESS);
        break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        auto *e = reinterpret_cast<xcb_button_press_event_t *>(ev);
        if (PresentWindow *w = present_by_x(e->event)) present_button(w, e, type == XCB_BUTTON_PRESS);
        break;
    }
    case XCB_MOTION_NOTIFY: {
        auto *e = reinterpret_cast<xcb_motion_notify_event_t *>(ev);
        if (PresentWindow *w = present_by_x(e->event)) present_motion(w, e);
        break;
    }
    case XCB_EXPOSE: {
        auto *e = reinterpret_cast<xcb_expose_event_t *>(ev);
        if (PresentWindow *w = present_by_x(e->window))
            w->damage = present_rect_or(w->damage, {e->x, e->y, e->x + e->width, e->y + e->height});
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto *e = reinterpret_cast<xcb_configure_notify_event_t *>(ev);
        if (PresentWindow *w = present_by_x(e->window)) present_configure(w, e);
        break;
    }
    case XCB_MAP_NOTIFY: {
        auto *e = reinterpret_cast<xcb_map_notify_event_t *>(ev);
        if (PresentWindow *w = present_by_x(e->window)) present_mapped(w);
        break;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
        auto *e = reinterpret_cast<xcb_focus_in_event_t *>(ev);
        if (PresentWindow *w = present_by_x(e->event)) present_focus(w, e, type == XCB_FOCUS_IN);
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        auto *e = reinterpret_cast<xcb_client_message_event_t *>(ev);
        if (e->type == p->protocols && e->format == 32 && e->data.data32[0] == p->delete_window)
            if (PresentWindow *w = present_by_x(e->window)) qw_post(w->h, WM_CLOSE, 0, 0);
        break;
    }
    case XCB_MAPPING_NOTIFY: {
        auto *e = reinterpret_cast<xcb_mapping_notify_event_t *>(ev);
        if (e->request != XCB_MAPPING_POINTER) present_keymap_fetch();
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        // Someone else destroyed it: it is made again while its window is shown.
        auto *e = reinterpret_cast<xcb_destroy_notify_event_t *>(ev);
        for (size_t i = 0; i < p->windows.size(); i++)
            if (p->windows[i].x == e->window) {
                present_window_free(&p->windows[i], false);
                p->windows.erase(p->windows.begin() + (ptrdiff_t)i);
                break;
            }
        break;
    }
    default: break;  // errors for windows already gone among them
    }
}

// Shared segments serve when the server has MIT-SHM 1.2 (descriptors passed), a 24-bit
// TrueColor root whose pixels are 32-bit words in our byte order: our composed words as they
// are. A display on another machine answers no to the first.
bool present_shm_usable() {
    Presenter *p = present_x;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(p->c, &xcb_shm_id);
    if (!ext || !ext->present) return false;
    xcb_shm_query_version_reply_t *v = xcb_shm_query_version_reply(p->c, xcb_shm_query_version(p->c), nullptr);
    bool ok = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 2));
    free(v);
    const xcb_setup_t *setup = xcb_get_setup(p->c);
    bool words = false;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24) words = f.data->bits_per_pixel == 32;
    const xcb_visualtype_t *vt = p->visual;
    return ok && words && p->screen->root_depth == 24 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST &&
           vt->_class == XCB_VISUAL_CLASS_TRUE_COLOR && vt->red_mask == 0xFF0000 && vt->green_mask == 0xFF00 &&
           vt->blue_mask == 0xFF;
}

// Everything without the server: the connection is gone or closing.
void present_teardown(bool live) {
    Presenter *p = present_x;
    for (PresentWindow &w : p->windows) present_window_free(&w, live);
    p->windows.clear();
    if (live && p->shm) xcb_free_gc(p->c, p->gc);
    if (live) {
        for (const auto &made : p->cursors) xcb_free_cursor(p->c, made.second);
        if (p->cursor_font) xcb_close_font(p->c, p->cursor_font);
    }
    if (p->device) {
        cairo_device_finish(p->device);
        cairo_device_destroy(p->device);
    }
    qw_unwatch_fd(p->fd);
    qw_menus_shown = false;
    if (live) xcb_flush(p->c);
    xcb_disconnect(p->c);
    delete p;
    present_x = nullptr;
}

// False when the connection has broken: the presenter is off, with its one line.
bool present_check() {
    if (!present_x || !xcb_connection_has_error(present_x->c)) return present_x != nullptr;
    present_teardown(false);
    present_given_up = true;
    fputs("Quorva APL: the X display was lost; windows are no longer shown\n", stderr);
    if (present_lost_hook) present_lost_hook();
    // Found by the wait's own hook, the wait would go on to block with nothing left to end it
    // (the display's descriptor is no longer watched): it is woken to see what the hook did.
    qw_wake_all();
    return false;
}

// Turns the events received into qwin input and brings the display up to date.
void present_pump() {
    if (!present_x || qw_thread_id() != present_x->thread) return;
    xcb_generic_event_t *ev = xcb_poll_for_event(present_x->c);
    for (;;) {
        for (; ev; ev = xcb_poll_for_event(present_x->c)) {
            present_event(ev);
            free(ev);
            if (!present_x) return;
        }
        if (!present_check()) return;
        present_reconcile();
        present_cursor_follow();
        xcb_flush(present_x->c);
        if (!present_check()) return;
        // A reply waited for on the way (cairo's among them) or a long write reads what the
        // server sent meanwhile into the connection's queue, where the descriptor no longer
        // tells of it: a key left there would wait for the next event to be seen.
        if (!(ev = xcb_poll_for_queued_event(present_x->c))) return;
    }
}

void present_readable(int, uint32_t, void *) { present_pump(); }

bool present_any_shown() {
    for (QwWindow *s = qw_window(qw_window(qw_desktop())->first_child); s; s = qw_window(s->next))
        if (s->queue && qw_queue_thread(s->queue) == qw_thread_id() && qw_is_window_visible(s->self)) return true;
    return false;
}

// The wait hook: opens the display the setting chose once a window is shown.
void present_hook() {
    if (!present_x && present_wanted && !present_given_up && present_any_shown() && !present_open(nullptr))
        present_given_up = true;
    present_pump();
}

}  // namespace

PresentKind present_choice() {
    const char *v = config_get_narrow("QUORVA_PRESENTER");
    if (v && *v) return strcmp(v, "x11") == 0 ? PRESENT_X11 : PRESENT_NONE;
    const char *d = getenv("DISPLAY");
    return d && *d ? PRESENT_X11 : PRESENT_NONE;
}

void present_start() {
    present_wanted = present_choice() == PRESENT_X11;
    if (present_wanted) qw_set_wait_hook(present_hook);
}

bool present_open(const char *display) {
    if (present_x) return true;
    int screen_no = 0;
    xcb_connection_t *c = xcb_connect(display, &screen_no);
    xcb_screen_t *screen = nullptr;
    if (!xcb_connection_has_error(c)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; it.rem && i < screen_no; i++) xcb_screen_next(&it);
        if (it.rem) screen = it.data;
    }
    xcb_visualtype_t *visual = nullptr;
    if (screen)
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == screen->root_visual) {
                    visual = v.data;
                    break;
                }
    if (!visual) {
        xcb_disconnect(c);
        const char *name = display ? display : getenv("DISPLAY");
        fprintf(stderr, "Quorva APL: cannot open the X display \"%s\"; windows are not shown\n", name ? name : "");
        return false;
    }
    Presenter *p = present_x = new Presenter();
    p->c = c;
    p->screen = screen;
    p->visual = visual;
    qw_monitor_set_screen(screen->width_in_pixels, screen->height_in_pixels);
    p->thread = qw_thread_id();
    p->fd = xcb_get_file_descriptor(c);
    p->cursor_shown = ~0u;
    xcb_intern_atom_cookie_t k[] = {present_atom_ask("WM_PROTOCOLS"), present_atom_ask("WM_DELETE_WINDOW"),
                                    present_atom_ask("_NET_WM_NAME"), present_atom_ask("UTF8_STRING"),
                                    present_atom_ask("_NET_WM_ICON"), present_atom_ask("WM_CHANGE_STATE")};
    p->protocols = present_atom_reply(k[0]);
    p->delete_window = present_atom_reply(k[1]);
    p->net_wm_name = present_atom_reply(k[2]);
    p->utf8 = present_atom_reply(k[3]);
    p->net_wm_icon = present_atom_reply(k[4]);
    p->change_state = present_atom_reply(k[5]);
    present_keymap_fetch();
    p->shm = !present_plain && present_shm_usable();
    if (p->shm) {
        p->gc = xcb_generate_id(c);
        xcb_create_gc(c, p->gc, screen->root, 0, nullptr);
    }
    qw_watch_fd(p->fd, EPOLLIN, present_readable, nullptr);
    qw_set_wait_hook(present_hook);
    qw_menus_shown = true;
    return true;
}

void present_close() {
    if (present_x) {
        present_teardown(true);
    }
    if (!present_wanted) qw_set_wait_hook(nullptr);
}

bool present_active() { return present_x != nullptr; }

void (*present_lost_hook)();

void present_flush() { present_pump(); }

void present_sync() {
    present_pump();
    for (int round = 0; round < 2 && present_x; round++) {
        free(xcb_get_input_focus_reply(present_x->c, xcb_get_input_focus(present_x->c), nullptr));
        present_pump();
    }
}

uint32_t present_x_window(QwHwnd h) {
    PresentWindow *w = present_x ? present_by_handle(h) : nullptr;
    return w ? w->x : 0;
}

int present_descriptor() { return present_x ? present_x->fd : -1; }

int present_cursor_glyph() { return present_x && present_x->cursor_shown != ~0u ? present_x->cursor_glyph : -2; }

void present_plain_copies(bool on) { present_plain = on; }

// The Language Bar (see langbar.h).
#include "ide/langbar.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app.h"
#include "config.h"
#include "controls/hotkey.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/resources.h"
#include "gui/windows/popups.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/controls/ctlface.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/printwindow.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/system/registry.h"
#include "host/window/classes.h"
#include "host/window/dialogs.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "ide/dpi.h"
#include "session/keytable.h"
#include "session/layouts.h"
#include "session/pump.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"

int32_t langbar_last_config_page = -1;
char16_t langbar_last_help_glyph;

namespace {

void langbar_record_page(int32_t page) { langbar_last_config_page = page; }
void langbar_record_help(char16_t glyph) { langbar_last_help_glyph = glyph; }

}  // namespace

void (*langbar_config_dialog_show)(int32_t page) = langbar_record_page;
void (*langbar_glyph_help)(char16_t glyph) = langbar_record_help;

namespace {

const char16_t LANGBAR_ELEMENTS[] = u"LanguageBar\\Elements";
const size_t LANGBAR_VALUE_BYTES = 2048, LANGBAR_TIP_MAX = 1024, LANGBAR_NAME_MAX = 255;
// Window properties of a drag: the bar's own procedure, the drag's state.
const int32_t WPROP_LANGBAR_PROC = 95, WPROP_LANGBAR_DRAG = 96;
const uint32_t LANGBAR_MA_NOACTIVATE = 3, LANGBAR_WM_MOUSEACTIVATE = 0x21;
const int32_t LANGBAR_KEY_W = 18, LANGBAR_KEY_H = 16;  // the keyboard picture
const int32_t LANGBAR_MARK_STRIP = 12;

QwHwnd LangbarWindow;

LanguageBarState *langbar_state(QwHwnd h) { return (LanguageBarState *)(intptr_t)qw_get_window_long(h, GWL_USERDATA); }

int32_t langbar_margin() {
    static int32_t m = dpi_scale_always(2);
    return m;
}

// ---- Loading and saving ----

// A value as text: a list's texts joined by CR LF; false when absent. A value stored as bytes
// is rewritten in place as a text (one text ended by its NUL) or a list of texts first.
bool langbar_read_value(RegistryKey *key, const char16_t *name, std::u16string *out, size_t *bytes_out) {
    int type = 0;
    std::vector<char> data(LANGBAR_VALUE_BYTES);
    size_t size = data.size();
    if (registry_query(key, name, &type, data.data(), &size)) return false;
    size_t units = size / 2;
    const char16_t *p = (const char16_t *)data.data();
    if (type == REGISTRY_BINARY) {
        size_t first_nul = 0;
        while (first_nul < units && p[first_nul]) first_nul++;
        type = first_nul + 1 == units ? REGISTRY_STRING : REGISTRY_MULTI_STRING;
        registry_set(key, name, type, data.data(), size);
    }
    out->clear();
    if (type == REGISTRY_STRING) {
        for (size_t i = 0; i < units && p[i]; i++) *out += p[i];
    } else if (type == REGISTRY_MULTI_STRING) {
        for (size_t i = 0; i < units && p[i];) {
            if (!out->empty()) *out += u"\r\n";
            while (i < units && p[i]) *out += p[i++];
            i++;
        }
    } else {
        return false;
    }
    if (bytes_out) *bytes_out = size;
    return true;
}

std::u16string langbar_after_colon(const std::u16string &name) {
    size_t c = name.find(u':');
    return c == std::u16string::npos ? name : name.substr(c + 1);
}

LanguageBarElement *langbar_read_element(RegistryKey *elements, const std::u16string &name) {
    RegistryKey *key = nullptr;
    if (registry_open(elements, name.c_str(), REGISTRY_READ | REGISTRY_WRITE, &key)) return nullptr;
    LanguageBarElement *e = new LanguageBarElement{nullptr, name, u"", u"", u"", u"", false, {0, 0}, 0};
    std::u16string text;
    if (langbar_read_value(key, u"av char", &text, nullptr) && !text.empty()) e->glyph[0] = text[0];
    langbar_read_value(key, u"help text", &e->help_text, nullptr);
    e->has_help_topic = langbar_read_value(key, u"help topic", &e->help_topic, nullptr);
    size_t display_bytes = 0;
    if (langbar_read_value(key, u"display", &e->display, &display_bytes)) {
        if (display_bytes <= 2 && e->display.empty()) e->flags |= LANGBAR_BLANK;
    } else {
        e->display = e->glyph[0] ? std::u16string(1, e->glyph[0]) : u"";
    }
    if (!langbar_read_value(key, u"description", &e->description, nullptr))
        e->description = langbar_after_colon(name) + u" (" + e->glyph + u")";
    registry_close(key);
    return e;
}

// Names with a colon by their number, before all names without one, which compare by
// character.
bool langbar_before(const LanguageBarElement *a, const LanguageBarElement *b) {
    size_t ca = a->name.find(u':'), cb = b->name.find(u':');
    bool na = ca != std::u16string::npos, nb = cb != std::u16string::npos;
    if (na != nb) return na;
    if (!na) return a->name < b->name;
    const char16_t *end;
    int64_t ia = config_decimal(a->name.c_str(), &end), ib = config_decimal(b->name.c_str(), &end);
    return ia < ib;
}

// A stable merge sort of the list.
LanguageBarElement *langbar_sort(LanguageBarElement *list) {
    if (!list || !list->next) return list;
    LanguageBarElement *slow = list, *fast = list->next;
    while (fast && fast->next) slow = slow->next, fast = fast->next->next;
    LanguageBarElement *second = slow->next;
    slow->next = nullptr;
    LanguageBarElement *a = langbar_sort(list), *b = langbar_sort(second), head{}, *tail = &head;
    while (a && b) {
        LanguageBarElement **take = langbar_before(b, a) ? &b : &a;
        tail->next = *take;
        tail = *take;
        *take = (*take)->next;
    }
    tail->next = a ? a : b;
    return head.next;
}

// A text as a list of texts: each CR ends a text, line feeds are dropped, two NULs at the end.
std::u16string langbar_multi(const std::u16string &text) {
    std::u16string out;
    for (char16_t c : text) {
        if (c == u'\r') out += u'\0';
        else if (c != u'\n') out += c;
    }
    out += u'\0';
    out += u'\0';
    return out;
}

void langbar_set_text(RegistryKey *key, const char16_t *name, const std::u16string &text) {
    std::u16string with_nul = text + u'\0';
    registry_set(key, name, REGISTRY_STRING, with_nul.data(), with_nul.size() * sizeof(char16_t));
}

// ---- The layout ----

struct LangbarMetrics {
    int32_t cell_w, cell_h, margin, gap, key_w, key_h;
};

LangbarMetrics langbar_metrics(QwHwnd bar, LanguageBarState *s) {
    LangbarMetrics m{8, 16, langbar_margin(), langbar_margin(), dpi_scale_always(LANGBAR_KEY_W), dpi_scale_always(LANGBAR_KEY_H)};
    QwHdc dc = qw_get_dc(bar);
    if (!dc) return m;
    QwGdiObj old = qw_select_object(dc, s && s->font ? (QwGdiObj)s->font : qw_get_stock_object(DEFAULT_GUI_FONT));
    QwSize x{};
    if (qw_get_text_extent_point32(dc, u"X", 1, &x)) m.cell_w = x.cx, m.cell_h = x.cy;
    qw_select_object(dc, old);
    qw_release_dc(bar, dc);
    return m;
}

QwSize langbar_button_size(const LangbarMetrics &m, const LanguageBarElement *e) {
    int32_t chars = (e->flags & LANGBAR_BLANK) ? 1 : (int32_t)e->display.size();
    return QwSize{m.cell_w * chars + 2 * m.margin, m.cell_h + 2 * m.margin};
}

// ---- Tooltips ----

void langbar_tools_refresh(QwHwnd bar, LanguageBarState *s);

bool langbar_add_tool(LanguageBarElement *e, const QwRect &r, void *context) {
    QwHwnd bar = *(QwHwnd *)context;
    LanguageBarState *s = langbar_state(bar);
    if (!s || !s->tooltip || (e->flags & LANGBAR_BLANK)) return false;
    QwToolInfo ti{};
    ti.size = sizeof ti;
    ti.flags = TTF_SUBCLASS;
    ti.hwnd = bar;
    ti.id = (uint64_t)(uintptr_t)e;
    ti.rect = r;
    ti.text = LPSTR_TEXTCALLBACKW;
    qw_send(s->tooltip, TTM_ADDTOOLW, 0, (int64_t)(intptr_t)&ti);
    return false;
}

void langbar_tools_refresh(QwHwnd bar, LanguageBarState *s) {
    if (s->tooltip) {
        QwToolInfo ti{};
        ti.size = sizeof ti;
        while (qw_send(s->tooltip, TTM_ENUMTOOLSW, 0, (int64_t)(intptr_t)&ti))
            qw_send(s->tooltip, TTM_DELTOOLW, 0, (int64_t)(intptr_t)&ti);
        langbar_walk(bar, langbar_add_tool, &bar);
    }
    qw_invalidate_rect(bar, nullptr, true);
}

// The tip's text in buffer: the keyboard listing, or the key that types the glyph and the help.
const char16_t *langbar_tip_text(LanguageBarElement *e, std::u16string *buffer) {
    if (e->flags & LANGBAR_KEYBOARD) {
        std::u16string list(kbd_list_text(nullptr), u'\0');
        list.resize(kbd_list_text(list.data()));
        *buffer = list;
    } else {
        int16_t key = e->glyph[0] ? kbd_char_key(e->glyph[0]) : -1;
        char16_t name[64];
        if (key == -1) {
            std::char_traits<char16_t>::copy(name, u"Not available on this layout", 29);
        } else {
            uint32_t value = ((uint32_t)(uint16_t)key & 0xFF) | ((uint32_t)(uint16_t)key >> 8 & 0x7) << 8;
            hotkey_name(value, name, 64);
        }
        *buffer = u"\r\nKeyboard: " + std::u16string(name) + u"\r\n\r\n" + e->help_text;
    }
    if (buffer->size() > LANGBAR_TIP_MAX - 1) buffer->resize(LANGBAR_TIP_MAX - 1);
    return buffer->c_str();
}

// ---- Painting ----

struct LangbarPaint {
    QwHdc dc;
    LanguageBarState *state;
};

bool langbar_paint_button(LanguageBarElement *e, const QwRect &r, void *context) {
    LangbarPaint *p = (LangbarPaint *)context;
    if (e->flags & LANGBAR_BLANK) return false;
    bool hot = p->state->hot == e;
    if (qw_is_themed()) {
        // Visual styles: a push button's face, the hot one framed in the highlight colour.
        ctlface_button(p->dc, r, false, true);
        if (hot) qw_frame_rect(p->dc, &r, qw_get_sys_color_brush(COLOR_HIGHLIGHT));
    } else {
        qw_frame_rect(p->dc, &r, qw_get_sys_color_brush(COLOR_BTNSHADOW));
    }
    if (hot && !qw_is_themed()) {
        QwRect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        qw_frame_rect(p->dc, &inner, qw_get_sys_color_brush(COLOR_BTNTEXT));
    }
    QwRect t = r;
    if (e->flags & LANGBAR_KEYBOARD) {
        // The picture "KEYBOARD", pure red transparent; without one, a body and rows of keys.
        QwGlobal pic = res_load_image(RES_PROGRAM, u"KEYBOARD", 0, true);
        if (!pic) pic = res_load_image(RES_LIBRARY, u"KEYBOARD", 0, true);
        if (pic) {
            int32_t w = 0, hgt = 0;
            dib_size(pic, &w, &hgt);
            dib_draw_transparent(p->dc, pic, r, QwRect{0, 0, w, hgt}, 0, 0x0000FF);
            qw_global_free(pic);
            return false;
        }
        QwRect body{r.left + 2, r.top + 4, r.right - 2, r.bottom - 3};
        qw_frame_rect(p->dc, &body, qw_get_sys_color_brush(COLOR_BTNTEXT));
        for (int32_t x = body.left + 2; x + 2 <= body.right - 1; x += 3)
            for (int32_t y = body.top + 2; y + 2 <= body.bottom - 1; y += 3) {
                QwRect k{x, y, x + 2, y + 2};
                qw_fill_rect(p->dc, &k, qw_get_sys_color_brush(COLOR_BTNTEXT));
            }
        return false;
    }
    qw_draw_text(p->dc, e->display.c_str(), (int32_t)e->display.size(), &t,
                 DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    return false;
}

void langbar_paint(QwHwnd h, LanguageBarState *s, QwHdc dc) {
    QwGdiObj old = qw_select_object(dc, s->font ? (QwGdiObj)s->font : qw_get_stock_object(DEFAULT_GUI_FONT));
    qw_set_bk_mode(dc, TRANSPARENT);
    qw_set_text_color(dc, qw_get_sys_color(COLOR_BTNTEXT));
    LangbarPaint p{dc, s};
    langbar_walk(h, langbar_paint_button, &p);
    qw_select_object(dc, old);
}

// ---- Hit testing ----

struct LangbarHit {
    QwPoint p;
    QwRect r;
};

bool langbar_hit_visit(LanguageBarElement *, const QwRect &r, void *context) {
    LangbarHit *hit = (LangbarHit *)context;
    if (hit->p.x < r.left || hit->p.x >= r.right || hit->p.y < r.top || hit->p.y >= r.bottom) return false;
    hit->r = r;
    return true;
}

LanguageBarElement *langbar_at(QwHwnd h, QwPoint p, QwRect *r = nullptr) {
    LangbarHit hit{p, {}};
    LanguageBarElement *e = langbar_walk(h, langbar_hit_visit, &hit);
    if (e && r) *r = hit.r;
    return e;
}

struct LangbarFind {
    const LanguageBarElement *e;
    QwRect r;
};

bool langbar_find_visit(LanguageBarElement *e, const QwRect &r, void *context) {
    LangbarFind *f = (LangbarFind *)context;
    if (e != f->e) return false;
    f->r = r;
    return true;
}

void langbar_invalidate(QwHwnd h, const LanguageBarElement *e) {
    if (!e) return;
    LangbarFind f{e, {}};
    if (langbar_walk(h, langbar_find_visit, &f)) qw_invalidate_rect(h, &f.r, true);
}

void langbar_set_hot(QwHwnd h, LanguageBarState *s, LanguageBarElement *e) {
    if (s->hot == e) return;
    langbar_invalidate(h, s->hot);
    s->hot = e;
    langbar_invalidate(h, e);
}

// ---- The list's edits ----

void langbar_changed(QwHwnd h, LanguageBarState *s) {
    langbar_save(s->elements);
    langbar_tools_refresh(h, s);
}

// The link that points at e (the list's head or an element's next), or null.
LanguageBarElement **langbar_link_of(LanguageBarState *s, const LanguageBarElement *e) {
    for (LanguageBarElement **l = &s->elements; *l; l = &(*l)->next)
        if (*l == e) return l;
    return nullptr;
}

// Moves e in front of target (null: to the end), unless target is e or the one after it.
bool langbar_move(LanguageBarState *s, LanguageBarElement *e, LanguageBarElement *target) {
    if (target == e || (target && e->next == target) || (!target && !e->next)) return false;
    LanguageBarElement **from = langbar_link_of(s, e);
    if (!from) return false;
    *from = e->next;
    LanguageBarElement **to = target ? langbar_link_of(s, target) : &s->elements;
    if (!target)
        while (*to) to = &(*to)->next;
    if (!to) return false;
    e->next = *to;
    *to = e;
    return true;
}

int32_t langbar_ask(QwHwnd h, const std::u16string &text) {
    return gui_message_box((uint64_t)h, text.c_str(), u"Quorva Marlix-64",
                           MB_YESNO | MB_TASKMODAL | MB_ICONQUESTION, IDNO);
}

void langbar_command(QwHwnd h, LanguageBarState *s, LanguageBarElement *e, int64_t command) {
    switch (command) {
    case LANGBAR_CMD_BLANK: {
        LanguageBarElement **at = e ? langbar_link_of(s, e) : nullptr;
        if (!at) return;
        *at = new LanguageBarElement{e, u"<blank>", u"", u"", u"", u"", false, {0, 0}, LANGBAR_BLANK};
        langbar_changed(h, s);
        return;
    }
    case LANGBAR_CMD_DELETE: {
        LanguageBarElement **at = e ? langbar_link_of(s, e) : nullptr;
        if (!at) return;
        std::u16string q = u"Are you sure?\r\nDelete Language Bar item \"" + e->description + u"\"?";
        if (langbar_ask(h, q) != IDYES) return;
        *at = e->next;
        if (s->hot == e) s->hot = nullptr;
        delete e;
        langbar_changed(h, s);
        return;
    }
    case LANGBAR_CMD_HELP:
        if (e && e->glyph[0]) langbar_glyph_help(e->glyph[0]);
        return;
    case LANGBAR_CMD_REVERT:
        if (langbar_ask(h, u"Are you sure you want to revert the Language Bar items to default values?") != IDYES) return;
        if (!langbar_copy_to_user()) {
            msg_box_fmt("There was an error copying the language bar settings");
            return;
        }
        langbar_free(s->elements);
        s->elements = langbar_load();
        s->hot = nullptr;
        langbar_tools_refresh(h, s);
        return;
    default:
        if (command) qw_send(h, WM_COMMAND, (uint64_t)command, 0);
    }
}

void langbar_context_menu(QwHwnd h, LanguageBarState *s, QwPoint client) {
    LanguageBarElement *e = langbar_at(h, client);
    QwMenu menu = res_load_menu(RES_LIBRARY, u"LanguageBarPopup");
    if (!menu) menu = res_load_menu(RES_PROGRAM, u"LanguageBarPopup");
    QwMenu popup = menu ? qw_get_sub_menu(menu, 0) : 0;
    if (!popup) {
        if (menu) qw_destroy_menu(menu);
        return;
    }
    if (QwHwnd parent = qw_get_parent(h)) qw_send(parent, LANGBAR_ADD_MENU_ITEMS, (uint64_t)popup, 0);
    if (!e || (e->flags & LANGBAR_KEYBOARD)) {
        for (uint32_t c : {LANGBAR_CMD_BLANK, LANGBAR_CMD_DELETE, LANGBAR_CMD_HELP, LANGBAR_CMD_REVERT})
            qw_enable_menu_item(popup, c, MF_BYCOMMAND | MF_GRAYED);
    } else if (e->flags & LANGBAR_BLANK) {
        qw_enable_menu_item(popup, LANGBAR_CMD_HELP, MF_BYCOMMAND | MF_GRAYED);
    }
    QwPoint screen = client;
    qw_client_to_screen(h, &screen);
    int64_t command = qw_track_popup_menu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, h);
    qw_destroy_menu(menu);
    if (qw_window(h) && langbar_state(h)) langbar_command(h, s, e && (e->flags & LANGBAR_KEYBOARD) ? nullptr : e, command);
}

// ---- Clicks and drags ----

void langbar_click(LanguageBarState *s, LanguageBarElement *e) {
    if (s->tooltip) qw_send(s->tooltip, TTM_POP, 0, 0);
    if (!e || (e->flags & LANGBAR_BLANK)) return;
    if (e->flags & LANGBAR_KEYBOARD) {
        langbar_config_dialog_show(2);
        return;
    }
    for (char16_t c : e->display) {
        if (c == 8 || c == 9 || c == 10 || c == 13 || c == 27) continue;
        if (KeyQueue.count >= KEY_QUEUE_MAX - 1) break;
        kbd_queue_push_literal(c);
    }
}

struct LangbarDrag {
    LanguageBarElement *dragged;
    bool active, drop;
    QwPoint at;          // the pointer's last client position
    bool marked;
    QwRect mark;         // the strip the mark was drawn in
};

void langbar_erase_mark(QwHwnd h, LangbarDrag *d) {
    if (!d->marked) return;
    qw_invalidate_rect(h, &d->mark, true);
    qw_update_window(h);
    d->marked = false;
}

void langbar_draw_mark(QwHwnd h, LangbarDrag *d) {
    langbar_erase_mark(h, d);
    QwRect r{};
    if (!langbar_at(h, d->at, &r)) return;
    QwHdc dc = qw_get_dc(h);
    if (!dc) return;
    QwGdiObj brush = qw_get_sys_color_brush(COLOR_BTNTEXT);
    int32_t x = r.left - 2;
    QwRect bar{x, r.top, x + 3, r.bottom}, top{x - 2, r.top, x + 5, r.top + 1}, foot{x - 2, r.bottom - 1, x + 5, r.bottom};
    qw_fill_rect(dc, &bar, brush);
    qw_fill_rect(dc, &top, brush);
    qw_fill_rect(dc, &foot, brush);
    qw_release_dc(h, dc);
    d->mark = QwRect{x + 1 - LANGBAR_MARK_STRIP / 2, r.top, x + 1 + LANGBAR_MARK_STRIP / 2, r.bottom};
    d->marked = true;
}

int64_t langbar_drag_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    LangbarDrag *d = (LangbarDrag *)(intptr_t)wprop_get(h, WPROP_LANGBAR_DRAG);
    QwWndProc own = (QwWndProc)(uintptr_t)wprop_get(h, WPROP_LANGBAR_PROC);
    if (d && d->active) {
        switch (msg) {
        case WM_MOUSEMOVE:
            d->at = QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)};
            langbar_draw_mark(h, d);
            return 0;
        case WM_LBUTTONUP:
            d->at = QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)};
            d->drop = true;
            d->active = false;
            return 0;
        case WM_KEYDOWN:
            if (wp == VK_ESCAPE) d->active = false;
            langbar_erase_mark(h, d);
            return 0;
        case WM_CAPTURECHANGED: d->active = false; return 0;
        default: break;
        }
    }
    return own ? qw_call_window_proc(own, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

void langbar_drag(QwHwnd h, LanguageBarState *s, LanguageBarElement *e, QwPoint at) {
    LangbarDrag d{e, true, false, at, false, {}};
    wprop_set(h, WPROP_LANGBAR_DRAG, (uint64_t)(uintptr_t)&d);
    int64_t own = qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)langbar_drag_proc);
    wprop_set(h, WPROP_LANGBAR_PROC, (uint64_t)own);
    qw_set_capture(h);
    while (d.active && qw_window(h)) {
        QwMsg m;
        // On the test clock nothing more can come once the queue is empty: the drag ends there.
        if (qw_clock_is_virtual() && !qw_peek(&m, 0, 0, 0, PM_NOREMOVE)) break;
        msg_pump_once();
    }
    if (!qw_window(h)) return;
    qw_set_window_long(h, GWL_WNDPROC, own);
    wprop_remove(h, WPROP_LANGBAR_PROC);
    wprop_remove(h, WPROP_LANGBAR_DRAG);
    if (qw_get_capture() == h) qw_release_capture();
    langbar_erase_mark(h, &d);
    if (!d.drop) return;
    LanguageBarElement *target = langbar_at(h, d.at);
    if (target && (target->flags & LANGBAR_KEYBOARD)) target = nullptr;
    if (!target) return;
    if (langbar_move(s, e, target)) langbar_changed(h, s);
}

}  // namespace

LanguageBarElement *langbar_walk(QwHwnd bar, LangbarVisit visit, void *context) {
    LanguageBarState *s = langbar_state(bar);
    if (!s) return nullptr;
    LangbarMetrics m = langbar_metrics(bar, s);
    QwRect client{};
    qw_get_client_rect(bar, &client);
    int32_t g = m.gap;
    // The room the keyboard button keeps at the end of the first row (column).
    int32_t limit = s->vertical ? client.bottom - (m.key_h + g) : client.right - (m.key_w + g);
    int32_t x = g, y = g, line = 0;  // line: the widest (tallest) button of the column (row)
    for (LanguageBarElement *e = s->elements; e; e = e->next) {
        QwSize size = langbar_button_size(m, e);
        if (s->vertical) {
            if (y > g && y + size.cy > limit) y = g, x += line + g, line = 0;
            QwRect r{x, y, x + size.cx, y + size.cy};
            if (visit(e, r, context)) return e;
            y += size.cy + g;
            line = std::max(line, (int32_t)size.cx);
        } else {
            if (x > g && x + size.cx > limit) x = g, y += line + g, line = 0;
            QwRect r{x, y, x + size.cx, y + size.cy};
            if (visit(e, r, context)) return e;
            x += size.cx + g;
            line = std::max(line, (int32_t)size.cy);
        }
    }
    if (!s->keyboard) return nullptr;
    QwRect k = s->vertical ? QwRect{g, client.bottom - g - m.key_h, g + m.key_w, client.bottom - g}
                           : QwRect{client.right - g - m.key_w, g, client.right - g, g + m.key_h};
    return visit(s->keyboard, k, context) ? s->keyboard : nullptr;
}

LanguageBarElement *langbar_load() {
    RegistryKey *elements = nullptr;
    if (config_open_subkey(LANGBAR_ELEMENTS, REGISTRY_READ | REGISTRY_WRITE, &elements)) return nullptr;
    LanguageBarElement *head = nullptr, **tail = &head;
    std::u16string name;
    for (size_t i = 0; registry_enum_key(elements, i, &name) == 0; i++) {
        if (name.size() > LANGBAR_NAME_MAX) continue;
        LanguageBarElement *e = langbar_read_element(elements, name);
        if (!e) continue;  // a key that cannot be opened is passed over
        *tail = e;
        tail = &e->next;
    }
    registry_close(elements);
    return langbar_sort(head);
}

void langbar_save(const LanguageBarElement *list) {
    RegistryKey *elements = nullptr;
    if (config_recreate_subkey(LANGBAR_ELEMENTS, &elements)) return;
    int n = 2;
    for (const LanguageBarElement *e = list; e; e = e->next, n += 2) {
        char number[16];
        snprintf(number, sizeof number, "%03i:", n);
        std::u16string name;
        for (const char *c = number; *c; c++) name += (char16_t)*c;
        name += langbar_after_colon(e->name);
        RegistryKey *key = nullptr;
        if (registry_create(elements, name.c_str(), &key)) continue;
        langbar_set_text(key, u"av char", e->glyph);
        langbar_set_text(key, u"description", e->description);
        langbar_set_text(key, u"display", e->display);
        if (e->has_help_topic) langbar_set_text(key, u"help topic", e->help_topic);
        std::u16string help = langbar_multi(e->help_text);
        registry_set(key, u"help text", REGISTRY_MULTI_STRING, help.data(), help.size() * sizeof(char16_t));
        registry_close(key);
    }
    registry_close(elements);
}

void langbar_free(LanguageBarElement *list) {
    while (list) {
        LanguageBarElement *next = list->next;
        delete list;
        list = next;
    }
}

QwHwnd langbar_window() { return qw_window(LangbarWindow) ? LangbarWindow : 0; }

QwHwnd langbar_create(const LanguageBarCreate *rec) {
    const char16_t *cls = instance_class_name(u"QuorvaLanguageBar");
    if (!qw_class_exists(cls)) {
        QwClassInfo info{cls, langbar_wndproc, 0, 0};
        if (qw_register_class(&info)) ClassUnregisterList.push_back(cls);
    }
    QwHwnd h = qw_create_window(0, cls, u"Language Bar", rec->style | WS_CLIPCHILDREN, rec->x, rec->y, rec->width,
                                rec->height, rec->parent, 0, 0);
    if (!h) return 0;
    LanguageBarState *s = new LanguageBarState{nullptr, nullptr, nullptr, false, 0, 0};
    s->keyboard = new LanguageBarElement{nullptr, u"", u"", u"", u"Keyboard Shortcuts", u"", false, {0, 0}, LANGBAR_KEYBOARD};
    s->vertical = (rec->style & WS_CHILD) && rec->vertical;
    s->elements = langbar_load();
    qw_set_window_long(h, GWL_USERDATA, (int64_t)(intptr_t)s);
    s->tooltip = qw_create_window(WS_EX_TOPMOST, u"tooltips_class32", u"",
                                  WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0, h, 0, 0);
    if (s->tooltip) qw_send(s->tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 32767);
    langbar_tools_refresh(h, s);
    LangbarWindow = h;
    return h;
}

int64_t langbar_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    LanguageBarState *s = langbar_state(h);
    if (!s) return qw_def_window_proc(h, msg, wp, lp);
    QwPoint at{(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)};
    switch (msg) {
    case WM_PAINT: {
        QwPaint ps;
        QwHdc dc = qw_begin_paint(h, &ps);
        if (!dc) return 0;
        if (ps.erase) {
            QwRect r{};
            qw_get_client_rect(h, &r);
            qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_BTNFACE));
        }
        langbar_paint(h, s, dc);
        qw_end_paint(h, &ps);
        return 0;
    }
    case WM_PRINT: {
        QwHdc dc = (QwHdc)wp;
        QwRect r{};
        qw_get_client_rect(h, &r);
        qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_BTNFACE));
        langbar_paint(h, s, dc);
        return 0;
    }
    case LANGBAR_WM_MOUSEACTIVATE: return LANGBAR_MA_NOACTIVATE;
    case WM_MOUSEMOVE: langbar_set_hot(h, s, langbar_at(h, at)); return 0;
    case WM_LBUTTONDOWN: {
        LanguageBarElement *e = langbar_at(h, at);
        QwPoint screen = at;
        qw_client_to_screen(h, &screen);
        if (e && !(e->flags & LANGBAR_KEYBOARD) && qw_drag_detect(h, screen)) langbar_drag(h, s, e, at);
        else langbar_click(s, e);
        return 0;
    }
    case WM_RBUTTONUP: langbar_context_menu(h, s, at); return 0;
    case WM_NOTIFY: {
        QwNmTtDispInfo *di = (QwNmTtDispInfo *)(intptr_t)lp;
        if (!di || di->hdr.code != TTN_GETDISPINFOW || di->hdr.from != s->tooltip) return 0;
        LanguageBarElement *e = (LanguageBarElement *)(uintptr_t)di->hdr.id;
        bool known = e == s->keyboard;
        for (LanguageBarElement *k = s->elements; k && !known; k = k->next) known = k == e;
        if (!known) return 0;
        static std::u16string text;
        qw_send(s->tooltip, TTM_SETMAXTIPWIDTH, 0, dpi_scale_always(600));
        qw_send(s->tooltip, TTM_SETTITLEW, TTI_INFO, (int64_t)(intptr_t)e->description.c_str());
        di->text = langbar_tip_text(e, &text);
        return 0;
    }
    case WM_SIZE:
    case WM_THEMECHANGED: langbar_tools_refresh(h, s); return 0;
    case LANGBAR_CLEAR_HOT: langbar_set_hot(h, s, nullptr); return 0;
    case LANGBAR_FONT_CHANGED:
        s->font = wp;
        langbar_tools_refresh(h, s);
        return 0;
    case LANGBAR_DOCK_STATE:
        if (qw_get_parent(h) && wp) s->vertical = (*(const uint32_t *)(uintptr_t)wp & 0x4) != 0;
        langbar_tools_refresh(h, s);
        return 0;
    case LANGBAR_ROW_SIZE: {
        LangbarMetrics m = langbar_metrics(h, s);
        if (QwSize *size = (QwSize *)(intptr_t)lp) *size = QwSize{0, m.cell_h + 2 * m.margin + 2 * m.gap};
        return 1;
    }
    case LANGBAR_EXTENT: {
        s->vertical = wp & 1;
        // All the buttons in one row (column), the keyboard button after them, and a gap.
        LangbarMetrics m = langbar_metrics(h, s);
        int32_t along = m.gap, across = 0;
        for (LanguageBarElement *e = s->elements; e; e = e->next) {
            QwSize b = langbar_button_size(m, e);
            along += (s->vertical ? b.cy : b.cx) + m.gap;
            across = std::max(across, (int32_t)(s->vertical ? b.cx : b.cy));
        }
        along += (s->vertical ? m.key_h : m.key_w) + m.gap;
        across = std::max(across, s->vertical ? m.key_w : m.key_h) + 2 * m.gap;
        if (QwSize *size = (QwSize *)(intptr_t)lp) *size = s->vertical ? QwSize{across, along} : QwSize{along, across};
        return 1;
    }
    case LANGBAR_HIT_TEST: {
        QwPoint p = at;
        qw_screen_to_client(h, &p);
        return langbar_at(h, p) ? -1 : 1;
    }
    case LANGBAR_FREE:
    case WM_DESTROY: {
        qw_set_window_long(h, GWL_USERDATA, 0);
        if (s->tooltip && qw_window(s->tooltip)) qw_destroy_window(s->tooltip);
        langbar_free(s->elements);
        delete s->keyboard;
        delete s;
        if (LangbarWindow == h) LangbarWindow = 0;
        return msg == WM_DESTROY ? qw_def_window_proc(h, msg, wp, lp) : 0;
    }
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

// Owner-drawn menu items and the menu messages of forms (menudraw.h).
#include "gui/menus/menudraw.h"

#include <algorithm>

#include "controls/edges.h"
#include "controls/fonts.h"
#include "controls/pictures/picobjects.h"
#include "controls/textconv.h"
#include "controls/tips.h"
#include "gui/create/create.h"
#include "gui/destroy/destroy.h"
#include "gui/events/dq.h"
#include "gui/events/evsync.h"
#include "gui/grafx/targets.h"
#include "gui/guiobj.h"
#include "gui/menus/menus.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/shadow.h"
#include "gui/windows/repaint.h"
#include "gui/windows/statusfield.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/sysbitmaps.h"
#include "host/draw/text.h"
#include "host/window/clipboard.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "names/ns.h"
#include "session/actions.h"
#include "session/winhelp.h"

QwHwnd menu_loop_window;
Word menu_previous_item = (Word)-1;

namespace {

uint64_t menu_saved_focus;  // the focus when a top-level form's menu opened

const int32_t MENU_SCAN_UP = 0x48, MENU_SCAN_DOWN = 0x50;
const uint32_t MENU_PICTURE_CENTRED = 3;  // a picture's mode: centred in the item
const uint32_t MENU_BY_MOUSE = 0x8000;

bool menu_top_level(Word i) {
    Word p = gui_parent_index(i);
    return !p || p == GUI_ROOT;
}

struct MenuHandleFind {
    QwMenu menu;
    Word found;
};
int menu_handle_step(Word index, void *arg) {
    MenuHandleFind *f = static_cast<MenuHandleFind *>(arg);
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_CLASS] != GC_MENU || (QwMenu)gui_rec_u64(r, GREC_OS_HANDLE) != f->menu) return 1;
    f->found = index;
    return 0;
}

std::u16string menu_after_tab(const std::u16string &s) {
    size_t t = s.find(u'\t');
    return t == std::u16string::npos ? std::u16string() : s.substr(t + 1);
}

bool menu_gray_text_proc(QwHdc dc, int64_t data, int32_t count) {
    const char16_t *s = reinterpret_cast<const char16_t *>(data);
    QwRect r{0, 0, 4096, 256};
    qw_draw_text(dc, s, count, &r, DT_SINGLELINE | DT_EXPANDTABS);
    return true;
}

}  // namespace

Word menu_object_of_handle(QwMenu menu) {
    if (!menu) return 0;
    MenuHandleFind f{menu, 0};
    gui_for_each_object(menu_handle_step, &f);
    return f.found;
}

int32_t menu_item_for_command(uint64_t, QwMenu menu, int32_t command, int32_t key) {
    Word owner = menu_object_of_handle(menu);
    for (Word c = owner ? gui_first_child(owner) : 0; c; c = gui_next_sibling(c, 0)) {
        if (gui_object_class(c) != GC_MENUITEM || gui_object_command_id(c) != command) continue;
        const SessionAction *row = SessionActionTable;
        while (row->name && row->command != command) row++;
        if (row->name ? row->key_code == key : key == 0) return (int32_t)c;
    }
    return 0;
}

std::u16string menu_item_caption(Word index) {
    std::u16string s(256, u'\0');
    s.resize((size_t)gui_text_to_wide(gui_held_value(index, GS_TEXT), s.data(), 256));
    session_caption_with_key(index, s);
    return s;
}

Word menu_item_bitmap(Word index, int state) {
    Word v = gui_held_value(index, GS_PICTURE);
    if (!ws_is_block(v)) return 0;
    Word *a = ws_ptr(v);
    bool list = ws_kind(a) == BK_NESTED && !ns_space_of(v);
    if (list ? (Word)state >= ws_array_count(a) : state != 0) return 0;
    Word bitmap = gui_value_to_object(index, list ? ws_array_data(a)[state] : v);
    return bitmap && gui_object_class(bitmap) == GC_BITMAP ? bitmap : 0;
}

uint64_t menu_item_picture(Word index) {
    Word bitmap = menu_item_bitmap(index, 0);
    return bitmap ? pic_image(bitmap) : 0;
}

uint32_t menu_arrow_size() {
    QwGdiObj arrow = qw_load_bitmap(QW_MODULE_SYSTEM, OBM_MNARROW);
    QwBitmap b{};
    qw_get_object(arrow, sizeof b, &b);
    qw_delete_object(arrow);
    return (uint32_t)(uint16_t)b.bmWidth | (uint32_t)(uint16_t)b.bmHeight << 16;
}

int32_t menu_accel_width(QwHdc dc, Word index) {
    int32_t widest = 0;
    for (Word c = gui_first_child(gui_parent_index(index)); c; c = gui_next_sibling(c, 0)) {
        if (gui_object_class(c) != GC_MENUITEM) continue;
        std::u16string key = menu_after_tab(menu_item_caption(c));
        if (key.empty()) continue;
        uint32_t e = qw_get_tabbed_text_extent(dc, key.c_str(), (int32_t)key.size(), 0, nullptr);
        widest = std::max(widest, (int32_t)(e & 0xFFFF));
    }
    return widest;
}

void draw_grayed_text(QwHdc dc, const std::u16string &text, const QwRect &rect, uint32_t format) {
    QwRect r = rect;
    QwRect measure = rect;
    qw_draw_text(dc, text.c_str(), (int32_t)text.size(), &measure, format | DT_CALCRECT);
    int32_t h = measure.bottom - measure.top;
    int32_t y = format & DT_VCENTER ? r.top + (r.bottom - r.top - h) / 2 : r.top;
    qw_gray_string(dc, 0, menu_gray_text_proc, (int64_t)(intptr_t)text.c_str(), (int32_t)text.size(), r.left, y,
                   std::max(measure.right - measure.left, 1), std::max(h, 1));
}

void menu_draw_check(const QwDrawItem *d) {
    uint32_t dims = qw_get_menu_check_mark_dimensions();
    int32_t w = (int32_t)(dims & 0xFFFF);
    uint8_t *r = gui_object_find((Word)d->item_data);
    const QwRect &rc = d->rect;
    if (r && r[GREC_STYLE] == GUI_STYLE_RADIO) {
        int32_t dia = std::max(2, (w + 2) / 3);
        int32_t x = rc.left + (int32_t)(1.25 * dia), y = (rc.top + rc.bottom - dia) / 2;
        QwGdiObj brush = qw_create_solid_brush(qw_get_text_color(d->dc));
        QwGdiObj pen = qw_create_pen(PS_SOLID, 1, qw_get_text_color(d->dc));
        QwGdiObj ob = qw_select_object(d->dc, brush), op = qw_select_object(d->dc, pen);
        qw_ellipse(d->dc, x, y, x + dia + 1, y + dia + 1);
        qw_select_object(d->dc, ob);
        qw_select_object(d->dc, op);
        qw_delete_object(brush);
        qw_delete_object(pen);
        return;
    }
    QwGdiObj check = qw_load_bitmap(QW_MODULE_SYSTEM, OBM_CHECK);
    QwBitmap b{};
    qw_get_object(check, sizeof b, &b);
    QwHdc mem = qw_create_compatible_dc(d->dc);
    QwGdiObj old = qw_select_object(mem, check);
    qw_bit_blt(d->dc, rc.left + w / 4, (rc.top + rc.bottom - w) / 2, b.bmWidth, b.bmHeight, mem, 0, 0, SRCAND);
    qw_select_object(mem, old);
    qw_delete_dc(mem);
    qw_delete_object(check);
}

void menu_draw_item(const QwDrawItem *d) {
    Word i = (Word)d->item_data;
    uint8_t *r = gui_object_find(i);
    if (!r) return;
    QwHdc dc = d->dc;
    int32_t check_width = (int32_t)(qw_get_menu_check_mark_dimensions() & 0xFFFF);
    int edge = menu_edge_style(i);
    bool separator = r[GREC_CLASS] == GC_SEPARATOR;
    bool grayed = d->state & (ODS_DISABLED | ODS_GRAYED);
    bool selected = (d->state & ODS_SELECTED) && !separator;
    int saved = qw_save_dc(dc);
    QwGdiObj font = gui_font_ref_of(i) ? gui_font_handle(i) : 0;
    if (font) qw_select_object(dc, font);
    int32_t accel = menu_accel_width(dc, i);
    qw_set_bk_mode(dc, TRANSPARENT);
    QwColor fcol = gui_fcol(i), text = fcol;
    QwGdiObj brush = 0;
    bool gray_string = false;
    if (selected) {
        if (edge) {
            brush = qw_create_solid_brush(QW_RGB(192, 192, 192));
        } else {
            brush = qw_create_solid_brush(qw_get_sys_color(COLOR_HIGHLIGHT));
            qw_set_bk_color(dc, qw_get_sys_color(COLOR_HIGHLIGHT));
            text = qw_get_sys_color(grayed ? COLOR_GRAYTEXT : COLOR_HIGHLIGHTTEXT);
        }
    } else {
        QwColor back = edge ? qw_get_sys_color(COLOR_BTNFACE) : gui_bcol(i);
        brush = qw_create_solid_brush(back);
        if (grayed) {
            if (fcol == qw_get_sys_color(COLOR_MENUTEXT)) {
                text = qw_get_sys_color(COLOR_GRAYTEXT);
                gray_string = text == back;
            } else if (fcol == 0 && qw_get_sys_color(COLOR_GRAYTEXT) != 0) {
                text = qw_get_sys_color(COLOR_GRAYTEXT);
            } else {
                gray_string = true;
            }
        }
    }
    qw_set_text_color(dc, text);
    qw_set_brush_org_ex(dc, 0, 0, nullptr);
    QwRect rc = d->rect;
    qw_fill_rect(dc, &rc, brush);
    if (edge && selected) qw_draw_edge(dc, &rc, EDGE_RAISED, BF_RECT);
    if ((d->state & ODS_CHECKED) || (gui_rec_flags(r) & GF_CHECKED)) menu_draw_check(d);
    if (Word picture = menu_item_bitmap(i, grayed ? 2 : selected ? 1 : 0)) grafx_draw_picture(dc, &rc, picture, MENU_PICTURE_CENTRED, 0, false);
    if (separator) {
        int32_t y = (rc.top + rc.bottom) / 2, shift = rc.right == rc.left ? 1 : 0;
        QwGdiObj shadow = qw_create_pen(PS_SOLID, 1, qw_get_sys_color(COLOR_BTNSHADOW));
        QwGdiObj light = qw_create_pen(PS_SOLID, 1, qw_get_sys_color(COLOR_BTNHIGHLIGHT));
        QwGdiObj old = qw_select_object(dc, shadow);
        qw_move_to_ex(dc, rc.left + shift, y, nullptr);
        qw_line_to(dc, rc.right + shift, y);
        qw_select_object(dc, light);
        qw_move_to_ex(dc, rc.left + shift, y + 1, nullptr);
        qw_line_to(dc, rc.right + shift, y + 1);
        qw_select_object(dc, old);
        qw_delete_object(shadow);
        qw_delete_object(light);
    } else {
        std::u16string caption = menu_item_caption(i);
        size_t tab = caption.find(u'\t');
        std::u16string head = caption.substr(0, tab), key = tab == std::u16string::npos ? u"" : caption.substr(tab + 1);
        QwRect tr{rc.left + check_width, rc.top, rc.right, rc.bottom};
        QwRect kr{rc.right - accel, rc.top, rc.right, rc.bottom};
        const uint32_t format = DT_NOCLIP | DT_SINGLELINE | DT_VCENTER, key_format = format | DT_EXPANDTABS;
        if (grayed && !selected) {  // an embossed copy one pixel right and down first
            QwColor was = qw_set_text_color(dc, qw_get_sys_color(COLOR_BTNHIGHLIGHT));
            QwRect t1{tr.left + 1, tr.top + 1, tr.right + 1, tr.bottom + 1}, k1{kr.left + 1, kr.top + 1, kr.right + 1, kr.bottom + 1};
            qw_draw_text(dc, head.c_str(), (int32_t)head.size(), &t1, format);
            if (!key.empty()) qw_draw_text(dc, key.c_str(), (int32_t)key.size(), &k1, key_format);
            qw_set_text_color(dc, was);
        }
        if (gray_string && !selected) {
            draw_grayed_text(dc, head, tr, format);
            if (!key.empty()) draw_grayed_text(dc, key, kr, key_format);
        } else {
            qw_draw_text(dc, head.c_str(), (int32_t)head.size(), &tr, format);
            if (!key.empty()) qw_draw_text(dc, key.c_str(), (int32_t)key.size(), &kr, key_format);
        }
    }
    qw_restore_dc(dc, saved);
    qw_delete_object(brush);
}

// ---- Messages ----

void menu_dropdown_event(QwHwnd window, QwMenu menu) {
    if (!window || !gui_window_object(window)) return;
    if (Word m = menu_object_of_handle(menu)) qdq_call_event_now(MENU_EV_DROPDOWN, m);
}

void menu_skip_separator(Word item) {
    uint8_t *r = gui_object_find(item);
    if (!r) return;
    if (r[GREC_CLASS] != GC_SEPARATOR) {
        menu_previous_item = item;
        return;
    }
    uint8_t *prev = menu_previous_item != (Word)-1 ? gui_object_find(menu_previous_item) : nullptr;
    if (!prev || gui_parent_index(menu_previous_item) != gui_parent_index(item)) return;
    int32_t at = gui_menu_position(r);
    bool up = at < gui_menu_position(prev);
    int32_t last = 0;
    for (Word c = gui_first_child(gui_parent_index(item)); c; c = gui_next_sibling(c, 0))
        if (uint8_t *x = gui_object_find(c)) last = std::max(last, gui_menu_position(x));
    if ((up && at <= 1) || (!up && at >= last)) return;
    int32_t scan = up ? MENU_SCAN_UP : MENU_SCAN_DOWN;
    if (menu_loop_window)
        qw_post(menu_loop_window, WM_KEYDOWN, (uint64_t)(up ? VK_UP : VK_DOWN), (int64_t)(0xD1000000u | (uint32_t)scan << 16) + 1);
    menu_previous_item = (Word)-1;
}

void menu_message(Word i, QwHwnd window, uint32_t message, uint64_t wp, int64_t lp) {
    switch (message) {
    case WM_INITMENUPOPUP:
        if (menu_top_level(i)) menu_saved_focus = (uint64_t)qw_get_focus();
        if (gui_ide_menu_update) gui_ide_menu_update((uint64_t)window, (QwMenu)wp, menu_item_for_command);
        menu_dropdown_event(window, (QwMenu)wp);
        return;
    case WM_ENTERIDLE:
        menu_loop_window = wp == MSGF_MENU ? (QwHwnd)lp : 0;
        return;
    case WM_MENUSELECT: break;
    default: return;
    }
    uint32_t flags = (uint32_t)(wp >> 16) & 0xFFFF, id = (uint32_t)(wp & 0xFFFF);
    QwMenu menu = (QwMenu)lp;
    if (flags == MENU_CLOSED) {
        gui_show_hint((uint64_t)window, 0);
        if (!menu && menu_saved_focus && menu_top_level(i)) {
            focus_if_same_thread(menu_saved_focus);
            menu_saved_focus = 0;
        }
        return;
    }
    // A popup entry is the Menu whose popup its parent holds at that position.
    Word item = flags & MF_POPUP ? menu_object_of_handle(qw_get_sub_menu(menu, (int)id)) : (Word)id;
    if (!item || !gui_object_find(item)) return;
    if ((flags & (MF_SYSMENU | MF_BITMAP)) || id >= 0x4000) {
        menu_loop_window = 0;
        gui_show_hint((uint64_t)window, 0);
        gui_hide_shown_tip();
        menu_previous_item = (Word)-1;
        return;
    }
    gui_show_hint((uint64_t)window, item);
    if (menu_loop_window && !(flags & MENU_BY_MOUSE)) menu_skip_separator(item);
}

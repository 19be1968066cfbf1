// ToolButtons: each one button of its parent ToolControl's tool bar, found there by its object
// index as the button's command; made, rebuilt when its caption or the bar's caption mode
// changes, its image, visibility, checked state (check groups), keyboard focus and click, and its
// drop-down Popup.
//
// Routines: gui_create_tool_button (the 4.71 refusal; the button from the object: image, state,
// style, caption string) and gui_destroy_tool_button; tb_rebuild_button; tb_set_image_index,
// tb_set_visible; tb_button_style, tb_is_checked, tb_set_checked (a check group's others
// cleared); tb_can_focus, tb_focus_button; tb_keyboard_click; tb_drop_popup;
// gui_object_index_at_button, tb_press_at, tb_renumber; tb_bar_of.
#include <string>

#include "controls/bars/bars.h"
#include "controls/textconv.h"
#include "gui/create/create.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "host/window/msgloop.h"
#include "memory/pockutil.h"

int32_t tb_position(QwHwnd bar, Word index) { return (int32_t)qw_send(bar, TB_COMMANDTOINDEX, (uint64_t)index, 0); }

namespace {

const int TB_CAPTION_UNITS = 256, TB_REBUILD_UNITS = 255;

QwTbButtonInfo tb_info(uint32_t mask) {
    QwTbButtonInfo info{};
    info.cb_size = sizeof info;
    info.mask = mask;
    return info;
}

// The caption as a string of the bar's pool when the bar shows captions: its index, else -1.
int64_t tb_caption_string(QwHwnd bar, Word index, int units) {
    uint8_t *p = gui_object_find(gui_parent_index(index));
    if (!p || !(gui_rec_flags(p) & TC_FLAG_SHOW_CAPTIONS)) return -1;
    std::u16string text((size_t)units + 1, u'\0');
    Word n = gui_text_to_wide(gui_held_value(index, GS_TEXT), text.data(), units);
    if (!n) return -1;
    text.resize((size_t)n + 2, u'\0');  // the pool takes strings ending in two NULs
    return qw_send(bar, TB_ADDSTRINGW, 0, (int64_t)(intptr_t)text.data());
}

int32_t tb_image_index(Word index) {
    Word v = gui_held_value(index, GS_IMAGEINDEX);
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE || ws_array_count(ws_ptr(v)) < 1) return -1;
    return pk_item_as_int(ws_ptr(v), 0, -1);
}

// The button the object stands for, its string not yet added.
QwTbButton tb_make_button(Word index) {
    uint8_t *r = gui_object_get(index);
    uint32_t flags = gui_rec_flags(r);
    int32_t six[GUI_STYLE_WORDS];
    gui_read_six_ints(index, six);
    QwTbButton b{};
    b.bitmap = tb_image_index(index);
    b.command = (int32_t)index;
    b.data = (uint64_t)index;
    b.state = (uint8_t)((flags & GF_ACTIVE ? TBSTATE_ENABLED : 0) | (flags & GF_VISIBLE ? 0 : TBSTATE_HIDDEN) |
                        ((flags & GF_STATE) ? TBSTATE_CHECKED : 0));
    b.style = (uint8_t)((uint32_t)six[0] & (uint32_t)six[1]);
    b.string = -1;
    return b;
}

bool tb_is_group_button(QwHwnd bar, int32_t position) {
    Word g = gui_object_index_at_button(bar, position);
    if (gui_object_class(g) != GC_TOOLBUTTON) return false;
    QwTbButton b{};
    return qw_send(bar, TB_GETBUTTON, (uint64_t)position, (int64_t)(intptr_t)&b) && (b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP;
}

void tb_clear_checked(QwHwnd bar, int32_t position) {
    QwTbButtonInfo info = tb_info(TBIF_STATE | TBIF_BYINDEX);
    if (qw_send(bar, TB_GETBUTTONINFOW, (uint64_t)position, (int64_t)(intptr_t)&info) < 0) return;
    info.state = (uint8_t)(info.state & ~(TBSTATE_CHECKED | TBSTATE_PRESSED));
    qw_send(bar, TB_SETBUTTONINFOW, (uint64_t)position, (int64_t)(intptr_t)&info);
}

bool tb_on_this_thread(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w && w->queue == qw_queue_current();
}

}  // namespace

QwHwnd tb_bar_of(Word index) {
    QwHwnd bar = (QwHwnd)gui_object_hwnd(gui_parent_index(index));
    return bar && qw_is_window(bar) ? bar : 0;
}

int gui_create_tool_button(Word index, int) {
    QwHwnd bar = tb_bar_of(index);
    if (!bar) return 0;
    if (!gui_comctl_471()) return 0;
    QwTbButton b = tb_make_button(index);
    b.string = tb_caption_string(bar, index, TB_CAPTION_UNITS - 1);
    int64_t added = qw_send(bar, TB_ADDBUTTONSW, 1, (int64_t)(intptr_t)&b);
    tb_fit_to_buttons(bar);
    return added ? (int)index : 0;
}

void gui_destroy_tool_button(Word index) {
    QwHwnd bar = tb_bar_of(index);
    int32_t at = bar ? tb_position(bar, index) : -1;
    if (at >= 0) qw_send(bar, TB_DELETEBUTTON, (uint64_t)at, 0);
}

int tb_rebuild_button(Word index, int refit) {
    QwHwnd bar = tb_bar_of(index);
    if (gui_object_class(index) != GC_TOOLBUTTON || !bar) return 1;
    int32_t at = tb_position(bar, index);
    QwTbButton b{};
    if (at < 0 || !qw_send(bar, TB_GETBUTTON, (uint64_t)at, (int64_t)(intptr_t)&b)) return 1;
    b.string = -1;
    qw_send(bar, TB_DELETEBUTTON, (uint64_t)at, 0);
    b.string = tb_caption_string(bar, index, TB_REBUILD_UNITS - 1);
    qw_send(bar, TB_INSERTBUTTONW, (uint64_t)at, (int64_t)(intptr_t)&b);
    if (refit) tb_fit_to_buttons(bar);
    return 1;
}

void tb_set_image_index(Word index) {
    QwHwnd bar = tb_bar_of(index);
    if (!bar) return;
    QwTbButtonInfo info = tb_info(TBIF_IMAGE);
    info.image = tb_image_index(index);
    qw_send(bar, TB_SETBUTTONINFOW, (uint64_t)index, (int64_t)(intptr_t)&info);
    QwRect r{};
    if (qw_send(bar, TB_GETITEMRECT, (uint64_t)(int64_t)tb_position(bar, index), (int64_t)(intptr_t)&r))
        qw_invalidate_rect(bar, &r, true);
}

void tb_set_visible(Word index) {
    QwHwnd bar = tb_bar_of(index);
    uint8_t *r = gui_object_find(index);
    if (!bar || !r) return;
    qw_send(bar, TB_HIDEBUTTON, (uint64_t)index, gui_rec_flags(r) & GF_VISIBLE ? 0 : 1);
    tb_fit_to_buttons(bar);
}

uint32_t tb_button_style(Word index) {
    QwHwnd bar = tb_bar_of(index);
    QwTbButtonInfo info = tb_info(TBIF_STYLE);
    return bar && qw_send(bar, TB_GETBUTTONINFOW, (uint64_t)index, (int64_t)(intptr_t)&info) >= 0 ? info.style : 0;
}

int tb_is_checked(Word index) {
    QwHwnd bar = tb_bar_of(index);
    QwTbButtonInfo info = tb_info(TBIF_STATE);
    if (!bar || qw_send(bar, TB_GETBUTTONINFOW, (uint64_t)index, (int64_t)(intptr_t)&info) < 0) return 0;
    return info.state & (TBSTATE_CHECKED | TBSTATE_PRESSED) ? 1 : 0;
}

int tb_set_checked(Word index, int on) {
    QwHwnd bar = tb_bar_of(index);
    QwTbButtonInfo info = tb_info(TBIF_STATE);
    if (!bar || qw_send(bar, TB_GETBUTTONINFOW, (uint64_t)index, (int64_t)(intptr_t)&info) < 0) return on;
    info.state = (uint8_t)(info.state & ~(TBSTATE_CHECKED | TBSTATE_PRESSED));
    if (on && (tb_button_style(index) & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) {
        int32_t at = tb_position(bar, index), n = (int32_t)qw_send(bar, TB_BUTTONCOUNT, 0, 0);
        for (int32_t k = at - 1; k >= 0 && tb_is_group_button(bar, k); k--) tb_clear_checked(bar, k);
        for (int32_t k = at + 1; k < n && tb_is_group_button(bar, k); k++) tb_clear_checked(bar, k);
    }
    if (on) info.state |= TBSTATE_CHECKED;
    qw_send(bar, TB_SETBUTTONINFOW, (uint64_t)index, (int64_t)(intptr_t)&info);
    return on;
}

int tb_can_focus(Word index) {
    QwHwnd bar = tb_bar_of(index);
    uint8_t *p = gui_object_find(gui_parent_index(index));
    if (!bar || !p || !(gui_rec_flags(p) & TC_FLAG_ACCEPT_FOCUS)) return 0;
    QwTbButtonInfo info = tb_info(TBIF_STATE | TBIF_STYLE);
    if (qw_send(bar, TB_GETBUTTONINFOW, (uint64_t)index, (int64_t)(intptr_t)&info) < 0) return 0;
    return !(info.state & TBSTATE_HIDDEN) && (info.state & TBSTATE_ENABLED) && !(info.style & BTNS_SEP) ? 1 : 0;
}

int tb_focus_button(Word index) {
    QwHwnd bar = tb_bar_of(index);
    if (!bar) return 1;
    qw_send(bar, TB_SETHOTITEM, (uint64_t)(int64_t)tb_position(bar, index), 0);
    QwHwnd focus = qw_get_focus();
    if (tb_on_this_thread(bar) && (!focus || tb_on_this_thread(focus))) qw_set_focus(bar);
    return 1;
}

void tb_keyboard_click(QwHwnd bar, Word index) {
    int32_t at = tb_position(bar, index);
    QwTbButton b{};
    if (at < 0 || !qw_send(bar, TB_GETBUTTON, (uint64_t)at, (int64_t)(intptr_t)&b)) return;
    if ((b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) {
        if (!(b.state & TBSTATE_CHECKED)) qw_send(bar, TB_CHECKBUTTON, (uint64_t)index, 1);
    } else if (b.style & BTNS_CHECK) {
        qw_send(bar, TB_CHECKBUTTON, (uint64_t)index, qw_send(bar, TB_ISBUTTONCHECKED, (uint64_t)index, 0) ? 0 : 1);
    } else if ((b.style & BTNS_DROPDOWN) && !(qw_send(bar, TB_GETEXTENDEDSTYLE, 0, 0) & TBSTYLE_EX_DRAWDDARROWS)) {
        QwNmToolbar nm{};
        nm.hdr.from = bar;
        nm.hdr.id = (uint64_t)gui_window_object(bar);
        nm.hdr.code = TBN_DROPDOWN;
        nm.item = (int32_t)index;
        nm.button = b;
        qw_send(bar, TB_GETITEMRECT, (uint64_t)at, (int64_t)(intptr_t)&nm.rect);
        if (QwHwnd parent = qw_get_parent(bar)) qw_send(parent, WM_NOTIFY, nm.hdr.id, (int64_t)(intptr_t)&nm);
        return;
    } else {
        qw_send(bar, TB_PRESSBUTTON, (uint64_t)index, 1);
        qw_send(bar, TB_PRESSBUTTON, (uint64_t)index, 0);
    }
    if (QwHwnd parent = qw_get_parent(bar)) qw_post(parent, WM_COMMAND, (uint64_t)(index & 0xFFFF) | 1u << 16, (int64_t)bar);
}

int tb_drop_popup(QwHwnd bar, Word index) {
    Word menu = gui_index_of_value(gui_held_value(index, GS_POPUP));
    if (!menu || gui_object_class(menu) != GC_MENU) return 0;
    QwMenu m = (QwMenu)gui_object_hwnd(menu);
    if (!m) return 0;
    menubar_track_popup(bar, tb_position(bar, index), m);
    return 1;
}

Word gui_object_index_at_button(QwHwnd bar, int32_t position) {
    QwTbButton b{};
    if (position < 0 || !qw_send(bar, TB_GETBUTTON, (uint64_t)position, (int64_t)(intptr_t)&b) || !b.command) return 0;
    Word g = (Word)(uint32_t)b.command;
    return gui_object_find(g) ? g : 0;
}

void tb_press_at(QwHwnd bar, int32_t position, bool down) {
    QwTbButton b{};
    int64_t command = qw_send(bar, TB_GETBUTTON, (uint64_t)(int64_t)position, (int64_t)(intptr_t)&b) ? b.command : -1;
    qw_send(bar, TB_PRESSBUTTON, (uint64_t)command, down ? 1 : 0);
}

void tb_renumber(QwHwnd bar, Word old_index, Word new_index) {
    for (int32_t i = (int32_t)qw_send(bar, TB_BUTTONCOUNT, 0, 0) - 1; i >= 0; i--) {
        QwTbButton b{};
        if (qw_send(bar, TB_GETBUTTON, (uint64_t)i, (int64_t)(intptr_t)&b) && b.command == (int32_t)old_index) {
            qw_send(bar, TB_SETCMDID, (uint64_t)i, (int64_t)new_index);
            return;
        }
    }
}

// The common controls' notifications by code: each row raises the object's event or answers
// the control's request, and says whether the control goes on with its own default.
#include "gui/windows/notify.h"

#include "controls/bars/bars.h"
#include "controls/calendar.h"
#include "controls/listitems.h"
#include "controls/tabcontrol.h"
#include "controls/textconv.h"
#include "controls/views/listview.h"
#include "controls/views/lvtv.h"
#include "controls/views/treeview.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/windows/propsheet.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/richedit.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/input.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "session/layouts.h"

Word notify_dragged_coolbar;

namespace {

// The rich edit's messages that may change protected text's format.
const uint32_t NOTIFY_EM_SETCHARFORMAT = 1092, NOTIFY_EM_SETPARAFORMAT = 1095;
// A tree or list whose labels may be edited (its flags).
const uint32_t NOTIFY_EDITLABELS = 0x200;
// The held ReportBCol of a ListView.
const int NOTIFY_S_REPORTBCOL = 77;
// The answer that refuses the control's default.
const int64_t NOTIFY_REFUSED = 1;

uint32_t notify_last_check;  // the check bit of the list item last seen changing
bool notify_width_allowed;   // a header's next width change goes ahead

struct NotifyCall {
    Word index;  // the receiving window's object
    QwHwnd window;
    Word obj;    // the notifying control's object
    int cls;     // its class (-1: none)
    QwNmhdr *hdr;
};
typedef int64_t (*NotifyHandler)(NotifyCall &c);

bool notify_alive(Word obj) { return obj && gui_object_find(obj); }

// The controls' own routines, which answer 1 when they took the notification.
int64_t notify_by(NotifyCall &c, int cls, int (*routine)(Word, QwNmhdr *, int64_t *)) {
    int64_t answer = 0;
    if (c.cls == cls) routine(c.obj, c.hdr, &answer);
    return NOTIFY_NOT_HANDLED;
}

int64_t notify_protected(NotifyCall &c) {
    if (c.cls != GC_RICHEDIT) return NOTIFY_NOT_HANDLED;
    uint32_t msg = reinterpret_cast<QwEnProtected *>(c.hdr)->msg;
    if (msg == NOTIFY_EM_SETCHARFORMAT || msg == NOTIFY_EM_SETPARAFORMAT) return 0;
    qdq_signal_event(NOTIFY_EV_PROTECTED, c.obj);
    return NOTIFY_REFUSED;
}

int64_t notify_split_dropdown(NotifyCall &c) {
    if (c.cls == GC_BUTTON) qdq_call_event_now(NOTIFY_EV_DROPDOWN, c.obj);
    return NOTIFY_NOT_HANDLED;
}

int64_t notify_coolbar(NotifyCall &c) {
    if (c.hdr->code == RBN_BEGINDRAG) notify_dragged_coolbar = c.obj;
    if (c.hdr->code == RBN_ENDDRAG) notify_dragged_coolbar = 0;
    return notify_by(c, GC_COOLBAR, cb_on_notify);
}
int64_t notify_comboex(NotifyCall &c) { return notify_by(c, GC_COMBOEX, comboex_on_notify); }
int64_t notify_picker(NotifyCall &c) { return notify_by(c, GC_DATETIMEPICKER, dtp_on_notify); }
int64_t notify_calendar(NotifyCall &c) { return notify_by(c, GC_CALENDAR, cal_on_notify); }
int64_t notify_day_state(NotifyCall &c) {
    notify_by(c, GC_CALENDAR, cal_on_notify);
    return 1;
}
int64_t notify_tool_dropdown(NotifyCall &c) { return notify_by(c, GC_TOOLCONTROL, tc_on_notify); }
int64_t notify_tab_select(NotifyCall &c) { return notify_by(c, GC_TABCONTROL, tab_on_notify); }
int64_t notify_tree_info(NotifyCall &c) { return notify_by(c, GC_TREEVIEW, treeview_on_notify); }
int64_t notify_list_info(NotifyCall &c) { return notify_by(c, GC_LISTVIEW, listview_on_notify); }

// A tool tip asks the text of a ToolControl's button or a TabControl's tab: the tip object's
// Tip, at most 79 characters and a 0.
int64_t notify_tip_text(NotifyCall &c) {
    int cls = gui_object_class(c.index);
    if (!notify_alive(c.index) || (cls != GC_TOOLCONTROL && cls != GC_TABCONTROL)) return NOTIFY_NOT_HANDLED;
    Word tip_object = (Word)c.hdr->id;
    if (!notify_alive(tip_object)) return NOTIFY_NOT_HANDLED;
    Word tip = gui_held_value(tip_object, GS_TIP);
    if (!ws_is_block(tip)) return NOTIFY_NOT_HANDLED;
    auto *info = reinterpret_cast<QwNmTtDispInfo *>(c.hdr);
    char16_t text[NOTIFY_TIP_CHARS + 1];
    gui_text_to_wide(tip, text, NOTIFY_TIP_CHARS + 1);
    comctl_copy_text(text, info->buffer, NOTIFY_TIP_CHARS + 1);
    info->text = info->buffer;
    return NOTIFY_NOT_HANDLED;
}

// ---- Trees ----

int64_t notify_expanding(NotifyCall &c) {
    if (c.cls != GC_TREEVIEW || gui_quiet_change) return NOTIFY_NOT_HANDLED;
    auto *nm = reinterpret_cast<QwNmTreeView *>(c.hdr);
    int event = nm->action == TVE_COLLAPSE ? NOTIFY_EV_RETRACTING : NOTIFY_EV_EXPANDING;
    int64_t item = tree_item_param(c.obj, nm->new_item.item);
    return qdq_signal_event(event, c.obj, 0, item) ? NOTIFY_REFUSED : NOTIFY_NOT_HANDLED;
}

int64_t notify_tree_drag(NotifyCall &c) {
    if (c.cls != GC_TREEVIEW) return NOTIFY_NOT_HANDLED;
    auto *nm = reinterpret_cast<QwNmTreeView *>(c.hdr);
    lvtv_begin_drag(c.obj, c.hdr->from, (int32_t)tree_item_param(c.obj, nm->new_item.item), c.hdr->code == TVN_BEGINRDRAGW);
    return 0;
}

int64_t notify_list_drag(NotifyCall &c) {
    if (c.cls != GC_LISTVIEW) return NOTIFY_NOT_HANDLED;
    lvtv_begin_drag(c.obj, c.hdr->from, reinterpret_cast<QwNmListView *>(c.hdr)->item, c.hdr->code == LVN_BEGINRDRAG);
    return 0;
}

int64_t notify_right_click(NotifyCall &c) {
    if (c.cls != GC_TREEVIEW) return NOTIFY_NOT_HANDLED;
    tv_select_under_cursor(c.hdr->from);
    return NOTIFY_NOT_HANDLED;
}

// GetTipText of an item: the callback fills the tip; without one, or when it fails, none.
int64_t notify_tip_event(NotifyCall &c, int64_t item, int64_t value, char16_t *text, int32_t size) {
    if (!text || size <= 0) return NOTIFY_NOT_HANDLED;
    bool filled = gui_event_action(c.obj, NOTIFY_EV_GETTIPTEXT) == 100 &&
                  qdq_tip_text_event(c.obj, item, value, text, size);
    if (!filled) text[0] = 0;
    return NOTIFY_NOT_HANDLED;
}

int64_t notify_tree_tip(NotifyCall &c) {
    if (c.cls != GC_TREEVIEW) return NOTIFY_NOT_HANDLED;
    auto *nm = reinterpret_cast<QwNmTvGetInfoTip *>(c.hdr);
    return notify_tip_event(c, tree_item_param(c.obj, nm->item), 0, nm->text, nm->text_max);
}

int64_t notify_list_tip(NotifyCall &c) {
    if (c.cls != GC_LISTVIEW) return NOTIFY_NOT_HANDLED;
    auto *nm = reinterpret_cast<QwNmLvGetInfoTip *>(c.hdr);
    if (nm->flags == 0) {
        // A folded label: the offered text with a blank after it.
        if (nm->text && nm->text_max > 1) {
            int32_t n = 0;
            while (n < nm->text_max - 2 && nm->text[n]) n++;
            nm->text[n] = u' ', nm->text[n + 1] = 0;
        }
        return NOTIFY_NOT_HANDLED;
    }
    return notify_tip_event(c, nm->item, nm->sub_item, nm->text, nm->text_max);
}

// ---- Label edits ----

// The item of a label edit: the tree item's parameter or the list item's index, and the new
// text when the control gave one.
int32_t notify_label_item(NotifyCall &c, char16_t **text) {
    if (c.cls == GC_TREEVIEW) {
        QwTvItem &item = reinterpret_cast<QwNmTvDispInfo *>(c.hdr)->item;
        *text = item.text;
        return (int32_t)tree_item_param(c.obj, item.item);
    }
    QwLvItem &item = reinterpret_cast<QwNmLvDispInfo *>(c.hdr)->item;
    *text = item.text;
    return item.item;
}

int64_t notify_begin_label(NotifyCall &c) {
    if (c.cls != GC_TREEVIEW && c.cls != GC_LISTVIEW) return NOTIFY_NOT_HANDLED;
    if (!(gui_rec_flags(gui_object_find(c.obj)) & NOTIFY_EDITLABELS)) return NOTIFY_REFUSED;
    if (gui_quiet_change) return NOTIFY_NOT_HANDLED;
    char16_t *text = nullptr;
    int32_t item = notify_label_item(c, &text);
    return qdq_signal_event(NOTIFY_EV_BEGINEDITLABEL, c.obj, 0, item) ? NOTIFY_REFUSED : NOTIFY_NOT_HANDLED;
}

int64_t notify_end_label(NotifyCall &c) {
    if ((c.cls != GC_TREEVIEW && c.cls != GC_LISTVIEW) || gui_quiet_change) return NOTIFY_NOT_HANDLED;
    char16_t *text = nullptr;
    int32_t item = notify_label_item(c, &text);
    LocalRoot value;
    roots_link(&value, text ? ws_word(pk_vector_from_wstr(text)) : ws_counted(textproc_item_value(c.obj, item)));
    int bound = qdq_signal_event(NOTIFY_EV_ENDEDITLABEL, c.obj, 0, item, 0, 0, 0, value.value);
    if (!bound && text && gui_object_find(c.obj)) {
        if (c.cls == GC_TREEVIEW) tree_set_item_text(c.obj, item, value.value);
        else listview_set_item_text(c.obj, item, value.value);
    }
    roots_unlink(&value);
    slot_release(&value.value);
    return bound ? NOTIFY_REFUSED : NOTIFY_NOT_HANDLED;
}

// ---- Lists and their headers ----

// A header notice's ListView: the header's own object when it is one (qwin's list view is its
// own header), else the header's parent's.
Word notify_header_list(NotifyCall &c) {
    if (c.cls == GC_LISTVIEW) return c.obj;
    Word parent = gui_window_object(qw_get_parent(c.hdr->from));
    return gui_object_class(parent) == GC_LISTVIEW ? parent : 0;
}

int64_t notify_header_click(NotifyCall &c) {
    Word list = notify_header_list(c);
    if (!list) return NOTIFY_NOT_HANDLED;
    auto *nm = reinterpret_cast<QwNmHeader *>(c.hdr);
    static const int64_t buttons[] = {1, 2, 4};
    int64_t button = nm->button >= 0 && nm->button < 3 ? buttons[nm->button] : 0;
    int event = c.hdr->code == HDN_ITEMCLICKW ? NOTIFY_EV_COLUMNCLICK : NOTIFY_EV_COLUMNDBLCLICK;
    return qdq_signal_event(event, list, 0, nm->item, button, gui_shift_state()) ? NOTIFY_REFUSED : NOTIFY_NOT_HANDLED;
}

int64_t notify_header_end_track(NotifyCall &c) {
    Word list = notify_header_list(c);
    auto *nm = reinterpret_cast<QwNmHeader *>(c.hdr);
    if (!list || !nm->pitem || !(nm->pitem->mask & HDI_WIDTH)) return NOTIFY_NOT_HANDLED;
    int64_t width = (int64_t)qw_send(c.hdr->from, LVM_GETCOLUMNWIDTH, (uint64_t)nm->item, 0);
    if (nm->pitem->cxy != width && !qdq_signal_event(NOTIFY_EV_SETCOLSIZE, list, 0, nm->item, nm->pitem->cxy))
        notify_width_allowed = true;
    return NOTIFY_NOT_HANDLED;
}

int64_t notify_divider_dblclick(NotifyCall &c) {
    Word list = notify_header_list(c);
    if (!list) return NOTIFY_NOT_HANDLED;
    auto *nm = reinterpret_cast<QwNmHeader *>(c.hdr);
    if (!qdq_signal_event(NOTIFY_EV_SETCOLSIZE, list, 0, nm->item, -3)) {
        notify_width_allowed = true;
        qw_send((QwHwnd)gui_object_hwnd(list), LVM_SETCOLUMNWIDTH, (uint64_t)nm->item, LVSCW_AUTOSIZE_USEHEADER);
    }
    return NOTIFY_NOT_HANDLED;
}

int64_t notify_header_changing(NotifyCall &c) {
    if (!notify_header_list(c)) return NOTIFY_NOT_HANDLED;
    if (notify_width_allowed) {
        notify_width_allowed = false;
        return NOTIFY_NOT_HANDLED;
    }
    QwHdItem *item = reinterpret_cast<QwNmHeader *>(c.hdr)->pitem;
    return item && (item->mask & HDI_WIDTH) ? NOTIFY_REFUSED : NOTIFY_NOT_HANDLED;
}

uint32_t notify_check_bit(NotifyCall &c) {
    return (uint32_t)lvtv_item_state(c.obj, reinterpret_cast<QwNmListView *>(c.hdr)->item) & LVTV_CHECKED;
}

int64_t notify_item_changing(NotifyCall &c) {
    if (c.cls == GC_LISTVIEW) notify_last_check = notify_check_bit(c);
    return NOTIFY_NOT_HANDLED;
}

int64_t notify_item_changed(NotifyCall &c) {
    if (c.cls == GC_LISTVIEW && notify_check_bit(c) != notify_last_check && qw_is_window_visible(c.hdr->from))
        gui_page_changed(c.obj);
    return NOTIFY_NOT_HANDLED;
}

// Cell colours: every subitem's background from the ListView's ReportBCol (COLOR_WINDOW
// outside it).
int64_t notify_custom_draw(NotifyCall &c) {
    if (c.cls != GC_LISTVIEW) return NOTIFY_NOT_HANDLED;
    Word colours = gui_held_value(c.obj, NOTIFY_S_REPORTBCOL);
    if (!ws_is_block(colours)) return NOTIFY_NOT_HANDLED;
    auto *cd = reinterpret_cast<QwNmLvCustomDraw *>(c.hdr);
    uint32_t stage = cd->nmcd.draw_stage;
    if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
    if (stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) return NOTIFY_NOT_HANDLED;
    int32_t item = (int32_t)cd->nmcd.item_spec, sub = cd->sub_item;
    QwRect cell{LVIR_LABEL, sub, 0, 0}, client{};
    qw_get_client_rect(c.hdr->from, &client);
    if (!qw_send(c.hdr->from, LVM_GETSUBITEMRECT, (uint64_t)item, (int64_t)(intptr_t)&cell) ||
        cell.right <= client.left || cell.left >= client.right)
        return NOTIFY_NOT_HANDLED;
    QwColor colour = qw_get_sys_color(COLOR_WINDOW);
    Word *a = ws_ptr(colours);
    Word rows = ws_rank(a) >= 1 ? a[3] : 0, cols = ws_rank(a) >= 2 ? a[4] : 1;
    if (item >= 0 && sub >= 0 && (Word)item < rows && (Word)sub < cols) {
        ResolvedColor rc{};
        rc.default_index = COLOR_WINDOW;
        rc.options = RC_DEFAULT_OK;
        if (gui_parse_color_item(colours, (int64_t)item * (int64_t)cols + sub, &rc)) colour = rc.colour;
        if (rc.brush && (rc.owned & 1)) qw_delete_object(rc.brush);
    }
    cd->text_bk = colour;
    return NOTIFY_NOT_HANDLED;
}

struct NotifyRow {
    int32_t code;
    NotifyHandler handler;
};
const NotifyRow NotifyTable[] = {
    {EN_PROTECTED, notify_protected},
    {BCN_DROPDOWN, notify_split_dropdown},
    {RBN_ENDDRAG, notify_coolbar},
    {RBN_BEGINDRAG, notify_coolbar},
    {RBN_LAYOUTCHANGED, notify_coolbar},
    {RBN_HEIGHTCHANGE, notify_coolbar},
    {CBEN_GETDISPINFOW, notify_comboex},
    {DTN_DATETIMECHANGE, notify_picker},
    {DTN_DROPDOWN, notify_picker},
    {DTN_CLOSEUP, notify_picker},
    {MCN_SELCHANGE, notify_calendar},
    {MCN_GETDAYSTATE, notify_day_state},
    {TBN_DROPDOWN, notify_tool_dropdown},
    {TCN_SELCHANGE, notify_tab_select},
    {TTN_GETDISPINFOW, notify_tip_text},
    {TVN_ENDLABELEDITW, notify_end_label},
    {TVN_BEGINLABELEDITW, notify_begin_label},
    {TVN_BEGINRDRAGW, notify_tree_drag},
    {TVN_BEGINDRAGW, notify_tree_drag},
    {TVN_ITEMEXPANDINGW, notify_expanding},
    {TVN_GETDISPINFOW, notify_tree_info},
    {TVN_GETINFOTIPW, notify_tree_tip},
    {HDN_ENDTRACKW, notify_header_end_track},
    {HDN_DIVIDERDBLCLICKW, notify_divider_dblclick},
    {HDN_ITEMCLICKW, notify_header_click},
    {HDN_ITEMDBLCLICKW, notify_header_click},
    {HDN_ITEMCHANGINGW, notify_header_changing},
    {LVN_GETDISPINFOW, notify_list_info},
    {LVN_ENDLABELEDITW, notify_end_label},
    {LVN_BEGINLABELEDITW, notify_begin_label},
    {LVN_GETINFOTIPW, notify_list_tip},
    {LVN_BEGINRDRAG, notify_list_drag},
    {LVN_BEGINDRAG, notify_list_drag},
    {LVN_ITEMCHANGING, notify_item_changing},
    {LVN_ITEMCHANGED, notify_item_changed},
    {NM_CUSTOMDRAW, notify_custom_draw},
    {NM_RCLICK, notify_right_click},
};

}  // namespace

int64_t gui_on_notify(Word index, QwHwnd window, uint64_t id, QwNmhdr *hdr) {
    if (!index) return 0;
    if (!hdr) return NOTIFY_NOT_HANDLED;
    Word obj = qw_is_window(hdr->from) ? gui_window_object(hdr->from) : 0;
    if (!obj) obj = (Word)id;
    NotifyCall c{index, window, obj, notify_alive(obj) ? gui_object_class(obj) : -1, hdr};
    for (const NotifyRow &row : NotifyTable)
        if (row.code == hdr->code) return row.handler(c);
    return NOTIFY_NOT_HANDLED;
}

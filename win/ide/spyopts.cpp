// The Event Viewer's options (see spy.h): the modal sheet with its one page, the page's event
// list, object scope, finder and object tree, and the dialogs WINDOWSELECT and WINDOWTYPES.
// The templates come from the resource library; a control the template lacks is skipped. The
// page works on a choice of object of its own; the event set, the selected object and the flags
// change only when the page is applied, the class table when WINDOWTYPES ends with OK.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/pictures/resources.h"
#include "err.h"
#include "gui/geometry/rects.h"
#include "gui/guiobj.h"
#include "gui/props/objref.h"
#include "gui/props/valuehelp.h"
#include "gui/vocab.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "ide/idefonts.h"
#include "ide/spy.h"
#include "session/pump.h"
#include "statuswin.h"

namespace {

const char16_t SPY_OPTIONS_CAPTION[] = u"Event Viewer Options";
const int32_t SPY_ID_COLUMN_WIDTH = 120, SPY_TYPE_ROW = 15, SPY_TYPE_GAP = 5;
const int32_t SPY_NAME_MAX = 240, SPY_CLASS_MAX = 256;

// The page while the sheet is open: its window, its choice of object, and the finder's drag.
struct SpyPage {
    QwHwnd window;
    Word choice;
    bool tracking;
    Word tracked;  // the object under the finder, its frame inverted
    int64_t page_proc, finder_proc;
};
SpyPage spy_page;

std::u16string spy_widen(const char *s) { return std::u16string(s, s + strlen(s)); }

std::u16string spy_number_text(const char *format, long long v) {
    char buf[48];
    snprintf(buf, sizeof buf, format, v);
    return spy_widen(buf);
}

QwHwnd spy_item(QwHwnd dlg, int32_t id) { return dlg ? qw_get_dlg_item(dlg, id) : 0; }

void spy_enable(QwHwnd dlg, int32_t id, bool on) {
    if (QwHwnd c = spy_item(dlg, id)) qw_enable_window(c, on);
}

bool spy_checked(QwHwnd dlg, int32_t id) { return qw_is_dlg_button_checked(dlg, id) == BST_CHECKED; }

// ---- The event list ----

bool spy_row_checked(QwHwnd list, int32_t row) {
    QwLvItem item{};
    item.mask = LVIF_STATE;
    item.item = row;
    item.state_mask = LVIS_STATEIMAGEMASK;
    return qw_send(list, LVM_GETITEMW, 0, (int64_t)(intptr_t)&item) && (item.state >> 12 & 0xF) == 2;
}

void spy_check_row(QwHwnd list, int64_t row, bool on) {
    QwLvItem item{};
    item.state = (on ? 2u : 1u) << 12;
    item.state_mask = LVIS_STATEIMAGEMASK;
    qw_send(list, LVM_SETITEMSTATE, (uint64_t)row, (int64_t)(intptr_t)&item);
}

int64_t spy_row_number(QwHwnd list, int64_t row) {
    QwLvItem item{};
    item.mask = LVIF_PARAM;
    item.item = (int32_t)row;
    return qw_send(list, LVM_GETITEMW, 0, (int64_t)(intptr_t)&item) ? item.param : -1;
}

void spy_show_count(QwHwnd page) {
    QwHwnd list = spy_item(page, SPYOPT_EVENTS);
    int64_t n = list ? qw_send(list, LVM_GETITEMCOUNT, 0, 0) : 0, checked = 0;
    for (int64_t r = 0; r < n; r++) checked += spy_row_checked(list, (int32_t)r);
    char buf[64];
    snprintf(buf, sizeof buf, "%lld event(s) of %lld selected", (long long)checked, (long long)n);
    qw_set_dlg_item_text(page, SPYOPT_COUNT, spy_widen(buf).c_str());
}

void spy_fill_event_list(QwHwnd page) {
    QwHwnd list = spy_item(page, SPYOPT_EVENTS);
    if (!list) return;
    qw_send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    QwRect client{};
    qw_get_client_rect(list, &client);
    std::u16string titles[2] = {u"Name", u"ID"};
    int32_t widths[2] = {qw_rect_width(client) - SPY_ID_COLUMN_WIDTH, SPY_ID_COLUMN_WIDTH};
    for (int c = 0; c < 2; c++) {
        QwLvColumn col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        col.cx = widths[c] > 0 ? widths[c] : SPY_ID_COLUMN_WIDTH;
        col.text = titles[c].data();
        col.sub_item = c;
        qw_send(list, LVM_INSERTCOLUMNW, (uint64_t)c, (int64_t)(intptr_t)&col);
    }
    qdq_event_table_init();
    for (int k = 0; k < GUI_EVENT_ROWS; k++) {
        const GuiEventRow &e = GuiEventTable[k];
        if (!e.name || !e.name[0] || (e.flags & GEF_INTERNAL)) continue;
        std::u16string name = e.name;
        QwLvItem item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.item = (int32_t)qw_send(list, LVM_GETITEMCOUNT, 0, 0);
        item.text = name.data();
        item.param = e.number;
        int32_t row = (int32_t)qw_send(list, LVM_INSERTITEMW, 0, (int64_t)(intptr_t)&item);
        if (row < 0) continue;
        std::u16string id = spy_number_text("%lld", (long long)e.number);
        QwLvItem sub{};
        sub.sub_item = 1;
        sub.text = id.data();
        qw_send(list, LVM_SETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&sub);
        spy_check_row(list, row, spy_event_watched((int)e.number));
    }
    spy_show_count(page);
}

// The sort of a column click: the Name column by 16-bit character codes, the ID column by
// number; descending with Shift.
struct SpySort {
    QwHwnd list;
    int column;
    bool descending;
};
SpySort spy_sort;

std::u16string spy_row_name(QwHwnd list, int64_t row) {
    char16_t buf[128] = {};
    QwLvItem item{};
    item.text = buf;
    item.text_max = 128;
    qw_send(list, LVM_GETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&item);
    return buf;
}

int32_t spy_compare_events(int64_t a, int64_t b, int64_t) {
    int32_t order;
    if (spy_sort.column == 1) {
        int64_t x = spy_row_number(spy_sort.list, a), y = spy_row_number(spy_sort.list, b);
        order = x < y ? -1 : x > y ? 1 : 0;
    } else {
        std::u16string x = spy_row_name(spy_sort.list, a), y = spy_row_name(spy_sort.list, b);
        order = x < y ? -1 : x > y ? 1 : 0;
    }
    return spy_sort.descending ? -order : order;
}

void spy_sort_events(QwHwnd list, int column) {
    spy_sort = SpySort{list, column, (qw_get_key_state(VK_SHIFT) & 0x8000) != 0};
    qw_send(list, LVM_SORTITEMSEX, 0, (int64_t)(intptr_t)spy_compare_events);
}

void spy_apply_event_checks(QwHwnd page) {
    QwHwnd list = spy_item(page, SPYOPT_EVENTS);
    if (!list) return;
    for (int64_t r = 0, n = qw_send(list, LVM_GETITEMCOUNT, 0, 0); r < n; r++)
        spy_set_event_watched((int)spy_row_number(list, r), spy_row_checked(list, (int32_t)r));
}

void spy_event_command(QwHwnd page, int32_t id) {
    QwHwnd list = spy_item(page, SPYOPT_EVENTS);
    if (!list) return;
    int64_t n = qw_send(list, LVM_GETITEMCOUNT, 0, 0);
    for (int64_t r = 0; r < n; r++) {
        bool on = spy_row_checked(list, (int32_t)r);
        if (id == SPYOPT_CHECK_ALL) on = true;
        else if (id == SPYOPT_UNCHECK_ALL) on = false;
        else if (id == SPYOPT_INVERT) on = !on;
        else if (qw_send(list, LVM_GETNEXTITEM, (uint64_t)(r - 1), LVNI_SELECTED) == r) on = true;
        spy_check_row(list, r, on);
    }
    if (id == SPYOPT_CHECK_SELECTED) qw_set_focus(list);
    spy_show_count(page);
}

// ---- The object tree ----

QwTreeItem spy_tree_insert(QwHwnd tree, QwTreeItem parent, Word index) {
    char16_t name[SPY_NAME_MAX + 1] = {};
    gui_object_name(index, name, SPY_NAME_MAX + 1);
    std::u16string text = std::u16string(name) + spy_number_text(" (Tid: %lld)", gui_object_thread(index));
    int children = 0;
    gui_for_each_child(index, [](Word, void *arg, Word *) { return ++*static_cast<int *>(arg), 0; }, &children);
    QwTvInsert ins{};
    ins.parent = parent;
    ins.after = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    ins.item.text = text.data();
    ins.item.param = (int64_t)index;
    ins.item.children = children ? 1 : 0;
    return (QwTreeItem)qw_send(tree, TVM_INSERTITEMW, 0, (int64_t)(intptr_t)&ins);
}

struct SpyTreeWalk {
    QwHwnd tree;
    QwTreeItem parent;
    Word skip;
};

// An object's item and, depth first, its children's (skip left out).
void spy_tree_add(QwHwnd tree, QwTreeItem parent, Word index, Word skip) {
    QwTreeItem item = spy_tree_insert(tree, parent, index);
    if (!item) return;
    SpyTreeWalk walk{tree, item, skip};
    gui_for_each_child(
        index,
        [](Word child, void *arg, Word *) {
            SpyTreeWalk *w = static_cast<SpyTreeWalk *>(arg);
            if (child != w->skip) spy_tree_add(w->tree, w->parent, child, w->skip);
            return 1;
        },
        &walk);
}

void spy_fill_object_tree(QwHwnd tree) {
    if (!tree) return;
    Word current = gui_current_object_index();
    Word skip = current && current != GUI_ROOT && gui_object_find(current) ? current : 0;
    spy_tree_add(tree, TVI_ROOT, GUI_ROOT, skip);
    if (skip) spy_tree_add(tree, TVI_ROOT, skip, 0);
}

Word spy_tree_object(QwHwnd tree, QwTreeItem item) {
    QwTvItem t{};
    t.mask = TVIF_PARAM;
    t.item = item;
    return item && qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&t) ? (Word)t.param : 0;
}

// The item of an object, searched depth first from item and its next siblings; 0 when none.
QwTreeItem spy_tree_find(QwHwnd tree, QwTreeItem item, Word index) {
    for (; item; item = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)item)) {
        if (spy_tree_object(tree, item) == index) return item;
        QwTreeItem child = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_CHILD, (int64_t)item);
        if (QwTreeItem found = child ? spy_tree_find(tree, child, index) : 0) return found;
    }
    return 0;
}

// The object's item selected (none: the selection cleared).
void spy_tree_mark(QwHwnd tree, Word index) {
    if (!tree) return;
    QwTreeItem root = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    QwTreeItem item = index ? spy_tree_find(tree, root, index) : 0;
    qw_send(tree, TVM_SELECTITEM, TVGN_CARET, (int64_t)item);
}

// ---- The chosen object ----

void spy_show_object_details(QwHwnd page, Word index) {
    if (!index || !gui_object_find(index)) {
        for (int32_t id : {SPYOPT_NAME, SPYOPT_TYPE, SPYOPT_THREAD}) qw_set_dlg_item_text(page, id, u"");
        return;
    }
    qw_set_dlg_item_text(page, SPYOPT_THREAD, spy_number_text("%lld", gui_object_thread(index)).c_str());
    qw_set_dlg_item_text(page, SPYOPT_HANDLE,
                         spy_number_text("0x%016llX", (long long)gui_object_hwnd(index)).c_str());
    char16_t *name = gui_object_space_name_wide(index);
    qw_set_dlg_item_text(page, SPYOPT_NAME, name ? name : u"");
    delete[] name;
    char16_t type[SPY_CLASS_MAX] = {};
    size_t n = gui_class_name_of(gui_object_block(index), type, SPY_CLASS_MAX);
    if (n + 3 < SPY_CLASS_MAX) {
        type[n] = u':', type[n + 1] = u' ';
        gui_font_desc(index, type + n + 2, SPY_CLASS_MAX - n - 2);
    }
    qw_set_dlg_item_text(page, SPYOPT_TYPE, type);
}

// ---- The object scope ----

const int32_t SPY_SCOPE_BOXES[] = {513, 514, 516, 520, 528, 544, 576};

void spy_object_controls(QwHwnd page, bool on) {
    for (int32_t id = SPYOPT_OBJECT_FIRST; id <= SPYOPT_OBJECT_LAST; id++) spy_enable(page, id, on);
    for (int32_t id = SPYOPT_NAME; id <= SPYOPT_HANDLE; id++) spy_enable(page, id, on);
    for (int32_t id : {(int32_t)SPYOPT_SELECT, (int32_t)SPYOPT_FINDER, (int32_t)SPYOPT_TREE}) spy_enable(page, id, on);
}

// The object controls, the scope boxes other than except, and the classes button.
void spy_scope_controls(QwHwnd page, int32_t except, bool on) {
    spy_object_controls(page, on);
    for (int32_t id : SPY_SCOPE_BOXES)
        if (id != except) spy_enable(page, id, on);
    spy_enable(page, SPYOPT_TYPES, on);
}

void spy_show_scope(QwHwnd page) {
    uint32_t flags = spy_state.flags;
    for (int32_t id : SPY_SCOPE_BOXES) qw_check_dlg_button(page, id, (flags & (uint32_t)(id - 512)) ? BST_CHECKED : BST_UNCHECKED);
    if (flags & SPY_ALL) {
        spy_scope_controls(page, SPYOPT_SCOPE_BASE + SPY_ALL, false);
    } else if (flags & SPY_CLASSES) {
        spy_scope_controls(page, SPYOPT_SCOPE_BASE + SPY_CLASSES, false);
        spy_enable(page, SPYOPT_TYPES, true);
    }
}

void spy_scope_clicked(QwHwnd page, int32_t id) {
    switch (id) {
    case SPYOPT_SCOPE_BASE + SPY_PARENT:
    case SPYOPT_SCOPE_BASE + SPY_INSIDE:
    case SPYOPT_SCOPE_BASE + SPY_THREAD: spy_object_controls(page, true); return;
    case SPYOPT_SCOPE_BASE + SPY_ALL:
    case SPYOPT_SCOPE_BASE + SPY_CLASSES: {
        bool on = spy_checked(page, id);
        spy_scope_controls(page, id, !on);
        if (id == SPYOPT_SCOPE_BASE + SPY_CLASSES) spy_enable(page, SPYOPT_TYPES, on);
        return;
    }
    default: return;
    }
}

// ---- The finder ----

int64_t spy_call_page(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc proc = (QwWndProc)(intptr_t)spy_page.page_proc;
    return proc ? proc(h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

void spy_finder_release(QwHwnd h) {
    if (spy_page.tracked) spy_invert_object_frame(spy_page.tracked);
    spy_state.selected = spy_page.tracked;
    spy_page.tracking = false;
    if (qw_get_capture() == h) qw_release_capture();
}

// The page's procedure while the finder is dragged.
int64_t spy_finder_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (!spy_page.tracking) return spy_call_page(h, msg, wp, lp);
    switch (msg) {
    case WM_MOUSEMOVE: {
        QwPoint at{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
        qw_client_to_screen(h, &at);
        Word found = gui_object_at_point(at);
        spy_show_object_details(h, found);
        if (found != spy_page.tracked) {
            if (spy_page.tracked) spy_invert_object_frame(spy_page.tracked);
            if (found) spy_invert_object_frame(found);
            spy_tree_mark(spy_item(h, SPYOPT_TREE), found);
            spy_page.tracked = found;
        }
        return 0;
    }
    case WM_LBUTTONUP: spy_finder_release(h); return 0;
    default: return spy_call_page(h, msg, wp, lp);
    }
}

void spy_finder_run(QwHwnd page) {
    if (spy_page.tracking || !qw_is_window(page)) return;
    Word selected = spy_state.selected;
    QwHwnd icon = spy_item(page, SPYOPT_FINDER);
    if (icon) qw_show_window(icon, SW_HIDE);
    qw_set_capture(page);
    QwCursor cursor = qw_set_cursor(qw_load_cursor(IDC_CROSS));
    spy_page.tracking = true;
    spy_page.tracked = 0;
    spy_page.page_proc = qw_set_window_long(page, GWL_WNDPROC, (int64_t)(intptr_t)spy_finder_proc);
    while (spy_page.tracking && qw_get_capture() == page) {
        QwMsg m;
        // Nothing can ever come: the button counts as released where the pointer is.
        if (!qw_peek(&m, 0, 0, 0, PM_NOREMOVE) && qw_wait(-1) == QW_WAIT_NEVER) break;
        if (err_guarded([] { msg_pump_once(); })) break;
    }
    if (spy_page.tracking) spy_finder_release(page);
    if (qw_is_window(page)) {
        qw_set_window_long(page, GWL_WNDPROC, spy_page.page_proc);
        if (icon) qw_show_window(icon, SW_SHOW);
    }
    qw_set_cursor(cursor);
    Word found = spy_state.selected;
    spy_state.selected = selected;
    if (!found || !qw_is_window(page)) return;
    spy_page.choice = found;
    spy_show_object_details(page, found);
    if (spy_checked(page, SPYOPT_SCOPE_BASE + SPY_ALL)) {
        qw_check_dlg_button(page, SPYOPT_SCOPE_BASE + SPY_ALL, BST_UNCHECKED);
        spy_scope_clicked(page, SPYOPT_SCOPE_BASE + SPY_ALL);
    }
}

// The finder icon's procedure: a press starts the drag.
int64_t spy_finder_icon_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_LBUTTONDOWN) {
        spy_finder_run(qw_get_parent(h));
        return 0;
    }
    QwWndProc old = (QwWndProc)(intptr_t)spy_page.finder_proc;
    return old ? old(h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

// ---- The dialogs ----

uint8_t *spy_template(const char16_t *name) {
    size_t n = 0;
    return res_find(RES_LIBRARY, RES_T_DIALOG, name, &n);
}

int64_t spy_dialog(const char16_t *name, QwHwnd owner, QwWndProc proc, int64_t param) {
    uint8_t *t = spy_template(name);
    if (!t) return 0;
    int64_t result = qw_dialog_box_indirect(t, owner, proc, param);
    free(t);
    return result < 0 ? 0 : result;
}

void spy_page_init(QwHwnd page) {
    spy_page.window = page;
    spy_page.choice = spy_state.selected;
    spy_page.tracking = false;
    spy_page.tracked = 0;
    for (int32_t id : {(int32_t)SPYOPT_NAME, (int32_t)SPYOPT_TYPE, (int32_t)SPYOPT_THREAD})
        if (QwHwnd c = spy_item(page, id)) qw_send(c, WM_SETFONT, (uint64_t)ide_apl_font(), 0);
    if (QwHwnd icon = spy_item(page, SPYOPT_FINDER))
        spy_page.finder_proc = qw_set_window_long(icon, GWL_WNDPROC, (int64_t)(intptr_t)spy_finder_icon_proc);
    spy_show_object_details(page, spy_page.choice);
    spy_fill_event_list(page);
    spy_fill_object_tree(spy_item(page, SPYOPT_TREE));
    spy_tree_mark(spy_item(page, SPYOPT_TREE), spy_page.choice);
    spy_show_scope(page);
}

void spy_page_apply(QwHwnd page) {
    spy_apply_event_checks(page);
    spy_state.selected = spy_page.choice;
    if (spy_item(page, SPYOPT_SCOPE_BASE + SPY_ALL)) {
        uint32_t flags = 0;
        for (int32_t id = SPYOPT_SCOPE_BASE; id <= SPYOPT_SCOPE_LAST; id++)
            if (spy_item(page, id) && spy_checked(page, id)) flags |= (uint32_t)(id - SPYOPT_SCOPE_BASE);
        spy_state.flags = flags;
    }
    spy_save_settings();
}

void spy_page_command(QwHwnd page, int32_t id) {
    switch (id) {
    case SPYOPT_CHECK_ALL:
    case SPYOPT_UNCHECK_ALL:
    case SPYOPT_INVERT:
    case SPYOPT_CHECK_SELECTED: spy_event_command(page, id); return;
    case SPYOPT_TYPES: spy_dialog(u"WINDOWTYPES", page, spy_types_proc, 0); return;
    case SPYOPT_SELECT:
        if (Word chosen = (Word)spy_dialog(u"WINDOWSELECT", page, spy_select_proc, (int64_t)spy_page.choice)) {
            spy_page.choice = chosen;
            spy_show_object_details(page, chosen);
            spy_tree_mark(spy_item(page, SPYOPT_TREE), chosen);
        }
        return;
    default:
        if (id > SPYOPT_SCOPE_BASE && id <= SPYOPT_SCOPE_LAST) spy_scope_clicked(page, id);
        return;
    }
}

// The selected item's object of WINDOWSELECT's tree flashed from its popup.
void spy_select_popup(QwHwnd dlg) {
    QwMenu menu = resource_library_menu ? resource_library_menu(u"SpyPopup") : 0;
    QwMenu popup = menu ? qw_get_sub_menu(menu, 0) : 0;
    if (popup) {
        qw_enable_menu_item(popup, SPY_CMD_WITHDRAW, MF_GRAYED);
        QwPoint at{0, 0};
        qw_get_cursor_pos(&at);
        int64_t chosen = qw_track_popup_menu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD, at.x, at.y, dlg);
        QwHwnd tree = spy_item(dlg, SPYOPT_TREE);
        Word obj = spy_tree_object(tree, (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        if (chosen == SPY_CMD_FLASH && obj && gui_object_find(obj)) spy_flash_object(obj);
    }
    if (menu) qw_destroy_menu(menu);
}

void spy_types_layout(QwHwnd dlg) {
    QwHwnd group = spy_item(dlg, SPYTYPES_GROUP);
    if (!group) return;
    QwRect box;
    qw_get_window_rect(group, &box);
    QwPoint a{box.left, box.top}, b{box.right, box.bottom};
    qw_screen_to_client(dlg, &a);
    qw_screen_to_client(dlg, &b);
    int32_t width = (b.x - a.x - 20) / 4;
    uint64_t font = qw_get_stock_object(DEFAULT_GUI_FONT);
    int made = 0;
    for (int32_t y = a.y + 20; y + SPY_TYPE_ROW < b.y && made < GUI_CLASSES; y += SPY_TYPE_ROW)
        for (int32_t x = a.x + 10; x + width <= b.x && made < GUI_CLASSES; x += width) {
            int cls = gui_class_in_name_order(made++);
            QwHwnd c = qw_create_window(0, u"Button", GuiClassNameTable[cls], WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                        x, y, width, SPY_TYPE_ROW, dlg, (uint64_t)(SPYTYPES_BOX_BASE + cls), 0);
            if (!c) continue;
            qw_send(c, WM_SETFONT, font, 0);
            qw_send(c, BM_SETCHECK, spy_state.classes[cls] ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    qw_set_window_pos(group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // under its boxes
    // 5, 4 and 6 side by side at the lower right.
    int32_t right = b.x;
    for (int32_t id : {(int32_t)SPYTYPES_INVERT, (int32_t)SPYTYPES_CHECK_ALL, (int32_t)SPYTYPES_UNCHECK_ALL}) {
        QwHwnd button = spy_item(dlg, id);
        if (!button) continue;
        QwRect r;
        qw_get_window_rect(button, &r);
        QwPoint top{r.left, r.top};
        qw_screen_to_client(dlg, &top);
        right -= qw_rect_width(r);
        qw_move_window(button, right, top.y, qw_rect_width(r), qw_rect_height(r), true);
        right -= SPY_TYPE_GAP;
    }
}

void spy_types_command(QwHwnd dlg, int32_t id) {
    switch (id) {
    case SPYTYPES_CHECK_ALL:
    case SPYTYPES_UNCHECK_ALL:
    case SPYTYPES_INVERT:
        for (int cls = 0; cls < GUI_CLASSES; cls++) {
            QwHwnd box = spy_item(dlg, SPYTYPES_BOX_BASE + cls);
            if (!box) continue;
            bool on = id == SPYTYPES_CHECK_ALL || (id == SPYTYPES_INVERT && !spy_checked(dlg, SPYTYPES_BOX_BASE + cls));
            qw_check_dlg_button(dlg, SPYTYPES_BOX_BASE + cls, on ? BST_CHECKED : BST_UNCHECKED);
        }
        return;
    case IDOK:
        for (int32_t cls = 0; spy_item(dlg, SPYTYPES_BOX_BASE + cls) && cls < 128; cls++)
            spy_state.classes[cls] = spy_checked(dlg, SPYTYPES_BOX_BASE + cls) ? 1 : 0;
        qw_end_dialog(dlg, 1);
        return;
    case IDCANCEL: qw_end_dialog(dlg, 0); return;
    default: return;
    }
}

}  // namespace

void spy_show_options(QwHwnd viewer) {
    uint8_t *t = spy_template(u"SPYMESSAGES");
    if (!t) return;
    QwPropSheetPage page{sizeof(QwPropSheetPage), PSP_DLGINDIRECT | PSP_USETITLE, t, u"Options", spy_options_proc, 0,
                         nullptr, nullptr, nullptr};
    QwPropSheetHeader psh{sizeof(QwPropSheetHeader), PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW, viewer, SPY_OPTIONS_CAPTION,
                          1, 0, &page, nullptr, nullptr, 0, 0};
    qw_property_sheet(&psh);
    free(t);
    spy_page = SpyPage{};
}

int64_t spy_options_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG: spy_page_init(h); return 1;
    case WM_COMMAND:
        if (((wp >> 16) & 0xFFFF) == BN_CLICKED) spy_page_command(h, (int32_t)(wp & 0xFFFF));
        return 1;
    case WM_NOTIFY: {
        const QwNmhdr *n = reinterpret_cast<const QwNmhdr *>(lp);
        if (!n) return 0;
        if (n->code == PSN_APPLY) {
            spy_page_apply(h);
            qw_set_window_long(h, DWLP_MSGRESULT, PSNRET_NOERROR);
            return 1;
        }
        if (n->id == SPYOPT_EVENTS && n->code == LVN_COLUMNCLICK)
            spy_sort_events(n->from, reinterpret_cast<const QwNmListView *>(lp)->sub_item);
        if (n->id == SPYOPT_EVENTS && n->code == NM_CLICK) spy_show_count(h);
        return 0;
    }
    case WM_HELP: return spy_help(h, reinterpret_cast<const QwHelpInfo *>(lp));
    default: return 0;
    }
}

int64_t spy_select_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd tree = spy_item(h, SPYOPT_TREE);
    switch (msg) {
    case WM_INITDIALOG:
        if (tree) {
            qw_send(tree, WM_SETFONT, (uint64_t)ide_apl_font(), 0);
            spy_fill_object_tree(tree);
            spy_tree_mark(tree, (Word)lp);
        }
        return 1;
    case WM_COMMAND:
        switch ((int32_t)(wp & 0xFFFF)) {
        case IDOK: {
            Word obj = tree ? spy_tree_object(tree, (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) : 0;
            qw_end_dialog(h, obj && gui_object_find(obj) ? (int64_t)obj : 0);
            return 1;
        }
        case IDCANCEL: qw_end_dialog(h, 0); return 1;
        default: return 0;
        }
    case WM_CONTEXTMENU:
        if ((QwHwnd)wp == tree && tree) spy_select_popup(h);
        return 1;
    case WM_HELP: return spy_help(h, reinterpret_cast<const QwHelpInfo *>(lp));
    default: return 0;
    }
}

int64_t spy_types_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG: spy_types_layout(h); return 1;
    case WM_COMMAND: spy_types_command(h, (int32_t)(wp & 0xFFFF)); return 1;
    case WM_HELP: return spy_help(h, reinterpret_cast<const QwHelpInfo *>(lp));
    default: return 0;
    }
}

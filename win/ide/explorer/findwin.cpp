// The Find Objects window (see findwin.h).
#include "ide/explorer/findwin.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "controls/editsub.h"
#include "controls/pictures/resources.h"
#include "editor/findrepdlg.h"
#include "editor/search.h"
#include "editor/wintable.h"
#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/guiobj.h"
#include "gui/props/coords.h"
#include "gui/props/fieldvalue.h"
#include "gui/vocab.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "host/controls/toolbar.h"
#include "host/draw/font.h"
#include "host/draw/icon.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/dlgtemplate.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/popupmenu.h"
#include "host/window/sizeloop.h"
#include "host/window/user.h"
#include "ide/configdlg.h"
#include "ide/dpi.h"
#include "ide/explorer/explcmds.h"
#include "ide/explorer/explcopy.h"
#include "ide/explorer/explframe.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/findobj.h"
#include "ide/explorer/objdrag.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/treehelpers.h"
#include "ide/explorer/wsview.h"
#include "ide/idecommand.h"
#include "ide/idefonts.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/script.h"
#include "session/dlgsub.h"

FindObjectsState findobj_state;

static const char16_t FINDOBJ_TITLE[] = u"Find Objects";
static const char16_t FINDOBJ_LIST_KEY[] = u"Search";
static const char16_t FINDOBJ_RECT_KEY[] = u"WSSearch";
static const int32_t FINDOBJ_BUTTON_IDS[4] = {FINDOBJ_FIND_NOW, FINDOBJ_STOP, FINDOBJ_NEW_SEARCH, FINDOBJ_CLOSE};
static const char16_t *const FINDOBJ_BUTTON_TEXTS[4] = {u"F&ind Now", u"Sto&p", u"Ne&w Search", u"&Close"};
static const int32_t FINDOBJ_GAP = 10, FINDOBJ_GROWTH = 200, FINDOBJ_STATUS_H = 22, FINDOBJ_SHOWN_WIDTH = 120;
static const int32_t FINDOBJ_EX_CLIENTEDGE = 0x200;
static const uint64_t FINDOBJ_IMAGES_NORMAL = 0, FINDOBJ_IMAGES_SMALL = 1;

struct FindPage {
    const char16_t *title;
    const char16_t *tmpl;
};
static const FindPage FindPageTable[3] = {
    {u"Name/Location", u"SearchObjects"}, {u"Modified", u"SearchWhen"}, {u"Advanced", u"SearchAdvanced"}};

// The text fields kept under "Search\": value name, field, default.
struct FindSetting {
    const char16_t *name;
    int32_t field;
};
static const FindSetting FindSettingTable[7] = {
    {u"Named", FINDOBJ_NAMED}, {u"LookIn", FINDOBJ_LOOK_IN}, {u"MinSize", FINDOBJ_MIN_SIZE},
    {u"MaxSize", FINDOBJ_MAX_SIZE}, {u"Owner", FINDOBJ_OWNER}, {u"Months", FINDOBJ_MONTHS}, {u"Days", FINDOBJ_DAYS}};
static const uint32_t FINDOBJ_DEFAULT_CLASSES = 540, FINDOBJ_DEFAULT_FLAGS = 1079;

// The tool bar: Delete, Props, the views, the arrange modes.
static std::vector<QwTbButton> findobj_tool_buttons() {
    const uint8_t B = BTNS_BUTTON, G = BTNS_CHECKGROUP, S = BTNS_SEP;
    return {toolbar_button(10, 12, B, u"Delete"), toolbar_button(12, 21, B, u"Props"), toolbar_button(0, 0, S, nullptr),
            toolbar_button(0, 501, G, u"Large"),  toolbar_button(1, 502, G, u"Small"), toolbar_button(2, 503, G, u"List"),
            toolbar_button(3, 504, G, u"Details"), toolbar_button(0, 0, S, nullptr),   toolbar_button(4, 505, G, u"Name"),
            toolbar_button(5, 507, G, u"Size"),   toolbar_button(6, 508, G, u"Date"),  toolbar_button(7, 506, G, u"Type")};
}

// ---- Controls ----

QwHwnd findobj_control(QwHwnd sheet, int32_t id) {
    if (!sheet) return 0;
    if (QwHwnd c = qw_get_dlg_item(sheet, id)) return c;
    for (int i = 0; i < 3; i++) {
        QwHwnd page = findobj_state.window == sheet && findobj_state.pages[i]
                          ? findobj_state.pages[i]
                          : (QwHwnd)qw_send(sheet, PSM_INDEXTOHWND, (uint64_t)i, 0);
        if (QwHwnd c = page ? qw_get_dlg_item(page, id) : 0) return c;
    }
    return 0;
}

QwHwnd findobj_list(QwHwnd sheet) { return findobj_control(sheet, FINDOBJ_LIST_ID); }

bool findobj_checked(QwHwnd sheet, int32_t id) {
    QwHwnd c = findobj_control(sheet, id);
    return c && qw_send(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

static void set_check(QwHwnd sheet, int32_t id, bool on) {
    if (QwHwnd c = findobj_control(sheet, id)) qw_send(c, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

static void enable(QwHwnd sheet, int32_t id, bool on) {
    if (QwHwnd c = findobj_control(sheet, id)) qw_enable_window(c, on);
}

// The page that holds a control, 0 when none does.
static QwHwnd page_of(QwHwnd sheet, int32_t id) {
    QwHwnd c = findobj_control(sheet, id);
    QwHwnd p = c ? qw_get_parent(c) : 0;
    return p == sheet ? 0 : p;
}

// ---- Enabling rules ----

// Box 208 checked enables only the function and operator boxes.
static void rule_symbol(QwHwnd sheet) {
    uint32_t mask = findobj_checked(sheet, FINDOBJ_BOX_SYMBOL) ? 8 | 16 : 4 | 8 | 16 | 512;
    for (uint32_t bit = 1; bit < 0xFFFF; bit <<= 1)
        if (findobj_control(sheet, (int32_t)bit)) enable(sheet, (int32_t)bit, (mask & bit) != 0);
}

// The search text enables the match options; 208 only with functions or operators.
static void rule_text(QwHwnd sheet) {
    QwHwnd combo = findobj_control(sheet, FINDOBJ_SEARCH_TEXT);
    bool text = combo && qw_get_window_text_length(combo) > 0;
    enable(sheet, FINDOBJ_BOX_CASE, text);
    enable(sheet, FINDOBJ_BOX_REGEX, text);
    enable(sheet, FINDOBJ_BOX_WORD, text);
    enable(sheet, FINDOBJ_BOX_SYMBOL, text && (findobj_checked(sheet, 8) || findobj_checked(sheet, 16)));
}

static void rule_fns_ops(QwHwnd sheet) {
    enable(sheet, FINDOBJ_BOX_SYMBOL, findobj_checked(sheet, 8) || findobj_checked(sheet, 16));
}

static void rule_size(QwHwnd sheet) {
    bool on = findobj_checked(sheet, FINDOBJ_BOX_SIZE);
    for (int32_t id : {FINDOBJ_MIN_SIZE, FINDOBJ_MAX_SIZE, 118, 119}) enable(sheet, id, on);
}

static void rule_classes(QwHwnd sheet) {
    bool on = findobj_checked(sheet, FINDOBJ_BOX_CLASSES);
    for (int c = 0; c < GUI_CLASSES; c++) enable(sheet, FINDOBJ_CLASS_BOX_FIRST + c, on);
    for (int32_t id : {FINDOBJ_BOX_ALL_CLASSES, FINDOBJ_CLASS_PATTERN, 121}) enable(sheet, id, on);
}

static void set_all_classes(QwHwnd sheet) {
    bool on = findobj_checked(sheet, FINDOBJ_BOX_ALL_CLASSES);
    for (int c = 0; c < GUI_CLASSES; c++) set_check(sheet, FINDOBJ_CLASS_BOX_FIRST + c, on);
}

static const int32_t FINDOBJ_DATE_FIELDS[4] = {FINDOBJ_DATE_FROM, FINDOBJ_DATE_TO, FINDOBJ_MONTHS, FINDOBJ_DAYS};

// A radio of the Modified page in force: the date fields off, the Owner on, 456 checked, the
// radio's own fields on.
static void apply_radio(QwHwnd sheet, int32_t radio) {
    for (int32_t id : FINDOBJ_DATE_FIELDS) enable(sheet, id, false);
    enable(sheet, FINDOBJ_OWNER, true);
    set_check(sheet, FINDOBJ_BOX_MODIFIED, true);
    if (radio == FINDOBJ_BOX_BETWEEN) enable(sheet, FINDOBJ_DATE_FROM, true), enable(sheet, FINDOBJ_DATE_TO, true);
    else if (radio == FINDOBJ_BOX_MONTHS) enable(sheet, FINDOBJ_MONTHS, true);
    else if (radio == FINDOBJ_BOX_DAYS) enable(sheet, FINDOBJ_DAYS, true);
}

static void rule_modified(QwHwnd sheet, int32_t command) {
    if (command == FINDOBJ_BOX_MODIFIED || command == 0) {
        if (!findobj_checked(sheet, FINDOBJ_BOX_MODIFIED)) {
            for (int32_t id : FINDOBJ_DATE_FIELDS) enable(sheet, id, false);
            enable(sheet, FINDOBJ_OWNER, false);
            return;
        }
        int32_t radio = FINDOBJ_BOX_ANY_TIME;
        for (int32_t id : {FINDOBJ_BOX_MONTHS, FINDOBJ_BOX_DAYS, FINDOBJ_BOX_BETWEEN})
            if (findobj_checked(sheet, id)) {
                radio = id;
                break;
            }
        apply_radio(sheet, radio);
        return;
    }
    if (findobj_checked(sheet, command)) apply_radio(sheet, command);
}

// ---- Buttons and layout ----

static void set_default(QwHwnd sheet, int32_t id, bool is_default) {
    QwHwnd b = qw_get_dlg_item(sheet, id);
    if (!b) return;
    int64_t style = qw_get_window_long(b, GWL_STYLE) & ~(int64_t)(BS_DEFPUSHBUTTON | BS_PUSHBUTTON);
    qw_set_window_long(b, GWL_STYLE, style | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
}

void findobj_set_buttons(QwHwnd sheet, int searching) {
    QwHwnd find = qw_get_dlg_item(sheet, FINDOBJ_FIND_NOW), stop = qw_get_dlg_item(sheet, FINDOBJ_STOP);
    QwHwnd focus = qw_get_focus();
    findobj_state.searching = searching;
    if (searching) {
        qw_enable_window(stop, true);
        if (focus == find || focus == qw_get_dlg_item(sheet, FINDOBJ_NEW_SEARCH)) qw_set_focus(stop);
        qw_enable_window(find, false);
        qw_enable_window(qw_get_dlg_item(sheet, FINDOBJ_NEW_SEARCH), false);
    } else {
        qw_enable_window(find, true);
        qw_enable_window(qw_get_dlg_item(sheet, FINDOBJ_NEW_SEARCH), true);
        if (focus == stop) qw_set_focus(find);
        qw_enable_window(stop, false);
    }
    set_default(sheet, FINDOBJ_FIND_NOW, !searching);
    set_default(sheet, FINDOBJ_STOP, searching != 0);
}

static QwRect child_rect(QwHwnd parent, QwHwnd child) { return gui_window_rect_in(parent, child); }

static int32_t top_bar_bottom(QwHwnd sheet) {
    QwHwnd bar = findobj_state.rebar ? findobj_state.rebar : findobj_state.toolbar;
    if (!bar || !qw_is_window_visible(bar)) return 0;
    return child_rect(sheet, bar).bottom;
}

static void fit_pages(QwHwnd sheet) {
    QwHwnd tab = qw_get_dlg_item(sheet, FINDOBJ_TAB_ID);
    if (!tab) return;
    QwRect r = child_rect(sheet, tab);
    qw_send(tab, TCM_ADJUSTRECT, 0, (int64_t)(intptr_t)&r);
    for (QwHwnd page : findobj_state.pages)
        if (page) qw_move_window(page, r.left, r.top, qw_rect_width(r), qw_rect_height(r), true);
}

void findobj_layout(QwHwnd sheet) {
    QwRect client{};
    qw_get_client_rect(sheet, &client);
    if (findobj_state.rebar) {
        int32_t h = (int32_t)qw_send(findobj_state.rebar, RB_GETBARHEIGHT, 0, 0);
        qw_move_window(findobj_state.rebar, 0, 0, client.right, h > 0 ? h : qw_rect_height(child_rect(sheet, findobj_state.rebar)), true);
    } else if (findobj_state.toolbar) {
        qw_send(findobj_state.toolbar, TB_AUTOSIZE, 0, 0);
    }
    int32_t top = top_bar_bottom(sheet);
    int32_t y = top + FINDOBJ_GAP, buttons_left = client.right, buttons_right = client.right - FINDOBJ_GAP;
    for (int32_t id : FINDOBJ_BUTTON_IDS) {
        QwHwnd b = qw_get_dlg_item(sheet, id);
        if (!b) continue;
        QwRect r = child_rect(sheet, b);
        int32_t w = qw_rect_width(r), h = qw_rect_height(r);
        qw_move_window(b, client.right - FINDOBJ_GAP - w, y, w, h, true);
        buttons_left = std::min(buttons_left, client.right - FINDOBJ_GAP - w);
        y += h + FINDOBJ_GAP;
    }
    QwHwnd tab = qw_get_dlg_item(sheet, FINDOBJ_TAB_ID);
    int32_t tab_bottom = 0;
    if (tab) {
        QwRect r = child_rect(sheet, tab);
        int32_t h = qw_rect_height(r);
        int32_t tab_top = std::max(r.top, top + FINDOBJ_GAP);
        qw_move_window(tab, r.left, tab_top, std::max(0, buttons_left - FINDOBJ_GAP - r.left), h, true);
        tab_bottom = tab_top + h;
    }
    QwHwnd list = qw_get_dlg_item(sheet, FINDOBJ_LIST_ID), status = qw_get_dlg_item(sheet, FINDOBJ_STATUS_ID);
    if (list && status) {
        int32_t sh = dpi_scale(FINDOBJ_STATUS_H);
        qw_move_window(status, 0, client.bottom - sh, client.right, sh, true);
        int32_t left = tab ? child_rect(sheet, tab).left : FINDOBJ_GAP, list_top = tab_bottom + FINDOBJ_GAP;
        int32_t bottom = client.bottom - sh - 20;
        qw_move_window(list, left, list_top, std::max(0, buttons_right - left), std::max(0, bottom - list_top), true);
    }
    fit_pages(sheet);
}

// ---- Date fields ----

static FieldValue date_value(double day) {
    FieldValue v{};
    v.number.type = ET_DOUBLE;
    v.number.value[0] = day;
    v.decimals = -1;
    v.field_type = 3;
    return v;
}

void findobj_date_field(QwHwnd field, int32_t day) {
    if (!field || wprop_get((uint64_t)field, FINDOBJ_DATE_PROP)) return;
    int64_t old = qw_set_window_long(field, GWL_WNDPROC, (int64_t)(intptr_t)findobj_date_field_proc);
    wprop_set((uint64_t)field, FINDOBJ_DATE_PROP, (uint64_t)old);
    FieldValue v = date_value(day);
    field_show_value((uint64_t)field, &v, nullptr);
}

int64_t findobj_date_field_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = (QwWndProc)(intptr_t)wprop_get((uint64_t)h, FINDOBJ_DATE_PROP);
    auto pass = [&] { return previous ? qw_call_window_proc(previous, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp); };
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        int64_t answer = pass();
        FieldValue v = date_value(0);
        v.editing = msg == WM_SETFOCUS;
        if (field_parse_text((uint64_t)h, &v) == 1) field_show_value((uint64_t)h, &v, nullptr);
        return answer;
    }
    case WM_CHAR:
        if (wprop_get((uint64_t)h, WPROP_FIELD_COMPLEX)) return 0;
        if (!field_key_ok((uint64_t)h, 0, (char16_t)wp, 3, -1)) return 0;
        return pass();
    case WM_KEYUP: return 0;
    case WM_DESTROY:
        if (previous) {
            qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)previous);
            wprop_set((uint64_t)h, FINDOBJ_DATE_PROP, 0);
            return qw_call_window_proc(previous, h, msg, wp, lp);
        }
        return qw_def_window_proc(h, msg, wp, lp);
    default: return pass();
    }
}

// ---- The class boxes ----

static bool class_has_parent(int cls) {
    for (int p = 0; p < GUI_CLASSES; p++)
        if (gui_may_own(p, GuiClassTable[p].kind, cls, GuiClassTable[cls].kind)) return true;
    return false;
}

// The class boxes flow below box 4296, each as wide as it and 14 high, rows 19 apart.
static void flow_class_boxes(QwHwnd page) {
    QwHwnd anchor = qw_get_dlg_item(page, FINDOBJ_BOX_CLASSES);
    if (!anchor) return;
    QwRect a = child_rect(page, anchor), client{};
    qw_get_client_rect(page, &client);
    int32_t w = std::max<int32_t>(qw_rect_width(a), 40), x = a.left, y = a.bottom + 10;
    for (int c = 0; c < GUI_CLASSES; c++) {
        QwHwnd box = qw_get_dlg_item(page, FINDOBJ_CLASS_BOX_FIRST + c);
        if (!box) continue;
        if (x > a.left && x + w > client.right) x = a.left, y += 19;
        qw_move_window(box, x, y, w, 14, false);
        x += w;
    }
}

void findobj_class_boxes(QwHwnd page) {
    std::vector<int> order;
    for (int c = 0; c < GUI_CLASSES; c++)
        if (GuiClassNameTable[c] && class_has_parent(c)) order.push_back(c);
    std::sort(order.begin(), order.end(), [](int a, int b) {
        return std::u16string(GuiClassNameTable[a]) < std::u16string(GuiClassNameTable[b]);
    });
    QwGdiObj font = (QwGdiObj)qw_send(page, WM_GETFONT, 0, 0);
    for (int c : order) {
        QwHwnd box = qw_create_window(0, u"Button", GuiClassNameTable[c], WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                      0, 0, 0, 0, page, (uint64_t)(FINDOBJ_CLASS_BOX_FIRST + c), 0);
        if (box && font) qw_send(box, WM_SETFONT, (uint64_t)font, 0);
    }
    flow_class_boxes(page);
}

// ---- Settings ----

void findobj_save_settings(QwHwnd sheet) {
    if (config_quiet_runtime()) return;
    config_write_int(u"Search\\Classes", (int32_t)(findobj_type_mask(sheet) & ~0x8000u));
    config_write_int(u"Search\\Flags", (int32_t)findobj_option_bits(sheet));
    for (const FindSetting &s : FindSettingTable) {
        QwHwnd c = findobj_control(sheet, s.field);
        if (!c) continue;
        char16_t text[255] = {};
        qw_get_window_text(c, text, 255);
        config_write_string((std::u16string(u"Search\\") + s.name).c_str(), text);
    }
}

static uint32_t setting_number(const char16_t *name, uint32_t dflt) {
    const char16_t *v = config_value(name);
    if (!v || !*v) return dflt;
    uint32_t n = 0;
    for (; *v >= u'0' && *v <= u'9'; v++) n = n * 10 + (uint32_t)(*v - u'0');
    return n;
}

void findobj_load_settings(QwHwnd sheet) {
    uint32_t classes = setting_number(u"Search\\Classes", FINDOBJ_DEFAULT_CLASSES);
    uint32_t flags = setting_number(u"Search\\Flags", FINDOBJ_DEFAULT_FLAGS);
    set_check(sheet, FINDOBJ_BOX_SYMBOL, (flags & 8) != 0);
    rule_symbol(sheet);
    for (uint32_t bit = 1; bit < 0xFFFF; bit <<= 1) set_check(sheet, (int32_t)bit, (classes & bit) != 0);
    for (int k = 0; k < 32; k++) {
        uint64_t id = 200 + (1ull << k);
        if (id <= 0x7FFFFFFF) set_check(sheet, (int32_t)id, (flags >> k) & 1);
    }
    rule_modified(sheet, 0);
    rule_size(sheet);
    rule_classes(sheet);
    for (const FindSetting &s : FindSettingTable) {
        const char16_t *v = config_value((std::u16string(u"Search\\") + s.name).c_str());
        QwHwnd c = findobj_control(sheet, s.field);
        if (c && v && *v) qw_set_window_text(c, v);
    }
    if (QwHwnd page = page_of(sheet, FINDOBJ_BOX_CASE)) search_flags_show(page);
    rule_text(sheet);
}

// ---- Opening an item ----

void findobj_open_item(QwHwnd list) {
    int row = (int)qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED);
    if (row < 0) return;
    char16_t name[EXPLORER_PATH_MAX] = {};
    objlist_item_fullname(list, row, name, EXPLORER_PATH_MAX);
    QwHwnd owner = qw_get_parent(list);
    if (!explorer_guard(0, findobj_state.scope)) return;
    enum { NOTHING, MISSING, PROPERTIES } outcome = NOTHING;
    int en = explorer_trap_run([&] {
        Word *s = findobj_resolve_name(name);
        int cls = s ? sym_class(s) : NC_UNDEFINED;
        if (cls == NC_UNDEFINED) {
            outcome = MISSING;
        } else if (cls == NC_NAMESPACE) {
            Word *space = ns_space_of(s[SYM_VALUE]);
            if (space && oo_script_source(ws_word(space), true)) explorer_edit_name(name);
            else outcome = PROPERTIES;
        } else if (cls == NC_VARIABLE || cls == NC_FUNCTION || cls == NC_OPERATOR) {
            explorer_edit_name(name);
        }
    });
    explorer_guard(1, findobj_state.scope);
    if (en) qw_message_box(owner, u"An error occurred during this process", u"Edit Items", MB_OK | MB_ICONERROR);
    else if (outcome == MISSING) qw_message_box(owner, u"This object does not exist", u"Search Error", MB_OK | MB_ICONERROR);
    else if (outcome == PROPERTIES && explorer_show_properties) explorer_show_properties(owner, name);
}

// ---- Find Now, New Search, the status ----

static void status_set(QwHwnd sheet, int part, const char16_t *text) {
    if (QwHwnd bar = qw_get_dlg_item(sheet, FINDOBJ_STATUS_ID)) qw_send(bar, SB_SETTEXTW, (uint64_t)part, (int64_t)(intptr_t)text);
}

static std::u16string findwin_decimal(int64_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

static void status_selection(QwHwnd sheet) {
    QwHwnd list = findobj_list(sheet);
    if (!list) return;
    int selected = objlist_selected_count(list);
    uint64_t bytes = selected ? objlist_selected_bytes(list, findobj_state.scope) : 0;
    std::u16string text = bytes == (uint64_t)-1 ? u"Unknown bytes selected" : findwin_decimal((int64_t)bytes) + u" bytes selected";
    status_set(sheet, 1, text.c_str());
}

static QwHwnd create_list(QwHwnd sheet) {
    QwHwnd list = qw_create_window(FINDOBJ_EX_CLIENTEDGE, u"SysListView32", u"",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHAREIMAGELISTS | LVS_SHOWSELALWAYS,
                                   0, 0, 0, 0, sheet, FINDOBJ_LIST_ID, 0);
    if (!list) return 0;
    objlist_set_view(list, findobj_state.view, 0);
    qw_send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    if (QwGdiObj font = ide_font()) qw_send(list, WM_SETFONT, (uint64_t)font, 0);
    if (explorer_small_images()) qw_send(list, LVM_SETIMAGELIST, FINDOBJ_IMAGES_SMALL, (int64_t)explorer_small_images());
    if (explorer_large_images()) qw_send(list, LVM_SETIMAGELIST, FINDOBJ_IMAGES_NORMAL, (int64_t)explorer_large_images());
    objlist_insert_columns(list, FINDOBJ_LIST_KEY);
    QwRect client{};
    qw_get_client_rect(sheet, &client);
    QwHwnd status = qw_create_window(0, u"msctls_statusbar32", u"", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                     dpi_scale(FINDOBJ_STATUS_H), sheet, FINDOBJ_STATUS_ID, 0);
    if (status) {
        int32_t parts[2] = {client.right * 3 / 4, -1};
        qw_send(status, SB_SETPARTS, 2, (int64_t)(intptr_t)parts);
    }
    QwRect w{};
    qw_get_window_rect(sheet, &w);
    qw_set_window_pos(sheet, 0, 0, 0, qw_rect_width(w), qw_rect_height(w) + dpi_scale(FINDOBJ_GROWTH),
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    findobj_layout(sheet);
    return list;
}

static void find_now(QwHwnd sheet) {
    findobj_state.stop = 0;
    findobj_set_buttons(sheet, 1);
    QwHwnd list = findobj_list(sheet);
    if (!list) list = create_list(sheet);
    QwHwnd status = qw_get_dlg_item(sheet, FINDOBJ_STATUS_ID);
    if (status) {
        qw_send(status, SB_SIMPLE, 1, 0);
        status_set(sheet, 0, u"");
        if (QwGdiObj font = ide_font()) qw_send(status, WM_SETFONT, (uint64_t)font, 0);
    }
    if (list) qw_send(list, LVM_DELETEALLITEMS, 0, 0);
    status_set(sheet, 1, u"0 bytes selected");
    findobj_run_search(sheet);
    if (!qw_is_window(sheet)) return;  // closed while searching
    findobj_set_buttons(sheet, 0);
    if ((status = qw_get_dlg_item(sheet, FINDOBJ_STATUS_ID))) {
        qw_send(status, WM_SETFONT, 0, 0);
        qw_send(status, SB_SIMPLE, 0, 0);
    }
    list = findobj_list(sheet);
    int64_t n = list ? qw_send(list, LVM_GETITEMCOUNT, 0, 0) : 0;
    std::u16string text = findwin_decimal(n) + u" object(s) found in " + (findobj_state.scope ? u"Global Scope" : u"Local Scope");
    status_set(sheet, 0, text.c_str());
    if (list) qw_invalidate_rect(list, nullptr, true);
}

static void new_search(QwHwnd sheet) {
    if (QwHwnd list = findobj_list(sheet)) {
        qw_send(list, LVM_DELETEALLITEMS, 0, 0);
        status_set(sheet, 1, u"0 bytes selected");
    }
    findobj_load_settings(sheet);
}

// ---- Commands ----

static void find_error_box(const char16_t *text, QwHwnd window) {
    qw_message_box(window, text, u"Find Error", MB_OK | MB_ICONERROR);
}

static bool idle_for(QwHwnd sheet, const char16_t *verb) { return explorer_busy_check(verb, sheet, find_error_box) != 0; }

// The settings, the list's columns and the window's rectangle, while the pages are still there.
static void save_all(QwHwnd sheet) {
    if (findobj_state.saved || config_quiet_runtime()) return;
    findobj_state.saved = true;
    findobj_save_settings(sheet);
    if (QwHwnd list = findobj_list(sheet)) objlist_save_columns(list, FINDOBJ_LIST_KEY);
    QwRect r{};
    qw_get_window_rect(sheet, &r);
    ConfigRect c{r.left, r.top, r.right, r.bottom};
    config_save_window_rect(&c, FINDOBJ_RECT_KEY);
}

static void close_sheet(QwHwnd sheet) {
    findobj_stop();
    save_all(sheet);
    qw_destroy_window(sheet);
}

static void set_view(QwHwnd sheet, int32_t view) {
    QwHwnd list = findobj_list(sheet);
    if (list && !config_quiet_runtime()) objlist_save_columns(list, FINDOBJ_LIST_KEY);
    findobj_state.view = view;
    if (list) objlist_set_view(list, view, 1);
    objlist_save_mode(FINDOBJ_LIST_KEY, view);
    if (findobj_state.toolbar) qw_send(findobj_state.toolbar, TB_CHECKBUTTON, (uint64_t)view, 1);
}

static void arrange(QwHwnd sheet, int32_t mode) {
    QwHwnd list = findobj_list(sheet);
    if (!list || !idle_for(sheet, u"sort")) return;
    if (findobj_state.toolbar) qw_send(findobj_state.toolbar, TB_CHECKBUTTON, (uint64_t)findobj_state.arrange, 0);
    if (mode == findobj_state.arrange) findobj_state.descending = !findobj_state.descending;
    objlist_set_sort_arrow(list, findobj_state.arrange, -1);
    findobj_state.arrange = mode;
    uint32_t flags = (findobj_state.descending ? OBJLIST_DESCENDING : 0) | (findobj_state.scope ? OBJLIST_GUARDED : 0);
    objlist_sort_and_mark(list, mode, flags);
    if (findobj_state.toolbar) qw_send(findobj_state.toolbar, TB_CHECKBUTTON, (uint64_t)mode, 1);
}

static void set_scope(QwHwnd sheet, int32_t scope) {
    if (!findobj_list(sheet)) {
        findobj_state.scope = scope;
        return;
    }
    if (scope == findobj_state.scope) return;
    if (qw_message_box(sheet, u"Changing scope will force a new search.\nContinue?", u"Find Objects -- changing scope",
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    findobj_state.scope = scope;
    find_now(sheet);
}

static void after_delete(QwHwnd) {
    explorer_refresh_if_shown();
    findobj_refresh();
}

void findobj_command(QwHwnd sheet, int32_t command, QwHwnd control, int32_t notification) {
    (void)control;
    QwHwnd list = findobj_list(sheet);
    int scope = findobj_state.scope;
    switch (command) {
    case 1: qw_send(sheet, WM_CLOSE, 0, 0); return;
    case 2: case FINDOBJ_CLOSE: case 170: case 171: close_sheet(sheet); return;
    case 8: case 16: rule_fns_ops(sheet); return;
    case 11: if (list && idle_for(sheet, u"edit")) explorer_edit_selected(list, scope); return;
    case 12:
        if (list && idle_for(sheet, u"delete") && explorer_delete_selected(list, scope)) after_delete(sheet);
        return;
    case 13: if (list && idle_for(sheet, u"move")) explorer_copy_selected(list, 1, scope); return;
    case 14: if (list && idle_for(sheet, u"copy")) explorer_copy_selected(list, 0, scope); return;
    case 21: if (list && idle_for(sheet, u"show properties")) explorer_properties_selected(list); return;
    case 31: if (list) objlist_select_all(list, 1); return;
    case 32: if (list) objlist_invert_selection(list); return;
    case 36: if (list && idle_for(sheet, u"print")) explorer_print_selected(list, scope); return;
    case 37: config_dialog_show(13, sheet, 0); return;
    case FINDOBJ_FIND_NOW:
        if (!findobj_state.searching) find_now(sheet);
        return;
    case FINDOBJ_STOP: findobj_stop(); return;
    case FINDOBJ_NEW_SEARCH: new_search(sheet); return;
    case FINDOBJ_BOX_CASE: search_flag_toggle(page_of(sheet, command), command, FRF_CASE); return;
    case FINDOBJ_BOX_REGEX: search_flag_toggle(page_of(sheet, command), command, FRF_REGEX); return;
    case FINDOBJ_BOX_WORD: search_flag_toggle(page_of(sheet, command), command, FRF_WORD); return;
    case FINDOBJ_BOX_WRAP: search_flag_toggle(page_of(sheet, command), command, FRF_WRAP); return;
    case FINDOBJ_BOX_SYMBOL: rule_symbol(sheet); return;
    case FINDOBJ_BOX_MONTHS: case FINDOBJ_BOX_DAYS: case FINDOBJ_BOX_MODIFIED: case FINDOBJ_BOX_BETWEEN:
    case FINDOBJ_BOX_ANY_TIME:
        rule_modified(sheet, command);
        return;
    case 520: case 521: set_scope(sheet, command == 520 ? 1 : 0); return;
    case FINDOBJ_BOX_SIZE: rule_size(sheet); return;
    case FINDOBJ_BOX_CLASSES: rule_classes(sheet); return;
    case FINDOBJ_BOX_ALL_CLASSES: set_all_classes(sheet); return;
    case FINDOBJ_SEARCH_TEXT:
        if (notification == CBN_SELCHANGE) search_history_pick(page_of(sheet, command), command);
        else if (notification == CBN_EDITCHANGE) rule_text(sheet);
        return;
    default: break;
    }
    if (command >= 501 && command <= 504) set_view(sheet, command);
    else if (command >= 505 && command <= 512) arrange(sheet, command);
    else if (command >= 800 && command <= 810 && list) objlist_toggle_column(list, command - 800);
}

// ---- Menus ----

static void init_menu(QwHwnd sheet, QwMenu menu) {
    QwHwnd list = findobj_list(sheet);
    for (int i = 0; i < qw_get_menu_item_count(menu); i++)
        if (qw_get_menu_item_id(menu, i) == 800) {
            if (list) objlist_columns_menu(list, menu, 800);
            else {
                while (qw_get_menu_item_count(menu) > 0) qw_delete_menu(menu, 0, MF_BYPOSITION);
                qw_append_menu(menu, MF_STRING, 800, u"(none)");
            }
            return;
        }
    bool busy = explorer_busy(), selected = list && objlist_selected_count(list) > 0;
    bool dialog = wsview_config_dialog_open && wsview_config_dialog_open();
    auto on = [&](int32_t id, bool yes) { qw_enable_menu_item(menu, (uint32_t)id, MF_BYCOMMAND | (yes ? MF_ENABLED : MF_GRAYED)); };
    for (int32_t id : {12, 11, 21}) on(id, selected && !busy);
    on(36, selected && !busy && !dialog);
    on(37, !busy && !dialog);
    qw_check_menu_radio_item(menu, 520, 521, findobj_state.scope ? 520 : 521, MF_BYCOMMAND);
    qw_check_menu_radio_item(menu, 505, 509, (uint32_t)findobj_state.arrange, MF_BYCOMMAND);
    qw_check_menu_radio_item(menu, 501, 504, (uint32_t)findobj_state.view, MF_BYCOMMAND);
}

// ---- The sheet ----

static void destroy_own_buttons(QwHwnd sheet) {
    for (uint64_t id : {(uint64_t)IDOK, (uint64_t)IDCANCEL, ID_APPLY_NOW, (uint64_t)IDHELP})
        if (QwHwnd b = qw_get_dlg_item(sheet, (int32_t)id)) qw_destroy_window(b);
}

static void sheet_init(QwHwnd sheet) {
    qw_set_window_long(sheet, GWL_STYLE, qw_get_window_long(sheet, GWL_STYLE) | WS_CLIPCHILDREN);
    findobj_state.painted = false;
    ConfigRect saved{};
    if (config_load_window_rect(FINDOBJ_RECT_KEY, &saved)) {
        findobj_state.saved_left = saved.left, findobj_state.saved_top = saved.top;
        findobj_state.saved_right = saved.right, findobj_state.saved_bottom = saved.bottom;
        findobj_state.rect_pending = true;
    }
    QwGdiObj font = (QwGdiObj)qw_send(sheet, WM_GETFONT, 0, 0);
    for (int i = 0; i < 4; i++) {
        QwRect r = qw_dlg_units_to_pixels(260, 40 + 20 * i, 45, 14);
        QwHwnd b = qw_create_window(0, u"Button", FINDOBJ_BUTTON_TEXTS[i],
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                    r.left, r.top, qw_rect_width(r), qw_rect_height(r), sheet,
                                    (uint64_t)FINDOBJ_BUTTON_IDS[i], 0);
        if (b && font) qw_send(b, WM_SETFONT, (uint64_t)font, 0);
    }
    destroy_own_buttons(sheet);
    findobj_state.rebar = rebar_create(sheet);
    // The menu in a band of the coolbar (the window's own menu without one).
    findobj_state.band = 0;
    if (QwMenu menu = res_load_menu(RES_LIBRARY, u"#1205"))
        if (!qw_send(sheet, FINDOBJ_MSG_MENU, 0, (int64_t)menu)) {
            findobj_state.band = findobj_state.rebar ? menuband_create(menu, findobj_state.rebar) : 0;
            if (findobj_state.band) {
                findobj_state.menu = menu;  // the band's: freed with the window
                rebar_add_band(findobj_state.rebar, findobj_state.band, EXPLORER_BAND_STYLE, 0, EXPLORER_BAND_HEIGHT, MENUBAND_ID, 0);
            } else {
                qw_set_menu(sheet, menu);
            }
        }
    findobj_state.view = objlist_load_mode(FINDOBJ_LIST_KEY, findobj_state.view);
    std::vector<QwTbButton> buttons = findobj_tool_buttons();
    findobj_state.toolbar = toolbar_create(sheet, findobj_state.rebar, buttons.data(), (int)buttons.size(), WS_VISIBLE, true);
    if (findobj_state.rebar && findobj_state.toolbar) {
        rebar_add_band(findobj_state.rebar, findobj_state.toolbar, findobj_state.band ? RBBS_BREAK : 0, 0, dpi_scale(38),
                       EXPLORER_TOOLBAR_ID, -1);
        qw_show_window(findobj_state.rebar, SW_SHOWNORMAL);
    }
    if (findobj_state.toolbar) {
        qw_send(findobj_state.toolbar, TB_CHECKBUTTON, (uint64_t)findobj_state.view, 1);
        qw_send(findobj_state.toolbar, TB_CHECKBUTTON, (uint64_t)findobj_state.arrange, 1);
    }
    QwRect before{};
    qw_get_window_rect(sheet, &before);
    // Each page from the last to the first: the sheet ends on Name/Location.
    for (int i = 2; i >= 0; i--) {
        qw_send(sheet, PSM_SETCURSEL, (uint64_t)i, 0);
        findobj_state.pages[i] = (QwHwnd)qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    }
    // The tab control holds every page control, below the tool bar.
    QwHwnd tab = qw_get_dlg_item(sheet, FINDOBJ_TAB_ID);
    int32_t top = top_bar_bottom(sheet);
    if (tab) {
        QwRect t = child_rect(sheet, tab), area = t;
        qw_send(tab, TCM_ADJUSTRECT, 0, (int64_t)(intptr_t)&area);
        int32_t right = 0, bottom = 0;
        for (QwHwnd page : findobj_state.pages) {
            if (!page) continue;
            for (QwHwnd c = qw_get_window(page, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
                QwRect r = child_rect(page, c);
                right = std::max(right, r.right), bottom = std::max(bottom, r.bottom);
            }
        }
        int32_t width = std::max(qw_rect_width(t), area.left - t.left + right + FINDOBJ_GAP);
        int32_t height = std::max(qw_rect_height(t), area.top - t.top + bottom + FINDOBJ_GAP);
        qw_move_window(tab, t.left, t.top + top, width, height, true);
    }
    findobj_set_buttons(sheet, 0);
    if (QwGdiObj icon = res_load_icon(u"aplIcon")) {
        qw_send(sheet, WM_SETICON, ICON_SMALL, (int64_t)icon);
        qw_send(sheet, WM_SETICON, ICON_BIG, (int64_t)icon);
    }
    // The width the buttons need beside the tab control; the height down to 10 below it.
    QwRect w{}, client{};
    qw_get_window_rect(sheet, &w);
    qw_get_client_rect(sheet, &client);
    int32_t frame_w = qw_rect_width(w) - client.right, frame_h = qw_rect_height(w) - client.bottom;
    int32_t need_w = 0, need_h = 0;
    if (tab) {
        QwRect t = child_rect(sheet, tab);
        QwHwnd b = qw_get_dlg_item(sheet, FINDOBJ_FIND_NOW);
        int32_t bw = b ? qw_rect_width(child_rect(sheet, b)) : 0;
        need_w = t.right + FINDOBJ_GAP + bw + FINDOBJ_GAP + frame_w;
        need_h = t.bottom + FINDOBJ_GAP + frame_h;
    }
    int32_t width = std::max({qw_rect_width(w), qw_rect_width(before), need_w});
    qw_set_window_pos(sheet, 0, 0, 0, width, std::max(need_h, 1), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    findobj_layout(sheet);
    explorer_check_find_button(true);
    dlg_attach(sheet, FINDOBJ_RECT_KEY, DLG_NO_RECT, 0);
}

static void sheet_destroyed(QwHwnd sheet) {
    // Destroyed by another way than Close (its owner going): saved here when the pages remain.
    if (findobj_control(sheet, FINDOBJ_NAMED)) save_all(sheet);
    findobj_state.window = 0;
    jwm_find_objects_hwnd = 0;
    findobj_state.rebar = findobj_state.toolbar = findobj_state.band = 0;
    if (findobj_state.menu) qw_destroy_menu(findobj_state.menu);  // the band's, which no window frees
    findobj_state.menu = 0;
    for (QwHwnd &p : findobj_state.pages) p = 0;
    findobj_state.stop = 1;
    explorer_check_find_button(false);
}

static int64_t sheet_notify(QwHwnd sheet, QwNmhdr *nm) {
    if (menuband_notify(findobj_state.band, nm)) return 0;
    QwHwnd list = findobj_list(sheet);
    if (nm->from == qw_get_dlg_item(sheet, FINDOBJ_TAB_ID) && nm->code == TCN_SELCHANGE) {
        int64_t answer = qw_call_window_proc(findobj_state.sheet_proc, sheet, WM_NOTIFY, nm->id, (int64_t)(intptr_t)nm);
        if (QwHwnd page = (QwHwnd)qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0))
            for (QwHwnd c = qw_get_window(page, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
                if ((qw_get_window_long(c, GWL_STYLE) & WS_TABSTOP) && qw_is_window_visible(c) && qw_is_window_enabled(c)) {
                    qw_set_focus(c);
                    break;
                }
        return answer;
    }
    if (nm->code == TTN_GETDISPINFOW) {
        QwNmTtDispInfo *d = reinterpret_cast<QwNmTtDispInfo *>(nm);
        explorer_tooltip_text((int32_t)nm->id, d->buffer);
        return 0;
    }
    if (!list) return qw_call_window_proc(findobj_state.sheet_proc, sheet, WM_NOTIFY, nm->id, (int64_t)(intptr_t)nm);
    if (nm->code == HDN_ITEMCLICKW && qw_get_parent(nm->from) == list) {
        QwNmHeader *h = reinterpret_cast<QwNmHeader *>(nm);
        if (h->button == 0) {
            int cmd = objlist_sort_id_of_column(h->item);
            if (cmd > 0) qw_send(sheet, WM_COMMAND, (uint64_t)cmd, 0);
        }
        return 0;
    }
    if (nm->from != list) return qw_call_window_proc(findobj_state.sheet_proc, sheet, WM_NOTIFY, nm->id, (int64_t)(intptr_t)nm);
    switch (nm->code) {
    case LVN_GETDISPINFOW: {
        QwNmLvDispInfo *d = reinterpret_cast<QwNmLvDispInfo *>(nm);
        char16_t name[EXPLORER_PATH_MAX] = {};
        objlist_item_fullname(list, d->item.item, name, EXPLORER_PATH_MAX);
        objlist_fill_cell(sheet, &d->item, name, findobj_state.scope);
        return 0;
    }
    case LVN_ITEMCHANGED: status_selection(sheet); return 0;
    case LVN_BEGINDRAG:
    case LVN_BEGINRDRAG:
        objlist_drag(list, reinterpret_cast<QwNmListView *>(nm)->item, nm->code == LVN_BEGINRDRAG, (uint32_t)findobj_state.scope);
        return 0;
    case NM_DBLCLK: if (idle_for(sheet, u"show")) findobj_open_item(list); return 0;
    default: return 0;
    }
}

// The list's name requests: the full name (Location "." Name) or the Location of a row.
static int64_t row_name(QwHwnd sheet, ObjListNameRequest *r, bool full) {
    QwHwnd list = findobj_list(sheet);
    if (!r || !r->buffer || r->length <= 0) return 0;
    r->buffer[0] = 0;
    if (!list) return 0;
    char16_t location[EXPLORER_PATH_MAX] = {}, name[EXPLORER_NAME_MAX] = {};
    QwLvItem it{};
    it.sub_item = 2;
    it.text = location;
    it.text_max = EXPLORER_PATH_MAX;
    qw_send(list, LVM_GETITEMTEXTW, (uint64_t)r->item, (int64_t)(intptr_t)&it);
    std::u16string text = location;
    if (full) {
        it.sub_item = 0;
        it.text = name;
        it.text_max = EXPLORER_NAME_MAX;
        qw_send(list, LVM_GETITEMTEXTW, (uint64_t)r->item, (int64_t)(intptr_t)&it);
        if (text.size() + 1 < (size_t)r->length - 1) text += u".";
        text += name;
    }
    size_t n = std::min(text.size(), (size_t)r->length - 1);
    std::copy(text.begin(), text.begin() + (ptrdiff_t)n, r->buffer);
    r->buffer[n] = 0;
    return (int64_t)n;
}

int64_t findobj_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc base = findobj_state.sheet_proc;
    auto pass = [&] { return base ? qw_call_window_proc(base, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp); };
    switch (msg) {
    case WM_INITDIALOG: sheet_init(h); return 1;
    case WM_COMMAND: {
        int32_t id = (int32_t)(wp & 0xFFFF), code = (int32_t)((wp >> 16) & 0xFFFF);
        findobj_command(h, id, (QwHwnd)lp, code);
        return 0;
    }
    case WM_CLOSE: close_sheet(h); return 0;
    case WM_SIZE: pass(); findobj_layout(h); return 0;
    case WM_SIZING: {
        if (findobj_list(h)) return pass();
        QwRect *r = reinterpret_cast<QwRect *>(lp), now{};
        qw_get_window_rect(h, &now);
        if (r && (wp == 3 || wp == 4 || wp == 5)) r->top = now.top;      // a top edge: the top stays
        if (r && (wp == 6 || wp == 7 || wp == 8)) r->bottom = now.bottom;  // a bottom edge: the bottom stays
        return 1;
    }
    case WM_NCPAINT:
        if (findobj_state.rect_pending) {
            findobj_state.rect_pending = false;
            QwRect r{};
            qw_get_window_rect(h, &r);
            qw_set_window_pos(h, 0, findobj_state.saved_left, findobj_state.saved_top,
                              findobj_state.saved_right - findobj_state.saved_left, qw_rect_height(r),
                              SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (!findobj_state.painted) {
            findobj_state.painted = true;
            wnd_snap_to_default_button(h);  // the pointer on the default button, when the system asks
        }
        return pass();
    case WM_NCHITTEST: {
        QwPoint p{(int32_t)(int16_t)(lp & 0xFFFF), (int32_t)(int16_t)((lp >> 16) & 0xFFFF)};
        if (int32_t hit = sheet_hit_test(h, p)) return hit;
        return pass();
    }
    case WM_NCLBUTTONDOWN:
        // A sizing border: the system's size loop for that edge or corner.
        if (wp >= HTLEFT && wp <= HTBOTTOMRIGHT) {
            qw_send(h, WM_SYSCOMMAND, SC_SIZE + (wp - HTLEFT + 1), lp);
            return 0;
        }
        return pass();
    case DM_GETDEFID: {
        int32_t id = findobj_state.searching ? FINDOBJ_STOP : FINDOBJ_FIND_NOW;
        return DC_HASDEFID << 16 | id;
    }
    case WM_INITMENUPOPUP: init_menu(h, (QwMenu)wp); return 0;
    case WM_MENUCHAR:  // a key the open menu does not know: the band's menus
        if (menuband_key(findobj_state.band, (uint32_t)(wp & 0xFFFF))) return (int64_t)1 << 16;  // MNC_CLOSE
        return pass();
    case WM_SYSCOMMAND:  // Alt and a key: the band's menu it marks
        if ((wp & 0xFFF0) == SC_KEYMENU && lp && menuband_key(findobj_state.band, (uint32_t)lp)) return 0;
        return pass();
    case WM_CONTEXTMENU: {
        QwHwnd list = findobj_list(h);
        if (list && (QwHwnd)wp == list && objlist_selected_count(list) > 0)
            popup_menu_show(h, u"#1210", (int32_t)(int16_t)(lp & 0xFFFF), (int32_t)(int16_t)((lp >> 16) & 0xFFFF));
        return 0;
    }
    case WM_NOTIFY: return sheet_notify(h, reinterpret_cast<QwNmhdr *>(lp));
    case WM_SETFONT:
        for (int32_t id : {FINDOBJ_LIST_ID, FINDOBJ_NAMED, FINDOBJ_LOOK_IN, FINDOBJ_SEARCH_TEXT})
            if (QwHwnd c = findobj_control(h, id)) qw_send(c, WM_SETFONT, wp, lp);
        return pass();
    case FINDOBJ_MSG_FONT: qw_send(h, WM_SETFONT, wp, 1); return 0;
    case FINDOBJ_MSG_MENU: return 0;
    case FINDOBJ_MSG_CHANGED:
        if (!findobj_state.scope) {
            findobj_refresh();
            if (qw_get_dlg_item(h, FINDOBJ_STATUS_ID)) status_set(h, 0, u"");
        }
        return 1;
    case FINDOBJ_MSG_OPTIONS:
        if (QwHwnd page = page_of(h, FINDOBJ_BOX_CASE)) search_flags_show(page);
        return 0;
    case FINDOBJ_MSG_DESTROY: close_sheet(h); return 0;
    case WSM_ITEM_FULLNAME: return row_name(h, reinterpret_cast<ObjListNameRequest *>(lp), true);
    case WSM_LOCATION: return row_name(h, reinterpret_cast<ObjListNameRequest *>(lp), false);
    case WM_DESTROY: sheet_destroyed(h); return pass();
    default: return pass();
    }
}

// ---- The pages ----

static void page_init(QwHwnd page) {
    QwHwnd sheet = qw_get_parent(page);
    if (qw_get_dlg_item(page, FINDOBJ_BOX_CLASSES)) findobj_class_boxes(page);
    if (QwHwnd combo = qw_get_dlg_item(page, FINDOBJ_SEARCH_TEXT)) {
        history_fill_combo(combo, search_history);
        const char32_t *text = nullptr;
        Word n = jwm_get_search_text(&text);
        edit_set_chars32(combo, text, (size_t)n);
    }
    int32_t today = findobj_today();
    if (QwHwnd f = qw_get_dlg_item(page, FINDOBJ_DATE_FROM)) findobj_date_field(f, today - 30);
    if (QwHwnd f = qw_get_dlg_item(page, FINDOBJ_DATE_TO)) findobj_date_field(f, today);
    for (auto pair : {std::pair<int32_t, int32_t>{FINDOBJ_DAYS, FINDOBJ_DAYS_UPDOWN}, {FINDOBJ_MONTHS, FINDOBJ_MONTHS_UPDOWN}}) {
        QwHwnd buddy = qw_get_dlg_item(page, pair.first);
        if (!buddy) continue;
        QwHwnd ud = qw_create_window(0, u"msctls_updown32", u"", WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT,
                                     0, 0, 0, 0, page, (uint64_t)pair.second, 0);
        if (!ud) continue;
        qw_send(ud, UDM_SETBUDDY, (uint64_t)buddy, 0);
        qw_send(ud, UDM_SETRANGE32, 0, 999);
        qw_send(ud, UDM_SETPOS32, 0, 1);
    }
    findobj_load_settings(sheet);
    qw_post(page, FINDOBJ_MSG_SUBCLASS_FIELDS, 0, 0);
}

int64_t findobj_page_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG: page_init(h); return 1;
    case FINDOBJ_MSG_SUBCLASS_FIELDS:
        for (int32_t id : {FINDOBJ_NAMED, FINDOBJ_LOOK_IN})
            if (QwHwnd f = qw_get_dlg_item(h, id)) edit_subclass_install(f);
        if (QwHwnd combo = qw_get_dlg_item(h, FINDOBJ_SEARCH_TEXT)) {
            edit_subclass_install(combo_edit_control(combo));
            if (QwGdiObj font = ide_font()) qw_send(combo, WM_SETFONT, (uint64_t)font, 1);
        }
        return 1;
    case WM_SIZE: {
        QwRect client{};
        qw_get_client_rect(h, &client);
        for (int32_t id : {FINDOBJ_NAMED, FINDOBJ_LOOK_IN, FINDOBJ_SEARCH_TEXT})
            if (QwHwnd c = qw_get_dlg_item(h, id)) {
                QwRect r = child_rect(h, c);
                qw_move_window(c, r.left, r.top, std::max(0, client.right - 10 - r.left), qw_rect_height(r), true);
            }
        flow_class_boxes(h);
        return 0;
    }
    case WM_COMMAND:
        // The page's controls are the sheet's commands.
        if (QwHwnd sheet = qw_get_parent(h)) findobj_command(sheet, (int32_t)(wp & 0xFFFF), (QwHwnd)lp, (int32_t)((wp >> 16) & 0xFFFF));
        return 1;
    case WM_NOTIFY: {
        const QwPshNotify *n = reinterpret_cast<const QwPshNotify *>(lp);
        if (n && n->hdr.code == PSN_QUERYCANCEL) qw_post(qw_get_parent(h), FINDOBJ_MSG_DESTROY, 0, 0);
        return 0;
    }
    default: return 0;
    }
}

// ---- Opening ----

static int32_t findobj_sheet_callback(QwHwnd sheet, uint32_t msg, int64_t) {
    if (msg != PSCB_INITIALIZED || !sheet) return 0;
    findobj_state.window = sheet;
    jwm_find_objects_hwnd = (int32_t)sheet;
    findobj_state.sheet_proc = (QwWndProc)(intptr_t)qw_set_window_long(sheet, GWL_WNDPROC, (int64_t)(intptr_t)findobj_wndproc);
    qw_send(sheet, WM_INITDIALOG, 0, 0);
    return 0;
}

int findobj_open() {
    if (findobj_state.window && qw_is_window(findobj_state.window)) {
        qw_show_window(findobj_state.window, SW_SHOWNORMAL);
        qw_set_active_window(findobj_state.window);
        qw_set_focus(findobj_state.window);
        return 0;
    }
    uint8_t *templates[3] = {nullptr, nullptr, nullptr};
    bool all = true;
    for (int i = 0; i < 3; i++) {
        size_t n = 0;
        templates[i] = res_find(RES_LIBRARY, RES_T_DIALOG, FindPageTable[i].tmpl, &n);
        all = all && templates[i];
    }
    if (all) {
        QwPropSheetPage pages[3];
        for (int i = 0; i < 3; i++)
            pages[i] = QwPropSheetPage{sizeof(QwPropSheetPage), PSP_DLGINDIRECT | PSP_USETITLE, templates[i],
                                       FindPageTable[i].title, findobj_page_proc, 0, nullptr, nullptr, nullptr};
        QwPropSheetHeader psh{sizeof(QwPropSheetHeader),
                              PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_USECALLBACK | PSH_NOAPPLYNOW,
                              0, FINDOBJ_TITLE, 3, 2, pages, nullptr, findobj_sheet_callback, 0, 0};
        findobj_state.stop = 0;
        findobj_state.searching = 0;
        findobj_state.saved = false;
        qw_property_sheet(&psh);
    }
    for (uint8_t *t : templates) free(t);
    return 1;
}

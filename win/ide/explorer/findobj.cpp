// The Find Objects search (see findobj.h).
#include "ide/explorer/findobj.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "com/idn.h"
#include "editor/findrepdlg.h"
#include "gui/guiobj.h"
#include "gui/props/fieldvalue.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/findwin.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/objsearch.h"
#include "memory/textsearch.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/errtext.h"

static const int FINDOBJ_TEXT_MAX = 255;    // characters read from a criteria field
static const int FINDOBJ_NUMBER_MAX = 30;   // characters of a size field
static const int32_t FINDOBJ_MESSAGE_WIDTH = 100;

// The depth of the spaces entered by the running search (1: the space it started in), and its
// request (null between searches).
static int findobj_depth;
static ObjSearchRequest *findobj_request;

// ---- The request ----

static std::u32string field_text32(QwHwnd window, int32_t id) {
    QwHwnd c = findobj_control(window, id);
    if (!c) return std::u32string();
    std::u32string t = findrep_control_text(c);
    if (t.size() > (size_t)FINDOBJ_TEXT_MAX) t.resize(FINDOBJ_TEXT_MAX);
    return t;
}

uint32_t findobj_type_mask(QwHwnd window) {
    uint32_t mask = 0;
    for (uint32_t bit = 1; bit < 0xFFFF; bit <<= 1)
        if (findobj_checked(window, (int32_t)bit)) mask |= bit;
    if (mask & 0x200) mask |= 0x8000;
    return mask;
}

uint32_t findobj_option_bits(QwHwnd window) {
    uint32_t bits = 0;
    for (int k = 0; k < 32; k++) {
        uint64_t id = 200 + (1ull << k);
        if (id <= 0x7FFFFFFF && findobj_checked(window, (int32_t)id)) bits |= 1u << k;
    }
    return bits;
}

uint32_t findobj_search_flags(QwHwnd window) {
    uint32_t f = 0;
    if (!findobj_checked(window, FINDOBJ_BOX_CASE)) f |= OBJSEARCH_IGNORE_CASE;
    if (findobj_checked(window, FINDOBJ_BOX_REGEX)) f |= OBJSEARCH_REGEX;
    if (findobj_checked(window, FINDOBJ_BOX_WORD)) f |= OBJSEARCH_WHOLE;
    if (findobj_checked(window, FINDOBJ_BOX_SYMBOL)) f |= OBJSEARCH_SOURCE_LINES;
    if (findobj_checked(window, FINDOBJ_BOX_SESSION)) f |= OBJSEARCH_SESSION_FIRST;
    if (findobj_checked(window, FINDOBJ_BOX_CLASSES)) f |= OBJSEARCH_GUI_FILTER;
    return f;
}

// The leading integer of a field: blanks, a sign, digits; 0 without digits.
static int64_t field_integer(QwHwnd window, int32_t id) {
    char16_t text[FINDOBJ_NUMBER_MAX + 1] = {};
    if (QwHwnd c = findobj_control(window, id)) qw_get_window_text(c, text, FINDOBJ_NUMBER_MAX + 1);
    const char16_t *p = text;
    while (*p == u' ') p++;
    bool negative = *p == u'-';
    if (*p == u'-' || *p == u'+') p++;
    int64_t v = 0;
    for (; *p >= u'0' && *p <= u'9' && v < 0x7FFFFFFF; p++) v = v * 10 + (*p - u'0');
    return negative ? -v : v;
}

// ---- Dates ----

int32_t findobj_today() { return idn_from_time((int64_t)time(nullptr)); }

int64_t idn_to_time(int32_t day) {
    if (day < 1) return -1;
    return time_from_idn(day);
}

int32_t idn_months_back(int32_t d, int32_t n) {
    static const int32_t C[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int year = 0, month0 = 0, day = 0;
    day1600_to_date(d + IDN_DAY1600_SHIFT, &year, &month0, &day);
    int32_t M = month0 + 1, Y = year, month = 0;
    if (n < M) {
        month = M - n;
    } else {
        int32_t t = n - M;
        Y = Y - 1 - t / 12;
        month = 12 - t % 12;
    }
    int64_t y = Y - 1600, yl = month <= 2 ? y - 1 : y;
    int64_t total = 365 * y + day + C[month - 1] + (int64_t)(0.25 * (double)yl) - (int64_t)(0.01 * (double)yl) +
                    (int64_t)(0.0025 * (double)yl);
    if (total < 0) return (int32_t)total;
    return (int32_t)(total - 109572);
}

// A date field's day number (other, when the value is neither a number nor a decimal); false
// when the field is empty or does not parse.
static bool date_field_day(QwHwnd window, int32_t id, int32_t other, int32_t *day) {
    QwHwnd c = findobj_control(window, id);
    if (!c || qw_get_window_text_length(c) == 0) return false;
    FieldValue v{};
    v.decimals = -1;
    v.field_type = 3;
    if (field_parse_text((uint64_t)c, &v) != 1) return false;
    if (v.number.type >= 1 && v.number.type <= 5) *day = (int32_t)v.number.value[0];
    else if (v.number.type == ET_DEC128) *day = decQuadToInt32(&v.number.dec, dec_context(), DEC_ROUND_DOWN);
    else *day = other;
    return true;
}

bool findobj_date_window(QwHwnd window, int32_t *from, int32_t *to) {
    *from = *to = -1;
    if (!findobj_checked(window, FINDOBJ_BOX_MODIFIED) || findobj_checked(window, FINDOBJ_BOX_ANY_TIME)) return true;
    int32_t today = findobj_today();
    if (findobj_checked(window, FINDOBJ_BOX_BETWEEN)) {
        int32_t a = 0, b = 0;
        if (!date_field_day(window, FINDOBJ_DATE_FROM, -1, &a) || !date_field_day(window, FINDOBJ_DATE_TO, -1, &b))
            return false;
        *from = a;
        *to = b < 0 ? 0 : b + 1;
    } else if (findobj_checked(window, FINDOBJ_BOX_MONTHS)) {
        int32_t n = (int32_t)qw_send(findobj_control(window, FINDOBJ_MONTHS_UPDOWN), UDM_GETPOS32, 0, 0);
        *to = today + 1;
        *from = idn_months_back(today, n);
    } else {
        int32_t n = (int32_t)qw_send(findobj_control(window, FINDOBJ_DAYS_UPDOWN), UDM_GETPOS32, 0, 0);
        *from = today - n;
        *to = today + 1;
    }
    return true;
}

void findobj_stop() {
    findobj_state.stop = 1;
    if (findobj_request) findobj_request->cancel = 1;
}

// ---- The callbacks ----

// The name of the space being searched: the way the search took to it, else the current
// space's full name.
static std::u16string current_space_name() {
    if (findobj_request && !findobj_request->location.empty()) return findobj_request->location;
    Word space = ws_word(ns_current());
    if (!space) return u"#";
    size_t n = ns_name_length(space);
    std::u16string s(n, u' ');
    if (n) ns_name_write(space, s.data() + n);
    return s;
}

static void status_text(QwHwnd window, const char16_t *text) {
    if (QwHwnd bar = findobj_control(window, FINDOBJ_STATUS_ID)) qw_send(bar, SB_SETTEXTW, 0, (int64_t)(intptr_t)text);
}

int findobj_enter_space(int direction, int64_t window) {
    QwHwnd w = (QwHwnd)window;
    if (direction) findobj_depth++;
    else findobj_depth--;
    if (findobj_state.stop) return 0;
    // The space a search starts in is always searched; nested ones as the boxes say.
    if (direction && findobj_depth > 1) {
        Word *se = ns_session_space();
        if (se && ns_in_current_path(ws_word(se))) {
            if (!findobj_checked(w, FINDOBJ_BOX_SESSION)) return 0;
        } else if (!findobj_checked(w, FINDOBJ_BOX_NESTED)) {
            return 0;
        }
    }
    std::u16string text = u"Searching " + current_space_name();
    status_text(w, text.c_str());
    return 1;
}

static void set_cell(QwHwnd list, int row, int column, const char16_t *text) {
    QwLvItem it{};
    it.sub_item = column;
    it.text = const_cast<char16_t *>(text);
    qw_send(list, LVM_SETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&it);
}

void findobj_add_row(Word *symbol, int64_t window, const char16_t *message) {
    QwHwnd list = findobj_list((QwHwnd)window);
    if (!list || !symbol) return;
    std::u16string location = current_space_name();
    std::u16string name = sym_name_u16(symbol);
    std::u16string full = location + u"." + name;
    uint32_t flags = (findobj_state.descending ? OBJLIST_DESCENDING : 0) | (findobj_state.scope ? OBJLIST_GUARDED : 0);
    int at = 0;
    int64_t key = 0;
    int arrange = findobj_state.arrange;
    if (arrange == OBJLIST_SORT_SIZE || arrange == OBJLIST_SORT_TIME) {
        at = objlist_insert_pos_key(list, arrange == OBJLIST_SORT_SIZE ? objlist_key_size : objlist_key_saved_time,
                                    full.c_str(), flags, &key);
    } else {
        int column = objlist_column_of_sort_id(arrange);
        if (column == OBJLIST_NAME) at = objlist_insert_pos_of_text(list, column, name.c_str(), flags);
        else if (column == OBJLIST_LOCATION) at = objlist_insert_pos_of_text(list, column, location.c_str(), flags);
        else if (column == OBJLIST_MESSAGE) at = objlist_insert_pos_of_text(list, column, message ? message : u"", flags);
        else if (column >= 0) at = objlist_insert_pos_text(list, column, full.c_str(), flags);
    }
    int row = objlist_insert_item(list, symbol, at, key);
    if (row < 0) return;
    set_cell(list, row, OBJLIST_LOCATION, location.c_str());
    set_cell(list, row, OBJLIST_MESSAGE, message ? message : u"");
    if (message && qw_send(list, LVM_GETCOLUMNWIDTH, OBJLIST_MESSAGE, 0) == 0)
        qw_send(list, LVM_SETCOLUMNWIDTH, OBJLIST_MESSAGE, FINDOBJ_MESSAGE_WIDTH);
}

Word *findobj_resolve_name(const char16_t *fullname) { return explorer_find_symbol(fullname); }

// ---- The search ----

static void search_error_box(int code) {
    QwHwnd focus = qw_get_focus();
    qw_message_box(focus, search_error_text(code), u"Search Error", MB_OK | MB_ICONERROR);
    if (focus && qw_is_window(focus)) qw_set_focus(focus);
}

int findobj_run_search(QwHwnd window) {
    ObjSearchRequest r;
    r.start = field_text32(window, FINDOBJ_LOOK_IN);
    r.name_pattern = field_text32(window, FINDOBJ_NAMED);
    r.text_pattern = field_text32(window, FINDOBJ_SEARCH_TEXT);
    if (findobj_checked(window, FINDOBJ_BOX_MODIFIED)) r.user_pattern = field_text32(window, FINDOBJ_OWNER);
    r.class_pattern = field_text32(window, FINDOBJ_CLASS_PATTERN);
    r.class_mask = findobj_type_mask(window);
    if (findobj_checked(window, FINDOBJ_BOX_SIZE)) {
        int64_t lo = field_integer(window, FINDOBJ_MIN_SIZE) * 1024, hi = field_integer(window, FINDOBJ_MAX_SIZE) * 1024;
        r.size_min = (int32_t)std::max<int64_t>(std::min<int64_t>(lo, 0x7FFFFFFF), -0x7FFFFFFF);
        r.size_max = (int32_t)std::max<int64_t>(std::min<int64_t>(hi, 0x7FFFFFFF), -0x7FFFFFFF);
    }
    int32_t from = -1, to = -1;
    int code = 0;
    if (!findobj_date_window(window, &from, &to)) {
        code = FINDOBJ_DATE_UNREADABLE;
    } else {
        r.date_from = from < 0 ? -1 : idn_to_time(from);
        r.date_to = to < 0 ? -1 : idn_to_time(to);
        int scope = findobj_state.scope;
        if (!explorer_guard(0, scope)) return 0;
        r.enter = findobj_enter_space;
        r.found = findobj_add_row;
        r.user = (int64_t)window;
        r.options = findobj_search_flags(window);
        if (r.options & OBJSEARCH_GUI_FILTER) {
            r.gui_classes.assign(GUI_CLASSES, 0);
            for (int c = 0; c < GUI_CLASSES; c++) r.gui_classes[(size_t)c] = findobj_checked(window, FINDOBJ_CLASS_BOX_FIRST + c);
        }
        findobj_depth = 0;
        findobj_request = &r;
        QwHwnd list = findobj_list(window);
        int en = explorer_trap_run([&] {
            if (list && (findobj_state.arrange == OBJLIST_SORT_SIZE || findobj_state.arrange == OBJLIST_SORT_TIME))
                objlist_for_each_item(list, findobj_state.arrange == OBJLIST_SORT_SIZE ? objlist_key_size : objlist_key_saved_time, 0);
            code = objsearch_run(&r);
        });
        if (en) code = en;
        findobj_request = nullptr;
        objsearch_clear_marks();
        explorer_guard(1, scope);
        if (code == 0) {
            if (QwHwnd combo = findobj_control(window, FINDOBJ_SEARCH_TEXT)) findrep_apply_texts(qw_get_parent(combo), 1);
            if (list) findobj_validate_rows(list);
            return 0;
        }
    }
    search_error_box(code);
    return code;
}

int findobj_validate_rows(QwHwnd list) {
    bool changed = false, messages = false;
    qw_send(list, WM_SETREDRAW, 0, 0);
    int en = explorer_trap_run([&] {
        for (int row = 0; row < (int)qw_send(list, LVM_GETITEMCOUNT, 0, 0);) {
            char16_t name[EXPLORER_PATH_MAX] = {};
            objlist_item_fullname(list, row, name, EXPLORER_PATH_MAX);
            Word *s = findobj_resolve_name(name);
            if (s && sym_class(s) != NC_UNDEFINED) {
                char16_t text[8] = {};
                QwLvItem it{};
                it.sub_item = OBJLIST_MESSAGE;
                it.text = text;
                it.text_max = 8;
                qw_send(list, LVM_GETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&it);
                messages |= text[0] != 0;
                row++;
            } else {
                qw_send(list, LVM_DELETEITEM, (uint64_t)row, 0);
                changed = true;
            }
        }
    });
    int64_t width = qw_send(list, LVM_GETCOLUMNWIDTH, OBJLIST_MESSAGE, 0);
    int64_t want = messages ? (width ? width : FINDOBJ_MESSAGE_WIDTH) : 0;
    if (want != width) {
        qw_send(list, LVM_SETCOLUMNWIDTH, OBJLIST_MESSAGE, want);
        changed = true;
    }
    qw_send(list, WM_SETREDRAW, 1, 0);
    if (changed) qw_invalidate_rect(list, nullptr, true);
    return en;
}

void findobj_refresh() {
    QwHwnd window = findobj_state.window;
    QwHwnd list = window ? findobj_list(window) : 0;
    if (!list) return;
    int en = -1;
    if (explorer_guard(0, findobj_state.scope)) {
        en = findobj_validate_rows(list);
        explorer_guard(1, findobj_state.scope);
    }
    if (en == 0) return;
    qw_message_box(window, u"An error occurred. This may be an incomplete listing.", u"Search Error", MB_OK | MB_ICONERROR);
}

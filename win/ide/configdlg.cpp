// The configuration dialog (see configdlg.h).
//
// Plan: the sheet is qwin's modal property sheet with one page per template; every page runs
// config_page_proc, which fills the rows whose controls it holds when it is made, marks a row
// changed when its control is touched, and collects its changed rows when OK is pressed (a row
// that fails keeps the page open). Texts are stored with ";" where the dialog shows a line
// break; messages show "\n" where a stored text would hold CR LF.
#include "ide/configdlg.h"
#include "memory/unicode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "config.h"
#include "controls/pictures/resources.h"
#include "gui/create/ctlservices.h"
#include "gui/windows/popups.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/gdi.h"
#include "host/draw/icon.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "ide/confighooks.h"
#include "ide/print.h"
#include "ide/ideoptions.h"
#include "ide/shortcutpage.h"
#include "ide/themedfields.h"
#include "session/dlgsub.h"
#include "session/keytable.h"
#include "session/winhelp.h"
#include "status.h"
#include "sysfns/syscmds/help.h"

int32_t config_last_page;

namespace {

const char16_t CONFIG_PRODUCT[] = u"Quorva Marlix-64";
const char16_t CONFIG_TITLE[] = u"Quorva APL Configuration";
const size_t CONFIG_TEXT_MAX = 2048;
const uint32_t CONFIG_PAGE_INDEX_MSG = WM_USER + 100;  // stores the page's index as the last shown
const int32_t CONFIG_NO_TYPING_PROP = 103;            // a window property that refuses all typing
const int32_t CONFIG_LABEL = 199;

struct ConfigPageName {
    const char16_t *tmpl, *caption;
};
const ConfigPageName CONFIG_PAGES[] = {
    {u"General", nullptr},           {u"UnicodeKeyboard", u"Unicode Input"}, {u"SPECIALKEYS", u"Keyboard Shortcuts"},
    {u"SAVEDRESPONSES", u"Saved Responses"}, {u"Workspace", nullptr},     {u"HELP", u"Help / DMX"},
    {u"Windows", nullptr},           {u"Session", nullptr},                  {u"Log", nullptr},
    {u"Tracer", u"Trace/Edit"},      {u"Intellisense", u"Auto Complete"},    {u"SORVEL", u"SORVEL"},
    {u"WEXA", u"User Commands"},     {u"OBJECTSYNTAX", u"Object Syntax"},
};
const ConfigPageName CONFIG_PRINT_OBJECTS[] = {
    {u"Printp1", u"Setup"}, {u"Margins", nullptr}, {u"Headfooter", u"Header/Footer"}, {u"Printexplorer", u"Printer"}};
const ConfigPageName CONFIG_PRINT_WINDOW[] = {
    {u"Printnorm", u"Printer"}, {u"Printp1", u"Setup"}, {u"Margins", nullptr}, {u"Headfooter", u"Header/Footer"}};
const ConfigPageName CONFIG_PRINT_SESSION[] = {
    {u"Printsession", u"Printer"}, {u"Printp1", u"Setup"}, {u"Margins", nullptr}, {u"Headfooter", u"Header/Footer"}};
const ConfigPageName CONFIG_PRINT_SETUP[] = {
    {u"Printp1", u"Setup"}, {u"Margins", nullptr}, {u"Headfooter", u"Header/Footer"}, {u"Printsetup", u"Printer"}};

struct ConfigSheetState {
    bool busy, accepted;
    int32_t mode;
    int has_selection;
    QwHwnd sheet;
    QwHwnd focus;  // print modes: the window that had the focus before
};
ConfigSheetState config_state;

// The saved procedures of the numeric edits.
struct ConfigNumericEdit {
    QwHwnd window;
    int64_t old_proc;
    int32_t type;
};
std::vector<ConfigNumericEdit> config_numeric_edits;

std::u16string cfg_ascii(const char *s) { return std::u16string(s, s + strlen(s)); }

std::u16string cfg_number(const char *format, double v) {
    char buf[64];
    snprintf(buf, sizeof buf, format, v);
    return cfg_ascii(buf);
}
std::u16string cfg_int(long long v) { return cfg_ascii(std::to_string(v).c_str()); }

void cfg_message(QwHwnd page, const std::u16string &text, const char16_t *title = CONFIG_TITLE) {
    gui_message_box((uint64_t)page, text.c_str(), title, MB_OK | MB_ICONWARNING, IDOK);
}

const char16_t *cfg_text_of(const ConfigOptionRow &r) { return (const char16_t *)(intptr_t)r.value; }

void cfg_set_text(ConfigOptionRow &r, const std::u16string &text) {
    free((void *)(intptr_t)r.value);
    char16_t *copy = (char16_t *)malloc((text.size() + 1) * sizeof(char16_t));
    if (copy) memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    r.value = (int64_t)(intptr_t)copy;
}

bool cfg_is_text(int32_t type) { return type == COT_DECIMAL || type == COT_TEXT || type == COT_FILE || type == COT_COMBO; }

// A control's text as the control gives it (a directory list answers with its entries).
std::u16string cfg_window_text(QwHwnd c) {
    int64_t n = c ? qw_send(c, WM_GETTEXTLENGTH, 0, 0) : 0;
    std::u16string t((size_t)(n > 0 ? n : 0) + 1, u'\0');
    if (c) qw_send(c, WM_GETTEXT, t.size(), (int64_t)(intptr_t)t.data());
    t.resize(std::char_traits<char16_t>::length(t.c_str()));
    return t;
}

bool cfg_is_directory_list(QwHwnd c) {
    char16_t cls[128] = {};
    qw_get_class_name(c, cls, 128);
    return std::u16string(cls) == instance_class_name(u"QuorvaDirectoryList");
}

// A field's text as the sheet collects it: a directory list's entries each end their line, as
// the lines of an edit do.
std::u16string cfg_field_text(QwHwnd c) {
    std::u16string t = cfg_window_text(c);
    if (!t.empty() && cfg_is_directory_list(c)) t += u"\r\n";
    return t;
}

// A stored ";"-separated text as dialog lines; a text without ";" stays as it is.
std::u16string cfg_lines_from_stored(const std::u16string &s) {
    if (s.find(u';') == std::u16string::npos) return s;
    std::u16string out;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(u';', start);
        std::u16string item = s.substr(start, end == std::u16string::npos ? end : end - start);
        if (!item.empty()) out += item + u"\r\n";
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return out;
}

// Every CR and the character after it as ";".
std::u16string cfg_stored_from_lines(const std::u16string &s) {
    std::u16string out;
    for (size_t k = 0; k < s.size(); k++) {
        if (s[k] == u'\r') {
            out += u';';
            k++;
        } else {
            out += s[k];
        }
    }
    return out;
}

bool cfg_stored(const ConfigOptionRow &r, char16_t *buf, size_t capacity) {
    return r.key && r.key[0] && config_stored_value(r.key, buf, capacity) && buf[0];
}

void cfg_load_row(ConfigOptionRow &r) {
    r.changed = 0;
    std::vector<char16_t> buf(CONFIG_VALUE_MAX);
    bool have = cfg_stored(r, buf.data(), buf.size());
    switch (r.type) {
    case COT_DECIMAL: cfg_set_text(r, have ? std::u16string(buf.data()) : cfg_int(r.dflt)); return;
    case COT_TEXT:
    case COT_FILE:
    case COT_COMBO:
        free((void *)(intptr_t)r.value);
        r.value = 0;
        if (have) cfg_set_text(r, cfg_lines_from_stored(buf.data()));
        return;
    case COT_NONE: r.value = 0; return;
    default: {
        const char16_t *end = nullptr;
        int64_t v = have ? config_decimal(buf.data(), &end) : r.dflt;
        r.value = have && end != buf.data() ? v : r.dflt;
        return;
    }
    }
}

int32_t cfg_row_index(const ConfigOptionRow *r) { return (int32_t)(r - ConfigOptionTable); }

QwHwnd cfg_control(QwHwnd page, const ConfigOptionRow &r) { return qw_get_dlg_item(page, r.control); }

void cfg_call_hook(QwHwnd page, ConfigOptionRow &r, uint32_t command, QwHwnd control) {
    if (r.hook) r.hook((uint64_t)page, r.control, command, (uint64_t)control);
}

void cfg_enable_from(QwHwnd page, size_t index);

void cfg_show_row(QwHwnd page, ConfigOptionRow &r) {
    QwHwnd c = cfg_control(page, r);
    switch (r.type) {
    case COT_INT:
    case COT_BOOL_EDIT: qw_set_window_text(c, cfg_int(r.value).c_str()); break;
    case COT_DECIMAL:
    case COT_TEXT:
    case COT_FILE: {
        const char16_t *t = cfg_text_of(r);
        std::u16string text = t ? t : u"";
        if (text.size() >= CONFIG_TEXT_MAX)
            cfg_message(page, u"The Registry entry for " + std::u16string(r.key) + u" is too long");
        qw_set_window_text(c, text.c_str());
        break;
    }
    case COT_COMBO: {
        const char16_t *t = cfg_text_of(r);
        int64_t at = t ? qw_send(c, CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)(intptr_t)t) : -1;
        if (at >= 0) qw_send(c, CB_SETCURSEL, (uint64_t)at, 0);
        else qw_set_window_text(c, t ? t : u"");
        break;
    }
    case COT_CHECK:
    case COT_CHECK_ALT:
    case COT_CHECK_NET: qw_check_dlg_button(page, r.control, r.value ? BST_CHECKED : BST_UNCHECKED); break;
    case COT_HOTKEY: qw_send(c, WM_USER + 1, (uint64_t)r.value, 0); break;
    default: break;
    }
}

// ---- Numeric edits ----

int64_t cfg_numeric_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    const ConfigNumericEdit *e = nullptr;
    for (const ConfigNumericEdit &k : config_numeric_edits)
        if (k.window == h) e = &k;
    if (!e) return qw_def_window_proc(h, msg, wp, lp);
    QwWndProc old = (QwWndProc)(intptr_t)e->old_proc;
    if (msg == WM_CHAR) {
        if (wprop_get(h, CONFIG_NO_TYPING_PROP)) return 0;
        char16_t ch = (char16_t)wp;
        if (e->type == COT_BOOL_EDIT && ch >= u'2' && ch <= u'9') return 0;
        std::u16string text = cfg_window_text(h);
        uint32_t from = 0, to = 0;
        qw_send(h, EM_GETSEL, (uint64_t)(uintptr_t)&from, (int64_t)(intptr_t)&to);
        // The selection is replaced by what is typed: the filter sees the text without it.
        if (to > from && to <= text.size()) text.erase(from, to - from);
        if (!edit_numeric_filter(text.c_str(), from, ch, e->type == COT_DECIMAL ? 2 : 0)) return 0;
    }
    if (msg == WM_NCDESTROY) {
        int64_t r = old ? old(h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
        for (size_t k = 0; k < config_numeric_edits.size(); k++)
            if (config_numeric_edits[k].window == h) {
                config_numeric_edits.erase(config_numeric_edits.begin() + (long)k);
                break;
            }
        return r;
    }
    return old ? old(h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

void opt_subclass_numeric(QwHwnd page) {
    for (ConfigOptionRow &r : ConfigOptionTable) {
        if (r.type != COT_INT && r.type != COT_BOOL_EDIT && r.type != COT_DECIMAL) continue;
        QwHwnd c = cfg_control(page, r);
        if (!c) continue;
        int64_t old = qw_set_window_long(c, GWL_WNDPROC, (int64_t)(intptr_t)cfg_numeric_proc);
        config_numeric_edits.push_back({c, old, r.type});
    }
}

// ---- Filling, dependents, collecting ----

void opt_page_init(QwHwnd page) {
    for (QwHwnd c = qw_get_window(page, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        if ((int32_t)qw_get_window_long(c, GWL_ID) != CONFIG_LABEL) continue;
        std::u16string t = cfg_window_text(c);
        size_t at = t.find(u'%');
        if (at != std::u16string::npos) {
            t[at] = u'\u2395';
            qw_set_window_text(c, t.c_str());
        }
    }
    for (size_t k = 0; k < CONFIG_OPTION_ROWS; k++) {
        ConfigOptionRow &r = ConfigOptionTable[k];
        if (!cfg_control(page, r)) continue;
        cfg_show_row(page, r);
        r.changed = 0;
        if (r.type != COT_NONE) cfg_call_hook(page, r, 0, 0);
        cfg_enable_from(page, k);
        if (r.type == COT_COMBO) cfg_call_hook(page, r, 0x10000u + (uint32_t)r.control, cfg_control(page, r));
        bool text = r.type == COT_TEXT || r.type == COT_FILE || r.type == COT_COMBO;
        if (!text || (r.options & OPT_PLAIN_FRAME)) continue;
        QwHwnd c = cfg_control(page, r);
        if (r.type == COT_COMBO) c = combo_edit_control(c);
        else if (cfg_is_directory_list(c)) c = 0;  // a composite: its own children draw themselves
        if (c) theme_subclass_frame(c);
    }
}

// The rows following index that it governs: enabled only while its box is on the page, enabled
// and checked (a box governed in turn and disabled disables its own rows too).
void cfg_enable_from(QwHwnd page, size_t index) {
    const ConfigOptionRow &r = ConfigOptionTable[index];
    if (!r.dependents) return;
    QwHwnd own = cfg_control(page, r);
    bool on = own && qw_is_window_enabled(own) && qw_is_dlg_button_checked(page, r.control) == BST_CHECKED;
    for (size_t k = index + r.dependents; k > index; k--) {
        if (k >= CONFIG_OPTION_ROWS) continue;
        if (QwHwnd c = cfg_control(page, ConfigOptionTable[k])) qw_enable_window(c, on);
        cfg_enable_from(page, k);
    }
}

std::u16string cfg_key(const ConfigOptionRow &r) { return r.key ? r.key : u""; }

// A table file (161 input, 165 output) must be in one of the folders of its search path (163,
// 164: one a line).
bool opt_table_file_check(QwHwnd page, const std::u16string &name, int32_t control) {
    const char16_t *what = control == 161 ? u"Input Table File" : u"Output Table File";
    const char16_t *title = u"Quorva Marlix Configuration";
    if (name.empty()) {
        cfg_message(page, u"Error:  Please specify an " + std::u16string(what) + u" entry.", title);
        return false;
    }
    std::u16string paths = cfg_window_text(qw_get_dlg_item(page, control == 161 ? 163 : 164)) + u"\n";
    size_t from = 0;
    for (size_t at; (at = paths.find_first_of(u"\r\n", from)) != std::u16string::npos; from = at + 1) {
        std::u16string folder = paths.substr(from, at - from);
        if (folder.empty()) continue;
        if (folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
        std::u16string full = folder + name;
        char path[4096];
        Word n = utf8_from_utf16(path, sizeof path - 1, full.data(), full.size());
        path[n > 0 ? n : 0] = 0;
        if (FILE *f = n > 0 ? fopen(path, "rb") : nullptr) {
            fclose(f);
            return true;
        }
    }
    cfg_message(page, u"Invalid " + std::u16string(what) + u": " + name + u" does not exist.", title);
    return false;
}

bool opt_check_special(QwHwnd page, const std::u16string &text, ConfigOptionRow &r) {
    switch (r.control) {
    case 161:
    case 165: return opt_table_file_check(page, text, r.control);
    case 125:
    case 301:
    case 302:
    case 303:
    case 304: return opt_size_check(page, text.c_str(), &r, u"15 EB");
    case 182: {
        double v = strtod(std::string(text.begin(), text.end()).c_str(), nullptr);
        if (v == 645 || v == 1287) return true;
        cfg_message(page, u"The value " + cfg_number("%3.0f", v) + u" is not valid for " + cfg_key(r) +
                              u".\nPermitted values are 645 or 1287");
        return false;
    }
    case 249:
    case 251:
    case 253:
    case 255: {
        double v = strtod(std::string(text.begin(), text.end()).c_str(), nullptr);
        if (v >= r.minimum && v <= r.maximum) return true;
        cfg_message(page, u"The value specified (" + cfg_number("%1.2f", v) + u") for " + cfg_key(r) +
                              u" is not within the allowed range.\nThe permitted range is " + cfg_int(r.minimum) +
                              u" to " + cfg_int(r.maximum));
        return false;
    }
    default: return true;
    }
}

bool opt_page_collect(QwHwnd page) {
    for (ConfigOptionRow &r : ConfigOptionTable) {
        QwHwnd c = cfg_control(page, r);
        if (!c || !r.changed) continue;
        switch (r.type) {
        case COT_INT:
        case COT_BOOL_EDIT: {
            std::u16string t = cfg_window_text(c);
            int64_t v = config_decimal(t.c_str(), nullptr);
            if (v < r.minimum || v > r.maximum) {
                std::u16string head = u"The value specified (" + cfg_int(v) + u") for " + cfg_key(r);
                cfg_message(page, r.maximum - r.minimum == 1
                                      ? head + u" is not valid.\nThe permitted values are " + cfg_int(r.minimum) +
                                            u" and " + cfg_int(r.maximum)
                                      : head + u" is not within the allowed range.\nThe permitted range is " +
                                            cfg_int(r.minimum) + u" to " + cfg_int(r.maximum));
                return false;
            }
            if (!opt_check_special(page, t, r)) return false;
            r.value = v;
            break;
        }
        case COT_DECIMAL:
        case COT_TEXT:
        case COT_FILE:
        case COT_COMBO: {
            std::u16string t = cfg_field_text(c);
            if (!opt_check_special(page, t, r)) return false;
            if (r.type == COT_FILE && !t.empty()) {
                std::string path(t.begin(), t.end());
                if (FILE *f = fopen(path.c_str(), "rb")) {
                    fclose(f);
                } else if (gui_message_box((uint64_t)page, (u"The file " + t + u" cannot be opened. Save anyway?").c_str(),
                                           CONFIG_TITLE, MB_YESNO | MB_ICONQUESTION, IDYES) != IDYES) {
                    return false;
                }
            }
            cfg_set_text(r, r.type == COT_DECIMAL ? t : cfg_stored_from_lines(t));
            break;
        }
        case COT_CHECK:
        case COT_CHECK_ALT: r.value = qw_is_dlg_button_checked(page, r.control) == BST_CHECKED; break;
        case COT_CHECK_NET:
            r.value = qw_is_dlg_button_checked(page, r.control) == BST_CHECKED;
            config_file_write((uint64_t)page, r.value != 0);
            break;
        case COT_HOTKEY: r.value = qw_send(c, WM_USER + 2, 0, 0); break;
        default: break;
        }
    }
    if (qw_get_dlg_item(page, KBD_DLG_LIST))
        kbd_save_bindings(qw_is_dlg_button_checked(page, KBD_DLG_CONFIRM) == BST_CHECKED);
    return true;
}

// The index of a page in its sheet, -1 when it is none of its pages.
int32_t cfg_page_index(QwHwnd page) {
    QwHwnd sheet = qw_get_parent(page);
    for (int32_t i = 0;; i++) {
        QwHwnd p = (QwHwnd)qw_send(sheet, PSM_INDEXTOHWND, (uint64_t)i, 0);
        if (!p) return -1;
        if (p == page) return i;
    }
}

void cfg_page_command(QwHwnd page, uint64_t wp, int64_t lp) {
    uint32_t code = (uint32_t)(wp >> 16 & 0xFFFF);
    int32_t id = (int32_t)(wp & 0xFFFF);
    if (code != 0 && code != 1 && code != 5 && code != 6 && code != 768 && code != 1001) return;
    ConfigOptionRow *r = opt_row_by_id(id);
    if (!r || !qw_get_dlg_item(page, id)) return;
    qw_send(qw_get_parent(page), PSM_CHANGED, (uint64_t)page, 0);
    r->changed = 1;
    cfg_call_hook(page, *r, (uint32_t)wp, (QwHwnd)lp);
    cfg_enable_from(page, (size_t)cfg_row_index(r));
}

// The print dialog: OK reads "Print"; the selection box 272 only with a selection (else its
// choice goes to the whole window, or this run's log).
void cfg_print_mode_init(QwHwnd page) {
    if (QwHwnd ok = qw_get_dlg_item(config_state.sheet, IDOK)) qw_set_window_text(ok, u"Print");
    QwHwnd selection = qw_get_dlg_item(page, 272);
    if (!selection) return;
    if (config_state.has_selection) {
        qw_enable_window(selection, true);
        return;
    }
    if (qw_is_dlg_button_checked(page, 272) == BST_CHECKED && config_state.mode != CONFIG_MODE_PRINT_OBJECTS) {
        int32_t instead = config_state.mode == CONFIG_MODE_PRINT_SESSION ? 271 : 270;
        qw_check_dlg_button(page, instead, BST_CHECKED);
        qw_send(page, WM_COMMAND, (uint64_t)instead, (int64_t)qw_get_dlg_item(page, instead));
    }
    qw_enable_window(selection, false);
}

// The print modes give the focus back to the window that had it, when it and the focus now are
// this thread's.
void cfg_focus_back(QwHwnd before) {
    if (!before || !qw_is_window(before) || qw_window_thread(before) != qw_thread_id()) return;
    QwHwnd now = qw_get_focus();
    if (now && qw_window_thread(now) != qw_thread_id()) return;
    qw_set_focus(before);
}

// The numeric edits of a page given their own procedures back.
void cfg_unsubclass_numeric(QwHwnd page) {
    for (size_t k = config_numeric_edits.size(); k-- > 0;) {
        ConfigNumericEdit e = config_numeric_edits[k];
        if (qw_get_parent(e.window) != page) continue;
        qw_set_window_long(e.window, GWL_WNDPROC, e.old_proc);
        config_numeric_edits.erase(config_numeric_edits.begin() + (long)k);
    }
}

std::u16string cfg_caption(int32_t mode) {
    const char16_t *form = mode < 10 ? u" Configuration" : mode < 13 ? u" Print" : u" Print Configuration";
    return std::u16string(CONFIG_PRODUCT) + form;
}

}  // namespace

bool edit_numeric_filter(const char16_t *text, size_t caret, char16_t ch, int decimals) {
    if (ch < 32) return true;  // control characters: backspace and the like
    std::u16string t = text ? text : u"";
    if (ch >= u'0' && ch <= u'9') return !(caret == 0 && !t.empty() && t[0] == u'-');
    if (ch == u'-') return caret == 0 && t.find(u'-') == std::u16string::npos;
    if (ch == u'.') return decimals > 0 && t.find(u'.') == std::u16string::npos;
    return false;
}

bool opt_size_check(QwHwnd page, const char16_t *text, const ConfigOptionRow *row, const char16_t *upper) {
    std::u16string t = text ? text : u"", key = row && row->key ? row->key : u"";
    size_t k = 0;
    uint64_t n = 0;
    bool overflow = false;
    for (; k < t.size() && t[k] >= u'0' && t[k] <= u'9'; k++) {
        if (n > (UINT64_MAX - 9) / 10) overflow = true;
        n = n * 10 + (uint64_t)(t[k] - u'0');
    }
    char16_t unit = 0;
    if (k < t.size()) {
        unit = t[k] >= u'a' && t[k] <= u'z' ? (char16_t)(t[k] - 32) : t[k];
        bool known = std::u16string(u"KMGTPE").find(unit) != std::u16string::npos;
        bool tail_ok = k + 1 == t.size() || (k + 2 == t.size() && (t[k + 1] == u'B' || t[k + 1] == u'b'));
        if (!known || !tail_ok || k == 0) {
            cfg_message(page, t + u" is an invalid entry for " + key + u".\n");
            return false;
        }
    }
    struct Bound {
        char16_t unit;
        uint64_t most, least;
    };
    int64_t minimum = row ? row->minimum : 0;
    const Bound bounds[] = {{0, 18013272609575141ull, (uint64_t)minimum},
                            {u'K', 18013272609575141ull, (uint64_t)minimum},
                            {u'M', 17591086532788ull, (uint64_t)(minimum / 1024)},
                            {u'G', 17178795442ull, 0},
                            {u'T', 16776167ull, 0},
                            {u'P', 16382ull, 0},
                            {u'E', 15ull, 0}};
    for (const Bound &b : bounds) {
        if (b.unit != unit) continue;
        if (!overflow && n <= b.most && n >= b.least) return true;
        break;
    }
    cfg_message(page, u"The " + key + u" entry " + t + u" is invalid.  It is not within the allowed range of " +
                          cfg_int(minimum) + u" KB to " + upper + u".");
    return false;
}

void opt_load_all() {
    for (ConfigOptionRow &r : ConfigOptionTable) cfg_load_row(r);
    opt_special_rows_load();
}

void opt_free_all() {
    for (ConfigOptionRow &r : ConfigOptionTable) {
        if (cfg_is_text(r.type)) free((void *)(intptr_t)r.value);
        r.value = 0;
        r.changed = 0;
    }
}

int opt_save_all() {
    if (ConfigOptionRow *inifile = opt_row_by_id(180)) inifile->changed = 0;
    int restart = 0;
    bool quiet = config_quiet_runtime();
    for (ConfigOptionRow &r : ConfigOptionTable) {
        if (!r.key || !r.key[0] || !r.changed) continue;
        if (r.type == COT_NONE || r.type == COT_CHECK_NET) continue;
        if (!(r.options & OPT_AT_ONCE)) restart = 1;
        if (opt_special_row_save(r, quiet) || quiet) continue;
        if (cfg_is_text(r.type)) {
            const char16_t *t = cfg_text_of(r);
            config_write_string(r.key, t ? t : u"");
        } else {
            config_write_int(r.key, config_int32(r.value));
        }
    }
    if (restart && !quiet)
        if (const char16_t *folder = config_get(u"QUORVA")) config_write_string(u"QUORVA", folder);
    return restart;
}

int32_t config_dialog_mode() { return config_state.mode; }
int config_dialog_has_selection() { return config_state.has_selection; }

int32_t config_dialog_show(int32_t mode, QwHwnd owner, int has_selection) {
    if (config_state.busy) return 0;
    config_state = ConfigSheetState{true, true, mode, has_selection, 0, mode >= 10 ? qw_get_focus() : 0};
    config_hooks_install();
    opt_load_all();
    const ConfigPageName *set = CONFIG_PAGES;
    size_t count = sizeof CONFIG_PAGES / sizeof CONFIG_PAGES[0];
    if (mode == CONFIG_MODE_PRINT_OBJECTS) set = CONFIG_PRINT_OBJECTS, count = 4;
    else if (mode == CONFIG_MODE_PRINT_WINDOW) set = CONFIG_PRINT_WINDOW, count = 4;
    else if (mode == CONFIG_MODE_PRINT_SESSION) set = CONFIG_PRINT_SESSION, count = 4;
    else if (mode == CONFIG_MODE_PRINT_SETUP) set = CONFIG_PRINT_SETUP, count = 4;
    // The pages whose templates the library holds.
    std::vector<uint8_t *> templates;
    std::vector<QwPropSheetPage> pages;
    for (size_t k = 0; k < count; k++) {
        size_t n = 0;
        uint8_t *t = res_find(RES_LIBRARY, RES_T_DIALOG, set[k].tmpl, &n);
        if (!t) continue;
        if (mode == CONFIG_MODE_SHORTCUTS && std::u16string(set[k].tmpl) == u"SPECIALKEYS")
            config_last_page = (int32_t)pages.size();
        templates.push_back(t);
        pages.push_back(QwPropSheetPage{sizeof(QwPropSheetPage), PSP_DLGINDIRECT | PSP_USETITLE, t,
                                        set[k].caption ? set[k].caption : set[k].tmpl, config_page_proc, 0, nullptr,
                                        nullptr, nullptr});
    }
    if (config_last_page < 0 || config_last_page >= (int32_t)pages.size()) config_last_page = 0;
    int32_t accepted = 0;
    char *folder = getcwd(nullptr, 0);
    if (mode == CONFIG_MODE_PRINT_SETUP) print_enable_windows(false, false);
    if (!pages.empty()) {
        std::u16string caption = cfg_caption(mode);
        // The application's icon, loaded once and kept for every showing.
        static QwGdiObj icon;
        if (!qw_is_icon(icon)) icon = res_load_icon(u"aplIcon");
        QwPropSheetHeader psh{sizeof(QwPropSheetHeader), PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USEHICON, owner,
                              caption.c_str(), (uint32_t)pages.size(), (uint32_t)config_last_page, pages.data(), nullptr,
                              nullptr, 0, 0, icon};
        int64_t result = qw_property_sheet(&psh);
        if (result > 0 && config_state.accepted) {
            accepted = 1;
            if (opt_save_all() && mode == CONFIG_MODE_OPTIONS)
                gui_message_box((uint64_t)owner,
                                (u"Changes will take effect the next time " + std::u16string(CONFIG_PRODUCT) + u" is started")
                                    .c_str(),
                                CONFIG_TITLE, MB_OK | MB_ICONINFORMATION, IDOK);
            config_read_options();
        }
    }
    for (uint8_t *t : templates) free(t);
    opt_free_all();
    config_hooks_remove();
    if (folder && chdir(folder) != 0) status_error(u"The working folder could not be restored");
    free(folder);
    config_state.busy = false;
    if (mode == CONFIG_MODE_PRINT_SETUP) print_enable_windows(true, false);
    cfg_focus_back(config_state.focus);
    return accepted;
}

int64_t config_page_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG:
        dlg_attach(h, CONFIG_TITLE, 47, 16437);
        if (!config_state.sheet) config_state.sheet = qw_get_parent(h);
        opt_subclass_numeric(h);
        opt_page_init(h);
        if (qw_get_dlg_item(h, KBD_DLG_LIST)) kbd_dlg_init(h);
        if (qw_get_dlg_item(h, 520)) saved_responses_init(h);
        if (config_state.mode >= CONFIG_MODE_PRINT_OBJECTS && config_state.mode <= CONFIG_MODE_PRINT_SESSION)
            cfg_print_mode_init(h);
        return 1;
    case WM_COMMAND: cfg_page_command(h, wp, lp); return 0;
    case WM_CTLCOLOREDIT:  // a disabled field: the face of a button, its shadow for the text
        if (!lp || qw_is_window_enabled((QwHwnd)lp)) return 0;
        qw_set_bk_color((QwHdc)wp, qw_get_sys_color(COLOR_BTNFACE));
        qw_set_text_color((QwHdc)wp, qw_get_sys_color(COLOR_BTNSHADOW));
        return (int64_t)qw_get_sys_color_brush(COLOR_BTNFACE);
    case WM_HELP: {
        const QwHelpInfo *info = reinterpret_cast<const QwHelpInfo *>(lp);
        return info ? help_dialog_help((intptr_t)h, info->ctrl_id) : 0;
    }
    case WM_DESTROY: cfg_unsubclass_numeric(h); return 0;
    case CONFIG_PAGE_INDEX_MSG: {
        int32_t i = cfg_page_index(h);
        if (i >= 0) config_last_page = i;
        return 1;
    }
    case WM_NOTIFY: {
        const QwNmhdr *n = reinterpret_cast<const QwNmhdr *>(lp);
        if (!n) return 0;
        switch (n->code) {
        case PSN_SETACTIVE: qw_post(h, CONFIG_PAGE_INDEX_MSG, 0, 0); return 0;
        case PSN_APPLY:
            qw_set_window_long(h, DWLP_MSGRESULT, opt_page_collect(h) ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
            return 1;
        case PSN_RESET: config_state.accepted = false; return 0;
        default: return 0;
        }
    }
    default: return 0;
    }
}

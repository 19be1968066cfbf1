// The hooks of the configuration sheet's rows (see confighooks.h): the controls that follow
// another's check box and the settings a hook keeps in two boxes.
#include "ide/confighooks.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <dirent.h>
#include <algorithm>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config.h"
#include "memory/unicode.h"
#include "host/window/input.h"
#include "gui/windows/winprops.h"
#include "gui/windows/popups.h"
#include "gui/events/forms.h"
#include "dotnet/netcontrol.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "controls/dirlist.h"
#include "controls/editsub.h"
#include "controls/hotkey.h"
#include "gui/printer.h"
#include "host/draw/dc.h"
#include "host/system/spooler.h"
#include "ide/colours.h"
#include "ide/configdlg.h"
#include "ide/ideoptions.h"
#include "ide/dpi.h"
#include "ide/idecommand.h"
#include "ide/print.h"
#include "ide/printfont.h"
#include "host/controls/comctl.h"
#include "host/system/registry.h"
#include "session/dlgsub.h"
#include "session/layouts.h"
#include "session/logring.h"
#include "session/sessionctl.h"

namespace {

bool hook_checked(uint64_t page, int32_t id) { return qw_is_dlg_button_checked((QwHwnd)page, id) == BST_CHECKED; }

void hook_enable(uint64_t page, int32_t id, bool on) {
    if (QwHwnd c = qw_get_dlg_item((QwHwnd)page, id)) qw_enable_window(c, on);
}

bool hook_has(uint64_t page, int32_t id) { return qw_get_dlg_item((QwHwnd)page, id) != 0; }
void hook_check(uint64_t page, int32_t id, bool on) {
    qw_check_dlg_button((QwHwnd)page, id, on ? BST_CHECKED : BST_UNCHECKED);
}
std::u16string hook_text(uint64_t page, int32_t id) {
    char16_t buf[512] = {};
    qw_get_window_text(qw_get_dlg_item((QwHwnd)page, id), buf, 512);
    return buf;
}
void hook_set_row(int32_t id, int64_t value) {
    if (ConfigOptionRow *r = opt_row_by_id(id)) r->value = value, r->changed = 1;
}

void opt_single_trace_hook(uint64_t page, int32_t, uint32_t, uint64_t) {
    if (qw_get_dlg_item((QwHwnd)page, 145)) hook_enable(page, 202, !hook_checked(page, 145));
}

void opt_classic_mode_hook(uint64_t page, int32_t control, uint32_t, uint64_t) {
    if (control != 147 || !qw_get_dlg_item((QwHwnd)page, 147)) return;
    bool on = hook_checked(page, 147);
    ide_options.classic_mode = on;
    hook_enable(page, 166, !on);
    for (int32_t id : {145, 214, 148}) hook_enable(page, id, on);
}

void opt_value_tips_hook(uint64_t page, int32_t control, uint32_t command, uint64_t) {
    if (control == 422 && !command) {
        const ConfigOptionRow *r = opt_row_by_id(422);
        colours_fill_combo((QwHwnd)page, 422, r && r->value ? (const char16_t *)(intptr_t)r->value : u"");
    }
    bool on = hook_checked(page, 420);
    for (int32_t id : {421, 422}) hook_enable(page, id, on);
}

// DMXOutputOnError: bit 1 box 800, bit 0 box 801, kept as row 800's value.
void opt_dmx_hook(uint64_t page, int32_t, uint32_t command, uint64_t) {
    ConfigOptionRow *row = opt_row_by_id(800);
    if (!row) return;
    if (!command) {  // filled: from the setting
        int32_t v = config_value_int(u"DMXOutputOnError", 2);
        qw_check_dlg_button((QwHwnd)page, 800, (v & 2) ? BST_CHECKED : BST_UNCHECKED);
        qw_check_dlg_button((QwHwnd)page, 801, (v & 1) ? BST_CHECKED : BST_UNCHECKED);
    }
    row->value = (hook_checked(page, 800) ? 2 : 0) + (hook_checked(page, 801) ? 1 : 0);
    if (command) row->changed = 1;
}

void opt_pixel_type_enable(uint64_t page, int32_t, uint32_t, uint64_t) {
    if (qw_get_dlg_item((QwHwnd)page, 226)) hook_enable(page, 227, hook_checked(page, 226));
}

void opt_log_file_hook(uint64_t page, int32_t control, uint32_t, uint64_t) {
    if (control != 305) return;
    bool on = hook_checked(page, 305);
    for (int32_t id : {300, 306}) hook_enable(page, id, on);
}

// The store's location: read-only, "HKEY_CURRENT_USER\" in front of a path that lacks "HKEY_".
void opt_inifile_show(uint64_t page, int32_t, uint32_t command, uint64_t) {
    QwHwnd c = qw_get_dlg_item((QwHwnd)page, 180);
    if (!c || command) return;
    qw_send(c, EM_SETREADONLY, 1, 0);
    char16_t buf[256] = {};
    qw_get_window_text(c, buf, 256);
    std::u16string t = buf;
    if (t.rfind(u"HKEY_", 0) != 0) qw_set_window_text(c, (u"HKEY_CURRENT_USER\\" + t.substr(0, 200)).c_str());
}

void opt_nothing_hook(uint64_t, int32_t, uint32_t, uint64_t) {}

// The control's rectangle in the page's client coordinates.
QwRect hook_client_rect(QwHwnd page, QwHwnd c) {
    QwRect r{};
    qw_get_window_rect(c, &r);
    QwPoint a{r.left, r.top}, b{r.right, r.bottom};
    qw_screen_to_client(page, &a);
    qw_screen_to_client(page, &b);
    return QwRect{a.x, a.y, b.x, b.y};
}

bool hook_class_is(QwHwnd c, const char16_t *name) {
    char16_t cls[64] = {};
    qw_get_class_name(c, cls, 64);
    std::u16string a = cls, b = name;
    for (char16_t &ch : a) ch = ch >= u'a' && ch <= u'z' ? (char16_t)(ch - 32) : ch;
    for (char16_t &ch : b) ch = ch >= u'a' && ch <= u'z' ? (char16_t)(ch - 32) : ch;
    return a == b;
}

// A button of the template becomes a hot-key control with its number and place.
void opt_make_hotkey_control(QwHwnd page, int32_t control) {
    QwHwnd c = qw_get_dlg_item(page, control);
    if (!c || !hook_class_is(c, u"BUTTON")) return;
    QwRect r = hook_client_rect(page, c);
    qw_destroy_window(c);
    hotkey_create(r.left, r.top, r.right - r.left, r.bottom - r.top, page, (uint64_t)control);
}

void opt_autocomplete_hook(uint64_t page, int32_t, uint32_t command, uint64_t) {
    if (command) return;
    for (int32_t id = 407; id <= 412; id++) opt_make_hotkey_control((QwHwnd)page, id);
}

// auto_pw: the option at once, default_pw only without it, ⎕PW the session's width (at least 42).
void opt_auto_pw_changed(uint64_t page, int32_t, uint32_t command, uint64_t) {
    bool on = hook_checked(page, 221);
    hook_enable(page, 173, !on);
    if (!command) return;
    ide_options.auto_pw = on;
    if (on) session_set_pw(session_cols > 42 ? session_cols : 42);
}

// The file buttons: the session file (181) into 177, the session log (306) into 300.
void opt_file_browse(uint64_t page, int32_t control, uint32_t command, uint64_t) {
    if (!command || !ide_choose_file) return;
    qw_check_dlg_button((QwHwnd)page, control, BST_UNCHECKED);  // a button, not a choice
    char32_t name[IDE_FILE_NAME_MAX] = {};
    bool ticked = false;
    ide_choose_file(control == 181 ? 0x400D : 0x4065, name, &ticked);
    if (!name[0]) return;
    std::u16string text;
    for (const char32_t *c = name; *c; c++) text += (char16_t)*c;
    int32_t field = control == 181 ? 177 : 300;
    qw_set_window_text(qw_get_dlg_item((QwHwnd)page, field), text.c_str());
    opt_set_changed(field, 1);
}

// The full-script choices of the editor: "Only Functions" 0, "Everything" 1.
void opt_full_script_hook(uint64_t page, int32_t control, uint32_t command, uint64_t window) {
    ConfigOptionRow *r = opt_row_by_id(control);
    QwHwnd combo = qw_get_dlg_item((QwHwnd)page, control);
    if (!r || !combo) return;
    if (!command) {
        qw_send(combo, CB_RESETCONTENT, 0, 0);
        for (const char16_t *t : {u"Only Functions", u"Everything"}) qw_send(combo, CB_ADDSTRING, 0, (int64_t)(intptr_t)t);
        qw_send(combo, CB_SETCURSEL, (uint64_t)(r->value ? 1 : 0), 0);
        return;
    }
    (void)window;
    int64_t at = qw_send(combo, CB_GETCURSEL, 0, 0);
    if (at >= 0) r->value = at, r->changed = 1;
}

// The initial keyboard layout: 600 and 602 follow 601; 602 lists every layout or those of the
// thread's language; Configure has no input method here.
void opt_keyboard_layout_hook(uint64_t page, int32_t control, uint32_t command, uint64_t) {
    if (hook_has(page, 601)) {
        bool on = hook_checked(page, 601);
        hook_enable(page, 600, on);
        hook_enable(page, 602, on);
    }
    if ((control == 602 || !command) && hook_has(page, 600)) {
        QwHwnd combo = qw_get_dlg_item((QwHwnd)page, 600);
        std::u16string keep = hook_text(page, 600);
        qw_send(combo, CB_RESETCONTENT, 0, 0);
        kbl_fill_combo((uint64_t)combo, hook_checked(page, 602));
        int64_t at = qw_send(combo, CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)(intptr_t)keep.c_str());
        if (at >= 0) qw_send(combo, CB_SETCURSEL, (uint64_t)at, 0);
    }
    if (control == 603 && command) {
        qw_check_dlg_button((QwHwnd)page, 603, BST_UNCHECKED);
        msg_box_fmt("Could not configure selected layout.");
    }
}

// A control's whole text.
std::u16string hook_text_long(uint64_t page, int32_t id) {
    QwHwnd c = qw_get_dlg_item((QwHwnd)page, id);
    int n = c ? qw_get_window_text_length(c) : 0;
    std::u16string t((size_t)n + 1, u'\0');
    if (c) qw_get_window_text(c, t.data(), n + 1);
    t.resize((size_t)n);
    return t;
}

// An EDIT of the template becomes a directory list with its number, place, text, enabled state
// and place in the tab order; its children get the page's font. Another class is left alone.
void opt_make_directory_list(QwHwnd page, int32_t control) {
    QwHwnd c = qw_get_dlg_item(page, control);
    if (!c || !hook_class_is(c, u"EDIT")) return;
    std::u16string text = hook_text_long((uint64_t)page, control);
    bool enabled = qw_is_window_enabled(c);
    QwRect r = hook_client_rect(page, c);
    QwHwnd before = qw_get_window(c, GW_HWNDPREV);
    qw_destroy_window(c);
    uint32_t style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (enabled ? 0 : WS_DISABLED);
    QwHwnd list = dirlist_create(page, (uint64_t)control, style, r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (!list) return;
    qw_set_window_pos(list, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (uint64_t font = (uint64_t)qw_send(page, WM_GETFONT, 0, 0))
        for (QwHwnd k = qw_get_window(list, GW_CHILD); k; k = qw_get_window(k, GW_HWNDNEXT)) qw_send(k, WM_SETFONT, font, 0);
    qw_set_window_text(list, text.c_str());
}

void opt_directory_list_hook(uint64_t page, int32_t control, uint32_t command, uint64_t) {
    if (!command) opt_make_directory_list((QwHwnd)page, control);
}

std::u16string opt_decimal_text(int v) {
    std::string n = std::to_string(v);
    return std::u16string(n.begin(), n.end());
}

// ---- The .NET configuration file ----

const char16_t NET_CONFIG_TITLE[] = u"Quorva APL Configuration";
const size_t NET_CONFIG_BYTES_MAX = 2048;

std::string net_config_narrow(const std::u16string &s) {
    std::string out;
    for (char16_t c : s) out += (char)(c < 0x80 ? c : '?');
    return out;
}

// The units of the text as UTF-8, each 16-bit unit by itself (a surrogate half as three bytes).
std::string net_config_bytes(const std::u16string &text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6)), out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | (c >> 12)), out += (char)(0x80 | ((c >> 6) & 0x3F)), out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// 700, 701 and 703 follow 702; 701 proposes the text of 700's version. On fill of 700: the
// installed versions, and 702 checked when the file can be read.
void opt_dotnet_config_hook(uint64_t page, int32_t control, uint32_t command, uint64_t) {
    QwHwnd combo = qw_get_dlg_item((QwHwnd)page, 700), text = qw_get_dlg_item((QwHwnd)page, 701);
    if (!command && control == 700 && combo) {
        qw_send(combo, CB_RESETCONTENT, 0, 0);
        net_framework_versions(0, combo);
        std::string path = net_config_narrow(opt_dotnet_config_path());
        FILE *f = fopen(path.c_str(), "rb");
        if (f) fclose(f);
        if (ConfigOptionRow *r = opt_row_by_id(702)) r->value = f != nullptr;
        hook_check(page, 702, f != nullptr);
    }
    if (command && (control == 700 || control == 702)) opt_set_changed(702, 1);
    bool on = hook_checked(page, 702);
    for (int32_t id : {700, 701, 703}) hook_enable(page, id, on);
    if (combo && text) net_config_text(combo, text);
}

// ---- Keyboard and translate table files ----

// 0 the input table (file 161, search path 163, ".DIN"), 1 the output table (165, 164, ".DOT").
const int32_t TABLE_COMBO[2] = {161, 165}, TABLE_PATH[2] = {163, 164};
const char16_t *const TABLE_EXTENSION[2] = {u".DIN", u".DOT"};
const char16_t TABLE_TITLE[] = u"Quorva Marlix Configuration";
const size_t TABLE_PATH_MAX = 400;
const int32_t WPROP_SEARCH_PATH_PROC = 2330;
// The folder each table was last found in, and its file's name.
std::u16string table_folder[2], table_name[2];

void table_message(QwHwnd page, const std::u16string &text) {
    gui_message_box((uint64_t)page, text.c_str(), TABLE_TITLE, MB_OK | MB_ICONWARNING, IDOK);
}

std::string table_narrow(const std::u16string &s) {
    char buf[4096];
    Word n = utf8_from_utf16(buf, sizeof buf - 1, s.data(), s.size());
    return std::string(buf, (size_t)(n > 0 ? n : 0));
}

// The full path of a search-path line, "" (after the message) when it cannot be made.
std::u16string opt_full_path(QwHwnd page, const std::u16string &line) {
    std::u16string full = line;
    if (!line.empty() && line[0] != u'/') {
        char *cwd = getcwd(nullptr, 0);
        std::u16string base;
        for (const char *c = cwd ? cwd : ""; *c; c++) base += (char16_t)(uint8_t)*c;
        free(cwd);
        full = base + u"/" + line;
    }
    if (line.empty() || full.size() >= TABLE_PATH_MAX) {
        table_message(page, u"A problem was encountered with the path: " + line +
                                u"\nThe length of the path may have exceeded internal limits, or the path was incorrectly specified");
        return u"";
    }
    return full;
}

std::u16string table_with_slash(const std::u16string &folder) {
    return folder.empty() || folder.back() == u'/' || folder.back() == u'\\' ? folder : folder + u"/";
}

// The folder's table files (the extension in any case; files that can be read and written)
// into the combo, which is emptied first; their number.
int table_list_files(QwHwnd combo, const std::u16string &folder, int which) {
    qw_send(combo, CB_RESETCONTENT, 0, 0);
    DIR *d = opendir(table_narrow(folder).c_str());
    if (!d) return 0;
    std::vector<std::u16string> names;
    const std::u16string ext = TABLE_EXTENSION[which];
    while (dirent *e = readdir(d)) {
        std::u16string name;
        for (const char *c = e->d_name; *c; c++) name += (char16_t)(uint8_t)*c;
        if (name.size() <= ext.size()) continue;
        bool match = true;
        for (size_t k = 0; k < ext.size(); k++) {
            char16_t a = name[name.size() - ext.size() + k];
            if ((a >= u'a' && a <= u'z' ? (char16_t)(a - 32) : a) != ext[k]) match = false;
        }
        if (match && access(table_narrow(table_with_slash(folder) + name).c_str(), R_OK | W_OK) == 0) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::u16string &n : names) qw_send(combo, CB_ADDSTRING, 0, (int64_t)(intptr_t)n.c_str());
    return (int)names.size();
}

std::vector<std::u16string> table_path_lines(uint64_t page, int which) {
    std::u16string text = hook_text_long(page, TABLE_PATH[which]) + u"\n";
    std::vector<std::u16string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find(u'\n', from)) != std::u16string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from - (at > from && text[at - 1] == u'\r')));
    return lines;
}

// The combo's file sought in the search path's folders: the first that holds it is selected in
// the edit and lists its files.
void opt_refresh_table_combo(uint64_t page, int which) {
    QwHwnd combo = qw_get_dlg_item((QwHwnd)page, TABLE_COMBO[which]), edit = qw_get_dlg_item((QwHwnd)page, TABLE_PATH[which]);
    if (!combo || !edit) return;
    std::u16string keep = hook_text(page, TABLE_COMBO[which]);
    if (keep.size() > TABLE_PATH_MAX) keep.resize(TABLE_PATH_MAX);
    std::vector<std::u16string> lines = table_path_lines(page, which);
    for (size_t k = 0; k < lines.size(); k++) {
        const std::u16string &line = lines[k];
        if (line.empty()) continue;
        int64_t at = qw_send(edit, EM_LINEINDEX, (uint64_t)k, 0);
        std::u16string full = opt_full_path((QwHwnd)page, line);
        if (full.empty()) continue;
        table_folder[which] = table_with_slash(full);
        if (keep.empty() || access(table_narrow(table_folder[which] + keep).c_str(), F_OK) != 0) continue;
        qw_send(edit, EM_SETSEL, (uint64_t)at, at + (int64_t)line.size());
        table_list_files(combo, table_folder[which], which);
        qw_set_window_text(combo, keep.c_str());
        table_name[which] = keep;
        return;
    }
}

// A line of the search path chosen: its folder's table files, or the message why none.
void opt_search_line(QwHwnd page, int which, const std::u16string &line) {
    QwHwnd combo = qw_get_dlg_item(page, TABLE_COMBO[which]);
    if (!combo) return;
    if (line.find(u"\\\\") != std::u16string::npos) {
        qw_send(combo, CB_RESETCONTENT, 0, 0);
        qw_set_window_text(combo, u"");
        table_message(page, u"Unable to resolve network path:  " + line +
                                u"\r\nPlease map this network drive onto a drive letter.");
    } else {
        std::u16string full = opt_full_path(page, line);
        if (full.empty()) return;
        std::u16string folder = table_with_slash(full);
        if (table_list_files(combo, folder, which) > 0) {
            qw_send(combo, CB_SETCURSEL, 0, 0);
            if (folder != table_folder[which]) {
                opt_set_changed(TABLE_COMBO[which], 1);
            } else {
                qw_set_window_text(combo, table_name[which].c_str());
            }
            return;
        }
        qw_send(combo, CB_RESETCONTENT, 0, 0);
        qw_set_window_text(combo, u"");
        table_message(page, u"Invalid Search Path:  " + line + u"\r\n");
    }
    qw_set_window_text(combo, table_name[which].c_str());
    opt_refresh_table_combo((uint64_t)page, which);
}

// The search-path edits: no select-all on focus; a double click takes the line under the caret.
int64_t opt_search_path_proc(QwHwnd w, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = (QwWndProc)wprop_get(w, WPROP_SEARCH_PATH_PROC);
    auto pass = [&] { return previous ? qw_call_window_proc(previous, w, msg, wp, lp) : qw_def_window_proc(w, msg, wp, lp); };
    if (msg == EM_SETSEL && ((int64_t)wp == -1 || lp == -1)) return 0;
    if (msg == WM_DESTROY) {
        int64_t r = pass();
        if (previous) qw_set_window_long(w, GWL_WNDPROC, (int64_t)previous);
        wprop_remove(w, WPROP_SEARCH_PATH_PROC);
        return r;
    }
    if (msg != WM_LBUTTONDBLCLK) return pass();
    int64_t r = pass();
    QwHwnd page = qw_get_parent(w);
    int which = qw_get_window_long(w, GWL_ID) == TABLE_PATH[1] ? 1 : 0;
    int64_t line = qw_send(w, EM_LINEFROMCHAR, (uint64_t)-1, 0);
    std::vector<std::u16string> lines = table_path_lines((uint64_t)page, which);
    if (line < 0 || (size_t)line >= lines.size()) return r;
    std::u16string text = lines[(size_t)line].substr(0, TABLE_PATH_MAX);
    int64_t start = qw_send(w, EM_LINEINDEX, (uint64_t)line, 0);
    qw_call_window_proc(previous ? previous : qw_def_window_proc, w, EM_SETSEL, (uint64_t)start, start + (int64_t)text.size());
    opt_search_line(page, which, text);
    return r;
}

// Rows 163 and 164 filled: the edit subclassed, the table file sought.
void opt_table_path_hook(uint64_t page, int32_t control, uint32_t command, uint64_t) {
    if (command) return;
    QwHwnd edit = qw_get_dlg_item((QwHwnd)page, control);
    if (!edit) return;
    if (!wprop_get(edit, WPROP_SEARCH_PATH_PROC))
        wprop_set(edit, WPROP_SEARCH_PATH_PROC, (uint64_t)qw_set_window_long(edit, GWL_WNDPROC, (int64_t)opt_search_path_proc));
    opt_refresh_table_combo(page, control == TABLE_PATH[1] ? 1 : 0);
}

// ---- Saved responses ----

const int32_t SAVED_LIST = 520;

void saved_responses_fill(QwHwnd list) {
    qw_send(list, LVM_DELETEALLITEMS, 0, 0);
    RegistryKey *key = nullptr;
    if (config_open_subkey(u"Confirmations", REGISTRY_READ, &key) != 0 || !key) return;
    std::u16string name;
    std::string bytes;
    int type = 0;
    for (size_t i = 0; registry_enum_value(key, i, &name, &type, &bytes) == 0; i++) {
        if (name.size() > 511) name.resize(511);
        QwLvItem item{};
        item.mask = LVIF_TEXT;
        item.item = (int32_t)i;
        item.text = name.data();
        qw_send(list, LVM_INSERTITEMW, 0, (int64_t)(intptr_t)&item);
    }
    registry_close(key);
}

}  // namespace

void saved_responses_init(QwHwnd page) {
    QwHwnd list = qw_get_dlg_item(page, SAVED_LIST);
    if (!list) return;
    QwLvColumn column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = dpi_scale(150);
    column.text = (char16_t *)u"Title";
    qw_send(list, LVM_INSERTCOLUMNW, 0, (int64_t)(intptr_t)&column);
    int32_t order[1], widths[1];
    int got = config_load_list_columns(u"SAVEDRESPONSES", order, widths, 1);
    if (got & 2) qw_send(list, LVM_SETCOLUMNWIDTH, 0, widths[0]);
    qw_send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    saved_responses_fill(list);
}

namespace {

void saved_responses_command(uint64_t page, int32_t control, uint32_t command, uint64_t) {
    QwHwnd list = qw_get_dlg_item((QwHwnd)page, SAVED_LIST);
    if (!list || !command) return;
    int32_t count = (int32_t)qw_send(list, LVM_GETITEMCOUNT, 0, 0);
    if (control == 521) {
        QwLvItem all{};
        all.state = all.state_mask = LVIS_SELECTED;
        qw_send(list, LVM_SETITEMSTATE, (uint64_t)-1, (int64_t)(intptr_t)&all);
        return;
    }
    if (control != 522) return;
    RegistryKey *key = nullptr;
    if (config_open_subkey(u"Confirmations", REGISTRY_READ | REGISTRY_WRITE, &key) != 0 || !key) return;
    for (int64_t at = qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED); at >= 0 && at < count;
         at = qw_send(list, LVM_GETNEXTITEM, (uint64_t)at, LVNI_SELECTED)) {
        char16_t name[512] = {};
        QwLvItem item{};
        item.sub_item = 0;
        item.text = name;
        item.text_max = 512;
        qw_send(list, LVM_GETITEMTEXTW, (uint64_t)at, (int64_t)(intptr_t)&item);
        if (name[0]) registry_delete_value(key, name);
    }
    registry_close(key);
    saved_responses_fill(list);
}

// ---- The printing pages ----

int32_t print_margin_inches = 1;  // the margins' unit: 1 inches, 0 centimetres
const int32_t PRINT_MARGINS[] = {249, 251, 253, 255};


void opt_print_margins_enable(uint64_t page) {
    bool on = hook_checked(page, 267);
    for (int32_t id : {249, 251, 253, 255, 256, 257}) hook_enable(page, id, on);
}

// The controls that follow another's box, on whichever page holds them both.
void opt_print_follow(uint64_t page) {
    static const int32_t pairs[][2] = {{243, 240}, {262, 245}, {263, 247}, {280, 281},
                                       {282, 283}, {284, 285}, {260, 258}, {261, 259}};
    for (const auto &p : pairs)
        if (hook_has(page, p[0])) hook_enable(page, p[1], hook_checked(page, p[0]));
    if (hook_has(page, 267)) opt_print_margins_enable(page);
}

// The margins rewritten in the other unit, "%1.2f".
void opt_print_convert_margins(uint64_t page, bool to_inches) {
    for (int32_t id : PRINT_MARGINS) {
        std::u16string t = hook_text(page, id);
        std::string narrow(t.begin(), t.end());
        double v = narrow.empty() ? 0 : strtod(narrow.c_str(), nullptr);
        v = to_inches ? v / 2.54 : v * 2.54;
        char out[64];
        snprintf(out, sizeof out, "%1.2f", v);
        std::u16string wide(out, out + strlen(out));
        qw_set_window_text(qw_get_dlg_item((QwHwnd)page, id), wide.c_str());
        opt_set_changed(id, 1);
    }
}

void opt_print_show_units(uint64_t page) {
    hook_check(page, 256, print_margin_inches);
    hook_check(page, 257, !print_margin_inches);
    if (ConfigOptionRow *r = opt_row_by_id(256)) r->value = print_margin_inches;
    if (ConfigOptionRow *r = opt_row_by_id(257)) r->value = !print_margin_inches;
}

void opt_print_fill(uint64_t page, int32_t control) {
    int32_t mode = config_dialog_mode();
    switch (control) {
    case 240: {
        const ConfigOptionRow *r = opt_row_by_id(240);
        colours_fill_combo((QwHwnd)page, 240, r && r->value ? (const char16_t *)(intptr_t)r->value : u"");
        colours_print_scheme(qw_get_dlg_item((QwHwnd)page, 240));
        break;
    }
    case 243:  // the font's text and its button
        if (hook_has(page, 269)) qw_set_window_text(qw_get_dlg_item((QwHwnd)page, 269), print_font_text());
        if (hook_has(page, 246)) {
            QwHdc dc = printer_dc_create();
            hook_enable(page, 246, dc != 0);
            if (dc) qw_delete_dc(dc);
        }
        break;
    case 274: print_fill_printer_list(qw_get_dlg_item((QwHwnd)page, 274), qw_get_dlg_item((QwHwnd)page, 273)); break;
    case 257: {  // the later of the two units' rows: both are shown by then
        bool inches = config_value_int(u"Printing\\MarginInch", 0) != 0, cm = config_value_int(u"Printing\\MarginCM", 0) != 0;
        print_margin_inches = inches || !cm;
        opt_print_show_units(page);
        if (!inches && !cm) opt_set_changed(256, 1), opt_set_changed(257, 1);
        break;
    }
    case 261: {  // the later of the wrap rows
        bool text = config_value_int(u"Printing\\WrapWithText", 0) != 0;
        bool spaces = config_value_int(u"Printing\\WrapWithSpaces", 1) != 0;
        hook_check(page, 260, text);
        hook_check(page, 261, !text);
        if (!text && !spaces) opt_set_changed(260, 1), opt_set_changed(261, 1);
        break;
    }
    case 245:  // the header, footer and wrap texts take APL keys
    case 247:
    case 258:
    case 259:
    case 281:
    case 283:
    case 285: edit_subclass_install(qw_get_dlg_item((QwHwnd)page, control)); break;
    case 272:  // the last of the range rows
        if (!hook_checked(page, 270) && !hook_checked(page, 271) && !hook_checked(page, 272))
            hook_check(page, mode == 12 ? 271 : 270, true);
        break;
    default: break;
    }
}

// The print range: one of entire (270), this log (271, the session) and the selection (272).
void opt_print_range_exclusive(uint64_t page, int32_t control) {
    if (config_dialog_mode() == 13 || !hook_checked(page, control)) return;
    for (int32_t id : {270, 271, 272})
        if (id != control && hook_has(page, id)) hook_check(page, id, false);
    opt_set_changed(270, 1);
    opt_set_changed(272, 1);
    if (config_dialog_mode() == 12) opt_set_changed(271, 1);
}

void opt_print_page_hook(uint64_t page, int32_t control, uint32_t command, uint64_t) {
    if (!command) {
        opt_print_fill(page, control);
        opt_print_follow(page);
        return;
    }
    switch (control) {
    case 246:
        prn_choose_font((QwHwnd)page);
        if (hook_has(page, 269)) qw_set_window_text(qw_get_dlg_item((QwHwnd)page, 269), print_font_text());
        break;
    case 274: {
        // Another printer: the settings kept for the last one go.
        printer_kept_mode_drop();
        std::u16string name = hook_text(page, 274), driver, port;
        int64_t at = qw_send(qw_get_dlg_item((QwHwnd)page, 274), CB_GETCURSEL, 0, 0);
        if (at >= 0) {
            char16_t item[512] = {};
            qw_send(qw_get_dlg_item((QwHwnd)page, 274), CB_GETLBTEXT, (uint64_t)at, (int64_t)(intptr_t)item);
            name = item;
        }
        printer_port_name(name.c_str(), &driver, &port);
        if (hook_has(page, 273)) qw_set_window_text(qw_get_dlg_item((QwHwnd)page, 273), port.c_str());
        break;
    }
    case 276: {
        std::u16string name = hook_text(page, 274);
        QwPrinterHandle printer = 0;
        if (qw_open_printer(name.c_str(), &printer)) {
            printer_properties(name.c_str(), printer, (QwHwnd)page);
            qw_close_printer(printer);
        }
        break;
    }
    case 256:
    case 257: {
        bool inches = control == 256;
        if (!hook_checked(page, control) || inches == (print_margin_inches != 0)) {
            opt_print_show_units(page);  // the unit in force stays chosen
            break;
        }
        opt_print_convert_margins(page, inches);
        print_margin_inches = inches;
        opt_print_show_units(page);
        hook_set_row(256, inches);
        hook_set_row(257, !inches);
        break;
    }
    case 260:
    case 261:
        hook_check(page, control == 260 ? 261 : 260, !hook_checked(page, control));
        opt_set_changed(260, 1);
        opt_set_changed(261, 1);
        break;
    case 270:
    case 271:
    case 272: opt_print_range_exclusive(page, control); break;
    default: break;
    }
    opt_print_follow(page);
}

struct HookRow {
    int32_t control;
    ConfigOptionHook hook;
};
const HookRow CONFIG_HOOKS[] = {
    {145, opt_single_trace_hook}, {147, opt_classic_mode_hook}, {148, opt_classic_mode_hook},
    {420, opt_value_tips_hook},   {422, opt_value_tips_hook},   {800, opt_dmx_hook},
    {801, opt_dmx_hook},          {226, opt_pixel_type_enable}, {227, opt_pixel_type_enable},
    {305, opt_log_file_hook},     {180, opt_inifile_show},
    {2, opt_nothing_hook},        {1, opt_nothing_hook},        {221, opt_auto_pw_changed},
    {181, opt_file_browse},       {306, opt_file_browse},       {810, opt_full_script_hook},
    {811, opt_full_script_hook},  {600, opt_keyboard_layout_hook}, {601, opt_keyboard_layout_hook},
    {602, opt_keyboard_layout_hook}, {603, opt_keyboard_layout_hook}, {521, saved_responses_command},
    {522, saved_responses_command}, {400, opt_autocomplete_hook}, {700, opt_dotnet_config_hook},
    {702, opt_dotnet_config_hook}, {163, opt_table_path_hook}, {164, opt_table_path_hook},
    {162, opt_directory_list_hook}, {513, opt_directory_list_hook}, {511, opt_directory_list_hook},
};
// Every row of the printing pages.
const int32_t PRINT_PAGE_ROWS[] = {240, 286, 287, 243, 246, 267, 249, 251, 253, 255, 256, 257, 268, 276, 258, 259,
                                   260, 261, 262, 263, 245, 247, 280, 281, 282, 283, 284, 285, 270, 271, 272, 274};

bool hook_row_on(int32_t control) {
    const ConfigOptionRow *r = opt_row_by_id(control);
    return r && r->value;
}

}  // namespace

std::u16string (*opt_dotnet_config_path_hook)();

std::u16string opt_dotnet_config_path() {
    if (opt_dotnet_config_path_hook) return opt_dotnet_config_path_hook();
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::u16string path;
    for (ssize_t i = 0; i < (n > 0 ? n : 0); i++) path += (char16_t)(uint8_t)buf[i];
    return path + u".config";
}

void config_file_write(uint64_t page, bool checked) {
    std::u16string path = opt_dotnet_config_path();
    std::string narrow = net_config_narrow(path);
    bool clear = true;
    if (FILE *f = fopen(narrow.c_str(), "rb")) {
        fclose(f);
        MsgRemember remember{};
        remember.key = u"IgnoreConfigFileOverwrite";
        if (gui_task_message_box(page, u"The configuration file exists. OK to overwrite?", NET_CONFIG_TITLE,
                                 MB_YESNO | MB_ICONQUESTION, IDYES, &remember) == IDYES) {
            if (remove(narrow.c_str()) != 0) {
                gui_message_box(page, u"Could not delete config file", NET_CONFIG_TITLE, MB_OK | MB_ICONERROR, IDOK);
                return;
            }
        } else {
            clear = false;
        }
    }
    if (!checked || !clear) return;
    std::string bytes = net_config_bytes(hook_text_long(page, 701));
    int fd = open(narrow.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int error = fd < 0 ? errno : 0;
    if (!error && bytes.size() > NET_CONFIG_BYTES_MAX) error = EFBIG;
    if (!error && write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) error = errno ? errno : EIO;
    if (fd >= 0) close(fd);
    if (!error) return;
    remove(narrow.c_str());
    std::u16string reason;
    for (const char *c = strerror(error); *c; c++) reason += (char16_t)*c;
    std::u16string message = u"There was a problem writing configuration information to \"" + path +
                             u"\".\r\nPlease check the file and its location.\r\nThe error returned was " +
                             opt_decimal_text(error) + u" (\"" + reason + u"\")";
    gui_message_box(page, message.c_str(), NET_CONFIG_TITLE, MB_OK | MB_ICONERROR, IDOK);
}

void opt_special_rows_load() {
    // SkipLines: bit 0 box 149, bit 1 box 151.
    int32_t skip = config_read_int(u"SkipLines", 0);
    ide_options.skip_lines = skip;
    if (ConfigOptionRow *r = opt_row_by_id(151)) r->value = (skip >> 1) & 1;
    if (ConfigOptionRow *r = opt_row_by_id(149)) r->value = skip & 1;
    // QUORVA_PIXEL_TYPE: checked exactly when it reads ScaledPixel, in any case.
    char16_t buf[257] = {};
    config_read_string(u"QUORVA_PIXEL_TYPE", buf, 257);
    std::u16string t = buf;
    for (char16_t &c : t) c = c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c;
    if (ConfigOptionRow *r = opt_row_by_id(227)) r->value = t == u"scaledpixel";
}

bool opt_special_row_save(ConfigOptionRow &row, bool quiet) {
    switch (row.control) {
    case 149:
    case 151: {
        int32_t skip = (hook_row_on(151) ? 2 : 0) + (hook_row_on(149) ? 1 : 0);
        if (quiet) return true;
        ide_options.skip_lines = skip;
        config_write_string(u"SkipLines", std::u16string(1, (char16_t)(u'0' + skip)).c_str());
        return true;
    }
    case 227: {
        RegistryKey *root;
        const char16_t *base = config_store_key(&root);
        if (!row.value) {
            if (base) reg_delete_value_always(u"QUORVA_PIXEL_TYPE", root, base);  // in a quiet runtime too
        } else if (!quiet) {
            config_write_string(u"QUORVA_PIXEL_TYPE", u"ScaledPixel");
        }
        return true;
    }
    default: return false;
    }
}

void config_hooks_remove() {
    for (ConfigOptionRow &r : ConfigOptionTable) r.hook = nullptr;
}

void config_hooks_install() {
    for (const HookRow &h : CONFIG_HOOKS)
        if (ConfigOptionRow *r = opt_row_by_id(h.control)) r->hook = h.hook;
    for (int32_t control : PRINT_PAGE_ROWS)
        if (ConfigOptionRow *r = opt_row_by_id(control)) r->hook = opt_print_page_hook;
}

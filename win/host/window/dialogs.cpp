// qwin's message boxes (see dialogs.h), and the least dialog, static and button classes they
// are made of.
#include "host/window/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"

#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dlgtemplate.h"
#include "host/window/monitor.h"
#include "host/window/msgloop.h"
#include "host/window/present.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "memory/unicode.h"

namespace {

struct DlgButton {
    int32_t id;
    const char16_t *text;
};
struct DlgButtonSet {
    int count;
    DlgButton buttons[3];
};
// The buttons of each type, by MB_ type number.
const DlgButtonSet DlgButtonTable[] = {
    {1, {{IDOK, u"OK"}}},
    {2, {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}}},
    {3, {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}}},
    {3, {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}}},
    {2, {{IDYES, u"&Yes"}, {IDNO, u"&No"}}},
    {2, {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}}},
};

// The setting QUORVA_MSGBOX: the answers of the message boxes a run shows, one after another,
// separated by '|', each a button's name (OK, Cancel, Abort, Retry, Ignore, Yes, No).
struct DlgAnswerName {
    const char *name;
    int32_t id;
};
const DlgAnswerName DlgAnswerNameTable[] = {{"OK", IDOK}, {"Cancel", IDCANCEL}, {"Abort", IDABORT},
                                            {"Retry", IDRETRY}, {"Ignore", IDIGNORE}, {"Yes", IDYES}, {"No", IDNO}};
QwDialogSetting dlg_box_setting{"QUORVA_MSGBOX", "", 0, false};

bool dlg_box_setting_next(int32_t *answer) {
    std::string name;
    while (qw_dialog_setting_next(&dlg_box_setting, &name))
        for (const DlgAnswerName &row : DlgAnswerNameTable)
            if (name == row.name) {
                *answer = row.id;
                return true;
            }
    return false;
}

QwHwnd dlg_child_by_id(QwHwnd dlg, uint64_t id) {
    for (QwHwnd c = qw_get_window(dlg, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if ((uint64_t)qw_get_window_long(c, GWL_ID) == id) return c;
    return 0;
}

// ---- The box the user answers ----

// The buttons of the box on the screen (a box inside a box's own answer puts back the outer's).
const DlgButtonSet *dlg_box_buttons;
const uint32_t DLG_BOX_MODALFRAME = 0x80;

// Escape and the Close button answer Cancel; a box without one answers its only button, or
// stays when it has a choice to make.
void dlg_box_cancel(QwHwnd h) {
    for (int i = 0; i < dlg_box_buttons->count; i++)
        if (dlg_box_buttons->buttons[i].id == IDCANCEL) qw_end_dialog(h, IDCANCEL);
    if (dlg_box_buttons->count == 1) qw_end_dialog(h, dlg_box_buttons->buttons[0].id);
}

int64_t dlg_box_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t def) {
    switch (msg) {
    case WM_INITDIALOG: {
        // Centred on its monitor's work area, the default button focused.
        QwRect r, work{0, 0, 0, 0};
        QwMonitorInfo info{sizeof(QwMonitorInfo), {}, {}, 0};
        if (qw_get_window_rect(h, &r) && qw_get_monitor_info(qw_monitor_from_window(h, MONITOR_DEFAULTTOPRIMARY), &info))
            work = info.rcWork;
        int32_t w = r.right - r.left, ht = r.bottom - r.top;
        qw_move_window(h, std::max(work.left, (work.left + work.right - w) / 2),
                       std::max(work.top, (work.top + work.bottom - ht) / 2), w, ht, true);
        qw_set_focus(qw_get_dlg_item(h, dlg_box_buttons->buttons[def].id));
        return 0;
    }
    case WM_COMMAND: {
        int32_t id = (int32_t)(wp & 0xFFFF);
        for (int i = 0; i < dlg_box_buttons->count; i++)
            if (dlg_box_buttons->buttons[i].id == id) return qw_end_dialog(h, id), 1;
        if (id == IDCANCEL) dlg_box_cancel(h);
        return 1;
    }
    case WM_CLOSE: dlg_box_cancel(h); return 1;
    default: return 0;
    }
}

// The box shown on the display as a modal dialog: its text, as many rows as it has lines,
// above its buttons; the answer is the button the user chose (the default one when the display
// can give nothing more).
int32_t dlg_box_run(QwHwnd owner, const char16_t *text, const char16_t *title, const DlgButtonSet &set, int def) {
    std::u16string t = text;
    int32_t lines = 1, longest = 0, run = 0;
    for (char16_t c : t)
        if (c == u'\n') lines++, run = 0;
        else longest = std::max(longest, ++run);
    const int32_t button = 50, gap = 6, margin = 10;
    int32_t text_w = std::min(360, longest * 4 + 4), text_h = lines * 9;
    int32_t title_w = std::min(360, (int32_t)std::u16string(title).size() * 4 + 24);  // the caption whole
    int32_t w = std::max({text_w, set.count * (button + gap) - gap, title_w - 2 * margin}) + 2 * margin;
    QwDlgTemplate tm{DLG_BOX_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, w,
                     text_h + 14 + 3 * margin, u"", title, {}, 8, u"MS Sans Serif"};
    tm.items.push_back({WS_CHILD | WS_VISIBLE, 0, margin, margin, text_w, text_h, (uint32_t)QW_DLG_STATIC_ID, u"Static", t});
    int32_t x = (w - (set.count * (button + gap) - gap)) / 2;
    for (int i = 0; i < set.count; i++, x += button + gap)
        tm.items.push_back({WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == def ? (uint32_t)BS_DEFPUSHBUTTON : (uint32_t)BS_PUSHBUTTON), 0, x,
                            text_h + 2 * margin, button, 14, (uint32_t)set.buttons[i].id, u"Button", set.buttons[i].text});
    const DlgButtonSet *outer = dlg_box_buttons;
    dlg_box_buttons = &set;
    std::vector<uint16_t> bytes = qw_dlg_template_build(tm);
    int64_t answer = qw_dialog_box_indirect(bytes.data(), owner, dlg_box_proc, def);
    dlg_box_buttons = outer;
    for (int i = 0; i < set.count; i++)
        if (set.buttons[i].id == answer) return (int32_t)answer;
    return set.buttons[def].id;
}

}  // namespace

void dlg_write_utf8(const char16_t *s) {
    std::u16string t = s ? s : u"";
    std::string out(t.size() * 3 + 1, '\0');
    Word n = utf8_from_utf16(out.data(), out.size(), t.data(), t.size());
    fprintf(stderr, "%.*s\n", (int)(n < 0 ? 0 : n), out.c_str());
}


bool qw_dialog_setting_next(QwDialogSetting *s, std::string *answer) {
    if (!s->read) {
        const char *v = config_get_narrow(s->name);
        s->text = v ? v : "";
        s->read = true;
    }
    if (s->at >= s->text.size()) return false;
    size_t end = s->text.find('|', s->at);
    if (end == std::string::npos) end = s->text.size();
    *answer = s->text.substr(s->at, end - s->at);
    s->at = end + 1;
    return true;
}

QwBoxSeen qw_last_box;
void (*qw_box_show_hook)(const char16_t *title, const char16_t *text);

void qw_dialog_classes_ensure() {
    static const QwClassInfo dialog{u"#32770", nullptr, 0, COLOR_BTNFACE + 1};
    if (!qw_class_exists(dialog.name)) qw_register_class(&dialog);
}

int32_t qw_message_box(QwHwnd owner, const char16_t *text, const char16_t *caption, uint32_t type) {
    qw_dialog_classes_ensure();
    uint32_t kind = type & MB_TYPEMASK;
    const DlgButtonSet &set = DlgButtonTable[kind < 6 ? kind : 0];
    int def = (int)((type & MB_DEFMASK) >> 8);
    int32_t answer = set.buttons[def < set.count ? def : 0].id;
    const char16_t *title = caption ? caption : u"Error";
    qw_last_box = QwBoxSeen{title, text ? text : u"", type, qw_last_box.count + 1};
    QwHwnd dlg = qw_create_window(0, u"#32770", title, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                  0, 0, 320, 160, qw_is_window(owner) ? owner : 0, 0, 0);
    if (!dlg) return 0;
    qw_create_window(0, u"Static", text ? text : u"", WS_CHILD | WS_VISIBLE, 12, 12, 290, 60, dlg,
                     QW_DLG_STATIC_ID, 0);
    for (int i = 0; i < set.count; i++)
        qw_create_window(0, u"Button", set.buttons[i].text, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                         12 + 96 * i, 90, 88, 26, dlg, (uint64_t)set.buttons[i].id, 0);
    qw_send(dlg, WM_INITDIALOG, 0, 0);
    QwMsg m;
    while (qw_is_window(dlg) && qw_peek(&m, dlg, 0, 0, PM_REMOVE)) qw_dispatch(&m);
    QwtAnswer a;
    if (qwt_take_answer(&a)) {
        answer = a.answer;
        if (a.check_id)
            if (QwHwnd box = dlg_child_by_id(dlg, a.check_id)) qw_send(box, BM_SETCHECK, 1, 0);
    } else if (dlg_box_setting_next(&answer)) {
    } else if (qw_box_show_hook) {
        qw_box_show_hook(title, text ? text : u"");
    } else if (present_active()) {
        answer = dlg_box_run(qw_is_window(owner) ? owner : 0, text ? text : u"", title, set, def < set.count ? def : 0);
    } else {
        fflush(stdout);
        dlg_write_utf8(title);
        dlg_write_utf8(text);
        fflush(stderr);
    }
    if (qw_is_window(dlg)) {
        qw_send(dlg, WM_COMMAND, (uint64_t)answer, dlg_child_by_id(dlg, (uint64_t)answer));
        qw_destroy_window(dlg);
    }
    return answer;
}

int32_t qw_task_dialog(const char16_t *title, const char16_t *heading, const char16_t *content,
                       int32_t default_button, bool *verified) {
    QwtAnswer a;
    *verified = false;
    if (qwt_take_answer(&a)) {
        *verified = a.check_id != 0;
        return a.answer;
    }
    fflush(stdout);
    dlg_write_utf8(title);
    dlg_write_utf8(heading);
    if (content && *content) dlg_write_utf8(content);
    fflush(stderr);
    return default_button;
}

// ---- The file and folder dialogs ----

QwFileDialogSeen qw_last_file_dialog;

namespace {

// The setting's answers, one dialog's after another.
QwDialogSetting dlg_file_setting{"QUORVA_FILE_DIALOG", "", 0, false};

// The next answer: the scripted one, else the setting's; false when there is none.
bool dlg_file_next(std::string *answer) { return qwt_take_file_answer(answer) || qw_dialog_setting_next(&dlg_file_setting, answer); }

// The check boxes an answer sets in the dialog's extension: the id and whether it is ticked.
struct DlgFileCheck {
    int32_t id;
    bool on;
};

// An answer's paths (as 16-bit texts), its filter (0: not chosen) and its check boxes (when
// asked for); false for "cancel" or none.
bool dlg_file_answer(const char16_t *title, std::vector<std::u16string> *paths, uint32_t *filter,
                     std::vector<DlgFileCheck> *checks = nullptr) {
    std::string a;
    if (!dlg_file_next(&a)) {
        fflush(stdout);
        dlg_write_utf8(title);
        fflush(stderr);
        return false;
    }
    if (a == "cancel") return false;
    *filter = 0;
    size_t at = 0;
    while (at <= a.size()) {
        size_t end = a.find(',', at);
        if (end == std::string::npos) end = a.size();
        std::string item = a.substr(at, end - at);
        at = end + 1;
        if (item.rfind("filter=", 0) == 0) {
            *filter = (uint32_t)atoi(item.c_str() + 7);
            continue;
        }
        bool on = item.rfind("check=", 0) == 0;
        if (on || item.rfind("uncheck=", 0) == 0) {
            if (checks) checks->push_back({atoi(item.c_str() + (on ? 6 : 8)), on});
            continue;
        }
        if (item.empty()) continue;
        std::u16string wide(item.size() + 1, u'\0');
        Word n = utf16_from_utf8(wide.data(), wide.size(), item.data(), item.size());
        if (n < 0) return false;
        wide.resize((size_t)n);
        paths->push_back(wide);
    }
    return !paths->empty();
}

void dlg_file_seen(int kind, const char16_t *title, const char16_t *filter, const char16_t *folder,
                   uint32_t flags, uint32_t index) {
    std::u16string f;
    if (filter)
        for (const char16_t *p = filter; *p || p[1]; p++) f.push_back(*p);
    if (filter) f.append(2, u'\0');
    qw_last_file_dialog = QwFileDialogSeen{kind, title ? title : u"", f, folder ? folder : u"", flags, index,
                                           qw_last_file_dialog.count + 1};
}

int64_t dlg_extension_plain_proc(QwHwnd, uint32_t msg, uint64_t, int64_t) { return msg == WM_INITDIALOG; }

// The hidden file dialog and the caller's extension in it (made from its template with the hook
// as its procedure, owned by the file dialog and hidden with it); both 0 without an extension.
struct DlgFileWindows {
    QwHwnd host, extension;
};
DlgFileWindows dlg_file_extension(QwOpenFileName *ofn) {
    if (!(ofn->Flags & OFN_ENABLETEMPLATEHANDLE) || !ofn->hInstance) return {0, 0};
    qw_dialog_classes_ensure();
    QwHwnd host = qw_create_window(0, u"#32770", ofn->lpstrTitle ? ofn->lpstrTitle : u"", WS_POPUP | WS_CAPTION, 0, 0, 400,
                                   300, 0, 0, 0);
    if (!host) return {0, 0};
    QwWndProc hook = (ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook ? ofn->lpfnHook : dlg_extension_plain_proc;
    QwHwnd extension = qw_create_dialog_indirect(ofn->hInstance, host, hook, (int64_t)(intptr_t)ofn);
    if (!extension) {
        qw_destroy_window(host);
        return {0, 0};
    }
    qw_show_window(extension, SW_HIDE);
    qw_last_file_dialog.extension = true;
    return {host, extension};
}

// The answer's clicks on the extension's check boxes, where a box's state differs.
void dlg_file_extension_checks(QwHwnd extension, const std::vector<DlgFileCheck> &checks) {
    for (const DlgFileCheck &c : checks) {
        QwHwnd box = extension ? qw_get_dlg_item(extension, c.id) : 0;
        if (box && (qw_send(box, BM_GETCHECK, 0, 0) == BST_CHECKED) != c.on) qw_send(box, BM_CLICK, 0, 0);
    }
}

bool dlg_file_dialog(QwOpenFileName *ofn, int kind) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile < 2) return false;
    dlg_file_seen(kind, ofn->lpstrTitle, ofn->lpstrFilter, ofn->lpstrInitialDir, ofn->Flags, ofn->nFilterIndex);
    DlgFileWindows windows = dlg_file_extension(ofn);
    std::vector<std::u16string> paths;
    std::vector<DlgFileCheck> checks;
    uint32_t filter = 0;
    bool chosen = dlg_file_answer(ofn->lpstrTitle, &paths, &filter, &checks);
    dlg_file_extension_checks(windows.extension, checks);
    if (windows.extension && qw_is_window(windows.extension)) qw_destroy_window(windows.extension);
    if (windows.host) qw_destroy_window(windows.host);
    if (!chosen) return false;
    std::u16string out;
    size_t slash = paths[0].rfind(u'/');
    size_t name_at = slash == std::u16string::npos ? 0 : slash + 1;
    if ((ofn->Flags & OFN_ALLOWMULTISELECT) && paths.size() > 1) {
        out = paths[0].substr(0, slash == std::u16string::npos ? 0 : (slash == 0 ? 1 : slash));
        name_at = out.size() + 1;
        for (const std::u16string &p : paths) {
            size_t s = p.rfind(u'/');
            out.push_back(u'\0');
            out += s == std::u16string::npos ? p : p.substr(s + 1);
        }
        out.push_back(u'\0');
    } else {
        out = paths[0];
    }
    out.push_back(u'\0');
    if (out.size() > ofn->nMaxFile) return false;
    std::copy(out.begin(), out.end(), ofn->lpstrFile);
    ofn->nFileOffset = (uint16_t)name_at;
    if (filter) ofn->nFilterIndex = filter;
    return true;
}

}  // namespace

bool qw_get_open_file_name(QwOpenFileName *ofn) { return dlg_file_dialog(ofn, 0); }
bool qw_get_save_file_name(QwOpenFileName *ofn) { return dlg_file_dialog(ofn, 1); }

bool qw_browse_for_folder(const QwBrowseInfo *bi, char16_t *path) {
    dlg_file_seen(2, bi->lpszTitle, nullptr, bi->root, bi->ulFlags, 0);
    std::vector<std::u16string> paths;
    uint32_t filter = 0;
    if (!dlg_file_answer(bi->lpszTitle, &paths, &filter)) return false;
    std::u16string p = paths[0];
    while (p.size() > 1 && p.back() == u'/') p.pop_back();
    if (p.size() >= 260) return false;
    std::copy(p.begin(), p.end(), path);
    path[p.size()] = 0;
    return true;
}

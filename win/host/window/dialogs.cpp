// qwin's message boxes (see dialogs.h), and the least dialog, static and button classes they
// are made of.
#include "host/window/dialogs.h"

#include <cstdio>
#include <string>

#include "host/window/msgloop.h"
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

QwHwnd dlg_child_by_id(QwHwnd dlg, uint64_t id) {
    for (QwHwnd c = qw_get_window(dlg, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if ((uint64_t)qw_get_window_long(c, GWL_ID) == id) return c;
    return 0;
}

}  // namespace

void dlg_write_utf8(const char16_t *s) {
    std::u16string t = s ? s : u"";
    std::string out(t.size() * 3 + 1, '\0');
    Word n = utf8_from_utf16(out.data(), out.size(), t.data(), t.size());
    fprintf(stderr, "%.*s\n", (int)(n < 0 ? 0 : n), out.c_str());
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
    } else if (qw_box_show_hook) {
        qw_box_show_hook(title, text ? text : u"");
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

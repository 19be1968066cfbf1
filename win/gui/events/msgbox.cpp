// Message boxes and task questions that can remember their answer: a ticked "don't show again"
// check box stores the answer under "Confirmations\" and the key, and later questions with the
// same key answer it without showing anything. While pop-ups are suppressed both forms answer
// their default at once.
//
// The check box of a message box is added by a creation hook on the box's dialog window, which
// subclasses the dialog and posts itself message 1124; the subclass adds the box, notes its tick
// before the command that closes the dialog, and keeps the dialog open for Help.
//
// Routines: msgbox_remembering (the creation hook, the subclass with its check box 666 and Help),
// task_dialog_show and task_dialog_showf over the host entry task_dialog_entry (qwin's dialog
// stands in), gui_task_message_box (heading and content split at the first full stop outside
// quotes), msgbox_vformat.
#include <cstdio>
#include <cstring>
#include <string>

#include "config.h"
#include "gui/props/coords.h"
#include "gui/events/forms.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "memory/wfmt.h"
#include "remote/dialogs.h"
#include "remote/link.h"
#include "session/winhelp.h"
#include "sysfns/ibeam/ibeam.h"

void (*msgbox_help_hook)(uint32_t context);
TaskDialogEntry task_dialog_entry = task_dialog_qwin;

static MsgRemember *msgbox_current;  // the record of the box being shown
static bool msgbox_subclassed;       // its dialog has been subclassed
static QwCreateHook msgbox_next_hook;

// ---- Formatting ----

static void msgbox_format_put(char16_t *out, int max, int *n, char16_t c) {
    if (*n < max) out[(*n)++] = c;
}

static void msgbox_format_ascii(char16_t *out, int max, int *n, const char *s) {
    for (; *s; s++) msgbox_format_put(out, max, n, (char16_t)(unsigned char)*s);
}

int msgbox_vformat(char16_t *out, int max, const char16_t *format, va_list args) {
    int n = 0;
    for (const char16_t *f = format ? format : u""; *f; f++) {
        if (*f != u'%' || !f[1]) {
            msgbox_format_put(out, max, &n, *f);
            continue;
        }
        char buf[32];
        switch (*++f) {
        case u'%': msgbox_format_put(out, max, &n, u'%'); break;
        case u'd': case u'i':
            snprintf(buf, sizeof buf, "%d", va_arg(args, int));
            msgbox_format_ascii(out, max, &n, buf);
            break;
        case u'u':
            snprintf(buf, sizeof buf, "%u", va_arg(args, unsigned));
            msgbox_format_ascii(out, max, &n, buf);
            break;
        case u's': {
            // UTF-8: each sequence decoded to one unit (above U+FFFF a surrogate pair).
            const unsigned char *s = va_arg(args, const unsigned char *);
            while (s && *s) {
                char32_t c = *s++;
                int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
                if (more) c &= 0x3F >> more;
                for (; more && (*s & 0xC0) == 0x80; more--) c = c << 6 | (*s++ & 0x3F);
                if (c >= 0x10000) {
                    msgbox_format_put(out, max, &n, (char16_t)(0xD800 + ((c - 0x10000) >> 10)));
                    msgbox_format_put(out, max, &n, (char16_t)(0xDC00 + (c & 0x3FF)));
                } else {
                    msgbox_format_put(out, max, &n, (char16_t)c);
                }
            }
            break;
        }
        case u'l':
            if (f[1] == u's') {
                f++;
                for (const char16_t *s = va_arg(args, const char16_t *); s && *s; s++)
                    msgbox_format_put(out, max, &n, *s);
                break;
            }
            [[fallthrough]];
        default:
            msgbox_format_put(out, max, &n, u'%');
            msgbox_format_put(out, max, &n, *f);
            break;
        }
    }
    out[n] = 0;
    return n;
}

// ---- Remembered answers ----

static bool msgbox_remembered(const MsgRemember *remember, int32_t *answer) {
    return remember && remember->key && config_confirm_get(remember->key, answer);
}

// A read-only store refuses the write: nothing is remembered then.
static void msgbox_remember_answer(const MsgRemember *remember, int32_t answer) {
    if (remember && remember->key) config_confirm_set(remember->key, answer);
}

// ---- The message box's check box ----


static bool msgbox_is_button(QwHwnd c) {
    char16_t name[16];
    qw_get_class_name(c, name, 16);
    return qw_names_equal(std::u16string(name), u"Button");
}

static void msgbox_add_checkbox(QwHwnd dlg) {
    int32_t e = 30;
    if (ib_scaling_active) e = (int32_t)((int64_t)e * ib_scaling_percent[1] / 100);
    QwRect d;
    qw_get_window_rect(dlg, &d);
    qw_set_window_pos(dlg, 0, 0, 0, qw_rect_width(d), qw_rect_height(d) + e,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (QwHwnd c = qw_get_window(dlg, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        if (!msgbox_is_button(c)) continue;
        QwRect r = gui_window_rect_in(dlg, c);
        qw_set_window_pos(c, 0, r.left, r.top + e, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    QwHwnd text = wnd_child_with_id(dlg, QW_DLG_STATIC_ID);
    QwRect t = text ? gui_window_rect_in(dlg, text) : QwRect{0, 0, 0, 0};
    const uint32_t BS_AUTOCHECKBOX = 3;
    qw_create_window(0, u"BUTTON", u"Don't show me this message again",
                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, t.left, t.bottom + 10,
                     qw_rect_width(t), 20, dlg, MSGBOX_CHECK_ID, 0);
    if (QwHwnd note = wnd_child_with_id(dlg, MSGBOX_NOTE_ID)) {
        QwRect r = gui_window_rect_in(dlg, note);
        qw_set_window_pos(note, 0, r.left, r.top + e, qw_rect_width(r), qw_rect_height(r) - e,
                          SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

static int64_t msgbox_subclass_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    MsgRemember *rec = reinterpret_cast<MsgRemember *>(wprop_get(h, WPROP_MSGREMEMBER));
    QwWndProc previous = rec ? reinterpret_cast<QwWndProc>(rec->previous_proc) : nullptr;
    if (!previous) return qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_DESTROY) {
        qw_set_window_long(h, GWL_WNDPROC, rec->previous_proc);
        wprop_remove(h, WPROP_MSGREMEMBER);
        return 0;
    }
    if (msg == WM_COMMAND && ((wp >> 16) & 0xFFFF) == 0) {
        if ((int32_t)(wp & 0xFFFF) == IDHELP) {
            if (msgbox_help_hook) msgbox_help_hook(rec->help_context);
            return 0;
        }
        QwHwnd box = wnd_child_with_id(h, MSGBOX_CHECK_ID);
        if (box && qw_send(box, BM_GETCHECK, 0, 0) == 1) rec->flags |= MSGR_TICKED;
    }
    if (msg == WM_MSGBOX_ADD_CHECK) {
        if (rec->key) msgbox_add_checkbox(h);
        return 0;
    }
    return qw_call_window_proc(previous, h, msg, wp, lp);
}

static bool msgbox_cbt_hook(QwHwnd h, const char16_t *class_name) {
    if (!msgbox_subclassed && msgbox_current && qw_names_equal(std::u16string(class_name), u"#32770")) {
        msgbox_subclassed = true;
        wprop_set(h, WPROP_MSGREMEMBER, (uint64_t)(uintptr_t)msgbox_current);
        msgbox_current->previous_proc =
            qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)msgbox_subclass_proc);
        qw_post(h, WM_MSGBOX_ADD_CHECK, 0, 0);
    }
    if (msgbox_next_hook) msgbox_next_hook(h, class_name);
    return true;
}

int32_t msgbox_remembering(uint64_t owner, const char16_t *title, uint32_t flags, int32_t dflt,
                           MsgRemember *remember, const char16_t *format, ...) {
    if (gui_popups_disabled()) return dflt;
    int32_t answer;
    if (msgbox_remembered(remember, &answer)) return answer;
    char16_t text[MSGBOX_TEXT_MAX + 1];
    va_list args;
    va_start(args, format);
    msgbox_vformat(text, MSGBOX_TEXT_MAX, format, args);
    va_end(args);
    if (!remember) return gui_message_box(owner, text, title, flags, dflt);
    MsgRemember *outer = msgbox_current;
    bool outer_subclassed = msgbox_subclassed;
    msgbox_next_hook = qw_set_create_hook(msgbox_cbt_hook);
    msgbox_current = remember;
    remember->flags &= ~MSGR_TICKED;
    msgbox_subclassed = false;
    answer = gui_message_box(owner, text, title, flags, dflt);
    msgbox_current = outer;
    msgbox_subclassed = outer_subclassed;
    qw_set_create_hook(msgbox_next_hook);
    msgbox_next_hook = nullptr;
    if (remember->flags & MSGR_TICKED) msgbox_remember_answer(remember, answer);
    return answer;
}

// ---- Task questions ----

uint32_t task_dialog_icon(uint32_t mb_flags) {
    uint32_t icon = mb_flags & 0x70;
    if (icon == MB_ICONEXCLAMATION || icon == MB_ICONQUESTION) return TD_WARNING_ICON;
    if (icon == MB_ICONASTERISK) return TD_INFORMATION_ICON;
    if (icon == MB_ICONHAND) return TD_ERROR_ICON;
    return 0;
}

uint32_t task_dialog_buttons(uint32_t mb_flags) {
    static const uint32_t TaskButtonTable[7] = {
        TDCBF_OK, TDCBF_OK | TDCBF_CANCEL, TDCBF_CANCEL | TDCBF_RETRY | TDCBF_CLOSE,
        TDCBF_YES | TDCBF_NO | TDCBF_CANCEL, TDCBF_YES | TDCBF_NO, TDCBF_RETRY | TDCBF_CANCEL,
        TDCBF_CANCEL | TDCBF_RETRY | TDCBF_CLOSE,
    };
    uint32_t code = mb_flags & MB_TYPEMASK;
    return code < 7 ? TaskButtonTable[code] : 0;
}

int task_dialog_callback(uint64_t window, uint32_t notification, int32_t button,
                         const TaskDialogConfig *config) {
    if (notification == TDN_CREATED) {
        qw_send((QwHwnd)window, WM_SETICON, ICON_BIG, 0);
        qw_send((QwHwnd)window, WM_SETICON, ICON_SMALL, 0);
    }
    if (notification == TDN_BUTTON_CLICKED && config->click)
        return config->click(window, button, config->click_data) == 0;
    return 0;
}

// qwin's dialog in place of the host's entry: no window, so the click routine is not asked.
int task_dialog_qwin(const TaskDialogConfig *config, int32_t *button, int *verified) {
    bool ticked = false;
    *button = qw_task_dialog(config->title, config->heading, config->content,
                             config->default_button, &ticked);
    *verified = ticked && config->verify;
    return 0;
}

int32_t task_dialog_showf(uint64_t owner, const char16_t *title, uint32_t buttons, uint32_t icon,
                          int32_t dflt, MsgRemember *remember, const TaskDialogButton *custom,
                          TaskDialogClick click, void *data, const char16_t *heading,
                          const char16_t *format, va_list args) {
    if (gui_popups_disabled()) return dflt;
    int32_t answer;
    if (msgbox_remembered(remember, &answer)) return answer;
    char16_t content[MSGBOX_TEXT_MAX + 1];
    msgbox_vformat(content, MSGBOX_TEXT_MAX, format, args);
    const char16_t *caption = title && *title ? title : u"Quorva Marlix-64";
    if (remote_link_up()) {
        // Nobody looks at this machine's screen: the IDE asks. It has no check box, so its
        // answer is not remembered.
        const WfmtArg insert(content);
        return remote_task_dialog(caption, dflt, custom, heading, u"%ls", &insert, 1);
    }
    TaskDialogConfig c{};
    c.owner = owner;
    c.flags = custom ? TDF_USE_COMMAND_LINKS : 0;
    c.common_buttons = buttons;
    c.title = caption;
    c.heading = heading;
    c.content = content;
    c.icon = icon;
    c.default_button = dflt;
    c.buttons = custom;
    for (const TaskDialogButton *b = custom; b && b->text; b++) c.button_count++;
    c.click = click;
    c.click_data = data;
    if (remember && remember->key) {
        remember->flags = 0;
        c.verify = remember->verify ? remember->verify
                   : (buttons & TDCBF_YES) ? u"Do not ask this question again"
                                           : u"Do not show this message again";
        c.width = remember->width;
    }
    if (!task_dialog_entry) return 0;
    int32_t button = 0;
    int verified = 0;
    if (task_dialog_entry(&c, &button, &verified) != 0) return dflt;
    if (verified && remember && remember->key) {
        remember->flags |= MSGR_TICKED;
        msgbox_remember_answer(remember, button);
    }
    return button;
}

int32_t task_dialog_show(uint64_t owner, const char16_t *title, uint32_t buttons, uint32_t icon,
                         int32_t dflt, MsgRemember *remember, const TaskDialogButton *custom,
                         TaskDialogClick click, void *data, const char16_t *heading,
                         const char16_t *format, ...) {
    va_list args;
    va_start(args, format);
    int32_t answer = task_dialog_showf(owner, title, buttons, icon, dflt, remember, custom, click,
                                       data, heading, format, args);
    va_end(args);
    return answer;
}

// Splits at the first full stop outside double quotes: heading before it, content after it
// and the blanks, CRs and LFs that follow.
static void msgbox_task_split(const char16_t *text, std::u16string *heading, std::u16string *content) {
    std::u16string t = text ? text : u"";
    bool quoted = false;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == u'"') quoted = !quoted;
        if (t[i] != u'.' || quoted) continue;
        *heading = t.substr(0, i);
        size_t j = i + 1;
        while (j < t.size() && (t[j] == u' ' || t[j] == u'\r' || t[j] == u'\n')) j++;
        *content = t.substr(j);
        return;
    }
    *heading = t;
    content->clear();
}

int32_t gui_task_message_box(uint64_t owner, const char16_t *text, const char16_t *title,
                             uint32_t flags, int32_t dflt, MsgRemember *remember) {
    std::u16string heading, content;
    msgbox_task_split(text, &heading, &content);
    return task_dialog_show(owner, title, task_dialog_buttons(flags), task_dialog_icon(flags),
                            dflt, remember, nullptr, nullptr, nullptr, heading.c_str(), u"%ls",
                            content.c_str());
}

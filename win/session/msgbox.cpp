// Message boxes of the session: the program's one report of a failure outside APL (event-log
// copy, caption template, box), and the switches that keep boxes away (pop-ups off, the remote
// IDE connected, embedded).
//
// Routines: caption_setting and caption_expand; message_box_report and message_box_info (event-log
// copy, caption template, box); message_box_error (the error box under the same caption, no copy;
// the remote IDE's remote_link_up of remote/link.h also keeps boxes away); msg_box_fmt,
// msg_box_utf32; the message-box code conversions (mb_type_from_option, mb_option_from_type,
// mb_icon_from_style, msgbox_result_index, mb_result_event, mb_index_event). The pop-up rule and
// gui_message_box are in gui/windows/popups.cpp.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app.h"
#include "char_macros.h"
#include "config.h"
#include "evlog.h"
#include "host/window/dialogs.h"
#include "memory/unicode.h"
#include "err.h"
#include "remote/link.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"

namespace {

const size_t REPORT_TEXT_MAX = 1024;     // characters of a message
const size_t REPORT_CAPTION_MAX = 1024;  // characters of an expanded caption

size_t msgbox_title_field(char16_t *out, size_t room, const void *arg) {
    const char16_t *title = (const char16_t *)arg;
    size_t n = 0;
    while (title[n] && n < room) {
        out[n] = title[n];
        n++;
    }
    return n;
}

// The box captioned from the MESSAGEBOX template, unless boxes are kept away.
void msgbox_show(const char16_t *text, const char16_t *title, uint32_t icon = MB_ICONASTERISK) {
    if (gui_popups_disabled() || remote_link_up()) return;
    char16_t caption[REPORT_CAPTION_MAX];
    msgbox_title(caption_setting(u"MESSAGEBOX", u"{TITLE}"), title, caption, REPORT_CAPTION_MAX);
    qw_message_box(0, text, caption, MB_TASKMODAL | icon);
}

// A printf-style text in UTF-16, cut to the buffers' length; narrow gets the UTF-8 form.
void msgbox_format(char (&narrow)[REPORT_TEXT_MAX * 4], char16_t (&wide)[REPORT_TEXT_MAX + 1], const char *format,
                   va_list args) {
    if (vsnprintf(narrow, sizeof narrow, format, args) < 0) narrow[0] = 0;
    utf16_from_utf8(wide, REPORT_TEXT_MAX + 1, narrow, strlen(narrow));
}

}  // namespace

const char16_t *caption_setting(const char16_t *name, const char16_t *dflt) {
    char16_t key[96] = u"Captions\\";
    size_t k = 9;
    for (size_t i = 0; name[i] && k + 1 < sizeof key / sizeof key[0]; i++) key[k++] = name[i];
    key[k] = 0;
    const char16_t *v = config_value(key);
    if (v && v[0]) return v;
    if (str16_cmp(name, u"IBEAM") == 0) return dflt;  // the one caption without the default
    v = config_value(u"Captions\\default");
    if (v && v[0]) return v;
    return dflt;
}

size_t (*caption_fields_hook)(const char16_t *tmpl, const char16_t *title, char16_t *out, size_t capacity);

size_t caption_expand(const char16_t *tmpl, const char16_t *title, char16_t *out, size_t capacity) {
    if (caption_fields_hook) return caption_fields_hook(tmpl, title, out, capacity);
    const TextField fields[] = {{u"TITLE", title}, {nullptr, nullptr}};
    const TextFieldTable table{fields, msgbox_title_field, nullptr, nullptr};
    return text_expand_fields(tmpl, out, capacity, &table);
}

// The event-log copy (information, category 1) and the box, the focus given back afterwards.
static void msgbox_deliver(const char *narrow, const char16_t *wide, const char16_t *title) {
    if (app_embedded) return;
    uint64_t focus = qw_get_focus();
    evlog_report(EVLOG_INFORMATION, narrow);
    msgbox_show(wide, title);
    if (focus) focus_if_same_thread(focus);
}

void message_box_vreport(const char *format, va_list args) {
    // A text longer than the buffers is shown as far as it went.
    char text[REPORT_TEXT_MAX * 4];
    char16_t wide[REPORT_TEXT_MAX + 1];
    msgbox_format(text, wide, format, args);
    msgbox_deliver(text, wide, u"Quorva APL Error");
}

void message_box_error(const char *format, ...) {
    if (app_embedded) return;
    va_list args;
    va_start(args, format);
    char text[REPORT_TEXT_MAX * 4];
    char16_t wide[REPORT_TEXT_MAX + 1];
    msgbox_format(text, wide, format, args);
    va_end(args);
    uint64_t focus = qw_get_focus();
    msgbox_show(wide, u"Quorva APL Error", MB_ICONERROR);
    if (focus) focus_if_same_thread(focus);
}

void message_box_report(const char *format, ...) {
    va_list args;
    va_start(args, format);
    message_box_vreport(format, args);
    va_end(args);
}

void message_box_info(const char16_t *text) {
    char narrow[REPORT_TEXT_MAX * 4];
    size_t n = 0;
    while (text[n]) n++;
    utf8_from_utf16(narrow, sizeof narrow, text, n);
    msgbox_deliver(narrow, text, u"Quorva Marlix-64");
}

// ---- The formatted message routine and the message-box codes ----

void msg_box_utf32(const char32_t *text, int64_t limit) {
    char narrow[REPORT_TEXT_MAX * 4];
    size_t n = 0;
    for (int64_t i = 0; i < limit && text[i]; i++) {
        char32_t c = text[i] <= 0x10FFFF && (text[i] < 0xD800 || text[i] > 0xDFFF) ? text[i] : 0xFFFD;
        int len = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (n + (size_t)len >= sizeof narrow) break;
        if (len == 1) {
            narrow[n++] = (char)c;
            continue;
        }
        static const uint8_t LEAD[] = {0, 0, 0xC0, 0xE0, 0xF0};
        narrow[n++] = (char)(LEAD[len] | (c >> (6 * (len - 1))));
        for (int k = len - 2; k >= 0; k--) narrow[n++] = (char)(0x80 | ((c >> (6 * k)) & 0x3F));
    }
    narrow[n] = 0;
    message_box_report("%s", narrow);
}

namespace {

const uint32_t EN_INTERNAL_ERROR = 99;
const char MSGBOX_SOURCE[] = "dialogs";

const uint32_t MbTypeByOption[] = {MB_ABORTRETRYIGNORE, MB_CANCELTRYCONTINUE, MB_HELP, MB_OK,
                                   MB_OKCANCEL, MB_RETRYCANCEL, MB_YESNO, MB_YESNOCANCEL};
const uint32_t MbIconByStyle[] = {0, MB_ICONWARNING, MB_ICONINFORMATION, MB_ICONQUESTION, MB_ICONERROR};
// The button results in the order of their indices (alphabetical).
const int32_t MbResultByIndex[] = {IDABORT, IDCANCEL, IDCONTINUE, IDIGNORE, IDNO,
                                   IDOK,    IDRETRY,  IDTRYAGAIN, IDYES};
const int32_t MB_INDEX_COUNT = 9, MB_INDEX_OTHER = 4;
const int32_t MSGBTN1 = 61, MSGBTN2 = 62, MSGBTN3 = 63;

}  // namespace

uint32_t mb_type_from_option(int32_t option) {
    if (option < 0 || option > 7) err_raise(EN_INTERNAL_ERROR, 0, 0, MSGBOX_SOURCE, 1);
    return MbTypeByOption[option];
}

int32_t mb_option_from_type(uint32_t type) {
    for (int32_t i = 0; i < 8; i++)
        if (MbTypeByOption[i] == type && type != MB_OK) return i;
    return 3;
}

uint32_t mb_icon_from_style(int32_t icon) {
    if (icon < 0 || icon > 4) err_raise(EN_INTERNAL_ERROR, 0, 0, MSGBOX_SOURCE, 2);
    return MbIconByStyle[icon];
}

int32_t msgbox_result_index(int32_t result) {
    for (int32_t i = 0; i < MB_INDEX_COUNT; i++)
        if (MbResultByIndex[i] == result) return i;
    return MB_INDEX_OTHER;
}

int32_t mb_result_event(int32_t result, uint32_t type) {
    switch (result) {
    case IDCANCEL: return type == MB_YESNOCANCEL ? MSGBTN3 : MSGBTN2;
    case IDNO: return MSGBTN2;
    case IDRETRY: return type == MB_RETRYCANCEL ? MSGBTN1 : MSGBTN2;
    case IDIGNORE: return MSGBTN3;
    default: return MSGBTN1;
    }
}

int32_t mb_index_event(int32_t index, uint32_t type) {
    int32_t result = index >= 0 && index < MB_INDEX_COUNT ? MbResultByIndex[index] : IDNO;
    return mb_result_event(result, type);
}

// Captions of the development environment (see captions.h).
//
// Routines: CaptionFieldTable, caption_field_text, caption_fields_expand, session_update_caption,
// systray_update_caption, systray_caption_text.
#include "ide/captions.h"

#include <unistd.h>

#include <string>

#include "config.h"
#include "editor/status.h"
#include "host/window/user.h"
#include "interrupt.h"
#include "ide/sessionwnd.h"
#include "memory/pockutil.h"
#include "memory/ws.h"
#include "session/winhelp.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/sysvar.h"
#include "memory/regs.h"

namespace {

const size_t CAPTION_NAME_MAX = 255, SESSION_CAPTION_MAX = 256;
char16_t systray_text[SESSION_CAPTION_MAX];

struct CaptionFieldArg {
    int32_t field;
    const char16_t *const *title;
};

// The one expansion context: the title is set just before each expansion.
const char16_t *caption_title = u"";
const CaptionFieldArg CaptionArgs[] = {{0, &caption_title}, {1, &caption_title}, {2, &caption_title},
                                       {3, &caption_title}, {4, &caption_title}, {5, &caption_title},
                                       {6, &caption_title}, {7, &caption_title}, {8, &caption_title},
                                       {9, &caption_title}, {10, &caption_title}};
const TextField CaptionFieldTable[] = {
    {u"TITLE", &CaptionArgs[0]}, {u"WSID", &CaptionArgs[1]}, {u"SNSID", &CaptionArgs[2]}, {u"PRODUCT", &CaptionArgs[3]},
    {u"VER_A", &CaptionArgs[4]}, {u"VER_B", &CaptionArgs[5]}, {u"VER_C", &CaptionArgs[6]}, {u"PID", &CaptionArgs[7]},
    {u"CHARS", &CaptionArgs[8]}, {u"BITS", &CaptionArgs[9]}, {u"NSID", &CaptionArgs[10]}, {nullptr, nullptr},
};

size_t caption_format(char16_t *out, size_t room, const void *arg) {
    const CaptionFieldArg *a = (const CaptionFieldArg *)arg;
    return caption_field_text(a->field, *a->title, out, room);
}

size_t put(char16_t *out, size_t room, const std::u16string &text) {
    size_t n = std::min(room, text.size());
    std::char_traits<char16_t>::copy(out, text.data(), n);
    return n;
}

std::u16string decimal(uint64_t n) {
    std::u16string d;
    do d.insert(d.begin(), (char16_t)(u'0' + n % 10));
    while (n /= 10);
    return d;
}

}  // namespace

size_t caption_field_text(int32_t field, const char16_t *title, char16_t *out, size_t room) {
    switch (field) {
    case 0: return put(out, room, title ? title : u"");
    case 1: {
        Word v = wsid_display();
        std::u16string id;
        if (ws_is_block(v)) {
            char32_t c[CAPTION_NAME_MAX * 4];
            int64_t n = pk_chars_to_str32(ws_ptr(v), c, (int64_t)(sizeof c / sizeof c[0]) - 1);
            for (int64_t i = 0; i < n; i++) id += (char16_t)(c[i] < 0x10000 ? c[i] : 0xFFFD);
            slot_release(&v);
        }
        return put(out, room, id);
    }
    case 2: case 10: {
        if (room < 3) return 0;
        char16_t name[CAPTION_NAME_MAX + 1] = {};
        long n = ns_current_name_buf(name, CAPTION_NAME_MAX + 1, field == 2);
        if (n <= 0) return 0;
        return put(out, room, u"(" + std::u16string(name, (size_t)n) + u")");
    }
    case 3: return put(out, room, u"Quorva Marlix-64");
    case 4: return put(out, room, u"16");
    case 5: return put(out, room, u"0");
    case 6: return put(out, room, u"33112");
    case 7: return put(out, room, decimal((uint64_t)getpid()));
    case 8: return put(out, room, u"Unicode");
    case 9: return put(out, room, u"64");
    default: return 0;
    }
}

size_t caption_fields_expand(const char16_t *tmpl, const char16_t *title, char16_t *out, size_t capacity) {
    caption_title = title ? title : u"";
    const TextFieldTable table{CaptionFieldTable, caption_format, nullptr, nullptr};
    return text_expand_fields(tmpl, out, capacity, &table);
}

void session_update_caption() {
    if (!sm_main_window) return;
    session_caption_flag = 0;
    char16_t caption[SESSION_CAPTION_MAX], shown[SESSION_CAPTION_MAX] = {};
    caption_fields_expand(caption_setting(u"SESSION", u"{WSID} {SNSID}- {PRODUCT}"), u"Session", caption, SESSION_CAPTION_MAX);
    qw_get_window_text(sm_main_window, shown, (int)SESSION_CAPTION_MAX - 1);
    if (std::u16string(shown) == caption) return;
    qw_set_window_text(sm_main_window, caption);
    systray_update_caption();
}

void session_caption_refresh() {
    session_update_caption();
    session_caption_flag = 0;
    jwm_status_update(1);
    status_hint_set(nullptr);
}

void systray_update_caption() {
    caption_fields_expand(caption_setting(u"SysTray", u"{WSID} Settings"), u"", systray_text, SESSION_CAPTION_MAX);
}

const char16_t *systray_caption_text() { return systray_text; }

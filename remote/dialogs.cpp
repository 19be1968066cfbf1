// Dialogs over the link and I-beam 3503 (see dialogs.h).
#include "remote/dialogs.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "core/parseint.h"
#include "err.h"
#include "gui/events/forms.h"
#include "gui/props/parsers.h"
#include "gui/vocab.h"
#include "host/window/dialogs.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "memory/wfmt.h"
#include "controls/textconv.h"
#include "names/runnow.h"
#include "remote/link.h"
#include "remote/messages.h"
#include "session/dlgsub.h"

DialogState remote_dialog_state = {{DIALOG_TOKEN_START}, {0}, {nullptr}};

namespace {

const char *const DIALOGS_SOURCE = "tavo_dialogs";
enum DialogsLine : int32_t { DL_NOT_NESTED = 279, DL_RANK = 280, DL_LENGTH = 281, DL_DEFAULT = 296 };
const Word DIALOG_TITLE_MAX = 256, DIALOG_TEXT_MAX = 2048;
const Word DIALOG_STYLE_COMPARED = 10;  // characters of a style name that count
const size_t DIALOG_FOOTNOTE_MAX = 1024;
const int32_t DIALOG_FIRST_CUSTOM = 100;

// The eventfd a wait sleeps on; made by the first dialog, kept for the process.
std::atomic<int> dialog_wake_fd{-1};

// The options sent for each button-set code and the button code of each answered index.
struct DialogOptionSet {
    int count;
    const char *names[3];
    int32_t codes[3];
};
const DialogOptionSet DialogOptionSetTable[] = {
    {3, {"Abort", "Retry", "Ignore"}, {0, 6, 3}},
    {3, {"Cancel", "Retry", "Continue"}, {1, 6, 2}},
    {0, {}, {}},  // Help: never sent
    {1, {"OK"}, {5}},
    {2, {"OK", "Cancel"}, {5, 1}},
    {2, {"Retry", "Cancel"}, {6, 1}},
    {2, {"Yes", "No"}, {8, 4}},
    {3, {"Yes", "No", "Cancel"}, {8, 4, 1}},
};
const int32_t DIALOG_OPTION_SETS = sizeof DialogOptionSetTable / sizeof DialogOptionSetTable[0];

// The message-box styles of I-beam 3503 (the GUI's style names from "Msg" on) and their icons.
const int DIALOG_STYLE_FIRST = 20;  // "Msg", then "Info", "Warn", "Error", "Query"
const int32_t DialogStyleIconTable[] = {DIALOG_ICON_NONE, DIALOG_ICON_INFORMATION, DIALOG_ICON_WARNING,
                                        DIALOG_ICON_ERROR, DIALOG_ICON_QUESTION};

const DialogOptionSet *dialogs_option_set(int32_t set) {
    if (set < 0 || set >= DIALOG_OPTION_SETS || DialogOptionSetTable[set].count == 0) return nullptr;
    return &DialogOptionSetTable[set];
}

int64_t dialogs_length(const char16_t *s) {
    int64_t n = 0;
    while (s && s[n]) n++;
    return n;
}

FieldRecord dialogs_wide(const char *name, const char16_t *text) {
    return field_wide(name, text ? text : u"", dialogs_length(text));
}

bool dialogs_waiting(int32_t token) {
    return remote_dialog_state.awaited.load(std::memory_order_acquire) == token &&
           LinkState.load(std::memory_order_acquire) != LINK_DOWN && !intr_pending && !intr_term_signal;
}

// The common steps: a new token (a stale kept reply freed), the message sent, the wait and the
// reply taken. records[0] is the token's record. Answers what was delivered, or -1 when the
// message could not be built (nothing is awaited then).
int dialogs_exchange(const char *name, FieldRecord *const *records, int32_t *index, char16_t *value,
                     size_t size) {
    DialogState &s = remote_dialog_state;
    if (dialog_wake_fd.load() < 0) dialog_wake_fd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    free(s.kept.exchange(nullptr, std::memory_order_acq_rel));
    int32_t token = s.counter.load() + 1;
    s.counter.store(token);
    *records[0] = field_int("token", token);
    s.awaited.store(token, std::memory_order_release);  // before sending: the reply may come at once
    if (remote_send_list(name, records) != 0) {
        s.awaited.store(0, std::memory_order_release);
        return -1;
    }
    remote_wait_dialog_reply();
    return remote_take_dialog_reply(index, value, size);
}

// ---- I-beam 3503 ----

Word dialogs_item(const Word *vector, Word i) { return ws_array_data(const_cast<Word *>(vector))[i]; }

// A title or text as gui_text_to_wide reads it (a character matrix has its rows joined by
// CR LF); cut to size - 1 units.
void dialogs_text(Word item, char16_t *out, Word size) { gui_text_to_wide(item, out, size); }

// The icon code of a style value; "Invalid Style Type: " and the value when no name matches.
int32_t dialogs_style_icon(Word item) {
    if (!ws_is_block(item) || ws_array_count(ws_ptr(item)) == 0) return DIALOG_ICON_NONE;
    const Word *a = ws_ptr(item);
    if (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)) && ws_rank(a) <= 1) {
        char16_t name[DIALOG_STYLE_COMPARED + 1];
        gui_text_to_wide(item, name, DIALOG_STYLE_COMPARED + 1);
        for (int i = 0; i < (int)(sizeof DialogStyleIconTable / sizeof DialogStyleIconTable[0]); i++)
            if (!gui_name_cmp(GuiStyleNameTable[DIALOG_STYLE_FIRST + i], name)) return DialogStyleIconTable[i];
    }
    gui_raise_value_error(u"Invalid Style Type: ", item);
}

// The default button number: a single number 1, 2 or 3.
int32_t dialogs_default_button(Word item) {
    const Word *a = ws_is_block(item) ? ws_ptr(item) : nullptr;
    double x = a && ws_kind(a) == BK_SIMPLE && !ws_is_char_type(ws_elem_type(a)) && ws_array_count(a) == 1
                   ? pk_item_as_double(a, 0, 0)
                   : 0;
    if (x != 1 && x != 2 && x != 3) err_raise(EN_DOMAIN, 0, 0, DIALOGS_SOURCE, DL_DEFAULT);
    return (int32_t)x;
}

}  // namespace

// ---- The reply ----

int32_t dialog_reply_token(const char *text) {
    const char *at = strstr(text, "\"token\":");
    if (!at) return -1;
    at += 8;
    if (*at < '0' || *at > '9') return -1;
    int64_t v = 0;
    for (; *at >= '0' && *at <= '9'; at++)
        if ((v = v * 10 + (*at - '0')) > INT32_MAX) return -1;
    return (int32_t)v;
}

void remote_dialog_wake() {
    int fd = dialog_wake_fd.load();
    if (fd < 0) return;
    uint64_t one = 1;
    ssize_t r = write(fd, &one, sizeof one);
    (void)r;
}

void remote_accept_dialog_reply(const char *text, int length) {
    DialogState &s = remote_dialog_state;
    if (length < 0) return;
    char *copy = (char *)malloc((size_t)length + 1);
    if (!copy) return;
    memcpy(copy, text, (size_t)length);
    copy[length] = 0;
    int32_t token = dialog_reply_token(copy);
    int32_t awaited = s.awaited.load(std::memory_order_acquire);
    if (token <= 0 || token != awaited) {
        free(copy);
        return;
    }
    // The reply first, then the token: the waiting thread reads the reply once it sees the token
    // change. A reply displaced here came for an earlier dialog too late to be taken.
    free(s.kept.exchange(copy, std::memory_order_acq_rel));
    s.awaited.compare_exchange_strong(awaited, 0, std::memory_order_acq_rel);
    remote_dialog_wake();
}

void remote_wait_dialog_reply() {
    int32_t token = remote_dialog_state.counter.load();
    int fd = dialog_wake_fd.load();
    // Interrupt signals are blocked but for the sleep itself: one that comes after the test is
    // delivered inside ppoll and ends it, so the strong interrupt is seen at the next test.
    sigset_t interrupts, open;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupts, &open);
    while (fd >= 0 && dialogs_waiting(token)) {
        pollfd p = {fd, POLLIN, 0};
        ppoll(&p, 1, nullptr, &open);
        uint64_t count;
        ssize_t r = read(fd, &count, sizeof count);
        (void)r;
    }
    pthread_sigmask(SIG_SETMASK, &open, nullptr);
    remote_dialog_state.awaited.store(0, std::memory_order_release);
}

int remote_take_dialog_reply(int32_t *index, char16_t *value, size_t size) {
    if (index) *index = -1;
    if (value && size) value[0] = 0;
    char *reply = remote_dialog_state.kept.exchange(nullptr, std::memory_order_acq_rel);
    if (!reply) return 0;
    int delivered = 0;
    // A reply kept for an earlier dialog (it came as that one gave up) is not this one's.
    if (dialog_reply_token(reply) == remote_dialog_state.counter.load()) {
        LocalRoot fields;
        roots_link(&fields);
        int status = 0;
        if (remote_parse(reply, strlen(reply), &fields.value, &status)) {
            FieldRecord i = field_int("index", -1), v = field_wide("value", nullptr, 0);
            remote_get_fields(&fields.value, &i, &v, nullptr);
            if (i.status == FS_GOOD && index) {
                *index = i.value.i;
                delivered++;
            }
            if (v.status == FS_GOOD && value && size) {
                size_t n = (size_t)v.value.count < size - 1 ? (size_t)v.value.count : size - 1;
                const char16_t *units = static_cast<const char16_t *>(v.data);
                if (n && n < (size_t)v.value.count && units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF)
                    n--;  // never half a surrogate pair
                memcpy(value, units, n * sizeof(char16_t));
                value[n] = 0;
                delivered++;
            }
            if (v.status == FS_GOOD) field_record_free(&v);
        }
        roots_unlink(&fields);
        slot_release(&fields.value);
    }
    free(reply);
    return delivered;
}

// ---- The three dialogs ----

int32_t remote_options_dialog(const char16_t *text, const char16_t *title, int32_t set, int32_t icon,
                              int32_t default_result) {
    const DialogOptionSet *options = dialogs_option_set(set);
    if (!options) return -1;
    FieldRecord token{}, type = field_int("type", icon),
                names = field_strings("options", options->names, options->count),
                caption = dialogs_wide("title", title), body = dialogs_wide("text", text);
    FieldRecord *records[] = {&token, &type, &names, &caption, &body, nullptr};
    int32_t index = -1;
    if (dialogs_exchange("OptionsDialog", records, &index, nullptr, 0) < 0) return default_result;
    // An index outside the set names no button: it counts as no answer.
    return index >= 0 && index < options->count ? options->codes[index] : default_result;
}

int32_t remote_task_dialog(const char16_t *title, int32_t default_result, const TaskDialogButton *buttons,
                           const char16_t *main_text, const char16_t *footnote, const WfmtArg *inserts,
                           size_t count) {
    int64_t n = 0;
    while (buttons && buttons[n].text) n++;
    // The button texts go as UTF-8; one allocation holds the pointers and the texts.
    size_t bytes = (size_t)n * sizeof(char *);
    for (int64_t i = 0; i < n; i++) bytes += (size_t)dialogs_length(buttons[i].text) * 3 + 1;
    char **texts = (char **)malloc(bytes ? bytes : 1);
    if (!texts) return default_result;
    char *at = (char *)(texts + n);
    for (int64_t i = 0; i < n; i++) {
        size_t units = (size_t)dialogs_length(buttons[i].text), room = units * 3 + 1;
        texts[i] = at;
        utf8_from_utf16(at, room, buttons[i].text, units);
        at += room;
    }
    char16_t subtext[DIALOG_FOOTNOTE_MAX] = {};
    if (footnote) wfmt_vsnprintf(subtext, DIALOG_FOOTNOTE_MAX, footnote, inserts, count);
    static const char *const CANCEL[] = {"Cancel"};
    FieldRecord token{}, options = field_strings("options", CANCEL, 1), caption = dialogs_wide("title", title),
                body = dialogs_wide("text", main_text), sub = dialogs_wide("subtext", subtext),
                footer = dialogs_wide("footer", u""), labels = field_strings("buttonText", texts, n);
    FieldRecord *records[] = {&token, &options, &caption, &body, &sub, &footer, &labels, nullptr};
    int32_t index = -1;
    int got = dialogs_exchange("TaskDialog", records, &index, nullptr, 0);
    free(texts);
    if (got < 0) return default_result;
    if (index < DIALOG_FIRST_CUSTOM) return DIALOG_CANCEL;
    return index - DIALOG_FIRST_CUSTOM < n ? buttons[index - DIALOG_FIRST_CUSTOM].id : default_result;
}

int32_t remote_string_dialog(const char16_t *title, const char16_t *prompt, char16_t *buffer, size_t size) {
    FieldRecord token{}, caption = dialogs_wide("title", title), body = dialogs_wide("text", prompt),
                initial = dialogs_wide("initialValue", size ? buffer : u"");
    FieldRecord *records[] = {&token, &caption, &body, &initial, nullptr};
    int got = dialogs_exchange("StringDialog", records, nullptr, buffer, size);
    return got > 0 ? DIALOG_OK : DIALOG_CANCEL;
}

// ---- I-beam 3503 ----

void remote_message_box() {
    const Word *arg = ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (!arg || ws_kind(arg) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, DIALOGS_SOURCE, DL_NOT_NESTED);
    if (ws_rank(arg) != 1) err_raise(EN_RANK, 0, 0, DIALOGS_SOURCE, DL_RANK);
    Word n = ws_array_count(arg);
    if (n < 2) err_raise(EN_LENGTH, 0, 0, DIALOGS_SOURCE, DL_LENGTH);
    char16_t title[DIALOG_TITLE_MAX + 1], text[DIALOG_TEXT_MAX + 1];
    dialogs_text(dialogs_item(arg, 0), title, DIALOG_TITLE_MAX + 1);
    dialogs_text(dialogs_item(arg, 1), text, DIALOG_TEXT_MAX + 1);
    int32_t icon = n > 2 ? dialogs_style_icon(dialogs_item(arg, 2)) : DIALOG_ICON_NONE;
    uint32_t constant = n > 3 ? (uint32_t)gui_parse_msgbox_buttons(dialogs_item(arg, 3)) : MB_OK;
    int32_t default_button = n > 4 ? dialogs_default_button(dialogs_item(arg, 4)) : 1;
    int32_t set = mb_option_from_type(constant);
    int32_t button;
    if (remote_link_up()) {
        // The default is the button at the default position, as the local box would answer it.
        const DialogOptionSet *options = dialogs_option_set(set);
        int32_t position = default_button <= options->count ? default_button - 1 : 0;
        button = remote_options_dialog(text, title, set, icon, options->codes[position]);
    } else {
        uint32_t flags = mb_icon_from_style(icon) | mb_type_from_option(set);
        button = msgbox_result_index(qw_message_box(0, text, title, flags));
    }
    pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(mb_index_event(button, constant))));
}

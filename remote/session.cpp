// The session over the link (see session.h).
#include "remote/session.h"

#include <cstdlib>
#include <cstring>

#include "app.h"
#include "editor/wintable.h"
#include "interrupt.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "remote/messages.h"
#include "session/pump.h"
#include "session/sessionctl.h"
#include "sysfns/syscmds/wscmds.h"

int remote_exit_requested;

namespace {

const uint32_t RS_CR = 13, RS_LF = 10, RS_NEL = 0x85;
const int32_t RS_NO_WINDOW = -1;
const int32_t RS_PROMPT_OTHER = 5;
const int64_t RS_LOG_ALL = -1;

// Keys that did not fit in the keyboard queue yet, oldest at head.
struct RemoteKeyList {
    int32_t *codes;
    int64_t head, count, capacity;
};
RemoteKeyList rs_keys;

// The output batch.
uint32_t rs_batch[REMOTE_OUTPUT_BATCH];
int rs_batch_count;

// The key code of each window-key command, by command id.
struct RemoteWindowKeyRow {
    int id;
    int32_t code;
};
const RemoteWindowKeyRow RemoteWindowKeyTable[] = {
    {17, RKEY_BK}, {18, RKEY_FD}, {19, RKEY_EP}, {20, RKEY_ER},
    {21, RKEY_TC}, {22, RKEY_RM}, {23, RKEY_BH}, {24, RKEY_MA},
};
const int RS_RESTART_THREADS = 24;

// Moves waiting keys into the keyboard queue while it has room; a flush of the queue drops them.
void rs_refill(int flushed) {
    if (flushed) rs_keys.head = rs_keys.count = 0;
    while (rs_keys.head < rs_keys.count && KeyQueue.count < KEY_QUEUE_MAX)
        kbd_queue_push(rs_keys.codes[rs_keys.head++]);
    if (rs_keys.head == rs_keys.count) rs_keys.head = rs_keys.count = 0;
}

// Room for n more keys in the list; false (nothing changed) when it cannot be had.
bool rs_reserve(int64_t n) {
    if (rs_keys.count + n <= rs_keys.capacity) return true;
    int64_t cap = rs_keys.capacity ? rs_keys.capacity : 256;
    while (cap < rs_keys.count + n) cap *= 2;
    int32_t *grown = (int32_t *)realloc(rs_keys.codes, (size_t)cap * sizeof(int32_t));
    if (!grown) return false;
    rs_keys.codes = grown;
    rs_keys.capacity = cap;
    return true;
}

void rs_add(int32_t code) { rs_keys.codes[rs_keys.count++] = code; }

// Queues what the list holds behind what is queued already.
void rs_release() {
    kbd_queue_refill_hook = rs_refill;
    rs_refill(0);
}

void rs_queue_window_key(int32_t window, int32_t code) {
    if (!rs_reserve(6)) return;
    rs_add(RKEY_PASS);
    rs_add(RKEY_WINDOW);
    rs_add(RKEY_PASS);
    rs_add(window);
    rs_add(RKEY_PASS);
    rs_add(code);
    rs_release();
}

// An integer field read into *out; false when absent or of another kind.
bool rs_get_int(Word *fields, const char *name, int32_t *out) {
    FieldRecord r = field_int(name, 0);
    if (remote_get_fields(fields, &r, nullptr) != 1 || r.status != FS_GOOD) return false;
    *out = r.value.i;
    return true;
}

}  // namespace

// ---- Typed keys ----

int remote_type_keys(const char *text, int64_t length, int trace) {
    // Every character takes at most two entries: check the whole text before queuing any.
    ParseContext check{text, 0, (size_t)length};
    uint32_t c;
    int got;
    while ((got = utf8_next_char(&check, &c)) > 0) {}
    if (got < 0) return 0;
    if (!rs_reserve(2 + 2 * (int64_t)check.position)) return 0;
    ParseContext ctx{text, 0, check.position};
    rs_add(RKEY_PASS);
    rs_add(RKEY_IS);
    bool after_cr = false;
    while (utf8_next_char(&ctx, &c) > 0) {
        if (c == RS_LF && after_cr) {
            after_cr = false;
            continue;
        }
        after_cr = c == RS_CR;
        if (c == RS_CR || c == RS_LF || c == RS_NEL) {
            rs_add(RKEY_PASS);
            rs_add(trace ? RKEY_TC : RKEY_ER);
            // The wake-up for a wait that does not watch the keyboard queue; the console
            // program has no frame window, so it goes to this (the interpreter's) thread.
            qw_post(0, REMOTE_WAKE_MESSAGE, 0, 0);
        } else {
            rs_add(KEY_PASS_NEXT);
            rs_add((int32_t)c);
        }
    }
    rs_release();
    return 1;
}

int64_t remote_keys_waiting() { return rs_keys.count - rs_keys.head; }

// ---- Handlers ----

void remote_execute(int, Word *fields) {
    FieldRecord text = field_string("text", nullptr);
    FieldRecord trace = field_int("trace", 0);
    remote_get_fields(fields, &text, &trace, nullptr);
    if (text.status == FS_GOOD && text.value.s) {
        if (jwm_state.count > 0) jwm_state.current = 0;  // the session is row 0
        remote_type_keys(text.value.s, (int64_t)strlen(text.value.s),
                         trace.status == FS_GOOD && trace.value.i != 0);
    }
    field_record_free(&text);
}

void remote_window_key(int id, Word *fields) {
    for (const RemoteWindowKeyRow &row : RemoteWindowKeyTable) {
        if (row.id != id) continue;
        int32_t window = RS_NO_WINDOW;
        if (id != RS_RESTART_THREADS && !rs_get_int(fields, "win", &window)) window = RS_NO_WINDOW;
        rs_queue_window_key(window, row.code);
        return;
    }
}

void remote_weak_interrupt(int, Word *) { interrupt_weak(); }

void remote_strong_interrupt(int, Word *) { interrupt_strong(0); }

void remote_set_pw(int, Word *fields) {
    int32_t pw;
    if (rs_get_int(fields, "pw", &pw)) session_set_pw(pw);
}

void remote_can_accept_input(int, Word *) {
    FieldRecord can = field_int("canAcceptInput", session_can_accept_input(0, 0));
    remote_send("CanAcceptInput", &can, nullptr);
}

void remote_connect(int, Word *) { remote_reply_get_log(RS_LOG_ALL); }

void remote_exit(int, Word *fields) {
    int32_t code;
    if (!rs_get_int(fields, "code", &code)) return;
    app_exit_code = code;
    remote_exit_requested = 1;
}

// ---- Senders ----

void remote_flush_output() {
    if (!rs_batch_count) return;
    // As UTF-16 units with their count, so that a NUL in the output is sent escaped rather than
    // ending the text. 512 code points take at most 2048 bytes of UTF-8: the text always fits.
    char16_t units[2 * REMOTE_OUTPUT_BATCH];
    int64_t n = 0;
    for (int i = 0; i < rs_batch_count; i++) {
        uint32_t c = rs_batch[i];
        char bytes[4];
        if (utf8_put_char(c, bytes) < 0) {
            n = 0;  // a batch that cannot be encoded goes as the empty text
            break;
        }
        if (c < 0x10000) {
            units[n++] = (char16_t)c;
        } else {
            utf16_put_pair(c, units + n);
            n += 2;
        }
    }
    rs_batch_count = 0;
    FieldRecord result = field_wide("result", units, n);
    remote_send("AppendSessionOutput", &result, nullptr);
}

void remote_output_char(uint32_t c) {
    if (LinkState.load() != LINK_IDENTIFIED) return;
    if (c == RS_CR || c == RS_NEL) c = RS_LF;
    session_console_log_char(c);
    rs_batch[rs_batch_count++] = c;
    if (rs_batch_count == REMOTE_OUTPUT_BATCH || c == RS_LF) remote_flush_output();
}

void remote_output_utf8(const char *text, size_t n) {
    if (LinkState.load() != LINK_IDENTIFIED) return;
    ParseContext ctx{text, 0, n};
    while (ctx.position < n) {
        uint32_t c;
        int got = utf8_next_char(&ctx, &c);
        if (got > 0) {
            remote_output_char(c);
        } else {
            if (got < 0) remote_output_char(0xFFFD);  // a byte that starts no character; NUL is left out
            ctx.position++;
        }
    }
}

void remote_echo_input(const char32_t *chars, int64_t n) {
    if (n <= 0 || LinkState.load() == LINK_DOWN) return;
    char *text = (char *)malloc((size_t)n * 4 + 2);
    if (!text) return;
    size_t used = 0;
    for (int64_t i = 0; i < n; i++) {
        int k = utf8_put_char((uint32_t)chars[i], text + used);
        if (k > 0) used += (size_t)k;
    }
    session_console_log_line(chars, n);
    text[used++] = '\n';
    text[used] = 0;
    FieldRecord input = field_string("input", text);
    remote_send("EchoInput", &input, nullptr);
    free(text);
}

int remote_set_prompt_type(int32_t type) {
    if (LinkState.load() == LINK_DOWN) return 0;
    remote_flush_output();
    FieldRecord t = field_int("type", type >= 0 && type < RS_PROMPT_OTHER ? type : RS_PROMPT_OTHER);
    remote_send("SetPromptType", &t, nullptr);
    return 1;
}

void remote_had_error(int32_t error, int32_t dmx) {
    if (LinkState.load() == LINK_DOWN) return;
    FieldRecord e = field_int("error", error), d = field_int("dmx", dmx);
    remote_send("HadError", &e, &d, nullptr);
}

void remote_notification(int64_t, int32_t token) {
    if (LinkState.load() == LINK_DOWN) return;
    FieldRecord m = field_string("message", "Object too large to edit"), t = field_int("token", token);
    remote_send("NotificationMessage", &m, &t, nullptr);
}

void remote_send_disconnect() {
    if (LinkState.load() == LINK_DOWN) return;
    FieldRecord m = field_string("message", "Quorva Session has ended");
    remote_send("Disconnect", &m, nullptr);
}

void remote_reply_save_changes(int32_t win, int ok) {
    FieldRecord w = field_int("win", win), e = field_int("err", ok ? 0 : 1);
    remote_send("ReplySaveChanges", &w, &e, nullptr);
}

void remote_reply_get_log(int64_t limit) {
    session_log_lines(&Rarg(), limit);
    FieldRecord result = field_array("result", &Rarg());
    remote_send("ReplyGetLog", &result, nullptr);
    slot_release(&Rarg());
    remote_set_prompt_type(session_can_accept_input(0, 0) ? 1 : 0);
}

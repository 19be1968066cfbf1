// The session's answers to the remote link (see sessionctl.h).
#include "session/sessionctl.h"

#include <deque>
#include <string>

#include "memory/pockutil.h"
#include "memory/regs.h"
#include "session/logring.h"
#include "sysfns/sysvar.h"

int32_t session_waiting_for_line;

int session_can_accept_input(int32_t, int32_t) { return session_waiting_for_line ? 1 : 0; }

void session_set_pw(int32_t pw) {
    slot_release(&Rarg());
    Rarg() = ws_word(pk_int_scalar(pw));
    sysvar_make_value(SVN_PW);
    slot_release(&Rarg());
}

namespace {

// The console session's log: the closed lines, oldest first, and the open line.
std::deque<std::u32string> console_log;
std::u32string console_log_open;
size_t console_log_chars;

void console_log_push(std::u32string line) {
    console_log_chars += line.size();
    console_log.push_back(std::move(line));
    while (console_log.size() > SESSION_CONSOLE_LOG_LINES ||
           (console_log_chars > SESSION_CONSOLE_LOG_CHARS && console_log.size() > 1)) {
        console_log_chars -= console_log.front().size();
        console_log.pop_front();
    }
}

// Line i of n from the oldest (the open line last when it holds anything) into a new vector.
Word *console_log_line(size_t i) {
    const std::u32string &t = i < console_log.size() ? console_log[i] : console_log_open;
    return pk_vector_from_str32n(t.data(), t.size());
}

// Line n of the session window's log (0 the newest) into a new vector; an absent text is empty.
Word *window_log_line(int64_t n) {
    Word *line = session_line_at(session_record(), n);
    Word *t = line && line[LL_TEXT] ? ws_ptr(line[LL_TEXT]) : nullptr;
    std::u32string text;
    for (Word j = 0, m = t ? ws_array_count(t) : 0; j < m; j++) text.push_back(session_char_at(t, j));
    return pk_vector_from_str32n(text.data(), text.size());
}

}  // namespace

void session_console_log_char(char32_t c) {
    if (session_record()) return;
    if (c != 10) {
        if (console_log_open.size() < SESSION_CONSOLE_LOG_CHARS) console_log_open.push_back(c);
        return;
    }
    console_log_push(std::move(console_log_open));
    console_log_open.clear();
}

void session_console_log_line(const char32_t *chars, int64_t n) {
    if (session_record()) return;
    console_log_open.clear();
    console_log_push(std::u32string(chars, (size_t)(n > 0 ? n : 0)));
}

void session_console_log_reset() {
    console_log.clear();
    console_log_open.clear();
    console_log_chars = 0;
}

void session_log_lines(Word *slot, int64_t limit) {
    Word *rec = session_record();
    int64_t count = rec ? srec_int(rec, SR_LINE_COUNT)
                        : (int64_t)(console_log.size() + (console_log_open.empty() ? 0 : 1));
    int64_t k = limit < 0 || limit > count ? count : limit;
    slot_release(slot);
    *slot = ws_word(k ? ws_alloc_array(ET_POINTER, 1, k) : pk_empty_text_list());
    for (int64_t i = 0; i < k; i++) {
        Word line = ws_word(rec ? window_log_line(k - 1 - i) : console_log_line((size_t)(count - k + i)));
        ws_array_data(ws_ptr(*slot))[i] = line;  // the vector may have moved
    }
}

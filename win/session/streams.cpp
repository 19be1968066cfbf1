// The session's stream services: the routing of the standard streams decided at start-up, the
// owner test that writers ask, and the log's lines as text and as a nested vector.
#include "session/streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "memory/intern.h"
#include "memory/regs.h"
#include "memory/pockutil.h"
#include "session/logring.h"
#include "err.h"

bool SessionStreamShown[3];
SessionStreamSwitches session_stream_switches;

static bool streams_same_file(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int session_stream_setup(int32_t mode) {
    if (mode != 1 && mode != 2) sys_error(90);
    const SessionStreamSwitches &f = session_stream_switches;
    if (mode == 2 && ((!f.force_in && !isatty(0)) || (!f.force_err && !isatty(2)))) {
        SessionStreamShown[1] = SessionStreamShown[2] = false;
        return 0;
    }
    SessionStreamShown[0] = false;
    SessionStreamShown[2] = f.output_level > 0 || f.force_err || isatty(2);
    SessionStreamShown[1] = (SessionStreamShown[2] && streams_same_file(1, 2)) || f.output_level > 0 ||
                            f.force_out || isatty(1);
    return 1;
}

int session_owns_stream(int32_t stream) {
    if (stream < 1 || stream > 2 || !SessionStreamShown[stream]) return 0;
    Word *rec = session_record();
    return rec && srec_int(rec, SR_REDRAW) ? 2 : 1;
}

int session_has_lines() {
    Word *rec = session_record();
    return rec && srec_int(rec, SR_LINE_COUNT) > 0;
}

int64_t session_line_chars(int64_t row, char32_t *buffer, int64_t from, int64_t to) {
    Word *rec = session_record();
    Word *text = rec ? session_line_text(rec, row) : nullptr;
    int64_t n = text ? (int64_t)ws_array_count(text) : 0;
    if (to > n) to = n;
    if (from < 0) from = 0;
    if (from >= to) return 0;
    if (buffer)
        for (int64_t i = from; i < to; i++) buffer[i - from] = session_char_at(text, (Word)i);
    return to - from;
}

int64_t session_line_length(int64_t row) { return session_line_chars(row, nullptr, 0, INT64_MAX); }

Word *session_log_value(int64_t n) {
    Word *rec = session_record();
    int64_t count = rec ? srec_int(rec, SR_LINE_COUNT) : 0;
    if (n < 0 || n > count) n = count;
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)n)));
    Word *data = ws_array_data(ws_ptr(out.value));
    for (int64_t i = 0; i < (n ? n : 1); i++) data[i] = 0;
    if (n == 0) data[0] = ws_counted(root_slot(INTERN_EMPTY_CHAR_SLOT));
    for (int64_t i = 0; i < n; i++) {
        // Line n - 1 - i: row count - n + i from the top. The record is found again after each
        // allocation, which may move it.
        Word *t = session_line_text(session_record(), count - n + i);
        std::u32string chars;
        for (Word j = 0, k = t ? ws_array_count(t) : 0; j < k; j++) chars += session_char_at(t, j);
        Word *item = pk_vector_from_str32n(chars.data(), chars.size());
        ws_array_data(ws_ptr(out.value))[i] = ws_word(item);
    }
    roots_unlink(&out);
    return ws_ptr(out.value);
}

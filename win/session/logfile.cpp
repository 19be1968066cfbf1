// The session log file (see logfile.h).
//
// Reading takes the file's lines into process memory first, checking every count against the
// bytes the file has left, so that a damaged file is found before the log is touched when its
// header is bad, and a damaged line costs only the lines after it. Writing never overwrites the
// old file in place: the lines go to a temporary file beside it, which is renamed over it only
// when every byte was written and the file closed.
#include "session/logfile.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "cmdline.h"
#include "config.h"
#include "err.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/external/hostfile.h"
#include "session/areas.h"
#include "session/dlgsub.h"
#include "session/input.h"
#include "session/keycmds.h"
#include "session/logring.h"
#include "session/selection.h"
#include "session/winhelp.h"

namespace {

std::u32string logfile_path, logfile_current;

const size_t LOGFILE_HEADER_BYTES = 12;
const char *const LOGFILE_SRC = "sm.c";

void logfile_no_status(const char16_t *) {}
void logfile_cut_back() { err_raise(EN_CUTBACK, 0, 0, LOGFILE_SRC, 0); }

std::u32string logfile_from16(const char16_t *text) {
    if (!text) return U"";
    size_t n = 0;
    while (text[n]) n++;
    std::u32string out(n + 1, U'\0');
    out.resize((size_t)utf16z_to_utf32(out.data(), (Word)out.size(), text));
    return out;
}

bool logfile_log_inuse() {
    const char16_t *v = config_get(u"LOG_FILE_INUSE");
    if (!v || !*v) return true;
    return config_decimal(v, nullptr) != 0;
}

void logfile_report(const char *what, const char *why) {
    msg_box_fmt("Failed to complete %s of log file.\n%s", what, why);
}

void logfile_invalidate(Word *rec) {
    if (QwHwnd w = (QwHwnd)srec_int(rec, SR_WINDOW)) qw_invalidate_rect(w, nullptr, true);
}

// ---- Reading ----

struct LogFileLine {
    int type;
    std::string bytes;
};

struct LogFileReader {
    FILE *f;
    uint64_t left;  // bytes of the file not yet read
    bool take(void *out, size_t n) {
        if (n > left || fread(out, 1, n, f) != n) return false;
        left -= n;
        return true;
    }
};

enum LogFileParse { LFP_WHOLE, LFP_CUT, LFP_FAILED };

// The words a line takes in area 0: its record, and unless empty its vector.
uint64_t logfile_line_words(uint64_t bytes) { return bytes ? LOG_LINE_WORDS + 4 + (bytes + 7) / 8 : LOG_LINE_WORDS; }

// The entries into lines (newest first) until the budget of words is spent.
LogFileParse logfile_parse(LogFileReader &r, int version, int64_t count, uint64_t budget,
                           std::vector<LogFileLine> &lines) {
    for (int64_t i = 0; i < count; i++) {
        int type = ET_CHAR32;
        if (version > 1) {
            uint8_t word[4];
            if (!r.take(word, 4)) return LFP_FAILED;
            type = word[0] & 15;
            if (type != ET_CHAR8 && type != ET_CHAR16 && type != ET_CHAR32) return LFP_FAILED;
        }
        int64_t n;
        if (!r.take(&n, 8)) return LFP_FAILED;
        uint64_t size = ElementTypeInfoTable[type].size;
        if (n < 0 || (uint64_t)n > r.left / size) return LFP_FAILED;
        uint64_t bytes = (uint64_t)n * size, words = logfile_line_words(bytes);
        if (words > budget) return LFP_CUT;
        budget -= words;
        LogFileLine line{type, std::string(bytes, '\0')};
        if (!r.take(line.bytes.data(), bytes)) return LFP_FAILED;
        lines.push_back(std::move(line));
    }
    return LFP_WHOLE;
}

// The log emptied: the open line, the changed lines and the queue let go, areas 0 and 2
// obtained again (which empties them, the ring with them).
void logfile_empty(Word *rec) {
    session_release_input(rec);
    session_log_generation++;
    rec[SR_NEWEST] = rec[SR_CHANGED] = rec[SR_QUEUE] = 0;
    srec_set(rec, SR_LINE_COUNT, 0);
    srec_set(rec, SR_CURRENT, 0);
    srec_set(rec, SR_REDRAW, 0);
    session_log_alloc();
    const SessionArea &a = SessionAreaTable[AREA_INPUT];
    session_buffer_alloc(AREA_INPUT, a.full, a.setting, a.minimum, a.description);
}

// The lines into the emptied log, newest first, while area 0 has room for them.
void logfile_fill(Word *rec, const std::vector<LogFileLine> &lines) {
    int previous = ws_select_heap(AREA_LOG);
    Word *empty = ws_alloc_array(ET_CHAR32, 1, 0);
    empty[1] = 1;
    empty[2] |= SESSION_VECTOR_FLAG;
    uint64_t budget = (uint64_t)(ws_heap.end - ws_heap.start);
    budget = budget > 16 ? budget - 16 : 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const LogFileLine &l = lines[i];
        uint64_t words = logfile_line_words(l.bytes.size());
        if (words > budget) break;
        budget -= words;
        Word *line = session_log_add_line(rec, (int64_t)i - 1);
        ws_select_heap(AREA_LOG);
        Word *text = empty;
        if (!l.bytes.empty()) {
            text = ws_alloc_array(l.type, 1, (Word)(l.bytes.size() / ElementTypeInfoTable[l.type].size));
            text[1] = 0;
            text[2] |= SESSION_VECTOR_FLAG;
            memcpy(ws_array_data(text), l.bytes.data(), l.bytes.size());
        }
        text[1]++;
        line[LL_TEXT] = ws_word(text);
    }
    Word held = ws_word(empty);
    ws_release(&held);
    ws_select_heap(previous);
}

// ---- Writing ----

bool logfile_put(FILE *f, const void *p, size_t n) { return fwrite(p, 1, n, f) == n; }

bool logfile_put_line(FILE *f, const Word *line) {
    Word *text = line[LL_TEXT] ? ws_ptr(line[LL_TEXT]) : nullptr;
    int type = ET_CHAR8;
    int64_t n = 0;
    if (text && ws_kind(text) == BK_SIMPLE && ws_is_char_type(ws_elem_type(text)) && ws_elem_type(text) != ET_CHARAV) {
        type = ws_elem_type(text);
        n = (int64_t)ws_array_count(text);
    }
    uint32_t word = (uint32_t)type * 0x01000001u;
    return logfile_put(f, &word, 4) && logfile_put(f, &n, 8) &&
           (!n || logfile_put(f, ws_array_data(text), (size_t)n * ElementTypeInfoTable[type].size));
}

bool logfile_write_lines(FILE *f, Word *newest, int64_t count) {
    uint32_t header[3] = {LOG_FILE_MAGIC, LOG_FILE_MARKER, (uint32_t)count};
    if (!logfile_put(f, header, sizeof header)) return false;
    Word *line = newest;
    for (int64_t i = 0; i < count; i++, line = ws_ptr(line[LL_OLDER]))
        if (!logfile_put_line(f, line)) return false;
    return fflush(f) == 0;
}

int64_t logfile_ring_count(Word newest) {
    if (!ws_is_block(newest)) return 0;
    int64_t n = 0;
    Word *line = ws_ptr(newest);
    do n++, line = ws_ptr(line[LL_OLDER]);
    while (line != ws_ptr(newest));
    return n;
}

// Scrolls so that the newest line shows, with the cursor on it at the input column, and moves
// the carets there.
void logfile_home(Word *rec) {
    int32_t count = srec_int(rec, SR_LINE_COUNT);
    srec_set(rec, SR_CURRENT, 0);
    srec_set(rec, SR_CURSOR_COL, session_no_indent ? 0 : 6);
    srec_set(rec, SR_LEFT_COL, 0);
    session_set_scroll(rec, count - session_rows);
    session_keep_visible(rec, false);
    if (QwHwnd w = (QwHwnd)srec_int(rec, SR_WINDOW)) caret_update(w);
}

}  // namespace

bool session_log_save_suppressed;
bool (*session_log_choose_file)(bool save, const char32_t *offered, std::u32string *chosen);
void (*session_log_status_text)(const char16_t *text) = logfile_no_status;
void (*session_log_abandon)() = logfile_cut_back;

bool session_log_is_null(const char32_t *path) {
    const char32_t *nul = U"nul";
    for (int i = 0; i < 3; i++)
        if (!path[i] || (path[i] | 0x20) != nul[i]) return false;
    return path[3] == 0;
}

std::u32string session_log_with_extension(const std::u32string &name) {
    if (name.empty() || session_log_is_null(name.c_str())) return name;
    size_t sep = name.find_last_of(U"/\\:"), dot = name.rfind(U'.');
    if (sep == name.size() - 1) return name;
    if (dot != std::u32string::npos && (sep == std::u32string::npos || dot > sep)) return name;
    return name + U".qlf";
}

const char32_t *session_log_file_path() {
    const char16_t *v = !session_no_window && logfile_log_inuse() ? config_get(u"LOG_FILE")
                                                                  : config_default_value(u"LOG_FILE");
    logfile_path = session_log_with_extension(logfile_from16(v));
    return logfile_path.c_str();
}

void session_log_file_name(const char32_t *path) {
    logfile_current = session_log_with_extension(path ? path : U"");
}

const char32_t *session_log_current_name() { return logfile_current.c_str(); }

bool session_log_file_read(Word *rec, const char32_t *path) {
    if (session_no_window || !rec || session_log_is_null(path)) return true;
    FILE *f = path_fopen_ucs4(path, "rb");
    if (!f) return true;
    struct stat st;
    uint8_t header[LOGFILE_HEADER_BYTES];
    LogFileReader r{f, 0};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size < LOGFILE_HEADER_BYTES ||
        fread(header, 1, LOGFILE_HEADER_BYTES, f) != LOGFILE_HEADER_BYTES) {
        fclose(f);
        return true;
    }
    r.left = (uint64_t)st.st_size - LOGFILE_HEADER_BYTES;
    uint32_t marker;
    int32_t count;
    memcpy(&marker, header + 4, 4);
    memcpy(&count, header + 8, 4);
    int version = header[LOG_FILE_VERSION_BYTE];
    uint64_t least_entry = version > 1 ? 12 : 8;
    std::vector<LogFileLine> lines;
    LogFileParse how = LFP_FAILED;
    if (header[0] == (LOG_FILE_MAGIC & 0xFF) && header[1] == ((LOG_FILE_MAGIC >> 8) & 0xFF) && header[3] == 0 &&
        marker == LOG_FILE_MARKER && count >= 0 && (uint64_t)count <= r.left / least_entry)
        how = logfile_parse(r, version, count, session_area_bytes(AREA_LOG) / 8, lines);
    fclose(f);
    // A file failing before its first line leaves the log as it was.
    if (how != LFP_FAILED || !lines.empty()) {
        logfile_empty(rec);
        rec = session_record();
        logfile_fill(rec, lines);
    }
    if (how == LFP_FAILED) logfile_report("read", "");
    logfile_invalidate(rec);
    return how != LFP_FAILED;
}

bool session_log_file_write(const char32_t *path, Word *newest, int64_t count) {
    if (session_no_window || session_log_is_null(path)) return true;
    if (newest && count > 0) {
        Word *text = newest[LL_TEXT] ? ws_ptr(newest[LL_TEXT]) : nullptr;
        if (!text || !ws_array_count(text)) {
            newest = ws_ptr(newest[LL_OLDER]);
            count--;
        }
    }
    if (!newest || count < 0) count = 0;
    std::u32string tmp = std::u32string(path) + U".XXXXXX";
    bool done = false;
    if (count <= INT32_MAX && *path && path_mktemp_ucs4(tmp.data()) == 0) {
        struct stat old;
        bool had = path_stat_ucs4(path, &old) == 0;
        if (FILE *f = path_fopen_ucs4(tmp.c_str(), "wb")) {
            if (had) fchmod(fileno(f), old.st_mode & 07777);  // the new file as the old one was
            done = logfile_write_lines(f, newest, count);
            done = fclose(f) == 0 && done;
        }
        done = done && path_rename_ucs4(tmp.c_str(), path) == 0;
        if (!done) path_remove_ucs4(tmp.c_str());
    }
    if (!done) logfile_report("write", "Probably because the file cannot be accessed.");
    return done;
}

void session_log_startup(Word *rec) {
    session_log_file_name(logfile_from16(config_get(u"LOG_FILE")).c_str());
    const char32_t *path = session_log_file_path();
    if (!session_log_is_null(path) && path_access_ucs4(path, 4) == 0) session_log_file_read(rec, path);
}

void session_log_save_on_exit() {
    if (session_no_window || session_log_save_suppressed || !logfile_log_inuse()) return;
    Word newest = session_parked_newest();
    if (!ws_is_block(newest)) {
        Word *rec = session_record();
        if (!rec) return;
        newest = rec[SR_NEWEST];
    }
    if (!ws_is_block(newest)) return;
    int64_t count = logfile_ring_count(newest);
    session_log_file_write(session_log_file_path(), ws_ptr(newest), count);
}

void session_log_save() {
    Word *rec = session_record();
    if (!rec) return;
    session_log_status_text(u"Saving log file");
    session_log_file_write(logfile_current.c_str(), rec[SR_NEWEST] ? ws_ptr(rec[SR_NEWEST]) : nullptr,
                           srec_int(rec, SR_LINE_COUNT));
}

void session_log_save_as(uint64_t) {
    std::u32string chosen;
    if (!session_log_choose_file || !session_log_choose_file(true, logfile_current.c_str(), &chosen)) return;
    session_log_file_name(chosen.c_str());
    session_log_save();
}

void session_log_open(uint64_t) {
    std::u32string chosen;
    Word *rec = session_record();
    if (rec && session_log_choose_file && session_log_choose_file(false, logfile_current.c_str(), &chosen)) {
        session_log_file_name(chosen.c_str());
        session_log_file_read(rec, logfile_current.c_str());
        rec = session_record();
        session_log_add_line(rec, -1)[LL_FLAGS] |= LLF_RUN_START;
        logfile_home(rec);
    }
    session_log_abandon();
}

void session_clear_log() {
    if (Word *rec = session_record()) {
        logfile_empty(rec);
        rec = session_record();
        srec_set(rec, SR_CURSOR_COL, 0);
        srec_set(rec, SR_SCROLL, -session_rows);
        session_log_add_line(rec, -1)[LL_FLAGS] |= LLF_RUN_START;
        if (switch_b) session_banner();
        rec = session_record();
        logfile_home(rec);
        if (QwHwnd w = (QwHwnd)srec_int(rec, SR_WINDOW)) {
            sel_clear(w, false, false);
            qw_invalidate_rect(w, nullptr, true);
        }
        session_log_file_name(logfile_from16(config_get(u"LOG_FILE")).c_str());
    }
    session_log_abandon();
}

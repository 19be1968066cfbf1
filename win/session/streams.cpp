// The session's stream services: the routing of the standard streams decided at start-up, the
// owner test that writers ask, and the log's lines as text and as a nested vector.
#include "session/streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/channel.h"
#include "editor/names.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "gui/windows/popups.h"
#include "host/draw/gdi.h"
#include "host/window/dialogs.h"
#include "host/window/user.h"
#include "memory/intern.h"
#include "memory/regs.h"
#include "memory/pockutil.h"
#include "session/input.h"
#include "names/external/term.h"
#include "names/symtab.h"
#include "partners/clippartner.h"
#include "session/autocomplete.h"
#include "session/keycmds.h"
#include "session/logring.h"
#include "session/sessrow.h"
#include "session/winhelp.h"
#include "sysfns/nameclass.h"
#include "app.h"
#include "err.h"

bool SessionStreamShown[3];
bool SessionStreamRevealed[3];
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

void session_stream_sync() {
    int32_t stream = session_output_stream;
    Word *rec = session_record();
    if (!rec || stream < 1 || stream > 2 || !SessionStreamShown[stream]) return;
    session_keep_visible(rec, false);
    session_store_cursor(rec);
    jwm_place_caret(jwm_state.insert_mode + 1);
    fflush(stderr);
}

// Whether the state indicator is empty: no frame, or the top one of subtype 0.
static bool streams_si_empty() {
    Word f = reg_ctx.frame_list;
    return !ws_is_block(f) || frame_subtype(ws_ptr(f)) == 0;
}

void session_reveal_for_stream(int32_t stream) {
    if (stream < 1 || stream > 2 || !SessionStreamShown[stream] || SessionStreamRevealed[stream]) return;
    if (app_embedded && streams_si_empty()) return;
    Word *rec = session_record();
    QwHwnd w = rec ? (QwHwnd)srec_int(rec, SR_WINDOW) : 0;
    reg_save(1, 10);
    if (w) qw_show_window(w, SW_SHOW);
    reg_restore(1, 10);
    SessionStreamRevealed[stream] = true;
}

void session_flush_output() {
    Word *rec = session_record();
    QwHwnd w = rec ? (QwHwnd)srec_int(rec, SR_WINDOW) : 0;
    if (!w || channel_put_char != session_output_hook) return;
    int32_t height = text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16;
    int32_t row = session_rows + srec_int(rec, SR_SCROLL) - 1;  // where line 0 shows
    QwRect r;
    qw_get_client_rect(w, &r);
    r.top = row * height;
    r.bottom = r.top + height;
    qw_invalidate_rect(w, &r, false);
    qw_update_window(w);
}

int session_has_lines() {
    Word *rec = session_record();
    return rec && srec_int(rec, SR_LINE_COUNT) > 0;
}

int64_t session_lines_this_run() {
    Word *rec = session_record();
    if (!rec) return 0;
    for (int64_t n = 0, count = srec_int(rec, SR_LINE_COUNT); n < count; n++)
        if (session_line_at(rec, n)[LL_FLAGS] & LLF_RUN_START) return n;
    return 0;
}

int32_t session_match_at_cursor(Word *out, int32_t flags) {
    Word *rec = session_record();
    Word *change = rec ? session_find_change(rec, srec_int(rec, SR_CURRENT)) : nullptr;
    if (!change) return 0;
    Word state = session_line_open ? root_slot(RT_OPEN_STATE) : change[CHG_STATE];
    if (les_items(ws_ptr(state))[LES_UNCHANGED]) return 0;
    Word t = session_line_open ? root_slot(RT_OPEN_TEXT) : change[CHG_TEXT];
    std::u32string before = session_text_string(t ? ws_ptr(t) : nullptr);
    before.resize(std::min(before.size(), (size_t)std::max(0, session_cursor_column(rec))));
    size_t lead = before.find_first_not_of(U' ');
    if (lead == std::u32string::npos) return 0;
    const char32_t *p = before.data() + lead;
    Word n = (Word)(before.size() - lead);
    int32_t result = ac_syscmd_context(&p, &n, flags);
    if (!result) return 0;
    std::u32string word = ac_line_context(before);
    slot_release(out);
    *out = ws_word(pk_vector_from_str32n(word.data(), word.size()));
    return result;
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

int session_word_at_cursor(Word *word, int32_t *column, int64_t *row, Word *space) {
    Word *rec = session_record();
    if (!rec) return 0;
    int32_t col = session_cursor_column(rec);
    int64_t top = srec_int(rec, SR_LINE_COUNT) - 1 - srec_int(rec, SR_CURRENT);
    *word = session_word_at(rec, col > 0 ? col - 1 : 0, (int)top);
    *column = col;
    *row = top;
    static const char16_t se[] = u"⎕SE";
    Word *v = ws_alloc_array(ET_CHAR16, 1, 3);
    for (int i = 0; i < 3; i++) ((char16_t *)ws_array_data(v))[i] = se[i];
    *space = ws_word(v);
    return 1;
}

// The record the last name-under-cursor search left in slot 26 (a three-item pointer vector:
// the name's text, its line reference, its symbol when it was resolved), or null.
static Word *streams_name_record() {
    Word v = root_slot(RT_NAME_AT_CURSOR);
    if (!ws_is_block(v)) return nullptr;
    Word *r = ws_ptr(v);
    return ws_kind(r) == BK_NESTED && ws_rank(r) == 1 && ws_array_count(r) == 3 ? r : nullptr;
}

// The symbol of that record, or null.
static Word *streams_name_found() {
    Word *r = streams_name_record();
    Word e = r ? ws_array_data(r)[2] : 0;
    return ws_is_block(e) && ws_kind(ws_ptr(e)) == BK_SYMBOL ? ws_ptr(e) : nullptr;
}

const char32_t *session_cursor_name_text() {
    static char32_t text[256];
    Word *r = streams_name_record();
    Word t = r ? ws_array_data(r)[0] : 0;
    if (!ws_is_block(t) || ws_kind(ws_ptr(t)) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(ws_ptr(t)))) return nullptr;
    Word *name = ws_ptr(t);
    size_t n = 0;
    for (Word i = 0, k = ws_array_count(name); i < k && n < 255; i++) text[n++] = session_char_at(name, i);
    text[n] = 0;
    return text;
}

int session_delete_items() {
    jwm_name_at_cursor();
    Word *e = streams_name_found();
    if (!e || sym_class(e) == 0) return 0;  // an undefined name: nothing to erase
    int cls = sym_class(e);
    if (gui_message_box(0, u"Are you sure you want to delete these items", u"Delete Items", MB_YESNO, IDNO) ==
            IDYES &&
        cls != 1)
        name_expunge(streams_name_found());
    slot_release(&root_slot(RT_NAME_AT_CURSOR));
    return cls;
}

void session_term_set_cursor(int32_t row, int32_t column) {
    session_commit_input();
    term_set_cursor(row, column);
    session_set_cursor(row, column);
}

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

// ---- Painting and colouring ----

static SessionRowRender streams_row;

SessionRowRender *session_row_render(int32_t screen_row, int32_t first_column, int32_t count) {
    Word *rec = session_record();
    if (!rec || !rec[SR_NEWEST]) return nullptr;
    SessionRowRender &r = streams_row;
    if (count > ROW_RENDER_MAX) count = ROW_RENDER_MAX;
    if (count < 0) count = 0;
    r.count = count;
    r.row_code = COLOUR_PLAIN;
    for (int32_t i = 0; i < count; i++) r.chars[i] = U' ', r.codes[i] = COLOUR_PLAIN;
    int64_t n = (int64_t)session_rows + srec_int(rec, SR_SCROLL) - screen_row - 1;
    Word *line = session_line_at(rec, n);
    if (!line) return &r;
    Word *change = session_find_change(rec, n);
    Word *text = line[LL_TEXT] ? ws_ptr(line[LL_TEXT]) : nullptr;
    Word attrs = line[LL_ATTRS];
    int64_t from = (int64_t)first_column + srec_int(rec, SR_LEFT_COL);
    bool edited = false;
    if (change) {
        Word *state = ws_ptr(change[CHG_STATE]);
        bool open = session_line_open && n == srec_int(rec, SR_CURRENT);
        if (open && root_slot(RT_OPEN_STATE)) state = ws_ptr(root_slot(RT_OPEN_STATE));
        text = open && root_slot(RT_OPEN_TEXT) ? ws_ptr(root_slot(RT_OPEN_TEXT))
               : change[CHG_TEXT]               ? ws_ptr(change[CHG_TEXT])
                                               : nullptr;
        from += les_items(state)[LES_OFFSET];
        edited = les_items(state)[LES_UNCHANGED] == 0;
        attrs = change[CHG_ATTRS];
    }
    if (edited) r.row_code = COLOUR_CHANGED;
    int64_t length = text ? (int64_t)ws_array_count(text) : 0;
    for (int32_t i = 0; i < count && from + i < length; i++) r.chars[i] = session_char_at(text, (Word)(from + i));
    if (!ws_is_block(attrs)) {
        for (int32_t i = 0; i < count; i++) r.codes[i] = change ? COLOUR_CHANGED : COLOUR_PLAIN;
        return &r;
    }
    // Written with colours: each attribute byte, and after the text the last one's when it
    // runs on (1, 2 or 58).
    Word *a = ws_ptr(attrs);
    const uint8_t *bytes = (const uint8_t *)ws_array_data(a);
    int64_t known = (int64_t)ws_array_count(a);
    uint8_t last = known ? bytes[known - 1] : COLOUR_PLAIN;
    uint8_t tail = last == 1 || last == 2 || last == 58 ? last : COLOUR_PLAIN;
    for (int32_t i = 0; i < count; i++) r.codes[i] = from + i < known ? bytes[from + i] : tail;
    return &r;
}

// Whether a context frame of subtype 3 is on the state indicator.
static bool streams_in_context3() {
    for (Word f = reg_ctx.frame_list; ws_is_block(f); f = ws_ptr(f)[3])
        if (((ws_ptr(f)[2] >> 4) & 0xFFF) == 0x203) return true;
    return false;
}

int64_t session_lines_to_colour(Word *out, int64_t first, int64_t count) {
    Word *rec = session_record();
    if (!rec || streams_in_context3()) return 0;
    int64_t lines = srec_int(rec, SR_LINE_COUNT), current = srec_int(rec, SR_CURRENT);
    std::vector<Word> picked;  // records in the session areas: no allocation moves them
    for (int64_t row = first; row < first + count && row < lines; row++) {
        int64_t n = lines - 1 - row;
        Word *line = session_line_at(rec, n);
        if (!line) continue;
        Word *change = session_find_change(rec, n);
        bool coloured = change && !((line[LL_FLAGS] >> 8) & 0x10);
        if (n != current && !coloured) continue;
        if (change && session_line_open && n == current && root_slot(RT_OPEN_TEXT)) {
            Word old = change[CHG_TEXT];
            change[CHG_TEXT] = ws_counted(root_slot(RT_OPEN_TEXT));
            slot_release(&old);
        }
        picked.push_back(ws_word(change ? change : line));
    }
    Word *v = ws_alloc_array(ET_POINTER, 1, picked.size());
    Word *data = ws_array_data(v);
    if (picked.empty()) data[0] = ws_counted(root_slot(INTERN_EMPTY_CHAR_SLOT));
    for (size_t i = 0; i < picked.size(); i++) data[i] = ws_counted(picked[i]);
    slot_release(out);
    *out = ws_word(v);
    return (int64_t)picked.size();
}

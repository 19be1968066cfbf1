// The session's input line on a terminal: term_read_line edits term_line (the terminal line
// buffer the console reader, the line reading and the ∇ editor share) by the codes the
// keyboard queue gives (tt_input_code on stream 0: the keyboard command table's codes) and
// draws it as it changes; term_line_resized.
//
// Plan: the line is term_line's text from the start of the row it began on (what stood there
// when the read began: the prompt, a ⍞ prompt or pre-typed ∇ text, is part of it and can be
// edited like the rest), wrapping at the terminal's width. The view keeps how many characters
// the terminal shows and where its cursor is, as places in the line; every change draws from
// the first place that changed to the end, clears what the old text left behind and puts the
// cursor back, with relative moves only (cr, cuu, cuf, cub and line feeds), so the line may
// start anywhere on the screen. A cursor left at the end of a full row is moved to the next
// row's start at once, whatever the terminal's margin glitch.
//
// The codes: characters and DP type (insert mode, or over the character under the cursor
// after IN; over a blank the ∇ editor opened, always); LC RC LL RL LW RW move; DB and DI delete; UC and DC (BK and FD) recall earlier
// lines of the history at the immediate-execution prompt; HT completes the word before the
// cursor through the session's autocomplete (the rest of one candidate typed, several listed in
// order below the line and the line drawn again); ER ends the line; an interrupt clears the
// line at the immediate-execution prompt (INPUT INTERRUPT in any other read); Ctrl+D on a line
// with nothing typed and the terminal's end end the input; a function key plays its ⎕PFKEY
// definition. Pasted text goes in whole, drawn once; a line end in it ends the line, and what
// follows waits for the next read. At 2048 characters a character is refused with the bell.
#include <algorithm>
#include <string>
#include <vector>

#include "editor/jade.h"
#include "editor/smallops.h"
#include "err.h"
#include "files/trans.h"
#include "host/system/terminal.h"
#include "host/system/termkeys.h"
#include "memory/refpath.h"
#include "memory/util.h"
#include "names/external/using.h"
#include "session.h"
#include "session/autocomplete.h"
#include "session/console.h"
#include "session/input.h"
#include "session/keycmds.h"
#include "session/logring.h"
#include "session/termsession.h"

namespace {

const int32_t TL_UC = -8, TL_DC = -9, TL_RC = -10, TL_LC = -11, TL_RL = -18, TL_LL = -19, TL_IN = -23,
              TL_DI = -25, TL_DP = -26, TL_DB = -27, TL_FD = -34, TL_BK = -35, TL_LW = -68, TL_RW = -69,
              TL_HT = -85;
const int32_t TL_COMPLETE_FLAGS = AC_NAMES | AC_FROM_SESSION | AC_COMMANDS;

struct TlView {
    int32_t cols;
    int64_t shown;  // characters of the line the terminal shows
    int64_t at;     // the place of the terminal's cursor
    int64_t start;  // what the line held when the read began
    int history;    // entries recalled back (0: the line being typed)
    bool insert;
    bool reading;
    bool touched;   // the line was edited in this read
    std::string out;  // what is to be written
};
TlView tl = {80, 0, 0, 0, 0, true, false, false, {}};

void tl_flush() {
    terminal_write(tl.out.data(), tl.out.size());
    tl.out.clear();
    terminal_flush();
}

void tl_put(char32_t c) {
    uint8_t utf8[8];
    int n = utf8_encode_char(c < 32 ? 32 : (uint32_t)c, utf8);
    tl.out.append(reinterpret_cast<const char *>(utf8), (size_t)n);
}

void tl_beep() {
    tl.out += term_caps.bel.empty() ? "\a" : term_caps.bel;
    tl_flush();
}

// The cursor to place b of the line.
void tl_move(int64_t b) {
    const int64_t cols = tl.cols;
    int64_t ra = tl.at / cols, rb = b / cols, ca = tl.at % cols, cb = b % cols;
    if (rb < ra) {
        tl.out += termcaps_move(term_caps.cuu, term_caps.cuu1, (int)(ra - rb));
    } else if (rb > ra) {
        for (int64_t k = ra; k < rb; k++) tl.out += "\r\n";
        ca = 0;
    }
    if (cb < ca) tl.out += cb == 0 ? term_caps.cr : termcaps_move(term_caps.cub, term_caps.cub1, (int)(ca - cb));
    else if (cb > ca) tl.out += termcaps_move(term_caps.cuf, term_caps.cuf1, (int)(cb - ca));
    tl.at = b;
}

// Draws the line from place k to its end, clears what is left of the old one, and puts the
// cursor at the line's cursor.
void tl_draw_from(int64_t k) {
    int64_t n = term_line.length;
    if (k < n) {
        tl_move(k);
        for (int64_t i = k; i < n; i++) tl_put(term_line.text[i]);
        tl.at = n;
        // The end of a full row: the next row's start (a terminal with the margin glitch holds the
        // cursor on the last column until something more is written).
        if (n % tl.cols == 0) tl.out += "\r\n";
    }
    if (tl.shown > n) {
        tl_move(n);
        if (!term_caps.ed.empty()) {
            tl.out += term_caps.ed;
        } else {
            tl.out += term_caps.el;
            int64_t rows = (tl.shown - 1) / tl.cols - n / tl.cols;
            for (int64_t r = 0; r < rows; r++) tl.out += "\r\n" + term_caps.el;
            tl.at = (n / tl.cols + rows) * tl.cols;
        }
    }
    tl.shown = n;
    tl_move(term_line.cursor);
    tl_flush();
}

// The whole line again on a row of its own (the cursor is at a row's start).
void tl_redraw() {
    tl.at = 0;
    tl.shown = 0;
    tl_draw_from(0);
}

// ---- Editing term_line ----

bool tl_type(char32_t c) {
    int64_t at = term_line.cursor, n = term_line.length;
    tl.touched = true;
    bool into_gap = at < n && term_line.opened[at] && term_line.text[at] == U' ';
    if ((tl.insert && !into_gap) || at >= n) {
        if (n >= TERM_LINE_MAX) return false;
        std::copy_backward(term_line.text + at, term_line.text + n, term_line.text + n + 1);
        std::copy_backward(term_line.opened + at, term_line.opened + n, term_line.opened + n + 1);
        term_line.length = n + 1;
    }
    term_line.text[at] = c;
    term_line.opened[at] = false;
    term_line.cursor = at + 1;
    return true;
}

void tl_delete(int64_t at) {
    int64_t n = term_line.length;
    if (at >= n) return;
    tl.touched = true;
    std::copy(term_line.text + at + 1, term_line.text + n, term_line.text + at);
    std::copy(term_line.opened + at + 1, term_line.opened + n, term_line.opened + at);
    term_line.text[n - 1] = U' ';
    term_line.opened[n - 1] = false;
    term_line.length = n - 1;
}

// The line becomes text (a history entry), its cursor at the end.
void tl_replace(const Word *text) {
    int64_t n = std::min<int64_t>(ws_array_count(text), TERM_LINE_MAX);
    for (int64_t i = n; i < term_line.length; i++) term_line.text[i] = U' ';
    for (int64_t i = 0; i < n; i++) term_line.text[i] = session_char_at(text, i);
    std::fill(term_line.opened, term_line.opened + TERM_LINE_ITEMS, false);
    term_line.length = term_line.cursor = n;
}

// term_line's text as a char32 vector.
Word *tl_text_vector() {
    Word *v = ws_alloc_array(ET_CHAR32, 1, term_line.length);
    std::copy(term_line.text, term_line.text + term_line.length, (char32_t *)ws_array_data(v));
    return v;
}

// UC and DC: the entry step further back (1) or forward (-1); the bell at either end.
void tl_recall(int step) {
    Word *rec = session_record();
    int to = tl.history + step;
    if (!session_reading || !rec || to < 0) return tl_beep();
    if (tl.history == 0) {
        LocalRoot typed;
        roots_link(&typed, ws_word(tl_text_vector()));
        session_history_keep_scratch(rec, ws_ptr(typed.value));
        slot_release(&typed.value);
        roots_unlink(&typed);
    }
    Word *text = session_history_entry(rec, to, nullptr);
    if (!text) return tl_beep();
    tl.history = to;
    tl.touched = true;
    tl_replace(text);
    tl_draw_from(0);
}

void tl_history_add() {
    Word *rec = session_record();
    if (!session_reading || !rec) return;
    LocalRoot line;
    roots_link(&line, ws_word(tl_text_vector()));
    session_history_add(rec, ws_ptr(line.value));
    slot_release(&line.value);
    roots_unlink(&line);
}

std::u32string tl_u32(const std::u16string &s) {
    std::u32string out;
    for (size_t i = 0; i < s.size(); i++) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        out += c;
    }
    return out;
}

// What Tab completes on the line before the cursor: a system command line whole, else the
// reference path that ends at the cursor (a dot after it kept: the members of a space are
// asked for); empty when there is none.
std::u32string tl_context(int64_t caret) {
    int64_t from = 0;
    while (from < caret && term_line.text[from] == U' ') from++;
    std::u32string text(term_line.text + from, term_line.text + caret);
    if (!text.empty() && text[0] == U')') return text;
    // Behind an assignment the path is always shorter than the line, so a line that is all
    // path gives it too.
    std::u32string line = U"x←" + text;
    LocalRoot held;
    roots_link(&held, ws_word(ws_alloc_array(ET_CHAR32, 1, (Word)line.size())));
    std::copy(line.begin(), line.end(), (char32_t *)ws_array_data(ws_ptr(held.value)));
    std::u32string path;
    if (ref_path_extract(&held.value, line.size())) {
        Word *p = ws_ptr(held.value);
        path.assign((const char32_t *)ws_array_data(p), (size_t)ws_array_count(p));
        if (text.back() == U'.') path += U'.';
    }
    slot_release(&held.value);
    roots_unlink(&held);
    return path;
}

// HT: the word before the cursor completed.
void tl_complete() {
    std::u32string context = tl_context(term_line.cursor);
    int32_t replace = 0;
    std::vector<std::u16string> found;
    if (!context.empty()) found = ac_text_candidates(context, TL_COMPLETE_FLAGS, &replace);
    if (found.empty()) return tl_beep();
    if (found.size() == 1) {
        // The rest of the one candidate typed (the word is the first replace characters of it).
        std::u32string c = tl_u32(found[0]);
        int64_t from = term_line.cursor;
        bool refused = false;
        for (size_t i = (size_t)std::max(replace, 0); i < c.size(); i++) refused = !tl_type(c[i]) || refused;
        tl_draw_from(from);
        if (refused) tl_beep();
        return;
    }
    std::sort(found.begin(), found.end());
    tl_move(term_line.length);
    tl.out += "\r\n";
    int64_t column = 0;
    for (const std::u16string &f : found) {
        std::u32string c = tl_u32(f);
        int64_t width = (int64_t)c.size() + (column ? 2 : 0);
        if (column && column + width > tl.cols) {
            tl.out += "\r\n";
            column = 0;
            width = (int64_t)c.size();
        } else if (column) {
            tl.out += "  ";
        }
        for (char32_t ch : c) tl_put(ch);
        column += width;
    }
    tl.out += "\r\n";
    tl_redraw();
}

// Pasted text goes in up to its first line end (true: the line is ended by it).
bool tl_paste() {
    int64_t from = term_line.cursor;
    bool refused = false, ended = false;
    char32_t c;
    while (term_paste_take(&c)) {
        if (c == U'\r' || c == U'\n') {
            char32_t next;
            // CR LF is one line end; a CR alone ends the line as well.
            if (c == U'\r' && term_paste_take(&next) && next != U'\n') term_paste_unread();
            ended = true;
            break;
        }
        if (c == U'\t') c = U' ';
        if (c < 32 || c == 127) continue;
        if (!tl_type(c)) refused = true;
    }
    tl_draw_from(std::min(from, term_line.length));
    if (refused) tl_beep();
    return ended;
}

// The next code: a function key's playback first, then the queue.
int32_t tl_next_code() {
    if (int32_t c = pfkey_playback(0, 0)) return c;
    return term_session_code();
}

void tl_begin() {
    // The width is read once; a resize tells it again.
    static bool width_known;
    int32_t rows, cols;
    if (!width_known && terminal_size(&rows, &cols)) tl.cols = cols;
    width_known = true;
    if (tl.cols < 1) tl.cols = 80;
    tl.shown = term_line.length;
    tl.at = term_line.cursor;
    tl.start = term_line.length;
    tl.history = 0;
    tl.reading = true;
    tl.touched = false;
    tl.out.clear();
    terminal_resize_hook = term_line_resized;
    terminal_line_mode_enter(term_caps.smkx + term_caps.paste_on, term_caps.paste_off + term_caps.rmkx);
}

// The read ends: the cursor after the line, on a row of its own. While pasted lines wait the
// terminal stays in line mode for the next one.
void tl_end() {
    tl_move(term_line.length);
    if (term_line.length % tl.cols != 0 || term_line.length == 0) tl.out += "\r\n";
    tl_flush();
    tl.reading = false;
    std::fill(term_line.opened, term_line.opened + TERM_LINE_ITEMS, false);
    if (!term_paste_waiting()) terminal_line_mode_leave();
}

// Whether the line is empty: as the read began, or nothing but blanks.
bool tl_nothing_typed() {
    if (!tl.touched) return true;
    for (int64_t i = 0; i < term_line.length; i++)
        if (term_line.text[i] != U' ') return false;
    return true;
}

}  // namespace

InputLine *term_read_line() {
    static InputLine line;
    tl_begin();
    for (;;) {
        int32_t code = tl_next_code();
        int64_t at = term_line.cursor, n = term_line.length;
        switch (code) {
        case 0:  // the terminal is gone
            tl_end();
            return nullptr;
        case TT_CODE_ER:
            tl_history_add();
            tl_end();
            line = {term_line.text, term_line.length};
            return &line;
        case TERM_CODE_PASTE:
            if (tl_paste()) {
                tl_history_add();
                tl_end();
                line = {term_line.text, term_line.length};
                return &line;
            }
            break;
        case TERM_CODE_EOT:
            if (tl_nothing_typed()) {
                tl_end();
                return nullptr;
            }
            break;
        case TERM_CODE_INTERRUPT:
            if (session_reading) {
                // At the prompt the line is cleared and the interrupt is spent.
                signals_reset();
                for (int64_t i = tl.start; i < n; i++) term_line.text[i] = U' ';
                term_line.length = term_line.cursor = std::min(tl.start, n);
                tl.history = 0;
                tl_draw_from(term_line.length);
                break;
            }
            tl_end();
            tty_end_input();
            term_line_reset();
            err_raise(EN_INPUT_INTERRUPT, 0, 0, "aplio", 322);
        case TL_LC:
            if (at > 0) term_line.cursor = at - 1;
            tl_draw_from(n);
            break;
        case TL_RC:
            if (at < n) term_line.cursor = at + 1;
            tl_draw_from(n);
            break;
        case TL_LL: {
            // The first character that is not a blank; on a blank line where the read began.
            int64_t k = 0;
            while (k < n && term_line.text[k] == U' ') k++;
            term_line.cursor = k < n ? k : std::min(tl.start, n);
            tl_draw_from(n);
            break;
        }
        case TL_RL:
            term_line.cursor = n;
            tl_draw_from(n);
            break;
        case TL_LW:
            term_line.cursor = line_word_left(term_line.text, (int)n, (int)at);
            tl_draw_from(n);
            break;
        case TL_RW:
            term_line.cursor = std::min<int64_t>(line_word_right(term_line.text, (int)n, (int)at), n);
            tl_draw_from(n);
            break;
        case TL_DB:
            if (at == 0) break;
            term_line.cursor = at - 1;
            // Over a line being overtyped a blank keeps the rest where it is.
            if (tl.insert) {
                tl_delete(at - 1);
            } else {
                term_line.text[at - 1] = U' ';
                tl.touched = true;
            }
            tl_draw_from(at - 1);
            break;
        case TL_DI:
            tl_delete(at);
            tl_draw_from(at);
            break;
        case TL_UC: case TL_BK: tl_recall(1); break;
        case TL_DC: case TL_FD: tl_recall(-1); break;
        case TL_HT: tl_complete(); break;
        case TL_IN: tl.insert = !tl.insert; break;
        default:
            if (code >= 32 || code == TL_DP) {
                if (!tl_type(code == TL_DP ? U' ' : (char32_t)code)) tl_beep();
                else tl_draw_from(at);
            } else if (int key = pfkey_of_code(code); key >= 0) {
                pfkey_playback(1, key);
            }
            break;  // other commands do nothing on a terminal's line
        }
    }
}

void term_line_shown_again() {
    if (!tl.reading) return;
    tl.at = tl.shown = term_line.length;
    tl_draw_from(term_line.length);
}

void term_line_resized(int32_t rows, int32_t cols) {
    if (cols < 1) return;
    if (tl.reading && cols != tl.cols) {
        // Back to the row the line began on as the old width laid it out; then all of it again.
        tl_move(0);
        tl.out += term_caps.ed.empty() ? term_caps.el : term_caps.ed;
        tl.cols = cols;
        tl_redraw();
    }
    tl.cols = cols;
    session_resize(rows, cols);
}

// Pasting into the session (see keycmds.h): the text of a pending drag, of the clipboard's value
// in the interpreter's own format shown as its display rows, or of the clipboard's Unicode or
// ANSI text, typed at the cursor; further lines become lines made by editing below it.
//
// Routines: session_paste (the block buffer a drag or copy left, RootTable slot 23; else the
// clipboard's value in the interpreter's own format as its display rows; else its Unicode or ANSI
// text, session_split_lines). A block payload goes down the column.
#include <algorithm>
#include <cstring>

#include "display/display.h"
#include "editor/editrec.h"
#include "editor/search.h"
#include "err.h"
#include "host/draw/gdi.h"
#include "host/window/clipboard.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "partners/exchange.h"
#include "session/areas.h"
#include "session/input.h"
#include "session/keycmds.h"
#include "session/logring.h"
#include "session/selection.h"

std::u32string session_text_from_utf16(const char16_t *t, size_t n) {
    std::u32string out;
    for (size_t i = 0; i < n && t[i]; i++) {
        char32_t c = t[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (t[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        out += c;
    }
    return out;
}

std::vector<std::u32string> session_split_lines(const std::u32string &text) {
    std::vector<std::u32string> lines(1);
    for (size_t i = 0; i < text.size(); i++) {
        char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') i++;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

// The clipboard's value in the interpreter's own format as the rows of its display; false
// when there is none (or it cannot be read).
static bool paste_own_format(std::vector<std::u32string> *out) {
    for (int row = 0; row < 2; row++) {
        const ExchangeFormat *f = exchange_format(row);
        if (!f || !qw_is_clipboard_format_available(f->format_id)) continue;
        QwGlobal data = qw_get_clipboard_data(f->format_id);
        const uint8_t *bytes = data ? static_cast<const uint8_t *>(qw_global_lock(data)) : nullptr;
        if (!bytes) continue;
        size_t n = qw_global_size(data);
        LocalRoot value;
        roots_link(&value);
        uint32_t en = err_guarded([&] {
            MeasureResult m{};
            f->measure(bytes, n, &m);
            if (m.words) f->build(bytes, n, &m, &value.value);
        });
        qw_global_unlock(data);
        if (en || !value.value) {
            roots_unlink(&value);
            slot_release(&value.value);
            continue;
        }
        reg_save(REG_LARG, REG_COUNT - REG_LARG);
        Rarg() = value.value;
        value.value = 0;
        roots_unlink(&value);
        disp_format_matrix(DM_MATRIX);
        LocalRoot m;
        roots_link(&m, reg_take(REG_RSLT));
        reg_restore(REG_LARG, REG_COUNT - REG_LARG);
        Word *p = ws_ptr(m.value);
        Word rows = ws_rank(p) == 2 ? p[3] : 1, width = ws_rank(p) == 2 ? p[4] : ws_array_count(p);
        out->clear();
        for (Word r = 0; r < rows; r++) {
            std::u32string line;
            for (Word c = 0; c < width; c++) line += session_char_at(p, r * width + c);
            out->push_back(line);
        }
        roots_unlink(&m);
        slot_release(&m.value);
        return true;
    }
    return false;
}

// The clipboard's text in one format (CF_UNICODETEXT or CF_TEXT, ANSI read as Latin-1).
static bool paste_clip_text(uint32_t format, std::u32string *out) {
    if (!qw_is_clipboard_format_available(format)) return false;
    QwGlobal data = qw_get_clipboard_data(format);
    const void *p = data ? qw_global_lock(data) : nullptr;
    if (!p) return false;
    size_t n = qw_global_size(data);
    out->clear();
    if (format == CF_UNICODETEXT) {
        *out = session_text_from_utf16(static_cast<const char16_t *>(p), n / 2);
    } else {
        const uint8_t *t = static_cast<const uint8_t *>(p);
        for (size_t i = 0; i < n && t[i]; i++) *out += (char32_t)t[i];
    }
    qw_global_unlock(data);
    return true;
}

bool session_clip_lines(bool own, int formats, std::vector<std::u32string> *lines) {
    lines->clear();
    if (!qw_open_clipboard(0)) return false;
    std::u32string text;
    bool got = own && paste_own_format(lines);
    if (!got && formats != 1) got = paste_clip_text(CF_UNICODETEXT, &text);
    if (!got && formats == 1) got = paste_clip_text(CF_TEXT, &text);
    qw_close_clipboard();
    if (got && lines->empty()) *lines = session_split_lines(text);
    return got && !lines->empty();
}

// The chain a drag or copy inside the IDE left in the block buffer, taken from it as lines:
// false when there is none.
static bool paste_take_block_buffer(std::vector<std::u32string> *lines, bool *block) {
    Word chain = root_slot(RT_SELECTED_TEXT);
    if (!ws_is_block(chain)) return false;
    root_slot(RT_SELECTED_TEXT) = 0;
    *block = (ws_ptr(chain)[2] >> 4 & 0xFF) != 0;
    lines->clear();
    for (Word v = chain; v; v = ws_ptr(v)[LR_NEXT]) {
        Word *text = ws_ptr(ws_ptr(v)[LR_TEXT]);
        std::u32string line;
        for (Word i = 0, n = ws_array_count(text); i < n; i++) line += session_char_at(text, i);
        lines->push_back(line);
    }
    slot_release(&chain);
    return true;
}

// The lines to paste, in the order of their sources; false when there is nothing.
static bool paste_source(int formats, std::vector<std::u32string> *lines, bool *block) {
    *block = false;
    if (paste_take_block_buffer(lines, block)) return !lines->empty();
    return session_clip_lines(true, formats, lines);
}

// The text of line n as the next typing starts from it (the changed text, else the log text).
static Word *paste_line_text(Word *rec, int64_t n) {
    return session_line_text(rec, srec_int(rec, SR_LINE_COUNT) - 1 - n);
}

// Writes s as line n's edited text (made by editing when made), cursor after col.
static void paste_set_line(Word *rec, int64_t n, const std::u32string &s, int32_t cursor) {
    session_goto(rec, n, 0);
    session_open_line(rec);
    if (!session_line_open) return;
    session_open_set(s);
    les_items(ws_ptr(root_slot(RT_OPEN_STATE)))[LES_CURSOR] = cursor;
}

// A new line newer than line n (made by editing); answers its index (n stays where it was in
// the log, its index rising by one).
static int64_t paste_add_line_below(Word *rec, int64_t n) {
    session_commit_open(rec);
    Word *line = session_log_add_line(rec, n == 0 ? -1 : n - 1);
    line[LL_FLAGS] |= LLF_EDIT_CREATED;
    if (srec_int(rec, SR_CURRENT) >= n) srec_set(rec, SR_CURRENT, srec_int(rec, SR_CURRENT) + 1);
    return n;
}

int64_t session_paste(Word *rec, bool replace, int64_t *count_out, int formats) {
    std::vector<std::u32string> lines;
    bool block = false;
    if (!paste_source(formats, &lines, &block)) {
        if (count_out) *count_out = 0;
        return 0;
    }
    QwHwnd w = (QwHwnd)srec_int(rec, SR_WINDOW);
    if (replace && w && sel_exists(w)) session_run_command(SK_DH);
    else if (w && sel_exists(w)) sel_clear(w, true, false);
    int64_t n = srec_int(rec, SR_CURRENT);
    int32_t col = session_cursor_column(rec);
    std::u32string here = session_text_string(paste_line_text(rec, n));
    if ((size_t)col > here.size()) here.resize((size_t)col, U' ');
    std::u32string tail = here.substr((size_t)col);
    here.resize((size_t)col);
    if (block) {
        // Each line at the starting column of the next newer line, inserted there.
        for (size_t i = 0; i < lines.size(); i++) {
            if (i) {
                if (n == 0) n = paste_add_line_below(rec, 0);
                else n--;
                here = session_text_string(paste_line_text(rec, n));
                if ((size_t)col > here.size()) here.resize((size_t)col, U' ');
                tail = here.substr((size_t)col);
                here.resize((size_t)col);
            }
            paste_set_line(rec, n, here + lines[i] + tail, col + (int32_t)lines[i].size());
        }
    } else if (lines.size() == 1) {
        paste_set_line(rec, n, here + lines[0] + tail, col + (int32_t)lines[0].size());
    } else {
        paste_set_line(rec, n, here + lines[0], col + (int32_t)lines[0].size());
        for (size_t i = 1; i < lines.size(); i++) {
            n = paste_add_line_below(rec, n);
            bool last = i + 1 == lines.size();
            paste_set_line(rec, n, last ? lines[i] + tail : lines[i], (int32_t)lines[i].size());
        }
    }
    if (srec_int(rec, SR_MODIFIED) < 1) srec_set(rec, SR_MODIFIED, 1);
    srec_set(rec, SR_REDRAW, 1);
    if (w) qw_invalidate_rect(w, nullptr, true);
    if (count_out) *count_out = (int64_t)lines.size();
    return (int64_t)lines.size();
}

// Screen output: the image of the screen state drawn on the terminal, incrementally.
//
// What the terminal shows is kept here as a copy of the last image drawn (sm_shown); every
// change of the screen state draws the new image against it (sm_screen_sync).
//
// Drawing an image against another (screen_diff_cells):
// - identical images: one comparison, nothing sent;
// - the line-moving pass, when the description has a scroll region and two rows or more
//   differ: a pending one-line scroll of the session display, else the longest block of rows
//   that moved (found by row hashes and a vote on the distance) scrolled inside the region;
// - every other row that differs: runs of differing cells, short equal stretches taken into
//   a run when sending them costs less than moving the cursor over them; each run reached by
//   backspaces when few enough are needed, else by cursor addressing; a single cell turned
//   blank erased in place; a run of blanks to the row's end erased to the end of the line.
// Every draw of the screen state starts from an unknown cursor and ends in plain attributes:
// the session writes on the same terminal between draws.
// Attributes: byte 0 of a cell selects the output table's V entry (−768 − n), byte 1 its B
// entry (−1280 − n); whether a value has an entry is probed once per table. Attribute
// sequences are sent when a cell's attributes differ from the terminal's, after a reset.
//
// Routines: sm_screen_sync (full-screen mode with the first form, out with the last; the state's
// image drawn against what the terminal shows), screen_draw_full, screen_draw_diff (system error
// 99) with its line-moving pass (a pending one-line scroll and the roll count, blocks of moved rows
// by the scroll region) and row differences (runs, the cursor's cost rule, erase in place and to
// the end of the line), screen_row_put, attribute sequences from the output table's V and B entries
// probed once a value (cell_needs_output), term_unroll, sm_text_run (the painting record; system
// error 299), sm_indicator_show; another full-screen user's image (screen_show_cells,
// screen_shown_forget: the terminal's editor).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "err.h"
#include "files/trans.h"
#include "host/system/terminal.h"
#include "names/external/term.h"
#include "sm/sm.h"

SmTermState sm_term;
uint64_t sm_attr_probes;
int sm_output_held;

// The image on the terminal (empty when nothing is sm_shown) and its geometry.
static std::vector<SmCell> sm_shown;
static int32_t sm_shown_rows, sm_shown_cols;

const char SM_ATTR_RESET[] = "\x1b[0m";
const char SM_CELL_ERASE[] = "\x1b[X";
// Full-screen mode: alternate screen, keypad, mouse reports; and back.
const char SM_FULL_ENTER[] = "\x1b[?1049h\x1b[?1h\x1b=\x1b[?1000h\x1b[?1006h";
const char SM_FULL_LEAVE[] = "\x1b[?1006l\x1b[?1000l\x1b[?1l\x1b>\x1b[0m\x1b[?25h\x1b[?1049l";

// ---- Attributes ----

const uint64_t SM_ATTR_MASK = 0x00FF00FF00000000ull;  // bytes 0 and 1: the ones with output
const uint64_t SM_ATTR_UNKNOWN = ~0ull;

static uint8_t sm_known_v[256], sm_known_b[256];  // 255 not probed, 0 none, 1 present
static TransTable *sm_known_for = reinterpret_cast<TransTable *>(-1);
static uint64_t sm_term_attr = SM_ATTR_UNKNOWN;  // the attributes the terminal is in

// The output table of the terminal's stream, or null.
static TransTable *sm_attr_table() {
    int fd = terminal_fd;
    TransStream *s = fd >= 0 && fd < TT_STREAMS ? TransStreams[fd] : nullptr;
    return s ? s->table : nullptr;
}

// Whether the table has key code - n (probed once per value while the table stays).
static bool sm_attr_has(uint8_t *known, int32_t base, int n) {
    TransTable *t = sm_attr_table();
    if (t != sm_known_for) {
        memset(sm_known_v, 255, sizeof sm_known_v);
        memset(sm_known_b, 255, sizeof sm_known_b);
        sm_known_for = t;
    }
    if (known[n] == 255) {
        sm_attr_probes++;
        const TtKeyEntry *k = t ? tt_find_key(t, base - n) : nullptr;
        known[n] = k && k->length ? 1 : 0;
    }
    return known[n] == 1;
}

static int sm_byte0(SmCell c) { return (int)((c >> 32) & 0xFF); }
static int sm_byte1(SmCell c) { return (int)((c >> 48) & 0xFF); }
static int sm_byte2(SmCell c) { return (int)((c >> 40) & 0xFF); }

bool cell_needs_output(SmCell c) {
    // Both caches are filled whatever the first answers.
    bool v = sm_attr_has(sm_known_v, TT_KEY_V, sm_byte0(c));
    bool b = sm_attr_has(sm_known_b, TT_KEY_B, sm_byte1(c));
    return v || b;
}

static void sm_send_key(int32_t code) {
    TransTable *t = sm_attr_table();
    const TtKeyEntry *k = t ? tt_find_key(t, code) : nullptr;
    if (k && k->length) terminal_write(reinterpret_cast<const char *>(tt_pool(t) + k->offset), k->length);
}

// Puts the terminal into the cell's attributes: from an unknown state or one with sequences
// sent, the reset first; then the cell's V and B sequences.
static void sm_attr_set(SmCell c) {
    uint64_t a = c & SM_ATTR_MASK;
    if (a == sm_term_attr) return;
    if (sm_term_attr == SM_ATTR_UNKNOWN || cell_needs_output(sm_term_attr)) terminal_puts(SM_ATTR_RESET);
    if (sm_attr_has(sm_known_v, TT_KEY_V, sm_byte0(c))) sm_send_key(TT_KEY_V - sm_byte0(c));
    if (sm_attr_has(sm_known_b, TT_KEY_B, sm_byte1(c))) sm_send_key(TT_KEY_B - sm_byte1(c));
    sm_term_attr = a;
}

// A cell that shows as a plain blank: a blank or control character without sequences.
static bool sm_plain_blank(SmCell c) { return (c & 0xFFFFFFFF) <= 32 && !cell_needs_output(c); }

// Equal for the terminal: the same cell, or two plain blanks.
static bool sm_same(SmCell a, SmCell b) { return a == b || (sm_plain_blank(a) && sm_plain_blank(b)); }

// The columns of the image being drawn.
static int32_t sm_draw_cols;

// Sends one cell at the cursor, which advances; past the last column its place is not known
// (the terminal may wait to wrap).
static void sm_send_cell(SmCell c) {
    sm_attr_set(c);
    terminal_put_char((char32_t)(c & 0xFFFFFFFF));
    if (term_cursor_col >= 0 && ++term_cursor_col >= sm_draw_cols) term_cursor_col = -1;
}

// ---- Cursor ----

// Puts the cursor at (row, col): backspaces while few enough are needed (6, one more beyond
// column 8, one more beyond row 8), else cursor addressing.
static void sm_cursor_to(int32_t row, int32_t col) {
    if (term_cursor_row == row && term_cursor_col == col) return;
    int32_t back = term_cursor_col - col;
    if (term_cursor_row == row && back > 0 && back <= 6 + (col > 8) + (row > 8)) {
        for (int32_t k = 0; k < back; k++) terminal_write("\b", 1);
        term_cursor_col = col;
        return;
    }
    term_set_cursor(row, col);
}

// ---- Rows ----

void screen_row_put(int32_t count, const SmCell *cells, int32_t row, int32_t col) {
    int32_t pending = -1;  // the first skipped column not yet covered
    bool started = false;
    for (int32_t k = 0; k < count; k++) {
        SmCell c = cells[k];
        if (sm_plain_blank(c)) {
            if (started && pending < 0) pending = col + k;
            continue;
        }
        if (!started) {
            sm_cursor_to(row, col + k);
            started = true;
        } else if (pending >= 0) {
            // A stretch skipped inside the row is covered by blanks.
            for (int32_t j = pending; j < col + k; j++) sm_send_cell(SM_BLANK);
        }
        pending = -1;
        sm_send_cell(c);
    }
}

// The run [start, end) of the row: every cell written (unchanged ones give the same output);
// a single cell turned into a blank of its attributes is erased in place; a tail of plain
// blanks that reaches the row's end is erased to the end of the line.
static void screen_span_put(int32_t row, int32_t start, int32_t end, int32_t cols, const SmCell *nw,
                            const SmCell *old) {
    if (end - start == 1 && (nw[start] & 0xFFFFFFFF) == 32 && (nw[start] & ~0xFFFFFFFFull) == (old[start] & ~0xFFFFFFFFull)) {
        sm_cursor_to(row, start);
        sm_attr_set(nw[start]);
        terminal_puts(SM_CELL_ERASE);
        return;
    }
    int32_t tail = end;
    if (end == cols)
        while (tail > start && sm_plain_blank(nw[tail - 1])) tail--;
    if (end - tail <= 3) tail = end;  // erasing costs 3 bytes
    sm_cursor_to(row, start);
    for (int32_t k = start; k < tail; k++) sm_send_cell(nw[k]);
    if (tail < end) {
        sm_attr_set(SM_BLANK);
        term_send(TermActiveTable[TA_CE].value);
    }
}

// Bytes that crossing a stretch of equal cells costs: each cell, and 16 for each change of
// attributes within it.
static int32_t sm_cross_cost(const SmCell *nw, int32_t from, int32_t to) {
    int32_t cost = to - from;
    for (int32_t k = from + 1; k < to; k++)
        if ((nw[k] & SM_ATTR_MASK) != (nw[k - 1] & SM_ATTR_MASK)) cost += 16;
    return cost;
}

// The runs of one row that differ.
static void screen_row_diff(int32_t row, int32_t cols, const SmCell *nw, const SmCell *old) {
    int32_t c = 0;
    while (c < cols) {
        while (c < cols && sm_same(nw[c], old[c])) c++;
        if (c == cols) return;
        int32_t start = c, end = c;
        for (;;) {
            while (end < cols && !sm_same(nw[end], old[end])) end++;
            int32_t gap_end = end;
            while (gap_end < cols && sm_same(nw[gap_end], old[gap_end])) gap_end++;
            if (gap_end == cols) break;
            // Addressing the next run costs about 8 bytes.
            if (sm_cross_cost(nw, end, gap_end) >= 8) break;
            end = gap_end;
        }
        screen_span_put(row, start, end, cols, nw, old);
        c = end;
    }
}

// ---- Moving blocks of rows ----

static uint64_t sm_row_hash(const SmCell *r, int32_t cols) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t k = 0; k < cols; k++) h = (h ^ r[k]) * 1099511628211ull;
    return h;
}

// Scrolls rows top..bottom by n (n > 0: up) inside a scroll region.
static void sm_scroll_region(int32_t top, int32_t bottom, int32_t n) {
    sm_attr_set(SM_BLANK);
    term_scroll_region(top, bottom);
    char text[24];
    int len = snprintf(text, sizeof text, n > 0 ? "\x1b[%dS" : "\x1b[%dT", n > 0 ? n : -n);
    terminal_write(text, (size_t)len);
    term_scroll_region(0, -1);
}

// The line-moving pass: moves what it can with the scroll region and marks the rows it drew
// in done. Answers what the terminal then shows in place of old, or an empty vector when
// nothing moved.
static std::vector<SmCell> screen_scroll_pass(const SmCell *nw, const SmCell *old, int32_t rows, int32_t cols,
                                              std::vector<char> &done) {
    std::vector<SmCell> moved_old;
    size_t row_cells = (size_t)cols;
    if (sm_term.scroll_pending) {
        sm_term.scroll_pending = 0;
        sm_scroll_region(0, rows - 3, 1);
        moved_old.assign(old, old + (size_t)rows * row_cells);
        SmCell *o = moved_old.data();
        memmove(o, o + row_cells, (size_t)(rows - 3) * row_cells * sizeof(SmCell));
        std::fill(o + (size_t)(rows - 3) * row_cells, o + (size_t)(rows - 2) * row_cells, SM_BLANK);
        sm_term.roll = (sm_term.roll + 1) % (rows - 2);
        return moved_old;
    }
    std::vector<uint64_t> hn(rows), ho(rows);
    for (int32_t i = 0; i < rows; i++) {
        hn[i] = sm_row_hash(nw + (size_t)i * cols, cols);
        ho[i] = sm_row_hash(old + (size_t)i * cols, cols);
    }
    // The old rows by hash (open addressing; the last row of a hash kept).
    size_t size = 1;
    while (size < 2 * (size_t)rows) size <<= 1;
    std::vector<int32_t> slot(size, -1);
    for (int32_t j = 0; j < rows; j++) {
        size_t h = ho[j] & (size - 1);
        while (slot[h] >= 0 && ho[slot[h]] != ho[j]) h = (h + 1) & (size - 1);
        slot[h] = j;
    }
    std::vector<SmCell> blank_row(row_cells, SM_BLANK);
    uint64_t blank = sm_row_hash(blank_row.data(), cols);
    // A vote for each distance a changed row may have come from.
    std::vector<int32_t> votes(2 * (size_t)rows, 0);
    for (int32_t i = 0; i < rows; i++) {
        if (hn[i] == ho[i] || hn[i] == blank) continue;
        size_t h = hn[i] & (size - 1);
        while (slot[h] >= 0 && ho[slot[h]] != hn[i]) h = (h + 1) & (size - 1);
        if (slot[h] >= 0) votes[(size_t)(slot[h] - i + rows)]++;
    }
    int32_t best = 0;
    for (int32_t d = 1 - rows; d < rows; d++)
        if (d && votes[(size_t)(d + rows)] > votes[(size_t)(best + rows)]) best = d;
    if (!best || votes[(size_t)(best + rows)] < 2) return moved_old;
    // The longest block of rows i whose new content is old row i + best.
    auto moved = [&](int32_t i) {
        int32_t j = i + best;
        return j >= 0 && j < rows && hn[i] == ho[j] &&
               memcmp(nw + (size_t)i * cols, old + (size_t)j * cols, row_cells * sizeof(SmCell)) == 0;
    };
    int32_t a = 0, b = 0;
    for (int32_t i = 0; i < rows;) {
        if (!moved(i)) {
            i++;
            continue;
        }
        int32_t k = i;
        while (k < rows && moved(k)) k++;
        if (k - i > b - a) a = i, b = k;
        i = k;
    }
    if (b - a < 2) return moved_old;
    moved_old.assign(old, old + (size_t)rows * row_cells);
    SmCell *o = moved_old.data();
    size_t row_bytes = row_cells * sizeof(SmCell);
    if (best > 0) {
        sm_scroll_region(a, b - 1 + best, best);
        memmove(o + (size_t)a * cols, o + (size_t)(a + best) * cols, (size_t)(b - a) * row_bytes);
        std::fill(o + (size_t)b * cols, o + (size_t)(b + best) * cols, SM_BLANK);
    } else {
        sm_scroll_region(a + best, b - 1, best);
        memmove(o + (size_t)a * cols, o + (size_t)(a + best) * cols, (size_t)(b - a) * row_bytes);
        std::fill(o + (size_t)(a + best) * cols, o + (size_t)a * cols, SM_BLANK);
    }
    for (int32_t i = a; i < b; i++) done[(size_t)i] = 1;
    return moved_old;
}

// Draws nw over old (rows × cols each); answers whether anything was sent. The line-moving
// pass is tried when at least two rows differ.
static bool screen_diff_cells(const SmCell *nw, const SmCell *old, int32_t rows, int32_t cols) {
    size_t n = (size_t)rows * cols, row_bytes = (size_t)cols * sizeof(SmCell);
    if (memcmp(nw, old, n * sizeof(SmCell)) == 0) return false;
    sm_draw_cols = cols;
    std::vector<char> done((size_t)rows, 0);
    int32_t differing = 0;
    for (int32_t i = 0; i < rows && differing < 2; i++)
        differing += memcmp(nw + (size_t)i * cols, old + (size_t)i * cols, row_bytes) != 0;
    std::vector<SmCell> moved_old;
    if (term_has_cs && rows >= 3 && (differing >= 2 || sm_term.scroll_pending))
        moved_old = screen_scroll_pass(nw, old, rows, cols, done);
    if (!moved_old.empty()) old = moved_old.data();
    for (int32_t i = 0; i < rows; i++) {
        const SmCell *a = nw + (size_t)i * cols, *b = old + (size_t)i * cols;
        if (!done[(size_t)i] && memcmp(a, b, row_bytes) != 0) screen_row_diff(i, cols, a, b);
    }
    return true;
}

// ---- Images ----

static SmCell *sm_cells(Word image) { return reinterpret_cast<SmCell *>(ws_array_data(ws_ptr(image))); }

static void sm_shown_set(const SmCell *cells, int32_t rows, int32_t cols) {
    sm_shown.assign(cells, cells + (size_t)rows * cols);
    sm_shown_rows = rows;
    sm_shown_cols = cols;
}

void screen_draw_full(Word image, int32_t rows) {
    int32_t cols = rows ? (int32_t)(ws_array_count(ws_ptr(image)) / rows) : 0;
    sm_term_attr = SM_ATTR_UNKNOWN;
    sm_attr_set(SM_BLANK);
    term_send(TermActiveTable[TA_CL].value);
    term_cursor_row = term_cursor_col = -1;
    const SmCell *cells = sm_cells(image);
    sm_draw_cols = cols;
    for (int32_t r = 0; r < rows; r++) screen_row_put(cols, cells + (size_t)r * cols, r, 0);
    sm_shown_set(cells, rows, cols);
}

void screen_show_cells(const SmCell *cells, int32_t rows, int32_t cols) {
    term_cursor_row = term_cursor_col = -1;
    if (sm_shown.empty() || sm_shown_rows != rows || sm_shown_cols != cols) {
        sm_term_attr = SM_ATTR_UNKNOWN;
        sm_attr_set(SM_BLANK);
        term_send(TermActiveTable[TA_CL].value);
        sm_draw_cols = cols;
        for (int32_t r = 0; r < rows; r++) screen_row_put(cols, cells + (size_t)r * cols, r, 0);
    } else if (!screen_diff_cells(cells, sm_shown.data(), rows, cols)) {
        return;
    }
    sm_shown_set(cells, rows, cols);
    if (sm_term_attr != SM_ATTR_UNKNOWN && cell_needs_output(sm_term_attr)) sm_attr_set(SM_BLANK);
}

void screen_shown_forget() {
    sm_shown.clear();
    sm_shown_rows = sm_shown_cols = 0;
    sm_term_attr = SM_ATTR_UNKNOWN;
}

void screen_draw_diff(Word new_image, Word old_image) {
    if (!ws_is_block(new_image)) return;
    int32_t cols = sm_cols();
    Word n = ws_array_count(ws_ptr(new_image));
    int32_t rows = (int32_t)(n / cols);
    if (!ws_is_block(old_image)) {
        const SmCell *cells = sm_cells(new_image);
        sm_draw_cols = cols;
        for (int32_t r = 0; r < rows; r++) screen_row_put(cols, cells + (size_t)r * cols, r, 0);
    } else {
        if (ws_array_count(ws_ptr(old_image)) != n) sys_error(99);
        // Without a scroll to make, the session display's image is put back in order first.
        if (!sm_term.scroll_pending) term_unroll(new_image, rows, cols);
        if (!screen_diff_cells(sm_cells(new_image), sm_cells(old_image), rows, cols)) return;
    }
    sm_shown_set(sm_cells(new_image), rows, cols);
}

void term_unroll(Word image, int32_t rows, int32_t cols) {
    int32_t r = sm_term.roll;
    if (!r || rows < 3) return;
    SmCell *cells = sm_cells(image);
    std::rotate(cells, cells + (size_t)r * cols, cells + (size_t)(rows - 2) * cols);
    sm_term.roll = 0;
}

// ---- The screen state on the terminal ----

// The displayed image, or 0.
static Word sm_displayed_image() {
    Word s = sm_screen_state();
    return s ? ws_array_data(ws_ptr(s))[SMS_IMAGE] : 0;
}

void sm_screen_close() {
    terminal_full_screen_leave();
    terminal_resize_hook = nullptr;
    sm_shown.clear();
    sm_shown_rows = sm_shown_cols = 0;
    sm_term_attr = SM_ATTR_UNKNOWN;
    term_cursor_row = term_cursor_col = -1;
}

static void sm_window_resized_hook(int32_t rows, int32_t cols) { sm_window_resized(rows, cols); }

void sm_screen_sync() {
    if (sm_output_held || term_status != 1) return;
    Word image = sm_displayed_image();
    if (!ws_is_block(image)) {
        if (terminal_in_full_screen) sm_screen_close();
        return;
    }
    int32_t cols = sm_cols();
    int32_t rows = (int32_t)(ws_array_count(ws_ptr(image)) / cols);
    if (!terminal_in_full_screen) {
        if (!terminal_full_screen_enter(SM_FULL_ENTER, SM_FULL_LEAVE)) return;
        terminal_resize_hook = sm_window_resized_hook;
        terminal_winch_install();
        sm_shown.clear();
    }
    // The session may have written since the last draw: the cursor's place is not known.
    term_cursor_row = term_cursor_col = -1;
    if (sm_shown.empty() || sm_shown_rows != rows || sm_shown_cols != cols) screen_draw_full(image, rows);
    else {
        if (screen_diff_cells(sm_cells(image), sm_shown.data(), rows, cols)) sm_shown_set(sm_cells(image), rows, cols);
    }
    // What the session writes next comes out plain.
    if (sm_term_attr != SM_ATTR_UNKNOWN && cell_needs_output(sm_term_attr)) sm_attr_set(SM_BLANK);
    terminal_flush();
}

void sm_screen_flush() { sm_screen_sync(); }

void sm_screen_redraw() {
    sm_shown.clear();
    sm_screen_sync();
}

void sm_text_run(int32_t col, int32_t row, int32_t count, SmTextRun *out) {
    if (count > 4095) sys_error(299);
    memset(out->colour, 0, sizeof out->colour);
    out->length = 0;
    if (count <= 0) return;
    Word image = sm_displayed_image();
    int32_t cols = sm_cols();
    int32_t rows = ws_is_block(image) ? (int32_t)(ws_array_count(ws_ptr(image)) / cols) : 0;
    if (row < 0 || row >= rows || col < 0 || col >= cols) {
        std::fill(out->chars, out->chars + count, U' ');
        out->length = count;
        return;
    }
    const SmCell *cells = sm_cells(image) + (size_t)row * cols;
    SmCell first = cells[col];
    uint64_t attrs = first & ~0xFFFFFFFFull;
    int32_t n = 0;
    for (int32_t k = col; k < cols && n < count && (cells[k] & ~0xFFFFFFFFull) == attrs; k++) {
        uint32_t ch = (uint32_t)(cells[k] & 0xFFFFFFFF);
        out->chars[n++] = ch < 32 ? U' ' : (char32_t)ch;
    }
    out->length = n;
    // The colour triples: the C entry of byte 2, the B entry of byte 1.
    TransTable *t = sm_attr_table();
    const TtKeyEntry *fg = t ? tt_find_key(t, TT_KEY_C - sm_byte2(first)) : nullptr;
    const TtKeyEntry *bg = t ? tt_find_key(t, TT_KEY_B - sm_byte1(first)) : nullptr;
    // Without the table's entry the cell is black on white, never black on black (nothing seen).
    if (fg) memcpy(out->colour, tt_pool(t) + fg->offset, std::min<size_t>(3, fg->length));
    if (bg) memcpy(out->colour + 3, tt_pool(t) + bg->offset, std::min<size_t>(3, bg->length));
    else memset(out->colour + 3, 255, 3);
}

void sm_indicator_show(const char32_t pair[2], char32_t saved[2]) {
    Word image = sm_displayed_image();
    if (!ws_is_block(image)) return;
    int32_t cols = sm_cols();
    int32_t rows = (int32_t)(ws_array_count(ws_ptr(image)) / cols);
    SmCell *last = sm_cells(image) + (size_t)(rows - 1) * cols;
    for (int k = 0; k < 2; k++) {
        if (saved) saved[k] = (char32_t)(last[k] & 0xFFFFFFFF);
        last[k] = (last[k] & ~0xFFFFFFFFull) | (uint32_t)pair[k];
    }
    sm_screen_flush();
}

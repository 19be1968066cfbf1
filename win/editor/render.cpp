// Rendering one row of an edit or trace window into the render block.
#include "editor/render.h"

#include "editor/colour.h"

#include <cstring>

#include "editor/editkind.h"
#include "editor/gutter.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "session/streams.h"
#include "threads/thread_debug.h"

RenderBlock jedit_render_block;

// Window class bytes: a row per object-kind bit (row 0 no kind), by the read-only flags' low
// two bits.
static const uint8_t StatusClassTable[16][4] = {
    {0, 0, 0, 0},         {254, 248, 248, 248}, {236, 237, 237, 237}, {238, 239, 239, 239},
    {240, 241, 241, 241}, {242, 243, 243, 243}, {244, 245, 245, 245}, {247, 248, 248, 248},
    {232, 233, 233, 233}, {254, 248, 248, 248}, {254, 248, 248, 248}, {254, 248, 248, 248},
    {0, 0, 0, 0},         {248, 248, 248, 248}, {254, 248, 248, 248}, {254, 248, 248, 248},
};

uint8_t jedit_status_class(const Word *rec) {
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    int row = kind ? __builtin_ctz((uint32_t)kind) + 1 : 0;
    if (row >= 16) row = 0;
    return StatusClassTable[row][editrec_int(rec, ER_READ_ONLY) & 3];
}

char32_t *put_decimal(int64_t n, char32_t *cells) {
    char buf[24];
    int k = snprintf(buf, sizeof buf, "%lld", (long long)n);
    for (int i = 0; i < k; i++) cells[i] = (char32_t)buf[i];
    return cells + k;
}

static void render_fill(char32_t *cells, uint8_t *classes, int n, uint8_t cls) {
    for (int i = 0; i < n; i++) {
        cells[i] = U' ';
        classes[i] = cls;
    }
}

// The first line of the function block holding the line, or -1.
static int render_block_first(const Word *rec, int line) {
    ScriptBlock blocks[256];
    int n = jedit_script_blocks(rec, blocks, 256);
    for (int i = 0; i < n; i++)
        if (line >= blocks[i].first && line <= blocks[i].last) return blocks[i].first;
    return -1;
}

int jedit_build_row(EditWindowRef *ref, const char32_t *text, int length, const uint8_t *colours,
                    char32_t *cells, uint8_t *classes, uint8_t *attrs, int left, int line, int room) {
    const Word *rec = editref_record(ref);
    int c = editrec_int(rec, ER_VIS_COLS), k = 0;
    (void)attrs;
    for (const GutterColumn *col = GutterColumnTable; col->id; col++) {
        int w = jedit_column_enabled(ref, col->id);
        if (w <= 0) continue;
        if (col->id == COL_TEXT) {
            int r = jedit_gutter_right_cols(ref);
            if (r >= c) continue;
            int g = c - r, f = length - left;
            if (f < 0) f = 0;
            if (g > room - k) g = room - k;
            int copy = f < g ? f : g;
            for (int i = 0; i < copy; i++) cells[k + i] = text[left + i];
            render_fill(cells + k + copy, classes + k + copy, g - copy, TEXT_CLASS);
            // The characters' classes from their colour codes; a trailing comment goes on.
            if (colours) newcol_row_classes(classes + k, colours, length, nullptr, nullptr, left, g, TEXT_CLASS);
            else memset(classes + k, TEXT_CLASS, (size_t)copy);
            k += g;
            c -= g;
            continue;
        }
        if (w > room - k) w = room - k;
        render_fill(cells + k, classes + k, w, (uint8_t)col->colour_class);
        if (col->id == COL_LINE_NUMBERS && w >= 3) {
            cells[k] = U'[';
            *put_decimal(line, cells + k + 1) = U']';
        } else if (col->id == COL_BLOCK_LINE_NUMBERS) {
            int first = render_block_first(rec, line);
            bool fold_head = line + 1 < editrec_int(rec, ER_LINE_COUNT) &&
                             views_fold_depth(rec, line + 1) > views_fold_depth(rec, line);
            if (first >= 0 && !(line == first && fold_head) && w >= 3) {
                cells[k] = U'[';
                *put_decimal(line - first, cells + k + 1) = U']';
            }
        }
        k += w;
        c -= w;
    }
    if (k < room) {
        cells[k] = U' ';
        classes[k] = k ? classes[k - 1] : TEXT_CLASS;
        k++;
    }
    return k;
}

int jedit_row_text(EditWindowRef *ref, int line, char32_t *text, uint8_t *colours, int start, int end) {
    const Word *rec = editref_record(ref);
    int row = jwm_row_of_record(rec);
    int kind = row >= 0 ? jwm_window_kind(row) : WINDOW_KIND_EDITOR;
    if (kind == WINDOW_KIND_SESSION) {
        int64_t n = session_line_chars(line, text, start, end);
        for (int64_t i = 0; i < n; i++) colours[i] = CLASS_PLAIN;
        return (int)n;
    }
    if (line < 0 || line >= editrec_int(rec, ER_LINE_COUNT)) return 0;
    Word *t = jedit_line_text(rec, line);
    int length = (int)ws_array_count(t), stop = end < length ? end : length;
    if (start >= stop) return 0;
    memcpy(text, (const char32_t *)ws_array_data(t) + start, (size_t)(stop - start) * sizeof(char32_t));
    Word cv = jedit_line_record(rec, line)[LR_COLOURS];
    bool coloured = ws_is_block(cv) && row >= 0 && jwm_colouring_on(jwm_row_values(row)[WR_ID]) &&
                    ElementTypeInfoTable[ws_elem_type(ws_ptr(cv))].size == 1 && (int)ws_array_count(ws_ptr(cv)) >= stop;
    for (int i = start; i < stop; i++)
        colours[i - start] = coloured ? ((const uint8_t *)ws_array_data(ws_ptr(cv)))[i] : CLASS_PLAIN;
    return stop - start;
}

int jwm_line_text_by_hwnd(int32_t hwnd, int line, char32_t *buffer, int max) {
    int row = jwm_index_of_hwnd(hwnd);
    jwm_window_kind(row);
    const Word *rec = ws_ptr(jwm_record_word(row));
    if (line < 0 || line >= editrec_int(rec, ER_LINE_COUNT)) return 0;
    Word *t = jedit_line_text(rec, line);
    int n = (int)ws_array_count(t);
    memcpy(buffer, ws_array_data(t), (size_t)(n < max ? n : max) * sizeof(char32_t));
    return n;
}

// The row class of a line of the window.
static uint8_t render_row_class(EditWindowRef *ref, int line, int type) {
    const Word *rec = editref_record(ref);
    int start = editrec_int(rec, ER_HILITE_START), len = editrec_int(rec, ER_HILITE_LEN);
    if (len > 0 && line >= start && line < start + len) return ROW_HIGHLIGHT;
    if (type == WINDOW_KIND_TRACER) {
        int offset = editrec_int(rec, ER_HEADER_OFFSET), block = editrec_int(rec, ER_BLOCK_LENGTH);
        if ((editrec_int(rec, ER_KIND_FLAGS) & EK_SCRIPTS) && block > 0 && (line < offset || line >= offset + block))
            return ROW_TRACE_RUNNING;
        return jedit_frame_suspended(ref) ? ROW_TRACE_SUSPENDED : ROW_TRACE_RUNNING;
    }
    return jedit_status_class(rec);
}

RenderBlock *jedit_render_row(EditWindowRef *ref, int row, int type, int width) {
    RenderBlock *b = &jedit_render_block;
    const Word *rec = editref_record(ref);
    int w = width > editrec_int(rec, ER_VIS_COLS) ? width : editrec_int(rec, ER_VIS_COLS);
    if (w > RENDER_CELLS) w = RENDER_CELLS;
    if (w < 0) w = 0;
    memset(b->attrs, 0, sizeof b->attrs);
    memset(b->second, 0, sizeof b->second);
    int line = jedit_line_at_offset(rec, row);
    b->width = w;
    if (line < 0 || line >= editrec_int(rec, ER_LINE_COUNT)) {
        b->row_class = ROW_BLANK;
        b->line = -1;
        b->text_length = 0;
        render_fill(b->cells, b->classes, w, ROW_BLANK);
        return b;
    }
    b->line = line;
    b->row_class = render_row_class(ref, line, type);
    // The open line belongs to the current window only.
    bool current = jwm_state.current >= 0 && jwm_row_of_record(rec) == jwm_state.current;
    Word *t = current ? jedit_line_text(rec, line) : ws_ptr(jedit_line_record(rec, line)[LR_TEXT]);
    int length = (int)ws_array_count(t);
    b->text_length = length;
    Word cv = jedit_line_record(rec, line)[LR_COLOURS];
    int id = jwm_id_of_record(rec);
    const uint8_t *colours = nullptr;
    if (ws_is_block(cv) && id >= 0 && jwm_colouring_on(id) && ElementTypeInfoTable[ws_elem_type(ws_ptr(cv))].size == 1 &&
        (int)ws_array_count(ws_ptr(cv)) >= length)
        colours = (const uint8_t *)ws_array_data(ws_ptr(cv));
    int n = jedit_build_row(ref, (const char32_t *)ws_array_data(t), length, colours, b->cells, b->classes,
                            b->attrs, editrec_int(rec, ER_LEFT_COL), line, w);
    render_fill(b->cells + n, b->classes + n, w - n, ROW_BLANK);
    return b;
}

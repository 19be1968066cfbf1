// Composition: a validated form and its field table become an SmCellBuffer. Every field that
// meets the area is clipped to it, its window blanked with its attributes, and its contents
// written from the field's scrolled origin: characters, numbers or dates; a sub-form is drawn
// with its own table, relative to the field. Later rows of the form are drawn over earlier ones.
// Nothing here allocates after the image itself, so raw pointers stay valid throughout.
//
// Routines: sm_screen_compose, sm_compose, sm_compose_field (clip, blank, sub-forms, characters
// with per-cell attributes), sm_put_text.
#include <algorithm>
#include <cstring>

#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "sm/sm.h"
#include "sm/srstate.h"

Word sm_screen_compose(Word form, Word table, Word background) {
    int32_t rows = sm_rows(), cols = sm_cols();
    Word n = (Word)rows * cols;
    Word *image = ws_alloc_array(ET_INT64, 1, n);
    image[2] |= TF_KEEP_TYPE;
    SmCell *cells = reinterpret_cast<SmCell *>(ws_array_data(image));
    if (ws_is_block(background) && ws_array_count(ws_ptr(background)) == n)
        memcpy(cells, ws_array_data(ws_ptr(background)), (size_t)n * sizeof(SmCell));
    else
        std::fill(cells, cells + n, SM_BLANK);
    SmCanvas c = {cells, cols};
    sm_compose(&c, ws_ptr(form), ws_ptr(table), 0, 0, 0, 0, rows - 1, cols - 1);
    return ws_word(image);
}

void sm_compose(SmCanvas *c, Word *form, Word *t, int32_t orow, int32_t ocol, int32_t top,
                int32_t left, int32_t bottom, int32_t right) {
    int n = sm_table_fields(t);
    bool ordered = sm_table_ordered(t);
    for (int i = 0; i < n; i++) {
        const SmFieldEntry *e = sm_table_entry(t, i);
        if (orow + e->top > bottom) {
            if (ordered) break;
            continue;
        }
        if (orow + e->bottom < top || ocol + e->right < left || ocol + e->left > right) continue;
        sm_compose_field(c, form, t, i, orow, ocol, top, left, bottom, right);
    }
}

// The attribute value of a cell of column 8 (or of one of its items).
static uint64_t sm_attr_at(Word v, Word i) {
    return ws_is_block(v) ? sm_attr_bits((uint32_t)pk_item_as_int(ws_ptr(v), i, 0)) : 0;
}

// Character i of a character array: the three Unicode widths read directly.
static inline uint32_t sm_char(Word *a, int type, Word i) {
    const void *d = ws_array_data(a);
    switch (type) {
    case ET_CHAR8: return static_cast<const uint8_t *>(d)[i];
    case ET_CHAR16: return static_cast<const char16_t *>(d)[i];
    case ET_CHAR32: return static_cast<const char32_t *>(d)[i];
    default: return char_at(a, i);
    }
}

// Character contents: row by row from the first visible contents cell; control characters show
// as blanks; with an attribute array each cell takes its own attribute.
static void sm_draw_chars(SmWindow *w, Word *contents, Word attrs) {
    int r = ws_rank(contents);
    Word rows = r == 2 ? contents[3] : 1, cols = r == 0 ? 1 : contents[3 + r - 1];
    bool per_cell = ws_is_block(attrs) && ws_rank(ws_ptr(attrs)) != 0;
    int type = ws_elem_type(contents);
    Word r0 = std::max<Word>(0, w->top - w->row0), r1 = std::min<Word>(rows - 1, w->bottom - w->row0);
    Word c0 = std::max<Word>(0, w->left - w->col0), c1 = std::min<Word>(cols - 1, w->right - w->col0);
    for (Word i = r0; i <= r1; i++) {
        Word at = (Word)(w->row0 + i) * w->canvas->cols + w->col0;
        for (Word j = c0; j <= c1; j++) {
            uint32_t ch = sm_char(contents, type, i * cols + j);
            w->canvas->cells[at + j] = (ch < 32 ? 32 : ch) | (per_cell ? sm_attr_at(attrs, i * cols + j) : w->attr);
        }
    }
}

void sm_put_text(SmWindow *w, int32_t r, const char32_t *text, int32_t n, bool right_align) {
    int32_t row = w->row0 + r;
    if (row < w->top || row > w->bottom) return;
    int32_t start = right_align ? w->win_right - n + 1 : w->win_left;
    SmCell *cells = w->canvas->cells + (Word)row * w->canvas->cols;
    for (int32_t k = 0; k < n; k++) {
        int32_t col = start + k;
        if (col < w->left || col > w->right) continue;
        uint32_t ch = text[k];
        cells[col] = (ch < 32 ? 32 : ch) | w->attr;
    }
}

void sm_compose_field(SmCanvas *c, Word *form, Word *t, int i, int32_t orow, int32_t ocol,
                      int32_t top, int32_t left, int32_t bottom, int32_t right) {
    const SmFieldEntry *e = sm_table_entry(t, i);
    int32_t wt = std::max(orow + e->top, top), wl = std::max(ocol + e->left, left);
    int32_t wb = std::min(orow + e->bottom, bottom), wr = std::min(ocol + e->right, right);
    if (wt > wb || wl > wr) return;
    int columns = sm_table_columns(t);
    Word *row = ws_array_data(form) + (Word)i * columns;
    Word attrs = columns >= 8 ? row[7] : 0;
    uint64_t attr = sm_attr_at(attrs, 0);
    for (int32_t r = wt; r <= wb; r++)
        std::fill(c->cells + (Word)r * c->cols + wl, c->cells + (Word)r * c->cols + wr + 1, SM_BLANK | attr);
    Word *contents = ws_ptr(row[0]);
    if (sm_kind_elem(e->kind) == ET_POINTER) {
        sm_compose(c, contents, ws_ptr(e->format.subform), orow + e->origin_row, ocol + e->origin_col,
                   wt, wl, wb, wr);
        return;
    }
    SmWindow w = {c, orow + e->origin_row, ocol + e->origin_col, wt, wl, wb, wr,
                  ocol + e->left, ocol + e->right, attr};
    int type = sm_kind_type(e->kind);
    if (type < 5) sm_draw_chars(&w, contents, attrs);
    else if (type < 90) sm_draw_numbers(&w, contents, e);
    else sm_draw_dates(&w, contents, e);
    // Without column 9 the active look is column 8's own.
    if (columns >= 9) sr_saved_attr(c, wt, wl, wb, wr, sm_active_attr(form, columns, i));
}

int64_t sm_active_attr(Word *form, int columns, int row) {
    if (columns < 9) return 0;
    Word v = ws_array_data(form)[(Word)row * columns + 8];
    return pk_item_as_int(ws_is_block(v) ? ws_ptr(v) : nullptr, 0, 0);
}

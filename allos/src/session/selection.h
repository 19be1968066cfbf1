// Text selections of the session, editor and tracer windows (and the cell ranges of a Grid):
// one TextSelection record per range, chained, the first held as window property 26. A window
// without a selection holds an empty record; clearing frees the chain after the first record
// and zeroes it, never detaching it.
//
// Records come from the C heap (they hold a C pointer); the window owns its chain.
//
// Routines: sel_attach, sel_detach, sel_new, sel_free, sel_append, sel_copy_chain, sel_normalise,
// sel_get, sel_exists, sel_contains, sel_set, sel_clear, sel_select_line, sel_line_deleted,
// sel_screen_rect; the records come from the C heap, owned by the window (property 26 in
// WindowPropStore); the window's cell size and view origin come through sel_metrics_hook (a table
// window's from jwm_view_origin); sel_copy_to_clipboard (Copy of a table window's selection, the
// wait cursor meanwhile).
#pragma once

#include <cstdint>

#include "host/window/user.h"

const int32_t WPROP_TEXT_SELECTION = 26;
const int32_t SEL_LINE_END = 32767;  // the column of "to the end of the line"

struct TextSelection {
    int32_t start_col, start_line;
    int32_t end_col, end_line;  // stream: the column after the last; block: the last column
    int32_t block;
    int32_t last_col, last_line;
    int32_t anchor_col, anchor_line;
    int32_t dragging;
    TextSelection *next;
    uint64_t extra;
};

// What the selection needs of a window: its cell size and the view origin (the top line shown,
// the buffer's last line, -1 when it has none, and the text column shown first: the left
// column, less an editor's gutter). The default is a 8×16 cell with the view
// origin of a window-table window (jwm_view_origin), else top line 0 and no lines; the session
// window puts its own answer in front.
struct SelWindowMetrics {
    int32_t char_width, line_height;
    int32_t top_line, last_line;
    int32_t first_column;
};
extern void (*sel_metrics_hook)(QwHwnd window, SelWindowMetrics *out);
void sel_metrics(QwHwnd window, SelWindowMetrics *out);

// A window's selection chain is owned by its property entry: freed when the entry is replaced
// or removed, and when the window is destroyed. sel_set_property gives a window that has no
// chain its first one.
void sel_attach(QwHwnd window);
void sel_detach(QwHwnd window);
TextSelection *sel_set_property(QwHwnd window, TextSelection *chain);
TextSelection *sel_new();
void sel_free(TextSelection *rec);
TextSelection *sel_append(TextSelection *chain, const TextSelection *range);
TextSelection *sel_copy_chain(const TextSelection *chain);
void sel_normalise(TextSelection *rec);
inline bool sel_empty(const TextSelection *r) {
    return r->start_col == r->end_col && r->start_line == r->end_line;
}
TextSelection *sel_get(QwHwnd window);
bool sel_exists(QwHwnd window);
bool sel_contains(const TextSelection *rec, int32_t column, int32_t line);
void sel_set(QwHwnd window, int32_t start_line, int32_t start_col, int32_t end_line,
             int32_t end_col, int32_t block, bool redraw);
void sel_clear(QwHwnd window, bool redraw, bool update);
void sel_select_line(QwHwnd window, int64_t lparam);
int sel_line_deleted(TextSelection *rec, int32_t line);
bool sel_screen_rect(QwHwnd window, QwRect *out);
// The Copy command of a table window (session, editor or tracer): its selected text on the
// clipboard as lines (colours kept except for the session), the wait cursor shown meanwhile.
// Answers 1 when text was copied, 0 when the window has no non-empty selection.
int sel_copy_to_clipboard(QwHwnd window);

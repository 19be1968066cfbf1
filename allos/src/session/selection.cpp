// Text selection records and their operations: attaching and detaching a window's chain,
// clearing, setting from the keyboard, the triple-click line selection, containment,
// normalising and the adjustment for a deleted line.
#include "session/selection.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/search.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "gui/windows/htmlclip.h"
#include "gui/windows/winprops.h"
#include "host/window/cursor.h"
#include "memory/regs.h"
#include "host/draw/gdi.h"

// A table window's view origin from the window manager; 8×16 cells.
static void selection_default_metrics(QwHwnd window, SelWindowMetrics *out) {
    *out = {8, 16, 0, -1, 0};
    int first_column, top, last;
    if (window && jwm_view_origin((int32_t)window, 0, &first_column, &top, &last)) {
        out->top_line = top;
        out->last_line = last;
        out->first_column = first_column;
    }
}
void (*sel_metrics_hook)(QwHwnd window, SelWindowMetrics *out) = selection_default_metrics;

void sel_metrics(QwHwnd window, SelWindowMetrics *out) { sel_metrics_hook(window, out); }

TextSelection *sel_new() {
    auto *r = (TextSelection *)calloc(1, sizeof(TextSelection));
    if (!r) abort();  // a few dozen bytes: nothing sensible is left to do
    return r;
}

static void selection_free_all(TextSelection *r) {
    while (r) {
        TextSelection *next = r->next;
        free(r);
        r = next;
    }
}

// The chain belongs to the window's entry: it is freed with the entry, when the property is
// replaced or removed and when the window goes.
static void selection_release(uint64_t chain) { selection_free_all((TextSelection *)(uintptr_t)chain); }

void sel_attach(QwHwnd window) {
    wprop_set(window, WPROP_TEXT_SELECTION, (uint64_t)sel_new(), selection_release);
}

void sel_detach(QwHwnd window) { wprop_remove(window, WPROP_TEXT_SELECTION); }

TextSelection *sel_set_property(QwHwnd window, TextSelection *chain) {
    wprop_set(window, WPROP_TEXT_SELECTION, (uint64_t)chain, selection_release);
    return chain;
}

void sel_free(TextSelection *rec) {
    if (!rec) return;
    selection_free_all(rec->next);
    memset(rec, 0, sizeof *rec);
}

TextSelection *sel_append(TextSelection *chain, const TextSelection *range) {
    TextSelection *last = chain;
    while (last->next) last = last->next;
    if (!sel_empty(last)) {
        last->next = sel_new();
        last = last->next;
    }
    TextSelection *keep = last->next;
    *last = *range;
    last->next = keep;
    return last;
}

TextSelection *sel_copy_chain(const TextSelection *chain) {
    TextSelection *head = nullptr, **tail = &head;
    for (; chain; chain = chain->next) {
        *tail = sel_new();
        **tail = *chain;
        (*tail)->next = nullptr;
        tail = &(*tail)->next;
    }
    return head;
}

static void selection_swap(int32_t *a, int32_t *b) {
    int32_t t = *a;
    *a = *b;
    *b = t;
}

void sel_normalise(TextSelection *r) {
    int32_t *fields[] = {&r->start_col, &r->start_line, &r->end_col,    &r->end_line,
                         &r->last_col,  &r->last_line,  &r->anchor_col, &r->anchor_line};
    for (int32_t *f : fields)
        if (*f < 0) *f = 0;
    if (r->end_line < r->start_line)
        selection_swap(&r->start_line, &r->end_line);
    else if (r->end_line == r->start_line && r->end_col < r->start_col)
        selection_swap(&r->start_col, &r->end_col);
}

TextSelection *sel_get(QwHwnd window) {
    auto *r = (TextSelection *)wprop_get(window, WPROP_TEXT_SELECTION);
    return r && !sel_empty(r) ? r : nullptr;
}

bool sel_exists(QwHwnd window) { return sel_get(window) != nullptr; }

bool sel_contains(const TextSelection *r, int32_t column, int32_t line) {
    if (!r || sel_empty(r)) return false;
    if (r->block)
        return r->start_col <= column && column <= r->end_col && r->start_line <= line &&
               line <= r->end_line;
    if (r->start_line == r->end_line)
        return line == r->start_line && r->start_col <= column && column < r->end_col;
    return (line == r->start_line && column >= r->start_col) ||
           (line == r->end_line && column < r->end_col) ||
           (r->start_line < line && line < r->end_line);
}

// Invalidates the rows that show lines first to last of the window.
static void selection_invalidate_lines(QwHwnd window, int32_t first, int32_t last) {
    if (!window) return;
    SelWindowMetrics m;
    sel_metrics(window, &m);
    if (last < first) selection_swap(&first, &last);
    QwRect r = {0, (first - m.top_line) * m.line_height, 0x3FFFFFFF,
                (last - m.top_line + 1) * m.line_height};
    qw_invalidate_rect(window, &r, true);
}

void sel_clear(QwHwnd window, bool redraw, bool update) {
    TextSelection *r = sel_get(window);
    if (!r) return;
    if (redraw) selection_invalidate_lines(window, r->start_line, r->end_line);
    sel_free(r);
    if (redraw && update) qw_update_window(window);
}

void sel_set(QwHwnd window, int32_t start_line, int32_t start_col, int32_t end_line,
             int32_t end_col, int32_t block, bool redraw) {
    sel_clear(window, true, false);
    auto *r = (TextSelection *)wprop_get(window, WPROP_TEXT_SELECTION);
    if (!r) r = sel_set_property(window, sel_new());
    r->start_line = start_line < 0 ? 0 : start_line;
    r->start_col = start_col;
    r->end_line = end_line < 0 ? 0 : end_line;
    r->end_col = end_col;
    r->block = block;
    r->anchor_col = start_col;
    r->anchor_line = start_line;
    if (redraw) selection_invalidate_lines(window, r->start_line, r->end_line);
}

void sel_select_line(QwHwnd window, int64_t lparam) {
    sel_clear(window, true, true);
    SelWindowMetrics m;
    sel_metrics(window, &m);
    int32_t y = (int16_t)(uint16_t)((uint64_t)lparam >> 16);
    int32_t line = m.top_line + (m.line_height > 0 ? y / m.line_height : 0);
    if (line < 0 || line > m.last_line) return;
    auto *r = (TextSelection *)wprop_get(window, WPROP_TEXT_SELECTION);
    int32_t block = r ? r->block : 0;
    if (line == m.last_line)
        sel_set(window, line, 0, line, SEL_LINE_END, block, true);
    else
        sel_set(window, line, 0, line + 1, 0, block, true);
}

int sel_line_deleted(TextSelection *r, int32_t line) {
    if (!r) return 0;
    if (r->start_line == line && r->end_line == line) {
        r->start_col = r->end_col = 0;
        return 1;
    }
    // The selection's first line going: what followed it moves up into its place, so the
    // start stays on that line at column 0 and only the end moves up.
    if (line == r->start_line) {
        r->start_col = 0;
        r->end_line--;
    } else if (line < r->start_line) {
        r->start_line--;
        r->end_line--;
    }
    if (r->start_line < line && line <= r->end_line) {
        if (line == r->end_line) r->end_col = SEL_LINE_END;
        r->end_line--;
    }
    if (r->start_line == r->end_line && r->end_col < r->start_col)
        selection_swap(&r->start_col, &r->end_col);
    return 1;
}

bool sel_screen_rect(QwHwnd window, QwRect *out) {
    TextSelection *r = sel_get(window);
    if (!r || r->start_line != r->end_line) return false;
    SelWindowMetrics m;
    sel_metrics(window, &m);
    int32_t top = (r->start_line - m.top_line) * m.line_height;
    *out = {r->start_col * m.char_width, top, r->end_col * m.char_width, top + m.line_height};
    if (window) {
        QwPoint a = {out->left, out->top}, b = {out->right, out->bottom};
        qw_client_to_screen(window, &a);
        qw_client_to_screen(window, &b);
        *out = {a.x, a.y, b.x, b.y};
    }
    return true;
}

// ---- Copy ----

static int selection_wait_depth;  // nested copies: the arrow comes back when the last ends

int sel_copy_to_clipboard(QwHwnd window) {
    if (selection_wait_depth++ == 0) qw_set_cursor(qw_load_cursor(IDC_WAIT));
    int got = sel_get_text((int32_t)window);
    if (got) {
        // Nothing below allocates in the workspace: the chain stays where it is while read.
        std::vector<ClipLine> lines;
        for (Word v = root_slot(RT_SELECTED_TEXT); v; v = ws_ptr(v)[LR_NEXT]) {
            const Word *rec = ws_ptr(v), *text = ws_ptr(rec[LR_TEXT]), *classes = ws_ptr(rec[SEL_TEXT_CLASSES]);
            lines.push_back({(const char32_t *)ws_array_data(const_cast<Word *>(text)), (size_t)ws_array_count(text),
                             (const uint8_t *)ws_array_data(const_cast<Word *>(classes)), nullptr});
        }
        for (size_t i = 0; i + 1 < lines.size(); i++) lines[i].next = &lines[i + 1];
        int row = jwm_index_of_hwnd((int32_t)window);
        clip_put_lines(lines.data(), jwm_window_kind(row) != WINDOW_KIND_SESSION);
    }
    slot_release(&root_slot(RT_SELECTED_TEXT));
    if (--selection_wait_depth == 0) qw_set_cursor(qw_load_cursor(IDC_ARROW));
    return got;
}

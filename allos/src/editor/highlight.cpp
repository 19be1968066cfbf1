// Search-match highlighting of edit and trace windows.
#include "editor/highlight.h"

#include <cstring>
#include <vector>

#include "config.h"
#include "editor/cursor.h"
#include "editor/lines.h"
#include "editor/searchstate.h"
#include "editor/smallops.h"
#include "editor/wintable.h"
#include "memory/textsearch.h"

static int highlight_no_box(int32_t, char32_t *, int) { return -1; }
static void highlight_no_report(int32_t, int) {}
int (*jedit_search_box_text)(int32_t, char32_t *, int) = highlight_no_box;
void (*search_combo_set_colour)(int32_t, int) = highlight_no_report;

const size_t HIGHLIGHT_BUFFER_MAX = 1 << 20;

// The setting, read once; -1 until then.
static int32_t highlight_setting = -1;
static int32_t highlight_setting_now() {
    if (highlight_setting < 0) highlight_setting = config_value_int(u"HighlightSearchMatches", 1);
    return highlight_setting;
}

static int highlight_window(int row, void *) {
    if (row > 0) jedit_highlight_all(jwm_row_values(row)[WR_HWND]);
    return 0;
}

int32_t highlight_search_matches(int32_t request) {
    int32_t was = highlight_setting_now();
    if (request != -2 && request != 0 && request != 1) return was;
    highlight_setting = request == -2 ? !was : request;
    if (jwm_table()) jwm_for_each_window(highlight_window, nullptr);
    return was;
}

// The match bit on characters from..to-1 of the line, its attribute bytes made when missing.
static void highlight_mark(Word *rec, int line, Word from, Word to) {
    Word *lr = jedit_line_record(rec, line);
    if (!ws_is_block(lr[LR_ATTRS])) {
        Word n = ws_array_count(ws_ptr(lr[LR_TEXT]));
        Word *v = ws_alloc_array(ET_INT8, 1, n);
        memset(ws_array_data(v), 0, (size_t)n);
        lr = jedit_line_record(rec, line);
        lr[LR_ATTRS] = ws_word(v);
    }
    uint8_t *a = (uint8_t *)ws_array_data(ws_ptr(lr[LR_ATTRS]));
    Word n = ws_array_count(ws_ptr(lr[LR_ATTRS]));
    for (Word i = from; i < to && i < n; i++) a[i] |= SEARCH_MATCH_BIT;
}

// Marks every match on the line; answers their count. An empty match moves the search on by one.
static int highlight_line(EditWindowRef *ref, int line, const SearchPattern *pattern) {
    int count = 0;
    Word pos = 0;
    for (;;) {
        Word *t = jedit_line_text(editref_record(ref), line);
        const char32_t *c = (const char32_t *)ws_array_data(t);
        Word n = ws_array_count(t);
        if (pos > n) break;
        size_t length = 0;
        const char32_t *m = search_text_utf32(pattern, c + pos, n - pos, &length, 1, c, n);
        if (!m) break;
        Word start = (Word)(m - c);
        if (length == 0) {
            pos = start + 1;
            continue;
        }
        highlight_mark(editref_record(ref), line, start, start + length);
        count++;
        pos = start + length;
    }
    return count;
}

void jedit_highlight_matches(EditWindowRef *ref, int n) {
    Word *rec = editref_record(ref);
    int32_t hwnd = editrec_int(rec, ER_HWND);
    if (highlight_setting_now() == 0 || editrec_int(rec, ER_COLOURING) == 0) {
        search_combo_set_colour(hwnd, -1);
        return;
    }
    char32_t text[HIGHLIGHT_SEARCH_MAX];
    int length = jedit_search_box_text(hwnd, text, HIGHLIGHT_SEARCH_MAX);
    if (length < 0) length = 0;
    int32_t flags = jwm_search_flags();
    // 12 bytes a character and 1024 more, grown while the compiled form does not fit.
    std::vector<uint8_t> buffer((size_t)length * 12 + 1024);
    int status = SEARCH_INTERNAL;
    while (length > 0) {
        status = search_compile(text, (size_t)length, buffer.data(), buffer.data() + buffer.size(), !(flags & 1),
                                (flags & 4) != 0, (flags & 2) != 0);
        if (status != SEARCH_INTERNAL || buffer.size() >= HIGHLIGHT_BUFFER_MAX) break;
        buffer.resize(buffer.size() * 2);
    }
    bool compiled = length > 0 && status == SEARCH_OK;
    const SearchPattern *pattern = (const SearchPattern *)buffer.data();
    int matches = 0;
    for (int j = 0; j < n && j < editrec_int(editref_record(ref), ER_LINE_COUNT); j++) {
        bool changed = jedit_clear_line_attr(ref, j, SEARCH_MATCH_BIT) != 0;
        if (compiled) {
            int found = highlight_line(ref, j, pattern);
            matches += found;
            changed |= found > 0;
        }
        if (changed) jedit_invalidate(editref_record(ref));
    }
    search_combo_set_colour(hwnd, length == 0 ? -1 : matches);
}

void jedit_highlight_all(int32_t hwnd) {
    int row = hwnd ? jwm_index_of_hwnd(hwnd) : -1;
    if (row <= 0) return;
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, row);
    int count = editrec_int(editref_record(&ref), ER_LINE_COUNT);
    if (count > 0) jedit_highlight_matches(&ref, count);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
}

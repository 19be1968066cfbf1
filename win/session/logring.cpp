// The ring of log lines: adding, finding and deleting lines, the scroll offset's clamp and the
// widest line shown.
//
// The links are counted both ways (each line is held by its two neighbours, the newest also by
// the record), so every change takes the new count before it drops the old one, and a line
// leaving the ring has its own links cleared before its last count goes: its release then
// frees only its text and attributes. Area 0 is the current heap while lines are made or
// released.
#include "session/logring.h"

#include <cstring>

#include "host/gdi.h"
#include "memory/memarea.h"
#include "session/areas.h"
#include "session/selection.h"

int32_t session_rows = 25, session_cols = 80;

Word *session_record_new() {
    Word *p = ws_alloc_words(SESSION_RECORD_WORDS);
    memset(p + 1, 0, (SESSION_RECORD_WORDS - 1) * sizeof(Word));
    p[1] = 1;
    p[2] = SESSION_RECORD_TYPE;
    p[SR_SLOTS] = 8;
    srec_set(p, SR_KIND_FLAGS, 2048);
    srec_set(p, SR_SCROLL, -session_rows);
    return p;
}

// Points a counted slot at target (which may be null): the new count first.
static void logring_link(Word *slot, Word *target) {
    if (target) target[1]++;
    Word old = *slot;
    *slot = ws_word(target);
    if (ws_is_block(old)) ws_release(&old);
}

static Word *logring_ptr(Word v) { return v ? ws_ptr(v) : nullptr; }

static void logring_invalidate(Word *rec) {
    if (QwHwnd w = (QwHwnd)srec_int(rec, SR_WINDOW)) qw_invalidate_rect(w, nullptr, true);
}

// Moves the index of every changed-line record above line by delta.
static void logring_shift_changed(Word *rec, int64_t line, int delta) {
    for (Word *c = logring_ptr(rec[SR_CHANGED]); c; c = logring_ptr(c[CHG_NEXT]))
        if (c[CHG_INDEX] > line) c[CHG_INDEX] += delta;
}

Word *session_line_at(Word *rec, int64_t n) {
    int64_t count = srec_int(rec, SR_LINE_COUNT);
    if (n < 0 || n >= count) return nullptr;
    Word *p = ws_ptr(rec[SR_NEWEST]);
    if (count - n < n)
        for (int64_t i = 0; i < count - n; i++) p = ws_ptr(p[LL_NEWER]);
    else
        for (int64_t i = 0; i < n; i++) p = ws_ptr(p[LL_OLDER]);
    return p;
}

Word *session_log_add_line(Word *rec, int64_t at) {
    int previous = ws_select_heap(AREA_LOG);
    Word *line = ws_alloc_words(LOG_LINE_WORDS);
    memset(line + 1, 0, (LOG_LINE_WORDS - 1) * sizeof(Word));
    line[1] = 1;  // held here until the links hold it
    line[2] = LOG_LINE_TYPE;
    line[LL_SLOTS] = 4;
    Word *newest = logring_ptr(rec[SR_NEWEST]);
    Word *newer, *older;  // the neighbours it goes between
    if (!newest) {
        newer = older = line;
    } else if (at < 0) {
        older = newest;
        newer = ws_ptr(newest[LL_NEWER]);
    } else {
        newer = session_line_at(rec, at);
        older = ws_ptr(newer[LL_OLDER]);
    }
    logring_link(&line[LL_OLDER], older);
    logring_link(&line[LL_NEWER], newer);
    if (newest) {
        logring_link(&older[LL_NEWER], line);
        logring_link(&newer[LL_OLDER], line);
    }
    if (!newest || at < 0) logring_link(&rec[SR_NEWEST], line);
    Word held = ws_word(line);
    ws_release(&held);
    ws_select_heap(previous);
    srec_set(rec, SR_LINE_COUNT, srec_int(rec, SR_LINE_COUNT) + 1);
    if (srec_int(rec, SR_SCROLL) < 0) srec_set(rec, SR_SCROLL, srec_int(rec, SR_SCROLL) + 1);
    logring_shift_changed(rec, at, 1);
    srec_set(rec, SR_REDRAW, 1);
    return line;
}

void session_log_delete_line(Word *rec, int64_t n) {
    Word *line = session_line_at(rec, n);
    if (!line) return;
    int32_t count = srec_int(rec, SR_LINE_COUNT);
    logring_shift_changed(rec, n, -1);
    QwHwnd window = (QwHwnd)srec_int(rec, SR_WINDOW);
    if (TextSelection *sel = window ? sel_get(window) : nullptr) {
        TextSelection s = *sel;
        sel_line_deleted(&s, count - 1 - (int32_t)n);
        sel_set(window, s.start_line, s.start_col, s.end_line, s.end_col, s.block, true);
    }
    int64_t row = srec_int(rec, SR_SCROLL) + session_rows - 1 - n;
    if (row >= 0 && row < session_rows) srec_set(rec, SR_SCROLL, srec_int(rec, SR_SCROLL) - 1);
    int previous = ws_select_heap(AREA_LOG);
    line[1]++;  // held while it leaves the ring
    Word *older = ws_ptr(line[LL_OLDER]), *newer = ws_ptr(line[LL_NEWER]);
    if (older == line) {
        logring_link(&rec[SR_NEWEST], nullptr);
    } else {
        if (n == 0) logring_link(&rec[SR_NEWEST], older);
        logring_link(&newer[LL_OLDER], older);
        logring_link(&older[LL_NEWER], newer);
    }
    logring_link(&line[LL_OLDER], nullptr);
    logring_link(&line[LL_NEWER], nullptr);
    Word held = ws_word(line);
    ws_release(&held);
    ws_select_heap(previous);
    srec_set(rec, SR_LINE_COUNT, count - 1);
    logring_invalidate(rec);
}

void session_set_scroll(Word *rec, int32_t offset) {
    int32_t lo = 1 - session_rows, hi = srec_int(rec, SR_LINE_COUNT) - session_rows;
    if (offset < lo) offset = lo;
    if (offset > hi) offset = hi;
    if (offset == srec_int(rec, SR_SCROLL)) return;
    srec_set(rec, SR_SCROLL, offset);
    srec_set(rec, SR_REDRAW, 1);
    logring_invalidate(rec);
}

int64_t session_widest_line(Word *rec, int32_t extra_rows) {
    int64_t k = (int64_t)extra_rows + session_rows, count = srec_int(rec, SR_LINE_COUNT);
    int64_t first = srec_int(rec, SR_SCROLL) + k - 1;
    if (first > count - 1) first = count - 1;
    int64_t widest = 0;
    Word *p = session_line_at(rec, first);
    for (int64_t i = first; p && i >= 0 && i > first - k; i--) {
        if (Word t = p[LL_TEXT]) {
            Word n = ws_array_count(ws_ptr(t));
            if (n > widest) widest = n;
        }
        p = ws_ptr(p[LL_NEWER]);
    }
    return widest;
}

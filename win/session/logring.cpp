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

#include "cmdline.h"
#include "err.h"
#include "editor/cursor.h"
#include "editor/lifecycle.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "ide/dockcaption.h"
#include "ide/docknode.h"
#include "err.h"
#include "host/draw/gdi.h"
#include "ide/idecommand.h"
#include "memory/memarea.h"
#include "session/areas.h"
#include "session/input.h"
#include "session/keycmds.h"
#include "session/keytable.h"
#include "session/logfile.h"
#include "ide/traceform/textproc.h"
#include "session/selection.h"
#include "session/sessrow.h"
#include "syserr.h"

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

// Raised by every change of the changed-line list (see logring_finger).
static uint64_t logring_change_generation;

// Moves the index of every changed-line record above line by delta.
static void logring_shift_changed(Word *rec, int64_t line, int delta) {
    logring_change_generation++;
    for (Word *c = logring_ptr(rec[SR_CHANGED]); c; c = logring_ptr(c[CHG_NEXT]))
        if (c[CHG_INDEX] > line) c[CHG_INDEX] += delta;
}

uint64_t session_log_generation;

// The line found last: a walk may start there (rows painted in order then cost one step each).
// It counts only while the ring is the same: same record, newest line, count and generation.
static struct {
    const Word *rec;
    Word newest;
    int64_t count, n;
    uint64_t generation;
    Word *line;
} logring_last;

Word *session_line_at(Word *rec, int64_t n) {
    int64_t count = srec_int(rec, SR_LINE_COUNT);
    if (n < 0 || n >= count) return nullptr;
    Word *p = ws_ptr(rec[SR_NEWEST]);
    int64_t from_last = INT64_MAX;
    if (logring_last.rec == rec && logring_last.newest == rec[SR_NEWEST] && logring_last.count == count &&
        logring_last.generation == session_log_generation)
        from_last = n > logring_last.n ? n - logring_last.n : logring_last.n - n;
    if (from_last < n && from_last < count - n) {
        p = logring_last.line;
        for (int64_t i = logring_last.n; i < n; i++) p = ws_ptr(p[LL_OLDER]);
        for (int64_t i = logring_last.n; i > n; i--) p = ws_ptr(p[LL_NEWER]);
    } else if (count - n < n) {
        for (int64_t i = 0; i < count - n; i++) p = ws_ptr(p[LL_NEWER]);
    } else {
        for (int64_t i = 0; i < n; i++) p = ws_ptr(p[LL_OLDER]);
    }
    logring_last = {rec, rec[SR_NEWEST], count, n, session_log_generation, p};
    return p;
}

Word *session_log_add_line(Word *rec, int64_t at) {
    session_log_generation++;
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
    session_log_generation++;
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

// ---- Changed lines ----

bool session_no_indent;
bool session_line_open;

Word *session_record() {
    Word v = root_slot(RT_SESSION_RECORD);
    if (!v) return nullptr;
    if (session_save_holding) session_save_attach(ws_ptr(v));  // a save has written the image
    return ws_ptr(v);
}

char32_t session_char_at(const Word *text, Word i) {
    const Word *data = text + 3 + ws_rank(text);
    switch (ws_elem_type(text)) {
    case ET_CHAR8: return ((const uint8_t *)data)[i];
    case ET_CHAR16: return ((const char16_t *)data)[i];
    default: return ((const char32_t *)data)[i];
    }
}

Word *session_text32(const Word *text, Word n, Word extra) {
    Word *t = ws_alloc_array(ET_CHAR32, 1, n + extra);
    t[1] = 1;
    t[2] |= SESSION_VECTOR_FLAG;
    char32_t *d = (char32_t *)ws_array_data(t);
    for (Word i = 0; i < n; i++) d[i] = session_char_at(text, i);
    for (Word i = n; i < n + extra; i++) d[i] = U' ';
    return t;
}

// The changed-line record a walk of the list (highest index first) last stopped at: a walk for
// a line at or below its index may start there, so that lines changed in order (a replace over
// the log) cost a step each. It counts only while the list is the same: same record, head and
// generations (every change of the list raises the generation).
static struct {
    const Word *rec;
    Word head;
    uint64_t generation, log_generation;
    Word *change;
} logring_finger;

static Word *logring_finger_at(Word *rec, int64_t n) {
    const auto &f = logring_finger;
    if (f.change && f.rec == rec && f.head == rec[SR_CHANGED] && f.generation == logring_change_generation &&
        f.log_generation == session_log_generation && (int64_t)f.change[CHG_INDEX] >= n)
        return f.change;
    return nullptr;
}

static void logring_finger_set(Word *rec, Word *change) {
    logring_finger = {rec, rec[SR_CHANGED], logring_change_generation, session_log_generation, change};
}

Word *session_find_change(Word *rec, int64_t n) {
    Word *c = logring_finger_at(rec, n), *last = nullptr;
    for (c = c ? c : logring_ptr(rec[SR_CHANGED]); c && (int64_t)c[CHG_INDEX] >= n; c = logring_ptr(c[CHG_NEXT])) {
        last = c;
        if ((int64_t)c[CHG_INDEX] == n) break;
    }
    if (last) logring_finger_set(rec, last);
    return last && (int64_t)last[CHG_INDEX] == n ? last : nullptr;
}

Word *session_line_text(Word *rec, int64_t row) {
    int64_t n = srec_int(rec, SR_LINE_COUNT) - 1 - row;
    Word *line = session_line_at(rec, n);
    if (!line) return nullptr;
    if (Word *c = session_find_change(rec, n)) {
        if (session_line_open && n == srec_int(rec, SR_CURRENT) && root_slot(RT_OPEN_TEXT))
            return ws_ptr(root_slot(RT_OPEN_TEXT));
        return logring_ptr(c[CHG_TEXT]);
    }
    return logring_ptr(line[LL_TEXT]);
}

Word *session_changed_line(Word *rec, int64_t n) {
    if (Word *c = session_find_change(rec, n)) return c;
    Word *line = session_line_at(rec, n);
    if (!line) return nullptr;
    Word *text = logring_ptr(line[LL_TEXT]);
    Word length = text ? ws_array_count(text) : 0;
    int previous = ws_select_heap(AREA_INPUT);
    // The three blocks' room is had first: a full area meets its handler before any exists.
    Word total = ws_array_words(ET_CHAR32, 1, length) + CHANGED_LINE_WORDS +
                 ws_array_words(ET_INT32, 1, LINE_EDIT_ITEMS);
    Word *room = ws_alloc_words(total);
    ws_free_block(room);
    ws_heap.rover = room;
    Word *edited = text ? session_text32(text, length, 0) : session_text32(nullptr, 0, 0);
    LocalRoot hold{};
    roots_link(&hold);
    hold.value = ws_word(edited);
    Word *state = ws_alloc_array(ET_INT32, 1, LINE_EDIT_ITEMS);
    state[1] = 1;
    state[2] |= SESSION_VECTOR_FLAG;
    int32_t *s = les_items(state);
    s[LES_ROW] = (int32_t)(srec_int(rec, SR_SCROLL) + session_rows - n - 1);
    s[LES_ZERO] = 0;
    s[LES_LAST_COL] = session_cols - 1;
    s[LES_OFFSET] = 0;
    s[LES_CURSOR] = srec_int(rec, SR_CURSOR_COL);
    s[LES_UNCHANGED] = 1;
    s[LES_PLAIN_CODE] = COLOUR_PLAIN;
    s[LES_CHANGED_CODE] = COLOUR_CHANGED;
    Word *c = ws_alloc_words(CHANGED_LINE_WORDS);
    memset(c + 1, 0, (CHANGED_LINE_WORDS - 1) * sizeof(Word));
    c[1] = 1;
    c[2] = CHANGED_LINE_TYPE;
    c[4] = 4;
    c[CHG_TEXT] = hold.value;
    hold.value = 0;
    roots_unlink(&hold);
    c[CHG_STATE] = ws_word(state);
    ws_select_heap(previous);
    c[CHG_ATTRS] = ws_counted(line[LL_ATTRS]);
    c[CHG_INDEX] = (Word)n;
    line[LL_FLAGS] |= LLF_CHANGED;
    Word *before = logring_finger_at(rec, n);  // above n: session_find_change found no record n
    Word *slot = before ? &before[CHG_NEXT] : &rec[SR_CHANGED];  // sorted by index, highest first
    while (*slot && (int64_t)ws_ptr(*slot)[CHG_INDEX] > n) slot = &ws_ptr(*slot)[CHG_NEXT];
    c[CHG_NEXT] = *slot;
    *slot = ws_word(c);
    logring_change_generation++;
    logring_finger_set(rec, c);
    return c;
}

// Invalidates the row of line n (the whole window while no row height is known).
static void logring_invalidate_line(Word *rec, int64_t) { logring_invalidate(rec); }

// Takes record c (whose predecessor's link is at slot) off the list and undoes its line.
static void logring_undo_change(Word *rec, Word *slot, Word *c, bool repaint) {
    logring_change_generation++;
    *slot = c[CHG_NEXT];
    c[CHG_NEXT] = 0;
    int64_t n = (int64_t)c[CHG_INDEX];
    int previous = ws_select_heap(AREA_INPUT);
    Word held = ws_word(c);
    ws_release(&held);
    ws_select_heap(previous);
    if (Word *line = session_line_at(rec, n)) {
        if (line[LL_FLAGS] & LLF_EDIT_CREATED) {
            session_log_delete_line(rec, n);
        } else {
            line[LL_FLAGS] &= ~(Word)(LLF_CHANGED | LLF_EDIT_CREATED);
            if (repaint) logring_invalidate_line(rec, n);
        }
    }
    srec_set(rec, SR_REDRAW, 1);
}

void session_drop_change(Word *rec, int64_t n, bool repaint) {
    for (Word *slot = &rec[SR_CHANGED]; *slot; slot = &ws_ptr(*slot)[CHG_NEXT])
        if ((int64_t)ws_ptr(*slot)[CHG_INDEX] == n) {
            logring_undo_change(rec, slot, ws_ptr(*slot), repaint);
            return;
        }
}

void session_drop_changes(Word *rec) {
    while (rec[SR_CHANGED]) logring_undo_change(rec, &rec[SR_CHANGED], ws_ptr(rec[SR_CHANGED]), true);
}

void session_keep_visible(Word *rec, bool force) {
    int32_t count = srec_int(rec, SR_LINE_COUNT), scroll = srec_int(rec, SR_SCROLL);
    int32_t current = srec_int(rec, SR_CURRENT);
    int32_t row = scroll + session_rows - 1 - current;
    if (!force && row >= 0 && row < session_rows) return;
    int top = scroll_origin_for(count - session_rows - scroll, count - 1 - current, session_rows, count, 0);
    session_set_scroll(rec, count - session_rows - top);
}

// Row 0 of a window table that has no rows yet holds the session (its record counted there too);
// after a load or clear the session's window goes back into the row.
static void logring_table_row(Word *rec) {
    if (!jwm_table()) return;
    if (jwm_state.count == 0) {
        EditWindowRef ref;
        roots_link(&ref.root, ws_word(rec));
        ws_add_ref(ref.root.value);
        jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, srec_int(rec, SR_WINDOW), &ref);
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
        rec = session_record();
    }
    if (jwm_row_of_record(rec) == 0) jwm_row_values(0)[WR_HWND] = srec_int(rec, SR_WINDOW);
}

Word *session_create(int reopen) {
    Word *rec = session_record_new();
    slot_release(&root_slot(RT_SESSION_RECORD));
    root_slot(RT_SESSION_RECORD) = ws_word(rec);
    session_view_install();
    session_row_install();
    if (reopen) {
        session_restore_state(rec);
        logring_table_row(rec);
        return session_record();
    }
    logring_table_row(rec);
    rec = session_record();
    session_history_push(rec);
    session_log_startup(rec);
    rec = session_record();
    srec_set(rec, SR_SCROLL, -session_rows);
    session_log_add_line(rec, -1)[LL_FLAGS] |= LLF_RUN_START;
    // The session on a terminal starts as the console did: no banner before its prompt.
    if (switch_b && jedit_ide_mode != 2) session_banner();
    rec = session_record();  // the banner's writing may have moved it
    srec_set(rec, SR_REDRAW, 1);
    return rec;
}

void session_table_built() {
    if (session_state_parked()) session_create(1);
    else if (Word *rec = session_record()) logring_table_row(rec);
}

int32_t session_start_mode;

int session_start_check() { return session_start_mode; }

int session_ide_start() {
    int mode = session_start_check();
    if (mode < 0 || mode > 2) sys_error(90);
    jedit_ide_mode = mode;
    if (mode) {
        kbd_load_bindings();  // the user's keys and character bindings
        dock_register_ide_kinds();
        dock_caption_init();
        ide_commands_install();
        jwm_close_form_hook = ide_close_form_hook;
        session_create(0);
        jwm_lifecycle(7);
    }
    return mode;
}

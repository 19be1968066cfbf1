// The session's buffer areas: sizing from the settings, obtaining and re-obtaining with
// realloc, the initial free block and end mark, freeing at exit, the function-key and history
// heap-full rules, and the walk that proves no area refers into the workspace.
//
// An area's HeapState is written through ws_select_heap, so that an area that is the current
// heap gets its live allocator state too; the caller's heap is current again afterwards.
#include "session/areas.h"

#include <cstdlib>
#include <cstring>

#include "app.h"
#include "config.h"
#include "editor/jade.h"
#include "editor/lifecycle.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "err.h"
#include "memory/memarea.h"
#include "names/events.h"
#include "gui/windows/popups.h"
#include "host/draw/gdi.h"
#include "host/window/dialogs.h"
#include "session/dlgsub.h"
#include "session/input.h"
#include "session/keycmds.h"
#include "session/logfile.h"
#include "session/logring.h"
#include "session/selection.h"
#include "syserr.h"


const SessionArea SessionAreaTable[4] = {
    {AREA_LOG, u"LOG_SIZE", 81920, u"session log", session_log_heap_full},
    {AREA_PFKEY, u"PFKEY_SIZE", 10240, u"PF key buffer", session_pfkey_heap_full},
    {AREA_INPUT, u"INPUT_SIZE", 10240, u"input buffer", session_input_heap_full},
    {AREA_HISTORY, u"HISTORY_SIZE", 10240, u"history buffer", session_history_heap_full},
};

// The session's references while the workspace is replaced; each holds the count its slot had.
struct SessionParked {
    bool present;
    Word newest, changed, history;
    int32_t scroll, window;
};
static SessionParked session_parked;

// While a workspace is written, the session record's references into the areas and the open
// line's (root slots 32 and 33) are held here, each with the count its slot had, so that the
// image holds no pointer out of the workspace; the next use of the record takes them back.
struct SessionSaveHold {
    Word newest, changed, queue, history, open_text, open_state;
};
static SessionSaveHold session_save_hold;
bool session_save_holding;

bool session_no_window;
bool session_system_error_seen;
void (*session_log_save_on_exit_hook)() = session_log_save_on_exit;


uint64_t session_area_bytes(int area) {
    const HeapState *h = HeapTable[area];
    return h->memory && h->end ? (uint64_t)((const char *)h->end - (const char *)h->start) : 0;
}

// The size as the message shows it: KB up to 1 MiB, MB up to 10 GiB, else GB.
static void session_area_report(uint64_t bytes, const char16_t *description) {
    unsigned number;
    const char16_t *unit;
    if (bytes <= (1ull << 20)) number = (unsigned)(bytes >> 10), unit = u"KB";
    else if (bytes <= (10ull << 30)) number = (unsigned)(bytes >> 20), unit = u"MB";
    else number = (unsigned)(bytes >> 30), unit = u"GB";
    char8_t size[64], what[128];
    size_t k = 0;
    char digits[24];
    int d = snprintf(digits, sizeof digits, "%u ", number);
    for (int i = 0; i < d; i++) size[k++] = (char8_t)digits[i];
    for (const char16_t *u = unit; *u; u++) size[k++] = (char8_t)*u;
    size[k] = 0;
    k = 0;
    for (const char16_t *u = description; *u && k + 1 < sizeof what; u++) what[k++] = (char8_t)*u;
    what[k] = 0;
    msg_box_fmt("There is insufficient free contiguous memory to obtain a %s %s",
                (const char *)size, (const char *)what);
}

// Makes words words at memory the area's one free block and end mark, with the hook.
static void session_area_setup(int area, void *memory, uint64_t bytes, HeapFullHook full) {
    HeapState *h = HeapTable[area];
    Word *start = (Word *)memory;
    Word words = (Word)(bytes / 8);
    start[0] = words - 1;
    start[words - 1] = 0;
    h->kind = AREA_ALLOC;
    h->memory = memory;
    int previous = ws_select_heap(area);
    ws_heap.start = ws_heap.rover = ws_heap.lowest_free = start;
    ws_heap.end = start + words - 1;
    ws_heap.full_hook = full;
    ws_select_heap(previous);
}

static bool session_area_obtain(int area, HeapFullHook full, uint64_t bytes,
                                const char16_t *description) {
    bytes &= ~(uint64_t)7;
    HeapState *h = HeapTable[area];
    void *old = h->memory;
    void *p = bytes >= 16 ? realloc(old, bytes) : nullptr;
    if (!p) {
        session_area_report(bytes, description);
        if (!old) app_exit(1);
        return false;  // realloc left the old block as it was
    }
    session_area_setup(area, p, bytes, full);
    return true;
}

bool session_buffer_alloc(int area, HeapFullHook full, const char16_t *setting, uint64_t minimum,
                          const char16_t *description) {
    uint64_t bytes = setting && *setting ? config_size_kb(minimum, minimum, setting) : minimum;
    return session_area_obtain(area, full, bytes, description);
}

bool session_log_alloc() {
    const SessionArea &a = SessionAreaTable[AREA_LOG];
    uint64_t bytes = config_size_kb(a.minimum, a.minimum, a.setting);
    if (bytes > SESSION_LOG_CAP) bytes = SESSION_LOG_CAP;
    return session_area_obtain(AREA_LOG, a.full, bytes, a.description);
}

void session_buffers_init(bool no_window) {
    session_no_window = no_window;
    for (int area = AREA_HISTORY; area > AREA_LOG; area--) {
        const SessionArea &a = SessionAreaTable[area];
        session_buffer_alloc(area, a.full, a.setting, a.minimum, a.description);
    }
    session_log_alloc();
}

void session_area_free(int area) {
    HeapState *h = HeapTable[area];
    if (!h->memory) return;
    int previous = ws_select_heap(area);
    ws_heap = HeapLive{};
    ws_select_heap(previous == area ? HEAP_WS : previous);
    free(h->memory);
    h->memory = nullptr;
    h->kind = AREA_ALLOC;  // as the heap table starts it: the area can be made again
    h->rover = h->lowest_free = h->start = h->end = nullptr;
    h->full_hook = nullptr;
}

void session_areas_free() {
    if (!session_system_error_seen && session_log_save_on_exit_hook) session_log_save_on_exit_hook();
    session_parked = SessionParked{};  // what it held goes with the areas
    session_save_hold = SessionSaveHold{};
    session_save_holding = false;
    for (int area = AREA_HISTORY; area >= AREA_LOG; area--) session_area_free(area);
}

void session_pfkey_heap_full(Word) {
    err_raise(EN_LIMIT, 80, 0, SESSION_AREA_SRC, 4606, u"PFKEY", "PFKEY_SIZE");
}

// Drops the oldest history entry (area 3 is current) and lets the allocator look again from
// the start; with nothing but the scratch entry the history cannot make room.
void session_history_heap_full(Word) {
    Word *rec = session_record();
    Word *newest = rec && rec[SESSION_HISTORY_WORD] ? ws_ptr(rec[SESSION_HISTORY_WORD]) : nullptr;
    if (!newest || !newest[HISTORY_OLDER])
        err_raise(EN_LIMIT, 80, 0, SESSION_AREA_SRC, 4616, u"history", "HISTORY_SIZE");
    Word *before = newest;
    while (ws_ptr(before[HISTORY_OLDER])[HISTORY_OLDER]) before = ws_ptr(before[HISTORY_OLDER]);
    ws_release(&before[HISTORY_OLDER]);
    before[HISTORY_OLDER] = 0;
    ws_heap.rover = ws_heap.start;
}

// ---- A full log ----

bool session_log_trimming;

// The free words in the run of neighbouring free blocks from p (which the allocator merges as
// it meets them); 0 when p is in use. Nothing is written: the rover may point into such a run.
static Word session_free_run(Word *p) {
    Word run = 0;
    while (p[0] > 0) run += p[0], p += p[0];
    return run;
}

// Whether the current area has a run of n free words anywhere.
static bool session_area_has_room(Word n) {
    for (Word *p = ws_heap.start; p[0] != 0;) {
        if (p[0] < 0) {
            p -= p[0];
            continue;
        }
        Word run = session_free_run(p);
        if (run >= n) return true;
        p += run;
    }
    return false;
}

// Compacts the log's area (current): each free run is filled by sliding the line records after
// it towards the start, each with its text when the text directly follows it and only that
// line uses it; the neighbours' links and the newest-line slot follow the moves. Other blocks
// (shared texts, attributes that changed lines share) stay where they are.
static void session_log_compact(Word *rec) {
    session_log_generation++;
    Word *dest = ws_heap.start, *p = ws_heap.start;
    while (p[0] != 0) {
        if (p[0] > 0) {
            p += p[0];
            continue;
        }
        Word size = -p[0];
        if ((p[2] & 0xFFFF) != LOG_LINE_TYPE) {
            if (p > dest) dest[0] = p - dest;  // the free run before it stays free
            dest = p = p + size;
            continue;
        }
        Word old = ws_word(p);
        Word *next = p + size;  // the block after the record, before anything moves
        bool text_follows = next[0] < 0 && p[LL_TEXT] == ws_word(next) && next[1] == 1;
        Word text_size = text_follows ? -next[0] : 0;
        if (dest != p) {
            memmove(dest, p, (size_t)size * sizeof(Word));
            Word moved = ws_word(dest);
            Word *older = ws_ptr(dest[LL_OLDER]), *newer = ws_ptr(dest[LL_NEWER]);
            if (dest[LL_OLDER] == old) {  // the only line: its own neighbour
                dest[LL_OLDER] = dest[LL_NEWER] = moved;
            } else {
                older[LL_NEWER] = moved;
                newer[LL_OLDER] = moved;
            }
            if (rec[SR_NEWEST] == old) rec[SR_NEWEST] = moved;
        }
        Word *after = dest + size;
        if (text_follows) {
            if (after != next) memmove(after, next, (size_t)text_size * sizeof(Word));
            dest[LL_TEXT] = ws_word(after);
        }
        dest = after + text_size;
        p = next + text_size;
    }
    if (p > dest) dest[0] = p - dest;
    ws_heap.rover = ws_heap.lowest_free = ws_heap.start;
}

// Frees the oldest lines, never one at or below the top of the view (nor the first line of a
// selection reaching further back), a changed line or a line made by editing; when that is not
// enough, lines lose their texts from the oldest on, and when every text is gone the area is
// compacted. The newest line keeps its text: output may be extending it. Interrupts wait until
// it is done.
void session_log_heap_full(Word n) {
    if (session_log_trimming) sys_error(213);
    Word *rec = session_record();
    if (!rec || !rec[SR_NEWEST])
        err_raise(EN_LIMIT, 80, 0, SESSION_AREA_SRC, 4599, u"session log", "LOG_SIZE");
    session_log_trimming = true;
    int interrupts = intr_check;
    intr_check = 0;
    int previous = ws_select_heap(HEAP_WS);  // a selection follows deleted lines in the workspace
    int32_t count = srec_int(rec, SR_LINE_COUNT);
    int64_t keep = srec_int(rec, SR_SCROLL) + session_rows;
    if (keep < (count < session_rows ? count : session_rows)) keep = count < session_rows ? count : session_rows;
    QwHwnd window = (QwHwnd)srec_int(rec, SR_WINDOW);
    if (TextSelection *sel = window ? sel_get(window) : nullptr) {
        int64_t first = count - 1 - sel->start_line;  // the selection's oldest line
        if (!sel_empty(sel) && first + 1 > keep) keep = first + 1;
    }
    Word *guard = session_line_at(rec, keep - 1);
    if (guard) guard[LL_FLAGS] |= LLF_PROTECTED;
    bool room = false;
    // Changed lines and lines made by editing are passed over; the guarded line ends the walk.
    for (int64_t i = count - 1; i >= 0 && !room; i--) {
        Word flags = session_line_at(rec, i)[LL_FLAGS];
        if (flags & LLF_PROTECTED) break;
        if (flags & (LLF_CHANGED | LLF_EDIT_CREATED)) continue;
        Word *line = session_line_at(rec, i);
        Word *text = line[LL_TEXT] && ws_ptr(line[LL_TEXT])[1] == 1 ? ws_ptr(line[LL_TEXT]) : nullptr;
        session_log_delete_line(rec, i);
        // Only the free space that the line's blocks begin is looked at: a whole walk of the
        // area for every line would make a full log slow to write to.
        room = session_free_run(line) >= n || (text && session_free_run(text) >= n);
    }
    if (guard) guard[LL_FLAGS] &= ~(Word)LLF_PROTECTED;
    ws_select_heap(AREA_LOG);
    if (!room) room = session_area_has_room(n);  // the runs before the freed blocks count too
    if (!room) {
        if (window) qw_invalidate_rect(window, nullptr, true);
        for (int64_t i = srec_int(rec, SR_LINE_COUNT) - 1; i > 0 && !room; i--) {
            Word *line = session_line_at(rec, i);
            if (!line[LL_TEXT] || ws_ptr(line[LL_TEXT])[1] != 1) continue;
            Word *text = ws_ptr(line[LL_TEXT]);
            ws_release(&line[LL_TEXT]);
            line[LL_TEXT] = 0;
            room = session_free_run(text) >= n;
        }
        if (!room) room = session_area_has_room(n);
        if (!room) {
            session_log_compact(rec);
            room = session_area_has_room(n);
        }
    }
    ws_select_heap(previous);
    session_log_trimming = false;
    intr_check = interrupts;
    if (!room) err_raise(EN_LIMIT, 80, 0, SESSION_AREA_SRC, 4599, u"session log", "LOG_SIZE");
    if (intr_pending && interrupts) err_raise(EN_INTERRUPT, 0, 0, SESSION_AREA_SRC, 4599);
}

// ---- A full input area ----

// QT on the session, the open line let go, then the question whether to undo every change;
// the command is abandoned either way.
void session_input_heap_full(Word) {
    ws_select_heap(HEAP_WS);
    session_sel_clearing = true;
    session_dh_busy = false;
    Word *rec = session_record();
    if (rec) {
        session_quit_line(rec);
        if (QwHwnd w = (QwHwnd)srec_int(rec, SR_WINDOW)) qw_invalidate_rect(w, nullptr, true);
    }
    slot_release(&root_slot(RT_OPEN_TEXT));
    slot_release(&root_slot(RT_OPEN_STATE));
    session_line_open = false;
    int32_t answer = gui_message_box(
        0,
        u"Input Limit: There are too many changed lines to execute.\n\nThis limit can be increased "
        u"by modifying the INPUT_SIZE setting and restarting the interpreter.\n\nDo you want to "
        u"undo the changes?",
        u"Quorva Marlix-64", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION | MB_TASKMODAL, IDNO);
    if (answer == IDYES && rec) session_drop_changes(rec);
    err_raise(EN_CUTBACK, 0, 0, SESSION_AREA_SRC, 4616);
}

// ---- Parking across )LOAD and )CLEAR ----

void session_release_input(Word *rec) {
    session_commit_open(rec);
    slot_release(&root_slot(RT_OPEN_TEXT));
    slot_release(&root_slot(RT_OPEN_STATE));
    session_line_open = false;
    session_drop_changes(rec);
    session_next_input(rec, true);
}

void session_park_state() {
    Word *rec = session_record();
    if (!rec) return;
    session_release_input(rec);
    SessionParked &p = session_parked;
    p.present = true;
    session_log_generation++;
    p.newest = rec[SR_NEWEST], rec[SR_NEWEST] = 0;
    p.changed = rec[SR_CHANGED], rec[SR_CHANGED] = 0;
    p.history = rec[SR_HISTORY], rec[SR_HISTORY] = 0;
    p.scroll = srec_int(rec, SR_SCROLL);
    p.window = srec_int(rec, SR_WINDOW);
    srec_set(rec, SR_LINE_COUNT, 0);
}

bool session_state_parked() { return session_parked.present; }

Word session_parked_newest() { return session_parked.present ? session_parked.newest : 0; }

void session_parked_slots(void (*visit)(Word *slot, void *data), void *data) {
    pfkey_held_slots(visit, data);
    if (session_save_holding) {
        SessionSaveHold &h = session_save_hold;
        for (Word *slot : {&h.newest, &h.changed, &h.queue, &h.history, &h.open_text, &h.open_state})
            visit(slot, data);
    }
    SessionParked &p = session_parked;
    if (!p.present) return;
    visit(&p.newest, data);
    visit(&p.changed, data);
    visit(&p.history, data);
}

// Moves a counted slot's reference to holder (0 left behind).
static void session_hold_slot(Word *slot, Word *holder) {
    *holder = *slot;
    *slot = 0;
}

void session_save_detach() {
    Word v = root_slot(RT_SESSION_RECORD);
    if (!v || session_save_holding) return;
    Word *rec = ws_ptr(v);
    SessionSaveHold &h = session_save_hold;
    session_hold_slot(&rec[SR_NEWEST], &h.newest);
    session_hold_slot(&rec[SR_CHANGED], &h.changed);
    session_hold_slot(&rec[SR_QUEUE], &h.queue);
    session_hold_slot(&rec[SR_HISTORY], &h.history);
    session_hold_slot(&root_slot(RT_OPEN_TEXT), &h.open_text);
    session_hold_slot(&root_slot(RT_OPEN_STATE), &h.open_state);
    session_save_holding = true;
}

void session_save_attach(Word *rec) {
    if (!session_save_holding) return;
    SessionSaveHold &h = session_save_hold;
    session_hold_slot(&h.newest, &rec[SR_NEWEST]);
    session_hold_slot(&h.changed, &rec[SR_CHANGED]);
    session_hold_slot(&h.queue, &rec[SR_QUEUE]);
    session_hold_slot(&h.history, &rec[SR_HISTORY]);
    session_hold_slot(&h.open_text, &root_slot(RT_OPEN_TEXT));
    session_hold_slot(&h.open_state, &root_slot(RT_OPEN_STATE));
    session_save_holding = false;
}

void session_restore_state(Word *rec) {
    SessionParked &p = session_parked;
    if (!p.present) return;
    session_log_generation++;
    rec[SR_HISTORY] = p.history;
    rec[SR_NEWEST] = p.newest;
    rec[SR_CHANGED] = p.changed;
    srec_set(rec, SR_SCROLL, p.scroll);
    srec_set(rec, SR_WINDOW, p.window);
    p = SessionParked{};
    int32_t count = 0;
    if (Word *newest = rec[SR_NEWEST] ? ws_ptr(rec[SR_NEWEST]) : nullptr) {
        Word *line = newest;
        do count++, line = ws_ptr(line[LL_OLDER]);
        while (line != newest);
    }
    srec_set(rec, SR_LINE_COUNT, count);
    session_keep_visible(rec, false);
}

void session_lifecycle(int event) {
    if (event == EVT_DISCARD) {
        // With the development environment the window manager closes the windows of what goes
        // away, then parks the session; after the load or clear it builds its table again, and
        // the session comes back as row 0.
        if (jedit_ide_mode && jwm_table()) jwm_lifecycle(6);
        else session_park_state();
    } else if (event == EVT_SAVE_WRITE) {
        session_save_detach();
        pfkey_save_detach();
    } else if (event == EVT_LOADED) {
        if (jedit_ide_mode) jwm_lifecycle(7);
        else if (session_parked.present) session_create(1);
    }
}

// ---- The consistency walk ----

static void session_area_slot_check(Word *slot, void *bad) {
    Word v = *slot;
    if (ws_is_block(v) && ws_heap_of(ws_ptr(v)) == HEAP_WS) *(bool *)bad = true;
}

Word session_area_check(int area) {
    HeapState *h = HeapTable[area];
    if (!h->memory) return 0;
    int previous = ws_select_heap(area);
    Word used = 0;
    bool bad = false;
    for (Word *p = ws_heap.start; p[0] != 0;) {
        if (p[0] > 0) {
            p += p[0];
            continue;
        }
        Word holder = ws_word(p);
        KindWalkers[ws_kind(p)](session_area_slot_check, &holder, 0, &bad);
        used++;
        p += -p[0];
    }
    ws_select_heap(previous);
    if (bad) sys_error(68);
    return used;
}

void session_areas_check() {
    for (int area = AREA_LOG; area <= AREA_HISTORY; area++) session_area_check(area);
}

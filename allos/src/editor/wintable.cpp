// The window table: rows, lookups, the Tab order, the pending mark and the kind operations.
#include "editor/wintable.h"

#include <cstring>
#include <vector>

#include "config.h"
#include "core/cutback.h"
#include "editor/jade.h"
#include "editor/open.h"
#include "editor/search.h"
#include "editor/searchstate.h"
#include "editor/command.h"
#include "editor/gutter.h"
#include "editor/select.h"
#include "editor/smallops.h"
#include "editor/tracecmd.h"
#include "editor/views.h"
#include "err.h"
#include "host/window/dialogs.h"
#include "ide/debugger.h"
#include "ide/ideoptions.h"
#include "editor/trace.h"
#include "host/draw/gdi.h"
#include "host/window/msgloop.h"
#include "memory/pockutil.h"
#include "names/external/term.h"
#include "memory/regs.h"
#include "remote/windows.h"
#include "session/pump.h"
#include "syserr.h"

WindowManagerState jwm_state = {0, -1, 0, 0, 0, 0, 0};
int32_t jwm_error_row;

void (*jwm_show_window_hook)(int row);
void (*jwm_close_form_hook)(int kind, int32_t hwnd);
void (*jwm_remote_close_hook)(int id) = remote_notify_close_window;
// After "WINDOW LIMIT": the registers let go, the state indicator cut back to the innermost
// function that can be suspended, and immediate execution again with no error reported. The
// jump abandons every guarded call between here and the main loop (an editor being opened is
// one), so their error hooks go too: left in place, the next error would jump into a frame
// that is gone.
static void jwm_resume_main() {
    err_hook = nullptr;
    err_guard_point = nullptr;
    reg_release_all();
    si_unwind_to_suspend0();
    err_resume_main((uint32_t)-1);
}
void (*jwm_window_limit_hook)() = jwm_resume_main;
static int32_t jwm_read_colour_settings() { return config_value_int(u"Colours\\Settings", -1); }
int32_t (*jwm_colour_settings_hook)() = jwm_read_colour_settings;

void jwm_bad_row(int32_t row) {
    jwm_error_row = row;
    sys_error(91);
}

static int32_t *jwm_rows() { return (int32_t *)ws_array_data(ws_ptr(jwm_table()[WT_ROWS])); }
static Word *jwm_refs() { return ws_array_data(ws_ptr(jwm_table()[WT_REFS])); }
int32_t *jwm_row_values(int row) { return jwm_rows() + WT_VALUES_PER_ROW * row; }
Word jwm_record_word(int row) { return jwm_refs()[WT_REFS_PER_ROW * row]; }

static bool jwm_remote_linked() { return ide_remote_connected && ide_remote_connected(); }

// A new simple vector for a table word, its type word flagged.
static void jwm_install_vector(int word, int type, Word count, Word flags) {
    Word *v = ws_alloc_array(type, 1, count);
    v[2] |= flags;
    jwm_table()[word] = ws_word(v);
}

void jwm_release_table() {
    slot_release(&root_slot(RT_WINDOW_TABLE));
    jwm_state = {0, -1, 0, 0, jwm_state.modal_edits, jwm_state.insert_mode, 0};
    ide_windows_open = 0;
}

void jwm_create_table(bool keep_state) {
    jwm_release_table();
    // A terminal session needs its terminal: without one the development environment is off.
    if (jedit_ide_mode == 2 && term_init() != 1) {
        jedit_ide_mode = 0;
        return;
    }
    if (!keep_state) {
        jwm_state.insert_mode = 1;
        jwm_state.prompt = 0;
        jedit_gutter_mask_init();
    }
    Word *t = ws_alloc_words(WINDOW_TABLE_WORDS);
    memset(t + 1, 0, (WINDOW_TABLE_WORDS - 1) * sizeof(Word));
    t[1] = 1;
    t[2] = WINDOW_TABLE_TYPE;
    t[WT_REF_COUNT] = WT_PATTERN - 4;  // words 5 to 12
    t[WT_MARK_OWNER] = MARK_OWNER_NONE;
    t[WT_SEARCH_FLAGS] = (Word)(uint32_t)jwm_search_flags();
    root_slot(RT_WINDOW_TABLE) = ws_word(t);
    // Each part is stored as soon as it is made: a compaction on the next allocation moves the
    // table and what it already holds together.
    jwm_install_vector(WT_REFS, ET_POINTER, 0, WT_VECTOR_FLAG);
    jwm_install_vector(WT_ROWS, ET_INT32, 0, WT_VECTOR_FLAG);
    jwm_install_vector(WT_BLANK_ROW, ET_CHAR32, WT_SESSION_COLS, 0);
    char32_t *blanks = (char32_t *)ws_array_data(ws_ptr(jwm_table()[WT_BLANK_ROW]));
    for (int i = 0; i < WT_SESSION_COLS; i++) blanks[i] = U' ';
    jwm_search_sync();  // the texts, the flags and the compiled pattern
    jwm_state = {0, -1, 0, 0, jwm_state.modal_edits, jwm_state.insert_mode, 0};
    ide_windows_open = 0;
}

// ---- The EditRecord and the operations of each kind ----
//
// Until the session's buffers, the editor's commands and the tracer's keys are here, each
// kind's row holds the least operations: the activation rules that need only the table's
// state, and commands, leaves and lookups that answer 0 and do nothing.

Word *editrec_new() {
    Word *p = ws_alloc_words(EDIT_RECORD_WORDS);
    memset(p + 1, 0, (EDIT_RECORD_WORDS - 1) * sizeof(Word));
    p[1] = 1;
    p[2] = EDIT_RECORD_TYPE;
    p[ER_REF_COUNT] = EDIT_RECORD_REFS;
    editrec_set_int(p, ER_OPEN_LINE, -1);  // no line open
    return p;
}

static int winops_no_command(EditWindowRef *, int, Word *) { return 0; }
static void winops_no_leave(EditWindowRef *) {}
static void winops_no_end_mode(EditWindowRef *, int) {}
static Word winops_no_object(EditWindowRef *, int, int) { return 0; }
static Word winops_no_line(EditWindowRef *, int) { return 0; }

// The session cannot be activated while an editor system function waits.
static int session_can_activate(EditWindowRef *) { return jwm_state.modal_edits ? -1 : 0; }

// A tracer needs a window, one the Debugger shows behind another thread's tab waits, and every
// one waits for every modal edit (an editor's rule is editor_can_activate).
static int tracer_can_activate(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    if (!rec || editrec_int(rec, ER_HWND) == 0) return -1;
    if (tracer_other_tab_selected((QwHwnd)(uint32_t)editrec_int(rec, ER_HWND))) return -1;
    return jwm_state.modal_edits ? -1 : 0;
}

WindowKindOpsRow WindowKindOps[3] = {
    {session_can_activate, winops_no_command, winops_no_leave, winops_no_end_mode, winops_no_leave,
     winops_no_object, winops_no_line},
    {tracer_can_activate, jedit_on_key, tracer_leave, winops_no_end_mode, jedit_select_word,
     winops_no_object, jedit_line_at},
    {editor_can_activate, jedit_command, editor_save_state, editor_end_mode, jedit_select_word,
     winops_no_object, jedit_line_at},
};

// ---- Lookups ----

int jwm_row_of_id(int id) {
    if (!jwm_table()) return -1;
    for (int r = 0; r < jwm_state.count; r++)
        if (jwm_row_values(r)[WR_ID] == id) return r;
    return -1;
}

int32_t jwm_hwnd_of_id(int id) {
    int r = jwm_row_of_id(id);
    return r < 0 ? -1 : jwm_row_values(r)[WR_HWND];
}

int jwm_id_of_hwnd(int32_t hwnd) {
    if (!jwm_table() || hwnd == 0) return -1;
    for (int r = 0; r < jwm_state.count; r++)
        if (jwm_row_values(r)[WR_HWND] == hwnd) return jwm_row_values(r)[WR_ID];
    return -1;
}

int jwm_index_of_hwnd(int32_t hwnd) {
    int id = jwm_id_of_hwnd(hwnd);
    return id < 0 ? -1 : jwm_row_of_id(id);
}

void jwm_set_kind(int row, int kind) {
    int had = jwm_window_kind(row);
    if (had == WINDOW_KIND_TRACER) jwm_state.tracers--;
    if (kind == WINDOW_KIND_TRACER) jwm_state.tracers++;
    jwm_row_values(row)[WR_KIND] = kind;
    // The remote IDE (its sender reads the new kind), the window's text and its frame follow.
    int id = jwm_row_values(row)[WR_ID];
    if (jedit_remote_send) jedit_remote_send("WindowTypeChanged", id, (int)jedit_current_thread());
    if (QwHwnd h = (QwHwnd)(uint32_t)jwm_row_values(row)[WR_HWND]) {
        qw_invalidate_rect(h, nullptr, true);
        if (QwHwnd frame = qw_get_ancestor_root(h)) qw_send(frame, JWM_KIND_CHANGED, 0, kind);
    }
}

int jwm_window_kind(int row) {
    if (row < 0 || row >= jwm_state.count || !jwm_table()) jwm_bad_row(row);
    int kind = jwm_row_values(row)[WR_KIND];
    if (kind < WINDOW_KIND_SESSION || kind > WINDOW_KIND_EDITOR) jwm_bad_row(row);
    return kind;
}

int jwm_kind_of_id(int id) { return jwm_window_kind(jwm_row_of_id(id)); }

int jwm_row_of_record(const Word *rec) {
    if (!jwm_table() || !rec) return -1;
    for (int r = 0; r < jwm_state.count; r++)
        if (jwm_refs()[WT_REFS_PER_ROW * r] == ws_word(rec)) return r;
    return -1;
}

int jwm_id_of_record(const Word *rec) {
    int r = jwm_row_of_record(rec);
    return r < 0 ? -1 : jwm_row_values(r)[WR_ID];
}

int jwm_kind_of_record(const Word *rec) {
    int r = jwm_row_of_record(rec);
    return r < 0 ? -1 : jwm_window_kind(r);
}

int jwm_count_kind(int kind) {
    int n = 0;
    for (int r = 0; r < jwm_state.count; r++) n += jwm_window_kind(r) == kind;
    return n;
}

int jwm_neighbour_row(int row, int code) {
    if (code == JWM_BT) return jwm_row_values(row)[WR_NEXT];
    if (code != JWM_TB) return 0;
    for (int r = 0; r < jwm_state.count; r++)
        if (jwm_row_values(r)[WR_NEXT] == row) return r;
    return 0;
}

int jwm_last_editor_row() {
    int last = 0;
    if (!jwm_table() || jwm_state.count == 0) return 0;
    int r = 0;
    do {
        if (jwm_row_values(r)[WR_KIND] == WINDOW_KIND_EDITOR) last = r;
        r = jwm_row_values(r)[WR_NEXT];
    } while (r != 0);
    return last;
}

void jwm_bind_record(EditWindowRef *holder, int row) {
    slot_release(&holder->root.value);
    if (row < 0) return;
    Word rec = jwm_refs()[WT_REFS_PER_ROW * row];
    ws_add_ref(rec);
    holder->root.value = rec;
}

// ---- Rows ----

// Both vectors one row longer: row 0 stays, rows 1.. move to 2..; the references are moved.
static void jwm_grow_rows() {
    Word n = jwm_state.count;
    LocalRoot refs;
    roots_link(&refs, ws_word(ws_alloc_array(ET_POINTER, 1, WT_REFS_PER_ROW * (n + 1))));
    ws_ptr(refs.value)[2] |= WT_VECTOR_FLAG;
    Word *rows = ws_alloc_array(ET_INT32, 1, WT_VALUES_PER_ROW * (n + 1));
    rows[2] |= WT_VECTOR_FLAG;
    Word *new_refs = ws_array_data(ws_ptr(refs.value));
    int32_t *new_rows = (int32_t *)ws_array_data(rows);
    memset(new_rows, 0, sizeof(int32_t) * WT_VALUES_PER_ROW * (n + 1));
    Word *old_refs = jwm_refs();
    int32_t *old_rows = jwm_rows();
    for (Word r = 0; r < n; r++) {
        Word to = r == 0 ? 0 : r + 1;
        memcpy(new_refs + WT_REFS_PER_ROW * to, old_refs + WT_REFS_PER_ROW * r,
               sizeof(Word) * WT_REFS_PER_ROW);
        memset(old_refs + WT_REFS_PER_ROW * r, 0, sizeof(Word) * WT_REFS_PER_ROW);
        memcpy(new_rows + WT_VALUES_PER_ROW * to, old_rows + WT_VALUES_PER_ROW * r,
               sizeof(int32_t) * WT_VALUES_PER_ROW);
    }
    Word *t = jwm_table();
    slot_release(&t[WT_REFS]);
    slot_release(&t[WT_ROWS]);
    t[WT_REFS] = refs.value;
    t[WT_ROWS] = ws_word(rows);
    roots_unlink(&refs);
}

int jwm_add_window(int kind, int origin_row, int origin_col, int cursor_row, int cursor_col,
                   int border, int64_t hwnd, EditWindowRef *holder) {
    if (jwm_state.count >= WT_MAX_ROWS) {
        qw_message_box(QwHwnd{}, u"WINDOW LIMIT", u"", 0);
        jwm_window_limit_hook();
        err_raise(EN_LIMIT, 0, 0, "jwm", 1);  // a hook that returned: never a row too many
    }
    // The handle is checked before anything changes, so that the error leaves no half row.
    if (hwnd < 0 || hwnd > 0x7fffffff) err_raise(EN_LIMIT, 0, 0, "jwm", 2);
    bool used[WT_MAX_ROWS] = {};
    for (int r = 0; r < jwm_state.count; r++) used[jwm_row_values(r)[WR_ID] & 255] = true;
    int id = 0;
    while (used[id]) id++;
    jwm_grow_rows();
    int had = jwm_state.count++;
    if (jwm_state.current > 0) jwm_state.current++;
    int row = had == 0 ? 0 : 1;
    Word rec = holder ? holder->root.value : 0;
    ws_add_ref(rec);
    jwm_refs()[WT_REFS_PER_ROW * row] = rec;
    if (had > 0) {
        for (int r = 0; r < jwm_state.count; r++)
            if (jwm_row_values(r)[WR_NEXT] > 0) jwm_row_values(r)[WR_NEXT]++;
        jwm_row_values(1)[WR_NEXT] = -1;
        for (int r = 0; r < jwm_state.count; r++)
            if (jwm_row_values(r)[WR_NEXT] == 0) {
                jwm_row_values(r)[WR_NEXT] = 1;
                break;
            }
    }
    int32_t *v = jwm_row_values(row);
    v[WR_KIND] = kind;
    v[WR_ID] = id;
    v[WR_HWND] = (int32_t)hwnd;
    v[WR_ORIGIN_ROW] = origin_row;
    v[WR_ORIGIN_COL] = origin_col;
    v[WR_CURSOR_ROW] = cursor_row;
    v[WR_CURSOR_COL] = cursor_col;
    v[WR_BORDER] = border;
    v[WR_NEXT] = 0;
    if (kind == WINDOW_KIND_TRACER) jwm_state.tracers++;
    ide_windows_open = jwm_state.count;
    return id;
}

// The row's five references released, the later rows moved down, both vectors shortened.
static void jwm_delete_row(int row) {
    Word *refs = jwm_refs();
    int32_t *rows = jwm_rows();
    for (int i = 0; i < WT_REFS_PER_ROW; i++) slot_release(&refs[WT_REFS_PER_ROW * row + i]);
    int n = jwm_state.count;  // already lowered
    memmove(refs + WT_REFS_PER_ROW * row, refs + WT_REFS_PER_ROW * (row + 1),
            sizeof(Word) * WT_REFS_PER_ROW * (n - row));
    memset(refs + WT_REFS_PER_ROW * n, 0, sizeof(Word) * WT_REFS_PER_ROW);
    memmove(rows + WT_VALUES_PER_ROW * row, rows + WT_VALUES_PER_ROW * (row + 1),
            sizeof(int32_t) * WT_VALUES_PER_ROW * (n - row));
    vector_truncate(ws_ptr(jwm_table()[WT_REFS]), WT_REFS_PER_ROW * n);
    vector_truncate(ws_ptr(jwm_table()[WT_ROWS]), WT_VALUES_PER_ROW * n);
}

void jwm_remove_row(int row, int code, int notify) {
    int kind = jwm_window_kind(row);
    int32_t id = jwm_row_values(row)[WR_ID];
    if (jwm_table()[WT_MARK_OWNER] == (Word)(uint32_t)id) jwm_end_mode(1);
    if (kind == WINDOW_KIND_TRACER) jwm_state.tracers--;
    int cur = jwm_state.current;
    int successor = 0;
    if (cur >= 0 && (code == JWM_BT || code == JWM_TB)) successor = jwm_neighbour_row(cur, code);
    int32_t hwnd = jwm_row_values(row)[WR_HWND];
    if (!jwm_remote_linked()) {
        if (hwnd && jwm_close_form_hook) jwm_close_form_hook(kind, hwnd);
    } else if (notify && jwm_remote_close_hook) {
        jwm_remote_close_hook(id);
    }
    int32_t next = jwm_row_values(row)[WR_NEXT];
    for (int r = 0; r < jwm_state.count; r++)
        if (r != row && jwm_row_values(r)[WR_NEXT] == row) jwm_row_values(r)[WR_NEXT] = next;
    jwm_state.count--;
    jwm_delete_row(row);
    for (int r = 0; r < jwm_state.count; r++)
        if (jwm_row_values(r)[WR_NEXT] > row) jwm_row_values(r)[WR_NEXT]--;
    if (cur == row) jwm_state.current = successor > row ? successor - 1 : successor;
    else if (cur > row) jwm_state.current--;
    if (jwm_state.previous == row) jwm_state.previous = 0;
    else if (jwm_state.previous > row) jwm_state.previous--;
    if (jwm_state.count == 0) jwm_state.current = -1;
    ide_windows_open = jwm_state.count;
}

int32_t jwm_explorer_hwnd, jwm_find_objects_hwnd;
void (*jwm_quit_modal_hook)(int row) = ed_quit_wait;

void jwm_close_by_id(int id, int notify) {
    int row = jwm_row_of_id(id);
    if (row < 0) jwm_bad_row(row);
    int kind = jwm_window_kind(row);
    jwm_remove_row(row, JWM_TB, notify);
    if (kind != WINDOW_KIND_TRACER) return;
    // The tracer below takes over the traced lines; the lists of the state indicator refresh.
    int traced = jwm_traced_window();
    if (traced > 0 && jwm_row_values(traced)[WR_HWND])
        qw_invalidate_rect((QwHwnd)(uint32_t)jwm_row_values(traced)[WR_HWND], nullptr, false);
    for (int32_t h : {jwm_explorer_hwnd, jwm_find_objects_hwnd})
        if (h) qw_post((QwHwnd)(uint32_t)h, JWM_LISTS_CHANGED, 0, 0);
}


// ---- Current window and order ----

int jwm_send_command(int code) {
    int result = 0;
    // QT in the one editor an editor system function waits for ends that wait (once QT closed it).
    int row = jwm_state.current;
    bool quit_wait = code == -3 && jwm_quit_modal_hook && jwm_state.modal_edits == 1 && row > 0 &&
                     row < jwm_state.count && jwm_window_kind(row) == WINDOW_KIND_EDITOR &&
                     editrec_int(ws_ptr(jwm_record_word(row)), ER_EDITOR_CALLS) > 0;
    if (code == -40 || code == -39 || code == -38 || code == -37 || code == -3) {
        if (row >= 0 && row < jwm_state.count) {
            int kind = jwm_window_kind(row);
            Word out = 0;
            result = jwm_with_ref(row, [&](EditWindowRef *r) { return WindowKindOps[kind].command(r, code, &out); });
        }
    } else {
        kbd_queue_push(code);
    }
    if (quit_wait) jwm_quit_modal_hook(row);
    return result;
}

int jwm_can_activate(int row) {
    int kind = jwm_window_kind(row);
    return jwm_with_ref(row, [&](EditWindowRef *r) { return WindowKindOps[kind].can_activate(r); });
}

static void jwm_leave_row(int row) {
    int kind = jwm_window_kind(row);
    jwm_with_ref(row, [&](EditWindowRef *r) {
        WindowKindOps[kind].leave(r);
        return 0;
    });
}

void jwm_save_current() {
    // A row closed under it leaves the current index past the table's end for a while (the
    // focus then moves on from the closed window): there is nothing to leave.
    if (jwm_table() && jwm_state.current >= 0 && jwm_state.current < jwm_state.count) jwm_leave_row(jwm_state.current);
}

void jwm_refocus() {
    QwHwnd focus = qw_get_focus();
    // Every row is a session, tracer or editor window: its caret is rebuilt by a fresh focus.
    if (focus && jwm_index_of_hwnd((int32_t)focus) >= 0) qw_send(focus, WM_SETFOCUS, 0, 0);
}

// Shows the row's window; the focus it takes makes it current.
static void jwm_show_row(int row) {
    if (jwm_show_window_hook) jwm_show_window_hook(row);
    else jwm_state.current = row;
}

void jwm_tab_from(int row, int code, int tries) {
    for (;;) {
        if (jwm_can_activate(row) == 0) {
            jwm_show_row(row);
            return;
        }
        if ((tries == 0 ? 2 : tries + 1) >= jwm_state.count) return;
        row = jwm_neighbour_row(row, code);
        tries++;
    }
}

int jwm_tab(int code) {
    int cur = jwm_state.current < 0 ? 0 : jwm_state.current;
    int target = jwm_neighbour_row(cur, code);
    if (jwm_remote_linked()) return jwm_state.current;
    if (jwm_can_activate(target) == 0) jwm_show_row(target);
    else if (jwm_state.count > 2) jwm_tab_from(jwm_neighbour_row(target, code), code, 2);
    return jwm_state.current;
}

int jwm_select_window(int id) {
    if (!jedit_ide_mode || !jwm_table()) return 0;
    int entry = jwm_state.current;
    int entry_id = entry >= 0 && entry < jwm_state.count ? jwm_row_values(entry)[WR_ID] : -1;
    jwm_save_current();
    int row = jwm_row_of_id(id);
    if (row < 0) jwm_bad_row(row);
    if (!jwm_remote_linked()) {
        if (jwm_can_activate(row) == 0) jwm_show_row(row);
        else if (jwm_state.count > 2) jwm_tab_from(jwm_neighbour_row(row, JWM_TB), JWM_TB, 2);
    }
    if (jwm_state.current != entry && entry >= 0) jwm_state.previous = jwm_row_of_id(entry_id);
    return entry_id;
}

void jwm_close_record(const Word *rec) {
    jwm_save_current();
    int row = jwm_row_of_record(rec);
    if (row < 0) jwm_bad_row(row);
    jwm_close_by_id(jwm_row_values(row)[WR_ID], 1);
}

int jwm_for_each_window(JwmRowFn fn, void *data) {
    if (!jwm_table() || jwm_state.count == 0) return 0;
    int row = 0;
    for (;;) {
        int result = fn(row, data);
        if (result) return result;
        row = jwm_neighbour_row(row, JWM_TB);
        if (row == 0) return result;
    }
}

void jwm_end_search(int code) {
    if (jwm_state.prompt != JWM_PROMPT_SEARCH) return;
    (void)code;  // the prompt keeps no typed text of its own: every code discards it
    jwm_state.prompt = 0;
    jwm_search_prompt_message.clear();
    if (jwm_table() && jwm_state.count > 0) {
        if (QwHwnd h = (QwHwnd)(uint32_t)jwm_row_values(0)[WR_HWND]) qw_invalidate_rect(h, nullptr, false);
    }
}

void jwm_end_mode(int reason) {
    Word *t = jwm_table();
    if (!t) return;
    if (reason != 0) {
        int32_t owner_id = (int32_t)t[WT_MARK_OWNER];
        int owner = owner_id == MARK_OWNER_NONE ? jwm_state.current : jwm_row_of_id(owner_id);
        if (owner >= 0) {
            int saved = jwm_state.current;
            jwm_state.current = owner;
            int kind = jwm_window_kind(owner);
            jwm_with_ref(owner, [&](EditWindowRef *r) {
                WindowKindOps[kind].end_mode(r, reason);
                return 0;
            });
            jwm_state.current = saved;
        }
        if (reason == 1 || reason == 2) jwm_table()[WT_MARK_OWNER] = MARK_OWNER_NONE;
    } else {
        int32_t owner_id = (int32_t)t[WT_MARK_OWNER];
        int cur = jwm_state.current;
        if (owner_id != MARK_OWNER_NONE && (cur < 0 || jwm_row_values(cur)[WR_ID] != owner_id))
            jwm_end_mode(1);
        jwm_table()[WT_MARK_OWNER] = cur < 0 ? (Word)(uint32_t)-1
                                             : (Word)(uint32_t)jwm_row_values(cur)[WR_ID];
    }
    ws_select_heap(4);
}

int jwm_colouring_on(int id) {
    int row = jwm_row_of_id(id);
    int kind = jwm_window_kind(row);
    int32_t settings = jwm_colour_settings_hook();
    if (kind == WINDOW_KIND_SESSION) return (settings & 2) != 0;
    if (kind == WINDOW_KIND_TRACER) return (settings & 4) != 0;
    Word rec = jwm_refs()[WT_REFS_PER_ROW * row];
    if (rec && editrec_int(ws_ptr(rec), ER_COLOURING) == 0) return 0;
    return (settings & 1) != 0;
}

int (*jwm_screen_read_hook)();
void (*jwm_find_buttons_hook)();

int32_t jwm_focus_changed(int32_t hwnd) {
    if (!jwm_table()) return 0;
    int old = jwm_state.current;
    int32_t previous = old >= 0 && old < jwm_state.count ? jwm_row_values(old)[WR_HWND] : 0;
    if (old >= 0 && old < jwm_state.count) jwm_leave_row(old);
    jwm_state.current = jwm_index_of_hwnd(hwnd);
    if (jwm_find_buttons_hook) jwm_find_buttons_hook();
    if (!(jwm_screen_read_hook && jwm_screen_read_hook())) jwm_place_caret(jwm_state.insert_mode + 1);
    return previous;
}

void jwm_broadcast_command(int code) {
    if (!jwm_table() || jwm_state.count == 0) return;
    int start = jwm_state.current >= 0 && jwm_state.current < jwm_state.count ? jwm_state.current : 0;
    int start_id = jwm_row_values(start)[WR_ID];
    if (jwm_state.current >= 0) jwm_leave_row(start);
    // Ids, not rows: a command may close its window or open another.
    std::vector<int> ids;
    for (int k = 0; k < jwm_state.count; k++) ids.push_back(jwm_row_values((start + k) % jwm_state.count)[WR_ID]);
    for (int id : ids) {
        int row = jwm_row_of_id(id);
        if (row < 0) continue;
        jwm_state.current = row;
        int kind = jwm_window_kind(row);
        Word out = 0;
        jwm_with_ref(row, [&](EditWindowRef *r) { return WindowKindOps[kind].command(r, code, &out); });
    }
    int back = jwm_row_of_id(start_id);
    jwm_state.current = back;
    if (back >= 0) jwm_can_activate(back);
}

int jwm_run_command(int row, int code) {
    int kind = jwm_window_kind(row);
    int id = jwm_row_values(row)[WR_ID];
    int old = jwm_state.current;
    int old_id = old >= 0 && old < jwm_state.count ? jwm_row_values(old)[WR_ID] : -1;
    if (old >= 0 && old < jwm_state.count) jwm_leave_row(old);
    jwm_state.current = row;
    Word out = 0;
    int result = jwm_with_ref(row, [&](EditWindowRef *r) { return WindowKindOps[kind].command(r, code, &out); });
    int now = jwm_row_of_id(id);
    if (now >= 0) jwm_leave_row(now);
    if (code != -84 && code != -3 && old_id >= 0) {
        int back = jwm_row_of_id(old_id);
        if (back >= 0) {
            jwm_state.current = back;
            jwm_can_activate(back);
        }
    }
    jwm_place_caret(jwm_state.insert_mode + 1);
    return result;
}

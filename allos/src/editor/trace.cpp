// Trace windows of the state indicator: which frames get a tracer, opening and closing them
// in step with the frames, and the executing-line highlight.
//
// Frames are found again by their place counted from the bottom of the frame list: opening a
// window allocates, and compaction moves frames, so no frame address is kept across it.
#include "editor/trace.h"

#include <string>
#include <vector>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/cursor.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/window/dialogs.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "ide/idewindows.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/host.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"
#include "sysfns/errtext.h"

const int TRACE_MAX_FRAMES = WT_MAX_ROWS;

static bool trace_single() {
    return ide_options.single_trace || (ide_remote_connected && ide_remote_connected());
}

// ---- Frames ----

bool trace_frame_is_fn(const Word *f) {
    return ws_kind(f) == BK_RECORD && frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS &&
           (frame_subtype(f) == FNF_SUSPENDED || frame_subtype(f) == FNF_RUNNING);
}
static bool trace_is_dfn(const Word *f) { return pi_is_dfn_frame(f) && !(f[DFN_FLAGS] & DFNF_DROP); }
bool trace_frame_is_level(const Word *f) { return trace_frame_is_fn(f) || trace_is_dfn(f); }
// Immediate execution, evaluated input and a thread's base end every walk.
static bool trace_ends_walk(const Word *f) {
    if (ws_kind(f) != BK_RECORD) return true;
    if (frame_class(f) == FC_BASE) return true;
    if (frame_class(f) == FC_FN && frame_subtype(f) == FNF_INPUT) return true;
    return frame_class(f) == FC_SERVICE && frame_subtype(f) == 0x49;
}
static Word *trace_older(const Word *f) { return ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr; }

Word *trace_top_level() {
    for (Word *f = pi_top_frame(); f; f = trace_older(f))
        if (trace_frame_is_level(f)) return f;
    return nullptr;
}

// The frame at place n counted from the bottom of the list (1 the oldest).
static Word *trace_frame_at(Word n) {
    Word depth = frame_list_depth();
    Word *f = pi_top_frame();
    for (Word i = depth; f && i > n; i--) f = trace_older(f);
    return f;
}

// The name a dfn frame's dfn was assigned to, or null (an unnamed dfn).
static Word *trace_dfn_entry(const Word *f) {
    if (!trace_is_dfn(f) || pi_kind(f[DFN_NAME]) != BK_SYMBOL) return nullptr;
    return sym_follow_alias(ws_ptr(f[DFN_NAME]));
}

// The frame's function: a defined function's body; for a dfn frame the value of its name when
// that is still the dfn the frame runs (else 0: nothing to show).
Word trace_level_function(const Word *f) {
    if (trace_frame_is_fn(f)) return f[FNW_FUNCTION];
    Word *entry = trace_dfn_entry(f);
    Word v = entry ? entry[SYM_VALUE] : 0;
    if (pi_kind(v) != BK_RECORD || pi_tag(ws_ptr(v)) != DFN_TYPE || ws_ptr(v)[DFN_LINE] != f[DFN_LINE]) return 0;
    return v;
}
Word *trace_level_entry(const Word *f) {
    Word fn = trace_level_function(f);
    if (!ws_is_block(fn)) return nullptr;
    return trace_frame_is_fn(f) ? fn_name_entry(fn) : trace_dfn_entry(f);
}
int trace_level_line(Word *f) {
    if (!trace_frame_is_fn(f)) return (int)si_frame_line(f);
    // A function stopped at its end (line 0) is shown leaving: past its last line.
    if (f[FNW_LINE_NO] == 0 && frame_subtype(f) == FNF_SUSPENDED)
        return (int)fn_line_count(ws_ptr(ws_ptr(f[FNW_FUNCTION])[FNH_BODY]));
    return (int)(int32_t)f[FNW_LINE_NO];
}

// What the tracer of an unnamed dfn's level shows: the level its code lies in (the defined
// function whose body holds the dfn, or the named dfn around it), under that level's name; 0
// when the dfn lies in no named function (one typed in the session: nothing to show).
static Word trace_unnamed_origin(Word *f, Word **entry) {
    *entry = nullptr;
    if (!trace_is_dfn(f) || trace_level_entry(f)) return 0;
    Word *origin = si_frame_origin(f, 1);
    if (!origin || origin == f || !trace_frame_is_level(origin)) return 0;
    Word *e = trace_level_entry(origin);
    if (!e) return 0;
    *entry = e;
    return trace_level_function(origin);
}

Word trace_level_shown(Word *f, Word **entry) {
    *entry = trace_level_entry(f);
    return *entry ? trace_level_function(f) : trace_unnamed_origin(f, entry);
}

// Calls visit on each level of the top of the stack under the budget rule (the first
// suspended function frame is still visited, the second ends the walk); visit answers false to
// stop.
template <class Visit> static void trace_walk_budget(Visit visit) {
    int suspended = 0;
    for (Word *f = pi_top_frame(); f; f = trace_older(f)) {
        if (trace_ends_walk(f)) return;
        if (!trace_frame_is_level(f)) continue;
        if (frame_is_suspended(f) && ++suspended > 1) return;
        if (!visit(f)) return;
    }
}

// The frames to trace, innermost first, as places from the bottom; answers their number.
static int trace_collect_frames(Word *places) {
    int n = 0;
    Word depth = frame_list_depth(), at = depth + 1;
    int suspended = 0;
    for (Word *f = pi_top_frame(); f; f = trace_older(f)) {
        at--;
        if (trace_ends_walk(f)) break;
        if (!trace_frame_is_level(f)) continue;
        if (frame_is_suspended(f) && ++suspended > 1) break;
        if (frame_window(f)) {
            if (!frame_is_suspended(f)) break;
            continue;
        }
        // An unnamed dfn shows the function its code lies in, at the dfn's line; one that
        // lies in no named function gets no tracer.
        Word *shown_entry;
        if (!trace_level_shown(f, &shown_entry)) continue;
        if (n < TRACE_MAX_FRAMES) places[n++] = at;
    }
    return n;
}

// "WINDOW LIMIT": the window manager's own failure, before anything opens.
static void trace_check_limit(int listed) {
    bool full = trace_single() ? jwm_state.count >= WT_MAX_ROWS - 1 : jwm_state.count + listed >= WT_MAX_ROWS;
    if (!full) return;
    reg_restore(REG_LARG, 6);
    qw_message_box(QwHwnd{}, u"WINDOW LIMIT", u"", 0);
    jwm_window_limit_hook();
    err_raise(EN_LIMIT, 0, 0, "jade", 1);
}

// The function's name as the opener reads it in Rarg: qualified by its space unless that is root.
static void trace_name_to_rarg(Word *entry) {
    std::u16string name;
    Word *space = sym_owner_space(entry);
    if (space) {
        char16_t text[2048];
        size_t length = ns_display_name(ws_word(space), text, 2048);
        if (length > 0 && length < 2047 && !(text[0] == u'#' && length == 1)) name = std::u16string(text, length) + u".";
    }
    name += sym_name_u16(entry);
    slot_release(&Rarg());
    Rarg() = ws_word(pk_vector_from_wstr(name.c_str()));
}

static void trace_select_row(int row) {
    if (jwm_show_window_hook) jwm_show_window_hook(row);
    else jwm_state.current = row;
}

// One tracer for the frame at the place; its id written into the frame.
static void trace_open_frame(Word place, int focus) {
    Word *f = trace_frame_at(place);
    Word *entry;
    Word fn = trace_level_shown(f, &entry);
    int line = trace_level_line(f);
    // The frame's own function is shown, even when the name holds another value now.
    slot_release(&Rslt());
    Rslt() = ws_counted(fn);
    Word own = entry[2] & SYMF_EDIT;
    entry[2] &= ~SYMF_EDIT;
    LocalRoot held;
    roots_link(&held, ws_counted(ws_word(entry)));
    trace_name_to_rarg(entry);
    int id = 0;
    uint32_t en = err_guarded([&] {
        id = jedit_open_window(WINDOW_KIND_TRACER, line, 0, nullptr, 0, focus ? 0u : (uint32_t)EOF_HIDDEN_REUSE, 0);
    });
    // The name's own editor keeps its id, whatever happened.
    entry = ws_ptr(held.value);
    entry[2] = (entry[2] & ~SYMF_EDIT) | own;
    slot_release(&held.value);
    roots_unlink(&held);
    if (en) {
        err_raise_again(en);
    }
    slot_release(&Rslt());
    frame_set_window(trace_frame_at(place), id);
}

// The newest level a tracer can show: an unnamed dfn's level in no named function is looked
// through.
static Word *trace_top_shown_level() {
    Word *entry;
    for (Word *f = pi_top_frame(); f; f = trace_older(f)) {
        if (trace_ends_walk(f)) return nullptr;
        if (trace_frame_is_level(f) && trace_level_shown(f, &entry)) return f;
    }
    return nullptr;
}

void trace_close_stale() {
    if (!jwm_table()) return;
    std::vector<int> gone;
    for (int row = 1; row < jwm_state.count; row++) {
        int id = jwm_row_values(row)[WR_ID];
        if (jwm_window_kind(row) == WINDOW_KIND_TRACER && !threads_find_traced(id)) gone.push_back(id);
    }
    for (int id : gone)
        if (jwm_row_of_id(id) >= 0) jwm_close_by_id(id, 1);
}

int trace_open_stack(int focus) {
    reg_save(REG_LARG, 6);
    trace_close_stale();
    Word places[TRACE_MAX_FRAMES];
    int n = trace_collect_frames(places);
    trace_check_limit(n);
    // One tracer under SingleTrace: the top level's, when it has none (the opener moves it
    // there from a level below).
    if (trace_single() && n > 0) n = trace_frame_at(places[0]) == trace_top_shown_level() ? 1 : 0;
    for (int i = 0; i < n; i++) trace_open_frame(places[i], focus);
    if (n == 0) trace_mark_open(1, focus);
    else {
        int row = jwm_row_of_id(frame_window(trace_frame_at(places[0])));
        if (row > 0) trace_select_row(row);
    }
    trace_sync_all();
    reg_restore(REG_LARG, 6);
    // The thread of the traced levels is the one the session talks to, and the Threads
    // debugger's list follows.
    if (jwm_traced_window() != 0) {
        thread_mark(thread_current_tid());
        if (!ide_options.classic_mode) threads_focus_thread(0);
    }
    return n > 0;
}

// The suspension last declined: the stack's depth then and the errors reported until then (a
// new error at the same depth is a new suspension).
static Word trace_declined_depth;
static int trace_declined_errors;
void trace_open_suspension() {
    if (!jedit_ide_mode || !jwm_table()) return;
    if (jwm_state.tracers > 0) trace_close_stale();
    Word *top = trace_top_level();
    if (!top || !frame_is_suspended(top) || frame_window(top)) return;
    Word depth = frame_list_depth();
    if (depth == trace_declined_depth && host_reported_errors == trace_declined_errors) return;
    if (!trace_stack_confirm()) {
        trace_declined_depth = depth;
        trace_declined_errors = host_reported_errors;
        return;
    }
    trace_declined_depth = 0;
    trace_open_stack(focus_trace_on_error());
}

void trace_sync_all() {
    trace_walk_budget([](Word *f) {
        trace_sync_frame(f, trace_level_line(f));
        return true;
    });
}

// Closes the tracers of the running levels from the top down to the first suspended one; with
// top_resumes the top level counts as running.
static void trace_close_from_top(bool top_resumes) {
    if (!jwm_table()) return;
    // The first level met is the top one (frames are found again by place: closing moves them).
    bool first = true;
    for (Word depth = frame_list_depth(), place = depth; place > 0; place--) {
        Word *f = trace_frame_at(place);
        if (!f || trace_ends_walk(f)) break;
        if (!trace_frame_is_level(f)) continue;
        bool resumes = top_resumes && first;
        first = false;
        if (frame_is_suspended(f) && !resumes) break;
        int id = frame_window(f);
        if (!id) continue;
        frame_set_window(f, 0);
        if (jwm_row_of_id(id) >= 0) jwm_close_by_id(id, 1);
    }
}

void trace_close_running() { trace_close_from_top(false); }
void trace_close_resumed() { trace_close_from_top(true); }

void trace_level_popped(int id) {
    if (!jwm_table() || jwm_row_of_id(id) < 0) return;
    // A function's return holds its result in the registers while its frame goes.
    reg_save(1, 8);
    frame_push_mark();
    err_guarded([&] { jedit_trace_frame_popped(id); });
    frame_pop_mark();
    reg_restore(1, 8);
}

void trace_mark_open(int mark, int select) {
    if (!mark || !select) return;
    for (Word *f = pi_top_frame(); f; f = trace_older(f)) {
        if (!trace_frame_is_level(f)) continue;
        int row = jwm_row_of_id(frame_window(f));
        if (row <= 0) continue;
        QwHwnd h = (QwHwnd)jwm_row_values(row)[WR_HWND];
        if (h && qw_is_iconic(qw_get_ancestor_root(h))) qw_show_window(qw_get_ancestor_root(h), SW_RESTORE);
        trace_select_row(row);
        return;
    }
}

// The row of the first (or last) frame with a window, walking from the top.
static int trace_window_row(bool outermost) {
    int id = 0;
    for (Word *f = pi_top_frame(); f; f = trace_older(f)) {
        if (!trace_frame_is_level(f) || !frame_window(f)) continue;
        id = frame_window(f);
        if (!outermost) break;
    }
    if (!id) return 0;
    return jwm_row_of_id(id);
}
int jwm_traced_window() { return trace_window_row(false); }
int jwm_outer_traced_row() { return trace_window_row(true); }

int jwm_is_traced(int id) {
    int row = jwm_row_of_id(id);
    if (row < 0) jwm_bad_row(row);
    if (jwm_window_kind(row) == WINDOW_KIND_TRACER) return 1;
    return threads_find_traced(id) ? 1 : 0;
}

int jwm_show_traced(int bound, int show) {
    for (int row = 1; row < jwm_state.count; row++) {
        if (bound >= 0 ? row <= bound : row >= -bound) continue;
        if (!jwm_is_traced(jwm_row_values(row)[WR_ID])) continue;
        QwHwnd h = (QwHwnd)jwm_row_values(row)[WR_HWND];
        if (!h) continue;
        QwHwnd form = qw_get_ancestor_root(h);
        bool visible = qw_is_window_visible(form);
        if (show && !visible) qw_show_window(form, SW_SHOWNOACTIVATE);
        if (!show && visible) qw_show_window(form, SW_HIDE);
    }
    return 1;
}

// ---- The executing line ----

void trace_sync_frame(Word *frame, int line) {
    int id = frame_window(frame);
    int row = id ? jwm_row_of_id(id) : -1;
    if (row < 0) return;
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, row);
    Word *rec = editref_record(&ref);
    int count = editrec_int(rec, ER_LINE_COUNT);
    int target = line + editrec_int(rec, ER_HEADER_OFFSET);
    if (target > count - 1) target = count - 1;
    if (target < 0) target = 0;
    if (jedit_remote_send) jedit_remote_send("SetHighlightLine", id, target);
    jedit_set_cursor(&ref, target, 0);
    rec = editref_record(&ref);
    editrec_set_int(rec, ER_HILITE_START, target);
    editrec_set_int(rec, ER_HILITE_LEN, 1);
    editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
    // A view less than a row high still shows part of one: the line goes there.
    int rows = editrec_int(rec, ER_VIS_ROWS);
    int top = scroll_origin_for(editrec_int(rec, ER_TOP_LINE), target, rows > 1 ? rows : 1, count, 1);
    if (top < 0) top = 0;
    if (top != editrec_int(rec, ER_TOP_LINE)) {
        editrec_set_int(rec, ER_TOP_LINE, top);
        editrec_set_int(rec, ER_CHANGED, 1);
        if (editrec_int(rec, ER_MODIFIED)) jedit_post_status(rec, 3);
        jedit_invalidate(rec);
    }
    jedit_scroll_to_cursor(&ref, 0);
    jedit_store_caret(&ref);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
}

// The command handler of trace windows: stepping, moving the execution line, resuming, quitting
// suspended functions and switching a tracer into an editor; cursor moves over the read-only
// text go to the editor's own motions.
#include "editor/tracecmd.h"
#include "editor/tracestep.h"

#include "core/aplmain.h"
#include "core/cutback.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/command.h"
#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/load.h"
#include "editor/marks.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/select.h"
#include "editor/smallops.h"
#include "editor/trace.h"
#include "editor/wintable.h"
#include "editor/status.h"
#include "err.h"
#include "gui/windows/statusind.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "ide/idewindows.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "session/selection.h"
#include "session/dlgsub.h"
#include "sysfns/profile.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"

const int TRACECMD_QUIT_ERROR = 32774;

static Word *tracecmd_rec(EditWindowRef *ref) { return editref_record(ref); }
static int tracecmd_id(EditWindowRef *ref) { return jwm_id_of_record(tracecmd_rec(ref)); }

static void tracecmd_beep() { qw_message_beep(0); }

// The window's frame is the top level of the state indicator.
static bool tracecmd_on_top(Word *frame) { return frame && frame == trace_top_level(); }

// The tail most commands end with: the cursor kept in view and the caret stored.
static int tracecmd_tail(EditWindowRef *ref) {
    jedit_scroll_to_cursor(ref, 0);
    jedit_store_caret(ref);
    return 0;
}

bool jedit_cursor_on_blank(EditWindowRef *ref) {
    Word *rec = tracecmd_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE), col = editrec_int(rec, ER_CURSOR_COL);
    Word text = jedit_line_at(ref, line);
    if (!ws_is_block(text)) return true;
    const char32_t *c = (const char32_t *)ws_array_data(ws_ptr(text));
    int64_t n = (int64_t)ws_array_count(ws_ptr(text));
    if (col >= n) return true;
    return c[col] == U' ' && (col == 0 || c[col - 1] == U' ');
}

// The last line BK wraps to: of the function's own lines (its block when it is defined in a
// script), else of the window's text.
static int tracecmd_last_line(const Word *rec, const Word *frame) {
    if (trace_frame_is_fn(frame) && pi_kind(frame[FNW_FUNCTION]) == BK_FNBODY)
        return (int)fn_line_count(ws_ptr(ws_ptr(frame[FNW_FUNCTION])[FNH_BODY])) - 1;
    return editrec_int(rec, ER_LINE_COUNT) - 1;
}

// BK and FD: the frame's line moved by one and shown.
static void tracecmd_move_line(EditWindowRef *ref, Word *frame, int step) {
    int line = (int)(int32_t)(trace_frame_is_fn(frame) ? frame[FNW_LINE_NO] : si_frame_line(frame));
    int last = tracecmd_last_line(tracecmd_rec(ref), frame);
    line += step;
    if (line < 0) line = last;
    if (line > last) line = last;
    frame_set_line(frame, (Word)line);
    if (trace_frame_is_fn(frame)) interp_flags[IFB_SKIP_COND] = 1;
    trace_sync_frame(frame, line);
}

// ---- Switching to editing ----

int jedit_window_edits_class(int id, Word *entry) {
    int row = jwm_row_of_id(id);
    if (row <= 0 || !entry) return 0;
    Word *rec = ws_ptr(jwm_record_word(row));
    if (!(editrec_int(rec, ER_KIND_FLAGS) & EK_SCRIPTS) || !ws_is_block(rec[ER_NAME])) return 0;
    Word value = ws_ptr(rec[ER_NAME])[SYM_VALUE];
    Word *space = ws_is_block(value) ? ns_space_of(value) : nullptr;
    Word *owner = sym_owner_space(entry);
    return space && owner && ns_is_within(ws_word(owner), ws_word(space)) ? id : 0;
}

struct TracecmdClassSearch {
    Word *entry;
    int id;
};
static int tracecmd_class_row(int row, void *data) {
    TracecmdClassSearch *s = (TracecmdClassSearch *)data;
    if (jwm_window_kind(row) != WINDOW_KIND_EDITOR) return 0;
    s->id = jedit_window_edits_class(jwm_row_values(row)[WR_ID], s->entry);
    return s->id != 0;
}

int jedit_class_editor_of(Word fn) {
    TracecmdClassSearch s = {ws_is_block(fn) ? fn_name_entry(fn) : nullptr, 0};
    if (!s.entry || !jwm_table()) return 0;
    jwm_for_each_window(tracecmd_class_row, &s);
    return s.id;
}

static int tracecmd_refuse(const char32_t *text) {
    msg_box_utf32(text, 80);
    return 0;
}

int trace_start_edit(EditWindowRef *ref, int raise) {
    Word *top = trace_top_level();
    // A dfn is followed to the function it is shown in: its own name's, or the one its code
    // lies in.
    Word *entry = nullptr;
    Word fn = top ? trace_level_shown(top, &entry) : 0;
    if (!ws_is_block(fn)) return 0;
    int id = tracecmd_id(ref);
    if (frame_window(top) != id) return tracecmd_refuse(U"Can't Edit: Function is not at the top of the call stack");
    if (!entry || entry[SYM_VALUE] != fn) {
        if (pi_is_dfn_frame(top)) return 0;  // a dfn's changed name says nothing
        return tracecmd_refuse(U"Can't Edit: The value of the name has changed");
    }
    if (entry[2] & SYMF_EDIT) return tracecmd_refuse(U"Can't Edit: Function is already being edited");
    int editor = jedit_class_editor_of(fn);
    if (editor != 0 && editor != id) return tracecmd_refuse(U"Can't Edit: The function's class is already being edited");
    Word *rec = tracecmd_rec(ref);
    editrec_set_int(rec, ER_START_LINE, editrec_int(rec, ER_CURSOR_LINE));
    editrec_set_int(rec, ER_START_COL, editrec_int(rec, ER_CURSOR_COL));
    jwm_set_kind(jwm_row_of_id(id), WINDOW_KIND_EDITOR);  // tells the remote IDE too
    rec = tracecmd_rec(ref);
    editrec_set_int(rec, ER_READ_ONLY, editrec_int(rec, ER_READ_ONLY) & RO_OPENED);
    QwHwnd h = (QwHwnd)editrec_int(rec, ER_HWND);
    QwHwnd form = h ? qw_get_ancestor_root(h) : 0;
    bool docked_or_zoomed = form && (form != h ? qw_is_zoomed(form) || qw_get_parent(form) : false);
    if (!ide_options.single_trace && !docked_or_zoomed) jedit_initial_size(ref, 0);
    rec = tracecmd_rec(ref);
    editrec_set_int(rec, ER_TRACE_RETURN, editrec_int(rec, ER_HILITE_START) + 1);
    editrec_set_int(rec, ER_HILITE_LEN, 0);
    editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
    if (raise && form) qw_set_active_window(form);
    jedit_apply_size(ref, 1, 1);
    return 1;
}

void tracer_leave(EditWindowRef *ref) {
    if (!jedit_frame_suspended(ref)) editrec_set_int(tracecmd_rec(ref), ER_GUTTER_REPAINT, 1);
}

// ---- Ending a pending mode ----

void jedit_delete_highlighted(EditWindowRef *ref) {
    jedit_close_line(ref);
    Word *rec = tracecmd_rec(ref);
    int first = editrec_int(rec, ER_HILITE_START), n = editrec_int(rec, ER_HILITE_LEN);
    if (n < 0) {
        // Upwards from the highlight line: as many lines starting that much earlier.
        first += n;
        n = -n;
        if (first < 0) {
            n += first;
            first = 0;
        }
    }
    if (n == 0) {
        if (editrec_int(rec, ER_LINE_COUNT) == 0) return;
        first = editrec_int(rec, ER_CURSOR_LINE);
        n = 1;
    }
    int count = editrec_int(tracecmd_rec(ref), ER_LINE_COUNT);
    if (first >= count) return;
    if (n > count - first) n = count - first;
    jedit_cut_lines(ref, first, n);
    lines_unshare();
    jedit_insert_lines(ref, first);
    Word &open = root_slot(OPEN_LINE_SLOT);
    slot_release(&open);
    open = Larg();
    Larg() = 0;
}

void editor_end_mode(EditWindowRef *ref, int reason) {
    if (reason == 3) {
        jedit_delete_highlighted(ref);
        return;
    }
    if (reason == 1) {
        jedit_drop_selection(ref);
        Word *rec = tracecmd_rec(ref);
        editrec_set_int(rec, ER_HILITE_LEN, 0);
        editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
    } else if (reason == 2) {
        jedit_later.delete_block(ref);
        jedit_set_modified(ref, 1, 1);
    } else {
        return;
    }
    // A record without text yet (a window being made) has no cursor to show.
    if (!ws_is_block(tracecmd_rec(ref)[ER_LINES])) return;
    jedit_scroll_to_cursor(ref, 0);
    jedit_store_caret(ref);
}

// ---- Quitting ----

static void tracecmd_main_loop() { err_resume_main((uint32_t)-1); }
void (*trace_return_to_main)() = tracecmd_main_loop;

// QT, EP and AB: answers the command's result, or does not return.
static int tracecmd_quit(EditWindowRef *ref, int code, uint32_t previous, bool switched) {
    int id = tracecmd_id(ref);
    Word *frame = si_find_traced(pi_top_frame(), id);
    if (!frame) {
        tracecmd_beep();
        if (switched) thread_activate(previous);
        return 0;
    }
    int internal = 0;
    for (Word *f = ws_ptr(frame[3]); f && !trace_frame_is_level(f); f = ws_ptr(f[3])) {
        if (ws_kind(f) != BK_RECORD || frame_class(f) != FC_SERVICE) continue;
        int sub = frame_subtype(f);
        if (sub == 0x8E || sub == 0x8F) internal = TRACECMD_QUIT_ERROR;
        if (sub == 0xBF) {
            tracecmd_beep();
            if (switched) thread_activate(previous);
            return 0;
        }
    }
    if (si_cut_back_to(frame) != pi_top_frame()) tracecmd_beep();
    if (code == TK_AB && ide_options.single_trace) {
        jwm_close_by_id(id, 1);
        frame_set_window(pi_top_frame(), 0);
        si_cut_back_all();
        if (switched) thread_activate(previous);
        trace_return_to_main();
        return 1;
    }
    Word *top = pi_top_frame();
    frame_set_window(top, 0);
    if (trace_frame_is_fn(top)) {
        si_pop_fn_frame();
        while (pi_top_frame() && frame_class(pi_top_frame()) == FC_LOCALS) si_pop_locals();
    } else {
        dfn_frame_finish(prof_active);
    }
    reg_release_all();
    si_unwind_to_suspend(0);
    // The window follows the new top under SingleTrace, else it closes with its frame.
    if (jwm_row_of_id(id) >= 0) jedit_trace_frame_popped(id);
    jwm_refocus();
    qdq_refresh_status_fields(0);
    if (session_update_caption_hook) session_update_caption_hook();
    threads_focus_thread(-1);
    Word *now = trace_top_level();
    int row = now ? jwm_row_of_id(frame_window(now)) : -1;
    if (row > 0) {
        QwHwnd h = (QwHwnd)jwm_row_values(row)[WR_HWND];
        if (h && qw_is_window_visible(h)) {
            if (jwm_show_window_hook) jwm_show_window_hook(row);
            else jwm_state.current = row;
        }
    }
    if (internal) err_raise(TRACECMD_QUIT_ERROR, 0, 0, "jedit", 9956);
    Word *t = pi_top_frame();
    if (t && ws_kind(t) == BK_RECORD && frame_class(t) == FC_SERVICE && frame_subtype(t) == 0x13) {
        if (switched) thread_activate(previous);
        trace_return_to_main();
        return 1;
    }
    return 0;
}

// ---- Resuming ----

static void tracecmd_resume(int raise) {
    if (raise) {
        int row = jwm_traced_window();
        QwHwnd h = row > 0 ? (QwHwnd)jwm_row_values(row)[WR_HWND] : 0;
        if (h) qw_set_active_window(qw_get_ancestor_root(h));
    }
    thread_resume_traced(raise);
}
void (*trace_resume)(int raise) = tracecmd_resume;
void (*trace_resume_all)() = threads_resume_all;

// ---- The handler ----

// A non-empty text selection of the window dropped (its rows repainted).
void jedit_drop_selection(EditWindowRef *ref) {
    Word *rec = tracecmd_rec(ref);
    if (jedit_selection(rec)) sel_clear((QwHwnd)(uint32_t)editrec_int(rec, ER_HWND), true, false);
}

int jedit_on_key(EditWindowRef *ref, int code, Word *out) {
    int id = tracecmd_id(ref);
    uint32_t previous = thread_current_tid();
    int64_t owner = thread_of_trace_window(id, previous);
    bool switched = owner >= 0 && (uint32_t)owner != previous;
    if (switched) thread_activate((uint32_t)owner);
    auto back = [&](int result) {
        if (switched) thread_activate(previous);
        return result;
    };
    auto tail = [&]() {
        if (switched) thread_activate(previous);
        return tracecmd_tail(ref);
    };
    Word *frame = si_find_traced(pi_top_frame(), id);
    if (code >= KEY_RESIZE_FIRST && code <= KEY_RESIZE_LAST) {
        jedit_resize_step(ref, code);
        return tail();
    }
    switch (code) {
    case TK_SA: jedit_later.select_all(ref); return tail();
    case TK_MA:
        trace_close_resumed();
        trace_resume_all();
        if (out) *out = 0;
        return 1;
    case TK_CB: jedit_later.clear_all_marks(ref); return tail();
    case TK_RM:
        trace_close_resumed();
        trace_resume(1);
        if (out) *out = 0;
        return 1;
    case TK_BP: jedit_later.toggle_stop(ref); return tail();
    case TK_LN: case -28: jedit_invalidate(tracecmd_rec(ref)); return tail();
    case TK_NS: case TK_RC: jedit_cursor_right(ref, 0); return tail();
    case TK_NB: case TK_LC: jedit_cursor_left(ref); return tail();
    case TK_RW: jedit_word_right(ref); return tail();
    case TK_LW: jedit_word_left(ref); return tail();
    case TK_TC: case TK_ER:
        if (!tracecmd_on_top(frame)) {
            tracecmd_beep();
            return back(0);
        }
        if (frame_is_suspended(frame)) {
            if (out) *out = 0;
            jedit_drop_selection(ref);
            trace_step_ask(frame, code == TK_TC ? TRACE_STEP_INTO : TRACE_STEP_OVER);
            return 1;
        }
        return tail();
    case TK_ED: {
        int done = 0;
        Word *rec = tracecmd_rec(ref);
        if ((editrec_int(rec, ER_CURSOR_COL) == 0 && jedit_frame_suspended(ref)) || jedit_cursor_on_blank(ref))
            done = trace_start_edit(ref, 1);
        else done = jedit_later.edit_name_at_cursor(ref);
        if (done) return back(2);
        return tail();
    }
    case TK_PV: jedit_later.find_next(ref, 1); return tail();
    case TK_NX: jedit_later.find_next(ref, 0); return tail();
    case TK_ZM: jedit_zoom(ref); return tail();
    case TK_BK: case TK_FD:
        if (!tracecmd_on_top(frame)) {
            tracecmd_beep();
            return back(0);
        }
        tracecmd_move_line(ref, frame, code == TK_BK ? -1 : 1);
        jedit_drop_selection(ref);
        return back(0);
    case TK_CP: case TK_CT: jedit_later.copy_selection(ref); return tail();
    case TK_HO:
        if (frame) trace_sync_frame(frame, (int)(int32_t)(trace_frame_is_fn(frame) ? frame[FNW_LINE_NO] : si_frame_line(frame)));
        jedit_drop_selection(ref);
        return back(0);
    case TK_LL: jedit_line_start(ref); return tail();
    case TK_RL: jedit_line_end(ref); return tail();
    case TK_DL: case TK_UL: {
        Word *rec = tracecmd_rec(ref);
        int line = code == TK_DL ? editrec_int(rec, ER_LINE_COUNT) - 1 : 0;
        jedit_set_cursor(ref, line < 0 ? 0 : line, editrec_int(rec, ER_CURSOR_COL));
        return tail();
    }
    case TK_LS: jedit_screen_left(ref); return tail();
    case TK_RS: jedit_screen_right(ref); return tail();
    case TK_DS: jedit_page_down(ref); return tail();
    case TK_US: jedit_page_up(ref); return tail();
    case TK_DC: jedit_cursor_down(ref, 0); return tail();
    case TK_UC: jedit_cursor_up(ref); return tail();
    case TK_EP:
        if (jwm_traced_window() != jwm_row_of_id(id)) {
            tracecmd_beep();
            return back(0);
        }
        return tracecmd_quit(ref, code, previous, switched);
    case TK_AB: case TK_QT: return tracecmd_quit(ref, code, previous, switched);
    default:
        if ((code >= -79 && code <= -70) || code == -67 || code == -66) {
            jedit_select_move(ref, code);
            return tail();
        }
        return back(0);
    }
}

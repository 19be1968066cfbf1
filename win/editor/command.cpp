// The editor command dispatcher.
//
// Plan: a read-only window first sorts the code (most codes go to the tracer's handler); the
// rest are looked up in EditCommandTable, whose rows say how the command marks the window
// (edited, cursor only, refresh level, keep the scroll). The command and the common tail run
// under a guard: an error anywhere inside puts the window back into a sound state (open line
// released, histories discarded, cursor on the line it was on) and the command answers 0.
#include "editor/command.h"

#include <cstring>

#include "config.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/blockcmd.h"
#include "editor/colour.h"
#include "editor/editstatus.h"
#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/findrep.h"
#include "editor/fix.h"
#include "editor/gutter.h"
#include "editor/jade.h"
#include "editor/nameedit.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/load.h"
#include "editor/open.h"
#include "editor/outlinenav.h"
#include "editor/paste.h"
#include "editor/prompts.h"
#include "editor/select.h"
#include "editor/smallops.h"
#include "editor/trace.h"
#include "editor/undo.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/events/forms.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "ide/oview.h"
#include "memory/walks/wscheck.h"
#include "names/symtab.h"
#include "session/dlgsub.h"
#include "syserr.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"

static Word *cmd_rec(EditWindowRef *ref) { return editref_record(ref); }
static void cmd_beep() { qw_message_beep(0); }

// ---- The later parts' stand-ins ----

static void cmd_later_ref(EditWindowRef *) { cmd_beep(); }
static void cmd_later_ref_int(EditWindowRef *, int) { cmd_beep(); }
static int cmd_edit_name(EditWindowRef *ref) { return edit_name_at_cursor(ref, -1, -1); }
static void cmd_compile_check(EditWindowRef *ref) { jedit_compile_check(ref); }
static void cmd_goto_member_end(EditWindowRef *ref) { jedit_goto_node_end(ref, nullptr); }
// The selection, paste, marks, search and replace, compile check and colouring are built; the
// rest are stand-ins.
const JeditLaterOps JEDIT_LATER_STANDINS = {
    .copy_selection = jedit_copy_selection,
    .delete_selection = jedit_delete_selection_command,
    .paste = jedit_paste,
    .reformat = jedit_reformat,
    .tag = jedit_tag,
    .delete_block = jedit_delete_block,
    .move_block = jedit_move_block,
    .find_next = jedit_find_command,
    .replace_here = jedit_replace_command,
    .replace_all = jedit_replace_all,
    .edit_name_at_cursor = cmd_edit_name,
    .toggle_stop = jedit_toggle_stop,
    .clear_all_marks = jedit_clear_all_marks,
    .toggle_localisation = jedit_toggle_localisation,
    .comment_lines = jedit_comment_lines,
    .goto_line = cmd_later_ref,
    .edit_type = jedit_edit_type,
    .outline_toggle = jedit_toggle_fold_command,
    .outline_match = cmd_goto_member_end,
    .align_comments = jedit_align_comments_command,
    .select_all = jedit_select_all,
    .open_file = cmd_later_ref,
    .save_file = cmd_later_ref_int,
    .objprops_show = cmd_later_ref,
    .compile_check = cmd_compile_check,
    .recolour = newcol_refresh,
    .refresh_outline_pane = jedit_refresh_outline_pane,
};
JeditLaterOps jedit_later = JEDIT_LATER_STANDINS;

// ---- Small services ----

void jedit_trap_message() { msg_box_fmt("Trap"); }

void jedit_report_error(EditWindowRef *ref, uint32_t en) {
    static const char32_t WS_FULL[] = U"WS FULL", UNKNOWN[] = U"Unknown Error";
    if (en == EN_WS_FULL) msg_box_utf32(WS_FULL, 7);
    else msg_box_utf32(UNKNOWN, 13);
    jedit_invalidate(cmd_rec(ref));
}

void jedit_check_consistency(EditWindowRef *ref) {
    Word *rec = cmd_rec(ref);
    int count = editrec_int(rec, ER_LINE_COUNT);
    if (editrec_int(rec, ER_OPEN_LINE) >= count) sys_error(84);
    Word lines = rec[ER_LINES];
    if (!ws_is_block(lines) || (int64_t)ws_array_count(ws_ptr(lines)) != count) sys_error(83);
}

// A saved position: a record {link, 0, line, column} (kind 5, no references).
void jedit_push_position(EditWindowRef *ref) {
    Word *p = ws_alloc_words(7);
    memset(p + 1, 0, 6 * sizeof(Word));
    p[1] = 1;
    p[2] = 0x5005;
    Word *rec = cmd_rec(ref);
    p[3] = rec[ER_SAVED_POS];
    p[5] = (Word)editrec_int(rec, ER_CURSOR_LINE);
    p[6] = (Word)editrec_int(rec, ER_CURSOR_COL);
    rec[ER_SAVED_POS] = ws_word(p);
}

int jedit_pop_position(EditWindowRef *ref) {
    Word *rec = cmd_rec(ref);
    Word top = rec[ER_SAVED_POS];
    if (!ws_is_block(top)) return 0;
    Word *p = ws_ptr(top);
    int line = (int)p[5], col = (int)p[6];
    Word next = p[3];
    if (ws_is_block(next)) ws_add_ref(next);
    rec[ER_SAVED_POS] = next;
    slot_release(&top);
    jedit_goto_clamped(ref, line, col);
    return 1;
}


// The window goes back to tracing the frame it was opened over.
static int cmd_back_to_tracer(EditWindowRef *ref, int id) {
    Word *rec = cmd_rec(ref);
    int row = jwm_row_of_id(id);
    editrec_set_int(rec, ER_HILITE_LEN, 0);
    jwm_row_values(row)[WR_KIND] = WINDOW_KIND_TRACER;
    jwm_state.tracers++;
    jedit_close_line(ref);
    undo_discard_both(ref);
    int traced = editrec_int(cmd_rec(ref), ER_TRACE_RETURN);
    if (editrec_int(cmd_rec(ref), ER_KIND_FLAGS) == EK_FUNCTION) {
        // The function the window's level runs: a defined function's own, a named dfn level's
        // text from its frame (its name may hold a newer dfn by now), an unnamed dfn's the
        // function its code lies in.
        Word *frame = threads_find_traced(id);
        if (!frame) frame = jedit_innermost_traced_frame();
        Word fn = 0;
        if (frame && pi_is_dfn_frame(frame)) {
            Word *entry = nullptr;
            if (!trace_level_entry(frame)) fn = trace_level_shown(frame, &entry);
            if (!fn) fn = ws_word(frame);
        } else if (frame) {
            fn = trace_level_function(frame);
        }
        if (ws_is_block(fn)) jedit_function_text(ref, fn);
    }
    rec = cmd_rec(ref);
    jedit_refresh_at_least(rec, 4);
    editrec_set_int(rec, ER_WIDEST, 0);
    editrec_set_int(rec, ER_READ_ONLY, editrec_int(rec, ER_READ_ONLY) | RO_VALUE);
    jedit_update_caption(id);
    jedit_initial_size(ref, 1);
    jedit_apply_size(ref, 1, 1);
    rec = cmd_rec(ref);
    int count = editrec_int(rec, ER_LINE_COUNT);
    int line = (traced < count ? traced : count) - 1;
    if (line < 0) line = 0;
    jedit_set_cursor(ref, line, 0);
    rec = cmd_rec(ref);
    editrec_set_int(rec, ER_HILITE_START, line);
    editrec_set_int(rec, ER_HILITE_LEN, 1);
    editrec_set_int(rec, ER_TRACE_RETURN, 0);
    jedit_set_modified(ref, 1, 0);
    editrec_set_int(cmd_rec(ref), ER_GUTTER_REPAINT, 1);
    jedit_scroll_to_cursor(ref, 0);
    jedit_store_caret(ref);
    return 0;
}

int jedit_close(EditWindowRef *ref) {
    Word *rec = cmd_rec(ref);
    int id = jwm_id_of_record(rec);
    if (id < 0) return 0;
    if (editrec_int(rec, ER_TRACE_RETURN) != 0) return cmd_back_to_tracer(ref, id);
    if (jwm_state.modal_edits > 0 && editrec_int(rec, ER_EDITOR_CALLS) > 0) {
        if (--jwm_state.modal_edits == 0) {
            jedit_release_name(ref);
            WindowKindOps[WINDOW_KIND_EDITOR].leave(ref);
            jwm_remove_row(jwm_row_of_id(id), -5, 1);
            gui_flush_pending_updates(0);
            return 1;
        }
    }
    jedit_release_name(ref);
    jwm_close_by_id(id, 1);
    return 0;
}

Word jedit_line_at(EditWindowRef *ref, int line) {
    Word *rec = cmd_rec(ref);
    int count = editrec_int(rec, ER_LINE_COUNT);
    if (line < 0 || (line >= count && line != 0) || count == 0) return 0;
    return ws_word(jedit_line_text(rec, line));
}

void jedit_close_for_editor_call(EditWindowRef *ref, int reason) {
    Word *rec = cmd_rec(ref);
    int id = jwm_id_of_record(rec);
    if (reason != 2 || id < 0 || editrec_int(rec, ER_EDITOR_CALLS) == 0) return;
    jedit_release_name(ref);
    jwm_close_by_id(id, 1);
}

// ---- The dispatch table ----

enum EndAction { END_NONE = 0, END_FIX_CLOSE = 1, END_QUIT = 2 };

struct CmdState {
    int end;            // EndAction
    int fix_code;       // the code the fix runs with
    bool repaint;
    bool keep_scroll;
    bool done;          // returned early with result
    int result;
};

enum CmdFlags {
    CF_EDIT = 1,        // the text is marked modified and changed
    CF_CURSOR = 2,      // a cursor command: no repaint, the pending row repaint reset
    CF_NO_REPAINT = 4,
    CF_REFRESH = 8,     // refresh level at least 1
    CF_KEEP_SCROLL = 16,
};

typedef void (*CmdHandler)(EditWindowRef *ref, int code, CmdState *st);
struct EditCommandRow {
    int32_t code;
    CmdHandler handler;
    int flags;
};

static void cmd_nothing(EditWindowRef *, int, CmdState *) {}

// The save prompt for QT, EP and AB, and the end action it leads to.
static void cmd_prompt(EditWindowRef *ref, int code, CmdState *st) {
    int id = jwm_id_of_record(cmd_rec(ref));
    int answer = edit_close_prompt(id, code);
    if (answer == KEY_EP || answer == KEY_AB) {
        jedit_close_line(ref);
        st->end = END_FIX_CLOSE;
        st->fix_code = answer == KEY_EP && code == KEY_QT ? KEY_QT : code;
    } else if (answer == KEY_QT) {
        editrec_set_int(cmd_rec(ref), ER_HILITE_LEN, 0);
        jwm_end_mode(1);
        st->end = END_QUIT;
    }
}
static void cmd_ep(EditWindowRef *ref, int code, CmdState *st) {
    if (!jedit_pop_position(ref)) cmd_prompt(ref, code, st);
}
static void cmd_er(EditWindowRef *ref, int, CmdState *) {
    if (!editrec_int(cmd_rec(ref), ER_READ_ONLY)) jedit_enter(ref, ide_options.auto_indent);
}
static void cmd_uc(EditWindowRef *ref, int, CmdState *) { jedit_cursor_up(ref); }
static void cmd_dc(EditWindowRef *ref, int, CmdState *) { jedit_cursor_down(ref, 1); }
static void cmd_rc(EditWindowRef *ref, int, CmdState *) { jedit_cursor_right(ref, 1); }
static void cmd_lc(EditWindowRef *ref, int, CmdState *) { jedit_cursor_left(ref); }
static void cmd_lw(EditWindowRef *ref, int, CmdState *) { jedit_word_left(ref); }
static void cmd_rw(EditWindowRef *ref, int, CmdState *) { jedit_word_right(ref); }
static void cmd_select(EditWindowRef *ref, int code, CmdState *) { jedit_select_move(ref, code); }
static void cmd_us(EditWindowRef *ref, int, CmdState *) { jedit_page_up(ref); }
static void cmd_ds(EditWindowRef *ref, int, CmdState *) { jedit_page_down(ref); }
static void cmd_rs(EditWindowRef *ref, int, CmdState *) { jedit_screen_right(ref); }
static void cmd_ls(EditWindowRef *ref, int, CmdState *) { jedit_screen_left(ref); }
static void cmd_ul(EditWindowRef *ref, int, CmdState *) { jedit_text_start(ref); }
static void cmd_dl(EditWindowRef *ref, int, CmdState *) { jedit_text_end(ref); }
static void cmd_rl(EditWindowRef *ref, int, CmdState *) { jedit_line_end(ref); }
static void cmd_ll(EditWindowRef *ref, int, CmdState *) { jedit_line_start(ref); }
static void cmd_ho(EditWindowRef *ref, int, CmdState *) { jedit_goto_start(ref); }
static void cmd_ct(EditWindowRef *ref, int, CmdState *) {
    if (jedit_later.copy_selection(ref)) jedit_later.delete_selection(ref);
}
static void cmd_pt(EditWindowRef *ref, int code, CmdState *) {
    jedit_later.paste(ref, code == -22 ? 3 : code == -99 ? 2 : 1);
}
static void cmd_ii(EditWindowRef *ref, int, CmdState *) { jedit_insert_space(ref); }
static void cmd_di(EditWindowRef *ref, int, CmdState *) { jedit_delete_char(ref); }
static void cmd_dp(EditWindowRef *ref, int, CmdState *) { jedit_type_char(ref, KEY_DP); }
static void cmd_db(EditWindowRef *ref, int, CmdState *) { jedit_backspace(ref); }
static void cmd_rd(EditWindowRef *ref, int, CmdState *) { jedit_later.reformat(ref); }
static void cmd_tg(EditWindowRef *ref, int, CmdState *) { jedit_later.tag(ref); }
static void cmd_dk(EditWindowRef *ref, int, CmdState *) { jedit_later.delete_block(ref); }
static void cmd_op(EditWindowRef *ref, int, CmdState *) { jedit_open_line(ref, 0); }
static void cmd_cp(EditWindowRef *ref, int, CmdState *) { jedit_later.copy_selection(ref); }
static void cmd_mv(EditWindowRef *ref, int code, CmdState *) { jedit_later.move_block(ref, code == -80); }
static void cmd_fd(EditWindowRef *ref, int, CmdState *) { jedit_undo_step(ref, 0); }
static void cmd_bk(EditWindowRef *ref, int, CmdState *) { jedit_undo_step(ref, 1); }
static void cmd_nx(EditWindowRef *ref, int code, CmdState *) { jedit_later.find_next(ref, code == -40); }
static void cmd_rt(EditWindowRef *ref, int, CmdState *) {
    jedit_later.replace_here(ref);
    jedit_close_line(ref);
}
static void cmd_ra(EditWindowRef *ref, int, CmdState *) { jedit_later.replace_all(ref); }
static void cmd_ed(EditWindowRef *ref, int, CmdState *st) {
    if (jedit_later.edit_name_at_cursor(ref)) {
        st->done = true;
        st->result = 2;
    }
}
static void cmd_fx(EditWindowRef *ref, int code, CmdState *) { jedit_fix_and_stay(ref, code); }
static void cmd_ln(EditWindowRef *ref, int, CmdState *) {
    jedit_invalidate(cmd_rec(ref));
    jedit_set_modified(ref, 1, 0);
}
static void cmd_dh(EditWindowRef *ref, int, CmdState *) { jedit_later.delete_selection(ref); }
static void cmd_bp(EditWindowRef *ref, int, CmdState *) { jedit_later.toggle_stop(ref); }
static void cmd_ht(EditWindowRef *ref, int, CmdState *) { jedit_tab(ref); }
static void cmd_th(EditWindowRef *ref, int, CmdState *) {
    Word *rec = cmd_rec(ref);
    int c = editrec_int(rec, ER_CURSOR_COL), stops = ide_options.tab_stops;
    if (c > 0 && stops > 0) jedit_set_cursor(ref, editrec_int(rec, ER_CURSOR_LINE), ((c - 1) / stops) * stops);
}
static void cmd_cb(EditWindowRef *ref, int, CmdState *) { jedit_later.clear_all_marks(ref); }
static void cmd_pr(EditWindowRef *ref, int, CmdState *) {
    if (jedit_fix_and_stay(ref, KEY_FX)) jedit_later.objprops_show(ref);
}
static void cmd_tl(EditWindowRef *ref, int, CmdState *) { jedit_later.toggle_localisation(ref); }
static void cmd_ua(EditWindowRef *ref, int, CmdState *) { jedit_undo_all(ref); }
static void cmd_ao(EditWindowRef *ref, int code, CmdState *) { jedit_later.comment_lines(ref, code == -94); }
static void cmd_gl(EditWindowRef *ref, int, CmdState *) { jedit_later.goto_line(ref); }
static void cmd_ch(EditWindowRef *ref, int, CmdState *) { jedit_later.edit_type(ref); }
static void cmd_to(EditWindowRef *ref, int, CmdState *) { jedit_later.outline_toggle(ref); }
static void cmd_mo(EditWindowRef *ref, int, CmdState *) { jedit_later.outline_match(ref); }
static void cmd_s1(EditWindowRef *ref, int code, CmdState *st) {
    editrec_set_int(cmd_rec(ref), ER_MODIFIED, editrec_int(cmd_rec(ref), ER_MODIFIED) | 1);
    jedit_close_line(ref);
    st->end = END_FIX_CLOSE;
    st->fix_code = code;
}
static void cmd_rz(EditWindowRef *ref, int, CmdState *) { jedit_set_modified(ref, 1, 1); }
static void cmd_ac(EditWindowRef *ref, int, CmdState *) { jedit_later.align_comments(ref); }
static void cmd_sa(EditWindowRef *ref, int, CmdState *) { jedit_later.select_all(ref); }
static void cmd_of(EditWindowRef *ref, int, CmdState *) {
    jedit_later.open_file(ref);
    jedit_update_caption(jwm_id_of_record(cmd_rec(ref)));
}
static void cmd_fs(EditWindowRef *ref, int code, CmdState *) {
    jedit_later.save_file(ref, code == -115);
    jedit_update_caption(jwm_id_of_record(cmd_rec(ref)));
}
static void cmd_resize(EditWindowRef *ref, int code, CmdState *) { jedit_resize_step(ref, code); }

static const EditCommandRow EditCommandTable[] = {
    {-1, cmd_nothing, 0},                       // WI
    {-3, cmd_prompt, 0},                        // QT
    {-4, cmd_er, 0},                            // ER
    {-7, cmd_ep, 0},                            // EP
    {-8, cmd_uc, CF_CURSOR}, {-9, cmd_dc, CF_CURSOR},
    {-10, cmd_rc, CF_CURSOR}, {-46, cmd_rc, CF_CURSOR},
    {-11, cmd_lc, CF_CURSOR}, {-45, cmd_lc, CF_CURSOR},
    {-68, cmd_lw, CF_CURSOR}, {-69, cmd_rw, CF_CURSOR},
    {-66, cmd_select, CF_NO_REPAINT}, {-67, cmd_select, CF_NO_REPAINT},
    {-70, cmd_select, CF_NO_REPAINT}, {-71, cmd_select, CF_NO_REPAINT},
    {-72, cmd_select, CF_NO_REPAINT}, {-73, cmd_select, CF_NO_REPAINT},
    {-74, cmd_select, CF_NO_REPAINT}, {-75, cmd_select, CF_NO_REPAINT},
    {-76, cmd_select, CF_NO_REPAINT}, {-77, cmd_select, CF_NO_REPAINT},
    {-78, cmd_select, CF_NO_REPAINT}, {-79, cmd_select, CF_NO_REPAINT},
    {-12, cmd_us, CF_NO_REPAINT}, {-13, cmd_ds, CF_NO_REPAINT},
    {-14, cmd_rs, CF_NO_REPAINT}, {-15, cmd_ls, CF_NO_REPAINT},
    {-16, cmd_ul, CF_NO_REPAINT}, {-17, cmd_dl, CF_NO_REPAINT},
    {-18, cmd_rl, CF_NO_REPAINT}, {-19, cmd_ll, CF_NO_REPAINT},
    {-20, cmd_ho, 0},
    {-21, cmd_ct, CF_EDIT},
    {-22, cmd_pt, CF_EDIT},
    {-24, cmd_ii, CF_EDIT},
    {-25, cmd_di, CF_EDIT | CF_REFRESH},
    {-26, cmd_dp, CF_EDIT | CF_REFRESH},
    {-27, cmd_db, CF_EDIT | CF_REFRESH},
    {-28, cmd_rd, CF_EDIT | CF_KEEP_SCROLL},
    {-29, cmd_tg, 0},
    {-30, cmd_dk, CF_EDIT},
    {-31, cmd_op, CF_EDIT},
    {-32, cmd_cp, 0},
    {-33, cmd_mv, CF_EDIT},
    {-34, cmd_fd, CF_EDIT},
    {-35, cmd_bk, CF_EDIT},
    {-39, cmd_nx, CF_NO_REPAINT}, {-40, cmd_nx, CF_NO_REPAINT},
    {-41, cmd_rt, CF_EDIT},
    {-42, cmd_ra, CF_EDIT},
    {-43, cmd_ed, 0},
    {-51, cmd_fx, 0}, {-104, cmd_fx, 0},
    {-52, cmd_ln, CF_NO_REPAINT},
    {-80, cmd_mv, CF_EDIT},
    {-81, cmd_dh, CF_EDIT},
    {-83, cmd_bp, CF_CURSOR},
    {-84, cmd_prompt, 0},
    {-85, cmd_ht, CF_EDIT | CF_REFRESH},
    {-86, cmd_th, CF_EDIT},
    {-88, cmd_cb, 0},
    {-89, cmd_pr, 0},
    {-92, cmd_tl, CF_EDIT},
    {-93, cmd_ua, CF_EDIT},
    {-94, cmd_ao, 0}, {-95, cmd_ao, 0},
    {-96, cmd_gl, 0},
    {-97, cmd_ch, 0},
    {-99, cmd_pt, CF_EDIT}, {-100, cmd_pt, CF_EDIT},
    {-101, cmd_to, CF_NO_REPAINT}, {-102, cmd_mo, CF_NO_REPAINT},
    {-103, cmd_s1, 0},
    {-110, cmd_rz, 0},
    {-111, cmd_ac, 0},
    {-112, cmd_sa, 0},
    {-113, cmd_of, 0},
    {-114, cmd_fs, 0}, {-115, cmd_fs, 0},
    {-1015, cmd_resize, 0}, {-1014, cmd_resize, 0}, {-1013, cmd_resize, 0}, {-1012, cmd_resize, 0},
};

static const EditCommandRow *cmd_row(int code) {
    for (const EditCommandRow &r : EditCommandTable)
        if (r.code == code) return &r;
    return nullptr;
}

// ---- Read-only routing ----

// -1: handle below; otherwise the command's result.
static int cmd_read_only_route(EditWindowRef *ref, int code, Word *out) {
    Word *rec = cmd_rec(ref);
    switch (code) {
    case -110: case -102: case -101: case -43: case -20:
    case -66: case -67: case -70: case -71: case -72: case -73:
    case -74: case -75: case -76: case -77: case -78: case -79:
        return -1;
    case -92: case -44: case -35: case -34: case -21: return 0;
    case -88: jedit_later.clear_all_marks(ref); return -1;
    case -52: jedit_invalidate(rec); return -1;
    case -4: jedit_enter_readonly(ref); return -1;
    case -84: case -7: case -3: return (editrec_int(rec, ER_READ_ONLY) & RO_FORMAT) ? 0 : -1;
    default: return WindowKindOps[WINDOW_KIND_TRACER].command(ref, code, out);
    }
}

// ---- The handler ----

// The common tail and the end action; answers the command's result.
static int cmd_tail(EditWindowRef *ref, CmdState *st, int entry_line) {
    Word *rec = cmd_rec(ref);
    if (editrec_int(rec, ER_REFRESH) != 0) jedit_later.compile_check(ref);
    jedit_later.recolour(ref);
    if (st->repaint) jedit_later.refresh_outline_pane(ref);
    if (!st->keep_scroll) jedit_scroll_to_cursor(ref, 0);
    rec = cmd_rec(ref);
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    if (!editrec_int(rec, ER_READ_ONLY) && ((kind == EK_FUNCTION && entry_line == 0) || (kind & EK_SCRIPTS)))
        jedit_update_caption(jwm_id_of_record(rec));
    if (ws_debug_flags & 0x60) jedit_check_consistency(ref);
    else if (ws_debug_flags & 0x200) ws_check_refs(0);
    if (st->end == END_NONE) {
        jedit_store_caret(ref);
        return 0;
    }
    if (st->end == END_FIX_CLOSE) {
        undo_discard_redo(ref);
        if (!jedit_fix(ref, st->fix_code)) {
            jedit_store_caret(ref);
            return 0;
        }
        editrec_set_int(cmd_rec(ref), ER_HILITE_LEN, 0);
    }
    uint32_t current = thread_current_tid();
    int result = jedit_close(ref);
    if (thread_current_tid() != current) thread_activate(current);
    return result;
}

// The recovery after an error inside a command.
static void cmd_recover(EditWindowRef *ref, uint32_t en, int entry_line, Word depth) {
    slot_release(&root_slot(OPEN_LINE_SLOT));
    editrec_set_int(cmd_rec(ref), ER_OPEN_LINE, -1);
    jedit_report_error(ref, en);
    ide_options.thread_flags = config_value_int(u"Threads\\Flags", 0);
    config_read_options();
    reg_release_all();
    while (frame_list_depth() > depth) frame_pop();
    jedit_set_modified(ref, 1, 1);
    undo_recover(ref);
    Word *rec = cmd_rec(ref);
    int count = editrec_int(rec, ER_LINE_COUNT);
    int line = entry_line < count - 1 ? entry_line : count - 1;
    if (editrec_int(rec, ER_HILITE_LEN)) {
        editrec_set_int(rec, ER_HILITE_LEN, 0);
        editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
        jwm_end_mode(1);
    }
    jedit_set_cursor(ref, line < 0 ? 0 : line, 0);
    if (ws_debug_flags & 0x60) jedit_check_consistency(ref);
}

int jedit_command(EditWindowRef *ref, int code, Word *out) {
    if (editrec_int(cmd_rec(ref), ER_READ_ONLY)) {
        int routed = cmd_read_only_route(ref, code, out);
        if (routed >= 0) return routed;
    }
    int entry_line = editrec_int(cmd_rec(ref), ER_CURSOR_LINE);
    Word depth = frame_list_depth();
    int result = 0;
    uint32_t en = err_guarded([&] {
        CmdState st = {END_NONE, code, true, false, false, 0};
        if (code >= 0) {
            jedit_type_char(ref, code);
            jedit_refresh_at_least(cmd_rec(ref), 1);
            jedit_set_modified(ref, 1, 1);
        } else {
            const EditCommandRow *row = cmd_row(code);
            if (!row) {
                cmd_beep();
                result = 0;
                return;
            }
            row->handler(ref, code, &st);
            if (st.done) {
                result = st.result;
                return;
            }
            if (row->flags & CF_EDIT) jedit_set_modified(ref, 1, 1);
            if (row->flags & CF_REFRESH) jedit_refresh_at_least(cmd_rec(ref), 1);
            if (row->flags & (CF_CURSOR | CF_NO_REPAINT)) st.repaint = false;
            if (row->flags & CF_KEEP_SCROLL) st.keep_scroll = true;
        }
        result = cmd_tail(ref, &st, entry_line);
    });
    if (en) {
        cmd_recover(ref, en, entry_line, depth);
        return 0;
    }
    return result;
}

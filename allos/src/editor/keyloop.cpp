// The window manager's key loop (see keyloop.h).
//
// Each code runs under the loop's own recovery point: an error inside a command comes back here,
// the frames and local roots it left are dropped, heap 4 is made current and the loop goes on.
// Reading keys runs outside it, so that an interrupt or the input's end reaches the error hook
// of whoever runs the loop (a waiting ⎕ED's ed_error_hook).
#include "editor/keyloop.h"

#include <cstdio>
#include <vector>

#include "core/defn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/fix.h"
#include "editor/gutter.h"
#include "editor/jade.h"
#include "editor/lifecycle.h"
#include "editor/open.h"
#include "editor/search.h"
#include "editor/status.h"
#include "editor/trace.h"
#include "editor/tracestep.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "files/trans.h"
#include "host/window/dialogbox.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "names/external/term.h"
#include "remote/session.h"
#include "session/actions.h"
#include "session/pump.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"
#include "core/dfn/dfn.h"

static const char KEYLOOP_SOURCE[] = "jwm";
const int KEYLOOP_LINE_EOF = 501;

int32_t jwm_trace_flag, jwm_skip_caret;

static int32_t keyloop_default_source() {
    if (jedit_ide_mode == 2) return tt_input_code(0);
    int32_t code = kbd_queue_take(1);
    // A character as it stands, or (from the remote IDE) a code unprocessed: a window key's id
    // and command each come behind the latter.
    if (code == KEY_PASS_NEXT || code == RKEY_PASS) code = kbd_queue_take(1);
    return code;
}

int32_t (*jwm_key_source)() = keyloop_default_source;
int (*jwm_read_start_hook)(Word *out);
void (*jwm_find_dialog_hook)(int replace);
void (*jwm_context_help_hook)();
void (*jwm_command_checked_hook)(int32_t command, int32_t checked) = session_set_command_checked;

static void keyloop_reply_remote(int id, int ok) {
    if (ide_remote_connected && ide_remote_connected()) remote_reply_save_changes(id, ok);
}
void (*jwm_reply_save_hook)(int id, int ok) = keyloop_reply_remote;

// ---- The loop's recovery point ----

static RecoveryPoint *keyloop_point;
static void keyloop_error_hook(uint32_t en) { err_jump(keyloop_point, en ? (int)en : 1); }

// Runs body with the loop's hook; an error drops what body left (frames, roots) and makes heap
// 4 current. The hooks come back however body ends (a jump past the loop included).
template <class Body> static bool keyloop_guarded(Body body) {
    struct Restore {
        ErrHook hook;
        RecoveryPoint *point;
        ~Restore() {
            err_hook = hook;
            keyloop_point = point;
        }
    } restore{err_hook, keyloop_point};
    Word depth = frame_list_depth();
    RecoveryPoint point;
    keyloop_point = &point;
    err_hook = keyloop_error_hook;
    int failed = err_try(&point, body);
    if (!failed) return true;
    while (frame_list_depth() > depth) frame_pop();
    ws_select_heap(4);
    return false;
}

int32_t jwm_key_waits;

static int32_t keyloop_next_code() {
    int32_t code = pfkey_playback(0, 0);
    if (code) return code;
    struct Waiting {
        Waiting() { jwm_key_waits++; }
        ~Waiting() { jwm_key_waits--; }
    } waiting;
    return jwm_key_source();
}

static int keyloop_current_row() {
    int row = jwm_state.current;
    return row >= 0 && row < jwm_state.count ? row : 0;
}

static int keyloop_command(int row, int code, Word *out) {
    int kind = jwm_window_kind(row);
    return jwm_with_ref(row, [&](EditWindowRef *r) { return WindowKindOps[kind].command(r, code, out); });
}

// ---- Codes for one window ----

// The session keeps its busy flag here; editors and tracers in their records.
static bool keyloop_session_busy;

static bool keyloop_busy(int row, int set) {
    if (jwm_window_kind(row) == WINDOW_KIND_SESSION) {
        bool was = keyloop_session_busy;
        if (set >= 0) keyloop_session_busy = set;
        return was;
    }
    return jwm_with_ref(row, [&](EditWindowRef *r) {
        Word *rec = editref_record(r);
        bool was = editrec_int(rec, ER_BUSY) != 0;
        if (set >= 0) editrec_set_int(rec, ER_BUSY, set);
        return was;
    });
}

// FX: the editor's object fixed; 1 when it was.
static int keyloop_fix(int row) {
    if (jwm_window_kind(row) != WINDOW_KIND_EDITOR) return 0;
    return jwm_with_ref(row, [&](EditWindowRef *r) { return jedit_fix(r, KL_FX) ? 1 : 0; });
}

// BK (step -1) and FD (1) sent to a window: the innermost frame's current line one back or on,
// 0 when that leaves the function's lines, shown in its tracer.
static void keyloop_move_line(int step) {
    Word *frame = trace_top_level();
    if (!frame) return;
    bool fn = trace_frame_is_fn(frame);
    int line = (int)(int32_t)(fn ? frame[FNW_LINE_NO] : si_frame_line(frame)) + step;
    int last = fn && pi_kind(frame[FNW_FUNCTION]) == BK_FNBODY
                   ? (int)fn_line_count(ws_ptr(ws_ptr(frame[FNW_FUNCTION])[FNH_BODY])) - 1
                   : INT32_MAX;
    if (line < 0 || line > last) line = 0;
    frame_set_line(frame, (Word)line);
    if (fn) interp_flags[IFB_SKIP_COND] = 1;
    trace_sync_frame(frame, line);
}

int jwm_exec_on_id(int id, int code, Word *out) {
    int row = jwm_row_of_id(id);
    if (row < 0 || keyloop_busy(row, -1)) return 0;
    struct Busy {
        int id;
        ~Busy() {
            int row = jwm_row_of_id(id);
            if (row >= 0 && jwm_table()) keyloop_busy(row, 0);
        }
    } busy{id};
    keyloop_busy(row, 1);
    jwm_trace_flag = 0;
    // What the window runs, runs in the thread whose tracer it is.
    uint32_t tid = thread_current_tid();
    int64_t owner = thread_of_trace_window(id, tid);
    if (owner >= 0 && (uint32_t)owner != tid) thread_activate((uint32_t)owner);
    int kind = jwm_window_kind(row);
    switch (code) {
    case KL_FX: {
        int ok = keyloop_fix(row);
        if (jwm_reply_save_hook) jwm_reply_save_hook(id, ok);
        return 0;
    }
    case KL_TC: case KL_ER:
        // Sent to a tracer, TC and ER step its function.
        if (kind == WINDOW_KIND_TRACER)
            trace_step_ask(threads_find_traced(id), code == KL_TC ? TRACE_STEP_INTO : TRACE_STEP_OVER);
        if (code == KL_TC) jwm_trace_flag = 1;
        return 1;
    case KL_BK: case KL_FD: keyloop_move_line(code == KL_BK ? -1 : 1); return 0;
    case KL_EP:
        if (kind != WINDOW_KIND_TRACER) {
            // The editor's EP fixes and, when the fix succeeds, closes the window.
            int result = keyloop_command(row, code, out);
            if (jwm_reply_save_hook) jwm_reply_save_hook(id, jwm_row_of_id(id) < 0);
            return result & 1;
        }
        break;
    default: break;
    }
    int result = keyloop_command(row, code, out);
    if (code == KL_RM || code == KL_BH) return 1;
    return result & 1;
}

// ---- Codes the loop acts on itself ----

int jwm_toggle_line_numbers() {
    int row = keyloop_current_row();
    jedit_column_toggle(COL_LINE_NUMBERS, row, -1);
    int32_t kind = jwm_with_ref(row, [](EditWindowRef *r) { return editrec_int(editref_record(r), ER_KIND_FLAGS); });
    int shown = (jedit_kind_mask(kind) >> COL_LINE_NUMBERS) & 1;
    jwm_broadcast_command(KL_LN);
    return shown;
}

static int keyloop_key(int32_t code) {
    int row = keyloop_current_row();
    switch (code) {
    case KL_JP:
        if (jwm_state.modal_edits) return 0;
        if (jwm_state.current > 0) {
            jwm_select_window(0);
        } else {
            int previous = jwm_state.previous;
            int id = previous >= 0 && previous < jwm_state.count ? jwm_row_values(previous)[WR_ID] : -1;
            if (id != -1) jwm_select_window(id);
        }
        return 0;
    case KL_LN: {
        int shown = jwm_toggle_line_numbers();
        if (jwm_command_checked_hook) jwm_command_checked_hook(JWM_LINE_NUMBERS_COMMAND, shown);
        jwm_tell_ide_windows(SEARCH_FLAGS_CHANGED);
        return 0;
    }
    case KL_SC: case KL_RP:
        if (jwm_find_dialog_hook) jwm_find_dialog_hook(code == KL_RP);
        return 0;
    case KL_IN:
        jwm_state.insert_mode = !jwm_state.insert_mode;
        jwm_show_insert_mode(jwm_state.insert_mode);
        return 0;
    case KL_TB: case KL_BT: {
        int old = jwm_state.current;
        jwm_save_current();
        jwm_tab(code);
        if (jwm_state.current != old && old >= 0) jwm_state.previous = old;
        return 0;
    }
    default: {
        jwm_state.current = row;
        Word out = 0;
        return keyloop_command(row, code, &out);
    }
    }
}

int jwm_key_loop() {
    trace_step_request = TRACE_STEP_NONE;
    if (!jwm_table()) jwm_lifecycle(7);
    if (!jwm_table()) return -1;
    jwm_place_caret(jwm_state.insert_mode + 1);
    // A terminal session: the loaded description's keypad-on string before keys are read.
    if (jedit_ide_mode == 2 && term_status == 1) term_send(TermActiveTable[TA_KS].value);
    if (!jwm_state.modal_edits && jwm_read_start_hook) {
        Word out = 0;
        if (jwm_read_start_hook(&out) & 1) return (int)out;
    }
    int result = 0;
    int32_t code = 0;
    for (;;) {
        jwm_status_update(0);
        jwm_place_caret(jwm_state.insert_mode + 1);
        fflush(stderr);
        code = keyloop_next_code();
        if (code == KL_TO_WINDOW) {
            int32_t id = keyloop_next_code();
            int32_t command = keyloop_next_code();
            if (id == -1) id = 0;
            int ended = 0;
            if (jwm_table() && id >= 0 && jwm_row_of_id(id) >= 0)
                keyloop_guarded([&] {
                    Word out = 0;
                    ended = jwm_exec_on_id(id, command, &out);
                });
            if (ended) {
                code = command;  // TC addressed to a window leaves the trace flag set
                break;
            }
            continue;
        }
        if (code == KL_CLOSED) {
            result = -1;
            break;
        }
        if (code == 0) err_raise(EN_EOF_INTERRUPT, 0, 0, KEYLOOP_SOURCE, KEYLOOP_LINE_EOF);
        if (code < -255) {
            int key = pfkey_of_code(code);
            if (key >= 0 && !pfkey_playback(1, key) && code == KL_F1 && jwm_context_help_hook)
                jwm_context_help_hook();
            continue;
        }
        int r = 0;
        if (!jwm_table()) jwm_lifecycle(7);
        if (keyloop_guarded([&] { r = keyloop_key(code); }) && (r & 1)) {
            result = r;
            break;
        }
    }
    if (jwm_table() && jwm_state.current >= 0 && jwm_state.current < jwm_state.count) jwm_save_current();
    jwm_trace_flag = code == KL_TC;
    if (jwm_skip_caret) jwm_skip_caret = 0;
    else jwm_place_caret(jwm_state.insert_mode + 1);
    fflush(stderr);
    return result;
}

// ---- Disabling the environment while ⎕ED waits ----

// The windows disabled by mode 0, with the depth of the wait that disabled them.
struct DisabledWindow {
    QwHwnd hwnd;
    int depth;
};
static std::vector<DisabledWindow> keyloop_disabled;
static int keyloop_disable_depth;

// Whether the top-level window holds an editor that a waiting ⎕ED waits for.
static bool keyloop_holds_modal_edit(QwHwnd top) {
    for (int row = 1; row < jwm_state.count; row++) {
        if (jwm_window_kind(row) != WINDOW_KIND_EDITOR) continue;
        QwHwnd h = (QwHwnd)(uint32_t)jwm_row_values(row)[WR_HWND];
        if (!h || qw_get_ancestor_root(h) != top) continue;
        if (jwm_with_ref(row, [](EditWindowRef *r) { return editrec_int(editref_record(r), ER_EDITOR_CALLS); }) > 0)
            return true;
    }
    return false;
}

static bool keyloop_disable_one(QwHwnd h, int64_t) {
    if (!qw_is_window_enabled(h) || (jwm_table() && keyloop_holds_modal_edit(h))) return true;
    if (h == pump_message_window()) return true;
    if (qw_is_dialog(h) && qw_send(h, IDE_MSG_OWN_DIALOG, 0, 0)) return true;
    qw_enable_window(h, false);
    keyloop_disabled.push_back({h, keyloop_disable_depth});
    return true;
}

void ide_enable_all_windows(int mode) {
    if (mode == 0) {
        keyloop_disable_depth++;
        qw_enum_thread_windows(qw_thread_id(), keyloop_disable_one, 0);
        return;
    }
    while (!keyloop_disabled.empty() && keyloop_disabled.back().depth == keyloop_disable_depth) {
        QwHwnd h = keyloop_disabled.back().hwnd;
        keyloop_disabled.pop_back();
        if (qw_is_window(h)) qw_enable_window(h, true);
    }
    if (keyloop_disable_depth > 0) keyloop_disable_depth--;
}

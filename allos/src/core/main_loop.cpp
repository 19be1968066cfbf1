// The main action loop: its two recovery points, the action table and the continuation stages
// (apply, after-apply, result, shift, value) that the actions and the token steps lead to.
//
// Plan: interp_main_loop arms the control point once and lands there on every ctx_longjmp. Each
// landing enters err_try on the loop's error point and runs loop_run, a stage machine that
// never returns: the action picks the first stage, each stage picks the next. An error thrown
// out of it is only noted by the catch; the trap is finished afterwards (err_trap_finish, under
// the same point, outside the catch) and comes back to the control point with LA_ERROR. An
// err_jump aimed at the point with another value is dispatched like a jump to the control
// point. Nothing with a destructor and no LocalRoot lives in these frames across a jump.
//
// Actions whose services have not arrived (native calls, GUI, .NET, the
// workspace commands) raise NONCE ERROR; they get their rows when their owners land.
//
// Routines: interp_main_loop (its error point: try/catch, the trap finished after the catch; its
// control point; the action dispatch; the apply, after-apply, result, shift and value stages);
// interp_run_line; err_longjmp_main; the landings a control record can spare: interp_control_line
// for a line holding only a record, interp_next_token after a record's action that goes on to its
// line's start.
#include <cfenv>
#include <ctime>

#include "bytecode/bc.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/nested/trav.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/external/extcall.h"
#include "names/external/host.h"
#include "names/iass.h"
#include "names/symtab.h"
#include "names/trigger.h"
#include "oo/classes.h"
#include "threads/futures.h"
#include "threads/sync.h"
#include "threads/thread_holds.h"
#include "threads/thread_sysfns.h"
#include "threads/xthread.h"
#include "partners/na.h"
#include "gui/events/dq.h"

uint32_t parse_pending_err_jump;
uint32_t parse_stmt_in_progress;
uint32_t interp_line_started;
uint32_t parse_deferred_flag;
uint8_t parse_index_on_value;
Word parse_fn_offset;
Word parse_apply_offset;
Word parse_apply_cursor;
uint8_t parse_monitor_on;
int interp_loop_depth;
int interp_fn_assign_marker;
int64_t interp_delay_start_ns;  // the running ⎕DL's start (CLOCK_MONOTONIC), set by ⎕DL

// The entry's resume flag: kept outside the frame, which jumps may clobber.
static int loop_resume;

// Continuation stages.
enum Stage {
    S_STATEMENT, S_NEXT, S_APPLY, S_CHECK_AFTER, S_AFTER_APPLY, S_RESULT, S_SHIFT, S_CHECK_VALUE,
    S_VALUE, S_VALUE_RSLT, S_VALUE_STRAND,
};

[[noreturn]] static void main_loop_not_built() { pi_error(EN_NONCE, PL_NOT_BUILT); }

void err_longjmp_main(int value) {
    parse_pending_err_jump = (uint32_t)value;
    ctx_longjmp(&interp_control_point, value);
}

void interp_run_line(int resume, int action) {
    run_line_request.resume = resume ? 1 : 0;
    Word line = pi_line();
    if (resume) {
        run_line_request.action = 0;
        run_line_request.offset = 0;
    } else {
        run_line_request.action = action;
        run_line_request.offset = pi_is_block(line) ? ws_array_count(ws_ptr(line)) - 1 : 0;
    }
    intr_check = 1;
    ctx_longjmp(&interp_control_point, LA_RUN_LINE);
}

// The error and thread-switch landing: the ready loop takes over.
[[noreturn]] static void error_landing() {
    parse_pending_err_jump = 0;
    trig_dispatch(LA_ERROR, 0);  // pending triggers first, then queued destructors
    oo_run_destructors(LA_ERROR);
    int flags = interp_ready_flags;
    interp_ready_flags = 0;
    interp_ready_loop(flags);
}

// A resume request: the frame on top continues where it stopped.
[[noreturn]] static void main_loop_resume_top() {
    Word *f = pi_top_frame();
    if (frame_class(f) == FC_FN && frame_subtype(f) >= FNF_SUSPENDED) defn_step(5);
    if (pi_is_dfn_frame(f)) dfn_call();
    if (ws_debug_flags) sys_error(43);
    interp_ready_loop(0);
}

// Clears the state of a new statement: flag byte 0 set, bytes 4, 14, 18 and the
// statement-in-progress word cleared.
static void clear_statement_state() {
    slot_release(&PFUNCTION());
    interp_flags[IFB_TARGET] = 0;
    interp_flags[IFB_RESULT_WANTED] = 1;
    parse_stmt_in_progress = 0;
    parse_index_on_value = 0;
    parse_apply_offset = 0;
    interp_flags[IFB_DEFERRED] = interp_flags[IFB_PROPERTY] = 0;
}

static int begin_statement() {
    if (loop_resume) {
        loop_resume = 0;
        main_loop_resume_top();
    }
    Word *top = pi_top_frame();
    if (*pi_cursor() == TK_DIAMOND && frame_class(top) != FC_STATEMENTS) stmt_list_step(0, 0, 0);
    clear_statement_state();
    return S_NEXT;
}

// Set while a line's control record runs without a landing (interp_control_line) or a line
// ends without one after its record (interp_next_token), until the next landing: what follows
// lands first, so the stack stays shallow.
static bool control_line_direct;
// Set with control_line_direct by interp_control_line only.
static bool control_line_only;

void interp_control_line() {
    if (loop_resume || control_line_direct || !parse_control_line_ready()) return;
    control_line_direct = control_line_only = true;
    // The statement's start, as begin_statement makes it after the line's landing.
    clear_statement_state();
    parse_control_line_run();
}

bool interp_control_line_running() { return control_line_only; }

void interp_next_token() {
    if (!control_line_direct && *pi_cursor() == TK_LINE_START && parse_line_end_ready()) {
        control_line_direct = true;
        parse_line_end_run();
    }
    ctx_longjmp(&interp_control_point, LA_NEXT_TOKEN);
}

// Action 53: the request of interp_run_line.
static int run_line_action();

// Action 67: a nested line has ended; its value waits in word 5 of the frame on top.
static int nested_line_end() {
    reg_restore(REG_RARG, 5);
    Word *f = pi_top_frame();
    Word value = f[5];
    f[5] = 0;
    frame_pop();
    slot_release(&Rarg());
    if (interp_flags[IFB_RESULT_WANTED]) pi_reg_set(REG_RSLT, value);
    else slot_release(&value);
    parse_set_target_flag();
    return S_CHECK_AFTER;
}

// The stage that follows a token step's result.
static int token_stage(int r) {
    return r == STEP_VALUE ? S_VALUE : r == STEP_APPLY || r == STEP_APPLY_OPERATOR ? S_APPLY : S_NEXT;
}

static int landing_stage(int action);

// Action 34: a line `z←f y` that parse_planned_call_line accepted, from f's call on. The state
// the token walk has when it reaches the call is set up at once: y's value the right argument,
// f the function, the ← pending, the cursor on z. A native call that runs from its plan comes
// back here, and the line ends as the walk ends it, z taken as the ←'s target; any other call
// (and anything the checks of its result raise) goes on as it would from the walk.
static int planned_call() {
    if (loop_resume) return S_STATEMENT;
    clear_statement_state();
    uint8_t *c = pi_cursor();
    uint8_t *line = reinterpret_cast<uint8_t *>(ws_ptr(pi_line()));
    Word y = ws_ptr(pi_name_entry(c[0] - TOKEN_FIRST_NAME))[SYM_VALUE];
    ws_add_ref(y);
    pi_reg_set(REG_RARG, y);
    Word f = ws_ptr(pi_name_entry(c[-1] - TOKEN_FIRST_NAME))[SYM_VALUE];
    ws_add_ref(f);
    PFUNCTION() = f;
    if ((uint64_t)pi_pending() >= SMALL_CODE_LIMIT) slot_release(&pi_pending());
    pi_pending() = TK_ASSIGN;
    interp_flags[IFB_TARGET] = interp_flags[IFB_ITEM] = 1;
    parse_fn_offset = c - 1 - line;
    pi_set_cursor(c - 3);
    int action = ext_fn_call_landing(&ws_ptr(pi_name_entry(c[-3] - TOKEN_FIRST_NAME))[SYM_VALUE]);
    if (action != LA_APPLIED) return landing_stage(action);
    parse_check_result();
    c = pi_cursor() + 3;
    uint8_t *start = reinterpret_cast<uint8_t *>(ws_ptr(pi_line()));
    // z takes the value and the line ends, as ← and the line's start do in the walk: z is still a
    // variable holding an array (no APL code ran), and the line ends in the running function.
    Word *s = ws_ptr(pi_name_entry(c[-3] - TOKEN_FIRST_NAME));
    Word *top = pi_top_frame();
    if (Rslt() && pi_is_array(Rslt()) && sym_class(s) == NC_VARIABLE && pi_is_array(s[SYM_VALUE]) &&
        frame_class(top) == FC_FN && frame_subtype(top) == FNF_RUNNING && parse_line_end_ready()) {
        assign_variable_counted(s, reg_take(REG_RSLT));
        slot_release(&pi_pending());
        interp_flags[IFB_TARGET] = 0;
        interp_flags[IFB_RESULT_WANTED] = interp_flags[IFB_EVAL_INPUT];
        interp_fn_assign_marker = 0;
        parse_fn_offset = c - 2 - start;
        parse_apply_cursor = c - 4 - start;
        pi_set_cursor(c - 5);
        defn_step(1);
    }
    // Else the walk goes on: the ← becomes the function and z its target, as the shift and z's
    // step make them.
    pi_reg_move(REG_RSLT, REG_RARG);
    PFUNCTION() = TK_ASSIGN;
    pi_pending() = 0;
    parse_fn_offset = c - 2 - start;
    Word z = pi_name_entry(c[-3] - TOKEN_FIRST_NAME);
    ws_add_ref(z);
    pi_reg_set(REG_LARG, z);
    interp_flags[IFB_ITEM_OLD] = interp_flags[IFB_ITEM];
    pi_set_cursor(c - 4);
    if (!parse_line_end_ready()) return S_NEXT;
    parse_line_end_run();
}

// What the action asks first; answers the stage to continue with.
static int main_loop_dispatch(int action) {
    switch (action) {
    case 2: case 32: case 13: case 14:
        if ((action == 13 || action == 14) && Rarg()) return S_APPLY;
        op_apply(0, pi_is_node(PFUNCTION()) ? (uint64_t)ws_ptr(PFUNCTION())[FNN_CODE] : 0);
        return S_CHECK_AFTER;  // an application that returned has finished
    case 3: parse_call_defined();
    case 7: case 8: return S_CHECK_AFTER;
    case 9: return S_CHECK_VALUE;
    case 10: return S_APPLY;
    case 11: return S_NEXT;
    // A thread resumed at a defined-function line; one whose suspension the debugger resumed
    // restarts its line.
    case 15:
        if (frame_class(pi_top_frame()) == FC_FN && frame_subtype(pi_top_frame()) == FNF_SUSPENDED)
            defn_step(5);
        defn_step(3);
    case 16: {
        Word *top = pi_top_frame();
        if (pi_is_dfn_frame(top) && (top[DFN_FLAGS] & DFNF_SUSPENDED)) dfn_resume_position();
        return S_STATEMENT;
    }
    case 33: defn_step(2);
    case 59: defn_step(6);
    case 69: defn_step(7);
    case LA_PLANNED_CALL: return planned_call();
    case LA_RESTART_LINE: {
        Word *line = ws_ptr(pi_line());
        pi_set_cursor(tok_bytes(line) + tok_byte_count(line) - 1);
        return S_STATEMENT;
    }
    case LA_DELAY_END:
        if (interp_flags[IFB_RESULT_WANTED]) {
            timespec ts;
            clock_gettime(CLOCK_MONOTONIC, &ts);
            int64_t now = (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
            pi_reg_set(REG_RSLT, ws_word(pk_float_scalar((double)((now - interp_delay_start_ns) / 1000000) / 1000.0)));
        }
        return S_AFTER_APPLY;
    case LA_CLEAN_STATEMENT:
        interp_flags[IFB_RESULT_WANTED] = 1;
        parse_stmt_in_progress = 0;
        interp_flags[IFB_DEFERRED] = interp_flags[IFB_PROPERTY] = 0;
        return S_NEXT;
    // The dotted-expression resumptions: parts, applications, operands, isolate calls.
    case 49: return token_stage(parse_dot_step(1));
    case 50: return token_stage(parse_dot_step(3));
    case 64: return token_stage(parse_dot_step(5));
    case 65: return token_stage(parse_dot_step(6));
    case 96: return token_stage(parse_dot_step(7));
    case 51: case 55:
        op_apply(action == 55 ? 0 : 1, frame_subtype(pi_top_frame()));
        return S_CHECK_AFTER;
    case LA_ERROR: error_landing();
    case LA_RUN_LINE: return run_line_action();
    case LA_APPLY_ANY:
        parse_apply_fn(0);
        return S_AFTER_APPLY;
    case 57:  // a walk that resolved deferred values ran APL code: it goes on
        value_walk_resume();
        return S_STATEMENT;
    case LA_SHOW:
        pi_reg_move(REG_RSLT, REG_RARG);
        host_show_result(0);
        slot_release(&Rarg());
        interp_ready_loop(0);
    case LA_SET_SELECTIVE:
        interp_flags[IFB_SELECTIVE] = 1;
        interp_flags[IFB_TARGET] = 0;
        return S_VALUE;
    case LA_VALUE_RSLT: return S_VALUE_RSLT;
    case LA_VALUE_STRAND: return S_VALUE_STRAND;
    case LA_NESTED_END: return nested_line_end();
    case 19: case 31:  // ⎕TSYNC: the awaited threads may have ended
        tsync_wait();
        return S_CHECK_AFTER;
    case 23:  // ⎕DL among threads: the time may be up
        thread_delay_wait();
        return S_CHECK_AFTER;
    case 25:  // an asynchronous native call may be done
        na_resume();
    case 29:  // ⎕TGET: the tokens may have come, or the time is up
        tget_run(1);
        return S_CHECK_AFTER;
    case 30:  // ⎕TGET: the tokens were handed over
        tget_ready();
        return S_CHECK_AFTER;
    case LA_BYTECODE:  // a compiled dfn's return comes back here; a tradfn's goes on itself
        bc_execute(0);
        return S_CHECK_AFTER;
    case BC_RESUME_ACTION:  // compiled code whose thread was switched out at a check point
        bc_execute(3);
        return S_CHECK_AFTER;
    case 21:  // :Hold: the tokens may be free now
        hold_wait();
    case 22:  // :EndHold gave way: the statement goes on
        return S_NEXT;
    case 84:  // a future: it may have been resolved
        future_wait(nullptr, 0, 1);
        return S_CHECK_AFTER;  // not reached: the wait resumes its own action
    case 80: case 81: case 82: case 83: case 86: case 87:  // an offloaded call may be done
        xthread_offload_resume(xthread_offload_subtype(action));
        return S_CHECK_AFTER;  // an event or a value fetch went on in place
    case LA_DQ_CONTINUE:  // a callback has finished: the innermost dequeue frame goes on
        dq_continue();
        return S_CHECK_AFTER;
    case LA_DQ_EVENT:  // a single event processed in a main loop of its own
        dq_process_current();
        return S_CHECK_AFTER;
    case 68: case 72: case 61: case 66: case 70:
    case 240: case 241: case 242: case 243: case 244: case 245: case 246:
        main_loop_not_built();
    default: return S_STATEMENT;  // 0, 1, 12 and every value outside the table
    }
}

static int run_line_action() {
    RunLineRequest r = run_line_request;
    run_line_request = RunLineRequest{0, 0, 0};
    if (!r.resume && !r.offset && !r.action) error_landing();
    if (r.action) return main_loop_dispatch(r.action);
    Word *line = ws_ptr(pi_line());
    pi_set_cursor(reinterpret_cast<uint8_t *>(ws_array_data(line)) + r.offset);
    interp_line_started = 1;
    Word *top = pi_top_frame();
    interp_flags[IFB_EVAL_INPUT] = frame_class(top) == FC_FN && frame_subtype(top) == FNF_INPUT;
    loop_resume = r.resume;
    return S_STATEMENT;
}

// The operator-frame check of the after-apply stage.
static void operator_step() {
    Word *f = pi_top_frame();
    if (frame_class(f) != FC_SERVICE) return;
    int sub = frame_subtype(f);
    if (sub == DFN_FRAME_SUBTYPE || sub == FRAME_OWNED) return;
    op_apply(1, sub);
}

// A landing at the control point: answers the stage the action starts with.
static int landing_stage(int action) {
    control_line_direct = control_line_only = false;
    // The landings of every statement, token step and application, as the table answers them.
    return action == LA_STATEMENT    ? S_STATEMENT
           : action == LA_NEXT_TOKEN ? S_NEXT
           : action == LA_APPLIED    ? S_CHECK_AFTER
                                     : main_loop_dispatch(action);
}

// Whether PFUNCTION applied to Rarg is an external function's call: it may come back here
// with the action of its return instead of jumping to the control point with it.
static bool applies_external() {
    return Rarg() && pi_is_block(PFUNCTION()) && ws_kind(ws_ptr(PFUNCTION())) == BK_CODE;
}

// Runs the stages from the action on. Never returns.
[[noreturn]] static void loop_run(int action) {
    int stage = landing_stage(action);
    for (;;) {
        switch (stage) {
        case S_STATEMENT:
            stage = begin_statement();
            break;
        case S_NEXT:
            stage = token_stage(parse_token_step());
            break;
        case S_APPLY:
            if (applies_external()) {
                stage = landing_stage(ext_fn_call_landing());
            } else if (PFUNCTION()) {
                parse_apply_fn(0);
                stage = S_RESULT;
            } else {
                pi_reg_move(REG_LARG, REG_RARG);
                stage = S_SHIFT;
            }
            break;
        case S_CHECK_AFTER:
            parse_check_result();
            [[fallthrough]];
        case S_AFTER_APPLY:
            operator_step();
            [[fallthrough]];
        case S_RESULT:
            pi_reg_move(REG_RSLT, REG_RARG);
            [[fallthrough]];
        case S_SHIFT:
            // A primitive's token code needs no release: the call only for a block.
            if ((uint64_t)PFUNCTION() >= SMALL_CODE_LIMIT) slot_release(&PFUNCTION());
            PFUNCTION() = pi_pending();
            pi_pending() = 0;
            // The function's token lies just right of the cursor: the error caret's place.
            parse_fn_offset = pi_cursor() + 1 - reinterpret_cast<uint8_t *>(ws_ptr(pi_line()));
            stage = S_NEXT;
            break;
        case S_CHECK_VALUE:
            parse_check_result();
            [[fallthrough]];
        case S_VALUE:
            stage = S_NEXT;
            if (!Larg()) {
                interp_flags[IFB_ITEM_OLD] = interp_flags[IFB_ITEM];
                pi_reg_move(REG_RSLT, REG_LARG);
                // Indexing binds tighter than stranding: V[2] is taken before a value to
                // its left can strand with V. An assignment target waits for the ←.
                if (PFUNCTION() == TK_LBRACKET && !interp_flags[IFB_TARGET]) {
                    parse_index_on_value = 1;
                    stage = S_APPLY;
                }
                break;
            }
            if (!Rslt()) break;
            if (parse_deferred_flag) val_resolve_deferred(&Larg(), 2, -1, LA_VALUE_RSLT);
            [[fallthrough]];
        case S_VALUE_RSLT:
            if (parse_deferred_flag) val_resolve_deferred(&Rslt(), 2, -1, LA_VALUE_STRAND);
            [[fallthrough]];
        case S_VALUE_STRAND:
            parse_strand(interp_flags[IFB_ITEM], interp_flags[IFB_ITEM_OLD], 1);
            interp_flags[IFB_ITEM_OLD] = interp_flags[IFB_ITEM];
            pi_reg_move(REG_RSLT, REG_LARG);
            stage = S_NEXT;
            break;
        }
    }
}

void interp_main_loop(int resume, int action) {
    // Each entry has its own error point; a nested entry's caller puts the previous point and
    // control buffer back when its call ends.
    RecoveryPoint here;
    RecoveryPoint *point = &here;
    err_main_point = point;
    err_main_started = 1;
    interp_loop_depth++;
    loop_resume = resume;
    volatile int first = 1;
    volatile int initial = action;
    int value = ctx_setjmp(&interp_control_point);
    if (first) {
        first = 0;
        value = initial;
    }
    for (;;) {
        int v = value;
        int caught = err_try(point, [v] { loop_run(v); });
        // An error: the catch has only noted it; the trap is finished here, outside it.
        while (caught == 1) caught = err_try(point, [] { err_trap_finish(); });
        parse_pending_err_jump = 0;
        value = caught;
    }
}

// Defined-function execution: the call (valence, localisation from the template, the
// FnFrame), the numbered steps of defn_step that finish a line and start the next, the end of
// the function with its result, and the return to the caller.
//
// Plan: nothing recurses. defn_step (0) localises, pushes the frame, makes the body the current
// line and long-jumps into the main loop at line 1's last token; when a line (or the last
// statement of its list) ends, the evaluator comes back with step 1, a branch with step 2.
// The function's end pops the FnFrame and the localisation frame under it and jumps to the
// loop with the caller's action (8 after an application, 9 for a niladic value). No LocalRoot
// is linked across a jump. Tracing, the profiler, threads and the message pump are not built:
// their points here do nothing.
//
// Routines: defn_step (a defined operator's operands included), fn_return, fn_return_function
// (function results), defn_frame.
#include <cstring>
#include <ctime>

#include "partners/sv.h"
#include "core/cutback.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "editor/trace.h"
#include "editor/tracestep.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/external/host.h"
#include "names/functions/locals.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "operators/op.h"
#include "gui/events/deferred.h"
#include "session/pump.h"
#include "sysfns/profile.h"
#include "sysfns/sysvar.h"
#include "threads/thread_table.h"

static const char DEFN_EXEC_STACK[] = "stack";
// Service-frame subtypes a function result passes: a defined operator's frame, a function
// bound to a space (code 69), and the dotted-name frame, where it stops.
const int FRAME_OPERATOR = 5, FRAME_BOUND_SPACE = 69;  // FRAME_DOTTED: memory/regs.h
const int LA_DOT_RESUME = 49;  // the loop's action that resumes a dotted name after a call
// fn_return's flag beyond the class word: the result is a function in REG_FN_RESULT.
const Word FNR_FUNCTION = 0x10000;
const int IFB_MONADIC_CALL = 17;
const int SHADOW_LINE_NOT_ARRAY = 101, SHADOW_LINE_RANK = 107, SHADOW_LINE_LENGTH = 113,
          SHADOW_LINE_OPERAND = 121;

Word *defn_frame_walk() {
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (frame_class(f) == FC_STATEMENTS) continue;
        if (frame_class(f) == FC_FN &&
            (frame_subtype(f) == FNF_RUNNING || frame_subtype(f) == FNF_SUSPENDED))
            return f;
        return nullptr;
    }
    return nullptr;
}

void defn_skip_cond_record() {
    if (!interp_flags[IFB_SKIP_COND]) return;
    interp_flags[IFB_SKIP_COND] = 0;
    uint8_t *c = pi_cursor();
    if (c[0] == TK_CONTROL && c[-1] == CTL_COND_END) pi_set_cursor(c - TOKEN_CONTROL_BYTES);
}

// An interrupt asked for while lines may be interrupted: error 1002.
[[noreturn, gnu::cold]] static void defn_exec_interrupt(int32_t line) {
    err_raise(EN_WEAK_INTERRUPT, 0, 0, DEFN_EXEC_STACK, line);
}
[[gnu::always_inline]] static inline void defn_exec_interrupt_check(int32_t line) {
    if (intr_check && (intr_weak || intr_pending)) defn_exec_interrupt(line);
}

// ---- Localisation at the call ----

// The strand right argument: an array of rank 1 whose length is the number of names; made
// nested so that its items can be handed out. Checked before any frame is pushed.
static void strand_argument(Word *function) {
    Word r = Rarg();
    if (!pi_is_array(r)) err_raise(EN_RANK, 0, 0, "shadow", SHADOW_LINE_NOT_ARRAY);
    if (ws_rank(ws_ptr(r)) != 1) err_raise(EN_RANK, 0, 0, "shadow", SHADOW_LINE_RANK);
    if (ws_array_count(ws_ptr(r)) != fn_header_arity(function, LR_RIGHT))
        err_raise(EN_LENGTH, 0, 0, "shadow", SHADOW_LINE_LENGTH);
    pk_make_nested(&Rarg());
}

// The caller's operand of a defined operator (counted): the derived-function node sits in the
// operators' frame (subtype 5) just under the localisation frame lf. A primitive operand stays
// its code, as a name assigned a primitive holds it; a node is marked complete, so that the
// body applies it rather than binding it to another operand.
static Word caller_operand(Word *lf, int role) {
    Word *below = ws_ptr(lf[3]);
    Word v = 0;
    if (below && pi_tag(below) == OP_TAG_DEFOP) {
        Word *node = ws_ptr(below[OPF_NODE]);
        v = node[role == LR_LEFT_OPERAND ? FNN_LEFT : FNN_RIGHT];
    }
    if (!v) err_raise(EN_SYNTAX, 0, 0, "shadow", SHADOW_LINE_OPERAND);
    if (pi_is_node(v)) ws_ptr(v)[2] |= FN_COMPLETE;
    ws_add_ref(v);
    return v;
}

// Copies the template of the function in PFUNCTION onto the FrameList and gives every entry
// its local value: Larg and Rarg are consumed.
void locals_apply_template() {
    Word *fn = ws_ptr(PFUNCTION());
    bool strand = fn[2] & FNT_RIGHT_STRAND;
    if (strand) strand_argument(fn);
    fn = ws_ptr(PFUNCTION());
    if (!pi_is_block(fn[FNH_TEMPLATE])) return;
    Word n = ws_ptr(fn[FNH_TEMPLATE])[4];
    Word *lf = frame_push_class(LOCALS_FIRST_TRIPLE + 3 * n, FC_LOCALS, 0);
    lf[4] = n;
    si_locals_filled = 0;
    Word item = 0;
    for (Word k = 0; k < n; k++) {
        const Word *e = ws_ptr(ws_ptr(PFUNCTION())[FNH_TEMPLATE]) + LOCALS_FIRST_TRIPLE + 3 * k;
        Word *sym = ws_ptr(e[LOCT_SYMBOL]);
        Word value = 0;
        int cls = NC_UNDEFINED, code;
        switch ((int)e[LOCT_STATE]) {
        case LR_LABEL:
            value = e[LOCT_VALUE];
            ws_add_ref(value);
            cls = NC_LABEL;
            break;
        case LR_LEFT:
            value = reg_take(REG_LARG);
            cls = value_name_class(value);
            break;
        case LR_RIGHT:
            if (strand) {
                value = ws_array_data(ws_ptr(Rarg()))[item++];
                ws_add_ref(value);
            } else {
                value = reg_take(REG_RARG);
            }
            cls = value_name_class(value);
            break;
        case LR_LEFT_OPERAND: case LR_RIGHT_OPERAND:
            value = caller_operand(pi_top_frame(), (int)e[LOCT_STATE]);
            cls = value_name_class(value);
            break;
        case LR_SYSVAR:
            // ⎕TRAP starts empty, ⎕DMX holds the thread's record and ⎕SM saves its screen
            // with its value.
            code = (int)((sym[2] & SYMF_SYSCODE) >> 4);
            if (code == SVN_TRAP || code == SVN_DMX || code == SVN_SM) {
                locals_sysvar(code);
                continue;
            }
            value = *sysvar_cell(code);
            ws_add_ref(value);
            cls = NC_SYSTEM;
            break;
        default:
            break;
        }
        si_localise_symbol(sym, value, cls);
    }
    if (strand) slot_release(&Rarg());
}

// ---- Lines ----

// Whether line l of the body holds nothing but its 103 byte.
static bool line_empty(Word *body, Word l) {
    return fn_body_bytes(body)[fn_line_end(body, l)] == TK_LINE_START;
}

[[noreturn]] static void end_function(int step);

// Runs line word 5 of the frame on top (the current line register holds the body).
[[noreturn]] static void run_line(int step) {
    // The time-slice point of each line; a thread resumed here comes back with step 3.
    if (step != 3 && step != 5) thread_tick(WC_DEFINED);
    defn_exec_interrupt_check(DL_INTERRUPT);
    // A line after another has ended: the destructors its statements made due run first, and
    // the line is reached again as a resumed thread reaches it.
    if (step != 0 && step != 3 && step != 5 && root_slot(RT_DESTRUCTOR_QUEUE))
        oo_run_destructors(LA_LINE_RESUME);
    Word *f = pi_top_frame();
    Word *body = ws_ptr(pi_line());
    Word n = fn_line_count(body), l = f[FNW_LINE_NO];
    while (l < n && line_empty(body, l) && !(fn_line_entry(body, l) & LINE_SETTINGS)) l++;
    if (l >= n) {
        f[FNW_LINE_NO] = 0;
        end_function(step);
    }
    f[FNW_LINE_NO] = l;
    if (f[FNW_TRACER]) {
        // A traced level shows the line it runs; the frame and body are found again after.
        trace_sync_frame(f, (int)l);
        f = pi_top_frame();
        body = ws_ptr(pi_line());
    }
    if (prof_active) prof_line(step == 5 ? 4 : 2, (int32_t)l);
    uint32_t e = fn_line_entry(body, l);
    uint8_t *c = fn_body_bytes(body) + (e >> 16);
    if (c[0] == TK_COMMENT) c -= 3;
    interp_flags[IFB_TRACE_LINE] = interp_flags[IFB_EVAL_INPUT] = 0;
    if (e & LINE_SETTINGS) {
        // A stop is honoured when the line is reached by the call, a step or a branch, not
        // when a suspended function is resumed.
        if ((e & LINE_STOP) && step <= 3) err_raise(EN_STOP, 0, 0, DEFN_EXEC_STACK, DL_STOP);
        if (e & LINE_MONITOR) mon_line_start(l);
    }
    pi_set_cursor(c);
    defn_skip_cond_record();
    // A plain line reached by the line before or a jump: one holding only a control record
    // (:EndWhile, :EndFor, :Else...) runs it without the loop's landing.
    c = pi_cursor();
    if (c[0] == TK_CONTROL && c[-TOKEN_CONTROL_BYTES] == TK_LINE_START && (step == 1 || step == 2) &&
        !(e & LINE_SETTINGS) && !f[FNW_TRACER] && !prof_active)
        interp_control_line();
    // A line `z←f y` calling a native function starts at the call.
    bool planned = step <= 2 && !(e & LINE_SETTINGS) && !f[FNW_TRACER] && !prof_active && parse_planned_call_line(c);
    ctx_longjmp(&interp_control_point, planned ? (int)LA_PLANNED_CALL : (int)LA_STATEMENT);
}

// The value of a result name (a name token code), counted, or 0. A function value (a block
// or a primitive's code) is answered only when function is given, and sets *function.
static Word result_value(Word names, int code, bool *function) {
    Word *s = ws_ptr(ws_ptr(names)[3 + fn_label_item(code)]);
    if (sym_owner_space(s) != ns_current()) s = sym_lookup_own_name(sym_probe, s);
    if (!s) return 0;
    switch (sym_class(s)) {
    case NC_VARIABLE: case NC_LABEL: case NC_PROPERTY: break;
    case NC_NAMESPACE: case NC_NAMESPACE_MARKED: break;
    case NC_FUNCTION: case NC_OPERATOR: {
        // A single result name may hold a function or an operator; an item of a result strand
        // is an array.
        if (!function) err_raise(EN_NONCE, 0, 0, DEFN_EXEC_STACK, DL_FN_RESULT_FRAME);
        Word v = s[SYM_VALUE];
        if (!v) return 0;
        ws_add_ref(v);
        *function = true;
        return v;
    }
    default: return 0;
    }
    Word v = s[SYM_VALUE];
    // A shadow record holds no value of this call; any other indirect value (a future, say) is
    // the result as it stands, resolved where it is used.
    if (!pi_is_block(v) || (ws_ptr(v)[2] & 0xFFFF) == (BK_INDIRECT | (Word)SHADOW_SUBTYPE << 4)) return 0;
    ws_add_ref(v);
    return v;
}

// Rslt := the function's result, when it has one and its names have values; a function
// result goes to the function-result register instead. Answers whether it did.
static bool take_result(Word *f) {
    Word *fn = ws_ptr(f[FNW_FUNCTION]);
    if (!(fn[2] & FNT_RESULT)) return false;
    Word names = f[FNW_OWN_NAMES];
    if (!(fn[2] & FNT_RESULT_STRAND)) {
        bool function = false;
        Word v = result_value(names, TOKEN_FIRST_NAME, &function);
        pi_reg_set(function ? REG_FN_RESULT : REG_RSLT, v);
        return function;
    }
    int codes[256];
    int k = fn_header_result_names(fn, codes, 256);
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, k)));
    for (int i = 0; i < k; i++) {
        Word v = result_value(pi_top_frame()[FNW_OWN_NAMES], codes[i], nullptr);
        if (!v) {
            slot_release(&out.value);
            roots_unlink(&out);
            return false;
        }
        ws_array_data(ws_ptr(out.value))[i] = v;
    }
    pk_simplify(&out.value);
    roots_unlink(&out);
    pi_reg_set(REG_RSLT, out.value);
    return false;
}

[[noreturn]] static void end_function(int step) {
    Word *f = pi_top_frame();
    defn_exec_interrupt_check(DL_INTERRUPT_END);
    Word *fn = ws_ptr(f[FNW_FUNCTION]);
    uint32_t e0 = fn_line_entry(ws_ptr(fn[FNH_BODY]), 0);
    if ((e0 & LINE_STOP) && step >= 1 && step <= 3) err_raise(EN_STOP, 0, 0, DEFN_EXEC_STACK, DL_STOP_END);
    Word returned = take_result(f) ? FNR_FUNCTION : 0;
    if (e0 & LINE_MONITOR) {
        f = pi_top_frame();
        f[FNW_LINE_NO] = 0;
        mon_line_end();
    }
    // Structures still open end here (a :With gives its space back).
    ctrl_unwind_to(-1);
    Word flags = (ws_ptr(pi_top_frame()[FNW_FUNCTION])[2] >> 4) & 0xFFFF;
    if (pi_top_frame()[FNW_SPARE] == TRACE_STEP_MARK) trace_step_leave(pi_top_frame());
    si_pop_fn_frame();
    while (pi_top_frame() && frame_class(pi_top_frame()) == FC_LOCALS) si_pop_locals();
    fn_return(flags | returned);
}

// ---- The steps ----

// Step 0: calls the defined function in PFUNCTION on Larg and Rarg.
void tradfn_valence_check() {
    Word tw = ws_ptr(PFUNCTION())[2];
    bool left = Larg() != 0;
    if (!(tw & FNT_AMBIVALENT)) {
        if ((tw & FNT_LEFT) && !left) err_raise(EN_SYNTAX, PD_LEFT_REQUIRED, 0, DEFN_EXEC_STACK, DL_LEFT_REQUIRED);
        if (!(tw & FNT_LEFT) && left) err_raise(EN_SYNTAX, PD_NO_LEFT, 0, DEFN_EXEC_STACK, DL_NO_LEFT);
    }
}

void tradfn_niladic_context() {
    // A niladic function called at the left end of a statement gives a value only when the
    // statement's context wants one.
    Word tw = ws_ptr(PFUNCTION())[2];
    Word *top = pi_top_frame();
    // A dotted call (n.f) asks what lies left of the whole dotted name.
    if (!(tw & FNT_RIGHT) &&
        ((frame_class(top) == FC_CONTEXT && !top[CTXW_PFUNCTION] && !top[CTXW_LARG] && parse_next_ends_statement()) ||
         dot_call_ends_statement(top)))
        interp_flags[IFB_RESULT_WANTED] = interp_flags[IFB_EVAL_INPUT];
}

[[noreturn]] static void defn_call() {
    bool left = Larg() != 0;
    tradfn_valence_check();
    tradfn_niladic_context();
    locals_apply_template();
    slot_release(&Larg());
    slot_release(&Rarg());
    Word *f = si_push_fn_frame(FNF_RUNNING);
    interp_flags[IFB_MONADIC_CALL] = !left;
    interp_flags[IFB_SKIP_COND] = interp_flags[IFB_CLASS_MEMBER] = 0;
    f[FNW_LINE_NO] = 0;
    Word fn = PFUNCTION();
    PFUNCTION() = 0;
    f[FNW_FUNCTION] = fn;
    Word names = ws_ptr(fn)[FNH_NAMES], body = ws_ptr(fn)[FNH_BODY];
    ws_add_ref(names);
    ws_add_ref(names);
    f[FNW_OWN_NAMES] = names;
    reg_ctx.local_names = names;
    ws_add_ref(body);
    reg_ctx.regs[REG_LINE] = RegSlot{body, body, nullptr};
    if (fn_line_entry(ws_ptr(body), 0) & LINE_MONITOR) mon_line_start(0);
    if (prof_active) prof_enter(f, true);
    f[FNW_LINE_NO] = 1;
    // Calls traced from a tracer's step stop before their first line.
    if (interp_flags[IFB_TRACE] && !(ws_ptr(fn)[2] & FNT_LOCKED)) trace_step_enter(f);
    run_line(0);
}

void defn_step(int step) {
    if (step == 0) defn_call();
    Word *f = pi_top_frame();
    if (step == 5) {
        f[2] = (f[2] & ~(Word)0xFF0) | (Word)FNF_RUNNING << 4;
        si_reload_fn_line();
        // Stopped at its end (a step past its last line): it ends now.
        if (f[FNW_LINE_NO] == 0) end_function(5);
        run_line(5);
    }
    if (step == 3) {
        if (f[FNW_LINE_NO] == 0) end_function(3);
        run_line(3);
    }
    // The line has ended: its value is shown, unless step 7 showed it already.
    if (step != 7 && Rslt()) {
        pi_reg_move(REG_RSLT, REG_RARG);
        host_show_result(0);
    }
    slot_release(&Rslt());
    slot_release(&Rarg());
    if (f[FNW_CPU_LINE]) mon_line_end();
    if (prof_active) prof_line(3, -1);
    // The line step pumps the messages at the pump interval; a window procedure may move the
    // heap, so the frame is looked up again.
    msg_pump_tick();
    sv_wait_idle();
    gui_run_deferred();  // deferred object callbacks run at the start of the next line
    f = pi_top_frame();
    if (step == 1) f[FNW_LINE_NO]++;
    if (f[FNW_LINE_NO] < fn_line_count(ws_ptr(pi_line()))) {
        if (f[FNW_SPARE] == TRACE_STEP_MARK) trace_step_stop(f);  // a tracer's single step
        run_line(step);
    }
    f[FNW_LINE_NO] = 0;
    if (f[FNW_SPARE] == TRACE_STEP_MARK) trace_step_end(f);  // a step stops at the end, leaving
    end_function(step);
}

void defn_step_jump() {
    // The line's start has just made the line step's checks (the pump's interval among them)
    // and nothing but the record ran since: the line-end stage has nothing to show, no line
    // timed, no profiler's line and no tracer's step to end, and the pump is not due again.
    // Otherwise the jump takes the usual step.
    Word *f = pi_top_frame();
    if (Rslt() || Rarg() || f[FNW_CPU_LINE] || prof_active || f[FNW_SPARE] == TRACE_STEP_MARK ||
        f[FNW_LINE_NO] >= fn_line_count(ws_ptr(pi_line())))
        defn_step(2);
    sv_wait_idle();
    gui_run_deferred();
    run_line(2);
}

void fn_return(Word flags) { ctx_longjmp(&interp_control_point, fn_return_landing(flags)); }

int fn_return_landing(Word flags) {
    Word *top = pi_top_frame();
    if (!(flags & FCW_RIGHT) && top && frame_class(top) == FC_CONTEXT) si_pop_context();
    top = pi_top_frame();
    bool dotted = top && frame_class(top) == FC_SERVICE && frame_subtype(top) == FRAME_DOTTED;
    if ((flags & FCW_SHY) && !interp_flags[IFB_RESULT_WANTED] && !interp_flags[IFB_VALUE_WELCOME] && !dotted)
        slot_release(&Rslt());
    if (top && pi_tag(top) == SPACE_FRAME_TYPE) ns_pop_frame();
    if (flags & FNR_FUNCTION) fn_return_function();
    if (pi_is_block(Rslt()) && pi_tag(ws_ptr(Rslt())) == NS_REF_TYPE) {
        Word v = ns_deref(Rslt());
        ws_add_ref(v);
        pi_reg_set(REG_RSLT, v);
    }
    if (flags & FCW_RIGHT) return LA_APPLIED;
    interp_flags[IFB_ITEM] = 1;
    top = pi_top_frame();
    bool waiting = top && frame_class(top) == FC_SERVICE && !pi_is_dfn_frame(top) &&
                   frame_subtype(top) != FRAME_OWNED;
    return waiting ? (int)LA_APPLIED : (int)LA_VALUE;
}

// Whether the pending slot holds a system function's code (239 minus the byte after its
// token), told from a name's token, which shares those codes, by the bytes read last.
static bool pending_is_sysfn(Word p) {
    const uint8_t *c = pi_cursor();
    return p >= (Word)TOKEN_CODES && p < (Word)HANDLER_SLOTS && c[2] == TK_SYS_FN && c[1] == 239 - p &&
           (MonadicHandlerTable[p] || DyadicHandlerTable[p]);
}

void fn_return_function() {
    // The frames a function result passes on its way to the caller's statement.
    for (Word *f = pi_top_frame(); f && frame_class(f) == FC_SERVICE; f = pi_top_frame()) {
        int sub = frame_subtype(f);
        if (pi_is_dfn_frame(f) || sub == FRAME_DOTTED) break;
        if (pi_tag(f) == SPACE_FRAME_TYPE) {
            // Called in another space: the function stays bound to the space it came from.
            if (ns_space_of(f[SPACE_FRAME_SPACE]) != ns_current())
                bind_fn_to_space(&reg_ctx.regs[REG_FN_RESULT].value);
            ns_pop_frame();
        } else if (sub == FRAME_OPERATOR || sub == FRAME_BOUND_SPACE) {
            frame_pop();
        } else {
            // Thread records, class fixing and the operators' jump frame come with their
            // subsystems; until then they, like any other service frame, refuse a function.
            err_raise(EN_SYNTAX, 0, 0, DEFN_EXEC_STACK, DL_FN_RESULT_FRAME);
        }
    }
    // The pending slot holds the token read last; it matters only when it is a function (a
    // value, or the code of a primitive or system function), which only ← may be.
    Word pending = pi_pending();
    if (pending == TK_ASSIGN) {
        pi_reg_move(REG_FN_RESULT, REG_RSLT);
        parse_stmt_in_progress = 1;
        ctx_longjmp(&interp_control_point, LA_FN_VALUE);
    }
    if (pi_is_block(pending) ||
        (pending && pending < TOKEN_CODES && (MonadicHandlerTable[pending] || DyadicHandlerTable[pending])) ||
        pending_is_sysfn(pending))
        err_raise(EN_SYNTAX, 0, 0, DEFN_EXEC_STACK, DL_FN_RESULT_ASSIGN);
    slot_release(&pi_pending());
    Word v = reg_take(REG_FN_RESULT);
    if (pi_is_node(v)) {
        Word *n = ws_ptr(v);
        if (fn_node_is_wrapper(n)) {  // a plain wrapper gives its function
            Word inner = n[FNN_LEFT];
            ws_add_ref(inner);
            slot_release(&v);
            v = inner;
        }
    }
    pi_pending() = v;
    // An operator binds its operands as its name would.
    if (fn_class_word(v) & FCW_LEFT_OPERAND && parse_pend_operator() == STEP_NEXT)
        ctx_longjmp(&interp_control_point, LA_NEXT_TOKEN);
    Word *top = pi_top_frame();
    bool dotted = top && frame_class(top) == FC_SERVICE && frame_subtype(top) == FRAME_DOTTED;
    ctx_longjmp(&interp_control_point, dotted ? LA_DOT_RESUME : (int)LA_APPLY);
}

// ---- Evaluated input ----

void quad_input_eval(int finish) {
    if (finish == 0) {
        // A level that cannot suspend (a locked function, compiled code) cannot wait for a line,
        // nor can an interpreter that no session reads lines for (one a program hosts before
        // it gives it a session).
        if (si_cutback_target() != pi_top_frame() || !host_line_source)
            err_raise(EN_VALUE, 0, 0, DEFN_EXEC_STACK, DL_INPUT_CUT);
        slot_release(&pi_pending());
        si_push_context(0);
        Word *f = si_push_fn_frame(FNF_INPUT);
        uint8_t *saved = reinterpret_cast<uint8_t *>(f + FNW_FLAGS);
        saved[IFB_EVAL_INPUT] = saved[IFB_RESULT_WANTED];
        f[FNW_LINE_NO] = 0;  // the session window takes the line
        err_resume_main((uint32_t)-1);
    }
    Word *f = pi_top_frame();
    bool wanted = reinterpret_cast<uint8_t *>(f + FNW_FLAGS)[IFB_EVAL_INPUT];
    bool function = parse_stmt_in_progress && pi_is_node(Rslt());
    // Asked again under the same frame: the error shows and ⎕: comes back.
    if (!Rslt() && wanted) err_raise(EN_VALUE, 0, 0, DEFN_EXEC_STACK, DL_INPUT_NO_VALUE);
    parse_stmt_in_progress = 0;
    ctx_restore_space(f);
    si_pop_fn_frame();
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&PFUNCTION());
    si_pop_context();
    if (function) {
        pi_reg_move(REG_RSLT, REG_FN_RESULT);
        fn_return_function();
    }
    interp_flags[IFB_ITEM] = 1;
    ctx_longjmp(&interp_control_point, LA_VALUE);
}

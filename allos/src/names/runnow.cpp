// Runs of APL for callers that hold the machine stack: run_now_named (a RunNowFrame and the
// main loop entered with action 55, whose run-now step applies PFUNCTION and jumps back to the
// frame's buffer), run_now_compile, I-beam 800.
//
// The buffer lies in run_now_named's own frame; the nested loop's frames under it hold nothing
// with a destructor, so the jump back skips them safely. Everything the nested loop changes
// (its control point, error point, depth, the unwinding mark) is in the InterpState.
#include "names/runnow.h"

#include <cstring>

#include "app.h"
#include "sysfns/errtext.h"
#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "display/dmx.h"
#include "err.h"
#include "controls/textconv.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/dot.h"
#include "names/events.h"
#include "names/external/host.h"
#include "names/symtab.h"
#include "session/pump.h"

static const char RUNNOW_SOURCE[] = "run_now";
static const int LA_CALLBACK = 32;  // main-loop action: op_apply on the callback node in PFUNCTION

// The innermost run_with_return_point's error return point, and whether one is armed.
static CtxJmpBuf run_now_error_point;
static int run_now_error_armed;

void run_now_resume_hook(uint32_t en) {
    err_host_hook = run_now_resume_hook;  // armed for the whole run
    Word *top = pi_top_frame();
    if (top && frame_class(top) == FC_SERVICE && frame_subtype(top) == RUNNOW_FRAME_SUBTYPE)
        ctx_longjmp(reinterpret_cast<CtxJmpBuf *>(top[6]), -1);
    // A callback's error goes back to its native caller when nothing of it is suspended (the
    // CallbackFrame or ⎕DQ's frame on top) or when no one could resume it: a quiet runtime, or
    // an interpreter hosted by a program that has not given it a session to read lines from.
    bool dequeue = top && frame_class(top) == FC_SERVICE && frame_subtype(top) == 6;
    bool no_session = (app_bound_flags & BF_QUIET) || !host_line_source;
    if (run_now_error_armed && (no_session || run_now_no_suspend || (top && is_callback_frame(top)) || dequeue))
        ctx_longjmp(&run_now_error_point, (int)en);
    // Otherwise a suspension inside the run waits in the session.
    if (run_now_error_armed) session_window_reveal();
}

int run_now_no_suspend;

bool is_callback_frame(const Word *f) {
    return ws_kind(f) == BK_RECORD && frame_class(f) == FC_SERVICE &&
           frame_subtype(f) == CALLBACK_FRAME_SUBTYPE;
}

// A console program has no session window: nothing to reveal or close.
void session_window_reveal() {}
void session_window_close() {}

// ---- Callbacks of native callers ----

static CtxJmpBuf ReturnPoints[4];  // kinds 19, 24, 57, 65

CtxJmpBuf *run_now_return_point(uint32_t kind) {
    switch (kind) {
    case CALLER_COM: return &ReturnPoints[0];
    case CALLER_GUI: return &ReturnPoints[1];
    case CALLER_BRIDGE: return &ReturnPoints[2];
    case CALLER_NATIVE: return &ReturnPoints[3];
    default: return nullptr;
    }
}

// The texts handed to a caller's error-info record.
static char16_t InfoName[128], InfoMessage[256], InfoSource[64];

static void copy_text(char16_t *out, size_t size, const char16_t *text) {
    size_t k = 0;
    for (; text && text[k] && k + 1 < size; k++) out[k] = text[k];
    out[k] = 0;
}

static void fill_error_info(RunNowErrorInfo *info, uint32_t en) {
    // The error's message as the session shows it: the one ⎕SIGNAL gave, else the error's own.
    Word signalled = dmx_signalled_em(en);
    if (signalled) gui_text_to_wide(signalled, InfoName, 128);
    else copy_text(InfoName, 128, error_message_text(en));
    const ErrRecord &last = err_last_record();
    InfoMessage[0] = 0;
    // A message whose row takes inserts is left out: they are gone with the error.
    const char16_t *format = last.number == en && last.detail > 0 ? dmx_message_format((uint32_t)last.detail) : u"";
    bool inserts = false;
    for (const char16_t *c = format; *c; c++) inserts |= *c == u'%';
    if (!inserts) copy_text(InfoMessage, 256, format);
    size_t k = 0;
    for (; last.number == en && last.source[k] && k + 1 < 64; k++) InfoSource[k] = (char16_t)(uint8_t)last.source[k];
    InfoSource[k] = 0;
    info->name = InfoName;
    info->message = InfoMessage;
    info->source = InfoSource;
}

uint32_t run_with_return_point(RunNowEntry entry, CtxJmpBuf *ret, Word first, Word second,
                               RunNowErrorInfo *info, int close_session) {
    // Only a window that did not exist before the run is closed afterwards; a console program
    // never has one.
    (void)close_session;
    volatile uint32_t result = 0;
    InterpState state;
    interp_state_save(&state, ret);
    // A run nested in another one returns its errors to its own caller; the outer run's point
    // comes back afterwards.
    CtxJmpBuf outer = run_now_error_point;
    int outer_armed = run_now_error_armed;
    if (ctx_setjmp(ret) == 0) {
        int value = ctx_setjmp(&run_now_error_point);
        if (value == 0) {
            run_now_error_armed = 1;
            err_host_hook = run_now_resume_hook;
            entry(first, second);
        }
        if (value != -1) {
            result = (uint32_t)err_number;
            if (info) fill_error_info(info, result);
            slot_release(&Rslt());
        }
    }
    run_now_error_point = outer;
    run_now_error_armed = outer_armed;
    if (result) ws_reserve_refill();  // the error path opened the reserve
    interp_state_restore(&state, ret);
    return result;
}

void run_now_enter_callback(Word kind, Word marked) {
    *reinterpret_cast<int *>(marked) = frame_push_mark();
    Word *f = frame_push(CALLBACK_FRAME_SUBTYPE, 2, 1);
    f[6] = kind;
    interp_main_loop(0, LA_CALLBACK);
    __builtin_unreachable();
}

// The set-up protection of run_now_call: the innermost one is current.
struct RunNowGuard {
    RecoveryPoint point;
    ErrHook hook;
    RunNowGuard *outer;
};
static RunNowGuard *run_now_guard;

void run_now_setup_hook(uint32_t en) {
    err_jump(&run_now_guard->point, (int)en);
}

uint32_t run_now_call(CtxJmpBuf *ret, uint32_t kind, int keep_pumping, RunNowErrorInfo *info,
                      uint8_t want_result) {
    PumpBusy busy;
    RunNowGuard guard;
    guard.hook = err_hook;
    guard.outer = run_now_guard;
    run_now_guard = &guard;
    int32_t pump = 0;
    int pumped = 0, marked = 0, inner_marked = 0, saved = 0;
    Word depth = frame_list_depth();
    uint64_t number = err_number;
    err_hook = run_now_setup_hook;
    int failed = err_try(&guard.point, [&] {
        if (!keep_pumping) {
            pump = set_pump_interval(0);
            pumped = 1;
        }
        marked = frame_push_mark();
        reg_save(REG_WORK, REG_COUNT - REG_WORK);
        saved = 1;
        si_push_fn_frame(FNF_SCREEN);
        saved = 2;
        interp_flags[IFB_RESULT_WANTED] = want_result ? 1 : 0;
        pi_pending() = PFUNCTION();
        PFUNCTION() = reg_take(REG_RSLT);
        // The callback node: the function as its left operand, operator code 19.
        Word *node = fn_node_wrap(&PFUNCTION());
        node[FNN_LEFT] = node[FNN_CODE];
        node[FNN_CODE] = CALLBACK_FRAME_SUBTYPE;
        slot_release(&PFUNCTION());
        PFUNCTION() = ws_word(node);
    });
    err_hook = guard.hook;
    run_now_guard = guard.outer;
    if (failed) {
        if (pumped) set_pump_interval(pump);
        // The steps already made are undone: the mark frame (with what lies above it) goes,
        // the caller's pending function comes back.
        if (saved == 2) {
            slot_release(&PFUNCTION());
            PFUNCTION() = pi_pending();
            pi_pending() = 0;
        }
        if (marked) frame_pop_mark();
        while (frame_list_depth() > depth) frame_pop();
        slot_release(&Larg());
        slot_release(&Rarg());
        slot_release(&Rslt());
        err_number = number;
        ws_reserve_refill();  // a WS FULL opened the reserve
        return (uint32_t)failed;
    }
    uint32_t running = interp_line_started;
    interp_line_started = 1;
    uint32_t result = run_with_return_point(run_now_enter_callback, ret, (Word)kind,
                                            reinterpret_cast<Word>(&inner_marked), info, 0);
    if (inner_marked) frame_pop_mark();  // the callback's frames and its mark
    slot_release(&PFUNCTION());
    PFUNCTION() = pi_pending();
    pi_pending() = 0;
    si_pop_fn_frame();
    reg_restore(REG_WORK, REG_COUNT - REG_WORK);
    if (marked) frame_pop_mark();
    slot_release(&Larg());
    slot_release(&Rarg());
    interp_line_started = running;
    if (!keep_pumping) set_pump_interval(pump);
    return result;
}

uint32_t run_now_named(const char16_t *label, Word *left, Word *right, Word *fn, Word *result) {
    // The caller's line, cursor and name list go aside with its arguments: a run that fails
    // leaves the line of its error behind.
    reg_save(REG_LINE, 4);
    LocalRoot names;
    roots_link(&names, reg_ctx.local_names);
    reg_ctx.local_names = 0;
    if (left) {
        Larg() = *left;
        if (pi_is_block(Larg())) ws_add_ref(Larg());
    }
    Rarg() = *right;
    if (pi_is_block(Rarg())) ws_add_ref(Rarg());
    InterpState state;
    interp_state_save(&state, nullptr);
    interp_flags[IFB_RESULT_WANTED] = 1;
    slot_release(&PFUNCTION());
    PFUNCTION() = *fn;
    if (pi_is_block(PFUNCTION())) ws_add_ref(PFUNCTION());
    CtxJmpBuf back;
    if (ctx_setjmp(&back) == 0) {
        frame_push(RUNNOW_FRAME_SUBTYPE, 2, 1);
        Word text = ws_word(pk_vector_from_wstr_fwd(label ? label : u""));
        Word *f = pi_top_frame();  // read after the allocation, which may move it
        f[5] = text;
        f[6] = reinterpret_cast<Word>(&back);
        err_host_hook = run_now_resume_hook;
        interp_main_loop(0, LA_OPERATOR_START);
    }
    uint32_t answer = (uint32_t)err_number;
    frame_pop();
    if (answer) ws_reserve_refill();  // the error path opened the reserve
    interp_state_restore(&state, nullptr);
    if (result) *result = reg_take(REG_RSLT);
    slot_release(&Larg());
    slot_release(&Rarg());
    reg_restore(REG_LINE, 4);
    slot_release(&reg_ctx.local_names);
    reg_ctx.local_names = names.value;
    roots_unlink(&names);
    return answer;
}

Word run_now_compile(const char *text) {
    Word n = utf8_to_units(text, (Word)strlen(text), nullptr, 4, 0);
    if (n < 0) return 0;
    LocalRoot source;
    roots_link(&source, ws_word(ws_alloc_array(ET_CHAR32, 1, n)));
    utf8_to_units(text, (Word)strlen(text), ws_array_data(ws_ptr(source.value)), 4, n);
    Word fn = TK_EXECUTE, value = 0;
    uint32_t en = run_now_named(u"compile", nullptr, &source.value, &fn, &value);
    slot_release(&source.value);
    roots_unlink(&source);
    if (en) slot_release(&value);
    return value;
}

static bool runnow_is_simple_chars(Word v) {
    if (pi_kind(v) != BK_SIMPLE) return false;
    return (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR) != 0;
}

void ibeam_run_now() {
    // A name alone stands for a one-item vector.
    if (runnow_is_simple_chars(Rarg())) {
        Word *v = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(v)[0] = Rarg();  // the register's reference moves into the vector
        Rarg() = ws_word(v);
    }
    if (pi_kind(Rarg()) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, RUNNOW_SOURCE, RNL_NOT_NESTED);
    Word *r = ws_ptr(Rarg());
    if (ws_rank(r) != 1) err_raise(EN_RANK, 0, 0, RUNNOW_SOURCE, RNL_RANK);
    Word count = ws_array_count(r);
    if (count >= 4) err_raise(EN_LENGTH, 0, 0, RUNNOW_SOURCE, RNL_LENGTH);
    Word name = count ? ws_array_data(r)[0] : 0;
    if (!runnow_is_simple_chars(name) || ws_rank(ws_ptr(name)) > 1)
        err_raise(EN_DOMAIN, 0, 0, RUNNOW_SOURCE, RNL_NAME_TYPE);
    Word *np = ws_ptr(name);
    Word *entry = sym_resolve_path(ws_array_data(np), ws_array_count(np), ws_elem_type(np), nullptr);
    if (!entry || sym_class(entry) != 3) err_raise(EN_DOMAIN, 0, 0, RUNNOW_SOURCE, RNL_NOT_FUNCTION);

    char16_t label[257] = {};
    if (count >= 3) gui_text_to_wide(ws_array_data(r)[2], label, 257);
    LocalRoot left, fn, right;
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&fn, entry[SYM_VALUE]);
    if (pi_is_block(fn.value)) ws_add_ref(fn.value);
    roots_link(&right, count >= 2 ? ws_array_data(r)[1] : 0);
    if (pi_is_block(right.value)) ws_add_ref(right.value);
    slot_release(&Rarg());
    slot_release(&Rslt());
    Word out = 0;
    run_now_named(label, left.value ? &left.value : nullptr, &right.value, &fn.value, &out);
    slot_release(&right.value);
    slot_release(&fn.value);
    slot_release(&left.value);
    roots_unlink(&right);
    roots_unlink(&fn);
    roots_unlink(&left);
    Rslt() = out;
}

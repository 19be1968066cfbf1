// Execute: running text as an APL line through frames and the control recovery point, with
// execute timing and the timing of the tokeniser.
//
// The machine stack never nests: exec_text pushes its frames, tokenises and jumps to the main
// loop; the loop's end-of-statement step comes back with exec_text (1). So no LocalRoot may be
// linked when a jump leaves, and nothing here owns anything that needs destruction.
//
// Execute timing keeps its counters in globals and marks its execute frame (word 10), so a
// timed line that executes text itself is told apart from the timed one; a second timed
// execute while one runs is refused like a numeric argument outside timing mode.
#include <cstring>
#include <ctime>

#include "core/aplmain.h"
#include "core/defn.h"
#include "core/exec.h"
#include "core/parseint.h"
#include "core/tokens/scan.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/functions/rundfn.h"

int32_t TimingModeFlag;

static const char EXEC_SOURCE[] = "stack";
const int VALUE_FRAME_SUBTYPE = 0x92;  // a one-value frame some callers push under an execute

// The timed execute in progress: samples asked for, repetitions per sample, the sample and
// repetition under way, the counter at the sample's start, and the samples taken.
struct ExecTiming {
    int64_t samples, reps, sample, rep;
    uint64_t start;
    uint32_t ticks[EXEC_MAX_SAMPLES + 1];
};
static ExecTiming exec_timing;

// The hook that exec_scan_failed replaced while the text is tokenised.
static ErrHook exec_saved_hook;

void exec_set_timing_mode(int on) { TimingModeFlag = on ? 1 : 0; }

// Monotonic time in ticks of 100 ns; 0 when it cannot be read.
static uint64_t exec_ticks() {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return (uint64_t)ts.tv_sec * 10000000u + (uint64_t)ts.tv_nsec / 100;
}

// A sample as the int32 vector shows it: saturated, so that it never reads as negative.
static uint32_t tick_span(uint64_t from, uint64_t to) {
    uint64_t d = to > from ? to - from : 0;
    return d > (uint64_t)INT32_MAX ? (uint32_t)INT32_MAX : (uint32_t)d;
}

// Rslt := an int32 vector of the first n samples.
static void ticks_to_result(const uint32_t *ticks, int64_t n) {
    Word *v = ws_alloc_array(ET_INT32, 1, n);
    if (n) memcpy(ws_array_data(v), ticks, (size_t)n * sizeof(uint32_t));
    slot_release(&Rslt());
    Rslt() = ws_word(v);
}

// Item i of a simple array as an integer: the integer types exactly, and with doubles set an
// integral double too; false for anything else.
static bool exec_int_item(const Word *a, Word i, bool doubles, int64_t *out) {
    switch (ws_elem_type(a)) {
    case ET_BOOL: case ET_INT8: case ET_INT16: case ET_INT32:
        *out = pk_item_as_int(a, i, 0);
        return true;
    case ET_INT64:
        memcpy(out, reinterpret_cast<const uint8_t *>(a + 3 + ws_rank(a)) + 8 * i, 8);
        return true;
    case ET_DOUBLE: {
        double x = pk_item_as_double(a, i, 0.5);
        if (!doubles || x != (double)(int64_t)x || x < -0x1p62 || x > 0x1p62) return false;
        *out = (int64_t)x;
        return true;
    }
    default:
        return false;
    }
}

// The lines of the checks on a (samples, repetitions) pair.
struct PairLines {
    int32_t rank, length, type, negative, limit;
};
static const PairLines TimingPairLines = {EXEC_LINE_TIMING_RANK, EXEC_LINE_TIMING_LENGTH,
                                          EXEC_LINE_TIMING_TYPE, EXEC_LINE_TIMING_NEGATIVE,
                                          EXEC_LINE_TIMING_LIMIT};
static const PairLines TimeScanPairLines = {EXEC_LINE_TIME_SCAN_RANK, EXEC_LINE_TIME_SCAN_LENGTH,
                                            EXEC_LINE_TIME_SCAN_TYPE,
                                            EXEC_LINE_TIME_SCAN_NEGATIVE,
                                            EXEC_LINE_TIME_SCAN_LIMIT};

// A two-item integer vector of non-negative numbers, at most EXEC_MAX_SAMPLES samples.
static void read_pair(const Word *a, const PairLines &lines, int64_t pair[2]) {
    if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, EXEC_SOURCE, lines.rank);
    if (ws_array_count(a) != 2) err_raise(EN_LENGTH, 0, 0, EXEC_SOURCE, lines.length);
    if (ws_kind(a) != BK_SIMPLE || !exec_int_item(a, 0, false, &pair[0]) ||
        !exec_int_item(a, 1, false, &pair[1]))
        err_raise(EN_DOMAIN, 0, 0, EXEC_SOURCE, lines.type);
    if (pair[0] < 0 || pair[1] < 0) err_raise(EN_DOMAIN, 0, 0, EXEC_SOURCE, lines.negative);
    if (pair[0] > EXEC_MAX_SAMPLES) err_raise(EN_LIMIT, 0, 0, EXEC_SOURCE, lines.limit);
}

// Whether a timed execute is on the FrameList (its frame carries the mark).
static bool timing_in_progress() {
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3]))
        if (frame_class(f) == FC_FN && frame_subtype(f) == FNF_EXECUTE &&
            f[FNW_SPARE] == EXEC_TIMING_MARK)
            return true;
    return false;
}

// The level count of I-beam 86 in Larg, which is released.
static int64_t level_count() {
    Word l = Larg();
    int64_t c = -1;
    if (!ws_is_block(l) || ws_kind(ws_ptr(l)) != BK_SIMPLE || ws_array_count(ws_ptr(l)) != 1 ||
        !exec_int_item(ws_ptr(l), 0, true, &c) || c < 0)
        err_raise(EN_DOMAIN, EXEC_DETAIL_IBEAM, 0, EXEC_SOURCE, EXEC_LINE_LEVELS);
    slot_release(&Larg());
    return c;
}

// Rarg must be a simple character array of rank 0 or 1; a scalar is ravelled.
static void check_text() {
    Word r = Rarg();
    if (!ws_is_block(r) || ws_kind(ws_ptr(r)) != BK_SIMPLE ||
        !(ElementTypeInfoTable[ws_elem_type(ws_ptr(r))].flags & ETF_CHAR))
        err_raise(EN_DOMAIN, 0, 0, EXEC_SOURCE, EXEC_LINE_NOT_CHARS);
    int rank = ws_rank(ws_ptr(r));
    if (rank > 1) err_raise(EN_RANK, 0, 0, EXEC_SOURCE, EXEC_LINE_RANK);
    if (rank == 1) return;
    int type = ws_elem_type(ws_ptr(r));
    Word *v = ws_alloc_array(type, 1, 1);
    memcpy(ws_array_data(v), ws_array_data(ws_ptr(Rarg())), ElementTypeInfoTable[type].size);
    slot_release(&Rarg());
    Rarg() = ws_word(v);
}

// The dotted space name in Larg: each component's space becomes current in turn. The text
// waits in a local root while Rarg holds the components.
static void enter_named_space() {
    LocalRoot text;
    roots_link(&text, Rarg());
    reg_ctx.regs[REG_RARG] = RegSlot{Larg(), 0, nullptr};
    reg_ctx.regs[REG_LARG] = RegSlot{0, 0, nullptr};
    int entered = ns_enter_path();
    if (entered < ws_array_count(ws_ptr(Rarg())))
        err_raise(EN_VALUE, 0, 0, EXEC_SOURCE, EXEC_LINE_NO_SPACE);
    slot_release(&Rarg());
    Rarg() = text.value;
    roots_unlink(&text);
}

// Larg under the pushed SpaceFrame: a space to run in, a dotted space name, or (in timing
// mode) the timing pair. Larg is released. Answers whether the execute is timed.
static bool enter_left_argument() {
    Word l = Larg();
    bool timed = false;
    int kind = ws_is_block(l) ? ws_kind(ws_ptr(l)) : -1;
    if (kind == BK_RECORD || kind == BK_INDIRECT) {
        if (!is_ns_ref(l)) err_raise(EN_DOMAIN, 0, 0, EXEC_SOURCE, EXEC_LINE_NOT_A_REF);
        ns_set_current(l);
    } else if (kind != BK_SIMPLE) {
        err_raise(EN_DOMAIN, 0, 0, EXEC_SOURCE, EXEC_LINE_NOT_SIMPLE);
    } else {
        int flags = ElementTypeInfoTable[ws_elem_type(ws_ptr(l))].flags;
        if (flags & ETF_CHAR) {
            enter_named_space();
        } else {
            if (!(flags & ETF_NUMERIC) || !TimingModeFlag || timing_in_progress())
                err_raise(EN_DOMAIN, 0, 0, EXEC_SOURCE, EXEC_LINE_NUMERIC);
            int64_t pair[2];
            read_pair(ws_ptr(l), TimingPairLines, pair);
            exec_timing.samples = pair[0];
            exec_timing.reps = pair[1];
            timed = true;
        }
    }
    slot_release(&Larg());
    return timed;
}

// Tokenises Rarg into the current-line register under exec_scan_failed; a full name list
// pops the execute frame.
static void tokenise() {
    exec_saved_hook = err_hook;
    err_hook = exec_scan_failed;
    int r = host_tokenise_line();
    err_hook = exec_saved_hook;
    exec_saved_hook = nullptr;
    if (r != SCAN_OK) {
        si_pop_fn_frame();
        err_raise(EN_LIMIT, 0, 0, EXEC_SOURCE, EXEC_LINE_NAMES_FULL);
    }
}

void exec_scan_failed(uint32_t en) {
    ErrHook previous = exec_saved_hook;
    exec_saved_hook = nullptr;
    err_hook = nullptr;
    si_pop_fn_frame();
    if (previous) previous(en);
}

// Runs the current line from its last token: the main loop begins a statement there.
[[noreturn]] static void exec_run_line() {
    Word *line = ws_ptr(reg_ctx.regs[REG_LINE].value);
    reg_ctx.regs[REG_LINE].pos =
        reinterpret_cast<Word>(tok_bytes(line) + tok_byte_count(line) - 1);
    ctx_longjmp(&interp_control_point, LA_STATEMENT);
}

// Goes on with a timed execute: after a run (ran), the next repetition or the end of the
// sample; then the next sample. Returns once all are taken, with Rslt the first samples
// asked for and the frame an ordinary mode-0 execute, timing mode switched off.
static void timing_advance(bool ran) {
    ExecTiming &t = exec_timing;
    if (ran) {
        slot_release(&Rslt());
        if (++t.rep < t.reps) exec_run_line();
        t.ticks[t.sample++] = tick_span(t.start, exec_ticks());
    }
    while (t.sample <= t.samples) {
        t.rep = 0;
        t.start = exec_ticks();
        if (t.reps > 0) exec_run_line();
        t.ticks[t.sample++] = tick_span(t.start, exec_ticks());
    }
    ticks_to_result(t.ticks, t.samples);
    TimingModeFlag = 0;
    Word *f = pi_top_frame();
    f[FNW_SPARE] = 0;
    f[FNW_LINE_NO] = EXEC_MODE_ANY;
}

// Pops the execute frame and what lies under it, then hands the result to the main loop.
[[noreturn]] static void exec_finish() {
    int mode = (int)pi_top_frame()[FNW_LINE_NO];
    si_pop_fn_frame();  // lifted frames go back under it first
    Word *f = pi_top_frame();
    if (f && frame_class(f) == FC_SERVICE && frame_subtype(f) == VALUE_FRAME_SUBTYPE) {
        frame_pop();
    } else {
        // A function the line left (a model's text aside) goes on as a called function's
        // function result does: to ←, or as the function applied next; an argument of another
        // function it cannot be. Popping the space frame binds it to the space it came from.
        Word *under = f && (f[2] & 0xFFFF) == SPACE_FRAME_TYPE ? ws_ptr(f[3]) : f;
        // A service that ran the text for its own ends (compiling a model's or a caller's
        // text) takes the function from Rslt as it is.
        bool own = under && ((frame_class(under) == FC_FN && frame_subtype(under) == FNF_MODEL) ||
                             (frame_class(under) == FC_SERVICE && !pi_is_dfn_frame(under) &&
                              frame_subtype(under) != FRAME_DOTTED));
        if (parse_stmt_in_progress && pi_is_node(Rslt()) && !own) {
            parse_stmt_in_progress = 0;
            pi_reg_move(REG_RSLT, REG_FN_RESULT);
            fn_return_function();
        }
        if (f && (f[2] & 0xFFFF) == SPACE_FRAME_TYPE) ns_pop_frame();
        // A model's text (an FnFrame of subtype 0xD1 under it): its compiled value goes back.
        f = pi_top_frame();
        if (f && frame_class(f) == FC_FN && frame_subtype(f) == FNF_MODEL)
            run_dfn_text(RUN_DFN_COMPILED, nullptr);
    }
    if (!Rslt() && (mode == EXEC_MODE_RESULT || mode == EXEC_MODE_NO_RESULT))
        err_raise(EN_EXEC_NO_RESULT, 0, 0, EXEC_SOURCE, EXEC_LINE_NO_RESULT);
    ctx_longjmp(&interp_control_point, LA_APPLIED);
}

void exec_text(int kind) {
    if (kind == EXEC_LINE_ENDED) {
        if (pi_top_frame()[FNW_SPARE] == EXEC_TIMING_MARK) timing_advance(true);
        exec_finish();
    }
    int64_t levels = kind == EXEC_UP_LEVEL ? level_count() : 0;
    int mode = kind == EXEC_IBEAM_RESULT      ? EXEC_MODE_RESULT
               : kind == EXEC_IBEAM_NO_RESULT ? EXEC_MODE_NO_RESULT
                                              : EXEC_MODE_ANY;
    check_text();
    if (ws_array_count(ws_ptr(Rarg())) == 0) {
        slot_release(&Larg());
        slot_release(&Rarg());
        if (mode != EXEC_MODE_ANY) err_raise(EN_EXEC_NO_RESULT, 0, 0, EXEC_SOURCE, EXEC_LINE_EMPTY);
        ctx_longjmp(&interp_control_point, LA_APPLIED);
    }
    ns_push_frame();
    bool timed = Larg() ? enter_left_argument() : false;
    si_push_fn_frame(FNF_EXECUTE);
    if (levels > 0) si_lift_frames(levels);
    Word *f = pi_top_frame();
    f[FNW_LINE_NO] = mode;
    if (timed) f[FNW_SPARE] = EXEC_TIMING_MARK;
    if (mode == EXEC_MODE_RESULT) interp_flags[IFB_RESULT_WANTED] = 2;
    if (mode == EXEC_MODE_NO_RESULT) interp_flags[IFB_RESULT_WANTED] = 0;
    // The caller's line and names are current again while the text is tokenised.
    if (f[FNW_LINE]) {
        ws_add_ref(f[FNW_LINE]);
        ws_add_ref(f[FNW_NAMES]);
        reg_ctx.regs[REG_LINE].value = f[FNW_LINE];
        reg_ctx.regs[REG_LINE].pos = f[FNW_LINE] + f[FNW_CURSOR];
        reg_ctx.local_names = f[FNW_NAMES];
    }
    interp_flags[IFB_EVAL_INPUT] = interp_flags[IFB_RESULT_WANTED];
    tokenise();
    if (timed) {
        slot_release(&Rslt());
        exec_timing.sample = 0;
        timing_advance(false);
        exec_finish();
    }
    exec_run_line();
}

void ibeam_execute() {
    slot_release(&PFUNCTION());
    Word l = Larg();
    if (!pi_is_array(l) || ws_rank(ws_ptr(l)) != 0)
        err_raise(EN_RANK, EXEC_DETAIL_IBEAM, 0, EXEC_SOURCE, EXEC_LINE_IBEAM_RANK);
    int32_t k = pk_scalar_to_int(ws_ptr(l), EXEC_DETAIL_IBEAM);
    if (k != 0 && k != 1) err_raise(EN_DOMAIN, EXEC_DETAIL_IBEAM, 0, EXEC_SOURCE, EXEC_LINE_IBEAM_MODE);
    slot_release(&Larg());
    exec_text(k + 2);
}

void exec_time_scan() {
    if (!Larg())
        err_raise(EN_DOMAIN, EXEC_DETAIL_TIME_SCAN, 0, EXEC_SOURCE, EXEC_LINE_TIME_SCAN_NO_LARG);
    if (!pi_is_array(Larg()) || ws_rank(ws_ptr(Larg())) != 1 || !pi_is_array(Rarg()) ||
        ws_rank(ws_ptr(Rarg())) != 1)
        err_raise(EN_RANK, 0, 0, EXEC_SOURCE, EXEC_LINE_TIME_SCAN_RANK);
    int64_t pair[2];
    read_pair(ws_ptr(Larg()), TimeScanPairLines, pair);
    Word *text = ws_ptr(Rarg());
    if (ws_kind(text) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(text)].flags & ETF_CHAR))
        err_raise(EN_DOMAIN, 0, 0, EXEC_SOURCE, EXEC_LINE_TIME_SCAN_TYPE);
    slot_release(&Larg());
    si_push_fn_frame(FNF_EXECUTE);
    si_push_context(0);  // keeps the text
    uint32_t ticks[EXEC_MAX_SAMPLES + 1];
    for (int64_t s = 0; s <= pair[0]; s++) {
        uint64_t start = exec_ticks();
        for (int64_t i = 0; i < pair[1]; i++) {
            Rarg() = pi_top_frame()[CTXW_RARG];
            ws_add_ref(Rarg());
            if (host_tokenise_line() != SCAN_OK) {
                slot_release(&Rarg());  // the register is overwritten by the pop
                si_pop_context();
                si_pop_fn_frame();
                slot_release(&Rarg());
                err_raise(EN_LIMIT, 0, 0, EXEC_SOURCE, EXEC_LINE_TIME_SCAN_NAMES);
            }
        }
        ticks[s] = tick_span(start, exec_ticks());
    }
    si_pop_context();
    si_pop_fn_frame();
    slot_release(&Rarg());
    ticks_to_result(ticks, pair[0]);
}

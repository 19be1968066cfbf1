// Typed runs of interpreted loops: which loops have them (read from their tokens, cached with
// the tokens outside the workspace), when the interpreter's state allows them, and the line
// step's work that stops them.
//
// Plan: a control structure's record at a round's end (:EndWhile, a :Until whose test said go
// on, :EndFor) asks ctrl_typed_loop or ctrl_typed_for. The loop's analysis is found in a small table by the
// token block and the record's link; an entry keeps a copy of the loop's token bytes, compared
// before a typed run (a block at the same place later may hold other tokens: the same bytes
// mean the same loop, whose names and constants are read through the running function's name
// list); a loop takes one of two entries, so that a loop and the loop that calls its function
// do not evict each other at every call. A loop that does not qualify, or whose last typed run
// did no round, is looked at again only every 64th time. The rounds themselves and the names'
// update are the bytecode executor's (bc_typed_run) for loops of one function a statement; a
// :While loop with :If blocks, statements of several functions, ÷ or | runs on the typed
// calls' steps (dfn_typed_loop_new, dfn_typed_loop_run), also from the start of its body when
// its :While test says go on (ctrl_typed_loop_body), and leaves the loop itself when the test
// of a typed round says stop. A compiled tradfn whose :While loop divides keeps its names in
// the symbol table (ctrl_typed_loop_planned, asked by the compiler) and asks for the same
// rounds at the loop's backward jump (ctrl_typed_loop_compiled), the entry keyed by its token
// block instead of the line register (which holds the code).
#include <cstring>
#include <ctime>

#include "bytecode/bc.h"
#include "core/aplmain.h"
#include "core/defn.h"
#include "core/dfn/dfn_typed.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "core/typed_runs.h"
#include "editor/tracestep.h"
#include "host/window/msgloop.h"
#include "memory/util.h"
#include "names/ns.h"
#include "remote/link.h"
#include "sysfns/profile.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

namespace {

const int LOOP_BYTES = 240, LOOP_ENTRIES = 64, LOOP_LINE_TOKENS = 24;

struct LoopEntry {
    Word body;          // the token block the entry was read from (compared, never followed)
    int link;           // the record that names the loop (0: no entry)
    CtrlTypedKind kind;
    bool typed;         // the loop has typed runs
    bool refused;       // looked at again only every 64th time
    bool recent;        // of the two entries a loop may take, the one used last
    unsigned skips;
    int from, length;   // the token bytes compared
    Word first, last;   // the loop's lines (its opener's and its end's)
    Word first_end, last_end;
    uint8_t bytes[LOOP_BYTES];
    BcTypedLoop loop;
    DfnTypedLoop *plan;  // a :While loop the groups do not serve, on the typed calls' steps
};

LoopEntry loop_table[LOOP_ENTRIES];
bool typed_runs_on = true;

// A token of a loop line: its code (TOKEN_FIRST_NAME for any name), the name-list entry of a
// name or constant, or a control record's code and the offset of its code byte.
struct LoopToken {
    uint8_t t;
    int a, at;
};

// The tokens of line l in order, comments and blanks left out; -1 when it holds a token no
// typed round has or more than LOOP_LINE_TOKENS. With `any`, every token is taken and the
// first LOOP_LINE_TOKENS are answered.
int line_tokens(Word *body, Word l, LoopToken *out, bool any = false) {
    const uint8_t *buf = fn_body_bytes(body);
    const uint8_t *c = buf + fn_line_end(body, l);
    LoopToken back[LOOP_LINE_TOKENS];
    int n = 0;
    while (*c != TK_LINE_START) {
        int len = tok_length_back(c), t = *c;
        LoopToken k{(uint8_t)t, 0, 0};
        if (t >= TOKEN_FIRST_NAME) {
            k.t = TOKEN_FIRST_NAME;
            k.a = t - TOKEN_FIRST_NAME;
        } else if (t == TK_CONST) {
            k.a = c[-1];
        } else if (t == TK_CONTROL) {
            k.a = c[-1];
            k.at = (int)(c - 1 - buf);
        } else if (t == TK_COMMENT || t == TK_BLANKS) {
            c -= len;
            continue;
        } else if (!any && !(t >= TK_PLUS && t <= TK_TIMES) && !(t >= TK_LESS && t <= TK_NOT_EQUAL) &&
                   t != TK_ASSIGN && t != TK_DIAMOND) {
            return -1;
        }
        if (n == LOOP_LINE_TOKENS && !any) return -1;
        back[n++ % LOOP_LINE_TOKENS] = k;
        c -= len;
    }
    int m = n < LOOP_LINE_TOKENS ? n : LOOP_LINE_TOKENS;
    for (int i = 0; i < m; i++) out[i] = back[(n - 1 - i) % LOOP_LINE_TOKENS];
    return m;
}

// An operand token: a name (the :For's control variable as the item) or a one-number constant.
bool operand(const LoopToken &k, int variable, uint8_t *kind, uint16_t *entry) {
    if (k.t == TOKEN_FIRST_NAME) {
        *kind = k.a == variable ? BTO_ITEM : BTO_NAME;
    } else if (k.t == TK_CONST) {
        *kind = BTO_CONSTANT;
    } else {
        return false;
    }
    *entry = (uint16_t)k.a;
    return true;
}

// X f Y from token k on as a group (a test when f compares).
bool group_of(const LoopToken *k, int variable, BcTypedGroup *g) {
    int f = k[1].t;
    g->code = (uint8_t)f;
    g->test = f >= TK_LESS && f <= TK_NOT_EQUAL;
    if (!g->test && !(f >= TK_PLUS && f <= TK_TIMES)) return false;
    if (!operand(k[0], variable, &g->left_kind, &g->left) || !operand(k[2], variable, &g->right_kind, &g->right))
        return false;
    // x−x of one name gives the handlers' Boolean zeros.
    return !(f == TK_MINUS && g->left_kind != BTO_CONSTANT && g->left_kind == g->right_kind && g->left == g->right);
}

// The statements of body line l (name←X f Y or name f←Y, separated by diamonds) appended to
// the loop.
bool body_line(Word *body, Word l, int variable, BcTypedLoop *loop) {
    LoopToken k[LOOP_LINE_TOKENS];
    int n = line_tokens(body, l, k);
    if (n < 0) return false;
    for (int i = 0, j; i < n; i = j + 1) {
        for (j = i; j < n && k[j].t != TK_DIAMOND;) j++;
        if (k[i].t != TOKEN_FIRST_NAME || k[i].a == variable || loop->groups == BC_TYPED_RUN_GROUPS) return false;
        BcTypedGroup &g = loop->g[loop->groups++];
        g.dest = (uint16_t)k[i].a;
        g.on_true = false;
        if (j - i == 5 && k[i + 1].t == TK_ASSIGN) {
            if (!group_of(k + i + 2, variable, &g) || g.test) return false;
        } else if (j - i == 4 && k[i + 2].t == TK_ASSIGN) {
            // name f←Y: name←name f Y.
            LoopToken step[3] = {k[i], k[i + 1], k[i + 3]};
            if (!group_of(step, variable, &g) || g.test) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Line l holding only the control record at offset `at`.
bool record_line(Word *body, Word l, int at) {
    LoopToken k[LOOP_LINE_TOKENS];
    return line_tokens(body, l, k) == 1 && k[0].t == TK_CONTROL && k[0].at == at;
}

// Line l holding the record at offset `at` and a test X f Y, appended as a group leaving the
// loop when the comparison gives on_true.
bool test_line(Word *body, Word l, int at, bool on_true, BcTypedLoop *loop) {
    LoopToken k[LOOP_LINE_TOKENS];
    if (line_tokens(body, l, k) != 4 || k[0].t != TK_CONTROL || k[0].at != at ||
        loop->groups == BC_TYPED_RUN_GROUPS)
        return false;
    BcTypedGroup &g = loop->g[loop->groups++];
    g.on_true = on_true;
    g.dest = 0;
    return group_of(k + 1, -1, &g) && g.test;
}

// Reads the loop of kind `kind` named by the record at `link` of token block `line` (its names
// in name list `names`) into e.
void analyse(LoopEntry &e, CtrlTypedKind kind, Word line, int link, Word names) {
    Word *body = ws_ptr(line);
    const uint8_t *buf = fn_body_bytes(body);
    e.body = line;
    e.link = link;
    e.kind = kind;
    e.typed = false;
    e.refused = true;
    e.skips = 0;
    e.length = 0;
    e.loop.groups = 0;
    e.loop.for_round = kind == CTK_FOR;
    dfn_typed_loop_free(e.plan);
    e.plan = nullptr;
    e.loop.variable = 0;
    // The opener's line and the end's: a :While links its :EndWhile, a :Repeat its :Until, a
    // :For its :EndFor (whose :In is the link).
    Word first = fn_line_of_offset(body, (Word)link), opener = (Word)link;
    LoopToken k[LOOP_LINE_TOKENS];
    int variable = -1;
    if (kind == CTK_FOR) {
        int n = line_tokens(body, first, k, true);
        if (n < 4 || k[0].t != TK_CONTROL || k[0].a != 11 || k[1].t != TOKEN_FIRST_NAME || k[2].t != TK_CONTROL ||
            k[2].at != link)
            return;
        opener = (Word)k[0].at;
        variable = k[1].a;
        e.loop.variable = (uint16_t)variable;
    }
    Word end = (Word)ctrl_link(buf, (int)opener);
    if (end <= opener) return;
    Word last = fn_line_of_offset(body, end);
    if (first < 1 || last <= first || last >= fn_line_count(body)) return;
    e.first = first;
    e.last = last;
    e.first_end = fn_line_end(body, first);
    e.last_end = fn_line_end(body, last);
    e.from = (int)fn_line_end(body, first - 1) + 1;
    int length = (int)e.last_end + 1 - e.from;
    if (length > LOOP_BYTES) return;
    e.length = length;
    memcpy(e.bytes, buf + e.from, (size_t)length);
    if (!typed_runs_on) return;
    for (Word l = first; l <= last; l++)
        if (fn_line_entry(body, l) & 0xFFF0) return;  // a label
    bool ok;
    switch (kind) {
    case CTK_WHILE:
        ok = (buf[end] == 7 || buf[end] == 19) && record_line(body, last, (int)end) &&
             test_line(body, first, link, false, &e.loop);
        if (!ok && (buf[end] == 7 || buf[end] == 19)) {
            // :If blocks, expressions of several functions, ÷ and |: the typed calls' steps.
            e.plan = dfn_typed_loop_new(buf, (Word)e.from - 1, e.last_end, names);
            e.typed = e.plan != nullptr;
            e.refused = !e.typed;
            return;
        }
        break;
    case CTK_REPEAT: ok = buf[end] == 9 && record_line(body, first, link); break;
    default: ok = (buf[end] == 13 || buf[end] == 19) && record_line(body, last, (int)end); break;
    }
    if (!ok) return;
    if (kind == CTK_FOR) e.loop.groups = 1;
    for (Word l = first + 1; l < last; l++)
        if (!body_line(body, l, variable, &e.loop)) {
            if (kind == CTK_WHILE) {
                e.plan = dfn_typed_loop_new(buf, (Word)e.from - 1, e.last_end, names);
                e.typed = e.plan != nullptr;
                e.refused = !e.typed;
            }
            return;
        }
    if (kind == CTK_REPEAT && !test_line(body, last, (int)end, true, &e.loop)) return;
    e.typed = e.loop.groups >= 2;
    e.refused = !e.typed;
}

// Whether token block `line` still holds e's loop where e read it.
bool same_loop(const LoopEntry &e, Word line) {
    Word *body = ws_ptr(line);
    return e.length && ws_block_words(body) * (Word)sizeof(Word) > (Word)(e.from + e.length) &&
           fn_line_count(body) > e.last && fn_line_end(body, e.first) == e.first_end &&
           fn_line_end(body, e.last) == e.last_end && !memcmp(fn_body_bytes(body) + e.from, e.bytes, (size_t)e.length);
}

// The table's entry for the loop named by `link` of the running function's tokens: one of two
// (so that a loop and the loop that calls it do not take each other's entry at every call),
// the one used less lately when neither is the loop's.
inline LoopEntry &loop_slot(int link, Word line = pi_line()) {
    uint64_t h = ((uint64_t)line * 0x9E3779B97F4A7C15ull ^ (uint64_t)link * 0xC2B2AE3D27D4EB4Full) >> 32;
    LoopEntry &a = loop_table[h & (LOOP_ENTRIES - 2)], &b = loop_table[(h & (LOOP_ENTRIES - 2)) + 1];
    bool in_b = (b.body == line && b.link == link) || (!(a.body == line && a.link == link) && a.recent);
    LoopEntry &e = in_b ? b : a;
    e.recent = true;
    (in_b ? a : b).recent = false;
    return e;
}

// Whether the entry is of this loop and refuses this time (the usual case of a loop without
// typed runs: one look at the table a round).
inline bool loop_refuses(LoopEntry &e, CtrlTypedKind kind, int link, Word line = pi_line()) {
    return e.body == line && e.link == link && e.kind == kind && e.refused && (++e.skips & 63);
}

// The entry of the loop named by `link` when it has typed runs now (null otherwise).
LoopEntry *loop_entry(LoopEntry &e, CtrlTypedKind kind, int link, Word line = pi_line()) {
    if (e.body != line || e.link != link || e.kind != kind || !same_loop(e, line))
        analyse(e, kind, line, link, reg_ctx.local_names);
    return e.typed ? &e : nullptr;
}

// Whether nothing the interpreter does at its lines is wanted while the loop runs: no stop,
// trace or monitor on its lines, no tracer, profiler or monitor, one APL thread, nothing
// queued, no test's thread clock (asked at every line), no interrupt waiting.
// A compiled function's frame is no defined function's: what its words would say (a tracer,
// a trace step, a line timed) keeps a function from running compiled at all.
bool loop_may_run(const LoopEntry &e, bool compiled = false) {
    Word *f = pi_top_frame();
    if (thread_count() >= 2 || prof_active || parse_monitor_on || interp_flags[IFB_TRACE] ||
        interp_flags[IFB_CLASS_MEMBER] ||
        (!compiled && (frame_class(f) != FC_FN || f[FNW_TRACER] || f[FNW_SPARE] == TRACE_STEP_MARK || f[FNW_CPU_LINE])) ||
        root_slot(RT_PENDING_TRIGGERS) || root_slot(RT_DESTRUCTOR_QUEUE) || thread_clock != thread_monotonic_ms ||
        (intr_check && (intr_weak || intr_pending)))
        return false;
    Word *body = ws_ptr(e.body);
    for (Word l = e.first; l <= e.last; l++)
        if (fn_line_entry(body, l) & LINE_SETTINGS) return false;
    return true;
}

}  // namespace

int64_t ctrl_typed_rounds_done;

// The typed rounds of a loop of token block `line` that did not refuse at once; a compiled
// function's (`compiled`) only on the typed calls' steps.
[[gnu::noinline]] static int64_t typed_rounds(LoopEntry &slot, CtrlTypedKind kind, int link, Word *index, Word count,
                                              Word values, Word variable, Word line = pi_line(), bool compiled = false,
                                              bool arrival = false, bool *stopped = nullptr) {
    LoopEntry *e = loop_entry(slot, kind, link, line);
    if (!e) return 0;
    int64_t rounds = 0;
    bool exited = false;
    if (stopped) *stopped = false;
    if ((!compiled || e->plan) && loop_may_run(*e, compiled) &&
        (kind != CTK_FOR || variable == pi_name_entry(e->loop.variable)))
        rounds = e->plan ? dfn_typed_loop_run(e->plan, false, &exited) : bc_typed_run(e->loop, index, count, values);
    // A loop whose test said stop before a round ran typed all the same (a compiled loop's
    // first arrival often does): it is not set aside. Nor is a compiled loop whose first
    // arrival gave up (a Boolean start value the steps do not compare): its backward jump decides.
    if (stopped) *stopped = exited;
    if (arrival && rounds == 0 && !exited) return 0;
    e->refused = rounds == 0 && !exited;
    e->skips = 0;
    ctrl_typed_rounds_done += rounds;
    return rounds;
}

int64_t ctrl_typed_loop_body(int link, bool *exited) {
    LoopEntry &e = loop_slot(link);
    if (loop_refuses(e, CTK_WHILE, link)) return 0;
    LoopEntry *t = loop_entry(e, CTK_WHILE, link);
    if (!t || !t->plan || !loop_may_run(*t)) return 0;  // the groups run from a round's end only
    int64_t rounds = dfn_typed_loop_run(t->plan, true, exited);
    ctrl_typed_rounds_done += rounds;
    return rounds;
}

int64_t ctrl_typed_loop(CtrlTypedKind kind, int link) {
    LoopEntry &e = loop_slot(link);
    if (loop_refuses(e, kind, link)) return 0;
    return typed_rounds(e, kind, link, nullptr, 0, 0, 0);
}

int64_t ctrl_typed_for(int link, Word *index, Word count, Word values, Word variable, bool counted, bool *refused) {
    LoopEntry &e = loop_slot(link);
    *refused = true;
    if (!counted && loop_refuses(e, CTK_FOR, link)) return 0;
    int64_t rounds = typed_rounds(e, CTK_FOR, link, index, count, values, variable);
    *refused = e.refused;
    return rounds;
}

int ctrl_while_record(Word line, Word l) {
    Word *body = ws_ptr(line);
    if (l < 1 || l >= fn_line_count(body)) return -1;
    // The line's first token but comments and blanks: the last one met walking back (a compiled
    // loop asks at each call, so the line's tokens are not collected).
    const uint8_t *buf = fn_body_bytes(body), *c = buf + fn_line_end(body, l), *first = nullptr;
    while (*c != TK_LINE_START) {
        if (*c != TK_COMMENT && *c != TK_BLANKS) first = c;
        c -= tok_length_back(c);
    }
    return first && *first == TK_CONTROL && first[-1] == 6 ? (int)(first - 1 - buf) : -1;
}

bool ctrl_typed_loop_planned(Word line, Word names, int link) {
    if (!typed_runs_on) return false;
    LoopEntry e{};
    analyse(e, CTK_WHILE, line, link, names);
    // Only a loop that divides: the compiled groups serve the others' steps themselves.
    bool divides = false;
    for (Word l = e.first; e.plan && l <= e.last && !divides; l++) {
        LoopToken k[LOOP_LINE_TOKENS];
        int n = line_tokens(ws_ptr(line), l, k, true);
        for (int i = 0; i < n; i++) divides |= k[i].t == TK_DIVIDE || k[i].t == TK_STILE;
    }
    dfn_typed_loop_free(e.plan);
    return divides;
}

int64_t ctrl_typed_loop_compiled(Word line, int link, bool arrival, bool *exited) {
    *exited = false;
    LoopEntry &e = loop_slot(link, line);
    if (loop_refuses(e, CTK_WHILE, link, line)) return 0;
    return typed_rounds(e, CTK_WHILE, link, nullptr, 0, 0, 0, line, true, arrival, exited);
}

bool ctrl_typed_run_due() {
    // The pump's interval as msg_pump_tick decides it; the virtual clock of tests moves only
    // in waits, which a typed run makes none of.
    int clock = msgloop_clock_mode.load(std::memory_order_relaxed);
    if (pump_interval_ms > 0 && clock <= 0) {
        timespec ts{0, 0};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        if (clock < 0 || (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec >= pump_due_coarse_ns) return true;
    }
    return remote_queue_waiting() || xthread_service_due();
}

void ctrl_typed_runs_enable(bool on) {
    typed_runs_on = on;
    for (LoopEntry &e : loop_table) dfn_typed_loop_free(e.plan);
    memset(loop_table, 0, sizeof loop_table);
}

// Control structures at run time: the action table, ctrl_exec and the moves it makes (test a
// condition, go to a record's line, leave or restart a structure), and the structure frames of
// the running function's control chain. The actions of loops, selections, holds, spaces and
// disposables are in control_actions.cpp.
//
// Plan: the evaluator meets a control record after everything to its right on the line has
// been evaluated (a condition is in Rarg) and calls ctrl_exec with the record's code, link and
// level; CtrlActionTable[code][code at the link] picks the action. Jumps are by line: the target
// record's line is found in the body's line table and the function goes on there or after it,
// through a statement list when the line has several statements. An action that returns lets
// the token loop go on to the left of the record.
//
// Routines: CtrlActionTable, ctrl_exec, ctrl_test, ctrl_goto; structure frames ctrl_frame_new,
// ctrl_frame_pop, ctrl_unwind_to.
#include "core/defn.h"
#include "core/monitor.h"
#include "core/parseint.h"
#include "core/prims.h"
#include "core/trap.h"
#include "core/typed_runs.h"
#include "memory/pockutil.h"

static const char CONTROL_CTRL[] = "ctrl";
const int32_t CTRL_DETAIL_CONDITION = 101;
const int OPENER_ROW = 68;

namespace {

struct Row {
    uint8_t action;
    std::initializer_list<uint8_t> from, to;
};

constexpr ActionTable build_actions() {
    ActionTable t{};
    const Row rows[] = {
        {1, {5, 19}, {0}},
        {1, {8}, {9, 10, 19}},
        {2, {21, 9}, {21}},
        {3, {0, 2, 3, 6}, {2}},
        {4, {0, 1, 2, 3}, {4, 5, 19}},
        {4, {6, 1, 2}, {7}},
        {4, {6}, {19}},
        {4, {9, 21, 22}, {8}},
        {5, {0, 1, 3}, {1}},
        {6, {0, 1, 2, 3}, {17}},
        {7, {9, 21, 22}, {6}},
        {8, {6}, {1, 9}},
        {8, {1, 2}, {9}},
        {9, {22, 9}, {22}},
        {10, {7, 19}, {6}},
        {11, {4}, {5}},
        {11, {10, 19}, {8}},
        {12, {14}, {18, 19}},
        {13, {17}, {3}},
        {14, {11}, {13, 19}},
        {15, {12}, {11}},
        {16, {42}, {11}},
        {17, {13, 19}, {12, 42}},
        {18, {18, 19}, {14}},
        {19, {4}, {18}},
        {20, {14}, {4, 17}},
        {21, {15}, {4, 17, 18, 19, 37}},
        {22, {16}, {4, 17, 18, 19, 37}},
        {23, {24}, {24}},
        {24, {23}, {23}},
        {25, {25}, {6, 8, 12, 42}},
        {26, {26}, {6, 8, 12, 42}},
        {27, {36}, {4, 17, 19, 37}},
        {28, {37, 19}, {36}},
        {29, {4}, {19, 37, 39}},
        {29, {17}, {15, 16}},
        {30, {38}, {4, 19, 39}},
        {31, {39, 19}, {38}},
        {32, {40}, {19, 41}},
        {33, {41, 19}, {40}},
        {34, {66}, {19, 67}},
        {35, {67, 19}, {66}},
    };
    for (const Row &r : rows)
        for (uint8_t f : r.from)
            for (uint8_t c : r.to) t[f][c] = r.action;
    for (uint8_t c : {0, 6, 8, 12, 14, 36, 38, 40, 42, 66}) t[OPENER_ROW][c] = 1;
    return t;
}

}  // namespace

constinit const ActionTable CtrlActionTable = build_actions();

[[noreturn]] void ctrl_error(uint32_t en, int32_t line, int32_t detail) {
    err_raise(en, detail, 0, CONTROL_CTRL, line);
}

uint8_t *ctrl_buf() { return fn_body_bytes(ws_ptr(pi_line())); }

bool ctrl_is_opener(int code) { return CtrlActionTable[OPENER_ROW][code] != 0; }

// ---- Conditions ----

int ctrl_test() {
    Word r = Rarg();
    if (!r) ctrl_error(EN_SYNTAX, 1995, CTRL_DETAIL_CONDITION);
    int v;
    if (r == reg_ctx.shared_scalars[0] || r == reg_ctx.shared_scalars[1]) {
        v = r == reg_ctx.shared_scalars[1];
    } else {
        if (!pi_is_array(r)) ctrl_error(EN_DOMAIN, 2016, CTRL_DETAIL_CONDITION);
        Word *a = ws_ptr(r);
        if (ws_array_count(a) != 1) ctrl_error(EN_LENGTH, 2012, CTRL_DETAIL_CONDITION);
        int type = ws_elem_type(a);
        if (ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[type].flags & ETF_NUMERIC) ||
            type == ET_COMPLEX)
            ctrl_error(EN_DOMAIN, 2016, CTRL_DETAIL_CONDITION);
        double x = pk_item_as_double(a, 0, 0.5);
        if (x != 0 && x != 1) ctrl_error(EN_DOMAIN, 2016, CTRL_DETAIL_CONDITION);
        v = x == 1;
    }
    slot_release(&Rarg());
    return v;
}

// ---- Moves ----

// Whether going on after a record of this code leaves the depth of its level: a structure's
// closing record, or a statement keyword (which stands at the depth of the lines around it).
[[gnu::always_inline]] static inline bool ctrl_record_ends(int code) {
    switch (code) {
    case 5: case 7: case 9: case 10: case 13: case 18: case 19: case 21: case 22: case 23:
    case 24: case 25: case 26: case 30: case 31: case 32: case 37: case 39: case 41: case 67:
        return true;
    default:
        return false;
    }
}

void ctrl_close_for_jump(const uint8_t *buf, Word offset, int after) {
    int level = buf[offset - 3];
    int keep = after && ctrl_record_ends(buf[offset]) ? level - 1 : level;
    // The structures' unwinding is asked for only when the newest frame lies deeper.
    Word *f = defn_frame();
    if (f && pi_is_block(f[FNW_CONTROL]) && frame_subtype(ws_ptr(f[FNW_CONTROL])) > keep) ctrl_unwind_to(keep);
    if (trap_level_under(defn_frame())) trap_close_level(keep + 1, 1);
}

void ctrl_close_for_line(Word n) {
    Word *f = defn_frame();
    if (!f) return;
    Word *body = ws_ptr(ws_ptr(f[FNW_FUNCTION])[FNH_BODY]);
    if (n < 1 || n >= fn_line_count(body)) return;  // the return drops them all
    Word *below = f[3] ? ws_ptr(f[3]) : nullptr;
    bool traps = below && frame_class(below) == FC_LOCALS && (below[2] & TRAPF_LEVEL);
    if (!pi_is_block(f[FNW_CONTROL]) && !traps) return;  // nothing to leave: no scan
    // The line's depth is that of the last control record before it.
    const uint8_t *buf = fn_body_bytes(body);
    for (Word l = n - 1; l >= 1; l--)
        for (const uint8_t *c = buf + fn_line_end(body, l); *c != TK_LINE_START; c -= tok_length_back(c))
            if (*c == TK_CONTROL) return ctrl_close_for_jump(buf, (Word)(c - 1 - buf), 1);
    ctrl_unwind_to(-1);
    trap_close_level(0, 1);
}

// The primitive monitor's measurement of the control record running (0: none). A record that
// jumps ends it before the jump, one that goes on at the end of ctrl_exec.
static uint32_t ctrl_timed;

static void ctrl_time_stop() {
    uint32_t timed = ctrl_timed;
    ctrl_timed = 0;
    if (timed) mon_stop_timer(timed);
}

// What every jump to a record does first: the record's timing ends, the statement list goes
// and the structures and trap levels left close. Answers the function's frame.
static Word *goto_leave(Word offset, int after) {
    ctrl_time_stop();
    if (Rarg()) ctrl_error(EN_SYNTAX, 1831, 0);
    slot_release(&Larg());
    Word *top = pi_top_frame();
    if (frame_class(top) == FC_STATEMENTS) frame_pop();
    ctrl_close_for_jump(ctrl_buf(), offset, after);  // the structures and trap levels left
    Word *f = defn_frame();
    if (!f || f != pi_top_frame()) ctrl_error(EN_SYNTAX, 1831, 0);
    return f;
}

// The jump's end: the function goes on at line n.
[[noreturn]] static void goto_line(Word *f, Word n, bool listed) {
    // f is still the function's frame unless a statement list was pushed.
    if (listed || mon_line_timed(f)) {
        mon_line_end();
        f = defn_frame();
    }
    f[FNW_LINE_NO] = n;
    if (!listed && interp_control_line_running()) defn_step_jump();
    defn_step(2);
}

Word ctrl_line_after(Word offset) {
    Word *body = ws_ptr(pi_line());
    Word l = fn_line_of_offset(body, offset);
    return fn_body_bytes(body)[fn_line_end(body, l)] == TK_DIAMOND ? 0 : l + 1;
}

// goto_leave where it has something to do. Mostly a loop's round or a structure's end: the
// function's frame on top, nothing in the registers, no structure deeper than the record's own
// and no trap level open, nothing timed. Then there is nothing to leave.
static Word *goto_leave_if_needed(Word offset, int after) {
    Word *f = pi_top_frame();
    const uint8_t *buf = ctrl_buf();
    int keep = after && ctrl_record_ends(buf[offset]) ? buf[offset - 3] - 1 : buf[offset - 3];
    if (ctrl_timed || Rarg() || Larg() || f != defn_frame() || !f ||
        (pi_is_block(f[FNW_CONTROL]) && frame_subtype(ws_ptr(f[FNW_CONTROL])) > keep) || trap_level_under(f))
        f = goto_leave(offset, after);
    return f;
}

void ctrl_goto_line(Word offset, Word n) { goto_line(goto_leave_if_needed(offset, 1), n, false); }

void ctrl_goto(Word offset, int after) {
    Word *f = goto_leave_if_needed(offset, after);
    Word *body = ws_ptr(pi_line());
    const uint8_t *buf = fn_body_bytes(body);
    Word l = fn_line_of_offset(body, offset);
    Word e = fn_line_end(body, l);
    bool listed = false;
    if (buf[e] == TK_DIAMOND) {
        // The statements from the line's end: the target's statement, or the one after it,
        // runs next through a statement list.
        Word m = 0, j = 0;
        for (Word c = e; buf[c] == TK_DIAMOND; c -= tok_u16_lohi(buf + c - 2) + 3) m++;
        Word k = m;
        for (Word c = e; buf[c] == TK_DIAMOND; c -= tok_u16_lohi(buf + c - 2) + 3) {
            k--;
            if (c - 3 >= offset) j = k;
        }
        Word remaining = m - j - after;
        if (remaining > 0) {
            mon_line_end();
            f[FNW_LINE_NO] = l;
            pi_set_cursor(fn_body_bytes(body) + e);
            stmt_list_step(0, 1, (int)remaining);
            listed = true;
        }
    }
    goto_line(f, l + after, listed);
}

// Follows the links from p to the structure's opener; answers the record met just before it.
static int before_opener(int p, int *opener) {
    const uint8_t *buf = ctrl_buf();
    int prev = p;
    for (int steps = 0; steps < 65536; steps++) {
        if (!p) ctrl_error(EN_SYNTAX, 2026, 0);
        if (ctrl_is_opener(buf[p]) && steps > 0) {
            if (opener) *opener = p;
            return prev;
        }
        prev = p;
        p = ctrl_link(buf, p);
    }
    ctrl_error(EN_SYNTAX, 2026, 0);
}

void ctrl_leave(int p) { ctrl_goto(before_opener(p, nullptr), 1); }

// Goes round the loop again from p: a :While re-tests, a :Repeat starts its body.
[[noreturn]] static void ctrl_restart(int p) {
    int opener = 0;
    before_opener(p, &opener);
    int code = ctrl_buf()[opener];
    if (code == 6) ctrl_goto(opener, 0);
    if (code == 8) ctrl_goto(opener, 1);
    ctrl_error(EN_NONCE, 2098, 0);
}

// ---- Structure frames ----

const int CONTROL_WITH_FRAME_WORDS = 8;

Word *ctrl_frame_new(int level, int words, int counted) {
    ctrl_unwind_to(level - 1);  // a frame left at this level by a jump out of it is stale
    Word *c = frame_push_class(words, FC_CONTROL, level);
    c[4] = counted;
    reg_ctx.frame_list = c[3];
    Word *f = defn_frame();
    c[3] = f[FNW_CONTROL];
    f[FNW_CONTROL] = ws_word(c);
    return c;
}

void ctrl_frame_pop() {
    Word *f = defn_frame();
    Word *c = ws_ptr(f[FNW_CONTROL]);
    if (ws_block_words(c) == CONTROL_WITH_FRAME_WORDS) ctrl_with_leave(c);
    f = defn_frame();
    c = ws_ptr(f[FNW_CONTROL]);
    Word holder = f[FNW_CONTROL];
    f[FNW_CONTROL] = c[3];
    c[3] = 0;
    slot_release(&holder);
}

Word *ctrl_unwind_to(int level) {
    for (;;) {
        Word *f = defn_frame();
        if (!f || !pi_is_block(f[FNW_CONTROL])) return nullptr;
        Word *c = ws_ptr(f[FNW_CONTROL]);
        if (frame_subtype(c) <= level) return c;
        ctrl_frame_pop();
    }
}

// ---- ctrl_exec ----

void ctrl_exec(int code, int link, int level) {
    if (!link || pi_pending()) ctrl_error(EN_SYNTAX, 608, 0);
    if (!defn_frame()) ctrl_error(EN_SYNTAX, 608, 0);
    ctrl_timed = parse_monitor_on ? mon_start_category(MON_CATEGORY_CONTROL) : 0;
    const uint8_t *buf = ctrl_buf();
    int action = CtrlActionTable[code][buf[link]];
    switch (action) {
    case 0: ctrl_error(EN_SYNTAX, 617, 0);
    case 1: break;
    case 2:
        if (ctrl_test()) ctrl_leave(link);
        break;
    case 3:
        if (ctrl_test()) {
            int p = link;
            while (buf[ctrl_link(buf, p)] == 2) p = ctrl_link(buf, p);
            ctrl_goto(p, 1);
        }
        break;
    case 4:
        if (!ctrl_test()) {
            // A :Until that goes round its :Repeat again: the loop's next rounds may run typed.
            if (code == 9 && buf[link] == 8) ctrl_typed_loop(CTK_REPEAT, link);
            ctrl_goto(link, 1);
        }
        break;
    case 5:
        if (!ctrl_test()) {
            int p = link;
            for (int steps = 0; steps < 65536; steps++) {
                int c = buf[p];
                if (c == 4 || c == 5 || c == 7 || c == 19) ctrl_goto(p, 1);
                if (c == 9) ctrl_leave(p);
                if (c == 17) {
                    interp_flags[IFB_SKIP_COND] = 1;
                    ctrl_goto(p, 0);
                }
                if (c != 1) ctrl_error(EN_NONCE, 2114, 0);
                p = ctrl_link(buf, p);
                if (!p) ctrl_error(EN_SYNTAX, 2026, 0);
            }
            ctrl_error(EN_SYNTAX, 2026, 0);
        }
        break;
    case 6:
        if (!ctrl_test()) {
            interp_flags[IFB_SKIP_COND] = 1;
            ctrl_goto(link, 0);
        }
        break;
    case 7:
        if (!ctrl_test()) ctrl_goto(link, 0);
        break;
    case 8: {
        if (!ctrl_test()) ctrl_leave(link);
        // A :While going into its body: the rounds may run typed from here.
        bool exited;
        if (code == 6 && (buf[link] == 7 || buf[link] == 19) && ctrl_typed_loop_body(ctrl_link(buf, link), &exited)) {
            if (exited) ctrl_leave(link);
            ctrl_goto(ctrl_link(buf, link), 0);
        }
        break;
    }
    case 9:
        if (!ctrl_test()) ctrl_restart(link);
        break;
    case 10:
        ctrl_typed_loop(CTK_WHILE, link);  // :EndWhile: the next rounds may run typed
        ctrl_goto(link, 0);
    case 11: ctrl_goto(link, 1);
    case 12:
        if (!Rarg()) ctrl_error(EN_SYNTAX, 628, 0);
        slot_release(&Rarg());
        ctrl_goto(link, 1);
    case 13: ctrl_leave(link);
    case 23:
        if (Rarg()) ctrl_error(EN_SYNTAX, 1109, 0);
        Rarg() = reg_ctx.shared_scalars[0];
        ws_add_ref(Rarg());
        ctrl_time_stop();
        prim_branch();
        break;
    case 24:
        if (!Rarg()) ctrl_error(EN_SYNTAX, 641, 0);
        ctrl_time_stop();
        prim_branch();
        break;
    case 27: trap_open_level(link, level, 1); break;
    case 28:
        if (Rarg()) ctrl_error(EN_SYNTAX, 645, 0);
        ctrl_unwind_to(level - 1);  // the :Select of a branch that caught an error
        trap_close_level(level, 1);
        break;
    case 29: {
        int opener = 0;
        int p = before_opener(link, &opener);
        if (ctrl_buf()[opener] == 38) {
            Word *c = ctrl_unwind_to(level);
            if (c && frame_subtype(c) == level) ctrl_frame_pop();
        }
        if (ctrl_buf()[opener] == 36) ctrl_unwind_to(level - 1);  // the goto closes the level
        ctrl_goto(p, 1);
    }
    case 17: ctrl_for_end(link, level); break;
    default:
        if (action > 35) ctrl_error(EN_NONCE, 653, 0);
        ctrl_action(action, link, level);
        break;
    }
    if (action != 34 && Rarg()) ctrl_error(EN_SYNTAX, 655, 0);
    ctrl_time_stop();
    interp_next_token();
}

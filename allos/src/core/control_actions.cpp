// Control structures with state: :For/:In/:InEach loops and :Continue/:Leave, :Select with
// :Case and :CaseList (membership by the set engine), :Hold, :With and :Disposable.
//
// Each structure with state keeps a frame in the running function's control chain (control.cpp):
// :For 11 words (control variable, values, index, count; the count FOR_ENUMERATED when the
// values are an enumerator over a collection object, stepped until it ends; the rounds since
// the loop's typed runs refused; the line its rounds start on), :Select and :Hold 6 (the value, the
// tokens), :With 8 (the space and instance that were current), :Disposable 7 (the objects).
// A :With enters and leaves its space through ⎕CS, so that the running function's local names
// go with it. A :Hold asks the thread services for its tokens (threads/thread_holds.h); a
// :Disposable hands its value to the .NET layer at its end (dotnet/complus.h).
//
// The entry is ctrl_action. A .NET collection is stepped through its enumerator (com/enumerate.h).
#include <cstring>

#include "com/enumerate.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "core/typed_runs.h"
#include "dotnet/complus.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "names/iass.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "search/match.h"
#include "sets/sets.h"
#include "sysfns/sysvar.h"
#include "threads/thread_holds.h"

const int FOR_FRAME_WORDS = 11, SELECT_FRAME_WORDS = 6, HOLD_FRAME_WORDS = 6,
          WITH_FRAME_WORDS = 8, DISPOSABLE_FRAME_WORDS = 7;
// FOR_REFUSED: 0, or the rounds since the typed runs last turned the loop down, counting
// from 1. FOR_LINE: the link of the :In whose line after (ctrl_line_after) the low 32 bits
// hold, above them; 0 until an :EndFor finds it.
enum ForWord { FOR_VARIABLE = 5, FOR_VALUES = 6, FOR_INDEX = 7, FOR_COUNT = 8, FOR_REFUSED = 9, FOR_LINE = 10 };
const Word FOR_ENUMERATED = -1;
const int CONTROL_ACTIONS_K_ELSE = 4, CONTROL_ACTIONS_K_IN = 12, K_INEACH = 42;

// Whether the selected value matches one of the items of the list (:CaseList): the selected
// value, enclosed, is a member of the list.
static bool case_list_hit(Word v, Word list) {
    if (!pi_is_array(list)) return arrays_match(v, list);
    return set_member_of_list(v, list);
}

// ---- Loops ----

// Item i of a loop's values into *out (a root or register cell); each: the values are a vector
// of arrays stepped together, and the item is the vector of their items i.
void ctrl_for_item(Word values, Word i, bool each, Word *out) {
    LocalRoot held, item;
    ws_add_ref(values);  // a root holds a counted reference
    roots_link(&held, values);
    roots_link(&item, 0);
    if (!each) {
        pk_item_scalar(&item.value, ws_ptr(held.value), (int64_t)i);
    } else {
        Word n = ws_array_count(ws_ptr(held.value));
        item.value = ws_word(ws_alloc_array(ET_POINTER, 1, n));
        for (Word k = 0; k < n; k++) {
            LocalRoot one;
            roots_link(&one, 0);
            pk_item_scalar(&one.value, ws_ptr(ws_array_data(ws_ptr(held.value))[k]), (int64_t)i);
            ws_array_data(ws_ptr(item.value))[k] = one.value;
            roots_unlink(&one);
        }
    }
    roots_unlink(&item);
    slot_release(&held.value);
    roots_unlink(&held);
    *out = item.value;
}

// Item i of the simple integer values written into the control variable's own scalar, where
// that is what assigning a new scalar of it would leave: a plain variable (no trigger, editor
// window or included owner to hear of it) whose scalar nothing else holds. False where the
// step goes the general way.
[[gnu::always_inline]] static inline bool loop_item_in_place(const Word *c, Word i) {
    Word var = c[FOR_VARIABLE];
    if (pi_kind(var) != BK_SYMBOL || interp_fn_assign_marker) return false;
    Word *s = ws_ptr(var);
    Word flags = s[2];
    if (sym_class(s) != NC_VARIABLE || (flags & SYMF_EDIT) ||
        ((flags & (SYMF_OWNED | SYMF_ROOT_COPY)) && !(flags & SYMF_SHADOWED)))
        return false;
    if (pi_kind(s[SYM_VALUE]) != BK_SIMPLE) return false;
    Word *values = ws_ptr(c[FOR_VALUES]);
    return ws_rank(values) == 1 && pk_item_rewrite(s[SYM_VALUE], values, i);
}

// Takes the next item of the loop whose frame c is the newest (for_frame's answer) and assigns
// it to the control variable; false when none is left. each: the values are a vector of arrays
// stepped together.
static bool loop_step_assign(Word *c, Word i, bool each, bool enumerated);

[[gnu::always_inline]] static inline bool loop_step(Word *c, bool each) {
    bool enumerated = c[FOR_COUNT] == FOR_ENUMERATED;
    if (!enumerated && c[FOR_INDEX] >= c[FOR_COUNT]) return false;
    Word i = c[FOR_INDEX]++;
    if (!enumerated && !each && loop_item_in_place(c, i)) {
        // As the assignment leaves them; a record runs with nothing pending (ctrl_exec's
        // check), so no target follows.
        interp_flags[IFB_RESULT_WANTED] = 0;
        interp_flags[IFB_TARGET] = 0;
        return true;
    }
    return loop_step_assign(c, i, each, enumerated);
}

// loop_step's item i given to the control variable by assignment.
[[gnu::noinline]] static bool loop_step_assign(Word *c, Word i, bool each, bool enumerated) {
    LocalRoot item;
    roots_link(&item, 0);
    if (!enumerated) {
        ctrl_for_item(c[FOR_VALUES], i, each, &item.value);
    } else if (!ole_enum_next(&item.value, c[FOR_VALUES], i, 0)) {
        roots_unlink(&item);
        return false;
    }
    interp_flags[IFB_RESULT_WANTED] = 0;
    // Still the newest frame; the item's allocation may have moved it.
    c = ws_ptr(defn_frame()[FNW_CONTROL]);
    Word var = c[FOR_VARIABLE];
    ws_add_ref(var);
    pi_reg_set(REG_LARG, var);
    roots_unlink(&item);
    pi_reg_set(REG_RARG, item.value);
    assign_indexed(0);
    slot_release(&Rslt());
    return true;
}

// The :For frame of this level, or SYNTAX ERROR.
[[gnu::always_inline]] static inline Word *for_frame(int level, int32_t line) {
    // Mostly the newest frame, which the unwinding would answer at once.
    Word *f = defn_frame();
    Word *c = f && pi_is_block(f[FNW_CONTROL]) ? ws_ptr(f[FNW_CONTROL]) : nullptr;
    if (c && frame_subtype(c) > level) c = ctrl_unwind_to(level);
    if (!c || frame_subtype(c) != level || ws_block_words(c) != FOR_FRAME_WORDS)
        ctrl_error(EN_SYNTAX, line, 0);
    return c;
}

// The values of a loop in Rarg made ready for stepping, and their count. :In: with
// collections a collection object becomes an enumerator (count FOR_ENUMERATED); any other
// space counts as one item and is held in a scalar. :InEach: a vector of arrays of one shape
// (a scalar becomes a one-item vector, a simple array a nested one), checked.
Word ctrl_for_values(bool each, bool collections) {
    if (!each) {
        if (collections && is_ns_ref(Rarg()) && ole_enum_open(&Rarg())) return FOR_ENUMERATED;
        if (is_ns_ref(Rarg())) {
            Word *s = ws_alloc_array(ET_POINTER, 0, 1);
            ws_array_data(s)[0] = Rarg();  // the register's reference moves into the scalar
            Rarg() = ws_word(s);
        }
        return pi_is_array(Rarg()) ? ws_array_count(ws_ptr(Rarg())) : 1;
    }
    pk_make_nested(&Rarg());
    Word *v = ws_ptr(Rarg());
    if (ws_rank(v) > 1) ctrl_error(EN_RANK, 737, 0);
    if (ws_rank(v) == 0) {
        Word *r = ws_alloc_array(ET_POINTER, 1, 1);
        v = ws_ptr(Rarg());
        ws_array_data(r)[0] = ws_array_data(v)[0];
        ws_add_ref(ws_array_data(r)[0]);
        pi_reg_set(REG_RARG, ws_word(r));
        v = r;
    }
    Word n = ws_array_count(v);
    if (n == 0) ctrl_error(EN_LENGTH, 740, 0);
    const Word *items = ws_array_data(v);
    for (Word k = 0; k < n; k++)
        if (!pi_is_array(items[k])) ctrl_error(EN_DOMAIN, 778, 0);
    Word *first = ws_ptr(items[0]);
    for (Word k = 1; k < n; k++) {
        Word *a = ws_ptr(items[k]);
        if (ws_rank(a) != ws_rank(first)) ctrl_error(EN_RANK, 759, 0);
        for (int d = 0; d < ws_rank(a); d++)
            if (a[3 + d] != first[3 + d]) ctrl_error(EN_LENGTH, 766, 0);
    }
    return ws_array_count(first);
}

// :In and :InEach: the loop's frame with its values; :In without values jumps past the loop
// (:InEach's first step finds nothing instead).
static void loop_in(int link, int level, bool each) {
    if (!Rarg()) ctrl_error(EN_SYNTAX, each ? 724 : 684, 0);
    Word count = ctrl_for_values(each, true);
    if (count == 0 && !each) {
        slot_release(&Rarg());
        ctrl_goto(ctrl_link(ctrl_buf(), link), 1);
    }
    Word *c = ctrl_frame_new(level, FOR_FRAME_WORDS, 2);
    c[FOR_VALUES] = reg_take(REG_RARG);
    c[FOR_COUNT] = count;
    interp_flags[IFB_TARGET] = 1;  // the control variable to the left is a target
}

// Whether the loop whose :In or :InEach record is at p steps several arrays.
static bool loop_each(int p) { return ctrl_buf()[p] == K_INEACH; }

// :For: the control variable; the first step, or no step at all.
static void loop_start(int link, int level) {
    Word v = Rarg();
    int k = pi_kind(v);
    if (k != BK_SYMBOL && k != BK_NESTED && k != BK_FNNODE) ctrl_error(EN_SYNTAX, 808, 0);
    Word *c = for_frame(level, 808);
    c[FOR_VARIABLE] = reg_take(REG_RARG);
    interp_flags[IFB_TARGET] = 0;
    // The :For links the end, the end the :In.
    if (loop_step(c, loop_each(ctrl_link(ctrl_buf(), link)))) return;
    ctrl_frame_pop();
    ctrl_goto(link, 1);
}

void ctrl_for_end(int link, int level) {
    if (Rarg()) ctrl_error(EN_SYNTAX, 844, 0);
    Word *c = for_frame(level, 844);
    bool each = loop_each(link);
    // A loop turned down is asked again every 64th round, as the loops' table would answer.
    if (!each && c[FOR_COUNT] != FOR_ENUMERATED && !(c[FOR_REFUSED] && (c[FOR_REFUSED]++ & 63))) {
        // The next rounds may run typed; the control variable then takes the last one's item
        // as its step gives it.
        Word index = c[FOR_INDEX];
        bool refused;
        int64_t rounds = ctrl_typed_for(link, &index, c[FOR_COUNT], c[FOR_VALUES], c[FOR_VARIABLE],
                                        c[FOR_REFUSED] != 0, &refused);
        c = for_frame(level, 844);
        c[FOR_REFUSED] = refused;
        if (rounds) {
            c[FOR_INDEX] = index - 1;
            loop_step(c, false);
            c = for_frame(level, 844);
        }
    }
    if (!loop_step(c, each)) {
        ctrl_frame_pop();
        return;
    }
    // The line is kept with the :In that named it: a branch may bring another loop of this
    // level to this frame.
    c = ws_ptr(defn_frame()[FNW_CONTROL]);  // the newest frame still; the step may have moved it
    if (c[FOR_LINE] >> 32 != link) c[FOR_LINE] = (Word)link << 32 | ctrl_line_after(link);
    if (Word n = c[FOR_LINE] & 0xFFFFFFFF) ctrl_goto_line(link, n);
    ctrl_goto(link, 1);
}

// :Continue: the next round of the loop whose opener is at p.
[[noreturn]] static void loop_continue(int p) {
    int level = ctrl_buf()[p - 3], code = ctrl_buf()[p];
    // Leaving a :With inside the loop makes its space current again, which allocates: the
    // function's body may move, and is read again after.
    ctrl_unwind_to(level);
    if (Rarg()) ctrl_error(EN_SYNTAX, 1122, 0);
    const uint8_t *buf = ctrl_buf();
    if (code == CONTROL_ACTIONS_K_IN || code == K_INEACH) {
        Word *c = for_frame(level, 1122);
        if (loop_step(c, code == K_INEACH)) ctrl_goto(p, 1);
        ctrl_frame_pop();
        ctrl_leave(ctrl_link(ctrl_buf(), p));
    }
    if (code != 6 && code != 8) ctrl_error(EN_NONCE, 1144, 0);
    int q = p;
    for (int steps = 0; steps < 65536; steps++) {
        int c = buf[q];
        if (c == 6 || c == 9) ctrl_goto(q, 0);
        if (c == 8 && steps > 0) ctrl_goto(q, 1);
        q = ctrl_link(buf, q);
        if (!q) break;
    }
    ctrl_error(EN_SYNTAX, 2026, 0);
}

// ---- Selection ----

// Drops this level's frame when it is the newest; answers whether it was.
static bool drop_level(int level, int words) {
    Word *c = ctrl_unwind_to(level);
    if (!c || frame_subtype(c) != level || (words && ws_block_words(c) != words)) return false;
    ctrl_frame_pop();
    return true;
}

[[noreturn]] static void select_start(int link, int level) {
    if (!Rarg()) ctrl_error(EN_SYNTAX, 628, 0);
    Word *c = ctrl_frame_new(level, SELECT_FRAME_WORDS, 1);
    c[5] = reg_take(REG_RARG);
    if (ctrl_buf()[link] == 4) ctrl_goto(link, 1);
    interp_flags[IFB_SKIP_COND] = 1;
    ctrl_goto(link, 0);
}

static void select_case(int link, int level, bool list) {
    if (!Rarg()) ctrl_error(EN_SYNTAX, 1035, 0);
    Word *c = ctrl_unwind_to(level);
    if (!c || frame_subtype(c) != level || ws_block_words(c) != SELECT_FRAME_WORDS) {
        slot_release(&Rarg());
        ctrl_leave(link);
    }
    bool hit = list ? case_list_hit(c[5], Rarg()) : arrays_match(c[5], Rarg());
    slot_release(&Rarg());
    if (hit) return;
    int next = ctrl_buf()[link];
    if (next == 17) {
        interp_flags[IFB_SKIP_COND] = 1;
        ctrl_goto(link, 0);
    }
    if (next != 4) drop_level(level, SELECT_FRAME_WORDS);
    ctrl_goto(link, 1);
}

// ---- Holds, spaces, disposables ----

// The tokens of a :Hold: a character scalar, vector or matrix, or a vector of scalars and
// vectors of characters.
static void hold_check(Word v) {
    if (!pi_is_array(v)) ctrl_error(EN_DOMAIN, 1601, 0);
    Word *a = ws_ptr(v);
    if (ws_kind(a) == BK_SIMPLE) {
        if (!ws_is_char_type(ws_elem_type(a)) && ws_array_count(a)) ctrl_error(EN_DOMAIN, 1601, 0);
        if (ws_rank(a) > 2) ctrl_error(EN_RANK, 1613, 0);
        return;
    }
    if (ws_rank(a) > 1) ctrl_error(EN_RANK, 1613, 0);
    for (Word i = 0; i < ws_array_count(a); i++) {
        Word item = ws_array_data(a)[i];
        if (pi_kind(item) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(ws_ptr(item))))
            ctrl_error(EN_DOMAIN, 1618, 0);
        if (ws_rank(ws_ptr(item)) > 1) ctrl_error(EN_RANK, 1613, 0);
    }
}

// Leaving a :With (its frame c): the saved space becomes current as ⎕CS makes it, the running
// function moving back with its local names, and the saved instance comes back.
void ctrl_with_leave(Word *c) {
    LocalRoot space, instance;
    roots_link(&space, c[5]);
    roots_link(&instance, c[6]);
    ws_add_ref(space.value);
    ws_add_ref(instance.value);
    ns_cs_with(space.value);
    ns_set_current_instance(space.value, instance.value);
    if (Word *f = defn_frame()) ns_save_into_frame(f);
    slot_release(&instance.value);
    roots_unlink(&instance);
    slot_release(&space.value);
    roots_unlink(&space);
}

// The end of a :Disposable: the .NET objects its value names are disposed of, then the frame
// goes.
static void dispose_level(int level) {
    Word *c = ctrl_unwind_to(level);
    if (!c || frame_subtype(c) != level || ws_block_words(c) != DISPOSABLE_FRAME_WORDS) return;
    LocalRoot held;
    roots_link(&held, ws_counted(c[5]));
    drop_level(level, DISPOSABLE_FRAME_WORDS);
    net_dispose_list(&held.value);
    roots_unlink(&held);
    slot_release(&held.value);
}

// :With: the space, or a name of one as text, becomes current as ⎕CS makes it.
static void with_enter(int level) {
    if (!Rarg()) ctrl_error(EN_SYNTAX, 1701, 0);
    Word *c = ctrl_frame_new(level, WITH_FRAME_WORDS, 2);
    c[5] = root_slot(RT_CURRENT_SPACE);
    c[6] = root_slot(RT_THIS_LEVEL);
    ws_add_ref(c[5]);
    ws_add_ref(c[6]);
    interp_flags[IFB_RESULT_WANTED] = 0;
    ns_cs_with(Rarg());
    slot_release(&Rarg());
}

void ctrl_action(int action, int link, int level) {
    switch (action) {
    case 14: loop_start(link, level); return;
    case 15: loop_in(link, level, false); return;
    case 16: loop_in(link, level, true); return;
    case 17: ctrl_for_end(link, level); return;
    case 18: drop_level(level, SELECT_FRAME_WORDS); return;
    case 19:
        drop_level(level, SELECT_FRAME_WORDS);
        ctrl_goto(link, 1);
    case 20: select_start(link, level);
    case 21: case 22: select_case(link, level, action == 22); return;
    case 25: loop_continue(link);
    case 26: {
        // Leaving drops the loop's own frame with the structures inside it.
        ctrl_unwind_to(ctrl_buf()[link - 3] - 1);
        ctrl_leave(ctrl_link(ctrl_buf(), link));
    }
    case 30: {
        if (!Rarg()) ctrl_error(EN_SYNTAX, 1515, 0);
        hold_check(Rarg());
        // The tokens are held in a root while the frame is made: its allocation can move them.
        LocalRoot tokens;
        roots_link(&tokens, ws_word(hold_request(Rarg())));
        slot_release(&Rarg());
        Word *c = ctrl_frame_new(level, HOLD_FRAME_WORDS, 1);
        c[5] = tokens.value;
        roots_unlink(&tokens);
        // A :Hold with :Else does not wait: it takes the :Else branch.
        if (!hold_acquire(ctrl_buf()[link] != CONTROL_ACTIONS_K_ELSE, c[5])) ctrl_goto(link, 1);
        return;
    }
    case 31:
        if (Rarg()) ctrl_error(EN_SYNTAX, 1532, 0);
        drop_level(level, HOLD_FRAME_WORDS);
        hold_end(true);
        return;
    case 32: with_enter(level); return;
    case 33:
        if (Rarg()) ctrl_error(EN_SYNTAX, 1715, 0);
        drop_level(level, WITH_FRAME_WORDS);
        return;
    case 34: {
        if (!Rarg()) ctrl_error(EN_SYNTAX, 1755, 0);
        net_check_disposable(Rarg());
        Word *c = ctrl_frame_new(level, DISPOSABLE_FRAME_WORDS, 1);
        c[5] = reg_take(REG_RARG);
        return;
    }
    case 35:
        if (Rarg()) ctrl_error(EN_SYNTAX, 1767, 0);
        dispose_level(level);
        return;
    default: ctrl_error(EN_NONCE, 653, 0);
    }
}

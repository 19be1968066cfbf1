// Compose (∘, code 56) and commute (⍨, code 74).
//
// Compose is a small state machine over its 9-word frame: the node and the saved left argument
// are its counted slots, the next state and the caller's flag byte 0 its plain words. f∘g
// applies g, then f to g's result; f∘B and A∘g bind the array as an argument. Each application
// goes through parse_apply_fn: a primitive returns at once and the loop goes on, anything else
// comes back through op_apply (1, 56) and enters the same loop. The last application of a dfn
// is a tail call: the frame goes first, so the dfn's result is the derived function's.
// Per item: when the operator frame under it (¨ / ⌿ \ ⍀) applies the compose to one item after
// another, the frame stays after an item's last application, hands the result to the operator
// (op_per_item_next), which loads the next item's arguments, and starts again; only the last
// item's result goes back through the operator. In that layout (11 words) the frame also keeps
// the frame of each dfn operand when its application returns (op_keep_returned_frame), and the
// next item's application runs in it: per item no frame is pushed or copied and no round
// trip through the operator is made.
// A primitive bound to an array needs no frame either: its one application is the result
// (except A∘⍋ and A∘⍒, and the set primitives bound on their table side, whose first
// application rewrites the node it finds in the frame).
// Commute rearranges the arguments and hands the application over; no frame.
//
// Routines: op_compose (a 9-word frame, the tail call of a dfn; applied per item, an 11-word frame
// that stays from item to item and keeps its dfn operands' returned frames, op_keep_returned_frame)
// and op_commute.
#include "operators/op.h"

#include "core/dfn/dfn.h"
#include "core/parseint.h"

// Words of the compose frame: its counted slots (the node, the saved left argument and, in
// the per-item layout, the frames kept of the left and right operands), then the next state
// and the caller's flag byte 0.
enum ComposeWord { CMW_LEFT = OPF_RESULT, CMW_KEPT_F = 7, CMW_KEPT_G = 8 };
static Word &cm_state(Word *f) { return f[5 + f[OPF_COUNT]]; }
static Word &cm_flag(Word *f) { return f[6 + f[OPF_COUNT]]; }
// States: the four starts by operand kinds (2 × left is an array + right is an array), then
// g applied with f to come, and done.
enum ComposeState { CS_FN_FN = 0, CS_FN_ARRAY = 1, CS_ARRAY_FN = 2, CS_ARRAYS = 3, CS_THEN_F = 4, CS_DONE = 5 };

static bool per_item_layout(const Word *f) { return f[OPF_COUNT] == OP_COMPOSE_ITEM_SLOTS; }
static int kept_word(int w) { return w == FNN_LEFT ? CMW_KEPT_F : CMW_KEPT_G; }

static Word start_state(Word *f) {
    Word *node = ws_ptr(f[OPF_NODE]);
    return 2 * operand_is_array(node[FNN_LEFT], 1) + operand_is_array(node[FNN_RIGHT], 1);
}

// PFUNCTION ← the operand in word w of the compose node (counted), or the frame kept of that
// operand's last application (the frame's reference moves).
static void load_operand(int w) {
    Word *top = pi_top_frame();
    Word f;
    if (per_item_layout(top) && top[kept_word(w)]) {
        f = top[kept_word(w)];
        top[kept_word(w)] = 0;
    } else {
        f = ws_ptr(top[OPF_NODE])[w];
        ws_add_ref(f);
    }
    slot_release(&PFUNCTION());
    PFUNCTION() = f;
}

// The last application: a dfn outside an each frame runs in the compose frame's place, unless
// the frame stays for the next item.
static void tail_check() {
    Word f = PFUNCTION();
    if (!pi_is_block(f) || pi_tag(ws_ptr(f)) != OP_TAG_DFN) return;
    Word *top = pi_top_frame();
    Word *below = ws_ptr(top[3]);
    if ((below && pi_tag(below) == OP_TAG_EACH) || per_item_layout(top)) return;
    frame_pop();
}

// After the last application of one item in the per-item layout: when another item follows,
// the operator under the frame takes Rslt and loads that item's arguments, and the frame
// starts again (answers true).
static bool compose_next_item() {
    Word *top = pi_top_frame();
    // A∘⍋ and A∘⍒ may have turned the node into a grade with a rank table: from the next
    // item on the operator applies that node itself.
    if (!per_item_layout(top) || ws_ptr(top[OPF_NODE])[FNN_CODE] != TK_JOT) return false;
    LocalRoot below;
    Word b = pi_top_frame()[3];
    ws_add_ref(b);
    roots_link(&below, b);
    bool next = op_per_item_next(&below.value);
    slot_release(&below.value);
    roots_unlink(&below);
    if (!next) return false;
    Word *f = pi_top_frame();
    cm_state(f) = start_state(f);
    return true;
}

bool op_keep_returned_frame(Word *slot) {
    Word *f = pi_top_frame();
    if (!f || pi_tag(f) != OP_TAG_COMPOSE || !per_item_layout(f)) return false;
    Word *b = ws_ptr(*slot);
    if (b[1] != 1 || (b[DFN_FLAGS] & (DFNF_NO_REUSE | DFNF_GUARD | DFNF_SUSPENDED))) return false;
    // The operand that ran: g before state 4 is left, else the function operand (f first).
    Word state = cm_state(f);
    for (int w : {FNN_LEFT, FNN_RIGHT}) {
        if (state == CS_THEN_F && w == FNN_LEFT) continue;
        Word op = ws_ptr(f[OPF_NODE])[w];
        if (!pi_is_block(op) || pi_tag(ws_ptr(op)) != OP_TAG_DFN || f[kept_word(w)]) continue;
        const Word *o = ws_ptr(op);
        if (o[DFN_LINE] != b[DFN_LINE] || o[DFN_BODY_START] != b[DFN_BODY_START]) continue;
        // The arguments of the finished application go now, not with the frame.
        slot_release(&b[DFN_ALPHA]);
        slot_release(&ws_ptr(*slot)[DFN_OMEGA]);
        f = pi_top_frame();
        f[kept_word(w)] = *slot;  // the reference moves
        *slot = 0;
        return true;
    }
    return false;
}

[[noreturn]] static void no_left_argument(int line) {
    err_raise(EN_SYNTAX, OP_DETAIL_NO_LEFT, 0, OP_SOURCE, line);
}

// f∘B (the array in the right operand) and A∘g (in the left): the array becomes the argument
// on its side, Rarg moving to the left for f∘B, and the other operand is applied.
static void bind_array(int array_word, int line) {
    if (Larg()) no_left_argument(line);
    cm_state(pi_top_frame()) = CS_DONE;
    if (array_word == FNN_RIGHT) pi_reg_move(REG_RARG, REG_LARG);
    Word a = ws_ptr(pi_top_frame()[OPF_NODE])[array_word];
    ws_add_ref(a);
    pi_reg_set(array_word == FNN_RIGHT ? REG_RARG : REG_LARG, a);
    load_operand(array_word == FNN_RIGHT ? FNN_LEFT : FNN_RIGHT);
    tail_check();
}

// f∘B or A∘g whose function is a primitive: its one application is the derived function's,
// so it runs without a frame (a frame per application costs an allocation and leaves a hole
// in the heap). False when the function is not a primitive.
static bool bind_primitive() {
    Word *node = ws_ptr(PFUNCTION());
    bool left_array = operand_is_array(node[FNN_LEFT], 1), right_array = operand_is_array(node[FNN_RIGHT], 1);
    if (left_array == right_array) return false;
    int array_word = left_array ? FNN_LEFT : FNN_RIGHT;
    Word fn = node[left_array ? FNN_RIGHT : FNN_LEFT];
    if (pi_is_block(fn) || fn >= OP_PRIMITIVE_LIMIT) return false;
    // A∘⍋ and A∘⍒ keep the frame: the collated grade finds its node there to give it a rank table.
    if (left_array && (fn == TK_GRADE_UP || fn == TK_GRADE_DOWN)) return false;
    // So do A∘⍳ A∘∪ and ∊∘A ∩∘A ~∘A: the set engine finds the node there on the first call and
    // makes it keep its table of A.
    if (left_array ? fn == TK_IOTA || fn == TK_UNION : fn == TK_EPSILON || fn == TK_INTERSECTION || fn == TK_TILDE)
        return false;
    if (Larg()) no_left_argument(left_array ? OPL_COMPOSE_LEFT_ARRAY : OPL_COMPOSE_RIGHT_ARRAY);
    if (!left_array) pi_reg_move(REG_RARG, REG_LARG);
    Word a = node[array_word];
    ws_add_ref(a);
    pi_reg_set(left_array ? REG_LARG : REG_RARG, a);
    Word held = PFUNCTION();
    PFUNCTION() = fn;
    slot_release(&held);
    parse_apply_fn(0);
    return true;
}

void op_compose(int resume) {
    if (!resume) {
        if (bind_primitive()) return;
        // Applied per item by the operator frame on top: the layout that keeps its operands'
        // frames from one item to the next.
        Word *below = pi_top_frame();
        bool per_item = below && op_per_item_operand(below) == PFUNCTION();
        Word *f = per_item ? frame_push(56, op_frame_body(OP_COMPOSE_ITEM_WORDS), OP_COMPOSE_ITEM_SLOTS)
                           : frame_push(56, op_frame_body(OP_COMPOSE_WORDS), OP_COMPOSE_SLOTS);
        f[OPF_NODE] = PFUNCTION();
        PFUNCTION() = 0;
        cm_state(f) = start_state(f);
    }
    for (;;) {
        Word *f = pi_top_frame();
        switch (cm_state(f)) {
        case CS_FN_FN:
            f[CMW_LEFT] = reg_take(REG_LARG);
            cm_flag(f) = interp_flags[IFB_RESULT_WANTED];
            interp_flags[IFB_RESULT_WANTED] = 1;
            cm_state(f) = CS_THEN_F;
            load_operand(FNN_RIGHT);
            break;
        case CS_THEN_F:
            pi_reg_set(REG_LARG, f[CMW_LEFT]);  // the frame's reference moves
            f[CMW_LEFT] = 0;
            pi_reg_move(REG_RSLT, REG_RARG);
            interp_flags[IFB_RESULT_WANTED] = (uint8_t)cm_flag(f);
            cm_state(f) = CS_DONE;
            load_operand(FNN_LEFT);
            tail_check();
            break;
        case CS_FN_ARRAY:
            bind_array(FNN_RIGHT, OPL_COMPOSE_RIGHT_ARRAY);
            break;
        case CS_ARRAY_FN:
            bind_array(FNN_LEFT, OPL_COMPOSE_LEFT_ARRAY);
            break;
        case CS_ARRAYS:
            err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_COMPOSE_ARRAYS);
        default:
            if (compose_next_item()) continue;
            frame_pop();
            return;
        }
        parse_apply_fn(0);
    }
}

void op_commute_arguments() {
    if (Larg()) {
        RegSlot l = reg_ctx.regs[REG_LARG];
        reg_ctx.regs[REG_LARG] = RegSlot{Rarg(), 0, nullptr};
        reg_ctx.regs[REG_RARG] = RegSlot{l.value, 0, nullptr};
    } else {
        ws_add_ref(Rarg());
        Larg() = Rarg();  // the very same array on both sides
    }
}

void op_commute(int resume) {
    if (resume) {
        frame_pop();
        return;
    }
    op_commute_arguments();
    Word node = PFUNCTION();
    Word f = ws_ptr(node)[FNN_LEFT];
    ws_add_ref(f);
    PFUNCTION() = f;
    slot_release(&node);
    parse_apply_fn(0);
}

// Trains (code 210): the atop (f g), the fork (f g h) and the array-left fork (A g h).
//
// A train node holds its tines as the parser left them: LPFUN the left tine (f, or the array
// A), the code word the middle function g (for an atop the function applied first), RPFUN
// the right tine h (0 for an atop). op_train applies it as a small state machine over a
// 12-word TrainFrame: the phase says which application comes next, and each application goes
// through parse_apply_fn. A primitive returns at once and the next phase runs in place; a
// defined function, a dfn or a derived function runs through the main loop, which gives the
// frame back through op_apply (1, 210) once the application is complete. Nothing of the train
// lives in C++ locals between phases: the fork's arguments and h's result wait in the frame.
//
// The tines run right to left: a fork applies h, then f, then g; an atop g, then f. Every
// application but the last runs with flag byte 0 set (its result is wanted); the last gets
// the caller's value back.
//
// Before the first application the fast-path hooks of train_fast.cpp may take the whole
// application (phase 0 only): they decline without touching anything, or leave the result
// in Rslt with the arguments released and the frame popped.
//
// Errors: none of its own. An error in a tine unwinds the frame with the state indicator
// (the cut-back releases it like any service frame without an end routine of its own).
#include "core/parseint.h"
#include "operators/op.h"

// The next application: tine into PFUNCTION (counted), the phase after it into the frame.
static void train_load(Word tine, Word next_phase) {
    ws_add_ref(tine);
    slot_release(&PFUNCTION());
    PFUNCTION() = tine;
    pi_top_frame()[TRW_PHASE] = next_phase;
}

static Word *train_node() { return ws_ptr(pi_top_frame()[TRW_NODE]); }

static void save_flag() {
    Word *f = pi_top_frame();
    f[TRW_FLAG] = interp_flags[IFB_RESULT_WANTED];
    interp_flags[IFB_RESULT_WANTED] = 1;
}

static void restore_flag() { interp_flags[IFB_RESULT_WANTED] = (uint8_t)pi_top_frame()[TRW_FLAG]; }

// The result of an intermediate application becomes the next one's right argument; a tine
// that gave no result is the VALUE ERROR of any application whose result is required.
static void result_to_right() {
    parse_check_result();
    pi_reg_move(REG_RSLT, REG_RARG);
}

// Pops the frame: its references (node, saved arguments, h's result) go with it.
static void train_pop() { frame_pop(); }

// Runs the atop from the phase in the frame; answers when the frame has been popped.
void op_train_atop() {
    for (;;) {
        Word *f = pi_top_frame();
        switch (f[TRW_PHASE]) {
        case 0:
            if (op_train_hooks(TRAIN_ATOP)) return;
            save_flag();
            train_load(train_node()[FNN_CODE], 1);
            break;
        case 1:
            result_to_right();
            slot_release(&Larg());
            restore_flag();
            train_load(train_node()[FNN_LEFT], 2);
            break;
        default:
            train_pop();
            return;
        }
        parse_apply_fn(0);
    }
}

void op_train_fork_array() {
    for (;;) {
        Word *f = pi_top_frame();
        switch (f[TRW_PHASE]) {
        case 0:
            if (op_train_hooks(TRAIN_FORK_ARRAY)) return;
            save_flag();
            train_load(train_node()[FNN_RIGHT], 1);
            break;
        case 1: {
            result_to_right();
            Word a = train_node()[FNN_LEFT];
            ws_add_ref(a);
            pi_reg_set(REG_LARG, a);
            restore_flag();
            train_load(train_node()[FNN_CODE], 2);
            break;
        }
        default:
            train_pop();
            return;
        }
        parse_apply_fn(0);
    }
}

void op_train_fork() {
    for (;;) {
        Word *f = pi_top_frame();
        switch (f[TRW_PHASE]) {
        case 0:
            // The arguments are held here for f: h may change the names they came from.
            ws_add_ref(Larg());
            f[TRW_LEFT] = Larg();
            ws_add_ref(Rarg());
            f[TRW_RIGHT] = Rarg();
            save_flag();
            train_load(train_node()[FNN_RIGHT], 1);
            break;
        case 1: {
            parse_check_result();
            f[TRW_H_RESULT] = reg_take(REG_RSLT);
            Word l = f[TRW_LEFT], r = f[TRW_RIGHT];
            ws_add_ref(l);
            ws_add_ref(r);
            pi_reg_set(REG_LARG, l);
            pi_reg_set(REG_RARG, r);
            train_load(train_node()[FNN_LEFT], 2);
            break;
        }
        case 2: {
            parse_check_result();
            pi_reg_move(REG_RSLT, REG_LARG);
            Word h = f[TRW_H_RESULT];
            ws_add_ref(h);
            pi_reg_set(REG_RARG, h);
            restore_flag();
            train_load(train_node()[FNN_CODE], 3);
            break;
        }
        default:
            train_pop();
            return;
        }
        parse_apply_fn(0);
    }
}

int op_train(int resume) {
    if (!resume) {
        Word *f = frame_push(OP_CODE_TRAIN, op_frame_body(TRAIN_FRAME_WORDS), TRAIN_FRAME_SLOTS);
        f[TRW_NODE] = PFUNCTION();  // the register's reference moves
        PFUNCTION() = 0;
        f[TRW_PHASE] = 0;
    }
    // The form is chosen again on every entry: the frame keeps only the phase.
    Word *node = train_node();
    if (node[FNN_RIGHT] == 0) op_train_atop();
    else if (operand_is_array(node[FNN_LEFT], 1)) op_train_fork_array();
    else op_train_fork();
    return 0;
}

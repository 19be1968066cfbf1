// The hand-over of ⎕R (code 249) and ⎕S (250) to the search-and-replace engine: the operator
// owns the 71-word frame around the engine, which may call a transformation function through
// the main loop any number of times and is re-entered (resume 1) after each.
//
// Routine: op_sysop_search_replace, the frame around the engine sr_operator_run (rx_run,
// interchange/pcre.cpp).
#include "operators/op.h"

#include "core/parseint.h"
#include "interchange/pcre.h"

void (*sr_operator_run)(int resume) = rx_run;

void op_sysop_search_replace(int resume, uint64_t code, int replace) {
    if (!resume) {
        Word *f = frame_push((int)code, OP_SR_WORDS - 5, OP_SR_SLOTS);
        f[SRW_FLAG] = interp_flags[IFB_RESULT_WANTED];
        interp_flags[IFB_RESULT_WANTED] = 1;  // the transformation function's results are used
        f[SRW_REPLACE] = (Word)replace;
        f[OPF_NODE] = PFUNCTION();
        PFUNCTION() = 0;
    }
    sr_operator_run(resume);
    // Done: the frame goes and the caller's flag comes back.
    Word *f = pi_top_frame();
    interp_flags[IFB_RESULT_WANTED] = (uint8_t)f[SRW_FLAG];
    frame_pop();
}

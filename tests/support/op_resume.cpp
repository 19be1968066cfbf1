#include "op_resume.h"

#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "operators/op.h"

HarnessApply harness_op_apply(int resume, uint64_t code) {
    // Globals: the jump leaves them alone.
    static HarnessApply out;
    static int run_resume;
    static uint64_t run_code;
    static CtxJmpBuf saved;
    out = HarnessApply{};
    run_resume = resume;
    run_code = code;
    saved = interp_control_point;
    out.err = apl_catch([] {
        int v = ctx_setjmp(&interp_control_point);
        if (v) {
            out.action = v;
            return;
        }
        op_apply(run_resume, run_code);
    });
    interp_control_point = saved;
    return out;
}

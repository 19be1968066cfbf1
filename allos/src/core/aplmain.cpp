// The main loop's flag bytes, ready flags and control recovery point (see aplmain.h).
#include "core/aplmain.h"

uint8_t interp_flags[INTERP_FLAG_BYTES];
int interp_ready_flags;
CtxJmpBuf interp_control_point;
RunLineRequest run_line_request;

// Synchronous callbacks and the session events (see evsync.h).
#include "gui/events/evsync.h"

#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

namespace {

constexpr char EVS_SOURCE[] = "qdq.c";

// One level of the trap depth test: its own guard (hook and recovery point); the error of the
// level below, or the DOMAIN ERROR at the bottom, is signalled again until the top.
uint32_t evs_trap_level(int32_t depth) {
    return err_guarded([depth] {
        if (depth <= 0) err_raise(EN_DOMAIN, 0, 0, EVS_SOURCE, __LINE__);
        uint32_t below = evs_trap_level(depth - 1);
        err_raise(below ? below : EN_DOMAIN, 0, 0, EVS_SOURCE, __LINE__);
    });
}

}  // namespace

int32_t qdq_callback_int_result() {
    Word v = Rslt();
    if (!ws_is_block(v)) return 1;
    const Word *a = ws_ptr(v);
    int t = ws_elem_type(a);
    if (ws_array_count(a) != 1 || t < ET_BOOL || t > ET_DOUBLE) return 1;
    return pk_item_as_int(a, 0, 1);
}

int32_t qdq_trap_depth_test(int32_t depth) {
    // Before the main loop runs every error ends start-up: there are no hooks to exercise.
    if (err_main_started) evs_trap_level(depth);
    return -1;
}

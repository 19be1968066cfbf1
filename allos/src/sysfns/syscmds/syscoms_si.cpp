// The state-indicator and thread commands: )SI )SINL )RESET )SIC )TID )HOLDS, and the complete
// reset of the execution state (interp_reset).
//
// The listings and the level count of )RESET go over the threads (threads/thread_debug.h): a
// count limits a listing by its entries, the first ones or (negative) the last ones.
//
// interp_reset works over the stand-ins of one APL thread (thread_si_list, thread_si_levels); a
// listing is limited by lines through a filter of the output channel.
#include "core/cutback.h"
#include "core/parseint.h"
#include "core/si.h"
#include "display/channel.h"
#include "err.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/silist.h"
#include "names/siwalk.h"
#include "sm/sm.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/syscmds/syscoms_internal.h"
#include "threads/thread_debug.h"
#include "threads/thread_holds.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

// ---- )SI and )SINL ----

// )SI and )SINL: [-tid=n] [count].
static void si_command(char32_t *text, long n, int with_names) {
    SysCmdOption options[] = {{"tid", OPT_INT, 0, 0, nullptr}, {nullptr, 0, 0, 0, nullptr}};
    char32_t *rest = opt_parse(text, options);
    if (!rest) return;
    int32_t count = 0;
    int code = syscmd_int_param(rest, text + n, &count);
    if (code == 0) return;
    // A count of 0 lists nothing; without a count there is no limit.
    if (code != 2 && count == 0) return;
    if (code == 2) count = 0;
    int has_tid = options[0].seen;
    uint32_t tid = (uint32_t)options[0].value;
    if (has_tid && options[0].value < 0) {
        syscmd_say("invalid tid specified\n");
        return;
    }
    if (!si_list_threads(with_names ? si_list_names : si_list_plain, has_tid, tid, count))
        syscmd_say("invalid tid specified\n");
}

void syscmd_si(char32_t *text, long n) { si_command(text, n, 0); }
void syscmd_sinl(char32_t *text, long n) { si_command(text, n, 1); }

// ---- )RESET and )SIC ----

void interp_reset(int compact) {
    Word *top = pi_top_frame();
    if (top && frame_class(top) == FC_FN && ws_block_words(top) == FN_FRAME_WORDS &&
        top[FN_FRAME_SPACE] && ns_space_of(top[FN_FRAME_SPACE]) != ns_current())
        ns_set_current(top[FN_FRAME_SPACE]);
    sm_si_reset();
    si_cut_back_all();
    slot_release(&Rslt());
    slot_release(&root_slot(RT_ERROR_LOCATION));
    err_number = 0;
    if (compact) ws_compact(0, -1);
}

void syscmd_reset(char32_t *text, long n) {
    if (sync_check_cmd(")RESET", 1)) return;
    int32_t levels = 0;
    int code = syscmd_int_param(text, text + n, &levels);
    if (code == 0) return;
    if (code == 2) {
        interp_reset(1);
        return;
    }
    Word *frame;
    switch (si_level_frame(levels, &frame)) {
    case 0:
        if (frame) {
            si_cut_back_to(frame);
            si_unwind_to_suspend0();
        }
        return;
    case 1: syscmd_say("partial )RESET cannot cross threads\n"); return;
    case 2: syscmd_say("too many levels specified\n"); return;
    default: syscmd_say("error\n"); return;
    }
}

// ---- )TID and )HOLDS ----

void syscmd_tid(char32_t *text, long n) {
    int32_t tid = 0;
    int code = syscmd_int_param(text, text + n, &tid);
    if (code == 0) return;
    if (code == 2) tid_show();
    else tid_switch_command((uint32_t)tid, 1, 1);
}

void syscmd_holds(char32_t *, long) { holds_list(); }

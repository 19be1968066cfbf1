// Input turnaround (I-beam 8835) and its life-cycle handler.
#include "core/turnaround.h"

#include <cerrno>
#include <cstring>

#include "apchan.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/events.h"

static const char TURNAROUND_SOURCE[] = "turnaround";
enum TurnaroundLine {
    TAL_SCALAR = 66, TAL_LENGTH = 75, TAL_DESCRIPTOR = 81, TAL_BYTE = 95,
};

TurnaroundSetting turnaround_setting;

// The setting as I-beam 8835 reports it: ¯1, or the descriptor followed by the bytes.
static Word *setting_array() {
    const TurnaroundSetting &s = turnaround_setting;
    if (!s.on) {
        Word *r = ws_alloc_array(ET_INT16, 0, 1);
        reinterpret_cast<int16_t *>(ws_array_data(r))[0] = -1;
        return r;
    }
    Word *r = ws_alloc_array(ET_INT16, 1, 1 + s.count);
    int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(r));
    d[0] = (int16_t)s.descriptor;
    for (int i = 0; i < s.count; i++) d[1 + i] = s.bytes[i];
    return r;
}

static int16_t turnaround_next_item(Accessor *acc) {
    acc_next(acc);
    int16_t v;
    memcpy(&v, acc->item, sizeof v);
    return v;
}

void ibeam_turnaround() {
    Accessor acc;
    acc_open_as(&acc, &Rarg(), ET_INT16);
    TurnaroundSetting next = turnaround_setting;  // a higher rank changes nothing
    if (acc.rank == 0) {
        if (turnaround_next_item(&acc) != -1) err_raise(EN_DOMAIN, 0, 0, TURNAROUND_SOURCE, TAL_SCALAR);
        next.on = 0;
    } else if (acc.rank == 1) {
        if (acc.count < 2 || acc.count > 1 + TURNAROUND_MAX_BYTES)
            err_raise(EN_LENGTH, 0, 0, TURNAROUND_SOURCE, TAL_LENGTH);
        next = TurnaroundSetting{};
        int16_t d = turnaround_next_item(&acc);
        if (d < 0) err_raise(EN_DOMAIN, 0, 0, TURNAROUND_SOURCE, TAL_DESCRIPTOR);
        next.on = 1;
        next.descriptor = (uint16_t)d;
        next.count = (uint8_t)(acc.count - 1);
        for (int i = 0; i < next.count; i++) {
            int16_t b = turnaround_next_item(&acc);
            if (b < 0 || b > 255) err_raise(EN_DOMAIN, 0, 0, TURNAROUND_SOURCE, TAL_BYTE);
            next.bytes[i] = (uint8_t)b;
        }
    }
    reg_ctx.regs[REG_RARG].acc = nullptr;
    // The report of the old setting is made before the new one takes its place, so WS FULL
    // leaves the setting as it was.
    Word *before = setting_array();
    slot_release(&Rslt());
    Rslt() = ws_word(before);
    turnaround_setting = next;
}

void turnaround_send() {
    const TurnaroundSetting s = turnaround_setting;
    if (!s.on || !s.count) return;
    // chan_write marks a C descriptor written and hands a channel above 512 to the
    // auxiliary processors' layer; short writes go on from where they stopped.
    size_t done = 0;
    while (done < s.count) {
        int64_t n = chan_write(s.descriptor, s.bytes + done, s.count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += (size_t)n;
    }
}

void turnaround_lifecycle_handler(int event) {
    if (event == EVT_READY || event == EVT_WAITING) turnaround_send();
}

#include "events.h"

#include "err.h"

EvtHandler EvtHandlerTable[EVT_HANDLERS];

void evt_broadcast(int event) {
    bool reverse = event == EVT_ENDING || event == EVT_DISCARD;
    uint32_t first = 0;
    ErrRecord first_err{};
    for (int i = 0; i < EVT_HANDLERS; i++) {
        EvtHandler h = EvtHandlerTable[reverse ? EVT_HANDLERS - 1 - i : i];
        if (!h) continue;
        uint32_t en = err_guarded([&] { h(event); });
        if (en && !first) {
            first = en;
            first_err = err_last;
        }
    }
    if (first) err_raise(first, first_err.detail, first_err.os, first_err.source, first_err.line);
}

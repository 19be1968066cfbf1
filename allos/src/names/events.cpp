#include "names/events.h"

#include "err.h"
#include "memory/util.h"
#include "scalar/parallel.h"
#include "startup.h"

// Registration is by position; the owners of the empty positions fill them as they arrive.
EvtHandler EvtHandlerTable[EVT_HANDLERS] = {
    nullptr, nullptr, sv_lifecycle_handler, nullptr,       // 3: shared variables
    nullptr, host_lifecycle_output, nullptr, nullptr,      // 6: the host's output
    nullptr, nullptr, nullptr, host_lifecycle_handler,     // 12: the host's windows
    nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, parallel_lifecycle,         // 20: the worker pool
    nullptr, nullptr, nullptr, nullptr,
};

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

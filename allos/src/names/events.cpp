#include "names/events.h"

#include <cstdlib>

#include "err.h"
#include "memory/buildid.h"
#include "memory/util.h"
#include "scalar/parallel.h"
#include "startup.h"
#include "sysfns/errtext.h"

// Registration is by position; the owners of the empty positions fill them as they arrive.
EvtHandler EvtHandlerTable[EVT_HANDLERS] = {
    build_id_lifecycle, nullptr, sv_lifecycle_handler, nullptr,  // 1: the build identifier,
                                                                 // 3: shared variables
    nullptr, host_lifecycle_output, nullptr, nullptr,      // 6: the host's output
    nullptr, nullptr, nullptr, host_lifecycle_handler,     // 12: the host's windows
    nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, parallel_lifecycle,         // 20: the worker pool
    nullptr, nullptr, nullptr, nullptr,
};

// The first handler's message, kept while the others run (their errors format over it), and
// the formatter it stands in for while that error is raised again.
static char16_t *evt_kept_message;
static ErrInsertFormatter evt_saved_formatter;

// A copy of text on the C heap, or null.
static char16_t *message_copy(const char16_t *text) {
    size_t n = 0;
    while (text[n]) n++;
    char16_t *copy = static_cast<char16_t *>(malloc((n + 1) * sizeof(char16_t)));
    if (copy) for (size_t i = 0; i <= n; i++) copy[i] = text[i];
    return copy;
}

// Formats nothing anew: the kept message stands, inserts and all; the formatter comes back.
static void evt_restore_message(int32_t, const WfmtArg *, size_t) {
    err_insert_formatter = evt_saved_formatter;
    dmx_set_last_message(evt_kept_message);
    free(evt_kept_message);
    evt_kept_message = nullptr;
}

void evt_broadcast(int event) {
    bool reverse = event == EVT_ENDING || event == EVT_DISCARD;
    uint32_t first = 0;
    ErrRecord first_err{};
    char16_t *message = nullptr;
    for (int i = 0; i < EVT_HANDLERS; i++) {
        EvtHandler h = EvtHandlerTable[reverse ? EVT_HANDLERS - 1 - i : i];
        if (!h) continue;
        uint32_t en = err_guarded([&] { h(event); });
        if (en && !first) {
            first = en;
            first_err = err_last;
            message = message_copy(dmx_last_message());
        }
    }
    if (!first) return;
    if (message && err_insert_formatter) {
        free(evt_kept_message);
        evt_kept_message = message;
        evt_saved_formatter = err_insert_formatter;
        err_insert_formatter = evt_restore_message;
    } else {
        free(message);
    }
    err_raise(first, first_err.detail, first_err.os, first_err.source, first_err.line);
}

// The control methods (see ctlmethods.h): the rows of CtlMethodTable, by event number and class,
// and CtlOperationTable, which the controls' code fills.
#include "gui/events/ctlmethods.h"

#include "controls/calendar.h"
#include "err.h"
#include "gui/events/evmessage.h"
#include "gui/events/evreaders.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/props/coords.h"
#include "memory/pockutil.h"

namespace {

constexpr char CTL_SOURCE[] = "qdq.c";
enum CtlLine { CTL_L_DAY_STATES = 1 };

struct CtlCall {
    Word index;
    int64_t event;
    int perform, from_message;
};

// ---- Calendar ----

int ctl_visible_range(const CtlCall &c) {
    int32_t first, last;
    if (!CtlOperationTable.cal_visible_range || !CtlOperationTable.cal_visible_range(c.index, &first, &last)) return 0;
    qdq_set_method_result(gui_pair_int32(first, last));
    return 1;
}

int ctl_min_size(const CtlCall &c) {
    int32_t height, width;
    if (!CtlOperationTable.cal_min_size || !CtlOperationTable.cal_min_size(c.index, &height, &width)) return 0;
    uint8_t *r = gui_object_find(c.index);
    QwRect px{0, 0, width, height};
    float ps[4] = {0, 0, 0, 0};
    pixels_to_coord_rect(r, &px, ps, nullptr, gui_effective_coord(r));
    Word *v = ws_alloc_array(ET_DOUBLE, 1, 2);
    double *d = reinterpret_cast<double *>(ws_array_data(v));
    d[0] = ps[2];
    d[1] = ps[3];
    qdq_set_method_result(ws_word(v));
    return 1;
}

// GetDayStates from APL (a callback's answer or ⎕NQ): its third parameter sets the bold days.
int ctl_day_states(const CtlCall &c) {
    if (!c.from_message) return 1;
    if (!CtlOperationTable.cal_set_day_states) return 0;
    if (!CtlOperationTable.cal_set_day_states(c.index, qdq_message_param(3)))
        err_raise(EN_DOMAIN, 0, 0, CTL_SOURCE, CTL_L_DAY_STATES);
    return 1;
}

// ---- The table ----

const uint8_t CTL_PERFORMING = 1;  // runs only when the default was not vetoed
struct CtlRow {
    int16_t event, cls;
    uint8_t flags;
    int (*run)(const CtlCall &c);
};
const CtlRow CtlMethodTable[] = {
    {262, GC_CALENDAR, 0, ctl_visible_range},
    {266, GC_CALENDAR, 0, ctl_day_states},
    {275, GC_CALENDAR, 0, ctl_min_size},
};

}  // namespace

CtlOperations CtlOperationTable = {
    cal_visible_range_of,
    cal_min_size_of,
    cal_set_day_states,
};

int qdq_control_method(Word index, int64_t event, int perform, int from_message, int *status) {
    // Rows of one event for several classes sit together; on another class the event does
    // nothing with status 1.
    bool known = false;
    int cls = gui_object_class(index);
    for (const CtlRow &row : CtlMethodTable) {
        if (row.event != event) continue;
        known = true;
        if (row.cls != cls) continue;
        *status = (row.flags & CTL_PERFORMING) && !perform ? 1 : row.run(CtlCall{index, event, perform, from_message});
        return 1;
    }
    if (known) *status = 1;
    return known;
}

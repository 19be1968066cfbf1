// The default actions and methods that belong to particular controls (ctlmethods.cpp): one
// table of rows by event number and class, installed as qdq_more_defaults. A row reads its
// parameters from the current message (parameter k is message item k + 2, a missing one taking
// the row's default, indices less ⎕IO), or from the record's fields when the event came from
// Windows, and asks its control to act through the operation table below; on a class other
// than the row's it does nothing with status 1.
//
// The operation table is filled by the controls' own code: an entry left empty makes its rows
// answer status 0 with no result. Operations that find no control, item or cell answer their
// rows' stated statuses.
//
// Routine: qdq_control_method (installed as qdq_more_defaults), over the operation table
// CtlOperationTable.
#pragma once

#include <cstdint>

#include "memory/ws.h"

struct CtlOperations {
    // Calendar: the days shown (partly shown months included), 0 without a window; one month's
    // size grown by the window's frame in pixels, 0 without a window; the bold days (0 when the
    // value is of the wrong rank).
    int (*cal_visible_range)(Word index, int32_t *first, int32_t *last);
    int (*cal_min_size)(Word index, int32_t *height, int32_t *width);
    int (*cal_set_day_states)(Word index, Word value);
};
extern CtlOperations CtlOperationTable;

// The dispatcher behind qdq_more_defaults: 1 with the row's status when a row serves the event.
int qdq_control_method(Word index, int64_t event, int perform, int from_message, int *status);

// The end of a test's headless session (see sessiontest.h).

#include "sessiontest.h"

#include "memory/regs.h"
#include "session/areas.h"
#include "session/logring.h"

void sessiontest_release(Word *rec) {
    session_drop_changes(rec);
    while (srec_int(rec, SR_LINE_COUNT)) session_log_delete_line(rec, 0);
    ws_release(&rec[SR_HISTORY]);
    rec[SR_HISTORY] = 0;
    slot_release(&root_slot(RT_SESSION_RECORD));
    session_areas_free();
}

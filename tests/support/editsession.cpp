// The edit-window tests' and benchmarks' session set-up.
#include "editsession.h"

#include "editor/command.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "err.h"
#include "harness.h"
#include "host/window/qwin_test.h"
#include "ide/ideoptions.h"
#include "session/winhelp.h"

// What the set-up changes for the process, put back at the end so that later tests (the session's
// keys among them) find the modes they started with.
static IdeOptions editsession_saved_options;
static int32_t editsession_saved_insert, editsession_saved_ide_mode;
static JeditLaterOps editsession_saved_later;
static TextCellMetrics editsession_saved_cell;

void editsession_begin(EditWindowRef *session, uint64_t maxws) {
    editsession_saved_options = ide_options;
    editsession_saved_insert = jwm_state.insert_mode;
    editsession_saved_ide_mode = jedit_ide_mode;
    editsession_saved_later = jedit_later;
    editsession_saved_cell = text_cell_metrics;
    text_cell_metrics = TextCellMetrics{8, 16};  // the cell the edit tests measure in
    harness_begin(maxws);
    qwt_reset();
    jwm_create_table();
    ide_options = IDE_OPTIONS_INITIAL;
    ide_options.single_trace = 0;
    jwm_state.insert_mode = 1;
    jedit_ide_mode = 1;
    err_main_started = 1;  // errors of direct calls reach the guards
    jedit_later = JEDIT_LATER_STANDINS;
    roots_link(&session->root, ws_word(editrec_new()));
    editrec_set_int(editref_record(session), ER_KIND_FLAGS, EDIT_KIND_SESSION_LOG);
    jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, 0, session);
}

void editsession_end(EditWindowRef *session) {
    err_main_started = 0;
    slot_release(&root_slot(OPEN_LINE_SLOT));
    slot_release(&session->root.value);
    roots_unlink(&session->root);
    jwm_release_table();
    harness_drop_direct_calls();
    qwt_reset();
    harness_end();
    ide_options = editsession_saved_options;
    jwm_state.insert_mode = editsession_saved_insert;
    jedit_ide_mode = editsession_saved_ide_mode;
    jedit_later = editsession_saved_later;
    text_cell_metrics = editsession_saved_cell;
}

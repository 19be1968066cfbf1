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

// The process-wide insert mode the session found, put back at its end for the tests after it.
static int32_t editsession_saved_insert;

void editsession_begin(EditWindowRef *session, uint64_t maxws) {
    harness_begin(maxws);
    editsession_saved_insert = jwm_state.insert_mode;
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
    jwm_state.insert_mode = editsession_saved_insert;
    harness_drop_direct_calls();
    qwt_reset();
    harness_end();
}

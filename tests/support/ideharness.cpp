// The headless development environment of the tests (see ideharness.h).
#include "ideharness.h"

#include <cstdlib>

#include "cmdline.h"
#include "err.h"
#include "host/window/msgloop.h"
#include "editor/lifecycle.h"
#include "editor/open.h"
#include "editor/trace.h"
#include "editor/wintable.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/system/resource.h"
#include "host/window/dialogbox.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "ide/debugger.h"
#include "ide/docknode.h"
#include "ide/edframe.h"
#include "ide/explorer/treehelpers.h"
#include "ide/idecommand.h"
#include "session/areas.h"
#include "session/logring.h"
#include "session/pump.h"
#include "session/winhelp.h"
#include "sessiontest.h"
#include "statuswin.h"

static int32_t ideharness_saved_mode, ideharness_saved_b;
static TextCellMetrics ideharness_saved_cell;

void ideharness_begin(uint64_t maxws) {
    harness_begin(maxws);
    qwt_reset();  // qwin's first state, the clock virtual
    kbd_queue_flush();
    ideharness_saved_mode = jedit_ide_mode;
    ideharness_saved_b = switch_b;
    ideharness_saved_cell = text_cell_metrics;
    switch_b = 0;  // no banner
    session_buffers_init(false);
    session_start_mode = 1;  // windows on qwin
    session_ide_start();
}

QwHwnd ideharness_open_tracer() {
    if (err_guarded([] { trace_open_stack(1); })) return 0;
    int row = -1;
    for (int r = 0; r < jwm_state.count; r++)
        if (jwm_window_kind(r) == WINDOW_KIND_TRACER) row = r;
    return row > 0 ? (QwHwnd)(uint32_t)jwm_row_values(row)[WR_HWND] : 0;
}

QwHwnd ideharness_report_pane(const char *bound_exe) {
    if (resource_open(bound_exe) != RES_BOUND) return 0;
    ideharness_run({u"'F'⎕WC'Form'", u"'F.T'⎕WC'ToolBar'", u"'F.T.C'⎕WC'ToolControl'"});
    resource_open("/proc/self/exe");
    return status_window ? qw_get_dlg_item(status_window, STATUS_PANE_ID) : 0;
}

void ideharness_docks(QwHwnd session_form) {
    gui_install_window_hooks();
    gui_main_window_forget();
    gui_object_table_reset();
    gui_forms_reset();
    dock_register_ide_kinds();
    dock_session_form = session_form;
}

void ideharness_end() {
    qw_set_focus(0);  // a window losing the focus still finds its row
    kbd_queue_flush();
    ide_commands_remove();
    jwm_close_form_hook = nullptr;
    jwm_release_table();
    if (Word *rec = session_record()) sessiontest_release(rec);
    jedit_ide_mode = ideharness_saved_mode;
    session_start_mode = 0;
    switch_b = ideharness_saved_b;
    text_cell_metrics = ideharness_saved_cell;  // a font made by the test leaves no cell behind
    qwt_reset();
    dock_reset_all();  // the kinds the start registered (the Debugger and the editor frame among them)
    dock_session_form = 0;
    edframe_window = edframe_client = debugger_window = 0;  // gone with the reset
    explorer_images_forget();
    harness_end();
}

HarnessRun ideharness_run(const std::vector<std::u16string> &lines) { return harness_run(lines); }

void ideharness_keys(const std::vector<int32_t> &codes) {
    for (int32_t c : codes) kbd_queue_push(c);
}

std::vector<int> ideharness_ids() {
    std::vector<int> ids;
    for (int r = 0; jwm_table() && r < jwm_state.count; r++) ids.push_back(jwm_row_values(r)[WR_ID]);
    return ids;
}

int32_t ideharness_posted_command() {
    QwMsg m{};
    int32_t id = 0;
    while (qw_peek(&m, 0, 2264, 2264, PM_REMOVE)) {
        id = (int32_t)m.wparam;
        free((void *)(intptr_t)m.lparam);
    }
    return id;
}

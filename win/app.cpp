// Process state kept from start-up, and process exit (see app.h).
#include "app.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "com/tlib/tlib.h"
#include "core/monitor.h"
#include "controls/edges.h"
#include "core/parse.h"
#include "gui/create/create.h"
#include "gui/destroy/destroy.h"
#include "gui/rebuild.h"
#include "host/system/console.h"
#include "host/window/user.h"
#include "ide/colours.h"
#include "memory/regs.h"
#include "names/events.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "session/areas.h"
#include "sysfns/profile.h"
#include "memory/memarea.h"

int app_exit_code;
uint32_t app_bound_flags = BF_CONSOLE;
int app_runtime = 1;
int app_edit_only;
int app_preview;
int app_embedded;
const char16_t *app_cmdline = u"";
HostLookupFn app_host_lookup;

void ws_before_discard() {
    oo_queue_all_destructors();
    prof_clear();
    if (parse_monitor_on) mon_control(nullptr);  // the report is written, monitoring ends
    if (Word root = root_slot(RT_ROOT_SPACE)) ns_set_current(root);
    gui_discard_objects();
    tlib_unload_all();
    evt_broadcast(EVT_DISCARD);
}

std::vector<std::u16string> ClassUnregisterList;

void app_teardown() {
    gui_free_deferred_menus();
    gdi_delete_pens();
    colours_hot_key_free();
    for (const std::u16string &name : ClassUnregisterList) qw_unregister_class(name.c_str());
    ClassUnregisterList.clear();
}

void app_exit(int code) {
    app_teardown();
    qw_destroy_top_windows();  // and with them their surfaces
    gui_unregister_classes();
    console_mode_restore();
    fflush(stdout);
    fflush(stderr);
    if (app_host_exit) app_host_exit(code);
    exit(code);
}

void (*app_final_exit)(int code) = exit;
void (*app_host_exit)(int code);

void app_exit_release(int code) {
    app_teardown();
    qw_destroy_top_windows();  // and with them their surfaces
    gui_unregister_classes();
    console_mode_restore();
    fflush(stdout);
    fflush(stderr);
    session_areas_free();  // the log saved, then heaps 3 to 0
    mem_release_all();
    if (app_host_exit) app_host_exit(code);
    app_final_exit(code);
    _exit(code);
}

void app_startup_failure(const char *reason) {
    console_mode_restore();
    fflush(stdout);
    fprintf(stderr, "Quorva APL could not initialise because %s.\n", reason);
    app_exit(1);
}

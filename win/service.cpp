// Running as a service, over the service control manager's stand-in (win/host/svcmgr).
#include "service.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "char_macros.h"
#include "config.h"
#include "err.h"
#include "evlog.h"
#include "host/system/svcmgr.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"

static const char SERVICE_SOURCE[] = "w3service";
const int SERVICE_LINE_TOO_LONG = 436;
const int SERVICE_NAME_MAX = 500;
const uint32_t SC_MANAGER_CREATE_SERVICE = 0x0002, SC_MANAGER_ALL_ACCESS = 0xF003F;
const int32_t SERVICE_WIN32 = 0x30, SERVICE_ACCEPTED = 7;

int32_t service_status[SERVICE_STATUS_FIELDS] = {SERVICE_WIN32, 0, SERVICE_ACCEPTED};
ServiceEventHook service_event_hook;

static char service_name[SERVICE_NAME_MAX * 3 + 1];
static const char *service_action = "";

int is_admin() { return geteuid() == 0 ? 0 : 5; }

void service_notify_ok(const char *text) {
    evlog_report(EVLOG_INFORMATION, text);
    fputs(text, stderr);
}

void service_notify_error(const char *text) {
    evlog_report(EVLOG_ERROR, text);
    size_t n = strlen(text);
    fputs(text, stderr);
    if (!n || text[n - 1] != '\n') fputc('\n', stderr);
}

static void service_failed(const char *call, int error) {
    char text[sizeof service_name + 128];
    snprintf(text, sizeof text, "Service %s %s failed: (%s failed, error code = %d)", service_name,
             service_action, call, error);
    service_notify_error(text);
}

// The parameter's value as UTF-8 into service_name: true when it is given.
static bool service_param(const char16_t *name) {
    const char16_t *v = config_value(name);
    if (!v || !v[0]) return false;
    size_t n = str16_len(v);
    if (n > SERVICE_NAME_MAX) n = SERVICE_NAME_MAX;
    return utf8_from_utf16(service_name, sizeof service_name, v, n) > 0;
}

// Install and remove both begin by opening the manager, which has no stand-in here to open.
static int service_manage(const char *action, uint32_t access) {
    service_action = action;
    int error = 0;
    if (!scm_open_manager(access, &error)) service_failed("OpenSCManager", error);
    return 0;
}

int service_switches() {
    if (service_param(u"APL_ServiceInstall")) return service_manage("installation", SC_MANAGER_CREATE_SERVICE);
    if (service_param(u"APL_ServiceUninstall")) return service_manage("removal", SC_MANAGER_ALL_ACCESS);
    if (service_param(u"APL_ServiceRun")) service_action = "execution";
    return 1;
}

void service_state_set() {
    Accessor acc;
    acc_open_as(&acc, &Rarg(), ET_INT32);
    if (acc.count > SERVICE_STATUS_FIELDS) err_raise(EN_DOMAIN, 0, 0, SERVICE_SOURCE, SERVICE_LINE_TOO_LONG);
    for (int64_t i = 0; i < acc.count; i++) {
        acc_next(&acc);
        memcpy(&service_status[i], acc.item, sizeof(int32_t));
    }
    reg_ctx.regs[REG_RARG].acc = nullptr;
    Word *r = pk_int_scalar(scm_set_status(service_status));
    slot_release(&Rslt());
    Rslt() = ws_word(r);
}

void service_event_post(int control) {
    Word *v = ws_alloc_array(ET_INT32, 1, SERVICE_STATUS_FIELDS);
    memcpy(ws_array_data(v), service_status, sizeof service_status);
    slot_release(&Rslt());
    Rslt() = ws_word(v);
    if (!service_event_hook || !service_event_hook(control, Rslt())) {
        char text[sizeof service_name + 96];
        snprintf(text, sizeof text,
                 "Service %s failed to respond service notification: callback function not "
                 "registered\n",
                 service_name);
        service_notify_error(text);
    }
}

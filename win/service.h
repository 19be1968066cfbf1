// Running as a service: the parameters APL_ServiceInstall, APL_ServiceUninstall and
// APL_ServiceRun (through the settings chain; the first non-empty one decides) install the
// program as a service, remove it, or run it as one.
//
// Here there is no service control manager: install and remove report their failure
// ("Service %s %s failed: (%s failed, error code = %d)") on standard error and to the event log
// and the process ends with exit code 9; APL_ServiceRun goes on as a plain program, which is
// how a Linux service manager runs it. Nothing is ever relaunched with other rights.
//
// Routines: service_switches, is_admin, service_notify_ok and service_notify_error, the status
// record (service_status, service_state_set), service_event_post with its hook for the GUI root
// object.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The status record: type, state, controls accepted, exit code, service-specific exit code,
// check point, wait hint.
const int SERVICE_STATUS_FIELDS = 7;
extern int32_t service_status[SERVICE_STATUS_FIELDS];

// 1 when start-up is to go on, 0 when the process is to end (with exit code 9).
int service_switches();
// 0 when the process runs with administrator rights (effective user 0), else 5.
int is_admin();
// The operator's messages: information (category 1) and error (category 4) to the event log,
// and the text on standard error.
void service_notify_ok(const char *text);
void service_notify_error(const char *text);
// The root object's method 93 on Rarg: a numeric vector of at most 7 items (DOMAIN ERROR,
// "w3service" 436) stored into the first fields of the status record and sent to the manager;
// Rslt the integer 0 or the system's error code.
void service_state_set();
// A control request (−1: just started) for the interpreter thread: Rslt becomes the 7-item
// int32 status vector, and the request goes to the root object's event 94 through
// service_event_hook; without one the not-registered message is reported.
void service_event_post(int control);
typedef int (*ServiceEventHook)(int control, Word status_vector);
extern ServiceEventHook service_event_hook;  // set by the GUI root object when it arrives

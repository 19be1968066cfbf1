// The event log's stand-in: syslog with the source name as the ident.
#include "host/system/eventlog.h"

#include <cstring>
#include <syslog.h>

static char source_name[259];
static int source_open;

static void syslog_writer(int priority, const char *line) { syslog(priority, "%s", line); }

EventLogWriter eventlog_writer = syslog_writer;

int eventlog_register_source(const char *name) {
    if (!name || !name[0]) return 0;
    strncpy(source_name, name, sizeof source_name - 1);
    source_name[sizeof source_name - 1] = 0;
    openlog(source_name, LOG_PID, LOG_USER);  // openlog keeps the pointer: the name stays here
    source_open = 1;
    return 1;
}

int eventlog_source_open() { return source_open; }

void eventlog_report(int type, const char *line) {
    if (!source_open) return;
    int priority = type == EVENTLOG_ERROR     ? LOG_ERR
                   : type == EVENTLOG_WARNING ? LOG_WARNING
                   : type == EVENTLOG_INFORMATION ? LOG_INFO
                                                  : LOG_NOTICE;
    eventlog_writer(priority, line);
}

void eventlog_close() {
    if (source_open) closelog();
    source_open = 0;
}

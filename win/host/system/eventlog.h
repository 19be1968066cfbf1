// The event log over syslog: a source is the ident of openlog (LOG_USER); a report is one
// syslog line at the priority of its event type. Best effort: nothing here fails loudly.
//
// Holds: the event log over syslog (LOG_USER): eventlog_register_source (openlog's ident),
// eventlog_report by event type, the writer hook eventlog_writer for tests.
#pragma once

#include <cstdint>

enum EventLogType { EVENTLOG_SUCCESS = 0, EVENTLOG_ERROR = 1, EVENTLOG_WARNING = 2,
                    EVENTLOG_INFORMATION = 4 };

// Registers the source name (kept; at most 258 characters): answers 1, or 0 for an empty name.
int eventlog_register_source(const char *name);
// Writes one report line of a registered source: LOG_ERR, LOG_WARNING or LOG_INFO by type
// (LOG_NOTICE for success).
void eventlog_report(int type, const char *line);

// The writer behind eventlog_report (syslog unless a test captures the reports), and whether a
// source was registered.
typedef void (*EventLogWriter)(int priority, const char *line);
extern EventLogWriter eventlog_writer;
int eventlog_source_open();
// Forgets the source (closelog), for tests and the program's end.
void eventlog_close();

// A test's own settings folder and event log: settings written under a private XDG_CONFIG_HOME
// (removed at the end), the event log's lines handed to the test's writer, the program not a
// runtime; everything as it was afterwards.
#pragma once

#include <string>

#include "host/system/eventlog.h"

struct ConfigSandbox {
    std::string root;
    EventLogWriter saved_writer;
    int saved_runtime;
};

// name goes into the folder's name (/tmp/quorva-<name>-XXXXXX). False when no folder was made.
bool config_sandbox_begin(ConfigSandbox *s, const char *name, EventLogWriter capture);
// Also unsets QUORVA_EVENTLOGGINGLEVEL and QUORVA_NOPOPUPS, which the tests of popups set.
void config_sandbox_end(ConfigSandbox *s);

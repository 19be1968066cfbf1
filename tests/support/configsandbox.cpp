// A test's own settings folder and event log (see configsandbox.h).

#include "configsandbox.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>

#include "app.h"
#include "config.h"
#include "testfiles.h"

static int config_sandbox_remove(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

bool config_sandbox_begin(ConfigSandbox *s, const char *name, EventLogWriter capture) {
    s->saved_writer = eventlog_writer;
    s->saved_runtime = app_runtime;
    std::string folder = test_temp_dir(("quorva-" + std::string(name) + "-").c_str());
    if (folder == "/nonexistent") return false;
    s->root = folder;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    app_runtime = 0;
    config_store_reset();
    eventlog_close();
    eventlog_writer = capture;
    return true;
}

void config_sandbox_end(ConfigSandbox *s) {
    if (!s->root.empty()) nftw(s->root.c_str(), config_sandbox_remove, 16, FTW_DEPTH | FTW_PHYS);
    for (const char *v : {"XDG_CONFIG_HOME", "QUORVA_EVENTLOGGINGLEVEL", "QUORVA_NOPOPUPS"}) unsetenv(v);
    app_runtime = s->saved_runtime;
    config_store_reset();
    eventlog_writer = s->saved_writer;
    eventlog_close();
}

#include "app.h"

#include <cstdio>
#include <cstdlib>

int app_exit_code;
uint32_t app_bound_flags = BF_CONSOLE;
int app_runtime = 1;
int app_edit_only;
int app_preview;
int app_embedded;
const char16_t *app_cmdline = u"";
HostLookupFn app_host_lookup;

void app_exit(int code) {
    fflush(stdout);
    fflush(stderr);
    exit(code);
}

void app_startup_failure(const char *reason) {
    fflush(stdout);
    fprintf(stderr, "Quorva APL could not initialise because %s.\n", reason);
    app_exit(1);
}

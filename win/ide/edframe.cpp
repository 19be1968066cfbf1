// The editor's frame services (see edframe.h).
#include "ide/edframe.h"

#include <cstdlib>

#include "app.h"
#include "dotnet/bridge.h"

void (*lib_process_end)(int code) = exit;

bool is_hosted() { return app_embedded != 0; }

int bound_flag_bit18() { return (int)(app_bound_flags >> 18 & 1); }

void lib_exit_hook_install() {
    app_bound_flags |= 1u << 2 | 1u << 19 | 1u << 20;
    app_final_exit = lib_exit_application;
}

void lib_exit_application(int code) {
    typedef void (*ExitApplicationFn)(int32_t);
    if (auto f = reinterpret_cast<ExitApplicationFn>(bridge_library_export("ExitApplication"))) f(0);
    lib_process_end(code);
}

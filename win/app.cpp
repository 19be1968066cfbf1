#include "app.h"

#include <cstdio>
#include <cstdlib>

int app_exit_code;

void app_exit(int code) {
    fflush(stdout);
    fflush(stderr);
    exit(code);
}

// Error signalling before the error trap exists: every error unwinds to the start-up point.
#include "err.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ErrRecord err_last;
uint64_t err_number;
RecoveryPoint *err_startup_point;

void err_raise(uint32_t number, int32_t detail, uint64_t os, const char *source, int32_t line, ...) {
    err_last.number = number;
    err_last.detail = detail;
    err_last.os = os;
    snprintf(err_last.source, sizeof err_last.source, "%s", source ? source : "");
    err_last.line = line;
    err_number = number;
    if (!err_startup_point) {
        fprintf(stderr, "Quorva APL could not initialise: error %u at %s line %d\n", number,
                err_last.source, line);
        exit(1);
    }
    err_jump(err_startup_point, 1);
}

void err_jump(RecoveryPoint *point, int value) {
    // Records below the point's base mark die with the throw: release what they hold first.
    roots_pop_until(point->base);
    throw ErrUnwind{point, value};
}

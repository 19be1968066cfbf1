// Runs a test body on both kernel paths: the portable feature words first, then the
// processor's; the environment's choice comes back afterwards.
#pragma once

#include "kernels/cpuid.h"

template <class Body> void on_both_paths(Body body) {
    for (int portable : {1, 0}) {
        cpu_features_reload(portable);
        body(portable);
    }
    cpu_features_reload(-1);
}

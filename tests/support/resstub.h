// A stand-in program for the tests of resources: a small file in a folder and an update that
// writes its bound copy beside it, which the test then reads as the program's own table.
#pragma once

#include <cstdio>
#include <string>

#include "host/system/resource.h"

// Writes dir/stub and opens an update of it into dir/bound (null when that cannot be done).
inline ResourceUpdate *resstub_begin(const std::string &dir) {
    std::string stub = dir + "/stub", out = dir + "/bound";
    FILE *f = fopen(stub.c_str(), "wb");
    if (!f) return nullptr;
    fputs("a program", f);
    fclose(f);
    bool damaged = false;
    return resource_update_begin(stub.c_str(), out.c_str(), &damaged);
}
inline std::string resstub_bound(const std::string &dir) { return dir + "/bound"; }

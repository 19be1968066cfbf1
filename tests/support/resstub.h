// A stand-in program for the tests of resources: a small file in a folder and an update that
// writes its bound copy beside it, which the test then reads as the program's own table.
#pragma once

#include <cstdio>
#include <string>

#include "controls/pictures/reslibrary.h"
#include "controls/pictures/resources.h"
#include "host/system/resource.h"
#include <cstdlib>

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

// A new folder under /tmp (its name from prefix) with a bound copy that holds the resource
// library, opened as the program's table: the folder, "" when any step failed.
inline std::string resstub_library_begin(const char *prefix) {
    std::string t = std::string("/tmp/") + prefix + "XXXXXX";
    if (!mkdtemp(t.data())) return "";
    ResourceUpdate *u = resstub_begin(t);
    if (!u || !reslib_add(u) || !resource_write(u) || resource_open(resstub_bound(t).c_str()) != RES_BOUND) return "";
    return t;
}
// The program's own table back and the folder removed; 0 when that went well.
inline int resstub_library_end(const std::string &dir) {
    resource_open("/proc/self/exe");
    std::string cmd = "rm -rf '" + dir + "'";
    return dir.empty() ? 0 : system(cmd.c_str());
}

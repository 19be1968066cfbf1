// A fresh folder in $TMPDIR (default /tmp) for one component-file benchmark, removed with its
// files (the component file f and a raw file) at the end; every tie goes first.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "files/cftie.h"

struct BenchDir {
    std::string dir;
    explicit BenchDir(const char *prefix) {
        const char *tmp = getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "_XXXXXX";
        if (!mkdtemp(dir.data())) abort();
    }
    std::u16string name() const {
        std::u16string n = u"'";
        for (char c : dir + "/f") n += (char16_t)c;
        return n + u"'";
    }
    ~BenchDir() {
        cf_untie_all();
        unlink((dir + "/f.qcf").c_str());
        unlink((dir + "/raw").c_str());
        rmdir(dir.c_str());
    }
};

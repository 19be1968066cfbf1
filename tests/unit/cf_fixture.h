// What the component-file tests share: a folder of their own, file names in it, and lines run
// in the test session.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/cfconvert.h"
#include "harness.h"
#include "testfiles.h"

class CfFilesTest : public ::testing::Test {
public:
    std::string dir;
    // A file name as an APL string, and the file's path with its extension.
    std::string quoted(const std::string &name) { return "'" + dir + "/" + name + "'"; }
    std::string file(const std::string &name) { return dir + "/" + name + ".qcf"; }
    HarnessRun run(const std::vector<std::string> &lines) {
        std::vector<std::u16string> l;
        for (const std::string &s : lines) l.push_back(utf16_text(s));
        return harness_run(l);
    }
    // The components of the file tied as 1 whose blocks pass the block check.
    int checked_blocks() {
        TieSlot *s = tie_lookup(1);
        cf_current = s;
        int good = 0;
        for (uint32_t n = hdr_u32(&s->hdr, HO_FIRST); n < hdr_u32(&s->hdr, HO_NEXT); n++) {
            uint64_t size;
            int lost;
            good += cks_verify_block(cf_index_leaf(cf_position(n)), n, nullptr, &size, &lost);
        }
        cf_current = nullptr;
        return good;
    }
    // The first error of the line, or none.
    HarnessError error_of(const std::string &line) {
        HarnessRun r = run({line});
        return r.errors.empty() ? HarnessError{} : r.errors[0];
    }
};

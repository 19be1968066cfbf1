// What the external-workspace tests share: a session and a folder of their own, file names in
// it as APL strings, and lines run with their errors shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "testfiles.h"

class XwsFiles : public ::testing::Test {
public:
    std::string dir;
    // A session, and a new folder whose name starts with prefix.
    void begin(const char *prefix) {
        harness_begin();
        dir = test_temp_dir(prefix);
    }
    std::string at(const std::string &name) { return dir + "/" + name; }
    // The file name quoted, and quoted inside a quoted line.
    std::u16string q(const std::string &name) {
        std::string p = "'" + at(name) + "'";
        return std::u16string(p.begin(), p.end());
    }
    std::u16string qq(const std::string &name) {
        std::string p = "''" + at(name) + "''";
        return std::u16string(p.begin(), p.end());
    }
    // Output and error numbers of lines, each error as "error N detail D".
    std::string show(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        std::string s = r.output;
        for (const HarnessError &e : r.errors)
            s += "error " + std::to_string(e.number) + " detail " + std::to_string(e.detail) + "\n";
        return s;
    }
};

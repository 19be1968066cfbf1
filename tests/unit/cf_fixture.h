// What the component-file tests share: a folder of their own, file names in it, and lines run
// in the test session.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // The first error of the line, or none.
    HarnessError error_of(const std::string &line) {
        HarnessRun r = run({line});
        return r.errors.empty() ? HarnessError{} : r.errors[0];
    }
};

// The crash sweep of a write that replaces a whole file (⎕NPUT, ⎕CSV to a named file): the
// body is killed at each of its hook calls in turn, the old content put back before each run.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <vector>

#include "crash_harness.h"
#include "testfiles.h"

namespace crash {

// The entries of a folder, "." and ".." left out.
inline std::vector<std::string> folder_entries(const std::string &dir) {
    std::vector<std::string> r;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) r.push_back(e->d_name);
    closedir(d);
    return r;
}

// body writes new_content over the file name in dir (alone there): run to its end it leaves
// the new content, and killed at any moment the old or the whole new content, with at most one
// temporary file (".quorva-…") beside it, which is removed after each run.
inline void expect_whole_file_at_every_crash(const std::function<void()> &body, const std::string &dir,
                                             const std::string &name, const std::string &old_content,
                                             const std::string &new_content) {
    std::string f = dir + "/" + name;
    write_file(f, old_content);
    int points = crash_points(body);
    ASSERT_GT(points, 4);
    ASSERT_EQ(read_file(f), new_content);
    for (int n = 1; n <= points; n++) {
        write_file(f, old_content);
        int status = crash_at(n, body);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << n;
        std::string now = read_file(f);
        EXPECT_TRUE(now == old_content || now == new_content) << n << ": " << now.size() << " bytes";
        std::vector<std::string> left = folder_entries(dir);
        EXPECT_LE(left.size(), 2u) << n;
        for (const std::string &e : left)
            if (e != name) {
                EXPECT_EQ(e.rfind(".quorva-", 0), 0u) << e;
                unlink((dir + "/" + e).c_str());
            }
    }
}

}  // namespace crash

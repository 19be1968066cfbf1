// ⎕CSV on files: every crash moment of an export over an existing file, damaged files read
// back, and what a failed export leaves on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "crash_replace.h"
#include "harness.h"
#include "sysfns/avu.h"
#include "testfiles.h"

namespace {

class Csv : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("csv");
    }
    void TearDown() override {
        cf_test_hook = nullptr;
        crash::inject = nullptr;
        harness_end();
    }
    std::string path(const char *name) { return dir + "/" + name; }
    std::vector<std::string> entries() {
        std::vector<std::string> r = crash::folder_entries(dir);
        std::sort(r.begin(), r.end());
        return r;
    }
};

// At every moment an export of 10⁴ records over an existing file can be killed, the file holds
// the old text or the whole new one, and at most one temporary file is left beside it.
TEST_F(Csv, EveryCrashMomentOfAnExportOverAFile) {
    std::string f = path("f.csv");
    std::string old_content = "old\r\n";
    std::vector<std::u16string> body_lines = {
        u"M←(⍳10000),⍪{'t ',⍕⍵}¨⍳10000",
        utf16_text("M (⎕CSV⍠'Overwrite' 1) '" + f + "'"),
    };
    std::string new_content;
    for (int i = 1; i <= 10000; i++) new_content += std::to_string(i) + ",t " + std::to_string(i) + "\r\n";
    crash::expect_whole_file_at_every_crash([&] { harness_run(body_lines); }, dir, "f.csv", old_content,
                                            new_content);
}

// Damaged files are errors, never crashes: a quoted field cut off by the end, bytes that are
// not UTF-8, through the name and through a tie.
TEST_F(Csv, DamagedFilesRaiseErrors) {
    struct {
        const char *bytes;
        uint32_t number;
        int32_t detail;
    } cases[] = {
        {"a,b\r\n1,\"cut off", EN_DOMAIN, 382},
        {"a,b\r\n1,\"x\"y\r\n", EN_DOMAIN, 383},
        {"a,\xff\xfe\xfd\r\n", EN_TRANSLATION, 0},
        {"a,\xc3", EN_TRANSLATION, 0},
    };
    std::string f = path("d.csv");
    for (auto &c : cases) {
        write_file(f, c.bytes);
        HarnessError e = harness_error(utf16_text("⎕CSV '" + f + "' 'UTF-8'"));
        EXPECT_EQ(e.number, c.number) << c.bytes;
        if (c.detail) {
            EXPECT_EQ(e.detail, c.detail) << c.bytes;
        }
        EXPECT_EQ(e.source, "textfile") << c.bytes;
        // Through a tie the reader decodes piece by piece: the same errors, a field value's
        // for the bytes.
        HarnessRun run = harness_run({utf16_text("t←'" + f + "' ⎕NTIE 0"), u"⎕CSV t", u"⎕NUNTIE t"});
        ASSERT_EQ(run.errors.size(), 1u) << c.bytes;
        EXPECT_EQ(run.errors[0].number, c.number) << c.bytes;
        EXPECT_EQ(run.errors[0].detail, c.detail ? c.detail : 379) << c.bytes;
    }
}

// A failed export to a named file leaves the file as it was and no temporary file; a failed
// export to a tie keeps the records written before the failure.
TEST_F(Csv, FailedExportsLeaveFilesWhole) {
    std::string f = path("e.csv");
    write_file(f, "old\r\n");
    HarnessError e = harness_error(utf16_text("(3 1⍴'a' (1 2) 'c') (⎕CSV⍠'Overwrite' 1) '" + f + "'"));
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, 379);
    EXPECT_EQ(read_file(f), "old\r\n");
    e = harness_error(utf16_text("(1 1⍴⊂'ñ') (⎕CSV⍠'Overwrite' 1) '" + f + "' 'ASCII'"));
    EXPECT_EQ(e.number, EN_TRANSLATION);
    EXPECT_EQ(read_file(f), "old\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"e.csv"});
    // A tie: 5000 records fill more than one piece before the last one fails; the pieces
    // written stay.
    std::string g = path("g.csv");
    write_file(g, "");
    HarnessRun run = harness_run({
        utf16_text("t←'" + g + "' ⎕NTIE 0"),
        u"(⍪(5000⍴⊂'abc'),⊂1 2) ⎕CSV t",
        u"⎕NUNTIE t",
    });
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].detail, 379);
    std::string kept = read_file(g), full;
    for (int i = 0; i < 5000; i++) full += "abc\r\n";
    EXPECT_GT(kept.size(), 4096u);
    EXPECT_LT(kept.size(), full.size());
    EXPECT_EQ(full.substr(0, kept.size()), kept);
}

}  // namespace

// ⎕FCHK's check: each damage code from one edit of a sound file's bytes, and files cut short
// anywhere (a damage code or a file error, never a crash).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cf_fixture.h"
#include "files/cfformat.h"
#include "files/cftie.h"
#include "harness.h"
#include "testfiles.h"

namespace {

void put_u64(std::string &b, uint64_t at, uint64_t v) { memcpy(b.data() + at, &v, 8); }

// Where the root index node (depth 1) holds component n's address.
uint64_t leaf_slot(const std::string &b, uint32_t n) {
    uint64_t root = file_u64(b, HO_INDEX_ROOT);
    uint32_t base = file_u32(b, HO_INDEX_BASE), first = file_u32(b, HO_FIRST);
    return root + 8 * (uint64_t)(base + n - first);
}

class CfChk : public CfFilesTest {
protected:
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("cfchk");
    }
    void TearDown() override {
        cf_untie_all();
        harness_end();
    }
    // A file with components 1 to 3 of level j, with checksums or without.
    void make(const std::string &name, int j, int c) {
        std::string create = "(⎕FCREATE⍠('J' " + std::to_string(j) + ")('C' " + std::to_string(c) + "))";
        HarnessRun r = run({quoted(name) + " " + create + " 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳3", "⎕FUNTIE 1"});
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    }
    std::string fchk(const std::string &name) {
        HarnessRun r = run({"'FORCE' ⎕FCHK " + quoted(name)});
        if (!r.errors.empty()) return "error " + std::to_string(r.errors[0].number);
        return r.output;
    }
};

struct Damage {
    const char *what;
    int j, c;
    std::function<void(CfChk *, std::string &)> edit;
    const char *expected;
};

TEST_F(CfChk, EachDamageCodeFromOneEdit) {
    const Damage cases[] = {
        {"sound", 1, 1, [](CfChk *, std::string &) {}, "\n"},
        {"free block missing from the size tree", 0, 1,
         [](CfChk *, std::string &b) { put_u64(b, HO_FREE_BY_SIZE, 0); }, "¯1\n"},
        {"index slot beyond the file", 1, 1,
         [](CfChk *, std::string &b) { put_u64(b, leaf_slot(b, 3), file_u64(b, HO_TAIL_BLOCK) + 1024); },
         "¯2 ¯4 3\n"},
        {"space not accounted for", 0, 1,
         [](CfChk *, std::string &b) {
             // The tail block, the only free block, stops short of the end of the space.
             uint64_t tail = file_u64(b, HO_FREE_BY_ADDRESS);
             put_u64(b, tail, file_u64(b, tail) - 64);
         },
         "¯4\n"},
        {"blocks overlap", 0, 0,
         [](CfChk *, std::string &b) { put_u64(b, leaf_slot(b, 3), file_u64(b, leaf_slot(b, 2))); },
         "¯4 ¯5\n"},
        {"tree depth too small", 0, 0, [](CfChk *, std::string &b) { b[HO_DEPTH] = 0; }, nullptr},
    };
    int k = 0;
    for (const Damage &d : cases) {
        std::string name = "d" + std::to_string(k++);
        make(name, d.j, d.c);
        std::string b = read_file(file(name));
        d.edit(this, b);
        write_file(file(name), b);
        std::string got = fchk(name);
        if (d.expected) {
            EXPECT_EQ(got, d.expected) << d.what;
        } else {
            // The depth code comes last among the codes.
            EXPECT_NE(got.find("¯7"), std::string::npos) << d.what << ": " << got;
        }
    }
}

TEST_F(CfChk, FilesCutShortGiveCodesOrFileErrors) {
    make("whole", 0, 1);
    std::string b = read_file(file("whole"));
    uint64_t block = file_u64(b, leaf_slot(b, 2));
    const uint64_t lengths[] = {0, 10, 200, block + 30, b.size() - 20};
    for (uint64_t n : lengths) {
        std::string name = "cut" + std::to_string(n);
        write_file(file(name), b.substr(0, n));
        std::string got = fchk(name);
        bool error = got.rfind("error ", 0) == 0;
        if (error) {
            int en = std::stoi(got.substr(6));
            EXPECT_TRUE(en >= 18 && en < 40) << n << ": " << got;
        } else {
            EXPECT_EQ(got[0], '\xC2') << n << ": " << got;  // the high minus of a damage code
        }
    }
}

}  // namespace

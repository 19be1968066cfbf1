// External workspace files (I-beam 8667): the file's layout for its slot, its name and mode,
// what it holds (the listed names, global values of localised names), the refusals, and an
// active workspace left as it was whatever the build's end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "xws_fixture.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "wsimage/image.h"
#include "wsimage/xws.h"

namespace {

struct Xws : XwsFiles {
    void SetUp() override { begin("xws_test_"); }
    void TearDown() override { harness_end(); }
    // The names in the folder.
    std::vector<std::string> names() {
        std::vector<std::string> r;
        for (const auto &e : std::filesystem::directory_iterator(dir)) r.push_back(e.path().filename());
        return r;
    }
    bool no_temp_files() {
        for (const std::string &name : names())
            if (name.rfind("QVN", 0) == 0) return false;
        return true;
    }
};

// A file for slot 3: the external-workspace header, the base 3 × 2^40 + 4096 recorded, the heap
// image at offset 4096 (zeros before it), mode 0600, no temporary file; ".qwx" appended.
TEST_F(Xws, FileForItsSlot) {
    mode_t old = umask(0);
    EXPECT_EQ(show({u"x←1 2 3", u"sq←{⍵×⍵}", u"8667⌶3 " + q("ext")}), "0\n");
    umask(old);
    std::string f = read_file(at("ext.qwx"));
    ASSERT_GT(f.size(), 4096u);
    EXPECT_EQ(f.substr(0, 6), std::string("\xAA\x19\x10\x03\x10\x01", 6));
    EXPECT_EQ((uint8_t)f[7], 0xA4);
    EXPECT_EQ(bytes_le(f, 8), ((uint64_t)3 << 40) + 4096);
    uint64_t heap = bytes_le(f, 16);
    EXPECT_GE(f.size(), 4096 + heap);
    EXPECT_EQ(f.find_first_not_of('\0', 40 + 1032), 4096u);
    EXPECT_LT((int64_t)bytes_le(f, 4096), 0);  // the first block, in use
    struct stat st;
    ASSERT_EQ(stat(at("ext.qwx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(no_temp_files());
    // A name with a dot in its last component is used as it is; a built file is not replaced.
    EXPECT_EQ(show({u"8667⌶1 " + q("two.bin")}), "0\n");
    EXPECT_EQ(bytes_le(read_file(at("two.bin")), 8), ((uint64_t)1 << 40) + 4096);
    EXPECT_EQ(show({u"8667⌶8 " + q("ext")}), "error 11 detail 549\n");
    EXPECT_EQ(read_file(at("ext.qwx")), f);
    EXPECT_TRUE(no_temp_files());
}

// The listed names keep their values, the others lose them; a localised name is written with
// its global value; the active workspace is as before.
TEST_F(Xws, WhatTheFileHolds) {
    EXPECT_EQ(show({u"keep←'KEPT_VALUE'", u"drop←'DROPPED_VALUE'", u"other←'OTHER_VALUE'",
                    u"(' keep ' 'other')(8667⌶)2 " + q("some"), u"(2 5⍴'other')(8667⌶)2 " + q("one"),
                    u"(0⍴⊂'')(8667⌶)2 " + q("none")}),
              "0\n0\n0\n");
    std::string some = read_file(at("some.qwx")), one = read_file(at("one.qwx")), none = read_file(at("none.qwx"));
    EXPECT_NE(some.find("KEPT_VALUE"), std::string::npos);
    EXPECT_NE(some.find("OTHER_VALUE"), std::string::npos);
    EXPECT_EQ(some.find("DROPPED_VALUE"), std::string::npos);
    EXPECT_EQ(one.find("KEPT_VALUE"), std::string::npos);
    EXPECT_NE(one.find("OTHER_VALUE"), std::string::npos);
    for (const char *v : {"KEPT_VALUE", "DROPPED_VALUE", "OTHER_VALUE"}) EXPECT_EQ(none.find(v), std::string::npos) << v;

    uint32_t flags = ws_debug_flags;
    EXPECT_EQ(show({u"v←'GLOBAL_VALUE'", u"⎕FX 'r←f;v' 'v←⌽''EULAV_LACOL''' 'r←v⊣8667⌶4 " + qq("loc") + u"'",
                    u"f", u"v"}),
              "f\nLOCAL_VALUE\nGLOBAL_VALUE\n");
    std::string loc = read_file(at("loc.qwx"));
    EXPECT_NE(loc.find("GLOBAL_VALUE"), std::string::npos);
    EXPECT_EQ(loc.find("LOCAL_VALUE"), std::string::npos);
    EXPECT_EQ(ws_debug_flags, flags);
    ws_check(2);
}

// Refusals: the error and detail, no file and no temporary file, the workspace sound and a
// localised value as it was.
TEST_F(Xws, Refusals) {
    // Names of 260 and 261 characters in all.
    std::string n260 = dir + "/" + std::string(XWS_NAME_MAX - dir.size() - 1, 'n');
    std::u16string long260(n260.begin(), n260.end());
    harness_run({u"x←1", u"⎕FX 'r←f;x' 'x←2' ':Trap 0' 'r←(,⊂''zz'')(8667⌶)3 " + qq("f") +
                             u"' ':Else' 'r←⎕EN x' ':EndTrap'"});
    struct Case {
        std::u16string line;
        std::string shown;
    } cases[] = {
        {u"8667⌶9 " + q("e3"), "error 11 detail 473\n"},
        {u"8667⌶0 " + q("e3"), "error 11 detail 473\n"},
        {u"8667⌶2.5 " + q("e3"), "error 11 detail 473\n"},
        {u"8667⌶(1 2) " + q("e3"), "error 5 detail 473\n"},
        {u"8667⌶'a' " + q("e3"), "error 5 detail 473\n"},
        {u"8667⌶3", "error 4 detail 473\n"},
        {u"8667⌶1 2 3", "error 5 detail 473\n"},
        {u"8667⌶'ab'", "error 5 detail 473\n"},
        {u"8667⌶3 4", "error 4 detail 470\n"},
        {u"8667⌶3 (2 2⍴'ab')", "error 4 detail 470\n"},
        {u"8667⌶3 '" + long260 + u"'", "error 5 detail 53\n"},
        {u"8667⌶3 '" + long260 + u"n.q'", "error 5 detail 53\n"},
        {u"(,'x')(8667⌶)3 " + q("e2"), "error 11 detail 478\n"},
        {u"⍬(8667⌶)3 " + q("e2"), "error 11 detail 478\n"},
        {u"(2 2 2⍴'x')(8667⌶)3 " + q("e2"), "error 4 detail 478\n"},
        {u"(⊂,'x')(8667⌶)3 " + q("e2"), "error 4 detail 478\n"},
        {u"(,⊂2 1⍴'x')(8667⌶)3 " + q("e2"), "error 4 detail 478\n"},
        {u"(,⊂1 2)(8667⌶)3 " + q("e2"), "error 11 detail 479\n"},
        {u"(2 2⍴1)(8667⌶)3 " + q("e2"), "error 11 detail 479\n"},
        {u"(,⊂'  ')(8667⌶)3 " + q("e2"), "error 11 detail 477\n"},
        {u"(,⊂' x y')(8667⌶)3 " + q("e2"), "error 11 detail 477\n"},
        {u"(,⊂'zz')(8667⌶)3 " + q("e2"), "error 6 detail 477\n"},
        {u"f", "6 2\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(show({c.line}), c.shown) << std::string(c.line.begin(), c.line.end());
        ws_check(2);
    }
    EXPECT_EQ(names(), std::vector<std::string>{});
    EXPECT_EQ(show({u"x"}), "1\n");
    // 260 characters with the extension among them: accepted.
    std::string n256 = n260.substr(0, n260.size() - 4);
    EXPECT_EQ(show({u"8667⌶3 '" + std::u16string(n256.begin(), n256.end()) + u"'",
                    u"8667⌶3 '" + std::u16string(n256.begin(), n256.end()) + u".abc'"}),
              "0\n0\n");
    EXPECT_EQ(names().size(), 2u);
}

// The blocks of a file lie by kind; symbol entries and records further by class, records of one
// class by subtype; blocks of the other kinds smaller first.
TEST_F(Xws, BlocksLieInTheirOrder) {
    EXPECT_EQ(show({u"x←1 2 3", u"big←⍳1000", u"t←'text'", u"m←2 3⍴0.5", u"nest←(1 2)('ab' (3 4))",
                    u"sq←{⍵×⍵}", u"op←{⍺⍺ ⍵⍵ ⍵}", u"_←⎕FX 'r←addx a' 'r←a+x'", u"n←⎕NS ''", u"n.v←⍳4",
                    u"n.f←{⍺+⍵}", u"n.in←⎕NS ''", u"n.in.w←'inner'", u"8667⌶3 " + q("ord")}),
              "0\n");
    std::string f = read_file(at("ord.qwx"));
    uint64_t heap = bytes_le(f, 16);
    ASSERT_GE(f.size(), 4096 + heap);
    std::vector<Word> w(heap / 8);
    memcpy(w.data(), f.data() + 4096, heap / 8 * 8);
    const Word *before = nullptr;
    int used = 0, kinds = 0;
    for (size_t i = 0; i < w.size() && w[i] != 0; i += (size_t)ws_block_words(&w[i])) {
        const Word *p = &w[i];
        if (p[0] > 0) continue;
        used++;
        if (before) {
            SCOPED_TRACE("block " + std::to_string(used) + " at word " + std::to_string(i));
            int k = ws_kind(p);
            ASSERT_LE(ws_kind(before), k);
            if (ws_kind(before) != k) {
                kinds++;
            } else if (k == BK_SYMBOL || k == BK_RECORD) {
                ASSERT_LE(frame_class(before), frame_class(p));
                if (k == BK_RECORD && frame_class(before) == frame_class(p)) {
                    ASSERT_LE((before[2] >> 4) & 0xFF, (p[2] >> 4) & 0xFF);
                }
            } else {
                ASSERT_LE(ws_block_words(before), ws_block_words(p));
            }
        }
        before = p;
    }
    EXPECT_GT(used, 50);
    EXPECT_GE(kinds, 4);
}

}  // namespace

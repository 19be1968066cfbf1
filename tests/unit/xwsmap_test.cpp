// Mapping external workspaces (I-beams 8666 and 8659): the view at its slot's address, the
// workspace check with a slot heap present, imported functions copied before they run, what a
// detach leaves, and files or addresses that cannot be mapped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testheap.h"
#include "xws_fixture.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "memory/walks/wscheck.h"
#include "names/symtab.h"
#include "wsimage/xws.h"

namespace {

const uint64_t SLOT3 = (uint64_t)3 << 40;

struct XwsMap : XwsFiles {
    void SetUp() override {
        begin("xwsmap_test_");
        // The slot addresses lie in the address sanitizer's shadow memory.
        if (SANITIZED) GTEST_SKIP() << "the address sanitizer holds the slot addresses";
    }
    void TearDown() override {
        harness_run({u"z←8666⌶⍬"});
        harness_end();
    }
    // A file for slot 3 built from a workspace of its own; the workspace is then emptied.
    void build(const std::string &name) {
        ASSERT_EQ(show({u"x←1 2 3", u"sq←{⍵×⍵}", u"_←⎕FX 'r←addx a' 'r←a+x'", u"n←⎕NS ''", u"n.v←⍳4",
                        u"8667⌶3 " + q(name), u"_←⎕EX ↓⎕NL 2 3 9"}),
                  "0\n");
    }
};

bool into_slot3(Word v) {
    return (uint64_t)v >= SMALL_CODE_LIMIT && (uint64_t)v >= SLOT3 && (uint64_t)v < SLOT3 + ((uint64_t)1 << 40);
}

int refs_into_slot3;
void count_into_slot3(Word *slot, void *) {
    if (into_slot3(*slot)) refs_into_slot3++;
}

// The view lies at the slot's address, the check counts the slot heap's blocks with the
// workspace's, and a run copies the function into the active heap with its names bound there.
TEST_F(XwsMap, MappedAtTheSlotAndChecked) {
    build("ext");
    EXPECT_EQ(show({u"z←8666⌶" + q("ext"), u"z[;1]", u"x"}), "3\n1 2 3\n");
    ASSERT_TRUE(xws_attached());
    EXPECT_EQ((uint64_t)(uintptr_t)HeapTable[8]->start, SLOT3 + 4096);
    EXPECT_EQ(ws_check_guarded(), 0);
    Word *sq = sym_lookup(u"sq", 2, ET_CHAR16, sym_probe, 0);
    ASSERT_TRUE(sq);
    EXPECT_EQ(xws_heap_of_value(sq[SYM_VALUE]), 0);
    EXPECT_EQ(show({u"sq 5", u"addx 1", u"x←10", u"addx 1"}), "25\n2 3 4\n11\n");
    sq = sym_lookup(u"sq", 2, ET_CHAR16, sym_probe, 0);
    EXPECT_EQ(xws_heap_of_value(sq[SYM_VALUE]), -1);
    // Compiling by name takes the copy too.
    harness_run({u"x←1 2 3", u"_←⎕EX 'addx'", u"z←8666⌶" + q("ext"), u"_←2(400⌶)'addx'"});
    Word *addx = sym_lookup(u"addx", 4, ET_CHAR16, sym_probe, 0);
    ASSERT_TRUE(addx);
    EXPECT_EQ(xws_heap_of_value(addx[SYM_VALUE]), -1);
    EXPECT_EQ(show({u"addx 1"}), "2 3 4\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Mapped with an empty class list nothing is imported, and the counts the file keeps for the
// names that import its root values are given back (the check found them one too many).
TEST_F(XwsMap, MappedWithoutClassesImportsNothing) {
    build("ext");
    EXPECT_EQ(show({u"z←⍬(8666⌶)" + q("ext"), u"⍴z", u"⎕NC 'x' 'sq' 'n'"}), "1 2\n0 0 0\n");
    ASSERT_TRUE(xws_attached());
    EXPECT_EQ(ws_check_guarded(), 0);
    EXPECT_EQ(show({u"z←8666⌶⍬", u"⍴z"}), "0 2\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// After a detach nothing refers into the slot heap: names are undefined or hold copies.
TEST_F(XwsMap, DetachLeavesNoReference) {
    build("ext");
    for (const char16_t *detach : {u"z←8666⌶⍬", u"z←8666⌶⎕NULL"}) {
        SCOPED_TRACE(std::string(detach[8] == u'⍬' ? "empty vector" : "null"));
        EXPECT_EQ(show({u"z←8666⌶" + q("ext"), u"sq 2", u"y←x n.v 'own'", u"k←n"}), "4\n");
        EXPECT_EQ(show({detach, u"⍴z", u"y", u"sq 3", u"k.v"}), "0 2\n 1 2 3  1 2 3 4  own \n9\n1 2 3 4\n");
        EXPECT_FALSE(xws_attached());
        EXPECT_EQ(HeapTable[8]->start, nullptr);
        refs_into_slot3 = 0;
        ws_walk_all_slots(count_into_slot3);
        EXPECT_EQ(refs_into_slot3, 0);
        EXPECT_EQ(ws_check_guarded(), 0);
        harness_run({u"_←⎕EX ↓⎕NL 2 3 9"});
    }
}

// Files and addresses that cannot be mapped: the error and detail, nothing left mapped.
TEST_F(XwsMap, Refusals) {
    build("ext");
    std::string good = read_file(dir + "/ext.qwx");
    auto variant = [&](const std::string &name, size_t at, char byte, size_t cut) {
        std::string b = good;
        if (at < b.size()) b[at] = byte;
        if (cut) b.resize(cut);
        write_file(dir + "/" + name, b);
    };
    variant("format.qwx", 1, 3, 0);
    variant("arch.qwx", 7, 0x24, 0);
    variant("short.qwx", 0, '\xAA', 30);
    variant("cut.qwx", 0, '\xAA', 4096 + 64);
    // A block size in the heap made to point past the end: the validation refuses it.
    std::string damaged = good;
    damaged[4096] = 0x10;
    damaged[4096 + 7] = 0x7F;
    write_file(dir + "/damaged.qwx", damaged);
    struct Case {
        std::u16string line;
        std::string shown;
    } cases[] = {
        {u"8666⌶" + q("nosuch"), "error 11 detail 474\n"},
        {u"8666⌶" + q("format"), "error 16 detail 482\n"},
        {u"8666⌶" + q("arch"), "error 16 detail 482\n"},
        {u"8666⌶" + q("short"), "error 5 detail 482\n"},
        {u"8666⌶" + q("cut"), "error 11 detail 484\n"},
        {u"8666⌶" + q("damaged"), "error 11 detail 482\n"},
        {u"8666⌶" + q("ext") + u" " + q("ext"), "error 3 detail 483\n"},
        {u"8666⌶9⍴⊂" + q("ext"), "error 5 detail 475\n"},
        {u"8666⌶2 2⍴⊂" + q("ext"), "error 4 detail 474\n"},
        {u"8666⌶1 2", "error 4 detail 470\n"},
        {u"1 10(8666⌶)" + q("ext"), "error 11 detail 0\n"},
        {u"(1 1⍴2)(8666⌶)" + q("ext"), "error 4 detail 0\n"},
        {u"8659⌶1", "error 4 detail 472\n"},
        {u"8659⌶1 2", "error 5 detail 472\n"},
        {u"5(8659⌶)⍬", "error 3 detail 471\n"},
        {u"1 2(8659⌶)⍬", "error 5 detail 471\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        EXPECT_EQ(show({c.line}), c.shown);
        EXPECT_EQ(ws_check_guarded(), 0);
    }
    // Of the two files for one slot the first stays mapped.
    EXPECT_EQ(show({u"⍴8659⌶⍬"}), "0 2\n");
    EXPECT_EQ(show({u"z←8666⌶" + q("ext") + u" " + q("ext"), u"⍴8659⌶⍬", u"x"}), "1 2\n1 2 3\nerror 3 detail 483\n");
}

// Memory the process holds at the slot's address already: the kernel refuses the fixed view.
TEST_F(XwsMap, AddressTakenByOtherMemory) {
    build("ext");
    void *want = reinterpret_cast<void *>((uintptr_t)(SLOT3 + 4096));
    void *p = mmap(want, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(p, want);
    EXPECT_EQ(show({u"z←8666⌶" + q("ext")}), "error 11 detail 484\n");
    EXPECT_FALSE(xws_attached());
    munmap(p, 4096);
    EXPECT_EQ(show({u"z←8666⌶" + q("ext"), u"x"}), "1 2 3\n");
}

// Right after a mapping without imports no page is private; a write makes one.
TEST_F(XwsMap, PageStatistics) {
    build("ext");
    EXPECT_EQ(show({u"z←⍬(8666⌶)" + q("ext"), u"s←3(8659⌶)'M'", u"s[2;2]", u"0<s[3;2]"}), "0\n1\n");
    EXPECT_EQ(show({u"z←8666⌶" + q("ext"), u"0<(3(8659⌶)'M')[2;2]"}), "1\n");
}

// A workspace of every sort of value reads the same through the mapped file as it did before
// the file was written.
TEST_F(XwsMap, ReadsAsWritten) {
    const char16_t *defs[] = {
        u"b←1 0 1 1 0", u"i8←¯5 100", u"i16←1000 ¯2000", u"i32←100000 2", u"fl←1.5 2.25", u"cx←2J3 1",
        u"t←'héllo'", u"u←'⍳⍴∊'", u"big←⍳1000", u"m←2 3⍴⍳6", u"nest←(1 2)('ab'(3 (4 5)))", u"e←0⍴⊂''",
        u"s←42", u"sq←{⍵×⍵}", u"op←{⍺⍺ ⍵⍵ ⍵}", u"_←⎕FX 'r←addn a' 'r←a+n.v'", u"n←⎕NS ''", u"n.v←⍳4",
        u"n.f←{⍵+v}", u"n.in←⎕NS ''", u"n.in.w←'inner'", u"sh←n.v n.v", u"⎕FR←1287", u"dec←1.1 2.2",
        u"⎕FR←645",
    };
    const char16_t *looks[] = {
        u"b", u"i8", u"i16", u"i32", u"fl", u"cx", u"t", u"u", u"+/big", u"m", u"nest", u"⍴e", u"s",
        u"sq 4", u"(-op|)¯3", u"addn 10", u"n.v", u"n.f 1", u"n.in.w", u"sh", u"dec", u"⎕DR¨b i8 i16 i32 fl cx t u dec",
        u"⎕NL 2 3 4 9",
    };
    std::vector<std::u16string> lines(std::begin(defs), std::end(defs));
    ASSERT_EQ(show(lines), "");
    lines.assign(std::begin(looks), std::end(looks));
    std::string before = show(lines);
    ASSERT_EQ(show({u"8667⌶3 " + q("all"), u"_←⎕EX ↓⎕NL 2 3 4 9"}), "0\n");
    ASSERT_EQ(show({u"_←8666⌶" + q("all")}), "");
    EXPECT_EQ(show(lines), before);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A session that ends with a file still mapped leaves no view behind for the next session in
// the process: that one maps the file afresh, with the heap moving, and every count is right.
TEST_F(XwsMap, NextSessionFindsNoViewLeft) {
    build("ext");
    ASSERT_EQ(show({u"z←8666⌶" + q("ext")}), "");
    harness_end();
    harness_begin();
    EXPECT_FALSE(xws_attached());
    uint64_t moves = 0;
    HarnessRun r = harness_run_shifted({u"z←8666⌶" + q("ext"), u"x"}, &moves);
    EXPECT_EQ(r.output, "1 2 3\n");
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace

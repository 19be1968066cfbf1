// The post-load upgrade ladder: images of older versions made by the test writer round-trip,
// the ladder enters at the version's row, unlisted versions run it whole after system error 44,
// the in-place steps rewrite what the older layouts held, system variables and trap levels
// come to the current layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/si.h"
#include "core/trap.h"
#include "harness.h"
#include "imagewriter.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "sysfns/sysvar.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/image.h"
#include "wsimage/upgrade.h"

namespace {

// The owner steps that ran, recorded by routines registered for the test.
std::set<int> owner_ran;
template <int Step> void note_step(int) { owner_ran.insert(Step); }
template <int... Steps> void register_owners(std::integer_sequence<int, Steps...>) {
    ((UpgradeOwnerTable[Steps] = note_step<Steps>), ...);
}

struct Upgrade : ::testing::Test {
    std::string dir;
    UpgradeOwnerFn owners[UPG_OWNER_STEPS];  // the steps the owners registered, put back after
    void SetUp() override {
        std::copy(std::begin(UpgradeOwnerTable), std::end(UpgradeOwnerTable), owners);
        harness_begin();
        dir = test_temp_dir("upgrade_test_");
        ws_post_mortem = 0;
        owner_ran.clear();
    }
    void TearDown() override {
        std::copy(std::begin(owners), std::end(owners), UpgradeOwnerTable);
        ws_post_mortem = 0;
        harness_end();
    }
    std::string show(const std::vector<std::u16string> &lines) { return harness_shown(lines); }
    std::string saved(const std::string &name = "w.qws") {
        std::string path = dir + "/" + name;
        EXPECT_EQ(ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, 0), 0);
        return read_file(path);
    }
};

TEST_F(Upgrade, OlderImagesRoundTrip) {
    harness_run(ImageRoundTripSetup);
    std::string before = show(ImageRoundTripProbe);
    ASSERT_EQ(before.find("error"), std::string::npos) << before;
    std::string image = saved();
    for (uint16_t v : {0x0B00, 0x0B0C, 0x0C03, 0x0D06, 0x0E04, 0x0F01, 0x1001, 0x1002}) {
        ws_make_clear();
        ASSERT_EQ(load_bytes(image_of_version(image, v)), 0) << std::hex << v;
        ws_check(2);
        EXPECT_EQ(show(ImageRoundTripProbe), before) << std::hex << v;
        // The suspended function goes on from the same token.
        if (v == 0x0B00) {
            EXPECT_EQ(show({u"→3", u"x", u"⍴⎕LC"}), "2\n0\n");
            ws_check(2);
        }
    }
}

TEST_F(Upgrade, LadderEntersAtTheVersionsRow) {
    register_owners(std::make_integer_sequence<int, UPG_OWNER_STEPS>{});
    struct Case {
        uint16_t version;
        int mode;
        std::set<int> ran;
    } cases[] = {
        {0x1003, 0, {UPG_NET_BRIDGE}},
        {0x1002, 0, {UPG_BLOCK_MEMORY, UPG_NET_BRIDGE}},
        {0x0F01, 0, {UPG_SYMBOL_REPAIR, UPG_BLOCK_MEMORY, UPG_NET_BRIDGE}},
        {0x0F01, 1, {UPG_BLOCK_MEMORY, UPG_NET_BRIDGE}},
        {0x0E04, 0, {UPG_BYTECODE, UPG_TOKEN_TABLES, UPG_SYMBOL_REPAIR, UPG_BLOCK_MEMORY, UPG_NET_BRIDGE}},
        {0x0D0A, 1, {UPG_MEMORY_STATE, UPG_TOKEN_TABLES, UPG_BYTECODE, UPG_BLOCK_MEMORY, UPG_NET_BRIDGE}},
        {0x0D0A, 0, {UPG_SCREEN, UPG_MEMORY_STATE, UPG_TOKEN_TABLES, UPG_BYTECODE, UPG_SYMBOL_REPAIR,
                     UPG_BLOCK_MEMORY, UPG_NET_BRIDGE}},
    };
    for (const Case &c : cases) {
        owner_ran.clear();
        EXPECT_EQ(ws_post_load_upgrade(c.version, c.mode), 0u) << std::hex << c.version;
        EXPECT_EQ(owner_ran, c.ran) << std::hex << c.version << " mode " << c.mode;
    }
    // The oldest version runs every owner's step; 0x0B10 and 0x0C00 ask for the instance
    // set-up in mode 0 only.
    owner_ran.clear();
    EXPECT_EQ(ws_post_load_upgrade(0x0B00, 0), UPG_INSTANCE_SETUP);
    EXPECT_EQ(owner_ran.size(), (size_t)UPG_OWNER_STEPS);
    EXPECT_EQ(ws_post_load_upgrade(0x0C00, 0), UPG_INSTANCE_SETUP);
    EXPECT_EQ(ws_post_load_upgrade(0x0C00, 1), 0u);
    EXPECT_EQ(ws_post_load_upgrade(0x0C01, 0), 0u);
    // The steps rewrote a heap of the current layout as if it were older: start afresh.
    ws_make_clear();
    ws_check(2);
}

TEST_F(Upgrade, UnlistedVersionsRunTheWholeLadder) {
    register_owners(std::make_integer_sequence<int, UPG_OWNER_STEPS>{});
    harness_run({u"x←'kept'"});
    std::string image = saved();
    for (uint16_t v : {0x0B0E, 0x0B0F}) {
        owner_ran.clear();
        ws_make_clear();
        testing::internal::CaptureStderr();
        ASSERT_EQ(load_bytes(image_of_version(image, v)), 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Syserror: 44"), std::string::npos) << err;
        EXPECT_EQ(owner_ran.count(UPG_GUI_OBJECTS), 1u);
        EXPECT_EQ(owner_ran.size(), (size_t)UPG_OWNER_STEPS);
        EXPECT_EQ(show({u"x"}), "kept\n");
        ws_check(2);
    }
    EXPECT_EQ(ws_upgrade_runs_step(0x0B0E, 0x0B00), 1);
    EXPECT_EQ(ws_upgrade_runs_step(0x0B0D, 0x0B0C), 0);
    EXPECT_EQ(ws_upgrade_runs_step(0x0B00, 0x0B0E), 0);
}

TEST_F(Upgrade, PostMortemLoadsOnlyTheCurrentVersion) {
    ws_post_mortem = 1;
    EXPECT_EQ(ws_post_load_upgrade(0x1002, 1), (uint64_t)LC_PM_LOADED);
    EXPECT_EQ(ws_post_load_upgrade(0x0B00, 0), (uint64_t)LC_PM_LOADED);
    ws_post_mortem = 0;
}

// The namespaces' flag words of the heap, by the value of their bits 9 and 10.
int ns_with_bits_9_10() {
    int n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p))
        if (p[0] < 0 && ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == NS_RECORD_TYPE && (p[NS_FLAGS] & 0x600))
            n++;
    return n;
}

TEST_F(Upgrade, Version1001ClearsNamespaceBitsInModeZeroOnly) {
    harness_run({u"a←⎕NS ''", u"b←⎕NS ''"});
    ns_space_of(harness_symbol(u"a")[SYM_VALUE])[NS_FLAGS] |= 0x200;
    ns_space_of(harness_symbol(u"b")[SYM_VALUE])[NS_FLAGS] |= 0x600;
    std::string image = image_of_version(saved(), 0x1001);
    // Mode 1 starts at the 0x1002 step: the bits stay.
    ws_select_heap(HEAP_COPY);
    ASSERT_EQ(load_bytes(image, WS_MODE_INTO_HEAP), 0);
    EXPECT_EQ(ns_with_bits_9_10(), 2);
    ws_reset_heap();
    ws_select_heap(HEAP_WS);
    mem_area_release(HeapTable[HEAP_COPY]);
    ASSERT_EQ(load_bytes(image), 0);
    EXPECT_EQ(ns_with_bits_9_10(), 0);
    ws_check(2);
}

// A class-3 record shorter than 24 words, held by a register and a pointer list.
TEST_F(Upgrade, ShortFunctionFramesAreMadeAgain) {
    Word *old = ws_alloc_words(16);
    old[1] = 2;
    old[2] = BK_RECORD | (Word)FC_FN << 12;
    for (int i = 3; i < 16; i++) old[i] = 0;
    old[10] = 1234;
    old[15] = 5678;
    Word *list = ws_alloc_words(4);
    list[1] = 1;
    list[2] = BK_PTRLIST | (Word)1 << 4;
    list[3] = ws_word(old);
    reg_ctx.scratch = ws_word(list);
    Larg() = ws_word(old);
    ws_grow_old_records();
    Word *fresh = ws_ptr(Larg());
    EXPECT_NE(fresh, old);
    EXPECT_EQ(ws_block_words(fresh), 24);
    EXPECT_EQ(fresh[1], 2);
    EXPECT_EQ(fresh[2], BK_RECORD | (Word)FC_FN << 12);
    EXPECT_EQ(fresh[10], 1234);
    EXPECT_EQ(fresh[15], 5678);
    for (int i = 16; i < 24; i++) EXPECT_EQ(fresh[i], 0) << i;
    EXPECT_EQ(ws_ptr(reg_ctx.scratch)[3], Larg());
    // A 24-word frame is left alone.
    ws_grow_old_records();
    EXPECT_EQ(ws_ptr(Larg()), fresh);
    slot_release(&Larg());
    slot_release(&reg_ctx.scratch);
    ws_check(2);
}

// A property member of the older 9-word layout, held by two slots, is made again as a 13-word
// one by the ladder's property step, which both slots then hold; one of 13 words stays.
// An older image asks for every instance to be set up again: an instance saved without its
// destructor mark and without its last level gets both back; the same image of the current
// version is taken as it stands.
static int upgrade_test_levels(Word space) {
    int n = 0;
    for (Word l = oo_info_item(space, CI_LEVELS); ws_is_block(l); l = ws_ptr(l)[CL_NEXT]) n++;
    return n;
}

TEST_F(Upgrade, OlderImagesSetTheirInstancesUpAgain) {
    harness_run({u"r←⎕FIX ':Interface I' ':EndInterface'",
                 u"r←⎕FIX ':Class D' ':Field Public y←2' '∇ del' ':Implements Destructor' '⎕←''gone''' '∇' ':EndClass'",
                 u"r←⎕FIX ':Class E: D, I' ':EndClass'", u"k←⎕NEW E"});
    Word k = harness_value(u"k");
    ASSERT_EQ(upgrade_test_levels(k), 3);
    ns_space_of(k)[NS_FLAGS] &= ~NSF_DESTRUCTOR;
    Word l = oo_info_item(k, CI_LEVELS);
    while (ws_is_block(ws_ptr(ws_ptr(l)[CL_NEXT])[CL_NEXT])) l = ws_ptr(l)[CL_NEXT];
    slot_release(&ws_ptr(l)[CL_NEXT]);
    std::string image = saved();
    for (uint16_t v : {WS_VERSION, (uint16_t)0x0B00}) {
        ws_make_clear();
        ASSERT_EQ(load_bytes(image_of_version(image, v)), 0) << std::hex << v;
        ws_check(2);
        k = harness_value(u"k");
        bool old = v != WS_VERSION;
        EXPECT_EQ((ns_space_of(k)[NS_FLAGS] & NSF_DESTRUCTOR) != 0, old) << std::hex << v;
        EXPECT_EQ(upgrade_test_levels(k), old ? 3 : 2) << std::hex << v;
        if (old) {
            EXPECT_EQ(show({u"k.y", u"k←0"}), "2\ngone\n");
        }
    }
}

TEST_F(Upgrade, OldPropertyMembersAreMadeAgain) {
    Word *old = ws_alloc_words(9);
    old[1] = 2;
    old[2] = BK_INDIRECT | (Word)PROPERTY_SUBTYPE << 4;
    for (int i = 3; i < 9; i++) old[i] = 0;
    old[PM_GET] = ws_word(ws_alloc_array(ET_CHAR8, 1, 3));  // stands for an accessor
    old[PM_FLAGS] = MF_PUBLIC | PROP_SIMPLE;
    Word *list = ws_alloc_words(5);
    list[1] = 1;
    list[2] = BK_PTRLIST | (Word)2 << 4;
    list[3] = ws_word(old);
    list[4] = 0;
    reg_ctx.scratch = ws_word(list);
    Larg() = ws_word(old);
    Word current = ws_word(oo_property_new(MF_PUBLIC | PROP_NUMBERED));
    ws_ptr(reg_ctx.scratch)[4] = current;
    ASSERT_NE(UpgradeOwnerTable[UPG_PROPERTIES], nullptr);
    EXPECT_EQ(ws_post_load_upgrade(0x0B03, 1), 0u);
    Word *fresh = ws_ptr(Larg());
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(oo_is_property(Larg()));
    EXPECT_EQ(ws_block_words(fresh), PROPERTY_WORDS);
    EXPECT_EQ(fresh[1], 2);
    EXPECT_EQ(prop_kind_flags(Larg()), (Word)PROP_SIMPLE);
    EXPECT_EQ(ws_kind(ws_ptr(fresh[PM_GET])), BK_SIMPLE);
    for (int i = PM_SYMBOL + 1; i < PROPERTY_WORDS; i++) EXPECT_EQ(fresh[i], 0) << i;
    EXPECT_EQ(ws_ptr(reg_ctx.scratch)[3], Larg());
    EXPECT_EQ(ws_ptr(reg_ctx.scratch)[4], current);
    slot_release(&Larg());
    slot_release(&reg_ctx.scratch);
    ws_check(2);
}

// Symbol entries longer than their names, as older writers left them; alone in the heap, so
// that nothing but the walk meets them.
TEST_F(Upgrade, SymbolsAreCutToTheirNames) {
    struct Case {
        Word flags;
        std::u16string name;
        Word words, cut;
    } cases[] = {
        {0, u"ab", 9, 7},                       // 3 bytes: one word
        {0, u"abcdefg", 7, 7},                  // 8 bytes fill the word
        {0, u"abcdefgh", 8, 8},                 // 9 bytes: two words, no slack
        {SYMF_WIDE, u"abc", 10, 7},             // 8 bytes
        {SYMF_WIDE | SYMF_OWNED, u"ab", 9, 8},  // the owner word before the name
        {SYMF_WIDE, u"abcd", 8, 8},             // 10 bytes: two words
    };
    for (const Case &c : cases) {
        Word *e = ws_alloc_words(c.words);
        e[1] = 1;
        e[2] = BK_SYMBOL | c.flags | (Word)NC_VARIABLE << 12;
        memset(e + 3, 0, (size_t)(c.words - 3) * 8);
        uint8_t *name = static_cast<uint8_t *>(sym_name(e));
        for (size_t i = 0; i < c.name.size(); i++) {
            if (c.flags & SYMF_WIDE) reinterpret_cast<char16_t *>(name)[i] = c.name[i];
            else name[i] = (uint8_t)c.name[i];
        }
        ws_trim_symbols();
        EXPECT_EQ(ws_block_words(e), c.cut) << c.words;
        EXPECT_EQ(e[0], -c.cut);
        if (c.cut < c.words) {
            EXPECT_EQ(e[c.cut], c.words - c.cut);
        }
        ws_free_block(e);
    }
    EXPECT_EQ(show({u"⎕IO", u"⍴⎕AVU"}), "1\n256\n");
    ws_check(2);
}

TEST_F(Upgrade, SystemVariablesComeToTwelveItems) {
    harness_run({u"ns←⎕NS ''", u"ns.⎕IO←0", u"⎕FR←1287", u"⎕FR←645"});
    Word *space = ns_space_of(harness_symbol(u"ns")[SYM_VALUE]);
    Word *block = ws_ptr(space[NS_SYSVARS]);
    ASSERT_EQ(ws_array_count(block), SVB_ITEMS);
    ASSERT_NE(space[NS_SYSVARS], root_slot(RT_SYSVARS));
    // The older block: ⎕USING, ⎕AVU, ⎕DCT and ⎕FR missing.
    Word *old = ws_alloc_array(ET_POINTER, 1, 8);
    block = ws_ptr(space[NS_SYSVARS]);
    for (int i = 0; i < 8; i++) {
        ws_array_data(old)[i] = ws_array_data(block)[i];
        ws_add_ref(ws_array_data(block)[i]);
    }
    slot_release(&space[NS_SYSVARS]);
    space[NS_SYSVARS] = ws_word(old);
    // An older list of system names: 20 entries.
    Word *names = ws_ptr(root_slot(RT_SYSNAMES));
    for (int i = 20; i < SVN_COUNT; i++) slot_release(&names[3 + i]);
    names[2] = BK_PTRLIST | (Word)20 << 4;
    ws_upgrade_sysvars();
    space = ns_space_of(harness_symbol(u"ns")[SYM_VALUE]);
    block = ws_ptr(space[NS_SYSVARS]);
    EXPECT_EQ(ws_array_count(block), SVB_ITEMS);
    Word *l = ws_ptr(root_slot(RT_SYSNAMES));
    EXPECT_EQ((l[2] >> 4) & 0xFFF, SVN_COUNT);
    for (int i = 0; i < SVN_COUNT; i++) EXPECT_GE((uint64_t)l[3 + i], (uint64_t)SMALL_CODE_LIMIT) << i;
    EXPECT_EQ(show({u"ns.⎕IO", u"ns.⎕FR", u"ns.⎕DCT", u"⍴ns.⎕USING", u"ns.⎕AVU≡⎕AVU", u"⎕FR"}),
              "0\n645\n1E¯28\n0\n1\n645\n");
    ws_check(2);
}

TEST_F(Upgrade, TypeWordsOfTheOldLayout) {
    struct Case {
        Word kind, old, now;
    } cases[] = {
        {BK_FNBODY, 0x13, 0x10100003},
        {BK_FNBODY, 0x3F0FF3, 0x17F007F3},
        {BK_CODE, 0x50026, 0x10500016},
        {BK_CODE, 0x10000006, 0x10000006},
        {BK_NESTED, 0x17, 0x17},
    };
    for (const Case &c : cases) {
        Word b[3] = {-3, 1, (c.old & ~(Word)15) | c.kind};
        ws_upgrade_type_word(b);
        EXPECT_EQ(b[2], (c.now & ~(Word)15) | c.kind) << std::hex << c.old;
    }
}

TEST_F(Upgrade, PlainTrapTablesBecomeTrapLevels) {
    harness_run({u"⎕TRAP←11 'C' '''outer'''", u"⎕FX 'f;⎕TRAP' '⎕TRAP←0 ''S''' '1÷0' 'r←2'", });
    std::string before = show({u"⎕TRAP"});
    ASSERT_EQ(before.find("error"), std::string::npos) << before;
    harness_run({u"f"});
    ASSERT_EQ(heap_plain_trap_levels(), 1);
    std::string image = image_of_version(saved(), 0x0D06);
    ws_make_clear();
    ASSERT_EQ(load_bytes(image), 0);
    ws_check(2);
    // The frame holds a trap-level record again, with the empty vector for ⎕DMX.
    EXPECT_EQ(heap_plain_trap_levels(), 1);
    ASSERT_EQ(load_bytes(image), 0);
    EXPECT_EQ(show({u"→3", u"⎕TRAP"}), before);
    EXPECT_EQ(show({u"⍴⎕LC"}), "0\n");
    ws_check(2);
}

}  // namespace

namespace {

// Dfn blocks in the heap: those of the current layout (count word 15, 30 words) and others.
std::pair<int, int> dfn_blocks() {
    int current = 0, other = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p)) {
        if (p[0] >= 0 || ws_kind(p) != BK_RECORD || (p[2] & 0xFFFF) != 0x5145) continue;
        if (p[4] == 15 && ws_block_words(p) == 30) current++;
        else other++;
    }
    return {current, other};
}

TEST_F(Upgrade, OlderDfnBlocksAreMadeAgain) {
    harness_run({u"⎕FX 'f←{' 'a←⍵' 'b←÷⍵' 'a+b' '}'", u"f 0"});
    std::pair<int, int> before = dfn_blocks();
    ASSERT_GE(before.first, 2);  // the value and the suspended frame
    int made = heap_old_dfn_blocks();
    ASSERT_EQ(made, before.first);
    EXPECT_EQ(dfn_blocks(), std::make_pair(0, made));
    std::string image = image_of_version(saved(), 0x1002);
    ws_make_clear();
    ASSERT_EQ(load_bytes(image), 0);
    ws_check(2);
    EXPECT_EQ(dfn_blocks(), before);
    EXPECT_EQ(show({u"⍴⎕LC", u"b←10", u"→3"}), "1\n10\n");
    EXPECT_EQ(show({u"⍴⎕LC", u"f 2"}), "0\n2.5\n");
    ws_check(2);
}

}  // namespace

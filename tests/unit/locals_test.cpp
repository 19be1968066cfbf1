// LocalNames: appending with shadow records, growth and the limit, popping the shadows,
// trimming and releasing the list.
#include <gtest/gtest.h>

#include <string>

#include "memory/pockutil.h"
#include "names/functions/locals.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

Word *numbered_symbol(int i) {
    std::u16string s = u"v";
    for (char c : std::to_string(i)) s += (char16_t)c;
    return sym_lookup(s.data(), s.size(), ET_CHAR16, sym_insert, 0);
}

// Appends symbol i through a local root, as the scanner does.
int append(int i) {
    LocalRoot r;
    Word *e = numbered_symbol(i);
    e[1]++;
    roots_link(&r, ws_word(e));
    int index = locals_append(&r.value);
    slot_release(&r.value);
    roots_unlink(&r);
    return index;
}

struct Locals : ::testing::Test {
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    }
    void TearDown() override {
        locals_release();
        EXPECT_EQ(reg_ctx.local_names, 0);
        ws_check(2);
        EXPECT_TRUE(testheap_walk_ok());
        testheap_real_free();
    }
};

TEST_F(Locals, GrowthStepsAndTheLimit) {
    const struct {
        int count;  // entries appended so far when the next one comes
        int room;   // room once it is in
    } steps[] = {{0, 144}, {143, 144}, {144, 1023}, {1022, 1023}, {1023, 2047},
                 {2047, 3071}, {3071, 4095}, {4094, 4095}};
    int n = 0;
    for (const auto &s : steps) {
        for (; n < s.count; n++) ASSERT_EQ(append(n), n);
        ASSERT_EQ(append(n), n);
        n++;
        EXPECT_EQ(locals_room(testheap_local_names()), s.room) << s.count;
        EXPECT_EQ(locals_count(testheap_local_names()), n);
    }
    EXPECT_EQ(n, LOCALS_MAX);
    EXPECT_EQ(append(n), -2);                  // the 4096th distinct entry
    EXPECT_EQ(append(17), 17);                 // one already there is still found
    EXPECT_EQ(locals_count(testheap_local_names()), LOCALS_MAX);
}

TEST_F(Locals, ShadowsKeepOuterValuesAndIndices) {
    Word *e = numbered_symbol(1);
    e[SYM_VALUE] = ws_word(pk_int_scalar(1000));
    sym_set_class(e, NC_VARIABLE);
    Word outer = e[SYM_VALUE];
    EXPECT_EQ(append(0), 0);
    EXPECT_EQ(append(1), 1);
    EXPECT_EQ(append(1), 1);
    EXPECT_EQ(append(0), 0);
    e = numbered_symbol(1);
    Word *rec = ws_ptr(e[SYM_VALUE]);
    ASSERT_EQ(ws_kind(rec), BK_INDIRECT);
    EXPECT_EQ((rec[2] >> 4) & 0xFFF, SHADOW_SUBTYPE);
    EXPECT_EQ(rec[0], -SHADOW_WORDS);
    EXPECT_EQ(rec[SHADOW_OUTER], outer);
    EXPECT_EQ(rec[SHADOW_INDEX], 1);
    locals_pop_shadows();
    EXPECT_EQ(numbered_symbol(1)[SYM_VALUE], outer);
    EXPECT_EQ(numbered_symbol(0)[SYM_VALUE], 0);
    locals_pop_shadows();  // nothing left to undo
    EXPECT_EQ(numbered_symbol(1)[SYM_VALUE], outer);
}

TEST_F(Locals, ShadowOfAnotherListIsNotTakenForOurs) {
    EXPECT_EQ(append(5), 0);
    EXPECT_EQ(append(6), 1);
    // A second list while the first one's shadows stand: symbol 6's record says index 1, but
    // slot 1 of the new list holds another entry.
    LocalRoot first;
    roots_link(&first, reg_ctx.local_names);
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    EXPECT_EQ(append(7), 0);
    EXPECT_EQ(append(8), 1);
    EXPECT_EQ(append(6), 2);
    EXPECT_EQ(append(6), 2);
    locals_release();
    // The first list's shadows are back on top.
    reg_ctx.local_names = first.value;
    roots_unlink(&first);
    EXPECT_EQ(append(6), 1);
    locals_pop_shadows();
    EXPECT_EQ(numbered_symbol(6)[SYM_VALUE], 0);
}

TEST_F(Locals, TrimKeepsOnlyTheEntries) {
    for (int i = 0; i < 3; i++) append(i);
    locals_trim_pop();
    EXPECT_EQ(ws_block_words(testheap_local_names()), 3 + 3);
    EXPECT_EQ(locals_count(testheap_local_names()), 3);
    EXPECT_EQ(numbered_symbol(2)[SYM_VALUE], 0);
    EXPECT_TRUE(testheap_walk_ok());
}

TEST_F(Locals, EmptyOrMissingListIsLeftAlone) {
    locals_trim_pop();
    EXPECT_EQ(ws_block_words(testheap_local_names()), 3);
    locals_release();
    locals_pop_shadows();
    locals_trim_pop();
    EXPECT_EQ(reg_ctx.local_names, 0);
}

}  // namespace

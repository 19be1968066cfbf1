// The clear workspace: the system-name symbols, the interned constants and their resumable
// builder, the base frame, the small-integer cache, the root space and repeated clears.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "memory/intern.h"
#include "names/ns.h"
#include "testheap.h"

namespace {

Word *list_at(int slot) { return ws_ptr(root_slot(slot)); }
int list_count(const Word *l) { return (int)((l[2] >> 4) & 0xFFF); }

// The words of a block from its type word on.
std::vector<Word> block_body(const Word *p) {
    return std::vector<Word>(p + 2, p + ws_block_words(p));
}

// The 16-bit value in front of a system-name symbol's name, then the name.
std::u16string sysname_symbol_text(const Word *s) {
    const char16_t *t = reinterpret_cast<const char16_t *>(s + 7);
    std::u16string r;
    for (size_t i = 0; t[i]; i++) r += t[i];
    return r;
}

// Cuts the list of interned constants down to its first n entries.
void truncate_constants(int n) {
    Word *l = ws_alloc_words(3 + n);
    Word *old = list_at(INTERN_CONST_SLOT);
    l[1] = 1;
    l[2] = BK_PTRLIST | (Word)n << 4;
    memcpy(l + 3, old + 3, (size_t)n * 8);
    int had = list_count(old);
    root_slot(INTERN_CONST_SLOT) = ws_word(l);
    LocalRoot keep;
    roots_link(&keep, ws_word(old));
    for (int i = n; i < had; i++) slot_release(&ws_ptr(keep.value)[3 + i]);
    ws_free_block(ws_ptr(keep.value));
    roots_unlink(&keep);
}

struct ClearWs : ::testing::Test {
    void SetUp() override {
        testheap_real_init(64 * MiB);
        ws_init_clear();
        EXPECT_EQ(census_faults(), 0);
    }
    void TearDown() override {
        EXPECT_TRUE(testheap_walk_ok());
        testheap_real_free();
    }
};

TEST_F(ClearWs, SystemNameSymbols) {
    Word *l = list_at(RT_SYSNAMES);
    ASSERT_EQ(l[0], -29);
    ASSERT_EQ(list_count(l), 26);
    for (int i = 0; i < 26; i++) {
        Word *s = ws_ptr(l[3 + i]);
        EXPECT_EQ(ws_kind(s), BK_SYMBOL) << i;
        EXPECT_EQ((s[2] >> 4) & 0x3F, i) << i;
        EXPECT_EQ(s[2] & 0x8800F000, 0x8800F000) << i;
        EXPECT_EQ(s[1], 1) << i;
        std::u16string t = sysname_symbol_text(s);
        EXPECT_EQ(ws_block_words(s), (Word)((t.size() - 1) * 2 + 2) / 8 + 8) << i;
    }
    EXPECT_EQ(sysname_symbol_text(ws_ptr(l[3 + 2])), u"\u2395IO");
    EXPECT_EQ(sysname_symbol_text(ws_ptr(l[3 + 12]))[0], u'\u235E');
    EXPECT_EQ(sysname_symbol_text(ws_ptr(l[3 + 14])), u"\u2395UNUSED");
    EXPECT_EQ(sysname_symbol_text(ws_ptr(l[3 + 0])), u"\u2395CT");
}

TEST_F(ClearWs, RecordsFrameCacheAndRootSpace) {
    const int slots[3][2] = {{RT_SESSION, 3}, {14, 9}, {RT_SYSVARS, SVB_ITEMS}};
    for (const auto &s : slots) {
        Word *v = list_at(s[0]);
        ASSERT_EQ(ws_elem_type(v), ET_POINTER) << s[0];
        EXPECT_EQ(ws_array_count(v), s[1]) << s[0];
    }
    Word *frame = ws_ptr(reg_ctx.frame_list);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame[0], -4);
    EXPECT_EQ(frame[1], 1);
    EXPECT_EQ(frame[2], 5);
    EXPECT_EQ(frame[3], 0);  // the only frame
    EXPECT_EQ(reg_ctx.cache_lo, -128);
    EXPECT_EQ(reg_ctx.cache_hi, 127);
    EXPECT_EQ(ws_array_count(ws_ptr(reg_ctx.smallint_cache)), 256);
    EXPECT_NE(root_slot(RT_CURRENT_SPACE), 0);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), root_slot(RT_ROOT_SPACE));
    Word *sv = ws_array_data(list_at(RT_SYSVARS));
    EXPECT_EQ(sv[SVB_IO], reg_ctx.shared_scalars[1]);
    EXPECT_EQ(sv[SVB_DIV], reg_ctx.shared_scalars[0]);
    int32_t fr;
    memcpy(&fr, ws_array_data(ws_ptr(sv[SVB_FR])), 4);
    EXPECT_EQ(fr, 645);
    double ct;
    memcpy(&ct, ws_array_data(ws_ptr(sv[SVB_CT])), 8);
    EXPECT_EQ(ct, 1e-14);
}

TEST_F(ClearWs, FifteenInternedConstants) {
    Word *l = list_at(INTERN_CONST_SLOT);
    ASSERT_EQ(list_count(l), 15);
    std::vector<Word *> a;
    for (int i = 0; i < 15; i++) {
        Word *node = ws_ptr(l[3 + i]);
        ASSERT_EQ(node[0], -6) << i;
        ASSERT_EQ(ws_kind(node), BK_SYMBOL) << i;
        a.push_back(ws_ptr(node[INTERN_ARRAY]));
    }
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(ws_word(a[i]), reg_ctx.shared_scalars[i]);
        EXPECT_EQ(ws_elem_type(a[i]), ET_BOOL);
        EXPECT_EQ(ws_rank(a[i]), 0);
    }
    EXPECT_EQ(ws_word(a[2]), reg_ctx.shared_scalars[2]);
    EXPECT_EQ(ws_word(a[3]), root_slot(INTERN_EMPTY_CHAR_SLOT));
    EXPECT_EQ(ws_array_count(a[2]), 0);
    EXPECT_EQ(ws_array_count(a[3]), 0);
    EXPECT_EQ(ws_elem_type(a[3]), ET_CHAR8);
    for (int i = 4; i < 7; i++) {
        EXPECT_EQ(ws_rank(a[i]), 1);
        EXPECT_EQ(ws_array_count(a[i]), 1);
    }
    EXPECT_EQ(a[8][NS_FLAGS], 256);
    EXPECT_EQ(ws_array_data(a[9])[0], root_slot(INTERN_EMPTY_CHAR_SLOT));
    EXPECT_EQ(ws_array_data(a[10])[0], reg_ctx.shared_scalars[2]);
    EXPECT_EQ(reinterpret_cast<int8_t *>(ws_array_data(a[11]))[0], -1);
    const char *texts[3] = {"Quorva", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789"};
    for (int i = 0; i < 3; i++) {
        Word *v = a[12 + i];
        EXPECT_EQ(ws_elem_type(v), ET_CHAR8);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(ws_array_data(v)),
                              (size_t)ws_array_count(v)),
                  texts[i]);
    }
}

TEST_F(ClearWs, BuilderCompletesShorterLists) {
    std::vector<std::vector<Word>> want;
    for (int i = 0; i < 15; i++)
        want.push_back(block_body(ws_ptr(ws_ptr(list_at(INTERN_CONST_SLOT)[3 + i])[INTERN_ARRAY])));
    for (int n : {4, 9, 11, 12, 13, 15}) {
        truncate_constants(n);
        ws_build_interned_constants();
        Word *l = list_at(INTERN_CONST_SLOT);
        ASSERT_EQ(list_count(l), 15) << n;
        ASSERT_EQ(l[0], -18) << n;
        for (int i = 0; i < 15; i++) {
            Word *arr = ws_ptr(ws_ptr(l[3 + i])[INTERN_ARRAY]);
            if (i == 8) EXPECT_EQ(arr[NS_FLAGS], 256) << n;
            else EXPECT_EQ(block_body(arr), want[i]) << n << " entry " << i;
        }
        EXPECT_EQ(census_faults(), 0) << n;
    }
}

TEST_F(ClearWs, UnexpectedCountIsSystemError251) {
    EXPECT_EXIT(
        {
            truncate_constants(5);
            ws_build_interned_constants();
        },
        ::testing::ExitedWithCode(3), "Syserror: 251");
}

TEST_F(ClearWs, MakeClearTwice) {
    ws_make_clear();
    EXPECT_TRUE(testheap_walk_ok());
    Word first = testheap_used_blocks();
    Word *session = ws_array_data(list_at(RT_SESSION));
    Word *se = ns_space_of(session[1]);
    ASSERT_NE(se, nullptr);
    EXPECT_TRUE(se[NS_FLAGS] & NSF_TOP);
    EXPECT_EQ(se[NS_PARENT], 0);
    ws_compactions = 7;
    ws_cycle_collections = 3;
    ws_make_clear();
    EXPECT_EQ(census_faults(), 0);
    EXPECT_EQ(testheap_used_blocks(), first);
    EXPECT_EQ(ws_compactions, 0u);
    EXPECT_EQ(ws_cycle_collections, 0u);
}

// The full census holds on a clear workspace, whose small-integer cache counts interned nodes
// that no slot holds.
TEST_F(ClearWs, WorkspaceCheckPasses) {
    ws_make_clear();
    ws_check(2);
    SUCCEED();
}

}  // namespace

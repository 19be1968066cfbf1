// Indirect values: the resolve and store rules by subtype, the owner table, and the counts a
// resolution leaves in owned and borrowed slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "display/dmx.h"
#include "names/fsup.h"
#include "testheap.h"

namespace {

class Fsup : public ::testing::Test {
  protected:
    LocalRoot held;
    // The owners installed at start-up (.NET members, sockets, fields…), put back afterwards
    // for the tests that run later in the same process.
    FsupOwner saved[FSUP_SUBTYPES];
    void SetUp() override {
        testheap_init();
        reg_ctx_clear();
        testheap_make_constants(false);
        roots_link(&held);
        std::copy(std::begin(FsupOwnerTable), std::end(FsupOwnerTable), saved);
        for (auto &row : FsupOwnerTable) row = FsupOwner{};
    }
    void TearDown() override {
        std::copy(std::begin(saved), std::end(saved), FsupOwnerTable);
        roots_unlink(&held);
        testheap_free();
    }
    // A new indirect value of the subtype, held by the fixture's root (count 1).
    Word *indirect(int subtype) {
        Word *p = ws_alloc_words(7);
        p[1] = 1;
        p[2] = BK_INDIRECT | (Word)subtype << 4;
        for (int w = 3; w < 7; w++) p[w] = 0;
        held.value = ws_word(p);
        return p;
    }
};

TEST_F(Fsup, ErrorsBySubtype) {
    struct Case {
        int subtype;
        bool store;  // fsup_store instead of fsup_resolve (required, no index)
        uint32_t error;
    } cases[] = {
        {7, true, EN_SYNTAX},   {8, true, EN_SYNTAX},   {3, false, EN_DOMAIN},
        {11, false, EN_DOMAIN}, {25, false, EN_DOMAIN}, {16, true, EN_DOMAIN},
        {12, false, EN_NONCE},  {14, false, EN_NONCE},  {16, false, EN_NONCE},
        {23, false, EN_NONCE},  {23, true, EN_NONCE},   {2, false, EN_NONCE},
        {2, true, EN_NONCE},    {0, false, EN_VALUE},   {40, false, EN_DOMAIN},
    };
    for (const Case &c : cases) {
        Word *p = indirect(c.subtype);
        AplErr e = apl_catch([&] {
            if (c.store) fsup_store(p, 0);
            else fsup_resolve(&held.value, 0, 1);
        });
        EXPECT_TRUE(e.raised) << c.subtype;
        EXPECT_EQ(e.number, c.error) << c.subtype << (c.store ? " store" : " resolve");
        EXPECT_EQ(e.source, "fsup");
    }
}

TEST_F(Fsup, IndexKindsStayUnlessRequired) {
    for (int subtype : {12, 14, 16, 23, 18, 19}) {
        Word *p = indirect(subtype);
        EXPECT_FALSE(apl_catch([&] { fsup_resolve(&held.value, 0, 0); }).raised) << subtype;
        EXPECT_EQ(held.value, ws_word(p)) << subtype;
        // Stores without an index are ignored where the owner takes an index (a .NET indexer's
        // and an OLE member's owners refuse them themselves).
        if (subtype != 16 && subtype != 23 && subtype != 19 && subtype != 18) {
            EXPECT_FALSE(apl_catch([&] { fsup_store(p, 0); }).raised) << subtype;
        }
    }
}

TEST_F(Fsup, ErrorValueRaisesItsNumber) {
    Word *p = indirect(21);
    p[4] = EN_LENGTH;
    AplErr e = apl_catch([&] { fsup_resolve(&held.value, 0, 1); });
    EXPECT_EQ(e.number, (uint32_t)EN_LENGTH);
    EXPECT_EQ(apl_catch([&] { fsup_store(ws_ptr(held.value), 0); }).number, (uint32_t)EN_DOMAIN);
}

TEST_F(Fsup, SystemPropertyNumberAboveTen) {
    Word *p = indirect(SYSPROP_SUBTYPE);
    p[SYSPROP_NUMBER] = 11;
    AplErr e = apl_catch([&] { fsup_resolve(&held.value, 0, 1); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.source, "sysprops");
}

int fetches = 0;
void count_fetch(Word *p, int) {
    fetches++;
    p[3] = ws_word(testheap_int_array(ET_INT32, {fetches}));
}

TEST_F(Fsup, PropertyFetchedOnEachRead) {
    FsupOwnerTable[5].fetch = count_fetch;
    fetches = 0;
    Word *p = indirect(5);
    LocalRoot a, b;
    roots_link(&a, ws_word(p));
    roots_link(&b, ws_word(p));
    p[1] += 2;
    fsup_resolve(&a.value, 0, 1);
    fsup_resolve(&b.value, 0, 1);
    EXPECT_EQ(fetches, 2);
    EXPECT_NE(a.value, b.value);
    EXPECT_EQ(ws_array_data(ws_ptr(b.value))[0] & 0xFFFFFFFF, 2);
    EXPECT_EQ(ws_ptr(held.value)[3], 0);  // the cache went after each read
    EXPECT_EQ(ws_ptr(held.value)[1], 1);  // both slots gave their counts back
    EXPECT_EQ(ws_ptr(a.value)[1], 1);
    slot_release(&b.value);
    slot_release(&a.value);
    roots_unlink(&b);
    roots_unlink(&a);
}

TEST_F(Fsup, BorrowedSlotKeepsEveryCount) {
    Word *p = indirect(28);
    Word *v = testheap_int_array(ET_INT32, {1, 2, 3});
    p[3] = ws_word(v);
    Word borrowed = held.value;  // a slot on the machine stack: not a root
    fsup_resolve(&borrowed, 0, 1);
    EXPECT_EQ(borrowed, ws_word(v));
    EXPECT_EQ(ws_ptr(held.value)[1], 1);
    EXPECT_EQ(v[1], 1);
    // An owned slot takes a count of the value and gives the indirect value's back.
    LocalRoot owned;
    roots_link(&owned, held.value);
    ws_add_ref(held.value);
    fsup_resolve(&owned.value, 0, 1);
    EXPECT_EQ(owned.value, ws_word(v));
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(ws_ptr(held.value)[1], 1);
    slot_release(&owned.value);
    roots_unlink(&owned);
}

TEST_F(Fsup, ExternalValueCachesStores) {
    Word *p = indirect(0);
    Word *v = testheap_int_array(ET_INT32, {7});
    Rarg() = ws_word(v);
    fsup_store(p, 0);  // no session host yet: the value is only cached
    EXPECT_EQ(ws_ptr(held.value)[3], ws_word(v));
    EXPECT_EQ(v[1], 2);
    LocalRoot r;
    roots_link(&r, held.value);
    ws_add_ref(held.value);
    fsup_resolve(&r.value, 0, 1);
    EXPECT_EQ(r.value, ws_word(v));
    slot_release(&r.value);
    roots_unlink(&r);
    slot_release(&Rarg());
}

}  // namespace

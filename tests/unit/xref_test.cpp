// I-beam 20 (xref_run): the picture against the heap it describes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/parseint.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "wsimage/xref.h"

namespace {

// Runs the service on (mode, form); the result, counted, or 0 after an error.
Word xref(int mode, int form) {
    Word *a = ws_alloc_array(ET_INT8, 1, 2);
    reinterpret_cast<int8_t *>(ws_array_data(a))[0] = (int8_t)mode;
    reinterpret_cast<int8_t *>(ws_array_data(a))[1] = (int8_t)form;
    pi_reg_set(REG_RARG, ws_word(a));
    uint32_t en = err_guarded([] { xref_run(); });
    EXPECT_EQ(en, 0u);
    Word r = reg_take(REG_RSLT);
    slot_release(&Rarg());
    return r;
}

// Row i of a 64-column Boolean matrix as the word whose bytes it shows.
Word row_word(Word *m, Word i) {
    Word w;
    memcpy(&w, reinterpret_cast<uint8_t *>(ws_array_data(m)) + 8 * i, 8);
    return w;
}

std::vector<std::vector<int32_t>> lists(Word r) {
    Word *l = ws_ptr(ws_array_data(ws_ptr(r))[1]);
    std::vector<std::vector<int32_t>> out;
    for (Word k = 0; k < ws_array_count(l); k++) {
        Word *v = ws_ptr(ws_array_data(l)[k]);
        const int32_t *d = reinterpret_cast<const int32_t *>(ws_array_data(v));
        out.emplace_back(d, d + ws_array_count(v));
    }
    return out;
}

TEST(Xref, ColumnsCountTheReferencesAndASecondCallSeesTheSameGraph) {
    harness_begin();
    harness_run({u"a←⍳10", u"b←a a 'text'", u"n←⎕NS ''", u"n.c←b", u"f←{⍵+a}"});
    Word r = xref(-2, 1);
    Word *shown = ws_ptr(ws_array_data(ws_ptr(r))[0]);
    std::vector<std::vector<int32_t>> refs = lists(r);
    Word n = ws_array_count(shown);
    ASSERT_EQ((Word)refs.size(), n);
    std::vector<Word> in(n, 0);
    for (auto &l : refs)
        for (int32_t c : l) {
            ASSERT_GT(c, 0) << "nothing refers to the register file";
            ASSERT_LT(c, n);
            in[c]++;
        }
    // Block k's count (its second word) is the references found to it: the counts were read
    // before the result existed and the harness holds nothing outside the heap's blocks. An
    // interned-array node (a six-word symbol block) may count more: whoever keeps the array it
    // stands for counts it too.
    Word differ = 0;
    for (Word k = 1; k < n; k++) {
        Word *m = ws_ptr(ws_array_data(shown)[k]);
        bool interned = (row_word(m, 2) & 15) == BK_SYMBOL && row_word(m, 0) == -6;
        differ += interned ? row_word(m, 1) < in[k] : row_word(m, 1) != in[k];
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(row_word(ws_ptr(ws_array_data(shown)[0]), 0), -128) << "block 0 is the register file";
    slot_release(&r);
    Word again = xref(-2, 1);
    EXPECT_EQ(lists(again), refs);
    slot_release(&again);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    harness_end();
}

TEST(Xref, ModeZeroShowsReferencesAsBlockNumbers) {
    harness_begin();
    harness_run({u"a←⍳10", u"b←(a a) 'text'"});
    Word r = xref(0, 1);
    Word *shown = ws_ptr(ws_array_data(ws_ptr(r))[0]);
    std::vector<std::vector<int32_t>> refs = lists(r);
    // A nested block's items are the numbers (⎕IO 1) of the blocks its list names, in order.
    Word nested = 0;
    for (Word k = 1; k < ws_array_count(shown) && !nested; k++) {
        Word *m = ws_ptr(ws_array_data(shown)[k]);
        Word type = row_word(m, 2);
        if ((type & 15) == BK_NESTED && ((type >> 4) & 15) == 1 && row_word(m, 3) == 2 &&
            refs[k].size() == 2)
            nested = k;
    }
    ASSERT_NE(nested, 0);
    Word *m = ws_ptr(ws_array_data(shown)[nested]);
    EXPECT_EQ(row_word(m, 4), refs[nested][0] + 1);
    EXPECT_EQ(row_word(m, 5), refs[nested][1] + 1);
    slot_release(&r);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    harness_end();
}

}  // namespace

// Services of the workspace check: poisoning free memory.
#include <gtest/gtest.h>

#include <cstring>

#include "memory/regs.h"
#include "memory/wscheck.h"
#include "testheap.h"

namespace {

struct WsCheck : ::testing::Test {
    void SetUp() override { testheap_init(1 << 20); }
    void TearDown() override {
        slot_release(&Rarg());
        slot_release(&Rslt());
        testheap_free();
    }
};

TEST_F(WsCheck, PoisonFillsEveryFreeBlockBody) {
    Word *keep[6];
    for (int i = 0; i < 6; i++) keep[i] = testheap_int_array(ET_INT32, {i, i, i});
    for (int i = 0; i < 6; i += 2) ws_free_block(keep[i]);  // holes between used blocks
    Rarg() = ws_word(testheap_int_array(ET_INT32, {}));
    ws_poison_free();
    Word *r = ws_ptr(Rslt());
    EXPECT_EQ(ws_elem_type(r), ET_BOOL);
    EXPECT_EQ(ws_rank(r), 0);
    int free_blocks = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] <= 0) continue;
        free_blocks++;
        const unsigned char *b = reinterpret_cast<const unsigned char *>(p + 1);
        for (size_t i = 0; i < (size_t)(p[0] - 1) * 8; i++) ASSERT_EQ(b[i], 0xAA) << free_blocks;
    }
    EXPECT_GE(free_blocks, 3);
    EXPECT_TRUE(testheap_walk_ok());
    for (int i = 1; i < 6; i += 2) EXPECT_EQ(testheap_item(keep[i], 2).b[0], i) << "used blocks untouched";
}

}  // namespace

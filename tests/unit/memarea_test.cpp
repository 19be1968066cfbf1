// Memory areas: rounding, reserving, committing and giving back, automatic sizes under an
// address-space limit, creating and releasing areas.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "memory/memarea.h"
#include "testheap.h"

namespace {

HeapState virtual_area() {
    HeapState a{};
    a.kind = AREA_VIRTUAL;
    return a;
}

TEST(MemRoundUp, Cases) {
    struct { uint64_t n, unit, want; } cases[] = {
        {5000, 4096, 8192},
        {8192, 4096, 8192},
        {0, 4096, 0},
        {1, 16, 16},
        {UINT64_MAX, 4096, UINT64_MAX - 4095},      // past 2^64: the multiple below
        {UINT64_MAX - 4095, 4096, UINT64_MAX - 4095},
        {UINT64_MAX - 5000, 4096, UINT64_MAX - 4095},
    };
    for (auto &c : cases) EXPECT_EQ(mem_round_up(c.n, c.unit), c.want) << c.n << " " << c.unit;
}

TEST(MemArea, ReserveRoundsToGranularity) {
    HeapState a = virtual_area();
    ASSERT_NE(mem_reserve(&a, 5000), nullptr);
    EXPECT_EQ(a.page_size, (uint64_t)sysconf(_SC_PAGESIZE));
    EXPECT_EQ(a.reserved, mem_round_up(5000, a.granularity));
    EXPECT_EQ(a.committed, 0u);
    a.memory = a.reservation;
    mem_area_release(&a);
}

// Shrinking the commitment gives back every page from the new size rounded up to a page; the
// data below stays.
TEST(MemArea, CommitShrinksToPages) {
    HeapState a = virtual_area();
    ASSERT_NE(mem_area_create(&a, 16 * MiB), nullptr);
    ASSERT_EQ(a.page_size, 4096u) << "the offsets below assume 4 KiB pages";
    uint8_t *base = static_cast<uint8_t *>(a.reservation);
    ASSERT_EQ(mem_commit(&a, MiB), base);
    memset(base, 0x5A, MiB);
    ASSERT_EQ(mem_commit(&a, 10000), base);
    EXPECT_EQ(a.committed, 10000u);
    EXPECT_EQ(base[9999], 0x5A);
    base[12287] = 1;  // the last byte of the third page is still committed
    EXPECT_DEATH(base[12288] = 1, "");
    EXPECT_DEATH(base[MiB - 1] = 1, "");
    EXPECT_EQ(mem_commit(&a, 16 * MiB + 1), nullptr) << "beyond the reservation";
    EXPECT_EQ(a.committed, 10000u);
    ASSERT_EQ(mem_commit(&a, 2 * MiB), base);
    base[2 * MiB - 1] = 1;
    EXPECT_EQ(base[12288], 0) << "given-back pages come back cleared";
    mem_area_release(&a);
}

// A reservation starts on a huge page's boundary and grows in whole huge pages, so that the
// pages of a heap's top can be huge ones when first written; it still comes down to the page,
// and never grows past its end.
TEST(MemArea, CommitGrowsInHugePages) {
    const uint64_t HUGE = 2 * MiB;
    HeapState a = virtual_area();
    ASSERT_NE(mem_area_create(&a, 16 * MiB), nullptr);
    ASSERT_EQ(a.page_size, 4096u);
    EXPECT_EQ((uintptr_t)a.reservation % HUGE, 0u);
    uint8_t *base = static_cast<uint8_t *>(a.reservation);
    ASSERT_EQ(mem_commit(&a, 10000), base);
    EXPECT_EQ(a.committed, 10000u);
    base[HUGE - 1] = 1;  // the whole first huge page can be written
    EXPECT_DEATH(base[HUGE] = 1, "");
    ASSERT_EQ(mem_commit(&a, HUGE + 1), base);
    base[2 * HUGE - 1] = 1;
    EXPECT_DEATH(base[2 * HUGE] = 1, "");
    ASSERT_EQ(mem_commit(&a, HUGE + 4096), base);  // within what is writable: nothing changes
    base[2 * HUGE - 1] = 2;
    ASSERT_EQ(mem_commit(&a, 5000), base);  // down to the page
    base[8191] = 1;
    EXPECT_DEATH(base[8192] = 1, "");
    mem_area_release(&a);

    HeapState b = virtual_area();  // 3 MB: the second huge page is cut at the reservation's end
    ASSERT_NE(mem_area_create(&b, 3 * MiB), nullptr);
    uint8_t *bb = static_cast<uint8_t *>(b.reservation);
    ASSERT_EQ(mem_commit(&b, HUGE + 1), bb);
    bb[3 * MiB - 1] = 1;
    EXPECT_EQ(mem_commit(&b, 3 * MiB + 1), nullptr);
    mem_area_release(&b);
}

TEST(MemArea, CreateKinds) {
    HeapState one{};
    one.kind = AREA_ALLOC;
    void *p = mem_area_create(&one, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 16, 0u);
    EXPECT_EQ(one.memory, p);
    EXPECT_EQ(one.start, p);
    EXPECT_EQ(one.end, one.start + 12);  // 100 bytes rounded down to 8
    mem_area_release(&one);

    HeapState none{};
    EXPECT_EQ(mem_area_create(&none, 4096), nullptr);
    EXPECT_EQ(mem_area_alloc(&none, 4096), nullptr);
}

TEST(MemArea, AutomaticSizeLeavesStartAtEnd) {
    HeapState a = virtual_area();
    ASSERT_NE(mem_area_create(&a, 0), nullptr);
    EXPECT_EQ(a.start, a.end);
    EXPECT_EQ(a.start, a.reservation);
    EXPECT_GE(a.reserved, 4 * MiB);
    EXPECT_EQ(mem_maxwp, a.reserved);
    mem_area_release(&a);
}

TEST(MemArea, AllocCommitsTheSize) {
    HeapState a = virtual_area();
    uint8_t *p = static_cast<uint8_t *>(mem_area_alloc(&a, 3 * MiB));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a.committed, 3 * MiB);
    p[3 * MiB - 1] = 7;
    mem_area_release(&a);
}

TEST(MemArea, ReleaseKeepsKindAndStateBlock) {
    static HeapStateBlock block;
    HeapState a = virtual_area();
    a.state = &block;
    ASSERT_NE(mem_area_alloc(&a, MiB), nullptr);
    a.rover = a.lowest_free = a.start;
    mem_area_release(&a);
    EXPECT_EQ(a.kind, AREA_VIRTUAL);
    EXPECT_EQ(a.state, &block);
    EXPECT_EQ(a.memory, nullptr);
    EXPECT_EQ(a.reservation, nullptr);
    EXPECT_EQ(a.reserved, 0u);
    EXPECT_EQ(a.committed, 0u);
    EXPECT_EQ(a.start, nullptr);
    EXPECT_EQ(a.end, nullptr);
    EXPECT_EQ(a.rover, nullptr);
    EXPECT_EQ(a.lowest_free, nullptr);
    uint8_t *p = static_cast<uint8_t *>(mem_area_alloc(&a, MiB));  // the record is filled again
    ASSERT_NE(p, nullptr);
    p[MiB - 1] = 1;
    mem_area_release(&a);
}

// The first try (physical memory and swap) cannot be had under 1 GB: the tries come down by
// sixteenths until one fits, well above the 4 MiB floor.
TEST(MemArea, AutomaticSizeUnderAddressLimit) {
    SKIP_UNDER_ASAN();
    EXPECT_EXIT(
        {
            uint64_t in_use = address_space_in_use();
            limit_address_space(1024 * MiB);
            HeapState a = virtual_area();
            void *p = mem_reserve_auto(&a);
            bool ok = p && a.reserved >= 4 * MiB && a.reserved <= 1024 * MiB - in_use &&
                      a.reserved >= (1024 * MiB - in_use) / 2 && mem_maxwp == a.reserved;
            fprintf(stderr, "reserved %llu\n", (unsigned long long)a.reserved);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "reserved");
}

TEST(MemArea, AutomaticSizeNeverBelowFloor) {
    SKIP_UNDER_ASAN();
    EXPECT_EXIT(
        {
            limit_address_space(address_space_in_use() + 6 * MiB);
            HeapState a = virtual_area();
            void *p = mem_reserve_auto(&a);
            _exit(p && a.reserved >= 4 * MiB && a.reserved <= 6 * MiB ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            limit_address_space(address_space_in_use() + 2 * MiB);
            HeapState a = virtual_area();
            void *p = mem_reserve_auto(&a);
            _exit(!p && a.reserved == 0 && mem_maxwp > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A block in an area of its own: freeing it gives the area back (an unknown block outside every
// heap stays system error 74).
TEST(MemArea, FreeingAnAreaBlock) {
    testheap_init();
    for (int kind : {AREA_ALLOC, AREA_VIRTUAL}) {
        Word *b = mem_area_block(kind, 6);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b[0], -6);
        ws_free_block(b);  // no system error: the area is found and released
        EXPECT_EQ(memarea_free(b), 0);
    }
    Word *b = mem_area_block(AREA_ALLOC, 4);
    Word *c = mem_area_block(AREA_ALLOC, 4);
    EXPECT_EQ(memarea_free(b), 1);  // from the middle of the list
    EXPECT_EQ(memarea_free(c), 1);
    Word outside[4] = {-4, 0, 0, 0};
    EXPECT_EXIT(ws_free_block(outside), ::testing::ExitedWithCode(3), "Syserror: 74");
    testheap_free();
}

}  // namespace

// The bytes of a component file: kinds, layouts, byte order and width of the header, the
// block checksum.
#include <gtest/gtest.h>

#include <vector>

#include "files/component/cfformat.h"
#include "testheap.h"

namespace {

TEST(CfKind, EncodeAndDecodeEveryCode) {
    // The table's fifteen kinds by code B·16 + W·8 + C·4 + J.
    const std::vector<std::pair<int, int>> kinds = {
        {0, 1},   {1, 11},  {4, 19},  {5, 13},  {6, 15},  {7, 17},  {8, 9},   {9, 12},
        {12, 20}, {13, 14}, {14, 16}, {15, 18}, {29, 22}, {30, 23}, {31, 24},
    };
    int found = 0;
    for (int code = 0; code < 32; code++) {
        int kind = cf_kind_encode(code >> 4, code >> 3 & 1, code >> 2 & 1, code & 3);
        int expected = -1;
        for (auto &k : kinds)
            if (k.first == code) expected = k.second;
        EXPECT_EQ(kind, expected) << "code " << code;
        if (kind < 0) continue;
        found++;
        CfKindProps p;
        ASSERT_EQ(cf_kind_decode(kind, &p), 0);
        EXPECT_EQ(p.b * 16 + p.w * 8 + p.c * 4 + p.j, code);
    }
    EXPECT_EQ(found, 15);
    CfKindProps p;
    for (int kind = 0; kind < 256; kind++) {
        bool listed = false;
        for (auto &k : kinds) listed |= k.second == kind;
        EXPECT_EQ(cf_kind_decode(kind, &p), listed ? 0 : -1) << "kind " << kind;
    }
    EXPECT_EQ(cf_kind_encode(0, 1, 0, 4), -1);
}

TEST(CfKind, Layouts) {
    struct Case {
        int kind, ext, expected, lock, trailer, min_length;
    } cases[] = {
        {9, 0, 72, 64, 0, 72},   {9, 1, 256, 64, 0, 96},  {14, 0, 256, 64, 80, 96},
        {1, 0, 52, 44, 0, 52},   {13, 0, 144, 44, 44, 64}, {2, 0, 52, 44, 0, 52},
        {6, 0, 52, 44, 0, 52},   {1, 1, 52, 44, 0, 52},
    };
    for (const Case &c : cases) {
        CfLayout l;
        EXPECT_EQ(cf_layout_for_kind(c.kind, c.ext, &l), c.expected) << c.kind;
        EXPECT_EQ(l.lock_offset, c.lock);
        EXPECT_EQ(l.trailer, c.trailer);
        EXPECT_EQ(cf_min_file_length(c.kind, c.ext), c.min_length);
    }
    CfLayout l;
    EXPECT_EQ(cf_layout_for_kind(CF_KIND_NASCENT, 0, &l), -1);
    EXPECT_EQ(cf_layout_for_kind(0, 0, &l), -1);
}

// A synthetic header image of an extended 64-bit file in machine order.
CompFileHeader sample_header() {
    CompFileHeader h{};
    h.bytes[HO_MAGIC] = CF_MAGIC;
    h.bytes[HO_KIND] = 14;
    h.bytes[HO_VERSION] = CF_VERSION;
    h.bytes[HO_ARCH] = CF_ARCH_FLAGS;
    h.bytes[HO_DEPTH] = 2;
    hdr_set_u32(&h, HO_INDEX_BASE, 1);
    hdr_set_u32(&h, HO_FIRST, 3);
    hdr_set_u32(&h, HO_NEXT, 7);
    hdr_set_u64(&h, HO_INDEX_ROOT, 0x1122334455667788ull);
    hdr_set_u32(&h, HO_OWNER, 5u << 4 | CF_ARCH_CODE);
    hdr_set_u64(&h, HO_HEADER_LEN, 256);
    hdr_set_u32(&h, HO_JOURNAL_MARK, 0xA1B2C3D4);
    hdr_set_u64(&h, 136, 0x0102030405060708ull);
    hdr_set_u64(&h, 152, 0x0807060504030201ull);
    hdr_set_u64(&h, HO_CREATOR, 5);
    hdr_set_u32(&h, HO_PROP_FLAGS, 1);
    return h;
}

TEST(CfByteOrder, SwapBothWays) {
    CompFileHeader h = sample_header(), f = h;
    tie_header_swap(&f, 0, 1);
    // Towards the file: words reversed; the owner rotated right by four bits, then reversed.
    EXPECT_EQ(hdr_u32(&f, HO_NEXT), 0x07000000u);
    EXPECT_EQ(hdr_u64(&f, HO_INDEX_ROOT), 0x8877665544332211ull);
    EXPECT_EQ(hdr_u64(&f, HO_HEADER_LEN), 1ull << 48) << "256 is 00 01 00 ... reversed";
    EXPECT_EQ(hdr_u32(&f, HO_OWNER), __builtin_bswap32(0xC0000005u));
    EXPECT_EQ(hdr_u32(&f, HO_JOURNAL_MARK), 0xA1B2C3D4u) << "offset 96 is never converted";
    EXPECT_EQ(hdr_u64(&f, 136), 0x0102030405060708ull);
    EXPECT_EQ(hdr_u64(&f, 152), 0x0807060504030201ull);
    EXPECT_EQ(hdr_u32(&f, HO_PROP_FLAGS), 0x01000000u);
    tie_header_swap(&f, 1, 1);
    EXPECT_EQ(memcmp(f.bytes, h.bytes, CF_IMAGE), 0) << "the round trip gives the image back";
    // A basic header leaves the extended fields alone.
    CompFileHeader b = sample_header();
    tie_header_swap(&b, 0, 0);
    EXPECT_EQ(hdr_u64(&b, HO_HEADER_LEN), 256u);
}

TEST(CfByteOrder, ProbeOldLayouts) {
    struct Case {
        uint8_t b4, b6, b7;
        uint32_t word8;
        int result, old_layout;
    } cases[] = {
        {0, 0xA4, 0, 5, 0, 0},          {0, 0x24, 0, 5, 1, 0},
        {2, 0, 0, 1, 0, 1},             {0, 0, 2, 0x01000000, 1, 1},
        {0, 0, 0, 1, 0, 1},             {0, 0, 0, 0x01000000, 1, 1},
        {0, 0, 0, 2, -1, 1},
    };
    for (const Case &c : cases) {
        uint8_t image[16] = {CF_MAGIC, 1};
        image[4] = c.b4;
        image[6] = c.b6;
        image[7] = c.b7;
        memcpy(image + 8, &c.word8, 4);
        int old = -1;
        EXPECT_EQ(cf_byte_order_probe(image, &old), c.result) << (int)c.b4 << " " << c.word8;
        EXPECT_EQ(old, c.old_layout);
        if (c.b4) {
            EXPECT_EQ(image[7], c.b4) << "the depth moves to byte 7";
        }
    }
}

TEST(CfByteOrder, WidenAndNarrowThirtyTwoBitHeaders) {
    for (int swapped = 0; swapped < 2; swapped++) {
        uint8_t narrow[144] = {CF_MAGIC, 13};
        auto put = [&](int at, uint32_t v) {
            if (swapped) v = __builtin_bswap32(v);
            memcpy(narrow + at, &v, 4);
        };
        put(4, 3);              // the depth word
        put(8, 1);              // index_base
        put(16, 9);             // next
        put(20, 0x1000);        // index_root
        put(40, 0xFFFFFFFF);    // size_limit: none
        put(48, swapped ? (0xE << 28 | 7) : (7u << 4 | 0xE));  // owner 7, code 0xE
        put(60, 144);           // header_len
        CompFileHeader h;
        cf_header_widen(narrow, &h, swapped);
        EXPECT_EQ(h.bytes[HO_DEPTH], 3);
        EXPECT_EQ(hdr_u32(&h, HO_NEXT), 9u);
        EXPECT_EQ(hdr_u64(&h, HO_INDEX_ROOT), 0x1000u);
        EXPECT_EQ(hdr_u64(&h, HO_SIZE_LIMIT), ~0ull) << "all ones stay all ones";
        EXPECT_EQ(hdr_u32(&h, HO_OWNER), 7u << 4 | 0xE);
        EXPECT_EQ(hdr_u64(&h, HO_HEADER_LEN), 144u);
        EXPECT_EQ(h.bytes[HO_ARCH], 0x82) << "the flags of architecture code 0xE";
        uint8_t back[144];
        cf_header_narrow(&h, back, swapped);
        EXPECT_EQ(memcmp(back, narrow, 144), 0) << "swapped " << swapped;
    }
    // A flags byte of its own loses bits 2 and 5 on the way in.
    uint8_t narrow[144] = {CF_MAGIC, 1, 0, 0, 0, 0, 0xA4, 1};
    CompFileHeader h;
    cf_header_widen(narrow, &h, 0);
    EXPECT_EQ(h.bytes[HO_ARCH], 0x80);
    EXPECT_EQ(h.bytes[HO_DEPTH], 1);
}

TEST(CfChecksum, SumsWorkedFromTheAlgorithm) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool all_ones;
        uint32_t sum;
    } cases[] = {
        {{}, false, 0xFFFFFFFF},
        {{0, 1, 2, 3}, false, 0x02050204},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, false, 0xE1EB9195},
        {{0xFF, 0xFF, 0xFF, 0xFF}, true, 0xFFFCFFFE},
    };
    for (const Case &c : cases) {
        CksState s;
        if (c.all_ones) s.sum1 = s.sum2 = 0xFFFFFFFF;
        cks_update(&s, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(cks_value(&s), c.sum) << c.bytes.size();
    }
    // Both sums fold before the 181st group: 182 groups differ from an unfolded sum.
    std::vector<uint8_t> groups;
    for (int i = 0; i < 400; i++) groups.insert(groups.end(), {0x12, 0x34, 0xFE, 0xDC});
    CksState a;
    cks_update(&a, groups.data(), 182 * 4);
    EXPECT_EQ(cks_value(&a), 0x35492222u);
    CksState b;
    cks_update(&b, groups.data(), 400 * 4);
    EXPECT_EQ(cks_value(&b), 0x1C07AAAAu);
    // Pieces of a block make one pass.
    std::vector<uint8_t> block;
    for (int r = 0; r < 3; r++)
        for (int i = 0; i < 256; i++) block.push_back((uint8_t)i);
    CksState whole, pieces;
    cks_update(&whole, block.data(), block.size());
    cks_update(&pieces, block.data(), 4);
    cks_update(&pieces, block.data() + 4, block.size() - 4);
    EXPECT_EQ(cks_value(&whole), 0x600040BFu);
    EXPECT_EQ(cks_value(&pieces), 0x600040BFu);
}

TEST(CfChecksum, PieceNotAMultipleOfFour) {
    testheap_init();
    CksState s;
    uint8_t bytes[6] = {};
    AplErr e = apl_catch([&] { cks_update(&s, bytes, 6); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, 26u);
    EXPECT_EQ(e.detail, CFD_CHECKSUM_LENGTH);
}

}  // namespace

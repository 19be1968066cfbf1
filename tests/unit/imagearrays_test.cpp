// Image arrays and packed DIBs both ways: the pixels of the DIBs read back through the image
// decoder, for CBits (alpha from the top byte) and for Bits at 1, 4 and 8 bits with and without a
// CMap; a table of round trips and of the depths and bit fields read back; colour counts and
// masks; the refusals of bad arrays and colour counts; .BMP files read and written. Every case
// leaves no block or drawing object alive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "controls/pictures/dib.h"
#include "controls/pictures/imagearrays.h"
#include "controls/pictures/picfiles.h"
#include "host/draw/image.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "memory/pockutil.h"
#include "dibtest.h"
#include "testheap.h"

namespace {

struct ImageArrays : ::testing::Test {
    size_t blocks = 0, objects = 0;
    void SetUp() override {
        testheap_init(1 << 22);
        testheap_make_constants();
        blocks = qw_global_count();
        objects = qw_gdi_live_objects();
    }
    void TearDown() override {
        EXPECT_EQ(qw_global_count(), blocks);
        EXPECT_EQ(qw_gdi_live_objects(), objects);
        testheap_free();
    }
    // The item values of a numeric array, as doubles, and its element type.
    static std::vector<double> items(Word v, int *type = nullptr) {
        std::vector<double> out;
        const Word *a = ws_ptr(v);
        if (type) *type = ws_elem_type(a);
        for (Word i = 0, n = ws_array_count(a); i < n; i++) out.push_back(pk_item_as_double(a, (int64_t)i, -1));
        return out;
    }
    // A DIB of width × height at bits from raw rows given top row first, with a table or masks.
    static QwGlobal raw_dib(int32_t w, int32_t h, uint32_t bits, const std::vector<uint8_t> &rows_top_first,
                            const std::vector<uint32_t> &masks = {}, uint32_t colours = 0) {
        uint8_t *d;
        size_t extra = masks.empty() ? 0 : 12;
        uint32_t row = dib_row_length(w, bits);
        QwGlobal block = dib_alloc(40 + 4 * (size_t)colours + extra + (size_t)row * h + 4, w, h, 1, bits);
        d = static_cast<uint8_t *>(qw_global_lock(block));
        if (!masks.empty()) {
            uint32_t three = 3;
            memcpy(d + 16, &three, 4);
            memcpy(d + 40, masks.data(), 12);
        }
        for (int32_t y = 0; y < h; y++)
            memcpy(d + 40 + 4 * (size_t)colours + extra + (size_t)(h - 1 - y) * row, &rows_top_first[(size_t)y * row], row);
        qw_global_unlock(block);
        return block;
    }
    static Word matrix(int type, Word rows, Word cols, std::vector<double> values) {
        Word *m = pk_alloc_matrix(type, rows, cols);
        for (Word i = 0; i < rows * cols; i++) {
            double v = values[i % values.size()];
            switch (type) {
            case ET_BOOL:
                if (v) reinterpret_cast<uint8_t *>(ws_array_data(m))[i / 8] |= (uint8_t)(0x80 >> (i % 8));
                else reinterpret_cast<uint8_t *>(ws_array_data(m))[i / 8] &= (uint8_t)~(0x80 >> (i % 8));
                break;
            case ET_INT8: reinterpret_cast<int8_t *>(ws_array_data(m))[i] = (int8_t)v; break;
            case ET_INT16: reinterpret_cast<int16_t *>(ws_array_data(m))[i] = (int16_t)v; break;
            case ET_INT32: reinterpret_cast<int32_t *>(ws_array_data(m))[i] = (int32_t)v; break;
            default: reinterpret_cast<double *>(ws_array_data(m))[i] = v; break;
            }
        }
        return ws_word(m);
    }
    // The pixels (0xAARRGGBB, top row first) of a block, which is freed; empty when it does not
    // decode.
    static std::vector<uint32_t> pixels(QwGlobal block, int *bits = nullptr) {
        std::vector<uint32_t> out = dibtest_pixels(block, bits);
        qw_global_free(block);
        return out;
    }
};

TEST_F(ImageArrays, CBitsBecomeOpaqueColoursAndTheTopByteTheirTransparency) {
    Word c = matrix(ET_DOUBLE, 2, 2, {255, 65280, 16711680, 4294967295.0});
    int bits = 0;
    std::vector<uint32_t> p = pixels(bmp_cbits_to_dib(c), &bits);
    EXPECT_EQ(bits, 32);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], 0xFF0000FFu);  // top row first, blue
    EXPECT_EQ(p[1], 0xFF00FF00u);
    EXPECT_EQ(p[2], 0xFFFF0000u);
    EXPECT_EQ(p[3] & 0xFF000000u, 0u);  // fully transparent
    Word chars = ws_word(pk_vector_from_wstr(u"ab"));
    EXPECT_EQ(apl_catch([&] { bmp_cbits_to_dib(chars); }).number, (uint32_t)EN_DOMAIN);
}

TEST_F(ImageArrays, BitsIndexTheCMapAtEachDepth) {
    Word cmap = matrix(ET_INT16, 3, 3, {0, 0, 0, 255, 255, 255, 255, 0, 0});
    const struct {
        int type;
        uint32_t colours;
        int depth;
    } cases[] = {{ET_BOOL, 2, 1}, {ET_INT16, 2, 4}, {ET_INT16, 16, 4}, {ET_INT16, 256, 8}};
    for (const auto &k : cases) {
        // Three columns: odd widths exercise the nibble and bit packing.
        Word b = matrix(k.type, 2, 3, k.type == ET_BOOL ? std::vector<double>{0, 1, 1, 1, 0, 0}
                                                         : std::vector<double>{0, 1, 2, 2, 1, 0});
        int bits = 0;
        std::vector<uint32_t> p = pixels(bmp_bits_to_dib(b, cmap, k.colours), &bits);
        EXPECT_EQ(bits, k.depth) << k.colours;
        ASSERT_EQ(p.size(), 6u);
        uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, red = 0xFFFF0000u;
        std::vector<uint32_t> want = k.type == ET_BOOL ? std::vector<uint32_t>{black, white, white, white, black, black}
                                                       : std::vector<uint32_t>{black, white, red, red, white, black};
        for (auto &w : want) w &= 0xFFFFFFu;
        for (auto &g : p) g &= 0xFFFFFFu;
        EXPECT_EQ(p, want) << k.colours;
    }
    // Without a CMap the first two colours are black and white.
    std::vector<uint32_t> bw = pixels(bmp_bits_to_dib(matrix(ET_INT16, 1, 2, {1, 0}), 0, 16));
    ASSERT_EQ(bw.size(), 2u);
    EXPECT_EQ(bw[0] & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(bw[1] & 0xFFFFFFu, 0u);
    Word b = matrix(ET_INT16, 1, 1, {0});
    EXPECT_EQ(apl_catch([&] { bmp_bits_to_dib(b, cmap, 3); }).number, (uint32_t)EN_DOMAIN);
}

// A file of a 124-byte header reads with its pixels intact and a 40-byte header; written back it
// is a 40-byte one. A file not starting with "BM" is not a bitmap.
TEST_F(ImageArrays, BmpFilesReadAnyHeaderLengthAndWriteFortyBytes) {
    char dir[] = "/tmp/qbmpXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string big = std::string(dir) + "/big.bmp", out = std::string(dir) + "/out.bmp", bad = std::string(dir) + "/bad.bmp";
    // 2 by 1, 32 bits: blue then red, a 124-byte header.
    std::string bytes(14 + 124 + 8, '\0');
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); };
    bytes[0] = 'B', bytes[1] = 'M';
    put32(2, (uint32_t)bytes.size());
    put32(10, 14 + 124);
    put32(14, 124);
    put32(18, 2);
    put32(22, 1);
    bytes[26] = 1;
    bytes[28] = 32;
    put32(138, 0xFF0000FFu);
    put32(142, 0xFFFF0000u);
    FILE *f = fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    QwGlobal block = 0;
    ASSERT_EQ(bmp_read_bmp_file(open(big.c_str(), O_RDONLY), &block), 1);
    ASSERT_TRUE(bmp_write_bmp_file(block, out.c_str()));
    std::vector<uint32_t> p = pixels(block);
    EXPECT_EQ(p, (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u}));
    QwGlobal again = 0;
    ASSERT_EQ(bmp_read_bmp_file(open(out.c_str(), O_RDONLY), &again), 1);
    const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(again));
    EXPECT_EQ(d[0], 40);
    qw_global_unlock(again);
    EXPECT_EQ(pixels(again), p);
    bytes[0] = 'X';
    f = fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    EXPECT_EQ(bmp_read_bmp_file(open(bad.c_str(), O_RDONLY), &block), -2);
    EXPECT_EQ(block, 0u);
    for (const std::string &name : {big, out, bad}) unlink(name.c_str());
    rmdir(dir);
}

TEST_F(ImageArrays, CBitsRoundTripsWithTheirAlpha) {
    Word c = matrix(ET_DOUBLE, 1, 3, {-1, 16777215, 4278190080.0});
    QwGlobal dib = bmp_cbits_to_dib(c);
    const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(dib));
    uint32_t px[3];
    memcpy(px, d + 40, 12);
    qw_global_unlock(dib);
    EXPECT_EQ(px[0], 0x00FFFFFFu);  // transparent white
    EXPECT_EQ(px[1], 0xFFFFFFFFu);  // opaque white
    EXPECT_EQ(px[2], 0x00000000u);  // transparent black
    int type = 0;
    Word back = bmp_dib_to_cbits(dib);
    EXPECT_EQ(items(back, &type), (std::vector<double>{4294967295.0, 16777215, 4278190080.0}));
    EXPECT_EQ(type, ET_DOUBLE);
    qw_global_free(dib);
    // Pictures of 24 bits or fewer read back as int32.
    QwGlobal rgb = raw_dib(2, 1, 24, {0, 0, 255, 255, 255, 255, 0, 0});
    EXPECT_EQ(items(bmp_dib_to_cbits(rgb), &type), (std::vector<double>{16711680, 16777215}));
    EXPECT_EQ(type, ET_INT32);
    qw_global_free(rgb);
}

TEST_F(ImageArrays, BitsRoundTripAtEachDepth) {
    struct Case {
        int type;
        Word rows, cols;
        std::vector<double> bits;
        Word cmap_rows;
        uint32_t colours, depth, row_bytes;
    } cases[] = {
        {ET_BOOL, 1, 1, {1}, 2, 2, 1, 4},
        {ET_BOOL, 2, 33, {1, 0, 0, 1, 1}, 2, 2, 1, 8},    // rows of 33 bits: two words each
        {ET_INT8, 1, 3, {5, 9, 15}, 16, 16, 4, 4},          // an odd last pixel in a high nibble
        {ET_INT16, 2, 5, {0, 200, 255, 17, 3}, 256, 256, 8, 8},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.depth);
        std::vector<double> rgb;
        for (Word i = 0; i < 3 * k.cmap_rows; i++) rgb.push_back((double)(i * 7 % 256));
        Word bits = matrix(k.type, k.rows, k.cols, k.bits), cmap = matrix(ET_INT16, k.cmap_rows, 3, rgb);
        EXPECT_EQ(bmp_colour_count(bits, cmap), k.colours);
        QwGlobal dib = bmp_bits_to_dib(bits, cmap, k.colours);
        DibLayout l{};
        const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(dib));
        ASSERT_TRUE(dib_layout(d, qw_global_size(dib), &l));
        EXPECT_EQ(l.bits, k.depth);
        EXPECT_EQ(l.row, k.row_bytes);
        if (k.depth == 4) {
            EXPECT_EQ(d[l.pixels + 1], 0xF0);
        }
        qw_global_unlock(dib);
        Word back_bits = 0, back_cmap = 0;
        EXPECT_EQ(bmp_dib_to_bits(dib, &back_bits, &back_cmap), k.colours);
        int type = 0, cmap_type = 0;
        std::vector<double> want = items(bits);
        EXPECT_EQ(items(back_bits, &type), want);
        EXPECT_EQ(type, k.type);
        EXPECT_EQ(items(back_cmap, &cmap_type), rgb);
        EXPECT_EQ(cmap_type, ET_INT16);
        qw_global_free(dib);
    }
    // The colour count: by the CMap's rows, else by the largest Bits value.
    EXPECT_EQ(bmp_colour_count(matrix(ET_INT16, 1, 2, {0, 15}), 0), 16u);
    EXPECT_EQ(bmp_colour_count(matrix(ET_INT16, 1, 2, {0, 16}), 0), 256u);
    EXPECT_EQ(bmp_colour_count(matrix(ET_BOOL, 1, 2, {0, 1}), 0), 2u);
    EXPECT_EQ(bmp_colour_count(0, 0), 256u);
    EXPECT_EQ(bmp_colour_count(0, matrix(ET_INT16, 2, 3, {0})), 2u);
    Word seventeen = matrix(ET_INT16, 17, 3, {0});
    EXPECT_EQ(bmp_colour_count(0, seventeen), 17u);
    Word b = matrix(ET_INT16, 1, 1, {0});
    EXPECT_EQ(apl_catch([&] { bmp_bits_to_dib(b, seventeen, bmp_colour_count(b, seventeen)); }).number, (uint32_t)EN_DOMAIN);
}

TEST_F(ImageArrays, DeepPicturesReadBackByTheirMasks) {
    struct Case {
        uint32_t bits;
        std::vector<uint8_t> row;
        std::vector<uint32_t> masks;
        std::vector<double> cbits;
    } cases[] = {
        {16, {0xFF, 0x7F, 0x00, 0x7C, 0, 0, 0, 0}, {}, {16777215, 16711680}},                 // 5-5-5
        {16, {0xFF, 0xFF, 0x1F, 0x00, 0, 0, 0, 0}, {0xF800, 0x07E0, 0x001F}, {16777215, 255}},  // 5-6-5
        {24, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0}, {0x0000FF, 0x00FF00, 0xFF0000}, {16711680, 65280}},  // red in the low byte
        {32, {0xFF, 0, 0, 0, 0, 0, 0xFF, 0}, {0x0000FF, 0x00FF00, 0xFF0000}, {16711680, 255}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.bits);
        QwGlobal dib = raw_dib(2, 1, k.bits, k.row, k.masks);
        EXPECT_EQ(items(bmp_dib_to_cbits(dib)), k.cbits);
        // Reduced to 8 bits the same colours are the table's first entries.
        QwGlobal eight = dib_to_8bit(dib);
        ASSERT_NE(eight, 0u);
        uint32_t table[256];
        ASSERT_EQ(dib_get_colors(eight, table), 256);
        EXPECT_EQ((double)table[0], k.cbits[0]);
        EXPECT_EQ((double)table[1], k.cbits[1]);
        qw_global_free(eight);
        qw_global_free(dib);
    }
    // 300 colours at 24 bits: no 8-bit picture, so a device bitmap of them has CBits and no Bits.
    std::vector<uint8_t> row(300 * 3);
    for (int i = 0; i < 300; i++) row[3 * (size_t)i] = (uint8_t)i, row[3 * (size_t)i + 1] = (uint8_t)(i >> 8);
    QwGlobal many = raw_dib(300, 1, 24, row);
    EXPECT_EQ(dib_to_8bit(many), 0u);
    QwGdiObj bm = dib_colour_bitmap(many);
    Word first = 0, second = 0;
    EXPECT_TRUE(bmp_bitmap_to_arrays(bm, true, false, &first, &second));
    EXPECT_EQ(first, 0u);
    EXPECT_TRUE(bmp_bitmap_to_arrays(bm, true, true, &first, &second));
    ASSERT_NE(first, 0u);
    EXPECT_EQ(ws_array_count(ws_ptr(first)), 300);
    qw_delete_object(bm);
    qw_global_free(many);
}

TEST_F(ImageArrays, MasksAndTheirRefusals) {
    Word mask = matrix(ET_BOOL, 2, 33, {1, 0, 0});
    QwGlobal rows = bmp_mask_to_dib(mask, 33, 2);
    ASSERT_EQ(qw_global_size(rows), 16u);  // two rows of 8 bytes
    const uint8_t *m = static_cast<const uint8_t *>(qw_global_lock(rows));
    EXPECT_EQ(m[8], 0x92);  // the top row is the last: 1 0 0 1 0 0 1 0
    qw_global_unlock(rows);
    qw_global_free(rows);
    QwGlobal none = bmp_mask_to_dib(0, 16, 16);
    EXPECT_EQ(qw_global_size(none), 64u);
    qw_global_free(none);
    EXPECT_EQ(apl_catch([&] { bmp_mask_to_dib(matrix(ET_INT16, 2, 2, {0, 2}), 2, 2); }).number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(apl_catch([&] { bmp_mask_to_dib(matrix(ET_BOOL, 2, 3, {0}), 2, 2); }).number, (uint32_t)EN_LENGTH);
}

}  // namespace

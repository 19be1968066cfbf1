// A Bitmap's picture built from its arrays: the pixels of the packed DIBs read back through
// the image decoder, for CBits (alpha from the top byte) and for Bits at 1, 4 and 8 bits with
// and without a CMap; the refusals of bad arrays and colour counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gui/create/bitmapimage.h"
#include "host/draw/image.h"
#include "memory/pockutil.h"
#include "testheap.h"

namespace {

struct BitmapImage : ::testing::Test {
    void SetUp() override {
        testheap_init(1 << 20);
        testheap_make_constants();
    }
    void TearDown() override { testheap_free(); }
    static Word matrix(int type, Word rows, Word cols, std::vector<double> values) {
        Word *m = pk_alloc_matrix(type, rows, cols);
        for (Word i = 0; i < rows * cols; i++) {
            double v = values[i % values.size()];
            switch (type) {
            case ET_BOOL:
                if (v) reinterpret_cast<uint8_t *>(ws_array_data(m))[i / 8] |= (uint8_t)(0x80 >> (i % 8));
                else reinterpret_cast<uint8_t *>(ws_array_data(m))[i / 8] &= (uint8_t)~(0x80 >> (i % 8));
                break;
            case ET_INT16: reinterpret_cast<int16_t *>(ws_array_data(m))[i] = (int16_t)v; break;
            case ET_INT32: reinterpret_cast<int32_t *>(ws_array_data(m))[i] = (int32_t)v; break;
            default: reinterpret_cast<double *>(ws_array_data(m))[i] = v; break;
            }
        }
        return ws_word(m);
    }
    // The pixels (0xAARRGGBB, top row first) of a block; empty when it does not decode.
    static std::vector<uint32_t> pixels(QwGlobal block, int *bits = nullptr) {
        std::vector<uint32_t> out;
        const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(block));
        ImagePixels p{};
        if (d && image_dib_pixels(d, qw_global_size(block), &p)) {
            out.assign(p.argb, p.argb + (size_t)p.width * p.height);
            free(p.argb);
        }
        if (d && bits) *bits = d[14];
        qw_global_unlock(block);
        qw_global_free(block);
        return out;
    }
};

TEST_F(BitmapImage, CBitsBecomeOpaqueColoursAndTheTopByteTheirTransparency) {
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

TEST_F(BitmapImage, BitsIndexTheCMapAtEachDepth) {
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

}  // namespace

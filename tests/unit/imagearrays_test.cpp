// Image arrays to packed DIBs: the pixels of the DIBs read back through the image decoder, for
// CBits (alpha from the top byte) and for Bits at 1, 4 and 8 bits with and without a CMap; the
// refusals of bad arrays and colour counts; .BMP files read and written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "controls/pictures/imagearrays.h"
#include "controls/pictures/picfiles.h"
#include "host/draw/image.h"
#include "memory/pockutil.h"
#include "testheap.h"

namespace {

struct ImageArrays : ::testing::Test {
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

}  // namespace

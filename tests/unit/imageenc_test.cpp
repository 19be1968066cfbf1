// The PNG and GIF encoders of bitmap blocks: PNG read back by cairo's reader, GIF by a small
// LZW decoder here; palettes, the colour cube, the clear code of a full table, and headers that
// do not describe their block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/draw/image.h"
#include "pngread.h"

namespace {

// A packed bitmap: header, colour table, rows bottom-up, each padded to 4 bytes. px holds the
// pixels top row first: 0xRRGGBB, or an index for bit counts up to 8, or 0xAARRGGBB for 32.
std::vector<uint8_t> imageenc_dib(int w, int h, int bits, const std::vector<uint32_t> &px,
                                  const std::vector<uint32_t> &table = {}) {
    size_t stride = ((size_t)w * bits + 31) / 32 * 4;
    std::vector<uint8_t> d(40 + table.size() * 4 + stride * h, 0);
    auto put32 = [&d](size_t at, uint32_t v) { memcpy(&d[at], &v, 4); };
    put32(0, 40);
    put32(4, (uint32_t)w);
    put32(8, (uint32_t)h);
    d[12] = 1;
    d[14] = (uint8_t)bits;
    put32(32, (uint32_t)table.size());
    for (size_t i = 0; i < table.size(); i++) put32(40 + 4 * i, table[i]);
    uint8_t *rows = d.data() + 40 + table.size() * 4;
    for (int y = 0; y < h; y++) {
        uint8_t *r = rows + stride * (h - 1 - y);
        for (int x = 0; x < w; x++) {
            uint32_t v = px[(size_t)y * w + x];
            if (bits == 24) r[3 * x] = (uint8_t)v, r[3 * x + 1] = (uint8_t)(v >> 8), r[3 * x + 2] = (uint8_t)(v >> 16);
            else if (bits == 32) memcpy(r + 4 * x, &v, 4);
            else r[x * bits / 8] |= (uint8_t)(v << (8 - bits - x * bits % 8));
        }
    }
    return d;
}

std::vector<uint8_t> imageenc_encode(int format, const std::vector<uint8_t> &dib) {
    size_t n = 0;
    uint8_t *b = image_encode(format, dib.data(), dib.size(), &n);
    std::vector<uint8_t> out(b, b + n);
    free(b);
    return out;
}

// The pixels (0xRRGGBB) of a one-image GIF with a global table, by the decoder of the format.
std::vector<uint32_t> imageenc_read_gif(const std::vector<uint8_t> &g, int *w, int *h) {
    std::vector<uint32_t> out;
    if (g.size() < 13 || memcmp(g.data(), "GIF89a", 6) != 0) return out;
    *w = g[6] | g[7] << 8;
    *h = g[8] | g[9] << 8;
    size_t colours = (size_t)2 << (g[10] & 7), at = 13;
    std::vector<uint32_t> table;
    for (size_t i = 0; i < colours; i++, at += 3) table.push_back((uint32_t)g[at] << 16 | g[at + 1] << 8 | g[at + 2]);
    if (g[at] != 0x2C) return out;
    at += 10;
    int min = g[at++];
    std::vector<uint8_t> data;
    while (g[at]) {
        data.insert(data.end(), g.begin() + (ptrdiff_t)at + 1, g.begin() + (ptrdiff_t)(at + 1 + g[at]));
        at += 1 + g[at];
    }
    EXPECT_EQ(g[at + 1], 0x3B) << "the trailer";
    size_t bit = 0;
    auto read = [&](int width) {
        uint32_t v = 0;
        for (int k = 0; k < width; k++, bit++)
            if (bit / 8 < data.size() && (data[bit / 8] >> (bit % 8) & 1)) v |= 1u << k;
        return v;
    };
    const uint32_t clear = 1u << min, end = clear + 1;
    std::vector<std::vector<uint8_t>> dict;
    int width = min + 1;
    int prev = -1;
    auto reset = [&] {
        dict.assign(end + 1, {});
        for (uint32_t i = 0; i < clear; i++) dict[i] = {(uint8_t)i};
        width = min + 1;
        prev = -1;
    };
    reset();
    for (;;) {
        if (bit >= data.size() * 8) return {};
        uint32_t code = read(width);
        if (code == clear) {
            reset();
            continue;
        }
        if (code == end) break;
        std::vector<uint8_t> entry;
        if (prev < 0) {
            entry = dict[code];
        } else {
            if (code < dict.size()) entry = dict[code];
            else if (code == dict.size()) entry = dict[prev], entry.push_back(dict[prev][0]);
            else return {};
            if (dict.size() < 4096) {
                std::vector<uint8_t> added = dict[prev];
                added.push_back(entry[0]);
                dict.push_back(added);
            }
            if (dict.size() == (1u << width) && width < 12) width++;
        }
        for (uint8_t i : entry) out.push_back(table[i]);
        prev = (int)code;
    }
    return out;
}

TEST(ImageEnc, PngOfA24BitBitmapReadsBack) {
    std::vector<uint32_t> px = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    std::vector<uint8_t> png = imageenc_encode(IMAGE_PNG, imageenc_dib(2, 2, 24, px));
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(std::vector<int8_t>(png.begin(), png.begin() + 4), (std::vector<int8_t>{-119, 80, 78, 71}));
    int w = 0, h = 0;
    std::vector<uint32_t> back = png_read_pixels(png, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    ASSERT_EQ(back.size(), 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(back[i], 0xFF000000u | px[i]) << "pixel " << i << ", top row first";
    EXPECT_EQ(png[25], 2) << "RGB";
}

TEST(ImageEnc, PngKeepsTheAlphaOf32BitPixels) {
    std::vector<uint32_t> px = {0xFF102030, 0x00000000, 0x80FFFFFF, 0xFF000000};
    std::vector<uint8_t> png = imageenc_encode(IMAGE_PNG, imageenc_dib(2, 2, 32, px));
    ASSERT_GE(png.size(), 26u);
    EXPECT_EQ(png[25], 6) << "RGBA";
    int w = 0, h = 0;
    std::vector<uint32_t> back = png_read_pixels(png, &w, &h);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0], 0xFF102030u);
    EXPECT_EQ(back[1] >> 24, 0u);
    EXPECT_EQ(back[2] >> 24, 0x80u);
    // Alpha bytes all 0: the bytes are plain RGB.
    EXPECT_EQ(imageenc_encode(IMAGE_PNG, imageenc_dib(1, 1, 32, {0x00ABCDEF}))[25], 2);
}

TEST(ImageEnc, GifOfPaletteBitmapsDecodes) {
    struct Case {
        int w, h, bits;
        std::vector<uint32_t> px, table;
    };
    const std::vector<uint32_t> table4 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const Case cases[] = {
        {3, 2, 8, {0, 1, 2, 3, 4, 1}, table4},
        {9, 3, 1, {0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0x112233, 0xAABBCC}},
        {5, 1, 4, {4, 3, 2, 1, 0}, table4},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> gif = imageenc_encode(IMAGE_GIF, imageenc_dib(c.w, c.h, c.bits, c.px, c.table));
        int w = 0, h = 0;
        std::vector<uint32_t> back = imageenc_read_gif(gif, &w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        std::vector<uint32_t> want;
        for (uint32_t i : c.px) want.push_back(c.table[i] & 0xFFFFFF);
        EXPECT_EQ(back, want) << c.bits << "-bit";
    }
}

// 128×128 pixels of 256 colours in a scrambled order fill the string table several times over:
// the clear codes come back right.
TEST(ImageEnc, GifPastAFullTable) {
    std::vector<uint32_t> table, px;
    for (uint32_t i = 0; i < 256; i++) table.push_back(i * 0x010101u ^ 0x5A3C00u);
    uint32_t x = 12345;
    for (int i = 0; i < 128 * 128; i++) {
        x = x * 1103515245u + 12345u;
        px.push_back((x >> 16) & 0xFF);
    }
    std::vector<uint8_t> gif = imageenc_encode(IMAGE_GIF, imageenc_dib(128, 128, 8, px, table));
    int w = 0, h = 0;
    std::vector<uint32_t> back = imageenc_read_gif(gif, &w, &h);
    ASSERT_EQ(back.size(), px.size());
    for (size_t i = 0; i < px.size(); i++)
        if (back[i] != table[px[i]]) FAIL() << "pixel " << i;
}

TEST(ImageEnc, GifOfManyColoursUsesTheCube) {
    std::vector<uint32_t> px;
    for (uint32_t i = 0; i < 300; i++) px.push_back(i * 0x030507u & 0xFFFFFF);
    std::vector<uint8_t> gif = imageenc_encode(IMAGE_GIF, imageenc_dib(20, 15, 24, px));
    int w = 0, h = 0;
    std::vector<uint32_t> back = imageenc_read_gif(gif, &w, &h);
    ASSERT_EQ(back.size(), px.size());
    auto step = [](uint32_t c) { return (c + 25) / 51 * 51; };
    for (size_t i = 0; i < px.size(); i++) {
        uint32_t c = px[i];
        uint32_t want = step(c >> 16 & 0xFF) << 16 | step(c >> 8 & 0xFF) << 8 | step(c & 0xFF);
        ASSERT_EQ(back[i], want) << "pixel " << i;
    }
}

TEST(ImageEnc, HeadersThatDoNotDescribeTheirBlock) {
    std::vector<uint8_t> good = imageenc_dib(2, 2, 24, {1, 2, 3, 4});
    struct Case {
        const char *what;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"width 0", 4, 0}, {"height 0", 8, 0}, {"bit count 7", 14, 7}, {"compression 1", 16, 1},
        {"header past the block", 0, 4000}, {"rows past the block", 8, 3}, {"a huge width", 4, 0x7FFFFFFF},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.at == 14) bad[14] = (uint8_t)c.value;
        else memcpy(&bad[c.at], &c.value, 4);
        size_t n = 1;
        EXPECT_EQ(image_encode(IMAGE_PNG, bad.data(), bad.size(), &n), nullptr) << c.what;
        EXPECT_EQ(n, 0u);
    }
    size_t n = 1;
    EXPECT_EQ(image_encode(IMAGE_GIF, good.data(), 39, &n), nullptr) << "shorter than a header";
    // A colour table that runs past the block.
    std::vector<uint8_t> table = imageenc_dib(1, 1, 8, {0}, {0x010203});
    uint32_t colours = 255;
    memcpy(&table[32], &colours, 4);
    EXPECT_EQ(image_encode(IMAGE_GIF, table.data(), table.size(), &n), nullptr);
}

}  // namespace

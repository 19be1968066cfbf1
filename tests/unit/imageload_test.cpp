// Pictures decoded from image files and bytes: PNG with its alpha (premultiplied when asked),
// JPEG through an opaque black background, GIF with a transparent index, files and bytes
// alike; and a table of cut-short and damaged files of each format that give no picture.
// Fixtures are written here with cairo, libjpeg and giflib.
#include <gtest/gtest.h>

#include <cairo.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/pictures/dib.h"
#include "controls/pictures/imageload.h"
#include "dibtest.h"
#include "pngread.h"
#include "testfiles.h"

namespace {

// A 2 × 1 PNG: red at alpha 128, then opaque blue.
std::vector<uint8_t> il_png() {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
    cairo_surface_flush(s);
    uint32_t *px = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(s));
    px[0] = 0x80800000u;  // premultiplied: red 128 at alpha 128
    px[1] = 0xFF0000FFu;
    cairo_surface_mark_dirty(s);
    std::vector<uint8_t> out = png_write_surface(s);
    cairo_surface_destroy(s);
    return out;
}

// An 8 × 8 JPEG of one colour.
std::vector<uint8_t> il_jpeg(uint8_t r, uint8_t g, uint8_t b) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = 8, c.image_height = 8, c.input_components = 3, c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(24);
    for (int x = 0; x < 8; x++) row[3 * x] = r, row[3 * x + 1] = g, row[3 * x + 2] = b;
    while (c.next_scanline < 8) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

// A GIF writer into a byte vector.
GifFileType *il_gif_open(std::vector<uint8_t> *out) {
    int error = 0;
    return EGifOpen(out, [](GifFileType *f, const GifByteType *d, int n) {
        auto *v = static_cast<std::vector<uint8_t> *>(f->UserData);
        v->insert(v->end(), d, d + n);
        return n;
    }, &error);
}

// A 3 × 2 GIF of a four-colour map (red, green, blue, white), pixels 0 1 2 / 3 0 1, with
// transparent the given index (or none).
std::vector<uint8_t> il_gif(int transparent) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType *g = il_gif_open(&out);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    ColorMapObject *map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(g, true);
    EGifPutScreenDesc(g, 3, 2, 2, 0, map);
    if (transparent >= 0) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, transparent};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    EGifPutImageDesc(g, 0, 0, 3, 2, false, nullptr);
    GifPixelType rows[2][3] = {{0, 1, 2}, {3, 0, 1}};
    for (int y = 0; y < 2; y++) EGifPutLine(g, rows[y], 3);
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
    return out;
}

// A 1 × 8 interlaced GIF whose row y has colour index y (red 30 × y): its rows stored in the
// four passes' order 0 4 2 6 1 3 5 7.
std::vector<uint8_t> il_gif_interlaced() {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType *g = il_gif_open(&out);
    GifColorType colours[8];
    for (int i = 0; i < 8; i++) colours[i] = {(GifByteType)(30 * i), 0, 0};
    ColorMapObject *map = GifMakeMapObject(8, colours);
    EGifPutScreenDesc(g, 1, 8, 3, 0, map);
    EGifPutImageDesc(g, 0, 0, 1, 8, true, nullptr);
    for (GifPixelType y : {0, 4, 2, 6, 1, 3, 5, 7}) EGifPutLine(g, &y, 1);
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
    return out;
}

struct ImageLoad : ::testing::Test {
    std::string dir;
    size_t blocks = 0;
    void SetUp() override {
        char tmpl[] = "/tmp/imageloadXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        blocks = qw_global_count();
    }
    void TearDown() override {
        EXPECT_EQ(qw_global_count(), blocks);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::u16string write(const char *name, const std::vector<uint8_t> &bytes) { return write_bytes_file(dir, name, bytes); }
    // A DIB's bit count and its pixels as stored (top row first, 32-bit words or 24-bit colours).
    static std::vector<uint32_t> stored(QwGlobal dib, uint32_t *bits) {
        std::vector<uint32_t> out;
        DibLayout l{};
        const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(dib));
        if (d && dib_layout(d, qw_global_size(dib), &l)) {
            *bits = l.bits;
            for (int32_t y = 0; y < l.height; y++)
                for (int32_t x = 0; x < l.width; x++) {
                    uint32_t v = 0;
                    memcpy(&v, d + l.pixels + (size_t)(l.height - 1 - y) * l.row + (size_t)x * (l.bits / 8), l.bits / 8);
                    out.push_back(v);
                }
        }
        qw_global_unlock(dib);
        return out;
    }
};

TEST_F(ImageLoad, EachFormatLoadsWithItsAlpha) {
    uint32_t bits = 0;
    // PNG: 32 bits with alpha, straight or premultiplied (integer division).
    std::vector<uint8_t> png = il_png();
    QwGlobal straight = image_memory_to_dib(png.data(), png.size(), false), pre = image_memory_to_dib(png.data(), png.size(), true);
    EXPECT_EQ(stored(straight, &bits), (std::vector<uint32_t>{0x80FF0000u, 0xFF0000FFu}));
    EXPECT_EQ(bits, 32u);
    EXPECT_EQ(stored(pre, &bits), (std::vector<uint32_t>{0x80800000u, 0xFF0000FFu}));
    QwGlobal from_file = image_file_to_dib(write("a.png", png).c_str(), true);
    EXPECT_EQ(stored(from_file, &bits), stored(pre, &bits));
    for (QwGlobal d : {straight, pre, from_file}) qw_global_free(d);
    // JPEG: 24 bits over opaque black.
    std::vector<uint8_t> jpeg = il_jpeg(200, 100, 50);
    QwGlobal j = image_memory_to_dib(jpeg.data(), jpeg.size(), true);
    std::vector<uint32_t> jp = stored(j, &bits);
    EXPECT_EQ(bits, 24u);
    ASSERT_EQ(jp.size(), 64u);
    EXPECT_NEAR((int)(jp[0] >> 16 & 0xFF), 200, 3);
    EXPECT_NEAR((int)(jp[0] & 0xFF), 50, 3);
    QwGlobal jf = image_file_to_dib(write("a.jpg", jpeg).c_str(), true);
    EXPECT_EQ(stored(jf, &bits), jp);
    qw_global_free(j);
    qw_global_free(jf);
    // GIF: with a transparent index 32 bits and alpha 0 there; without one 24 bits; an
    // interlaced one top row first.
    std::vector<uint8_t> gif = il_gif(1);
    QwGlobal g = image_memory_to_dib(gif.data(), gif.size(), false);
    EXPECT_EQ(stored(g, &bits), (std::vector<uint32_t>{0xFFFF0000u, 0, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u, 0}));
    EXPECT_EQ(bits, 32u);
    qw_global_free(g);
    std::vector<uint8_t> inter = il_gif_interlaced();
    QwGlobal column = image_memory_to_dib(inter.data(), inter.size(), false);
    std::vector<uint32_t> reds;
    for (int y = 0; y < 8; y++) reds.push_back((uint32_t)(30 * y) << 16);
    EXPECT_EQ(stored(column, &bits), reds);
    qw_global_free(column);
    std::vector<uint8_t> opaque = il_gif(-1);
    QwGlobal o = image_memory_to_dib(opaque.data(), opaque.size(), false);
    EXPECT_EQ(stored(o, &bits), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00}));
    EXPECT_EQ(bits, 24u);
    qw_global_free(o);
    // Nothing to read, something else, an icon file.
    EXPECT_EQ(image_file_to_dib((std::u16string(dir.begin(), dir.end()) + u"/none.png").c_str(), true), 0u);
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(image_memory_to_dib(text.data(), text.size(), true), 0u);
    EXPECT_TRUE(file_is_icon(write("i.ico", {0, 0, 1, 0, 1, 0}).c_str()));
    EXPECT_FALSE(file_is_icon(write("c.cur", {0, 0, 2, 0, 1, 0}).c_str()));
    // A size asked for: the picture drawn scaled into one of that size, in its own format.
    int32_t size[2] = {4, 2};
    GdipBitmap *scaled = gdip_load_file(write("b.gif", il_gif(-1)).c_str(), size);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->width * 10 + scaled->height, 42);
    EXPECT_EQ(scaled->format, PIXEL_FORMAT_24BPP_RGB);
    gdip_free(scaled);
}

TEST_F(ImageLoad, CutAndDamagedFilesGiveNoPicture) {
    const std::vector<uint8_t> files[] = {il_png(), il_jpeg(10, 20, 30), il_gif(2)};
    size_t tried = 0;
    for (const std::vector<uint8_t> &good : files) {
        // Every prefix short of the whole file gives none; the file with one byte changed at
        // each place may decode to another picture (JPEG and GIF carry no check sums) but is
        // never read past its end.
        for (size_t n = 0; n < good.size(); n++) {
            QwGlobal d = image_memory_to_dib(good.data(), n, true);
            EXPECT_EQ(d, 0u) << "the first " << n << " of " << good.size() << " bytes";
            if (d) qw_global_free(d);
            tried++;
        }
        for (size_t at = 0; at < good.size(); at++) {
            std::vector<uint8_t> bad = good;
            bad[at] ^= 0x5A;
            QwGlobal d = image_memory_to_dib(bad.data(), bad.size(), true);
            if (d) qw_global_free(d);
            tried++;
        }
    }
    EXPECT_GT(tried, 100u);
    // Headers that claim what the bytes do not hold give nothing.
    std::vector<uint8_t> gif = il_gif(-1);
    gif[6] = 0xFF, gif[7] = 0xFF, gif[8] = 0xFF, gif[9] = 0xFF;  // a 65535 × 65535 screen
    EXPECT_EQ(image_memory_to_dib(gif.data(), gif.size(), true), 0u);
    std::vector<uint8_t> png = il_png();
    EXPECT_EQ(image_memory_to_dib(png.data(), png.size() / 2, true), 0u);
}

}  // namespace

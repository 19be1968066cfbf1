// Picture files and the icons' arrays: .BMP files read from a table of sound, unusual and
// malformed files made here, and written with exact sizes; .ICO and .CUR files written byte for
// byte, through a channel too; icons taken apart into their arrays (a monochrome one as well)
// and their hot spots. Nothing is left alive after a case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apchan.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/imagearrays.h"
#include "controls/pictures/picfiles.h"
#include "controls/pictures/picobjects.h"
#include "dibtest.h"
#include "gui/create/create.h"
#include "guitest.h"
#include "host/draw/bitmap.h"
#include "host/draw/gdihandles.h"
#include "host/draw/icon.h"
#include "host/draw/image.h"

namespace {

void pf_put(std::vector<uint8_t> &b, size_t at, uint32_t v, size_t n = 4) {
    if (b.size() < at + n) b.resize(at + n);
    memcpy(&b[at], &v, n);
}

// A .BMP file: file header, an information header of header bytes (width, height, bits,
// compression, colours used), a table, masks (bit fields after a 40-byte header), a gap, rows.
std::vector<uint8_t> pf_bmp(uint32_t header, int32_t w, int32_t h, uint16_t bits, uint32_t compression,
                            const std::vector<uint32_t> &table, const std::vector<uint32_t> &masks, size_t gap,
                            const std::vector<uint8_t> &rows, uint32_t used = 0) {
    std::vector<uint8_t> b(14 + header, 0);
    b[0] = 'B', b[1] = 'M';
    pf_put(b, 14, header), pf_put(b, 18, (uint32_t)w), pf_put(b, 22, (uint32_t)h), pf_put(b, 26, 1, 2), pf_put(b, 28, bits, 2);
    pf_put(b, 30, compression), pf_put(b, 34, (uint32_t)rows.size()), pf_put(b, 46, used);
    if (!masks.empty() && header >= 52)
        for (size_t i = 0; i < 3; i++) pf_put(b, 54 + 4 * i, masks[i]);
    if (!masks.empty() && header < 52)
        for (uint32_t m : masks) pf_put(b, b.size(), m);
    for (uint32_t c : table) pf_put(b, b.size(), c);
    b.resize(b.size() + gap, 0xEE);
    pf_put(b, 10, (uint32_t)b.size());
    b.insert(b.end(), rows.begin(), rows.end());
    pf_put(b, 2, (uint32_t)b.size());
    return b;
}

struct PicFiles : ::testing::Test {
    std::string dir;
    size_t blocks = 0, objects = 0;
    void SetUp() override {
        guitest_begin();
        char tmpl[] = "/tmp/picfilesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        blocks = qw_global_count();
        objects = qw_gdi_live_objects();
    }
    void TearDown() override {
        EXPECT_EQ(qw_global_count(), blocks);
        EXPECT_EQ(qw_gdi_live_objects(), objects);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        guitest_end();
        gui_unregister_classes();
    }
    std::string write(const char *name, const std::vector<uint8_t> &bytes) {
        std::string path = dir + "/" + name;
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return path;
    }
    static std::vector<uint8_t> read(const std::string &path) {
        std::vector<uint8_t> out;
        FILE *f = fopen(path.c_str(), "rb");
        if (!f) return out;
        int c;
        while ((c = fgetc(f)) != EOF) out.push_back((uint8_t)c);
        fclose(f);
        return out;
    }
    static std::vector<uint32_t> pixels(QwGlobal block) { return dibtest_pixels(block); }
    static Word index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }
    static std::vector<uint32_t> errors(const std::vector<std::u16string> &lines) {
        std::vector<uint32_t> out;
        for (const HarnessError &e : harness_run(lines).errors) out.push_back(e.number);
        return out;
    }
};

TEST_F(PicFiles, BmpFilesAreReadOnlyWhereEverySizeFits) {
    const uint32_t red = 0xFF0000, blue = 0x0000FF;
    // 2 × 2, 8 bits, two table entries: rows bottom-up (0 1) then (1 0).
    std::vector<uint8_t> rows8 = {0, 1, 0, 0, 1, 0, 0, 0};
    std::vector<uint8_t> rows32 = {0xFF, 0, 0, 0, 0, 0, 0xFF, 0};  // bit fields: red in the low byte
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        int result;
        std::vector<uint32_t> top_first;
    } cases[] = {
        {"plain", pf_bmp(40, 2, 2, 8, 0, {red, blue}, {}, 0, rows8, 2), 1, {blue, red, red, blue}},
        {"a gap after the table", pf_bmp(40, 2, 2, 8, 0, {red, blue}, {}, 12, rows8, 2), 1, {blue, red, red, blue}},
        {"top-down rows", pf_bmp(40, 2, -2, 8, 0, {red, blue}, {}, 0, rows8, 2), 1, {red, blue, blue, red}},
        {"masks in a 124-byte header", pf_bmp(124, 1, 2, 32, 3, {}, {0xFF, 0xFF00, 0xFF0000}, 0, rows32), 1,
         {0x0000FF, 0xFF0000}},
        {"masks after a 40-byte header", pf_bmp(40, 1, 2, 32, 3, {}, {0xFF, 0xFF00, 0xFF0000}, 0, rows32), 1,
         {0x0000FF, 0xFF0000}},
        {"run-length rows", pf_bmp(40, 2, 2, 8, 1, {red, blue}, {}, 0, {2, 1, 0, 0, 1, 0, 1, 1, 0, 1}, 2), 1,
         {red, blue, blue, blue}},
        {"not BM", [&] { auto f = pf_bmp(40, 2, 2, 8, 0, {red, blue}, {}, 0, rows8, 2); f[0] = 'X'; return f; }(), -2, {}},
        {"more rows than the file", pf_bmp(40, 2, 3, 8, 0, {red, blue}, {}, 0, rows8, 2), -2, {}},
        {"more colours than the file", pf_bmp(40, 2, 2, 8, 0, {red, blue}, {}, 0, {}, 200), -2, {}},
        {"a table past 256", pf_bmp(40, 2, 2, 8, 0, {red, blue}, {}, 0, rows8, 300), -2, {}},
        {"a header past the file", pf_bmp(4000, 2, 2, 8, 0, {}, {}, 0, {}), -2, {}},
        {"a header of 12 bytes", pf_bmp(12, 2, 2, 8, 0, {}, {}, 0, rows8), -2, {}},
        {"no width", pf_bmp(40, 0, 2, 8, 0, {red, blue}, {}, 0, rows8, 2), -2, {}},
        {"an unknown depth", pf_bmp(40, 2, 2, 7, 0, {}, {}, 0, rows8), -2, {}},
        {"pixels inside the table", [&] { auto f = pf_bmp(40, 2, 2, 8, 0, {red, blue}, {}, 0, rows8, 2); pf_put(f, 10, 20); return f; }(), -2, {}},
        {"cut short", [&] { auto f = pf_bmp(40, 2, 2, 8, 0, {red, blue}, {}, 0, rows8, 2); f.resize(f.size() - 3); return f; }(), -2, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::string path = write("t.bmp", k.file);
        QwGlobal block = 0;
        ASSERT_EQ(bmp_read_bmp_file(open(path.c_str(), O_RDONLY), &block), k.result);
        if (k.result < 0) {
            EXPECT_EQ(block, 0u);
            continue;
        }
        std::vector<uint32_t> got = pixels(block);
        for (uint32_t &p : got) p &= 0xFFFFFF;
        EXPECT_EQ(got, k.top_first);
        // Saved back: a 40-byte header, the masks after it, no slack; and it reads the same.
        std::string out = dir + "/back.bmp";
        ASSERT_TRUE(bmp_write_bmp_file(block, out.c_str()));
        std::vector<uint8_t> f = read(out);
        uint32_t size, offset, header;
        memcpy(&size, &f[2], 4), memcpy(&offset, &f[10], 4), memcpy(&header, &f[14], 4);
        EXPECT_EQ(header, 40u);
        EXPECT_EQ(size, f.size());
        DibLayout l{};
        const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(block));
        ASSERT_TRUE(dib_layout(d, qw_global_size(block), &l));
        qw_global_unlock(block);
        EXPECT_EQ(offset, 14 + l.pixels);
        EXPECT_EQ(f.size(), 14 + l.pixels + l.image);
        QwGlobal again = 0;
        ASSERT_EQ(bmp_read_bmp_file(open(out.c_str(), O_RDONLY), &again), 1);
        EXPECT_EQ(pixels(again), pixels(block));
        qw_global_free(again);
        qw_global_free(block);
    }
    // A file that cannot be made: false, and nothing left behind.
    uint8_t *d;
    QwGlobal one = dib_new(1, 1, 24, 0, &d);
    qw_global_unlock(one);
    EXPECT_FALSE(bmp_write_bmp_file(one, (dir + "/no/such/folder/x.bmp").c_str()));
    qw_global_free(one);
}

// What a channel above 512 was given.
std::vector<uint8_t> pf_channel;
int64_t pf_channel_write(int, const void *b, size_t n) {
    pf_channel.insert(pf_channel.end(), (const uint8_t *)b, (const uint8_t *)b + n);
    return (int64_t)n;
}

TEST_F(PicFiles, IconAndCursorFilesAreWrittenByteForByte) {
    ASSERT_TRUE(harness_run({u"'I'⎕WC'Icon' ('Bits' (32 32⍴¯1+⍳16)) ('CMap' (16 3⍴⍳48)) ('KeepBits' 1)",
                             u"'S'⎕WC'Icon' ('Bits' (16 16⍴0 1)) ('KeepBits' 1)",
                             u"'C'⎕WC'Cursor' ('Bits' (8 8⍴0 1)) ('HotSpot' 3 5) ('KeepBits' 1)"})
                    .errors.empty());
    ChanHooks saved = chan_hooks;
    chan_hooks.write = pf_channel_write;
    struct Case {
        const char16_t *name;
        bool cursor;
        size_t size;
        std::vector<uint8_t> entry;  // bytes 0-21
        uint32_t mask_bytes;
    } cases[] = {
        {u"I", false, 766, {0, 0, 1, 0, 1, 0, 32, 32, 16, 0, 0, 0, 0, 0, 232, 2, 0, 0, 22, 0, 0, 0}, 128},
        {u"S", false, 22 + 40 + 8 + 64 + 64, {0, 0, 1, 0, 1, 0, 16, 16, 2, 0, 0, 0, 0, 0, 176, 0, 0, 0, 22, 0, 0, 0}, 64},
        {u"C", true, 22 + 40 + 8 + 32 + 32, {0, 0, 2, 0, 1, 0, 8, 8, 0, 0, 3, 0, 5, 0, 112, 0, 0, 0, 22, 0, 0, 0}, 32},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.size);
        pf_channel.clear();
        Word i = index(k.name);
        // Through a channel as through a file.
        ASSERT_TRUE(k.cursor ? bmp_write_cur_file(i, 600) : bmp_write_ico_file(i, 600));
        ASSERT_EQ(pf_channel.size(), k.size);
        EXPECT_EQ(std::vector<uint8_t>(pf_channel.begin(), pf_channel.begin() + 22), k.entry);
        int32_t height, bits;
        memcpy(&height, &pf_channel[22 + 8], 4);
        EXPECT_EQ(height, 2 * (int32_t)pf_channel[7]);
        uint32_t image;
        memcpy(&image, &pf_channel[22 + 20], 4);
        bits = pf_channel[22 + 14];
        EXPECT_EQ(image, dib_row_length(pf_channel[6], (uint32_t)bits) * pf_channel[7] + k.mask_bytes);
    }
    chan_hooks = saved;
    // Without Bits nothing is written.
    ASSERT_TRUE(harness_run({u"'E'⎕WC'Icon'"}).errors.empty());
    EXPECT_FALSE(bmp_write_ico_file(index(u"E"), open("/dev/null", O_WRONLY)));
    ASSERT_TRUE(harness_run({u"⎕EX'I'", u"⎕EX'S'", u"⎕EX'C'", u"⎕EX'E'", u"⍬"}).errors.empty());
}

TEST_F(PicFiles, IconsGiveBackTheirArraysAndHotSpots) {
    // A monochrome icon: no colour bitmap, a mask twice its height (AND on top, XOR below).
    std::vector<uint8_t> mono = {0xC0, 0, 0x40, 0};  // 2 × 2: AND rows 11 and 01; XOR below
    QwGdiObj both = qw_create_bitmap(2, 4, 1, 1, nullptr);
    std::vector<uint8_t> rows = {0x80, 0, 0x40, 0, 0x80, 0, 0xC0, 0};
    QwGdiObj src = qw_create_bitmap(2, 4, 1, 1, rows.data());
    QwIconInfo info{true, 0, 0, src, 0};
    QwGdiObj icon = qw_create_icon_indirect(&info);
    qw_delete_object(src);
    qw_delete_object(both);
    ASSERT_TRUE(harness_run({u"'M'⎕WC'Icon'"}).errors.empty());
    Word m = index(u"M");
    gui_rec_set_u64(gui_object_get(m), GREC_PIC_IMAGE, icon);
    bmp_icon_to_arrays(m, false);
    EXPECT_EQ(harness_shown({u"'M'⎕WG'Mask'", u"'M'⎕WG'Bits'"}), "1 0\n0 1\n1 0\n1 1\n");
    // Icons made from arrays are recorded with hot spot 16 16, cursors with their HotSpot.
    ASSERT_TRUE(harness_run({u"'I'⎕WC'Icon' ('Bits' (4 4⍴1 0)) ('KeepBits' 1)",
                             u"'C'⎕WC'Cursor' ('Bits' (4 4⍴1 0)) ('HotSpot' 1 2) ('KeepBits' 1)"})
                    .errors.empty());
    ImageLoadResult ri = bmp_icon_from_arrays(index(u"I")), rc = bmp_icon_from_arrays(index(u"C"));
    EXPECT_EQ(ri.hot_x * 100 + ri.hot_y, 1616);
    EXPECT_EQ(rc.hot_x * 100 + rc.hot_y, 102);
    QwIconInfo ci;
    ASSERT_TRUE(qw_get_icon_info((QwGdiObj)rc.handle, &ci));
    EXPECT_EQ(ci.xHotspot * 100 + ci.yHotspot, 102u);
    qw_delete_object(ci.hbmColor);
    qw_delete_object(ci.hbmMask);
    qw_destroy_icon((QwGdiObj)ri.handle);
    qw_destroy_cursor((QwGdiObj)rc.handle);
    // An icon's Mask reads back as given; arrays that are no image arrays are refused.
    ASSERT_TRUE(harness_run({u"'G'⎕WC'Icon' ('Bits' (2 3⍴0 1 2)) ('Mask' (2 3⍴1 0 1 0 0 1))"}).errors.empty());
    EXPECT_EQ(harness_shown({u"'G'⎕WG'Mask'"}), "1 0 1\n0 0 1\n");
    EXPECT_EQ(errors({u"'X'⎕WC'Bitmap' ('CBits' (2 2⍴'ab'))", u"'X'⎕WC'Icon' ('Bits' (2 2⍴0 1)) ('Mask' (2 2⍴2))",
                      u"'X'⎕WC'Icon' ('Bits' (2 2⍴300))", u"'X'⎕WC'Icon' ('Bits' (2 2⍴0 1 2 3)) ('CMap' (2 3⍴0))",
                      u"'X'⎕WC'Icon' ('Bits' (2 2 2⍴0))"}),
              (std::vector<uint32_t>{11, 11, 11, 5, 4}));
    ASSERT_TRUE(harness_run({u"⎕EX'M'", u"⎕EX'I'", u"⎕EX'C'", u"⎕EX'G'", u"⍬"}).errors.empty());
}

}  // namespace

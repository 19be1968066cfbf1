// The Clipboard object's picture formats against qwin's clipboard: what each property places
// (read back by the test as another program would), and what it reads of formats that a partner
// window of the test's own places the way another program does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "controls/pictures/dib.h"
#include "controls/pictures/metafile.h"
#include "guitest.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/gdihandles.h"
#include "host/draw/metafile.h"
#include "host/draw/palette.h"
#include "host/draw/shapes.h"
#include "host/window/clipboard.h"

namespace {

struct ClipObj : ::testing::Test {
    QwHwnd partner = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'C'⎕WC'Clipboard'"});
        partner = qw_create_window(0, u"STATIC", u"", 0, 0, 0, 0, 0, 0, 0, 0);
    }
    void TearDown() override {
        qw_destroy_window(partner);
        guitest_end();
    }
    // The partner empties the clipboard and places these formats.
    void offer(const std::vector<std::pair<uint32_t, uint64_t>> &formats) {
        ASSERT_TRUE(qw_open_clipboard(partner));
        qw_empty_clipboard();
        for (auto [format, data] : formats) ASSERT_NE(qw_set_clipboard_data(format, (QwGlobal)data), 0u);
        qw_close_clipboard();
    }
    // The formats on the clipboard, in its order, as the partner sees them.
    std::vector<uint32_t> formats() {
        std::vector<uint32_t> out;
        EXPECT_TRUE(qw_open_clipboard(partner));
        for (uint32_t f = qw_enum_clipboard_formats(0); f; f = qw_enum_clipboard_formats(f)) out.push_back(f);
        qw_close_clipboard();
        return out;
    }
    // The bits per pixel of the CF_BITMAP placed, 0 for none.
    int bitmap_depth() {
        EXPECT_TRUE(qw_open_clipboard(partner));
        QwGdiObj b = (QwGdiObj)qw_get_clipboard_data(CF_BITMAP);
        QwBitmap bm{};
        int depth = b && qw_get_object(b, sizeof bm, &bm) == (int32_t)sizeof bm ? bm.bmBitsPixel : 0;
        qw_close_clipboard();
        return depth;
    }
};

QwGlobal text_block(const void *bytes, size_t n) {
    QwGlobal g = qw_global_alloc(GMEM_MOVEABLE, n);
    memcpy(qw_global_lock(g), bytes, n);
    qw_global_unlock(g);
    return g;
}

// A 24-bit DIB of two colours, 4 × 2.
QwGlobal dib24() {
    uint8_t *d = nullptr;
    QwGlobal dib = dib_new(4, 2, 24, 0, &d);
    const uint8_t *bits = dib_bits(d);
    uint8_t *p = const_cast<uint8_t *>(bits);
    for (int i = 0; i < 2 * 12; i++) p[i] = i % 6 < 3 ? 0 : 255;
    qw_global_unlock(dib);
    return dib;
}

TEST_F(ClipObj, FormatsNamesEachPropertyOnce) {
    const char a[] = "ab";
    const char16_t w[] = u"ab";
    offer({{CF_UNICODETEXT, text_block(w, sizeof w)}, {CF_TEXT, text_block(a, sizeof a)}, {CF_DIB, dib24()}});
    EXPECT_EQ(guitest_run({u"'C'⎕WG'Formats'"}), " Text  Bits  CBits \n");
}

TEST_F(ClipObj, TextOfAPartnerOfferingOnlyCfText) {
    const char a[] = "a\r\nb\xe9";
    offer({{CF_TEXT, text_block(a, sizeof a)}});
    EXPECT_EQ(guitest_run({u"⍴'C'⎕WG'Text'", u"2⊃'C'⎕WG'Text'"}), "2\nbé\n");
}

// Bits from a device bitmap of a few colours are reduced to 8 bits; a 24-bit DIB has no Bits.
TEST_F(ClipObj, BitsOfABitmapWithoutADibButNoneOfA24BitDib) {
    std::vector<uint32_t> pixels = {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x0000FF, 0x0000FF, 0xFF0000, 0x00FF00};
    offer({{CF_BITMAP, qw_create_bitmap(4, 2, 1, 32, pixels.data())}});
    EXPECT_EQ(guitest_run({u"⍴'C'⎕WG'Bits'", u"≢∪,'C'⎕WG'Bits'", u"('C'⎕WG'CBits')[1;]"}),
              "2 4\n3\n16711680 16711680 65280 65280\n");
    offer({{CF_DIB, dib24()}});
    EXPECT_EQ(guitest_run({u"⍴'C'⎕WG'Bits'", u"⍴'C'⎕WG'CBits'", u"⍴'C'⎕WG'CMap'"}), "0 0\n2 4\n0 3\n");
}

// Boolean Bits a 1-bit bitmap, Bits of 200 colours an 8-bit picture, a CMap with them a
// palette too, a CMap alone only a palette.
TEST_F(ClipObj, ImageArraysPlaceTheirFormats) {
    guitest_run({u"'C'⎕WS'Bits' (2 3⍴1 0 1)"});
    EXPECT_EQ(formats(), (std::vector<uint32_t>{CF_BITMAP}));
    EXPECT_EQ(bitmap_depth(), 1);
    guitest_run({u"'C'⎕WS'Bits' (2 3⍴0 200 7)"});
    EXPECT_EQ(formats(), (std::vector<uint32_t>{CF_BITMAP}));
    EXPECT_GT(bitmap_depth(), 1);
    guitest_run({u"'C'⎕WS('Bits' (2 3⍴0 1 2))('CMap' (3 3⍴255 0 0 0 255 0 0 0 255))"});
    EXPECT_EQ(formats(), (std::vector<uint32_t>{CF_PALETTE, CF_BITMAP}));
    guitest_run({u"'C'⎕WS'CMap' (2 3⍴9 8 7 1 2 3)"});
    EXPECT_EQ(formats(), (std::vector<uint32_t>{CF_PALETTE}));
    ASSERT_TRUE(qw_open_clipboard(partner));
    QwPaletteEntry e[2];
    ASSERT_EQ(qw_get_palette_entries((QwGdiObj)qw_get_clipboard_data(CF_PALETTE), 0, 2, e), 2u);
    qw_close_clipboard();
    EXPECT_EQ(e[0].peRed * 10000 + e[0].peGreen * 100 + e[0].peBlue, 90807);
}

TEST_F(ClipObj, ABitmapObjectPlacesItsBitmapDibAndPalette) {
    guitest_run({u"'B'⎕WC'Bitmap' ('Bits' (2 3⍴0 1 2)) ('CMap' (3 3⍴255 0 0 0 255 0 0 0 255))",
                 u"'C'⎕WS'Bitmap' 'B'"});
    EXPECT_EQ(formats(), (std::vector<uint32_t>{CF_BITMAP, CF_DIB, CF_PALETTE}));
    // A true-colour picture has no palette; a name that is no Bitmap writes nothing.
    guitest_run({u"'T'⎕WC'Bitmap' ('CBits' (2 2⍴255))", u"'C'⎕WS'Picture' 'T'"});
    EXPECT_EQ(formats(), (std::vector<uint32_t>{CF_BITMAP, CF_DIB}));
    guitest_run({u"'F'⎕WC'Font' 'Arial'", u"'C'⎕WS'Bitmap' 'F'"});
    EXPECT_EQ(formats(), std::vector<uint32_t>{});
}

// The metafile picture: mapping mode, extents, and a copy of the metafile that goes with the
// clipboard's data.
TEST_F(ClipObj, AMetafileObjectPlacesAMetafilePicture) {
    guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Size' 30 40)", u"'F.M'⎕WC'Metafile'"});
    Word m = guitest_index(u"F.M");
    QwHdc dc = metafile_begin(m);
    ASSERT_NE(dc, 0u);
    qw_rectangle(dc, 1, 2, 10, 20);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(qw_meta_file_extent((QwGdiObj)metafile_finish(m), &width, &height));
    struct Case {
        const char16_t *set;
        int32_t x, y;
    } cases[] = {{u"'C'⎕WS'Metafile' 'F.M'", -width, -height}, {u"'F.M'⎕WS'RealSize' (5000 2500)", 5000, 2500}};
    for (const Case &c : cases) {
        guitest_run({c.set, u"'C'⎕WS'MetafileObj' 'F.M'"});
        ASSERT_EQ(formats(), (std::vector<uint32_t>{CF_METAFILEPICT}));
        ASSERT_TRUE(qw_open_clipboard(partner));
        QwGlobal pict = qw_get_clipboard_data(CF_METAFILEPICT);
        ASSERT_EQ(qw_global_size(pict), QW_METAFILEPICT_BYTES);
        int32_t head[3];
        uint64_t handle;
        memcpy(head, qw_global_lock(pict), sizeof head);
        memcpy(&handle, static_cast<const uint8_t *>(qw_global_lock(pict)) + 16, sizeof handle);
        qw_global_unlock(pict);
        qw_global_unlock(pict);
        EXPECT_EQ(head[0], 8) << "a recorded metafile is anisotropic";
        EXPECT_EQ(head[1], c.x);
        EXPECT_EQ(head[2], c.y);
        EXPECT_NE(handle, guitest_rec(m) ? gui_rec_u64(guitest_rec(m), GREC_METAFILE_HANDLE) : 0) << "a copy";
        EXPECT_EQ(qw_get_object_type((QwGdiObj)handle), OBJ_METAFILE);
        qw_close_clipboard();
    }
    // No pen or brush was selected into the recording: the rectangle has no pairs.
    EXPECT_EQ(guitest_run({u"2⊃⊃'C'⎕WG'Metafile'"}), " RECT  2 1  18 9 \n");
    // Emptying the clipboard deletes the copy with its block.
    size_t live = qw_gdi_live_objects();
    guitest_run({u"'C'⎕WS'Text' 'x'"});
    EXPECT_EQ(qw_gdi_live_objects(), live - 1);
}

// Held by another window: refused before anything is written; an error after the first format
// leaves what was written, the clipboard closed.
TEST_F(ClipObj, AHeldClipboardAndAFailureMidway) {
    ASSERT_TRUE(qw_open_clipboard(partner));
    HarnessRun r = harness_run({u"'C'⎕WS'Bits' (2 2⍴1)"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, (uint32_t)EN_DOMAIN);
    qw_close_clipboard();
    r = harness_run({u"'C'⎕WS('Text' 'kept')('CBits' (2 2 2⍴0))"});
    EXPECT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(qw_get_open_clipboard_window(), (QwHwnd)0);
    EXPECT_EQ(formats(), (std::vector<uint32_t>{CF_UNICODETEXT}));
}

}  // namespace

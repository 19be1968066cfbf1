// qwin's metafile records: a recording DC writes the standard header and a record per drawing
// call, with the objects, colours and modes it depends on brought up to date before it; the bytes
// made into a metafile again play the same picture record by record; blocks from outside are
// refused whole when any size in them does not fit, and short records play as nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/draw/font.h"
#include "host/draw/gdihandles.h"
#include "host/draw/metafile.h"
#include "host/draw/shapes.h"
#include "host/draw/text.h"
#include "qwtest.h"

namespace {

struct QwMetafileTest : ::testing::Test {
    QwtestCanvas canvas{};
    void SetUp() override { canvas = qwtest_canvas(64, 64); }
    void TearDown() override { qwtest_canvas_end(canvas); }
};

std::vector<uint8_t> bits_of(QwGdiObj mf) {
    std::vector<uint8_t> b(qw_get_meta_file_bits_ex(mf, 0, nullptr));
    EXPECT_EQ(qw_get_meta_file_bits_ex(mf, (uint32_t)b.size(), b.data()), b.size());
    return b;
}
uint16_t u16(const std::vector<uint8_t> &b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t> &b, size_t at) { return u16(b, at) | (uint32_t)u16(b, at + 2) << 16; }

// The functions of the records and their parameters, as the enumeration gives them.
struct Seen {
    std::vector<uint16_t> functions;
    std::vector<std::vector<int16_t>> params;
};
int32_t seen_proc(QwHdc, QwHandleTable *, const QwMetaRecord *r, int32_t, int64_t data) {
    Seen *s = reinterpret_cast<Seen *>(data);
    s->functions.push_back(r->function);
    std::vector<int16_t> p;
    for (uint32_t i = 0; i < r->params(); i++) p.push_back(r->param(i));
    s->params.push_back(p);
    return 1;
}

// A rectangle in a dashed red pen and a hatched blue brush, a line from (3, 4), and two texts.
QwGdiObj record_sample() {
    QwHdc rec = qw_create_meta_file(64, 64);
    EXPECT_NE(rec, 0u);
    QwGdiObj pen = qw_create_pen(PS_DASH, 1, QW_RGB(255, 0, 0)), brush = qw_create_hatch_brush(HS_CROSS, QW_RGB(0, 0, 255));
    QwGdiObj old_pen = qw_select_object(rec, pen), old_brush = qw_select_object(rec, brush);
    qw_rectangle(rec, 10, 20, 30, 40);
    qw_move_to_ex(rec, 3, 4, nullptr);
    qw_line_to(rec, 50, 4);
    qw_set_text_color(rec, QW_RGB(0, 128, 0));
    qw_set_bk_mode(rec, TRANSPARENT);
    qw_text_out(rec, 5, 45, u"abc", 3);
    QwRect box{1, 2, 3, 4};
    qw_ext_text_out(rec, 6, 50, ETO_OPAQUE, &box, u"xy", 2, nullptr);
    qw_select_object(rec, old_pen);
    qw_select_object(rec, old_brush);
    qw_delete_object(pen);
    qw_delete_object(brush);
    return qw_close_meta_file(rec);
}

TEST_F(QwMetafileTest, RecordingWritesTheHeaderAndOneRecordPerCallWithItsState) {
    QwGdiObj mf = record_sample();
    ASSERT_NE(mf, 0u);
    EXPECT_EQ(qw_get_object_type(mf), OBJ_METAFILE);
    std::vector<uint8_t> b = bits_of(mf);
    ASSERT_GE(b.size(), 24u);
    EXPECT_EQ(u16(b, 0), 1);
    EXPECT_EQ(u16(b, 2), 9);
    EXPECT_EQ(u16(b, 4), 0x300);
    EXPECT_EQ(u32(b, 6) * 2, b.size());
    EXPECT_EQ(u16(b, 10), 2) << "a pen and a brush at once";
    EXPECT_EQ(u32(b, b.size() - 6), 3u) << "the end record";
    Seen s;
    ASSERT_TRUE(qw_enum_meta_file(canvas.dc, mf, seen_proc, (int64_t)&s));
    std::vector<uint16_t> want = {META_CREATEPENINDIRECT, META_SELECTOBJECT, META_CREATEBRUSHINDIRECT, META_SELECTOBJECT,
                                  META_RECTANGLE, META_MOVETO, META_LINETO, META_SETTEXTCOLOR, META_SETBKMODE,
                                  META_TEXTOUT, META_EXTTEXTOUT};
    EXPECT_EQ(s.functions, want);
    EXPECT_EQ(s.params[0], (std::vector<int16_t>{PS_DASH, 1, 0, 255, 0}));
    EXPECT_EQ(s.params[2], (std::vector<int16_t>{BS_HATCHED, 0, 255, HS_CROSS}));
    EXPECT_EQ(s.params[4], (std::vector<int16_t>{40, 30, 20, 10}));
    EXPECT_EQ(s.params[5], (std::vector<int16_t>{4, 3}));
    EXPECT_EQ(s.params[9], (std::vector<int16_t>{3, 'a' | 'b' << 8, 'c', 45, 5}));
    EXPECT_EQ(s.params[10], (std::vector<int16_t>{50, 6, 2, ETO_OPAQUE, 1, 2, 3, 4, 'x' | 'y' << 8}));
    EXPECT_TRUE(qw_delete_meta_file(mf));
    EXPECT_FALSE(qw_delete_meta_file(mf)) << "a stale handle";
}

TEST_F(QwMetafileTest, BytesMadeIntoAMetafileAgainPlayTheSamePicture) {
    QwGdiObj recorded = record_sample();
    std::vector<uint8_t> b = bits_of(recorded);
    QwGdiObj copy = qw_set_meta_file_bits_ex((uint32_t)b.size(), b.data()), copied = qw_copy_meta_file(recorded);
    ASSERT_NE(copy, 0u);
    ASSERT_NE(copied, 0u);
    EXPECT_EQ(bits_of(copied), b);
    size_t live = qw_gdi_live_objects();
    QwGdiObj pen = qw_get_current_object(canvas.dc, OBJ_PEN);
    // Played record by record over white against the recording's own pixels.
    std::vector<QwColor> want, got;
    QwPoint probes[] = {{10, 20}, {29, 39}, {20, 30}, {21, 30}, {6, 4}, {49, 4}, {60, 60}};
    ASSERT_TRUE(qw_play_meta_file(canvas.dc, recorded));
    for (QwPoint p : probes) want.push_back(qw_get_pixel(canvas.dc, p.x, p.y));
    QwRect all{0, 0, 64, 64};
    qw_fill_rect(canvas.dc, &all, qw_get_stock_object(WHITE_BRUSH));
    ASSERT_TRUE(qw_play_meta_file(canvas.dc, copy));
    for (QwPoint p : probes) got.push_back(qw_get_pixel(canvas.dc, p.x, p.y));
    EXPECT_EQ(got, want);
    EXPECT_EQ(want[0], QW_RGB(255, 0, 0)) << "the pen's corner";
    EXPECT_EQ(want.back(), QW_RGB(255, 255, 255));
    EXPECT_EQ(qw_gdi_live_objects(), live) << "the playing's objects deleted";
    EXPECT_EQ(qw_get_current_object(canvas.dc, OBJ_PEN), pen) << "the DC's state restored";
    EXPECT_EQ(qw_meta_file_colours(copy), qw_meta_file_colours(recorded));
    for (QwGdiObj h : {recorded, copy, copied}) EXPECT_TRUE(qw_delete_meta_file(h));
}

TEST_F(QwMetafileTest, PlayingIntoARecordingRecordsTheRecordsAgain) {
    QwGdiObj first = record_sample();
    QwHdc rec = qw_create_meta_file(64, 64);
    ASSERT_TRUE(qw_play_meta_file(rec, first));
    qw_ellipse(rec, 1, 1, 5, 5);
    QwGdiObj second = qw_close_meta_file(rec);
    Seen s;
    ASSERT_TRUE(qw_enum_meta_file(canvas.dc, second, seen_proc, (int64_t)&s));
    size_t rects = 0, texts = 0;
    for (uint16_t f : s.functions) rects += f == META_RECTANGLE, texts += f == META_TEXTOUT || f == META_EXTTEXTOUT;
    EXPECT_EQ(rects, 1u);
    EXPECT_EQ(texts, 2u);
    EXPECT_EQ(s.functions.back(), META_ELLIPSE);
    size_t last_text = s.functions.size();
    while (last_text && s.functions[last_text - 1] != META_EXTTEXTOUT) last_text--;
    EXPECT_NE(std::find(s.functions.begin() + (ptrdiff_t)last_text, s.functions.end(), META_SELECTOBJECT), s.functions.end())
        << "the DC's own objects selected again";
    qw_delete_meta_file(first);
    qw_delete_meta_file(second);
}

// A well-formed block to damage: header, one rectangle, the end record.
std::vector<uint8_t> small_block() {
    std::vector<uint8_t> b;
    auto w16 = [&b](uint16_t v) { b.push_back((uint8_t)v), b.push_back((uint8_t)(v >> 8)); };
    auto w32 = [&](uint32_t v) { w16((uint16_t)v), w16((uint16_t)(v >> 16)); };
    w16(1), w16(9), w16(0x300), w32(9 + 7 + 3), w16(0), w32(7), w16(0);
    w32(7), w16(META_RECTANGLE), w16(8), w16(8), w16(2), w16(2);
    w32(3), w16(0);
    return b;
}

TEST_F(QwMetafileTest, BlocksFromOutsideAreCheckedWhole) {
    std::vector<uint8_t> good = small_block();
    QwGdiObj mf = qw_set_meta_file_bits_ex((uint32_t)good.size(), good.data());
    ASSERT_NE(mf, 0u);
    qw_delete_meta_file(mf);
    struct Case {
        const char *what;
        size_t at;
        uint8_t value;
        size_t cut;
    } cases[] = {
        {"type 3", 0, 3, 0},          {"header size 8", 2, 8, 0},     {"size past the block", 6, 40, 0},
        {"record of 2 words", 18, 2, 0}, {"record past the end", 18, 200, 0}, {"record of 0 words", 18, 0, 0},
        {"no end record", 32, 9, 0},  {"cut short", 0, 1, 4},          {"header only", 0, 1, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        b[c.at] = c.value;
        if (c.cut) b.resize(b.size() - c.cut);
        EXPECT_EQ(qw_set_meta_file_bits_ex((uint32_t)b.size(), b.data()), 0u);
    }
    EXPECT_EQ(qw_set_meta_file_bits_ex(0, nullptr), 0u);
}

TEST_F(QwMetafileTest, ShortRecordsPlayAsNothing) {
    // Records whose counts ask for more words than they have.
    auto record = [](uint16_t function, std::vector<uint16_t> params) {
        std::vector<uint8_t> bytes;
        uint32_t words = 3 + (uint32_t)params.size();
        for (uint16_t v : {(uint16_t)words, (uint16_t)(words >> 16), function}) bytes.push_back((uint8_t)v), bytes.push_back((uint8_t)(v >> 8));
        for (uint16_t v : params) bytes.push_back((uint8_t)v), bytes.push_back((uint8_t)(v >> 8));
        return bytes;
    };
    QwHandleTable table{{0, 0}};
    struct Case {
        uint16_t function;
        std::vector<uint16_t> params;
    } cases[] = {{META_POLYGON, {4, 1, 1, 2, 2}}, {META_POLYLINE, {0xFFFF}}, {META_TEXTOUT, {9, 0x4141, 1, 1}},
                 {META_EXTTEXTOUT, {1, 1, 3, ETO_CLIPPED, 0, 0, 5, 5}}, {META_RECTANGLE, {1, 2, 3}},
                 {META_ARC, {1, 2, 3, 4, 5, 6, 7}}, {META_CREATEPENINDIRECT, {0, 1}}, {META_SELECTOBJECT, {7}},
                 {META_DELETEOBJECT, {1}}, {META_CREATEFONTINDIRECT, {12, 0}}};
    size_t records = qwt_dc_records(canvas.dc).size();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        std::vector<uint8_t> bytes = record(c.function, c.params);
        QwMetaRecord r{bytes.data(), 3 + (uint32_t)c.params.size(), c.function};
        EXPECT_FALSE(qw_play_meta_file_record(canvas.dc, &table, &r, 2));
    }
    EXPECT_EQ(qwt_dc_records(canvas.dc).size(), records) << "nothing drawn";
    // A full table refuses a third object.
    std::vector<uint8_t> pen = record(META_CREATEPENINDIRECT, {0, 1, 0, 0, 0});
    QwMetaRecord r{pen.data(), 8, META_CREATEPENINDIRECT};
    EXPECT_TRUE(qw_play_meta_file_record(canvas.dc, &table, &r, 2));
    EXPECT_TRUE(qw_play_meta_file_record(canvas.dc, &table, &r, 2));
    size_t live = qw_gdi_live_objects();
    EXPECT_FALSE(qw_play_meta_file_record(canvas.dc, &table, &r, 2));
    EXPECT_EQ(qw_gdi_live_objects(), live);
    for (QwGdiObj h : table.objects) qw_delete_object(h);
}

}  // namespace

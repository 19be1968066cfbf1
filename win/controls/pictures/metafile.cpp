// Metafile objects recorded and played (see metafile.h).
#include "controls/pictures/metafile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controls/pictures/picfiles.h"
#include "controls/pictures/picobjects.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/geometry/rects.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/keptvals.h"
#include "gui/windows/repaint.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/image.h"
#include "host/draw/shapes.h"
#include "host/draw/text.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "host/draw/dc.h"
#include "host/draw/gdihandles.h"
#include "host/draw/metafile.h"
#include "host/draw/palette.h"
#include "host/draw/syscolor.h"

namespace {

// The recording state's first word: the recording DC while one is open (every handle is above
// 512), else the mapping mode of the metafile (1 read from a file, 8 recorded), 0 before any.
const int METAFILE_RECORDING = GREC_HEAD;
const uint32_t METAFILE_MAPPING_LAST = 0xFF, METAFILE_MAPPING_RECORDED = 8;

QwHdc metafile_open_dc(const uint8_t *r) {
    uint32_t word = gui_rec_u32(r, METAFILE_RECORDING);
    return word > METAFILE_MAPPING_LAST ? (QwHdc)word : 0;
}

uint8_t *metafile_record(Word index) {
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    return r && r[GREC_CLASS] == GC_METAFILE ? r : nullptr;
}

}  // namespace

QwHdc metafile_begin(Word index) {
    uint8_t *r = metafile_record(index);
    if (!r) return 0;
    if (QwHdc open = metafile_open_dc(r)) return open;
    // The picture's room: its parent's extent (the size the object takes when made), else the
    // screen's.
    QwRect room{0, 0, 0, 0};
    gui_object_extent(gui_parent_index(index), &room);
    int32_t w = qw_rect_width(room), h = qw_rect_height(room);
    if (w <= 0 || h <= 0) w = qw_get_system_metrics(SM_CXSCREEN), h = qw_get_system_metrics(SM_CYSCREEN);
    QwHdc dc = qw_create_meta_file(w, h);
    if (!dc) return 0;
    r = metafile_record(index);  // (nothing above moves the workspace; looked up again all the same)
    if (QwGdiObj old = (QwGdiObj)gui_rec_u64(r, GREC_METAFILE_HANDLE)) {
        qw_play_meta_file(dc, old);
        qw_delete_meta_file(old);
        gui_rec_set_u64(r, GREC_METAFILE_HANDLE, 0);
    }
    gui_rec_set_u32(r, METAFILE_RECORDING, dc);
    return dc;
}

uint64_t metafile_finish(Word index) {
    uint8_t *r = metafile_record(index);
    if (!r) return 0;
    if (QwHdc dc = metafile_open_dc(r)) {
        gui_rec_set_u64(r, GREC_METAFILE_HANDLE, qw_close_meta_file(dc));
        gui_rec_set_u32(r, METAFILE_RECORDING, METAFILE_MAPPING_RECORDED);
    }
    return gui_rec_u64(r, GREC_METAFILE_HANDLE);
}

QwGdiObj metafile_palette(QwGdiObj metafile) {
    // One entry per distinct colour, black first, as long as the palette has room.
    std::vector<QwPaletteEntry> entries{{0, 0, 0, 0}};
    for (QwColor c : qw_meta_file_colours(metafile)) {
        QwPaletteEntry e{(uint8_t)(c & 0xFF), (uint8_t)(c >> 8 & 0xFF), (uint8_t)(c >> 16 & 0xFF), 0};
        bool known = false;
        for (const QwPaletteEntry &k : entries) known |= k.peRed == e.peRed && k.peGreen == e.peGreen && k.peBlue == e.peBlue;
        if (!known && entries.size() < 256) entries.push_back(e);
    }
    return qw_create_palette(0x300, (uint16_t)entries.size(), entries.data());
}

bool metafile_play(QwHdc dc, QwGdiObj metafile) {
    int32_t colours = qw_get_device_caps(dc, RASTERCAPS) & RC_PALETTE ? qw_get_device_caps(dc, SIZEPALETTE)
                                                                      : qw_get_device_caps(dc, NUMCOLORS);
    if (colours <= 16) return qw_play_meta_file(dc, metafile);
    QwGdiObj palette = metafile_palette(metafile);
    int32_t saved = qw_save_dc(dc);
    if (palette) {
        qw_select_palette(dc, palette, false);
        qw_realize_palette(dc);
    }
    bool ok = qw_play_meta_file(dc, metafile);
    qw_restore_dc(dc, saved);
    if (palette) qw_delete_object(palette);
    return ok;
}

void gdi_play_metafile(QwHdc dc, QwGdiObj metafile, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!dc || !metafile) return;
    int32_t w = 0, h = 0;
    if (!qw_meta_file_extent(metafile, &w, &h) || w < 1 || h < 1) w = width, h = height;
    int32_t saved = qw_save_dc(dc);
    qw_set_map_mode(dc, MM_ANISOTROPIC);
    qw_set_window_org_ex(dc, 0, 0, nullptr);
    qw_set_window_ext_ex(dc, w, h, nullptr);
    qw_offset_viewport_org_ex(dc, x, y, nullptr);
    qw_set_viewport_ext_ex(dc, width, height, nullptr);
    metafile_play(dc, metafile);
    qw_restore_dc(dc, saved);
}

// ---- .WMF files ----

namespace {

const uint32_t MF_PLACEABLE_KEY = 0x9AC6CDD7u;
const size_t MF_PLACEABLE_BYTES = 22;
const uint16_t MF_UNITS_PER_INCH = 575;
const uint32_t MF_MAPPING_FILE = 1;
static const char MF_SOURCE[] = "bitmaps";
enum MfLine { MF_L_KIND = 621, MF_L_WRITE = 622, MF_L_READ = 623 };
const int MF_PIXEL_W = 4, MF_PIXEL_H = 8;  // after the recording-state word

uint16_t mf_u16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
void mf_put16(uint8_t *p, uint32_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }

std::string mf_path(Word index, int *kind) {
    char16_t wide[1024];
    const char16_t *resource_text = nullptr;
    int32_t resource_number = 0;
    *kind = gui_file_property(index, wide, u".WMF", 1024, &resource_text, &resource_number);
    return wide[0] ? image_path_utf8(wide) : std::string();
}

// The metafile of a record, with its recording finished; an empty one for an object nothing was
// drawn into yet.
QwGdiObj mf_handle(Word index) {
    if (QwGdiObj h = (QwGdiObj)metafile_finish(index)) return h;
    metafile_begin(index);
    return (QwGdiObj)metafile_finish(index);
}

}  // namespace

void mf_size_pixels(const uint8_t *header, MfFileResult *out) {
    int32_t left = (int16_t)mf_u16(header + 6), top = (int16_t)mf_u16(header + 8);
    int32_t right = (int16_t)mf_u16(header + 10), bottom = (int16_t)mf_u16(header + 12);
    uint16_t inch = mf_u16(header + 14);
    QwHdc screen = qw_get_dc(0);
    double across = (double)qw_get_device_caps(screen, HORZRES) / qw_get_device_caps(screen, HORZSIZE);
    double down = (double)qw_get_device_caps(screen, VERTRES) / qw_get_device_caps(screen, VERTSIZE);
    qw_release_dc(0, screen);
    out->pixel_width = inch ? (int32_t)((right - left) * 25.4 / inch * across) : 0;
    out->pixel_height = inch ? (int32_t)((bottom - top) * 25.4 / inch * down) : 0;
}

int mf_read_file(Word index, MfFileResult *out) {
    *out = MfFileResult{MF_MAPPING_FILE, 0, 0, 0, 10000, 10000};
    int kind = 0;
    std::string path = mf_path(index, &kind);
    if (path.empty()) return -1;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<uint8_t> f;
    bool read = bmp_read_whole_file(fd, &f);
    close(fd);
    if (!read) return -2;
    size_t at = 0;
    if (f.size() >= MF_PLACEABLE_BYTES && (mf_u16(f.data()) | (uint32_t)mf_u16(f.data() + 2) << 16) == MF_PLACEABLE_KEY) {
        const uint8_t *h = f.data();
        int32_t width = (int16_t)mf_u16(h + 10) - (int16_t)mf_u16(h + 6), height = (int16_t)mf_u16(h + 12) - (int16_t)mf_u16(h + 8);
        uint16_t inch = mf_u16(h + 14);
        if (!inch) return -2;
        out->real_width = width * 2540 / inch;
        out->real_height = height * 2540 / inch;
        mf_size_pixels(h, out);
        at = MF_PLACEABLE_BYTES;
    }
    if (f.size() - at < 2 || mf_u16(f.data() + at) > 2) return -2;
    out->handle = qw_set_meta_file_bits_ex((uint32_t)std::min<size_t>(f.size() - at, UINT32_MAX), f.data() + at);
    return out->handle ? 1 : -2;
}

// The RealSize kept (width, height in hundredths of a millimetre); false when none was given.
static bool mf_real_size(Word index, int32_t *width, int32_t *height) {
    double w = gui_kept(index, KEPT_REALSIZE_H), h = gui_kept(index, KEPT_REALSIZE_W);
    bool given = w != GUI_KEPT_NONE && h != GUI_KEPT_NONE;
    *width = given ? (int32_t)w : 0;
    *height = given ? (int32_t)h : 0;
    return given;
}

bool mf_write_file(Word index, const char *path) {
    QwGdiObj mf = mf_handle(index);
    std::vector<uint8_t> bytes(mf ? qw_get_meta_file_bits_ex(mf, 0, nullptr) : 0);
    if (bytes.empty() || qw_get_meta_file_bits_ex(mf, (uint32_t)bytes.size(), bytes.data()) != bytes.size()) return false;
    int32_t w, h;
    mf_real_size(index, &w, &h);
    uint8_t head[MF_PLACEABLE_BYTES] = {};
    mf_put16(head, MF_PLACEABLE_KEY & 0xFFFF);
    mf_put16(head + 2, MF_PLACEABLE_KEY >> 16);
    mf_put16(head + 10, (uint32_t)((int64_t)w * MF_UNITS_PER_INCH / 2540));
    mf_put16(head + 12, (uint32_t)((int64_t)h * MF_UNITS_PER_INCH / 2540));
    mf_put16(head + 14, MF_UNITS_PER_INCH);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= mf_u16(head + i);
    mf_put16(head + 20, sum);
    return bmp_write_file_parts(path, head, sizeof head, bytes.data(), bytes.size());
}

void mf_write(Word index) {
    metafile_finish(index);
    int kind = 0;
    std::string path = mf_path(index, &kind);
    if (kind != GFK_WMF) err_raise(EN_DOMAIN, PIC_DETAIL_FILE_TYPE, 0, MF_SOURCE, MF_L_KIND);
    if (!mf_write_file(index, path.c_str())) err_raise(EN_DOMAIN, 0, 0, MF_SOURCE, MF_L_WRITE);
}

// A file's metafile put in the record in place of the old one.
static void mf_install(Word index, const MfFileResult &f) {
    uint8_t *r = metafile_record(index);
    if (!r) {
        qw_delete_meta_file(f.handle);
        return;
    }
    if (QwGdiObj old = (QwGdiObj)gui_rec_u64(r, GREC_METAFILE_HANDLE)) qw_delete_meta_file(old);
    gui_rec_set_u32(r, METAFILE_RECORDING, f.mapping);
    gui_rec_set_u32(r, METAFILE_RECORDING + MF_PIXEL_W, (uint32_t)f.pixel_width);
    gui_rec_set_u32(r, METAFILE_RECORDING + MF_PIXEL_H, (uint32_t)f.pixel_height);
    gui_rec_set_u64(r, GREC_METAFILE_HANDLE, f.handle);
    gui_kept_set(index, KEPT_REALSIZE_H, f.real_width);
    gui_kept_set(index, KEPT_REALSIZE_W, f.real_height);
}

void mf_file_read(Word index) {
    metafile_finish(index);
    MfFileResult f;
    if (mf_read_file(index, &f) != 1) err_raise(PIC_FILE_ERROR_2, 0, 0, MF_SOURCE, MF_L_READ);
    mf_install(index, f);
    gui_notify_resource_users(index, false);
}

int mf_create(Word index, int fresh) {
    Word file = gui_held_value(index, GS_FILE);
    if (!ws_is_block(file) || ws_array_count(ws_ptr(file)) == 0) return 1;  // recorded when drawn into
    MfFileResult f;
    int result = mf_read_file(index, &f);
    if (result != 1) {
        if (fresh) gui_raise_load_failure(GC_METAFILE, result);
        return 1;
    }
    mf_install(index, f);
    return 1;
}

uint32_t mf_mapping_mode(Word index) {
    uint8_t *r = metafile_record(index);
    uint32_t word = r ? gui_rec_u32(r, METAFILE_RECORDING) : 0;
    return word == MF_MAPPING_FILE ? MF_MAPPING_FILE : METAFILE_MAPPING_RECORDED;
}

void mf_picture_extents(Word index, QwGdiObj metafile, int32_t *x, int32_t *y) {
    if (mf_real_size(index, x, y) && *x && *y) return;
    qw_meta_file_extent(metafile, x, y);
    *x = -*x;
    *y = -*y;
}

// ---- Drawing entries ----

namespace {

// A value of an entry, made into an APL array at the end.
struct MfValue {
    enum Kind { TEXT8, TEXT32, INTS16, INTS32, INT, NUMBER, NESTED } kind;
    std::u32string text = {};
    std::vector<int32_t> ints = {};
    int32_t rows = -1;  // INTS16: the rows of a matrix of two columns, -1 for a vector
    double number = 0;
    std::vector<MfValue> items = {};
};
MfValue mf_text(const char *s) { return {MfValue::TEXT8, std::u32string(s, s + strlen(s))}; }
MfValue mf_int(int32_t v) { return {MfValue::INT, {}, {v}}; }
MfValue mf_pair16(int32_t a, int32_t b) { return {MfValue::INTS16, {}, {a, b}}; }
MfValue mf_colour(QwColor c) { return {MfValue::INTS16, {}, {(int32_t)(c & 0xFF), (int32_t)(c >> 8 & 0xFF), (int32_t)(c >> 16 & 0xFF)}}; }
MfValue mf_nested(std::vector<MfValue> items) { return {MfValue::NESTED, {}, {}, -1, 0, std::move(items)}; }
MfValue mf_pair(const char *keyword, MfValue v) { return mf_nested({mf_text(keyword), std::move(v)}); }

Word mf_word(const MfValue &v) {
    switch (v.kind) {
    case MfValue::TEXT8: {
        Word *a = ws_alloc_array(ET_CHAR8, 1, (Word)v.text.size());
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a));
        for (size_t i = 0; i < v.text.size(); i++) d[i] = (uint8_t)v.text[i];
        return ws_word(a);
    }
    case MfValue::TEXT32: return ws_word(pk_vector_from_str32n(v.text.data(), v.text.size()));
    case MfValue::INT: return ws_word(pk_int_scalar(v.ints[0]));
    case MfValue::NUMBER: return ws_word(pk_float_scalar(v.number));
    case MfValue::INTS16:
    case MfValue::INTS32: {
        bool wide = v.kind == MfValue::INTS32;
        Word *a = ws_alloc_array(wide ? ET_INT32 : ET_INT16, v.rows < 0 ? 1 : 2, (Word)v.ints.size());
        if (v.rows >= 0) a[3] = (Word)v.rows, a[4] = 2;
        for (size_t i = 0; i < v.ints.size(); i++) {
            if (wide) reinterpret_cast<int32_t *>(ws_array_data(a))[i] = v.ints[i];
            else reinterpret_cast<int16_t *>(ws_array_data(a))[i] = (int16_t)v.ints[i];
        }
        return ws_word(a);
    }
    case MfValue::NESTED: break;
    }
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)v.items.size())));
    for (size_t i = 0; i < v.items.size(); i++) {
        Word item = mf_word(v.items[i]);
        ws_array_data(ws_ptr(out.value))[i] = item;
    }
    Word w = out.value;
    roots_unlink(&out);
    return w;
}

// What a created object was, by its slot: kind (OBJ_PEN, OBJ_BRUSH, OBJ_FONT, or 0) and record.
struct MfObject {
    int32_t type = 0;
    std::vector<uint16_t> words;
};

struct MfEnumState {
    std::vector<MfValue> entries;
    std::vector<MfObject> objects;  // by slot
    int32_t pen = -1, brush = -1, font = -1;  // the selected ones' slots
    QwHdc screen = 0;
};

// An entry with the next name ("c" and its 1-based position), its growth by half when full.
void mf_new_entry(MfEnumState &s, MfValue definition);
MfValue mf_entry_name(size_t position) {
    char name[24];
    snprintf(name, sizeof name, "c%zu", position);
    return mf_text(name);
}
void mf_new_entry(MfEnumState &s, MfValue definition) {
    if (s.entries.size() == s.entries.capacity()) s.entries.reserve(s.entries.size() + s.entries.size() / 2 + 1);
    MfValue name = mf_entry_name(s.entries.size() + 1);
    s.entries.push_back(mf_nested({std::move(name), std::move(definition)}));
}

const MfObject *mf_selected(const MfEnumState &s, int32_t slot) {
    return slot >= 0 && (size_t)slot < s.objects.size() ? &s.objects[(size_t)slot] : nullptr;
}
uint16_t mf_obj_word(const MfObject *o, size_t i) { return i < o->words.size() ? o->words[i] : 0; }
QwColor mf_obj_colour(const MfObject *o, size_t i) { return mf_obj_word(o, i) | (uint32_t)mf_obj_word(o, i + 1) << 16; }

// ("BCOL" colour) in OPAQUE background mode.
void mf_pair_bcol(QwHdc dc, std::vector<MfValue> &d) {
    if (qw_get_bk_mode(dc) == OPAQUE) d.push_back(mf_pair("BCOL", mf_colour(qw_get_bk_color(dc))));
}
void mf_pair_fcol(QwColor c, std::vector<MfValue> &d) { d.push_back(mf_pair("FCOL", mf_colour(c))); }

void mf_pairs_brush(const MfEnumState &s, std::vector<MfValue> &d) {
    const MfObject *b = mf_selected(s, s.brush);
    if (!b || b->type != OBJ_BRUSH) return;
    uint16_t style = mf_obj_word(b, 0);
    if (style != BS_SOLID && style != BS_HATCHED) return;
    d.push_back(mf_pair("FSTYLE", mf_int(style == BS_SOLID ? 0 : mf_obj_word(b, 3) + 1)));
    d.push_back(mf_pair("FILLCOL", mf_colour(mf_obj_colour(b, 1))));
}

// The pen pairs; answers the pen's style (PS_SOLID without a pen).
int32_t mf_pairs_pen(const MfEnumState &s, QwHdc dc, std::vector<MfValue> &d) {
    const MfObject *p = mf_selected(s, s.pen);
    if (!p || p->type != OBJ_PEN) return PS_SOLID;
    int32_t style = mf_obj_word(p, 0) & PS_STYLE_MASK;
    if (style != PS_SOLID) d.push_back(mf_pair("LSTYLE", mf_int(style)));
    mf_pair_fcol(mf_obj_colour(p, 3), d);
    // The width in the metafile's units to device units, and from there to the screen's.
    QwPoint w[2] = {{0, 0}, {(int16_t)mf_obj_word(p, 1), 0}};
    qw_lp_to_dp(dc, w, 2);
    qw_dp_to_lp(s.screen, w, 2);
    d.push_back(mf_pair("LWIDTH", mf_int(std::abs(w[1].x - w[0].x))));
    return style;
}

void mf_pair_font(size_t font_entry, std::vector<MfValue> &d) { d.push_back(mf_pair("FONT", mf_entry_name(font_entry))); }

// "FONT" and the eight values a Font object reports: face, height, fixed pitch, italic,
// underline, weight, rotation (radians), character set.
MfValue mf_font_entry(const MfObject *f) {
    std::u32string face;
    for (size_t i = 0; i < 32; i++) {
        uint8_t c = (uint8_t)(mf_obj_word(f, 9 + i / 2) >> (i % 2 * 8));
        if (!c) break;
        face.push_back(c);
    }
    int32_t height = std::abs((int16_t)mf_obj_word(f, 0));
    uint16_t italic_under = mf_obj_word(f, 5), charset = mf_obj_word(f, 6) >> 8, pitch = mf_obj_word(f, 8) >> 8;
    MfValue rotation{MfValue::NUMBER};
    rotation.number = (int16_t)mf_obj_word(f, 2) / 3600.0 * 2 * M_PI;
    return mf_nested({mf_text("FONT"), {MfValue::TEXT8, face}, mf_int(height), mf_int((pitch & 3) == FIXED_PITCH),
                      mf_int((italic_under & 0xFF) != 0), mf_int((italic_under >> 8) != 0),
                      mf_int((int16_t)mf_obj_word(f, 4)), rotation, mf_int(charset)});
}

// An empty vector whose prototype is (,' ') (0⍴⊂,' '): an entry's shape without an entry. Each
// new block is rooted before the next allocation, which may move it.
Word mf_empty_result() {
    LocalRoot inner, pair, out;
    roots_link(&inner, ws_word(ws_alloc_array(ET_POINTER, 1, 0)));
    Word blank = mf_word(mf_text(" "));
    ws_array_data(ws_ptr(inner.value))[0] = blank;
    roots_link(&pair, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    blank = mf_word(mf_text(" "));
    ws_array_data(ws_ptr(pair.value))[0] = blank;
    ws_array_data(ws_ptr(pair.value))[1] = inner.value;
    inner.value = 0;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 0)));
    ws_array_data(ws_ptr(out.value))[0] = pair.value;
    pair.value = 0;
    Word v = out.value;
    roots_unlink(&out);
    roots_unlink(&pair);
    roots_unlink(&inner);
    return v;
}

// The angle of a radial point round a box's centre, counterclockwise from the positive x axis
// with y up, in [0, 2π).
double mf_angle(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y) {
    double a = std::atan2(-(y - (top + bottom) / 2.0), x - (left + right) / 2.0);
    return a < 0 ? a + 2 * M_PI : a;
}

}  // namespace

int32_t mf_enum_record(QwHdc dc, QwHandleTable *table, const QwMetaRecord *rec, int32_t objects, int64_t data) {
    MfEnumState &s = *reinterpret_cast<MfEnumState *>(data);
    const QwMetaRecord &r = *rec;
    uint32_t n = r.params();
    std::vector<MfValue> d;
    auto box = [&](uint32_t at) {  // (top left) (height width) of bottom, right, top, left at at
        int32_t bottom = r.param(at), right = r.param(at + 1), top = r.param(at + 2), left = r.param(at + 3);
        d.push_back(mf_pair16(top, left));
        d.push_back(mf_pair16(bottom - top, right - left));
    };
    switch (r.function) {
    case META_LINETO: {
        if (n < 2) return 1;
        QwPoint p{};
        qw_get_current_position_ex(dc, &p);
        MfValue m{MfValue::INTS16, {}, {p.y, p.x, r.param(0), r.param(1)}, 2};
        d = {mf_text("POLY"), m};
        mf_pairs_pen(s, dc, d);
        qw_move_to_ex(dc, r.param(1), r.param(0), nullptr);  // where the line leaves the position
        break;
    }
    case META_POLYGON:
    case META_POLYLINE: {
        uint32_t count = r.word(0);
        if (n < 1 || n < 1 + 2 * count) return 1;
        MfValue m{MfValue::INTS16, {}, {}, (int32_t)count};
        for (uint32_t i = 0; i < count; i++) m.ints.push_back(r.param(2 + 2 * i)), m.ints.push_back(r.param(1 + 2 * i));
        d = {mf_text("POLY"), m};
        if (r.function == META_POLYGON) mf_pairs_brush(s, d);
        if (mf_pairs_pen(s, dc, d) != PS_SOLID) mf_pair_bcol(dc, d);
        break;
    }
    case META_RECTANGLE:
    case META_ROUNDRECT: {
        bool round = r.function == META_ROUNDRECT;
        if (n < (round ? 6u : 4u)) return 1;
        d = {mf_text("RECT")};
        box(round ? 2 : 0);
        if (round) d.push_back(mf_pair16(r.param(0), r.param(1)));
        mf_pairs_brush(s, d);
        mf_pairs_pen(s, dc, d);
        break;
    }
    case META_ELLIPSE:
    case META_ARC:
    case META_PIE: {
        bool arc = r.function != META_ELLIPSE;
        if (n < (arc ? 8u : 4u)) return 1;
        d = {mf_text("ELLIPSE")};
        uint32_t at = arc ? 4 : 0;
        box(at);
        if (arc) {
            int32_t bottom = r.param(at), right = r.param(at + 1), top = r.param(at + 2), left = r.param(at + 3);
            MfValue start{MfValue::NUMBER}, end{MfValue::NUMBER};
            start.number = mf_angle(left, top, right, bottom, r.param(3), r.param(2));
            end.number = mf_angle(left, top, right, bottom, r.param(1), r.param(0));
            d.push_back(mf_pair("START", start));
            d.push_back(mf_pair("END", end));
        }
        mf_pairs_brush(s, d);
        mf_pairs_pen(s, dc, d);
        break;
    }
    case META_TEXTOUT:
    case META_EXTTEXTOUT: {
        bool ext = r.function == META_EXTTEXTOUT;
        uint32_t count = r.word(ext ? 2 : 0), options = ext ? r.word(3) : 0;
        uint32_t at = ext ? 4 + (options & (ETO_OPAQUE | ETO_CLIPPED) ? 4 : 0) : 1, string_words = (count + 1) / 2;
        // The string's length checked against the record before it is read.
        if (n < (ext ? 4u : 1u) || n < at + string_words + (ext ? 0 : 2)) return 1;
        MfValue text{MfValue::TEXT32};
        for (uint32_t i = 0; i < count; i++) text.text.push_back((char32_t)(r.word(at + i / 2) >> (i % 2 * 8) & 0xFF));
        int32_t y = ext ? r.param(0) : r.param(at + string_words), x = ext ? r.param(1) : r.param(at + string_words + 1);
        d = {mf_text("TEXT"), text, {MfValue::INTS32, {}, {y, x}}};
        const MfObject *f = mf_selected(s, s.font);
        if (f && f->type == OBJ_FONT) {
            mf_new_entry(s, mf_font_entry(f));
            mf_pair_font(s.entries.size(), d);
        }
        mf_pair_fcol(qw_get_text_color(dc), d);
        mf_pair_bcol(dc, d);
        break;
    }
    case META_SELECTOBJECT: {
        uint16_t slot = r.word(0);
        if (n >= 1 && slot < s.objects.size()) {
            int32_t type = s.objects[slot].type;
            if (type == OBJ_PEN) s.pen = slot;
            else if (type == OBJ_BRUSH) s.brush = slot;
            else if (type == OBJ_FONT) s.font = slot;
        }
        qw_play_meta_file_record(dc, table, rec, objects);
        return 1;
    }
    default: {
        // Played; a creation notes what went into the slot it filled.
        std::vector<QwGdiObj> before = table->objects;
        qw_play_meta_file_record(dc, table, rec, objects);
        if (s.objects.size() < table->objects.size()) s.objects.resize(table->objects.size());
        for (size_t i = 0; i < table->objects.size(); i++) {
            if (before[i] == table->objects[i]) continue;
            MfObject &o = s.objects[i];
            o = MfObject{};
            if (!table->objects[i]) {  // deleted: no longer selected
                for (int32_t *k : {&s.pen, &s.brush, &s.font})
                    if (*k == (int32_t)i) *k = -1;
                continue;
            }
            o.type = r.function == META_CREATEPENINDIRECT ? OBJ_PEN : r.function == META_CREATEBRUSHINDIRECT ? OBJ_BRUSH
                     : r.function == META_CREATEFONTINDIRECT                                       ? OBJ_FONT
                                                                                                   : 0;
            for (uint32_t k = 0; k < n; k++) o.words.push_back(r.word(k));
        }
        return 1;
    }
    }
    mf_new_entry(s, mf_nested(std::move(d)));
    return 1;
}

Word mf_metafile_entries(QwGdiObj metafile) {
    QwGdiObj copy = qw_copy_meta_file(metafile);
    if (!copy) return 0;
    MfEnumState s;
    s.entries.reserve(10);
    s.screen = qw_get_dc(0);
    QwHdc mem = qw_create_compatible_dc(s.screen);
    qw_enum_meta_file(mem, copy, mf_enum_record, (int64_t)&s);
    qw_delete_dc(mem);
    qw_release_dc(0, s.screen);
    qw_delete_meta_file(copy);
    return s.entries.empty() ? mf_empty_result() : mf_word(mf_nested(std::move(s.entries)));
}

Word mf_to_array(QwGlobal picture) {
    const uint8_t *p = picture ? static_cast<const uint8_t *>(qw_global_lock(picture)) : nullptr;
    if (!p) return 0;
    uint64_t handle = 0;
    if (qw_global_size(picture) >= 24) memcpy(&handle, p + 16, 8);
    qw_global_unlock(picture);
    return handle ? mf_metafile_entries((QwGdiObj)handle) : 0;
}

// qwin's metafiles (see metafile.h).
#include "host/draw/metafile.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdihandles.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/text.h"

namespace {

// A slot of a handle table that a record filled with an object qwin does not play (a palette,
// a region, a pattern brush): selecting it does nothing, deleting it empties the slot.
const QwGdiObj META_UNPLAYED = 0xFFFFFFFFu;

uint16_t meta_u16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t meta_u32(const uint8_t *p) { return meta_u16(p) | (uint32_t)meta_u16(p + 2) << 16; }
void meta_put16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void meta_set16(uint8_t *p, uint16_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }
void meta_set32(uint8_t *p, uint32_t v) { meta_set16(p, (uint16_t)v), meta_set16(p + 2, (uint16_t)(v >> 16)); }

// An open recording: the DC's bitmap before the recording's, the bytes so far, the slots of the
// handle table in use, and the DC state the records have set so far (the objects with their
// slots, -1 for none).
struct MetaRecording {
    QwGdiObj old_bitmap = 0;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(META_HEADER_BYTES, 0);
    std::vector<bool> slots;
    uint32_t largest = 3;
    QwGdiObj object[3] = {0, 0, 0};  // pen, brush, font
    int32_t slot[3] = {-1, -1, -1};
    GdiDcState said;
    MetaRecording() { gdi_dc_defaults(&said); }
};
std::unordered_map<QwHdc, MetaRecording> metafile_recordings;

MetaRecording *meta_recording(QwHdc dc) {
    if (metafile_recordings.empty()) return nullptr;
    auto it = metafile_recordings.find(dc);
    return it == metafile_recordings.end() ? nullptr : &it->second;
}

GdiObject *meta_object(QwGdiObj h) {
    GdiObject *o = gdi_objects.get(h);
    return o && o->kind == GDI_METAFILE ? o : nullptr;
}

void meta_put(MetaRecording &m, uint16_t function, const int16_t *params, size_t n) {
    uint32_t words = (uint32_t)(3 + n);
    meta_put16(m.bytes, (uint16_t)words);
    meta_put16(m.bytes, (uint16_t)(words >> 16));
    meta_put16(m.bytes, function);
    for (size_t i = 0; i < n; i++) meta_put16(m.bytes, (uint16_t)params[i]);
    m.largest = std::max(m.largest, words);
}
void meta_put(MetaRecording &m, uint16_t function, std::initializer_list<int16_t> params) {
    meta_put(m, function, params.begin(), params.size());
}
int16_t meta_lo(uint32_t v) { return (int16_t)(v & 0xFFFF); }
int16_t meta_hi(uint32_t v) { return (int16_t)(v >> 16); }

// The creation record of a pen, brush or font (kind 0, 1, 2) into a free slot.
int32_t meta_create(MetaRecording &m, int kind, QwGdiObj h) {
    static const int32_t stock[3] = {BLACK_PEN, WHITE_BRUSH, DEFAULT_GUI_FONT};
    GdiObject *o = gdi_objects.get(h ? h : qw_get_stock_object(stock[kind]));
    if (!o) return -1;
    size_t slot = std::find(m.slots.begin(), m.slots.end(), false) - m.slots.begin();
    if (slot == m.slots.size()) m.slots.push_back(true);
    else m.slots[slot] = true;
    if (kind == 0) {
        int16_t style = (int16_t)(o->style & PS_STYLE_MASK);
        meta_put(m, META_CREATEPENINDIRECT, {style, (int16_t)o->width, 0, meta_lo(o->color), meta_hi(o->color)});
    } else if (kind == 1) {
        // Pattern brushes are recorded by their colour.
        int16_t style = o->style == BS_NULL || o->style == BS_HATCHED ? (int16_t)o->style : (int16_t)BS_SOLID;
        meta_put(m, META_CREATEBRUSHINDIRECT, {style, meta_lo(o->color), meta_hi(o->color), (int16_t)o->hatch});
    } else {
        QwLogFont lf{};
        qw_get_object_font(h ? h : qw_get_stock_object(DEFAULT_GUI_FONT), sizeof lf, &lf);
        int16_t p[9 + 16] = {(int16_t)lf.lfHeight, (int16_t)lf.lfWidth, (int16_t)lf.lfEscapement,
                             (int16_t)lf.lfOrientation, (int16_t)lf.lfWeight,
                             (int16_t)(lf.lfItalic | lf.lfUnderline << 8), (int16_t)(lf.lfStrikeOut | lf.lfCharSet << 8),
                             (int16_t)(lf.lfOutPrecision | lf.lfClipPrecision << 8),
                             (int16_t)(lf.lfQuality | lf.lfPitchAndFamily << 8)};
        for (int i = 0; i < LF_FACESIZE - 1 && lf.lfFaceName[i]; i++) {
            uint8_t c = lf.lfFaceName[i] < 256 ? (uint8_t)lf.lfFaceName[i] : (uint8_t)'?';
            p[9 + i / 2] = (int16_t)((uint16_t)p[9 + i / 2] | c << (i % 2 * 8));
        }
        meta_put(m, META_CREATEFONTINDIRECT, p, 9 + 16);
    }
    return (int32_t)slot;
}

// Brings the records up to the DC's state before a drawing record.
void meta_sync(MetaRecording &m, const GdiDc *d, bool line) {
    const GdiDcState &s = d->state;
    GdiDcState &w = m.said;
    if (s.map_mode != w.map_mode) meta_put(m, META_SETMAPMODE, {(int16_t)(w.map_mode = s.map_mode)});
    auto point = [&](uint16_t function, QwPoint now, QwPoint *said) {
        if (now.x == said->x && now.y == said->y) return;
        *said = now;
        meta_put(m, function, {(int16_t)now.y, (int16_t)now.x});
    };
    point(META_SETWINDOWEXT, s.window_ext, &w.window_ext);
    point(META_SETVIEWPORTEXT, s.viewport_ext, &w.viewport_ext);
    point(META_SETWINDOWORG, s.window_org, &w.window_org);
    point(META_SETVIEWPORTORG, s.viewport_org, &w.viewport_org);
    const QwGdiObj now[3] = {s.pen, s.brush, s.font};
    for (int k = 0; k < 3; k++) {
        if (now[k] == m.object[k]) continue;
        int32_t slot = meta_create(m, k, now[k]);
        if (slot < 0) continue;
        meta_put(m, META_SELECTOBJECT, {(int16_t)slot});
        if (m.slot[k] >= 0) {
            meta_put(m, META_DELETEOBJECT, {(int16_t)m.slot[k]});
            m.slots[(size_t)m.slot[k]] = false;
        }
        m.object[k] = now[k];
        m.slot[k] = slot;
    }
    if (s.text != w.text) meta_put(m, META_SETTEXTCOLOR, {meta_lo(w.text = s.text), meta_hi(s.text)});
    if (s.bk != w.bk) meta_put(m, META_SETBKCOLOR, {meta_lo(w.bk = s.bk), meta_hi(s.bk)});
    if (s.bk_mode != w.bk_mode) meta_put(m, META_SETBKMODE, {(int16_t)(w.bk_mode = s.bk_mode)});
    if (s.rop2 != w.rop2) meta_put(m, META_SETROP2, {(int16_t)(w.rop2 = s.rop2)});
    if (s.poly_fill != w.poly_fill) meta_put(m, META_SETPOLYFILLMODE, {(int16_t)(w.poly_fill = s.poly_fill)});
    if (s.text_align != w.text_align) meta_put(m, META_SETTEXTALIGN, {(int16_t)(w.text_align = s.text_align)});
    if (line) point(META_MOVETO, s.pos, &w.pos);
}

// The end record and the header: type 1 (memory), 9 header words, version 0x300.
std::vector<uint8_t> meta_finish(MetaRecording &m) {
    meta_put(m, META_EOF, {});
    uint8_t *h = m.bytes.data();
    meta_set16(h, 1);
    meta_set16(h + 2, 9);
    meta_set16(h + 4, 0x300);
    meta_set32(h + 6, (uint32_t)(m.bytes.size() / 2));
    meta_set16(h + 10, (uint16_t)m.slots.size());
    meta_set32(h + 12, m.largest);
    meta_set16(h + 16, 0);
    return std::move(m.bytes);
}

// Lays a recorded metafile's bitmap over dc by its alpha, through a handle of its own for the
// time of the transfer.
bool meta_blend(QwHdc dc, GdiObject *mf) {
    QwGdiObj h;
    GdiObject *o = gdi_new_object(GDI_BITMAP, &h);
    if (!o) return false;
    GdiBitmap *b = o->bitmap = mf->bitmap;
    QwHdc mem = qw_create_compatible_dc(dc);
    QwGdiObj old = mem ? qw_select_object(mem, h) : 0;
    bool ok = old && qw_alpha_blend(dc, 0, 0, b->surface->width, b->surface->height, mem, 0, 0, b->surface->width,
                                    b->surface->height, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    if (old) qw_select_object(mem, old);
    if (mem) qw_delete_dc(mem);
    o = gdi_objects.get(h);
    o->bitmap = nullptr;
    gdi_objects.remove(h);
    return ok;
}

// The sound part of a block: the header within it, then records of at least 3 words each within
// what is left, up to and with the end record; false when there is none such.
bool meta_check(const uint8_t *p, size_t n, std::vector<uint8_t> *out) {
    if (!p || n < META_HEADER_BYTES) return false;
    uint16_t type = meta_u16(p), header = meta_u16(p + 2);
    uint64_t size = (uint64_t)meta_u32(p + 6) * 2;
    if ((type != 1 && type != 2) || header != 9 || size > n || size < META_HEADER_BYTES + 6) return false;
    size_t at = META_HEADER_BYTES;
    uint32_t largest = 3;
    for (;;) {
        if (size - at < 6) return false;
        uint32_t words = meta_u32(p + at);
        if (words < 3 || words > (size - at) / 2) return false;
        largest = std::max(largest, words);
        uint16_t function = meta_u16(p + at + 4);
        at += (size_t)words * 2;
        if (function == META_EOF) break;
    }
    out->assign(p, p + at);
    meta_set32(out->data() + 6, (uint32_t)(at / 2));
    meta_set32(out->data() + 12, largest);
    return true;
}

QwGdiObj meta_new(std::vector<uint8_t> bytes, GdiBitmap *bitmap) {
    QwGdiObj h;
    GdiObject *o = gdi_new_object(GDI_METAFILE, &h);
    if (!o) {
        delete bitmap;
        return 0;
    }
    o->metafile = std::move(bytes);
    o->bitmap = bitmap;
    return h;
}

// Walks the records before the end record; false when proc stopped the walk.
template <class Proc> bool meta_walk(const std::vector<uint8_t> &bytes, Proc proc) {
    for (size_t at = META_HEADER_BYTES; at + 6 <= bytes.size();) {
        QwMetaRecord rec{bytes.data() + at, meta_u32(bytes.data() + at), meta_u16(bytes.data() + at + 4)};
        if (rec.function == META_EOF || rec.words < 3 || rec.words > (bytes.size() - at) / 2) break;
        if (!proc(rec)) return false;
        at += (size_t)rec.words * 2;
    }
    return true;
}

int32_t meta_play_proc(QwHdc dc, QwHandleTable *table, const QwMetaRecord *rec, int32_t objects, int64_t) {
    qw_play_meta_file_record(dc, table, rec, objects);
    return 1;
}

// A new object into the table's first free slot; false (the object deleted) when it is full.
bool meta_table_add(QwHandleTable *table, QwGdiObj h) {
    if (!h) return false;
    for (QwGdiObj &slot : table->objects)
        if (!slot) {
            slot = h;
            return true;
        }
    if (h != META_UNPLAYED) qw_delete_object(h);
    return false;
}

QwGdiObj meta_table_get(const QwHandleTable *table, uint16_t slot) {
    return slot < table->objects.size() ? table->objects[slot] : 0;
}

// Deletes an object a playing made, first putting a stock object of its kind in its place in
// the DC when it is selected there.
void meta_table_delete(QwHdc dc, QwGdiObj h) {
    GdiObject *o = h == META_UNPLAYED ? nullptr : gdi_objects.get(h);
    if (!o || o->stock || qw_delete_object(h)) return;
    static const struct {
        int32_t type, stock;
    } stocks[] = {{OBJ_PEN, BLACK_PEN}, {OBJ_BRUSH, WHITE_BRUSH}, {OBJ_FONT, DEFAULT_GUI_FONT}};
    for (const auto &s : stocks)
        if (qw_get_current_object(dc, s.type) == h) qw_select_object(dc, qw_get_stock_object(s.stock));
    qw_delete_object(h);
}

}  // namespace

uint16_t QwMetaRecord::word(uint32_t i) const { return i < params() ? meta_u16(bytes + 6 + 2 * (size_t)i) : 0; }

QwHdc qw_create_meta_file(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    std::vector<uint32_t> clear((size_t)width * height, 0);  // transparent
    QwGdiObj bitmap = qw_create_bitmap(width, height, 1, 32, clear.data());
    QwHdc dc = bitmap ? qw_create_compatible_dc(0) : 0;
    QwGdiObj old = dc ? qw_select_object(dc, bitmap) : 0;
    if (!old) {
        if (dc) qw_delete_dc(dc);
        if (bitmap) qw_delete_object(bitmap);
        return 0;
    }
    for (auto it = metafile_recordings.begin(); it != metafile_recordings.end();)  // DCs gone meanwhile
        it = qw_get_current_object(it->first, OBJ_BITMAP) ? std::next(it) : metafile_recordings.erase(it);
    metafile_recordings[dc].old_bitmap = old;
    return dc;
}

QwGdiObj qw_close_meta_file(QwHdc dc) {
    auto it = metafile_recordings.find(dc);
    if (it == metafile_recordings.end()) return 0;
    QwGdiObj bitmap = qw_select_object(dc, it->second.old_bitmap);  // the recording's bitmap left free
    std::vector<uint8_t> bytes = meta_finish(it->second);
    metafile_recordings.erase(it);
    qw_delete_dc(dc);
    // The bitmap's pixels and display list move to the metafile.
    GdiObject *o = gdi_objects.get(bitmap);
    GdiBitmap *b = o ? o->bitmap : nullptr;
    if (o) o->bitmap = nullptr;
    gdi_objects.remove(bitmap);
    return b ? meta_new(std::move(bytes), b) : 0;
}

bool qw_play_meta_file(QwHdc dc, QwGdiObj metafile) {
    GdiObject *o = meta_object(metafile);
    if (!o || !gdi_dcs.get(dc)) return false;
    bool recording = meta_recording(dc) != nullptr;
    if (o->bitmap && !meta_blend(dc, o)) return false;
    if (o->bitmap && !recording) return true;
    return qw_enum_meta_file(dc, metafile, meta_play_proc, 0);
}

std::vector<QwColor> qw_meta_file_colours(QwGdiObj metafile) {
    std::vector<QwColor> out;
    GdiObject *o = meta_object(metafile);
    if (!o) return out;
    if (o->bitmap) {
        for (const QwDraw &d : o->bitmap->draws)
            if (d.kind == QW_DRAW_SHAPE)
                for (int i = 0; i < 2; i++)
                    if (d.colors[i] != CLR_INVALID) out.push_back(d.colors[i]);
        return out;
    }
    // From the records: the pen and brush selected at each shape, by the table's slots.
    std::vector<std::pair<int, QwColor>> table;  // kind (0 pen, 1 brush, 2 neither) and colour
    int selected[2] = {-1, -1};
    meta_walk(o->metafile, [&](const QwMetaRecord &r) {
        switch (r.function) {
        case META_CREATEPENINDIRECT:
        case META_CREATEBRUSHINDIRECT:
        case META_CREATEFONTINDIRECT:
        case 0x00F7: case 0x06FF: case 0x0142: case 0x01F9: {  // palette, region, pattern brushes
            bool pen = r.function == META_CREATEPENINDIRECT, brush = r.function == META_CREATEBRUSHINDIRECT;
            bool none = (pen && r.param(0) == PS_NULL) || (brush && r.param(0) == BS_NULL);
            QwColor c = pen ? r.word(3) | (uint32_t)r.word(4) << 16 : r.word(1) | (uint32_t)r.word(2) << 16;
            std::pair<int, QwColor> e{pen ? 0 : brush ? 1 : 2, none ? CLR_INVALID : c & 0xFFFFFF};
            auto free = std::find_if(table.begin(), table.end(), [](auto &t) { return t.first < 0; });
            if (free == table.end()) table.push_back(e);
            else *free = e;
            break;
        }
        case META_SELECTOBJECT:
            if (r.word(0) < table.size() && table[r.word(0)].first < 2) selected[table[r.word(0)].first] = r.word(0);
            break;
        case META_DELETEOBJECT:
            if (r.word(0) < table.size()) {
                for (int &s : selected)
                    if (s == r.word(0)) s = -1;
                table[r.word(0)].first = -1;
            }
            break;
        case META_LINETO: case META_POLYLINE: case META_ARC:
        case META_POLYGON: case META_RECTANGLE: case META_ROUNDRECT: case META_ELLIPSE: case META_PIE: case META_CHORD:
            for (int k = 0; k < 2; k++)
                if (selected[k] >= 0 && table[(size_t)selected[k]].second != CLR_INVALID)
                    out.push_back(table[(size_t)selected[k]].second);
            break;
        default: break;
        }
        return true;
    });
    return out;
}

bool qw_meta_file_extent(QwGdiObj metafile, int32_t *width, int32_t *height) {
    GdiObject *o = meta_object(metafile);
    bool known = o && o->bitmap && o->bitmap->surface;
    *width = known ? (int32_t)o->bitmap->surface->width : 0;
    *height = known ? (int32_t)o->bitmap->surface->height : 0;
    return known;
}

uint32_t qw_get_meta_file_bits_ex(QwGdiObj metafile, uint32_t size, void *buf) {
    GdiObject *o = meta_object(metafile);
    if (!o) return 0;
    if (!buf) return (uint32_t)o->metafile.size();
    uint32_t n = std::min(size, (uint32_t)o->metafile.size());
    memcpy(buf, o->metafile.data(), n);
    return n;
}

QwGdiObj qw_set_meta_file_bits_ex(uint32_t size, const void *bytes) {
    std::vector<uint8_t> sound;
    if (!meta_check(static_cast<const uint8_t *>(bytes), size, &sound)) return 0;
    return meta_new(std::move(sound), nullptr);
}

QwGdiObj qw_copy_meta_file(QwGdiObj metafile) {
    GdiObject *o = meta_object(metafile);
    return o ? meta_new(o->metafile, nullptr) : 0;
}

bool qw_enum_meta_file(QwHdc dc, QwGdiObj metafile, QwMetaEnumProc proc, int64_t data) {
    GdiObject *o = meta_object(metafile);
    if (!o || !proc) return false;
    std::vector<uint8_t> bytes = o->metafile;  // proc may delete the metafile
    QwHandleTable table;
    table.objects.assign(meta_u16(bytes.data() + 10), 0);
    int32_t saved = qw_save_dc(dc);
    bool done = meta_walk(bytes, [&](const QwMetaRecord &r) {
        return proc(dc, &table, &r, (int32_t)table.objects.size(), data) != 0;
    });
    if (saved) qw_restore_dc(dc, saved);
    for (QwGdiObj h : table.objects) meta_table_delete(dc, h);
    return done;
}

bool qw_play_meta_file_record(QwHdc dc, QwHandleTable *table, const QwMetaRecord *rec, int32_t) {
    if (!rec || !table) return false;
    const QwMetaRecord &r = *rec;
    uint32_t n = r.params();
    auto need = [n](uint32_t k) { return n >= k; };
    auto colour = [&r](uint32_t i) { return (QwColor)(r.word(i) | (uint32_t)r.word(i + 1) << 16) & 0xFFFFFF; };
    switch (r.function) {
    case META_SETBKCOLOR: return need(2) && qw_set_bk_color(dc, colour(0)) != CLR_INVALID;
    case META_SETTEXTCOLOR: return need(2) && qw_set_text_color(dc, colour(0)) != CLR_INVALID;
    case META_SETBKMODE: return need(1) && qw_set_bk_mode(dc, r.param(0));
    case META_SETMAPMODE: return need(1) && qw_set_map_mode(dc, r.param(0));
    case META_SETROP2: return need(1) && qw_set_rop2(dc, r.param(0));
    case META_SETPOLYFILLMODE: return need(1) && qw_set_poly_fill_mode(dc, r.param(0));
    case META_SETTEXTALIGN: return need(1) && qw_set_text_align(dc, r.word(0)) != GDI_ERROR;
    case META_SETWINDOWORG: return need(2) && qw_set_window_org_ex(dc, r.param(1), r.param(0), nullptr);
    case META_SETWINDOWEXT: return need(2) && qw_set_window_ext_ex(dc, r.param(1), r.param(0), nullptr);
    case META_SETVIEWPORTORG: return need(2) && qw_set_viewport_org_ex(dc, r.param(1), r.param(0), nullptr);
    case META_SETVIEWPORTEXT: return need(2) && qw_set_viewport_ext_ex(dc, r.param(1), r.param(0), nullptr);
    case META_MOVETO: return need(2) && qw_move_to_ex(dc, r.param(1), r.param(0), nullptr);
    case META_LINETO: return need(2) && qw_line_to(dc, r.param(1), r.param(0));
    case META_POLYGON:
    case META_POLYLINE: {
        uint32_t count = r.word(0);
        if (!need(1) || !need(1 + 2 * count)) return false;
        std::vector<QwPoint> pts(count);
        for (uint32_t i = 0; i < count; i++) pts[i] = {r.param(1 + 2 * i), r.param(2 + 2 * i)};
        return r.function == META_POLYGON ? qw_polygon(dc, pts.data(), (int32_t)count)
                                          : qw_polyline(dc, pts.data(), (int32_t)count);
    }
    case META_RECTANGLE: return need(4) && qw_rectangle(dc, r.param(3), r.param(2), r.param(1), r.param(0));
    case META_ELLIPSE: return need(4) && qw_ellipse(dc, r.param(3), r.param(2), r.param(1), r.param(0));
    case META_ROUNDRECT:
        return need(6) && qw_round_rect(dc, r.param(5), r.param(4), r.param(3), r.param(2), r.param(1), r.param(0));
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        if (!need(8)) return false;
        auto f = r.function == META_ARC ? qw_arc : r.function == META_PIE ? qw_pie : qw_chord;
        return f(dc, r.param(7), r.param(6), r.param(5), r.param(4), r.param(3), r.param(2), r.param(1), r.param(0));
    }
    case META_TEXTOUT:
    case META_EXTTEXTOUT: {
        bool ext = r.function == META_EXTTEXTOUT;
        uint32_t count = r.word(ext ? 2 : 0), options = ext ? r.word(3) : 0;
        bool rect = ext && (options & (ETO_OPAQUE | ETO_CLIPPED));
        uint32_t at = ext ? 4 + (rect ? 4 : 0) : 1, string_words = (count + 1) / 2;
        if (!need(ext ? 4 : 1) || !need(at + string_words + (ext ? 0 : 2))) return false;
        std::u16string s(count, u'\0');
        for (uint32_t i = 0; i < count; i++) s[i] = (char16_t)(r.word(at + i / 2) >> (i % 2 * 8) & 0xFF);
        int32_t x = ext ? r.param(1) : r.param(at + string_words + 1), y = ext ? r.param(0) : r.param(at + string_words);
        QwRect box{r.param(4), r.param(5), r.param(6), r.param(7)};
        return qw_ext_text_out(dc, x, y, options & (ETO_OPAQUE | ETO_CLIPPED), rect ? &box : nullptr, s.data(),
                               (int32_t)count, nullptr);
    }
    case META_CREATEPENINDIRECT: {
        if (!need(5)) return false;
        int32_t style = r.param(0) & PS_STYLE_MASK;
        return meta_table_add(table, qw_create_pen(style <= PS_INSIDEFRAME ? style : PS_SOLID, r.param(1), colour(3)));
    }
    case META_CREATEBRUSHINDIRECT: {
        if (!need(4)) return false;
        int32_t style = r.param(0), hatch = r.param(3);
        if (style == BS_NULL) return meta_table_add(table, qw_get_stock_object(NULL_BRUSH));
        if (style == BS_HATCHED && hatch >= HS_HORIZONTAL && hatch <= HS_DIAGCROSS)
            return meta_table_add(table, qw_create_hatch_brush(hatch, colour(1)));
        return meta_table_add(table, qw_create_solid_brush(colour(1)));
    }
    case META_CREATEFONTINDIRECT: {
        if (!need(9)) return false;
        QwLogFont lf{};
        lf.lfHeight = r.param(0), lf.lfWidth = r.param(1), lf.lfEscapement = r.param(2);
        lf.lfOrientation = r.param(3), lf.lfWeight = r.param(4);
        lf.lfItalic = (uint8_t)r.word(5), lf.lfUnderline = (uint8_t)(r.word(5) >> 8);
        lf.lfStrikeOut = (uint8_t)r.word(6), lf.lfCharSet = (uint8_t)(r.word(6) >> 8);
        lf.lfOutPrecision = (uint8_t)r.word(7), lf.lfClipPrecision = (uint8_t)(r.word(7) >> 8);
        lf.lfQuality = (uint8_t)r.word(8), lf.lfPitchAndFamily = (uint8_t)(r.word(8) >> 8);
        for (uint32_t i = 0; i < LF_FACESIZE - 1 && 9 + i / 2 < n; i++) {
            char16_t c = (char16_t)(r.word(9 + i / 2) >> (i % 2 * 8) & 0xFF);
            if (!c) break;
            lf.lfFaceName[i] = c;
        }
        return meta_table_add(table, qw_create_font_indirect(&lf));
    }
    case 0x00F7:  // palette, region and pattern brushes take a slot that plays as nothing
    case 0x06FF:
    case 0x0142:
    case 0x01F9: return meta_table_add(table, META_UNPLAYED);
    case META_SELECTOBJECT: {
        QwGdiObj h = need(1) ? meta_table_get(table, r.word(0)) : 0;
        if (h == META_UNPLAYED) return true;
        return h && qw_select_object(dc, h);
    }
    case META_DELETEOBJECT: {
        QwGdiObj h = need(1) ? meta_table_get(table, r.word(0)) : 0;
        if (!h) return false;
        meta_table_delete(dc, h);
        table->objects[r.word(0)] = 0;
        return true;
    }
    default: return true;  // what qwin does not draw is passed over
    }
}

bool qw_delete_meta_file(QwGdiObj metafile) { return meta_object(metafile) && gdi_objects.remove(metafile); }

// ---- The drawing files' hooks ----

void meta_record_shape(QwHdc dc, uint16_t function, const int16_t *params, size_t n) {
    MetaRecording *m = meta_recording(dc);
    GdiDc *d = m ? gdi_dcs.get(dc) : nullptr;
    if (!d || d->path_open) return;
    meta_sync(*m, d, function == META_LINETO);
    meta_put(*m, function, params, n);
    if (function == META_LINETO && n >= 2) m->said.pos = {params[1], params[0]};
}

void meta_record_text(QwHdc dc, bool ext, int32_t x, int32_t y, uint32_t options, const QwRect *r, const char16_t *s,
                      int32_t n) {
    MetaRecording *m = meta_recording(dc);
    GdiDc *d = m ? gdi_dcs.get(dc) : nullptr;
    if (!d || d->path_open || n < 0 || n > 0x7FFF || (n && !s)) return;
    std::vector<int16_t> p;
    if (ext) {
        options &= ETO_OPAQUE | ETO_CLIPPED;
        if (!r) options = 0;
        p = {(int16_t)y, (int16_t)x, (int16_t)n, (int16_t)options};
        if (options) p.insert(p.end(), {(int16_t)r->left, (int16_t)r->top, (int16_t)r->right, (int16_t)r->bottom});
    } else {
        p = {(int16_t)n};
    }
    size_t at = p.size();
    p.resize(at + ((size_t)n + 1) / 2, 0);
    for (int32_t i = 0; i < n; i++) {
        uint8_t c = s[i] < 256 ? (uint8_t)s[i] : (uint8_t)'?';
        p[at + (size_t)i / 2] = (int16_t)((uint16_t)p[at + (size_t)i / 2] | c << (i % 2 * 8));
    }
    if (!ext) p.insert(p.end(), {(int16_t)y, (int16_t)x});
    meta_sync(*m, d, false);
    meta_put(*m, ext ? META_EXTTEXTOUT : META_TEXTOUT, p.data(), p.size());
}

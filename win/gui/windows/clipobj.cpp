// The Clipboard object's writing and reading of its text formats (see clipobj.h).
#include "gui/windows/clipobj.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "controls/pictures/dib.h"
#include "controls/pictures/imagearrays.h"
#include "controls/pictures/metafile.h"
#include "controls/pictures/picobjects.h"
#include "err.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "host/draw/bitmap.h"
#include "host/draw/gdihandles.h"
#include "host/draw/palette.h"
#include "host/window/clipboard.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "memory/unicode.h"
#include "memory/util.h"

static const char CLIP_SOURCE[] = "qwind1";
enum ClipobjLine { CLIP_L_OPEN = 501, CLIP_L_TEXT_RANK = 502, CLIP_L_TEXT_DOMAIN = 503 };
enum ClipProperty {
    CLIP_P_TEXT = 183, CLIP_P_BITS = 184, CLIP_P_CMAP = 185, CLIP_P_BITMAP = 186, CLIP_P_CBITS = 187,
    CLIP_P_METAFILE = 188, CLIP_P_METAFILEOBJ = 189, CLIP_P_PICTURE = 190, CLIP_P_ARRAY = 191,
    CLIP_P_RTFTEXT = 227,
};
// The staged items the setter's rules fill for the Clipboard.
const int CLIP_S_BITS = 0, CLIP_S_TEXT = 1, CLIP_S_CMAP = 2, CLIP_S_OBJECT = 3, CLIP_S_METAFILE = 4, CLIP_S_RTF = 5,
          CLIP_S_ARRAY = 6, CLIP_S_CBITS = 7;

static bool clip_open;
static uint32_t clip_rtf_format;

static uint32_t clip_rtf() {
    if (!clip_rtf_format) clip_rtf_format = qw_register_clipboard_format(u"Rich Text Format");
    return clip_rtf_format;
}

bool clip_batch_is_open() { return clip_open; }

void clip_batch_open() {
    if (clip_open) return;
    if (!qw_open_clipboard((QwHwnd)hidden_parent_window())) err_raise(EN_DOMAIN, 0, 0, CLIP_SOURCE, CLIP_L_OPEN);
    clip_open = true;
    qw_empty_clipboard();
}

void clip_batch_close() {
    if (!clip_open) return;
    qw_close_clipboard();
    clip_open = false;
}

ClipBatchGuard::~ClipBatchGuard() {
    if (std::uncaught_exceptions()) clip_batch_close();
}

// ---- Writing ----

// One character array's characters, 32-bit.
static std::u32string clip_chars(const Word *a) {
    std::u32string s((size_t)ws_array_count(a), U'\0');
    pk_chars_to_str32(a, s.data(), (int64_t)s.size());
    return s;
}

static void clip_append16(std::u16string &out, const std::u32string &s) {
    for (char32_t c : s) {
        if (c < 0x10000) out.push_back((char16_t)c);
        else out += {(char16_t)(0xD800 + ((c - 0x10000) >> 10)), (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF))};
    }
}

static bool clip_is_chars(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && (ws_is_char_type(ws_elem_type(ws_ptr(v))) ||
                                                                  ws_array_count(ws_ptr(v)) == 0);
}

// A text value as one wide string: a vector or scalar as it is, a matrix's rows and a vector of
// texts' items joined by CR LF.
static std::u16string clip_text_of(Word v) {
    std::u16string out;
    if (!ws_is_block(v)) err_raise(EN_DOMAIN, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_DOMAIN);
    Word *a = ws_ptr(v);
    if (ws_rank(a) > 2) err_raise(EN_RANK, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_RANK);
    if (ws_kind(a) == BK_NESTED) {
        if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_RANK);
        for (Word i = 0, n = ws_array_count(a); i < n; i++) {
            Word item = ws_array_data(ws_ptr(v))[i];
            if (!clip_is_chars(item)) err_raise(EN_DOMAIN, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_DOMAIN);
            if (ws_rank(ws_ptr(item)) > 1) err_raise(EN_RANK, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_RANK);
            if (i) out += u"\r\n";
            clip_append16(out, clip_chars(ws_ptr(item)));
        }
        return out;
    }
    if (!clip_is_chars(v)) err_raise(EN_DOMAIN, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_DOMAIN);
    std::u32string all = clip_chars(a);
    size_t columns = ws_rank(a) == 2 ? (size_t)a[4] : all.size();
    for (size_t row = 0; columns && row * columns < all.size(); row++) {
        if (row) out += u"\r\n";
        clip_append16(out, all.substr(row * columns, columns));
    }
    return out;
}

// A moveable block holding bytes (and a terminating zero of the unit's size) on the clipboard.
static void clip_put_block(uint32_t format, const void *data, size_t bytes, size_t unit) {
    QwGlobal block = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes + unit);
    if (!block) err_raise(EN_WS_FULL, 0, 0, CLIP_SOURCE, CLIP_L_OPEN);
    memcpy(qw_global_lock(block), data, bytes);
    qw_global_unlock(block);
    if (!qw_set_clipboard_data(format, block)) qw_global_free(block);
}

// ---- Pictures ----

// A device bitmap and, when the DIB has a colour table, its palette made of a DIB on the screen's
// terms; false when none was made.
static bool clip_make_bitmap(QwGlobal dib, QwGdiObj *bitmap, QwGdiObj *palette) {
    QwHdc screen = qw_get_dc(0);
    bool made = dib && dib_make_bitmap(screen, dib, bitmap, palette, false);
    qw_release_dc(0, screen);
    return made;
}

// A drawing object (CF_BITMAP, CF_PALETTE) or block handed to the clipboard, deleted when it is
// not taken.
static void clip_give(uint32_t format, uint64_t data) {
    if (!data || qw_set_clipboard_data(format, (QwGlobal)data)) return;
    if (format == CF_BITMAP || format == CF_PALETTE) qw_delete_object((QwGdiObj)data);
    else qw_global_free((QwGlobal)data);
}

// A copy of a block, or 0 when memory is short.
static QwGlobal clip_copy_global(QwGlobal block) {
    size_t n = block ? qw_global_size(block) : 0;
    QwGlobal copy = n ? qw_global_alloc(GMEM_MOVEABLE, n) : 0;
    if (!copy) return 0;
    memcpy(qw_global_lock(copy), qw_global_lock(block), n);
    qw_global_unlock(block);
    qw_global_unlock(copy);
    return copy;
}

// A Bitmap object's picture as CF_BITMAP, CF_DIB and CF_PALETTE (none for a true-colour one).
static void clip_put_bitmap_object(QwGlobal dib) {
    QwGdiObj bitmap = 0, palette = 0;
    if (!clip_make_bitmap(dib, &bitmap, &palette)) return;
    clip_give(CF_BITMAP, bitmap);
    clip_give(CF_DIB, clip_copy_global(dib));
    clip_give(CF_PALETTE, palette);
}

// A Metafile object's metafile, its recording finished, as CF_METAFILEPICT: the mapping mode,
// the extents (RealSize when both are given, else the negated size of the recording) and a copy
// of the metafile.
static void clip_put_metafile_object(Word index) {
    QwGdiObj metafile = (QwGdiObj)metafile_finish(index);
    if (!metafile) return;
    int32_t x = 0, y = 0;
    mf_picture_extents(index, metafile, &x, &y);
    QwGdiObj copy = qw_copy_meta_file(metafile);
    QwGlobal block = copy ? qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, QW_METAFILEPICT_BYTES) : 0;
    if (!block) {
        if (copy) qw_delete_meta_file(copy);
        return;
    }
    uint8_t *p = static_cast<uint8_t *>(qw_global_lock(block));
    int32_t head[3] = {(int32_t)mf_mapping_mode(index), x, y};
    uint64_t handle = copy;
    memcpy(p, head, sizeof head);
    memcpy(p + 16, &handle, sizeof handle);
    qw_global_unlock(block);
    clip_give(CF_METAFILEPICT, block);
}

// The object a staged Bitmap, Picture, Metafile or MetafileObj names, when it is of class cls.
static Word clip_named_object(int slot, int cls) {
    Word v = *gui_stage_slot(slot);
    Word *space = ws_is_block(v) && ws_kind(ws_ptr(v)) != BK_SIMPLE ? ns_space_of(v) : nullptr;
    Word index = space ? gui_space_object(space) : 0;
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    return r && r[GREC_CLASS] == cls ? index : 0;
}

// The image arrays: Bits with or without a CMap as CF_BITMAP (and CF_PALETTE with a CMap), a
// CMap alone as CF_PALETTE, CBits as CF_BITMAP. The colour hint is the largest Bits value, else
// one less than the CMap's rows.
static void clip_put_image_arrays(bool bits_given, bool cmap_given, bool cbits_given) {
    Word bits = bits_given ? *gui_stage_slot(CLIP_S_BITS) : 0, cmap = cmap_given ? *gui_stage_slot(CLIP_S_CMAP) : 0;
    uint32_t hint = 0;
    if (bits) {
        Word *a = ws_ptr(bits);
        for (Word i = 0, n = ws_is_block(bits) && ws_kind(a) == BK_SIMPLE ? ws_array_count(a) : 0; i < n; i++)
            hint = std::max(hint, (uint32_t)std::max<int64_t>(0, pk_item_as_int(a, i, 0)));
    } else if (cmap && ws_is_block(cmap) && ws_rank(ws_ptr(cmap)) == 2) {
        hint = (uint32_t)std::max<Word>(1, ws_ptr(cmap)[3]) - 1;
    }
    uint32_t colours = bmp_hint_colours(hint);
    if (bits || cmap) {
        LocalRoot zeros;
        roots_link(&zeros, bits ? 0 : ws_word(pk_alloc_matrix(ET_BOOL, 8, 8)));  // CMap alone: 8 × 8 zeros
        QwGlobal dib = bmp_bits_to_dib(bits ? bits : zeros.value, cmap, colours);
        slot_release(&zeros.value);
        roots_unlink(&zeros);
        if (!dib) err_raise(EN_WS_FULL, 0, 0, CLIP_SOURCE, CLIP_L_OPEN);
        QwGdiObj bitmap = 0, palette = 0;
        if (!bits) {
            clip_give(CF_PALETTE, dib_palette(static_cast<const uint8_t *>(qw_global_lock(dib)), qw_global_size(dib)));
            qw_global_unlock(dib);
        } else if (clip_make_bitmap(dib, &bitmap, cmap ? &palette : nullptr)) {
            clip_give(CF_PALETTE, palette);
            clip_give(CF_BITMAP, bitmap);
        }
        qw_global_free(dib);
    }
    if (cbits_given) {
        QwGlobal dib = bmp_cbits_to_dib(*gui_stage_slot(CLIP_S_CBITS));
        QwGdiObj bitmap = 0;
        if (clip_make_bitmap(dib, &bitmap, nullptr)) clip_give(CF_BITMAP, bitmap);
        if (dib) qw_global_free(dib);
    }
}

// ---- Writing a batch ----

// One of the text properties (Text, RTFText) or Array.
static void clip_write_text(int property) {
    Word v = *gui_stage_slot(property == CLIP_P_RTFTEXT ? CLIP_S_RTF : property == CLIP_P_ARRAY ? CLIP_S_ARRAY : CLIP_S_TEXT);
    if (property == CLIP_P_ARRAY) {
        // The offered value is rendered on demand, with the clipboard closed.
        clip_batch_close();
        slot_release(&root_slot(RT_CLIP_OFFER));
        root_slot(RT_CLIP_OFFER) = ws_counted(v);
        clip_offer_value();
        return;
    }
    // A text that cannot be written is refused before the clipboard is emptied.
    std::u16string text = property == CLIP_P_TEXT ? clip_text_of(v) : std::u16string();
    clip_batch_open();
    if (property == CLIP_P_TEXT) {
        clip_put_block(CF_UNICODETEXT, text.data(), text.size() * sizeof(char16_t), sizeof(char16_t));
    } else if (ws_is_block(v)) {
        std::u32string chars = clip_chars(ws_ptr(v));
        std::string bytes(chars.begin(), chars.end());  // checked as 8-bit by the setter
        clip_put_block(clip_rtf(), bytes.data(), bytes.size(), 1);
    }
}

// The first Clipboard property the batch applies writes every one given, in this order: Text,
// RTFText, Bitmap or Picture, Metafile or MetafileObj, the image arrays, and last Array; the
// others are then not applied again.
static const int ClipWriteOrder[] = {CLIP_P_TEXT,        CLIP_P_RTFTEXT, CLIP_P_BITMAP, CLIP_P_PICTURE, CLIP_P_METAFILE,
                                     CLIP_P_METAFILEOBJ, CLIP_P_BITS,    CLIP_P_CMAP,   CLIP_P_CBITS,   CLIP_P_ARRAY};

bool clip_any_staged() {
    for (int p : ClipWriteOrder)
        if (GivenPropertyFlags[p]) return true;
    return false;
}

void clip_write_staged(int) {
    const int *order = ClipWriteOrder;
    bool given[sizeof ClipWriteOrder / sizeof ClipWriteOrder[0]];
    for (size_t i = 0; i < sizeof given / sizeof given[0]; i++) {
        given[i] = GivenPropertyFlags[order[i]] != 0;
        GivenPropertyFlags[order[i]] = 0;
    }
    if (given[0]) clip_write_text(CLIP_P_TEXT);
    if (given[1]) clip_write_text(CLIP_P_RTFTEXT);
    clip_batch_open();
    if (given[2] || given[3]) {
        if (Word index = clip_named_object(CLIP_S_OBJECT, GC_BITMAP)) clip_put_bitmap_object((QwGlobal)pic_image(index));
    }
    if (given[4] || given[5]) {
        if (Word index = clip_named_object(CLIP_S_METAFILE, GC_METAFILE)) clip_put_metafile_object(index);
    }
    if (given[6] || given[7] || given[8]) clip_put_image_arrays(given[6], given[7], given[8]);
    if (given[9]) clip_write_text(CLIP_P_ARRAY);
}

// ---- Reading ----

// The data of a format as the bytes of its block; empty when absent.
static std::string clip_format_bytes(uint32_t format) {
    bool opened = clip_open || qw_open_clipboard((QwHwnd)hidden_parent_window());
    std::string bytes;
    if (!opened) return bytes;
    if (QwGlobal h = qw_get_clipboard_data(format)) {
        const char *p = static_cast<const char *>(qw_global_lock(h));
        if (p) bytes.assign(p, qw_global_size(h));
        qw_global_unlock(h);
    }
    if (!clip_open) qw_close_clipboard();
    return bytes;
}

Word clip_read_text() {
    std::string bytes = clip_format_bytes(CF_UNICODETEXT);
    std::u16string text(bytes.size() / 2, u'\0');
    memcpy(text.data(), bytes.data(), text.size() * 2);
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    std::vector<std::u16string> lines;
    for (size_t from = 0;;) {
        size_t end = text.find(u"\r\n", from);
        lines.push_back(text.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from));
        if (end == std::u16string::npos) break;
        from = end + 2;
    }
    // Surrogate pairs are combined (pk_vector_from_wstr keeps code units).
    auto line_vector = [](const std::u16string &s) {
        std::u32string wide;
        for (size_t i = 0; i < s.size(); i++) {
            char32_t c = s[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            wide.push_back(c);
        }
        return ws_word(pk_vector_from_str32n(wide.data(), wide.size()));
    };
    if (lines.size() == 1) return line_vector(lines[0]);
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)lines.size())));
    for (size_t i = 0; i < lines.size(); i++) {
        Word line = line_vector(lines[i]);
        ws_array_data(ws_ptr(out.value))[i] = line;
    }
    Word v = out.value;
    roots_unlink(&out);
    return v;
}

Word clip_read_rtf() {
    std::string bytes = clip_format_bytes(clip_rtf());
    bytes.resize(strlen(bytes.c_str()));
    return ws_word(pk_vector_from_str8(bytes.c_str()));
}

// ---- Reading pictures ----

// Opens the clipboard for a read unless a batch holds it, and closes it again however the read
// ends; readable says whether it could be opened.
struct ClipReading {
    bool opened = !clip_open && qw_open_clipboard((QwHwnd)hidden_parent_window());
    bool readable = clip_open || opened;
    ~ClipReading() {
        if (opened) qw_close_clipboard();
    }
};

// A logical palette's entries as a CMap.
static Word clip_palette_cmap(QwGdiObj palette) {
    uint32_t n = qw_get_palette_entries(palette, 0, 0, nullptr);
    std::vector<QwPaletteEntry> e(n);
    if (n) qw_get_palette_entries(palette, 0, n, e.data());
    Word *m = pk_alloc_matrix(ET_INT16, n, 3);
    int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(m));
    for (uint32_t i = 0; i < n; i++) d[3 * i] = e[i].peRed, d[3 * i + 1] = e[i].peGreen, d[3 * i + 2] = e[i].peBlue;
    return ws_word(m);
}

// Bits, CBits or CMap: from CF_DIB, else from CF_BITMAP; a CMap first from CF_PALETTE.
static Word clip_read_image(int property) {
    QwGlobal dib = qw_is_clipboard_format_available(CF_DIB) ? qw_get_clipboard_data(CF_DIB) : 0;
    QwGdiObj bitmap = dib || !qw_is_clipboard_format_available(CF_BITMAP) ? 0 : (QwGdiObj)qw_get_clipboard_data(CF_BITMAP);
    if (property == CLIP_P_CMAP) {
        if (qw_is_clipboard_format_available(CF_PALETTE))
            if (QwGdiObj palette = (QwGdiObj)qw_get_clipboard_data(CF_PALETTE)) return clip_palette_cmap(palette);
        if (dib) return bmp_dib_to_cmap(dib);
        QwGlobal made = bitmap ? bmp_bitmap_to_dib(bitmap) : 0;
        Word cmap = made ? bmp_dib_to_cmap(made) : 0;
        if (made) qw_global_free(made);
        return cmap;
    }
    if (dib) {
        if (property == CLIP_P_CBITS) return bmp_dib_to_cbits(dib);
        Word bits = 0;
        bmp_dib_to_bits(dib, &bits, nullptr);  // none above 8 bits
        return bits;
    }
    Word first = 0, second = 0;
    if (bitmap) bmp_bitmap_to_arrays(bitmap, false, property == CLIP_P_CBITS, &first, &second);
    return first;
}

Word clip_read_picture(int property) {
    ClipReading reading;
    if (!reading.readable) return 0;
    if (property == CLIP_P_METAFILE || property == CLIP_P_METAFILEOBJ) {
        QwGlobal picture = qw_is_clipboard_format_available(CF_METAFILEPICT) ? qw_get_clipboard_data(CF_METAFILEPICT) : 0;
        return picture ? mf_to_array(picture) : 0;
    }
    return clip_read_image(property);
}

Word clip_read_formats() {
    std::vector<const char16_t *> names;
    auto add = [&names](const char16_t *name) {
        for (const char16_t *n : names)
            if (std::char_traits<char16_t>::compare(n, name, std::char_traits<char16_t>::length(name) + 1) == 0) return;
        names.push_back(name);
    };
    const uint32_t dib = 8, metafile_pict = 3, palette = 9;
    bool opened = clip_open || qw_open_clipboard((QwHwnd)hidden_parent_window());
    for (uint32_t f = opened ? qw_enum_clipboard_formats(0) : 0; f; f = qw_enum_clipboard_formats(f)) {
        if (f == CF_TEXT || f == CF_UNICODETEXT) add(u"Text");
        else if (f == CF_BITMAP || f == dib) add(u"Bits"), add(u"CBits");
        else if (f == metafile_pict) add(u"Metafile");
        else if (f == palette) add(u"CMap");
        else if (f == clip_rtf()) add(u"RTFText");
    }
    if (opened && !clip_open) qw_close_clipboard();
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)names.size())));
    for (size_t i = 0; i < names.size(); i++) {
        Word name = ws_word(pk_vector_from_wstr(names[i]));
        ws_array_data(ws_ptr(out.value))[i] = name;
    }
    Word v = out.value;
    roots_unlink(&out);
    return v;
}

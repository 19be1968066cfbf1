// A Bitmap's picture: from its arrays (CBits become a 32-bit packed DIB, Bits with a CMap a
// 1-, 4- or 8-bit one, or a 32-bit one of raw values when the Bits need more than 256 colours)
// or from a .BMP file, held in a moveable global block as the object's image handle; rebuilt
// when ⎕WS gives arrays, resampled for a new Size, read and written by FileRead and FileWrite.
// The arrays stay held so that ⎕WG reads them back as given. A Bitmap without arrays or file
// starts without a picture.
#include "gui/create/bitmapimage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "err.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/windows/repaint.h"
#include "gui/props/setter.h"
#include "host/draw/image.h"
#include "host/window/clipboard.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"

static const char BMP_SOURCE[] = "qwind1";
enum BmpLine { BMP_L_CBITS = 301, BMP_L_NO_BLOCK = 302, BMP_L_COUNT = 303, BMP_L_BITS = 304, BMP_L_FILE_KIND = 305,
               BMP_L_WRITE = 306, BMP_L_READ = 307 };
// The held slots of the arrays.
enum BmpSlot { BMP_S_BITS = 0, BMP_S_CMAP = 2, BMP_S_CBITS = 14 };
enum BmpProperty { BMP_P_BITS = 49, BMP_P_CMAP = 50, BMP_P_CBITS = 347 };
const uint32_t BMP_HEADER = 40;
const int BMP_KIND_BMP = 10, BMP_KIND_ICO = 6, BMP_KIND_EXE = 8, BMP_DETAIL_FILE_TYPE = 89;
const uint32_t BMP_FILE_ERROR_2 = 102;

static bool bmp_numeric_matrix(const Word *a) {
    int t = ws_elem_type(a);
    return ws_kind(a) == BK_SIMPLE && ws_rank(a) == 2 && t >= ET_BOOL && t <= ET_DOUBLE;
}

// Item i as the 32 bits of an integer: doubles truncated toward zero, their low 32 bits kept.
static uint32_t bmp_item_u32(const Word *a, int64_t i) {
    if (ws_elem_type(a) == ET_DOUBLE) return (uint32_t)(int64_t)std::trunc(pk_item_as_double(a, i, 0));
    return (uint32_t)pk_item_as_int(a, i, 0);
}

static uint32_t bmp_row_length(int32_t width, int bits) { return (uint32_t)(((int64_t)width * bits + 31) / 32 * 4); }

// A block holding a 40-byte header for width × height at bits per pixel, colours table entries
// (zeroed) and the rows (zeroed), 4 bytes spare; 0 when no memory could be had.
static QwGlobal bmp_dib_new(int32_t width, int32_t height, int bits, uint32_t colours, uint8_t **data) {
    uint32_t row = bmp_row_length(width, bits);
    size_t bytes = BMP_HEADER + 4 * (size_t)colours + (size_t)row * (size_t)height + 4;
    QwGlobal block = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block) return 0;
    uint8_t *d = static_cast<uint8_t *>(qw_global_lock(block));
    auto put32 = [&](size_t at, uint32_t v) { memcpy(d + at, &v, 4); };
    put32(0, BMP_HEADER);
    put32(4, (uint32_t)width);
    put32(8, (uint32_t)height);
    d[12] = 1;
    d[14] = (uint8_t)bits;
    put32(20, row * (uint32_t)height);
    *data = d;
    return block;
}

QwGlobal bmp_cbits_to_dib(Word cbits) {
    const Word *a = ws_is_block(cbits) ? ws_ptr(cbits) : nullptr;
    if (!a || !bmp_numeric_matrix(a)) err_raise(EN_DOMAIN, 0, 0, BMP_SOURCE, BMP_L_CBITS);
    int32_t height = (int32_t)a[3], width = (int32_t)a[4];
    uint8_t *d = nullptr;
    QwGlobal block = bmp_dib_new(width, height, 32, 0, &d);
    if (!block) err_raise(EN_LIMIT, 0, 0, BMP_SOURCE, BMP_L_NO_BLOCK);
    for (int32_t r = 0; r < height; r++)
        for (int32_t c = 0; c < width; c++) {
            uint32_t v = bmp_item_u32(a, (int64_t)r * width + c);
            // Blue, green, red, then alpha: the complement of the top byte, so plain colours are opaque.
            uint32_t pixel = (v & 0xFFFFFFu) | ((~v & 0xFF000000u));
            memcpy(d + BMP_HEADER + ((size_t)(height - 1 - r) * width + c) * 4, &pixel, 4);
        }
    qw_global_unlock(block);
    return block;
}

QwGlobal bmp_bits_to_dib(Word bits, Word cmap, uint32_t colours) {
    const Word *a = ws_is_block(bits) ? ws_ptr(bits) : nullptr;
    if (!a || !bmp_numeric_matrix(a)) err_raise(EN_DOMAIN, 0, 0, BMP_SOURCE, BMP_L_BITS);
    if (colours == 2 && ws_elem_type(a) != ET_BOOL) colours = 16;
    int depth = colours == 0 ? 32 : colours == 2 ? 1 : colours == 16 ? 4 : colours == 256 ? 8 : -1;
    if (depth < 0) err_raise(EN_DOMAIN, 0, 0, BMP_SOURCE, BMP_L_COUNT);
    int32_t height = (int32_t)a[3], width = (int32_t)a[4];
    uint8_t *d = nullptr;
    QwGlobal block = bmp_dib_new(width, height, depth, colours, &d);
    if (!block) return 0;
    uint8_t *table = d + BMP_HEADER, *rows = table + 4 * (size_t)colours;
    uint32_t row = bmp_row_length(width, depth);
    for (int32_t r = 0; r < height; r++) {
        uint8_t *out = rows + (size_t)(height - 1 - r) * row;
        for (int32_t c = 0; c < width; c++) {
            uint32_t v = bmp_item_u32(a, (int64_t)r * width + c);
            switch (depth) {
            case 32: memcpy(out + 4 * (size_t)c, &v, 4); break;
            case 8: out[c] = (uint8_t)v; break;
            case 4: out[c / 2] |= (uint8_t)((v & 15) << (c % 2 ? 0 : 4)); break;
            default: out[c / 8] |= (uint8_t)((v & 1) << (7 - c % 8)); break;
            }
        }
    }
    // The colour table: the CMap's rows as far as they go, else black and white.
    const Word *m = ws_is_block(cmap) ? ws_ptr(cmap) : nullptr;
    if (m && ws_kind(m) == BK_SIMPLE && ws_rank(m) == 2) {
        uint32_t n = (uint32_t)std::min<Word>(colours, m[3]);
        for (uint32_t i = 0; i < n; i++)
            for (int k = 0; k < 3; k++) table[4 * i + 2 - k] = (uint8_t)pk_item_as_int(m, (int64_t)i * 3 + k, 0);
    } else if (colours > 1) {
        memset(table + 4, 0xFF, 3);
    }
    qw_global_unlock(block);
    return block;
}

// The colour count of a colour hint (the largest palette index needed): 2, 16, 256, or 0 for
// true colour.
static uint32_t bmp_hint_colours(uint32_t hint) { return hint <= 1 ? 2 : hint <= 15 ? 16 : hint <= 255 ? 256 : 0; }

// The largest value of the Bits, 1 for Boolean Bits.
static uint32_t bmp_bits_hint(const Word *a) {
    if (ws_elem_type(a) == ET_BOOL) return 1;
    uint32_t hint = 0;
    for (Word i = 0, n = ws_array_count(a); i < n; i++) hint = std::max(hint, bmp_item_u32(a, (int64_t)i));
    return hint;
}

QwGlobal bmp_bitmap_from_arrays(Word index) {
    Word cbits = gui_held_value(index, BMP_S_CBITS), bits = gui_held_value(index, BMP_S_BITS);
    if (ws_is_block(cbits)) return bmp_cbits_to_dib(cbits);
    if (!ws_is_block(bits) || !bmp_numeric_matrix(ws_ptr(bits))) return 0;
    return bmp_bits_to_dib(bits, gui_held_value(index, BMP_S_CMAP), bmp_hint_colours(bmp_bits_hint(ws_ptr(bits))));
}

// A Bitmap's first picture from the .BMP file its File names: 1 read, 0 nothing to read (no
// File, or a kind whose decoder is not part of this build), -1 not opened, -2 not a usable
// bitmap, -3 a kind no bitmap is taken from (icon files, programs).
static int bmp_load_file_bitmap(Word index, QwGlobal *out);

int gui_create_bitmap(Word index, int fresh) {
    bool arrays = ws_is_block(gui_held_value(index, BMP_S_CBITS)) || ws_is_block(gui_held_value(index, BMP_S_BITS));
    QwGlobal block = 0;
    if (!arrays) {
        int loaded = bmp_load_file_bitmap(index, &block);
        if (loaded < 0) {
            if (!fresh) return 0;
            if (loaded == -3) err_raise(EN_DOMAIN, 0, 0, BMP_SOURCE, BMP_L_FILE_KIND);
            err_raise(BMP_FILE_ERROR_2, 0, 0, BMP_SOURCE, BMP_L_READ);
        }
        if (block) gui_rec_set_u64(gui_object_get(index), GREC_OS_HANDLE, (uint64_t)block);
        return 1;  // with no file, no picture yet
    }
    // ⎕WC reports what the arrays cannot make; a rebuild fails quietly.
    if (fresh) block = bmp_bitmap_from_arrays(index);
    else if (err_guarded([&] { block = bmp_bitmap_from_arrays(index); })) return 0;
    if (!block) {
        if (!fresh) return 0;
        err_raise(EN_DOMAIN, 0, 0, BMP_SOURCE, BMP_L_NO_BLOCK);
    }
    gui_rec_set_u64(gui_object_get(index), GREC_OS_HANDLE, (uint64_t)block);
    return 1;
}

bool bmp_take_staged_arrays(Word index) {
    bool bits = GivenPropertyFlags[BMP_P_BITS], cmap = GivenPropertyFlags[BMP_P_CMAP], cbits = GivenPropertyFlags[BMP_P_CBITS];
    if (!bits && !cmap && !cbits) return true;
    auto take = [index](int slot) {
        Word *item = gui_stage_slot(slot);
        Word value = *item;
        *item = 0;
        gui_held_set(index, slot, value);
    };
    // The arrays not given that would describe another picture are let go.
    if (cbits) {
        take(BMP_S_CBITS);
        if (!bits) gui_held_set(index, BMP_S_BITS, 0);
        if (!cmap) gui_held_set(index, BMP_S_CMAP, 0);
    } else {
        gui_held_set(index, BMP_S_CBITS, 0);
    }
    if (bits) take(BMP_S_BITS);
    if (cmap) take(BMP_S_CMAP);
    QwGlobal block = 0;
    bool made = !err_guarded([&] { block = bmp_bitmap_from_arrays(index); }) && block;
    uint8_t *r = gui_object_get(index);
    if (QwGlobal old = (QwGlobal)gui_rec_u64(r, GREC_OS_HANDLE)) qw_global_free(old);
    gui_rec_set_u64(r, GREC_OS_HANDLE, made ? (uint64_t)block : 0);
    return made;
}

// The colours of a 32-bit block as CBits (doubles: red × 65536 + green × 256 + blue, plus
// (255 − alpha) × 16777216), top row first.
static Word bmp_cbits_of_pixels(const ImagePixels &p) {
    Word *m = pk_alloc_matrix(ET_DOUBLE, (Word)p.height, (Word)p.width);
    double *d = reinterpret_cast<double *>(ws_array_data(m));
    for (size_t i = 0, n = (size_t)p.width * p.height; i < n; i++) {
        uint32_t v = p.argb[i];
        d[i] = (double)(v & 0xFFFFFFu) + (double)(255 - (v >> 24)) * 16777216.0;
    }
    return ws_word(m);
}

void bmp_image_size(Word index, int32_t *height, int32_t *width) {
    QwGlobal h = (QwGlobal)gui_object_hwnd(index);
    const uint8_t *dib = h ? static_cast<const uint8_t *>(qw_global_lock(h)) : nullptr;
    int32_t w = 0, ht = 0;
    if (dib && qw_global_size(h) >= 12) {
        memcpy(&w, dib + 4, 4);
        memcpy(&ht, dib + 8, 4);
    }
    if (dib) qw_global_unlock(h);
    *height = ht < 0 ? -ht : ht;
    *width = w;
}

bool bmp_resize(Word index, int32_t height, int32_t width) {
    uint8_t *r = gui_object_get(index);
    QwGlobal old = (QwGlobal)gui_rec_u64(r, GREC_OS_HANDLE);
    const uint8_t *dib = old && height > 0 && width > 0 ? static_cast<const uint8_t *>(qw_global_lock(old)) : nullptr;
    ImagePixels p{};
    bool read = dib && image_dib_pixels(dib, qw_global_size(old), &p);
    if (dib) qw_global_unlock(old);
    if (!read) return false;
    // Nearest pixel of the old picture for each new one; a picture without alpha is opaque.
    ImagePixels q{width, height, true, static_cast<uint32_t *>(malloc((size_t)height * width * 4))};
    uint8_t *d = nullptr;
    QwGlobal block = q.argb ? bmp_dib_new(width, height, 32, 0, &d) : 0;
    if (!block) {
        free(p.argb);
        free(q.argb);
        return false;
    }
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            uint32_t v = p.argb[(size_t)((int64_t)y * p.height / height) * p.width + (size_t)((int64_t)x * p.width / width)];
            if (!p.has_alpha) v |= 0xFF000000u;
            q.argb[(size_t)y * width + x] = v;
            memcpy(d + BMP_HEADER + ((size_t)(height - 1 - y) * width + x) * 4, &v, 4);
        }
    qw_global_unlock(block);
    free(p.argb);
    // The arrays follow the new picture: its colours as CBits.
    LocalRoot cbits;
    roots_link(&cbits, 0);
    uint32_t en = err_guarded([&] { cbits.value = bmp_cbits_of_pixels(q); });
    free(q.argb);
    if (en) {
        roots_unlink(&cbits);
        qw_global_free(block);
        return false;
    }
    qw_global_free(old);
    gui_rec_set_u64(gui_object_get(index), GREC_OS_HANDLE, (uint64_t)block);
    gui_held_set(index, BMP_S_CBITS, cbits.value);
    roots_unlink(&cbits);
    gui_held_set(index, BMP_S_BITS, 0);
    gui_held_set(index, BMP_S_CMAP, 0);
    return true;
}

Word bmp_query_array(Word index, int property) {
    int slot = property == BMP_P_BITS ? BMP_S_BITS : property == BMP_P_CMAP ? BMP_S_CMAP : BMP_S_CBITS;
    if (Word held = gui_held_value(index, slot)) return ws_counted(held);
    // Nothing held: a picture's colours as CBits; a true-colour picture has no Bits, and a CMap
    // of no rows.
    QwGlobal h = (QwGlobal)gui_rec_u64(gui_object_get(index), GREC_OS_HANDLE);
    const uint8_t *dib = h ? static_cast<const uint8_t *>(qw_global_lock(h)) : nullptr;
    ImagePixels p{};
    bool read = dib && slot == BMP_S_CBITS && image_dib_pixels(dib, qw_global_size(h), &p);
    bool deep = dib && dib[14] > 8;
    if (dib) qw_global_unlock(h);
    if (read) {
        if (!p.has_alpha)
            for (size_t i = 0, n = (size_t)p.width * p.height; i < n; i++) p.argb[i] |= 0xFF000000u;
        Word v = 0;
        uint32_t en = err_guarded([&] { v = bmp_cbits_of_pixels(p); });
        free(p.argb);
        if (en) err_raise(en, 0, 0, BMP_SOURCE, BMP_L_CBITS);
        return v;
    }
    return ws_word(pk_alloc_matrix(ET_INT16, 0, slot == BMP_S_CMAP && deep ? 3 : 0));
}

// ---- .BMP files ----

const uint16_t BMP_FILE_TYPE = 19778;  // "BM"

// The Bitmap's File as a path for the file system and its kind.
static int bmp_file_path(Word index, std::string *path) {
    char16_t wide[1024];
    const char16_t *resource_text = nullptr;
    int32_t resource_number = 0;
    int kind = gui_file_property(index, wide, u".BMP", 1024, &resource_text, &resource_number);
    size_t n = 0;
    while (n < 1023 && wide[n]) n++;
    path->assign(4 * n + 1, '\0');
    path->resize(utf8_from_utf16(path->data(), path->size(), wide, n));
    return kind;
}

static bool bmp_write_all(int fd, const void *data, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (n) {
        ssize_t k = write(fd, p, n);
        if (k <= 0) return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

bool bmp_write_bmp_file(QwGlobal block, const char *path) {
    const uint8_t *dib = static_cast<const uint8_t *>(qw_global_lock(block));
    if (!dib) return false;
    size_t size = qw_global_size(block);
    uint32_t bits = dib[14], used;
    memcpy(&used, dib + 32, 4);
    uint32_t entries = used ? used : bits <= 1 ? 2 : bits <= 4 ? 16 : bits <= 8 ? 256 : 0;
    uint8_t head[14] = {};
    uint16_t type = BMP_FILE_TYPE;
    uint32_t file_size = (uint32_t)(size + 14), offset = 54 + 4 * entries;
    memcpy(head, &type, 2);
    memcpy(head + 2, &file_size, 4);
    memcpy(head + 10, &offset, 4);
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
    bool ok = fd >= 0 && bmp_write_all(fd, head, sizeof head) && bmp_write_all(fd, dib, size);
    if (fd >= 0 && close(fd) != 0) ok = false;
    qw_global_unlock(block);
    return ok;
}

int bmp_read_bmp_file(int fd, QwGlobal *out) {
    *out = 0;
    struct stat st {};
    uint8_t head[14];
    int result = -2;
    if (fstat(fd, &st) == 0 && st.st_size > 54 && read(fd, head, 14) == 14 && head[0] == 'B' && head[1] == 'M') {
        size_t size = (size_t)st.st_size - 14;
        QwGlobal block = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        uint8_t *d = block ? static_cast<uint8_t *>(qw_global_lock(block)) : nullptr;
        uint32_t header = 0;
        bool ok = d && read(fd, d, BMP_HEADER) == (ssize_t)BMP_HEADER;
        if (ok) memcpy(&header, d, 4);
        // The colour table and pixels follow the header, whatever its length: they move up to
        // follow a 40-byte one.
        ok = ok && header >= BMP_HEADER && header <= size && lseek(fd, 14 + (off_t)header, SEEK_SET) >= 0;
        size_t rest = ok ? size - header : 0;
        ok = ok && read(fd, d + BMP_HEADER, rest) == (ssize_t)rest;
        if (ok) memcpy(d, &BMP_HEADER, 4);
        uint32_t compression = 0;
        if (ok) memcpy(&compression, d + 16, 4);
        if (d) qw_global_unlock(block);
        // Run-length compressed pictures have no decoder here.
        ok = ok && (compression == 0 || compression == 3);
        if (ok) {
            *out = block;
            result = 1;
        } else if (block) {
            qw_global_free(block);
        }
    }
    close(fd);
    return result;
}

void bmp_file_method(Word index, bool write_file) {
    std::string path;
    int kind = bmp_file_path(index, &path);
    if (write_file) {
        if (kind != BMP_KIND_BMP) err_raise(EN_DOMAIN, BMP_DETAIL_FILE_TYPE, 0, BMP_SOURCE, BMP_L_FILE_KIND);
        QwGlobal block = (QwGlobal)gui_rec_u64(gui_object_get(index), GREC_OS_HANDLE);
        if (block && !bmp_write_bmp_file(block, path.c_str())) err_raise(EN_DOMAIN, 0, 0, BMP_SOURCE, BMP_L_WRITE);
        return;
    }
    // Only .BMP files are read here: other kinds are not pictures a Bitmap can be read from, or
    // need decoders that are not part of this build.
    QwGlobal block = 0;
    int loaded = kind == BMP_KIND_BMP ? bmp_load_file_bitmap(index, &block) : -1;
    if (loaded <= 0) err_raise(BMP_FILE_ERROR_2, 0, 0, BMP_SOURCE, BMP_L_READ);
    if (QwGlobal old = (QwGlobal)gui_rec_u64(gui_object_get(index), GREC_OS_HANDLE)) qw_global_free(old);
    gui_rec_set_u64(gui_object_get(index), GREC_OS_HANDLE, (uint64_t)block);
    // The arrays are those of the new picture: none held.
    for (int slot : {BMP_S_BITS, BMP_S_CMAP, BMP_S_CBITS}) gui_held_set(index, slot, 0);
    gui_notify_resource_users(index, false);
}

static int bmp_load_file_bitmap(Word index, QwGlobal *out) {
    *out = 0;
    Word file = gui_held_value(index, GS_FILE);
    if (!ws_is_block(file) || ws_array_count(ws_ptr(file)) == 0) return 0;
    std::string path;
    int kind = bmp_file_path(index, &path);
    if (kind == BMP_KIND_ICO || kind == BMP_KIND_EXE) return -3;
    if (kind != BMP_KIND_BMP) return 0;
    int fd = open(path.c_str(), O_RDONLY);
    return fd < 0 ? -1 : bmp_read_bmp_file(fd, out);
}

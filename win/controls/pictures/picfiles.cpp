// Picture files (see picfiles.h): bmp_read_bmp_file, bmp_write_bmp_file, bmp_write_bmp,
// bmp_write_ico, bmp_write_cur, bmp_write_ico_file, bmp_write_cur_file, bmp_write_global,
// bmp_write_image_and_mask.
//
// Plan: a .BMP file is read whole and every size in it checked against its length before a
// byte is copied: the headers, the colour table, the masks of bit fields (after a 40-byte
// header, or inside a longer one) and the rows (at the file header's pixel offset); the block
// made from it is a normalised DIB (dib.h: a 40-byte header, table, masks, rows bottom-up,
// uncompressed). Writing goes through the program's descriptors (chan_write, so a channel above
// 512 works as a file does); a file named by File is written to a temporary file in its folder
// and renamed over the name only when all of it was written.
#include "controls/pictures/picfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apchan.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/imagearrays.h"
#include "controls/pictures/picobjects.h"
#include "err.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "host/draw/image.h"

static const char PICFILES_SOURCE[] = "bitmaps";
enum PicFilesLine { PICFILES_L_KIND = 601, PICFILES_L_WRITE = 602, PICFILES_L_LARGE = 603, PICFILES_L_SIZE = 604 };
const int PICFILES_DETAIL_LARGE = 99;  // "The specified array is too large for this operation"
const uint16_t PICFILES_TYPE = 19778;  // "BM"
const int PICFILES_CLASS_CURSOR = 27;

static uint32_t picfiles_u32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
static void picfiles_put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
static void picfiles_put16(uint8_t *p, uint32_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }

// The object's File as a path for the file system and its kind.
static int picfiles_path(Word index, const char16_t *extension, std::string *path) {
    char16_t wide[1024];
    const char16_t *resource_text = nullptr;
    int32_t resource_number = 0;
    int kind = gui_file_property(index, wide, extension, 1024, &resource_text, &resource_number);
    *path = image_path_utf8(wide);
    return kind;
}

// Writes all n bytes to a descriptor (a file or a channel); false when any write falls short.
static bool picfiles_write(int fd, const void *data, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (n) {
        int64_t k = chan_write(fd, p, n);
        if (k <= 0) return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

bool bmp_write_global(int fd, QwGlobal block, size_t count) {
    const uint8_t *d = block ? static_cast<const uint8_t *>(qw_global_lock(block)) : nullptr;
    if (!d) return false;
    bool ok = count <= qw_global_size(block) && picfiles_write(fd, d, count);
    qw_global_unlock(block);
    return ok;
}

bool bmp_write_image_and_mask(int fd, QwGlobal dib, QwGlobal mask, size_t dib_size) {
    return bmp_write_global(fd, dib, dib_size) && bmp_write_global(fd, mask, qw_global_size(mask));
}

// ---- Writing to a named file ----

// A file being written: a temporary file in the target's folder, renamed over it when done.
struct PicFilesTemp {
    std::string target, temp;
    int fd = -1;
};

static bool picfiles_begin(const std::string &target, PicFilesTemp *t) {
    t->target = target;
    size_t slash = target.rfind('/');
    t->temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".QVPXXXXXX";
    t->fd = mkstemp(t->temp.data());
    return t->fd >= 0;
}

// Closes the file and, when everything was written, gives it the target's name (a new file
// with mode 0666 less the umask); otherwise removes it. Answers whether the target now holds it.
static bool picfiles_end(PicFilesTemp *t, bool written) {
    bool ok = written;
    if (ok) {
        mode_t mask = umask(0);
        umask(mask);
        ok = fchmod(t->fd, 0666 & ~mask) == 0;
    }
    if (fd_close(t->fd) != 0) ok = false;
    t->fd = -1;
    if (ok && rename(t->temp.c_str(), t->target.c_str()) != 0) ok = false;
    if (!ok) unlink(t->temp.c_str());
    return ok;
}

bool bmp_write_file_parts(const char *path, const void *first, size_t first_bytes, const void *second,
                          size_t second_bytes) {
    PicFilesTemp t;
    return picfiles_begin(path, &t) && picfiles_end(&t, picfiles_write(t.fd, first, first_bytes) &&
                                                            picfiles_write(t.fd, second, second_bytes));
}

// ---- .BMP ----

bool bmp_write_bmp_file(QwGlobal block, const char *path) {
    const uint8_t *dib = block ? static_cast<const uint8_t *>(qw_global_lock(block)) : nullptr;
    DibLayout l{};
    if (!dib || !dib_layout(dib, qw_global_size(block), &l) || picfiles_u32(dib) != DIB_HEADER) {
        if (dib) qw_global_unlock(block);
        return false;
    }
    // The header, table (or masks) and rows; the block's slack after them is not written.
    size_t bytes = l.pixels + l.image;
    uint8_t head[14] = {};
    picfiles_put16(head, PICFILES_TYPE);
    picfiles_put32(head + 2, (uint32_t)(14 + bytes));
    picfiles_put32(head + 10, (uint32_t)(14 + l.pixels));
    PicFilesTemp t;
    bool ok = picfiles_begin(path, &t);
    if (ok) ok = picfiles_end(&t, picfiles_write(t.fd, head, sizeof head) && picfiles_write(t.fd, dib, bytes));
    qw_global_unlock(block);
    return ok;
}

bool bmp_read_whole_file(int fd, std::vector<uint8_t> *bytes) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (off_t)1 << 31) return false;
    bytes->resize((size_t)st.st_size);
    for (size_t got = 0; got < bytes->size();) {
        ssize_t k = read(fd, bytes->data() + got, bytes->size() - got);
        if (k <= 0) return false;
        got += (size_t)k;
    }
    return true;
}

int bmp_read_bmp_file(int fd, QwGlobal *out) {
    *out = 0;
    std::vector<uint8_t> f;
    bool read = bmp_read_whole_file(fd, &f);
    fd_close(fd);
    if (!read || f.size() < 14 + DIB_HEADER || f[0] != 'B' || f[1] != 'M') return -2;
    const uint8_t *h = f.data() + 14;
    size_t n = f.size() - 14;
    uint32_t header = picfiles_u32(h), offset = picfiles_u32(f.data() + 10);
    int32_t width = (int32_t)picfiles_u32(h + 4), height = (int32_t)picfiles_u32(h + 8);
    uint16_t bits = (uint16_t)(h[14] | h[15] << 8);
    uint32_t compression = picfiles_u32(h + 16), used = picfiles_u32(h + 32);
    if (header < DIB_HEADER || header > n || width < 1 || height == 0 || height == INT32_MIN) return -2;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return -2;
    bool fields = compression == DIB_BI_BITFIELDS, rle = compression == DIB_BI_RLE8 || compression == DIB_BI_RLE4;
    if (compression > DIB_BI_BITFIELDS || (fields && bits < 16) || (compression == DIB_BI_RLE8 && bits != 8) ||
        (compression == DIB_BI_RLE4 && bits != 4))
        return -2;
    if (bits <= 8 && used > 256) return -2;
    uint32_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
    // The masks: inside a header of 52 bytes or more, else the 12 bytes after it.
    bool masks_inside = fields && header >= DIB_HEADER + 12;
    uint64_t table_at = header + (fields && !masks_inside ? 12 : 0), table_end = table_at + 4 * (uint64_t)colours;
    int32_t rows = height < 0 ? -height : height;
    uint32_t row = dib_row_length(width, bits);
    uint64_t image = rle ? picfiles_u32(h + 20) : (uint64_t)row * (uint64_t)rows;
    if ((uint64_t)width * (uint64_t)rows > (uint64_t)1 << 28 || table_end > n) return -2;
    if (offset < 14 + table_end || offset > f.size() || image > f.size() - offset || (rle && image == 0)) return -2;
    // The normalised block: 40-byte header, table, masks, the rows bottom-up.
    size_t masks = fields ? 12 : 0, pixels_at = DIB_HEADER + 4 * (size_t)colours + masks;
    QwGlobal block = dib_alloc(pixels_at + (size_t)image + 4, width, rows, 1, bits);
    uint8_t *d = block ? static_cast<uint8_t *>(qw_global_lock(block)) : nullptr;
    if (!d) {
        if (block) qw_global_free(block);
        return -2;
    }
    memcpy(d + 16, h + 16, 24);  // compression, image size, resolution, colours used and important
    picfiles_put32(d + 8, (uint32_t)rows);
    if (!rle) picfiles_put32(d + 20, (uint32_t)image);
    if (bits <= 8) picfiles_put32(d + 32, used && used < (1u << bits) ? used : 0);
    memcpy(d + DIB_HEADER, h + table_at, 4 * (size_t)colours);
    if (fields) memcpy(d + DIB_HEADER + 4 * (size_t)colours, masks_inside ? h + DIB_HEADER : h + header, 12);
    const uint8_t *src = f.data() + offset;
    if (height < 0 && !rle) {
        for (int32_t y = 0; y < rows; y++) memcpy(d + pixels_at + (size_t)(rows - 1 - y) * row, src + (size_t)y * row, row);
    } else {
        memcpy(d + pixels_at, src, (size_t)image);
    }
    qw_global_unlock(block);
    // A compressed picture becomes an uncompressed one of its depth.
    if (rle && !dib_uncompress(&block)) {
        qw_global_free(block);
        return -2;
    }
    *out = block;
    return 1;
}

void bmp_write_bmp(Word index) {
    std::string path;
    if (picfiles_path(index, u".BMP", &path) != GFK_BMP)
        err_raise(EN_DOMAIN, PIC_DETAIL_FILE_TYPE, 0, PICFILES_SOURCE, PICFILES_L_KIND);
    QwGlobal block = (QwGlobal)pic_image(index);
    if (block && !bmp_write_bmp_file(block, path.c_str())) err_raise(EN_DOMAIN, 0, 0, PICFILES_SOURCE, PICFILES_L_WRITE);
}

// ---- .ICO and .CUR ----

// An error caught while files and blocks were held, raised again with its number and message
// row once they are let go.
[[noreturn]] static void picfiles_raise_again(uint32_t en) {
    err_raise(en, err_last_record().detail, 0, PICFILES_SOURCE, PICFILES_L_LARGE);
}

// The icon or cursor file of an object's Bits, CMap and Mask written to a descriptor: the
// 6-byte header, the 16-byte entry, the DIB (its height doubled, its image size grown by the
// mask) and the AND mask. False without Bits or when a write falls short; the descriptor is
// closed.
static bool picfiles_write_icon_file(Word index, int fd, bool cursor) {
    QwGlobal dib = 0, mask = 0;
    bool ok = false;
    uint32_t en = err_guarded([&] {
        Word bits = gui_held_value(index, PIC_S_BITS);
        const Word *a = ws_is_block(bits) ? ws_ptr(bits) : nullptr;
        if (!a || ws_rank(a) != 2) return;
        if (a[3] > 2147483647 || a[4] > 2147483647)
            err_raise(EN_LIMIT, cursor ? 0 : PICFILES_DETAIL_LARGE, 0, PICFILES_SOURCE, PICFILES_L_LARGE);
        int32_t height = (int32_t)a[3], width = (int32_t)a[4];
        Word cmap = gui_held_value(index, PIC_S_CMAP);
        uint32_t colours = bmp_colour_count(bits, cmap);
        dib = bmp_bits_to_dib(bits, cmap, colours);
        mask = dib ? bmp_mask_to_dib(gui_held_value(index, PIC_S_MASK), width, height) : 0;
        if (!mask) return;
        uint32_t depth = dib_bit_count(dib);
        uint64_t dib_size = (uint64_t)dib_row_length(width, depth) * (uint64_t)height + 4 * (uint64_t)colours + DIB_HEADER;
        uint64_t mask_size = qw_global_size(mask);
        if (dib_size + mask_size > 0x7FFFFFFF) err_raise(EN_LIMIT, 0, 0, PICFILES_SOURCE, PICFILES_L_SIZE);
        uint8_t head[22] = {0, 0, (uint8_t)(cursor ? 2 : 1), 0, 1, 0};
        head[6] = (uint8_t)width, head[7] = (uint8_t)height;
        head[8] = cursor ? 0 : (uint8_t)(colours < 256 ? colours : 0);
        int32_t hot_x = 0, hot_y = 0;
        if (cursor) pic_hot_spot(index, &hot_x, &hot_y);
        picfiles_put16(head + 10, (uint32_t)hot_x);
        picfiles_put16(head + 12, (uint32_t)hot_y);
        picfiles_put32(head + 14, (uint32_t)(dib_size + mask_size));
        picfiles_put32(head + 18, 22);
        // The icon's DIB header counts its picture and its mask together.
        uint8_t *d = static_cast<uint8_t *>(qw_global_lock(dib));
        picfiles_put32(d + 8, (uint32_t)height * 2);
        picfiles_put32(d + 20, picfiles_u32(d + 20) + (uint32_t)mask_size);
        qw_global_unlock(dib);
        ok = picfiles_write(fd, head, sizeof head) && bmp_write_image_and_mask(fd, dib, mask, (size_t)dib_size);
    });
    if (dib) qw_global_free(dib);
    if (mask) qw_global_free(mask);
    // A channel above 512 belongs to its processor, which closes it.
    if (fd <= CHAN_FD_MAX && fd_close(fd) != 0) ok = false;
    if (en) picfiles_raise_again(en);
    return ok;
}

bool bmp_write_ico_file(Word index, int fd) { return picfiles_write_icon_file(index, fd, false); }
bool bmp_write_cur_file(Word index, int fd) { return picfiles_write_icon_file(index, fd, true); }

// FileWrite of an Icon or Cursor: its kind of file checked first, its arrays derived when it
// holds no Bits (and dropped again afterwards when it keeps none), written through a temporary
// file.
static void picfiles_write_icon(Word index, bool cursor) {
    std::string path;
    int kind = picfiles_path(index, cursor ? u".CUR" : u".ICO", &path);
    if (kind != (cursor ? GFK_CURSOR : GFK_ICO)) err_raise(EN_DOMAIN, PIC_DETAIL_FILE_TYPE, 0, PICFILES_SOURCE, PICFILES_L_KIND);
    bool derived = !ws_is_block(gui_held_value(index, PIC_S_BITS)) && pic_image(index);
    bool had_mask = ws_is_block(gui_held_value(index, PIC_S_MASK));
    if (derived) bmp_icon_to_arrays(index, false);
    PicFilesTemp t;
    bool ok = false;
    uint32_t en = err_guarded([&] {
        if (!picfiles_begin(path, &t)) return;
        int fd = t.fd;
        t.fd = dup(fd);  // the writer closes its descriptor; the copy is closed by picfiles_end
        bool written = cursor ? bmp_write_cur_file(index, fd) : bmp_write_ico_file(index, fd);
        ok = picfiles_end(&t, written);
    });
    if (t.fd >= 0) picfiles_end(&t, false);
    uint8_t *r = gui_object_find(index);
    if (derived && r && !(gui_rec_flags(r) & GF_KEEPBITS)) {
        gui_held_set(index, PIC_S_BITS, 0);
        gui_held_set(index, PIC_S_CMAP, 0);
        if (!had_mask) gui_held_set(index, PIC_S_MASK, 0);
    }
    if (en) picfiles_raise_again(en);
    if (!ok) err_raise(EN_DOMAIN, 0, 0, PICFILES_SOURCE, PICFILES_L_WRITE);
}

void bmp_write_ico(Word index) { picfiles_write_icon(index, false); }
void bmp_write_cur(Word index) { picfiles_write_icon(index, true); }

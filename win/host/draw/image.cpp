// PNG and GIF encoders over packed device-independent bitmaps (see image.h).
//
// Plan: the bitmap is read once into 32-bit pixels, top row first (image_dib_pixels: every bit
// count and the bit-field masks by one mask reader), then written by the format's writer. The
// writers build their bytes in vectors and hand back one malloc'd copy; a failed allocation
// anywhere is "nothing encoded".
#include "host/draw/image.h"

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <string>
#include <vector>

#include "memory/unicode.h"

// ---- Reading the bitmap ----

static uint32_t image_u32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint16_t image_u16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// One colour channel of a bit-field mask, scaled to 8 bits.
static uint32_t image_channel(uint32_t value, uint32_t mask) {
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t bits = mask >> shift;
    uint32_t v = (value & mask) >> shift;
    return (uint32_t)((uint64_t)v * 255 / bits);
}

const uint32_t IMAGE_BI_RGB = 0, IMAGE_BI_BITFIELDS = 3;
const uint64_t IMAGE_MAX_PIXELS = 1u << 28;

bool image_dib_pixels(const uint8_t *dib, size_t size, ImagePixels *out) {
    out->argb = nullptr;
    const uint32_t HEADER = 40;
    if (!dib || size < HEADER) return false;
    uint32_t header = image_u32(dib);
    int32_t width = (int32_t)image_u32(dib + 4), height = (int32_t)image_u32(dib + 8);
    uint32_t bits = image_u16(dib + 14), compression = image_u32(dib + 16), used = image_u32(dib + 32);
    if (header < HEADER || header > size || width <= 0 || height == 0 || height == INT32_MIN) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    bool fields = compression == IMAGE_BI_BITFIELDS && (bits == 16 || bits == 24 || bits == 32);
    if (compression != IMAGE_BI_RGB && !fields) return false;
    uint64_t rows = (uint64_t)(height < 0 ? -(int64_t)height : height);
    if ((uint64_t)width * rows > IMAGE_MAX_PIXELS) return false;
    uint64_t at = header;
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};  // 16-bit without fields: 5-5-5
    if (bits >= 24) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (fields) {
        const uint8_t *m = header >= HEADER + 12 ? dib + HEADER : dib + header;
        if (header < HEADER + 12) {
            if (at + 12 > size) return false;
            at += 12;
        }
        for (int k = 0; k < 3; k++) masks[k] = image_u32(m + 4 * k);
    }
    uint32_t colours = bits <= 8 ? (used ? used : 1u << bits) : used;
    if (colours > 256 && bits <= 8) return false;
    const uint8_t *table = dib + at;
    at += (uint64_t)colours * 4;
    uint64_t stride = ((uint64_t)width * bits + 31) / 32 * 4;
    if (at > size || stride * rows > size - at) return false;
    const uint8_t *pixels = dib + at;

    uint32_t *argb = static_cast<uint32_t *>(malloc((size_t)width * rows * 4));
    if (!argb) return false;
    uint32_t alpha_seen = 0;
    for (uint64_t y = 0; y < rows; y++) {
        const uint8_t *row = pixels + stride * (height > 0 ? rows - 1 - y : y);
        uint32_t *o = argb + y * (uint64_t)width;
        for (int32_t x = 0; x < width; x++) {
            uint32_t c;
            switch (bits) {
            case 24:
                if (fields) {
                    uint32_t v = (uint32_t)row[3 * x] | (uint32_t)row[3 * x + 1] << 8 | (uint32_t)row[3 * x + 2] << 16;
                    c = 0xFF000000u | image_channel(v, masks[0]) << 16 | image_channel(v, masks[1]) << 8 |
                        image_channel(v, masks[2]);
                } else {
                    c = 0xFF000000u | row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x];
                }
                break;
            case 32:
                if (fields) {
                    uint32_t v = image_u32(row + 4 * x);
                    c = 0xFF000000u | image_channel(v, masks[0]) << 16 | image_channel(v, masks[1]) << 8 |
                        image_channel(v, masks[2]);
                } else {
                    c = image_u32(row + 4 * x);
                    alpha_seen |= c >> 24;
                }
                break;
            case 16: {
                uint32_t v = image_u16(row + 2 * x);
                c = 0xFF000000u | image_channel(v, masks[0]) << 16 | image_channel(v, masks[1]) << 8 |
                    image_channel(v, masks[2]);
                break;
            }
            default: {  // 1, 4, 8: an index into the table, most significant bits first
                uint64_t bit = (uint64_t)x * bits;
                uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                c = index < colours ? 0xFF000000u | (image_u32(table + 4 * index) & 0xFFFFFF) : 0xFF000000u;
            }
            }
            o[x] = c;
        }
    }
    bool has_alpha = bits == 32 && !fields && alpha_seen;
    if (bits == 32 && !fields && !has_alpha)
        for (uint64_t i = 0; i < (uint64_t)width * rows; i++) argb[i] |= 0xFF000000u;  // no alpha: opaque
    *out = ImagePixels{width, (int32_t)rows, has_alpha, argb};
    return true;
}

// ---- PNG ----

static void image_put_be32(std::vector<uint8_t> &v, uint32_t x) {
    uint8_t b[4] = {(uint8_t)(x >> 24), (uint8_t)(x >> 16), (uint8_t)(x >> 8), (uint8_t)x};
    v.insert(v.end(), b, b + 4);
}

static void image_png_chunk(std::vector<uint8_t> &out, const char *type, const uint8_t *data, size_t n) {
    image_put_be32(out, (uint32_t)n);
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (n) out.insert(out.end(), data, data + n);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32_z(crc, out.data() + start, n + 4);
    image_put_be32(out, (uint32_t)crc);
}

static bool image_png(const ImagePixels &p, std::vector<uint8_t> &out) {
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    size_t bpp = p.has_alpha ? 4 : 3, line = 1 + (size_t)p.width * bpp;
    std::vector<uint8_t> raw(line * (size_t)p.height);
    for (int32_t y = 0; y < p.height; y++) {
        uint8_t *r = raw.data() + line * y;
        *r++ = 0;  // filter: none
        const uint32_t *s = p.argb + (size_t)y * p.width;
        for (int32_t x = 0; x < p.width; x++) {
            uint32_t c = s[x];
            *r++ = (uint8_t)(c >> 16);
            *r++ = (uint8_t)(c >> 8);
            *r++ = (uint8_t)c;
            if (p.has_alpha) *r++ = (uint8_t)(c >> 24);
        }
    }
    uLongf packed = compressBound(raw.size());
    std::vector<uint8_t> idat(packed);
    if (compress2(idat.data(), &packed, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    out.assign(SIGNATURE, SIGNATURE + 8);
    uint8_t ihdr[13];
    for (int k = 0; k < 4; k++) {
        ihdr[k] = (uint8_t)((uint32_t)p.width >> (24 - 8 * k));
        ihdr[4 + k] = (uint8_t)((uint32_t)p.height >> (24 - 8 * k));
    }
    ihdr[8] = 8;                      // bits per channel
    ihdr[9] = p.has_alpha ? 6 : 2;    // RGBA or RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, no interlace
    image_png_chunk(out, "IHDR", ihdr, sizeof ihdr);
    image_png_chunk(out, "IDAT", idat.data(), packed);
    image_png_chunk(out, "IEND", nullptr, 0);
    return true;
}

// ---- GIF ----

namespace {

// The LZW code stream, packed least significant bit first.
struct GifBits {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int count = 0;
    void put(uint32_t code, int width) {
        acc |= code << count;
        count += width;
        while (count >= 8) {
            bytes.push_back((uint8_t)acc);
            acc >>= 8;
            count -= 8;
        }
    }
    void flush() {
        if (count > 0) bytes.push_back((uint8_t)acc);
        acc = 0;
        count = 0;
    }
};

// The string table: (prefix code, next index) → code, open addressing over 8192 slots.
struct GifTable {
    static const int SLOTS = 8192;
    int32_t keys[SLOTS];
    int16_t codes[SLOTS];
    void clear() { memset(keys, 0xFF, sizeof keys); }
    static uint32_t slot(int32_t key) { return ((uint32_t)key * 2654435761u) >> 19; }
    int find(int32_t key) const {
        for (uint32_t s = slot(key);; s = (s + 1) & (SLOTS - 1)) {
            if (keys[s] == key) return codes[s];
            if (keys[s] < 0) return -1;
        }
    }
    void add(int32_t key, int code) {
        uint32_t s = slot(key);
        while (keys[s] >= 0) s = (s + 1) & (SLOTS - 1);
        keys[s] = key;
        codes[s] = (int16_t)code;
    }
};

}  // namespace

static void image_gif_lzw(const std::vector<uint8_t> &indices, int min_bits, std::vector<uint8_t> &out) {
    const int clear = 1 << min_bits, end = clear + 1, LAST = 4095;
    GifBits bits;
    std::unique_ptr<GifTable> table(new GifTable);
    table->clear();
    int width = min_bits + 1, top = end;  // top: the last code in use
    bits.put((uint32_t)clear, width);
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); i++) {
        int32_t key = prefix << 8 | indices[i];
        int code = table->find(key);
        if (code >= 0) {
            prefix = code;
            continue;
        }
        bits.put((uint32_t)prefix, width);
        table->add(key, ++top);
        if (top >= (1 << width) && width < 12) width++;
        if (top == LAST) {
            bits.put((uint32_t)clear, width);
            table->clear();
            width = min_bits + 1;
            top = end;
        }
        prefix = indices[i];
    }
    bits.put((uint32_t)prefix, width);
    bits.put((uint32_t)end, width);
    bits.flush();
    out.push_back((uint8_t)min_bits);
    for (size_t at = 0; at < bits.bytes.size(); at += 255) {
        size_t n = bits.bytes.size() - at < 255 ? bits.bytes.size() - at : 255;
        out.push_back((uint8_t)n);
        out.insert(out.end(), bits.bytes.begin() + (ptrdiff_t)at, bits.bytes.begin() + (ptrdiff_t)(at + n));
    }
    out.push_back(0);
}

static bool image_gif(const ImagePixels &p, std::vector<uint8_t> &out) {
    if (p.width > 0xFFFF || p.height > 0xFFFF) return false;
    size_t n = (size_t)p.width * p.height;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> indices(n);
    std::unordered_map<uint32_t, uint8_t> seen;
    for (size_t i = 0; i < n && palette.size() <= 256; i++) {
        uint32_t c = p.argb[i] & 0xFFFFFF;
        auto it = seen.find(c);
        if (it == seen.end()) {
            if (palette.size() < 256) it = seen.emplace(c, (uint8_t)palette.size()).first;
            palette.push_back(c);
            if (palette.size() > 256) break;
        }
        indices[i] = it->second;
    }
    if (palette.size() > 256) {
        // More colours than a table holds: the fixed 6×6×6 cube, each channel to its nearest step.
        palette.clear();
        for (uint32_t r = 0; r < 6; r++)
            for (uint32_t g = 0; g < 6; g++)
                for (uint32_t b = 0; b < 6; b++) palette.push_back(r * 51 << 16 | g * 51 << 8 | b * 51);
        for (size_t i = 0; i < n; i++) {
            uint32_t c = p.argb[i];
            uint32_t r = ((c >> 16 & 0xFF) + 25) / 51, g = ((c >> 8 & 0xFF) + 25) / 51, b = ((c & 0xFF) + 25) / 51;
            indices[i] = (uint8_t)(36 * r + 6 * g + b);
        }
    }
    int bits = 1;
    while ((1u << bits) < palette.size()) bits++;
    palette.resize((size_t)1 << bits, 0);
    static const char HEAD[] = "GIF89a";
    out.assign(HEAD, HEAD + 6);
    auto put16 = [&out](uint32_t v) {
        out.push_back((uint8_t)v);
        out.push_back((uint8_t)(v >> 8));
    };
    put16((uint32_t)p.width);
    put16((uint32_t)p.height);
    out.push_back((uint8_t)(0x80 | (bits - 1) << 4 | (bits - 1)));  // a global table of 2^bits colours
    out.push_back(0);  // background colour
    out.push_back(0);  // aspect ratio
    for (uint32_t c : palette) {
        out.push_back((uint8_t)(c >> 16));
        out.push_back((uint8_t)(c >> 8));
        out.push_back((uint8_t)c);
    }
    out.push_back(0x2C);  // the image descriptor
    put16(0);
    put16(0);
    put16((uint32_t)p.width);
    put16((uint32_t)p.height);
    out.push_back(0);
    image_gif_lzw(indices, bits < 2 ? 2 : bits, out);
    out.push_back(0x3B);
    return true;
}

// ---- The entry ----

uint8_t *image_encode(int format, const uint8_t *dib, size_t size, size_t *count) {
    *count = 0;
    ImagePixels p;
    if (!image_dib_pixels(dib, size, &p)) return nullptr;
    uint8_t *bytes = nullptr;
    try {
        std::vector<uint8_t> out;
        bool made = format == IMAGE_GIF ? image_gif(p, out) : image_png(p, out);
        if (made && !out.empty() && (bytes = static_cast<uint8_t *>(malloc(out.size())))) {
            memcpy(bytes, out.data(), out.size());
            *count = out.size();
        }
    } catch (const std::bad_alloc &) {
        bytes = nullptr;
    }
    free(p.argb);
    return bytes;
}

// ---- Reading ----

namespace {
struct ImagePngReader {
    const uint8_t *p;
    size_t left;
};
cairo_status_t image_png_read(void *closure, unsigned char *data, unsigned int length) {
    ImagePngReader *r = static_cast<ImagePngReader *>(closure);
    if (length > r->left) return CAIRO_STATUS_READ_ERROR;
    memcpy(data, r->p, length);
    r->p += length;
    r->left -= length;
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

bool image_decode_png(const uint8_t *bytes, size_t size, ImagePixels *out) {
    out->argb = nullptr;
    ImagePngReader r{bytes, size};
    cairo_surface_t *s = cairo_image_surface_create_from_png_stream(image_png_read, &r);
    bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_surface_flush(s);
        int32_t w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        int stride = cairo_image_surface_get_stride(s);
        const uint8_t *data = cairo_image_surface_get_data(s);
        cairo_format_t f = cairo_image_surface_get_format(s);
        ok = data && w > 0 && h > 0 && (uint64_t)w * (uint64_t)h <= IMAGE_MAX_PIXELS &&
             (f == CAIRO_FORMAT_ARGB32 || f == CAIRO_FORMAT_RGB24);
        uint32_t *argb = ok ? static_cast<uint32_t *>(malloc((size_t)w * h * 4)) : nullptr;
        ok = argb != nullptr;
        if (ok) {
            bool alpha = f == CAIRO_FORMAT_ARGB32;
            for (int32_t y = 0; y < h; y++) {
                const uint32_t *row = reinterpret_cast<const uint32_t *>(data + (size_t)y * stride);
                for (int32_t x = 0; x < w; x++) {
                    uint32_t v = row[x], a = alpha ? v >> 24 : 255;
                    // cairo keeps colours premultiplied: back to straight ones.
                    auto un = [a](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
                    argb[(size_t)y * w + x] = a << 24 | un(v >> 16 & 0xFF) << 16 | un(v >> 8 & 0xFF) << 8 | un(v & 0xFF);
                }
            }
            *out = ImagePixels{w, h, alpha, argb};
        }
    }
    cairo_surface_destroy(s);
    return ok;
}

std::string image_path_utf8(const char16_t *path) {
    size_t n = std::char_traits<char16_t>::length(path);
    std::string name(4 * n + 1, '\0');
    name.resize(utf8_from_utf16(name.data(), name.size(), path, n));
    return name;
}

bool image_read_file(const char16_t *path, std::vector<uint8_t> *bytes) {
    if (!path) return false;
    int fd = open(image_path_utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= (off_t)1 << 28;
    if (ok) {
        bytes->resize((size_t)st.st_size);
        size_t got = 0;
        while (ok && got < bytes->size()) {
            ssize_t k = read(fd, bytes->data() + got, bytes->size() - got);
            ok = k > 0;
            if (ok) got += (size_t)k;
        }
    }
    close(fd);
    return ok;
}

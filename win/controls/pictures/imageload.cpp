// Pictures from image files and bytes (see imageload.h): gdip_load_memory, gdip_load_file,
// gdip_free, gdip_bitmap_to_dib, gdip_create_hicon, image_file_to_dib, image_memory_to_dib,
// file_is_icon.
//
// Plan: the decoders are rows of ImageDecoderTable, each known by the signature its files
// start with; a picture's bytes go to the first row whose signature they carry. A decoder
// answers straight-alpha words, top row first, with the picture's pixel format.
#include "controls/pictures/imageload.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "controls/pictures/dib.h"
#include "host/draw/bitmap.h"
#include "host/draw/icon.h"
#include "host/draw/image.h"

typedef bool (*ImageDecodeFn)(const uint8_t *bytes, size_t size, GdipBitmap *out);

static bool imageload_png(const uint8_t *bytes, size_t size, GdipBitmap *out) {
    ImagePixels px{};
    if (!image_decode_png(bytes, size, &px)) return false;
    *out = GdipBitmap{px.width, px.height, px.has_alpha ? PIXEL_FORMAT_32BPP_ARGB : PIXEL_FORMAT_24BPP_RGB, px.argb};
    return true;
}

struct ImageDecoderRow {
    const char *signature;
    size_t length;
    ImageDecodeFn decode;
};
static const ImageDecoderRow ImageDecoderTable[] = {
    {"\x89PNG\r\n\x1A\n", 8, imageload_png},
};

GdipBitmap *gdip_load_memory(const uint8_t *bytes, size_t size) {
    if (!bytes) return nullptr;
    for (const ImageDecoderRow &row : ImageDecoderTable) {
        if (size < row.length || memcmp(bytes, row.signature, row.length)) continue;
        GdipBitmap b{};
        if (!row.decode(bytes, size, &b)) return nullptr;
        GdipBitmap *out = static_cast<GdipBitmap *>(malloc(sizeof *out));
        if (!out) {
            free(b.argb);
            return nullptr;
        }
        *out = b;
        return out;
    }
    return nullptr;
}

void gdip_free(GdipBitmap *b) {
    if (!b) return;
    free(b->argb);
    free(b);
}

GdipBitmap *gdip_load_file(const char16_t *path, const int32_t *size) {
    std::vector<uint8_t> bytes;
    if (!image_read_file(path, &bytes)) return nullptr;
    GdipBitmap *b = gdip_load_memory(bytes.data(), bytes.size());
    if (!b || !size || (size[0] == b->width && size[1] == b->height)) return b;
    int32_t w = size[0], h = size[1];
    uint32_t *argb = w > 0 && h > 0 && (int64_t)w * h <= QW_SURFACE_MAX_PIXELS
                         ? static_cast<uint32_t *>(malloc((size_t)w * h * 4))
                         : nullptr;
    if (!argb) {
        gdip_free(b);
        return nullptr;
    }
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            argb[(size_t)y * w + x] =
                b->argb[(size_t)((int64_t)y * b->height / h) * b->width + (size_t)((int64_t)x * b->width / w)];
    free(b->argb);
    *b = GdipBitmap{w, h, b->format, argb};
    return b;
}

QwGlobal gdip_bitmap_to_dib(const GdipBitmap *b, bool premultiply) {
    if (!b || b->format != PIXEL_FORMAT_32BPP_ARGB) return 0;
    return dib_from_argb(b->width, b->height, b->argb, premultiply);
}

QwGdiObj gdip_create_hicon(const GdipBitmap *b) {
    if (!b) return 0;
    int32_t w = b->width, h = b->height;
    bool alpha = b->format == PIXEL_FORMAT_32BPP_ARGB;
    // The mask as 1-bit rows padded to 2 bytes; the colour black where it is transparent.
    uint32_t stride = (uint32_t)((w + 15) / 16 * 2);
    std::vector<uint8_t> mono((size_t)stride * h, 0);
    std::vector<uint32_t> words((size_t)w * h);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            uint32_t v = b->argb[(size_t)y * w + x];
            bool clear = alpha && (v >> 24) == 0;
            if (clear) mono[(size_t)y * stride + (size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
            words[(size_t)y * w + x] = clear ? 0 : alpha ? v : v & 0xFFFFFF;
        }
    QwGdiObj icon = 0, color = qw_create_bitmap(w, h, 1, 32, words.data()), mask = qw_create_bitmap(w, h, 1, 1, mono.data());
    if (color && mask) {
        QwIconInfo info{true, 0, 0, mask, color};
        icon = qw_create_icon_indirect(&info);
    }
    for (QwGdiObj o : {color, mask})
        if (o) qw_delete_object(o);
    return icon;
}

// A picture as a DIB: 32-bit ARGB ones keep their alpha, any other is laid over opaque black
// into a 24-bit DIB.
static QwGlobal imageload_to_dib(GdipBitmap *b, bool premultiply) {
    if (!b) return 0;
    QwGlobal dib = gdip_bitmap_to_dib(b, premultiply);
    if (!dib && b->format != PIXEL_FORMAT_32BPP_ARGB) {
        uint8_t *d;
        dib = dib_new(b->width, b->height, 24, 0, &d);
        if (dib) {
            uint32_t row = dib_row_length(b->width, 24);
            for (int32_t y = 0; y < b->height; y++) {
                uint8_t *out = d + DIB_HEADER + (size_t)(b->height - 1 - y) * row;
                for (int32_t x = 0; x < b->width; x++) {
                    uint32_t v = b->argb[(size_t)y * b->width + x], a = v >> 24;
                    for (int k = 0; k < 3; k++) out[3 * x + k] = (uint8_t)((v >> (8 * k) & 0xFF) * a / 255);
                }
            }
            qw_global_unlock(dib);
        }
    }
    gdip_free(b);
    return dib;
}

QwGlobal image_file_to_dib(const char16_t *path, bool premultiply) {
    return imageload_to_dib(gdip_load_file(path, nullptr), premultiply);
}

QwGlobal image_memory_to_dib(const uint8_t *bytes, size_t size, bool premultiply) {
    return imageload_to_dib(gdip_load_memory(bytes, size), premultiply);
}

bool file_is_icon(const char16_t *path) {
    std::vector<uint8_t> bytes;
    return image_read_file(path, &bytes) && bytes.size() >= 6 && bytes[2] == 1 && bytes[3] == 0;
}

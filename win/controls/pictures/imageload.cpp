// Pictures from image files and bytes (see imageload.h): gdip_load_memory, gdip_load_file,
// gdip_free, gdip_bitmap_to_dib, gdip_create_hicon, image_file_to_dib, image_memory_to_dib,
// file_is_icon.
//
// Plan: the decoders are rows of ImageDecoderTable, each known by the signature its files
// start with; a picture's bytes go to the first row whose signature they carry: PNG through
// cairo, JPEG through libjpeg-turbo, GIF through giflib. A decoder answers straight-alpha words,
// top row first, with the picture's pixel format; every size is checked before anything is made
// of it, and a damaged or cut-short file gives none.
#include "controls/pictures/imageload.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>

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

// The most pixels a decoded picture may have (width × height in 64 bits), as a surface may.
static bool imageload_size_ok(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width * height <= (uint64_t)QW_SURFACE_MAX_PIXELS;
}

// ---- JPEG (libjpeg-turbo) ----

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the decoder's set point. Nothing with a destructor lives between the two.
struct ImageloadJpegError {
    jpeg_error_mgr mgr;
    jmp_buf back;
};
static void imageload_jpeg_fail(j_common_ptr info) { longjmp(reinterpret_cast<ImageloadJpegError *>(info->err)->back, 1); }
// Warnings are not shown; the one for bytes that end before the picture does is fatal, so a
// cut-short file gives no picture rather than one filled out with grey.
static void imageload_jpeg_message(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) imageload_jpeg_fail(info);
}

static bool imageload_jpeg(const uint8_t *bytes, size_t size, GdipBitmap *out) {
    jpeg_decompress_struct info;
    ImageloadJpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = imageload_jpeg_fail;
    err.mgr.emit_message = imageload_jpeg_message;
    uint32_t *volatile argb = nullptr;
    uint8_t *volatile line = nullptr;
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&info);
        free(argb);
        free(line);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, (unsigned long)size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.jpeg_color_space == JCS_CMYK ||
        info.jpeg_color_space == JCS_YCCK || !imageload_size_ok(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    int32_t w = (int32_t)info.output_width, h = (int32_t)info.output_height;
    argb = static_cast<uint32_t *>(malloc((size_t)w * h * 4));
    line = static_cast<uint8_t *>(malloc((size_t)w * 3));
    if (!argb || !line || info.output_components != 3) longjmp(err.back, 1);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = line;
        int32_t y = (int32_t)info.output_scanline;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) longjmp(err.back, 1);
        for (int32_t x = 0; x < w; x++)
            argb[(size_t)y * w + x] = 0xFF000000u | (uint32_t)line[3 * x] << 16 | (uint32_t)line[3 * x + 1] << 8 | line[3 * x + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    free(line);
    *out = GdipBitmap{w, h, PIXEL_FORMAT_24BPP_RGB, argb};
    return true;
}

// ---- GIF (giflib) ----

struct ImageloadGifReader {
    const uint8_t *p;
    size_t left;
};
static int imageload_gif_read(GifFileType *gif, GifByteType *to, int n) {
    ImageloadGifReader *r = static_cast<ImageloadGifReader *>(gif->UserData);
    size_t k = n < 0 ? 0 : (size_t)n > r->left ? r->left : (size_t)n;
    memcpy(to, r->p, k);
    r->p += k;
    r->left -= k;
    return (int)k;
}

// The first picture of a GIF on its logical screen: with a transparent colour (or a picture that
// leaves part of the screen uncovered) 32-bit ARGB, alpha 0 there; else 24-bit RGB.
static bool imageload_gif(const uint8_t *bytes, size_t size, GdipBitmap *out) {
    ImageloadGifReader reader{bytes, size};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, imageload_gif_read, &error);
    if (!gif) return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && imageload_size_ok((uint64_t)gif->SWidth, (uint64_t)gif->SHeight);
    const SavedImage *im = ok ? &gif->SavedImages[0] : nullptr;
    const ColorMapObject *map = im ? (im->ImageDesc.ColorMap ? im->ImageDesc.ColorMap : gif->SColorMap) : nullptr;
    int32_t sw = gif->SWidth, sh = gif->SHeight;
    int32_t left = im ? im->ImageDesc.Left : 0, top = im ? im->ImageDesc.Top : 0;
    int32_t w = im ? im->ImageDesc.Width : 0, h = im ? im->ImageDesc.Height : 0;
    ok = ok && map && im->RasterBits && w > 0 && h > 0 && left >= 0 && top >= 0 && left <= sw - w && top <= sh - h;
    int transparent = NO_TRANSPARENT_COLOR;
    GraphicsControlBlock gcb;
    if (ok && DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
    uint32_t *argb = ok ? static_cast<uint32_t *>(calloc((size_t)sw * sh, 4)) : nullptr;
    if (argb) {
        bool covers = left == 0 && top == 0 && w == sw && h == sh;
        // giflib has put an interlaced picture's rows in order already.
        for (int32_t y = 0; y < h; y++) {
            const GifByteType *row = im->RasterBits + (size_t)y * w;
            uint32_t *dst = argb + (size_t)(top + y) * sw + left;
            for (int32_t x = 0; x < w; x++) {
                int i = row[x];
                if (i == transparent || i >= map->ColorCount) continue;  // transparent (alpha 0)
                const GifColorType &c = map->Colors[i];
                dst[x] = 0xFF000000u | (uint32_t)c.Red << 16 | (uint32_t)c.Green << 8 | c.Blue;
            }
        }
        bool alpha = transparent != NO_TRANSPARENT_COLOR || !covers;
        *out = GdipBitmap{sw, sh, alpha ? PIXEL_FORMAT_32BPP_ARGB : PIXEL_FORMAT_24BPP_RGB, argb};
    }
    DGifCloseFile(gif, &error);
    return argb != nullptr;
}

struct ImageDecoderRow {
    const char *signature;
    size_t length;
    ImageDecodeFn decode;
};
static const ImageDecoderRow ImageDecoderTable[] = {
    {"\x89PNG\r\n\x1A\n", 8, imageload_png},
    {"\xFF\xD8\xFF", 3, imageload_jpeg},
    {"GIF87a", 6, imageload_gif},
    {"GIF89a", 6, imageload_gif},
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

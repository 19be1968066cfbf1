// PNG bytes read back by cairo's reader, for tests of what writes PNG, and written by cairo's
// writer, for tests of what reads it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

// PNG bytes read by cairo into an image surface (its status says whether they were a PNG); the
// caller destroys it.
inline cairo_surface_t *png_cairo_surface(const std::vector<uint8_t> &png) {
    struct Reader {
        const std::vector<uint8_t> *bytes;
        size_t at;
    } reader{&png, 0};
    return cairo_image_surface_create_from_png_stream(
        [](void *c, unsigned char *data, unsigned int n) {
            Reader *r = static_cast<Reader *>(c);
            if (r->at + n > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
            memcpy(data, r->bytes->data() + r->at, n);
            r->at += n;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
}

// The pixels top row first as cairo holds them (0xAARRGGBB, premultiplied), with the width and
// height; empty (and 0 by 0) when the bytes are no PNG.
inline std::vector<uint32_t> png_read_pixels(const std::vector<uint8_t> &png, int *w, int *h) {
    cairo_surface_t *s = png_cairo_surface(png);
    std::vector<uint32_t> out;
    *w = *h = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        *w = cairo_image_surface_get_width(s);
        *h = cairo_image_surface_get_height(s);
        int stride = cairo_image_surface_get_stride(s);
        const unsigned char *d = cairo_image_surface_get_data(s);
        for (int y = 0; y < *h; y++)
            for (int x = 0; x < *w; x++) {
                uint32_t p;
                memcpy(&p, d + y * stride + x * 4, 4);
                out.push_back(p);
            }
    }
    cairo_surface_destroy(s);
    return out;
}

// The PNG bytes of a cairo surface.
inline std::vector<uint8_t> png_write_surface(cairo_surface_t *s) {
    std::vector<uint8_t> out;
    cairo_surface_write_to_png_stream(
        s,
        [](void *c, const unsigned char *d, unsigned int n) {
            static_cast<std::vector<uint8_t> *>(c)->insert(static_cast<std::vector<uint8_t> *>(c)->end(), d, d + n);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
}

// The picture tests' reader: a packed DIB's pixels through the image decoder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/draw/image.h"
#include "host/window/clipboard.h"

// The pixels (0xAARRGGBB, top row first) of a block, and its bit count; empty when it does not
// decode. The block stays the caller's.
inline std::vector<uint32_t> dibtest_pixels(QwGlobal block, int *bits = nullptr) {
    std::vector<uint32_t> out;
    const uint8_t *d = static_cast<const uint8_t *>(qw_global_lock(block));
    ImagePixels p{};
    if (d && image_dib_pixels(d, qw_global_size(block), &p)) {
        out.assign(p.argb, p.argb + (size_t)p.width * p.height);
        free(p.argb);
    }
    if (d && bits) *bits = d[14];
    qw_global_unlock(block);
    return out;
}

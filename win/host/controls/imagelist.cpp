// Image lists: images of one size, each a 32-bit bitmap of its own copied from what was
// added, with the key colour of AddMasked (drawn as transparent), a monochrome mask of its own
// (Add with a mask, ReplaceIcon: drawn as icons are, icon.h) or neither. Drawing is one block
// transfer from the image into the target DC, so it is recorded on the target's display list
// and drawn into its surface like any other. Lists are numbers above 512 in a table of this
// file, never used again once destroyed.
//
// Holds: image lists (qw_image_list_): images of one size as bitmaps of their own, Add, AddMasked
// (key colour), ReplaceIcon, Draw as one recorded blit; the drag image's state (BeginDrag to
// EndDrag); the drivers' qwt_image_list_capacity and qwt_image_drag.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/icon.h"
#include "host/draw/shapes.h"

namespace {

struct ImageListImage {
    QwGdiObj bitmap;
    QwColor key;    // CLR_INVALID: none
    QwGdiObj mask;  // 0: none
    bool alpha;     // a masked image drawn by its alpha
};
struct ImageListRecord {
    int32_t w, h;
    uint32_t code;
    std::vector<ImageListImage> images;
};
std::unordered_map<QwImageList, ImageListRecord> imagelist_table;
QwImageList imagelist_next = 513;
size_t imagelist_capacity;  // 0: no limit
QwtImageDrag imagelist_drag;

ImageListRecord *imagelist_find(QwImageList list) {
    auto it = imagelist_table.find(list);
    return it == imagelist_table.end() ? nullptr : &it->second;
}

// Copies the part (x, y, w, h) of a bitmap into a new image bitmap of bpp bits (32, or 1 for
// a mask); 0 when it cannot.
QwGdiObj imagelist_copy(QwGdiObj from, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t bpp = 32) {
    QwGdiObj to = qw_create_bitmap(w, h, 1, bpp, nullptr);
    if (!to) return 0;
    QwHdc src = qw_create_compatible_dc(0), dst = qw_create_compatible_dc(0);
    QwGdiObj old_src = qw_select_object(src, from), old_dst = qw_select_object(dst, to);
    bool ok = old_src && old_dst && qw_bit_blt(dst, 0, 0, w, h, src, x, y, SRCCOPY);
    qw_select_object(src, old_src);
    qw_select_object(dst, old_dst);
    qw_delete_dc(src);
    qw_delete_dc(dst);
    if (!ok) {
        qw_delete_object(to);
        return 0;
    }
    return to;
}

void imagelist_free_image(const ImageListImage &x) {
    qw_delete_object(x.bitmap);
    if (x.mask) qw_delete_object(x.mask);
}

// Appends (index -1) or replaces the images the bitmap holds side by side (with their masks
// from the same places of mask, rows from mask_y); the index of the first, -1 when refused.
int32_t imagelist_put(QwImageList list, int32_t index, QwGdiObj image, QwColor key, QwGdiObj mask = 0,
                      int32_t image_y = 0, int32_t mask_y = 0) {
    ImageListRecord *l = imagelist_find(list);
    QwBitmap bm{};
    if (!l || qw_get_object(image, (int32_t)sizeof bm, &bm) != (int32_t)sizeof bm) return -1;
    int32_t n = index >= 0 ? 1 : std::max(1, bm.bmWidth / l->w);
    if (index >= (int32_t)l->images.size()) return -1;
    if (index < 0 && imagelist_capacity && l->images.size() + (size_t)n > imagelist_capacity) return -1;
    std::vector<ImageListImage> made;
    for (int32_t k = 0; k < n; k++) {
        QwGdiObj b = imagelist_copy(image, k * l->w, image_y, l->w, l->h);
        QwGdiObj m = mask && b ? imagelist_copy(mask, k * l->w, mask_y, l->w, l->h, 1) : 0;
        if (!b || (mask && !m)) {
            if (b) qw_delete_object(b);
            for (ImageListImage &x : made) imagelist_free_image(x);
            return -1;
        }
        made.push_back({b, key, m, m && gdi_bitmap_has_alpha(b)});
    }
    if (index >= 0) {
        imagelist_free_image(l->images[(size_t)index]);
        l->images[(size_t)index] = made[0];
        return index;
    }
    int32_t first = (int32_t)l->images.size();
    l->images.insert(l->images.end(), made.begin(), made.end());
    return first;
}

}  // namespace

QwImageList qw_image_list_create(int32_t w, int32_t h, uint32_t code, int32_t initial, int32_t grow) {
    (void)grow;
    if (w < 1 || h < 1 || w > 32767 || h > 32767) return 0;
    ImageListRecord r{w, h, code, {}};
    if (initial > 0) r.images.reserve((size_t)std::min(initial, 4096));
    QwImageList list = imagelist_next++;
    imagelist_table.emplace(list, std::move(r));
    return list;
}

bool qw_image_list_destroy(QwImageList list) {
    ImageListRecord *l = imagelist_find(list);
    if (!l) return false;
    for (ImageListImage &x : l->images) imagelist_free_image(x);
    imagelist_table.erase(list);
    return true;
}

int32_t qw_image_list_add(QwImageList list, QwGdiObj image, QwGdiObj mask) {
    return imagelist_put(list, -1, image, CLR_INVALID, mask);
}

int32_t qw_image_list_add_masked(QwImageList list, QwGdiObj image, QwColor key) {
    return imagelist_put(list, -1, image, key);
}

int32_t qw_image_list_replace_icon(QwImageList list, int32_t index, QwGdiObj icon) {
    QwIconInfo info;
    if (!qw_get_icon_info(icon, &info)) return -1;
    // A monochrome icon's picture is the lower half of its mask.
    int32_t w, h;
    qw_icon_size(icon, &w, &h);
    QwGdiObj color = info.hbmColor ? info.hbmColor : info.hbmMask;
    int32_t at = imagelist_put(list, index < 0 ? -1 : index, color, CLR_INVALID, info.hbmMask, info.hbmColor ? 0 : h, 0);
    if (info.hbmColor) qw_delete_object(info.hbmColor);
    qw_delete_object(info.hbmMask);
    return at;
}

int32_t qw_image_list_get_image_count(QwImageList list) {
    ImageListRecord *l = imagelist_find(list);
    return l ? (int32_t)l->images.size() : 0;
}

bool qw_image_list_get_icon_size(QwImageList list, int32_t *w, int32_t *h) {
    ImageListRecord *l = imagelist_find(list);
    if (!l || !w || !h) return false;
    *w = l->w;
    *h = l->h;
    return true;
}

bool qw_image_list_draw(QwImageList list, int32_t i, QwHdc dc, int32_t x, int32_t y, uint32_t style) {
    (void)style;
    ImageListRecord *l = imagelist_find(list);
    if (!l || i < 0 || i >= (int32_t)l->images.size()) return false;
    const ImageListImage &img = l->images[(size_t)i];
    QwHdc src = qw_create_compatible_dc(0);
    QwGdiObj old = qw_select_object(src, img.bitmap);
    GdiObject *mask = img.mask ? gdi_objects.get(img.mask) : nullptr;
    QwIconBlit job{mask ? mask->bitmap->surface : nullptr, 0, img.alpha, DI_NORMAL, img.bitmap};
    bool ok = old && (mask ? gdi_icon_blt(dc, x, y, l->w, l->h, src, 0, 0, l->w, l->h, job)
                      : img.key == CLR_INVALID
                          ? qw_bit_blt(dc, x, y, l->w, l->h, src, 0, 0, SRCCOPY)
                          : qw_transparent_blt(dc, x, y, l->w, l->h, src, 0, 0, l->w, l->h, img.key));
    qw_select_object(src, old);
    qw_delete_dc(src);
    return ok;
}

QwGdiObj qw_image_list_get_icon(QwImageList list, int32_t i, uint32_t) {
    ImageListRecord *l = imagelist_find(list);
    if (!l || i < 0 || i >= (int32_t)l->images.size()) return 0;
    const ImageListImage &img = l->images[(size_t)i];
    QwGdiObj colour = imagelist_copy(img.bitmap, 0, 0, l->w, l->h);
    QwGdiObj mask = img.mask ? imagelist_copy(img.mask, 0, 0, l->w, l->h, 1) : qw_create_bitmap(l->w, l->h, 1, 1, nullptr);
    if (colour && mask && !img.mask && img.key != CLR_INVALID) {
        // The key colour's pixels: set in the mask, black in the picture.
        QwHdc c = qw_create_compatible_dc(0), m = qw_create_compatible_dc(0);
        QwGdiObj old_c = qw_select_object(c, colour), old_m = qw_select_object(m, mask);
        for (int32_t y = 0; y < l->h; y++)
            for (int32_t x = 0; x < l->w; x++)
                if ((qw_get_pixel(c, x, y) & 0xFFFFFF) == (img.key & 0xFFFFFF)) {
                    qw_set_pixel(m, x, y, 0xFFFFFF);
                    qw_set_pixel(c, x, y, 0);
                }
        qw_select_object(c, old_c);
        qw_select_object(m, old_m);
        qw_delete_dc(c);
        qw_delete_dc(m);
    }
    QwIconInfo info{true, 0, 0, mask, colour};
    QwGdiObj icon = colour && mask ? qw_create_icon_indirect(&info) : 0;
    if (colour) qw_delete_object(colour);
    if (mask) qw_delete_object(mask);
    return icon;
}

size_t qw_image_list_count() { return imagelist_table.size(); }

void qwt_image_list_capacity(size_t images) { imagelist_capacity = images; }

void imagelist_reset() {
    // The layer's reset frees every drawing object itself: the lists are only forgotten.
    imagelist_table.clear();
    imagelist_capacity = 0;
    imagelist_drag = QwtImageDrag{};
}

bool qw_image_list_begin_drag(QwImageList list, int32_t i, int32_t hot_x, int32_t hot_y) {
    if (!imagelist_find(list) || i < 0) return false;
    imagelist_drag = QwtImageDrag{list, {hot_x, hot_y}, {0, 0}, false, 0};
    return true;
}

bool qw_image_list_drag_enter(QwHwnd, int32_t x, int32_t y) {
    if (!imagelist_drag.list) return false;
    imagelist_drag.at = {x, y};
    imagelist_drag.shown = true;
    return true;
}

bool qw_image_list_drag_move(int32_t x, int32_t y) {
    if (!imagelist_drag.list) return false;
    imagelist_drag.at = {x, y};
    imagelist_drag.moves++;
    return true;
}

bool qw_image_list_drag_leave(QwHwnd) {
    if (!imagelist_drag.list) return false;
    imagelist_drag.shown = false;
    return true;
}

void qw_image_list_end_drag() { imagelist_drag = QwtImageDrag{}; }

QwtImageDrag qwt_image_drag() { return imagelist_drag; }

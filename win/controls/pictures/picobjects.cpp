// The Bitmap, Icon and Cursor objects (see picobjects.h): pic_image, pic_colour_hint,
// pic_hot_spot; the creators gui_create_bitmap, gui_create_icon, gui_create_cursor with
// bmp_create_image, bmp_icon_create_image, bmp_cursor_create_image; the loaders
// bmp_load_file_bitmap, bmp_load_icon_file, bmp_load_cursor_file, bmp_load_bitmap,
// bmp_load_icon, bmp_load_cursor, bmp_load_named_image, bmp_theme_name, bmp_display_is_32bit;
// the arrays bmp_keepbits_update, bmp_derive_arrays, bmp_drop_derived, bmp_query_array,
// bmp_query_mask, bmp_take_staged_arrays, bmp_rebuild_image; bmp_file_method, bmp_resize,
// bmp_adopt_bitmap, bmp_image_size, bmp_stock_cursor_id; I-beam 2032 (bmp_ibeam_from_bytes,
// bmp_ibeam_load_hook, bmp_ibeam_unwind).
//
// Plan: the record holds the image and the numbers; the object's held slots hold the arrays.
// Every change of the picture goes through one place that frees the old image and stores the
// new one (pic_replace_image), then keeps or drops the arrays by KeepBits. Queries derive the
// arrays they need from the picture when none are held, and with KeepBits 0 drop them again.
// Files are named by the File property (gui_file_property: a path, a resource, a kind) and
// read by the loader of the class and kind.
#include "controls/pictures/picobjects.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "controls/pictures/dib.h"
#include "controls/pictures/imageload.h"
#include "controls/pictures/picfiles.h"
#include "controls/pictures/resources.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/grafx/imagechecks.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/colours.h"
#include "gui/props/scalarprops.h"
#include "gui/props/setter.h"
#include "gui/wc.h"
#include "gui/windows/repaint.h"
#include "host/controls/comctl.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/gdihandles.h"
#include "host/draw/icon.h"
#include "host/draw/image.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "sysfns/ibeam/ibeam.h"

static const char PIC_SOURCE[] = "bitmaps";
enum PicLine { PIC_L_KIND = 501, PIC_L_READ = 502, PIC_L_PICTURE = 503, PIC_L_CLASS = 504, PIC_L_IBEAM = 505,
               PIC_L_WRITE = 506 };
enum PicProperty { PIC_P_BITS = 49, PIC_P_CMAP = 50, PIC_P_MASK = 51, PIC_P_CBITS = 347 };
const int PIC_CLASS_CURSOR = 27;
const int32_t PIC_NO_RESOURCE = INT32_MIN;

uint64_t pic_image(Word index) {
    uint8_t *r = gui_object_find(index);
    return r ? gui_rec_u64(r, GREC_PIC_IMAGE) : 0;
}

uint32_t pic_colour_hint(Word index) {
    uint8_t *r = gui_object_find(index);
    return r ? gui_rec_u32(r, GREC_PIC_HINT) : 0;
}

void pic_hot_spot(Word index, int32_t *x, int32_t *y) {
    uint8_t *r = gui_object_find(index);
    *x = r ? (int32_t)gui_rec_u32(r, GREC_PIC_HOT_X) : 0;
    *y = r ? (int32_t)gui_rec_u32(r, GREC_PIC_HOT_Y) : 0;
}

static void pic_set_hint(Word index, uint32_t hint) {
    if (uint8_t *r = gui_object_find(index)) gui_rec_set_u32(r, GREC_PIC_HINT, hint);
}

static void pic_set_hot_spot(Word index, int32_t x, int32_t y) {
    if (uint8_t *r = gui_object_find(index)) {
        gui_rec_set_u32(r, GREC_PIC_HOT_X, (uint32_t)x);
        gui_rec_set_u32(r, GREC_PIC_HOT_Y, (uint32_t)y);
    }
}

static bool pic_keeps_bits(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (gui_rec_flags(r) & GF_KEEPBITS);
}

static bool pic_is_bitmap(Word index) { return gui_object_class(index) == GC_BITMAP; }

// Pictures decoded for an object are premultiplied unless it lives in an ImageList.
static bool pic_premultiply(Word index) { return gui_object_class(gui_parent_index(index)) != GC_IMAGELIST; }

// The colour hint of a depth: 1, 15, 255 for palette pictures, -1 for true colour.
static uint32_t pic_depth_hint(uint32_t bits) { return bits <= 1 ? 1 : bits <= 4 ? 15 : bits <= 8 ? 255 : 0xFFFFFFFFu; }

// Frees an image of the object's class.
static void pic_free_image(int cls, uint64_t image, uint64_t second) {
    if (!image && !second) return;
    if (cls == GC_BITMAP) {
        if (image) qw_global_free((QwGlobal)image);
        if (second) qw_delete_object((QwGdiObj)second);
    } else if (cls == GC_ICON) {
        if (image) qw_destroy_icon((QwGdiObj)image);
    } else if (image) {
        qw_destroy_cursor((QwGdiObj)image);
    }
}

// The object's new image in place of the old one (freed), its users told to redraw.
static void pic_replace_image(Word index, uint64_t image, uint64_t second) {
    uint8_t *r = gui_object_get(index);
    int cls = r[GREC_CLASS];
    uint64_t old = gui_rec_u64(r, GREC_PIC_IMAGE), old_second = gui_rec_u64(r, GREC_PIC_SECOND);
    gui_rec_set_u64(r, GREC_PIC_IMAGE, image);
    gui_rec_set_u64(r, GREC_PIC_SECOND, second);
    if (old != image) pic_free_image(cls, old, old_second == second ? 0 : old_second);
    gui_notify_resource_users(index, false);
}

// ---- The File ----

struct PicFile {
    char16_t path[1024];
    const char16_t *resource;  // a resource given by name, or null
    int32_t number;            // a resource given by number, else PIC_NO_RESOURCE
    int kind;
};

// The object's File: its path (the class's default extension added to a name without one; when
// no file has it in capitals, the file with it in small letters), resource and kind.
static int pic_file(Word index, const char16_t *extension, PicFile *f) {
    f->resource = nullptr;
    f->number = PIC_NO_RESOURCE;
    f->kind = gui_file_property(index, f->path, extension, 1024, &f->resource, &f->number);
    gui_file_small_extension(f->path, extension);
    return f->kind;
}

static bool pic_has_file(Word index) {
    Word file = gui_held_value(index, PIC_S_FILE);
    return ws_is_block(file) && ws_array_count(ws_ptr(file)) > 0;
}

// ---- Loaders ----

int bmp_load_bitmap(const char16_t *path, const char16_t *resource, int32_t number, int kind, Word index,
                    ImageLoadResult *out) {
    *out = ImageLoadResult{};
    QwGlobal dib = 0;
    switch (kind) {
    case GFK_DLL: case GFK_OCX: return -1;  // no module's resources can be loaded here
    case GFK_PNG: case GFK_JPEG: case GFK_GIF:
        if (!gui_file_readable(path)) return -1;
        dib = image_file_to_dib(path, pic_premultiply(index));
        if (!dib) return -2;
        break;
    case GFK_ICO: case GFK_EXE: return -3;  // no bitmap is taken from icon files or programs
    case GFK_EMPTY: {
        char16_t numbered[16];
        if (!resource && number != PIC_NO_RESOURCE) {
            std::u16string n = u"#" + std::u16string(std::to_string(number).begin(), std::to_string(number).end());
            n.copy(numbered, 15);
            numbered[n.size() < 15 ? n.size() : 15] = 0;
            resource = numbered;
        }
        dib = resource ? bmp_load_named_image(index, resource, 16) : 0;
        if (!dib) return -3;
        break;
    }
    case GFK_BMP: {
        int fd = open(image_path_utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        QwGlobal block = 0;
        int result = bmp_read_bmp_file(fd, &block);
        out->handle = block;
        return result;
    }
    default: return -1;
    }
    out->handle = dib;
    return 0;
}

int bmp_load_file_bitmap(Word index, ImageLoadResult *out) {
    *out = ImageLoadResult{};
    if (!pic_has_file(index)) return 0;
    PicFile f;
    pic_file(index, u".BMP", &f);
    return bmp_load_bitmap(f.path, f.resource, f.number, f.kind, index, out);
}

int bmp_load_icon(const char16_t *path, const char16_t *resource, int32_t number, int kind, Word index,
                  ImageLoadResult *out) {
    *out = ImageLoadResult{};
    if (resource && kind != GFK_DLL && kind != GFK_OCX && kind != GFK_EMPTY) return 0;
    int32_t height, width;
    pic_hot_spot(index, &height, &width);  // an Icon's requested Size
    bool sized = height > 0 && width > 0;
    uint8_t *r = gui_object_find(index);
    bool large = r && r[GREC_STYLE] != PIC_STYLE_SMALL;
    QwGdiObj icon = 0;
    switch (kind) {
    case GFK_OTHER: case GFK_ICO: case GFK_EXE:
        if (!path[0]) return -3;
        if (!gui_file_readable(path)) return -1;
        if (sized) {
            icon = qw_load_image(path, IMAGE_ICON, width, height, LR_LOADFROMFILE);
        } else {
            int32_t which = number == PIC_NO_RESOURCE ? 0 : -number;
            qw_extract_icon_ex(path, which, large ? &icon : nullptr, large ? nullptr : &icon, 1);
        }
        break;
    case GFK_DLL: case GFK_OCX:
        if (resource) return -1;  // no module can be loaded as data here
        if (!gui_file_readable(path)) return -1;
        qw_extract_icon_ex(path, number == PIC_NO_RESOURCE ? 0 : -number, large ? &icon : nullptr, large ? nullptr : &icon,
                           1);
        break;
    case GFK_PNG: case GFK_JPEG: case GFK_GIF: {
        if (!gui_file_readable(path)) return -1;
        int32_t size[2] = {width, height};
        GdipBitmap *b = gdip_load_file(path, sized ? size : nullptr);
        icon = gdip_create_hicon(b);
        gdip_free(b);
        break;
    }
    case GFK_EMPTY:
        if (resource) icon = res_load_icon(resource);
        break;
    default: return 0;
    }
    out->handle = icon;
    return icon ? 0 : -3;
}

int bmp_load_icon_file(Word index, ImageLoadResult *out) {
    *out = ImageLoadResult{};
    if (!pic_has_file(index)) return 0;
    PicFile f;
    pic_file(index, u".ICO", &f);
    return bmp_load_icon(f.path, f.resource, f.number, f.kind, index, out);
}

int bmp_load_cursor(const char16_t *path, const char16_t *resource, int32_t, Word, ImageLoadResult *out, int kind) {
    *out = ImageLoadResult{};
    QwGdiObj cursor = 0;
    switch (kind) {
    case GFK_OTHER: case GFK_DLL: case GFK_OCX: return -1;  // no module can be loaded as data here
    case GFK_ICO: case GFK_CURSOR: {
        if (!gui_file_readable(path)) return -1;
        cursor = qw_load_cursor_from_file(path);
        QwIconInfo info;
        if (!cursor || !qw_get_icon_info(cursor, &info)) return -3;
        if (info.hbmColor) qw_delete_object(info.hbmColor);
        qw_delete_object(info.hbmMask);
        *out = ImageLoadResult{cursor, 0, (int32_t)info.xHotspot, (int32_t)info.yHotspot};
        return 1;
    }
    case GFK_EMPTY:
        if (resource) cursor = res_load_cursor(resource);
        *out = ImageLoadResult{cursor, 0, 16, 16};
        return cursor ? 0 : -3;
    default: return 0;
    }
}

int bmp_load_cursor_file(Word index, ImageLoadResult *out) {
    *out = ImageLoadResult{};
    if (!pic_has_file(index)) return 0;
    PicFile f;
    pic_file(index, u".CUR", &f);
    return bmp_load_cursor(f.path, f.resource, f.number, index, out, f.kind);
}

// ---- Named images ----

bool bmp_display_is_32bit() {
    QwHdc screen = qw_get_dc(0);
    int32_t bits = qw_get_device_caps(screen, BITSPIXEL) * qw_get_device_caps(screen, PLANES);
    qw_release_dc(0, screen);
    return qw_is_themed() && bits >= 32;
}

static bool pic_names_equal(const char16_t *a, const char16_t *b) {
    for (; *a && *b; a++, b++) {
        char16_t x = *a >= u'a' && *a <= u'z' ? (char16_t)(*a - 32) : *a, y = *b >= u'a' && *b <= u'z' ? (char16_t)(*b - 32) : *b;
        if (x != y) return false;
    }
    return !*a && !*b;
}

bool bmp_theme_name(const char16_t *name, char16_t out[64]) {
    static const struct {
        const char16_t *name, *themed;
        bool only_32bit;
    } rows[] = {
        {u"TB_NORMAL", u"SESSION_TOOLBAR_THEME", true}, {u"TB_HOT", u"SESSION_TOOLBAR_THEME", true},
        {u"TB_INACTIVE", u"SESSION_TOOLBAR_THEME", true}, {u"BM_TRACE", u"TRACE_TOOLBAR_THEME", true},
        {u"CLASSES", u"CLASSES_THEME", false}, {u"EXPLORER", u"EXPLORER_THEME", false}, {u"BM_LAYOUT", nullptr, false},
    };
    for (const auto &row : rows) {
        if (!pic_names_equal(row.name, name)) continue;
        const char16_t *use = row.themed && (!row.only_32bit || bmp_display_is_32bit()) ? row.themed : row.name;
        std::u16string(use).copy(out, 63);
        out[std::u16string(use).size() < 63 ? std::u16string(use).size() : 63] = 0;
        return true;
    }
    std::u16string(name).copy(out, 63);
    out[std::u16string(name).size() < 63 ? std::u16string(name).size() : 63] = 0;
    return false;
}

QwGlobal bmp_load_named_image(Word index, const char16_t *name, int32_t base) {
    bool premultiply = !index || pic_premultiply(index);
    char16_t look[64];
    if (name[0] == u'#' || !bmp_theme_name(name, look)) {
        QwGlobal dib = res_load_image(RES_PROGRAM, name, 0, premultiply);
        return dib ? dib : res_load_image(RES_LIBRARY, name, 0, premultiply);
    }
    // A sized name: the size wanted, scaled when the object works in scaled pixels.
    uint8_t *coord = index ? gui_coord_field(index) : nullptr;
    int32_t size = base;
    if (!index || (coord && *coord == 5)) size = base * qw_screen_dpi() / 96;
    QwGlobal strip = 0;
    for (int32_t at = size, tries = 0; !strip && tries < 30; tries++) {
        std::u16string sized = std::u16string(look) + u"_";
        for (char c : std::to_string(at)) sized.push_back((char16_t)c);
        strip = res_load_image(RES_PROGRAM, sized.c_str(), 0, premultiply);
        if (!strip) strip = res_load_image(RES_LIBRARY, sized.c_str(), 0, premultiply);
        at = tries == 0 ? 128 : at - 4;
        if (at < 16) break;
    }
    if (!strip) return 0;
    int32_t w, h;
    QwGlobal out = dib_size(strip, &w, &h) && h > 0 ? dib_resample(strip, size * (w / h), size) : 0;
    qw_global_free(strip);
    return out;
}

QwImageList bmp_load_image_list(const char16_t *name, int32_t cell) {
    QwGlobal dib = cell > 0 ? bmp_load_named_image(0, name, cell) : 0;
    QwGdiObj strip = dib ? dib_colour_bitmap(dib) : 0;
    if (dib) qw_global_free(dib);
    if (!strip) return 0;
    int32_t w = 0, h = 0;
    QwBitmap info{};
    if (qw_get_object(strip, (int32_t)sizeof info, &info)) w = info.bmWidth, h = info.bmHeight;
    QwImageList list = h > 0 ? qw_image_list_create(cell, cell, ILC_COLOR32 | ILC_MASK, w / cell, 4) : 0;
    if (list && qw_image_list_add(list, strip, 0) < 0) {
        qw_image_list_destroy(list);
        list = 0;
    }
    qw_delete_object(strip);
    return list;
}

// ---- The first image ----

int bmp_create_image(Word index, ImageLoadResult *out) {
    *out = ImageLoadResult{};
    if (ws_is_block(gui_held_value(index, PIC_S_CBITS)) || ws_is_block(gui_held_value(index, PIC_S_BITS))) {
        *out = bmp_bitmap_from_arrays(index);
        return out->handle ? 1 : -3;
    }
    return bmp_load_file_bitmap(index, out);
}

static bool pic_has_picture_array(Word v) {
    const Word *a = ws_is_block(v) ? ws_ptr(v) : nullptr;
    return a && ws_kind(a) == BK_SIMPLE && ws_rank(a) == 2 && a[3] > 0 && a[4] > 0;
}

int bmp_icon_create_image(Word index, ImageLoadResult *out) {
    *out = ImageLoadResult{};
    if (pic_has_picture_array(gui_held_value(index, PIC_S_CBITS)) || pic_has_picture_array(gui_held_value(index, PIC_S_BITS))) {
        *out = bmp_icon_from_arrays(index);
        return out->handle ? 1 : -3;
    }
    return pic_has_file(index) ? bmp_load_icon_file(index, out) : 1;
}

int bmp_cursor_create_image(Word index, ImageLoadResult *out) {
    *out = ImageLoadResult{};
    if (pic_has_picture_array(gui_held_value(index, PIC_S_BITS))) {
        *out = bmp_icon_from_arrays(index);
        return out->handle ? 1 : -3;
    }
    return pic_has_file(index) ? bmp_load_cursor_file(index, out) : 1;
}

BmpImageHook bmp_ibeam_load_hook = nullptr;

// The arrays a picture was made from, dropped when KeepBits is 0.
static void pic_drop_source_arrays(Word index) {
    if (pic_keeps_bits(index)) return;
    gui_held_set(index, PIC_S_BITS, 0);
    gui_held_set(index, PIC_S_CMAP, 0);
    gui_held_set(index, pic_is_bitmap(index) ? PIC_S_CBITS : PIC_S_MASK, 0);
}

// The colour hint of the held arrays: the largest Bits value (1 for Boolean Bits), else the
// largest CBits value (their checks passed when they were given; arrays that do not pass leave
// the hint, and the picture's building reports them).
static void pic_hint_from_arrays(Word index) {
    Word bits = gui_held_value(index, PIC_S_BITS), cbits = gui_held_value(index, PIC_S_CBITS);
    if (!ws_is_block(bits) && !ws_is_block(cbits)) return;
    int64_t hint = 0;
    if (!err_guarded([&] { hint = ws_is_block(bits) ? grafx_check_bits(bits, false) : grafx_check_bits(cbits, true); }))
        pic_set_hint(index, hint > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)hint);
}

// The colour an ImageList's MaskCol makes transparent in the bitmaps added to it: an RGB
// MaskCol its red, green and blue, kind 2 the stored word itself, a system colour its colour.
static bool pic_image_list_key(Word list, QwColor *key) {
    uint32_t word;
    if (!gui_get_maskcol(list, &word) || (word & 0xFF) == COLOR_MODE_DEFAULT) return false;
    uint8_t spec[4] = {(uint8_t)word, (uint8_t)(word >> 8), (uint8_t)(word >> 16), (uint8_t)(word >> 24)};
    if (gui_color_spec_value(spec, key) != 1) *key = word;  // kind 2: the word as it is stored
    return true;
}

// The creators' common road: the class's first image (errors reported when fresh), stored, the
// arrays kept or dropped, and an image in an ImageList added to it.
static int pic_create(Word index, int fresh, int (*first)(Word, ImageLoadResult *)) {
    if (pic_image(index)) return 1;  // an existing image is kept
    int cls = gui_object_class(index);
    if (cls == GC_BITMAP) pic_hint_from_arrays(index);
    // The arrays, when there are any, make the picture (a Cursor's only from Bits).
    bool from_arrays = !(cls == GC_BITMAP && bmp_ibeam_load_hook) &&
                       (cls == GC_BITMAP ? ws_is_block(gui_held_value(index, PIC_S_CBITS)) || ws_is_block(gui_held_value(index, PIC_S_BITS))
                        : cls == GC_ICON ? pic_has_picture_array(gui_held_value(index, PIC_S_CBITS)) ||
                                               pic_has_picture_array(gui_held_value(index, PIC_S_BITS))
                                         : pic_has_picture_array(gui_held_value(index, PIC_S_BITS)));
    ImageLoadResult res{};
    int result = 0;
    if (fresh) result = first(index, &res);
    else if (err_guarded([&] { result = first(index, &res); })) return 0;
    if (result < 0) {
        if (!fresh) return result == -3;  // a rebuild keeps an object whose arrays make no picture
        gui_raise_load_failure(cls, result);
    }
    if (cls == PIC_CLASS_CURSOR && res.handle && !from_arrays) pic_set_hot_spot(index, res.hot_x, res.hot_y);
    if (!res.handle) return 1;  // no picture yet
    uint8_t *r = gui_object_get(index);
    gui_rec_set_u64(r, GREC_PIC_IMAGE, res.handle);
    gui_rec_set_u64(r, GREC_PIC_SECOND, res.second);
    if (cls == GC_BITMAP && !from_arrays) pic_set_hint(index, pic_depth_hint(dib_bit_count((QwGlobal)res.handle)));
    // Inside an ImageList the picture is added to the list, whose users redraw.
    Word parent = gui_parent_index(index);
    uint8_t *p = gui_object_find(parent);
    if (p && p[GREC_CLASS] == GC_IMAGELIST && gui_rec_u64(p, GREC_OS_HANDLE)) {
        QwImageList list = (QwImageList)gui_rec_u64(p, GREC_OS_HANDLE);
        int32_t added = -1;
        if (cls == GC_BITMAP) {
            if (QwGdiObj b = dib_colour_bitmap((QwGlobal)res.handle)) {
                QwColor key;
                added = pic_image_list_key(parent, &key) ? qw_image_list_add_masked(list, b, key) : qw_image_list_add(list, b, 0);
                qw_delete_object(b);
            }
        } else {
            added = qw_image_list_replace_icon(list, -1, (QwGdiObj)res.handle);
        }
        gui_notify_resource_users(parent, false);
        if (added < 0) return 0;  // the list refused it: the picture stays with the object
    }
    if (from_arrays) pic_drop_source_arrays(index);
    else bmp_keepbits_update(index);
    return 1;
}

static int pic_first_bitmap(Word index, ImageLoadResult *out) {
    return bmp_ibeam_load_hook ? bmp_ibeam_load_hook(index, out) : bmp_create_image(index, out);
}

int gui_create_bitmap(Word index, int fresh) { return pic_create(index, fresh, pic_first_bitmap); }
int gui_create_icon(Word index, int fresh) { return pic_create(index, fresh, bmp_icon_create_image); }
int gui_create_cursor(Word index, int fresh) { return pic_create(index, fresh, bmp_cursor_create_image); }

// ---- The arrays ----

void bmp_derive_arrays(Word index, bool want_cbits) {
    uint64_t image = pic_image(index);
    if (!image) return;
    if (!pic_is_bitmap(index)) {
        bmp_icon_to_arrays(index, want_cbits);
        return;
    }
    QwGlobal dib = (QwGlobal)image;
    if (want_cbits) {
        gui_held_set(index, PIC_S_CBITS, bmp_dib_to_cbits(dib));
        return;
    }
    LocalRoot bits, cmap;
    roots_link(&bits, 0);
    roots_link(&cmap, 0);
    uint32_t count = bmp_dib_to_bits(dib, &bits.value, &cmap.value);
    if (!cmap.value) cmap.value = bmp_dib_to_cmap(dib);
    gui_held_set(index, PIC_S_BITS, bits.value);
    gui_held_set(index, PIC_S_CMAP, cmap.value);
    bits.value = cmap.value = 0;
    roots_unlink(&cmap);
    roots_unlink(&bits);
    pic_set_hint(index, count ? count - 1 : 0xFFFFFFFFu);
}

void bmp_drop_derived(Word index) {
    for (int slot : {PIC_S_BITS, PIC_S_CMAP, PIC_S_CBITS, PIC_S_MASK}) gui_held_set(index, slot, 0);
}

void bmp_keepbits_update(Word index) {
    if (pic_keeps_bits(index)) {
        if (!pic_image(index)) return;
        bool bitmap = pic_is_bitmap(index);
        bool deep = bitmap && dib_bit_count((QwGlobal)pic_image(index)) > 8;
        for (int slot : {PIC_S_BITS, PIC_S_CMAP, PIC_S_CBITS}) gui_held_set(index, slot, 0);
        bmp_derive_arrays(index, deep);
        return;
    }
    for (int slot : {PIC_S_BITS, PIC_S_CMAP, PIC_S_CBITS}) gui_held_set(index, slot, 0);
}

static int pic_slot_of(int property) {
    return property == PIC_P_BITS ? PIC_S_BITS : property == PIC_P_CMAP ? PIC_S_CMAP : property == PIC_P_MASK ? PIC_S_MASK
                                                                                                            : PIC_S_CBITS;
}

// The held array of a slot, derived for this query when none is held (dropped again afterwards
// with KeepBits 0); 0 when there is still none.
static Word pic_query(Word index, int slot) {
    if (Word held = gui_held_value(index, slot)) return ws_counted(held);
    if (!pic_image(index)) return 0;
    bool cbits = slot == PIC_S_CBITS;
    if (pic_is_bitmap(index) && slot == PIC_S_MASK) return 0;
    bmp_derive_arrays(index, cbits);
    Word v = gui_held_value(index, slot);
    v = v ? ws_counted(v) : 0;
    if (!pic_keeps_bits(index)) {
        LocalRoot hold;
        roots_link(&hold, v);
        bmp_drop_derived(index);
        roots_unlink(&hold);
    }
    return v;
}

Word bmp_query_array(Word index, int property) {
    if (Word v = pic_query(index, pic_slot_of(property))) return v;
    return ws_word(pk_alloc_matrix(ET_INT16, 0, 0));
}

Word bmp_query_mask(Word index) {
    if (Word v = pic_query(index, PIC_S_MASK)) return v;
    Word bits = gui_held_value(index, PIC_S_BITS);
    const Word *a = ws_is_block(bits) ? ws_ptr(bits) : nullptr;
    bool shaped = a && ws_rank(a) == 2;
    return ws_word(pk_alloc_matrix(ET_BOOL, shaped ? a[3] : 32, shaped ? a[4] : 32));
}

uint64_t bmp_rebuild_image(Word index) {
    ImageLoadResult res = pic_is_bitmap(index) ? bmp_bitmap_from_arrays(index) : bmp_icon_from_arrays(index);
    if (!res.handle) return 0;
    pic_replace_image(index, res.handle, 0);
    return res.handle;
}

uint32_t bmp_take_staged_arrays(Word index) {
    bool bits = GivenPropertyFlags[PIC_P_BITS], cmap = GivenPropertyFlags[PIC_P_CMAP];
    bool cbits = GivenPropertyFlags[PIC_P_CBITS], mask = GivenPropertyFlags[PIC_P_MASK] && !pic_is_bitmap(index);
    if (!bits && !cmap && !cbits && !mask) return 0;
    // The arrays not given stay as they are: derived first when not held.
    bool held = ws_is_block(gui_held_value(index, PIC_S_BITS)) || ws_is_block(gui_held_value(index, PIC_S_CBITS));
    if (!held && pic_image(index) && !cbits) err_guarded([&] { bmp_derive_arrays(index, false); });
    auto take = [index](int slot) {
        Word *item = gui_stage_slot(slot);
        Word value = *item;
        *item = 0;
        gui_held_set(index, slot, value);
    };
    // The arrays not given that would describe another picture are let go.
    if (cbits) {
        take(PIC_S_CBITS);
        if (!bits) gui_held_set(index, PIC_S_BITS, 0);
        if (!cmap) gui_held_set(index, PIC_S_CMAP, 0);
    } else if (bits || cmap) {
        gui_held_set(index, PIC_S_CBITS, 0);
    }
    if (bits) take(PIC_S_BITS);
    if (cmap) take(PIC_S_CMAP);
    if (mask) take(PIC_S_MASK);
    if (pic_is_bitmap(index) && (bits || cbits)) pic_hint_from_arrays(index);
    uint64_t made = 0;
    uint32_t en = err_guarded([&] { made = bmp_rebuild_image(index); });
    if (en || !made) {
        // No picture: the object keeps its new arrays.
        pic_replace_image(index, 0, 0);
        return en ? en : (uint32_t)EN_DOMAIN;
    }
    pic_drop_source_arrays(index);
    return 0;
}

// ---- Methods ----

void bmp_file_method(Word index, bool write_file) {
    int cls = gui_object_class(index);
    if (cls != GC_BITMAP && cls != GC_ICON && cls != PIC_CLASS_CURSOR) err_raise(EN_DOMAIN, 0, 0, PIC_SOURCE, PIC_L_CLASS);
    if (write_file) {
        if (cls == GC_BITMAP) bmp_write_bmp(index);
        else if (cls == GC_ICON) bmp_write_ico(index);
        else bmp_write_cur(index);
        return;
    }
    ImageLoadResult res{};
    int result = cls == GC_BITMAP ? bmp_load_file_bitmap(index, &res)
                 : cls == GC_ICON ? bmp_load_icon_file(index, &res)
                                  : bmp_load_cursor_file(index, &res);
    if (result < 0) err_raise(PIC_FILE_ERROR_2, 0, 0, PIC_SOURCE, PIC_L_READ);
    if (!res.handle) return;
    pic_replace_image(index, res.handle, res.second);
    if (cls == PIC_CLASS_CURSOR) pic_set_hot_spot(index, res.hot_x, res.hot_y);
    if (cls == GC_BITMAP) pic_set_hint(index, pic_depth_hint(dib_bit_count((QwGlobal)res.handle)));
    gui_held_set(index, PIC_S_MASK, 0);  // the mask is the new picture's
    bmp_keepbits_update(index);
}

bool bmp_resize(Word index, int32_t height, int32_t width) {
    QwGlobal old = (QwGlobal)pic_image(index);
    QwGlobal block = old && height > 0 && width > 0 ? dib_resample(old, width, height) : 0;
    if (!block) return false;
    pic_replace_image(index, block, 0);
    pic_set_hint(index, pic_depth_hint(dib_bit_count(block)));
    bmp_keepbits_update(index);
    return true;
}

bool bmp_adopt_bitmap(QwHdc dc, uint8_t *record, QwGdiObj bitmap) {
    Word index = gui_rec_index(record);
    QwGlobal old = (QwGlobal)pic_image(index);
    QwBitmap bm{};
    if (qw_get_object(bitmap, sizeof bm, &bm) != (int32_t)sizeof bm) return false;
    QwGlobal block = dib_from_bitmap(dc, bitmap, bm.bmWidth, bm.bmHeight, old && bmp_is_32bit(old) ? 32 : 24);
    if (!block) return false;
    pic_replace_image(index, block, 0);
    pic_set_hint(index, pic_depth_hint(dib_bit_count(block)));
    bmp_keepbits_update(index);
    return true;
}

void bmp_image_size(Word index, int32_t *height, int32_t *width) {
    *height = *width = 0;
    uint64_t image = pic_image(index);
    if (!image) return;
    if (pic_is_bitmap(index)) {
        dib_size((QwGlobal)image, width, height);
        return;
    }
    icon_size((QwGdiObj)image, width, height);
}

uint32_t bmp_stock_cursor_id(int32_t number) {
    static const uint32_t ids[16] = {IDC_ARROW,  IDC_WAIT,    IDC_CROSS,   IDC_IBEAM, IDC_SIZE,   IDC_SIZENESW,
                                     IDC_SIZENS, IDC_SIZENWSE, IDC_SIZEWE, IDC_UPARROW, IDC_ICON, IDC_SIZEALL,
                                     IDC_NO,     IDC_APPSTARTING, IDC_HAND, IDC_ARROW};
    return number >= 0 && number < 16 ? ids[number] : 0;
}

// ---- I-beam 2032 ----

// The bytes the running I-beam decodes (held by its local root).
static Word *pic_ibeam_bytes = nullptr;

static int pic_ibeam_hook(Word index, ImageLoadResult *out) {
    *out = ImageLoadResult{};
    Word *a = ws_ptr(*pic_ibeam_bytes);
    QwGlobal dib = image_memory_to_dib(reinterpret_cast<const uint8_t *>(ws_array_data(a)), (size_t)ws_array_count(a),
                                       pic_premultiply(index));
    out->handle = dib;
    return dib ? 0 : -3;
}

// The interpreter's state as it was when the I-beam began: the frames above it popped and the
// current space put back.
static void bmp_ibeam_unwind(Word depth, Word space) {
    while (frame_list_depth() > depth) frame_pop();
    if (ws_is_block(space)) ns_set_current(space);
}

void bmp_ibeam_from_bytes() {
    Word right = Rarg();
    const Word *a = ws_is_block(right) ? ws_ptr(right) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE || ws_rank(a) != 1 || ws_elem_type(a) != ET_INT8)
        err_raise(EN_DOMAIN, 0, 0, PIC_SOURCE, PIC_L_IBEAM);
    LocalRoot bytes, left, space;
    roots_link(&bytes, ws_counted(right));
    roots_link(&left, Larg() ? ws_counted(Larg()) : 0);
    roots_link(&space, ws_counted(root_slot(RT_CURRENT_SPACE)));
    Word depth = frame_list_depth();
    Word *saved_bytes = pic_ibeam_bytes;
    BmpImageHook saved_hook = bmp_ibeam_load_hook;
    pic_ibeam_bytes = &bytes.value;
    bmp_ibeam_load_hook = pic_ibeam_hook;
    uint32_t en = err_guarded([&] {
        // ⎕WC 'Bitmap' '' under the left argument's name.
        LocalRoot cls, none;
        roots_link(&cls, ws_word(pk_vector_from_wstr(u"Bitmap")));
        roots_link(&none, ws_word(pk_vector_from_wstr(u"")));
        Word *list = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(list)[0] = cls.value;
        ws_array_data(list)[1] = none.value;
        roots_unlink(&none);
        roots_unlink(&cls);
        pi_reg_set(REG_RARG, ws_word(list));
        pi_reg_set(REG_LARG, left.value ? ws_counted(left.value) : 0);
        quad_wc();
    });
    bmp_ibeam_load_hook = saved_hook;
    pic_ibeam_bytes = saved_bytes;
    if (en) bmp_ibeam_unwind(depth, space.value);
    slot_release(&space.value);
    slot_release(&left.value);
    slot_release(&bytes.value);
    roots_unlink(&space);
    roots_unlink(&left);
    roots_unlink(&bytes);
    if (en) err_raise(en, 0, 0, PIC_SOURCE, PIC_L_IBEAM);
}

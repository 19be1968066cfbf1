// Image objects among the drawn graphical objects, and a Poly's default Size (see images.h).
//
// Plan: each item's picture is read as a fill item (an object, or a number naming a system
// icon), sized, placed at its truncated point and drawn by grafx_draw_picture: stretched into
// the rectangle over the parent's background (an Icon at the system icon size as it is), a
// Metafile played into it; a system icon from LoadIconW at its own size. A Metafile measures
// 100 by 100 pixels unless Size is given.
#include "gui/grafx/images.h"

#include <algorithm>
#include <vector>

#include "controls/edges.h"
#include "err.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/picobjects.h"
#include "gui/grafx/measure.h"
#include "gui/grafx/model.h"
#include "gui/grafx/paint.h"
#include "gui/grafx/pens.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/targets.h"
#include "gui/grafx/text.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "host/draw/dc.h"
#include "host/draw/icon.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/user.h"
#include "memory/pockutil.h"

namespace {

const int GRAFX_IMAGE_EDGE_DEFAULT = 6, GRAFX_IMAGE_EDGE_STYLES = 8;
// The border an EdgeStyle draws round an Image (None, Plinth, Recess, Groove, Ridge, Shadow,
// Default, Dialog).
const int32_t GrafxImageBorder[GRAFX_IMAGE_EDGE_STYLES] = {0, 1, 1, 2, 2, 1, 0, 0};
const uint32_t GrafxSystemIcons[4] = {IDI_INFORMATION, IDI_WARNING, IDI_ERROR, IDI_QUESTION};
const int32_t GRAFX_METAFILE_NATURAL = 100;

enum GrafxImageKind { GRAFX_IMAGE_NONE, GRAFX_IMAGE_OBJECT, GRAFX_IMAGE_SYSTEM };

// Draws an object picture into r: an Icon at the system icon size as it is, any other
// stretched, over the scaling parent's background (not under an Icon at its own size nor a
// Metafile); nothing while dragging.
void grafx_image_picture(QwHdc dc, Word picture, int cls, const QwRect &r, bool natural_icon) {
    GraphicsDrawState &s = grafx_state;
    uint32_t mode = natural_icon ? PIC_NORMAL : PIC_SCALE;
    if (s.flags & DRAW_DRAGGING) mode |= PIC_DRAW_NOTHING;
    bool under = !natural_icon && cls != GRAFX_METAFILE;
    QwGdiObj brush = under ? gui_bcol_brush(grafx_scale.parent_index, dc, 1) : 0;
    grafx_draw_picture(dc, &r, picture, mode, brush, (s.flags & DRAW_TO_PRINTER) != 0);
    if (brush) qw_delete_object(brush);
}

// The border an Image's EdgeStyle draws round each item (0 for None, Default or a bad style).
int32_t grafx_image_border(Word image, int *edge_out) {
    int edge = gui_edge_style_raw(image);
    if (edge == GRAFX_IMAGE_EDGE_DEFAULT || edge < 0 || edge >= GRAFX_IMAGE_EDGE_STYLES) edge = 0;
    if (edge_out) *edge_out = edge;
    return GrafxImageBorder[edge];
}

// The one picture object of a one-item Image and its class, from its Picture (already measured).
Word grafx_image_only_picture(Word image, int *cls) {
    FillItem fill{};
    if (err_guarded([&] { fill = grafx_item_fill(image, gui_held_value(image, GRAFX_S_PICTURE), 0, -1); })) return 0;
    uint8_t *picture = fill.is_picture ? gui_object_find((Word)fill.picture) : nullptr;
    *cls = picture ? picture[GREC_CLASS] : -1;
    return picture ? (Word)fill.picture : 0;
}

}  // namespace

int pic_drag_image(Word image, PicDragImage *out) {
    *out = PicDragImage{};
    uint8_t *r = gui_object_find(image);
    if (!r || r[GREC_KIND] != GK_GRAPHIC || r[GREC_CLASS] != GRAFX_IMAGE || !(gui_rec_flags(r) & GRAFX_F_DRAG_ITSELF))
        return 0;
    QwRect box{};
    int32_t items = 0;
    if (!grafx_measure_object(image, &box, 0, &items) || items != 1) return 0;
    int cls = -1;
    Word picture = grafx_image_only_picture(image, &cls);
    if (!picture || (cls != GRAFX_BITMAP && cls != GRAFX_ICON && cls != GRAFX_METAFILE)) return 0;
    int32_t half = grafx_image_border(image, nullptr) / 2;  // the item's rectangle inside its border
    *out = PicDragImage{cls, image, picture, QwRect{box.left + half, box.top + half, box.right - half, box.bottom - half}, false};
    if (cls == GRAFX_ICON && (gui_rec_flags(r) & GF_VISIBLE)) {
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_VISIBLE);
        grafx_repaint_area(image);
        out->hidden = true;
    }
    return cls;
}

QwGdiObj pic_drag_icon(Word image) {
    uint8_t *r = gui_object_find(image);
    if (!r || r[GREC_CLASS] != GRAFX_IMAGE) return 0;
    int32_t items = 0;
    if (!grafx_measure_object(image, nullptr, 0, &items) || items != 1) return 0;
    int cls = -1;
    Word picture = grafx_image_only_picture(image, &cls);
    return cls == GRAFX_ICON ? (QwGdiObj)pic_image(picture) : 0;
}

void pic_drag_end(PicDragImage *pic) {
    if (pic->hidden)
        if (uint8_t *r = gui_object_find(pic->image)) {
            gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_VISIBLE);
            grafx_repaint_area(pic->image);
        }
    *pic = PicDragImage{};
}

void grafx_image_items() {
    GraphicsDrawState &s = grafx_state;
    QwHdc dc = s.dc;
    std::vector<double> points, sizes;
    if (Word v = grafx_value(GRAFX_S_POINTS); ws_is_block(v)) {
        PixelPairs p = grafx_pairs_to_pixels_real(v, 0, GRAFX_CACHE_POINTS, 0);
        const double *d = static_cast<const double *>(p.pairs);
        points.assign(d, d + 2 * (size_t)p.count);
    }
    if (Word v = grafx_value(GRAFX_S_SIZE); ws_is_block(v)) {
        PixelPairs p = grafx_pairs_to_pixels_real(v, 1, GRAFX_CACHE_SIZE, -1);
        const double *d = static_cast<const double *>(p.pairs);
        sizes.assign(d, d + 2 * (size_t)p.count);
    }
    s.item_count = (int32_t)(points.size() / 2);
    s.bounds = GRAFX_EMPTY_BOUNDS;
    int edge = 0;
    int32_t border = grafx_image_border(s.object, &edge), half = border / 2;
    const int32_t icon_w = qw_get_system_metrics(SM_CXICON), icon_h = qw_get_system_metrics(SM_CYICON);
    bool dragging = (s.flags & DRAW_DRAGGING) != 0;
    int32_t w = 0, h = 0;
    for (int32_t i = 0; i < s.item_count; i++) {
        FillItem fill = grafx_item_fill(s.object, grafx_value(GRAFX_S_PICTURE), i, -1);
        uint8_t *picture = fill.is_picture ? gui_object_find((Word)fill.picture) : nullptr;
        int cls = picture ? picture[GREC_CLASS] : -1;  // a Bitmap, an Icon or a Metafile below
        GrafxImageKind kind = GRAFX_IMAGE_NONE;
        if (cls == GRAFX_BITMAP || cls == GRAFX_ICON || cls == GRAFX_METAFILE) {
            kind = GRAFX_IMAGE_OBJECT;
            if (cls == GRAFX_ICON) w = icon_w, h = icon_h;
            if (cls == GRAFX_BITMAP) bmp_image_size((Word)fill.picture, &h, &w);
            if (cls == GRAFX_METAFILE) w = h = GRAFX_METAFILE_NATURAL;
            if (!sizes.empty()) {
                const double *z = sizes.data() + 2 * (sizes.size() == 2 ? 0 : std::min<size_t>((size_t)i, sizes.size() / 2 - 1));
                w = (int32_t)z[0], h = (int32_t)z[1];
            }
        } else if (!fill.is_picture && fill.style >= 0 && fill.style <= 3) {
            kind = GRAFX_IMAGE_SYSTEM;
            w = icon_w, h = icon_h;
        }
        int32_t x = (int32_t)points[2 * (size_t)i], y = (int32_t)points[2 * (size_t)i + 1];
        QwRect r{x, y, grafx_sat((int64_t)x + w), grafx_sat((int64_t)y + h)};
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        if (dc && dragging) {
            if (s.item_count > 1) {
                qw_move_to_ex(dc, r.left, r.top, nullptr);
                qw_line_to(dc, r.right, r.top);
                qw_line_to(dc, r.right, r.bottom);
                qw_line_to(dc, r.left, r.bottom);
                qw_line_to(dc, r.left, r.top);
            }
        } else if (dc && kind == GRAFX_IMAGE_OBJECT) {
            grafx_image_picture(dc, (Word)fill.picture, cls, r, cls == GRAFX_ICON && w == icon_w && h == icon_h);
        } else if (dc && kind == GRAFX_IMAGE_SYSTEM) {
            if (QwGdiObj icon = qw_load_icon(GrafxSystemIcons[fill.style])) qw_draw_icon_ex(dc, x, y, icon, 0, 0, 0, 0, DI_NORMAL);
        }
        if (border > 0) {
            r = QwRect{r.left - half, r.top - half, r.right + half, r.bottom + half};
            if (dc && !dragging) {
                QwRect outer{r.left - half, r.top - half, r.right + half, r.bottom + half};
                gdi_draw_edge(dc, &outer, edge, border, 1, 0);
            }
        }
        if ((s.flags & DRAW_COLLECT_REGION) && s.region) {
            QwGdiObj g = qw_create_rect_rgn_indirect(&r);
            if (g) qw_combine_rgn(s.region, s.region, g, RGN_OR), qw_delete_object(g);
        }
        QwRect &b = s.bounds;
        b = QwRect{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right), std::max(b.bottom, r.bottom)};
    }
}

void grafx_poly_default_size() {
    GraphicsDrawState &s = grafx_state;
    if (ws_is_block(grafx_value(GRAFX_S_SIZE))) return;
    int32_t height = s.char_size[1];
    if (!(s.flags & DRAW_TO_METAFILE)) {
        QwHdc screen = qw_get_dc(0);
        QwSize size{0, 0};
        if (screen) qw_get_text_extent_point32(screen, u"W", 1, &size), qw_release_dc(0, screen);
        QwRect box = grafx_rotated_box(size.cx, size.cy, s.text_angle);
        height = box.bottom - box.top;
    }
    // The pass's vertical converter is linear for every system but Cell: one unit's pixels.
    double origin = grafx_scale.user_origin_y;
    grafx_scale.user_origin_y = 0;
    double unit = grafx_scale.to_px_y_real ? grafx_scale.to_px_y_real(1, 1) : 1;
    grafx_scale.user_origin_y = origin;
    double units = unit != 0 ? height / unit : height;
    gui_held_set(s.object, GRAFX_S_SIZE, ws_word(pk_float_scalar(units)));
}

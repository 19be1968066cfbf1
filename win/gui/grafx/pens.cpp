// Pens, brushes and shape regions of the drawn graphical objects (see pens.h).
//
// Plan: a thick polyline's region is the union of one quadrilateral a segment. ORing them one
// at a time into a growing region costs the size of the region at every step, quadratic in the
// number of segments; the segments' regions are instead merged pairwise, neighbours first
// (a balanced reduction), which gives the same union and keeps every merge small.
#include "gui/grafx/pens.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/grafx/pixcache.h"
#include "gui/grafx/targets.h"
#include "gui/props/colours.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"

PenBrushState grafx_pens{};

QwColor grafx_color_ref(uint32_t spec) {
    const uint8_t bytes[4] = {(uint8_t)spec, (uint8_t)(spec >> 8), (uint8_t)(spec >> 16), (uint8_t)(spec >> 24)};
    QwColor c = 0;
    return gui_color_spec_value(bytes, &c) == 1 ? c : 0;
}

void grafx_select_pen_brush(int32_t line_style, uint32_t line_color, uint32_t back_color, uint32_t fill_color,
                            int32_t line_width, FillItem fill_item) {
    QwHdc dc = grafx_state.dc;
    PenBrushState &p = grafx_pens;
    if (!dc) return;
    qw_set_bk_mode(dc, (back_color & 0xFF) && fill_item.style != -1 ? OPAQUE : TRANSPARENT);
    if (grafx_state.flags & DRAW_DRAGGING) return;
    if (p.cur_pen) qw_delete_object(p.cur_pen);
    QwColor pen_colour = grafx_color_ref(line_color);
    if (line_style != 0 && line_width > 1) {
        QwLogBrush lb{(uint32_t)BS_SOLID, pen_colour, 0};
        p.cur_pen = qw_ext_create_pen((uint32_t)line_style | PS_GEOMETRIC, (uint32_t)line_width, &lb, 0, nullptr);
    } else {
        p.cur_pen = qw_create_pen(line_style, line_width, pen_colour);
    }
    p.old_pen = p.cur_pen ? qw_select_object(dc, p.cur_pen) : 0;
    if (!(grafx_state.flags & DRAW_TO_METAFILE)) {
        p.saved_bk_color = qw_get_bk_color(dc);
        p.bk_saved = true;
    }
    qw_set_bk_color(dc, grafx_color_ref(back_color));
    if (p.cur_brush) qw_delete_object(p.cur_brush);
    p.cur_brush = 0;
    if (fill_item.style == 0) p.cur_brush = qw_create_solid_brush(grafx_color_ref(fill_color));
    else if (fill_item.style >= 1 && fill_item.style <= 6)
        p.cur_brush = qw_create_hatch_brush(fill_item.style - 1, grafx_color_ref(fill_color));
    p.old_brush = p.cur_brush ? qw_select_object(dc, p.cur_brush) : 0;
    p.selected_dc = dc;
}

void grafx_restore_pen_brush() {
    PenBrushState &p = grafx_pens;
    QwHdc dc = p.selected_dc;
    if (!dc) return;
    p.selected_dc = 0;
    if (p.cur_pen && p.old_pen) qw_select_object(dc, p.old_pen);
    if (p.cur_brush && p.old_brush) qw_select_object(dc, p.old_brush);
    if (p.bk_saved) qw_set_bk_color(dc, p.saved_bk_color);
    // Selected nowhere now: deleted at once rather than at the next selection, so no handle of
    // ours outlives the item (nor a reset of the handle table).
    if (p.cur_pen) qw_delete_object(p.cur_pen);
    if (p.cur_brush) qw_delete_object(p.cur_brush);
    p.cur_pen = p.cur_brush = 0;
}

GrafxItemPens::GrafxItemPens(int32_t line_style, uint32_t line_color, uint32_t back_color, uint32_t fill_color,
                             int32_t line_width, FillItem fill_item)
    : selected(grafx_state.dc != 0) {
    grafx_select_pen_brush(line_style, line_color, back_color, fill_color, line_width, fill_item);
}

GrafxItemPens::~GrafxItemPens() {
    if (selected) grafx_restore_pen_brush();
}

// ---- Regions ----

QwGdiObj grafx_rect_region(const QwRect &r) {
    QwRect g = r;
    if (g.left == g.right) g.left--, g.right++;
    if (g.top == g.bottom) g.top--, g.bottom++;
    return qw_create_rect_rgn_indirect(&g);
}

// The union of the regions, deleting them all but the one answered (null for none).
static QwGdiObj grafx_merge_pairwise(std::vector<QwGdiObj> &parts) {
    parts.erase(std::remove(parts.begin(), parts.end(), QwGdiObj(0)), parts.end());
    if (parts.empty()) return 0;
    for (size_t step = 1; step < parts.size(); step *= 2)
        for (size_t i = 0; i + step < parts.size(); i += 2 * step) {
            qw_combine_rgn(parts[i], parts[i], parts[i + step], RGN_OR);
            qw_delete_object(parts[i + step]);
        }
    return parts[0];
}

QwGdiObj grafx_line_region(const QwPoint *points, int32_t count, int32_t line_width) {
    if (count >= 2 && points[count - 1].x == points[0].x && points[count - 1].y == points[0].y)
        return qw_create_polygon_rgn(points, count, ALTERNATE);
    double h = std::max(3, line_width / 2);
    std::vector<QwGdiObj> parts;
    for (int32_t i = 0; i + 1 < count; i++) {
        const QwPoint &p = points[i], &q = points[i + 1];
        double dx = (double)q.x - p.x, dy = (double)q.y - p.y, length = std::sqrt(dx * dx + dy * dy);
        if (length == 0) continue;
        double e = dy / length * h, f = dx / length * h;
        const QwPoint quad[4] = {
            {(int32_t)(p.x + e), (int32_t)(p.y - f)}, {(int32_t)(p.x - e), (int32_t)(p.y + f)},
            {(int32_t)(q.x - e), (int32_t)(q.y + f)}, {(int32_t)(q.x + e), (int32_t)(q.y - f)}};
        parts.push_back(qw_create_polygon_rgn(quad, 4, ALTERNATE));
    }
    QwGdiObj merged = grafx_merge_pairwise(parts);
    return merged ? merged : qw_create_rect_rgn(0, 0, 0, 0);
}

void grafx_polygon_fill_region(const QwPoint *points, int32_t count, FillItem fill_item, int32_t line_width) {
    GraphicsDrawState &s = grafx_state;
    bool collect = (s.flags & DRAW_COLLECT_REGION) && !(s.flags & DRAW_TO_PRINTER) && s.region;
    if (!collect && !fill_item.is_picture) return;
    QwGdiObj shape = 0;
    if (fill_item.is_picture && s.dc && count > 0) {
        // The picture inside (clipped to the polygon, or as a pattern brush), then the closing
        // edge: the caller draws the outline as a polyline.
        if (grafx_picture_needs_clip(fill_item)) {
            shape = qw_create_polygon_rgn(points, count, ALTERNATE);
            grafx_fill_region_picture(shape, fill_item);
        } else {
            grafx_select_pattern(true, (Word)fill_item.picture);
            qw_polygon(s.dc, points, count);
            grafx_select_pattern(false, 0);
        }
        if (count > 2) {
            qw_move_to_ex(s.dc, points[count - 1].x, points[count - 1].y, nullptr);
            qw_line_to(s.dc, points[0].x, points[0].y);
        }
    }
    if (!collect) {
        if (shape) qw_delete_object(shape);
        return;
    }
    bool unfilled = fill_item.style == -1 || fill_item.style == -4;
    if (!shape)
        shape = unfilled || count < 2 ? grafx_line_region(points, count, line_width) : qw_create_polygon_rgn(points, count, ALTERNATE);
    grafx_add_region(shape, grafx_point_bounds);
}

void grafx_add_region(QwGdiObj shape, const QwRect &fallback) {
    GraphicsDrawState &s = grafx_state;
    int32_t kind = shape && s.region ? qw_combine_rgn(s.region, s.region, shape, RGN_OR) : QW_ERROR;
    if (s.region && (kind == QW_ERROR || kind == NULLREGION)) {
        QwGdiObj box = grafx_rect_region(fallback);
        qw_combine_rgn(s.region, s.region, box, RGN_OR);
        qw_delete_object(box);
    }
    if (shape) qw_delete_object(shape);
}

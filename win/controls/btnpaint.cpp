// Owner-drawn Buttons (see btnpaint.h): BtnPaintTable, btn_paint, btn_draw_themed_part,
// btn_draw_picture, btn_draw_3d_frame, btn_draw_flat_frame, btn_is_hot, gdi_frame_rect,
// group_draw_frame, group_paint, toolbar_erase_with_buttons with its marker and btn_draw_item.
#include "controls/btnpaint.h"

#include <algorithm>

#include "controls/pictures/dib.h"
#include "controls/pictures/metafile.h"
#include "controls/pictures/picdraw.h"
#include "gui/create/create.h"
#include "controls/pictures/picobjects.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/repaint.h"
#include "gui/shadow.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/icon.h"
#include "host/draw/metafile.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/classes.h"

Word btn_toolbar_marker;

BtnPaintHelpers BtnPaintTable = {theme_draw_button, theme_draw_checkbox, theme_draw_radio, gdi_draw_check_button};

namespace {

const int32_t BTN_DIRECT_LIMIT = 32;  // Buttons this small are drawn straight into the DC
const int32_t BTN_VK_LBUTTON = 1;

void btn_line(QwHdc dc, QwGdiObj pen, QwPoint a, QwPoint b, QwPoint c) {
    QwGdiObj old = qw_select_object(dc, pen);
    QwPoint pts[3] = {a, b, c};
    qw_polyline(dc, pts, 3);
    if (old) qw_select_object(dc, old);
}

// A ring inside r: the top-left lines in one pen (none: left out), the bottom-right in another.
void btn_ring(QwHdc dc, const QwRect &r, QwGdiObj top_left, QwGdiObj bottom_right) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (bottom_right)
        btn_line(dc, bottom_right, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1});
    if (top_left) btn_line(dc, top_left, {r.left, r.bottom - 2}, {r.left, r.top}, {r.right - 1, r.top});
}

// Where a centred w by h picture starts in r: x = (left + right - w) / 2, one more for an odd
// width; y = (top + bottom - h) / 2, one more when just one of top and bottom is odd.
QwRect btn_centred(const QwRect &r, int32_t w, int32_t h) {
    int32_t x = (r.left + r.right - w) / 2 + ((r.right - r.left) % 2 != 0);
    int32_t y = (r.top + r.bottom - h) / 2 + ((r.top % 2 != 0) != (r.bottom % 2 != 0));
    return QwRect{x, y, x + w, y + h};
}

// A Bitmap's transparent colour for a button face: its MaskCol, none for mode 2.
uint32_t btn_mask_col(Word bitmap) {
    uint32_t mask = 0;
    if (!gui_get_maskcol(bitmap, &mask) || (mask & 0xFF) == 2) return 0;
    return mask;
}

// A Metafile's recording, closed, played over the rectangle at its size (the DC's own mapping and
// state put back after). 0 when it holds no picture.
int btn_play_metafile(QwHdc dc, Word metafile, const QwRect *rect) {
    QwGdiObj mf = (QwGdiObj)metafile_finish(metafile);
    if (!mf) return 0;
    if (!dc || gdi_empty(rect)) return 1;
    QwPoint corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    qw_lp_to_dp(dc, corners, 2);
    int32_t cx = corners[1].x - corners[0].x, cy = corners[1].y - corners[0].y;
    // A recorded metafile's own size maps onto the rectangle; one read from bits sets its own
    // extent as it plays (1:1 until then).
    int32_t w = 0, h = 0;
    if (!qw_meta_file_extent(mf, &w, &h) || w < 1 || h < 1) w = cx, h = cy;
    int32_t saved = qw_save_dc(dc);
    qw_intersect_clip_rect(dc, rect->left, rect->top, rect->right, rect->bottom);
    qw_set_map_mode(dc, MM_ANISOTROPIC);
    qw_set_window_org_ex(dc, 0, 0, nullptr);
    qw_set_window_ext_ex(dc, w, h, nullptr);
    qw_set_viewport_org_ex(dc, corners[0].x, corners[0].y, nullptr);
    qw_set_viewport_ext_ex(dc, cx, cy, nullptr);
    metafile_play(dc, mf);
    qw_restore_dc(dc, saved);
    return 1;
}

// The mode of the Button's Picture (window option bits 4-5).
int btn_picture_mode(uint8_t *r) { return (int)((gui_rec_u32(r, GREC_OPTIONS) & GUI_OPT_PICTURE_MODE) >> GUI_OPT_PICTURE_SHIFT); }


// The memory bitmap, when drawing went through one, copied to dc and freed.
void btn_finish(QwHdc dc, QwHdc mem, QwGdiObj bitmap, QwGdiObj old_bitmap, int32_t width, int32_t height) {
    if (bitmap) {
        qw_bit_blt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
        qw_select_object(mem, old_bitmap);
        qw_delete_object(bitmap);
    }
    if (mem) qw_delete_dc(mem);
}

// The BtnPix branch: false without BtnPix. Item state − 1 a Bitmap: drawn at the top-left (1, or
// 1 without an image); missing or of another class: the face filled with the BCol, and 0.
bool btn_paint_btnpix(QwHdc dc, int state, Word index, const QwRect &client, int *answer) {
    Word pix = gui_held_value(index, BTN_HELD_BTNPIX);
    if (!ws_is_block(pix)) return false;
    Word *a = ws_ptr(pix);
    Word item = state >= 1 && (Word)(state - 1) < ws_array_count(a) ? ws_array_data(a)[state - 1] : 0;
    Word picture = ws_is_block(item) ? gui_value_to_object(index, item) : 0;
    uint8_t *p = picture ? gui_object_find(picture) : nullptr;
    if (!p || p[GREC_CLASS] != GC_BITMAP) {
        QwGdiObj brush = gui_bcol_brush(index, dc, 1);
        qw_fill_rect(dc, &client, brush ? brush : gdi_pens().face_brush);
        if (brush) qw_delete_object(brush);
        *answer = 0;
        return true;
    }
    if (uint64_t image = pic_image(picture)) {
        QwRect box = client;
        pic_draw_bitmap(dc, &box, (QwGlobal)image, PIC_NORMAL, 0, 0);
    }
    *answer = 1;
    return true;
}

}  // namespace

Word btn_picture_of(Word index) {
    Word v = gui_held_value(index, GS_PICTURE);
    return ws_is_block(v) ? gui_value_to_object(index, v) : 0;
}

void gdi_frame_rect(QwHdc dc, const QwRect *rect, QwColor colour) {
    if (!dc || gdi_empty(rect) || rect->right == rect->left || rect->bottom == rect->top) return;
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, colour);
    QwGdiObj old_pen = qw_select_object(dc, pen), old_brush = qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
    QwPoint pts[5] = {{rect->left, rect->top},
                      {rect->right - 1, rect->top},
                      {rect->right - 1, rect->bottom - 1},
                      {rect->left, rect->bottom - 1},
                      {rect->left, rect->top}};
    qw_polyline(dc, pts, 5);
    if (old_brush) qw_select_object(dc, old_brush);
    if (old_pen) qw_select_object(dc, old_pen);
    qw_delete_object(pen);
}

void btn_draw_flat_frame(QwHdc dc, const QwRect *rect, bool pushed) {
    if (!dc || gdi_empty(rect)) return;
    const GdiSharedPens &p = gdi_pens();
    if (pushed) btn_ring(dc, *rect, p.shadow, 0);
    else btn_ring(dc, *rect, p.highlight, p.shadow);
}

void btn_draw_3d_frame(QwHdc dc, QwRect *rect, Word index, bool pushed) {
    if (!dc || gdi_empty(rect)) return;
    uint8_t *r = gui_object_find(index);
    bool deflt = r && (gui_rec_flags(r) & GF_DEFAULT);  // Default asked for, or shown
    bool flat = r && gui_object_class(gui_parent_index(index)) == GC_TOOLBAR;
    const GdiSharedPens &p = gdi_pens();
    QwRect &f = *rect;
    if (deflt) {
        gdi_frame_rect(dc, &f, qw_object_color(p.frame));
        f = QwRect{f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
    }
    if (!pushed) {
        btn_ring(dc, f, flat ? 0 : p.face, p.frame);
        QwRect inner{f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
        if (flat) inner = QwRect{f.left, f.top, f.right - 1, f.bottom - 1};
        btn_ring(dc, inner, p.highlight, p.shadow);
        f = flat ? QwRect{f.left + 1, f.top + 1, f.right - 2, f.bottom - 2} : QwRect{f.left + 2, f.top + 2, f.right - 2, f.bottom - 2};
    } else if (deflt) {
        gdi_frame_rect(dc, &f, qw_object_color(p.shadow));
        f = QwRect{f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
    } else {
        btn_ring(dc, f, flat ? p.frame : p.shadow, p.highlight);
        QwRect inner{f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
        btn_ring(dc, inner, flat ? p.shadow : p.frame, p.face);
        f = QwRect{f.left + 2, f.top + 2, f.right - 2, f.bottom - 2};
    }
}

bool btn_is_hot(QwHwnd window) {
    if (!window || (qw_get_key_state(BTN_VK_LBUTTON) & 0x8000)) return false;
    QwPoint at;
    QwRect r;
    return qw_get_cursor_pos(&at) && qw_get_window_rect(window, &r) && at.x >= r.left && at.x < r.right &&
           at.y >= r.top && at.y < r.bottom;
}

int btn_draw_picture(QwHdc dc, Word picture, const QwRect *rect, int mode, bool pushed) {
    (void)pushed;
    uint8_t *r = gui_object_find(picture);
    if (!r) return 0;
    int cls = r[GREC_CLASS];
    if (cls == GC_METAFILE) return btn_play_metafile(dc, picture, rect);
    if (cls != GC_BITMAP && cls != GC_ICON) return 1;
    uint64_t image = pic_image(picture);
    if (!image) return 0;
    if (!dc || gdi_empty(rect)) return 1;
    int32_t w = 0, h = 0;
    if (cls == GC_BITMAP) dib_size((QwGlobal)image, &w, &h);
    else icon_size((QwGdiObj)image, &w, &h);
    QwRect box = *rect;
    uint32_t options = (uint32_t)(mode & PIC_DRAW_STYLE);
    bool centred = options == PIC_CENTRE;
    if (centred) {
        box = btn_centred(*rect, w, h);
        options = PIC_NORMAL;
    }
    // A centred picture larger than the rectangle, and an icon, are clipped to it.
    int32_t saved = centred || cls == GC_ICON ? qw_save_dc(dc) : 0;
    if (saved) qw_intersect_clip_rect(dc, rect->left, rect->top, rect->right, rect->bottom);
    if (cls == GC_BITMAP) pic_draw_bitmap(dc, &box, (QwGlobal)image, options, 0, btn_mask_col(picture));
    else pic_draw_icon(dc, &box, (QwGdiObj)image, options, 0);
    if (saved) qw_restore_dc(dc, saved);
    return 1;
}

int btn_draw_themed_part(int style, QwHwnd window, QwHdc dc, const QwRect *rect, bool checked, bool hot,
                         const char16_t *text, int justify, bool focused, bool grid) {
    switch (style) {
    case BTN_PUSH: return BtnPaintTable.themed_push(window, dc, rect, checked, hot, text, 0, !grid);
    case BTN_TOGGLE:
    case BTN_CHECK: return BtnPaintTable.themed_check(window, dc, rect, checked, hot, text, justify, focused, !grid);
    case BTN_RADIO: return BtnPaintTable.themed_radio(window, dc, rect, checked, hot, text, justify, focused, !grid);
    default: return 0;
    }
}

int btn_paint(QwHdc dc, int state, Word index, bool parent_background) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? (QwHwnd)gui_object_hwnd(index) : 0;
    if (!dc || !w) return 1;
    QwRect client;
    qw_get_client_rect(w, &client);
    int32_t width = client.right, height = client.bottom;
    bool on_bar = gui_object_class(gui_parent_index(index)) == GC_TOOLBAR;
    bool direct = (width <= BTN_DIRECT_LIMIT && height <= BTN_DIRECT_LIMIT) || on_bar;
    QwHdc mem = direct ? 0 : qw_create_compatible_dc(dc);
    QwGdiObj bitmap = mem ? qw_create_compatible_bitmap(dc, width > 0 ? width : 1, height > 0 ? height : 1) : 0;
    QwGdiObj old_bitmap = bitmap ? qw_select_object(mem, bitmap) : 0;
    QwHdc target = bitmap ? mem : dc;
    int answer = 1;
    if (btn_paint_btnpix(target, state, index, client, &answer)) {
        btn_finish(dc, mem, bitmap, old_bitmap, width, height);
        return answer;
    }

    int style = r[GREC_STYLE];
    uint32_t flags = gui_rec_flags(r);
    bool state_down = (flags & GF_STATE) != 0;
    int64_t button_state = qw_send(w, BM_GETSTATE, 0, 0);
    bool pushed = (style != BTN_PUSH && (button_state & BST_PUSHED)) || state_down;
    bool hot = btn_is_hot(w);
    char16_t caption[256] = {0};
    qw_get_window_text(w, caption, 256);
    QwGdiObj old_font = gui_select_object_font(target, index);
    bool focused = qw_get_focus() == w;
    Word picture = btn_picture_of(index);
    QwRect face = client;
    bool finished = false;
    if (theme_handle(THEME_BUTTON, w)) {
        BtnPaintTable.themed_push(w, target, &client, pushed, hot, caption, 0, parent_background);
        if (!picture) finished = true;
        else btn_draw_picture(target, picture, &client, btn_picture_mode(r), pushed);
    } else {
        btn_draw_3d_frame(target, &face, index, pushed);
        if (face.right > face.left && face.bottom > face.top) {
            const GdiSharedPens &p = gdi_pens();
            qw_fill_rect(target, &face, style != BTN_PUSH && state_down ? p.highlight_brush : p.face_brush);
            bool checked = style != BTN_PUSH && qw_send(w, BM_GETCHECK, 0, 0);
            if (state_down || checked || (button_state & BST_PUSHED)) {
                int32_t right = picture && gui_object_class(picture) == GC_METAFILE ? 3 : 2;
                face = QwRect{face.left + right, face.top + 3, face.right, face.bottom};
            }
            if (picture) btn_draw_picture(target, picture, &face, btn_picture_mode(r), pushed);
        }
    }
    if (!finished && caption[0]) {
        int32_t mode = qw_set_bk_mode(target, TRANSPARENT);
        QwRect text{face.left + 2, face.top, face.right - 2, face.bottom};
        int justify = r[GREC_JUSTIFY];
        uint32_t format = DT_VCENTER | DT_WORDBREAK | (justify == 1 ? DT_LEFT : justify == 2 ? DT_RIGHT : DT_CENTER);
        bool line_feed = false;
        for (const char16_t *c = caption; *c; c++) line_feed |= *c == u'\n' || *c == u'\r';
        if (!line_feed) format |= DT_SINGLELINE;
        QwColor old_colour;
        if (flags & GF_ACTIVE) {
            old_colour = qw_set_text_color(target, gui_fcol(index));
            qw_draw_text(target, caption, -1, &text, format);
        } else {
            old_colour = qw_set_text_color(target, qw_get_sys_color(COLOR_BTNHIGHLIGHT));
            QwRect moved{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
            qw_draw_text(target, caption, -1, &moved, format);
            qw_set_text_color(target, qw_get_sys_color(COLOR_GRAYTEXT));
            qw_draw_text(target, caption, -1, &text, format);
        }
        if (focused) {
            qw_set_text_color(target, qw_get_sys_color(COLOR_BTNTEXT));
            QwRect f{face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
            qw_draw_focus_rect(target, &f);
        }
        qw_set_text_color(target, old_colour);
        qw_set_bk_mode(target, mode);
    }
    if (old_font) qw_select_object(target, old_font);
    btn_finish(dc, mem, bitmap, old_bitmap, width, height);
    return 1;
}

void group_draw_frame(Word index, QwHdc dc, QwHdc target) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? (QwHwnd)gui_object_hwnd(index) : 0;
    if (!w || theme_handle(THEME_BUTTON, w)) return;
    int e = gui_edge_style_raw(index);
    if (e == EDGE_DEFAULT || !(gui_rec_flags(r) & GF_BORDER)) e = EDGE_NONE;
    int32_t width = std::max(2, gui_edge_border_width(e));
    char16_t caption[256] = {0};
    qw_get_window_text(w, caption, 256);
    QwHdc measure_dc = target ? target : dc;
    if (!measure_dc) return;
    QwGdiObj old_font = gui_select_object_font(measure_dc, index);
    QwRect extent{0, 0, 0, 0};
    if (caption[0]) qw_draw_text(measure_dc, caption, -1, &extent, DT_CALCRECT | DT_SINGLELINE);
    uint32_t gap = caption[0] ? (uint32_t)(extent.right - extent.left) | (uint32_t)(extent.bottom - extent.top) << 16 : 0;
    if (target) {
        if (old_font) qw_select_object(measure_dc, old_font);
        if (e == EDGE_NONE) return;
        QwRect box = gui_window_rect_in(qw_get_parent(w), w);
        if (caption[0]) box.top += width;
        gdi_draw_edge_nobrush(target, &box, e, -1, gap);
        return;
    }
    QwRect client;
    qw_get_client_rect(w, &client);
    if (e == EDGE_NONE && (gui_rec_flags(r) & GF_BORDER)) {
        QwRect frame{client.left, client.top, client.right - 1, client.bottom - 1};
        gdi_draw_edge_nobrush(dc, &frame, EDGE_GROOVE, 1, gap);
    } else if (caption[0] && e != EDGE_NONE) {
        QwRect frame{client.left, client.top + width, client.right, client.bottom};
        gdi_draw_edge_nobrush(dc, &frame, e, 1, gap);
    }
    if (caption[0]) {
        int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
        QwRect box{client.left - width + 10, client.top, client.left - width + 10 + extent.right - extent.left,
                   client.top + extent.bottom - extent.top};
        const uint32_t format = DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER;
        QwColor old_colour;
        if (!(gui_rec_flags(r) & GF_DISABLED) && qw_is_window_enabled(w)) {
            old_colour = qw_set_text_color(dc, gui_fcol(index));
            qw_draw_text(dc, caption, -1, &box, format);
        } else if (e != EDGE_NONE) {
            old_colour = qw_set_text_color(dc, qw_get_sys_color(COLOR_BTNHIGHLIGHT));
            QwRect moved{box.left + 1, box.top + 1, box.right + 1, box.bottom + 1};
            qw_draw_text(dc, caption, -1, &moved, format);
            qw_set_text_color(dc, qw_get_sys_color(COLOR_GRAYTEXT));
            qw_draw_text(dc, caption, -1, &box, format);
        } else {
            old_colour = qw_set_text_color(dc, qw_get_sys_color(COLOR_GRAYTEXT));
            qw_draw_text(dc, caption, -1, &box, format);
        }
        qw_set_text_color(dc, old_colour);
        qw_set_bk_mode(dc, mode);
    }
    if (old_font) qw_select_object(dc, old_font);
}

bool group_paint(Word index) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (!w || theme_handle(THEME_BUTTON, w)) return false;
    QwPaint ps{};
    QwHdc dc = qw_begin_paint(w, &ps);
    if (dc) group_draw_frame(index, dc, 0);
    qw_end_paint(w, &ps);
    return true;
}

namespace {

struct ToolbarPass {
    QwHdc mem;
    QwRect clip;
};

int toolbar_button_visit(Word child, void *arg, Word *) {
    ToolbarPass *t = static_cast<ToolbarPass *>(arg);
    uint8_t *r = gui_object_find(child);
    QwHwnd w = r ? (QwHwnd)gui_object_hwnd(child) : 0;
    if (!w || r[GREC_CLASS] != GC_BUTTON || !qw_is_window_visible(w)) return 1;
    if (r[GREC_STYLE] != BTN_PUSH && !btn_picture_of(child)) return 1;
    QwRect box = gui_window_rect_in(qw_get_parent(w), w);
    if (box.right <= t->clip.left || box.left >= t->clip.right || box.bottom <= t->clip.top || box.top >= t->clip.bottom)
        return 1;
    QwPoint old;
    qw_set_viewport_org_ex(t->mem, box.left - t->clip.left, box.top - t->clip.top, &old);
    qw_set_window_org_ex(t->mem, 0, 0, nullptr);
    bool disabled = !qw_is_window_enabled(w);
    btn_paint(t->mem, disabled ? 3 : (int)((gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT) + 1, child, false);
    qw_set_viewport_org_ex(t->mem, old.x, old.y, nullptr);
    btn_toolbar_marker = child;
    gui_paint_cache_drop(w);
    QwPaint ps{};
    if (qw_begin_paint(w, &ps)) qw_end_paint(w, &ps);
    return 1;
}

}  // namespace

int toolbar_erase_with_buttons(QwHdc dc, Word bar) {
    QwRect clip;
    if (!dc || !gui_object_find(bar)) return 0;
    qw_get_clip_box(dc, &clip);
    int32_t w = clip.right - clip.left, h = clip.bottom - clip.top;
    if (w <= 0 || h <= 0) return 1;
    QwHdc mem = qw_create_compatible_dc(dc);
    QwGdiObj bitmap = mem ? qw_create_compatible_bitmap(dc, w, h) : 0;
    if (!bitmap) {
        if (mem) qw_delete_dc(mem);
        return 0;
    }
    QwGdiObj old_bitmap = qw_select_object(mem, bitmap);
    QwRect all{0, 0, w, h};
    QwGdiObj brush = gui_bcol_brush(bar, mem, 1);
    qw_fill_rect(mem, &all, brush ? brush : qw_get_sys_color_brush(COLOR_BTNFACE));
    if (brush) qw_delete_object(brush);
    ToolbarPass pass{mem, clip};
    gui_for_each_child(bar, toolbar_button_visit, &pass);
    qw_bit_blt(dc, clip.left, clip.top, w, h, mem, 0, 0, SRCCOPY);
    qw_select_object(mem, old_bitmap);
    qw_delete_object(bitmap);
    qw_delete_dc(mem);
    btn_toolbar_marker = 0;
    return 1;
}

bool btn_draw_item(const QwDrawItem *item) {
    if (!item || item->ctl_type != ODT_BUTTON) return false;
    Word index = gui_window_object(item->item);
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    if (!r || r[GREC_CLASS] != GC_BUTTON) return false;
    if (index == btn_toolbar_marker) {
        btn_toolbar_marker = 0;  // just painted by its ToolBar
        return true;
    }
    int style = r[GREC_STYLE];
    bool disabled = item->state & ODS_DISABLED;
    if (style != BTN_PUSH && !btn_picture_of(index)) {
        char16_t text[256] = {0};
        qw_get_window_text(item->item, text, 256);
        bool checked = qw_send(item->item, BM_GETCHECK, 0, 0) != 0;
        bool grid = gui_object_class(gui_parent_index(index)) == GC_GRID;
        if (!btn_draw_themed_part(style, item->item, item->dc, &item->rect, checked, btn_is_hot(item->item), text,
                                  r[GREC_ALIGN], item->state & ODS_FOCUS, grid))
            BtnPaintTable.classic_check(item->dc, item->item, item->action, item->state, 0);
        return true;
    }
    int state = disabled ? 3 : (int)((gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT) + 1;
    btn_paint(item->dc, state, index, true);
    return true;
}

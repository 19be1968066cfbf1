// Previews of GUI objects and the Grid's input helpers (see preview.h).
//
// Plan: preview_paint dispatches by class to one painter each; an object with no painter of its
// own is printed by its window. The Font preview draws each row of 16 codes on a line of its
// own (one DrawText per row, no prefix characters), so that codes 10 and 13 and "&" show as the
// cells they are rather than breaking or underlining the grid.
#include "controls/pictures/preview.h"

#include "controls/btnpaint.h"
#include "controls/edges.h"
#include "controls/fonts.h"
#include "controls/statusbar.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/metafile.h"
#include "controls/pictures/picobjects.h"
#include "gui/geometry/rects.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/model.h"
#include "gui/guiobj.h"
#include "gui/props/colours.h"
#include "gui/windows/rootproc.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/icon.h"
#include "host/draw/printwindow.h"
#include "host/draw/region.h"
#include "host/draw/syscolor.h"
#include "host/draw/shapes.h"
#include "host/draw/text.h"
#include "memory/regs.h"
#include "wsimage/guiupgrade.h"
#include "gui/objlife.h"

namespace {

const int PREVIEW_CURSOR = 27, PREVIEW_CLASS = 34, PREVIEW_VBXCONTROL = 60;
const int32_t PREVIEW_MARGIN = 20;  // room kept free right of and below an image list or menu
// The Grid window style bit under which its inputs' frames are painted while the focus is in
// another top-level window.
const uint32_t PREVIEW_GRID_STYLE_BIT = 0x2;
// A Grid's layout by the place its record starts at (its block's slot count): before the
// oldest, the title bands' look and RowTreeStyle were not kept; the current one.
const Word GRID_LAYOUT_OLDEST = 34, GRID_LAYOUT_CURRENT = 50;

void preview_font(Word index, QwHdc dc) {
    QwGdiObj font = gui_font_handle(index);
    QwGdiObj old = font ? qw_select_object(dc, font) : 0;
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    QwTextMetric tm{};
    qw_get_text_metrics(dc, &tm);
    char16_t row[16];
    for (int32_t r = 0; r < 16; r++) {
        for (int c = 0; c < 16; c++) row[c] = (char16_t)(16 * r + c);
        QwRect at{0, r * tm.tmHeight, 32766, 32766};
        qw_draw_text(dc, row, 16, &at, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    }
    qw_set_bk_mode(dc, mode);
    if (old) qw_select_object(dc, old);
}

void preview_image_list(Word index, const QwRect &room, QwHdc dc) {
    QwImageList list = (QwImageList)gui_object_hwnd(index);
    int32_t w = 0, h = 0, n = qw_image_list_get_image_count(list);
    if (!qw_image_list_get_icon_size(list, &w, &h) || w <= 0 || h <= 0) return;
    int32_t x = 0, y = 0;
    for (int32_t i = 0; i < n; i++) {
        if (x > 0 && x + w > room.right - PREVIEW_MARGIN) x = 0, y += h;  // a new row below
        if (y > room.bottom - PREVIEW_MARGIN) break;                     // no room left
        qw_image_list_draw(list, i, dc, x, y, ILD_NORMAL);
        x += w;
    }
}

// A Button: a check box or radio button without a picture as its mark on its background, any
// other as its owner drawing paints it (disabled, else in its State).
void preview_button(Word index, QwHdc dc) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (!w) return;
    bool disabled = !qw_is_window_enabled(w);
    if (r[GREC_STYLE] != BTN_PUSH && !btn_picture_of(index)) {
        QwGdiObj brush = gui_bcol_brush(index, dc, 1);
        BtnPaintTable.classic_check(dc, w, ODA_DRAWENTIRE, disabled ? ODS_DISABLED : 0, brush);
        if (brush) qw_delete_object(brush);
        return;
    }
    int state = disabled ? 3 : (int)((gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT) + 1;
    btn_paint(dc, state, index, false);
}

// A Menu: its items measured and drawn one below the other by the Root's window, as the popup
// would draw them, on the menu colour, then a raised frame about them all.
void preview_menu(Word index, const QwRect &room, QwHdc dc) {
    QwHwnd owner = (QwHwnd)hidden_parent_window();
    if (!owner) return;
    QwGdiObj old_font = qw_select_object(dc, menu_font());
    qw_set_bk_color(dc, qw_get_sys_color(COLOR_MENU));
    int32_t width = room.right - PREVIEW_MARGIN, y = 0;
    for (Word c = gui_first_child(index); c; c = gui_next_sibling(c, 0)) {
        int cls = gui_object_class(c);
        if (cls != GC_MENUITEM && cls != GC_SEPARATOR && cls != GC_MENU) continue;
        QwMeasureItem mi{ODT_MENU, 0, (uint32_t)c, 0, 0, (uint64_t)c};
        qw_send(owner, WM_MEASUREITEM, 0, (int64_t)(intptr_t)&mi);
        uint32_t state = gui_rec_flags(gui_object_find(c)) & GF_CHECKED ? ODS_CHECKED : 0;
        QwDrawItem d{ODT_MENU, 0, (uint32_t)c, ODA_DRAWENTIRE, state, 0, dc, QwRect{0, y, width, y + (int32_t)mi.item_height},
                     (uint64_t)c};
        qw_send(owner, WM_DRAWITEM, 0, (int64_t)(intptr_t)&d);
        y += (int32_t)mi.item_height;
    }
    if (y > 0) {
        const GdiSharedPens &pens = gdi_pens();
        QwGdiObj old_pen = qw_select_object(dc, pens.shadow);
        qw_move_to_ex(dc, width - 1, 0, nullptr);
        qw_line_to(dc, width - 1, y - 1);
        qw_line_to(dc, -1, y - 1);
        qw_select_object(dc, pens.highlight);
        qw_move_to_ex(dc, 0, y - 1, nullptr);
        qw_line_to(dc, 0, 0);
        qw_line_to(dc, width - 1, 0);
        qw_select_object(dc, old_pen);
    }
    qw_select_object(dc, old_font);
}

// A StatusField, drawn as its bar draws it, its top-left corner 10 pixels into the preview.
void preview_status_field(Word index, QwHdc dc) {
    QwRect at{};
    gui_object_extent(index, &at);
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    QwPoint origin{};
    qw_set_window_org_ex(dc, at.left - 10, at.top - 10, &origin);
    sfield_paint(index, dc);
    qw_set_window_org_ex(dc, origin.x, origin.y, nullptr);
    qw_set_bk_mode(dc, mode);
}

}  // namespace

void preview_link(Word index, QwHwnd preview) {
    uint8_t *r = gui_object_find(index);
    int kind = r ? r[GREC_KIND] : -1;
    if (kind != GK_WINDOW && kind != GK_ROOT) return;
    uint64_t window = gui_object_hwnd(index);
    if (!window) return;
    if (preview) wprop_set(window, WPROP_PREVIEW, preview);
    else wprop_remove(window, WPROP_PREVIEW);
}

void preview_invalidate(QwHwnd window) {
    if (QwHwnd preview = (QwHwnd)wprop_get(window, WPROP_PREVIEW)) qw_invalidate_rect(preview, nullptr, true);
}

bool preview_possible(Word index) {
    if (!index || !gui_object_find(index)) return false;
    int cls = gui_object_class(index);
    // An OCXControl only when its hosted control has an in-place object, which no hosted
    // control has here.
    return cls != PREVIEW_CLASS && cls != GC_OCXCLASS && cls != PREVIEW_VBXCONTROL && cls != GC_OCXCONTROL;
}

int preview_paint(Word index, QwHwnd window, QwHdc dc) {
    QwRect room{};
    qw_get_client_rect(window, &room);
    switch (gui_object_find(index) ? gui_object_class(index) : -1) {
    case -1: case PREVIEW_CLASS: case GC_OCXCLASS: case PREVIEW_VBXCONTROL: case GC_OCXCONTROL: break;
    case GC_FONT: preview_font(index, dc); break;
    case GC_BITMAP: {
        QwGlobal dib = (QwGlobal)pic_image(index);
        int32_t w = 0, h = 0;
        if (dib_size(dib, &w, &h)) dib_draw(dc, dib, QwRect{0, 0, w, h}, QwRect{0, 0, w, h}, 0);
        break;
    }
    case GC_ICON: case PREVIEW_CURSOR:
        if (QwGdiObj icon = (QwGdiObj)pic_image(index)) qw_draw_icon_ex(dc, 0, 0, icon, 0, 0, 0, 0, DI_NORMAL);
        break;
    case GC_IMAGELIST: preview_image_list(index, room, dc); break;
    case GC_BUTTON: preview_button(index, dc); break;
    case GC_MENU: preview_menu(index, room, dc); break;
    case GC_STATUSFIELD: preview_status_field(index, dc); break;
    case GC_METAFILE:
        if (QwGdiObj mf = (QwGdiObj)metafile_finish(index)) metafile_play(dc, mf);
        break;
    default:
        if (QwHwnd w = (QwHwnd)gui_object_hwnd(index); w && qw_is_window(w))
            qw_send(w, WM_PRINT, dc, PRF_CHILDREN | PRF_CLIENT | PRF_ERASEBKGND | PRF_NONCLIENT);
        break;
    }
    return 0;
}

// ---- The Grid's input helpers ----

int grid_input_paint_frame(Word index) {
    Word grid = gui_parent_index(index);
    QwHwnd gw = (QwHwnd)gui_object_hwnd(grid), w = (QwHwnd)gui_object_hwnd(index);
    if (gui_object_class(grid) != GC_GRID || !gw || !w) return 0;
    if (!((uint32_t)qw_get_window_long(gw, GWL_STYLE) & PREVIEW_GRID_STYLE_BIT)) return 0;
    QwHwnd focus = qw_get_focus();
    if (!focus || qw_get_ancestor_root(focus) == qw_get_ancestor_root(gw)) return 0;
    // The frame: the window's rectangle less its client area (both on the screen).
    QwRect outer{}, client{};
    qw_get_window_rect(w, &outer);
    qw_get_client_rect(w, &client);
    QwPoint corner{0, 0};
    qw_client_to_screen(w, &corner);
    client = QwRect{corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
    QwRect all{0, 0, outer.right - outer.left, outer.bottom - outer.top};
    QwHdc dc = qw_get_window_dc(w);
    if (!dc) return 0;
    qw_exclude_clip_rect(dc, client.left - outer.left, client.top - outer.top, client.right - outer.left,
                         client.bottom - outer.top);
    QwGdiObj brush = gui_bcol_brush(index, dc, 1);
    qw_fill_rect(dc, &all, brush ? brush : qw_get_sys_color_brush(COLOR_WINDOW));
    if (brush) qw_delete_object(brush);
    qw_release_dc(w, dc);
    return 1;
}

void grid_input_notify(Word index) {
    Word grid = grid_is_child_of_grid(index);
    if (!grid || grid == index || gui_parent_index(index) == grid) return;
    if (QwHwnd gw = (QwHwnd)gui_object_hwnd(grid)) qw_post(gw, WM_USER, 0, 0);
}

void grid_upgrade_layout(Word index) {
    Word *b = gui_object_block(index);
    if (!b || !gui_is_object_block(b)) return;
    uint8_t *r = gui_record_of(b);
    if (r[GREC_CLASS] != GC_GRID) return;
    Word start = b[GOB_SLOTS];
    if (start < GRID_LAYOUT_OLDEST) {
        gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~0x100u) | 0x280u);  // both title bands raised
        if (gui_record_bytes(b) >= (Word)GREC_GRID_ROW_TREE_STYLE + 4) gui_rec_set_u32(r, GREC_GRID_ROW_TREE_STYLE, 3);
    }
    if (start == GRID_LAYOUT_CURRENT) return;
    // The state's spare reference fields cache nothing the new block could use.
    if (start > GRID_W_STATE && ws_is_block(b[GRID_W_STATE])) {
        Word *state = ws_ptr(b[GRID_W_STATE]);
        for (int k = 5; k < 5 + (int)state[4] && k < (int)ws_block_words(state); k++) slot_release(&state[k]);
    }
    gui_object_rebuild(index, 0);
}

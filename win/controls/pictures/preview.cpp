// Previews of GUI objects (see preview.h).
//
// Plan: preview_paint dispatches by class to one painter each; an object with no painter of its
// own is printed by its window. The Font preview draws each row of 16 codes on a line of its
// own (one DrawText per row, no prefix characters), so that codes 10 and 13 and "&" show as the
// cells they are rather than breaking or underlining the grid.
#include "controls/pictures/preview.h"

#include "controls/fonts.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/metafile.h"
#include "controls/pictures/picobjects.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/icon.h"
#include "host/draw/printwindow.h"
#include "host/draw/text.h"

namespace {

const int PREVIEW_CURSOR = 27, PREVIEW_CLASS = 34, PREVIEW_VBXCONTROL = 60;
const int32_t PREVIEW_MARGIN = 20;  // room kept free right of and below an image list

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
    return cls != PREVIEW_CLASS && cls != GC_OCXCLASS && cls != PREVIEW_VBXCONTROL;
}

int preview_paint(Word index, QwHwnd window, QwHdc dc) {
    QwRect room{};
    qw_get_client_rect(window, &room);
    switch (gui_object_find(index) ? gui_object_class(index) : -1) {
    case -1: case PREVIEW_CLASS: case GC_OCXCLASS: case PREVIEW_VBXCONTROL: break;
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

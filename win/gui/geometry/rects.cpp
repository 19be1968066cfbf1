// The rectangles of objects by kind. Windows answer from their windows; the kinds without a
// window of their own (status fields, tab buttons, hosted controls, tool buttons, tab buttons of
// a TabControl) from their records or from the control that draws them.
#include "gui/geometry/rects.h"

#include "controls/pictures/picobjects.h"
#include "gui/guiobj.h"
#include "gui/printer.h"
#include "gui/props/coords.h"
#include "host/draw/dc.h"

// A Metafile's record: its picture's width and height in pixels.
const int GREC_METAFILE_WIDTH = 39, GREC_METAFILE_HEIGHT = 43;

int gui_object_extent(Word index, QwRect *out) {
    *out = QwRect{0, 0, 0, 0};
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    switch (kind) {
    case GK_ROOT:
        *out = QwRect{0, 0, qw_get_system_metrics(SM_CXSCREEN), qw_get_system_metrics(SM_CYSCREEN)};
        return 1;
    case GK_WINDOW: coord_reference_rect(r, out); return 1;
    case GK_STATUSFIELD:
    case GK_TABBTN:
    case GK_OCXCONTROL:
    case GK_NETCONTROL: object_pixel_rect(r, out); return 1;
    default: break;
    }
    if (cls == GC_PRINTER) {
        // Its own device context (the handle field), else a temporary one.
        QwHdc own = (QwHdc)gui_rec_u64(r, GREC_OS_HANDLE);
        QwHdc dc = own ? own : prn_object_dc(index, true);
        *out = dc ? QwRect{0, 0, qw_get_device_caps(dc, HORZRES) - 1, qw_get_device_caps(dc, VERTRES) - 1}
                  : QwRect{0, 0, -1, -1};
        if (dc && !own) qw_delete_dc(dc);
        return 1;
    }
    if (cls == GC_METAFILE && kind == GC_METAFILE) {
        // Its width and height in pixels, kept in its record.
        *out = QwRect{0, 0, (int32_t)gui_rec_u32(r, GREC_METAFILE_WIDTH), (int32_t)gui_rec_u32(r, GREC_METAFILE_HEIGHT)};
        return 1;
    }
    if (kind == GK_GRAPHIC) {
        if (cls == GC_BITMAP) {
            int32_t h = 0, w = 0;
            bmp_image_size(index, &h, &w);
            *out = QwRect{0, 0, w, h};
            return 1;
        }
        Word parent = gui_parent_index(index);
        return parent && parent != index ? gui_object_extent(parent, out) : 0;
    }
    return 0;
}

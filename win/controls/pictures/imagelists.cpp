// ImageList objects made and filled from their Bits, and the image lists a control's
// ImageListObj names handed to its window, by the control's class.
//
// Routines: gui_create_image_list (the colour code by Masked, the size by the Bits' shape
// (gui_image_list_shape) after a ScaledPixel Size is scaled, room for at least 16 images growing
// by 256) with bmp_image_list_add_bits (each Bits item with the
// shared CMap as one image, its colours by the largest value); gui_apply_image_indices (a
// ToolButton's, TabButton's or CoolBand's own image), gui_first_image_index; gui_apply_image_lists (TreeView and ComboEx the first list, ListView the normal,
// small and state lists, CoolBar and ToolControl through their own routines, TabControl the
// first when it is an ImageList, ButtonEdit its button's lists; an item that names no object
// sets no list).
#include "controls/pictures/imagelists.h"

#include <algorithm>

#include "controls/bars/bars.h"
#include "controls/buttonedit.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/picobjects.h"
#include "controls/tabcontrol.h"
#include "controls/views/lvreport.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/grafx/imagechecks.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/coords.h"
#include "gui/props/keptvals.h"
#include "host/controls/comctl.h"
#include "host/draw/gdiobj.h"
#include "host/window/clipboard.h"
#include "memory/pockutil.h"

namespace {

// The handle of the list item i of the object's ImageListObj names, 0 when it names none.
QwImageList imagelists_handle(Word index, int i) {
    Word list = gui_imagelist_ref(index, gui_held_value(index, GS_IMAGELIST), (Word)i);
    return list ? (QwImageList)gui_rec_u64(gui_object_get(list), GREC_OS_HANDLE) : 0;
}

void imagelists_send(QwHwnd w, uint32_t msg, uint64_t wp, QwImageList list) { qw_send(w, msg, wp, (int64_t)list); }

const int IMAGELISTS_S_BITS = PIC_S_BITS, IMAGELISTS_S_CMAP = PIC_S_CMAP;
const int32_t IMAGELISTS_LEAST_ROOM = 16, IMAGELISTS_GROW = 256;
const uint32_t IMAGELISTS_DEFAULT_DEPTH = 255, IMAGELISTS_DEVICE_DEPTH = 254;
const int32_t IMAGELISTS_MOST = 0x7FFFFFFF;  // images and rows or columns of one
const uint32_t IMAGELISTS_DETAIL_SIZE = 95;

// The Bits as images: a nested vector's items, or one matrix (one image); count 0 without Bits.
Word imagelists_image(Word bits, Word i) {
    Word *a = ws_ptr(bits);
    return ws_kind(a) == BK_SIMPLE ? bits : ws_array_data(a)[i];
}
Word imagelists_count(Word bits) {
    if (!ws_is_block(bits)) return 0;
    const Word *a = ws_ptr(bits);
    return ws_kind(a) == BK_SIMPLE ? 1 : (Word)ws_array_count(a);
}

// The colour code by Masked (flags bits 2-3).
uint32_t imagelists_colour_code(const uint8_t *r) {
    switch (gui_rec_flags(r) >> 2 & 3) {
    case 2: return ILC_COLOR32;
    case 3: return bmp_display_is_32bit() ? ILC_COLOR32 : IMAGELISTS_DEFAULT_DEPTH;
    case 1: return IMAGELISTS_DEFAULT_DEPTH;
    default: return IMAGELISTS_DEVICE_DEPTH;
    }
}

}  // namespace

void bmp_image_list_add_bits(Word index) {
    uint8_t *r = gui_object_find(index);
    QwImageList list = r ? (QwImageList)gui_rec_u64(r, GREC_OS_HANDLE) : 0;
    Word bits = gui_held_value(index, IMAGELISTS_S_BITS);
    Word n = imagelists_count(bits);
    if (!list || !n) return;
    uint32_t colours = bmp_hint_colours((uint32_t)std::max<int64_t>(0, grafx_check_bits_items(bits, false, true)));
    Word cmap = gui_held_value(index, IMAGELISTS_S_CMAP);
    for (Word i = 0; i < n; i++) {
        QwGlobal dib = bmp_bits_to_dib(imagelists_image(gui_held_value(index, IMAGELISTS_S_BITS), i), cmap, colours);
        if (!dib) continue;
        QwGdiObj bitmap = 0;
        if (dib_make_bitmap(0, dib, &bitmap, nullptr, false) && bitmap) {
            qw_image_list_add(list, bitmap, 0);
            qw_delete_object(bitmap);
        }
        qw_global_free(dib);
    }
}

int64_t gui_image_list_shape(Word index, int32_t *width, int32_t *height) {
    Word bits = gui_held_value(index, IMAGELISTS_S_BITS);
    Word count = imagelists_count(bits);
    if (count > (Word)IMAGELISTS_MOST) err_raise(EN_LIMIT, IMAGELISTS_DETAIL_SIZE, 0, GUI_CREATE_SOURCE, 1909);
    if (!count) return 0;
    const Word *first = ws_ptr(imagelists_image(bits, 0));
    if (ws_rank(first) == 2) {
        if (first[3] > (Word)IMAGELISTS_MOST) err_raise(EN_LIMIT, IMAGELISTS_DETAIL_SIZE, 0, GUI_CREATE_SOURCE, 1919);
        if (first[4] > (Word)IMAGELISTS_MOST) err_raise(EN_LIMIT, IMAGELISTS_DETAIL_SIZE, 0, GUI_CREATE_SOURCE, 1920);
        *height = (int32_t)first[3];
        *width = (int32_t)first[4];
    }
    return (int64_t)count;
}

int gui_create_image_list(Word index, int fresh) {
    uint8_t *r = gui_object_get(index);
    if (gui_rec_u64(r, GREC_OS_HANDLE)) return 1;
    int32_t height = 16, width = 16;
    if (Word size = gui_held_value(index, GUI_IMAGE_SIZE_SLOT); ws_is_block(size) && ws_array_count(ws_ptr(size)) >= 2) {
        height = pk_item_as_int(ws_ptr(size), 0, 16);
        width = pk_item_as_int(ws_ptr(size), 1, 16);
    }
    // A Size in ScaledPixel grows with the display's scaling.
    if (gui_effective_coord(r) == COORD_SCALED && dpi_scaling_mode == 1) {
        height = (int32_t)((int64_t)height * dpi_scaling_percent / 100);
        width = (int32_t)((int64_t)width * dpi_scaling_percent / 100);
    }
    int64_t count = 0;
    if (fresh) count = gui_image_list_shape(index, &width, &height);
    else if (err_guarded([&] { count = gui_image_list_shape(index, &width, &height); })) return 0;
    QwImageList list = qw_image_list_create(width, height, imagelists_colour_code(gui_object_get(index)),
                                            (int32_t)std::max<int64_t>(count, IMAGELISTS_LEAST_ROOM), IMAGELISTS_GROW);
    r = gui_object_get(index);
    gui_rec_set_u64(r, GREC_OS_HANDLE, list);
    if (!list) return 0;
    bmp_image_list_add_bits(index);
    return 1;
}

void gui_apply_image_indices(Word index) {
    switch (gui_object_class(index)) {
    case GC_TOOLBUTTON: tb_set_image_index(index); break;
    case GC_COOLBAND: cband_set_image(index); break;
    case GC_TABBUTTON: tab_set_image(index); break;
    default: break;
    }
}

int32_t gui_first_image_index(Word index) {
    Word v = gui_held_value(index, GS_IMAGEINDEX);
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE || ws_array_count(ws_ptr(v)) < 1) return -1;
    return pk_item_as_int(ws_ptr(v), 0, -1);
}

void gui_apply_image_lists(Word index) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (!w || !qw_is_window(w)) return;
    switch (gui_object_class(index)) {
    case GC_TREEVIEW: imagelists_send(w, TVM_SETIMAGELIST, 0, imagelists_handle(index, 0)); break;
    case GC_COMBOEX: imagelists_send(w, CBEM_SETIMAGELIST, 0, imagelists_handle(index, 0)); break;
    case GC_LISTVIEW: lv_set_image_lists(index); break;
    case GC_COOLBAR: cb_apply_image_list(index); break;
    case GC_TOOLCONTROL: tc_apply_image_lists(index); break;
    case GC_TABCONTROL:
        if (QwImageList list = imagelists_handle(index, 0)) imagelists_send(w, TCM_SETIMAGELIST, 0, list);
        break;
    case GC_BUTTONEDIT: btnedit_apply_image_lists(index); break;
    default: break;
    }
}

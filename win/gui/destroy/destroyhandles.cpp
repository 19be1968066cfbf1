// The destroyers of objects that hold drawing objects, DCs, image lists and timers rather than
// windows: fonts, graphical objects (with the repaint of what they covered), printers, bitmaps,
// icons, cursors, clips, metafiles, image lists and timers.
//
// Routines: gui_destroy_font, gui_destroy_graphic (the covered area erased on a visible parent),
// gui_destroy_printer (page and document ended, x87 state kept), gui_destroy_bitmap,
// gui_destroy_icon, gui_destroy_cursor, gui_destroy_clip, gui_destroy_metafile,
// gui_destroy_image_list, gui_destroy_timer (the Root window's timer of the index).
#include "gui/destroy/destroy.h"
#include "controls/views/lvreport.h"
#include "gui/grafx/measure.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/windows/repaint.h"
#include "host/window/clipboard.h"
#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/gdihandles.h"
#include "host/window/msgloop.h"
#include "host/draw/printdoc.h"
#include "kernels/fpx.h"
#include "session/pump.h"

static uint64_t destroyhandles_first(Word index) {
    uint8_t *r = gui_object_find(index);
    return r ? gui_rec_u64(r, GREC_OS_HANDLE) : 0;
}

static uint64_t destroyhandles_second(Word index) {
    uint8_t *r = gui_object_find(index);
    return r ? gui_rec_u64(r, GREC_OS_HANDLE + 8) : 0;
}

static void destroyhandles_clear(Word index, int offset) {
    if (uint8_t *r = gui_object_find(index)) gui_rec_set_u64(r, offset, 0);
}

void gui_destroy_font(Word index) {
    gui_notify_resource_users(index, true);
    if (uint64_t font = destroyhandles_first(index)) qw_delete_object((QwGdiObj)font);
    destroyhandles_clear(index, GREC_OS_HANDLE);
}

// The area the object covered on a visible parent window is erased: its region's box widened by
// half its line width, else what a measuring pass gives, else the whole window.
static void destroyhandles_uncover(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || !(gui_rec_flags(r) & GF_GRAPHIC_DRAWN)) return;
    QwHwnd parent = (QwHwnd)gui_parent_window(r);
    if (!parent || !qw_is_window_visible(parent)) return;
    QwRect box{0, 0, 0, 0};
    if (grafx_object_box(r, &box)) {
        invalidate_window(parent, &box, true);
    } else if (grafx_measure_object(index, &box, 0) && box.right > box.left && box.bottom > box.top) {
        invalidate_window(parent, &box, true);
    } else {
        invalidate_window(parent, nullptr, true);
    }
}

void gui_destroy_graphic(Word index) {
    destroyhandles_uncover(index);
    if (uint64_t region = destroyhandles_first(index)) qw_delete_object((QwGdiObj)region);
    if (uint64_t second = destroyhandles_second(index)) qw_delete_object((QwGdiObj)second);
    destroyhandles_clear(index, GREC_OS_HANDLE);
    destroyhandles_clear(index, GREC_OS_HANDLE + 8);
}

// Printer drivers may change the floating-point control state: it is put back afterwards.
void gui_destroy_printer(Word index) {
    x87_save_state();
    if (QwHdc dc = (QwHdc)destroyhandles_first(index)) {
        uint8_t *r = gui_object_find(index);
        if (gui_rec_u32(r, GREC_PRINTER_DOC)) {
            qw_end_page(dc);
            qw_end_doc(dc);
            gui_rec_set_u32(r, GREC_PRINTER_DOC, 0);
        }
        qw_delete_dc(dc);
    }
    destroyhandles_clear(index, GREC_OS_HANDLE);
    x87_restore_state();
}

void gui_destroy_bitmap(Word index) {
    gui_notify_resource_users(index, true);
    if (uint64_t bits = destroyhandles_first(index)) qw_global_free((QwGlobal)bits);
    if (uint64_t bitmap = destroyhandles_second(index)) qw_delete_object((QwGdiObj)bitmap);
    destroyhandles_clear(index, GREC_OS_HANDLE);
    destroyhandles_clear(index, GREC_OS_HANDLE + 8);
}

void gui_destroy_icon(Word index) {
    gui_notify_resource_users(index, true);
    if (uint64_t icon = destroyhandles_first(index)) qw_destroy_icon((QwGdiObj)icon);
    if (uint64_t cursor = destroyhandles_second(index)) qw_destroy_cursor((QwGdiObj)cursor);
    destroyhandles_clear(index, GREC_OS_HANDLE);
    destroyhandles_clear(index, GREC_OS_HANDLE + 8);
}

void gui_destroy_cursor(Word index) {
    if (uint64_t cursor = destroyhandles_first(index)) qw_destroy_cursor((QwGdiObj)cursor);
    destroyhandles_clear(index, GREC_OS_HANDLE);
}

void gui_destroy_clip(Word index) {
    if (uint64_t region = destroyhandles_first(index)) qw_delete_object((QwGdiObj)region);
    destroyhandles_clear(index, GREC_OS_HANDLE);
}

void gui_destroy_metafile(Word index) {
    if (!gui_object_find(index)) return;
    gui_notify_resource_users(index, true);
    if (uint64_t metafile = metafile_finish(index)) qw_delete_meta_file((QwGdiObj)metafile);
    gui_clear_record_handles(index);
}

void gui_destroy_image_list(Word index) {
    gui_notify_resource_users(index, true);
    if (uint64_t list = destroyhandles_first(index)) qw_image_list_destroy((QwImageList)list);
    destroyhandles_clear(index, GREC_OS_HANDLE);
    lvtv_image_list_gone(index);  // the views that show it drop it
}

// ---- Timers ----

// The Root's window holds the timers (one made on first use is not made here).
void gui_destroy_timer(Word index) {
    uint64_t root = gui_object_hwnd(GUI_ROOT);
    if (root && gui_object_find(index)) qw_kill_timer((QwHwnd)root, index);
}


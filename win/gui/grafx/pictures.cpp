// Device capabilities (see pictures.h).
#include "gui/grafx/pictures.h"

#include "gui/guiobj.h"
#include "gui/printer.h"
#include "gui/props/coords.h"
#include "host/draw/gdi.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

// A 32-bit integer pair.
static Word grafx_int_pair(int32_t first, int32_t second) {
    Word *a = ws_alloc_array(ET_INT32, 1, 2);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
    d[0] = first, d[1] = second;
    return ws_word(a);
}

Word gui_device_caps(QwHdc dc, bool is_screen) {
    int32_t percent = 100;
    if (is_screen) {
        dpi_init();
        if (dpi_scaling_mode) percent = dpi_scaling_percent;
    }
    bool palette = qw_get_device_caps(dc, RASTERCAPS) & RC_PALETTE;
    int32_t colours = qw_get_device_caps(dc, palette ? SIZEPALETTE : NUMCOLORS);
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 4)));
    for (int i = 0; i < 4; i++) ws_array_data(ws_ptr(out.value))[i] = 0;
    Word item = grafx_int_pair(qw_get_device_caps(dc, VERTRES), qw_get_device_caps(dc, HORZRES));
    ws_array_data(ws_ptr(out.value))[0] = item;
    item = grafx_int_pair(qw_get_device_caps(dc, VERTSIZE), qw_get_device_caps(dc, HORZSIZE));
    ws_array_data(ws_ptr(out.value))[1] = item;
    item = ws_word(pk_int_scalar(colours));
    ws_array_data(ws_ptr(out.value))[2] = item;
    item = ws_word(pk_int_scalar(percent));
    ws_array_data(ws_ptr(out.value))[3] = item;
    roots_unlink(&out);
    return out.value;
}

Word grafx_devcaps(Word index) {
    if (index == GUI_ROOT) {
        QwHdc dc = qw_get_dc(0);
        Word v = gui_device_caps(dc, true);
        qw_release_dc(0, dc);
        return v;
    }
    if (gui_object_class(index) != GC_PRINTER) return 0;
    QwHdc kept = (QwHdc)gui_rec_u64(gui_object_get(index), GREC_OS_HANDLE);  // its open DC
    QwHdc dc = kept ? kept : prn_object_dc(index, true);
    if (!dc) return 0;
    Word v = gui_device_caps(dc, false);
    if (!kept) qw_delete_dc(dc);
    return v;
}

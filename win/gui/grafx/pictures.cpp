// Device capabilities (see pictures.h).
#include "gui/grafx/pictures.h"

#include "controls/pictures/picobjects.h"
#include "controls/systray.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/printer.h"
#include "gui/props/apply.h"
#include "gui/props/coords.h"
#include "gui/windows/repaint.h"
#include "host/draw/gdi.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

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

// ---- Icons and cursors ----

const int GRAFX_ICON_CLASS = 26;
const int64_t GRAFX_SETCURSOR_CLIENT_MOVE = 0x02000001;  // HTCLIENT, WM_MOUSEMOVE

Word gui_iconobj_icon(Word index, int item) {
    Word value = gui_held_value(index, GS_ICON);
    if (!ws_is_block(value)) return 0;
    Word *a = ws_ptr(value);
    if (ws_kind(a) == BK_NESTED && !is_ns_ref(value)) {
        Word n = ws_array_count(a);
        if (n == 0) return 0;
        value = ws_array_data(a)[(Word)item < n ? (Word)item : 0];
    }
    ns_push_frame();  // names are the parent's space's
    gui_enter_object_space(gui_parent_index(index));
    Word icon = gui_index_of_value(value);
    ns_pop_frame();
    uint8_t *r = icon ? gui_object_find(icon) : nullptr;
    return r && r[GREC_KIND] == GK_GRAPHIC && r[GREC_CLASS] == GRAFX_ICON_CLASS ? icon : 0;
}

void gui_set_icons(QwHwnd window, uint64_t big_icon, uint64_t small_icon) {
    // The Root's hidden window gives its icon to its class, so every top-level form shows it.
    // There is no interrupt thread with a notification-area icon to change as well.
    if (window == (QwHwnd)gui_object_hwnd(GUI_ROOT)) {
        qw_set_class_long(window, GCLP_HICON, (int64_t)big_icon);
        return;
    }
    qw_send(window, WM_SETICON, ICON_SMALL, (int64_t)small_icon);
    qw_send(window, WM_SETICON, ICON_BIG, (int64_t)big_icon);
}

void grafx_set_window_icons(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || (r[GREC_KIND] != GK_ROOT && r[GREC_KIND] != GK_WINDOW && r[GREC_CLASS] != GC_SYSTRAYITEM)) return;
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (!w) return;
    Word big = gui_iconobj_icon(index, 0), small = gui_iconobj_icon(index, 1);
    gui_set_icons(w, big ? pic_image(big) : 0, small ? pic_image(small) : 0);
}

void gui_cursor_refresh(Word index) {
    QwPoint at;
    if (!qw_get_cursor_pos(&at)) return;
    QwHwnd under = qw_window_from_point(at);
    if (!under || !gui_find_window_object((uint64_t)under) || !gui_object_find(index)) return;
    qw_post(under, WM_SETCURSOR, (uint64_t)under, GRAFX_SETCURSOR_CLIENT_MOVE);
}

// ---- Buttons drawn by the program ----

const int GRAFX_HELD_BTNPIX = 14;
const uint32_t GRAFX_BS_TYPE_MASK = 0xF, GRAFX_BS_OWNERDRAW = 0xB;

void gui_button_style_update(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_CLASS] != GC_BUTTON || r[GREC_KIND] != GK_WINDOW) return;
    int parent = gui_object_class(gui_parent_index(index));
    bool drawn = parent == GC_GRID || parent == GC_TOOLBAR || ws_is_block(gui_held_value(index, GRAFX_HELD_BTNPIX)) ||
                 ws_is_block(gui_held_value(index, GS_PICTURE)) || (r[GREC_STYLE] == 0 && gui_rec_u32(r, GREC_FCOL) != 0);
    r = gui_object_get(index);
    uint32_t f = gui_rec_flags(r);
    gui_rec_set_u32(r, GREC_FLAGS, drawn ? f | GF_OWNER_DRAWN : f & ~GF_OWNER_DRAWN);
    QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
    if (!w) return;
    uint32_t type = drawn ? GRAFX_BS_OWNERDRAW : apply_button_type(r[GREC_STYLE]) & GRAFX_BS_TYPE_MASK;
    int64_t style = qw_get_window_long(w, GWL_STYLE);
    qw_set_window_long(w, GWL_STYLE, (style & ~(int64_t)GRAFX_BS_TYPE_MASK) | type);
}

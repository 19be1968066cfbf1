// The ButtonEdit object (see buttonedit.h): btnedit_wndproc, btnedit_edit_subclass,
// btnedit_button_subclass, btnedit_layout, btnedit_set_image, btnedit_apply_image_lists,
// btnedit_getter_rows, btnedit_apply_rows.
//
// The outer window raises the object's key and mouse events (ctlinput.h): the field sends its
// keys and mouse to it, it hands what APL lets through back (keys to the field, the mouse to the
// child under the point). Its own text is a copy of the field's (qwin's GetWindowText reads a
// window's own text); WM_GETTEXT asks the field.
#include "controls/buttonedit.h"

#include <algorithm>

#include "controls/ctlinput.h"
#include "gui/create/create.h"
#include "gui/events/evinput.h"
#include "gui/events/evsync.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/colours.h"
#include "gui/windows/attach.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/window/dialogbox.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "session/winhelp.h"
#include "err.h"

namespace {

const int BTNEDIT_EV_DROPDOWN = 45;
const int32_t BTNEDIT_BUTTON_ID = 1, BTNEDIT_EDIT_ID = 2;
const int BTNEDIT_ALIGN_LEFT = 2;
const uint32_t BTNEDIT_OS_6_1 = 0x60001;
const uint32_t BS_ICON_ = 0x40;
const uint32_t TBSTYLE_TRANSPARENT_ = 0x8000, TBSTYLE_FLAT_ = 0x800, TBSTYLE_LIST_ = 0x1000, TB_FIXED_BITS = 0x8E;
const uint32_t TB_BUTTONSTRUCTSIZE_ = WM_USER + 30, TB_ADDBUTTONSW_ = WM_USER + 68, TB_SETBUTTONSIZE_ = WM_USER + 31,
               TB_GETIMAGELIST_ = WM_USER + 49, TB_SETIMAGELIST_ = WM_USER + 48, TB_SETHOTIMAGELIST_ = WM_USER + 52,
               TB_SETDISABLEDIMAGELIST_ = WM_USER + 54, TB_SETPRESSEDIMAGELIST_ = WM_USER + 104,
               TB_SETBUTTONINFOW_ = WM_USER + 64;
const uint32_t TBSTATE_ENABLED_ = 0x4, TBIF_IMAGE_ = 0x1;
const uint32_t BTNEDIT_MSG_COLOURS = 2166, BTNEDIT_MSG_RESIZE = 2025;
const uint32_t DEFERRED_KEYDOWN = 2148, DEFERRED_SYSKEYDOWN = 2160;
const int32_t BTNEDIT_SHIFT_ALT = 4;

// A tool bar button as TB_ADDBUTTONSW takes it (32 bytes).
struct BtneditToolButton {
    int32_t image, command;
    uint8_t state, style, reserved[6];
    uint64_t data;
    int64_t text;
};
struct BtneditButtonInfo {
    uint32_t size, mask;
    int32_t command, image;
    uint8_t state, style;
    uint16_t cx;
    uint64_t param;
    int64_t text;
    int32_t text_max;
};

uint8_t *btnedit_record(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == GC_BUTTONEDIT ? r : nullptr;
}
QwHwnd btnedit_window(Word index) { return (QwHwnd)gui_object_hwnd(index); }
QwHwnd btnedit_child(QwHwnd w, int32_t id) { return w ? qw_get_dlg_item(w, id) : 0; }
bool btnedit_is_toolbar(QwHwnd button) {
    char16_t name[32];
    int n = qw_get_class_name(button, name, 32);
    return qw_names_equal(std::u16string(name, (size_t)n), u"ToolbarWindow32");
}
int64_t btnedit_pack(int32_t low, int32_t high) { return (int64_t)(((uint32_t)(uint16_t)high << 16) | (uint16_t)low); }

// The ButtonEdit's picture: ImageIndex, at least 0.
int32_t btnedit_image_index(Word index) {
    uint8_t *r = btnedit_record(index);
    return r ? std::max((int32_t)gui_rec_u32(r, GREC_BTNEDIT_IMAGE), 0) : 0;
}

void btnedit_drop_down(Word index, QwHwnd edit) {
    if (edit) qw_set_focus(edit);
    qdq_call_event_now(BTNEDIT_EV_DROPDOWN, index);
}

void btnedit_create(QwHwnd h, Word index, const ButtonEditParams *p) {
    uint32_t edit_style = p ? p->edit_style : 0;
    QwHwnd edit = qw_create_window(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | edit_style, 0, 0, 0, 0, h,
                                   BTNEDIT_EDIT_ID, 0);
    if (edit) qw_set_window_long(edit, GWL_WNDPROC, (int64_t)btnedit_edit_subclass);
    uint32_t bits = p ? (uint32_t)p->six[0] : 0, mask = p ? (uint32_t)p->six[1] : 0;
    if (!(mask & TBSTYLE_TRANSPARENT_)) bits |= TBSTYLE_TRANSPARENT_;
    if (!(mask & (TBSTYLE_FLAT_ | TBSTYLE_LIST_))) bits |= TBSTYLE_FLAT_;
    if (qw_is_themed() && os_version >= BTNEDIT_OS_6_1) {
        QwHwnd bar = qw_create_window(0, u"ToolbarWindow32", u"", bits | WS_CHILD | WS_VISIBLE | TB_FIXED_BITS, 0, 0, 0, 0, h,
                                      BTNEDIT_BUTTON_ID, 0);
        if (bar) {
            qw_send(bar, TB_BUTTONSTRUCTSIZE_, sizeof(BtneditToolButton), 0);
            BtneditToolButton b{};
            b.image = btnedit_image_index(index);
            b.state = TBSTATE_ENABLED_;
            qw_send(bar, TB_ADDBUTTONSW_, 1, (int64_t)(intptr_t)&b);
        }
    } else {
        QwHwnd button = qw_create_window(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_ICON_, 0, 0, 0, 0, h, BTNEDIT_BUTTON_ID, 0);
        if (button) qw_set_window_long(button, GWL_WNDPROC, (int64_t)btnedit_button_subclass);
    }
    btnedit_layout(index);
}

// The field's colours: FCol on the BCol brush, which the window keeps.
int64_t btnedit_colours(Word index, QwHwnd h, QwHdc dc) {
    qw_set_text_color(dc, gui_fcol(index));
    QwGdiObj brush = gui_bcol_brush(index, dc, 1);
    return brush ? (int64_t)ctl_keep_brush(h, brush) : 0;
}

bool btnedit_erase(Word index, QwHwnd h, QwHdc dc) {
    QwRect c{};
    qw_get_client_rect(h, &c);
    if (!qw_is_window_enabled(h)) {
        qw_fill_rect(dc, &c, qw_get_sys_color_brush(COLOR_BTNFACE));
        return true;
    }
    QwGdiObj brush = gui_bcol_brush(index, dc, 1);
    if (!brush) return false;
    qw_fill_rect(dc, &c, brush);
    qw_delete_object(brush);
    return true;
}

}  // namespace

void btnedit_layout(Word index) {
    QwHwnd w = btnedit_window(index);
    QwHwnd edit = btnedit_child(w, BTNEDIT_EDIT_ID), button = btnedit_child(w, BTNEDIT_BUTTON_ID);
    uint8_t *r = btnedit_record(index);
    if (!w || !r) return;
    QwRect c{};
    qw_get_client_rect(w, &c);
    int32_t W = c.right, H = c.bottom;
    int32_t a = os_version == BTNEDIT_OS_6_1 ? -3 : 0;
    int32_t t = edit ? (int32_t)(ctl_x_height(edit) * 1.2) : 0;
    bool left = r[GREC_ALIGN] == BTNEDIT_ALIGN_LEFT;
    ctl_placing_children++;
    if (edit) ctl_place(edit, left ? H : 2, (H - t) / 2 + H % 2, W - H - 4 + a, t);
    if (button && btnedit_is_toolbar(button)) {
        ctl_place(button, left ? 0 : W - H + 1 + a, -3, H - a, H + 5);
        QwImageList list = (QwImageList)qw_send(button, TB_GETIMAGELIST_, 0, 0);
        int32_t iw = H, ih = 0;
        if (list) qw_image_list_get_icon_size(list, &iw, &ih);
        qw_send(button, TB_SETBUTTONSIZE_, 0, btnedit_pack(iw, H + 2));
    } else if (button) {
        ctl_place(button, left ? 0 : W - H, 0, H, H);
    }
    ctl_placing_children--;
}

void btnedit_set_image(Word index, int32_t image) {
    QwHwnd button = btnedit_child(btnedit_window(index), BTNEDIT_BUTTON_ID);
    if (!button) return;
    if (btnedit_is_toolbar(button)) {
        BtneditButtonInfo info{};
        info.size = sizeof info;
        info.mask = TBIF_IMAGE_;
        info.image = std::max(image, 0);
        qw_send(button, TB_SETBUTTONINFOW_, 0, (int64_t)(intptr_t)&info);
    }
    // A BUTTON shows an icon taken from the first list once qwin's image lists give icons.
}

void btnedit_apply_image_lists(Word index) {
    QwHwnd button = btnedit_child(btnedit_window(index), BTNEDIT_BUTTON_ID);
    if (!button) return;
    static const uint32_t messages[4] = {TB_SETIMAGELIST_, TB_SETHOTIMAGELIST_, TB_SETDISABLEDIMAGELIST_, TB_SETPRESSEDIMAGELIST_};
    Word lists = gui_held_value(index, GS_IMAGELIST);
    for (Word i = 0; i < 4 && btnedit_is_toolbar(button); i++) {
        Word list = lists ? gui_imagelist_ref(index, lists, i) : 0;
        uint64_t handle = list ? gui_rec_u64(gui_object_get(list), GREC_OS_HANDLE) : 0;
        qw_send(button, messages[i], 0, (int64_t)handle);
    }
    btnedit_layout(index);
    btnedit_set_image(index, btnedit_image_index(index));
    qw_invalidate_rect(button, nullptr, true);
}

namespace {

const int BTNEDIT_P_IMAGEINDEX = 386;
enum BtneditLine { BTNEDIT_L_CLASS = 1 };

Word btnedit_get_image(GetterCall &c) {
    if (c.kind != GK_WINDOW || c.cls != GC_BUTTONEDIT) return 0;
    return ws_word(pk_int_scalar((int32_t)gui_rec_u32(c.record, GREC_BTNEDIT_IMAGE) + quad_io()));
}

int btnedit_apply_image(Word index, uint8_t *r, int) {
    if (r[GREC_KIND] != GK_WINDOW || r[GREC_CLASS] != GC_BUTTONEDIT) apply_refuse(EN_DOMAIN, BTNEDIT_L_CLASS);
    gui_rec_set_u32(r, GREC_BTNEDIT_IMAGE, (uint32_t)gui_staging.image_index);
    btnedit_set_image(index, gui_staging.image_index);
    return 0;
}

}  // namespace

void btnedit_getter_rows(GetterBranch *t) { t[BTNEDIT_P_IMAGEINDEX] = btnedit_get_image; }
void btnedit_apply_rows(GuiApplyBranch *t) { t[BTNEDIT_P_IMAGEINDEX] = btnedit_apply_image; }

int64_t btnedit_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    Word index = ctl_frame_bind(h, msg, GC_BUTTONEDIT);
    if (!index) return ctl_frame_unbound(h, msg, wp, lp);
    QwHwnd edit = btnedit_child(h, BTNEDIT_EDIT_ID), button = btnedit_child(h, BTNEDIT_BUTTON_ID);
    // Alt+Down drops down (the deferred system key, or ⎕NQ's key-down with Alt in its lParam).
    if ((msg == DEFERRED_SYSKEYDOWN || (msg == DEFERRED_KEYDOWN && (lp & BTNEDIT_SHIFT_ALT))) && wp == (uint64_t)VK_DOWN) {
        btnedit_drop_down(index, edit);
        return 0;
    }
    int64_t answer;
    if (ctl_frame_common(CtlFrame{index, h, edit, button}, msg, wp, lp, &answer)) return answer;
    switch (msg) {
    case WM_CREATE: btnedit_create(h, index, (const ButtonEditParams *)(intptr_t)lp); return 0;
    case WM_SIZE: btnedit_layout(index); return 0;
    case WM_ENABLE:
        if (edit) qw_enable_window(edit, wp != 0);
        if (button) qw_enable_window(button, wp != 0);
        qw_send(h, BTNEDIT_MSG_COLOURS, 0, 0);
        return 0;
    case BTNEDIT_MSG_COLOURS:
        qw_invalidate_rect(h, nullptr, true);
        if (edit) qw_invalidate_rect(edit, nullptr, true);
        if (button) qw_invalidate_rect(button, nullptr, true);
        return 0;
    case WM_SETFONT:
        if (edit) qw_send(edit, msg, wp, lp);
        btnedit_layout(index);
        return 0;
    case WM_PAINT: gui_paint_window(index, nullptr); return 1;
    case WM_ERASEBKGND: return btnedit_erase(index, h, (QwHdc)wp) ? 1 : qw_def_window_proc(h, msg, wp, lp);
    case WM_COMMAND: {
        uint32_t code = (uint32_t)(wp >> 16);
        if ((QwHwnd)lp == button && code == 0) btnedit_drop_down(index, edit);
        if ((QwHwnd)lp == edit && code == EN_CHANGE) ctl_copy_child_text(h, edit);
        QwHwnd parent = qw_get_parent(h);
        if (parent && gui_object_find(index)) qw_send(parent, WM_COMMAND, qw_make_wparam(index, code), (int64_t)h);
        return 0;
    }
    case WM_CTLCOLOREDIT: {
        int64_t brush = btnedit_colours(index, h, (QwHdc)wp);
        return brush ? brush : qw_def_window_proc(h, msg, wp, lp);
    }
    case BTNEDIT_MSG_RESIZE: return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

int64_t btnedit_edit_subclass(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd outer = qw_get_parent(h);
    QwWndProc base = gui_base_wndproc(u"EDIT");
    if (!base) base = qw_edit_proc;
    if (msg == WM_KILLFOCUS && outer && (QwHwnd)wp != outer && qw_get_parent((QwHwnd)wp) != outer)
        qw_send(outer, WM_KILLFOCUS, wp, lp);
    if (ctl_is_key_message(msg) && !ctl_placing_children && outer) return qw_send(outer, msg, wp, lp);
    if (ctl_is_mouse_message(msg) && !ctl_forwarding_mouse && qw_get_capture() != h && outer) {
        ctl_mouse_to_frame(h, outer, msg, wp, lp);
        return 0;
    }
    if (msg > WM_USER)
        if (int32_t plain = qdq_map_deferred_message((int32_t)msg))
            if (ctl_is_key_message((uint32_t)plain)) msg = (uint32_t)plain;
    return qw_call_window_proc(base, h, msg, wp, lp);
}

int64_t btnedit_button_subclass(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc base = gui_base_wndproc(u"BUTTON");
    return base ? qw_call_window_proc(base, h, msg, wp, lp) : qw_button_proc(h, msg, wp, lp);
}

// Popup menus, owner-drawn items and buttons, and drops (popup.h).
#include "gui/menus/popup.h"

#include <algorithm>
#include <string>

#include "controls/btnpaint.h"
#include "controls/fonts.h"
#include "gui/create/create.h"
#include "gui/destroy/destroy.h"
#include "gui/events/evinput.h"
#include "gui/guiobj.h"
#include "gui/menus/menudraw.h"
#include "gui/menus/menus.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/geometry/rects.h"
#include "gui/windows/focus.h"
#include "gui/windows/rootproc.h"
#include "host/draw/dc.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/clipboard.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "session/pump.h"

namespace {

const int32_t MENU_NO_OBJECT_WIDTH = 20, MENU_NO_OBJECT_HEIGHT = 16, MENU_SEPARATOR_WIDTH = 10,
              MENU_SEPARATOR_HEIGHT = 9;

// The command a tracked popup chose, recorded by the window's stand-in procedure.
struct PopupTrack {
    QwWndProc previous;
    int64_t command;
};
PopupTrack *popup_tracking;

int64_t popup_track_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    PopupTrack *t = popup_tracking;
    if (t && msg == WM_COMMAND) t->command = (int64_t)(wp & 0xFFFF);
    return qw_call_window_proc(t ? t->previous : nullptr, h, msg, wp, lp);
}

// Character messages waiting for the focus window go: they were typed before the menu opened.
void popup_drop_pending_chars() {
    QwHwnd focus = qw_get_focus();
    QwMsg m;
    while (focus && qw_peek(&m, focus, WM_CHAR, WM_CHAR, PM_REMOVE)) {
    }
}

// The screen point of a popup Menu's Posn; false when not given.
bool popup_point(Word menu, QwPoint *out) {
    uint8_t *r = gui_object_find(menu);
    if (!r || !(menu_popup_posn(r, 0) < (float)GUI_NOT_GIVEN) || !(menu_popup_posn(r, 1) < (float)GUI_NOT_GIVEN)) return false;
    QwRect at{};
    menu_screen_position(&at, r);
    *out = QwPoint{at.left, at.top};
    return true;
}

bool popup_menu_is_drawn(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (r[GREC_CLASS] == GC_MENU || r[GREC_CLASS] == GC_MENUITEM || r[GREC_CLASS] == GC_SEPARATOR);
}

// The size of a packed DIB in global memory.
bool popup_dib_size(uint64_t handle, int32_t *w, int32_t *h) {
    QwGlobal g = (QwGlobal)handle;
    if (qw_global_size(g) < sizeof(QwBitmapInfoHeader)) return false;
    const auto *head = static_cast<const QwBitmapInfoHeader *>(qw_global_lock(g));
    if (!head) return false;
    *w = head->biWidth;
    *h = std::abs(head->biHeight);
    qw_global_unlock(g);
    return true;
}

}  // namespace

int64_t popup_track_command(QwHwnd window, QwMenu menu) {
    PopupTrack t{(QwWndProc)qw_set_window_long(window, GWL_WNDPROC, (int64_t)popup_track_proc), 0};
    PopupTrack *outer = popup_tracking;
    popup_tracking = &t;
    QwPoint at{};
    qw_get_cursor_pos(&at);
    qw_track_popup_menu(menu, TPM_RIGHTBUTTON, at.x, at.y, window);
    msg_pump_pending(0);
    popup_tracking = outer;
    if (qw_is_window(window)) qw_set_window_long(window, GWL_WNDPROC, (int64_t)t.previous);
    return t.command;
}

int32_t gui_popup_menu(Word menu) {
    uint8_t *r = gui_object_find(menu);
    QwMenu m = r && r[GREC_CLASS] == GC_MENU ? (QwMenu)gui_rec_u64(r, GREC_OS_HANDLE) : 0;
    QwHwnd root = root_window();
    if (!m || !root) return 0;
    // The current object's own popup is shown by the session as its preview.
    if (preview_popup) {
        Word current = gui_current_object_index();
        Word own = current ? gui_index_of_value(gui_held_value(current, GS_POPUP)) : 0;
        uint8_t *o = own ? gui_object_find(own) : nullptr;
        if (o && o[GREC_CLASS] == GC_MENU && (QwMenu)gui_rec_u64(o, GREC_OS_HANDLE) == m) return preview_popup(menu);
    }
    gui_tracked_popup = menu;
    popup_drop_pending_chars();
    QwPoint at{}, pointer{};
    qw_get_cursor_pos(&pointer);
    if (popup_point(menu, &at)) {
        qw_set_cursor_pos(at.x, at.y);
        qw_track_popup_menu(m, TPM_RIGHTBUTTON, at.x, at.y, root);
        qw_set_cursor_pos(pointer.x, pointer.y);
    } else {
        qw_track_popup_menu(m, TPM_RIGHTBUTTON, pointer.x, pointer.y, root);
    }
    // The choice was posted; with nothing queued there is nothing to wait for.
    QwMsg waiting;
    if (!qw_peek(&waiting, 0, 0, 0, PM_NOREMOVE)) return 0;
    return msg_pump_pending(0);
}

int32_t (*preview_popup)(Word menu);

int gui_measure_item(QwHwnd window, QwMeasureItem *mi) {
    if (!mi || mi->ctl_type != ODT_MENU) return 1;
    Word i = (Word)mi->item_data;
    uint8_t *r = popup_menu_is_drawn(i) ? gui_object_find(i) : nullptr;
    if (!r) {
        mi->item_width = MENU_NO_OBJECT_WIDTH, mi->item_height = MENU_NO_OBJECT_HEIGHT;
        return 1;
    }
    if (r[GREC_CLASS] == GC_SEPARATOR) {
        bool vert = r[GREC_STYLE] == GUI_STYLE_VERT;
        mi->item_width = vert ? 0 : MENU_SEPARATOR_WIDTH, mi->item_height = vert ? 0 : MENU_SEPARATOR_HEIGHT;
        return 1;
    }
    int32_t pw, ph;
    if (uint64_t picture = menu_item_picture(i); picture && popup_dib_size(picture, &pw, &ph)) {
        mi->item_width = (uint32_t)pw, mi->item_height = (uint32_t)ph;
        return 1;
    }
    bool own_font = gui_font_ref_of(i) != nullptr;
    QwHdc dc = qw_get_dc(window);
    QwGdiObj old = qw_select_object(dc, own_font ? gui_font_handle(i) : menu_font());
    std::u16string caption = menu_item_caption(i);
    uint32_t extent = qw_get_tabbed_text_extent(dc, caption.c_str(), (int32_t)caption.size(), 0, nullptr);
    qw_select_object(dc, old);
    qw_release_dc(window, dc);
    uint32_t width = (extent & 0xFFFF) + (qw_get_menu_check_mark_dimensions() & 0xFFFF);
    uint32_t height = own_font ? (uint32_t)((extent >> 16) * 1.4) : (uint32_t)qw_get_system_metrics(SM_CYMENU) + 2;
    if (r[GREC_CLASS] == GC_MENU) width += menu_arrow_size() & 0xFFFF;
    mi->item_width = width, mi->item_height = height;
    return 1;
}

int gui_draw_item(const QwDrawItem *d) {
    if (!d) return 0;
    if (d->ctl_type == ODT_MENU) {
        if (popup_menu_is_drawn((Word)d->item_data)) menu_draw_item(d);
        else menu_draw_item_bitmap(d);
        return 1;
    }
    return btn_draw_item(d) ? 1 : 0;
}

// ---- Drops ----

bool gui_accepts_drop_files(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (gui_rec_flags(r) & GF_ACCEPT_FILES) && gui_event_action(index, EV_DROPFILES) != EA_NONE;
}

int gui_drop_objects_action(Word index) { return gui_event_action(index, EV_DROPOBJECTS); }

Word gui_child_at_point(Word index, QwPoint point, GuiDropFilter filter) {
    Word found = 0;
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    for (Word c = gui_first_child(index); c; c = gui_next_sibling(c, 0)) {  // the last one is on top
        uint8_t *r = gui_object_find(c);
        if (!r || !(gui_rec_flags(r) & GF_VISIBLE) || (filter && !filter(c))) continue;
        bool inside = false;
        if (r[GREC_KIND] == GK_GRAPHIC) {
            QwGdiObj region = (QwGdiObj)gui_rec_u64(r, GREC_OS_HANDLE);
            inside = region && qw_pt_in_region(region, point.x, point.y);
        } else if (r[GREC_KIND] == GK_TABBTN) {
            QwGdiObj region = (QwGdiObj)gui_rec_u64(r, GREC_HWND);  // its tab outline
            inside = region && qw_pt_in_region(region, point.x, point.y);
        } else if (r[GREC_KIND] == GK_STATUSFIELD || r[GREC_KIND] == GC_TOOLBUTTON) {
            QwRect box;
            inside = gui_object_extent(c, &box) && point.x >= box.left && point.x < box.right && point.y >= box.top &&
                     point.y < box.bottom;
        } else if (gui_kind_is_window(r[GREC_KIND]) && gui_object_hwnd(c)) {
            QwRect box = gui_window_rect_in(w, (QwHwnd)gui_object_hwnd(c));
            inside = point.x >= box.left && point.x < box.right && point.y >= box.top && point.y < box.bottom;
        }
        if (inside) found = c;
    }
    return found;
}

int gui_drop_files(Word index, QwHdrop drop) {
    QwPoint p{};
    Word target = 0;
    if (qw_drag_query_point(drop, &p)) target = gui_child_at_point(index, p, gui_accepts_drop_files);
    if (!target && gui_accepts_drop_files(index)) target = index;
    int raised = target ? qdq_drop_files(target, drop) > 0 : 0;
    qw_drag_finish(drop);
    return raised;
}

int gui_drop_mapped(Word index, uint32_t, QwHwnd window, QwFileMapping mapping) {
    void *view = qw_map_view_of_file(mapping, FILE_MAP_WRITE, 0, 0, 0);
    if (!view) return 0;
    size_t bytes = qw_view_size(view);
    int answer = 0;
    if (bytes >= GUI_DROP_VIEW_BYTES) {
        if (Word own = gui_window_object(window)) index = own;
        const int32_t *point = reinterpret_cast<const int32_t *>(static_cast<const uint8_t *>(view) + 12);
        QwPoint p{point[0], point[1]};
        qw_screen_to_client(window, &p);
        Word target = gui_child_at_point(index, p, [](Word c) { return gui_drop_objects_action(c) != 0; });
        answer = qdq_drop_objects(target ? target : index, static_cast<const uint8_t *>(view), bytes);
    }
    qw_unmap_view_of_file(view);
    return answer;
}

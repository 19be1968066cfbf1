// The Status window (see statuswin.h).
#include "statuswin.h"

#include "config.h"
#include "controls/pictures/resources.h"
#include "gui/create/create.h"
#include "gui/destroy/destroy.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/popups.h"
#include "host/controls/richedit.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/draw/font.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "ide/idefonts.h"
#include "ide/ideoptions.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "status.h"
#include "threads/xthread.h"

QwHwnd status_window = 0;
QwMenu (*resource_library_menu)(const char16_t *name) = res_library_menu;

namespace {

const char16_t STATUS_CLASS[] = u"QuorvaOutput";
const char16_t STATUS_BOX_TITLE[] = u"Quorva Marlix Status";

// The pane: read-only, multi-line, scrolling both ways, sunken.
const uint32_t STATUS_PANE_STYLE = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP |
                                   ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_MULTILINE;

// A length at the screen's dots per inch (96: as it stands).
int32_t status_dpi(int32_t v) { return v * qw_screen_dpi() / 96; }

bool status_is_child(QwHwnd h) { return (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) != 0; }

QwHwnd status_pane(QwHwnd h) { return h ? qw_get_dlg_item(h, STATUS_PANE_ID) : 0; }

const char16_t *status_class_name() { return instance_class_name(STATUS_CLASS); }

bool status_register_class() {
    const char16_t *name = status_class_name();
    if (qw_class_exists(name)) return true;
    QwClassInfo c{name, status_wndproc, 0, COLOR_BTNFACE + 1};
    return qw_register_class(&c) != 0;
}

void status_on_create(QwHwnd h) {
    status_window = h;
    dlg_attach(h, u"Status", DLG_NO_CHECK, STATUS_COMMAND);
    // No IDE icon set exists yet: the window has no icon.
    QwHwnd pane = qw_create_window(WS_EX_CLIENTEDGE, u"RichEdit20W", u"", STATUS_PANE_STYLE, 0, 0, 0, 0, h,
                                   (uint64_t)STATUS_PANE_ID, 0);
    if (pane) {
        qw_send(pane, EM_SETBKGNDCOLOR, 0, (int64_t)StatusSchemeColours[STATUS_SCHEME_BACKGROUND]);
        gui_dlgcode_attach(pane);  // Tab leaves the pane; focusing it selects nothing
    }
    if (!status_is_child(h)) {
        QwHwnd close = qw_create_window(0, u"Button", u"&Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, h,
                                        (uint64_t)STATUS_CLOSE_ID, 0);
        if (close) qw_send(close, WM_SETFONT, qw_get_stock_object(DEFAULT_GUI_FONT), 0);
    }
    if (pane) qw_send(pane, WM_SETFONT, (uint64_t)ide_font(), 0);
    status_layout(h);
    qw_invalidate_rect(h, nullptr, true);
}

void status_context_menu(QwHwnd h) {
    QwMenu menu = resource_library_menu ? resource_library_menu(u"StatusMenu") : 0;
    if (!menu) return;
    QwMenu popup = qw_get_sub_menu(menu, 1);
    if (popup) {
        qw_send(h, WM_DOCK_PREPARE_MENU, popup, 0);
        QwPoint at{0, 0};
        qw_get_cursor_pos(&at);
        qw_track_popup_menu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, h);
    }
    qw_destroy_menu(menu);
}

void status_command(QwHwnd h, int32_t command) {
    QwHwnd pane = status_pane(h);
    switch (command) {
    case STATUS_CMD_CLOSE: qw_destroy_window(h); break;
    case STATUS_CMD_CLEAR_ALL: status_clear(1, 1); break;
    case STATUS_CMD_CLEAR_SELECTION: status_clear(1, 0); break;
    case STATUS_CMD_COPY:
        if (pane) qw_send(pane, WM_COPY, 0, 0);
        break;
    case STATUS_CMD_SELECT_ALL:
        if (pane) qw_send(pane, EM_SETSEL, 0, -1);
        break;
    case STATUS_CMD_SHOW_ON_ERROR: status_toggle_show_on_error(); break;
    default: break;
    }
}

void status_on_destroy(QwHwnd h) {
    QwHwnd frame = qw_get_parent(h);
    if (!frame || !qw_send(frame, WM_DOCK_DROP_MENU, 0, 0)) qw_set_menu(h, 0);
    // A window whose pane moved to a new frame is no longer the Status window.
    if (status_window == h) status_window = 0;
}

// The pane of the old window replaces the new window's own, so its text survives the move.
void status_move_pane(QwHwnd old_window, QwHwnd new_window) {
    QwHwnd moving = status_pane(old_window);
    if (!moving || !new_window || old_window == new_window) return;
    if (QwHwnd fresh = status_pane(new_window)) qw_destroy_window(fresh);
    qw_set_parent(moving, new_window);
    status_layout(new_window);
}

}  // namespace

void status_layout(QwHwnd h) {
    QwRect c;
    if (!qw_get_client_rect(h, &c)) return;
    int32_t width = c.right - c.left, height = c.bottom - c.top;
    QwHwnd pane = status_pane(h);
    if (status_is_child(h)) {
        if (pane) {
            qw_move_window(pane, 0, 0, width, height, true);
            qw_invalidate_rect(pane, nullptr, true);
        }
        return;
    }
    int32_t bw = status_dpi(100), bh = status_dpi(25);
    if (QwHwnd close = qw_get_dlg_item(h, STATUS_CLOSE_ID)) qw_move_window(close, width - bw - 10, height - bh - 10, bw, bh, true);
    if (pane) qw_move_window(pane, 10, 10, width - 20, height - bh - 30, true);
}

int64_t status_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE: status_on_create(h); return 0;
    case WM_SIZE: status_layout(h); return 0;
    case WM_SETFOCUS:
        if (QwHwnd pane = status_pane(h)) focus_if_same_thread(pane);
        return 0;
    case WM_CONTEXTMENU: status_context_menu(h); return 0;
    case WM_INITMENUPOPUP:
        if (!(lp >> 16 & 0xFFFF))
            qw_check_menu_item((QwMenu)wp, STATUS_CMD_SHOW_ON_ERROR,
                               ide_options.show_status_on_error ? MF_CHECKED : MF_UNCHECKED);
        break;
    case WM_COMMAND: status_command(h, (int32_t)(wp & 0xFFFF)); break;
    case WM_DESTROY: status_on_destroy(h); break;
    case WM_DOCK_MOVE_CLIENT: status_move_pane((QwHwnd)wp, (QwHwnd)lp); return 0;
    case WM_DOCK_REFRESH:
        qw_invalidate_rect(h, nullptr, true);
        qw_update_window(h);
        return 0;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd status_create(uint32_t, const DockCreate *pos) {
    if (!resource_library_menu || config_quiet_runtime()) return 0;
    QwMenu library = resource_library_menu(u"StatusMenu");  // the library is there
    if (!library) return 0;
    qw_destroy_menu(library);
    if (!status_register_class()) return 0;
    return qw_create_window(0, status_class_name(), u"Status", pos->style | WS_CLIPCHILDREN, pos->left, pos->top,
                            pos->width, pos->height, pos->parent, 0, 0);
}

void status_window_append(const char16_t *text, uint32_t flags) {
    if (xthread_interp_tid && xthread_self() != xthread_interp_tid) return;
    // Where it was last: docked into the session form, or floating.
    if (ide_options.show_status_on_error && !status_window) dock_toggle(dock_session_form, STATUS_DOCK_ID);
    if (!status_window || qw_window_thread(status_window) != qw_thread_id()) return;  // only its own thread
    QwHwnd pane = status_pane(status_window);
    if (!pane) return;
    int64_t end = qw_get_window_text_length(pane);
    qw_send(pane, EM_SETSEL, (uint64_t)end, end);
    QwCharFormat format{};
    format.size = sizeof format;
    format.mask = CFM_COLOR;
    format.colour = status_class_colour(flags);
    qw_send(pane, EM_SETCHARFORMAT, SCF_SELECTION, (int64_t)(intptr_t)&format);
    qw_send(pane, EM_REPLACESEL, 0, (int64_t)(intptr_t)text);
    qw_send(pane, EM_LINESCROLL, 0, 1);
    qw_invalidate_rect(pane, nullptr, true);
    qw_update_window(pane);
}

void status_clear(int confirm, int whole) {
    QwHwnd pane = status_pane(status_window);
    if (!pane) return;
    if (confirm) {
        const char16_t *question = whole ? u"Clear Current Contents?" : u"Clear Current Selection?";
        if (gui_message_box(status_window, question, STATUS_BOX_TITLE, MB_YESNO | MB_ICONQUESTION, IDYES) != IDYES)
            return;
    }
    if (whole) qw_send(pane, WM_SETTEXT, 0, (int64_t)(intptr_t)u"");
    else qw_send(pane, EM_REPLACESEL, 0, (int64_t)(intptr_t)u"");
}

int64_t status_line_count() {
    QwHwnd pane = status_pane(status_window);
    return pane ? qw_send(pane, EM_GETLINECOUNT, 0, 0) : -1;
}

int status_text_width(const char16_t *text, size_t count) {
    if (!status_window) return 0;
    QwHdc dc = qw_get_dc(status_window);
    if (!dc) return 0;
    QwHwnd pane = status_pane(status_window);
    QwGdiObj font = pane ? (QwGdiObj)qw_send(pane, WM_GETFONT, 0, 0) : 0;
    QwGdiObj old = font ? qw_select_object(dc, font) : 0;
    QwSize size{0, 0};
    qw_get_text_extent_point32(dc, text, (int32_t)count, &size);
    if (font) qw_select_object(dc, old);
    qw_release_dc(status_window, dc);
    return (uint16_t)size.cx;
}

// The main window of the development environment (see mainframe.h).
//
// Routines: session_form_wnd_proc (its messages), session_form_command (the routing of
// WM_COMMAND), session_form_close (the close rules), session_form_end_query
// (WM_QUERYENDSESSION), session_form_menu_char (digits for the recent workspaces),
// session_form_size_changed, session_relayout, ide_note_top_window, session_form_hide,
// ide_raise_window.
#include "ide/mainframe.h"
#include "ide/traceform/formopen.h"

#include "app.h"
#include "controls/bars/bars.h"
#include "dotnet/nethost.h"
#include "err.h"
#include "editor/status.h"
#include "editor/wintable.h"
#include "gui/create/create.h"
#include "gui/events/evinput.h"
#include "gui/events/evsync.h"
#include "gui/events/forms.h"
#include "gui/geometry/layout.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/menus/menudraw.h"
#include "gui/menus/popup.h"
#include "gui/props/coords.h"
#include "gui/windows/formkeys.h"
#include "gui/windows/formproc.h"
#include "gui/windows/notify.h"
#include "gui/windows/winprops.h"
#include "gui/windows/popups.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/dialogs.h"
#include "host/window/popupmenu.h"
#include "ide/charwnd.h"
#include "ide/classes.h"
#include "ide/dockcaption.h"
#include "ide/edframe.h"
#include "ide/fonts.h"
#include "ide/idecommand.h"
#include "ide/menustate.h"
#include "ide/prompts.h"
#include "ide/recentws.h"
#include "session/actions.h"
#include "session/logfile.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "sm/sm.h"

QwHwnd ide_top_window;
bool (*ide_host_call_active)();
int session_form_layouts;
ConfigRect ide_edit_window_rect, ide_trace_window_rect;
void (*ide_end_session)() = [] { err_raise(EN_SHUTDOWN, 0, 0, "ide", 0); };

namespace {

const uint32_t MSG_WAKE = 1280, MSG_EXIT_REQUEST = 2207, MSG_HIDE = 2210, MSG_ENABLE = 2249, MSG_ANSWER_ONE = 5123,
               MSG_ANY_IDE_WINDOW = 5185, MSG_SHOW_SESSION = 16667, MSG_IN_SESSION_TREE = 3124,
               MSG_SET_MENU = 5129, MSG_LAY_OUT_IN = 3031;
// The deferred messages the GUI translates before the default processing.
const uint32_t DeferredMessages[] = {2144, 2146, 2148, 2160};
const int32_t WINDOW_MENU_FIRST = 0x9000, WINDOW_MENU_LAST = 0xEFFF, RECENT_LAST = 0x8FFF, SYSTEM_FIRST = 0xF000;
const int32_t CLOSE_HIDE = 0x10000, CLOSE_SAVE_SESSION = 0x2000, CLOSE_CONTINUE = 0x4000, CLOSE_KEEP_LOG = 0x8000;
const uint32_t MNC_EXECUTE = 2;
const uint32_t MAIN_FRAME_SUBCLASS = DLG_NO_ONTOP | DLG_NO_RECT | DLG_RECT_POS_ONLY | DLG_NO_COLOR | DLG_NO_CHECK |
                                     DLG_NO_ACTIVE | DLG_RAW_TITLE;  // 631
QwHwnd focus_to_restore;
bool answering_end_query;

QwHwnd text_window() { return session_text_window(); }

void load_form_rects() {
    for (auto [name, rect] : {std::pair{u"EditWindow", &ide_edit_window_rect}, {u"TraceWindow", &ide_trace_window_rect}})
        if (config_load_window_rect(name, rect)) fit_rect_to_monitor(rect);
}

void save_form_rects() {
    for (auto [name, rect] : {std::pair{u"EditWindow", &ide_edit_window_rect}, {u"TraceWindow", &ide_trace_window_rect}})
        if (rect->right > rect->left && rect->bottom > rect->top) config_save_window_rect(rect, name);
}

// A settings change: every IDE window's status parts redrawn (2231 with -1).
int refresh_status_of_row(int row, void *) {
    if (QwHwnd w = (QwHwnd)(uint32_t)jwm_row_values(row)[WR_HWND]) qw_send(w, 2231, (uint64_t)-1, 0);
    return 0;
}

void session_form_command(QwHwnd h, uint64_t wp, int64_t lp) {
    int32_t id = (int32_t)(wp & 0xFFFF);
    if (id >= SYSTEM_FIRST) return;
    if (id >= WINDOW_MENU_FIRST && id <= WINDOW_MENU_LAST) {
        int row = id - WINDOW_MENU_FIRST;
        if (jwm_table() && row < jwm_state.count) jwm_select_window(jwm_row_values(row)[WR_ID]);
        return;
    }
    if (id >= RECENT_WS_FIRST && id <= RECENT_LAST) {
        recent_ws_open(id);
        return;
    }
    if (app_runtime && id == IDE_CMD_INTERRUPT && (wp >> 16) != 0) return;
    if (ide_command((uint64_t)text_window(), id, 1)) return;
    if (Word g = gui_current_object_index()) gui_on_command(g, h, wp, (QwHwnd)lp);
}

// A decision word: 0 nothing, CLOSE_HIDE, else the exit dialog's word.
int32_t close_decision(QwHwnd h) {
    if (ide_host_call_active && ide_host_call_active()) {
        const char16_t *q = u"Quorva APL is loaded inside another application. Closing Quorva APL may cause the host "
                            u"application to terminate abnormally.\nAre you sure you want to exit Quorva APL?";
        if (gui_message_box((uint64_t)h, q, u"Quorva Marlix-64", MB_YESNO | MB_TASKMODAL | MB_ICONQUESTION, IDYES) != IDYES)
            return 0;
    } else if (app_bound_flags & BF_LOADED_BY_NET) {
        return confirm_close_embedded(h);
    }
    return exit_dialog_show((uint64_t)h);
}

int64_t session_form_end_query(QwHwnd h) {
    if (gui_popups_disabled()) return 1;
    if (!answering_end_query) {
        answering_end_query = true;
        int32_t allowed = gui_object_find(1) ? qdq_call_event_now(131, 1) : 1;
        answering_end_query = false;
        if (!allowed) {
            qw_post(h, MSG_WAKE, 0, 0);
            return 0;
        }
    }
    if (app_runtime || qw_message_box(h, u"Quit Quorva Marlix-64. Are you sure?", u"Quorva Marlix-64", MB_YESNO | MB_ICONQUESTION) == IDYES)
        return 1;
    qw_post(h, MSG_WAKE, 0, 0);
    return 0;
}

// The default processing: the editor's MDI client's frame procedure while that client lies
// inside the main window, else the window's own.
int64_t session_form_default(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd client = edframe_client;
    if (client && qw_is_window(client) && qw_is_child(h, client)) return qw_def_frame_proc(h, client, msg, wp, lp);
    return qw_def_window_proc(h, msg, wp, lp);
}

// The current GUI object when it lives (0 otherwise).
Word live_current_object() {
    Word g = gui_current_object_index();
    return g && gui_object_find(g) ? g : 0;
}

// The menu of the current GUI object's menu bar (0 when it has none).
QwMenu current_menu_bar_menu() {
    Word g = live_current_object();
    for (Word c = g ? gui_first_child(g) : 0, n = gui_object_vector_length() + 1; c && n--; c = gui_next_sibling(c, 0))
        if (gui_object_class(c) == GC_MENUBAR) return (QwMenu)gui_object_hwnd(c);
    return 0;
}

// A move or size of the main window: a size notes it as the last activated top-level window;
// while another top-level window is noted its place in the z-order stays.
void session_form_pos_changing(QwHwnd h, QwWindowPos *pos) {
    if (!pos) return;
    if (!(pos->flags & SWP_NOSIZE)) ide_note_top_window(h);
    if (ide_top_window && ide_top_window != h && qw_is_window(ide_top_window)) pos->flags |= SWP_NOZORDER;
}

// A digit from 1 in an open menu runs that recent workspace's item.
int64_t session_form_menu_char(uint64_t wp, int64_t lp) {
    if (Word g = live_current_object())
        if (int64_t answer = gui_menu_char(g, (char16_t)(wp & 0xFFFF), (uint32_t)((wp >> 16) & 0xFFFF), (QwMenu)lp)) return answer;
    char16_t c = (char16_t)(wp & 0xFFFF);
    int k = c - u'1';
    if (c < u'1' || c > u'9' || k >= recent_ws_count()) return 0;
    QwMenu menu = (QwMenu)lp;
    for (int i = 0, n = qw_get_menu_item_count(menu); i < n; i++)
        if (qw_get_menu_item_id(menu, i) == RECENT_WS_FIRST + k) return (int64_t)MNC_EXECUTE << 16 | i;
    return 0;
}

}  // namespace

namespace {

bool session_form_laying_out = false;  // session_form_size_changed runs

// The session object on the frame: the live object bound to its window (or the current object
// when that is on it), 0 when none.
Word session_frame_object(QwHwnd h) {
    Word g = gui_window_object(h);
    if (g && gui_object_find(g) && gui_object_hwnd(g) == (uint64_t)h) return g;
    g = live_current_object();
    return g && gui_object_hwnd(g) == (uint64_t)h ? g : 0;
}

// The first of the object's bars that has its window, 0 when none.
int session_first_bar(Word child, void *arg, Word *) {
    if (!bar_is_aligned_class(gui_object_class(child))) return 1;
    QwHwnd w = (QwHwnd)gui_object_hwnd(child);
    if (!w || !qw_is_window(w)) return 1;
    *static_cast<QwHwnd *>(arg) = w;
    return 0;
}

}  // namespace

void session_form_close(QwHwnd h) {
    if (app_runtime) return;
    int32_t word = close_decision(h);
    if (!word) return;
    if (word & CLOSE_HIDE) {
        if (session_shown) qw_show_window(h, SW_HIDE);
        session_shown = 0;
        return;
    }
    if (word & CLOSE_SAVE_SESSION) {
        // The session file is the session object's: the frame's object is the current one for it.
        uint64_t kept = gui_current_window;
        if (session_frame_object(h)) gui_current_window = (uint64_t)h;
        bool posted = ide_command((uint64_t)text_window(), IDE_CMD_SESAVE, 1);
        gui_current_window = kept;
        if (!posted) return;
    }
    if (!(word & CLOSE_KEEP_LOG)) session_log_save_suppressed = true;
    ide_command((uint64_t)text_window(), (word & CLOSE_CONTINUE) ? IDE_CMD_CONTINUE : IDE_CMD_OFF, 1);
}


void session_form_size_changed(QwHwnd h, bool bars) {
    // The bars it moves tell the frame again (gui_session_child_changed): those calls return.
    if (session_form_laying_out || qw_is_iconic(h)) return;
    QwRect client{};
    qw_get_client_rect(h, &client);
    if (client.right <= client.left || client.bottom <= client.top) return;
    session_form_layouts++;
    session_form_laying_out = true;
    Word g = session_frame_object(h);
    bool session_object = g != 0;
    // The session object's bars keep to their edges of the new client area, in their order.
    QwHwnd bar = 0;
    if (session_object && bars) gui_for_each_child(g, session_first_bar, &bar);
    if (bar) bar_relayout_siblings(bar);
    // The text window takes what the bars leave.
    QwRect area = client;
    if (session_object && (g = session_frame_object(h))) gui_child_clip_rect(g, &area, 0);
    else session_object = false;
    if (QwHwnd text = text_window()) qw_move_window(text, area.left, area.top, area.right - area.left, area.bottom - area.top, true);
    if (session_object) gui_after_resize(g, &client);
    session_form_laying_out = false;
}

void session_relayout(QwHwnd h) {
    session_form_size_changed(h, false);
    qw_send(h, 3057, 0, 0);
    qw_send(h, 5126, 0, 0);
}

void ide_note_top_window(QwHwnd h) {
    if ((qw_get_window_long(h, GWL_STYLE) & WS_CHILD) && qw_get_parent(h)) return;
    ide_top_window = h;
}

void session_form_hide() {
    if (sm_main_window) qw_show_window(sm_main_window, SW_HIDE);
}

void ide_raise_window(QwHwnd h, bool note) {
    QwHwnd top = h ? qw_get_ancestor_root(h) : 0;
    if (!top || qw_is_iconic(top)) return;
    if (note) ide_note_top_window(top);
    qw_set_window_pos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

int64_t session_form_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE:
        // The common subclass with its dialog features off: the title as given, no saved place,
        // no on-top item, no colours, checks or pump activation.
        dlg_attach(h, nullptr, MAIN_FRAME_SUBCLASS, 0);
        // The character screen fits what the screen shows in its window's font.
        sm_screen_metrics.full_width = qw_get_system_metrics(SM_CXFULLSCREEN);
        sm_screen_metrics.full_height = qw_get_system_metrics(SM_CYFULLSCREEN);
        char_cell(&sm_screen_metrics.cell_width, &sm_screen_metrics.cell_height);
        sm_main_window = h;
        gui_session_relayout_hook = session_relayout;
        session_text_hwnd = session_create_text_window(h);
        load_form_rects();
        return 0;
    case WM_DESTROY:
        wprop_remove_window((uint64_t)h);
        if (sm_main_window == h) {
            sm_main_window = 0;
            gui_session_relayout_hook = nullptr;
            sm_screen_metrics = {};
        }
        session_text_hwnd = 0;
        save_form_rects();
        break;
    case WM_SIZE:
    case SESSION_MSG_RELAYOUT:
        session_form_size_changed(h, true);
        return 0;
    case WM_ACTIVATE:
        if ((wp & 0xFFFF) == WA_INACTIVE) {
            focus_to_restore = qw_get_focus();
        } else if (focus_to_restore && (focus_to_restore == h || qw_is_child(h, focus_to_restore))) {
            focus_if_same_thread((uint64_t)focus_to_restore);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        if (QwHwnd text = text_window()) return (int64_t)(uint64_t)qw_set_focus(text);
        break;
    case WM_CLOSE: session_form_close(h); return 0;
    case IDE_WM_QUERYENDSESSION: return session_form_end_query(h);
    case IDE_WM_ENDSESSION:
        if (wp && !gui_popups_disabled()) {
            session_form_hide();
            ide_end_session();
        }
        return 0;
    case WM_MOUSEACTIVATE: ide_note_top_window(h); break;
    case WM_SYSCOLORCHANGE: dock_glyph_strip_reload(); break;
    case WM_DRAWITEM:
        if (lp && ((const QwDrawItem *)(intptr_t)lp)->ctl_type == ODT_MENU) return gui_draw_item((const QwDrawItem *)(intptr_t)lp);
        break;
    case WM_MEASUREITEM:
        if (lp && ((const QwMeasureItem *)(intptr_t)lp)->ctl_type == ODT_MENU) return gui_measure_item(h, (QwMeasureItem *)(intptr_t)lp);
        break;
    case WM_SETFONT: ide_font_changed((QwGdiObj)wp); return 0;
    case WM_WINDOWPOSCHANGING: session_form_pos_changing(h, (QwWindowPos *)(intptr_t)lp); break;
    case WM_NOTIFY:
        if (Word g = live_current_object()) {
            int64_t answer = gui_on_notify(g, h, wp, (QwNmhdr *)(intptr_t)lp);
            if (answer != NOTIFY_NOT_HANDLED) return answer;
        }
        break;
    case WM_COMMAND: session_form_command(h, wp, lp); return 0;
    case WM_SYSCOMMAND: {
        // The current GUI object's state bits follow minimising, maximising and restoring; sizing
        // and moving wait while its callbacks could not follow them.
        uint32_t command = (uint32_t)(wp & 0xFFF0);
        if (Word g = live_current_object()) {
            if (command == SC_SIZE && !qdq_configure_may_track(g, 1)) return 0;
            if (command == SC_MOVE && !qdq_can_move(g)) return 0;
        }
        uint8_t *r = gui_object_find(gui_current_object_index());
        if (r && (command == SC_MINIMIZE || command == SC_MAXIMIZE))
            gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~GF_STATE) | (command == SC_MINIMIZE ? 0x10000u : 0x20000u));
        int64_t answer = session_form_default(h, msg, wp, lp);
        r = gui_object_find(gui_current_object_index());
        if (r && command == SC_RESTORE) gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_STATE);
        return answer;
    }
    case WM_INITMENUPOPUP:
        if (((uint64_t)lp >> 16) == 0) {
            // The session object's own menus find an item by the objects bound to the command;
            // the built-in menu bar (no object of its own) by the command's id.
            QwMenu menu = (QwMenu)wp;
            ide_init_menu_popup((uint64_t)text_window(), menu, menu_object_of_handle(menu) ? menu_item_for_command : menu_find_item_lookup);
        }
        return 0;
    case WM_MENUSELECT:
        if (lp == 0 && ((wp >> 16) & 0xFFFF) == 0xFFFF) recent_ws_menu_remove();
        [[fallthrough]];
    case WM_ENTERIDLE:
        if (Word g = live_current_object()) menu_message(g, h, msg, wp, lp);
        break;
    case WM_MENUCHAR: return session_form_menu_char(wp, lp);
    case MSG_EXIT_REQUEST: qw_post(h, IDE_MSG_POSTED_COMMAND, MSG_EXIT_REQUEST, 0); return 0;
    case MSG_HIDE: qw_show_window(h, SW_HIDE); return 0;
    case MSG_ENABLE: qw_enable_window(h, true); return 0;
    case MSG_ANSWER_ONE: return 1;
    case MSG_ANY_IDE_WINDOW: return jwm_table() && jwm_state.count > 0 ? 1 : 0;
    case MSG_SHOW_SESSION: session_show(-1); break;
    case WM_WININICHANGE: jwm_for_each_window(refresh_status_of_row, nullptr); break;
    case MSG_IN_SESSION_TREE:
        if (!gui_object_find((Word)wp)) return 1;
        return gui_in_session_tree((Word)wp) ? 1 : -1;
    case MSG_SET_MENU:
        if (QwMenu menu = lp ? (QwMenu)lp : current_menu_bar_menu()) qw_set_menu(h, menu);
        return 1;
    case DLG_MSG_ACTIVATION:
        // An IDE window's activation changed: the session object's bars draw their frames again.
        if (live_current_object()) gui_refresh_bars();
        return 0;
    case NET_SESSION_SHUTDOWN_MESSAGE: net_session_shutdown(); return 0;
    case GUI_MSG_DROP_OBJECTS:
        if (Word g = live_current_object()) return gui_drop_mapped(g, msg, h, (QwFileMapping)lp);
        return 0;
    case MSG_LAY_OUT_IN:
        if (Word g = live_current_object(); g && lp) gui_child_clip_rect(g, (QwRect *)(intptr_t)lp, 0);
        return 0;
    default:
        for (uint32_t deferred : DeferredMessages)
            if (msg == deferred) return session_form_default(h, (uint32_t)qdq_map_deferred_message((int32_t)msg), wp, lp);
        break;
    }
    return session_form_default(h, msg, wp, lp);
}

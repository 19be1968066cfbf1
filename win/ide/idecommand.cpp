// The command dispatcher of the development environment (see idecommand.h): the command table,
// the editing commands, Go to Line and the file dialogs that post workspace commands.
//
// Routines: ide_command (by IdeCommandTable), ide_editor_command (IdeEditCodeTable and the window
// commands), ide_editor_command_code, ide_goto_line, ide_post_load, ide_post_copy, ide_post_drop,
// ide_commands_install.
#include "ide/popups/refactor.h"
#include "ide/idecommand.h"
#include "ide/traceform/formopen.h"
#include "ide/traceform/textproc.h"
#include "editor/tsmcolumn.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app.h"
#include "config.h"
#include "controls/promptdlg.h"
#include "editor/bywindow.h"
#include "editor/editstatus.h"
#include "editor/highlight.h"
#include "editor/views.h"
#include "editor/findrepdlg.h"
#include "editor/gutter.h"
#include "editor/lifecycle.h"
#include "editor/status.h"
#include "editor/wintable.h"
#include "gui/events/dq.h"
#include "gui/guiobj.h"
#include "gui/objservices.h"
#include "ide/spy.h"
#include "host/system/shell.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "ide/bind.h"
#include "ide/colourdlg.h"
#include "ide/docknode.h"
#include "ide/dockhost.h"
#include "ide/debugger.h"
#include "ide/edframe.h"
#include "ide/explorer/findwin.h"
#include "ide/configdlg.h"
#include "ide/threadswnd.h"
#include "ide/filedlg.h"
#include "ide/captions.h"
#include "ide/explorer/explcmds.h"
#include "ide/print.h"
#include "ide/prompts.h"
#include "ide/objprops.h"
#include "ide/explorer/explcmds.h"
#include "ide/explorer/wsview.h"
#include "session/keycmds.h"
#include "session/winhelp.h"
#include "ide/langbar.h"
#include "ide/ideoptions.h"
#include "ide/menustate.h"
#include "ide/toolbar.h"
#include "interrupt.h"
#include "editor/outlinenav.h"
#include "partners/clippartner.h"
#include "session/actions.h"
#include "session/logfile.h"
#include "sysfns/syscmds/help.h"
#include "status.h"
#include "statuswin.h"
#include "sysfns/syscmds/syscoms.h"
#include "wsimage/image.h"
#include "dotnet/bridge.h"
#include "dotnet/netexport.h"
#include "editor/links.h"
#include "host/window/clipboard.h"
#include "ide/sessionwnd.h"
#include "memory/unicode.h"
#include "oo/savechoice.h"
#include "oo/script.h"
#include "session/editname.h"
#include "sysfns/lineflags.h"

int32_t (*ide_choose_file)(int32_t mode, char32_t *name, bool *ticked) = ide_choose_file_dialog;
std::vector<int32_t> ide_command_requests;
int ide_printing;
int32_t ide_expose_gui;

namespace {

const char16_t IDE_BOX_TITLE[] = u"Quorva Marlix-64";
// The dock ids of the panes the commands show.
const uint32_t DOCK_ID_EVENT_VIEWER = DOCK_ID_SPY;
const uint32_t IDE_MSG_EXPLORER_SHOW = 5154;

int ide_row_of(uint64_t window) { return window ? jwm_index_of_hwnd((int32_t)window) : -1; }
int ide_kind_of(uint64_t window) {
    int row = ide_row_of(window);
    return row >= 0 ? jwm_window_kind(row) : -1;
}
QwHwnd ide_main_window() { return sm_main_window; }

// A command posted with no name.
void ide_post(int32_t id) { ide_post_session_command(id, nullptr); }

// ---- Commands ----

int cmd_ws_clear(uint64_t window, int32_t id, int) {
    if (ide_confirm_default_no((QwHwnd)window, u"Clear current workspace ?")) ide_post(id);
    return 1;
}

int cmd_ws_load(uint64_t, int32_t id, int) {
    ide_post_load(id == IDE_CMD_WSXLOAD);
    return 1;
}
int cmd_ws_copy(uint64_t, int32_t, int) {
    ide_post_copy(0);
    return 1;
}
int cmd_ws_drop(uint64_t, int32_t, int) {
    ide_post_drop();
    return 1;
}

int cmd_ws_save(uint64_t window, int32_t id, int from_main) {
    if (from_main) ide_post(id);
    else ide_editor_command(window, id);
    return 1;
}

// Save As: the trace, stop and monitor settings cleared when the dialog's box asked for it; then
// )WSID and )SAVE with the quoted name, each run on its own (a failing )WSID lets )SAVE run).
int cmd_ws_save_as(uint64_t, int32_t, int) {
    char32_t name[IDE_FILE_NAME_MAX] = {};
    bool ticked = false;
    if (!ide_choose_file || !ide_choose_file(IDE_FILE_SAVE_WS, name, &ticked)) return 1;
    name[IDE_FILE_NAME_MAX - 1] = 0;
    if (ticked) marks_clear_all();
    if (!name[0] || !ide_posted_name_fits(name)) return 1;
    syscmd_run_text(U")WSID", name, 1);
    syscmd_run_text(U")SAVE", name, 1);
    return 1;
}

int cmd_post(uint64_t, int32_t id, int) {
    ide_post(id);
    return 1;
}

// Find and Replace: an open dialog of the other kind is closed and replaced (the preview has
// only Find).
int cmd_find_replace(uint64_t window, int32_t id, int) {
    int mode = id == IDE_CMD_REPLACE && !app_preview ? FINDREP_REPLACE : FINDREP_FIND;
    if (findrep_dialog() && findrep_mode() != mode) findrep_close();
    findrep_open(app_preview || app_edit_only ? (QwHwnd)window : QwHwnd{}, mode);
    return 1;
}

// [ChooseColours]: the colour dialog closed when open, else made owned by the window.
int cmd_colours(uint64_t window, int32_t, int) {
    colour_dialog_toggle((QwHwnd)window);
    return 1;
}

int cmd_interrupt(uint64_t, int32_t, int) {
    interrupt_weak();
    return 1;
}

// Line numbers (column 2), function line numbers (6), outlining (3), compiler errors (7).
int cmd_column(uint64_t window, int32_t id, int) {
    int column = id == IDE_CMD_LINE_NUMBERS ? 2 : id == 16673 ? 6 : id == 16684 ? 3 : 7;
    int row = ide_row_of(window);
    if (row >= 0) jedit_column_toggle(column, row, -1);
    return 1;
}

int cmd_explorer(uint64_t, int32_t, int) {
    QwHwnd explorer = (QwHwnd)(uint32_t)jwm_explorer_hwnd;
    if (!explorer) dock_show(ide_main_window(), DOCK_ID_EXPLORER, nullptr);
    else if (qw_get_window_long(explorer, GWL_STYLE) & WS_CHILD) qw_send(explorer, IDE_MSG_EXPLORER_SHOW, 0, 0);
    else qw_set_focus(explorer);
    return 1;
}

int cmd_find_objects(uint64_t, int32_t, int) {
    findobj_open();
    return 1;
}

int cmd_clear_tsm(uint64_t window, int32_t, int) {
    LineFlagCounts n = marks_clear_all();
    char16_t text[1024];
    if (!n.traces && !n.stops && !n.monitors && !n.monitor_data) {
        qw_message_box((QwHwnd)window, u"There are no flags to clear.", IDE_BOX_TITLE, MB_OK);
        return 1;
    }
    std::u16string s = u"The following items were deleted:\r\n\r\n";
    const uint32_t counts[3] = {n.traces, n.stops, n.monitors};
    const char16_t *names[3] = {u"\tTrace\tbits", u"\tStop\tbits", u"\tMonitor\tbits"};
    for (int i = 0; i < 3; i++) {
        char digits[16];
        snprintf(digits, sizeof digits, "%u", counts[i]);
        s.append(digits, digits + strlen(digits));
        s += names[i];
        if (i < 2) s += u"\r\n";
    }
    s.resize(std::min<size_t>(s.size(), 1023));
    std::char_traits<char16_t>::copy(text, s.c_str(), s.size() + 1);
    qw_message_box((QwHwnd)window, text, IDE_BOX_TITLE, MB_OK);
    return 1;
}

int cmd_close_all(uint64_t, int32_t, int) {
    if (jwm_table() && jwm_state.count >= 2) jwm_sweep_edited(nullptr, 0, 1, 1);
    return 1;
}

int cmd_status(uint64_t, int32_t, int) {
    // Where its kind lives: a window of its own unless it was docked, as a report opens it (a
    // docked kind without a side of its own would take the session's whole room).
    if (status_window) qw_set_focus(status_window);
    else dock_toggle(ide_main_window(), DOCK_ID_STATUS);
    return 1;
}

int cmd_auto_status(uint64_t, int32_t, int) {
    status_toggle_show_on_error();
    session_set_command_checked(IDE_CMD_AUTO_STATUS, ide_options.show_status_on_error != 0);
    if (!app_runtime) config_write_int(u"ShowStatusOnError", ide_options.show_status_on_error);
    return 1;
}

int cmd_event_viewer(uint64_t, int32_t, int) {
    if (spy_state.window) qw_set_focus(spy_state.window);
    else dock_toggle(ide_main_window(), DOCK_ID_EVENT_VIEWER);
    return 1;
}

int cmd_bind(uint64_t window, int32_t id, int) {
    bind_ide_command(window, id);
    return 1;
}

// The editor frame or the debugger: restored and focused when it exists, else toggled in the
// main window.
int cmd_pane(uint64_t, int32_t id, int) {
    QwHwnd shown = id == IDE_CMD_DEBUGGER ? debugger_window : edframe_window;
    if (shown) qw_send(shown, DOCK_MSG_RESTORE_AND_FOCUS, 0, 0);
    else dock_toggle(ide_main_window(), id == IDE_CMD_DEBUGGER ? DOCK_ID_DEBUGGER : DOCK_ID_EDITOR);
    return 1;
}

// Cascade, Tile Vertically, Arrange Icons, Tile Horizontally: the editor frame's MDI client.
int cmd_mdi(uint64_t, int32_t id, int) {
    edframe_command((uint32_t)id);
    return 1;
}

int cmd_tsm_view(uint64_t, int32_t id, int) {
    tsm_toggle_kind(id);
    return 1;
}

int cmd_goto_line(uint64_t window, int32_t, int) {
    ide_goto_line(window);
    return 1;
}

int cmd_traps(uint64_t, int32_t id, int) {
    ide_options.trap_flags ^= id == IDE_CMD_DISABLE_TRAPS ? 1 : 2;
    return 1;
}

// The maker's web site and documents: settings, opened through the shell.
int cmd_web(uint64_t, int32_t, int) {
    const char16_t *site = config_get(u"QuorvaWebSite");
    if (!site || !*site) return 1;
    std::u16string address = u"http://";
    address.append(site, std::min<size_t>(std::char_traits<char16_t>::length(site), 247));
    shell_open(address.c_str());
    return 1;
}

int cmd_email(uint64_t, int32_t, int) {
    const char16_t *to = config_get(u"QuorvaEmailAddress");
    if (!to || !*to) return 1;
    std::u16string address = u"mailto:";
    address.append(to, std::min<size_t>(std::char_traits<char16_t>::length(to), 39));
    if (shell_mail_address(address.c_str())) shell_open(address.c_str());
    return 1;
}

int cmd_document(uint64_t, int32_t id, int) {
    const char16_t *home = config_get(u"QUORVA");
    std::u16string path(home ? home : u"", home ? std::min<size_t>(std::char_traits<char16_t>::length(home), 255) : 0);
    path += id == 16788 ? u"/Help/index.htm" : u"/Help/quorva_readme.htm";
    shell_open(path.c_str());
    return 1;
}

int cmd_refactor(uint64_t window, int32_t id, int) { return refactor_command((QwHwnd)window, id); }

// The outline tree pane beside an edit or trace window's text, shown or taken away.
int cmd_tree_pane(uint64_t window, int32_t, int) {
    trace_tree_pane_toggle((QwHwnd)window);
    return 1;
}

// [ObjStop]: a stop on the function under the cursor, at its line reference or on line 1.
int cmd_obj_stop(uint64_t, int32_t, int) {
    jwm_name_at_cursor();
    stop_reapply();
    return 1;
}

// [OpenLink] and [CopyLink]: the link the pointer rests on (the link tracking remembers it).
int cmd_link(uint64_t window, int32_t id, int) {
    if (url_track.text.empty()) return 1;
    std::u32string link = url_track.text;
    if (id == IDE_CMD_OPEN_LINK) link_open(link.data(), link.size(), nullptr);
    else qw_set_clipboard_text((QwHwnd)window, utf16_string_of(link));
    return 1;
}

// [EditTextFile]: a source file chosen in the open-file dialog, opened in an editor.
int cmd_edit_text_file(uint64_t window, int32_t, int) {
    char32_t name[IDE_FILE_NAME_MAX] = {};
    bool ticked = false;
    if (!ide_choose_file || !ide_choose_file(IDE_FILE_SOURCE_OPEN, name, &ticked)) return 1;
    name[IDE_FILE_NAME_MAX - 1] = 0;
    long n = (long)std::char_traits<char32_t>::length(name);
    int row = ide_row_of(window);
    if (n) edit_name(name, n, row >= 0 ? jwm_row_values(row)[WR_ID] : -1, 0, IDE_EDIT_SOURCE_FILE, 0);
    return 1;
}

// [MakeMemoryAssembly]: the exported classes built into the workspace's assembly in memory;
// [CloseAppDomain]: the .NET domains unloaded.
int cmd_memory_assembly(uint64_t, int32_t, int) {
    LocalRoot result;
    roots_link(&result, Rslt());
    Rslt() = 0;
    net_active_workspace();
    slot_release(&Rslt());
    Rslt() = result.value;
    roots_unlink(&result);
    return 1;
}

int cmd_about(uint64_t, int32_t, int) {
    about_dialog_run(ide_main_window());
    return 1;
}

// Session files: the name chosen (or the session object's File) posted to the loop.
int cmd_session_load(uint64_t, int32_t id, int) {
    char32_t name[IDE_FILE_NAME_MAX] = {};
    bool ticked = false;
    if (ide_choose_file && ide_choose_file(IDE_FILE_LOAD_SESSION, name, &ticked) && name[0]) {
        name[IDE_FILE_NAME_MAX - 1] = 0;
        ide_post_session_command(id, name);
    }
    return 1;
}

void session_save_posted(int32_t id, const char32_t *name) {
    if (name[0] && ws_confirm_overwrite(name, 1, 0) == 0) ide_post_session_command(id, name);
}

int cmd_session_save(uint64_t, int32_t id, int) {
    Word object = gui_current_object_index();
    char16_t file[IDE_FILE_NAME_MAX] = {};
    const char16_t *resource = nullptr;
    int32_t number = 0;
    if (!object) return 1;
    gui_file_property(object, file, u".QSE", IDE_FILE_NAME_MAX, &resource, &number);
    char32_t name[IDE_FILE_NAME_MAX] = {};
    for (size_t i = 0; i + 1 < (size_t)IDE_FILE_NAME_MAX && file[i]; i++) name[i] = file[i];
    session_save_posted(id, name);
    return 1;
}

int cmd_session_save_as(uint64_t, int32_t id, int) {
    char32_t name[IDE_FILE_NAME_MAX] = {};
    bool ticked = false;
    if (!ide_choose_file || !ide_choose_file(IDE_FILE_SAVE_SESSION, name, &ticked)) return 1;
    name[IDE_FILE_NAME_MAX - 1] = 0;
    session_save_posted(id, name);
    return 1;
}

// [Configure] at its first page; Print Setup (16450, [PrintSetup]) at page 13, owned by the window.
int cmd_configure(uint64_t window, int32_t id, int) {
    config_dialog_show(id == 16437 ? CONFIG_MODE_OPTIONS : CONFIG_MODE_PRINT_SETUP, (QwHwnd)window, 0);
    return 1;
}

// Printing: the window the command came from (16449), the session (16488), the functions of
// the current namespace (16490), the object under the cursor (16491).
int cmd_print(uint64_t window, int32_t id, int) {
    switch (id) {
    case 16449: print_current_window((QwHwnd)window, PRINT_MODE_WINDOW); break;
    case 16488: print_current_window((QwHwnd)jwm_hwnd_of_id(0), PRINT_MODE_SESSION); break;
    case 16490: print_space_functions((QwHwnd)window); break;
    default: print_object_at_cursor((QwHwnd)window); break;
    }
    return 1;
}

int cmd_obj_copy(uint64_t, int32_t, int) {
    clip_copy_object();
    return 1;
}
int cmd_obj_paste(uint64_t, int32_t, int) {
    clip_paste_to_object();
    return 1;
}

// [AutoMakeOCX]: every item bound to it unchecked.
int cmd_auto_make_ocx(uint64_t, int32_t id, int) {
    session_set_command_checked(id, 0);
    return 1;
}

int cmd_reset_docking(uint64_t, int32_t, int) {
    dock_reset_docking();
    return 1;
}

int cmd_new_log(uint64_t, int32_t, int) {
    if (qw_message_box(ide_main_window(), u"Do you want to discard your current Log?", u"Quorva APL", MB_YESNO) == IDYES)
        session_clear_log();
    return 1;
}

int cmd_log(uint64_t window, int32_t id, int) {
    if (id == 16485) session_log_open(window);
    else if (id == 16486) session_log_save();
    else session_log_save_as(window);
    return 1;
}

// [Stack], [Threads], [TokenPool]: the debugger's pane focused, shown first (inside the debugger
// when its kind asks for that).
int cmd_debugger_pane(uint64_t, int32_t id, int) {
    if (id == IDE_CMD_STACK) debugger_show_sistack();
    else if (id == IDE_CMD_THREADS) debugger_show_threads();
    else debugger_show_tpool();
    return 1;
}

// [ObjHelp] and [Help]: help on the current object.
int cmd_help(uint64_t, int32_t, int) {
    help_current_object();
    return 1;
}

// [ObjProps]: the Object Properties sheet of the name under the cursor.
int cmd_obj_props(uint64_t window, int32_t, int) {
    objprops_show_current((QwHwnd)window, OPK_PROPERTIES);
    return 1;
}

// [ObjDelete]: the selected items of the workspace explorer's list deleted (after its question).
int cmd_obj_delete(uint64_t, int32_t, int) {
    QwHwnd explorer = (QwHwnd)(uint32_t)jwm_explorer_hwnd;
    QwHwnd container = explorer ? qw_get_dlg_item(explorer, WSVIEW_CONTAINER_ID) : 0;
    if (QwHwnd list = container ? qw_get_dlg_item(container, WSVIEW_LIST_ID) : 0)
        explorer_delete_selected(list, wsview_scope());
    return 1;
}

int cmd_help_topic(uint64_t window, int32_t id, int) {
    help_show((intptr_t)window, HELP_TOPIC, (uintptr_t)(id - 16784));
    return 1;
}

int cmd_language_bar(uint64_t, int32_t, int) {
    if (QwHwnd bar = langbar_window()) qw_destroy_window(bar);
    else dock_show(ide_main_window(), DOCK_ID_LANGUAGE_BAR, nullptr);
    return 1;
}

// Expand All, Collapse All, and below the cursor.
int cmd_outline(uint64_t window, int32_t id, int) {
    if (ide_row_of(window) < 0) return 1;
    bool all = id == 16685 || id == 16686, unfold = id == 16685 || id == 16688;
    jedit_refold_hwnd((int32_t)window, nullptr, unfold, all);
    return 1;
}

typedef int (*IdeCommandFn)(uint64_t window, int32_t id, int from_main);
struct IdeCommandRow {
    int32_t first, last;
    IdeCommandFn run;
};

// Ids not listed go to ide_editor_command (after the live-object test).
const IdeCommandRow IdeCommandTable[] = {
    {16385, 16385, cmd_ws_clear},
    {16386, 16386, cmd_ws_load},
    {16400, 16400, cmd_ws_load},
    {16387, 16387, cmd_ws_save},
    {16388, 16388, cmd_ws_save_as},
    {16389, 16389, cmd_ws_copy},
    {16390, 16390, cmd_ws_drop},
    {16391, 16392, cmd_post},
    {16492, 16492, cmd_post},
    {16397, 16397, cmd_session_load},
    {16398, 16398, cmd_session_save},
    {16399, 16399, cmd_session_save_as},
    {16402, 16402, cmd_obj_delete},
    {16414, 16415, cmd_find_replace},
    {16427, 16427, cmd_interrupt},
    {16428, 16428, cmd_obj_copy},
    {16429, 16429, cmd_obj_paste},
    {16436, 16436, cmd_column},
    {16673, 16673, cmd_column},
    {16684, 16684, cmd_column},
    {16695, 16695, cmd_column},
    {16437, 16437, cmd_configure},
    {16441, 16441, cmd_explorer},
    {16442, 16442, cmd_obj_props},
    {16443, 16443, cmd_find_objects},
    {16444, 16444, cmd_clear_tsm},
    {16445, 16445, cmd_close_all},
    {16446, 16446, cmd_status},
    {16447, 16447, cmd_auto_status},
    {16448, 16448, cmd_colours},
    {16449, 16449, cmd_print},
    {16450, 16450, cmd_configure},
    {16452, 16452, cmd_bind},
    {16455, 16455, cmd_bind},
    {16457, 16457, cmd_bind},
    {16666, 16666, cmd_bind},
    {16453, 16453, cmd_auto_make_ocx},
    {16456, 16456, cmd_reset_docking},
    {16458, 16458, cmd_event_viewer},
    {16459, 16459, cmd_web},
    {16460, 16460, cmd_memory_assembly},
    {16461, 16461, cmd_email},
    {16484, 16484, cmd_new_log},
    {16485, 16487, cmd_log},
    {16488, 16488, cmd_print},
    {16489, 16489, cmd_configure},
    {16490, 16491, cmd_print},
    {16493, 16494, cmd_pane},
    {16495, 16497, cmd_debugger_pane},
    {16584, 16586, cmd_mdi},
    {16588, 16588, cmd_mdi},
    {16635, 16637, cmd_tsm_view},
    {16651, 16651, cmd_goto_line},
    {16653, 16653, cmd_traps},
    {16707, 16707, cmd_traps},
    {16670, 16670, cmd_obj_stop},
    {16671, 16671, cmd_help},
    {17386, 17386, cmd_help},
    {16672, 16672, cmd_language_bar},
    {16674, 16677, cmd_refactor},
    {16685, 16686, cmd_outline},
    {16688, 16689, cmd_outline},
    {16690, 16690, cmd_tree_pane},
    {16692, 16693, cmd_link},
    {16710, 16710, cmd_edit_text_file},
    {16784, 16787, cmd_help_topic},
    {16788, 16788, cmd_document},
    {16790, 16790, cmd_document},
    {17385, 17385, cmd_about},
};

// ---- Editing commands ----

struct IdeEditCode {
    int32_t id, code;
};
const IdeEditCode IdeEditCodeTable[] = {
    {16387, -51}, {16393, -43}, {16424, -43}, {16394, -7},   {16395, -3},   {16404, -35},  {16405, -34},
    {16406, -21}, {16407, -22}, {16408, -32}, {16409, -33},  {16410, -30},  {16411, -31},  {16655, -112},
    {16694, -111}, {16697, -114}, {16412, -25}, {16413, -28}, {16416, -100}, {16417, -99}, {16425, -44},
    {16426, -4},  {16451, -89}, {16534, -103}, {16535, -104}, {16649, -94}, {16650, -95}, {16652, -92},
    {16664, -97}, {16696, -113}, {16698, -115},
};

}  // namespace

int32_t ide_expose_flags() {
    int32_t root = gui_expose_root_swap(0);
    gui_expose_root_swap(root);
    return (session_expose_properties ? 1 : 0) | (root ? 2 : 0) | (ide_expose_gui ? 4 : 0);
}

void ide_expose_toggle(int32_t bit) {
    int32_t on = !(ide_expose_flags() & bit);
    if (bit == 1) session_expose_properties = on;
    else if (bit == 2) gui_expose_root_swap(on);
    else ide_expose_gui = on;
}

int32_t ide_editor_command_code(int32_t id) {
    for (const IdeEditCode &row : IdeEditCodeTable)
        if (row.id == id) return row.code;
    return 0;
}

int ide_command(uint64_t window, int32_t id, int from_main) {
    for (const IdeCommandRow &row : IdeCommandTable)
        if (id >= row.first && id <= row.last) return row.run(window, id, from_main);
    if (id > 0 && gui_object_find((Word)id)) return 0;  // a GUI object's own command
    return ide_editor_command(window, id);
}

int ide_editor_command(uint64_t window, int32_t id) {
    if (int32_t code = ide_editor_command_code(id)) {
        jwm_send_command(code);
        return 1;
    }
    switch (id) {
    case 1212: auto_format_scripts(-2); return 1;
    case 1213: highlight_search_matches(-2); return 1;
    case IDE_CMD_INIT_FULL_SCRIPT: {
        int32_t &entry = ide_kind_of(window) == 1 ? ide_options.init_full_script_susp : ide_options.init_full_script_normal;
        entry = !entry;
        config_write_int(u"Editor\\InitFullScript0", ide_options.init_full_script_normal);
        config_write_int(u"Editor\\InitFullScript1", ide_options.init_full_script_susp);
        return 1;
    }
    case 1101: case 1102: case 1104: ide_expose_toggle(id - 1100); return 1;
    case IDE_CMD_CLOSE_APP_DOMAIN: bridge_unload(); return 1;
    default: break;
    }
    if (id >= IDE_CMD_SYNTAX_NOTHING && id <= IDE_CMD_SYNTAX_XML) {
        if (ide_row_of(window) >= 0) jedit_set_colouring((int32_t)window, id - IDE_CMD_SYNTAX_NOTHING);
        return 1;
    }
    if (id >= (int32_t)SAVE_ITEM_ASK && id <= (int32_t)SAVE_ITEM_FIX_AND_FILE) {
        char16_t file[SCRIPT_NAME_MAX + 1];
        if (jedit_linked_file16(ide_row_of(window), file)) save_choice_menu_command((uint32_t)id, file);
        return 1;
    }
    // Every other id is the thread debugger's: the thread shown in the debugger, else the one of
    // the window's tracer, else 0 (an id it does not know does nothing).
    int32_t thread = debugger_focus >= 0 ? debugger_focus : 0;
    if (debugger_focus < 0 && ide_kind_of(window) == 1) thread = (int32_t)tracer_form_thread(qw_get_parent((QwHwnd)window));
    threads_command(id, thread);
    return 1;
}

void ide_goto_line(uint64_t window) {
    int first_column = 0, top = 0, last = 0;
    if (!jwm_view_origin((int32_t)window, 0, &first_column, &top, &last)) return;
    char16_t prompt[256];
    std::u16string p = u"&Line Number (0 - " + std::u16string() ;
    char digits[16];
    snprintf(digits, sizeof digits, "%d", last);
    p.append(digits, digits + strlen(digits));
    p += u"):";
    p.resize(std::min<size_t>(p.size(), 255));
    std::char_traits<char16_t>::copy(prompt, p.c_str(), p.size() + 1);
    NumberPromptRecord record{0, u"Go to Line", prompt, 0};
    if (number_dialog_run((QwHwnd)window, &record) != IDOK) return;
    qw_set_focus((QwHwnd)window);
    jedit_show_range_hwnd((int32_t)window, std::min(record.number, last), 0);
}

namespace {
void ide_post_chosen(int32_t mode, int32_t (*command_of)(int32_t chosen)) {
    char32_t name[IDE_FILE_NAME_MAX] = {};
    bool ticked = false;
    int32_t chosen = ide_choose_file ? ide_choose_file(mode, name, &ticked) : 0;
    name[IDE_FILE_NAME_MAX - 1] = 0;
    if (chosen && name[0]) ide_post_session_command(command_of(chosen), name);
}
}  // namespace

void ide_post_load(int xload) {
    ide_post_chosen(xload ? IDE_FILE_XLOAD : IDE_FILE_LOAD,
                    [](int32_t m) -> int32_t { return m == IDE_FILE_XLOAD ? IDE_CMD_WSXLOAD : IDE_CMD_WSLOAD; });
}
void ide_post_copy(int pcopy) {
    ide_post_chosen(pcopy ? IDE_FILE_PCOPY : IDE_FILE_COPY,
                    [](int32_t m) -> int32_t { return m == IDE_FILE_PCOPY ? IDE_CMD_PCOPY : IDE_CMD_WSCOPY; });
}
void ide_post_drop() {
    ide_post_chosen(IDE_FILE_DROP, [](int32_t) -> int32_t { return IDE_CMD_WSDROP; });
}

namespace {
int32_t (*ide_saved_command_state)(int32_t command);
}

void ide_commands_install() {
    gui_ide_command = ide_command;
    gui_ide_menu_update = ide_init_menu_popup;
    ide_name_under_cursor = [](uint64_t, std::u16string *name, int *name_class, int32_t *lines) {
        return clip_name_under_cursor(name, name_class, lines);
    };
    if (session_command_state != ide_command_checked) ide_saved_command_state = session_command_state;
    session_command_state = ide_command_checked;
    session_log_choose_file = filedlg_choose_log;
    session_log_modify_confirm = confirm_modify_log;
    session_update_caption_hook = session_update_caption;
    caption_fields_hook = caption_fields_expand;
    explorer_print_names = print_object_list;
    ide_toolbar_install();
}

void ide_commands_remove() {
    gui_ide_command = nullptr;
    gui_ide_menu_update = nullptr;
    ide_name_under_cursor = nullptr;
    if (ide_saved_command_state) session_command_state = ide_saved_command_state;
    if (session_log_choose_file == filedlg_choose_log) session_log_choose_file = nullptr;
    caption_fields_hook = nullptr;
    explorer_print_names = nullptr;
    ide_toolbar_remove();
}

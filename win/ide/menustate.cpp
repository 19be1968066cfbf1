// The menus' state before they open (see menustate.h): the window's facts, the shortcut texts,
// the GUI menus' rules and those of the forms' own File, Edit, Syntax and View menus.
//
// Routines: ide_init_menu_popup, menu_find_item (and menu_find_item_lookup), menu_show_shortcuts
// (MenuShortcutTable), menu_show_shortcut, menu_enable_all, ide_command_checked,
// menu_label_stop, menu_label_help, ide_session_busy.
#include "ide/popups/refactor.h"
#include "ide/menustate.h"
#include "ide/print.h"
#include "editor/tsmcolumn.h"

#include <cstdio>
#include <cstring>

#include "app.h"
#include "core/aplmain.h"
#include "editor/bywindow.h"
#include "editor/trace.h"
#include "editor/editrec.h"
#include "editor/gutter.h"
#include "editor/highlight.h"
#include "editor/editstatus.h"
#include "editor/wintable.h"
#include "gui/guiobj.h"
#include "gui/events/dq.h"
#include "gui/menus/menudraw.h"
#include "host/window/dialogbox.h"
#include "host/window/user.h"
#include "ide/idecommand.h"
#include "ide/ideoptions.h"
#include "session/actions.h"
#include "session/keytable.h"
#include "statuswin.h"
#include "editor/status.h"
#include "ide/dockmenu.h"
#include "ide/debugger.h"
#include "ide/docknode.h"
#include "ide/tokenpool.h"
#include "ide/langbar.h"
#include "ide/recentws.h"
#include "ide/spy.h"
#include "sysfns/syscmds/help.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"
#include "char_macros.h"
#include "dotnet/bridge.h"
#include "ide/sessionwnd.h"
#include "ide/traceform/formopen.h"
#include "oo/savechoice.h"
#include "oo/script.h"
#include "session/selection.h"

int ide_interpreter_busy, ide_session_paused;
bool (*ide_name_under_cursor)(uint64_t window, std::u16string *name, int *name_class, int32_t *lines);

namespace {

const int32_t MENU_LABEL_MAX = 255, MENU_LABEL_SPARE = 8;
const int32_t CMD_OBJ_STOP = 16670, CMD_OBJ_HELP = 16671, CMD_EDIT_MARKER = 16408, CMD_VIEW_MARKER = 16436,
              CMD_SYNTAX_MARKER = 16699, CMD_FILE_MARKER = 16387, CMD_OUTLINING = 16684, CMD_TREE_PANE = 16690,
              CMD_COMPILER_ERRORS = 16695, CMD_FIX_SCRIPT = 16534, CMD_FIX_SCRIPT2 = 16535,
              CMD_FUNCTION_LINES = 16673, CMD_AUTO_FORMAT = 1212, CMD_HIGHLIGHT = 1213, CMD_OPEN = 16411,
              CMD_REFORMAT = 16413, CMD_PRINT = 16449, CMD_PRINT_SETUP = 16450, CMD_LANGUAGE_BAR = 16672,
              CMD_OBJ_PROPS = 16442, CMD_OBJ_DELETE = 16402, CMD_OPEN_LINK = 16692, CMD_COPY_LINK = 16693,
              CMD_HELP = 17386, CMD_PRINT_FNS = 16490, CMD_OBJ_PRINT = 16491, CMD_EVENT_VIEWER = 16458,
              CMD_EXPOSE_SESSION = 1101, CMD_EXPOSE_ROOT = 1102, CMD_EXPOSE_GUI = 1104;

struct MenuFacts {
    int row = -1, kind = -1;
    int32_t object = 0;
    bool read_only = false, busy = false;
    int syntax = 0;
    bool can_undo = false, can_redo = false;
    Word gui_menu = 0;
    QwHwnd hwnd = 0;
};

MenuFacts menu_facts(uint64_t window, QwMenu menu) {
    MenuFacts f;
    f.hwnd = (QwHwnd)window;
    f.row = window ? jwm_index_of_hwnd((int32_t)window) : -1;
    f.kind = f.row >= 0 ? jwm_window_kind(f.row) : -1;
    f.object = f.row >= 0 ? jwm_object_kind_of_hwnd((int32_t)window) : 0;
    Word rec = f.row >= 0 ? jwm_record_word(f.row) : 0;
    if (f.kind > 0 && ws_is_block(rec)) {
        const Word *r = ws_ptr(rec);
        f.read_only = editrec_int(r, ER_READ_ONLY) != 0;
        f.syntax = editrec_int(r, ER_COLOURING);
        f.can_undo = f.kind == 2 && r[ER_UNDO] != 0;
        f.can_redo = f.kind == 2 && r[ER_REDO] != 0;
    } else if (f.kind == 0) {
        f.can_undo = f.can_redo = true;
    }
    f.busy = ide_session_busy(window);
    f.gui_menu = menu_object_of_handle(menu);
    return f;
}

bool tracer_or_read_only(const MenuFacts &f) { return f.kind == 1 || f.read_only; }
bool writable_editor(const MenuFacts &f) { return f.kind == 2 && !f.read_only; }

bool menu_has(QwMenu menu, int32_t id) { return menu_find_item(menu, id) != 0; }
void grey(QwMenu menu, int32_t id, bool off) {
    if (int32_t item = menu_find_item(menu, id)) qw_enable_menu_item(menu, (uint32_t)item, MF_BYCOMMAND | (off ? MF_GRAYED : MF_ENABLED));
}
void check(QwMenu menu, int32_t id, bool on) {
    if (int32_t item = menu_find_item(menu, id)) qw_check_menu_item(menu, (uint32_t)item, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}
// A GUI menu's items are the objects bound to the command.
void gui_grey(Word gui_menu, int32_t id, bool off) { session_menu_enable(gui_menu, id, off ? MF_GRAYED : MF_ENABLED); }
void gui_check(Word gui_menu, int32_t id, bool on) { session_menu_check(gui_menu, id, on ? 1 : 0); }

bool column_shown(const MenuFacts &f, int column) { return f.row >= 0 && !jedit_column_hidden(column, f.hwnd); }

void set_text(QwMenu menu, int32_t item, const char16_t *text) { qw_set_menu_item_text(menu, (uint32_t)item, MF_BYCOMMAND, text); }

struct MenuShortcut {
    int32_t id, code;
};
const MenuShortcut MenuShortcutTable[] = {
    {16393, -43}, {16394, -7},  {16395, -3},  {16404, -35}, {16405, -34}, {16406, -21},  {16407, -22},
    {16412, -25}, {16408, -32}, {16409, -33}, {16411, -31}, {16410, -30}, {16413, -28},  {16414, -37},
    {16415, -38}, {16436, -52}, {16649, -94}, {16650, -95}, {16651, -96}, {16652, -92},  {16655, -112},
    {16664, -97}, {16387, -51}, {16694, -111}, {16696, -113}, {16710, -113}, {16534, -103},
};

void show_shortcut_of(uint64_t window, QwMenu menu, IdeMenuLookup lookup, int32_t id) {
    for (const MenuShortcut &s : MenuShortcutTable)
        if (s.id == id)
            if (int32_t item = lookup(window, menu, s.id, s.code)) menu_show_shortcut(menu, s.code, item);
}

// The fix items' labels for the window's object: scripts by the initial-full-script option.
void relabel_fix_items(uint64_t window, QwMenu menu, IdeMenuLookup lookup, const MenuFacts &f) {
    if (app_preview) return;
    bool script = (f.object & 0x700) != 0;
    bool full = (f.kind == 1 ? ide_options.init_full_script_susp : ide_options.init_full_script_normal) != 0;
    const char16_t *fix = u"&Fix", *fix2 = u"Fix &script", *exit = u"E&xit (and Fix)", *exit2 = u"E&xit (and fix &script)";
    if (script) {
        fix = full ? u"Fix whole script" : u"Fix only functions";
        fix2 = full ? u"Fix only functions" : u"Fix whole script";
        exit = full ? u"E&xit (and fix whole script)" : u"E&xit (and fix only functions)";
        exit2 = full ? u"E&xit (and fix only functions)" : u"E&xit (and fix whole script)";
    }
    const std::pair<int32_t, const char16_t *> labels[] = {{16387, fix}, {16535, fix2}, {16394, exit}, {16534, exit2}};
    for (const auto &l : labels)
        if (int32_t item = lookup(window, menu, l.first, 0)) set_text(menu, item, l.second);
}

bool menu_label_format(std::u16string &label, const std::u16string &name, int32_t lines, bool with_lines) {
    char digits[16];
    snprintf(digits, sizeof digits, "%d", lines < 1 ? 1 : lines);
    std::u16string count(digits, digits + strlen(digits)), out;
    for (size_t i = 0; i < label.size(); i++) {
        if (label[i] != u'%') {
            out += label[i];
            continue;
        }
        char16_t c = i + 1 < label.size() ? label[i + 1] : 0;
        if (c == u's') out += name;
        else if (c == u'i' && with_lines) out += count;
        else return false;
        i++;
    }
    if ((int32_t)(label.size() + name.size()) + MENU_LABEL_SPARE > MENU_LABEL_MAX) return false;
    label = out;
    return true;
}

// The name under the cursor with its name class (0 when none).
int name_class_under_cursor(uint64_t window, std::u16string *name) {
    int name_class = 0;
    int32_t lines = 0;
    if (!ide_name_under_cursor || !ide_name_under_cursor(window, name, &name_class, &lines)) return 0;
    return name_class;
}

bool help_for_name(const std::u16string &name) {
    if (name.empty()) return false;
    std::u32string word(name.begin(), name.end());
    word.resize(std::min<size_t>(word.size(), HELP_TOPIC_MAX));
    int32_t id = 0;
    return help_classify(word.data(), &id) != 0;
}

// [ObjStop] and [ObjHelp] of a GUI menu: the label from the item's object; false (greyed) when it
// cannot be made.
bool relabel_object_item(uint64_t window, QwMenu menu, int32_t id) {
    int32_t item = menu_find_item(menu, id);
    if (!item) return true;
    std::u16string label = gui_object_find((Word)item) ? menu_item_caption((Word)item) : std::u16string();
    size_t tab = label.find(u'\t');
    if (tab != std::u16string::npos) label.resize(tab);
    if (label.empty()) label = id == CMD_OBJ_STOP ? u"Stop" : u"Help";
    if (label.size() > (size_t)MENU_LABEL_MAX) label.resize(MENU_LABEL_MAX);
    std::u16string name;
    int name_class = 0;
    int32_t lines = 0;
    bool have = ide_name_under_cursor && ide_name_under_cursor(window, &name, &name_class, &lines);
    if (!have || (id == CMD_OBJ_STOP && name_class != 3) || (id == CMD_OBJ_HELP && !help_for_name(name))) name.clear();
    bool ok = id == CMD_OBJ_STOP ? menu_label_stop(label, name, lines) : menu_label_help(label, name);
    set_text(menu, item, label.c_str());
    return ok;
}

// The docked windows listed at the end of the menu, for the main window (else the form).
void list_docked_windows(uint64_t window, QwMenu menu) {
    QwHwnd frame = sm_main_window ? sm_main_window : window ? qw_get_ancestor_root((QwHwnd)window) : 0;
    if (frame) dock_window_menu(frame, menu);
}

void gui_menu_rules(uint64_t window, QwMenu menu, const MenuFacts &f) {
    Word g = f.gui_menu;
    if (f.kind == 0) recent_ws_menu_add(menu);
    bool stop_ok = relabel_object_item(window, menu, CMD_OBJ_STOP), help_ok = relabel_object_item(window, menu, CMD_OBJ_HELP);
    menu_enable_all(g, menu, f.busy);
    for (int32_t id : {(int32_t)IDE_CMD_INTERRUPT, (int32_t)IDE_CMD_OFF, 16458, (int32_t)IDE_CMD_DISABLE_TRAPS, (int32_t)IDE_CMD_DISABLE_TRAPS_SUSP})
        gui_grey(g, id, false);
    debugger_menu_state((int32_t)g, menu);
    gui_check(g, IDE_CMD_DISABLE_TRAPS, ide_options.trap_flags & 1);
    gui_check(g, IDE_CMD_DISABLE_TRAPS_SUSP, ide_options.trap_flags & 2);
    gui_check(g, IDE_CMD_LINE_NUMBERS, column_shown(f, 2));
    gui_check(g, CMD_LANGUAGE_BAR, langbar_window() != 0);
    if (menu_has(menu, IDE_CMD_CLOSE_ALL)) list_docked_windows(window, menu);
    if (f.busy) return;
    gui_grey(g, IDE_CMD_WSSAVE, tracer_or_read_only(f));
    gui_grey(g, IDE_CMD_CLOSE_APP_DOMAIN, !bridge_in_use());
    gui_grey(g, 16664, f.kind != 2);
    gui_grey(g, CMD_OBJ_STOP, !stop_ok);
    gui_grey(g, CMD_OBJ_HELP, !help_ok);
    std::u16string name;
    int name_class = name_class_under_cursor(window, &name);
    gui_grey(g, CMD_OBJ_PROPS, name_class == 0);
    gui_grey(g, CMD_OBJ_DELETE, name_class == 0);
    gui_grey(g, CMD_OPEN_LINK, url_track.text.empty());
    gui_grey(g, CMD_COPY_LINK, url_track.text.empty());
    gui_grey(g, CMD_HELP, !help_for_name(name));
    gui_grey(g, 16424, false);
    gui_grey(g, 16395, tracer_or_read_only(f));
    if (f.kind == 1) gui_grey(g, IDE_CMD_EXIT, jwm_traced_window() != f.row);
    gui_grey(g, IDE_CMD_CUT, false);
    gui_grey(g, IDE_CMD_CLOSE_ALL, !jwm_table() || jwm_state.count < 2);
    gui_grey(g, 16452, true);
    gui_grey(g, 16453, true);
    gui_grey(g, CMD_REFORMAT, !writable_editor(f));
    gui_grey(g, CMD_OPEN, !writable_editor(f));
    gui_grey(g, IDE_CMD_UNDO, !f.can_undo);
    gui_grey(g, IDE_CMD_REDO, !f.can_redo);
    gui_grey(g, IDE_CMD_REPLACE, tracer_or_read_only(f));
    for (int32_t id : {16488, 16489, 16437}) gui_grey(g, id, ide_printing != 0);
    gui_grey(g, CMD_PRINT_FNS, ide_printing != 0 || !print_space_has_functions());
    gui_grey(g, CMD_OBJ_PRINT, ide_printing != 0 || name_class == 0);  // printable: a named object
    gui_check(g, IDE_CMD_STATUS, status_window != 0);
    gui_check(g, CMD_EVENT_VIEWER, spy_state.window != 0);
    int32_t expose = ide_expose_flags();
    gui_check(g, CMD_EXPOSE_ROOT, expose & 2);
    gui_check(g, CMD_EXPOSE_SESSION, expose & 1);
    gui_check(g, CMD_EXPOSE_GUI, expose & 4);
}

void resource_menu_rules(uint64_t window, QwMenu menu, IdeMenuLookup lookup, const MenuFacts &f) {
    if (menu_has(menu, REFACTOR_ADD_FIELD) || menu_has(menu, REFACTOR_CLASS_SELECTOR)) refactor_menu_state((QwHwnd)window, menu);
    if (menu_has(menu, CMD_SYNTAX_MARKER))
        for (int32_t s = 0; s < 4; s++) check(menu, IDE_CMD_SYNTAX_NOTHING + s, f.syntax == s);
    if (menu_has(menu, CMD_FILE_MARKER)) {
        menu_enable_all(0, menu, f.busy);
        if (f.busy) return;
        grey(menu, IDE_CMD_WSSAVE, tracer_or_read_only(f));
        grey(menu, 16393, f.kind == 2 || f.read_only);
        grey(menu, 16395, !writable_editor(f));
        if (f.kind == 1) grey(menu, IDE_CMD_EXIT, jwm_traced_window() != f.row);
        grey(menu, CMD_PRINT, ide_printing != 0);
        grey(menu, CMD_PRINT_SETUP, ide_printing != 0);
    }
    if (menu_has(menu, CMD_EDIT_MARKER)) {
        menu_enable_all(0, menu, tracer_or_read_only(f) || f.busy);
        if (f.busy) return;
        grey(menu, IDE_CMD_CUT, tracer_or_read_only(f));
        grey(menu, CMD_REFORMAT, !writable_editor(f));
        const TextSelection *selected = f.hwnd ? sel_get(f.hwnd) : nullptr;
        grey(menu, IDE_CMD_COPY, !selected || sel_empty(selected));
        if (int32_t undo = menu_find_item(menu, IDE_CMD_UNDO)) set_text(menu, undo, f.kind ? u"&Undo" : u"&Back");
        if (int32_t redo = menu_find_item(menu, IDE_CMD_REDO)) set_text(menu, redo, f.kind ? u"&Redo" : u"&Fwd");
        show_shortcut_of(window, menu, lookup, IDE_CMD_UNDO);
        show_shortcut_of(window, menu, lookup, IDE_CMD_REDO);
        grey(menu, IDE_CMD_UNDO, !f.can_undo);
        grey(menu, IDE_CMD_REDO, !f.can_redo);
        grey(menu, CMD_OPEN, !writable_editor(f));
        grey(menu, IDE_CMD_REPLACE, tracer_or_read_only(f));
        grey(menu, IDE_CMD_FIND, false);
        check(menu, CMD_AUTO_FORMAT, auto_format_scripts(-1) != 0);
        check(menu, CMD_HIGHLIGHT, highlight_search_matches(-1) != 0);
        grey(menu, CMD_HIGHLIGHT, f.syntax != 0);
    }
    if (menu_has(menu, CMD_VIEW_MARKER)) {
        menu_enable_all(0, menu, f.busy);
        check(menu, CMD_VIEW_MARKER, column_shown(f, 2));
        bool script = (f.object & 0x700) != 0;
        grey(menu, CMD_FUNCTION_LINES, !script);
        check(menu, CMD_FUNCTION_LINES, script && column_shown(f, 6));
    }
    if (menu_has(menu, CMD_OUTLINING)) {
        bool shown = column_shown(f, 3);
        check(menu, CMD_OUTLINING, shown);
        for (int32_t id : {16685, 16686, 16688}) grey(menu, id, !shown);
    }
    if (menu_has(menu, CMD_COMPILER_ERRORS)) check(menu, CMD_COMPILER_ERRORS, column_shown(f, 7));
    if (menu_has(menu, IDE_CMD_TSM_TRACE))
        tsm_check_menu(menu);
    if (menu_has(menu, CMD_FIX_SCRIPT)) {
        bool class_script = (f.object & 0x300) == 0x300;
        grey(menu, CMD_FIX_SCRIPT, !class_script);
        grey(menu, CMD_FIX_SCRIPT2, !class_script);
    }
    if (menu_has(menu, CMD_TREE_PANE)) {
        QwHwnd form = window ? trace_text_window_form((QwHwnd)window) : 0;
        check(menu, CMD_TREE_PANE, form && qw_get_dlg_item(form, TRACE_TREE_ID) != 0);
    }
    // The remembered answer on closing a window linked to a source file.
    if (menu_has(menu, SAVE_ITEM_ASK)) {
        char16_t file[SCRIPT_NAME_MAX + 1];
        save_choice_menu_state(menu, jedit_linked_file16(f.row, file) ? file : nullptr);
    }
    if (menu_has(menu, IDE_CMD_CLOSE_ALL)) list_docked_windows(window, menu);
    // The session's built-in bar stands in for the session's own menus: the windows it shows and
    // hides are ticked while they exist.
    check(menu, IDE_CMD_STATUS, status_window != 0);
    check(menu, CMD_EVENT_VIEWER, spy_state.window != 0);
    check(menu, CMD_LANGUAGE_BAR, langbar_window() != 0);
    check(menu, IDE_CMD_EXPLORER, ide_command_checked(IDE_CMD_EXPLORER) == 1);
}

}  // namespace

int32_t menu_find_item(QwMenu menu, int32_t id) {
    for (int i = qw_get_menu_item_count(menu); i-- > 0;) {
        int64_t item = qw_get_menu_item_id(menu, i);
        if (item <= 0) continue;
        if (item == id || (gui_object_find((Word)item) && gui_object_command_id((Word)item) == id)) return (int32_t)item;
    }
    return 0;
}

int32_t menu_find_item_lookup(uint64_t, QwMenu menu, int32_t command, int32_t) { return menu_find_item(menu, command); }

void menu_show_shortcut(QwMenu menu, int32_t code, int32_t item) {
    const char16_t *key = kbd_code_key_text(code, 3);
    if (!key || str16_casecmp(key, u"(none)") == 0) return;
    char16_t text[256] = {};
    qw_get_menu_string(menu, (uint32_t)item, text, 256, MF_BYCOMMAND);
    std::u16string s(text);
    size_t tab = s.find(u'\t');
    if (tab != std::u16string::npos) s.resize(tab);
    s += u'\t';
    s += key;
    set_text(menu, item, s.c_str());
}

void menu_show_shortcuts(uint64_t window, QwMenu menu, IdeMenuLookup lookup) {
    relabel_fix_items(window, menu, lookup, menu_facts(window, menu));
    for (const MenuShortcut &s : MenuShortcutTable)
        if (int32_t item = lookup(window, menu, s.id, s.code)) menu_show_shortcut(menu, s.code, item);
}

void menu_enable_all(Word gui_menu, QwMenu menu, bool grey_all) {
    for (int i = 0, n = qw_get_menu_item_count(menu); i < n; i++) {
        bool off = grey_all;
        if (!grey_all && gui_menu) {
            int64_t item = qw_get_menu_item_id(menu, i);
            uint8_t *r = item > 0 ? gui_object_find((Word)item) : nullptr;
            off = r && !(gui_rec_flags(r) & GF_ACTIVE);
        }
        qw_enable_menu_item(menu, (uint32_t)i, MF_BYPOSITION | (off ? MF_GRAYED : MF_ENABLED));
    }
}

int32_t ide_command_checked(int32_t id) {
    switch (id) {
    case IDE_CMD_TOOLS_SHOW: return 1;
    case IDE_CMD_EXPLORER: return jwm_explorer_hwnd != 0;
    case IDE_CMD_AUTO_STATUS: return ide_options.show_status_on_error != 0;
    case IDE_CMD_TOKEN_POOL: return tpool_window != 0;
    case IDE_CMD_DEBUGGER: case IDE_CMD_STACK: case IDE_CMD_THREADS: {  // their panes are not here: none is ever shown
        const uint32_t kinds[] = {DOCK_ID_DEBUGGER, DOCK_ID_SISTACK, DOCK_ID_THREADS};
        DockNode *node = dock_find(kinds[id == IDE_CMD_DEBUGGER ? 0 : id == IDE_CMD_STACK ? 1 : 2]);
        return node && dock_window_of(node) ? 1 : 0;
    }
    default: return -1;
    }
}

bool menu_label_stop(std::u16string &label, const std::u16string &name, int32_t lines) {
    return menu_label_format(label, name, lines, true);
}

bool menu_label_help(std::u16string &label, const std::u16string &name) { return menu_label_format(label, name, 0, false); }

bool ide_session_busy(uint64_t window) {
    int row = window ? jwm_index_of_hwnd((int32_t)window) : -1;
    if (row >= 0 && jwm_window_kind(row) == 2 && jedit_editor_call_word((int32_t)window)) return false;
    if (ide_interpreter_busy || interp_flags[IFB_LINE_STARTED]) return true;  // a line runs
    // With other threads, busy unless one waits at the session for input.
    if (thread_count() > 1) return !threads_any_at_session(0, 0);
    return false;
}

void ide_init_menu_popup(uint64_t window, QwMenu menu, IdeMenuLookup lookup) {
    if (!menu) return;
    if (!lookup) lookup = menu_find_item_lookup;
    MenuFacts f = menu_facts(window, menu);
    menu_show_shortcuts(window, menu, lookup);
    if (ide_printing) {
        menu_enable_all(0, menu, true);
        return;
    }
    if (ide_session_paused) {
        menu_enable_all(0, menu, true);
        if (f.gui_menu) gui_grey(f.gui_menu, IDE_CMD_INTERRUPT, false);
        return;
    }
    if (f.gui_menu) gui_menu_rules(window, menu, f);
    else resource_menu_rules(window, menu, lookup, f);
}

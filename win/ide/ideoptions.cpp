// The IDE options record, its reading at start-up and after the configuration sheet, and the
// three questions the IDE asks of it (see ideoptions.h).
#include "ide/ideoptions.h"

#include <cstdio>

#include "app.h"
#include "char_macros.h"
#include "config.h"
#include "host/window/dialogs.h"
#include "ide/configtable.h"
#include "names/siwalk.h"
#include "remote/link.h"

const IdeOptions IDE_OPTIONS_INITIAL = {
    4, 34, 1, 1, 0, 16, 1, 1, 1,  // TabStops … WrapSearchMsgBox
    0, 0, 0, 1,                   // the confirmations
    1, 0, 2,                      // ShowStatusOnError, auto_pw, TrapFlags
    1, 0, 0, 1, 0, 0,             // DockableEditWindows … SkipLines (SingleTrace 1)
    1, 1, 0, 0, 1, 0,             // StatusOnEdit … Editor\InitFullScriptSusp
    1, 500, 1,                    // value tips, URLHighlight
    1, 1, 1, 10, 3, 32, 1, 0,     // autocomplete
    0, 0, 0, 0, 0, 0,             // autocomplete keys
    1, 0,                         // UseExternalHelp, Threads\Flags
};
IdeOptions ide_options = IDE_OPTIONS_INITIAL;

int (*ide_remote_enabled)() = remote_session_wanted;
int (*ide_remote_connected)() = remote_link_up;
int32_t ide_windows_open;

namespace {

const int32_t IDE_WINDOWS_MAX = 256;  // the window table's rows
const char16_t PRODUCT_TITLE[] = u"Quorva Marlix-64";

// How one option is read: by its row's key and default (name null), or by a name of its own
// with its default; adjust, when given, turns the value read into the option's value.
struct IdeOptionRead {
    const char16_t *name;
    int32_t control;
    int32_t dflt;
    int32_t IdeOptions::*field;
    int32_t (*adjust)(int32_t value);
};

int32_t ide_code_e_magnitude(int32_t v) { return v == -1 ? -1 : v < 3 ? 2 : v > 34 ? 34 : v; }
// Read after ClassicMode: without it the stored position counts for nothing.
int32_t ide_save_position(int32_t v) { return ide_options.classic_mode ? v != 0 : 0; }
int32_t ide_single_trace(int32_t v) { return ide_remote_enabled && ide_remote_enabled() ? 1 : v; }
// Bits 0 and 1 choose one of four line-stepping routines.
int32_t ide_skip_lines(int32_t v) { return v & 3; }

using O = IdeOptions;
const IdeOptionRead IdeOptionReadTable[] = {
    {nullptr, 204, 0, &O::tab_stops, nullptr},
    {nullptr, 213, 0, &O::code_e_magnitude, ide_code_e_magnitude},
    {nullptr, 212, 0, &O::auto_format, nullptr},
    {nullptr, 203, 0, &O::auto_indent, nullptr},
    {nullptr, 201, 0, &O::trace_on_error, nullptr},
    {nullptr, 202, 0, &O::trace_level_warn, nullptr},
    {nullptr, 211, 0, &O::double_click_edit, nullptr},
    {nullptr, 216, 0, &O::wrap_search, nullptr},
    {nullptr, 217, 0, &O::wrap_search_msgbox, nullptr},
    {nullptr, 207, 0, &O::confirm_close, nullptr},
    {nullptr, 209, 0, &O::confirm_abort, nullptr},
    {nullptr, 208, 0, &O::confirm_fix, nullptr},
    {nullptr, 215, 0, &O::confirm_closeall, nullptr},
    {u"ShowStatusOnError", 0, 1, &O::show_status_on_error, nullptr},
    {u"auto_pw", 0, 0, &O::auto_pw, nullptr},
    {u"TrapFlags", 0, 2, &O::trap_flags, nullptr},
    {nullptr, 166, 0, &O::dockable_edit_windows, nullptr},
    {nullptr, 147, 0, &O::classic_mode, nullptr},
    {nullptr, 148, 0, &O::classic_mode_save_position, ide_save_position},
    {nullptr, 145, 0, &O::single_trace, ide_single_trace},
    {nullptr, 150, 0, &O::add_class_headers, nullptr},
    {u"SkipLines", 0, 0, &O::skip_lines, ide_skip_lines},
    {nullptr, 167, 0, &O::status_on_edit, nullptr},
    {nullptr, 224, 0, &O::toolbars_on_edit, nullptr},
    {nullptr, 225, 0, &O::rulers_on_edit, nullptr},
    {nullptr, 168, 0, &O::unicode_to_clipboard, nullptr},
    {u"Editor\\InitFullScriptNormal", 0, 1, &O::init_full_script_normal, nullptr},
    {u"Editor\\InitFullScriptSusp", 0, 0, &O::init_full_script_susp, nullptr},
    {nullptr, 420, 0, &O::value_tips_enabled, nullptr},
    {nullptr, 421, 0, &O::value_tips_delay, nullptr},
    {nullptr, 452, 0, &O::url_highlight, nullptr},
    {nullptr, 400, 0, &O::ac_enabled, nullptr},
    {nullptr, 401, 0, &O::ac_prefix_size, nullptr},
    {nullptr, 402, 0, &O::ac_history, nullptr},
    {nullptr, 403, 0, &O::ac_history_size, nullptr},
    {nullptr, 404, 0, &O::ac_rows, nullptr},
    {nullptr, 405, 0, &O::ac_cols, nullptr},
    {nullptr, 406, 0, &O::ac_show_files, nullptr},
    {nullptr, 413, 0, &O::ac_show_input, nullptr},
    {nullptr, 407, 0, &O::ac_complete_key1, nullptr},
    {nullptr, 408, 0, &O::ac_complete_key2, nullptr},
    {nullptr, 409, 0, &O::ac_cancel_key1, nullptr},
    {nullptr, 410, 0, &O::ac_cancel_key2, nullptr},
    {nullptr, 411, 0, &O::ac_common_key1, nullptr},
    {nullptr, 412, 0, &O::ac_eval_key1, nullptr},
    {nullptr, 802, 0, &O::use_external_help, nullptr},
};

// Counts a level of the state indicator.
int ide_count_level(SiLevel *, void *user) {
    ++*static_cast<uint32_t *>(user);
    return 1;
}

// A message box over the session about a stack of depth levels: the text's first line names
// the depth, second follows it.
int32_t ide_trace_stack_box(uint32_t depth, const char *second, uint32_t type) {
    char text[160];
    snprintf(text, sizeof text, "The current trace stack is %u levels deep.\n%s", depth, second);
    char16_t wide[160];
    str8_to_16_copy(wide, reinterpret_cast<const uint8_t *>(text));
    return qw_message_box(0, wide, PRODUCT_TITLE, type);
}

}  // namespace

void config_read_options() {
    for (const IdeOptionRead &r : IdeOptionReadTable) {
        int32_t v = r.name ? config_value_int(r.name, r.dflt) : config_int_by_id(r.control);
        ide_options.*r.field = r.adjust ? r.adjust(v) : v;
    }
    // StatusOnEdit goes to every editor window, and the autocomplete settings to every window
    // of the thread, once the window table and the autocomplete keep them; until then the
    // record is all there is.
}

void ide_options_init(int at_startup) {
    // The recent-file list is loaded here (its length from files\file_stack_size) once the
    // IDE keeps one; at_startup is for it.
    (void)at_startup;
    ide_options.thread_flags = config_value_int(u"Threads\\Flags", 0);
    config_read_options();
}

int32_t classic_session_on_top() {
    return ide_options.classic_mode && config_value_int(u"SessionOnTop", 0) != 0;
}

int32_t focus_trace_on_error() { return config_value_int(u"Focus_trace_on_error", 0); }

int32_t trace_stack_confirm() {
    if (!ide_options.trace_on_error) return 0;
    if (app_runtime || (app_bound_flags & BF_QUIET)) return 0;  // no IDE windows here
    uint32_t depth = 0;
    si_walk(ide_count_level, ide_count_level, nullptr, &depth);
    if (depth <= (uint32_t)ide_options.trace_level_warn) return 1;
    if (ide_remote_connected && ide_remote_connected()) return 0;
    int64_t needed = ide_options.single_trace ? 1 : depth;
    if (ide_windows_open + needed >= IDE_WINDOWS_MAX) {
        ide_trace_stack_box(depth, "This many windows cannot be opened as a trace stack.", MB_OK);
        return 0;
    }
    if (ide_options.single_trace) return 1;
    return ide_trace_stack_box(depth, "Do you want to open all the trace windows?", MB_YESNO) ==
           IDYES;
}

// The development environment's behaviour options: one process-wide record that the session,
// the editor, the tracer, the tool windows and the interpreter (TrapFlags, the code-text
// exponent magnitude, TabStops, AutoFormat) consult. It holds its initial values from process
// start until ide_options_init reads the settings through the full chain (config_value), and
// is read again whenever the configuration sheet is accepted. A setting that is absent or empty
// gives its default; any other text is read as a base-10 integer (leading blanks and a sign,
// up to the first non-digit). Nothing is reported and nothing raises.
//
// Routines: ide_options (TabStops, APL_CODE_E_MAGNITUDE, TrapFlags, AutoFormat and the rest) with
// its initial values IDE_OPTIONS_INITIAL; ide_options_init (from startup_params_read) and
// config_read_options; classic_session_on_top, focus_trace_on_error, trace_stack_confirm; the
// remote link's questions ide_remote_enabled and ide_remote_connected (the link's
// remote_session_wanted and remote_link_up, replaceable by tests); the stand-in ide_windows_open
// until the window table counts.
#pragma once

#include <cstdint>

struct IdeOptions {
    int32_t tab_stops;                 // TabStops: blanks per indentation level
    int32_t code_e_magnitude;          // APL_CODE_E_MAGNITUDE: -1, or 2 to 34 (I-beam 10)
    int32_t auto_format;               // AutoFormat
    int32_t auto_indent;               // AutoIndent
    int32_t trace_on_error;            // Trace_on_error
    int32_t trace_level_warn;          // Trace_level_warn: deeper stacks ask first
    int32_t double_click_edit;         // DoubleClickEdit
    int32_t wrap_search;               // WrapSearch
    int32_t wrap_search_msgbox;        // WrapSearchMsgBox
    int32_t confirm_close;             // confirm_close
    int32_t confirm_abort;             // confirm_abort
    int32_t confirm_fix;               // confirm_fix
    int32_t confirm_closeall;          // confirm_closeall
    int32_t show_status_on_error;      // ShowStatusOnError
    int32_t auto_pw;                   // auto_pw
    int32_t trap_flags;                // TrapFlags: bits 0 and 1 (I-beam 600)
    int32_t dockable_edit_windows;     // DockableEditWindows
    int32_t classic_mode;              // ClassicMode
    int32_t classic_mode_save_position;  // ClassicModeSavePosition: 0 unless ClassicMode
    int32_t single_trace;              // SingleTrace: 1 while the remote IDE is enabled
    int32_t add_class_headers;         // AddClassHeaders
    int32_t skip_lines;                // SkipLines: 0 to 3, the line-stepping routine
    int32_t status_on_edit;            // StatusOnEdit
    int32_t toolbars_on_edit;          // ToolBarsOnEdit
    int32_t rulers_on_edit;            // RulersOnEdit
    int32_t unicode_to_clipboard;      // UnicodeToClipboard
    int32_t init_full_script_normal;   // Editor\InitFullScriptNormal
    int32_t init_full_script_susp;     // Editor\InitFullScriptSusp
    int32_t value_tips_enabled;        // ValueTips\Enabled
    int32_t value_tips_delay;          // ValueTips\Delay
    int32_t url_highlight;             // URLHighlight
    // The autocomplete settings, handed on together in this order.
    int32_t ac_enabled, ac_prefix_size, ac_history, ac_history_size, ac_rows, ac_cols,
        ac_show_files, ac_show_input;
    // The autocomplete keys.
    int32_t ac_complete_key1, ac_complete_key2, ac_cancel_key1, ac_cancel_key2, ac_common_key1,
        ac_eval_key1;
    int32_t use_external_help;         // UseExternalHelp
    int32_t thread_flags;              // Threads\Flags: read with the recent-file list
};

// The values from process start until the first read: the defaults, but SingleTrace 1.
extern const IdeOptions IDE_OPTIONS_INITIAL;
extern IdeOptions ide_options;

// At start-up: the recent-file list (none yet), Threads\Flags, then config_read_options.
void ide_options_init(int at_startup);
// Reads every option (but Threads\Flags and those read on use) in the record's order.
void config_read_options();

// 1 when ClassicMode is on and the setting SessionOnTop (read now) is nonzero, else 0.
int32_t classic_session_on_top();
// The setting Focus_trace_on_error, read on each call (0 when absent or empty).
int32_t focus_trace_on_error();
// 1 when the trace windows of the current state indicator are to be opened: always 0 in a
// quiet runtime, without Trace_on_error or with the remote IDE connected; 1 up to
// Trace_level_warn levels; deeper, asks (or says the windows cannot all be opened).
int32_t trace_stack_confirm();

// The remote link: whether the remote IDE is enabled and whether it is connected (null:
// neither); remote_session_wanted and remote_link_up unless tests set them.
extern int (*ide_remote_enabled)();
extern int (*ide_remote_connected)();
// The number of IDE windows open now, until the window table counts them.
extern int32_t ide_windows_open;

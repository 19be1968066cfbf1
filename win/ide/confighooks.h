// The hooks of the configuration sheet's rows: the controls that follow a check box
// (SingleTrace, ClassicMode, ValueTips, AutoDPI, the log file), the DMX output bits kept in two
// boxes, the store location shown read-only, and the hooks that do nothing.
//
// Routines: config_hooks_install (the rows' hook fields filled while the sheet is open),
// config_hooks_remove, opt_single_trace_hook,
// opt_classic_mode_hook, opt_value_tips_hook, opt_dmx_hook, opt_pixel_type_enable,
// opt_log_file_hook, opt_inifile_show, opt_auto_pw_changed, opt_file_browse, opt_full_script_hook,
// opt_keyboard_layout_hook, opt_dotnet_config_hook and config_file_write, saved_responses_init and saved_responses_command, the printing pages'
// opt_print_page_hook; the rows kept through hooks (opt_special_rows_load, opt_special_row_save).
#pragma once

#include <string>

#include "host/window/user.h"
#include "ide/configtable.h"

void config_hooks_install();
// The hook fields emptied again (the sheet has closed).
void config_hooks_remove();
// The Saved Responses page's list: its Title column and the values under Confirmations.
void saved_responses_init(QwHwnd page);
// The rows loaded and saved through their hooks: SkipLines in boxes 149 (bit 0) and 151 (bit 1),
// never under their own keys; QUORVA_PIXEL_TYPE (227) checked when it reads "ScaledPixel" in any
// case, stored as that text, deleted when unchecked (in a quiet runtime too, where the store
// refuses every other change).
void opt_special_rows_load();
// True when the row was one of them (then saved here).
bool opt_special_row_save(ConfigOptionRow &row, bool quiet);
// The .NET configuration file: the program's own path with ".config" (tests: the hook's path).
extern std::u16string (*opt_dotnet_config_path_hook)();
std::u16string opt_dotnet_config_path();
// OK with DotNetUseConfig (702) changed: an existing file replaced only when the user agrees
// ("IgnoreConfigFileOverwrite" remembers it); with checked, field 701's text written (UTF-8, at
// most 2048 bytes) and removed again when writing fails.
void config_file_write(uint64_t page, bool checked);

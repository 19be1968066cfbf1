// The hooks of the configuration sheet's rows: the controls that follow a check box
// (SingleTrace, ClassicMode, ValueTips, AutoDPI, the log file), the DMX output bits kept in two
// boxes, the store location shown read-only, and the hooks that do nothing.
//
// Routines: config_hooks_install (the rows' hook fields filled), opt_single_trace_hook,
// opt_classic_mode_hook, opt_value_tips_hook, opt_dmx_hook, opt_pixel_type_enable,
// opt_log_file_hook, opt_inifile_show.
#pragma once

#include "ide/configtable.h"

void config_hooks_install();

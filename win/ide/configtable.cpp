// The option rows of the configuration sheet (see configtable.h) and their lookups.
#include "ide/configtable.h"

#include "config.h"

namespace {

const uint32_t A = OPT_AT_ONCE, P = OPT_PLAIN_FRAME;

// A row as the table lists it: nothing changed, no value, no hook yet.
constexpr ConfigOptionRow row(int32_t control, const char16_t *key, int32_t type, int32_t minimum,
                              int32_t maximum, int32_t dflt, uint32_t options,
                              uint64_t dependents = 0) {
    return {control, key, type, minimum, maximum, dflt, 0, 0, options, nullptr, dependents};
}

}  // namespace

// Unsized here: a row too many or too few conflicts with the header's count.
ConfigOptionRow ConfigOptionTable[] = {
    row(213, u"APL_CODE_E_MAGNITUDE", COT_INT, 2, 34, 34, 0),
    row(125, u"maxws", COT_TEXT, 4096, 0, 262144, 0),  // a size: the minimum is in KB
    row(162, u"wspath", COT_TEXT, 0, 0, 0, A),
    row(127, u"aplnid", COT_INT, 0, 65535, 0, 0),
    row(129, u"session_rows", COT_INT, 0, 1000, 0, 0),
    row(130, u"session_cols", COT_INT, 0, 1000, 0, 0),
    row(131, u"edit_rows", COT_INT, 2, 1000, 10, 0),
    row(132, u"edit_cols", COT_INT, 16, 1000, 60, 0),
    row(133, u"edit_first_x", COT_INT, 0, 1000, 0, A),
    row(134, u"edit_first_y", COT_INT, 0, 1000, 0, A),
    row(135, u"edit_offset_x", COT_INT, -1000, 1000, 3, A),
    row(136, u"edit_offset_y", COT_INT, -1000, 1000, 3, A),
    row(137, u"sm_rows", COT_INT, 0, 1000, 25, 0),
    row(138, u"sm_cols", COT_INT, 0, 1000, 79, 0),
    row(139, u"trace_rows", COT_INT, 0, 1000, 0, 0),
    row(140, u"trace_cols", COT_INT, 0, 1000, 0, 0),
    row(141, u"trace_first_x", COT_INT, 0, 1000, 0, A),
    row(142, u"trace_first_y", COT_INT, 0, 1000, 0, A),
    row(143, u"trace_offset_x", COT_INT, -1000, 1000, 3, A),
    row(144, u"trace_offset_y", COT_INT, -1000, 1000, 3, A),
    row(149, u"skip1", COT_CHECK, 0, 0, 1, A),  // SkipLines bit 0, through its hook
    row(151, u"skip2", COT_CHECK, 0, 0, 1, A),  // SkipLines bit 1, through its hook
    row(150, u"AddClassHeaders", COT_CHECK, 0, 0, 0, A),
    row(160, u"AutoTrace", COT_CHECK, 0, 0, 1, A),
    row(145, u"SingleTrace", COT_CHECK, 0, 0, 0, A),
    row(147, u"ClassicMode", COT_CHECK, 0, 0, 0, A),
    row(148, u"ClassicModeSavePosition", COT_CHECK, 0, 0, 0, A),
    row(167, u"StatusOnEdit", COT_CHECK, 0, 0, 1, A),
    row(224, u"ToolBarsOnEdit", COT_CHECK, 0, 0, 1, A),
    row(225, u"RulersOnEdit", COT_CHECK, 0, 0, 0, A),
    row(121, u"lines_on_functions", COT_CHECK, 0, 0, 0, A),
    row(178, u"qcmd_timeout", COT_INT, 0, 32767, 5000, 0),
    row(179, u"files\\file_stack_size", COT_INT, 0, 256, 10, 0),
    row(420, u"ValueTips\\Enabled", COT_CHECK, 0, 0, 1, A),
    row(421, u"ValueTips\\Delay", COT_INT, 0, 9999, 500, A),
    row(422, u"ValueTips\\ColorScheme", COT_COMBO, 0, 0, 0, A | P),
    row(450, u"XPLookAndFeel", COT_CHECK, 0, 0, 1, 0, 1),
    row(800, u"DMXOutputOnError", COT_HOOK, 0, 3, 0, 0),
    row(801, u"", COT_CHECK, 0, 0, 0, 0),
    row(802, u"UseExternalHelp", COT_CHECK, 0, 0, 1, A, 1),
    row(803, u"ExternalHelpURL", COT_TEXT, 0, 0, 0, 0),
    row(452, u"URLHighlight", COT_CHECK, 0, 0, 1, A),
    row(180, u"inifile", COT_TEXT, 0, 0, 0, 0),
    row(161, u"aplk", COT_TEXT, 0, 0, 0, P),
    row(165, u"aplt", COT_TEXT, 0, 0, 0, P),
    row(163, u"aplkeys", COT_TEXT, 0, 0, 0, P),
    row(164, u"apltrans", COT_TEXT, 0, 0, 0, P),
    row(170, u"default_io", COT_BOOL_EDIT, 0, 1, 1, 0),
    row(171, u"default_ml", COT_INT, 0, 3, 1, 0),
    row(172, u"default_pp", COT_INT, 1, 34, 10, 0),
    row(173, u"default_pw", COT_INT, 42, 32767, 76, 0),
    row(221, u"auto_pw", COT_CHECK, 0, 0, 0, A),
    row(176, u"default_rtl", COT_INT, 0, 32767, 0, 0),
    row(175, u"default_div", COT_BOOL_EDIT, 0, 1, 0, 0),
    row(182, u"default_fr", COT_INT, 645, 1287, 645, 0),
    row(177, u"session_file", COT_FILE, 0, 0, 0, 0),
    row(181, u"", COT_CHECK, 0, 0, 1, 0),
    row(200, u"Lose Trace windows on branch", COT_CHECK, 0, 0, 0, A),
    row(201, u"Trace_on_error", COT_CHECK, 0, 0, 0, A),
    row(202, u"Trace_level_warn", COT_INT, 0, 255, 16, A),
    row(214, u"SessionOnTop", COT_CHECK, 0, 0, 0, A),
    row(203, u"AutoIndent", COT_CHECK, 0, 0, 1, A),
    row(212, u"AutoFormat", COT_CHECK, 0, 0, 1, A),
    row(166, u"DockableEditWindows", COT_CHECK, 0, 0, 1, A),
    row(204, u"TabStops", COT_INT, 1, 32, 4, A),
    row(211, u"DoubleClickEdit", COT_CHECK, 0, 0, 1, A),
    row(216, u"WrapSearch", COT_CHECK, 0, 0, 1, A),
    row(217, u"WrapSearchMsgBox", COT_CHECK, 0, 0, 1, A),
    row(207, u"confirm_close", COT_CHECK, 0, 0, 0, A),
    row(208, u"confirm_fix", COT_CHECK, 0, 0, 0, A),
    row(209, u"confirm_abort", COT_CHECK, 0, 0, 0, A),
    row(215, u"confirm_closeall", COT_CHECK, 0, 0, 1, A),
    row(210, u"confirm_session_delete", COT_CHECK, 0, 0, 1, A),
    row(168, u"UnicodeToClipboard", COT_CHECK, 0, 0, 0, A),
    row(1102, u"PropertyExposeRoot", COT_CHECK, 0, 0, 0, 0),
    row(1101, u"PropertyExposeSe", COT_CHECK, 0, 0, 0, 0),
    row(1104, u"PropertyExposeGui", COT_CHECK, 0, 0, 0, 0),
    row(128, u"", COT_NONE, 0, 0, 0, A),
    row(220, u"", COT_NONE, 0, 0, 0, A),
    row(264, u"", COT_NONE, 0, 0, 0, A),
    row(265, u"", COT_NONE, 0, 0, 0, A),
    row(266, u"", COT_NONE, 0, 0, 0, A),
    row(2, u"", COT_NONE, 0, 0, 0, A),
    row(1, u"", COT_NONE, 0, 0, 0, A),
    row(240, u"Printing\\SchemeName", COT_TEXT, 0, 0, 0, A | P),
    row(286, u"Printing\\LineNumsFns", COT_CHECK, 0, 0, 0, A),
    row(287, u"Printing\\LineNumsVars", COT_CHECK, 0, 0, 0, A),
    row(243, u"Printing\\InColour", COT_CHECK, 0, 0, 0, A),
    row(246, u"", COT_NONE, 0, 0, 0, A),
    row(267, u"Printing\\UseMargins", COT_CHECK, 0, 0, 0, A),
    row(249, u"Printing\\MarginLeft", COT_DECIMAL, 0, 1000, 0, A),
    row(251, u"Printing\\MarginRight", COT_DECIMAL, 0, 1000, 0, A),
    row(253, u"Printing\\MarginTop", COT_DECIMAL, 0, 1000, 0, A),
    row(255, u"Printing\\MarginBottom", COT_DECIMAL, 0, 1000, 0, A),
    row(256, u"Printing\\MarginInch", COT_CHECK, 0, 0, 0, A),
    row(257, u"Printing\\MarginCM", COT_CHECK, 0, 0, 0, A),
    row(268, u"", COT_NONE, 0, 0, 0, A),
    row(276, u"", COT_NONE, 0, 0, 0, A),
    row(258, u"Printing\\WrapLeadText", COT_TEXT, 0, 0, 0, A),
    row(259, u"Printing\\WrapLeadSpaces", COT_INT, 0, 1000, 0, A),
    row(260, u"Printing\\WrapWithText", COT_CHECK, 0, 0, 0, A),
    row(261, u"Printing\\WrapWithSpaces", COT_CHECK, 0, 0, 0, A),
    row(262, u"Printing\\DoHeader", COT_CHECK, 0, 0, 0, A),
    row(263, u"Printing\\DoFooter", COT_CHECK, 0, 0, 0, A),
    row(245, u"Printing\\HeaderText", COT_TEXT, 0, 0, 0, A),
    row(247, u"Printing\\FooterText", COT_TEXT, 0, 0, 0, A),
    row(280, u"Printing\\DoSepFn", COT_CHECK, 0, 0, 0, A),
    row(281, u"Printing\\SepFnText", COT_TEXT, 0, 0, 0, A),
    row(282, u"Printing\\DoSepVar", COT_CHECK, 0, 0, 0, A),
    row(283, u"Printing\\SepVarText", COT_TEXT, 0, 0, 0, A),
    row(284, u"Printing\\DoSepOther", COT_CHECK, 0, 0, 0, A),
    row(285, u"Printing\\SepOtherText", COT_TEXT, 0, 0, 0, A),
    row(270, u"Printing\\PrintEntire", COT_CHECK, 0, 0, 0, A),
    row(271, u"Printing\\PrintThisLog", COT_CHECK, 0, 0, 0, A),
    row(272, u"Printing\\PrintSelText", COT_CHECK, 0, 0, 0, A),
    row(274, u"Printing\\PrinterField", COT_TEXT, 0, 0, 0, A | P),
    row(400, u"AutoComplete\\Enabled", COT_CHECK, 0, 0, 1, A, 14),
    row(401, u"AutoComplete\\PrefixSize", COT_INT, 0, 256, 1, A),
    row(402, u"AutoComplete\\History", COT_CHECK, 0, 0, 1, A, 1),
    row(403, u"AutoComplete\\HistorySize", COT_INT, 0, 999, 10, A),
    row(404, u"AutoComplete\\Rows", COT_INT, 0, 999, 3, A),
    row(405, u"AutoComplete\\Cols", COT_INT, 0, 999, 32, A),
    row(406, u"AutoComplete\\ShowFiles", COT_CHECK, 0, 0, 1, A),
    row(413, u"AutoComplete\\ShowInput", COT_CHECK, 0, 0, 0, A),
    row(407, u"AutoComplete\\CompleteKey1", COT_HOTKEY, 0, 9999, 0, A),
    row(408, u"AutoComplete\\CompleteKey2", COT_HOTKEY, 0, 9999, 0, A),
    row(409, u"AutoComplete\\CancelKey1", COT_HOTKEY, 0, 9999, 0, A),
    row(410, u"AutoComplete\\CancelKey2", COT_HOTKEY, 0, 9999, 0, A),
    row(411, u"AutoComplete\\CommonKey1", COT_HOTKEY, 0, 9999, 0, A),
    row(412, u"AutoComplete\\EvalKey1", COT_HOTKEY, 0, 9999, 0, A),
    row(414, u"KeyboardInputDelay", COT_INT, 0, 10000, 400, A),
    row(510, u"SORVEL\\AddSORVEL", COT_CHECK, 0, 0, 1, 0, 3),
    row(512, u"SORVEL\\CompareCmd", COT_TEXT, 0, 0, 0, 0),
    row(513, u"SORVEL\\SourceFolder", COT_TEXT, 0, 0, 0, 0),
    row(514, u"SORVEL\\Editor", COT_TEXT, 0, 0, 0, 0),
    row(511, u"SORVEL\\CommandFolder", COT_TEXT, 0, 0, 0, 0),
    row(305, u"log_file_inuse", COT_CHECK, 0, 0, 1, 0),
    row(300, u"log_file", COT_TEXT, 0, 0, 0, A),
    row(306, u"", COT_CHECK, 0, 0, 1, 0),
    row(301, u"log_size", COT_TEXT, 80, 0, 0, P),  // sizes: the minimum is in KB
    row(302, u"input_size", COT_TEXT, 4, 0, 0, P),
    row(303, u"history_size", COT_TEXT, 4, 0, 0, P),
    row(304, u"pfkey_size", COT_TEXT, 4, 0, 0, P),
    row(223, u"apl_font", COT_TEXT, 0, 0, 0, 0),
    row(522, u"", COT_NONE, 0, 0, 0, A),
    row(521, u"", COT_NONE, 0, 0, 0, A),
    row(601, u"InitialKeyboardLayoutInUse", COT_CHECK, 0, 0, 0, 0),
    row(600, u"InitialKeyboardLayout", COT_COMBO, 0, 0, 0, 0),
    row(602, u"InitialKeyboardLayoutShowAll", COT_CHECK, 0, 0, 0, 0),
    row(603, u"", COT_CHECK, 0, 0, 1, 0),
    row(700, u"DotNetVer", COT_COMBO, 0, 0, 0, 0),
    row(702, u"DotNetUseConfig", COT_CHECK_NET, 0, 0, 0, 0),
    row(810, u"Editor\\InitFullScriptNormal", COT_HOOK, 0, 1, 1, A),
    row(811, u"Editor\\InitFullScriptSusp", COT_HOOK, 0, 1, 0, A),
    row(226, u"AutoDPI", COT_CHECK, 0, 0, 1, 0),
    row(227, u"QUORVA_PIXEL_TYPE", COT_CHECK, 0, 0, 0, 0),
};

ConfigOptionRow *opt_row_by_id(int32_t control) {
    for (ConfigOptionRow &r : ConfigOptionTable)
        if (r.control == control) return &r;
    return nullptr;
}

void opt_set_changed(int32_t control, int32_t value) {
    if (ConfigOptionRow *r = opt_row_by_id(control)) r->changed = value;
}

int32_t config_int_by_id(int32_t control) {
    const ConfigOptionRow *r = opt_row_by_id(control);
    if (!r) return -1;
    return *r->key ? config_value_int(r->key, r->dflt) : r->dflt;
}

// The option rows of the configuration sheet, the IDE options read from the settings through
// them, and the trace-stack question with its message boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "census.h"
#include "config.h"
#include "harness.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "ide/configtable.h"
#include "ide/ideoptions.h"

namespace {

// Settings come from the command line; the store is the runtime's empty one.
struct IdeOptionsRead : ::testing::Test {
    const char16_t *saved_cmdline = app_cmdline;
    int saved_runtime = app_runtime;
    std::u16string cmdline;
    void SetUp() override {
        app_runtime = 1;
        config_store_reset();
        ide_options = IDE_OPTIONS_INITIAL;
        ide_remote_enabled = nullptr;  // no link wanted, whatever an earlier test left behind
        given(u"");
    }
    void TearDown() override {
        app_cmdline = saved_cmdline;
        app_runtime = saved_runtime;
        config_store_reset();
        ide_options = IDE_OPTIONS_INITIAL;
        ide_remote_enabled = nullptr;
        for (ConfigOptionRow &r : ConfigOptionTable) r.changed = 0;
    }
    void given(const std::u16string &line) {
        cmdline = line;
        app_cmdline = cmdline.c_str();
    }
};

int ideoptions_remote_on() { return 1; }

TEST_F(IdeOptionsRead, TheRowsOfTheSheet) {
    ASSERT_EQ(sizeof ConfigOptionTable / sizeof ConfigOptionTable[0], 156u);
    struct {
        int32_t control;
        const char16_t *key;
        int32_t type, minimum, maximum, dflt;
        uint64_t dependents;
    } rows[] = {
        {213, u"APL_CODE_E_MAGNITUDE", COT_INT, 2, 34, 34, 0},
        {125, u"maxws", COT_TEXT, 4096, 0, 262144, 0},
        {182, u"default_fr", COT_INT, 645, 1287, 645, 0},
        {400, u"AutoComplete\\Enabled", COT_CHECK, 0, 0, 1, 14},
        {450, u"XPLookAndFeel", COT_CHECK, 0, 0, 1, 1},
        {510, u"SORVEL\\AddSORVEL", COT_CHECK, 0, 0, 1, 3},
        {227, u"QUORVA_PIXEL_TYPE", COT_CHECK, 0, 0, 0, 0},
    };
    for (auto &e : rows) {
        const ConfigOptionRow *r = opt_row_by_id(e.control);
        ASSERT_NE(r, nullptr) << e.control;
        EXPECT_EQ(std::u16string(r->key), e.key) << e.control;
        EXPECT_EQ(r->type, e.type) << e.control;
        EXPECT_EQ(r->minimum, e.minimum) << e.control;
        EXPECT_EQ(r->maximum, e.maximum) << e.control;
        EXPECT_EQ(r->dflt, e.dflt) << e.control;
        EXPECT_EQ(r->dependents, e.dependents) << e.control;
    }
    EXPECT_EQ(ConfigOptionTable[0].control, 213);
    EXPECT_EQ(ConfigOptionTable[155].control, 227);
    for (size_t i = 77; i <= 83; i++) {
        EXPECT_EQ(ConfigOptionTable[i].key[0], 0) << i;
        EXPECT_EQ(ConfigOptionTable[i].type, COT_NONE) << i;
    }
    EXPECT_EQ(opt_row_by_id(9999), nullptr);
    // Every control names one row, and no row's dependents run past the table.
    for (size_t i = 0; i < 156; i++) {
        const ConfigOptionRow &r = ConfigOptionTable[i];
        EXPECT_EQ(opt_row_by_id(r.control), &r) << i;
        EXPECT_LE(i + r.dependents, 155u) << i;
        EXPECT_EQ(r.hook, nullptr) << i;
    }
    opt_set_changed(421, 1);
    EXPECT_EQ(opt_row_by_id(421)->changed, 1);
    opt_set_changed(9999, 1);  // no row: nothing happens
}

TEST_F(IdeOptionsRead, AnIntegerByControl) {
    struct {
        const char16_t *cmdline;
        int32_t control, value;
    } cases[] = {
        {u"", 421, 500},
        {u"ValueTips\\Delay=250", 421, 250},
        {u"valuetips\\delay=250", 421, 250},  // names without regard to case
        {u"ValueTips\\Delay=", 421, 500},     // empty: the row's default
        {u"ValueTips\\Delay=\"  -12x\"", 421, -12},
        {u"", 9999, -1},
        {u"", 181, 1},  // a row that stores nothing answers its default
    };
    for (auto &c : cases) {
        given(c.cmdline);
        EXPECT_EQ(config_int_by_id(c.control), c.value) << (&c - cases);
    }
}

TEST_F(IdeOptionsRead, InitialValuesAreTheDefaultsButSingleTrace) {
    EXPECT_EQ(ide_options.single_trace, 1);
    EXPECT_EQ(ide_options.trace_level_warn, 16);
    EXPECT_EQ(ide_options.trap_flags, 2);
    EXPECT_EQ(ide_options.code_e_magnitude, 34);
    config_read_options();  // nothing set anywhere: the defaults
    IdeOptions expected = IDE_OPTIONS_INITIAL;
    expected.single_trace = 0;
    EXPECT_EQ(memcmp(&ide_options, &expected, sizeof expected), 0);
}

// Each option's setting, a value for it and what the record then holds.
struct IdeoptionsKey {
    const char16_t *setting;
    const char16_t *text;
    int32_t IdeOptions::*field;
    int32_t expected;
};
using IO = IdeOptions;
const IdeoptionsKey IdeoptionsKeys[] = {
    {u"TabStops", u"7", &IO::tab_stops, 7},
    {u"APL_CODE_E_MAGNITUDE", u"20", &IO::code_e_magnitude, 20},
    {u"AutoFormat", u"0", &IO::auto_format, 0},
    {u"AutoIndent", u"0", &IO::auto_indent, 0},
    {u"Trace_on_error", u"1", &IO::trace_on_error, 1},
    {u"Trace_level_warn", u"\"  +12 levels\"", &IO::trace_level_warn, 12},
    {u"DoubleClickEdit", u"0", &IO::double_click_edit, 0},
    {u"WrapSearch", u"0", &IO::wrap_search, 0},
    {u"WrapSearchMsgBox", u"0", &IO::wrap_search_msgbox, 0},
    {u"confirm_close", u"3", &IO::confirm_close, 3},
    {u"confirm_abort", u"4", &IO::confirm_abort, 4},
    {u"confirm_fix", u"5", &IO::confirm_fix, 5},
    {u"confirm_closeall", u"0", &IO::confirm_closeall, 0},
    {u"ShowStatusOnError", u"0", &IO::show_status_on_error, 0},
    {u"auto_pw", u"1", &IO::auto_pw, 1},
    {u"TrapFlags", u"5", &IO::trap_flags, 5},
    {u"DockableEditWindows", u"0", &IO::dockable_edit_windows, 0},
    {u"ClassicMode", u"1", &IO::classic_mode, 1},
    {u"ClassicModeSavePosition", u"5", &IO::classic_mode_save_position, 1},
    {u"SingleTrace", u"1", &IO::single_trace, 1},
    {u"AddClassHeaders", u"1", &IO::add_class_headers, 1},
    {u"SkipLines", u"6", &IO::skip_lines, 2},  // bits 0 and 1 only
    {u"StatusOnEdit", u"0", &IO::status_on_edit, 0},
    {u"ToolBarsOnEdit", u"0", &IO::toolbars_on_edit, 0},
    {u"RulersOnEdit", u"1", &IO::rulers_on_edit, 1},
    {u"UnicodeToClipboard", u"1", &IO::unicode_to_clipboard, 1},
    {u"Editor\\InitFullScriptNormal", u"0", &IO::init_full_script_normal, 0},
    {u"Editor\\InitFullScriptSusp", u"1", &IO::init_full_script_susp, 1},
    {u"ValueTips\\Enabled", u"0", &IO::value_tips_enabled, 0},
    {u"ValueTips\\Delay", u"250", &IO::value_tips_delay, 250},
    {u"URLHighlight", u"0", &IO::url_highlight, 0},
    {u"AutoComplete\\Enabled", u"0", &IO::ac_enabled, 0},
    {u"AutoComplete\\PrefixSize", u"2", &IO::ac_prefix_size, 2},
    {u"AutoComplete\\History", u"0", &IO::ac_history, 0},
    {u"AutoComplete\\HistorySize", u"20", &IO::ac_history_size, 20},
    {u"AutoComplete\\Rows", u"6", &IO::ac_rows, 6},
    {u"AutoComplete\\Cols", u"40", &IO::ac_cols, 40},
    {u"AutoComplete\\ShowFiles", u"0", &IO::ac_show_files, 0},
    {u"AutoComplete\\ShowInput", u"1", &IO::ac_show_input, 1},
    {u"AutoComplete\\CompleteKey1", u"101", &IO::ac_complete_key1, 101},
    {u"AutoComplete\\CompleteKey2", u"102", &IO::ac_complete_key2, 102},
    {u"AutoComplete\\CancelKey1", u"103", &IO::ac_cancel_key1, 103},
    {u"AutoComplete\\CancelKey2", u"104", &IO::ac_cancel_key2, 104},
    {u"AutoComplete\\CommonKey1", u"105", &IO::ac_common_key1, 105},
    {u"AutoComplete\\EvalKey1", u"106", &IO::ac_eval_key1, 106},
    {u"UseExternalHelp", u"0", &IO::use_external_help, 0},
    {u"Threads\\Flags", u"3", &IO::thread_flags, 3},
};

TEST_F(IdeOptionsRead, EveryOptionByItsSetting) {
    std::u16string line;
    for (const IdeoptionsKey &k : IdeoptionsKeys) line += std::u16string(k.setting) + u"=" + k.text + u" ";
    given(line);
    ide_options_init(1);
    for (const IdeoptionsKey &k : IdeoptionsKeys)
        EXPECT_EQ(ide_options.*k.field, k.expected) << (&k - IdeoptionsKeys);
    // Each option alone, the others at their defaults: no option reads another's setting.
    for (const IdeoptionsKey &k : IdeoptionsKeys) {
        if (k.field == &IO::classic_mode_save_position) continue;  // needs ClassicMode
        given(std::u16string(k.setting) + u"=" + k.text);
        ide_options = IDE_OPTIONS_INITIAL;
        ide_options_init(1);
        IdeOptions expected = IDE_OPTIONS_INITIAL;
        expected.single_trace = 0;
        expected.*k.field = k.expected;
        EXPECT_EQ(memcmp(&ide_options, &expected, sizeof expected), 0) << (&k - IdeoptionsKeys);
    }
}

TEST_F(IdeOptionsRead, AdjustedOptions) {
    struct {
        const char16_t *cmdline;
        int32_t IdeOptions::*field;
        int32_t expected;
    } cases[] = {
        {u"APL_CODE_E_MAGNITUDE=1", &IO::code_e_magnitude, 2},
        {u"APL_CODE_E_MAGNITUDE=2", &IO::code_e_magnitude, 2},
        {u"APL_CODE_E_MAGNITUDE=3", &IO::code_e_magnitude, 3},
        {u"APL_CODE_E_MAGNITUDE=34", &IO::code_e_magnitude, 34},
        {u"APL_CODE_E_MAGNITUDE=50", &IO::code_e_magnitude, 34},
        {u"APL_CODE_E_MAGNITUDE=-1", &IO::code_e_magnitude, -1},
        {u"APL_CODE_E_MAGNITUDE=-2", &IO::code_e_magnitude, 2},
        {u"APL_CODE_E_MAGNITUDE=", &IO::code_e_magnitude, 34},
        {u"ClassicMode=0 ClassicModeSavePosition=5", &IO::classic_mode_save_position, 0},
        {u"ClassicMode=1 ClassicModeSavePosition=5", &IO::classic_mode_save_position, 1},
        {u"ClassicMode=1", &IO::classic_mode_save_position, 0},
        {u"ClassicMode=1 ClassicModeSavePosition=0", &IO::classic_mode_save_position, 0},
    };
    for (auto &c : cases) {
        given(c.cmdline);
        config_read_options();
        EXPECT_EQ(ide_options.*c.field, c.expected) << (&c - cases);
    }
    // With the remote IDE enabled SingleTrace is 1 whatever is stored.
    ide_remote_enabled = ideoptions_remote_on;
    given(u"SingleTrace=0");
    config_read_options();
    EXPECT_EQ(ide_options.single_trace, 1);
}

TEST_F(IdeOptionsRead, QuestionsReadTheirSettingsOnEachCall) {
    given(u"SessionOnTop=1 Focus_trace_on_error=1");
    config_read_options();
    EXPECT_EQ(classic_session_on_top(), 0);  // ClassicMode is off
    EXPECT_EQ(focus_trace_on_error(), 1);
    given(u"SessionOnTop=1 ClassicMode=1");
    config_read_options();
    EXPECT_EQ(classic_session_on_top(), 1);
    EXPECT_EQ(focus_trace_on_error(), 0);
    given(u"SessionOnTop=0");  // read now, though the options were not read again
    EXPECT_EQ(classic_session_on_top(), 0);
    given(u"SessionOnTop=7");
    EXPECT_EQ(classic_session_on_top(), 1);
}

// ---- The trace-stack question ----

// What a message box showed: its title, its text and its buttons.
struct IdeoptionsBox {
    std::u16string title, text;
    std::vector<int64_t> buttons;
};
std::vector<IdeoptionsBox> ideoptions_boxes;

std::u16string ideoptions_text(QwHwnd h) {
    char16_t buffer[512];
    int n = qw_get_window_text(h, buffer, 512);
    return std::u16string(buffer, n > 0 ? (size_t)n : 0);
}

int64_t ideoptions_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_INITDIALOG) {
        IdeoptionsBox box{ideoptions_text(h), u"", {}};
        for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
            int64_t id = qw_get_window_long(c, GWL_ID);
            if (id == (int64_t)QW_DLG_STATIC_ID) box.text = ideoptions_text(c);
            else box.buttons.push_back(id);
        }
        ideoptions_boxes.push_back(box);
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

// A state indicator 30 levels deep: f calls itself down to 0, which fails.
struct IdeTraceStack : ::testing::Test {
    int saved_runtime = app_runtime;
    uint32_t saved_flags = app_bound_flags;
    void SetUp() override {
        harness_begin();
        harness_run({u"⎕FX 'f n' '→(n=0)/E' 'f n-1' '→0' 'E:÷0'", u"f 29"});
        qwt_reset();
        QwClassInfo c{u"#32770", ideoptions_dialog_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
        ideoptions_boxes.clear();
        app_runtime = 0;
        app_bound_flags = BF_CONSOLE;
        ide_options = IDE_OPTIONS_INITIAL;
        ide_options.trace_on_error = 1;
        ide_options.single_trace = 0;
        ide_windows_open = 3;
    }
    void TearDown() override {
        app_runtime = saved_runtime;
        app_bound_flags = saved_flags;
        ide_options = IDE_OPTIONS_INITIAL;
        ide_windows_open = 0;
        ide_remote_connected = nullptr;
        EXPECT_EQ(qwt_answers_left(), 0u);
        qwt_reset();
        harness_run({u"→"});
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

int ideoptions_connected() { return 1; }

const char16_t IDEOPTIONS_ASK[] =
    u"The current trace stack is 30 levels deep.\nDo you want to open all the trace windows?";
const char16_t IDEOPTIONS_TOO_MANY[] =
    u"The current trace stack is 30 levels deep.\nThis many windows cannot be opened as a trace stack.";

TEST_F(IdeTraceStack, NoQuestionWhereNoWindowsOpen) {
    ide_options.trace_on_error = 0;
    ide_options.trace_level_warn = 255;
    EXPECT_EQ(trace_stack_confirm(), 0);
    ide_options.trace_on_error = 1;
    app_runtime = 1;  // a quiet runtime
    EXPECT_EQ(trace_stack_confirm(), 0);
    app_runtime = 0;
    app_bound_flags = BF_CONSOLE | BF_QUIET;
    EXPECT_EQ(trace_stack_confirm(), 0);
    app_bound_flags = BF_CONSOLE;
    // Up to Trace_level_warn levels the windows open without a question.
    ide_options.trace_level_warn = 30;
    EXPECT_EQ(trace_stack_confirm(), 1);
    ide_options.trace_level_warn = 29;
    ide_remote_connected = ideoptions_connected;
    EXPECT_EQ(trace_stack_confirm(), 0);
    EXPECT_TRUE(ideoptions_boxes.empty());
}

TEST_F(IdeTraceStack, DeepStacksAsk) {
    struct {
        int32_t windows, single_trace, answer, expected;
        const char16_t *text;  // null: no box
    } cases[] = {
        {3, 0, IDYES, 1, IDEOPTIONS_ASK},
        {3, 0, IDNO, 0, IDEOPTIONS_ASK},
        {225, 0, IDYES, 1, IDEOPTIONS_ASK},  // 255 windows in all still fit
        {226, 0, IDOK, 0, IDEOPTIONS_TOO_MANY},
        {240, 0, IDOK, 0, IDEOPTIONS_TOO_MANY},
        {240, 1, 0, 1, nullptr},  // one trace window fits
        {255, 1, IDOK, 0, IDEOPTIONS_TOO_MANY},
    };
    for (auto &c : cases) {
        ideoptions_boxes.clear();
        ide_windows_open = c.windows;
        ide_options.single_trace = c.single_trace;
        if (c.text) qwt_answer(c.answer);
        EXPECT_EQ(trace_stack_confirm(), c.expected) << (&c - cases);
        if (!c.text) {
            EXPECT_TRUE(ideoptions_boxes.empty()) << (&c - cases);
            continue;
        }
        ASSERT_EQ(ideoptions_boxes.size(), 1u) << (&c - cases);
        const IdeoptionsBox &b = ideoptions_boxes[0];
        EXPECT_EQ(b.title, u"Quorva Marlix-64");
        EXPECT_EQ(b.text, c.text) << (&c - cases);
        std::vector<int64_t> buttons =
            c.text == IDEOPTIONS_ASK ? std::vector<int64_t>{IDYES, IDNO} : std::vector<int64_t>{IDOK};
        EXPECT_EQ(b.buttons, buttons) << (&c - cases);
    }
}

}  // namespace

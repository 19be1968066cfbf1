// The configuration sheet on headless qwin with the program's own page templates: captions,
// start pages, loading from the store only, line texts, labels, the range, special and size
// checks with their messages and the page kept open, typing refused, dependents, what is saved
// (and the restart notice), a quiet runtime and Cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/printer.h"
#include "dotnet/netcontrol.h"
#include "ide/confighooks.h"
#include "host/draw/icon.h"
#include "host/system/registry.h"
#include "app.h"
#include "config.h"
#include "configsandbox.h"
#include "controls/dirlist.h"
#include "controls/editsub.h"
#include "controls/pictures/resources.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/system/help.h"
#include "host/system/resource.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "ide/configdlg.h"
#include "ide/ideoptions.h"
#include "session/logring.h"
#include "ide/idecommand.h"
#include "harness.h"
#include "ide/printfont.h"
#include "ide/themedfields.h"
#include "sysfns/syscmds/help.h"
#include "session/winhelp.h"
#include "testpaths.h"

namespace {

void (*cfg_step)(QwHwnd sheet);
QwHwnd cfg_sheet;
void cfg_driver(QwHwnd sheet) {
    cfg_sheet = sheet;
    if (cfg_step) cfg_step(sheet);
}

// The page of the sheet that holds a control, 0 when none does.
QwHwnd cfg_page_with(QwHwnd sheet, int32_t control) {
    for (int32_t i = 0;; i++) {
        QwHwnd p = (QwHwnd)qw_send(sheet, PSM_INDEXTOHWND, (uint64_t)i, 0);
        if (!p) return 0;
        if (qw_get_dlg_item(p, control)) return p;
    }
}
std::u16string cfg_text(QwHwnd page, int32_t id) {
    char16_t buf[512] = {};
    qw_get_window_text(qw_get_dlg_item(page, id), buf, 512);
    return buf;
}
// The user types a new text into a field (the page told as the edit would tell it).
void cfg_type(QwHwnd page, int32_t id, const char16_t *text) {
    qw_set_window_text(qw_get_dlg_item(page, id), text);
    qw_send(page, WM_COMMAND, (uint64_t)id | (768ull << 16), (int64_t)qw_get_dlg_item(page, id));
}
void cfg_click(QwHwnd page, int32_t id) {
    uint32_t now = qw_is_dlg_button_checked(page, id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    qw_check_dlg_button(page, id, now);
    qw_send(page, WM_COMMAND, (uint64_t)id, (int64_t)qw_get_dlg_item(page, id));
}
int64_t cfg_current(QwHwnd sheet) { return qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }

struct ConfigDialog : ::testing::Test {
    ConfigSandbox sandbox;
    uint32_t flags = 0;
    int runtime = 0;
    QwHwnd owner = 0;
    IdeOptions saved_options = ide_options;
    void SetUp() override {
        qwt_reset();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "configdlg", nullptr));
        ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
        flags = app_bound_flags, runtime = app_runtime;
        app_bound_flags = 0, app_runtime = 0;
        QwClassInfo c{u"CfgOwner", nullptr, 0, 0};
        qw_register_class(&c);
        owner = qw_create_window(0, u"CfgOwner", u"", WS_POPUP, 0, 0, 100, 100, 0, 0, 0);
        config_last_page = 0;
    }
    void TearDown() override {
        qwt_dialog_driver = nullptr;
        ide_options = saved_options;
        app_bound_flags = flags, app_runtime = runtime;
        resource_open("/proc/self/exe");
        config_sandbox_end(&sandbox);
        qwt_reset();
    }
    int32_t show(int32_t mode, void (*step)(QwHwnd sheet), int has_selection = 0) {
        cfg_step = step;
        cfg_sheet = 0;
        qwt_dialog_driver = cfg_driver;
        int32_t r = config_dialog_show(mode, owner, has_selection);
        EXPECT_NE(cfg_sheet, 0u);
        return r;
    }
};

TEST_F(ConfigDialog, CaptionsPagesAndTheStartPage) {
    struct Case {
        int32_t mode;
        const char16_t *caption;
        int32_t pages;
    } cases[] = {{0, u"Quorva Marlix-64 Configuration", 14},
                 {10, u"Quorva Marlix-64 Print", 4},
                 {12, u"Quorva Marlix-64 Print", 4},
                 {13, u"Quorva Marlix-64 Print Configuration", 4}};
    static const Case *now;
    for (const Case &c : cases) {
        now = &c;
        show(c.mode, [](QwHwnd sheet) {
            char16_t buf[64] = {};
            qw_get_window_text(sheet, buf, 64);
            EXPECT_EQ(std::u16string(buf), now->caption);
            // The application's icon from the library, small and big, in its caption bar.
            int64_t icon = qw_send(sheet, WM_GETICON, ICON_SMALL, 0);
            EXPECT_TRUE(qw_is_icon((QwGdiObj)icon));
            EXPECT_EQ(qw_send(sheet, WM_GETICON, ICON_BIG, 0), icon);
            QwHwnd tab = (QwHwnd)qw_send(sheet, PSM_GETTABCONTROL, 0, 0);
            EXPECT_EQ(qw_send(tab, TCM_GETITEMCOUNT, 0, 0), now->pages);
            // A second sheet while this one is open: 0 at once.
            EXPECT_EQ(config_dialog_show(0, 0, 0), 0);
            qwt_press_sheet_button(sheet, IDCANCEL);
        });
    }
    // The configuration pages in order; mode 2 starts on the shortcuts, and so does mode 0 next.
    for (int32_t mode : {2, 0}) {
        show(mode, [](QwHwnd sheet) {
            QwHwnd page = (QwHwnd)cfg_current(sheet);
            EXPECT_NE(qw_get_dlg_item(page, 500), 0u) << "Keyboard Shortcuts";
            QwHwnd tab = (QwHwnd)qw_send(sheet, PSM_GETTABCONTROL, 0, 0);
            char16_t title[64] = {};
            QwTcItem item{TCIF_TEXT, 0, 0, title, 64, -1, 0};
            qw_send(tab, TCM_GETITEMW, 2, (int64_t)(intptr_t)&item);
            EXPECT_EQ(std::u16string(title), u"Keyboard Shortcuts");
            qw_send(tab, TCM_GETITEMW, 13, (int64_t)(intptr_t)&item);
            EXPECT_EQ(std::u16string(title), u"Object Syntax");
            qwt_press_sheet_button(sheet, IDCANCEL);
        });
        EXPECT_EQ(config_last_page, 2);
    }
}

TEST_F(ConfigDialog, LoadsTheStoreShowsLinesAndLabelsAndStoresWhatChanged) {
    ASSERT_TRUE(config_write_string(u"wspath", u"w1;;w2"));
    ASSERT_TRUE(config_write_string(u"TabStops", u"6"));
    setenv("EDIT_ROWS", "33", 1);  // the environment is not the store: not shown
    uint64_t boxes = qw_last_box.count;
    EXPECT_EQ(show(0, [](QwHwnd sheet) {
                  QwHwnd ws = cfg_page_with(sheet, 162);
                  ASSERT_NE(ws, 0u);
                  // wspath is a directory list in the edit's place: its entries are the lines.
                  QwHwnd dirs = qw_get_dlg_item(ws, 162);
                  char16_t cls[64] = {};
                  qw_get_class_name(dirs, cls, 64);
                  EXPECT_EQ(std::u16string(cls), instance_class_name(u"QuorvaDirectoryList"));
                  EXPECT_TRUE(qw_is_window_enabled(dirs));
                  QwRect place{};
                  qw_get_window_rect(dirs, &place);
                  EXPECT_GT(place.right - place.left, 0);
                  EXPECT_EQ(qw_send(qw_get_dlg_item(dirs, DIRLIST_LIST), LB_GETCOUNT, 0, 0), 2);
                  char16_t all[64] = {};
                  qw_send(dirs, WM_GETTEXT, 64, (int64_t)(intptr_t)all);
                  EXPECT_EQ(std::u16string(all), u"w1\r\nw2");
                  // Labels 199: the first "%" is the quad.
                  bool quad = false;
                  for (QwHwnd c = qw_get_window(ws, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
                      if (qw_get_window_long(c, GWL_ID) == 199) {
                          char16_t buf[64] = {};
                          qw_get_window_text(c, buf, 64);
                          quad = std::u16string(buf).rfind(u"Default \u2395", 0) == 0;
                      }
                  EXPECT_TRUE(quad);
                  EXPECT_EQ(cfg_text(cfg_page_with(sheet, 131), 131), u"10") << "the default, not the environment";
                  EXPECT_EQ(cfg_text(cfg_page_with(sheet, 204), 204), u"6");
                  // A folder added the user's way: typed into the list's field, then Add.
                  qw_set_window_text(qw_get_dlg_item(dirs, DIRLIST_EDIT), u"w0");
                  QwHwnd add = qw_get_dlg_item(dirs, DIRLIST_ADD);
                  qw_send(dirs, WM_COMMAND, (uint64_t)DIRLIST_ADD, (int64_t)add);
                  for (int32_t id : {513, 511}) {  // the SORVEL folders are directory lists too
                      QwHwnd sorvel = cfg_page_with(sheet, id);
                      ASSERT_NE(sorvel, 0u);
                      qw_get_class_name(qw_get_dlg_item(sorvel, id), cls, 64);
                      EXPECT_EQ(std::u16string(cls), instance_class_name(u"QuorvaDirectoryList")) << id;
                  }
                  cfg_type(cfg_page_with(sheet, 204), 204, u"8");
                  qwt_press_sheet_button(sheet, IDOK);
              }),
              1);
    unsetenv("EDIT_ROWS");
    char16_t buf[64] = {};
    EXPECT_EQ(std::u16string(config_read_string(u"wspath", buf, 64)), u"w0;w1;w2;") << "a line end after each entry";
    EXPECT_EQ(config_read_int(u"TabStops", 0), 8);
    EXPECT_EQ(ide_options.tab_stops, 8) << "the options read again after OK";
    EXPECT_EQ(qw_last_box.count, boxes) << "TabStops takes effect at once: no notice";
    EXPECT_EQ(config_read_int(u"edit_rows", -1), -1) << "unchanged rows are not written";
}

TEST_F(ConfigDialog, RangeAndSpecialChecksKeepThePageOpen) {
    struct Case {
        int32_t control;
        const char16_t *text;
        const char16_t *message;  // null: passes
    } cases[] = {
        {131, u"1", u"The value specified (1) for edit_rows is not within the allowed range.\nThe permitted range is 2 to 1000"},
        {175, u"2", u"The value specified (2) for default_div is not valid.\nThe permitted values are 0 and 1"},
        {125, u"3M", u"The maxws entry 3M is invalid.  It is not within the allowed range of 4096 KB to 15 EB."},
        {125, u"20EB", u"The maxws entry 20EB is invalid.  It is not within the allowed range of 4096 KB to 15 EB."},
        {125, u"2.5G", u"2.5G is an invalid entry for maxws.\n"},
        {125, u"", u"The maxws entry  is invalid.  It is not within the allowed range of 4096 KB to 15 EB."},
        {182, u"1000", u"The value 1000 is not valid for default_fr.\nPermitted values are 645 or 1287"},
        {125, u"1024M", nullptr},
        {125, u"128Gb", nullptr},
        {182, u"1287", nullptr},
    };
    static const Case *now;
    for (const Case &c : cases) {
        now = &c;
        qw_last_box = QwBoxSeen{};
        int32_t r = show(0, [](QwHwnd sheet) {
            QwHwnd page = cfg_page_with(sheet, now->control);
            ASSERT_NE(page, 0u);
            cfg_type(page, now->control, now->text);
            qwt_answer(IDOK);
            qwt_press_sheet_button(sheet, IDOK);
            if (now->message) {
                EXPECT_EQ((QwHwnd)cfg_current(sheet), page) << "the page stays";
                EXPECT_EQ(cfg_text(page, now->control), now->text) << "with the user's text";
                qwt_press_sheet_button(sheet, IDCANCEL);
            }
        });
        if (c.message) {
            EXPECT_EQ(qw_last_box.text, c.message);
            EXPECT_EQ(qw_last_box.caption, u"Quorva APL Configuration");
            EXPECT_EQ(r, 0);
        } else {
            EXPECT_EQ(r, 1) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).size();
        }
    }
    // A margin out of range, on the print setup's pages.
    qw_last_box = QwBoxSeen{};
    show(13, [](QwHwnd sheet) {
        QwHwnd page = cfg_page_with(sheet, 249);
        ASSERT_NE(page, 0u);
        cfg_type(page, 249, u"1001");
        qwt_press_sheet_button(sheet, IDOK);
        qwt_press_sheet_button(sheet, IDCANCEL);
    });
    EXPECT_EQ(qw_last_box.text,
              u"The value specified (1001.00) for Printing\\MarginLeft is not within the allowed range.\nThe permitted range is 0 to 1000");
}

TEST_F(ConfigDialog, TypingIsFilteredAndDependentsFollowTheirBox) {
    show(0, [](QwHwnd sheet) {
        QwHwnd page = cfg_page_with(sheet, 170);
        QwHwnd io = qw_get_dlg_item(page, 170);
        qw_set_window_text(io, u"");
        qw_send(io, WM_CHAR, u'2', 0);
        EXPECT_EQ(cfg_text(page, 170), u"") << "type 1 refuses 2 to 9";
        qw_send(io, WM_CHAR, u'1', 0);
        EXPECT_EQ(cfg_text(page, 170), u"1");
        QwHwnd pw = qw_get_dlg_item(page, 173);
        qw_set_window_text(pw, u"");
        qw_send(pw, WM_CHAR, u'x', 0);
        qw_send(pw, WM_CHAR, u'7', 0);
        EXPECT_EQ(cfg_text(page, 173), u"7");
        wprop_set(pw, 103, 1);
        qw_send(pw, WM_CHAR, u'8', 0);
        EXPECT_EQ(cfg_text(page, 173), u"7") << "property 103: no typing";
        // AutoComplete\Enabled governs the 14 rows after it; HistorySize follows History.
        QwHwnd ac = cfg_page_with(sheet, 400);
        ASSERT_NE(ac, 0u);
        EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(ac, 403)));
        cfg_click(ac, 400);
        for (int32_t id : {401, 402, 403, 404, 405, 406, 413, 414})
            EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(ac, id))) << id;
        cfg_click(ac, 400);
        EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(ac, 403)));
        cfg_click(ac, 402);
        EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(ac, 403))) << "History unchecked";
        EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(ac, 404)));
        cfg_click(ac, 400);
        cfg_click(ac, 402);
        EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(ac, 403))) << "History checked, but itself disabled";
        cfg_click(ac, 400);
        EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(ac, 403))) << "following History again";
        qwt_press_sheet_button(sheet, IDCANCEL);
    });
    EXPECT_TRUE(edit_numeric_filter(u"1", 1, u'.', 2));
    EXPECT_FALSE(edit_numeric_filter(u"1.5", 3, u'.', 2));
    EXPECT_FALSE(edit_numeric_filter(u"1", 1, u'.', 0));
    EXPECT_TRUE(edit_numeric_filter(u"5", 0, u'-', 0));
    EXPECT_FALSE(edit_numeric_filter(u"5", 1, u'-', 0));
}

TEST_F(ConfigDialog, RestartNoticeQuietRuntimeAndCancel) {
    // maxws needs a restart: the notice in mode 0, and QUORVA stored too; inifile never.
    show(0, [](QwHwnd sheet) {
        cfg_type(cfg_page_with(sheet, 125), 125, u"512M");
        cfg_type(cfg_page_with(sheet, 180), 180, u"somewhere");
        qwt_answer(IDOK);
        qwt_press_sheet_button(sheet, IDOK);
    });
    EXPECT_EQ(qw_last_box.text, u"Changes will take effect the next time Quorva Marlix-64 is started");
    char16_t buf[256] = {};
    EXPECT_EQ(std::u16string(config_read_string(u"maxws", buf, 256)), u"512M");
    EXPECT_NE(std::u16string(config_read_string(u"QUORVA", buf, 256)), u"");
    EXPECT_EQ(std::u16string(config_read_string(u"inifile", buf, 256)), u"");
    // Cancel saves nothing.
    show(0, [](QwHwnd sheet) {
        cfg_type(cfg_page_with(sheet, 125), 125, u"1G");
        qwt_press_sheet_button(sheet, IDCANCEL);
    });
    EXPECT_EQ(std::u16string(config_read_string(u"maxws", buf, 256)), u"512M");
    // A quiet runtime: the sheet works and writes nothing.
    app_runtime = 1;
    EXPECT_EQ(show(0, [](QwHwnd sheet) {
                  cfg_type(cfg_page_with(sheet, 204), 204, u"9");
                  qwt_press_sheet_button(sheet, IDOK);
              }),
              1);
    app_runtime = 0;
    EXPECT_EQ(config_read_int(u"TabStops", -1), -1);
}


TEST_F(ConfigDialog, HooksFollowTheirBoxesAndKeepTheDmxBits) {
    ASSERT_TRUE(config_write_string(u"DMXOutputOnError", u"3"));
    show(0, [](QwHwnd sheet) {
        QwHwnd tr = cfg_page_with(sheet, 147);
        ASSERT_NE(tr, 0u);
        cfg_click(tr, 147);  // ClassicMode checked
        for (int32_t id : {145, 214, 148}) EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(tr, id))) << id;
        EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(tr, 166)));
        EXPECT_EQ(ide_options.classic_mode, 1) << "at once";
        cfg_click(tr, 145);  // SingleTrace checked
        EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(tr, 202)));
        QwHwnd ac = cfg_page_with(sheet, 420);
        cfg_click(ac, 420);
        EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(ac, 421)));
        QwHwnd help = cfg_page_with(sheet, 800);
        EXPECT_EQ(qw_is_dlg_button_checked(help, 800), (uint32_t)BST_CHECKED);
        EXPECT_EQ(qw_is_dlg_button_checked(help, 801), (uint32_t)BST_CHECKED);
        cfg_click(help, 801);
        QwHwnd gen = cfg_page_with(sheet, 180);
        EXPECT_EQ(cfg_text(gen, 180).rfind(u"HKEY_CURRENT_USER\\SOFTWARE\\", 0), 0u) << "the store key shown whole";
        cfg_click(gen, 226);  // AutoDPI off: the pixel type with it
        EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(gen, 227)));
        qwt_answer(IDOK);
        qwt_press_sheet_button(sheet, IDOK);
    });
    EXPECT_EQ(config_read_int(u"DMXOutputOnError", -1), 2);
}


TEST_F(ConfigDialog, SkipLinesAndThePixelTypeGoThroughTheirHooks) {
    ASSERT_TRUE(config_write_string(u"SkipLines", u"3"));
    ASSERT_TRUE(config_write_string(u"QUORVA_PIXEL_TYPE", u"scaledpixel"));
    show(0, [](QwHwnd sheet) {
        QwHwnd tr = cfg_page_with(sheet, 151);
        EXPECT_EQ(qw_is_dlg_button_checked(tr, 149), (uint32_t)BST_CHECKED);
        EXPECT_EQ(qw_is_dlg_button_checked(tr, 151), (uint32_t)BST_CHECKED);
        cfg_click(tr, 151);
        QwHwnd gen = cfg_page_with(sheet, 227);
        EXPECT_EQ(qw_is_dlg_button_checked(gen, 227), (uint32_t)BST_CHECKED);
        qwt_press_sheet_button(sheet, IDOK);
    });
    char16_t buf[64] = {};
    EXPECT_EQ(std::u16string(config_read_string(u"SkipLines", buf, 64)), u"1");
    EXPECT_EQ(std::u16string(config_read_string(u"skip1", buf, 64)), u"") << "never stored under their own keys";
    EXPECT_EQ(std::u16string(config_read_string(u"skip2", buf, 64)), u"");
    // Unchecked: the stored pixel type goes.
    show(0, [](QwHwnd sheet) {
        cfg_click(cfg_page_with(sheet, 227), 227);
        qwt_answer(IDOK);
        qwt_press_sheet_button(sheet, IDOK);
    });
    EXPECT_EQ(std::u16string(config_read_string(u"QUORVA_PIXEL_TYPE", buf, 64)), u"");
    // A quiet runtime writes nothing, but an unchecked pixel type still goes.
    ASSERT_TRUE(config_write_string(u"QUORVA_PIXEL_TYPE", u"ScaledPixel"));
    app_runtime = 1;
    show(0, [](QwHwnd sheet) {
        cfg_click(cfg_page_with(sheet, 151), 151);
        cfg_click(cfg_page_with(sheet, 227), 227);
        qwt_press_sheet_button(sheet, IDOK);
    });
    app_runtime = 0;
    EXPECT_EQ(std::u16string(config_read_string(u"SkipLines", buf, 64)), u"1") << "not written";
    EXPECT_EQ(std::u16string(config_read_string(u"QUORVA_PIXEL_TYPE", buf, 64)), u"");
}

// A disabled field's colours, help on a control, the themed frames of the text fields (not of
// those kept plain), the printing texts taking APL keys, and the print dialog giving the focus
// back.
TEST_F(ConfigDialog, FieldColoursHelpFramesAndTheFocus) {
    struct Call {
        uint32_t command;
        uintptr_t data;
    };
    static std::vector<Call> calls;
    calls.clear();
    HelpEngineFn saved = help_engine_fn;
    help_engine_fn = [](intptr_t, const char16_t *, uint32_t command, uintptr_t data) -> intptr_t {
        calls.push_back({command, data});
        return 1;
    };
    qw_set_themed(true);
    show(0, [](QwHwnd sheet) {
        QwHwnd ws = cfg_page_with(sheet, 125);
        QwHwnd maxws = qw_get_dlg_item(ws, 125);
        QwHdc dc = qw_get_dc(maxws);
        EXPECT_EQ(qw_send(ws, WM_CTLCOLOREDIT, dc, (int64_t)maxws), (int64_t)qw_get_sys_color_brush(COLOR_WINDOW))
            << "an enabled field keeps its colours";
        qw_enable_window(maxws, false);
        EXPECT_EQ(qw_send(ws, WM_CTLCOLOREDIT, dc, (int64_t)maxws), (int64_t)qw_get_sys_color_brush(COLOR_BTNFACE));
        EXPECT_EQ(qw_get_text_color(dc), qw_get_sys_color(COLOR_BTNSHADOW));
        qw_enable_window(maxws, true);
        qw_release_dc(maxws, dc);
        QwHelpInfo info{sizeof(QwHelpInfo), 1, 125, maxws, 0, {0, 0}};
        EXPECT_EQ(qw_send(ws, WM_HELP, 0, (int64_t)&info), 1);
        EXPECT_NE(wprop_get(maxws, THEME_PROP_CLEAR), 0u) << "a text field: the themed frame";
        QwHwnd log = cfg_page_with(sheet, 302);
        EXPECT_EQ(wprop_get(qw_get_dlg_item(log, 302), THEME_PROP_CLEAR), 0u) << "kept plain";
        EXPECT_EQ(wprop_get(qw_get_dlg_item(ws, 204), THEME_PROP_CLEAR), 0u) << "a number field";
        qwt_press_sheet_button(sheet, IDCANCEL);
    });
    qw_set_themed(false);
    help_engine_fn = saved;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, HH_DISPLAY_TEXT_POPUP);
    EXPECT_EQ(calls[0].data, 125u);
    // The print dialog: the header and footer texts are APL fields; the focus goes back.
    QwHwnd field = qw_create_window(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, owner, 7, 0);
    qw_set_focus(field);
    show(10, [](QwHwnd sheet) {
        QwHwnd hf = cfg_page_with(sheet, 245);
        ASSERT_NE(hf, 0u);
        for (int32_t id : {245, 247, 258, 259, 281, 283, 285})
            EXPECT_NE(wprop_get(qw_get_dlg_item(hf, id), WPROP_EDIT_OLD_PROC), 0u) << id;
        qw_set_focus(sheet);
        qwt_press_sheet_button(sheet, IDCANCEL);
    });
    EXPECT_EQ(qw_get_focus(), field);
    qw_set_focus(field);
    show(0, [](QwHwnd sheet) {
        qw_set_focus(sheet);
        qwt_press_sheet_button(sheet, IDCANCEL);
    });
    EXPECT_NE(qw_get_focus(), field) << "only the print modes";
}

// The printing pages: margins switched between inches and centimetres, the exclusive wrap and
// range choices, the print dialog's "Print" button and selection box, the font's text, the
// printers.
TEST_F(ConfigDialog, PrintingPagesUnitsChoicesAndTheSelection) {
    EXPECT_EQ(std::u16string(print_font_text()), u"APL385 Unicode ,  12");
    show(13, [](QwHwnd sheet) {
        QwHwnd m = cfg_page_with(sheet, 249);
        ASSERT_NE(m, 0u);
        EXPECT_EQ(qw_is_dlg_button_checked(m, 256), (uint32_t)BST_CHECKED) << "inches when neither is stored";
        cfg_click(m, 267);  // use margins: the fields and units enabled
        EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(m, 249)));
        cfg_type(m, 249, u"1.00");
        cfg_click(m, 257);
        EXPECT_EQ(cfg_text(m, 249), u"2.54");
        EXPECT_EQ(qw_is_dlg_button_checked(m, 256), (uint32_t)BST_UNCHECKED);
        cfg_click(m, 256);
        EXPECT_EQ(cfg_text(m, 249), u"1.00");
        EXPECT_EQ(qw_is_dlg_button_checked(m, 257), (uint32_t)BST_UNCHECKED);
        QwHwnd h = cfg_page_with(sheet, 260);
        EXPECT_EQ(qw_is_dlg_button_checked(h, 261), (uint32_t)BST_CHECKED) << "wrapping with blanks by default";
        cfg_click(h, 260);
        EXPECT_EQ(qw_is_dlg_button_checked(h, 261), (uint32_t)BST_UNCHECKED);
        EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(h, 258)));
        EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(h, 259)));
        QwHwnd p = cfg_page_with(sheet, 274);
        EXPECT_GT(qw_send(qw_get_dlg_item(p, 274), CB_GETCOUNT, 0, 0), 0) << "the printers listed";
        EXPECT_EQ(cfg_text(p, 273), u"FILE:");
        // Another printer chosen: the settings kept for the last one go.
        ASSERT_NE(printer_properties(u"Quorva PDF", 0, 0), nullptr);
        ASSERT_NE(printer_kept_mode(u"Quorva PDF"), nullptr);
        qw_send(p, WM_COMMAND, (uint64_t)274 | (uint64_t)CBN_SELCHANGE << 16, (int64_t)qw_get_dlg_item(p, 274));
        EXPECT_EQ(printer_kept_mode(u"Quorva PDF"), nullptr);
        EXPECT_EQ(cfg_text(p, 273), u"FILE:");
        QwHwnd s = cfg_page_with(sheet, 269);
        EXPECT_EQ(cfg_text(s, 269), u"APL385 Unicode ,  12");
        char16_t ok[32] = {};
        qw_get_window_text(qw_get_dlg_item(sheet, IDOK), ok, 32);
        EXPECT_NE(std::u16string(ok), u"Print") << "the print setup keeps OK";
        qwt_press_sheet_button(sheet, IDOK);
    });
    char16_t buf[64] = {};
    EXPECT_EQ(std::u16string(config_read_string(u"Printing\\MarginLeft", buf, 64)), u"1.00");
    EXPECT_EQ(config_read_int(u"Printing\\WrapWithText", -1), 1);
    EXPECT_EQ(config_read_int(u"Printing\\WrapWithSpaces", -1), 0);
    // Printing a window: "Print"; the selection box with a selection, exclusive with the others.
    show(11, [](QwHwnd sheet) {
        char16_t ok[32] = {};
        qw_get_window_text(qw_get_dlg_item(sheet, IDOK), ok, 32);
        EXPECT_EQ(std::u16string(ok), u"Print");
        QwHwnd p = cfg_page_with(sheet, 272);
        ASSERT_NE(p, 0u);
        EXPECT_EQ(qw_is_dlg_button_checked(p, 270), (uint32_t)BST_CHECKED) << "the whole window by default";
        EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(p, 272)));
        cfg_click(p, 272);
        EXPECT_EQ(qw_is_dlg_button_checked(p, 270), (uint32_t)BST_UNCHECKED);
        qwt_press_sheet_button(sheet, IDOK);
    }, 1);
    EXPECT_EQ(config_read_int(u"Printing\\PrintSelText", -1), 1);
    show(11, [](QwHwnd sheet) {
        QwHwnd p = cfg_page_with(sheet, 272);
        EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(p, 272))) << "no selection";
        EXPECT_EQ(qw_is_dlg_button_checked(p, 272), (uint32_t)BST_UNCHECKED);
        EXPECT_EQ(qw_is_dlg_button_checked(p, 270), (uint32_t)BST_CHECKED);
        qwt_press_sheet_button(sheet, IDCANCEL);
    });
}

// Hooks that act at once: saved responses deleted, the full-script choices, the keyboard
// layout's Configure, the value tips' schemes, the file buttons, auto_pw and ⎕PW.
TEST_F(ConfigDialog, HooksActAtOnce) {
    for (const char16_t *k : {u"Confirmations\\AskA", u"Confirmations\\AskB", u"Confirmations\\AskC"})
        ASSERT_TRUE(config_write_string(k, u"6"));
    ASSERT_TRUE(config_write_string(u"Colours\\Schemes\\Mine\\HotKey", u"0"));
    static int32_t (*saved_choose)(int32_t, char32_t *, bool *) = ide_choose_file;
    ide_choose_file = [](int32_t mode, char32_t *name, bool *) {
        const char32_t *chosen = mode == 0x400D ? U"/tmp/chosen.dse" : U"/tmp/chosen.dlf";
        std::char_traits<char32_t>::copy(name, chosen, std::char_traits<char32_t>::length(chosen) + 1);
        return mode;
    };
    show(0, [](QwHwnd sheet) {
        QwHwnd saved = cfg_page_with(sheet, 520);
        QwHwnd list = qw_get_dlg_item(saved, 520);
        ASSERT_EQ(qw_send(list, LVM_GETITEMCOUNT, 0, 0), 3);
        for (int32_t at : {0, 2}) {
            QwLvItem state{};
            state.state = state.state_mask = LVIS_SELECTED;
            qw_send(list, LVM_SETITEMSTATE, (uint64_t)at, (int64_t)(intptr_t)&state);
        }
        qw_send(saved, WM_COMMAND, 522, (int64_t)qw_get_dlg_item(saved, 522));
        ASSERT_EQ(qw_send(list, LVM_GETITEMCOUNT, 0, 0), 1) << "both deleted, the list filled again";
        char16_t name[64] = {};
        QwLvItem item{};
        item.text = name;
        item.text_max = 64;
        qw_send(list, LVM_GETITEMTEXTW, 0, (int64_t)(intptr_t)&item);
        EXPECT_EQ(std::u16string(name), u"AskB");
        QwHwnd tracer = cfg_page_with(sheet, 810);
        QwHwnd combo = qw_get_dlg_item(tracer, 810);
        EXPECT_EQ(qw_send(combo, CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(qw_send(combo, CB_GETCURSEL, 0, 0), 1) << "Everything by default";
        QwHwnd keys = cfg_page_with(sheet, 603);
        cfg_click(keys, 603);
        EXPECT_EQ(qw_last_box.text, u"Could not configure selected layout.");
        // The completion keys are hot-key controls that show and give their rows' values.
        QwHwnd ac = cfg_page_with(sheet, 407);
        char16_t cls[64] = {};
        qw_get_class_name(qw_get_dlg_item(ac, 407), cls, 64);
        EXPECT_NE(std::u16string(cls).find(u"QuorvaHotKey"), std::u16string::npos);
        qw_send(qw_get_dlg_item(ac, 408), 1025, 0x209, 0);  // Control+Tab
        EXPECT_EQ(qw_send(qw_get_dlg_item(ac, 408), 1026, 0, 0), 0x209);
        QwHwnd tips = cfg_page_with(sheet, 422);
        EXPECT_GE(qw_send(qw_get_dlg_item(tips, 422), CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)(intptr_t)u"Mine"), 0)
            << "the colour schemes";
        QwHwnd session = cfg_page_with(sheet, 181);
        cfg_click(session, 181);
        EXPECT_EQ(cfg_text(session, 177), u"/tmp/chosen.dse");
        QwHwnd log = cfg_page_with(sheet, 306);
        cfg_click(log, 305);
        cfg_click(log, 306);
        EXPECT_EQ(cfg_text(log, 300), u"/tmp/chosen.dlf");
        qwt_press_sheet_button(sheet, IDCANCEL);
    });
    ide_choose_file = saved_choose;
    char16_t buf[16] = {};
    EXPECT_EQ(std::u16string(config_read_string(u"Confirmations\\AskA", buf, 16)), u"");
    EXPECT_EQ(std::u16string(config_read_string(u"Confirmations\\AskB", buf, 16)), u"6");
    // auto_pw: ⎕PW the session's width at once, default_pw disabled.
    harness_begin();
    session_cols = 30;
    show(0, [](QwHwnd sheet) {
        QwHwnd ws = cfg_page_with(sheet, 221);
        cfg_click(ws, 221);
        EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(ws, 173)));
        EXPECT_EQ(ide_options.auto_pw, 1);
        qwt_press_sheet_button(sheet, IDCANCEL);
    });
    session_cols = 80;
    EXPECT_EQ(harness_run({u"⎕PW"}).output, "42\n") << "at least 42";
    harness_end();
}

}  // namespace

namespace {

std::string cfg_net_path;
std::string cfg_file_text(const std::string &path) {
    std::string s;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n = fread(buf, 1, sizeof buf, f);
        s.assign(buf, n);
        fclose(f);
    }
    return s;
}

// The .NET configuration file: 700, 701 and 703 follow 702; the v4 version proposes the v4.0
// text; OK writes it beside the program; an existing file is replaced only when the user agrees;
// unchecking and agreeing removes it.
TEST_F(ConfigDialog, TheDotNetConfigurationFile) {
    RegistryKey *key = nullptr;
    std::u16string path = std::u16string(NET_NDP_KEY) + u"\\v4";
    ASSERT_EQ(registry_create(registry_root(u"HKEY_LOCAL_MACHINE"), path.c_str(), &key), 0);
    registry_close(key);
    cfg_net_path = sandbox.root + "/quorva.config";
    remove(cfg_net_path.c_str());
    opt_dotnet_config_path_hook = [] { return std::u16string(cfg_net_path.begin(), cfg_net_path.end()); };
    EXPECT_EQ(show(0, [](QwHwnd sheet) {
                  QwHwnd p = cfg_page_with(sheet, 702);
                  ASSERT_NE(p, 0u);
                  EXPECT_FALSE(qw_is_dlg_button_checked(p, 702) == BST_CHECKED) << "no file yet";
                  EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(p, 700)));
                  EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(p, 701)));
                  cfg_click(p, 702);
                  EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(p, 700)));
                  EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(p, 703)));
                  QwHwnd combo = qw_get_dlg_item(p, 700);
                  ASSERT_EQ(qw_send(combo, CB_GETCOUNT, 0, 0), 1);
                  qw_send(combo, CB_SETCURSEL, 0, 0);
                  qw_send(p, WM_COMMAND, (uint64_t)700 | (uint64_t)CBN_SELCHANGE << 16, (int64_t)combo);
                  char16_t buf[2048] = {};
                  qw_get_window_text(qw_get_dlg_item(p, 701), buf, 2048);
                  EXPECT_EQ(std::u16string(buf), net_config_format(u"v4.0"));
                  qwt_press_sheet_button(sheet, IDOK);
              }),
              1);
    std::u16string want = net_config_format(u"v4.0");
    EXPECT_EQ(cfg_file_text(cfg_net_path), std::string(want.begin(), want.end()));
    // Shown again: checked, as the file can be read; unchecked and OK: "overwrite?" No keeps it.
    qwt_answer(IDNO);
    show(0, [](QwHwnd sheet) {
        QwHwnd p = cfg_page_with(sheet, 702);
        EXPECT_TRUE(qw_is_dlg_button_checked(p, 702) == BST_CHECKED);
        cfg_click(p, 702);
        qwt_press_sheet_button(sheet, IDOK);
    });
    EXPECT_FALSE(cfg_file_text(cfg_net_path).empty()) << "No leaves the file";
    qwt_answer(IDYES);
    show(0, [](QwHwnd sheet) {
        QwHwnd p = cfg_page_with(sheet, 702);
        cfg_click(p, 702);
        qwt_press_sheet_button(sheet, IDOK);
    });
    FILE *f = fopen(cfg_net_path.c_str(), "rb");
    EXPECT_EQ(f, nullptr) << "Yes with the box unchecked removes it";
    if (f) fclose(f);
    opt_dotnet_config_path_hook = nullptr;
}

}  // namespace

namespace {

std::string cfg_tables_dir;

// The table files: the name given must be in a folder of its search path, else the page stays
// open with the Part's message; an empty name is refused too.
TEST_F(ConfigDialog, TableFilesMustBeInTheirSearchPath) {
    cfg_tables_dir = sandbox.root + "/tables";
    ASSERT_EQ(mkdir(cfg_tables_dir.c_str(), 0755), 0);
    FILE *f = fopen((cfg_tables_dir + "/us.din").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    static std::vector<std::u16string> shown;
    shown.clear();
    EXPECT_EQ(show(0, [](QwHwnd sheet) {
                  QwHwnd p = cfg_page_with(sheet, 161);
                  ASSERT_NE(p, 0u);
                  std::u16string folder(cfg_tables_dir.begin(), cfg_tables_dir.end());
                  cfg_type(p, 163, (u"/nowhere\r\n" + folder + u"\r\n").c_str());
                  cfg_type(p, 161, u"gb.din");
                  uint64_t before = qw_last_box.count;
                  qwt_press_sheet_button(sheet, IDOK);
                  EXPECT_EQ(qw_last_box.count, before + 1);
                  shown.push_back(qw_last_box.text);
                  cfg_type(p, 161, u"");
                  qwt_press_sheet_button(sheet, IDOK);
                  shown.push_back(qw_last_box.text);
                  shown.push_back(qw_last_box.caption);
                  cfg_type(p, 161, u"us.din");
                  qwt_press_sheet_button(sheet, IDOK);
              }),
              1);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], u"Invalid Input Table File: gb.din does not exist.");
    EXPECT_EQ(shown[1], u"Error:  Please specify an Input Table File entry.");
    EXPECT_EQ(shown[2], u"Quorva Marlix Configuration");
    char16_t buf[64] = {};
    EXPECT_EQ(std::u16string(config_read_string(u"aplk", buf, 64)), u"us.din");
}

}  // namespace

namespace {

std::vector<std::u16string> cfg_boxes;
void cfg_double_click_line(QwHwnd page, int64_t line) {
    QwHwnd edit = qw_get_dlg_item(page, 163);
    int64_t at = qw_send(edit, EM_LINEINDEX, (uint64_t)line, 0) + 1;
    qw_send(edit, EM_SETSEL, (uint64_t)at, at);
    uint64_t before = qw_last_box.count;
    qw_send(edit, WM_LBUTTONDBLCLK, 0, 0);
    if (qw_last_box.count != before) cfg_boxes.push_back(qw_last_box.text);
}

// The input table's search path: on fill the folder holding the table file is found and lists
// its .DIN files; a double click on a line lists that folder, or says why it cannot (a network
// path, a folder without tables), the table file's name kept; select-all on focus is refused.
TEST_F(ConfigDialog, SearchPathLinesListTheirTableFiles) {
    cfg_tables_dir = sandbox.root + "/keys";
    ASSERT_EQ(mkdir(cfg_tables_dir.c_str(), 0755), 0);
    for (const char *n : {"/us.din", "/gb.DIN", "/notes.txt"}) {
        FILE *f = fopen((cfg_tables_dir + n).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    std::u16string folder(cfg_tables_dir.begin(), cfg_tables_dir.end());
    ASSERT_TRUE(config_write_string(u"aplkeys", (u"/nowhere;" + folder + u";\\\\server\\share;").c_str()));
    ASSERT_TRUE(config_write_string(u"aplk", u"us.din"));
    cfg_boxes.clear();
    static int64_t count_at_fill, sel_start, sel_after, count_after;
    static std::u16string text_at_fill, text_after_network, text_after_invalid, text_after_folder;
    EXPECT_EQ(show(0, [](QwHwnd sheet) {
                  QwHwnd p = cfg_page_with(sheet, 163);
                  ASSERT_NE(p, 0u);
                  QwHwnd combo = qw_get_dlg_item(p, 161), edit = qw_get_dlg_item(p, 163);
                  count_at_fill = qw_send(combo, CB_GETCOUNT, 0, 0);
                  text_at_fill = cfg_text(p, 161);
                  uint32_t s0 = 0, s1 = 0;
                  qw_send(edit, EM_GETSEL, (uint64_t)(uintptr_t)&s0, (int64_t)(intptr_t)&s1);
                  sel_start = s0;
                  qw_send(edit, EM_SETSEL, 0, -1);
                  qw_send(edit, EM_GETSEL, (uint64_t)(uintptr_t)&s0, (int64_t)(intptr_t)&s1);
                  sel_after = s0;
                  cfg_double_click_line(p, 2);
                  text_after_network = cfg_text(p, 161);
                  cfg_double_click_line(p, 0);
                  text_after_invalid = cfg_text(p, 161);
                  cfg_double_click_line(p, 1);
                  count_after = qw_send(combo, CB_GETCOUNT, 0, 0);
                  text_after_folder = cfg_text(p, 161);
                  qwt_press_sheet_button(sheet, IDOK);
              }),
              1);
    EXPECT_EQ(count_at_fill, 2) << "the folder's two tables, not the text file";
    EXPECT_EQ(text_at_fill, u"us.din");
    EXPECT_EQ(sel_start, 10) << "the folder's line selected (after \"/nowhere\" and its line end)";
    EXPECT_EQ(sel_after, sel_start) << "no select-all";
    ASSERT_EQ(cfg_boxes.size(), 2u);
    EXPECT_EQ(cfg_boxes[0], u"Unable to resolve network path:  \\\\server\\share\r\nPlease map this network drive onto a drive letter.");
    EXPECT_EQ(cfg_boxes[1], u"Invalid Search Path:  /nowhere\r\n");
    EXPECT_EQ(text_after_network, u"us.din");
    EXPECT_EQ(text_after_invalid, u"us.din");
    EXPECT_EQ(count_after, 2);
    EXPECT_EQ(text_after_folder, u"us.din") << "the same folder: the file's name kept";
}

}  // namespace

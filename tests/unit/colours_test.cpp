// Colour schemes in a settings store of the test's own: the element table, what a stored
// scheme does to the colour sets, loading every set from the settings, hot keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "char_macros.h"
#include "config.h"
#include "configsandbox.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/reslibrary.h"
#include "controls/pictures/resources.h"
#include "controls/promptdlg.h"
#include "host/controls/comctl.h"
#include "host/window/clipboard.h"
#include "ide/colourbutton.h"
#include "ide/colourdlg.h"
#include "ide/colours.h"
#include "resstub.h"
#include "session/dlgsub.h"
#include "status.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes scheme_data(int32_t count, std::initializer_list<std::initializer_list<uint8_t>> records) {
    Bytes b(4);
    std::memcpy(b.data(), &count, 4);
    for (auto r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
}

void store_value(const std::u16string &path, const void *data, size_t size) {
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    ASSERT_NE(reg_write_binary(path.c_str(), data, size, root, base), 0);
}
void store_scheme(const std::u16string &name, const Bytes &data) {
    store_value(u"Colours\\Schemes\\" + name + u"\\Data", data.data(), data.size());
}
Bytes read_value(const std::u16string &path) {
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    Bytes b(reg_read_value(path.c_str(), nullptr, 0, root, base));
    if (!b.empty()) reg_read_value(path.c_str(), b.data(), b.size(), root, base);
    return b;
}
uint32_t rgb(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16; }

int rereads;
void count_reread(int, int32_t) { rereads++; }

struct Colours : ::testing::Test {
    ConfigSandbox sandbox;
    void (*saved_reread)(int, int32_t);
    void SetUp() override {
        qwt_reset();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "colours", nullptr));
        config_store_reset();
        std::memset(&colours_main, 0, sizeof colours_main);
        std::memset(&colours_session, 0, sizeof colours_session);
        colours_single_background = 0;
        saved_reread = colours_reread_hook;
        colours_reread_hook = count_reread;
        rereads = 0;
    }
    void TearDown() override {
        colours_reread_hook = saved_reread;
        colours_main = colours_session = colours_printing = ColourSet{};
        for (QwColor &c : StatusSchemeColours) c = 0;
        colours_hot_key_free();
        qwt_reset();
        config_store_reset();
        config_sandbox_end(&sandbox);
    }
};

TEST_F(Colours, ElementTableInOrderAndSavedAs379Bytes) {
    int named = 0, pages[4] = {};
    for (const ColourElement &e : ColourElementTable) {
        named += e.name != nullptr;
        pages[e.tab]++;
    }
    EXPECT_EQ(named, 20 + 1 + 7 + 5 + 4);
    EXPECT_EQ(pages[0], 43);
    EXPECT_EQ(pages[1], 15);
    EXPECT_EQ(pages[2], 11);
    EXPECT_EQ(pages[3], 6);
    const ColourElement &err = ColourElementTable[1], &err_bg = ColourElementTable[2];
    EXPECT_EQ(std::u16string(err.name), u"Error");
    EXPECT_EQ(err.class_no, 129);
    EXPECT_EQ(err.key_colour, 0x0000FFu);
    EXPECT_EQ(err_bg.name, nullptr);
    EXPECT_EQ(err_bg.key_colour, 0x0000C0u);
    EXPECT_EQ(err_bg.flags, COLOUR_BACKGROUND);
    EXPECT_EQ(std::u16string(ColourElementTable[42].name), u"Background");
    EXPECT_EQ(ColourElementTable[42].class_no, 254);
    EXPECT_EQ(ColourElementTable[42].key_colour, 0xFFFFFFu);
    EXPECT_EQ(std::u16string(ColourElementTable[59].name), u"Session ");
    EXPECT_EQ(ColourElementTable[74].key_colour, 0x00FFFFu);
    EXPECT_EQ(ColourElementTable[74].class_no, 100);
    // key colours are unique within a page
    for (int i = 0; i < COLOUR_ELEMENTS; i++)
        for (int j = i + 1; j < COLOUR_ELEMENTS; j++)
            if (ColourElementTable[i].flags && ColourElementTable[j].flags &&
                ColourElementTable[i].tab == ColourElementTable[j].tab) {
                EXPECT_NE(ColourElementTable[i].key_colour, ColourElementTable[j].key_colour)
                    << i << " " << j;
            }

    ColourElement saved[COLOUR_ELEMENTS];
    std::memcpy(saved, ColourElementTable, sizeof saved);
    ColourElementTable[21].colour = 0x00FF00;  // "Comment" green
    ColourElementTable[21].flags |= COLOUR_LOADED | COLOUR_BOLD;
    ASSERT_EQ(colours_save_scheme(0, u"Mine"), 1);
    Bytes data = read_value(u"Colours\\Schemes\\Mine\\Data");
    ASSERT_EQ(data.size(), 379u);
    int32_t count;
    std::memcpy(&count, data.data(), 4);
    EXPECT_EQ(count, 75);
    const uint8_t *r = data.data() + 4 + 21 * 5;
    EXPECT_EQ(r[0], 137);
    EXPECT_EQ(r[1], COLOUR_FOREGROUND | COLOUR_BOLD);  // bit 0x80 cleared
    EXPECT_EQ(ColourElementTable[21].flags & COLOUR_LOADED, 0);
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[3], 255);
    EXPECT_EQ(r[4], 0);
    std::memcpy(ColourElementTable, saved, sizeof saved);
}

TEST_F(Colours, RecordFlagsAndTheSecondCommentClass) {
    store_scheme(u"Flags", scheme_data(4, {{129, 0, 10, 20, 30},
                                           {129, 1, 40, 50, 60},
                                           {137, 0xA8, 0, 200, 0},
                                           {137, 0x40, 255, 255, 255}}));
    EXPECT_EQ(colours_load_set(u"Flags", &colours_main), 24u);
    EXPECT_EQ(rgb(colours_main.foreground[129]), 0x1E140Au);
    EXPECT_EQ(rgb(colours_main.background[129]), 0x3C3228u);
    EXPECT_EQ(colours_main.style[129], 0);
    EXPECT_EQ(rgb(colours_main.foreground[137]), 0x00C800u);
    EXPECT_EQ(colours_main.style[137], COLOUR_BOLD);
    EXPECT_EQ(rgb(colours_main.foreground[149]), 0x00C800u);
    EXPECT_EQ(rgb(colours_main.background[149]), 0xFFFFFFu);
}

TEST_F(Colours, SingleBackgroundSparesSearchedText) {
    store_scheme(u"One", scheme_data(2, {{150, 0x40, 1, 2, 3}, {254, 0x40, 9, 9, 9}}));
    colours_single_background = 1;
    ASSERT_NE(colours_load_set(u"One", &colours_main), 0u);
    for (int cls : {129, 132, 137, 147, 254})
        EXPECT_EQ(rgb(colours_main.background[cls]), 0x090909u) << cls;
    EXPECT_EQ(rgb(colours_main.background[150]), 0x030201u);
    EXPECT_EQ(rgb(colours_main.background[250]), 0u);  // not a Syntax element

    colours_single_background = 0;
    std::memset(&colours_main, 0, sizeof colours_main);
    colours_load_set(u"One", &colours_main);
    EXPECT_EQ(rgb(colours_main.background[129]), 0u);
}

TEST_F(Colours, BadLengthsAndMissingSchemes) {
    uint64_t boxes = qw_last_box.count;
    qwt_answer(IDOK);
    // a count of 3, two whole records and part of a third
    Bytes short_data = scheme_data(3, {{129, 0, 1, 1, 1}, {132, 0, 2, 2, 2}, {131, 0}});
    store_scheme(u"Short", short_data);
    EXPECT_EQ(colours_load_set(u"Short", &colours_main), 0u);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"There is an error with the selected scheme");
    EXPECT_EQ(qw_last_box.caption, u"Quorva Marlix-64 Colour Schemes");
    EXPECT_EQ(rgb(colours_main.foreground[129]), 0x010101u);
    EXPECT_EQ(rgb(colours_main.foreground[132]), 0x020202u);
    EXPECT_EQ(rgb(colours_main.foreground[131]), 0u);

    // a count larger than the records applies the complete ones; a negative count none
    qwt_answer(IDOK);
    qwt_answer(IDOK);
    store_scheme(u"Long", scheme_data(9, {{140, 0, 7, 7, 7}}));
    EXPECT_EQ(colours_load_set(u"Long", &colours_main), 0u);
    EXPECT_EQ(rgb(colours_main.foreground[140]), 0x070707u);
    store_scheme(u"Negative", scheme_data(-1, {{141, 0, 8, 8, 8}}));
    EXPECT_EQ(colours_load_set(u"Negative", &colours_main), 0u);
    EXPECT_EQ(rgb(colours_main.foreground[141]), 0u);

    // a scheme that is not there, and names the store cannot hold
    ColourSet before = colours_main;
    EXPECT_EQ(colours_load_set(u"Absent", &colours_main), 0u);
    EXPECT_EQ(colours_load_set(u"", &colours_main), 0u);
    EXPECT_EQ(colours_load_set(std::u16string(300, u'x').c_str(), &colours_main), 0u);
    EXPECT_EQ(std::memcmp(&before, &colours_main, sizeof before), 0);

    // the wrong length is not remembered as the current scheme
    config_write_string(u"Colours\\SchemeName", u"Short");
    qwt_answer(IDOK);
    qwt_answer(IDOK);
    colours_load_all();
    EXPECT_EQ(std::u16string(colours_main_scheme), u"Colours");
}

TEST_F(Colours, LoadAllFillsTheThreeSets) {
    // nothing stored: the built-in scheme
    colours_load_all();
    EXPECT_EQ(std::u16string(colours_main_scheme), u"Colours");
    EXPECT_EQ(rgb(colours_main.foreground[129]), 0x0000FFu);
    EXPECT_EQ(rgb(colours_main.background[129]), 0xFFFFFFu);
    EXPECT_EQ(rgb(colours_main.foreground[137]), 0u);
    EXPECT_EQ(rgb(colours_session.background[250]), 0xFFFFFFu);
    EXPECT_TRUE(read_value(u"Colours\\Schemes\\Colours\\Data").empty());  // never written

    store_scheme(u"Green", scheme_data(2, {{137, 0, 0, 255, 0}, {137, 1, 255, 255, 255}}));
    store_scheme(u"Sess", scheme_data(1, {{250, 0, 0, 0, 128}}));
    store_scheme(u"Print", scheme_data(1, {{250, 0, 1, 2, 3}}));
    config_write_string(u"Colours\\SchemeName", u"Green");
    config_write_string(u"Colours\\SessionSchemeName", u"Sess");
    config_write_string(u"Printing\\SchemeName", u"Print");
    colours_load_all();
    EXPECT_EQ(std::u16string(colours_main_scheme), u"Green");
    EXPECT_EQ(std::u16string(colours_session_scheme), u"Sess");
    EXPECT_EQ(rgb(colours_main.foreground[137]), 0x00FF00u);
    // the session set starts as a copy of the main set
    EXPECT_EQ(rgb(colours_session.foreground[137]), 0x00FF00u);
    EXPECT_EQ(rgb(colours_session.foreground[250]), 0x800000u);
    EXPECT_EQ(rgb(colours_main.foreground[250]), 0u);
    EXPECT_EQ(rgb(colours_printing.foreground[250]), 0x030201u);

}

std::vector<std::u16string> combo_items(QwHwnd combo) {
    std::vector<std::u16string> items;
    int64_t n = qw_send(combo, CB_GETCOUNT, 0, 0);
    for (int64_t i = 0; i < n; i++) {
        char16_t text[300] = {};
        qw_send(combo, CB_GETLBTEXT, (uint64_t)i, (int64_t)text);
        items.push_back(text);
    }
    return items;
}

TEST_F(Colours, HiddenSchemesLoadByNameButAreNeverListed) {
    store_scheme(u"_hidden", scheme_data(1, {{129, 0, 5, 5, 5}}));
    store_scheme(u"Shown", scheme_data(1, {{129, 0, 6, 6, 6}}));
    store_scheme(u"Other", scheme_data(1, {{129, 0, 7, 7, 7}}));
    QwHwnd dialog = qw_create_window(0, u"Static", u"", 0, 0, 0, 300, 200, 0, 0, 0);
    QwHwnd schemes = qw_create_window(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT,
                                      0, 0, 150, 100, dialog, COLOURS_SCHEME_COMBO, 0);
    QwHwnd session = qw_create_window(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT,
                                      0, 30, 150, 100, dialog, COLOURS_SESSION_COMBO, 0);
    ASSERT_NE(session, 0u);
    colours_fill_combo(dialog, COLOURS_SCHEME_COMBO, u"Shown");
    EXPECT_EQ(combo_items(schemes), (std::vector<std::u16string>{u"Other", u"Shown"}));
    EXPECT_EQ(qw_send(schemes, CB_GETCURSEL, 0, 0), 1);
    // no name: the scheme combo's text; a name not listed selects nothing
    colours_fill_combo(dialog, COLOURS_SESSION_COMBO, nullptr);
    EXPECT_EQ(qw_send(session, CB_GETCURSEL, 0, 0), 1);
    colours_fill_combo(dialog, COLOURS_SESSION_COMBO, u"_hidden");
    EXPECT_EQ(qw_send(session, CB_GETCURSEL, 0, 0), -1);
    qw_destroy_window(dialog);
    EXPECT_NE(colours_load_set(u"_hidden", &colours_main), 0u);
    EXPECT_EQ(rgb(colours_main.foreground[129]), 0x050505u);
}

const int32_t COLOURS_TEST_KEY = 0x78;  // F9
int hold_pumps;
ColourSet held_main, held_session;
void let_go() {
    if (hold_pumps++ == 0) {
        held_main = colours_main;
        held_session = colours_session;
        EXPECT_TRUE(colours_hot_key('X', 0));  // any key is taken while a scheme is shown
    }
    qwt_set_key_state(COLOURS_TEST_KEY, 0);
}

TEST_F(Colours, HotKeyShowsASchemeWhileHeld) {
    store_scheme(u"Green", scheme_data(1, {{137, 0, 0, 255, 0}}));
    store_scheme(u"Red", scheme_data(1, {{137, 0, 255, 0, 0}}));
    config_write_string(u"Colours\\SchemeName", u"Green");
    const uint32_t ctrl_f9 = COLOURS_TEST_KEY | 2 << 8;
    ASSERT_EQ(colours_hot_key_set(u"Red", ctrl_f9), 1);
    EXPECT_EQ(read_value(u"Colours\\Schemes\\Red\\HotKey").size(), 4u);
    colours_load_all();
    ASSERT_EQ(rgb(colours_main.foreground[137]), 0x00FF00u);

    void (*saved_pump)() = colours_hold_pump;
    colours_hold_pump = let_go;
    hold_pumps = 0;
    qwt_set_key_state(COLOURS_TEST_KEY, (int16_t)0x8000);
    EXPECT_FALSE(colours_hot_key(COLOURS_TEST_KEY, 0));  // without Ctrl
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    EXPECT_FALSE(colours_hot_key(COLOURS_TEST_KEY, (int64_t)1 << 30));  // a repeat
    rereads = 0;
    EXPECT_TRUE(colours_hot_key(COLOURS_TEST_KEY, 0));
    colours_hold_pump = saved_pump;
    qwt_set_key_state(VK_CONTROL, 0);
    EXPECT_EQ(hold_pumps, 1);
    EXPECT_EQ(rgb(held_main.foreground[137]), 0x0000FFu);
    EXPECT_EQ(rgb(held_session.foreground[137]), 0x0000FFu);
    EXPECT_EQ(rgb(colours_main.foreground[137]), 0x00FF00u);  // the configured colours again
    EXPECT_EQ(rgb(colours_session.foreground[137]), 0x00FF00u);
}

uint32_t shown_hot_key;
int64_t hot_key_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == HKM_GETHOTKEY) return shown_hot_key;
    return qw_def_window_proc(h, msg, wp, lp);
}

TEST_F(Colours, TakingAHotKeyAnotherSchemeHolds) {
    store_scheme(u"A", scheme_data(0, {}));
    store_scheme(u"B", scheme_data(0, {}));
    const uint32_t code = 'K' | 4 << 8;
    ASSERT_EQ(colours_hot_key_set(u"A", code), 1);
    EXPECT_TRUE(colours_hot_key_check(0, u"A", code));  // its own key
    qwt_answer(IDNO);
    EXPECT_FALSE(colours_hot_key_check(0, u"B", code));
    EXPECT_EQ(qw_last_box.text,
              u"The selected hotkey is already in use for ColorScheme A. Do you want to reset A's "
              u"hotkey to nothing and user the hotkey for B");
    Bytes a = read_value(u"Colours\\Schemes\\A\\HotKey");
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0], 'K');

    // saving from a dialog whose hot-key control shows A's key: No stores nothing
    QwClassInfo c{u"ColoursHotKey", hot_key_proc, 0, 0};
    ASSERT_NE(qw_register_class(&c), 0u);
    QwHwnd dialog = qw_create_window(0, u"Static", u"", 0, 0, 0, 300, 200, 0, 0, 0);
    qw_create_window(0, u"ColoursHotKey", u"", WS_CHILD, 0, 0, 120, 20, dialog,
                     COLOURS_HOT_KEY_CONTROL, 0);
    shown_hot_key = code;
    qwt_answer(IDNO);
    EXPECT_EQ(colours_save_scheme(dialog, u"B"), 1);
    EXPECT_TRUE(read_value(u"Colours\\Schemes\\B\\HotKey").empty());
    EXPECT_EQ(read_value(u"Colours\\Schemes\\B\\Data").size(), 379u);
    qwt_answer(IDYES);
    EXPECT_EQ(colours_save_scheme(dialog, u"B"), 1);
    qw_destroy_window(dialog);
    EXPECT_EQ(read_value(u"Colours\\Schemes\\B\\HotKey").size(), 4u);
    a = read_value(u"Colours\\Schemes\\A\\HotKey");
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0] | a[1], 0);
}

TEST_F(Colours, NothingWrittenInARuntime) {
    int saved = app_runtime;
    app_runtime = 1;
    EXPECT_EQ(colours_save_scheme(0, u"Quiet"), 0);
    EXPECT_EQ(colours_hot_key_set(u"Quiet", 'Q'), 0);
    app_runtime = saved;
    EXPECT_TRUE(read_value(u"Colours\\Schemes\\Quiet\\Data").empty());
    EXPECT_TRUE(read_value(u"Colours\\Schemes\\Quiet\\HotKey").empty());
    EXPECT_EQ(colours_save_scheme(0, std::u16string(256, u'n').c_str()), 0);
}

// ---- The colour button ----

struct ColourButtons : ::testing::Test {
    QwHwnd parent = 0;
    void SetUp() override {
        qwt_reset();
        QwClassInfo c{u"ColourButtonParent", qw_def_window_proc, 0, COLOR_WINDOW + 1};
        ASSERT_NE(qw_register_class(&c), 0u);
        parent = qw_create_window(0, u"ColourButtonParent", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300,
                                  200, 0, 0, 0);
        ASSERT_NE(parent, 0u);
    }
    void TearDown() override { qwt_reset(); }
    QwHwnd button(int32_t style, int id) {
        return colour_button_create(0, u"", WS_CHILD | WS_VISIBLE, 10, 10 + 40 * (id - 1), 100, 30,
                                    parent, (uint64_t)id, style);
    }
    // The column of the swatch's last pixel on the middle row, read from the button's surface.
    static int swatch_right(QwHwnd b, QwColor colour) {
        qw_invalidate_rect(b, nullptr, true);
        qw_update_window(b);
        QwHdc dc = qw_get_dc(b);
        int last = -1;
        for (int x = 0; x < 100; x++)
            if (qw_get_pixel(dc, x, 15) == colour) last = x;
        qw_release_dc(b, dc);
        return last;
    }
};

TEST_F(ColourButtons, NewButtonsHoldTheDefaultsAndTheSharedCustomColours) {
    colour_button_custom_colours[2] = 0x123456;
    QwHwnd b = button(0, 1);
    colour_button_custom_colours[2] = 0;
    ASSERT_NE(colour_button_record(b), nullptr);
    EXPECT_EQ(qw_get_window_long(b, GWL_STYLE) & BS_TYPEMASK, (int64_t)BS_OWNERDRAW);
    QwColor palette[16], custom[16];
    EXPECT_EQ(colour_button_get(b, 0, palette), 0x40004u);
    EXPECT_EQ(std::vector<QwColor>(palette, palette + 16),
              (std::vector<QwColor>{0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                    0xFFFF00, 0xFF00FF, 0xC0C0C0, 0x0000C0, 0x00C000, 0xC00000,
                                    0x00C0C0, 0xC0C000, 0xC000C0, 0x808080}));
    EXPECT_EQ(colour_button_get(b, 1, custom), 0x10010u);
    EXPECT_EQ(custom[2], 0x123456u);  // a copy made when the button was
    const QwColor two[2] = {1, 2};
    colour_button_set_palette(b, two, 2);
    EXPECT_EQ(colour_button_get(b, 0, palette), 0x40004u);
    EXPECT_EQ(palette[1], 2u);
    colour_button_set_palette(b, nullptr, 0);
    colour_button_get(b, 0, palette);
    EXPECT_EQ(palette[1], 0xFFFFFFu);
    EXPECT_EQ(colour_button_record(parent), nullptr);
    qw_destroy_window(b);
    EXPECT_EQ(colour_button_record(b), nullptr);  // the record went with the button
}

TEST_F(ColourButtons, TheSwatchStopsShortOfTheArrow) {
    QwHwnd plain = button(COLOUR_BUTTON_NO_ARROW, 1), arrowed = button(0, 2);
    colour_button_set_colour(plain, 0x00C000);
    colour_button_set_colour(arrowed, 0x00C000);
    EXPECT_EQ(colour_button_record(plain)->colour, 0x00C000u);
    // the swatch's last column is inside its one-pixel frame
    EXPECT_EQ(swatch_right(plain, 0x00C000), 100 - 4 - 2);
    EXPECT_EQ(swatch_right(arrowed, 0x00C000), 100 - 4 - colour_button_arrow_width() - 7 - 2);
    qw_enable_window(arrowed, false);
    EXPECT_EQ(swatch_right(arrowed, 0x00C000), -1);  // a disabled button shows no swatch
    // The focus rectangle, 3 pixels inside the item, only while the button has the focus.
    auto corner = [&](QwHwnd b) {
        qw_invalidate_rect(b, nullptr, true);
        qw_update_window(b);
        QwHdc dc = qw_get_dc(b);
        QwColor c = qw_get_pixel(dc, 3, 3);
        qw_release_dc(b, dc);
        return c;
    };
    EXPECT_EQ(corner(plain), qw_get_sys_color(COLOR_BTNFACE));
    qw_set_focus(plain);
    EXPECT_NE(corner(plain), qw_get_sys_color(COLOR_BTNFACE));
}

// The parent's answers and what it heard: 9729 before the palette opens, 9728 with the colour.
int cb_answer_chosen;
std::vector<std::pair<uint32_t, uint64_t>> cb_heard;
QwColor cb_offered;
int64_t cb_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == COLOUR_BUTTON_OPENING || msg == COLOUR_BUTTON_CHOSEN) {
        cb_heard.push_back({msg, wp});
        if (msg == COLOUR_BUTTON_CHOSEN) cb_offered = *(const QwColor *)(intptr_t)lp;
        return msg == COLOUR_BUTTON_CHOSEN ? cb_answer_chosen : 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}
// Where the palette opened, and the swatch the driver clicks (-1: Escape).
QwRect cb_palette_rect;
int cb_click_swatch;
void cb_palette_driver(QwHwnd dlg) {
    qw_get_window_rect(dlg, &cb_palette_rect);
    if (cb_click_swatch < 0) {
        qw_post(dlg, WM_KEYDOWN, 27, 0);
        return;
    }
    // Swatches of 16 pixels, 2 apart, 3 in from the client's corner, 4 to a row.
    int32_t x = 3 + (cb_click_swatch % 4) * 18 + 8, y = 3 + (cb_click_swatch / 4) * 18 + 8;
    qw_post(dlg, WM_LBUTTONDOWN, 1, (int64_t)(y << 16 | x));
}

// A click tells the parent, opens the palette at the button's bottom-left corner, offers the
// swatch chosen and the button takes it when the parent answers 0, keeps its own otherwise;
// Escape chooses nothing. The button has the focus afterwards.
TEST_F(ColourButtons, AClickOpensThePaletteAndOffersTheChoice) {
    QwClassInfo c{u"ColourButtonAsker", cb_parent_proc, 0, COLOR_WINDOW + 1};
    ASSERT_NE(qw_register_class(&c), 0u);
    parent = qw_create_window(0, u"ColourButtonAsker", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0);
    QwHwnd b = button(0, 7);
    colour_button_set_colour(b, 0x808080);
    struct Case {
        int swatch, answer;
        QwColor after;
        size_t heard;
    } cases[] = {
        {3, 0, 0x00FF00, 2},   // the fourth default, green: taken
        {9, 1, 0x00FF00, 2},   // dark red offered, refused: green stays
        {-1, 0, 0x00FF00, 1},  // Escape: nothing offered
    };
    for (const Case &k : cases) {
        cb_heard.clear();
        cb_answer_chosen = k.answer;
        cb_click_swatch = k.swatch;
        qwt_dialog_driver = cb_palette_driver;
        qw_send(b, BM_CLICK, 0, 0);
        ASSERT_EQ(cb_heard.size(), k.heard) << k.swatch;
        EXPECT_EQ(cb_heard[0], (std::pair<uint32_t, uint64_t>{COLOUR_BUTTON_OPENING, 7})) << k.swatch;
        if (k.heard > 1) {
            EXPECT_EQ(cb_heard[1], (std::pair<uint32_t, uint64_t>{COLOUR_BUTTON_CHOSEN, 7}));
            EXPECT_EQ(cb_offered, COLOUR_BUTTON_DEFAULT_PALETTE[k.swatch]);
        }
        EXPECT_EQ(colour_button_record(b)->colour, k.after) << k.swatch;
        EXPECT_EQ(qw_get_focus(), b);
        QwRect br;
        qw_get_window_rect(b, &br);
        EXPECT_EQ(cb_palette_rect.left, br.left);
        EXPECT_EQ(cb_palette_rect.top, br.bottom);
    }
    qwt_dialog_driver = nullptr;
}

// ---- The colour dialog ----

std::u16string cd_class_of(QwHwnd w) {
    char16_t buffer[128];
    int n = qw_get_class_name(w, buffer, 128);
    return std::u16string(buffer, n > 0 ? (size_t)n : 0);
}

// The dialog over a store in a sandbox and the resource library bound (its sample pictures).
struct ColourDialog : Colours {
    std::string dir;
    QwHwnd dlg = 0;
    void SetUp() override {
        Colours::SetUp();
        dir = resstub_library_begin("colourdlg");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        if (colour_dialog_window()) qw_destroy_window(colour_dialog_window());
        EXPECT_EQ(resstub_library_end(dir), 0);
        Colours::TearDown();
    }
    void open() {
        dlg = colour_dialog_toggle(0);
        ASSERT_NE(dlg, 0u);
    }
    QwHwnd item(int32_t id) { return qw_get_dlg_item(dlg, id); }
    std::u16string text(int32_t id) {
        char16_t buf[300] = {};
        qw_get_window_text(item(id), buf, 300);
        return buf;
    }
    std::u16string status(int part) {
        char16_t buf[300] = {};
        qw_send(item(CD_STATUS), SB_GETTEXTW, (uint64_t)part, (int64_t)buf);
        return buf;
    }
    std::u16string combo(int32_t id) {
        int64_t at = qw_send(item(id), CB_GETCURSEL, 0, 0);
        char16_t buf[300] = {};
        if (at >= 0) qw_send(item(id), CB_GETLBTEXT, (uint64_t)at, (int64_t)buf);
        return buf;
    }
    void choose(int32_t id, const char16_t *name) {
        qw_send(item(id), CB_SETCURSEL, (uint64_t)qw_send(item(id), CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)name), 0);
        qw_send(dlg, WM_COMMAND, (uint64_t)id | (uint64_t)CBN_SELCHANGE << 16, (int64_t)item(id));
        qwt_pump();  // the deferred load
    }
    void click(int32_t id) { qw_send(item(id), BM_CLICK, 0, 0); }
    bool pending() {
        return text(CD_OK) == u"&OK" && qw_is_window_enabled(item(CD_APPLY)) && qw_is_window_enabled(item(CD_CANCEL));
    }
    // The colour button id choosing colour, as its palette would.
    int64_t chosen(int32_t id, QwColor colour) { return qw_send(dlg, COLOUR_BUTTON_CHOSEN, (uint64_t)id, (int64_t)&colour); }
    // A sample point of the page whose template pixel is that key colour (0x00BBGGRR).
    QwPoint key_point(int page, QwColor key) {
        QwGlobal t = res_load_image(RES_LIBRARY, colour_dialog_picture_name(page, true), 0, false);
        int32_t w = 0, h = 0;
        dib_size(t, &w, &h);
        uint32_t want = (key & 0xFF) << 16 | (key & 0xFF00) | (key >> 16 & 0xFF);
        QwPoint found{-1, -1};
        for (int32_t y = 0; y < h && found.x < 0; y++)
            for (int32_t x = 0; x < w && found.x < 0; x++)
                if ((uint32_t)dib_get_pixel(t, x, y) == want) found = QwPoint{x, y};
        qw_global_free(t);
        return found;
    }
    int row_of(const char16_t *name, int page) {
        for (int i = 0; i < COLOUR_ELEMENTS; i++)
            if (ColourElementTable[i].name && ColourElementTable[i].tab == page && std::u16string(ColourElementTable[i].name) == name)
                return i;
        return -1;
    }
};

// Opening takes the live colours, shows the Syntax page and the current scheme with its hot
// key, nothing pending; a change makes it pending. A click on a sample pixel in an element's
// key colour picks that element and the status bar names it with its colours; the Status
// messages have no background.
TEST_F(ColourDialog, OpensOnTheLiveColoursAndPicksElementsFromTheSample) {
    store_scheme(u"Mine", scheme_data(0, {}));
    uint32_t hot = 0x241;  // Shift+A
    store_value(u"Colours\\Schemes\\Mine\\HotKey", &hot, 4);
    colours_hot_key_load();
    str16_ncopy(colours_main_scheme, u"Mine", COLOUR_NAME_MAX);
    const uint8_t green[3] = {0, 128, 0}, white[3] = {255, 255, 255};
    std::memcpy(colours_main.foreground[COLOUR_CLASS_COMMENT], green, 3);
    std::memcpy(colours_main.background[COLOUR_CLASS_COMMENT], white, 3);
    colours_main.style[COLOUR_CLASS_COMMENT] = COLOUR_BOLD;
    open();
    int comment = row_of(u"Comment", COLOUR_PAGE_SYNTAX);
    EXPECT_EQ(ColourElementTable[comment].colour, QW_RGB(0, 128, 0));
    EXPECT_EQ(ColourElementTable[comment + 1].colour, QW_RGB(255, 255, 255));
    EXPECT_EQ(qw_send(item(CD_PAGES), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(combo(CD_SCHEME), u"Mine");
    EXPECT_EQ(qw_send(item(CD_HOT_KEY), HKM_GETHOTKEY, 0, 0), 0x241);
    EXPECT_EQ(text(CD_OK), u"C&lose");
    ASSERT_NE(dlg_record(dlg), nullptr) << "its placement kept";
    EXPECT_EQ(std::u16string(dlg_record(dlg)->name), u"ChooseColors");
    EXPECT_FALSE(qw_is_window_enabled(item(CD_APPLY)));
    EXPECT_FALSE(qw_is_window_enabled(item(CD_CANCEL)));

    // A click on the Comment's text, then on its background: the element both times.
    QwHwnd sample = 0;
    for (QwHwnd c = qw_get_window(dlg, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (qw_is_window_visible(c) && cd_class_of(c).rfind(u"QuorvaColorPick", 0) == 0) sample = c;
    ASSERT_NE(sample, 0u);
    for (QwColor key : {ColourElementTable[comment].key_colour, ColourElementTable[comment + 1].key_colour}) {
        colour_dialog_select(row_of(u"Error", COLOUR_PAGE_SYNTAX));
        QwPoint p = key_point(COLOUR_PAGE_SYNTAX, key);
        ASSERT_GE(p.x, 0);
        qw_send(sample, WM_LBUTTONDOWN, 1, p.y << 16 | p.x);
        EXPECT_EQ(combo(CD_ELEMENT), u"Comment");
        EXPECT_EQ(status(0), u"Colour for Comment");
        EXPECT_EQ(status(1), u"0:128:0 on 255:255:255");
        EXPECT_EQ(qw_is_dlg_button_checked(dlg, CD_BOLD), (uint32_t)BST_CHECKED);
        EXPECT_EQ(colour_button_record(item(CD_FOREGROUND))->colour, QW_RGB(0, 128, 0));
    }
    // The shown picture is recoloured: the Comment's text is drawn green.
    qw_update_window(sample);
    QwPoint p = key_point(COLOUR_PAGE_SYNTAX, ColourElementTable[comment].key_colour);
    QwHdc dc = qw_get_dc(sample);
    EXPECT_EQ(qw_get_pixel(dc, p.x, p.y), QW_RGB(0, 128, 0));
    qw_release_dc(sample, dc);

    click(CD_ITALIC);
    EXPECT_TRUE(ColourElementTable[comment].flags & COLOUR_ITALIC);
    EXPECT_TRUE(pending());

    // The Status page: its messages have no background.
    qw_send(item(CD_PAGES), TCM_SETCURSEL, 3, 0);
    QwNmhdr n{item(CD_PAGES), CD_PAGES, TCN_SELCHANGE};
    qw_send(dlg, WM_NOTIFY, CD_PAGES, (int64_t)&n);
    colour_dialog_select(row_of(u"Error Messages", COLOUR_PAGE_STATUS));
    EXPECT_TRUE(qw_is_window_enabled(item(CD_FOREGROUND)));
    EXPECT_FALSE(qw_is_window_enabled(item(CD_BACKGROUND)));
    EXPECT_FALSE(qw_is_window_visible(item(CD_BOLD)));
    EXPECT_EQ(colour_dialog_pick_at(COLOUR_PAGE_STATUS, 1, 1), row_of(u"Background", COLOUR_PAGE_STATUS))
        << "the page's base is its Background";
    EXPECT_EQ(colour_dialog_pick_at(COLOUR_PAGE_VARIABLES, 1, 1), -1) << "no element there";
    // Alt+Down on a colour button opens its palette.
    cb_palette_rect = QwRect{};
    cb_click_swatch = -1;
    qwt_dialog_driver = cb_palette_driver;
    qw_send(item(CD_FOREGROUND), WM_SYSKEYDOWN, VK_DOWN, 0);
    qwt_dialog_driver = nullptr;
    EXPECT_GT(cb_palette_rect.right, cb_palette_rect.left);
}

// With a single background, a background chosen for "Searched Text" is its own and one chosen
// for another element goes to every Syntax background but it; checking the box asks first.
TEST_F(ColourDialog, SingleBackgroundSpreadsAllButSearchedText) {
    colours_single_background = 1;
    config_write_int(u"Colours\\SingleBcol", 1);
    open();
    int searched = row_of(u"Searched Text", COLOUR_PAGE_SYNTAX), comment = row_of(u"Comment", COLOUR_PAGE_SYNTAX);
    colour_dialog_select(searched);
    EXPECT_EQ(chosen(CD_BACKGROUND, QW_RGB(1, 2, 3)), 0);
    EXPECT_EQ(ColourElementTable[searched + 1].colour, QW_RGB(1, 2, 3));
    EXPECT_NE(ColourElementTable[comment + 1].colour, QW_RGB(1, 2, 3));
    colour_dialog_select(comment);
    EXPECT_EQ(chosen(CD_BACKGROUND, QW_RGB(9, 8, 7)), 0);
    for (const ColourElement &e : ColourElementTable) {
        if (e.tab == COLOUR_PAGE_SYNTAX && (e.flags & COLOUR_BACKGROUND)) {
            EXPECT_EQ(e.colour, e.class_no == COLOUR_CLASS_SEARCHED ? QW_RGB(1, 2, 3) : QW_RGB(9, 8, 7)) << e.class_no;
        }
    }
    EXPECT_EQ(chosen(CD_FOREGROUND, QW_RGB(4, 4, 4)), 0);
    EXPECT_EQ(ColourElementTable[comment].colour, QW_RGB(4, 4, 4));
    EXPECT_TRUE(pending());
    // Unchecked, then checked and refused: unchecked again.
    qw_check_dlg_button(dlg, CD_SINGLE_BACKGROUND, BST_UNCHECKED);
    qwt_answer(IDNO);
    click(CD_SINGLE_BACKGROUND);
    EXPECT_EQ(qw_last_box.caption, u"Quorva Marlix-64 Colours");
    EXPECT_EQ(qw_is_dlg_button_checked(dlg, CD_SINGLE_BACKGROUND), (uint32_t)BST_UNCHECKED);
}

char16_t cd_prompt_name[64];
void cd_prompt_driver(QwHwnd prompt) {
    qw_set_dlg_item_text(prompt, PROMPT_TEXT_FIELD, cd_prompt_name);
    qw_post(prompt, WM_COMMAND, IDOK, 0);
}

// Switching schemes stores the hot key shown for the one left; Save As over an existing name
// asks; Delete asks and leaves no scheme, so Apply writes an empty SchemeName; Cancel puts the
// names back.
TEST_F(ColourDialog, SchemesSwitchSaveDeleteApplyAndCancel) {
    Bytes red = scheme_data(1, {{COLOUR_CLASS_COMMENT, 0, 255, 0, 0}});
    store_scheme(u"A", scheme_data(0, {}));
    store_scheme(u"B", red);
    str16_ncopy(colours_main_scheme, u"A", COLOUR_NAME_MAX);
    str16_ncopy(colours_session_scheme, u"B", COLOUR_NAME_MAX);
    open();
    EXPECT_EQ(combo(CD_SCHEME), u"A");
    EXPECT_EQ(combo(CD_SESSION_SCHEME), u"B");
    qw_send(item(CD_HOT_KEY), HKM_SETHOTKEY, 0x242, 0);
    choose(CD_SCHEME, u"B");
    Bytes a_hot = read_value(u"Colours\\Schemes\\A\\HotKey");
    ASSERT_EQ(a_hot.size(), 4u);
    EXPECT_EQ(a_hot[0] | a_hot[1] << 8, 0x242);
    EXPECT_EQ(qw_send(item(CD_HOT_KEY), HKM_GETHOTKEY, 0, 0), 0) << "B has none";
    EXPECT_EQ(ColourElementTable[row_of(u"Comment", COLOUR_PAGE_SYNTAX)].colour, QW_RGB(255, 0, 0));
    EXPECT_EQ(std::u16string(colours_main_scheme), u"B");
    EXPECT_TRUE(pending());

    // Save As "A": it exists, Yes overwrites it with the edited rows.
    str16_ncopy(cd_prompt_name, u"A", 63);
    qwt_dialog_driver = cd_prompt_driver;
    qwt_answer(IDYES);
    click(CD_SAVE_AS);
    EXPECT_EQ(qw_last_box.text, u"ColorScheme A already exists. Do you want to overwrite it?");
    EXPECT_EQ(read_value(u"Colours\\Schemes\\A\\Data").size(), COLOUR_SCHEME_BYTES);
    EXPECT_EQ(combo(CD_SCHEME), u"A");

    // Delete: asked, then nothing selected; Apply writes the names.
    qwt_answer(IDYES);
    click(CD_DELETE);
    EXPECT_EQ(qw_last_box.text, u"Are you sure you want to delete color scheme A?");
    EXPECT_EQ(qw_send(item(CD_SCHEME), CB_GETCURSEL, 0, 0), -1);
    EXPECT_TRUE(read_value(u"Colours\\Schemes\\A\\Data").empty());
    rereads = 0;
    click(CD_EDITOR);
    click(CD_APPLY);
    EXPECT_FALSE(pending());
    char16_t buf[64];
    EXPECT_EQ(std::u16string(config_read_string(u"Colours\\SchemeName", buf, 64)), u"");
    EXPECT_EQ(std::u16string(config_read_string(u"Colours\\SessionSchemeName", buf, 64)), u"B");
    EXPECT_EQ(config_read_int(u"Colours\\Settings", -1) & 1, 1);
    EXPECT_EQ(std::u16string(colours_main_scheme), u"Colours") << "every set loaded again, without a scheme name";

    // Cancel after another change puts the names back as they were at opening.
    qw_destroy_window(dlg);
    str16_ncopy(colours_main_scheme, u"B", COLOUR_NAME_MAX);
    open();
    choose(CD_SESSION_SCHEME, u"B");
    str16_ncopy(colours_main_scheme, u"zz", COLOUR_NAME_MAX);
    click(CD_CANCEL);
    EXPECT_EQ(colour_dialog_window(), 0u);
    EXPECT_EQ(std::u16string(colours_main_scheme), u"B");
}

// Without the library the pages have no pictures: their samples stay empty and clicks hit
// nothing; closing frees what was loaded and forgets the dialog.
TEST_F(ColourDialog, WithoutPicturesClicksHitNothing) {
    resource_open("/proc/self/exe");
    open();
    EXPECT_EQ(colour_dialog_pick_at(COLOUR_PAGE_SYNTAX, 10, 10), -1);
    QwHwnd sample = 0;
    for (QwHwnd c = qw_get_window(dlg, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (qw_is_window_visible(c) && cd_class_of(c).rfind(u"QuorvaColorPick", 0) == 0) sample = c;
    ASSERT_NE(sample, 0u);
    colour_dialog_select(1);
    qw_send(sample, WM_LBUTTONDOWN, 1, 10 << 16 | 10);
    EXPECT_EQ(status(0), u"");
    EXPECT_FALSE(qw_is_window_enabled(item(CD_FOREGROUND)));
    qw_update_window(sample);
    EXPECT_EQ(colour_dialog_toggle(0), 0u) << "the command closes an open dialog";
    EXPECT_EQ(colour_dialog_window(), 0u);
}

}  // namespace

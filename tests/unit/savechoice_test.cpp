// Editor save choices: the choices offered by option, the key and check-box text of a file's
// extension, the remembered answer shown on and changed by the editor menu items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "guitest.h"
#include "oo/savechoice.h"
#include "testfiles.h"

namespace {

struct SaveChoices : ::testing::Test {
    int saved_runtime = app_runtime;
    void SetUp() override {
        guitest_begin();
        setenv("XDG_CONFIG_HOME", test_temp_dir("savechoice_test_").c_str(), 1);
        app_runtime = 0;
        config_store_reset();
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        app_runtime = saved_runtime;
        config_store_reset();
        guitest_end();
    }
};

std::vector<int32_t> offered(uint32_t options) {
    int32_t out[5];
    int n = save_choice_buttons(options, out);
    EXPECT_EQ(out[n], 0);
    return std::vector<int32_t>(out, out + n);
}

TEST_F(SaveChoices, ChoicesFollowTheOptions) {
    using V = std::vector<int32_t>;
    EXPECT_EQ(offered(SAVE_OPT_LINKED), (V{768, 65792, 256, 0x20000}));
    EXPECT_EQ(offered(SAVE_OPT_LINKED | SAVE_OPT_NOT_CODE | SAVE_OPT_CHANGED), (V{65792, 256, 0x20000}));
    EXPECT_EQ(offered(0), (V{512, 0x10000, 0x4000}));
    EXPECT_EQ(offered(SAVE_OPT_NOT_CODE), (V{0x10000, 0x4000}));
}

TEST_F(SaveChoices, KeysAndLabelsByExtension) {
    const struct {
        const char16_t *file, *key, *label;
    } cases[] = {
        {u"/home/u/notes.txt", u"SaveFileOptionsExtension:.txt",
         u"Save this response for all files with a \".txt\" extension"},
        {u"/home/u/.profile", u"SaveFileOptionsExtension:", u"Save this response for all files with no extension"},
        {u"c:\\dir.d\\Makefile", u"SaveFileOptionsExtension:", u"Save this response for all files with no extension"},
        {u"lib/a.b.aplc", u"SaveFileOptionsExtension:.aplc",
         u"Save this response for all files with a \".aplc\" extension"},
        {u"x:y.apls", u"SaveFileOptionsExtension:.apls",
         u"Save this response for all files with a \".apls\" extension"},
    };
    for (const auto &c : cases) {
        char16_t buffer[200];
        EXPECT_EQ(std::u16string(save_choice_key(buffer, 200, c.file)), c.key);
        EXPECT_EQ(std::u16string(save_choice_label(buffer, 200, c.file)), c.label);
    }
}

TEST_F(SaveChoices, MenuItemsShowAndChangeTheRememberedAnswer) {
    QwMenu menu = qw_create_menu();
    for (uint32_t id = SAVE_ITEM_ASK; id <= SAVE_ITEM_FIX_AND_FILE; id++)
        ASSERT_TRUE(qw_append_menu(menu, MF_STRING, id, u"item"));
    auto checked = [menu] {
        std::vector<uint32_t> out;
        for (uint32_t id = SAVE_ITEM_ASK; id <= SAVE_ITEM_FIX_AND_FILE; id++)
            if (qw_get_menu_state(menu, id, MF_BYCOMMAND) & MF_CHECKED) out.push_back(id);
        return out;
    };
    const char16_t *file = u"/w/notes.txt";
    save_choice_menu_state(menu, file);
    EXPECT_EQ(checked(), std::vector<uint32_t>{SAVE_ITEM_ASK});
    for (uint32_t id : {SAVE_ITEM_FIX, SAVE_ITEM_FILE, SAVE_ITEM_FIX_AND_FILE, SAVE_ITEM_ASK}) {
        save_choice_menu_command(id, file);
        save_choice_menu_state(menu, u"/other/more.txt");  // the same extension
        EXPECT_EQ(checked(), std::vector<uint32_t>{id});
    }
    // Values stored by hand: 256 checks 16705; text that is no number counts as always asking.
    ASSERT_TRUE(config_write_string(u"Confirmations\\SaveFileOptionsExtension:.txt", u"256"));
    EXPECT_EQ(save_choice_remembered(file), 256);
    ASSERT_TRUE(config_write_string(u"Confirmations\\SaveFileOptionsExtension:.txt", u"always"));
    EXPECT_EQ(save_choice_remembered(file), 0);
    save_choice_menu_state(menu, file);
    EXPECT_EQ(checked(), std::vector<uint32_t>{SAVE_ITEM_ASK});
    // A window without a file link: the items are greyed.
    save_choice_menu_state(menu, nullptr);
    EXPECT_TRUE(qw_get_menu_state(menu, SAVE_ITEM_FILE, MF_BYCOMMAND) & MF_GRAYED);
    save_choice_menu_state(menu, file);
    EXPECT_FALSE(qw_get_menu_state(menu, SAVE_ITEM_FILE, MF_BYCOMMAND) & MF_GRAYED);
    qw_destroy_menu(menu);
}

}  // namespace

// The editor's script services: the lines that start a new script and the fix item labels.
#include <gtest/gtest.h>

#include <string>

#include "guitest.h"
#include "harness.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "oo/scripthead.h"

namespace {

struct ScriptHead : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override { guitest_end(); }
};

std::u32string head_line(Word v, int i) {
    Word *l = ws_ptr(ws_array_data(ws_ptr(v))[i]);
    std::u32string out;
    for (Word k = 0; k < ws_array_count(l); k++) out += (char32_t)char_at(l, k);
    return out;
}

TEST_F(ScriptHead, FirstAndLastLinesByKind) {
    const struct {
        int32_t kind;
        const char32_t *head, *end;
    } cases[] = {{512, U":Class Shape", U":EndClass"},
                 {1024, U":Interface Shape", U":EndInterface"},
                 {256, U":Namespace Shape", U":EndNamespace"}};
    for (const auto &c : cases) {
        LocalRoot v;
        roots_link(&v, ws_word(script_head_text(harness_insert_symbol(u"Shape"), c.kind)));
        EXPECT_EQ(ws_array_count(ws_ptr(v.value)), 2u);
        EXPECT_EQ(head_line(v.value, 0), c.head);
        EXPECT_EQ(head_line(v.value, 1), c.end);
        slot_release(&v.value);
        roots_unlink(&v);
    }
}

TEST_F(ScriptHead, FixItemLabelsFollowThePreference) {
    QwMenu menu = qw_create_menu();
    ASSERT_TRUE(qw_append_menu(menu, MF_STRING, FIX_ITEM_FIX, u"x"));
    ASSERT_TRUE(qw_append_menu(menu, MF_STRING, FIX_ITEM_EXIT_FIX_SCRIPT, u"x"));
    auto label = [menu](uint32_t item) {
        char16_t buffer[64];
        qw_get_menu_string(menu, item, buffer, 64, MF_BYCOMMAND);
        return std::u16string(buffer);
    };
    script_fix_menu_labels(menu, 512, true);
    EXPECT_EQ(label(FIX_ITEM_FIX), u"Fix whole script");
    EXPECT_EQ(label(FIX_ITEM_EXIT_FIX_SCRIPT), u"Exit and fix &only functions");
    script_fix_menu_labels(menu, 512, false);
    EXPECT_EQ(label(FIX_ITEM_FIX), u"Fix only functions");
    EXPECT_EQ(label(FIX_ITEM_EXIT_FIX_SCRIPT), u"Exit and fix whole &script");
    script_fix_menu_labels(menu, 1, true);  // one function: no script
    EXPECT_EQ(label(FIX_ITEM_FIX), u"&Fix");
    EXPECT_EQ(label(FIX_ITEM_EXIT_FIX_SCRIPT), u"E&xit (and fix &script)");
    EXPECT_EQ(std::u16string(script_fix_item_label(FIX_ITEM_FIX_SCRIPT, 1024, true)), u"Fix only functions");
    EXPECT_EQ(std::u16string(script_fix_item_label(FIX_ITEM_EXIT_FIX, 256, false)), u"Exit and fix &only functions");
    EXPECT_EQ(script_fix_item_label(16388, 512, true), nullptr);
    qw_destroy_menu(menu);
}

}  // namespace

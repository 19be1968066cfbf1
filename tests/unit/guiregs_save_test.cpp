// The GUI registers are not part of a saved image: a ⎕SAVE or )SAVE while they hold values writes the
// blocks they hold counted without them, so the workspace loaded from it checks clean, and the
// running workspace keeps its registers and counts as they were.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "sysfns/syscmds/syscoms.h"
#include "testfiles.h"
#include "wsimage/copy.h"

namespace {

TEST(GuiRegistersSave, ASaveWhileTheyHoldValuesLeaksNoCount) {
    harness_begin();
    std::string dir = test_temp_dir("guiregs_save_");
    std::u16string path = std::u16string(dir.begin(), dir.end()) + u"/held";
    ASSERT_TRUE(harness_run({u"keep←'shared' 'with' 'a name' ⋄ n←⍳5"}).errors.empty());
    // One register shares its value with a name, one holds a nested value of its own, one a
    // text no one else holds; the third item of the nested value is the name's value too.
    GuiValueReg() = ws_counted(harness_value(u"keep"));
    LocalRoot own;
    roots_link(&own, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    ws_array_data(ws_ptr(own.value))[0] = ws_word(pk_vector_from_wstr(u"own"));
    ws_array_data(ws_ptr(own.value))[1] = ws_counted(harness_value(u"n"));
    GuiPendingReg() = own.value;
    own.value = 0;
    roots_unlink(&own);
    GuiTextReg() = ws_word(pk_vector_from_wstr(u"the register's alone"));
    Word held[3] = {GuiValueReg(), GuiPendingReg(), GuiTextReg()};
    Word counts[3];
    for (int i = 0; i < 3; i++) counts[i] = ws_ptr(held[i])[1];
    ASSERT_EQ(ws_check_guarded(), 0);
    ASSERT_EQ(harness_shown({u"⎕SAVE '" + path + u"'", u"0 ⎕SAVE '" + path + u"0'"}), "1\n1\n");
    std::u32string command_path = std::u32string(path.begin(), path.end()) + U"c";
    std::u32string command = U")SAVE \"" + command_path + U"\"";
    syscmd_run_line(command.data(), (long)command.size());
    // The running workspace as it was.
    EXPECT_EQ(ws_check_guarded(), 0);
    Word after[3] = {GuiValueReg(), GuiPendingReg(), GuiTextReg()};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ws_ptr(after[i])[1], counts[i]) << i;
    }
    reg_clear_range(REG_GUI_VALUE, REG_ALL - 1);
    // The loaded one: no register holds anything, and every count matches its references.
    ASSERT_EQ(ws_load_named(std::u32string(path.begin(), path.end()).c_str()), 0);
    EXPECT_EQ(GuiValueReg() | GuiPendingReg() | GuiTextReg(), 0u);
    EXPECT_EQ(ws_check_guarded(), 0);
    // What the registers alone held is not left behind without an owner.
    int unowned = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p))
        if (p[0] < 0 && p[1] == 0 && ws_kind(p) == BK_SIMPLE) unowned++;
    EXPECT_EQ(unowned, 0);
    EXPECT_EQ(harness_shown({u"keep", u"n"}), " shared  with  a name \n1 2 3 4 5\n");
    // The clean save, made from a copy of the workspace, is as sound.
    ASSERT_EQ(ws_load_named((std::u32string(path.begin(), path.end()) + U"0").c_str()), 0);
    EXPECT_EQ(ws_check_guarded(), 0);
    EXPECT_EQ(harness_shown({u"keep"}), " shared  with  a name \n");
    // And )SAVE's.
    ASSERT_EQ(ws_load_named((command_path + U".qws").c_str()), 0);
    EXPECT_EQ(ws_check_guarded(), 0);
    EXPECT_EQ(harness_shown({u"n"}), "1 2 3 4 5\n");
    harness_end();
}

}  // namespace

// qwin's keyboard model: scan codes and key names, the installed layouts and the active one,
// the characters of keys on the US and US International layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window/keyboard.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

TEST(QwinKeyboard, ScanCodesAndNames) {
    struct {
        int32_t vk;
        uint32_t scan;
        const char16_t *name;
    } cases[] = {
        {'A', 0x1E, u"A"},          {'0', 0x0B, u"0"},       {VK_F1, 0x3B, u"F1"},
        {VK_F1 + 12, 0x64, u"F13"}, {VK_HOME, 0x47, u"Home"}, {VK_PRIOR, 0x49, u"Page Up"},
        {VK_RETURN, 0x1C, u"Enter"}, {VK_CLEAR, 0x4C, u"Clear"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qw_map_virtual_key((uint32_t)c.vk, MAPVK_VK_TO_VSC), c.scan) << c.vk;
        EXPECT_EQ(qw_map_virtual_key(c.scan, MAPVK_VSC_TO_VK), (uint32_t)c.vk) << c.vk;
        ASSERT_NE(qw_key_name(c.vk), nullptr) << c.vk;
        EXPECT_EQ(std::u16string(qw_key_name(c.vk)), c.name);
    }
    EXPECT_EQ(qw_map_virtual_key(0, MAPVK_VSC_TO_VK), 0u);
    EXPECT_EQ(qw_map_virtual_key(0x7F, MAPVK_VSC_TO_VK), 0u);  // no key has it
    EXPECT_EQ(qw_map_virtual_key('q', MAPVK_VK_TO_CHAR), 0u);
    EXPECT_EQ(qw_map_virtual_key('Q', MAPVK_VK_TO_CHAR), (uint32_t)'Q');
}

int64_t qwkbd_changes_heard;
uint64_t qwkbd_last_layout;
int64_t qwkbd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_INPUTLANGCHANGE) qwkbd_changes_heard++, qwkbd_last_layout = (uint64_t)lp;
    return qw_def_window_proc(h, msg, wp, lp);
}

// Activating a layout changes the name and handle; a new language is told to the thread's
// top-level windows (not to children, and not when nothing changes).
TEST(QwinKeyboard, ActiveLayout) {
    qwt_reset();
    char16_t name[KL_NAMELENGTH];
    ASSERT_TRUE(qw_get_keyboard_layout_name(name));
    EXPECT_EQ(std::u16string(name), u"00000409");
    EXPECT_EQ(qw_get_keyboard_layout(0), 0x04090409u);
    QwClassInfo c{u"QwKbdWin", qwkbd_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd top = qw_create_window(0, u"QwKbdWin", u"", WS_POPUP, 0, 0, 10, 10, 0, 0, 0);
    qw_create_window(0, u"QwKbdWin", u"", WS_CHILD, 0, 0, 5, 5, top, 1, 0);
    qwkbd_changes_heard = 0;
    EXPECT_EQ(qw_load_keyboard_layout(u"00000407", 0), 0x04070407u);  // loaded, not activated
    EXPECT_EQ(qwkbd_changes_heard, 0);
    EXPECT_EQ(qw_load_keyboard_layout(u"00010407", KLF_ACTIVATE), 0x00010407u);
    EXPECT_EQ(qwkbd_changes_heard, 1);
    EXPECT_EQ(qwkbd_last_layout, 0x00010407u);
    EXPECT_EQ(qw_get_keyboard_layout(0), 0x00010407u);
    EXPECT_EQ(qw_load_keyboard_layout(u"00010407", KLF_ACTIVATE), 0x00010407u);
    EXPECT_EQ(qwkbd_changes_heard, 1);
    for (const char16_t *bad : {u"12345678", u"0409", u"0000040G", u"000004090"})
        EXPECT_EQ(qw_load_keyboard_layout(bad, KLF_ACTIVATE), 0u) << std::u16string(bad).size();
    EXPECT_EQ(qw_get_keyboard_layout(0), 0x00010407u);
    qw_destroy_window(top);
    qwt_reset();
    EXPECT_EQ(qw_get_keyboard_layout(0), 0x04090409u);
}

TEST(QwinKeyboard, CharactersOfKeys) {
    qwt_reset();
    EXPECT_EQ(qw_vk_key_scan(u'a'), 'A');
    EXPECT_EQ(qw_vk_key_scan(u'A'), 0x100 | 'A');
    EXPECT_EQ(qw_vk_key_scan(u'~'), 0x100 | 0xC0);
    EXPECT_EQ(qw_vk_key_scan(u'⍳'), -1);
    uint8_t state[256] = {};
    char16_t out[4] = {};
    EXPECT_EQ(qw_to_unicode('Q', 0, state, out, 4, 0), 1);
    EXPECT_EQ(out[0], u'q');
    state[VK_CONTROL] = 0x80;
    EXPECT_EQ(qw_to_unicode('C', 0, state, out, 4, 0), 1);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(qw_to_unicode('1', 0, state, out, 4, 0), 0);  // Ctrl+1 types nothing
    state[VK_CONTROL] = 0;
    EXPECT_EQ(qw_to_unicode(VK_F1, 0, state, out, 4, 0), 0);
    // On the US layout the quote is no dead key; on US International it waits for the next key.
    EXPECT_EQ(qw_to_unicode(0xDE, 0, state, out, 4, 0), 1);
    qw_load_keyboard_layout(u"00020409", KLF_ACTIVATE);
    struct {
        uint32_t first, second;
        int32_t count;
        std::u16string got;
    } cases[] = {
        {0xDE, 'E', 1, u"é"}, {0xDE, VK_SPACE, 1, u"'"}, {0xDE, 0xDE, 1, u"'"}, {0xDE, 'Q', 2, u"'q"},
        {0xC0, 'O', 1, u"ò"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qw_to_unicode(c.first, 0, state, out, 4, 0), -1);
        EXPECT_EQ(out[0], c.first == 0xDE ? u'\'' : u'`');
        int32_t n = qw_to_unicode(c.second, 0, state, out, 4, 0);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(std::u16string(out, (size_t)(n > 0 ? n : 0)), c.got) << c.first << " " << c.second;
    }
    // A one-character buffer takes the dead key's character alone.
    EXPECT_EQ(qw_to_unicode(0xDE, 0, state, out, 1, 0), -1);
    EXPECT_EQ(qw_to_unicode('Q', 0, state, out, 1, 0), 1);
    EXPECT_EQ(out[0], u'\'');
    qwt_reset();
}

}  // namespace

// Status fields and hint text: a Hint shown in the HintObj found up the tree, "Ready..." when
// the hinted objects are left, the lock-key and insert-mode styles, texts and colours
// published to a style.
#include <gtest/gtest.h>

#include <string>

#include "core/aplmain.h"
#include "gui/props/colours.h"
#include "gui/objlife.h"
#include "gui/windows/statusfield.h"
#include "guitest.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"

namespace {

struct GuiStatus : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        gui_hint_shown = gui_hint_shown_in = 0;
        editor_insert_switch = 1;
        guitest_end();
    }
    static std::u16string text(Word index) {
        Word v = gui_held_value(index, GS_TEXT);
        if (!ws_is_block(v)) return u"<none>";
        std::u32string s(ws_array_count(ws_ptr(v)), U'\0');
        pk_chars_to_str32(ws_ptr(v), s.data(), (int64_t)s.size());
        return std::u16string(s.begin(), s.end());
    }
    static void hold(Word index, int slot, Word value) { gui_held_set(index, slot, value); }
};

TEST_F(GuiStatus, HintsShowInTheHintObjectUpTheTree) {
    Word f = guitest_named(GC_FORM, GUI_ROOT, u"f");
    Word bar = guitest_named(GC_STATUSBAR, f, u"sb");
    Word sf = guitest_named(GC_STATUSFIELD, bar, u"sf");
    Word b = guitest_named(GC_BUTTON, f, u"b");
    hold(f, GS_HINTOBJ, ws_word(pk_vector_from_wstr(u"sb.sf")));  // found from f's space
    hold(b, GS_HINT, ws_word(pk_vector_from_wstr(u"Press me")));
    uint64_t w = gui_object_hwnd(b);
    EXPECT_EQ(gui_hint_object(b), sf);
    EXPECT_EQ(gui_show_hint(w, b), sf);
    EXPECT_EQ(text(sf), u"Press me");
    EXPECT_EQ(gui_show_hint(0, 0), sf) << "no window: the hint object last used";
    // Without a HintObj up the tree nothing is shown.
    Word g = guitest_create(GC_FORM, GUI_ROOT);
    Word c = guitest_create(GC_BUTTON, g);
    hold(c, GS_HINT, ws_word(pk_vector_from_wstr(u"Other")));
    EXPECT_EQ(gui_show_hint(gui_object_hwnd(c), c), 0u);
    EXPECT_EQ(text(sf), u"Press me");
    // Leaving the hinted objects: "Ready..." while waiting for input, '' while a line runs.
    gui_show_hint(w, b);
    ns_push_frame();
    gui_enter_object_space(b);
    uint8_t saved = interp_flags[IFB_LINE_STARTED];
    interp_flags[IFB_LINE_STARTED] = 0;
    EXPECT_EQ(gui_show_hint(w, 0), sf);
    EXPECT_EQ(text(sf), u"Ready...");
    interp_flags[IFB_LINE_STARTED] = 1;
    gui_show_hint(w, 0);
    EXPECT_EQ(text(sf), u"");
    interp_flags[IFB_LINE_STARTED] = saved;
    ns_pop_frame();
    // A text for the current window's object becomes its Hint and shows at once.
    gui_current_window = w;
    gui_set_current_text(U"Now", 3, 1);
    gui_current_window = 0;
    EXPECT_EQ(text(sf), u"Now");
    Word hint = gui_held_value(b, GS_HINT);
    EXPECT_EQ(ws_array_count(ws_ptr(hint)), 3u);
}

TEST_F(GuiStatus, SystemStylesAndPublishing) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word bar = guitest_create(GC_STATUSBAR, f);
    struct Case { int style; int32_t key; const char16_t *on; } cases[] = {
        {SF_CAPS, VK_CAPITAL, u"CAPS"}, {SF_NUM, VK_NUMLOCK, u"NUM"}, {SF_SCROLL, VK_SCROLL, u"SCROLL"},
    };
    for (const Case &k : cases) {
        Word sf = guitest_create(GC_STATUSFIELD, bar, (uint8_t)k.style);
        qwt_set_key_state(k.key, 1);
        gui_status_lock_style(sf, k.style);
        EXPECT_EQ(text(sf), k.on);
        qwt_set_key_state(k.key, (int16_t)0x8000);  // down but not toggled
        gui_status_lock_style(sf, k.style);
        EXPECT_EQ(text(sf), u"") << k.style;
    }
    Word ins = guitest_create(GC_STATUSFIELD, bar, SF_INSERT);
    gui_status_lock_style(ins, SF_INSERT);
    EXPECT_EQ(text(ins), u"Ins");
    editor_insert_switch = 0;
    gui_status_lock_style(ins, SF_INSERT);
    EXPECT_EQ(text(ins), u"Rep");
    gui_status_lock_style(ins, 36);
    EXPECT_EQ(text(ins), u"Rep") << "other styles: nothing changes";
    // Published to every field of the style, and only those.
    Word a = guitest_create(GC_STATUSFIELD, bar, SF_SESSION_TEXT);
    Word b = guitest_create(GC_STATUSFIELD, bar, SF_SESSION_TEXT);
    gui_publish_status_text(SF_SESSION_TEXT, U"Busy", 4);
    EXPECT_EQ(text(a), u"Busy");
    EXPECT_EQ(text(b), u"Busy");
    EXPECT_EQ(text(ins), u"Rep");
    gui_publish_status_colour(SF_SESSION_TEXT, 0x30201F);
    const uint8_t *spec = gui_color_spec_of(gui_object_get(a), 1);
    EXPECT_EQ(spec[0], COLOR_MODE_RGB);
    EXPECT_EQ(spec[1], 0x1F);
    EXPECT_EQ(spec[2], 0x20);
    EXPECT_EQ(spec[3], 0x30);
    gui_publish_status_colour(SF_SESSION_TEXT, -1);
    spec = gui_color_spec_of(gui_object_get(b), 1);
    EXPECT_EQ(spec[0], COLOR_MODE_DEFAULT);
    EXPECT_EQ(spec[1] | spec[2] | spec[3], 0);
}

}  // namespace

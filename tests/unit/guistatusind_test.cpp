// The status indicators' refresh: lock keys at once on a forced refresh, ⎕IO and ⎕ML against
// their defaults in red, the change tests (a field rewritten only when its value changed, or
// on Expose), MMStats's counters and highlight, and an error inside the refresh.
#include <gtest/gtest.h>

#include <string>

#include "core/aplmain.h"
#include "editor/status.h"
#include "err.h"
#include "files/trans.h"
#include "gui/props/colours.h"
#include "gui/create/create.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/objlife.h"
#include "gui/windows/statusfield.h"
#include "gui/windows/statusind.h"
#include "guitest.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "structural/struct.h"
#include "sysfns/sysvar.h"

namespace {

struct GuiStatusInd : ::testing::Test {
    Word bar = 0;
    void SetUp() override {
        guitest_begin();
        // Whatever ran before may have set the lock keys, or left them unread (a field made then
        // shows its indicator): all off, and read.
        for (int32_t k : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) qwt_set_key_state(k, 0);
        gui_lock_keys_refresh();
        bar = guitest_create(GC_STATUSBAR, guitest_create(GC_FORM, GUI_ROOT));
    }
    void TearDown() override {
        status_refresh_step_hook = nullptr;
        for (int32_t k : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) qwt_set_key_state(k, 0);
        guitest_end();
    }
    Word field(int style) { return guitest_create(GC_STATUSFIELD, bar, (uint8_t)style); }
    static std::u16string text(Word index) {
        Word v = gui_held_value(index, GS_TEXT);
        if (!ws_is_block(v)) return u"";  // never written and written empty look alike
        std::u32string s(ws_array_count(ws_ptr(v)), U'\0');
        pk_chars_to_str32(ws_ptr(v), s.data(), (int64_t)s.size());
        return std::u16string(s.begin(), s.end());
    }
    static bool red(Word index) {
        const uint8_t *spec = gui_color_spec_of(gui_object_get(index), 1);
        return spec[0] == COLOR_MODE_RGB && spec[1] == 255 && spec[2] == 0 && spec[3] == 0;
    }
    static bool plain(Word index) { return gui_color_spec_of(gui_object_get(index), 1)[0] == COLOR_MODE_DEFAULT; }
};

TEST_F(GuiStatusInd, LockKeysShowAtOnceOnAForcedRefresh) {
    Word caps = field(SF_CAPS), num = field(SF_NUM);
    qwt_set_key_state(VK_CAPITAL, 1);
    qdq_refresh_status_fields(1);
    EXPECT_EQ(text(caps), u"CAPS");
    EXPECT_EQ(text(num), u"");
    qwt_set_key_state(VK_CAPITAL, 0);
    qwt_set_key_state(VK_NUMLOCK, 1);
    qdq_refresh_status_fields(0);
    EXPECT_EQ(text(caps), u"");
    EXPECT_EQ(text(num), u"NUM");
    // Unchanged keys are not rewritten: a text put there by hand stays until forced.
    gui_status_field_set_text(num, U"x", 1);
    qdq_refresh_lock_keys(0);
    EXPECT_EQ(text(num), u"x");
    qdq_refresh_lock_keys(1);
    EXPECT_EQ(text(num), u"NUM");
}

TEST_F(GuiStatusInd, OriginAndMigrationLevelRedAwayFromTheirDefaults) {
    Word io = field(SF_IO), ml = field(SF_ML), si = field(SF_SI), tc = field(SF_THREADCOUNT), dq = field(SF_DQLEN);
    qdq_refresh_status_fields(1);
    EXPECT_EQ(text(io), quad_io() ? u"1" : u"0");
    EXPECT_EQ(plain(io), quad_io() == sysvar_default(SVN_IO));
    EXPECT_EQ(text(ml), std::u16string(1, (char16_t)(u'0' + quad_ml())));
    EXPECT_EQ(plain(ml), quad_ml() == sysvar_default(SVN_ML));
    EXPECT_EQ(text(si), u"0");
    EXPECT_TRUE(plain(si));
    EXPECT_EQ(text(dq), u"0");
    EXPECT_NE(text(tc), u"");
    // A change of the value only: the red follows the value.
    harness_run({u"⎕IO←0 ⋄ ⎕ML←3"});
    qdq_refresh_status_fields(0);
    EXPECT_EQ(text(io), u"0");
    EXPECT_TRUE(red(io));
    EXPECT_EQ(text(ml), u"3");
    EXPECT_TRUE(red(ml));
    harness_run({u"⎕IO←1 ⋄ ⎕ML←1"});
    qdq_refresh_status_fields(0);
    EXPECT_EQ(text(io), u"1");
    EXPECT_TRUE(plain(io));
    EXPECT_TRUE(plain(ml));
}

TEST_F(GuiStatusInd, MemoryCountersTrapAndExpose) {
    Word mm = field(SF_MMSTATS), trap = field(SF_TRAP), si = field(SF_SI);
    uint64_t runs = ws_cycle_collections, comp = ws_compactions;
    struct Case { uint64_t runs, comp; const char16_t *text; bool red; } cases[] = {
        {0, 0, u"0/0", false}, {0, 16, u"0/16", false}, {0, 17, u"0/17", true}, {2, 3, u"2/3", true}};
    for (const Case &k : cases) {
        ws_cycle_collections = k.runs, ws_compactions = k.comp;
        qdq_refresh_status_fields(0);
        EXPECT_EQ(text(mm), k.text);
        EXPECT_EQ(red(mm), k.red) << k.comp;
    }
    ws_cycle_collections = runs, ws_compactions = comp;
    harness_run({u"⎕TRAP←0 'S'"});
    qdq_refresh_status_fields(0);
    EXPECT_TRUE(red(trap));
    harness_run({u"⎕TRAP←0⍴⎕TRAP"});
    qdq_refresh_status_fields(0);
    EXPECT_TRUE(plain(trap));
    // Expose rewrites an SI field though the depth is unchanged.
    gui_status_field_set_text(si, U"x", 1);
    qdq_refresh_status_fields(0);
    EXPECT_EQ(text(si), u"x");
    qdq_default_action(si, 32, 1, 0);
    EXPECT_EQ(text(si), u"0");
}

// The session's keyboard mode goes to KeyMode fields with the refresh: written when the mode
// changed, on a forced refresh, and on Expose.
TEST_F(GuiStatusInd, KeyModeFollowsTheRefresh) {
    Word km = field(SF_SESSION_TEXT);
    std::u32string mode = jwm_key_mode_text(tt_current_mode());
    std::u16string shown(mode.begin(), mode.end());
    qdq_refresh_status_fields(1);
    EXPECT_EQ(text(km), shown);
    gui_status_field_set_text(km, U"x", 1);
    qdq_refresh_status_fields(0);
    EXPECT_EQ(text(km), u"x") << "unchanged: not rewritten";
    qdq_default_action(km, 32, 1, 0);
    EXPECT_EQ(text(km), shown) << "Expose";
    gui_status_field_set_text(km, U"x", 1);
    qdq_refresh_status_fields(1);
    EXPECT_EQ(text(km), shown);
}

TEST_F(GuiStatusInd, QueueLengthCountsLiveRecordsOnly) {
    Word dq = field(SF_DQLEN);
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    qdq_refresh_status_fields(1);
    EXPECT_EQ(text(dq), u"0");
    qdq_post_event(31, form, GuiEventArgs{}, 0);
    qdq_post_event(31, form, GuiEventArgs{}, 0);
    qdq_refresh_status_fields(0);
    EXPECT_EQ(text(dq), u"2");
    Word *first = ws_ptr(*gui_running_queue());
    first[GER_FLAGS] &= ~EVF_LIVE;  // taken, not yet unlinked
    qdq_refresh_status_fields(0);
    EXPECT_EQ(text(dq), u"1");
    gui_drop_object_events(form);
}

TEST_F(GuiStatusInd, AnErrorInsideLeavesTheFieldsWrittenBeforeIt) {
    Word io = field(SF_IO), si = field(SF_SI);
    status_refresh_step_hook = [](int code) {
        if (code == SF_SI) err_raise(EN_DOMAIN, 0, 0, "test", 1);
    };
    qdq_refresh_status_fields(1);  // not signalled
    EXPECT_NE(text(io), u"");
    EXPECT_EQ(text(si), u"");
}

}  // namespace

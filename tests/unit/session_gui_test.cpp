// GUI objects kept in ⎕SE live on where the session does: across ⎕SAVE, )SAVE, )CLEAR and )LOAD
// each keeps its properties, children and callbacks, one window each (the one it had, or a new
// one for the old), and a saved workspace carries none of them.
#include <gtest/gtest.h>

#include <string>

#include "guitest.h"
#include "memory/walks/wscheck.h"
#include "sysfns/sysvar.h"
#include "sysfns/syscmds/syscoms.h"
#include "testfiles.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"

namespace {

struct SessionGui : ::testing::Test {
    std::u16string path;
    void SetUp() override {
        guitest_begin();
        sysvar_make_value(SVN_SE);  // the harness's clear workspace has no session space
        std::string dir = test_temp_dir("session_gui_");
        path = std::u16string(dir.begin(), dir.end()) + u"/ws";
        guitest_run({u"'⎕SE.F'⎕WC'Form' 'Kept' ('Visible' 0)", u"'⎕SE.F.B'⎕WC'Button' 'Push'",
                     u"⎕SE.F.B.onSelect←'pressed'", u"'#.W'⎕WC'Form' 'Mine' ('Visible' 0)"});
    }
    void TearDown() override { guitest_end(); }
    static void command(const std::u32string &line) { syscmd_run_line(line.data(), (long)line.size()); }
    std::u32string path32() const { return std::u32string(path.begin(), path.end()); }
    // What the session's objects show, and that each has one live window.
    static void expect_session_objects() {
        EXPECT_EQ(guitest_run({u"⎕SE.F.Caption", u"⎕SE.F.B.Caption", u"⎕SE.F.B.onSelect"}), "Kept\nPush\n#.pressed\n");
        for (const char16_t *name : {u"⎕SE.F", u"⎕SE.F.B"}) {
            Word i = guitest_index(name);
            ASSERT_NE(i, 0u) << "no object";
            EXPECT_TRUE(qw_is_window(guitest_hwnd(i)));
        }
        EXPECT_EQ(ws_check_guarded(), 0);
    }
};

TEST_F(SessionGui, ASaveKeepsThemWithOneWindowEach) {
    size_t windows = qw_window_count();
    EXPECT_EQ(guitest_run({u"⎕SAVE '" + path + u"'"}), "1\n");
    expect_session_objects();
    EXPECT_EQ(qw_window_count(), windows);
    command(U")SAVE \"" + path32() + U"2\"");
    expect_session_objects();
    EXPECT_EQ(qw_window_count(), windows);
    EXPECT_EQ(guitest_run({u"W.Caption"}), "Mine\n");
}

TEST_F(SessionGui, ClearAndLoadKeepThem) {
    EXPECT_EQ(guitest_run({u"⎕SAVE '" + path + u"'"}), "1\n");
    ws_clear(0, 0);
    expect_session_objects();
    EXPECT_EQ(guitest_index(u"W"), 0u);
    ASSERT_EQ(ws_load_named(path32().c_str()), 0);
    expect_session_objects();
    // The workspace brought its own Form and nothing of the session.
    EXPECT_EQ(guitest_run({u"W.Caption", u"≢⎕SE.⎕NL 9"}), "Mine\n1\n");
}

TEST_F(SessionGui, ASavedWorkspaceCarriesNoneOfThem) {
    EXPECT_EQ(guitest_run({u"⎕SAVE '" + path + u"'", u"⎕EX '⎕SE.F'"}), "1\n");
    EXPECT_EQ(guitest_index(u"⎕SE.F"), 0u);
    ASSERT_EQ(ws_load_named(path32().c_str()), 0);
    EXPECT_EQ(guitest_index(u"⎕SE.F"), 0u);
    EXPECT_EQ(guitest_index(u"⎕SE.F.B"), 0u);
    EXPECT_EQ(guitest_run({u"≢⎕SE.⎕NL 9", u"W.Caption"}), "0\nMine\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace

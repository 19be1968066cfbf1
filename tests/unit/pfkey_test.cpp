// ⎕PFKEY with a window table: argument checks, definitions read back, removal, and the
// playback of definitions (a key in a definition started as the key loop starts it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "editor/jade.h"
#include "editor/wintable.h"
#include "harness.h"
#include "memory/memarea.h"
#include "memory/walks/wscheck.h"
#include "session/areas.h"

namespace {

// What the key loop would read: playback codes, a function-key code starting its definition
// (and, when that starts nothing, passed on as the key itself).
std::vector<int32_t> pfkey_drain(int key) {
    std::vector<int32_t> got;
    if (!pfkey_playback(1, key)) return got;
    for (int guard = 0; guard < 100; guard++) {
        int32_t code = pfkey_playback(0, 0);
        if (!code) break;
        int k = pfkey_of_code(code);
        if (k >= 0 && pfkey_playback(1, k)) continue;
        got.push_back(code);
    }
    return got;
}

}  // namespace

struct PfKey : ::testing::Test {
    void SetUp() override {
        harness_begin();
        session_buffers_init(false);
        jwm_create_table();
    }
    void TearDown() override {
        pfkey_playback(1, -1);
        jwm_release_table();
        session_areas_free();
        unsetenv("PFKEY_SIZE");
        harness_end();
    }
};

TEST_F(PfKey, ArgumentErrors) {
    struct Case {
        const char16_t *line;
        uint32_t number;
    };
    const Case cases[] = {
        {u"⎕PFKEY 3 4", EN_LENGTH},         {u"⎕PFKEY 300", EN_DOMAIN},
        {u"⎕PFKEY 256", EN_DOMAIN},
        {u"⎕PFKEY ¯1", EN_DOMAIN},          {u"⎕PFKEY 2.5", EN_DOMAIN},
        {u"⎕PFKEY 'a'", EN_DOMAIN},         {u"(2 2⍴'ERQT')⎕PFKEY 3", EN_RANK},
        {u"1 2 ⎕PFKEY 3", EN_DOMAIN},       {u"'a' (2 2⍴'x') ⎕PFKEY 3", EN_DOMAIN},
    };
    for (const Case &c : cases) EXPECT_EQ(harness_error(c.line).number, c.number);
    // A key name the translate table does not know, whole: KEY CODE UNRECOGNISED.
    for (const char16_t *line : {u"('a' 'NOSUCHKEY')⎕PFKEY 3", u"('a' 'ERX')⎕PFKEY 3"})
        EXPECT_EQ(harness_error(line).number, 61u);
    EXPECT_EQ(harness_shown({u"⍴⎕PFKEY 3"}), "0\n") << "nothing defined";
    EXPECT_EQ(harness_shown({u"⍴⎕PFKEY 3", u"⍴⎕PFKEY ⍬", u"⍴⎕PFKEY 255", u"' '=⊃0⍴⎕PFKEY 3"}), "0\n0\n0\n1\n");
}

TEST_F(PfKey, DefinitionsReadBackAndRemoved) {
    EXPECT_EQ(harness_shown({u"'abc' ⎕PFKEY 5", u"⎕PFKEY 5", u"⍴⎕PFKEY 5", u"≡⎕PFKEY 5"}),
              "abc\nabc\n3\n1\n");
    EXPECT_EQ(harness_shown({u"r←('x' '←' '1' 'ER') ⎕PFKEY 7", u"≡r", u"⊃⌽⎕PFKEY 7",
                             u"≡⎕PFKEY 7", u"⍴⎕PFKEY 7"}),
              "¯2\nER\n¯2\n4\n");
    // Redefined in place, the others kept; an empty definition removes the key.
    EXPECT_EQ(harness_shown({u"'zz' ⎕PFKEY 5", u"⎕PFKEY 5", u"⊃⌽⎕PFKEY 7", u"'' ⎕PFKEY 5",
                             u"⍴⎕PFKEY 5", u"⍴⎕PFKEY 7"}),
              "zz\nzz\nER\n\n0\n4\n");
}

TEST_F(PfKey, Playback) {
    harness_run({u"'abc' ⎕PFKEY 5"});
    EXPECT_EQ(pfkey_drain(5), (std::vector<int32_t>{'a', 'b', 'c'}));
    EXPECT_EQ(pfkey_playback(0, 0), 0);
    EXPECT_EQ(pfkey_drain(9), std::vector<int32_t>{});  // undefined
    // A key holding its own code skips it and goes on.
    harness_run({u"('a' 'F6' 'b') ⎕PFKEY 6"});
    EXPECT_EQ(pfkey_drain(6), (std::vector<int32_t>{'a', -262, 'b'}));
    // A invoking B plays B, then the rest of A.
    harness_run({u"('x' 'F5' 'y') ⎕PFKEY 8"});
    EXPECT_EQ(pfkey_drain(8), (std::vector<int32_t>{'x', 'a', 'b', 'c', 'y'}));
    // Redefining the key being played stops the playback.
    ASSERT_EQ(pfkey_playback(1, 5), 1);
    EXPECT_EQ(pfkey_playback(0, 0), 'a');
    harness_run({u"'q' ⎕PFKEY 5"});
    EXPECT_EQ(pfkey_playback(0, 0), 0);
    EXPECT_EQ(pfkey_playing, -1);
}

// The definitions live in the function-key area, outside the workspace: a definition too long
// for the area is the area's LIMIT ERROR, the old definitions kept; the heap check finds every
// count right.
TEST_F(PfKey, DefinitionsLiveInTheFunctionKeyArea) {
    harness_run({u"'abc' ⎕PFKEY 5", u"('x' 'F5' 'ER') ⎕PFKEY 6"});
    Word d = jwm_table()[WT_PFKEYS];
    ASSERT_TRUE(ws_is_block(d));
    EXPECT_EQ(ws_heap_of(ws_ptr(d)), AREA_PFKEY);
    EXPECT_EQ(ws_heap_of(ws_ptr(ws_ptr(d)[3])), AREA_PFKEY);
    HarnessError e = harness_error(u"(2000⍴'a') ⎕PFKEY 7");  // 16 000 bytes of codes, the area 10 240
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(e.line, 4606);
    EXPECT_EQ(ws_current_heap(), HEAP_WS);
    EXPECT_EQ(harness_shown({u"⎕PFKEY 5", u"⍴⎕PFKEY 7"}), "abc\n0\n");
    // Playing F6 (which starts F5) holds a count on F6 while F5 plays.
    ASSERT_EQ(pfkey_playback(1, 6), 1);
    EXPECT_EQ(pfkey_playback(0, 0), 'x');
    EXPECT_EQ(pfkey_playback(0, 0), -261);
    ASSERT_EQ(pfkey_playback(1, 5), 1);
    EXPECT_EQ(ws_check_guarded(), 0);
    // A compaction of the workspace moves the table, not the definitions it points at.
    Word *before = ws_ptr(jwm_table()[WT_PFKEYS]);
    ws_compact(0, -1);
    EXPECT_EQ(ws_ptr(jwm_table()[WT_PFKEYS]), before);
    EXPECT_EQ(pfkey_playback(0, 0), 'a');
    EXPECT_EQ(ws_check_guarded(), 0);
    pfkey_playback(1, -1);
    // Replacing and removing give the area's memory back.
    for (int i = 0; i < 50; i++)
        ASSERT_EQ(harness_shown({u"⍴(500⍴'b') ⎕PFKEY 8", u"⍴'' ⎕PFKEY 8"}), "500\n0\n") << i;
    EXPECT_EQ(ws_check_guarded(), 0);
    // A bigger area holds more.
    jwm_release_table();
    session_areas_free();
    setenv("PFKEY_SIZE", "64", 1);
    session_buffers_init(false);
    jwm_create_table();
    EXPECT_EQ(harness_shown({u"⍴(2000⍴'a') ⎕PFKEY 7", u"⍴⎕PFKEY 7"}), "2000\n2000\n");
}

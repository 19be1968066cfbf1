// The key loop and the waiting ⎕ED, driven headless: key codes queued before the APL line runs,
// read by a source that ends the input (code 0) when the queue is empty, never a real wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editrec.h"
#include "editor/jade.h"
#include "editor/keyloop.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/window/user.h"
#include "ideharness.h"
#include "session/pump.h"

static int32_t keyloop_queue_or_end() {
    int32_t code = kbd_queue_take(0);
    return code == -2 ? 0 : code;
}

static std::vector<int32_t> keyloop_chars(const std::u32string &s) {
    std::vector<int32_t> out;
    for (char32_t c : s) out.push_back((int32_t)c);
    return out;
}

struct KeyLoop : ::testing::Test {
    int32_t (*saved_source)() = nullptr;
    void SetUp() override {
        ideharness_begin();
        saved_source = jwm_key_source;
        jwm_key_source = keyloop_queue_or_end;
    }
    void TearDown() override {
        jwm_key_source = saved_source;
        ideharness_end();
    }
    static std::string shown(const std::vector<std::u16string> &lines) { return harness_shown(lines); }
};

TEST_F(KeyLoop, WaitingEdTypesFixesAndGoesOn) {
    shown({u"v←'abc'", u"⎕FX 'r←f' 'r←⎕ED ''v''' 'r,←⊂''after'''"});
    // Typed over the text, then with IN in insert mode.
    int32_t mode = jwm_state.insert_mode;
    std::vector<int32_t> keys = keyloop_chars(mode ? U"" : U"XY");
    keys.push_back(KL_IN);
    for (int32_t c : keyloop_chars(mode ? U"XY" : U"12")) keys.push_back(c);
    keys.push_back(KL_EP);
    ideharness_keys(keys);
    EXPECT_EQ(shown({u"⍴f", u"v"}), mode ? "2\nXYc\n" : "2\nXY12c\n");
    EXPECT_NE(jwm_state.insert_mode, mode);
    EXPECT_EQ(ideharness_ids(), std::vector<int>{0}) << "the editor is closed";
    EXPECT_EQ(jwm_state.modal_edits, 0);
    EXPECT_EQ(jedit_ed_in_progress, 0);
}

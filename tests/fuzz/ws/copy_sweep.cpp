// The mutation sweep of the copy readers: a small saved workspace (arrays, a defined function, a
// dfn with compiled code, a namespace) damaged round by round and copied from by ⎕CY and by
// )COPY, whole and by name. A copy answers or fails with an error; the names it brought in can
// be used, and the workspace passes its check after every line.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "memory/walks/wscheck.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/image.h"
#include "wssweep.h"

TEST(CopySweep, DamagedImagesCopyOrFail) {
    harness_begin();
    std::string dir = test_temp_dir("copy_sweep_");
    harness_run({u"a←(⍳3)'xyz'(2 2⍴1.5)(3J4)", u"⎕FX 'r←f x' 'r←x,⍴x'", u"g←{⍵+1}", u"1(400⌶)'g'", u"g 1",
                 u"ns←⎕NS ''", u"ns.q←⊂'q'"});
    std::string path = dir + "/w.qws";
    ASSERT_EQ(ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, 0), 0);
    std::string good = read_file(path);
    harness_run({u")CLEAR"});
    std::u16string name = utf16_text(path);
    const std::u16string lines[] = {u"⎕CY '" + name + u"'", u")COPY " + name + u" a g", u"'ns' 'f' ⎕CY '" + name + u"'",
                                    u"a", u"f 1", u"g 1", u"ns.q", u")RESET"};
    // The undamaged file copies whole.
    harness_run({lines[0]});
    ASSERT_EQ(harness_shown({u"a", u"f 1", u"g 1", u"ns.q"}), " 1 2 3  xyz  1.5 1.5  3J4\n             1.5 1.5     \n1\n2\nq\n");
    harness_run({u")CLEAR"});
    WsSweepSeeds seeds = ws_sweep_seeds(100);
    for (uint64_t seed = seeds.first; seed < seeds.first + seeds.rounds; seed++) {
        std::string b = ws_sweep_damage(good, "copy", seed);
        write_file(path, b);
        for (size_t k = 0; k < sizeof lines / sizeof lines[0]; k++) {
            harness_run({lines[k]});
            ASSERT_EQ(ws_check_guarded(), 0) << "seed " << seed << " after line " << k;
        }
        harness_run({u")CLEAR"});
    }
    harness_end();
}

// The mutation sweep of the copy readers: a small saved workspace (arrays, a defined function, a
// dfn with compiled code, a namespace) damaged round by round and copied from by ⎕CY and by
// )COPY, whole and by name. A copy answers or fails with an error; the names it brought in can
// be used, and the workspace passes its check after every line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "memory/walks/wscheck.h"
#include "reader_inputs.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/image.h"
#include "wssweep.h"

TEST(CopySweep, DamagedImagesCopyOrFail) {
    harness_begin();
    std::string dir = test_temp_dir("copy_sweep_");
    std::string path = dir + "/w.qws";
    std::string good = reader_workspace(path);
    ASSERT_FALSE(good.empty());
    const std::vector<std::u16string> lines = reader_copy_lines(path);
    // The undamaged file copies whole.
    harness_run({lines[0]});
    ASSERT_EQ(harness_shown({u"a", u"f 1", u"g 1", u"ns.q"}), " 1 2 3  xyz  1.5 ¯2.25  3J4\n             1.5 ¯2.25     \n1\n2\nq\n");
    harness_run({u")CLEAR"});
    WsSweepSeeds seeds = ws_sweep_seeds(100);
    for (uint64_t seed = seeds.first; seed < seeds.first + seeds.rounds; seed++) {
        std::string b = ws_sweep_damage(good, "copy", seed);
        write_file(path, b);
        for (size_t k = 0; k < lines.size(); k++) {
            harness_run({lines[k]});
            ASSERT_EQ(ws_check_guarded(), 0) << "seed " << seed << " after line " << k;
        }
        harness_run({u")CLEAR"});
    }
    harness_end();
}

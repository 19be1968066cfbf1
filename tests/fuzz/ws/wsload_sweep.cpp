// The mutation sweep of the workspace reader: a small saved workspace (arrays of every common
// type, a defined function, a dfn with compiled code, a namespace) damaged round by round and
// loaded. Every load answers 0 or a load code; an image it accepts passes the workspace check,
// and its names, functions, )RESET and a save and load again all run without a fault.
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

namespace {

struct WsLoadSweep : ::testing::Test {
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("wsload_sweep_");
    }
    void TearDown() override { harness_end(); }
};

// What a user does after a load (reader_workspace_use), then a save and a load of what was
// saved. Errors are fine; faults are not.
void wsload_sweep_use(const std::string &dir) {
    const std::vector<std::u16string> &lines = reader_workspace_use();
    for (size_t k = 0; k < lines.size(); k++) {
        harness_run({lines[k]});
        ASSERT_EQ(ws_check_guarded(), 0) << "after line " << k;
    }
    std::string path = dir + "/again.qws";
    if (ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, 0) == 0) {
        EXPECT_EQ(load_bytes(read_file(path)), 0);
        EXPECT_EQ(ws_check_guarded(), 0);
    }
}

}  // namespace

TEST_F(WsLoadSweep, DamagedImagesAreRefusedOrSound) {
    std::string good = reader_workspace(dir + "/seed.qws");
    WsSweepSeeds seeds = ws_sweep_seeds(300);
    int loaded = 0;
    for (uint64_t seed = seeds.first; seed < seeds.first + seeds.rounds; seed++) {
        std::string b = ws_sweep_damage(good, "wsload", seed);
        int code = load_bytes(b);
        ASSERT_TRUE(code == 0 || (code <= -514 && code >= -556)) << "seed " << seed << " answered " << code;
        ASSERT_EQ(ws_check_guarded(), 0) << "seed " << seed << " answered " << code;
        if (code == 0) {
            loaded++;
            wsload_sweep_use(dir);
        }
        ASSERT_EQ(ws_check_guarded(), 0) << "seed " << seed;
        ws_make_clear();
    }
    // Some damage leaves an image that is still sound (a byte of an array's data): those load.
    if (seeds.rounds >= 100) {
        EXPECT_GT(loaded, 0);
    }
    printf("%d of %llu damaged images loaded\n", loaded, (unsigned long long)seeds.rounds);
}

// The mutation sweep of the transfer read (0(220⌶)): a transfer stream of arrays of every common
// type, made by 1(220⌶), damaged round by round and read back. The read answers an array or
// fails with an error, and the workspace passes its check after each line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "memory/walks/wscheck.h"
#include "mutate.h"
#include "reader_inputs.h"
#include "testfiles.h"
#include "wssweep.h"

TEST(TransferSweep, DamagedStreamsReadOrFail) {
    harness_begin();
    std::string dir = test_temp_dir("transfer_sweep_");
    std::u16string name = u"'" + utf16_text(dir + "/t.bin") + u"'";
    std::string good = reader_transfer(dir + "/t.bin");
    ASSERT_GT(good.size(), 40u);
    // The stream goes through a native file and is read as signed bytes (83) into m.
    std::vector<std::u16string> lines = {u"t←" + name + u" ⎕NTIE 0", u"m←⎕NREAD t 83 (⎕NSIZE t) 0", u"⎕NUNTIE t"};
    lines.insert(lines.end(), reader_transfer_lines().begin(), reader_transfer_lines().end());
    // The undamaged stream reads back whole.
    for (const std::u16string &line : lines) harness_run({line});
    ASSERT_EQ(harness_shown({u"⍴v", u"4⊃v"}), "7\n3J4\n");
    WsSweepSeeds seeds = ws_sweep_seeds(150);
    for (uint64_t seed = seeds.first; seed < seeds.first + seeds.rounds; seed++) {
        fuzz_trace("transfer", seed);
        FuzzRng r(seed);
        std::string b = good;
        fuzz_mutate(b, r, (int)seed);
        fuzz_keep(b);
        write_file(dir + "/t.bin", b);
        for (size_t k = 0; k < lines.size(); k++) {
            harness_run({lines[k]});
            ASSERT_EQ(ws_check_guarded(), 0) << "seed " << seed << " after line " << k;
        }
        harness_run({u"⎕EX 'v' 'w' 'm'"});
    }
    harness_end();
}

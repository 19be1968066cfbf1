// The mutation sweep of Apl-style socket frames (tcpframe_inputs.h): each round takes one of the
// frames the interpreter sends, damages it (after the 8-byte header in two rounds of three, the
// header's length then made to match, so that the payload's reader meets the damage; the header
// too in the third) and sends it to a new listening TCPSocket. The frame arrives as a value, is
// refused with TCPError or ends with the close; the workspace passes its check after every line.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "harness.h"
#include "memory/walks/wscheck.h"
#include "mutate.h"
#include "sweep_watchdog.h"
#include "tcpframe_inputs.h"
#include "ws/wssweep.h"

namespace {

// The header's payload length set to what follows it.
void tcpframe_fix_length(std::string &b) {
    uint64_t n = b.size() - 8;
    uint32_t w0 = htonl((uint32_t)n), w1;
    memcpy(&w1, &b[4], 4);
    w1 = htonl((ntohl(w1) & 0x7FFu) | (uint32_t)(n >> 32) << 11);
    memcpy(&b[0], &w0, 4);
    memcpy(&b[4], &w1, 4);
}

TEST(TcpFrameSweep, DamagedFramesArriveOrAreRefused) {
    harness_begin();
    sockettest_begin();
    std::vector<std::string> seeds = tcpframe_seeds();
    ASSERT_GT(seeds.size(), tcpframe_values().size());
    EXPECT_EQ(seeds[0].substr(4, 4), std::string("\0\0\0\xA4", 4));
    EXPECT_EQ(seeds.back().substr(4, 4), std::string("\0\0\0\xA0", 4));
    // Every frame as sent arrives as its value.
    for (const std::string &s : seeds) {
        ASSERT_TRUE(tcpframe_trip(s, [&](size_t line) {
            EXPECT_EQ(ws_check_guarded(), 0) << line;
            return true;
        }));
        EXPECT_EQ(harness_shown({u"2⊃r"}), "TCPRecv\n");
    }
    static SweepWatchdog watchdog;
    WsSweepSeeds run = ws_sweep_seeds(240);
    for (uint64_t seed = run.first; seed < run.first + run.rounds; seed++) {
        fuzz_trace("tcpframe", seed);
        watchdog.begin("tcpframe", seed);
        FuzzRng r(seed);
        std::string b = seeds[seed % seeds.size()];
        bool payload = seed % 3 != 0;
        fuzz_mutate(b, r, (int)(seed / 3), payload ? 8 : 0);
        if (payload && b.size() >= 8) tcpframe_fix_length(b);
        fuzz_keep(b);
        ASSERT_TRUE(tcpframe_trip(b, [&](size_t line) {
            int code = ws_check_guarded();
            EXPECT_EQ(code, 0) << "seed " << seed << " after line " << line;
            return code == 0;
        })) << "seed " << seed;
        watchdog.end();
        // A long run compacts now and then: the check after every line walks every block.
        if (seed % 500 == 499) harness_run({u"w←⎕WA"});
    }
    tcpframe_end();
    harness_end();
}

}  // namespace

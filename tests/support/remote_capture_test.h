// The fixture of tests that talk to the remote link: session lines as CensusLines runs them,
// with what the link sends going to a capture routine of the test and the main loop counted as
// started (an error then reaches the guards rather than the start-up point). At the end the
// sender, the link state and the message buffer's allocator are put back.
#pragma once

#include <cstdlib>

#include "census_test.h"
#include "err.h"
#include "remote/messages.h"

struct RemoteCaptureLines : CensusLines {
    RemoteSendFn saved_send = nullptr;
    void remote_capture_begin(RemoteSendFn capture) {
        CensusLines::SetUp();
        saved_send = send_function;
        send_function = capture;
        err_main_started = 1;
    }
    void remote_capture_end() {
        err_main_started = 0;
        send_function = saved_send;
        LinkState = LINK_DOWN;
        msgbuf_realloc = realloc;
        CensusLines::TearDown();
    }
};

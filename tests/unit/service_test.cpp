// Running as a service: the status record set from APL (at most seven numbers) and the control
// request's status vector.
#include <gtest/gtest.h>

#include <vector>

#include "memory/pockutil.h"
#include "service.h"
#include "testheap.h"

namespace {

struct Service : ::testing::Test {
    void SetUp() override {
        testheap_real_init(16 << 20);
        testheap_make_constants();
    }
    void TearDown() override {
        reg_release_all();
        testheap_real_free();
    }
};

TEST_F(Service, StateSetTakesAtMostSevenNumbers) {
    Rarg() = ws_word(testheap_int_array(ET_INT32, {0x30, 4, 7}));
    AplErr e = apl_catch([] { service_state_set(); });
    EXPECT_FALSE(e.raised);
    EXPECT_EQ(service_status[1], 4);
    EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 0, -1), 38);  // no manager to tell
    reg_release_all();
    Rarg() = ws_word(testheap_int_array(ET_INT32, {1, 2, 3, 4, 5, 6, 7, 8}));
    e = apl_catch([] { service_state_set(); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.source, "w3service");
    EXPECT_EQ(e.line, 436);
    EXPECT_EQ(service_status[0], 0x30);  // nothing stored
}

int posted_control;
int take_event(int control, Word) {
    posted_control = control;
    return 1;
}

TEST_F(Service, EventPostBuildsTheStatusVector) {
    service_event_hook = take_event;
    service_event_post(1);
    service_event_hook = nullptr;
    EXPECT_EQ(posted_control, 1);
    Word *v = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(v), 7);
    EXPECT_EQ(ws_elem_type(v), ET_INT32);
    EXPECT_EQ(ws_rank(v), 1);
    for (int i = 0; i < 7; i++) EXPECT_EQ(pk_item_as_int(v, i, -1), service_status[i]) << i;
}

}  // namespace

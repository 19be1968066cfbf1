// The component files' life-cycle handler: what the session prompt (event 11) and idle points
// (event 12) write back, and when.
#include <gtest/gtest.h>

#include <string>

#include "apchan.h"
#include "cf_fixture.h"
#include "files/component/cftie.h"
#include "names/events.h"
#include "names/external/hostcmd.h"
#include "testfiles.h"

namespace {

class CfLife : public CfFilesTest {
protected:
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("cflife");
    }
    void TearDown() override {
        cf_untie_all();
        harness_end();
    }
};

// A header change held in memory reaches the file at either event for an exclusive unjournaled
// tie only; shared and journaled ties never hold one between operations.
TEST_F(CfLife, ExclusiveUnjournaledTiesAreWrittenBack) {
    for (int event : {EVT_READY, EVT_WAITING}) {
        std::string e = std::to_string(event);
        HarnessRun r = run({quoted("x" + e) + " (⎕FCREATE⍠('J' 0)('C' 0)) 1", quoted("j" + e) + " ⎕FCREATE 2"});
        ASSERT_TRUE(r.errors.empty());
        for (int t : {1, 2}) {
            TieSlot *s = tie_lookup(t);
            hdr_set_u64(&s->hdr, HO_SIZE_LIMIT, 123456);
            s->dirty = 1;
        }
        cf_lifecycle_event(event);
        EXPECT_EQ(file_u64(read_file(file("x" + e)), 56), 123456u) << event;
        EXPECT_NE(file_u64(read_file(file("j" + e)), 56), 123456u) << event;
        EXPECT_EQ(tie_lookup(1)->dirty, 0) << event;
        tie_lookup(2)->dirty = 0;
        cf_untie_all();
    }
}

// At idle points the write-back waits for a write since the last flush; the written marks stay
// for the flush the events ask for.
TEST_F(CfLife, IdlePointsWriteBackOnlyAfterWrites) {
    ASSERT_TRUE(run({quoted("i") + " (⎕FCREATE⍠('J' 0)('C' 0)) 1", quoted("o") + " (⎕FCREATE⍠('J' 0)('C' 0)) 2"})
                    .errors.empty());
    fd_flush_all();
    ASSERT_EQ(fd_written_any, 0);
    TieSlot *s = tie_lookup(1);
    hdr_set_u64(&s->hdr, HO_SIZE_LIMIT, 654321);
    s->dirty = 1;
    cf_lifecycle_event(EVT_WAITING);
    EXPECT_NE(file_u64(read_file(file("i")), 56), 654321u) << "nothing written since the flush";
    // A write to the other file.
    cf_current = tie_lookup(2);
    cf_op_begin(2);
    cf_op_end(1);
    int fd = tie_lookup(2)->fd;
    ASSERT_TRUE(fd_is_written(fd));
    cf_lifecycle_event(EVT_WAITING);
    EXPECT_EQ(file_u64(read_file(file("i")), 56), 654321u);
    EXPECT_TRUE(fd_is_written(fd)) << "left for the flush";
    cf_lifecycle_event(EVT_READY);
    EXPECT_TRUE(fd_is_written(fd));
    fd_flush_all();
    EXPECT_FALSE(fd_is_written(fd));
}

}  // namespace

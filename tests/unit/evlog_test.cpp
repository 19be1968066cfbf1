// Event-log reporting: the level setting, the source registered only when a report is made,
// and the event type and category of each report level, captured at the writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <syslog.h>
#include <vector>

#include "evlog.h"
#include "host/system/eventlog.h"

namespace {

struct Captured {
    int priority;
    std::string line;
};
std::vector<Captured> captured;
void capture(int priority, const char *line) { captured.push_back({priority, line}); }

struct EventLog : ::testing::Test {
    EventLogWriter saved = eventlog_writer;
    void SetUp() override {
        eventlog_close();
        captured.clear();
        eventlog_writer = capture;
        unsetenv("QUORVA_EVENTLOGGINGLEVEL");
        unsetenv("QUORVA_EVENTLOGNAME");
    }
    void TearDown() override {
        eventlog_writer = saved;
        eventlog_close();
        unsetenv("QUORVA_EVENTLOGGINGLEVEL");
        unsetenv("QUORVA_EVENTLOGNAME");
    }
};

TEST_F(EventLog, UnsetLevelReportsNothingAndOpensNoSource) {
    EXPECT_EQ(evlog_level(), 0);
    evlog_report(EVLOG_ERROR, "lost");
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(eventlog_source_open(), 0);
    struct { const char *value; int level; } levels[] = {
        {"", 0}, {"0", 0}, {"2", 2}, {"12", 12}, {"123", 0}, {"x", 0},
    };
    for (auto c : levels) {
        setenv("QUORVA_EVENTLOGGINGLEVEL", c.value, 1);
        EXPECT_EQ(evlog_level(), c.level) << c.value;
    }
}

TEST_F(EventLog, LevelsGiveTypeAndCategory) {
    setenv("QUORVA_EVENTLOGGINGLEVEL", "1", 1);
    struct { int level, priority; const char *line; } cases[] = {
        {1, LOG_INFO, "Information: one."},
        {2, LOG_INFO, "Assertion failed: two."},
        {3, LOG_WARNING, "Warning: three."},
        {4, LOG_ERR, "Error: four."},
        {5, LOG_ERR, "Syserror: five."},
        {7, LOG_NOTICE, "seven."},
    };
    const char *texts[] = {"one", "two", "three", "four", "five", "seven"};
    for (size_t i = 0; i < 6; i++) evlog_report(cases[i].level, texts[i]);
    ASSERT_EQ(captured.size(), 6u);
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(captured[i].priority, cases[i].priority) << i;
        EXPECT_EQ(captured[i].line, cases[i].line) << i;
    }
    EXPECT_EQ(eventlog_source_open(), 1);
}

TEST_F(EventLog, SourceNameFromTheSetting) {
    setenv("QUORVA_EVENTLOGGINGLEVEL", "4", 1);
    setenv("QUORVA_EVENTLOGNAME", "payroll", 1);
    EXPECT_EQ(evlog_open(), 1);
    evlog_report(EVLOG_ERROR, "disk full");
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].line, "Error: disk full.");
}

}  // namespace

// Developer reports: the StatusFlags mask, the routes a report takes (the remote IDE while the
// link is up, the host callback, the echo on standard error), the line end, the indented form,
// the cut of a long formatted report, the ShowStatusOnError toggle and the class colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ftw.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app.h"
#include "config.h"
#include "host/draw/syscolor.h"
#include "ide/ideoptions.h"
#include "remote/messages.h"
#include "session/dlgsub.h"
#include "status.h"
#include "threads/xthread.h"

namespace {

struct StatusTestReport {
    std::u16string module, text;
    uint32_t flags;
};
std::vector<StatusTestReport> status_test_host;
std::vector<std::string> status_test_sent;

void status_test_callback(const char16_t *module, const char16_t *text, uint32_t flags) {
    status_test_host.push_back({module, text, flags});
}
int status_test_send(const char *, const char *text, int64_t length) {
    status_test_sent.emplace_back(text, (size_t)length);
    return 0;
}
int status_test_remove(const char *path, const struct stat *, int, struct FTW *) {
    remove(path);
    return 0;
}

struct Status : ::testing::Test {
    StatusHostOutputFn saved_host = nullptr;
    RemoteSendFn saved_send = nullptr;
    uint32_t saved_flags = app_bound_flags;
    int saved_runtime = app_runtime;
    uint64_t saved_tid = xthread_interp_tid;
    std::optional<std::string> saved_mask, saved_home;
    std::string home;

    void SetUp() override {
        const char *m = getenv("StatusFlags"), *h = getenv("XDG_CONFIG_HOME");
        if (m) saved_mask = m;
        if (h) saved_home = h;
        unsetenv("StatusFlags");
        unsetenv("STATUSFLAGS");
        char tmpl[] = "/tmp/quorva-status-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        setenv("XDG_CONFIG_HOME", tmpl, 1);
        config_store_reset();
        status_mask_reset();
        status_test_host.clear();
        status_test_sent.clear();
        saved_host = status_set_host_output(status_test_callback);
        saved_send = send_function;
        send_function = status_test_send;
        LinkState = LINK_UP;
        app_bound_flags = BF_CONSOLE;
    }
    void TearDown() override {
        LinkState = LINK_DOWN;
        send_function = saved_send;
        status_set_host_output(saved_host);
        if (saved_mask) setenv("StatusFlags", saved_mask->c_str(), 1);
        else unsetenv("StatusFlags");
        if (saved_home) setenv("XDG_CONFIG_HOME", saved_home->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        nftw(home.c_str(), status_test_remove, 16, FTW_DEPTH | FTW_PHYS);
        app_bound_flags = saved_flags;
        app_runtime = saved_runtime;
        xthread_interp_tid = saved_tid;
        ide_options = IDE_OPTIONS_INITIAL;
        config_store_reset();
        status_mask_reset();
    }
    static void mask(const char *text) {
        setenv("StatusFlags", text, 1);
        status_mask_reset();
    }
    // The StatusOutput message of a text and flags, as the link carries it.
    static std::string sent(const char *text, uint32_t flags) {
        return "[\"StatusOutput\",{\"text\":\"" + std::string(text) + "\",\"flags\":" + std::to_string(flags) + "}]";
    }
};

TEST_F(Status, MaskDecidesWhatPasses) {
    struct Row {
        const char *setting;  // null: unset
        uint32_t flags;
        bool passes;
    } rows[] = {
        {nullptr, STATUS_INFO, true},    {nullptr, STATUS_ERROR, true}, {nullptr, STATUS_WARNING, true},
        {nullptr, 0x08, false},          {nullptr, STATUS_NO_REMOTE, false},
        {"", STATUS_INFO, true},         {"2", STATUS_ERROR, true},     {"2", STATUS_INFO, false},
        {"2", STATUS_WARNING, false},    {"2", STATUS_ERROR | STATUS_ECHO, true},
        {"abc", STATUS_ERROR, false},    {"abc", STATUS_INFO, false},   {" 5", STATUS_INFO, true},
        {" 5", STATUS_WARNING, true},    {" 5", STATUS_ERROR, false},   {"-1", 0x08, true},
    };
    for (const Row &r : rows) {
        if (r.setting) mask(r.setting);
        else {
            unsetenv("StatusFlags");
            status_mask_reset();
        }
        status_test_host.clear();
        status_test_sent.clear();
        status_output(u"m", r.flags);
        std::string where = std::string(r.setting ? r.setting : "unset") + " " + std::to_string(r.flags);
        EXPECT_EQ(status_passes(r.flags), r.passes) << where;
        ASSERT_EQ(status_test_host.size(), r.passes ? 1u : 0u) << where;
        ASSERT_EQ(status_test_sent.size(), r.passes ? 1u : 0u) << where;
        if (!r.passes) continue;
        EXPECT_EQ(status_test_host[0].text, u"m\r\n") << where;
        EXPECT_EQ(status_test_host[0].flags, r.flags) << where;
        EXPECT_EQ(status_test_sent[0], sent("m\\r\\n", r.flags)) << where;
    }
    // The formatted family passes its own class bit.
    status_mask_reset();
    unsetenv("StatusFlags");
    status_test_host.clear();
    testing::internal::CaptureStderr();
    status_info(u"i%d", 1);
    status_error(u"e%ls", u"2");
    status_warning(u"w");
    status_error_echo(u"x%s", "3");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "x3\n");
    ASSERT_EQ(status_test_host.size(), 4u);
    const char16_t *texts[] = {u"i1\r\n", u"e2\r\n", u"w\r\n", u"x3\r\n"};
    const uint32_t flags[] = {0x01, 0x02, 0x04, 0x22};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(status_test_host[k].text, texts[k]) << k;
        EXPECT_EQ(status_test_host[k].flags, flags[k]) << k;
    }
}

TEST_F(Status, MaskIsReadOnce) {
    mask("2");
    status_info(u"a");
    setenv("StatusFlags", "7", 1);  // too late: the process keeps what it read
    status_info(u"b");
    status_error(u"c");
    ASSERT_EQ(status_test_host.size(), 1u);
    EXPECT_EQ(status_test_host[0].text, u"c\r\n");
}

TEST_F(Status, NoRemoteReachesTheHostOnly) {
    status_output(u"q", 0x12);
    EXPECT_TRUE(status_test_sent.empty());
    ASSERT_EQ(status_test_host.size(), 1u);
    char exe[1024];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::u16string path(exe, exe + n);  // the test's path is ASCII
    if (path.size() > STATUS_MODULE_MAX) path.resize(STATUS_MODULE_MAX);
    EXPECT_EQ(status_test_host[0].module, path);
    EXPECT_EQ(status_test_host[0].text, u"q\r\n");
    EXPECT_EQ(status_test_host[0].flags, 0x12u);
    // The link down: nothing is sent whatever the flags.
    LinkState = LINK_DOWN;
    status_error(u"d");
    EXPECT_TRUE(status_test_sent.empty());
    EXPECT_EQ(status_test_host.size(), 2u);
}

TEST_F(Status, EchoNeedsTheConsoleBit) {
    testing::internal::CaptureStderr();
    status_error_echo(u"one\r\ntwo");
    status_error(u"never");
    status_output(u"not echoed", STATUS_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "one\ntwo\n");
    app_bound_flags = 0;
    testing::internal::CaptureStderr();
    status_error_echo(u"quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Without a console the other routes still have it.
    ASSERT_FALSE(status_test_host.empty());
    EXPECT_EQ(status_test_host.back().text, u"quiet\r\n");
}

TEST_F(Status, LineEndsAndAppends) {
    status_output(u"plain [x] 100%", STATUS_INFO);
    status_append(u"ab", STATUS_INFO);
    status_append(u"cd", STATUS_INFO);
    ASSERT_EQ(status_test_host.size(), 3u);
    EXPECT_EQ(status_test_host[0].text, u"plain [x] 100%\r\n");
    EXPECT_EQ(status_test_host[1].text + status_test_host[2].text, u"abcd");
    EXPECT_EQ(status_test_sent[1], sent("ab", 1));
    status_output(u"", STATUS_WARNING);
    EXPECT_EQ(status_test_host.back().text, u"\r\n");
}

TEST_F(Status, IndentedOnTheInterpreterThreadOnly) {
    xthread_interp_tid = xthread_self();
    status_output_indented(2, u"x", STATUS_INFO);
    EXPECT_EQ(status_test_sent, (std::vector<std::string>{sent("\\t", 1), sent("\\t", 1), sent("x\\r\\n", 1)}));
    ASSERT_EQ(status_test_host.size(), 3u);
    EXPECT_EQ(status_test_host[0].text, u"\t");
    status_test_sent.clear();
    status_test_host.clear();
    std::thread other([] { status_output_indented(1, u"y", STATUS_INFO); });
    other.join();
    EXPECT_TRUE(status_test_sent.empty());
    EXPECT_TRUE(status_test_host.empty());
    // A class the mask drops makes no tab either.
    status_output_indented(3, u"z", 0x08);
    EXPECT_TRUE(status_test_host.empty());
}

TEST_F(Status, LongReportIsCutAtTheBuffer) {
    std::u16string big(3000, u'a');
    big[2046] = u'b';
    status_error(u"%ls", big.c_str());
    ASSERT_EQ(status_test_host.size(), 1u);
    std::u16string want(2047, u'a');
    want[2046] = u'b';
    EXPECT_EQ(status_test_host[0].text, want + u"\r\n");
    // Cut before a surrogate pair that does not fit whole.
    std::u16string pair(2046, u'c');
    pair += u"\U0001F600z";  // nothing after what did not fit
    status_error(pair.c_str());
    EXPECT_EQ(status_test_host[1].text, std::u16string(2046, u'c') + u"\r\n");
}

std::vector<std::pair<int32_t, int32_t>> status_test_checks;
void status_test_check(int32_t command, int32_t checked) { status_test_checks.push_back({command, checked}); }

TEST_F(Status, ToggleShowOnErrorStoresOutsideAQuietRuntime) {
    app_runtime = 0;
    config_store_reset();
    ASSERT_EQ(ide_options.show_status_on_error, 1);
    status_test_checks.clear();
    auto saved_sync = sync_checked_state;
    sync_checked_state = status_test_check;
    status_toggle_show_on_error();
    EXPECT_EQ(ide_options.show_status_on_error, 0);
    // The items bound to "[AutoStatus]" follow the option.
    status_toggle_show_on_error();
    status_toggle_show_on_error();
    sync_checked_state = saved_sync;
    EXPECT_EQ(status_test_checks, (std::vector<std::pair<int32_t, int32_t>>{{16447, 0}, {16447, 1}, {16447, 0}}));
    char16_t v[16];
    EXPECT_EQ(std::u16string(config_read_string(u"ShowStatusOnError", v, 16)), u"0");
    status_toggle_show_on_error();
    EXPECT_EQ(std::u16string(config_read_string(u"ShowStatusOnError", v, 16)), u"1");
    // A quiet runtime flips the option and stores nothing.
    app_bound_flags |= BF_QUIET;
    status_toggle_show_on_error();
    EXPECT_EQ(ide_options.show_status_on_error, 0);
    EXPECT_EQ(std::u16string(config_read_string(u"ShowStatusOnError", v, 16)), u"1");
}

TEST_F(Status, ClassColours) {
    const QwColor saved[3] = {StatusSchemeColours[0], StatusSchemeColours[1], StatusSchemeColours[2]};
    StatusSchemeColours[0] = QW_RGB(1, 2, 3);
    StatusSchemeColours[1] = QW_RGB(200, 0, 0);
    StatusSchemeColours[2] = QW_RGB(0, 0, 90);
    struct Row {
        uint32_t flags;
        QwColor colour;
    } rows[] = {{0x01, QW_RGB(1, 2, 3)},  {0x03, QW_RGB(1, 2, 3)},  {0x02, QW_RGB(200, 0, 0)},
                {0x06, QW_RGB(200, 0, 0)}, {0x04, QW_RGB(0, 0, 90)}, {0x08, QW_RGB(0, 0, 90)},
                {0x10, qw_get_sys_color(COLOR_WINDOWTEXT)}, {0, qw_get_sys_color(COLOR_WINDOWTEXT)}};
    for (const Row &r : rows) EXPECT_EQ(status_class_colour(r.flags), r.colour) << r.flags;
    for (int k = 0; k < 3; k++) StatusSchemeColours[k] = saved[k];
}

}  // namespace

// The HTML renderer library and the HTMLRenderer object against the test library (http.so of
// tests/tools): loading and the version check, the records of a creation, the URL and HTML, the
// request protocol with its reply, closing, destruction of a renderer in a container, the PDF
// settings, the child-process mode and the shutdown at exit.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tools/httpfake.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/html/htmllib.h"
#include "gui/html/htmlrender.h"
#include "gui/objlife.h"
#include "guitest.h"
#include "host/system/sync.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "session/pump.h"
#include "statuscapture.h"
#include "syserr.h"
#include "testpaths.h"

namespace {

template <class T> T at(const void *p, int off) {
    T v;
    memcpy(&v, static_cast<const uint8_t *>(p) + off, sizeof v);
    return v;
}
template <class T> void put(void *p, int off, T v) { memcpy(static_cast<uint8_t *>(p) + off, &v, sizeof v); }

struct Html : ::testing::Test {
    void SetUp() override {
        unsetenv("QUORVA_HTTPFAKE_VERSION");
        html_library_forget();
        html_library_file = TEST_HTTPFAKE_SO;
        guitest_begin();
    }
    void TearDown() override {
        html_pending_request = nullptr;
        DqWaitState = 0;
        // The renderers go first, so that the releases of their containers are served.
        gui_destroy_all_objects();
        qwt_pump();
        for (const Made &m : made) forget_request(m);
        made.clear();
        guitest_end();
        html_library_forget();
        html_library_file.clear();
        unsetenv("QUORVA_HTTPFAKE_VERSION");
    }
    static HttpFakeControl *fake() {
        auto f = reinterpret_cast<HttpFakeControl *(*)()>(dlsym(html_lib.handle, "httpfake_control"));
        return f ? f() : nullptr;
    }
    static bool logged(const std::string &line) { return fake()->log.find(line + "\n") != std::string::npos; }
    // A Form with an HTMLRenderer in it, placed in a container.
    Word renderer(const std::u16string &more = u"") {
        HarnessRun r = harness_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)",
                     u"'F.H'⎕WC'HTMLRenderer'('AsChild' 1)('Posn' 10 20)('Size' 200 300)" + more});
        for (const HarnessError &e : r.errors) ADD_FAILURE() << "error " << e.number << " " << e.source << ":" << e.line << " detail " << e.detail << " input " << e.input;
        return guitest_index(u"F.H");
    }
    // A request as the library makes one, for the renderer's window.
    static uint8_t *request(Word index) {
        uint8_t *req = static_cast<uint8_t *>(html_lib.http_alloc(88));
        uint8_t *reply = static_cast<uint8_t *>(html_lib.http_alloc(40));
        static const char *strings[3] = {"GET", "page", "Accept: */*"};
        static char text[] = "/index";
        put<char *>(req, HREQ_TEXT, text);
        put<const char **>(req, HREQ_STRINGS, strings);
        put<uint8_t *>(req, HREQ_REPLY, reply);
        QwHwnd container = (QwHwnd)gui_object_hwnd(index);
        put<uint64_t>(req, HREQ_WINDOW, (uint64_t)qw_get_window(container, GW_CHILD));
        put<int64_t>(req, HREQ_SEMAPHORE, hub_sem_create());
        put<int32_t>(req, HREQ_INDEX, (int32_t)index);
        made.push_back({req, reply, at<int64_t>(req, HREQ_SEMAPHORE)});
        return req;
    }
    // What the library does with a request it made once the page is done with it; the program
    // frees a request itself when the library had let it go.
    struct Made {
        uint8_t *req, *reply;
        int64_t semaphore;
    };
    static void forget_request(const Made &m) {
        for (int off : {8, 16, 24, 32}) html_lib.http_free(at<char *>(m.reply, off));
        html_lib.http_free(m.reply);
        hub_sem_close(m.semaphore);
        auto live = reinterpret_cast<int32_t (*)(void *)>(dlsym(html_lib.handle, "httpfake_live"));
        if (live && live(m.req)) html_lib.http_free(m.req);
    }
    static inline std::vector<Made> made;
    static int64_t to_callback(uint32_t msg, uint8_t *req, uint64_t wp = 0) {
        return qw_send((QwHwnd)html_callback_window(), msg, wp, (int64_t)(uintptr_t)req);
    }
    static Word *queued(Word index, int event) {
        for (Word r = *gui_running_queue(); ws_is_block(r); r = ws_ptr(r)[GER_NEXT])
            if ((int)ws_ptr(r)[GER_EVENT] == event && ws_ptr(r)[GER_INDEX] == index) return ws_ptr(r);
        return nullptr;
    }
};

TEST_F(Html, VersionsAcceptedAndRefused) {
    struct Case {
        const char *version;
        bool accepted;
    } cases[] = {{"16.0.31653", true}, {"16.0.40000", true}, {"16.0.31652", false}, {"16.1.0", false}, {"17.0.0", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        html_library_forget();
        setenv("QUORVA_HTTPFAKE_VERSION", c.version, 1);
        status_capture_begin();
        EXPECT_EQ(html_library_load() != nullptr, c.accepted);
        std::string text = status_capture_end();
        if (c.accepted) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_NE(text.find(std::string("The http library is of a lower version than required. Version ") + c.version +
                            " was found but version 16.0.31653 or greater is needed."),
                  std::string::npos)
            << text;
        EXPECT_EQ(html_lib.get_version, nullptr) << "unloaded";
        // Never tried again: no second load and no second message.
        status_capture_begin();
        EXPECT_EQ(html_library_load(), nullptr);
        EXPECT_EQ(status_capture_end(), "");
    }
}

TEST_F(Html, NoLibraryMakesNoRenderer) {
    html_library_file = "/nonexistent/http.so";
    guitest_run({u"'F'⎕WC'Form'"});
    HarnessRun r = harness_run({u"'F.H'⎕WC'HTMLRenderer'('AsChild' 1)"});
    EXPECT_FALSE(r.errors.empty()) << "the creator's 0 fails ⎕WC";
    EXPECT_EQ(guitest_index(u"F.H"), 0);
}

TEST_F(Html, CreationHandsTheLibraryItsRecords) {
    Word h = renderer(u"('HTML' '<p>hi</p>')");
    ASSERT_NE(h, 0);
    QwHwnd container = (QwHwnd)gui_object_hwnd(h);
    ASSERT_TRUE(container);
    EXPECT_EQ(guitest_class_of(container).rfind(u"QuorvaHTMLRendererContainer", 0), 0u);
    EXPECT_TRUE(qw_get_window_long(container, GWL_STYLE) & WS_CLIPSIBLINGS);
    EXPECT_TRUE(qw_get_window(container, GW_CHILD)) << "the renderer's window lies in the container";
    const std::string &log = fake()->log;
    size_t start = log.find("start_process scratch out\n"), connect = log.find("connect_to_page null index=");
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(connect, std::string::npos) << log;
    EXPECT_LT(start, connect);
    EXPECT_NE(log.find("container=yes"), std::string::npos);
    EXPECT_NE(log.find("one=1 html='<p>hi</p>' length=9"), std::string::npos) << log;
    EXPECT_TRUE(logged("resize_window 0 0 300 200")) << log;
    size_t show = log.find("show_window\n"), reload = log.find("reload_window\n");
    EXPECT_NE(show, std::string::npos);
    EXPECT_LT(show, reload);
    // The page record came with the program's host services and the callback window.
    EXPECT_EQ(fake()->callback, html_callback_window());
    EXPECT_EQ(fake()->index, (int32_t)h);
}

TEST_F(Html, UrlAndHtmlReachTheLibrary) {
    renderer();
    fake()->log.clear();
    guitest_run({u"'F.H'⎕WS'URL' (2000⍴'abcd')", u"'F.H'⎕WS'URL' ''", u"'F.H'⎕WS'HTML' '<b>x</b>'",
                 u"'F.H'⎕WS'HTML' ''"});
    EXPECT_EQ(fake()->log, "window_seturl 1023 abcdabcdabcdabcdabcdabcdabcdabcdabcdabcd\nwindow_seturl null\n"
                           "window_sethtml '<b>x</b>'\nwindow_sethtml null\n");
    // Its visibility applied, the renderer loads its page again (hidden and shown: twice).
    guitest_run({u"'F.H'⎕WS'URL' 'http://b/'"});
    fake()->log.clear();
    guitest_run({u"'F.H'⎕WS'Visible' 0", u"'F.H'⎕WS'Visible' 1"});
    EXPECT_EQ(fake()->log, "window_seturl 9 http://b/\nwindow_seturl 9 http://b/\n");
    HarnessRun r = harness_run({u"'F.H'⎕WS'URL' (⎕UCS 300)"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 11) << "a character above 255";
}

// A URL given at creation is loaded then; resizing the container refits the renderer, unless a
// request is in progress there; during a sizing loop by the frame requests are passed on and the
// renderer is refitted at its end.
TEST_F(Html, TheRendererFollowsItsContainer) {
    Word h = renderer(u"('URL' 'http://a/')");
    EXPECT_TRUE(logged("window_seturl 9 http://a/")) << fake()->log;
    QwHwnd container = (QwHwnd)gui_object_hwnd(h);
    fake()->log.clear();
    qw_move_window(container, 0, 0, 120, 80, true);
    EXPECT_TRUE(logged("resize_window 0 0 120 80")) << fake()->log;
    guitest_bind1(h, 840);
    DqWaitState = 2;
    uint8_t *req = request(h);
    ASSERT_EQ(to_callback(HRM_CLAIM, req), 0);
    fake()->log.clear();
    qw_move_window(container, 0, 0, 100, 60, true);
    EXPECT_EQ(fake()->log, "") << "busy with a request";
    to_callback(HRM_FINISH, req);
    int32_t suppress = 0;
    qw_send(container, 2265, SC_SIZE, (int64_t)(uintptr_t)&suppress);
    EXPECT_EQ(suppress, 0);
    EXPECT_EQ(to_callback(HRM_CLAIM, request(h)), 2) << "inside the sizing loop";
    qw_send(container, 2265, SC_SIZE, 0);
    EXPECT_TRUE(logged("resize_window 0 0 100 60")) << fake()->log;
    EXPECT_EQ(to_callback(HRM_CLAIM, request(h)), 0);
}

TEST_F(Html, RequestsWithoutABindingArePassedOn) {
    Word h = renderer();
    uint8_t *req = request(h);
    EXPECT_EQ(to_callback(HRM_CLAIM, req), 1);
    to_callback(HRM_REQUEST, req);
    EXPECT_EQ(at<uint32_t>(req, HREQ_FLAGS), HREQ_ABANDONED | HREQ_RELEASED);
    EXPECT_TRUE(hub_sem_take(at<int64_t>(req, HREQ_SEMAPHORE)));
    EXPECT_FALSE(hub_sem_take(at<int64_t>(req, HREQ_SEMAPHORE))) << "released once";
}

TEST_F(Html, ARequestTakenByAPLGetsItsReply) {
    Word h = renderer();
    guitest_bind1(h, 840);
    uint8_t *req = request(h);
    EXPECT_EQ(to_callback(HRM_CLAIM, req), 2) << "the interpreter waits in no message loop";
    DqWaitState = 2;
    EXPECT_EQ(to_callback(HRM_CLAIM, req), 0);
    to_callback(HRM_REQUEST, req);
    EXPECT_EQ(html_pending_request, req);
    EXPECT_EQ(to_callback(HRM_CLAIM, request(h)), 2) << "one at a time";
    Word *record = queued(h, 840);
    ASSERT_TRUE(record);
    Word holder = record[GER_DATA];
    // Items 2-9 of the message.
    LocalRoot items;
    roots_link(&items, html_request_items(holder));
    ASSERT_TRUE(ws_is_block(items.value));
    EXPECT_EQ(ws_array_count(ws_ptr(items.value)), 8u);
    // The callback's reply: flag 1, code 200, type, headers, item 7 unused, item 8, item 9.
    guitest_run({u"msg←'F.H' 'HTTPRequest' '/index' 1 200 'text/html' 'H: 1' 'GET' 'page' 'ab'"});
    Word msg = harness_value(u"msg");
    EXPECT_EQ(html_read_response(msg, holder), 0u);
    EXPECT_EQ(at<int32_t>(req, HREQ_REPLY_FLAG), 1);
    uint8_t *reply = at<uint8_t *>(req, HREQ_REPLY);
    EXPECT_EQ(at<int32_t>(reply, HREPLY_CODE), 200);
    EXPECT_EQ(at<int32_t>(reply, HREPLY_COUNT), 2);
    EXPECT_STREQ(at<const char *>(reply, HREPLY_TYPE), "text/html");
    EXPECT_STREQ(at<const char *>(reply, HREPLY_HEADERS), "H: 1");
    EXPECT_STREQ(at<const char *>(reply, HREPLY_ITEM8), "page");
    EXPECT_STREQ(at<const char *>(reply, HREPLY_ITEM9), "ab");
    // Bad replies, each its error.
    struct Bad {
        const char16_t *expr;
        uint32_t en;
    } bad[] = {
        {u"bad←9↑msg", 5}, {u"bad←msg ⋄ bad[5]←⊂200.5", 11}, {u"bad←2 5⍴msg", 4}, {u"bad←msg ⋄ bad[6]←⊂5", 11},
        {u"bad←msg ⋄ bad[4]←⊂1 2", 4},
    };
    for (const Bad &b : bad) {
        guitest_run({b.expr});
        EXPECT_EQ(html_read_response(harness_value(u"bad"), holder), b.en);
    }
    EXPECT_EQ(html_read_response(0, holder), 6u) << "no message";
    roots_unlink(&items);
    slot_release(&items.value);
    // The holder goes with the event: reply ready, finish posted; the finish releases the
    // semaphore, and the library's own finish frees the request.
    Word taken = record[GER_DATA];
    record[GER_DATA] = 0;
    slot_release(&taken);
    EXPECT_EQ(at<uint32_t>(req, HREQ_FLAGS), HREQ_REPLY_READY | HREQ_FINISH_POSTED);
    int64_t frees = fake()->frees;
    qwt_pump();
    EXPECT_EQ(at<uint32_t>(req, HREQ_FLAGS) & HREQ_RELEASED, HREQ_RELEASED);
    EXPECT_TRUE(hub_sem_take(at<int64_t>(req, HREQ_SEMAPHORE)));
    EXPECT_EQ(html_pending_request, nullptr);
    to_callback(HRM_FINISH, req, 1);
    EXPECT_EQ(fake()->frees, frees + 1);
}

// Focus cues shown on the form (the user's keys) let the pending request go: abandoned, finished.
TEST_F(Html, ChangedCuesAbandonThePendingRequest) {
    Word h = renderer();
    guitest_run({u"'F.E'⎕WC'Edit' '' (250 10)(20 80)"});
    uint8_t *req = request(h);
    html_pending_request = req;
    qw_send(guitest_hwnd(guitest_index(u"F.E")), WM_CHANGEUISTATE, 0x10002, 0);
    EXPECT_EQ(html_pending_request, nullptr);
    EXPECT_EQ(at<uint32_t>(req, HREQ_FLAGS), HREQ_ABANDONED | HREQ_FINISH_POSTED);
    qwt_pump();
    EXPECT_TRUE(hub_sem_take(at<int64_t>(req, HREQ_SEMAPHORE))) << "the finish releases the page";
}

TEST_F(Html, ARequestOfADeletedObjectFinishesWithoutReply) {
    Word h = renderer();
    guitest_bind1(h, 840);
    DqWaitState = 2;
    uint8_t *req = request(h);
    put<int32_t>(req, HREQ_INDEX, 0x7FFF);
    EXPECT_EQ(to_callback(HRM_CLAIM, req), 1);
    html_pending_request = req;
    put<int32_t>(req, HREQ_INDEX, (int32_t)h);
    guitest_run({u"⎕EX'F'"});
    html_pending_request = nullptr;
    to_callback(HRM_REQUEST, req);
    EXPECT_EQ(at<uint32_t>(req, HREQ_FLAGS), HREQ_ABANDONED | HREQ_RELEASED) << "no object: passed on";
}

TEST_F(Html, ThePageClosingItsWindowClosesTheObject) {
    Word h = renderer();
    uint8_t *closed = static_cast<uint8_t *>(html_lib.http_alloc(64));
    put<int32_t>(closed, 56, (int32_t)h);
    int64_t frees = fake()->frees;
    EXPECT_EQ(qw_send((QwHwnd)html_callback_window(), HRM_WINDOW_CLOSED, 0, (int64_t)(uintptr_t)closed), 0);
    EXPECT_EQ(fake()->frees, frees + 2) << "the record and, with the renderer's window, its page";
    EXPECT_EQ(guitest_index(u"F.H"), 0) << "no callback decides: closed";
}

TEST_F(Html, AContainerGoesOnlyAfterItsRenderer) {
    Word h = renderer();
    fake()->destroy_later = 1;
    QwHwnd container = (QwHwnd)gui_object_hwnd(h);
    guitest_run({u"⎕EX'F.H'"});
    ASSERT_TRUE(qw_is_window(container));
    EXPECT_FALSE(qw_get_window_long(container, GWL_STYLE) & WS_VISIBLE);
    EXPECT_NE(qw_get_parent(container), guitest_hwnd(guitest_index(u"F"))) << "unparented at once";
    qwt_pump();
    qw_clock_advance(250);
    qwt_pump();
    EXPECT_TRUE(qw_is_window(container)) << "the renderer is still there";
    reinterpret_cast<void (*)()>(dlsym(html_lib.handle, "httpfake_destroy_now"))();
    qw_clock_advance(150);
    qwt_pump();
    EXPECT_FALSE(qw_is_window(container));
}

TEST_F(Html, PdfSettingsFromTheArguments) {
    renderer();
    guitest_run({u"r←2⎕NQ'F.H' 'PrintToPDF' 'a.pdf'"});
    const uint8_t *s = fake()->settings;
    for (int i = 0; i < HPDF_SIZE; i++) EXPECT_EQ(s[i], i == 109 ? 1 : 0) << i;
    EXPECT_TRUE(logged("PrintToPdf 'a.pdf'"));
    EXPECT_EQ(harness_shown({u"r"}), "7\n") << "the library's result";
    {
        // Integers and numbers apart: a number vector's items stay numbers (an integral one is
        // no integer).
        HarnessRun r = harness_run({u"m←'F.H' 'PrintToPDF' 'b.pdf' '' '' ⋄ m,←3 4 ⋄ m,←1.5 2.5 3.5 4.5 ⋄ m,←2 1 0 1",
                                    u"r←2⎕NQ m"});
        for (const HarnessError &e : r.errors) ADD_FAILURE() << e.number << " " << e.source << ":" << e.line;
    }
    EXPECT_EQ(at<int32_t>(s, 60), 3);
    EXPECT_EQ(at<int32_t>(s, 64), 4);
    EXPECT_EQ(at<double>(s, 96), 1.5);
    EXPECT_EQ(at<double>(s, 72), 2.5);
    EXPECT_EQ(at<double>(s, 80), 3.5);
    EXPECT_EQ(at<double>(s, 88), 4.5);
    EXPECT_EQ(at<int32_t>(s, 104), 2);
    EXPECT_EQ(s[108], 1);
    EXPECT_EQ(s[109], 0);
    EXPECT_EQ(s[110], 1);
    struct Bad {
        const char16_t *expr;
        int en;
    } bad[] = {{u"2⎕NQ('F.H' 'PrintToPDF'),14⍴⊂'a.pdf'", 5},
               {u"2⎕NQ('F.H' 'PrintToPDF' 'a.pdf' '' ''),0 0 0 0 0 0 4", 11},
               {u"2⎕NQ('F.H' 'PrintToPDF' 'a.pdf' '' ''),¯1", 11}, {u"2⎕NQ('F.H' 'PrintToPDF' 'a.pdf' '' ''),1.5", 11},
               {u"m←'F.H' 'PrintToPDF' 'a.pdf' '' '' ⋄ m,←1 1 ⋄ m,←¯0.5 ⋄ 2⎕NQ m", 11},
               {u"2⎕NQ('F.H' 'PrintToPDF' 'a.pdf' '' ''),3 4.5", 11},
               {u"2⎕NQ'F.H' 'PrintToPDF' 'a'", 4}};
    for (const Bad &b : bad) {
        HarnessRun r = harness_run({b.expr});
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].number, b.en);
    }
}

TEST_F(Html, ChildProcessModeRunsTheLibrarysProcess) {
    EXPECT_EQ(html_child_process(u"quorva -x"), 0);
    EXPECT_EQ(html_lib.handle, nullptr) << "not even loaded";
    void (*was)(int) = syserr_host_hook;
    EXPECT_EQ(html_child_process(u"quorva --type=renderer"), 1);
    EXPECT_TRUE(logged("start_sub_process null null"));
    ASSERT_NE(syserr_host_hook, was);
    void (*child_hook)(int) = syserr_host_hook;
    syserr_host_hook = was;
    EXPECT_EXIT(child_hook(999), ::testing::ExitedWithCode(10), "") << "a system error ends the child with code 10";
    html_library_forget();
    html_library_file = "/nonexistent/http.so";
    EXPECT_EQ(html_child_process(u"--type=gpu"), 1) << "no library: nothing runs";
}

TEST_F(Html, ExitAbandonsThePendingRequestAndWaitsForTheLibrary) {
    Word h = renderer();
    uint8_t *req = request(h);
    html_pending_request = req;
    fake()->terminate_hangs = 1;
    qwt_clock_step(100);
    uint64_t before = qw_now_ms();
    html_on_lifecycle(1);
    uint64_t waited = qw_now_ms() - before;
    qwt_clock_step(0);
    EXPECT_EQ(at<uint32_t>(req, HREQ_FLAGS), HREQ_ABANDONED);
    EXPECT_TRUE(hub_sem_take(at<int64_t>(req, HREQ_SEMAPHORE)));
    EXPECT_EQ(html_pending_request, nullptr);
    EXPECT_GE(waited, HTML_TERMINATE_MS);
    EXPECT_LT(waited, HTML_TERMINATE_MS + 1000);
    EXPECT_TRUE(logged("http_terminate"));
    fake()->terminate_hangs = 0;
}

}  // namespace

// The presenter's copy against the repaint it shows, in one run: a 1000×800 form repainted 100
// times headless, and the same with the presenter on (an Xvfb of the run's own) copying each
// repaint to its X window. The presented run should take at most twice the headless one.
//
// A form's repaint is what a user's form costs when it is drawn whole (shown, exposed, its
// data changed): its background and then each of its controls, here 16 rows of a label, an
// edit and a button down the left half and a list of 60 lines and four buttons at the right,
// each control drawing its own frame and text.
//
//   Repaint/Headless   100 repaints of the form and every control
//   Repaint/Presented  the same, each followed by the presenter's flush; a round trip at the
//                      end, so the server has taken every copy
//   Repaint/PresentedPlain  the same through cairo's XCB surface, as on a display that shares
//                      no memory with us (one on another machine)
//   Start/SessionWindow  quorva started as the window program (QUORVA_SESSION window) until its
//                      session window is on the display and painted, against quorva started in
//                      the terminal session until it ends at the end of its input, in turns; the
//                      counter ratio is the first's median over the second's
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include "host/draw/gdi.h"
#include "host/window/present.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "xvfb.h"

namespace {

const int PRB_REPAINTS = 100;
constexpr uint32_t PRB_LB_ADDSTRING = 0x0180;
std::vector<QwHwnd> prb_controls;

QwHwnd prb_control(QwHwnd form, const char16_t *cls, const std::u16string &text, int x, int y, int w, int h) {
    QwHwnd c = qw_create_window(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER, x, y, w, h, form,
                                (uint64_t)prb_controls.size() + 100, 0);
    prb_controls.push_back(c);
    return c;
}

QwHwnd prb_form() {
    qwt_reset();
    prb_controls.clear();
    QwClassInfo c{u"PresentBench", qw_def_window_proc, 0, COLOR_BTNFACE + 1};
    qw_register_class(&c);
    QwHwnd form = qw_create_window(0, u"PresentBench", u"Bench", WS_VISIBLE | WS_CAPTION, 0, 0, 1000, 800, 0, 0, 0);
    for (int row = 0; row < 16; row++) {
        std::u16string n = u"Field " + std::u16string(1, (char16_t)(u'A' + row));
        prb_control(form, u"STATIC", n + u":", 16, 16 + row * 44, 110, 24);
        prb_control(form, u"EDIT", u"the value of " + n, 136, 16 + row * 44, 220, 24);
        prb_control(form, u"BUTTON", u"Change…", 372, 16 + row * 44, 90, 28);
    }
    QwHwnd list = prb_control(form, u"LISTBOX", u"", 500, 16, 460, 640);
    for (int i = 0; i < 60; i++) {
        std::u16string line = u"Line " + std::u16string(1, (char16_t)(u'0' + i / 10)) +
                              std::u16string(1, (char16_t)(u'0' + i % 10)) + u" of the list: ⍴⍳⌽ ¯1 2 3";
        qw_send(list, PRB_LB_ADDSTRING, 0, (int64_t)(intptr_t)line.c_str());
    }
    const char16_t *buttons[] = {u"OK", u"Cancel", u"Apply", u"Help"};
    for (int i = 0; i < 4; i++) prb_control(form, u"BUTTON", buttons[i], 500 + i * 118, 690, 106, 30);
    return form;
}

// The form's background and every control, painted now.
void prb_repaint(QwHwnd form) {
    qw_invalidate_rect(form, nullptr, true);
    qw_update_window(form);
    for (QwHwnd c : prb_controls) {
        qw_invalidate_rect(c, nullptr, true);
        qw_update_window(c);
    }
}

void prb_repaints(QwHwnd h, bool presented) {
    for (int i = 0; i < PRB_REPAINTS; i++) {
        prb_repaint(h);
        if (presented) present_flush();
    }
    if (presented) present_sync();
}

void BM_RepaintHeadless(benchmark::State &state) {
    QwHwnd h = prb_form();
    for (auto _ : state) prb_repaints(h, false);
    state.SetItemsProcessed(state.iterations() * PRB_REPAINTS);
    qwt_reset();
}

void prb_presented(benchmark::State &state, bool plain) {
    XvfbServer server;
    if (!xvfb_start(&server)) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    QwHwnd h = prb_form();
    present_plain_copies(plain);
    if (!present_open(server.display.c_str())) state.SkipWithError("the display did not open");
    prb_repaint(h);
    present_sync();
    for (auto _ : state) prb_repaints(h, true);
    state.SetItemsProcessed(state.iterations() * PRB_REPAINTS);
    present_close();
    present_plain_copies(false);
    qwt_reset();
    xvfb_stop(&server);
}

void BM_RepaintPresented(benchmark::State &state) { prb_presented(state, false); }
void BM_RepaintPresentedPlain(benchmark::State &state) { prb_presented(state, true); }


// ---- Start-up of the window program ----

double psb_ms_since(const timespec &from) {
    timespec to;
    clock_gettime(CLOCK_MONOTONIC, &to);
    return (double)(to.tv_sec - from.tv_sec) * 1e3 + (double)(to.tv_nsec - from.tv_nsec) / 1e6;
}

pid_t psb_spawn(const std::vector<std::string> &env) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> envp;
        std::vector<std::string> e = env;
        for (std::string &v : e) envp.push_back(v.data());
        envp.push_back(nullptr);
        const char *argv[] = {QUORVA_EXE, nullptr};
        execve(argv[0], const_cast<char **>(argv), envp.data());
        _exit(127);
    }
    return pid;
}

// Whether a mapped child of the root shows more than one colour (its session window painted).
bool psb_window_painted(xcb_connection_t *c, xcb_window_t root) {
    bool painted = false;
    xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!t) return false;
    xcb_window_t *w = xcb_query_tree_children(t);
    for (int i = 0; i < xcb_query_tree_children_length(t) && !painted; i++) {
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w[i]), nullptr);
        bool mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        if (!mapped) continue;
        xcb_get_image_reply_t *img =
            xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w[i], 0, 0, 200, 120, ~0u), nullptr);
        if (!img) continue;
        const uint32_t *p = reinterpret_cast<const uint32_t *>(xcb_get_image_data(img));
        int n = xcb_get_image_data_length(img) / 4;
        // The caption, the menu and the banner's text: many colours once painted.
        int changes = 0;
        for (int k = 1; k < n; k++) changes += (p[k] & 0xFFFFFF) != (p[k - 1] & 0xFFFFFF);
        painted = changes > 200;
        free(img);
    }
    free(t);
    return painted;
}

double psb_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartSessionWindow(benchmark::State &state) {
    XvfbServer server;
    if (!xvfb_start(&server)) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    xcb_connection_t *c = xcb_connect(server.display.c_str(), nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    char home[] = "/tmp/qstartbenchXXXXXX";
    if (!mkdtemp(home)) state.SkipWithError("no folder");
    std::vector<std::string> env = {std::string("HOME=") + home, std::string("XDG_CONFIG_HOME=") + home,
                                    "PATH=/usr/bin:/bin", "DISPLAY=" + server.display};
    std::vector<std::string> window_env = env;
    window_env.push_back("QUORVA_SESSION=window");
    std::vector<double> window_ms, terminal_ms;
    for (auto _ : state) {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        pid_t pid = psb_spawn(window_env);
        bool shown = false;
        for (int i = 0; i < 20000 && !shown; i++) {
            shown = psb_window_painted(c, root);
            if (!shown) usleep(500);
        }
        window_ms.push_back(psb_ms_since(t));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (!shown) state.SkipWithError("no session window");
        clock_gettime(CLOCK_MONOTONIC, &t);
        pid = psb_spawn(env);
        waitpid(pid, nullptr, 0);
        terminal_ms.push_back(psb_ms_since(t));
    }
    double w = psb_median(window_ms), term = psb_median(terminal_ms);
    state.counters["window_ms"] = w;
    state.counters["terminal_ms"] = term;
    state.counters["ratio"] = term > 0 ? w / term : 0;
    xcb_disconnect(c);
    xvfb_stop(&server);
    if (system((std::string("rm -rf ") + home).c_str()) != 0) state.SkipWithError("left its folder");
}

}  // namespace

BENCHMARK(BM_StartSessionWindow)->Name("Start/SessionWindow")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RepaintHeadless)->Name("Repaint/Headless")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPresented)->Name("Repaint/Presented")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPresentedPlain)->Name("Repaint/PresentedPlain")->Unit(benchmark::kMillisecond);

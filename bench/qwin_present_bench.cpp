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
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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


}  // namespace

BENCHMARK(BM_RepaintHeadless)->Name("Repaint/Headless")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPresented)->Name("Repaint/Presented")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintPresentedPlain)->Name("Repaint/PresentedPlain")->Unit(benchmark::kMillisecond);

// qwin's test driver (see qwin_test.h).
#include "host/qwin_test.h"
#include "host/syscolor.h"

#include <deque>

#include "host/clipboard.h"
#include "host/font.h"
#include "host/gdi.h"
#include "host/msgloop.h"
#include "host/printdoc.h"

bool qwt_cross_thread_sends_allowed;

namespace {

std::deque<QwtAnswer> testdrv_answers;

}  // namespace

void qwt_reset() {
    user_reset();
    msgloop_reset();
    gdi_reset();
    clip_reset();
    syscolor_reset();
    font_reset();
    printdoc_reset();
    testdrv_answers.clear();
    qw_clock_set_virtual(true, 0);
}

size_t qwt_live() {
    return qw_window_count() + qw_menu_count() + qw_dc_count() + qw_gdi_live_objects() + qw_global_count();
}

bool qwt_click(QwHwnd h, int32_t x, int32_t y) {
    if (!qw_is_window(h) || !qw_is_window_enabled(h)) return false;
    int64_t at = (int64_t)(uint16_t)x | (int64_t)(uint16_t)y << 16;
    return qw_post(h, WM_LBUTTONDOWN, 1, at) && qw_post(h, WM_LBUTTONUP, 0, at);
}

bool qwt_key(QwHwnd h, int32_t key, char16_t ch) {
    if (!h) h = qw_get_focus();
    if (!qw_is_window(h) || !qw_is_window_enabled(h)) return false;
    qw_post(h, WM_KEYDOWN, (uint64_t)key, 1);
    if (ch) qw_post(h, WM_CHAR, ch, 1);
    return qw_post(h, WM_KEYUP, (uint64_t)key, 1);
}

int qwt_pump() {
    int n = 0;
    QwMsg m;
    while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) {
        qw_dispatch(&m);
        n++;
    }
    return n;
}

void qwt_answer(int32_t answer, uint64_t check_id) { testdrv_answers.push_back({answer, check_id}); }

bool qwt_take_answer(QwtAnswer *a) {
    if (testdrv_answers.empty()) return false;
    *a = testdrv_answers.front();
    testdrv_answers.pop_front();
    return true;
}

size_t qwt_answers_left() { return testdrv_answers.size(); }

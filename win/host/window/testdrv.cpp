// qwin's test driver (see qwin_test.h).
#include "host/window/qwin_test.h"
#include "host/window/keyboard.h"
#include "host/draw/syscolor.h"

#include <deque>
#include <string>

#include "host/com/dragdrop.h"
#include "host/system/filemap.h"
#include "host/system/shell.h"
#include "host/system/shelltray.h"
#include "host/system/spooler.h"
#include "host/window/clipboard.h"
#include "host/window/cursor.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/palette.h"
#include "host/window/input.h"
#include "host/window/layered.h"
#include "host/window/monitor.h"
#include "host/window/popupmenu.h"
#include "host/window/printdlg.h"
#include "host/window/msgloop.h"
#include "host/draw/printdoc.h"
#include "host/draw/theme.h"

bool qwt_cross_thread_sends_allowed;

namespace {

std::deque<QwtAnswer> testdrv_answers;
std::deque<std::string> testdrv_file_answers;

}  // namespace

void qwt_reset() {
    user_reset();
    msgloop_reset();
    gdi_reset();
    clip_reset();
    syscolor_reset();
    theme_reset();
    font_reset();
    printdoc_reset();
    spooler_reset();
    printdlg_reset();
    cursor_reset();
    keyboard_reset();
    monitor_reset();
    shell_drop_reset();
    shelltray_reset();
    filemap_reset();
    dragdrop_reset();
    comdlg_reset();
    sizeloop_reset();
    popupmenu_reset();
    gesture_reset();
    testdrv_answers.clear();
    testdrv_file_answers.clear();
    qwt_dialog_driver = nullptr;
    qwt_menu_driver = nullptr;
    qwt_composition = false;
    qwt_palette_device = false;
    qw_clock_set_virtual(true, 0);
}

size_t qwt_live() {
    return qw_window_count() + qw_menu_count() + qw_dc_count() + qw_gdi_live_objects() + qw_global_count() + qw_drop_count() +
           qw_file_mapping_live();
}

bool qwt_click(QwHwnd h, int32_t x, int32_t y) {
    return qw_input_mouse(h, WM_LBUTTONDOWN, MK_LBUTTON, x, y) && qw_input_mouse(h, WM_LBUTTONUP, 0, x, y);
}

bool qwt_click_activate(QwHwnd h, int32_t x, int32_t y) {
    if (!qw_is_window(h)) return false;
    QwPoint p{x, y};
    qw_client_to_screen(h, &p);
    qw_set_cursor_pos(p.x, p.y);
    QwHwnd root = qw_get_ancestor_root(h);
    if (!qw_click_may_activate(h)) return false;
    if (qw_get_active_window() == root) qw_set_active_window(0);
    return qw_activate_by_click(root) || qw_get_active_window() == root;
}

bool qwt_key(QwHwnd h, int32_t key, char16_t ch) {
    if (!h) h = qw_get_focus();
    return qw_input_key(h, true, key, ch) && qw_input_key(h, false, key, 0);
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

void qwt_file_answer(const char *answer) { testdrv_file_answers.push_back(answer); }

bool qwt_take_file_answer(std::string *answer) {
    if (testdrv_file_answers.empty()) return false;
    *answer = testdrv_file_answers.front();
    testdrv_file_answers.pop_front();
    return true;
}

// Window helpers of the session: instance-unique class names, the caret of the text windows,
// row repaints, focus and parent helpers, sends down a window tree, the hand-over to the next
// dequeued form when the active one is hidden, and the operating-system version.
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>

#include "ide/popups/acpopup.h"
#include "ide/sessionwnd.h"
#include "app.h"
#include "gui/events/forms.h"
#include "host/window/caret.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "session/pump.h"
#include "session/winhelp.h"

// ---- Class names ----

namespace {

const int CLASS_NAME_MAX = 128;
const int CLASS_SUFFIX_DIGITS = 16;
char16_t class_name_buffer[CLASS_NAME_MAX];
char16_t class_suffix[CLASS_SUFFIX_DIGITS + 1];

const char16_t *class_suffix_text() {
    if (!class_suffix[0]) {
        uint64_t v = app_embedded ? (uint64_t)(uintptr_t)&class_name_buffer : qw_thread_id();
        static const char16_t HEX[] = u"0123456789ABCDEF";
        for (int i = CLASS_SUFFIX_DIGITS - 1; i >= 0; i--, v >>= 4) class_suffix[i] = HEX[v & 15];
    }
    return class_suffix;
}

}  // namespace

const char16_t *instance_class_name(const char16_t *base) {
    const char16_t *suffix = class_suffix_text();
    int n = 0;
    for (; base[n] && n < CLASS_NAME_MAX - CLASS_SUFFIX_DIGITS - 1; n++) class_name_buffer[n] = base[n];
    for (int i = 0; i < CLASS_SUFFIX_DIGITS; i++) class_name_buffer[n++] = suffix[i];
    class_name_buffer[n] = 0;
    return class_name_buffer;
}

bool is_own_window_class(uint64_t window) {
    char16_t name[256];
    int n = qw_get_class_name((QwHwnd)window, name, 256);
    const char16_t *suffix = class_suffix_text();
    for (int at = 0; at + CLASS_SUFFIX_DIGITS <= n; at++) {
        int k = 0;
        while (k < CLASS_SUFFIX_DIGITS && name[at + k] == suffix[k]) k++;
        if (k == CLASS_SUFFIX_DIGITS) return at + CLASS_SUFFIX_DIGITS == n;
    }
    return false;
}

// ---- The caret ----

TextCellMetrics text_cell_metrics = {8, 16};
CaretCell caret_cell;
int32_t caret_shape;
uint64_t caret_text_window;
int32_t caret_force;

static QwHwnd caret_focus_text_window() {
    QwHwnd f = qw_get_focus();
    return f && f == (QwHwnd)caret_text_window ? f : 0;
}

void caret_create(uint64_t window) {
    const TextCellMetrics &m = text_cell_metrics;
    if (caret_shape == CARET_UNDERLINE) qw_create_caret((QwHwnd)window, m.cell_width, 2);
    else if (caret_shape == CARET_BAR) qw_create_caret((QwHwnd)window, 2, m.line_height ? m.line_height - 1 : 0);
}

void caret_update(uint64_t window) {
    QwHwnd h = (QwHwnd)window;
    const TextCellMetrics &m = text_cell_metrics;
    int32_t x = m.cell_width * caret_cell.column;
    int32_t y = m.line_height * caret_cell.row;
    if (caret_shape == CARET_UNDERLINE) y += m.line_height - 2;
    if (qw_get_focus() == h || caret_force) qw_set_caret_pos(x, y);
    // The IDE's current-object timer restarts when the position moves.
    bool moved = x != caret_cell.last_x || y != caret_cell.last_y;
    caret_cell.last_x = x;
    caret_cell.last_y = y;
    acpopup_caret_moved(h, 1);
    if (moved && qw_is_window_visible(h)) current_object_schedule(1);
}

void caret_show_at(uint64_t window, bool show) {
    caret_create(window);
    caret_update(window);
    if (show) qw_show_caret((QwHwnd)window);
}

static void caret_shape_set(int32_t shape) {
    caret_shape = shape;
    if (QwHwnd f = caret_focus_text_window()) caret_show_at(f, true);
}

void caret_underline() { caret_shape_set(CARET_UNDERLINE); }
void caret_bar() { caret_shape_set(CARET_BAR); }

void caret_hide() {
    if (QwHwnd f = caret_focus_text_window()) {
        qw_hide_caret(f);
        qw_send(f, CARET_HIDDEN_NOTICE, 0, 0);
    }
    caret_shape = CARET_NONE;
}

// The scroll region's rectangle: its rows across the client width.
static QwRect caret_region_rect(QwHwnd h) {
    QwRect c;
    qw_get_client_rect(h, &c);
    int32_t lh = text_cell_metrics.line_height;
    return QwRect{0, caret_cell.first_row * lh, c.right, (caret_cell.last_row + 1) * lh};
}

void text_scroll_up(uint64_t window) {
    if (caret_cell.row != caret_cell.last_row) return;
    QwRect r = caret_region_rect((QwHwnd)window);
    qw_scroll_window((QwHwnd)window, 0, -text_cell_metrics.line_height, &r);
}

void text_cursor_up(uint64_t window) {
    if (caret_cell.row != caret_cell.first_row) {
        caret_cell.row--;
        return;
    }
    QwRect r = caret_region_rect((QwHwnd)window);
    qw_scroll_window((QwHwnd)window, 0, text_cell_metrics.line_height, &r);
}

void caret_track_output(int32_t code) {
    switch (code) {
    case 1: caret_cell.column++; return;
    case -1: if (caret_cell.column > 0) caret_cell.column--; return;
    case -3: caret_cell.column = 0; break;
    case -2: break;
    default: return;
    }
    if (caret_cell.row == caret_cell.last_row) {
        if (caret_text_window) text_scroll_up(caret_text_window);
    } else {
        caret_cell.row++;
    }
}

// ---- Repaints ----

static void invalidate_box(uint64_t window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    QwRect r{left, top, right, bottom};
    qw_invalidate_rect((QwHwnd)window, &r, false);
}

static int32_t client_width(uint64_t window) {
    QwRect c{};
    qw_get_client_rect((QwHwnd)window, &c);
    return c.right;
}

void invalidate_from_row(uint64_t window, int32_t row) {
    QwRect c{};
    qw_get_client_rect((QwHwnd)window, &c);
    invalidate_box(window, 0, row * text_cell_metrics.line_height, c.right, c.bottom);
}

void invalidate_text_row(uint64_t window, int32_t row) {
    int32_t lh = text_cell_metrics.line_height;
    invalidate_box(window, 0, row * lh, client_width(window), (row + 1) * lh);
}

void invalidate_row_from(uint64_t window, int32_t row, int32_t column) {
    int32_t lh = text_cell_metrics.line_height, w = client_width(window);
    int32_t x = column * text_cell_metrics.cell_width;
    invalidate_box(window, x < w ? x : w, row * lh, w, (row + 1) * lh);
}

// The edit windows' gutter is not built yet: the rows start at the left edge.
void invalidate_rows(uint64_t window, int32_t first, int32_t last) {
    int32_t lh = text_cell_metrics.line_height;
    invalidate_box(window, 0, first * lh, client_width(window), (last + 1) * lh);
}

void invalidate_client(uint64_t window) { qw_invalidate_rect((QwHwnd)window, nullptr, false); }

// ---- Focus, parents and trees ----

uint64_t focus_if_same_thread(uint64_t window) {
    QwHwnd w = (QwHwnd)window;
    uint64_t me = qw_thread_id();
    if (!qw_is_window(w) || qw_window_thread(w) != me) return 0;
    QwHwnd focus = qw_get_focus();
    if (focus && qw_window_thread(focus) != me) return 0;
    return qw_set_focus(w);
}

uint64_t grandparent_window(uint64_t window) {
    QwHwnd p = parent_if_child((QwHwnd)window);
    if (!p) return 0;
    char16_t cls[32];
    qw_get_class_name(p, cls, 32);
    if (qw_names_equal(cls, u"MDICLIENT")) return p;
    return parent_if_child(p);
}

void send_message_tree(uint64_t window, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd h = (QwHwnd)window;
    if (qw_window_thread(h) != qw_thread_id()) return;
    for (QwHwnd c = qw_get_window(h, GW_CHILD); c;) {
        QwHwnd next = qw_get_window(c, GW_HWNDNEXT);
        send_message_tree(c, msg, wp, lp);
        c = next;
    }
    qw_send(h, msg, wp, lp);
}

bool gui_form_handover(Word form, int direction) {
    Word *frame = gui_dq_frame();
    if (!frame) return false;
    Word next = gui_dq_neighbour(form, direction);
    bool listed = false;
    for (Word i = 0; i < gui_dq_object_count(frame); i++) listed = listed || gui_dq_object(frame, i) == next;
    if (!listed || next == form) return false;
    uint8_t *r = gui_object_find(next);
    if (!r || r[GREC_KIND] != GK_WINDOW || r[GREC_CLASS] != GC_FORM) return false;
    QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
    if (!qw_is_window(w)) return false;
    qw_set_active_window(w);
    return true;
}

// ---- The operating-system version ----

uint32_t os_version;

void os_version_read() {
    utsname u;
    unsigned major = 0, minor = 0;
    if (uname(&u) == 0) sscanf(u.release, "%u.%u", &major, &minor);
    os_version = (major & 0xFFFF) << 16 | (minor & 0xFFFF);
}

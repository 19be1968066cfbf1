// qwin's mouse cursors (see cursor.h). A shape is a name: the standard ones are fixed rows, the
// program's own are added by name and kept for the process (no picture is held, so nothing is
// worth freeing); handles count from 1 through the standard rows and then the names. A cursor
// made as a drawing object is taken as it is.
#include "host/window/cursor.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>

#include "host/draw/syscolor.h"
#include "host/window/nonclient.h"

namespace {

struct CursorRow {
    uint32_t id;
    const char16_t *name;
};
const CursorRow CursorTable[] = {
    {IDC_ARROW, u"Arrow"},        {IDC_IBEAM, u"IBeam"},       {IDC_WAIT, u"Wait"},
    {IDC_CROSS, u"Cross"},        {IDC_UPARROW, u"UpArrow"},   {IDC_SIZE, u"Size"},
    {IDC_ICON, u"Icon"},          {IDC_SIZENWSE, u"SizeNWSE"}, {IDC_SIZENESW, u"SizeNESW"},
    {IDC_SIZEWE, u"SizeWE"},      {IDC_SIZENS, u"SizeNS"},     {IDC_SIZEALL, u"SizeAll"},
    {IDC_NO, u"No"},              {IDC_HAND, u"Hand"},         {IDC_APPSTARTING, u"AppStarting"},
    {IDC_HELP, u"Help"},
};
constexpr uint32_t CURSOR_STANDARD = sizeof CursorTable / sizeof CursorTable[0];
constexpr QwCursor CURSOR_ARROW = 1;

// The program's own cursors; a deque, so the names handed out stay where they are.
std::mutex cursor_lock;
std::deque<std::u16string> cursor_names;

thread_local QwCursor cursor_current = CURSOR_ARROW;


// The classes whose client area shows a cursor other than the arrow.
const struct {
    const char16_t *cls;
    uint32_t id;
} CursorClassTable[] = {{u"EDIT", IDC_IBEAM}, {u"RichEdit20W", IDC_IBEAM}};

QwCursor cursor_of_class(QwHwnd h) {
    char16_t buffer[64];
    int n = qw_get_class_name(h, buffer, 64);
    std::u16string name(buffer, n > 0 ? (size_t)n : 0);
    for (const auto &row : CursorClassTable)
        if (qw_names_equal(name, row.cls)) return qw_load_cursor(row.id);
    return CURSOR_ARROW;
}

// The sizing edges' cursors, by part.
QwCursor cursor_of_part(int64_t part) {
    switch (part) {
    case HTLEFT:
    case HTRIGHT: return qw_load_cursor(IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM: return qw_load_cursor(IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return qw_load_cursor(IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return qw_load_cursor(IDC_SIZENESW);
    default: return CURSOR_ARROW;
    }
}

// The part of h under the screen point p.
int64_t cursor_hit_test(QwHwnd h, QwPoint p) {
    QwWindow *w = qw_window(h);
    QwRect r;
    if (!w || !qw_get_window_rect(h, &r)) return HTNOWHERE;
    int32_t x = p.x - r.left, y = p.y - r.top, width = qw_rect_width(r), height = qw_rect_height(r);
    if (x < 0 || y < 0 || x >= width || y >= height) return HTNOWHERE;
    QwRect n = qw_nc_insets(w);
    if (x >= n.left && x < width - n.right && y >= n.top && y < height - n.bottom) return HTCLIENT;
    // The frame is the left inset without the client edge inside it.
    int32_t frame = n.left - (w->ex_style & WS_EX_CLIENTEDGE ? qw_get_system_metrics(SM_CXEDGE) : 0);
    bool left = x < frame, right = x >= width - frame, top = y < frame, bottom = y >= height - frame;
    if (left || right || top || bottom) {
        if (!(w->style & WS_THICKFRAME)) return HTBORDER;
        if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        return left ? HTLEFT : HTRIGHT;
    }
    int32_t band = frame;
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        band += qw_get_system_metrics(SM_CYCAPTION);
        if (y < band) return qw_nc_caption_hit(h, QwPoint{x, y});
    }
    if (w->menu && !(w->style & WS_CHILD) && y < band + qw_get_system_metrics(SM_CYMENU)) return HTMENU;
    if (w->style & WS_VSCROLL && x >= width - n.right && x < width - frame) return HTVSCROLL;
    if (w->style & WS_HSCROLL && y >= height - n.bottom && y < height - frame) return HTHSCROLL;
    return HTBORDER;
}

}  // namespace

QwCursor qw_load_cursor(uint32_t id) {
    for (uint32_t i = 0; i < CURSOR_STANDARD; i++)
        if (CursorTable[i].id == id) return i + 1;
    return 0;
}

QwCursor qw_load_cursor_named(const char16_t *name) {
    if (!name || !*name) return 0;
    std::lock_guard<std::mutex> g(cursor_lock);
    for (size_t i = 0; i < cursor_names.size(); i++)
        if (cursor_names[i] == name) return CURSOR_STANDARD + (QwCursor)i + 1;
    if (!qw_cursor_is_shape(CURSOR_STANDARD + (QwCursor)cursor_names.size() + 1)) return 0;
    cursor_names.emplace_back(name);
    return CURSOR_STANDARD + (QwCursor)cursor_names.size();
}

QwCursor qw_set_cursor(QwCursor c) {
    QwCursor old = cursor_current;
    // A shape that was never loaded is refused; a drawing object is the caller's to keep.
    if (!qw_cursor_is_shape(c) || qw_cursor_name(c)) cursor_current = c;
    return old;
}

QwCursor qw_get_cursor() { return cursor_current; }

const char16_t *qw_cursor_name(QwCursor c) {
    if (!qw_cursor_is_shape(c)) return nullptr;
    if (c <= CURSOR_STANDARD) return CursorTable[c - 1].name;
    std::lock_guard<std::mutex> g(cursor_lock);
    return c > CURSOR_STANDARD && c - CURSOR_STANDARD <= cursor_names.size() ? cursor_names[c - CURSOR_STANDARD - 1].c_str()
                                                                             : nullptr;
}

uint32_t qw_cursor_id(QwCursor c) { return c >= 1 && c <= CURSOR_STANDARD ? CursorTable[c - 1].id : 0; }

int64_t qw_def_cursor_message(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_NCHITTEST: return cursor_hit_test(h, {(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)});
    case WM_SETCURSOR: {
        QwWindow *w = qw_window(h);
        if (!w) return 0;
        QwHwnd parent = w->style & WS_CHILD ? qw_get_parent(h) : 0;
        if (parent && qw_send(parent, WM_SETCURSOR, wp, lp)) return 1;
        int64_t part = (int16_t)(lp & 0xFFFF);
        qw_set_cursor(part == HTCLIENT ? cursor_of_class(h) : cursor_of_part(part));
        return 0;
    }
    case WM_CANCELMODE:
        if (qw_get_capture() == h) qw_release_capture();
        return 0;
    default: return 0;
    }
}

void qw_cursor_pointer_at(QwHwnd h, uint32_t msg, QwPoint p) {
    int64_t part = qw_send(h, WM_NCHITTEST, 0, (int64_t)(uint16_t)p.x | (int64_t)(uint16_t)p.y << 16);
    if (qw_is_window(h)) qw_send(h, WM_SETCURSOR, h, (int64_t)(uint16_t)part | (int64_t)(msg & 0xFFFF) << 16);
}

// The clip rectangle of ClipCursor; empty when there is none.
static QwRect cursor_clip{0, 0, 0, 0};

bool qw_clip_cursor(const QwRect *r) {
    cursor_clip = r && r->right > r->left && r->bottom > r->top ? *r : QwRect{0, 0, 0, 0};
    return true;
}

bool qw_get_clip_cursor(QwRect *out) {
    bool clipped = cursor_clip.right > cursor_clip.left;
    if (out) *out = cursor_clip;
    return clipped;
}

void qw_cursor_clip_point(QwPoint *p) {
    if (cursor_clip.right <= cursor_clip.left) return;
    p->x = std::clamp(p->x, cursor_clip.left, cursor_clip.right - 1);
    p->y = std::clamp(p->y, cursor_clip.top, cursor_clip.bottom - 1);
}

void cursor_reset() {
    cursor_current = CURSOR_ARROW;
    cursor_clip = QwRect{0, 0, 0, 0};
}

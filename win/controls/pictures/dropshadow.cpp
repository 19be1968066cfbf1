// Drop shadows of comment windows and the screen drawing window (see dropshadow.h).
//
// Plan: both window classes pass every message to the default procedure and are registered,
// under the instance's own names, the first time a window of theirs is wanted. The strips'
// background is the stock black brush (one solid black brush for the process); the screen
// window's is a solid 0x808080 brush made with its class, and that colour is its colour key, so
// the window itself never shows, only what is drawn on it.
#include "controls/pictures/dropshadow.h"

#include "gui/windows/winprops.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/layered.h"
#include "host/window/monitor.h"
#include "session/winhelp.h"

static const uint32_t SHADOW_STYLE = WS_CHILD | WS_CLIPSIBLINGS;
static const uint32_t SHADOW_EX_STYLE = WS_EX_TOOLWINDOW | WS_EX_NOPARENTNOTIFY;
static const QwColor SCREEN_KEY = QW_RGB(0x80, 0x80, 0x80);

// The class of that base name, registered when it is not yet (background: a brush made on
// registration); its instance name, or null when it cannot be registered.
static const char16_t *shadow_class(const char16_t *base, uint32_t style, QwGdiObj (*brush)()) {
    const char16_t *name = instance_class_name(base);
    if (qw_class_exists(name)) return name;
    QwClassInfo info{name, nullptr, style, (uint32_t)brush()};
    return qw_register_class(&info) ? name : nullptr;
}

static void shadow_release(uint64_t window) { qw_destroy_window((QwHwnd)window); }

// The comment window's rectangle in its parent's client coordinates (screen ones for the desktop).
static bool shadow_rect(QwHwnd comment, QwHwnd parent, QwRect *r) {
    if (!qw_get_window_rect(comment, r)) return false;
    if (!parent) return true;
    QwPoint a{r->left, r->top}, b{r->right, r->bottom};
    qw_screen_to_client(parent, &a);
    qw_screen_to_client(parent, &b);
    *r = QwRect{a.x, a.y, b.x, b.y};
    return true;
}

bool shadow_create(QwHwnd comment, QwHwnd parent) {
    QwRect r;
    const char16_t *cls = shadow_class(u"QuorvaShadow", CS_SAVEBITS, [] { return qw_get_stock_object(BLACK_BRUSH); });
    if (!cls || !shadow_rect(comment, parent, &r)) return false;
    shadow_destroy(comment);
    // The desktop's children are top-level windows.
    uint32_t style = parent ? SHADOW_STYLE : (SHADOW_STYLE & ~WS_CHILD) | WS_POPUP;
    QwHwnd right = qw_create_window(SHADOW_EX_STYLE, cls, u"", style, r.right, r.top + 2, 2, r.bottom - r.top - 2,
                                    parent, 0, 0);
    QwHwnd bottom = qw_create_window(SHADOW_EX_STYLE, cls, u"", style, r.left + 2, r.bottom, r.right - r.left, 2,
                                     parent, 0, 0);
    if (!right || !bottom) {
        if (right) qw_destroy_window(right);
        if (bottom) qw_destroy_window(bottom);
        return false;
    }
    wprop_set(comment, WPROP_SHADOW_RIGHT, right, shadow_release);
    wprop_set(comment, WPROP_SHADOW_BOTTOM, bottom, shadow_release);
    return true;
}

void shadow_follow(QwHwnd comment) {
    QwHwnd right = (QwHwnd)wprop_get(comment, WPROP_SHADOW_RIGHT);
    QwHwnd bottom = (QwHwnd)wprop_get(comment, WPROP_SHADOW_BOTTOM);
    QwRect r;
    if ((!right && !bottom) || !shadow_rect(comment, qw_get_parent(right ? right : bottom), &r)) return;
    if (bottom) {
        qw_move_window(bottom, r.left + 2, r.bottom, r.right - r.left, 2, true);
        qw_update_window(bottom);
    }
    if (right) {
        qw_move_window(right, r.right, r.top + 2, 2, r.bottom - r.top, true);
        qw_update_window(right);
    }
}

void shadow_destroy(QwHwnd comment) {
    wprop_remove(comment, WPROP_SHADOW_RIGHT);
    wprop_remove(comment, WPROP_SHADOW_BOTTOM);
}

// ---- The screen drawing window ----

static QwHwnd screen_window;

QwHdc screen_dc_get() {
    if (!qw_dwm_is_composition_enabled()) return qw_get_dc(0);
    if (screen_window && qw_is_window(screen_window)) return 0;
    int32_t x = qw_get_system_metrics(SM_XVIRTUALSCREEN), y = qw_get_system_metrics(SM_YVIRTUALSCREEN);
    int32_t w = qw_get_system_metrics(SM_CXVIRTUALSCREEN), h = qw_get_system_metrics(SM_CYVIRTUALSCREEN);
    const char16_t *cls = shadow_class(u"QuorvaScreen", 0, [] { return qw_create_solid_brush(SCREEN_KEY); });
    screen_window = cls ? qw_create_window(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST, cls,
                                           u"", WS_POPUP, x, y, w, h, 0, 0, 0)
                        : 0;
    if (!screen_window) return 0;
    qw_set_layered_window_attributes(screen_window, SCREEN_KEY, 0, LWA_COLORKEY);
    qw_show_window(screen_window, SW_SHOWNA);
    QwHdc dc = qw_get_dc(screen_window);
    if (dc) qw_set_window_org_ex(dc, x, y, nullptr);
    else screen_dc_release(0);
    return dc;
}

void screen_dc_release(QwHdc dc) {
    if (screen_window && qw_is_window(screen_window)) {
        if (dc) qw_release_dc(screen_window, dc);
        qw_destroy_window(screen_window);
        screen_window = 0;
        return;
    }
    screen_window = 0;
    if (dc) qw_release_dc(0, dc);
}

// qwin's windows. The tree: every window has a tree parent (the desktop for top-level
// windows), its children in a doubly linked sibling list in z-order (first is the top), so
// linking, unlinking and destroying stay linear in the number of windows. The handle table is
// indexed by slot (qwtable.h); other threads only look windows up (qw_post) and do it under
// user_lock, which the owning thread takes to add or remove a window.
//
// Procedures: a window keeps its chain of procedures, the class's at the bottom. Setting
// GWL_WNDPROC to a new procedure pushes it; setting it to one already in the chain (a
// subclass putting back the procedure it replaced) removes the entry above that one, so
// subclasses may be removed in any order. A removed entry stays as a marker while a live
// procedure above it may still pass messages to it; qw_call_window_proc passes them on to the
// next live procedure below.
#include "host/window/user.h"
#include "host/window/nonclient.h"
#include "host/window/sizeloop.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>
#include <unordered_map>
#include <unistd.h>
#include <sys/syscall.h>

#include "host/controls/ctlface.h"
#include "host/window/classes.h"
#include "host/window/clipboard.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/monitor.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/printwindow.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/window/qwtable.h"
#include "host/system/terminal.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"

namespace {

struct UserClass {
    std::u16string name;
    QwWndProc proc;
    uint32_t style, background;
    uint64_t icon, icon_small;  // GCLP_HICON, GCLP_HICONSM
    uint32_t windows;  // live windows of the class
    bool live;
};

struct UserProcEntry {
    QwWndProc proc;
    bool live;
};

struct UserWindowExtra {
    std::vector<UserProcEntry> chain;
    uint64_t icon_small, icon_big;  // WM_SETICON's
};

struct UserMenuItem {
    uint64_t id;
    uint32_t flags;
    std::u16string text;
    QwMenu sub;
    uint64_t data;  // an owner-drawn item's
    uint64_t bitmap = 0;  // MIIM_BITMAP's
};
struct UserMenu {
    std::vector<UserMenuItem> items;
};

std::mutex user_lock;
std::vector<UserClass> user_classes;
QwTable<QwWindow> user_windows;
std::vector<UserWindowExtra> user_extra;  // by window slot
QwTable<UserMenu> user_menus;
QwHwnd user_desktop_handle;
QwCreateHook user_create_hook;
QwFocusListener user_focus_listener;
// The key states as the thread has taken its key messages (GetKeyState's), and as the input
// has delivered them, ahead of what is still queued (GetAsyncKeyState's).
int16_t user_key_states[256], user_async_key_states[256];
uint32_t user_beeps;
QwPoint user_cursor_pos;

int user_class_find(const char16_t *name) {
    if (!name) return -1;
    for (size_t i = 0; i < user_classes.size(); i++)
        if (user_classes[i].live && qw_names_equal(user_classes[i].name, name)) return (int)i;
    return -1;
}

// A class by name, registering the system class of that name on first use.
int user_class_lookup(const char16_t *name) {
    int c = user_class_find(name);
    return c < 0 && sysclass_register(name) ? user_class_find(name) : c;
}

UserWindowExtra &user_extra_of(QwHwnd h) { return user_extra[(h & QW_SLOT_MASK) - 1]; }

// The window of h when it lives on the calling thread (the desktop excepted).
QwWindow *user_own(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w || !w->queue || w->queue != qw_queue_current()) return nullptr;
    return w;
}

QwWndProc user_top_proc(QwHwnd h) {
    std::vector<UserProcEntry> &c = user_extra_of(h).chain;
    for (size_t i = c.size(); i-- > 0;)
        if (c[i].live) return c[i].proc;
    return qw_def_window_proc;
}

// ---- Sibling lists ----

void user_unlink(QwWindow *w) {
    QwWindow *p = qw_window(w->parent);
    if (QwWindow *n = qw_window(w->next)) n->prev = w->prev;
    else if (p) p->last_child = w->prev;
    if (QwWindow *v = qw_window(w->prev)) v->next = w->next;
    else if (p) p->first_child = w->next;
    w->next = w->prev = 0;
}

// Links w below after (0: at the top of its siblings).
void user_link_after(QwWindow *w, QwHwnd after) {
    QwWindow *p = qw_window(w->parent);
    QwWindow *a = after ? qw_window(after) : nullptr;
    if (a && a->parent != w->parent) a = nullptr;
    if (!a) {
        w->prev = 0;
        w->next = p->first_child;
        if (QwWindow *n = qw_window(p->first_child)) n->prev = w->self;
        else p->last_child = w->self;
        p->first_child = w->self;
        return;
    }
    w->prev = a->self;
    w->next = a->next;
    if (QwWindow *n = qw_window(a->next)) n->prev = w->self;
    else p->last_child = w->self;
    a->next = w->self;
}

// The last topmost sibling of a top-level window's list (0 when none), skipping w.
QwHwnd user_last_topmost(QwWindow *p, QwWindow *w) {
    QwHwnd last = 0;
    for (QwWindow *s = qw_window(p->first_child); s && (s->ex_style & WS_EX_TOPMOST); s = qw_window(s->next))
        if (s != w) last = s->self;
    return last;
}

// Puts w at the top of its group: topmost windows above the rest among top-level siblings.
void user_link_top(QwWindow *w) {
    QwWindow *p = qw_window(w->parent);
    bool top_level = w->parent == user_desktop_handle;
    user_link_after(w, top_level && !(w->ex_style & WS_EX_TOPMOST) ? user_last_topmost(p, w) : 0);
}

void user_link_bottom(QwWindow *w) {
    QwWindow *p = qw_window(w->parent);
    user_link_after(w, p->last_child);
}

void user_focus_changed(QwHwnd old_focus, QwHwnd new_focus) {
    if (user_focus_listener) user_focus_listener(old_focus, new_focus);
}

// WM_SIZE with the window's client size and state.
static void user_send_size(QwHwnd h) {
    QwWindow *w = qw_window(h);
    QwRect c;
    qw_get_client_rect(h, &c);
    uint32_t type = w->style & WS_MINIMIZE ? SIZE_MINIMIZED : w->style & WS_MAXIMIZE ? SIZE_MAXIMIZED : SIZE_RESTORED;
    qw_send(h, WM_SIZE, type, (int64_t)c.right | (int64_t)c.bottom << 16);
}

// WM_SIZE when the client area is no longer as large as it was (before): a frame or menu bar
// that changed took room from it or gave it some.
static void user_client_changed(QwHwnd h, const QwRect &before) {
    QwRect c;
    if (qw_window(h) && qw_get_client_rect(h, &c) && (c.right != before.right || c.bottom != before.bottom))
        user_send_size(h);
}

// Size and position changes: the surface follows, then WM_MOVE and WM_SIZE.
void user_set_rect(QwHwnd h, const QwRect &r, bool keep_normal) {
    QwWindow *w = qw_window(h);
    QwRect old = w->rect;
    w->rect = r;
    if (keep_normal && !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = r;
    bool sized = qw_rect_width(old) != qw_rect_width(r) || qw_rect_height(old) != qw_rect_height(r);
    bool moved = old.left != r.left || old.top != r.top;
    if (sized) {
        gdi_window_resized(w);
        qw_invalidate_rect(h, nullptr, true);
        qw_nc_invalidate(h);
    }
    if (moved) qw_send(h, WM_MOVE, 0, (int64_t)(uint16_t)r.left | (int64_t)(uint16_t)r.top << 16);
    if (sized) user_send_size(h);
}

QwRect user_parent_client(QwWindow *w) {
    QwRect r{0, 0, 0, 0};
    qw_get_client_rect(w->parent, &r);
    return r;
}

// Where a maximised window goes: a top-level window fills its monitor's work area, a child its
// parent's client area.
QwRect user_maximised_rect(QwWindow *w) {
    QwMonitorInfo info{sizeof(QwMonitorInfo), {}, {}, 0};
    if (w->parent == user_desktop_handle && qw_get_monitor_info(qw_monitor_from_rect(&w->rect, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcWork;
    return user_parent_client(w);
}

void user_desktop_make();

}  // namespace

// ---- Records ----

static char16_t user_fold(char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c; }

bool qw_names_equal(const std::u16string &a, const char16_t *b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; i++)
        if (user_fold(a[i]) != user_fold(b[i])) return false;
    return i == a.size() && !b[i];
}

QwWindow *qw_window(QwHwnd h) {
    if (!user_desktop_handle) user_desktop_make();
    return user_windows.get(h);
}

QwQueue *qw_window_queue(QwHwnd h) {
    std::lock_guard<std::mutex> g(user_lock);
    QwWindow *w = user_windows.get(h);
    return w ? w->queue : nullptr;
}

size_t qw_window_count() { return user_windows.live ? user_windows.live - 1 : 0; }

QwHwnd qw_desktop() {
    qw_window(0);
    return user_desktop_handle;
}

// ---- Classes ----

uint32_t qw_register_class(const QwClassInfo *info) {
    if (!info || !info->name || !info->name[0] || user_class_find(info->name) >= 0) return 0;
    UserClass c{info->name, info->proc ? info->proc : qw_def_window_proc, info->style,
                info->background, info->icon, info->icon_small, 0, true};
    for (size_t i = 0; i < user_classes.size(); i++)
        if (!user_classes[i].live) {
            user_classes[i] = c;
            return (uint32_t)i + 1;
        }
    user_classes.push_back(c);
    return (uint32_t)user_classes.size();
}

bool qw_unregister_class(const char16_t *name) {
    int c = user_class_find(name);
    if (c < 0 || user_classes[(size_t)c].windows) return false;
    user_classes[(size_t)c].live = false;
    user_classes[(size_t)c].name.clear();
    return true;
}

bool qw_class_exists(const char16_t *name) { return user_class_lookup(name) >= 0; }

bool qw_get_class_info(const char16_t *name, QwClassInfo *info) {
    int c = user_class_lookup(name);
    if (c < 0 || !info) return false;
    const UserClass &u = user_classes[(size_t)c];
    *info = QwClassInfo{u.name.c_str(), u.proc, u.style, u.background, u.icon, u.icon_small};
    return true;
}

static int user_copy_text(const std::u16string &s, char16_t *buf, int size) {
    if (!buf || size <= 0) return 0;
    int n = (int)s.size() < size - 1 ? (int)s.size() : size - 1;
    s.copy(buf, (size_t)n);
    buf[n] = 0;
    return n;
}

int qw_get_class_name(QwHwnd h, char16_t *buf, int size) {
    QwWindow *w = qw_window(h);
    return w ? user_copy_text(user_classes[w->cls].name, buf, size) : 0;
}

uint32_t qw_window_class_background(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w ? user_classes[w->cls].background : 0;
}

static uint64_t *user_class_word(QwHwnd h, int32_t index) {
    QwWindow *w = qw_window(h);
    if (!w) return nullptr;
    return index == GCLP_HICON ? &user_classes[w->cls].icon : index == GCLP_HICONSM ? &user_classes[w->cls].icon_small : nullptr;
}

int64_t qw_get_class_long(QwHwnd h, int32_t index) {
    uint64_t *word = user_class_word(h, index);
    return word ? (int64_t)*word : 0;
}

int64_t qw_set_class_long(QwHwnd h, int32_t index, int64_t value) {
    uint64_t *word = user_class_word(h, index);
    if (!word) return 0;
    int64_t old = (int64_t)*word;
    *word = (uint64_t)value;
    return old;
}

uint64_t qw_window_icon(QwHwnd h, bool big) {
    QwWindow *w = qw_window(h);
    if (!w || h == user_desktop_handle) return 0;
    const UserWindowExtra &x = user_extra_of(h);
    const UserClass &c = user_classes[w->cls];
    const uint64_t order[2][4] = {{x.icon_small, x.icon_big, c.icon_small, c.icon}, {x.icon_big, x.icon_small, c.icon, c.icon_small}};
    for (uint64_t icon : order[big])
        if (icon) return icon;
    return 0;
}

// ---- Creation ----

static bool user_destroy_menu_tree(QwMenu m);

namespace {

QwWindow *user_new_window(QwHwnd *h) {
    std::lock_guard<std::mutex> g(user_lock);
    QwWindow *w = user_windows.add(h);
    if (!w) return nullptr;
    size_t slot = (*h & QW_SLOT_MASK) - 1;
    if (user_extra.size() <= slot) user_extra.resize(slot + 1);
    user_extra[slot].chain.clear();
    user_extra[slot].icon_small = user_extra[slot].icon_big = 0;
    w->self = *h;
    w->nc_extra = QwRect{0, 0, 0, 0};
    for (QwScrollInfo &s : w->scroll) s = QwScrollInfo{0, 0, 100, 0, 0, 0};
    return w;
}

void user_free_window(QwHwnd h) {
    QwWindow *w = qw_window(h);
    user_unlink(w);
    gdi_window_freed(w);
    if (w->menu) qw_destroy_menu(w->menu);
    if (w->system_menu) user_destroy_menu_tree(w->system_menu);
    user_classes[w->cls].windows--;
    if (w->queue) qw_queue_count_window(w->queue, -1);
    user_extra_of(h).chain.clear();
    std::lock_guard<std::mutex> g(user_lock);
    user_windows.remove(h);
}

void user_desktop_make() {
    static const QwClassInfo desktop_class{u"#32769", nullptr, 0, 0};
    qw_register_class(&desktop_class);
    QwHwnd h;
    QwWindow *w = user_new_window(&h);
    user_desktop_handle = h;
    w->cls = (uint32_t)user_class_find(u"#32769");
    user_classes[w->cls].windows++;
    w->style = WS_VISIBLE;
    w->rect = {0, 0, qw_get_system_metrics(SM_CXSCREEN), qw_get_system_metrics(SM_CYSCREEN)};
    w->normal = w->rect;
    user_extra_of(h).chain.push_back({qw_def_window_proc, true});
}

}  // namespace

// ---- Hooks ----

namespace {

struct UserHook {
    uint64_t handle;
    QwHookProc proc;
    int32_t kind;
};
thread_local std::vector<UserHook> user_cbt_hooks;  // both kinds, the latest last
std::atomic<uint64_t> user_hook_count{0};
thread_local int32_t user_cursor_count;  // ShowCursor's count: the pointer shows while >= 0

// Calls the hook of the kind below position end (exclusive) of the chain.
int64_t user_hook_from(int32_t kind, size_t end, int32_t code, uint64_t wp, int64_t lp) {
    if (end > user_cbt_hooks.size()) return 0;
    while (end > 0 && user_cbt_hooks[end - 1].kind != kind) end--;
    if (end == 0) return 0;
    return user_cbt_hooks[end - 1].proc(code, wp, lp);
}

int64_t user_cbt_call(int32_t code, QwHwnd h, int64_t lp = 0) {
    return user_hook_from(WH_CBT, user_cbt_hooks.size(), code, h, lp);
}

}  // namespace

uint64_t qw_set_windows_hook_ex(int32_t kind, QwHookProc proc, uint64_t thread) {
    if ((kind != WH_CBT && kind != WH_KEYBOARD) || !proc || (thread && thread != qw_thread_id())) return 0;
    uint64_t handle = ++user_hook_count;
    user_cbt_hooks.push_back({handle, proc, kind});
    return handle;
}

bool qw_unhook_windows_hook_ex(uint64_t hook) {
    for (size_t i = 0; i < user_cbt_hooks.size(); i++)
        if (user_cbt_hooks[i].handle == hook) {
            user_cbt_hooks.erase(user_cbt_hooks.begin() + (ptrdiff_t)i);
            return true;
        }
    return false;
}

int64_t qw_call_next_hook_ex(uint64_t hook, int32_t code, uint64_t wp, int64_t lp) {
    for (size_t i = user_cbt_hooks.size(); i-- > 0;)
        if (user_cbt_hooks[i].handle == hook) return user_hook_from(user_cbt_hooks[i].kind, i, code, wp, lp);
    return 0;
}

int64_t qw_keyboard_hook_call(uint64_t vk, int64_t lp) {
    return user_hook_from(WH_KEYBOARD, user_cbt_hooks.size(), HC_ACTION, vk, lp);
}

bool qw_get_keyboard_state(uint8_t out[256]) {
    for (int k = 0; k < 256; k++) out[k] = (uint8_t)(((user_key_states[k] & 0x8000) ? 0x80 : 0) | (user_key_states[k] & 1));
    return true;
}

bool qw_set_keyboard_state(const uint8_t in[256]) {
    for (int k = 0; k < 256; k++) user_key_states[k] = (int16_t)(((in[k] & 0x80) ? 0x8000 : 0) | (in[k] & 1));
    return true;
}

int32_t qw_show_cursor(bool show) { return show ? ++user_cursor_count : --user_cursor_count; }

QwCreateHook qw_set_create_hook(QwCreateHook hook) {
    QwCreateHook old = user_create_hook;
    user_create_hook = hook;
    return old;
}

// WM_PARENTNOTIFY of a child's creation or destruction to its parent and on up the chain of
// child windows, none of them WS_EX_NOPARENTNOTIFY; a parent being destroyed hears nothing.
static void user_parent_notify(QwHwnd h, uint32_t event) {
    QwHwnd child = h;
    for (int depth = 0; depth < 64; depth++) {
        QwWindow *c = qw_window(child);
        if (!c || !(c->style & WS_CHILD) || (c->ex_style & WS_EX_NOPARENTNOTIFY)) return;
        QwWindow *p = qw_window(c->parent);
        if (!p || p->self == user_desktop_handle || p->destroying) return;
        qw_send(p->self, WM_PARENTNOTIFY, qw_make_wparam(event, (uint64_t)qw_window(h)->id & 0xFFFF), h);
        if (!qw_window(h)) return;
        child = p->self;
    }
}

QwHwnd qw_create_window(uint32_t ex_style, const char16_t *class_name, const char16_t *text,
                        uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                        QwHwnd parent, uint64_t id, int64_t param) {
    int c = user_class_lookup(class_name);
    if (c < 0) return 0;
    qw_desktop();  // a top-level window is linked below the desktop: made on first use
    QwWindow *pw = parent ? qw_window(parent) : nullptr;
    if (parent && (!pw || (pw->queue && pw->queue != qw_queue_current()))) return 0;
    if ((style & WS_CHILD) && !pw) return 0;
    if (!(style & WS_CHILD) && id && !user_menus.get((QwMenu)id)) return 0;  // no such menu
    QwHwnd h;
    QwWindow *w = user_new_window(&h);
    if (!w) return 0;
    w->cls = (uint32_t)c;
    user_classes[(size_t)c].windows++;
    w->queue = qw_queue_current();
    qw_queue_count_window(w->queue, 1);
    w->style = style & ~(uint32_t)(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->ex_style = style & WS_CHILD ? ex_style & ~(uint32_t)WS_EX_TOPMOST : ex_style;
    w->parent = style & WS_CHILD ? parent : user_desktop_handle;
    w->owner = style & WS_CHILD || !parent ? 0 : qw_get_ancestor_root(parent);
    w->rect = {x, y, x + (width > 0 ? width : 0), y + (height > 0 ? height : 0)};
    w->normal = w->rect;
    w->text = text ? text : u"";
    if (style & WS_CHILD) w->id = id;
    else w->menu = (QwMenu)id;
    user_extra_of(h).chain.push_back({user_classes[(size_t)c].proc, true});
    // Children follow their elder siblings (creation order is tab order); a top-level window
    // comes to the top of its group.
    if (style & WS_CHILD) user_link_bottom(w);
    else user_link_top(w);
    gdi_window_created(w);
    if ((user_create_hook && !user_create_hook(h, user_classes[(size_t)c].name.c_str())) ||
        (qw_window(h) && user_cbt_call(HCBT_CREATEWND, h) != 0)) {
        if (qw_window(h)) user_free_window(h);
        return 0;
    }
    if (!qw_send(h, WM_NCCREATE, 0, param) || qw_send(h, WM_CREATE, 0, param) == -1) {
        qw_destroy_window(h);
        return 0;
    }
    if (!qw_window(h)) return 0;
    user_parent_notify(h, WM_CREATE);
    if (!qw_window(h)) return 0;
    // A window hears its first size and place once made (one made minimised or maximised when
    // it takes that state), so that a procedure that lays out on WM_SIZE starts laid out.
    if (!(style & (WS_MAXIMIZE | WS_MINIMIZE))) {
        user_send_size(h);
        if (!qw_window(h)) return 0;
        QwRect r = qw_window(h)->rect;
        qw_send(h, WM_MOVE, 0, (int64_t)(uint16_t)r.left | (int64_t)(uint16_t)r.top << 16);
        if (!qw_window(h)) return 0;
    }
    if (style & WS_MAXIMIZE) qw_show_window(h, style & WS_VISIBLE ? SW_SHOWMAXIMIZED : SW_HIDE);
    if (style & WS_MINIMIZE) qw_show_window(h, style & WS_VISIBLE ? SW_SHOWMINNOACTIVE : SW_HIDE);
    if ((style & WS_VISIBLE) && !(style & (WS_MAXIMIZE | WS_MINIMIZE)))
        qw_show_window(h, style & WS_CHILD ? SW_SHOWNA : SW_SHOW);
    return qw_window(h) ? h : 0;
}

bool qw_destroy_window(QwHwnd h) {
    QwWindow *w = user_own(h);
    if (!w || h == user_desktop_handle) return false;
    if (w->destroying) return true;
    w->destroying = true;
    QwQueue *q = w->queue;
    user_cbt_call(HCBT_DESTROYWND, h);
    user_parent_notify(h, WM_DESTROY);
    if (!qw_window(h)) return true;
    clip_window_destroying(h);
    // The windows it owns, then its children, each child before its parent.
    std::vector<QwHwnd> below;
    for (QwWindow *s = qw_window(qw_window(user_desktop_handle)->first_child); s; s = qw_window(s->next))
        if (s->owner == h) below.push_back(s->self);
    for (QwWindow *s = qw_window(qw_window(h)->first_child); s; s = qw_window(s->next))
        below.push_back(s->self);
    for (QwHwnd b : below) qw_destroy_window(b);
    w = qw_window(h);
    w->style &= ~(uint32_t)WS_VISIBLE;
    QwFocusState *f = qw_queue_focus(q);
    bool had_focus = f->focus == h;
    if (had_focus) f->focus = 0;
    if (f->active == h) f->active = 0;
    if (f->capture == h) f->capture = 0;
    qw_queue_window_gone(q, h);
    if (had_focus) user_focus_changed(h, 0);
    qw_send(h, WM_DESTROY, 0, 0);
    qw_send(h, WM_NCDESTROY, 0, 0);
    user_free_window(h);
    return true;
}

bool qw_is_window(QwHwnd h) { return h != user_desktop_handle && qw_window(h); }

// ---- Procedures ----

// The caption button the left button went down on (its window 0 when none).
struct UserCaptionPress {
    QwHwnd window;
    uint64_t hit;
};
static UserCaptionPress user_caption_press;

int64_t qw_def_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_NCCREATE: return 1;
    case WM_CLOSE: qw_destroy_window(h); return 0;
    case WM_SETTEXT: {
        QwWindow *w = qw_window(h);
        if (!w) return 0;
        w->text = lp ? (const char16_t *)lp : u"";
        if ((w->style & WS_CAPTION) == WS_CAPTION) qw_nc_invalidate(h);
        return 1;
    }
    case WM_SETICON: {
        QwWindow *w = qw_window(h);
        if (!w || wp > ICON_BIG) return 0;
        uint64_t &slot = wp == ICON_BIG ? user_extra_of(h).icon_big : user_extra_of(h).icon_small;
        uint64_t old = slot;
        slot = (uint64_t)lp;
        if ((w->style & WS_CAPTION) == WS_CAPTION && old != slot) qw_nc_invalidate(h);
        return (int64_t)old;
    }
    case WM_GETICON: {
        if (!qw_window(h)) return 0;
        const UserWindowExtra &x = user_extra_of(h);
        if (wp == ICON_BIG) return (int64_t)x.icon_big;
        if (wp == ICON_SMALL) return (int64_t)x.icon_small;
        return (int64_t)(wp == ICON_SMALL2 ? (x.icon_small ? x.icon_small : x.icon_big) : 0);
    }
    case WM_NCPAINT: qw_nc_paint(h); return 0;
    case WM_NCACTIVATE: return 1;
    case WM_MOUSEACTIVATE:
        if (QwHwnd parent = (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) ? qw_get_parent(h) : 0)
            if (int64_t a = qw_send(parent, msg, wp, lp)) return a;
        return MA_ACTIVATE;
    case WM_NCLBUTTONDOWN: {
        QwPoint at{(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)};
        user_caption_press = {wp == HTCLOSE || wp == HTMINBUTTON || wp == HTMAXBUTTON ? h : 0, wp};
        if (wp == HTMENU) qw_nc_menu_press(h, at);
        else qw_nc_scroll_press(h, (int64_t)wp, at);
        return 0;
    }
    case WM_NCMOUSEMOVE: qw_nc_thumb_move(h, QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)}); return 0;
    case WM_NCLBUTTONUP: {
        // A caption button acts when the button let go over it is the one pressed.
        UserCaptionPress pressed = user_caption_press;
        user_caption_press = {};
        if (pressed.window == h && pressed.hit == wp) {
            bool zoomed = qw_get_window_long(h, GWL_STYLE) & WS_MAXIMIZE;
            uint64_t command = wp == HTCLOSE ? SC_CLOSE : wp == HTMINBUTTON ? SC_MINIMIZE : zoomed ? SC_RESTORE : SC_MAXIMIZE;
            qw_send(h, WM_SYSCOMMAND, command, lp);
            return 0;
        }
        qw_nc_thumb_release(h, QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)});
        return 0;
    }
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        return ctlface_default_colours(msg, (QwHdc)wp);
    case WM_GETTEXT: {
        QwWindow *w = qw_window(h);
        return w ? user_copy_text(w->text, (char16_t *)lp, (int)wp) : 0;
    }
    case WM_GETTEXTLENGTH: {
        QwWindow *w = qw_window(h);
        return w ? (int64_t)w->text.size() : 0;
    }
    case WM_CHANGEUISTATE:
        if (QwHwnd parent = (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) ? qw_get_parent(h) : 0)
            return qw_send(parent, msg, wp, lp);
        qw_send(h, WM_UPDATEUISTATE, wp, 0);
        return 0;
    case WM_UPDATEUISTATE:
        for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) qw_send(c, msg, wp, lp);
        return 0;
    case WM_PAINT: {
        QwPaint ps;
        if (qw_begin_paint(h, &ps)) qw_end_paint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return gdi_erase_background(h, (QwHdc)wp);
    case WM_PRINT: return qw_print_window(h, (QwHdc)wp, (uint32_t)lp);
    case WM_SETFONT:
    case WM_GETFONT: return font_window_message(h, msg, wp, lp);
    case WM_NCHITTEST:
    case WM_SETCURSOR:
    case WM_CANCELMODE:
        qw_end_menu_of(h);
        return qw_def_cursor_message(h, msg, wp, lp);
    case WM_SYSCOMMAND: return qw_sys_command(h, wp, lp);
    case WM_SYSCHAR:  // Alt with a character: the top-level window's menu (or system menu) key
        if (QwHwnd top = qw_get_ancestor_root(h)) qw_send(top, WM_SYSCOMMAND, SC_KEYMENU, (int64_t)(wp & 0xFFFF));
        return 0;
    case WM_KEYUP: case WM_SYSKEYUP:  // Alt let go with no other key pressed since: the menu bar
        if (wp == (uint64_t)VK_MENU && qw_alt_pressed_alone())
            if (QwHwnd top = qw_get_ancestor_root(h)) qw_send(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_GESTURE: return qw_gesture_default(h, wp, lp);
    case WM_RBUTTONUP: {
        // A right click asks the window for its context menu at the screen point.
        QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
        qw_client_to_screen(h, &p);
        qw_send(h, WM_CONTEXTMENU, (uint64_t)h, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
        return 0;
    }
    case WM_CONTEXTMENU:
        // Not taken by a child window: its parent is asked.
        if (QwHwnd parent = (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) ? qw_get_parent(h) : 0)
            return qw_send(parent, msg, wp, lp);
        return 0;
    default: return 0;
    }
}

int64_t qw_call_window_proc(QwWndProc proc, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (!proc) return 0;
    if (QwWindow *w = user_own(h)) {
        (void)w;
        std::vector<UserProcEntry> &c = user_extra_of(h).chain;
        for (size_t i = c.size(); i-- > 0;) {
            if (c[i].proc != proc) continue;
            // A removed subclass passes the message on to the next live procedure below.
            while (i > 0 && !c[i].live) i--;
            proc = c[i].live ? c[i].proc : qw_def_window_proc;
            break;
        }
    }
    return proc(h, msg, wp, lp);
}

int64_t qw_send(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    // A thread with no windows of its own looks the handle up under the table's lock (the
    // owner may be changing the table); the owner reads it directly.
    QwQueue *q = qw_queue_current();
    QwWindow *w = qw_queue_owns_windows(q) ? qw_window(h) : nullptr;
    QwQueue *owner = w ? w->queue : qw_window_queue(h);
    if (owner && owner != q) {
        assert(!"qw_send to a window of another thread" || qwt_cross_thread_sends_allowed);
        return 0;
    }
    if (!w || !owner) return 0;
    return user_top_proc(h)(h, msg, wp, lp);
}

int64_t qw_send_timeout_broadcast(uint32_t msg, uint64_t wp, int64_t lp) {
    std::vector<QwHwnd> tops;
    QwQueue *q = qw_queue_current();
    for (QwWindow *s = qw_window(qw_window(qw_desktop())->first_child); s; s = qw_window(s->next))
        if (s->queue == q) tops.push_back(s->self);
    for (QwHwnd t : tops) qw_send(t, msg, wp, lp);
    return 1;
}

bool qw_reply_message(int64_t) { return false; }

// ---- Window words ----

int64_t qw_get_window_long(QwHwnd h, int32_t index) {
    QwWindow *w = qw_window(h);
    if (!w) return 0;
    switch (index) {
    case GWL_WNDPROC: return (int64_t)(intptr_t)user_top_proc(h);
    case GWL_HWNDPARENT: return w->style & WS_CHILD ? w->parent : w->owner;
    case GWL_ID: return (int64_t)w->id;
    case GWL_STYLE: return w->style;
    case GWL_EXSTYLE: return w->ex_style;
    case GWL_USERDATA: return w->user_data;
    case DWLP_MSGRESULT: return w->msg_result;
    default: return 0;
    }
}

int64_t qw_set_window_long(QwHwnd h, int32_t index, int64_t value) {
    QwWindow *w = user_own(h);
    if (!w) return 0;
    int64_t old = qw_get_window_long(h, index);
    switch (index) {
    case GWL_WNDPROC: {
        QwWndProc p = (QwWndProc)(intptr_t)value;
        if (!p) return 0;
        std::vector<UserProcEntry> &c = user_extra_of(h).chain;
        size_t i = c.size();
        while (i-- > 0 && c[i].proc != p) {}
        size_t j = i + 1;  // 0 when p is not in the chain
        while (j && j < c.size() && !c[j].live) j++;
        if (!j || (j >= c.size() && !c[i].live)) {
            c.push_back({p, true});
        } else if (j < c.size()) {
            // Putting back a procedure that lies below: the subclass above it goes.
            c[j].live = false;
            while (c.size() > 1 && !c.back().live) c.pop_back();
        }
        break;
    }
    case GWL_HWNDPARENT:
        if (!(w->style & WS_CHILD)) w->owner = (QwHwnd)value;
        break;
    case GWL_ID: w->id = (uint64_t)value; break;
    case GWL_STYLE: {
        uint32_t keep = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE;
        w->style = (w->style & keep) | ((uint32_t)value & ~keep);
        w->style_writes++;
        break;
    }
    case GWL_EXSTYLE: w->ex_style = (uint32_t)value; break;
    case GWL_USERDATA: w->user_data = value; break;
    case DWLP_MSGRESULT: w->msg_result = value; break;
    default: return 0;
    }
    return old;
}

// ---- Tree ----

QwHwnd qw_parent_of(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w ? w->parent : 0;
}

QwHwnd qw_get_parent(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w) return 0;
    return w->style & WS_CHILD ? w->parent : w->owner;
}

QwHwnd qw_get_owner(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w ? w->owner : 0;
}

QwHwnd qw_get_ancestor_root(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w || h == user_desktop_handle) return 0;
    while (w->parent != user_desktop_handle) w = qw_window(w->parent);
    return w->self;
}

bool qw_is_child(QwHwnd parent, QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w || !qw_window(parent)) return false;
    while (w && w->parent) {
        if (w->parent == parent) return true;
        w = qw_window(w->parent);
    }
    return false;
}

QwHwnd qw_child_window_from_point_ex(QwHwnd parent, QwPoint p, uint32_t flags) {
    QwWindow *w = qw_window(parent);
    QwRect client;
    if (!w || !qw_get_client_rect(parent, &client)) return 0;
    if (p.x < client.left || p.y < client.top || p.x >= client.right || p.y >= client.bottom) return 0;
    for (QwWindow *k = qw_window(w->first_child); k; k = qw_window(k->next)) {
        if ((flags & CWP_SKIPINVISIBLE) && !(k->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (k->style & WS_DISABLED)) continue;
        if (p.x >= k->rect.left && p.x < k->rect.right && p.y >= k->rect.top && p.y < k->rect.bottom) return k->self;
    }
    return parent;
}

QwHwnd qw_get_window(QwHwnd h, uint32_t rel) {
    QwWindow *w = qw_window(h);
    if (!w) return 0;
    QwWindow *p = qw_window(w->parent);
    switch (rel) {
    case GW_HWNDFIRST: return p ? p->first_child : 0;
    case GW_HWNDLAST: return p ? p->last_child : 0;
    case GW_HWNDNEXT: return w->next;
    case GW_HWNDPREV: return w->prev;
    case GW_CHILD: return w->first_child;
    default: return 0;
    }
}

QwHwnd qw_set_parent(QwHwnd h, QwHwnd parent) {
    QwWindow *w = user_own(h);
    QwHwnd np = parent ? parent : user_desktop_handle;
    if (!w || !qw_window(np) || np == h || qw_is_child(h, np)) return 0;
    QwHwnd old = w->parent;
    user_unlink(w);
    w->parent = np;
    if (np != user_desktop_handle) w->ex_style &= ~(uint32_t)WS_EX_TOPMOST;
    user_link_top(w);
    return old;
}

bool qw_enum_thread_windows(uint64_t thread, QwEnumProc fn, int64_t param) {
    if (!thread) thread = qw_thread_id();
    std::vector<QwHwnd> tops;
    for (QwWindow *s = qw_window(qw_window(qw_desktop())->first_child); s; s = qw_window(s->next))
        if (s->queue && qw_queue_thread(s->queue) == thread) tops.push_back(s->self);
    for (QwHwnd t : tops)
        if (qw_window(t) && !fn(t, param)) return false;
    return !tops.empty();
}

static void user_list_descendants(QwHwnd h, std::vector<QwHwnd> *out) {
    QwWindow *w = qw_window(h);
    for (QwWindow *c = w ? qw_window(w->first_child) : nullptr; c; c = qw_window(c->next)) {
        out->push_back(c->self);
        user_list_descendants(c->self, out);
    }
}

bool qw_enum_child_windows(QwHwnd h, QwEnumProc fn, int64_t param) {
    std::vector<QwHwnd> all;
    user_list_descendants(h, &all);
    for (QwHwnd c : all)
        if (qw_window(c) && !fn(c, param)) return false;
    return true;
}

uint64_t qw_thread_id() { return (uint64_t)syscall(SYS_gettid); }

uint64_t qw_window_thread(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w && w->queue ? qw_queue_thread(w->queue) : 0;
}

QwHwnd qw_find_window(const char16_t *class_name, const char16_t *text) {
    int c = class_name ? user_class_find(class_name) : -1;
    if (class_name && c < 0) return 0;
    for (QwWindow *s = qw_window(qw_window(qw_desktop())->first_child); s; s = qw_window(s->next))
        if ((!class_name || s->cls == (uint32_t)c) && (!text || s->text == text)) return s->self;
    return 0;
}

// ---- Text ----

bool qw_set_window_text(QwHwnd h, const char16_t *text) {
    if (!qw_window(h)) return false;
    return qw_send(h, WM_SETTEXT, 0, (int64_t)(intptr_t)(text ? text : u"")) != 0;
}

// Asked of the window's procedure, as a control keeping its text elsewhere answers (a combo box's
// is its edit field's, where the user types it).
int qw_get_window_text(QwHwnd h, char16_t *buf, int size) {
    if (!qw_window(h) || !buf || size <= 0) return 0;
    buf[0] = 0;
    return (int)qw_send(h, WM_GETTEXT, (uint64_t)size, (int64_t)(intptr_t)buf);
}

int qw_get_window_text_length(QwHwnd h) { return qw_window(h) ? (int)qw_send(h, WM_GETTEXTLENGTH, 0, 0) : 0; }

// ---- Geometry ----

// The insets the style words give (a menu counts for a top-level window only).
static QwRect user_style_insets(uint32_t style, uint32_t ex_style, bool menu) {
    int32_t b = 0;
    if (style & WS_THICKFRAME) b = qw_get_system_metrics(SM_CXFRAME);
    else if (style & WS_DLGFRAME) b = qw_get_system_metrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER) b = qw_get_system_metrics(SM_CXBORDER);
    if (ex_style & WS_EX_CLIENTEDGE) b += qw_get_system_metrics(SM_CXEDGE);
    QwRect r{b, b, b, b};
    if ((style & WS_CAPTION) == WS_CAPTION) r.top += qw_get_system_metrics(SM_CYCAPTION);
    if (menu && !(style & WS_CHILD)) r.top += qw_get_system_metrics(SM_CYMENU);
    if (style & WS_VSCROLL) r.right += qw_get_system_metrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) r.bottom += qw_get_system_metrics(SM_CYHSCROLL);
    return r;
}

bool qw_adjust_window_rect_ex(QwRect *r, uint32_t style, bool menu, uint32_t ex_style) {
    if (!r) return false;
    QwRect n = user_style_insets(style, ex_style, menu);
    r->left -= n.left;
    r->top -= n.top;
    r->right += n.right;
    r->bottom += n.bottom;
    return true;
}

QwRect qw_nc_insets(const QwWindow *w) {
    QwRect r = user_style_insets(w->style, w->ex_style, false);
    if (w->menu && !(w->style & WS_CHILD)) r.top += qw_get_system_metrics(SM_CYMENU) * qw_nc_menu_rows(w);
    r.left += w->nc_extra.left;
    r.top += w->nc_extra.top;
    r.right += w->nc_extra.right;
    r.bottom += w->nc_extra.bottom;
    return r;
}

QwPoint qw_client_origin(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w) return {0, 0};
    QwRect n = qw_nc_insets(w);
    return {n.left, n.top};
}

bool qw_get_client_rect(QwHwnd h, QwRect *r) {
    QwWindow *w = qw_window(h);
    if (!w || !r) return false;
    QwRect n = qw_nc_insets(w);
    int32_t cw = qw_rect_width(w->rect) - n.left - n.right, ch = qw_rect_height(w->rect) - n.top - n.bottom;
    *r = {0, 0, cw > 0 ? cw : 0, ch > 0 ? ch : 0};
    return true;
}

// The screen position of the window's top-left.
static QwPoint user_screen_origin(QwWindow *w) {
    QwPoint p{w->rect.left, w->rect.top};
    for (QwWindow *a = qw_window(w->parent); a; a = qw_window(a->parent)) {
        QwRect n = qw_nc_insets(a);
        p.x += a->rect.left + n.left;
        p.y += a->rect.top + n.top;
    }
    return p;
}

bool qw_get_window_rect(QwHwnd h, QwRect *r) {
    QwWindow *w = qw_window(h);
    if (!w || !r) return false;
    QwPoint p = user_screen_origin(w);
    *r = {p.x, p.y, p.x + qw_rect_width(w->rect), p.y + qw_rect_height(w->rect)};
    return true;
}

bool qw_client_to_screen(QwHwnd h, QwPoint *p) {
    QwWindow *w = qw_window(h);
    if (!w || !p) return false;
    QwPoint o = user_screen_origin(w);
    QwRect n = qw_nc_insets(w);
    p->x += o.x + n.left;
    p->y += o.y + n.top;
    return true;
}

bool qw_screen_to_client(QwHwnd h, QwPoint *p) {
    QwPoint o{0, 0};
    if (!p || !qw_client_to_screen(h, &o)) return false;
    p->x -= o.x;
    p->y -= o.y;
    return true;
}

bool qw_move_window(QwHwnd h, int32_t x, int32_t y, int32_t width, int32_t height, bool) {
    return qw_set_window_pos(h, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Set while SetWindowPos shows or hides the window: its own WM_WINDOWPOSCHANGED tells of it.
static int user_show_by_position = 0;

bool qw_set_window_pos(QwHwnd h, QwHwnd insert_after, int32_t x, int32_t y, int32_t width,
                       int32_t height, uint32_t flags) {
    QwWindow *w = user_own(h);
    if (!w || h == user_desktop_handle) return false;
    QwWindowPos pos{h, insert_after, x, y, width, height, flags};
    qw_send(h, WM_WINDOWPOSCHANGING, 0, (int64_t)(intptr_t)&pos);
    if (!(w = qw_window(h))) return false;
    insert_after = pos.insert_after;
    x = pos.x;
    y = pos.y;
    width = pos.cx;
    height = pos.cy;
    flags = pos.flags;
    if (!(flags & SWP_NOZORDER)) {
        bool top_level = w->parent == user_desktop_handle;
        user_unlink(w);
        switch (insert_after) {
        case HWND_TOP: user_link_top(w); break;
        case HWND_BOTTOM:
            w->ex_style &= ~(uint32_t)WS_EX_TOPMOST;
            user_link_bottom(w);
            break;
        case HWND_TOPMOST:
            if (top_level) w->ex_style |= WS_EX_TOPMOST;
            user_link_top(w);
            break;
        case HWND_NOTOPMOST:
            w->ex_style &= ~(uint32_t)WS_EX_TOPMOST;
            user_link_top(w);
            break;
        default: {
            QwWindow *a = qw_window(insert_after);
            if (a && a->parent == w->parent && a != w) user_link_after(w, insert_after);
            else user_link_top(w);
        }
        }
    }
    QwRect r = w->rect;
    if (!(flags & SWP_NOMOVE)) r = {x, y, x + qw_rect_width(r), y + qw_rect_height(r)};
    if (!(flags & SWP_NOSIZE)) r = {r.left, r.top, r.left + (width > 0 ? width : 0), r.top + (height > 0 ? height : 0)};
    user_set_rect(h, r, true);
    if (!qw_window(h)) return false;
    if (flags & SWP_FRAMECHANGED) {
        gdi_window_resized(qw_window(h));
        QwRect before = qw_nc_insets(qw_window(h)), client;
        qw_get_client_rect(h, &client);
        if (!qw_nc_recalc(h)) return false;
        // A client area that moved or changed its size is painted again.
        QwRect after = qw_nc_insets(qw_window(h));
        if (before.left != after.left || before.top != after.top || before.right != after.right || before.bottom != after.bottom)
            qw_invalidate_rect(h, nullptr, true);
        user_client_changed(h, client);
        if (!qw_window(h)) return false;
    }
    user_show_by_position++;
    if (flags & SWP_SHOWWINDOW) qw_show_window(h, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) qw_show_window(h, SW_HIDE);
    user_show_by_position--;
    if (!(w = qw_window(h))) return false;
    QwWindowPos done{h, insert_after, w->rect.left, w->rect.top, qw_rect_width(w->rect), qw_rect_height(w->rect), flags};
    qw_send(h, WM_WINDOWPOSCHANGED, 0, (int64_t)(intptr_t)&done);
    w = qw_window(h);
    if (w && !(flags & SWP_NOACTIVATE) && w->parent == user_desktop_handle && (w->style & WS_VISIBLE))
        qw_set_active_window(h);
    return true;
}

// ---- Deferred positioning ----

namespace {
struct UserDeferred {
    std::vector<QwWindowPos> moves;
};
QwTable<UserDeferred> user_deferred;
uint64_t user_defer_runs;
}  // namespace

QwHdwp qw_begin_defer_window_pos(int count) {
    if (count < 0) return 0;
    QwHdwp d;
    UserDeferred *u = user_deferred.add(&d);
    if (!u) return 0;
    u->moves.clear();
    u->moves.reserve((size_t)count);
    return d;
}

QwHdwp qw_defer_window_pos(QwHdwp d, QwHwnd h, QwHwnd insert_after, int32_t x, int32_t y, int32_t width,
                           int32_t height, uint32_t flags) {
    UserDeferred *u = user_deferred.get(d);
    if (!u) return 0;
    if (!user_own(h) || h == user_desktop_handle) {
        user_deferred.remove(d);
        return 0;
    }
    u->moves.push_back(QwWindowPos{h, insert_after, x, y, width, height, flags});
    return d;
}

bool qw_end_defer_window_pos(QwHdwp d) {
    UserDeferred *u = user_deferred.get(d);
    if (!u) return false;
    // The list is taken first: a procedure called by a move may begin another positioning.
    std::vector<QwWindowPos> moves = std::move(u->moves);
    user_deferred.remove(d);
    user_defer_runs++;
    bool all = true;
    for (const QwWindowPos &m : moves)
        if (qw_window(m.hwnd)) all = qw_set_window_pos(m.hwnd, m.insert_after, m.x, m.y, m.cx, m.cy, m.flags) && all;
    return all;
}

size_t qw_defer_open_count() { return user_deferred.live; }
uint64_t qwt_defer_runs() { return user_defer_runs; }

// ---- Show states ----

const int32_t USER_ICON_WIDTH = 160, USER_ICON_HEIGHT = 28;  // a minimised window's size

// The nth place of a minimised child in its parent's client area: rows of icons from the bottom
// left; the icons per row go to *per_row.
static QwRect user_icon_place(QwHwnd parent, int32_t n, int32_t *per_row) {
    QwRect client;
    qw_get_client_rect(parent, &client);
    *per_row = std::max(1, qw_rect_width(client) / USER_ICON_WIDTH);
    int32_t x = (n % *per_row) * USER_ICON_WIDTH, y = client.bottom - (n / *per_row + 1) * USER_ICON_HEIGHT;
    return {x, y, x + USER_ICON_WIDTH, y + USER_ICON_HEIGHT};
}

bool qw_show_window(QwHwnd h, int32_t cmd) {
    QwWindow *w = user_own(h);
    if (!w || h == user_desktop_handle) return false;
    bool was = (w->style & WS_VISIBLE) != 0;
    bool activate = false;
    QwRect r = w->rect;
    uint32_t state = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
    switch (cmd) {
    case SW_HIDE: {
        w->style &= ~(uint32_t)WS_VISIBLE;
        QwFocusState *f = qw_queue_focus(w->queue);
        if (f->focus && (f->focus == h || qw_is_child(h, f->focus))) qw_set_focus(0);
        if (was) qw_send(h, WM_SHOWWINDOW, 0, 0);
        return was;
    }
    case SW_SHOWMINIMIZED: case SW_MINIMIZE: case SW_SHOWMINNOACTIVE:
        if (!(state & WS_MINIMIZE)) {
            if (state & WS_MAXIMIZE) w->place_flags |= WPF_RESTORETOMAXIMIZED;
            else w->place_flags &= ~(uint32_t)WPF_RESTORETOMAXIMIZED;
        }
        state = WS_MINIMIZE;
        if (w->style & WS_CHILD) {  // an icon in the next free place along its parent's bottom
            int32_t n = 0, per_row;
            for (QwWindow *s = qw_window(qw_window(w->parent)->first_child); s; s = qw_window(s->next))
                n += s != w && (s->style & (WS_MINIMIZE | WS_VISIBLE)) == (WS_MINIMIZE | WS_VISIBLE);
            r = user_icon_place(w->parent, n, &per_row);
        } else {
            r = {-32000, -32000, -32000 + USER_ICON_WIDTH, -32000 + USER_ICON_HEIGHT};
        }
        activate = cmd == SW_SHOWMINIMIZED;
        break;
    case SW_SHOWMAXIMIZED:
        state = WS_MAXIMIZE;
        r = user_maximised_rect(w);
        activate = true;
        break;
    case SW_SHOWNORMAL: case SW_RESTORE: case SW_SHOWNOACTIVATE:
        if ((state & WS_MINIMIZE) && (w->place_flags & WPF_RESTORETOMAXIMIZED)) {
            state = WS_MAXIMIZE;
            r = user_maximised_rect(w);
        } else {
            state = 0;
            r = w->normal;
        }
        activate = cmd != SW_SHOWNOACTIVATE;
        break;
    case SW_SHOW: activate = true; break;
    case SW_SHOWNA: break;
    default: return was;
    }
    w->style = (w->style & ~(uint32_t)(WS_MINIMIZE | WS_MAXIMIZE)) | state | WS_VISIBLE;
    if (state != WS_MINIMIZE) w->place_flags &= ~(uint32_t)WPF_RESTORETOMAXIMIZED;
    if (!was) {
        qw_send(h, WM_SHOWWINDOW, 1, 0);
        qw_invalidate_rect(h, nullptr, true);
        qw_nc_invalidate(h);
    }
    if (!qw_window(h)) return was;
    user_set_rect(h, r, false);
    w = qw_window(h);
    if (w && !was && !user_show_by_position) {  // shown: its position record says so
        QwWindowPos shown{h, 0, w->rect.left, w->rect.top, qw_rect_width(w->rect), qw_rect_height(w->rect),
                          SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE};
        qw_send(h, WM_WINDOWPOSCHANGED, 0, (int64_t)(intptr_t)&shown);
        w = qw_window(h);
    }
    if (w && activate && w->parent == user_desktop_handle) qw_set_active_window(h);
    return was;
}

bool qw_set_floating(QwHwnd h, bool on) {
    QwWindow *w = user_own(h);
    if (!w || h == user_desktop_handle) return false;
    w->floating = on && (w->style & WS_CHILD);
    return true;
}

bool qw_is_window_visible(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w) return false;
    for (; w && w->self != user_desktop_handle; w = qw_window(w->parent))
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

bool qw_is_iconic(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w && (w->style & WS_MINIMIZE);
}

int32_t qw_arrange_icons(QwHwnd parent, const std::vector<QwHwnd> &children) {
    int32_t n = 0, per_row = 1;
    for (QwHwnd c : children) {
        if (!qw_is_iconic(c)) continue;
        QwRect r = user_icon_place(parent, n, &per_row);
        qw_set_window_pos(c, 0, r.left, r.top, USER_ICON_WIDTH, USER_ICON_HEIGHT, SWP_NOZORDER | SWP_NOACTIVATE);
        n++;
    }
    return n ? ((n - 1) / per_row + 1) * USER_ICON_HEIGHT : 0;
}

int32_t qw_arrange_iconic_windows(QwHwnd parent) {
    std::vector<QwHwnd> children;  // the z-order's last is the one made first
    for (QwHwnd c = qw_get_window(qw_get_window(parent, GW_CHILD), GW_HWNDLAST); c; c = qw_get_window(c, GW_HWNDPREV))
        children.push_back(c);
    return qw_window(parent) ? qw_arrange_icons(parent, children) : 0;
}

bool qw_is_zoomed(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w && (w->style & WS_MAXIMIZE);
}

bool qw_animate_window(QwHwnd h, uint32_t, uint32_t flags) {
    if (!user_own(h)) return false;
    qw_show_window(h, flags & AW_HIDE ? SW_HIDE : flags & AW_ACTIVATE ? SW_SHOW : SW_SHOWNA);
    return true;
}

bool qw_get_window_placement(QwHwnd h, QwPlacement *p) {
    QwWindow *w = qw_window(h);
    if (!w || !p) return false;
    p->flags = w->place_flags;
    p->show_cmd = w->style & WS_MINIMIZE ? SW_SHOWMINIMIZED : w->style & WS_MAXIMIZE ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    p->normal = w->normal;
    return true;
}

bool qw_set_window_placement(QwHwnd h, const QwPlacement *p) {
    QwWindow *w = user_own(h);
    if (!w || !p) return false;
    w->normal = p->normal;
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) user_set_rect(h, p->normal, false);
    if (!qw_window(h)) return false;
    bool visible = (qw_window(h)->style & WS_VISIBLE) != 0;
    if (visible || p->show_cmd != SW_SHOWNORMAL) qw_show_window(h, p->show_cmd);
    if ((w = qw_window(h)) == nullptr) return false;
    if (w->style & WS_MINIMIZE) w->place_flags = p->flags & WPF_RESTORETOMAXIMIZED;
    return true;
}

// ---- Input state ----

bool qw_enable_window(QwHwnd h, bool enable) {
    QwWindow *w = user_own(h);
    if (!w) return false;
    bool was_disabled = (w->style & WS_DISABLED) != 0;
    if (was_disabled == !enable) return was_disabled;
    if (enable) w->style &= ~(uint32_t)WS_DISABLED;
    else w->style |= WS_DISABLED;
    QwFocusState *f = qw_queue_focus(w->queue);
    if (!enable && f->focus && (f->focus == h || qw_is_child(h, f->focus))) qw_set_focus(0);
    qw_send(h, WM_ENABLE, enable, 0);
    return was_disabled;
}

bool qw_is_window_enabled(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w) return false;
    for (; w; w = qw_window(w->parent))
        if (w->style & WS_DISABLED) return false;
    return true;
}

static bool user_activate(QwHwnd h, uint32_t how = WA_ACTIVE);

QwHwnd qw_set_focus(QwHwnd h) {
    QwQueue *q = qw_queue_current();
    QwFocusState *f = qw_queue_focus(q);
    if (h && !user_own(h)) return 0;
    QwHwnd old = f->focus;
    if (old == h) return old;
    if (user_cbt_call(HCBT_SETFOCUS, h, old)) return 0;
    if (h && !qw_is_window(h)) return 0;
    if (h) {
        QwHwnd root = qw_get_ancestor_root(h);
        if (root != f->active && !user_activate(root)) return 0;
        if (!qw_is_window(h)) return 0;
    }
    // The activation may have moved the focus itself.
    if (f->focus == h) return old;
    old = f->focus;
    f->focus = h;
    if (old) qw_send(old, WM_KILLFOCUS, h, 0);
    if (h && f->focus == h) qw_send(h, WM_SETFOCUS, old, 0);
    user_focus_changed(old, h);
    return old;
}

QwHwnd qw_get_focus() { return qw_queue_focus(qw_queue_current())->focus; }

QwHwnd qw_set_active_window(QwHwnd h) {
    QwFocusState *f = qw_queue_focus(qw_queue_current());
    if (h && (!user_own(h) || qw_get_ancestor_root(h) != h)) return 0;
    QwHwnd old = f->active;
    return user_activate(h) ? old : 0;
}

bool qw_click_may_activate(QwHwnd h) {
    QwHwnd root = qw_get_ancestor_root(h);
    int64_t a = qw_send(h, WM_MOUSEACTIVATE, root, (int64_t)(HTCLIENT | (int64_t)WM_LBUTTONDOWN << 16));
    return a != MA_NOACTIVATE && a != MA_NOACTIVATEANDEAT;
}

QwHwnd qw_activate_by_click(QwHwnd h) {
    QwFocusState *f = qw_queue_focus(qw_queue_current());
    if (!h || !user_own(h) || qw_get_ancestor_root(h) != h) return 0;
    QwHwnd old = f->active;
    return user_activate(h, WA_CLICKACTIVE) ? old : 0;
}

// Makes h (the calling thread's top-level window, or 0) the active window; false when the CBT
// hook cancelled it or h went meanwhile.
static bool user_activate(QwHwnd h, uint32_t how) {
    QwFocusState *f = qw_queue_focus(qw_queue_current());
    QwHwnd old = f->active;
    if (old == h) return true;
    if (h) {
        QwCbtActivate ca = {0, old};
        if (user_cbt_call(HCBT_ACTIVATE, h, (int64_t)(intptr_t)&ca) || !qw_is_window(h)) return false;
        old = f->active;
        if (old == h) return true;
    }
    f->active = h;
    // The caption bars change colour.
    for (QwHwnd c : {old, h})
        if (QwWindow *cw = qw_window(c); cw && (cw->style & WS_CAPTION) == WS_CAPTION) qw_nc_invalidate(c);
    if (old) qw_send(old, WM_NCACTIVATE, 0, 0);
    if (h && qw_is_window(h)) qw_send(h, WM_NCACTIVATE, 1, 0);
    if (old) qw_send(old, WM_ACTIVATE, WA_INACTIVE, h);
    if (h) qw_send(h, WM_ACTIVATE, how, old);
    return true;
}

QwHwnd qw_get_active_window() { return qw_queue_focus(qw_queue_current())->active; }

QwHwnd qw_set_capture(QwHwnd h) {
    QwFocusState *f = qw_queue_focus(qw_queue_current());
    if (h && !user_own(h)) return 0;
    QwHwnd old = f->capture;
    f->capture = h;
    if (old && old != h) qw_send(old, WM_CAPTURECHANGED, 0, h);
    return old;
}

QwHwnd qw_get_capture() { return qw_queue_focus(qw_queue_current())->capture; }

bool qw_release_capture() {
    qw_set_capture(0);
    return true;
}

QwFocusListener qw_set_focus_listener(QwFocusListener fn) {
    QwFocusListener old = user_focus_listener;
    user_focus_listener = fn;
    return old;
}

int16_t qw_get_key_state(int32_t key) { return key >= 0 && key < 256 ? user_key_states[key] : 0; }
int16_t qw_get_async_key_state(int32_t key) { return key >= 0 && key < 256 ? user_async_key_states[key] : 0; }

void qw_key_state_set(int32_t key, int16_t state, bool async) {
    if (key >= 0 && key < 256) (async ? user_async_key_states : user_key_states)[key] = state;
}

void qwt_set_key_state(int32_t key, int16_t state) {
    qw_key_state_set(key, state, false);
    qw_key_state_set(key, state, true);
}

bool qw_set_cursor_pos(int32_t x, int32_t y) {
    user_cursor_pos = {x, y};
    qw_cursor_clip_point(&user_cursor_pos);
    return true;
}

bool qw_get_cursor_pos(QwPoint *out) {
    if (!out) return false;
    *out = user_cursor_pos;
    return true;
}

bool qw_message_beep(uint32_t) {
    user_beeps++;
    // A form on the terminal: the terminal's bell; otherwise BEL on standard error when that
    // is a terminal.
    if (terminal_in_full_screen) {
        terminal_write("\a", 1);
        terminal_flush();
    } else if (isatty(2)) {
        ssize_t w = write(2, "\a", 1);
        (void)w;
    }
    return true;
}

uint32_t qwt_beeps() { return user_beeps; }

void qw_drag_accept_files(QwHwnd h, bool accept) {
    if (QwWindow *w = qw_window(h)) {
        if (accept) w->ex_style |= WS_EX_ACCEPTFILES;
        else w->ex_style &= ~(uint32_t)WS_EX_ACCEPTFILES;
    }
}

// ---- Menus ----

QwMenu qw_create_menu() {
    QwMenu m;
    return user_menus.add(&m) ? m : 0;
}

// Every DestroyMenu call by the handle it named, live or not (the tests' double-release check).
static std::unordered_map<QwMenu, uint32_t> user_menu_destroy_calls;

static bool user_destroy_menu_tree(QwMenu m) {
    UserMenu *u = user_menus.get(m);
    if (!u) return false;
    std::vector<QwMenu> subs;
    for (UserMenuItem &i : u->items)
        if (i.sub) subs.push_back(i.sub);
    user_menus.remove(m);
    for (QwMenu s : subs) user_destroy_menu_tree(s);
    return true;
}

bool qw_destroy_menu(QwMenu m) {
    user_menu_destroy_calls[m]++;
    return user_destroy_menu_tree(m);
}

uint32_t qwt_menu_destroy_calls(QwMenu m) {
    auto i = user_menu_destroy_calls.find(m);
    return i == user_menu_destroy_calls.end() ? 0 : i->second;
}

// The position of an item by position or by command id among the menu's own items; the count
// of items when there is none.
static size_t user_menu_position(UserMenu *u, uint32_t item, uint32_t flags) {
    if (flags & MF_BYPOSITION) return item < u->items.size() ? item : u->items.size();
    for (size_t k = 0; k < u->items.size(); k++)
        if (!u->items[k].sub && u->items[k].id == item) return k;
    return u->items.size();
}

bool qw_remove_menu(QwMenu m, uint32_t item, uint32_t flags) {
    UserMenu *u = user_menus.get(m);
    size_t at = u ? user_menu_position(u, item, flags) : 0;
    if (!u || at >= u->items.size()) return false;
    u->items.erase(u->items.begin() + (ptrdiff_t)at);
    return true;
}

QwMenu qw_get_system_menu(QwHwnd h, bool revert) {
    QwWindow *w = user_own(h);
    if (!w || h == user_desktop_handle) return 0;
    if (revert) {
        if (w->system_menu) user_destroy_menu_tree(w->system_menu);
        w->system_menu = 0;
        return 0;
    }
    if (w->system_menu && user_menus.get(w->system_menu)) return w->system_menu;
    static const struct {
        uint32_t id;
        const char16_t *text;
    } items[] = {{SC_RESTORE, u"&Restore"}, {SC_MOVE, u"&Move"}, {SC_SIZE, u"&Size"}, {SC_MINIMIZE, u"Mi&nimize"},
                 {SC_MAXIMIZE, u"Ma&ximize"}, {0, nullptr}, {SC_CLOSE, u"&Close\tAlt+F4"}, {0, nullptr},
                 {SC_TASKLIST, u"S&witch To...\tCtrl+Esc"}};
    QwMenu m = qw_create_menu();
    for (const auto &i : items) qw_append_menu(m, i.text ? MF_STRING : MF_SEPARATOR, i.id, i.text);
    w->system_menu = m;
    return m;
}

bool qw_delete_menu(QwMenu m, uint32_t item, uint32_t flags) {
    UserMenu *u = user_menus.get(m);
    size_t at = u ? user_menu_position(u, item, flags) : 0;
    if (!u || at >= u->items.size()) return false;
    QwMenu sub = u->items[at].sub;
    u->items.erase(u->items.begin() + (ptrdiff_t)at);
    if (sub) user_destroy_menu_tree(sub);
    return true;
}

// The state bits an item keeps.
const uint32_t USER_MENU_ITEM_FLAGS = MF_GRAYED | MF_DISABLED | MF_BITMAP | MF_CHECKED | MF_HILITE | MF_SEPARATOR | MF_OWNERDRAW |
                                      MF_MENUBREAK | MF_MENUBARBREAK | MF_RIGHTJUSTIFY | MFT_RADIOCHECK;

bool qw_append_menu(QwMenu m, uint32_t flags, uint64_t id, const char16_t *text) {
    UserMenu *u = user_menus.get(m);
    if (!u || ((flags & MF_POPUP) && !user_menus.get((QwMenu)id))) return false;
    u->items.push_back({flags & MF_POPUP ? 0 : id, flags & USER_MENU_ITEM_FLAGS,
                        text ? text : u"", flags & MF_POPUP ? (QwMenu)id : 0, 0});
    return true;
}

bool qw_insert_menu(QwMenu m, uint32_t item, uint32_t flags, uint64_t id, const char16_t *text, uint64_t data) {
    UserMenu *u = user_menus.get(m);
    if (!u || ((flags & MF_POPUP) && !user_menus.get((QwMenu)id))) return false;
    size_t at = user_menu_position(u, item, flags);
    if (!(flags & MF_BYPOSITION) && at >= u->items.size()) return false;
    bool drawn = flags & MF_OWNERDRAW;
    u->items.insert(u->items.begin() + (ptrdiff_t)at,
                    UserMenuItem{flags & MF_POPUP ? 0 : id, flags & USER_MENU_ITEM_FLAGS, drawn || !text ? u"" : text,
                                 flags & MF_POPUP ? (QwMenu)id : 0, drawn ? data : 0});
    return true;
}

bool qw_set_menu(QwHwnd h, QwMenu m) {
    QwWindow *w = user_own(h);
    if (!w || (w->style & WS_CHILD) || (m && !user_menus.get(m))) return false;
    QwRect client;
    qw_get_client_rect(h, &client);
    w->menu = m;
    w->menu_rows_width = -1;
    gdi_window_resized(w);
    qw_invalidate_rect(h, nullptr, true);
    qw_nc_invalidate(h);
    user_client_changed(h, client);
    return true;
}

QwMenu qw_get_menu(QwHwnd h) {
    QwWindow *w = qw_window(h);
    return w && !(w->style & WS_CHILD) ? w->menu : 0;
}

static UserMenuItem *user_menu_item(QwMenu m, uint32_t item, uint32_t flags) {
    UserMenu *u = user_menus.get(m);
    if (!u) return nullptr;
    if (flags & MF_BYPOSITION) return item < u->items.size() ? &u->items[item] : nullptr;
    for (UserMenuItem &i : u->items) {
        if (!i.sub && i.id == item && !(i.flags & MF_SEPARATOR)) return &i;
        if (i.sub)
            if (UserMenuItem *found = user_menu_item(i.sub, item, flags)) return found;
    }
    return nullptr;
}

uint32_t qw_enable_menu_item(QwMenu m, uint32_t item, uint32_t flags) {
    UserMenuItem *i = user_menu_item(m, item, flags);
    if (!i) return QW_MENU_FAIL;
    uint32_t old = i->flags & (MF_GRAYED | MF_DISABLED);
    i->flags = (i->flags & ~(uint32_t)(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

uint32_t qw_check_menu_item(QwMenu m, uint32_t item, uint32_t flags) {
    UserMenuItem *i = user_menu_item(m, item, flags);
    if (!i) return QW_MENU_FAIL;
    uint32_t old = i->flags & MF_CHECKED;
    i->flags = (i->flags & ~(uint32_t)MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

uint32_t qw_get_menu_state(QwMenu m, uint32_t item, uint32_t flags) {
    UserMenuItem *i = user_menu_item(m, item, flags);
    return i ? i->flags | (i->sub ? (uint32_t)MF_POPUP : 0) : QW_MENU_FAIL;
}

int qw_get_menu_item_count(QwMenu m) {
    UserMenu *u = user_menus.get(m);
    return u ? (int)u->items.size() : -1;
}

int64_t qw_get_menu_item_id(QwMenu m, int pos) {
    UserMenu *u = user_menus.get(m);
    if (!u || pos < 0 || (size_t)pos >= u->items.size() || u->items[(size_t)pos].sub) return -1;
    return (int64_t)u->items[(size_t)pos].id;
}

QwMenu qw_get_sub_menu(QwMenu m, int pos) {
    UserMenu *u = user_menus.get(m);
    return u && pos >= 0 && (size_t)pos < u->items.size() ? u->items[(size_t)pos].sub : 0;
}

size_t qw_menu_count() { return user_menus.live; }

bool qw_set_menu_item_text(QwMenu m, uint32_t item, uint32_t flags, const char16_t *text) {
    UserMenuItem *i = user_menu_item(m, item, flags);
    if (!i) return false;
    i->text = text ? text : u"";
    return true;
}

int qw_get_menu_string(QwMenu m, uint32_t item, char16_t *buf, int size, uint32_t flags) {
    UserMenuItem *i = user_menu_item(m, item, flags);
    if (!i || !buf || size <= 0) return 0;
    int n = (int)std::min(i->text.size(), (size_t)size - 1);
    i->text.copy(buf, (size_t)n);
    buf[n] = 0;
    return n;
}

bool qw_modify_menu(QwMenu m, uint32_t item, uint32_t flags, uint64_t id, const char16_t *text, uint64_t data) {
    UserMenuItem *i = user_menu_item(m, item, flags);
    if (!i || ((flags & MF_POPUP) && !user_menus.get((QwMenu)id))) return false;
    QwMenu old = i->sub, sub = flags & MF_POPUP ? (QwMenu)id : 0;
    bool drawn = flags & MF_OWNERDRAW;
    *i = UserMenuItem{sub ? 0 : id, flags & USER_MENU_ITEM_FLAGS, drawn || !text ? u"" : text, sub, drawn ? data : 0};
    // A submenu replaced goes with its item.
    if (old && old != sub) user_destroy_menu_tree(old);
    return true;
}

uint64_t qw_get_menu_item_data(QwMenu m, int pos) {
    UserMenu *u = user_menus.get(m);
    return u && pos >= 0 && (size_t)pos < u->items.size() ? u->items[(size_t)pos].data : 0;
}

bool qw_get_menu_item_info(QwMenu m, uint32_t item, bool by_position, QwMenuItemInfo *info) {
    UserMenuItem *i = user_menu_item(m, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!i || !info) return false;
    if (info->mask & MIIM_TYPE) {
        info->type = i->flags & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR);
        if (info->type_data && info->cch) {
            size_t n = std::min(i->text.size(), (size_t)info->cch - 1);
            i->text.copy(info->type_data, n);
            info->type_data[n] = 0;
        }
        info->cch = (uint32_t)i->text.size();
    }
    if (info->mask & MIIM_STATE) info->state = i->flags & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
    if (info->mask & MIIM_ID) info->id = i->sub ? 0 : (uint32_t)i->id;
    if (info->mask & MIIM_SUBMENU) info->sub_menu = i->sub;
    return true;
}

bool qw_set_menu_item_info(QwMenu m, uint32_t item, bool by_position, const QwMenuItemInfo *info) {
    UserMenuItem *i = user_menu_item(m, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!i || !info || (info->mask & ~(MIIM_BITMAP | MIIM_STATE))) return false;
    if (info->mask & MIIM_BITMAP) i->bitmap = info->item_bitmap;
    if (info->mask & MIIM_STATE)
        i->flags = (i->flags & ~(uint32_t)(MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT)) | (info->state & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT));
    return true;
}

uint64_t qw_get_menu_item_bitmap(QwMenu m, int pos) {
    UserMenu *u = user_menus.get(m);
    return u && pos >= 0 && (size_t)pos < u->items.size() ? u->items[(size_t)pos].bitmap : 0;
}

bool qw_check_menu_radio_item(QwMenu m, uint32_t first, uint32_t last, uint32_t check, uint32_t flags) {
    UserMenu *u = user_menus.get(m);
    if (!u) return false;
    size_t a = user_menu_position(u, first, flags), b = user_menu_position(u, last, flags);
    size_t c = user_menu_position(u, check, flags);
    if (a >= u->items.size() || b >= u->items.size()) return false;
    if (a > b) std::swap(a, b);
    for (size_t k = a; k <= b; k++) {
        uint32_t &f = u->items[k].flags;
        f = k == c ? f | MF_CHECKED | MFT_RADIOCHECK : f & ~(uint32_t)(MF_CHECKED | MFT_RADIOCHECK);
    }
    return true;
}

// The check mark's box is as high as a menu item's text and as wide.
uint32_t qw_get_menu_check_mark_dimensions() {
    uint32_t side = (uint32_t)qw_get_system_metrics(SM_CYMENUCHECK);
    return side | side << 16;
}

bool qw_set_menu_default_item(QwMenu m, uint32_t item, bool by_position) {
    UserMenu *u = user_menus.get(m);
    if (!u) return false;
    size_t k = u->items.size();
    if (item != QW_MENU_FAIL) {
        k = by_position ? (size_t)item : user_menu_position(u, item, MF_BYCOMMAND);
        if (k >= u->items.size()) return false;
    }
    for (size_t j = 0; j < u->items.size(); j++)
        u->items[j].flags = j == k ? u->items[j].flags | MFS_DEFAULT : u->items[j].flags & ~MFS_DEFAULT;
    return true;
}

uint32_t qw_get_menu_default_item(QwMenu m, bool by_position) {
    UserMenu *u = user_menus.get(m);
    if (!u) return QW_MENU_FAIL;
    for (size_t j = 0; j < u->items.size(); j++)
        if (u->items[j].flags & MFS_DEFAULT) return by_position ? (uint32_t)j : (uint32_t)u->items[j].id;
    return QW_MENU_FAIL;
}

bool qw_hilite_menu_item(QwMenu m, uint32_t pos, bool on) {
    UserMenuItem *i = user_menu_item(m, pos, MF_BYPOSITION);
    if (!i) return false;
    i->flags = on ? i->flags | MF_HILITE : i->flags & ~(uint32_t)MF_HILITE;
    return true;
}

bool qw_draw_menu_bar(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w) return false;
    int32_t rows = qw_nc_menu_rows(w);
    w->menu_rows_width = -1;  // laid out again for the items it has now
    if (w->menu && qw_nc_menu_rows(w) != rows) {
        gdi_window_resized(w);
        qw_invalidate_rect(h, nullptr, true);
    }
    return qw_nc_invalidate(h);
}

// ---- Scroll information ----

static QwScrollInfo *user_scroll(QwHwnd h, int32_t bar) {
    QwWindow *w = qw_window(h);
    return w && bar >= SB_HORZ && bar <= SB_CTL ? &w->scroll[bar] : nullptr;
}

int32_t qw_set_scroll_info(QwHwnd h, int32_t bar, const QwScrollInfo *si, bool redraw) {
    QwScrollInfo *s = user_scroll(h, bar);
    if (!s || !si) return 0;
    // A window's own bar is painted with its frame; a scroll bar control paints itself.
    if (redraw && bar != SB_CTL && (qw_window(h)->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) qw_nc_invalidate(h);
    else if (redraw && bar == SB_CTL) qw_invalidate_rect(h, nullptr, true);
    if (si->mask & SIF_RANGE) {
        s->min = si->min;
        s->max = si->max;
    }
    if (si->mask & SIF_PAGE) s->page = si->page;
    if (si->mask & SIF_POS) s->pos = si->pos;
    int64_t range = (int64_t)s->max - s->min + 1;
    if (range < 0) range = 0;
    if (s->page > range) s->page = (uint32_t)range;
    int64_t top = (int64_t)s->max - (s->page ? (int64_t)s->page - 1 : 0);
    if (top < s->min) top = s->min;
    if (s->pos > top) s->pos = (int32_t)top;
    if (s->pos < s->min) s->pos = s->min;
    s->track_pos = s->pos;
    return s->pos;
}

bool qw_get_scroll_info(QwHwnd h, int32_t bar, QwScrollInfo *si) {
    QwScrollInfo *s = user_scroll(h, bar);
    if (!s || !si) return false;
    uint32_t mask = si->mask;
    if (mask & SIF_RANGE) {
        si->min = s->min;
        si->max = s->max;
    }
    if (mask & SIF_PAGE) si->page = s->page;
    if (mask & SIF_POS) si->pos = s->pos;
    if (mask & SIF_TRACKPOS) si->track_pos = s->track_pos;
    return true;
}

int32_t qw_set_scroll_pos(QwHwnd h, int32_t bar, int32_t pos, bool redraw) {
    QwScrollInfo *s = user_scroll(h, bar);
    if (!s) return 0;
    int32_t old = s->pos;
    QwScrollInfo si{SIF_POS, 0, 0, 0, pos, 0};
    qw_set_scroll_info(h, bar, &si, redraw);
    return old;
}

int32_t qw_get_scroll_pos(QwHwnd h, int32_t bar) {
    QwScrollInfo *s = user_scroll(h, bar);
    return s ? s->pos : 0;
}

void qw_show_scroll_bar(QwHwnd h, int32_t bar, bool show) {
    uint32_t bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    if (((style & bit) != 0) == show) return;
    qw_set_window_long(h, GWL_STYLE, show ? style | bit : style & ~bit);
    qw_set_window_pos(h, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// ---- The test driver's reset ----

void qw_destroy_top_windows() {
    std::vector<QwHwnd> tops;
    if (QwWindow *d = qw_window(qw_desktop()))
        for (QwWindow *s = qw_window(d->first_child); s; s = qw_window(s->next)) tops.push_back(s->self);
    for (QwHwnd t : tops) qw_destroy_window(t);
}

void user_reset() {
    qw_destroy_top_windows();
    std::vector<QwMenu> menus;
    user_menus.each([&](uint32_t m, UserMenu *) { menus.push_back(m); });
    for (QwMenu m : menus) user_menus.remove(m);
    user_menu_destroy_calls.clear();
    std::vector<QwHdwp> deferred;
    user_deferred.each([&](uint32_t d, UserDeferred *) { deferred.push_back(d); });
    for (QwHdwp d : deferred) user_deferred.remove(d);
    user_defer_runs = 0;
    for (UserClass &c : user_classes)
        if (c.live && !c.windows) {
            c.live = false;
            c.name.clear();
        }
    user_create_hook = nullptr;
    user_cbt_hooks.clear();
    user_cursor_count = 0;
    user_focus_listener = nullptr;
    for (int16_t &k : user_key_states) k = 0;
    for (int16_t &k : user_async_key_states) k = 0;
    user_beeps = 0;
    user_cursor_pos = {0, 0};
    qwt_set_double_click_time(0);
    sysclass_reset();
}

// ---- The window interface of loaded libraries ----

#define QWIN_EXPORT extern "C" __attribute__((visibility("default")))

QWIN_EXPORT uint32_t qwin_register_class(const char16_t *name, QwWndProc proc) {
    QwClassInfo info{name, proc, 0, 0};
    return qw_register_class(&info);
}
QWIN_EXPORT QwHwnd qwin_create_window(uint32_t ex_style, const char16_t *class_name, const char16_t *text,
                                      uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                                      QwHwnd parent, uint64_t id) {
    return qw_create_window(ex_style, class_name, text, style, x, y, width, height, parent, id, 0);
}
QWIN_EXPORT int32_t qwin_destroy_window(QwHwnd h) { return qw_destroy_window(h) ? 1 : 0; }
QWIN_EXPORT int32_t qwin_move_window(QwHwnd h, int32_t x, int32_t y, int32_t width, int32_t height) {
    return qw_move_window(h, x, y, width, height, true) ? 1 : 0;
}
QWIN_EXPORT int64_t qwin_def_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return qw_def_window_proc(h, msg, wp, lp);
}
QWIN_EXPORT int32_t qwin_press_key(QwHwnd h, int32_t vk) {
    return qw_input_key(h, true, vk, 0) && qw_input_key(h, false, vk, 0) ? 1 : 0;
}

// The window property store (see winprops.h): a list of windows, most recently used first,
// each with a list of keyed entries, so that the lookups of a message handler (which ask about
// the same few windows again and again) stop at the front. Entries are not reordered by use;
// a new one goes to the front of its window's list.
//
// A node is made by the first store into a window and goes with the window's last entry
// (wprop_remove), with wprop_remove_window (what a window's procedure calls as it is
// destroyed), or in the sweep that the next new node runs after the hook saw a window of its
// thread destroyed. Release routines run only on nonzero values, once per value.
#include "gui/winprops.h"

#include <cerrno>
#include <cstdlib>

#include "err.h"
#include "host/user.h"

WindowPropStore window_props;
void *(*wprop_alloc)(size_t bytes) = malloc;

static const int WPROP_NO_MEMORY = 650;  // the system error of a failed allocation

static void *wprop_new(size_t bytes) {
    void *p = wprop_alloc(bytes);
    if (!p) {
        errno = 0;
        sys_error(WPROP_NO_MEMORY);
    }
    return p;
}

static void wprop_release(WindowPropEntry *e) {
    if (e->release && e->value) e->release(e->value);
}

// Releases and frees a node's entries front to back, then the node.
static void wprop_free_node(WindowPropNode *n) {
    for (WindowPropEntry *e = n->entries, *next; e; e = next) {
        next = e->next;
        wprop_release(e);
        free(e);
    }
    free(n);
}

int64_t wprop_cbt_hook(int32_t code, uint64_t wp, int64_t lp) {
    if (code == HCBT_DESTROYWND) window_props.stale = 1;
    return qw_call_next_hook_ex(window_props.hook, code, wp, lp);
}

void wprop_sweep_dead() {
    if (!window_props.stale) return;
    for (WindowPropNode **link = &window_props.head; *link;) {
        WindowPropNode *n = *link;
        if (qw_is_window((QwHwnd)n->window)) {
            link = &n->next;
            continue;
        }
        *link = n->next;
        wprop_free_node(n);
    }
    window_props.stale = 0;
}

WindowPropNode *wprop_find_window(uint64_t window, int create) {
    WindowPropNode **link = &window_props.head;
    for (; *link; link = &(*link)->next)
        if ((*link)->window == window) {
            WindowPropNode *n = *link;
            *link = n->next;
            n->next = window_props.head;
            window_props.head = n;
            return n;
        }
    if (!create) return nullptr;
    auto *n = static_cast<WindowPropNode *>(wprop_new(sizeof(WindowPropNode)));
    if (!window_props.hook) window_props.hook = qw_set_windows_hook_ex(WH_CBT, wprop_cbt_hook, qw_thread_id());
    // The sweep runs before the new node is linked: it never sees it.
    wprop_sweep_dead();
    *n = WindowPropNode{window, nullptr, window_props.head};
    window_props.head = n;
    return n;
}

WindowPropEntry **wprop_find_key(int32_t key, int create) {
    WindowPropNode *n = window_props.head;
    if (!n) return nullptr;
    for (WindowPropEntry **link = &n->entries; *link; link = &(*link)->next)
        if ((*link)->key == key) return link;
    if (!create) return nullptr;
    auto *e = static_cast<WindowPropEntry *>(wprop_new(sizeof(WindowPropEntry)));
    *e = WindowPropEntry{key, 0, n->entries, nullptr};
    n->entries = e;
    return &n->entries;
}

uint64_t wprop_get(uint64_t window, int32_t key) {
    if (!wprop_find_window(window)) return 0;
    WindowPropEntry **link = wprop_find_key(key);
    return link ? (*link)->value : 0;
}

uint64_t wprop_set(uint64_t window, int32_t key, uint64_t value, WpropRelease release) {
    bool fresh = !wprop_find_window(window);
    WindowPropNode *n = wprop_find_window(window, 1);
    WindowPropEntry **link;
    if (fresh) {
        // Should the entry fail, the node just made must not stay behind.
        auto *e = static_cast<WindowPropEntry *>(wprop_alloc(sizeof(WindowPropEntry)));
        if (!e) {
            window_props.head = n->next;
            free(n);
            errno = 0;
            sys_error(WPROP_NO_MEMORY);
        }
        *e = WindowPropEntry{key, 0, nullptr, nullptr};
        n->entries = e;
        link = &n->entries;
    } else {
        link = wprop_find_key(key, 1);
    }
    WindowPropEntry *e = *link;
    wprop_release(e);
    e->release = release;
    e->value = value;
    return value;
}

static void wprop_free_block(uint64_t value) { free(reinterpret_cast<void *>((uintptr_t)value)); }

void *wprop_set_owned(uint64_t window, int32_t key, void *block) {
    wprop_set(window, key, (uint64_t)(uintptr_t)block, wprop_free_block);
    return block;
}

uint64_t wprop_remove(uint64_t window, int32_t key) {
    WindowPropNode *n = wprop_find_window(window);
    if (!n) return 0;
    WindowPropEntry **link = wprop_find_key(key);
    if (!link) return 0;
    WindowPropEntry *e = *link;
    *link = e->next;
    // The node goes before the release routine runs: a routine that uses the store meets
    // neither the entry nor an empty node.
    if (!n->entries) {
        window_props.head = n->next;
        free(n);
    }
    uint64_t value = e->value;
    wprop_release(e);
    free(e);
    return value;
}

void wprop_remove_window(uint64_t window) {
    if (!wprop_find_window(window)) return;
    WindowPropNode *n = window_props.head;
    window_props.head = n->next;
    wprop_free_node(n);
}

void wprop_clear() {
    while (WindowPropNode *n = window_props.head) {
        window_props.head = n->next;
        wprop_free_node(n);
    }
    if (window_props.hook) qw_unhook_windows_hook_ex(window_props.hook);
    window_props = WindowPropStore{};
}

void gui_attach_hwnd(uint64_t window, int64_t index) { wprop_set(window, WPROP_OBJECT, (uint64_t)index); }

// The window property store (see winprops.h): the windows in most-recently-used order, each
// with a list of keyed entries, so that the lookups of a message handler (which ask about the
// same few windows again and again) stop at the front. The order is two parallel arrays, so a
// lookup scans contiguous handles and moving a window to the front is one short memmove.
// Entries are not reordered by use; a new one goes to the front of its window's list.
//
// A node is made by the first store into a window and goes with the window's last entry
// (wprop_remove), with wprop_remove_window (what a window's procedure calls as it is
// destroyed), or in the sweep that the next new node runs after the hook saw a window of its
// thread destroyed. Release routines run only on nonzero values, once per value.
#include "gui/windows/winprops.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "host/window/user.h"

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

// Releases and frees an entry list front to back.
static void wprop_free_entries(WindowPropEntry *e) {
    for (WindowPropEntry *next; e; e = next) {
        next = e->next;
        wprop_release(e);
        free(e);
    }
}

// The position of the window in the order, count when it has no node. Four handles are
// compared at a time: the scan is what a lookup costs.
static uint32_t wprop_position(uint64_t window) {
    const uint64_t *w = window_props.windows;
    uint32_t n = window_props.count, i = 0;
    for (; i + 4 <= n; i += 4)
        if ((w[i] == window) | (w[i + 1] == window) | (w[i + 2] == window) | (w[i + 3] == window)) break;
    for (; i < n; i++)
        if (w[i] == window) break;
    return i;
}

// Takes the node at position i out of the order (its entries are the caller's).
static void wprop_unlink(uint32_t i) {
    WindowPropStore &s = window_props;
    memmove(s.windows + i, s.windows + i + 1, (s.count - i - 1) * sizeof(uint64_t));
    memmove(s.entries + i, s.entries + i + 1, (s.count - i - 1) * sizeof(WindowPropEntry *));
    s.count--;
}

// Room for one more node: the arrays double (system error 650 when they cannot, unchanged).
static void wprop_reserve() {
    WindowPropStore &s = window_props;
    if (s.count < s.capacity) return;
    uint32_t capacity = s.capacity ? s.capacity * 2 : 64;
    auto *block = static_cast<char *>(wprop_new(capacity * (sizeof(uint64_t) + sizeof(WindowPropEntry *))));
    auto *windows = reinterpret_cast<uint64_t *>(block);
    auto *entries = reinterpret_cast<WindowPropEntry **>(block + capacity * sizeof(uint64_t));
    if (s.count) {
        memcpy(windows, s.windows, s.count * sizeof(uint64_t));
        memcpy(entries, s.entries, s.count * sizeof(WindowPropEntry *));
    }
    free(s.windows);  // the block that holds both arrays
    s.windows = windows;
    s.entries = entries;
    s.capacity = capacity;
}

int64_t wprop_cbt_hook(int32_t code, uint64_t wp, int64_t lp) {
    if (code == HCBT_DESTROYWND) window_props.stale = 1;
    return qw_call_next_hook_ex(window_props.hook, code, wp, lp);
}

void wprop_sweep_dead() {
    if (!window_props.stale) return;
    WindowPropStore &s = window_props;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s.count; i++) {
        if (!qw_is_window((QwHwnd)s.windows[i])) {
            wprop_free_entries(s.entries[i]);
            continue;
        }
        s.windows[kept] = s.windows[i];
        s.entries[kept++] = s.entries[i];
    }
    s.count = kept;
    s.stale = 0;
}

WindowPropEntry **wprop_find_window(uint64_t window, int create) {
    WindowPropStore &s = window_props;
    uint32_t i = wprop_position(window);
    if (i < s.count) {
        if (i > 0) {
            WindowPropEntry *first = s.entries[i];
            memmove(s.windows + 1, s.windows, i * sizeof(uint64_t));
            memmove(s.entries + 1, s.entries, i * sizeof(WindowPropEntry *));
            s.windows[0] = window;
            s.entries[0] = first;
        }
        return &s.entries[0];
    }
    if (!create) return nullptr;
    wprop_reserve();
    if (!s.hook) s.hook = qw_set_windows_hook_ex(WH_CBT, wprop_cbt_hook, qw_thread_id());
    // The sweep runs before the new node is linked: it never sees it.
    wprop_sweep_dead();
    memmove(s.windows + 1, s.windows, s.count * sizeof(uint64_t));
    memmove(s.entries + 1, s.entries, s.count * sizeof(WindowPropEntry *));
    s.windows[0] = window;
    s.entries[0] = nullptr;
    s.count++;
    return &s.entries[0];
}

WindowPropEntry **wprop_find_key(int32_t key, int create) {
    if (!window_props.count) return nullptr;
    WindowPropEntry **head = &window_props.entries[0];
    for (WindowPropEntry **link = head; *link; link = &(*link)->next)
        if ((*link)->key == key) return link;
    if (!create) return nullptr;
    auto *e = static_cast<WindowPropEntry *>(wprop_new(sizeof(WindowPropEntry)));
    *e = WindowPropEntry{key, 0, *head, nullptr};
    *head = e;
    return head;
}

uint64_t wprop_get(uint64_t window, int32_t key) {
    if (!wprop_find_window(window)) return 0;
    WindowPropEntry **link = wprop_find_key(key);
    return link ? (*link)->value : 0;
}

uint64_t wprop_set(uint64_t window, int32_t key, uint64_t value, WpropRelease release) {
    bool fresh = !wprop_find_window(window);
    wprop_find_window(window, 1);
    WindowPropEntry **link;
    if (fresh) {
        // Should the entry fail, the node just made must not stay behind.
        auto *e = static_cast<WindowPropEntry *>(wprop_alloc(sizeof(WindowPropEntry)));
        if (!e) {
            wprop_unlink(0);
            errno = 0;
            sys_error(WPROP_NO_MEMORY);
        }
        *e = WindowPropEntry{key, 0, nullptr, nullptr};
        window_props.entries[0] = e;
        link = &window_props.entries[0];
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
    if (!wprop_find_window(window)) return 0;
    WindowPropEntry **link = wprop_find_key(key);
    if (!link) return 0;
    WindowPropEntry *e = *link;
    *link = e->next;
    // The node goes before the release routine runs: a routine that uses the store meets
    // neither the entry nor an empty node.
    if (!window_props.entries[0]) wprop_unlink(0);
    uint64_t value = e->value;
    wprop_release(e);
    free(e);
    return value;
}

void wprop_remove_window(uint64_t window) {
    if (!wprop_find_window(window)) return;
    WindowPropEntry *first = window_props.entries[0];
    wprop_unlink(0);
    wprop_free_entries(first);
}

void wprop_clear() {
    while (window_props.count) wprop_remove_window(window_props.windows[0]);
    if (window_props.hook) qw_unhook_windows_hook_ex(window_props.hook);
    free(window_props.windows);
    window_props = WindowPropStore{};
}

void gui_attach_hwnd(uint64_t window, int64_t index) { wprop_set(window, WPROP_OBJECT, (uint64_t)index); }

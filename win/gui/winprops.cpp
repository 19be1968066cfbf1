// The window property store (see winprops.h): a list of windows, most recently used first,
// each with a small array of keys, so that the lookups of a message handler (which ask about
// the same few windows again and again) stop at the front.
#include "gui/winprops.h"

#include <cstring>

#include "memory/ws.h"

WindowPropStore window_props;

WindowPropNode *wprop_find_window(uint64_t window) {
    for (WindowPropNode *n = window_props.first; n; n = n->next)
        if (n->window == window) return n;
    return nullptr;
}

WindowProp *wprop_find_key(WindowPropNode *node, int32_t key) {
    for (int32_t i = 0; node && i < node->count; i++)
        if (node->props[i].key == key) return &node->props[i];
    return nullptr;
}

// The window's node moved to the front (made there when missing and make is set), or null.
static WindowPropNode *to_front(uint64_t window, bool make) {
    WindowPropNode **link = &window_props.first;
    for (; *link; link = &(*link)->next)
        if ((*link)->window == window) break;
    WindowPropNode *n = *link;
    if (n) {
        *link = n->next;
    } else {
        if (!make) return nullptr;
        n = static_cast<WindowPropNode *>(pm_alloc(sizeof *n, "winprops", 1));
        *n = WindowPropNode{window, nullptr, 0, 0, nullptr};
    }
    n->next = window_props.first;
    window_props.first = n;
    return n;
}

uint64_t wprop_get(uint64_t window, int32_t key) {
    WindowProp *p = wprop_find_key(to_front(window, false), key);
    return p ? p->value : 0;
}

void wprop_set(uint64_t window, int32_t key, uint64_t value) {
    WindowPropNode *n = to_front(window, true);
    if (WindowProp *p = wprop_find_key(n, key)) {
        p->value = value;
        return;
    }
    if (n->count == n->capacity) {
        int32_t cap = n->capacity ? n->capacity * 2 : 4;
        n->props = static_cast<WindowProp *>(pm_realloc(n->props, sizeof(WindowProp) * cap, "winprops", 2));
        n->capacity = cap;
    }
    n->props[n->count++] = WindowProp{key, value};
}

static void free_node(WindowPropNode *n) {
    pm_free(n->props);
    pm_free(n);
}

uint64_t wprop_remove(uint64_t window, int32_t key) {
    WindowPropNode *n = wprop_find_window(window);
    WindowProp *p = wprop_find_key(n, key);
    if (!p) return 0;
    uint64_t old = p->value;
    *p = n->props[--n->count];
    if (n->count == 0) {
        for (WindowPropNode **link = &window_props.first; *link; link = &(*link)->next)
            if (*link == n) {
                *link = n->next;
                break;
            }
        free_node(n);
    }
    return old;
}

void wprop_clear() {
    for (WindowPropNode *n = window_props.first, *next; n; n = next) {
        next = n->next;
        free_node(n);
    }
    window_props.first = nullptr;
}

// Split layout trees: the host record, the nodes, their geometry, moves with pushing, the host's
// requests, the docking hit test and saved layouts (see splittree.h).
#include "controls/splittree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config.h"
#include "controls/splitbar.h"
#include "gui/windows/winprops.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"

// ---- The host record ----

SplitHost *split_host_of(QwHwnd host) {
    return host ? reinterpret_cast<SplitHost *>(wprop_get(host, WPROP_SPLITTER_AREAS)) : nullptr;
}

static SplitNode *splittree_root_of(const SplitNode *node) {
    while (node && node->parent) node = node->parent;
    return const_cast<SplitNode *>(node);
}

QwHwnd split_host_window(const SplitNode *node) {
    const SplitNode *root = splittree_root_of(node);
    return root ? (QwHwnd)root->content : 0;
}

static SplitHost *splittree_host(const SplitNode *node) { return split_host_of(split_host_window(node)); }

static bool splittree_is_pane(const SplitNode *n) { return n && !n->first; }

static SplitNode *splittree_new_node() { return static_cast<SplitNode *>(calloc(1, sizeof(SplitNode))); }

// Frees a subtree; its bar windows are destroyed.
static void splittree_free(SplitNode *n) {
    if (!n) return;
    splittree_free(n->first);
    splittree_free(n->second);
    if (n->bar && qw_is_window((QwHwnd)n->bar)) {
        wprop_remove(n->bar, WPROP_SPLIT_NODE);
        qw_destroy_window((QwHwnd)n->bar);
    }
    free(n);
}

static void splittree_release_host(uint64_t value) {
    SplitHost *h = reinterpret_cast<SplitHost *>(value);
    splittree_free(h->root);
    free(h);
}

const SplitterAreas *splitter_areas(QwHwnd host) {
    SplitHost *h = split_host_of(host);
    return h && h->areas.count ? &h->areas : nullptr;
}

void splitter_clip(const QwRect *area, QwRect *rect) {
    bool across = area->top <= rect->top && area->bottom >= rect->bottom;  // a vertical band
    bool down = area->left <= rect->left && area->right >= rect->right;    // a horizontal band
    if (across && area->left < rect->right && area->right > rect->left) {
        if (area->left - rect->left > rect->right - area->right) rect->right = area->left;
        else rect->left = area->right;
    } else if (down && area->top < rect->bottom && area->bottom > rect->top) {
        if (area->top - rect->top > rect->bottom - area->bottom) rect->bottom = area->top;
        else rect->top = area->bottom;
    }
}

int splitter_install(QwHwnd host) {
    if (!host || !qw_is_window(host) || split_host_of(host)) return 0;
    SplitHost *h = static_cast<SplitHost *>(calloc(1, sizeof(SplitHost)));
    SplitNode *root = splittree_new_node();
    if (!h || !root) {
        free(h);
        free(root);
        return 0;
    }
    root->content = host;
    root->width = -1;
    root->max_size = SPLIT_NO_MAX;
    h->window = host;
    h->root = root;
    qw_get_client_rect(host, &h->last_client);
    h->minimised = qw_is_iconic(host);
    wprop_set(host, WPROP_SPLITTER_AREAS, (uint64_t)h, splittree_release_host);
    wprop_set(host, WPROP_SPLIT_OLD_PROC, (uint64_t)qw_get_window_long(host, GWL_WNDPROC));
    qw_set_window_long(host, GWL_WNDPROC, (int64_t)split_host_proc);
    return 1;
}

void split_uninstall(QwHwnd host) {
    if (!split_host_of(host)) return;
    QwWndProc old = (QwWndProc)wprop_remove(host, WPROP_SPLIT_OLD_PROC);
    if (old && (QwWndProc)qw_get_window_long(host, GWL_WNDPROC) == split_host_proc)
        qw_set_window_long(host, GWL_WNDPROC, (int64_t)old);
    wprop_remove(host, WPROP_SPLIT_LISTS);
    wprop_remove(host, WPROP_SPLITTER_AREAS);  // frees the nodes and the bars
}

bool split_has_splits(QwHwnd host) {
    SplitHost *h = split_host_of(host);
    return h && h->root && h->root->first;
}

// ---- Visiting ----

// Visits a subtree in the tree's order: first subtree, second subtree, node.
template <typename F>
static void splittree_visit(SplitNode *n, F &&f) {
    if (!n) return;
    splittree_visit(n->first, f);
    splittree_visit(n->second, f);
    f(n);
}

static SplitNode *splittree_find_content(SplitNode *n, uint64_t window) {
    if (!n) return nullptr;
    if (splittree_is_pane(n)) return n->content == window && n->parent ? n : nullptr;
    SplitNode *found = splittree_find_content(n->first, window);
    return found ? found : splittree_find_content(n->second, window);
}

SplitNode *split_pane_of(QwHwnd host, QwHwnd window) {
    SplitHost *h = split_host_of(host);
    return h && window ? splittree_find_content(h->root, window) : nullptr;
}

// ---- Geometry ----

QwRect split_host_area(SplitHost *h) {
    QwRect r{0, 0, 0, 0};
    if (!h) return r;
    qw_get_client_rect(h->window, &r);
    if (!h->asking_area) {
        h->asking_area = 1;
        qw_send(h->window, SPLIT_NOTE_AREA, 0, (int64_t)&r);
        h->asking_area = 0;
    }
    return r;
}

int32_t split_bar_width(const SplitNode *n) {
    if (!n || !n->first) return 0;
    if (n->width == -2) return qw_get_system_metrics(SM_CXFRAME);
    if (n->width == -1) return 3;
    return n->width < 0 ? 0 : n->width;
}

static bool splittree_vertical(const SplitNode *n) { return n->flags & SPLIT_VERTICAL; }
static int32_t splittree_near(const QwRect &r, bool vertical) { return vertical ? r.left : r.top; }
static int32_t splittree_far(const QwRect &r, bool vertical) { return vertical ? r.right : r.bottom; }
static int32_t splittree_min(const SplitNode *n) { return n && (n->flags & SPLIT_HAS_MIN) ? n->min_size : 0; }
static int32_t splittree_max(const SplitNode *n) {
    return n && (n->flags & SPLIT_HAS_MAX) ? n->max_size : SPLIT_NO_MAX;
}

// The host area a conversion of far-edge positions uses (the previous one while the bar lists of
// a host resize are sorted).
static const QwRect *splittree_area_override;

static QwRect splittree_area(const SplitNode *n) {
    if (splittree_area_override) return *splittree_area_override;
    return split_host_area(splittree_host(n));
}

// The stored position as a host coordinate, and back.
static int32_t splittree_stored_to_coord(const SplitNode *n, int32_t stored) {
    if (!(n->flags & SPLIT_FAR_EDGE)) return stored;
    return splittree_far(splittree_area(n), splittree_vertical(n)) - stored;
}
static int32_t splittree_coord_to_stored(const SplitNode *n, int32_t a) {
    if (!(n->flags & SPLIT_FAR_EDGE)) return a;
    return splittree_far(splittree_area(n), splittree_vertical(n)) - a;
}

QwRect split_node_rect(const SplitNode *n) {
    if (!n) return QwRect{0, 0, 0, 0};
    if (!n->parent) return splittree_area(n);
    QwRect r = split_node_rect(n->parent);
    const SplitNode *p = n->parent;
    int32_t a = split_position(p), w = split_bar_width(p);
    int32_t end = a - w / 2;
    bool v = splittree_vertical(p);
    if (n == p->first) (v ? r.right : r.bottom) = end;
    else (v ? r.left : r.top) = end + w;
    return r;
}

int32_t split_position(const SplitNode *n) {
    if (!n) return 0;
    if (!(n->flags & SPLIT_PINS)) return splittree_stored_to_coord(n, n->position);
    QwRect r = split_node_rect(n);
    bool v = splittree_vertical(n);
    int32_t near = splittree_near(r, v), far = splittree_far(r, v), w = split_bar_width(n), odd = w & 1;
    if (n->flags & SPLIT_PIN_NEAR) {
        int32_t a = near + splittree_min(n->first) + w / 2 + odd;
        if (far - (a - w / 2 + w) > splittree_max(n->second)) a = far - w / 2 - splittree_max(n->second);
        return a;
    }
    int32_t a = far - w / 2 - splittree_min(n->second) - odd;
    if (a - w / 2 - near > splittree_max(n->first)) a = near + w / 2 + splittree_max(n->first);
    return a;
}

QwRect split_bar_rect(const SplitNode *n) {
    QwRect r = split_node_rect(n);
    int32_t a = split_position(n), w = split_bar_width(n);
    if (splittree_vertical(n)) r.left = a - w / 2, r.right = r.left + w;
    else r.top = a - w / 2, r.bottom = r.top + w;
    return r;
}

// The bars' areas for the Splitter creator, in the order the bars came (a bar that went leaves
// the list, a new one goes to its end; 16 at most).
static void splittree_sync_areas(SplitHost *h) {
    if (!h) return;
    std::vector<SplitNode *> bars;
    splittree_visit(h->root, [&](SplitNode *n) {
        if (n->bar) bars.push_back(n);
    });
    SplitterAreas &a = h->areas;
    int32_t kept = 0;
    for (int32_t i = 0; i < a.count; i++) {
        auto it = std::find_if(bars.begin(), bars.end(), [&](SplitNode *n) { return (QwHwnd)n->bar == a.bar[i]; });
        if (it == bars.end()) continue;
        a.bar[kept] = a.bar[i];
        a.area[kept++] = split_bar_rect(*it);
        bars.erase(it);
    }
    a.count = kept;
    for (SplitNode *n : bars) {
        if (a.count == SPLITTER_AREAS_MAX) break;
        a.area[a.count] = split_bar_rect(n);
        a.bar[a.count++] = (QwHwnd)n->bar;
    }
}

static void splittree_place(SplitNode *n, const QwRect &r) {
    if (splittree_is_pane(n)) {
        if (n->content && n->parent && qw_is_window((QwHwnd)n->content)) {
            uint32_t z = n->parent->flags & SPLIT_NOZORDER ? SWP_NOZORDER : 0;
            qw_set_window_pos((QwHwnd)n->content, 0, r.left, r.top, qw_rect_width(r), qw_rect_height(r),
                              z | SWP_NOACTIVATE);
            qw_update_window((QwHwnd)n->content);
        }
        return;
    }
    QwRect first = r, second = r, bar = r;
    int32_t a = split_position(n), w = split_bar_width(n);
    if (splittree_vertical(n)) {
        first.right = a - w / 2, second.left = first.right + w;
        bar.left = first.right, bar.right = second.left;
    } else {
        first.bottom = a - w / 2, second.top = first.bottom + w;
        bar.top = first.bottom, bar.bottom = second.top;
    }
    splittree_place(n->second, second);
    splittree_place(n->first, first);
    if (n->bar && qw_is_window((QwHwnd)n->bar)) {
        qw_set_window_pos((QwHwnd)n->bar, 0, bar.left, bar.top, qw_rect_width(bar), qw_rect_height(bar),
                          SWP_NOZORDER | SWP_NOACTIVATE);
        qw_invalidate_rect((QwHwnd)n->bar, nullptr, true);
        qw_update_window((QwHwnd)n->bar);
    }
}

void split_layout(SplitNode *n) {
    if (!n) return;
    splittree_place(n, split_node_rect(n));
    splittree_sync_areas(splittree_host(n));
}

// ---- The sorted bar lists ----

const int SPLIT_LIST_MAX = 64;
struct SplitLists {
    SplitNode *bars[2][SPLIT_LIST_MAX];  // [0] horizontal, [1] vertical, by effective position
    int32_t count[2];
    int32_t users;
};

static SplitLists *splittree_lists(QwHwnd host) {
    return reinterpret_cast<SplitLists *>(wprop_get(host, WPROP_SPLIT_LISTS));
}

static void splittree_lists_insert(SplitLists *l, SplitNode *n) {
    int k = splittree_vertical(n) ? 1 : 0;
    int32_t a = split_position(n), i = l->count[k];
    if (i == SPLIT_LIST_MAX) {
        if (split_position(l->bars[k][i - 1]) <= a) return;  // a full list drops its last entry
        i--;
    } else {
        l->count[k]++;
    }
    while (i > 0 && split_position(l->bars[k][i - 1]) > a) l->bars[k][i] = l->bars[k][i - 1], i--;
    l->bars[k][i] = n;
}

void split_lists_begin(QwHwnd host) {
    SplitHost *h = split_host_of(host);
    if (!h) return;
    if (SplitLists *l = splittree_lists(host)) {
        l->users++;
        return;
    }
    SplitLists *l = static_cast<SplitLists *>(calloc(1, sizeof(SplitLists)));
    if (!l) return;
    l->users = 1;
    splittree_visit(h->root, [&](SplitNode *n) {
        if (n->bar) splittree_lists_insert(l, n);
    });
    wprop_set_owned(host, WPROP_SPLIT_LISTS, l);
}

void split_lists_end(QwHwnd host) {
    SplitLists *l = splittree_lists(host);
    if (l && --l->users <= 0) wprop_remove(host, WPROP_SPLIT_LISTS);
}

// Whether two parallel bars overlap across the other axis.
static bool splittree_overlap(const SplitNode *a, const SplitNode *b) {
    QwRect x = split_bar_rect(a), y = split_bar_rect(b);
    if (splittree_vertical(a)) return x.top < y.bottom && y.top < x.bottom;
    return x.left < y.right && y.left < x.right;
}

// The nearest overlapping bar before (step -1) or after (step 1) the node in its list.
static SplitNode *splittree_neighbour(SplitLists *l, SplitNode *n, int step) {
    int k = splittree_vertical(n) ? 1 : 0;
    int32_t at = -1;
    for (int32_t i = 0; i < l->count[k]; i++)
        if (l->bars[k][i] == n) at = i;
    if (at < 0) return nullptr;
    for (int32_t i = at + step; i >= 0 && i < l->count[k]; i += step)
        if (splittree_overlap(l->bars[k][i], n)) return l->bars[k][i];
    return nullptr;
}

// The gap between a bar and the bar beyond it on its near side (near true) or far side.
static int32_t splittree_gap(const SplitNode *n, const SplitNode *other, bool near) {
    int32_t pane = near ? std::max(splittree_min(n->first), splittree_min(other->second))
                        : std::max(splittree_min(n->second), splittree_min(other->first));
    return pane + split_bar_width(n) / 2 + split_bar_width(other) / 2;
}

static void splittree_store(SplitNode *n, int32_t a) {
    if (!(n->flags & SPLIT_PINS)) n->position = splittree_coord_to_stored(n, a);
}

// A pushed split goes back to where it was before it was pushed.
static void splittree_return(SplitNode *r) {
    r->flags &= ~SPLIT_PUSHES;
    r->pushed_from_near = r->pushed_from_far = nullptr;
    r->position = r->saved_position;
    split_layout(r);
}

static void splittree_push_to(SplitNode *q, SplitNode *pusher, int32_t a, bool towards_near) {
    if (q->flags & SPLIT_MOVING) return;
    if (!(q->flags & SPLIT_PUSHES)) q->saved_position = q->position;
    q->flags |= towards_near ? SPLIT_PUSHED_NEAR : SPLIT_PUSHED_FAR;
    (towards_near ? q->pushed_from_far : q->pushed_from_near) = pusher;
    split_move(q, a, SPLIT_MOVE_PUSHED, 0);
}

// The neighbours of a split moving from old_a to a pushed out of its way or let back.
static void splittree_push(SplitNode *n, int32_t old_a, int32_t a, bool started) {
    SplitLists *l = splittree_lists(split_host_window(n));
    if (!l || a == old_a) return;
    bool to_near = a < old_a;
    SplitNode *q = splittree_neighbour(l, n, to_near ? -1 : 1);   // the bar ahead
    SplitNode *r = splittree_neighbour(l, n, to_near ? 1 : -1);   // the bar behind
    bool pushed_ahead = false;
    if (q) {
        int32_t gap = splittree_gap(n, q, to_near), qa = split_position(q);
        if (to_near ? a - qa < gap : qa - a < gap) {
            bool was = q->flags & SPLIT_MOVING;
            splittree_push_to(q, n, to_near ? a - gap : a + gap, to_near);
            pushed_ahead = !was;
        }
    }
    if (r && !(r->flags & SPLIT_MOVING)) {
        bool by_us = to_near ? (r->flags & SPLIT_PUSHED_FAR) && r->pushed_from_near == n
                             : (r->flags & SPLIT_PUSHED_NEAR) && r->pushed_from_far == n;
        if (by_us) {
            int32_t gap = splittree_gap(n, r, !to_near);
            int32_t saved = splittree_stored_to_coord(r, r->saved_position);
            if (pushed_ahead && started) {
                r->flags &= ~SPLIT_PUSHES;
                r->pushed_from_near = r->pushed_from_far = nullptr;
            } else if (to_near ? a < saved - gap : a > saved + gap) {
                splittree_return(r);
            } else {
                split_move(r, to_near ? a + gap : a - gap, SPLIT_MOVE_PUSHED, 0);
            }
        }
    }
}

static void splittree_note_pins(SplitNode *n, uint32_t old_flags) {
    if ((old_flags & SPLIT_PINS) == (n->flags & SPLIT_PINS)) return;
    for (SplitNode *c : {n->first, n->second})
        if (c && c->content) qw_send((QwHwnd)c->content, SPLIT_NOTE_PINS, old_flags, n->flags);
}

void split_move(SplitNode *n, int32_t a, int mode, uint32_t clear) {
    if (!n || !n->first || (n->flags & SPLIT_MOVING)) return;
    QwHwnd host = split_host_window(n);
    uint32_t old_flags = n->flags;
    int32_t old_a = split_position(n);
    n->flags &= ~(clear | SPLIT_PINS);
    int32_t w = split_bar_width(n), m = w / 2 + (w & 1);
    if (mode != SPLIT_MOVE_PUSHED) {
        QwRect r = split_node_rect(n);
        bool v = splittree_vertical(n);
        int32_t near = splittree_near(r, v), far = splittree_far(r, v);
        int32_t min1 = splittree_min(n->first), max1 = splittree_max(n->first);
        int32_t min2 = splittree_min(n->second), max2 = splittree_max(n->second);
        if (near >= a - m - min1) a = near + m + min1, n->flags |= SPLIT_PIN_NEAR;
        else if (a - m - near > max1) a = near + m + max1, n->flags |= SPLIT_PIN_FAR;
        if (a + m + min2 >= far) a = far - m - min2, n->flags = (n->flags & ~SPLIT_PINS) | SPLIT_PIN_FAR;
        else if (far - a - m > max2) a = far - m - max2, n->flags = (n->flags & ~SPLIT_PINS) | SPLIT_PIN_NEAR;
    }
    SplitMoveNote note{n->id, a, mode};
    qw_send(host, SPLIT_NOTE_MOVING, (uint64_t)(uint32_t)n->id, (int64_t)&note);
    split_lists_begin(host);
    n->flags |= SPLIT_MOVING;
    // Stored first (a pinned split keeps its stored place), so that the pushed neighbours
    // measure against the new one.
    splittree_store(n, a);
    splittree_push(n, old_a, split_position(n), mode != SPLIT_MOVE_PUSHED);
    n->flags &= ~SPLIT_MOVING;
    split_lists_end(host);
    split_layout(n);
    note.position = split_position(n);
    qw_send(host, SPLIT_NOTE_MOVED, (uint64_t)(uint32_t)n->id, (int64_t)&note);
    splittree_note_pins(n, old_flags);
}

void split_set_position(SplitNode *n, int32_t a, bool unpin) {
    if (!n || !n->first) return;
    if (unpin) n->flags &= ~SPLIT_PINS;
    QwHwnd host = split_host_window(n);
    int32_t old_a = split_position(n);
    split_lists_begin(host);
    n->flags |= SPLIT_MOVING;
    splittree_store(n, a);
    splittree_push(n, old_a, split_position(n), true);
    n->flags &= ~SPLIT_MOVING;
    split_lists_end(host);
    n->flags &= ~SPLIT_PUSHES;
    n->pushed_from_near = n->pushed_from_far = nullptr;
    split_layout(n);
}

void split_set_flags(SplitNode *n, uint32_t flags, bool layout) {
    if (!n) return;
    n->flags = flags;
    if (QwHwnd bar = (QwHwnd)n->bar) {
        qw_show_window(bar, flags & SPLIT_HIDDEN ? SW_HIDE : SW_SHOWNA);
        qw_enable_window(bar, !(flags & SPLIT_DISABLED));
    }
    if (layout) split_layout(n);
}

void split_pin(SplitNode *n, uint32_t state) {
    if (!n || !n->first) return;
    uint32_t old_flags = n->flags;
    if (state == SPLIT_PIN_NEAR || state == SPLIT_PIN_FAR) {
        uint32_t now = n->flags & SPLIT_PINS;
        if (state == SPLIT_PIN_NEAR) n->saved_pins = (n->saved_pins & 0xFFFF0000u) | now;
        else n->saved_pins = (n->saved_pins & 0xFFFFu) | now << 16;
        n->flags = (n->flags & ~SPLIT_PINS) | state;
        split_set_flags(n, n->flags, true);
        splittree_note_pins(n, old_flags);
        return;
    }
    // Unpinned: back to the pin recorded for the side it is pinned to, and to the place the bar
    // had before the pin (a pinned split keeps that place as its stored position).
    uint32_t recorded = n->flags & SPLIT_PIN_FAR ? n->saved_pins >> 16 : n->saved_pins & 0xFFFFu;
    n->flags &= ~SPLIT_PINS;
    int32_t a = split_position(n);
    n->flags |= recorded & SPLIT_PINS;
    split_set_flags(n, n->flags, false);
    split_move(n, a, SPLIT_MOVE_FINAL, 0);
}

void split_relayout_all(SplitHost *h) {
    if (!h || !h->root) return;
    QwRect now = split_host_area(h), before = h->last_client;
    if (h->root->first && (now.right != before.right || now.bottom != before.bottom || now.left != before.left ||
                           now.top != before.top)) {
        // The lists ordered by the places the bars had before; then each bar measured from the
        // far edge moves with it, pushing or letting back its neighbours.
        splittree_area_override = &before;
        split_lists_begin(h->window);
        splittree_area_override = nullptr;
        std::vector<SplitNode *> splits;
        splittree_visit(h->root, [&](SplitNode *n) {
            if (n->bar) splits.push_back(n);
        });
        for (SplitNode *n : splits) {
            if (n->flags & SPLIT_PINS) continue;
            bool v = splittree_vertical(n);
            int32_t moved = n->flags & SPLIT_FAR_EDGE ? splittree_far(now, v) - splittree_far(before, v)
                                                      : splittree_near(now, v) - splittree_near(before, v);
            if (!moved) continue;
            int32_t a = split_position(n), old_a = a - moved;
            n->flags |= SPLIT_MOVING;
            splittree_push(n, old_a, a, true);
            n->flags &= ~SPLIT_MOVING;
        }
        split_lists_end(h->window);
    }
    h->last_client = now;
    split_layout(h->root);
}

void split_reread_positions(SplitHost *h) {
    if (!h) return;
    splittree_visit(h->root, [&](SplitNode *n) {
        if (!n->bar || (n->flags & SPLIT_PINS)) return;
        QwRect r{};
        qw_get_window_rect((QwHwnd)n->bar, &r);
        QwPoint p{r.left, r.top};
        qw_screen_to_client(h->window, &p);
        splittree_store(n, (splittree_vertical(n) ? p.x : p.y) + split_bar_width(n) / 2);
    });
}

// ---- Adding and removing ----

static SplitNode *splittree_pane_at(SplitNode *n, QwPoint p) {
    if (!n) return nullptr;
    if (splittree_is_pane(n)) {
        QwRect r = split_node_rect(n);
        return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom ? n : nullptr;
    }
    SplitNode *in_second = splittree_pane_at(n->second, p);
    SplitNode *in_first = splittree_pane_at(n->first, p);
    return in_second ? in_second : in_first;
}

// The visible child of the host under a point that may fill a new pane.
static QwHwnd splittree_window_at(QwHwnd host, QwPoint p, uint64_t other) {
    QwHwnd w = qw_child_window_from_point_ex(host, p, CWP_SKIPINVISIBLE);
    if (!w || w == host) return 0;
    QwHwnd o = (QwHwnd)other;
    if (o && (w == o || qw_is_child(w, o) || qw_get_parent(o) == w)) return 0;
    return w;
}

static void splittree_note_changed(SplitNode *n, bool post) {
    if (!n || !n->content || !n->parent) return;
    if (post) qw_post((QwHwnd)n->content, SPLIT_NOTE_CHANGED, 0, 0);
    else qw_send((QwHwnd)n->content, SPLIT_NOTE_CHANGED, 0, 0);
}

QwHwnd split_add(QwHwnd host, const SplitterRequest *q) {
    SplitHost *h = split_host_of(host);
    if (!h || !q) return 0;
    QwPoint p{q->x, q->y};
    SplitNode *pane = splittree_pane_at(h->root->first ? h->root : nullptr, p);
    if (!pane) pane = h->root->first ? nullptr : h->root;
    if (!pane) pane = h->root;
    if (!splittree_is_pane(pane)) return 0;
    bool under1 = q->window1 == -1, under2 = q->window2 == -1;
    uint64_t w1 = under1 ? 0 : (uint64_t)q->window1, w2 = under2 ? 0 : (uint64_t)q->window2;
    if (under1) w1 = splittree_window_at(host, p, w2);
    if (under2) w2 = splittree_window_at(host, p, w1);
    SplitNode *first = splittree_new_node(), *second = splittree_new_node();
    if (!first || !second) {
        free(first);
        free(second);
        return 0;
    }
    for (SplitNode *c : {first, second}) {
        c->parent = pane;
        c->width = -1;
        c->max_size = SPLIT_NO_MAX;
    }
    first->content = w1, second->content = w2;
    for (SplitNode *c : {under1 ? first : nullptr, under2 ? second : nullptr}) {
        if (!c) continue;
        c->flags |= pane->flags & (SPLIT_HAS_MIN | SPLIT_HAS_MAX);
        c->min_size = pane->min_size, c->max_size = pane->max_size;
    }
    SplitNode saved = *pane;
    pane->first = first, pane->second = second;
    if (pane->parent) pane->content = 0;
    pane->flags = q->flags & ~(SPLIT_PINS | SPLIT_PUSHES | SPLIT_MOVING | SPLIT_HAS_MIN | SPLIT_HAS_MAX | SPLIT_SECOND_PANE);
    if (q->min_size > 0) pane->flags |= SPLIT_HAS_MIN;
    pane->min_size = q->min_size > 0 ? q->min_size : 0;
    pane->max_size = SPLIT_NO_MAX;
    pane->width = q->thickness;
    pane->id = q->object;
    int32_t a = pane->flags & SPLIT_VERTICAL ? q->x : q->y;
    pane->position = splittree_coord_to_stored(pane, a);
    QwHwnd bar = split_bar_create(host, pane);
    if (!bar) {
        free(first);
        free(second);
        *pane = saved;
        return 0;
    }
    pane->bar = bar;
    splittree_note_changed(first, false);
    splittree_note_changed(second, false);
    split_layout(pane);
    return bar;
}

// The split of a pane takes over its sibling (children, window, bar, position, flags, sizes);
// the pane goes.
static void splittree_collapse(SplitNode *pane) {
    SplitNode *s = pane->parent;
    SplitNode *sib = pane == s->first ? s->second : s->first;
    if (s->bar && qw_is_window((QwHwnd)s->bar)) {
        wprop_remove(s->bar, WPROP_SPLIT_NODE);
        qw_destroy_window((QwHwnd)s->bar);
    }
    SplitNode *grand = s->parent;
    s->first = sib->first, s->second = sib->second;
    if (s->parent) s->content = sib->content;
    s->bar = sib->bar;
    s->width = sib->width, s->position = sib->position, s->flags = sib->flags, s->colour = sib->colour;
    s->id = sib->id, s->min_size = sib->min_size, s->max_size = sib->max_size;
    s->saved_position = sib->saved_position, s->saved_pins = sib->saved_pins;
    s->pushed_from_near = s->pushed_from_far = nullptr;
    if (s->first) s->first->parent = s;
    if (s->second) s->second->parent = s;
    if (s->bar) wprop_set(s->bar, WPROP_SPLIT_NODE, (uint64_t)s);
    // Links of other splits' push marks to the sibling go with it.
    splittree_visit(splittree_root_of(s), [&](SplitNode *n) {
        if (n->pushed_from_near == sib) n->pushed_from_near = s;
        if (n->pushed_from_far == sib) n->pushed_from_far = s;
    });
    sib->first = sib->second = nullptr, sib->bar = 0;
    free(sib);
    splittree_free(pane);
    if (grand) {
        splittree_note_changed(grand->first, true);
        splittree_note_changed(grand->second, true);
    } else {
        splittree_note_changed(s, true);
    }
}

int split_remove_pane(QwHwnd host, QwHwnd window) {
    SplitHost *h = split_host_of(host);
    SplitNode *pane = split_pane_of(host, window);
    if (!h || !pane) return 0;
    splittree_collapse(pane);
    split_layout(h->root);
    return 1;
}

void split_remove_bar(SplitNode *n) {
    if (!n || !n->first) return;
    SplitHost *h = splittree_host(n);
    if (!n->parent) {
        splittree_free(n->first);
        splittree_free(n->second);
        if (n->bar && qw_is_window((QwHwnd)n->bar)) {
            wprop_remove(n->bar, WPROP_SPLIT_NODE);
            qw_destroy_window((QwHwnd)n->bar);
        }
        n->first = n->second = nullptr, n->bar = 0;
        n->flags = 0;
    } else {
        splittree_collapse(n);
    }
    if (h) split_layout(h->root);
}

void split_remove_one(SplitNode *n) {
    if (!n || !n->first) return;
    SplitHost *h = splittree_host(n);
    if (splittree_is_pane(n->second)) splittree_collapse(n->second);
    else if (splittree_is_pane(n->first)) splittree_collapse(n->first);
    else return split_remove_bar(n);
    if (h) split_layout(h->root);
}

// ---- Docking ----

static int32_t splittree_hit_size() {
    static int32_t size = 0;
    if (!size) {
        const char16_t *text = config_get(u"DockerHitSize");
        int64_t v = text && *text ? config_decimal(text, nullptr) : 0;
        size = v > 0 && v < 10000 ? (int32_t)v : 30;
    }
    return size;
}

int dock_hit_test(QwHwnd host, SplitDockRequest *q, QwHwnd dragged) {
    SplitHost *h = split_host_of(host);
    if (!h || !q) return 0;
    QwPoint p = q->point;
    qw_screen_to_client(host, &p);
    // The dragged window's own pane is taken out while testing: its split stands for the sibling.
    SplitNode *own = split_pane_of(host, dragged), *s = own ? own->parent : nullptr, kept{};
    SplitNode *sib = s ? (own == s->first ? s->second : s->first) : nullptr;
    if (s) {
        kept = *s;
        s->first = sib->first, s->second = sib->second, s->position = sib->position, s->flags = sib->flags;
        s->width = sib->width;
        if (s->parent) s->content = sib->content;
        if (s->first) s->first->parent = s, s->second->parent = s;
    }
    SplitNode *pane = splittree_pane_at(h->root, p);
    if (!pane && !h->root->first) pane = h->root;
    int code = -1, found = 0;
    if (pane) {
        QwRect r = split_node_rect(pane);
        int32_t hs = splittree_hit_size();
        bool deep = p.x > r.left + hs && p.x < r.right - hs && p.y > r.top + hs && p.y < r.bottom - hs;
        double W = qw_rect_width(r), H = qw_rect_height(r), l = p.x - r.left;
        if (!deep && W > 0 && H > 0) {
            double t = l / W * H + r.top, u = (1 - l / W) * H + r.top;
            if (l < W / 2) code = p.y < t ? 3 : p.y > u ? 9 : 6;
            else code = p.y < u ? 3 : p.y > t ? 9 : 12;
            const SplitNode *ps = pane->parent;
            bool v = ps && splittree_vertical(ps);
            uint32_t pins = ps && ps->id != (int32_t)0x80000800 ? ps->flags & SPLIT_PINS : 0;
            bool refused = (code == 3 && !v && (pins & SPLIT_PIN_NEAR)) || (code == 6 && v && (pins & SPLIT_PIN_NEAR)) ||
                           (code == 9 && !v && (pins & SPLIT_PIN_FAR)) || (code == 12 && v && (pins & SPLIT_PIN_FAR));
            found = !refused;
            if (refused) code = -1;
        }
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_client_to_screen(host, &a);
        qw_client_to_screen(host, &b);
        q->pane = QwRect{a.x, a.y, b.x, b.y};
    }
    q->code = code;
    if (s) {
        SplitNode *first = kept.first, *second = kept.second;
        *s = kept;
        first->parent = s, second->parent = s;
        if (sib->first) sib->first->parent = sib, sib->second->parent = sib;
    }
    return found;
}

// ---- Saved layouts ----

std::string split_save(QwHwnd host) {
    SplitHost *h = split_host_of(host);
    if (!h || !h->root->first) return std::string();
    std::vector<SplitNode *> order;
    splittree_visit(h->root, [&](SplitNode *n) { order.push_back(n); });
    auto number = [&](const SplitNode *n) -> int64_t {
        if (!n) return -1;
        return std::find(order.begin(), order.end(), n) - order.begin();
    };
    std::string out(8 + order.size() * sizeof(SplitNode), '\0');
    int32_t head[2] = {(int32_t)order.size(), SPLIT_RECORD_SIZE};
    memcpy(&out[0], head, 8);
    for (size_t i = 0; i < order.size(); i++) {
        SplitNode rec = *order[i];
        int64_t links[3] = {number(rec.parent), number(rec.first), number(rec.second)};
        memcpy(&rec, links, sizeof links);
        bool pane = splittree_is_pane(order[i]) && order[i]->parent;
        rec.content = pane && order[i]->content ? (uint64_t)qw_send((QwHwnd)order[i]->content, SPLIT_MSG_IDENTITY, 0, 0) : 0;
        rec.bar = 0;
        rec.flags &= ~(SPLIT_PUSHES | SPLIT_MOVING);
        rec.pushed_from_near = rec.pushed_from_far = nullptr;
        memcpy(&out[8 + i * sizeof(SplitNode)], &rec, sizeof rec);
    }
    return out;
}

// The links of record i of a stored layout.
static void splittree_links(const std::string &s, int32_t i, int64_t out[3]) {
    memcpy(out, s.data() + 8 + (size_t)i * SPLIT_RECORD_SIZE, 3 * sizeof(int64_t));
}

bool split_layout_check(const std::string &s) {
    if (s.size() < 8) return false;
    int32_t head[2];
    memcpy(head, s.data(), 8);
    int32_t count = head[0];
    if (count < 2 || head[1] != SPLIT_RECORD_SIZE || (s.size() - 8) / SPLIT_RECORD_SIZE < (size_t)count) return false;
    std::vector<int32_t> parents((size_t)count, 0), referenced((size_t)count, 0);
    int32_t roots = 0;
    for (int32_t i = 0; i < count; i++) {
        int64_t l[3];
        splittree_links(s, i, l);
        for (int64_t v : l)
            if (v < -1 || v >= count) return false;
        if ((l[1] < 0) != (l[2] < 0) || (l[1] >= 0 && l[1] == l[2])) return false;  // two children or none
        if (l[0] < 0) roots++;
        for (int k = 1; k < 3; k++) {
            if (l[k] < 0) continue;
            if (++referenced[(size_t)l[k]] > 1) return false;
            int64_t c[3];
            splittree_links(s, (int32_t)l[k], c);
            if (c[0] != i) return false;  // a child's parent link names this record
        }
    }
    if (roots != 1) return false;
    for (int32_t i = 0; i < count; i++) {
        int64_t l[3];
        splittree_links(s, i, l);
        if ((l[0] < 0) == (referenced[(size_t)i] == 1)) return false;  // every other record has one parent
        // No cycle: climbing the parents reaches the root within count steps.
        int64_t at = i;
        for (int32_t steps = 0; at >= 0; steps++) {
            if (steps > count) return false;
            splittree_links(s, (int32_t)at, l);
            at = l[0];
        }
    }
    return true;
}

int split_restore(QwHwnd host, const std::string &s) {
    SplitHost *h = split_host_of(host);
    if (!h || !split_layout_check(s)) return 0;
    const char16_t *none = config_get(u"NoSplitters");
    if (none) return 0;
    int32_t count;
    memcpy(&count, s.data(), 4);
    std::vector<SplitNode *> nodes((size_t)count, nullptr);
    for (SplitNode *&n : nodes)
        if (!(n = splittree_new_node())) {
            for (SplitNode *m : nodes) free(m);
            return 0;
        }
    SplitNode *root = nullptr;
    std::vector<uint64_t> identity((size_t)count, 0);
    for (int32_t i = 0; i < count; i++) {
        SplitNode rec;
        memcpy(&rec, s.data() + 8 + (size_t)i * SPLIT_RECORD_SIZE, sizeof rec);
        int64_t l[3];
        memcpy(l, &rec, sizeof l);
        SplitNode *n = nodes[(size_t)i];
        *n = rec;
        n->parent = l[0] < 0 ? nullptr : nodes[(size_t)l[0]];
        n->first = l[1] < 0 ? nullptr : nodes[(size_t)l[1]];
        n->second = l[2] < 0 ? nullptr : nodes[(size_t)l[2]];
        n->bar = 0, n->content = 0;
        n->pushed_from_near = n->pushed_from_far = nullptr;
        n->flags &= ~(SPLIT_PUSHES | SPLIT_MOVING);
        identity[(size_t)i] = rec.content;
        if (!n->parent) root = n;
    }
    // The old tree goes; the new one takes the host.
    wprop_remove(host, WPROP_SPLIT_LISTS);
    splittree_free(h->root);
    h->root = root;
    root->content = host;
    QwRect area = split_host_area(h);
    for (int32_t i = 0; i < count; i++) {
        SplitNode *n = nodes[(size_t)i];
        if (n->first) {
            int32_t w = split_bar_width(n), a = split_position(n);
            int32_t far = splittree_far(area, splittree_vertical(n));
            if (a > far) n->flags &= ~SPLIT_PINS, splittree_store(n, far - w / 2);
            else if (a < 0) n->flags &= ~SPLIT_PINS, splittree_store(n, w / 2);
            n->bar = split_bar_create(host, n);
        }
        if (n != root) {
            QwHwnd w = (QwHwnd)qw_send(host, SPLIT_MSG_RESTORE_WINDOW, (uint64_t)i, (int64_t)identity[(size_t)i]);
            if (!n->first) n->content = w;
            if (w) qw_send(w, SPLIT_NOTE_CHANGED, 0, 0);
        }
    }
    // Panes left without a window go.
    for (bool again = true; again;) {
        again = false;
        SplitNode *empty = nullptr;
        splittree_visit(h->root, [&](SplitNode *n) {
            if (!empty && n->parent && splittree_is_pane(n) && !n->content) empty = n;
        });
        if (empty) splittree_collapse(empty), again = true;
    }
    h->last_client = area;
    split_layout(h->root);
    return 1;
}

// ---- The host's procedure ----

static int64_t splittree_previous(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc old = (QwWndProc)wprop_get(h, WPROP_SPLIT_OLD_PROC);
    return old ? qw_call_window_proc(old, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

static int64_t splittree_pane_size(SplitHost *h, QwHwnd window, const QwPoint *size) {
    SplitNode *pane = split_pane_of(h->window, window);
    if (!pane || !size) return 0;
    SplitNode *s = pane->parent;
    QwRect r = split_node_rect(s);
    bool v = splittree_vertical(s);
    int32_t w = split_bar_width(s), want = v ? size->x : size->y;
    int32_t a = pane == s->first ? splittree_near(r, v) + want + w / 2 : splittree_far(r, v) - w / 2 - want;
    split_set_position(s, a, true);
    return 1;
}

static int64_t splittree_pane_limit(SplitHost *h, QwHwnd window, int32_t size, bool maximum) {
    SplitNode *pane = split_pane_of(h->window, window);
    if (!pane) return 0;
    uint32_t flag = maximum ? SPLIT_HAS_MAX : SPLIT_HAS_MIN;
    if (size < 0) {
        pane->flags &= ~flag;
        (maximum ? pane->max_size : pane->min_size) = maximum ? SPLIT_NO_MAX : 0;
    } else {
        pane->flags |= flag;
        (maximum ? pane->max_size : pane->min_size) = size;
    }
    split_move(pane->parent, split_position(pane->parent), SPLIT_MOVE_FINAL, 0);
    return 1;
}

static int64_t splittree_previous_pane(SplitHost *h, QwHwnd window) {
    if (!h->root->first) return (int64_t)h->root->content;
    uint64_t last = 0, before = 0;
    bool seen = false;
    splittree_visit(h->root, [&](SplitNode *n) {
        if (!splittree_is_pane(n) || seen) return;
        if (window && n->content == window) {
            seen = true;
            before = last;
            return;
        }
        last = n->content;
    });
    return (int64_t)(seen ? before : last);
}

int64_t split_host_proc(QwHwnd hw, uint32_t msg, uint64_t wp, int64_t lp) {
    SplitHost *h = split_host_of(hw);
    if (!h) return splittree_previous(hw, msg, wp, lp);
    switch (msg) {
    case GUI_MSG_SPLITTER_NEW: return (int64_t)split_add(hw, reinterpret_cast<const SplitterRequest *>(lp));
    case SPLIT_MSG_BAR_OF: {
        SplitNode *pane = split_pane_of(hw, (QwHwnd)lp);
        return pane ? (int64_t)pane->parent->bar : 0;
    }
    case SPLIT_MSG_REMOVE_PANE: return split_remove_pane(hw, (QwHwnd)lp);
    case SPLIT_MSG_DOCK_HIT: return dock_hit_test(hw, reinterpret_cast<SplitDockRequest *>(lp), (QwHwnd)wp);
    case SPLIT_MSG_RELAYOUT: split_relayout_all(h); return 1;
    case SPLIT_MSG_COUNT_NODES: {
        int64_t n = 0;
        splittree_visit(h->root, [&](SplitNode *) { n++; });
        return n;
    }
    case SPLIT_MSG_COUNT_BARS: {
        int64_t n = 0;
        splittree_visit(h->root, [&](SplitNode *s) { n += s->bar && qw_is_window((QwHwnd)s->bar); });
        return n;
    }
    case SPLIT_MSG_PANE_SIZE: return splittree_pane_size(h, (QwHwnd)wp, reinterpret_cast<const QwPoint *>(lp));
    case SPLIT_MSG_PANE_MIN: return splittree_pane_limit(h, (QwHwnd)wp, (int32_t)lp, false);
    case SPLIT_MSG_PANE_MAX: return splittree_pane_limit(h, (QwHwnd)wp, (int32_t)lp, true);
    case SPLIT_MSG_PANE_FLAGS: {
        SplitNode *pane = split_pane_of(hw, (QwHwnd)wp);
        if (!pane || !lp) return 0;
        *reinterpret_cast<uint32_t *>(lp) = pane->parent->flags | (pane == pane->parent->second ? SPLIT_SECOND_PANE : 0);
        return 1;
    }
    case SPLIT_MSG_REPLACE: {
        SplitNode *pane = split_pane_of(hw, (QwHwnd)wp);
        if (!pane) return 0;
        pane->content = (uint64_t)lp;
        split_layout(pane->parent);
        return 1;
    }
    case SPLIT_MSG_PREVIOUS_PANE: return splittree_previous_pane(h, (QwHwnd)lp);
    case SPLIT_MSG_REREAD: split_reread_positions(h); return 1;
    case WM_SIZE: {
        int64_t answer = splittree_previous(hw, msg, wp, lp);
        if ((h = split_host_of(hw)) && !qw_is_iconic(hw)) split_relayout_all(h);
        return answer;
    }
    case WM_WININICHANGE: {
        int64_t answer = splittree_previous(hw, msg, wp, lp);
        split_relayout_all(h);
        return answer;
    }
    case WM_PARENTNOTIFY:
        if ((wp & 0xFFFF) == WM_CREATE) qw_post(hw, SPLIT_MSG_REREAD, 0, 0);
        break;
    case WM_DESTROY: {
        splittree_previous(hw, SPLIT_NOTE_SAVE, 0, 0);
        QwWndProc old = (QwWndProc)wprop_get(hw, WPROP_SPLIT_OLD_PROC);
        split_uninstall(hw);
        return old ? qw_call_window_proc(old, hw, msg, wp, lp) : qw_def_window_proc(hw, msg, wp, lp);
    }
    default: break;
    }
    return splittree_previous(hw, msg, wp, lp);
}

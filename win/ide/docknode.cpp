// Docking frames: the registry of dockable kinds and the moves between floating and docked (see
// docknode.h).
#include "ide/docknode.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "config.h"
#include "controls/splittree.h"
#include "gui/dialogs/docking.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "statuswin.h"
#include "char_macros.h"
#include "ide/dockcaption.h"
#include "ide/debugger.h"
#include "ide/edframe.h"
#include "ide/explorer/explframe.h"
#include "ide/dockhost.h"
#include "ide/sistack.h"
#include "ide/spy.h"
#include "ide/threadswnd.h"
#include "ide/tokenpool.h"

void *(*dock_alloc)(size_t bytes) = [](size_t bytes) { return calloc(1, bytes); };

static DockNode *dock_list = nullptr;

const DockKindRow DOCK_IDE_KINDS[9] = {
    {u"LanguageBar", DOCK_ID_LANGUAGE_BAR, 0x104E, 0, nullptr, nullptr, nullptr},
    {u"Explorer", DOCK_ID_EXPLORER, 0x7E, 0, u"#1203", &explorer_frame.window, explorer_create_docked},
    {u"Debugger", DOCK_ID_DEBUGGER, 0x40007E, DOCK_SIDE_BOTTOM, u"DebuggerMenu", &debugger_window, debugger_create},
    {u"SIstack", DOCK_ID_SISTACK, 0x7E, DOCK_SIDE_LEFT, nullptr, &sistack_window, sistack_create},
    {u"Threads", DOCK_ID_THREADS, 0x7E, DOCK_SIDE_RIGHT, nullptr, &threads_window, threads_create},
    {u"Token Pool", DOCK_ID_TOKEN_POOL, 0x7E, DOCK_SIDE_RIGHT, nullptr, &tpool_window, tpool_create},
    {u"Editor", DOCK_ID_EDITOR, 0x7E, DOCK_SIDE_RIGHT, nullptr, nullptr, edframe_create},
    {u"Status", DOCK_ID_STATUS, 0x40007E, 0, u"StatusMenu", &status_window, status_create},
    {u"Spy", DOCK_ID_SPY, 0x7E, 0, u"SpyMenu", &spy_state.window, spy_create_window},
};

// ---- The registry ----

// The setting DockCaption: a nonzero integer selects the title style.
static uint32_t dock_caption_style() {
    const char16_t *v = config_value(u"DockCaption");
    if (!v || !*v) return 0;
    // An integer: optional sign, digits, nothing after them.
    const char16_t *p = v + (*v == u'-' || *v == u'+');
    if (!*p) return 0;
    bool nonzero = false;
    for (; *p; p++) {
        if (*p < u'0' || *p > u'9') return 0;
        nonzero |= *p != u'0';
    }
    return nonzero ? DF_TITLE_STYLE : 0;
}

static char16_t *dock_copy_name(const char16_t *name) {
    if (!name) return nullptr;
    size_t n = str16_len(name);
    char16_t *copy = static_cast<char16_t *>(dock_alloc((n + 1) * sizeof(char16_t)));
    if (copy) memcpy(copy, name, (n + 1) * sizeof(char16_t));
    return copy;
}

static DockNode *dock_new_node(QwHwnd *window_slot, const char16_t *name, DockCreateProc create, uint32_t dock_id,
                               uint32_t flags, uint32_t side) {
    DockNode *node = static_cast<DockNode *>(dock_alloc(sizeof(DockNode)));
    if (!node) return nullptr;
    node->flags = (flags & ~DF_TITLE_STYLE) | dock_caption_style() | (side & 4 ? DF_VERTICAL : 0);
    node->side = side;
    node->create = create;
    node->window_slot = window_slot ? window_slot : &node->own_window;
    node->name = dock_copy_name(name);
    node->drag_token = -1;
    node->caption_size = -SM_CYCAPTION;
    node->dock_id = dock_id;
    node->next = dock_list;
    dock_list = node;
    return node;
}

int dock_register_kind(QwHwnd *window_slot, const char16_t *name, DockCreateProc create, uint32_t dock_id,
                       uint32_t flags, uint32_t side) {
    if (DockNode *node = dock_find(dock_id)) {
        node->drag_token = -1;
        return 1;
    }
    dock_new_node(window_slot, name, create, dock_id, flags, side);
    return 1;
}

DockNode *dock_register(QwHwnd window, DockCreateProc create, uint32_t dock_id, uint32_t flags) {
    DockNode *node = dock_find(dock_id);
    if (!node) node = dock_new_node(nullptr, nullptr, create, dock_id, flags | DF_TEMPORARY, 0);
    if (!node) return nullptr;
    node->drag_token = -1;
    node->own_window = window;
    if (node->window_slot != &node->own_window) *node->window_slot = window;
    if (window) dock_attach(window, node);
    dock_save_placement(window, node);
    return node;
}

void dock_unregister(uint32_t dock_id) {
    for (DockNode **at = &dock_list; *at; at = &(*at)->next) {
        DockNode *node = *at;
        if (node->dock_id != dock_id) continue;
        *at = node->next;
        if (node->own_window && wprop_get(node->own_window, DOCK_PROP_NODE) == (uint64_t)(uintptr_t)node)
            wprop_remove(node->own_window, DOCK_PROP_NODE);
        free(node->name);
        free(node);
        return;
    }
}

void dock_remove_temporary(QwHwnd window) {
    DockNode *node = dock_node_of(window);
    if (node && (node->flags & DF_TEMPORARY) && node->own_window == window) dock_unregister(node->dock_id);
}

int dock_register_ide_kinds() {
    int n = 0;
    for (const DockKindRow &row : DOCK_IDE_KINDS)
        n += dock_register_kind(row.window, row.name, row.create, row.dock_id, row.flags, row.side);
    return n;
}

void dock_reset_all() {
    while (dock_list) dock_unregister(dock_list->dock_id);
}

DockNode *dock_kinds() { return dock_list; }

DockNode *dock_find(uint32_t dock_id) {
    for (DockNode *node = dock_list; node; node = node->next)
        if (node->dock_id == dock_id) return node;
    return nullptr;
}

DockNode *dock_find_by_name(const char16_t *name) {
    if (!name) return nullptr;
    for (DockNode *node = dock_list; node; node = node->next)
        if (node->name && !str16_casecmp(node->name, name)) return node;
    return nullptr;
}

DockNode *dock_node_of(QwHwnd window) {
    return window ? reinterpret_cast<DockNode *>(wprop_get(window, DOCK_PROP_NODE)) : nullptr;
}

QwHwnd dock_window_of(const DockNode *node) { return node ? *node->window_slot : 0; }

void dock_attach(QwHwnd window, DockNode *node) {
    if (!window || !node) return;
    if (!dock_node_of(window)) {
        int64_t previous = qw_set_window_long(window, GWL_WNDPROC, reinterpret_cast<int64_t>(&dock_pane_proc));
        if (previous && previous != reinterpret_cast<int64_t>(&dock_pane_proc))
            wprop_set(window, DOCK_PROP_PREVIOUS_PROC, (uint64_t)previous);
    }
    wprop_set(window, DOCK_PROP_NODE, (uint64_t)(uintptr_t)node);
}

// ---- Showing and placing ----

static bool dock_is_default(const DockRequest &r) {
    return r.left == CW_USEDEFAULT || r.top == CW_USEDEFAULT || r.right == CW_USEDEFAULT || r.bottom == CW_USEDEFAULT;
}

QwRect dock_strip_of(QwRect c, uint32_t side) {
    int32_t h = (c.bottom - c.top) / 4 + 3, w = (c.right - c.left) / 4 + 3;
    switch (side) {
    case DOCK_SIDE_TOP: c.bottom = c.top + h; break;
    case DOCK_SIDE_LEFT: c.right = c.left + w; break;
    case DOCK_SIDE_BOTTOM: c.top = c.bottom - h; break;
    case DOCK_SIDE_RIGHT: c.left = c.right - w; break;
    default: break;
    }
    return c;
}

// Rectangles for the GUI's hidden main window are in its client coordinates as they stand: they
// are never converted to or from the screen's.
static bool dock_is_hidden_parent(QwHwnd host) {
    char16_t name[64] = {};
    qw_get_class_name(host, name, 64);
    return std::u16string_view(name).starts_with(u"QuorvaParent");
}
static void dock_to_screen(QwHwnd host, QwPoint *a, QwPoint *b) {
    if (dock_is_hidden_parent(host)) return;
    qw_client_to_screen(host, a);
    qw_client_to_screen(host, b);
}
static void dock_to_client(QwHwnd host, QwPoint *a, QwPoint *b) {
    if (dock_is_hidden_parent(host)) return;
    qw_screen_to_client(host, a);
    if (b) qw_screen_to_client(host, b);
}

// The default strip of a kind's side in the host's client area, in screen coordinates.
static QwRect dock_default_strip(QwHwnd host, uint32_t side) {
    QwRect c{0, 0, 0, 0};
    qw_get_client_rect(host, &c);
    QwPoint a{c.left, c.top}, b{c.right, c.bottom};
    dock_to_screen(host, &a, &b);
    return dock_strip_of(QwRect{a.x, a.y, b.x, b.y}, side);
}

QwRect dock_floating_default() {
    ConfigRect r{100, 100, 800, 500};
    fit_rect_to_monitor(&r);
    return QwRect{r.left, r.top, r.right, r.bottom};
}

// ---- Placements ----

bool dock_is_gui_kind(const DockNode *node) {
    return !(node->dock_id & 0x80000000u) && !(node->flags & DF_MDI_CHILD) && gui_object_find_checked((Word)node->dock_id);
}

Word dock_placement_object(QwHwnd host) {
    if (Word owner = host ? gui_window_object_or(host, 0) : 0) return owner;
    return gui_current_object_index();
}

// Where a kind's placement is kept: a GUI object's own under its own key, the others' in the
// object's record under their dock id.
static void dock_placement_key(const DockNode *node, QwHwnd host, Word *index, int32_t *key) {
    if (dock_is_gui_kind(node)) *index = (Word)node->dock_id, *key = DOCK_KEY_SELF;
    else *index = dock_placement_object(host), *key = (int32_t)node->dock_id;
}

void dock_save_placement(QwHwnd window, const DockNode *node) {
    if (!window || !node || is_child_window(window)) return;
    Word index;
    int32_t key;
    dock_placement_key(node, 0, &index, &key);
    if (index) placement_save(index, window, key);
}

void dock_save_flags(const DockNode *node) {
    Word index;
    int32_t key;
    dock_placement_key(node, 0, &index, &key);
    if (index) placement_set_flags(index, key, (int32_t)node->flags);
}

QwHwnd dock_show(QwHwnd host, uint32_t dock_id, const QwRect *rect) {
    DockNode *node = dock_find(dock_id);
    if (!node) return 0;
    // Flags saved with the placement replace the node's.
    if (Word owner = dock_placement_object(host)) {
        PlacementRecord saved;
        if (placement_find(owner, (int32_t)dock_id, &saved) && saved.dock_flags != -1) node->flags = (uint32_t)saved.dock_flags;
    }
    DockRequest request{0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0};
    if (host) {
        QwRect strip = dock_default_strip(host, node->side);
        request = {node->side, strip.left, strip.top, strip.right, strip.bottom, 0};
    } else {
        QwRect r = dock_floating_default();
        Word index;
        int32_t key;
        dock_placement_key(node, 0, &index, &key);
        if (index && (node->name || dock_is_gui_kind(node)) && placement_load(index, key, &r, &request.style)) {
            ConfigRect c{r.left, r.top, r.right, r.bottom};
            fit_rect_to_monitor(&c);
            r = {c.left, c.top, c.right, c.bottom};
        }
        request.left = r.left, request.top = r.top, request.right = r.right, request.bottom = r.bottom;
    }
    if (rect) request.left = rect->left, request.top = rect->top, request.right = rect->right, request.bottom = rect->bottom;
    QwHwnd w = dock_place(*node->window_slot, host, &request, node, true);
    return w == DOCK_REFUSED ? 0 : w;
}

QwHwnd dock_toggle(QwHwnd host, uint32_t dock_id) {
    DockNode *node = dock_find(dock_id);
    if (!node) return 0;
    return dock_show(node->flags & DF_DOCKED ? host : 0, dock_id, nullptr);
}

QwHwnd dock_at_rect(QwHwnd host, uint32_t dock_id, const QwRect *rect, uint32_t request_flags) {
    DockNode *node = dock_find(dock_id);
    if (!node) return 0;
    if (!(dock_id & 0x80000000u) && !(node->flags & DF_MDI_CHILD) && *node->window_slot) return *node->window_slot;
    DockRequest request{request_flags, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0};
    if (rect) {
        QwPoint a{rect->left, rect->top}, b{rect->right, rect->bottom};
        if (host) dock_to_screen(host, &a, &b);
        request.left = a.x, request.top = a.y, request.right = b.x, request.bottom = b.y;
    }
    QwHwnd w = dock_place(*node->window_slot, host, &request, node, false);
    return w == DOCK_REFUSED ? 0 : w;
}

// 5125 to the window and every descendant.
static void dock_save_states(QwHwnd window) {
    qw_send(window, DOCK_MSG_SAVE_STATE, 0, 0);
    for (QwHwnd c = qw_get_window(window, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) dock_save_states(c);
}

// 5128 to a window and each of its ancestors.
static void dock_tell_chain(QwHwnd window, uint64_t arrived) {
    for (QwHwnd w = window; w; w = (qw_get_window_long(w, GWL_STYLE) & WS_CHILD) ? qw_get_parent(w) : 0)
        qw_send(w, DOCK_MSG_ACTIVATION, arrived, 0);
}

QwHwnd dock_create_window(QwHwnd current, DockNode *node, const DockCreate *c) {
    if (current) {
        QwHwnd made = (QwHwnd)qw_send(current, DOCK_MSG_CREATE, 0, (int64_t)(intptr_t)c);
        if (made) return made;
    }
    return node->create ? node->create(node->dock_id, c) : 0;
}

// Inserts a pane for the window into the host's split tree, beside what the host holds.
static void dock_insert_pane(QwHwnd host, QwHwnd window, const DockRequest *request) {
    if (!split_host_of(host) && !splitter_install(host)) return;
    if (qw_send(host, SPLIT_MSG_BAR_OF, 0, (int64_t)window)) return;
    QwPoint a{request->left, request->top}, b{request->right, request->bottom};
    dock_to_client(host, &a, &b);
    bool vertical = request->flags & 4, far = request->flags & 8;
    SplitterRequest q{};
    q.flags = (vertical ? SPLIT_VERTICAL : 0) | (far ? SPLIT_FAR_EDGE : 0) | SPLIT_NOZORDER;
    q.thickness = -2;
    // The bar lies on the strip's inner edge; the new pane is on the side asked for.
    q.window1 = far ? -1 : (int64_t)window;
    q.window2 = far ? (int64_t)window : -1;
    if (vertical) q.x = far ? a.x : b.x, q.y = (a.y + b.y) / 2;
    else q.y = far ? a.y : b.y, q.x = (a.x + b.x) / 2;
    q.object = -2;
    qw_send(host, GUI_MSG_SPLITTER_NEW, 0, (int64_t)(intptr_t)&q);
}

void dock_show_window(QwHwnd window, DockNode *node, const DockRequest *request) {
    qw_send(window, DOCK_MSG_SHOWN, (uint64_t)(int64_t)node->drag_token, (int64_t)(intptr_t)request);
    qw_set_window_pos(window, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    qw_show_window(window, node->flags & DF_NO_ACTIVATE ? SW_SHOWNA : SW_SHOW);
    qw_send(window, DOCK_MSG_REFRESH, 0, 0);
}

QwHwnd dock_place(QwHwnd current, QwHwnd host, const DockRequest *request, DockNode *node, bool insert_pane) {
    if (!node || !request) return 0;
    DockRequest r = *request;
    QwHwnd parent = 0;
    uint32_t style;
    if (host) {
        parent = host;
        style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    } else {
        style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        // Above the session: owned by the session form.
        if (node->flags & DF_ABOVE_SESSION) parent = dock_session_form;
    }
    if (current && !qw_is_window(current)) current = 0;
    if (current) {
        dock_save_states(current);
        if (!host && node->name) config_clear_window_rect(node->name);
    }
    bool keep = current && host && qw_get_parent(current) == host &&
                (qw_get_window_long(current, GWL_STYLE) & WS_CHILD);
    if (!host && current && !(qw_get_window_long(current, GWL_STYLE) & WS_CHILD) && qw_get_owner(current) == parent)
        keep = true;
    QwHwnd window = current;
    if (!keep) {
        DockCreate c{};
        QwPoint lt{r.left, r.top};
        if (host && !dock_is_default(r)) dock_to_client(host, &lt, nullptr);
        c.left = lt.x, c.top = lt.y;
        c.width = dock_is_default(r) ? CW_USEDEFAULT : r.right - r.left;
        c.height = dock_is_default(r) ? CW_USEDEFAULT : r.bottom - r.top;
        if (dock_is_default(r)) c.left = c.top = CW_USEDEFAULT;
        c.parent = parent;
        c.style = ((r.style & (WS_MAXIMIZE | WS_MINIMIZE)) | style) & ~WS_MINIMIZE;
        c.drag_token = node->drag_token;
        c.request = &r;
        c.menu = node->menu;
        QwHwnd made = dock_create_window(current, node, &c);
        if (!made || made == DOCK_REFUSED) return made;
        if (DockNode *own = dock_node_of(made)) node = own;
        node->menu = c.menu;
        window = made;
    }
    // Only now that a window stands is the state changed.
    if (host) node->flags |= DF_DOCKED;
    else node->flags &= ~DF_DOCKED;
    node->flags = (node->flags & ~DF_VERTICAL) | (r.flags & 4 ? DF_VERTICAL : 0);
    if (window != current) {
        dock_attach(window, node);
        if (current) {
            QwHwnd old_parent = (qw_get_window_long(current, GWL_STYLE) & WS_CHILD) ? qw_get_parent(current) : 0;
            if (old_parent) dock_tell_chain(old_parent, 0);
        }
        if (host) dock_tell_chain(host, 1);
        if (current) {
            qw_send(window, DOCK_MSG_TAKE_OVER, (uint64_t)current, (int64_t)window);
            if (!qw_send(current, DOCK_MSG_KEEP_OLD, 0, 0)) {
                QwHwnd old_parent = qw_get_parent(current);
                if (old_parent && split_host_of(old_parent)) qw_send(old_parent, SPLIT_MSG_REMOVE_PANE, 0, (int64_t)current);
                if (*node->window_slot == current) *node->window_slot = 0;
                qw_destroy_window(current);
            }
        }
    }
    if (host && insert_pane && !(dock_host_options(host) & 1)) {
        if (window != current) dock_insert_pane(host, window, &r);
        else qw_send(window, DOCK_MSG_PLACED_AGAIN, 0, 0);
    }
    *node->window_slot = window;
    if (node->window_slot != &node->own_window) node->own_window = window;
    dock_show_window(window, node, &r);
    if (qw_is_window_visible(window) && !(node->flags & DF_NO_ACTIVATE) && qw_window_thread(window) == qw_thread_id())
        qw_set_focus(window);
    return window;
}

// ---- Panes beside panes ----

QwHwnd dock_session_form = 0;

uint32_t dock_pane_state(QwHwnd window, bool *found) {
    uint32_t state = 0;
    QwHwnd site = is_child_window(window) ? qw_get_parent(window) : 0;
    *found = site && qw_send(site, SPLIT_MSG_PANE_FLAGS, (uint64_t)window, (int64_t)(intptr_t)&state) != 0;
    return *found ? state : 0;
}

// The pin that shows a pane minimised or maximised: the site's bits name the far and near side,
// so for a first pane (0x20000 clear) the two roles swap.
static void dock_pane_bits(uint32_t state, uint32_t *minimise_bit, uint32_t *maximise_bit) {
    if (!(state & SPLIT_SECOND_PANE)) std::swap(*minimise_bit, *maximise_bit);
}

void dock_pane_command(QwHwnd window, uint32_t minimise_bit, uint32_t maximise_bit, uint32_t command) {
    bool found = false;
    uint32_t state = dock_pane_state(window, &found);
    if (!found) {
        qw_send(window, WM_SYSCOMMAND, command, 0);
        return;
    }
    dock_pane_bits(state, &minimise_bit, &maximise_bit);
    uint32_t want = command == SC_MINIMIZE ? minimise_bit : command == SC_MAXIMIZE ? maximise_bit : 0;
    if ((state & SPLIT_PINS) == want) return;
    QwHwnd site = qw_get_parent(window);
    if (command == SC_MINIMIZE) {
        QwHwnd focus = qw_get_focus();
        bool inside = false;
        for (QwHwnd w = focus; w && !inside; w = qw_get_parent(w)) inside = w == window;
        if (inside) qw_set_focus(site);
    }
    SplitNode *pane = split_pane_of(site, window);
    if (pane && pane->parent) split_pin(pane->parent, want);
}

bool explorer_is_collapsed() {
    QwHwnd w = dock_window_of(dock_find(DOCK_ID_EXPLORER));
    bool found = false;
    uint32_t state = w ? dock_pane_state(w, &found) : 0;
    if (!found) return false;
    return state & SPLIT_SECOND_PANE ? (state & SPLIT_PIN_FAR) != 0 : (state & SPLIT_PIN_NEAR) != 0;
}

bool dock_named_beside(const char16_t *name, const char16_t *reference, uint32_t request_flags, int32_t size,
                       uint32_t state_flags) {
    DockNode *node = dock_find_by_name(name), *ref = dock_find_by_name(reference);
    if (!node || !ref) return false;
    if (QwHwnd old = *node->window_slot) {
        if (qw_is_window(old)) qw_destroy_window(old);
        *node->window_slot = 0;
    }
    QwHwnd beside = dock_window_of(ref);
    if (!beside || !qw_is_window(beside)) beside = dock_session_form;
    if (!beside) return true;
    bool found = false;
    bool was_minimised = false;
    uint32_t state = dock_pane_state(beside, &found);
    if (found) {
        uint32_t min_bit = SPLIT_PIN_FAR, max_bit = SPLIT_PIN_NEAR;
        dock_pane_bits(state, &min_bit, &max_bit);
        was_minimised = (state & SPLIT_PINS) == min_bit;
        if (was_minimised) dock_pane_command(beside, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_RESTORE);
    }
    QwRect c;
    qw_get_client_rect(beside, &c);
    if (request_flags & 4) {
        if (request_flags & 8) c.left = c.right - size;
        else c.right = c.left + size;
    } else {
        if (request_flags & 8) c.top = c.bottom - size;
        else c.bottom = c.top + size;
    }
    QwPoint a{c.left, c.top}, b{c.right, c.bottom};
    qw_client_to_screen(beside, &a);
    qw_client_to_screen(beside, &b);
    // The strip is in the reference's host: the reference's parent when it is docked.
    QwHwnd host = is_child_window(beside) ? qw_get_parent(beside) : beside;
    DockRequest request{request_flags, a.x, a.y, b.x, b.y, 0};
    QwHwnd w = dock_place(0, host, &request, node, true);
    if (!w || w == DOCK_REFUSED) return true;
    if (state_flags & 0x80) dock_pane_command(w, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_MINIMIZE);
    else if (state_flags & 0x100) dock_pane_command(w, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_MAXIMIZE);
    if (was_minimised) dock_pane_command(beside, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_MINIMIZE);
    return true;
}

// ---- Windows and panes ----

void dock_move_children(QwHwnd from, QwHwnd to) {
    QwHwnd first = 0;
    while (QwHwnd c = qw_get_window(from, GW_CHILD)) {
        if (!first) first = c;
        qw_set_parent(c, to);
    }
    if (first) qw_set_window_pos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool is_child_window(QwHwnd window) {
    return window && (qw_get_window_long(window, GWL_STYLE) & WS_CHILD) && qw_get_parent(window);
}

bool dock_is_mdi_child(QwHwnd window) {
    DockNode *node = dock_node_of(window);
    return node && (node->flags & DF_MDI_CHILD);
}

int64_t dock_for_each_pane(QwHwnd window, int64_t (*fn)(QwHwnd pane, int64_t user), int64_t user) {
    for (QwHwnd c = qw_get_window(window, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        if (!dock_node_of(c)) continue;
        if (int64_t v = fn(c, user)) return v;
    }
    return 0;
}

void dock_reset_docking() {
    QwHwnd session = dock_session_form;
    for (DockNode *node = dock_kinds(); node; node = node->next) {
        QwHwnd w = dock_window_of(node);
        if (!(node->flags & DF_DOCKED) || !w || !qw_is_window(w)) continue;
        if (session && w != session && !qw_is_child(session, w)) continue;
        dock_show(0, node->dock_id, nullptr);
    }
    if (Word index = dock_placement_object(session)) dock_clear_store(index);
    config_delete_window_rects();
}

QwHwnd dock_tool_window_create(const char16_t *base, QwWndProc proc, uint32_t background, const char16_t *caption,
                               const DockCreate *c) {
    const char16_t *name = instance_class_name(base);
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, proc, 0, background};
        if (!qw_register_class(&info)) return 0;
    }
    return qw_create_window(0, name, caption, c->style | WS_CLIPCHILDREN, c->left, c->top, c->width, c->height,
                            c->parent, 0, 0);
}

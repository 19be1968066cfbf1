// The least forms of the controls' own layers the creators call (see ctlservices.h).
#include "gui/create/ctlservices.h"

#include <cstdlib>
#include <unordered_map>

#include "gui/destroy/destroy.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/window/classes.h"

CtlServicesSeen ctl_services_seen;

void ctl_services_forget() { ctl_services_seen = CtlServicesSeen{}; }

// ---- Splitters ----

// The procedures the splitter parents and their bars had before they were subclassed here
// (process memory; the entry goes with the window).
static std::unordered_map<QwHwnd, QwWndProc> ctlservices_old_procs;

static int64_t ctlservices_call_old(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto it = ctlservices_old_procs.find(h);
    QwWndProc old = it == ctlservices_old_procs.end() ? nullptr : it->second;
    int64_t answer = old ? qw_call_window_proc(old, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_NCDESTROY) ctlservices_old_procs.erase(h);
    return answer;
}

static void ctlservices_subclass(QwHwnd h, QwWndProc proc) {
    if (ctlservices_old_procs.count(h)) return;
    ctlservices_old_procs[h] = (QwWndProc)qw_get_window_long(h, GWL_WNDPROC);
    qw_set_window_long(h, GWL_WNDPROC, (int64_t)proc);
}

const SplitterAreas *splitter_areas(QwHwnd parent) {
    return parent ? reinterpret_cast<const SplitterAreas *>(wprop_get(parent, WPROP_SPLITTER_AREAS)) : nullptr;
}

// The bar's area enters its parent's list (a full list keeps its first areas).
static void ctlservices_area_add(QwHwnd parent, QwHwnd bar, const QwRect &area) {
    auto *list = const_cast<SplitterAreas *>(splitter_areas(parent));
    if (!list) {
        list = static_cast<SplitterAreas *>(calloc(1, sizeof(SplitterAreas)));
        if (!list) return;
        wprop_set_owned(parent, WPROP_SPLITTER_AREAS, list);
    }
    if (list->count == SPLITTER_AREAS_MAX) return;
    list->area[list->count] = area;
    list->bar[list->count++] = bar;
}

static void ctlservices_area_remove(QwHwnd parent, QwHwnd bar) {
    auto *list = const_cast<SplitterAreas *>(splitter_areas(parent));
    if (!list) return;
    int32_t kept = 0;
    for (int32_t i = 0; i < list->count; i++)
        if (list->bar[i] != bar) list->area[kept] = list->area[i], list->bar[kept++] = list->bar[i];
    list->count = kept;
    if (!kept) wprop_remove(parent, WPROP_SPLITTER_AREAS);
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

static int64_t ctlservices_splitter_bar(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == GUI_MSG_SPLITTER_REMOVE) {
        qw_destroy_window(h);
        return 1;
    }
    if (msg == WM_NCDESTROY) ctlservices_area_remove(qw_get_parent(h), h);
    return ctlservices_call_old(h, msg, wp, lp);
}

static int64_t ctlservices_splitter_parent(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == GUI_MSG_SPLITTER_NEW && lp) {
        const SplitterRequest *q = reinterpret_cast<const SplitterRequest *>(lp);
        ctl_services_seen.last_split = *q;
        int32_t thick = q->thickness > 0 ? q->thickness : 3;
        bool vertical = q->flags & SPLIT_VERTICAL;
        QwRect client{};
        qw_get_client_rect(h, &client);
        int32_t x = vertical ? q->x - thick / 2 : client.left, y = vertical ? client.top : q->y - thick / 2;
        int32_t w = vertical ? thick : qw_rect_width(client), ht = vertical ? qw_rect_height(client) : thick;
        uint32_t style = WS_CHILD | WS_CLIPSIBLINGS | ((q->flags & SPLIT_HIDDEN) ? 0 : WS_VISIBLE);
        QwHwnd bar = qw_create_window(0, u"STATIC", u"", style, x, y, w, ht, h, 0, 0);
        if (!bar) return 0;
        ctlservices_subclass(bar, ctlservices_splitter_bar);
        ctlservices_area_add(h, bar, QwRect{x, y, x + w, y + ht});
        return (int64_t)bar;
    }
    if (msg == GUI_MSG_SPLITTER_REMOVE && wp) {
        qw_destroy_window((QwHwnd)wp);
        return 1;
    }
    return ctlservices_call_old(h, msg, wp, lp);
}

void splitter_install(QwHwnd parent) {
    if (parent) ctlservices_subclass(parent, ctlservices_splitter_parent);
}

// ---- Tabs and bands ----

int tab_insert(QwHwnd, Word index, int32_t position) {
    ctl_services_seen.tab_inserts++;
    ctl_services_seen.last_tab = index;
    ctl_services_seen.last_tab_position = position;
    return 1;
}

void tab_control_apply_sizes(Word) {}

void tree_setup(Word index, int) {
    ctl_services_seen.tree_setups++;
    ctl_services_seen.last_view = index;
}

void list_view_setup(Word index) {
    ctl_services_seen.list_view_setups++;
    ctl_services_seen.last_view = index;
}

void list_view_info_slot(Word index) {
    ctl_services_seen.list_view_slots++;
    ctl_services_seen.last_view = index;
}

int32_t combo_drop_height(const uint8_t *, int32_t requested) { return requested; }

void tab_outline(QwPoint out[6], int32_t left, int32_t top, int32_t right, int32_t bottom, int, int) {
    const QwPoint points[6] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}, {left, top}, {right, top}};
    for (int i = 0; i < 6; i++) out[i] = points[i];
}

int coolbar_band_setup(QwHwnd, Word child) {
    ctl_services_seen.band_setups++;
    ctl_services_seen.band_children.push_back(child);
    return 1;
}

int coolbar_insert_band(QwHwnd, Word band, int32_t position) {
    ctl_services_seen.band_inserts++;
    ctl_services_seen.last_band = band;
    ctl_services_seen.last_band_position = position;
    return 1;
}

void gui_apply_image_lists(Word) { ctl_services_seen.image_list_applies++; }

void theme_subclass_frame(QwHwnd) { ctl_services_seen.theme_frames++; }

// ---- Combo parts ----

static QwHwnd ctlservices_combo_part(QwHwnd combo, int64_t id) {
    QwHwnd part = wnd_child_with_id(combo, (uint64_t)id);
    return part ? part : wnd_child_with_id(combo ? qw_get_window(combo, GW_CHILD) : 0, (uint64_t)id);
}

const int64_t CTLSERVICES_COMBO_LIST_ID = 1000;
QwHwnd combo_edit_control(QwHwnd combo) { return ctlservices_combo_part(combo, (int64_t)QW_COMBO_EDIT_ID); }
QwHwnd combo_list_control(QwHwnd combo) { return ctlservices_combo_part(combo, CTLSERVICES_COMBO_LIST_ID); }

template <int KEY>
static int64_t ctlservices_combo_part_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc old = (QwWndProc)wprop_get(h, KEY);
    int64_t answer = old ? qw_call_window_proc(old, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_NCDESTROY) wprop_remove_window(h);
    return answer;
}

int64_t combo_part_proc_edit(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return ctlservices_combo_part_proc<WPROP_COMBO_EDIT_PROC>(h, msg, wp, lp);
}
int64_t combo_part_proc_list(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return ctlservices_combo_part_proc<WPROP_COMBO_LIST_PROC>(h, msg, wp, lp);
}
int64_t combo_part_proc_inner(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return ctlservices_combo_part_proc<WPROP_COMBO_INNER_PROC>(h, msg, wp, lp);
}

// ---- The colour button ----

QwHwnd colour_button_create(uint32_t ex_style, uint32_t style, const QwRect *rect, QwHwnd parent, Word index,
                            uint32_t) {
    style = (style & ~BS_TYPEMASK) | BS_OWNERDRAW;
    return qw_create_window(ex_style, u"BUTTON", u"", style, rect->left, rect->top, qw_rect_width(*rect),
                            qw_rect_height(*rect), parent, (uint64_t)index, 0);
}

void colour_button_set_flags(QwHwnd, uint32_t flags) { ctl_services_seen.colour_flags = flags; }

void colour_button_set_palette(QwHwnd, int palette, const std::vector<QwColor> &colours) {
    if (palette == 0 || palette == 1) ctl_services_seen.palette[palette] = colours;
}

void colour_button_set_grid(QwHwnd, int32_t columns, int32_t rows) {
    ctl_services_seen.grid_columns = columns;
    ctl_services_seen.grid_rows = rows;
}

// ---- Docking and older blocks ----

void dock_frame_setup(QwHwnd window, QwHwnd parent, Word index, uint32_t dock_word, const QwRect *rect) {
    CtlServicesSeen &s = ctl_services_seen;
    s.dock_setups++;
    s.dock_window = window;
    s.dock_parent = parent;
    s.dock_index = index;
    s.dock_word = dock_word;
    s.dock_rect = rect ? *rect : QwRect{0, 0, 0, 0};
}

int gui_block_upgrade(Word, int) {
    ctl_services_seen.block_upgrades++;
    return 0;
}

int grid_block_upgrade(Word index) { return gui_block_upgrade(index, 0); }

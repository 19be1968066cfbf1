// The TabBar's drawn tabs (see tabbar.h).
#include "controls/tabbar.h"

#include <vector>

#include "controls/tabcontrol.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/objref.h"
#include "gui/windows/navigate.h"
#include "host/draw/gdi.h"

void tab_outline(QwPoint out[6], int32_t l, int32_t t, int32_t r, int32_t b, int e, int align) {
    switch (align) {
    case TAB_ALIGN_TOP: {  // free end at the bottom
        const QwPoint p[6] = {{l, t - 1}, {l, b - 2 - e}, {l + 2 + e, b}, {r - 3 - e, b}, {r - 1, b - 2 - e}, {r - 1, t - 1}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    case TAB_ALIGN_LEFT: {  // free end at the right
        const QwPoint p[6] = {{l - 1, t}, {r - 3 - e, t}, {r - 1, t + 2 + e}, {r - 1, b - 2 - e}, {r - 3 - e, b}, {l - 2, b}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    case TAB_ALIGN_BOTTOM: {  // free end at the top
        const QwPoint p[6] = {{l, b}, {l, t + 2 + e}, {l + 2 + e, t}, {r - 3 - e, t}, {r - 1, t + 2 + e}, {r - 1, b}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    default: {  // free end at the left
        const QwPoint p[6] = {{r, t}, {l + 2 + e, t}, {l, t + 2 + e}, {l, b - 2 - e}, {l + 2 + e, b}, {r, b}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    }
}

namespace {

bool tabbar_active(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (gui_rec_flags(r) & GF_ACTIVE);
}

bool tabbar_visible(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (gui_rec_flags(r) & GF_VISIBLE);
}

bool tabbar_holds(Word tab, QwPoint p) {
    uint8_t *r = gui_object_find(tab);
    QwGdiObj region = r && gui_object_class(tab) == GC_TABBTN ? (QwGdiObj)gui_rec_u64(r, GREC_HWND) : 0;
    return region && tabbar_visible(tab) && qw_pt_in_region(region, p.x, p.y);
}

void tabbar_choose(Word tab) {
    Word bar = gui_parent_index(tab);
    QwHwnd w = (QwHwnd)gui_object_hwnd(bar);
    if (w) qw_send(w, WM_COMMAND, (uint64_t)tab, (int64_t)w);
}

}  // namespace

bool tab_btn_selectable(Word tab) {
    if (!tabbar_active(tab) || !tabbar_active(gui_parent_index(tab))) return false;
    Word page = tab_page_of_button(tab);
    return !page || tabbar_active(page);
}

Word tab_bar_hit(Word bar, QwPoint p) {
    Word current = tab_current_of(bar);
    if (current && gui_parent_index(current) == bar && tabbar_holds(current, p)) return current;
    Word found = 0;
    for (Word c = gui_first_child(bar); c; c = gui_next_sibling(c, 0))
        if (c != current && tabbar_holds(c, p)) found = c;  // the later one lies on top
    return found;
}

void tab_bar_click(Word bar, QwPoint p) {
    Word tab = tab_bar_hit(bar, p);
    if (tab && tab_btn_selectable(tab)) tabbar_choose(tab);
}

Word tab_btn_next(Word tab, bool forward) {
    Word bar = gui_parent_index(tab);
    std::vector<Word> kids;
    for (Word c = gui_first_child(bar); c; c = gui_next_sibling(c, 0)) kids.push_back(c);
    size_t n = kids.size(), at = n;
    for (size_t i = 0; i < n; i++)
        if (kids[i] == tab) at = i;
    if (at == n) return 0;
    for (size_t k = 1; k < n; k++) {
        Word c = kids[(at + (forward ? k : n - k)) % n];
        int cls = gui_object_class(c);
        if ((cls == GC_TABBTN || cls == GC_TABBUTTON) && tabbar_visible(c) && tab_btn_selectable(c)) return c;
    }
    return 0;
}

void tab_btn_step(Word tab, bool forward) {
    if (!tab_btn_selectable(tab)) return;
    if (Word next = tab_btn_next(tab, forward)) tabbar_choose(next);
}

void tab_btn_activate(Word tab, int select) {
    Word page = tab_page_of_button(tab);
    QwHwnd pw = page ? (QwHwnd)gui_object_hwnd(page) : 0;
    if (!pw) return;
    Word bar = gui_parent_index(tab);
    bool current = tab_current_of(bar) == tab;
    if (!(select && (current || !tabbar_active(page))))
        qw_set_window_pos(pw, select ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (QwHwnd bw = (QwHwnd)gui_object_hwnd(bar)) qw_invalidate_rect(bw, nullptr, true);
    if (select && tabbar_active(page) && !(qw_get_focus() == pw || qw_is_child(pw, qw_get_focus())) && gui_can_focus(page, 0))
        qw_set_focus(pw);
}

void tab_page_activated(Word page) {
    Word tab = tab_of_page(page);
    if (gui_object_class(tab) != GC_TABBTN) return;
    Word bar = gui_parent_index(tab);
    if (tab_current_of(bar) == tab) return;
    gui_held_set(bar, GS_TABOBJ, gui_object_space_name(tab));  // the tab's full name
    if (QwHwnd bw = (QwHwnd)gui_object_hwnd(bar)) qw_invalidate_rect(bw, nullptr, true);
}

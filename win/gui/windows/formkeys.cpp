// The keyboard interface of GUI forms (see formkeys.h).
#include "gui/windows/formkeys.h"

#include <algorithm>
#include <cwctype>
#include <string>

#include "controls/bars/bars.h"
#include "controls/tabbar.h"
#include "controls/tabcontrol.h"
#include "com/sitemethods.h"
#include "gui/dialogs/sysdialogs.h"
#include "gui/guiobj.h"
#include "gui/windows/formproc.h"
#include "gui/geometry/initrect.h"
#include "gui/objlife.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/focus.h"
#include "gui/windows/keys.h"
#include "gui/windows/navigate.h"
#include "host/controls/comctl.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "session/keydispatch.h"
#include "session/layouts.h"
#include "session/winhelp.h"
#include "gui/create/create.h"
#include "host/draw/syscolor.h"

int (*gui_grid_key_hook)(Word grid, Word control, uint32_t vk, int32_t mods) = nullptr;

namespace {

const int FK_P_CAPTION = 1;             // the Caption property
const int FK_STYLE_MULTI = 5;           // an Edit's or RichEdit's Style Multi
const int GC_HOTKEYCONTROL_ = 81;
const size_t FK_CAPTION_MAX = 255;
const uint32_t FK_TAKES_ENTER = 0x8;    // second flags word: an Edit passes Enter to the control
const int GREC_FLAGS2_ = GREC_FLAGS + 4;
// A combo's selection field has 3 pixels of edge above and below its item height; a Combo's
// Style Simple.
const int32_t FK_COMBO_FIELD_EDGES = 6;
const int FK_STYLE_SIMPLE = 9;
// A ComboEx's edit field: 3 pixels in from its window, 10 more per indent, the image and 4 after
// it (unless the extended style says not), 6 clear of the drop-down button.
const int32_t FK_EDIT_INSET = 3, FK_EDIT_MARGIN = 3, FK_INDENT_STEP = 10, FK_IMAGE_GAP = 4, FK_BUTTON_GAP = 6;
const uint32_t FK_CBES_EX_NOEDITIMAGEINDENT = 0x2;

int fk_class(Word i) {
    uint8_t *r = gui_object_find(i);
    return r ? r[GREC_CLASS] : -1;
}
QwHwnd fk_window(Word i) { return i ? (QwHwnd)gui_object_hwnd(i) : 0; }
bool fk_in_grid(Word i) { return gui_object_class(gui_parent_index(i)) == GC_GRID; }
int32_t fk_mods_now() {
    return (qw_get_key_state(VK_SHIFT) < 0 ? FORMKEY_SHIFT : 0) | (qw_get_key_state(VK_CONTROL) < 0 ? FORMKEY_CTRL : 0) |
           (qw_get_key_state(VK_MENU) < 0 ? FORMKEY_ALT : 0);
}

bool fk_edit_like(Word i) {
    int c = fk_class(i);
    return c == GC_EDIT || c == GC_COMBO || c == GC_GRID || c == GC_RICHEDIT || c == GC_COMBOEX || fk_in_grid(i);
}

}  // namespace

bool gui_types_letters(Word i) {
    switch (fk_class(i)) {
    case GC_EDIT: case GC_LIST: case GC_COMBO: case GC_RICHEDIT: case GC_DRAGLIST: case GC_TREEVIEW:
    case GC_LISTVIEW: case GC_SPINNER: case GC_OCXCONTROL: case GC_BUTTONEDIT: case GC_COMBOEX:
        return true;
    default: return false;
    }
}

namespace {

bool fk_multi_line(Word i) {
    uint8_t *r = gui_object_find(i);
    int c = r ? r[GREC_CLASS] : -1;
    return (c == GC_EDIT || c == GC_RICHEDIT) && r[GREC_STYLE] == FK_STYLE_MULTI;
}

// The key offered to the Grid a control lies in: 1 when the Grid took it.
int fk_to_grid(Word i, uint32_t vk) {
    return gui_grid_key_hook ? gui_grid_key_hook(gui_parent_index(i), i, vk, fk_mods_now()) : 0;
}

// The nearest container window that answers mnemonics: a Form, an MDI child, the Session, a
// PropertyPage, an ActiveXControl or a tab page.
Word fk_mnemonic_container(Word i) {
    for (Word n = gui_object_vector_length() + 1, p = gui_parent_index(i); p > GUI_ROOT && n; n--, p = gui_parent_index(p)) {
        int c = fk_class(p);
        if (c == GC_FORM || c == GC_SESSION || c == GC_PROPERTYPAGE || c == GC_ACTIVEXCONTROL) return p;
        if (c == GC_SUBFORM && (fk_class(gui_parent_index(p)) == GC_MDICLIENT || tab_of_page(p))) return p;
    }
    return 0;
}

// The upper-case character after the first "&" of the text, 0 when none.
char16_t fk_marked(const std::u16string &text) {
    size_t at = text.find(u'&');
    return at != std::u16string::npos && at + 1 < text.size() ? char_upper(text[at + 1]) : 0;
}

std::u16string fk_window_text(QwHwnd w) {
    char16_t buffer[FK_CAPTION_MAX + 1];
    int n = w ? qw_get_window_text(w, buffer, (int)FK_CAPTION_MAX + 1) : 0;
    return std::u16string(buffer, (size_t)(n > 0 ? n : 0));
}

Word fk_match_test(Word candidate, intptr_t upper) { return gui_mnemonic_matches(candidate, (char16_t)upper); }

// The tab control whose tab is turned: a TabControl the object lies in (its page's).
Word fk_tab_control_of(Word i) {
    for (Word n = gui_object_vector_length() + 1, p = i; p > GUI_ROOT && n; n--, p = gui_parent_index(p)) {
        int c = fk_class(p);
        if (c == GC_TABCONTROL) return p;
        if (c == GC_SUBFORM)
            if (Word tab = tab_of_page(p)) return gui_parent_index(tab);
        if (c == GC_FORM) return 0;
    }
    return 0;
}

// The next (previous) tab of the control chosen.
void fk_turn_tab(Word control, int backward) {
    QwHwnd tabs = fk_window(control);
    if (fk_class(control) == GC_TABBAR) {
        if (Word current = tab_current_of(control)) tab_btn_step(current, !backward);
        return;
    }
    if (!tabs) return;
    int64_t n = qw_send(tabs, TCM_GETITEMCOUNT, 0, 0), at = qw_send(tabs, TCM_GETCURSEL, 0, 0);
    if (n <= 0) return;
    int64_t to = ((at + (backward ? -1 : 1)) % n + n) % n;
    qw_send(tabs, TCM_SETCURSEL, (uint64_t)to, 0);
    QwNmhdr nm{tabs, (uint64_t)control, TCN_SELCHANGE};
    if (QwHwnd parent = qw_get_parent(tabs)) qw_send(parent, WM_NOTIFY, (uint64_t)control, (int64_t)(intptr_t)&nm);
}

// The first (last) child of the object that can take the focus gets it.
int fk_focus_child(Word i, int last) {
    for (Word n = gui_object_vector_length() + 1, c = last ? gui_last_child(i) : gui_first_child(i); c && n;
         n--, c = last ? gui_prev_sibling(c, 0) : gui_next_sibling(c, 0))
        if (gui_can_focus(c, 1)) return gui_set_focus(c);
    return 0;
}

// Enter: the default button pressed (or, in a PropertyPage, the sheet's OK).
int fk_enter(Word i, Word form) {
    dropdown_close(i);
    uint8_t *r = gui_object_find(i);
    if (r && (gui_rec_u32(r, GREC_FLAGS2_) & FK_TAKES_ENTER)) return 0;
    bool page = false;
    for (Word p = i; p > GUI_ROOT && !page; p = gui_parent_index(p)) page = fk_class(p) == GC_PROPERTYPAGE;
    if (gui_default_button(i) || page) {
        if (QwHwnd fw = fk_window(form)) qw_post(fw, WM_COMMAND, (uint64_t)IDOK, 0);
        return 1;
    }
    if (fk_in_grid(i)) return fk_to_grid(i, VK_RETURN);
    return 0;
}

int fk_scroll(Word i, Word form, int64_t code) {
    if (QwHwnd fw = fk_window(form)) qw_send(fw, WM_HSCROLL, (uint64_t)code, (int64_t)fk_window(i));
    return 1;
}

// Page Up, Left, Up (backward) and Page Down, Right, Down.
int fk_arrow(Word i, Word form, uint32_t vk) {
    int32_t key = (int32_t)vk;
    bool backward = key == VK_PRIOR || key == VK_LEFT || key == VK_UP;
    bool page_key = key == VK_PRIOR || key == VK_NEXT;
    if (fk_in_grid(i)) return fk_to_grid(i, vk);
    switch (fk_class(i)) {
    case GC_FORM: gui_focus_next(i, backward, 1); return 1;
    case GC_EDIT: case GC_LIST: case GC_COMBO: case GC_GRID: case GC_TRACKBAR: case GC_RICHEDIT: case GC_DRAGLIST:
    case GC_TREEVIEW: case GC_LISTVIEW: case GC_SPINNER: case GC_CALENDAR: case GC_DATETIMEPICKER: case GC_COMBOEX:
    case GC_BUTTONEDIT:
        return 0;
    case GC_SCROLL:
        if (key == VK_UP || key == VK_DOWN) return fk_scroll(i, form, backward ? SB_LINEUP : SB_LINEDOWN);
        return fk_scroll(i, form, backward ? SB_PAGEUP : SB_PAGEDOWN);
    case GC_SUBFORM: case GC_TABCONTROL:
        if (Word control = fk_tab_control_of(i)) {
            if ((int32_t)vk == (backward ? VK_LEFT : VK_RIGHT)) fk_turn_tab(control, backward);
            return 1;
        }
        fk_focus_child(i, backward);
        return 1;
    case GC_OCXCONTROL:
        if (page_key) return 0;
        gui_focus_next(i, backward, 0);
        return 1;
    case GC_TOOLCONTROL:
        if (key == VK_DOWN) {
            QwHwnd bar = fk_window(i);
            Word hot = bar ? gui_object_index_at_button(bar, (int32_t)qw_send(bar, TB_GETHOTITEM, 0, 0)) : 0;
            if (hot && tb_drop_popup(bar, hot)) return 1;
        }
        gui_focus_next(i, backward, 0);
        return 1;
    default: gui_focus_next(i, backward, 0); return 1;
    }
}

// With Ctrl and without Alt.
int fk_ctrl_key(Word i, Word form, uint32_t vk, int32_t mods) {
    bool shift = mods & FORMKEY_SHIFT;
    switch ((int32_t)vk) {
    case VK_TAB:
        if (fk_multi_line(i)) return 0;
        if (Word control = fk_tab_control_of(i)) fk_turn_tab(control, shift);
        else if (fk_class(i) == GC_MDICLIENT) gui_mdi_next(i, shift);
        else if (fk_class(form) == GC_PROPERTYSHEET) qw_send(fk_window(form), PSM_PRESSBUTTON, shift ? PSBTN_BACK : PSBTN_NEXT, 0);
        else gui_focus_next(i, shift, 1);
        return 1;
    case VK_RETURN: return fk_class(i) == GC_EDIT && !fk_multi_line(i) ? 1 : 0;
    case VK_INSERT: case 'C': case 'V': case 'X':
        if (shift || !fk_edit_like(i)) return 0;
        if (vk == 'V') gui_paste_key(i);
        else if (vk == 'X') gui_cut_key(i);
        else gui_copy_key(i);
        return 1;
    case VK_F6: gui_form_next(form, shift); return 1;
    default: return 0;
    }
}

}  // namespace

char16_t char_upper(char16_t c) { return (char16_t)std::towupper((wint_t)c); }

Word gui_mnemonic_matches(Word i, char16_t upper) {
    uint8_t *r = gui_object_find(i);
    if (!r || !upper) return 0;
    switch (r[GREC_CLASS]) {
    case GC_FORM: case GC_MDICLIENT: case GC_SUBFORM: case GC_EDIT: case GC_LIST: case GC_SCROLL: case GC_COMBO:
    case GC_RICHEDIT: case GC_DRAGLIST: case GC_COMBOEX: case GC_HOTKEYCONTROL_:
        return 0;
    case GC_LABEL: return fk_marked(gui_property_text(i, FK_P_CAPTION, FK_CAPTION_MAX)) == upper ? i : 0;
    case GC_TOOLCONTROL:
        // The button of the bar whose caption marks it.
        for (Word n = gui_object_vector_length() + 1, c = gui_first_child(i); c && n; n--, c = gui_next_sibling(c, 0))
            if (fk_class(c) == GC_TOOLBUTTON && fk_marked(gui_property_text(c, FK_P_CAPTION, FK_CAPTION_MAX)) == upper) return c;
        return 0;
    default: break;
    }
    if (!gui_kind_is_window(r[GREC_KIND])) return 0;
    return fk_marked(fk_window_text(fk_window(i))) == upper ? i : 0;
}

Word gui_find_mnemonic(Word form, char16_t c) {
    char16_t upper = char_upper(c);
    Word focus = gui_find_window_object((uint64_t)qw_get_focus());
    bool inside = false;
    for (Word n = gui_object_vector_length() + 1, p = focus; p > GUI_ROOT && n && !inside; n--, p = gui_parent_index(p))
        inside = p == form;
    if (!inside) focus = 0;
    if (focus && focus != form)
        if (Word m = gui_mnemonic_matches(focus, upper)) return m;
    return gui_walk_tab_order(focus ? focus : form, 0, fk_match_test, (intptr_t)upper);
}

int gui_tab_mnemonic(Word i, char16_t upper) {
    Word control = 0;
    for (Word n = gui_object_vector_length() + 1, p = i; p > GUI_ROOT && n && !control; n--, p = gui_parent_index(p)) {
        int c = fk_class(p);
        if (c == GC_TABCONTROL || c == GC_TABBAR) control = p;
        else if (c == GC_SUBFORM)
            if (Word tab = tab_of_page(p)) control = gui_parent_index(tab);
    }
    if (!control) return 1;
    for (Word n = gui_object_vector_length() + 1, t = gui_first_child(control); t && n; n--, t = gui_next_sibling(t, 0)) {
        int c = fk_class(t);
        if (c != GC_TABBTN && c != GC_TABBUTTON) continue;
        std::u16string caption = gui_property_text(t, FK_P_CAPTION, FK_CAPTION_MAX);
        if (caption.empty())
            if (Word page = tab_page_of_button(t)) caption = fk_window_text(fk_window(page));
        if (fk_marked(caption) != upper) continue;
        if (c == GC_TABBTN) {
            gui_select_default(t, 1, 1);
        } else if (QwHwnd w = fk_window(control)) {
            qw_send(w, WM_COMMAND, (uint64_t)(t & 0xFFFF), 0);
        }
        return 0;
    }
    return 1;
}

int gui_mnemonic_key(Word form, char16_t c, Word i) {
    Word m = gui_find_mnemonic(form, c);
    if (!m) return gui_tab_mnemonic(i ? i : form, char_upper(c)) == 0 ? 1 : 0;
    if (fk_class(m) == GC_TOOLBUTTON) {
        if (QwHwnd bar = tb_bar_of(m)) tb_keyboard_click(bar, m);
    } else if (QwHwnd w = fk_window(m)) {
        qw_send(w, CTL_MSG_CLICK, (uint64_t)m, 0);
    }
    return 1;
}

Word gui_default_button(Word i) {
    Word form = gui_enclosing_form(i);
    Word b = form ? gui_form_default_button(form) : 0;
    if (!b && (form = gui_top_form_index(i))) b = gui_form_default_button(form);
    return b && fk_class(b) == GC_BUTTON ? b : 0;
}

Word gui_cancel_button(Word i) {
    Word form = gui_enclosing_form(i);
    Word b = form ? gui_form_cancel_button(form) : 0;
    if (!b && (form = gui_top_form_index(i))) b = gui_form_cancel_button(form);
    return b && fk_class(b) == GC_BUTTON ? b : 0;
}

namespace {

// A clipboard message to the control (first to the Grid it lies in); answers the control's.
int64_t fk_clipboard(Word i, uint32_t msg) {
    if (fk_in_grid(i))
        if (QwHwnd grid = fk_window(gui_parent_index(i)))
            if (qw_send(grid, msg, 0, 0)) return 1;
    QwHwnd w = fk_window(i);
    return w ? qw_send(w, msg, 0, 0) : 0;
}

QwHwnd fk_edit_window(Word i) {
    QwHwnd w = fk_window(i);
    int c = fk_class(i);
    if (c == GC_COMBOEX)
        if (QwHwnd edit = (QwHwnd)qw_send(w, CBEM_GETEDITCONTROL, 0, 0)) return edit;
    if (c == GC_COMBO || c == GC_SPINNER)
        if (QwHwnd edit = qw_get_window(w, GW_CHILD)) return edit;
    return w;
}

bool fk_selection_empty(QwHwnd w, uint32_t *caret) {
    uint32_t from = 0, to = 0;
    qw_send(w, EM_GETSEL, (uint64_t)(uintptr_t)&from, (int64_t)(intptr_t)&to);
    if (caret) *caret = to;
    return from == to;
}

}  // namespace

int gui_copy_key(Word i) {
    int c = fk_class(i);
    if (c != GC_COMBO && c != GC_COMBOEX && !fk_in_grid(i) && fk_selection_empty(fk_edit_window(i), nullptr)) return 0;
    fk_clipboard(i, WM_COPY);
    return 1;
}

void gui_cut_key(Word i) { fk_clipboard(i, WM_CUT); }

void gui_paste_key(Word i) { fk_clipboard(i, WM_PASTE); }

void gui_delete_key(Word i) {
    if (fk_in_grid(i) && fk_to_grid(i, VK_DELETE)) return;
    QwHwnd w = fk_edit_window(i);
    if (!w) return;
    bool quiet = gui_quiet_change;
    gui_quiet_change = true;
    uint32_t caret = 0, after = 0;
    if (fk_selection_empty(w, &caret)) {
        // The character after the caret is selected by a Right with Shift, then removed.
        uint8_t saved[256], state[256];
        qw_get_keyboard_state(saved);
        for (int k = 0; k < 256; k++) state[k] = saved[k];
        state[VK_SHIFT] |= 0x80;
        qw_set_keyboard_state(state);
        qw_send(w, WM_KEYDOWN, VK_RIGHT, kbd_key_lparam(VK_RIGHT, false, FORMKEY_SHIFT));
        qw_set_keyboard_state(saved);
        if (fk_selection_empty(w, &after) && after == caret) {
            gui_quiet_change = quiet;
            return;
        }
    }
    if (fk_class(i) == GC_RICHEDIT) qw_send(w, WM_KEYDOWN, VK_BACK, kbd_key_lparam(VK_BACK, false, 0));
    else qw_send(w, WM_CHAR, 8, kbd_key_lparam(VK_BACK, false, 0));
    gui_quiet_change = quiet;
}

int gui_system_key(Word i, int32_t mods, uint32_t vk) {
    Word form = gui_enclosing_form(i);
    QwHwnd fw = fk_window(form), top = fk_window(gui_top_form_index(i));
    bool ctrl = mods & FORMKEY_CTRL;
    gui_drop_typed_chars((uint64_t)fk_window(i));
    switch ((int32_t)vk) {
    case VK_TAB: case VK_ESCAPE:
        if (top) qw_send(top, WM_SYSCOMMAND, (mods & FORMKEY_SHIFT) ? FORMKEY_SC_PREVWINDOW : SC_NEXTWINDOW, 0);
        return 1;
    case VK_MENU:
        if (mods != FORMKEY_ALT || fk_class(i) == GC_OCXCONTROL) return 0;
        if (fw) qw_send(fw, WM_SYSCOMMAND, FORMKEY_SC_KEYMENU, 0);
        return 1;
    case VK_SPACE:
        if (ctrl) return 0;
        if (top) qw_send(top, WM_SYSCOMMAND, FORMKEY_SC_KEYMENU, u' ');
        return 1;
    case VK_F4:
        if (ctrl) return 0;
        if (fw) qw_post(fw, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 1;
    case 189:  // "-"
        if (ctrl || fk_class(form) != GC_SUBFORM || fk_class(gui_parent_index(form)) != GC_MDICLIENT) return 0;
        if (fw) qw_send(fw, WM_SYSCOMMAND, FORMKEY_SC_KEYMENU, u' ');
        return 1;
    default: return 0;
    }
}

void gui_mdi_next(Word i, int backward) {
    QwHwnd client = fk_window(i);
    if (!client) return;
    QwHwnd active = (QwHwnd)qw_send(client, WM_MDIGETACTIVE, 0, 0);
    Word from = active ? gui_find_window_object((uint64_t)active) : 0;
    Word start = from ? from : (backward ? gui_last_child(i) : gui_first_child(i));
    Word c = start;
    for (Word n = gui_object_vector_length() + 1; c && n; n--) {
        if (from || c != start) {
            c = backward ? gui_prev_sibling(c, 0) : gui_next_sibling(c, 0);
            if (!c) c = backward ? gui_last_child(i) : gui_first_child(i);
        }
        from = 1;
        if (c == start) return;
        if (fk_class(c) == GC_SUBFORM && (gui_rec_flags(gui_object_find(c)) & GF_ACTIVE)) {
            qw_send(client, WM_MDIACTIVATE, (uint64_t)fk_window(c), 0);
            return;
        }
        if (gui_can_focus(c, 1)) {
            gui_set_focus(c);
            return;
        }
    }
}

int gui_form_next(Word form, int backward) {
    Word top = gui_top_form_index(form);
    Word start = top ? top : form;
    for (Word n = gui_object_vector_length() + 1, c = start; n; n--) {
        c = backward ? gui_prev_sibling(c, 0) : gui_next_sibling(c, 0);
        if (!c) c = backward ? gui_last_child(GUI_ROOT) : gui_first_child(GUI_ROOT);
        if (!c || c == start) break;
        uint8_t *r = gui_object_find(c);
        if (r && r[GREC_CLASS] == GC_FORM && (gui_rec_flags(r) & GF_VISIBLE) && (gui_rec_flags(r) & GF_ACTIVE)) {
            qw_set_focus(fk_window(c));
            break;
        }
    }
    return 1;
}

int gui_focus_next(Word i, int backward, int tab_order) {
    Word next = gui_navigate(i, backward, tab_order ? 1 : 0);
    if (!next) return 0;
    int cls = fk_class(next);
    if (cls == GC_TOOLBUTTON) {
        if (!tb_can_focus(next)) return 0;
        tb_focus_button(next);
        return 1;
    }
    if (!gui_set_focus(next)) return 0;
    uint8_t *r = gui_object_find(next);
    if (!tab_order && r && cls == GC_BUTTON && r[GREC_STYLE] == GUI_STYLE_RADIO)
        if (QwHwnd w = fk_window(next)) qw_send(w, CTL_MSG_CLICK, (uint64_t)next, 0);
    return 1;
}

int dropdown_close(Word i) {
    int cls = fk_class(i);
    QwHwnd combo = fk_window(i);
    if ((cls != GC_COMBO && cls != GC_COMBOEX) || !combo || !qw_send(combo, CB_GETDROPPEDSTATE, 0, 0)) return 0;
    qw_send(combo, CB_SHOWDROPDOWN, 0, 0);
    return 1;
}

int dropdown_close() {
    QwHwnd combo = qw_dropped_combo();
    if (combo) qw_send(combo, CB_SHOWDROPDOWN, 0, 0);
    return combo ? 1 : 0;
}

static bool fk_fitting = false;  // a dropped width being fitted

int combo_fit_dropped_width(Word i, void *context) {
    uint8_t *r = gui_object_find(i);
    if (!r || fk_fitting || qw_dropped_combo()) return 1;
    int cls = r[GREC_CLASS];
    if (cls != GC_COMBO && cls != GC_COMBOEX) {
        for (Word c = gui_first_child(i), n = gui_object_vector_length() + 1; c && n--; c = gui_next_sibling(c, 0))
            combo_fit_dropped_width(c, context);
        return 1;
    }
    QwHwnd h = fk_window(i);
    if (!h) return 1;
    fk_fitting = true;
    // The height of the field and the rows the list shows, at the combo's place, as client area.
    int32_t height = (int32_t)qw_send(h, CB_GETITEMHEIGHT, (uint64_t)-1, 0) + FK_COMBO_FIELD_EDGES;
    if (r[GREC_STYLE] != FK_STYLE_SIMPLE) height += (int32_t)gui_rec_u32(r, GREC_COMBO_ROWS) * ((char_cell(r) >> 16) & 0xFFFF);
    QwRect window{}, client{};
    qw_get_window_rect(h, &window);
    qw_get_client_rect(h, &client);
    int32_t width = client.right, inner = height - (qw_rect_height(window) - client.bottom);
    if (width > 0 && inner > 0) qw_send(h, CB_SETDROPPEDWIDTH, (uint64_t)width, 0);
    qw_post(h, GUI_MSG_SELECTED, 0, 0);
    fk_fitting = false;
    return 1;
}

bool comboex_edit_rect(Word i, QwHwnd edit, QwRect *out) {
    QwHwnd h = fk_class(i) == GC_COMBOEX ? fk_window(i) : 0;
    QwHwnd parent = edit ? qw_get_parent(edit) : 0;
    if (!h || !parent || !out) return false;
    QwRect at{};
    qw_get_window_rect(h, &at);
    int32_t left = at.left + FK_EDIT_INSET;
    int64_t chosen = qw_send(h, CB_GETCURSEL, 0, 0);
    if (chosen >= 0) {
        QwComboExItem item{};
        item.mask = CBEIF_INDENT;
        item.item = chosen;
        if (qw_send(h, CBEM_GETITEMW, 0, (int64_t)(intptr_t)&item) && item.indent > 0) left += FK_INDENT_STEP * item.indent;
    }
    int32_t iw = 0, ih = 0;
    QwImageList images = (QwImageList)qw_send(h, CBEM_GETIMAGELIST, 0, 0);
    if (!(qw_send(h, CBEM_GETEXTENDEDSTYLE, 0, 0) & FK_CBES_EX_NOEDITIMAGEINDENT) && images &&
        qw_image_list_get_icon_size(images, &iw, &ih))
        left += iw + FK_IMAGE_GAP;
    QwPoint tl{left, at.top + FK_EDIT_MARGIN}, br{at.right - qw_get_system_metrics(SM_CXVSCROLL) - FK_BUTTON_GAP, at.bottom - FK_EDIT_MARGIN};
    qw_screen_to_client(parent, &tl);
    qw_screen_to_client(parent, &br);
    *out = QwRect{tl.x, tl.y, std::max(tl.x, br.x), std::max(tl.y, br.y)};
    return true;
}

int gui_key_navigate(Word i, uint32_t vk, int32_t mods) {
    uint8_t *r = gui_object_find(i);
    if (!r || r[GREC_CLASS] == GC_SM) return 0;
    Word form = gui_enclosing_form(i);
    bool shift = mods & FORMKEY_SHIFT, alt = mods & FORMKEY_ALT;
    // A focused tab page of the current tab: the arrows step through its TabBar's tabs.
    if (!mods && r[GREC_CLASS] == GC_SUBFORM && tab_page_key(i, vk)) return 1;
    if ((mods & FORMKEY_CTRL) && !alt) {
        if (vk != VK_SPACE) return fk_ctrl_key(i, form, vk, mods);
        if (fk_in_grid(i) && fk_to_grid(i, vk)) return 1;
    }
    char16_t ch = 0;
    kbd_key_char((uint64_t)fk_window(i), vk, &ch);
    if (!ch && alt && ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))) ch = (char16_t)vk;
    if (ch && iswalnum((wint_t)ch)) {
        // A letter or digit: the control's own unless it is a mnemonic.
        if (!alt && gui_types_letters(i)) return 0;
        QwHwnd cw = fk_window(fk_mnemonic_container(i));
        return cw && qw_send(cw, FORMKEY_MSG_MNEMONIC, (uint64_t)char_upper(ch), (int64_t)i) ? 1 : 0;
    }
    if (alt) return gui_system_key(i, mods, vk);
    switch ((int32_t)vk) {
    case VK_TAB:
        if (fk_in_grid(i)) return fk_to_grid(i, vk);
        gui_focus_next(i, shift, 1);
        return 1;
    case VK_RETURN: return fk_enter(i, form);
    case VK_ESCAPE:
        // A DateTimePicker's dropped calendar is its own drop-down: Escape closes it.
        if (r[GREC_CLASS] == GC_DATETIMEPICKER && qw_send(fk_window(i), DTM_GETMONTHCAL, 0, 0)) return 0;
        dropdown_close(i);
        if (QwHwnd fw = fk_window(form)) qw_post(fw, WM_COMMAND, (uint64_t)IDCANCEL, 0);
        return 1;
    case VK_SPACE:
        if (fk_in_grid(i)) return fk_to_grid(i, vk);
        if (r[GREC_CLASS] != GC_BUTTON) return 0;
        qw_send(fk_window(i), CTL_MSG_CLICK, (uint64_t)i, 0);
        return 1;
    case VK_PRIOR: case VK_LEFT: case VK_UP: case VK_NEXT: case VK_RIGHT: case VK_DOWN: return fk_arrow(i, form, vk);
    case VK_INSERT:
        if (!shift || !fk_edit_like(i)) return 0;
        gui_paste_key(i);
        return 1;
    case VK_DELETE:
        if (!fk_edit_like(i)) return 0;
        if (shift) gui_cut_key(i);
        else gui_delete_key(i);
        return 1;
    case VK_F10:
        if (shift) {
            if (QwHwnd fw = fk_window(form)) qw_send(fw, WM_CONTEXTMENU, (uint64_t)fk_window(i), -1);
        } else if (QwHwnd fw = fk_window(form)) {
            qw_send(fw, WM_SYSCOMMAND, FORMKEY_SC_KEYMENU, 0);
        }
        return 1;
    default: return 0;
    }
}

int64_t gui_menu_char(Word i, char16_t c, uint32_t flags, QwMenu menu) {
    char16_t upper = char_upper(c);
    if (flags & MF_POPUP) {
        // The Menu object that owns the menu: the item of its menu whose caption marks it.
        for (Word m = 1, n = gui_object_vector_length(); m <= n; m++) {
            uint8_t *r = gui_object_find(m);
            if (!r || r[GREC_CLASS] != GC_MENU || (QwMenu)gui_object_hwnd(m) != menu) continue;
            for (int pos = 0, count = qw_get_menu_item_count(menu); pos < count; pos++) {
                char16_t text[FK_CAPTION_MAX + 1];
                int len = qw_get_menu_string(menu, (uint32_t)pos, text, (int)FK_CAPTION_MAX + 1, MF_BYPOSITION);
                if (len > 0 && fk_marked(std::u16string(text, (size_t)len)) == upper) return FORMKEY_MNC_EXECUTE | pos;
            }
            return 0;
        }
        return 0;
    }
    // A ToolControl among the object's descendants with a button of that mnemonic presses it.
    for (Word n = gui_object_vector_length() + 1, d = gui_first_child(i); d && n; n--) {
        if (fk_class(d) == GC_TOOLCONTROL)
            if (Word b = gui_mnemonic_matches(d, upper)) {
                if (QwHwnd bar = tb_bar_of(b)) tb_keyboard_click(bar, b);
                return FORMKEY_MNC_CLOSE;
            }
        if (fk_class(d) == GC_MDICLIENT) return FORMKEY_MNC_CLOSE;
        d = gui_next_sibling(d, 0);
    }
    return 0;
}

// A key a hosted control (or the container of a served one) passed back: the form's keyboard
// interface for the control's object.
static int fk_hosted_key(Word i, uint32_t, int32_t vk, int32_t shift) {
    return vk > 0 && vk <= 255 ? gui_key_navigate(i, (uint32_t)vk, shift) : 0;
}
static const bool fk_hosted_key_installed = (ocx_form_keyboard = fk_hosted_key, true);

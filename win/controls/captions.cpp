// Captions and texts of the classes whose text is one value (see captions.h): the read cells
// textproc_get_window_text, textproc_get_button_caption, textproc_get_stored_caption,
// textproc_get_combo_text, textproc_get_edit_text, textproc_get_richedit_text,
// textproc_get_page_caption, textproc_get_menu_caption, textproc_get_menuitem_caption,
// textproc_get_session_status_text; the push cells textproc_set_window_text,
// textproc_set_button_caption, textproc_set_label_caption, textproc_set_group_caption,
// textproc_set_edit_text, textproc_set_richedit_text, textproc_set_page_caption,
// textproc_set_menu_caption, textproc_set_menuitem_caption, textproc_set_toolbutton_caption,
// textproc_set_tabbutton_caption, textproc_set_band_caption, textproc_repaint_caption; and
// textproc_object_window, textproc_read_edit_text, textproc_push_edit_text,
// menu_accel_text_width, and the Label's painting of its caption (textproc_paint_label).
#include "controls/bars/bars.h"
#include "controls/captions.h"

#include <algorithm>
#include <string>

#include "controls/fonts.h"
#include "controls/listitems.h"
#include "controls/tabcontrol.h"
#include "controls/textconv.h"
#include "gui/create/create.h"
#include "gui/menus/menus.h"
#include "gui/create/ctlservices.h"
#include "gui/destroy/destroy.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/styletable.h"
#include "gui/windows/formproc.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/comctl.h"
#include "host/controls/ctlface.h"
#include "host/draw/bitmap.h"
#include "host/draw/gdi.h"
#include "host/draw/sysbitmaps.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "session/actions.h"
#include "statuswin.h"
#include "host/window/dialogbox.h"

namespace {

const int CAPTION_STYLE_SINGLE = 6, CAPTION_STYLE_DROP = 8, CAPTION_STYLE_SIMPLE = 9;
const int CAPTION_MEASURE_UNITS = 255;  // the most of a group box's old caption measured
const int CAPTION_TAB_UNITS = 512;      // a tab's text read back

// A read cell's value into GuiValueReg (taking over v's count).
void caption_answer(Word *v) {
    slot_release(&GuiValueReg());
    GuiValueReg() = ws_word(v);
}

// The held Caption or Text as at most size - 1 units and a NUL.
std::u16string caption_units(Word index, int size) {
    std::u16string s((size_t)size, u'\0');
    s.resize((size_t)gui_text_to_wide(gui_held_value(index, GS_TEXT), s.data(), size));
    return s;
}

void caption_clear_changed(Word index) {
    if (uint8_t *r = gui_object_find(index)) gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~(uint32_t)GUI_CHANGED_BIT);
}

// SetWindowTextW under the text-refused flag: false when the window reported that it has no
// room for the text meanwhile.
bool caption_set_refusable(QwHwnd w, const char16_t *text) {
    gui_edit_out_of_space = 0;
    qw_set_window_text(w, text);
    bool refused = gui_edit_out_of_space != 0;
    gui_edit_out_of_space = 0;
    return !refused;
}

QwHwnd caption_window(Word index) {
    uint8_t *r = gui_object_find(index);
    return r ? textproc_object_window(r) : 0;
}

// The window of the object's parent (a tool bar, tab control or cool bar), or 0.
QwHwnd caption_parent_window(Word index) {
    uint8_t *r = gui_object_find(index);
    uint8_t *p = r ? gui_parent_record(r) : nullptr;
    return p ? textproc_object_window(p) : 0;
}

// ---- Menus ----

bool caption_is_menu_holder(const uint8_t *p) { return p && (p[GREC_CLASS] == GC_MENUBAR || p[GREC_CLASS] == GC_MENU); }

// The menu the object's item is in: its parent menu bar's or menu's, 0 for another parent.
QwMenu caption_parent_menu(Word index) {
    uint8_t *r = gui_object_find(index);
    uint8_t *p = r ? gui_parent_record(r) : nullptr;
    return caption_is_menu_holder(p) ? (QwMenu)gui_rec_u64(p, GREC_OS_HANDLE) : 0;
}

int caption_menu_string(QwMenu menu, uint32_t item, uint32_t flags) {
    char16_t buf[CAPTION_PUSH_UNITS + 1];
    qw_get_menu_string(menu, item, buf, CAPTION_PUSH_UNITS + 1, flags);
    caption_answer(pk_vector_from_wstr(buf));
    return 1;
}

// The item of a Menu or MenuItem modified in its parent menu with the held caption.
int caption_modify_menu_item(Word index, int units) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    bool menu = r[GREC_CLASS] == GC_MENU;
    if (!caption_is_menu_holder(gui_parent_record(r))) return 1;
    menu_modify_item(index, menu_item_flags_in_menu(index), units);
    uint8_t *p = gui_parent_record(gui_object_find(index));
    if (p && (gui_rec_flags(p) & GF_VISIBLE)) gui_rec_set_u32(p, GREC_FLAGS, gui_rec_flags(p) | GF_MENU_REDRAW);
    if (!menu) gui_menu_radio_update(index);  // a checked radio item unchecks its group again
    menu_tell_tool_control(index);
    return 1;
}

// ---- Property pages ----

struct CaptionPageRank {
    Word page;
    int32_t rank;
    bool found;
};
int caption_page_rank_step(Word child, void *arg, Word *) {
    CaptionPageRank *k = static_cast<CaptionPageRank *>(arg);
    if (child == k->page) {
        k->found = true;
        return 0;
    }
    if (gui_object_class(child) == GC_PROPERTYPAGE) k->rank++;
    return 1;
}

// The sheet's tab control and the page's tab position among the sheet's pages; 0 for none.
QwHwnd caption_page_tab(Word index, int32_t *rank) {
    Word sheet = gui_parent_index(index);
    QwHwnd sw = gui_object_find(sheet) ? (QwHwnd)gui_object_hwnd(sheet) : 0;
    QwHwnd tab = sw ? (QwHwnd)qw_send(sw, PSM_GETTABCONTROL, 0, 0) : 0;
    CaptionPageRank k{index, 0, false};
    gui_for_each_child(sheet, caption_page_rank_step, &k);
    *rank = k.rank;
    return k.found ? tab : 0;
}

}  // namespace

QwHwnd textproc_object_window(const uint8_t *r) {
    bool windowed = gui_kind_is_window(r[GREC_KIND]) && r[GREC_KIND] != GK_TABBTN;
    return windowed ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
}

// ---- Read cells ----

int textproc_get_window_text(Word index) {
    QwHwnd w = caption_window(index);
    if (!w) return 1;
    char16_t buf[CAPTION_READ_UNITS + 1];
    int n = qw_get_window_text(w, buf, CAPTION_READ_UNITS + 1);
    buf[std::max(n, 0)] = 0;
    caption_answer(pk_vector_from_wstr(buf));
    return 1;
}

int textproc_get_button_caption(Word index) { return textproc_get_window_text(index); }

int textproc_get_stored_caption(Word index) {
    Word v = gui_held_value(index, GS_TEXT);
    caption_answer(ws_is_block(v) ? ws_ptr(ws_counted(v)) : pk_vector_from_wstr(u""));
    return 1;
}

void textproc_read_edit_text(QwHwnd w, int rich, int mode) {
    (void)rich;  // a rich edit's plain text is its window text
    int n = std::max(qw_get_window_text_length(w), 0);
    std::u16string buf((size_t)n + 1, u'\0');
    int got = std::max(qw_get_window_text(w, buf.data(), n + 1), 0);
    slot_release(&GuiValueReg());
    utf16_text_to_array(buf.data(), &GuiValueReg(), got, mode, 0);
}

int textproc_get_combo_text(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? textproc_object_window(r) : 0;
    if (!w) return 1;
    if (r[GREC_CLASS] == GC_COMBOEX && r[GREC_STYLE] == CAPTION_STYLE_DROP) {
        int64_t at = qw_send(w, CB_GETCURSEL, 0, 0);
        if (at < 0) {
            caption_answer(pk_vector_from_wstr(u""));
            return 1;
        }
        int64_t n = std::max<int64_t>(qw_send(w, CB_GETLBTEXTLEN, (uint64_t)at, 0), 0);
        std::u16string buf((size_t)n + 1, u'\0');
        if (n) qw_send(w, CB_GETLBTEXT, (uint64_t)at, (int64_t)(intptr_t)buf.data());
        slot_release(&GuiValueReg());
        utf16_text_to_array(buf.data(), &GuiValueReg(), (Word)std::char_traits<char16_t>::length(buf.c_str()), 1, 0);
        return 1;
    }
    if (r[GREC_CLASS] == GC_COMBOEX && r[GREC_STYLE] == CAPTION_STYLE_SIMPLE) {
        if (QwHwnd edit = combo_edit_control(w)) textproc_read_edit_text(edit, 0, 3);
        return 1;
    }
    return textproc_get_window_text(index);
}

// The shape an edit's text reads back in: Multi as it was last given, else a vector (one
// character a scalar).
static int caption_edit_mode(const uint8_t *r) {
    if (r[GREC_STYLE] != STYLE_MULTI) return 3;
    return (gui_rec_u32(r, GREC_OPTIONS) & TEXTPROC_VECTOR_FORM) ? 0 : 2;
}

int textproc_get_edit_text(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? textproc_object_window(r) : 0;
    if (w) textproc_read_edit_text(w, 0, caption_edit_mode(r));
    return 1;
}

int textproc_get_richedit_text(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? textproc_object_window(r) : 0;
    if (w) textproc_read_edit_text(w, 1, caption_edit_mode(r));
    return 1;
}

int textproc_get_page_caption(Word index) {
    int32_t rank;
    QwHwnd tab = caption_page_tab(index, &rank);
    char16_t buf[CAPTION_TAB_UNITS];
    buf[0] = 0;
    QwTcItem item{TCIF_TEXT, 0, 0, buf, CAPTION_TAB_UNITS, 0, 0};
    if (!tab || !qw_send(tab, TCM_GETITEMW, (uint64_t)rank, (int64_t)(intptr_t)&item)) return 0;
    buf[CAPTION_TAB_UNITS - 1] = 0;
    caption_answer(pk_vector_from_wstr(buf));
    return 1;
}

int textproc_get_menu_caption(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    if (!caption_is_menu_holder(gui_parent_record(r))) {
        caption_answer(pk_vector_from_wstr(u""));
        return 1;
    }
    QwMenu parent = caption_parent_menu(index);
    return parent ? caption_menu_string(parent, (uint32_t)menu_item_position(r), MF_BYPOSITION) : 1;
}

int textproc_get_menuitem_caption(Word index) {
    QwMenu parent = caption_parent_menu(index);
    return parent ? caption_menu_string(parent, (uint32_t)index, MF_BYCOMMAND) : 1;
}

int textproc_get_session_status_text(Word) {
    QwHwnd pane = status_window ? qw_get_dlg_item(status_window, STATUS_PANE_ID) : 0;
    if (!pane) return 1;
    if (qw_get_window_text_length(pane) <= 0) caption_answer(pk_empty_text_list());
    else textproc_read_edit_text(pane, 1, 0);
    return 1;
}

// ---- Push cells ----

int textproc_set_window_text(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r ? textproc_object_window(r) : 0;
    Word text = gui_held_value(index, GS_TEXT);
    // No text held: nothing to give. An empty one empties the window.
    if (!w || !ws_is_block(text)) return 1;
    std::u16string t = caption_units(index, (int)gui_text_length(text, nullptr, nullptr) + 1);
    if (r[GREC_CLASS] == GC_COMBOEX && r[GREC_STYLE] == CAPTION_STYLE_SIMPLE) w = qw_get_window(w, GW_CHILD);
    bool taken = !w || caption_set_refusable(w, t.c_str());
    caption_clear_changed(index);
    return taken ? 1 : 0;
}

int textproc_set_button_caption(Word index) {
    QwHwnd w = caption_window(index);
    if (!w) return 1;
    std::u16string t = caption_units(index, CAPTION_PUSH_UNITS + 1);
    int64_t style = qw_get_window_long(w, GWL_STYLE);
    int64_t wanted = t.find(u'\n') != std::u16string::npos ? style | BS_MULTILINE : style & ~(int64_t)BS_MULTILINE;
    if (wanted != style) qw_set_window_long(w, GWL_STYLE, wanted);
    qw_set_window_text(w, t.c_str());
    return 1;
}

int textproc_set_label_caption(Word index) {
    QwHwnd w = caption_window(index);
    if (w && gui_high_accessibility_mode()) qw_set_window_text(w, caption_units(index, CAPTION_PUSH_UNITS + 1).c_str());
    if (!w) return 1;
    wprop_set(w, WPROP_PAINT_CACHE, 1);
    qw_invalidate_rect(w, nullptr, true);
    return 1;
}

int textproc_set_group_caption(Word index) {
    QwHwnd w = caption_window(index);
    if (!w) return 1;
    QwHdc dc = qw_get_dc(w);
    if (dc) {
        QwGdiObj old = qw_select_object(dc, gui_font_handle(index));
        char16_t shown[CAPTION_MEASURE_UNITS + 1];
        int n = std::max(qw_get_window_text(w, shown, CAPTION_MEASURE_UNITS + 1), 0);
        QwSize blank{0, 0}, text{0, 0};
        qw_get_text_extent_point32(dc, u" ", 1, &blank);
        qw_get_text_extent_point32(dc, shown, n, &text);
        qw_select_object(dc, old);
        qw_release_dc(w, dc);
        int32_t blanks = blank.cx > 0 ? std::min(text.cx / blank.cx + 1, (int32_t)CAPTION_MEASURE_UNITS) : 0;
        qw_set_window_text(w, std::u16string((size_t)blanks, u' ').c_str());
    }
    return textproc_set_window_text(index);
}

int textproc_push_edit_text(Word index, int rich) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    int ok = 1;
    if (r[GREC_STYLE] == CAPTION_STYLE_SINGLE) {
        textproc_set_window_text(index);
    } else if (QwHwnd w = textproc_object_window(r)) {
        (void)rich;  // a rich edit takes its plain text as its window text
        const char16_t *text = gui_caption_wide(index);
        ok = caption_set_refusable(w, text) ? 1 : 0;
        slot_release(&GuiValueReg());
    }
    caption_clear_changed(index);
    if (pending_change_index == index) pending_change_index = 0;
    return ok;
}

int textproc_set_edit_text(Word index) { return textproc_push_edit_text(index, 0); }
int textproc_set_richedit_text(Word index) { return textproc_push_edit_text(index, 1); }

int textproc_set_page_caption(Word index) {
    int32_t rank;
    QwHwnd tab = caption_page_tab(index, &rank);
    if (!tab) return 1;
    std::u16string t = caption_units(index, CAPTION_TAB_UNITS);
    QwTcItem item{TCIF_TEXT, 0, 0, t.data(), 0, 0, 0};
    return qw_send(tab, TCM_SETITEMW, (uint64_t)rank, (int64_t)(intptr_t)&item) ? 1 : 0;
}

int textproc_set_menu_caption(Word index) { return caption_modify_menu_item(index, CAPTION_PUSH_UNITS); }
int textproc_set_menuitem_caption(Word index) { return caption_modify_menu_item(index, CAPTION_ITEM_UNITS); }

int textproc_set_toolbutton_caption(Word index) { return tb_rebuild_button(index, 1); }

int textproc_set_tabbutton_caption(Word index) {
    QwHwnd tabs = caption_parent_window(index);
    if (!tabs) return 1;
    std::u16string t = caption_units(index, TEXT_ITEM_UNITS);
    QwTcItem item{TCIF_TEXT, 0, 0, t.data(), 0, 0, 0};
    int32_t at = tab_item_of_button(tabs, index);
    if (at >= 0) qw_send(tabs, TCM_SETITEMW, (uint64_t)at, (int64_t)(intptr_t)&item);
    return 1;
}

int textproc_set_band_caption(Word index) {
    QwHwnd bar = caption_parent_window(index);
    int64_t band = bar ? qw_send(bar, RB_IDTOINDEX, (uint64_t)index, 0) : -1;
    if (band < 0) return 1;
    std::u16string t = caption_units(index, TEXT_ITEM_UNITS);
    StyleBandInfo info{};
    info.cb_size = comctl_major >= 6 ? 128 : 112;
    info.mask = RBBIM_TEXT;
    info.text = (uint64_t)(uintptr_t)t.data();
    qw_send(bar, RB_SETBANDINFOW, (uint64_t)band, (int64_t)(intptr_t)&info);
    return 1;
}

void textproc_paint_label(QwHwnd h, Word index) {
    QwWindow *w = qw_window(h);
    QwPaint ps;
    QwRect r;
    QwHdc dc = w ? ctlface_begin(h, &ps, &r, WM_CTLCOLORSTATIC) : 0;
    if (!dc) return;
    uint32_t align = w->style & SS_TYPEMASK;
    uint32_t format = DT_WORDBREAK | (align == SS_CENTER ? DT_CENTER : align == SS_RIGHT ? DT_RIGHT : 0) |
                      (w->style & SS_NOPREFIX ? DT_NOPREFIX : 0);
    ctlface_text(dc, caption_units(index, CAPTION_PUSH_UNITS + 1), r, format, qw_is_window_enabled(h));
    qw_end_paint(h, &ps);
}

int textproc_repaint_caption(Word index) {
    gui_repaint_window(index, false, true);
    return 1;
}

// ---- Owner-drawn menus ----

int32_t menu_accel_text_width(QwHdc dc, Word index) {
    QwGdiObj arrow = qw_load_bitmap(QW_MODULE_SYSTEM, OBM_MNARROW);
    QwBitmap bm{};
    int32_t w = arrow && qw_get_object(arrow, (int32_t)sizeof bm, &bm) ? bm.bmWidth : 0;
    if (arrow) qw_delete_object(arrow);
    struct Widest {
        QwHdc dc;
        int32_t w, widest;
    } k{dc, w, 0};
    gui_for_each_child(index, [](Word child, void *arg, Word *) -> int {
        Widest *k = static_cast<Widest *>(arg);
        if (gui_object_class(child) != GC_MENUITEM) return 1;
        std::u16string t = caption_units(child, TEXT_ITEM_UNITS);
        std::u16string key = session_action_key_text(child);
        if (!key.empty()) t += u'\t' + key;
        size_t tab = t.find(u'\t');
        if (tab == std::u16string::npos) return 1;
        uint32_t extent = qw_get_tabbed_text_extent(k->dc, t.c_str() + tab + 1, (int32_t)(t.size() - tab - 1), 0, nullptr);
        k->widest = std::max(k->widest, k->w / 2 + k->w + (int32_t)(extent & 0xFFFF));
        return 1;
    }, &k);
    return k.widest - 1;
}

// The edit and trace forms' tool bar (see toolbar.h).
//
// Routines: IdeToolButtonTable with its predicates, ide_toolbar_create, toolbar_fill (the search
// box made and placed over the blank buttons), toolbar_command, toolbar_key_for_button,
// toolbar_tooltip, toolbar_sync_search_options, toolbar_search_state (the box's frame procedure),
// search_combo_key (the box's edit procedure), frame_hit_test, ide_toolbar_install.
#include "ide/toolbar.h"

#include <string>
#include <vector>

#include "app.h"
#include "editor/bywindow.h"
#include "editor/findrepdlg.h"
#include "editor/fix.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/resources.h"
#include "host/controls/comctl.h"
#include "editor/gutter.h"
#include "editor/highlight.h"
#include "editor/search.h"
#include "editor/searchstate.h"
#include "editor/wintable.h"
#include "gui/create/ctlservices.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/controls/toolbar.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/dialogbox.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "ide/ideoptions.h"
#include "ide/debugger.h"
#include "ide/popups/refactor.h"
#include "ide/sistack.h"
#include "threads/thread_table.h"
#include "interrupt.h"
#include "session/keytable.h"

namespace {

const uint32_t TOOLBAR_STYLE_TIPS = 0x100, TOOLBAR_NO_PARENT_ALIGN = 0x8, COMBO_HAS_STRINGS = 0x200;
const int32_t COMBO_EDIT_UPDATE = 6;
// Window properties: the search box's state (matches, stored + 1 so that 0 means none set), the
// procedures the box and its edit had, the edit's form.
const int32_t WPROP_SEARCH_STATE = 107, WPROP_SEARCH_FRAME_PROC = 108, WPROP_SEARCH_EDIT_PROC = 109,
              WPROP_SEARCH_FORM = 94;
const int32_t KEY_NX = -39, KEY_PV = -40, KEY_WI = -1, KEY_LN = -52;  // KEY_EP: editor/fix.h
const int32_t FRAME_CORNER = 20;
const uint32_t SEARCH_FRAME_COLOUR = QW_RGB(196, 0, 0);

int window_kind(uint64_t w) {
    int row = w ? jwm_index_of_hwnd((int32_t)w) : -1;
    return row >= 0 ? jwm_window_kind(row) : -1;
}
int32_t object_flags(uint64_t w) {
    int row = w ? jwm_index_of_hwnd((int32_t)w) : -1;
    return row >= 0 ? jwm_object_kind_of_hwnd((int32_t)w) : 0;
}
bool is_script(uint64_t w) { return (object_flags(w) & 0x700) != 0; }

bool shown_tracer(uint64_t w) { return window_kind(w) == 1; }
bool shown_always(uint64_t) { return true; }
bool shown_editor(uint64_t w) { return window_kind(w) == 2; }
bool shown_fn_or_script_editor(uint64_t w) { return window_kind(w) == 2 && ((object_flags(w) & 1) || is_script(w)); }
bool shown_second_separator(uint64_t w) { return !app_edit_only && ((window_kind(w) == 2 && is_script(w)) || window_kind(w) == 1); }
bool shown_refactor(uint64_t w) { return !app_edit_only && window_kind(w) == 2 && is_script(w); }

}  // namespace

const IdeToolButton IdeToolButtonTable[IDE_TOOL_BUTTONS] = {
    {300, 0, u"Execute expression", shown_tracer, 4, -4},
    {301, 0, u"Trace into expression", shown_tracer, 5, -44},
    {302, 0, u"Go back one line", shown_tracer, 0, -35},
    {303, 0, u"Skip current line", shown_tracer, 1, -34},
    {306, 0, u"Stop on next line of calling function", shown_tracer, 6, -82},
    {307, 0, u"Continue execution of this thread", shown_tracer, 7, -87},
    {311, 0, u"Continue execution of all threads", shown_tracer, 10, -109},
    {305, 0, u"Edit name", shown_tracer, 3, -43},
    {304, 0, u"Quit this function", shown_tracer, 2, -7},
    {308, 0, u"Interrupt", shown_tracer, 8, -1},
    {309, 0, u"Clear trace/stop/monitor for this object", shown_tracer, 9, -88},
    {317, 2, u"Toggle line numbers", shown_always, 14, -52},
    {315, 0, u"Comment selected text", shown_fn_or_script_editor, 12, -94},
    {316, 0, u"Uncomment selected text", shown_fn_or_script_editor, 13, -95},
    {304, 0, u"Save changes and return", shown_editor, 13, -7},
    {-999, 1, nullptr, shown_always, 0, 0},
    {-2, 0, nullptr, shown_always, -1, 0},
    {-3, 0, nullptr, shown_always, -1, 0},
    {-4, 0, nullptr, shown_always, -1, 0},
    {-5, 0, nullptr, shown_always, -1, 0},
    {-6, 0, nullptr, shown_always, -1, 0},
    {-7, 0, nullptr, shown_always, -1, 0},
    {-8, 0, nullptr, shown_always, -1, 0},
    {-9, 0, nullptr, shown_always, -1, 0},
    {-10, 0, nullptr, shown_always, -1, 0},
    {313, 0, u"Search for next match", shown_always, 16, -39},
    {314, 0, u"Search for previous match", shown_always, 15, -40},
    {319, 2, u"Search hidden text", shown_always, 17, 0},
    {323, 2, u"Match case", shown_always, 21, 0},
    {324, 2, u"Match whole word", shown_always, 22, 0},
    {325, 2, u"Use Regular Expressions", shown_always, 23, 0},
    {-999, 1, nullptr, shown_second_separator, 0, 0},
    {320, 0, u"Refactor text as method", shown_refactor, 18, 0},
    {322, 0, u"Refactor text as field", shown_refactor, 19, 0},
    {321, 0, u"Refactor text as property", shown_refactor, 20, 0},
    {310, 0, nullptr, shown_tracer, -1, 0},
};

namespace {

int32_t first_image_of(int64_t id) {
    for (const IdeToolButton &row : IdeToolButtonTable)
        if (row.id == id) return row.image;
    return -1;
}

// The 16-pixel images of "BM_TRACE", loaded once and kept (0 while no module has them); loaded
// again when the kept list has gone (qwin's reset between tests destroys every list).
QwImageList trace_images() {
    static QwImageList list = 0;
    if (list && qw_image_list_get_image_count(list) > 0) return list;
    QwGlobal dib = res_load_image(RES_PROGRAM, u"BM_TRACE", 1, false);
    if (!dib) dib = res_load_image(RES_LIBRARY, u"BM_TRACE", 1, false);
    if (!dib) return 0;
    QwGdiObj strip = dib_colour_bitmap(dib);
    qw_global_free(dib);
    if (!strip) return 0;
    list = qw_image_list_create(16, 16, ILC_COLOR32 | ILC_MASK, 24, 4);
    if (list && qw_image_list_add(list, strip, 0) < 0) {
        qw_image_list_destroy(list);
        list = 0;
    }
    qw_delete_object(strip);
    return list;
}

QwHwnd toolbar_of(QwHwnd form) { return form ? qw_get_dlg_item(form, IDE_TOOLBAR_ID) : 0; }
QwHwnd search_box_of(QwHwnd form) {
    QwHwnd bar = toolbar_of(form);
    return bar ? qw_get_dlg_item(bar, IDE_SEARCH_COMBO_ID) : 0;
}
// The form of a text window: its top-level ancestor.
QwHwnd form_of(uint64_t window) { return window ? qw_get_ancestor_root((QwHwnd)window) : 0; }

// The search box paints its red frame while its search found nothing.
int64_t search_frame_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc old = (QwWndProc)wprop_get((uint64_t)h, WPROP_SEARCH_FRAME_PROC);
    if (msg == WM_DESTROY) wnd_unsubclass(h, WPROP_SEARCH_FRAME_PROC);
    int64_t answer = old ? qw_call_window_proc(old, h, msg, wp, lp) : 0;
    if (msg == WM_PAINT && wprop_get((uint64_t)h, WPROP_SEARCH_STATE) == 1) {
        QwRect r{};
        qw_get_client_rect(h, &r);
        QwHdc dc = qw_get_dc(h);
        QwGdiObj pen = qw_create_pen(PS_INSIDEFRAME, 1, SEARCH_FRAME_COLOUR);
        QwGdiObj old_pen = qw_select_object(dc, pen), old_brush = qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
        qw_rectangle(dc, r.left, r.top, r.right, r.bottom);
        qw_select_object(dc, old_pen);
        qw_select_object(dc, old_brush);
        qw_delete_object(pen);
        qw_release_dc(h, dc);
    }
    return answer;
}

int64_t search_edit_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc old = (QwWndProc)wprop_get((uint64_t)h, WPROP_SEARCH_EDIT_PROC);
    if (msg == WM_KEYDOWN) {
        QwHwnd form = (QwHwnd)wprop_get((uint64_t)h, WPROP_SEARCH_FORM);
        uint64_t window = form ? wprop_get((uint64_t)form, WPROP_SEARCH_FORM) : 0;
        if (form && search_combo_key(form, window, (uint32_t)wp, (qw_get_key_state(VK_SHIFT) & 0x8000) != 0)) return 0;
    }
    if (msg == WM_DESTROY) wnd_unsubclass(h, WPROP_SEARCH_EDIT_PROC);
    return old ? qw_call_window_proc(old, h, msg, wp, lp) : 0;
}

QwHwnd make_search_box(QwHwnd form, QwHwnd bar, uint64_t window) {
    QwHwnd box = qw_get_dlg_item(bar, IDE_SEARCH_COMBO_ID);
    if (!box) {
        box = qw_create_window(0, u"COMBOBOX", u"", WS_CHILD | WS_VSCROLL | COMBO_HAS_STRINGS | CBS_DROPDOWN, 0, 0, 0, 0,
                               bar, (uint64_t)IDE_SEARCH_COMBO_ID, 0);
        if (!box) return 0;
        wnd_subclass(box, WPROP_SEARCH_FRAME_PROC, search_frame_proc);
        if (QwHwnd edit = combo_edit_control(box)) {
            wnd_subclass(edit, WPROP_SEARCH_EDIT_PROC, search_edit_proc);
            wprop_set((uint64_t)edit, WPROP_SEARCH_FORM, (uint64_t)form);
            qw_send(edit, EM_SETCUEBANNER, 0, (int64_t)(intptr_t)u"Search...");
        }
        history_fill_combo(box, search_history);
    }
    wprop_set((uint64_t)form, WPROP_SEARCH_FORM, window);
    qw_show_window(box, SW_SHOWNA);
    return box;
}

// A tracer's thread combo (single-trace mode): made once, its list the debugger's.
QwHwnd make_thread_box(QwHwnd bar) {
    QwHwnd box = qw_get_dlg_item(bar, IDE_THREAD_COMBO_ID);
    if (!box) box = qw_create_window(0, u"COMBOBOX", u"", WS_CHILD | WS_VSCROLL | COMBO_HAS_STRINGS | CBS_DROPDOWNLIST, 0, 0,
                                     0, 0, bar, (uint64_t)IDE_THREAD_COMBO_ID, 0);
    if (box) qw_show_window(box, SW_SHOWNA);
    return box;
}

// The thread combo's choice: the form's thread becomes the debugger's focus and the trace window
// of the chosen level, when it has one, comes to the top, both under the form's thread.
void thread_box_chosen(uint64_t window) {
    QwHwnd form = 0, bar = 0;
    for (QwHwnd w = (QwHwnd)window; w && !bar; w = qw_get_parent(w))
        if ((bar = qw_get_dlg_item(w, IDE_TOOLBAR_ID))) form = w;
    QwHwnd box = bar ? qw_get_dlg_item(bar, IDE_THREAD_COMBO_ID) : 0;
    int64_t level = box ? qw_send(box, CB_GETCURSEL, 0, 0) : -1;
    if (level < 0) return;
    uint32_t thread = tracer_form_thread(form), back = thread_activate(thread);
    thread_focus_switch((int32_t)thread);
    int id = sistack_level_window((int)level);
    if (back != 0xFFFFFFFFu) thread_activate(back);
    int32_t shown = id > 0 ? jwm_hwnd_of_id(id) : 0;
    if (shown > 0) tracer_raise_window((QwHwnd)(uint32_t)shown);
}

// The thread combo spans from button 310 to the bar's right edge.
void place_thread_box(QwHwnd bar, QwHwnd box) {
    QwRect button{}, client{};
    int64_t at = qw_send(bar, TB_COMMANDTOINDEX, (uint64_t)IDE_THREAD_COMBO_ID, 0);
    if (at < 0) return;
    qw_send(bar, TB_GETITEMRECT, (uint64_t)at, (int64_t)(intptr_t)&button);
    qw_get_client_rect(bar, &client);
    qw_show_window(box, SW_HIDE);
    qw_move_window(box, button.left, button.top, std::max(client.right - button.left, button.right - button.left), 300, true);
    qw_show_window(box, SW_SHOWNA);
}

// The box spans the blank buttons -2 to -10.
void place_search_box(QwHwnd bar, QwHwnd box) {
    QwRect first{}, last{};
    int64_t a = qw_send(bar, TB_COMMANDTOINDEX, (uint64_t)(int64_t)-2, 0), b = qw_send(bar, TB_COMMANDTOINDEX, (uint64_t)(int64_t)-10, 0);
    if (a < 0 || b < 0) return;
    qw_send(bar, TB_GETITEMRECT, (uint64_t)a, (int64_t)(intptr_t)&first);
    qw_send(bar, TB_GETITEMRECT, (uint64_t)b, (int64_t)(intptr_t)&last);
    qw_show_window(box, SW_HIDE);
    qw_move_window(box, first.left, first.top, last.right - first.left, 300, true);
    qw_show_window(box, SW_SHOWNA);
}

std::u32string search_box_text(QwHwnd box) {
    char16_t text[1025] = {};
    if (QwHwnd edit = combo_edit_control(box)) qw_get_window_text(edit, text, 1025);
    else qw_get_window_text(box, text, 1025);
    std::u32string out;
    for (const char16_t *p = text; *p; p++) {
        char32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (char32_t)(*++p - 0xDC00);
        out += c;
    }
    return out;
}

// Searching from the tool bar: the box's text becomes the search text; 313 and 314 search.
void search_from_bar(uint64_t window, int32_t id) {
    QwHwnd box = search_box_of(form_of(window));
    if (!box) return;
    std::u32string text = search_box_text(box);
    QwHwnd focus = qw_get_focus();
    if (focus != (QwHwnd)window && !qw_is_child((QwHwnd)window, focus)) qw_set_focus((QwHwnd)window);
    jwm_set_search_str32(text.c_str(), id == 313 || id == 314);
    if (id != 313 && id != 314) return;
    search_history_add(box, text);
    int row = jwm_index_of_hwnd((int32_t)window);
    if (row >= 0) jwm_run_command(row, id == 313 ? KEY_NX : KEY_PV);
}

// The history entry chosen in the search box: its text into the edit, its options back.
void search_history_take(uint64_t window) {
    QwHwnd box = search_box_of(form_of(window));
    int64_t i = box ? qw_send(box, CB_GETCURSEL, 0, 0) : -1;
    if (i < 0 || (size_t)i >= search_history.size()) return;
    const SearchHistoryEntry &e = search_history[(size_t)i];
    if (QwHwnd edit = combo_edit_control(box)) edit_set_chars32(edit, e.text.data(), e.text.size());
    jwm_set_search_flags(e.flags & (IDE_SEARCH_CASE | IDE_SEARCH_WORD | IDE_SEARCH_REGEX | IDE_SEARCH_HIDDEN),
                         IDE_SEARCH_CASE | IDE_SEARCH_WORD | IDE_SEARCH_REGEX | IDE_SEARCH_HIDDEN);
    toolbar_sync_search_options(window, toolbar_of(form_of(window)));
}

void set_flag_by_check(uint64_t window, int32_t id, int32_t flag) {
    QwHwnd bar = toolbar_of(form_of(window));
    bool on = bar && qw_send(bar, TB_ISBUTTONCHECKED, (uint64_t)id, 0);
    jwm_set_search_flags(on ? flag : 0, on ? 0 : flag);
}

int box_text_of_form(int32_t hwnd, char32_t *text, int max) {
    QwHwnd box = search_box_of(form_of((uint64_t)(uint32_t)hwnd));
    if (!box) return -1;
    std::u32string s = search_box_text(box);
    int n = (int)std::min<size_t>(s.size(), (size_t)max);
    std::char_traits<char32_t>::copy(text, s.data(), (size_t)n);
    return n;
}

void box_state_of_form(int32_t hwnd, int count) { toolbar_search_state(form_of((uint64_t)(uint32_t)hwnd), count); }

}  // namespace

int32_t toolbar_key_for_button(int64_t id) {
    for (const IdeToolButton &row : IdeToolButtonTable)
        if (row.id == id) return row.code;
    return 0;
}

const char16_t *toolbar_tooltip(uint64_t window, int64_t id) {
    for (const IdeToolButton &row : IdeToolButtonTable)
        if (row.id == id && row.shown(window)) return row.tooltip;
    return nullptr;
}

QwHwnd ide_toolbar_create(QwHwnd form, uint64_t window) {
    if (!ide_options.toolbars_on_edit || !form) return 0;
    QwHwnd bar = qw_create_window(0, u"ToolbarWindow32", u"",
                                  WS_CHILD | TBSTYLE_FLAT | TOOLBAR_STYLE_TIPS | CCS_NODIVIDER | TOOLBAR_NO_PARENT_ALIGN | CCS_NORESIZE,
                                  0, 0, 0, 0, form, (uint64_t)IDE_TOOLBAR_ID, 0);
    if (!bar) return 0;
    qw_send(bar, TB_BUTTONSTRUCTSIZE, 32, 0);
    if (QwImageList images = trace_images()) qw_send(bar, TB_SETIMAGELIST, 0, (int64_t)images);
    int32_t height = toolbar_fill(form, window) - 6;
    QwRect client{};
    qw_get_client_rect(form, &client);
    qw_move_window(bar, 0, 0, client.right, height + 2, true);
    qw_show_window(bar, SW_SHOWNA);
    return bar;
}

int32_t toolbar_fill(QwHwnd form, uint64_t window) {
    QwHwnd bar = toolbar_of(form);
    if (!bar) return 6;
    while (qw_send(bar, TB_BUTTONCOUNT, 0, 0) > 0 && qw_send(bar, TB_DELETEBUTTON, 0, 0)) {}
    std::vector<QwTbButton> buttons;
    for (const IdeToolButton &row : IdeToolButtonTable) {
        if (!row.shown(window)) continue;
        QwTbButton b{};
        b.bitmap = first_image_of(row.id);
        b.command = (int32_t)row.id;
        b.state = TBSTATE_ENABLED;
        b.style = row.style == 1 ? BTNS_SEP : row.style == 2 ? BTNS_CHECK : BTNS_BUTTON;
        b.string = -1;
        buttons.push_back(b);
    }
    qw_send(bar, TB_ADDBUTTONSW, buttons.size(), (int64_t)(intptr_t)buttons.data());
    bool tracer = window_kind(window) == 1;
    if (!tracer)
        if (QwHwnd old = qw_get_dlg_item(bar, IDE_THREAD_COMBO_ID)) qw_destroy_window(old);
    if (QwHwnd box = make_search_box(form, bar, window)) place_search_box(bar, box);
    if (tracer && ide_options.single_trace)
        if (QwHwnd box = make_thread_box(bar)) place_thread_box(bar, box);
    toolbar_sync_search_options(window, bar);
    int64_t size = qw_send(bar, TB_GETBUTTONSIZE, 0, 0);
    return (int32_t)((size >> 16) & 0xFFFF) + 6;
}

int toolbar_command(uint64_t window, int32_t id, int32_t notification) {
    switch (id) {
    case IDE_SEARCH_COMBO_ID:
        if (notification == CBN_SELCHANGE) {
            search_history_take(window);
            return 1;
        }
        if (notification != COMBO_EDIT_UPDATE) return 0;
        search_from_bar(window, id);
        jedit_highlight_all((int32_t)window);
        return 1;
    case 313: case 314:
        if (notification == BN_CLICKED) search_from_bar(window, id);
        return 1;
    case 317: {
        int row = jwm_index_of_hwnd((int32_t)window);
        if (row >= 0) jedit_column_toggle(2, row, -1);
        return 1;
    }
    case 319: set_flag_by_check(window, id, IDE_SEARCH_HIDDEN); return 1;
    case 323: case 324: case 325:
        set_flag_by_check(window, id, id == 323 ? IDE_SEARCH_CASE : id == 324 ? IDE_SEARCH_WORD : IDE_SEARCH_REGEX);
        jedit_highlight_all((int32_t)window);
        return 1;
    case 315: case 316: jwm_send_command(toolbar_key_for_button(id)); return 1;
    case IDE_THREAD_COMBO_ID:
        if (notification == CBN_SELCHANGE) thread_box_chosen(window);
        return 1;
    case 320: refactor_command((QwHwnd)window, REFACTOR_ADD_METHOD); return 1;
    case 321: refactor_command((QwHwnd)window, REFACTOR_ADD_PROPERTY); return 1;
    case 322: refactor_command((QwHwnd)window, REFACTOR_ADD_FIELD); return 1;
    default: break;
    }
    int32_t code = toolbar_key_for_button(id);
    if (!code) return 0;
    if (code == KEY_WI) interrupt_weak();
    else jwm_send_command(code);
    return 1;
}

void toolbar_sync_search_options(uint64_t window, QwHwnd bar) {
    if (!bar) return;
    int32_t flags = jwm_search_flags();
    const std::pair<int32_t, int32_t> checks[] = {{323, IDE_SEARCH_CASE}, {324, IDE_SEARCH_WORD}, {325, IDE_SEARCH_REGEX}, {319, IDE_SEARCH_HIDDEN}};
    for (const auto &c : checks) qw_send(bar, TB_CHECKBUTTON, (uint64_t)c.first, (flags & c.second) ? 1 : 0);
    bool numbers = window && jwm_index_of_hwnd((int32_t)window) >= 0 && !jedit_column_hidden(2, (QwHwnd)window);
    qw_send(bar, TB_CHECKBUTTON, 317, numbers ? 1 : 0);
}

void toolbar_search_state(QwHwnd form, int32_t count) {
    QwHwnd box = search_box_of(form);
    if (!box) return;
    wprop_set((uint64_t)box, WPROP_SEARCH_STATE, (uint64_t)(int64_t)(count + 1));
    qw_invalidate_rect(box, nullptr, true);
    qw_update_window(box);
}

bool search_combo_key(QwHwnd form, uint64_t window, uint32_t vk, bool shift) {
    int32_t mods = shift ? 1 : 0;
    if (const KeyCommand *k = kbd_find_default_key((int32_t)vk, mods); k && k->code == KEY_EP) {
        qw_post(form, WM_CLOSE, 0, 0);
        return true;
    }
    if (vk != VK_RETURN) return false;
    int row = window ? jwm_index_of_hwnd((int32_t)window) : -1;
    if (row >= 0) jwm_select_window(jwm_row_values(row)[WR_ID]);
    qw_send(form, WM_COMMAND, shift ? 314 : 313, 0);
    return true;
}

int32_t frame_hit_test(QwHwnd popup, int64_t point) {
    QwRect r{};
    if (!qw_get_window_rect(popup, &r)) return 0;
    int32_t x = (int16_t)(point & 0xFFFF), y = (int16_t)((point >> 16) & 0xFFFF);
    int32_t fx = qw_get_system_metrics(SM_CXFRAME), fy = qw_get_system_metrics(SM_CYFRAME);
    bool near_top = y < r.top + FRAME_CORNER, near_bottom = y >= r.bottom - FRAME_CORNER;
    bool near_left = x < r.left + FRAME_CORNER, near_right = x >= r.right - FRAME_CORNER;
    int32_t code = 0;
    if (x >= r.left && x < r.left + fx) code = near_top ? HTTOPLEFT : near_bottom ? HTBOTTOMLEFT : HTLEFT;
    if (x < r.right && x >= r.right - fx) code = near_top ? HTTOPRIGHT : near_bottom ? HTBOTTOMRIGHT : HTRIGHT;
    if (y >= r.top && y < r.top + fy) code = near_left ? HTTOPLEFT : near_right ? HTTOPRIGHT : HTTOP;
    if (y < r.bottom && y >= r.bottom - fy) code = near_left ? HTBOTTOMLEFT : near_right ? HTBOTTOMRIGHT : HTBOTTOM;
    return code;
}

namespace {
int (*toolbar_saved_box_text)(int32_t, char32_t *, int);
void (*toolbar_saved_box_state)(int32_t, int);
}  // namespace

void ide_toolbar_install() {
    if (jedit_search_box_text == box_text_of_form) return;
    toolbar_saved_box_text = jedit_search_box_text;
    toolbar_saved_box_state = search_combo_set_colour;
    jedit_search_box_text = box_text_of_form;
    search_combo_set_colour = box_state_of_form;
}

void ide_toolbar_remove() {
    if (jedit_search_box_text != box_text_of_form) return;
    jedit_search_box_text = toolbar_saved_box_text;
    search_combo_set_colour = toolbar_saved_box_state;
}

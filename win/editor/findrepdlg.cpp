// The Find and Find / Replace dialogs (see findrepdlg.h). A command runs on the window that is
// current in the window table when the button is pressed, under a guard of its own: an APL
// error inside it is reported by the window's command and never unwinds through the dialog.
#include "editor/findrepdlg.h"

#include <algorithm>

#include "app.h"
#include "config.h"
#include "controls/editsub.h"
#include "editor/editrec.h"
#include "editor/keyloop.h"
#include "editor/search.h"
#include "editor/searchstate.h"
#include "editor/undo.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/create/ctlservices.h"
#include "host/draw/font.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/draw/syscolor.h"
#include "host/window/dlgtemplate.h"
#include "ide/idefonts.h"
#include "ide/idewindows.h"
#include "memory/unicode.h"
#include "session/dlgsub.h"
#include "session/selection.h"

std::vector<SearchHistoryEntry> search_history, replace_history;

namespace {

// The key commands the buttons run.
enum FindRepCommand : int32_t {
    FRC_FORWARD = -34, FRC_BACKWARD = -35, FRC_NEXT = -39, FRC_PREVIOUS = -40, FRC_REPEAT = -41,
    FRC_REPEAT_ALL = -42,
};
const uint32_t FR_DS_MODALFRAME = 0x80, FR_BN_CLICKED = 0;
const uint32_t FR_ATTACH_FLAGS = 44;
const size_t FR_COMBO_TEXT_MAX = 255;

struct FindRepState {
    QwHwnd dialog;
    int mode;
    bool automove;  // the last closed dialog's AutoMove, for the next one
};
FindRepState findrep_state;

// The FIND template; REPLACE adds the replace field and its buttons instead of the switch.
QwDlgTemplate findrep_layout(int mode) {
    const uint32_t child = WS_CHILD | WS_VISIBLE, check = child | WS_TABSTOP | BS_AUTOCHECKBOX,
                   push = child | WS_TABSTOP | BS_PUSHBUTTON,
                   combo = child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN;
    const bool replace = mode == FINDREP_REPLACE;
    const int32_t below = replace ? 18 : 0;  // the options move down under the replace field
    QwDlgTemplate t{FR_DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 290,
                    (int32_t)(92 + below), u"", replace ? u"Find / Replace" : u"Find", {}, 8, u"MS Sans Serif"};
    t.items = {
        {child, 0, 7, 9, 60, 9, FR_SEARCH_LABEL, u"Static", u"&Search For:"},
        {combo, 0, 70, 7, 150, 80, FR_SEARCH_COMBO, u"ComboBox", u""},
    };
    if (replace) {
        t.items.push_back({child, 0, 7, 27, 60, 9, FR_REPLACE_LABEL, u"Static", u"Re&place With:"});
        t.items.push_back({combo, 0, 70, 25, 150, 80, FR_REPLACE_COMBO, u"ComboBox", u""});
    }
    const int32_t y = 26 + below;
    const std::vector<QwDlgItem> options = {
        {check, 0, 7, y, 100, 10, FR_CASE, u"Button", u"&Match Case"},
        {check, 0, 7, y + 12, 100, 10, FR_WORD, u"Button", u"Match W&hole Word"},
        {check, 0, 7, y + 24, 100, 10, FR_REGEX, u"Button", u"Use Regular E&xpressions"},
        {check, 0, 7, y + 36, 100, 10, FR_SYMBOL, u"Button", u"As S&ymbol Reference"},
        {check, 0, 7, y + 48, 100, 10, FR_WRAP, u"Button", u"&Wrap Search"},
        {check, 0, 112, y + 48, 60, 10, FR_AUTOMOVE, u"Button", u"Au&toMove"},
        {child | BS_GROUPBOX, 0, 112, y, 60, 36, 0, u"Button", u"Direction"},
        {child | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 118, y + 10, 48, 10, FR_UP, u"Button", u"&Up"},
        {child | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 118, y + 22, 48, 10, FR_DOWN, u"Button", u"&Down"},
    };
    t.items.insert(t.items.end(), options.begin(), options.end());
    t.items.push_back({child | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 228, 7, 55, 14, FR_FIND_NEXT, u"Button", u"Find &Next"});
    if (replace) {
        t.items.push_back({push, 0, 228, 24, 55, 14, FR_REPLACE, u"Button", u"&Replace"});
        t.items.push_back({push, 0, 228, 41, 55, 14, FR_REPLACE_ALL, u"Button", u"Replace &All"});
        t.items.push_back({push, 0, 228, 58, 55, 14, FR_UNDO, u"Button", u"Und&o"});
        t.items.push_back({push, 0, 228, 75, 55, 14, FR_CLOSE, u"Button", u"&Close"});
    } else {
        t.items.push_back({push, 0, 228, 24, 55, 14, FR_CLOSE, u"Button", u"&Close"});
        t.items.push_back({push, 0, 228, 41, 55, 14, FR_TO_REPLACE, u"Button", u"&Replace"});
    }
    return t;
}

// The row current in the window table, -1 when none.
int findrep_current_row() {
    if (!jwm_table() || jwm_state.current < 0 || jwm_state.current >= jwm_state.count) return -1;
    return jwm_state.current;
}

// Runs a command on the current window, any APL error kept inside.
void findrep_run(int32_t code) {
    int row = findrep_current_row();
    if (row < 0) return;
    err_guarded([&] { jwm_run_command(row, code); });
    findrep_update_buttons();
}

void findrep_find_next(QwHwnd dlg) {
    if (findrep_apply_texts(dlg, 1)) return;
    bool up = (jwm_search_flags() & FRF_UP) != 0;
    if (qw_get_key_state(VK_SHIFT) < 0) up = !up;
    findrep_run(up ? FRC_PREVIOUS : FRC_NEXT);
    findrep_auto_move();
}

void findrep_history_add(std::vector<SearchHistoryEntry> &history, QwHwnd combo, const std::u32string &text) {
    if (text.empty()) return;
    mru_insert(history, SEARCH_HISTORY_MAX, SearchHistoryEntry{text, jwm_search_flags()},
               [](const SearchHistoryEntry &a, const SearchHistoryEntry &b) { return a.text == b.text; });
    if (combo) history_fill_combo(combo, history);
}

std::u16string findrep_utf16(const std::u32string &s) {
    std::u16string out;
    for (char32_t c : s) {
        if (c > 0xFFFF && c <= 0x10FFFF) {
            out.push_back((char16_t)(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back((char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back((char16_t)c);
        }
    }
    return out;
}

// 100 pixels right of and 300 below the owner's top-left corner, the size kept, on the screen.
void findrep_place(QwHwnd h, QwHwnd owner) {
    QwRect o, d;
    if (!qw_get_window_rect(owner, &o) || !qw_get_window_rect(h, &d)) return;
    ConfigRect r{o.left + 100, o.top + 300, o.left + 100 + (d.right - d.left), o.top + 300 + (d.bottom - d.top)};
    fit_rect_to_monitor(QwPoint{r.left, r.top}, &r, 0);
    QwPoint at = {r.left, r.top};
    if (QwHwnd p = qw_get_window_long(h, GWL_STYLE) & WS_CHILD ? qw_get_parent(h) : 0) qw_screen_to_client(p, &at);
    qw_move_window(h, at.x, at.y, r.right - r.left, r.bottom - r.top, true);
}

// Both text fields in the IDE font, their edit fields taking APL keys.
void findrep_init_combos(QwHwnd h) {
    for (int32_t id : {FR_SEARCH_COMBO, FR_REPLACE_COMBO}) {
        QwHwnd combo = qw_get_dlg_item(h, id);
        if (!combo) continue;
        qw_send(combo, WM_SETFONT, (uint64_t)ide_font(), 1);
        edit_subclass_install(combo_edit_control(combo));
    }
}

void findrep_init(QwHwnd h, QwHwnd hint) {
    dlg_attach(h, u"FindReplace", FR_ATTACH_FLAGS, 0);
    if (hint) findrep_place(h, hint);
    findrep_state.dialog = h;
    findrep_init_combos(h);
    qw_check_dlg_button(h, FR_DOWN, BST_CHECKED);
    qw_check_dlg_button(h, FR_AUTOMOVE, findrep_state.automove ? BST_CHECKED : BST_UNCHECKED);
    findrep_update_buttons();
    QwHwnd search = qw_get_dlg_item(h, FR_SEARCH_COMBO);
    qw_set_dlg_item_text(h, FR_SEARCH_LABEL, u"&Search For:");
    if (QwHwnd symbol = qw_get_dlg_item(h, FR_SYMBOL)) qw_show_window(symbol, SW_HIDE);
    history_fill_combo(search, search_history);
    const char32_t *text = nullptr;
    Word n = jwm_get_search_text(&text);
    edit_set_chars32(search, text, (size_t)n);
    if (QwHwnd replace = qw_get_dlg_item(h, FR_REPLACE_COMBO)) {
        history_fill_combo(replace, replace_history);
        text = nullptr;
        n = jwm_get_replace_text(&text);
        edit_set_chars32(replace, text, (size_t)n);
    }
    qw_send(search, CB_SETEDITSEL, 0, (int64_t)0x7FFF << 16);
    for (int32_t id : {FR_SEARCH_COMBO, FR_REPLACE_COMBO})
        if (QwHwnd edit = combo_edit_control(qw_get_dlg_item(h, id))) theme_subclass_frame(edit);
    search_flags_show(h);
}

// Whether the window is an editor's or a tracer's (its text window or the form holding it).
bool findrep_is_edit_window(QwHwnd w) {
    if (!w || !jwm_table()) return false;
    for (int row = 1; row < jwm_state.count; row++) {
        int kind = jwm_window_kind(row);
        if (kind != WINDOW_KIND_EDITOR && kind != WINDOW_KIND_TRACER) continue;
        QwHwnd h = (QwHwnd)jwm_row_values(row)[WR_HWND];
        if (h && (h == w || qw_get_ancestor_root(h) == w)) return true;
    }
    return false;
}

int64_t findrep_command(QwHwnd h, uint64_t wp) {
    int32_t id = (int32_t)(wp & 0xFFFF);
    uint32_t note = (uint32_t)(wp >> 16 & 0xFFFF);
    if ((id == FR_SEARCH_COMBO || id == FR_REPLACE_COMBO) && note != FR_BN_CLICKED) {
        if (id == FR_SEARCH_COMBO && note == CBN_SELCHANGE) search_history_pick(h, id);
        else if (note == CBN_EDITCHANGE) findrep_apply_texts(h, 0);
        return 1;
    }
    switch (id) {
    case IDOK: case FR_FIND_NEXT: findrep_find_next(h); break;
    case IDCANCEL: case FR_CLOSE: findrep_close(); break;
    case FR_UP: case FR_DOWN: search_flag_toggle(h, FR_UP, FRF_UP); break;
    case FR_CASE: search_flag_toggle(h, id, FRF_CASE); break;
    case FR_WORD: search_flag_toggle(h, id, FRF_WORD); break;
    case FR_REGEX: search_flag_toggle(h, id, FRF_REGEX); break;
    case FR_WRAP: search_flag_toggle(h, id, FRF_WRAP); break;
    case FR_REPLACE_ALL:
        if (!findrep_apply_texts(h, 1)) findrep_run(FRC_REPEAT_ALL);
        break;
    case FR_REPLACE:
        if (!findrep_apply_texts(h, 1)) findrep_run(FRC_REPEAT);
        break;
    case FR_UNDO: findrep_run(FRC_BACKWARD); break;
    case FR_REDO: findrep_run(FRC_FORWARD); break;
    case FR_TO_REPLACE: findrep_open(0, FINDREP_REPLACE); break;
    case FR_TO_FIND: findrep_open(0, FINDREP_FIND); break;
    default: return 0;
    }
    return 1;
}

}  // namespace

// ---- Opening and closing ----

QwHwnd findrep_dialog() { return findrep_state.dialog; }
int findrep_mode() { return findrep_state.mode; }

void findrep_open(QwHwnd owner, int mode) {
    if (app_preview) mode = FINDREP_FIND;
    // Only the preview and the edit-only program give the dialog a parent to be placed by;
    // otherwise it is a top-level window of its own.
    QwHwnd parent = app_preview || app_edit_only ? owner : 0, hint = parent;
    if (QwHwnd open = findrep_state.dialog) {
        if (findrep_state.mode == mode) {
            qw_set_focus(qw_get_dlg_item(open, FR_SEARCH_COMBO));
            return;
        }
        findrep_close();
        hint = 0;
    }
    std::vector<uint16_t> t = qw_dlg_template_build(findrep_layout(mode));
    findrep_state.mode = mode;
    QwHwnd h = qw_create_dialog_indirect(t.data(), parent, findrep_dialog_proc, (int64_t)hint);
    if (!h) return;
    qw_show_window(h, SW_SHOW);
    qw_set_focus(qw_get_dlg_item(h, FR_SEARCH_COMBO));
}

void findrep_close() {
    QwHwnd h = findrep_state.dialog;
    if (!h) return;
    findrep_state.automove = qw_is_dlg_button_checked(h, FR_AUTOMOVE) == BST_CHECKED;
    int row = findrep_current_row();
    if (row >= 0)
        if (QwHwnd w = (QwHwnd)jwm_row_values(row)[WR_HWND]) qw_set_focus(w);
    qw_destroy_window(h);
    findrep_state.dialog = 0;
}

void findrep_set_font() {
    QwHwnd h = findrep_state.dialog;
    if (!h) return;
    uint64_t font = (uint64_t)qw_send(h, WM_GETFONT, 0, 0);
    for (int32_t id : {FR_SEARCH_COMBO, FR_REPLACE_COMBO})
        if (QwHwnd c = qw_get_dlg_item(h, id)) qw_send(c, WM_SETFONT, font, 1);
}

// ---- AutoMove ----

// One coordinate of the moved dialog: after the selection when the dialog fits there, else
// before it when that is not off the screen, else where it is.
static int32_t findrep_clear_of(int32_t s_low, int32_t s_high, int32_t size, int32_t screen, int32_t now) {
    if (s_high + size <= screen) return s_high;
    if (s_low - size >= 0) return s_low - size;
    return now;
}

void findrep_auto_move() {
    QwHwnd dlg = findrep_state.dialog;
    int row = findrep_current_row();
    if (!dlg || row < 0 || qw_is_dlg_button_checked(dlg, FR_AUTOMOVE) != BST_CHECKED) return;
    QwHwnd w = (QwHwnd)jwm_row_values(row)[WR_HWND];
    TextSelection *s = w ? sel_get(w) : nullptr;
    if (!s || (s->start_line == s->end_line && s->start_col == s->end_col)) return;
    // The selection's rectangle on the screen (a selection over several lines: full rows).
    SelWindowMetrics m;
    sel_metrics(w, &m);
    int32_t l0 = std::min(s->start_line, s->end_line), l1 = std::max(s->start_line, s->end_line);
    QwRect client;
    qw_get_client_rect(w, &client);
    QwPoint a = {0, (l0 - m.top_line) * m.line_height}, b = {client.right, (l1 - m.top_line + 1) * m.line_height};
    if (l0 == l1) {
        a.x = (std::min(s->start_col, s->end_col) - m.first_column) * m.char_width;
        b.x = (std::max(s->start_col, s->end_col) - m.first_column) * m.char_width;
    }
    qw_client_to_screen(w, &a);
    qw_client_to_screen(w, &b);
    QwRect d;
    qw_get_window_rect(dlg, &d);
    if (b.x <= d.left || a.x >= d.right || b.y <= d.top || a.y >= d.bottom) return;
    int32_t width = d.right - d.left, height = d.bottom - d.top;
    int32_t top = findrep_clear_of(a.y, b.y, height, qw_get_system_metrics(SM_CYSCREEN), d.top);
    int32_t left = findrep_clear_of(a.x, b.x, width, qw_get_system_metrics(SM_CXSCREEN), d.left);
    if (top != d.top || left != d.left) qw_move_window(dlg, left, top, width, height, true);
}

// ---- Buttons ----

int32_t findrep_button_mask() {
    int row = findrep_current_row();
    if (row < 0) return 0;
    switch (jwm_window_kind(row)) {
    case WINDOW_KIND_SESSION: return 0x13F;
    case WINDOW_KIND_TRACER: return 0x7;
    case WINDOW_KIND_EDITOR: {
        const Word *rec = ws_ptr(jwm_record_word(row));
        int32_t mask = 0xC7;
        if (!editrec_int(rec, ER_READ_ONLY)) mask |= 0x138;
        if (!undo_chain_length(rec, UNDO_CHAIN_UNDO)) mask &= ~0x40;
        if (!undo_chain_length(rec, UNDO_CHAIN_REDO)) mask &= ~0x80;
        return mask;
    }
    default: return 0;
    }
}

void findrep_update_buttons() {
    QwHwnd h = findrep_state.dialog;
    if (!h) return;
    int32_t mask = findrep_button_mask();
    static const int32_t items[] = {FR_TO_REPLACE, FR_REDO, FR_UNDO, FR_REPLACE, FR_REPLACE_ALL,
                                    FR_REPLACE_COMBO, FR_SEARCH_COMBO, 4098, FR_FIND_NEXT};
    for (int32_t id : items)
        if (QwHwnd c = qw_get_dlg_item(h, id)) qw_enable_window(c, (mask & (id - 4096)) != 0);
    if (QwHwnd c = qw_get_dlg_item(h, 175)) qw_enable_window(c, (mask & 0x4) != 0);
    if (QwHwnd c = qw_get_dlg_item(h, 174)) qw_enable_window(c, (mask & 0x8) != 0);
}

// ---- Texts, options and histories ----

std::u32string findrep_control_text(QwHwnd control) {
    int n = qw_get_window_text_length(control);
    std::u16string units((size_t)n + 1, u'\0');
    if (n > 0) qw_get_window_text(control, units.data(), n + 1);
    std::u32string out((size_t)n + 1, U'\0');
    Word k = utf16z_to_utf32(out.data(), (Word)out.size(), units.c_str());
    out.resize((size_t)(k < 0 ? 0 : k));
    return out;
}

void edit_set_chars32(QwHwnd control, const char32_t *text, size_t count) {
    std::u16string s = text ? findrep_utf16(std::u32string(text, count)) : std::u16string();
    qw_set_window_text(control, s.c_str());
}

int findrep_apply_texts(QwHwnd dlg, int record) {
    QwHwnd search = qw_get_dlg_item(dlg, FR_SEARCH_COMBO);
    std::u32string text = findrep_control_text(search);
    if (int r = jwm_set_search_str32(text.c_str(), 1)) return r;
    if (record) search_history_add(search, text);
    if (QwHwnd replace = qw_get_dlg_item(dlg, FR_REPLACE_COMBO)) {
        std::u32string with = findrep_control_text(replace);
        if (record) replace_history_add(replace, with);
        jwm_set_replace_str32(with.c_str());
    }
    return 0;
}

void search_flags_show(QwHwnd dlg) {
    int32_t f = jwm_search_flags();
    auto show = [&](int32_t id, bool on) { qw_check_dlg_button(dlg, id, on ? BST_CHECKED : BST_UNCHECKED); };
    show(FR_CASE, f & FRF_CASE);
    show(FR_WORD, f & FRF_WORD);
    show(FR_REGEX, f & FRF_REGEX);
    show(FR_SYMBOL, f & FRF_SYMBOL);
    show(FR_WRAP, f & FRF_WRAP);
    show(FR_UP, f & FRF_UP);
    show(FR_DOWN, !(f & FRF_UP));
}

void search_flag_toggle(QwHwnd dlg, int32_t button, int32_t bit) {
    bool on = qw_is_dlg_button_checked(dlg, button) == BST_CHECKED;
    jwm_set_search_flags(on ? bit : 0, on ? 0 : bit);
    search_flags_show(dlg);
}

void search_history_pick(QwHwnd dlg, int32_t combo) {
    QwHwnd c = qw_get_dlg_item(dlg, combo);
    int64_t i = qw_send(c, CB_GETCURSEL, 0, 0);
    if (i < 0) return;
    int32_t flags = (int32_t)qw_send(c, CB_GETITEMDATA, (uint64_t)i, 0);
    jwm_set_search_flags(flags & FRF_ALL, FRF_ALL);
    search_flags_show(dlg);
}

void search_history_add(QwHwnd combo, const std::u32string &text) { findrep_history_add(search_history, combo, text); }
void replace_history_add(QwHwnd combo, const std::u32string &text) { findrep_history_add(replace_history, combo, text); }

void history_fill_combo(QwHwnd combo, const std::vector<SearchHistoryEntry> &history) {
    char16_t keep[FR_COMBO_TEXT_MAX + 1] = {};
    qw_get_window_text(combo, keep, (int)FR_COMBO_TEXT_MAX + 1);
    int64_t selection = qw_send(combo, CB_GETEDITSEL, 0, 0);
    qw_send(combo, CB_RESETCONTENT, 0, 0);
    for (size_t i = history.size(); i-- > 0;) {
        std::u16string s = findrep_utf16(history[i].text);
        qw_send(combo, CB_INSERTSTRING, 0, (int64_t)(intptr_t)s.c_str());
        qw_send(combo, CB_SETITEMDATA, 0, history[i].flags);
    }
    qw_set_window_text(combo, keep);
    if (selection >= 0) qw_send(combo, CB_SETEDITSEL, 0, (int64_t)(selection & 0xFFFF) | ((selection >> 16) & 0xFFFF) << 16);
}

// ---- The procedure ----

int64_t findrep_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG:
        findrep_init(h, (QwHwnd)lp);
        return 0;
    case SEARCH_FLAGS_CHANGED: search_flags_show(h); return 1;
    case WM_ACTIVATE: findrep_update_buttons(); return 0;
    case WM_SETFOCUS:
        qw_set_focus(qw_get_dlg_item(h, FR_SEARCH_COMBO));
        return 1;
    case WM_CLOSE:
        findrep_close();
        return 1;
    case WM_DESTROY:
        if (findrep_state.dialog == h) findrep_state.dialog = 0;
        return 0;
    case WM_COMMAND: return findrep_command(h, wp);
    case WM_WINDOWPOSCHANGING: {
        // Never placed behind an editor or a tracer: it stays above them.
        QwWindowPos *pos = (QwWindowPos *)(intptr_t)lp;
        if (pos && findrep_is_edit_window(pos->insert_after)) pos->insert_after = HWND_TOP;
        return 0;
    }
    case WM_SETFONT:
        qw_def_window_proc(h, msg, wp, lp);
        findrep_set_font();
        return 1;
    case IDE_FONT_CHANGED:
        qw_send(h, WM_SETFONT, (uint64_t)lp, 1);
        return 1;
    case IDE_MSG_OWN_DIALOG: return 1;
    default: return 0;
    }
}

static void findrep_open_current(int replace) {
    int row = findrep_current_row();
    findrep_open(row >= 0 ? (QwHwnd)jwm_row_values(row)[WR_HWND] : 0, replace ? FINDREP_REPLACE : FINDREP_FIND);
}

void findrep_install() {
    jwm_find_dialog_hook = findrep_open_current;
    jwm_find_buttons_hook = findrep_update_buttons;
}

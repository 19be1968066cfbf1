// The colour dialog (see colourdlg.h).
//
// Plan: one dialog per process, its state in ColourDialogState. The template is an empty frame;
// WM_INITDIALOG makes the controls from ColourDialogControls (pixel positions, scaled with the
// display), the colour buttons, the hot-key control and one sample window per page over the
// tab control's display area. The element table's rows carry the colours being edited; the
// live sets are written from them on Apply.
#include "ide/colourdlg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "controls/hotkey.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/resources.h"
#include "controls/promptdlg.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/clipboard.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "ide/colourbutton.h"
#include "ide/colours.h"
#include "ide/dpi.h"
#include "session/dlgsub.h"
#include "sysfns/syscmds/help.h"
#include "session/winhelp.h"
#include "char_macros.h"

namespace {

// ---- The sample pictures ----

struct ColourDialogPage {
    const char16_t *name;
    const char16_t *shown_name, *template_name;
    int mapped;  // the shown picture mapped to the system colours when loaded
    QwHwnd sample;
    QwGlobal shown, templ;
};
ColourDialogPage ColourDialogPages[COLOUR_DIALOG_PAGES] = {
    {u"Syntax", u"BM_SYNTAX", u"BM_SYNTAX", 0, 0, 0, 0},
    {u"Variables", u"BM_VARS", u"BM_VARS", 1, 0, 0, 0},
    {u"Session/Trace", u"BM_SESSION", u"BM_SESSION", 1, 0, 0, 0},
    {u"Status", u"BM_STATUS", u"BM_STATUSM", 1, 0, 0, 0},
};

// Picture layout: bands of one named element each, two columns.
const int32_t PIC_BAND_W = 120, PIC_BAND_H = 14, PIC_GAP = 4, PIC_COLUMNS = 2;
// The neutral base of pages with no background row of their own (the button face once mapped).
const uint32_t PIC_NEUTRAL = 0xC0C0C0;

uint32_t cd_rgb_of(QwColor c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

bool cd_is_named(const ColourElement &e) { return e.name && (e.flags & (COLOUR_FOREGROUND | COLOUR_BACKGROUND)); }
bool cd_is_fg(int row) { return row >= 0 && row < COLOUR_ELEMENTS && (ColourElementTable[row].flags & COLOUR_FOREGROUND); }
bool cd_is_bg(int row) { return row >= 0 && row < COLOUR_ELEMENTS && (ColourElementTable[row].flags & COLOUR_BACKGROUND); }
// The background half of a row: the next row of its class, or itself when it is one.
int cd_bg_half(int row) {
    if (cd_is_bg(row)) return row;
    if (cd_is_bg(row + 1) && ColourElementTable[row + 1].class_no == ColourElementTable[row].class_no &&
        !ColourElementTable[row + 1].name)
        return row + 1;
    return -1;
}

// The page's base: the key colour of its background row without a foreground, else neutral.
uint32_t cd_page_base(int page) {
    for (const ColourElement &e : ColourElementTable)
        if (e.tab == page && e.name && e.flags == COLOUR_BACKGROUND) return cd_rgb_of(e.key_colour);
    return PIC_NEUTRAL;
}

// Rows drawn as bands: the named foreground rows of the page.
std::vector<int> cd_band_rows(int page) {
    std::vector<int> rows;
    for (int i = 0; i < COLOUR_ELEMENTS; i++)
        if (ColourElementTable[i].tab == page && cd_is_named(ColourElementTable[i]) && cd_is_fg(i)) rows.push_back(i);
    return rows;
}

QwRect cd_band_rect(size_t k) {
    int32_t x = PIC_GAP + (int32_t)(k % PIC_COLUMNS) * (PIC_BAND_W + PIC_GAP);
    int32_t y = PIC_GAP + (int32_t)(k / PIC_COLUMNS) * (PIC_BAND_H + 2);
    return QwRect{x, y, x + PIC_BAND_W, y + PIC_BAND_H};
}

// ---- The dialog's state ----

struct ColourDialogState {
    QwHwnd window;
    char16_t scheme[COLOUR_NAME_MAX + 1];
    char16_t saved_main[COLOUR_NAME_MAX + 1], saved_session[COLOUR_NAME_MAX + 1];
    int current;  // the current element's row, -1 none
    int page;
    bool single_background, show_idioms;
};
ColourDialogState cd;

void cd_copy_name(char16_t *dest, const char16_t *name) {
    str16_ncopy(dest, name ? name : u"", COLOUR_NAME_MAX);
    dest[COLOUR_NAME_MAX] = 0;
}

QwHwnd cd_item(int32_t id) { return qw_get_dlg_item(cd.window, id); }
bool cd_checked(int32_t id) { return qw_is_dlg_button_checked(cd.window, id) == BST_CHECKED; }

void cd_set_pending(bool pending) {
    qw_set_window_text(cd_item(CD_OK), pending ? u"&OK" : u"C&lose");
    qw_enable_window(cd_item(CD_APPLY), pending);
    qw_enable_window(cd_item(CD_CANCEL), pending);
}

void cd_status(const std::u16string &first, const std::u16string &second) {
    QwHwnd bar = cd_item(CD_STATUS);
    qw_send(bar, SB_SETTEXTW, 0, (int64_t)first.c_str());
    qw_send(bar, SB_SETTEXTW, 1, (int64_t)second.c_str());
}

std::u16string cd_rgb_text(QwColor c) {
    char buf[32];
    snprintf(buf, sizeof buf, "%u:%u:%u", c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
    return std::u16string(buf, buf + strlen(buf));
}

// The status bar's two parts for an element's row (-1: both cleared).
void cd_show_element(int row) {
    if (row < 0) {
        cd_status(u"", u"");
        return;
    }
    int bg = cd_bg_half(row);
    int fg = cd_is_fg(row) ? row : -1;
    const char16_t *name = ColourElementTable[row].name ? ColourElementTable[row].name : u"";
    std::u16string colours = cd_rgb_text(ColourElementTable[fg >= 0 ? fg : bg].colour);
    if (fg >= 0 && bg >= 0) colours += u" on " + cd_rgb_text(ColourElementTable[bg].colour);
    cd_status(u"Colour for " + std::u16string(name), colours);
}

// The shown picture's table: each element's key-colour entry of the template takes its colour.
void cd_recolour(int page) {
    ColourDialogPage &p = ColourDialogPages[page];
    if (!p.shown || !p.templ) return;
    uint32_t keys[256] = {}, shown[256] = {};
    int32_t nkeys = dib_get_colors(p.templ, keys), nshown = dib_get_colors(p.shown, shown);
    for (const ColourElement &e : ColourElementTable) {
        if (e.tab != page || !(e.flags & (COLOUR_FOREGROUND | COLOUR_BACKGROUND))) continue;
        int32_t at = 0;
        for (int32_t i = 0; i < nkeys; i++)
            if (keys[i] == cd_rgb_of(e.key_colour)) {
                at = i;
                break;
            }
        if (at < nshown) shown[at] = cd_rgb_of(e.colour);
    }
    uint8_t rgbx[256 * 4];
    for (int32_t i = 0; i < nshown; i++) {
        rgbx[4 * i] = (uint8_t)(shown[i] >> 16), rgbx[4 * i + 1] = (uint8_t)(shown[i] >> 8);
        rgbx[4 * i + 2] = (uint8_t)shown[i], rgbx[4 * i + 3] = 0;
    }
    dib_set_colors(p.shown, rgbx, nshown);
    if (p.sample) qw_invalidate_rect(p.sample, nullptr, false);
}

void cd_recolour_all() {
    for (int page = 0; page < COLOUR_DIALOG_PAGES; page++) cd_recolour(page);
}

// Every Syntax background row but "Searched Text" in one colour.
void cd_spread_background(QwColor colour) {
    for (ColourElement &e : ColourElementTable)
        if (e.tab == COLOUR_PAGE_SYNTAX && (e.flags & COLOUR_BACKGROUND) && e.class_no != COLOUR_CLASS_SEARCHED)
            e.colour = colour;
}

// The element rows take the live main set's colours.
void cd_take_live_colours() {
    for (ColourElement &e : ColourElementTable) {
        int cls = e.class_no & 255;
        if (e.flags & COLOUR_FOREGROUND) {
            const uint8_t *c = colours_main.foreground[cls];
            e.colour = QW_RGB(c[0], c[1], c[2]);
            e.flags = (uint8_t)((e.flags & ~(COLOUR_BOLD | COLOUR_ITALIC)) | (colours_main.style[cls] & (COLOUR_BOLD | COLOUR_ITALIC)));
        } else if (e.flags & COLOUR_BACKGROUND) {
            const uint8_t *c = colours_main.background[cls];
            e.colour = QW_RGB(c[0], c[1], c[2]);
        }
    }
    if (colours_single_background) {
        const uint8_t *c = colours_main.background[COLOUR_CLASS_BACKGROUND];
        cd_spread_background(QW_RGB(c[0], c[1], c[2]));
    }
}

// ---- Pages and elements ----

const int32_t SYNTAX_ONLY[] = {CD_SINGLE_BACKGROUND, CD_EDITOR, CD_TRACER, CD_SESSION_INPUT,
                               CD_CURRENT_LINE, CD_IDIOMS, CD_ITALIC, CD_BOLD};

void cd_show_page(int page) {
    if (cd.page >= 0 && ColourDialogPages[cd.page].sample) qw_show_window(ColourDialogPages[cd.page].sample, SW_HIDE);
    cd.page = page;
    if (ColourDialogPages[page].sample) qw_show_window(ColourDialogPages[page].sample, SW_SHOW);
    bool syntax = page == COLOUR_PAGE_SYNTAX, session = page == COLOUR_PAGE_SESSION;
    for (int32_t id : SYNTAX_ONLY) qw_show_window(cd_item(id), syntax ? SW_SHOW : SW_HIDE);
    for (int32_t id : {CD_EDITOR, CD_SINGLE_BACKGROUND, CD_IDIOMS}) qw_enable_window(cd_item(id), syntax);
    qw_show_window(cd_item(CD_SESSION_SCHEME), session ? SW_SHOW : SW_HIDE);
    qw_show_window(cd_item(CD_SESSION_LABEL), session ? SW_SHOW : SW_HIDE);
    qw_enable_window(cd_item(CD_FOREGROUND), false);
    qw_enable_window(cd_item(CD_BACKGROUND), false);
    QwHwnd combo = cd_item(CD_ELEMENT);
    qw_send(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < COLOUR_ELEMENTS; i++) {
        const ColourElement &e = ColourElementTable[i];
        if (e.tab != page || !cd_is_named(e)) continue;
        int64_t at = qw_send(combo, CB_ADDSTRING, 0, (int64_t)e.name);
        qw_send(combo, CB_SETITEMDATA, (uint64_t)at, i);
    }
    int64_t first = qw_send(combo, CB_GETCOUNT, 0, 0) > 0 ? qw_send(combo, CB_GETITEMDATA, 0, 0) : -1;
    colour_dialog_select((int)first);
}

void cd_refresh_buttons() {
    if (cd.current < 0) return;
    int bg = cd_bg_half(cd.current), fg = cd_is_fg(cd.current) ? cd.current : -1;
    if (fg >= 0) colour_button_set_colour(cd_item(CD_FOREGROUND), ColourElementTable[fg].colour);
    if (bg >= 0) colour_button_set_colour(cd_item(CD_BACKGROUND), ColourElementTable[bg].colour);
}

// ---- Schemes ----

// The combo's text (its selected item), empty when none.
std::u16string cd_combo_text(int32_t id) {
    QwHwnd combo = cd_item(id);
    int64_t at = qw_send(combo, CB_GETCURSEL, 0, 0);
    if (at < 0) return std::u16string();
    char16_t buf[COLOUR_NAME_MAX + 1] = {};
    if (qw_send(combo, CB_GETLBTEXTLEN, (uint64_t)at, 0) > (int64_t)COLOUR_NAME_MAX) return std::u16string();
    qw_send(combo, CB_GETLBTEXT, (uint64_t)at, (int64_t)buf);
    return std::u16string(buf);
}

void cd_show_hot_key(const char16_t *name) {
    qw_send(cd_item(CD_HOT_KEY), HKM_SETHOTKEY, colours_hot_key_of(name), 0);
}

void cd_forget_scheme() {
    qw_send(cd_item(CD_SCHEME), CB_SETCURSEL, (uint64_t)-1, 0);
    cd.scheme[0] = 0;
    colours_main_scheme[0] = 0;
}

// The stored records into the element rows: each sets every row of its class and kind.
void cd_apply_records(const std::string &data) {
    for (ColourElement &e : ColourElementTable) e.flags &= (uint8_t)~COLOUR_LOADED;
    int32_t count = 0;
    memcpy(&count, data.data(), 4);
    size_t n = count > 0 ? (size_t)count : 0;
    for (size_t i = 0; i < n && 4 + (i + 1) * COLOUR_RECORD_BYTES <= data.size(); i++) {
        const uint8_t *r = (const uint8_t *)data.data() + 4 + i * COLOUR_RECORD_BYTES;
        uint8_t flags = r[1] & (uint8_t)~COLOUR_LOADED;
        uint8_t kind = flags == 0 ? COLOUR_FOREGROUND : flags == 1 ? COLOUR_BACKGROUND : flags & (COLOUR_FOREGROUND | COLOUR_BACKGROUND);
        for (ColourElement &e : ColourElementTable) {
            if (e.class_no != r[0] || !(e.flags & kind)) continue;
            e.colour = QW_RGB(r[2], r[3], r[4]);
            if (kind & COLOUR_FOREGROUND)
                e.flags = (uint8_t)((e.flags & ~(COLOUR_BOLD | COLOUR_ITALIC)) | (flags & (COLOUR_BOLD | COLOUR_ITALIC)));
            e.flags |= COLOUR_LOADED;
        }
    }
    QwColor base = 0;
    for (const ColourElement &e : ColourElementTable)
        if (e.tab == COLOUR_PAGE_SYNTAX && e.class_no == COLOUR_CLASS_BACKGROUND) base = e.colour;
    for (ColourElement &e : ColourElementTable)
        if (e.tab == COLOUR_PAGE_SYNTAX && (e.flags & COLOUR_BACKGROUND) && !(e.flags & COLOUR_LOADED)) e.colour = base;
}

// The deferred load of the scheme the combo now shows, after the hot key shown is stored for
// the scheme edited so far.
void cd_load_selected() {
    uint32_t code = (uint32_t)qw_send(cd_item(CD_HOT_KEY), HKM_GETHOTKEY, 0, 0) & 0xFFFF;
    if (cd.scheme[0] && code != colours_hot_key_of(cd.scheme) && colours_hot_key_check(cd.window, cd.scheme, code))
        colours_hot_key_set(cd.scheme, code);
    std::u16string name = cd_combo_text(CD_SCHEME);
    std::string data = colours_scheme_data(name.c_str());
    if (data.empty()) {
        qw_message_box(cd.window, u"There is an error with the selected scheme", COLOURS_TITLE, MB_OK);
        return;
    }
    cd_copy_name(cd.scheme, name.c_str());
    cd_copy_name(colours_main_scheme, name.c_str());
    int32_t count = -1;
    if (data.size() >= 4) memcpy(&count, data.data(), 4);
    if (count < 0 || data.size() != (size_t)count * COLOUR_RECORD_BYTES + 4) {
        qw_message_box(cd.window, u"There is an error with the selected scheme", COLOURS_TITLE, MB_OK);
        cd_forget_scheme();
        return;
    }
    cd_apply_records(data);
    cd_recolour_all();
    colour_dialog_select(cd.current);
    cd_show_hot_key(cd.scheme);
    cd_set_pending(true);
}

void cd_refill_combos(const char16_t *name) {
    colours_fill_combo(cd.window, CD_SCHEME, name);
    colours_fill_combo(cd.window, CD_SESSION_SCHEME, colours_session_scheme);
}

void cd_save_as() {
    char16_t name[PROMPT_TEXT_MAX] = {};
    str16_ncopy(name, cd_combo_text(CD_SCHEME).c_str(), PROMPT_TEXT_MAX - 1);
    PromptRecord prompt{COLOURS_TITLE, u"Enter new scheme name", name, 0, 0};
    if (prompt_dialog_run(cd.window, &prompt) != 1 || !name[0]) return;
    if (colours_scheme_exists(name)) {
        std::u16string ask = u"ColorScheme " + std::u16string(name) + u" already exists. Do you want to overwrite it?";
        if (qw_message_box(cd.window, ask.c_str(), COLOURS_TITLE, MB_YESNO) != IDYES) return;
    }
    colours_save_scheme(cd.window, name);
    cd_refill_combos(name);
    cd_copy_name(cd.scheme, name);
    cd_copy_name(colours_main_scheme, name);
}

void cd_delete() {
    std::u16string name = cd_combo_text(CD_SCHEME);
    std::u16string ask = u"Are you sure you want to delete color scheme " + name + u"?";
    if (qw_message_box(cd.window, ask.c_str(), COLOURS_ASK_TITLE, MB_YESNO) != IDYES) return;
    colours_delete_scheme(name.c_str());
    colours_hot_key_load();
    qw_send(cd_item(CD_HOT_KEY), HKM_SETHOTKEY, 0, 0);
    cd_forget_scheme();
    cd_refill_combos(u"");
}

// Apply: the live main set from the rows, the edited scheme saved, the settings written, every
// set loaded again.
void cd_apply() {
    for (const ColourElement &e : ColourElementTable) {
        int cls = e.class_no & 255;
        uint8_t rgb[3] = {(uint8_t)(e.colour & 0xFF), (uint8_t)(e.colour >> 8 & 0xFF), (uint8_t)(e.colour >> 16 & 0xFF)};
        if (e.flags & COLOUR_FOREGROUND) {
            memcpy(colours_main.foreground[cls], rgb, 3);
            colours_main.style[cls] = e.flags & (COLOUR_BOLD | COLOUR_ITALIC);
        } else if (e.flags & COLOUR_BACKGROUND) {
            memcpy(colours_main.background[cls], rgb, 3);
        }
    }
    if (cd.scheme[0]) colours_save_scheme(cd.window, cd.scheme);
    if (colours_may_write()) {
        int32_t settings = (cd_checked(CD_EDITOR) ? 1 : 0) | (cd_checked(CD_SESSION_INPUT) ? 2 : 0) |
                           (cd_checked(CD_TRACER) ? 4 : 0) | (cd_checked(CD_CURRENT_LINE) ? 8 : 0);
        char16_t text[16];
        std::string s = std::to_string(settings);
        size_t n = 0;
        for (char c : s) text[n++] = (char16_t)c;
        text[n] = 0;
        config_write_string(u"Colours\\Settings", text);
        config_write_string(u"Colours\\SessionSchemeName", colours_session_scheme);
        config_write_string(u"Colours\\SchemeName", cd.scheme);
        config_write_int(u"Colours\\SingleBcol", cd.single_background ? 1 : 0);
        config_write_int(u"Colours\\ShowIdioms", cd.show_idioms ? 1 : 0);
    }
    colours_load_all();
    cd_set_pending(false);
}

void cd_single_background() {
    if (cd_checked(CD_SINGLE_BACKGROUND)) {
        if (qw_message_box(cd.window,
                           u"Using a single background color will delete all background information from the "
                           u"current scheme. Continue ?",
                           COLOURS_ASK_TITLE, MB_YESNO) != IDYES) {
            qw_check_dlg_button(cd.window, CD_SINGLE_BACKGROUND, BST_UNCHECKED);
        } else {
            const uint8_t *c = colours_main.background[COLOUR_CLASS_BACKGROUND];
            cd_spread_background(QW_RGB(c[0], c[1], c[2]));
            cd_recolour(COLOUR_PAGE_SYNTAX);
            cd_refresh_buttons();
        }
    }
    cd.single_background = cd_checked(CD_SINGLE_BACKGROUND);
    cd_set_pending(true);
}

// A colour button chose a colour: its row (the background half for the background button),
// or with a single background every Syntax background row but "Searched Text".
int64_t cd_colour_chosen(uint64_t id, const QwColor *colour) {
    if (!colour || cd.current < 0) return 1;
    int target = id == CD_BACKGROUND ? cd_bg_half(cd.current) : cd.current;
    if (target < 0) return 1;
    ColourElement &e = ColourElementTable[target];
    if (cd.page == COLOUR_PAGE_SYNTAX && cd.single_background && (e.flags & COLOUR_BACKGROUND) &&
        e.class_no != COLOUR_CLASS_SEARCHED)
        cd_spread_background(*colour);
    else
        e.colour = *colour;
    cd_recolour(cd.page);
    cd_show_element(cd.current);
    cd_set_pending(true);
    return 0;
}

// ---- The controls ----

struct ColourDialogControl {
    int32_t id;
    const char16_t *cls, *text;
    uint32_t style;
    int32_t x, y, w, h;  // x, y below 0: right of the pages (x + 1000 in from their right edge)
};
const uint32_t CHILD = WS_CHILD | WS_VISIBLE, CHECK = CHILD | WS_TABSTOP | BS_AUTOCHECKBOX,
               COMBO = CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT;
const int32_t RIGHT = -1;  // placed in the column right of the pages
const ColourDialogControl ColourDialogControls[] = {
    {CD_SCHEMES_LABEL, u"Static", u"&Schemes", CHILD, 10, 13, 58, 16},
    {CD_SCHEME, u"ComboBox", u"", COMBO, 70, 10, 150, 200},
    {CD_HOT_KEY_LABEL, u"Static", u"Hot&key", CHILD, 230, 13, 45, 16},
    {CD_SAVE_AS, u"Button", u"Save &As", CHILD | WS_TABSTOP, 410, 10, 70, 22},
    {CD_DELETE, u"Button", u"&Delete", CHILD | WS_TABSTOP, 490, 10, 70, 22},
    {CD_FOREGROUND_LABEL, u"Static", u"&Foreground", CHILD, RIGHT, 0, 100, 16},
    {CD_ITALIC, u"Button", u"Italic", CHECK, RIGHT, 48, 60, 18},
    {CD_BOLD, u"Button", u"Bold", CHECK, RIGHT, 68, 60, 18},
    {CD_BACKGROUND_LABEL, u"Static", u"&Background", CHILD, RIGHT, 92, 100, 16},
    {CD_ELEMENT_LABEL, u"Static", u"&Element", CHILD, RIGHT, 140, 100, 16},
    {CD_ELEMENT, u"ComboBox", u"", COMBO, RIGHT, 158, 180, 200},
    {CD_SESSION_LABEL, u"Static", u"S&ession Colour Scheme", CHILD, RIGHT, 188, 180, 16},
    {CD_SESSION_SCHEME, u"ComboBox", u"", COMBO, RIGHT, 206, 180, 200},
    {CD_SINGLE_BACKGROUND, u"Button", u"Single Back&ground", CHECK, RIGHT, 236, 180, 18},
    {CD_IDIOMS, u"Button", u"Show &Idioms", CHECK, RIGHT, 256, 180, 18},
    {CD_EDITOR, u"Button", u"Function &Editor", CHECK, RIGHT, 276, 180, 18},
    {CD_TRACER, u"Button", u"Function &Tracer", CHECK, RIGHT, 296, 180, 18},
    {CD_SESSION_INPUT, u"Button", u"&Session Input", CHECK, RIGHT, 316, 180, 18},
    {CD_CURRENT_LINE, u"Button", u"&Only current input line", CHECK, RIGHT - 10, 336, 170, 18},
};
const int32_t PAGES_X = 10, PAGES_Y = 45, COLUMN_GAP = 40, BUTTON_W = 60, BUTTON_H = 25, STATUS_H = 22;
const int32_t COLOUR_BUTTON_W = 80, COLOUR_BUTTON_H = 24;
const int32_t CD_COMMAND = 16448;  // the IDE command that opens and closes the dialog


// Alt+Down on a colour button of the dialog acts as a click.
const int WPROP_CD_BUTTON_PROC = 30;
int64_t cd_button_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = (QwWndProc)(uintptr_t)wprop_get(h, WPROP_CD_BUTTON_PROC);
    if (msg == WM_SYSKEYDOWN && wp == (uint64_t)VK_DOWN) {
        colour_button_click(h);
        return 0;
    }
    int64_t answer = previous ? qw_call_window_proc(previous, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_NCDESTROY) wprop_remove(h, WPROP_CD_BUTTON_PROC);
    return answer;
}

// The sample window: the page's shown picture at its corner; the pointer shows and a click
// picks the element under it.
int cd_page_of_sample(QwHwnd h) { return (int)qw_get_window_long(h, GWL_USERDATA); }

int64_t cd_sample_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    int page = cd_page_of_sample(h);
    switch (msg) {
    case WM_PAINT: {
        QwPaint ps{};
        QwHdc dc = qw_begin_paint(h, &ps);
        int32_t w = 0, ht = 0;
        if (dc && page >= 0 && page < COLOUR_DIALOG_PAGES && dib_size(ColourDialogPages[page].shown, &w, &ht))
            dib_draw(dc, ColourDialogPages[page].shown, QwRect{0, 0, w, ht}, QwRect{0, 0, w, ht}, 0);
        qw_end_paint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: {
        int row = colour_dialog_pick_at(page, (int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF));
        if (msg == WM_LBUTTONDOWN) colour_dialog_select(row);
        else cd_show_element(row);
        return 0;
    }
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

const char16_t *cd_sample_class() {
    const char16_t *name = instance_class_name(u"QuorvaColorPick");
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, colour_pick_proc, 0, 0};
        qw_register_class(&info);
    }
    return name;
}

void cd_load_pictures() {
    for (ColourDialogPage &p : ColourDialogPages) {
        for (int module : {RES_PROGRAM, RES_LIBRARY}) {
            if (!p.shown) p.shown = res_load_image(module, p.shown_name, p.mapped, false);
            if (!p.templ) p.templ = res_load_image(module, p.template_name, 0, false);
        }
    }
}

void cd_free_pictures() {
    for (ColourDialogPage &p : ColourDialogPages) {
        if (p.shown) qw_global_free(p.shown);
        if (p.templ) qw_global_free(p.templ);
        p.shown = p.templ = 0;
        p.sample = 0;
    }
}

void cd_init(QwHwnd h) {
    cd = ColourDialogState{};
    cd.window = h;
    cd.page = -1;
    cd.current = -1;
    cd_copy_name(cd.saved_main, colours_main_scheme);
    cd_copy_name(cd.saved_session, colours_session_scheme);
    // The pages and their pictures, the elements in the live colours.
    cd_load_pictures();
    cd_take_live_colours();
    int32_t pw = 0, ph = 0;
    for (ColourDialogPage &p : ColourDialogPages) {
        int32_t w = 0, ht = 0;
        if (dib_size(p.shown, &w, &ht)) pw = w > pw ? w : pw, ph = ht > ph ? ht : ph;
    }
    QwRect pages{dpi_scale(PAGES_X), dpi_scale(PAGES_Y), dpi_scale(PAGES_X) + pw + 8, dpi_scale(PAGES_Y) + ph + QW_TAB_HEIGHT + 8};
    QwHwnd tab = qw_create_window(0, u"SysTabControl32", u"", CHILD | WS_CLIPSIBLINGS, pages.left, pages.top,
                                  pages.right - pages.left, pages.bottom - pages.top, h, CD_PAGES, 0);
    for (int i = 0; i < COLOUR_DIALOG_PAGES; i++) {
        QwTcItem item{TCIF_TEXT, 0, 0, const_cast<char16_t *>(ColourDialogPages[i].name), 0, 0, 0};
        qw_send(tab, TCM_INSERTITEMW, (uint64_t)i, (int64_t)&item);
    }
    QwRect display{0, 0, pages.right - pages.left, pages.bottom - pages.top};
    qw_send(tab, TCM_ADJUSTRECT, 0, (int64_t)&display);
    const char16_t *sample = cd_sample_class();
    for (int i = 0; i < COLOUR_DIALOG_PAGES; i++) {
        ColourDialogPage &p = ColourDialogPages[i];
        p.sample = qw_create_window(0, sample, u"", WS_CHILD, pages.left + display.left, pages.top + display.top,
                                    display.right - display.left, display.bottom - display.top, h, 0, 0);
        qw_set_window_long(p.sample, GWL_USERDATA, i);
        qw_set_window_pos(p.sample, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // above the tab control
        cd_recolour(i);
    }
    // The other controls: the column right of the pages, the buttons below them.
    int32_t right = pages.right + dpi_scale(COLUMN_GAP);
    for (const ColourDialogControl &c : ColourDialogControls) {
        bool column = c.x < 0;
        int32_t x = column ? right + dpi_scale(c.x == RIGHT ? 0 : RIGHT - c.x) : dpi_scale(c.x);
        int32_t y = column ? pages.top + dpi_scale(c.y) : dpi_scale(c.y);
        qw_create_window(0, c.cls, c.text, c.style, x, y, dpi_scale(c.w), dpi_scale(c.h), h, (uint64_t)c.id, 0);
    }
    hotkey_create(dpi_scale(280), dpi_scale(10), dpi_scale(120), dpi_scale(20), h, CD_HOT_KEY);
    for (int32_t id : {CD_FOREGROUND, CD_BACKGROUND}) {
        int32_t y = pages.top + dpi_scale(id == CD_FOREGROUND ? 18 : 110);
        QwHwnd b = colour_button_create(0, u"", CHILD | WS_TABSTOP, right, y, dpi_scale(COLOUR_BUTTON_W),
                                        dpi_scale(COLOUR_BUTTON_H), h, (uint64_t)id, 0);
        int64_t old = qw_set_window_long(b, GWL_WNDPROC, (int64_t)(intptr_t)cd_button_proc);
        wprop_set(b, WPROP_CD_BUTTON_PROC, (uint64_t)old);
    }
    int32_t by = pages.bottom + dpi_scale(10);
    const struct { int32_t id; const char16_t *text; uint32_t style; } buttons[] = {
        {CD_OK, u"&OK", BS_DEFPUSHBUTTON}, {CD_CANCEL, u"&Cancel", 0}, {CD_APPLY, u"A&pply", 0}};
    for (int i = 0; i < 3; i++)
        qw_create_window(0, u"Button", buttons[i].text, CHILD | WS_TABSTOP | buttons[i].style,
                         dpi_scale(PAGES_X + i * (BUTTON_W + 10)), by, dpi_scale(BUTTON_W), dpi_scale(BUTTON_H), h,
                         (uint64_t)buttons[i].id, 0);
    // The dialog encloses them all, 60 wider and 80 higher; the status bar along its bottom.
    QwRect all{0, 0, 0, 0};
    for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        QwRect r{};
        qw_get_window_rect(c, &r);
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_screen_to_client(h, &a);
        qw_screen_to_client(h, &b);
        if (b.x > all.right) all.right = b.x;
        if (b.y > all.bottom) all.bottom = b.y;
    }
    int32_t cw = all.right + 60, ch = all.bottom + dpi_scale(80);
    QwRect outer{0, 0, cw, ch};
    qw_adjust_window_rect_ex(&outer, (uint32_t)qw_get_window_long(h, GWL_STYLE), false, 0);
    qw_set_window_pos(h, 0, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
    QwHwnd bar = qw_create_window(0, u"msctls_statusbar32", u"", CHILD, 0, ch - dpi_scale(STATUS_H), cw,
                                  dpi_scale(STATUS_H), h, CD_STATUS, 0);
    int32_t parts[2] = {cw / 2, -1};
    qw_send(bar, SB_SETPARTS, 2, (int64_t)parts);
    // Every child in the dialog's font.
    QwGdiObj font = (QwGdiObj)qw_send(h, WM_GETFONT, 0, 0);
    if (!font) font = qw_get_stock_object(DEFAULT_GUI_FONT);
    for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) qw_send(c, WM_SETFONT, font, 0);
    // Its placement kept under its own name, and the check mark of the command that opens it.
    dlg_attach(h, u"ChooseColors", DLG_RECT_POS_ONLY | DLG_NO_CAPTION_FONT, CD_COMMAND);
    // The schemes, the first page, the settings, the current scheme and its hot key.
    colours_fill_combo(h, CD_SESSION_SCHEME, colours_session_scheme);
    colours_fill_combo(h, CD_SCHEME, colours_main_scheme);
    cd_show_page(COLOUR_PAGE_SYNTAX);
    int32_t settings = config_value_int(u"Colours\\Settings", 0);
    qw_check_dlg_button(h, CD_EDITOR, settings & 1 ? BST_CHECKED : BST_UNCHECKED);
    qw_check_dlg_button(h, CD_TRACER, settings & 4 ? BST_CHECKED : BST_UNCHECKED);
    qw_check_dlg_button(h, CD_SESSION_INPUT, settings & 2 ? BST_CHECKED : BST_UNCHECKED);
    qw_check_dlg_button(h, CD_CURRENT_LINE, settings & 8 ? BST_CHECKED : BST_UNCHECKED);
    cd.single_background = config_value_int(u"Colours\\SingleBcol", 1) != 0;
    cd.show_idioms = config_value_int(u"Colours\\ShowIdioms", 1) != 0;
    qw_check_dlg_button(h, CD_SINGLE_BACKGROUND, cd.single_background ? BST_CHECKED : BST_UNCHECKED);
    qw_check_dlg_button(h, CD_IDIOMS, cd.show_idioms ? BST_CHECKED : BST_UNCHECKED);
    bool input = cd_checked(CD_SESSION_INPUT);
    qw_enable_window(cd_item(CD_CURRENT_LINE), input);
    qw_enable_window(cd_item(CD_SESSION_SCHEME), input);
    cd_copy_name(cd.scheme, cd_combo_text(CD_SCHEME).c_str());
    cd_show_hot_key(cd.scheme);
    cd_set_pending(false);
}

// The etched line above the pages, 7 pixels over their top, across the dialog.
void cd_etch() {
    QwRect r{}, client{};
    qw_get_window_rect(cd_item(CD_PAGES), &r);
    QwPoint at{r.left, r.top};
    qw_screen_to_client(cd.window, &at);
    qw_get_client_rect(cd.window, &client);
    QwHdc dc = qw_get_dc(cd.window);
    if (!dc) return;
    int32_t y = at.y - dpi_scale(7);
    QwRect shadow{at.x, y, client.right, y + 1}, light{at.x, y + 1, client.right, y + 2};
    qw_fill_rect(dc, &shadow, qw_get_sys_color_brush(COLOR_BTNSHADOW));
    qw_fill_rect(dc, &light, qw_get_sys_color_brush(COLOR_BTNHIGHLIGHT));
    qw_release_dc(cd.window, dc);
}

int64_t cd_command(uint32_t id, uint32_t code) {
    switch (id) {
    case CD_OK:
        if (qw_is_window_enabled(cd_item(CD_APPLY))) cd_apply();
        qw_destroy_window(cd.window);
        return 1;
    case CD_CANCEL:
        cd_copy_name(colours_main_scheme, cd.saved_main);
        cd_copy_name(colours_session_scheme, cd.saved_session);
        qw_destroy_window(cd.window);
        return 1;
    case CD_APPLY: cd_apply(); return 1;
    case CD_BOLD:
    case CD_ITALIC:
        if (cd_is_fg(cd.current)) {
            uint8_t bit = id == CD_BOLD ? COLOUR_BOLD : COLOUR_ITALIC;
            ColourElement &e = ColourElementTable[cd.current];
            e.flags = cd_checked((int32_t)id) ? (uint8_t)(e.flags | bit) : (uint8_t)(e.flags & ~bit);
        }
        cd_set_pending(true);
        return 1;
    case CD_ELEMENT:
        if (code == CBN_SELCHANGE) {
            QwHwnd combo = cd_item(CD_ELEMENT);
            int64_t at = qw_send(combo, CB_GETCURSEL, 0, 0);
            if (at >= 0) colour_dialog_select((int)qw_send(combo, CB_GETITEMDATA, (uint64_t)at, 0));
        }
        return 1;
    case CD_SCHEME:
        if (code == CBN_SELCHANGE) qw_post(cd.window, WM_COMMAND, CD_CMD_LOAD_SCHEME, 0);
        return 1;
    case CD_CMD_LOAD_SCHEME: cd_load_selected(); return 1;
    case CD_SESSION_SCHEME:
        if (code == CBN_SELCHANGE) {
            cd_copy_name(colours_session_scheme, cd_combo_text(CD_SESSION_SCHEME).c_str());
            cd_set_pending(true);
        }
        return 1;
    case CD_SAVE_AS: cd_save_as(); return 1;
    case CD_DELETE: cd_delete(); return 1;
    case CD_SINGLE_BACKGROUND: cd_single_background(); return 1;
    case CD_IDIOMS:
        cd.show_idioms = cd_checked(CD_IDIOMS);
        cd_set_pending(true);
        return 1;
    case CD_SESSION_INPUT: {
        bool on = cd_checked(CD_SESSION_INPUT);
        qw_enable_window(cd_item(CD_CURRENT_LINE), on);
        qw_enable_window(cd_item(CD_SESSION_SCHEME), on);
        cd_set_pending(true);
        return 1;
    }
    case CD_EDITOR:
    case CD_TRACER:
    case CD_CURRENT_LINE: cd_set_pending(true); return 1;
    default: return 0;
    }
}

}  // namespace

int64_t colour_pick_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return cd_sample_proc(h, msg, wp, lp); }

// ---- The pictures the build writes ----

const char16_t *colour_dialog_picture_name(int page, bool template_copy) {
    if (page < 0 || page >= COLOUR_DIALOG_PAGES) return nullptr;
    return template_copy ? ColourDialogPages[page].template_name : ColourDialogPages[page].shown_name;
}

std::string colour_dialog_picture(int page, bool) {
    if (page < 0 || page >= COLOUR_DIALOG_PAGES) return std::string();
    // The table: the page's base first, then every element row's key colour.
    std::vector<uint32_t> table{cd_page_base(page)};
    auto index_of = [&](uint32_t rgb) {
        for (size_t i = 0; i < table.size(); i++)
            if (table[i] == rgb) return (uint8_t)i;
        table.push_back(rgb);
        return (uint8_t)(table.size() - 1);
    };
    for (const ColourElement &e : ColourElementTable)
        if (e.tab == page && (e.flags & (COLOUR_FOREGROUND | COLOUR_BACKGROUND))) index_of(cd_rgb_of(e.key_colour));
    std::vector<int> bands = cd_band_rows(page);
    int32_t rows = (int32_t)(bands.size() + PIC_COLUMNS - 1) / PIC_COLUMNS;
    int32_t w = PIC_GAP + PIC_COLUMNS * (PIC_BAND_W + PIC_GAP), h = PIC_GAP + rows * (PIC_BAND_H + 2) + PIC_GAP;
    uint8_t *d = nullptr;
    QwGlobal dib = dib_new(w, h, 8, (uint32_t)table.size(), &d);
    if (!dib || !d) return std::string();
    for (size_t i = 0; i < table.size(); i++) {
        uint8_t *q = d + 40 + 4 * i;
        q[0] = (uint8_t)table[i], q[1] = (uint8_t)(table[i] >> 8), q[2] = (uint8_t)(table[i] >> 16), q[3] = 0;
    }
    uint8_t *bits = const_cast<uint8_t *>(dib_bits(d));
    int32_t stride = (w + 3) & ~3;
    auto put = [&](const QwRect &r, uint8_t v) {
        for (int32_t y = r.top; y < r.bottom && y < h; y++)
            for (int32_t x = r.left; x < r.right && x < w; x++) bits[(size_t)(h - 1 - y) * (size_t)stride + (size_t)x] = v;
    };
    put(QwRect{0, 0, w, h}, 0);
    for (size_t k = 0; k < bands.size(); k++) {
        int row = bands[k];
        QwRect band = cd_band_rect(k);
        int bg = cd_bg_half(row);
        if (bg >= 0) put(band, index_of(cd_rgb_of(ColourElementTable[bg].key_colour)));
        // "Words" of the element's text: bars of a few lengths, 6 pixels high.
        uint8_t fg = index_of(cd_rgb_of(ColourElementTable[row].key_colour));
        int32_t x = band.left + 4;
        for (int word = 0; x < band.right - 8; word++) {
            int32_t len = 6 + (int32_t)((row * 7 + word * 5) % 4) * 4;
            if (x + len > band.right - 4) len = band.right - 4 - x;
            put(QwRect{x, band.top + 4, x + len, band.top + 10}, fg);
            x += len + 4;
        }
    }
    std::string bytes((const char *)d, qw_global_size(dib));
    qw_global_unlock(dib);
    qw_global_free(dib);
    return bytes;
}

// ---- The dialog ----

QwHwnd colour_dialog_window() { return cd.window && qw_is_window(cd.window) ? cd.window : 0; }

int colour_dialog_pick_at(int page, int32_t x, int32_t y) {
    if (page < 0 || page >= COLOUR_DIALOG_PAGES || !ColourDialogPages[page].templ) return -1;
    int32_t rgb = dib_get_pixel(ColourDialogPages[page].templ, x, y);
    if (rgb < 0) return -1;
    for (int i = 0; i < COLOUR_ELEMENTS; i++) {
        const ColourElement &e = ColourElementTable[i];
        if (e.tab != page || !(e.flags & (COLOUR_FOREGROUND | COLOUR_BACKGROUND)) || cd_rgb_of(e.key_colour) != (uint32_t)rgb)
            continue;
        // A background half is shown as its foreground element.
        if (!e.name && i > 0 && ColourElementTable[i - 1].class_no == e.class_no && cd_is_fg(i - 1)) return i - 1;
        return i;
    }
    return -1;
}

void colour_dialog_select(int row) {
    if (!colour_dialog_window()) return;
    if (row < 0 || row >= COLOUR_ELEMENTS) {
        cd_show_element(-1);
        qw_enable_window(cd_item(CD_FOREGROUND), false);
        qw_enable_window(cd_item(CD_BACKGROUND), false);
        return;
    }
    if (cd_is_bg(row) && row > 0 && ColourElementTable[row - 1].class_no == ColourElementTable[row].class_no &&
        cd_is_fg(row - 1))
        row = row - 1;
    cd.current = row;
    int fg = cd_is_fg(row) ? row : -1, bg = cd_bg_half(row);
    qw_enable_window(cd_item(CD_BACKGROUND), bg >= 0);
    for (int32_t id : {CD_FOREGROUND, CD_BOLD, CD_ITALIC}) qw_enable_window(cd_item(id), fg >= 0);
    if (fg >= 0) {
        qw_check_dlg_button(cd.window, CD_ITALIC, ColourElementTable[fg].flags & COLOUR_ITALIC ? BST_CHECKED : BST_UNCHECKED);
        qw_check_dlg_button(cd.window, CD_BOLD, ColourElementTable[fg].flags & COLOUR_BOLD ? BST_CHECKED : BST_UNCHECKED);
    }
    cd_refresh_buttons();
    if (const char16_t *name = ColourElementTable[row].name) {
        QwHwnd combo = cd_item(CD_ELEMENT);
        int64_t at = qw_send(combo, CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)name);
        qw_send(combo, CB_SETCURSEL, (uint64_t)at, 0);
    }
    cd_show_element(row);
}

int64_t colour_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG: cd_init(h); return 1;
    case WM_COMMAND: return h == cd.window ? cd_command((uint32_t)(wp & 0xFFFF), (uint32_t)(wp >> 16 & 0xFFFF)) : 0;
    case WM_NOTIFY: {
        const QwNmhdr *n = (const QwNmhdr *)(intptr_t)lp;
        if (n && n->id == CD_PAGES && n->code == TCN_SELCHANGE)
            cd_show_page((int)qw_send(cd_item(CD_PAGES), TCM_GETCURSEL, 0, 0));
        return 0;
    }
    case COLOUR_BUTTON_CHOSEN: return cd_colour_chosen(wp, (const QwColor *)(intptr_t)lp);  // 0: taken
    case COLOUR_BUTTON_OPENING: return 1;
    case WM_ERASEBKGND: qw_post(h, CD_MSG_ETCH, 0, 0); return 0;
    case CD_MSG_ETCH: cd_etch(); return 1;
    case WM_HELP: {
        const QwHelpInfo *info = (const QwHelpInfo *)(intptr_t)lp;
        return info ? help_dialog_help((intptr_t)h, info->ctrl_id) : 0;
    }
    case WM_CLOSE: qw_destroy_window(h); return 1;
    case WM_DESTROY:
        cd_free_pictures();
        cd.window = 0;
        return 0;
    default: return 0;
    }
}

QwHwnd colour_dialog_toggle(QwHwnd owner) {
    if (QwHwnd open = colour_dialog_window()) {
        qw_destroy_window(open);
        return 0;
    }
    static const std::vector<uint16_t> frame = qw_dlg_template_build(
        QwDlgTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 100, 100, u"",
                      u"Colour Selection", {}, 8, u"MS Sans Serif"});
    return qw_create_dialog_indirect(frame.data(), owner, colour_dialog_proc, 0);
}

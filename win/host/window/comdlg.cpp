// qwin's font and colour dialogs (see comdlg.h): qw_choose_font, qw_choose_font_active,
// qw_choose_font_unshown, the played choices
// qw_choose_font_play (and those of the setting QUORVA_FONT_DIALOG); qw_choose_colour,
// qw_choose_colour_active, qw_choose_colour_play; the dry-run count of driven dialogs
// qwt_dialogs_run_dry and its reset comdlg_reset.
#include "host/window/comdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/dlgnav.h"
#include "host/window/dlgtemplate.h"
#include "host/window/msgloop.h"
#include "host/window/present.h"
#include "host/window/qwin_test.h"
#include "config.h"
#include "memory/unicode.h"

const char16_t *const QW_CHOOSE_FONT_CAPTION = u"Font";
const char16_t *const QW_CHOOSE_COLOUR_CAPTION = u"Color";

namespace {

const uint32_t COMDLG_DS_MODALFRAME = 0x80;
const int32_t COMDLG_DEFAULT_POINTS = 10;
const int32_t COMDLG_BOLD = FW_BOLD, COMDLG_BOLD_FROM = 600;
const int32_t ComdlgSizeTable[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
const char16_t *const ComdlgStyleTable[] = {u"Regular", u"Italic", u"Bold", u"Bold Italic"};
struct ComdlgColour {
    const char16_t *name;
    QwColor colour;
};
const ComdlgColour ComdlgColourTable[] = {
    {u"Black", QW_RGB(0, 0, 0)},        {u"Maroon", QW_RGB(128, 0, 0)},     {u"Green", QW_RGB(0, 128, 0)},
    {u"Olive", QW_RGB(128, 128, 0)},    {u"Navy", QW_RGB(0, 0, 128)},       {u"Purple", QW_RGB(128, 0, 128)},
    {u"Teal", QW_RGB(0, 128, 128)},     {u"Gray", QW_RGB(128, 128, 128)},   {u"Silver", QW_RGB(192, 192, 192)},
    {u"Red", QW_RGB(255, 0, 0)},        {u"Lime", QW_RGB(0, 255, 0)},       {u"Yellow", QW_RGB(255, 255, 0)},
    {u"Blue", QW_RGB(0, 0, 255)},       {u"Fuchsia", QW_RGB(255, 0, 255)},  {u"Aqua", QW_RGB(0, 255, 255)},
    {u"White", QW_RGB(255, 255, 255)},
};

// The dialog that runs: its record (a font's or a colour's), the faces it lists, whether it has
// ended.
struct ComdlgState {
    QwChooseFont *cf;
    std::vector<QwLogFont> faces;
    bool ended;
    QwChooseColour *cc;
};
ComdlgState *comdlg_active;
void (*comdlg_script)(QwHwnd dlg);
size_t comdlg_dry_runs;

QwDlgTemplate comdlg_layout(bool effects) {
    const uint32_t child = WS_CHILD | WS_VISIBLE, list = child | WS_TABSTOP | WS_VSCROLL;
    QwDlgTemplate t{COMDLG_DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 230, 128,
                    u"", QW_CHOOSE_FONT_CAPTION, {}, 8, u"MS Shell Dlg"};
    t.items = {
        {child, 0, 7, 7, 98, 9, 0xFFFF, u"Static", u"&Font:"},
        {list | CBS_DROPDOWNLIST | CBS_SORT, 0, 7, 18, 98, 80, (uint32_t)CF_ID_FACE, u"ComboBox", u""},
        {child, 0, 111, 7, 62, 9, 0xFFFF, u"Static", u"Font st&yle:"},
        {list | CBS_DROPDOWNLIST, 0, 111, 18, 62, 60, (uint32_t)CF_ID_STYLE, u"ComboBox", u""},
        {child, 0, 179, 7, 44, 9, 0xFFFF, u"Static", u"&Size:"},
        {list | CBS_DROPDOWN, 0, 179, 18, 44, 80, (uint32_t)CF_ID_SIZE, u"ComboBox", u""},
    };
    if (effects) {
        t.items.push_back({child | BS_GROUPBOX, 0, 7, 38, 98, 70, 0xFFFF, u"Button", u"Effects"});
        t.items.push_back({child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 13, 50, 80, 10, (uint32_t)CF_ID_STRIKEOUT, u"Button", u"Stri&keout"});
        t.items.push_back({child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 13, 62, 80, 10, (uint32_t)CF_ID_UNDERLINE, u"Button", u"&Underline"});
        t.items.push_back({child, 0, 13, 76, 80, 9, 0xFFFF, u"Static", u"&Color:"});
        t.items.push_back({list | CBS_DROPDOWNLIST, 0, 13, 87, 86, 60, (uint32_t)CF_ID_COLOR, u"ComboBox", u""});
    }
    t.items.push_back({child | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 179, 88, 44, 14, (uint32_t)IDOK, u"Button", u"OK"});
    t.items.push_back({child | WS_TABSTOP, 0, 179, 106, 44, 14, (uint32_t)IDCANCEL, u"Button", u"Cancel"});
    return t;
}

QwDlgTemplate comdlg_colour_layout() {
    const uint32_t child = WS_CHILD | WS_VISIBLE, edit = child | WS_TABSTOP | WS_BORDER | ES_NUMBER;
    QwDlgTemplate t{COMDLG_DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 150, 84,
                    u"", QW_CHOOSE_COLOUR_CAPTION, {}, 8, u"MS Shell Dlg"};
    t.items = {
        {child, 0, 7, 9, 40, 9, 0xFFFF, u"Static", u"&Red:"},
        {edit, 0, 50, 7, 30, 12, (uint32_t)CC_ID_RED, u"Edit", u""},
        {child, 0, 7, 25, 40, 9, 0xFFFF, u"Static", u"&Green:"},
        {edit, 0, 50, 23, 30, 12, (uint32_t)CC_ID_GREEN, u"Edit", u""},
        {child, 0, 7, 41, 40, 9, 0xFFFF, u"Static", u"Bl&ue:"},
        {edit, 0, 50, 39, 30, 12, (uint32_t)CC_ID_BLUE, u"Edit", u""},
        {child | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 7, 62, 44, 14, (uint32_t)IDOK, u"Button", u"OK"},
        {child | WS_TABSTOP, 0, 57, 62, 44, 14, (uint32_t)IDCANCEL, u"Button", u"Cancel"},
    };
    return t;
}

const int32_t ComdlgColourIds[3] = {CC_ID_RED, CC_ID_GREEN, CC_ID_BLUE};

void comdlg_colour_init(QwHwnd dlg, QwChooseColour *cc) {
    QwColor c = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
    for (int k = 0; k < 3; k++) {
        std::string v = std::to_string(c >> (8 * k) & 0xFF);
        std::u16string wide(v.begin(), v.end());
        qw_set_dlg_item_text(dlg, ComdlgColourIds[k], wide.c_str());
    }
}

// OK: the colour into the record; false (the dialog stays) when a part is no number 0 to 255.
bool comdlg_colour_take(QwHwnd dlg, QwChooseColour *cc) {
    QwColor c = 0;
    for (int k = 0; k < 3; k++) {
        char16_t text[8] = {};
        if (QwHwnd part = qw_get_dlg_item(dlg, ComdlgColourIds[k])) qw_get_window_text(part, text, 8);
        uint32_t v = 0;
        int n = 0;
        for (; text[n]; n++) {
            if (text[n] < u'0' || text[n] > u'9' || n >= 3) return false;
            v = v * 10 + (uint32_t)(text[n] - u'0');
        }
        if (!n || v > 255) return false;
        c |= v << (8 * k);
    }
    cc->rgbResult = c;
    return true;
}

std::u16string comdlg_face_of(const QwLogFont &lf) {
    size_t n = 0;
    while (n < (size_t)LF_FACESIZE && lf.lfFaceName[n]) n++;
    return std::u16string(lf.lfFaceName, n);
}

// The size in points a LOGFONTW asks for: a negative height is the character height, a positive
// one the cell height (less the font's internal leading), 0 the default size.
int32_t comdlg_points_of(const QwLogFont &lf) {
    int32_t chars = -lf.lfHeight;
    if (lf.lfHeight > 0) {
        QwGdiObj f = qw_create_font_indirect(&lf);
        QwHdc dc = qw_get_dc(0);
        QwGdiObj old = qw_select_object(dc, f);
        QwTextMetric tm{};
        qw_get_text_metrics(dc, &tm);
        qw_select_object(dc, old);
        qw_release_dc(0, dc);
        qw_delete_object(f);
        chars = tm.tmHeight - tm.tmInternalLeading;
    }
    return chars > 0 ? qw_mul_div(chars, 72, qw_screen_dpi()) : COMDLG_DEFAULT_POINTS;
}

int64_t comdlg_item_send(QwHwnd dlg, int32_t id, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd c = qw_get_dlg_item(dlg, id);
    return c ? qw_send(c, msg, wp, lp) : CB_ERR;
}

// The dialog centred on its owner, else on the screen, and kept on the screen.
void comdlg_centre(QwHwnd dlg, QwHwnd owner) {
    QwRect r, on{0, 0, qw_get_system_metrics(SM_CXSCREEN), qw_get_system_metrics(SM_CYSCREEN)};
    qw_get_window_rect(dlg, &r);
    if (owner && qw_is_window(owner)) qw_get_window_rect(owner, &on);
    int32_t w = qw_rect_width(r), h = qw_rect_height(r);
    int32_t x = on.left + (qw_rect_width(on) - w) / 2, y = on.top + (qw_rect_height(on) - h) / 2;
    x = std::max(0, std::min(x, qw_get_system_metrics(SM_CXSCREEN) - w));
    y = std::max(0, std::min(y, qw_get_system_metrics(SM_CYSCREEN) - h));
    qw_set_window_pos(dlg, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void comdlg_init(QwHwnd dlg, ComdlgState *s) {
    QwChooseFont *cf = s->cf;
    comdlg_centre(dlg, cf->hwndOwner);
    QwHdc dc = cf->hDC ? cf->hDC : qw_get_dc(0);
    qw_enum_fonts(
        dc, nullptr,
        [](const QwLogFont *lf, const QwTextMetric *, uint32_t type, int64_t data) -> int32_t {
            ComdlgState *st = reinterpret_cast<ComdlgState *>(data);
            bool fixed = (lf->lfPitchAndFamily & 3) == FIXED_PITCH;
            if ((st->cf->Flags & CF_FIXEDPITCHONLY) && !fixed) return 1;
            if ((st->cf->Flags & CF_TTONLY) && !(type & TRUETYPE_FONTTYPE)) return 1;
            st->faces.push_back(*lf);
            return 1;
        },
        reinterpret_cast<int64_t>(s));
    if (!cf->hDC) qw_release_dc(0, dc);
    for (size_t i = 0; i < s->faces.size(); i++) {
        std::u16string face = comdlg_face_of(s->faces[i]);
        int64_t at = comdlg_item_send(dlg, CF_ID_FACE, CB_ADDSTRING, 0, (int64_t)face.c_str());
        comdlg_item_send(dlg, CF_ID_FACE, CB_SETITEMDATA, (uint64_t)at, (int64_t)i);
    }
    QwLogFont start{};
    if (cf->Flags & CF_INITTOLOGFONTSTRUCT) start = *cf->lpLogFont;
    else font_default_logfont(&start), start.lfHeight = 0;
    std::u16string want = comdlg_face_of(start);
    int64_t face = want.empty() ? CB_ERR : comdlg_item_send(dlg, CF_ID_FACE, CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)want.c_str());
    if (face == CB_ERR) {  // a face the list does not have: the default one
        QwLogFont d;
        font_default_logfont(&d);
        std::u16string dflt = comdlg_face_of(d);
        face = comdlg_item_send(dlg, CF_ID_FACE, CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)dflt.c_str());
    }
    comdlg_item_send(dlg, CF_ID_FACE, CB_SETCURSEL, face == CB_ERR ? 0 : (uint64_t)face, 0);
    for (const char16_t *style : ComdlgStyleTable) comdlg_item_send(dlg, CF_ID_STYLE, CB_ADDSTRING, 0, (int64_t)style);
    int style = (start.lfItalic ? 1 : 0) + (start.lfWeight >= COMDLG_BOLD_FROM ? 2 : 0);
    comdlg_item_send(dlg, CF_ID_STYLE, CB_SETCURSEL, (uint64_t)style, 0);
    for (int32_t pt : ComdlgSizeTable)
        comdlg_item_send(dlg, CF_ID_SIZE, CB_ADDSTRING, 0, (int64_t)std::to_string(pt).c_str());
    std::string pts = std::to_string(comdlg_points_of(start));
    std::u16string wide(pts.begin(), pts.end());
    qw_set_dlg_item_text(dlg, CF_ID_SIZE, wide.c_str());
    if (cf->Flags & CF_EFFECTS) {
        qw_check_dlg_button(dlg, CF_ID_STRIKEOUT, start.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
        qw_check_dlg_button(dlg, CF_ID_UNDERLINE, start.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
        int64_t chosen = CB_ERR;
        for (const ComdlgColour &c : ComdlgColourTable) {
            int64_t at = comdlg_item_send(dlg, CF_ID_COLOR, CB_ADDSTRING, 0, (int64_t)c.name);
            comdlg_item_send(dlg, CF_ID_COLOR, CB_SETITEMDATA, (uint64_t)at, (int64_t)c.colour);
            if (c.colour == (cf->rgbColors & 0xFFFFFF) && chosen == CB_ERR) chosen = at;
        }
        if (chosen == CB_ERR) {  // a colour of its own
            chosen = comdlg_item_send(dlg, CF_ID_COLOR, CB_ADDSTRING, 0, (int64_t)u"Custom");
            comdlg_item_send(dlg, CF_ID_COLOR, CB_SETITEMDATA, (uint64_t)chosen, (int64_t)(cf->rgbColors & 0xFFFFFF));
        }
        comdlg_item_send(dlg, CF_ID_COLOR, CB_SETCURSEL, (uint64_t)chosen, 0);
    }
}

// OK: the choice into the record; false (the dialog stays) when the size is no number.
bool comdlg_take_choice(QwHwnd dlg, ComdlgState *s) {
    QwChooseFont *cf = s->cf;
    char16_t text[32] = {};
    QwHwnd size = qw_get_dlg_item(dlg, CF_ID_SIZE);
    if (size) qw_get_window_text(size, text, 32);
    char narrow[32];
    size_t n = 0;
    for (; text[n] && n < sizeof narrow - 1; n++) narrow[n] = text[n] < 128 ? (char)text[n] : '?';
    narrow[n] = 0;
    char *end = nullptr;
    double points = std::strtod(narrow, &end);
    if (!n || end == narrow || *end || !(points > 0 && points < 1639)) return false;
    QwLogFont lf = *cf->lpLogFont;
    int64_t face = comdlg_item_send(dlg, CF_ID_FACE, CB_GETCURSEL, 0, 0);
    if (face != CB_ERR) {
        const QwLogFont &f = s->faces[(size_t)comdlg_item_send(dlg, CF_ID_FACE, CB_GETITEMDATA, (uint64_t)face, 0)];
        memcpy(lf.lfFaceName, f.lfFaceName, sizeof lf.lfFaceName);
        lf.lfPitchAndFamily = f.lfPitchAndFamily;
        lf.lfCharSet = f.lfCharSet;
    }
    int64_t style = comdlg_item_send(dlg, CF_ID_STYLE, CB_GETCURSEL, 0, 0);
    lf.lfItalic = style == 1 || style == 3;
    lf.lfWeight = style >= 2 ? COMDLG_BOLD : FW_NORMAL;
    cf->iPointSize = (int32_t)std::lround(points * 10);
    lf.lfHeight = -qw_mul_div(cf->iPointSize, qw_screen_dpi(), 720);
    if (cf->Flags & CF_EFFECTS) {
        lf.lfStrikeOut = qw_is_dlg_button_checked(dlg, CF_ID_STRIKEOUT) == BST_CHECKED;
        lf.lfUnderline = qw_is_dlg_button_checked(dlg, CF_ID_UNDERLINE) == BST_CHECKED;
        int64_t colour = comdlg_item_send(dlg, CF_ID_COLOR, CB_GETCURSEL, 0, 0);
        if (colour != CB_ERR) cf->rgbColors = (QwColor)comdlg_item_send(dlg, CF_ID_COLOR, CB_GETITEMDATA, (uint64_t)colour, 0);
    }
    *cf->lpLogFont = lf;
    return true;
}

void comdlg_end(QwHwnd dlg, ComdlgState *s, int64_t result) {
    s->ended = true;
    qw_end_dialog(dlg, result);
}

int64_t comdlg_proc(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t lp) {
    ComdlgState *s = comdlg_active;
    if (!s) return 0;
    QwChooseFont *cf = s->cf;
    QwChooseColour *cc = s->cc;
    QwWndProc hook = cc ? ((cc->Flags & CC_ENABLEHOOK) ? cc->lpfnHook : nullptr)
                        : ((cf->Flags & CF_ENABLEHOOK) ? cf->lpfnHook : nullptr);
    if (msg == WM_INITDIALOG) {
        if (cc) {
            comdlg_centre(dlg, cc->hwndOwner);
            comdlg_colour_init(dlg, cc);
        } else {
            comdlg_init(dlg, s);
        }
        return hook ? hook(dlg, msg, wp, cc ? (int64_t)cc : (int64_t)cf) | 1 : 1;
    }
    if (hook)
        if (int64_t answer = hook(dlg, msg, wp, lp)) return answer;
    if (msg == WM_COMMAND && (wp & 0xFFFF) == IDOK) {
        if (cc ? comdlg_colour_take(dlg, cc) : comdlg_take_choice(dlg, s)) comdlg_end(dlg, s, IDOK);
        return 1;
    }
    if (msg == WM_COMMAND && (wp & 0xFFFF) == IDCANCEL) {
        comdlg_end(dlg, s, IDCANCEL);
        return 1;
    }
    return 0;
}

// Takes and handles what is queued while the dialog is open.
void comdlg_pump(QwHwnd dlg) {
    QwMsg m;
    while (comdlg_active && !comdlg_active->ended && qw_is_window(dlg) && qw_peek(&m, 0, 0, 0, PM_REMOVE))
        if (!qw_is_dialog_message(dlg, &m)) qw_dispatch(&m);
}

// What the dialog posted to itself while it showed (its hook's messages among them), the
// test's script, then what that left queued; a dialog still open after that ran dry.
void comdlg_drive(QwHwnd dlg) {
    void (*script)(QwHwnd) = comdlg_script;
    comdlg_script = nullptr;
    comdlg_pump(dlg);
    if (script && comdlg_active && !comdlg_active->ended && qw_is_window(dlg)) script(dlg);
    comdlg_pump(dlg);
    if (comdlg_active && !comdlg_active->ended && qw_is_window(dlg)) {
        comdlg_dry_runs++;
        comdlg_end(dlg, comdlg_active, IDCANCEL);
    }
}

// The scripted choices of the setting QUORVA_FONT_DIALOG, one dialog's steps after another.
QwDialogSetting comdlg_setting{"QUORVA_FONT_DIALOG", "", 0, false};
std::string comdlg_steps;

// The next dialog's steps of the setting into comdlg_steps; false when it has none left.
bool comdlg_setting_next() { return qw_dialog_setting_next(&comdlg_setting, &comdlg_steps); }

void comdlg_play_setting(QwHwnd dlg) { qw_choose_font_play(dlg, comdlg_steps.c_str()); }

// A step's text (UTF-8) as 16-bit characters into wide (64 units); false when too long.
bool comdlg_wide(const std::string &text, char16_t *wide) {
    return utf16_from_utf8(wide, 64, text.data(), text.size()) >= 0;
}

// Selects the entry of a list box that is text (false when it has none).
bool comdlg_select(QwHwnd dlg, int32_t id, const std::string &text) {
    char16_t wide[64];
    if (!comdlg_wide(text, wide)) return false;
    int64_t at = comdlg_item_send(dlg, id, CB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)wide);
    if (at == CB_ERR) return false;
    comdlg_item_send(dlg, id, CB_SETCURSEL, (uint64_t)at, 0);
    return true;
}


}  // namespace

size_t qwt_dialogs_run_dry() { return comdlg_dry_runs; }

void comdlg_reset() {
    comdlg_dry_runs = 0;
    comdlg_setting.read = false;
    comdlg_setting.at = 0;
}

namespace {

// Plays steps separated by ',' (name=value, or a lone name) through one step each; ok and
// cancel are every dialog's buttons. Answers the steps played, -1 - n when step n fails.
int comdlg_play(QwHwnd dlg, const char *steps, bool (*one)(QwHwnd dlg, const std::string &name, const std::string &value)) {
    int done = 0;
    std::string all = steps ? steps : "";
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find(',', at);
        if (end == std::string::npos) end = all.size();
        std::string step = all.substr(at, end - at);
        at = end + 1;
        if (step.empty()) continue;
        size_t eq = step.find('=');
        std::string name = step.substr(0, eq), value = eq == std::string::npos ? "" : step.substr(eq + 1);
        bool ok = name == "ok" || name == "cancel" ? qw_post(dlg, WM_COMMAND, (uint64_t)(name == "ok" ? IDOK : IDCANCEL), 0)
                                                   : one(dlg, name, value);
        if (!ok) return -1 - done;
        done++;
    }
    return done;
}

bool comdlg_font_step(QwHwnd dlg, const std::string &name, const std::string &value) {
    if (name == "face") return comdlg_select(dlg, CF_ID_FACE, value);
    if (name == "style") return comdlg_select(dlg, CF_ID_STYLE, value);
    if (name == "colour" || name == "color") return comdlg_select(dlg, CF_ID_COLOR, value);
    if (name == "size") {
        char16_t wide[64];
        return value.size() < 16 && comdlg_wide(value, wide) && qw_set_dlg_item_text(dlg, CF_ID_SIZE, wide);
    }
    if (name == "underline" || name == "strikeout") {
        int32_t id = name == "underline" ? CF_ID_UNDERLINE : CF_ID_STRIKEOUT;
        if (!qw_get_dlg_item(dlg, id)) return false;
        qw_check_dlg_button(dlg, id, value == "0" ? BST_UNCHECKED : BST_CHECKED);
        return true;
    }
    return false;
}

bool comdlg_colour_step(QwHwnd dlg, const std::string &name, const std::string &value) {
    int part = name == "red" ? 0 : name == "green" ? 1 : name == "blue" ? 2 : -1;
    char16_t wide[64];
    return part >= 0 && value.size() < 8 && comdlg_wide(value, wide) && qw_set_dlg_item_text(dlg, ComdlgColourIds[part], wide);
}

}  // namespace

int qw_choose_font_play(QwHwnd dlg, const char *steps) { return comdlg_play(dlg, steps, comdlg_font_step); }

const QwChooseFont *qw_choose_font_active() { return comdlg_active ? comdlg_active->cf : nullptr; }

namespace {

// What a dialog that is not shown leaves: its caption on standard error (or through
// qw_box_show_hook).
void comdlg_unshown(const char16_t *caption) {
    if (qw_box_show_hook) {
        qw_box_show_hook(caption, u"");
        return;
    }
    fflush(stdout);
    dlg_write_utf8(caption);
    fflush(stderr);
}

// Runs the dialog of the state (driven by the test's driver, by the played setting when
// setting is given, or shown to the user); without anyone to ask it is not shown and answers
// as Cancel.
int64_t comdlg_run(ComdlgState &state, const QwDlgTemplate &layout, QwHwnd owner, int64_t param, bool setting,
                   const char16_t *caption) {
    bool driven = qwt_dialog_driver != nullptr;
    if (!driven && setting && comdlg_setting_next()) {
        qwt_dialog_driver = comdlg_play_setting;
        driven = true;
    }
    if (!driven && !present_active() && present_choice() == PRESENT_NONE) {  // nobody to ask: as Cancel
        comdlg_unshown(caption);
        return IDCANCEL;
    }
    std::vector<uint16_t> tmpl = qw_dlg_template_build(layout);
    ComdlgState *outer = comdlg_active;
    void (*outer_script)(QwHwnd) = comdlg_script;
    comdlg_active = &state;
    if (driven) {
        comdlg_script = qwt_dialog_driver;
        qwt_dialog_driver = comdlg_drive;
    }
    int64_t result = qw_dialog_box_indirect(tmpl.data(), owner, comdlg_proc, param);
    if (qwt_dialog_driver == comdlg_drive) qwt_dialog_driver = nullptr;  // never shown
    comdlg_active = outer;
    comdlg_script = outer_script;
    return result;
}

}  // namespace

void qw_choose_font_unshown() { comdlg_unshown(QW_CHOOSE_FONT_CAPTION); }

bool qw_choose_font(QwChooseFont *cf) {
    if (!cf || cf->lStructSize != sizeof(QwChooseFont) || !cf->lpLogFont) return false;
    ComdlgState state{cf, {}, false, nullptr};
    return comdlg_run(state, comdlg_layout((cf->Flags & CF_EFFECTS) != 0), cf->hwndOwner, (int64_t)cf, true,
                      QW_CHOOSE_FONT_CAPTION) == IDOK;
}

bool qw_choose_colour(QwChooseColour *cc) {
    if (!cc || cc->lStructSize != sizeof(QwChooseColour)) return false;
    ComdlgState state{nullptr, {}, false, cc};
    return comdlg_run(state, comdlg_colour_layout(), cc->hwndOwner, (int64_t)cc, false, QW_CHOOSE_COLOUR_CAPTION) == IDOK;
}

const QwChooseColour *qw_choose_colour_active() { return comdlg_active ? comdlg_active->cc : nullptr; }

int qw_choose_colour_play(QwHwnd dlg, const char *steps) { return comdlg_play(dlg, steps, comdlg_colour_step); }

// Window-style properties (see styletable.h): WindowStyleClassTable names each class's three style
// word routines, StyleValueTable every value of every window-style property of those classes.
//
// Plan: one flat table of value rows {class, property name, keyword or number, bits, mask,
// word}, searched in order for the class and the property's name, so that a property known
// under several numbers (Style, Align, Transparent) needs one set of rows per class; the routine
// pairs are plain functions over qwin's windows and messages.
#include "gui/props/styletable.h"

#include "err.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/objservices.h"
#include "gui/vocab.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "ide/colourbutton.h"

static const char STYLE_SOURCE[] = "style";
enum StyleLine { STYLE_L_VALUE = 1 };

// ---- The style word routines ----

typedef uint32_t (*StyleGetFn)(Word index);
typedef void (*StyleSetFn)(Word index, uint32_t mask, uint32_t bits);

static QwHwnd style_window(Word index) { return (QwHwnd)gui_object_hwnd(index); }
static QwHwnd style_parent_window(Word index) { return (QwHwnd)gui_object_hwnd(gui_parent_index(index)); }
static uint32_t style_merge(uint32_t old, uint32_t mask, uint32_t bits) { return (old & ~mask) | (bits & mask); }

static uint32_t style_get_window(Word index) { return (uint32_t)qw_get_window_long(style_window(index), GWL_STYLE); }
static void style_set_window(Word index, uint32_t mask, uint32_t bits) {
    QwHwnd h = style_window(index);
    if (h) qw_set_window_long(h, GWL_STYLE, (int64_t)style_merge((uint32_t)qw_get_window_long(h, GWL_STYLE), mask, bits));
}
static uint32_t style_get_ex(Word index) { return (uint32_t)qw_get_window_long(style_window(index), GWL_EXSTYLE); }
static void style_set_ex(Word index, uint32_t mask, uint32_t bits) {
    QwHwnd h = style_window(index);
    if (h) qw_set_window_long(h, GWL_EXSTYLE, (int64_t)style_merge((uint32_t)qw_get_window_long(h, GWL_EXSTYLE), mask, bits));
}

// A control's extended style through its messages: the full new value, or (masked) the mask in
// wParam and the bits in lParam.
static uint32_t style_get_message(Word index, uint32_t message) {
    QwHwnd h = style_window(index);
    return h ? (uint32_t)qw_send(h, message, 0, 0) : 0;
}
static void style_set_full(Word index, uint32_t get, uint32_t set, uint32_t mask, uint32_t bits) {
    QwHwnd h = style_window(index);
    if (h) qw_send(h, set, 0, (int64_t)style_merge((uint32_t)qw_send(h, get, 0, 0), mask, bits));
}
static void style_set_masked(Word index, uint32_t set, uint32_t mask, uint32_t bits) {
    QwHwnd h = style_window(index);
    if (h) qw_send(h, set, mask, (int64_t)(bits & mask));
}

static uint32_t style_get_toolbar(Word index) { return style_get_message(index, TB_GETEXTENDEDSTYLE); }
static void style_set_toolbar(Word index, uint32_t mask, uint32_t bits) {
    style_set_full(index, TB_GETEXTENDEDSTYLE, TB_SETEXTENDEDSTYLE, mask, bits);
}
static uint32_t style_get_tab(Word index) { return style_get_message(index, TCM_GETEXTENDEDSTYLE); }
static void style_set_tab(Word index, uint32_t mask, uint32_t bits) {
    style_set_full(index, TCM_GETEXTENDEDSTYLE, TCM_SETEXTENDEDSTYLE, mask, bits);
}
static uint32_t style_get_listview(Word index) { return style_get_message(index, LVM_GETEXTENDEDLISTVIEWSTYLE); }
static void style_set_listview(Word index, uint32_t mask, uint32_t bits) {
    style_set_masked(index, LVM_SETEXTENDEDLISTVIEWSTYLE, mask, bits);
}
static uint32_t style_get_comboex(Word index) { return style_get_message(index, CBEM_GETEXTENDEDSTYLE); }
static void style_set_comboex(Word index, uint32_t mask, uint32_t bits) {
    style_set_masked(index, CBEM_SETEXTENDEDSTYLE, mask, bits);
}
static uint32_t style_get_media(Word index) { return style_get_message(index, MCIWNDM_GETSTYLES); }
static void style_set_media(Word index, uint32_t mask, uint32_t bits) {
    style_set_masked(index, MCIWNDM_CHANGESTYLES, mask, bits);
}

// A cool band: its band on the parent cool bar, found by its identifier (the object index).
static bool style_band(Word index, QwHwnd *bar, int64_t *band, StyleBandInfo *info) {
    *bar = style_parent_window(index);
    if (!*bar) return false;
    *band = qw_send(*bar, RB_IDTOINDEX, index, 0);
    if (*band < 0) return false;
    *info = StyleBandInfo{};
    info->cb_size = comctl_major >= 6 ? 128 : 112;
    info->mask = RBBIM_STYLE;
    return qw_send(*bar, RB_GETBANDINFOW, (uint64_t)*band, (int64_t)(intptr_t)info) != 0;
}
static uint32_t style_get_band(Word index) {
    QwHwnd bar;
    int64_t band;
    StyleBandInfo info;
    return style_band(index, &bar, &band, &info) ? info.style : 0;
}
static void style_set_band(Word index, uint32_t mask, uint32_t bits) {
    QwHwnd bar;
    int64_t band;
    StyleBandInfo info;
    if (!style_band(index, &bar, &band, &info)) return;
    info.style = style_merge(info.style, mask, bits);
    qw_send(bar, RB_SETBANDINFOW, (uint64_t)band, (int64_t)(intptr_t)&info);
}

// A tool button: its button on the parent tool bar, the object index its command.
static bool style_button(Word index, QwHwnd *bar, StyleButtonInfo *info) {
    *bar = style_parent_window(index);
    if (!*bar) return false;
    *info = StyleButtonInfo{};
    info->cb_size = sizeof *info;
    info->mask = TBIF_STYLE;
    return qw_send(*bar, TB_GETBUTTONINFOW, index, (int64_t)(intptr_t)info) >= 0;
}
// A ToolButton's style is its button's on the bar.
static uint32_t style_get_button(Word index) {
    QwHwnd bar;
    StyleButtonInfo info;
    return style_button(index, &bar, &info) ? info.style : 0;
}
static void style_set_button(Word index, uint32_t mask, uint32_t bits) {
    QwHwnd bar;
    StyleButtonInfo info;
    if (!style_button(index, &bar, &info)) return;
    info.style = (uint8_t)style_merge(info.style, mask, bits);
    qw_send(bar, TB_SETBUTTONINFOW, index, (int64_t)(intptr_t)&info);
    qw_invalidate_rect(bar, nullptr, true);
}

// A ButtonEdit: the style of its button child.
static uint32_t style_get_btnedit(Word index) { return btnedit_get_button_style(style_window(index)); }
static void style_set_btnedit(Word index, uint32_t mask, uint32_t bits) {
    QwHwnd h = style_window(index);
    btnedit_set_button_style(h, style_merge(btnedit_get_button_style(h), mask, bits));
}

// A BrowseBox keeps its flags in its record.
static uint32_t style_get_browse(Word index) {
    uint8_t *r = gui_object_find(index);
    return r ? gui_rec_u32(r, STYLE_BROWSE_FLAGS) : 0;
}
static void style_set_browse(Word index, uint32_t mask, uint32_t bits) {
    uint8_t *r = gui_object_find(index);
    if (r) gui_rec_set_u32(r, STYLE_BROWSE_FLAGS, style_merge(gui_rec_u32(r, STYLE_BROWSE_FLAGS), mask, bits));
}

// A ColorButton's flags: its colour-button record's style; -1 when it has none.
static uint32_t *style_color_flags(Word index) {
    ColourButton *b = colour_button_record(style_window(index));
    return b ? reinterpret_cast<uint32_t *>(&b->style) : nullptr;
}
static uint32_t style_get_color(Word index) {
    uint32_t *f = style_color_flags(index);
    return f ? *f : 0xFFFFFFFFu;
}
static void style_set_color(Word index, uint32_t mask, uint32_t bits) {
    uint32_t *f = style_color_flags(index);
    if (!f) return;
    *f = style_merge(*f, mask, bits);
    if (mask & 1) qw_invalidate_rect(style_window(index), nullptr, true);
}

// ---- The tables ----

struct StyleWord {
    StyleGetFn get;
    StyleSetFn set;
};
struct WindowStyleClassRow {
    int16_t cls, rows_of;  // rows_of: the class whose value rows serve this one
    StyleWord words[3];
};
#define STYLE_WINDOW {style_get_window, style_set_window}
#define STYLE_EX {style_get_ex, style_set_ex}
#define STYLE_NONE {nullptr, nullptr}
static const WindowStyleClassRow WindowStyleClassTable[] = {
    {GC_TABCONTROL, GC_TABCONTROL, {STYLE_WINDOW, STYLE_EX, {style_get_tab, style_set_tab}}},
    {GC_GRID, GC_GRID, {STYLE_WINDOW, STYLE_EX, STYLE_NONE}},
    {GC_TOOLCONTROL, GC_TOOLCONTROL, {STYLE_WINDOW, STYLE_EX, {style_get_toolbar, style_set_toolbar}}},
    // A ButtonEdit's word 0 is its button's style (the ToolControl's values).
    {GC_BUTTONEDIT, GC_TOOLCONTROL, {{style_get_btnedit, style_set_btnedit}, STYLE_EX, {style_get_toolbar, style_set_toolbar}}},
    {GC_COOLBAR, GC_COOLBAR, {STYLE_WINDOW, STYLE_EX, STYLE_NONE}},
    {GC_COOLBAND, GC_COOLBAND, {{style_get_band, style_set_band}, STYLE_NONE, STYLE_NONE}},
    {GC_TOOLBUTTON, GC_TOOLBUTTON, {{style_get_button, style_set_button}, STYLE_NONE, STYLE_NONE}},
    {51, 51, {STYLE_WINDOW, STYLE_EX, {style_get_listview, style_set_listview}}},  // ListView
    {GC_PROGRESSBAR, GC_PROGRESSBAR, {STYLE_WINDOW, STYLE_NONE, STYLE_NONE}},
    {GC_TREEVIEW, GC_TREEVIEW, {STYLE_WINDOW, STYLE_NONE, STYLE_NONE}},
    {77, 77, {STYLE_WINDOW, STYLE_NONE, STYLE_NONE}},  // Calendar
    {GC_DATETIMEPICKER, GC_DATETIMEPICKER, {STYLE_WINDOW, STYLE_NONE, STYLE_NONE}},
    {GC_BROWSEBOX, GC_BROWSEBOX, {{style_get_browse, style_set_browse}, STYLE_NONE, STYLE_NONE}},
    {73, 73, {STYLE_NONE, STYLE_NONE, {style_get_color, style_set_color}}},  // ColorButton
    {GC_COMBOEX, GC_COMBOEX, {STYLE_WINDOW, STYLE_EX, {style_get_comboex, style_set_comboex}}},
    {82, 82, {STYLE_WINDOW, STYLE_NONE, STYLE_NONE}},  // Animation
    {53, 53, {{style_get_media, style_set_media}, STYLE_NONE, STYLE_NONE}},  // MMControl
};
#undef STYLE_WINDOW
#undef STYLE_EX
#undef STYLE_NONE

// One value of a property: a keyword (number unused) or, with keyword null, a number.
struct StyleValueRow {
    int16_t cls;
    const char16_t *property, *keyword;
    int32_t number;
    uint32_t bits, mask;
    uint8_t word;
};
// A Boolean whose 1 sets the bit, and one whose 1 clears it (the bit switches a feature off).
#define STYLE_ON(cls, name, bit, word) {cls, name, nullptr, 1, bit, bit, word}, {cls, name, nullptr, 0, 0, bit, word}
#define STYLE_OFF(cls, name, bit, word) {cls, name, nullptr, 1, 0, bit, word}, {cls, name, nullptr, 0, bit, bit, word}
#define STYLE_KW(cls, name, keyword, bits, mask, word) {cls, name, keyword, 0, bits, mask, word}
static const StyleValueRow StyleValueTable[] = {
    STYLE_ON(GC_TABCONTROL, u"MultiLine", 0x200, 0),
    STYLE_KW(GC_TABCONTROL, u"Justify", u"None", 0x800, 0x800, 0),
    STYLE_KW(GC_TABCONTROL, u"Justify", u"Right", 0, 0x800, 0),
    STYLE_KW(GC_TABCONTROL, u"Align", u"Bottom", 0x2, 0x82, 0),
    STYLE_KW(GC_TABCONTROL, u"Align", u"Top", 0, 0x82, 0),
    STYLE_KW(GC_TABCONTROL, u"Align", u"Right", 0x82, 0x82, 0),
    STYLE_KW(GC_TABCONTROL, u"Align", u"Left", 0x80, 0x82, 0),
    STYLE_KW(GC_TABCONTROL, u"TabJustify", u"IconEdge", 0x10, 0x30, 0),
    STYLE_KW(GC_TABCONTROL, u"TabJustify", u"Edge", 0x20, 0x30, 0),
    STYLE_KW(GC_TABCONTROL, u"TabJustify", u"Centre", 0, 0x30, 0),
    STYLE_KW(GC_TABCONTROL, u"TabJustify", u"Center", 0, 0x30, 0),
    STYLE_KW(GC_TABCONTROL, u"Style", u"FlatTabs", 0x8, 0x108, 0),
    STYLE_KW(GC_TABCONTROL, u"Style", u"FlatButtons", 0x108, 0x108, 0),
    STYLE_KW(GC_TABCONTROL, u"Style", u"Buttons", 0x100, 0x108, 0),
    STYLE_KW(GC_TABCONTROL, u"Style", u"Tabs", 0, 0x108, 0),
    STYLE_ON(GC_TABCONTROL, u"MultiSelect", 0x4, 0),
    STYLE_KW(GC_TABCONTROL, u"TabFocus", u"Normal", 0, 0x9000, 0),
    STYLE_KW(GC_TABCONTROL, u"TabFocus", u"Never", 0x8000, 0x9000, 0),
    STYLE_KW(GC_TABCONTROL, u"TabFocus", u"ButtonDown", 0x1000, 0x9000, 0),
    STYLE_ON(GC_TABCONTROL, u"HotTrack", 0x40, 0),
    STYLE_ON(GC_TABCONTROL, u"ScrollOpposite", 0x1, 0),
    STYLE_ON(GC_TABCONTROL, u"FlatSeparators", 0x1, 2),

    STYLE_OFF(GC_GRID, u"AlwaysShowSelection", 0x1, 0),
    STYLE_OFF(GC_GRID, u"AlwaysShowBorder", 0x2, 0),

    STYLE_OFF(GC_TOOLCONTROL, u"Divider", 0x40, 0),
    STYLE_ON(GC_TOOLCONTROL, u"MultiLine", 0x200, 0),
    STYLE_KW(GC_TOOLCONTROL, u"Style", u"List", 0x1000, 0x1800, 0),
    STYLE_KW(GC_TOOLCONTROL, u"Style", u"FlatList", 0x1800, 0x1800, 0),
    STYLE_KW(GC_TOOLCONTROL, u"Style", u"FlatButtons", 0x800, 0x1800, 0),
    STYLE_KW(GC_TOOLCONTROL, u"Style", u"Buttons", 0, 0x1800, 0),
    STYLE_ON(GC_TOOLCONTROL, u"Transparent", 0x8000, 0),
    STYLE_ON(GC_TOOLCONTROL, u"ShowDropDown", 0x1, 2),

    STYLE_KW(GC_COOLBAR, u"Align", u"Bottom", 0x3, 0x83, 0),
    STYLE_KW(GC_COOLBAR, u"Align", u"Top", 0x1, 0x83, 0),
    STYLE_KW(GC_COOLBAR, u"Align", u"Right", 0x83, 0x83, 0),
    STYLE_KW(GC_COOLBAR, u"Align", u"Left", 0x81, 0x83, 0),
    STYLE_OFF(GC_COOLBAR, u"Divider", 0x40, 0),
    STYLE_ON(GC_COOLBAR, u"BandBorders", 0x400, 0),
    STYLE_ON(GC_COOLBAR, u"DblClickToggle", 0x8000, 0),
    STYLE_ON(GC_COOLBAR, u"FixedOrder", 0x800, 0),
    STYLE_ON(GC_COOLBAR, u"VariableHeight", 0x200, 0),
    STYLE_ON(GC_COOLBAR, u"VerticalGripper", 0x4000, 0),

    STYLE_ON(GC_COOLBAND, u"NewLine", 0x1, 0),
    STYLE_ON(GC_COOLBAND, u"ChildEdge", 0x4, 0),
    STYLE_ON(GC_COOLBAND, u"FixedSize", 0x2, 0),
    STYLE_ON(GC_COOLBAND, u"VariableHeight", 0x40, 0),
    STYLE_KW(GC_COOLBAND, u"GripperMode", u"Auto", 0, 0x180, 0),
    STYLE_KW(GC_COOLBAND, u"GripperMode", u"Never", 0x100, 0x180, 0),
    STYLE_KW(GC_COOLBAND, u"GripperMode", u"Always", 0x80, 0x180, 0),

    STYLE_KW(GC_TOOLBUTTON, u"Style", u"DropDown", 0x8, 0xF, 0),
    STYLE_KW(GC_TOOLBUTTON, u"Style", u"Separator", 0x1, 0xF, 0),
    STYLE_KW(GC_TOOLBUTTON, u"Style", u"Check", 0x2, 0xF, 0),
    STYLE_KW(GC_TOOLBUTTON, u"Style", u"Radio", 0x6, 0xF, 0),
    STYLE_KW(GC_TOOLBUTTON, u"Style", u"Push", 0, 0xF, 0),

    STYLE_ON(51, u"CheckBoxes", 0x4, 2),
    STYLE_ON(51, u"FullRowSelect", 0x20, 2),
    STYLE_ON(51, u"GridLines", 0x1, 2),
    STYLE_ON(51, u"AlwaysShowSelection", 0x8, 0),

    STYLE_KW(GC_PROGRESSBAR, u"ProgressStyle", u"Normal", 0, 0x9, 0),
    STYLE_KW(GC_PROGRESSBAR, u"ProgressStyle", u"Marquee", 0x8, 0x9, 0),
    STYLE_KW(GC_PROGRESSBAR, u"ProgressStyle", u"Smooth", 0x1, 0x9, 0),

    STYLE_ON(GC_TREEVIEW, u"CheckBoxes", 0x100, 0),
    STYLE_ON(GC_TREEVIEW, u"FullRowSelect", 0x1000, 0),
    STYLE_ON(GC_TREEVIEW, u"SingleClickExpand", 0x400, 0),
    STYLE_ON(GC_TREEVIEW, u"AlwaysShowSelection", 0x20, 0),

    STYLE_ON(77, u"WeekNumbers", 0x4, 0),
    STYLE_OFF(77, u"HasToday", 0x10, 0),
    STYLE_OFF(77, u"CircleToday", 0x8, 0),

    STYLE_ON(GC_DATETIMEPICKER, u"HasCheckBox", 0x2, 0),
    STYLE_KW(GC_DATETIMEPICKER, u"Style", u"UpDown", 0x1, 0x1, 0),
    STYLE_KW(GC_DATETIMEPICKER, u"Style", u"Combo", 0, 0x1, 0),

    STYLE_KW(GC_BROWSEBOX, u"BrowseFor", u"File", 0x4000, 0x7000, 0),
    STYLE_KW(GC_BROWSEBOX, u"BrowseFor", u"Printer", 0x2000, 0x7000, 0),
    STYLE_KW(GC_BROWSEBOX, u"BrowseFor", u"Computer", 0x1000, 0x7000, 0),
    STYLE_KW(GC_BROWSEBOX, u"BrowseFor", u"Directory", 0, 0x7000, 0),
    STYLE_ON(GC_BROWSEBOX, u"HasEdit", 0x10, 0),

    STYLE_OFF(73, u"ShowDropDown", 0x1, 2),
    STYLE_OFF(73, u"OtherButton", 0x2, 2),

    STYLE_ON(GC_COMBOEX, u"CaseSensitive", 0x10, 2),
    STYLE_OFF(GC_COMBOEX, u"EditImage", 0x1, 2),
    STYLE_ON(GC_COMBOEX, u"PathWordBreak", 0x4, 2),
    STYLE_OFF(GC_COMBOEX, u"EditImageIndent", 0x2, 2),

    STYLE_ON(82, u"AutoPlay", 0x4, 0),
    STYLE_KW(82, u"Align", u"None", 0, 0x1, 0),
    STYLE_KW(82, u"Align", u"Center", 0x1, 0x1, 0),
    STYLE_KW(82, u"Align", u"Centre", 0x1, 0x1, 0),
    STYLE_ON(82, u"Transparent", 0x2, 0),

    STYLE_OFF(53, u"AutoSizeWindow", 0x1, 0),
    STYLE_OFF(53, u"AutoSizeMovie", 0x4, 0),
    STYLE_OFF(53, u"MCIErrorDLG", 0x4000, 0),
    STYLE_OFF(53, u"HaveMenu", 0x8, 0),
    STYLE_OFF(53, u"HaveOpen", 0x8000, 0),
    STYLE_OFF(53, u"PlayBar", 0x2, 0),
    STYLE_ON(53, u"ShowMode", 0x40, 0),
    STYLE_ON(53, u"ShowName", 0x10, 0),
    STYLE_ON(53, u"ShowPos", 0x20, 0),
};
#undef STYLE_ON
#undef STYLE_OFF
#undef STYLE_KW

static const WindowStyleClassRow *wstyle_class_row(int cls) {
    for (const WindowStyleClassRow &row : WindowStyleClassTable)
        if (row.cls == cls) return &row;
    return nullptr;
}

// Calls fn on each value row of the class's property in order until it answers true; answers
// that row or null.
template <class Fn> static const StyleValueRow *style_find(int cls, int property, Fn fn) {
    const WindowStyleClassRow *c = wstyle_class_row(cls);
    if (!c || property < 0 || property >= GUI_PROPERTIES || !GuiPropertyNameTable[property]) return nullptr;
    const char16_t *name = GuiPropertyNameTable[property];
    for (const StyleValueRow &row : StyleValueTable)
        if (row.cls == c->rows_of && !gui_name_cmp(row.property, name) && fn(row)) return &row;
    return nullptr;
}

// ---- Staging, reading and pushing ----

void style_stage(int cls, int property, const char16_t *word, int32_t number, uint32_t bits[3], uint32_t mask[3]) {
    const StyleValueRow *v = style_find(cls, property, [&](const StyleValueRow &row) {
        return word ? row.keyword && !gui_name_cmp(row.keyword, word) : !row.keyword && row.number == number;
    });
    if (!v) err_raise(EN_DOMAIN, 0, 0, STYLE_SOURCE, STYLE_L_VALUE);
    bits[v->word] = style_merge(bits[v->word], v->mask, v->bits);
    mask[v->word] |= v->mask;
}

bool style_value(Word index, int cls, int property, const char16_t **keyword, int32_t *number) {
    const WindowStyleClassRow *c = wstyle_class_row(cls);
    if (!c) return false;
    uint32_t words[3];
    for (int i = 0; i < 3; i++) words[i] = c->words[i].get ? c->words[i].get(index) : 0;
    const StyleValueRow *v = style_find(cls, property, [&](const StyleValueRow &row) {
        return row.bits && (words[row.word] & row.mask) == row.bits;
    });
    if (!v) v = style_find(cls, property, [](const StyleValueRow &row) { return row.bits == 0; });
    if (!v) return false;
    *keyword = v->keyword;
    *number = v->number;
    return true;
}

void style_push(Word index, int cls, const uint32_t bits[3], const uint32_t mask[3]) {
    const WindowStyleClassRow *c = wstyle_class_row(cls);
    if (!c) return;
    for (int i = 0; i < 3; i++)
        if (mask[i] && c->words[i].set) c->words[i].set(index, mask[i], bits[i]);
}

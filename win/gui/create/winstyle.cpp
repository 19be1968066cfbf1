// The window style of a control from its record: the class rules, the frame and edit rules,
// the common final steps; the range controls' style, forced bits and the edge extended style.
//
// Routines: gui_window_style (the class rules, the frame and edit rules, Border, list scroll bars,
// WS_GROUP), gui_range_style (Scroll, UpDown, TrackBar), gui_apply_forced_bits, gui_edge_ex_style
// (Recess: client or static edge by the visual styles of the first use).
#include "gui/props/colours.h"
#include "gui/create/create.h"
#include "gui/props/fieldvalue.h"
#include "gui/props/scalarprops.h"
#include "host/draw/syscolor.h"

// Style codes (the Style name list) and the Justify and Align codes the rules test.
enum WinStyleCode {
    WSC_PUSH = 0, WSC_TOGGLE = 1, WSC_CHECK = 2, WSC_RADIO = 3, WSC_DEFPUSH = 4, WSC_MULTI = 5,
    WSC_SINGLE = 6, WSC_DROPEDIT = 7, WSC_SIMPLE = 9, WSC_VERT = 18, WSC_SELECTION = 44,
    WSC_COMMANDLINK = 57, WSC_SPLIT = 58,
};
enum { WSJ_LEFT = 1, WSJ_RIGHT = 2, WSJ_CENTER = 3, WSJ_CENTRE = 4 };
enum { WSA_TOP = 1, WSA_LEFT = 2, WSA_RIGHT = 3, WSA_BOTH = 11 };
// DateTimePicker field types.
enum { WSF_LONGDATE = 2, WSF_DATECENTURY = 3, WSF_TIME = 4 };

// The low style bits of a Static by style code 10-23 (read by the DUZEzozod window).
static const uint8_t StaticStyleBits[] = {7, 8, 8, 9, 4, 5, 5, 6, 0, 3, 3, 9, 1, 0};

// The fields of a record the rules read.
struct WinStyleView {
    int cls, style, justify, align;
    uint32_t flags, options;
    int32_t vscroll, hscroll;
    bool parent_grid, parent_mdi;
};

static bool winstyle_shows(int32_t scroll) { return scroll == -1 || scroll > 0; }

static uint32_t winstyle_frame(const WinStyleView &v, uint32_t s, const uint8_t *r) {
    if (gui_rec_u32(r, GREC_DOCK_FLAGS) & GDK_DOCKED) return s | WS_CLIPCHILDREN;
    uint32_t added = 0;
    if (v.flags & GF_BIT11) added |= WS_MAXIMIZEBOX;
    if (v.flags & GF_MINBUTTON) added |= WS_MINIMIZEBOX;
    if (v.flags & GF_BIT12) added |= WS_SYSMENU;
    s |= added;
    if ((v.flags & GF_MOVEABLE) || added) s |= WS_CAPTION;
    if (!s) s = WS_POPUP;
    if (v.flags & GF_SIZEABLE) s |= WS_BORDER | WS_THICKFRAME;
    uint32_t state = (v.flags & GF_STATE) >> GF_STATE_SHIFT;
    if (state == 1) s |= WS_MINIMIZE;
    if (state == 2 && !v.parent_mdi) s |= WS_MAXIMIZE;
    return s | WS_CLIPCHILDREN;
}

// A single-line Edit made as a one-line multi-line control: right-justified or on a Grid.
static bool winstyle_one_line_multi(const WinStyleView &v) {
    return v.cls == GC_EDIT && v.style == WSC_SINGLE && (v.justify == WSJ_RIGHT || v.parent_grid);
}

static uint32_t winstyle_edit(const WinStyleView &v, uint32_t s) {
    bool rich = v.cls == GC_RICHEDIT;
    if (v.options & GO_WANTSRETURN) s |= ES_WANTRETURN;
    if (v.vscroll == -2) s |= ES_AUTOVSCROLL;
    else if (winstyle_shows(v.vscroll)) s |= WS_VSCROLL | (rich ? ES_AUTOVSCROLL : 0);
    if (v.hscroll == -2) {
        s |= ES_AUTOHSCROLL;
    } else if (winstyle_shows(v.hscroll)) {
        if (rich) s |= ES_AUTOHSCROLL;
        s |= v.style == WSC_SINGLE ? ES_AUTOHSCROLL : WS_HSCROLL;
    }
    if (v.style == WSC_MULTI || v.cls == GC_SPINNER || winstyle_one_line_multi(v)) s |= ES_MULTILINE;
    if (v.options & GO_READONLY) s |= ES_READONLY;
    if (v.justify == WSJ_RIGHT) s |= ES_RIGHT;
    else if (v.justify == WSJ_CENTER || v.justify == WSJ_CENTRE) s |= ES_CENTER;
    return s;
}

static uint32_t winstyle_button(const WinStyleView &v) {
    int32_t major = 0, minor = 0;
    qw_comctl_version(&major, &minor);
    uint32_t s = BS_PUSHBUTTON;
    switch (v.style) {
    case WSC_TOGGLE: case WSC_CHECK: s = BS_AUTOCHECKBOX; break;
    case WSC_RADIO: s = BS_AUTORADIOBUTTON; break;
    case WSC_DEFPUSH: s = BS_DEFPUSHBUTTON; break;
    case WSC_COMMANDLINK: s = major >= 6 ? BS_COMMANDLINK : BS_PUSHBUTTON; break;
    case WSC_SPLIT: s = major >= 6 ? BS_SPLITBUTTON : BS_PUSHBUTTON; break;
    default: break;
    }
    if (v.align == WSA_LEFT) s |= BS_LEFTTEXT;
    if (v.justify == WSJ_LEFT) s |= BS_LEFT;
    else if (v.justify == WSJ_RIGHT) s |= BS_RIGHT;
    else if (v.justify == WSJ_CENTER || v.justify == WSJ_CENTRE) s |= BS_CENTER;
    return s;
}

// The class rules; the record may change (an ActiveXControl form becomes Moveable and Sizeable).
static uint32_t winstyle_class(WinStyleView &v, const uint8_t *parent, uint8_t *r) {
    const uint32_t EDIT_START = WS_CHILD | WS_CLIPSIBLINGS | ES_PASSWORD | ES_NOHIDESEL;
    switch (v.cls) {
    case GC_FORM: return winstyle_frame(v, 0, r);
    case GC_SUBFORM: return winstyle_frame(v, WS_CHILD | WS_CLIPSIBLINGS, r);
    case GC_ACTIVEXCONTROL:
        if (gui_server_running(r) || !parent || parent[GREC_KIND] != GK_ROOT) return 0;
        v.flags |= GF_MOVEABLE | GF_SIZEABLE;
        gui_rec_set_u32(r, GREC_FLAGS, v.flags);
        return winstyle_frame(v, WS_CAPTION, r);
    case GC_HTMLRENDERER: return (v.flags & GF_BITS7_8) ? 0 : winstyle_frame(v, 0, r);
    case GC_GRID:
        return WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (v.hscroll == -3 ? WS_HSCROLL : 0) |
               (v.vscroll == -3 ? WS_VSCROLL : 0);
    case GC_MDICLIENT: return WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | MDIS_ALLCHILDSTYLES;
    case GC_STATUSBAR: return WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    case GC_TOOLBAR: case GC_TABBAR: return WS_CHILD | WS_CLIPSIBLINGS;
    case GC_GROUP: return WS_CLIPSIBLINGS | WS_CLIPCHILDREN | BS_GROUPBOX;
    case GC_BUTTON: return winstyle_button(v);
    case GC_STATIC:
        return v.style >= 10 && v.style <= 23 ? StaticStyleBits[v.style - 10] : 0;
    case GC_LABEL: return v.justify == WSJ_RIGHT ? SS_RIGHT : 0;
    case GC_EDIT: case GC_RICHEDIT: return winstyle_edit(v, EDIT_START);
    case GC_SPINNER: case GC_BUTTONEDIT: return winstyle_edit(v, EDIT_START | WS_CLIPCHILDREN);
    case GC_LIST: {
        uint32_t s = LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT;
        if (v.style == WSC_MULTI) s |= LBS_MULTIPLESEL | LBS_EXTENDEDSEL;
        if (v.flags & GF_BIT5) s |= LBS_MULTICOLUMN;
        if (v.options & GO_SORTITEMS) s |= LBS_SORT;
        return s;
    }
    case GC_COMBO: case GC_COMBOEX:
        return (v.style == WSC_SIMPLE ? CBS_SIMPLE : v.style == WSC_DROPEDIT ? CBS_DROPDOWN : CBS_DROPDOWNLIST) |
               (v.hscroll ? CBS_AUTOHSCROLL : 0);
    case GC_TREEVIEW: {
        uint32_t s = TVS_EDITLABELS | TVS_INFOTIP | TVS_SHOWSELALWAYS;
        if (v.flags & GF_BIT5) s |= TVS_HASBUTTONS;
        uint32_t lines = (v.flags & GF_BITS7_8) >> GF_BITS7_8_SHIFT;
        if (lines == 1) s |= TVS_HASLINES;
        if (lines == 2) s |= TVS_HASLINES | TVS_LINESATROOT;
        return s;
    }
    case GC_LISTVIEW: {
        uint32_t s = LVS_EDITLABELS | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS;
        if (v.align == WSA_LEFT) s |= LVS_ALIGNLEFT;
        if (v.flags & GF_BIT12) s |= LVS_AUTOARRANGE;
        if (!(v.flags & GF_BIT11)) s |= LVS_NOCOLUMNHEADER;
        if (!(v.flags & GF_BITS7_8)) s |= LVS_NOSORTHEADER;
        if (!(v.flags & GF_BIT10)) s |= LVS_NOLABELWRAP;
        if (v.style == WSC_SINGLE) s |= LVS_SINGLESEL;
        return s;
    }
    case GC_SCROLL: case GC_TRACKBAR: case GC_UPDOWN: return gui_range_style(r);
    case GC_PROGRESSBAR: return v.style == WSC_VERT ? PBS_VERTICAL : 0;
    case GC_MMCONTROL: return 0x40001F00;
    case GC_CALENDAR: return v.style == WSC_MULTI ? MCS_MULTISELECT : 0;
    case GC_DATETIMEPICKER: {
        int32_t field = (int32_t)gui_rec_u32(r, GREC_FIELD_TYPE);
        uint32_t s = field == WSF_LONGDATE ? DTS_LONGDATEFORMAT
                     : field == WSF_DATECENTURY ? DTS_SHORTDATECENTURYFORMAT
                     : field == WSF_TIME ? DTS_TIMEFORMAT : 0;
        return s | (v.align == WSA_RIGHT ? DTS_RIGHTALIGN : 0);
    }
    default: return 0;
    }
}

uint32_t gui_window_style(const uint8_t *parent, uint8_t *r) {
    WinStyleView v{};
    v.cls = r[GREC_CLASS];
    v.style = r[GREC_STYLE];
    v.justify = r[GREC_JUSTIFY];
    v.align = r[GREC_ALIGN];
    v.flags = gui_rec_flags(r);
    v.options = gui_rec_u32(r, GREC_OPTIONS);
    v.vscroll = (int32_t)gui_rec_u32(r, GREC_VSCROLL);
    v.hscroll = (int32_t)gui_rec_u32(r, GREC_HSCROLL);
    v.parent_grid = parent && parent[GREC_CLASS] == GC_GRID;
    v.parent_mdi = parent && parent[GREC_CLASS] == GC_MDICLIENT;
    uint32_t s = winstyle_class(v, parent, r);
    // Border 1, but not on the classes that draw their own frame.
    bool own_frame = v.cls == GC_STATIC || v.cls == GC_GROUP || v.cls == GC_SUBFORM || winstyle_one_line_multi(v);
    if ((v.flags & GF_BORDER) >> GF_BORDER_SHIFT == 1 && !own_frame) s |= WS_BORDER;
    if (v.cls == GC_LIST || v.cls == GC_DRAGLIST || v.cls == GC_COMBO || v.cls == GC_COMBOEX) {
        if (v.vscroll) s |= WS_VSCROLL | (v.cls == GC_LIST && (v.flags & GF_BIT5) ? WS_HSCROLL : 0);
        if (winstyle_shows(v.hscroll)) s |= WS_HSCROLL;
    }
    if (v.cls != GC_FORM && v.cls != GC_MDICLIENT && v.cls != GC_GRID && v.cls != GC_SUBFORM &&
        v.cls != GC_HTMLRENDERER)
        s |= WS_GROUP;
    return s;
}

uint32_t gui_range_style(const uint8_t *r) {
    int32_t vscroll = (int32_t)gui_rec_u32(r, GREC_VSCROLL), hscroll = (int32_t)gui_rec_u32(r, GREC_HSCROLL);
    uint32_t flags = gui_rec_flags(r);
    switch (r[GREC_CLASS]) {
    case GC_SCROLL: return hscroll >= 0 ? SBS_VERT : SBS_HORZ;
    case GC_UPDOWN: return UDS_WRAP | (hscroll < 0 ? UDS_HORZ : 0);
    case GC_TRACKBAR: {
        uint32_t s = flags & GF_BIT11 ? TBS_AUTOTICKS : TBS_NOTICKS;
        if (r[GREC_STYLE] == WSC_SELECTION) s |= TBS_ENABLESELRANGE;
        if (vscroll < 0) s |= TBS_VERT;
        if (!(flags & GF_BIT5)) s |= TBS_NOTHUMB;
        int align = r[GREC_ALIGN];
        if (align == WSA_TOP || align == WSA_LEFT) s |= TBS_TOP;
        if (align == WSA_BOTH) s |= TBS_BOTH;
        return s;
    }
    default: return 0;
    }
}

void gui_apply_forced_bits(uint32_t *word, uint32_t *forced, uint32_t value, uint32_t mask) {
    *word = (*word & ~mask) | (value & mask);
    *forced |= mask;
}

int gui_edge_themed = -1;

uint32_t gui_edge_ex_style(Word index) {
    const int EDGE_RECESS = 2;
    if (gui_edge_style_raw(index) != EDGE_RECESS) return 0;
    if (gui_object_class(index) == GC_EDIT) return WS_EX_CLIENTEDGE;
    if (gui_edge_themed < 0) gui_edge_themed = qw_is_themed() ? 1 : 0;
    return gui_edge_themed ? WS_EX_STATICEDGE : WS_EX_CLIENTEDGE;
}

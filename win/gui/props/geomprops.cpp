// The setter's rules for the properties that place, size, frame and dock an object and switch
// its window-level behaviour: Posn, Size, Coord, Attach, Border, State, EdgeStyle, Align,
// Dockable, Accelerator and the rest. Each rule reads the property-value register and stages its
// result in the staging record (objlife.h); geom_setter_rows enters them in the setter's table.
//
// Coordinates are staged as floats with 32765 for "not given". Flag word A, flag word B and the
// docking word are written bit field by bit field; other bits are left as the reset made them.
//
// Rules: SplitObj1 and SplitObj2 (references through gui_ref_normalise), Posn, Size (Font height,
// drawn objects' sizes), EndPos, Height, Coord (Cell only under a Grid; Font and ImageList pixel
// systems only), RealSize, Rows (the height given up), IconPosn, Attach, TabIndex, VScroll and
// HScroll, the scroll groups, OnTop, Redraw, the Boolean bits of flag words A and B and the docking
// word, Border (a dialog frame on a Form unless the batch says otherwise), State, Default,
// Dragable, AutoConf, EdgeStyle and 3D, SIPMode, Align and TickAlign, Justify, Accelerator,
// Dockable, DockChildren, Docked.
#include <cstring>

#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/parsers.h"
#include "gui/props/proprules.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"

enum GeomLine {
    GEOM_L_BORDER = 31, GEOM_L_STATE = 32, GEOM_L_DEFAULT = 33, GEOM_L_DRAGABLE = 34, GEOM_L_AUTOCONF = 35,
    GEOM_L_SIP = 36, GEOM_L_SIZE = 37, GEOM_L_COORD = 38, GEOM_L_REALSIZE = 39, GEOM_L_ROWS = 40,
    GEOM_L_ATTACH = 41, GEOM_L_SCROLL = 42, GEOM_L_GROUP = 43, GEOM_L_ALIGN = 44, GEOM_L_ACCEL = 45,
    GEOM_L_DOCK = 46,
};

// Property numbers of the rules here.
enum GeomProperty {
    GEOM_P_SPLITOBJ1 = 2, GEOM_P_SPLITOBJ2 = 3, GEOM_P_POSN = 17, GEOM_P_SIZE = 20, GEOM_P_COORD = 59,
    GEOM_P_REALSIZE = 60, GEOM_P_ROWS = 61, GEOM_P_ALIGN = 62, GEOM_P_STATE = 64, GEOM_P_DEFAULT = 65,
    GEOM_P_CANCEL = 66, GEOM_P_BORDER = 67, GEOM_P_JUSTIFY = 68, GEOM_P_EDITLABELS = 92,
    GEOM_P_VSCROLL = 135, GEOM_P_HSCROLL = 136, GEOM_P_SIZEABLE = 142, GEOM_P_MOVEABLE = 143,
    GEOM_P_SYSMENU = 144, GEOM_P_MAXBUTTON = 145, GEOM_P_MINBUTTON = 146, GEOM_P_HELPBUTTON = 147,
    GEOM_P_OKBUTTON = 148, GEOM_P_SIPMODE = 149, GEOM_P_SIPRESIZE = 150, GEOM_P_DRAGABLE = 152,
    GEOM_P_HEIGHT = 157, GEOM_P_COORD_PIXELS = 164, GEOM_P_ONTOP = 169, GEOM_P_AUTOCONF = 175,
    GEOM_P_ENDPOS = 179, GEOM_P_ATTACH = 181, GEOM_P_3D = 194, GEOM_P_EDGESTYLE = 195,
    GEOM_P_ROWTITLE3D = 266, GEOM_P_HIGHLIGHTHEADERS = 277, GEOM_P_IMAGE_SIZE = 279,
    GEOM_P_ACCELERATOR = 280, GEOM_P_ICONPOSN = 289, GEOM_P_TICKALIGN = 293, GEOM_P_MAPCOLS = 306,
    GEOM_P_DOCKABLE = 378, GEOM_P_DOCKED = 379, GEOM_P_DOCKSHOWCAPTION = 380,
    GEOM_P_DOCKCHILDREN = 381, GEOM_P_UNDOCKSTOROOT = 382, GEOM_P_REDRAW = 389,
    GEOM_P_TABINDEX = 423, GEOM_P_VSCROLLGROUP = 433, GEOM_P_HSCROLLGROUP = 434,
    GEOM_P_BUTTONSACCEPTFOCUS = 442,
};

// Flag word A and B fields written here.
const uint32_t GEOM_MOVEABLE = 0x1, GEOM_SIZEABLE = 0x2, GEOM_BORDER = 0xC, GEOM_CANCEL = 0x200,
               GEOM_MAXBUTTON = 0x800, GEOM_SYSMENU = 0x1000, GEOM_DRAG_FRAME = 0x40000;
const int GEOM_BORDER_SHIFT = 2, GEOM_DEFAULT_SHIFT = 7, GEOM_AUTOCONF_SHIFT = 19;
const uint32_t GEOM_B_OKBUTTON = 0x200, GEOM_B_SIPMODE = 0xC00, GEOM_B_SIPRESIZE = 0x1000;
const int GEOM_B_SIPMODE_SHIFT = 10;
const uint32_t GEOM_DOCKABLE = 0xF00000;
const int GEOM_DOCKABLE_SHIFT = 20;
const int GEOM_EDGE_DIALOG = 7;
const int GEOM_KIND_GRAPHIC = 3, GEOM_STAGE_SIZE = 9;
const int GEOM_ALIGN_LEFT = 2, GEOM_ALIGN_RIGHT = 3;

[[noreturn]] static void geom_fail(uint32_t number, int line) { err_raise(number, 0, 0, GUI_SETTER_SOURCE, line); }

static Word geom_value() { return gui_property_value(); }

static void geom_set_bits(uint32_t *word, uint32_t mask, uint32_t bits) { *word = (*word & ~mask) | (bits & mask); }

// ---- Position and size ----

static void geom_posn(int, Word) { gui_read_point(geom_value(), &gui_staging.posn[0], &gui_staging.posn[1]); }
static void geom_endpos(int, Word) { gui_read_point(geom_value(), &gui_staging.size[0], &gui_staging.size[1]); }

// Whether an item of a size value (simple, or nested with one-number items) is negative.
static bool geom_any_negative(Word value) {
    if (!ws_is_block(value)) return false;
    Word *a = ws_ptr(value);
    Word n = ws_array_count(a);
    for (Word i = 0; i < n; i++) {
        Word *item = a;
        int64_t at = (int64_t)i;
        if (ws_kind(a) == BK_NESTED) {
            Word w = ws_array_data(a)[i];
            if (!ws_is_block(w) || ws_kind(ws_ptr(w)) != BK_SIMPLE || ws_array_count(ws_ptr(w)) != 1) continue;
            item = ws_ptr(w);
            at = 0;
        }
        if (ws_kind(item) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(item)].flags & ETF_NUMERIC)) continue;
        if (pk_item_as_double(item, at, 0) < 0) return true;
    }
    return false;
}

static void geom_size(int, Word) {
    GuiPropStaging &s = gui_staging;
    if (s.kind == GEOM_KIND_GRAPHIC) {
        gui_stage_value(GEOM_STAGE_SIZE);
        return;
    }
    if (s.cls == GC_FONT) {
        s.height = gui_read_int16(geom_value());
        return;
    }
    Word value = geom_value();
    if (ws_array_count(gui_value_array(value)) != 2) geom_fail(EN_LENGTH, GEOM_L_SIZE);
    if (geom_any_negative(value)) geom_fail(EN_DOMAIN, GEOM_L_SIZE);
    gui_read_point(value, &s.size[0], &s.size[1]);
}

static void geom_image_size(int, Word) {
    if (gui_staging.kind == GEOM_KIND_GRAPHIC) gui_stage_value(GEOM_STAGE_SIZE);
}

static void geom_height(int, Word) { gui_staging.height = gui_read_int16(geom_value()); }

static void geom_coord(int property, Word) {
    GuiPropStaging &s = gui_staging;
    int32_t c = gui_parse_coord(geom_value());
    if (property == GEOM_P_COORD_PIXELS) {
        if (c != 1 && c != 5 && c != 6) geom_fail(EN_DOMAIN, GEOM_L_COORD);
    } else if (c == 4 && gui_object_class(s.parent) != GC_GRID) {
        geom_fail(EN_DOMAIN, GEOM_L_COORD);
    }
    s.coord = (uint8_t)c;
}

static void geom_real_size(int, Word) {
    Word value = geom_value();
    if (ws_rank(gui_value_array(value)) != 1) geom_fail(EN_RANK, GEOM_L_REALSIZE);
    gui_read_pair(value, &gui_staging.real_size[0], &gui_staging.real_size[1], true);
}

static void geom_rows(int, Word) {
    int32_t v = gui_read_int32(geom_value());
    if (v < -32767 || v > 32767) geom_fail(EN_LIMIT, GEOM_L_ROWS);
    if (v < 0) geom_fail(EN_DOMAIN, GEOM_L_ROWS);
    gui_staging.rows = v;
    gui_staging.size[0] = (float)GUI_NOT_GIVEN;
}

static void geom_icon_posn(int, Word) {
    gui_read_real_pair(geom_value(), &gui_staging.icon_posn[0], &gui_staging.icon_posn[1], true);
}

static void geom_attach(int, Word) {
    Word value = geom_value();
    if (ws_rank(gui_value_array(value)) != 1) geom_fail(EN_RANK, GEOM_L_ATTACH);
    Word *a = ws_ptr(value);
    if (ws_array_count(a) != 4) geom_fail(EN_LENGTH, GEOM_L_ATTACH);
    uint8_t codes[4];
    if (ws_kind(a) != BK_NESTED) {
        // Four simple items: the first is a one-character keyword, which no edge is.
        char16_t text[2] = {0, 0};
        if (ws_is_char_type(ws_elem_type(a))) {
            uint32_t c = char_at(a, 0);
            text[0] = c > 0xFFFF ? u'\xFFFD' : (char16_t)c;
        }
        err_raise(EN_DOMAIN, 81, 0, GUI_SETTER_SOURCE, GEOM_L_ATTACH, u"Invalid Attachment: ", text);
    }
    for (int i = 0; i < 4; i++) codes[i] = (uint8_t)gui_parse_attach(ws_array_data(ws_ptr(geom_value()))[i]);
    memcpy(gui_staging.attach, codes, 4);
    gui_staging.attach_given = 1;
}

static void geom_tab_index(int, Word) { gui_staging.tab_index = gui_read_int16(geom_value()) - quad_io(); }

static void geom_scroll(int property, Word) {
    int32_t v = gui_read_int16(geom_value());
    int32_t low = gui_staging.cls == GC_GRID ? -3 : -2;
    if (v < low || v > 255) geom_fail(EN_NONCE, GEOM_L_SCROLL);
    (property == GEOM_P_VSCROLL ? gui_staging.vscroll : gui_staging.hscroll) = v;
}

static void geom_scroll_group(int property, Word) {
    int32_t v = gui_read_int16(geom_value());
    if (v < 1) geom_fail(EN_DOMAIN, GEOM_L_GROUP);
    (property == GEOM_P_VSCROLLGROUP ? gui_staging.vscroll_group : gui_staging.hscroll_group) = v;
}

static void geom_on_top(int, Word) { gui_staging.on_top = gui_read_int16(geom_value()); }
static void geom_redraw(int, Word) { gui_staging.redraw = gui_read_int16(geom_value()); }

// ---- Window state and frame ----

// One Boolean bit of a flag word, by property number.
struct GeomBoolRow {
    int16_t property;
    uint8_t word;  // 0 flag word A, 1 flag word B, 2 the docking word
    uint32_t bit;
};
static const GeomBoolRow GeomBoolTable[] = {
    {GEOM_P_MOVEABLE, 0, GEOM_MOVEABLE},       {GEOM_P_SIZEABLE, 0, GEOM_SIZEABLE},
    {GEOM_P_MAPCOLS, 0, GEOM_SIZEABLE},        {GEOM_P_CANCEL, 0, GEOM_CANCEL},
    {GEOM_P_EDITLABELS, 0, GEOM_CANCEL},       {GEOM_P_ROWTITLE3D, 0, GEOM_CANCEL},
    {GEOM_P_BUTTONSACCEPTFOCUS, 0, GEOM_CANCEL}, {GEOM_P_MINBUTTON, 0, GF_MINBUTTON},
    {GEOM_P_MAXBUTTON, 0, GEOM_MAXBUTTON},     {GEOM_P_SYSMENU, 0, GEOM_SYSMENU},
    {GEOM_P_HIGHLIGHTHEADERS, 0, GEOM_SYSMENU}, {GEOM_P_HELPBUTTON, 1, GFB_HELP_BUTTON},
    {GEOM_P_OKBUTTON, 1, GEOM_B_OKBUTTON},     {GEOM_P_SIPRESIZE, 1, GEOM_B_SIPRESIZE},
    {GEOM_P_DOCKSHOWCAPTION, 2, GDK_SHOW_CAPTION}, {GEOM_P_UNDOCKSTOROOT, 2, GDK_UNDOCKS_TO_ROOT},
};

static uint32_t *geom_word(int which) {
    GuiPropStaging &s = gui_staging;
    return which == 0 ? &s.flags : which == 1 ? &s.flags_b : &s.docking;
}

static void geom_bool(int property, Word) {
    for (const GeomBoolRow &row : GeomBoolTable)
        if (row.property == property) {
            int on = gui_read_bool(geom_value());
            geom_set_bits(geom_word(row.word), row.bit, on ? row.bit : 0);
            return;
        }
}

// An int16 within lo..hi, else DOMAIN ERROR.
static int32_t geom_int_in(int32_t lo, int32_t hi, int line) {
    int32_t v = gui_read_int16(geom_value());
    if (v < lo || v > hi) geom_fail(EN_DOMAIN, line);
    return v;
}

static void geom_border(int, Word) {
    GuiPropStaging &s = gui_staging;
    int32_t v = geom_int_in(0, 3, GEOM_L_BORDER);
    if ((v == 2 && s.cls != GC_FORM && s.cls != GC_SUBFORM) || (v == 3 && s.cls != GC_FORM))
        geom_fail(EN_DOMAIN, GEOM_L_BORDER);
    geom_set_bits(&s.flags, GEOM_BORDER, (uint32_t)v << GEOM_BORDER_SHIFT);
    if (v != 2) return;
    // A dialog frame: no minimise, maximise or sizing unless asked for in the same batch.
    if (!GivenPropertyFlags[GEOM_P_MINBUTTON]) s.flags &= ~GF_MINBUTTON;
    if (!GivenPropertyFlags[GEOM_P_MAXBUTTON]) s.flags &= ~GEOM_MAXBUTTON;
    if (!GivenPropertyFlags[GEOM_P_SIZEABLE]) s.flags &= ~GEOM_SIZEABLE;
    if (!GivenPropertyFlags[GEOM_P_EDGESTYLE] && !GivenPropertyFlags[GEOM_P_3D])
        geom_set_bits(&s.flags, GF_EDGE, (uint32_t)GEOM_EDGE_DIALOG << GF_EDGE_SHIFT);
}

static void geom_state(int, Word) {
    GuiPropStaging &s = gui_staging;
    uint32_t v = (uint32_t)gui_read_int16(geom_value()) & 3;
    geom_set_bits(&s.flags, GF_STATE, v << GF_STATE_SHIFT);
    uint32_t most = s.cls == GC_FORM || s.cls == GC_SESSION || s.cls == GC_SUBFORM ? 2 : 1;
    if (v > most) geom_fail(EN_DOMAIN, GEOM_L_STATE);
}

static void geom_default(int, Word) {
    GuiPropStaging &s = gui_staging;
    int32_t v;
    if (s.cls == GC_MSGBOX) {
        v = geom_int_in(1, 3, GEOM_L_DEFAULT);
    } else {
        v = geom_int_in(0, 1, GEOM_L_DEFAULT) ? 2 : 0;
    }
    geom_set_bits(&s.flags, GF_DEFAULT, (uint32_t)v << GEOM_DEFAULT_SHIFT);
}

static void geom_dragable(int, Word) {
    int32_t v = geom_int_in(0, 2, GEOM_L_DRAGABLE);
    geom_set_bits(&gui_staging.flags, GEOM_MOVEABLE | GEOM_DRAG_FRAME,
                  (v ? GEOM_MOVEABLE : 0) | (v == 2 ? GEOM_DRAG_FRAME : 0));
}

static void geom_autoconf(int, Word) {
    int32_t v = geom_int_in(0, 3, GEOM_L_AUTOCONF);
    geom_set_bits(&gui_staging.flags, GF_AUTOCONF, (uint32_t)v << GEOM_AUTOCONF_SHIFT);
}

static void geom_edge_style(int, Word) {
    int32_t v = gui_parse_edge_style(geom_value());
    geom_set_bits(&gui_staging.flags, GF_EDGE, (uint32_t)v << GF_EDGE_SHIFT);
}

static void geom_sip_mode(int, Word) {
    int32_t v = geom_int_in(0, 1, GEOM_L_SIP);
    geom_set_bits(&gui_staging.flags_b, GEOM_B_SIPMODE, (uint32_t)v << GEOM_B_SIPMODE_SHIFT);
}

static void geom_align(int property, Word) {
    GuiPropStaging &s = gui_staging;
    int32_t v = gui_parse_align(geom_value());
    if (property == GEOM_P_ALIGN && (s.cls == GC_MENU || s.cls == GC_MENUITEM || s.cls == GC_DATETIMEPICKER) &&
        v != GEOM_ALIGN_LEFT && v != GEOM_ALIGN_RIGHT)
        geom_fail(EN_DOMAIN, GEOM_L_ALIGN);
    s.align = v;
}

static void geom_justify(int, Word) {
    gui_staging.justify = gui_parse_justify(geom_value());
    gui_staging.justify_given = 1;
}

// (key shift): key 0-255, shift state 0-7; (0 0) no accelerator.
static void geom_accelerator(int, Word) {
    Word value = geom_value();
    if (ws_rank(gui_value_array(value)) != 1) geom_fail(EN_RANK, GEOM_L_ACCEL);
    int32_t key = 0, shift = 0;
    gui_read_pair(value, &key, &shift, true);
    if (key < 0 || key > 255 || shift < 0 || shift > 7) geom_fail(EN_DOMAIN, GEOM_L_ACCEL);
    if (key || shift) {
        gui_stage_value(GS_ACCELERATOR);
        return;
    }
    Word *cell = gui_stage_slot(GS_ACCELERATOR);
    slot_release(cell);
}

// ---- Docking ----

static void geom_dockable(int, Word) {
    static const char16_t *const names[] = {u"Never", u"Always", u"Disabled"};
    static const GuiKeywordList list = {names, nullptr, 3, GUI_KW_NO_EMPTY, u"Invalid Dockable value: "};
    int32_t v = gui_parse_keyword(list, geom_value());
    geom_set_bits(&gui_staging.docking, GEOM_DOCKABLE, (uint32_t)v << GEOM_DOCKABLE_SHIFT);
}

// Names of rank at most 1: a character vector or scalar, or a vector of them.
static void geom_dock_children(int, Word) {
    Word value = geom_value();
    Word *a = gui_value_array(value);
    if (ws_rank(a) > 1) geom_fail(EN_RANK, GEOM_L_DOCK);
    if (ws_kind(a) == BK_NESTED) {
        for (Word i = 0, n = ws_array_count(a); i < n; i++) {
            Word w = ws_array_data(a)[i];
            if (!ws_is_block(w) || ws_kind(ws_ptr(w)) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(ws_ptr(w))))
                geom_fail(EN_DOMAIN, GEOM_L_DOCK);
            if (ws_rank(ws_ptr(w)) > 1) geom_fail(EN_RANK, GEOM_L_DOCK);
        }
    } else if (ws_array_count(a) && !ws_is_char_type(ws_elem_type(a))) {
        geom_fail(EN_DOMAIN, GEOM_L_DOCK);
    }
    gui_stage_value(GS_DOCKCHILDREN);
}

static void geom_ignore(int, Word) {}

// ---- The rows ----

// SplitObj1 and SplitObj2: the two objects a Splitter separates, normalised to their references.
static void geom_split_obj(int property, Word index) {
    int slot = property == GEOM_P_SPLITOBJ1 ? GS_SPLITOBJ1 : GS_SPLITOBJ2;
    gui_ref_normalise(index, &gui_property_value(), false);
    if (gui_property_value()) gui_stage_value(slot);
    else gui_rule_clear_slot(slot);
}

void geom_setter_rows(GuiSetterRule *table) {
    static const struct {
        int16_t property;
        GuiSetterRule rule;
    } rows[] = {
        {GEOM_P_SPLITOBJ1, geom_split_obj}, {GEOM_P_SPLITOBJ2, geom_split_obj},
        {GEOM_P_POSN, geom_posn}, {GEOM_P_SIZE, geom_size}, {GEOM_P_IMAGE_SIZE, geom_image_size},
        {GEOM_P_HEIGHT, geom_height}, {GEOM_P_ENDPOS, geom_endpos}, {GEOM_P_COORD, geom_coord},
        {GEOM_P_COORD_PIXELS, geom_coord}, {GEOM_P_REALSIZE, geom_real_size}, {GEOM_P_ROWS, geom_rows},
        {GEOM_P_ICONPOSN, geom_icon_posn}, {GEOM_P_ATTACH, geom_attach}, {GEOM_P_TABINDEX, geom_tab_index},
        {GEOM_P_VSCROLL, geom_scroll}, {GEOM_P_HSCROLL, geom_scroll}, {GEOM_P_VSCROLLGROUP, geom_scroll_group},
        {GEOM_P_HSCROLLGROUP, geom_scroll_group}, {GEOM_P_ONTOP, geom_on_top}, {GEOM_P_REDRAW, geom_redraw},
        {GEOM_P_BORDER, geom_border}, {GEOM_P_STATE, geom_state}, {GEOM_P_DEFAULT, geom_default},
        {GEOM_P_DRAGABLE, geom_dragable}, {GEOM_P_AUTOCONF, geom_autoconf}, {GEOM_P_EDGESTYLE, geom_edge_style},
        {GEOM_P_3D, geom_edge_style}, {GEOM_P_SIPMODE, geom_sip_mode}, {GEOM_P_ALIGN, geom_align},
        {GEOM_P_TICKALIGN, geom_align}, {GEOM_P_JUSTIFY, geom_justify}, {GEOM_P_ACCELERATOR, geom_accelerator},
        {GEOM_P_DOCKABLE, geom_dockable}, {GEOM_P_DOCKCHILDREN, geom_dock_children}, {GEOM_P_DOCKED, geom_ignore},
    };
    for (const auto &row : rows) table[row.property] = row.rule;
    for (const GeomBoolRow &row : GeomBoolTable) table[row.property] = geom_bool;
}

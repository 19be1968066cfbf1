// The property getter's rows for geometry and coordinates, window state from the record's
// flag bits, colours and index-valued properties (see getter.h).
//
// Routine: getter_state_rows. Geometry: Posn and Size measured on a placed window, a drawn object's
// stored points or size, Coord, YRange, XRange, Attach, Align, Justify, VScroll, HScroll, TabIndex,
// Accelerator, Thumb, Range, PageSize, Index. Window state from the flag word: State, Default, the
// Booleans, Style, Border, Dragable, EdgeStyle, Translate, FileMode, InstanceMode and the flag
// bits. FCol and BCol; ImageIndex with the index origin; TextSize; Exclusive (NONCE). The kept
// numbers of keptvals.h (Rotate in radians, MinDate and MaxDate with ⍬ for the open bounds, Today
// from the clock when not set, MonthDelta ⍬ when not set, FirstDay, MaxSelCount, RealSize,
// IconPosn, a Form's Step); a frame's Dockable, DockShowCaption, UndocksToRoot; MaxLength and
// Password from the edit control; AlphaBlend.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "com/idn.h"
#include "controls/fonts.h"
#include "err.h"
#include "host/window/classes.h"
#include "host/draw/dc.h"
#include "host/draw/text.h"
#include "gui/dialogs/sysdialogs.h"
#include "gui/menus/menus.h"
#include "gui/geometry/layout.h"
#include "gui/geometry/rects.h"
#include "gui/props/coords.h"
#include "gui/create/create.h"
#include "gui/props/getter.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/objservices.h"
#include "gui/props/keptvals.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/parsers.h"
#include "gui/props/proprules.h"
#include "gui/props/scalarprops.h"
#include "gui/props/setter.h"
#include "gui/props/colours.h"
#include "gui/vocab.h"
#include "gui/windows/winutil.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"

enum GetterKeptProperty {
    GST_P_REALSIZE = 60, GST_P_FIRSTDAY = 117, GST_P_MAXSELCOUNT = 118, GST_P_MINDATE = 121, GST_P_MAXDATE = 122,
    GST_P_TODAY = 124, GST_P_MONTHDELTA = 128, GST_P_ROTATE = 162, GST_P_DOCKABLE = 378, GST_P_STEP = 134, GST_P_ICONPOSN = 289,
    GST_P_DOCKSHOWCAPTION = 380, GST_P_UNDOCKSTOROOT = 382, GST_P_MAXLENGTH = 220, GST_P_PASSWORD = 222,
    GST_P_MASKCOL = 387, GST_P_ALPHABLEND = 388,
};
const double GST_DATE_OPEN_LOW = -109206, GST_DATE_OPEN_HIGH = 11249470;  // the open bounds of a range
enum GetterStateProperty {
    GST_P_POSN = 17, GST_P_POINTS = 18, GST_P_SIZE = 20, GST_P_FILEMODE = 53, GST_P_STYLE = 54, GST_P_KEEPBITS = 57,
    GST_P_COORD = 59, GST_P_ALIGN = 62, GST_P_STATE = 64, GST_P_DEFAULT = 65, GST_P_CANCEL = 66,
    GST_P_BORDER = 67, GST_P_JUSTIFY = 68, GST_P_ACTIVE = 69, GST_P_VISIBLE = 70, GST_P_EXCLUSIVE = 71,
    GST_P_DRAGITEMS = 83, GST_P_VIEW = 84, GST_P_AUTOARRANGE = 85, GST_P_HEADER = 86, GST_P_WRAP = 87, GST_P_HASLINES = 90,
    GST_P_HASBUTTONS = 91, GST_P_EDITLABELS = 92, GST_P_IMAGEINDEX = 97, GST_P_WIZARD = 104,
    GST_P_HASAPPLY = 105, GST_P_HASHELP = 106, GST_P_THUMB = 132, GST_P_RANGE = 133, GST_P_VSCROLL = 135,
    GST_P_HSCROLL = 136, GST_P_WRAP_2 = 137, GST_P_SIZEABLE = 142, GST_P_MOVEABLE = 143,
    GST_P_SYSMENU = 144, GST_P_MAXBUTTON = 145, GST_P_MINBUTTON = 146, GST_P_CHECKED = 151,
    GST_P_DRAGABLE = 152, GST_P_COORD_PIXELS = 164, GST_P_FCOL = 165, GST_P_BCOL = 166,
    GST_P_AUTOCONF = 175, GST_P_INDEX = 176, GST_P_YRANGE = 177, GST_P_XRANGE = 178, GST_P_ATTACH = 181,
    GST_P_3D = 194, GST_P_EDGESTYLE = 195, GST_P_TRANSLATE = 278, GST_P_ACCELERATOR = 280,
    GST_P_HASTICKS = 295, GST_P_SHOWTHUMB = 296, GST_P_MASKED = 305, GST_P_MAPCOLS = 306,
    GST_P_ACCEPTFILES = 310, GST_P_MULTICOLUMN = 312, GST_P_AUTOINCSERVERVERSION = 337,
    GST_P_SHOWSESSION = 341, GST_P_QUEUEEVENTS = 346, GST_P_SHOWCAPTIONS = 370, GST_P_INSTANCEMODE = 419,
    GST_P_DEBUGBUILD = 418, GST_P_PAGESIZE = 436, GST_P_ELEVATED = 438, GST_P_BUTTONSACCEPTFOCUS = 442,
    GST_P_LATEBIND = 443, GST_P_TABINDEX = 423, GST_P_VALIDIFEMPTY = 223, GST_P_CHANGED = 226,
    GST_P_ENTERREADONLYCELLS = 265, GST_P_ROWTITLE3D = 266, GST_P_COLTITLE3D = 267,
    GST_P_HIGHLIGHTHEADERS = 277, GST_P_ASCHILD = 445, GST_P_SELIMAGEINDEX = 98, GST_P_TEXTSIZE = 192,
};
const int GST_S_SELIMAGEINDEX = 7, GST_S_GRAPHIC_SIZE = 9;  // the setter's slots of SelImageIndex, a drawn Size

static Word gst_int(int32_t v) { return ws_word(pk_int_scalar(v)); }
static Word gst_text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s ? s : u"")); }
static uint32_t gst_flags(GetterCall &c) { return gui_rec_flags(c.record); }
static bool gst_window(GetterCall &c) { return gui_kind_is_window(c.kind); }

// ---- Geometry ----

static bool gst_given(float v) { return v < (float)GUI_NOT_GIVEN; }

// Posn and Size of a window: measured on its window and converted into the object's
// coordinates; without a placed window the stored values (0 for one not given).
static Word gst_posn_size(GetterCall &c) {
    int at = c.property == GST_P_POSN ? 0 : 2;
    if (c.kind == GK_GRAPHIC) {  // the stored points or size, rounded for RealPixel
        Word v = gui_held_value(c.index, c.property == GST_P_POSN ? graphic_stored_slot(GST_P_POINTS) : GST_S_GRAPHIC_SIZE);
        if (!v) return ws_counted(reg_ctx.shared_scalars[2]);
        gui_property_value() = ws_counted(v);
        coord_round_for_get(c.index, COORD_LAYOUT_PAIRS);
        Word out = gui_property_value();
        gui_property_value() = 0;
        return out;
    }
    if (c.kind == GC_SPLITTER || c.kind == GC_TOOLBUTTON || c.kind == GC_TABBUTTON) {
        // Measured on the bar or control that shows it (0 0 while none does).
        float ps[4] = {0, 0, 0, 0};
        gui_current_posn(c.record, ps);
        return gui_pair_double(ps[at] + 0.0, ps[at + 1] + 0.0);
    }
    if (c.kind == GC_MENU && c.property == GST_P_POSN && menu_is_popup(c.record)) {  // -1 while not set
        float y = menu_popup_posn(c.record, 0), x = menu_popup_posn(c.record, 1);
        return gui_pair_double(gst_given(y) ? y : -1.0, gst_given(x) ? x : -1.0);
    }
    if (c.cls == GC_LOCATOR) {  // as stored: empty while neither number was given
        float a = gui_rec_float(c.record, GREC_LOCATOR_POSN + 4 * at), b = gui_rec_float(c.record, GREC_LOCATOR_POSN + 4 * at + 4);
        if (!gst_given(a) && !gst_given(b)) return 0;
        return gui_pair_double(gst_given(a) ? a : 0.0, gst_given(b) ? b : 0.0);
    }
    if (c.property == GST_P_POSN)
        if (Word v = menu_position_value(c.index)) return v;
    if (!gst_window(c) && c.kind != GK_ROOT) return 0;
    float ps[4];
    for (int i = 0; i < 4; i++) ps[i] = gui_rec_float(c.record, GREC_POSN + 4 * i);
    gui_current_posn(c.record, ps);  // a window not placed yet keeps the stored values
    double a = gst_given(ps[at]) ? ps[at] : 0, b = gst_given(ps[at + 1]) ? ps[at + 1] : 0;
    return gui_pair_double(a + 0.0, b + 0.0);
}

static Word gst_coord(GetterCall &c) {
    uint8_t *field = gui_coord_field(c.index);
    int code = field ? (int)*field : (int)COORD_INHERIT;
    return gst_text(gui_keyword_name(gui_parse_coord_keywords, code));
}

static Word gst_ranges(GetterCall &c) {
    double r[4];
    gui_object_ranges(c.index, r);
    int at = c.property == GST_P_XRANGE ? 0 : 2;
    return gui_pair_double(r[at], r[at + 1]);
}

// Attach: per edge "None", the near side ("Top" for the top and bottom edges, "Left" for the
// left and right ones), or the far side ("Bottom", "Right").
static Word gst_attach(GetterCall &c) {
    if (!gst_window(c)) return 0;
    static const char16_t *const near_side[4] = {u"Top", u"Left", u"Top", u"Left"};
    static const char16_t *const far_side[4] = {u"Bottom", u"Right", u"Bottom", u"Right"};
    const char16_t *names[4];
    for (int i = 0; i < 4; i++) {
        uint8_t code = c.record[GREC_ATTACH + i];
        names[i] = code == 0 ? u"None" : code == 255 ? near_side[i] : code == 1 ? far_side[i] : u"";
    }
    return ws_word(gui_strings_vector(names, 4));
}

static Word gst_align(GetterCall &c) {
    if (c.cls == GC_MENU || c.cls == GC_MENUITEM) return gst_text(gui_rec_flags(c.record) & GF_MENU_RIGHT ? u"Right" : u"Left");
    if (!gst_window(c)) return gst_text(u"Left");
    return gst_text(gui_keyword_name(gui_parse_align_keywords, c.record[GREC_ALIGN]));
}

static Word gst_justify(GetterCall &c) {
    if (!gst_window(c)) return 0;
    return gst_text(gui_keyword_name(gui_parse_justify_keywords, c.record[GREC_JUSTIFY]));
}

static Word gst_scroll_setting(GetterCall &c) {
    if (!gst_window(c)) return 0;
    return gst_int((int32_t)gui_rec_u32(c.record, c.property == GST_P_VSCROLL ? GREC_VSCROLL : GREC_HSCROLL));
}

// TabIndex: the object's position among its parent's children, plus the index origin.
static Word gst_tab_index(GetterCall &c) {
    Word parent = gui_parent_index(c.index);
    int32_t n = 0;
    Word limit = gui_object_vector_length() + 1;
    for (Word k = gui_first_child(parent); k && k != c.index && limit--; k = gui_next_sibling(k, 0)) n++;
    return gst_int(n + quad_io());
}

static Word gst_accelerator(GetterCall &c) {
    Word v = gui_held_value(c.index, GS_ACCELERATOR);
    return v ? ws_counted(v) : gui_pair_int32(0, 0);
}

// Thumb, Range and PageSize of the bars, read live.
static Word gst_live_scalar(GetterCall &c) {
    if (c.cls == GC_FORM || c.cls == GC_SUBFORM) return 0;
    return gst_int(gui_get_scalar_property(c.record, c.property));
}

// Index: of a list, its live index plus the index origin, or -1 when there is none.
static Word gst_index(GetterCall &c) {
    if (c.cls == GC_GRID) return 0;
    if (c.cls == GC_FILEBOX) return gst_int(filebox_index(c.record) + quad_io());
    uint64_t w = gst_window(c) ? gui_rec_u64(c.record, GREC_HWND) : 0;
    Word items = gui_held_value(c.index, GS_ITEMS);
    if (!w || !ws_is_block(items) || ws_array_count(ws_ptr(items)) == 0) return gst_int(-1);
    return gst_int(gui_get_scalar_property(c.record, c.property) + quad_io());
}

// ---- Window state ----

// Read through the record (and the window where it holds them): integers and Booleans.
static Word gst_read_scalar(GetterCall &c) {
    int32_t v = gui_get_scalar_property(c.record, c.property);
    bool boolean = c.property != GST_P_STATE && c.property != GST_P_DEFAULT;
    return gst_int(boolean ? v != 0 : v);
}

// A list view's View: the keyword of the style word's bits 14-17, where ⎕WC and ⎕WS put it.
static Word gst_view(GetterCall &c) {
    return gst_text(gui_keyword_name(gui_parse_view_keywords, (int32_t)(gui_rec_u32(c.record, GREC_OPTIONS) >> 14 & 0xF)));
}

static Word gst_style(GetterCall &c) {
    int style = gui_get_scalar_property(c.record, GST_P_STYLE);
    const char16_t *name = style > 0 && style < GUI_STYLES ? GuiStyleNameTable[style] : nullptr;
    return gst_text(name);
}

// Bit fields of the flag word.
static Word gst_bits(GetterCall &c, uint32_t mask, int shift) { return gst_int((int32_t)((gst_flags(c) & mask) >> shift)); }
static Word gst_border(GetterCall &c) { return gst_bits(c, 0xC, 2); }
static Word gst_bit0(GetterCall &c) { return gst_bits(c, 0x1, 0); }
static Word gst_bit1(GetterCall &c) { return gst_bits(c, 0x2, 1); }
static Word gst_bit5(GetterCall &c) { return gst_bits(c, 0x20, 5); }
static Word gst_bit9(GetterCall &c) { return gst_bits(c, 0x200, 9); }
static Word gst_bit10(GetterCall &c) { return gst_bits(c, 0x400, 10); }
static Word gst_bit11(GetterCall &c) { return gst_bits(c, 0x800, 11); }
static Word gst_bit12(GetterCall &c) { return gst_bits(c, 0x1000, 12); }
// LateBind is kept negated in bit 12.
static Word gst_late_bind(GetterCall &c) { return gst_int((gst_flags(c) & 0x1000) ? 0 : 1); }
static Word gst_bit15(GetterCall &c) { return gst_bits(c, 0x8000, 15); }
static Word gst_bit18(GetterCall &c) { return gst_bits(c, 0x40000, 18); }
static Word gst_bit27(GetterCall &c) { return gst_bits(c, 0x8000000, 27); }
static Word gst_bit30(GetterCall &c) { return gst_bits(c, GF_ACCEPT_FILES, 30); }
static Word gst_bits78(GetterCall &c) { return gst_bits(c, 0x180, 7); }
static Word gst_bits78_any(GetterCall &c) { return gst_int((gst_flags(c) & 0x180) != 0); }
static Word gst_autoconf(GetterCall &c) { return gst_bits(c, GF_AUTOCONF, 19); }
static Word gst_dragable(GetterCall &c) {
    uint32_t f = gst_flags(c);
    return gst_int(!(f & 1) ? 0 : f & 0x40000 ? 2 : 1);
}
static Word gst_edge_style(GetterCall &c) {
    return gst_text(gui_keyword_name(gui_parse_edge_style_keywords, (int32_t)((gst_flags(c) & GF_EDGE) >> GF_EDGE_SHIFT)));
}
static Word gst_translate(GetterCall &c) {
    return gst_text(gui_keyword_name(gui_parse_translate_list_keywords, (int32_t)((gst_flags(c) & GF_TRANSLATE) >> GF_TRANSLATE_SHIFT)));
}
static Word gst_file_mode(GetterCall &c) { return gst_text(gst_flags(c) & 0x1000 ? u"Read" : u"Write"); }
static Word gst_instance_mode(GetterCall &c) {
    return gst_text(gui_keyword_name(gui_parse_instance_mode_keywords, (int32_t)((gst_flags(c) >> 2) & 3)));
}

// ---- Colours and indices ----

static Word gst_colour(GetterCall &c) {
    if (c.kind == GC_SPLITTER && c.property != GST_P_FCOL) return gui_color_spec_array(gui_color_spec_of(c.record, 0));
    if (!gst_window(c)) return 0;
    return gui_color_spec_array(c.record + (c.property == GST_P_FCOL ? GREC_FCOL : GREC_BCOL));
}

// ImageIndex and SelImageIndex: the stored indices (from 0) plus the index origin.
static Word gst_image_index(GetterCall &c) {
    Word v = gui_held_value(c.index, c.property == GST_P_IMAGEINDEX ? GS_IMAGEINDEX : GST_S_SELIMAGEINDEX);
    if (!v) return 0;
    gui_property_value() = ws_counted(v);
    gui_add_index_origin(quad_io());
    Word out = gui_property_value();
    gui_property_value() = 0;
    return out;
}

// ---- TextSize ----

enum GstLine { GST_L_TEXT_RANK = 1, GST_L_TEXT_LENGTH = 2, GST_L_TEXT_TYPE = 3, GST_L_NONCE = 4, GST_L_CONVERT = 5 };
static const char GST_SOURCE[] = "getter";

static bool gst_is_chars(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(v)));
}

// The text of a TextSize request: a character array of rank at most 1, or a vector of the text
// and a font (into *font, uncounted; 0 when none).
static Word gst_text_size_text(Word args, Word *font) {
    *font = 0;
    Word *a = ws_ptr(args);
    if (ws_array_count(a) == 1 && gst_is_chars(ws_array_data(a)[0])) args = ws_array_data(a)[0];
    if (gst_is_chars(args)) {
        if (ws_rank(ws_ptr(args)) > 1) err_raise(EN_RANK, 0, 0, GST_SOURCE, GST_L_TEXT_RANK);
        return args;
    }
    a = ws_ptr(args);
    if (ws_kind(a) == BK_NESTED && ws_array_count(a) == 1) {  // the one item given as (text font)
        Word inner = ws_array_data(a)[0];
        if (ws_is_block(inner) && ws_kind(ws_ptr(inner)) == BK_NESTED) a = ws_ptr(inner);
    }
    if (ws_kind(a) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, GST_SOURCE, GST_L_TEXT_TYPE);
    if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, GST_SOURCE, GST_L_TEXT_RANK);
    Word n = ws_array_count(a);
    if (n < 1 || n > 2) err_raise(EN_LENGTH, 0, 0, GST_SOURCE, GST_L_TEXT_LENGTH);
    Word text = ws_array_data(a)[0];
    if (!gst_is_chars(text)) err_raise(EN_DOMAIN, 0, 0, GST_SOURCE, GST_L_TEXT_TYPE);
    if (ws_rank(ws_ptr(text)) > 1) err_raise(EN_RANK, 0, 0, GST_SOURCE, GST_L_TEXT_RANK);
    if (n == 2) *font = ws_array_data(a)[1];
    return text;
}

// TextSize: the text measured in the object's font (or the Font object given with it),
// converted into the object's coordinates as a (height, width) pair; a request with arguments,
// so the pair stands for itself.
static Word gst_text_size(GetterCall &c) {
    if (!gui_request_args || !ws_is_block(*gui_request_args)) err_raise(EN_DOMAIN, 0, 0, GST_SOURCE, GST_L_TEXT_TYPE);
    Word font = 0;
    Word text = gst_text_size_text(*gui_request_args, &font);
    uint32_t packed = gui_text_size(c.index, text, font);
    QwSize size{(int32_t)(packed & 0xFFFF), (int32_t)(packed >> 16)};
    uint64_t w = gst_window(c) ? gui_rec_u64(c.record, GREC_HWND) : 0;
    QwRect rect{0, 0, size.cx, size.cy};
    float ps[4];
    double height, width;
    int coord = gui_effective_coord(c.record);
    if (coord == COORD_PROP) {  // against the object's own extent: its window's, or its stored one
        QwRect e{0, 0, 0, 0};
        if (w) qw_get_client_rect((QwHwnd)w, &e);
        if (qw_rect_width(e) <= 0 || qw_rect_height(e) <= 0) e = gui_pixel_extent(c.record);
        double eh = qw_rect_height(e), ew = qw_rect_width(e);
        height = eh > 0 ? size.cy * 100.0 / eh : 0;
        width = ew > 0 ? size.cx * 100.0 / ew : 0;
    } else {
        pixels_to_coord_rect(c.record, &rect, ps, c.record, coord < 0 ? COORD_REAL : coord);
        height = ps[2], width = ps[3];
    }
    if (!std::isfinite(height) || !std::isfinite(width)) err_raise(EN_DOMAIN, 0, 0, GST_SOURCE, GST_L_CONVERT);
    c.bits |= GUI_GET_WITH_ARGS;
    return gui_pair_double(height + 0.0, width + 0.0);  // + 0.0: no negative zeros
}

// ---- Edit masks and translucency ----

// MaxLength and Password as the edit control keeps them (0 and the empty text from a window
// that does not answer).
static Word gst_edit_limits(GetterCall &c) {
    uint64_t w = gui_kind_is_window(c.record[GREC_KIND]) ? gui_rec_u64(c.record, GREC_HWND) : 0;
    if (c.property == GST_P_MAXLENGTH) {
        int64_t limit = w ? qw_send((QwHwnd)w, EM_GETLIMITTEXT, 0, 0) : 0;
        return ws_word(pk_int_scalar(limit >= INT32_MAX - 1 ? 0 : (int32_t)limit));
    }
    char16_t mask[2] = {w ? (char16_t)qw_send((QwHwnd)w, EM_GETPASSWORDCHAR, 0, 0) : u'\0', 0};
    if (!mask[0]) return gst_text(u"");
    Word *a = ws_alloc_array(ET_CHAR16, 0, 1);
    reinterpret_cast<char16_t *>(ws_array_data(a))[0] = mask[0];
    return ws_word(a);
}

static Word gst_alphablend(GetterCall &c) { return ws_word(pk_int_scalar(gui_get_alphablend(c.index))); }

// MaskCol: the stored colour as a ColorSpec (mode byte, then red, green, blue); mode 0 when none.
static Word gst_maskcol(GetterCall &c) {
    uint32_t colour = 0;
    if (!gui_get_maskcol(c.index, &colour)) colour = 0;
    const uint8_t spec[4] = {(uint8_t)colour, (uint8_t)(colour >> 8), (uint8_t)(colour >> 16), (uint8_t)(colour >> 24)};
    return gui_color_spec_array(spec);
}

// ---- Docking ----

// A frame's docking word: the Dockable keyword, DockShowCaption (bit 16), UndocksToRoot (bit 17).
static Word gst_docking(GetterCall &c) {
    int cls = c.cls;
    bool frame = cls == GC_FORM || cls == GC_SUBFORM || cls == GC_ACTIVEXCONTROL || cls == GC_HTMLRENDERER;
    uint32_t d = frame ? gui_rec_u32(c.record, GREC_DOCK_FLAGS) : 0;
    if (c.property == GST_P_DOCKABLE) {
        static const char16_t *const names[] = {u"Never", u"Always", u"Disabled"};
        uint32_t mode = (d >> 20) & 0xF;
        return gst_text(mode < 3 ? names[mode] : names[0]);
    }
    return ws_word(pk_int_scalar((d & (c.property == GST_P_DOCKSHOWCAPTION ? 0x10000u : 0x20000u)) != 0));
}

// ---- Kept numbers ----

static Word gst_number(double v) {
    if (v == std::floor(v) && std::fabs(v) < 2147483648.0) return ws_word(pk_int_scalar((int32_t)v));
    return ws_word(pk_float_scalar(v));
}
static Word gst_no_numbers() { return ws_counted(reg_ctx.shared_scalars[2]); }

static Word gst_kept(GetterCall &c) {
    switch (c.property) {
    case GST_P_ROTATE: {
        double tenths = gui_kept(c.index, KEPT_ROTATE);
        return ws_word(pk_float_scalar(tenths == GUI_KEPT_NONE ? 0.0 : tenths / 3600.0 * 2 * M_PI));
    }
    case GST_P_REALSIZE: {
        double h = gui_kept(c.index, KEPT_REALSIZE_H), w = gui_kept(c.index, KEPT_REALSIZE_W);
        return h == GUI_KEPT_NONE ? gui_pair_int32(0, 0) : gui_pair_int32((int32_t)h, (int32_t)w);
    }
    case GST_P_MINDATE: case GST_P_MAXDATE: {
        double v = gui_kept(c.index, c.property == GST_P_MINDATE ? KEPT_MINDATE : KEPT_MAXDATE);
        if (v == GUI_KEPT_NONE || v == GST_DATE_OPEN_LOW || v == GST_DATE_OPEN_HIGH) return gst_no_numbers();
        return gst_number(v);
    }
    case GST_P_TODAY: {
        double v = gui_kept(c.index, KEPT_TODAY);
        return v == GUI_KEPT_NONE ? gst_number(idn_from_time((int64_t)time(nullptr))) : gst_number(v);
    }
    case GST_P_ICONPOSN: {
        double y = gui_kept(c.index, KEPT_ICONPOSN_Y), x = gui_kept(c.index, KEPT_ICONPOSN_X);
        if (y == GUI_KEPT_NONE || x == GUI_KEPT_NONE) return gui_pair_int32(-1, -1);
        return gui_pair_double(y, x);
    }
    case GST_P_STEP: {
        if (c.cls == GC_LOCATOR) {  // its grid, y then x
            double v[2];
            std::memcpy(v, c.record + GREC_LOCATOR_STEPS, sizeof v);
            return gui_pair_int32((int32_t)v[0], (int32_t)v[1]);
        }
        if (c.cls != GC_FORM && c.cls != GC_SUBFORM) return 0;
        Word *a = ws_alloc_array(ET_INT32, 1, 4);
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
        for (int i = 0; i < 4; i++) {
            double v = gui_kept(c.index, KEPT_FORM_STEP + i);
            d[i] = v == GUI_KEPT_NONE ? 0 : (int32_t)v;
        }
        return ws_word(a);
    }
    case GST_P_MONTHDELTA: {
        double v = gui_kept(c.index, KEPT_MONTHDELTA);
        return v == GUI_KEPT_NONE ? gst_no_numbers() : gst_number(v);
    }
    default: {
        double v = gui_kept(c.index, c.property == GST_P_FIRSTDAY ? KEPT_FIRSTDAY : KEPT_MAXSELCOUNT);
        return v == GUI_KEPT_NONE ? 0 : gst_number(v);
    }
    }
}

[[noreturn]] static Word gst_nonce(GetterCall &) { err_raise(EN_NONCE, 0, 0, GST_SOURCE, GST_L_NONCE); }

void getter_state_rows(GetterBranch *t) {
    t[GST_P_POSN] = t[GST_P_SIZE] = gst_posn_size;
    t[GST_P_COORD] = t[GST_P_COORD_PIXELS] = gst_coord;
    t[GST_P_YRANGE] = t[GST_P_XRANGE] = gst_ranges;
    t[GST_P_ATTACH] = gst_attach;
    t[GST_P_ALIGN] = gst_align;
    t[GST_P_JUSTIFY] = gst_justify;
    t[GST_P_VSCROLL] = t[GST_P_HSCROLL] = gst_scroll_setting;
    t[GST_P_TABINDEX] = gst_tab_index;
    t[GST_P_ACCELERATOR] = gst_accelerator;
    t[GST_P_THUMB] = t[GST_P_RANGE] = t[GST_P_PAGESIZE] = gst_live_scalar;
    t[GST_P_INDEX] = gst_index;
    for (int p : {GST_P_STATE, GST_P_DEFAULT, GST_P_CANCEL, GST_P_CHECKED, GST_P_SYSMENU, GST_P_MAXBUTTON,
                  GST_P_MINBUTTON, GST_P_ACTIVE, GST_P_VISIBLE})
        t[p] = gst_read_scalar;
    t[GST_P_STYLE] = gst_style;
    t[GST_P_VIEW] = gst_view;
    t[GST_P_BORDER] = t[GST_P_MASKED] = gst_border;
    t[GST_P_SIZEABLE] = t[GST_P_MAPCOLS] = gst_bit1;
    t[GST_P_MOVEABLE] = gst_bit0;
    t[GST_P_DRAGABLE] = gst_dragable;
    t[GST_P_DRAGITEMS] = t[GST_P_DEBUGBUILD] = gst_bit18;
    t[GST_P_AUTOCONF] = gst_autoconf;
    t[GST_P_3D] = t[GST_P_EDGESTYLE] = gst_edge_style;
    t[GST_P_TRANSLATE] = gst_translate;
    t[GST_P_ACCEPTFILES] = gst_bit30;
    t[GST_P_FILEMODE] = gst_file_mode;
    for (int p : {GST_P_KEEPBITS, GST_P_WRAP, GST_P_WRAP_2, GST_P_ENTERREADONLYCELLS, GST_P_AUTOINCSERVERVERSION,
                  GST_P_ELEVATED, GST_P_HASAPPLY, GST_P_SHOWCAPTIONS})
        t[p] = gst_bit10;
    for (int p : {GST_P_HEADER, GST_P_HASHELP, GST_P_HASTICKS, GST_P_SHOWSESSION}) t[p] = gst_bit11;
    t[GST_P_AUTOARRANGE] = gst_bit12;
    t[GST_P_LATEBIND] = gst_late_bind;
    for (int p : {GST_P_HASBUTTONS, GST_P_MULTICOLUMN, GST_P_WIZARD, GST_P_SHOWTHUMB}) t[p] = gst_bit5;
    t[GST_P_HASLINES] = gst_bits78;
    for (int p : {GST_P_EDITLABELS, GST_P_ROWTITLE3D, GST_P_BUTTONSACCEPTFOCUS}) t[p] = gst_bit9;
    t[GST_P_COLTITLE3D] = t[GST_P_ASCHILD] = gst_bits78_any;
    t[GST_P_CHANGED] = gst_bit15;
    t[GST_P_QUEUEEVENTS] = t[GST_P_VALIDIFEMPTY] = gst_bit27;
    t[GST_P_HIGHLIGHTHEADERS] = gst_bit12;
    t[GST_P_INSTANCEMODE] = gst_instance_mode;
    t[GST_P_FCOL] = t[GST_P_BCOL] = gst_colour;
    t[GST_P_IMAGEINDEX] = t[GST_P_SELIMAGEINDEX] = gst_image_index;
    t[GST_P_EXCLUSIVE] = gst_nonce;
    for (int p : {GST_P_REALSIZE, GST_P_FIRSTDAY, GST_P_MAXSELCOUNT, GST_P_MINDATE, GST_P_MAXDATE, GST_P_TODAY,
                  GST_P_MONTHDELTA, GST_P_ROTATE, GST_P_STEP, GST_P_ICONPOSN})
        t[p] = gst_kept;
    t[GST_P_MAXLENGTH] = t[GST_P_PASSWORD] = gst_edit_limits;
    t[GST_P_ALPHABLEND] = gst_alphablend;
    t[GST_P_MASKCOL] = gst_maskcol;
    t[GST_P_DOCKABLE] = t[GST_P_DOCKSHOWCAPTION] = t[GST_P_UNDOCKSTOROOT] = gst_docking;
    t[GST_P_TEXTSIZE] = gst_text_size;
}

// The getter's rows for properties of particular classes: OnTop, a frame's scroll bars (Thumb,
// Range and PageSize as vertical-horizontal pairs), the range record of the range controls
// (Limits, SelRange, Step, TickSpacing, TickAlign, a spinner's Thumb), a Calendar's SelDate, a
// HotKeyControl's HotKey and Rules, and a Grid's Values.
//
// Routine: getter_control_rows. OnTop is a window's option bit or a graphical object's layer, 2
// when never set; a spinner's Limits, Thumb and Step are floating-point numbers; a HotKeyControl's
// HotKey comes from the control, else as kept; a Grid's Values is an empty matrix when none.
#include "gui/props/getter.h"

#include <cstring>

#include "controls/pictures/picobjects.h"
#include "controls/spinner.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/calsel.h"
#include "gui/props/keptvals.h"
#include "gui/props/parsers.h"
#include "gui/props/proprules.h"
#include "gui/props/scalarprops.h"
#include "host/draw/syscolor.h"
#include "host/window/clipboard.h"
#include "host/window/user.h"
#include "ide/colourbutton.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

enum GetterCtlProperty {
    GCT_P_VALUES = 7, GCT_P_SELDATE = 119, GCT_P_THUMB = 132, GCT_P_RANGE = 133, GCT_P_STEP = 134,
    GCT_P_LIMITS = 138, GCT_P_SELRANGE = 141, GCT_P_ONTOP = 169, GCT_P_TICKALIGN = 293, GCT_P_TICKSPACING = 294,
    GCT_P_HOTKEY = 390, GCT_P_RULES = 391, GCT_P_CURRENTCOLOR = 23, GCT_P_PAGESIZE = 436, GCT_P_IMAGE_SIZE = 58,
    GCT_P_BITS = 49, GCT_P_CMAP = 50, GCT_P_MASK = 51, GCT_P_CBITS = 347, GCT_P_HOTSPOT = 52, GCT_P_DRAWMODE = 343, GCT_P_RADIUSMODE = 344, GCT_P_LSTYLE = 34,
};
const uint32_t GCT_HKM_GETHOTKEY = WM_USER + 2;
const int32_t GCT_DRAWMODE_DEFAULT = 13;
const uint32_t GCT_RADIUSMODE_BITS = 0x180;
const int GCT_RADIUSMODE_SHIFT = 7;
const int32_t GCT_LAYER_TOP = 2;  // a graphical object's layer when OnTop was never set
const int GCT_C_HOTKEY = 81;  // the HotKeyControl class
const int GCT_C_COLORBUTTON = 73;

static Word gct_int(int32_t v) { return ws_word(pk_int_scalar(v)); }

// OnTop: a window's option bit, a graphical object's layer.
static Word gct_on_top(GetterCall &c) {
    if (c.kind == GK_GRAPHIC) {
        double layer = gui_kept(c.index, KEPT_ONTOP);
        return gct_int(layer == GUI_KEPT_NONE ? GCT_LAYER_TOP : (int32_t)layer);
    }
    return gct_int((gui_rec_u32(c.record, GREC_OPTIONS) & GO_ONTOP) != 0);
}

// Thumb, Range and PageSize: a frame's pair from its scroll state (page, position, maximum of
// the horizontal bar, then of the vertical one); other classes the state rows' own branch.
static GetterBranch gct_bar_rows[3];
static bool gct_is_spin(int cls) { return cls == GC_UPDOWN || cls == GC_SPINNER; }
static bool gct_is_bar(int cls) { return cls == GC_SCROLL || cls == GC_TRACKBAR || cls == GC_PROGRESSBAR; }
static Word gct_bars(GetterCall &c) {
    int row = c.property == GCT_P_THUMB ? 0 : c.property == GCT_P_RANGE ? 1 : 2;
    if (row == 0 && gct_is_spin(c.cls)) {
        double r[4];
        gui_range_get(c.index, r);
        return ws_word(pk_float_scalar(r[SPIN_THUMB]));
    }
    if (c.cls != GC_FORM && c.cls != GC_SUBFORM) return gct_bar_rows[row] ? gct_bar_rows[row](c) : 0;
    const int32_t *state = gui_frame_scroll_state(c.index);
    if (!state) return 0;
    static const int at[3] = {1, 2, 0};  // position, maximum, page
    return gui_pair_int32(state[3 + at[row]], state[at[row]]);
}

// Limits, SelRange, Step and TickSpacing of the range controls, from the range record: a
// spinner's Limits and Step as floating-point numbers, the bars' as integers. A Form's Step is
// the state rows' branch.
static GetterBranch gct_step_row;
static Word gct_range(GetterCall &c) {
    bool spin = gct_is_spin(c.cls);
    if (!spin && !gct_is_bar(c.cls)) return c.property == GCT_P_STEP && gct_step_row ? gct_step_row(c) : 0;
    auto item = [&](int i) { return gui_range_item(c.index, i); };
    double spin_range[4];
    gui_range_get(c.index, spin_range);
    switch (c.property) {
    case GCT_P_LIMITS:
        return spin ? gui_pair_double(spin_range[SPIN_LOW], spin_range[SPIN_HIGH]) : gui_pair_int32(item(RI_MIN), item(RI_MAX));
    case GCT_P_SELRANGE: return gui_pair_int32(item(RI_SEL_START), item(RI_SEL_END));
    case GCT_P_TICKSPACING: return gct_int(item(RI_TICK_SPACING));
    case GCT_P_TICKALIGN: return ws_word(pk_vector_from_wstr(gui_keyword_name(gui_parse_align_keywords, item(RI_TICK_ALIGN))));
    default: break;  // Step
    }
    if (spin) return ws_word(pk_float_scalar(spin_range[SPIN_STEP]));
    if (c.cls == GC_PROGRESSBAR) return gct_int(item(RI_STEP_LINE));
    return gui_pair_int32(item(RI_STEP_LINE), item(RI_STEP_PAGE));
}

static Word gct_sel_date(GetterCall &c) {
    int32_t start, end;
    if (c.cls != GC_CALENDAR) return 0;
    if (!cal_read_selection(c.record, &start, &end)) return ws_counted(reg_ctx.shared_scalars[2]);
    return gui_pair_int32(start, end);
}

// HotKey from the control (key in the low byte, modifiers in the next), else as kept; Rules as
// kept.
static Word gct_hot_key(GetterCall &c) {
    if (c.cls != GCT_C_HOTKEY) return 0;
    QwHwnd w = c.kind == GK_WINDOW ? (QwHwnd)gui_rec_u64(c.record, GREC_HWND) : 0;
    int64_t v = w ? qw_send(w, GCT_HKM_GETHOTKEY, 0, 0) : 0;
    if (v) return gui_pair_int32((int32_t)(v & 0xFF), (int32_t)((v >> 8) & 0xFF));
    return gui_pair_int32((int32_t)gui_rec_u32(c.record, GREC_HOTKEY_FIELDS),
                          (int32_t)gui_rec_u32(c.record, GREC_HOTKEY_FIELDS + 4));
}
// A ColorButton's CurrentColor: the colour its button shows, else as kept.
static Word gct_current_colour(GetterCall &c) {
    if (c.cls != GCT_C_COLORBUTTON) return 0;
    QwHwnd w = c.kind == GK_WINDOW ? (QwHwnd)gui_rec_u64(c.record, GREC_HWND) : 0;
    const ColourButton *b = colour_button_record(w);
    return gui_rgb_vector(b ? b->colour : gui_rec_u32(c.record, GREC_HSCROLL));
}
static Word gct_rules(GetterCall &c) {
    if (c.cls != GCT_C_HOTKEY) return 0;
    return gct_int((int32_t)gui_rec_u32(c.record, GREC_HOTKEY_FIELDS + 8));
}

// A Grid's Values: the stored matrix, else an empty matrix.
static Word gct_values(GetterCall &c) {
    if (c.cls != GC_GRID) return 0;
    Word v = gui_held_value(c.index, GS_VALUES);
    return v ? ws_counted(v) : ws_word(pk_alloc_matrix(ET_INT16, 0, 0));
}

// Size of a picture: a Bitmap's from its image (height, width), 0 0 without one; an Icon's from
// its image, the system icon size without one; an ImageList's or Metafile's as given. Other
// classes (and those without a size) the graphics reader's branch.
static GetterBranch gct_image_size_row;
static Word gct_image_size(GetterCall &c) {
    if (c.cls == GC_BITMAP || c.cls == GC_ICON) {
        int32_t height, width;
        bmp_image_size(c.index, &height, &width);
        if (c.cls == GC_ICON && !height) height = qw_get_system_metrics(SM_CYICON), width = qw_get_system_metrics(SM_CXICON);
        return gui_pair_int32(height, width);
    }
    if (c.cls == GC_IMAGELIST || c.cls == GC_METAFILE) {
        if (Word v = gui_held_value(c.index, GUI_IMAGE_SIZE_SLOT))
            return gui_pair_int32(pk_item_as_int(ws_ptr(v), 0, 0), pk_item_as_int(ws_ptr(v), 1, 0));
    }
    return gct_image_size_row ? gct_image_size_row(c) : 0;
}

// Bits, CMap, CBits and Mask: a Bitmap's, Icon's or Cursor's held or derived from its picture;
// other classes as stored.
static const int GCT_C_CURSOR = 27;
static Word gct_image_arrays(GetterCall &c) {
    bool picture = c.cls == GC_BITMAP || c.cls == GC_ICON || c.cls == GCT_C_CURSOR;
    if (picture && c.property == GCT_P_MASK) return bmp_query_mask(c.index);
    if (picture) return bmp_query_array(c.index, c.property);
    int slot = graphic_stored_slot(c.property);
    Word v = slot >= 0 ? gui_held_value(c.index, slot) : 0;
    return v ? ws_counted(v) : 0;
}

// HotSpot: a Cursor's hot spot (x y).
static Word gct_hot_spot(GetterCall &c) {
    if (c.cls != GCT_C_CURSOR) return 0;
    int32_t x, y;
    pic_hot_spot(c.index, &x, &y);
    return gui_pair_int32(x, y);
}

// DrawMode: the kept raster operation, 13 (copy the pen) when none was set. RadiusMode: flag bits
// 7-8 less 2, 0 when both are clear.
static Word gct_draw_mode(GetterCall &c) {
    double mode = gui_kept(c.index, KEPT_DRAWMODE);
    return gct_int(mode == GUI_KEPT_NONE ? GCT_DRAWMODE_DEFAULT : (int32_t)mode);
}
static Word gct_radius_mode(GetterCall &c) {
    uint32_t bits = (gui_rec_flags(c.record) & GCT_RADIUSMODE_BITS) >> GCT_RADIUSMODE_SHIFT;
    return gct_int(bits ? (int32_t)bits - 2 : 0);
}

// LStyle: a Locator's kept style number (0 when none); a drawn object's array (the empty text
// when none).
static Word gct_line_style(GetterCall &c) {
    if (c.cls == GC_LOCATOR) {
        double style = gui_kept(c.index, KEPT_LSTYLE);
        return gct_int(style == GUI_KEPT_NONE ? 0 : (int32_t)style);
    }
    Word v = c.kind == GK_GRAPHIC ? gui_held_value(c.index, graphic_stored_slot(c.property)) : 0;
    return v ? ws_counted(v) : 0;
}

void getter_control_rows(GetterBranch *t) {
    t[GCT_P_LSTYLE] = gct_line_style;
    t[GCT_P_DRAWMODE] = gct_draw_mode;
    t[GCT_P_RADIUSMODE] = gct_radius_mode;
    t[GCT_P_ONTOP] = gct_on_top;
    gct_bar_rows[0] = t[GCT_P_THUMB];
    gct_bar_rows[1] = t[GCT_P_RANGE];
    gct_bar_rows[2] = t[GCT_P_PAGESIZE];
    t[GCT_P_THUMB] = t[GCT_P_RANGE] = t[GCT_P_PAGESIZE] = gct_bars;
    gct_step_row = t[GCT_P_STEP];
    t[GCT_P_STEP] = t[GCT_P_LIMITS] = t[GCT_P_SELRANGE] = t[GCT_P_TICKSPACING] = t[GCT_P_TICKALIGN] = gct_range;
    t[GCT_P_SELDATE] = gct_sel_date;
    t[GCT_P_HOTKEY] = gct_hot_key;
    t[GCT_P_RULES] = gct_rules;
    t[GCT_P_CURRENTCOLOR] = gct_current_colour;
    t[GCT_P_VALUES] = gct_values;
    gct_image_size_row = t[GCT_P_IMAGE_SIZE];
    t[GCT_P_IMAGE_SIZE] = gct_image_size;
    t[GCT_P_BITS] = t[GCT_P_CMAP] = t[GCT_P_CBITS] = t[GCT_P_MASK] = gct_image_arrays;
    t[GCT_P_HOTSPOT] = gct_hot_spot;
}

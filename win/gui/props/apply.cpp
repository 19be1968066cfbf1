// Applying one given property to a live object: the exception guard, the Root's and the window
// styles' checks, the refusals, and the branches of the properties many classes share.
#include "com/ocx/ocxsite.h"
#include "gui/dialogs/sysdialogs.h"
#include "gui/html/htmlrender.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/menus/menus.h"
#include "gui/props/apply.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "com/server/exportdef.h"
#include "controls/bars/bars.h"
#include "controls/buttonedit.h"
#include "controls/calendar.h"
#include "controls/fonts.h"
#include "controls/listitems.h"
#include "controls/views/listview.h"
#include "controls/views/lvgroups.h"
#include "controls/views/lvreport.h"
#include "controls/spinner.h"
#include "controls/systray.h"
#include "controls/tabbar.h"
#include "controls/tabcontrol.h"
#include "controls/textconv.h"
#include "controls/tips.h"
#include "decimal/decimal.h"
#include "err.h"
#include "gui/lists/richedit.h"
#include "gui/lists/selection.h"
#include "gui/windows/clipobj.h"
#include "gui/windows/attach.h"
#include "gui/windows/ctlproc.h"
#include "gui/props/coords.h"
#include "gui/props/fieldvalue.h"
#include "controls/pictures/imagelists.h"
#include "controls/pictures/picobjects.h"
#include "gui/create/create.h"
#include "gui/events/evmessage.h"
#include "gui/props/colours.h"
#include "gui/events/forms.h"
#include "gui/geometry/layout.h"
#include "gui/geometry/rects.h"
#include "gui/geometry/relayout.h"
#include "gui/props/keptvals.h"
#include "gui/glue.h"
#include "gui/grafx/measure.h"
#include "gui/grafx/paint.h"
#include "gui/grafx/pictures.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/printer.h"
#include "gui/windows/propsheet.h"
#include "gui/windows/repaint.h"
#include "gui/props/scalarprops.h"
#include "gui/props/setter.h"
#include "gui/props/styletable.h"
#include "gui/vocab.h"
#include "gui/windows/winutil.h"
#include "host/window/classes.h"
#include "host/draw/gdi.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "partners/tcp.h"
#include "session/pump.h"
#include "sysfns/errtext.h"

static const char APPLY_SOURCE[] = "qwind1";
enum ApplyLine {
    APPLY_L_EXCEPTION = 301, APPLY_L_ROOT = 302, APPLY_L_STYLE = 303, APPLY_L_NO_BRANCH = 304,
    APPLY_L_REFUSED = 305, APPLY_L_CLASS = 306, APPLY_L_ONTOP = 307, APPLY_L_TRANSLATE = 308,
    APPLY_L_COORD = 309, APPLY_L_RANGES = 310, APPLY_L_PICTURE = 311,
};
enum ApplyProperty {
    AP_CAPTION = 1, AP_POSN_A = 4, AP_SIZE_A = 5, AP_PNAME = 8, AP_ITEMS = 14, AP_ITEMS_SPIN = 15,
    AP_TEXT = 16, AP_POSN = 17, AP_SIZE = 20, AP_STYLE = 54, AP_COORD = 59, AP_ALIGN = 62, AP_STATE = 64,
    AP_DEFAULT = 65, AP_CANCEL = 66, AP_BORDER = 67, AP_JUSTIFY = 68, AP_ACTIVE = 69, AP_VISIBLE = 70,
    AP_EVENT = 77, AP_ALLEVENTS = 78, AP_DRAGITEMS = 83, AP_DEPTH = 88, AP_SELITEMS = 139,
    AP_SIZEABLE = 142, AP_MOVEABLE = 143, AP_CHECKED = 151, AP_DRAGABLE = 152, AP_FONT = 153,
    AP_FONTOBJ = 154, AP_HEIGHT = 157, AP_CHARSET = 163, AP_COORD_PIXELS = 164, AP_FCOL = 165,
    AP_BCOL = 166, AP_ONTOP = 169, AP_AUTOCONF = 175, AP_DATA = 180, AP_HANDLE = 199, AP_3D = 194,
    AP_EDGESTYLE = 195, AP_HINT = 214, AP_TIP = 216, AP_VALIDIFEMPTY = 223, AP_CHANGED = 226, AP_PAGEACTIVE = 107, AP_PAGEACTIVEOBJECT = 108,
    AP_ENTERREADONLY = 265, AP_TRANSLATE = 278, AP_ACCEPTFILES = 310, AP_KEEPONCLOSE = 323,
    AP_SHOWSESSION = 341, AP_AUTOBROWSE = 345, AP_QUEUEEVENTS = 346, AP_MASKCOL = 387,
    AP_ALPHABLEND = 388, AP_ELEVATED = 438, AP_NOTE = 439, AP_BUTTONSACCEPTFOCUS = 442, AP_SHOWCAPTIONS = 370,
    AP_LATEBIND = 443, AP_ASCHILD = 445, AP_FILEMODE = 53, AP_WRAP = 137, AP_INDEX = 176, AP_ATTACH = 181,
    AP_MAXLENGTH = 220, AP_PASSWORD = 222, AP_READONLY = 224, AP_COLUMNWIDTH = 313, AP_TABINDEX = 423,
    AP_CUE = 440, AP_SHOWCUE = 441, AP_YRANGE = 177, AP_XRANGE = 178, AP_TABOBJ = 218, AP_POPUP = 288,
    AP_VALUE = 237, AP_FORMATSTRING = 225, AP_ACCELERATOR = 280, AP_DOCKCHILDREN = 381, AP_SELTEXT = 140,
    AP_FILE = 48, AP_STARTIN = 45, AP_HTML = 6, AP_CLASSNAME = 10, AP_URL = 21, AP_REPORTINFO = 95, AP_COLTITLES = 96,
    AP_ICON = 171, AP_ICONOBJ = 172, AP_CURSOR = 173, AP_CURSOROBJ = 174,
    AP_CLASSID = 321, AP_HELPFILE = 328, AP_CLASSID_OCX = 331,
    AP_LASTERROR = 339, AP_YIELD = 193, AP_REDRAW = 389, AP_DECIMALS = 221, AP_ITEMGROUPS = 427, AP_ITEMGROUPMETRICS = 428,
    AP_IMAGELIST = 93, AP_IMAGELISTOBJ = 94, AP_REPORTIMAGELIST = 99, AP_HEADERIMAGELIST = 102,
    AP_MENU_IMAGELISTOBJ = 385, AP_IMAGEINDEX = 97, AP_SELIMAGEINDEX = 98,
};
// Staged items of the values kept as given that objlife.h does not name.
enum ApplyHeldSlot {
    APPLY_S_GRAPHIC_SIZE = 9, APPLY_S_COLTITLES = 10, APPLY_S_LASTERROR = 41, APPLY_S_CLASSNAME = 42, APPLY_S_CLASSID = 46,
    APPLY_S_HELPFILE = 51, APPLY_S_ITEMGROUPS = 72, APPLY_S_REPORTINFO = 78, APPLY_S_SELIMAGEINDEX = 7,
    APPLY_S_MENU_IMAGELIST = 61, APPLY_S_REPORTIMAGELIST = 75, APPLY_S_HEADERIMAGELIST = 79,
};
const int APPLY_CLASS_LABEL = 5;
const int APPLY_TRANSLATE_INHERIT = 2, APPLY_ALIGN_RIGHT = 3;
const uint32_t APPLY_DTS_RIGHTALIGN = 0x20, APPLY_BS_PUSHLIKE = 0x1000, APPLY_BS_SPLITBUTTON = 0xC,
               APPLY_BS_COMMANDLINK = 0xE;
const int APPLY_STYLE_COMMANDLINK = 57;
const uint32_t APPLY_WM_COLOUR_CHANGED = 2166;  // private: 1 FCol, 2 BCol changed
const int APPLY_STATUSFIELD_CAPTION = 3;        // a MsgBox's or StatusField's own caption item
const int APPLY_ASCHILD_BITS = 0x180;           // HTMLRenderer AsChild: bits 7-8

// ---- Shared pieces ----

void apply_refuse(uint32_t number, int line) { err_raise(number, 0, 0, APPLY_SOURCE, line); }

void apply_flag_bits(uint8_t *r, uint32_t mask) {
    gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~mask) | (gui_staging.flags & mask));
}

// A TabBtn's window field holds its tab's region, not a window.
uint64_t apply_window(const uint8_t *r) {
    return r && gui_kind_is_window(r[GREC_KIND]) && r[GREC_KIND] != GK_ROOT && r[GREC_KIND] != GK_TABBTN
               ? gui_rec_u64(r, GREC_HWND)
               : 0;
}

void apply_move_held(Word index, int slot) {
    Word *item = gui_stage_slot(slot);
    Word value = *item;
    *item = 0;
    gui_held_set(index, slot, value);
}

static uint32_t apply_staged_bits(uint32_t mask, int shift) { return (gui_staging.flags & mask) >> shift; }

static void apply_redraw(uint8_t *r) {
    if (uint64_t w = apply_window(r)) invalidate_window((QwHwnd)w, nullptr, true);
}

static void apply_repaint_tree(QwHwnd w) {
    for (QwHwnd c = qw_get_window(w, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        invalidate_window(c, nullptr, true);
        apply_repaint_tree(c);
    }
}

// ---- Geometry ----

static bool apply_given(int a, int b) { return GivenPropertyFlags[a] || GivenPropertyFlags[b]; }

// Re-records the anchoring of the window's child windows, then of the window in its parent.
static void apply_reattach(uint64_t w) {
    for (QwHwnd c = qw_get_window((QwHwnd)w, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        gui_record_attach(c, ATTACH_NO_CODES);
    gui_record_attach(w, ATTACH_NO_CODES);
}

// Posn applies Posn and Size together; Size alone when Posn was not given. Numbers of 32765 or
// more keep the stored ones; the window moves once.
static int apply_posn_size(Word index, uint8_t *r, int property) {
    bool size_prop = property == AP_SIZE || property == AP_SIZE_A;
    if (size_prop && apply_given(AP_POSN, AP_POSN_A)) return 0;
    int cls = r[GREC_CLASS];
    if (cls == GC_COOLBAND) apply_refuse(EN_DOMAIN, APPLY_L_CLASS);
    if (r[GREC_KIND] == GK_GRAPHIC) {
        if (grafx_is_drawn_class(cls) && ws_is_block(*gui_stage_slot(APPLY_S_GRAPHIC_SIZE)))
            apply_move_held(index, APPLY_S_GRAPHIC_SIZE);
        return GUI_APPLIED_SHAPE;
    }
    if (cls == GC_FONT) return GUI_APPLIED_FONT;
    const GuiPropStaging &s = gui_staging;
    if (r[GREC_KIND] == GC_SPLITTER) {  // its split moves, the panes with it
        const float xywh[4] = {s.posn[1], s.posn[0], s.size[1], s.size[0]};
        gui_splitter_move(index, xywh);
        return 0;
    }
    const float staged[4] = {s.posn[0], s.posn[1], s.size[0], s.size[1]};
    int kind = r[GREC_KIND];
    if (kind == GC_MENU || kind == GC_MENUITEM || kind == GC_SEPARATOR) {  // a place among its siblings, or where it pops up
        if (!size_prop) gui_store_given_posn(r, staged);
        return 0;
    }
    if (cls == GC_LOCATOR) {  // kept for its next tracking
        gui_store_given_posn(r, staged);
        return 0;
    }
    if (!gui_kind_is_window(kind)) return 0;
    if (kind == GK_STATUSFIELD || kind == GK_TABBTN) gui_repaint_edge(index);
    gui_store_given_posn(r, staged);
    if (r[GREC_KIND] == GK_TABBTN) {  // a drawn tab: its outline follows
        tab_btn_apply(index);
        return 0;
    }
    if (kind == GK_OCXCONTROL || kind == GK_NETCONTROL) {  // a hosted control is told its rectangle and moves itself
        gui_apply_posn(index);
        return 0;
    }
    bool sized = apply_given(AP_SIZE, AP_SIZE_A);
    uint64_t w = apply_window(r);
    if (!w) return 0;
    if (wnd_is_normal((QwHwnd)w) && gui_apply_posn(index) && sized && !gui_layout_client(index)) return 0;
    apply_reattach(w);
    if (r[GREC_KIND] == GK_STATUSFIELD || r[GREC_KIND] == GK_TABBTN) gui_repaint_edge(index);
    return 0;
}

// Whether a window's children in its user scale can keep their places in a new scale: each
// Posn and Size re-expressed from the old ranges (XRange, YRange) in the new ones must fit a
// stored number. The stored numbers stay as they are: user positions are held as the window
// layer places them (the geometry readers measure them live).
static bool apply_children_fit(Word index, const double old[4], const double now[4]) {
    for (Word c = gui_first_child(index); c; c = gui_next_sibling(c, 0)) {
        uint8_t *cr = gui_object_find(c);
        if (!cr || !gui_kind_is_window(cr[GREC_KIND]) || gui_effective_coord(cr) != COORD_USER) continue;
        for (int i = 0; i < 4; i++) {
            int at = i % 2 ? 0 : 2;  // y against YRange, x against XRange
            double v = gui_rec_float(cr, GREC_POSN + 4 * i), span = old[at + 1] - old[at];
            if (v == GUI_NOT_GIVEN || span == 0) continue;
            double ratio = (now[at + 1] - now[at]) / span;
            double scaled = i < 2 ? now[at] + (v - old[at]) * ratio : v * ratio;
            if (!std::isfinite(scaled) || std::fabs(scaled) > FLT_MAX) return false;
        }
    }
    return true;
}

// YRange and XRange: the scale takes those given; when both were, XRange is not applied again.
// When a window's children cannot be placed in the new scale, the old scale is put back and
// the call is a LIMIT ERROR.
static int apply_ranges(Word index, uint8_t *r, int) {
    double old[4], now[4];
    gui_object_ranges(index, old);
    std::copy(old, old + 4, now);
    if (GivenPropertyFlags[AP_XRANGE]) now[0] = gui_staging.xrange[0], now[1] = gui_staging.xrange[1];
    if (GivenPropertyFlags[AP_YRANGE]) now[2] = gui_staging.yrange[0], now[3] = gui_staging.yrange[1];
    GivenPropertyFlags[AP_XRANGE] = GivenPropertyFlags[AP_YRANGE] = 0;
    if (!gui_set_object_ranges(index, now)) return 0;
    if (gui_kind_is_window(r[GREC_KIND]) && !apply_children_fit(index, old, now)) {
        gui_set_object_ranges(index, old);
        apply_refuse(EN_LIMIT, APPLY_L_RANGES);
    }
    if (gui_kind_is_window(r[GREC_KIND])) gui_scale_changed(index, old);
    return r[GREC_KIND] == GK_GRAPHIC ? GUI_APPLIED_SHAPE : 0;
}

static int apply_coord(Word index, uint8_t *r, int) {
    if (r[GREC_CLASS] == GC_FONT) apply_refuse(EN_DOMAIN, APPLY_L_COORD);
    if (index == GUI_ROOT && gui_staging.coord == COORD_INHERIT) apply_refuse(EN_NONCE, APPLY_L_COORD);
    if (r[GREC_KIND] == GK_GRAPHIC) {
        // Points, sizes or radii given with the Coord are in the new system already: the code is
        // only stored. Otherwise the stored arrays are converted to it.
        for (int p : {4, 5, 18, 20, 27, 28, 58, 279})
            if (GivenPropertyFlags[p]) {
                *gui_coord_field(index) = (uint8_t)gui_staging.coord;
                return GUI_APPLIED_SHAPE;
            }
    }
    gui_set_coord(index, gui_staging.coord);
    return r[GREC_KIND] == GK_GRAPHIC ? GUI_APPLIED_SHAPE : 0;
}

// ---- State and flags ----

static int apply_pushed_state(Word, uint8_t *r, int property) {
    switch (property) {
    case AP_STATE: gui_apply_property(r, (int32_t)apply_staged_bits(GF_STATE, GF_STATE_SHIFT), SP_STATE); break;
    case AP_DEFAULT: gui_apply_property(r, (int32_t)apply_staged_bits(GF_DEFAULT, 7), SP_DEFAULT); break;
    case AP_CANCEL: gui_apply_property(r, (int32_t)apply_staged_bits(GF_CANCEL, 9), SP_CANCEL); break;
    default: gui_apply_property(r, (int32_t)apply_staged_bits(GF_CHECKED, 5), SP_CHECKED); break;
    }
    return 0;
}

static int apply_visible(Word index, uint8_t *r, int) {
    apply_flag_bits(r, GF_VISIBLE);
    if (r[GREC_CLASS] == GC_TABBUTTON) {  // its tab goes, or comes back where it was
        tab_show_button(index);
        return 0;
    }
    if (r[GREC_CLASS] == GC_MENUBAR) menu_bar_show(index, (gui_rec_flags(r) & GF_VISIBLE) != 0);
    else gui_show_object(r, (gui_rec_flags(r) & GF_VISIBLE) != 0, 0);
    // A page request waiting for APL goes when visibility is applied, and a renderer loads its
    // page again then.
    if (gui_kind_is_window(r[GREC_KIND])) html_abandon_pending();
    if (r[GREC_CLASS] == GC_HTMLRENDERER && gui_object_hwnd(index)) html_set_url(index);
    return 0;
}

static int apply_active(Word, uint8_t *r, int) {
    apply_flag_bits(r, GF_ACTIVE);
    gui_set_enabled(r, (gui_rec_flags(r) & GF_ACTIVE) != 0);
    if (r[GREC_CLASS] == GC_TIMER) {  // an inactive Timer's timer stands still
        Word index = (Word)gui_rec_index(r);
        int32_t ms = (int32_t)gui_rec_u32(r, GREC_TIMER_INTERVAL);
        if (ms > 0 && (gui_rec_flags(r) & GF_ACTIVE)) timer_object_set(index, ms);
        else qw_kill_timer((QwHwnd)hidden_parent_window(), index);
    }
    return r[GREC_KIND] == GK_GRAPHIC ? GUI_APPLIED_SHAPE : 0;
}

static int apply_on_top(Word index, uint8_t *r, int) {
    int32_t v = gui_staging.on_top;
    bool window = gui_kind_is_window(r[GREC_KIND]);
    if (v > (window ? 1 : 2) || v < 0) apply_refuse(EN_DOMAIN, APPLY_L_ONTOP);
    if (!window) {
        grafx_set_on_top(index, v, 1);  // moved among its siblings and shown in its layer
        return 0;
    }
    gui_apply_property(r, v, SP_ONTOP);
    uint32_t o = gui_rec_u32(r, GREC_OPTIONS);
    gui_rec_set_u32(r, GREC_OPTIONS, v ? o | 0x40 : o & ~0x40u);
    return 0;
}

static int apply_border(Word, uint8_t *r, int) {
    int cls = r[GREC_KIND] == GK_TABBTN ? (int)GC_TABBTN : r[GREC_CLASS];
    if (cls != GC_STATIC && cls != GC_TABBTN) apply_refuse(EN_NONCE, APPLY_L_CLASS);
    gui_apply_property(r, (int32_t)apply_staged_bits(0xC, 2), SP_BORDER);
    return 0;
}

static int apply_justify(Word, uint8_t *r, int) {
    if (r[GREC_CLASS] != APPLY_CLASS_LABEL) apply_refuse(EN_NONCE, APPLY_L_CLASS);
    r[GREC_JUSTIFY] = (uint8_t)gui_staging.justify;
    apply_redraw(r);
    return 0;
}

static int apply_align(Word index, uint8_t *r, int) {
    if (r[GREC_CLASS] == GC_MENU || r[GREC_CLASS] == GC_MENUITEM) {  // right of its menu bar
        bool right = gui_staging.align == APPLY_ALIGN_RIGHT;
        gui_rec_set_u32(r, GREC_FLAGS, right ? gui_rec_flags(r) | GF_MENU_RIGHT : gui_rec_flags(r) & ~GF_MENU_RIGHT);
        menu_item_changed(index);
        return 0;
    }
    if (r[GREC_CLASS] != GC_DATETIMEPICKER) apply_refuse(EN_NONCE, APPLY_L_CLASS);
    r[GREC_ALIGN] = (uint8_t)gui_staging.align;
    if (uint64_t w = apply_window(r)) {
        int64_t style = qw_get_window_long((QwHwnd)w, GWL_STYLE);
        bool right = gui_staging.align == APPLY_ALIGN_RIGHT;
        qw_set_window_long((QwHwnd)w, GWL_STYLE, right ? style | APPLY_DTS_RIGHTALIGN : style & ~(int64_t)APPLY_DTS_RIGHTALIGN);
        invalidate_window((QwHwnd)w, nullptr, true);
    }
    return 0;
}

// A Button's window type for its Style code (Push, Toggle, Check, Radio, DefPush ... Split).
uint32_t apply_button_type(int style) {
    switch (style) {
    case 1: return BS_AUTOCHECKBOX | APPLY_BS_PUSHLIKE;
    case 2: return BS_AUTOCHECKBOX;
    case GUI_STYLE_RADIO: return BS_AUTORADIOBUTTON;
    case 4: return BS_DEFPUSHBUTTON;
    case APPLY_STYLE_COMMANDLINK: return APPLY_BS_COMMANDLINK;
    case 58: return APPLY_BS_SPLITBUTTON;
    default: return BS_PUSHBUTTON;
    }
}

static int apply_style(Word, uint8_t *r, int) {
    int cls = r[GREC_KIND] == GK_STATUSFIELD ? (int)GC_STATUSFIELD : r[GREC_CLASS];
    if (cls != GC_BUTTON && cls != GC_STATIC && cls != GC_MSGBOX && cls != GC_ICON && cls != GC_LOCATOR &&
        cls != GC_STATUSFIELD)
        apply_refuse(EN_NONCE, APPLY_L_CLASS);
    gui_apply_property(r, gui_staging.style, SP_STYLE);
    uint64_t w = apply_window(r);
    if (cls == GC_BUTTON && w && !(gui_rec_flags(r) & GF_OWNER_DRAWN))
        qw_send((QwHwnd)w, BM_SETSTYLE, apply_button_type(gui_staging.style), 1);
    return 0;
}

static int apply_sizeable(Word, uint8_t *r, int property) {
    if (property == AP_SIZEABLE && r[GREC_CLASS] == GC_FORM) apply_refuse(EN_NONCE, APPLY_L_CLASS);
    apply_flag_bits(r, property == AP_SIZEABLE ? 0x2u : 0x1u);
    return 0;
}

static int apply_translate(Word index, uint8_t *r, int) {
    if (index == GUI_ROOT && apply_staged_bits(GF_TRANSLATE, GF_TRANSLATE_SHIFT) == APPLY_TRANSLATE_INHERIT)
        apply_refuse(EN_DOMAIN, APPLY_L_TRANSLATE);
    apply_flag_bits(r, GF_TRANSLATE);
    return 0;
}

static int apply_edge(Word index, uint8_t *r, int) {
    apply_flag_bits(r, GF_EDGE);
    gui_refresh_edges(index);
    return 0;
}

static int apply_accept_files(Word index, uint8_t *r, int) {
    apply_flag_bits(r, GF_ACCEPT_FILES);
    gui_set_accept_files(index, (gui_rec_flags(r) & GF_ACCEPT_FILES) != 0);
    return 0;
}

static int apply_translucency(Word index, uint8_t *, int property) {
    if (property == AP_ALPHABLEND) gui_set_alphablend(index, gui_staging.alpha_blend);
    else gui_set_maskcol(index, gui_staging.mask_col);
    return 0;
}

// The properties that only copy bits of flag word A into the record.
struct ApplyFlagRow {
    int property;
    uint32_t mask;
};
static const ApplyFlagRow ApplyFlagTable[] = {
    {AP_DRAGABLE, 0x40001}, {AP_DRAGITEMS, 0x40000}, {AP_AUTOCONF, GF_AUTOCONF}, {AP_KEEPONCLOSE, 0x80000000u},
    {AP_VALIDIFEMPTY, 0x8000000}, {AP_QUEUEEVENTS, 0x8000000}, {AP_FILEMODE, 0x1000},
    {AP_LATEBIND, 0x1000}, {AP_WRAP, 0x400}, {AP_ENTERREADONLY, 0x400}, {AP_ELEVATED, 0x400},
    {AP_SHOWSESSION, 0x800}, {AP_BUTTONSACCEPTFOCUS, 0x200}, {AP_ASCHILD, APPLY_ASCHILD_BITS},
};

static int apply_flag_row(Word, uint8_t *r, int property) {
    for (const ApplyFlagRow &row : ApplyFlagTable)
        if (row.property == property) apply_flag_bits(r, row.mask);
    return 0;
}

// ShowCaptions: a ToolControl's buttons are rebuilt with or without their captions.
static int apply_show_captions(Word index, uint8_t *r, int) {
    apply_flag_bits(r, TC_FLAG_SHOW_CAPTIONS);
    if (r[GREC_CLASS] == GC_TOOLCONTROL) tc_set_show_captions(index, (gui_rec_flags(r) & TC_FLAG_SHOW_CAPTIONS) != 0);
    return 0;
}

// Changed: bit 15; a PropertyPage also tells its sheet (Apply follows it).
static int apply_changed(Word index, uint8_t *r, int) {
    apply_flag_bits(r, (uint32_t)GUI_CHANGED_BIT);
    if (r[GREC_CLASS] == GC_PROPERTYPAGE) ppage_set_changed(index, (gui_rec_flags(gui_object_get(index)) & GUI_CHANGED_BIT) != 0);
    return 0;
}

// PageActive and PageActiveObject: the sheet shows the page named (one of its own).
static int apply_page_active(Word index, uint8_t *r, int) {
    Word page = (Word)gui_staging.page_active;
    if (r[GREC_CLASS] == GC_PROPERTYSHEET && page && gui_parent_index(page) == index) psheet_select_page(page);
    return 0;
}

static int apply_nothing(Word, uint8_t *, int) { return 0; }
static int apply_yield(Word, uint8_t *, int) {
    gui_yield_setting = gui_staging.yield;
    return 0;
}

// Event and AllEvents: the object's bindings give way to the batch's pending ones (once, when
// both are given: both staged into the same pending bindings).
static int apply_events(Word index, uint8_t *, int property) {
    if (property == AP_ALLEVENTS && GivenPropertyFlags[AP_EVENT]) return 0;
    gui_event_take_staged(index);
    return 0;
}

// ---- Texts, items and held values ----

// The staged value of the slot handed to a textproc entry (a refused push: LIMIT ERROR).
static void apply_through_textproc(Word index, int slot, void (*entry)(Word, Word)) {
    LocalRoot value;
    Word *item = gui_stage_slot(slot);
    roots_link(&value, *item);
    *item = 0;
    entry(index, value.value);
    roots_unlink(&value);
    slot_release(&value.value);
}
static void apply_set_text(Word index) { apply_through_textproc(index, GS_TEXT, textproc_set_text); }

static int apply_caption(Word index, uint8_t *r, int) {
    int cls = r[GREC_KIND] == GK_STATUSFIELD ? (int)GC_STATUSFIELD : r[GREC_CLASS];
    if (cls == GC_MSGBOX || cls == GC_STATUSFIELD) {
        apply_move_held(index, APPLY_STATUSFIELD_CAPTION);
        if (cls == GC_STATUSFIELD) gui_repaint_edge(index);
        return 0;
    }
    if (r[GREC_KIND] == GK_TABBTN) {
        apply_move_held(index, GS_TEXT);
        gui_repaint_edge(index);
    } else {
        apply_set_text(index);
    }
    return 0;
}

static int apply_text(Word index, uint8_t *r, int) {
    if (r[GREC_KIND] == GK_GRAPHIC) {
        apply_move_held(index, GS_TEXT);
        return GUI_APPLIED_SHAPE;
    }
    // The form a multi-line edit reads its Text back in (an item list's is its Items').
    if (apply_window(r) && r[GREC_CLASS] != GC_MSGBOX && !gui_class_has_property(GP_ITEMS, r[GREC_CLASS]))
        textproc_note_form(index, *gui_stage_slot(GS_TEXT));
    apply_set_text(index);
    return 0;
}

// Items the control refuses: the previous items are put back and pushed again, LIMIT ERROR. A
// TreeView given Depth in the same batch has its items pushed with the Depth.
static int apply_items(Word index, uint8_t *, int property) {
    if (property == AP_ITEMS && GivenPropertyFlags[AP_DEPTH]) {
        apply_move_held(index, GS_ITEMS);
        return 0;
    }
    textproc_note_form(index, *gui_stage_slot(GS_ITEMS));
    apply_through_textproc(index, GS_ITEMS, textproc_store_items);
    return 0;
}

static int apply_sel_items(Word index, uint8_t *, int) {
    apply_move_held(index, GS_SELITEMS);
    textproc_dispatch(3, index);
    return 0;
}

// SelText is kept, and an edit's selection follows it.
static int apply_sel_text(Word index, uint8_t *r, int) {
    apply_move_held(index, GS_SELTEXT);
    if (r[GREC_CLASS] == GC_EDIT || r[GREC_CLASS] == GC_BUTTONEDIT || r[GREC_CLASS] == GC_SPINNER || r[GREC_CLASS] == GC_RICHEDIT)
        textproc_dispatch(3, index);
    else if (r[GREC_CLASS] == GC_COMBO || r[GREC_CLASS] == GC_COMBOEX) selection_set_combo_text(index);
    return 0;
}

// The properties whose staged value the object keeps as it is, by their staged item.
struct ApplyHeldRow {
    int property, slot;
};
static const ApplyHeldRow ApplyHeldTable[] = {
    {AP_DATA, GS_DATA}, {AP_HINT, GS_HINT}, {AP_HINT + 1, GS_HINTOBJ}, {AP_TIP, GS_TIP},
    {AP_TIP + 1, GS_TIPOBJ}, {AP_TABOBJ, GS_TABOBJ}, {AP_POPUP, GS_POPUP},
    {AP_FORMATSTRING, GS_FORMATSTRING}, {AP_ACCELERATOR, GS_ACCELERATOR}, {AP_DOCKCHILDREN, GS_DOCKCHILDREN},
    {AP_FILE, GS_FILE}, {AP_STARTIN, GS_FILE}, {AP_HTML, GS_TEXT}, {AP_URL, GS_ITEMS},
    {AP_CLASSNAME, APPLY_S_CLASSNAME}, {AP_CLASSID, APPLY_S_CLASSID}, {AP_CLASSID_OCX, APPLY_S_CLASSID},
    {AP_HELPFILE, APPLY_S_HELPFILE}, {AP_LASTERROR, APPLY_S_LASTERROR},
    {AP_COLTITLES, APPLY_S_COLTITLES}, {AP_ITEMGROUPS, APPLY_S_ITEMGROUPS}, {AP_REPORTINFO, APPLY_S_REPORTINFO},
    {AP_ICON, GS_ICON}, {AP_ICONOBJ, GS_ICON}, {AP_CURSOR, GS_CURSOR}, {AP_CURSOROBJ, GS_CURSOR},
    {AP_IMAGELIST, GS_IMAGELIST}, {AP_IMAGELISTOBJ, GS_IMAGELIST}, {AP_MENU_IMAGELISTOBJ, APPLY_S_MENU_IMAGELIST},
    {AP_REPORTIMAGELIST, APPLY_S_REPORTIMAGELIST}, {AP_HEADERIMAGELIST, APPLY_S_HEADERIMAGELIST},
};

// The document, address, columns, groups, image lists, icon or cursor is kept; the window shows
// it when it next paints (the renderer, list-view group, image-list and picture routines are to
// come); a list view's columns are made again at once.
static int apply_held(Word index, uint8_t *r, int property) {
    for (const ApplyHeldRow &row : ApplyHeldTable)
        if (row.property == property) apply_move_held(index, row.slot);
    if (property == AP_TIP) tip_forward(index);  // a tray item shows its tip at once
    // The container's window learns the new key at once; (0 0) took the value away.
    if (property == AP_ACCELERATOR) gui_set_accelerator(index, gui_held_value(index, GS_ACCELERATOR), 0);
    // A list view's columns follow its titles and report, keeping their widths.
    if ((property == AP_COLTITLES || property == AP_REPORTINFO) && r[GREC_CLASS] == GC_LISTVIEW) listview_reset_columns(index);
    if (property == AP_IMAGELIST || property == AP_IMAGELISTOBJ) gui_apply_image_lists(index);
    // A renderer with its window takes a new page or address at once.
    if (r[GREC_CLASS] == GC_HTMLRENDERER && gui_object_hwnd(index)) {
        if (property == AP_HTML) html_set_html(index);
        if (property == AP_URL) html_set_url(index);
    }
    if (property == AP_ICON || property == AP_ICONOBJ) gui_set_window_icons(index);
    if (property == AP_CURSOR || property == AP_CURSOROBJ) gui_cursor_refresh(index);  // shown at once under the mouse
    if (property == AP_ICON || property == AP_ICONOBJ || property == AP_CURSOR || property == AP_CURSOROBJ ||
        property == AP_COLTITLES)
        apply_redraw(r);
    return 0;
}

// ImageIndex and SelImageIndex (from 0): a tree view is filled again, as it keeps each item's
// images; the other views ask for them when they next paint.
static int apply_item_images(Word index, uint8_t *r, int property) {
    apply_move_held(index, property == AP_IMAGEINDEX ? (int)GS_IMAGEINDEX : (int)APPLY_S_SELIMAGEINDEX);
    if (r[GREC_CLASS] == GC_TREEVIEW) textproc_dispatch(5, index);
    else if (r[GREC_CLASS] == GC_TOOLBUTTON || r[GREC_CLASS] == GC_COOLBAND || r[GREC_CLASS] == GC_TABBUTTON)
        gui_apply_image_indices(index);
    else apply_redraw(r);
    return 0;
}

// Value: an edit field shows it through its FieldType and Decimals; other objects keep it.
static int apply_value(Word index, uint8_t *, int) {
    if (gui_field_type(index) == GUI_FIELD_NONE) {
        apply_move_held(index, GS_VALUE);
        return 0;
    }
    LocalRoot value;
    roots_link(&value, *gui_stage_slot(GS_VALUE));
    *gui_stage_slot(GS_VALUE) = 0;
    // A Spinner with Items takes the value's place among them (none: its Value is cleared).
    if (gui_object_class(index) == GC_SPINNER && gui_held_value(index, GS_ITEMS)) spin_set_from_value(index, value.value);
    else gui_field_set_value(index, value.value);
    roots_unlink(&value);
    slot_release(&value.value);
    return 0;
}

// Decimals: the field shows its value again with them; a field inside a Grid has the grid repaint.
static int apply_decimals(Word index, uint8_t *, int) {
    if (gui_field_type(index) == GUI_FIELD_NONE) return 0;
    gui_field_set_decimals(index, gui_staging.decimals);
    uint8_t *p = gui_object_find(gui_parent_index(index));
    if (p && p[GREC_CLASS] == GC_GRID) apply_redraw(p);
    return 0;
}

// Note: kept; a command-link Button shows it (at most 1024 characters).
static int apply_note(Word index, uint8_t *, int) {
    apply_move_held(index, GS_NOTE);
    button_show_note(index);
    return 0;
}

// Redraw: 0 and 1 switch the window's redrawing off and on (the record keeps whether it is
// off); 2 switches it on and repaints the window, 3 the window and its children.
static int apply_redraw_switch(Word, uint8_t *r, int) {
    QwHwnd w = (QwHwnd)apply_window(r);
    if (!w) return 0;
    int32_t v = gui_staging.redraw;
    uint32_t o = gui_rec_u32(r, GREC_OPTIONS);
    gui_rec_set_u32(r, GREC_OPTIONS, v ? o & ~TEXTPROC_REDRAW_OFF : o | TEXTPROC_REDRAW_OFF);
    qw_send(w, WM_SETREDRAW, v != 0, 0);
    if (v >= 2) invalidate_window(w, nullptr, true);
    if (v >= 3) apply_repaint_tree(w);
    return 0;
}

// ---- Edit fields, list boxes and placement ----

// Messages to the control, whose model keeps the values (the getter reads them back there).
static int apply_edit_message(Word index, uint8_t *r, int property) {
    QwHwnd w = (QwHwnd)apply_window(r);
    const GuiPropStaging &s = gui_staging;
    if (property == AP_READONLY) {
        gui_set_readonly(index, (s.flags_b & 1) != 0);
        // The other edit-like controls (a RichEdit's) are told too.
        int cls = r[GREC_CLASS];
        bool told = cls == GC_BUTTON || cls == GC_EDIT || cls == GC_SPINNER || cls == GC_BUTTONEDIT;
        if (w && !told) qw_send(w, EM_SETREADONLY, gui_rec_u32(gui_object_get(index), GREC_OPTIONS) & 1, 0);
        return 0;
    }
    if (property == AP_COLUMNWIDTH && r[GREC_CLASS] == GC_LIST)  // kept for a window made again
        gui_rec_set_u32(r, GREC_COLUMN_WIDTH, (uint32_t)s.column_width);
    if (!w) return 0;
    switch (property) {
    case AP_MAXLENGTH: qw_send(w, EM_LIMITTEXT, (uint64_t)s.max_length, 0); break;
    case AP_PASSWORD: qw_send(w, EM_SETPASSWORDCHAR, s.password, 0); break;
    case AP_COLUMNWIDTH: qw_send(w, LB_SETCOLUMNWIDTH, (uint64_t)s.column_width, 0); break;
    default: return 0;
    }
    (void)index;
    invalidate_window(w, nullptr, true);
    return 0;
}

// Cue is kept with the field; both it and ShowCueWhenFocused send the banner again.
static int apply_cue(Word index, uint8_t *r, int property) {
    if (property == AP_CUE) apply_move_held(index, GS_ITEMS);
    else {
        uint32_t o = gui_rec_u32(r, GREC_OPTIONS);
        gui_rec_set_u32(r, GREC_OPTIONS, (o & ~0x80u) | (gui_staging.flags_b & 0x80));
    }
    QwHwnd w = (QwHwnd)apply_window(r);
    Word cue = gui_held_value(index, GS_ITEMS);
    if (!w || !ws_is_block(cue) || ws_kind(ws_ptr(cue)) != BK_SIMPLE) return 0;
    Word *a = ws_ptr(cue);
    std::u16string text;
    for (Word i = 0, n = ws_array_count(a); i < n && i < 255; i++) text.push_back((char16_t)char_at(a, (int64_t)i));
    qw_send(w, EM_SETCUEBANNER, (gui_rec_u32(r, GREC_OPTIONS) & 0x80) != 0, (int64_t)(intptr_t)text.c_str());
    return 0;
}

// Index: the control shows that item or line at its top (less the index origin); a Grid
// scrolls to show that cell (row, column) at its top left.
static int apply_index(Word index, uint8_t *r, int) {
    if (r[GREC_CLASS] == GC_FILEBOX) filebox_index_store(r, gui_staging.index_position - quad_io());
    if (r[GREC_CLASS] == GC_GRID) grid_scroll_to(index, gui_staging.index_pair[1], gui_staging.index_pair[0], 1, 0, 0, 0);
    if (r[GREC_CLASS] == GC_FILEBOX || r[GREC_CLASS] == GC_GRID) return 0;
    gui_apply_property(r, gui_staging.index_position - quad_io(), SP_INDEX);
    return 0;
}

static int apply_attach(Word, uint8_t *r, int) {
    if (!gui_kind_is_window(r[GREC_KIND]) || r[GREC_KIND] == GK_ROOT) return 0;
    memcpy(r + GREC_ATTACH, gui_staging.attach, 4);
    uint32_t codes;
    memcpy(&codes, gui_staging.attach, 4);
    if (uint64_t w = apply_window(r)) gui_record_attach(w, codes);
    return 0;
}

static int apply_tab_index(Word index, uint8_t *, int) {
    gui_link_child_at(index, (Word)(gui_staging.tab_index < 0 ? 0 : gui_staging.tab_index));
    return 0;
}

// ---- Colours and fonts ----

struct ApplyRepaintWalk {
    bool any;
};

// Every descendant window that keeps a default FCol or BCol follows its parent's colours.
static int apply_repaint_defaults(Word child, void *arg, Word *) {
    uint8_t *r = gui_object_find(child);
    if (!r) return 1;
    if (uint64_t w = apply_window(r); w && (gui_rec_u32(r, GREC_FCOL) == 0 || gui_rec_u32(r, GREC_BCOL) == 0))
        invalidate_window((QwHwnd)w, nullptr, true);
    gui_for_each_child(child, apply_repaint_defaults, arg);
    return 1;
}

static int apply_colour(Word index, uint8_t *r, int property) {
    if (r[GREC_KIND] == GK_GRAPHIC) return GUI_APPLIED_SHAPE;
    bool fore = property == AP_FCOL;
    if (r[GREC_KIND] == GC_SPLITTER) {  // a bar's colour, kept with the Splitter
        if (!fore) {
            uint32_t spec = gui_staging.bcol;
            memcpy(gui_color_spec_of(r, 0), &spec, 4);
            gui_apply_splitter_color(index);
        }
        return 0;
    }
    if (r[GREC_KIND] == GC_MENU || r[GREC_KIND] == GC_MENUITEM || r[GREC_KIND] == GC_SEPARATOR) {
        // An item's colours decide whether its menu is drawn by its owner.
        uint32_t spec = fore ? gui_staging.fcol : gui_staging.bcol;
        memcpy(gui_color_spec_of(r, fore), &spec, 4);
        menu_item_changed(index);
        return 0;
    }
    if (gui_kind_is_window(r[GREC_KIND]) && r[GREC_KIND] != GK_ROOT) {
        gui_rec_set_u32(r, fore ? GREC_FCOL : GREC_BCOL, fore ? gui_staging.fcol : gui_staging.bcol);
        if (r[GREC_CLASS] == GC_BUTTON && fore) {
            gui_button_style_update(index);
            r = gui_object_get(index);
        }
        if (uint64_t w = apply_window(r)) {
            qw_send((QwHwnd)w, APPLY_WM_COLOUR_CHANGED, fore ? 1 : 2, (int64_t)index);
            invalidate_window((QwHwnd)w, nullptr, true);
        }
        if (r[GREC_KIND] == GK_STATUSFIELD || r[GREC_KIND] == GK_TABBTN) gui_repaint_edge(index);
    }
    ApplyRepaintWalk walk{false};
    gui_for_each_child(index, apply_repaint_defaults, &walk);
    return 0;
}

// The staged FontObj becomes the object's and its font is set and passed down; a Font of one
// empty face (nothing staged) takes the object's own away, so that it shows its parent's again.
const int32_t APPLY_DISPID_AMBIENT_FONT = -703;
static int apply_font(Word index, uint8_t *r, int) {
    int cls = r[GREC_CLASS];
    if (cls == GC_MENU || cls == GC_MENUITEM) apply_refuse(EN_NONCE, APPLY_L_CLASS);
    Word *staged = gui_stage_slot(GS_FONT);
    if (ws_is_block(*staged)) {
        gui_set_fontobj(index, staged, 1);
    } else {
        gui_clear_fontobj(index);
    }
    // Hosted controls take the new font as their ambient one: the children's, every one's for
    // the Root's.
    int32_t dispid = APPLY_DISPID_AMBIENT_FONT;
    if (index == GUI_ROOT) {
        gui_for_each_object([](Word i, void *arg) { return ocx_notify_ambient(i, *static_cast<int32_t *>(arg)); }, &dispid);
    } else {
        gui_for_each_child(index, [](Word i, void *arg, Word *) { return ocx_notify_ambient(i, *static_cast<int32_t *>(arg)); },
                           &dispid);
    }
    r = gui_object_get(index);
    return r[GREC_KIND] == GK_GRAPHIC && grafx_is_drawn_class(cls) ? GUI_APPLIED_SHAPE : 0;
}

static int apply_font_field(Word, uint8_t *r, int property) {
    if (property == AP_PNAME && r[GREC_CLASS] != GC_FONT) apply_refuse(EN_NONCE, APPLY_L_CLASS);
    return GUI_APPLIED_FONT;
}

// ---- The table ----

struct ApplyRow {
    int property;
    GuiApplyBranch branch;
};
static const ApplyRow ApplyCommonRows[] = {
    {AP_CAPTION, apply_caption}, {AP_POSN_A, apply_posn_size}, {AP_SIZE_A, apply_posn_size}, {AP_PNAME, apply_font_field},
    {AP_ITEMS, apply_items}, {AP_ITEMS_SPIN, apply_items}, {AP_TEXT, apply_text}, {AP_POSN, apply_posn_size},
    {AP_SIZE, apply_posn_size}, {AP_STYLE, apply_style}, {AP_COORD, apply_coord}, {AP_COORD_PIXELS, apply_coord},
    {AP_ALIGN, apply_align}, {AP_STATE, apply_pushed_state}, {AP_DEFAULT, apply_pushed_state},
    {AP_CANCEL, apply_pushed_state}, {AP_CHECKED, apply_pushed_state}, {AP_BORDER, apply_border},
    {AP_JUSTIFY, apply_justify}, {AP_ACTIVE, apply_active}, {AP_VISIBLE, apply_visible}, {AP_EVENT, apply_events},
    {AP_ALLEVENTS, apply_events}, {AP_SELITEMS, apply_sel_items}, {AP_SELTEXT, apply_sel_text}, {AP_SIZEABLE, apply_sizeable},
    {AP_MOVEABLE, apply_sizeable}, {AP_FONT, apply_font}, {AP_FONTOBJ, apply_font}, {AP_FCOL, apply_colour},
    {AP_BCOL, apply_colour}, {AP_ONTOP, apply_on_top}, {AP_3D, apply_edge},
    {AP_EDGESTYLE, apply_edge}, {AP_TRANSLATE, apply_translate}, {AP_ACCEPTFILES, apply_accept_files},
    {AP_MASKCOL, apply_translucency}, {AP_ALPHABLEND, apply_translucency}, {AP_HANDLE, apply_nothing},
    {AP_AUTOBROWSE, apply_nothing}, {AP_YIELD, apply_yield}, {AP_MAXLENGTH, apply_edit_message}, {AP_PASSWORD, apply_edit_message},
    {AP_READONLY, apply_edit_message}, {AP_COLUMNWIDTH, apply_edit_message}, {AP_CUE, apply_cue},
    {AP_SHOWCUE, apply_cue}, {AP_INDEX, apply_index}, {AP_ATTACH, apply_attach}, {AP_TABINDEX, apply_tab_index},
    {AP_YRANGE, apply_ranges}, {AP_XRANGE, apply_ranges}, {AP_REDRAW, apply_redraw_switch},
    {AP_ITEMGROUPMETRICS, apply_nothing}, {AP_NOTE, apply_note},
    {AP_VALUE, apply_value}, {AP_DECIMALS, apply_decimals}, {AP_CHANGED, apply_changed},
    {AP_PAGEACTIVE, apply_page_active}, {AP_PAGEACTIVEOBJECT, apply_page_active}, {AP_SHOWCAPTIONS, apply_show_captions},
    {AP_IMAGEINDEX, apply_item_images}, {AP_SELIMAGEINDEX, apply_item_images},
};
// Refused by every live object.
static const int ApplyNonceTable[] = {0, 71, 86, 112, 144, 145, 146, 147, 148, 135, 136, 192, 205, 207, 210,
                                      219, 342, 371, 419, 420, 444, 305, 306, 311, 312};

static GuiApplyBranch ApplyBranchTable[GUI_APPLY_LAST + 2];
static bool apply_table_ready;

static void apply_table_init() {
    if (apply_table_ready) return;
    for (const ApplyRow &row : ApplyCommonRows) ApplyBranchTable[row.property] = row.branch;
    for (int p : {(int)AP_HEIGHT, 158, 159, 160, 161, 162, (int)AP_CHARSET}) ApplyBranchTable[p] = apply_font_field;
    for (const ApplyFlagRow &row : ApplyFlagTable) ApplyBranchTable[row.property] = apply_flag_row;
    for (const ApplyHeldRow &row : ApplyHeldTable) ApplyBranchTable[row.property] = apply_held;
    for (int p : {SYSDLG_P_DIRECTORY, SYSDLG_P_TARGET, SYSDLG_P_FILTERS}) ApplyBranchTable[p] = filebox_store_property;
    grid_apply_rows(ApplyBranchTable);
    apply_ctl_rows(ApplyBranchTable);
    calendar_apply_rows(ApplyBranchTable);
    btnedit_apply_rows(ApplyBranchTable);
    tab_apply_rows(ApplyBranchTable);
    lvtv_apply_rows(ApplyBranchTable);
    re_apply_rows(ApplyBranchTable);
    apply_table_ready = true;
}

static bool apply_refused_always(int property) {
    for (int p : ApplyNonceTable)
        if (p == property) return true;
    return false;
}

static const int APPLY_FP_FLAGS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

int gui_apply_properties(Word index, int property) {
    apply_table_init();
    std::feclearexcept(APPLY_FP_FLAGS);
    dec_take_status();
    uint8_t *r = gui_object_get(index);
    int kind = r[GREC_KIND], cls = index == GUI_ROOT ? (int)GC_ROOT : r[GREC_CLASS];
    if (kind == GK_ROOT && property >= 1 && property < GUI_MEMBER_FIRST &&
        !(property < GUI_PROPERTIES && (gui_prop_flags(property, GC_ROOT) & GPF_CHANGE)))
        apply_refuse(EN_DOMAIN, APPLY_L_ROOT);
    int bits = 0;
    uint8_t flags = property < GUI_PROPERTIES ? gui_prop_flags(property, cls) : 0;
    if (flags & GPF_WINDOW_STYLE) {
        if (!(flags & GPF_CHANGE)) apply_refuse(EN_DOMAIN, APPLY_L_STYLE);
        style_push(index, cls, gui_staging.ws_bits, gui_staging.ws_mask);
        gui_keep_style_words(index, gui_staging.ws_bits, gui_staging.ws_mask);  // for a re-creation
    } else if (cls == GC_PRINTER && kind != GK_ROOT && prn_is_property(property)) {
        prn_set_property(index, property);
    } else if (cls == GC_TCPSOCKET && tcp_is_property(property)) {
        tcp_apply_property(&tcp_staging, index, property);  // the first one validates the batch
    } else if (int list = export_list_kind_of(cls, property); list >= 0) {
        export_list_apply(index, list);  // compiled into the object's definitions
    } else {
        if (apply_refused_always(property)) apply_refuse(EN_NONCE, APPLY_L_REFUSED);
        GuiApplyBranch branch = property >= 0 && property <= GUI_APPLY_LAST + 1 ? ApplyBranchTable[property] : nullptr;
        if (!branch) apply_refuse(EN_DOMAIN, APPLY_L_NO_BRANCH);
        bits = branch(index, r, property);
    }
    bool raised = std::fetestexcept(APPLY_FP_FLAGS) != 0;
    raised |= dec_take_status() != 0;
    if (raised) {
        std::feclearexcept(APPLY_FP_FLAGS);
        apply_refuse(EN_DOMAIN, APPLY_L_EXCEPTION);
    }
    return bits;
}

void gui_finish_properties(Word index, int bits, bool update) {
    uint8_t *r = gui_object_find(index);
    // Any change of a drawn object's values makes its pixels be converted again.
    if (r && r[GREC_KIND] == GK_GRAPHIC && grafx_is_drawn_class(r[GREC_CLASS])) {
        grafx_release_pixel_cache(index);
        r = gui_object_find(index);
    }
    if (r && (bits & GUI_APPLIED_SHAPE) && r[GREC_KIND] == GK_GRAPHIC) {
        // The parent repainted whole (the old area and the new), the region measured again.
        uint8_t *p = gui_object_find(gui_parent_index(index));
        if (uint64_t w = apply_window(p)) invalidate_window((QwHwnd)w, nullptr, true);
        grafx_measure_object(index, nullptr, 1);
        r = gui_object_find(index);
    }
    if (r && r[GREC_KIND] == GK_GRAPHIC) {
        grafx_after_change(index, (bits & GUI_APPLIED_SHAPE) != 0);
        grafx_release_pixel_cache(index);  // the measuring's pixels: the next drawing makes its own
        r = gui_object_find(index);
    }
    if (r && r[GREC_CLASS] == GC_CLIPBOARD && r[GREC_KIND] != GK_ROOT) clip_batch_close();
    // A Font made again from what was given tells its users itself.
    bool font = r && r[GREC_CLASS] == GC_FONT && r[GREC_KIND] == GC_FONT;
    uint32_t font_error = font && (bits & GUI_APPLIED_FONT) ? err_guarded([&] { gui_font_apply_staged(index); }) : 0;
    const int cursor = 27;
    bool picture = r && (r[GREC_CLASS] == GC_BITMAP || r[GREC_CLASS] == GC_ICON || r[GREC_CLASS] == cursor) &&
                   r[GREC_KIND] != GK_ROOT;
    uint32_t no_picture = picture ? bmp_take_staged_arrays(index) : 0;
    slot_release(gui_staged_values());
    if (!font) gui_notify_resource_users(index, false);  // a changed picture, Icon or ImageList
    if (font_error) err_raise_again(font_error);  // a Font is no picture: nothing above raised since
    if (no_picture) apply_refuse(no_picture, APPLY_L_PICTURE);
    r = gui_object_find(index);
    if (!update || !r) return;
    const int html_renderer = 90;
    uint64_t w = apply_window(r);
    if (r[GREC_KIND] == GK_STATUSFIELD) w = apply_window(gui_object_find(gui_parent_index(index)));
    else if (r[GREC_CLASS] == html_renderer) w = 0;
    if (w) qw_update_window((QwHwnd)w);
}

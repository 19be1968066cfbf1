// Applying the properties of particular controls to a live object: timers, the ranges and steps
// of the range controls, track-bar ticks, tree-view lines and the drawing attributes of graphical
// objects (the dispatch and the shared branches are apply.cpp's).
//
// Branches: Timer Interval (stop and restart); Range, Thumb and PageSize (Range first, the maximum
// checked; a Form's or SubForm's own bars); Step; TrackBar ticks; TreeView HasLines, HasButtons and
// EditLabels (the style rewritten once); ListView View, AutoArrange and Wrap; Depth and Indents;
// SIPMode and SIPResize; HotKey and Rules; a ProgressBar's marquee Interval; Grid RowTitle3D and
// ColTitle3D; the Rows and Size (58) refusals; the calendars' MinDate and MaxDate (MinDate takes
// MaxDate with it, DOMAIN ERROR when the maximum is below the minimum), Today, FirstDay,
// MaxSelCount and MonthDelta kept (MCM_ messages to a Calendar); the empty DateTime refused without
// DTS_SHOWNONE; Rotate and RealSize kept; a frame's Dockable, DockShowCaption and UndocksToRoot
// (the docking word, private messages 2243, 5191, 5190, 5189); the Clipboard's formats and a
// RichEdit's RTFText; graphical drawing attributes (a drawn object's new arrays kept in its slots),
// DrawMode, RadiusMode.
#include "gui/props/apply.h"

#include <cstring>

#include "controls/calendar.h"
#include "controls/views/lvreport.h"
#include "gui/lists/richedit.h"
#include "gui/menus/menus.h"
#include "err.h"
#include "gui/windows/clipobj.h"
#include "controls/pictures/picobjects.h"
#include "gui/create/create.h"
#include "gui/geometry/relayout.h"
#include "gui/grafx/measure.h"
#include "gui/grafx/pictures.h"
#include "gui/props/calsel.h"
#include "gui/props/keptvals.h"
#include "gui/props/proprules.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/scalarprops.h"
#include "gui/props/setter.h"
#include "gui/windows/repaint.h"
#include "host/window/user.h"
#include "ide/colourbutton.h"
#include "session/pump.h"

enum ApplyCtlLine { APPLYCTL_L_THUMB = 401, APPLYCTL_L_PAGESIZE = 402, APPLYCTL_L_CLASS = 403, APPLYCTL_L_DATE = 404 };
enum ApplyCtlProperty {
    ACP_INTERVAL = 13, ACP_HASLINES = 90, ACP_HASBUTTONS = 91, ACP_EDITLABELS = 92, ACP_THUMB = 132,
    ACP_RANGE = 133, ACP_STEP = 134, ACP_TICKALIGN = 293, ACP_TICKSPACING = 294, ACP_SHOWTHUMB = 296,
    ACP_DRAWMODE = 343, ACP_RADIUSMODE = 344, ACP_PAGESIZE = 436, ACP_VIEW = 84, ACP_DEPTH = 88, ACP_INDENTS = 89,
    ACP_SIPMODE = 149, ACP_SIPRESIZE = 150, ACP_HOTKEY = 390, ACP_RULES = 391, ACP_CURRENTCOLOR = 23, ACP_DEFAULTMODIFIER = 392,
    ACP_PB_INTERVAL = 424, ACP_ROWS = 61, ACP_AUTOARRANGE = 85, ACP_WRAP = 87, ACP_ROWTITLE3D = 266,
    ACP_COLTITLE3D = 267, ACP_IMAGE_SIZE = 58, ACP_KEEPBITS = 57, ACP_CLIP_TEXT = 183, ACP_CLIP_ARRAY = 191, ACP_RTFTEXT = 227,
    ACP_FIRSTDAY = 117, ACP_MAXSELCOUNT = 118, ACP_SELDATE = 119, ACP_DATETIME = 120, ACP_MINDATE = 121, ACP_MAXDATE = 122,
    ACP_TODAY = 124, ACP_MONTHDELTA = 128, ACP_ROTATE = 162, ACP_REALSIZE = 60, ACP_DOCKABLE = 378,
    ACP_DOCKSHOWCAPTION = 380, ACP_UNDOCKSTOROOT = 382, ACP_ICONPOSN = 289, ACP_LIMITS = 138, ACP_SELRANGE = 141,
};
// Docking: the mode (bits 20-23: 0 Never, 1 Always, 2 Disabled) and what the frame is told.
const uint32_t APPLYCTL_DOCKABLE = 0xF00000;
const int APPLYCTL_DOCKABLE_SHIFT = 20, APPLYCTL_DOCK_DISABLED = 2;
const uint32_t APPLYCTL_WM_DOCK_ON = 2243, APPLYCTL_WM_DOCK_ENABLE = 5191, APPLYCTL_WM_DOCK_OFF = 5190,
               APPLYCTL_WM_DOCK_CAPTION = 5189;
const uint32_t APPLYCTL_MCM_SETMAXSELCOUNT = 0x1004, APPLYCTL_MCM_SETFIRSTDAYOFWEEK = 0x100F,
               APPLYCTL_MCM_SETMONTHDELTA = 0x1014;
const int64_t APPLYCTL_DTS_SHOWNONE = 0x2;
const int32_t APPLYCTL_EMPTY_DATE = 2147483647;
const int APPLYCTL_RTF_RICHEDIT_SLOT = 2;
const int APPLYCTL_FCOL_ITEMS = 29, APPLYCTL_BCOL_ITEMS = 30, APPLYCTL_LSTYLE = 34, APPLYCTL_BITMAP = 167,
          APPLYCTL_PICTURE = 168;
const int APPLYCTL_TREEVIEW = 50, APPLYCTL_LISTVIEW = 51;
const int APPLYCTL_DEPTH_SLOT = 3, APPLYCTL_INDENTS_SLOT = 57;  // the staged items of Depth and Indents
const uint32_t APPLYCTL_VIEW_BITS = 0x3C000, APPLYCTL_SIPMODE_BITS = 0xC00, APPLYCTL_SIPRESIZE_BIT = 0x1000;
const uint32_t APPLYCTL_HKM_SETHOTKEY = WM_USER + 1, APPLYCTL_HKM_SETRULES = WM_USER + 3,
               APPLYCTL_PBM_SETMARQUEE = WM_USER + 10;
const int64_t APPLYCTL_LVS_NOLABELWRAP = 0x80, APPLYCTL_LVS_AUTOARRANGE = 0x100,
              APPLYCTL_LVS_NOCOLUMNHEADER = 0x4000, APPLYCTL_LVS_NOSORTHEADER = 0x8000;
const int APPLYCTL_STYLE_SIMPLE = 9;
const uint32_t APPLYCTL_HASLINES = 0x180, APPLYCTL_HASBUTTONS = 0x20, APPLYCTL_EDITLABELS = 0x200,
               APPLYCTL_SHOWTHUMB = 0x20, APPLYCTL_RADIUSMODE = 0x180;
const int64_t APPLYCTL_TVS_HASBUTTONS = 0x1, APPLYCTL_TVS_HASLINES = 0x2, APPLYCTL_TVS_LINESATROOT = 0x4,
              APPLYCTL_TVS_EDITLABELS = 0x8;

// ---- Timers ----

// The Timer stops or, for a nonzero interval, runs at it.
static int applyctl_interval(Word index, uint8_t *r, int) {
    if (r[GREC_CLASS] != GC_TIMER) return 0;
    timer_object_set(index, gui_staging.interval);
    return 0;
}

// ---- Ranges ----

static bool applyctl_is_bar(int cls) { return cls == GC_SCROLL || cls == GC_TRACKBAR || cls == GC_PROGRESSBAR; }

// A Form's or SubForm's own scroll bars: the first number is the vertical bar's, the second the
// horizontal bar's.
static bool applyctl_is_form(int cls) { return cls == GC_FORM || cls == GC_SUBFORM; }

static int32_t applyctl_bar_max(QwHwnd w, int32_t bar) {
    QwScrollInfo si{SIF_RANGE, 0, 0, 0, 0, 0};
    return qw_get_scroll_info(w, bar, &si) ? si.max : 0;
}

static void applyctl_form_bars(uint8_t *r, uint32_t mask, int32_t vertical, int32_t horizontal) {
    // Kept in the frame's scroll state (page, position, maximum of each bar) for a window made again.
    if (int32_t *state = gui_frame_scroll_state((Word)gui_rec_index(r))) {
        int at = mask == SIF_PAGE ? 0 : mask == SIF_POS ? 1 : 2;
        state[at] = horizontal;
        state[3 + at] = vertical;
    }
    QwHwnd w = (QwHwnd)apply_window(r);
    if (!w) return;
    const int32_t bars[2] = {SB_VERT, SB_HORZ}, values[2] = {vertical, horizontal};
    for (int i = 0; i < 2; i++) {
        QwScrollInfo si{mask, 1, values[i], (uint32_t)values[i], values[i], 0};
        qw_set_scroll_info(w, bars[i], &si, true);
    }
}

static int applyctl_range(Word, uint8_t *r, int) {
    if (applyctl_is_bar(r[GREC_CLASS])) gui_apply_property(r, gui_staging.scroll[0], SP_RANGE);
    else if (applyctl_is_form(r[GREC_CLASS])) applyctl_form_bars(r, SIF_RANGE, gui_staging.scroll[0], gui_staging.scroll[6]);
    return 0;
}

// Thumb or PageSize of a Form: DOMAIN ERROR unless each number fits its bar's range (a thumb
// from 1).
static void applyctl_form_check(uint8_t *r, int32_t vertical, int32_t horizontal, int32_t low, int line) {
    QwHwnd w = (QwHwnd)apply_window(r);
    if (!w) return;
    if (vertical < low || vertical > applyctl_bar_max(w, SB_VERT) || horizontal < low ||
        horizontal > applyctl_bar_max(w, SB_HORZ))
        apply_refuse(EN_DOMAIN, line);
}

// Range given with Thumb or PageSize is applied first, and not again; answers the object's
// record found again, as applying it can move the record.
static uint8_t *applyctl_range_first(Word index, uint8_t *r) {
    if (!GivenPropertyFlags[ACP_RANGE]) return r;
    applyctl_range(0, r, ACP_RANGE);
    GivenPropertyFlags[ACP_RANGE] = 0;
    return gui_object_get(index);
}

static int applyctl_thumb(Word index, uint8_t *r, int) {
    int cls = r[GREC_CLASS];
    if (applyctl_is_form(cls)) {
        r = applyctl_range_first(index, r);
        applyctl_form_check(r, gui_staging.scroll[3], gui_staging.scroll[9], 1, APPLYCTL_L_THUMB);
        applyctl_form_bars(r, SIF_POS, gui_staging.scroll[3], gui_staging.scroll[9]);
        return 0;
    }
    if (cls == GC_UPDOWN || cls == GC_SPINNER) gui_keep_range((Word)gui_rec_index(r), ACP_THUMB);
    if (!applyctl_is_bar(cls)) return 0;
    r = applyctl_range_first(index, r);
    int32_t thumb = gui_staging.scroll[3];
    if (cls != GC_PROGRESSBAR && thumb > gui_get_scalar_property(r, SP_RANGE)) apply_refuse(EN_DOMAIN, APPLYCTL_L_THUMB);
    gui_apply_property(r, thumb, SP_THUMB);
    return 0;
}

static int applyctl_page_size(Word index, uint8_t *r, int) {
    if (applyctl_is_form(r[GREC_CLASS])) {
        r = applyctl_range_first(index, r);
        applyctl_form_check(r, gui_staging.scroll[4], gui_staging.scroll[10], 0, APPLYCTL_L_PAGESIZE);
        applyctl_form_bars(r, SIF_PAGE, gui_staging.scroll[4], gui_staging.scroll[10]);
        return 0;
    }
    if (r[GREC_CLASS] != GC_SCROLL) return 0;
    r = applyctl_range_first(index, r);
    int32_t page = gui_staging.scroll[4];
    if (page > gui_get_scalar_property(r, SP_RANGE)) apply_refuse(EN_DOMAIN, APPLYCTL_L_PAGESIZE);
    gui_apply_property(r, page, SP_PAGESIZE);
    return 0;
}

// Step: a Scroll's or TrackBar's two steps; a Form's or SubForm's four (both of each bar); a
// Locator's grid.
void gui_locator_store_steps(uint8_t *r) {
    for (int i = 0; i < 2; i++) {
        double v = gui_staging.scroll[1 + i];
        std::memcpy(r + GREC_LOCATOR_STEPS + 8 * i, &v, sizeof v);
    }
}

static int applyctl_step(Word index, uint8_t *r, int) {
    if (applyctl_is_form(r[GREC_CLASS])) gui_keep_form_steps(index);
    else if (r[GREC_CLASS] == GC_LOCATOR) gui_locator_store_steps(r);
    else gui_keep_range(index, ACP_STEP);
    return 0;
}

// Limits and SelRange of the range controls: kept in the range record and pushed.
static int applyctl_limits(Word index, uint8_t *, int property) {
    gui_keep_range(index, property);
    return 0;
}

static int applyctl_ticks(Word, uint8_t *r, int property) {
    if (r[GREC_CLASS] != GC_TRACKBAR) return 0;
    if (property == ACP_TICKALIGN) gui_apply_property(r, gui_staging.align, SP_TICKALIGN);
    else if (property == ACP_TICKSPACING) gui_apply_property(r, gui_staging.tick_spacing, SP_TICKSPACING);
    else gui_apply_property(r, (gui_staging.flags & APPLYCTL_SHOWTHUMB) != 0, SP_SHOWTHUMB);
    return 0;
}

// ---- Tree views ----

// HasLines, HasButtons and EditLabels: the record takes the bits; the window's style is rewritten
// once, by the highest-numbered of the three that was given.
static int tv_apply_styles(Word, uint8_t *r, int property) {
    uint32_t mask = property == ACP_HASLINES ? APPLYCTL_HASLINES : property == ACP_HASBUTTONS ? APPLYCTL_HASBUTTONS
                                                                                             : APPLYCTL_EDITLABELS;
    apply_flag_bits(r, mask);
    if (r[GREC_CLASS] != APPLYCTL_TREEVIEW) return 0;
    for (int p = property + 1; p <= ACP_EDITLABELS; p++)
        if (GivenPropertyFlags[p]) return 0;
    uint64_t w = apply_window(r);
    if (!w) return 0;
    uint32_t f = gui_rec_flags(r);
    uint32_t lines = (f & APPLYCTL_HASLINES) >> 7;
    int64_t style = qw_get_window_long((QwHwnd)w, GWL_STYLE) &
                    ~(APPLYCTL_TVS_HASBUTTONS | APPLYCTL_TVS_HASLINES | APPLYCTL_TVS_LINESATROOT | APPLYCTL_TVS_EDITLABELS);
    if (lines) style |= APPLYCTL_TVS_HASLINES;
    if (lines >= 2) style |= APPLYCTL_TVS_LINESATROOT;
    if (f & APPLYCTL_HASBUTTONS) style |= APPLYCTL_TVS_HASBUTTONS;
    if (f & APPLYCTL_EDITLABELS) style |= APPLYCTL_TVS_EDITLABELS;
    qw_set_window_long((QwHwnd)w, GWL_STYLE, style);
    invalidate_window((QwHwnd)w, nullptr, true);
    return 0;
}

// ---- Style-word switches, list views, hot keys, marquees ----

// The record's style word takes the bits of flag word B under mask.
static void applyctl_style_word(uint8_t *r, uint32_t mask) {
    uint32_t o = gui_rec_u32(r, GREC_OPTIONS);
    gui_rec_set_u32(r, GREC_OPTIONS, (o & ~mask) | (gui_staging.flags_b & mask));
}

static int applyctl_sip(Word, uint8_t *r, int property) {
    applyctl_style_word(r, property == ACP_SIPMODE ? APPLYCTL_SIPMODE_BITS : APPLYCTL_SIPRESIZE_BIT);
    return 0;
}

// View: the record's style word, then the window's view (lv_apply_view).
static int applyctl_view(Word index, uint8_t *r, int) {
    applyctl_style_word(r, APPLYCTL_VIEW_BITS);
    lv_apply_view(index);
    return 0;
}

// Depth and Indents are kept, and the items pushed again with them.
static int applyctl_depth(Word index, uint8_t *, int property) {
    apply_move_held(index, property == ACP_DEPTH ? APPLYCTL_DEPTH_SLOT : APPLYCTL_INDENTS_SLOT);
    if (property == ACP_INDENTS || !GivenPropertyFlags[ACP_INDENTS]) textproc_dispatch(5, index);
    return 0;
}

// A ColorButton's CurrentColor: kept in the record and shown by its button.
static int applyctl_current_colour(Word, uint8_t *r, int) {
    gui_rec_set_u32(r, GREC_HSCROLL, (uint32_t)gui_staging.hscroll);
    colour_button_set_colour((QwHwnd)apply_window(r), (QwColor)gui_staging.hscroll);
    return 0;
}

static int applyctl_hot_key(Word, uint8_t *r, int property) {
    const int32_t *v = gui_staging.scroll;
    // Kept in the record for a window made again.
    if (property == ACP_HOTKEY) {
        gui_rec_set_u32(r, GREC_HOTKEY_FIELDS, (uint32_t)v[1]);
        gui_rec_set_u32(r, GREC_HOTKEY_FIELDS + 4, (uint32_t)v[2]);
    } else {
        gui_rec_set_u32(r, GREC_HOTKEY_FIELDS + 8, (uint32_t)v[3]);
        gui_rec_set_u32(r, GREC_HOTKEY_FIELDS + 12, (uint32_t)v[5]);
    }
    QwHwnd w = (QwHwnd)apply_window(r);
    if (!w) return 0;
    if (property == ACP_HOTKEY) qw_send(w, APPLYCTL_HKM_SETHOTKEY, (uint64_t)((v[1] & 0xFF) | (v[2] & 0xFF) << 8), 0);
    else qw_send(w, APPLYCTL_HKM_SETRULES, (uint64_t)v[3], v[5]);
    return 0;
}

// A ProgressBar's marquee runs with the interval, or stops for a negative one.
static int applyctl_marquee(Word, uint8_t *r, int) {
    QwHwnd w = (QwHwnd)apply_window(r);
    int32_t ms = gui_staging.scroll[2];
    if (w && r[GREC_CLASS] == GC_PROGRESSBAR) qw_send(w, APPLYCTL_PBM_SETMARQUEE, ms >= 0, ms < 0 ? 0 : ms);
    return 0;
}

// AutoArrange and Wrap of a ListView: the record's bits, then the window style rewritten from them.
static int lv_apply_styles(Word, uint8_t *r, int) {
    if (r[GREC_CLASS] != APPLYCTL_LISTVIEW) apply_refuse(EN_NONCE, APPLYCTL_L_CLASS);
    apply_flag_bits(r, 0x180 | 0x400 | 0x800 | 0x1000);
    QwHwnd w = (QwHwnd)apply_window(r);
    if (!w) return 0;
    uint32_t f = gui_rec_flags(r);
    int64_t style = qw_get_window_long(w, GWL_STYLE) & ~(APPLYCTL_LVS_NOLABELWRAP | APPLYCTL_LVS_AUTOARRANGE |
                                                         APPLYCTL_LVS_NOCOLUMNHEADER | APPLYCTL_LVS_NOSORTHEADER);
    if (f & 0x1000) style |= APPLYCTL_LVS_AUTOARRANGE;
    if (!(f & 0x400)) style |= APPLYCTL_LVS_NOLABELWRAP;
    if (!(f & 0x800)) style |= APPLYCTL_LVS_NOCOLUMNHEADER;
    if (!(f & 0x180)) style |= APPLYCTL_LVS_NOSORTHEADER;
    qw_set_window_long(w, GWL_STYLE, style);
    invalidate_window(w, nullptr, true);
    return 0;
}

// RowTitle3D and ColTitle3D of a Grid: the record's bits; the titles are repainted.
static int applyctl_title_3d(Word, uint8_t *r, int property) {
    if (r[GREC_CLASS] != GC_GRID) apply_refuse(EN_NONCE, APPLYCTL_L_CLASS);
    apply_flag_bits(r, property == ACP_ROWTITLE3D ? 0x200u : 0x180u);
    if (uint64_t w = apply_window(r)) invalidate_window((QwHwnd)w, nullptr, true);
    return 0;
}

// Rows: a Combo whose list is always shown has no drop-down height to set; a drop-down one
// sizes its list for them.
static int applyctl_rows(Word index, uint8_t *r, int) {
    int cls = r[GREC_CLASS];
    if (cls != GC_COMBO && cls != GC_COMBOEX) return 0;
    if (r[GREC_STYLE] == APPLYCTL_STYLE_SIMPLE) apply_refuse(EN_NONCE, APPLYCTL_L_CLASS);
    gui_set_combo_rows(index, gui_staging.rows);
    return 0;
}

// Size (58): an Icon or ToolControl cannot be resized; a Bitmap's picture is resampled (LIMIT
// ERROR when it cannot be); a Metafile or ImageList keeps the size. Their users redraw.
static int applyctl_image_size(Word index, uint8_t *r, int) {
    int cls = r[GREC_CLASS];
    if (cls == GC_ICON || cls == GC_TOOLCONTROL) apply_refuse(EN_NONCE, APPLYCTL_L_CLASS);
    if (cls != GC_BITMAP && cls != GC_METAFILE && cls != GC_IMAGELIST) apply_refuse(EN_DOMAIN, APPLYCTL_L_CLASS);
    if (cls == GC_BITMAP) {
        if (!bmp_resize(index, gui_staging.scroll[1], gui_staging.scroll[2])) apply_refuse(EN_LIMIT, APPLYCTL_L_CLASS);
    } else {
        gui_keep_image_size(index);
    }
    return 0;
}

// KeepBits: a picture's arrays derived and kept, or dropped, when the setting changes.
static int applyctl_keep_bits(Word index, uint8_t *r, int) {
    bool was = gui_rec_flags(r) & GF_KEEPBITS;
    apply_flag_bits(r, GF_KEEPBITS);
    if (was != ((gui_rec_flags(r) & GF_KEEPBITS) != 0)) bmp_keepbits_update(index);
    return 0;
}

// ---- Calendars, fonts and metafiles: the kept numbers ----

static bool applyctl_is_calendar(int cls) { return cls == GC_CALENDAR || cls == GC_DATETIMEPICKER; }

static void applyctl_calendar_send(uint8_t *r, uint32_t message, int64_t value) {
    QwHwnd w = (QwHwnd)apply_window(r);
    if (w && r[GREC_CLASS] == GC_CALENDAR) qw_send(w, message, 0, value);
}

// MinDate takes a given MaxDate with it (which then does nothing); a bound not given keeps the
// kept one; the maximum may not lie below the minimum.
static int applyctl_date_range(Word index, uint8_t *r, int property) {
    if (!applyctl_is_calendar(r[GREC_CLASS])) return 0;
    if (property == ACP_MAXDATE && GivenPropertyFlags[ACP_MINDATE]) return 0;
    double low = GivenPropertyFlags[ACP_MINDATE] ? gui_staging.min_date : gui_kept(index, KEPT_MINDATE);
    double high = GivenPropertyFlags[ACP_MAXDATE] ? gui_staging.max_date : gui_kept(index, KEPT_MAXDATE);
    if (low != GUI_KEPT_NONE && high != GUI_KEPT_NONE && high < low) apply_refuse(EN_DOMAIN, APPLYCTL_L_DATE);
    gui_kept_set(index, KEPT_MINDATE, low);
    gui_kept_set(index, KEPT_MAXDATE, high);
    cal_apply_range(index);
    return 0;
}

// The other calendar numbers are kept and those with a message sent to a month calendar.
static int applyctl_calendar(Word index, uint8_t *r, int property) {
    if (!applyctl_is_calendar(r[GREC_CLASS])) return 0;
    const int32_t *v = gui_staging.scroll;
    switch (property) {
    case ACP_FIRSTDAY:
        gui_kept_set(index, KEPT_FIRSTDAY, v[1]);
        applyctl_calendar_send(r, APPLYCTL_MCM_SETFIRSTDAYOFWEEK, v[1]);
        break;
    case ACP_MAXSELCOUNT:
        gui_kept_set(index, KEPT_MAXSELCOUNT, v[2]);
        applyctl_calendar_send(r, APPLYCTL_MCM_SETMAXSELCOUNT, v[2]);
        break;
    case ACP_TODAY:
        gui_kept_set(index, KEPT_TODAY, v[6] == GUI_DATE_NOT_GIVEN ? GUI_KEPT_NONE : v[6]);
        cal_apply_today(index);
        break;
    default:  // MonthDelta
        if (gui_kept(index, KEPT_MONTHDELTA) == (v[7] == GUI_DATE_NOT_GIVEN ? GUI_KEPT_NONE : v[7])) break;
        gui_kept_set(index, KEPT_MONTHDELTA, v[7] == GUI_DATE_NOT_GIVEN ? GUI_KEPT_NONE : v[7]);
        applyctl_calendar_send(r, APPLYCTL_MCM_SETMONTHDELTA, v[7] == GUI_DATE_NOT_GIVEN ? 0 : v[7]);
        break;
    }
    return 0;
}

// SelDate of a Calendar: checked against its style, kept in the record and sent.
static int applyctl_sel_date(Word, uint8_t *r, int) {
    if (r[GREC_CLASS] != GC_CALENDAR) return 0;
    cal_check_seldate(r[GREC_STYLE], gui_staging.scroll[3], gui_staging.scroll[5]);
    cal_set_selection(r, gui_staging.scroll[3], gui_staging.scroll[5]);
    return 0;
}

// DateTime: the empty date needs a picker that can show none; the picker keeps and shows it.
static int applyctl_date_time(Word index, uint8_t *r, int) {
    QwHwnd w = (QwHwnd)apply_window(r);
    bool empty = gui_staging.date_time[0] == APPLYCTL_EMPTY_DATE && gui_staging.date_time[1] == APPLYCTL_EMPTY_DATE;
    if (empty && r[GREC_CLASS] == GC_DATETIMEPICKER && !(w && (qw_get_window_long(w, GWL_STYLE) & APPLYCTL_DTS_SHOWNONE)))
        apply_refuse(EN_DOMAIN, APPLYCTL_L_DATE);
    if (r[GREC_CLASS] == GC_DATETIMEPICKER) dtp_set_value(index, gui_staging.date_time[0], gui_staging.date_time[1]);
    return 0;
}

// Rotate is kept for ⎕WG; the Font re-creates its font in the finishing step.
static int applyctl_rotate(Word index, uint8_t *r, int) {
    gui_kept_set(index, KEPT_ROTATE, gui_staging.rotate);
    return r[GREC_KIND] == GK_GRAPHIC && r[GREC_CLASS] != GC_FONT ? GUI_APPLIED_SHAPE : GUI_APPLIED_FONT;
}

static int applyctl_icon_posn(Word index, uint8_t *r, int) {
    if (apply_window(r)) gui_keep_icon_posn(index);
    return 0;
}

static int applyctl_real_size(Word index, uint8_t *, int) {
    gui_kept_set(index, KEPT_REALSIZE_H, gui_staging.real_size[0]);
    gui_kept_set(index, KEPT_REALSIZE_W, gui_staging.real_size[1]);
    return 0;
}

// ---- Docking ----

static bool applyctl_is_frame(int cls) {
    return cls == GC_FORM || cls == GC_SUBFORM || cls == GC_ACTIVEXCONTROL || cls == GC_HTMLRENDERER;
}

// Dockable, DockShowCaption and UndocksToRoot: the frame's docking word takes the staged bits;
// its window hears of a changed mode and of the caption switch.
static int applyctl_docking(Word, uint8_t *r, int property) {
    if (!applyctl_is_frame(r[GREC_CLASS])) return 0;
    uint32_t old = gui_rec_u32(r, GREC_DOCK_FLAGS), staged = gui_staging.docking;
    uint32_t mask = property == ACP_DOCKABLE ? APPLYCTL_DOCKABLE : property == ACP_DOCKSHOWCAPTION ? GDK_SHOW_CAPTION
                                                                                                : GDK_UNDOCKS_TO_ROOT;
    gui_rec_set_u32(r, GREC_DOCK_FLAGS, (old & ~mask) | (staged & mask));
    QwHwnd w = (QwHwnd)apply_window(r);
    if (!w) return 0;
    if (property == ACP_DOCKSHOWCAPTION) {
        qw_send(w, APPLYCTL_WM_DOCK_CAPTION, 0, (staged & GDK_SHOW_CAPTION) != 0);
    } else if (property == ACP_DOCKABLE) {
        uint32_t was = (old & mask) >> APPLYCTL_DOCKABLE_SHIFT, mode = (staged & mask) >> APPLYCTL_DOCKABLE_SHIFT;
        if (mode == was) return 0;
        if (!mode) {
            qw_send(w, APPLYCTL_WM_DOCK_OFF, 0, 0);
            return 0;
        }
        if (!was) qw_send(w, APPLYCTL_WM_DOCK_ON, 0, 0);
        qw_send(w, APPLYCTL_WM_DOCK_ENABLE, 0, mode != APPLYCTL_DOCK_DISABLED);
    }
    return 0;
}

// ---- The Clipboard ----

// Text ... Array and RTFText of the Clipboard go to the clipboard, opened and emptied by the first
// of them in the batch; a RichEdit's RTFText is kept and streamed into the control.
static int applyctl_clipboard(Word index, uint8_t *r, int property) {
    if (r[GREC_CLASS] == GC_CLIPBOARD) clip_write_staged(property);
    else if (property == ACP_RTFTEXT && r[GREC_CLASS] == GC_RICHEDIT) {
        apply_move_held(index, APPLYCTL_RTF_RICHEDIT_SLOT);
        re_set_rtf(index);
    }
    else apply_refuse(EN_DOMAIN, APPLYCTL_L_CLASS);
    return 0;
}

// ---- Graphical objects ----

// A drawn object's new values replace its own; they take effect when the finishing step measures
// and repaints it. A Bitmap's, Icon's or Cursor's arrays are taken by the finishing step itself.
static int applyctl_shape(Word index, uint8_t *r, int property) {
    int slot = graphic_stored_slot(property);
    if (grafx_is_drawn_class(r[GREC_CLASS]) && slot >= 0 && ws_is_block(*gui_stage_slot(slot))) apply_move_held(index, slot);
    return GUI_APPLIED_SHAPE;
}

// FCol and BCol as colour arrays: a Grid keeps them and repaints its cells; a drawn object as its
// other drawing values.
static int applyctl_colour_items(Word index, uint8_t *r, int property) {
    if (r[GREC_KIND] == GK_GRAPHIC) return applyctl_shape(index, r, property);
    if (r[GREC_CLASS] != GC_GRID) apply_refuse(EN_DOMAIN, APPLYCTL_L_CLASS);
    apply_move_held(index, property == APPLYCTL_FCOL_ITEMS ? GS_FCOL : GS_BCOL_GRID);
    r = gui_object_get(index);  // the move may have made the held vector
    if (uint64_t w = apply_window(r)) qw_invalidate_rect((QwHwnd)w, nullptr, property == APPLYCTL_BCOL_ITEMS);
    return 0;
}

// LStyle: a Locator keeps its style number; a drawn object its array.
static int applyctl_line_style(Word index, uint8_t *r, int property) {
    if (r[GREC_CLASS] == GC_LOCATOR) {
        gui_keep_locator_style(index);
        return 0;
    }
    if (r[GREC_KIND] != GK_GRAPHIC) apply_refuse(EN_DOMAIN, APPLYCTL_L_CLASS);
    return applyctl_shape(index, r, property);
}

// Bitmap and Picture: an Image's list of pictures is one of its drawing values; another object
// takes the picture with its mode (a Button without its own colours is drawn by its owner while
// it has one) and repaints.
static int applyctl_picture(Word index, uint8_t *r, int property) {
    if (r[GREC_KIND] == GK_GRAPHIC) return applyctl_shape(index, r, property);
    apply_move_held(index, GS_PICTURE);
    if (r[GREC_CLASS] == GC_MENUITEM) {  // an item with a picture is drawn by its owner
        menu_item_changed(index);
        return 0;
    }
    r = gui_object_get(index);  // the move may have made the held vector
    if (gui_staging.picture_mode >= 0)
        gui_rec_set_u32(r, GREC_OPTIONS, gui_opt_with_picture_mode(gui_rec_u32(r, GREC_OPTIONS), gui_staging.picture_mode));
    gui_button_style_update(index);
    r = gui_object_get(index);
    // A window is repainted with its background erased; a StatusField at once.
    if (r[GREC_KIND] == GK_STATUSFIELD) gui_repaint_window(index, true, true);
    else if (uint64_t w = apply_window(r)) qw_invalidate_rect((QwHwnd)w, nullptr, true);
    return 0;
}

// DrawMode: the raster operation kept for ⎕WG; a drawn object repaints with it.
static int applyctl_draw_mode(Word index, uint8_t *r, int) {
    gui_keep_draw_mode(index);
    return r[GREC_KIND] == GK_GRAPHIC ? GUI_APPLIED_SHAPE : 0;
}

static int applyctl_radius_mode(Word, uint8_t *r, int) {
    apply_flag_bits(r, APPLYCTL_RADIUSMODE);
    return r[GREC_KIND] == GK_GRAPHIC ? GUI_APPLIED_SHAPE : 0;
}

void apply_ctl_rows(GuiApplyBranch *table) {
    static const struct {
        int property;
        GuiApplyBranch branch;
    } rows[] = {
        {ACP_INTERVAL, applyctl_interval}, {ACP_HASLINES, tv_apply_styles}, {ACP_HASBUTTONS, tv_apply_styles},
        {ACP_EDITLABELS, tv_apply_styles}, {ACP_THUMB, applyctl_thumb}, {ACP_RANGE, applyctl_range},
        {ACP_STEP, applyctl_step}, {ACP_LIMITS, applyctl_limits}, {ACP_SELRANGE, applyctl_limits}, {ACP_TICKALIGN, applyctl_ticks}, {ACP_TICKSPACING, applyctl_ticks},
        {ACP_SHOWTHUMB, applyctl_ticks}, {ACP_PAGESIZE, applyctl_page_size}, {ACP_DRAWMODE, applyctl_draw_mode},
        {ACP_RADIUSMODE, applyctl_radius_mode}, {ACP_SIPMODE, applyctl_sip}, {ACP_SIPRESIZE, applyctl_sip},
        {ACP_VIEW, applyctl_view}, {ACP_DEPTH, applyctl_depth}, {ACP_INDENTS, applyctl_depth},
        {ACP_CURRENTCOLOR, applyctl_current_colour}, {ACP_HOTKEY, applyctl_hot_key}, {ACP_RULES, applyctl_hot_key}, {ACP_DEFAULTMODIFIER, applyctl_hot_key},
        {ACP_PB_INTERVAL, applyctl_marquee}, {ACP_AUTOARRANGE, lv_apply_styles}, {ACP_WRAP, lv_apply_styles},
        {ACP_ROWTITLE3D, applyctl_title_3d}, {ACP_COLTITLE3D, applyctl_title_3d}, {ACP_ROWS, applyctl_rows},
        {ACP_IMAGE_SIZE, applyctl_image_size}, {ACP_KEEPBITS, applyctl_keep_bits}, {ACP_RTFTEXT, applyctl_clipboard},
        {ACP_MINDATE, applyctl_date_range}, {ACP_MAXDATE, applyctl_date_range}, {ACP_FIRSTDAY, applyctl_calendar},
        {ACP_MAXSELCOUNT, applyctl_calendar}, {ACP_SELDATE, applyctl_sel_date}, {ACP_TODAY, applyctl_calendar}, {ACP_MONTHDELTA, applyctl_calendar},
        {ACP_DATETIME, applyctl_date_time}, {ACP_ROTATE, applyctl_rotate}, {ACP_REALSIZE, applyctl_real_size}, {ACP_ICONPOSN, applyctl_icon_posn},
        {ACP_DOCKABLE, applyctl_docking}, {ACP_DOCKSHOWCAPTION, applyctl_docking}, {ACP_UNDOCKSTOROOT, applyctl_docking},
        {APPLYCTL_FCOL_ITEMS, applyctl_colour_items}, {APPLYCTL_BCOL_ITEMS, applyctl_colour_items},
        {APPLYCTL_LSTYLE, applyctl_line_style}, {APPLYCTL_BITMAP, applyctl_picture}, {APPLYCTL_PICTURE, applyctl_picture},
    };
    for (const auto &row : rows) table[row.property] = row.branch;
    for (int p = ACP_CLIP_TEXT; p <= ACP_CLIP_ARRAY; p++) table[p] = applyctl_clipboard;
    // Points, Style (19), Radius, Start, End, ArcMode, LWidth, FStyle, FillCol, FBCol, VAlign, HAlign,
    // Bits, CMap, Mask (49-51), Size (279), CBits (347).
    for (int p : {18, 19, 27, 28, 31, 32, 33, 35, 36, 37, 38, 40, 41, 49, 50, 51, 279, 292, 347}) table[p] = applyctl_shape;
}

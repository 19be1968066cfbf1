// Applying the properties of particular controls to a live object: timers, the ranges and steps
// of the range controls, track-bar ticks, tree-view lines and the drawing attributes of graphical
// objects (the dispatch and the shared branches are apply.cpp's).
#include "gui/apply.h"

#include "err.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/scalarprops.h"
#include "gui/setter.h"
#include "host/user.h"
#include "session/pump.h"

enum ApplyCtlLine { APPLYCTL_L_THUMB = 401, APPLYCTL_L_PAGESIZE = 402 };
enum ApplyCtlProperty {
    ACP_INTERVAL = 13, ACP_HASLINES = 90, ACP_HASBUTTONS = 91, ACP_EDITLABELS = 92, ACP_THUMB = 132,
    ACP_RANGE = 133, ACP_STEP = 134, ACP_TICKALIGN = 293, ACP_TICKSPACING = 294, ACP_SHOWTHUMB = 296,
    ACP_DRAWMODE = 343, ACP_RADIUSMODE = 344, ACP_PAGESIZE = 436,
};
const int APPLYCTL_TREEVIEW = 50;
const uint32_t APPLYCTL_HASLINES = 0x180, APPLYCTL_HASBUTTONS = 0x20, APPLYCTL_EDITLABELS = 0x200,
               APPLYCTL_SHOWTHUMB = 0x20, APPLYCTL_RADIUSMODE = 0x180;
const int64_t APPLYCTL_TVS_HASBUTTONS = 0x1, APPLYCTL_TVS_HASLINES = 0x2, APPLYCTL_TVS_LINESATROOT = 0x4,
              APPLYCTL_TVS_EDITLABELS = 0x8;

// ---- Timers ----

// The Timer stops and, for a nonzero interval, starts again with it.
static int applyctl_interval(Word index, uint8_t *r, int) {
    if (r[GREC_CLASS] != GC_TIMER) return 0;
    int32_t ms = gui_staging.interval;
    gui_rec_set_u32(r, GREC_TIMER_INTERVAL, (uint32_t)ms);
    timer_set_interval(index, 0);
    if (ms > 0) timer_set_interval(index, ms);
    return 0;
}

// ---- Ranges ----

static bool applyctl_is_bar(int cls) { return cls == GC_SCROLL || cls == GC_TRACKBAR || cls == GC_PROGRESSBAR; }

static int applyctl_range(Word, uint8_t *r, int) {
    if (applyctl_is_bar(r[GREC_CLASS])) gui_apply_property(r, gui_staging.scroll[0], SP_RANGE);
    return 0;
}

// Range given with Thumb or PageSize is applied first, and not again.
static void applyctl_range_first(uint8_t *r) {
    if (!GivenPropertyFlags[ACP_RANGE]) return;
    applyctl_range(0, r, ACP_RANGE);
    GivenPropertyFlags[ACP_RANGE] = 0;
}

static int applyctl_thumb(Word, uint8_t *r, int) {
    int cls = r[GREC_CLASS];
    if (!applyctl_is_bar(cls)) return 0;
    applyctl_range_first(r);
    int32_t thumb = gui_staging.scroll[3];
    if (cls != GC_PROGRESSBAR && thumb > gui_get_scalar_property(r, SP_RANGE)) apply_refuse(EN_DOMAIN, APPLYCTL_L_THUMB);
    gui_apply_property(r, thumb, SP_THUMB);
    return 0;
}

static int applyctl_page_size(Word, uint8_t *r, int) {
    if (r[GREC_CLASS] != GC_SCROLL) return 0;
    applyctl_range_first(r);
    int32_t page = gui_staging.scroll[4];
    if (page > gui_get_scalar_property(r, SP_RANGE)) apply_refuse(EN_DOMAIN, APPLYCTL_L_PAGESIZE);
    gui_apply_property(r, page, SP_PAGESIZE);
    return 0;
}

static int applyctl_step(Word index, uint8_t *r, int) {
    int cls = r[GREC_CLASS];
    if (cls == GC_SCROLL || cls == GC_TRACKBAR) gui_set_step(index, gui_staging.scroll[1], gui_staging.scroll[2]);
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
static int applyctl_tree_style(Word, uint8_t *r, int property) {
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

// ---- Graphical objects ----

// The drawing attributes take effect when the finishing step repaints the object.
static int applyctl_shape(Word, uint8_t *, int) { return GUI_APPLIED_SHAPE; }

static int applyctl_radius_mode(Word, uint8_t *r, int) {
    apply_flag_bits(r, APPLYCTL_RADIUSMODE);
    return r[GREC_KIND] == GK_GRAPHIC ? GUI_APPLIED_SHAPE : 0;
}

void apply_ctl_rows(GuiApplyBranch *table) {
    static const struct {
        int property;
        GuiApplyBranch branch;
    } rows[] = {
        {ACP_INTERVAL, applyctl_interval}, {ACP_HASLINES, applyctl_tree_style}, {ACP_HASBUTTONS, applyctl_tree_style},
        {ACP_EDITLABELS, applyctl_tree_style}, {ACP_THUMB, applyctl_thumb}, {ACP_RANGE, applyctl_range},
        {ACP_STEP, applyctl_step}, {ACP_TICKALIGN, applyctl_ticks}, {ACP_TICKSPACING, applyctl_ticks},
        {ACP_SHOWTHUMB, applyctl_ticks}, {ACP_PAGESIZE, applyctl_page_size}, {ACP_DRAWMODE, applyctl_shape},
        {ACP_RADIUSMODE, applyctl_radius_mode},
    };
    for (const auto &row : rows) table[row.property] = row.branch;
    // Points, Style (19), Radius, Start, End, ArcMode, LWidth, FStyle, FillCol, FBCol, VAlign, HAlign,
    // Bits, CMap, Mask (49-51), Size (279), CBits (347).
    for (int p : {18, 19, 27, 28, 31, 32, 33, 35, 36, 37, 38, 40, 41, 49, 50, 51, 279, 292, 347}) table[p] = applyctl_shape;
}

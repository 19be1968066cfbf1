// The kept numbers of objects (see keptvals.h).
#include "gui/props/keptvals.h"

#include <algorithm>

#include "controls/spinner.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/scalarprops.h"
#include "gui/props/setter.h"
#include "memory/util.h"

enum KeptProperty {
    KEPT_P_REALSIZE = 60, KEPT_P_IMAGE_SIZE = 58, KEPT_P_THUMB = 132, KEPT_P_STEP = 134, KEPT_P_LIMITS = 138, KEPT_P_SELRANGE = 141,
    KEPT_P_ROTATE = 162, KEPT_P_ONTOP = 169, KEPT_P_DRAWMODE = 343, KEPT_P_ICONPOSN = 289, KEPT_P_TICKALIGN = 293, KEPT_P_TICKSPACING = 294,
};
const int KEPT_CLASS_CALENDAR = 77;

// How many numbers the object's kept vector holds (0 for none).
static Word kept_length(Word v) {
    if (!ws_is_block(v) || ws_elem_type(ws_ptr(v)) != ET_DOUBLE || ws_rank(ws_ptr(v)) != 1) return 0;
    return ws_array_count(ws_ptr(v));
}

double gui_kept(Word index, int which) {
    Word v = gui_held_value(index, GUI_KEPT_SLOT);
    if ((Word)which >= kept_length(v)) return GUI_KEPT_NONE;
    return reinterpret_cast<const double *>(ws_array_data(ws_ptr(v)))[which];
}

void gui_kept_set(Word index, int which, double value) {
    Word v = gui_held_value(index, GUI_KEPT_SLOT);
    if (Word had = kept_length(v); had < KEPT_COUNT) {
        Word *a = ws_alloc_array(ET_DOUBLE, 1, KEPT_COUNT);
        double *d = reinterpret_cast<double *>(ws_array_data(a));
        const double *old = had ? reinterpret_cast<const double *>(ws_array_data(ws_ptr(gui_held_value(index, GUI_KEPT_SLOT)))) : nullptr;
        for (Word i = 0; i < KEPT_COUNT; i++) d[i] = i < had ? old[i] : GUI_KEPT_NONE;
        gui_held_set(index, GUI_KEPT_SLOT, ws_word(a));
        v = gui_held_value(index, GUI_KEPT_SLOT);
    }
    reinterpret_cast<double *>(ws_array_data(ws_ptr(v)))[which] = value;
}

void gui_keep_draw_mode(Word index) { gui_kept_set(index, KEPT_DRAWMODE, -gui_staging.scroll[2]); }
void gui_keep_locator_style(Word index) { gui_kept_set(index, KEPT_LSTYLE, gui_staging.scroll[0]); }

void gui_keep_form_steps(Word index) {
    const int32_t *v = gui_staging.scroll;
    const int32_t steps[4] = {v[1], v[2], v[7], v[8]};
    for (int i = 0; i < 4; i++) gui_kept_set(index, KEPT_FORM_STEP + i, steps[i]);
}

void gui_keep_icon_posn(Word index) {
    for (int i = 0; i < 2; i++)
        if (gui_staging.icon_posn[i] < GUI_NOT_GIVEN) gui_kept_set(index, KEPT_ICONPOSN_Y + i, gui_staging.icon_posn[i]);
}

static bool kept_is_bar(int cls) { return cls == GC_SCROLL || cls == GC_TRACKBAR || cls == GC_PROGRESSBAR; }
static bool kept_is_spin(int cls) { return cls == GC_UPDOWN || cls == GC_SPINNER; }

void gui_keep_range(Word index, int property) {
    uint8_t *r = gui_object_find(index);
    int cls = gui_object_class(index);
    const GuiPropStaging &s = gui_staging;
    if (!r || !(kept_is_bar(cls) || kept_is_spin(cls))) return;
    if (kept_is_spin(cls)) {  // the spinners' range record of floating-point numbers
        if (property != KEPT_P_LIMITS && property != KEPT_P_STEP && property != KEPT_P_THUMB) return;
        double v[4], was[4];
        gui_range_get(index, was);
        std::copy(was, was + 4, v);
        if (property == KEPT_P_LIMITS) v[SPIN_LOW] = s.limits[0], v[SPIN_HIGH] = s.limits[1];
        else if (property == KEPT_P_STEP) v[SPIN_STEP] = s.step_real;
        else v[SPIN_THUMB] = s.thumb_real;
        gui_range_set(index, v);
        gui_range_get(index, v);
        if (!std::equal(v, v + 4, was)) spin_range_changed(index, property == KEPT_P_THUMB);
        return;
    }
    switch (property) {
    case KEPT_P_LIMITS: gui_set_range(r, s.scroll[5], s.scroll[0]); break;
    case KEPT_P_SELRANGE: gui_set_sel_range(r, s.sel_range[0], s.sel_range[1]); break;
    case KEPT_P_STEP:
        if (cls == GC_PROGRESSBAR) gui_set_step(index, s.scroll[1], gui_range_item(index, RI_STEP_PAGE));
        else gui_set_step(index, s.scroll[1], s.scroll[2]);
        break;
    case KEPT_P_THUMB:
        if (cls == GC_PROGRESSBAR || cls == GC_TRACKBAR) gui_apply_property(r, s.scroll[3], SP_THUMB);
        break;
    case KEPT_P_TICKSPACING:
        if (cls == GC_TRACKBAR) gui_apply_property(r, s.tick_spacing, SP_TICKSPACING);
        break;
    case KEPT_P_TICKALIGN:  // a TrackBar's ticks follow its alignment (one staged field)
        if (cls == GC_TRACKBAR) gui_apply_property(r, s.align, SP_TICKALIGN);
        break;
    default: break;
    }
}

static double kept_date(int32_t v) { return v == GUI_DATE_NOT_GIVEN ? GUI_KEPT_NONE : (double)v; }

void gui_keep_calendar_numbers(Word index) {
    int cls = gui_object_class(index);
    const GuiPropStaging &s = gui_staging;
    if (cls != KEPT_CLASS_CALENDAR && cls != GC_DATETIMEPICKER) return;
    gui_kept_set(index, KEPT_MINDATE, s.min_date);
    gui_kept_set(index, KEPT_MAXDATE, s.max_date);
    gui_kept_set(index, KEPT_TODAY, kept_date(s.scroll[6]));
    gui_kept_set(index, KEPT_MONTHDELTA, kept_date(s.scroll[7]));
    gui_kept_set(index, KEPT_FIRSTDAY, s.scroll[1]);
    if (cls == KEPT_CLASS_CALENDAR) gui_kept_set(index, KEPT_MAXSELCOUNT, s.scroll[2]);
}

void gui_keep_created(Word index) {
    int cls = gui_object_class(index);
    const GuiPropStaging &s = gui_staging;
    gui_keep_calendar_numbers(index);
    uint8_t *r = gui_object_find(index);
    if (GivenPropertyFlags[KEPT_P_ONTOP] && r && r[GREC_KIND] == GK_GRAPHIC) gui_kept_set(index, KEPT_ONTOP, s.on_top);
    if (GivenPropertyFlags[KEPT_P_ICONPOSN]) gui_keep_icon_posn(index);
    if (GivenPropertyFlags[KEPT_P_ROTATE]) gui_kept_set(index, KEPT_ROTATE, s.rotate);
    if (GivenPropertyFlags[KEPT_P_DRAWMODE]) gui_keep_draw_mode(index);
    if (cls == GC_LOCATOR) gui_keep_locator_style(index);
    if (GivenPropertyFlags[KEPT_P_STEP] && (cls == GC_FORM || cls == GC_SUBFORM)) gui_keep_form_steps(index);
    // A TrackBar, ProgressBar or spinner takes its staged range, steps and thumb (a TrackBar its
    // selection and ticks too), given or not; a spinner's Items gave it its limits unless Limits
    // was given too.
    bool own_range = cls == GC_TRACKBAR || cls == GC_PROGRESSBAR || kept_is_spin(cls);
    bool item_limits = kept_is_spin(cls) && gui_held_value(index, GS_ITEMS);
    for (int p : {KEPT_P_LIMITS, KEPT_P_SELRANGE, KEPT_P_STEP, KEPT_P_THUMB, KEPT_P_TICKSPACING, KEPT_P_TICKALIGN})
        if (GivenPropertyFlags[p] || (own_range && (cls == GC_TRACKBAR || (p == KEPT_P_LIMITS && !item_limits) ||
                                                    p == KEPT_P_STEP || p == KEPT_P_THUMB)))
            gui_keep_range(index, p);
    if (GivenPropertyFlags[KEPT_P_IMAGE_SIZE]) gui_keep_image_size(index);
    if (GivenPropertyFlags[KEPT_P_REALSIZE]) {
        gui_kept_set(index, KEPT_REALSIZE_H, s.real_size[0]);
        gui_kept_set(index, KEPT_REALSIZE_W, s.real_size[1]);
    }
}

void gui_keep_image_size(Word index) {
    int cls = gui_object_class(index);
    if (cls != GC_IMAGELIST && cls != GC_METAFILE) return;
    gui_held_set(index, GUI_IMAGE_SIZE_SLOT, gui_pair_int32(gui_staging.scroll[1], gui_staging.scroll[2]));
}

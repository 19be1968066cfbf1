// The kept numbers of objects (see keptvals.h).
#include "gui/props/keptvals.h"

#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "memory/util.h"

enum KeptProperty { KEPT_P_REALSIZE = 60, KEPT_P_STEP = 134, KEPT_P_ROTATE = 162, KEPT_P_ONTOP = 169, KEPT_P_ICONPOSN = 289 };
const int KEPT_CLASS_CALENDAR = 77;

double gui_kept(Word index, int which) {
    Word v = gui_held_value(index, GUI_KEPT_SLOT);
    if (!ws_is_block(v) || ws_elem_type(ws_ptr(v)) != ET_DOUBLE || ws_array_count(ws_ptr(v)) != KEPT_COUNT)
        return GUI_KEPT_NONE;
    return reinterpret_cast<const double *>(ws_array_data(ws_ptr(v)))[which];
}

void gui_kept_set(Word index, int which, double value) {
    Word v = gui_held_value(index, GUI_KEPT_SLOT);
    if (!ws_is_block(v) || ws_elem_type(ws_ptr(v)) != ET_DOUBLE || ws_array_count(ws_ptr(v)) != KEPT_COUNT) {
        Word *a = ws_alloc_array(ET_DOUBLE, 1, KEPT_COUNT);
        double *d = reinterpret_cast<double *>(ws_array_data(a));
        for (int i = 0; i < KEPT_COUNT; i++) d[i] = GUI_KEPT_NONE;
        gui_held_set(index, GUI_KEPT_SLOT, ws_word(a));
        v = gui_held_value(index, GUI_KEPT_SLOT);
    }
    reinterpret_cast<double *>(ws_array_data(ws_ptr(v)))[which] = value;
}

void gui_keep_form_steps(Word index) {
    const int32_t *v = gui_staging.scroll;
    const int32_t steps[4] = {v[1], v[2], v[7], v[8]};
    for (int i = 0; i < 4; i++) gui_kept_set(index, KEPT_FORM_STEP + i, steps[i]);
}

void gui_keep_icon_posn(Word index) {
    for (int i = 0; i < 2; i++)
        if (gui_staging.icon_posn[i] < GUI_NOT_GIVEN) gui_kept_set(index, KEPT_ICONPOSN_Y + i, gui_staging.icon_posn[i]);
}

static double kept_date(int32_t v) { return v == GUI_DATE_NOT_GIVEN ? GUI_KEPT_NONE : (double)v; }

void gui_keep_created(Word index) {
    int cls = gui_object_class(index);
    const GuiPropStaging &s = gui_staging;
    if (cls == KEPT_CLASS_CALENDAR || cls == GC_DATETIMEPICKER) {
        gui_kept_set(index, KEPT_MINDATE, s.min_date);
        gui_kept_set(index, KEPT_MAXDATE, s.max_date);
        gui_kept_set(index, KEPT_TODAY, kept_date(s.scroll[6]));
        gui_kept_set(index, KEPT_MONTHDELTA, kept_date(s.scroll[7]));
        gui_kept_set(index, KEPT_FIRSTDAY, s.scroll[1]);
        if (cls == KEPT_CLASS_CALENDAR) gui_kept_set(index, KEPT_MAXSELCOUNT, s.scroll[2]);
    }
    uint8_t *r = gui_object_find(index);
    if (GivenPropertyFlags[KEPT_P_ONTOP] && r && r[GREC_KIND] == GK_GRAPHIC) gui_kept_set(index, KEPT_ONTOP, s.on_top);
    if (GivenPropertyFlags[KEPT_P_ICONPOSN]) gui_keep_icon_posn(index);
    if (GivenPropertyFlags[KEPT_P_ROTATE]) gui_kept_set(index, KEPT_ROTATE, s.rotate);
    if (GivenPropertyFlags[KEPT_P_STEP] && (cls == GC_FORM || cls == GC_SUBFORM)) gui_keep_form_steps(index);
    if (GivenPropertyFlags[KEPT_P_REALSIZE]) {
        gui_kept_set(index, KEPT_REALSIZE_H, s.real_size[0]);
        gui_kept_set(index, KEPT_REALSIZE_W, s.real_size[1]);
    }
}

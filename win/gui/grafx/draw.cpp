// Drawing one graphical object (see draw.h).
#include "gui/grafx/draw.h"

#include "gui/grafx/measure.h"
#include "gui/grafx/model.h"
#include "gui/guiobj.h"

GrafxClassDraw grafx_class_draw[GRAFX_CLASS_ROWS];

int grafx_draw_class(int cls, const uint8_t *record) {
    GraphicsDrawState &s = grafx_state;
    s.item_count = 1;
    if (record) s.flags = gui_rec_flags(record) & GF_ACTIVE ? s.flags | DRAW_ACTIVE : s.flags & ~DRAW_ACTIVE;
    s.bounds = GRAFX_EMPTY_BOUNDS;
    s.clamped = false;
    if (cls >= 0 && cls < GRAFX_CLASS_ROWS && grafx_class_draw[cls]) grafx_class_draw[cls](cls, record);
    return s.clamped ? 0 : 1;
}

int grafx_draw_object(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || !(gui_rec_flags(r) & GF_VISIBLE)) return 0;
    int drawn;
    {
        GrafxPass pass(index, grafx_state.dc, grafx_state.flags & DRAW_DRAGGING);
        drawn = grafx_draw_class(r[GREC_CLASS], gui_object_get(index));
    }
    // Every drawn object keeps a region: its measured box until an exact one is drawn.
    r = gui_object_find(index);
    if (r && !gui_rec_u64(r, GREC_OS_HANDLE)) grafx_measure_object(index, nullptr, 1);
    return drawn;
}

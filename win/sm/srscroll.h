// Scrolling the windows of a screen read's fields and redrawing one field: the scroll that
// brings the cursor into view, scroll groups (⎕SM columns 12 and 13) that move together, the
// offsets kept in ⎕SM columns 10 and 11, and the owner map that keeps covering fields intact.
//
// Routines: se_make_visible (each level of the path from the outermost; FIELD POSITION ERROR
// "quadse"), scroll groups (⎕SM columns 12 and 13), se_shift_field (columns 10 and 11), the owner
// map sm_owner (se_owner_build, rebuilt only for another field or mode), se_draw_field (cells owned
// by others keep what was shown), se_show_active (the current field's active look from ⎕SM column
// 9), sr_form_slot.
#pragma once

#include <cstdint>
#include <vector>

#include "sm/srstate.h"

// The owner map: per screen cell the 1-based row, in the level drawn, of the field covering it
// (0 none, SE_OWNER_OUTER a field of an enclosing level drawn after the path's field), with the
// path and mode it was built for and the number of builds so far.
const uint16_t SE_OWNER_OUTER = 0xFFFF;
struct SmOwnerMap {
    std::vector<uint16_t> cells;
    SrPath path;
    int mode;  // 1 sub-form, 0 simple
    bool built;
    uint64_t builds;
};
extern SmOwnerMap sm_owner;

// Scrolls the window of field position so that the cell (*row, *col) becomes visible; the
// cell moves with the contents. FIELD POSITION ERROR when no window of the path can show it.
void se_make_visible(int32_t position, int32_t *row, int32_t *col, int dy, int dx);
// Moves the field of the path by drow rows and dcol columns within its window (a positive
// amount scrolls the contents up or left), kept in ⎕SM columns 10 and 11 when present.
void se_shift_field(const SrPath &path, int32_t drow, int32_t dcol);
// Forgets the owner map (a new read, a new form).
inline void se_owner_forget() { sm_owner.built = false; }
// Builds the owner map for the path unless it was built last for it in the same mode.
void se_owner_build(const SrPath &path);
// Composes the field of the path into the image on display, clipped to its visible window;
// cells owned by other fields keep what the image showed.
void se_draw_field(const SrPath &path);
// The current field's active look: the attribute of its ⎕SM column 9 (0 without that column,
// none for -1) over the cells of its window it owns, only the cursor's row in a row-wise field.
// Drawing the field again (se_draw_field) gives back its own look.
void se_show_active();
// The current field drawn in its active look, the owner map built for it when needed.
void se_draw_current();
// The slot of ⎕SM column (from 0) of the path's field; ⎕SM and the sub-forms on the way are
// made private first.
Word *sr_form_slot(const SrPath &path, int column);

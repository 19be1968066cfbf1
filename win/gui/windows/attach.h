// Attach anchoring: a child window keeps chosen edges at a fixed distance from its parent's far
// edges (code 1), or at a fixed coordinate (code 255), when the parent is resized; code 0
// leaves an edge free. The record lives under window key 27 and goes with the window's
// properties.
//
// Routines: AttachRecord (under window key 27), gui_record_attach (measuring against the parent
// object's Posn and Size or the parent window's client area), gui_attach_children (descendants
// re-measured first), gui_attach_apply.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/window/user.h"

struct AttachRecord {
    int32_t left, top, right, bottom;  // the edges' offsets
    // The edges' codes in the order of the Attach property, read and written together as one
    // 32-bit word (byte 0 the top code): a word of 0 means the window is not anchored.
    uint8_t top_code, left_code, bottom_code, right_code;
};
const uint8_t ATTACH_FREE = 0, ATTACH_FAR = 1, ATTACH_FIXED = 255;
const int64_t ATTACH_NO_CODES = -1;  // gui_record_attach: keep the codes, measure again

// The allocator of records (calloc; tests make it fail).
extern void *(*gui_attach_alloc)(size_t count, size_t bytes);

// The window's record, null when it has none.
AttachRecord *gui_attach_record(uint64_t window);
// Makes sure the window has a record (false when it cannot be allocated: the window stays
// unanchored), stores the code word unless codes is ATTACH_NO_CODES, and for a nonzero word
// measures the offsets against the parent's size: the parent object's Posn and Size in pixels
// when the window stands for a GUI object, else the parent window's client area.
bool gui_record_attach(uint64_t window, int64_t codes);
// The callback of the child-window walk: with depth above 0 the window's own descendants are
// re-measured first (with depth - 1), then the window itself. Always goes on (true).
bool gui_attach_children(QwHwnd window, int64_t depth);
// Mirror marks (record flag bits 25 horizontal, 26 vertical): a re-layout that left a rectangle
// of negative width or height turned it over and marked it. attach_mirror_undo turns a marked
// rectangle back before its edges are moved; attach_mirror_mark turns over what came out
// inside out, marking it, and clears the marks of what did not.
const uint32_t GF_MIRROR_X = 0x2000000, GF_MIRROR_Y = 0x4000000;
void attach_mirror_undo(const uint8_t *record, QwRect *rect);
void attach_mirror_mark(uint8_t *record, QwRect *rect);
// Moves the edges of rect (the window's rectangle in its parent's client coordinates) to where
// the codes put them for the parent's new width and height; true when the window has a record.
bool gui_attach_apply(uint64_t window, QwRect *rect, int32_t width, int32_t height);

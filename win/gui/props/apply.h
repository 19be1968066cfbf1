// Applying staged properties to a live object: after ⎕WS or a single-property assignment has
// parsed its values into the staging record (objlife.h), gui_apply_properties pushes one given
// property onto the object (its record, its held values, its window) and answers result bits;
// gui_finish_properties then does once what the call needs (repaints, releasing the staged value
// vector, updating the window). Refusals are APL errors from source "qwind1".
//
// The branches: apply.cpp holds the dispatch, the refusals and the branches of the properties
// many classes share (geometry, state and flags, texts and items, colours, fonts); applyctl.cpp
// those of particular controls (ranges, timers, tree views, date pickers, graphical attributes).
//
// Routines: gui_apply_properties (apply_window: a window-kind record's window, none for a TabBtn,
// whose field holds its tab's region): the floating-point and decimal exception guard, the Root's
// changeable check, window-style properties merged into the window (style_push) or refused at
// creation only, the always-refused properties (NONCE), no branch (DOMAIN). The shared branches:
// Posn and Size (one move), Coord, State, Default, Cancel and Checked, Visible, Active, OnTop (a
// graphical object re-linked before the first sibling of a higher layer), Border, Justify, Align,
// Style (BM_SETSTYLE), Sizeable and Moveable, Translate, EdgeStyle, AcceptFiles, AlphaBlend and
// MaskCol, flag-word copies, Caption, Text, Items (LIMIT ERROR with the old items put back),
// SelItems, Data, Hint and Tip, Note (BCM_SETNOTE to a command link) and the other values kept as
// given (HTML, URL, ColTitles, ItemGroups, ReportInfo, Icon and Cursor, the OLE server texts;
// ItemGroupMetrics accepted without touching ItemGroups), Redraw (WM_SETREDRAW, repainting with 2
// and 3), an edit field's Value and Decimals through fieldvalue.h (a field in a Grid has the grid
// repaint), FCol and BCol with the default-coloured descendants repainted, Font, the font fields.
// gui_finish_properties closes a Clipboard's batch.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Result bits, ORed over a call: a font or drawing resource changed; a graphical object's shape,
// attributes or image changed.
const int GUI_APPLIED_FONT = 0x01, GUI_APPLIED_SHAPE = 0x02;
const int GUI_APPLY_LAST = 444;  // numbers above have no branch (but AsChild, 445)

int gui_apply_properties(Word index, int property);
// Once per call: the staged value vector is always released (also when the object has gone);
// with update a window object is updated at once.
void gui_finish_properties(Word index, int bits, bool update);

// A branch: the object (live), its record and the property number; answers result bits.
typedef int (*GuiApplyBranch)(Word index, uint8_t *record, int property);
// The rows of applyctl.cpp, written into the branch table by number.
void apply_ctl_rows(GuiApplyBranch *table);
// The stand-in branches of a live Grid's own properties (gridprops.cpp).
void grid_apply_rows(GuiApplyBranch *table);

// What branches share: the staged bits under mask copied into the record's flag word; the
// record's window (0 for none); a staged value vector item handed to the object's held value.
void apply_flag_bits(uint8_t *record, uint32_t mask);
uint64_t apply_window(const uint8_t *record);
void apply_move_held(Word index, int slot);
[[noreturn]] void apply_refuse(uint32_t number, int line);
// The window type (BS_ low bits and push-like) of a Button's Style number.
uint32_t apply_button_type(int style);

// The property setter: gui_set_property checks one (property, value) pair of ⎕WC, ⎕WS or a
// single-property assignment and stages it in the staging record (objlife.h). The caller resets
// the record for the object's class first (gui_props_reset_defaults) and places the value, with
// one reference, in the property-value register; the setter either leaves it there (the caller
// releases it) or moves it into the staged value vector and clears the register.
//
// Dispatch: a window-style property (the matrix's window-style bit for the staged class) goes
// to the window-style setter; a number above 445 is ignored; every other number indexes
// GuiSetterRuleTable. A null rule accepts the value and stages nothing (the read-only and
// caller-handled properties).
//
// Routines: gui_set_property, gui_stage_value, the rules of Type, Event (hand-off), Data,
// KeepOnClose, Visible and Active; the "given" table of the batch (GivenPropertyFlags). The
// window-style route goes to style_stage; the value arrives in the property-value register
// (REG_WORK).
#pragma once

#include <cstdint>

#include "memory/regs.h"

const int GUI_SETTER_LAST = 445;  // numbers above are ignored

// The property-value register.
inline Word &gui_property_value() { return reg_ctx.regs[REG_WORK].value; }

void gui_set_property(int property, Word index);

// One rule: the property number and the object (0 while ⎕WC builds it).
typedef void (*GuiSetterRule)(int property, Word index);
extern GuiSetterRule GuiSetterRuleTable[GUI_SETTER_LAST + 1];

// The window-style table's setter: the class, the property, the word (a character value's first
// word; null for a number) or the number, and the staged style words. style_stage
// (styletable.h) unless replaced; null: none.
extern void (*gui_window_style_setter)(int cls, int property, const char16_t *word, int32_t number,
                                       uint32_t bits[3], uint32_t mask[3]);

// Stages the register's value in an item of the value vector: the old item released (a small
// code simply cleared), the value moved in and the register cleared.
void gui_stage_value(int slot);

// The "given" table: one byte per property number, set by the setter's caller for every
// property of the current batch (cleared before the batch).
extern uint8_t GivenPropertyFlags[450];

// The rows of the geometry, window-state and docking rules (geomprops.cpp).
void geom_setter_rows(GuiSetterRule *table);

// The Event property of an object (0 while ⎕WC builds it): gui_set_event_property (evqueue.h),
// which stages the bindings of the batch.
extern void (*gui_event_property_setter)(Word index, Word value);

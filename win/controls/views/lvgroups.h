// A ListView's item groups (ItemGroups, ItemGroupMetrics) in the control's group view, and a
// Button's shield (Elevated) and command-link note (Note).
//
// ItemGroups: a vector of descriptions, description i (from 0) the group of identifier i; each
// a nested vector of at most five items, an empty one skipped: header text, the group's items
// (numbers in ⎕IO), alignment, state, footer text. Read back from the control: a five-item
// description per group with its items ascending, or one empty description without groups.
// Setting removes the groups there were first; a bad value leaves no groups and raises its
// error (DOMAIN, RANK, LENGTH or LIMIT ERROR from "xp_extras").
//
// ItemGroupMetrics: up to three items, an empty one skipped: the header and footer colours; the
// border sizes left, top, right, bottom; the border colours (one: left; two: left and top;
// three: left, top and right; four: all). Read back as (header footer) colours, the sizes and
// the border colours in the order top, left, bottom, right, each colour a (red green blue)
// 16-bit vector. A bad value leaves the metrics as they were.
//
// A ListView's values given before its window exists are kept and applied when it is made.
#pragma once

#include <cstdint>

#include "gui/props/getter.h"
#include "host/controls/comctl.h"
#include "memory/ws.h"

// The groups of the control: identifiers 0, 1, … that it knows, when its group view is on.
int32_t lv_group_count(QwHwnd w);
// Every group removed (identifiers 0, 1, … until one is missing) when the group view is on.
void lv_remove_groups(QwHwnd w);
// ItemGroups and ItemGroupMetrics from the held values onto the control (errors as above).
void lv_set_item_groups(Word index);
void lv_set_group_metrics(Word index);
// At creation: the kept values applied and released.
void lv_apply_pending_groups(Word index);
// The applier's branches of ItemGroups, ItemGroupMetrics and Elevated, and the getter's.
int lv_apply_item_groups(Word index, uint8_t *record, int property);
int lv_apply_group_metrics(Word index, uint8_t *record, int property);
int button_apply_shield(Word index, uint8_t *record, int property);
Word lv_get_item_groups(GetterCall &call);
Word lv_get_group_metrics(GetterCall &call);
// A Button's shield (BCM_SETSHIELD with Elevated) and a command link's note (BCM_SETNOTE with
// Note, at most 1023 characters), as made.
void button_show_shield(Word index);
void button_show_note(Word index);

// The Spinner object (and the range record it shares with the UpDown): a frame window
// ("QuorvaSpinner") holding an edit child (id 1, "QuorvaSpinEdit") and an up-down child (id 2,
// "QuorvaSpinUpDown"). Its value Thumb moves by Step within Limits (round them with Wrap) and
// shows as text by its Items, FormatString or FieldType and Decimals; typed text is parsed
// before the next spin.
//
// The range record: class word 15 of the object's block, a four-item float vector (low limit,
// high limit, Thumb, Step); an array of another type is read item by item as integers.
#pragma once

#include <cstdint>
#include <string>

#include "host/controls/comctl.h"
#include "memory/ws.h"

const uint32_t MSG_SPIN_SET_VALUE = 2200;  // lParam: the address of a double, the new Thumb
const int WPROP_SPIN_TEXT_DIRTY = 46;      // frame: 1 when the edit's text must be parsed
const int GOB_SPIN_RANGE = 15;
enum SpinRangeItem { SPIN_LOW, SPIN_HIGH, SPIN_THUMB, SPIN_STEP };

// The four numbers of the range record (0 for a missing one).
void gui_range_get(Word index, double out[4]);
// Writes the record: Thumb raised to the low limit, then lowered to the high limit; a four-item
// float vector held once is updated in place.
void gui_range_set(Word index, const double in[4]);

// The text of a value: from the Items (the Thumb-th, 1-based; past the end the last), as a
// number in the default display for FieldType 0, 6 and 8, else by the FormatString or the field
// formatter of the FieldType with Decimals. false for no text.
bool spin_value_text(Word index, double value, std::u16string *text);
// Shows Thumb: through SetSpinnerText when it is bound (its default action sets the text),
// else at once.
void spin_show_value(Word index);
// The frame's text (relayed to the edit) and whether it must be parsed before the next spin.
void spin_set_text(Word index, const char16_t *text, int dirty);
// A value a Grid cell gives its input Spinner (also a Value set on a Spinner with Items).
void spin_set_from_value(Word index, Word value);
// How many values the Items hold: a text is one (none when empty), a nested or numeric array
// its items.
Word spin_item_count(Word items);
// The 1-based position of a value among the Items, -1 when absent or on any error.
int32_t spin_item_position(Word index, Word value);
// Parses a typed text before a spin: 1 to go on, 0 refused (BadValue raised).
int spin_validate_text(Word index);
// UDN_DELTAPOS of the Spinner's up-down.
void spin_step(Word index, const QwNmUpDown *n);
// The up-down's acceleration table from Step and Limits: entry j after j seconds steps 2^j, as
// many as doublings of Step take to reach a quarter of the range (one entry when Step is not
// above 0 or the limits are not finite; at most 32). A Spinner's through its frame, an UpDown's
// to its window.
void spin_set_accel(Word index);
// After the range record changed on a live object: the acceleration table again, and for a
// Spinner its Thumb shown (thumb_only: only that).
void spin_range_changed(Word index, bool thumb_only);
// Places the children in the frame's client size (width low 16 bits, height high 16 bits).
void spin_layout(Word index, int64_t packed_size);

// The window procedures: the frame, the edit child and the up-down child.
int64_t spin_frame_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t spin_edit_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t spin_updown_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

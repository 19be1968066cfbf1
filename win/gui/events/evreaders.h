// Readers of the current event's message for the default actions and methods, and the routines
// several methods share: print ranges, setting values, cell indices and the day-number methods
// (evreaders.cpp). Items are counted from 0: item 0 the object, item 1 the event.
//
// Routines: the readers (qdq_msg_count, qdq_msg_item, qdq_msg_int, qdq_msg_double, qdq_msg_text,
// qdq_msg_int_pair, qdq_msg_object); qdq_int_singleton; qdq_cell_index_check; qdq_msg_print_range
// and print_range_value; qdq_env_value (GetEnvironment); qdq_aplmon_value; qdq_names_apply_item3;
// the method rows qdq_reader_method (GetEnvironment, Aplmon, IDNToDate, DateToIDN).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The current message's item count (1 for a namespace, 0 when there is none).
Word qdq_msg_count();
// Item i with a new reference into the slot; the slot is untouched when the message is shorter.
void qdq_msg_item(Word i, Word *slot);
// Item i as an integer (strict: a numeric singleton or DOMAIN ERROR); dflt when absent.
int32_t qdq_msg_int(Word i, int32_t dflt, int strict);
double qdq_msg_double(Word i, double dflt);
// Item i as text of at most 255 characters in a shared buffer, or null when absent or not
// text; strict: DOMAIN ERROR (detail 87) for an item that is not text.
const char16_t *qdq_msg_text(Word i, int strict);
// 1 with the values when item i is a two-item integer vector.
int qdq_msg_int_pair(Word i, int32_t *a, int32_t *b);
// The object item i names (0 when none or gone).
Word qdq_msg_object(Word i);
// A simple numeric one-item array as an integer: DOMAIN, RANK or LENGTH ERROR otherwise.
int32_t qdq_int_singleton(Word value);
// The index less ⎕IO when in [0, count); -1 passes; -2 only for DelComment and HideComment.
int64_t qdq_cell_index_check(int64_t index, int64_t count, int64_t event);
// Print ranges: 0 All, 1 Selection, 2 Pages.
enum PrintRange { PR_ALL = 0, PR_SELECTION = 1, PR_PAGES = 2 };
// Reads a range from item i as print_range_read does (the object's space names objects); 2
// when the item is absent.
int qdq_msg_print_range(Word index, Word i, int32_t *from, int32_t *to, int32_t *maximum, Word *object);
// The value of a range: "Selection", "All", or ("Pages" from to maximum); counted.
Word print_range_value(int selection, int pages, int32_t from, int32_t to, int32_t maximum);
// A setting's value for GetEnvironment: the host, the configuration, the process environment
// (the name as given, then its environment form), the built-in defaults; '' when unknown.
Word qdq_env_value(const char16_t *name, Word length);
// Aplmon's value: LIMIT ERROR for a name longer than 259 characters; '' without a monitor.
Word qdq_aplmon_value(const char16_t *name, Word length);
// Applies a routine to item 2 of a three-item message (LENGTH ERROR otherwise): a text gives
// its value, a vector of texts a vector of values; RANK ERROR for a matrix, DOMAIN ERROR else.
Word qdq_names_apply_item3(Word (*routine)(const char16_t *name, Word length));
// The method rows built here (GetEnvironment, Aplmon, IDNToDate, DateToIDN): 1 with the status
// when the event is one of them.
int qdq_reader_method(Word index, int64_t event, int perform, int *status);

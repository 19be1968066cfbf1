// Items of a ListView: the items from Items, the report columns from ColTitles, ColTitleAlign
// and ReportInfo, label edits and the display-information answers; and the label store both
// views share.
//
// A ListView shows one item per entry of Items (the label, column 0) and, in report view, one
// column per ReportInfo column after it (a matrix, one row per item; each cell a text or a
// number shown at ⎕PP), titled by ColTitles and aligned by ColTitleAlign (column 0 always
// left). The control holds no copies: every label, sub-item and image is asked of the form
// (LVN_GETDISPINFOW) by item and sub-item, and every item carries its position in lParam.
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"
#include "memory/ws.h"

// Operation 5 of the textproc table for a ListView: every item deleted and the held Items
// inserted by callback (the report cells asked for again). 0 when the control refused an item.
int textproc_set_listview_items(Word index);
// The columns a list view has (LVM_GETCOLUMNW until it fails).
int32_t listview_column_count(QwHwnd w);
// The report columns: one more than ReportInfo's columns, else one per ColTitles, else one;
// all made again when their number changes (widths from widths, 100 past them), else updated
// in place (widths kept). Answers the number of columns.
int32_t listview_build_columns(Word index, const int32_t *widths, int32_t width_count);
// The columns built again with their present widths (100 each when they add up to 0) and,
// with ReportInfo, every report cell asked for again. Answers 1.
int listview_reset_columns(Word index);
// The titles of ColTitles given to every column there is or is titled.
void listview_set_column_titles(Word index);
// The formats of ColTitleAlign given to every column there is or is aligned; shown again.
void listview_set_column_align(Word index);
// An edited label stored in Items at position (a simple Items replaced whole, a nested one
// changed in a copy of its own): 1 when done, 0 without Items.
int textproc_set_item_text(Word index, int32_t position, Word text);
// EndEditLabel of a list item: the text stored and shown; the enclosing page marked changed.
int listview_set_item_text(Word index, int32_t position, Word text);
// Item position of Items (not counted): the whole Items when it is simple; 0 when out of range
// or absent.
Word textproc_item_value(Word index, int32_t position);
// WM_NOTIFY of a ListView (the form's notice table): LVN_GETDISPINFOW answered with the label
// from Items, a report cell from ReportInfo and the image from ImageIndex (none: -1). 1 when it
// took the notice.
int listview_on_notify(Word index, QwNmhdr *hdr, int64_t *answer);

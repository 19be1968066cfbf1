// A ListView's view, and its report settings beyond its columns' texts: ReportImageIndex, ReportBCol,
// HeaderImageList and HeaderImageIndex kept and shown, a column header's image or sort arrow;
// and the rows of these properties for the setter's applier and the getter.
//
// HeaderImageIndex holds one number per column (its value as given): with k its number plus
// ⎕IO, k = -2 marks the column sorted down, k = -1 sorted up, a number from 0 shows that image
// of HeaderImageList; any other (and a column past its end) shows none.
#pragma once

#include <cstdint>

#include "gui/props/apply.h"
#include "gui/props/getter.h"
#include "memory/ws.h"

// View from the record's style word (bits 14-17): Icon, SmallIcon, List and Report as the
// window style's view bits, Tile (4) through LVM_SETVIEW.
void lv_apply_view(Word index);
// The first three ImageLists of ImageListObj as the normal, small and state lists (none where
// one is missing); check boxes (LVS_EX_CHECKBOXES) are made again over a new state list.
void lv_set_image_lists(Word index);
// Whether one of the first three ImageLists of a ListView's, TreeView's or ComboEx's
// ImageListObj is that ImageList object.
int lvtv_drop_image_list(Word index, Word imagelist);
// An ImageList object whose list is gone: every view that refers to it takes its image lists
// again (none in its place).
void lvtv_image_list_gone(Word imagelist);
// The header's image list from HeaderImageList, and every column's mark from HeaderImageIndex.
void lv_update_header_images(Word index);
// The ListView's report settings, its groups (lvgroups.h) and a Button's Elevated into the
// applier's and getter's tables by property number.
void lvtv_apply_rows(GuiApplyBranch *table);
void lvtv_getter_rows(GetterBranch *table);

// The TabControl: qwin's tab control under the "QuorvaTab" superclass, one tab for every visible
// TabButton (the item's lParam the button's object index), its pages the SubForms whose TabObj
// names a TabButton. Selecting a tab raises Select on its TabButton; Select's default action
// makes the tab current (TCM_SETCURSEL), which shows its page, hides the others, fits the pages
// to the display area and moves the focus into the page. A hidden TabButton has no tab; it comes
// back at the place it was inserted at. TabSize fixes the tabs' width and height. The control's
// TabObj names its current TabButton after every selection.
//
// Also the tab binding both tab families use: the tab of a page (its TabObj), the page of a tab
// (the SubForm whose TabObj names it), the current tab of a container, the page an object lies on.
//
// Routines: tab_of_page, tab_page_of_button, tab_current_of, tab_current_button,
// tab_item_of_button, tab_page_holding, tab_on_current_page, tab_insert, tab_delete_button,
// tab_show_button, tab_set_image, tab_control_apply_sizes, tab_set_size, tab_get_size, tab_adjust_rect,
// tab_layout_pages, tab_show_page, tab_page_created, tab_select, tab_on_notify, tab_control_proc, tab_getter_rows,
// tab_apply_rows.
#pragma once

#include <cstdint>

#include "gui/props/apply.h"
#include "gui/props/getter.h"
#include "host/controls/comctl.h"
#include "memory/ws.h"

// ---- The binding ----

// The TabButton or TabBtn a page's TabObj names (0: none, or not a tab).
Word tab_of_page(Word page);
// The SubForm whose TabObj names the tab (0: none).
Word tab_page_of_button(Word tab);
// The current tab of a TabControl (its current item's button) or of a TabBar (its TabObj).
Word tab_current_of(Word container);
// The page the object lies on: climbing from the object to its Form, the first SubForm with a
// tab (0: none); whether that tab is its container's current one (1 without a page).
Word tab_page_holding(Word index);
int tab_on_current_page(Word index);

// ---- The TabControl ----

// The button of the current item, 0 when none.
Word tab_current_button(Word control);
// The control's TabObj brought up to date with its current tab (the button's full name); the
// button, 0 when no tab is current.
Word tab_sync_tab_obj(Word control);
// The item of a TabButton among its TabControl's tabs, scanned from the last; -1 when it has none.
int32_t tab_item_of_button(QwHwnd tabs, Word button);
// A tab for a TabButton at a position (a hidden one only keeps the position); 1 when done.
int tab_insert(QwHwnd tabs, Word button, int32_t position);
void tab_delete_button(Word button);
// A visible button without a tab gets one at its remembered place; a hidden one loses its tab.
void tab_show_button(Word button);
// The button's tab shows the image its ImageIndex names (-1: none).
void tab_set_image(Word button);
// TabSize at creation (from the staging); tab_set_size stores a height and width in the
// object's coordinates (-1: not set) and fixes the tabs' size when both are set;
// tab_get_size answers the first tab's actual size with fixed-width tabs, else the stored one.
void tab_control_apply_sizes(Word control);
void tab_set_size(Word control, double height, double width);
void tab_get_size(Word control, double *height, double *width);
// The display area beside the tabs of a rectangle of the control's client coordinates.
void tab_adjust_rect(QwHwnd tabs, QwRect *r);
// Every SubForm child of the control placed over its display area.
void tab_layout_pages(Word control);
// Shows a page: one inside the control hides the control's other pages, one outside is shown
// alone.
void tab_show_page(Word control, Word page);
// A new page of a TabControl's tab: fitted, and shown only when its tab is the current one.
void tab_page_created(Word page);
// Makes a tab its container's current one.
void tab_select(Word container, Word tab);
// The control's notifications to its form: TCN_SELCHANGE raises Select on the new tab's button.
int tab_on_notify(Word index, QwNmhdr *hdr, int64_t *answer);
int64_t tab_control_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// TabSize for ⎕WG and ⎕WS; TabObj of a page for ⎕WS.
void tab_getter_rows(GetterBranch *table);
void tab_apply_rows(GuiApplyBranch *table);

// Keyboard navigation between objects: the Tab and arrow-key walks over the object tree in
// child order, with radio groups, tab pages, property sheets, sub-forms and hosted controls.
// The window procedures decide which key means what and give the focus to the object found.
// Every walk stops on meeting its start or the object it stands on, and within a budget of
// steps of the object vector's length.
//
// Routines: the Tab walk (gui_walk_tab_order, gui_tab_order_step with the radio step,
// gui_can_tab_to, gui_blocking_ancestor), the arrow walk (gui_arrow_next), gui_navigate,
// gui_property_sheet_exit (leaving a PropertyPage), gui_can_focus; tab pages are the SubForms
// bound to a tab by their TabObj, the one of the container's current tab current
// (gui_tab_page_of, gui_tab_page_current).
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"  // PSM_GETTABCONTROL: to a property sheet's window, its tab control
#include "memory/ws.h"

const uint32_t GF_NO_TAB = 0x200;          // flag bit 9: a ToolControl that takes no focus

typedef Word (*GuiTabTest)(Word candidate, intptr_t argument);

// The tab page (a SubForm bound to a tab) the object lies on, 0 when none; whether that page
// is the current one (its tab its container's current tab), 1 when there is none.
Word gui_tab_page_of(Word index);
int gui_tab_page_current(Word index);
// Whether the object can take the focus: visible with its ancestors, active, and not a static,
// label, group or bar; a Scroll only when scroll_bars is nonzero, a TabControl without
// TCS_FOCUSNEVER, a Button not in a ToolBar or StatusBar.
int gui_can_focus(Word index, int scroll_bars);
// Whether a Button lies in a ToolBar or StatusBar (the nearest of Form, ToolBar, StatusBar,
// TabBar or Session above it, SubForms passed over): it never keeps the focus.
int gui_button_in_bar(Word index);

// The highest object from the object up to its Form that keeps it from the focus, or 0; with
// the page switch a page that is not current counts first.
Word gui_blocking_ancestor(Word index, int page);
// From the object through its siblings in the direction: start when met, else the first
// eligible one (with radio, the checked button of a radio group moved onto), else 0.
Word gui_tab_order_step(Word index, int radio, int backward, Word start);
// The candidate when it may take the focus, else 0.
Word gui_can_tab_to(Word candidate, intptr_t mode);
// The next focusable sibling, wrapping within the parent; 0 when none.
Word gui_arrow_next(Word index, int backward);
// The first non-zero answer of the test along the tab order from the object, 0 when the walk
// ends (at its start, at the Session or a running hosted control's edge).
Word gui_walk_tab_order(Word index, int backward, GuiTabTest test, intptr_t argument);
// Leaves a PropertyPage for its sheet's own controls: backward the sheet's tabs, forward the
// first visible, enabled window without an object after the page. 1 when the focus moved.
int gui_property_sheet_exit(Word index, int backward);
// The entry of the window procedures: mode 0 the arrow walk, else the Tab walk.
Word gui_navigate(Word index, int backward, int mode);

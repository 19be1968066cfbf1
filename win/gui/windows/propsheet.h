// PropertySheet and PropertyPage windows: the sheet bound to its object when the property sheet
// reports it made and subclassed, its children moved when it is resized, the pages laid out in
// the tab control's display area (a wizard's above its divider line), the pages' notifications
// turned into their events, the pages' changed state mirrored to the sheet's Apply button, the
// wizard buttons, painting, and the keyboard filter of the active sheet.
//
// Routines: psheet_init_callback (the sheet's callback: binding and subclassing on
// PSCB_INITIALIZED), psheet_wndproc (the sheet's procedure), ppage_dlgproc (every page's dialog
// procedure), gui_page_setup (a new page placed), psheet_is_wizard, ppage_place,
// psheet_place_pages, psheet_resized, ppage_set_changed, gui_page_changed, psheet_set_wizard_default,
// psheet_set_wizard, psheet_current_page, psheet_select_page, ppage_position, ppage_set_tab_text,
// psheet_key_filter (offered every message by msg_dialog_filter), dlgobj_paint.
#pragma once

#include <cstdint>

#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "memory/ws.h"

// Private messages: the close request a page posts to its sheet (the sheet object closes), the
// mnemonic of Alt and a letter given to the current page (wParam the upper-cased key), and the
// request to fill a rectangle (lParam) of a context (wParam) with the page's background.
const uint32_t PSHEET_MSG_CLOSE = 2190, PSHEET_MSG_MNEMONIC = 2191, PSHEET_MSG_ERASE = 2165;
// A sheet's style: 45 tabbed (the class's default), any other a wizard; 46 and 53 the wizards
// whose pages set the buttons themselves when shown.
const int PSHEET_STYLE_TABBED = 45, PSHEET_STYLE_WIZARD = 46, PSHEET_STYLE_WIZARD97 = 53;
// The id of a wizard's divider line above its buttons.
const uint64_t PSHEET_DIVIDER_ID = 12326;

// The object a sheet being made binds to (set by its creator around the property sheet call).
extern Word psheet_being_made;
// The page window whose WM_INITDIALOG came last (the page being made); its creator clears it.
extern QwHwnd ppage_being_made;
// The active sheet's window (0 while none is active).
extern QwHwnd psheet_active;

int32_t psheet_init_callback(QwHwnd sheet, uint32_t msg, int64_t lp);
int64_t psheet_wndproc(QwHwnd sheet, uint32_t msg, uint64_t wp, int64_t lp);
int64_t ppage_dlgproc(QwHwnd page, uint32_t msg, uint64_t wp, int64_t lp);
// The framework's set-up of a new page window: placed in its sheet.
void gui_page_setup(QwHwnd page);

bool psheet_is_wizard(QwHwnd window);
void ppage_place(QwHwnd page);
int32_t psheet_place_pages(QwHwnd sheet);
void psheet_resized(QwHwnd sheet, const QwRect &old_rect, const QwRect &new_rect);

// The operations of the control-method rows (CtlOperationTable): each answers the status, 1.
int ppage_set_changed(Word page, int changed);
int psheet_set_wizard(Word sheet, int32_t buttons, const char16_t *finish_text);
int psheet_select_page(Word page);

// The nearest PropertyPage among the object and its ancestors, raising PageChanged on it and
// marking it changed unless the event's default is suppressed, when it is not yet marked;
// answers the page (0 for none).
Word gui_page_changed(Word index);
// SetWizard raised on the page's sheet with (0, has a previous page, has a next page, is last),
// then, unless suppressed, the buttons those give.
void psheet_set_wizard_default(Word page);
// The current page of a sheet (0 when none).
Word psheet_current_page(Word sheet);
// The page's position among its parent's PropertyPage children (-1 when not among them).
int32_t ppage_position(Word page);
void ppage_set_tab_text(Word page, const char16_t *text);

// Whether a keyboard message belongs to the active sheet (Alt and a letter go to its current
// page as PSHEET_MSG_MNEMONIC).
bool psheet_key_filter(const QwMsg *m);
// Painting of a window made from a dialog (a page): the update validated, Expose raised with
// (top, left, height, width) of the painted box.
void dlgobj_paint(QwHwnd window);

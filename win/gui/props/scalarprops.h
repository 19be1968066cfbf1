// Scalar window properties: pushing a property kept in an object's record to its window and
// reading it back, the range, selection and step of Scroll, TrackBar and ProgressBar windows,
// layered-window translucency (AlphaBlend, MaskCol) and the dialog-code subclass.
//
// Routines: gui_apply_property (the push of one property to the window: Style, State with the
// pending-show marker, Default, Cancel, Border, Thumb, Range, Checked, OnTop, Index, TickAlign,
// TickSpacing, ShowThumb, PageSize) and gui_get_scalar_property (the read-back); the range record
// in held slot 43 (GuiRangeItem, gui_range_item, gui_range_store); ranges, selections and steps of
// Scroll, TrackBar and ProgressBar (a Scroll's range maximum, position and page also kept in its
// record's class fields; gui_set_range, gui_set_sel_range, gui_push_step, gui_set_step,
// gui_trackbar_rect); translucency (gui_set_alphablend, gui_set_maskcol, gui_get_maskcol,
// gui_get_alphablend, gui_apply_translucency); the dialog-code subclass (gui_dlgcode_attach,
// gui_dlgcode_subclass); the control messages they send (TBM_, PBM_, LB_, EM_).
#pragma once

#include <cstdint>

#include "gui/guiobj.h"
#include "host/window/classes.h"
#include "host/window/user.h"

// Property numbers served here.
enum GuiScalarProperty {
    SP_STYLE = 54, SP_STATE = 64, SP_DEFAULT = 65, SP_CANCEL = 66, SP_BORDER = 67, SP_ACTIVE = 69,
    SP_VISIBLE = 70, SP_THUMB = 132, SP_RANGE = 133, SP_SIZEABLE = 142, SP_SYSMENU = 144,
    SP_MAXBUTTON = 145, SP_MINBUTTON = 146, SP_HELPBUTTON = 147, SP_CHECKED = 151, SP_ONTOP = 169,
    SP_INDEX = 176, SP_TRANSLATE = 278, SP_TICKALIGN = 293, SP_TICKSPACING = 294,
    SP_SHOWTHUMB = 296, SP_TRACKRECT = 297, SP_THUMBRECT = 298, SP_PAGESIZE = 436,
};

// Messages of the standard and common controls (track bar, progress bar, list box, edit field,
// dialog codes) and the style bits of a track bar.
constexpr uint32_t TBM_GETPOS = WM_USER, TBM_GETRANGEMAX = WM_USER + 2, TBM_SETPOS = WM_USER + 5,
    TBM_SETRANGEMIN = WM_USER + 7, TBM_SETRANGEMAX = WM_USER + 8, TBM_SETSELSTART = WM_USER + 11,
    TBM_SETSELEND = WM_USER + 12, TBM_SETTICFREQ = WM_USER + 20, TBM_SETPAGESIZE = WM_USER + 21,
    TBM_SETLINESIZE = WM_USER + 23, TBM_GETTHUMBRECT = WM_USER + 25,
    TBM_GETCHANNELRECT = WM_USER + 26, PBM_SETPOS = WM_USER + 2, PBM_SETSTEP = WM_USER + 4,
    PBM_SETRANGE32 = WM_USER + 6;
constexpr uint32_t DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_HASSETSEL = 0x8;
constexpr uint32_t TBS_TICKS_TOP = 0x4, TBS_NOTICKS = 0x10, TBS_NOTHUMB = 0x80;
// The private message that sets a push button's pressed state.
constexpr uint32_t WM_PUSH_STATE = 2162;
// Window properties: the pending-show marker while State is applied, the dialog-code
// subclass's previous procedure.
const int WPROP_PENDING_SHOW = 48, WPROP_DLGCODE_PREV = 82;

// True while State is being pushed to a window, for the window procedures.
extern bool gui_applying_state;
// True while a Button's check is set from State, so its check-change notice is not raised.
extern bool gui_check_notice_off;
// Sets a styled Button's check through its own message, which stores the State: a Radio Button
// it checks unchecks its siblings (which it would not do for a State stored already).
void gui_button_set_check(QwHwnd w, int32_t value);

// Pushes one property's value (already checked) to the object's window, storing it in the
// record where the property lives there.
void gui_apply_property(uint8_t *record, int32_t value, int property);
// A scalar property as the window or the record holds it; 0 for a property or class not served.
int32_t gui_get_scalar_property(uint8_t *record, int property);

// The settings of a range control, kept as an integer vector in the object's held values
// (the first three items are those a Spinner or UpDown keeps: minimum, maximum, thumb).
enum GuiRangeItem {
    RI_MIN, RI_MAX, RI_THUMB, RI_SEL_START, RI_SEL_END, RI_STEP_LINE, RI_STEP_PAGE, RI_TICK_ALIGN,
    RI_TICK_SPACING, RI_SHOW_THUMB, RI_COUNT,
};
// One item of an object's range record (its default when the record lacks it).
int32_t gui_range_item(Word index, int item);
void gui_range_store(Word index, int item, int32_t value);

// Range, selection and step of Scroll, TrackBar and ProgressBar windows, kept in the object
// too; the range's thumb limited to the range.
void gui_set_range(uint8_t *record, int32_t minimum, int32_t maximum);
void gui_set_sel_range(uint8_t *record, int32_t start, int32_t end);
void gui_push_step(Word index);
// Sets a TrackBar's two step values (line, page) and pushes them.
void gui_set_step(Word index, int32_t line, int32_t page);
// A TrackBar's thumb (thumb true) or channel rectangle as a 4-item integer vector: top, left,
// height, width.
Word *gui_trackbar_rect(uint8_t *record, bool thumb);

// Translucency: AlphaBlend 0-255 (256: none) and MaskCol (a ColorSpec-like word: byte 0 the
// kind, 0 none, 1 RGB in bytes 1-3, 2 colour 0, -1-i system colour i), kept in the object's
// extra values and applied to its window as layered-window attributes.
void gui_set_alphablend(Word index, int32_t alpha);
void gui_set_maskcol(Word index, uint32_t colour);
bool gui_get_maskcol(Word index, uint32_t *colour);
int32_t gui_get_alphablend(Word index);  // 256 when none is kept
void gui_apply_translucency(Word index);

// The dialog-code subclass: attach keeps the window's procedure under WPROP_DLGCODE_PREV and
// puts gui_dlgcode_subclass in its place. The procedure answers WM_GETDLGCODE without
// DLGC_WANTTAB, DLGC_WANTALLKEYS and DLGC_HASSETSEL and puts the previous procedure back on
// WM_DESTROY.
void gui_dlgcode_attach(QwHwnd h);
int64_t gui_dlgcode_subclass(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

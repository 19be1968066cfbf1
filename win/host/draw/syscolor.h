// qwin's system colours and metrics: the 31 classic colours by index, fixed metrics at 96
// dots per inch, the visual-styles switch ("off" unless a test turns it on), the system
// parameters the GUI asks (SystemParametersInfoW) and the common-controls version.
//
// Holds: the 31 classic system colours, the metrics at 96 dots per inch (a test may switch the dots
// per inch), the visual-styles switch, the system parameters the GUI reads
// (qw_system_parameters_info, with the caption font of SPI_GETNONCLIENTMETRICS) and the
// common-controls version 6.0 (qw_comctl_version), each switchable by tests.
#pragma once

#include <cstdint>

#include "host/draw/font.h"
#include "host/draw/gdi.h"

constexpr int32_t COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION = 27, COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30, QW_SYS_COLORS = 31;
// The colour of an index, 0 for one out of range.
QwColor qw_get_sys_color(int32_t index);
// SetSysColors: the colours of count indexes (others out of range ignored) until qwin's reset;
// qw_get_sys_color and the colours' stock brushes give them from then on. Nothing is told: the
// caller sends the change to whoever must hear of it.
bool qw_set_sys_colors(int32_t count, const int32_t *indexes, const QwColor *colours);
// The same for one colour, as a test changes it (false for an index out of range).
bool qwt_set_sys_color(int32_t index, QwColor c);

constexpr int32_t SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8,
    SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13,
    SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CYVSCROLL = 20,
    SM_CXHSCROLL = 21, SM_CXMIN = 28, SM_CYMIN = 29, SM_CXSIZE = 30, SM_CYSIZE = 31,
    SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXMINTRACK = 34, SM_CYMINTRACK = 35, SM_CXDOUBLECLK = 36,
    SM_CYDOUBLECLK = 37, SM_CXEDGE = 45,
    SM_CYEDGE = 46, SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CYSMCAPTION = 51, SM_CXMENUCHECK = 71,
    SM_CYMENUCHECK = 72, SM_CXFOCUSBORDER = 83, SM_CYFOCUSBORDER = 84;
// The metric of an index, 0 for one not in the table. The screen's size, the virtual screen and
// the monitor count come from the monitors' layout (window/monitor.h, where SM_CXDRAG and the
// virtual-screen indices are named); the drag rectangle is 4 by 4 pixels.
int32_t qw_get_system_metrics(int32_t index);
// Dots per inch of the screen: 96 unless a test switches it (qwin's reset puts it back).
int32_t qw_screen_dpi();
void qw_set_screen_dpi(int32_t dpi);

// The visual-styles test: false unless qw_set_themed turned it on.
bool qw_is_themed();
void qw_set_themed(bool on);

// SystemParametersInfoW for the values the GUI reads: the wheel's scroll lines (3, a UINT
// into pv), snap to the default button (0), tool-tip animation (0), tool-tip fading (0) and
// full-window dragging (1), active-window tracking (0), keyboard cues always shown (0: the
// prefixes are hidden until Alt), each a BOOL into pv. False for any other action or a null pv.
constexpr uint32_t SPI_GETDRAGFULLWINDOWS = 0x26, SPI_GETSNAPTODEFBUTTON = 0x5F,
    SPI_GETWHEELSCROLLLINES = 0x68, SPI_GETTOOLTIPANIMATION = 0x1016, SPI_GETTOOLTIPFADE = 0x1018,
    SPI_GETACTIVEWINDOWTRACKING = 0x1000, SPI_GETKEYBOARDCUES = 0x100A;
bool qw_system_parameters_info(uint32_t action, uint32_t ui, void *pv, uint32_t ini);
// SPI_GETNONCLIENTMETRICS fills the record (cbSize at least its size, else false): the caption
// bar's height (SM_CYCAPTION) and the caption font, the default face at a character height of
// 12 pixels (scaled by the screen's dots per inch), normal weight; the menu font likewise, at
// the menu font's height (12 pixels unless a test changes it).
constexpr uint32_t SPI_GETNONCLIENTMETRICS = 0x29, SPI_SETNONCLIENTMETRICS = 0x2A;
struct QwNonClientMetrics {
    uint32_t cbSize;
    int32_t iCaptionHeight;
    QwLogFont lfCaptionFont;
    QwLogFont lfMenuFont;
};
// The menu font's character height as a test sets it (the reset puts back 12); nothing is told.
void qwt_set_menu_font_height(int32_t pixels);
// The version of the common-controls library: 6.0.
void qw_comctl_version(int32_t *major, int32_t *minor);
// Tests switch a parameter's value (false for an action not listed above) or the version;
// qwin's reset puts the defaults back (syscolor_reset).
bool qwt_set_system_parameter(uint32_t action, int32_t value);
void qwt_set_comctl_version(int32_t major, int32_t minor);
void syscolor_reset();

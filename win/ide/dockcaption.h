// The caption bar of a docked window: the subclass every dockable kind's window gets
// (dock_pane_proc), which reserves a bar in the window's non-client area while it is docked and
// draws it (edge line, minimise, maximise or restore and close buttons, the caption text, a
// gripper or the title style), answers hit tests over it, starts the dock drag from it, keeps
// the button tooltips and answers the private messages of the docking protocol. The four caption
// fonts are process-wide.
//
// Routines: dock_pane_proc, dock_caption_init, dock_caption_done, dock_caption_fonts,
// dock_caption_font, dock_caption_rect, dock_caption_thickness, dock_caption_buttons,
// dock_caption_hit, dock_caption_fit, dock_glyph_index, dock_glyph_strip, dock_tooltip_text, dock_caption_tips,
// dock_report_limits, dock_caption_set_shown, dock_pattern_brush.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/draw/gdi.h"
#include "host/window/nonclient.h"
#include "host/window/user.h"
#include "ide/docknode.h"

// Messages of a docked window (see the message table in dockcaption.cpp).
const uint32_t DOCK_MSG_CAPTION_FONT = 5137, DOCK_MSG_DRAG_TOKEN = 5188, DOCK_MSG_DRAG_START = 5170,
               DOCK_MSG_OPEN_MENU = 5168, DOCK_MSG_NAME = 5187, DOCK_MSG_SHOW_CAPTION = 5189,
               DOCK_MSG_SET_DOCKABLE = 5191, DOCK_MSG_LIMITS = 5200, DOCK_MSG_MIN_SIZE = 5152,
               DOCK_MSG_MAX_SIZE = 5153, DOCK_MSG_FLOATING_PLACE = 5174, DOCK_MSG_GET_MENU = 5177,
               DOCK_MSG_CLIENT_EDGE = 5184, DOCK_MSG_SYSCOMMAND_DONE = 5186, DOCK_MSG_RECREATE = 5143,
               DOCK_MSG_PARENT = 5142, DOCK_MSG_PANE_SIZE = 5141, DOCK_MSG_REPAINT = 5127,
               DOCK_MSG_INSTALL_MENU = 5129, DOCK_MSG_MENU_OWNER = 5136, DOCK_MSG_SAVE_PLACEMENT = 13313,
               DOCK_MSG_STORE_FLAGS = 5175, DOCK_MSG_STORE_FLAGS_2 = 5176, DOCK_MSG_CAPTION_ADD = 2225,
               DOCK_MSG_IS_DOCKED = 2226, DOCK_MSG_CONTEXT = 2241, DOCK_MSG_CONTEXT_2 = 2242,
               DOCK_MSG_HOT = 2177, DOCK_MSG_DROP = 3126, DOCK_MSG_MOVED = 3129, DOCK_MSG_MAY_DRAG = 3128,
               DOCK_MSG_CANCELLED = 3127, DOCK_MSG_ADJUST_OUTLINE = 5169;
// Other non-client and notice messages (the caption buttons' hit codes are qwin's, cursor.h).
const uint32_t WM_NCLBUTTONDBLCLK = 0xA3;
const int32_t TTN_GETDISPINFO = -530;
// The caption's buttons.
enum DockButton { DOCK_BUTTON_MINIMIZE = 1, DOCK_BUTTON_MAXIMIZE = 2, DOCK_BUTTON_CLOSE = 3, DOCK_BUTTON_RESTORE = 4 };
// The product title of floating captions and of the docking messages.
extern const char16_t DOCK_PRODUCT_TITLE[];
// The floating caption rule: a text this long or longer gets the product title.
const int DOCK_CAPTION_KEEP = 237;

// The subclass of a dockable kind's window (installed by dock_attach).
int64_t dock_pane_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// Sets the glyph sizes, makes the fonts and installs the thread hooks (dockmenu.h) once;
// dock_caption_done undoes it all.
void dock_caption_init();
void dock_caption_done();
// (Re)makes the four caption fonts from the base font (normal and bold, horizontal and at 900).
void dock_caption_fonts();
// The caption font: vertical or horizontal, bold (active) or normal; made on first use.
QwGdiObj dock_caption_font(bool vertical, bool bold);

// The caption bar's thickness: 0 when hidden, else caption_size (negative: a system metric).
int32_t dock_caption_thickness(const DockNode *node);
// The caption bar in window coordinates; empty for a floating window or one without a bar.
QwRect dock_caption_rect(QwHwnd h, const DockNode *node);
// Visits the caption's buttons (kind, window-coordinate rectangle) until fn answers nonzero.
int64_t dock_caption_buttons(QwHwnd h, const DockNode *node, int64_t (*fn)(int kind, QwRect r, int64_t user),
                             int64_t user, QwRect *rest = nullptr);
// The hit-test code at a screen point: HTMINBUTTON, HTMAXBUTTON, HTCLOSE, HTCAPTION, or 0 off
// the caption bar.
int64_t dock_caption_hit(QwHwnd h, const DockNode *node, QwPoint screen);
// The text shortened from its end with "..." until it fits width pixels on dc; empty when not
// even one character and "..." fit.
std::u16string dock_caption_fit(QwHdc dc, const std::u16string &text, int32_t width);
// The glyph of a button for the pane state (the strip's index).
int dock_glyph_index(int kind, uint32_t site_state);
// The caption buttons' glyph strip: BM_SYSCTLTHEME with visual styles, else BM_SYSCTL, in the
// system colours (kept; 0 when neither module has it, the buttons then show their face alone).
// The reload drops the kept one, so that the next use takes the system colours of now.
QwGdiObj dock_glyph_strip();
void dock_glyph_strip_reload();
// What a button shows: restore for a maximised pane's maximise button and a minimised pane's
// minimise button.
int dock_button_shown(int kind, uint32_t site_state);
// A button's tooltip: "Minimize", "Maximize", "Close" or "Restore", a blank and the kind's name.
std::u16string dock_tooltip_text(QwHwnd h, int kind);
// The tools of the caption's tooltip window (property 56): one (window, button, rectangle) each.
struct DockTip {
    QwHwnd window;
    int button;
    QwRect rect;  // client coordinates
};
std::vector<DockTip> dock_caption_tips(QwHwnd h);
// Reports the window's size limits to its site (3061, 3062).
void dock_report_limits(QwHwnd h, const DockNode *node);
// A pattern brush of an 8×8 monochrome bitmap (rows top first, set bits in fore on back).
QwGdiObj dock_pattern_brush(const uint8_t rows[8], QwColor fore, QwColor back);
// Shows or hides the caption bar.
void dock_caption_set_shown(QwHwnd h, DockNode *node, bool shown);

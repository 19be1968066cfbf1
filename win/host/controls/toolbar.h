// qwin's tool bar ("ToolbarWindow32") and rebar ("ReBarWindow32"): their messages, records,
// styles and notices, and the test driver's band drag.
//
// The tool bar keeps buttons (image, command, state, style, data, string index, an own text and
// width), a pool of strings, four image lists, the bitmap size, the hot item and the draw-text
// flags. Its layout is fixed and made in one pass after each change: buttons of bitmap width + 7
// by bitmap height + 6 (23 by 22 for the default 16 by 16), a caption adding its text width + 6
// beside the image with TBSTYLE_LIST or its line below it without; a separator 8 wide; a button
// given a width (TBIF_SIZE) that width; a drop-down button 14 more when the bar draws drop-down
// arrows. Rows start at (0, 2); CCS_VERT stacks the buttons down the bar; TBSTYLE_WRAPABLE wraps
// a row at the client width. A click on an enabled button presses it, the release over it checks
// or toggles a check button and sends WM_COMMAND (the command, 0) with the bar to the parent (a
// press whose capture is taken, by a menu, ends without one); a
// drop-down button's press (its arrow part with TBSTYLE_EX_DRAWDDARROWS) sends TBN_DROPDOWN
// instead. The pointer moving over a flat bar sets the hot item (TBN_HOTITEMCHANGE); Left and
// Right move it over the enabled buttons; Enter and Space click it. With TBSTYLE_TOOLTIPS the bar
// keeps a tooltip control (TB_GETTOOLTIPS) whose tools are its buttons, each its command and its
// place, the text asked of the bar (TTN_GETDISPINFOW) each time a tip shows; the bar's mouse
// messages are relayed to it.
//
// The rebar keeps bands (style, colours, text, image, child and its sizes, width, id, lParam) in
// rows: a band with RBBS_BREAK starts a row, hidden bands take no room; a row is as high as its
// tallest band's child height (at least the caption's) plus 4, bands share the row's width from
// their widths, each child placed in its band after the caption (and the gripper). A change of
// the bar's height sends RBN_HEIGHTCHANGE; every change of the layout RBN_LAYOUTCHANGED;
// qwt_rebar_drag moves a band as the user's drag does, between RBN_BEGINDRAG and RBN_ENDDRAG.
// WM_COMMAND and WM_NOTIFY from the children go on to the bar's parent.
//
// Holds: the tool bar's and rebar's message numbers, records (QwTbButton, QwTbButtonInfo,
// QwNmToolbar, QwNmTbHotItem, QwRebarBandInfo, QwRebarInfo, QwRbHitTestInfo, QwNmRebar), styles and
// notices; qw_rebar_proc; qwt_rebar_drag; toolbar_reset and rebar_reset.
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"

// ---- Tool bar ----

constexpr uint32_t TB_ENABLEBUTTON = WM_USER + 1, TB_CHECKBUTTON = WM_USER + 2, TB_PRESSBUTTON = WM_USER + 3,
    TB_HIDEBUTTON = WM_USER + 4, TB_ISBUTTONENABLED = WM_USER + 9, TB_ISBUTTONCHECKED = WM_USER + 10,
    TB_ISBUTTONPRESSED = WM_USER + 11, TB_ISBUTTONHIDDEN = WM_USER + 12, TB_SETSTATE = WM_USER + 17,
    TB_GETSTATE = WM_USER + 18, TB_DELETEBUTTON = WM_USER + 22, TB_GETBUTTON = WM_USER + 23,
    TB_BUTTONCOUNT = WM_USER + 24, TB_COMMANDTOINDEX = WM_USER + 25, TB_GETITEMRECT = WM_USER + 29,
    TB_BUTTONSTRUCTSIZE = WM_USER + 30, TB_SETBUTTONSIZE = WM_USER + 31, TB_SETBITMAPSIZE = WM_USER + 32,
    TB_AUTOSIZE = WM_USER + 33, TB_GETTOOLTIPS = WM_USER + 35, TB_SETCMDID = WM_USER + 42, TB_SETIMAGELIST = WM_USER + 48,
    TB_GETIMAGELIST = WM_USER + 49, TB_GETRECT = WM_USER + 51, TB_SETHOTIMAGELIST = WM_USER + 52,
    TB_GETHOTIMAGELIST = WM_USER + 53, TB_SETDISABLEDIMAGELIST = WM_USER + 54,
    TB_GETDISABLEDIMAGELIST = WM_USER + 55, TB_SETSTYLE = WM_USER + 56, TB_GETSTYLE = WM_USER + 57,
    TB_GETBUTTONSIZE = WM_USER + 58, TB_GETTEXTROWS = WM_USER + 61, TB_GETBUTTONINFOW = WM_USER + 63,
    TB_SETBUTTONINFOW = WM_USER + 64, TB_INSERTBUTTONW = WM_USER + 67, TB_ADDBUTTONSW = WM_USER + 68,
    TB_HITTEST = WM_USER + 69, TB_SETDRAWTEXTFLAGS = WM_USER + 70, TB_GETHOTITEM = WM_USER + 71,
    TB_SETHOTITEM = WM_USER + 72, TB_ADDSTRINGW = WM_USER + 77, TB_GETSTRINGW = WM_USER + 91,
    TB_SETPRESSEDIMAGELIST = WM_USER + 104, TB_GETPRESSEDIMAGELIST = WM_USER + 105;
constexpr uint32_t TBSTATE_CHECKED = 0x1, TBSTATE_PRESSED = 0x2, TBSTATE_ENABLED = 0x4, TBSTATE_HIDDEN = 0x8,
    TBSTATE_INDETERMINATE = 0x10, TBSTATE_WRAP = 0x20;
constexpr uint32_t BTNS_BUTTON = 0x0, BTNS_SEP = 0x1, BTNS_CHECK = 0x2, BTNS_GROUP = 0x4,
    BTNS_CHECKGROUP = 0x6, BTNS_DROPDOWN = 0x8, BTNS_AUTOSIZE = 0x10;
constexpr uint32_t TBSTYLE_TOOLTIPS = 0x100, TBSTYLE_WRAPABLE = 0x200, TBSTYLE_FLAT = 0x800, TBSTYLE_LIST = 0x1000,
    TBSTYLE_TRANSPARENT = 0x8000, CCS_NORESIZE = 0x4, CCS_NODIVIDER = 0x40, CCS_VERT = 0x80;
constexpr uint32_t TBSTYLE_EX_DRAWDDARROWS = 0x1;
constexpr uint32_t TBIF_IMAGE = 0x1, TBIF_TEXT = 0x2, TBIF_STATE = 0x4, TBIF_STYLE = 0x8,
    TBIF_LPARAM = 0x10, TBIF_COMMAND = 0x20, TBIF_SIZE = 0x40, TBIF_BYINDEX = 0x80000000u;
constexpr uint32_t DT_HIDEPREFIX = 0x100000;
constexpr int32_t TBN_DROPDOWN = -710, TBN_HOTITEMCHANGE = -713;
constexpr int32_t I_IMAGENONE = -2;
// The width a drop-down arrow adds, and the image index of a child control's placeholder.
constexpr int32_t QW_TB_ARROW_WIDTH = 14, QW_TB_SEPARATOR_WIDTH = 8, QW_TB_TOP = 2;

struct QwTbButton {
    int32_t bitmap, command;
    uint8_t state, style, reserved[6];
    uint64_t data;
    int64_t string;  // an index into the bar's strings, -1 none
};
static_assert(sizeof(QwTbButton) == 32);
// TB_GETBUTTONINFOW and TB_SETBUTTONINFOW: wParam the command (the position with TBIF_BYINDEX);
// they answer the position, -1 when there is no such button.
struct QwTbButtonInfo {
    uint32_t cb_size, mask;
    int32_t command, image;
    uint8_t state, style;
    uint16_t cx;
    uint64_t param;
    char16_t *text;
    int32_t text_max, pad;
};
static_assert(sizeof(QwTbButtonInfo) == 48);
// TBN_DROPDOWN: the command of the button in item, the button and its rectangle.
struct QwNmToolbar {
    QwNmhdr hdr;
    int32_t item;
    QwTbButton button;
    int32_t text_max;
    char16_t *text;
    QwRect rect;
};
// TBN_HOTITEMCHANGE: the commands of the old and new hot buttons (a nonzero answer keeps it).
constexpr uint32_t HICF_MOUSE = 0x1, HICF_ARROWKEYS = 0x2, HICF_ACCELERATOR = 0x4, HICF_LEAVING = 0x20,
    HICF_ENTERING = 0x10;
struct QwNmTbHotItem {
    QwNmhdr hdr;
    int32_t old_id, new_id;
    uint32_t flags;
};

// ---- Rebar ----

constexpr uint32_t RB_INSERTBANDW = WM_USER + 10, RB_SETBANDINFOW = WM_USER + 11, RB_GETBANDCOUNT = WM_USER + 12,
    RB_GETROWCOUNT = WM_USER + 13, RB_GETROWHEIGHT = WM_USER + 14, RB_IDTOINDEX = WM_USER + 16,
    RB_GETRECT = WM_USER + 9, RB_DELETEBAND = WM_USER + 2, RB_SETBARINFO = WM_USER + 4,
    RB_GETBARINFO = WM_USER + 3, RB_HITTEST = WM_USER + 8, RB_SETBKCOLOR = WM_USER + 19,
    RB_GETBKCOLOR = WM_USER + 20, RB_SETTEXTCOLOR = WM_USER + 21, RB_GETTEXTCOLOR = WM_USER + 22,
    RB_GETBARHEIGHT = WM_USER + 27, RB_GETBANDINFOW = WM_USER + 28, RB_SHOWBAND = WM_USER + 35,
    RB_MOVEBAND = WM_USER + 39;
constexpr uint32_t RBBIM_STYLE = 0x1, RBBIM_COLORS = 0x2, RBBIM_TEXT = 0x4, RBBIM_IMAGE = 0x8,
    RBBIM_CHILD = 0x10, RBBIM_CHILDSIZE = 0x20, RBBIM_SIZE = 0x40, RBBIM_BACKGROUND = 0x80, RBBIM_ID = 0x100,
    RBBIM_IDEALSIZE = 0x200, RBBIM_LPARAM = 0x400, RBBIM_HEADERSIZE = 0x800;
constexpr uint32_t RBBS_BREAK = 0x1, RBBS_FIXEDSIZE = 0x2, RBBS_CHILDEDGE = 0x4, RBBS_HIDDEN = 0x8,
    RBBS_NOVERT = 0x10, RBBS_FIXEDBMP = 0x20, RBBS_VARIABLEHEIGHT = 0x40, RBBS_GRIPPERALWAYS = 0x80,
    RBBS_NOGRIPPER = 0x100;
constexpr uint32_t RBIM_IMAGELIST = 0x1;
constexpr uint32_t RBHT_NOWHERE = 0x1, RBHT_CAPTION = 0x2, RBHT_CLIENT = 0x3, RBHT_GRABBER = 0x4;
constexpr int32_t RBN_HEIGHTCHANGE = -831, RBN_BEGINDRAG = -844, RBN_ENDDRAG = -845, RBN_LAYOUTCHANGED = -833;
// The gripper's width and a band's space around its child.
constexpr int32_t QW_RB_GRIPPER = 10, QW_RB_BORDER = 2;
// The rebar's band record: 128 bytes (112 without the chevron fields, which the model ignores).
struct QwRebarBandInfo {
    uint32_t cb_size, mask, style, fore, back, pad0;
    char16_t *text;
    int32_t text_max, image;
    uint64_t child;  // a QwHwnd
    int32_t cx_min_child, cy_min_child, cx, pad1;
    uint64_t background;  // a QwGdiObj
    int32_t id, cy_child, cy_max_child, cy_integral, cx_ideal, pad2;
    int64_t param;
    int32_t cx_header;
    int32_t chevron[5];
};
static_assert(sizeof(QwRebarBandInfo) == 128);
constexpr uint32_t QW_RB_BAND_V6 = 128, QW_RB_BAND_V5 = 112;
struct QwRebarInfo {
    uint32_t cb_size, mask;
    QwImageList images;
    uint32_t pad;
};
static_assert(sizeof(QwRebarInfo) == 16);
struct QwRbHitTestInfo {
    QwPoint pt;
    uint32_t flags;
    int32_t band;
};
// RBN_BEGINDRAG and RBN_ENDDRAG: the band and its id (a nonzero answer to the first refuses it).
struct QwNmRebar {
    QwNmhdr hdr;
    uint32_t mask;
    int32_t band;
    uint32_t style;
    int32_t id;
    int64_t param;
};
int64_t qw_rebar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The test driver: the band at position from dragged to position to (starting a new row when
// new_row), as a drag by the user does; false when the bar refused or there is no such band.
bool qwt_rebar_drag(QwHwnd bar, int32_t from, int32_t to, bool new_row);

void toolbar_reset();
void rebar_reset();

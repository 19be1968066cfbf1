// qwin's system window classes: the table of the system control classes, answered by
// qw_get_class_info (user.h) and registered into the class registry the first time a name of
// theirs is looked up, so that the program can read and superclass them; the message, style
// and notification numbers of the controls; the recording shell that stands for every class
// without a model of its own. The models live in edit.cpp, button.cpp (BUTTON and STATIC),
// listbox.cpp, combobox.cpp and scrollbar.cpp; the common controls' in the files of comctl.h.
//
// The controls keep their state per window, copy every text they are given, send their
// notices to the parent as WM_COMMAND (wParam: the control id in the low 16 bits, the code in
// the high 16; lParam: the control) and never raise APL errors.
//
// Holds: their table (registered on first look-up with CS_GLOBALCLASS, read with
// qw_get_class_info), the control message, style and notice numbers (the WM_CTLCOLOR… colour
// questions), sysclass_notify, sysclass_paint_box, the recording shell (qw_shell_proc,
// qwt_shell_messages) for every class without a model; qwt_sysclass_withhold makes a system class
// unknown for a test.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/window/dlgnav.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"

constexpr uint32_t WS_GROUP = 0x00020000u;
constexpr uint32_t CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8, CS_PARENTDC = 0x80, CS_SAVEBITS = 0x800, CS_GLOBALCLASS = 0x4000;

// Messages every control may get (the scrolling, MDI, edit-rectangle and combo item-height
// numbers that windows share are in user.h).
constexpr uint32_t WM_SETREDRAW = 0x0B, WM_DRAWITEM = 0x2B, WM_GETDLGCODE = 0x87,
    WM_DEADCHAR = 0x103, WM_CUT = 0x300, WM_COPY = 0x301,
    WM_PASTE = 0x302, WM_CLEAR = 0x303;
// The colours a control is painted in, asked of its parent as it paints (wParam the DC, lParam
// the control; the answer a brush, with the DC's text and background colours set): an edit
// field's, a list's, a button's, a dialog's, a scroll bar's and a static's (also a read-only or
// disabled edit's). The default procedure answers the system colours (ctlface.h).
constexpr uint32_t WM_CTLCOLORMSGBOX = 0x132, WM_CTLCOLOREDIT = 0x133, WM_CTLCOLORLISTBOX = 0x134, WM_CTLCOLORBTN = 0x135,
    WM_CTLCOLORDLG = 0x136, WM_CTLCOLORSCROLLBAR = 0x137, WM_CTLCOLORSTATIC = 0x138;
constexpr int32_t VK_BACK = 8, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
    VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_DELETE = 0x2E;
// A notice's wParam.
constexpr uint64_t qw_make_wparam(uint64_t low, uint64_t high) { return (low & 0xFFFF) | (high & 0xFFFF) << 16; }

// ---- EDIT ----
constexpr uint32_t ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_PASSWORD = 0x20, ES_AUTOHSCROLL = 0x80,
    ES_NOHIDESEL = 0x100, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
constexpr uint32_t EM_GETSEL = 0xB0, EM_SETSEL = 0xB1, EM_GETRECT = 0xB2, EM_SCROLLCARET = 0xB7, EM_GETMODIFY = 0xB8, EM_SETMODIFY = 0xB9,
    EM_GETLINECOUNT = 0xBA, EM_LINEINDEX = 0xBB, EM_LINEFROMCHAR = 0xC9, EM_LINELENGTH = 0xC1,
    EM_REPLACESEL = 0xC2, EM_LIMITTEXT = 0xC5, EM_SETPASSWORDCHAR = 0xCC, EM_SETREADONLY = 0xCF,
    EM_GETPASSWORDCHAR = 0xD2, EM_GETLIMITTEXT = 0xD5, EM_SETCUEBANNER = 0x1501,
    EM_GETCUEBANNER = 0x1502, EM_POSFROMCHAR = 0xD6;
constexpr uint32_t EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300,
    EN_UPDATE = 0x400, EN_ERRSPACE = 0x500, EN_MAXTEXT = 0x501;
int64_t qw_edit_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The formatting rectangle EM_SETRECT or EM_SETRECTNP stored (the client rectangle until then).
QwRect qwt_edit_format_rect(QwHwnd h);

// ---- BUTTON and STATIC ----
constexpr uint32_t BS_PUSHBUTTON = 0x0, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
    BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7, BS_USERBUTTON = 0x8,
    BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20, BS_LEFT = 0x100,
    BS_RIGHT = 0x200, BS_CENTER = 0x300, BS_TOP = 0x400, BS_BOTTOM = 0x800, BS_VCENTER = 0xC00,
    BS_MULTILINE = 0x2000, BS_NOTIFY = 0x4000;
constexpr uint32_t BM_GETSTATE = 0xF2, BM_SETSTATE = 0xF3, BM_SETSTYLE = 0xF4, BM_CLICK = 0xF5;
// A command link's note (BCM_SETNOTE: a command link only; BCM_GETNOTE: wParam the address of
// the buffer's size in units, lParam the buffer) and the shield a button shows (BCM_SETSHIELD:
// lParam 1 or 0; the test driver's qwt_button_shield reads it).
constexpr uint32_t BS_COMMANDLINK = 0xE, BS_DEFCOMMANDLINK = 0xF;
constexpr uint32_t BCM_SETNOTE = 0x1609, BCM_GETNOTE = 0x160A, BCM_GETNOTELENGTH = 0x160B, BCM_SETSHIELD = 0x160C;
bool qwt_button_shield(QwHwnd h);
constexpr uint32_t BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4,
    BST_FOCUS = 8;
constexpr uint32_t BN_CLICKED = 0;
// WM_DRAWITEM's record (lParam) for an owner-drawn button, list item or combo box item.
constexpr uint32_t ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODA_DRAWENTIRE = 1, ODS_SELECTED = 1,
    ODS_GRAYED = 2, ODS_DISABLED = 4, ODS_CHECKED = 8, ODS_FOCUS = 0x10, ODS_COMBOBOXEDIT = 0x1000,
    ODA_SELECT = 2, ODA_FOCUS = 4;
// WM_MEASUREITEM's record (lParam): the owner fills in the item's width and height.
constexpr uint32_t ODT_MENU = 1;
struct QwMeasureItem {
    uint32_t ctl_type, ctl_id, item_id, item_width, item_height;
    uint64_t item_data;
};
struct QwDrawItem {
    uint32_t ctl_type, ctl_id, item_id, action, state;
    QwHwnd item;
    QwHdc dc;
    QwRect rect;
    uint64_t item_data;
};
int64_t qw_button_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// A group box of the BUTTON class itself is a frame round its siblings and shows what lies beneath
// its inside (the controls it groups, made after it, are drawn below it): its pixels start clear,
// it erases nothing and paints only its frame and caption. A class made on BUTTON (a GUI Group,
// the parent of what it holds) keeps its face.
bool qw_is_see_through(QwHwnd h);
// A static of style SS_ICON shows the icon STM_SETICON gave it (wParam; answers the one before) at
// its top-left corner, in the icon's own size; STM_GETICON answers it.
constexpr uint32_t SS_ICON = 0x3, STM_SETICON = 0x170, STM_GETICON = 0x171;
constexpr uint32_t SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ETCHEDHORZ = 0x10, SS_TYPEMASK = 0x1F,
    SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100;
int64_t qw_static_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- LISTBOX ----
constexpr uint32_t LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_NOREDRAW = 0x4, LBS_MULTIPLESEL = 0x8,
    LBS_OWNERDRAWFIXED = 0x10, LBS_HASSTRINGS = 0x40, LBS_USETABSTOPS = 0x80, LBS_NOINTEGRALHEIGHT = 0x100,
    LBS_MULTICOLUMN = 0x200, LBS_EXTENDEDSEL = 0x800, LBS_DISABLENOSCROLL = 0x1000;
constexpr uint32_t LB_ADDSTRING = 0x180, LB_INSERTSTRING = 0x181, LB_DELETESTRING = 0x182,
    LB_RESETCONTENT = 0x184, LB_SETSEL = 0x185, LB_SETCURSEL = 0x186, LB_GETSEL = 0x187,
    LB_GETCURSEL = 0x188, LB_GETTEXT = 0x189, LB_GETTEXTLEN = 0x18A, LB_GETCOUNT = 0x18B,
    LB_GETTOPINDEX = 0x18E, LB_FINDSTRING = 0x18F, LB_GETSELCOUNT = 0x190, LB_GETSELITEMS = 0x191,
    LB_SETTOPINDEX = 0x197,
    LB_SETCOLUMNWIDTH = 0x195, LB_FINDSTRINGEXACT = 0x1A2, LB_SETITEMHEIGHT = 0x1A0,
    LB_GETITEMHEIGHT = 0x1A1, LB_GETITEMDATA = 0x199, LB_SETITEMDATA = 0x19A;
constexpr int64_t LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
constexpr uint32_t LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_ERRSPACE = 0xFFFE;
// The height of a list box's item in pixels.
constexpr int32_t QW_LIST_ITEM_HEIGHT = 16;
int64_t qw_listbox_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// What the driver reads of a list box: its column width (LB_SETCOLUMNWIDTH) and how many
// times it painted its items.
int32_t qwt_listbox_column_width(QwHwnd h);
uint32_t qwt_listbox_paints(QwHwnd h);
// The most items a list box holds before LB_ADDSTRING answers LB_ERRSPACE (0: no limit).
void qwt_listbox_capacity(size_t items);
// The most units a text of an edit field holds before a longer one is refused with
// EN_ERRSPACE (0: no limit).
void qwt_edit_room(size_t units);

// ---- COMBOBOX ----
constexpr uint32_t CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_TYPEMASK = 0x3,
    CBS_OWNERDRAWFIXED = 0x10, CBS_SORT = 0x100;
constexpr uint32_t CB_GETEDITSEL = 0x140, CB_LIMITTEXT = 0x141, CB_SETEDITSEL = 0x142,
    CB_ADDSTRING = 0x143, CB_DELETESTRING = 0x144, CB_GETCOUNT = 0x146, CB_GETCURSEL = 0x147,
    CB_GETLBTEXT = 0x148, CB_GETLBTEXTLEN = 0x149, CB_INSERTSTRING = 0x14A,
    CB_RESETCONTENT = 0x14B, CB_FINDSTRING = 0x14C, CB_SELECTSTRING = 0x14D, CB_SETCURSEL = 0x14E,
    CB_SHOWDROPDOWN = 0x14F, CB_GETDROPPEDCONTROLRECT = 0x152, CB_SETITEMHEIGHT = 0x153,
    CB_GETDROPPEDSTATE = 0x157, CB_FINDSTRINGEXACT = 0x158, CB_GETITEMDATA = 0x150,
    CB_SETITEMDATA = 0x151, CB_GETDROPPEDWIDTH = 0x15F, CB_SETDROPPEDWIDTH = 0x160;
constexpr int64_t CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2;
constexpr uint32_t CBN_SELCHANGE = 1, CBN_EDITCHANGE = 5, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8;
// The id of a combo box's edit child.
constexpr uint64_t QW_COMBO_EDIT_ID = 1001;
int64_t qw_combobox_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The combo box whose list is dropped down (it holds the pointer while open); 0 when none is.
QwHwnd qw_dropped_combo();
// The combo box whose field the edit h is; 0 when h is no combo's field.
QwHwnd qw_combo_of_field(QwHwnd h);

// ---- SCROLLBAR ----
constexpr uint32_t SBS_HORZ = 0x0, SBS_VERT = 0x1;
constexpr uint32_t SBM_SETPOS = 0xE0, SBM_GETPOS = 0xE1, SBM_SETRANGE = 0xE2,
    SBM_GETRANGE = 0xE4, SBM_SETSCROLLINFO = 0xE9, SBM_GETSCROLLINFO = 0xEA;
// The scroll codes (SB_) and WM_HSCROLL/WM_VSCROLL are user.h's.
int64_t qw_scrollbar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- The recording shell ----
struct QwShellMsg {
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
};
// Records every message and answers 0 (1 for WM_NCCREATE, so that the window is made); the
// window's text is the default procedure's.
int64_t qw_shell_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// What a recording shell's window received, oldest first (empty for another window).
std::vector<QwShellMsg> qwt_shell_messages(QwHwnd h);

// ---- The registry ----
// Registers the system class of that name (case ignored) when it is one and not registered
// yet; answers whether it did. The class registry calls it for names it does not know.
bool sysclass_register(const char16_t *name);
// Sends a control's notice code to its parent as WM_COMMAND; answers the parent's answer.
int64_t sysclass_notify(QwHwnd h, uint32_t code);
// A control's model of window h from its file's table: made on first use, removed (null
// answered) at WM_NCDESTROY.
template <class Model>
Model *sysclass_model(std::unordered_map<QwHwnd, Model> &models, QwHwnd h, uint32_t msg) {
    if (msg != WM_NCDESTROY) return &models[h];
    models.erase(h);
    return nullptr;
}
// Begins painting a control and frames its client area (put in *client); 0 when there is
// nothing to paint. The caller ends the paint with qw_end_paint.
// With a print DC (WM_PRINT's) that DC is framed instead and no paint begins.
QwHdc sysclass_paint_box(QwHwnd h, QwPaint *ps, QwRect *client, QwHdc print = 0);
// The test driver's knobs back to their first state (the class registry's reset calls it).
void sysclass_reset();

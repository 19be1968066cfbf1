// qwin's common controls: the ComboBoxEx ("ComboBoxEx32"), the tool bar's extended style
// ("ToolbarWindow32", otherwise a recording shell), the tree view ("SysTreeView32"),
// the list view ("SysListView32"), the tab control ("SysTabControl32"), the month calendar
// ("SysMonthCal32"), the date and time picker ("SysDateTimePick32"), the up-down control
// ("msctls_updown32"), the MDI client ("MDIClient"), the tooltip control ("tooltips_class32"),
// the animation control ("SysAnimate32"), property sheets and image lists. Each is a small data
// model answering its messages; what the controls ask of their parent goes as WM_NOTIFY with a
// record that begins with a QwNmhdr. Texts given are copied; texts answered are copied into the caller's buffer
// (at most its size - 1 units and a 0). A text of LPSTR_TEXTCALLBACKW is asked of the parent
// every time it is needed. Bad input (stale handles and items, indexes out of range, null
// records) answers failure (0, -1, null) and changes nothing.
//
// Holds: WM_NOTIFY and its head (QwNmhdr, comctl_notify, comctl_copy_text), the drag of an item
// (comctl_drag_begins), LPSTR_TEXTCALLBACKW and
// the callback images and indents, the messages, records and notices of the ComboBoxEx, tree view,
// list view, tab control, MDI client (with qw_def_frame_proc, qw_def_mdi_child_proc), tooltip
// control (QwToolInfo, QwNmTtDispInfo, qwt_tooltip_shown), property sheets and image lists;
// comctl_reset.
#pragma once

#include <cstdint>
#include <string>

#include "host/window/classes.h"
#include "host/window/dialogs.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"

// ---- Notices ----

constexpr uint32_t WM_NOTIFY = 0x4E;
struct QwNmhdr {
    QwHwnd from;
    uint64_t id;
    int32_t code;
};
// Fills the record's head (the control, its id, code) and sends it to the control's parent
// as WM_NOTIFY (wParam: the id); answers the parent's answer, 0 without a parent.
int64_t comctl_notify(QwHwnd h, QwNmhdr *hdr, int32_t code);
// A button press on an item of a list or tree view (WM_LBUTTONDOWN, WM_RBUTTONDOWN at lParam):
// whether the user drags it (DragDetect). False for any other message, and for a press that no
// held button nor queued pointer message follows.
bool comctl_drag_begins(QwHwnd h, uint32_t msg, int64_t lp);
// In-place label editing of a list or tree view (LVS_EDITLABELS, TVS_EDITLABELS): an Edit child
// of the control over the label's rectangle, holding the text, all of it selected, with the focus.
// Return ends the edit keeping the text, Escape dropping it, and the edit's losing the focus
// keeping it: each posts the control QW_LABEL_EDIT_END (wParam 1 to keep the text). The control
// then takes the text (comctl_label_edit_take, which destroys the edit, the focus back on the
// control when the edit had it) and tells its parent (LVN_ENDLABELEDITW, TVN_ENDLABELEDITW).
constexpr uint32_t QW_LABEL_EDIT_END = 0x7F10;
QwHwnd comctl_label_edit_begin(QwHwnd control, QwRect r, const char16_t *text);
std::u16string comctl_label_edit_take(QwHwnd control, QwHwnd edit);
// Copies a text into a caller's buffer of size units (at most size - 1 and a 0); answers the
// units copied.
int32_t comctl_copy_text(const char16_t *text, char16_t *buf, int32_t size);
// A text asked of the parent instead of being kept.
inline char16_t *const LPSTR_TEXTCALLBACKW = (char16_t *)(intptr_t)-1;
constexpr int32_t I_IMAGECALLBACK = -1, I_INDENTCALLBACK = -1, I_CHILDRENCALLBACK = -1;
// The size of the buffer a display-information notice offers for a text.
constexpr int32_t COMCTL_TEXT_BUFFER = 260;

// A control's own extended style word set from a message: the bits of lParam under the mask in
// wParam (0: every bit); answers the previous word.
inline int64_t comctl_set_ex_style(uint32_t *word, uint64_t wp, int64_t lp) {
    uint32_t old = *word, mask = wp ? (uint32_t)wp : 0xFFFFFFFFu;
    *word = (old & ~mask) | ((uint32_t)lp & mask);
    return old;
}

// ---- Image lists ----

typedef uint32_t QwImageList;  // 0 none
constexpr uint32_t ILC_MASK = 0x1, ILC_COLOR = 0x0, ILC_COLORDDB = 0xFE, ILC_COLOR4 = 0x4,
    ILC_COLOR8 = 0x8, ILC_COLOR16 = 0x10, ILC_COLOR24 = 0x18, ILC_COLOR32 = 0x20;
constexpr uint32_t ILD_NORMAL = 0x0, ILD_TRANSPARENT = 0x1;
// A list of w by h images; code's low byte chooses the depth (ILC_COLOR32 and the rest; 254
// and 255 are the list's default depths, kept as 32 bits) with ILC_MASK; initial and grow
// are hints. 0 for a size below 1 or past 32767.
QwImageList qw_image_list_create(int32_t w, int32_t h, uint32_t code, int32_t initial, int32_t grow);
bool qw_image_list_destroy(QwImageList list);
// Appends the images the bitmap holds side by side (one when it is narrower than two): the
// new first index, -1 when refused. Add keeps the matching part of a monochrome mask bitmap
// when given one (drawn as icons are, icon.h); AddMasked makes pixels of the key colour
// transparent.
int32_t qw_image_list_add(QwImageList list, QwGdiObj image, QwGdiObj mask);
int32_t qw_image_list_add_masked(QwImageList list, QwGdiObj image, QwColor key);
// ReplaceIcon: the icon's colour picture with its mask (icon.h); index -1 appends. Answers
// the index, -1 for no icon.
int32_t qw_image_list_replace_icon(QwImageList list, int32_t index, QwGdiObj icon);
int32_t qw_image_list_get_image_count(QwImageList list);
// A control's image list set from a message's lParam; answers the previous one.
inline int64_t comctl_swap_image_list(QwImageList *slot, int64_t lp) {
    QwImageList old = *slot;
    *slot = (QwImageList)lp;
    return old;
}
bool qw_image_list_get_icon_size(QwImageList list, int32_t *w, int32_t *h);
// Blits image i at (x, y) of the DC: one image record on the target's display list, drawn
// into its surface (transparent pixels left as they were).
bool qw_image_list_draw(QwImageList list, int32_t i, QwHdc dc, int32_t x, int32_t y, uint32_t style);
// A new icon of image i (ImageList_GetIcon): its picture with its mask, or with the key colour's
// pixels transparent; an image without either is opaque. 0 for no such image.
QwGdiObj qw_image_list_get_icon(QwImageList list, int32_t i, uint32_t flags);
size_t qw_image_list_count();  // live lists (leak checks)
// The drag image (one at a time): BeginDrag takes image i of a list (a list the views made for
// a drag holds none: its picture is not drawn) with its hotspot,
// DragEnter shows it at a point (lock window 0: the screen), DragMove moves it, DragLeave hides
// it, EndDrag ends it. Nothing is drawn; the test driver reads the state.
bool qw_image_list_begin_drag(QwImageList list, int32_t i, int32_t hot_x, int32_t hot_y);
bool qw_image_list_drag_enter(QwHwnd lock, int32_t x, int32_t y);
bool qw_image_list_drag_move(int32_t x, int32_t y);
bool qw_image_list_drag_leave(QwHwnd lock);
void qw_image_list_end_drag();
struct QwtImageDrag {
    QwImageList list = 0;  // 0: no drag
    QwPoint hotspot{0, 0}, at{0, 0};
    bool shown = false;
    int32_t moves = 0;
};
QwtImageDrag qwt_image_drag();
// The most images a list holds before adding answers -1 (0: no limit).
void qwt_image_list_capacity(size_t images);

// ---- ComboBoxEx ----

constexpr uint32_t CBEM_SETIMAGELIST = WM_USER + 2, CBEM_GETIMAGELIST = WM_USER + 3,
    CBEM_GETCOMBOCONTROL = WM_USER + 6, CBEM_GETEDITCONTROL = WM_USER + 7,
    CBEM_SETITEMW = WM_USER + 12, CBEM_INSERTITEMW = WM_USER + 11, CBEM_GETITEMW = WM_USER + 13,
    CBEM_GETEXTENDEDSTYLE = WM_USER + 9, CBEM_SETEXTENDEDSTYLE = WM_USER + 14,
    CBEM_DELETEITEM = CB_DELETESTRING;
constexpr uint32_t CBEIF_TEXT = 0x1, CBEIF_IMAGE = 0x2, CBEIF_SELECTEDIMAGE = 0x4,
    CBEIF_OVERLAY = 0x8, CBEIF_INDENT = 0x10, CBEIF_LPARAM = 0x20, CBEIF_DI_SETITEM = 0x10000000;
constexpr int32_t CBEN_GETDISPINFOW = -807;
struct QwComboExItem {
    uint32_t mask;
    int64_t item;  // -1: the end
    char16_t *text;
    int32_t text_max;
    int32_t image, selected_image, overlay, indent;
    int64_t param;
};
struct QwNmComboEx {
    QwNmhdr hdr;
    QwComboExItem item;
};
int64_t qw_comboex_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- Tool bar ----

constexpr uint32_t TB_SETEXTENDEDSTYLE = WM_USER + 84, TB_GETEXTENDEDSTYLE = WM_USER + 85;
int64_t qw_toolbar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- Tree view ----

typedef uint64_t QwTreeItem;  // 0 none
constexpr QwTreeItem TVI_ROOT = (QwTreeItem)(int64_t)-0x10000, TVI_FIRST = (QwTreeItem)(int64_t)-0xFFFF,
    TVI_LAST = (QwTreeItem)(int64_t)-0xFFFE, TVI_SORT = (QwTreeItem)(int64_t)-0xFFFD;
constexpr uint32_t TV_FIRST = 0x1100, TVM_DELETEITEM = TV_FIRST + 1, TVM_EXPAND = TV_FIRST + 2,
    TVM_GETCOUNT = TV_FIRST + 5, TVM_SETIMAGELIST = TV_FIRST + 9, TVM_GETNEXTITEM = TV_FIRST + 10,
    TVM_SELECTITEM = TV_FIRST + 11, TVM_HITTEST = TV_FIRST + 17, TVM_CREATEDRAGIMAGE = TV_FIRST + 18,
    TVM_INSERTITEMW = TV_FIRST + 50, TVM_GETITEMW = TV_FIRST + 62, TVM_SETITEMW = TV_FIRST + 63,
    TVM_SETBKCOLOR = TV_FIRST + 29, TVM_SETTEXTCOLOR = TV_FIRST + 30, TVM_GETBKCOLOR = TV_FIRST + 31,
    TVM_GETTEXTCOLOR = TV_FIRST + 32, TVM_GETEDITCONTROL = TV_FIRST + 15, TVM_ENDEDITLABELNOW = TV_FIRST + 22,
    TVM_EDITLABELW = TV_FIRST + 65, TVM_GETITEMRECT = TV_FIRST + 4, TVM_GETTOOLTIPS = TV_FIRST + 25;
// TVM_GETITEMRECT: lParam a QwRect whose first 8 bytes hold the item on the way in; out the
// item's row (wParam 0) or its label from its indent (wParam 1) in client coordinates; 0 for an
// item that is not shown.
// A colour of the tree or list view's own: CLR_DEFAULT, the system colour (the window's, its
// text's); CLR_NONE, a list view's text cells left unfilled. The setters answer the previous one.
constexpr uint32_t CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000;
constexpr uint32_t TVGN_ROOT = 0, TVGN_NEXT = 1, TVGN_PREVIOUS = 2, TVGN_PARENT = 3, TVGN_CHILD = 4,
    TVGN_NEXTVISIBLE = 6, TVGN_CARET = 9;
// TVM_EXPAND asks the parent first (TVN_ITEMEXPANDINGW, non-zero refuses); a collapse with
// TVE_COLLAPSERESET, or one the parent answered with that bit in the action, drops the children.
constexpr uint32_t TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3, TVE_COLLAPSERESET = 0x8000;
constexpr uint32_t TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8,
    TVIF_HANDLE = 0x10, TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
constexpr uint32_t TVIS_SELECTED = 0x2, TVIS_BOLD = 0x10, TVIS_EXPANDED = 0x20, TVIS_STATEIMAGEMASK = 0xF000;
// TVM_HITTEST's record: the point in client coordinates in; the item under it (0: none) and
// where the point lies out. A row as painted is the item: its indent, its label (to the right
// edge), or outside the window above, below, left or right of it.
constexpr uint32_t TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4, TVHT_ONITEMINDENT = 0x8,
    TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEMRIGHT = 0x20, TVHT_ONITEMSTATEICON = 0x40, TVHT_ONITEM = 0x46,
    TVHT_ABOVE = 0x100, TVHT_BELOW = 0x200, TVHT_TORIGHT = 0x400, TVHT_TOLEFT = 0x800;
constexpr uint32_t TVS_EDITLABELS = 0x8;  // the labels can be edited in place (TVM_EDITLABELW)
// Info tips (TVS_INFOTIP): the view keeps a tooltip control of its own (TVM_GETTOOLTIPS) whose one
// tool is the whole view; when it is about to show, the view asks its parent for the text of the
// item under the pointer (TVN_GETINFOTIPW; none shown for an empty text or no item), and a move
// onto another item takes the shown tip down to show the new one's. TTN_SHOW comes to the view
// (a subclass may place the tip and answer nonzero).
constexpr uint32_t TVS_INFOTIP = 0x800;
constexpr int64_t TVS_CHECKBOXES = 0x100;  // a check box before each item, by its state image
struct QwTvHitTestInfo {
    QwPoint pt;
    uint32_t flags;
    QwTreeItem item;
};
constexpr int32_t TVN_SELCHANGEDW = -451, TVN_GETDISPINFOW = -452;
struct QwTvItem {
    uint32_t mask;
    QwTreeItem item;
    uint32_t state, state_mask;
    char16_t *text;
    int32_t text_max;
    int32_t image, selected_image, children;
    int64_t param;
};
struct QwTvInsert {
    QwTreeItem parent, after;
    QwTvItem item;
};
struct QwNmTvDispInfo {
    QwNmhdr hdr;
    QwTvItem item;
};
int64_t qw_treeview_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The most items a tree holds before TVM_INSERTITEMW answers null (0: no limit).
void qwt_treeview_capacity(size_t items);

// ---- List view ----

constexpr uint32_t LVM_FIRST = 0x1000, LVM_GETIMAGELIST = LVM_FIRST + 2, LVM_SETIMAGELIST = LVM_FIRST + 3,
    LVM_UPDATE = LVM_FIRST + 42,
    LVM_GETITEMCOUNT = LVM_FIRST + 4, LVM_DELETEITEM = LVM_FIRST + 8, LVM_GETNEXTITEM = LVM_FIRST + 12,
    LVM_DELETEALLITEMS = LVM_FIRST + 9, LVM_GETTEXTCOLOR = LVM_FIRST + 35,
    LVM_SETTEXTCOLOR = LVM_FIRST + 36, LVM_HITTEST = LVM_FIRST + 18, LVM_DELETECOLUMN = LVM_FIRST + 28,
    LVM_GETCOLUMNWIDTH = LVM_FIRST + 29, LVM_SETCOLUMNWIDTH = LVM_FIRST + 30,
    LVM_GETITEMW = LVM_FIRST + 75, LVM_SETITEMW = LVM_FIRST + 76, LVM_INSERTITEMW = LVM_FIRST + 77,
    LVM_GETCOLUMNW = LVM_FIRST + 95, LVM_SETCOLUMNW = LVM_FIRST + 96,
    LVM_INSERTCOLUMNW = LVM_FIRST + 97, LVM_GETITEMTEXTW = LVM_FIRST + 115,
    LVM_SETITEMTEXTW = LVM_FIRST + 116, LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54,
    LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55, LVM_GETITEMPOSITION = LVM_FIRST + 16,
    LVM_SETITEMPOSITION32 = LVM_FIRST + 49, LVM_CREATEDRAGIMAGE = LVM_FIRST + 33, LVM_REDRAWITEMS = LVM_FIRST + 21, LVM_GETHEADER = LVM_FIRST + 31,
    LVM_SETVIEW = LVM_FIRST + 142, LVM_GETVIEW = LVM_FIRST + 143, LVM_ARRANGE = LVM_FIRST + 22,
    LVM_GETBKCOLOR = LVM_FIRST + 0, LVM_SETBKCOLOR = LVM_FIRST + 1, LVM_GETTEXTBKCOLOR = LVM_FIRST + 37,
    LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
// The group view: groups by identifier in the order inserted, each item in one group or none
// (I_GROUPIDNONE); with the view on, the groups are drawn in order, each a header row and its
// items' rows, and an item in no group is not shown.
constexpr uint32_t LVM_INSERTGROUP = LVM_FIRST + 145, LVM_SETGROUPINFO = LVM_FIRST + 147,
    LVM_GETGROUPINFO = LVM_FIRST + 149, LVM_REMOVEGROUP = LVM_FIRST + 150, LVM_GETGROUPCOUNT = LVM_FIRST + 152,
    LVM_SETGROUPMETRICS = LVM_FIRST + 155, LVM_GETGROUPMETRICS = LVM_FIRST + 156,
    LVM_ENABLEGROUPVIEW = LVM_FIRST + 157, LVM_REMOVEALLGROUPS = LVM_FIRST + 160,
    LVM_ISGROUPVIEWENABLED = LVM_FIRST + 175;
constexpr uint32_t LVGF_HEADER = 0x1, LVGF_FOOTER = 0x2, LVGF_STATE = 0x4, LVGF_ALIGN = 0x8, LVGF_GROUPID = 0x10;
constexpr uint32_t LVGMF_BORDERSIZE = 0x1, LVGMF_BORDERCOLOR = 0x2, LVGMF_TEXTCOLOR = 0x4;
constexpr int32_t I_GROUPIDNONE = -2;
struct QwLvGroup {
    uint32_t size, mask;
    char16_t *header;
    int32_t header_max;
    char16_t *footer;
    int32_t footer_max;
    int32_t group_id;
    uint32_t state_mask, state, align;
};
struct QwLvGroupMetrics {
    uint32_t size, mask;
    uint32_t left, top, right, bottom;
    QwColor left_colour, top_colour, right_colour, bottom_colour, header_colour, footer_colour;
};
// The header's image list (HDM_SETIMAGELIST): a list view is its own header (LVM_GETHEADER
// answers the list view), whose columns show its images.
constexpr uint32_t HDM_FIRST = 0x1200, HDM_SETIMAGELIST = HDM_FIRST + 8, HDM_GETIMAGELIST = HDM_FIRST + 9;
constexpr uint32_t LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8,
    LVIF_INDENT = 0x10, LVIF_GROUPID = 0x100;
constexpr uint32_t LVIS_SELECTED = 0x2, LVIS_STATEIMAGEMASK = 0xF000;
constexpr uint32_t LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8, LVCF_IMAGE = 0x10;
// A column's format: its alignment, and in its header an image (LVCFMT_IMAGE, the column's image
// of the header's list) or a sort arrow (HDF_SORTUP, HDF_SORTDOWN) left of the title.
constexpr int32_t LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2, LVCFMT_IMAGE = 0x800, HDF_SORTDOWN = 0x200,
    HDF_SORTUP = 0x400;
constexpr uint32_t LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3, LVS_TYPEMASK = 0x3;
// An item's label edited in place (LVS_EDITLABELS): LVM_EDITLABELW (wParam the item) begins it,
// after LVN_BEGINLABELEDITW, whose non-zero answer refuses, and answers the edit window;
// LVM_GETEDITCONTROL answers it while it lasts, LVM_CANCELEDITLABEL ends it dropping the text. At
// the end LVN_ENDLABELEDITW tells the item and the text (null when dropped); a non-zero answer
// makes the text the item's label.
constexpr uint32_t LVS_EDITLABELS = 0x200;
constexpr uint32_t LVM_GETEDITCONTROL = LVM_FIRST + 24, LVM_EDITLABELW = LVM_FIRST + 118, LVM_CANCELEDITLABEL = LVM_FIRST + 179;
// LVM_SETVIEW's views: the four of the window style, and tiles (kept, shown as icons).
constexpr uint32_t LV_VIEW_ICON = 0, LV_VIEW_DETAILS = 1, LV_VIEW_SMALLICON = 2, LV_VIEW_LIST = 3, LV_VIEW_TILE = 4;
constexpr uint32_t LVS_EX_CHECKBOXES = 0x4, LVS_EX_HEADERDRAGDROP = 0x10, LVS_EX_FULLROWSELECT = 0x20;
// Brings an item into view (wParam the item): the list shows every row, so only whether it exists.
constexpr uint32_t LVM_ENSUREVISIBLE = LVM_FIRST + 19, LVM_SCROLL = LVM_FIRST + 20, LVM_GETTOPINDEX = LVM_FIRST + 39,
    LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
// An item's state set (wParam the item, -1 every item; lParam a QwLvItem's state and mask),
// telling the parent LVN_ITEMCHANGED for each item whose state changed; the items sorted by a
// comparison of two item indexes (LVM_SORTITEMSEX: wParam the caller's datum, lParam the
// routine; LVM_SORTITEMS: the same comparing the two items' lParams, in a stable order); an item found by its label (LVM_FINDITEMW: wParam the item after which to look, -1
// from the start; the label equal, or with LVFI_PARTIAL beginning with the text, ignoring
// case); the columns' display order (wParam the count, lParam the int32 array; kept).
constexpr uint32_t LVM_SETITEMSTATE = LVM_FIRST + 43, LVM_SORTITEMS = LVM_FIRST + 48, LVM_SORTITEMSEX = LVM_FIRST + 81,
    LVM_FINDITEMW = LVM_FIRST + 83, LVM_SETCOLUMNORDERARRAY = LVM_FIRST + 58,
    LVM_GETCOLUMNORDERARRAY = LVM_FIRST + 59;
typedef int32_t (*QwLvCompare)(int64_t item1, int64_t item2, int64_t datum);
constexpr uint32_t LVFI_STRING = 0x2, LVFI_PARTIAL = 0x8;
struct QwLvFindInfo {
    uint32_t flags;
    const char16_t *text;
};
constexpr int32_t LVN_GETDISPINFOW = -177;
// LVM_GETNEXTITEM's flags (wParam the item after which to look, -1 from the start).
constexpr uint32_t LVNI_ALL = 0x0, LVNI_SELECTED = 0x2;
struct QwLvItem {
    uint32_t mask;
    int32_t item, sub_item;
    uint32_t state, state_mask;
    char16_t *text;
    int32_t text_max;
    int32_t image;
    int64_t param;
    int32_t indent;
    int32_t group_id = I_GROUPIDNONE;  // LVIF_GROUPID
};
struct QwLvColumn {
    uint32_t mask;
    int32_t fmt, cx;
    char16_t *text;
    int32_t text_max;
    int32_t sub_item;
    int32_t image = 0;  // LVCF_IMAGE: the header image
};
// LVM_HITTEST's record: the point in client coordinates in, the item under it (or -1) out.
constexpr uint32_t LVHT_NOWHERE = 0x1, LVHT_ONITEM = 0xE;
struct QwLvHitTestInfo {
    QwPoint pt;
    uint32_t flags;
    int32_t item, sub_item;
};
struct QwNmLvDispInfo {
    QwNmhdr hdr;
    QwLvItem item;
};
int64_t qw_listview_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The most items a list view holds before LVM_INSERTITEMW answers -1 (0: no limit).
void qwt_listview_capacity(size_t items);

// ---- Notices of the users' acts ----

// What the controls tell their parent of the user's acts, in the platform's records: a right
// click, the stages of a custom draw, a tree item about to expand or collapse, a drag begun,
// label edits begun and ended, info tips asked for, a list item's state changing, a header's
// item clicked, sized or its divider double-clicked, a split button's arrow pressed (the rich
// edit's protected text: richedit.h).
constexpr int32_t NM_CLICK = -2, NM_DBLCLK = -3, NM_RCLICK = -5, NM_CUSTOMDRAW = -12;
constexpr int32_t TVN_ITEMEXPANDINGW = -454, TVN_BEGINDRAGW = -456, TVN_BEGINRDRAGW = -457,
    TVN_BEGINLABELEDITW = -459, TVN_ENDLABELEDITW = -460, TVN_GETINFOTIPW = -414;
// A click on a report view's column header: LVN_COLUMNCLICK with the column in sub_item.
constexpr int32_t LVN_COLUMNCLICK = -108;
constexpr int32_t LVN_ITEMCHANGING = -100, LVN_ITEMCHANGED = -101, LVN_BEGINDRAG = -109, LVN_BEGINRDRAG = -111,
    LVN_BEGINLABELEDITW = -175, LVN_ENDLABELEDITW = -176, LVN_GETINFOTIPW = -158;
constexpr int32_t HDN_ITEMCHANGINGW = -320, HDN_ITEMCLICKW = -322, HDN_ITEMDBLCLICKW = -323,
    HDN_DIVIDERDBLCLICKW = -325, HDN_ENDTRACKW = -327;
constexpr int32_t BCN_DROPDOWN = -1248;
// A key pressed in a list or tree view, told to the parent first (LVN_KEYDOWN, TVN_KEYDOWN).
constexpr int32_t LVN_KEYDOWN = -155, TVN_KEYDOWN = -412;
struct QwNmKeyDown {
    QwNmhdr hdr;
    uint16_t vk;
    uint32_t flags;
};
// TVN_ITEMEXPANDINGW, TVN_SELCHANGEDW and the tree's drags: the action (TVE_), the item before
// and after.
struct QwNmTreeView {
    QwNmhdr hdr;
    uint32_t action;
    QwTvItem old_item, new_item;
    QwPoint drag;
};
// LVN_ITEMCHANGING, LVN_ITEMCHANGED and the list's drags.
struct QwNmListView {
    QwNmhdr hdr;
    int32_t item, sub_item;
    uint32_t new_state, old_state, changed;
    QwPoint action;
    int64_t param;
};
// The info tips: a text buffer of text_max units to fill; flags 0 when the label is shown
// folded (LVGIT_UNFOLDED otherwise).
struct QwNmTvGetInfoTip {
    QwNmhdr hdr;
    char16_t *text;
    int32_t text_max;
    QwTreeItem item;
    int64_t param;
};
struct QwNmLvGetInfoTip {
    QwNmhdr hdr;
    uint32_t flags;
    char16_t *text;
    int32_t text_max;
    int32_t item, sub_item;
    int64_t param;
};
constexpr uint32_t LVGIT_UNFOLDED = 0x1;
// A header item as a header notice gives it (only what is named by mask).
constexpr uint32_t HDI_WIDTH = 0x1;
struct QwHdItem {
    uint32_t mask;
    int32_t cxy;
};
// The header notices: the column, the mouse button (0 left, 1 right, 2 middle), the item.
struct QwNmHeader {
    QwNmhdr hdr;
    int32_t item, button;
    QwHdItem *pitem;
};
// LVM_SETCOLUMNWIDTH's width that fits both the header and the column's texts.
constexpr int32_t LVSCW_AUTOSIZE = -1, LVSCW_AUTOSIZE_USEHEADER = -2;
// NM_CUSTOMDRAW: the stage, its DC and rectangle, the item; a list view's also the colours of
// the text and its background and the sub-item.
constexpr uint32_t CDDS_PREPAINT = 0x1, CDDS_ITEM = 0x10000, CDDS_SUBITEM = 0x20000,
    CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr int64_t CDRF_DODEFAULT = 0, CDRF_NOTIFYSUBITEMDRAW = 0x20;
struct QwNmCustomDraw {
    QwNmhdr hdr;
    uint32_t draw_stage;
    uint32_t hdc;
    QwRect rc;
    uint64_t item_spec;
    uint32_t item_state;
    int64_t item_param;
};
struct QwNmLvCustomDraw {
    QwNmCustomDraw nmcd;
    uint32_t text, text_bk;
    int32_t sub_item;
};
// LVM_GETSUBITEMRECT: lParam a rectangle whose top is the sub-item and left the part (LVIR_).
constexpr uint32_t LVM_GETSUBITEMRECT = LVM_FIRST + 56;
constexpr int32_t LVIR_BOUNDS = 0, LVIR_LABEL = 2;

// ---- Tab control ----

constexpr uint32_t TCM_FIRST = 0x1300, TCM_GETIMAGELIST = TCM_FIRST + 2, TCM_SETIMAGELIST = TCM_FIRST + 3,
    TCM_GETITEMCOUNT = TCM_FIRST + 4, TCM_DELETEITEM = TCM_FIRST + 8,
    TCM_DELETEALLITEMS = TCM_FIRST + 9, TCM_GETITEMRECT = TCM_FIRST + 10,
    TCM_GETCURSEL = TCM_FIRST + 11, TCM_SETCURSEL = TCM_FIRST + 12,
    TCM_ADJUSTRECT = TCM_FIRST + 40, TCM_GETITEMW = TCM_FIRST + 60, TCM_SETITEMW = TCM_FIRST + 61,
    TCM_INSERTITEMW = TCM_FIRST + 62, TCM_SETEXTENDEDSTYLE = TCM_FIRST + 52,
    TCM_GETEXTENDEDSTYLE = TCM_FIRST + 53, TCM_SETITEMSIZE = TCM_FIRST + 41, TCM_GETROWCOUNT = TCM_FIRST + 44;
constexpr uint32_t TCIF_TEXT = 0x1, TCIF_IMAGE = 0x2, TCIF_STATE = 0x10, TCIF_PARAM = 0x8;
// Styles: tabs at the bottom (with TCS_VERTICAL: at the right), down the left side, in several
// rows, all as wide as TCM_SETITEMSIZE says, never taking the focus.
constexpr uint32_t TCS_BOTTOM = 0x2, TCS_RIGHT = 0x2, TCS_VERTICAL = 0x80, TCS_MULTILINE = 0x200,
                   TCS_FIXEDWIDTH = 0x400, TCS_FOCUSNEVER = 0x8000;
constexpr int32_t TCN_SELCHANGE = -551, TCN_SELCHANGING = -552;
// The height of a row of tabs (TCM_SETITEMSIZE's height replaces it).
constexpr int32_t QW_TAB_HEIGHT = 20;
struct QwTcItem {
    uint32_t mask;
    uint32_t state, state_mask;
    char16_t *text;
    int32_t text_max;
    int32_t image;
    int64_t param;
};
int64_t qw_tabctl_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- Status bar ----

// Parts (SB_SETPARTS: wParam their count, lParam their right edges, -1 the window's edge) and a
// text in each (SB_SETTEXTW: wParam the part, with SBT_OWNERDRAW lParam is the part's data and
// the parent draws it on WM_DRAWITEM with the part's rectangle; SB_GETTEXTW copies a text, NUL
// ended, and answers its length). SB_GETRECT gives a part's rectangle, SB_SIMPLE (wParam 1) shows
// one part across the bar. Made without parts it has one part across the whole window. With
// SBARS_SIZEGRIP a grip is drawn in the bottom-right corner. The bar is as high as its font's
// line with the parts' frames and margins (from its creation and at WM_SETFONT; the height it is
// made with counts only with CCS_NORESIZE). On WM_SIZE the bar lies along its parent's client
// bottom, as wide as it, at that height.
constexpr uint32_t SB_SETPARTS = WM_USER + 4, SB_GETPARTS = WM_USER + 6, SB_SIMPLE = WM_USER + 9,
                   SB_GETRECT = WM_USER + 10, SB_SETTEXTW = WM_USER + 11, SB_GETTEXTLENGTHW = WM_USER + 12,
                   SB_GETTEXTW = WM_USER + 13, SB_ISSIMPLE = WM_USER + 14;
constexpr uint32_t SBT_OWNERDRAW = 0x1000, SBARS_SIZEGRIP = 0x100, ODT_STATIC = 5;
int64_t qw_statusbar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- Track bar ----

// Range, position (kept inside the range), selection, line and page steps, tick frequency;
// the thumb's and channel's rectangles (trackbar.cpp).
int64_t qw_trackbar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- MDI client ----

constexpr uint32_t WM_MDICREATE = 0x220, WM_MDIDESTROY = 0x221, WM_MDINEXT = 0x224,
    WM_MDIICONARRANGE = 0x228, WM_MDISETMENU = 0x230, WM_MDIREFRESHMENU = 0x234;
// WM_MDITILE's (and WM_MDICASCADE's) wParam.
constexpr uint64_t MDITILE_VERTICAL = 0, MDITILE_HORIZONTAL = 1, MDITILE_SKIPDISABLED = 2;
constexpr uint32_t SC_NEXTWINDOW = 0xF040;
constexpr int32_t CW_USEDEFAULT = (int32_t)0x80000000u;
// The creation parameter of an MDI client.
struct QwClientCreate {
    QwMenu window_menu;
    uint32_t first_child_id;
};
struct QwMdiCreate {
    const char16_t *cls;
    const char16_t *title;
    uint64_t owner;
    int32_t x, y, cx, cy;
    uint32_t style;
    int64_t param;
};
// The client's procedure (mdi.cpp's opening comment says what it does). WM_MDISETMENU (wParam
// the frame menu, lParam the window menu, 0 keeping either) sets the frame's menu bar and puts
// the window list into the window menu; it and WM_MDIREFRESHMENU answer the frame menu before.
// WM_MDICASCADE and WM_MDITILE answer 1 when they arranged a child.
int64_t qw_mdi_client_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// DefFrameProcW: WM_COMMAND of a window-list id activates that child (restored when
// minimised); WM_SIZE (lParam the new client size) sizes the client to fill the frame;
// WM_SETFOCUS puts the focus on the client; the rest, and everything when client is no MDI
// client, goes to the default procedure.
int64_t qw_def_frame_proc(QwHwnd h, QwHwnd client, uint32_t msg, uint64_t wp, int64_t lp);
// DefMDIChildProcW: the system commands SC_MINIMIZE (minimised without activation, the icons
// arranged), SC_MAXIMIZE and SC_RESTORE (through the client), SC_CLOSE (WM_CLOSE), SC_NEXTWINDOW;
// WM_CLOSE destroys the child through the client; WM_SETTEXT puts the window list back. The
// rest, and everything for a window that is no MDI child, goes to the default procedure.
int64_t qw_def_mdi_child_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- Tooltips ----

constexpr uint32_t TTM_ACTIVATE = WM_USER + 1, TTM_SETDELAYTIME = WM_USER + 3, TTM_RELAYEVENT = WM_USER + 7,
    TTM_GETTOOLCOUNT = WM_USER + 13, TTM_SETMAXTIPWIDTH = WM_USER + 24, TTM_POP = WM_USER + 28,
    TTM_ADDTOOLW = WM_USER + 50, TTM_DELTOOLW = WM_USER + 51, TTM_NEWTOOLRECTW = WM_USER + 52,
    TTM_UPDATETIPTEXTW = WM_USER + 57, TTM_ENUMTOOLSW = WM_USER + 58;
constexpr uint32_t TTF_IDISHWND = 0x1, TTF_CENTERTIP = 0x2, TTF_SUBCLASS = 0x10;
constexpr uint32_t TTS_ALWAYSTIP = 0x1, TTS_NOPREFIX = 0x2, TTS_BALLOON = 0x40;
// The tip's title and its icon (TTI_): TTM_SETTITLEW wParam the icon, lParam the text (null: no
// title); TTM_GETTITLE fills the record (the title cut to cch - 1 units).
constexpr uint32_t TTM_SETTITLEW = WM_USER + 33, TTM_GETTITLE = WM_USER + 35;
constexpr uint32_t TTI_NONE = 0, TTI_INFO = 1, TTI_WARNING = 2, TTI_ERROR = 3;
struct QwTtGetTitle {
    uint32_t size, icon, cch;
    char16_t *title;
};
constexpr uint64_t TTDT_AUTOMATIC = 0, TTDT_RESHOW = 1, TTDT_AUTOPOP = 2, TTDT_INITIAL = 3;
constexpr int32_t TTN_GETDISPINFOW = -530, TTN_SHOW = -521, TTN_POP = -522;
// A tool: size at least QW_TOOLINFO_MIN_SIZE; the window and id name it (with TTF_IDISHWND the
// id is the window that is the tool); rect in the window's client coordinates; text kept, or
// LPSTR_TEXTCALLBACKW.
struct QwToolInfo {
    uint32_t size, flags;
    QwHwnd hwnd;
    uint64_t id;
    QwRect rect;
    uint64_t instance;
    const char16_t *text;
    int64_t param;
};
constexpr uint32_t QW_TOOLINFO_MIN_SIZE = 48;
constexpr int32_t QW_TT_TEXT_BUFFER = 80;
// TTN_GETDISPINFOW, sent to the tool's window (wParam the tool id): answer a text in text, or in
// buffer (80 units).
struct QwNmTtDispInfo {
    QwNmhdr hdr;
    const char16_t *text;
    char16_t buffer[QW_TT_TEXT_BUFFER];
    uint64_t instance;
    uint32_t flags;
    int64_t param;
};
// The control's procedure (tooltip.cpp's opening comment says what it does). TTM_ADDTOOLW
// answers 1, 0 for a short record, a stale window or a tool already there; TTM_SETMAXTIPWIDTH
// the width before; TTM_ENUMTOOLSW (wParam the index) fills the record and answers 1.
int64_t qw_tooltip_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The test driver: whether the tip shows, with its text.
bool qwt_tooltip_shown(QwHwnd tip, std::u16string *text);

// ---- Property sheets ----

typedef uint32_t QwPropPage;  // a page made by qw_create_property_sheet_page; 0 none
typedef int32_t (*QwSheetCallback)(QwHwnd sheet, uint32_t msg, int64_t lp);
typedef uint32_t (*QwPageCallback)(QwHwnd h, uint32_t msg, void *page);
constexpr uint32_t PSH_USEHICON = 0x2, PSH_PROPSHEETPAGE = 0x8, PSH_WIZARD = 0x20, PSH_NOAPPLYNOW = 0x80,
    PSH_USECALLBACK = 0x100, PSH_HASHELP = 0x200, PSH_MODELESS = 0x400, PSH_WATERMARK = 0x8000,
    PSH_HEADER = 0x80000, PSH_WIZARD97 = 0x1000000;
constexpr uint32_t PSP_DLGINDIRECT = 0x1, PSP_USEHICON = 0x2, PSP_USETITLE = 0x8, PSP_HASHELP = 0x20,
    PSP_HIDEHEADER = 0x800;
constexpr uint32_t PSCB_INITIALIZED = 1, PSCB_PRECREATE = 2;
constexpr uint32_t PSM_SETCURSEL = WM_USER + 101, PSM_REMOVEPAGE = WM_USER + 102,
    PSM_ADDPAGE = WM_USER + 103, PSM_CHANGED = WM_USER + 104, PSM_CANCELTOCLOSE = WM_USER + 107,
    PSM_QUERYSIBLINGS = WM_USER + 108, PSM_UNCHANGED = WM_USER + 109, PSM_SETWIZBUTTONS = WM_USER + 112,
    PSM_GETTABCONTROL = WM_USER + 116, PSM_GETCURRENTPAGEHWND = WM_USER + 118,
    PSM_SETFINISHTEXTW = WM_USER + 121, PSM_INDEXTOHWND = WM_USER + 130;
// PSM_SETWIZBUTTONS: the buttons a wizard offers.
constexpr uint32_t PSWIZB_BACK = 1, PSWIZB_NEXT = 2, PSWIZB_FINISH = 4, PSWIZB_DISABLEDFINISH = 8;
// PSM_PRESSBUTTON (wParam one of PSBTN_...): the button pressed as a click would, when it is
// there and enabled.
constexpr uint32_t PSM_PRESSBUTTON = WM_USER + 113;
constexpr uint32_t PSBTN_BACK = 0, PSBTN_NEXT = 1, PSBTN_FINISH = 2, PSBTN_OK = 3, PSBTN_APPLYNOW = 4, PSBTN_CANCEL = 5;
// The notifications a page gets as WM_NOTIFY (a QwPshNotify from the sheet); its dialog procedure
// answers nonzero and leaves its result in DWLP_MSGRESULT (PSNRET_ for PSN_APPLY; nonzero refuses
// for PSN_KILLACTIVE, PSN_QUERYCANCEL, PSN_WIZFINISH; -1 stays for PSN_WIZBACK and PSN_WIZNEXT).
constexpr int32_t PSN_SETACTIVE = -200, PSN_KILLACTIVE = -201, PSN_APPLY = -202, PSN_RESET = -203,
    PSN_HELP = -205, PSN_WIZBACK = -206, PSN_WIZNEXT = -207, PSN_WIZFINISH = -208, PSN_QUERYCANCEL = -209;
constexpr int64_t PSNRET_NOERROR = 0, PSNRET_INVALID = 1, PSNRET_INVALID_NOCHANGEPAGE = 2;
struct QwPshNotify {
    QwNmhdr hdr;
    int64_t lparam;  // PSN_APPLY: 1 when OK was chosen, 0 for Apply; PSN_RESET: 0
};
// The sheet's controls: its tab control, its buttons and a wizard's divider line above them.
// (IDOK, IDCANCEL and IDHELP are dialogs.h's.)
constexpr uint64_t QW_PS_TAB_ID = 0x3020,
    ID_APPLY_NOW = 0x3021, ID_PSBACK = 0x3023, ID_PSNEXT = 0x3024, ID_PSFINISH = 0x3025,
    QW_PS_DIVIDER_ID = 0x3026;
struct QwPropSheetPage {
    uint32_t size, flags;
    const void *resource;  // the in-memory dialog template (PSP_DLGINDIRECT)
    const char16_t *title;
    QwWndProc dlg_proc;  // the page's dialog procedure
    int64_t param;
    QwPageCallback callback;
    const char16_t *header_title, *header_subtitle;
    QwGdiObj icon = 0;  // PSP_USEHICON: the tab's icon (the sheet keeps a copy in its tabs' image list)
};
struct QwPropSheetHeader {
    uint32_t size, flags;
    QwHwnd parent;
    const char16_t *caption;
    uint32_t pages, start_page;
    const QwPropSheetPage *ppsp;  // PSH_PROPSHEETPAGE: the pages' records
    const QwPropPage *phpage;     // otherwise: pages made already
    QwSheetCallback callback;
    QwGdiObj watermark, header;
    QwGdiObj icon = 0;  // PSH_USEHICON: the sheet's small and big icon (the caller's to free)
};
// Modeless (PSH_MODELESS): the sheet window (class "#32770"). Modal: the owner disabled, the
// sheet's own loop until OK, Cancel or Finish is granted (qwt_dialog_driver of qwin_test.h is
// handed the sheet first; when nothing can ever come Cancel is pressed), the sheet destroyed;
// 1 for OK or Finish, 0 for Cancel. -1 for a header without pages or a page that cannot be made.
int64_t qw_property_sheet(const QwPropSheetHeader *psh);
QwPropPage qw_create_property_sheet_page(const QwPropSheetPage *psp);
// Frees a page that no sheet holds; false for one that a sheet holds or a stale handle.
bool qw_destroy_property_sheet_page(QwPropPage page);
size_t qw_property_page_count();  // live pages (leak checks)
uint32_t qw_property_page_flags(QwPropPage page);  // the flags it was made with; 0 for none
// The sheet's procedure (of the "#32770" sheet windows). Its buttons act: OK and Apply send
// PSN_KILLACTIVE to the current page and PSN_APPLY to every page (a page answering INVALID
// stops, NOCHANGEPAGE also selects it); Apply is enabled while a page is marked (PSM_CHANGED,
// PSM_UNCHANGED with the page window in wParam); Cancel asks PSN_QUERYCANCEL, then PSN_RESET to
// every page; Back and Next ask the current page (PSN_WIZBACK, PSN_WIZNEXT) and move; Finish
// asks PSN_WIZFINISH. A page changes with PSN_KILLACTIVE to the old one (nonzero keeps it) and
// PSN_SETACTIVE to the new one. After OK, Cancel or Finish were granted the sheet has no
// current page (its owner destroys it). A WM_NOTIFY of PSN_WIZBACK, PSN_WIZNEXT or
// PSN_WIZFINISH from one of its pages presses that button as the user would, without asking
// the page again.
int64_t qw_property_sheet_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The test driver: a press of one of the sheet's buttons (its id), as a click would; false when
// the button is not there, hidden or disabled.
bool qwt_press_sheet_button(QwHwnd sheet, uint64_t id);

// ---- Dates ----

// A date and time as the date controls take and give them (the platform's field order).
struct QwSystemTime {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
// The local date and time. On the virtual clock the date is the wall clock's and the time of
// day the virtual clock's (from midnight), so that tests see the times they made.
void qw_get_local_time(QwSystemTime *t);
// The date models count days as day numbers (1 January 1900 is day 1; com/idn.h). A date's
// day number (month 1 to 12), and a day number's date with its weekday (Sunday 0); the time of
// day is left as it is. Days before 1 March 1600 are never converted: the models keep them out
// of their ranges.
int32_t comctl_day_number(const QwSystemTime &t);
void comctl_date_of(int32_t day, QwSystemTime *t);
// The length of a month (1 to 12) of a year.
int32_t comctl_month_length(int32_t year, int32_t month);
// The English names of the days (Sunday first) and months, what the models draw.
extern const char16_t *const QwDayNames[7];
extern const char16_t *const QwMonthNames[12];

// ---- Month calendar ----

constexpr uint32_t MCM_FIRST = 0x1000, MCM_GETCURSEL = MCM_FIRST + 1, MCM_SETCURSEL = MCM_FIRST + 2,
    MCM_GETMAXSELCOUNT = MCM_FIRST + 3, MCM_SETMAXSELCOUNT = MCM_FIRST + 4, MCM_GETSELRANGE = MCM_FIRST + 5,
    MCM_SETSELRANGE = MCM_FIRST + 6, MCM_GETMONTHRANGE = MCM_FIRST + 7, MCM_SETDAYSTATE = MCM_FIRST + 8,
    MCM_GETMINREQRECT = MCM_FIRST + 9, MCM_SETCOLOR = MCM_FIRST + 10, MCM_GETCOLOR = MCM_FIRST + 11,
    MCM_SETTODAY = MCM_FIRST + 12, MCM_GETTODAY = MCM_FIRST + 13, MCM_HITTEST = MCM_FIRST + 14,
    MCM_SETFIRSTDAYOFWEEK = MCM_FIRST + 15, MCM_GETFIRSTDAYOFWEEK = MCM_FIRST + 16, MCM_GETRANGE = MCM_FIRST + 17,
    MCM_SETRANGE = MCM_FIRST + 18, MCM_GETMONTHDELTA = MCM_FIRST + 19, MCM_SETMONTHDELTA = MCM_FIRST + 20;
constexpr uint32_t CCM_SETUNICODEFORMAT = 0x2005, CCM_GETUNICODEFORMAT = 0x2006;
constexpr uint32_t MCS_DAYSTATE = 0x1, MCS_MULTISELECT = 0x2, MCS_WEEKNUMBERS = 0x4, MCS_NOTODAYCIRCLE = 0x8,
    MCS_NOTODAY = 0x10;
// The colours of MCM_SETCOLOR: between months, the days' text, the title's background and
// text, a month's background, the days of the months before and after.
constexpr int32_t MCSC_BACKGROUND = 0, MCSC_TEXT = 1, MCSC_TITLEBK = 2, MCSC_TITLETEXT = 3, MCSC_MONTHBK = 4,
    MCSC_TRAILINGTEXT = 5;
// MCM_GETMONTHRANGE: the months shown whole, or with the days shown of the ones before and after.
constexpr uint32_t GMR_VISIBLE = 0, GMR_DAYSTATE = 1;
// The limits of a date range (MCM_SETRANGE, MCM_GETRANGE, DTM_SETRANGE): which are set.
constexpr uint32_t GDTR_MIN = 0x1, GDTR_MAX = 0x2;
constexpr int32_t MCN_SELCHANGE = -749, MCN_GETDAYSTATE = -747, MCN_SELECT = -746;
// MCN_SELCHANGE and MCN_SELECT: the selection (one day: start and end alike).
struct QwNmSelChange {
    QwNmhdr hdr;
    QwSystemTime start, end;
};
// MCN_GETDAYSTATE: the months from start's month (day 1), count of them; the parent points
// day_state at count masks (bit n: day n + 1 bold) that the calendar copies, or leaves it null.
struct QwNmDayState {
    QwNmhdr hdr;
    QwSystemTime start;
    int32_t count;
    uint32_t *day_state;
};
// MCM_HITTEST's record: the point in, what is there and its date out. The title's month and
// year names answer MCHT_TITLEMONTH and MCHT_TITLEYEAR, the rest of it MCHT_TITLEBK.
constexpr uint32_t MCHT_NOWHERE = 0x0, MCHT_TITLE = 0x10000, MCHT_CALENDAR = 0x20000, MCHT_TODAYLINK = 0x30000,
    MCHT_TITLEBK = MCHT_TITLE, MCHT_TITLEMONTH = 0x10001, MCHT_TITLEYEAR = 0x10002, MCHT_CALENDARBK = MCHT_CALENDAR,
    MCHT_CALENDARDATE = 0x20001, MCHT_CALENDARDATENEXT = 0x1020001, MCHT_CALENDARDATEPREV = 0x2020001,
    MCHT_CALENDARDAY = 0x20002, MCHT_CALENDARWEEKNUM = 0x20003, MCHT_TITLEBTNNEXT = 0x1010003,
    MCHT_TITLEBTNPREV = 0x2010003;
struct QwMcHitTest {
    uint32_t size;
    QwPoint pt;
    uint32_t hit;
    QwSystemTime st;
};
// One month's block at 96 dots per inch (title, day names, six weeks, the today line), and the
// column of week numbers that MCS_WEEKNUMBERS adds.
constexpr int32_t QW_MONTH_WIDTH = 225, QW_MONTH_HEIGHT = 160, QW_WEEKNUMBER_WIDTH = 25;
// Months shown (and kept day states) at most: twelve whole ones and the two partly shown.
constexpr int32_t QW_MONTHS_MAX = 14;
int64_t qw_monthcal_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- Date and time picker ----

constexpr uint32_t DTM_FIRST = 0x1000, DTM_GETSYSTEMTIME = DTM_FIRST + 1, DTM_SETSYSTEMTIME = DTM_FIRST + 2,
    DTM_GETRANGE = DTM_FIRST + 3, DTM_SETRANGE = DTM_FIRST + 4, DTM_SETMCCOLOR = DTM_FIRST + 6,
    DTM_GETMCCOLOR = DTM_FIRST + 7, DTM_GETMONTHCAL = DTM_FIRST + 8, DTM_SETMCFONT = DTM_FIRST + 9,
    DTM_GETMCFONT = DTM_FIRST + 10, DTM_CLOSEMONTHCAL = DTM_FIRST + 13, DTM_SETFORMATW = DTM_FIRST + 50;
constexpr uint32_t DTS_UPDOWN = 0x1, DTS_SHOWNONE = 0x2, DTS_SHORTDATEFORMAT = 0x0, DTS_LONGDATEFORMAT = 0x4,
    DTS_SHORTDATECENTURYFORMAT = 0xC, DTS_TIMEFORMAT = 0x9, DTS_APPCANPARSE = 0x10, DTS_RIGHTALIGN = 0x20;
// DTM_GETSYSTEMTIME's answer and DTM_SETSYSTEMTIME's wParam: a date, none (the check box
// cleared), or a failure.
constexpr int32_t GDT_ERROR = -1, GDT_VALID = 0, GDT_NONE = 1;
constexpr int32_t DTN_CLOSEUP = -753, DTN_DROPDOWN = -754, DTN_DATETIMECHANGE = -759;
struct QwNmDateTimeChange {
    QwNmhdr hdr;
    uint32_t flags;  // GDT_VALID or GDT_NONE
    QwSystemTime st;
};
// The pictures of the styles' own formats in qwin's one locale (datefmt.h).
constexpr const char16_t *QW_SHORT_DATE_PICTURE = u"yyyy-MM-dd", *QW_LONG_DATE_PICTURE = u"dddd, d MMMM yyyy",
    *QW_TIME_PICTURE = u"HH:mm:ss";
int64_t qw_datetime_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The picker's text as it shows it now (its fields in its format), empty with no date.
std::u16string qwt_datetime_text(QwHwnd h);

// ---- Up-down ----

constexpr uint32_t UDM_SETRANGE = WM_USER + 101, UDM_GETRANGE = WM_USER + 102, UDM_SETPOS = WM_USER + 103,
    UDM_GETPOS = WM_USER + 104, UDM_SETBUDDY = WM_USER + 105, UDM_GETBUDDY = WM_USER + 106,
    UDM_SETACCEL = WM_USER + 107, UDM_GETACCEL = WM_USER + 108, UDM_SETBASE = WM_USER + 109,
    UDM_GETBASE = WM_USER + 110, UDM_SETRANGE32 = WM_USER + 111, UDM_GETRANGE32 = WM_USER + 112,
    UDM_SETPOS32 = WM_USER + 113, UDM_GETPOS32 = WM_USER + 114;
constexpr uint32_t UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8,
    UDS_AUTOBUDDY = 0x10, UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80;
constexpr int32_t UDN_DELTAPOS = -722;
// An acceleration step: after sec seconds of holding an arrow, each step moves by inc.
struct QwUdAccel {
    uint32_t sec, inc;
};
// UDN_DELTAPOS, sent before the position moves: a nonzero answer keeps it.
struct QwNmUpDown {
    QwNmhdr hdr;
    int32_t pos, delta;
};
// A held arrow steps again QW_UPDOWN_FIRST_REPEAT ms after the press, then every
// QW_UPDOWN_REPEAT ms (on qwin's clock).
constexpr uint32_t QW_UPDOWN_FIRST_REPEAT = 250, QW_UPDOWN_REPEAT = 100;
int64_t qw_updown_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- Animation ----

// The animation control ("SysAnimate32", animate.cpp): a silent AVI clip (one video stream of
// uncompressed 8-, 24- or 32-bit frames, or RLE8) read whole at ACM_OPENW (wParam the module,
// which must be 0, the program's own: no other module is reached) from the program's resource
// (lParam a number up to 0xFFFF, or a name the program has a resource of) or from a file (lParam
// its path); any other clip is refused, and so is the open. The control takes the clip's size unless ACS_CENTER, shows its first frame,
// and with ACS_AUTOPLAY plays it at once for ever. ACM_PLAY (wParam the repeat count, -1 for
// ever; lParam the first frame in the low 16 bits, the last in the high 16, 0xFFFF the clip's
// last) sends ACN_START and shows one frame a frame period on qwin's clock; the end of the
// repeats or ACM_STOP sends ACN_STOP (WM_COMMAND to the parent). A first frame equal to the last
// shows that frame without playing. ACM_OPENW with lParam 0 closes the clip.
constexpr uint32_t ACS_CENTER = 0x1, ACS_TRANSPARENT = 0x2, ACS_AUTOPLAY = 0x4, ACS_TIMER = 0x8;
constexpr uint32_t ACM_PLAY = WM_USER + 101, ACM_STOP = WM_USER + 102, ACM_OPENW = WM_USER + 103,
    ACM_ISPLAYING = WM_USER + 104;
constexpr uint32_t ACN_START = 1, ACN_STOP = 2;
int64_t qw_animate_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// What tests read of an animation control.
struct QwtAnimation {
    bool open = false, playing = false;
    int32_t width = 0, height = 0, frames = 0, frame = 0;  // frame: the one shown
    int32_t repeats_left = 0;                             // -1 for ever
    uint32_t period_ms = 0;
};
QwtAnimation qwt_animation(QwHwnd h);
// How the control finds the program's own clips: the bytes (malloc'd, the caller frees them) of
// the resource of that name ("#n" for number n), null when there is none. Set by the program;
// unset, the program has no clips.
extern uint8_t *(*qw_animate_resource)(const char16_t *name, size_t *length);

// The resets of the files: comctl_reset (the class registry's reset calls it) calls the others.
void comctl_reset();
void imagelist_reset();
void propsheet_reset();

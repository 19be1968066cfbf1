// What every window creator shares: the window classes derived from the system controls and
// their registration, the class-indexed create and destroy tables with their one dispatch, the
// window style of a control computed from its record (forced bits, edge extended style), and
// the small helpers of the creation protocol (binding, z-order, hosted-control keys).
//
// The creation protocol, the same in every window creator:
// 1. compute the style (gui_window_style), apply the forced bits (gui_apply_forced_bits) and the
//    initial pixel rectangle from Posn and Size;
// 2. for a superclassed control, store the base procedure of its system class (gui_base_wndproc)
//    in the record's GREC_BASE_PROC;
// 3. create the window, the control id being the object index when the style has WS_CHILD;
// 4. store the window in the record and bind it (gui_attach_hwnd; a superclassed control's
//    procedure binds on its own at WM_NCCREATE, the creation parameter being the index);
// 5. add WS_CLIPSIBLINGS where the creator says so and call gui_bring_to_top;
// 6. answer the object index, or 0 when no window was made.
// No creator adds WS_VISIBLE: the framework applies font, texts, items, Visible, Active and State
// afterwards. Creators raise APL errors only when fresh is 1 (⎕WC, ⎕WS); a rebuild (fresh 0)
// fails quietly with 0.
//
// Also here: the record fields the style reads (the GO_… options, GREC_DOCK_FLAGS, GREC_BASE_PROC),
// GuiSuperclassRow, GuiHostedSite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/guiobj.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"

// ---- Style bits the creators compute (the values of the platform's headers) ----

constexpr uint32_t WS_EX_STATICEDGE = 0x00020000u, MDIS_ALLCHILDSTYLES = 0x1;
constexpr uint32_t BS_SPLITBUTTON = 0xC;  // BS_COMMANDLINK is qwin's (classes.h)
constexpr uint32_t ES_AUTOVSCROLL = 0x40;
constexpr uint32_t CBS_AUTOHSCROLL = 0x40;
constexpr uint32_t TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4,
    TVS_SHOWSELALWAYS = 0x20;  // TVS_EDITLABELS and TVS_INFOTIP: comctl.h
constexpr uint32_t LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_SHAREIMAGELISTS = 0x40,
    LVS_NOLABELWRAP = 0x80, LVS_AUTOARRANGE = 0x100, LVS_ALIGNLEFT = 0x800,  // LVS_EDITLABELS: comctl.h
    LVS_NOCOLUMNHEADER = 0x4000, LVS_NOSORTHEADER = 0x8000;
constexpr uint32_t TBS_AUTOTICKS = 0x1, TBS_VERT = 0x2, TBS_TOP = 0x4, TBS_BOTH = 0x8,
    TBS_ENABLESELRANGE = 0x20;  // TBS_NOTICKS and TBS_NOTHUMB: scalarprops.h
constexpr uint32_t PBS_VERTICAL = 0x4;  // the up-down, month calendar and picker styles: comctl.h
constexpr uint32_t SWP_DTP_EXTRA = 1024;  // gui_bring_to_top's extra flags for a DateTimePicker

// ---- Record fields the style reads beyond the window head ----

// The options word (GREC_OPTIONS): bit 0 ReadOnly, 1 HelpButton, 3 WantsReturn or LastPage,
// 6 OnTop, 8 SortItems or HasClearButton.
const uint32_t GO_READONLY = 0x1, GO_HELPBUTTON = 0x2, GO_WANTSRETURN = 0x8, GO_LAST_PAGE = 0x8, GO_ONTOP = 0x40,
               GO_SORTITEMS = 0x100;
// Flag bits by class: Moveable, Sizeable, Border, MultiColumn/HasButtons/ShowThumb, HasLines or
// ColTitle3D, MinButton or Wrap, MaxButton/Header/HasTicks, SysMenu or AutoArrange.
const uint32_t GF_MOVEABLE = 0x1, GF_SIZEABLE = 0x2, GF_BORDER = 0xC, GF_BIT5 = 0x20,
               GF_BITS7_8 = 0x180, GF_BIT10 = 0x400, GF_BIT11 = 0x800, GF_BIT12 = 0x1000;
const int GF_BORDER_SHIFT = 2, GF_BITS7_8_SHIFT = 7;
// The frame classes (Form, SubForm, ActiveXControl, HTMLRenderer) keep their docking word at the
// end of the window record; bit 19 is Docked.
const int GREC_DOCK_FLAGS = GREC_TAIL + 30;
const uint32_t GDK_DOCKED = 0x80000;
// The base window procedure of a superclassed control.
const int GREC_BASE_PROC = GREC_AUX;

// ---- Window classes ----

// One row of GuiSuperclassTable: the system class, the GUI class number (0 for the two internal
// rows), the own class name (the base of the registered name), its window procedure (null: not
// registered, the class of the row with the same own name serves), the class-style bits added,
// and the system class's procedure, filled at registration.
struct GuiSuperclassRow {
    const char16_t *system_class;
    int64_t class_number;
    const char16_t *own_class;
    QwWndProc proc;
    uint64_t add_style;
    QwWndProc base_proc;
};
const int GUI_SUPERCLASS_ROWS = 26;
// 26 rows and a terminating row whose system class is null.
extern GuiSuperclassRow GuiSuperclassTable[GUI_SUPERCLASS_ROWS + 1];

// Registers, in table order, every row that has a procedure: the system class read with
// qw_get_class_info, its procedure kept in the row, CS_GLOBALCLASS cleared and the row's bits
// added, registered under instance_class_name of the own name. A row whose system class cannot
// be read, or that cannot be registered, is left out and makes the answer 0 (the others still
// register); else 1. The names registered are recorded for gui_unregister_classes.
int gui_register_superclasses();
// The start-up registrations: the window messages "commctrl_DragListMsg" and
// "QuorvaCustomMessage1", the clipboard formats "Rich Text Format", "RichEdit Text and Objects"
// and "Quorva" (the ids kept below; the custom message's by gui_custom_message). The common controls and the rich edit are qwin's own:
// nothing is loaded. Answers 1.
int gui_register_common();
extern uint32_t gui_rtf_format, gui_own_format, gui_drag_list_message;
// The window style of a Button's style code: Push 0, Toggle and Check BS_AUTOCHECKBOX, Radio
// BS_AUTORADIOBUTTON, DefPush BS_DEFPUSHBUTTON, CommandLink (57) and Split (58) with the themed
// look only (else a push button), anything else a push button.
uint32_t button_style_of(int style);
// The start-up classes of the creators ("QuorvaForm", "DUZEzozod", "QuorvaGrid",
// "QuorvaSpinner", "QuorvaButtonEdit", "QuorvaActiveX", "QuorvaTip"), each under its
// instance_class_name with its owner's procedure (until the owner lands, qwin's default
// handling with the window's property store dropped as the window goes).
void gui_register_startup_classes();
// A class of the program's own (its name made by instance_class_name) registered and put on
// the list that gui_unregister_classes removes; false when it cannot be registered.
bool gui_register_own_class(const QwClassInfo &info);
// Removes every class the routines above registered (the program's end; tests).
void gui_unregister_classes();
// The base procedure (field 6) of the first row whose system class equals name, case ignored;
// null for a null name or no match.
QwWndProc gui_base_wndproc(const char16_t *system_class);
// The system class's procedure behind a window of one of our superclasses (found by its
// registered class name), null for any other window.
QwWndProc gui_superclass_base_of(QwHwnd window);
// The row of a GUI class number (first match), or null.
const GuiSuperclassRow *gui_superclass_row(int class_number);
// The controls' procedure until their own message handling lands: binds the window to its
// object at WM_NCCREATE, hands every message to the system class (input re-sent under its
// private number as the message it stands for) and lets the property store go with the window.
int64_t gui_superclass_stand_in_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- Create and destroy ----

// The one dispatch of the create and destroy tables: the class's routine (kind 59 by its kind)
// for a live index; system error 123 for an index that is not live or a class past the tables.
int gui_class_create(Word index, int fresh);
void gui_class_destroy(Word index);

// ---- Child controls ----

// The generic creator of the standard controls (Button, Edit, Label, List, Group, TrackBar,
// RichEdit, ProgressBar, TreeView, UpDown, MMControl, HotKeyControl, Animation, ListView and the
// body of the Scroll): the creation protocol with WS_CHILD, WS_CLIPSIBLINGS and WS_TABSTOP (no tab
// stop for Static, Label and Group), the object index as id, the row's registered class and base
// procedure, the window text when the class takes it at creation, and the set-up per class.
// Answers the index, or 0 when no window was made (the record's window then null).
int gui_create_window_control(Word index, int fresh);
// A ListView: its information slot made ready, then the generic creator.
int gui_create_list_view(Word index, int fresh);
// A Scroll: "SCROLLBAR" unsuffixed, bound after creation, its procedure replaced by the common
// control procedure. Answers 1 or 0.
int gui_create_scroll(Word index, int fresh);
// A Combo: never given window text at creation; WS_CLIPSIBLINGS added after it.
int gui_create_combo(Word index, int fresh);
// A ComboEx: the combo creator with the forced bits, once the common controls are 4.71 or later
// (else "Version 4.71 or greater of comctl32.dll is required." to the developer and 0).
int gui_create_combo_ex(Word index, int fresh);
// The edit and list parts of a Combo or ComboEx (and a ComboEx's inner combo): each one's
// procedure kept under its key (4, 5, 6) of its own window's property store and replaced; an
// edit part with HasClearButton gets the themed frame.
void gui_subclass_combo_parts(uint8_t *record);

// The steps of the creation protocol every child creator shares: the registered class of the
// class's GuiSuperclassTable row, the row's base procedure kept in the record, the window made
// (the index as id when the style has WS_CHILD, param as creation parameter) and stored in the
// record (null when none was made, also for a class without a row). Answers the window.
QwHwnd gui_create_row_window(Word index, int cls, uint32_t ex_style, uint32_t style, QwRect rect,
                             const char16_t *text, QwHwnd parent, int64_t param);
// The control's own extended style (value and mask of the third forced pair of six) through its
// style-table setter, when the mask is not empty.
void gui_push_own_ex_style(Word index, int cls, const int32_t six[6]);
// Whether the common controls are 4.71 or later; when not, "Version 4.71 or greater of
// comctl32.dll is required." goes to the developer (no APL error).
bool gui_comctl_471();
// A child of an OCXControl whose hosted control cannot hold children is not made.
bool gui_parent_refuses_children(Word parent);

// Spinner and ButtonEdit: "QuorvaSpinner" and "QuorvaButtonEdit" windows, the low 16 bits of the
// style (the edit part's) passed in the creation parameter, not in the window style; the edge
// style as the extended style with EdgeStyle Recess unless visual styles are on and the system
// is 6.1 or later. A ButtonEdit's parameter is a record of the six forced-style integers and
// those bits; its text is set after creation.
int gui_create_spinner(Word index, int fresh);
int gui_create_button_edit(Word index, int fresh);
struct ButtonEditParams {
    int32_t six[6];
    uint32_t edit_style;
};
// A ButtonEdit's Style is its button's: the style word of its button child (identifier 1), 0
// when it has none; the setter answers the previous word (0 without a button).
uint32_t btnedit_get_button_style(QwHwnd w);
int64_t btnedit_set_button_style(QwHwnd w, uint32_t style);
// A ColorButton: the colour button's window with the common control procedure, its colours
// applied (gui_apply_color_button_colors). DefaultColors is palette 0 shown in a grid of the
// matrix's columns and rows (4 for an empty dimension), CustomColors palette 1.
int gui_create_color_button(Word index, int fresh);
void gui_apply_color_button_colors(Word index);
// ActiveXControl: until controls can be hosted, its "QuorvaActiveX" window alone
// (gui_create_activex_window: a child of the host window when one is given, else a window of
// its own). ActiveXContainer: not made (0).
int gui_create_activex_control(Word index, int fresh);
int gui_create_activex_container(Word index, int fresh);
QwHwnd gui_create_activex_window(Word index, QwHwnd host);

// ---- Objects that are no windows (objects.cpp) ----

// The source name of the errors the creators of these objects raise.
inline constexpr char GUI_CREATE_SOURCE[] = "w3create";

// A Bitmap, Icon, Cursor or Metafile loader's failure on a fresh creation: -3 (not a picture
// of the class) DOMAIN ERROR, -1 and -2 (the file cannot be read) error 102 with ENOENT as the
// operating-system detail.
[[noreturn]] void gui_raise_load_failure(int cls, int result);

// MsgBox: Style, Btns and Default completed. A box without Style and Btns is Msg with "OK"; a
// button set alone gives Msg (type 0) or Query (types 1-5); without a set the buttons follow
// the Style (Msg and Info "OK", Warn and Error "OK"/"CANCEL", Query "YES"/"NO "); Default 0
// becomes 1. The set's type (-1 none, else 0-5 as gui_parse_msgbox_buttons answers) is kept
// in the record. Answers 1.
const int GREC_MSGBOX_BUTTONS = GREC_HEAD;
int gui_create_msg_box(Word index, int fresh);
// FileBox and BrowseBox: when fresh, the dialog settings given with them are stored
// (gui_file_dialog_store). Answers 1.
int gui_create_file_dialog(Word index, int fresh);
// Clipboard: the clipboard viewer's thread (256 KB of stack, its hidden "QuorvaClipboardViewer"
// window) started by the first Clipboard of the process; when fresh, the formats given with it
// written to the clipboard (clip_write_staged). Answers 1. clip_viewer_start is the thread's
// starter (tests put their own; null starts nothing), clip_viewer_starts whether it ran.
const char16_t CLIP_VIEWER_CLASS[] = u"QuorvaClipboardViewer";
const size_t CLIP_VIEWER_STACK = 256 * 1024;
extern bool (*clip_viewer_start)();
int clip_viewer_starts();
// After the viewer was told to leave (its window and thread end): waits for the thread to end,
// at most CLIP_VIEWER_JOIN_SECONDS, so that nothing of it runs on while the program tears the
// window layer down; a later Clipboard starts a new viewer.
const int CLIP_VIEWER_JOIN_SECONDS = 2;
void clip_viewer_join();
int gui_create_clipboard(Word index, int fresh);
// Clip: an empty region in the handle field; 1 when it was made.
int gui_create_clip(Word index, int fresh);
// OCXClass: the class loaded through the COM services; 0 enters it in the object-reference
// table (its slot in the record) and answers the index. When fresh, 414-417 are DOMAIN ERROR
// and 420 LIMIT ERROR, the code as detail; else 0.
int gui_create_ocx_class(Word index, int fresh);
// OCXControl (any object of kind 59): the control made in place from its OCXClass (0 without
// one); 421 is LIMIT ERROR when fresh. Answers the index on success, else 0.
int gui_create_ocx_control(Word index, int fresh);
// OLEServer: the server started (registered when rebuilt); its answer.
int gui_create_ole_server(Word index, int fresh);
// OLEClient: connected; 414-418 DOMAIN ERROR, 419 and 420 LIMIT ERROR when fresh. Answers the
// index on success, else 0.
int gui_create_ole_client(Word index, int fresh);

// The OLEClient the COM layer makes for a server it already has: made from the OLEClient
// defaults (not realised), flags bit 10 clear and bit 12 set unless fresh, the server record
// kept. Answers the new index.
Word gui_ole_client_from_staging(uint64_t server, int fresh);
// The graphical objects (Poly, Ellipse, Circle, Text, Rect, Marker, Image): measured and stored
// (gui_create_graphic); a Circle made fresh, or one bound to no namespace, takes its RadiusMode
// from gui_graphic_radius_mode. On a window a bound object is left for the window's painting;
// on a Bitmap, Printer or Metafile, and unbound anywhere, it is drawn at once through
// gui_draw_graphic_now and its cached region deleted. Answers the drawing's result (the
// creation's when nothing was drawn). gui_draw_graphic_now is null until one graphical object
// can be drawn on its own: nothing is then drawn and the region stays.
int gui_draw_graphic(Word index, int fresh);
extern int (*gui_draw_graphic_now)(Word index);
// RadiusMode's bits (1-3): the object's own when set, else its Session's (an object of the
// Session's tree) or the Root's, else 2. System error 123 without a Root.
int gui_graphic_radius_mode(Word index);

// ---- Bars, tabs, splitters and date controls ----

// CoolBar: style by Align, every child offered to the band set-up. ToolControl: flat bar at x
// and y of at least 0, then its set-up messages. TabControl: its tab sizes applied and the six
// style integers stored back. TabButton: a tab at the end of its TabControl. These answer 0
// below common controls 4.71.
int gui_create_cool_bar(Word index, int fresh);
int gui_create_tool_control(Word index, int fresh);
int gui_create_tab_control(Word index, int fresh);
int gui_create_tab_button(Word index, int fresh);
// Splitter: a bar window from the parent's splitter tracking (message 3024), bound and bound to
// its SplitObj1 and SplitObj2 (DOMAIN ERROR when either is no window object). A rebuild of a
// Splitter that has its window does nothing.
int gui_create_splitter(Word index, int fresh);
void gui_apply_splitter_color(Word index);
// CoolBand: Moveable and Sizeable, dock-word bits 18 and 19, the CoolBar's window as its own,
// inserted at Index - ⎕IO when that is at least -1, else appended.
int gui_create_cool_band(Word index, int fresh);
const uint32_t GDK_COOLBAND_BITS = 0xC0000;
// Calendar (0x44010001 with the forced bits; its date fields kept across the creation) and
// DateTimePicker (DOMAIN ERROR, source "w3create", when ⎕WC gives it an empty DateTime: neither
// date field set).
int gui_create_calendar(Word index, int fresh);
int gui_create_date_time_picker(Word index, int fresh);

// The pieces the creators share: the object's held text as window text (at most limit
// characters; empty unless it is a simple character array), the WS_VISIBLE and WS_DISABLED
// bits of its Visible and Active as the window is made (the framework's later passes keep
// them), and the common procedure of a window whose procedure is replaced after creation (the
// base procedure kept in the object's record, the default one once the object is gone; the
// window's property store goes with it).
const size_t GUI_CREATION_TEXT_MAX = 255;
std::u16string gui_creation_text(Word index, size_t limit);
// The same for another held slot (a Button's Note).
std::u16string gui_held_text(Word index, int slot, size_t limit);
uint32_t gui_state_style_bits(const uint8_t *record);
int64_t gui_common_control_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

// ---- Forms, bar hosts and containers ----

// A Form: a top-level "QuorvaForm" window owned by the nearest ancestor's window (shown in the
// task bar when that is the Root's), an MDI child made by WM_MDICREATE under an MDIClient, or a
// docked form told to its parent with message 3035; its frame extended style (Border 3 a tool
// window, Border 2 a modal frame, HelpButton, Recess), the frame-adjusted rectangle, the
// caption (255 characters), the translucency stored again, the scroll bars, the z-order and
// the icons. Answers the index, or 0 when no window was made. ToolBar and SubForm
// (gui_create_bar_host), StatusBar and TabBar (answering 1) are made by the same steps.
int gui_create_form(Word index, int fresh);
int gui_create_bar_host(Word index, int fresh);
int gui_create_status_bar(Word index, int fresh);
int gui_create_tab_bar(Word index, int fresh);
// An MDIClient: "MDICLIENT" with both scroll bars, first child id 0x4000, its procedure
// replaced by the common one, its parent window clipping its children, Attach recorded.
int gui_create_mdi_client(Word index, int fresh);
// The Session object: flags bits 1 and 13; the session frame window bound and placed as State
// says, or no window at all when there is no frame (always so in a console program). Answers 1.
int gui_create_session(Word index, int fresh);
// The session's frame window: none in this edition (tests put one).
extern uint64_t gui_session_frame;

// SetScrollInfo of range, page and position, the minimum 1, without redrawing.
void gui_set_scroll_info(uint64_t window, int32_t bar, int32_t page, int32_t position, int32_t maximum);
// The scroll state of a Form, SubForm or MDIClient (page, position and maximum of the
// horizontal bar, then of the vertical one) in the raw area of its property block; null for
// other classes.
int32_t *gui_frame_scroll_state(Word index);
// The strip scroll state of a ToolBar, StatusBar or TabBar (range, position, step and a quarter
// of the range, horizontal then vertical) in the same raw words; null for other classes.
int32_t *gui_bar_strip_state(Word index);
// The scroll bars of a new frame or bar: HScroll (VScroll) -1 on a ToolBar, StatusBar or TabBar
// sets key 37 (38) of its window to 1, refreshing the frame the first time; on any other
// object it sets the horizontal (vertical) bar from the stored scroll state. Other values
// leave the bar alone.
void gui_init_frame_scrollbars(uint8_t *record);
const int WPROP_HSCROLL_BAR = 37, WPROP_VSCROLL_BAR = 38;
// A rectangle grown by the frame qwin draws for a style and extended style (caption, sizing
// border, thin border, client edge, a menu bar when menu is set); scroll bars are left out.
QwRect gui_frame_adjust(QwRect rect, uint32_t style, uint32_t ex_style, bool menu);
// The Posn and Size of a Form, SubForm, ToolBar, StatusBar or TabBar stand for the area inside
// its frame: the window's rectangle for that area (by the window's styles and menu) and the
// area of a window's rectangle. Other objects' rectangles are answered as they are.
QwRect gui_frame_outer_rect(const uint8_t *record, uint64_t window, QwRect inner);
QwRect gui_frame_inner_rect(const uint8_t *record, uint64_t window, QwRect outer);
// The message a docked form's parent window gets with the new window (0: not taken).
const uint32_t GUI_MSG_DOCK_CHILD = 3035;
// Sets a Border 0 or 1 form's window icons from its IconObj: no icons are set until the
// icon code arrives (tests put a routine of their own).
extern void (*gui_set_window_icons)(Word index);

// ---- Windows of their own classes and window-less parts ----

// A Static: "DUZEzozod", no text, the index as id, WS_CLIPSIBLINGS added afterwards.
int gui_create_static(Word index, int fresh);
// An SM: a "QuorvaSMObj" child (0x42010000, WS_BORDER with Border); a previous SM's owner is
// deleted first; an APL error its window left in gui_sm_create_error is raised (fresh only);
// made only with the character window inside it.
int gui_create_sm(Word index, int fresh);
extern int32_t gui_sm_create_error;
// A TipField: a "QuorvaTip" pop-up tool window of no size and no parent. Answers 1 or 0.
int gui_create_tip_field(Word index, int fresh);
// A Grid: "QuorvaGrid" with the forced style bits, the fresh flag as the creation parameter.
int gui_create_grid(Word index, int fresh);
// A PropertySheet: a modeless sheet made with one dummy page that is removed again, placed,
// topmost with OnTop, the focus given back. DOMAIN ERROR for a WaterMarkBitmap or HeaderBitmap
// that is no Bitmap object. Answers 1 or 0.
int gui_create_property_sheet(Word index, int fresh);
// A PropertyPage: added to its sheet and selected; its placeholder control goes; key 51 of its
// window holds the page. Answers 1 when the page window exists.
int gui_create_property_page(Word index, int fresh);
const int WPROP_PROPERTY_PAGE = 51;
// Set while a sheet or page is being made or added (events are held back meanwhile).
extern int gui_property_sheet_busy;
// A StatusField or TabBtn: no window; its pixel rectangle kept in the record and as Posn and
// Size, the parent's window invalidated over it. A lock-key StatusField shows its indicator;
// a TabBtn keeps the region of its tab outline in its window field. Answer 1.
int gui_create_status_field(Word index, int fresh);
int gui_create_tab_btn(Word index, int fresh);
const int GREC_PART_RECT = GREC_TAIL;  // four 32-bit integers: left, top, right, bottom
// A part placed at a pixel rectangle: kept in the record and, converted back, as its Posn and Size.
void gui_part_set_rect(uint8_t *record, const QwRect &rect);
// The lock keys' states as the session last read them (-1 until then: shown as on).
void gui_lock_keys_refresh();
void gui_lock_keys_forget();  // as before the first reading (tests)

// ---- Class fields ----

// What a control keeps in the tail of its record, so that a window made again (a rebuild takes
// no ⎕WC batch) gets what it was made with: a Scroll's range maximum, position and page; a
// HotKeyControl's key code, modifiers, Rules and DefaultModifier; a List's ColumnWidth; a
// Combo's drop-down height; a ToolControl's BitmapSize (width, height); the two date fields of a
// Calendar (SelDate) and a DateTimePicker (DateTime), after the picker's FieldType; a Combo's
// Rows.
const int GREC_SCROLL_MAX = GREC_TAIL, GREC_SCROLL_POS = GREC_TAIL + 4, GREC_SCROLL_PAGE = GREC_TAIL + 8;
const int GREC_HOTKEY_FIELDS = GREC_TAIL, GREC_COLUMN_WIDTH = GREC_TAIL, GREC_DROP_HEIGHT = GREC_TAIL;
// A Combo's visible-row count (Rows; -1 while not set), kept with every placement of its window.
const int GREC_COMBO_ROWS = GREC_TAIL + 4;
const int GREC_BITMAP_SIZE = GREC_TAIL, GREC_DATE_FIELDS = GREC_TAIL + 4;
// The staged values of the ⎕WC batch that builds the object copied into those fields; called
// by the create dispatch before the creator runs, for the object the batch builds only. The
// appliers of ⎕WS keep a Scroll's, a HotKeyControl's, a List's and a DateTimePicker's fields
// up to date. A Form's, SubForm's or MDIClient's scroll state (gui_frame_scroll_state) is taken
// from the batch and kept by ⎕WS the same way.
void gui_class_fields_keep(Word index);

// ---- Window style ----

// The window style of a control from its record and its parent's (null for none).
uint32_t gui_window_style(const uint8_t *parent, uint8_t *record);
// The control style of a Scroll, TrackBar or UpDown.
uint32_t gui_range_style(const uint8_t *record);
// Forces the bits of mask in *word to those of value and records them in *forced.
void gui_apply_forced_bits(uint32_t *word, uint32_t *forced, uint32_t value, uint32_t mask);
// The edge extended style of an object by its resolved EdgeStyle: Recess gives WS_EX_CLIENTEDGE
// for an Edit and otherwise WS_EX_STATICEDGE with visual styles, WS_EX_CLIENTEDGE without (the
// answer of the first use kept); any other value none.
uint32_t gui_edge_ex_style(Word index);
extern int gui_edge_themed;  // -1 until the first use; tests put it back

// ---- Binding, z-order, hosted controls ----

// The object index bound to a window under key 1, 0 for a null window or none bound.
Word gui_window_object(uint64_t window);
// The window an object's child windows are made in: the object's own, or the Root's for a
// Session without a frame window (a console program), so that the bars and controls of ⎕SE
// still exist.
uint64_t gui_host_window(Word index);
// Moves a window to the top of its siblings (SWP_NOMOVE | SWP_NOSIZE | extra) unless the
// high-accessibility mode is on.
void gui_bring_to_top(uint64_t window, uint32_t extra);
// The setting QuorvaHighAccessibility, read once (gui_high_accessibility, objlife.h).
int gui_high_accessibility_mode();

// A hosted control's in-place active object, as far as the message pump needs it:
// TranslateAccelerator, answering 0 when it handled the message.
struct GuiHostedSite {
    int32_t (*translate_accelerator)(GuiHostedSite *site, const QwMsg *msg);
};
// The hosted-control site of an OCXControl or NetControl object: null until hosting arrives
// (tests put a site of their own).
extern GuiHostedSite *(*gui_ole_site)(Word index);
// 1 when a hosted control consumed the message: the first window from the message's up through
// child-style parents that is bound to an object decides; an OCXControl or NetControl with a
// site offers it the message, any other object ends the search with 0.
int gui_hosted_translate(const QwMsg *msg);

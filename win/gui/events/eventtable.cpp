// The GUI event and method table, the per-class event and method lists and the lookups between
// event names and numbers (see vocab.h).
//
// The rows stand in the authors' grouping order; qdq_event_table_init sorts them by number once
// and keeps a copy sorted by name (gui_name_cmp). The per-class lists are written as the names of
// each class's events or methods, with shorthand tags for the runs that recur, and expanded into
// GuiClassListRow rows once, after the sort.
//
// Routines: GuiEventTable (312 rows); the per-class lists (gui_class_event_table,
// gui_class_method_table, gui_class_list_names); qdq_event_name, qdq_event_number, qdq_event_flags,
// gui_event_known, gui_event_table_list.
#include "gui/vocab.h"

#include <algorithm>
#include <cstring>

#include "char_macros.h"
#include "core/parseint.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/wfmt.h"

// Flags: 0x24 (takes a right argument, returns a result) but for All (0) and the rows that take
// no argument (0x20); the internal rows carry 0x10000 too.
GuiEventRow GuiEventTable[GUI_EVENT_ROWS + 1] = {
    {u"All", 0, 0}, {u"MouseDown", 1, 0x24}, {u"MouseUp", 2, 0x24}, {u"MouseMove", 3, 0x24},
    {u"MouseClick", 4, 0x24}, {u"MouseDblClick", 5, 0x24}, {u"MouseEnter", 6, 0x24},
    {u"MouseLeave", 7, 0x24}, {u"MouseWheel", 8, 0x24}, {u"DragOver", 10, 0x24},
    {u"DragDrop", 11, 0x24}, {u"DragStart", 12, 0x24}, {u"DragListMove", 15, 0x24},
    {u"DragListCopy", 16, 0x24}, {u"KeyChar", 19, 0x24}, {u"KeyDown", 20, 0x24},
    {u"KeyUp", 21, 0x24}, {u"KeyPress", 22, 0x24}, {u"KeyError", 23, 0x24},
    {u"GridKeyPress", 24, 0x24}, {u"ShowSIP", 25, 0x24}, {u"Animate", 29, 0x24},
    {u"Select", 30, 0x20}, {u"Configure", 31, 0x24}, {u"Expose", 32, 0x24}, {u"Close", 33, 0x20},
    {u"Create", 34, 0x24}, {u"StateChange", 35, 0x24}, {u"Change", 36, 0x24},
    {u"Scroll", 37, 0x24}, {u"VScroll", 38, 0x24}, {u"HScroll", 39, 0x24}, {u"GotFocus", 40, 0x24},
    {u"LostFocus", 41, 0x24}, {u"MDIActivate", 42, 0x24}, {u"MDIDeactivate", 43, 0x24},
    {u"DropDown", 45, 0x20}, {u"DDE", 50, 0x20}, {u"MsgBtn1", 61, 0x20}, {u"MsgBtn2", 62, 0x20},
    {u"MsgBtn3", 63, 0x20}, {u"FileBoxOK", 71, 0x24}, {u"FileBoxCancel", 72, 0x24},
    {u"Locator", 80, 0x24}, {u"FileRead", 90, 0x20}, {u"FileWrite", 91, 0x20},
    {u"GetServiceState", 92, 0x20}, {u"SetServiceState", 93, 0x24},
    {u"ServiceNotification", 94, 0x24}, {u"QuorvaCustomMessage1", 95, 0x24}, {u"Print", 100, 0x20},
    {u"Setup", 101, 0x20}, {u"NewPage", 102, 0x20}, {u"Abort", 103, 0x20},
    {u"MDICascade", 110, 0x20}, {u"MDITile", 111, 0x24}, {u"MDIArrange", 112, 0x20},
    {u"ClipChange", 120, 0x24}, {u"Idle", 130, 0x24}, {u"ExitWindows", 131, 0x24},
    {u"ExitApp", 132, 0x24}, {u"WinIniChange", 133, 0x24}, {u"SysColorChange", 134, 0x24},
    {u"Flush", 135, 0x20}, {u"NameFromHandle", 136, 0x24}, {u"ObjectFromHandle", 129, 0x24},
    {u"DisplayChange", 137, 0x24}, {u"GreetBitmap", 138, 0x24}, {u"ActivateApp", 139, 0x24},
    {u"Timer", 140, 0x24}, {u"SetUnicodeTable", 143, 0x24}, {u"GetCommandLine", 145, 0x20},
    {u"GetTextSize", 146, 0x24}, {u"Wait", 147, 0x20}, {u"GetCommandLineArgs", 148, 0x20},
    {u"ReadUnicodeFile", 149, 0x24}, {u"CellChange", 150, 0x24}, {u"CellMove", 151, 0x24},
    {u"AddRow", 152, 0x24}, {u"AddCol", 153, 0x24}, {u"DelRow", 154, 0x24}, {u"DelCol", 155, 0x24},
    {u"SetCellType", 156, 0x24}, {u"CellError", 157, 0x24}, {u"RowChange", 158, 0x24},
    {u"ColChange", 159, 0x24}, {u"CellOver", 160, 0x24}, {u"CellDown", 161, 0x24},
    {u"CellUp", 162, 0x24}, {u"CellDblClick", 163, 0x24}, {u"CellChanged", 164, 0x24},
    {u"GridSelect", 165, 0x24}, {u"Undo", 170, 0x24}, {u"SetCellSet", 171, 0x24},
    {u"RowSetVisibleDepth", 173, 0x24}, {u"ColSorted", 174, 0x24}, {u"SetRowSize", 175, 0x24},
    {u"SetColSize", 176, 0x24}, {u"DuplicateRow", 177, 0x24}, {u"DuplicateColumn", 178, 0x24},
    {u"BadValue", 180, 0x24}, {u"GridCut", 190, 0x24}, {u"GridCopy", 191, 0x24},
    {u"GridPaste", 192, 0x24}, {u"GridDelete", 193, 0x24}, {u"GridPasteError", 194, 0x24},
    {u"GridDropSel", 195, 0x24}, {u"GridCopyError", 196, 0x24}, {u"CellFromPoint", 200, 0x24},
    {u"GetCellRect", 201, 0x24}, {u"IndexChanged", 210, 0x24}, {u"AddComment", 220, 0x24},
    {u"DelComment", 221, 0x24}, {u"GetComment", 222, 0x24}, {u"ShowComment", 223, 0x24},
    {u"HideComment", 224, 0x24}, {u"ClickComment", 225, 0x24}, {u"LockRows", 226, 0x24},
    {u"LockColumns", 227, 0x24}, {u"HideRows", 228, 0x24}, {u"HideColumns", 229, 0x24},
    {u"ProtectRows", 230, 0x24}, {u"ProtectColumns", 231, 0x24}, {u"ChooseFont", 240, 0x24},
    {u"FontOK", 241, 0x24}, {u"FontCancel", 242, 0x24}, {u"ProgressStep", 250, 0x20},
    {u"MakePNG", 260, 0x20}, {u"MakeGIF", 261, 0x20}, {u"GetVisibleRange", 262, 0x20},
    {u"IDNToDate", 263, 0x24}, {u"DateToIDN", 264, 0x24}, {u"SelDateChange", 265, 0x24},
    {u"GetDayStates", 266, 0x24}, {u"DateTimeChange", 267, 0x24}, {u"Detach", 270, 0x20},
    {u"CalendarDown", 271, 0x24}, {u"CalendarUp", 272, 0x24}, {u"CalendarDblClick", 273, 0x24},
    {u"CalendarMove", 274, 0x24}, {u"GetMinSize", 275, 0x20}, {u"StartSplit", 280, 0x24},
    {u"Splitting", 281, 0x24}, {u"EndSplit", 282, 0x24}, {u"AnimOpen", 290, 0x24},
    {u"AnimClose", 291, 0x20}, {u"AnimPlay", 292, 0x24}, {u"AnimStop", 293, 0x20},
    {u"AnimStarted", 294, 0x20}, {u"AnimStopped", 295, 0x20}, {u"BeginEditLabel", 300, 0x24},
    {u"EndEditLabel", 301, 0x24}, {u"Expanding", 302, 0x24}, {u"Expanded", 303, 0x24},
    {u"Retracting", 304, 0x24}, {u"Retracted", 305, 0x24}, {u"GetItemState", 306, 0x24},
    {u"SetItemState", 307, 0x24}, {u"AddItems", 308, 0x24}, {u"DeleteItems", 309, 0x24},
    {u"AddChildren", 310, 0x24}, {u"DeleteChildren", 311, 0x24}, {u"GetParentItem", 312, 0x24},
    {u"GetItemHandle", 313, 0x24}, {u"SetItemImage", 315, 0x24}, {u"ShowItem", 316, 0x24},
    {u"ColumnClick", 320, 0x24}, {u"ColumnDblClick", 321, 0x24}, {u"SetItemPosition", 322, 0x24},
    {u"GetItemPosition", 323, 0x24}, {u"Update", 324, 0x24}, {u"GetTipText", 325, 0x20},
    {u"ItemDown", 340, 0x24}, {u"ItemUp", 341, 0x24}, {u"ItemDblClick", 342, 0x24},
    {u"PageApply", 350, 0x24}, {u"PageCancel", 351, 0x24}, {u"PageHelp", 352, 0x24},
    {u"PageBack", 353, 0x24}, {u"PageNext", 354, 0x24}, {u"PageFinish", 355, 0x24},
    {u"PageChanged", 356, 0x24}, {u"ApplyEnable", 357, 0x24}, {u"PageActivate", 360, 0x20},
    {u"PageDeactivate", 361, 0x24}, {u"SetWizard", 365, 0x24}, {u"SetFinishText", 366, 0x24},
    {u"CancelToClose", 367, 0x20}, {u"TCPError", 370, 0x24}, {u"TCPAccept", 371, 0x24},
    {u"TCPConnect", 372, 0x24}, {u"TCPRecv", 373, 0x24}, {u"TCPClose", 374, 0x24},
    {u"TCPSend", 375, 0x24}, {u"TCPGetHostID", 376, 0x20}, {u"TCPGotAddr", 377, 0x24},
    {u"TCPGotPort", 378, 0x24}, {u"TCPReady", 379, 0x24}, {u"TCPSendPicture", 380, 0x24},
    {u"MMOpen", 390, 0x20}, {u"MMClose", 391, 0x20}, {u"MMPlay", 392, 0x24},
    {u"MMStop", 393, 0x20}, {u"MMReverse", 394, 0x20}, {u"GetMMError", 395, 0x20},
    {u"MMError", 396, 0x24}, {u"MMMediaChanged", 397, 0x24}, {u"MMModeChanged", 398, 0x24},
    {u"MMPosChanged", 399, 0x24}, {u"Help", 400, 0x24}, {u"MMSizeChanged", 401, 0x24},
    {u"MMOpenDialog", 402, 0x20}, {u"MMEject", 403, 0x20}, {u"SendString", 404, 0x24},
    {u"ReceiveString", 405, 0x20}, {u"ContextMenu", 410, 0x24}, {u"FrameContextMenu", 411, 0x24},
    {u"Spin", 420, 0x24}, {u"SetSpinnerText", 421, 0x24}, {u"ColorChange", 430, 0x24},
    {u"ThumbDrag", 440, 0x24}, {u"VThumbDrag", 441, 0x24}, {u"HThumbDrag", 442, 0x24},
    {u"DropFiles", 450, 0x24}, {u"DropObjects", 455, 0x24}, {u"RTFPrintSetup", 460, 0x24},
    {u"RTFPrint", 461, 0x24}, {u"Protected", 470, 0x24}, {u"DockStart", 480, 0x20},
    {u"DockMove", 481, 0x20}, {u"DockRequest", 482, 0x24}, {u"DockAccept", 483, 0x24},
    {u"DockEnd", 484, 0x24}, {u"DockCancel", 485, 0x20}, {u"Gesture", 490, 0x20},
    {u"GestureBegin", 491, 0x20}, {u"GestureEnd", 492, 0x20}, {u"GestureZoom", 493, 0x20},
    {u"GesturePan", 494, 0x20}, {u"GestureRotate", 495, 0x20}, {u"GestureTwoFingerTap", 496, 0x20},
    {u"GesturePressAndTap", 497, 0x20}, {u"VBXRefresh", 500, 0x24}, {u"VBXMove", 501, 0x24},
    {u"VBXAddItem", 502, 0x24}, {u"VBXRemove", 503, 0x24}, {u"GetFocusObj", 509, 0x20},
    {u"GetEnvironment", 510, 0x24}, {u"GetFocus", 511, 0x20}, {u"Aplmon", 512, 0x24},
    {u"ListTypeLibs", 520, 0x20}, {u"DeleteTypeLib", 521, 0x24}, {u"WorkspaceLoaded", 525, 0x24},
    {u"SessionPrint", 526, 0x24}, {u"OLERegister", 530, 0x24}, {u"OLEUnregister", 531, 0x24},
    {u"OLEMakeOCX", 532, 0x24}, {u"AmbientChanged", 533, 0x24}, {u"PreCreate", 534, 0x24},
    {u"OLEAddEventSink", 540, 0x24}, {u"OLEDeleteEventSink", 541, 0x24},
    {u"OLEListEventSinks", 542, 0x24}, {u"OLEQueryInterface", 543, 0x24},
    {u"SetFnInfo", 545, 0x24}, {u"SetVarInfo", 546, 0x24}, {u"SetEventInfo", 547, 0x24},
    {u"GetAllEvents", 548, 0x20}, {u"GetPropertyInfo", 550, 0x24}, {u"GetEventInfo", 551, 0x24},
    {u"GetMethodInfo", 552, 0x24}, {u"GetTypeInfo", 553, 0x24}, {u"SetPropertyInfo", 554, 0x24},
    {u"_SetEventInfo", 555, 0x10024}, {u"SetMethodInfo", 556, 0x24},
    {u"ShowProperties", 560, 0x24}, {u"ShowVerbMenu", 570, 0x24}, {u"ShowHelp", 580, 0x24},
    {u"Browse", 585, 0x24}, {u"DeletePropertyInfo", 590, 0x24}, {u"DeleteEventInfo", 591, 0x24},
    {u"DeleteMethodInfo", 592, 0x24}, {u"Bind", 800, 0x24}, {u"BaseConstructor", 801, 0x24},
    {u"As", 802, 0x24}, {u"SetFieldInfo", 803, 0x24}, {u"GetFieldInfo", 804, 0x24},
    {u"Clear", 810, 0x24}, {u"AddText", 811, 0x24}, {u"AddLine", 812, 0x24}, {u"Fix", 820, 0x20},
    {u"Format", 821, 0x20}, {u"AfterFix", 822, 0x20}, {u"ScriptCompilerError", 830, 0x24},
    {u"HTTPRequest", 840, 0x24}, {u"PrintToPDF", 845, 0x24}, {u"SetInputEncoding", 850, 0x24},
    {u"SetOutputEncoding", 851, 0x24}, {u"ShowBalloonTip", 860, 0x24}, {u"BalloonShow", 861, 0x20},
    {u"BalloonHide", 862, 0x20}, {u"BalloonTimeout", 863, 0x20}, {u"BalloonUserClick", 864, 0x20},
    {u"CloseUp", 46, 0x20}, {u"wscheck", 990, 0x10020}, {u"SetDFlags", 991, 0x10024},
    {u"GetBuildID", 992, 0x24}, {u"DumpWS", 993, 0x10024}, {u"RefixWS", 994, 0x10024},
    {u"DumpWindows", 995, 0x10024}, {u"CoreDump", 996, 0x10024},
    {u"DockSessionItem", 997, 0x10024}, {u"CloseSessionItem", 998, 0x10024},
    {nullptr, -1, 0},
};

// The shorthand of the per-class lists.
static const struct {
    const char *tag, *names;
} ClassListRuns[] = {
    {"[C]", "Close Create"},
    {"[F]", "FontOK FontCancel"},
    {"[W]", "DragDrop Configure ContextMenu DropFiles DropObjects Expose Help"},
    {"[K]", "KeyPress GotFocus LostFocus"},
    {"[M]", "MouseDown MouseUp MouseMove MouseDblClick MouseEnter MouseLeave MouseWheel"},
    {"[G]", "GestureZoom GesturePan GestureRotate GestureTwoFingerTap GesturePressAndTap"},
    {"[D]", "DockStart DockMove DockRequest DockAccept DockEnd DockCancel"},
    {"[X]", "Detach wscheck SetDFlags DumpWS RefixWS DumpWindows CoreDump"},
    {"[T]", "GetTextSize Animate GetFocus ShowSIP GetFocusObj"},
};

// The classes of a list, and the list. A class named nowhere has an empty list.
struct ClassListSource {
    const char *classes, *names;
};

static const ClassListSource ClassEventSource[] = {
    {"Root", "[F] DDE Idle ExitWindows ExitApp WinIniChange SysColorChange DisplayChange ActivateApp "
             "ServiceNotification"},
    {"Form", "[C] [W] [K] [M] [G] StateChange [D] Select FrameContextMenu QuorvaCustomMessage1 [F] VScroll "
             "HScroll VThumbDrag HThumbDrag"},
    {"Button", "[C] [W] [K] [M] [G] [F] Select DropDown"},
    {"Static", "[C] [W] [M] [F] Select"},
    {"Edit", "[C] [F] [W] [K] [M] [G] Select BadValue Change KeyError"},
    {"Label", "[C] [F] [W] [M] Select"},
    {"MenuBar Separator ImageList OCXClass OCXControl OLEServer OLEClient NetType NetControl TabControl", "[C]"},
    {"Menu", "[C] DropDown Select"},
    {"MenuItem Printer Bitmap Icon Cursor Metafile TabButton", "[C] Select"},
    {"List Group HotKeyControl", "[C] [F] [W] [K] [M] [G] Select"},
    {"MDIClient ProgressBar", "[C] [W] [K] [M] [G] Select"},
    {"ComboEx", "[C] [F] [W] [K] [M] [G] DropDown Select"},
    {"Scroll", "[C] [W] [K] [M] [G] Select ThumbDrag Scroll"},
    {"Combo", "[C] [F] [W] [K] [M] [G] DropDown Select Change"},
    {"SM", "[C] MouseDown MouseUp MouseDblClick MouseEnter MouseLeave Configure Help DragDrop"},
    {"MsgBox", "[C] MsgBtn1 MsgBtn2 MsgBtn3"},
    {"Font", "[C] [F] Select"},
    {"FileBox", "[C] FileBoxOK FileBoxCancel Select"},
    {"Poly Ellipse Circle Rect Marker Image", "[C] DragDrop MouseDown MouseUp MouseMove MouseDblClick Help Select"},
    {"Text", "[C] [F] DragDrop MouseDown MouseUp MouseMove MouseDblClick Help Select"},
    {"Clipboard", "[C] ClipChange Select"},
    {"Locator", "[C] Locator Select"},
    {"Timer", "[C] Timer"},
    {"Clip Class NameSpace DragList VBXControl Interface ColorPicker NetClient", ""},
    {"ToolBar TabBar", "[C] [W] [M] Select"},
    {"StatusBar", "[C] [F] [W] [M] Select"},
    {"StatusField", "[C] DropObjects Select MouseDown MouseUp MouseMove MouseDblClick"},
    {"TipField PropertySheet", "[C] [F]"},
    {"TabBtn", "[C] [F] DropObjects Select MouseDown MouseUp MouseMove MouseDblClick"},
    {"Session", "[C] [F] WorkspaceLoaded SessionPrint"},
    {"Grid", "[C] [F] [W] [K] MouseEnter MouseLeave GridKeyPress CellChange CellMove AddRow AddCol "
             "CellError CellOver CellDown CellUp CellDblClick CellChanged GridSelect Expanding Retracting "
             "SetRowSize SetColSize GridCut GridCopy GridPaste GridDelete GridPasteError GridDropSel "
             "GridCopyError IndexChanged ShowComment HideComment ClickComment Select"},
    {"SubForm", "[C] [F] [W] [K] [M] [G] StateChange MDIActivate MDIDeactivate [D] Select FrameContextMenu "
                "VScroll HScroll VThumbDrag HThumbDrag"},
    {"TrackBar", "[C] [W] [K] MouseDown MouseUp MouseMove Select ThumbDrag Scroll"},
    {"RichEdit", "[C] [F] [W] [K] [M] [G] Protected Change Select"},
    {"TreeView", "[C] [F] [W] [K] [M] [G] BeginEditLabel EndEditLabel Expanding Retracting ItemDown ItemUp "
                 "ItemDblClick GetTipText Select"},
    {"ListView", "[C] [F] BeginEditLabel EndEditLabel [W] [K] [M] [G] ColumnClick SetItemPosition ItemDown "
                 "ItemUp ItemDblClick GetTipText SetColSize Select"},
    {"UpDown", "[C] [W] MouseDown MouseUp MouseMove MouseEnter MouseLeave Select Spin"},
    {"MMControl", "[C] [W] [K] [M] [G] MMError MMMediaChanged MMModeChanged MMPosChanged MMSizeChanged "
                  "MMOpenDialog"},
    {"PropertyPage", "[C] [W] [K] [M] [G] [F] PageApply PageCancel PageHelp PageBack PageNext PageFinish "
                     "PageChanged PageActivate PageDeactivate"},
    {"Spinner", "[C] [F] [W] [K] [M] [G] Spin SetSpinnerText Select BadValue KeyError Change"},
    {"TCPSocket", "[C] TCPError TCPAccept TCPConnect TCPRecv TCPClose TCPGotAddr TCPGotPort TCPReady"},
    {"Splitter", "[C] StartSplit Splitting EndSplit"},
    {"CoolBar", "[C] [W] [D]"},
    {"ToolControl", "[C] [W] [M] [D]"},
    {"ToolButton", "[C] Help MouseDown MouseUp MouseMove MouseDblClick Select"},
    {"SysTrayItem", "[C] MouseDown MouseUp MouseMove MouseDblClick BalloonShow BalloonHide BalloonTimeout "
                    "BalloonUserClick"},
    {"ColorButton", "[C] [W] [K] [M] [G] ColorChange DropDown"},
    {"ActiveXContainer", "[C] AmbientChanged"},
    {"ActiveXControl", "[C] [F] [W] [K] [M] [G] AmbientChanged Select PreCreate"},
    {"CoolBand", "[C] [D]"},
    {"Calendar", "[C] [F] [W] [K] [M] [G] SelDateChange GetDayStates CalendarDown CalendarUp CalendarDblClick "
                 "CalendarMove Select"},
    {"DateTimePicker", "[C] [F] [W] [K] [M] [G] DateTimeChange DropDown CloseUp Select"},
    {"BrowseBox", "[C] FileBoxOK FileBoxCancel"},
    {"Animation", "[C] [W] [K] [M] [G] AnimStarted AnimStopped"},
    {"SessionStatus", "AddLine AddText Clear"},
    {"SessionEditor", "Fix AfterFix Format"},
    {"SessionScriptCompiler", "ScriptCompilerError"},
    {"ButtonEdit", "[C] [F] [W] [K] [M] [G] Select BadValue KeyError Change DropDown"},
    {"HTMLRenderer", "[C] HTTPRequest"},
};

static const ClassListSource ClassMethodSource[] = {
    {"Root", "ChooseFont Flush NameFromHandle ObjectFromHandle GreetBitmap SetUnicodeTable GetCommandLine "
             "GetCommandLineArgs GetEnvironment Aplmon ListTypeLibs DeleteTypeLib SetServiceState "
             "GetServiceState GetTextSize GetFocus ShowSIP GetFocusObj IDNToDate DateToIDN TCPGetHostID "
             "GetBuildID wscheck SetDFlags DumpWS RefixWS DumpWindows CoreDump SetInputEncoding SetOutputEncoding "
             "Bind Wait"},
    {"Form", "[X] [T] ChooseFont Wait"},
    {"Button Static Edit Label List Group Combo StatusBar HotKeyControl", "[X] [T] ChooseFont"},
    {"MenuBar MenuItem Separator Poly Ellipse Circle Rect Marker Image StatusField Splitter ToolButton TabButton ImageList CoolBand NetControl", "[X]"},
    {"Menu MsgBox FileBox Clipboard Locator Timer BrowseBox SessionStatus", "[X] Wait"},
    {"Scroll SM ToolBar TabBar TrackBar UpDown CoolBar ToolControl TabControl ColorButton", "[X] [T]"},
    {"Font Text TipField TabBtn", "[X] ChooseFont"},
    {"Printer", "[X] Print Setup NewPage Abort RTFPrintSetup GetTextSize"},
    {"Bitmap", "[X] FileRead FileWrite MakePNG MakeGIF GetTextSize"},
    {"Icon Cursor Metafile", "[X] FileRead FileWrite"},
    {"Clip Class DragList VBXControl Interface ColorPicker", ""},
    {"NetClient NetControl", "OLEQueryInterface"},
    {"MDIClient", "[X] MDICascade MDITile MDIArrange [T]"},
    {"Session", "wscheck SetDFlags DumpWS RefixWS DumpWindows CoreDump ChooseFont FileRead FileWrite DockSessionItem "
                "CloseSessionItem"},
    {"Grid", "[X] ChooseFont [T] DelRow DelCol SetCellType RowChange ColChange Undo SetCellSet "
             "RowSetVisibleDepth ColSorted DuplicateRow DuplicateColumn CellFromPoint GetCellRect LockRows "
             "LockColumns AddComment DelComment GetComment"},
    {"SubForm PropertyPage Spinner ComboEx ButtonEdit", "[X] ChooseFont [T]"},
    {"NameSpace", "[X] SetEventInfo GetAllEvents"},
    {"RichEdit", "[X] ChooseFont [T] RTFPrintSetup RTFPrint FileRead FileWrite"},
    {"ProgressBar", "[X] [T] ProgressStep"},
    {"TreeView", "[X] ChooseFont GetItemState SetItemState AddItems DeleteItems AddChildren DeleteChildren "
                 "GetParentItem GetItemHandle SetItemImage ShowItem [T]"},
    {"ListView", "[X] ChooseFont [T] GetItemState SetItemState GetItemPosition"},
    {"MMControl", "[X] [T] MMOpen MMClose MMPlay MMStop MMReverse GetMMError MMEject SendString ReceiveString"},
    {"PropertySheet", "[X] ChooseFont SetWizard SetFinishText CancelToClose GetFocus GetFocusObj Wait"},
    {"OCXClass", "[X] GetPropertyInfo GetEventInfo GetMethodInfo GetTypeInfo SetPropertyInfo SetMethodInfo "
                 "ShowHelp Browse OLEAddEventSink OLEDeleteEventSink OLEListEventSinks"},
    {"OCXControl", "[X] OLEAddEventSink OLEDeleteEventSink OLEListEventSinks OLEQueryInterface GetPropertyInfo "
                   "GetEventInfo GetMethodInfo GetTypeInfo SetPropertyInfo SetMethodInfo ShowHelp Browse "
                   "ShowProperties"},
    {"OLEServer", "[X] OLERegister OLEUnregister SetFnInfo SetVarInfo SetEventInfo"},
    {"OLEClient", "[X] OLEAddEventSink OLEDeleteEventSink OLEListEventSinks OLEQueryInterface GetPropertyInfo "
                  "GetEventInfo GetMethodInfo GetTypeInfo SetPropertyInfo SetMethodInfo ShowHelp Browse"},
    {"TCPSocket", "[X] TCPSend TCPGetHostID TCPSendPicture Wait"},
    {"SysTrayItem", "[X] ShowBalloonTip Wait"},
    {"ActiveXContainer", "[X] OLEQueryInterface"},
    {"ActiveXControl", "[X] ChooseFont [T] SetFnInfo SetVarInfo SetEventInfo"},
    {"Calendar", "[X] ChooseFont [T] GetVisibleRange GetMinSize IDNToDate DateToIDN"},
    {"DateTimePicker", "[X] ChooseFont [T] IDNToDate DateToIDN"},
    {"Animation", "[X] [T] AnimOpen AnimClose AnimPlay AnimStop"},
    {"NetType", "[X] BaseConstructor SetFieldInfo GetFieldInfo SetMethodInfo GetMethodInfo Bind OLEQueryInterface"},
    {"SessionEditor SessionScriptCompiler", "Wait"},
    {"HTMLRenderer", "[X] PrintToPDF Wait"},
};

static GuiEventRow EventsByName[GUI_EVENT_ROWS];
static GuiClassListRow ClassEventTable[GUI_CLASSES + 1], ClassMethodTable[GUI_CLASSES + 1];
static bool events_ready;

// The row of a number in the number-sorted table (the first of equal ones), or null.
static const GuiEventRow *event_row(int64_t number) {
    const GuiEventRow *begin = GuiEventTable, *end = begin + GUI_EVENT_ROWS;
    const GuiEventRow *r = std::lower_bound(begin, end, number,
                                            [](const GuiEventRow &a, int64_t n) { return a.number < n; });
    return r < end && r->number == number ? r : nullptr;
}

// The row of a name ignoring case in the name-sorted copy (the first of equal ones), or null.
static const GuiEventRow *event_row_by_name(const char16_t *name) {
    const GuiEventRow *begin = EventsByName, *end = begin + GUI_EVENT_ROWS;
    const GuiEventRow *r = std::lower_bound(begin, end, name, [](const GuiEventRow &a, const char16_t *n) {
        return gui_name_cmp(a.name, n) < 0;
    });
    return r < end && gui_name_cmp(r->name, name) == 0 ? r : nullptr;
}

// Appends the numbers of the names (and tags) of a list to a row.
static void event_list_expand(GuiClassListRow *row, const char *p) {
    int k = 0;
    while (k < GUI_CLASS_LIST_MAX && row->numbers[k]) k++;
    while (*p) {
        while (*p == ' ') p++;
        const char *s = p;
        while (*p && *p != ' ') p++;
        size_t n = (size_t)(p - s);
        if (!n) break;
        bool tag = false;
        for (const auto &t : ClassListRuns)
            if (strlen(t.tag) == n && !strncmp(t.tag, s, n)) {
                event_list_expand(row, t.names);
                tag = true;
            }
        if (tag) {
            while (k < GUI_CLASS_LIST_MAX && row->numbers[k]) k++;
            continue;
        }
        char16_t name[40];
        size_t m = std::min(n, sizeof name / sizeof name[0] - 1);
        for (size_t i = 0; i < m; i++) name[i] = (char16_t)s[i];
        name[m] = 0;
        const GuiEventRow *r = event_row_by_name(name);
        if (r && k < GUI_CLASS_LIST_MAX - 1) row->numbers[k++] = (int32_t)r->number;  // the last stays 0
    }
}

static void event_lists_build(GuiClassListRow *table, const ClassListSource *source, size_t count) {
    for (int c = 0; c <= GUI_CLASSES; c++) {
        table[c].cls = c < GUI_CLASSES ? c : -1;
        memset(table[c].numbers, 0, sizeof table[c].numbers);
    }
    for (size_t i = 0; i < count; i++) {
        const char *p = source[i].classes;
        while (*p) {
            while (*p == ' ') p++;
            char16_t name[40];
            size_t n = 0;
            while (*p && *p != ' ' && n + 1 < sizeof name / sizeof name[0]) name[n++] = (char16_t)*p++;
            name[n] = 0;
            int cls = n ? gui_class_lookup(name) : -1;
            if (cls >= 0) event_list_expand(&table[cls], source[i].names);
        }
    }
}

void qdq_event_table_init() {
    if (events_ready) return;
    std::sort(GuiEventTable, GuiEventTable + GUI_EVENT_ROWS,
              [](const GuiEventRow &a, const GuiEventRow &b) { return a.number < b.number; });
    std::copy(GuiEventTable, GuiEventTable + GUI_EVENT_ROWS, EventsByName);
    std::sort(EventsByName, EventsByName + GUI_EVENT_ROWS,
              [](const GuiEventRow &a, const GuiEventRow &b) { return gui_name_cmp(a.name, b.name) < 0; });
    event_lists_build(ClassEventTable, ClassEventSource, sizeof ClassEventSource / sizeof ClassEventSource[0]);
    event_lists_build(ClassMethodTable, ClassMethodSource, sizeof ClassMethodSource / sizeof ClassMethodSource[0]);
    events_ready = true;
}

const GuiEventRow *gui_event_rows_by_name() {
    qdq_event_table_init();
    return EventsByName;
}
const GuiClassListRow *gui_class_event_table() {
    qdq_event_table_init();
    return ClassEventTable;
}
const GuiClassListRow *gui_class_method_table() {
    qdq_event_table_init();
    return ClassMethodTable;
}

// ---- Names and numbers ----

// Objects whose events 600-799 come from their type information, and .NET objects.
static bool event_tlib_object(const uint8_t *r) {
    return r && (r[GREC_KIND] == GK_OCXCONTROL || r[GREC_KIND] == GC_OLECLIENT);
}
static bool event_net_object(const uint8_t *r) {
    return r && (r[GREC_KIND] == GC_NETCLIENT || r[GREC_KIND] == GC_NETTYPE || r[GREC_KIND] == GK_NETCONTROL);
}

static char16_t EventNameBuffer[256];

const char16_t *qdq_event_name(Word index, int64_t number) {
    qdq_event_table_init();
    EventNameBuffer[0] = 0;
    const uint8_t *r = index ? gui_object_find_checked(index) : nullptr;
    if (event_tlib_object(r) && number >= 600 && number < 800) {
        if (gui_member_hooks.tlib_event_name)
            gui_member_hooks.tlib_event_name(index, (int)(number - 600), EventNameBuffer, 255);
        EventNameBuffer[254] = 0;
        return EventNameBuffer;
    }
    const GuiEventRow *row = event_row(number);
    if (row) return row->name;
    wfmt_snprintf(EventNameBuffer, 256, u"%i", number);
    return EventNameBuffer;
}

int64_t qdq_event_number(Word index, const void *text, int elem_type, size_t length, int mode,
                         int *was_name) {
    qdq_event_table_init();
    static char16_t name[256];
    if (length == 0 || length > 255) return -1;  // no name is longer than the working copy
    for (size_t i = 0; i < length; i++) {
        uint32_t c = elem_type == ET_CHAR32   ? static_cast<const char32_t *>(text)[i]
                     : elem_type == ET_CHAR16 ? static_cast<const char16_t *>(text)[i]
                                              : static_cast<const uint8_t *>(text)[i];
        if (c > 0xFFFF || c == 0) return -1;  // in no name, and no digit
        name[i] = (char16_t)c;
    }
    name[length] = 0;
    *was_name = 1;
    const uint8_t *r = index ? gui_object_find_checked(index) : nullptr;
    if (event_tlib_object(r) && gui_member_hooks.tlib_event_number) {
        int id = gui_member_hooks.tlib_event_number(index, name);
        if (id >= 0) return 600 + id;
    }
    if (event_net_object(r) && gui_member_hooks.bridge_event_known && gui_member_hooks.bridge_event_known(index, name)) {
        *was_name = QDQ_NAMED_BY_BRIDGE;
        return 1;
    }
    if (mode & 0xFF) {
        const GuiEventRow *row = event_row_by_name(name);
        if (row) return row->number;
    } else {
        int cls = !r || r[GREC_KIND] == GK_ROOT ? (int)GC_ROOT : r[GREC_CLASS];
        const int32_t *numbers = ClassEventTable[cls < GUI_CLASSES ? cls : GC_ROOT].numbers;
        for (int k = 0; k < GUI_CLASS_LIST_MAX && numbers[k]; k++) {
            const GuiEventRow *row = event_row(numbers[k]);
            if (row && !str16_cmp(row->name, name)) return row->number;
        }
    }
    uint32_t n = 0;
    for (size_t i = 0; i < length; i++) {
        if (name[i] < u'0' || name[i] > u'9') return -1;
        n = n * 10 + (uint32_t)(name[i] - u'0');
    }
    *was_name = 0;
    return n;
}

uint32_t qdq_event_flags(int64_t number) {
    qdq_event_table_init();
    const GuiEventRow *row = event_row(number);
    return row ? (uint32_t)(row->flags & 0xFFFF) : 0;
}

bool gui_event_known(int64_t number) {
    qdq_event_table_init();
    for (int c = 0; c < GUI_CLASSES; c++)
        for (int k = 0; k < GUI_CLASS_LIST_MAX && ClassEventTable[c].numbers[k]; k++)
            if (ClassEventTable[c].numbers[k] == number) return true;
    return false;
}

size_t gui_class_list_names(const GuiClassListRow *table, int cls,
                            void (*fn)(const char16_t *name, void *arg), void *arg) {
    if (cls < 0 || cls >= GUI_CLASSES) return 0;
    size_t n = 0;
    for (int k = 0; k < GUI_CLASS_LIST_MAX && table[cls].numbers[k]; k++) {
        const GuiEventRow *row = event_row(table[cls].numbers[k]);
        if (!row || (row->flags & GEF_INTERNAL)) continue;
        if (fn) fn(row->name, arg);
        n++;
    }
    return n;
}

void gui_event_table_list() {
    qdq_event_table_init();
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, GUI_EVENT_ROWS)));
    memset(ws_array_data(ws_ptr(out.value)), 0, GUI_EVENT_ROWS * sizeof(Word));
    for (int i = 0; i < GUI_EVENT_ROWS; i++) {
        Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(pair)[0] = ws_array_data(pair)[1] = 0;
        ws_array_data(ws_ptr(out.value))[i] = ws_word(pair);
        Word number = ws_word(pk_int_scalar((int32_t)GuiEventTable[i].number));
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(out.value))[i]))[0] = number;
        Word name = ws_word(pk_vector_from_wstr(GuiEventTable[i].name));
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(out.value))[i]))[1] = name;
    }
    roots_unlink(&out);
    pi_reg_set(REG_RSLT, out.value);
}

// The GUI vocabulary's names and matrices and the lookups over them (see vocab.h).
//
// The property-by-class matrix is written as one line per class: the property numbers it has in
// ascending order, a-b for a run of equal flags; a bare number is 0x0B (given at creation and
// later, readable), a suffix another value: r 0x02, h 0x1B, rh 0x12, s 0x0F, c 0x0E, w 0x09,
// wh 0x19. The ownership matrix is one line per parent class: the classes it may own. Both are
// expanded once, by gui_vocab_init, with the sorted class and property indexes.
//
// Routines: GuiPropertyNameTable (450 names); gui_vocab_init; gui_prop_flags, gui_may_own,
// gui_class_lookup, gui_class_row, gui_prop_number, gui_prop_lookup, gui_prop_check; gui_vocab_dump
// (I-beam 2031 selector 5).
#include "gui/vocab.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "char_macros.h"
#include "com/ocx/ocxevents.h"
#include "com/ocx/ocxclass.h"
#include "com/tlib/tlib.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/symtab.h"

static const char VOCAB_SOURCE[] = "vocab";
enum VocabLine { VOCAB_LINE_NAME = 1, VOCAB_LINE_CHECK = 2 };

const char16_t *const GuiPropertyNameTable[GUI_PROPERTIES] = {
    u"Type", u"Caption", u"SplitObj1", u"SplitObj2", u"Posn", u"Size", u"HTML", u"Values",
    u"PName", u"BaseClass", u"ClassName", u"ConstructorArgs", u"Interfaces", u"Interval", u"Items",
    u"Items", u"Text", u"Posn", u"Points", u"Style", u"Size", u"URL", u"Style", u"CurrentColor",
    u"DefaultColors", u"CustomColors", u"OtherButton", u"Points", u"Radius", u"FCol", u"BCol",
    u"Start", u"End", u"ArcMode", u"LStyle", u"LWidth", u"FStyle", u"FillCol", u"FBCol",
    u"DevCaps", u"VAlign", u"HAlign", u"Directory", u"BrowseFor", u"Target", u"StartIn",
    u"HasEdit", u"Filters", u"File", u"Bits", u"CMap", u"Mask", u"HotSpot", u"FileMode", u"Style",
    u"Btns", u"Port", u"KeepBits", u"Size", u"Coord", u"RealSize", u"Rows", u"Align", u"Fixed",
    u"State", u"Default", u"Cancel", u"Border", u"Justify", u"Active", u"Visible", u"Exclusive",
    u"LocalAddr", u"LocalPort", u"RemoteAddr", u"RemotePort", u"Style", u"Event", u"AllEvents",
    u"LocalAddrName", u"LocalPortName", u"RemoteAddrName", u"RemotePortName", u"DragItems",
    u"View", u"AutoArrange", u"Header", u"Wrap", u"Depth", u"Indents", u"HasLines", u"HasButtons",
    u"EditLabels", u"ImageList", u"ImageListObj", u"ReportInfo", u"ColTitles", u"ImageIndex",
    u"SelImageIndex", u"ReportImageList", u"ReportImageIndex", u"ReportBCol", u"HeaderImageList",
    u"HeaderImageIndex", u"Wizard", u"HasApply", u"HasHelp", u"PageActive", u"PageActiveObject",
    u"WaterMarkBitmap", u"HeaderBitmap", u"Stretch", u"LastPage", u"CaseSensitive", u"EditImage",
    u"EditImageIndent", u"PathWordBreak", u"FirstDay", u"MaxSelCount", u"SelDate", u"DateTime",
    u"MinDate", u"MaxDate", u"CalendarCols", u"Today", u"HasToday", u"CircleToday", u"WeekNumbers",
    u"MonthDelta", u"HasCheckBox", u"FieldType", u"CustomFormat", u"Thumb", u"Range", u"Step",
    u"VScroll", u"HScroll", u"Wrap", u"Limits", u"SelItems", u"SelText", u"SelRange", u"Sizeable",
    u"Moveable", u"SysMenu", u"MaxButton", u"MinButton", u"HelpButton", u"OKButton", u"SIPMode",
    u"SIPResize", u"Checked", u"Dragable", u"Font", u"FontObj", u"FontList", u"PrintList",
    u"Height", u"Fixed", u"Italic", u"Underline", u"Weight", u"Rotate", u"CharSet", u"Coord",
    u"FCol", u"BCol", u"Bitmap", u"Picture", u"OnTop", u"BtnPix", u"Icon", u"IconObj", u"Cursor",
    u"CursorObj", u"AutoConf", u"Index", u"YRange", u"XRange", u"EndPos", u"Data", u"Attach",
    u"Formats", u"Text", u"Bits", u"CMap", u"Bitmap", u"CBits", u"Metafile", u"MetafileObj",
    u"Picture", u"Array", u"TextSize", u"Yield", u"3D", u"EdgeStyle", u"MDIMenu", u"ClipObj",
    u"ClipMode", u"Handle", u"Orientation", u"Copies", u"PrintRange", u"Collate", u"PaperSize",
    u"PaperSizes", u"PaperSource", u"PaperSources", u"ColorMode", u"Resolution", u"Resolutions",
    u"Duplex", u"MDIActive", u"MDIActiveObject", u"Hint", u"HintObj", u"Tip", u"TipObj", u"TabObj",
    u"FieldType", u"MaxLength", u"Decimals", u"Password", u"ValidIfEmpty", u"ReadOnly",
    u"FormatString", u"Changed", u"RTFText", u"RowTitles", u"ColTitles", u"CurCell", u"TitleWidth",
    u"CellHeights", u"CellWidths", u"TitleHeight", u"CellFonts", u"Input", u"Value", u"CellTypes",
    u"AutoExpand", u"CellSelect", u"ResizeRows", u"ResizeCols", u"ResizeRowTitles",
    u"ResizeColTitles", u"ClipCells", u"InputModeKey", u"InputMode", u"GridFCol", u"GridBCol",
    u"ShowInput", u"CellSet", u"RowTitleFCol", u"ColTitleFCol", u"RowTitleDepth", u"ColTitleDepth",
    u"RowTitleAlign", u"ColTitleAlign", u"OverflowChar", u"AlignChar", u"GridLineFCol",
    u"GridLineWidth", u"GridLineStyle", u"RowLineTypes", u"ColLineTypes", u"EnterReadOnlyCells",
    u"RowTitle3D", u"ColTitle3D", u"RowTitleBCol", u"ColTitleBCol", u"RowTreeDepth",
    u"RowTreeStyle", u"RowTreeImages", u"ColSortImages", u"SelectionColor", u"SelectionColorAlpha",
    u"SelectionBorderWidth", u"HighlightHeaders", u"Translate", u"Size", u"Accelerator",
    u"UNUSED___UpperCase", u"CurObj", u"CurWin", u"CurPos", u"CurSpace", u"Log", u"Input",
    u"Popup", u"IconPosn", u"APLVersion", u"", u"LWidth", u"TickAlign", u"TickSpacing",
    u"HasTicks", u"ShowThumb", u"TrackRect", u"ThumbRect", u"CharFormat", u"WordFormat",
    u"ParaFormat", u"PageWidth", u"EventStruct", u"ImageCount", u"Masked", u"MapCols", u"Bits",
    u"Cmap", u"Mask", u"AcceptFiles", u"WantsReturn", u"MultiColumn", u"ColumnWidth",
    u"SocketType", u"SocketNumber", u"CurrentState", u"TargetState", u"ExportedFns",
    u"ExportedVars", u"ExportedEvents", u"ClassID", u"Container", u"KeepOnClose", u"OLEControls",
    u"OLEServers", u"VerbList", u"TypeList", u"HelpFile", u"ToolboxBitmap", u"", u"ClassID",
    u"ObjectName", u"UserID", u"Moniker", u"TypeLibID", u"TypeLibFile", u"AutoIncServerVersion",
    u"ServerVersion", u"LastError", u"RunMode", u"ShowSession", u"Locale", u"DrawMode",
    u"RadiusMode", u"AutoBrowse", u"QueueEvents", u"CBits", u"MultiLine", u"TabSize", u"Justify",
    u"TabJustify", u"Align", u"MultiSelect", u"TabFocus", u"HotTrack", u"ScrollOpposite",
    u"FlatSeparators", u"Transparent", u"BandBorders", u"ChildEdge", u"DblClickToggle",
    u"FixedOrder", u"VariableHeight", u"VerticalGripper", u"Divider", u"Align", u"NewLine",
    u"FixedSize", u"GripperMode", u"ShowCaptions", u"BitmapSize", u"ShowDropDown", u"CheckBoxes",
    u"FullRowSelect", u"GridLines", u"ProgressStyle", u"SingleClickExpand", u"Dockable", u"Docked",
    u"DockShowCaption", u"DockChildren", u"UndocksToRoot", u"AsSubForm", u"AsCoolBand",
    u"ImageListObj", u"ImageIndex", u"MaskCol", u"AlphaBlend", u"Redraw", u"HotKey", u"Rules",
    u"DefaultModifier", u"AutoPlay", u"Transparent", u"Align", u"TimeUnits", u"Length", u"Repeat",
    u"StartPos", u"MMCurPos", u"MMCurPosString", u"AutoSizeWindow", u"AutoSizeMovie",
    u"MCIErrorDLG", u"HaveMenu", u"HaveOpen", u"PlayBar", u"ShowMode", u"ShowName", u"ShowPos",
    u"MMCurMode", u"Zoom", u"Volume", u"CanConfig", u"CanEject", u"CanPlay", u"Timers",
    u"DebugBuild", u"InstanceMode", u"SortItems", u"Base", u"InputProperties", u"TabIndex",
    u"Interval", u"AlwaysShowSelection", u"AlwaysShowBorder", u"ItemGroups", u"ItemGroupMetrics",
    u"StatusWindow", u"Editor", u"ScriptCompiler", u"FontSpacing", u"VScrollGroup",
    u"HScrollGroup", u"Encoding", u"PageSize", u"RowHiddenDepth", u"Elevated", u"Note", u"Cue",
    u"ShowCueWhenFocused", u"ButtonsAcceptFocus", u"LateBind", u"HasClearButton", u"AsChild",
    u"MethodList", u"ChildList", u"EventList", u"PropList",
};

// By class number: the properties each class has.
static const char *const PropertyRuns[GUI_CLASSES] = {
    // 0 Root
    "0-1 17r 20r 39r 59 77 78h 153h 154 155-156r 171h 172 173h 174 177-178r 180 192r 193 194h 195 "
    "215 217 278 290r 323 324-325r 339r 344 446-449r",
    // 1 Form
    "0-1 17 20 59 64 67 69-70 77 132-136 142-150 153h 154 166 167h 168-169 171h 172 173h 174-175 "
    "177-178 180 192r 194h 195 199r 214-217 278 280 289h 310 323 378-382 387-389 423 436 446-449r",
    // 2 Button
    "0-1 17 20 54 59 62 64-70 77 142 152 153h 154 165-166 167h 168 170 173h 174-175 180-181 194h "
    "195 199r 214-217 224 278 280 310 323 389 423 438-439 446-449r",
    // 3 Static
    "0 17 20 54 59 67 69-70 77 142 152 153h 154 165-166 167h 168 173h 174-175 177-178 180-181 "
    "192r 194h 195 199r 214-217 278 280 310 323 389 423 446-449r",
    // 4 Edit
    "0 16-17 20 54 59 67-70 77 135-136 140 142 152 153h 154 165-166 173h 174-175 180-181 192r "
    "194h 195 199r 214-217 219-226 237 278 280 310-311 323 389 423 440-441 444 446-449r",
    // 5 Label
    "0-1 17 20 59 67-70 77 142 152 153h 154 165-166 173h 174-175 180-181 194h 195 199r 214-217 "
    "219 221 225 237 278 280 310 323 389 423 446-449r",
    "0 70 77 153h 154 180 194h 195-196 199r 278 323 446-449r",  // 6 MenuBar
    "0-1 17 59 62 69 77 153h 154 165-166 170 180 194h 195 199r 278 280 323 385-386 446-449r",  // 7 Menu
    "0-1 17 54 62 69 77 151 153h 154 165-166 168 170 180 194h 195 214-217 278 280 323 386 446-449r",  // 8 MenuItem
    "0 17 54 77 165-166 180 194h 195 278 323 446-449r",  // 9 Separator
    // 10 List
    "0 14 17 20 54 59 67 69-70 77 135 139 142 152 153h 154 165-166 173h 174-176 180-181 194h 195 "
    "199r 214-217 278 280 310 312-313 323 389 420 423 446-449r",
    // 11 Group
    "0-1 17 20 59 67 69-70 77 142 152 153h 154 165-166 167h 168 173h 174-175 177-178 180-181 194h "
    "195 199r 214-217 278 280 310 323 389 423 446-449r",
    // 12 Scroll
    "0 17 20 59 62 67 69-70 77 132-136 138 142 152 166 173h 174-175 180-181 194h 195 199r 214-217 "
    "278 280 310 323 389 423 436 446-449r",
    // 13 Combo
    "0 14 16-17 20 54 59 61 67 69-70 77 135-136 139-140 142 152 153h 154 165-166 173h 174-176 "
    "180-181 194h 195 199r 214-217 278 280 310 323 389 423 444 446-449r",
    // 14 SM
    "0 17 20 59 67 70 77 142 152 166 167h 168 173h 174-175 180-181 194h 195 199r 214-217 310 323 "
    "389 423 446-449r",
    "0-1 16 54-55 65 77 180 194h 195 323 446-449r",  // 15 MsgBox
    "0 8 20 158-164 180 199r 323 446-449r",  // 16 Font
    "0-1 42 47-48 53-54 77 176 180 194h 195 323 446-449r",  // 17 FileBox
    "0 18 29-30 34-37 59 70 77 152 169 173h 174-175 180 280 323 343 446-449r",  // 18 Poly
    "0 18 20 29-37 59 70 77 152 169 173h 174-175 180 280 323 343 446-449r",  // 19 Ellipse
    "0 18 28-37 59 70 77 152 169 173h 174-175 180 280 323 343-344 446-449r",  // 20 Circle
    "0 16 18 29-30 40-41 59 69-70 77 152 153h 154 169 173h 174-175 180 278 280 323 343 446-449r",  // 21 Text
    "0 18 20 28-30 34-37 59 70 77 152 169 173h 174-175 180 194h 195 280 323 343 446-449r",  // 22 Rect
    "0 18-20 29 59 70 77 152 169 175 180 280 323 343 446-449r",  // 23 Marker
    "0 8 39r 59 77 153h 154 155r 177-178 180 192r 194h 195 199r 200-211 278 280 323 446-449r",  // 24 Printer
    "0 48-50 57-59 77 153h 154 177-178 180 192r 278 280 323 347 387 446-449r",  // 25 Bitmap
    "0 48-51 54 57-58 77 180 199r 280 323 347 446-449r",  // 26 Icon
    "0 48-52 57 77 180 199r 280 323 446-449r",  // 27 Cursor
    "0 18 59 70 77 152 167h 168-169 175 180 194h 195 279-280 310 323 446-449r",  // 28 Image
    "0 77 180 182r 183-185 186wh 187 188h 189 190w 191 227 278 280 323 446-449r",  // 29 Clipboard
    "0 17 20 34 54 59 77 134 142 173h 174 180 280 323 446-449r",  // 30 Locator
    "0 13 69 77 180 323 446-449r",  // 31 Timer
    "0 48 58-60 77 177-178 180 199r 278 280 323 446-449r",  // 32 Metafile
    "",  // 33 Clip
    "",  // 34 Class
    // 35 MDIClient
    "0 17 20 59 67 77 166 167h 168 171h 172 173h 174 177-178 180-181 194h 195 199r 212-217 278 "
    "280 323 389 423 446-449r",
    // 36 ToolBar
    "0 17 20 59 62 67 69-70 77 135-136 142 153h 154 165-166 167h 168-169 171h 172 173h 174-175 "
    "177-178 180-181 192r 194h 195 199r 214-217 278 280 310 323 389 423 446-449r",
    // 37 StatusBar
    "0 17 20 59 62 67 69-70 77 135-136 142 153h 154 165-166 167h 168 173h 174-175 177-178 180-181 "
    "192r 194h 195 199r 214-217 278 280 310 323 389 423 446-449r",
    // 38 StatusField
    "0-1 16-17 20 54 59 67 70 77 142 152 153h 154 165-166 167h 168 175 180-181 194h 195 278 280 "
    "323 446-449r",
    "0 77 153h 154 165-166 180 278 323 446-449r",  // 39 TipField
    "0-1 17 20 62 67 69-70 77 153h 154 165-166 175 180-181 194h 195 218r 278 280 323 446-449r",  // 40 TabBtn
    // 41 TabBar
    "0 17 20 59 62 69-70 77 135-136 142 153h 154 166 167h 168-169 171h 172 173h 174-175 177-178 "
    "180-181 192r 199r 214-217 218r 278 280 310 323 389 423 446-449r",
    // 42 Session
    "0 1r 17 20 48 59 64 77 153h 154 177-178 180 192r 199r 215 217 282r 284-287r 288 289h 344 "
    "429-431rh 432h 446-449r",
    // 43 Grid
    "0 7 17 20 29-30 59 67 69-70 77 135-136 139 142 152 153h 154 173h 174-178 180-181 192r 194h "
    "195 199r 214-217 225 228-236 238-265 268-278 280 310 323 389 422-423 425-426s 437r "
    "446-449r",
    // 44 SubForm
    "0-1 17 20 59 64 67 69-70 77 132-136 142-147 153h 154 166 167h 168-169 171h 172 173h 174-175 "
    "177-178 180-181 192r 194h 195 199r 214-218 278 280 289h 310 323 378-382 389 423 436 446-449r",
    "0 447-449r",  // 45 NameSpace
    // 46 TrackBar
    "0 17 20 54 59 67 69-70 77 132 134-136 138 141-142 152 153h 154 166 173h 174-175 180-181 194h "
    "195 199r 214-217 278 280 293-296 297-298r 310 323 389 423 446-449r",
    // 47 RichEdit
    "0 16-17 20 48 59 67 69-70 77 135-136 140 142 152 153h 154 165-166 173h 174-175 180-181 194h "
    "195 199r 214-217 226-227 278 280 299-302 310-311 323 389 423 446-449r",
    "",  // 48 DragList
    // 49 ProgressBar
    "0 17 20 54 59 69-70 77 132 134 137-138 142 152 166 173h 174-175 180-181 194h 195 199r "
    "214-217 278 280 310 323 376s 389 423-424 446-449r",
    // 50 TreeView
    "0 14 17 20 59 67 69-70 77 88 90-92 93h 94 97-98 139 142 152 153h 154 165-166 173h 174-176 "
    "180-181 194h 195 199r 214-217 278 280 310 323 373-374s 377s 389 423 425s 446-449r",
    // 51 ListView
    "0 14 17 20 54 59 62 67 69-70 77 83-87 92 93h 94-97 100-103 135-136 139 142 152 153h 154 "
    "165-166 173h 174-175 180-181 194h 195 199r 214-217 257 267 278 280 310 323 373-375s 389 423 "
    "425s 427-428 446-449r",
    // 52 UpDown
    "0 17 20 59 67 69-70 77 132 134-138 142 152 165-166 173h 174-175 180-181 194h 195 199r "
    "214-217 278 280 310 323 389 423 446-449r",
    // 53 MMControl
    "0 17 20 48 54 59 67 69-70 77 142-143 152 165-166 175 180-181 194h 195 199r 214-217 278 310 "
    "323 396-401 402-410s 411r 412-413 414-416r 417 446-449r",
    "0 58 77 164 180 199r 278 304r 305-306 323 446-449r",  // 54 ImageList
    "0-1 17 20 54 59 69-70 77 105-111 147 153h 154 169 180 194h 195 199r 214-217 278 323 446-449r",  // 55 PropertySheet
    "0-1 17 20 59 69 77 106 153h 154 180 194h 195 214-217 226 278 310 323 446-449r",  // 56 PropertyPage
    // 57 Spinner
    "0 15-17 20 59 62 67-70 77 132 134 137-138 142 152 153h 154 165-166 173h 174-175 180-181 194h "
    "195 199r 214-217 219-226 237 278 280 310 323 389 423 446-449r",
    "0 10 77 180 278 321 323 326-329r 346 446-449r",  // 58 OCXClass
    "0 10 17 20 59 77 142-143 175 180-181 278 321 323 326-329r 339r 346 446-449r",  // 59 OCXControl
    "",  // 60 VBXControl
    "0 10 77 180 199r 318-319 321 323 335-336 338-341 443 446-449r",  // 61 OLEServer
    "0 10 77 180 199r 321 323 327-328r 334h 339 342 345-346 419 443 446-449r",  // 62 OLEClient
    "",  // 63 Interface
    "0 72-77 79-82 180 314-317 323 435 446-449r",  // 64 TCPSocket
    "0 2-3 17 20 54 59 62 69-70 77 166 173h 174 180 323 446-449r",  // 65 Splitter
    "0 17 20 62 77 93h 94 165-166 173h 174 180-181 199r 323 359s 361-363s 381 389 446-449r",  // 66 CoolBar
    // 67 ToolControl
    "0 17 20 22s 62 70 77 93h 94 153h 154 180-181 199r 323 348s 358s 365s 370 372s 378 382 389 "
    "442 446-449r",
    "0-1 17 20 22s 64 69-70 77 97 180 214-216 280 288 323 446-449r",  // 68 ToolButton
    "0 77 171h 172 180 216 278 288 323 446-449r",  // 69 SysTrayItem
    "0 17 20 22s 70 77 93h 94 153h 154 180-181 199r 218r 323 348s 349 350-357s 446-449r",  // 70 TabControl
    "0-1 17 20 64 77 97 180 216 218r 280 323 446-449r",  // 71 TabButton
    "",  // 72 ColorPicker
    // 73 ColorButton
    "0-1 17 20 23-25 26s 59 69-70 77 142 152 173h 174-175 180-181 194h 195 199r 214-217 278 280 "
    "323 372s 389 423 446-449r",
    "0 77 153h 154 165-166r 180 323 446-449r",  // 74 ActiveXContainer
    // 75 ActiveXControl
    "0 10 17 20 59 67 69-70 77 152 153h 154 165-166 168 173h 174-175 177-178 180 192r 194h 195 "
    "199r 278 280 310 321 322r 323 328-329 335-336 339 389 423 446-449r",
    "0-1 17 20 70 77 97 165-166 167h 168 176 180 323 360s 367s 369s 378 382 446-449r",  // 76 CoolBand
    // 77 Calendar
    "0 17 20 54 59 67 69-70 77 117-119 121-124 125-127s 128 142 152 153h 154 173h 174-175 180-181 "
    "194h 195 199r 214-217 280 323 389 423 446-449r",
    // 78 DateTimePicker
    "0 17 20 22c 59 62 67 69-70 77 120-128 129c 130-131 142 152 153h 154 173h 174-175 180-181 "
    "194h 195 199r 214-217 278 280 310 323 389 423 446-449r",
    // 79 ComboEx
    "0 14 16-17 20 54 59 61 67 69-70 77 89 93h 94 97-98 113-116s 135-136 139-140 142 152 153h 154 "
    "165-166 173h 174-176 180-181 194h 195 199r 214-217 278 280 310 323 389 423 444 446-449r",
    "0-1 43s 44-45 46s 77 180 278 323 446-449r",  // 80 BrowseBox
    // 81 HotKeyControl
    "0 16-17 20 54 59 67-70 77 135-136 142 152 153h 154 165-166 173h 174-175 180-181 192r 194h "
    "195 199r 214-217 220-224 226 237 278 280 310-311 323 389-392 423 446-449r",
    // 82 Animation
    "0 17 20 48 59 67 69-70 77 142 152 166 175 180-181 194h 195 199r 214-217 278 310 323 393-395s "
    "446-449r",
    "0 10-11 77 180 278 323 421 446-449r",  // 83 NetClient
    "0 9 12 77 180 278 323 421 446-449r",  // 84 NetType
    "0 16 77 180 278 323 446-449r",  // 85 SessionStatus
    "0 77 180 278 323 446-449r",  // 86 SessionEditor
    "0 77 180 278 323 446-449r",  // 87 SessionScriptCompiler
    "0 10 17 20 59 77 180-181 278 323 446-449r",  // 88 NetControl
    // 89 ButtonEdit
    "0 16-17 20 22s 59 62 67-70 77 94 140 142 152 153h 154 165-166 173h 174-175 180-181 194h 195 "
    "199r 214-217 219-226 237 278 280 310 323 358s 386 389 423 440-441 444 446-449r",
    "0 6 17 20-21 59 67 70 77 142-146 180-181 278 323 445 446-449r",  // 90 HTMLRenderer
};

// By parent class number: the classes it may own.
static const char *const OwnedClasses[GUI_CLASSES] = {
    // Root
    "Form Menu MsgBox Font FileBox Printer Bitmap Icon Cursor Clipboard Locator Timer Metafile "
    "TipField Session NameSpace ImageList PropertySheet OCXClass OLEServer OLEClient TCPSocket "
    "SysTrayItem BrowseBox NetClient NetType HTMLRenderer",
    // Form
    "Form Button Static Edit Label MenuBar Menu List Group Scroll Combo SM MsgBox Font FileBox "
    "Poly Ellipse Circle Text Rect Marker Printer Bitmap Icon Cursor Image Clipboard Locator "
    "Timer Metafile MDIClient ToolBar StatusBar TipField TabBar Grid SubForm NameSpace TrackBar "
    "RichEdit ProgressBar TreeView ListView UpDown ImageList PropertySheet Spinner OCXClass "
    "OCXControl OLEServer OLEClient TCPSocket Splitter CoolBar ToolControl SysTrayItem TabControl "
    "ColorButton ActiveXControl Calendar DateTimePicker ComboEx BrowseBox Animation NetControl "
    "ButtonEdit HTMLRenderer MMControl HotKeyControl",
    "Font Poly Ellipse Circle Text Rect Marker Bitmap Cursor Timer NameSpace",  // Button
    "Font Poly Ellipse Circle Text Rect Marker Cursor Image Locator Timer Metafile NameSpace",  // Static
    "Font Poly Ellipse Circle Text Rect Marker Cursor Timer NameSpace",  // Edit
    "Font Poly Ellipse Circle Text Rect Marker Cursor Timer NameSpace",  // Label
    "Menu MenuItem Separator Bitmap Timer NameSpace",  // MenuBar
    "Menu MenuItem Separator Bitmap Timer NameSpace",  // Menu
    "Bitmap Timer NameSpace",  // MenuItem
    "Timer NameSpace",  // Separator
    "Font Poly Ellipse Circle Text Rect Marker Cursor Timer NameSpace",  // List
    // Group
    "Button Static Edit Label List Group Scroll Combo SM Font Poly Ellipse Circle Text Rect "
    "Marker Bitmap Cursor Image Locator Timer Metafile TipField Grid SubForm NameSpace TrackBar "
    "RichEdit ProgressBar TreeView ListView UpDown ImageList Spinner OCXControl Splitter "
    "ColorButton Calendar DateTimePicker ComboEx Animation NetControl ButtonEdit HTMLRenderer "
    "MMControl HotKeyControl",
    "Font Poly Ellipse Circle Text Rect Marker Cursor Timer NameSpace",  // Scroll
    "Font Poly Ellipse Circle Text Rect Marker Cursor Timer NameSpace",  // Combo
    "Cursor Timer NameSpace",  // SM
    "Timer NameSpace",  // MsgBox
    "Timer NameSpace",  // Font
    "Timer NameSpace",  // FileBox
    "Timer NameSpace",  // Poly
    "Timer NameSpace",  // Ellipse
    "Timer NameSpace",  // Circle
    "Timer NameSpace",  // Text
    "Timer NameSpace",  // Rect
    "Timer NameSpace",  // Marker
    "Font Poly Ellipse Circle Text Rect Marker Bitmap Icon Image Timer Metafile NameSpace",  // Printer
    "Font Poly Ellipse Circle Text Rect Marker Image Timer Metafile NameSpace",  // Bitmap
    "Timer NameSpace",  // Icon
    "Timer NameSpace",  // Cursor
    "Timer NameSpace",  // Image
    "Timer NameSpace",  // Clipboard
    "Timer NameSpace",  // Locator
    "Timer NameSpace",  // Timer
    "Font Poly Ellipse Circle Text Rect Marker Image Timer NameSpace",  // Metafile
    "",  // Clip
    "",  // Class
    "Font Poly Ellipse Circle Text Rect Marker Timer SubForm NameSpace",  // MDIClient
    // ToolBar
    "Button Static Edit Label Menu List Group Scroll Combo SM MsgBox Font FileBox Poly Ellipse "
    "Circle Text Rect Marker Bitmap Icon Cursor Image Locator Timer Metafile SubForm NameSpace "
    "TrackBar RichEdit ProgressBar TreeView ListView UpDown ImageList Spinner OCXClass OCXControl "
    "Calendar DateTimePicker ComboEx BrowseBox",
    // StatusBar
    "Font FileBox Poly Ellipse Circle Text Rect Marker Bitmap Icon Cursor Image Timer StatusField "
    "NameSpace ProgressBar BrowseBox",
    "Menu Timer NameSpace",  // StatusField
    "Font Poly Ellipse Circle Text Rect Marker Timer NameSpace",  // TipField
    "Timer NameSpace",  // TabBtn
    "Font Poly Ellipse Circle Text Rect Marker Timer TabBtn NameSpace",  // TabBar
    // Session
    "Form MenuBar Menu MsgBox Font FileBox Printer Bitmap Icon Cursor Clipboard Locator Timer "
    "Metafile ToolBar StatusBar TipField TabBar NameSpace ImageList PropertySheet OLEClient "
    "TCPSocket CoolBar ToolControl BrowseBox",
    // Grid
    "Button Edit Label Menu Combo MsgBox Font FileBox Poly Ellipse Circle Text Rect Marker Bitmap "
    "Icon Cursor Image Timer NameSpace TrackBar Spinner OCXClass OCXControl ColorButton "
    "DateTimePicker BrowseBox NetControl",
    // SubForm
    "Form Button Static Edit Label MenuBar Menu List Group Scroll Combo SM MsgBox Font FileBox "
    "Poly Ellipse Circle Text Rect Marker Bitmap Icon Cursor Image Locator Timer Metafile "
    "MDIClient ToolBar StatusBar TipField TabBar Grid SubForm NameSpace TrackBar RichEdit "
    "ProgressBar TreeView ListView UpDown ImageList PropertySheet Spinner OCXClass OCXControl "
    "TCPSocket Splitter ToolControl TabControl ColorButton Calendar DateTimePicker ComboEx "
    "BrowseBox Animation NetControl ButtonEdit HTMLRenderer MMControl HotKeyControl",
    // NameSpace
    "Form Menu MsgBox Font FileBox Printer Bitmap Icon Cursor Clipboard Locator Timer Metafile "
    "MDIClient TipField NameSpace ImageList PropertySheet OCXClass OLEServer OLEClient TCPSocket "
    "BrowseBox",
    "Font Poly Ellipse Circle Text Rect Marker Bitmap Icon Cursor Timer NameSpace",  // TrackBar
    "Font Poly Ellipse Circle Text Rect Marker Bitmap Icon Cursor Timer NameSpace",  // RichEdit
    "",  // DragList
    "Font Poly Ellipse Circle Text Rect Marker Bitmap Icon Cursor Timer NameSpace",  // ProgressBar
    "Font Poly Ellipse Circle Text Rect Marker Bitmap Icon Cursor Timer NameSpace ImageList",  // TreeView
    "Font Poly Ellipse Circle Text Rect Marker Bitmap Icon Cursor Timer NameSpace ImageList",  // ListView
    "Font Poly Ellipse Circle Text Rect Marker Bitmap Icon Cursor Timer NameSpace",  // UpDown
    "Font Poly Ellipse Circle Text Rect Marker Bitmap Cursor Timer NameSpace",  // MMControl
    "Bitmap Icon Cursor Timer NameSpace",  // ImageList
    // PropertySheet
    "MsgBox Font FileBox Poly Ellipse Circle Text Rect Marker Printer Bitmap Icon Cursor "
    "Clipboard Locator Timer Metafile TipField NameSpace PropertyPage BrowseBox",
    // PropertyPage
    "Button Static Edit Label List Group Scroll Combo SM MsgBox Font FileBox Poly Ellipse Circle "
    "Text Rect Marker Printer Bitmap Icon Cursor Image Clipboard Locator Timer Metafile TipField "
    "Grid SubForm NameSpace TrackBar RichEdit ProgressBar TreeView ListView UpDown ImageList "
    "Spinner OCXClass OCXControl TCPSocket Splitter ColorButton Calendar DateTimePicker ComboEx "
    "BrowseBox Animation NetControl ButtonEdit HTMLRenderer MMControl HotKeyControl",
    "Font Poly Ellipse Circle Text Rect Marker Timer NameSpace",  // Spinner
    "Font Printer Timer NameSpace",  // OCXClass
    "Timer NameSpace OLEClient",  // OCXControl
    "",  // VBXControl
    // OLEServer
    "Form Menu MsgBox Font FileBox Printer Bitmap Icon Cursor Clipboard Timer Metafile TipField "
    "Session NameSpace ImageList PropertySheet OCXClass OLEServer OLEClient TCPSocket BrowseBox",
    "Form Timer NameSpace OLEClient TCPSocket",  // OLEClient
    "",  // Interface
    // TCPSocket
    "Form Menu MsgBox Font FileBox Printer Bitmap Icon Cursor Clipboard Locator Timer Metafile "
    "TipField NameSpace ImageList PropertySheet OCXClass OLEClient TCPSocket BrowseBox",
    "Timer NameSpace",  // Splitter
    "Menu Timer NameSpace ImageList CoolBand",  // CoolBar
    // ToolControl
    "Button Static Edit Label MenuBar Menu List Group Scroll Combo SM MsgBox Font FileBox Bitmap "
    "Icon Cursor Image Locator Timer Metafile SubForm NameSpace TrackBar RichEdit ProgressBar "
    "TreeView ListView UpDown ImageList Spinner OCXClass OCXControl ToolButton ComboEx BrowseBox",
    "Bitmap Timer NameSpace",  // ToolButton
    "Menu Icon Timer NameSpace",  // SysTrayItem
    "Timer SubForm NameSpace ImageList TabButton",  // TabControl
    "Timer NameSpace",  // TabButton
    "",  // ColorPicker
    "",  // ColorButton
    "",  // ActiveXContainer
    // ActiveXControl
    "Form Button Static Edit Label MenuBar Menu List Group Scroll Combo MsgBox Font FileBox Poly "
    "Ellipse Circle Text Rect Marker Printer Bitmap Icon Cursor Image Clipboard Locator Timer "
    "Metafile MDIClient ToolBar StatusBar TipField TabBar Grid SubForm NameSpace TrackBar "
    "RichEdit ProgressBar TreeView ListView UpDown ImageList PropertySheet Spinner OCXClass "
    "OCXControl OLEServer OLEClient TCPSocket Splitter CoolBar ToolControl TabControl ColorButton "
    "ActiveXContainer Calendar DateTimePicker ComboEx BrowseBox Animation NetControl ButtonEdit "
    "HTMLRenderer",
    // CoolBand
    "Button Static Edit Label Menu List Group Scroll Combo MsgBox Font FileBox Printer Bitmap "
    "Icon Cursor Clipboard Timer Metafile ToolBar StatusBar TipField Grid SubForm NameSpace "
    "TrackBar RichEdit ProgressBar TreeView ListView UpDown ImageList Spinner OCXClass OCXControl "
    "OLEClient TCPSocket ToolControl TabControl ComboEx BrowseBox",
    "Menu MsgBox Font Cursor Timer NameSpace TCPSocket",  // Calendar
    "Menu MsgBox Font Cursor Timer NameSpace TCPSocket",  // DateTimePicker
    "Font Poly Ellipse Circle Text Rect Marker Cursor Timer NameSpace",  // ComboEx
    "Timer NameSpace",  // BrowseBox
    "Font Poly Ellipse Circle Text Rect Marker Cursor Timer NameSpace",  // HotKeyControl
    "Font Poly Ellipse Circle Text Rect Marker Bitmap Cursor Timer NameSpace",  // Animation
    "Timer NameSpace NetClient",  // NetClient
    "Bitmap Timer NameSpace OLEClient TCPSocket NetClient NetType",  // NetType
    "Timer NameSpace",  // SessionStatus
    "Timer NameSpace",  // SessionEditor
    "Timer NameSpace",  // SessionScriptCompiler
    "Timer NameSpace OLEClient NetClient",  // NetControl
    "Font Poly Ellipse Circle Text Rect Marker Timer NameSpace ImageList",  // ButtonEdit
    "Timer NameSpace",  // HTMLRenderer
};

// ---- Expansion and the sorted indexes ----

static uint8_t PropertyClassMatrix[GUI_PROPERTIES * GUI_CLASSES];
static uint8_t OwnershipMatrix[GUI_CLASSES * GUI_CLASSES];
static NameRow ClassIndex[GUI_CLASSES], PropertyIndex[GUI_PROPERTIES];
static bool vocab_ready;

GuiMemberHooks gui_member_hooks = {ocx_member_search, tlib_object_event_name, tlib_object_event_number, nullptr};

// a-z only, so that the order never depends on the locale.
static inline uint32_t vocab_fold(uint32_t c) { return c - 'A' < 26u ? c + 32 : c; }

int gui_name_cmp(const char16_t *a, const char16_t *b) {
    for (;; a++, b++) {
        uint32_t x = *a, y = *b;
        if (x != y) {
            x = vocab_fold(x);
            y = vocab_fold(y);
            if (x != y) return x < y ? -1 : 1;
        }
        if (x == 0) return 0;
    }
}

static void vocab_index_sort(NameRow *rows, size_t n) {
    std::sort(rows, rows + n,
              [](const NameRow &a, const NameRow &b) { return gui_name_cmp(a.name, b.name) < 0; });
}

// The first row whose name equals name ignoring case, or null.
static const NameRow *vocab_index_find(const NameRow *rows, size_t n, const char16_t *name) {
    size_t lo = 0, hi = n;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (gui_name_cmp(rows[mid].name, name) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo < n && gui_name_cmp(rows[lo].name, name) == 0 ? &rows[lo] : nullptr;
}

// The flag values of the run suffixes.
static const struct {
    const char *suffix;
    uint8_t flags;
} RunSuffixes[] = {{"", 0x0B}, {"r", 0x02}, {"h", 0x1B}, {"rh", 0x12},
                   {"s", 0x0F}, {"c", 0x0E}, {"w", 0x09}, {"wh", 0x19}};

static void vocab_expand_runs(int cls, const char *p) {
    while (*p) {
        while (*p == ' ') p++;
        if (!*p) break;
        char *end;
        long a = strtol(p, &end, 10), b = a;
        p = end;
        if (*p == '-') b = strtol(p + 1, &end, 10), p = end;
        const char *s = p;
        while (*p && *p != ' ') p++;
        uint8_t flags = 0;
        for (const auto &r : RunSuffixes)
            if (strlen(r.suffix) == (size_t)(p - s) && !strncmp(r.suffix, s, (size_t)(p - s))) flags = r.flags;
        for (long i = a; i <= b && i < GUI_PROPERTIES; i++) PropertyClassMatrix[i * GUI_CLASSES + cls] = flags;
    }
}

static void vocab_expand_owned(int parent, const char *p) {
    char16_t name[40];
    while (*p) {
        while (*p == ' ') p++;
        size_t n = 0;
        while (*p && *p != ' ' && n + 1 < sizeof name / sizeof name[0]) name[n++] = (char16_t)*p++;
        name[n] = 0;
        const NameRow *r = n ? vocab_index_find(ClassIndex, GUI_CLASSES, name) : nullptr;
        if (r) OwnershipMatrix[parent * GUI_CLASSES + r->number] = 1;
    }
}

void gui_vocab_init() {
    if (vocab_ready) return;
    for (int c = 0; c < GUI_CLASSES; c++) ClassIndex[c] = NameRow{GuiClassNameTable[c], c, 0};
    for (int p = 0; p < GUI_PROPERTIES; p++) PropertyIndex[p] = NameRow{GuiPropertyNameTable[p], p, 0};
    vocab_index_sort(ClassIndex, GUI_CLASSES);
    vocab_index_sort(PropertyIndex, GUI_PROPERTIES);
    for (int c = 0; c < GUI_CLASSES; c++) {
        vocab_expand_runs(c, PropertyRuns[c]);
        vocab_expand_owned(c, OwnedClasses[c]);
    }
    vocab_ready = true;
}

uint8_t gui_prop_flags(int property, int cls) {
    if (property < 0 || property >= GUI_PROPERTIES || cls < 0 || cls >= GUI_CLASSES) return 0;
    gui_vocab_init();
    return PropertyClassMatrix[property * GUI_CLASSES + cls];
}

// The row and column of the ownership matrix: the root kind uses Root, the OCX and VBX kinds
// their own class; any other object its class.
static int vocab_owner_class(int cls, int kind) {
    return kind == GK_ROOT ? (int)GC_ROOT : kind == GK_OCXCONTROL || kind == GK_VBXCONTROL ? kind : cls;
}

bool gui_may_own(int parent_cls, int parent_kind, int child_cls, int child_kind) {
    int row = vocab_owner_class(parent_cls, parent_kind);
    int col = child_kind == GK_OCXCONTROL || child_kind == GK_VBXCONTROL ? child_kind : child_cls;
    if (row < 0 || row >= GUI_CLASSES || col < 0 || col >= GUI_CLASSES) return false;
    gui_vocab_init();
    return OwnershipMatrix[row * GUI_CLASSES + col] != 0;
}

const NameRow *gui_class_row(const char16_t *name, bool exact) {
    gui_vocab_init();
    const NameRow *r = vocab_index_find(ClassIndex, GUI_CLASSES, name);
    return r && exact && str16_cmp(r->name, name) ? nullptr : r;  // class names differ ignoring case
}

int gui_class_in_name_order(int i) {
    if (i < 0 || i >= GUI_CLASSES) return -1;
    gui_vocab_init();
    return (int)ClassIndex[i].number;
}

int gui_class_lookup(const char16_t *name) {
    const NameRow *r = gui_class_row(name, false);
    return r ? (int)r->number : -1;
}

// ---- Property lookup ----

[[noreturn]] static void vocab_bad_name(const char16_t *name) {
    err_raise(EN_DOMAIN, 86, 0, VOCAB_SOURCE, VOCAB_LINE_NAME, name);
}

int gui_prop_number(const char16_t *name, int cls, int32_t mask, bool report) {
    gui_vocab_init();
    const NameRow *end = PropertyIndex + GUI_PROPERTIES;
    if (mask < 0) {
        // The exact scan: the first entry of the very name that the class has.
        bool named = false;
        for (const NameRow *r = PropertyIndex; r < end; r++) {
            if (str16_cmp(r->name, name)) continue;
            named = true;
            if (gui_prop_flags((int)r->number, cls)) return (int)r->number;
        }
        if (!named && report) vocab_bad_name(name);
        return -1;
    }
    const NameRow *r = vocab_index_find(PropertyIndex, GUI_PROPERTIES, name);
    if (!r) {
        if (report) vocab_bad_name(name);
        return -1;
    }
    for (; r < end && gui_name_cmp(r->name, name) == 0; r++)
        if (gui_prop_flags((int)r->number, cls) & (uint8_t)mask) return (int)r->number;
    return -1;  // a name the class lacks: the caller decides
}

// The text of a name value, at most GUI_NAME_MAX characters, into buffer; false when the value is
// no name.
static bool vocab_name_text(Word value, char16_t *buffer) {
    if (!ws_is_block(value)) return false;
    Word *a = ws_ptr(value);
    size_t n = 0;
    if (ws_kind(a) == BK_SYMBOL) {
        bool wide = sym_name_wide(a);
        const void *s = sym_name(a);
        for (; n < (size_t)GUI_NAME_MAX; n++) {
            char16_t c = wide ? static_cast<const char16_t *>(s)[n] : static_cast<const uint8_t *>(s)[n];
            if (!c) break;
            buffer[n] = c;
        }
    } else {
        if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a)) || ws_rank(a) > 1) return false;
        n = (size_t)std::min<Word>(ws_array_count(a), GUI_NAME_MAX);
        int t = ws_elem_type(a);
        if (t == ET_CHAR32) {
            const char32_t *s = reinterpret_cast<const char32_t *>(ws_array_data(a));
            for (size_t i = 0; i < n; i++) buffer[i] = s[i] > 0xFFFF ? u'\xFFFD' : (char16_t)s[i];  // no name has one
        } else {
            chars_copy_any(buffer, ET_CHAR16, ws_array_data(a), t, n);
        }
    }
    buffer[n] = 0;
    return true;
}

int gui_prop_lookup(Word index, Word name, int cls, int kind, int32_t wanted, bool raise) {
    char16_t text[GUI_NAME_MAX + 1];
    if (!vocab_name_text(name, text)) return -1;
    bool members = kind == GK_OCXCONTROL || (kind == GC_OLECLIENT && index != 0);
    if (members && !(wanted & GPL_NO_MEMBERS) && gui_member_hooks.member_search) {
        char16_t bare[GUI_NAME_MAX + 1];
        size_t n = 0;
        while (text[n] && text[n] != u'[') bare[n] = text[n], n++;
        bare[n] = 0;
        int at = gui_member_hooks.member_search(index, bare, text[n] == u'[');
        if (at > 0) return GUI_MEMBER_FIRST - 1 + at;
    }
    return gui_prop_number(text, cls, wanted < 0 ? wanted : wanted & ~GPL_NO_MEMBERS, raise);
}

void gui_prop_check(Word index, int64_t property, int cls, int kind) {
    if (property >= GUI_MEMBER_FIRST) return;
    bool ok;
    if (property < 0) ok = false;
    else if (index == GUI_ROOT && property >= 1) ok = gui_prop_flags((int)property, GC_ROOT) & GPF_READ;
    else ok = gui_prop_flags((int)property, kind == GK_OCXCONTROL ? (int)GC_OCXCONTROL : cls) != 0;
    if (!ok) err_raise(EN_DOMAIN, 0, 0, VOCAB_SOURCE, VOCAB_LINE_CHECK);
}

// ---- The dump of I-beam 2031 ----

Word *gui_strings_vector(const char16_t *const *names, int n) {
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)n)));
    memset(ws_array_data(ws_ptr(out.value)), 0, (size_t)n * sizeof(Word));
    for (int i = 0; i < n; i++) {
        Word v = ws_word(pk_vector_from_wstr(names[i]));  // may move the vector
        ws_array_data(ws_ptr(out.value))[i] = v;
    }
    roots_unlink(&out);
    return ws_ptr(out.value);
}

void gui_vocab_dump() {
    gui_vocab_init();
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 3)));
    memset(ws_array_data(ws_ptr(out.value)), 0, 3 * sizeof(Word));
    Word props = ws_word(gui_strings_vector(GuiPropertyNameTable, GUI_PROPERTIES));
    ws_array_data(ws_ptr(out.value))[0] = props;
    Word classes = ws_word(gui_strings_vector(GuiClassNameTable, GUI_CLASSES));
    ws_array_data(ws_ptr(out.value))[1] = classes;
    Word *m = ws_alloc_array(ET_INT8, 2, (Word)GUI_PROPERTIES * GUI_CLASSES);
    m[3] = GUI_PROPERTIES;
    m[4] = GUI_CLASSES;
    memcpy(ws_array_data(m), PropertyClassMatrix, sizeof PropertyClassMatrix);
    ws_array_data(ws_ptr(out.value))[2] = ws_word(m);
    roots_unlink(&out);
    pi_reg_set(REG_RSLT, out.value);
}

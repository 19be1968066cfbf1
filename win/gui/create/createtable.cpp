// The create and destroy routine of every class, by class number, and their one dispatch.
// A row whose routine belongs to a later part of the controls keeps the stand-in here: a plain
// child window of the parent's window, destroyed by the class's destroyer.
//
// Routines: GuiClassCreateTable and GuiClassDestroyTable (91 rows each; the standard controls from
// controls.cpp; the objects that are no windows from objects.cpp; the menus' from gui/menus/menus.cpp; the
// stand-in kept for MMControl and HTMLRenderer; the drawn graphical classes through gui_draw_graphic); gui_class_create (with the fresh flag; the class fields kept first for the
// object ⎕WC builds); gui_class_destroy (system error 123 for an index that is not live or a class
// past the tables).
#include "com/accel.h"
#include "gui/html/htmlrender.h"
#include "controls/bars/bars.h"
#include "controls/pictures/imagelists.h"
#include "controls/fonts.h"
#include "controls/systray.h"
#include "dotnet/netcontrol.h"
#include "dotnet/netobjects.h"
#include "err.h"
#include "controls/pictures/metafile.h"
#include "controls/pictures/picobjects.h"
#include "gui/create/create.h"
#include "gui/grafx/measure.h"
#include "gui/menus/menus.h"
#include "gui/destroy/destroy.h"
#include "gui/objlife.h"
#include "gui/printer.h"
#include "partners/tcp.h"
#include "partners/winless.h"
#include "syserr.h"

#include <cerrno>

static int create_nothing(Word, int) { return 1; }
static int create_refused(Word, int) { return 0; }
static int create_tcp_socket(Word index, int) { return gui_create_tcp_socket(index); }
static void destroy_nothing(Word) {}

// Every other window class: a plain child window of the parent's window, which the class's
// destroyer destroys.
static int create_plain_window(Word index, int) {
    uint8_t *r = gui_object_get(index);
    if (!gui_kind_is_window(r[GREC_KIND]) || !gui_window_hooks.create_child) return 1;
    uint64_t parent = gui_object_hwnd(gui_parent_index(index));
    uint64_t w = gui_window_hooks.create_child(parent, index);
    r = gui_object_get(index);
    gui_rec_set_u64(r, GREC_HWND, w);
    return w != 0;
}

// By class number: Root, Locator and NameSpace make nothing and succeed; Class, DragList,
// VBXControl, Interface and ColorPicker fail, so they are never realised.
const GuiClassCreateFn GuiClassCreateTable[GUI_CLASSES] = {
    create_nothing,  // 0 Root
    gui_create_form,  // 1 Form
    gui_create_window_control,  // 2 Button
    gui_create_static,  // 3 Static
    gui_create_window_control,  // 4 Edit
    gui_create_window_control,  // 5 Label
    gui_create_menu_bar,  // 6 MenuBar
    gui_create_menu,  // 7 Menu
    gui_create_menu_item,  // 8 MenuItem
    gui_create_separator,  // 9 Separator
    gui_create_window_control,  // 10 List
    gui_create_window_control,  // 11 Group
    gui_create_scroll,  // 12 Scroll
    gui_create_combo,  // 13 Combo
    gui_create_sm,  // 14 SM
    gui_create_msg_box,  // 15 MsgBox
    gui_create_font,  // 16 Font
    gui_create_file_dialog,  // 17 FileBox
    gui_draw_graphic,  // 18 Poly
    gui_draw_graphic,  // 19 Ellipse
    gui_draw_graphic,  // 20 Circle
    gui_draw_graphic,  // 21 Text
    gui_draw_graphic,  // 22 Rect
    gui_draw_graphic,  // 23 Marker
    gui_create_printer,  // 24 Printer
    gui_create_bitmap,  // 25 Bitmap
    gui_create_icon,  // 26 Icon
    gui_create_cursor,  // 27 Cursor
    gui_draw_graphic,  // 28 Image
    gui_create_clipboard,  // 29 Clipboard
    create_nothing,  // 30 Locator
    gui_create_timer,  // 31 Timer
    mf_create,  // 32 Metafile
    gui_create_clip,  // 33 Clip
    create_refused,  // 34 Class
    gui_create_mdi_client,  // 35 MDIClient
    gui_create_bar_host,  // 36 ToolBar
    gui_create_status_bar,  // 37 StatusBar
    gui_create_status_field,  // 38 StatusField
    gui_create_tip_field,  // 39 TipField
    gui_create_tab_btn,  // 40 TabBtn
    gui_create_tab_bar,  // 41 TabBar
    gui_create_session,  // 42 Session
    gui_create_grid,  // 43 Grid
    gui_create_bar_host,  // 44 SubForm
    create_nothing,  // 45 NameSpace
    gui_create_window_control,  // 46 TrackBar
    gui_create_window_control,  // 47 RichEdit
    create_refused,  // 48 DragList
    gui_create_window_control,  // 49 ProgressBar
    gui_create_window_control,  // 50 TreeView
    gui_create_list_view,  // 51 ListView
    gui_create_window_control,  // 52 UpDown
    create_plain_window,  // 53 MMControl
    gui_create_image_list,  // 54 ImageList
    gui_create_property_sheet,  // 55 PropertySheet
    gui_create_property_page,  // 56 PropertyPage
    gui_create_spinner,  // 57 Spinner
    gui_create_ocx_class,  // 58 OCXClass
    gui_create_ocx_control,  // 59 OCXControl
    create_refused,  // 60 VBXControl
    gui_create_ole_server,  // 61 OLEServer
    gui_create_ole_client,  // 62 OLEClient
    create_refused,  // 63 Interface
    create_tcp_socket,  // 64 TCPSocket
    gui_create_splitter,  // 65 Splitter
    gui_create_cool_bar,  // 66 CoolBar
    gui_create_tool_control,  // 67 ToolControl
    gui_create_tool_button,  // 68 ToolButton
    gui_create_sys_tray_item,  // 69 SysTrayItem
    gui_create_tab_control,  // 70 TabControl
    gui_create_tab_button,  // 71 TabButton
    create_refused,  // 72 ColorPicker
    gui_create_color_button,  // 73 ColorButton
    gui_create_activex_container,  // 74 ActiveXContainer
    gui_create_activex_control,  // 75 ActiveXControl
    gui_create_cool_band,  // 76 CoolBand
    gui_create_calendar,  // 77 Calendar
    gui_create_date_time_picker,  // 78 DateTimePicker
    gui_create_combo_ex,  // 79 ComboEx
    gui_create_file_dialog,  // 80 BrowseBox
    gui_create_window_control,  // 81 HotKeyControl
    gui_create_window_control,  // 82 Animation
    gui_create_net_client,  // 83 NetClient
    gui_create_net_type,  // 84 NetType
    gui_create_session_part,  // 85 SessionStatus
    gui_create_session_part,  // 86 SessionEditor
    gui_create_session_part,  // 87 SessionScriptCompiler
    gui_create_net_control,  // 88 NetControl
    gui_create_button_edit,  // 89 ButtonEdit
    gui_create_html_renderer,  // 90 HTMLRenderer
};

const GuiClassDestroyFn GuiClassDestroyTable[GUI_CLASSES] = {
    destroy_nothing,  // 0 Root
    gui_destroy_form,  // 1 Form
    gui_destroy_window_control,  // 2 Button
    gui_destroy_window_control,  // 3 Static
    gui_destroy_window_control,  // 4 Edit
    gui_destroy_window_control,  // 5 Label
    gui_destroy_menu_bar,  // 6 MenuBar
    gui_destroy_menu,  // 7 Menu
    gui_destroy_menu_item,  // 8 MenuItem
    gui_destroy_separator,  // 9 Separator
    gui_destroy_window_control,  // 10 List
    gui_destroy_group_like,  // 11 Group
    gui_destroy_scroll,  // 12 Scroll
    gui_destroy_window_control,  // 13 Combo
    gui_destroy_window_control,  // 14 SM
    destroy_nothing,  // 15 MsgBox
    gui_destroy_font,  // 16 Font
    destroy_nothing,  // 17 FileBox
    gui_destroy_graphic,  // 18 Poly
    gui_destroy_graphic,  // 19 Ellipse
    gui_destroy_graphic,  // 20 Circle
    gui_destroy_graphic,  // 21 Text
    gui_destroy_graphic,  // 22 Rect
    gui_destroy_graphic,  // 23 Marker
    gui_destroy_printer,  // 24 Printer
    gui_destroy_bitmap,  // 25 Bitmap
    gui_destroy_icon,  // 26 Icon
    gui_destroy_cursor,  // 27 Cursor
    gui_destroy_graphic,  // 28 Image
    destroy_nothing,  // 29 Clipboard
    destroy_nothing,  // 30 Locator
    gui_destroy_timer,  // 31 Timer
    gui_destroy_metafile,  // 32 Metafile
    gui_destroy_clip,  // 33 Clip
    destroy_nothing,  // 34 Class
    gui_destroy_mdi_like,  // 35 MDIClient
    gui_destroy_bar_host,  // 36 ToolBar
    gui_destroy_bar_host,  // 37 StatusBar
    gui_destroy_status_field,  // 38 StatusField
    gui_destroy_window_control,  // 39 TipField
    gui_destroy_tab_btn,  // 40 TabBtn
    gui_destroy_bar_host,  // 41 TabBar
    gui_destroy_session,  // 42 Session
    gui_destroy_mdi_like,  // 43 Grid
    gui_destroy_bar_host,  // 44 SubForm
    destroy_nothing,  // 45 NameSpace
    gui_destroy_window_control,  // 46 TrackBar
    gui_destroy_window_control,  // 47 RichEdit
    destroy_nothing,  // 48 DragList
    gui_destroy_window_control,  // 49 ProgressBar
    gui_destroy_window_control,  // 50 TreeView
    gui_destroy_window_control,  // 51 ListView
    gui_destroy_window_control,  // 52 UpDown
    gui_destroy_window_control,  // 53 MMControl
    gui_destroy_image_list,  // 54 ImageList
    gui_destroy_window_control,  // 55 PropertySheet
    gui_destroy_property_page,  // 56 PropertyPage
    gui_destroy_mdi_like,  // 57 Spinner
    gui_destroy_ocx_class,  // 58 OCXClass
    gui_destroy_ocx_control,  // 59 OCXControl
    destroy_nothing,  // 60 VBXControl
    gui_destroy_ole_server,  // 61 OLEServer
    gui_destroy_ole_client,  // 62 OLEClient
    destroy_nothing,  // 63 Interface
    gui_destroy_tcp_socket,  // 64 TCPSocket
    gui_destroy_splitter,  // 65 Splitter
    gui_destroy_bar_host,  // 66 CoolBar
    gui_destroy_bar_host,  // 67 ToolControl
    gui_destroy_tool_button,  // 68 ToolButton
    gui_destroy_sys_tray_item,  // 69 SysTrayItem
    gui_destroy_bar_host,  // 70 TabControl
    gui_destroy_tab_button,  // 71 TabButton
    destroy_nothing,  // 72 ColorPicker
    gui_destroy_window_control,  // 73 ColorButton
    destroy_nothing,  // 74 ActiveXContainer
    gui_destroy_activex_control,  // 75 ActiveXControl
    gui_destroy_cool_band,  // 76 CoolBand
    gui_destroy_calendar,  // 77 Calendar
    gui_destroy_group_like,  // 78 DateTimePicker
    gui_destroy_window_control,  // 79 ComboEx
    destroy_nothing,  // 80 BrowseBox
    gui_destroy_window_control,  // 81 HotKeyControl
    gui_destroy_animation,  // 82 Animation
    gui_destroy_net_client,  // 83 NetClient
    gui_destroy_net_type,  // 84 NetType
    destroy_nothing,  // 85 SessionStatus
    destroy_nothing,  // 86 SessionEditor
    destroy_nothing,  // 87 SessionScriptCompiler
    gui_destroy_net_control,  // 88 NetControl
    gui_destroy_window_control,  // 89 ButtonEdit
    gui_destroy_html_renderer,  // 90 HTMLRenderer
};

// System error 123, the process error number being the index, as gui_object_get raises it.
[[noreturn]] static void createtable_unknown(Word index) {
    errno = (int)index;
    sys_error(123);
}

static int createtable_class(Word index) {
    uint8_t *r = gui_object_get(index);
    int cls = r[GREC_KIND] == GK_OCXCONTROL ? (int)GC_OCXCONTROL : (int)r[GREC_CLASS];
    if (cls >= GUI_CLASSES) createtable_unknown(index);
    return cls;
}

int gui_class_create(Word index, int fresh) {
    int cls = createtable_class(index);
    if (fresh && gui_building_index == index) gui_class_fields_keep(index);
    return GuiClassCreateTable[cls](index, fresh);
}

void gui_class_destroy(Word index) { GuiClassDestroyTable[createtable_class(index)](index); }

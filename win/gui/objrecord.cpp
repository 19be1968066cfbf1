// GUI object records: the 91 classes (kind, pointer words, record length, property-block area,
// name), the class questions answered from the vocabulary (vocab.h), the stand-in tables of the
// controls, the packed record's fields and the accessors
// every GUI routine reads handles and settings with, the Root record.
//
// Routines: GuiClassTable with each class's kind, GuiClassNameTable, gui_class_group,
// gui_class_find, gui_class_name_of (the type name of any block, "Namespace" for one that is no
// object); gui_class_has_property and gui_child_allowed from the vocabulary; record fields
// (gui_rec_…, gui_object_hwnd, gui_coord_field, gui_clear_record_handles, gui_inherited_mode,
// gui_object_thread, gui_set_object_thread); the Root (hidden_parent_window, gui_root_init,
// gui_root_reset, gui_object_table_reset with gui_teardown_flag); gui_record_layout_code; the
// server record (gui_server_record, gui_set_server_record); the server questions of glue.h (gui_first_running_server, gui_server_kind,
// gui_server_running).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "char_macros.h"
#include "config.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/dot.h"
#include "names/ns.h"
#include "partners/tcp.h"
#include "threads/thread_table.h"

// Raw areas of class sub-blocks: the coordinate ranges, and the scroll settings of the Form-like
// containers after them.
static const uint8_t RANGES = 8, RANGES_SCROLL = 20;

// By class number. Kinds: 1 windows, 3 graphics and pictures, otherwise the class itself.
const GuiClassRow GuiClassTable[GUI_CLASSES] = {
    {1, 8, 0, 0},               // 0 Root
    {1, 10, 0, RANGES_SCROLL},  // 1 Form
    {1, 8, 0, 0},               // 2 Button
    {1, 8, 0, RANGES},          // 3 Static
    {1, 12, 0, 0},              // 4 Edit
    {1, 12, 0, 0},              // 5 Label
    {6, 8, 0, 0},               // 6 MenuBar
    {7, 8, 0, 0},               // 7 Menu
    {8, 8, 0, 0},               // 8 MenuItem
    {9, 7, 0, 0},               // 9 Separator
    {1, 11, 0, 0},              // 10 List
    {1, 8, 0, RANGES},          // 11 Group
    {1, 7, 0, 0},               // 12 Scroll
    {1, 11, 0, 0},              // 13 Combo
    {1, 8, 0, 0},               // 14 SM
    {15, 11, 0, 0},             // 15 MsgBox
    {16, 7, 0, 0},              // 16 Font
    {17, 10, 0, 0},             // 17 FileBox
    {3, 14, 0, 0},              // 18 Poly
    {3, 19, 0, 0},              // 19 Ellipse
    {3, 19, 0, 0},              // 20 Circle
    {3, 14, 0, 0},              // 21 Text
    {3, 16, 0, 0},              // 22 Rect
    {3, 19, 0, 0},              // 23 Marker
    {24, 9, 0, RANGES},         // 24 Printer
    {3, 11, 0, RANGES},         // 25 Bitmap
    {3, 11, 0, 0},              // 26 Icon
    {3, 11, 0, 0},              // 27 Cursor
    {3, 14, 0, 0},              // 28 Image
    {29, 7, 0, 0},              // 29 Clipboard
    {30, 7, 0, 0},              // 30 Locator
    {31, 7, 0, 0},              // 31 Timer
    {32, 10, 0, RANGES},        // 32 Metafile
    {33, 7, 0, 0},              // 33 Clip
    {34, 7, 0, 0},              // 34 Class
    {1, 10, 0, RANGES_SCROLL},  // 35 MDIClient
    {1, 10, 0, RANGES_SCROLL},  // 36 ToolBar
    {1, 10, 0, RANGES_SCROLL},  // 37 StatusBar
    {38, 10, 0, 0},             // 38 StatusField
    {1, 10, 0, 0},              // 39 TipField
    {40, 10, 0, 0},             // 40 TabBtn
    {1, 10, 0, RANGES_SCROLL},  // 41 TabBar
    {1, 13, 0, 0},              // 42 Session
    {1, 50, 0, RANGES},         // 43 Grid
    {1, 10, 0, RANGES_SCROLL},  // 44 SubForm
    {45, 0, 0, 0},              // 45 NameSpace
    {1, 10, 0, 0},              // 46 TrackBar
    {1, 11, 0, 0},              // 47 RichEdit
    {48, 7, 0, 0},              // 48 DragList
    {1, 10, 0, 0},              // 49 ProgressBar
    {1, 15, 0, 0},              // 50 TreeView
    {1, 26, 0, 0},              // 51 ListView
    {1, 12, 0, 0},              // 52 UpDown
    {1, 12, 126, 0},            // 53 MMControl
    {54, 11, 0, 0},             // 54 ImageList
    {1, 10, 0, 0},              // 55 PropertySheet
    {1, 10, 0, 0},              // 56 PropertyPage
    {1, 12, 0, 0},              // 57 Spinner
    {58, 11, 0, 0},             // 58 OCXClass
    {59, 11, 0, RANGES},        // 59 OCXControl
    {60, 7, 0, 0},              // 60 VBXControl
    {61, 17, 0, 0},             // 61 OLEServer
    {62, 14, 0, 0},             // 62 OLEClient
    {63, 7, 0, 0},              // 63 Interface
    {64, 7, 0, 0},              // 64 TCPSocket
    {65, 9, 0, 0},              // 65 Splitter
    {1, 13, 0, 0},              // 66 CoolBar
    {1, 12, 110, 0},            // 67 ToolControl
    {68, 13, 0, 0},             // 68 ToolButton
    {69, 9, 0, 0},              // 69 SysTrayItem
    {1, 12, 0, 0},              // 70 TabControl
    {71, 13, 0, 0},             // 71 TabButton
    {72, 7, 0, 0},              // 72 ColorPicker
    {1, 10, 0, 0},              // 73 ColorButton
    {74, 15, 0, 0},             // 74 ActiveXContainer
    {1, 19, 170, 0},            // 75 ActiveXControl
    {1, 13, 118, 0},            // 76 CoolBand
    {1, 13, 142, 0},            // 77 Calendar
    {1, 13, 150, 0},            // 78 DateTimePicker
    {1, 15, 0, 0},              // 79 ComboEx
    {80, 10, 0, 0},             // 80 BrowseBox
    {1, 12, 0, 0},              // 81 HotKeyControl
    {1, 12, 0, 0},              // 82 Animation
    {83, 14, 0, 0},             // 83 NetClient
    {84, 14, 0, 0},             // 84 NetType
    {85, 7, 0, 0},              // 85 SessionStatus
    {86, 7, 0, 0},              // 86 SessionEditor
    {87, 7, 0, 0},              // 87 SessionScriptCompiler
    {88, 11, 0, 0},             // 88 NetControl
    {1, 19, 0, 0},              // 89 ButtonEdit
    {1, 11, 0, 0},              // 90 HTMLRenderer
};

// Record byte lengths by kind; kinds not listed have 70.
struct KindBytes {
    uint8_t kind, bytes;
};
static const KindBytes KindRecordBytes[] = {
    {1, 102},  {3, 48},   {6, 43},  {7, 51},  {8, 27},   {9, 27},  {15, 17}, {16, 43}, {17, 27},
    {24, 66},  {29, 56},  {30, 56}, {31, 27}, {32, 55},  {33, 48}, {34, 43}, {38, 102}, {40, 102},
    {54, 48},  {58, 27},  {59, 217}, {60, 31}, {61, 39}, {62, 35}, {64, 179}, {65, 44}, {69, 19},
    {71, 15},  {74, 19},  {80, 27}, {83, 59}, {84, 59},  {88, 166},
};
static const int DEFAULT_RECORD_BYTES = 70;

int gui_class_group(int kind, int cls) {
    int bytes = DEFAULT_RECORD_BYTES;
    for (const KindBytes &k : KindRecordBytes)
        if (k.kind == kind) bytes = k.bytes;
    if (kind == 1 && cls >= 0 && cls < GUI_CLASSES && GuiClassTable[cls].record_bytes)
        bytes = GuiClassTable[cls].record_bytes;
    return (bytes + 7) / 8;
}

bool gui_class_has_ranges(int cls) {
    return cls >= 0 && cls < GUI_CLASSES && GuiClassTable[cls].raw_words >= RANGES;
}

const char16_t *const GuiClassNameTable[GUI_CLASSES + 1] = {
    u"Root", u"Form", u"Button", u"Static", u"Edit", u"Label", u"MenuBar", u"Menu", u"MenuItem",
    u"Separator", u"List", u"Group", u"Scroll", u"Combo", u"SM", u"MsgBox", u"Font", u"FileBox",
    u"Poly", u"Ellipse", u"Circle", u"Text", u"Rect", u"Marker", u"Printer", u"Bitmap", u"Icon",
    u"Cursor", u"Image", u"Clipboard", u"Locator", u"Timer", u"Metafile", u"Clip", u"Class",
    u"MDIClient", u"ToolBar", u"StatusBar", u"StatusField", u"TipField", u"TabBtn", u"TabBar",
    u"Session", u"Grid", u"SubForm", u"NameSpace", u"TrackBar", u"RichEdit", u"DragList",
    u"ProgressBar", u"TreeView", u"ListView", u"UpDown", u"MMControl", u"ImageList",
    u"PropertySheet", u"PropertyPage", u"Spinner", u"OCXClass", u"OCXControl", u"VBXControl",
    u"OLEServer", u"OLEClient", u"Interface", u"TCPSocket", u"Splitter", u"CoolBar",
    u"ToolControl", u"ToolButton", u"SysTrayItem", u"TabControl", u"TabButton", u"ColorPicker",
    u"ColorButton", u"ActiveXContainer", u"ActiveXControl", u"CoolBand", u"Calendar",
    u"DateTimePicker", u"ComboEx", u"BrowseBox", u"HotKeyControl", u"Animation", u"NetClient",
    u"NetType", u"SessionStatus", u"SessionEditor", u"SessionScriptCompiler", u"NetControl",
    u"ButtonEdit", u"HTMLRenderer", nullptr,
};

static const int GUI_CLASS_NAME_MAX = 63;

static const NameRow *class_row(const char16_t *name, size_t length) {
    if (length > GUI_CLASS_NAME_MAX) return nullptr;  // longer than any class name
    char16_t key[GUI_CLASS_NAME_MAX + 1];
    memcpy(key, name, length * sizeof(char16_t));
    key[length] = 0;
    return gui_class_row(key, true);
}

int gui_class_number_of(const char16_t *name, size_t length) {
    const NameRow *r = class_row(name, length);
    return r ? (int)r->number : -1;
}

const NameRow *gui_class_find(Word array) {
    if (!ws_is_block(array)) return nullptr;
    Word *a = ws_ptr(array);
    if (ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR) || ws_rank(a) > 1)
        return nullptr;
    Word n = ws_array_count(a);
    if (n > GUI_CLASS_NAME_MAX) return nullptr;
    char16_t key[GUI_CLASS_NAME_MAX + 1];
    chars_copy_any(key, ET_CHAR16, ws_array_data(a), ws_elem_type(a), (size_t)n);
    return class_row(key, (size_t)n);
}

size_t gui_class_name_of(Word *object, char16_t *buffer, size_t capacity) {
    const char16_t *name = u"Namespace";  // anything that is no object block
    if (object && gui_is_object_block(object)) {
        const uint8_t *r = gui_record_of(object);
        int cls = r[GREC_CLASS];
        // No OCX class records its control's type and no bridge names .NET types on this system:
        // an OCX object is an "OCXControl" and a .NET type or control has the base type of all.
        if (r[GREC_KIND] == GK_OCXCONTROL) name = u"OCXControl";
        else if (cls == GC_NETTYPE || cls == GC_NETCONTROL) name = u"BaseType:System.Object";
        else if (cls >= GUI_CLASSES) name = u"Unrecognised object type";
        else name = GuiClassNameTable[cls];
    }
    size_t n = str16_len(name);
    if (capacity) {
        size_t k = std::min(n, capacity - 1);
        memcpy(buffer, name, k * sizeof(char16_t));
        buffer[k] = 0;
    }
    return n;
}

// ---- Properties and children ----

// The names of the properties the framework asks a class about, by GuiProperty.
static const char16_t *const GuiPropertyAskedNames[GP_COUNT] = {
    u"Font", u"Items", u"XRange", u"Accelerator", u"Dockable", u"Caption", u"Text", u"Value",
    u"SelText", u"SelItems", u"Icon", u"Cursor",
};

bool gui_class_has_property(int property, int cls) {
    if (cls < 0 || cls >= GUI_CLASSES || property < 0 || property >= GP_COUNT) return false;
    return gui_prop_number(GuiPropertyAskedNames[property], cls, 0xFF, false) >= 0;
}

bool gui_child_allowed(Word parent, int kind, int cls) {
    uint8_t *r = parent ? gui_object_find_checked(parent) : nullptr;
    if (!r) return gui_may_own(GC_NAMESPACE, GC_NAMESPACE, cls, kind);  // a plain space
    return gui_may_own(r[GREC_CLASS], r[GREC_KIND], cls, kind);
}

GuiWindowHooks gui_window_hooks;

// ---- Packed fields ----

uint32_t gui_rec_u32(const uint8_t *r, int offset) {
    uint32_t v;
    memcpy(&v, r + offset, sizeof v);
    return v;
}
void gui_rec_set_u32(uint8_t *r, int offset, uint32_t value) { memcpy(r + offset, &value, sizeof value); }
uint64_t gui_rec_u64(const uint8_t *r, int offset) {
    uint64_t v;
    memcpy(&v, r + offset, sizeof v);
    return v;
}
void gui_rec_set_u64(uint8_t *r, int offset, uint64_t value) { memcpy(r + offset, &value, sizeof value); }
float gui_rec_float(const uint8_t *r, int offset) {
    float v;
    memcpy(&v, r + offset, sizeof v);
    return v;
}
void gui_rec_set_float(uint8_t *r, int offset, float value) { memcpy(r + offset, &value, sizeof value); }

bool gui_kind_is_window(int kind) {
    return kind == GK_ROOT || kind == GK_WINDOW || kind == GK_STATUSFIELD || kind == GK_TABBTN ||
           kind == GK_OCXCONTROL || kind == GK_NETCONTROL;
}

// Where the kinds that are no windows keep their fields.
const int GREC_SERVER_POINTER = 8, GREC_SERVER_STATE = 24;  // within the OLE server tail
const int GREC_NET_FIRST = GREC_HEAD, GREC_NET_SECOND = GREC_HEAD + 8;

// The start of the OLE server tail: right after the head for an OLEServer, after the window
// head for an ActiveXControl; -1 for other records.
static int server_tail(const uint8_t *r) {
    if (r[GREC_KIND] == GC_OLESERVER) return GREC_HEAD;
    if (r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == GC_ACTIVEXCONTROL) return GREC_TAIL;
    return -1;
}

bool gui_server_running(const uint8_t *r) {
    int tail = server_tail(r);
    return tail >= 0 && (gui_rec_u32(r, tail + GREC_SERVER_STATE) & 1);
}

// The kinds whose os_handle follows the head.
static bool kind_has_os_handle(int kind) {
    switch (kind) {
    case 3: case 6: case 7: case 16: case 24: case 33: case 54: case 65: case 69: return true;
    default: return false;
    }
}

uint64_t gui_object_hwnd(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int kind = r[GREC_KIND];
    if (kind == GK_ROOT || kind == GK_WINDOW) return gui_rec_u64(r, GREC_HWND);
    if (kind_has_os_handle(kind)) return gui_rec_u64(r, GREC_OS_HANDLE);
    switch (kind) {
    case GC_TABBUTTON: return gui_rec_u32(r, GREC_TAB_NUMBER);
    case GC_METAFILE: return gui_rec_u64(r, GREC_METAFILE_HANDLE);  // no recording is pending here
    case GK_OCXCONTROL: case GK_NETCONTROL: {
        // The hosted control's window, climbing to the one bound to this very object.
        uint64_t w = gui_rec_u64(r, GREC_HWND);
        while (w && gui_window_object_or(w, 0) != index)
            w = gui_window_hooks.is_child && gui_window_hooks.is_child(w) && gui_window_hooks.parent
                    ? gui_window_hooks.parent(w) : 0;
        return w;
    }
    case GC_OLESERVER: case GC_OLECLIENT: return 0;  // no OLE server or OCX class runs here
    case GC_NETCLIENT: return gui_rec_u64(r, GREC_NET_FIRST);
    case GC_NETTYPE: {
        Word *b = gui_block_of_record(r);
        Word *space = ns_space_of(b[GOB_SPACE]);
        bool second = space && (space[NS_FLAGS] & (NSF_CLASS | NSF_INTERFACE));
        return gui_rec_u64(r, second ? GREC_NET_SECOND : GREC_NET_FIRST);
    }
    default: return 0;
    }
}

uint8_t *gui_coord_field(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return nullptr;
    switch (r[GREC_KIND]) {
    case 0: case 1: case 38: case 40: case 59: case 88: return r + GREC_COORD;
    case 3: case 16: case 24: case 30: case 54: case 65: return r + GREC_HEAD + 28;
    case 7: return r + GREC_HEAD + 8;
    case 32: return r + GREC_HEAD + 27;
    default: return nullptr;
    }
}

void gui_clear_record_handles(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    int kind = r[GREC_KIND];
    switch (kind) {
    case GK_ROOT: case GK_WINDOW:
        gui_rec_set_u64(r, GREC_HWND, 0);
        gui_rec_set_u64(r, GREC_AUX, 0);
        if (server_tail(r) >= 0) memset(r + GREC_TAIL, 0, GREC_SERVER_STATE + 4);
        break;
    case GK_STATUSFIELD: case GK_TABBTN: gui_rec_set_u64(r, GREC_HWND, 0); break;
    case 3: gui_rec_set_u64(r, GREC_OS_HANDLE + 8, 0); [[fallthrough]];
    case 6: case 7: case 16: case 54: case 65: gui_rec_set_u64(r, GREC_OS_HANDLE, 0); break;
    case 24:
        gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
        gui_rec_set_u32(r, GREC_HEAD + 37 + 2, 0);  // the first printer setting, after the graphics fields
        break;
    case GC_METAFILE: gui_rec_set_u64(r, GREC_METAFILE_HANDLE, 0); break;
    case GC_OCXCLASS: gui_rec_set_u64(r, GREC_COM_POINTER, 0); break;
    case GC_OLECLIENT:  // the interface and the client's record (its locale at byte 23 is kept)
        gui_rec_set_u64(r, GREC_COM_POINTER, 0);
        gui_rec_set_u64(r, GREC_HEAD + 16, 0);
        break;
    case GK_OCXCONTROL: case GK_NETCONTROL: gui_rec_set_u64(r, GREC_HOSTED_REF, 0); break;
    case GC_OLESERVER: memset(r + GREC_HEAD, 0, GREC_SERVER_STATE + 4); break;
    case GC_NETCLIENT: case GC_NETTYPE: memset(r + GREC_NET_FIRST, 0, 16); break;
    case GC_TCPSOCKET: tcp_forget_handles(reinterpret_cast<TcpSocketRec *>(r + TCP_REC_OFFSET)); break;
    default: break;
    }
}

int gui_inherited_mode(Word index) {
    for (int depth = 0; depth < 1 << 16; depth++) {
        uint8_t *r = gui_object_find(index);
        if (!r) return 1;
        int mode = (int)((gui_rec_flags(r) & GF_TRANSLATE) >> GF_TRANSLATE_SHIFT);
        if (mode != 2) return mode;
        if (index == GUI_ROOT) return 1;
        index = gui_parent_index(index);
    }
    return 1;
}

bool gui_is_net_type(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && r[GREC_KIND] == GC_NETTYPE;
}

// The first item of the property-value vector (the 6-item vector), or null.
static Word *first_property_item(Word index) {
    Word *b = gui_object_block(index);
    if (!b || b[GOB_SLOTS] <= GOB_CLASS_BLOCK - 5 || !ws_is_block(b[GOB_CLASS_BLOCK])) return nullptr;
    Word pv = ws_ptr(b[GOB_CLASS_BLOCK])[GCB_PROPERTIES];
    if (!ws_is_block(pv)) return nullptr;
    Word first = ws_array_data(ws_ptr(pv))[0];
    return ws_is_block(first) ? ws_ptr(first) : nullptr;
}

int32_t gui_object_thread(Word index) {
    Word *first = first_property_item(index);
    if (!first) return 0;
    Word item = ws_array_data(first)[GUI_THREAD_ITEM];
    return ws_is_block(item) ? pk_item_as_int(ws_ptr(item), 0, 0) : 0;
}

void gui_set_object_thread(Word index, int32_t thread) {
    if (!first_property_item(index)) return;
    Word v = thread ? ws_word(pk_int_scalar(thread)) : 0;
    Word *first = first_property_item(index);  // the scalar may have moved it
    Word *cell = &ws_array_data(first)[GUI_THREAD_ITEM];
    Word old = *cell;
    *cell = v;
    slot_release(&old);
}

// ---- The Root ----

static uint64_t main_window;

uint64_t hidden_parent_window() {
    if (!main_window && gui_window_hooks.create_hidden_top) {
        // The class name is made from "QuorvaParent" and the instance (the process).
        char16_t name[32] = u"QuorvaParent";
        size_t n = str16_len(name);
        char digits[16];
        int k = snprintf(digits, sizeof digits, "%u", (unsigned)getpid());
        for (int i = 0; i < k; i++) name[n++] = (char16_t)digits[i];
        name[n] = 0;
        main_window = gui_window_hooks.create_hidden_top(name);
    }
    return main_window;
}

void gui_main_window_forget() { main_window = 0; }

void gui_root_init(uint64_t window) {
    uint8_t *r = gui_object_get(GUI_ROOT);
    r[GREC_KIND] = GK_ROOT;
    r[GREC_CLASS] = 1;
    gui_rec_set_u32(r, GREC_INDEX, GUI_ROOT);
    gui_rec_set_u64(r, GREC_HWND, window);
    uint32_t f = gui_rec_flags(r);
    f &= ~(GF_VISIBLE | 0x4000u | GF_EDGE | GF_TRANSLATE);
    f |= GF_ACTIVE | GF_REACHABLE | (1u << GF_EDGE_SHIFT) | (1u << GF_TRANSLATE_SHIFT);
    r[GREC_COORD] = 0;
    gui_rec_set_float(r, GREC_POSN, 0);
    gui_rec_set_float(r, GREC_POSN + 4, 0);
    gui_rec_set_float(r, GREC_SIZE, 100);
    gui_rec_set_float(r, GREC_SIZE + 4, 100);
    gui_rec_set_u32(r, GREC_BCOL, 0);
    gui_rec_set_u32(r, GREC_FCOL, 0);
    const char16_t *expose = config_get(u"PropertyExposeRoot");
    int32_t v = expose && *expose ? config_int32(config_decimal(expose, nullptr)) : 0;
    gui_rec_set_u32(r, GREC_VSCROLL, (uint32_t)v);
    if (!(f & GF_INTERVAL_SET)) {
        gui_rec_set_u32(r, GREC_ROOT_INTERVAL, GUI_ROOT_INTERVAL);
        f |= GF_INTERVAL_SET;
    }
    gui_rec_set_u32(r, GREC_FLAGS, f);
    set_pump_interval((int32_t)gui_rec_u32(r, GREC_ROOT_INTERVAL));
    Word *b = gui_object_block(GUI_ROOT);
    slot_release(&b[GOB_BINDINGS]);
    // The user coordinate range 0-100 on both axes.
    Word *pb = ws_is_block(b[GOB_CLASS_BLOCK]) ? ws_ptr(b[GOB_CLASS_BLOCK]) : nullptr;
    if (pb && ws_block_words(pb) * 8 >= GCB_RANGES_BYTE + 32) {
        const double ranges[4] = {0, 100, 0, 100};
        memcpy(reinterpret_cast<uint8_t *>(pb) + GCB_RANGES_BYTE, ranges, sizeof ranges);
    }
}

// A new Root block registered at index 1 (its slot free).
static void make_root() {
    gui_object_create(nullptr, GK_WINDOW, 1, 0);  // left in register 4
    Word *b = ws_ptr(reg_ctx.regs[REG_WORK].value);
    gui_rec_set_u32(gui_record_of(b), GREC_INDEX, GUI_ROOT);
    gui_object_slot_claim(b, GUI_ROOT, GUI_ROOT);
    slot_release(&reg_ctx.regs[REG_WORK].value);
}

void gui_root_reset() {
    if (!gui_object_vector()) gui_object_table_new();
    LocalRoot old;
    Word *o = gui_object_block(GUI_ROOT);
    if (o) o[1]++;
    roots_link(&old, o ? ws_word(o) : 0);
    gui_object_clear_slot(GUI_ROOT);
    make_root();
    // The old Root's children (objects a program made) move under the new one.
    if (ws_is_block(old.value)) {
        Word *ob = ws_ptr(old.value), *nb = gui_object_block(GUI_ROOT);
        nb[GOB_FIRST_CHILD] = ob[GOB_FIRST_CHILD];  // the reference moves
        ob[GOB_FIRST_CHILD] = 0;
        for (Word c = nb[GOB_FIRST_CHILD]; ws_is_block(c); c = ws_ptr(c)[GOB_NEXT]) {
            Word *cb = ws_ptr(c);
            nb[1]++;
            Word gone = cb[GOB_PARENT];
            cb[GOB_PARENT] = ws_word(nb);
            slot_release(&gone);
        }
    }
    roots_unlink(&old);
    slot_release(&old.value);
    gui_root_init(hidden_parent_window());
}

bool gui_teardown_flag;

// Holds gui_teardown_flag set for its lifetime, also when an error unwinds through.
struct GuiTeardown {
    bool saved;
    GuiTeardown() : saved(gui_teardown_flag) { gui_teardown_flag = true; }
    ~GuiTeardown() { gui_teardown_flag = saved; }
    GuiTeardown(const GuiTeardown &) = delete;
    GuiTeardown &operator=(const GuiTeardown &) = delete;
};

void gui_object_table_reset() {
    if (Word *v = gui_object_vector(); v && ws_is_block(root_slot(RT_GUI_OBJECTS))) {
        slot_release(&ws_array_data(ws_ptr(root_slot(RT_GUI_OBJECTS)))[GUI_TABLE_EVENTS]);
        GuiTeardown teardown;
        gui_destroy_all_objects();
    }
    uint64_t window = hidden_parent_window();
    gui_object_table_new();
    make_root();
    gui_root_init(window);
}

// ---- The generic traversal ----

int gui_record_layout_code(const Word *block) {
    const uint8_t *r = gui_record_of(const_cast<Word *>(block));
    int kind = r[GREC_KIND];
    if (kind == GK_OCXCONTROL || kind == GK_NETCONTROL) return 1546;  // hosted controls
    if (kind == GC_OLECLIENT) return 3082;
    if (kind == GC_OLESERVER) return 8202;
    if (kind == GK_WINDOW && r[GREC_CLASS] == GC_ACTIVEXCONTROL) return 8203;
    return 10;
}

// ---- The served side's record ----

ComServerRecord *gui_server_record(Word index) {
    uint8_t *r = gui_object_find(index);
    int tail = r ? server_tail(r) : -1;
    return tail >= 0 ? reinterpret_cast<ComServerRecord *>(gui_rec_u64(r, tail + GREC_SERVER_POINTER)) : nullptr;
}

void gui_set_server_record(Word index, ComServerRecord *record) {
    uint8_t *r = gui_object_find(index);
    int tail = r ? server_tail(r) : -1;
    if (tail >= 0) gui_rec_set_u64(r, tail + GREC_SERVER_POINTER, reinterpret_cast<uint64_t>(record));
}

void gui_set_server_running(Word index, bool running) {
    uint8_t *r = gui_object_find(index);
    int tail = r ? server_tail(r) : -1;
    if (tail < 0) return;
    uint32_t state = gui_rec_u32(r, tail + GREC_SERVER_STATE);
    gui_rec_set_u32(r, tail + GREC_SERVER_STATE, running ? state | 1 : state & ~1u);
}

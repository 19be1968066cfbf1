// GUI object blocks and the GUI object table in their least form (see guiobj.h).
#include <cstring>

#include "memory/regs.h"
#include "gui/guiobj.h"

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
    {1, 102},  {3, 48},   {6, 43},  {7, 43},  {8, 27},   {9, 27},  {15, 17}, {16, 43}, {17, 27},
    {24, 66},  {29, 56},  {30, 56}, {31, 27}, {32, 55},  {33, 48}, {34, 43}, {38, 102}, {40, 102},
    {54, 48},  {58, 27},  {59, 217}, {60, 31}, {61, 39}, {62, 27}, {64, 179}, {65, 44}, {69, 19},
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

Word *gui_block_new(Word words, Word type, Word slots) {
    return frame_new((int)((type >> 4) & 0xFF), words - 5, slots);
}

Word *gui_object_block_new(int kind, int cls) {
    Word slots = GuiClassTable[cls].slots;
    Word *p = gui_block_new(5 + slots + gui_class_group(kind, cls), GUI_OBJECT_TYPE, slots);
    uint8_t *r = gui_record_of(p);
    r[GREC_KIND] = (uint8_t)kind;
    r[GREC_CLASS] = (uint8_t)cls;
    return p;
}

Word *gui_class_block_new(int cls) {
    return gui_block_new(GCB_RAW + GuiClassTable[cls].raw_words, GUI_CLASS_BLOCK_TYPE, GCB_SLOTS);
}

// The classes whose objects keep class values in the property-value vector, and the class words
// that move there (the class-specific slots after the seven common ones).
static bool keeps_class_values(int kind, int cls) {
    return cls == 61 || (kind == 1 && cls == 75) || kind == 58 || kind == 59 || kind == 62 ||
           kind == 83 || kind == 84 || kind == 88;
}
static const int MOVED_CLASS_WORDS[] = {11, 12, 13, 15, 16, 18, 19, 20};


static bool is_pointer_vector(Word v, Word items) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_NESTED && ws_rank(p) == 1 && ws_array_count(p) >= items;
}

void gui_block_move_slots(Word *slot) {
    Word *b = ws_ptr(*slot);
    uint8_t *r = gui_record_of(b);
    if (!keeps_class_values(r[GREC_KIND], r[GREC_CLASS])) return;
    Word sub = b[GOB_CLASS_BLOCK];
    if (!ws_is_block(sub) || ws_ptr(sub)[2] != GUI_CLASS_BLOCK_TYPE) return;
    Word props = ws_ptr(sub)[GCB_PROPERTIES];
    if (!is_pointer_vector(props, GUI_PROPERTY_ITEMS) || ws_array_data(ws_ptr(props))[5] != 0) return;
    Word *values = ws_alloc_array(ET_POINTER, 1, GUI_CLASS_VALUE_ITEMS);
    b = ws_ptr(*slot);
    Word *pv = ws_ptr(ws_ptr(b[GOB_CLASS_BLOCK])[GCB_PROPERTIES]);
    ws_array_data(pv)[5] = ws_word(values);
    Word *items = ws_array_data(values);
    int n = 0;
    for (int w : MOVED_CLASS_WORDS) {
        if (w >= 5 + b[GOB_SLOTS]) break;
        items[n++] = b[w];  // the reference moves with the word
        b[w] = 0;
    }
}

bool gui_is_object_block(const Word *p) {
    if (p[0] >= 0 || (p[2] & 0xFFFF) != GUI_OBJECT_TYPE) return false;
    Word w = p[GOB_SLOTS];
    return w >= 0 && 5 + w + 2 <= ws_block_words(p);
}

Word *gui_object_vector() {
    Word t = root_slot(RT_GUI_OBJECTS);
    if (!is_pointer_vector(t, GUI_TABLE_ITEMS)) return nullptr;
    Word v = ws_array_data(ws_ptr(t))[GUI_TABLE_OBJECTS];
    return is_pointer_vector(v, 0) ? ws_ptr(v) : nullptr;
}

Word *gui_object_block(Word index) {
    Word *v = gui_object_vector();
    if (!v || index <= 0 || index >= ws_array_count(v)) return nullptr;
    Word b = ws_array_data(v)[index];
    return ws_is_block(b) ? ws_ptr(b) : nullptr;
}

void gui_object_table_new() {
    Word *objects = ws_alloc_array(ET_POINTER, 1, GUI_VECTOR_START);
    LocalRoot hold;
    roots_link(&hold, ws_word(objects));
    Word *t = ws_alloc_array(ET_POINTER, 1, GUI_TABLE_ITEMS);
    ws_array_data(t)[GUI_TABLE_OBJECTS] = hold.value;
    roots_unlink(&hold);
    slot_release(&root_slot(RT_GUI_OBJECTS));
    root_slot(RT_GUI_OBJECTS) = ws_word(t);
}

Word gui_find_object(GuiObjectFn fn, void *arg) {
    Word *v = gui_object_vector();
    if (!v) return 0;
    Word n = ws_array_count(v);
    for (Word i = 1; i < n; i++)
        if (gui_object_block(i) && fn(i, arg)) return i;
    return 0;
}

void gui_object_clear_slot(Word index) {
    Word *v = gui_object_vector();
    if (!v || index <= 0 || index >= ws_array_count(v)) return;
    slot_release(&ws_array_data(v)[index]);
}

void gui_object_extent(Word, int32_t *width, int32_t *height) {
    *width = 0;
    *height = 0;
}

uint8_t *gui_default_colour(const uint8_t *, int foreground) {
    static uint8_t colour[4];
    colour[0] = 1;
    memset(colour + 1, foreground ? 0 : 255, 3);
    return colour;
}

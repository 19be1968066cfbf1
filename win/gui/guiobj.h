// The workspace side of every GUI object: the object table, the object blocks with their
// packed records, the property blocks, the Root object, the binding of objects and namespaces,
// and the walks over the object tree. Everything later in the GUI framework names an object by
// the index this module hands out.
//
// GuiObjectTable (RootTable slot 2): a nested vector of 6 items: 1 the running thread's event
// queue, 3 the staged event bindings, 4 the object-reference table, 5 the object vector (slot i
// holds the object block of index i, or 0), 6 the rebuild list. Index 0 never names an object;
// index 1 is always the Root. The vector starts with 10 slots, grows by 10 while it is shorter
// than 1,000 slots and by an eighth of its length above (growth by 10 alone made 10^5 objects
// cost 5*10^8 slot moves), and is trimmed back under memory pressure, never below 10.
//
// Object block (type 0x5085: kind 5, class 5, subtype 8), words from 0: 3 next sibling, 4 the
// number n of pointer words, then n words from word 5 (5 previous sibling, 6 bound namespace
// (the space's own NsRef), 7 parent, 8 property block, 9 first child, 10 event bindings, then
// the class's own), then the packed GuiObjectRecord in the block's last words. Every link word
// holds a counted reference: the vector's slot, the parent's first-child word or the previous
// sibling's next word, the next sibling's previous word and each child's parent word all count
// the block they hold. The tree links thus form cycles; the heap walks skip them
// (gui_mark_object_links) and the cycle collector releases the objects whose namespace no root
// reaches.
//
// Property block (type 0x50E5: subtype 14): six pointer words (the first holds the object's
// property-value vector of 9 items, whose first item is a 6-item vector: 1 the extra-value
// vector, 3 the owner thread item), then a raw area: 8 words for the classes with coordinate
// ranges (XRange and YRange as four doubles at bytes 88-119), 12 more for Form, MDIClient,
// ToolBar, StatusBar, TabBar and SubForm.
//
// Records (packed, byte offsets): 0 kind, 1 class, 2-5 flags, 6 style, 7-10 own index; windows
// (kinds 0, 1, 38, 40, 59, 88) then have the window head (GREC_COORD ... GREC_OPTIONS) and a
// class tail from byte 70; other kinds keep their fields from byte 11.
//
// Windows are qwin handles (64-bit). Until the window layer lands, this module reaches windows
// only through GuiWindowHooks, which the window layer fills; with the hooks unset every window
// query answers "none".
//
// This is the one header of the gui_ module. GuiWindowHooks asks of the window layer: the parent,
// the child style, focus, child and hidden windows, destroy, hide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

const int RT_GUI_OBJECTS = 2;             // RootTable slot: the GuiObjectTable
const int GUI_TABLE_ITEMS = 6;
// Items (from 0) of the table.
const int GUI_TABLE_EVENTS = 0, GUI_TABLE_STAGED = 2, GUI_TABLE_REFS = 3, GUI_TABLE_OBJECTS = 4,
          GUI_TABLE_REBUILD = 5;
const int GUI_VECTOR_START = 10;          // slots of a new object vector, and the trimming floor
const int GUI_CLASSES = 91;               // class numbers 0-90
const int GUI_ROOT = 1;                   // the Root's index

const Word GUI_OBJECT_TYPE = 0x5085, GUI_CLASS_BLOCK_TYPE = 0x50E5;

// Words of an object block.
const int GOB_NEXT = 3, GOB_SLOTS = 4, GOB_PREV = 5, GOB_SPACE = 6, GOB_PARENT = 7,
          GOB_CLASS_BLOCK = 8, GOB_FIRST_CHILD = 9, GOB_BINDINGS = 10;
// Bytes of a record: the head of every kind.
const int GREC_KIND = 0, GREC_CLASS = 1, GREC_FLAGS = 2, GREC_STYLE = 6, GREC_INDEX = 7,
          GREC_HEAD = 11;
// The window head.
const int GREC_COORD = 11, GREC_POSN = 12, GREC_SIZE = 20, GREC_ATTACH = 28, GREC_VSCROLL = 32,
          GREC_HSCROLL = 36, GREC_JUSTIFY = 40, GREC_ALIGN = 41, GREC_AUX = 42, GREC_HWND = 50,
          GREC_BCOL = 58, GREC_FCOL = 62, GREC_OPTIONS = 66, GREC_TAIL = 70;
// OCX and .NET controls: the asked class, and the hosted control (an OCXControl's control state).
const int GREC_HOSTED_CLASS = GREC_TAIL, GREC_HOSTED_REF = GREC_TAIL + 4;
const int GREC_ROOT_INTERVAL = GREC_ATTACH;  // the Root keeps its interval where others Attach
const int GREC_OS_HANDLE = GREC_HEAD;         // the handle of the kinds that are no windows
const int GREC_TAB_NUMBER = GREC_HEAD;        // TabButton: the place its tab was inserted at
const int GREC_COM_POINTER = GREC_HEAD + 4;   // OCXClass and OLEClient: the interface
const int GREC_METAFILE_HANDLE = GREC_HEAD + 12;  // a Metafile's, after twelve bytes of recording state
// A Metafile's recorded width and height (hundredths of a millimetre), grown by what is drawn into it.
const int GREC_METAFILE_WIDTH = 39, GREC_METAFILE_HEIGHT = 43;
// Words of a property block: its slots, the first raw word (the coordinate ranges).
const int GCB_SLOTS = 6, GCB_PROPERTIES = 5, GCB_RAW = 11;
const int GCB_PIXEL_CACHE = 10;           // a drawn object's values converted to pixels
const int GCB_RANGES_BYTE = 88;           // four doubles: XRange, YRange
const int GUI_PROPERTY_ITEMS = 9, GUI_PROPERTY_FIRST_ITEMS = 6, GUI_CLASS_VALUE_ITEMS = 19;
const int GUI_EXTRA_ITEMS = 6;            // the extra-value vector
const int GUI_THREAD_ITEM = 2;            // item (from 0) of the first property item: the owner

// Record kinds that are not class numbers.
const int GK_ROOT = 0, GK_WINDOW = 1, GK_GRAPHIC = 3, GK_STATUSFIELD = 38, GK_TABBTN = 40,
          GK_OCXCONTROL = 59, GK_VBXCONTROL = 60, GK_NETCONTROL = 88;
// Class numbers the framework itself tests.
enum GuiClassNumber {
    GC_ROOT = 0, GC_FORM = 1, GC_BUTTON = 2, GC_EDIT = 4, GC_MENUBAR = 6, GC_MENU = 7,
    GC_MENUITEM = 8, GC_SEPARATOR = 9, GC_LIST = 10, GC_GROUP = 11, GC_COMBO = 13, GC_MSGBOX = 15,
    GC_FILEBOX = 17, GC_CLIPBOARD = 29, GC_LOCATOR = 30, GC_TIMER = 31, GC_METAFILE = 32,
    GC_MDICLIENT = 35, GC_TOOLBAR = 36, GC_STATUSBAR = 37, GC_TABBAR = 41, GC_SESSION = 42,
    GC_GRID = 43, GC_SUBFORM = 44, GC_NAMESPACE = 45, GC_RICHEDIT = 47, GC_PROPERTYSHEET = 55,
    GC_PROPERTYPAGE = 56, GC_SPINNER = 57, GC_OCXCLASS = 58, GC_OCXCONTROL = 59, GC_OLESERVER = 61,
    GC_OLECLIENT = 62, GC_TCPSOCKET = 64, GC_TOOLBUTTON = 68, GC_TABCONTROL = 70,
    GC_TABBUTTON = 71, GC_ACTIVEXCONTAINER = 74, GC_ACTIVEXCONTROL = 75, GC_COOLBAND = 76, GC_COMBOEX = 79,
    GC_BROWSEBOX = 80, GC_NETCLIENT = 83, GC_NETTYPE = 84, GC_NETCONTROL = 88,
    GC_STATIC = 3, GC_SCROLL = 12, GC_SM = 14, GC_FONT = 16, GC_PRINTER = 24, GC_BITMAP = 25, GC_ICON = 26,
    GC_CURSOR = 27,
    GC_STATUSFIELD = 38, GC_TABBTN = 40, GC_TRACKBAR = 46, GC_DRAGLIST = 48, GC_PROGRESSBAR = 49,
    GC_TREEVIEW = 50, GC_IMAGELIST = 54, GC_COOLBAR = 66, GC_TOOLCONTROL = 67,
    GC_DATETIMEPICKER = 78, GC_BUTTONEDIT = 89, GC_LABEL = 5, GC_LISTVIEW = 51, GC_UPDOWN = 52,
    GC_MMCONTROL = 53, GC_CALENDAR = 77, GC_HTMLRENDERER = 90, GC_SPLITTER = 65, GC_SESSIONSTATUS = 85,
};
const int GUI_STYLE_RADIO = 3;            // a Button's style: radio button

// Record flag bits.
const uint32_t GF_ACTIVE = 0x10, GF_VISIBLE = 0x40, GF_DEFAULT = 0x180, GF_CANCEL = 0x200,
               GF_MINBUTTON = 0x400, GF_REACHABLE = 0x2000, GF_DISABLED = 0x4000, GF_STATE = 0x30000,
               GF_INTERVAL_SET = 0x40000, GF_EDGE = 0x1E00000, GF_TRANSLATE = 0x30000000,
               GF_ACCEPT_FILES = 0x40000000;
const int GF_STATE_SHIFT = 16, GF_EDGE_SHIFT = 21, GF_TRANSLATE_SHIFT = 28;
const uint32_t GF_TAB_STOP = GF_ACTIVE | GF_VISIBLE | GF_REACHABLE;
const int32_t GUI_NOT_GIVEN = 32765;      // Posn, Size and position values not given
const int32_t GUI_ROOT_INTERVAL = 200;    // milliseconds between pumps, the Root's default

// ---- The class tables ----

// One class: the record kind its objects get, its pointer-word count, the record's byte length
// when it differs from its kind's (window classes with longer tails; 0 otherwise), and the words
// of its property block's raw area.
struct GuiClassRow {
    uint8_t kind;
    uint8_t slots;
    uint8_t record_bytes;
    uint8_t raw_words;
};
extern const GuiClassRow GuiClassTable[GUI_CLASSES];
// The 91 class names by class number, ended by a null entry.
extern const char16_t *const GuiClassNameTable[GUI_CLASSES + 1];

// The length in words of the record of a kind and class (its byte length rounded up to whole
// words): 13 for windows, 9 by default, 28 for kind 59.
int gui_class_group(int kind, int cls);
// Whether objects of a class keep coordinate ranges in their property block.
bool gui_class_has_ranges(int cls);
// The class number of a name (exact case), or -1; gui_class_lookup (vocab.h) ignores case.
int gui_class_number_of(const char16_t *name, size_t length);
// Writes the type name of an object block (NUL-terminated, what fits of capacity units) and
// answers its length: the class name; "OCXControl" for an OCX object, "BaseType:System.Object"
// for a .NET type or control, "Unrecognised object type" above class 90, and "Namespace" for
// anything that is no object block.
size_t gui_class_name_of(Word *object, char16_t *buffer, size_t capacity);

// The properties the framework asks a class about (rows of the property-class matrix).
enum GuiProperty {
    GP_FONT, GP_ITEMS, GP_XRANGE, GP_ACCELERATOR, GP_DOCKABLE, GP_CAPTION, GP_TEXT, GP_VALUE,
    GP_SELTEXT, GP_SELITEMS, GP_ICON, GP_CURSOR, GP_COUNT
};
// Whether a class has a property of that name (at any of its numbers) in the property-by-class
// matrix (vocab.h).
bool gui_class_has_property(int property, int cls);
// Whether a child of a kind and class may be made under an object (0: a plain space, which owns
// as a NameSpace does), by the ownership matrix (vocab.h).
bool gui_child_allowed(Word parent, int kind, int cls);

// The routines that make and end the operating-system side of an object, by class (the tables
// and their one dispatch, gui_class_create and gui_class_destroy: gui/create/). A creator takes
// the fresh flag (1 from ⎕WC and ⎕WS, 0 when an existing object is rebuilt) and answers the
// index (or 1) when the object was made, 0 when not.
typedef int (*GuiClassCreateFn)(Word index, int fresh);
typedef void (*GuiClassDestroyFn)(Word index);
extern const GuiClassCreateFn GuiClassCreateTable[GUI_CLASSES];
extern const GuiClassDestroyFn GuiClassDestroyTable[GUI_CLASSES];

// ---- Windows ----

// What this module asks of the window layer; each hook may be null (no window layer: the
// query answers none, the action does nothing).
struct GuiWindowHooks {
    uint64_t (*parent)(uint64_t window);              // parent window, 0 for a top-level one
    int (*is_child)(uint64_t window);                 // the window has the child style
    uint64_t (*focus)();                              // the window with the keyboard focus
    uint64_t (*create_child)(uint64_t parent, Word index);  // a plain child window
    uint64_t (*create_hidden_top)(const char16_t *class_name);  // a hidden top-level window
    void (*destroy)(uint64_t window);
    void (*hide)(uint64_t window);
};
extern GuiWindowHooks gui_window_hooks;

// The hidden main window of the GUI, whose handle the Root record holds: made on first use
// through the window layer with the class name "QuorvaParent" and the instance; 0 without a
// window layer.
uint64_t hidden_parent_window();
// Forgets the hidden main window (the window layer was reset): the next use makes a new one.
void gui_main_window_forget();

// ---- Blocks and records ----

// A new record block (kind 5, class 5) of words words: count 1, the type word's subtype, the slot
// count in word 4, the rest zero. May compact.
Word *gui_block_new(Word words, Word type, Word slots);
// A new object block for a kind and class (0-90): count 1, every word 0 but the record's kind
// and class. May compact.
Word *gui_object_block_new(int kind, int cls);
// A new property block for a class: count 1, six empty pointer words, the raw area zeroed.
Word *gui_class_block_new(int cls);
// For the OLE, ActiveX, OCX and .NET objects: when the property-value vector (under the property
// block) has no class-value vector in its sixth item, makes a 19-item one there and moves the
// block's class words into it. slot holds the block (it may move: allocation).
void gui_block_move_slots(Word *slot);
// Gives the block in slot a property block with its property-value vector (9 items, the first
// a 6-item vector). slot holds the block (it may move).
void gui_attach_property_block(Word *slot, int cls);
// The cell of a class word (an object block word from 11) of an object: the block's own word, or
// for the classes that keep their class values under the property block the item it moved to;
// null when the object has no such word.
Word *gui_class_word(Word index, int word);

// A used block that is an object block whose slot count and record fit its length.
bool gui_is_object_block(const Word *p);
inline uint8_t *gui_record_of(Word *block) {
    return reinterpret_cast<uint8_t *>(block + 5 + block[GOB_SLOTS]);
}
inline Word gui_record_bytes(const Word *block) {
    return 8 * (ws_block_words(block) - 5 - block[GOB_SLOTS]);
}
// The block of a record (the inverse of gui_record_of).
Word *gui_block_of_record(uint8_t *record);
// Packed fields.
uint32_t gui_rec_u32(const uint8_t *record, int offset);
void gui_rec_set_u32(uint8_t *record, int offset, uint32_t value);
uint64_t gui_rec_u64(const uint8_t *record, int offset);
void gui_rec_set_u64(uint8_t *record, int offset, uint64_t value);
float gui_rec_float(const uint8_t *record, int offset);
void gui_rec_set_float(uint8_t *record, int offset, float value);
inline uint32_t gui_rec_flags(const uint8_t *r) { return gui_rec_u32(r, GREC_FLAGS); }
inline int32_t gui_rec_index(const uint8_t *r) { return (int32_t)gui_rec_u32(r, GREC_INDEX); }
// Whether a record kind has the window head.
bool gui_kind_is_window(int kind);

// ---- The table ----

// The table's object vector, or null when there is no table.
Word *gui_object_vector();
// The number of slots of the object vector (0 without one).
Word gui_object_vector_length();
// The vector's slot of an index (1 to the length), or null.
Word *gui_object_slot(Word index);
// The object block of a live index, or null (index 0, beyond the vector, free, no table).
Word *gui_object_block(Word index);
// A new table in RootTable slot 2 (the old one released): six empty items, the fifth an
// object vector of 10 empty slots; the allocation hint becomes 1.
void gui_object_table_new();
// The allocation hint (1 after a new table and after trimming).
Word gui_object_hint();
// Registers the block held in slot: the first free slot from the hint (then from 1, then in new
// slots) receives it, counted. A block already held by a slot gives that index when its own
// index says so, system error 132 when it does not. Answers the index, which becomes the hint.
Word gui_object_register(Word *slot);
// Stores the block in the first free slot of first..last (counted); answers its index or 0.
Word gui_object_slot_claim(Word *block, Word first, Word last);
// Grows the vector by n slots (allocated before anything moves); answers the first new index.
Word gui_object_vector_grow(Word n);
// Ensures at least n free slots, growing by the shortfall.
void gui_object_vector_reserve(Word n);
// Releases the slot of an index (index 0 and indices beyond the vector do nothing).
void gui_object_clear_slot(Word index);
// Releases every slot from index 2 that holds the block.
void gui_object_forget_block(Word *block);
// The record of a live index; system error 123 (the process error number set to the index)
// for any other.
uint8_t *gui_object_get(Word index);
// The record of a live index, or null.
uint8_t *gui_object_find(Word index);
// As gui_object_find, and null when there is no table or vector (safe before start-up).
uint8_t *gui_object_find_checked(Word index);
// The class number of the object at an index; -1 when there is none.
inline int gui_object_class(Word index) {
    uint8_t *r = gui_object_find(index);
    return r ? r[GREC_CLASS] : -1;
}
inline uint8_t *gui_object_record_of_block(Word *block) { return gui_record_of(block); }
// Whether the slot of the record's own index holds its block.
bool gui_record_is_live(uint8_t *record);
// The index of a block registered at its own index, else 0.
Word gui_block_index(Word *block);

// Makes an object: the block and its property block, the class words moved (OCX, OLE, .NET),
// then with parent 0 the block is left in register 4 and 0 answered; otherwise the name is
// bound (name null or empty: none) and the block registered and linked as the last child of the
// parent (parent -1: the Root, linked nowhere). Kinds 59 and 60 make the class equal to the kind
// and keep the asked class in the record's tail. Answers the index.
Word gui_object_create(const char16_t *name, int kind, int cls, Word parent);
// Links the registered object as the last child of a parent: every link counted.
void gui_link_last_child(Word index, Word parent);
// Unlinks an object from its parent and siblings (the links released).
void gui_unlink_object(Word index);
// Destroys an object and its subtree, children first: the class's destroyer, the object
// unlinked, its namespace unbound, its event queue entries left to the queue's owner, its slot
// released.
void gui_destroy_object(Word index);

// The extra-value vector: item position (0-5) or null; storing makes the vector when missing
// (the property-value vector must exist).
Word gui_object_extra_get(Word index, int position);
Word gui_object_extra_set(Word index, int position, Word value);
void gui_object_extra_ensure(Word index);

// 1 when the object's block is in its parent's chain of children.
int gui_is_linked_child(Word index);
// Calls fn(child, arg) for each child, first first, until it answers non-zero; answers that
// value or 0. The callback must not remove the child it is given.
typedef Word (*GuiChildFn)(Word child, void *arg);
Word gui_find_child(Word index, GuiChildFn fn, void *arg);
// Calls fn(child, arg, block) in sibling order, the next sibling read before each call so that
// the callback may destroy its child; stops when fn answers 0, at a child index past the vector
// or free, or when the parent has gone. Answers 1 when every child was visited.
typedef int (*GuiChildVisitFn)(Word child, void *arg, Word *block);
int gui_for_each_child(Word index, GuiChildVisitFn fn, void *arg);
// Calls fn(index, arg) for every live index from 1 to the vector's length read at the start;
// answers the first index whose call answers non-zero, else 0.
typedef int (*GuiObjectFn)(Word index, void *arg);
Word gui_find_object(GuiObjectFn fn, void *arg);
// Calls fn(index, arg) for every live index while the index does not pass the vector's current
// length; stops when fn answers 0. Answers 1 exactly when the walk stopped on the last slot.
int gui_for_each_object(GuiObjectFn fn, void *arg);

// Trims the empty tail of the vector (never below 10 slots, the hint back to 1) under memory
// pressure; works only on the workspace heap and not nested. Answers 1 when it trimmed.
Word gui_object_table_reclaim();
// Start-up and reset: the old table's queue released and its objects destroyed, a new table
// and Root (gui_root_init with the main window).
void gui_object_table_reset();
// Set while the workspace is cleared and its objects go before the table does: nothing is
// measured or drawn meanwhile.
extern bool gui_teardown_flag;
void gui_destroy_all_objects();

// The heap walks: bit 1 on the stored pointer of each non-null link word (next, previous,
// parent, first child); the second also the bound namespace and, for an OLEClient, the 15th
// and 16th words.
void gui_mark_object_links(Word *block);
void gui_mark_object_links_all(Word *block);
// The references the object table and the tree's links hold on the block of an OLE client
// object made for a call's result (it has no name but its space, and goes with it); 0 for any
// other object.
Word gui_references_for_space(Word *block);
// The cycle collector's mark: the Root and the objects that no namespace names (nothing else
// could reach them) live on with what they reach (keep is the collector's walk from a block).
// Objects held from outside the workspace (their index given to gui_object_hold) are kept too.
void gui_keep_unnamed(bool (*marked)(const Word *), void (*keep)(Word *));
// The mark does not follow the object-reference table either: a class object (OCXClass or
// Class) that an instance still reached refers to lives on with what it reaches.
void gui_keep_used_classes(bool (*marked)(const Word *), void (*keep)(Word *));
// An object that no namespace of the workspace names, held (hold) or let go (release) by code
// that keeps its index: the cycle collector keeps it with what it reaches while it is held.
void gui_object_hold(Word index);
void gui_object_release(Word index);
bool gui_object_held(Word index);
// The collector's step before that: an OLE object (OLEClient, OCX class or hosted control)
// whose namespace no root reaches lives on with its topmost unreached ancestor's subtree and
// what they reach, and that ancestor's destroy is deferred, so that the partner's objects are
// released as when it is expunged; a later collection frees the blocks.
void gui_finalise_unreached(bool (*marked)(const Word *), void (*keep)(Word *));
// The collector's step between mark and sweep: the objects whose namespace no root reaches are
// cut out of the live tree and their slots emptied (in the object-reference table too); they
// stay marked and the sweep frees them with their namespaces. Answers the number of objects released.
Word gui_collect_unreached(bool (*marked)(const Word *));
// Workspace check rule 139: every child of the Root is registered at its own index. Answers
// the first child block that is not, or null.
Word *gui_check_root_children();
// The layout code of an object block for the generic traversal: 10, 1546, 3082, 8202 or 8203.
int gui_record_layout_code(const Word *block);

// ---- Records ----

// The window or operating-system handle of an object by kind; 0 for no object.
uint64_t gui_object_hwnd(Word index);
// The place of the Coord byte by kind, or null for kinds without one.
uint8_t *gui_coord_field(Word index);
// After the operating-system side has gone: the handle fields zeroed by kind.
void gui_clear_record_handles(Word index);
// The Root record set up: kind 0, class byte 1, own index 1, the main window, flags Active,
// reachable, EdgeStyle 1, Translate 1, Coord Prop, Posn 0 0, Size 100 100, PropertyExposeRoot
// in the VScroll field, the user range 0-100, the interval 200 handed to set_pump_interval
// (set only while flag bit 18 is clear).
void gui_root_init(uint64_t main_window);
// A fresh Root slot (and a table when there is none), then gui_root_init.
void gui_root_reset();
// The Translate setting (flag bits 28-29), the parent's while it reads 2; 1 at the Root or for
// an index not live.
int gui_inherited_mode(Word index);
// The APL thread that owns the object's events, 0 when unset; the setter (0 clears).
int32_t gui_object_thread(Word index);
void gui_set_object_thread(Word index, int32_t thread);
bool gui_is_net_type(Word index);
// Whether the record is an OLEServer's, or an ActiveXControl window's, whose server runs (bit 0
// of its server state flags).
bool gui_server_running(const uint8_t *record);

// ---- Objects and namespaces ----

// Binds a space and an object both ways (each word counted, the old one released).
void gui_bind_space_object(Word *space, Word *block);
// Binds the block in register 4 to the name in the current space (the name becomes a
// namespace; ⎕-names take the session object) and registers it; answers the index.
Word gui_object_bind_name(const char16_t *name, Word parent);
// An unnamed object under a parent (0: none) with an unnamed space made under the parent's.
Word gui_object_create_child(int kind, int cls, Word parent);
// The space is freed or rebound: the GUI objects bound to it are destroyed and its GUI-object
// word released.
void gui_space_unbind_object(Word *space);
// The object's bound space made current (nothing current when it has none).
void gui_enter_object_space(Word index);
// The space's own GUI object's index, or 0.
Word gui_space_object(Word *space);
// Whether a copy of the space takes a copy of its GUI object: for a class only a .NET type's (a
// class built on a GUI class has its objects made by its instances).
bool gui_copies_with_space(const Word *space);
// From the space outwards, the first space that is a GUI object: its index; 1 when none is.
Word gui_index_of_space(Word *space);
Word gui_current_space_object();
// Index of a value standing for a space: 1 for null, 0 for a space without an object.
Word gui_index_of_ref(Word value);
Word gui_index_of_symbol(Word *symbol);
Word gui_index_of_name(const char16_t *name, size_t length);
Word gui_index_of_value_name(Word array);
// "." or "#" 1, a name its object, a space its object, anything else 0.
Word gui_index_of_value(Word value);
// With no left argument, ⎕WC, ⎕WS and ⎕WG act on the current space: its name goes there.
void gui_left_default_current();
// Every object from index 2 owned by the running thread that is a Form or PropertySheet
// window, or a Menu, MsgBox, FileBox, Clipboard, Locator, Timer or BrowseBox under the Root.
void gui_for_each_thread_object(GuiObjectFn fn, void *arg);
// Gives every object of one thread to another (0 clears); answers how many moved.
Word gui_move_thread_objects(int32_t from, int32_t to);
// Whether a space tree may move under object a: -1 no GUI object in it, 0 no, 1 yes.
int gui_space_tree_fits(Word a, Word space, int depth);
// Runs the text refresh over the objects inside the space.
void gui_apply_to_space_objects(Word *space);
Word gui_refresh_object_text(Word index);
void gui_refresh_all_text();
// A space being freed: its GUI object destroyed and its GUI-object word released.
void gui_detach_space(Word *space);
// SYNTAX ERROR ("pock_opt") when the name in Larg exists with a class other than 0 or 9.
void gui_name_check_left();

// ---- Walks ----

Word gui_parent_index(Word index);
uint8_t *gui_parent_record(uint8_t *record);
int gui_parent_class(uint8_t *record);
int gui_parent_record_kind(uint8_t *record);
uint64_t gui_parent_window(uint8_t *record);
Word gui_first_child(Word index);
Word gui_last_child(Word index);
Word gui_next_sibling(Word index, int radio);
Word gui_prev_sibling(Word index, int radio);
int gui_is_self_or_ancestor(Word a, Word index);
int gui_is_inside(Word outer, Word inner);
uint8_t *gui_top_level_record(uint8_t *record);
Word gui_window_ancestor(Word index);
Word gui_enclosing_form(Word index);
uint8_t *gui_container_data(Word index);
Word gui_top_form_index(Word index);
Word gui_bar_host(Word index);
Word gui_property_page_of(Word index);
uint8_t *gui_menubar_ancestor(uint8_t *record);
int gui_in_menu(Word index);
Word gui_mdi_client_above(Word index);
Word gui_mdi_client_child(Word index);
Word gui_toolbar_child(Word index);
Word gui_first_active_window(Word index);
Word gui_visible_menubar(Word index);
Word gui_find_flagged_button(Word form, int mask);
Word gui_next_tab_stop(Word index);
Word gui_prev_tab_stop(Word index);
int gui_is_combo_ex(Word index);
// Climbing from a window through its parents while it is a child window, the first that
// carries an object under key 1: the object's index (0 when a top-level window without one is
// reached); the _or form answers the fallback instead of 0.
Word gui_find_window_object(uint64_t window);
Word gui_window_object_or(uint64_t window, Word fallback);
Word gui_focus_object();
int gui_parent_is_mdi_client(uint64_t window);
// The object of the current GUI window when live, else the current space's object when live,
// else 0.
Word gui_current_object_index();
extern uint64_t gui_current_window;       // the window whose message is being handled, or 0
// Copies the name of the object's space (capacity - 1 units at most) and a 0; answers its
// length.
size_t gui_object_name(Word index, char16_t *buffer, size_t capacity);

// The ambient colour an object takes by default (gui_default_colour) is com/server/ambient.h's.
uint8_t *gui_default_colour(const uint8_t *record, int foreground);

// The served object's record of an OLEServer or ActiveXControl (null for none or another
// class), and its setter (does nothing for another class).
struct ComServerRecord;
ComServerRecord *gui_server_record(Word index);
void gui_set_server_record(Word index, ComServerRecord *record);
// Sets or clears the running bit of an OLEServer's or ActiveXControl's server state: a running
// server is not destroyed when its name goes (its clients hold it).
void gui_set_server_running(Word index, bool running);

// The workspace explorer's "MetaData" node kind: the .NET metadata loaded into the interpreter,
// laid out as a tree of loaded files, modules, namespaces, classes and enumerations with the
// members of each class.
//
// The metadata is a list of MetaNode records (kind 5, class 5, subtype 0x3A) from RootTable slot
// 44, newest file first. Each node: word 3 the next sibling, word 4 its slot count, then the
// slots name, first list, second list and, for a class, its base class (a name), properties,
// events and constructors. By level: a file's first list holds its modules, a module's its
// namespaces, a namespace's its classes (first) and enumerations (second), a class's its
// methods (first) and fields (second), an enumeration's second list its members. The bridge's
// description fills it through meta_add_child (the tests as a bridge would).
//
// Tree items carry a 16-byte record whose first word is the item's code (512 to 767) and whose
// second word is 0 while the record is free.
//
// Routines: meta_add_child, meta_add_member, meta_find_file, meta_remove_file, meta_loaded_files;
// the node kind's handlers meta_path_separator, meta_expand, meta_add_root, meta_fill,
// meta_context_menu, meta_command, meta_run_record, meta_refresh; meta_item_code; the bridge
// hooks meta_bridge_choose and meta_bridge_load.
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"
#include "host/window/user.h"
#include "ide/explorer/wstree.h"
#include "memory/ws.h"

const int RT_META_FILES = 44;  // RootTable slot: the loaded metadata files
const int META_SUBTYPE = 0x3A;

// Tree-node codes.
enum MetaCode {
    META_ROOT = 512, META_LOADED = 513, META_FILE = 514, META_MODULES = 515, META_MODULE = 516,
    META_CLASSES = 517, META_CLASS = 518, META_NAMESPACES = 519, META_NAMESPACE = 520, META_ENUMS = 521,
    META_ENUM = 522, META_METHODS = 523, META_METHOD = 524, META_CONSTRUCTORS = 525, META_CONSTRUCTOR = 526,
    META_MEMBERS = 527, META_MEMBER = 528, META_FIELDS = 529, META_FIELD = 530, META_PROPERTIES = 531,
    META_PROPERTY = 532, META_EVENTS = 533, META_EVENT = 534, META_BASE = 535, META_LAST = 767,
};
// The lists of a node (slot numbers from word 5).
enum MetaSlot {
    META_S_NAME = 0, META_S_FIRST = 1, META_S_SECOND = 2, META_S_BASE = 3, META_S_PROPERTIES = 4,
    META_S_EVENTS = 5, META_S_CONSTRUCTORS = 6,
};
const int META_COMMAND_CHOOSE = 256, META_COMMAND_REMOVE = 257;

// The child of parent (0: the list of loaded files) named name (a character array; none gives
// "[Unnamed]") in the list of the slot (first list by default), found by its characters
// whatever their widths, else prepended. A class is made with its further slots. Answers the
// node (held by its list).
Word meta_add_child(Word parent, Word name, int slot = META_S_FIRST, bool is_class = false);
// A class's base class name (its slot set).
void meta_set_base(Word cls, Word name);
// The loaded file of that name, or 0.
Word meta_find_file(const char16_t *name);
// Takes a loaded file off the list (released with its contents); false when it is not there.
bool meta_remove_file(Word file);
// The first loaded file (the newest), 0 when none.
Word meta_loaded_files();

// ---- The node kind ----

// The character that joins item texts into a node's path ("/").
int meta_path_separator();
// Expanding an item: for "Loaded Metadata" its files brought up to date; 0.
int meta_expand(QwHwnd tree, QwTreeItem item, int code);
// Inserts (or updates) the root item "MetaData" after the last root item; answers it.
QwTreeItem meta_add_root(QwHwnd tree);
// Fills the children of an item by its code.
void meta_fill(QwHwnd tree, QwTreeItem item);
// The popup menu "MetaViewPopup" of the resource library at (x, y) on the screen, its command
// given to meta_command; nothing without the library.
void meta_context_menu(QwHwnd tree, QwTreeItem item, int32_t x, int32_t y);
// A command of the popup menu on an item: 256 on the root asks the bridge to choose metadata,
// 257 on a loaded file removes it; then the root is refreshed.
void meta_command(QwHwnd tree, QwTreeItem item, int command);
// Calls the record's own routine with two zero arguments.
struct MetaRunRecord {
    void (*routine)(int64_t, int64_t);
};
void meta_run_record(const MetaRunRecord *record);
// Re-fills every root item of the kind in the tree.
void meta_refresh(QwHwnd tree);
// The code of a tree item (0 for an item of another kind).
int meta_item_code(QwHwnd tree, QwTreeItem item);

// The node-kind record the explorer registers.
struct ExplorerNodeKind {
    int first_code, last_code;
    int (*path_separator)();
    int (*expand)(QwHwnd, QwTreeItem, int);
    QwTreeItem (*add_root)(QwHwnd);
    void (*fill)(QwHwnd, QwTreeItem);
    void (*context_menu)(QwHwnd, QwTreeItem, int32_t, int32_t);
    void (*run)(const MetaRunRecord *);
    void (*refresh)(QwHwnd);
};
extern const ExplorerNodeKind MetaNodeKind;

// The kind as a provider of the workspace explorer's tree (items 512 to 767): the root
// "MetaData" after the last root item, an item filled when it expands, its refresh and its
// context menu. The items keep the kind's own records (the tree frees only blocks it made).
extern const TreeProvider MetaExplorerHandler;

// The bridge's services: choosing metadata to load (256) and loading the metadata that
// defines a name (1 when it loaded some); null while no bridge describes metadata.
extern int (*meta_bridge_choose)();
extern int (*meta_bridge_load)(const char16_t *name);

// The object list: a report-style list view of workspace objects with eight columns, four view
// modes and column sorting, shared by the explorer's list container and the Find Objects window.
//
// The list is a child of a container that knows which namespace it shows: the container answers
// WSM_ITEM_FULLNAME (an item's full name) and WSM_LOCATION (its namespace path), and gives the
// texts of the other columns on demand (LVN_GETDISPINFOW) through objlist_fill_cell. An item's
// label is the object's leaf name, its image the class image of its symbol, its lParam a sort key.
//
// Sort flags: bit 0 compare case-sensitively, bit 1 descending, bit 2 run under the explorer guard
// in global scope.
//
// Routines: the column and view tables (ObjListColumnTable, ObjListViewTable,
// objlist_sort_id_of_column, objlist_column_of_sort_id); objlist_insert_columns, objlist_insert_item,
// objlist_fill_cell; views (objlist_set_view, objlist_reset_texts, objlist_save_mode,
// objlist_load_mode); sorting (objlist_sort, objlist_set_sort_arrow, objlist_sort_and_mark,
// objlist_insert_pos_key, objlist_insert_pos_text, objlist_insert_pos_of_text); items
// (objlist_for_each_item, the callbacks objlist_key_size, objlist_key_saved_time,
// objlist_select_if_class; objlist_select_all, objlist_invert_selection, objlist_selected_count,
// objlist_selected_bytes, objlist_selected_names, objlist_item_fullname, objlist_item_symbol);
// the Columns submenu (objlist_columns_menu, objlist_toggle_column); objlist_save_columns.
#pragma once

#include <cstdint>

#include "host/controls/comctl.h"
#include "host/window/user.h"
#include "memory/ws.h"

const uint32_t WSM_ITEM_FULLNAME = WM_USER + 300, WSM_LOCATION = WM_USER + 301;
// The record both container messages point to.
struct ObjListNameRequest {
    int32_t item;
    char16_t *buffer;
    int32_t length;
};

const int OBJLIST_COLUMNS = 8;
enum ObjListColumnIndex {
    OBJLIST_NAME = 0, OBJLIST_MESSAGE = 1, OBJLIST_LOCATION = 2, OBJLIST_TYPE = 3,
    OBJLIST_DESCRIPTION = 4, OBJLIST_SIZE = 5, OBJLIST_MODIFIED_ON = 6, OBJLIST_MODIFIED_BY = 7,
};
struct ObjListColumn {
    const char16_t *text;
    int32_t width;
    int32_t fmt;
    int32_t sort_id;
};
extern const ObjListColumn ObjListColumnTable[OBJLIST_COLUMNS];
// Sort commands 505-512 and column indexes by the table; -1 for anything else.
int objlist_sort_id_of_column(int column);
int objlist_column_of_sort_id(int sort_id);
const int OBJLIST_SORT_NAME = 505, OBJLIST_SORT_SIZE = 507, OBJLIST_SORT_TIME = 508;

// View commands, their list styles and the names stored under "\ListMode".
struct ObjListView {
    int32_t command;
    uint32_t style;
    const char16_t *name;
};
const int OBJLIST_VIEWS = 4;
extern const ObjListView ObjListViewTable[OBJLIST_VIEWS];
const int OBJLIST_VIEW_LARGE = 501, OBJLIST_VIEW_SMALL = 502, OBJLIST_VIEW_LIST = 503, OBJLIST_VIEW_REPORT = 504;

const uint32_t OBJLIST_CASE = 1, OBJLIST_DESCENDING = 2, OBJLIST_GUARDED = 4;


// The eight columns; in preview mode columns 1 and 2 get width 0 and no saved layout is read,
// otherwise the order and widths saved under the key are applied.
void objlist_insert_columns(QwHwnd list, const char16_t *key);
// The order and widths of the list's first count columns saved under the key
// (config_save_list_columns), and applied from it where saved (config_load_list_columns).
void objlist_save_columns(QwHwnd list, const char16_t *key, int count = OBJLIST_COLUMNS);
void objlist_load_columns(QwHwnd list, const char16_t *key, int count = OBJLIST_COLUMNS);
// An item for the symbol at index with the sort key; its index or -1.
int objlist_insert_item(QwHwnd list, Word *symbol, int index, int64_t key);
// The text and image the item asks for (mask LVIF_TEXT, LVIF_IMAGE) of the object named
// fullname, under the explorer guard with the scope.
void objlist_fill_cell(QwHwnd container, QwLvItem *item, const char16_t *fullname, int scope);

void objlist_set_view(QwHwnd list, int command, int reset);
// Every sub-item text (1-7) of every item becomes LPSTR_TEXTCALLBACKW, last item first.
void objlist_reset_texts(QwHwnd list);
void objlist_save_mode(const char16_t *key, int command);
int objlist_load_mode(const char16_t *key, int dflt);

void objlist_sort(QwHwnd list, int sort_command, uint32_t flags);
// The header arrow of the sort command's column: 0 up, 1 down, anything else none (the other
// columns lose theirs).
void objlist_set_sort_arrow(QwHwnd list, int sort_command, int direction);
void objlist_sort_and_mark(QwHwnd list, int sort_command, uint32_t flags);

// The item callback of objlist_for_each_item: (full name, item with LVIF_PARAM, user value);
// 1 stores the item back.
typedef int (*ObjListItemFn)(const char16_t *fullname, QwLvItem *item, int64_t user);
void objlist_for_each_item(QwHwnd list, ObjListItemFn fn, int64_t user);
int objlist_key_size(const char16_t *fullname, QwLvItem *item, int64_t user);
int objlist_key_saved_time(const char16_t *fullname, QwLvItem *item, int64_t user);
int objlist_select_if_class(const char16_t *fullname, QwLvItem *item, int64_t mask);

// The index at which a new name keeps the list sorted: by the key the callback gives it (0 at
// once when it declines; *out_key the key), after equal keys; by the texts of a column.
int objlist_insert_pos_key(QwHwnd list, ObjListItemFn key, const char16_t *name, uint32_t flags,
                           int64_t *out_key);
int objlist_insert_pos_text(QwHwnd list, int column, const char16_t *name, uint32_t flags);
// The same for a row whose cell of the column will hold text.
int objlist_insert_pos_of_text(QwHwnd list, int column, const char16_t *text, uint32_t flags);

void objlist_select_all(QwHwnd list, int select);
void objlist_invert_selection(QwHwnd list);
int objlist_selected_count(QwHwnd list);
// The value sizes of the selected names summed under the guard (0 when it cannot be entered;
// (uint64_t)-1, unknown, when the size of one of them is).
uint64_t objlist_selected_bytes(QwHwnd list, int scope);
// The selected full names, each ended by a NUL, then one more NUL, malloc'd (the caller frees
// it); *length (when given) the characters including both terminators. Null when nothing is
// selected or the block cannot be had.
char16_t *objlist_selected_names(QwHwnd list, int32_t *length);
// The periodic yield of long walks (every 32 names); the hook replaces it when set (tests).
extern void (*objlist_yield_hook)();
// The item's full name from the container (WSM_ITEM_FULLNAME); its length.
int objlist_item_fullname(QwHwnd list, int item, char16_t *buffer, int length);
// The symbol of that name, or null.
Word *objlist_item_symbol(QwHwnd list, int item);

// The Columns submenu: one item per column (first id + index, checked unless hidden) in report
// view, else "(none)".
void objlist_columns_menu(QwHwnd list, QwMenu menu, int first_id);
// A hidden column gets width 120, any other is hidden.
void objlist_toggle_column(QwHwnd list, int column);

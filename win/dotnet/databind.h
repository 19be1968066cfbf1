// Data binding: a variable of the workspace registered as a data source (I-beam 2015) for which
// the bridge makes a .NET object; .NET reads and changes the value through messages that
// databind_service carries out, and an assignment to the bound variable sends a change notice
// back. I-beam 2012 lists the bound values, I-beam 2014 removes binding.
//
// DataSourceTable: RootTable slot 62, a nested vector of references to DataSourceRecords (0 for
// a free slot); source n lives in item n-1; it grows by 20 items when full.
//
// DataSourceRecord: an indirect value (kind 10) of subtype 26, DSR_WORDS words: word 3 the bound
// value (what reading the variable gives), 4 the constant 1, 5 the number, 6 the id, 7 the kind,
// 8 the bound variable's symbol entry (counted, 0 for none), 9 the object's HandleScalar, 10 the
// item type's HandleScalar or 0, 11 the column specification or 0, 12 the parent's id.
//
// Errors name the source "databind"; a failure answered by slot 94 is signalled with its own
// number from "bridge".
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int DATABIND_SUBTYPE = 26;
const int RT_DATA_SOURCES = 62;
const int DATABIND_TABLE_STEP = 20;
enum DataSourceWord {
    DSR_VALUE = 3, DSR_ONE = 4, DSR_NUMBER = 5, DSR_ID = 6, DSR_KIND = 7, DSR_SYMBOL = 8,
    DSR_OBJECT = 9, DSR_ITEM_TYPE = 10, DSR_COLUMNS = 11, DSR_PARENT = 12, DSR_WORDS = 13,
};
enum DataSourceKind { DS_LIST = 0, DS_VALUE = 2, DS_OBJECT = 3, DS_TABLE = 5 };
enum DataBindingOp {
    DB_GET_ITEM = 0, DB_ADD_ITEM = 1, DB_REMOVE_ITEM = 2, DB_SET_ITEM = 3, DB_INDEX_OF = 4,
    DB_NEW_ROW_SPACE = 5, DB_GET_ROW = 6, DB_GET_AT_PATH = 8, DB_SET_AT_PATH = 9,
    DB_DELETE_ROW_AT_PATH = 10, DB_INSERT_ROW_AT_PATH = 11, DB_BIND_NAME = 12, DB_WRAP_OBJECT = 13,
};
enum DataBindingStatus { DBS_DONE = 0, DBS_UNKNOWN = -3, DBS_NOT_CONVERTIBLE = -4, DBS_APL_ERROR = -5 };

// The bridge's slots of data binding.
const int BRIDGE_DB_ARRAY = 70;    // nested vector, item type: a .NET array
const int BRIDGE_DB_WRAP = 93;     // object, value slot, 1
const int BRIDGE_DB_CREATE = 94;   // DataBindingMessage*: 0, or an APL error number
const int BRIDGE_DB_NOTIFY = 95;   // object, ChangeNotice*

const int DB_NAME_CHARS = 266;   // 265 characters and NUL
const int DB_FIELD_CHARS = 256;  // 255 characters and NUL

struct DataFieldEntry {
    char16_t name[DB_FIELD_CHARS];
    uint64_t type;
};
static_assert(sizeof(DataFieldEntry) == 520);

struct DataBindingMessage {
    uint64_t size;         // 672
    int32_t number;
    int32_t id;
    int32_t kind;
    int32_t zero20;
    uint64_t handle;       // creation: item type; operation: a type or object it needs
    uint64_t parent;       // the parent's object
    uint64_t notice_size;  // 608
    int32_t count;         // items of a list, rows of a table
    int32_t columns;
    int32_t index;         // row or item, -1 for none
    int32_t column;
    int32_t op;
    int32_t status;
    uint64_t zero72;
    int32_t *path;         // (row, column) pairs
    int32_t path_count;    // integers in the path
    int32_t zero92;
    uint64_t value;        // the .NET value the operation carries
    uint64_t answer;
    int32_t answer_flag;
    char16_t name[DB_NAME_CHARS];
    uint64_t field_count;
    DataFieldEntry *fields;
    uint64_t zero664;
};
static_assert(sizeof(DataBindingMessage) == 672);
static_assert(offsetof(DataBindingMessage, name) == 116);
static_assert(offsetof(DataBindingMessage, field_count) == 648);

struct ChangeNotice {
    uint64_t zero0;
    int32_t count;          // items of the new value's first axis
    uint8_t zero12[28];
    int32_t *indices;       // changed indices, or null
    int32_t index_count;
    uint8_t zero52[24];
    char16_t name[258];     // the bound variable's name
    int32_t append;         // 1: items were appended
    uint8_t zero596[12];
};
static_assert(sizeof(ChangeNotice) == 608);
static_assert(offsetof(ChangeNotice, indices) == 40 && offsetof(ChangeNotice, name) == 76);
static_assert(offsetof(ChangeNotice, append) == 592);

// I-beam 2015: Rarg a name, Larg an optional column specification or item type; Rslt the
// NetClient space of the data-source object.
void databind_create();
// I-beam 2014: a name unbinds that variable; any other value every binding. Rslt 1.
void databind_unbind();
// I-beam 2012: the bound values in number order.
void databind_list_values();
// Carries out one message from the bridge for the APL thread; the operation's answer.
int32_t databind_service(int32_t thread, DataBindingMessage *m);
// The assignment hook of subtype 26: the value in Rarg stored through the record.
void databind_assign(Word *record, int index);
// The release hook of subtype 26: 1 while the block stays.
int databind_release(Word *record);
// Sends a change notice for the variable to the object.
void databind_notify(Word *symbol, uint64_t object, const int32_t *indices, int32_t count, int append);
// The space of source number whose id matches (its bound namespace, or the bound matrix's
// variable's space); 0 otherwise.
Word databind_source_space(int32_t number, int32_t id);
// The record of source number with that id, or null.
Word *databind_record(int32_t number, int32_t id);
// Removes every binding.
void databind_clear_all();
// Tests: forgets the id counter's position.
extern int32_t databind_last_id;

enum DatabindLine {
    DBL_NAME_LONG = 190, DBL_SPEC_NAME_KIND = 267, DBL_SPEC_NAME_RANK = 268, DBL_SPEC_NAME_LENGTH = 272,
    DBL_SPEC_RANK = 368, DBL_SPEC_COLUMNS = 369, DBL_LIST_RANK = 486, DBL_REDEFINED = 736,
    DBL_NOT_BINDABLE = 750, DBL_NOT_FOUND = 775, DBL_NOT_ARRAY = 786, DBL_RANK = 789,
    DBL_NO_OBJECT = 811, DBL_INDEX_WIDE = 1444, DBL_MATRIX_RANK = 1470, DBL_MATRIX_COLUMNS = 1472,
    DBL_BRIDGE = 1346,
};
enum DatabindDetail {
    DBD_REDEFINED = 462, DBD_NAME_LONG = 463, DBD_RANK_CHANGED = 464, DBD_COLUMNS_CHANGED = 465,
    DBD_RANK = 466,
};

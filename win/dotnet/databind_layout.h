// The layouts data binding shares with the bridge library: the kinds, the operations and
// statuses of messages, the bridge's slots, and the records exchanged (DataBindingMessage,
// DataFieldEntry, ChangeNotice). Integers little-endian, handles NetRef pointers, text
// NUL-terminated UTF-16. Kept free of the interpreter's headers: the bridge library includes it.
#pragma once

#include <cstddef>
#include <cstdint>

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

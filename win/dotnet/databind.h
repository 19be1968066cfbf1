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
//
// Routines: databind_assign stores with the matrix checks and queues the change notice (appended
// items of ,← and ⍪←, the positions of an indexed or selective assignment, else none);
// pending_queue_databind puts a 0x5C45 record on the pending list that names/trigger.cpp drains
// through databind_drain_notice to databind_notify and slot 95; databind_release empties the
// record's slot and its children's. I-beams 2015 (databind_create: list, value and table sources of
// variables, record sources of namespaces with their field lists and hidden " DataSource" handle,
// through slot 94; a failed request frees its number; an existing object's NetClient space again),
// 2014 (databind_unbind: a namespace and the spaces within it, databind_clear_all) and 2012
// (databind_list_values). databind_service for the bridge's messages (DB_GET_ITEM … DB_INDEX_OF by
// the index-of primitive, rows of matrices removed, DB_GET_ROW through slot 70, DB_NEW_ROW_SPACE,
// fields by name and member lists as child sources, paths through nested matrices: DB_GET_AT_PATH
// and the three "[DATABINDING]" dfns run with interrupts, pumping and switches held, DB_BIND_NAME,
// DB_WRAP_OBJECT through slot 93; indices checked against the value; APL errors become statuses),
// databind_source_space (the service block's binding_of, interpreter row 22), net_data_binding for
// the external-thread service. The layouts shared with the bridge library are in databind_layout.h.
#pragma once

#include <cstdint>

#include "dotnet/databind_layout.h"
#include "memory/ws.h"

const int DATABIND_SUBTYPE = 26;
const int RT_DATA_SOURCES = 62;
const int DATABIND_TABLE_STEP = 20;
enum DataSourceWord {
    DSR_VALUE = 3, DSR_ONE = 4, DSR_NUMBER = 5, DSR_ID = 6, DSR_KIND = 7, DSR_SYMBOL = 8,
    DSR_OBJECT = 9, DSR_ITEM_TYPE = 10, DSR_COLUMNS = 11, DSR_PARENT = 12, DSR_WORDS = 13,
};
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
// The change notice queued on the pending-action list (RootTable slot 48, names/trigger.h): a
// class-5 record of subtype 0xC4 (type word 0x5C45), 9 words: word 3 the link, word 4 the count
// of reference words (3), word 5 the bound variable's symbol, word 6 the changed indices (an
// int32 vector) or 0, word 7 the HandleScalar of the data-source object (all counted), word 8
// the append flag. The drain sends it once the assignment has finished.
const int DATABIND_NOTICE_SUBTYPE = 0xC4;
enum PendingNoticeWord { PNW_SYMBOL = 5, PNW_INDICES = 6, PNW_HANDLE = 7, PNW_APPEND = 8, PNW_WORDS = 9 };
// Queues a notice: indices (counted, handed over) and holder (counted here).
void pending_queue_databind(Word *symbol, Word indices, int append, Word holder);
// The drain's step for a notice record taken off the list: sends it; the record's references
// are released.
void databind_drain_notice(Word *record);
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

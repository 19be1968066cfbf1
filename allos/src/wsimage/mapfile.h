// ⎕MAP: files used as arrays without reading them. The file is mapped into the address space
// and a complete simple-array block (header and data) made to lie in the mapped memory, outside
// every heap, with a 200-byte MapRecord just before the header. The records form one list,
// newest first. The heap knows such arrays by TF_MAPPED: their last release unmaps them.
//
// Routines: quad_map (raw bytes of any file from an offset, or an array file); the views with their
// MapRecord list, the private block below a view, the copy-on-write first page of a 'W' array file;
// mapped_unmap at the last release; map_flush_all; map_store_check before an indexed store in
// place; map_event, the life-cycle handler.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// MapRecord: 25 words ending where the array block begins.
enum MapRecordWord {
    MAPW_LINK = 0,        // the record made before this one
    MAPW_VIEW = 1,        // base address of the file view
    MAPW_VIEW_BYTES = 2,  // its length
    MAPW_WRITE_FROM = 3,  // start of the range that reaches the file
    MAPW_WRITE_BYTES = 4,
    MAPW_FLAGS = 5,       // MAPF_*
    MAPW_BLOCK = 6,       // address of the array block
    MAP_RECORD_WORDS = 25,
};
const Word MAPF_PRIVATE_BLOCK = 1;  // a private block of one granule lies just below the view
const Word MAPF_WRITABLE = 2;       // mapped 'W': changes reach the file
const Word MAPF_CHANGED = 4;        // unflushed changes
const Word MAPF_FLUSHED = 8;        // flushed at least once

// [L] ⎕MAP R on the registers: Rslt := the mapped array.
void quad_map();
// The view of the mapped array block p given back (flushed first when flush is set and it has
// changes); answers 1, or 0 when no record holds p.
int mapped_unmap(Word *p, int flush);
// Flushes every view marked changed.
void map_flush_all();
// The life-cycle handler: 4 unmaps without flushing, 6 undefines the variables that hold mapped
// arrays and unmaps with flushing, 9 with a view left is system error 179, 12 flushes.
void map_event(int event);
// The record of the mapped array block p, or null.
Word *map_record_of(const Word *p);
// The number of views.
int map_view_count();
// Calls fn on the array block of every view, newest first.
void map_for_each_block(void (*fn)(Word *block, void *ctx), void *ctx);
// Before an indexed store of the value in *value into the mapped array p: FILE ACCESS ERROR
// unless the value is simple (line 303), of p's character-or-number class (309) and, once
// squeezed, no wider than p's type (316). Then p's view is marked changed when it is writable.
void map_store_check(Word *p, Word *value);

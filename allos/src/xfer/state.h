// The transfer state shared by the writer and the reader (xfer/ files only).
//
// Holds XferState and its save record XferSaved (xfer_enter, xfer_leave).
#pragma once

#include "core/nested/trav.h"
#include "memory/regs.h"
#include "sysfns/avu.h"
#include "xfer/xfer.h"

// The writer's per-block routine (64-bit or 32-bit layout) and the walk's routines.
struct XferState {
    XferWriteFn write;
    XferReadFn read;
    XferSeekFn seek;
    XferErrorFn error;
    int handle;
    TravFn put_block;        // the writer of one block, by layout
    Word flags;
    AvuStackEntry *table;    // the pushed ⎕AVU copy, or null
    XferSizeInfo info;
    int32_t status;
};
extern XferState xfer_state;

// What an entry point sets aside and gives back: the caller's state and cursor, its identity
// map and deferred list (held by local roots, so an error releases them).
struct XferSaved {
    XferState state;
    MemCursor cursor;
    LocalRoot map;
    LocalRoot deferred;
};
void xfer_enter(XferSaved &saved);
void xfer_leave(XferSaved &saved);  // releases this transfer's map and list first

const char *const XFER_SOURCE = "partner";

// The walk's frames: the block whose child the walk is at, and the child's word; null outside
// a walk's frame.
Word *xfer_walk_parent(Word *word);

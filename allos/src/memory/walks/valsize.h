// Value sizes: the bytes a value occupies, every block it reaches counted once (the size of a
// variable, a function or a space), and the heap-map link of I-beam 2005 (heapmap.cpp).
//
// Routines: ws_value_bytes (a symbol's value or any value) and ws_walk_reachable over the generic
// traversal, with its accountings size_default, size_same_heap and size_once_with_depth.
#pragma once

#include "memory/ws.h"

// An accounting routine: the words to add for a block the walk reaches (depth: its nesting
// level) and whether the walk descends into it.
struct SizeCount {
    Word words;
    bool descend;
};
typedef SizeCount (*SizeAccountFn)(Word *block, Word depth);

// The accountings: the default one; the same-heap one (blocks of other heaps than the first
// block's are ignored; the copy code); the once-per-block one with depth (arrays counted the
// first time the object-identity map sees them, the deepest level kept in ws_size_deepest, the
// map kept afterwards; the loader and the export code).
SizeCount size_default(Word *block, Word depth);
SizeCount size_same_heap(Word *block, Word depth);
SizeCount size_once_with_depth(Word *block, Word depth);
extern Word ws_size_deepest;

// The bytes of every block reachable from the value in work register 9 (the default accounting
// when routine is null). The object-identity map (RootTable slot 27) is emptied afterwards,
// except after the once-per-block accounting. NONCE ERROR ("objsize" 99) for an indirect value
// of a subtype that cannot be measured.
Word ws_walk_reachable(SizeAccountFn routine);
// The bytes of the value of a symbol entry (the system variable's cell for a system name) or,
// for any other value, of the value itself; 0 for a small code.
Word ws_value_bytes(Word value);

// I-beam 2005 on the argument registers: connects to host:port in Rarg and sends the map of the
// workspace heap; 1 when every byte went out, else 0. DOMAIN ERROR ("mm_gui" 134) for anything
// but a simple character scalar or vector of fewer than 255 characters.
void heapmap_send_request();
// The map of the current heap to an open socket: records 5, 1, 2, then one record 3 or 4 per
// block; answers 1 when every record was sent.
int heapmap_send_to(int fd);

// The in-memory address tree of journaled compaction (addr_): the used blocks of a component
// file above a threshold, keyed by address, in an AVL tree over a fixed pool of records.
//
// A record's parent word is the address of the index node that refers to the block (0 for
// the tree root and the access-matrix block), with bit 0 set for component and access-matrix
// blocks and clear for index nodes. When the pool is full, a block below the highest address
// in the tree takes the highest record's place, so the tree always holds the lowest blocks.
//
// Errors: those of the block store while the component tree is read.
//
// Routines: addr_tree_build, addr_tree_collect, addr_tree_insert, addr_tree_remove, addr_tree_walk.
#pragma once

#include <cstdint>

// One record (40 bytes): children are record numbers from 1, 0 for none.
struct AddrRecord {
    uint64_t address;
    uint64_t parent;
    uint64_t left, right;
    int64_t balance;  // right height minus left height
};

struct AddrTree {
    AddrRecord *pool;
    uint64_t capacity;
    uint64_t used;       // records handed out so far (freed ones are reused first)
    uint64_t root;       // record number, 0 empty
    uint64_t free_list;  // freed records, chained through left
    uint64_t count;      // records in the tree
};

const uint64_t ADDR_KIND_BLOCK = 1;  // parent-word bit: a component or the access matrix

// Sets up the pool and collects the access-matrix block (when above threshold) and the whole
// component tree of the current tie.
AddrTree addr_tree_build(AddrRecord *pool, uint64_t capacity, uint64_t threshold);
// Adds every used block of the subtree at address (levels_below: index levels under it, 0 for
// a component) whose address is above threshold.
void addr_tree_collect(AddrTree *t, uint64_t address, uint64_t parent, int levels_below,
                       uint64_t threshold);
// Inserts one address (the pool's full rule applies); removes one (0 when absent).
void addr_tree_insert(AddrTree *t, uint64_t address, uint64_t parent);
int addr_tree_remove(AddrTree *t, uint64_t address);
// Visits the records in address order; visit answers the counter for the next record.
typedef uint64_t (*AddrVisit)(AddrTree *t, AddrRecord *r, uint64_t counter, void *context);
uint64_t addr_tree_walk(AddrTree *t, AddrVisit visit, uint64_t counter, void *context);
// The record of address, or null.
AddrRecord *addr_tree_find(AddrTree *t, uint64_t address);

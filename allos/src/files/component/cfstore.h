// The block store inside a component file: the two node caches shared by all ties, the
// best-fit allocator over the two on-disk AVL free trees (by address and by size, equal sizes
// chained), and the 16-way component index (cf_).
//
// Everything works on the current tie (cf_current). Cached nodes belong to their tie; the
// operation frame writes a tie's dirty nodes back at the end of every updating operation, index
// nodes first, then free records, then the header (cf_store_write_back, called by
// cf_flush_tie), so that a process killed between two writes leaves a file whose header still
// describes a consistent view.
//
// Pointers into the caches are good until the next cf_block_get or cf_block_drop: callers keep
// addresses, not pointers, across calls.
//
// Errors: FILE DAMAGED (23) "Damaged free tree", "Damaged component tree", "Unable to free
// space within file"; FILE FULL (21) "Insufficient space in file", "File size limit reached";
// the write-failure errors of cf_write_failure.
//
// Routines: the caches (cf_block_get, cf_block_drop, cache_drop_tie, cf_store_write_back,
// cf_store_discard); the best-fit allocator over the AVL free trees with chains of equal sizes
// (cf_alloc, cf_alloc_at, cf_free, cf_tree_search, cf_tree_insert, cf_tree_delete); the 16-way
// component index (cf_index_leaf, cf_index_insert, cf_index_reserve, cf_index_clear,
// cf_index_trim); cf_pending_set, the pending block of journaled writes; the lists the journal
// reads (cf_store_dirty, cf_free_node_peek); checked writes (cf_write_checked, cf_write_failure).
#pragma once

#include <cstdint>

#include "files/component/cftie.h"

// More error numbers and rows of the component files.
enum : uint32_t { EN_FILE_INDEX = 20, EN_FILE_COMPONENT_DAMAGED = 38 };
enum : int32_t {
    CFD_FREE_TREE = 228, CFD_COMPONENT_TREE = 229, CFD_FCHK_LOST = 230,
    CFD_LATER_VERSION = 237, CFD_BAD_LENGTH = 238, CFD_FREE_SPACE = 245, CFD_INSUFFICIENT = 247,
    CFD_MAX_COMPONENT = 249, CFD_COMPONENT_NUMBER = 260, CFD_NO_COMPONENT = 261,
    CFD_TOO_FEW = 262, CFD_TOO_BIG_SMALL_SPAN = 269, CFD_CHECKSUM_MISMATCH = 280,
    CFD_TIE_AND_COMPONENT = 297, CFD_TIE_AND_COUNT = 298, CFD_COMPONENT_COUNT = 300,
};

// ---- Caches ----

enum CfCacheKind { CF_CACHE_INDEX = 0, CF_CACHE_FREE = 1 };
const int CF_INDEX_ENTRIES = 32, CF_FREE_ENTRIES = 64;
const int CF_BLOCK_DIRTY = 1;   // cf_block_get: mark the entry dirty
const int CF_BLOCK_FILL = 2;    // cf_block_get: the caller fills the node, nothing is read

// The links of one free block in one of the two trees (balance: 0 left higher, 1 right
// higher, 2 even). In the size tree a chained block keeps its previous and next block of the
// chain in left and right.
struct CfTreeLinks {
    uint64_t left, right, balance;
};
// A free block's record in its working form.
struct CfFreeNode {
    uint64_t self;        // its own address (the address tree's key)
    uint64_t size;        // the size tree's key
    uint64_t chain;       // first chained block of the same size; ~0 for a chained block
    CfTreeLinks link[2];  // [0] address tree, [1] size tree
};
const uint64_t CF_CHAINED = ~(uint64_t)0;

struct CfCacheEntry {
    CfCacheEntry *next;
    uint64_t address;
    TieSlot *owner;
    uint8_t dirty;
    uint8_t disk_valid;  // free node: disk holds the record as last read or written
    union {
        uint64_t index[16];  // index node: 16 addresses in machine order, widened
        CfFreeNode node;
    };
    uint64_t disk[6];
};

// Links all entries of both caches into their idle lists (and drops every tie's entries).
void cf_cache_init();
// The same on the caches' next use: start-up touches none of their pages.
void cf_cache_drop();
// The cached node at address for the current tie (an index node's 16 entries, or a
// CfFreeNode), read on a miss. Address 0 with reading in the index cache makes a new node
// whose block is allocated here. The entry itself is left in cf_block_entry.
void *cf_block_get(uint64_t address, int cache, int flags);
extern CfCacheEntry *cf_block_entry;
// Forgets the current tie's entry for address without writing it (sys_error 50 when absent).
void cf_block_drop(uint64_t address, int cache);
// Writes the tie's dirty nodes (index nodes, then free records); drop: its entries go idle.
void cf_store_write_back(TieSlot *s, int drop);
// Forgets all of the tie's entries, dirty ones unwritten.
void cf_store_discard(TieSlot *s);
// Drops every entry of the current tie from one cache, unwritten (sys_error 50 when an entry
// cannot be found again); a free-block entry's cached record is cleared.
void cache_drop_tie(int cache);

// The tie's dirty cached nodes of one cache, most recently used first, up to max; their count.
int cf_store_dirty(TieSlot *s, int cache, CfCacheEntry **out, int max);
// A free node as the current tie sees it (its cached form, else the record on disk), without
// raising: 0 when it cannot be read.
int cf_free_node_peek(uint64_t address, CfFreeNode *out);

// The pending block: on a journaled file a block written into free space goes to disk except
// its first bytes (a free record's length), which overlay the record that described the space;
// they wait here until the commit writes them. One at a time, process-wide; written by
// cf_store_write_back, forgotten by cf_store_discard.
struct CfPendingBlock {
    TieSlot *owner;  // null when nothing is pending
    uint64_t address;
    uint8_t head[48];
};
extern CfPendingBlock cf_pending;
void cf_pending_set(uint64_t address, const uint8_t *head);

// Counts of node writes (tests).
extern uint64_t cf_free_record_writes, cf_index_node_writes;

// ---- Allocator ----

// A block of at least n bytes (at least the minimum block size).
uint64_t cf_alloc(uint64_t n);
// Takes the first n bytes of free block x (all of it, or leaving at least the minimum block
// size) out of the free space; the rest stays free in x's place.
void cf_alloc_at(uint64_t x, uint64_t n);
// Returns n bytes (at least the minimum block size) at address to the free space.
void cf_free(uint64_t address, uint64_t n);
// The free block at from starts at to instead, its end unchanged (the header grows into it or
// gives it the bytes it no longer needs); header_len must already allow to.
void cf_free_block_move(uint64_t from, uint64_t to);
// Writes one free record straight to the file from the cached node.
void cf_free_record_write(uint64_t address);

// The result of a tree search: the node found (0 none) and its parent, the nearest keys
// above and below with their nodes' parents.
struct CfTreeSearch {
    uint64_t found, parent;
    uint64_t above, above_parent;
    uint64_t below, below_parent;
};
CfTreeSearch cf_tree_search(uint64_t root, uint64_t key, int tree);
// AVL insertion of node (its links are reset) and deletion of the node with key; the root
// lives in the header at root_slot (HO_FREE_BY_ADDRESS or HO_FREE_BY_SIZE).
void cf_tree_insert(int tree, uint64_t key, int root_slot, uint64_t node);
void cf_tree_delete(int tree, uint64_t key, int root_slot);
// The last node on one side (0 left, 1 right) from node.
uint64_t cf_tree_last(uint64_t node, int side, int tree);

// ---- Component index ----

// The index position of component n (the range check is the caller's).
uint32_t cf_position(uint32_t n);
// The entry at level for prefix (level 0: index_root); setting marks its node or the header
// dirty.
uint64_t cf_index_get(uint64_t prefix, int level);
void cf_index_set(uint64_t prefix, int level, uint64_t value);
// The leaf entry (the component's block address) of position p.
uint64_t cf_index_leaf(uint64_t p);
uint64_t cf_new_index_node(uint64_t address);
void cf_index_insert(uint64_t address, uint64_t p, int depth);
void cf_index_reserve(uint64_t p, int depth);
// Clears the entry of p and the nodes that empties (mode 1 frees the leaf's block, 0 and 2
// keep it); stop: 15 when dropping from the front, 0 from the end.
void cf_index_clear(uint64_t p, int depth, int mode, int stop);
void cf_index_trim();

// ---- Writes ----

// Writes n bytes at offset; a failure is the write-failure error with detail: bad descriptor
// or permission FILE ACCESS ERROR, file too large FILE FULL, anything else FILE SYSTEM NO
// SPACE. cf_write_quiet answers the errno instead (0 written).
void cf_write_checked(uint64_t offset, const void *buffer, uint64_t n, int32_t detail);
int cf_write_quiet(uint64_t offset, const void *buffer, uint64_t n);
[[noreturn]] void cf_write_failure(int e, int32_t detail);
// A component block's length from its header (0 when it cannot be read); used to free it.
void xv_free_leaf(uint64_t address);

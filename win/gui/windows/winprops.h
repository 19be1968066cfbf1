// The window property store: values kept per window under small integer keys, the windows in
// a list with the most recently used first. A value stored with a release routine belongs to
// the store: the routine runs (on a nonzero value only) when the value is replaced or its entry
// goes. Key 1 ties a window to its GUI object (the object index); the other keys belong to the
// controls that set them, each reserved for one purpose. Process memory (the C heap);
// interpreter thread only.
//
// Nodes of windows destroyed without wprop_remove_window are swept when the next node is made:
// a WH_CBT hook, installed for the thread that made the first node, notes every destruction.
//
// Routines: WindowPropStore; wprop_get, wprop_set, wprop_set_owned, wprop_remove,
// wprop_remove_window, wprop_find_window, wprop_find_key; the sweep of destroyed windows' nodes
// armed by the WH_CBT hook (wprop_sweep_dead, wprop_cbt_hook); wprop_clear. Key 1 is set by
// gui_attach_hwnd as an object's window is made and dropped as it goes.
#pragma once

#include <cstddef>
#include <cstdint>

const int WPROP_OBJECT = 1;   // the object index of the window
const int WPROP_ATTACH = 27;  // the window's AttachRecord (attach.cpp)

typedef void (*WpropRelease)(uint64_t value);

struct WindowPropEntry {
    int32_t key;
    uint64_t value;
    WindowPropEntry *next;  // the next entry of the same window
    WpropRelease release;   // or null: the value is only remembered
};
// The windows are kept in two parallel arrays in most-recently-used order (position 0 the
// head): the handles alone, so that a lookup scans contiguous words, and the entry lists.
struct WindowPropStore {
    uint64_t *windows;          // the most recently used first
    WindowPropEntry **entries;  // entries[i]: the first entry of windows[i]
    uint32_t count, capacity;
    uint64_t hook;  // the WH_CBT hook, 0 until the first node is made
    uint8_t stale;  // a window of the hooked thread was destroyed since the last sweep
};
extern WindowPropStore window_props;

// The allocator of the arrays and entries (malloc; tests make it fail).
extern void *(*wprop_alloc)(size_t bytes);

// The value under (window, key), 0 when the window has no node or no such entry; a window
// with a node moves to the head even when the key is absent.
uint64_t wprop_get(uint64_t window, int32_t key);
// Stores value under (window, key) with its release routine (may be null), making the node and
// entry as needed; an old nonzero value with a routine is released first. Answers value.
// Allocation failure: system error 650, the store unchanged.
uint64_t wprop_set(uint64_t window, int32_t key, uint64_t value, WpropRelease release = nullptr);
// wprop_set with free as the release routine: the store owns the malloc'd block. Answers it.
void *wprop_set_owned(uint64_t window, int32_t key, void *block);
// Unlinks the entry, releases its value, and removes the node when it was the window's last
// entry. Answers the value that was stored (already released when it had a routine: then only
// a sign that the entry existed), 0 for none.
uint64_t wprop_remove(uint64_t window, int32_t key);
// Removes the window's node with all its entries, releasing each in list order.
void wprop_remove_window(uint64_t window);
// Moves the window's node to the head and answers the link to its first entry; null when it
// has none and create is 0; with create makes a new node at the head (system error 650 when it
// cannot be allocated). The link stays valid until the store changes.
WindowPropEntry **wprop_find_window(uint64_t window, int create = 0);
// On the node at the head (the one wprop_find_window has just found or made): the link to the
// entry of key, or null when absent and create is 0; with create a new entry (value 0, no
// routine) at the front of the node's entries. Null when the store is empty.
WindowPropEntry **wprop_find_key(int32_t key, int create = 0);
// The sweep of destroyed windows' nodes and the hook that arms it (internal; tests call them).
void wprop_sweep_dead();
int64_t wprop_cbt_hook(int32_t code, uint64_t wp, int64_t lp);
// Empties the store, releasing every value, and drops the hook (test fixtures).
void wprop_clear();

// A GUI object's window carries its object index under key 1 (no release routine).
void gui_attach_hwnd(uint64_t window, int64_t index);

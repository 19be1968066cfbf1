// The window property store: values kept per window under small integer keys, the windows in
// a list with the most recently used first. Key 1 ties a window to its GUI object (the object
// index); the other keys belong to the controls that set them. Process memory; interpreter
// thread only.
#pragma once

#include <cstdint>

const int WPROP_OBJECT = 1;  // the object index of the window

struct WindowProp {
    int32_t key;
    uint64_t value;
};
struct WindowPropNode {
    uint64_t window;
    WindowPropNode *next;
    int32_t count, capacity;
    WindowProp *props;
};
struct WindowPropStore {
    WindowPropNode *first;  // the most recently used window
};
extern WindowPropStore window_props;

// The value of a key of a window, 0 when it has none; the window's node moves to the front.
uint64_t wprop_get(uint64_t window, int32_t key);
// Sets a key of a window (the window's node made when missing, moved to the front).
void wprop_set(uint64_t window, int32_t key, uint64_t value);
// Removes a key of a window; a window left without keys leaves the store. Answers the old
// value (0 when there was none).
uint64_t wprop_remove(uint64_t window, int32_t key);
// The node of a window, or null; nothing moves.
WindowPropNode *wprop_find_window(uint64_t window);
// The entry of a key in a node, or null.
WindowProp *wprop_find_key(WindowPropNode *node, int32_t key);
// Empties the store (every window forgotten).
void wprop_clear();

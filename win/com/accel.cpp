// Accelerator tables of windows (see accel.h). A table is a small array of 12-byte entries in
// object order of setting; it lives on the C heap and belongs to its window's key 2, so storing
// a new table or losing the window frees the old one.
#include "com/accel.h"

#include <cstdlib>
#include <cstring>

#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "host/window/user.h"

static AccelTable *accel_table_of(uint64_t window) {
    if (!wprop_find_window(window)) return nullptr;
    return reinterpret_cast<AccelTable *>(wprop_get(window, WPROP_ACCEL));
}

static void accel_table_free(AccelTable *t) {
    if (!t) return;
    free(t->entries);
    free(t);
}

// Key 2 takes a new table; whatever it held before is released first.
static void accel_table_store(uint64_t window, AccelTable *t) {
    AccelTable *old = accel_table_of(window);
    if (old != t) accel_table_free(old);
    wprop_set(window, WPROP_ACCEL, (uint64_t)(uintptr_t)t);
}

void accel_window_release(uint64_t window) {
    if (!wprop_find_window(window)) return;
    accel_table_free(reinterpret_cast<AccelTable *>(wprop_remove(window, WPROP_ACCEL)));
}

// The array grown by ten zero-filled entries; false when no memory.
static bool accel_grow(AccelTable *t) {
    size_t n = t->allocated + ACCEL_GROWTH;
    AccelEntry *e = static_cast<AccelEntry *>(realloc(t->entries, n * sizeof(AccelEntry)));
    if (!e) return false;
    memset(e + t->allocated, 0, ACCEL_GROWTH * sizeof(AccelEntry));
    t->entries = e;
    t->allocated = (uint32_t)n;
    return true;
}

int accel_set(uint64_t window, Word object, int32_t key, int32_t shift) {
    AccelTable *t = accel_table_of(window);
    if (!t) {
        t = static_cast<AccelTable *>(calloc(1, sizeof(AccelTable)));
        if (!t) return 0;
        if (!accel_grow(t)) {
            free(t);
            return 0;
        }
        accel_table_store(window, t);
    }
    AccelEntry *slot = nullptr;
    for (uint32_t i = 0; i < t->allocated && !slot; i++)
        if (t->entries[i].object == (int32_t)object) slot = &t->entries[i];
    for (uint32_t i = 0; i < t->allocated && !slot; i++)
        if (t->entries[i].object == 0) slot = &t->entries[i];
    if (!slot) {
        uint32_t first_new = t->allocated;
        if (!accel_grow(t)) return 0;
        slot = &t->entries[first_new];
    }
    *slot = AccelEntry{(int32_t)object, key, shift};
    return 1;
}

void accel_remove(uint64_t window, Word object) {
    AccelTable *t = accel_table_of(window);
    if (!t) return;
    for (uint32_t i = 0; i < t->allocated; i++) {
        if (t->entries[i].object != (int32_t)object) continue;
        memmove(&t->entries[i], &t->entries[i + 1], (t->allocated - i - 1) * sizeof(AccelEntry));
        t->entries[t->allocated - 1] = AccelEntry{};
        return;
    }
}

// Whether the object and every ancestor below the Root or the session object are visible and
// active (the Root itself is never shown); a parent link to a free slot disqualifies it.
static bool accel_object_reachable(Word object) {
    for (Word i = object; i != GUI_ROOT;) {
        uint8_t *r = gui_object_find(i);
        if (!r) return false;
        uint32_t f = gui_rec_flags(r);
        if ((f & (GF_VISIBLE | GF_ACTIVE)) != (GF_VISIBLE | GF_ACTIVE)) return false;
        if (r[GREC_CLASS] == GC_SESSION) return true;
        i = gui_parent_index(i);
    }
    return object != 0;
}

const AccelEntry *accel_find_in_window(uint64_t window, int32_t key, int32_t shift) {
    AccelTable *t = accel_table_of(window);
    if (!t) return nullptr;
    for (uint32_t i = 0; i < t->allocated; i++) {
        const AccelEntry &e = t->entries[i];
        if (e.object && e.key == key && e.shift == shift && accel_object_reachable(e.object)) return &e;
    }
    return nullptr;
}

Word gui_next_enabled_ancestor(Word object) {
    if (object == 0) return 0;
    if (object == GUI_ROOT) return GUI_ROOT;
    for (Word i = gui_parent_index(object); i; i = gui_parent_index(i)) {
        if (i == GUI_ROOT) return GUI_ROOT;
        if (!gui_object_find(i)) return 0;
        uint64_t w = gui_object_hwnd(i);
        if (w && qw_is_window_enabled((QwHwnd)w)) return i;
    }
    return 0;
}

Word gui_find_accelerator(uint64_t window, int32_t key, int32_t shift) {
    if (!window) return 0;
    if (const AccelEntry *e = accel_find_in_window(window, key, shift)) return e->object;
    Word object = wprop_find_window(window) ? (Word)wprop_get(window, WPROP_OBJECT) : 0;
    for (Word a = gui_next_enabled_ancestor(object); a; a = gui_next_enabled_ancestor(a)) {
        uint64_t w = gui_object_hwnd(a);
        if (w)
            if (const AccelEntry *e = accel_find_in_window(w, key, shift)) return e->object;
        if (a == GUI_ROOT) break;
    }
    return 0;
}

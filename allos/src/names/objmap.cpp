// The object-identity map (see objmap.h).
//
// The three trees share one set of routines, parameterised by the tree's first word: links at
// base and base+1, the key at base+2 (compared unsigned), the balance in bits 0-1 of base+3
// (0 even, 1 right taller, 3 left taller). Rotations move links without changing how many
// links reach any entry, so only linking a new entry and unlinking a removed one touch counts.
// Descents are loops with a path kept in a fixed array: an AVL tree over 2^63 entries is under
// 92 levels deep.
#include "names/objmap.h"

#include "memory/regs.h"

namespace {

const int PATH_MAX_DEPTH = 96;

Word *map_record() {
    Word v = root_slot(RT_OBJECT_MAP);
    return v ? ws_ptr(v) : nullptr;
}

int objmap_bal(const Word *e, int base) {
    Word b = e[base + 3] & 3;
    return b == 3 ? -1 : (int)b;
}
void objmap_set_bal(Word *e, int base, int b) { e[base + 3] = (e[base + 3] & ~(Word)3) | (b & 3); }
Word *objmap_child(Word *e, int base, int side) { return e[base + side] ? ws_ptr(e[base + side]) : nullptr; }

// Rotates the subtree in *slot, whose side h (+1 right, -1 left) is two levels taller.
// Answers whether the subtree's height went down by the rotation (always after an insertion).
bool objmap_rotate(Word *slot, int base, int h) {
    int hi = h > 0 ? 1 : 0, lo = 1 - hi;
    Word *a = ws_ptr(*slot);
    Word *b = ws_ptr(a[base + hi]);
    int bb = objmap_bal(b, base);
    if (bb != -h) {  // single rotation
        a[base + hi] = b[base + lo];
        b[base + lo] = ws_word(a);
        *slot = ws_word(b);
        if (bb == 0) {
            objmap_set_bal(a, base, h);
            objmap_set_bal(b, base, -h);
            return false;
        }
        objmap_set_bal(a, base, 0);
        objmap_set_bal(b, base, 0);
        return true;
    }
    Word *c = ws_ptr(b[base + lo]);
    int cb = objmap_bal(c, base);
    a[base + hi] = c[base + lo];
    b[base + lo] = c[base + hi];
    c[base + lo] = ws_word(a);
    c[base + hi] = ws_word(b);
    *slot = ws_word(c);
    objmap_set_bal(a, base, cb == h ? -h : 0);
    objmap_set_bal(b, base, cb == -h ? h : 0);
    objmap_set_bal(c, base, 0);
    return true;
}

// Inserts entry e into the tree whose root is in root[0]; an equal key leaves the tree as it is.
void tree_insert(Word *root, int base, Word *e) {
    Word *path[PATH_MAX_DEPTH];
    int side[PATH_MAX_DEPTH];
    int n = 0;
    uint64_t key = (uint64_t)e[base + 2];
    Word *slot = root;
    while (*slot) {
        Word *node = ws_ptr(*slot);
        uint64_t k = (uint64_t)node[base + 2];
        if (key == k) return;
        path[n] = slot;
        side[n] = key < k ? 0 : 1;
        slot = &node[base + side[n]];
        n++;
    }
    e[base] = e[base + 1] = 0;
    objmap_set_bal(e, base, 0);
    *slot = ws_word(e);
    e[1]++;
    while (n-- > 0) {
        Word *node = ws_ptr(*path[n]);
        int d = side[n] ? 1 : -1;
        int b = objmap_bal(node, base);
        if (b == 0) {
            objmap_set_bal(node, base, d);
            continue;
        }
        if (b == -d) objmap_set_bal(node, base, 0);
        else objmap_rotate(path[n], base, d);
        return;
    }
}

// Takes the entry with the key out of the tree; answers it (its count dropped by the link it
// lost, its links and balance cleared) or null.
Word *objmap_tree_remove(Word *root, int base, uint64_t key) {
    Word *path[PATH_MAX_DEPTH];
    int side[PATH_MAX_DEPTH];
    int n = 0;
    Word *slot = root;
    Word *x = nullptr;
    while (*slot) {
        Word *node = ws_ptr(*slot);
        uint64_t k = (uint64_t)node[base + 2];
        if (key == k) {
            x = node;
            break;
        }
        path[n] = slot;
        side[n] = key < k ? 0 : 1;
        slot = &node[base + side[n]];
        n++;
    }
    if (!x) return nullptr;
    if (!x[base] || !x[base + 1]) {
        *slot = x[base] ? x[base] : x[base + 1];
    } else {
        // The in-order predecessor takes x's place, links and balance.
        int at = n;
        path[n] = slot;
        side[n++] = 0;
        Word *pslot = &x[base];
        Word *p = ws_ptr(*pslot);
        while (p[base + 1]) {
            path[n] = pslot;
            side[n++] = 1;
            pslot = &p[base + 1];
            p = ws_ptr(*pslot);
        }
        *pslot = p[base];  // p leaves its place (when it is x's left child, x's link drops it)
        p[base] = x[base];
        p[base + 1] = x[base + 1];
        objmap_set_bal(p, base, objmap_bal(x, base));
        *slot = ws_word(p);
        if (at + 1 < n) path[at + 1] = &p[base];  // the path ran through x's left link
    }
    x[base] = x[base + 1] = 0;
    objmap_set_bal(x, base, 0);
    x[1]--;
    while (n-- > 0) {
        Word *node = ws_ptr(*path[n]);
        int d = side[n] ? 1 : -1;  // the side that shrank
        int b = objmap_bal(node, base);
        if (b == d) {
            objmap_set_bal(node, base, 0);
            continue;
        }
        if (b == 0) {
            objmap_set_bal(node, base, -d);
            break;
        }
        if (!objmap_rotate(path[n], base, -d)) break;
    }
    return x;
}

Word *tree_find(Word *node, int base, uint64_t key) {
    while (node) {
        uint64_t k = (uint64_t)node[base + 2];
        if (key == k) return node;
        node = objmap_child(node, base, key < k ? 0 : 1);
    }
    return nullptr;
}

Word *map_root(int base) {
    Word *m = map_record();
    return m && m[base] ? ws_ptr(m[base]) : nullptr;
}

}  // namespace

Word *objmap_get() {
    if (Word *m = map_record()) return m;
    Word *m = ws_alloc_words(OBJ_WORDS);
    for (int i = 1; i < OBJ_WORDS; i++) m[i] = 0;
    m[1] = 1;
    m[2] = OBJ_TYPE_WORD;
    root_slot(RT_OBJECT_MAP) = ws_word(m);
    return m;
}

Word objmap_register(ObjMapBuilder builder, Word *slot) {
    objmap_get();
    if (Word *e = objmap_find_object(*slot)) {
        Word cp = e[OBJ_COUNTERPART];
        Word distance = map_record()[OBJ_ORDER] - e[OBJ_ORDER] - 1;
        ws_add_ref(cp);
        slot_release(slot);
        *slot = cp;
        return distance;
    }
    Word *e = ws_alloc_words(OBJ_WORDS);
    for (int i = 3; i < OBJ_WORDS; i++) e[i] = 0;
    e[1] = 1;
    e[2] = OBJ_TYPE_WORD;
    e[OBJ_OBJECT] = *slot;
    ws_add_ref(*slot);
    LocalRoot hold;
    roots_link(&hold, ws_word(e));
    if (builder) builder(slot);
    e = ws_ptr(hold.value);  // the builder may have moved blocks
    Word *m = map_record();
    e[OBJ_COUNTERPART] = *slot;
    ws_add_ref(*slot);
    e[OBJ_ORDER] = m[OBJ_ORDER]++;
    e[OBJ_NEXT] = m[OBJ_NEXT];  // the map's list link passes to the new entry
    m[OBJ_NEXT] = ws_word(e);
    e[1]++;
    tree_insert(&m[OBJ_BY_OBJECT], OBJ_BY_OBJECT, e);
    tree_insert(&m[OBJ_BY_COUNTERPART], OBJ_BY_COUNTERPART, e);
    tree_insert(&m[OBJ_BY_ORDER], OBJ_BY_ORDER, e);
    roots_unlink(&hold);
    e[1]--;  // the list link and the tree links hold it now
    return -1;
}

Word *objmap_find_in_objects(Word *node, Word object) {
    return tree_find(node, OBJ_BY_OBJECT, (uint64_t)object);
}
Word *objmap_find_in_counterparts(Word *node, Word value) {
    return tree_find(node, OBJ_BY_COUNTERPART, (uint64_t)value);
}
Word *objmap_find_in_order(Word *node, Word n) { return tree_find(node, OBJ_BY_ORDER, (uint64_t)n); }

Word *objmap_find_object(Word object) {
    return objmap_find_in_objects(map_root(OBJ_BY_OBJECT), object);
}

Word *objmap_entry_by_order(Word n) {
    if (n < 0) return nullptr;
    return objmap_find_in_order(map_root(OBJ_BY_ORDER), n);
}

Word *objmap_entry_back(Word d) {
    Word *m = map_record();
    if (!m || d < 0) return nullptr;
    return objmap_entry_by_order(m[OBJ_ORDER] - d - 1);
}

int objmap_has_counterpart(Word value) {
    return objmap_find_in_counterparts(map_root(OBJ_BY_COUNTERPART), value) != nullptr;
}

Word *objmap_set(Word old_value, Word new_value) {
    Word *m = map_record();
    if (!m) return nullptr;
    Word *e = objmap_tree_remove(&m[OBJ_BY_COUNTERPART], OBJ_BY_COUNTERPART, (uint64_t)old_value);
    if (!e) return nullptr;
    ws_add_ref(new_value);
    e[OBJ_COUNTERPART] = new_value;
    tree_insert(&m[OBJ_BY_COUNTERPART], OBJ_BY_COUNTERPART, e);
    slot_release(&old_value);
    return e;
}

void objmap_for_each(ObjMapRoutine routine, Word user) {
    Word v = root_slot(RT_OBJECT_MAP);
    if (!v) return;
    LocalRoot hold;
    roots_link(&hold);
    while (v) {
        ws_add_ref(v);
        hold.value = v;
        routine(ws_ptr(hold.value), user);
        v = ws_ptr(hold.value)[OBJ_NEXT];
        slot_release(&hold.value);
    }
    roots_unlink(&hold);
}

void objmap_release_entry(Word *record, Word) {
    static const int links[] = {OBJ_BY_OBJECT, OBJ_BY_OBJECT + 1, OBJ_BY_COUNTERPART,
                                OBJ_BY_COUNTERPART + 1, OBJ_BY_ORDER, OBJ_BY_ORDER + 1};
    slot_release(&record[OBJ_OBJECT]);  // releasing frees blocks but never moves them
    slot_release(&record[OBJ_COUNTERPART]);
    for (int w : links) slot_release(&record[w]);
}

void objmap_clear() {
    objmap_for_each(objmap_release_entry, 0);
    slot_release(&root_slot(RT_OBJECT_MAP));
}

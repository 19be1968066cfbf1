// The symbol table: lookup and insertion, in-order walks through the threads, flattening,
// rebalancing and re-sorting, unlinking and release, name classes and descriptions.
//
// How the tree is kept:
//  - The root entry (name U+FFFF, no right link) is the top of the tree and the last entry in
//    order; every name hangs in its left subtree. Searches never compare a key with the root's
//    name: every key sorts below the root, whatever characters it holds.
//  - Keys compare with stored names through the counted-run-with-string compare of the
//    character-string family, row by the key's width, column by the stored width: units are
//    widened without sign, a key that is a proper prefix of a name sorts first.
//  - Every link change goes through link_set, which moves one count from the old target to
//    the new one, so counts follow the links by construction and nothing is released while
//    the tree is being rebuilt.
//  - A search that reaches its 64th step rebuilds the table (flatten to a chain, drop the dead
//    entries, rotate the chain into a balanced tree) and starts again.
//  - An entry leaves the tree by tree_remove; entry_drop then releases what it holds and frees
//    it. An entry still held from outside when it leaves is cut loose instead (no links, no
//    class, no value, no owner) and freed when its last holder lets go, so that no holder and
//    no thread is ever left pointing at a freed block.
//
// Not built yet, waiting for their owners: the busy notice around the value-size walk, the
// system-name numbers (a stand-in finds the number by the entry's position in RootTable slot 6), the descriptions of function values, of object
// records, of indirect values and of the object layer's objects, the external-name binder,
// the "Instance" text, and
// sym_copy_name (it needs the classic-to-Unicode table of the ⎕AVU stack).
#include "names/ns.h"
#include "names/symtab.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "char_macros.h"
#include "core/cutback.h"
#include "core/defn.h"
#include "core/nested/trav.h"
#include "dotnet/members.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/valsize.h"
#include "names/functions/locals.h"
#include "sysfns/sysnames.h"
#include "sysfns/errtext.h"

Word *sym_last_found;

static const int ROOT_SLOT = 5;         // the current table's root entry
static const int SYSNAME_SLOT = 6;      // the system-name entries
static const int SPACE_SLOT = 12;       // the current space (its NsRecord)
static const int OBJMAP_SLOT = 27;      // the object-identity map of a size walk
static const int PARENT_SLOT = 29;      // the parent entry while sym_insert allocates
static const int HOLDER_SLOT = 30;      // the key's holder while sym_insert allocates

static const Word ALIAS_TYPE = SYM_ALIAS_TYPE;  // alias record: kind 5, class 5, subtype 0xAD
static const char16_t QUAD = 0x2395;    // ⎕
static const int32_t LINE_RESORT_VECTOR = 102;  // LIMIT ERROR from the process heap

static inline Word *entry_left(const Word *e) { return ws_ptr(e[SYM_LEFT]); }
static inline Word *entry_right(const Word *e) { return ws_ptr(e[SYM_RIGHT]); }
static inline bool is_thread(const Word *e) { return (e[2] & SYMF_THREAD) != 0; }
static inline Word *current_root() { return ws_ptr(root_slot(ROOT_SLOT)); }

// Moves one count from the link's old target to its new one and stores the new target.
static inline void link_set(Word *slot, Word *target) {
    if (*slot) ws_ptr(*slot)[1]--;
    if (target) target[1]++;
    *slot = ws_word(target);
}

static inline Word own_links(const Word *e) { return (e[SYM_LEFT] != 0) + (e[SYM_RIGHT] != 0); }

static Word *leftmost(Word *e) {
    while (e[SYM_LEFT]) e = entry_left(e);
    return e;
}

static Word *rightmost(Word *e) {
    while (!is_thread(e)) e = entry_right(e);
    return e;
}

// The in-order successor of an entry that is not the root.
static inline Word *successor(Word *e) { return is_thread(e) ? entry_right(e) : leftmost(entry_right(e)); }

// Width code of a stored name: 16-bit with flag bit 27, else 8-bit.
static inline int name_width(const Word *e) { return sym_name_wide(e) ? 2 : 1; }

static inline bool symtab_is_char_type(int t) {
    return t == ET_CHARAV || (t >= ET_CHAR8 && t <= ET_CHAR32);
}

// Class 0, no value and no holder outside the tree.
static inline bool is_dead(const Word *e) {
    return sym_class(e) == NC_UNDEFINED && e[SYM_VALUE] == 0 && e[1] == own_links(e);
}

// ---- Lookup ----

Word *sym_lookup(const void *key, size_t length, int chartype, SymCallback callback, Word holder) {
    if (!symtab_is_char_type(chartype)) return nullptr;
    CharsCmpFn cmp16 = CharsStrCmpTable[str_width_code(chartype)][2];
    CharsCmpFn cmp8 = CharsStrCmpTable[str_width_code(chartype)][1];
    Word *found = nullptr;
    for (;;) {
        Word *root = current_root();
        if (!root) return nullptr;
        Word *p = root;
        int c = -1;  // every key sorts below the root
        int steps = 0;
        for (;;) {
            if (p != root) c = (sym_name_wide(p) ? cmp16 : cmp8)(key, sym_name(p), length);
            if (c == 0) {
                found = p;
                break;
            }
            Word next = c < 0 ? p[SYM_LEFT] : is_thread(p) ? 0 : p[SYM_RIGHT];
            if (!next) {
                found = callback(p, c, holder, key, length, chartype);
                break;
            }
            if (++steps == SYM_MAX_STEPS) break;
            p = ws_ptr(next);
        }
        if (steps < SYM_MAX_STEPS) break;
        // The rebuild drops dead entries: keep the key's holder, which may be one of them.
        bool hold = (uint64_t)holder >= SMALL_CODE_LIMIT && ws_in_heap(ws_ptr(holder));
        if (hold) ws_ptr(holder)[1]++;
        symtab_rebalance(root);
        if (hold) ws_ptr(holder)[1]--;
    }
    sym_last_found = found;
    return sym_follow_alias(found);
}

Word *sym_probe(Word *, int, Word, const void *, size_t, int) { return nullptr; }

Word *sym_find_quiet(Word *root, Word *entry) {
    int chartype = sym_name_wide(entry) ? ET_CHAR16 : ET_CHAR8;
    const void *key = sym_name(entry);
    size_t length = sym_name_wide(entry) ? str16_len(static_cast<const char16_t *>(key))
                                         : str8_len(static_cast<const uint8_t *>(key));
    CharsCmpFn cmp16 = CharsStrCmpTable[str_width_code(chartype)][2];
    CharsCmpFn cmp8 = CharsStrCmpTable[str_width_code(chartype)][1];
    Word *p = root;
    for (int steps = 0; p && steps < SYM_MAX_STEPS; steps++) {
        int c = p == root ? -1 : (sym_name_wide(p) ? cmp16 : cmp8)(key, sym_name(p), length);
        if (c == 0) return p;
        Word next = c < 0 ? p[SYM_LEFT] : is_thread(p) ? 0 : p[SYM_RIGHT];
        p = next ? ws_ptr(next) : nullptr;
    }
    return nullptr;
}

Word *sym_insert(Word *parent, int direction, Word holder, const void *key, size_t length,
                 int chartype) {
    if (length > (size_t)INT32_MAX) err_raise(EN_LIMIT, 70, 0, "symtab", SYM_LINE_NAME_TOO_LONG);
    Word n = 8 + (Word)(length / 4);

    // The parent and the key's holder are roots while the allocation may compact; their
    // counts are only borrowed, so they go back as they were on both paths.
    root_slot(PARENT_SLOT) = ws_word(parent);
    parent[1]++;
    bool hold = (uint64_t)holder >= SMALL_CODE_LIMIT && ws_in_heap(ws_ptr(holder));
    if (hold) {
        root_slot(HOLDER_SLOT) = holder;
        ws_ptr(holder)[1]++;
    }
    Word *e = nullptr;
    uint32_t en = err_guarded([&] { e = ws_alloc_words(n); });
    parent = ws_ptr(root_slot(PARENT_SLOT));
    parent[1]--;
    root_slot(PARENT_SLOT) = 0;
    if (hold) {
        Word moved = root_slot(HOLDER_SLOT);
        ws_ptr(moved)[1]--;
        root_slot(HOLDER_SLOT) = 0;
        key = static_cast<const char *>(key) + (moved - holder);
    }
    if (en) {
        err_raise_again(en);
    }

    // A plain block until it is linked: if the name does not fit 16 bits the copy raises, and
    // the allocator collects the block as garbage.
    e[1] = 0;
    e[2] = BK_SYMBOL;
    e[SYM_LEFT] = e[SYM_RIGHT] = e[SYM_VALUE] = e[SYM_OWNER] = 0;
    e[n - 1] = 0;
    char16_t *name = reinterpret_cast<char16_t *>(e + 7);
    CharsCopyTable[2][str_width_code(chartype)](name, key, length);
    name[length] = 0;

    Word *root = current_root();
    Word space = root_slot(SPACE_SLOT);
    Word owner = (uint64_t)space >= SMALL_CODE_LIMIT ? ws_ptr(space)[NS_OWN_REF] : 0;
    ws_add_ref(owner);
    e[SYM_OWNER] = owner;
    e[2] = BK_SYMBOL | SYMF_THREAD | (root ? root[2] & SYMF_ROOT_COPY : 0) | SYMF_WIDE | SYMF_OWNED;

    if (direction < 0) {
        link_set(&e[SYM_RIGHT], parent);
        link_set(&parent[SYM_LEFT], e);
    } else {
        e[SYM_RIGHT] = parent[SYM_RIGHT];  // takes over the parent's thread, counts unchanged
        parent[2] &= ~SYMF_THREAD;
        parent[SYM_RIGHT] = 0;
        link_set(&parent[SYM_RIGHT], e);
    }
    return e;
}

Word *sym_insert_between(Word *before, Word *after, Word *named) {
    Word *next = after ? after : current_root();
    // The new entry is next's left child when next has none, else it takes over the thread of
    // before, the rightmost entry of next's left subtree.
    Word *parent = next[SYM_LEFT] ? before : next;
    int direction = next[SYM_LEFT] ? 1 : -1;
    const void *name = sym_name(named);
    if (sym_name_wide(named)) {
        const char16_t *s = static_cast<const char16_t *>(name);
        return sym_insert(parent, direction, ws_word(named), s, str16_len(s), ET_CHAR16);
    }
    const uint8_t *s = static_cast<const uint8_t *>(name);
    return sym_insert(parent, direction, ws_word(named), s, str8_len(s), ET_CHAR8);
}

Word *sym_lookup_array(SymCallback callback, Word *array) {
    if (ws_kind(array) != BK_SIMPLE || !symtab_is_char_type(ws_elem_type(array))) return nullptr;
    return sym_lookup(ws_array_data(array), (size_t)ws_array_count(array), ws_elem_type(array),
                      callback, ws_word(array));
}

Word *sym_lookup_own_name(SymCallback callback, Word *entry) {
    void *name = sym_name(entry);
    if (sym_name_wide(entry)) {
        const char16_t *s = static_cast<const char16_t *>(name);
        return sym_lookup(s, str16_len(s), ET_CHAR16, callback, ws_word(entry));
    }
    const uint8_t *s = static_cast<const uint8_t *>(name);
    return sym_lookup(s, str8_len(s), ET_CHAR8, callback, ws_word(entry));
}

Word *sym_lookup_in(Word *root, const void *key, size_t length, int chartype, int all) {
    Word saved = root_slot(ROOT_SLOT);
    root_slot(ROOT_SLOT) = ws_word(root);
    Word *e = sym_lookup(key, length, chartype, sym_probe, 0);
    root_slot(ROOT_SLOT) = saved;
    if (e && !all && !(e[2] & SYMF_ATTR30)) return nullptr;
    return e;
}

Word *sym_lookup_text(int wide, const void *text, Word holder, int attr30, int attr28,
                      int set_attrs, const uint16_t *classic) {
    Word *e;
    if (wide) {
        const char16_t *s = static_cast<const char16_t *>(text);
        e = sym_lookup(s, str16_len(s), ET_CHAR16, sym_insert, holder);
    } else {
        // Classic text becomes a 16-bit vector first; the text's holder is kept in place
        // while the vector is allocated.
        const uint8_t *s = static_cast<const uint8_t *>(text);
        size_t n = str8_len(s);
        LocalRoot held, name;
        roots_link(&held);
        roots_link(&name);
        if ((uint64_t)holder >= SMALL_CODE_LIMIT && ws_in_heap(ws_ptr(holder))) {
            held.value = holder;
            ws_ptr(holder)[1]++;
        }
        Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)n);
        name.value = ws_word(v);
        if (held.value) s += held.value - holder;
        char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(v));
        for (size_t i = 0; i < n; i++) d[i] = classic[s[i]];
        e = sym_lookup_array(sym_insert, v);
        roots_unlink(&name);
        roots_unlink(&held);
        ws_release(&name.value);
        if (held.value) ws_ptr(held.value)[1]--;
    }
    if (e && set_attrs) {
        e[2] &= ~(SYMF_ATTR30 | SYMF_ATTR28);
        if (attr30) e[2] |= SYMF_ATTR30;
        if (attr28) e[2] |= SYMF_ATTR28;
    }
    return e;
}

// The system-variable number of a name that begins with the quad, or -1.
static int sysname_number(const char16_t *text, size_t length) {
    return sysvar_code_by_name(text + 1, ET_CHAR16, length - 1);
}

Word *sym_lookup_trimmed(const char16_t *text, size_t length) {
    const char16_t *s = text;
    size_t n = length;
    str16_trim_blanks(&s, &n);
    if (n == 0) return nullptr;
    if (s[0] != QUAD) return sym_lookup(s, n, ET_CHAR16, sym_probe, 0);
    int number = sysname_number(s, n);
    Word list = root_slot(SYSNAME_SLOT);
    if (number < 0 || (uint64_t)list < SMALL_CODE_LIMIT) return nullptr;
    Word *l = ws_ptr(list);
    if (number >= ((l[2] >> 4) & 0xFFF)) return nullptr;
    return ws_ptr(l[3 + number]);
}

Word *sym_make_visible(Word *entry) {
    if (sym_class(entry) == NC_SYSTEM && ((entry[2] & SYMF_SYSCODE) >> 4) == 13) return entry;
    Word attrs = entry[2] & (SYMF_ATTR28 | SYMF_ATTR30);
    Word *e = sym_lookup_own_name(sym_insert, entry);
    if (e) e[2] = (e[2] & ~(SYMF_ATTR28 | SYMF_ATTR30)) | attrs;
    return e;
}

Word *sym_follow_alias(Word *e) {
    while (e && sym_class(e) == NC_ALIAS) {
        Word v = e[SYM_VALUE];
        if ((uint64_t)v < SMALL_CODE_LIMIT) break;
        Word *p = ws_ptr(v);
        if (ws_kind(p) == BK_SYMBOL) e = p;
        else if ((p[2] & 0xFFFF) == ALIAS_TYPE && p[6]) e = ws_ptr(p[6]);  // its target entry
        else break;
    }
    return e;
}

Word *sym_alias_record_new() {
    Word *p = ws_alloc_words(SYM_ALIAS_WORDS);
    p[1] = 1;
    p[2] = ALIAS_TYPE;
    p[3] = p[5] = p[6] = 0;
    p[4] = 2;
    return p;
}

Word *sym_alias_target(Word *record) {
    return (record[2] & 0xFFFF) == ALIAS_TYPE && ws_is_block(record[6]) ? ws_ptr(record[6]) : nullptr;
}

Word *sym_entry_named_in(Word *space, Word *entry) {
    LocalRoot saved;
    roots_link(&saved, root_slot(ROOT_SLOT));  // the slot's count moves into the root
    root_slot(ROOT_SLOT) = ws_counted(space[NS_TABLE]);
    sym_lookup_own_name(sym_insert, entry);
    Word *found = sym_last_found;
    slot_release(&root_slot(ROOT_SLOT));
    root_slot(ROOT_SLOT) = saved.value;
    roots_unlink(&saved);
    return found;
}

void sym_alias_record_set(Word *record, Word *target, Word *space) {
    Word held[3] = {record[3], record[5], record[6]};
    record[3] = ws_counted(ws_word(space));
    record[5] = ws_counted(space[NS_TABLE]);
    record[6] = ws_counted(ws_word(target));
    for (Word &h : held) slot_release(&h);
}

void ns_bind_include_link(Word *link, Word *member, Word *target, Word *space) {
    sym_alias_record_set(link, target, space);
    Word old = member[SYM_VALUE];
    member[SYM_VALUE] = ws_counted(ws_word(link));
    sym_set_class(member, NC_ALIAS);
    slot_release(&old);
}

// ---- Walks ----

Word *sym_next(Word *entry) {
    Word *root = current_root();
    if (!root) return nullptr;
    Word *p;
    if (!entry) p = leftmost(root);
    else if (sym_is_root(entry)) return nullptr;
    else p = successor(entry);
    return p == root ? nullptr : p;
}

Word *symtab_next(Word *root, Word *entry) {
    Word *p = entry ? successor(entry) : leftmost(root);
    return p == root ? nullptr : p;
}

Word *symtab_after(Word *entry) { return successor(entry); }

void symtab_measure(Word out[2], Word *root) {
    out[0] = out[1] = 0;
    for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e)) {
        out[0]++;
        out[1] += ws_block_words(e);
    }
}

Word sym_count() {
    Word n = 0;
    for (Word *e = sym_next(nullptr); e; e = sym_next(e)) n++;
    return n;
}

// ---- Tables ----

Word *symtab_new_root() {
    Word *r = ws_alloc_words(8);
    r[1] = 0;
    r[2] = BK_SYMBOL | SYMF_WIDE | SYMF_OWNED;
    r[SYM_LEFT] = r[SYM_RIGHT] = r[SYM_VALUE] = r[SYM_OWNER] = 0;
    r[7] = 0;
    reinterpret_cast<char16_t *>(r + 7)[0] = 0xFFFF;
    return r;
}

// Takes an entry out of its tree: its neighbours are relinked around it, and its count keeps
// only its outside holders. The entry's own fields are cleared of links.
static void tree_remove(Word *e) {
    Word *l = entry_left(e);
    Word *r = is_thread(e) ? nullptr : entry_right(e);
    Word *t = is_thread(e) ? entry_right(e) : nullptr;
    Word *pred = l ? rightmost(l) : nullptr;  // its thread points at e
    Word *after;                              // the entry that follows e's subtree
    if (r) {
        after = entry_right(rightmost(r));
        Word *succ = leftmost(r);
        if (l) {
            link_set(&succ[SYM_LEFT], l);
            link_set(&pred[SYM_RIGHT], succ);
        }
    } else {
        after = t;
        if (l) link_set(&pred[SYM_RIGHT], t);
    }
    // The parent: e lies on the right spine of after's left subtree.
    Word *parent = after;
    Word *slot = &after[SYM_LEFT];
    if (entry_left(after) != e) {
        parent = entry_left(after);
        while (entry_right(parent) != e) parent = entry_right(parent);
        slot = &parent[SYM_RIGHT];
    }
    Word *replace = r ? r : l;
    if (replace) {
        link_set(slot, replace);
    } else if (slot == &parent[SYM_RIGHT]) {
        link_set(slot, t);  // the parent's right link becomes e's thread
        parent[2] |= SYMF_THREAD;
    } else {
        link_set(slot, nullptr);
    }
    link_set(&e[SYM_LEFT], nullptr);
    link_set(&e[SYM_RIGHT], nullptr);
    e[2] &= ~SYMF_THREAD;
}

// Releases the owner of an entry whose right link led to right. When that entry has the same
// owner, the owner keeps a holder and only its count goes down.
static void owner_release(Word *e, Word right) {
    if (!(e[2] & SYMF_OWNED)) return;
    Word o = e[SYM_OWNER];
    if ((uint64_t)o < SMALL_CODE_LIMIT) {
        e[SYM_OWNER] = 0;
        return;
    }
    if ((uint64_t)right >= SMALL_CODE_LIMIT) {
        Word *n = ws_ptr(right);
        if ((n[2] & SYMF_OWNED) && n[SYM_OWNER] == o) {
            ws_ptr(o)[1]--;
            e[SYM_OWNER] = 0;
            return;
        }
    }
    ws_release(&e[SYM_OWNER]);
}

// An entry out of every tree (its count its outside holders): releases its owner and value
// and frees it, or leaves it cut loose for its holders. A guard count keeps it out of its own
// release check meanwhile.
static void entry_drop(Word *e, Word right) {
    e[1]++;
    e[2] &= ~SYMF_CLASS;
    owner_release(e, right);
    slot_release(&e[SYM_VALUE]);
    if (--e[1] == 0) ws_free_block(e);
}

void symtab_flatten(Word out[2], Word *root) {
    Word n = 0, words = 0, unbound = 0;
    // Each entry becomes its successor's left child and threads to it: a chain of left links
    // from the root in descending order. Successors are found before anything after them
    // has been touched.
    Word *e = leftmost(root);
    while (e != root) {
        Word *s = successor(e);
        link_set(&e[SYM_RIGHT], s);
        e[2] |= SYMF_THREAD;
        link_set(&s[SYM_LEFT], e);
        n++;
        words += ws_block_words(e);
        unbound += sym_class(e) == NC_UNDEFINED && e[SYM_VALUE] == 0;
        e = s;
    }
    // Drop the dead entries (counts are final only now that the chain is whole). The next one
    // down is guarded while the entry goes, in case the release of its owner reaches it.
    for (Word *p = unbound ? entry_left(root) : nullptr; p;) {
        Word *next = entry_left(p);
        if (is_dead(p)) {
            n--;
            words -= ws_block_words(p);
            if (next) next[1]++;
            sym_unlink(p);
            if (next) next[1]--;
        }
        p = next;
    }
    out[0] = n;
    out[1] = words;
}

void symtab_rebalance(Word *root) {
    Word out[2];
    symtab_flatten(out, root);
    for (Word m = out[0]; m > 1;) {
        Word k = m / 2;
        Word *cur = root;
        for (Word i = 0; i < k; i++) {
            // Right rotation: b takes a's place, a becomes b's right child.
            Word *a = entry_left(cur);
            Word *b = a ? entry_left(a) : nullptr;
            if (!b) break;
            Word *x = is_thread(b) ? nullptr : entry_right(b);
            link_set(&cur[SYM_LEFT], b);
            link_set(&a[SYM_LEFT], x);
            link_set(&b[SYM_RIGHT], a);
            b[2] &= ~SYMF_THREAD;
            cur = b;
        }
        m = m - k - 1;
    }
}

int sym_name_order(Word *a, Word *b) {
    return StrCmpTable[name_width(a)][name_width(b)](sym_name(a), sym_name(b));
}

void symtab_resort(Word *root) {
    Word out[2];
    symtab_flatten(out, root);
    Word n = out[0];
    Word **v = static_cast<Word **>(pm_alloc((size_t)(n + 1) * sizeof(Word *), "symtab",
                                                    LINE_RESORT_VECTOR));
    v[0] = root;  // the root stays last in order whatever the names hold
    Word *e = entry_left(root);
    for (Word i = 1; i <= n; i++, e = entry_left(e)) v[i] = e;
    std::sort(v + 1, v + n + 1, [](Word *a, Word *b) { return sym_name_order(a, b) > 0; });
    for (Word i = 0; i <= n; i++) {
        link_set(&v[i][SYM_LEFT], i < n ? v[i + 1] : nullptr);
        if (i > 0) {
            link_set(&v[i][SYM_RIGHT], v[i - 1]);
            v[i][2] |= SYMF_THREAD;
        }
    }
    pm_free(v);
    symtab_rebalance(root);
}

// ---- Release ----

// The whole table of a root entry goes: every entry is guarded first so that the values
// released meanwhile cannot start a release of an entry, then all values go, then the entries
// leave one by one from the first, then the root.
static void symtab_table_release(Word *root) {
    root[1]++;
    for (Word *e = leftmost(root); e != root; e = successor(e)) e[1]++;
    for (Word *e = leftmost(root); e != root; e = successor(e)) {
        e[2] &= ~SYMF_CLASS;
        slot_release(&e[SYM_VALUE]);
    }
    for (Word *e = leftmost(root); e != root; e = leftmost(root)) {
        Word right = e[SYM_RIGHT];
        tree_remove(e);
        e[1]--;
        entry_drop(e, right);
    }
    root[1]--;
    entry_drop(root, 0);
}

ReleaseAnswer sym_release_check(Word *p) {
    // A 6-word block is a node of the interned-array tree, whose release is that tree's own.
    if (ws_block_words(p) == 6) return intern_release_node(p);
    Word c = p[1];
    if (c == 0 || ((c == 1 || c == 2) && c == own_links(p))) sym_release(p);
    return RELEASE_KEEP;  // entries are freed here or stay
}

// Whether dropping a count of entry p leaves sym_release_check nothing to do: it keeps an
// entry whose count stays above its own links, and sym_release keeps a bound entry that is
// no root.
static bool sym_drop_keeps(const Word *p) {
    if (ws_block_words(p) == 6) return false;
    Word c = p[1] - 1;
    if (c > 0 && !((c == 1 || c == 2) && c == own_links(p))) return true;
    return c >= 0 && !sym_is_root(p) && (sym_class(p) != NC_UNDEFINED || p[SYM_VALUE] != 0);
}

void sym_slot_release(Word *slot) {
    if ((uint64_t)*slot >= SMALL_CODE_LIMIT) {
        Word *p = ws_ptr(*slot);
        if (ws_kind(p) == BK_SYMBOL && sym_drop_keeps(p)) {
            if (RegSlot *r = reg_of_slot(slot)) r->acc = nullptr;
            p[1]--;
            *slot = 0;
            return;
        }
    }
    slot_release(slot);
}

// A named value stays bound when its last outside holder goes (a name list of a line that
// has run, say); only an entry with neither class nor value leaves the tree.
void sym_release(Word *e) {
    if (sym_is_root(e)) {
        symtab_table_release(e);
        return;
    }
    if (sym_class(e) == NC_UNDEFINED && e[SYM_VALUE] == 0) sym_unlink(e);
}

void sym_unlink(Word *e) {
    if (sym_is_root(e)) return;  // a root goes with its table
    Word right = e[SYM_RIGHT];
    tree_remove(e);
    entry_drop(e, right);
}

void sym_release_owner(Word *e) { owner_release(e, e[SYM_RIGHT]); }

// ---- Classes ----

// A kind-5 record of class 5 with the given subtype.
static inline bool symtab_is_record(const Word *p, int subtype) {
    return p && ws_kind(p) == BK_RECORD && frame_class(p) == 5 && frame_subtype(p) == subtype;
}

// The NsRecord behind a value that stands for a space (a NsRef, a NsRecord, or an indirect
// value of subtype 0x1A), or null.
static Word *space_of(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return nullptr;
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_INDIRECT) p = ((p[2] >> 4) & 0xFFF) == 0x1A ? ws_ptr(p[3]) : nullptr;
    if (symtab_is_record(p, 0x0F)) p = ws_ptr(p[3]);
    return symtab_is_record(p, 0x8D) ? p : nullptr;
}

// 9 or 10 for a space, by its flag bit 4.
static inline int space_class(const Word *ns) { return (ns[NS_FLAGS] & 0x10) ? 10 : 9; }

int value_name_class(Word v) {
    if (v == 0) return NC_UNDEFINED;
    if ((uint64_t)v < SMALL_CODE_LIMIT) return NC_FUNCTION;
    Word *p = ws_ptr(v);
    switch (ws_kind(p)) {
    case BK_FNBODY:
        return (p[2] & FNT_OPERATOR) ? NC_OPERATOR : NC_FUNCTION;
    case BK_RECORD:
        if (frame_class(p) != 5) return NC_UNDEFINED;
        switch (frame_subtype(p)) {
        case 0x0F: {  // a reference whose space is gone holds 0 (a damaged one a small code)
            Word *ns = ws_is_block(p[3]) ? ws_ptr(p[3]) : nullptr;
            return ns ? space_class(ns) : NC_NAMESPACE;
        }
        case 0x8D:
            return (p[NS_FLAGS] & 0x101) ? NC_VARIABLE : space_class(p);
        case 0x14:
            return NC_FUNCTION;
        default:
            return NC_UNDEFINED;
        }
    case BK_CODE:
    case BK_FNNODE:
        return NC_FUNCTION;
    case BK_NESTED:
    case BK_INDIRECT:
    case BK_SIMPLE:
        return NC_VARIABLE;
    default:
        return NC_UNDEFINED;
    }
}

int value_space_class(Word v) {
    if (v == 0) return NC_UNDEFINED;
    int c = value_name_class(v);
    return c == NC_NAMESPACE || c == NC_NAMESPACE_MARKED ? c : NC_VARIABLE;
}

static const char16_t *const ClassTextTable[16] = {
    u"Undefined", u"Label", u"Variable", u"Function", u"Operator", u"", u"", u"Method",
    u"Property", u"Namespace", u"", u"", u"", u"", u"", u"Session",
};

// Whether the entry is bound to a member of an object (its kind text tells which).
static bool bound_to_member(Word *e) {
    int c = sym_class(e);
    Word v = e[SYM_VALUE];
    if (c == NC_FUNCTION || c == NC_METHOD) return member_method_kind(v) != 0;
    if (c == NC_PROPERTY) {
        int subtype = member_value_subtype(v);
        return (subtype >= 4 && subtype <= 10) || subtype == 18 || subtype == 19;
    }
    if (c == NC_NAMESPACE) return ns_object_number(v) > 1;
    return c == NC_NAMESPACE_MARKED;
}

const char16_t *name_class_text(Word *e) {
    int c = sym_class(e);
    if (bound_to_member(e)) return member_kind_text(e);
    if (c == NC_NAMESPACE) {
        Word *ns = space_of(e[SYM_VALUE]);
        if (ns && (ns[NS_FLAGS] & 0x08)) return u"Class";
    }
    return ClassTextTable[c];
}

// ---- Descriptions ----

// Appends 16-bit text to a NUL-terminated buffer of capacity characters (NUL included), as
// much as fits; answers the new length.
static size_t buf_append16(char16_t *buf, size_t cap, const char16_t *text) {
    size_t n = str16_len(buf);
    for (; *text && n + 1 < cap; text++) buf[n++] = *text;
    buf[n] = 0;
    return n;
}

static size_t buf_append8(char16_t *buf, size_t cap, const char *text) {
    size_t n = str16_len(buf);
    for (; *text && n + 1 < cap; text++) buf[n++] = (uint8_t)*text;
    buf[n] = 0;
    return n;
}

static const char *const ElementTypeWordTable[ET_COUNT] = {
    "char", "bool", "int", "int", "int", "double", "nested", "char", "char", "char",
    "complex", "rational", "decimal", "int",
};

static void describe_array(Word *a, char16_t *buf, size_t cap) {
    static const char *const lead[4] = {"Scalar: ", "Vector: ", "Matrix: ", "Array: "};
    int rank = ws_rank(a);
    buf_append8(buf, cap, lead[rank < 3 ? rank : 3]);
    for (int i = 0; i < rank; i++) {
        char num[24];
        snprintf(num, sizeof num, i ? "x%ju" : "%ju", (uintmax_t)a[3 + i]);
        buf_append8(buf, cap, num);
    }
    if (rank) buf_append8(buf, cap, " ");
    buf_append8(buf, cap, ElementTypeWordTable[ws_elem_type(a)]);
}

size_t sym_describe_class(Word *e, char16_t *buf, size_t cap) {
    if (cap == 0) return 0;
    return buf_append16(buf, cap, name_class_text(e));
}

void sym_describe(Word *e, char16_t *buf, size_t cap, int) {
    if (cap == 0) return;
    int c = sym_class(e);
    if (c == NC_LABEL) {
        buf_append8(buf, cap, "Label ");
        return;
    }
    buf[0] = 0;
    Word v = e[SYM_VALUE];
    switch (c) {
    case NC_VARIABLE:
    case NC_PROPERTY:
        if ((uint64_t)v < SMALL_CODE_LIMIT) return;
        if (ws_kind(ws_ptr(v)) == BK_SIMPLE || ws_kind(ws_ptr(v)) == BK_NESTED)
            describe_array(ws_ptr(v), buf, cap);
        return;
    case NC_NAMESPACE:
        sym_describe_class(e, buf, cap);
        return;
    default:
        return;
    }
}

Word sym_value_bytes(Word *slot) {
    if ((uint64_t)*slot < SMALL_CODE_LIMIT) return 0;
    Word *e = ws_ptr(*slot);
    Word v = e[SYM_VALUE];
    if (v == 0) return 0;
    if ((uint64_t)v >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(v)) == BK_SIMPLE) {
        pk_squeeze(ws_ptr(v));
        return (ws_block_words(e) + ws_block_words(ws_ptr(v))) * 8;
    }
    Word bytes = -1;
    Word frames = frame_list_depth();
    uint32_t en = err_guarded([&] { bytes = ws_block_words(ws_ptr(*slot)) * 8 + ws_value_bytes(*slot); });
    if (en) {
        for (Word n = frame_list_depth(); n > frames; n--) si_pop_service_frame();  // the walk's frames
        slot_release(&root_slot(OBJMAP_SLOT));
        slot_release(&reg_ctx.scratch);
        return -1;
    }
    return bytes;
}

int sym_is_shared_var(Word *e) {
    Word v = e[SYM_VALUE];
    if (sym_class(e) != NC_VARIABLE || (uint64_t)v < SMALL_CODE_LIMIT) return 0;
    Word *p = ws_ptr(v);
    int sub = (int)((p[2] >> 4) & 0xFFF);
    return ws_kind(p) == BK_INDIRECT && (sub == 2 || sub == 3);
}

// ---- The rules of an entry, for the workspace check ----

// An entry of the symbol tables as the check sees it: a symbol block that is not a 6-word
// interned-tree node.
static bool is_entry(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return false;
    const Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SYMBOL && ws_block_words(p) != 6;
}

static bool is_root_entry(Word *e) {
    return e[SYM_RIGHT] == 0 && !(e[2] & SYMF_THREAD) && sym_name_wide(e) &&
           *static_cast<const uint16_t *>(sym_name(e)) == 0xFFFF;
}

// The order of two entries' names, as a lookup of the first name would find it at the second.
static int name_order(Word *a, Word *b) {
    int type = sym_name_wide(a) ? ET_CHAR16 : ET_CHAR8;
    size_t n = sym_name_wide(a) ? str16_len(static_cast<const char16_t *>(sym_name(a)))
                                : strlen(static_cast<const char *>(sym_name(a)));
    return CharsStrCmpTable[str_width_code(type)][name_width(b)](sym_name(a), sym_name(b), n);
}

// The value a name class is judged by: a shadow record of the scanner stands for the value it
// keeps aside.
static Word judged_value(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return v;
    const Word *p = ws_ptr(v);
    return (p[2] & 0xFFFF) == (BK_INDIRECT | (Word)SHADOW_SUBTYPE << 4) ? p[SHADOW_OUTER] : v;
}

// 64: the name class is one this system gives, and the value agrees with it.
static bool class_fits_value(Word *e) {
    int c = sym_class(e);
    Word v = judged_value(e[SYM_VALUE]);
    switch (c) {
    case 5: case 6: case 11: case 12:
        return false;
    case NC_HIDDEN:  // a trigger, a hidden handle, a full name: a name kept for its value
        return v != 0;
    case NC_UNDEFINED:
        return v == 0;
    case NC_VARIABLE: {
        // A variable may hold a function's object representation (z←⎕OR'f').
        int vc = value_name_class(v);
        return v != 0 && (vc == NC_VARIABLE || vc == NC_FUNCTION || vc == NC_OPERATOR);
    }
    case NC_FUNCTION: case NC_OPERATOR:
        return v != 0 && (value_name_class(v) == NC_FUNCTION || value_name_class(v) == NC_OPERATOR);
    case NC_NAMESPACE: case NC_NAMESPACE_MARKED: {
        // A freed space leaves its reference emptied (a plain record) for its holders; a small
        // code is never a space.
        int vc = value_name_class(v);
        return (uint64_t)v >= SMALL_CODE_LIMIT && (vc == NC_NAMESPACE || vc == NC_NAMESPACE_MARKED ||
                          (ws_kind(ws_ptr(v)) == BK_RECORD && frame_subtype(ws_ptr(v)) == 0));
    }
    default:  // labels, members, aliases and system names keep rules of their owners
        return true;
    }
}

// 160: the links lead to entries; a child is never a root nor an entry cut loose from its tree;
// only a root lacks its right link, and a root's left link is its tree.
static bool links_sound(Word *e) {
    Word l = e[SYM_LEFT], r = e[SYM_RIGHT];
    if (l && (!is_entry(l) || ws_ptr(l)[SYM_RIGHT] == 0)) return false;
    if (!r) return l == 0 || is_root_entry(e);
    if (!is_entry(r)) return false;
    return is_thread(e) || ws_ptr(r)[SYM_RIGHT] != 0;
}

// 161: a left child sorts below the entry, a right child or the thread's successor above it
// (the root sorts above every name).
static bool order_sound(Word *e) {
    if (is_root_entry(e)) return true;
    if (e[SYM_LEFT] && name_order(entry_left(e), e) >= 0) return false;
    return !e[SYM_RIGHT] || is_root_entry(entry_right(e)) || name_order(e, entry_right(e)) < 0;
}

void sym_unshare_value(Word *entry) {
    Word v = ws_ptr(*entry)[SYM_VALUE];
    if (!ws_is_block(v) || ws_ptr(v)[1] < 2) return;
    LocalRoot copy;
    roots_link(&copy, ws_counted(v));
    ws_unshare(&copy.value);
    Word *e = ws_ptr(*entry);
    slot_release(&e[SYM_VALUE]);
    e[SYM_VALUE] = copy.value;
    roots_unlink(&copy);
}

// An entry a walk is descending: the block of one of its frames.
static bool walk_descends(const Word *e) {
    for (Word f = reg_ctx.frame_list; (uint64_t)f >= SMALL_CODE_LIMIT; f = ws_ptr(f)[3]) {
        const Word *p = ws_ptr(f);
        if (!ws_in_heap(p)) break;
        if ((p[2] & 0xFFFF) == TRAV_FRAME_TYPE && ws_ptr(p[TRF_BLOCK]) == e) return true;
    }
    return false;
}

int sym_check_entry(Word *e) {
    // A received entry comes with its class, and its value only once the walk that reads it is
    // back from the value (after the rest of its table): until then it has none.
    if (!class_fits_value(e) && (e[SYM_VALUE] != 0 || !walk_descends(e))) return 64;
    if (!links_sound(e)) return 160;
    if (!order_sound(e)) return 161;
    // 165: every tree link that leads to an entry is counted.
    if (e[1] < own_links(e)) return 165;
    return 0;
}

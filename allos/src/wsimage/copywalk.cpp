// The copy walk: a value of another heap copied, with everything it reaches, into the current
// heap (see copy.h).
//
// Plan. cy_copy_value translates the root value and then works off a stack of pending slots:
// each copied block is allocated at once with its pointer slots zeroed, and one work item per
// slot remembers the source pointer, the copy (by its index in the map's vector of copies) and
// the slot's offset. The copy therefore never holds a pointer into the source, so an error at
// any point leaves only sound blocks behind (released as usual by whoever holds them), and no
// routine of the target ever follows or releases a source block. The work stack lives in
// process memory, the copies in a vector of the target heap (RootTable slot 27) that the
// compactor keeps up to date; the map from source block to copy is an open-addressing table in
// process memory keyed by source address (the source heap does not move while it is read).
//
// Namespaces are not copied block by block: each is made anew with ns_create as a child of the
// current space, entered, and given a copy of every member under the same name, so that its
// table, owner words and own reference are the target's own. A nested space comes from the
// recursion of that member loop (its depth is bounded by the ancestors a space may have).
// References to the source's root space, session space (unless the session is what is being
// copied) and ⎕NULL become the target's. A class, interface or instance is made anew the same
// way, then given its ClassInfo and class levels (copy_class_parts): each level gets a table
// of the copy's own, filled by name, and refers to the copy of its class. Cast views, .NET
// classes, include links and resource records are refused (NONCE ERROR), except native
// libraries' records, which become the target's record of the same name (na_library_adopt); a
// type-library record or an OLE object's handle arrives as an empty slot. A resource guard's
// copy holds no resource (the source's guard closes it once). A space's GUI object is copied with the space
// (copy_gui_object) and the copied trees are registered under the receiving space's object when
// the walk ends.
//
// Routines: cy_walk_begin, cy_copy_value, cy_walk_end; copy_gui_object (a space's GUI object copied
// with it: record, properties, bindings, the copied children chained in order; the copied trees are
// handed to gui_adopt_copied when the walk ends).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "char_macros.h"
#include "com/ole/oleclient.h"
#include "core/defn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/standins.h"
#include "err.h"
#include "gui/dialogs/docking.h"
#include "gui/guiobj.h"
#include "gui/rebuild.h"
#include "memory/intern.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "partners/na.h"
#include "sysfns/avu.h"
#include "sysfns/sysvar.h"
#include "wsimage/copy.h"
#include "wsimage/xarr.h"

namespace {

const char *const COPYWALK_SRC = "qsys";
const int32_t LINE_SHADOW = 917, LINE_INDIRECT = 930, LINE_NO_RULE = 931;
const int RT_COPIES = 27;  // the vector of copies, the walk's share of the identity map's slot
const int DAMAGED = 533;   // detail of a block no rule can take
const int GUI_OBJECT_SUBTYPE_COPY = 8;  // a GUI object block's record subtype
const size_t SOURCE_AHEAD = 8;  // source entries fetched ahead of a member loop


struct WorkItem {
    Word source;  // the source pointer the slot held
    Word copy;    // index of the copy in the vector of copies
    Word offset;  // word offset of the slot in the copy
};

struct MapSlot {
    Word key;    // source block (0: empty)
    Word index;  // its copy's index
};

struct SpaceRow {
    Word source;  // the source NsRecord
    Word copy;    // index of the copy's NsRef
    int named;
};

struct Walk {
    WorkItem *work;
    size_t work_top, work_cap;
    MapSlot *map;
    size_t map_cap, map_used;
    SpaceRow *spaces;
    size_t space_count, space_cap;
    Word copies;  // entries used in the vector of copies
    Word **names;  // the source entries of the member loops under way, innermost last
    size_t names_top, names_cap;
    Word *guis;    // indices of the copied GUI-object blocks
    size_t gui_count, gui_cap;
    int session;
};
Walk walk;

[[noreturn]] void copywalk_damaged() { err_raise(EN_DOMAIN, DAMAGED, 0, COPYWALK_SRC, LINE_NO_RULE); }

template <class T> void copywalk_grow(T **array, size_t *cap, size_t need) {
    if (need <= *cap) return;
    size_t n = *cap ? *cap : 64;
    while (n < need) n *= 2;
    *array = static_cast<T *>(pm_realloc(*array, n * sizeof(T), COPYWALK_SRC, LINE_NO_RULE));
    *cap = n;
}

// ---- The vector of copies ----

Word *copies_vector() { return ws_ptr(root_slot(RT_COPIES)); }
Word *copy_at(Word i) { return ws_ptr(ws_array_data(copies_vector())[i]); }

// Room for one more copy, made before the copy is allocated (so that nothing moves between the
// allocation and the store).
void copies_room() {
    Word have = ws_is_block(root_slot(RT_COPIES)) ? ws_array_count(copies_vector()) : 0;
    if (walk.copies < have) return;
    Word n = have ? 2 * have : 256;
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    Word *d = ws_array_data(v);
    if (have) memcpy(d, ws_array_data(copies_vector()), (size_t)have * 8);
    memset(d + have, 0, (size_t)(n - have) * 8);
    if (have) memset(ws_array_data(copies_vector()), 0, (size_t)have * 8);  // the counts moved
    slot_release(&root_slot(RT_COPIES));
    root_slot(RT_COPIES) = ws_word(v);
}

// Stores a counted copy; answers its index.
Word copies_add(Word v) {
    ws_array_data(copies_vector())[walk.copies] = v;
    return walk.copies++;
}

// ---- The map ----

size_t hash_of(Word key) { return (size_t)(((uint64_t)key >> 3) * 0x9E3779B97F4A7C15ull); }

MapSlot *map_find(Word key) {
    if (!walk.map_cap) return nullptr;
    size_t mask = walk.map_cap - 1;
    for (size_t i = hash_of(key) & mask;; i = (i + 1) & mask) {
        if (walk.map[i].key == key) return &walk.map[i];
        if (walk.map[i].key == 0) return nullptr;
    }
}

void map_put(Word key, Word index) {
    if (2 * (walk.map_used + 1) > walk.map_cap) {
        size_t old_cap = walk.map_cap;
        MapSlot *old = walk.map;
        size_t n = old_cap ? 2 * old_cap : 1024;
        walk.map = static_cast<MapSlot *>(pm_alloc(n * sizeof(MapSlot), COPYWALK_SRC, LINE_NO_RULE));
        memset(walk.map, 0, n * sizeof(MapSlot));
        walk.map_cap = n;
        walk.map_used = 0;
        for (size_t i = 0; i < old_cap; i++)
            if (old[i].key) map_put(old[i].key, old[i].index);
        pm_free(old);
    }
    size_t mask = walk.map_cap - 1;
    size_t i = hash_of(key) & mask;
    while (walk.map[i].key && walk.map[i].key != key) i = (i + 1) & mask;
    if (!walk.map[i].key) walk.map_used++;
    walk.map[i] = MapSlot{key, index};
}

// The copy of a source block met before, counted; 0 when there is none.
Word mapped(Word key) {
    MapSlot *s = map_find(key);
    if (!s) return 0;
    Word v = ws_array_data(copies_vector())[s->index];
    ws_add_ref(v);
    return v;
}

// ---- Blocks ----

void push_work(Word source, Word copy, Word offset) {
    copywalk_grow(&walk.work, &walk.work_cap, walk.work_top + 1);
    walk.work[walk.work_top++] = WorkItem{source, copy, offset};
}

struct SlotScan {
    Word *source;
    Word *copy;
    Word index;
};

void note_slot(Word *slot, void *ctx) {
    SlotScan *s = static_cast<SlotScan *>(ctx);
    if (!ws_is_block(*slot)) return;
    Word offset = slot - s->source;
    s->copy[offset] = 0;
    push_work(*slot, s->index, offset);
}

// A copy of the block b with its pointer slots empty, each pending on the work stack; counted.
Word copy_block(Word *b) {
    copies_room();
    int k = ws_kind(b);
    if (k == BK_SIMPLE && (b[2] & TF_MAPPED)) err_raise(EN_NONCE, 0, 0, COPYWALK_SRC, LINE_NO_RULE);
    Word n = ws_block_words(b);
    int align = k == BK_SIMPLE ? ElementTypeInfoTable[ws_elem_type(b)].align : 1;
    Word *np = ws_alloc_aligned(n, ws_rank(b), align);
    memcpy(np + 1, b + 1, (size_t)(n - 1) * 8);
    np[1] = 1;
    Word index = copies_add(ws_word(np));
    map_put(ws_word(b), index);
    cy_blocks_copied++;
    if (k != BK_SIMPLE && k != BK_RAW) {
        SlotScan scan{b, np, index};
        ws_block_slots(b, note_slot, &scan);
    }
    ws_add_ref(ws_word(np));
    return ws_word(np);
}

// Classic characters: a char16 array of the same shape, through the ⎕AVU in force.
Word translate_chars(Word *b) {
    copies_room();
    Word n = ws_array_count(b);
    Word *np = ws_alloc_array(ET_CHAR16, ws_rank(b), n);
    for (int r = 0; r < ws_rank(b); r++) np[3 + r] = b[3 + r];
    const uint8_t *from = reinterpret_cast<const uint8_t *>(ws_array_data(b));
    char16_t *to = reinterpret_cast<char16_t *>(ws_array_data(np));
    for (Word i = 0; i < n; i++) to[i] = (char16_t)avu_code_at(from[i]);
    map_put(ws_word(b), copies_add(ws_word(np)));
    cy_blocks_copied++;
    ws_add_ref(ws_word(np));
    return ws_word(np);
}

// ---- Symbols ----

Word sym_name_first(Word *e) {
    return sym_name_wide(e) ? *static_cast<const char16_t *>(sym_name(e))
                            : *static_cast<const uint8_t *>(sym_name(e));
}

// A reference to a source symbol: the target's symbol that stands for it, counted.
Word translate_symbol(Word *b) {
    if (ws_block_words(b) == 6) {
        // An interned constant: its array is copied and interned in the target.
        LocalRoot a;
        roots_link(&a, cy_copy_value(b[INTERN_ARRAY]));
        Word *node = ws_is_block(a.value) ? array_tree_lookup(INTERN_INSERT, ws_ptr(a.value)) : nullptr;
        if (!node) copywalk_damaged();
        ws_add_ref(ws_word(node));
        slot_release(&a.value);
        roots_unlink(&a);
        return ws_word(node);
    }
    if (sym_class(b) == NC_SYSTEM) {
        Word list = root_slot(RT_SYSNAMES);
        Word i = (b[2] & SYMF_SYSCODE) >> 4;
        if (!ws_is_block(list) || i >= ((ws_ptr(list)[2] >> 4) & 0xFFF)) copywalk_damaged();
        Word e = ws_ptr(list)[3 + i];
        ws_add_ref(e);
        return e;
    }
    if (sym_is_root(b) && sym_name_wide(b) && sym_name_first(b) == 0xFFFF) {
        ws_add_ref(root_slot(RT_SYMTAB));
        return root_slot(RT_SYMTAB);
    }
    Word t = ws_word(sym_lookup_own_name(sym_insert, b));
    ws_add_ref(t);
    return t;
}

// ---- Spaces ----

Word own_ref(Word *rec) { return rec[NS_OWN_REF]; }

bool same_symbol_name(Word *a, Word *b) {
    if (sym_name_wide(a) != sym_name_wide(b)) return false;
    if (sym_name_wide(a))
        return str16_cmp(static_cast<const char16_t *>(sym_name(a)), static_cast<const char16_t *>(sym_name(b))) == 0;
    return strcmp(static_cast<const char *>(sym_name(a)), static_cast<const char *>(sym_name(b))) == 0;
}

Word copy_space(Word *src);
Word copywalk_translate(Word v);

// The target's stand-in for the source space rec, counted: its NsRef, or with record its
// NsRecord.
Word translate_space(Word *rec, bool record) {
    Word flags = rec[NS_FLAGS];
    Word ref = 0;
    if (flags & NSF_NULL) {
        ref = ns_null_object();
        ws_add_ref(ref);
    } else if (flags & NSF_ROOT) {
        ref = own_ref(ws_ptr(root_slot(RT_ROOT_SPACE)));
        ws_add_ref(ref);
    } else if ((flags & (NSF_TOP | NSF_SET_ASIDE)) && !walk.session && ws_is_block(*sysvar_cell(SVN_SE))) {
        ref = *sysvar_cell(SVN_SE);
        ws_add_ref(ref);
    } else if (flags & (NSF_SPECIAL | NSF_CAST | NSF_NET_CLASS)) {
        err_raise(EN_NONCE, 0, 0, COPYWALK_SRC, LINE_NO_RULE);
    } else if (!(ref = mapped(ws_word(rec)))) {
        ref = copy_space(rec);
    }
    if (!record) return ref;
    Word *space = ns_space_of(ref);
    Word r = space ? ws_word(space) : 0;
    ws_add_ref(r);
    slot_release(&ref);
    return r;
}

// An alias record (a class's IncludeLink among them): the target's space is copied, or found
// copied, and the copy leads to the entry of the same name in that space's table, made there
// now when the table has not been filled yet (the filling finds it by its name).
Word translate_alias(Word v, Word *b) {
    if (Word c = mapped(v)) return c;
    if (!ws_is_block(b[3]) || !ws_is_block(b[6])) copywalk_damaged();
    LocalRoot space, link;
    roots_link(&space, translate_space(ws_ptr(b[3]), true));
    if (!space.value) copywalk_damaged();
    copies_room();
    roots_link(&link, ws_word(sym_alias_record_new()));
    map_put(v, copies_add(ws_counted(link.value)));
    Word *target = sym_entry_named_in(ws_ptr(space.value), ws_ptr(b[6]));
    sym_alias_record_set(ws_ptr(link.value), target, ws_ptr(space.value));
    slot_release(&space.value);
    roots_unlink(&link);
    roots_unlink(&space);
    return link.value;
}

}  // namespace

void cy_name_copied_space(Word v, Word *t) {
    Word *src = ns_space_of(v);
    if (!src || ws_in_heap(src) || !ws_is_block(src[NS_NAME])) return;
    if (!same_symbol_name(ws_ptr(src[NS_NAME]), t)) return;
    MapSlot *m = map_find(ws_word(src));
    if (!m) return;
    for (size_t i = 0; i < walk.space_count; i++)
        if (walk.spaces[i].source == ws_word(src)) walk.spaces[i].named = 1;
    ns_bind_name(ws_array_data(copies_vector())[m->index], t, 0);
}

CyNames cy_hold_target_names(Word *table, bool (*copy)(const Word *e)) {
    CyNames names = {walk.copies, walk.names_top, 0};
    Word run = 0, longest = 0;  // names made one after another between the same two old ones
    for (Word *e = table ? symtab_next(table, nullptr) : nullptr; e; e = symtab_next(table, e)) {
        // The next entry in order is e's thread or lies under its right child: fetched while e
        // is worked on.
        __builtin_prefetch(ws_ptr(e[SYM_RIGHT]));
        if (!copy(e)) continue;
        copywalk_grow(&walk.names, &walk.names_cap, walk.names_top + 1);
        walk.names[walk.names_top++] = e;
        copies_room();
        // The place of e lies after the entry held last; the entries passed on the way to it
        // keep what they have.
        Word *before = walk.copies > names.first ? copy_at(walk.copies - 1) : nullptr;
        Word *after = sym_next(before);
        int order = 1;
        while (after && (order = sym_name_order(e, after)) > 0) {
            before = after;
            after = sym_next(after);
            run = 0;
        }
        Word *t = after;
        if (!after || order < 0) {
            t = sym_insert_between(before, after, e);
            longest = std::max(longest, ++run);
        } else {
            run = 0;
        }
        copies_add(ws_counted(ws_word(t)));
    }
    names.count = walk.names_top - names.base;
    // Names made in order hang as chains between their old neighbours: a long one is rebuilt
    // into a balanced tree once, before any copy searches the table.
    if (longest > SYM_MAX_STEPS / 4) symtab_rebalance(ws_ptr(root_slot(RT_SYMTAB)));
    return names;
}

Word *cy_source_entry(const CyNames *names, size_t k) {
    // The list is in name order, the entries in the order they were made: the one a few
    // names on is fetched now, so that a large table's entries do not each wait on memory.
    if (k + SOURCE_AHEAD < names->count) __builtin_prefetch(walk.names[names->base + k + SOURCE_AHEAD] + SYM_VALUE);
    return walk.names[names->base + k];
}

Word *cy_held_target(const CyNames *names, size_t k) {
    Word *t = copy_at(names->first + (Word)k);
    // An entry taken out of its table meanwhile (no links) is found again by name.
    if (!t[SYM_RIGHT]) return sym_lookup_own_name(sym_insert, cy_source_entry(names, k));
    return sym_follow_alias(t);
}

void cy_names_done(const CyNames *names) { walk.names_top = names->base; }

namespace {

// Stores value (counted, consumed) in the symbol t of the current space as class cls.
void store_member(Word *t, Word value, int cls) {
    Word old = t[SYM_VALUE];
    t[SYM_VALUE] = value;
    sym_set_class(t, cls == NC_LABEL ? NC_VARIABLE : cls);
    slot_release(&old);
}

// Replaces word w of the space rec (held in root) by the copy of the source value v.
void copy_space_word(LocalRoot *root, Word v, int w) {
    if (!ws_is_block(v)) return;
    Word c = cy_copy_value(v);
    Word *r = ws_ptr(root->value);
    Word old = r[w];
    r[w] = c;
    slot_release(&old);
}

bool member_copied(const Word *e) {
    int cls = sym_class(e);
    return cls != NC_UNDEFINED && cls != NC_SYSTEM && cls != 14 && e[SYM_VALUE];
}

// Copies every member of the source table into the installed table of the current space by
// name; keep: the entry flags carried over (a class level's Public and Declared marks).
void copy_members(Word table, Word keep) {
    Word *root = ws_is_block(table) ? ws_ptr(table) : nullptr;
    CyNames names = cy_hold_target_names(root, member_copied);
    for (size_t k = 0; k < names.count; k++) {
        Word *e = cy_source_entry(&names, k);
        int cls = sym_class(e);
        LocalRoot value;
        roots_link(&value, cy_copy_value(e[SYM_VALUE]));
        Word *t = cy_held_target(&names, k);
        Word v = value.value;
        roots_unlink(&value);
        store_member(t, v, cls);
        t[2] = (t[2] & ~keep) | (e[2] & keep);
        cy_name_copied_space(e[SYM_VALUE], t);
    }
    cy_names_done(&names);
}

// Item i of the source ClassInfo si (n items) copied into the copy's (rec).
void copy_class_item(LocalRoot *rec, Word *si, Word n, int i) {
    Word v = i < (int)n ? ws_array_data(si)[i] : 0;
    if (!ws_is_block(v)) return;
    LocalRoot c;
    roots_link(&c, cy_copy_value(v));
    oo_info_set(rec->value, i, c.value);
    slot_release(&c.value);
    roots_unlink(&c);
}

// The object layer's share of a class, interface or instance (the copy current, held in rec):
// its class, base and interfaces first (copied now or met before), then one level for each of
// the source's, with a table of the copy's own filled by name while that level is selected
// (so that the names in the class's functions bind to their level's entries), then the other
// items of the ClassInfo, whose functions the tables have met already. A cast view's record
// is not carried: cast views are refused.
void copy_class_parts(LocalRoot *rec, Word *src) {
    if (!ws_is_block(src[NS_CLASS])) return;
    Word *si = ws_ptr(src[NS_CLASS]);
    Word n = ws_array_count(si);
    oo_info_make(rec->value);
    for (int i : {CI_CLASS, CI_BASE, CI_INTERFACES}) copy_class_item(rec, si, n, i);
    Word levels = n > CI_LEVELS ? ws_array_data(si)[CI_LEVELS] : 0;
    for (Word l = levels; ws_is_block(l); l = ws_ptr(l)[CL_NEXT]) {
        Word *sl = ws_ptr(l);
        LocalRoot object, sysvars, includes;
        roots_link(&object, copywalk_translate(sl[CL_OBJECT]));
        roots_link(&sysvars, cy_copy_value(sl[CL_SYSVARS]));
        roots_link(&includes, cy_copy_value(sl[CL_INCLUDES]));
        oo_make_level(rec->value, object.value, sysvars.value, includes.value, false);
        oo_set_this(object.value);
        copy_members(sl[CL_TABLE], SYMF_PUBLIC | SYMF_DECLARED);
        ns_set_current(rec->value);
        for (LocalRoot *r : {&includes, &sysvars, &object}) {
            slot_release(&r->value);
            roots_unlink(r);
        }
    }
    for (int i = 0; i < OO_INFO_ITEMS; i++)
        if (i != CI_CLASS && i != CI_BASE && i != CI_INTERFACES && i != CI_LEVELS && i != CI_CAST)
            copy_class_item(rec, si, n, i);
}

// Links the counted reference target into a link word of the copy at index i.
void gui_link_word(Word i, int word, Word target) {
    ws_add_ref(target);
    Word old = copy_at(i)[word];
    copy_at(i)[word] = target;
    slot_release(&old);
}

// The GUI object g of a source space copied for the space's copy (held in rec): its record
// and words are copied, its namespace word names the copy, and the copies of its children
// (their spaces are members, copied before it) are chained under it in the source's order.
// Its window, parent and siblings are not carried: the copied trees are registered and their
// windows made when the walk ends (gui_adopt_copied).
// The block of GUI object g copied with its record and value words, its namespace word naming
// the space copy held in rec, its links empty; answers its place among the copies.
static Word copy_gui_block(LocalRoot *rec, Word *g) {
    copies_room();
    Word n = ws_block_words(g);
    Word *np = ws_alloc_words(n);
    memcpy(np + 1, g + 1, (size_t)(n - 1) * 8);
    np[1] = 1;
    np[GOB_NEXT] = 0;
    for (Word w = 0; w < g[GOB_SLOTS]; w++) np[GOB_PREV + w] = 0;
    Word index = copies_add(ws_word(np));
    map_put(ws_word(g), index);
    cy_blocks_copied++;
    for (Word w = 0; w < g[GOB_SLOTS]; w++) {
        int word = GOB_PREV + (int)w;
        if (word == GOB_PREV || word == GOB_PARENT || word == GOB_FIRST_CHILD || !ws_is_block(g[word])) continue;
        LocalRoot c;
        roots_link(&c, word == GOB_SPACE ? ws_counted(own_ref(ws_ptr(rec->value))) : cy_copy_value(g[word]));
        gui_link_word(index, word, c.value);
        roots_unlink(&c);
        slot_release(&c.value);
    }
    return index;
}

// An alternate of a copied object (the object as it was in another class before it was docked
// or floated), met in the object's list of alternates: copied on the copy of the same space, no
// tree of its own; its object registers it again (dock_reregister_alternates). 0 when its space
// is not being copied.
static Word copy_gui_alternate(Word *g) {
    Word *space = ns_space_of(g[GOB_SPACE]);
    MapSlot *m = space ? map_find(ws_word(space)) : nullptr;
    if (!m) return 0;
    LocalRoot rec;
    roots_link(&rec, ws_counted(ws_word(ns_space_of(ws_array_data(copies_vector())[m->index]))));
    Word index = copy_gui_block(&rec, g);
    roots_unlink(&rec);
    slot_release(&rec.value);
    return ws_counted(ws_array_data(copies_vector())[index]);
}

void copy_gui_object(LocalRoot *rec, Word *g) {
    Word index = copy_gui_block(rec, g);
    copywalk_grow(&walk.guis, &walk.gui_cap, walk.gui_count + 1);
    walk.guis[walk.gui_count++] = index;
    Word prev = 0;
    for (Word c = g[GOB_FIRST_CHILD]; ws_is_block(c); c = ws_ptr(c)[GOB_NEXT]) {
        MapSlot *m = map_find(c);
        if (!m) continue;  // a child whose space stayed behind
        Word ci = m->index, child = ws_array_data(copies_vector())[ci];
        gui_link_word(ci, GOB_PARENT, ws_array_data(copies_vector())[index]);
        gui_link_word(ci, GOB_PREV, prev ? ws_array_data(copies_vector())[prev - 1] : 0);
        if (prev) gui_link_word(prev - 1, GOB_NEXT, child);
        else gui_link_word(index, GOB_FIRST_CHILD, child);
        prev = ci + 1;
    }
    Word *r = ws_ptr(rec->value);
    Word old = r[NS_GUI];
    r[NS_GUI] = ws_counted(ws_array_data(copies_vector())[index]);
    slot_release(&old);
}

Word copy_space(Word *src) {
    copies_room();
    LocalRoot rec;
    roots_link(&rec, ws_word(ns_create(nullptr)));
    Word ref = own_ref(ws_ptr(rec.value));
    ws_add_ref(ref);  // the vector's count (the caller's is taken once the space is whole)
    Word index = copies_add(ref);
    map_put(ws_word(src), index);
    if (ws_is_block(src[NS_OWN_REF])) map_put(src[NS_OWN_REF], index);
    copywalk_grow(&walk.spaces, &walk.space_cap, walk.space_count + 1);
    walk.spaces[walk.space_count++] = SpaceRow{ws_word(src), index, 0};
    const Word kept = NSF_SPECIAL | NSF_ROOT | NSF_TOP | NSF_NULL | NSF_WEAK | NSF_QUEUED |
                      NSF_DESTRUCTOR | NSF_SET_ASIDE;
    Word *r = ws_ptr(rec.value);
    r[NS_FLAGS] = (r[NS_FLAGS] & kept) | (src[NS_FLAGS] & ~kept);
    if (walk.session && (src[NS_FLAGS] & NSF_TOP)) {
        // The session space: top of its own tree, named by the system name ⎕SE. Copied into
        // the workspace heap it stays set aside until it is the session space there
        // (se_restore), so that the workspace holds one top space at every step.
        r[NS_FLAGS] |= ws_current_heap() == HEAP_WS ? NSF_SET_ASIDE : NSF_TOP;
        slot_release(&r[NS_PARENT]);
        Word list = root_slot(RT_SYSNAMES);
        if (ws_is_block(list)) ns_bind_name(ref, ws_ptr(ws_ptr(list)[3 + SVN_SE]), 0);
    }
    ns_push_frame();
    ns_set_current(rec.value);
    copy_space_word(&rec, src[NS_SYSVARS], NS_SYSVARS);
    copy_space_word(&rec, src[NS_DISPLAY], NS_DISPLAY);
    ns_set_current(rec.value);  // its own system variables
    if (src[NS_FLAGS] & NSF_OBJECT) copy_class_parts(&rec, src);
    copy_members(src[NS_TABLE], 0);
    // The session's own copies take theirs too: a Form kept in ⎕SE lives on across )CLEAR,
    // )LOAD and ⎕SAVE.
    if (gui_copies_with_space(src)) copy_gui_object(&rec, ws_ptr(src[NS_GUI]));
    // A copied instance is due its destructor only once it is whole (and not when its
    // construction had failed).
    if ((src[NS_FLAGS] & (NSF_DESTRUCTOR | NSF_QUEUED)) == NSF_DESTRUCTOR)
        ws_ptr(rec.value)[NS_FLAGS] |= NSF_DESTRUCTOR;
    ns_pop_frame();
    // The members' copies may have compacted the heap: the reference is read again. A member
    // whose copy failed left the space to the vector alone, which lets it go with the walk.
    ref = own_ref(ws_ptr(rec.value));
    ws_add_ref(ref);  // the caller's
    slot_release(&rec.value);
    roots_unlink(&rec);
    return ref;
}

// ---- Translation of one slot ----

Word copywalk_translate(Word v) {
    if (!ws_is_block(v)) return v;
    Word *b = ws_ptr(v);
    if (ws_in_heap(b)) {
        ws_add_ref(v);
        return v;
    }
    int k = ws_kind(b);
    if (k == BK_SYMBOL) return translate_symbol(b);
    // Type-library records belong to the process that read them: a slot that refers to one
    // arrives empty, and the receiving object reads its library again when it needs it.
    if (k == BK_RECORD && is_typelib_object(b)) return 0;
    if (k == BK_RECORD && frame_class(b) == 5) {
        switch (frame_subtype(b)) {
        case NS_REF_SUBTYPE:
            if (ws_is_block(b[NSREF_TARGET])) return translate_space(ws_ptr(b[NSREF_TARGET]), false);
            break;  // an emptied reference: copied as it is
        case NS_RECORD_SUBTYPE: return translate_space(b, true);
        case GUI_OBJECT_SUBTYPE_COPY:
            // A GUI object comes with its namespace (copy_gui_object), an alternate with its
            // object; a link to one that was not copied is weak and stays empty.
            if (Word m = mapped(v)) return m;
            return dock_is_alternate(b) ? copy_gui_alternate(b) : 0;
        case 0xA5: err_raise(EN_NONCE, 0, 0, COPYWALK_SRC, LINE_NO_RULE);
        case 0xAD: return translate_alias(v, b);
        default: break;
        }
    }
    if (k == BK_INDIRECT) {
        int t = (int)((b[2] >> 4) & 0xFFF);
        if (t == 1) err_raise(EN_NONCE, 0, 0, COPYWALK_SRC, LINE_SHADOW);
        if (t == 21) err_raise((uint32_t)b[4], 0, 0, COPYWALK_SRC, LINE_INDIRECT);
        if (t == 0x1A) {
            Word *space = ns_space_of(v);
            if (!space) copywalk_damaged();
            return translate_space(space, false);
        }
        // An externalised array arrives as the array it holds: its area belongs to the source's
        // holder, and a holder lives only on the lists of its own heap.
        if (t == XARR_SUBTYPE) {
            Word a = ws_is_block(b[XH_ARRAY]) ? b[XH_ARRAY] : b[XH_ADDRESS];
            if (ws_is_block(a)) return copywalk_translate(a);
        }
    }
    // A native library's record: the target's own of that name, or a new one without a handle.
    if (k == BK_EXTOBJ && ((b[2] >> 4) & 15) == 1) return na_library_adopt(b);
    // An OLE object's handle names records of the process that made it: the slot arrives empty,
    // and the copied object is connected afresh when it is made again.
    if (k == BK_EXTOBJ && ole_handle_kind(b)) return 0;
    if (k == BK_EXTOBJ || k == BK_REGCTX) err_raise(EN_NONCE, 0, 0, COPYWALK_SRC, LINE_NO_RULE);
    if (Word c = mapped(v)) return c;
    if (k == BK_SIMPLE && ws_elem_type(b) == ET_CHARAV) return translate_chars(b);
    Word c = copy_block(b);
    // A native function's entry address belongs to the process that saved it.
    if (k == BK_CODE && ((b[2] >> 20) & 15) == 1) ws_ptr(c)[7] = 0;
    // A resource stays with the guard that holds it and is closed once, by that guard: the
    // copy of a guard holds none (a .NET reference kept in ⎕SE across a clear is released
    // with the workspace, never again by the copy).
    if (k == BK_RECORD && frame_subtype(b) == FRAME_GUARD) res_guard_detach(ws_ptr(c));
    return c;
}

Word current_own_ref() {
    Word *rec = ws_ptr(root_slot(RT_CURRENT_SPACE));
    Word r = rec ? own_ref(rec) : 0;
    ws_add_ref(r);
    return r;
}

// The slots that belong to the space receiving the copy rather than to the source.
bool bound_to_current(const Word *c, Word offset, Word *out) {
    int k = ws_kind(c);
    if (k == BK_FNBODY && offset == FNH_SPACE) {
        *out = root_slot(RT_CURRENT_SPACE);
        ws_add_ref(*out);
        return true;
    }
    if (k == BK_CODE && ((c[2] >> 20) & 15) == 3 && offset == 5) {
        *out = current_own_ref();
        return true;
    }
    if (k == BK_INDIRECT && offset == 4) {
        int t = (int)((c[2] >> 4) & 0xFFF);
        if ((t >= 4 && t <= 8) || t == 18) {
            *out = current_own_ref();
            return true;
        }
    }
    return false;
}

void work_off(size_t base) {
    while (walk.work_top > base) {
        WorkItem w = walk.work[--walk.work_top];
        Word v;
        if (!bound_to_current(copy_at(w.copy), w.offset, &v)) v = copywalk_translate(w.source);
        copy_at(w.copy)[w.offset] = v;
    }
}

// The parent chain from rec reaches it again, or is longer than a space may have.
bool parent_loop(Word *rec) {
    Word *p = rec;
    for (int i = 0; i <= NS_MAX_ANCESTORS + 1; i++) {
        Word parent = p[NS_PARENT];
        if (!ws_is_block(parent)) return false;
        p = ns_space_of(parent);
        if (!p) return false;
        if (p == rec) return true;
    }
    return true;
}

// A copied space whose source parent was copied too becomes a child of that copy; any other
// becomes a child of the space receiving the copy (current again once the walk is over), not
// of the space it happened to be met in first. Roots, session, null and set-aside spaces keep
// their parents.
void fix_parents() {
    const Word kept = NSF_SPECIAL | NSF_ROOT | NSF_TOP | NSF_NULL | NSF_SET_ASIDE;
    Word *receiver = ns_current();
    for (size_t i = 0; i < walk.space_count; i++) {
        Word *src = ws_ptr(walk.spaces[i].source);
        Word *qp = ws_is_block(src[NS_PARENT]) ? ns_space_of(src[NS_PARENT]) : nullptr;
        if (!qp) continue;
        MapSlot *m = map_find(ws_word(qp));
        Word pp = m ? ws_array_data(copies_vector())[m->index] : receiver ? own_ref(receiver) : 0;
        if (!ws_is_block(pp)) continue;
        Word *p = ns_space_of(ws_array_data(copies_vector())[walk.spaces[i].copy]);
        if (!p || (p[NS_FLAGS] & kept) || p[NS_PARENT] == pp) continue;
        Word old = p[NS_PARENT];
        ws_add_ref(pp);
        p[NS_PARENT] = pp;
        if (parent_loop(p)) {
            p[NS_PARENT] = old;
            slot_release(&pp);
        } else {
            slot_release(&old);
        }
    }
}

}  // namespace

uint64_t cy_blocks_copied;

void cy_walk_begin(int session) {
    cy_walk_end(0);
    walk.session = session;
    ws_debug_checks_held = 1;
    slot_release(&root_slot(RT_COPIES));
}

// Tokens of another form are rebuilt from the function's source, in the space receiving it:
// the function's own, or those of the defined operands of a derived function (the re-fix
// keeps each block, so the node still holds it).
static void cy_refix_other_forms(Word *slot) {
    if (pi_kind(*slot) != BK_FNNODE) {
        if (!fn_tokens_current(*slot)) fn_refix_in_place(slot);
        return;
    }
    for (int side : {FNN_LEFT, FNN_RIGHT}) {
        Word operand = ws_ptr(*slot)[side];
        if (!pi_is_block(operand)) continue;
        LocalRoot op;
        roots_link(&op, ws_counted(operand));
        cy_refix_other_forms(&op.value);
        slot_release(&op.value);
        roots_unlink(&op);
    }
}

Word cy_copy_value(Word v) {
    size_t base = walk.work_top;
    LocalRoot out;
    roots_link(&out, copywalk_translate(v));
    work_off(base);
    cy_refix_other_forms(&out.value);
    Word r = out.value;
    roots_unlink(&out);
    return r;
}

void cy_walk_end(int completed) {
    ws_debug_checks_held = 0;
    if (completed) fix_parents();
    // The top blocks of the copied GUI trees (those whose parent stayed behind), registered and
    // made once the walk's state is gone.
    LocalRoot tops;
    roots_link(&tops, 0);
    if (completed && walk.gui_count) {
        Word *v = ws_alloc_array(ET_POINTER, 1, walk.gui_count);
        Word *d = ws_array_data(v), k = 0;
        for (size_t i = 0; i < walk.gui_count; i++) {
            Word b = ws_array_data(copies_vector())[walk.guis[i]];
            if (!ws_is_block(ws_ptr(b)[GOB_PARENT])) d[k++] = ws_counted(b);
        }
        for (Word i = k; i < (Word)walk.gui_count; i++) d[i] = 0;
        tops.value = ws_word(v);
    }
    pm_free(walk.guis);
    pm_free(walk.work);
    pm_free(walk.map);
    pm_free(walk.spaces);
    pm_free(walk.names);
    walk = Walk{};
    slot_release(&root_slot(RT_COPIES));
    if (ws_is_block(tops.value)) gui_adopt_copied(tops.value);
    roots_unlink(&tops);
    slot_release(&tops.value);
}

int cy_spaces_copied() { return (int)walk.space_count; }
Word *cy_space_source(int i) { return ws_ptr(walk.spaces[i].source); }
int cy_space_named(int i) { return walk.spaces[i].named; }

void cy_copy_objects(Word *slot) {
    Word copy = ns_clone(*slot, 0);
    slot_release(slot);
    *slot = copy;
}

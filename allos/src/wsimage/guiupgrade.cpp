// Bringing GUI objects saved in earlier layouts to the current one (see guiupgrade.h).
//
// The fields an earlier record carries to its current places are rows of GuiCarryTable: the
// kinds and classes a row serves, where the value goes and comes from, and its conversion (a
// routine of CarryConversions). Rows run in table order, the kind's rows before its classes'.
// The rebuild holds the old and the new block in local roots for its whole run, since every
// allocation may compact; once its blocks are made it allocates nothing more, so the moves of
// the references cannot be left half done by a full workspace.
#include <cstring>
#include <initializer_list>

#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/sysvar.h"
#include "gui/geometry/rects.h"
#include "gui/guiobj.h"
#include "wsimage/guiupgrade.h"

namespace {


bool has_slot(const Word *b, int word) { return word >= 5 && word < 5 + b[GOB_SLOTS]; }

// The object block a link word holds, or null.
Word *object_at(Word v) {
    return ws_is_block(v) && gui_is_object_block(ws_ptr(v)) ? ws_ptr(v) : nullptr;
}

// A record block of class 5 or 9 whose slot count fits its length.
bool is_slot_record(const Word *p) {
    int cls = (int)((p[2] >> 12) & 15);
    return ws_kind(p) == BK_RECORD && (cls == 5 || cls == 9) && p[4] >= 0 && 5 + p[4] <= ws_block_words(p);
}

// The class sub-block of an object block, or null.
Word *class_block_of(Word *b) {
    if (!has_slot(b, GOB_CLASS_BLOCK) || !ws_is_block(b[GOB_CLASS_BLOCK])) return nullptr;
    Word *s = ws_ptr(b[GOB_CLASS_BLOCK]);
    return (s[2] & 0xFFFF) == GUI_CLASS_BLOCK_TYPE && is_slot_record(s) ? s : nullptr;
}

// A slot takes a value: the value counted, the slot's old value released (a register's accessor
// word cleared first by the release rule).
void store(Word *slot, Word value) {
    ws_add_ref(value);
    slot_release(slot);
    *slot = value;
}

void guiupgrade_hold(LocalRoot *r, Word v) {
    ws_add_ref(v);
    roots_link(r, v);
}
void guiupgrade_drop(LocalRoot *r) {
    roots_unlink(r);
    slot_release(&r->value);
}

// The most links a chain of the heap can have: a walk that goes further follows a loop.
Word chain_limit() { return (ws_heap.end - ws_heap.start) / 5 + 1; }

int32_t get_i32(const uint8_t *p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}
void put_i32(uint8_t *p, int32_t v) { memcpy(p, &v, 4); }

// ---- Carrying the fields of an earlier record ----

struct ClassSet {
    uint64_t lo, hi;  // classes 0-63, 64-127
    bool has(int c) const { return c < 64 ? (lo >> c) & 1 : c < 128 && ((hi >> (c - 64)) & 1); }
};
constexpr ClassSet ANY_CLASS{~0ull, ~0ull};
constexpr ClassSet classes(std::initializer_list<int> list) {
    ClassSet s{0, 0};
    for (int c : list) (c < 64 ? s.lo : s.hi) |= 1ull << (c & 63);
    return s;
}
// Kinds carried are 0-60; kinds above carry nothing beyond the common head.
constexpr uint64_t kinds(std::initializer_list<int> list) {
    uint64_t m = 0;
    for (int k : list) m |= 1ull << k;
    return m;
}

enum Conversion {
    CV_AS_IS,          // len bytes as they are
    CV_I16_I32,       // a 16-bit field sign-extended to 32 bits
    CV_U16_U64,       // a 16-bit field zero-extended to 64 bits
    CV_ZERO,          // len bytes of 0
    CV_DOUBLE,        // the double value
    CV_I32,           // the 32-bit value
    CV_NIBBLE,        // low 4 bits sign-extended to 16 bits; bit 4 to bit 16 of the 32-bit field
    CV_RANGES,        // the class sub-block's coordinate ranges
    CV_SUB_ENTRIES,   // the class sub-block's two entries of 16-bit values made 32-bit
    CV_FLAGS_38,      // flag bit 3 cleared, bit 2 set
    CV_RELEASE_W24,   // the value in word 7 of the block in the object's word 24 released
    CV_COUNT,
};

struct CarryRow {
    uint64_t kinds;
    ClassSet classes;
    int16_t to, from;
    uint8_t conversion, len;
    int32_t value;
};

const uint64_t WINDOWS = kinds({0, 1, 38, 40});

const CarryRow GuiCarryTable[] = {
    // Root and windows.
    {WINDOWS, ANY_CLASS, 11, 11, CV_AS_IS, 1, 0},
    {WINDOWS, ANY_CLASS, 12, 12, CV_AS_IS, 16, 0},
    {WINDOWS, ANY_CLASS, 28, 28, CV_AS_IS, 4, 0},
    {WINDOWS, ANY_CLASS, 32, 32, CV_I16_I32, 0, 0},
    {WINDOWS, ANY_CLASS, 36, 34, CV_I16_I32, 0, 0},
    {WINDOWS, ANY_CLASS, 40, 36, CV_AS_IS, 1, 0},
    {WINDOWS, ANY_CLASS, 41, 37, CV_AS_IS, 1, 0},
    {WINDOWS, ANY_CLASS, 42, 0, CV_ZERO, 8, 0},
    {WINDOWS, ANY_CLASS, 50, 42, CV_U16_U64, 0, 0},
    {WINDOWS, ANY_CLASS, 58, 44, CV_AS_IS, 4, 0},
    {WINDOWS, ANY_CLASS, 62, 48, CV_AS_IS, 4, 0},
    {WINDOWS, ANY_CLASS, 66, 52, CV_AS_IS, 1, 0},
    // ... then by class.
    {WINDOWS, classes({13}), 70, 53, CV_I16_I32, 0, 0},
    {WINDOWS, classes({40}), 70, 53, CV_AS_IS, 4, 0},
    {WINDOWS, classes({40}), 74, 57, CV_AS_IS, 4, 0},
    {WINDOWS, classes({40}), 78, 61, CV_AS_IS, 4, 0},
    {WINDOWS, classes({40}), 82, 65, CV_AS_IS, 4, 0},
    {WINDOWS, classes({4, 5, 12}), 70, 53, CV_I16_I32, 0, 0},
    {WINDOWS, classes({4, 5, 12}), 74, 55, CV_I16_I32, 0, 0},
    {WINDOWS, classes({4, 5, 12}), 78, 57, CV_I16_I32, 0, 0},
    {WINDOWS, classes({4, 5, 12}), 82, 59, CV_I16_I32, 0, 0},
    {WINDOWS, classes({12}), 86, 0, CV_I32, 0, 1},
    {kinds({1, 38, 40}), classes({1, 44}), 70, 53, CV_I16_I32, 0, 0},
    {kinds({1, 38, 40}), classes({1, 44}), 74, 55, CV_I16_I32, 0, 0},
    {kinds({1, 38, 40}), classes({1, 44}), 78, 57, CV_NIBBLE, 0, 0},
    {kinds({1, 38, 40}), classes({1, 44}), 82, 59, CV_I16_I32, 0, 0},
    {kinds({1, 38, 40}), classes({1, 44}), 0, 0, CV_RANGES, 0, 0},
    {kinds({1, 38, 40}), classes({1, 44}), 0, 0, CV_SUB_ENTRIES, 0, 0},
    {WINDOWS, classes({43}), 70, 53, CV_I16_I32, 0, 0},
    {WINDOWS, classes({43}), 74, 55, CV_I16_I32, 0, 0},
    {WINDOWS, classes({43}), 78, 57, CV_I16_I32, 0, 0},
    {WINDOWS, classes({43}), 74, 0, CV_ZERO, 1, 0},
    {WINDOWS, classes({43}), 82, 0, CV_I32, 0, 113},
    {WINDOWS, classes({43}), 0, 0, CV_RELEASE_W24, 0, 0},
    {WINDOWS, classes({43}), 0, 0, CV_RANGES, 0, 0},
    {WINDOWS, classes({38}), 0, 0, CV_FLAGS_38, 0, 0},
    {WINDOWS, classes({3, 11, 35, 36, 37, 41}), 0, 0, CV_RANGES, 0, 0},
    // Graphics and pictures.
    {kinds({3}), ANY_CLASS, 11, 11, CV_U16_U64, 0, 0},
    {kinds({3}), ANY_CLASS, 19, 13, CV_U16_U64, 0, 0},
    {kinds({3}), ANY_CLASS, 27, 15, CV_U16_U64, 0, 0},
    {kinds({3}), ANY_CLASS, 35, 17, CV_AS_IS, 4, 0},
    {kinds({3}), ANY_CLASS, 39, 21, CV_AS_IS, 1, 0},
    {kinds({3}), ANY_CLASS, 40, 22, CV_AS_IS, 4, 0},
    {kinds({3}), ANY_CLASS, 44, 26, CV_AS_IS, 4, 0},
    {kinds({3}), classes({25}), 0, 0, CV_RANGES, 0, 0},
    // Menu bars and menus.
    {kinds({6, 7}), ANY_CLASS, 11, 11, CV_U16_U64, 0, 0},
    {kinds({6, 7}), ANY_CLASS, 19, 13, CV_AS_IS, 1, 0},
    {kinds({6, 7}), ANY_CLASS, 20, 14, CV_AS_IS, 1, 0},
    {kinds({6, 7}), ANY_CLASS, 21, 15, CV_AS_IS, 4, 0},
    {kinds({6, 7}), ANY_CLASS, 25, 19, CV_AS_IS, 4, 0},
    {kinds({6, 7}), ANY_CLASS, 29, 23, CV_AS_IS, 4, 0},
    {kinds({6, 7}), ANY_CLASS, 37, 31, CV_AS_IS, 4, 0},
    // Menu items, separators, file boxes, timers.
    {kinds({8, 9, 17, 31}), ANY_CLASS, 11, 11, CV_AS_IS, 16, 0},
    // Message boxes.
    {kinds({15}), ANY_CLASS, 11, 11, CV_AS_IS, 1, 0},
    {kinds({15}), ANY_CLASS, 12, 12, CV_AS_IS, 1, 0},
    {kinds({15}), ANY_CLASS, 13, 13, CV_AS_IS, 4, 0},
    // Fonts.
    {kinds({16}), ANY_CLASS, 11, 11, CV_U16_U64, 0, 0},
    {kinds({16}), ANY_CLASS, 19, 13, CV_AS_IS, 4, 0},
    {kinds({16}), ANY_CLASS, 23, 17, CV_AS_IS, 4, 0},
    {kinds({16}), ANY_CLASS, 27, 21, CV_AS_IS, 4, 0},
    {kinds({16}), ANY_CLASS, 31, 25, CV_AS_IS, 4, 0},
    {kinds({16}), ANY_CLASS, 35, 29, CV_AS_IS, 1, 0},
    // Printers, clipboards, locators.
    {kinds({24}), ANY_CLASS, 0, 0, CV_RANGES, 0, 0},
    {kinds({29}), ANY_CLASS, 11, 11, CV_AS_IS, 4, 0},
    {kinds({30}), ANY_CLASS, 11, 11, CV_AS_IS, 29, 0},
    {kinds({30}), ANY_CLASS, 40, 0, CV_DOUBLE, 0, 1},
    {kinds({30}), ANY_CLASS, 48, 0, CV_DOUBLE, 0, 1},
    // Metafiles.
    {kinds({32}), ANY_CLASS, 11, 11, CV_AS_IS, 16, 0},
    {kinds({32}), ANY_CLASS, 27, 27, CV_AS_IS, 4, 0},
    {kinds({32}), ANY_CLASS, 31, 19, CV_AS_IS, 4, 0},
    {kinds({32}), ANY_CLASS, 38, 23, CV_AS_IS, 1, 0},
    {kinds({32}), ANY_CLASS, 39, 27, CV_AS_IS, 4, 0},
    {kinds({32}), ANY_CLASS, 43, 31, CV_AS_IS, 4, 0},
    {kinds({32}), ANY_CLASS, 0, 0, CV_RANGES, 0, 0},
    // Classes.
    {kinds({34}), ANY_CLASS, 11, 11, CV_AS_IS, 4, 0},
    {kinds({34}), ANY_CLASS, 15, 15, CV_AS_IS, 8, 0},
    {kinds({34}), ANY_CLASS, 23, 23, CV_U16_U64, 0, 0},
    {kinds({34}), ANY_CLASS, 31, 25, CV_AS_IS, 4, 0},
    {kinds({34}), ANY_CLASS, 35, 29, CV_AS_IS, 4, 0},
    {kinds({34}), ANY_CLASS, 39, 33, CV_AS_IS, 4, 0},
    // VBX controls.
    {kinds({60}), ANY_CLASS, 11, 11, CV_AS_IS, 4, 0},
    {kinds({60}), ANY_CLASS, 15, 15, CV_U16_U64, 0, 0},
    {kinds({60}), ANY_CLASS, 23, 0, CV_ZERO, 8, 0},
};

// What one carry works on: both blocks with their records.
struct Carry {
    Word *old_block, *new_block;
    uint8_t *o, *n;
    Word old_bytes, new_bytes;
};

// Bytes a conversion reads from the old record and writes into the new one (0: it works on
// other places, which it checks itself).
struct ConversionWidths {
    uint8_t from, to;  // 255: the row's len
};
const uint8_t LEN = 255;
const ConversionWidths CarryWidths[CV_COUNT] = {
    {LEN, LEN}, {2, 4}, {2, 8}, {0, LEN}, {0, 8}, {0, 4}, {2, 4}, {0, 0}, {0, 0}, {0, 4}, {0, 0},
};

void cv_copy(const CarryRow &r, Carry &c) { memcpy(c.n + r.to, c.o + r.from, r.len); }
void cv_i16_i32(const CarryRow &r, Carry &c) {
    int16_t v;
    memcpy(&v, c.o + r.from, 2);
    put_i32(c.n + r.to, v);
}
void cv_u16_u64(const CarryRow &r, Carry &c) {
    uint16_t v;
    memcpy(&v, c.o + r.from, 2);
    uint64_t w = v;
    memcpy(c.n + r.to, &w, 8);
}
void cv_zero(const CarryRow &r, Carry &c) { memset(c.n + r.to, 0, r.len); }
void cv_double(const CarryRow &r, Carry &c) {
    double d = r.value;
    memcpy(c.n + r.to, &d, 8);
}
void cv_i32(const CarryRow &r, Carry &c) { put_i32(c.n + r.to, r.value); }
void cv_nibble(const CarryRow &r, Carry &c) {
    uint16_t v;
    memcpy(&v, c.o + r.from, 2);
    int16_t low = (int16_t)((v & 8) ? (v & 15) - 16 : (v & 15));
    memcpy(c.n + r.to, &low, 2);
    uint32_t f;
    memcpy(&f, c.n + r.to, 4);
    f = (f & ~(uint32_t)0x10000) | (uint32_t)((v >> 4) & 1) << 16;
    memcpy(c.n + r.to, &f, 4);
}

// The sub-blocks of both objects when each holds the bytes below end.
bool sub_blocks(Carry &c, Word end, uint8_t **o, uint8_t **n, Word old_end) {
    Word *os = class_block_of(c.old_block), *ns = class_block_of(c.new_block);
    if (!os || !ns || 8 * ws_block_words(os) < old_end || 8 * ws_block_words(ns) < end) return false;
    *o = reinterpret_cast<uint8_t *>(os);
    *n = reinterpret_cast<uint8_t *>(ns);
    return true;
}
void cv_ranges(const CarryRow &, Carry &c) {
    uint8_t *o, *n;
    const Word end = GCB_RANGES_BYTE + 32;
    if (sub_blocks(c, end, &o, &n, end)) memcpy(n + GCB_RANGES_BYTE, o + GCB_RANGES_BYTE, 32);
}
void cv_sub_entries(const CarryRow &, Carry &c) {
    const int BASE = 120, STEP = 24, OLD_STEP = 8;
    uint8_t *o, *n;
    if (!sub_blocks(c, BASE + STEP + 20, &o, &n, BASE + 2 * OLD_STEP)) return;
    for (int e = 0; e < 2; e++) {
        for (int i = 0; i < 4; i++) {
            int16_t v;
            memcpy(&v, o + BASE + OLD_STEP * e + 2 * i, 2);
            put_i32(n + BASE + STEP * e + 4 * i, v);
        }
        put_i32(n + BASE + STEP * e + 16, 1);
    }
}
void cv_flags_38(const CarryRow &, Carry &c) {
    uint32_t f;
    memcpy(&f, c.n + GREC_FLAGS, 4);
    f = (f & ~(uint32_t)8) | 4;
    memcpy(c.n + GREC_FLAGS, &f, 4);
}
void cv_release_w24(const CarryRow &, Carry &c) {
    const int WORD = 24, RELEASED = 7;
    if (!has_slot(c.new_block, WORD) || !ws_is_block(c.new_block[WORD])) return;
    Word *p = ws_ptr(c.new_block[WORD]);
    // Only a slot the block's walker counts is released.
    if (is_slot_record(p) && RELEASED < 5 + p[4]) slot_release(&p[RELEASED]);
}

typedef void (*CarryFn)(const CarryRow &, Carry &);
const CarryFn CarryConversions[CV_COUNT] = {
    cv_copy, cv_i16_i32, cv_u16_u64, cv_zero, cv_double, cv_i32, cv_nibble,
    cv_ranges, cv_sub_entries, cv_flags_38, cv_release_w24,
};

bool row_fits(const CarryRow &r, const Carry &c) {
    const ConversionWidths &w = CarryWidths[r.conversion];
    Word from = w.from == LEN ? r.len : w.from, to = w.to == LEN ? r.len : w.to;
    return (from == 0 || r.from + from <= c.old_bytes) && (to == 0 || r.to + to <= c.new_bytes);
}

// The common head (kind, class, flags, style, own index), then the rows of the kind and class,
// then the colour tags of the kinds whose earlier layouts wrote 0xFF for RGB.
void carry_fields(Word *old_block, Word *new_block) {
    Carry c{old_block, new_block, gui_record_of(old_block), gui_record_of(new_block),
            gui_record_bytes(old_block), gui_record_bytes(new_block)};
    const Word HEAD = 11;
    memcpy(c.n, c.o, (size_t)(c.old_bytes < HEAD ? c.old_bytes : HEAD));
    int kind = c.o[GREC_KIND], cls = c.o[GREC_CLASS];
    if (kind > 60) return;
    for (const CarryRow &r : GuiCarryTable)
        if ((r.kinds >> kind & 1) && r.classes.has(cls) && row_fits(r, c)) CarryConversions[r.conversion](r, c);
    if ((WINDOWS | kinds({8, 9})) >> kind & 1) gui_record_fix_colours(c.n, c.new_bytes);
}

}  // namespace

// ---- Rebuilding an object ----

void gui_object_rebuild(Word index, int frames) {
    Word *old = gui_object_block(index);
    if (!old || !gui_is_object_block(old)) return;
    uint8_t *orec = gui_record_of(old);
    int kind = orec[GREC_KIND];
    int cls = kind == 59 || kind == 60 ? kind : orec[GREC_CLASS];
    if (cls >= GUI_CLASSES) return;

    LocalRoot ho, hn, hs;
    guiupgrade_hold(&ho, ws_word(old));
    roots_link(&hn, ws_word(gui_object_block_new(kind, cls)));
    roots_link(&hs, ws_word(gui_class_block_new(cls)));
    Word *props = ws_alloc_array(ET_POINTER, 1, GUI_PROPERTY_ITEMS);
    ws_ptr(hs.value)[GCB_PROPERTIES] = ws_word(props);
    Word *first = ws_alloc_array(ET_POINTER, 1, GUI_PROPERTY_FIRST_ITEMS);
    ws_array_data(ws_ptr(ws_ptr(hs.value)[GCB_PROPERTIES]))[0] = ws_word(first);
    if (has_slot(ws_ptr(hn.value), GOB_CLASS_BLOCK)) store(&ws_ptr(hn.value)[GOB_CLASS_BLOCK], hs.value);
    gui_block_move_slots(&hn.value);

    // The cell of a binding through a symbol is found before anything moves: finding a system
    // variable's cell may raise an error.
    old = ws_ptr(ho.value);
    Word ow = ho.value, nw = hn.value;
    Word *bind_cell = nullptr;
    if (has_slot(old, GOB_SPACE) && ws_is_block(old[GOB_SPACE])) {
        Word *s = ws_ptr(old[GOB_SPACE]);
        if ((s[2] & 0xFFFF) == NS_REF_TYPE) {
            Word *ns = ns_space_of(old[GOB_SPACE]);
            if (ns && ws_block_words(ns) >= NS_RECORD_WORDS) bind_cell = &ns[NS_GUI];
        } else if (ws_kind(s) == BK_SYMBOL) {
            Word *cell = sym_class(s) == NC_SYSTEM ? sysvar_cell((int)((s[2] & SYMF_SYSCODE) >> 4))
                                                   : &s[SYM_VALUE];
            if (ws_is_block(*cell) && is_slot_record(ws_ptr(*cell)) && ws_ptr(*cell)[4] >= 1)
                bind_cell = &ws_ptr(*cell)[5];
        }
    }

    // From here on nothing allocates.
    Word *nb = ws_ptr(nw);
    Word slots = old[GOB_SLOTS] < nb[GOB_SLOTS] ? old[GOB_SLOTS] : nb[GOB_SLOTS];
    for (Word i = 0; i < slots; i++)
        if (old[5 + i] != 0) store(&nb[5 + i], old[5 + i]);
    if (has_slot(nb, GOB_CLASS_BLOCK)) {
        store(&nb[GOB_CLASS_BLOCK], hs.value);
        if (Word *os = class_block_of(old)) {
            Word *ns = ws_ptr(hs.value);
            Word n = os[4] < ns[4] ? os[4] : ns[4];
            for (Word i = 0; i < n; i++)
                if (os[5 + i] != 0) store(&ns[5 + i], os[5 + i]);
        }
    }
    if (old[GOB_NEXT] != 0) store(&nb[GOB_NEXT], old[GOB_NEXT]);
    Word ob = gui_record_bytes(old), nbytes = gui_record_bytes(nb);
    memcpy(gui_record_of(nb), gui_record_of(old), (size_t)(ob < nbytes ? ob : nbytes));

    // Every link that held the old block takes the new one.
    Word limit = chain_limit();
    if (has_slot(old, GOB_FIRST_CHILD)) {
        Word *ch = object_at(old[GOB_FIRST_CHILD]);
        for (Word steps = 0; ch && steps < limit; steps++, ch = object_at(ch[GOB_NEXT]))
            if (has_slot(ch, GOB_PARENT) && ch[GOB_PARENT] == ow) store(&ch[GOB_PARENT], nw);
    }
    if (Word *prev = has_slot(old, GOB_PREV) ? object_at(old[GOB_PREV]) : nullptr)
        if (prev[GOB_NEXT] == ow) store(&prev[GOB_NEXT], nw);
    if (Word *parent = has_slot(old, GOB_PARENT) ? object_at(old[GOB_PARENT]) : nullptr)
        if (has_slot(parent, GOB_FIRST_CHILD) && parent[GOB_FIRST_CHILD] == ow) store(&parent[GOB_FIRST_CHILD], nw);
    if (Word *next = object_at(old[GOB_NEXT]))
        if (has_slot(next, GOB_PREV) && next[GOB_PREV] == ow) store(&next[GOB_PREV], nw);
    if (bind_cell && *bind_cell == ow) store(bind_cell, nw);
    store(gui_object_slot(index), nw);
    if (frames) {
        Word steps = 0;
        for (Word f = reg_ctx.frame_list; ws_is_block(f) && steps < limit; f = ws_ptr(f)[3], steps++) {
            Word *p = ws_ptr(f);
            if (ws_kind(p) == BK_RECORD && frame_subtype(p) == FRAME_VALUE && p[4] == 1 && p[5] == ow)
                store(&p[5], nw);
        }
    }
    guiupgrade_drop(&hs);
    guiupgrade_drop(&hn);
    guiupgrade_drop(&ho);
}

void gui_record_upgrade(Word index) {
    Word *old = gui_object_block(index);
    if (!old || !gui_is_object_block(old)) return;
    uint8_t *r = gui_record_of(old);
    if (gui_record_bytes(old) / 8 >= gui_class_group(r[GREC_KIND], r[GREC_CLASS])) return;
    LocalRoot ho;
    guiupgrade_hold(&ho, ws_word(old));
    gui_object_rebuild(index, 1);
    Word *nb = gui_object_block(index);
    if (nb && ws_word(nb) != ho.value) carry_fields(ws_ptr(ho.value), nb);
    guiupgrade_drop(&ho);
}

// ---- Colour tags and repairs ----

struct ColourPlaces {
    uint8_t kind;
    int8_t at[2];  // -1: none
};
static const ColourPlaces ColourTagPlaces[] = {
    {0, {58, 62}},  {1, {58, 62}},  {38, {58, 62}}, {40, {58, 62}}, {59, {58, 62}},
    {6, {33, 37}},  {7, {33, 37}},  {8, {19, 23}},  {9, {19, 23}},  {65, {35, -1}},
};

// An ActiveX container (kind 74) keeps no colours in its record: its colour records are the
// ambient ones, background then foreground.
const int GUI_KIND_CONTAINER = 74;

void gui_record_fix_colours(uint8_t *record, Word bytes) {
    for (const ColourPlaces &c : ColourTagPlaces) {
        if (c.kind != record[GREC_KIND]) continue;
        for (int at : c.at)
            if (at >= 0 && at < bytes && record[at] == 0xFF) record[at] = 1;
    }
    if (bytes > GREC_KIND && record[GREC_KIND] == GUI_KIND_CONTAINER)
        for (int foreground : {0, 1}) {
            uint8_t *colour = gui_default_colour(record, foreground);
            if (colour[0] == 0xFF) colour[0] = 1;
        }
}

void gui_record_repair(Word *block) {
    if (!gui_is_object_block(block)) return;
    uint8_t *r = gui_record_of(block);
    Word bytes = gui_record_bytes(block);
    switch (r[GREC_KIND]) {
    case 1:
        for (int at : {58, 62})
            if (at < bytes && r[at] > 2) r[at] = 0;
        // An Edit or Label whose field type is out of range falls back to plain text.
        if ((r[GREC_CLASS] == 4 || r[GREC_CLASS] == 5) && bytes >= 86 && get_i32(r + 70) > 9) {
            memset(r + 70, 0, 12);
            put_i32(r + 82, 1);
        }
        break;
    case 16:
        // A font weight above 1000: a normal font of size 16.
        if (bytes >= 39 && get_i32(r + 19) > 1000) {
            uint64_t weight = 400;
            memcpy(r + 19, &weight, 8);
            put_i32(r + 35, get_i32(r + 35) & ~15);
            memset(r + 11, 0, 8);
            put_i32(r + 27, 16);
            put_i32(r + 31, 1);
        }
        break;
    default:
        break;
    }
}

// ---- Upgrades on adoption ----

int gui_metafile_rebuild(Word index) {
    Word *b = gui_object_block(index);
    if (!b || !gui_is_object_block(b) || gui_record_of(b)[GREC_KIND] != 32) return 1;
    gui_object_rebuild(index, 0);
    b = gui_object_block(index);
    Word of = index;
    if (index != 1) {
        Word *parent = has_slot(b, GOB_PARENT) ? object_at(b[GOB_PARENT]) : nullptr;
        of = parent && gui_record_bytes(parent) >= GREC_INDEX + 4 ? get_i32(gui_record_of(parent) + GREC_INDEX) : 0;
    }
    QwRect room{0, 0, 0, 0};
    gui_object_extent(of, &room);
    int32_t width = qw_rect_width(room), height = qw_rect_height(room);
    if (gui_record_bytes(b) >= 47) {
        put_i32(gui_record_of(b) + 39, width);
        put_i32(gui_record_of(b) + 43, height);
    }
    return 1;
}

// The left operand of a derived function without its first item: same element type, one item
// fewer (rank 1). Null when it is not an array of at least one item.
static Word *drop_first_item(Word v) {
    if (!ws_is_block(v)) return nullptr;
    Word *a = ws_ptr(v);
    int kind = ws_kind(a);
    if ((kind != BK_SIMPLE && kind != BK_NESTED) || ws_array_count(a) < 1) return nullptr;
    int type = ws_elem_type(a);
    Word n = ws_array_count(a) - 1;
    LocalRoot h;
    guiupgrade_hold(&h, v);
    Word *z = ws_alloc_array(type, 1, n);
    a = ws_ptr(h.value);
    const ElementTypeInfo &info = ElementTypeInfoTable[type];
    if (type == ET_BOOL) {
        const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(a));
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
        memset(d, 0, (size_t)((n + 7) / 8));
        for (Word i = 0; i < n; i++)
            if (s[(i + 1) >> 3] & (0x80 >> ((i + 1) & 7))) d[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
    } else {
        memcpy(ws_array_data(z), reinterpret_cast<const uint8_t *>(ws_array_data(a)) + info.size, (size_t)(n * info.size));
        if (info.flags & ETF_POINTER)
            for (Word i = 0; i < n; i++) ws_add_ref(ws_array_data(z)[i]);
    }
    guiupgrade_drop(&h);
    return z;
}

int gui_bindings_upgrade(Word index) {
    const int ACTION = 8, CALLBACK = 6, EXPRESSION = 101;
    Word *b = gui_object_block(index);
    if (!b || !gui_is_object_block(b) || !has_slot(b, GOB_BINDINGS)) return 1;
    Word limit = chain_limit();
    LocalRoot he;
    roots_link(&he, 0);
    Word e = b[GOB_BINDINGS];
    for (Word steps = 0; ws_is_block(e) && steps < limit; steps++) {
        Word *p = ws_ptr(e);
        if (!is_slot_record(p) || p[4] < 2 || ws_block_words(p) < 9) break;
        Word cb = p[CALLBACK];
        Word *node = ws_is_block(cb) && ws_kind(ws_ptr(cb)) == BK_FNNODE ? ws_ptr(cb) : nullptr;
        // A node without a space keeps its callback as it is: the pair needs the space's name.
        if (p[ACTION] == EXPRESSION && node && ns_space_of(node[5])) {
            he.value = e;
            ws_add_ref(e);
            Word *text = drop_first_item(node[3]);
            if (text) {
                LocalRoot ht, hv;
                roots_link(&ht, ws_word(text));
                roots_link(&hv, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
                ns_push_frame();
                ns_set_current(ws_ptr(ws_ptr(he.value)[CALLBACK])[5]);
                Word *name = ns_current_name();
                ns_pop_frame();
                Word *items = ws_array_data(ws_ptr(hv.value));
                items[0] = ht.value;
                items[1] = ws_word(name);
                roots_unlink(&hv);
                roots_unlink(&ht);
                slot_release(&ws_ptr(he.value)[CALLBACK]);
                ws_ptr(he.value)[CALLBACK] = hv.value;
            }
            e = ws_ptr(he.value)[3];
            slot_release(&he.value);
            continue;
        }
        e = p[3];
    }
    roots_unlink(&he);
    return 1;
}

int gui_object_upgrade(Word index) {
    const int GRID = 43, GRID_SLOTS = 50;
    if (Word *b = gui_object_block(index); b && gui_is_object_block(b)) {
        uint8_t *r = gui_record_of(b);
        Word bytes = gui_record_bytes(b);
        if (r[GREC_KIND] == 32 && bytes >= 11 && bytes < 55)
            gui_metafile_rebuild(index);
        else if (r[GREC_KIND] == 1 && r[GREC_CLASS] == GRID && b[GOB_SLOTS] != GRID_SLOTS)
            gui_object_rebuild(index, 0);
    }
    return gui_bindings_upgrade(index);
}

// ---- After a load ----

void gui_root_upgrade() {
    const Word ROOT_CLASS_WORDS = 31;
    const int TEXT = 11;
    Word *root = gui_object_block(1);
    if (!root || !gui_is_object_block(root) || !has_slot(root, GOB_CLASS_BLOCK)) return;
    Word *sub = gui_block_new(ROOT_CLASS_WORDS, GUI_CLASS_BLOCK_TYPE, GCB_SLOTS);
    root = gui_object_block(1);
    if (Word *old = class_block_of(root)) {
        Word n = old[4] < GCB_SLOTS ? old[4] : GCB_SLOTS;
        for (Word i = 0; i < n; i++) {
            sub[5 + i] = old[5 + i];
            old[5 + i] = 0;
        }
    }
    slot_release(&root[GOB_CLASS_BLOCK]);
    root[GOB_CLASS_BLOCK] = ws_word(sub);
    int cls = gui_record_of(root)[GREC_CLASS];
    if (cls == 1 || cls == 59 || gui_class_has_ranges(cls)) {
        const double ranges[4] = {0, 100, 0, 100};
        memcpy(reinterpret_cast<uint8_t *>(sub) + GCB_RANGES_BYTE, ranges, sizeof ranges);
    }
    if (has_slot(root, TEXT) && ws_is_block(root[TEXT])) {
        Word *v = ws_ptr(root[TEXT]);
        bool chars = ws_kind(v) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(v)].flags & ETF_CHAR);
        if (!chars) slot_release(&root[TEXT]);
    }
}

int gui_drop_class_bound(Word index, void *) {
    Word *b = gui_object_block(index);
    if (!b || gui_is_object_block(b) || !is_slot_record(b) || b[4] < 2) return 0;
    Word v = b[GOB_SPACE];
    if (!ws_is_block(v)) return 0;
    Word *p = ws_ptr(v);
    bool ref = (p[2] & 0xFFFF) == NS_REF_TYPE || (ws_kind(p) == BK_INDIRECT && ((p[2] >> 4) & 0xFFF) == INDIRECT_SPACE);
    Word *ns = ref ? ns_space_of(v) : nullptr;
    if (ns && ws_block_words(ns) >= NS_RECORD_WORDS && (ns[NS_FLAGS] & NSF_CLASS)) gui_object_clear_slot(index);
    return 0;
}

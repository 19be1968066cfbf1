// External workspaces: building the file (I-beam 8667).
//
// The root space and the workspace variables are staged into the session heap with the global
// values of localised names (se_stage_workspace), cut down to the listed names, checked for
// blocks a file shared between processes cannot hold, compacted and checked; the values named
// by the root space then get one count more (the mapped copies are never freed through them),
// the heap is written as an image of format byte 25 for the slot's address, and the counts and
// the debugging flags are put back. Whatever happens after the staging, the staged copy is
// released and the workspace heap is current again; the active workspace is never changed.
#include "wsimage/xws.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
#include <string>

#include "char_macros.h"
#include "core/nested/trav.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "names/ns.h"
#include "names/objmap.h"
#include "names/symtab.h"
#include "sysfns/sysvar.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"
#include "sysfns/errtext.h"

namespace {

const char *const SRC = XWS_SOURCE;
enum XwsLine {
    XL_ILLEGAL = 91,
    XL_GUI = 98,
    XL_GUI_DEEP = 101,
    XL_SLOT_ITEM = 164,
    XL_SLOT_RANGE = 168,
    XL_ARG_RANK = 266,
    XL_ARG_LENGTH = 268,
    XL_RESIGNAL = 343,
    XL_SAVE = 345,
    XL_SAVE_CODE = 347,
    XL_REORDER = 999,
    XL_NAME_EMPTY = 1373,
    XL_NAME_BLANK = 1395,
    XL_LIST_FORM = 1417,
    XWS_XL_LIST_RANK = 1424,
    XL_LIST_SIMPLE = 1432,
    XL_ITEM_CHARS = 1450,
    XL_ITEM_RANK = 1452,
    XL_NOT_DEFINED = 1485,
};
// Record subtypes of frame class 5 the content check knows.
enum XwsSubtype {
    XS_GUI = 8,
    XS_NSREF = 15,
    XS_DFN = 20,
    XS_SKIP_A = 37,
    XS_SKIP_B = 38,
    XS_NSRECORD = 141,
    XS_FOLLOW_A = 149,
    XS_FOLLOW_B = 165,
};


bool xws_is_char_array(const Word *p) {
    if (ws_kind(p) != BK_SIMPLE) return false;
    int t = ws_elem_type(p);
    return t == ET_CHARAV || t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32;
}

bool is_number_array(const Word *p) {
    if (ws_kind(p) != BK_SIMPLE) return false;
    int t = ws_elem_type(p);
    return t == ET_BOOL || t == ET_INT8 || t == ET_INT16 || t == ET_INT32 || t == ET_INT64 || t == ET_DOUBLE;
}

// ---- The name list ----

// One listed name, n characters of type at data: blanks around it dropped, none inside.
std::u16string xws_name_item(const void *data, int type, size_t n) {
    std::u32string text(n, U' ');
    chars_copy_any(text.data(), ET_CHAR32, data, type, n);
    size_t i = 0;
    while (i < n && text[i] == U' ') i++;
    size_t start = i;
    while (i < n && text[i] != U' ') i++;
    size_t end = i;
    while (i < n && text[i] == U' ') i++;
    if (start == end) err_raise(EN_DOMAIN, XWD_INVALID_NAME, 0, SRC, XL_NAME_EMPTY);
    if (i < n) err_raise(EN_DOMAIN, XWD_INVALID_NAME, 0, SRC, XL_NAME_BLANK);
    std::u16string name;
    for (size_t k = start; k < end; k++) {
        // A character beyond 16 bits names nothing a symbol table can hold.
        if (text[k] > 0xFFFF) err_raise(EN_DOMAIN, XWD_INVALID_NAME, 0, SRC, XL_NAME_BLANK);
        name += (char16_t)text[k];
    }
    return name;
}

// The names of the left argument: a character matrix by rows, or a nested vector of character
// vectors. Nothing is allocated in the heap.
std::vector<std::u16string> parse_names(Word left) {
    std::vector<std::u16string> names;
    Word *p = ws_is_block(left) ? ws_ptr(left) : nullptr;
    if (!p || (ws_kind(p) != BK_SIMPLE && ws_kind(p) != BK_NESTED))
        err_raise(EN_DOMAIN, XWD_LIST_FORM, 0, SRC, XL_LIST_FORM);
    int rank = ws_rank(p);
    if (rank != 1 && rank != 2) err_raise(EN_RANK, XWD_LIST_FORM, 0, SRC, XWS_XL_LIST_RANK);
    if (rank == 2) {
        Word rows = p[3], cols = p[4];
        if (rows && cols && !xws_is_char_array(p)) err_raise(EN_DOMAIN, XWD_LIST_CHARS, 0, SRC, XL_ITEM_CHARS);
        if (rows && !cols) err_raise(EN_DOMAIN, XWD_INVALID_NAME, 0, SRC, XL_NAME_EMPTY);
        const char *data = reinterpret_cast<const char *>(ws_array_data(p));
        size_t width = ElementTypeInfoTable[ws_elem_type(p)].size;
        for (Word r = 0; r < rows; r++)
            names.push_back(xws_name_item(data + (size_t)(r * cols) * width, ws_elem_type(p), (size_t)cols));
        return names;
    }
    if (ws_kind(p) != BK_NESTED) err_raise(EN_DOMAIN, XWD_LIST_FORM, 0, SRC, XL_LIST_SIMPLE);
    for (Word i = 0, n = ws_array_count(p); i < n; i++) {
        Word v = ws_array_data(p)[i];
        Word *item = ws_is_block(v) ? ws_ptr(v) : nullptr;
        if (!item || !xws_is_char_array(item)) err_raise(EN_DOMAIN, XWD_LIST_CHARS, 0, SRC, XL_ITEM_CHARS);
        if (ws_rank(item) != 1) err_raise(EN_RANK, XWD_LIST_FORM, 0, SRC, XL_ITEM_RANK);
        names.push_back(xws_name_item(ws_array_data(item), ws_elem_type(item), (size_t)ws_array_count(item)));
    }
    return names;
}

// With the session heap current: the staged root space keeps only the listed names.
void keep_names(const std::vector<std::u16string> &names) {
    for (const std::u16string &name : names) {
        Word *e = sym_lookup(name.data(), name.size(), ET_CHAR16, sym_probe, 0);
        if (!e || sym_class(e) == NC_UNDEFINED || !e[SYM_VALUE])
            err_raise(EN_VALUE, XWD_INVALID_NAME, 0, SRC, XL_NOT_DEFINED);
        e[2] |= SYMF_MARK;
    }
    Word *root = ws_ptr(root_slot(RT_ROOT_SPACE));
    Word *table = ws_is_block(root[NS_TABLE]) ? ws_ptr(root[NS_TABLE]) : nullptr;
    for (Word *e = table ? symtab_next(table, nullptr) : nullptr; e; e = symtab_next(table, e)) {
        if (e[2] & SYMF_MARK) {
            e[2] &= ~SYMF_MARK;
            continue;
        }
        slot_release(&e[SYM_VALUE]);
        sym_set_class(e, NC_UNDEFINED);
    }
}

// ---- The content check ----

// The pre routine of the walk from the staged root space: refuses what a shared file cannot
// hold; a namespace is entered the first time only.
Word check_block(Word *slot, Word depth, Word flags, Word) {
    if (!ws_is_block(*slot)) return flags;
    Word *p = ws_ptr(*slot);
    switch (ws_kind(p)) {
    case BK_REGCTX: case BK_FOURSLOT: case BK_CODE: case BK_EXTOBJ: case BK_PLAIN: case BK_PAIRS: case BK_TAGGED:
        err_raise(EN_DOMAIN, XWD_ILLEGAL, 0, SRC, XL_ILLEGAL);
    case BK_RECORD: break;
    default: return flags;
    }
    if (frame_class(p) != 5) err_raise(EN_DOMAIN, XWD_ILLEGAL, 0, SRC, XL_ILLEGAL);
    const Word kind_bit = trav_kind_bit(BK_RECORD);
    switch ((p[2] >> 4) & 0xFF) {
    case XS_NSREF: case XS_DFN: case XS_FOLLOW_A: case XS_FOLLOW_B: return flags;
    case XS_SKIP_A: case XS_SKIP_B: return flags & ~kind_bit;
    case XS_NSRECORD: return objmap_register(nullptr, slot) == (Word)-1 ? flags : flags & ~kind_bit;
    case XS_GUI:
        if (depth <= 1) return flags & ~kind_bit;
        err_raise(EN_DOMAIN, XWD_GUI, 0, SRC, XL_GUI_DEEP);
    default: err_raise(EN_DOMAIN, XWD_GUI, 0, SRC, XL_GUI);
    }
}

void check_contents() {
    LocalRoot root;
    roots_link(&root, root_slot(RT_ROOT_SPACE));
    ws_add_ref(root.value);
    const Word mask = trav_kind_bit(BK_RECORD) | trav_kind_bit(BK_NESTED) | trav_kind_bit(BK_FNNODE) |
                      trav_kind_bit(BK_INDIRECT);
    trav_walk(check_block, nullptr, &root.value, mask, 0);
    slot_release(&root.value);
    roots_unlink(&root);
    objmap_clear();
}

// ---- The order of the blocks ----

// The order of the blocks in the file: by kind; symbol entries and records further by class,
// records of one class by subtype; blocks of the other kinds smaller first. Blocks of a kind
// then share their pages, which the processes mapping the file touch alike.
bool block_before(const Word *a, const Word *b) {
    int ka = ws_kind(a), kb = ws_kind(b);
    if (ka != kb) return ka < kb;
    if (ka != BK_SYMBOL && ka != BK_RECORD) return ws_block_words(a) < ws_block_words(b);
    if (frame_class(a) != frame_class(b)) return frame_class(a) < frame_class(b);
    return ka == BK_RECORD && ((a[2] >> 4) & 0xFF) < ((b[2] >> 4) & 0xFF);
}

struct OldArea {
    const Word *lo, *hi;
};

// A slot that points at a block of the old area gets the address of its copy, left in the old
// block's count word.
void xws_forward_slot(Word *slot, void *ctx) {
    const OldArea *old = static_cast<const OldArea *>(ctx);
    if ((uint64_t)*slot < SMALL_CODE_LIMIT || (*slot & 7)) return;
    Word *p = ws_ptr(*slot);
    if (p >= old->lo && p < old->hi) *slot = p[1];
}

// With the session heap current: its used blocks copied in the order of block_before into a
// new area of the same reservation, which replaces the old one (free blocks only where an
// array's data must be aligned, the rest free above the top). LIMIT ERROR when the memory
// cannot be had; the heap is as it was then.
void reorder() {
    // Arrays squeezed and dead ones freed first, so that the compaction after the move changes
    // no block's size.
    ws_compact_tidy();
    Word *start = ws_heap.start, *end = ws_heap.end;
    size_t count = 0;
    uint64_t words = 1;  // the end marker
    for (Word *p = start; p < end; p += ws_block_words(p)) {
        if (p[0] >= 0) continue;
        count++;
        words += (uint64_t)-p[0];
        if (ws_kind(p) == BK_SIMPLE) words += ElementTypeInfoTable[ws_elem_type(p)].align;
    }
    std::vector<Word *> blocks;
    try {
        blocks.reserve(count);
    } catch (const std::bad_alloc &) {
        err_raise(EN_LIMIT, 0, 0, SRC, XL_REORDER);
    }
    for (Word *p = start; p < end; p += ws_block_words(p))
        if (p[0] < 0) blocks.push_back(p);
    std::stable_sort(blocks.begin(), blocks.end(), block_before);
    HeapState *rec = HeapTable[HEAP_LOAD];
    HeapState fresh{};
    fresh.kind = AREA_VIRTUAL;
    if (!mem_area_alloc(&fresh, std::max<uint64_t>(words * 8, rec->reserved)))
        err_raise(EN_LIMIT, 0, 0, SRC, XL_REORDER);

    roots_make_relative();
    Word *out = fresh.start;
    for (Word *p : blocks) {
        if (Word pad = ws_block_pad(p, out)) {
            out[0] = pad;
            out += pad;
        }
        Word n = -p[0];
        memcpy(out, p, (size_t)n * 8);
        p[1] = ws_word(out);
        out += n;
    }
    out[0] = 0;
    OldArea old{start, end};
    ws_heap.start = fresh.start;
    ws_heap.end = ws_heap.rover = ws_heap.lowest_free = out;
    ws_reuse_forget();
    ws_walk_all_slots(xws_forward_slot, &old);
    roots_make_absolute();

    HeapState gone = *rec;
    gone.state = nullptr;
    rec->memory = fresh.memory;
    rec->reservation = fresh.reservation;
    rec->reserved = fresh.reserved;
    rec->committed = fresh.committed;
    rec->writable = fresh.writable;
    rec->page_size = fresh.page_size;
    rec->granularity = fresh.granularity;
    rec->keep_committed = 0;
    rec->keep_idle = 0;
    ws_sync_heap_state();
    mem_area_release(&gone);
    // Nested keys compare item addresses, which the move changed.
    intern_rebuild();
}

// One count more (or less) on the value of every root-space name of the default classes.
void adjust_counts(int delta) {
    Word *root = ws_ptr(root_slot(RT_ROOT_SPACE));
    Word *table = ws_is_block(root[NS_TABLE]) ? ws_ptr(root[NS_TABLE]) : nullptr;
    for (Word *e = table ? symtab_next(table, nullptr) : nullptr; e; e = symtab_next(table, e)) {
        if (!(XWS_DEFAULT_CLASSES >> sym_class(e) & 1) || !ws_is_block(e[SYM_VALUE])) continue;
        ws_ptr(e[SYM_VALUE])[1] += delta;
    }
}

}  // namespace

// ---- Arguments ----

Word xws_slot_address(Word item) {
    Word *p = ws_is_block(item) ? ws_ptr(item) : nullptr;
    if (!p || !is_number_array(p) || ws_array_count(p) != 1)
        err_raise(EN_LENGTH, XWD_SLOT_AND_NAME, 0, SRC, XL_SLOT_ITEM);
    double slot = pk_item_as_double(p, 0, 0);
    if (!(slot >= 1 && slot <= XWS_SLOTS) || slot != (double)(int)slot)
        err_raise(EN_DOMAIN, XWD_SLOT_AND_NAME, 0, SRC, XL_SLOT_RANGE);
    return (Word)slot * XWS_SLOT_BYTES;
}

void xws_file_name(Word item, char32_t *out) {
    Word *p = ws_is_block(item) ? ws_ptr(item) : nullptr;
    if (!p || !xws_is_char_array(p) || ws_rank(p) != 1) err_raise(EN_RANK, XWD_NAME_VECTOR, 0, SRC, XL_NAME_RANK);
    Word n = ws_array_count(p);
    if (n > XWS_NAME_MAX) err_raise(EN_LENGTH, XWD_NAME_TOO_LONG, 0, SRC, XL_NAME_LONG);
    chars_copy_any(out, ET_CHAR32, ws_array_data(p), ws_elem_type(p), n);
    for (Word i = 0; i < n; i++)
        if (!out[i]) err_raise(EN_DOMAIN, XWD_NAME_VECTOR, 0, SRC, XL_NAME_RANK);
    const char16_t *ext = ext_to_append(out, n, u".qwx");
    size_t k = 0;
    while (ext[k]) k++;
    if (n + k > XWS_NAME_MAX) err_raise(EN_LENGTH, XWD_NAME_TOO_LONG, 0, SRC, XL_NAME_LONG_EXT);
    for (size_t i = 0; i < k; i++) out[n + i] = ext[i];
    out[n + k] = 0;
}

// ---- Building ----

void xws_create() {
    Word *r = ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (!r || ws_rank(r) != 1) err_raise(EN_RANK, XWD_SLOT_AND_NAME, 0, SRC, XL_ARG_RANK);
    if (ws_array_count(r) != 2) err_raise(EN_LENGTH, XWD_SLOT_AND_NAME, 0, SRC, XL_ARG_LENGTH);
    if (ws_kind(r) != BK_NESTED) {
        // A simple vector: its first item may be a slot, its second is no file name.
        if (!is_number_array(r)) err_raise(EN_LENGTH, XWD_SLOT_AND_NAME, 0, SRC, XL_SLOT_ITEM);
        double slot = pk_item_as_double(r, 0, 0);
        if (!(slot >= 1 && slot <= XWS_SLOTS) || slot != (double)(int)slot)
            err_raise(EN_DOMAIN, XWD_SLOT_AND_NAME, 0, SRC, XL_SLOT_RANGE);
        err_raise(EN_RANK, XWD_NAME_VECTOR, 0, SRC, XL_NAME_RANK);
    }
    Word base = xws_slot_address(ws_array_data(r)[0]) + XWS_HEADER_BYTES;
    char32_t path[XWS_NAME_MAX + 1];
    xws_file_name(ws_array_data(r)[1], path);
    bool listed = Larg() != 0;
    std::vector<std::u16string> names;
    if (listed) names = parse_names(Larg());

    // From here on nothing of the active workspace changes but what is put back below.
    se_stage_workspace(1);
    uint32_t saved_flags = ws_debug_flags;
    int code = 0;
    // The counts raised for the file are left as they are on an error: the staged copy goes.
    uint32_t en = err_guarded([&] {
        ws_select_heap(HEAP_LOAD);
        if (listed) keep_names(names);
        check_contents();
        reorder();
        ws_compact(0, -1);
        ws_check(2);
        ws_debug_flags = 0;
        adjust_counts(1);
        code = ws_save_file(path, WSF_EXTERNAL, base, 0);
        adjust_counts(-1);
    });
    ws_debug_flags = saved_flags;
    if (ws_current_heap() != HEAP_WS) ws_select_heap(HEAP_WS);
    se_discard();
    if (en) {
        ErrRecord e = err_last_record();
        err_raise_message(en, e.detail, e.os, SRC, XL_RESIGNAL, std::u16string(dmx_last_message()).c_str());
    }
    if (code == -1) err_raise(EN_DOMAIN, 0, 0, SRC, XL_SAVE);
    if (code < 0) err_raise(EN_DOMAIN, -code, 0, SRC, XL_SAVE_CODE);
    slot_release(&Rslt());
    Rslt() = ws_word(pk_int_scalar(0));
}

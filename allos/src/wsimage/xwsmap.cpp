// External workspaces: mapping the files of I-beam 8667 (I-beam 8666), listing and inspecting
// them (I-beam 8659), and detaching them.
//
// Mapped file k of a request becomes heap 8 + k: a copy-on-write view of the whole file at the
// address its slot fixes (the header page just below the heap), so that every process mapping
// the file shares its clean pages. A slot heap never allocates; what the active workspace
// writes into it (reference counts) stays private to the process. The names of its root space
// are defined in the active root space and refer straight into it; namespaces are copied.
// Detaching makes every name that refers into a slot heap undefined, gives every other
// reference into one a private copy (a symbol entry: the entry of its name in the current
// space) and unmaps the views.
//
// Routines: xws_attach (each file a copy-on-write view at its slot's address as slot heap 8 + its
// index, validated, its root names imported, namespaces copied); xws_privatise_value (functions
// copied into the active heap before they run); xws_detach_all (event 6: names into slot heaps
// undefined, other references copied, views unmapped); xws_inspect (listing, ⎕NL and page
// statistics).
#include "wsimage/xws.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "char_macros.h"
#include "core/aplmain.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "err.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/hostfile.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"
#include "wsimage/xarr.h"
#include "sysfns/errtext.h"

namespace {

const char *const XWSMAP_SRC = XWS_SOURCE;
enum XwsMapLine {
    XL_HEAP_FULL = 154,
    XL_CLASS_RANK = 491,
    XL_CLASS_RANGE = 505,
    XL_NAME_MEMORY = 578,
    XL_MAP = 734,
    XL_LIST_KIND = 753,
    XL_LIST_RANK = 770,
    XL_LIST_LENGTH = 772,
    XL_UNMAP = 1314,
    XL_STATS = 1808,
    XL_SLOT_LENGTH = 1855,
    XL_SLOT_INDEX = 1863,
    XL_QUERY_RANK = 1896,
    XL_QUERY_LENGTH = 1898,
};

const int FIRST_SLOT_HEAP = 8;

// The file name of each mapping index, for the listing.
std::u32string remembered[XWS_SLOTS];
// Whether the names of each mapping index were imported, which settles the counts the file
// carries for them.
bool imported[XWS_SLOTS];


HeapState *slot_heap(int k) { return HeapTable[FIRST_SLOT_HEAP + k]; }
bool slot_in_use(int k) { return slot_heap(k)->start != nullptr; }

// The mapping index of the slot heap holding p, or -1.
int slot_of_address(const void *p) {
    uintptr_t a = (uintptr_t)p;
    for (int k = 0; k < XWS_SLOTS && slot_in_use(k); k++) {
        const HeapState *h = slot_heap(k);
        if (a >= (uintptr_t)h->start && a < (uintptr_t)h->end) return k;
    }
    return -1;
}

bool in_slot_heap(Word v) { return ws_is_block(v) && slot_of_address(ws_ptr(v)) >= 0; }

// A slot heap never allocates.
void heap_full(Word) { err_raise(EN_LIMIT, 0, 0, XWSMAP_SRC, XL_HEAP_FULL); }

// ---- Mapping one file ----

struct MapAttempt {
    int fd = -1;
    void *view = nullptr;
    size_t view_bytes = 0;
};

[[noreturn]] void xwsmap_map_fail(MapAttempt *m, uint32_t en, int detail) {
    if (m->view) munmap(m->view, m->view_bytes);
    if (m->fd >= 0) close(m->fd);
    err_raise(en, detail, 0, XWSMAP_SRC, XL_MAP);
}

uint64_t range_end(const HeapState *h) {
    if (h->reservation) return (uint64_t)(uintptr_t)h->reservation + h->reserved;
    return (uint64_t)(uintptr_t)h->end;
}
uint64_t range_start(const HeapState *h) {
    return h->reservation ? (uint64_t)(uintptr_t)h->reservation : (uint64_t)(uintptr_t)h->start;
}

// The whole-heap check of a freshly mapped slot heap: its blocks, pointers and counts sound,
// with its register file live.
int validate_mapped(int k, Word words) {
    int previous = ws_select_heap(FIRST_SLOT_HEAP + k);
    int ok = ws_validate_image(ws_heap.start, words, ws_word(ws_heap.start), 0);
    ws_select_heap(previous);
    return ok;
}

void map_one(int k, Word item) {
    char32_t path32[XWS_NAME_MAX + 1];
    xws_file_name(item, path32);
    remembered[k].clear();
    imported[k] = false;
    try {
        remembered[k].assign(path32);
    } catch (const std::bad_alloc &) {
        err_raise(EN_LIMIT, XWD_OUT_OF_MEMORY, 0, XWSMAP_SRC, XL_NAME_MEMORY);
    }
    MapAttempt m;
    char path[4096];
    if (path_to_utf8(path, sizeof path, path32) != 0) xwsmap_map_fail(&m, EN_DOMAIN, XWD_FILE_NAMES);
    m.fd = open(path, O_RDONLY | O_CLOEXEC);
    if (m.fd < 0) xwsmap_map_fail(&m, EN_DOMAIN, XWD_FILE_NAMES);
    uint8_t head[WS_HEADER_BYTES];
    WsHeader h{};
    if (pread(m.fd, head, sizeof head, 0) != (ssize_t)sizeof head || !ws_header_decode(head, &h))
        xwsmap_map_fail(&m, EN_LENGTH, XWD_UNUSABLE);
    if (h.magic != WS_MAGIC || h.format != WSF_EXTERNAL || h.version != WS_VERSION || head[4] != WS_WRITER_MAJOR ||
        head[5] > WS_WRITER_MINOR || h.arch != WS_ARCH_BYTE || h.regfile_bytes != WS_REGFILE_BYTES)
        xwsmap_map_fail(&m, EN_NONCE, XWD_UNUSABLE);
    const uint64_t base = h.base, size = h.heap_bytes & ~(uint64_t)7;
    if (!xws_range_free(k, base, h.heap_bytes)) xwsmap_map_fail(&m, EN_INDEX, XWD_ADDRESS);
    struct stat st;
    if (fstat(m.fd, &st) != 0 || (uint64_t)st.st_size < size + XWS_HEADER_BYTES) xwsmap_map_fail(&m, EN_DOMAIN, XWD_MAP_FAILED);
    Word regfile[WS_REGFILE_BYTES / 8];
    if (pread(m.fd, regfile, sizeof regfile, WS_HEADER_BYTES) != (ssize_t)sizeof regfile)
        xwsmap_map_fail(&m, EN_DOMAIN, XWD_MAP_FAILED);
    void *want = reinterpret_cast<void *>((uintptr_t)(base - XWS_HEADER_BYTES));
    m.view_bytes = size + XWS_HEADER_BYTES;
    void *view = mmap(want, m.view_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED_NOREPLACE, m.fd, 0);
    if (view == MAP_FAILED) xwsmap_map_fail(&m, EN_DOMAIN, XWD_MAP_FAILED);
    m.view = view;
    if (view != want) xwsmap_map_fail(&m, EN_DOMAIN, XWD_MAP_FAILED);
    close(m.fd);
    m.fd = -1;

    HeapState *hs = slot_heap(k);
    Word *start = reinterpret_cast<Word *>((uintptr_t)base);
    hs->memory = view;
    hs->start = hs->rover = hs->lowest_free = start;
    hs->end = start + size / 8;
    hs->full_hook = heap_full;
    hs->cache_lo = 0;
    hs->cache_hi = -1;
    memcpy(hs->state->context, regfile, sizeof regfile);
    memset(hs->state->context + REG_CONTEXT_WORDS, 0, sizeof reg_ctx.gui_regs);  // no GUI registers
    hs->state->roots_head = hs->state->roots_base = nullptr;
    if (!validate_mapped(k, (Word)(size / 8) - 1)) {
        xws_unmap(k);
        err_raise(EN_DOMAIN, XWD_UNUSABLE, 0, XWSMAP_SRC, XL_MAP);
    }
}

// ---- Importing names ----

// The entry of the same name in the current space, inserted when missing (uncounted).
Word *xwsmap_same_name(Word *e) {
    if (sym_name_wide(e)) {
        const char16_t *s = static_cast<const char16_t *>(sym_name(e));
        size_t n = 0;
        while (s[n]) n++;
        return sym_lookup(s, n, ET_CHAR16, sym_insert, 0);
    }
    const char *s = static_cast<const char *>(sym_name(e));
    return sym_lookup(s, strlen(s), ET_CHAR8, sym_insert, 0);
}

// Whether two entries have the same name.
bool names_alike(Word *a, Word *b) {
    if (!a || !b || sym_name_wide(a) != sym_name_wide(b)) return false;
    if (sym_name_wide(a))
        return str16_cmp(static_cast<const char16_t *>(sym_name(a)), static_cast<const char16_t *>(sym_name(b))) == 0;
    return strcmp(static_cast<const char *>(sym_name(a)), static_cast<const char *>(sym_name(b))) == 0;
}

// The first error of an import: the names after it are still settled, then it is raised.
uint32_t import_error;
ErrRecord import_error_record;

// Defines one name of a slot heap's root space in the active root space (current): answers
// whether it was imported. A namespace becomes a detached copy, made through the import's share
// so that spaces the slot heap shares stay shared among the copies; one that cannot be copied
// is not imported, and its error is kept for the end of the import.
bool import_name(Word *e, NsCloneShare *share) {
    Word v = e[SYM_VALUE];
    Word *t = xwsmap_same_name(e);
    if (sym_class(t) != NC_UNDEFINED || t[SYM_VALUE]) return false;
    if (!ns_space_of(v)) {
        t[SYM_VALUE] = v;
        sym_set_class(t, sym_class(e));
        return true;
    }
    LocalRoot entry;
    ws_add_ref(ws_word(t));
    roots_link(&entry, ws_word(t));
    uint32_t en = err_guarded([&] {
        LocalRoot copy;
        roots_link(&copy, ns_clone(v, 0, share));
        // The copy is named by this name when its source was; another name only refers to it.
        if (names_alike(ns_naming_symbol(v), e)) {
            ns_bind_name(copy.value, ws_ptr(entry.value), 1);
            slot_release(&copy.value);
        } else {
            Word *t = ws_ptr(entry.value);
            t[SYM_VALUE] = copy.value;  // the reference moves
            sym_set_class(t, sym_class(e));
        }
        roots_unlink(&copy);
    });
    slot_release(&entry.value);
    roots_unlink(&entry);
    if (en && !import_error) {
        import_error = en;
        import_error_record = err_last_record();
    }
    return en == 0;
}

void import_names(int k, Word mask) {
    int previous = ws_select_heap(FIRST_SLOT_HEAP + k);
    Word root = root_slot(RT_ROOT_SPACE);
    ws_select_heap(previous);
    Word *space = ns_space_of(root);
    if (!space || !ws_is_block(space[NS_TABLE])) return;
    Word *table = ws_ptr(space[NS_TABLE]);
    imported[k] = true;
    import_error = 0;
    ns_push_frame();
    ns_set_current(root_slot(RT_ROOT_SPACE));
    // One share for the whole import: a space reached from two names, or from another imported
    // space, arrives as one copy, and the copies hang from the copies of their parents.
    NsCloneShare share;
    ns_clone_share_open(&share, root);
    uint32_t en = err_guarded([&] {
        for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e)) {
            int cls = sym_class(e);
            Word v = e[SYM_VALUE];
            if (cls == NC_UNDEFINED || cls == NC_SYSTEM || !ws_is_block(v) || ns_space_of(v) == space) continue;
            bool asked = (mask >> cls & 1) != 0, standard = (XWS_DEFAULT_CLASSES >> cls & 1) != 0;
            bool imported = asked && import_name(e, &share);
            // The count the file carries for a root value of the default classes stands for
            // the name that imports it; a namespace is copied and no name refers to it.
            if (standard && (!imported || ns_space_of(v))) ws_ptr(v)[1]--;
            else if (!standard && imported && !ns_space_of(v)) ws_add_ref(v);
        }
    });
    ns_clone_share_close(&share);
    ns_pop_frame();
    if (en && !import_error) {
        import_error = en;
        import_error_record = err_last_record();
    }
    if (import_error) {
        const ErrRecord &e = import_error_record;
        err_raise(import_error, e.detail, e.os, e.source, e.line);
    }
}

// ---- Detaching ----

// The references of a value that count for the undefining rule: into slot heaps, elsewhere.
struct RefCount {
    Word *block;
    int slot_refs, other_refs;
};

void count_ref(Word *slot, void *ctx) {
    RefCount *c = static_cast<RefCount *>(ctx);
    if (!ws_is_block(*slot)) return;
    Word at = slot - c->block;
    int k = ws_kind(c->block);
    if (k == BK_FNBODY && (at == FNH_NAMES || at == FNH_TEMPLATE || at == FNH_COMPILED)) return;
    if ((c->block[2] & 0xFFFF) == DFN_TYPE && (at == DFN_NAMES || at == DFN_OFFSETS)) return;
    if (in_slot_heap(*slot)) c->slot_refs++;
    else c->other_refs++;
}

void undefine_external() {
    Word *space = ns_space_of(root_slot(RT_ROOT_SPACE));
    if (!space || !ws_is_block(space[NS_TABLE])) return;
    Word *table = ws_ptr(space[NS_TABLE]);
    for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e)) {
        Word v = e[SYM_VALUE];
        if (!ws_is_block(v) || sym_class(e) == NC_SYSTEM) continue;
        if (in_slot_heap(v)) {
            e[SYM_VALUE] = 0;
            sym_set_class(e, NC_UNDEFINED);
            continue;
        }
        RefCount c{ws_ptr(v), 0, 0};
        ws_block_slots(c.block, count_ref, &c);
        if (c.slot_refs && !c.other_refs) {
            slot_release(&e[SYM_VALUE]);
            sym_set_class(e, NC_UNDEFINED);
        }
    }
}

void collect_offset(Word *slot, void *ctx) {
    auto *c = static_cast<std::pair<Word *, std::vector<Word>> *>(ctx);
    if (in_slot_heap(*slot)) c->second.push_back(slot - c->first);
}

// The value that replaces a reference into a slot heap (counted): the entry of the same name
// in the current space for a symbol entry, else a copy in the active heap made by the copy walk
// that the detach runs (a block reached twice is copied once; names bind in the current space;
// the slot heap's root space becomes the active one).
Word private_replacement(Word v) {
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_SYMBOL && ws_block_words(p) != 6) {
        Word *t = xwsmap_same_name(p);
        ws_add_ref(ws_word(t));
        return ws_word(t);
    }
    return cy_copy_value(v);
}

// Relinks the slot at word offset `at` of the block held by holder (or the fixed slot).
void relink_at(LocalRoot *holder, Word at, Word *fixed) {
    Word *slot = fixed ? fixed : ws_ptr(holder->value) + at;
    Word old = *slot;
    if (!in_slot_heap(old)) return;
    Word repl = private_replacement(old);
    slot = fixed ? fixed : ws_ptr(holder->value) + at;
    *slot = repl;
    if (fixed && reg_is_register_slot(fixed)) {
        // A register's position and accessor move with its value.
        RegSlot *reg = reinterpret_cast<RegSlot *>(fixed);
        ptrdiff_t d = reinterpret_cast<uint8_t *>(ws_ptr(repl)) - reinterpret_cast<uint8_t *>(ws_ptr(old));
        uint64_t lo = (uint64_t)old, hi = lo + (uint64_t)ws_block_words(ws_ptr(old)) * 8;
        if ((uint64_t)reg->pos >= lo && (uint64_t)reg->pos <= hi) reg->pos += d;
        if (reg->acc) {
            reg->acc->cursor += d;
            reg->acc->data += d;
        }
    }
    // The slot heap goes away: its block only loses the count, never its memory.
    ws_ptr(old)[1]--;
}

// Every reference from the register file and the active heap into a slot heap made private.
// The copies hold no reference into a slot heap themselves.
void relink_heap() {
    std::vector<Word *> regs;
    Word holder = ws_word(reinterpret_cast<Word *>(&reg_ctx));
    KindWalkers[BK_REGCTX]([](Word *slot, void *ctx) {
        if (in_slot_heap(*slot)) static_cast<std::vector<Word *> *>(ctx)->push_back(slot);
    }, &holder, 0, &regs);
    for (Word *slot : regs) relink_at(nullptr, 0, slot);
    Word at = 0;
    while (ws_heap.start + at < ws_heap.end && ws_heap.start[at] != 0) {
        Word *p = ws_heap.start + at;
        Word n = ws_block_words(p);
        if (p[0] > 0) {
            at += n;
            continue;
        }
        std::pair<Word *, std::vector<Word>> found{p, {}};
        ws_block_slots(p, collect_offset, &found);
        if (found.second.empty()) {
            at += n;
            continue;
        }
        LocalRoot block;
        roots_link(&block, ws_word(p));
        for (Word off : found.second) relink_at(&block, off, nullptr);
        at = ws_ptr(block.value) - ws_heap.start + n;
        roots_unlink(&block);
    }
}

bool relinking;  // a detach's copy walk is open

void unmap_all() {
    bool failed = false;
    for (int k = XWS_SLOTS - 1; k >= 0; k--)
        if (slot_in_use(k) && !xws_unmap(k)) failed = true;
    if (failed) err_raise(EN_LIMIT, XWD_UNLOAD, 0, XWSMAP_SRC, XL_UNMAP);
}

// Steps 2 to 4 of a detach, with names that refer into slot heaps first made undefined when
// undefine is set; the debugging flags are off meanwhile.
void detach(bool undefine) {
    if (!slot_in_use(0)) return;
    uint32_t saved = ws_debug_flags;
    ws_debug_flags = 0;
    uint32_t en = err_guarded([&] {
        if (undefine) undefine_external();
        ws_compact(0, -1);
        cy_walk_begin(0);
        relinking = true;
        relink_heap();
        relinking = false;
        cy_walk_end(1);
        unmap_all();
    });
    if (relinking) {
        relinking = false;
        cy_walk_end(0);
    }
    ws_debug_flags = saved;
    if (en) {
        err_raise_again(en);
    }
}

// ---- Arguments ----

Word class_mask(Word left) {
    if (!left) return XWS_DEFAULT_CLASSES;
    Word *p = ws_is_block(left) ? ws_ptr(left) : nullptr;
    if (!p || ws_rank(p) > 1) err_raise(EN_RANK, 0, 0, XWSMAP_SRC, XL_CLASS_RANK);
    Word mask = 0;
    for (Word i = 0, n = ws_array_count(p); i < n; i++) {
        if (ws_kind(p) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, XWSMAP_SRC, XL_CLASS_RANGE);
        double c = pk_item_as_double(p, i, 0);
        if (!(c >= 2 && c <= 9) || c != (double)(int)c) err_raise(EN_DOMAIN, 0, 0, XWSMAP_SRC, XL_CLASS_RANGE);
        mask |= (Word)1 << (int)c;
    }
    return mask;
}

bool is_char_item(const Word *p) {
    if (ws_kind(p) != BK_SIMPLE) return false;
    int t = ws_elem_type(p);
    return t == ET_CHARAV || t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32;
}

void map_file(int k, Word item, Word mask) {
    map_one(k, item);
    if (!mask) return;
    uint32_t saved = ws_debug_flags;
    ws_debug_flags = 0;
    uint32_t en = err_guarded([&] { import_names(k, mask); });
    ws_debug_flags = saved;
    if (en) {
        err_raise_again(en);
    }
}

void map_list(Word mask) {
    Word r = Rarg();
    Word *p = ws_is_block(r) ? ws_ptr(r) : nullptr;
    if (!p || (ws_kind(p) != BK_SIMPLE && ws_kind(p) != BK_NESTED))
        err_raise(EN_DOMAIN, XWD_FILE_NAMES, 0, XWSMAP_SRC, XL_LIST_KIND);
    detach(true);
    p = ws_ptr(Rarg());  // the detach compacts the heap
    if (is_char_item(p)) {
        map_file(0, Rarg(), mask);
        return;
    }
    if (ws_rank(p) != 1) err_raise(EN_RANK, XWD_FILE_NAMES, 0, XWSMAP_SRC, XL_LIST_RANK);
    Word n = ws_array_count(p);
    if (n > XWS_SLOTS) err_raise(EN_LENGTH, XWD_TOO_MANY, 0, XWSMAP_SRC, XL_LIST_LENGTH);
    if (ws_kind(p) != BK_NESTED) {
        // A simple numeric vector holds no file name.
        if (n) err_raise(EN_RANK, XWD_NAME_VECTOR, 0, XWSMAP_SRC, XL_NAME_RANK);
        return;
    }
    for (Word i = 0; i < n; i++) map_file((int)i, ws_array_data(ws_ptr(Rarg()))[i], mask);
}

// ---- Listing and statistics ----

Word *listing() {
    Word rows = 0;
    for (int k = 0; k < XWS_SLOTS && slot_in_use(k); k++) rows++;
    if (!rows) {
        Word *m = ws_alloc_array(ET_BOOL, 2, 0);
        m[3] = 0;
        m[4] = 2;
        return m;
    }
    LocalRoot m;
    roots_link(&m, ws_word(ws_alloc_array(ET_POINTER, 2, rows * 2)));
    ws_ptr(m.value)[3] = rows;
    ws_ptr(m.value)[4] = 2;
    for (int k = 0; k < rows; k++) {
        Word slot = ((Word)(uintptr_t)slot_heap(k)->start - XWS_HEADER_BYTES) / XWS_SLOT_BYTES;
        Word a = ws_word(pk_int_scalar((int32_t)slot));
        ws_array_data(ws_ptr(m.value))[2 * k] = a;
        Word b = ws_word(pk_vector_from_str32n(remembered[k].data(), remembered[k].size()));
        ws_array_data(ws_ptr(m.value))[2 * k + 1] = b;
    }
    roots_unlink(&m);
    return ws_ptr(m.value);
}

void xwsmap_set_result(Word *p) {
    slot_release(&Rslt());
    Rslt() = ws_word(p);
}

// Pages of slot heap k (its header page included) touched and asked about: dirty ones are
// present and private to the process.
void memory_stats(int k, uint64_t *page_size, uint64_t *dirty, uint64_t *clean) {
    long ps = sysconf(_SC_PAGESIZE);
    *page_size = ps > 0 ? (uint64_t)ps : 4096;
    *dirty = *clean = 0;
    int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) err_raise(EN_LIMIT, XWD_STATS, 0, XWSMAP_SRC, XL_STATS);
    const HeapState *h = slot_heap(k);
    uintptr_t lo = (uintptr_t)h->start - XWS_HEADER_BYTES, hi = (uintptr_t)h->end;
    for (uintptr_t a = lo; a < hi; a += *page_size) {
        (void)*reinterpret_cast<volatile const uint8_t *>(a);
        uint64_t entry = 0;
        if (pread(fd, &entry, 8, (off_t)(a / *page_size * 8)) != 8) {
            close(fd);
            err_raise(EN_LIMIT, XWD_STATS, 0, XWSMAP_SRC, XL_STATS);
        }
        bool present = entry >> 63 & 1, shared = entry >> 61 & 1;
        if (present && !shared) ++*dirty;
        else ++*clean;
    }
    close(fd);
}

Word *stats_matrix(int k) {
    uint64_t ps, dirty, clean;
    memory_stats(k, &ps, &dirty, &clean);
    LocalRoot m;
    roots_link(&m, ws_word(ws_alloc_array(ET_POINTER, 2, 6)));
    ws_ptr(m.value)[3] = 3;
    ws_ptr(m.value)[4] = 2;
    const char *labels[3] = {"Pagesize", "Dirty pages", "Clean pages"};
    for (int i = 0; i < 3; i++) {
        Word a = ws_word(pk_vector_from_str8(labels[i]));
        ws_array_data(ws_ptr(m.value))[2 * i] = a;
        Word b = ws_word(i == 0 ? pk_float_scalar((double)ps) : pk_int64_scalar((int64_t)(i == 1 ? dirty : clean)));
        ws_array_data(ws_ptr(m.value))[2 * i + 1] = b;
    }
    roots_unlink(&m);
    return ws_ptr(m.value);
}

// The mapping index of the slot number in the left argument.
int query_index() {
    Word *l = ws_is_block(Larg()) ? ws_ptr(Larg()) : nullptr;
    if (!l || ws_kind(l) != BK_SIMPLE || ws_array_count(l) != 1 || is_char_item(l))
        err_raise(EN_LENGTH, XWD_SLOT_ID, 0, XWSMAP_SRC, XL_SLOT_LENGTH);
    double slot = pk_item_as_double(l, 0, 0);
    for (int k = 0; k < XWS_SLOTS && slot_in_use(k); k++)
        if ((double)(((Word)(uintptr_t)slot_heap(k)->start - XWS_HEADER_BYTES) / XWS_SLOT_BYTES) == slot) return k;
    err_raise(EN_INDEX, XWD_SLOT_ID, 0, XWSMAP_SRC, XL_SLOT_INDEX);
}

// ⎕NL of the right argument with slot heap k's current space current.
void query_names(int k) {
    int previous = ws_select_heap(FIRST_SLOT_HEAP + k);
    Word space = root_slot(RT_CURRENT_SPACE);
    ws_select_heap(previous);
    ns_push_frame();
    ns_set_current(space);
    LocalRoot left;
    roots_link(&left, Larg());
    Larg() = 0;
    quad_nl();
    Larg() = left.value;
    roots_unlink(&left);
    ns_pop_frame();
}

}  // namespace

// ---- Entries ----

bool xws_range_free(int k, uint64_t base, uint64_t heap_bytes) {
    if (base == 0 || base == XWS_HEADER_BYTES || heap_bytes == 0 || (int64_t)heap_bytes == -XWS_HEADER_BYTES) return false;
    if (base < XWS_HEADER_BYTES || heap_bytes > UINT64_MAX - base) return false;
    uint64_t lo = base - XWS_HEADER_BYTES, hi = base + heap_bytes;
    for (int i = 0; i < FIRST_SLOT_HEAP + k; i++) {
        const HeapState *h = HeapTable[i];
        if (!h || !h->start) continue;
        uint64_t s = i >= FIRST_SLOT_HEAP ? (uint64_t)(uintptr_t)h->start - XWS_HEADER_BYTES : range_start(h);
        if (lo < range_end(h) && s < hi) return false;
    }
    return !xarr_range_used(lo, hi);
}

bool xws_unmap(int k) {
    HeapState *h = slot_heap(k);
    if (!h->start) return true;
    void *view = reinterpret_cast<uint8_t *>(h->start) - XWS_HEADER_BYTES;
    size_t bytes = (size_t)((uint8_t *)h->end - (uint8_t *)view);
    bool ok = munmap(view, bytes) == 0;
    int32_t kind = h->kind;
    HeapStateBlock *state = h->state;
    *h = HeapState{};
    h->kind = kind;
    h->state = state;
    h->cache_hi = -1;
    state->roots_head = state->roots_base = nullptr;
    return ok;
}

bool xws_attached() { return slot_in_use(0); }

void xws_privatise_value(Word *sym) {
    Word v = sym[SYM_VALUE];
    if (!in_slot_heap(v)) return;
    LocalRoot entry, copy;
    ws_add_ref(ws_word(sym));
    roots_link(&entry, ws_word(sym));
    roots_link(&copy, 0);
    cy_walk_begin(0);
    uint32_t en = err_guarded([&] { copy.value = cy_copy_value(v); });
    cy_walk_end(en == 0);
    if (en) {
        err_raise_again(en);
    }
    sym = ws_ptr(entry.value);
    Word old = sym[SYM_VALUE];
    sym[SYM_VALUE] = copy.value;
    roots_unlink(&copy);
    if (ws_is_block(old)) ws_release(&old);
    slot_release(&entry.value);
    roots_unlink(&entry);
}

int xws_heap_of_value(Word v) { return ws_is_block(v) ? slot_of_address(ws_ptr(v)) : -1; }

Word xws_unsettled_counts(int heap) {
    int k = heap - FIRST_SLOT_HEAP;
    if (k < 0 || k >= XWS_SLOTS || !slot_in_use(k) || imported[k]) return 0;
    int previous = ws_select_heap(heap);
    Word root = root_slot(RT_ROOT_SPACE);
    ws_select_heap(previous);
    Word *space = ns_space_of(root);
    if (!space || !ws_is_block(space[NS_TABLE])) return 0;
    Word n = 0;
    Word *table = ws_ptr(space[NS_TABLE]);
    for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e)) {
        int cls = sym_class(e);
        Word v = e[SYM_VALUE];
        if (cls == NC_UNDEFINED || cls == NC_SYSTEM || !ws_is_block(v) || ns_space_of(v) == space) continue;
        if (XWS_DEFAULT_CLASSES >> cls & 1) n++;
    }
    return n;
}

void xws_detach_all() { detach(true); }

void xws_attach() {
    Word null = ns_null_object();
    if (!Larg() && null && Rarg() == null) {
        detach(false);
    } else {
        map_list(class_mask(Larg()));
        symtab_rebalance(ws_ptr(root_slot(RT_SYMTAB)));
    }
    if (interp_flags[IFB_RESULT_WANTED]) xwsmap_set_result(listing());
}

void xws_inspect() {
    if (!Larg()) {
        Word *r = ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
        if (!r || ws_rank(r) != 1) err_raise(EN_RANK, XWD_EMPTY_VECTOR, 0, XWSMAP_SRC, XL_QUERY_RANK);
        if (ws_array_count(r) != 0) err_raise(EN_LENGTH, XWD_EMPTY_VECTOR, 0, XWSMAP_SRC, XL_QUERY_LENGTH);
        xwsmap_set_result(listing());
        return;
    }
    int k = query_index();
    Word *r = ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (r && is_char_item(r) && ws_rank(r) == 0 && ws_array_count(r) == 1) {
        char32_t c = 0;
        chars_copy_any(&c, ET_CHAR32, ws_array_data(r), ws_elem_type(r), 1);
        if (c == U'M') {
            xwsmap_set_result(stats_matrix(k));
            return;
        }
    }
    query_names(k);
}

void xws_event(int event) {
    if (event == 6) detach(true);
}

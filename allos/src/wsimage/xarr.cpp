// Externalised arrays (I-beam 8674), their areas, and their life across releases, saves and
// loads.
//
// Externalising plans the copy first, with nothing allocated in the heap meanwhile: a walk from
// the argument lists every array it reaches once (preorder, the argument first), counts the
// references each receives from the others and lays them out one after the other (a one-word
// free block before an array whose data must be 16-byte aligned). The area is then taken from
// process memory or reserved address space and the arrays copied into it, their pointers
// rewritten to the copies. The holder was allocated before the plan, so no compaction can move
// the blocks the plan lists.
//
// An item that is a space with flag bit 8 (the null object) is not copied: the area refers to
// the heap's null object instead, so that it stays ⎕NULL by identity. These are the only
// references out of an area. Each counts on the null object, the area keeps a list of the slots
// that hold them (compaction and the debug block shift move those pointers with the heap), and
// freeing the area drops them.
//
// The collection of deferred areas works in three passes over the register context and the
// heap: the first (no allocation) notes every block of a deferred area that something outside
// the areas refers to; then the heap copies of those blocks, and of the blocks they reach, are
// made in words reserved beforehand (nothing moves while they are made); the last pass (no
// allocation) points each reference at its copy. The areas are then freed whole.
#include "wsimage/xarr.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/events.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "wsimage/image.h"

namespace {

const char *const XARR_SRC = "externalise";
enum XarrLine {
    XARR_LINE_FRAME = 190,    // a record of another frame class
    XARR_LINE_SPACE = 199,    // a space reference or another class-5 record
    XARR_LINE_KIND = 205,     // a block of any other kind
    XARR_LINE_MEMORY = 267,   // no memory for the area or its record
};
const int XARR_DETAIL_REFS = 558;

// ---- The registry of areas ----

// An area and its link; the holder's word 5 is the address of `state`, the record's first word.
struct XarrArea {
    HeapState state;
    XarrArea *next;
    Word **outward;    // the slots that refer to the heap's null object (process memory)
    size_t n_outward;
    bool deferred;   // marked while a collection runs
    bool discarded;  // its workspace is being discarded: freed once the new one is in place
    bool copied;     // read with an image into the copy heap: freed with that heap
};

// Whether the walks that move the workspace's pointers pass an area by: its workspace is
// going, or it is the copy heap's (its outward slots refer to that heap's null object).
bool apart(const XarrArea *a) { return a->discarded || a->copied; }
XarrArea *areas;

// Frees an area unlinked from the registry, and its record.
void area_delete(XarrArea *a) {
    mem_area_release(&a->state);
    free(a->outward);
    free(a);
}

void area_blocks(XarrArea *a, SlotFn fn, void *ctx) {
    for (Word *p = a->state.start; p < a->state.end && p[0]; p += p[0] < 0 ? -p[0] : p[0])
        if (p[0] < 0) ws_block_slots(p, fn, ctx);
}

struct OutwardScan {
    XarrArea *area;
    size_t count;
    Word **slots;  // null while counting
};

void scan_outward(Word *slot, void *ctx) {
    OutwardScan *o = static_cast<OutwardScan *>(ctx);
    Word *q = ws_ptr(*slot);
    if (!ws_is_block(*slot) || (q >= o->area->state.start && q < o->area->state.end)) return;
    if (o->slots) o->slots[o->count] = slot;
    o->count++;
}

// Lists the slots of the area that refer out of it: 1, or 0 without memory for the list.
int area_note_outward(XarrArea *a) {
    OutwardScan o{a, 0, nullptr};
    area_blocks(a, scan_outward, &o);
    if (!o.count) return 1;
    o.slots = static_cast<Word **>(malloc(o.count * sizeof(Word *)));
    if (!o.slots) return 0;
    o.count = 0;
    area_blocks(a, scan_outward, &o);
    free(a->outward);
    a->outward = o.slots;
    a->n_outward = o.count;
    return 1;
}

// Drops the references the area's blocks hold out of it (before the area is freed).
void area_drop_outward(XarrArea *a) {
    area_blocks(a, [](Word *slot, void *ctx) {
        XarrArea *area = static_cast<XarrArea *>(ctx);
        Word *q = ws_ptr(*slot);
        if (ws_is_block(*slot) && (q < area->state.start || q >= area->state.end)) slot_release(slot);
    }, a);
    a->n_outward = 0;
}

XarrArea *area_entry(const HeapState *s) {
    for (XarrArea *a = areas; a; a = a->next)
        if (&a->state == s) return a;
    return nullptr;
}

XarrArea *area_holding(const void *p) {
    for (XarrArea *a = areas; a; a = a->next)
        if (p >= (const void *)a->state.start && p < (const void *)a->state.end) return a;
    return nullptr;
}

// ---- The plan of a copy ----

struct CopyPlan {
    std::vector<Word *> blocks;              // each array once, the argument first
    std::vector<Word> at;                    // its word offset in the area
    std::vector<Word> refs;                  // references it receives from the others
    std::unordered_map<Word *, size_t> index;
    Word words = 0;                          // the blocks and their padding
    Word nulls = 0;                          // items that are spaces with flag bit 8
    bool simple = true;                      // one simple array that is not decimal
};

// The heap's null object when q is a space with flag bit 8 (a namespace or a reference to
// one), else 0.
Word null_stand_in(const Word *q) {
    if (ws_kind(q) != BK_RECORD || frame_class(q) != 5) return 0;
    if (frame_subtype(q) != NS_REF_SUBTYPE && frame_subtype(q) != NS_RECORD_SUBTYPE) return 0;
    if (!ns_flag_bit8(ws_word(const_cast<Word *>(q)))) return 0;
    Word n = ns_null_object();
    return ws_is_block(n) && ws_in_heap(ws_ptr(n)) ? n : 0;
}

// The refusal of a block that an externalised array may not hold.
[[noreturn]] void refuse(const Word *p) {
    int kind = ws_kind(p);
    int line = XARR_LINE_KIND;
    if (kind == BK_RECORD) line = frame_class(p) == 5 ? XARR_LINE_SPACE : XARR_LINE_FRAME;
    err_raise(EN_DOMAIN, XARR_DETAIL_REFS, 0, XARR_SRC, line);
}

struct PlanWalk {
    CopyPlan *plan;
    std::vector<Word *> *stack;
};

void plan_child(Word *slot, void *ctx) {
    if (!ws_is_block(*slot)) return;
    PlanWalk *w = static_cast<PlanWalk *>(ctx);
    Word *q = ws_ptr(*slot);
    auto it = w->plan->index.find(q);
    if (it != w->plan->index.end()) {
        w->plan->refs[it->second]++;
        return;
    }
    int kind = ws_kind(q);
    if (kind != BK_SIMPLE && kind != BK_NESTED) {
        if (!null_stand_in(q)) refuse(q);
        w->plan->nulls++;
        return;
    }
    // Squeezed where it lies (nothing moves): a copy squeezed in its area would keep its size.
    if (kind == BK_SIMPLE) pk_squeeze(q);
    w->plan->index.emplace(q, w->plan->blocks.size());
    w->plan->blocks.push_back(q);
    w->plan->refs.push_back(1);
    w->stack->push_back(q);
}

// The arrays reachable from v, each once, and their layout. DOMAIN ERROR 558 for anything
// but arrays. Allocates nothing in the heap.
void plan_copy(Word v, CopyPlan *plan) {
    Word *top = ws_ptr(v);
    int kind = ws_kind(top);
    if (kind != BK_SIMPLE && kind != BK_NESTED) refuse(top);
    if (kind == BK_SIMPLE) pk_squeeze(top);
    plan->index.emplace(top, 0);
    plan->blocks.push_back(top);
    plan->refs.push_back(0);
    std::vector<Word *> stack{top};
    PlanWalk w{plan, &stack};
    // The order of the list is the order of discovery; children are walked from a stack.
    while (!stack.empty()) {
        Word *p = stack.back();
        stack.pop_back();
        if (ws_kind(p) == BK_NESTED) {
            Word holder = ws_word(p);
            KindWalkers[BK_NESTED](plan_child, &holder, 0, &w);
        }
    }
    for (Word *p : plan->blocks) {
        int align = ws_kind(p) == BK_SIMPLE ? ElementTypeInfoTable[ws_elem_type(p)].align : 1;
        if (align >= 2) {
            // The area starts 16-byte aligned: data at an even word offset.
            Word pad = (align - 1) & (-(plan->words) - ws_rank(p) - 3);
            plan->words += pad;
        }
        plan->at.push_back(plan->words);
        plan->words += -p[0];
    }
    plan->simple = plan->blocks.size() == 1 && ws_kind(top) == BK_SIMPLE &&
                   ElementTypeInfoTable[ws_elem_type(top)].align < 2;
}

struct CopyCtx {
    const CopyPlan *plan;
    Word *base;
};

void relink_child(Word *slot, void *ctx) {
    if (!ws_is_block(*slot)) return;
    CopyCtx *c = static_cast<CopyCtx *>(ctx);
    auto it = c->plan->index.find(ws_ptr(*slot));
    if (it == c->plan->index.end()) {  // a space with flag bit 8 (the plan admits no other)
        *slot = ns_null_object();
        ws_add_ref(*slot);
        return;
    }
    *slot = ws_word(c->base + c->plan->at[it->second]);
}

// Copies the planned arrays into the area at base: counts are the references inside the area
// (and one for the holder on the first); the area ends with a zero word.
void copy_planned(const CopyPlan &plan, Word *base) {
    Word *w = base;
    for (size_t i = 0; i < plan.blocks.size(); i++) {
        Word *dst = base + plan.at[i];
        if (dst > w) w[0] = dst - w;  // the padding: a free block
        const Word *src = plan.blocks[i];
        Word n = -src[0];
        memcpy(dst, src, (size_t)n * 8);
        dst[1] = plan.refs[i] + (i == 0 ? 1 : 0);
        dst[2] &= ~(TF_MAPPED | TF_HELD | TF_PAD_MASK);
        if (ws_kind(dst) == BK_NESTED) {
            CopyCtx c{&plan, base};
            Word holder = ws_word(dst);
            KindWalkers[BK_NESTED](relink_child, &holder, 0, &c);
        }
        w = dst + n;
    }
    w[0] = 0;
}

// ---- Lists of holders ----

// Unlinks h from the list of root slot `slot`: 1 when it was there (the list's reference is
// dropped and word 4 cleared).
int list_unlink(int slot, Word *h) {
    Word target = ws_word(h);
    Word *link = &root_slot(slot);
    for (Word guard = ws_heap.end - ws_heap.start; ws_is_block(*link) && guard > 0; guard--) {
        if (*link == target) {
            *link = h[XH_NEXT];
            h[XH_NEXT] = 0;
            h[1]--;
            return 1;
        }
        link = &ws_ptr(*link)[XH_NEXT];
    }
    return 0;
}

void list_push(int slot, Word *h) {
    h[1]++;
    h[XH_NEXT] = root_slot(slot);
    root_slot(slot) = ws_word(h);
}

bool is_holder(const Word *p) {
    return p[0] <= -XH_WORDS && ws_kind(p) == BK_INDIRECT && ((p[2] >> 4) & 0xFFF) == XARR_SUBTYPE;
}

// ---- The collection ----

struct XarrCollect {
    std::unordered_map<Word *, Word> outside;  // area block -> references from outside
    std::vector<Word *> order;                 // blocks to copy, each once
    std::unordered_map<Word *, size_t> index;
    std::vector<Word *> copies;
    Word words = 0;
};

XarrArea *deferred_area_of(const Word *p) {
    XarrArea *a = area_holding(p);
    return a && a->deferred ? a : nullptr;
}

void note_reach(Word *slot, void *ctx) {
    if (!ws_is_block(*slot)) return;
    XarrCollect *c = static_cast<XarrCollect *>(ctx);
    Word *q = ws_ptr(*slot);
    // The null object stays where it is: the copies refer to it as the area did.
    if (c->index.count(q) || !deferred_area_of(q)) return;
    c->index.emplace(q, c->order.size());
    c->order.push_back(q);
}

void note_outside(Word *slot, void *ctx) {
    if (!ws_is_block(*slot) || !deferred_area_of(ws_ptr(*slot))) return;
    static_cast<XarrCollect *>(ctx)->outside[ws_ptr(*slot)]++;
    note_reach(slot, ctx);
}

void point_at_copy(Word *slot, void *ctx) {
    if (!ws_is_block(*slot)) return;
    XarrCollect *c = static_cast<XarrCollect *>(ctx);
    auto it = c->index.find(ws_ptr(*slot));
    if (it != c->index.end()) *slot = ws_word(c->copies[it->second]);
}

void count_copy_child(Word *slot, void *) {
    if (ws_is_block(*slot)) ws_ptr(*slot)[1]++;
}

// The heap copies of the blocks of deferred areas referred to from outside them (listed in
// c.order by note_outside) and of the blocks those reach.
void copy_referenced(XarrCollect &c) {
    for (size_t i = 0; i < c.order.size(); i++) {
        Word *p = c.order[i];
        if (ws_kind(p) == BK_NESTED) {
            Word holder = ws_word(p);
            KindWalkers[BK_NESTED](note_reach, &holder, 0, &c);
        }
        int align = ws_kind(p) == BK_SIMPLE ? ElementTypeInfoTable[ws_elem_type(p)].align : 1;
        c.words += -p[0] + (align >= 2 ? align - 1 : 0) + 1;
    }
    if (c.order.empty()) return;
    ws_reserve_next(c.words);
    for (Word *p : c.order) {
        int k = ws_kind(p);
        int align = k == BK_SIMPLE ? ElementTypeInfoTable[ws_elem_type(p)].align : 1;
        Word *q = ws_alloc_aligned(-p[0], ws_rank(p), align);
        memcpy(q + 1, p + 1, (size_t)(-p[0] - 1) * 8);
        q[1] = 0;
        q[2] &= ~(TF_MAPPED | TF_HELD | TF_PAD_MASK);
        c.copies.push_back(q);
    }
    // The copies refer to each other; each count is its references from copies and outside.
    for (Word *q : c.copies) {
        if (ws_kind(q) != BK_NESTED) continue;
        Word holder = ws_word(q);
        KindWalkers[BK_NESTED](point_at_copy, &holder, 0, &c);
        KindWalkers[BK_NESTED](count_copy_child, &holder, 0, nullptr);  // the null object too
    }
    for (auto &e : c.outside) c.copies[c.index.at(e.first)][1] += e.second;
}

}  // namespace

// ---- Areas ----

HeapState *xarr_area_new(int kind, uint64_t bytes) {
    XarrArea *a = static_cast<XarrArea *>(calloc(1, sizeof(XarrArea)));
    if (!a) return nullptr;
    a->state.kind = kind;
    a->state.cache_hi = -1;
    if (!mem_area_alloc(&a->state, bytes)) {
        free(a);
        return nullptr;
    }
    a->next = areas;
    areas = a;
    return &a->state;
}

void xarr_area_free(HeapState *s) {
    for (XarrArea **link = &areas; *link; link = &(*link)->next) {
        if (&(*link)->state != s) continue;
        XarrArea *a = *link;
        *link = a->next;
        area_delete(a);
        return;
    }
}

void xarr_discard_all() {
    while (areas) xarr_area_free(&areas->state);
}

// Frees the areas the test marks.
static void free_areas_if(bool (*test)(const XarrArea *)) {
    for (XarrArea **link = &areas; *link;) {
        XarrArea *a = *link;
        if (!test(a)) {
            link = &a->next;
            continue;
        }
        *link = a->next;
        area_delete(a);
    }
}

void xarr_set_copy_areas(const SegmentReloc *relocs) {
    for (const SegmentReloc *r = relocs + 1; r->area; r++)
        if (XarrArea *a = area_entry(r->area)) a->copied = true;
}

void xarr_free_copy_areas() {
    free_areas_if([](const XarrArea *a) { return a->copied; });
}

HeapState *xarr_area_of(const void *p) {
    XarrArea *a = areas ? area_holding(p) : nullptr;
    return a ? &a->state : nullptr;
}

bool xarr_range_used(uint64_t lo, uint64_t hi) {
    for (XarrArea *a = areas; a; a = a->next) {
        if (!a->state.start) continue;
        uint64_t s = (uint64_t)(uintptr_t)a->state.start, e = (uint64_t)(uintptr_t)a->state.end;
        s = s >= 4096 ? s - 4096 : 0;
        e = (e + 4095) & ~(uint64_t)4095;
        if (lo < e && s < hi) return true;
    }
    return false;
}

int xarr_free_block(Word *p) {
    if (!xarr_area_of(p)) return 0;
    p[0] = -p[0];
    return 1;
}

void xarr_for_each_outward_slot(SlotFn fn, void *ctx) {
    for (XarrArea *a = areas; a; a = a->next)
        for (size_t i = 0; !apart(a) && i < a->n_outward; i++) fn(a->outward[i], ctx);
}

void xarr_for_each_block(void (*fn)(Word *block, void *ctx), void *ctx) {
    for (XarrArea *a = areas; a; a = a->next)
        for (Word *p = a->state.start; !a->discarded && p < a->state.end && p[0]; p += p[0] < 0 ? -p[0] : p[0])
            if (p[0] < 0) fn(p, ctx);
}

uint64_t xarr_listed_areas() {
    uint64_t n = 0;
    for (Word h = root_slot(RT_EXTERNALISED); ws_is_block(h); h = ws_ptr(h)[XH_NEXT])
        if (ws_ptr(h)[XH_AREA]) n++;
    return n;
}

int xarr_write_areas(int fd) {
    for (Word h = root_slot(RT_EXTERNALISED); ws_is_block(h); h = ws_ptr(h)[XH_NEXT]) {
        const HeapState *s = reinterpret_cast<const HeapState *>(ws_ptr(h)[XH_AREA]);
        if (!s) continue;
        if (ws_write_segment_header(fd, WSA_EXTRA, s)) return 1;
        if (!ws_write_bytes(fd, s->start, (int64_t)((s->end - s->start) * 8))) return 1;
    }
    return 0;
}

// Frees an area of the current workspace: the references it holds out of itself are dropped
// first (an area of a discarded workspace is freed with xarr_area_free alone).
static void area_free_live(HeapState *s) {
    if (XarrArea *a = area_entry(s)) area_drop_outward(a);
    xarr_area_free(s);
}

// ---- Externalising ----

void xarr_externalise() {
    Word *h = ws_alloc_words(XH_WORDS);
    h[1] = 1;
    h[2] = XH_TYPE;
    for (int i = 3; i < XH_WORDS; i++) h[i] = 0;
    slot_release(&Rslt());
    Rslt() = ws_word(h);
    // From here to the end nothing is allocated in the heap: the plan's addresses hold.
    if (!ws_is_block(Rarg())) err_raise(EN_DOMAIN, XARR_DETAIL_REFS, 0, XARR_SRC, XARR_LINE_KIND);
    CopyPlan plan;
    plan_copy(Rarg(), &plan);
    uint64_t bytes = (uint64_t)(plan.words + 1) * 8;
    HeapState *area = xarr_area_new(plan.simple ? AREA_ALLOC : AREA_VIRTUAL, bytes);
    if (!area) err_raise(EN_LIMIT, 0, 0, XARR_SRC, XARR_LINE_MEMORY);
    copy_planned(plan, area->start);
    area->end = area->start + plan.words + 1;
    area->rover = area->lowest_free = area->end - 1;
    if (plan.nulls && !area_note_outward(area_entry(area))) {
        area_free_live(area);
        err_raise(EN_LIMIT, 0, 0, XARR_SRC, XARR_LINE_MEMORY);
    }
    h = ws_ptr(Rslt());
    Word array = ws_word(area->start + plan.at[0]);
    h[XH_ARRAY] = h[XH_ADDRESS] = array;
    h[XH_AREA] = reinterpret_cast<Word>(area);
    list_push(RT_EXTERNALISED, h);
}

// ---- Releasing ----

ReleaseAnswer xarr_release(Word *h) {
    Word address = h[XH_ADDRESS];
    bool held = ws_is_block(h[XH_ARRAY]);
    bool last = false;
    if (held) {
        Word *a = ws_ptr(h[XH_ARRAY]);
        last = --a[1] == 0;
        h[XH_ARRAY] = 0;
    }
    h[XH_ADDRESS] = 0;
    list_unlink(RT_EXTERNALISED, h);
    HeapState *area = reinterpret_cast<HeapState *>(h[XH_AREA]);
    if (!address || !area) {
        if (area) area_free_live(area);
        h[XH_AREA] = 0;
        return RELEASE_FREE;
    }
    if (held && last && area->kind == AREA_ALLOC) {
        area_free_live(area);
        h[XH_AREA] = 0;
        return RELEASE_FREE;
    }
    list_push(RT_XARR_DEFERRED, h);
    return RELEASE_KEEP;
}

// ---- The collection of deferred areas ----

void xarr_collect() {
    if (!ws_is_block(root_slot(RT_XARR_DEFERRED))) return;
    LocalRoot list;
    roots_link(&list, root_slot(RT_XARR_DEFERRED));
    root_slot(RT_XARR_DEFERRED) = 0;
    Word guard = ws_heap.end - ws_heap.start;
    for (Word h = list.value; ws_is_block(h) && guard-- > 0; h = ws_ptr(h)[XH_NEXT])
        if (XarrArea *a = area_entry(reinterpret_cast<HeapState *>(ws_ptr(h)[XH_AREA]))) a->deferred = true;
    {
        XarrCollect c;
        ws_walk_all_slots(note_outside, &c);
        // References held by blocks of other (live) areas never lead into a deferred one: an
        // area refers only inside itself.
        copy_referenced(c);
        if (!c.copies.empty()) ws_walk_all_slots(point_at_copy, &c);
    }
    for (Word h = list.value; ws_is_block(h); h = ws_ptr(h)[XH_NEXT]) {
        Word *p = ws_ptr(h);
        if (p[XH_AREA]) area_free_live(reinterpret_cast<HeapState *>(p[XH_AREA]));
        p[XH_AREA] = 0;
    }
    roots_unlink(&list);
    slot_release(&list.value);
}

// ---- Loading ----

int xarr_reattach(Word *h, const SegmentReloc *relocs) {
    uint64_t address = (uint64_t)h[XH_ADDRESS];
    for (const SegmentReloc *r = relocs + 1; r->area; r++) {
        if (address < r->old_start || address >= r->old_end) continue;
        Word *first = r->area->start;
        if (first[0] > 0) first += first[0];
        if (first >= r->area->end || first[0] >= 0) return 0;
        h[XH_AREA] = reinterpret_cast<Word>(r->area);
        h[XH_ADDRESS] = ws_word(first);
        return h[XH_ARRAY] == 0 || h[XH_ARRAY] == h[XH_ADDRESS];
    }
    return 0;
}

int xarr_attach_loaded(const SegmentReloc *relocs) {
    size_t n = 0;
    while (relocs[n + 1].area) n++;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += p[0] < 0 ? -p[0] : p[0])
        if (p[0] < 0 && ws_kind(p) == BK_INDIRECT && ((p[2] >> 4) & 0xFFF) == XARR_SUBTYPE) {
            if (!is_holder(p)) return 0;
            p[XH_AREA] = 0;
        }
    std::vector<char> claimed(n, 0);
    size_t listed = 0;
    for (Word v = root_slot(RT_EXTERNALISED); ws_is_block(v); v = ws_ptr(v)[XH_NEXT]) {
        Word *h = ws_ptr(v);
        if (!is_holder(h) || ++listed > n || !xarr_reattach(h, relocs)) return 0;
        size_t i = 0;
        while (relocs[i + 1].area != reinterpret_cast<HeapState *>(h[XH_AREA])) i++;
        if (claimed[i]++) return 0;
    }
    if (listed != n) return 0;
    for (size_t i = 0; i < n; i++)
        if (!area_note_outward(area_entry(relocs[i + 1].area))) return 0;
    // A holder off the list holds no area.
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += p[0] < 0 ? -p[0] : p[0])
        if (p[0] < 0 && is_holder(p) && !p[XH_AREA] && (p[XH_ADDRESS] || ws_is_block(p[XH_ARRAY]))) return 0;
    // The deferred list of a saved workspace is empty: the save collected it.
    return !ws_is_block(root_slot(RT_XARR_DEFERRED));
}

// ---- Life-cycle events ----

void xarr_event(int event) {
    switch (event) {
    case EVT_DISCARD:
        // The heap that refers to the areas is about to be emptied wholesale, but other
        // handlers of this event still walk it: the areas are freed once the new workspace is
        // in place (event 7). The holders forget them, so that nothing releases into them.
        for (int slot : {RT_EXTERNALISED, RT_XARR_DEFERRED})
            for (Word h = root_slot(slot); ws_is_block(h); h = ws_ptr(h)[XH_NEXT]) {
                Word *p = ws_ptr(h);
                p[XH_ARRAY] = p[XH_ADDRESS] = p[XH_AREA] = 0;
            }
        for (XarrArea *a = areas; a; a = a->next) a->discarded = true;
        break;
    case EVT_LOADED:
        free_areas_if([](const XarrArea *a) { return a->discarded; });
        break;
    case EVT_SAVE_WRITE:
    case EVT_READY:
        xarr_collect();
        break;
    default:
        break;
    }
}

#include "testheap.h"

#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "config.h"
#include "decimal/decimal.h"
#include "memory/acc.h"
#include "memory/intern.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "wsimage/xarr.h"

static Word *heap_mem;

static void testheap_full(Word) { err_raise(EN_WS_FULL, 0, 0, "memory2", 478); }

void testheap_init(size_t bytes) {
    // A test that ended early (a failed assertion) or never freed its heap leaves it here; the
    // next test of the same process takes it back rather than losing it.
    free(heap_mem);
    bytes &= ~(size_t)15;
    heap_mem = static_cast<Word *>(aligned_alloc(16, bytes));
    Word words = (Word)(bytes / 8);
    heap_mem[0] = words - 1;
    heap_mem[words - 1] = 0;
    ws_heap.start = ws_heap.rover = ws_heap.lowest_free = heap_mem;
    ws_heap.end = heap_mem + words - 1;
    ws_heap.full_hook = testheap_full;
    reg_ctx_clear();
    roots_head = roots_base = nullptr;
}

void testheap_free() {
    free(heap_mem);
    heap_mem = nullptr;
    ws_heap = HeapLive{};
    reg_ctx_clear();
    roots_head = roots_base = nullptr;
}

// The workspace heap given back, with the areas of the externalised arrays it held: they are
// registered for the process, and a later workspace check or save would take their blocks for
// the next workspace's.
static void real_heap_clear() {
    xarr_discard_all();
    mem_area_release(HeapTable[HEAP_WS]);
    ws_heap = HeapLive{};
    reg_ctx_clear();
    roots_head = roots_base = nullptr;
}

void testheap_real_init(uint64_t maxws) {
    real_heap_clear();
    startup_maxws = maxws;
    ws_reset_heap();
}

void testheap_real_free() {
    real_heap_clear();
    startup_maxws = 0;
}

bool testheap_walk_ok() {
    Word *p = ws_heap.start;
    while (p < ws_heap.end) {
        if (p[0] == 0) return false;
        p += p[0] < 0 ? -p[0] : p[0];
    }
    return p == ws_heap.end && p[0] == 0;
}

Word testheap_free_words() {
    Word n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += p[0] < 0 ? -p[0] : p[0])
        if (p[0] > 0) n += p[0];
    return n;
}

Word testheap_used_blocks() {
    Word n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) n += p[0] < 0;
    return n;
}

// A squeezed array of type with its data words cleared.
static Word *squeezed(int type, int rank, Word count) {
    Word *p = ws_alloc_array(type, rank, count);
    if (rank) p[3] = count;
    Word words = ws_array_words(type, rank, count) - 3 - rank;
    memset(p + 3 + rank, 0, (size_t)words * 8);
    p[2] |= TF_SQUEEZED;
    return p;
}

// The constants go in as a clear workspace puts them: the tree's holder in slot 7, then each
// constant interned with one more reference for the list in slot 8.
void testheap_make_constants(bool cache) {
    Word *h = ws_alloc_words(6);
    h[1] = 1;
    h[2] = INTERN_HOLDER_TYPE;
    h[3] = h[4] = h[5] = 0;
    root_slot(INTERN_TABLE_SLOT) = ws_word(h);
    const int count = 8;
    Word *list = ws_alloc_words(3 + count);
    list[1] = 1;
    list[2] = BK_PTRLIST | count << 4;
    memset(list + 3, 0, count * 8);
    root_slot(INTERN_CONST_SLOT) = ws_word(list);
    for (int i = 0; i < count; i++) {
        Word *a = i < 2 ? pk_new_int_scalar(i)
                : i == 2 ? squeezed(ET_INT8, 1, 0)
                : i == 3 ? squeezed(ET_CHAR8, 1, 0)
                : i < 7 ? squeezed(ET_INT8, 1, 1)
                : squeezed(ET_CHAR8, 0, 1);
        if (i >= 4 && i < 7) reinterpret_cast<int8_t *>(a + 4)[0] = (int8_t)(i - 4);
        if (i == 7) reinterpret_cast<uint8_t *>(a + 3)[0] = ' ';
        Held held(a);
        Word *node = array_tree_lookup(INTERN_INSERT, held.array());
        node[1]++;
        ws_ptr(root_slot(INTERN_CONST_SLOT))[3 + i] = ws_word(node);
    }
    Word *l = ws_ptr(root_slot(INTERN_CONST_SLOT));
    for (int i = 0; i < 4; i++) {
        Word a = ws_ptr(l[3 + i])[INTERN_ARRAY];
        ws_add_ref(a);
        if (i < 3) reg_ctx.shared_scalars[i] = a;
        else root_slot(INTERN_EMPTY_CHAR_SLOT) = a;
    }
    if (cache) smallint_cache_build(-128, 127);
}

TestItem ti_int(int type, int64_t v) {
    TestItem x;
    switch (type) {
    case ET_DOUBLE: return ti_double((double)v);
    case ET_COMPLEX: return ti_complex((double)v, 0);
    case ET_DEC128: {
        decQuad q;
        dec_from_int64(&q, v);
        memcpy(x.b, &q, 16);
        return x;
    }
    default: break;
    }
    memcpy(x.b, &v, (size_t)ti_size(type));  // little-endian: the low bytes
    return x;
}

TestItem ti_double(double v) {
    TestItem x;
    memcpy(x.b, &v, 8);
    return x;
}

TestItem ti_complex(double re, double im) {
    TestItem x;
    memcpy(x.b, &re, 8);
    memcpy(x.b + 8, &im, 8);
    return x;
}

TestItem ti_dec(const char *text) {
    decContext c;
    decContextDefault(&c, DEC_INIT_DECIMAL128);
    decQuad q;
    decQuadFromString(&q, text, &c);
    TestItem x;
    memcpy(x.b, &q, 16);
    return x;
}

TestItem ti_ptr(Word v) {
    TestItem x;
    memcpy(x.b, &v, 8);
    return x;
}

int ti_size(int type) {
    if (type >= ET_COUNT) return 8;
    return type == ET_BOOL ? 1 : ElementTypeInfoTable[type].size;
}

bool ti_equal(int type, const TestItem &a, const TestItem &b) {
    if (type != ET_DEC128) return memcmp(a.b, b.b, (size_t)ti_size(type)) == 0;
    decContext c;
    decContextDefault(&c, DEC_INIT_DECIMAL128);
    decQuad x, y, r;
    memcpy(&x, a.b, 16);
    memcpy(&y, b.b, 16);
    decQuadCompare(&r, &x, &y, &c);
    return decQuadIsZero(&r);
}

std::string ti_text(int type, const TestItem &x) {
    char buf[96];
    int64_t i = 0;
    double d[2];
    memcpy(d, x.b, 16);
    switch (type) {
    case ET_DOUBLE: snprintf(buf, sizeof buf, "%.17g", d[0]); break;
    case ET_COMPLEX: snprintf(buf, sizeof buf, "%.17gJ%.17g", d[0], d[1]); break;
    case ET_DEC128: {
        decQuad q;
        memcpy(&q, x.b, 16);
        decQuadToString(&q, buf);
        break;
    }
    case ET_POINTER:
        memcpy(&i, x.b, 8);
        snprintf(buf, sizeof buf, "ptr %#llx", (unsigned long long)i);
        break;
    default: {
        int n = ti_size(type);
        memcpy(&i, x.b, (size_t)n);
        bool is_signed =
            type == ET_INT8 || type == ET_INT16 || type == ET_INT32 || type >= ET_INT64;
        if (is_signed && n < 8) i = (i << (64 - 8 * n)) >> (64 - 8 * n);
        snprintf(buf, sizeof buf, "%lld", (long long)i);
    }
    }
    return buf;
}

Word *testheap_array(int type, std::initializer_list<Word> shape,
                     std::initializer_list<TestItem> items) {
    Word count = 1;
    for (Word n : shape) count *= n;
    int rank = (int)shape.size();
    Word *p = ws_alloc_array(type, rank, count);
    int i = 0;
    for (Word n : shape) p[3 + i++] = n;
    Word words = ws_array_words(type, rank, count) - 3 - rank;
    memset(p + 3 + rank, 0, (size_t)words * 8);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    Word k = 0;
    for (const TestItem &x : items) {
        if (type == ET_BOOL) {
            if (x.b[0]) d[k >> 3] |= (uint8_t)(0x80 >> (k & 7));
        } else {
            memcpy(d + k * ti_size(type), x.b, (size_t)ti_size(type));
        }
        k++;
    }
    return p;
}

std::vector<TestItem> ti_ints(int type, std::initializer_list<int64_t> v) {
    std::vector<TestItem> items;
    for (int64_t x : v) items.push_back(ti_int(type, x));
    return items;
}

std::vector<TestItem> ti_doubles(std::initializer_list<double> v) {
    std::vector<TestItem> items;
    for (double x : v) items.push_back(ti_double(x));
    return items;
}

TestItem testheap_item(Word *array, Word i) {
    int type = ws_elem_type(array);
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(array));
    TestItem x;
    if (type == ET_BOOL) x.b[0] = (d[i >> 3] >> (7 - (i & 7))) & 1;
    else memcpy(x.b, d + i * ti_size(type), (size_t)ti_size(type));
    return x;
}

uint64_t address_space_in_use() {
    FILE *f = fopen("/proc/self/statm", "r");
    long pages = 0;
    if (f) {
        if (fscanf(f, "%ld", &pages) != 1) pages = 0;
        fclose(f);
    }
    return (uint64_t)pages * (uint64_t)sysconf(_SC_PAGESIZE);
}

void limit_address_space(uint64_t bytes) {
    struct rlimit r = {bytes, bytes};
    setrlimit(RLIMIT_AS, &r);
}

Word *testheap_int_array(int type, const std::vector<int64_t> &items, std::vector<Word> shape) {
    bool scalar = shape.size() == 1 && shape[0] < 0;
    if (shape.empty()) shape = {(Word)items.size()};
    int rank = scalar ? 0 : (int)shape.size();
    Word *a = ws_alloc_array(type, rank, (Word)items.size());
    for (int i = 0; i < rank; i++) a[3 + i] = shape[i];
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a));
    if (type == ET_BOOL) {
        memset(d, 0, (items.size() + 7) / 8);
        for (size_t i = 0; i < items.size(); i++)
            if (items[i]) d[i / 8] |= (uint8_t)(0x80 >> (i % 8));
        return a;
    }
    for (size_t i = 0; i < items.size(); i++) {
        TestItem t = type == ET_DOUBLE ? ti_double((double)items[i]) : ti_int(type, items[i]);
        memcpy(d + i * ti_size(type), t.b, (size_t)ti_size(type));
    }
    return a;
}

Word *testheap_int_scalar(int32_t v) { return testheap_array(ET_INT32, {}, {ti_int(ET_INT32, v)}); }

std::vector<Word> testheap_shape(const Word *array) {
    return std::vector<Word>(array + 3, array + 3 + ws_rank(array));
}

std::u32string testheap_text(const Word *array) {
    std::u32string s;
    for (Word i = 0; i < ws_array_count(array); i++) s += (char32_t)char_at(array, i);
    return s;
}

// I-beam 20, the heap cross-reference service.
//
// Plan: one pass over the register context and the used blocks (address order, so a block's
// number is its position in `starts`) copies what each block shows into `words` and the
// numbers of the blocks it refers to into `refs`, both process memory. Nothing is allocated in
// the heap during that pass, so the numbering holds. Then the result is built in the heap from
// those copies: every allocation may move blocks, but the copies no longer refer to them.
#include "wsimage/xref.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "memory/ws.h"
#include "names/nsfns.h"

namespace {

const char *const XREF_SRC = "xref";
enum XrefLine {
    XREF_LINE_PRODUCT = 75,   // LIMIT ERROR: a term of the picture's size overflows
    XREF_LINE_SUM = 85,       // LIMIT ERROR: the sum of the terms overflows
    XREF_LINE_MEMORY = 143,   // LIMIT ERROR: no process memory for the picture
    XREF_LINE_RANK = 410,     // RANK ERROR: the argument is no vector
    XREF_LINE_LENGTH = 412,   // LENGTH ERROR: the argument has not two items
    XREF_LINE_MODE = 417,     // DOMAIN ERROR: mode not 0, −1, −2 or −3
    XREF_LINE_FORM = 426,     // DOMAIN ERROR: form not −1, 0 or 1
    XREF_LINE_COPY = 597,     // building the result failed (WS FULL)
};
const int FORM_MATRIX = 0, FORM_LISTS = 1, FORM_NONE = -1;
const Word REGISTER_FILE_WORDS = 128;

struct XrefArgs {
    int mode, form;
};

struct XrefPicture {
    std::vector<Word *> starts;     // block k's first word; starts[0] the register context
    std::vector<Word> shown_at;     // block k's words begin at words[shown_at[k]]
    std::vector<Word> words;        // the words each block shows, one after the other
    std::vector<Word> refs_at;      // block k's references begin at refs[refs_at[k]]
    std::vector<Word> refs;         // the numbers of the blocks each block refers to
};


// Item i of the argument as a small integer; DOMAIN ERROR at line when it is not one.
int xref_small_item(Word *a, Word i, int32_t line) {
    double x = pk_item_as_double(a, i, 0.5);
    if (x != (double)(int)x || x < -128 || x > 127) err_raise(EN_DOMAIN, 0, 0, XREF_SRC, line);
    return (int)x;
}

XrefArgs parse_args() {
    if (Rarg() == reg_ctx.shared_scalars[2]) return {0, FORM_MATRIX};
    Word *a = ws_ptr(Rarg());
    if (!ws_is_block(Rarg()) || (ws_kind(a) != BK_SIMPLE && ws_kind(a) != BK_NESTED))
        err_raise(EN_DOMAIN, 0, 0, XREF_SRC, XREF_LINE_MODE);
    if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, XREF_SRC, XREF_LINE_RANK);
    if (ws_array_count(a) != 2) err_raise(EN_LENGTH, 0, 0, XREF_SRC, XREF_LINE_LENGTH);
    int mode = xref_small_item(a, 0, XREF_LINE_MODE), form = xref_small_item(a, 1, XREF_LINE_FORM);
    if (mode > 0 || mode < -3) err_raise(EN_DOMAIN, 0, 0, XREF_SRC, XREF_LINE_MODE);
    if (form > 1 || form < -1) err_raise(EN_DOMAIN, 0, 0, XREF_SRC, XREF_LINE_FORM);
    return {mode, form};
}

// The number of the heap block that starts at v, or −1 (a code, another heap, no block start).
Word xref_block_number(const XrefPicture &pic, Word v) {
    if (!ws_is_block(v)) return -1;
    Word *p = ws_ptr(v);
    if (p < ws_heap.start || p >= ws_heap.end) return -1;
    auto it = std::lower_bound(pic.starts.begin() + 1, pic.starts.end(), p);
    return it != pic.starts.end() && *it == p ? (Word)(it - pic.starts.begin()) : -1;
}

// The words block p shows in mode: the first is at *first.
Word shown_words(const Word *p, int mode, Word *first) {
    *first = 0;
    int k = ws_kind(p);
    switch (mode) {
    case -3: *first = 2; return 1;
    case -2: return 3;
    case -1: return k == BK_SIMPLE || k == BK_NESTED ? 3 + ws_rank(p) : 3;
    default: return k == BK_REGCTX ? REGISTER_FILE_WORDS : ws_block_words(p);
    }
}

struct SlotVisit {
    XrefPicture *pic;
    Word *block;   // the block being walked
    Word shown;    // where its words begin in pic->words
    Word count;    // how many it shows
    bool rewrite;  // mode 0: references become block numbers + ⎕IO
    Word io;
};

void visit_slot(Word *slot, void *ctx) {
    SlotVisit *v = static_cast<SlotVisit *>(ctx);
    Word c = xref_block_number(*v->pic, *slot);
    if (c < 0) return;
    v->pic->refs.push_back(c);
    Word at = slot - v->block;
    if (v->rewrite && at >= 0 && at < v->count) v->pic->words[v->shown + at] = c + v->io;
}

// Reads the register context and every used block into pic (process memory only).
void take_picture(XrefPicture &pic, XrefArgs args) {
    pic.starts.push_back(reinterpret_cast<Word *>(&reg_ctx));
    for (Word *p = ws_heap.start; p && p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0) pic.starts.push_back(p);
    Word n = (Word)pic.starts.size();
    // The picture's size, as a scratch heap of its own would need it.
    uint64_t total = 0, words = 0, shown = 0, term = 0;
    for (Word k = 0; k < n; k++) {
        Word first;
        shown += (uint64_t)shown_words(pic.starts[k], args.mode, &first);
    }
    bool over = __builtin_mul_overflow((uint64_t)n, (uint64_t)5, &words);
    if (args.form == FORM_MATRIX)
        over |= (uint64_t)n > UINT32_MAX || __builtin_mul_overflow((uint64_t)n, (uint64_t)n, &term);
    if (over) err_raise(EN_LIMIT, 0, 0, XREF_SRC, XREF_LINE_PRODUCT);
    if (__builtin_add_overflow(shown, words, &total) || __builtin_add_overflow(total, term / 64, &total) ||
        __builtin_add_overflow(total, (uint64_t)n + 1036, &total))
        err_raise(EN_LIMIT, 0, 0, XREF_SRC, XREF_LINE_SUM);
    try {
        pic.shown_at.reserve((size_t)n + 1);
        pic.refs_at.reserve((size_t)n + 1);
        pic.words.reserve((size_t)shown);
        SlotVisit v{&pic, nullptr, 0, 0, args.mode == 0, quad_io()};
        for (Word k = 0; k < n; k++) {
            Word *p = pic.starts[k];
            Word first;
            v.block = p;
            v.shown = (Word)pic.words.size();
            v.count = shown_words(p, args.mode, &first);
            pic.shown_at.push_back(v.shown);
            pic.words.insert(pic.words.end(), p + first, p + first + v.count);
            pic.refs_at.push_back((Word)pic.refs.size());
            Word holder = ws_word(p);
            KindWalkers[ws_kind(p)](visit_slot, &holder, 0, &v);
        }
        pic.shown_at.push_back((Word)pic.words.size());
        pic.refs_at.push_back((Word)pic.refs.size());
    } catch (const std::bad_alloc &) {
        err_raise(EN_LIMIT, 0, 0, XREF_SRC, XREF_LINE_MEMORY);
    }
}

// A new nested vector of n empty items, counted.
Word empty_nested(Word n) {
    Word *z = ws_alloc_array(ET_POINTER, 1, n);
    std::fill(ws_array_data(z), ws_array_data(z) + n, 0);
    return ws_word(z);
}

// The result in the heap: item 1 the blocks' words as Boolean matrices of 64 columns, item 2
// the references in the form asked for. The result is left in out.
void build_result(const XrefPicture &pic, XrefArgs args, LocalRoot *out) {
    Word n = (Word)pic.starts.size();
    out->value = empty_nested(2);
    Word shown = empty_nested(n);
    ws_array_data(ws_ptr(out->value))[0] = shown;  // the reference moves
    for (Word k = 0; k < n; k++) {
        Word rows = pic.shown_at[k + 1] - pic.shown_at[k];
        Word *m = ws_alloc_array(ET_BOOL, 2, rows * 64);
        m[3] = rows;
        m[4] = 64;
        // A Boolean row of 64 items is one word's eight bytes in memory order, each byte's
        // bits from the most significant down: the word's bytes as they are.
        memcpy(ws_array_data(m), pic.words.data() + pic.shown_at[k], (size_t)rows * 8);
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(out->value))[0]))[k] = ws_word(m);
    }
    Word refs = 0;
    if (args.form == FORM_MATRIX) {
        Word *m = ws_alloc_array(ET_BOOL, 2, n * n);
        m[3] = m[4] = n;
        uint8_t *bits = reinterpret_cast<uint8_t *>(ws_array_data(m));
        memset(bits, 0, (size_t)((n * n + 63) / 64) * 8);
        for (Word r = 0; r < n; r++)
            for (Word i = pic.refs_at[r]; i < pic.refs_at[r + 1]; i++) {
                uint64_t bit = (uint64_t)r * (uint64_t)n + (uint64_t)pic.refs[i];
                bits[bit / 8] |= (uint8_t)(0x80 >> (bit % 8));
            }
        refs = ws_word(m);
    } else if (args.form == FORM_LISTS) {
        ws_array_data(ws_ptr(out->value))[1] = empty_nested(n);
        bool wide = n > INT32_MAX;
        for (Word r = 0; r < n; r++) {
            Word count = pic.refs_at[r + 1] - pic.refs_at[r];
            Word *list = ws_alloc_array(wide ? ET_DOUBLE : ET_INT32, 1, count);
            for (Word i = 0; i < count; i++) {
                Word c = pic.refs[pic.refs_at[r] + i];
                if (wide) reinterpret_cast<double *>(ws_array_data(list))[i] = (double)c;
                else reinterpret_cast<int32_t *>(ws_array_data(list))[i] = (int32_t)c;
            }
            ws_array_data(ws_ptr(ws_array_data(ws_ptr(out->value))[1]))[r] = ws_word(list);
        }
        return;
    } else {
        refs = ns_null_object();
        ws_add_ref(refs);
    }
    ws_array_data(ws_ptr(out->value))[1] = refs;
}

}  // namespace

void xref_run() {
    XrefArgs args = parse_args();
    XrefPicture pic;
    take_picture(pic, args);
    LocalRoot result;
    roots_link(&result, 0);
    uint32_t en = err_guarded([&] { build_result(pic, args, &result); });
    if (en) err_raise(en, 0, 0, XREF_SRC, XREF_LINE_COPY);
    pi_reg_set(REG_RSLT, result.value);
    roots_unlink(&result);
}

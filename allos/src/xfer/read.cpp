// The reader of the transfer format.
//
// The same walk that wrote a value reads it: before each value the walk calls get_block, which
// reads one block into the walk's slot; the walk then descends into the new block's child words
// (items of a nested array, operands of a function node), which the following blocks fill, and
// calls get_finish once a value's children are complete.
//
// Every word comes through get_words with a conversion row: a 32-bit source is widened in
// place first (wsimage/widen.h), a source of the other byte order reversed after (memory/
// byteorder.h). Before anything is allocated the block's length is checked against what its
// type word and shape say it must be; element types without a value form (rational) are a
// later version (423); pointer arrays, unknown kinds and records are invalid input (429).
//
// Not read yet (invalid input): symbol entries, pointer lists, defined functions, records
// (namespaces, dfns, back references, space links), code blocks and raw data.
#include <cerrno>
#include <cstring>

#include "config.h"
#include "core/si.h"
#include "err.h"
#include "memory/byteorder.h"
#include "names/objmap.h"
#include "wsimage/widen.h"
#include "xfer/state.h"

namespace {

const int32_t LINE_AP_ERROR = 2, LINE_AP_KIND = 429;
const int MAX_RANK = 15;
const Word FN_NODE_WORDS = 6;

enum Row { ROW_WORDS = 0, ROW_LENGTH = 1, ROW_SHAPE = 7 };

bool is_block(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT; }
bool narrow() { return (xfer_state.flags & XF_NARROW) != 0; }
bool swapped() { return (xfer_state.flags & XF_SWAPPED) != 0; }

[[noreturn]] void by_routine(uint32_t number, int32_t detail) {
    xfer_state.error(number, detail);
    xfer_error_raise(number, detail);
}

// Invalid input (and a later version): the transfer's own blocks go first.
[[noreturn]] void fail(int32_t detail) {
    ws_free_deferred();
    objmap_clear();
    errno = EINVAL;
    by_routine(EN_DOMAIN, detail);
}
[[noreturn]] void fail_invalid() { fail(XD_INVALID); }

// ---- Words in ----

void get_bytes(void *p, Word bytes) {
    int64_t r = xfer_state.read(xfer_state.handle, p, bytes);
    if (r == bytes) return;
    by_routine(EN_DOMAIN, r == -1 ? XD_READ_FAILED : XD_READ_EOF);
}

Word stream_bytes(Word count) {
    Word bytes;
    if (count < 0 || __builtin_mul_overflow(count, narrow() ? (Word)4 : (Word)8, &bytes))
        by_routine(EN_LIMIT, XD_TOO_LARGE);
    return bytes;
}

// count words of rows 0, 1 and 7 (numbers): widened, then reversed. The destination has room
// for count 8-byte words.
void get_words(Word *p, Word count, Row row) {
    get_bytes(p, stream_bytes(count));
    if (narrow()) {
        if (row == ROW_LENGTH) ws_widen_one(nullptr, p, 1, xfer_state.flags);
        else ws_widen_run(nullptr, p, count, xfer_state.flags);
    }
    if (swapped()) swap_xfer_words(p, count);
}

// The type word (row 2): widened as a half-word field, then rebuilt from the other platform's
// bit fields. A kind without a rule there is invalid input.
Word get_type_word() {
    Word h = 0;
    get_bytes(&h, stream_bytes(1));
    if (narrow()) ws_widen_one_half(nullptr, &h, 1, xfer_state.flags);
    if (swapped()) {
        int status;
        h = swap_type_word(&h, 0, &status);
        if (status) fail_invalid();
    }
    return h;
}

// The largest block a stream may describe: the workspace's maximum size.
Word max_words() { return startup_maxws ? (Word)(startup_maxws / 8) : (Word)1 << 40; }

// The item count of a shape, or −1 when a word is negative or the product overflows.
Word shape_count(const Word *shape, int rank) {
    Word n = 1;
    for (int i = 0; i < rank; i++)
        if (shape[i] < 0 || __builtin_mul_overflow(n, shape[i], &n)) return -1;
    return n;
}

// The length an array block of this type, rank and count has in the stream's layout, or −1.
Word array_length(int type, int rank, Word count) {
    int b = ElementTypeInfoTable[type].log2_bits;
    if (narrow()) {
        if ((uint64_t)count > UINT32_MAX) return -1;
        int s = b - (type == ET_POINTER) - 5;
        Word data = s < 0 ? (count + ((Word)1 << -s) - 1) >> -s : count << s;
        return data + rank + 3 + (type == ET_POINTER && count == 0);
    }
    if (count > ((Word)1 << 56)) return -1;
    Word data = b >= 6 ? count << (b - 6) : (count + ((Word)1 << (6 - b)) - 1) >> (6 - b);
    return data + rank + 3 + (type == ET_POINTER && count == 0);
}

// The new block in the slot, releasing what was there.
void put_in_slot(Word *slot, Word *p) {
    slot_release(slot);
    *slot = ws_word(p);
}

// ---- Blocks ----

// Arrays: the shape, checked against L; the block allocated at its own size in this heap.
Word *read_array_head(Word *slot, Word length, Word type_word, int type) {
    int rank = (int)((type_word >> 4) & 15);
    Word shape[MAX_RANK];
    get_words(shape, rank, ROW_SHAPE);
    Word count = shape_count(shape, rank);
    if (count < 0 || array_length(type, rank, count) != length) fail_invalid();
    Word *p = ws_alloc_array(type, rank, count);
    memcpy(p + 3, shape, (size_t)rank * 8);
    put_in_slot(slot, p);
    return p;
}

// Classic characters become 16-bit characters through the translation table; inside a dfn's
// token data they are 8-bit characters, the same bytes.
void widen_classic(Word *slot, Word flags) {
    Word *p = ws_ptr(*slot);
    if (flags & XF_DFN_TOKENS) {
        p[2] = (p[2] & ~(Word)0xF00) | (Word)ET_CHAR8 << 8;
        return;
    }
    Word n = ws_array_count(p);
    Word *q = ws_alloc_array(ET_CHAR16, ws_rank(p), n);
    p = ws_ptr(*slot);
    memcpy(q + 3, p + 3, (size_t)ws_rank(p) * 8);
    const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(p));
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(q));
    for (Word i = 0; i < n; i++) d[i] = (char16_t)xfer_state.table->codes[s[i]];
    put_in_slot(slot, q);
}

void read_simple(Word *slot, Word length, Word type_word, Word flags) {
    int type = (int)((type_word >> 8) & 15);
    if (type == ET_RATIONAL || type >= ET_COUNT) fail(XD_LATER_VERSION);
    if (type == ET_POINTER) fail_invalid();
    Word *p = read_array_head(slot, length, type_word, type);
    Word *data = ws_array_data(p);
    Word room = ws_block_words(p) - 3 - ws_rank(p);
    Word bytes = narrow() ? (length - 3 - ws_rank(p)) * 4 : room * 8;
    if (room) data[room - 1] = 0;  // bits past the last item
    if (narrow()) memset(reinterpret_cast<char *>(data) + bytes, 0, (size_t)(room * 8 - bytes));
    get_bytes(data, bytes);
    p = ws_ptr(*slot);
    if (swapped()) swap_array_data(p);
    if (type == ET_CHARAV) widen_classic(slot, flags);
}

void read_fn_node(Word *slot, Word length, Word type_word) {
    if (length != FN_NODE_WORDS) fail_invalid();
    Word w[3];
    get_words(w, 3, ROW_WORDS);
    // Pointer words mean nothing here: the operands follow as values of their own.
    for (Word &v : w)
        if (!(v >= 0 && v < SMALL_CODE_LIMIT)) v = 0;
    // Codes the dispatcher takes for a system error, and functions bound to a space (whose
    // space does not travel), are refused.
    if ((w[1] >= 240 && w[1] <= 255 && !(w[1] >= 249 && w[1] <= 252)) || w[1] == 69) fail_invalid();
    Word *p = ws_alloc_words(FN_NODE_WORDS);
    p[1] = 1;
    p[2] = type_word & 0xFFFFFFFF;
    memcpy(p + 3, w, sizeof w);
    put_in_slot(slot, p);
}

// The version block: only ahead of the top value. Answers 1 when it carries the stop mark.
int read_version_block(Word depth, Word length, Word type_word) {
    if (depth != 0 || length > 28) fail_invalid();
    Word count;
    get_words(&count, 1, ROW_WORDS);
    if (count < 0 || count > 24) fail(XD_LATER_VERSION);
    Word w[24] = {};
    get_words(w, count, ROW_WORDS);
    Word version = w[0];
    int major = (int)((version >> 24) & 0xFF), minor = (int)((version >> 16) & 0xFF);
    if (count > 3 || length > count + 4 || (type_word & 0xF0000000) || major > 16 || (major == 16 && minor > 3))
        fail(XD_LATER_VERSION);
    return count >= 2 && (w[1] & 0x80000000);
}

Word get_block(Word *slot, Word depth, Word flags, Word) {
    for (;;) {
        Word length;
        get_words(&length, 1, ROW_LENGTH);
        if (length == 0) return flags;
        if (length < 3) {
            // Only APL error numbers: the control codes above them would end or unwind the
            // interpreter.
            if ((flags & XF_AP) && length < 0 && -length < (Word)EN_CONTROL_BASE)
                err_raise((uint32_t)-length, 0, 0, XFER_SOURCE, LINE_AP_ERROR);
            fail_invalid();
        }
        Word type_word = get_type_word();
        int kind = (int)(type_word & 15);
        if (length > max_words()) fail_invalid();
        if ((flags & XF_AP) && kind != BK_NESTED && kind != BK_SIMPLE)
            err_raise(EN_DOMAIN, XD_INVALID, 0, XFER_SOURCE, LINE_AP_KIND);
        switch (kind) {
        case BK_REGCTX:
            if (read_version_block(depth, length, type_word)) {
                slot_release(slot);
                xfer_state.status = 1;
                return 0;
            }
            continue;
        case BK_SIMPLE:
            read_simple(slot, length, type_word, flags);
            return flags;
        case BK_NESTED:
            read_array_head(slot, length, type_word, ET_POINTER);
            return flags;
        case BK_FNNODE:
            read_fn_node(slot, length, type_word);
            return flags;
        default:
            fail_invalid();
        }
    }
}

// After a value's children: a nested array has every item; a function node received from
// another layout or order drops the cached operand of the set primitives.
Word get_finish(Word *slot, Word, Word flags, Word) {
    if (!is_block(*slot)) return flags;
    Word *p = ws_ptr(*slot);
    if (ws_kind(p) == BK_NESTED) {
        Word n = ws_array_count(p);
        const Word *items = ws_array_data(p);
        for (Word i = 0; i < (n ? n : 1); i++)
            if (!is_block(items[i])) fail_invalid();
    } else if (ws_kind(p) == BK_FNNODE && (flags & 0x61C0000)) {
        fn_node_drop_cache(p);
    }
    return flags;
}

// Option bytes to flag bits, in the order the options are documented.
const struct {
    int byte;
    Word bit;
} OptionBits[] = {
    {0, XF_SWAPPED}, {2, XF_NARROW}, {1, XF_OPTION1}, {3, XF_CLASSIC},
    {4, XF_CLASSIC_SOURCE}, {5, XF_GUI_INCOMPAT}, {6, XF_AP},
};

}  // namespace

void fn_node_drop_cache(Word *node) {
    Word code = node[4];
    if (code == 281 || (code >= 287 && code <= 291)) slot_release(&node[5]);
}

int32_t xfer_read(Word *slot, int handle, XferReadFn read, XferErrorFn error, const XferOptions &options) {
    XferSaved saved;
    xfer_enter(saved);
    xfer_state.read = read;
    xfer_state.error = error;
    xfer_state.handle = handle;
    Word flags = XF_BASE;
    for (const auto &o : OptionBits)
        if (options.byte[o.byte]) flags |= o.bit;
    xfer_state.flags = flags;
    xfer_state.table = avu_stack(AVU_PUSH);
    trav_walk(get_block, get_finish, slot, flags, 0);
    avu_stack(AVU_POP);
    int32_t status = xfer_state.status;
    xfer_leave(saved);
    return status;
}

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
// Namespaces: an XferRef numbers the object that follows it (a namespace, behind its space link,
// or a namespace reference) or names one read before. A namespace read becomes the current space
// until its children are complete, so that its names are made in it; its symbol table arrives
// as a chain of entries that the walk links and rebalances. What may fill a slot is checked by
// the block that holds it (a table word takes entries only, an entry's value no entry…).
//
// Functions: a defined function's parts arrive by its own rule (nested reads into its words),
// a dfn as a record whose children the walk fills; their name lists are pointer lists of
// symbols and interned constants. Nothing received runs before its token data has passed the
// structural check (core/tokcheck.cpp) against its name list; what is derived from the rest
// (localisation template, compiled form, monitor counts, the owning space) is rebuilt here, not
// taken from the stream.
//
// From a 32-bit source the offsets a block keeps into itself or its code come lower by what
// the shorter headers there save: a token block's line table and links (12 bytes), a dfn's
// offset into its code (12 or 16) and its token line's links (16); each is moved back.
//
// A name's namespace that arrives as its record becomes the namespace's own reference, as
// names hold namespaces here.
//
// Not read (invalid input): records other than namespaces, their references, dfns, partners'
// wrappers and the transfer's own; localisation records outside a defined function or a
// closure; code blocks, which name native code a stream from outside must not choose.
//
// Routines: xfer_read; xfer_fail_invalid; xfer_trapped (a read under a local trap that puts the
// transfer state, ⎕AVU copies and frames back).
#include <cerrno>
#include <cstring>

#include "config.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/si.h"
#include "core/tokens/tokcheck.h"
#include "core/tokens/tokens.h"
#include "decimal/localtrap.h"
#include "err.h"
#include "memory/byteorder.h"
#include "core/nested/trav.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/walks/recreate.h"
#include "names/ns.h"
#include "names/objmap.h"
#include "names/symtab.h"
#include "sets/sets.h"
#include "structural/struct.h"
#include "wsimage/upgrade.h"
#include "wsimage/widen.h"
#include "xfer/state.h"

namespace {

const int32_t LINE_AP_ERROR = 2, LINE_AP_KIND = 429, LINE_NS_REF = 430, LINE_NS_SLOTS = 431;
const int32_t LINE_SYSVARS_NEWER = 3363, LINE_FN_VERSION = 433, LINE_FN_OLD = 434, LINE_TOKENS_LIMIT = 121;
const int NULL_NODE = 8;  // the interned constant ⎕NULL (RootTable slot 8)
const Word FN_NODE_WORDS = 6;

enum ReadRow { ROW_WORDS = 0, ROW_LENGTH = 1, ROW_SHAPE = 7 };

bool narrow() { return (xfer_state.flags & XF_NARROW) != 0; }
bool swapped() { return (xfer_state.flags & XF_SWAPPED) != 0; }

[[noreturn]] void read_by_routine(uint32_t number, int32_t detail) {
    xfer_state.error(number, detail);
    xfer_error_raise(number, detail);
}

// Invalid input (and a later version): the transfer's own blocks go first.
[[noreturn]] void read_fail(int32_t detail) {
    ws_free_deferred();
    objmap_clear();
    errno = EINVAL;
    read_by_routine(EN_DOMAIN, detail);
}
[[noreturn]] void fail_invalid() { xfer_fail_invalid(); }

// ---- Words in ----

void get_bytes(void *p, Word bytes) {
    int64_t r = xfer_state.read(xfer_state.handle, p, bytes);
    if (r == bytes) return;
    read_by_routine(EN_DOMAIN, r == -1 ? XD_READ_FAILED : XD_READ_EOF);
}

Word stream_bytes(Word count) {
    Word bytes;
    if (count < 0 || __builtin_mul_overflow(count, narrow() ? (Word)4 : (Word)8, &bytes))
        read_by_routine(EN_LIMIT, XD_TOO_LARGE);
    return bytes;
}

// count words of rows 0, 1 and 7 (numbers): widened, then reversed. The destination has room
// for count 8-byte words.
void get_words(Word *p, Word count, ReadRow row) {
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

// The length an array block of this type, rank and count has in the 64-bit layout, or −1.
Word wide_length(int type, int rank, Word count) {
    int b = ElementTypeInfoTable[type].log2_bits;
    if (count > ((Word)1 << 56)) return -1;
    Word data = b >= 6 ? count << (b - 6) : (count + ((Word)1 << (6 - b)) - 1) >> (6 - b);
    return data + rank + 3 + (type == ET_POINTER && count == 0);
}

// The length an array block of this type, rank and count has in the stream's layout, or −1.
Word array_length(int type, int rank, Word count) {
    if (!narrow()) return wide_length(type, rank, count);
    if ((uint64_t)count > UINT32_MAX) return -1;
    int s = ElementTypeInfoTable[type].log2_bits - (type == ET_POINTER) - 5;
    Word data = s < 0 ? (count + ((Word)1 << -s) - 1) >> -s : count << s;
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
    Word shape[STRUCT_MAX_RANK];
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
    if (type == ET_RATIONAL || type >= ET_COUNT) read_fail(XD_LATER_VERSION);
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
    // NaN and infinity are no APL numbers (an auxiliary processor's stream has its own check).
    if (!(flags & XF_AP) && !pk_floats_finite(p)) fail_invalid();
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

// ---- System variables of a received namespace ----

bool read_is_char_type(int t) { return t == ET_CHARAV || t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32; }

// A simple numeric scalar's value as a whole number, or −1 when it is none.
int64_t small_whole(const Word *p) {
    if (ws_kind(p) != BK_SIMPLE || ws_rank(p) != 0) return -1;
    const void *d = ws_array_data(const_cast<Word *>(p));
    switch (ws_elem_type(p)) {
    case ET_BOOL: return (*static_cast<const uint8_t *>(d) & 0x80) ? 1 : 0;
    case ET_INT8: return *static_cast<const int8_t *>(d);
    case ET_INT16: return *static_cast<const int16_t *>(d);
    case ET_INT32: return *static_cast<const int32_t *>(d);
    case ET_INT64: return *static_cast<const int64_t *>(d);
    case ET_DOUBLE: {
        double x = *static_cast<const double *>(d);
        return x >= 0 && x < 1e9 && x == (double)(int64_t)x ? (int64_t)x : -1;
    }
    default: return -1;
    }
}

// The ranges of the system variables that other code indexes or dispatches by.
bool sysvar_in_range(int i, const Word *p) {
    int64_t v = small_whole(p);
    switch (i) {
    case SVB_IO: case SVB_DIV: return v == 0 || v == 1;
    case SVB_ML: case SVB_WX: return v >= 0 && v <= 3;
    case SVB_PP: return v >= 1 && v <= 34;
    case SVB_FR: return v == 645 || v == 1287;
    default: return true;
    }
}

// The system variables of a received namespace, held against the current space's: no more of
// them than this interpreter has (NONCE ERROR), each of the same kind, rank and class (numbers
// or characters) and, for the variables that select code, in range; the ones an older sender
// did not have are taken from the current space, as is the whole block when none came.
void check_sysvars(Word *slot) {
    Word cur = root_slot(RT_SYSVARS);
    if (!ws_is_block(cur) || ws_array_count(ws_ptr(cur)) != SVB_ITEMS) return;
    Word *rec = ws_ptr(*slot);
    Word v = rec[NS_SYSVARS];
    if (!ws_is_block(v)) {
        ws_add_ref(cur);
        rec[NS_SYSVARS] = cur;
        return;
    }
    Word *b = ws_ptr(v);
    Word n = ws_array_count(b);
    if (ws_rank(b) != 1) fail_invalid();
    if (n > SVB_ITEMS) err_raise(EN_NONCE, 0, 0, "load", LINE_SYSVARS_NEWER);
    for (Word i = 0; i < n; i++) {
        Word xv = ws_array_data(b)[i], cv = ws_array_data(ws_ptr(cur))[i];
        if (!ws_is_block(xv)) continue;  // unset
        Word *x = ws_ptr(xv), *c = ws_is_block(cv) ? ws_ptr(cv) : x;
        bool same = ws_kind(x) == ws_kind(c) && ws_rank(x) == ws_rank(c) &&
                    (ws_kind(x) != BK_SIMPLE || read_is_char_type(ws_elem_type(x)) == read_is_char_type(ws_elem_type(c))) &&
                    (i != SVB_AVU || ws_array_count(x) == ws_array_count(c));
        if (!same || !sysvar_in_range((int)i, x)) fail_invalid();
    }
    if (n == SVB_ITEMS) return;
    Word *w = ws_alloc_array(ET_POINTER, 1, SVB_ITEMS);
    b = ws_ptr(ws_ptr(*slot)[NS_SYSVARS]);
    Word *from = ws_ptr(root_slot(RT_SYSVARS));
    for (Word i = 0; i < SVB_ITEMS; i++) {
        Word item = i < n ? ws_array_data(b)[i] : ws_array_data(from)[i];
        ws_add_ref(item);
        ws_array_data(w)[i] = item;
    }
    rec = ws_ptr(*slot);
    Word old = rec[NS_SYSVARS];
    rec[NS_SYSVARS] = ws_word(w);
    slot_release(&old);
}

// ---- Where a block goes ----

const Word XFER_REF_SUBTYPE = 0x0D, SPACE_LINK_SUBTYPE = 0x50, EXTERNAL_SUBTYPE = 0x25;
const Word READ_NS_OO_FLAGS = 0x30008;
// Flags of a received namespace that describe the sender's heap, not the namespace.
const Word NS_LOCAL_FLAGS = NSF_ROOT | NSF_TOP | NSF_WEAK | NSF_DESTRUCTOR | NSF_QUEUED | 0x600;

enum Role {
    ROLE_VALUE, ROLE_TABLE, ROLE_LINK, ROLE_SYSVARS, ROLE_NS_NAME, ROLE_NS_DISPLAY, ROLE_NS_NONE,
    ROLE_EMPTY,      // a word that a value never fills (the running state of a dfn frame)
    ROLE_LIST_ITEM,  // an item of a name list: a symbol or an interned constant
    ROLE_NAME_LIST,  // a function's name list: a pointer list
    ROLE_CODE,       // a function's token block
    ROLE_DFN_CODE,   // a dfn's token data: a token block or a line
    ROLE_TEXT,       // a simple array (a user's name, a dfn's offset list)
    ROLE_SYMBOL,     // a symbol (a template's name, a dfn's own name)
    ROLE_TEMPLATE,   // a localisation template
    ROLE_CAPTURE,    // a closure's capture list: triples
    ROLE_DISCARD,    // derived data, dropped after reading: raw or simple
    ROLE_CONSTANT,   // an interned constant's array
};
// The role of a value at depth 0 of a walk: the top value's, or what the block reading a
// nested value asks of it.
Role top_role = ROLE_VALUE;

bool is_space(const Word *p) { return ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == NS_RECORD_TYPE; }

bool read_is_dfn(const Word *p) { return ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == DFN_TYPE; }
bool is_template(const Word *p) { return ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == 0x4005; }
// A record that carries a namespace (word 3) and its GUI object (word 5) from a partner.
const Word WRAPPER_TYPE = 0x50A5, WRAPPER_SUBTYPE = 0x0A, NS_VARIANT_SUBTYPE = 0x8B;
bool is_wrapper(const Word *p) { return ws_kind(p) == BK_RECORD && (p[2] & 0xFFFF) == WRAPPER_TYPE; }

// The role of a dfn's word w.
Role dfn_word_role(Word w) {
    switch (w) {
    case DFN_LINE: return ROLE_DFN_CODE;
    case DFN_NAMES: return ROLE_NAME_LIST;
    case DFN_ALPHA: case DFN_OMEGA: case DFN_AA: case DFN_WW: return ROLE_VALUE;
    case DFN_NAME: return ROLE_SYMBOL;
    case DFN_AUTHOR: case DFN_OFFSETS: return ROLE_TEXT;
    default: return ROLE_EMPTY;
    }
}

Role slot_role(Word depth) {
    if (depth == 0) return top_role;
    Word w = 0;
    Word *p = xfer_walk_parent(&w);
    if (!p) return ROLE_VALUE;
    if (ws_kind(p) == BK_SYMBOL) return w == SYM_LEFT ? ROLE_LINK : ROLE_VALUE;
    if (read_is_dfn(p)) return dfn_word_role(w);
    if (is_template(p)) return (w - LOCALS_FIRST_TRIPLE) % 3 == LOCT_SYMBOL ? ROLE_SYMBOL : ROLE_VALUE;
    if (ws_kind(p) == BK_FNNODE && p[4] == DFN_CLOSURE_CODE && w == 5) return ROLE_CAPTURE;
    if (is_wrapper(p)) return w == 3 ? ROLE_VALUE : ROLE_EMPTY;
    if (!is_space(p)) return ROLE_VALUE;
    switch (w) {
    case NS_TABLE: return ROLE_TABLE;
    case NS_SYSVARS: return ROLE_SYSVARS;
    case NS_NAME: return ROLE_NS_NAME;
    case NS_DISPLAY: return ROLE_NS_DISPLAY;
    default: return ROLE_NS_NONE;
    }
}

// Whether a block of this kind (a localisation template: triples) may fill the slot the walk
// is at.
void check_role(int kind, bool triples, Word depth) {
    Role r = slot_role(depth);
    bool ok;
    switch (r) {
    case ROLE_TABLE: case ROLE_LINK: case ROLE_NS_NAME: case ROLE_SYMBOL: case ROLE_LIST_ITEM:
        ok = kind == BK_SYMBOL;
        break;
    case ROLE_SYSVARS: ok = kind == BK_NESTED; break;
    case ROLE_NS_DISPLAY: case ROLE_CONSTANT: ok = kind == BK_NESTED || kind == BK_SIMPLE; break;
    case ROLE_NS_NONE: case ROLE_EMPTY: ok = false; break;
    case ROLE_NAME_LIST: ok = kind == BK_PTRLIST; break;
    case ROLE_CODE: ok = kind == BK_RAW; break;
    case ROLE_DFN_CODE: case ROLE_DISCARD: ok = kind == BK_RAW || kind == BK_SIMPLE; break;
    case ROLE_TEXT: ok = kind == BK_SIMPLE; break;
    case ROLE_TEMPLATE: case ROLE_CAPTURE: ok = triples; break;
    default: ok = kind != BK_SYMBOL && kind != BK_PTRLIST && kind != BK_RAW && !triples; break;
    }
    if (!ok) fail_invalid();
}

// ---- Names ----

// The current space's own reference (counted into *to), or 0.
void own_ref_into(Word *to) {
    Word *ns = ns_current();
    *to = ns ? ns[NS_OWN_REF] : 0;
    ws_add_ref(*to);
}

// A symbol entry: its name is read into a character vector that stands in the slot (so that a
// failure leaves it releasable), checked to end inside its block, made 16-bit, and then turned
// into a table's head, a detached entry of the table being read, a system name or the entry of
// that name in the current space.
Word read_interned(Word *slot, Word flags);

Word read_name(Word *slot, Word length, Word h, Word flags, Word depth) {
    if (length == 3) {
        if (slot_role(depth) != ROLE_LIST_ITEM) fail_invalid();
        return read_interned(slot, flags);
    }
    if (length < 4) fail_invalid();
    bool wide = (h & SYMF_WIDE) != 0;
    Word words = length - 3, bytes = stream_bytes(words);
    Word *t = ws_alloc_array(ET_CHAR8, 1, bytes);
    put_in_slot(slot, t);
    uint8_t *raw = reinterpret_cast<uint8_t *>(ws_array_data(t));
    get_bytes(raw, bytes);
    t = ws_ptr(*slot);
    raw = reinterpret_cast<uint8_t *>(ws_array_data(t));
    Word n = 0;
    if (wide) {
        char16_t *c = reinterpret_cast<char16_t *>(raw);
        if (swapped())
            for (Word i = 0; i < bytes / 2; i++) c[i] = (char16_t)__builtin_bswap16(c[i]);
        while (2 * n < bytes && c[n]) n++;
        if (2 * n >= bytes) fail_invalid();
    } else {
        while (n < bytes && raw[n]) n++;
        if (n >= bytes) fail_invalid();
    }
    if (n == 0) fail_invalid();
    bool head = n == 1 && (wide ? reinterpret_cast<char16_t *>(raw)[0] == 0xFFFF : raw[0] == 0xFF);
    bool in_table = (flags & TRAV_SYMBOLS) != 0;
    Role role = slot_role(depth);
    if (head != (role == ROLE_TABLE) || in_table != (role == ROLE_TABLE || role == ROLE_LINK)) fail_invalid();

    // The name as 16-bit characters: an 8-bit name is classic, through the translation table.
    Word *name = ws_alloc_array(ET_CHAR16, 1, n);
    t = ws_ptr(*slot);
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(name));
    for (Word i = 0; i < n; i++)
        d[i] = wide ? reinterpret_cast<char16_t *>(ws_array_data(t))[i]
                    : (char16_t)xfer_state.table->codes[reinterpret_cast<uint8_t *>(ws_array_data(t))[i]];
    put_in_slot(slot, name);
    for (Word i = 0; i < n; i++)
        if (d[i] == 0 && !head) fail_invalid();  // a classic position without a character
    // Noted for the caller, not passed to the walk (bit 28 asks it to sort tables).
    if (!wide && in_table && !head) xfer_state.flags |= XF_NAME8;

    Word *e;
    if (head || in_table) {
        Word size = 7 + (2 * (n + 1) + 7) / 8;
        // The walk puts the entry into a frame of its own next, where the workspace check
        // knows that its value comes later: room for both is held first, so that nothing moves
        // or is checked while the entry is only in the walk's slot.
        ws_reserve_next(size + TRAV_FRAME_WORDS);
        e = ws_alloc_words(size);
        memset(e + 3, 0, (size_t)(size - 3) * 8);
        name = ws_ptr(*slot);
        memcpy(e + 7, ws_array_data(name), (size_t)n * 2);
        e[1] = 1;
        if (head) {
            reinterpret_cast<char16_t *>(e + 7)[0] = 0xFFFF;  // an 8-bit head's 0xFF too
            e[2] = BK_SYMBOL | SYMF_WIDE | SYMF_OWNED;
        } else {
            int c = (int)((h >> 12) & 15);
            if (c != NC_UNDEFINED && c != NC_VARIABLE && c != NC_FUNCTION && c != NC_OPERATOR &&
                c != NC_NAMESPACE && c != NC_NAMESPACE_MARKED) {
                            ws_free_block(e);
                fail_invalid();
            }
            e[2] = BK_SYMBOL | (h & (SYMF_CLASS | SYMF_ATTR28 | SYMF_ATTR30)) | SYMF_WIDE | SYMF_OWNED | SYMF_THREAD;
        }
        own_ref_into(&e[SYM_OWNER]);
    } else if (d = reinterpret_cast<char16_t *>(ws_array_data(ws_ptr(*slot))), d[0] == 0x2395) {
        Word list = root_slot(RT_SYSNAMES);
        Word index = (h & SYMF_SYSCODE) >> 4;
        if (!ws_is_block(list) || index >= (Word)((ws_ptr(list)[2] >> 4) & 0xFFF)) fail_invalid();
        e = ws_ptr(ws_ptr(list)[3 + index]);
        if (!e || ws_kind(e) != BK_SYMBOL) fail_invalid();
        e[1]++;
    } else {
        e = sym_lookup(d, (size_t)n, ET_CHAR16, sym_insert, *slot);
        if (!e) fail_invalid();
        e[2] = (e[2] | SYMF_ATTR30) & ~SYMF_ATTR28;
        e[1]++;
    }
    put_in_slot(slot, e);
    return flags;
}

// After an entry of a received table: its name class agrees with its value.
void check_entry(Word *e) {
    int c = sym_class(e), vc = value_name_class(e[SYM_VALUE]);
    bool ok = c == NC_UNDEFINED                                ? e[SYM_VALUE] == 0
              : c == NC_FUNCTION || c == NC_OPERATOR           ? vc == NC_FUNCTION || vc == NC_OPERATOR
                                                               : vc == NC_VARIABLE || vc == NC_NAMESPACE || vc == NC_NAMESPACE_MARKED;
    if (!ok) fail_invalid();
}

// ---- Records of family 5 ----

// Record words read in the stream's layout (row 0).
Word get_word() {
    Word w;
    get_words(&w, 1, ROW_WORDS);
    return w;
}

// A 32-bit −1 arrives zero-extended from a stream in this byte order.
bool is_minus_one(Word w) { return w == -1 || w == (Word)UINT32_MAX; }

// The identity-map entry of the object numbered n, or null.
Word *numbered(Word n) { return objmap_entry_by_order(n); }

// A back reference: the object d places before the newest, counted into the slot. A namespace
// is made current for its children's post-pass, as if it had been read here.
Word read_back_reference(Word *slot, Word d) {
    Word *e = objmap_entry_back(is_minus_one(d) ? 0 : d);
    if (d < -1 || !e) fail_invalid();
    Word v = e[OBJ_COUNTERPART];
    ws_add_ref(v);
    slot_release(slot);
    *slot = v;
    if (is_space(ws_ptr(v))) {
        ns_push_frame();
        ns_set_current(v);
    }
    return 0;
}

// An object after an XferRef of d = 0: it takes the next number; its counterpart is what the
// builder leaves in the slot.
Word builder_number;  // the namespace's number (the map's allocation may move blocks)
void take_own_ref(Word *slot) {
    Word r = ws_ptr(objmap_entry_by_order(builder_number)[OBJ_COUNTERPART])[NS_OWN_REF];
    ws_add_ref(r);
    slot_release(slot);
    *slot = r;
}

// A namespace reference: the namespace it names must have been read before it; what arrives in
// the slot is that namespace's own reference.
void read_ns_ref(Word *slot, Word length) {
    if (length != 6) fail_invalid();
    Word w[2];
    get_words(w, 2, ROW_WORDS);
    if (w[0] != 0) fail_invalid();
    Word *e = numbered(w[1]);
    if (!e) err_raise(EN_NONCE, 0, 0, XFER_SOURCE, LINE_NS_REF);
    Word *ns = ws_ptr(e[OBJ_COUNTERPART]);
    if (!is_space(ns) || !ws_is_block(ns[NS_OWN_REF])) fail_invalid();
    Word *r = frame_new(NS_REF_SUBTYPE, 0, 0);  // stands for the sender's reference in the map
    put_in_slot(slot, r);
    builder_number = w[1];
    objmap_register(take_own_ref, slot);
}

// A record with an external part: its slot count and tail, then the part re-created by the
// routine its index selects (none is known yet: invalid input) before any slot is filled.
void read_external(Word *slot, Word length) {
    Word c = get_word();
    if (c < 0 || c + 6 > length) fail_invalid();
    Word *r = ws_alloc_words(length);
    memset(r + 3, 0, (size_t)(length - 3) * 8);
    r[1] = 1;
    r[2] = EXTERNAL_RECORD_TYPE;
    r[4] = c;
    put_in_slot(slot, r);
    Word tail = length - c - 5, buffer[15];
    for (Word at = c + 5; tail > 0;) {
        Word n = tail < 15 ? tail : 15;
        get_words(buffer, n, ROW_WORDS);
        memcpy(ws_ptr(*slot) + at, buffer, (size_t)n * 8);
        at += n;
        tail -= n;
    }
    if (!rec_recreate_external(ws_ptr(*slot))) fail_invalid();
    objmap_register(nullptr, slot);
}

// A partner's wrapper of a namespace (word 3) and its GUI object (word 5), numbered: its slot
// count and tail, which this interpreter has no use for (at most 8 slots and 15 tail words).
// GUI objects do not travel here: its slots must come empty.
void read_wrapper(Word *slot, Word length) {
    Word c = get_word();
    if (c < 1 || c > 8 || length < c + 5 || length > c + 20) fail_invalid();
    Word *r = frame_new(WRAPPER_SUBTYPE, c, c);
    put_in_slot(slot, r);
    Word tail[15];
    get_words(tail, length - c - 5, ROW_WORDS);
    objmap_register(nullptr, slot);
}

// After a wrapper's children: the namespace takes its place, in the slot and in the identity
// map. At the top, or held by a variable or a nested array, the namespace is special and a
// child of the root.
void finish_wrapper(Word *slot, Word depth) {
    Word v = ws_ptr(*slot)[3];
    if (!ws_is_block(v) || !is_space(ws_ptr(v))) fail_invalid();
    objmap_set(*slot, v);
    ws_add_ref(v);
    slot_release(slot);
    *slot = v;
    Word w = 0;
    Word *holder = depth ? xfer_walk_parent(&w) : nullptr;
    bool special = !holder || ws_kind(holder) == BK_NESTED || (ws_kind(holder) == BK_SYMBOL && sym_class(holder) == NC_VARIABLE);
    if (!special) return;
    Word *ns = ws_ptr(v), *root = ns_space_of(root_slot(RT_ROOT_SPACE));
    ns[NS_FLAGS] |= NSF_SPECIAL;
    if (!root || root == ns || !ws_is_block(root[NS_OWN_REF])) return;
    ws_add_ref(root[NS_OWN_REF]);
    Word old = ns[NS_PARENT];
    ns[NS_PARENT] = root[NS_OWN_REF];
    slot_release(&old);
}

// A closure: a dfn and its capture list, whose names are names (a system variable's value
// would go into its cell unchecked: refused).
void check_closure(Word *node) {
    Word *d = ws_is_block(node[3]) ? ws_ptr(node[3]) : nullptr;
    Word *c = ws_is_block(node[5]) ? ws_ptr(node[5]) : nullptr;
    if (!d || !read_is_dfn(d) || !c || !is_template(c) || c[4] < 1) fail_invalid();
    for (Word i = 0; i < c[4]; i++) {
        const Word *t = c + LOCALS_FIRST_TRIPLE + 3 * i;
        if (!ws_is_block(t[LOCT_SYMBOL]) || (t[LOCT_STATE] & LOCS_CLASS) == NC_SYSTEM) fail_invalid();
    }
}

// An XferSpaceLink: kept on the deferred list for the linking after the walk.
void read_space_link(Word length) {
    if (length != 8) fail_invalid();
    Word w[4];
    get_words(w, 4, ROW_WORDS);
    if (w[0] != 0) fail_invalid();
    Word *b = ws_alloc_words(8);
    b[1] = 1;
    b[2] = 0x5505;
    b[3] = root_slot(RT_DEFERRED_RELEASE);
    memcpy(b + 4, w, sizeof w);
    root_slot(RT_DEFERRED_RELEASE) = ws_word(b);
}

// A namespace: its slot count and flags word; a new 14-word record with its own reference,
// numbered, then made the current space for the names below it.
Word read_namespace(Word *slot, Word length, Word flags) {
    Word c = get_word();
    if (c > 8) err_raise(EN_NONCE, 0, 0, XFER_SOURCE, LINE_NS_SLOTS);
    if (c < 4) err_raise(EN_NONCE, 0, 0, XFER_SOURCE, LINE_NS_SLOTS);
    if (length - c - 5 != 1) fail_invalid();
    Word ns_flags = get_word();
    if (ns_flags & READ_NS_OO_FLAGS) fail_invalid();
    Word *rec = frame_new(NS_RECORD_SUBTYPE, NS_RECORD_WORDS - 5, c);
    rec[NS_FLAGS] = ns_flags & 0xFFFFFFFF & ~NS_LOCAL_FLAGS;
    put_in_slot(slot, rec);
    Word *ref = frame_new(NS_REF_SUBTYPE, 0, 0);
    rec = ws_ptr(*slot);
    ref[NSREF_TARGET] = *slot;
    rec[1]++;
    rec[NS_OWN_REF] = ws_word(ref);
    objmap_register(nullptr, slot);
    ns_push_frame();
    ns_set_current(*slot);
    return flags;
}

// After a namespace's children, in this order: its slot count made 8, its frame popped, the
// null object put in its place, its parent, its system variables.
Word finish_namespace(Word *slot, Word flags) {
    if (flags == 0) {  // reached again through a back reference: only its frame
        ns_pop_frame();
        return flags;
    }
    Word *rec = ws_ptr(*slot);
    if (rec[4] < 8) {
        rec[4] = 8;
        rec[NS_FLAGS] &= 0xF0FF1FFF;
    }
    ns_pop_frame();
    rec = ws_ptr(*slot);
    Word *table = ws_is_block(rec[NS_TABLE]) ? ws_ptr(rec[NS_TABLE]) : nullptr;
    if (!table || !sym_is_root(table)) fail_invalid();
    if (rec[NS_FLAGS] & NSF_NULL) {
        Word list = root_slot(INTERN_CONST_SLOT);
        Word node = ws_is_block(list) && ((ws_ptr(list)[2] >> 4) & 0xFFF) > NULL_NODE ? ws_ptr(list)[3 + NULL_NODE] : 0;
        Word null = ws_is_block(node) ? ws_ptr(node)[5] : 0;
        if (!ws_is_block(null)) fail_invalid();
        objmap_set(*slot, null);
        ws_add_ref(null);
        slot_release(slot);
        *slot = null;
        return flags;
    }
    if (!ws_is_block(rec[NS_PARENT])) {
        Word *parent = (rec[NS_FLAGS] & NSF_SPECIAL) ? ns_space_of(root_slot(RT_ROOT_SPACE)) : ns_current();
        if (parent && ns_is_within(ws_word(parent), *slot)) parent = ns_space_of(root_slot(RT_ROOT_SPACE));
        if (parent && parent != rec) {
            ws_add_ref(parent[NS_OWN_REF]);
            rec[NS_PARENT] = parent[NS_OWN_REF];
        }
    }
    check_sysvars(slot);
    return flags;
}

// A name holds a namespace by its reference: a namespace that arrives as a name's value (the
// sender's child, written in place of its reference) gives way to its own reference there. The
// null object stays as it is.
void name_takes_reference(Word *slot, Word depth) {
    Word w = 0;
    Word *e = depth ? xfer_walk_parent(&w) : nullptr;
    if (!e || ws_kind(e) != BK_SYMBOL || w != SYM_VALUE) return;
    Word *ns = ws_ptr(*slot);
    if (!is_space(ns) || (ns[NS_FLAGS] & NSF_NULL) || !ws_is_block(ns[NS_OWN_REF])) return;
    Word r = ns[NS_OWN_REF];
    ws_add_ref(r);
    slot_release(slot);
    *slot = r;
}

// After the walk: the parents that the space links name.
void link_spaces() {
    for (Word v = root_slot(RT_DEFERRED_RELEASE); v; v = ws_ptr(v)[3]) {
        Word *b = ws_ptr(v);
        if ((b[2] & 0xFFFF) != 0x5505) continue;
        Word *e = numbered(b[5]);
        if (!e || e[OBJ_OBJECT] != e[OBJ_COUNTERPART] || !is_space(ws_ptr(e[OBJ_OBJECT]))) fail_invalid();
        Word *ns = ws_ptr(e[OBJ_OBJECT]);
        Word *parent;
        if (b[6] == -1 || (b[6] == (Word)UINT32_MAX && narrow())) {
            parent = ns_current();
        } else {
            Word *pe = numbered(b[6]);
            parent = pe ? ns_space_of(pe[OBJ_COUNTERPART]) : nullptr;
            if (!parent) fail_invalid();
        }
        if (!parent || parent == ns || ns_is_within(ws_word(parent), ws_word(ns)) || !ws_is_block(parent[NS_OWN_REF]))
            continue;
        ws_add_ref(parent[NS_OWN_REF]);
        Word old = ns[NS_PARENT];
        ns[NS_PARENT] = parent[NS_OWN_REF];
        slot_release(&old);
    }
}

// ---- Functions ----

Word get_block(Word *slot, Word depth, Word flags, Word);
Word get_finish(Word *slot, Word depth, Word flags, Word);

// Reads one complete value, which must suit the role, into word w of the block in the slot
// (a walk of its own, whose blocks follow in the stream).
void read_into(Word *slot, Word w, Role role, Word flags) {
    LocalRoot scratch;
    roots_link(&scratch, 0);
    Role outer = top_role;
    top_role = role;
    trav_walk(get_block, get_finish, &scratch.value, flags & ~TRAV_SYMBOLS, 0);
    top_role = outer;
    roots_unlink(&scratch);
    ws_ptr(*slot)[w] = scratch.value;
}

// An interned constant: its array, then the tree's node for it in the slot.
Word read_interned(Word *slot, Word flags) {
    Word *holder = ws_alloc_words(4);  // stands in the slot while the array is read
    memset(holder + 3, 0, 8);
    holder[1] = 1;
    holder[2] = BK_PTRLIST | 1 << 4;
    put_in_slot(slot, holder);
    read_into(slot, 3, ROLE_CONSTANT, flags);
    Word array = ws_ptr(*slot)[3];
    if (!ws_is_block(array)) fail_invalid();
    Word *node = array_tree_lookup(INTERN_INSERT, ws_ptr(array));
    if (!node) fail_invalid();
    node[1]++;
    put_in_slot(slot, node);
    return flags;
}

// A pointer list (a name list): count + 3 words, the items read last first.
Word read_pointer_list(Word *slot, Word length, Word h, Word flags) {
    Word n = (h >> 4) & 0xFFF;
    if (length != n + 3) fail_invalid();
    Word *p = ws_alloc_words(length);
    memset(p + 3, 0, (size_t)n * 8);
    p[1] = 1;
    p[2] = BK_PTRLIST | n << 4;
    put_in_slot(slot, p);
    for (Word i = n; i >= 1; i--) read_into(slot, i + 2, ROLE_LIST_ITEM, flags);
    return flags;
}

// A token block from a 32-bit source: its line table and links 12 bytes higher, as its header
// is here (the last line may end at 0xFFF3 at most: LIMIT ERROR). The links move only over a
// table that lies inside the block and tokens that lie inside their lines; the rest of the
// check comes where the block is used.
void fix_tokens(Word *p) {
    Word lines = fn_line_count(p), words = ws_block_words(p);
    if (!lines) return;
    if (FN_BODY_TABLE_BYTE + 4 * lines > words * 8) fail_invalid();
    if (fn_line_end(p, lines - 1) > 0xFFF3) err_raise(EN_LIMIT, 0, 0, XFER_SOURCE, LINE_TOKENS_LIMIT);
    for (Word i = 0; i < lines; i++) fn_set_line_entry(p, i, fn_line_entry(p, i) + (12u << 16));
    uint8_t *b = fn_body_bytes(p);
    if (!tok_line_table_ok(p, words) ||
        !tokens_relocate_within(b + FN_BODY_TABLE_BYTE + 4 * lines, b + fn_line_end(p, lines - 1), 12,
                                (p[2] & FNB_PREFIX) ? 1 : 0))
        fail_invalid();
}

// Raw data (a token block or monitor counts): the words as they stand; the line table's
// 32-bit entries turned round from the other byte order. From a 32-bit source the bytes go
// after this heap's longer header, in a block of the words they need. Checked where it is used.
Word read_raw(Word *slot, Word length, Word h, Word flags) {
    if (length < 4) fail_invalid();
    Word bytes = stream_bytes(length - 3), words = 3 + (bytes + 7) / 8;
    Word *p = ws_alloc_words(words);
    memset(p + 3, 0, (size_t)(words - 3) * 8);
    p[1] = 1;
    p[2] = h & 0xFFFFFF;
    put_in_slot(slot, p);
    get_bytes(p + 3, bytes);
    p = ws_ptr(*slot);
    if (swapped()) {
        Word lines = fn_line_count(p);
        uint8_t *b = reinterpret_cast<uint8_t *>(p);
        for (Word i = 0; i < lines && FN_BODY_TABLE_BYTE + 4 * (i + 1) <= words * 8; i++) {
            uint32_t e;
            memcpy(&e, b + FN_BODY_TABLE_BYTE + 4 * i, 4);
            e = __builtin_bswap32(e);
            memcpy(b + FN_BODY_TABLE_BYTE + 4 * i, &e, 4);
        }
    }
    if (narrow()) fix_tokens(p);
    return flags;
}

// A localisation template or a closure's capture list: its triple count, then each triple's
// third word (a template's role, a capture's former class and marks), last first; the walk
// fills the symbols and values. A template is rebuilt by the function that holds it.
Word read_triples(Word *slot, Word length, Word h, Word flags, Word depth) {
    bool capture = slot_role(depth) == ROLE_CAPTURE;
    if ((h & 0xFFFFFFFF) != 0x4005) fail_invalid();
    Word n = get_word();
    if (n < 0 || n > length || length != LOCALS_FIRST_TRIPLE + 3 * n) fail_invalid();
    Word *p = ws_alloc_words(length);
    memset(p + 3, 0, (size_t)(length - 3) * 8);
    p[1] = 1;
    p[2] = 0x4005;
    p[4] = n;
    put_in_slot(slot, p);
    for (Word i = n; i >= 1; i--) {
        Word role = get_word();
        if (capture) role &= 0xFFFFFFFF;  // bit 31 arrives sign-extended from the other order
        if (capture ? (role & ~(LOCS_CLASS | LOCS_SHADOWED | LOCS_ATTR30)) != 0 : role < 0 || role > LR_SYSVAR)
            fail_invalid();
        ws_ptr(*slot)[4 + 3 * i] = role;
    }
    return flags;
}

// A defined function, by its layout version (type-word bits 28-31): the parts that version
// has, read into a 12-word block of the current version.
Word read_defined_function(Word *slot, Word length, Word h, Word flags) {
    h &= 0xFFFFFFFF;
    int v = (int)(h >> 28);
    if (v >= 5 || (v <= 1 && length <= 6)) {
        slot_release(slot);
        if (v >= 5) err_raise(EN_NONCE, 0, 0, XFER_SOURCE, LINE_FN_VERSION);
        err_raise(EN_DOMAIN, XD_FN_TOO_OLD, 0, XFER_SOURCE, LINE_FN_OLD);
    }
    if (v == 4 && length != FN_HEADER_WORDS) fail_invalid();
    Word *p = ws_alloc_words(FN_HEADER_WORDS);
    memset(p + 3, 0, (FN_HEADER_WORDS - 3) * 8);
    p[1] = 1;
    p[2] = h;
    ws_upgrade_type_word(p);
    if (v == 0) v = 1;
    bool e = v == 1 || (p[2] & FNT_BIT21);
    int effective = v == 1 ? (length > 9 ? 2 : 1) : v;
    if (v < 4) p[2] = (p[2] & ~(FNT_BIT21 | (Word)0xF0000000)) | 0x40200000;
    put_in_slot(slot, p);
    read_into(slot, FNH_NAMES, ROLE_NAME_LIST, flags);
    read_into(slot, FNH_BODY, ROLE_CODE, flags);
    read_into(slot, FNH_SPACE, ROLE_EMPTY, flags);
    if (e) {
        read_into(slot, FNH_USER, ROLE_TEXT, flags);
        ws_ptr(*slot)[FNH_FIX_TIME] = get_word();
    }
    if (effective >= 2) read_into(slot, FNH_TEMPLATE, ROLE_TEMPLATE, flags);
    if (effective >= 3) read_into(slot, FNH_COMPILED, ROLE_DISCARD, flags);
    if (effective >= 4) read_into(slot, FNH_CACHE, ROLE_DISCARD, flags);
    return flags;
}

// The name list of a received function, or null when it is none.
Word *name_list_of(Word v) {
    Word *l = ws_is_block(v) ? ws_ptr(v) : nullptr;
    return l && ws_kind(l) == BK_PTRLIST ? l : nullptr;
}

bool is_char_vector(Word v) {
    if (!ws_is_block(v)) return true;
    Word *p = ws_ptr(v);
    int t = ws_elem_type(p);
    return ws_kind(p) == BK_SIMPLE && ws_rank(p) == 1 && (t == ET_CHAR8 || t == ET_CHAR16 || t == ET_CHAR32);
}

// After a defined function's parts: its tokens checked against its name list and its header,
// its class from that header, the current space as its space, its template made afresh; the
// compiled form and the monitor counts go.
void finish_defined_function(Word *slot) {
    Word *f = ws_ptr(*slot);
    Word *names = name_list_of(f[FNH_NAMES]);
    Word *body = ws_is_block(f[FNH_BODY]) ? ws_ptr(f[FNH_BODY]) : nullptr;
    if (!names || !body || !tok_check_body(body, names, 0) || !is_char_vector(f[FNH_USER])) fail_invalid();
    const uint8_t *b = reinterpret_cast<const uint8_t *>(body);
    FnHeaderInfo info;
    fn_header_parse_bytes(&info, b + FN_BODY_TABLE_BYTE + 4 * fn_line_count(body) + ((body[2] & FNB_PREFIX) ? 1 : 0),
                          b + fn_line_end(body, 0));
    if (!info.descriptor || (info.descriptor & FCW_DFN)) fail_invalid();
    const Word kept = FNT_LOCKED | FNT_LOCK_SHOWS | FNT_EXPORT_MASK;
    f[2] = BK_FNBODY | (Word)(info.descriptor & 0x1FFD) << 4 | (f[2] & kept) | FNT_BIT21 | FNT_ATTR_SLOT | FNT_LEVEL4;
    for (int w : {FNH_TEMPLATE, FNH_COMPILED, FNH_CACHE}) slot_release(&f[w]);
    f[FNH_SPACE] = root_slot(RT_CURRENT_SPACE);
    ws_add_ref(f[FNH_SPACE]);
    Word *t = locals_template_make(f);
    ws_ptr(*slot)[FNH_TEMPLATE] = t ? ws_word(t) : 0;
}

// A dfn: its slot count and plain words (the running state of a frame is not taken); the walk
// fills its slots.
Word read_dfn(Word *slot, Word length, Word flags) {
    Word c = get_word();
    if (c != DFN_COUNT_WORD || length < c + 12) fail_invalid();
    Word *p = ws_alloc_words(DFN_WORDS);
    memset(p + 3, 0, (DFN_WORDS - 3) * 8);
    p[1] = 1;
    p[2] = DFN_TYPE;
    p[DFN_COUNT] = c;
    put_in_slot(slot, p);
    Word tail[7];
    get_words(tail, 7, ROW_WORDS);
    for (Word left = length - c - 12, buffer[15]; left > 0;) {
        Word n = left < 15 ? left : 15;
        get_words(buffer, n, ROW_WORDS);
        left -= n;
    }
    int kind = (int)(tail[DFN_FLAGS - 20] & DFNF_KIND);
    if ((kind != DFN_KIND_FN && kind != DFN_KIND_MONADIC_OP && kind != DFN_KIND_DYADIC_OP) ||
        tail[DFN_DEPTH - 20] < 0 || tail[DFN_DEPTH - 20] > 255)
        fail_invalid();
    p = ws_ptr(*slot);
    p[DFN_BODY_START] = tail[0];
    p[DFN_DEPTH] = tail[DFN_DEPTH - 20];
    p[DFN_FIX_TIME] = tail[DFN_FIX_TIME - 20];
    p[DFN_FLAGS] = tail[DFN_FLAGS - 20] & (DFNF_KIND | DFNF_MADE | DFNF_NAMED | DFNF_EXPORTED);
    objmap_register(nullptr, slot);
    return flags;
}

// From a 32-bit source, a dfn's offset into its code comes 12 or 16 bytes lower (the code's
// header is longer here), and a token line's links 16 lower.
void widen_dfn_code(Word *d) {
    Word *code = ws_is_block(d[DFN_LINE]) ? ws_ptr(d[DFN_LINE]) : nullptr;
    if (!code) return;
    if (ws_kind(code) == BK_RAW) {
        d[DFN_BODY_START] += 12;
        return;
    }
    d[DFN_BODY_START] += 16;
    Word n = ws_array_count(code);
    if (ws_kind(code) != BK_SIMPLE || ws_elem_type(code) != ET_CHAR8 || ws_rank(code) != 1 || n <= TOKEN_HEADER_BYTES)
        return;  // refused by the check that follows
    uint8_t *b = reinterpret_cast<uint8_t *>(code);
    if (!tokens_relocate_within(b + TOKEN_LINE_START_OFFSET, b + TOKEN_VECTOR_BLOCK_BYTES + n - 1, 16, 0)) fail_invalid();
}

// After a dfn's slots: its tokens checked against its name list, its body start a record of
// them; a name kept only with its mark.
void finish_dfn(Word *slot) {
    Word *d = ws_ptr(*slot);
    if (xfer_state.flags & (XF_OPTION1 | XF_NARROW)) widen_dfn_code(d);
    Word *names = name_list_of(d[DFN_NAMES]);
    Word *code = ws_is_block(d[DFN_LINE]) ? ws_ptr(d[DFN_LINE]) : nullptr;
    bool ok = names && code &&
              (ws_kind(code) == BK_RAW ? tok_check_body(code, names, d[DFN_BODY_START])
                                       : tok_check_line(code, names, d[DFN_BODY_START])) &&
              d[DFN_BODY_START] != 0 && is_char_vector(d[DFN_AUTHOR]);
    if (!ok) fail_invalid();
    slot_release(&d[DFN_OFFSETS]);
    if (!ws_is_block(d[DFN_NAME])) d[DFN_FLAGS] &= ~DFNF_NAMED;
    else if (!(d[DFN_FLAGS] & DFNF_NAMED)) slot_release(&d[DFN_NAME]);
    d[DFN_COUNT] = DFN_COUNT_WORD;
}

// The version block: only ahead of the top value. Answers 1 when it carries the stop mark.
int read_version_block(Word depth, Word length, Word type_word) {
    if (depth != 0 || top_role != ROLE_VALUE || length > 28) fail_invalid();  // not in a nested read
    Word count;
    get_words(&count, 1, ROW_WORDS);
    if (count < 0 || count > 24) read_fail(XD_LATER_VERSION);
    Word w[24] = {};
    get_words(w, count, ROW_WORDS);
    Word version = w[0];
    int major = (int)((version >> 24) & 0xFF), minor = (int)((version >> 16) & 0xFF);
    if (count > 3 || length > count + 4 || (type_word & 0xF0000000) || major > 16 || (major == 16 && minor > 3))
        read_fail(XD_LATER_VERSION);
    return count >= 2 && (w[1] & 0x80000000);
}

Word get_block(Word *slot, Word depth, Word flags, Word) {
    // After an XferRef of d = 0 the next block is a namespace (behind its space link) or a
    // namespace reference; nothing else is numbered.
    enum { ANY, REFERRED, LINKED } expect = ANY;
    for (;;) {
        Word length;
        get_words(&length, 1, ROW_LENGTH);
        if (length == 0) {
            if (expect != ANY) fail_invalid();
            return flags;
        }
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
        if (kind == BK_REGCTX) {
            if (expect != ANY) fail_invalid();
            if (read_version_block(depth, length, type_word)) {
                slot_release(slot);
                xfer_state.status = 1;
                return 0;
            }
            continue;
        }
        bool family5 = kind == BK_RECORD && ((type_word >> 12) & 15) == 5;
        bool triples = kind == BK_RECORD && ((type_word >> 12) & 15) == 4;
        int subtype = (int)((type_word >> 4) & 0xFF);
        check_role(kind, triples, depth);
        // Namespaces, their references, dfns, space links and records with an external part
        // come numbered, behind an XferRef.
        bool space = subtype == NS_RECORD_SUBTYPE || subtype == NS_VARIANT_SUBTYPE;
        bool numbered_kind = family5 && (space || subtype == NS_REF_SUBTYPE || subtype == WRAPPER_SUBTYPE ||
                                         subtype == DFN_FRAME_SUBTYPE || subtype == SPACE_LINK_SUBTYPE ||
                                         subtype == EXTERNAL_SUBTYPE);
        if ((expect == ANY) == numbered_kind) fail_invalid();
        if (expect == LINKED && !space) fail_invalid();
        switch (kind) {
        case BK_SIMPLE:
            // A dfn's token line: classic bytes are token bytes.
            read_simple(slot, length, type_word, slot_role(depth) == ROLE_DFN_CODE ? flags | XF_DFN_TOKENS : flags);
            return flags;
        case BK_NESTED:
            read_array_head(slot, length, type_word, ET_POINTER);
            return flags;
        case BK_FNNODE:
            read_fn_node(slot, length, type_word);
            return flags;
        case BK_SYMBOL:
            return read_name(slot, length, type_word, flags, depth);
        case BK_PTRLIST:
            return read_pointer_list(slot, length, type_word, flags);
        case BK_RAW:
            return read_raw(slot, length, type_word, flags);
        case BK_FNBODY:
            return read_defined_function(slot, length, type_word, flags);
        case BK_RECORD:
            if (triples) return read_triples(slot, length, type_word, flags, depth);
            if (!family5 || (type_word & 0xFFFFFFFF) != (0x5005 | (Word)subtype << 4)) fail_invalid();
            switch (subtype) {
            case XFER_REF_SUBTYPE: {
                if (length != 7) fail_invalid();
                Word d = get_word();
                if (d != 0) return read_back_reference(slot, d);
                expect = REFERRED;
                continue;
            }
            case SPACE_LINK_SUBTYPE:
                read_space_link(length);
                expect = LINKED;
                continue;
            case NS_REF_SUBTYPE:
                read_ns_ref(slot, length);
                return flags;
            case NS_RECORD_SUBTYPE:
                return read_namespace(slot, length, flags);
            case NS_VARIANT_SUBTYPE:  // read as a namespace, inside a record
                return read_namespace(slot, length, flags | XF_IN_RECORD);
            case WRAPPER_SUBTYPE:
                read_wrapper(slot, length);
                return flags;
            case DFN_FRAME_SUBTYPE:
                return read_dfn(slot, length, flags);
            case EXTERNAL_SUBTYPE:
                read_external(slot, length);
                return flags;
            default:
                fail_invalid();
            }
        default:
            fail_invalid();
        }
    }
}

// After a value's children: a nested array has every item; a set node or a hashed array drops
// the table kept with it.
Word get_finish(Word *slot, Word depth, Word flags, Word) {
    if (!ws_is_block(*slot)) return flags;
    Word *p = ws_ptr(*slot);
    if (is_space(p)) {
        flags = finish_namespace(slot, flags);
        name_takes_reference(slot, depth);
        return flags;
    }
    if (is_wrapper(p)) {
        if (flags != 0) finish_wrapper(slot, depth);
        return flags;
    }
    if (ws_kind(p) == BK_FNNODE && p[4] == DFN_CLOSURE_CODE) check_closure(p);
    if (read_is_dfn(p)) {
        if (flags != 0) finish_dfn(slot);  // else reached again through a back reference
        return flags;
    }
    if (ws_kind(p) == BK_FNBODY) {
        finish_defined_function(slot);
        return flags;
    }
    if (ws_kind(p) == BK_SYMBOL) {
        if (ws_block_words(p) == 6) return flags;  // an interned constant
        if (sym_is_root(p)) slot_release(&p[SYM_VALUE]);
        else if (flags & TRAV_SYMBOLS) check_entry(p);
        return flags;
    }
    if (ws_kind(p) == BK_NESTED) {
        Word n = ws_array_count(p);
        const Word *items = ws_array_data(p);
        // Every item came, but for the unset variables of a system-variable block.
        if (!(flags & TRAV_SYSVARS) || slot_role(depth) != ROLE_SYSVARS)
            for (Word i = 0; i < (n ? n : 1); i++)
                if (!ws_is_block(items[i])) fail_invalid();
    } else if (ws_kind(p) != BK_PTRLIST && ws_kind(p) != BK_RAW && !is_template(p)) {
        set_drop_kept_table(*slot);  // a kept set table from outside is never trusted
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

Word xfer_read_flags;

Word xfer_simple_in_place(const Word *record, uint64_t room) {
    if (room < 16) return 0;
    Word length = record[0], type_word = record[1];
    int type = (int)((type_word >> 8) & 15), rank = (int)((type_word >> 4) & 15);
    // What read_simple would convert or refuse is left to it.
    if ((type_word & 15) != BK_SIMPLE || type >= ET_COUNT || type == ET_POINTER || type == ET_CHARAV ||
        type == ET_RATIONAL || type == ET_INT64)
        return 0;
    if ((uint64_t)rank > room / 8 - 2) return 0;
    Word count = shape_count(record + 2, rank);
    if (count < 0 || wide_length(type, rank, count) != length) return 0;
    // The record is one word shorter than the block: the size word does not travel.
    if ((uint64_t)(length - 1) > room / 8) return 0;
    return length;
}

void xfer_fail_invalid() {
    ws_free_deferred();
    objmap_clear();
    errno = EINVAL;
    xfer_state.error(EN_DOMAIN, XD_INVALID);
    xfer_error_raise(EN_DOMAIN, XD_INVALID);
}

uint32_t xfer_trapped(void (*body)(void *), void *context) {
    XferState state = xfer_state;
    MemCursor cursor = mem_cursor;
    AvuStackEntry *avu = avu_stack(AVU_TOP);
    // The walk's frames that an error leaves above the mark unwind as the error trap's would.
    frame_push_mark();
    LocalTrap trap;
    int en = local_trap_run(&trap, [&] {
        body(context);
        return 0;
    });
    frame_pop_mark();
    if (en) {
        while (avu_stack(AVU_TOP) != avu && avu_stack(AVU_TOP)) avu_stack(AVU_POP);
        ws_free_deferred();
        objmap_clear();
        xfer_state = state;
        mem_cursor = cursor;
    }
    return (uint32_t)en;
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
    Role outer = top_role;
    top_role = ROLE_VALUE;
    trav_walk(get_block, get_finish, slot, flags, 0);
    top_role = outer;
    avu_stack(AVU_POP);
    link_spaces();
    int32_t status = xfer_state.status;
    xfer_read_flags = xfer_state.flags;
    xfer_leave(saved);
    return status;
}

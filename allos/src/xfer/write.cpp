// The writers of the transfer format, their size passes and the version block.
//
// One walk (trav_walk) over the value calls the layout's block writer before each block's
// children; the walk then descends into nested arrays and function nodes, whose children
// follow their parent in the stream. Simple arrays are squeezed in place first, then written
// whole; with classic translation their characters go out as ⎕AVU positions through a
// temporary array, and under the external rule (APL_EXTERN_DECF = "0" while the external
// switch is on) decimals go out as doubles. Every byte goes through one routine, the caller's
// write routine or, in a size pass, a counter.
//
// Namespaces and dfns travel as their records behind an XferRef each (numbered once, referred to
// again by distance), namespaces with their symbol entries as names and values; a namespace that
// carries a space link, and every namespace reference, have a number patched in after the walk
// through the seek routine (checked only, without one). A name holds a namespace by its
// reference; a name of the namespace being written whose value is the own reference of that
// namespace's child carries the child itself, its record written in place of the reference.
// Any other reference needs its namespace elsewhere in the stream.
//
// Defined functions are written by their own rule: name list (a pointer list, last item first),
// token block, user, fix time, localisation template (a record of triples whose third words go
// with it), compiled form and cache. The owning space is written as an empty slot: a function
// lives in whatever space it is read into, as the names of its name list do, so that a function
// travels without its space.
//
// In the 32-bit layout every word is its low 4 bytes, and the blocks whose bytes hold offsets
// from their own start move them: a token block's line table and links lose the 12 bytes its
// header shrinks by, a dfn's offsets into its code 12 or 16 (token block or token line), and a
// dfn's token line its links' 16.
//
// Not written (DOMAIN ERROR 428): records other than namespaces, their references and dfns;
// code blocks (external functions bound to native code, which the reader would not re-bind).
//
// Routines: xfer_write, xfer_write_classic, xfer_write_narrow with their size passes over one walk
// and a block writer per layout; xfer_narrow_length, xfer_version_block, xfer_version_marker.
// Classic translation and decimals to doubles go through a temporary array; names, namespaces,
// their references and dfns sit behind numbered XferRefs; defined functions, name lists and
// localisation templates have rules of their own; space links and the patches come after the walk;
// in the 32-bit layout token blocks, dfns and dfn token lines have their offsets moved by the
// shorter headers.
#include <cmath>
#include <cstring>

#include "bytecode/bc.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/si.h"
#include "core/tokens/tokcheck.h"
#include "core/tokens/tokens.h"
#include "core/nested/trav.h"
#include "decimal/decquad.h"
#include "err.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/objmap.h"
#include "names/symtab.h"
#include "wsimage/image.h"
#include "xfer/state.h"

namespace {

const int32_t LINE_REFUSED = 428, LINE_LIMIT = 95, LINE_NARROW = 121, LINE_DECF = 432, LINE_COMPLEX = 431,
              LINE_OO = 434, LINE_NOT_CONTAINED = 430, LINE_POSITION = 96, LINE_GUI = 435;


[[noreturn]] void by_routine(uint32_t number, int32_t detail) {
    xfer_state.error(number, detail);
    xfer_error_raise(number, detail);  // an error routine that returned
}

[[noreturn]] void direct(uint32_t number, int32_t detail, int32_t line) {
    err_raise(number, detail, 0, XFER_SOURCE, line);
}

// ---- Bytes out ----

void put_bytes(const void *p, int64_t n) {
    int64_t r = xfer_state.write(xfer_state.handle, p, n);
    if (r == n) return;
    by_routine(EN_DOMAIN, r == -1 ? XD_WRITE_FAILED : XD_WRITE_SHORT);
}

void put_words(const Word *p, Word count) {
    Word bytes;
    if (__builtin_mul_overflow(count, (Word)8, &bytes)) by_routine(EN_DOMAIN, XD_OVERFLOW);
    put_bytes(p, bytes);
}

void write_put_word(Word w) { put_words(&w, 1); }

void put_u32(Word w) {
    uint32_t v = (uint32_t)w;
    put_bytes(&v, 4);
}

// One word of the layout: 8 bytes, or its low 4 in the 32-bit layout.
void put_num(Word w, bool narrow) { narrow ? put_u32(w) : write_put_word(w); }

// The size pass's write routine.
int64_t count_bytes(int, const void *, int64_t n) {
    if (__builtin_add_overflow(xfer_state.info.bytes, (uint64_t)n, &xfer_state.info.bytes))
        direct(EN_LIMIT, XD_TOO_LARGE, LINE_LIMIT);
    return n;
}

// ---- Translation and the decimal rule ----

// The array to write instead of the simple array p, or null: classic positions for characters
// under flag bit 25, doubles for decimals under the external rule. The new array is held by
// the local root, so that a failure part-way releases it.
Word *translate_array(Word *slot, Word flags, LocalRoot *hold) {
    Word *p = ws_ptr(*slot);
    int type = ws_elem_type(p);
    bool chars = type == ET_CHAR8 || type == ET_CHAR16 || type == ET_CHAR32;
    int to;
    if ((flags & XF_CLASSIC) && chars) to = ET_CHARAV;
    else if ((type == ET_DEC128 || type == ET_COMPLEX) && xfer_decf_to_double()) to = ET_DOUBLE;
    else return nullptr;
    if (type == ET_COMPLEX) direct(EN_DOMAIN, XD_COMPLEX, LINE_COMPLEX);
    int rank = ws_rank(p);
    Word n = ws_array_count(p);
    hold->value = ws_word(ws_alloc_array(to, rank, n));
    p = ws_ptr(*slot);  // the allocation may have moved it
    Word *q = ws_ptr(hold->value);
    memcpy(q + 3, p + 3, (size_t)rank * 8);
    const void *src = ws_array_data(p);
    if (to == ET_CHARAV) {
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(q));
        const AvuStackEntry *table = xfer_state.table;
        for (Word i = 0; i < n; i++) {
            uint32_t c = type == ET_CHAR8    ? static_cast<const uint8_t *>(src)[i]
                         : type == ET_CHAR16 ? static_cast<const char16_t *>(src)[i]
                                             : static_cast<const uint32_t *>(src)[i];
            d[i] = type == ET_CHAR8 && (flags & XF_DFN_TOKENS) ? (uint8_t)c : (uint8_t)avu_to_classic(table, c);
        }
        return q;
    }
    double *d = reinterpret_cast<double *>(ws_array_data(q));
    fp_take_exceptions();
    bool fits = true;
    for (Word i = 0; i < n && fits; i++) {
        d[i] = dec_to_double_unchecked(static_cast<const decQuad *>(src) + i);
        fits = std::isfinite(d[i]);
    }
    if (fp_take_exceptions() & (FPX_INVALID | FPX_DIVBYZERO | FPX_OVERFLOW)) fits = false;
    if (!fits) direct(EN_DOMAIN, XD_DECF_RANGE, LINE_DECF);
    return q;
}

// The simple array in the slot, translated or squeezed in place: the array to write.
Word *array_to_write(Word *slot, Word flags, LocalRoot *hold) {
    roots_link(hold);
    Word *q = translate_array(slot, flags, hold);
    if (!q) q = ws_ptr(*slot);
    pk_squeeze(q);
    return q;
}

void drop_translated(LocalRoot *hold) {
    roots_unlink(hold);
    slot_release(&hold->value);
}

// ---- Names ----

// The characters of an entry's name up to its terminator (or the end of its block).
Word write_name_length(Word *e) {
    Word room = (ws_block_words(e) - ((e[2] & SYMF_OWNED) ? 7 : 6)) * 8;
    Word n = 0;
    if (sym_name_wide(e)) {
        const char16_t *c = static_cast<const char16_t *>(sym_name(e));
        while (2 * n < room && c[n]) n++;
    } else {
        const uint8_t *c = static_cast<const uint8_t *>(sym_name(e));
        while (n < room && c[n]) n++;
    }
    return n;
}

uint32_t write_name_char(Word *e, Word i) {
    return sym_name_wide(e) ? static_cast<const char16_t *>(sym_name(e))[i] : static_cast<const uint8_t *>(sym_name(e))[i];
}

// A name: its length in blocks of this layout's words, its type word, then the name with its
// terminator, padded. Without translation the name goes 16-bit (an 8-bit name is widened: the
// reader takes 8-bit names for classic ones); with it, classic, the head of a table's 0xFFFF
// becoming 0xFF. Built a word at a time, so a character without a classic position leaves
// nothing behind.
void put_name(Word *e, Word flags, bool narrow) {
    Word n = write_name_length(e);
    bool classic = (flags & XF_CLASSIC) != 0;
    bool head = n == 1 && write_name_char(e, 0) == 0xFFFF;
    Word per_word = (narrow ? 4 : 8) / (classic ? 1 : 2), words = (n + 1 + per_word - 1) / per_word;
    Word h = classic ? e[2] & ~SYMF_WIDE : e[2] | SYMF_WIDE;
    void (*put)(Word) = narrow ? put_u32 : write_put_word;
    put(3 + words);
    put(h);
    for (Word w = 0; w < words; w++) {
        Word out = 0;
        for (Word k = 0; k < per_word; k++) {
            Word i = w * per_word + k;
            if (i >= n) break;
            Word c = write_name_char(e, i);
            if (classic) c = head ? 0xFF : (Word)avu_to_classic(xfer_state.table, (uint32_t)c);
            out |= c << (classic ? 8 * k : 16 * k);
        }
        put(out);
    }
}

// A value that a block's own rule sends: a complete walk of its own, whose blocks follow.
void put_sub(Word value, Word flags) {
    LocalRoot hold;
    ws_add_ref(value);
    roots_link(&hold, value);
    trav_walk(xfer_state.put_block, nullptr, &hold.value, flags & ~TRAV_SYMBOLS, 0);
    roots_unlink(&hold);
    slot_release(&hold.value);
}

// ---- Records of family 5 ----

const Word XFER_REF_TYPE = 0x50D5, SPACE_LINK_TYPE = 0x5505;
const Word NS_OO_FLAGS = 0x30008;       // class, instance
const Word ENTRY_OUTSIDE = 4;           // entry word 7: the namespace's parent may lie outside
const int ENTRY_POSITION = 16;          // entry word 16: the stream position, tagged (2p + 1)

// The stream position, for a patch later: the seek routine's answer (0 without one). A patch
// beyond 2^31 - 1 cannot be made (the seek routine answers 32-bit offsets).
Word stream_position() {
    if (xfer_state.write == count_bytes) {
        if (xfer_state.info.bytes > (uint64_t)INT32_MAX) direct(EN_LIMIT, XD_TOO_LARGE, LINE_POSITION);
        return 0;
    }
    if (!xfer_state.seek) return 0;
    int64_t at = xfer_state.seek(xfer_state.handle, 0, 1);
    if (at < 0 || at > INT32_MAX) direct(EN_LIMIT, XD_TOO_LARGE, LINE_POSITION);
    return at;
}

Word *newest_entry() { return objmap_entry_back(0); }

// The XferSpaceLink ahead of a namespace just numbered: kept on the deferred list until the
// walk is over, when its parent's number is patched in.
void put_space_link(Word flags, bool narrow) {
    Word *entry = newest_entry();
    Word seq = entry[OBJ_ORDER];
    if (!(flags & XF_BELOW_LINK)) entry[7] |= ENTRY_OUTSIDE;
    if (narrow && seq > (Word)UINT32_MAX) direct(EN_LIMIT, XD_TOO_LARGE, LINE_NARROW);
    Word *b = ws_alloc_words(8);
    b[1] = 1;
    b[2] = SPACE_LINK_TYPE;
    b[3] = root_slot(RT_DEFERRED_RELEASE);
    b[4] = b[6] = b[7] = 0;
    b[5] = seq;
    root_slot(RT_DEFERRED_RELEASE) = ws_word(b);
    Word head[4] = {8, (Word)SPACE_LINK_TYPE, 0, seq};
    for (Word w : head) put_num(w, narrow);
    Word at = stream_position();
    ws_ptr(root_slot(RT_DEFERRED_RELEASE))[7] = at;
    for (Word w : {(Word)0, at}) put_num(w, narrow);
}

// How many bytes a dfn's code block (word 5 or 6) loses in a 32-bit heap ahead of its data: a
// token block's header 12, a token line's header and shape word 16.
Word code_shrink(Word v) {
    if (!ws_is_block(v)) return 0;
    int kind = ws_kind(ws_ptr(v));
    return kind == BK_RAW ? 12 : kind == BK_SIMPLE ? 16 : 0;
}

// A dfn in the 32-bit layout: 32 words, its offsets into its code moved with the code's
// header; its last three words a 20-byte group, the first two whole.
void put_dfn32(Word *p) {
    for (Word w : {(Word)DFN_WORDS + 2, p[2], p[DFN_COUNT]}) put_u32(w);
    for (Word w = DFN_BODY_START; w < DFN_SAVED_FLAGS; w++) {
        Word v = p[w];
        if (w == DFN_BODY_START) v -= code_shrink(p[DFN_LINE]);
        if (w == DFN_RETURN && v) v -= code_shrink(p[DFN_CALLER_LINE]);
        put_u32(v);
    }
    put_words(p + DFN_SAVED_FLAGS, 2);
    put_u32(p[DFN_SAVED_FLAGS + 2]);
}

// A family-5 record met for the first time, after its XferRef.
Word put_record(Word *slot, Word flags, bool narrow) {
    Word *p = ws_ptr(*slot);
    if ((p[2] & 0xFFFF) == NS_REF_TYPE) {
        for (Word w : {(Word)6, (Word)NS_REF_TYPE, (Word)0, (Word)0}) put_num(w, narrow);
        return flags | XF_IN_RECORD;
    }
    if ((p[2] & 0xFFFF) == DFN_TYPE) {  // its slot count and plain words; the walk sends the rest
        Word l = ws_block_words(p), c = p[4];
        if (narrow) {
            put_dfn32(p);
            return flags | XF_IN_RECORD;
        }
        Word head[3] = {l, p[2], c};
        put_words(head, 3);
        put_words(p + c + 5, l - c - 5);
        return flags | XF_IN_RECORD;
    }
    // A namespace.
    if (!ns_flag_bit8(*slot)) {
        put_space_link(flags, narrow);
        flags |= XF_BELOW_LINK;
        p = ws_ptr(*slot);
    }
    Word ns_flags = p[NS_FLAGS];
    xfer_state.info.ns_flags |= ns_flags ? (uint32_t)ns_flags : 0x4000000u;
    Word l = ws_block_words(p), c = p[4];
    if (narrow) {
        put_u32(l);
        put_u32(p[2]);
        put_u32(c);
        for (Word w = c + 5; w < l; w++) put_u32(p[w]);
    } else {
        Word head[3] = {l, p[2], c};
        put_words(head, 3);
        put_words(p + c + 5, l - c - 5);
    }
    return flags | XF_IN_RECORD;
}

// The child namespace that the name whose value the walk is at carries in place of its
// reference: the value is the child's own reference, and the name lies in the table of the
// child's parent (the entries between it and the table's namespace are its tree's). Null for
// any other value, and at the top of a walk (whose frame below is another walk's).
Word *child_in_place(Word *slot, Word depth) {
    Word *child = depth ? ns_space_of(*slot) : nullptr;
    if (!child || (ws_ptr(*slot)[2] & 0xFFFF) != NS_REF_TYPE || child[NS_OWN_REF] != *slot) return nullptr;
    Word w = 0;
    Word *e = xfer_walk_parent(&w);
    if (!e || ws_kind(e) != BK_SYMBOL || w != SYM_VALUE) return nullptr;
    for (Word *f = ws_ptr(reg_ctx.frame_list); f && (f[2] & 0xFFFF) == TRAV_FRAME_TYPE; f = ws_ptr(f[3])) {
        Word *b = ws_ptr(f[TRF_BLOCK]);
        if (ws_kind(b) == BK_SYMBOL) continue;
        return ws_kind(b) == BK_RECORD && (b[2] & 0xFFFF) == NS_RECORD_TYPE && ns_space_of(child[NS_PARENT]) == b
                   ? child
                   : nullptr;
    }
    return nullptr;
}

// A namespace or namespace reference: numbered once; met again, an XferRef to its number.
Word put_family5(Word *slot, Word depth, Word flags, bool narrow) {
    if (Word *child = child_in_place(slot, depth)) {
        put_sub(ws_word(child), flags);  // the reference itself is not walked
        return 0;
    }
    Word *p = ws_ptr(*slot);
    Word type = p[2] & 0xFFFF;
    bool dfn = type == DFN_TYPE && ws_block_words(p) == DFN_WORDS && p[4] == DFN_COUNT_WORD;
    if (type != NS_REF_TYPE && type != NS_RECORD_TYPE && !dfn) by_routine(EN_DOMAIN, XD_NOT_SERIALISABLE);
    if (type == NS_RECORD_TYPE && (p[NS_FLAGS] & NS_OO_FLAGS)) direct(EN_DOMAIN, XD_OO_NAMESPACE, LINE_OO);
    Word d = objmap_register(nullptr, slot);
    Word back = d == -1 ? 0 : d == 0 ? -1 : d;
    if (narrow) {
        if (back > (Word)UINT32_MAX) direct(EN_LIMIT, XD_TOO_LARGE, LINE_NARROW);
        for (Word w : {(Word)7, XFER_REF_TYPE, back}) put_u32(w);
    } else {
        Word ref[3] = {7, XFER_REF_TYPE, back};
        put_words(ref, 3);
    }
    if (d != -1) {
        if (type == NS_RECORD_TYPE && !(flags & XF_BELOW_LINK)) objmap_entry_back(d)[7] |= ENTRY_OUTSIDE;
        return 0;
    }
    Word at = stream_position();
    newest_entry()[ENTRY_POSITION] = 2 * at + 1;
    return put_record(slot, flags, narrow);
}

// ---- After the walk: the numbers only known at the end ----

void put_patch(Word at, const Word *words, int n, bool narrow) {
    xfer_state.seek(xfer_state.handle, at, 0);
    for (int i = 0; i < n; i++) {
        if (narrow && (uint64_t)words[i] > UINT32_MAX && words[i] != -1) direct(EN_LIMIT, XD_TOO_LARGE, LINE_NARROW);
        put_num(words[i], narrow);
    }
}

// The number of the parent of the namespace numbered n: −1 when it is not in the stream but
// the namespace may stand alone (it was marked), else DOMAIN ERROR 430.
Word space_parent(Word n) {
    Word *e = objmap_entry_by_order(n);
    Word *ns = ws_ptr(e[OBJ_OBJECT]);
    if (Word *parent = ns_space_of(ns[NS_PARENT]))
        if (Word *pe = objmap_find_object(ws_word(parent))) return pe[OBJ_ORDER];
    if (e[7] & ENTRY_OUTSIDE) return -1;
    direct(EN_DOMAIN, XD_NOT_SELF_CONTAINED, LINE_NOT_CONTAINED);
}

void patch_space_links(bool narrow) {
    Word here = xfer_state.seek ? xfer_state.seek(xfer_state.handle, 0, 1) : 0;
    for (Word v = root_slot(RT_DEFERRED_RELEASE); v; v = ws_ptr(v)[3]) {
        Word *b = ws_ptr(v);
        if ((b[2] & 0xFFFF) != SPACE_LINK_TYPE) continue;
        b[6] = space_parent(b[5]);
        if (xfer_state.seek) put_patch(b[7], &b[6], 1, narrow);
    }
    if (xfer_state.seek) xfer_state.seek(xfer_state.handle, here, 0);
}

void patch_one_ref(Word *entry, Word narrow) {
    if (ws_word(entry) == root_slot(RT_OBJECT_MAP) || !ws_is_block(entry[OBJ_OBJECT])) return;  // the map itself
    Word *r = ws_ptr(entry[OBJ_OBJECT]);
    if ((r[2] & 0xFFFF) != NS_REF_TYPE) return;
    Word *ns = ns_space_of(r[NSREF_TARGET]);
    Word *pe = ns ? objmap_find_object(ws_word(ns)) : nullptr;
    if (!pe) direct(EN_DOMAIN, XD_NOT_SELF_CONTAINED, LINE_NOT_CONTAINED);
    if (!xfer_state.seek) return;
    const Word words[4] = {6, NS_REF_TYPE, 0, pe[OBJ_ORDER]};
    put_patch(entry[ENTRY_POSITION] >> 1, words, 4, narrow != 0);
}

void patch_ns_refs(bool narrow) {
    Word here = xfer_state.seek ? xfer_state.seek(xfer_state.handle, 0, 1) : 0;
    objmap_for_each(patch_one_ref, narrow);
    if (xfer_state.seek) xfer_state.seek(xfer_state.handle, here, 0);
}

// ---- Functions: name lists, defined functions, localisation templates ----

// A pointer list: its count + 3 as length (the block may have room to spare), then its items,
// last first, each a value of its own. The constants compiled code appended to a function's
// name list (their count in type-word bits 16-27) stay behind with the code.
void put_pointer_list(Word *slot, Word flags, bool narrow) {
    Word *p = ws_ptr(*slot);
    Word n = (p[2] >> 4) & 0xFFF, constants = (p[2] >> 16) & 0xFFF;
    if (n + 3 > ws_block_words(p) || constants > n) direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    n -= constants;
    put_num(n + 3, narrow);
    put_num((p[2] & ~(Word)0xFFFFFF0) | n << 4, narrow);
    for (Word i = n + 2; i >= 3; i--) put_sub(ws_ptr(*slot)[i], flags);
}

// A defined function: its parts in the order of the format; word 8 (member attributes) stays.
void put_defined_function(Word *slot, Word flags, bool narrow) {
    Word *p = ws_ptr(*slot);
    if (ws_block_words(p) != FN_HEADER_WORDS) direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    put_num(FN_HEADER_WORDS, narrow);
    put_num(p[2], narrow);
    put_sub(p[FNH_NAMES], flags);
    put_sub(ws_ptr(*slot)[FNH_BODY], flags);
    put_num(0, narrow);  // the owning space: the reader's current space
    put_sub(ws_ptr(*slot)[FNH_USER], flags);
    put_num(ws_ptr(*slot)[FNH_FIX_TIME], narrow);
    for (int w : {FNH_TEMPLATE, FNH_COMPILED, FNH_CACHE}) put_sub(ws_ptr(*slot)[w], flags);
}

// A localisation template (class 4): its triple count, then each triple's third word, last
// first; the walk sends the symbols and values.
Word put_triples(Word *p, Word flags, bool narrow) {
    Word n = p[4];
    if (n < 0 || LOCALS_FIRST_TRIPLE + 3 * n > ws_block_words(p)) direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    for (Word w : {LOCALS_FIRST_TRIPLE + 3 * n, p[2], n}) put_num(w, narrow);
    for (Word i = n; i >= 1; i--) put_num(p[4 + 3 * i], narrow);
    return flags;
}

// A token block in the 32-bit layout: its line table and links 12 bytes lower, as its header
// is, and its bytes up to the last line's end, padded to 4. Moved in a copy (the workspace is
// left as it is); raw data without lines goes whole.
void put_token_block32(Word *slot) {
    Word *p = ws_ptr(*slot);
    Word l = ws_block_words(p), lines = fn_line_count(p);
    if (lines && !tok_line_table_ok(p, l)) direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    LocalRoot copy;
    roots_link(&copy);
    Word *q = ws_alloc_words(l);
    copy.value = ws_word(q);
    p = ws_ptr(*slot);
    memcpy(q + 1, p + 1, (size_t)(l - 1) * 8);
    q[1] = 1;
    uint8_t *b = fn_body_bytes(q);
    Word body = (l - 3) * 8;
    if (lines) {
        Word last = fn_line_end(q, lines - 1);
        tokens_relocate(b + FN_BODY_TABLE_BYTE + 4 * lines, b + last, -12, (q[2] & FNB_PREFIX) ? 1 : 0);
        for (Word i = 0; i < lines; i++) fn_set_line_entry(q, i, fn_line_entry(q, i) - (12u << 16));
        body = (last - 12 + 1 + 3) / 4 * 4 - 12;  // the 32-bit block's bytes, less its header
    }
    put_u32(3 + body / 4);
    put_u32(q[2]);
    put_bytes(b + FN_BODY_TABLE_BYTE, body);
    roots_unlink(&copy);
    slot_release(&copy.value);
}

// ---- One block, 64-bit layout ----

// Resolves indirect values in place and applies the checks every layout makes first. Answers
// the block, or null for an empty slot.
Word *block_to_write(Word *slot) {
    if (ws_post_mortem > 0) by_routine(EN_DOMAIN, XD_POST_MORTEM);
    while (ws_is_block(*slot) && ws_kind(ws_ptr(*slot)) == BK_INDIRECT) fsup_resolve(slot, 0, 1);
    if (*slot == 0) return nullptr;
    if (!ws_is_block(*slot)) direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    Word *p = ws_ptr(*slot);
    int kind = ws_kind(p);
    if (xfer_state.error == ap_raise_error && kind != BK_NESTED && kind != BK_SIMPLE)
        direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    xfer_state.info.kinds |= 1u << kind;
    return p;
}

// Whether the value the walk is at fills word w of a dfn record.
static bool at_dfn_word(Word depth, Word w) {
    Word at = 0;
    Word *parent = depth ? xfer_walk_parent(&at) : nullptr;
    return parent && ws_kind(parent) == BK_RECORD && (parent[2] & 0xFFFF) == DFN_TYPE && at == w;
}

// Whether the value the walk is at is a dfn's token line (its bytes are tokens, never
// characters to translate).
bool at_dfn_line(Word depth) { return at_dfn_word(depth, DFN_LINE); }

// Whether the block the walk is at is a dfn's compiled code: the code belongs to this
// process's compilation and goes as an empty slot, so the dfn arrives uncompiled.
bool at_dfn_code(Word depth, const Word *p) { return ws_kind(p) == BK_SIMPLE && at_dfn_word(depth, DFN_CODE); }

Word put_block64(Word *slot, Word depth, Word flags, Word) {
    Word *p = block_to_write(slot);
    if (!p || at_dfn_code(depth, p)) {
        write_put_word(0);
        return flags;
    }
    switch (ws_kind(p)) {
    case BK_SIMPLE: {
        LocalRoot hold;
        Word *q = array_to_write(slot, at_dfn_line(depth) ? flags | XF_DFN_TOKENS : flags, &hold);
        Word head[2] = {ws_array_words(ws_elem_type(q), ws_rank(q), ws_array_count(q)), q[2] & XFER_TYPE_BITS};
        put_words(head, 2);
        put_words(q + 3, head[0] - 3);
        drop_translated(&hold);
        return flags;
    }
    case BK_NESTED: {
        Word head[2] = {ws_array_words(ET_POINTER, ws_rank(p), ws_array_count(p)), p[2] & XFER_TYPE_BITS};
        put_words(head, 2);
        put_words(p + 3, ws_rank(p));
        return flags;
    }
    case BK_FNNODE: {
        Word head[2] = {ws_block_words(p), p[2]};
        put_words(head, 2);
        put_words(p + 3, 3);
        return flags;
    }
    case BK_RAW: {
        Word head[2] = {ws_block_words(p), p[2]};
        put_words(head, 2);
        put_words(p + 3, head[0] - 3);
        return flags;
    }
    case BK_SYMBOL:
        if (ws_block_words(p) == 6) {  // an interned array's node: the array follows
            Word head[2] = {3, p[2]};
            put_words(head, 2);
            put_sub(p[5], flags);
            return flags;
        }
        put_name(p, flags, false);
        return flags;
    case BK_PTRLIST:
        put_pointer_list(slot, flags, false);
        return flags;
    case BK_FNBODY:
        put_defined_function(slot, flags, false);
        return flags;
    case BK_RECORD:
        if (frame_class(p) == 4) return put_triples(p, flags, false);
        if (frame_class(p) != 5) by_routine(EN_DOMAIN, XD_NOT_SERIALISABLE);
        return put_family5(slot, depth, flags, false);
    default:
        direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    }
}

// ---- One block, 32-bit layout ----

void put_shape32(const Word *p) {
    for (int i = 0; i < ws_rank(p); i++) {
        if ((uint64_t)p[3 + i] > UINT32_MAX) direct(EN_LIMIT, 0, LINE_NARROW);
        put_u32(p[3 + i]);
    }
}

Word put_block32(Word *slot, Word depth, Word flags, Word) {
    Word *p = block_to_write(slot);
    if (!p || at_dfn_code(depth, p)) {
        put_u32(0);
        return flags;
    }
    xfer_state.info.narrow = 1;
    switch (ws_kind(p)) {
    case BK_SIMPLE: {
        LocalRoot hold;
        bool line = at_dfn_line(depth);
        Word *q = array_to_write(slot, line ? flags | XF_DFN_TOKENS : flags, &hold);
        // A token line's links lose the 16 bytes of header and shape its 32-bit form lacks
        // (moved in the translated copy, which the 32-bit layout always makes).
        if (line && q != ws_ptr(*slot) && ws_rank(q) == 1 && ws_array_count(q) > TOKEN_HEADER_BYTES) {
            uint8_t *b = reinterpret_cast<uint8_t *>(q);
            tokens_relocate(b + TOKEN_LINE_START_OFFSET, b + TOKEN_VECTOR_BLOCK_BYTES + ws_array_count(q) - 1, -16, 0);
        }
        Word l32 = xfer_narrow_length(ws_elem_type(q), ws_rank(q), ws_array_count(q));
        put_u32(l32);
        put_u32(q[2] & XFER_TYPE_BITS);
        put_shape32(q);
        put_bytes(ws_array_data(q), (l32 - 3 - ws_rank(q)) * 4);
        drop_translated(&hold);
        return flags;
    }
    case BK_NESTED:
        put_u32(xfer_narrow_length(ET_POINTER, ws_rank(p), ws_array_count(p)));
        put_u32(p[2] & XFER_TYPE_BITS);
        put_shape32(p);
        return flags;
    case BK_FNNODE:
        // The operand slots go as 0 (their values follow); small codes stay.
        put_u32(ws_block_words(p));
        put_u32(p[2]);
        for (int w = 3; w <= 5; w++) put_u32(ws_is_block(p[w]) ? 0 : p[w]);
        return flags;
    case BK_SYMBOL:
        if (ws_block_words(p) == 6) {
            put_u32(3);
            put_u32(p[2]);
            put_sub(p[5], flags);
            return flags;
        }
        put_name(p, flags, true);
        return flags;
    case BK_RAW:
        put_token_block32(slot);
        return flags;
    case BK_PTRLIST:
        put_pointer_list(slot, flags, true);
        return flags;
    case BK_FNBODY:
        put_defined_function(slot, flags, true);
        return flags;
    case BK_RECORD:
        if (frame_class(p) == 4) return put_triples(p, flags, true);
        if (frame_class(p) != 5) by_routine(EN_DOMAIN, XD_NOT_SERIALISABLE);
        if ((p[2] & 0xFFFF) == NS_RECORD_TYPE && !(p[NS_FLAGS] & NS_OO_FLAGS) && p[NS_GUI])
            direct(EN_DOMAIN, XD_GUI_OBJECT, LINE_GUI);
        return put_family5(slot, depth, flags, true);
    default:
        direct(EN_DOMAIN, XD_NOT_SERIALISABLE, LINE_REFUSED);
    }
}

// ---- Entry points ----

const Word FLAGS_PLAIN = XF_BASE, FLAGS_CLASSIC = XF_BASE | XF_CLASSIC;

void write_value(Word *slot, int handle, XferWriteFn write, XferSeekFn seek, XferErrorFn error, Word flags,
                 TravFn put, XferSizeInfo *info) {
    XferSaved saved;
    xfer_enter(saved);
    xfer_state.write = write;
    xfer_state.seek = seek;
    xfer_state.error = error;
    xfer_state.handle = handle;
    xfer_state.put_block = put;
    xfer_state.flags = flags;
    if (flags & XF_CLASSIC) xfer_state.table = avu_stack(AVU_PUSH);
    trav_walk(put, nullptr, slot, flags, 0);
    if (xfer_state.table) avu_stack(AVU_POP);
    xfer_state.table = nullptr;
    bool narrow = put == put_block32;
    patch_space_links(narrow);
    ws_free_deferred();
    patch_ns_refs(narrow);
    if (info) *info = xfer_state.info;
    xfer_leave(saved);
}

XferSizeInfo size_pass(Word *slot, Word flags, TravFn put) {
    XferSizeInfo info;
    write_value(slot, 0, count_bytes, nullptr, xfer_error_raise, flags, put, &info);
    return info;
}

}  // namespace

Word *xfer_walk_parent(Word *word) {
    Word *f = ws_ptr(reg_ctx.frame_list);
    if (!f || (f[2] & 0xFFFF) != TRAV_FRAME_TYPE) return nullptr;
    *word = f[TRF_POSITION] / 8;
    return ws_ptr(f[TRF_BLOCK]);
}

void xfer_write(Word *slot, int handle, XferWriteFn write, XferSeekFn seek, XferErrorFn error) {
    write_value(slot, handle, write, seek, error, FLAGS_PLAIN, put_block64, nullptr);
}

void xfer_write_classic(Word *slot, int handle, XferWriteFn write, XferSeekFn seek, XferErrorFn error) {
    write_value(slot, handle, write, seek, error, FLAGS_CLASSIC, put_block64, nullptr);
}

void xfer_write_narrow(Word *slot, int handle, XferWriteFn write, XferSeekFn seek, XferErrorFn error) {
    write_value(slot, handle, write, seek, error, FLAGS_CLASSIC, put_block32, nullptr);
}

XferSizeInfo xfer_size(Word *slot) { return size_pass(slot, FLAGS_PLAIN, put_block64); }
XferSizeInfo xfer_size_classic(Word *slot) { return size_pass(slot, FLAGS_CLASSIC, put_block64); }
XferSizeInfo xfer_size_narrow(Word *slot) { return size_pass(slot, FLAGS_CLASSIC, put_block32); }

Word xfer_narrow_length(int type, int rank, Word count) {
    if (count < 0 || (uint64_t)count > UINT32_MAX) direct(EN_LIMIT, 0, LINE_NARROW);
    int s = ElementTypeInfoTable[type].log2_bits - (type == ET_POINTER) - 5;
    Word data;
    if (s < 0) data = (count + ((Word)1 << -s) - 1) >> -s;
    else data = count << s;  // count < 2^32 and s ≤ 2: no bits shifted out
    Word l32 = data + rank + 3 + (type == ET_POINTER && count == 0);
    if (l32 > INT32_MAX) direct(EN_LIMIT, 0, LINE_NARROW);
    return l32;
}

// ---- The version block ----

namespace {
XferVersion version_of(uint32_t kinds, uint32_t ns_flags, bool narrow) {
    XferVersion v = {};
    const Word words[6] = {7, 0, 3, 0x10031000, (Word)kinds, (Word)ns_flags};
    if (narrow) {
        for (int i = 0; i < 6; i++) {
            uint32_t w = (uint32_t)words[i];
            memcpy(v.bytes + 4 * i, &w, 4);
        }
        v.length = 24;
    } else {
        memcpy(v.bytes, words, 48);
        v.length = 48;
    }
    return v;
}
}  // namespace

XferVersion xfer_version_block(const XferSizeInfo &info) {
    if (!(info.kinds & 0xFFFF7F7F)) return XferVersion{};
    return version_of(info.kinds, info.ns_flags, info.narrow != 0);
}

XferVersion xfer_version_marker() { return version_of(0x80008000, 0, false); }

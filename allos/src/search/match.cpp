// Match: dyadic ≡ and ≢, and the comparison of whole values that the rest of the interpreter
// calls.
//
// Plan:
// - arrays_match keeps the pair under comparison in two local roots and descends into nested
//   arrays and function nodes through MatchFrames on the FrameList (one per level, popped on
//   the way up or all at once on a difference), never through machine recursion.
// - arrays_match_step decides one level by block kind. Arrays: rank and shape, complex squeezed
//   to real where it can be, character against number, then by the comparison type: arrays of
//   one non-tolerant promotion order by their raw bytes; equal-typed double and complex arrays
//   by one block comparison first, then item by item (exactly under a zero tolerance);
//   everything else through accessors converting both sides to the comparison type.
// - Record fields (defined functions, dfns, code records) are compared one level deep by the
//   step itself; their nesting is bounded by how such records are built.
// - Identical references are never looked into, at any level.
#include "search/match.h"

#include <cmath>
#include <cstring>

#include "char_macros.h"
#include "core/parseint.h"
#include "decimal/decimal.h"
#include "memory/acc.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/fsup.h"
#include "oo/classes.h"
#include "scalar/sf.h"
#include "structural/refarith.h"
#include "sysfns/sysvar.h"

static const char MATCH_SOURCE[] = "match";

double match_tol_double = 1e-14;
decQuad match_tol_dec;

// The accessors that read two arrays converted to the comparison type: file-level records, so
// that a root's accessor word never points into a dead stack frame.
static Accessor left_acc, right_acc;

// ---- Tolerance ----

void match_tolerance_setup(int) {
    int32_t fr = quad_fr();
    Word ct = *sysvar_cell(SVN_CT);
    if (fr == 645) {
        match_tol_double = pi_is_block(ct) ? pk_item_as_double(ws_ptr(ct), 0, 1e-14) : 1e-14;
    } else if (fr == 1287) {
        quad_dct(&match_tol_dec);
        // A ⎕DCT beyond the double range raises the overflow flag and is taken all the same.
        match_tol_double = decQuadIsZero(&match_tol_dec) ? 0 : dec_to_double_unchecked(&match_tol_dec);
    }
}

// ---- Raw comparison ----

int match_raw_equal(const Word *a, const Word *b) {
    int type = ws_elem_type(a);
    Word n = ws_array_count(a);
    const uint8_t *x = reinterpret_cast<const uint8_t *>(a + 3 + ws_rank(a));
    const uint8_t *y = reinterpret_cast<const uint8_t *>(b + 3 + ws_rank(b));
    if (type == ET_BOOL) {
        size_t whole = (size_t)(n >> 3);
        if (memcmp(x, y, whole) != 0) return 0;
        int rest = (int)(n & 7);
        if (!rest) return 1;
        uint8_t mask = (uint8_t)(0xFF00 >> rest);
        return ((x[whole] ^ y[whole]) & mask) == 0;
    }
    return memcmp(x, y, (size_t)n * ElementTypeInfoTable[type].size) == 0;
}

// ---- Arrays ----

// Equal-typed double (pairs = 1) or complex (pairs = 2) data of n items.
static int doubles_match(const double *x, const double *y, Word n, bool cpx) {
    double t = match_tol_double;
    if (!cpx) {
        if (t == 0) {
            for (Word i = 0; i < n; i++)
                if (!(x[i] == y[i])) return 0;
            return 1;
        }
        for (Word i = 0; i < n; i++)
            if (!dbl_tolerant_eq(x[i], y[i], t)) return 0;
        return 1;
    }
    for (Word i = 0; i < 2 * n; i += 2) {
        if (t == 0 ? !(x[i] == y[i] && x[i + 1] == y[i + 1])
                   : !z_tolerant_equal(x[i], x[i + 1], y[i], y[i + 1], t))
            return 0;
    }
    return 1;
}

// The accessor word beside a register's or a LocalRoot's value word (regs.h): the slots outlive
// the accessors' use, so the words are cleared after reading.
static void clear_accessor(Word *slot) { reinterpret_cast<Accessor **>(slot + 2)[0] = nullptr; }

// Both arrays read through accessors converted to type c, item by item.
static int converted_match(Word *lslot, Word *rslot, int c, Word n) {
    acc_open(&left_acc, lslot, 0);
    acc_open(&right_acc, rslot, 0);
    acc_set_target(&left_acc, lslot, c, 0);
    acc_set_target(&right_acc, rslot, c, 0);
    size_t size = ElementTypeInfoTable[c].size;
    int same = 1;
    for (Word i = 0; i < n && same; i++) {
        acc_next(&left_acc);
        acc_next(&right_acc);
        const uint8_t *a = left_acc.item, *b = right_acc.item;
        switch (c) {
        case ET_DOUBLE: {
            double x, y;
            memcpy(&x, a, 8);
            memcpy(&y, b, 8);
            same = dbl_tolerant_eq(x, y, match_tol_double);
            break;
        }
        case ET_COMPLEX: {
            double x[2], y[2];
            memcpy(x, a, 16);
            memcpy(y, b, 16);
            same = z_tolerant_equal(x[0], x[1], y[0], y[1], match_tol_double);
            break;
        }
        case ET_DEC128: {
            decQuad x, y;
            memcpy(&x, a, 16);
            memcpy(&y, b, 16);
            same = dec_tolerant_eq(&x, &y, &match_tol_dec);
            break;
        }
        default: same = memcmp(a, b, size) == 0;
        }
    }
    clear_accessor(lslot);
    clear_accessor(rslot);
    return same;
}

// An int64 array against one read in a tolerant type c (double, complex or decimal), which the
// accessors cannot convert int64 items to: each int64 item is taken as it is and compared with
// the other side's item, tolerantly, or exactly under a zero tolerance.
static int int64_match(Word *islot, Word *oslot, int c, Word n) {
    acc_open(&right_acc, oslot, 0);
    acc_set_target(&right_acc, oslot, c, 0);
    int same = 1;
    double ct = match_tol_double;
    for (Word i = 0; i < n && same; i++) {
        int64_t v = reinterpret_cast<const int64_t *>(ws_array_data(ws_ptr(*islot)))[i];
        acc_next(&right_acc);
        double y[2] = {0, 0};
        if (c == ET_DEC128) {
            decQuad x, d;
            dec_from_int64(&x, v);
            memcpy(&d, right_acc.item, 16);
            same = dec_tolerant_eq(&x, &d, &match_tol_dec);
            continue;
        }
        memcpy(y, right_acc.item, c == ET_COMPLEX ? 16 : 8);
        if (ct == 0)
            same = y[1] == 0 && y[0] >= -9223372036854775808.0 && y[0] < 9223372036854775808.0 &&
                   y[0] == std::trunc(y[0]) && (int64_t)y[0] == v;
        else if (c == ET_COMPLEX)
            same = z_tolerant_equal((double)v, 0, y[0], y[1], ct);
        else
            same = dbl_tolerant_eq((double)v, y[0], ct);
    }
    clear_accessor(oslot);
    return same;
}

static int arrays_step(Word *lslot, Word *rslot) {
    Word *a = ws_ptr(*lslot), *b = ws_ptr(*rslot);
    int rank = ws_rank(a);
    if (rank != ws_rank(b)) return 0;
    for (int k = rank - 1; k >= 0; k--)
        if (a[3 + k] != b[3 + k]) return 0;
    while (ws_elem_type(a) == ET_COMPLEX && pk_squeeze(a)) {}
    while (ws_elem_type(b) == ET_COMPLEX && pk_squeeze(b)) {}
    int ta = ws_elem_type(a), tb = ws_elem_type(b);
    const ElementTypeInfo &ia = ElementTypeInfoTable[ta], &ib = ElementTypeInfoTable[tb];
    if ((ia.flags & ETF_CHAR) != (ib.flags & ETF_CHAR)) return 0;
    Word n = ws_array_count(a);
    bool nested = ws_kind(a) == BK_NESTED || ws_kind(b) == BK_NESTED;
    if (n == 0 && !nested) return 1;
    int w = ia.order > ib.order ? ta : tb;
    if (w == ET_POINTER) return ws_kind(a) == BK_NESTED && ws_kind(b) == BK_NESTED ? 2 : 0;
    int c = w;
    if (ElementTypeInfoTable[w].order == ElementTypeInfoTable[ET_DOUBLE].order)
        c = quad_fr() == 1287 ? ET_DEC128 : ET_DOUBLE;
    bool tolerant = ElementTypeInfoTable[c].flags & ETF_NONINTEGER;
    if (tolerant) match_tolerance_setup(c);
    if (ia.order == ib.order && !tolerant) return match_raw_equal(a, b);
    if (ta == tb && (ta == ET_DOUBLE || ta == ET_COMPLEX)) {
        if (match_raw_equal(a, b)) return 1;
        return doubles_match(reinterpret_cast<const double *>(ws_array_data(a)),
                             reinterpret_cast<const double *>(ws_array_data(b)), n,
                             ta == ET_COMPLEX);
    }
    if (ta == ET_INT64 && tolerant) return int64_match(lslot, rslot, c, n);
    if (tb == ET_INT64 && tolerant) return int64_match(rslot, lslot, c, n);
    return converted_match(lslot, rslot, c, n);
}

// ---- Other kinds ----

// Whether two record fields are the same: identical, or a step answering 1 (exact) or any
// non-zero result.
static bool field_same(Word a, Word b, bool exact) {
    if (a == b) return true;
    if (!pi_is_block(a) || !pi_is_block(b)) return false;
    LocalRoot l, r;
    ws_add_ref(a);
    roots_link(&l, a);
    ws_add_ref(b);
    roots_link(&r, b);
    int s = arrays_match_step(&l.value, &r.value);
    slot_release(&r.value);
    roots_unlink(&r);
    slot_release(&l.value);
    roots_unlink(&l);
    return exact ? s == 1 : s != 0;
}

static bool fields_same(const Word *a, const Word *b, std::initializer_list<int> words, bool exact) {
    for (int w : words)
        if (!field_same(a[w], b[w], exact)) return false;
    return true;
}

static bool is_space_record(const Word *p) {
    int sub = frame_subtype(p);
    return ws_kind(p) == BK_RECORD && (sub == NS_REF_SUBTYPE || sub == NS_RECORD_SUBTYPE);
}

static int records_step(Word *a, Word *b) {
    if (frame_class(a) != FC_SERVICE || frame_class(b) != FC_SERVICE)
        err_raise(EN_NONCE, 0, 0, MATCH_SOURCE, MATCH_LINE_RECORD);
    int sub = frame_subtype(a);
    if (sub != frame_subtype(b)) return 0;
    switch (sub) {
    case DFN_FRAME_SUBTYPE:
        return a[20] == b[20] && a[25] == b[25] && ((a[26] ^ b[26]) & 0xF0000) == 0 &&
               fields_same(a, b, {7, 5, 16}, false);
    case 0x3B: {
        if (a[4] != b[4]) return 0;
        Word n = a[4] / 2;
        for (Word i = 0; i < n; i++) {
            if (!field_same(a[5 + 2 * i], b[5 + 2 * i], false) ||
                !field_same(a[6 + 2 * i], b[6 + 2 * i], false) || a[5 + 2 * n + i] != b[5 + 2 * n + i])
                return 0;
        }
        return 1;
    }
    case 0x40: return fields_same(a, b, {7, 5, 6}, false);
    default: return 0;  // references the .NET bridge alone could call equal
    }
}

// The name of a symbol entry (from word 7), or null for a 6-word tree node.
static const char16_t *symbol_name(const Word *p) {
    return ws_block_words(p) > 7 ? reinterpret_cast<const char16_t *>(p + 7) : nullptr;
}

int arrays_match_step(Word *lslot, Word *rslot) {
    // The prototypes of arrays of namespaces match when they are made for one class (or none).
    if (oo_is_class_proto(*lslot) || oo_is_class_proto(*rslot))
        return oo_is_class_proto(*lslot) && oo_is_class_proto(*rslot) &&
               ns_space_of(ws_ptr(*lslot)[4]) == ns_space_of(ws_ptr(*rslot)[4]);
    if (pi_kind(*lslot) == BK_INDIRECT) fsup_resolve(lslot, 0, 1);
    if (pi_kind(*rslot) == BK_INDIRECT) fsup_resolve(rslot, 0, 1);
    Word l = *lslot, r = *rslot;
    if (l == r) return 1;
    if (!pi_is_block(l) || !pi_is_block(r)) return 0;
    Word *a = ws_ptr(l), *b = ws_ptr(r);
    // Two references to one space match whatever form each takes, and so do two null
    // references; other spaces match only when they stand for .NET objects the bridge calls
    // equal.
    if (is_space_record(a) && is_space_record(b)) {
        if (ns_deref(l) == ns_deref(r) || (ns_flag_bit8(l) && ns_flag_bit8(r))) return 1;
        return refarith_equal(lslot, rslot);
    }
    int kind = ws_kind(a);
    if (kind != ws_kind(b)) return 0;
    switch (kind) {
    case BK_SIMPLE: case BK_NESTED: return arrays_step(lslot, rslot);
    case BK_SYMBOL: {
        const char16_t *x = symbol_name(a), *y = symbol_name(b);
        return x && y && str16_cmp(x, y) == 0;
    }
    case BK_PTRLIST: {
        Word n = (a[2] >> 4) & 0xFFF;
        if (n != ((b[2] >> 4) & 0xFFF)) return 0;
        for (Word i = n - 1; i >= 0; i--)
            if (!field_same(a[3 + i], b[3 + i], false)) return 0;
        return 1;
    }
    case BK_FNBODY:
        if (((a[2] ^ b[2]) & 0x3FFFFF0) != 0) return 0;
        if (!fields_same(a, b, {3, 4, 5}, true)) return 0;
        if (a[2] & (1 << 21)) return field_same(a[6], b[6], true) && a[7] == b[7];
        return 1;
    case BK_RECORD: return records_step(a, b);
    case BK_CODE: {
        if (((a[2] ^ b[2]) & 0xFFFFF0) != 0) return 0;
        if (!fields_same(a, b, {3, 4}, true)) return 0;
        int v = (int)((a[2] >> 20) & 15);
        if (v == 0) return a[5] == b[5];
        if (v == 1) return fields_same(a, b, {5, 6}, true) && a[7] == b[7];
        return 1;
    }
    case BK_EXTOBJ: return 0;
    case BK_FNNODE: {
        bool deeper = false;
        for (int w = 3; w <= 5; w++) {
            if (a[w] == b[w]) continue;
            if (!pi_is_block(a[w]) || !pi_is_block(b[w])) return 0;
            deeper = true;
        }
        return deeper ? 2 : 1;
    }
    case BK_INDIRECT: err_raise(EN_NONCE, 0, 0, MATCH_SOURCE, MATCH_LINE_INDIRECT);
    case BK_RAW:
        if (a[0] != b[0]) return 0;
        return memcmp(a + 2, b + 2, (size_t)(ws_block_words(a) - 2) * 8) == 0;
    default: err_raise(EN_NONCE, 0, 0, MATCH_SOURCE, MATCH_LINE_KIND);
    }
}

// ---- The driver ----

// Pushes a MatchFrame for the pair in the two roots (their references move into it).
static void push_level(LocalRoot *l, LocalRoot *r) {
    Word *f = frame_push(FRAME_VALUE, MATCH_FRAME_WORDS - 5, 2);
    f[MFW_LEFT] = l->value;
    f[MFW_RIGHT] = r->value;
    l->value = r->value = 0;
    l->acc = r->acc = nullptr;
    Word *p = ws_ptr(f[MFW_LEFT]);
    if (ws_kind(p) == BK_FNNODE) {  // LPFUN, the code and RPFUN: words 3 to 5
        f[MFW_INDEX] = 0;
        f[MFW_END] = 3;
        return;
    }
    Word n = ws_array_count(p);
    f[MFW_INDEX] = ws_rank(p);
    f[MFW_END] = ws_rank(p) + (n ? n : 1);  // an empty array's prototype is compared
}

// Whether two arrays of one kind, simple or nested, differ by their shapes or (simple ones) by
// holding characters and numbers, as arrays_step finds it first.
static bool shapes_differ(Word l, Word r) {
    if (!pi_is_block(l) || !pi_is_block(r)) return false;
    const Word *a = ws_ptr(l), *b = ws_ptr(r);
    int k = ws_kind(a);
    if ((k != BK_SIMPLE && k != BK_NESTED) || ws_kind(b) != k) return false;
    int rank = ws_rank(a);
    if (rank != ws_rank(b)) return true;
    for (int i = 0; i < rank; i++)
        if (a[3 + i] != b[3 + i]) return true;
    return k == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR) !=
                                 (ElementTypeInfoTable[ws_elem_type(b)].flags & ETF_CHAR);
}

// Whether two simple arrays hold characters of one type: then they match as their bytes do.
static bool same_char_arrays(Word l, Word r) {
    if (!pi_is_block(l) || !pi_is_block(r)) return false;
    const Word *a = ws_ptr(l), *b = ws_ptr(r);
    return ws_kind(a) == BK_SIMPLE && ws_kind(b) == BK_SIMPLE && ws_elem_type(a) == ws_elem_type(b) &&
           ws_is_char_type(ws_elem_type(a));
}

static bool enclosed_scalar(Word v) {
    if (!pi_is_block(v)) return false;
    const Word *p = ws_ptr(v);
    return ws_kind(p) == BK_NESTED && ws_rank(p) == 0;
}

int arrays_match_walk(Word left, Word right) {
    // Two enclosed scalars match as their items do (their holders keep the items).
    while (left != right && enclosed_scalar(left) && enclosed_scalar(right)) {
        left = ws_array_data(ws_ptr(left))[0];
        right = ws_array_data(ws_ptr(right))[0];
    }
    if (left == right) return 1;
    if (match_kinds_differ(left, right) || shapes_differ(left, right)) return 0;
    if (same_char_arrays(left, right)) return match_raw_equal(ws_ptr(left), ws_ptr(right));
    LocalRoot l, r;
    ws_add_ref(left);
    roots_link(&l, left);
    ws_add_ref(right);
    roots_link(&r, right);
    int depth = 0, answer = 0;
    for (;;) {
        int s = l.value == r.value ? 1 : arrays_match_step(&l.value, &r.value);
        if (s == 0) break;
        if (s == 2) {
            push_level(&l, &r);
            depth++;
        } else {
            slot_release(&l.value);
            slot_release(&r.value);
            if (depth == 0) {
                answer = 1;
                break;
            }
            pi_top_frame()[MFW_INDEX]++;
        }
        // The next pair: items whose left word is a small code were settled by the step.
        Word *f = pi_top_frame();
        for (;;) {
            Word *lb = ws_ptr(f[MFW_LEFT]);
            while (f[MFW_INDEX] < f[MFW_END] && !pi_is_block(lb[3 + f[MFW_INDEX]])) f[MFW_INDEX]++;
            if (f[MFW_INDEX] < f[MFW_END]) break;
            frame_pop();
            if (--depth == 0) break;
            f = pi_top_frame();
            f[MFW_INDEX]++;
        }
        if (depth == 0) {
            answer = 1;
            break;
        }
        Word i = 3 + f[MFW_INDEX];
        l.value = ws_ptr(f[MFW_LEFT])[i];
        r.value = ws_ptr(f[MFW_RIGHT])[i];
        ws_add_ref(l.value);
        ws_add_ref(r.value);
    }
    for (; depth > 0; depth--) frame_pop();
    l.acc = r.acc = nullptr;
    slot_release(&r.value);
    roots_unlink(&r);
    slot_release(&l.value);
    roots_unlink(&l);
    return answer;
}

void prim_match() { pi_reg_set(REG_RSLT, ws_word(acc_bool_scalar(arrays_match(Larg(), Rarg())))); }

void prim_not_match() {
    pi_reg_set(REG_RSLT, ws_word(acc_bool_scalar(!arrays_match(Larg(), Rarg()))));
}

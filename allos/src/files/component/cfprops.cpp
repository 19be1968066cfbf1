// ⎕FPROPS, the shared property rules and the component-file I-beams.
//
// A setting request is five slots (J, C, U, B, Z), each with its new value, the file's old one
// and the position of its pair. The header changes form before anything else; a shrinking
// header takes its new kind in the same write, so that at every moment the kind byte
// describes a header the file has. An unjournaled file whose header changes form, and a file
// whose header shrinks (it ends unjournaled), is converted in a copy that replaces it at the
// end, so that a crash leaves it as it was or converted.
#include "files/component/cfprops.h"

#include <cstring>
#include <vector>

#include "files/component/cfaccess.h"
#include "files/component/cfconvert.h"
#include "files/component/cfjournal.h"
#include "files/component/cfresize.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "startup.h"
#include "sysfns/avu.h"

static constexpr char CFPROPS_SOURCE[] = "cfprops";

static Word *array_of(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT ? ws_ptr(v) : nullptr; }

static void cfprops_result_set(Word *p) {
    slot_release(&Rslt());
    Rslt() = ws_word(p);
}

static int cfprops_is_chars(const Word *p) { return ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR; }

void fprops_validate(int c, int j, int wide, int u, int b, int z_given, int z) {
    if (j >= 2 && !c) err_raise(EN_DOMAIN, CFD_NEEDS_CHECKSUMS, 0, CFPROPS_SOURCE, 1);
    if (z && ((!j && !c) || !wide))
        err_raise(EN_DOMAIN, z_given ? (int32_t)CFD_COMPRESSION_KIND : (int32_t)CFD_COMPRESSION_SET, 0, CFPROPS_SOURCE, 2);
    if (u && !wide) err_raise(EN_TRANSLATION, CFD_SMALL_SPAN, 0, CFPROPS_SOURCE, 3);
    if (b && !(j >= 1 && c && wide)) err_raise(EN_DOMAIN, CFD_TRANSACTION_KIND, 0, CFPROPS_SOURCE, 4);
}

// ---- The file's properties ----

enum PropSlot { P_J, P_C, P_U, P_B, P_Z, P_SLOTS };
static const char32_t SlotLetters[P_SLOTS + 1] = U"JCUBZ";
static const int SlotMaximum[P_SLOTS] = {3, 1, 1, 1, 1};
static const int32_t SlotDetail[P_SLOTS] = {CFD_JOURNAL_LEVEL, CFD_CHECKSUM_LEVEL, CFD_PROPERTY_VALUE,
                                            CFD_TRANSACTION_LEVEL, CFD_COMPRESSION_LEVEL};

// The value of a query letter, -1 for a letter that names no property.
static int property_of(const TieSlot *s, char32_t letter) {
    switch (letter) {
    case U'B': return s->transactions;
    case U'C': return s->layout.trailer != 0;
    case U'E': return s->swapped;
    case U'J': return s->journal;
    case U'S': return s->layout.width;
    case U'U': return cf_wide(s) && (s->hdr.bytes[HO_ARCH] & 0x04) ? 1 : 0;
    case U'Z': return s->layout.extended && (hdr_u32(&s->hdr, HO_PROP_FLAGS) & 1) ? 1 : 0;
    }
    return -1;
}

static void props_query(TieSlot *s) {
    cf_op_begin(1);
    cf_access_check(CFP_READ);
    Word *l = array_of(Larg());
    if (!cfprops_is_chars(l)) err_raise(EN_DOMAIN, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 10);
    int rank = ws_rank(l);
    if (rank > 1) err_raise(EN_RANK, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 11);
    Word n = ws_array_count(l);
    LocalRoot r;
    roots_link(&r, ws_word(ws_alloc_array(ET_INT8, rank, n)));
    l = array_of(Larg());
    int8_t *out = reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(r.value)));
    std::vector<char32_t> letters((size_t)n + 1);
    pk_chars_to_str32(l, letters.data(), (int64_t)n);
    for (Word i = 0; i < n; i++) {
        int v = property_of(s, letters[i]);
        if (v < 0) err_raise(EN_DOMAIN, CFD_PROPERTY_NAME, 0, CFPROPS_SOURCE, 12);
        out[i] = (int8_t)v;
    }
    cf_current = s;
    cf_op_end(0);
    cfprops_result_set(ws_ptr(r.value));
    roots_unlink(&r);
}

// Item i of a pair: the letter (want_char) or the value. A pair is a nested vector of scalars,
// or a simple vector.
static int64_t pair_item(Word *pair, int i, int want_char) {
    Word *a = pair;
    Word k = (Word)i;
    if (ws_kind(pair) == BK_NESTED) {
        a = array_of(ws_array_data(pair)[i]);
        if (!a) err_raise(EN_DOMAIN, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 20);
        if (ws_rank(a) != 0) err_raise(EN_RANK, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 21);
        if (ws_kind(a) != BK_SIMPLE) err_raise(EN_DOMAIN, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 22);
        k = 0;
    } else if (ws_kind(pair) != BK_SIMPLE) {
        err_raise(EN_DOMAIN, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 23);
    }
    if (want_char) {
        if (!cfprops_is_chars(a)) err_raise(EN_DOMAIN, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 24);
        char32_t two[3];
        pk_chars_to_str32(a, two, 2);
        return (int64_t)two[k];
    }
    if (cfprops_is_chars(a)) err_raise(EN_DOMAIN, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 25);
    int64_t v;
    if (!tie_item_integer(a, k, &v)) return -1;
    return v;
}

struct PropRequest {
    int value[P_SLOTS];
    int old[P_SLOTS];
    int position[P_SLOTS];  // 1-based position of the pair, 0 when not given
    int pairs;
};

static void pair_parse(Word *pair, int position, PropRequest *rq) {
    if (!pair) err_raise(EN_DOMAIN, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 30);
    if (ws_rank(pair) != 1) err_raise(EN_RANK, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 31);
    if (ws_array_count(pair) != 2) err_raise(EN_LENGTH, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 32);
    char32_t letter = (char32_t)pair_item(pair, 0, 1);
    int slot = 0;
    while (slot < P_SLOTS && SlotLetters[slot] != letter) slot++;
    if (slot == P_SLOTS) err_raise(EN_DOMAIN, CFD_PROPERTY_NAME, 0, CFPROPS_SOURCE, 33);
    if (rq->position[slot]) err_raise(EN_DOMAIN, CFD_PROPERTY_DUPLICATED, 0, CFPROPS_SOURCE, 34);
    int64_t v = pair_item(pair, 1, 0);
    if (v < 0 || v > SlotMaximum[slot]) err_raise(EN_DOMAIN, SlotDetail[slot], 0, CFPROPS_SOURCE, 35);
    rq->value[slot] = (int)v;
    rq->position[slot] = position;
}

// The pairs of the left argument; answers 1 when it was one pair not enclosed.
static int pairs_parse(PropRequest *rq) {
    Word *l = array_of(Larg());
    if (ws_kind(l) != BK_NESTED) err_raise(EN_DOMAIN, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 40);
    if (ws_rank(l) > 1) err_raise(EN_RANK, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 41);
    Word n = ws_array_count(l);
    Word *first = n ? array_of(ws_array_data(l)[0]) : nullptr;
    if (n == 2 && first && ws_kind(first) == BK_SIMPLE) {
        pair_parse(l, 1, rq);
        rq->pairs = 1;
        return 1;
    }
    for (Word i = 0; i < n; i++) pair_parse(array_of(ws_array_data(array_of(Larg()))[i]), (int)i + 1, rq);
    rq->pairs = (int)n;
    return 0;
}

static void props_set(TieSlot *s) {
    txn_guard();
    if (s->read_only || s->opt_read_only) cf_error(EN_FILE_ACCESS, CFD_READ_ONLY, 0, CFPROPS_SOURCE, 50);
    cf_op_begin(2);
    cf_access_check(CFP_STAC);
    PropRequest rq = {};
    int single = pairs_parse(&rq);
    rq.old[P_J] = s->journal;
    rq.old[P_C] = s->layout.trailer != 0;
    rq.old[P_U] = property_of(s, U'U');
    rq.old[P_B] = s->transactions;
    rq.old[P_Z] = property_of(s, U'Z');
    int v[P_SLOTS];
    for (int k = 0; k < P_SLOTS; k++) v[k] = rq.position[k] ? rq.value[k] : rq.old[k];
    fprops_validate(v[P_C], v[P_J], cf_wide(s), v[P_U], v[P_B], rq.position[P_Z] != 0, v[P_Z]);
    if (s->share != 0 && (rq.position[P_J] || rq.position[P_C] || rq.position[P_U] || rq.position[P_B]))
        err_raise(EN_DOMAIN, CFD_EXCLUSIVE, 0, CFPROPS_SOURCE, 51);
    // The result first: nothing can fail after the file has changed but the file's own steps.
    LocalRoot r;
    roots_link(&r, ws_word(ws_alloc_array(ET_INT8, single ? 0 : ws_rank(array_of(Larg())), (Word)rq.pairs)));
    int8_t *out = reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(r.value)));
    for (int k = 0; k < P_SLOTS; k++)
        if (rq.position[k]) out[rq.position[k] - 1] = (int8_t)rq.old[k];
    int kind_changes = v[P_J] != rq.old[P_J] || v[P_C] != rq.old[P_C] || v[P_B] != rq.old[P_B];
    int extended = v[P_J] || v[P_C];
    if (extended != s->layout.extended) {
        CfKindProps shrunk = {v[P_B], cf_wide(s), v[P_C], v[P_J]};
        hdr_set_form(extended, extended ? nullptr : &shrunk);
        if (!extended) kind_changes = 0;
    }
    if (s->layout.extended && !hdr_u64(&s->hdr, HO_CREATED_S) && !hdr_u64(&s->hdr, HO_CREATED_US)) hist_record(1);
    // A file becoming journaled is journaled before its components gain trailers, so that each
    // conversion commits whole (J above 1 needs C, which comes after).
    if (rq.position[P_C] && v[P_J] && !s->journal) {
        hdr_set_kind(rq.old[P_C] ? v[P_J] : 1, rq.old[P_C], rq.old[P_B]);
        kind_changes = 1;
    }
    if (rq.position[P_C]) cks_convert_all(v[P_C], s->journal ? 1 : v[P_J] != 0);
    if (kind_changes) {
        hdr_set_kind(v[P_J], v[P_C], v[P_B]);
        if (s->layout.extended) hdr_set_u64(&s->hdr, HO_TXN_TYPE, (uint64_t)v[P_B]);
    }
    if (rq.position[P_U] && cf_wide(s) && v[P_U] != rq.old[P_U]) {
        s->hdr.bytes[HO_ARCH] = (uint8_t)(v[P_U] ? s->hdr.bytes[HO_ARCH] | 0x04 : s->hdr.bytes[HO_ARCH] & ~0x04);
        s->dirty = 1;
    }
    if (rq.position[P_Z] && v[P_Z] != rq.old[P_Z]) {
        uint32_t flags = hdr_u32(&s->hdr, HO_PROP_FLAGS);
        hdr_set_u32(&s->hdr, HO_PROP_FLAGS, v[P_Z] ? flags | 1 : flags & ~1u);
        s->dirty = 1;
    }
    cf_current = s;
    // A copy has all of it when it replaces the file.
    int replaced = cf_replace_publish();
    cf_op_end(!replaced);
    cfprops_result_set(ws_ptr(r.value));
    roots_unlink(&r);
}

void quad_fprops() {
    TieSlot *s = tie_find(1);
    Word *l = array_of(Larg());
    if (!l) err_raise(EN_DOMAIN, CFD_PROPS_ARG, 0, CFPROPS_SOURCE, 60);
    if (ws_kind(l) == BK_SIMPLE) props_query(s);
    else props_set(s);
}

// ---- I-beams ----

// The one item of the right argument as a whole number: LENGTH ERROR unless it has exactly
// one item, DOMAIN ERROR unless that is a whole number.
static int64_t option_one(int64_t low, int64_t high) {
    Word *p = array_of(Rarg());
    if (!p || ws_array_count(p) != 1) err_raise(EN_LENGTH, CFD_OPTION_VALUE, 0, CFPROPS_SOURCE, 70);
    int64_t v;
    if (ws_kind(p) != BK_SIMPLE || cfprops_is_chars(p) || !tie_item_integer(p, 0, &v) || v < low || v > high)
        err_raise(EN_DOMAIN, CFD_OPTION_VALUE, 0, CFPROPS_SOURCE, 71);
    return v;
}

static void result_int(int64_t v) { cfprops_result_set(pk_int64_scalar(v)); }

void ibeam_cf_verify() {
    int v = (int)option_one(0, 1);
    int old = cf_verify_checksums;
    cf_verify_checksums = v;
    result_int(old);
}

// The default kind with one property replaced: stored when the combination is a kind, else
// DOMAIN ERROR with detail.
static void default_kind_set(int c, int j, int32_t detail) {
    if (cf_kind_encode(0, 1, c, j) < 0) err_raise(EN_DOMAIN, detail, 0, CFPROPS_SOURCE, 72);
    fcreate_props_c = c;
    fcreate_props_j = j;
}

void ibeam_cf_width() {
    // Every new file is 64-bit: no other width makes a valid kind.
    if (option_one(INT64_MIN, INT64_MAX) != 64) err_raise(EN_DOMAIN, CFD_OPTION_VALUE, 0, CFPROPS_SOURCE, 73);
    result_int(64);
}

void ibeam_cf_checksums() {
    int64_t c = option_one(0, INT64_MAX);
    if (c > 1) err_raise(EN_DOMAIN, CFD_CHECKSUM_LEVEL, 0, CFPROPS_SOURCE, 74);
    int old = fcreate_props_c;
    default_kind_set((int)c, fcreate_props_j, CFD_NEEDS_CHECKSUMS);
    result_int(old);
}

void ibeam_cf_journaling() {
    int64_t j = option_one(0, INT64_MAX);
    if (j > 3) err_raise(EN_DOMAIN, CFD_JOURNAL_LEVEL, 0, CFPROPS_SOURCE, 75);
    int old = fcreate_props_j;
    default_kind_set(fcreate_props_c, (int)j, CFD_NEEDS_CHECKSUMS);
    result_int(old);
}

void ibeam_cf_defaults() {
    Word *r = ws_alloc_array(ET_INT32, 1, 3);
    int32_t *v = reinterpret_cast<int32_t *>(ws_array_data(r));
    v[0] = 64;
    v[1] = fcreate_props_c;
    v[2] = fcreate_props_j;
    pk_squeeze(r);
    cfprops_result_set(r);
}

void ibeam_cf_minus_one() {
    option_one(INT64_MIN, INT64_MAX);
    cfprops_result_set(pk_int_scalar(-1));
}

void ibeam_cf_empty() {
    option_one(INT64_MIN, INT64_MAX);
    cfprops_result_set(ws_alloc_array(ET_BOOL, 1, 0));
}

void ibeam_cf_user() {
    Word *p = array_of(Rarg());
    if (!p || ws_rank(p) != 0) err_raise(EN_RANK, CFD_OPTION_VALUE, 0, CFPROPS_SOURCE, 76);
    int64_t u;
    if (ws_kind(p) != BK_SIMPLE || cfprops_is_chars(p) || !tie_item_integer(p, 0, &u) || u < 0 || u > 0xFFFFFFFFll)
        err_raise(EN_DOMAIN, CFD_OPTION_VALUE, 0, CFPROPS_SOURCE, 77);
    int64_t old = cf_replacement_user;
    cf_replacement_user = (uint32_t)u;
    // Every tie re-reads its access matrix at its next operation.
    for (TieSlot &s : TieTable)
        if (s.tie) s.acm_stamp = hdr_u32(&s.hdr, HO_ACM_STAMP) - 1;
    result_int(old);
}

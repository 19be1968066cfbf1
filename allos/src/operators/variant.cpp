// The variant operator ⍠ and the option walk, pair taking and name lookup its users share.
//
// Plan:
//  - variant_apply checks f and V, pushes the 6-word VariantFrame holding f⍠V and applies f:
//    a plain system function in place (its handler returns, or raises), anything else through
//    op_call_operand and the main loop, which resumes this handler; either way the frame goes.
//  - variant_for_each_option walks the frame list from the given frame: SpaceFrames and the
//    frames of namespace-qualified calls are passed over, every VariantFrame's V is taken apart
//    into options, innermost first, and any other frame ends the walk. The frame being looked
//    at and each option's value are held in local roots: handlers may allocate.
//  - Names are looked up by length, then code point by code point, with one comparison per
//    width of the name's characters (classic and 8-bit, 16-bit, 32-bit); nothing allocates.
#include "operators/variant.h"

#include "core/parseint.h"
#include "operators/op.h"

// ---- Errors ----

[[noreturn]] static void variant_error(int32_t line, const char16_t *insert = u"") {
    err_raise(EN_DOMAIN, VARIANT_DETAIL, 0, VARIANT_SOURCE, line, insert);
}

// ": '" name "': invalid option" (or value), the name's characters as 16-bit ones; a name too
// long for the buffer is cut.
[[noreturn]] static void unknown_name_error(Word *name, int value) {
    static char16_t text[300];
    const char16_t *tail = value ? u"': invalid value" : u"': invalid option";
    int n = 0;
    text[n++] = u':';
    text[n++] = u' ';
    text[n++] = u'\'';
    Word count = ws_array_count(name);
    const void *data = ws_array_data(name);
    int type = ws_elem_type(name);
    for (Word i = 0; i < count && n < 256; i++) {
        uint32_t c = type == ET_CHAR32   ? static_cast<const uint32_t *>(data)[i]
                     : type == ET_CHAR16 ? static_cast<const uint16_t *>(data)[i]
                                         : static_cast<const uint8_t *>(data)[i];
        text[n++] = (char16_t)c;  // beyond the 16-bit range the unit is cut, as the insert is 16-bit
    }
    for (const char16_t *t = tail; *t; t++) text[n++] = *t;
    text[n] = 0;
    variant_error(VL_NAME, text);
}

// ---- Name lookup ----

template <class C> static bool same_name(const C *name, const char32_t *row, int64_t n) {
    for (int64_t i = 0; i < n; i++)
        if ((char32_t)name[i] != row[i]) return false;
    return true;
}

static bool variant_is_char_array(Word v) {
    if (!pi_is_array(v)) return false;
    Word *a = ws_ptr(v);
    return ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR) &&
           ws_rank(a) <= 1;
}

int variant_row_code(const OptionRow *table, Word *name) {
    int64_t n = (int64_t)ws_array_count(name);
    const void *data = ws_array_data(name);
    int type = ws_elem_type(name);
    for (const OptionRow *r = table; r->name; r++) {
        if (r->length != n) continue;
        bool same = type == ET_CHAR32   ? same_name(static_cast<const uint32_t *>(data), r->name, n)
                    : type == ET_CHAR16 ? same_name(static_cast<const uint16_t *>(data), r->name, n)
                                        : same_name(static_cast<const uint8_t *>(data), r->name, n);
        if (same) return r->code;
    }
    return -1;
}

int variant_find_option(const OptionRow *table, Word *slot, int value) {
    Word *name = ws_ptr(*slot);
    int code = variant_row_code(table, name);
    if (code < 0) unknown_name_error(name, value);
    return code;
}

int variant_value_code(const OptionRow *table, Word *slot) {
    if (!variant_is_char_array(*slot))
        err_raise(EN_DOMAIN, VARIANT_DETAIL_BAD_VALUE, 0, VARIANT_SOURCE, VL_BAD_VALUE);
    return variant_find_option(table, slot, 1);
}

// ---- Pairs and the walk ----

// A pair: a two-item vector whose first item is a simple character scalar or vector.
static bool variant_is_pair(Word v) {
    if (!pi_is_array(v)) return false;
    Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_NESTED || ws_rank(a) != 1 || ws_array_count(a) != 2) return false;
    return variant_is_char_array(ws_array_data(a)[0]);
}

void variant_take_pair(Word *slot, const OptionRow *table, VariantHandler handler, void *context) {
    LocalRoot name, value;
    roots_link(&name);
    roots_link(&value);
    pk_item_scalar(&name.value, ws_ptr(*slot), 0);
    pk_item_scalar(&value.value, ws_ptr(*slot), 1);
    // A one-character name given as a scalar is the scalar's own block: count 1 either way.
    int code = variant_find_option(table, &name.value, 0);
    handler(code, &value.value, context, 0);
    slot_release(&value.value);
    slot_release(&name.value);
    roots_unlink(&value);
    roots_unlink(&name);
}

// The options of one V (held in *slot), in order.
static void take_options(Word *slot, const OptionRow *table, int principal, VariantHandler handler,
                         void *context) {
    Word v = *slot;
    bool ref = is_ns_ref(v);
    if (ref || (pi_is_array(v) && ws_rank(ws_ptr(v)) == 0)) {
        if (!principal) variant_error(VL_PRINCIPAL, u": no principal option defined for this function");
        handler(0, slot, context, ref ? 1 : 0);
        return;
    }
    if (!pi_is_array(v) || ws_kind(ws_ptr(v)) != BK_NESTED || ws_rank(ws_ptr(v)) != 1)
        variant_error(VL_SHAPE);
    if (variant_is_pair(v)) {
        variant_take_pair(slot, table, handler, context);
        return;
    }
    Word n = ws_array_count(ws_ptr(v));
    for (Word i = 0; i < n; i++)
        if (!variant_is_pair(ws_array_data(ws_ptr(v))[i])) variant_error(VL_SHAPE);
    LocalRoot pair;
    roots_link(&pair);
    for (Word i = 0; i < n; i++) {
        pk_item_scalar(&pair.value, ws_ptr(*slot), (int64_t)i);
        variant_take_pair(&pair.value, table, handler, context);
        slot_release(&pair.value);
    }
    roots_unlink(&pair);
}

// A frame the walk passes over: a SpaceFrame or the frame of a namespace-qualified call.
static bool passed_over(const Word *f) {
    return pi_tag(f) == SPACE_FRAME_TYPE || pi_tag(f) == (0x5005 | 69 << 4);
}
static bool is_variant_frame(const Word *f) {
    return pi_tag(f) == (0x5005 | 251 << 4) || pi_tag(f) == (0x5005 | 252 << 4);
}

void variant_for_each_option(Word frame, const OptionRow *table, int principal,
                             VariantHandler handler, void *context) {
    LocalRoot cur, options;
    roots_link(&cur, frame);
    roots_link(&options);
    ws_add_ref(frame);
    while (pi_is_block(cur.value)) {
        Word *f = ws_ptr(cur.value);
        if (is_variant_frame(f)) {
            options.value = ws_ptr(f[OPF_NODE])[FNN_RIGHT];
            ws_add_ref(options.value);
            take_options(&options.value, table, principal, handler, context);
            slot_release(&options.value);
        } else if (!passed_over(f)) {
            break;
        }
        Word next = ws_ptr(cur.value)[3];
        ws_add_ref(next);
        slot_release(&cur.value);
        cur.value = next;
    }
    slot_release(&cur.value);
    roots_unlink(&options);
    roots_unlink(&cur);
}

// ---- The operator ----

// Whether f takes options: a listed system function, a ⎕R, ⎕S or ⍠ derived function, or an
// external function.
static bool takes_options(Word f) {
    if (!pi_is_block(f)) {
        for (int i = 0; i < VARIANT_USERS; i++)
            if (VariantUserTable[i].token && (Word)VariantUserTable[i].token == f) return true;
        return false;
    }
    Word *p = ws_ptr(f);
    if (ws_kind(p) == BK_FNNODE) {
        Word code = p[FNN_CODE];
        return !(p[2] & FN_TRAIN) && code >= 249 && code <= 252;
    }
    return ws_kind(p) == BK_CODE && ((p[2] >> 20) & 15) == 4;
}

void variant_apply(int resume, uint64_t code) {
    if (!resume) {
        Word *node = ws_ptr(PFUNCTION());
        Word operand = node[FNN_LEFT];
        if (operand_is_array(operand, 0)) variant_error(VL_OPERAND);
        Word f = operand;
        while (pi_is_node(f) && ws_ptr(f)[FNN_CODE] == 69) f = ws_ptr(f)[FNN_LEFT];
        if (!takes_options(f)) variant_error(VL_OPERAND);
        if (!pi_is_block(node[FNN_RIGHT])) variant_error(VL_OPTIONS);
        frame_push((int)code, 1, 1);
        if (!pi_is_block(operand)) {
            Word *fr = pi_top_frame();
            fr[OPF_NODE] = PFUNCTION();
            PFUNCTION() = operand;
            parse_apply_fn(0);
        } else {
            op_call_operand();
        }
    }
    frame_pop();
}

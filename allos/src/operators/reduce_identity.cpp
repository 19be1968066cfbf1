// The identity of a reduction over an argument without items (op_reduce_identity): the table of
// identities by operand, and their spreading over the prototype of a nested argument.
//
// Plan:
//  - An empty result takes the argument's prototype (reshape_to_shape with no items).
//  - Otherwise the operand is looked through (an axis node, a plain or namespace-bound node)
//    to a primitive, whose identity is a shared scalar (0, 1), the largest or most negative
//    finite number of ⎕FR, the empty numeric vector (∪), or for , and ⍪ the argument's
//    prototype with its last or first axis made empty, by a replicate of the prototype by 0.
//  - Every result item is the identity; with a nested argument and a scalar identity each item
//    is instead the argument's prototype with every simple value replaced by an array of the
//    identity of the same shape (a generic traversal, whatever the nesting depth). The result is built by
//    reshape_to_shape of one item, then simplified.
#include <cfloat>
#include <cstring>

#include "core/parseint.h"
#include "core/nested/trav.h"
#include "decimal/decimal.h"
#include "err.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "operators/op.h"
#include "operators/kernels/redkern.h"
#include "structural/struct.h"

// Identity classes of the primitives.
enum IdentityClass { ID_NONE, ID_ZERO, ID_ONE, ID_MIN, ID_MAX, ID_CATENATE, ID_UNION };

// The identity class of a primitive code.
static IdentityClass identity_class(Word code) {
    switch (code) {
    case TK_PLUS: case TK_MINUS: case TK_STILE: case TK_OR: case TK_LESS: case TK_GREATER:
    case TK_NOT_EQUAL: case TK_ROTATE: case TK_ROTATE_FIRST: case TK_ENCODE:
        return ID_ZERO;
    case TK_TIMES: case TK_DIVIDE: case TK_STAR: case TK_BANG: case TK_AND: case TK_LESS_EQ:
    case TK_EQUAL: case TK_GREATER_EQ: case TK_SLASH: case TK_SLASH_BAR: case TK_BACKSLASH:
    case TK_BACKSLASH_BAR:
        return ID_ONE;
    case TK_CEILING: return ID_MIN;
    case TK_FLOOR: return ID_MAX;
    case TK_COMMA: case TK_TABLE: return ID_CATENATE;
    case TK_UNION: return ID_UNION;
    default: return ID_NONE;
    }
}

// The largest finite number of ⎕FR, negated for ⌈, as a counted scalar.
static Word *extreme_scalar(bool negative) {
    if (quad_fr() == 645) return pk_float_scalar(negative ? -DBL_MAX : DBL_MAX);
    PkTaggedNumber t{ET_DEC128, {}};
    decQuad d;
    decQuadFromString(&d, negative ? "-9.999999999999999999999999999999999E+6144"
                                   : "9.999999999999999999999999999999999E+6144",
                      dec_context());
    memcpy(t.value, &d, sizeof d);
    return pk_number_scalar(&t);
}

// The prototype of the argument without items in Rarg, counted: the item an empty nested
// array keeps, else 0 or blank.
static Word empty_arg_prototype() {
    Word *a = ws_ptr(Rarg());
    Word p = ws_kind(a) == BK_NESTED ? ws_array_data(a)[0]
           : ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR ? acc_blank_scalar()
           : reg_ctx.shared_scalars[0];
    ws_add_ref(p);
    return p;
}

// The identity of , (first = false) or ⍪: 0/p or 0⌿p of the argument's prototype p,
// counted. Rarg and Larg are kept.
static Word *catenate_identity(bool first) {
    Word proto = empty_arg_prototype();
    LocalRoot arg, left;
    roots_link(&arg, reg_take(REG_RARG));
    roots_link(&left, reg_take(REG_LARG));
    Rarg() = proto;
    ws_add_ref(reg_ctx.shared_scalars[0]);
    Larg() = reg_ctx.shared_scalars[0];
    prim_replicate(-1, first ? 0 : 1, 0, 1);
    slot_release(&Larg());
    slot_release(&Rarg());
    Larg() = left.value;
    Rarg() = arg.value;
    roots_unlink(&left);
    roots_unlink(&arg);
    return ws_ptr(reg_take(REG_RSLT));
}

// The identity of a primitive, counted; DOMAIN ERROR for one without.
static Word *reduce_identity_identity_of(Word code) {
    switch (identity_class(code)) {
    case ID_ZERO: ws_add_ref(reg_ctx.shared_scalars[0]); return ws_ptr(reg_ctx.shared_scalars[0]);
    case ID_ONE: ws_add_ref(reg_ctx.shared_scalars[1]); return ws_ptr(reg_ctx.shared_scalars[1]);
    case ID_MIN: return extreme_scalar(true);
    case ID_MAX: return extreme_scalar(false);
    case ID_CATENATE: return catenate_identity(code == TK_TABLE);
    case ID_UNION: ws_add_ref(reg_ctx.shared_scalars[2]); return ws_ptr(reg_ctx.shared_scalars[2]);
    default: err_raise(EN_DOMAIN, 0, 0, OP_SOURCE, OPL_IDENTITY_NONE);
    }
}

// A simple value v (or a scalar or reference) as an array of its shape holding the identity in
// id; a counted reference.
static Word identity_leaf(Word v, const LocalRoot *id) {
    if (!pi_is_array(v) || ws_rank(ws_ptr(v)) == 0) {
        ws_add_ref(id->value);
        return id->value;
    }
    Word *p = ws_ptr(v);
    int rank = ws_rank(p);
    Word n = ws_array_count(p), shape[STRUCT_MAX_RANK];
    memcpy(shape, p + 3, (size_t)rank * sizeof(Word));  // read before anything moves p
    int type = ws_elem_type(ws_ptr(id->value));
    Word *z = op_alloc_shaped(type, rank, shape, n);
    Word *s = ws_ptr(id->value);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    if (type == ET_BOOL) {
        bitfield_fill(d, 0, reinterpret_cast<uint8_t *>(ws_array_data(s))[0] >> 7, n);
    } else {
        size_t size = ElementTypeInfoTable[type].size;
        for (Word i = 0; i < n; i++) memcpy(d + i * size, ws_array_data(s), size);
    }
    return ws_word(z);
}

// The generic traversal's visit: a nested array is made private (its items are replaced in
// the copy, never in the argument); any other value becomes its identity array. context is
// the local root of the identity.
static Word identity_visit(Word *slot, Word, Word flags, Word context) {
    const LocalRoot *id = reinterpret_cast<const LocalRoot *>(context);
    if (pi_is_array(*slot) && ws_kind(ws_ptr(*slot)) == BK_NESTED) {
        ws_unshare(slot);
        return flags;
    }
    Word z = identity_leaf(*slot, id);
    slot_release(slot);
    *slot = z;
    return flags;
}

// The value v with every simple value replaced by an array of its shape holding the identity
// in id (a simple scalar); a counted reference. The walk keeps its levels in frames, so a deep
// prototype costs no machine stack.
static Word op_identity_fill(Word v, const LocalRoot *id) {
    LocalRoot walk;
    ws_add_ref(v);
    roots_link(&walk, v);
    trav_walk(identity_visit, value_simplify_post, &walk.value, trav_kind_bit(BK_NESTED),
              reinterpret_cast<Word>(id));
    roots_unlink(&walk);
    return walk.value;
}

void op_reduce_identity(Word f, int rank, const Word *shape, Word count) {
    if (count > 0) {
        // Through the nodes that wrap a primitive: an axis, a plain wrapper, a namespace.
        bool axis = axis_given();
        while (pi_is_node(f)) {
            Word *node = ws_ptr(f);
            Word code = node[FNN_CODE];
            if (code == TK_LBRACKET) {
                if (axis) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_IDENTITY_AXIS_TWICE);
                axis = true;
            } else if (code != 0 && code != TK_SYS_OP) {
                break;
            }
            f = node[FNN_LEFT];
        }
        if (pi_is_block(f)) err_raise(EN_DOMAIN, 0, 0, OP_SOURCE, OPL_IDENTITY_NONE);
        LocalRoot id;
        roots_link(&id, ws_word(reduce_identity_identity_of(f)));
        if (axis) err_raise(EN_DOMAIN, 0, 0, OP_SOURCE, OPL_IDENTITY_AXIS);
        Word *s = ws_ptr(id.value);
        bool scalar = ws_kind(s) == BK_SIMPLE && ws_rank(s) == 0;
        if (scalar && ws_kind(ws_ptr(Rarg())) == BK_NESTED) {
            Word spread = op_identity_fill(ws_array_data(ws_ptr(Rarg()))[0], &id);
            slot_release(&id.value);
            id.value = spread;
            scalar = !pi_is_array(spread) || ws_rank(ws_ptr(spread)) == 0;
        }
        // One result item in Rarg, enclosed unless a scalar; reshaped to the result.
        sf_reg_drop(REG_RARG);
        Rarg() = id.value;
        id.value = 0;
        roots_unlink(&id);
        if (!scalar) {
            Word *e = ws_alloc_array(ET_POINTER, 0, 1);
            ws_array_data(e)[0] = Rarg();  // the reference moves into the enclosure
            Rarg() = ws_word(e);
        }
    }
    reshape_to_shape(rank, shape, count);
    pk_simplify(&Rslt());
    sf_reg_drop(REG_LARG);
    slot_release(&PFUNCTION());
    sf_reg_drop(REG_RARG);
}

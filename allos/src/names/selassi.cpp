// Selective and bracket assignment targets: the substitution record, its recognition, and the
// hooks the selection runs through.
//
// Plan:
// - A[I]←V: the [ handler meets the target's symbol in Larg (target mode) and asks
//   selassi_bracket, which makes the record, computes the ravel positions the bracket's indices
//   select (only those: a store into a large array costs no more than into a small one) and
//   leaves the record, holding them, as the value that ← receives.
// - (expr)←V: at the ")" the scan looks at the parenthesis. Only names: a strand assignment.
//   A variable as the rightmost token, with only structural functions, constants and nested
//   groups to its left: the record replaces the variable as a value and the expression runs on
//   it. Anything else: an ordinary expression, whose array ← refuses.
// - Every primitive applied to the record goes through selassi_apply from the evaluator: ⊃ and
//   pick extend the pick path (the record's value becomes the item picked); any other function
//   runs unchanged on the index array, so the positions it selects are what it returns. No
//   primitive needs to know about the record.
// - selassi_finish turns the record into the store's IndexTarget: a pick path alone becomes one
//   path, a pick path followed by a selection becomes one path per selected position.
#include "names/selassi.h"

#include <cstring>

#include "core/parseint.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/fsup.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "search/enlist.h"
#include "structural/struct.h"
#include "sysfns/sysvar.h"

static const char SELASSI_SOURCE[] = "selassi";

[[noreturn]] static void sa_error(uint32_t en, int32_t line) { err_raise(en, 0, 0, SELASSI_SOURCE, line); }

// The accessor that reads pick indices: a file-level record (a root's accessor word never
// points into a dead stack frame).
static Accessor pick_acc;

// ---- The record ----

Word *selassi_new(Word symbol) {
    // The symbol is held (the record's reference) across the record's allocation, which may
    // move it.
    LocalRoot rec;
    roots_link(&rec, ws_counted(symbol));
    Word *r = ws_alloc_words(SA_WORDS);
    symbol = rec.value;
    rec.value = ws_word(r);
    r[1] = 1;
    r[2] = BK_FOURSLOT;
    for (int w = 3; w < SA_WORDS; w++) r[w] = 0;
    r[SAW_TARGET] = symbol;
    Word *s = ws_ptr(symbol);
    switch (sym_class(s)) {
    case NC_SYSTEM: {
        Word v = 0;
        sysvar_value_for_update(s, &v);
        ws_ptr(rec.value)[SAW_VALUE] = v;
        break;
    }
    case NC_VARIABLE: case NC_PROPERTY: case NC_NAMESPACE: case NC_NAMESPACE_MARKED:
        ws_add_ref(s[SYM_VALUE]);
        r[SAW_VALUE] = s[SYM_VALUE];
        break;
    default: break;
    }
    r = ws_ptr(rec.value);
    if (pi_kind(r[SAW_VALUE]) == BK_INDIRECT) {
        int sub = (int)((ws_ptr(r[SAW_VALUE])[2] >> 4) & 0xFFF);
        if (sub == 0x0C) sa_error(EN_NONCE, SELASSI_LINE_KIND);  // numbered or keyed property
        IndexedAssignRead reading_target;
        // Resolved in a root of its own: the owner's fetch allocates, and the record's slot would
        // be written where the record lay before.
        LocalRoot value;
        roots_link(&value, ws_ptr(rec.value)[SAW_VALUE]);
        ws_ptr(rec.value)[SAW_VALUE] = 0;
        fsup_resolve(&value.value, 0, 1);
        roots_unlink(&value);
        ws_ptr(rec.value)[SAW_VALUE] = value.value;
    }
    roots_unlink(&rec);
    return ws_ptr(rec.value);
}

void selassi_index_array(Word *record) {
    if (record[SAW_INDEX]) return;
    Word v = record[SAW_VALUE];
    if (!v) sa_error(EN_VALUE, SELASSI_LINE_VALUE);
    LocalRoot rec;  // counted: the workspace check counts a root as a slot
    roots_link(&rec, ws_counted(ws_word(record)));
    int rank = pi_is_array(v) ? ws_rank(ws_ptr(v)) : 0;
    Word n = pi_is_array(v) ? ws_array_count(ws_ptr(v)) : 1;
    // int32 positions while they fit: the primitives' narrow kernels run on them.
    bool narrow = n <= INT32_MAX;
    Word *ix = ws_alloc_array(narrow ? ET_INT32 : ET_INT64, rank, n);
    v = ws_ptr(rec.value)[SAW_VALUE];
    if (rank) memcpy(ix + 3, ws_ptr(v) + 3, (size_t)rank * 8);
    if (narrow) {
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(ix));
        for (Word i = 0; i < n; i++) d[i] = (int32_t)(i + 1);
    } else {
        Word *d = ws_array_data(ix);
        for (Word i = 0; i < n; i++) d[i] = i + 1;
    }
    ws_ptr(rec.value)[SAW_INDEX] = ws_word(ix);
    slot_release(&rec.value);
    roots_unlink(&rec);
}

int64_t selassi_position(const Word *ix, Word i) {
    const void *d = ix + 3 + ws_rank(ix);
    switch (ws_elem_type(ix)) {
    case ET_BOOL: return (static_cast<const uint8_t *>(d)[i >> 3] >> (7 - (i & 7))) & 1;
    case ET_INT8: return static_cast<const int8_t *>(d)[i];
    case ET_INT16: return static_cast<const int16_t *>(d)[i];
    case ET_INT32: return static_cast<const int32_t *>(d)[i];
    case ET_INT64: return static_cast<const int64_t *>(d)[i];
    default: sa_error(EN_DOMAIN, SELASSI_LINE_PICK);
    }
}

// ---- Bracket targets ----

// The index of axis k of the bracket (0 for an elided axis): Rarg for the first, else the
// slot of the k-th index-list frame from the top.
static Word bracket_index(int k) {
    if (k == 0) return Rarg();
    Word *f = pi_top_frame();
    for (int i = 1; i < k; i++) f = ws_ptr(f[3]);
    return f[4];
}

// Index value j of the index array v (origin ⎕IO) as a 0-based position below length.
static int64_t bracket_item(Word v, Word j, int io, int64_t length) {
    Word *p = ws_ptr(v);
    int64_t x;
    if (ws_elem_type(p) == ET_INT64 || ws_elem_type(p) <= ET_INT32) {
        x = selassi_position(p, j);
    } else {  // a whole double, say: read converted, a fraction is the accessor's DOMAIN ERROR
        LocalRoot h;
        roots_link(&h, v);
        ws_add_ref(v);
        acc_open(&pick_acc, &h.value, 0);
        acc_set_target(&pick_acc, &h.value, ACC_INDEX64, 0);
        for (Word i = 0; i <= j; i++) acc_next(&pick_acc);
        memcpy(&x, pick_acc.item, 8);
        h.acc = nullptr;
        slot_release(&h.value);
        roots_unlink(&h);
    }
    if (x < io || x - io >= length) err_raise(EN_INDEX, 0, 0, INDEX_SOURCE, INDEX_LINE_RANGE);
    return x - io;
}

// The ravel positions (1-based) that the bracket's indices select from the value of the record,
// shaped as bracket indexing shapes its result: only the selected positions are computed, so a
// store costs the same whatever the size of the array.
static Word bracket_positions(Word *record) {
    int frames = 0;
    Word *f = pi_top_frame();
    for (; f && frame_class(f) == FC_INDEX; f = ws_ptr(f[3])) frames++;
    Word v = record[SAW_VALUE];
    if (!v) sa_error(EN_VALUE, SELASSI_LINE_VALUE);
    // Choose and reach: one path per item of the index, which the store follows.
    if (index_is_choose(frames, bracket_index(0))) return index_item_paths(v, bracket_index(0));
    int rank = pi_is_array(v) ? ws_rank(ws_ptr(v)) : 0;
    if (frames + 1 != rank) err_raise(EN_RANK, 0, 0, INDEX_SOURCE, INDEX_LINE_RANK);
    Word zshape[STRUCT_MAX_RANK], lengths[STRUCT_MAX_RANK], axis[STRUCT_MAX_RANK];
    int zrank = 0;
    for (int k = 0; k < rank; k++) {
        Word ix = bracket_index(k);
        axis[k] = ws_ptr(v)[3 + k];
        if (ix && (!pi_is_array(ix) || ws_kind(ws_ptr(ix)) != BK_SIMPLE))
            err_raise(EN_DOMAIN, 0, 0, INDEX_SOURCE, INDEX_LINE_KIND);
        int r = ix ? ws_rank(ws_ptr(ix)) : 1;
        if (zrank + r > STRUCT_MAX_RANK)
            err_raise(EN_LIMIT, DETAIL_RANK_LIMIT, 0, INDEX_SOURCE, INDEX_LINE_LIMIT);
        if (ix) memcpy(zshape + zrank, ws_ptr(ix) + 3, (size_t)r * 8);
        else zshape[zrank] = axis[k];
        zrank += r;
        lengths[k] = ix ? ws_array_count(ws_ptr(ix)) : axis[k];
    }
    Word n = pk_shape_product(zrank, zshape);
    LocalRoot z;
    roots_link(&z, ws_word(ws_alloc_array(ET_INT64, zrank, n)));
    memcpy(ws_ptr(z.value) + 3, zshape, (size_t)zrank * 8);
    int io = quad_io();
    // An odometer over the indices, the last axis fastest; every index is checked.
    Word ctr[STRUCT_MAX_RANK] = {};
    for (Word j = 0; j < n; j++) {
        int64_t pos = 0;
        for (int k = 0; k < rank; k++) {
            Word ix = bracket_index(k);
            int64_t x = ix ? bracket_item(ix, ctr[k], io, axis[k]) : ctr[k];
            pos = pos * axis[k] + x;
        }
        ws_array_data(ws_ptr(z.value))[j] = pos + 1;
        for (int k = rank - 1; k >= 0 && ++ctr[k] == lengths[k]; k--) ctr[k] = 0;
    }
    roots_unlink(&z);
    return z.value;
}

// Runs fn with the record's index array in register reg (the record made private first); its
// result, the positions it selects, becomes the record's indices.
static void select_positions(LocalRoot *rec, int reg, PrimHandler fn) {
    selassi_index_array(ws_ptr(rec->value));
    ws_unshare(&rec->value);
    Word *r = ws_ptr(rec->value);
    reg_ctx.regs[reg].value = r[SAW_INDEX];  // the record's reference moves into the register
    r[SAW_INDEX] = 0;
    fn();
    ws_ptr(rec->value)[SAW_INDEX] = Rslt();
    reg_ctx.regs[REG_RSLT] = RegSlot{0, 0, nullptr};
}

// A bracket on the record ((V[I][J])←X): it indexes the record's index array. On a record
// that selects nothing yet (a property's, read first: P[I]←X) it selects as on a variable.
static void bracket_on_record() {
    LocalRoot rec;
    roots_link(&rec, Larg());
    reg_ctx.regs[REG_LARG] = RegSlot{0, 0, nullptr};
    Word *r = ws_ptr(rec.value);
    if (!r[SAW_INDEX] && !r[SAW_PATH]) {
        ws_unshare(&rec.value);
        Word ix = bracket_positions(ws_ptr(rec.value));
        ws_ptr(rec.value)[SAW_INDEX] = ix;
        ws_ptr(rec.value)[2] |= SAF_BRACKET;
    } else {
        select_positions(&rec, REG_LARG, bracket_index_core);
        slot_release(&Larg());
    }
    pi_reg_set(REG_RSLT, rec.value);
    roots_unlink(&rec);
}

bool selassi_bracket() {
    if (pi_kind(Larg()) == BK_FOURSLOT) {
        bracket_on_record();
        return true;
    }
    if (pi_kind(Larg()) != BK_SYMBOL) return false;
    LocalRoot rec;
    roots_link(&rec, ws_word(selassi_new(Larg())));
    Word ix = bracket_positions(ws_ptr(rec.value));
    ws_ptr(rec.value)[SAW_INDEX] = ix;
    ws_ptr(rec.value)[2] |= SAF_BRACKET;
    pi_reg_set(REG_RSLT, rec.value);
    roots_unlink(&rec);
    return true;
}

// ---- Property targets ----

bool selassi_is_property(Word target) { return pi_kind(target) == BK_NESTED; }

enum SelassiFrameWord {
    SPF_PROPERTY = 5, SPF_SPACE = 6, SPF_PENDING = 7, SPF_HOW = 8, SPF_APPLY_OFFSET = 9, SPF_APPLY_CURSOR = 10,
};
static const Word SPF_WORDS = 6, SPF_SLOTS = 3;

void selassi_property_frame_push(Word property, Word space, int how) {
    LocalRoot p, sp;
    roots_link(&p, ws_counted(property));
    roots_link(&sp, ws_counted(space));
    Word *f = frame_push(SELASSI_PROPERTY_FRAME, SPF_WORDS, SPF_SLOTS);
    f[SPF_PROPERTY] = p.value;  // the roots' counts move into the frame
    f[SPF_SPACE] = sp.value;
    f[SPF_PENDING] = pi_pending();  // the accessor's statements use the pending slot
    pi_pending() = 0;
    f[SPF_HOW] = (Word)how;
    // Where an error of the bracket shows, once the accessor has run.
    f[SPF_APPLY_OFFSET] = parse_apply_offset;
    f[SPF_APPLY_CURSOR] = parse_apply_cursor;
    roots_unlink(&sp);
    roots_unlink(&p);
}

void selassi_property_frame(int resume, uint64_t) {
    if (!resume) sa_error(EN_NONCE, SELASSI_LINE_KIND);  // the frame is never applied afresh
    if (!Rslt()) sa_error(EN_VALUE, SELASSI_LINE_NO_RESULT);
    // The target: the property, its space and the value read, taken out of the frame.
    Word *t = ws_alloc_array(ET_POINTER, 1, 3);
    t[3] = 3;
    Word *f = pi_top_frame();
    ws_array_data(t)[SPT_PROPERTY] = f[SPF_PROPERTY];
    ws_array_data(t)[SPT_SPACE] = f[SPF_SPACE];
    ws_array_data(t)[SPT_VALUE] = Rslt();
    f[SPF_PROPERTY] = f[SPF_SPACE] = 0;
    reg_ctx.regs[REG_RSLT] = RegSlot{0, 0, nullptr};
    slot_release(&pi_pending());
    pi_pending() = f[SPF_PENDING];
    f[SPF_PENDING] = 0;
    int how = (int)f[SPF_HOW];
    parse_apply_offset = f[SPF_APPLY_OFFSET];
    parse_apply_cursor = f[SPF_APPLY_CURSOR];
    frame_pop();
    LocalRoot target;
    roots_link(&target, ws_word(t));
    Word *r = ws_alloc_words(SA_WORDS);
    r[1] = 1;
    r[2] = BK_FOURSLOT;
    r[SAW_TARGET] = target.value;  // the root's count moves into the record
    r[SAW_VALUE] = ws_counted(ws_array_data(ws_ptr(target.value))[SPT_VALUE]);
    r[SAW_INDEX] = r[SAW_PATH] = 0;
    roots_unlink(&target);
    if (how == SELASSI_READ_BRACKET) {
        // The bracket selects from the record (Larg held the property's target node).
        slot_release(&Larg());
        Larg() = ws_word(r);
        prim_bracket_index();
        return;  // not reached: the bracket goes on through the main loop
    }
    // The selection goes on with the record; a dotted target run to be found left its
    // outcome in Larg while the accessor ran (otherwise Larg is empty here).
    slot_release(&Larg());
    pi_reg_set(REG_RSLT, ws_word(r));
    interp_flags[IFB_ITEM] = 1;
    interp_flags[IFB_RESULT_WANTED] = 1;
    interp_flags[IFB_DEFERRED] = interp_flags[IFB_PROPERTY] = 0;
    ctx_longjmp(&interp_control_point, LA_SET_SELECTIVE);
}

// ---- The scan ----

// Bytes of the token whose last byte is at c (read right to left), or 0 for a token that ends
// the statement.
static int token_bytes(const uint8_t *c) {
    int t = c[0];
    if (t >= TOKEN_FIRST_NAME) return 1;
    switch (t) {
    case TK_COMMENT: case TK_DECL_TEXT: case TK_IDIOM: case TK_NS_DOT: case TK_DOTTED_END:
        return 3;
    case 25: case TK_LAMP: return 2 + c[-1];
    case TK_BLANKS: case TK_SYS_OP: case TK_SYS_FN: case TK_SYS_VAR: case TK_SYS_NILADIC:
    case TK_SELF: case TK_CONST_STRAND: case TK_CONST:
        return 2;
    case TK_ESCAPE:
        return c[-3] == TOKEN_ESC_CONST || c[-3] == TOKEN_ESC_CONST_STRAND ? 5 : 4;
    case TK_CONTROL: return TOKEN_CONTROL_BYTES;
    case TK_DIAMOND: case TK_LINE_START: case TK_LABEL_COLON: return 0;
    default: return 1;
    }
}

// Whether the token at c names something: a name, a name escape, a system variable.
static bool is_name_token(const uint8_t *c) {
    return c[0] >= TOKEN_FIRST_NAME || c[0] == TK_SYS_VAR ||
           (c[0] == TK_ESCAPE && c[-3] == TOKEN_ESC_NAME);
}

// Whether the dotted name whose end mark 29 is at c holds only names, #, ## and ⎕THIS, a
// name standing in parentheses as a part of its own ((n).v, n.(v)).
static bool plain_dotted(const uint8_t *c) {
    const uint8_t *start = c - selassi_dotted_bytes(c);
    for (c -= 3; c > start;) {
        int t = c[0];
        if (t == TK_RPAREN) {
            const uint8_t *inner = c - 1;
            if (inner <= start || !is_name_token(inner)) return false;
            c = inner - token_bytes(inner);
            if (c <= start || c[0] != TK_LPAREN) return false;
            c--;
            continue;
        }
        bool self = t == TK_SYS_NILADIC && c[-1] == NSFN_CODE_THIS;
        if (!is_name_token(c) && !self && t != TK_NS_DOT && t != TK_ROOT_SPACE && t != TK_PARENT_SPACE)
            return false;
        c -= token_bytes(c);
    }
    return true;
}

// Whether the dotted name whose end mark 29 is at c ends in a name part, alone or in
// parentheses (b.c[2].z, ⍵.v, ⍵.(v)): a symbol it can give as a target when it is run.
static bool ends_in_name(const uint8_t *c) {
    const uint8_t *start = c - selassi_dotted_bytes(c), *last = c - 3;
    bool parens = last[0] == TK_RPAREN;
    if (parens) last--;
    if (last <= start || !is_name_token(last)) return false;
    last -= token_bytes(last);
    if (parens) {
        if (last <= start || last[0] != TK_LPAREN) return false;
        last--;
    }
    return last > start && last[0] == TK_NS_DOT;
}

// The structural functions and operators a selection may use at its outer level, and the
// idiom marks over them ((⊃⌽V)←X: the marker of ⊃⌽ is passed over, and the selection runs
// primitive by primitive).
static bool is_selection_token(int t) {
    switch (t) {
    case TK_IDIOM:
    case TK_RHO: case TK_COMMA: case TK_TABLE: case TK_UP_ARROW: case TK_DOWN_ARROW:
    case TK_TRANSPOSE: case TK_ROTATE: case TK_ROTATE_FIRST: case TK_EPSILON: case TK_DISCLOSE:
    case TK_SQUAD: case TK_SLASH: case TK_SLASH_BAR: case TK_BACKSLASH: case TK_BACKSLASH_BAR:
    case TK_DOT: case TK_EACH: case TK_PARENT_SPACE: case TK_ROOT_SPACE: case 104: case TK_ZILDE:
    case TK_CONST_STRAND: case TK_CONST: case TK_SELF: case TK_SYS_NILADIC: case TK_BLANKS:
        return true;
    default: return false;
    }
}

// Whether a token of a selection is a value (a constant, ⍬, a space, a niladic function),
// not a function or operator.
static bool is_value_token(int t) {
    switch (t) {
    case TK_PARENT_SPACE: case TK_ROOT_SPACE: case TK_ZILDE: case TK_CONST_STRAND: case TK_CONST: case TK_SELF:
    case TK_SYS_NILADIC:
        return true;
    default: return false;
    }
}

// The symbol a name token stands for in the current space (aliases followed), or 0.
static Word token_symbol(const uint8_t *c) {
    if (c[0] == TK_SYS_VAR) return ws_ptr(root_slot(RT_SYSNAMES))[3 + c[-1]];
    int index = c[0] >= TOKEN_FIRST_NAME ? c[0] - TOKEN_FIRST_NAME : c[-2] << 8 | c[-1];
    Word *s = ws_ptr(pi_name_entry(index));
    if (sym_owner_space(s) != ns_current()) s = sym_lookup_own_name(sym_insert, s);
    if (sym_class(s) == NC_ALIAS) s = sym_follow_alias(s);
    return ws_word(oo_target_entry(s));  // a field of the class or instance current
}

// The symbol the name token (no system variable) at c stands for in the current space now
// (aliases followed), or null; nothing is inserted.
static Word *probe_symbol(const uint8_t *c) {
    int index = c[0] >= TOKEN_FIRST_NAME ? c[0] - TOKEN_FIRST_NAME : c[-2] << 8 | c[-1];
    Word *s = ws_ptr(pi_name_entry(index));
    if (sym_owner_space(s) != ns_current()) s = sym_lookup_own_name(sym_probe, s);
    if (s && sym_class(s) == NC_ALIAS) s = sym_follow_alias(s);
    return s;
}

// Whether the name token at c stands for a variable now (a value, which a selection may take
// as an argument).
static bool names_variable(const uint8_t *c) {
    if (c[0] == TK_SYS_VAR) return true;
    Word *s = probe_symbol(c);
    return s && sym_class(s) == NC_VARIABLE;
}

// Scan outcomes: not a selection, a strand of names, a selection of the rightmost variable,
// a selection of a variable that indexes stand right of ((V[I])←X, (2↑V[I])←X), which the
// parenthesis evaluates with the variable as a bracket target, or a selection of a dotted
// name that is run to find its symbol ((1↑b.c[2].z)←X, (1↑⍵.v)←X), or a selection of a
// strand of names, which has no one target ((2↑V W)←X).
enum { SCAN_NONE, SCAN_STRAND, SCAN_SELECTION, SCAN_INDEXED, SCAN_RUN, SCAN_NAMES_SELECTED };

// Looks at the tokens from the cursor (right of which is the ")") to the matching "(".
static int scan_parenthesis() {
    const uint8_t *c = pi_cursor();
    int depth = 0;
    bool only_names = true, first = true, target_ok = false;
    bool indexes_only = true;  // nothing but bracket indexes met at the outer level so far
    bool indexed = false;      // the target has indexes on its right
    bool next_to_target = false;  // the token looked at is the first left of an indexed target
    bool run = false;          // the target is a dotted name found by running it
    bool run_item = false;     // a dotted name found by running it stands left of the target
    bool strand_left = false;  // names stand left of the target with nothing else between
    int right = 0;  // the token right of the one looked at
    for (;;) {
        int t = c[0];
        int len = token_bytes(c);
        if (len == 0) return SCAN_NONE;
        if (depth == 0) {
            if (t == TK_LPAREN) break;
            // Left of an indexed target, which the parenthesis evaluates as a bracket target,
            // only functions and constants: a name or group there would be taken as a target.
            // A value next to it would strand with the selection.
            if (indexed && (t == TK_RPAREN || t == TK_RBRACKET || t == TK_DOTTED_END || is_name_token(c)))
                return SCAN_NONE;
            if (indexed && next_to_target && t != TK_BLANKS && t != 104) {
                if (is_value_token(t)) return SCAN_NONE;
                next_to_target = false;
            }
            // The target with only its indexes to its right.
            bool after_index = !first && indexes_only && !target_ok && right == TK_LBRACKET;
            if (t == TK_DOTTED_END) {
                // A dotted name of names (n.v) is a name; the whole name is passed over. One with
                // indexed or computed parts, or ⍺ or ⍵ first, is the target only where the
                // scan takes it: it is run to give its symbol.
                // Further left, one that must be run is only an item of a strand of names
                // ((b.c[2].z x)←X).
                bool take = first || after_index;
                bool plain = plain_dotted(c);
                if (!plain && !((take || only_names) && ends_in_name(c))) return SCAN_NONE;
                if (!take && !only_names) return SCAN_NONE;
                if (take) {
                    target_ok = true;
                    run = !plain;
                } else {
                    run_item = !plain;
                    strand_left = true;
                }
                indexed = next_to_target = after_index;
                len = selassi_dotted_bytes(c);
            } else if (is_name_token(c)) {
                if (first || after_index) {
                    target_ok = true;
                    indexed = next_to_target = after_index;
                }
                // Left of pick a variable is its path as a constant is: (I⊃V)←X.
                else if (!only_names && !(right == TK_DISCLOSE && names_variable(c))) return SCAN_NONE;
                // A name of a function among the names is refused where it meets them.
                else if (only_names) strand_left = true;
            } else {
                // A selection of a strand of names ((2↑V W)←X) is no selective assignment:
                // its target is the one name right of the selection's functions.
                if (strand_left && t != TK_BLANKS && t != 104) return SCAN_NAMES_SELECTED;
                only_names = false;
                if (t == TK_RPAREN || t == TK_RBRACKET) depth++;
                else if (!is_selection_token(t)) return SCAN_NONE;
            }
            if (t != TK_RBRACKET) indexes_only = false;
        } else {
            only_names = false;
            if (t == TK_RPAREN || t == TK_RBRACKET) depth++;
            if (t == TK_LPAREN || t == TK_LBRACKET) depth--;
        }
        first = false;
        right = t;
        c -= len;
    }
    if (only_names) return SCAN_STRAND;
    if (!target_ok || run_item) return SCAN_NONE;
    return indexed ? SCAN_INDEXED : run ? SCAN_RUN : SCAN_SELECTION;
}

// Whether a symbol of this class can be the target of a selection.
static bool target_class(int cls) {
    return cls == NC_UNDEFINED || cls == NC_VARIABLE || cls == NC_PROPERTY || cls == NC_NAMESPACE ||
           cls == NC_NAMESPACE_MARKED || cls == NC_SYSTEM;
}

// Rslt ← the record of the target symbol s (in space, the space a dotted name reached, or
// null); a property is read first, and the selection goes on when its get accessor has
// returned (this does not return then).
static void target_record(Word s, Word *space) {
    interp_flags[IFB_ITEM] = 1;
    Word v = ws_ptr(s)[SYM_VALUE];
    if (sym_class(ws_ptr(s)) == NC_PROPERTY && oo_is_property(v)) {
        if (prop_kind_flags(v) & (PROP_KEYED | PROP_NUMBERED)) sa_error(EN_NONCE, SELASSI_LINE_KIND);
        prop_select_read(v, space ? oo_ref_of(ws_word(space)) : 0, SELASSI_READ_SELECTION);
    }
    Word *r = selassi_new(s);
    pi_reg_set(REG_RSLT, ws_word(r));
}

// The property a dotted target's outcome names: a property bound to its space (code 69), the
// member itself or its symbol at the left; 0 for any other outcome.
static Word bound_property(Word outcome) {
    if (!pi_is_node(outcome) || ws_ptr(outcome)[FNN_CODE] != 69) return 0;
    Word left = ws_ptr(outcome)[FNN_LEFT];
    if (pi_kind(left) == BK_SYMBOL && sym_class(ws_ptr(left)) == NC_PROPERTY) left = ws_ptr(left)[SYM_VALUE];
    return oo_is_property(left) ? left : 0;
}

void selassi_dotted_target(Word outcome, bool is_fn, Word *space) {
    // An error shows the dotted name (the cursor is left of it), not a bracket run inside it.
    parse_apply_offset = 0;
    Word property = is_fn ? 0 : bound_property(outcome);
    if (!property && (is_fn || pi_kind(outcome) != BK_SYMBOL || !target_class(sym_class(ws_ptr(outcome))))) {
        slot_release(&outcome);
        sa_error(EN_SYNTAX, SELASSI_LINE_CLASS);
    }
    if (property && (prop_kind_flags(property) & (PROP_KEYED | PROP_NUMBERED))) {
        slot_release(&outcome);
        sa_error(EN_NONCE, SELASSI_LINE_KIND);
    }
    interp_flags[IFB_SELECTIVE] = 1;
    interp_flags[IFB_TARGET] = 0;
    interp_flags[IFB_ITEM] = 1;
    // Larg holds the outcome (and through it a property's space) until the record is made,
    // also while a property's get accessor runs (the property frame lets go of it then).
    pi_reg_set(REG_LARG, outcome);
    if (property) prop_select_read(property, ws_ptr(outcome)[FNN_RIGHT], SELASSI_READ_SELECTION);
    target_record(Larg(), space);
    slot_release(&Larg());
}

int selassi_scan() {
    int how = scan_parenthesis();
    if (how == SCAN_STRAND) return 0;
    if (how == SCAN_INDEXED) {
        // The target mode stays for the variable left of its bracket; what stands left of it
        // selects, as in any selection (no strand, no defined function).
        interp_flags[IFB_SELECTIVE] = 1;
        return 0;
    }
    if (how == SCAN_NAMES_SELECTED) {
        // Evaluated as it stands, as a selection is (no defined function), for ← to refuse.
        interp_flags[IFB_SELECTIVE] = 1;
        interp_flags[IFB_TARGET] = 0;
        return 0;
    }
    if (how == SCAN_RUN) {
        // The dotted name runs in target mode; the dot step makes the record of its symbol.
        interp_flags[IFB_SELECTIVE] = SELASSI_DOTTED_RUN;
        return 0;
    }
    if (how == SCAN_SELECTION) {
        const uint8_t *c = pi_cursor();
        bool dotted = c[0] == TK_DOTTED_END;
        Word *space = nullptr;
        Word s = dotted ? ws_word(dot_target_symbol(c, &space)) : token_symbol(c);
        if (s && target_class(sym_class(ws_ptr(s)))) {
            pi_set_cursor(pi_cursor() - (dotted ? selassi_dotted_bytes(pi_cursor()) : token_bytes(pi_cursor())));
            target_record(s, space);
            return 1;
        }
    }
    interp_flags[IFB_TARGET] = 0;
    return 0;
}

// ---- Pick paths ----

void selassi_path_append(Word *slot, int64_t i) {
    ws_unshare(slot);
    Word *r = ws_ptr(*slot);
    Word old = r[SAW_PATH];
    Word n = old ? ws_array_count(ws_ptr(old)) : 0;
    Word *p = ws_alloc_array(ET_INT64, 1, n + 1);
    r = ws_ptr(*slot);
    old = r[SAW_PATH];
    p[3] = n + 1;
    if (n) memcpy(ws_array_data(p), ws_array_data(ws_ptr(old)), (size_t)n * 8);
    ws_array_data(p)[n] = i;
    r[SAW_PATH] = ws_word(p);
    slot_release(&old);
}

void selassi_pick(Word *slot, int64_t i, int allow_zero) {
    if (i == 0 && !allow_zero) sa_error(EN_INDEX, SELASSI_LINE_ZERO);
    selassi_path_append(slot, i);
    Word *r = ws_ptr(*slot);
    Word v = r[SAW_VALUE];
    if (i == 0 || !pi_is_array(v)) return;
    if (i > ws_array_count(ws_ptr(v))) sa_error(EN_INDEX, SELASSI_LINE_RANGE);
    Word item = 0;
    pk_item_scalar(&item, ws_ptr(v), i - 1);
    r = ws_ptr(*slot);
    Word old = r[SAW_VALUE];
    r[SAW_VALUE] = item;
    slot_release(&old);
}

void selassi_pick_each(Word *slot, const int64_t *positions, int64_t n, int allow_zero) {
    for (int64_t k = 0; k < n; k++) selassi_pick(slot, positions[k], allow_zero);
}

// Reads the simple scalar or vector in the slot as at most STRUCT_MAX_RANK integers into out;
// answers their number. DOMAIN ERROR for anything else, RANK ERROR for too many.
static int read_indices(Word *slot, int64_t *out) {
    Word *ix = ws_ptr(*slot);
    if (!pi_is_array(*slot) || ws_kind(ix) != BK_SIMPLE || ws_rank(ix) > 1)
        sa_error(EN_DOMAIN, SELASSI_LINE_PICK);
    Word n = ws_array_count(ix);
    if (n > STRUCT_MAX_RANK) sa_error(EN_RANK, SELASSI_LINE_RANK);
    if (ws_elem_type(ix) == ET_INT64) {
        memcpy(out, ws_array_data(ix), (size_t)n * 8);
        return (int)n;
    }
    acc_open(&pick_acc, slot, 0);
    acc_set_target(&pick_acc, slot, ACC_INDEX64, 0);
    for (Word k = 0; k < n; k++) {
        acc_next(&pick_acc);
        memcpy(out + k, pick_acc.item, 8);
    }
    reinterpret_cast<Accessor **>(slot + 2)[0] = nullptr;  // the slot's accessor word
    return (int)n;
}

// The 1-based ravel position that the index array (or, without one, the value) of the record
// holds at the origin-⎕IO indices idx of one level.
static int64_t level_position(Word *rec_slot, const int64_t *idx, int count) {
    Word *r = ws_ptr(*rec_slot);
    Word a = r[SAW_INDEX] ? r[SAW_INDEX] : r[SAW_VALUE];
    if (!a) sa_error(EN_VALUE, SELASSI_LINE_VALUE);
    int rank = pi_is_array(a) ? ws_rank(ws_ptr(a)) : 0;
    if (count != rank) sa_error(EN_RANK, SELASSI_LINE_RANK);
    int io = quad_io();
    int64_t ravel = 0;
    for (int k = 0; k < rank; k++) {
        int64_t len = ws_ptr(a)[3 + k], x = idx[k] - io;
        if (x < 0 || x >= len) sa_error(EN_INDEX, SELASSI_LINE_RANGE);
        ravel = ravel * len + x;
    }
    if (!r[SAW_INDEX]) return ravel + 1;
    return selassi_position(ws_ptr(a), ravel);
}

// Picks one level: the record's index array (when it has one) is dropped afterwards, since the
// next level counts positions of the item picked.
static void pick_level(Word *rec_slot, int64_t position) {
    Word *r = ws_ptr(*rec_slot);
    if (r[SAW_INDEX]) {
        ws_unshare(rec_slot);
        slot_release(&ws_ptr(*rec_slot)[SAW_INDEX]);
    }
    selassi_pick(rec_slot, position, 0);
}

// ⊃ on the record in Rarg: the first selected position, or the first item of the value.
static void pick_first(LocalRoot *rec) {
    Word *r = ws_ptr(rec->value);
    int64_t p = 1;
    if (r[SAW_INDEX]) {
        Word *ix = ws_ptr(r[SAW_INDEX]);
        p = ws_array_count(ix) ? selassi_position(ix, 0) : 0;
    } else if (!r[SAW_VALUE]) {
        sa_error(EN_VALUE, SELASSI_LINE_VALUE);
    }
    pick_level(&rec->value, p);
}

// Larg⊃ on the record: each item of Larg picks one level (a simple Larg one scalar index per
// level).
static void pick_left(LocalRoot *rec) {
    LocalRoot left, item;
    roots_link(&left, Larg());
    ws_add_ref(left.value);
    roots_link(&item);
    Word *l = ws_ptr(left.value);
    if (!pi_is_array(left.value) || ws_rank(l) > 1) sa_error(EN_RANK, SELASSI_LINE_RANK);
    Word n = ws_array_count(l);
    bool nested = ws_kind(l) == BK_NESTED;
    int64_t all[STRUCT_MAX_RANK];
    if (!nested && n > STRUCT_MAX_RANK) sa_error(EN_RANK, SELASSI_LINE_RANK);
    if (!nested) read_indices(&left.value, all);
    // An empty path picks the whole value: (⍬⊃V)←X replaces V.
    if (n == 0 && !ws_ptr(rec->value)[SAW_PATH] && !ws_ptr(rec->value)[SAW_INDEX]) {
        ws_unshare(&rec->value);
        Word *e = ws_alloc_array(ET_INT64, 1, 0);
        e[3] = 0;
        ws_ptr(rec->value)[SAW_PATH] = ws_word(e);
    }
    for (Word k = 0; k < n; k++) {
        int64_t idx[STRUCT_MAX_RANK];
        int count = 1;
        if (nested) {
            pk_item_scalar(&item.value, ws_ptr(left.value), k);
            count = read_indices(&item.value, idx);
            slot_release(&item.value);
        } else {
            idx[0] = all[k];
        }
        pick_level(&rec->value, level_position(&rec->value, idx, count));
    }
    roots_unlink(&item);
    slot_release(&left.value);
    roots_unlink(&left);
}

void selassi_apply(PrimHandler handler, int code) {
    LocalRoot rec;
    roots_link(&rec, Rarg());
    reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
    bool monadic = Larg() == 0;
    bool first = monadic && ((code == TK_DISCLOSE && quad_ml() < 2) ||
                             (code == TK_UP_ARROW && quad_ml() >= 2));
    if (first) {
        pick_first(&rec);
    } else if (!monadic && code == TK_DISCLOSE) {
        pick_left(&rec);
    } else if (monadic && code == TK_EPSILON && quad_ml() > 0 &&
               pi_kind(ws_ptr(rec.value)[SAW_VALUE]) == BK_NESTED &&
               (selassi_index_array(ws_ptr(rec.value)), pi_kind(ws_ptr(rec.value)[SAW_INDEX]) != BK_NESTED)) {
        enlist_paths(&rec.value);  // (∊A)←V on a nested A: the paths of its leaves
    } else {
        select_positions(&rec, REG_RARG, handler);
    }
    pi_reg_set(REG_RSLT, rec.value);
    roots_unlink(&rec);
}

// ---- Operators over the record ----

void selassi_note_operator() {
    ws_unshare(&Rarg());
    selassi_index_array(ws_ptr(Rarg()));
}

Word *selassi_item_target(Word *slot, Word i) {
    // The record is read from a root: the slot may lie in a block the allocations move.
    LocalRoot src, rec;
    roots_link(&src, ws_counted(*slot));
    roots_link(&rec, ws_word(ws_alloc_words(SA_WORDS)));
    Word *z = ws_ptr(rec.value), *r = ws_ptr(src.value);
    z[1] = 1;
    z[2] = BK_FOURSLOT;
    z[SAW_TARGET] = r[SAW_TARGET];
    ws_add_ref(z[SAW_TARGET]);
    z[SAW_VALUE] = z[SAW_INDEX] = z[SAW_PATH] = 0;
    if (r[SAW_PATH]) {
        z[SAW_PATH] = r[SAW_PATH];
        ws_add_ref(z[SAW_PATH]);
    }
    int64_t p = selassi_position(ws_ptr(r[SAW_INDEX]), i);
    // A made-up item (position 0) takes the first item's shape; its path stores nothing.
    Word v = r[SAW_VALUE];
    if (pi_is_array(v) && ws_array_count(ws_ptr(v)) > 0) {
        Word item = 0;
        pk_item_scalar(&item, ws_ptr(v), p > 0 ? p - 1 : 0);
        ws_ptr(rec.value)[SAW_VALUE] = item;
    } else if (v) {
        ws_add_ref(v);
        ws_ptr(rec.value)[SAW_VALUE] = v;
    }
    selassi_path_append(&rec.value, p);
    roots_unlink(&rec);
    slot_release(&src.value);
    roots_unlink(&src);
    return ws_ptr(rec.value);
}

// The record in the slot becomes its selection as full index paths: a nested array in the
// index array's shape, each path the record's pick path followed by one selected position.
static void join_paths(Word *slot) {
    Word *r = ws_ptr(*slot);
    Word *ix = ws_ptr(r[SAW_INDEX]);
    Word n = ws_array_count(ix);
    int rank = ws_rank(ix);
    LocalRoot z;
    roots_link(&z, ws_word(ws_alloc_array(ET_POINTER, rank, n)));
    Word *zp = ws_ptr(z.value);
    r = ws_ptr(*slot);
    memcpy(zp + 3, ws_ptr(r[SAW_INDEX]) + 3, (size_t)rank * 8);
    for (Word i = 0; i < (n ? n : 1); i++) ws_array_data(zp)[i] = 0;
    Word plen = r[SAW_PATH] ? ws_array_count(ws_ptr(r[SAW_PATH])) : 0;
    for (Word i = 0; i < n; i++) {
        Word *p = ws_alloc_array(ET_INT64, 1, plen + 1);
        r = ws_ptr(*slot);
        p[3] = plen + 1;
        if (plen) memcpy(ws_array_data(p), ws_array_data(ws_ptr(r[SAW_PATH])), (size_t)plen * 8);
        ws_array_data(p)[plen] = selassi_position(ws_ptr(r[SAW_INDEX]), i);
        ws_array_data(ws_ptr(z.value))[i] = ws_word(p);
    }
    if (n == 0) {  // an empty index keeps a prototype path
        Word *p = ws_alloc_array(ET_INT64, 1, 0);
        p[3] = 0;
        ws_array_data(ws_ptr(z.value))[0] = ws_word(p);
    }
    r = ws_ptr(*slot);
    slot_release(&r[SAW_INDEX]);
    r = ws_ptr(*slot);
    r[SAW_INDEX] = z.value;
    roots_unlink(&z);
}

void selassi_item_paths(Word *slot) {
    if (pi_kind(*slot) != BK_FOURSLOT) sa_error(EN_SYNTAX, SELASSI_LINE_CLASS);
    ws_unshare(slot);
    Word *r = ws_ptr(*slot);
    Word out;
    if (!r[SAW_INDEX]) {  // a pick: the one path, V's item stored whole
        out = r[SAW_PATH];
        r[SAW_PATH] = 0;
    } else {
        if (pi_kind(r[SAW_INDEX]) != BK_NESTED) join_paths(slot);  // else paths already
        r = ws_ptr(*slot);
        out = r[SAW_INDEX];
        r[SAW_INDEX] = 0;
    }
    slot_release(slot);
    *slot = out;
}

// ---- Completion ----

void selassi_finish() {
    ws_unshare(&Larg());
    Word *r = ws_ptr(Larg());
    slot_release(&r[SAW_VALUE]);
    int cls = selassi_is_property(r[SAW_TARGET]) ? NC_PROPERTY : sym_class(ws_ptr(r[SAW_TARGET]));
    if (cls != NC_VARIABLE && cls != NC_PROPERTY && cls != NC_NAMESPACE && cls != NC_SYSTEM)
        sa_error(EN_SYNTAX, SELASSI_LINE_CLASS);
    Word path = r[SAW_PATH];
    if (!path) return;
    if (!r[SAW_INDEX]) {  // one path: a nested scalar holding it
        Word *z = ws_alloc_array(ET_POINTER, 0, 1);
        r = ws_ptr(Larg());
        ws_array_data(z)[0] = r[SAW_PATH];
        r[SAW_PATH] = 0;
        r[SAW_INDEX] = ws_word(z);
        r[2] |= SAF_PICK;
        return;
    }
    // Each selected position continues the path: a nested array of paths in its shape.
    join_paths(&Larg());
}

// Dotted expressions (a.b.c, (expr).name, n.f, n.⎕IO, n.(expr)) run part by part, leftmost
// first, each part in the space the part before it made current.
//
// Plan: the token loop meets the end mark 29 of a dotted name first (it reads right to left).
// parse_dot_step finds the parts from the dot marks, pushes a SpaceFrame (the space to come
// back to) and a dot frame above it, and keeps the registers of the statement so far in the
// dot frame. Parts before the last must give spaces: a single token (a name, #, ##, a system
// name) is valued here; a parenthesised part is handed to the loop and comes back through
// dot_paren_done when its ( is reached. The last part is run by the loop itself in the space
// reached, so that names, system variables, niladic functions and parentheses behave as they
// do anywhere; the namespace dot 28 to its left (or, after a niladic call, the loop's action
// 49) ends it. Then the registers come back, a function found in the space is bound to it in a
// code-69 node, and the SpaceFrame restores the space the expression started in. Errors cut
// back both frames (cutback.cpp), so no other space stays current.
//
// When a part before the last is a function, the dots are no namespace dots but the product
// operator: the function parts are combined left to right into code-68 nodes (the last part
// evaluated in the space reached so far), and a part that is a value or an operator there is a
// SYNTAX ERROR.
//
// A part before the last whose value is an array of spaces distributes the rest of the
// expression through the operator of code 81 (operators/distribute.cpp): the frame waits for
// the outcome, and for each space the distribution puts a copy of the frame on top of its own
// and continues it (parse_continue_statement): the parts after the distributed one run with
// that space current, and the copy's end hands the outcome down to the distribution (its kind
// in the distribution frame's word 13) instead of ending the statement's expression. Values
// (symbols when the expression is an assignment target) become a nested array of the array's
// shape, so that (a b).x is a.x b.x and (a b).x←5 6 is a strand assignment of a.x and b.x;
// functions, each bound to its space, become an array of functions (a node of code 82) that
// the loop applies item by item, operators one of code 83. Only the rest of the dotted
// expression is distributed: (a b).x,0 is (a.x b.x),0. An empty array runs the rest once on
// its prototype (a prototype instance for an array of instances; NONCE ERROR for plain
// namespaces, whose prototype cannot be made).
//
// Dot frame (subtype 0x46): value slots 5-8 the saved PFUNCTION, Larg and Rarg, and the product
// built so far; raw words from 9: the state, the number of parts, the part being run, the saved
// flags (target mode, the strand-item flag of the value before and the selective-assignment
// byte, a byte each), the saved statement-in-progress word, the group's start offset, then a
// start and an end offset per part (offsets from the first byte of the line's block). A
// distribution's copy keeps the statement's words of the frame it was copied from, which are
// read there (statement_frame); its own saved PFUNCTION is cleared. Frames of an older image
// have three more words, non-zero in the first while a distribution of their own ran.
//
// Routines: parse_dot_step, dot_paren_done, dot_frame_note_return (for the continuations that end
// in a dot frame); parse_right_of_name (what lies right of a name or of the dotted expression it
// ends); distribution over an array of spaces through code 81, where the continuation
// parse_continue_statement runs a copy of the dot frame per space (values gathered, targets as a
// strand, functions as a code-82 array); op_ns_apply (functions bound to a space, operator code
// 69); parse_path_found, the ⎕PATH search of the name step over path_find_function, which edit_name
// shares (an entry ↑ searches the parents); dot_bracket_pending (whether a bracket waits for the
// last part); dot_call_ends_statement (whether a dotted niladic call stands alone in its
// statement).
#include <cstring>

#include "char_macros.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "display/channel.h"
#include "display/detok.h"
#include "dotnet/complus.h"
#include "dotnet/guiprops.h"
#include "names/dot.h"
#include "names/fsup.h"
#include "names/nsfns.h"
#include "names/selassi.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "operators/op.h"
#include "sysfns/sysvar.h"
#include "threads/isolates.h"

enum DotState { DS_RUN = 0, DS_AWAIT_PAREN = 1, DS_AWAIT_LAST = 2, DS_AWAIT_INDEX = 3, DS_AWAIT_DIST = 4 };
enum DotWord {
    DW_PFUNCTION = 5, DW_LARG = 6, DW_RARG = 7, DW_PRODUCT = 8, DW_STATE = 9, DW_PARTS = 10,
    DW_PART = 11, DW_FLAGS = 12, DW_STMT = 13, DW_START = 14, DW_OFFSETS = 15,
};
const int DOT_SLOTS = 4, DOT_SUBTYPE = 0x46;
const Word DIST_FN_ARRAY_CODE = 82;  // an array of functions applied item by item

// The target-mode and selective-assignment bytes the expression began with, back for its last
// part (the parts before it are no targets and select nothing).
static void last_part_flags(const Word *f) {
    interp_flags[IFB_TARGET] = (uint8_t)(f[DW_FLAGS] & 0xFF);
    interp_flags[IFB_SELECTIVE] = (uint8_t)((f[DW_FLAGS] >> 16) & 0xFF);
}

// Offsets are kept from the line block's first byte: a function's lines lie inside its body.
static uint8_t *line_base() { return reinterpret_cast<uint8_t *>(ws_ptr(pi_line())); }
static Word cursor_offset() { return pi_cursor() - line_base(); }

static bool is_dot_frame(const Word *f) {
    return f && ws_kind(f) == BK_RECORD && frame_class(f) == FC_SERVICE &&
           frame_subtype(f) == DOT_SUBTYPE;
}

// The parts between the group's start and the last byte before its end mark, right to left
// into starts/ends; answers their number. Only dots outside parentheses, brackets and braces
// (a dfn as the last part) separate.
static int find_parts(const uint8_t *b, Word start, Word last, Word *starts, Word *ends) {
    int n = 0, depth = 0;
    Word end = last;
    Word p = last;
    while (p >= start) {
        int t = b[p];
        if (depth == 0 && t == TK_NS_DOT) {
            if (n >= DOT_MAX_PARTS) pi_error(EN_LIMIT, DOT_LINE_LIMIT);
            starts[n] = p + 1;
            ends[n++] = end;
            end = p - 3;
            p -= 3;
            continue;
        }
        if (depth == 0 && t == TK_DOTTED_END) {
            // A dotted name indexed before a dot (b.c[2].z): it and its index are one part,
            // from where that name starts (the group's start).
            p -= 2 + (b[p - 2] << 8 | b[p - 1]) + 1;
            continue;
        }
        if (t == TK_RPAREN || t == TK_RBRACKET) depth++;
        if (t == TK_LPAREN || t == TK_LBRACKET) depth--;
        if (t == TK_CONTROL && b[p - 1] >= CTL_RBRACE_DFN && b[p - 1] <= CTL_RBRACE_DYADIC_OP) depth++;
        if (t == TK_CONTROL && b[p - 1] == CTL_LBRACE) depth--;
        p -= tok_length_back(b + p);
    }
    if (n >= DOT_MAX_PARTS) pi_error(EN_LIMIT, DOT_LINE_LIMIT);
    starts[n] = start;
    ends[n++] = end;
    return n;
}

// The dot frame a distribution's copy was made from: the copy lies on the distribution frame,
// which lies on that frame. Null for a frame that is no copy.
static Word *copied_from(const Word *f) {
    Word *d = ws_ptr(f[3]);
    if (!d || pi_tag(d) != OP_TAG_DIST) return nullptr;
    Word *o = ws_ptr(d[3]);
    return is_dot_frame(o) ? o : nullptr;
}
// The frame that holds the statement's registers, position and pending function: the frame
// itself, or for a copy the frame the first distribution copied.
static Word *statement_frame(Word *f) {
    for (Word *o; (o = copied_from(f));) f = o;
    return f;
}
// A frame an older image saved while a distribution of its own ran (the record of its spaces
// in the product slot, flagged in the first word after the offsets) cannot go on.
static bool old_distribution(const Word *f) {
    Word at = DW_OFFSETS + 2 * f[DW_PARTS];
    return ws_block_words(f) > at && f[at] != 0;
}
static bool has_product(const Word *f) { return f[DW_PRODUCT] != 0; }

// Moves a register's value into a frame slot (the reference moves).
static void stash(Word *slot, int reg) { *slot = reg_take(reg); }

// The space of a value, or null; a value that stands for no space is refused.
static Word *part_space(Word v) {
    if (!pi_is_block(v)) return nullptr;
    Word *s = ns_space_of(v);
    if (s && (s[NS_FLAGS] & NSF_SPECIAL) && pi_tag(ws_ptr(v)) != NS_REF_TYPE) return nullptr;
    return s;
}

// The name index of a one-token name part, or -1.
static int part_name_index(const uint8_t *b, Word start, Word end) {
    int t = b[end];
    if (t >= TOKEN_FIRST_NAME && start == end) return t - TOKEN_FIRST_NAME;
    if (t == TK_ESCAPE && end - start == 3 && b[end - 3] == TOKEN_ESC_NAME)
        return b[end - 2] << 8 | b[end - 1];
    return -1;
}

// Adds a function (counted, consumed) to the product of the function parts so far.
static void add_product(Word fn) {
    Word *f = pi_top_frame();
    if (copied_from(f)) {
        slot_release(&fn);
        pi_error(EN_NONCE, DOT_LINE_DIST_NONCE);
    }
    if (!f[DW_PRODUCT]) {
        f[DW_PRODUCT] = fn;
        return;
    }
    LocalRoot held;
    roots_link(&held, fn);
    Word *node = make_fn_node(TK_DOT);
    roots_unlink(&held);
    f = pi_top_frame();
    node[FNN_LEFT] = f[DW_PRODUCT];
    node[FNN_RIGHT] = held.value;
    node[2] |= FN_COMPLETE;
    f[DW_PRODUCT] = ws_word(node);
}

// An array whose every item is a space (not itself one space): a part that distributes the rest.
static bool is_space_array(Word v) {
    if (!pi_is_array(v) || part_space(v)) return false;
    Word *a = ws_ptr(v);
    if (ws_kind(a) != BK_NESTED) return false;
    const Word *items = ws_array_data(a);
    for (Word i = 0, n = ws_array_count(a); i < n; i++)
        if (!part_space(items[i])) return false;
    return true;
}

// The null object (⎕NULL) is a space no one enters: names written there would be shared by
// every holder of ⎕NULL, and it has no system variables to read. ⎕CS and :With refuse it too.
static bool is_null_space(const Word *s) { return (s[NS_FLAGS] & NSF_NULL) != 0; }
static bool holds_null_space(Word v) {
    const Word *items = ws_array_data(ws_ptr(v));
    for (Word i = 0, n = ws_array_count(ws_ptr(v)); i < n; i++)
        if (is_null_space(part_space(items[i]))) return true;
    return false;
}

// A class field's record.
static bool is_field(Word v) {
    return pi_kind(v) == BK_INDIRECT && ((ws_ptr(v)[2] >> 4) & 0xFFF) == FIELD_SUBTYPE;
}

// The entry of name i in the current space (aliases followed), or, when the space holds no
// value under it, a field, variable or space of the class or instance current, found along
// its levels; null when there is none.
static Word *part_entry(int i) {
    Word *e = sym_lookup_own_name(sym_probe, ws_ptr(pi_name_entry(i)));
    if (e && sym_class(e) == NC_ALIAS) e = sym_follow_alias(e);
    if (e && sym_class(e) != NC_UNDEFINED) return e;
    Word *m = oo_member_of(ws_ptr(pi_name_entry(i)));
    if (!m) return e;
    int cls = sym_class(m);
    bool field = cls == NC_PROPERTY && is_field(m[SYM_VALUE]);
    return field || cls == NC_VARIABLE || cls == NC_NAMESPACE || cls == NC_NAMESPACE_MARKED ? m : e;
}

// A field's value read through its owner (counted), or 0 when it has none.
static Word read_member(Word *e) {
    LocalRoot r;
    roots_link(&r, ws_counted(e[SYM_VALUE]));
    fsup_resolve(&r.value, 0, 1);
    roots_unlink(&r);
    return r.value;
}

// A name part before the last: a space to enter (answered, counted), or a function that starts
// or extends the product form (kept in the frame; answers 0).
static Word name_part_value(int i) {
    Word *e = part_entry(i);
    // A member of the GUI object or the .NET object or type the space stands for, else a
    // type through ⎕USING.
    if ((!e || sym_class(e) == NC_UNDEFINED) && (gui_names_possible() || net_names_possible())) {
        Word *s = sym_lookup_own_name(sym_insert, ws_ptr(pi_name_entry(i)));
        if (s && sym_class(s) == NC_UNDEFINED && parse_bind_member_name(&s, true)) e = s;
    }
    int cls = e ? sym_class(e) : NC_UNDEFINED;
    if (cls == NC_UNDEFINED || !e[SYM_VALUE]) pi_error(EN_VALUE, PL_UNDEFINED);
    if (cls == NC_OPERATOR) pi_error(EN_SYNTAX, DOT_LINE_PRODUCT_OP);
    if (cls == NC_FUNCTION) {
        // A .NET method that can be called without arguments is called: its result is the
        // space to enter (DateTime.Now.ToShortDateString, Guid.NewGuid.ToString).
        if (!has_product(pi_top_frame()) && net_method_niladic(e[SYM_VALUE], PR_NOTHING)) {
            Word v = reg_take(REG_RSLT);
            if (!part_space(v) && !is_space_array(v)) {
                slot_release(&v);
                pi_error(EN_SYNTAX, DOT_LINE_NOT_SPACE);
            }
            return v;
        }
        ws_add_ref(e[SYM_VALUE]);
        add_product(e[SYM_VALUE]);
        return 0;
    }
    if (cls == NC_PROPERTY && pi_kind(e[SYM_VALUE]) == BK_INDIRECT) {
        // A member whose value is an object: the value read now is the space to enter.
        Word v = read_member(e);
        if (!part_space(v)) {
            slot_release(&v);
            pi_error(EN_SYNTAX, DOT_LINE_NOT_SPACE);
        }
        return v;
    }
    Word v = ns_deref(e[SYM_VALUE]);
    if (has_product(pi_top_frame())) pi_error(EN_SYNTAX, DOT_LINE_PRODUCT_VALUE);
    bool spaces = cls == NC_VARIABLE && is_space_array(v);
    if ((cls != NC_NAMESPACE && cls != NC_NAMESPACE_MARKED && cls != NC_VARIABLE) || (!part_space(v) && !spaces))
        pi_error(EN_SYNTAX, cls == NC_VARIABLE ? DOT_LINE_PRODUCT_VALUE : DOT_LINE_NOT_SPACE);
    ws_add_ref(v);
    return v;
}

// Part k's value v (consumed) is an array of spaces: the distribution (code 81) runs the parts
// after k once for each space, each on a copy of this frame, and the loop comes back in state
// 3 with the gathered outcome (dist_done).
[[noreturn]] static void distribute(Word v, int k) {
    Word *f = pi_top_frame();
    if (has_product(f)) {
        slot_release(&v);
        pi_error(EN_SYNTAX, DOT_LINE_PRODUCT_VALUE);
    }
    f[DW_PART] = k + 1;
    f[DW_STATE] = DS_AWAIT_DIST;
    pi_reg_set(REG_RSLT, v);
    Word *node = make_fn_node(OP_DISTRIBUTE_CODE);
    slot_release(&PFUNCTION());
    PFUNCTION() = ws_word(node);
    ctx_longjmp(&interp_control_point, op_distribute(0));
}

// Makes the space of part k's value (consumed) current; an array of spaces distributes the
// parts after k.
static void enter_part(Word v, int k) {
    Word *s = part_space(v);
    bool spaces = !s && is_space_array(v);
    if (s ? is_null_space(s) : spaces && holds_null_space(v)) {
        slot_release(&v);
        pi_error(EN_DOMAIN, DOT_LINE_NULL_SPACE);
    }
    if (spaces) distribute(v, k);
    if (!s || has_product(pi_top_frame())) {
        slot_release(&v);
        pi_error(EN_SYNTAX, s ? DOT_LINE_PRODUCT_VALUE : DOT_LINE_NOT_SPACE);
    }
    ns_set_current(ws_word(s));
    slot_release(&v);
}


// The text of the parts from part k to the end of the expression, as the detokeniser writes
// them, into the work register.
static void rest_text(const Word *f, int k) {
    Word count = f[DW_PARTS];
    Word *line = ws_ptr(pi_line());
    // Token indices count from the detokeniser's first byte, offsets from the block's.
    Word shift = detok_line_bytes(line) - reinterpret_cast<uint8_t *>(line);
    Word from = f[DW_OFFSETS + 2 * k] - 1 - shift, last = f[DW_OFFSETS + 2 * (count - 1) + 1] - shift;
    detok_listing.line_slot = &reg_ctx.regs[REG_LINE].value;
    detok_listing.names_slot = &reg_ctx.local_names;
    detok_listing.last = last;
    detok_listing.spans = nullptr;
    outbuf_open(&reg_ctx.regs[REG_WORK].value);
    detok_line_out(0, outbuf_reserve, nullptr, 0, from);
    outbuf_close();
}

// Runs the parts from the current one: the ones before the last here, the last by the loop.
static int run_parts(Word *f) {
    const int count = (int)f[DW_PARTS];
    for (;;) {
        int k = (int)f[DW_PART];
        Word start = f[DW_OFFSETS + 2 * k], end = f[DW_OFFSETS + 2 * k + 1];
        if (start > end) pi_error(EN_SYNTAX, DOT_LINE_TOKEN);
        const uint8_t *b = line_base();
        int name = part_name_index(b, start, end);
        if (k > 0 && k < count - 1 && iso_is_proxy(ns_current())) {
            // Past a proxy the rest of the expression is the isolate's: it goes there as text,
            // and action 96 brings the answer back as the last part's.
            f[DW_STATE] = DS_AWAIT_LAST;
            last_part_flags(f);
            pi_set_cursor(line_base() + f[DW_OFFSETS + 2 * (count - 1) + 1]);
            rest_text(f, k);
            iso_eval_text(&reg_ctx.regs[REG_WORK].value);
        }
        if (k == count - 1) {
            f[DW_STATE] = DS_AWAIT_LAST;
            last_part_flags(f);
            pi_set_cursor(line_base() + end);
            // A member of an isolate: its proxy's iSyntax says what it is (action 96 brings
            // the answer back).
            if (name >= 0 && iso_is_proxy(ns_current())) iso_name_member(ws_ptr(pi_name_entry(name)));
            return STEP_NEXT;
        }
        int t = b[end];
        if (t == TK_RPAREN || (t == TK_RBRACKET && start < end)) {
            // The loop runs the part: ( ends a parenthesised one, its left end an indexed one.
            f[DW_STATE] = t == TK_RPAREN ? DS_AWAIT_PAREN : DS_AWAIT_INDEX;
            pi_set_cursor(line_base() + end);
            return STEP_NEXT;
        }
        Word v;
        if (name >= 0) {
            v = name_part_value(name);
            if (!v) {  // a function: the product form goes on in the same space
                f = pi_top_frame();
                f[DW_PART] = k + 1;
                continue;
            }
        } else if ((t == TK_ROOT_SPACE || t == TK_PARENT_SPACE) && start == end) {
            v = t == TK_ROOT_SPACE ? root_slot(RT_ROOT_SPACE) : 0;
            if (t == TK_PARENT_SPACE) {
                Word *cur = ns_current();
                if (cur && !(cur[NS_FLAGS] & (NSF_ROOT | NSF_TOP))) v = cur[NS_PARENT];
                if (!v) v = ws_word(cur);
            }
            ws_add_ref(v);
        } else if (((t == TK_SYS_VAR || t == TK_SYS_NILADIC) ||
                    (t == TK_SELF && b[start] != TK_SELF_DEL && b[start] != TK_SELF_DEL_DEL)) &&
                   end - start == 1) {
            // A system name or a dfn's argument or array operand valued by the token step:
            // ⎕SE, ⎕THIS, ⍵, ⍺⍺ and the like.
            pi_set_cursor(line_base() + end);
            int r = parse_token_step();
            slot_release(&pi_pending());
            if (r != STEP_VALUE) pi_error(EN_SYNTAX, DOT_LINE_NOT_SPACE);
            v = reg_take(REG_RSLT);
            f = pi_top_frame();
        } else {
            pi_error(EN_SYNTAX, DOT_LINE_TOKEN);
        }
        enter_part(v, k);
        f = pi_top_frame();
        f[DW_PART] = k + 1;
    }
}

// Whether the last part is an operator: a monadic operator's token, or a name of that class.
static bool last_part_is_operator(const Word *f) {
    Word k = f[DW_PARTS] - 1, start = f[DW_OFFSETS + 2 * k], end = f[DW_OFFSETS + 2 * k + 1];
    const uint8_t *b = line_base();
    int t = b[end];
    if (start == end && (t == TK_SYS_OP || t == TK_EACH || t == TK_SPAWN || t == TK_COMMUTE || t == TK_IBEAM || t == TK_KEY)) return true;
    int name = part_name_index(b, start, end);
    if (name < 0) return false;
    Word *e = sym_lookup_own_name(sym_probe, ws_ptr(pi_name_entry(name)));
    return e && sym_class(e) == NC_OPERATOR;
}

// Binds the outcome of the last part (a function, a system variable or a property to be
// assigned) to the space reached, where it runs or is assigned later.
static void bind_outcome(LocalRoot *out, bool fn, bool product) {
    Word *f = pi_top_frame();
    bool target = (f[DW_FLAGS] & 0xFF) != 0;
    Word v = out->value;
    Word *below = ws_ptr(statement_frame(f)[3]);
    bool moved = !below || ns_space_of(below[SPACE_FRAME_SPACE]) != ns_current();
    bool primitive = !pi_is_block(v) && v < TOKEN_CODES;
    if (fn && (moved || !product) && (!primitive || moved)) {
        // Applied later, the function runs in the space it came from: ns.⍎ executes in ns.
        bind_fn_to_space(&out->value);
        ws_ptr(out->value)[2] |= FN_COMPLETE;
    } else if (!fn && target && ((pi_kind(v) == BK_SYMBOL && sym_class(ws_ptr(v)) == NC_SYSTEM) ||
                                 oo_is_property(v))) {
        bind_fn_to_space(&out->value);  // a system variable or a property is assigned in its space
    }
}

// Ends the expression with its outcome (a counted value or function in out, unlinked here):
// the statement's registers and flags come back and both frames go; answers the step result.
// A distribution's outcome comes bound already.
static int dot_finish(LocalRoot *out, bool fn, bool bound = false) {
    Word *f = pi_top_frame();
    bool product = !bound && f[DW_PRODUCT] != 0;
    if (product) {
        // The product form: the last part must be a function as well.
        if (!fn) pi_error(EN_SYNTAX, DOT_LINE_PRODUCT_VALUE);
        if (last_part_is_operator(f)) pi_error(EN_SYNTAX, DOT_LINE_PRODUCT_OP_LAST);
        Word *node = make_fn_node(TK_DOT);
        f = pi_top_frame();
        node[FNN_LEFT] = f[DW_PRODUCT];
        f[DW_PRODUCT] = 0;
        node[FNN_RIGHT] = out->value;
        node[2] |= FN_COMPLETE;
        out->value = ws_word(node);
    }
    bool op_last = fn && !product && !bound && last_part_is_operator(f);
    // An array of operators ((ns ns).mo) takes its operand as one operator does.
    bool op_array = bound && fn && ws_ptr(out->value)[FNN_CODE] == DOT_OPERATOR_ARRAY_CODE;
    // An operator a name holds bound already (n2.x←ns.dd) keeps the space it came from.
    bool held_bound = op_last && pi_is_node(out->value) && ws_ptr(out->value)[FNN_CODE] == 69;
    if (!bound && !held_bound) bind_outcome(out, fn, product);
    // An operator stays open for its operands, bound or not (x←ns.dd names an operator).
    if (op_last && !held_bound && pi_is_node(out->value)) ws_ptr(out->value)[2] &= ~(Word)FN_COMPLETE;
    f = pi_top_frame();
    slot_release(&PFUNCTION());
    PFUNCTION() = f[DW_PFUNCTION];
    f[DW_PFUNCTION] = 0;
    pi_reg_set(REG_LARG, f[DW_LARG]);
    f[DW_LARG] = 0;
    pi_reg_set(REG_RARG, f[DW_RARG]);
    f[DW_RARG] = 0;
    last_part_flags(f);
    interp_flags[IFB_ITEM_OLD] = (uint8_t)((f[DW_FLAGS] >> 8) & 0xFF);
    // The target of a selection ((1↑b.c[2].z)←X): its record replaces it, in the space reached.
    bool selection = interp_flags[IFB_SELECTIVE] == SELASSI_DOTTED_RUN;
    Word *reached = ns_current();
    parse_stmt_in_progress = (uint32_t)f[DW_STMT];
    pi_set_cursor(line_base() + f[DW_START] - 1);
    frame_pop();
    ns_pop_frame();
    roots_unlink(out);
    slot_release(&pi_pending());
    if (selection) {
        selassi_dotted_target(out->value, fn, reached);
        return STEP_VALUE;
    }
    if (fn) {
        // A function among the names of a strand target would be applied to the symbol of the
        // name to its right ((n.f q)←X, (b.c[2].f q)←X).
        if (parse_fn_meets_target_names()) {
            slot_release(&out->value);
            pi_error(EN_SYNTAX, DOT_LINE_TARGET_FN);
        }
        pi_pending() = out->value;
        // A dyadic operator as the last part takes its operands around the whole expression.
        return op_last || op_array ? parse_pend_operator() : STEP_APPLY;
    }
    pi_reg_set(REG_RSLT, out->value);
    interp_flags[IFB_ITEM] = 1;
    return STEP_VALUE;
}

// The outcome of a distribution's copy (a counted value or function in out, unlinked here)
// goes to the distribution frame under it: word 13 the kind (0 none, 1 a value in Rslt, 2 a
// function or 4 an operator in the pending slot), and the distribution goes on (action 51).
// The outcome of a distribution inside the copy comes bound already.
[[noreturn]] static void dist_item_end(LocalRoot *out, bool fn, bool bound) {
    bool op = fn && (bound ? ws_ptr(out->value)[FNN_CODE] == DOT_OPERATOR_ARRAY_CODE
                           : last_part_is_operator(pi_top_frame()));  // looked up in this item's space
    if (!bound) bind_outcome(out, fn, false);
    if (op && !bound && pi_is_node(out->value)) ws_ptr(out->value)[2] &= ~(Word)FN_COMPLETE;
    Word kind = !out->value ? 0 : !fn ? STEP_VALUE : op ? STEP_APPLY_OPERATOR : STEP_APPLY;
    frame_pop();
    roots_unlink(out);
    if (fn) {
        slot_release(&pi_pending());
        pi_pending() = out->value;
    } else {
        pi_reg_set(REG_RSLT, out->value);
    }
    pi_top_frame()[DFW_CODE] = kind;
    ctx_longjmp(&interp_control_point, LA_OPERATOR_STEP);
}

// The distribution has ended (its frame gone): values in Rslt, functions or operators as an
// array in the pending slot, or nothing; the expression ends with that outcome.
static int dist_done() {
    LocalRoot out;
    Word p = pi_pending();
    bool fn = !Rslt() && pi_is_node(p) &&
              (ws_ptr(p)[FNN_CODE] == DIST_FN_ARRAY_CODE || ws_ptr(p)[FNN_CODE] == DOT_OPERATOR_ARRAY_CODE);
    if (fn) {
        roots_link(&out, p);
        pi_pending() = 0;
    } else {
        roots_link(&out, reg_take(REG_RSLT));
    }
    slot_release(&PFUNCTION());
    if (copied_from(pi_top_frame())) dist_item_end(&out, fn, true);
    int r = dot_finish(&out, fn, true);
    if (r == STEP_VALUE) ctx_longjmp(&interp_control_point, LA_VALUE);
    return r;
}

// The outcome of the last part: the expression ends with it, or a distribution's copy hands
// it on.
static int dot_end(LocalRoot *out, bool fn) {
    Word *f = pi_top_frame();
    if (old_distribution(f)) pi_error(EN_SYNTAX, DOT_LINE_FRAME);
    if (copied_from(f)) dist_item_end(out, fn, false);
    return dot_finish(out, fn);
}

// The distribution's continuation for one item (state 2, from code 81): the copy on top runs
// the parts after the distributed one in the space of the item in Rslt. The last part runs in
// the loop, so this does not return: the copy's end hands the outcome to the distribution
// (dist_item_end), whose frame the loop resumes.
static int dot_continue(int state) {
    Word *f = pi_top_frame();
    if (state != 2 || !is_dot_frame(f) || !copied_from(f)) pi_error(EN_SYNTAX, DOT_LINE_FRAME);
    f[DW_STATE] = DS_RUN;
    // As at the start: parts before the last are no targets.
    interp_flags[IFB_TARGET] = interp_flags[IFB_SELECTIVE] = 0;
    parse_stmt_in_progress = 0;
    enter_part(reg_take(REG_RSLT), (int)f[DW_PART] - 1);
    if (parse_dot_step(state) != STEP_NEXT) pi_error(EN_SYNTAX, DOT_LINE_FRAME);
    interp_next_token();
}
int (*parse_continue_statement)(int state) = dot_continue;

void dot_frame_note_return(Word *f) {
    f = statement_frame(f);
    slot_release(&f[DW_PFUNCTION]);
    f[DW_PFUNCTION] = pi_pending();
    pi_pending() = 0;
    f[DW_START] = cursor_offset() + 1;
}

// The dot frame on top, in the given state, or a SYNTAX ERROR.
static Word *awaiting_frame(int state) {
    Word *f = pi_top_frame();
    if (!is_dot_frame(f) || f[DW_STATE] != state) pi_error(EN_SYNTAX, DOT_LINE_FRAME);
    return f;
}

bool dot_last_part_assigned() {
    Word *f = pi_top_frame();
    if (!is_dot_frame(f) || f[DW_STATE] != DS_AWAIT_LAST || !(f[DW_FLAGS] & 0xFF)) return false;
    f = statement_frame(f);
    if (f[DW_STMT]) return true;
    if (f[DW_LARG] || f[DW_PFUNCTION] != TK_ASSIGN) return false;
    // What lies left of the whole dotted expression decides, as it does for a plain name.
    uint8_t *cursor = pi_cursor();
    pi_set_cursor(line_base() + f[DW_START] - 1);
    bool ends = parse_next_ends_statement();
    pi_set_cursor(cursor);
    return ends;
}

bool dot_running_last_part() {
    Word *f = pi_top_frame();
    return is_dot_frame(f) && f[DW_STATE] == DS_AWAIT_LAST;
}

bool dot_bracket_pending() {
    Word *f = pi_top_frame();
    if (is_dot_frame(f) && f[DW_STATE] == DS_AWAIT_LAST && !PFUNCTION())
        return statement_frame(f)[DW_PFUNCTION] == TK_LBRACKET;
    return PFUNCTION() == TK_LBRACKET;
}

bool dot_call_ends_statement(Word *f) {
    if (f && frame_class(f) == FC_CONTEXT) {
        if (f[CTXW_PFUNCTION] || f[CTXW_LARG]) return false;
        f = ws_ptr(f[3]);
    }
    while (f && pi_tag(f) == SPACE_FRAME_TYPE) f = ws_ptr(f[3]);
    if (!is_dot_frame(f) || f[DW_STATE] != DS_AWAIT_LAST) return false;
    f = statement_frame(f);
    if (f[DW_PFUNCTION] || f[DW_LARG] || f[DW_RARG]) return false;
    uint8_t *cursor = pi_cursor();
    pi_set_cursor(line_base() + f[DW_START] - 1);
    bool ends = parse_next_ends_statement();
    pi_set_cursor(cursor);
    return ends;
}

static int right_kind(Word pfunction, Word larg, Word rarg) {
    return larg ? PR_VALUE : pfunction ? PR_FUNCTION : rarg ? PR_VALUE : PR_NOTHING;
}

int parse_right_of_name() {
    if (Larg() || Rarg() || PFUNCTION()) return right_kind(PFUNCTION(), Larg(), Rarg());
    Word *f = pi_top_frame();
    if (!is_dot_frame(f) || f[DW_STATE] != DS_AWAIT_LAST) return PR_NOTHING;
    f = statement_frame(f);
    return right_kind(f[DW_PFUNCTION], f[DW_LARG], f[DW_RARG]);
}

// Starts a dotted expression at its end mark (the cursor just left of the mark's byte).
static int dot_start() {
    Word mark = cursor_offset() + 1;
    const uint8_t *b = line_base();
    Word g = b[mark - 2] << 8 | b[mark - 1];
    Word start = mark - 2 - g;
    if (start < 0) pi_error(EN_SYNTAX, DOT_LINE_FRAME);
    Word starts[DOT_MAX_PARTS + 1], ends[DOT_MAX_PARTS + 1];
    int n = find_parts(b, start, mark - 3, starts, ends);
    if (n < 2) pi_error(EN_SYNTAX, DOT_LINE_TOKEN);
    slot_release(&pi_pending());
    ns_push_frame();
    Word *f = frame_push(DOT_SUBTYPE, DW_OFFSETS - 5 + 2 * n, DOT_SLOTS);
    f[DW_PFUNCTION] = PFUNCTION();
    PFUNCTION() = 0;
    stash(&f[DW_LARG], REG_LARG);
    stash(&f[DW_RARG], REG_RARG);
    f[DW_STATE] = DS_RUN;
    f[DW_PARTS] = n;
    f[DW_PART] = 0;
    f[DW_FLAGS] = interp_flags[IFB_TARGET] | interp_flags[IFB_ITEM_OLD] << 8 | (Word)interp_flags[IFB_SELECTIVE] << 16;
    f[DW_STMT] = parse_stmt_in_progress;
    f[DW_START] = start;
    for (int k = 0; k < n; k++) {  // leftmost part first
        f[DW_OFFSETS + 2 * k] = starts[n - 1 - k];
        f[DW_OFFSETS + 2 * k + 1] = ends[n - 1 - k];
    }
    interp_flags[IFB_TARGET] = interp_flags[IFB_SELECTIVE] = 0;
    parse_stmt_in_progress = 0;
    return run_parts(f);
}

// The namespace dot left of the last part: the loop has run that part; its outcome is in Larg
// (a value), PFUNCTION (a function) or Rarg (a value an application left).
static int dot_last_done() {
    Word *f = awaiting_frame(DS_AWAIT_LAST);
    Word last = f[DW_OFFSETS + 2 * (f[DW_PARTS] - 1)];
    if (cursor_offset() + 1 != last - 1) pi_error(EN_SYNTAX, DOT_LINE_FRAME);
    bool fn = false;
    LocalRoot out;
    if (Larg() && !Rarg() && !PFUNCTION()) {
        roots_link(&out, reg_take(REG_LARG));
    } else if (Rarg() && !Larg() && !PFUNCTION()) {
        roots_link(&out, reg_take(REG_RARG));
    } else if (PFUNCTION() && !Larg() && !Rarg()) {
        roots_link(&out, PFUNCTION());
        PFUNCTION() = 0;
        fn = true;
    } else if (!Larg() && !Rarg() && !PFUNCTION() && dot_call_ends_statement(f)) {
        roots_link(&out);  // a niladic function without result, alone in its statement
    } else {
        pi_error(EN_SYNTAX, DOT_LINE_RESULT);
    }
    return dot_end(&out, fn);
}

int dot_paren_done() {
    Word *f = pi_top_frame();
    if (!is_dot_frame(f) || f[DW_STATE] != DS_AWAIT_PAREN) return 0;
    if (!Rslt()) pi_error(EN_SYNTAX, DOT_LINE_NOT_SPACE);
    enter_part(reg_take(REG_RSLT), (int)f[DW_PART]);
    f = pi_top_frame();
    f[DW_PART]++;
    f[DW_STATE] = DS_RUN;
    return run_parts(f);
}

int dot_index_done() {
    Word *f = pi_top_frame();
    if (!is_dot_frame(f) || f[DW_STATE] != DS_AWAIT_INDEX) return 0;
    if (cursor_offset() + 1 != f[DW_OFFSETS + 2 * f[DW_PART]]) return 0;
    // The pending slot still holds the token of the indexed name, ⍺ or ⍵, or ( of a group.
    Word p = pi_pending();
    bool token = !p || p == TK_LPAREN || p == TK_SELF || (p >= (Word)TOKEN_FIRST_NAME && p < SMALL_CODE_LIMIT);
    if (!Rslt() || Larg() || Rarg() || PFUNCTION() || !token)
        return 0;
    pi_pending() = 0;
    // The bracket was taken as soon as its array was read: done with here, so a later bracket
    // of the statement (a target's, (2↑a[2].z[1 2])←X) goes on as its own.
    parse_index_on_value = 0;
    Word v = reg_take(REG_RSLT);
    enter_part(v, (int)f[DW_PART]);
    f = pi_top_frame();
    f[DW_PART]++;
    f[DW_STATE] = DS_RUN;
    return run_parts(f);
}

// The value of an application in the last part has come (in Rslt): the expression ends with it
// (a distribution goes on with its next item).
static int dot_applied() {
    Word *f = awaiting_frame(DS_AWAIT_LAST);
    // No value: only a niladic function without result, alone in its statement, gives none.
    if (!Rslt() && !dot_call_ends_statement(f)) pi_error(EN_SYNTAX, DOT_LINE_RESULT);
    LocalRoot out;
    roots_link(&out, reg_take(REG_RSLT));
    // The cursor is still at the namespace dot: dot_finish moves it past the whole group.
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&PFUNCTION());
    int r = dot_end(&out, false);
    if (r == STEP_VALUE) ctx_longjmp(&interp_control_point, LA_VALUE);
    return r;
}

// The dot frame on top, whatever its state, or a SYNTAX ERROR.
static Word *dot_frame() {
    Word *f = pi_top_frame();
    if (!is_dot_frame(f)) pi_error(EN_SYNTAX, DOT_LINE_FRAME);
    return f;
}

int parse_dot_step(int state) {
    switch (state) {
    case -1: return dot_last_done();
    case 0: return dot_start();
    case 1: case 5:
        // A part handed to the loop or an operand bound: the value ends the expression.
        return dot_applied();
    case 3:
        // A function applied in the loop, or the distribution (code 81) has ended.
        return pi_top_frame() && is_dot_frame(pi_top_frame()) && pi_top_frame()[DW_STATE] == DS_AWAIT_DIST
                   ? dist_done() : dot_applied();
    case 2: {
        // Back from the operator dispatcher: the parts go on where they stopped.
        Word *f = dot_frame();
        if (f[DW_STATE] != DS_RUN) pi_error(EN_SYNTAX, DOT_LINE_FRAME);
        return run_parts(f);
    }
    case 4:
        // Selective assignment has taken the expression over: both frames go, and its value.
        dot_frame();
        frame_pop();
        if (pi_top_frame() && pi_tag(pi_top_frame()) == SPACE_FRAME_TYPE) ns_pop_frame();
        slot_release(&Rslt());
        return STEP_NEXT;
    case 6: {
        // As 3, in the space that the applied function's node recorded.
        if (dot_frame()[DW_STATE] == DS_AWAIT_DIST) return dist_done();
        Word p = pi_pending();
        if (pi_is_block(p) && ws_kind(ws_ptr(p)) == BK_FNNODE && ws_ptr(p)[FNN_CODE] == TK_SYS_OP)
            ns_set_current(ws_ptr(p)[FNN_RIGHT]);
        return dot_applied();
    }
    case 7: {
        // An isolate's answer for the last part: a future or an isolate value in Rslt ends
        // the expression as an application's value does; a member function in the pending
        // slot ends it as a function.
        if (Rslt()) return dot_applied();
        awaiting_frame(DS_AWAIT_LAST);
        LocalRoot out;
        roots_link(&out, pi_pending());
        pi_pending() = 0;
        if (!out.value) pi_error(EN_SYNTAX, DOT_LINE_RESULT);
        return dot_end(&out, true);
    }
    default:
        pi_error(EN_SYNTAX, DOT_LINE_FRAME);
    }
}

// ---- Dotted targets of a selective assignment ----

// A part of one token in parentheses, (n) or (⎕SE), stands for that token.
static void strip_parens(const uint8_t *b, Word *start, Word *end) {
    if (*end - *start >= 2 && b[*start] == TK_LPAREN && b[*end] == TK_RPAREN) {
        ++*start;
        --*end;
    }
}

// The space a name part before the last names from the current space, or null.
static Word *target_part_space(const uint8_t *b, Word start, Word end) {
    strip_parens(b, &start, &end);
    int t = b[end];
    if (end - start == 1 && t == TK_SYS_NILADIC && b[start] == NSFN_CODE_THIS) return ns_current();
    if (start == end && t == TK_ROOT_SPACE) return ns_space_of(root_slot(RT_ROOT_SPACE));
    if (start == end && t == TK_PARENT_SPACE) {
        Word *cur = ns_current();
        return cur && !(cur[NS_FLAGS] & (NSF_ROOT | NSF_TOP)) && pi_is_block(cur[NS_PARENT])
                   ? ns_space_of(cur[NS_PARENT]) : cur;
    }
    if (end - start == 1 && t == TK_SYS_VAR) {  // ⎕SE
        Word v = sysvar_value(b[start]);
        Word *space = part_space(v);  // held by its cell
        slot_release(&v);
        return space;
    }
    int name = part_name_index(b, start, end);
    if (name < 0) return nullptr;
    Word *e = part_entry(name);
    int cls = e ? sym_class(e) : NC_UNDEFINED;
    if (cls == NC_PROPERTY && is_field(e[SYM_VALUE])) {
        // A field holding a space: the field keeps it.
        Word v = read_member(e);
        Word *space = part_space(v);
        slot_release(&v);
        return space;
    }
    if (cls != NC_NAMESPACE && cls != NC_NAMESPACE_MARKED && cls != NC_VARIABLE) return nullptr;
    return part_space(ns_deref(e[SYM_VALUE]));
}

Word *dot_target_symbol(const uint8_t *mark, Word **space) {
    const uint8_t *b = line_base();
    Word at = mark - b, g = b[at - 2] << 8 | b[at - 1];
    Word start = at - 2 - g;
    if (start < 0) return nullptr;
    Word starts[DOT_MAX_PARTS + 1], ends[DOT_MAX_PARTS + 1];
    int n = find_parts(b, start, at - 3, starts, ends);  // right to left
    if (n < 2 || starts[0] > ends[0]) return nullptr;
    strip_parens(b, &starts[0], &ends[0]);
    int name = part_name_index(b, starts[0], ends[0]);
    if (name < 0) return nullptr;
    // A SpaceFrame brings the current space back, also when an error unwinds it.
    ns_push_frame();
    Word *e = nullptr;
    int k = n - 1;
    for (; k > 0; k--) {
        Word *s = starts[k] <= ends[k] ? target_part_space(line_base(), starts[k], ends[k]) : nullptr;
        if (!s) break;
        if (is_null_space(s)) pi_error(EN_DOMAIN, DOT_LINE_NULL_SPACE);
        ns_set_current(ws_word(s));
    }
    if (k == 0) {
        e = sym_lookup_own_name(sym_insert, ws_ptr(pi_name_entry(name)));
        if (e && sym_class(e) == NC_ALIAS) e = sym_follow_alias(e);
        e = oo_target_entry(e);  // a field of the class or instance reached
        // A member of the GUI or .NET object the space stands for, bound as a name part is.
        if (e && sym_class(e) == NC_UNDEFINED && (gui_names_possible() || net_names_possible()))
            parse_bind_member_name(&e, false);
        if (space) *space = ns_current();
    }
    ns_pop_frame();
    return e;
}

// ---- Applying a function bound to a space (operator code 69) ----

void op_ns_apply(int resume, uint64_t) {
    if (resume) {
        ns_pop_frame();
        return;
    }
    ns_push_frame();
    Word node = PFUNCTION();
    PFUNCTION() = 0;
    LocalRoot held;
    roots_link(&held, node);
    ns_set_current(ws_ptr(node)[FNN_RIGHT]);
    Word f = ws_ptr(node)[FNN_LEFT];
    ws_add_ref(f);
    PFUNCTION() = f;
    roots_unlink(&held);
    slot_release(&held.value);
    parse_apply_fn(1);
    // A primitive has been applied: the space the call began in comes back.
    ns_pop_frame();
}

// ---- ⎕PATH ----

const int SYSVAR_PATH = 0x10;

// The names of ⎕PATH, as 16-bit text into text (at most capacity characters); answers their
// length, 0 when the path is empty or no character vector.
static Word path_text(char16_t *text, Word capacity) {
    LocalRoot path;
    roots_link(&path, sysvar_value(SYSVAR_PATH));
    Word *p = pi_is_block(path.value) ? ws_ptr(path.value) : nullptr;
    Word n = 0;
    if (p && ws_kind(p) == BK_SIMPLE && ws_rank(p) <= 1 &&
        (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR) && ws_array_count(p) <= capacity) {
        n = ws_array_count(p);
        chars_copy_any(text, ET_CHAR16, ws_array_data(p), ws_elem_type(p), (size_t)n);
    }
    slot_release(&path.value);
    roots_unlink(&path);
    return n;
}

// Whether a symbol found along the path is taken: an exported function or operator.
static bool path_takes(Word *e) {
    int cls = e ? sym_class(e) : NC_UNDEFINED;
    return e && (cls == NC_FUNCTION || cls == NC_OPERATOR) && e[SYM_VALUE] &&
           (ns_export_bits(e[SYM_VALUE]) & 1);
}

// The entry ↑: the current space's parents, nearest first, up to the root or a space that
// tops its own tree.
static Word *path_parents_find(const char16_t *name, size_t k, Word *space) {
    Word *s = ns_current();
    while (s && !(s[NS_FLAGS] & (NSF_ROOT | NSF_TOP)) && pi_is_block(s[NS_PARENT])) {
        s = ns_space_of(s[NS_PARENT]);
        if (!s) break;
        Word *e = pi_is_block(s[NS_TABLE]) ? sym_lookup_in(ws_ptr(s[NS_TABLE]), name, k, ET_CHAR16, 1) : nullptr;
        if (path_takes(e)) {
            *space = ws_word(s);
            return e;
        }
    }
    return nullptr;
}

Word *path_find_function(const char16_t *name, size_t k, Word *space) {
    // The path as 16-bit text on the machine stack: nothing here allocates.
    if (k + 2 > 256) return nullptr;
    char16_t text[1024 + 256 + 2];
    Word n = path_text(text, 1024);
    for (Word i = 0; i < n;) {
        while (i < n && text[i] == u' ') i++;
        Word j = i;
        while (j < n && text[j] != u' ') j++;
        if (j == i) break;
        if (j == i + 1 && text[i] == u'↑') {
            if (Word *e = path_parents_find(name, k, space)) return e;
            i = j;
            continue;
        }
        char16_t full[1024 + 256 + 2];
        Word m = j - i;
        chars16_copy(full, text + i, (size_t)m);
        full[m] = u'.';
        chars16_copy(full + m + 1, name, k);
        Word found = 0;
        Word *e = sym_resolve_path(full, m + 1 + (Word)k, ET_CHAR16, &found);
        if (path_takes(e)) {
            *space = found;
            return e;
        }
        i = j;
    }
    return nullptr;
}

int parse_path_found(Word *s) {
    char16_t name[256];
    size_t k = sym_name_wide(s) ? str16_len(static_cast<const char16_t *>(sym_name(s)))
                                : str8_len(static_cast<const uint8_t *>(sym_name(s)));
    if (k + 2 > 256) return 0;
    if (sym_name_wide(s)) chars16_copy(name, static_cast<const char16_t *>(sym_name(s)), k);
    else chars8_to_16(name, static_cast<const uint8_t *>(sym_name(s)), k);
    Word space = 0;
    Word *e = path_find_function(name, k, &space);
    if (!e) return 0;
    // Found: it runs in the space it lives in. A niladic function is called at once, under a
    // SpaceFrame that its return pops (the space the statement runs in comes back).
    if (parse_is_niladic(e[SYM_VALUE])) {
        // The entry and the space are held in roots while the frame is pushed, which moves them.
        LocalRoot where, entry;
        roots_link(&where, ws_counted(space));
        roots_link(&entry, ws_counted(ws_word(e)));
        ns_push_frame();
        ns_set_current(where.value);
        e = ws_ptr(entry.value);
        slot_release(&entry.value);  // its table holds it still, as the space holds its record
        roots_unlink(&entry);
        slot_release(&where.value);
        roots_unlink(&where);
        parse_call_niladic(e[SYM_VALUE]);
    }
    int cls = sym_class(e);
    ws_add_ref(e[SYM_VALUE]);
    slot_release(&pi_pending());
    pi_pending() = e[SYM_VALUE];
    // An operator held bare (a dfn a script or ⎕FX made) is wrapped as a name's own operator
    // is before it is bound.
    if (cls == NC_OPERATOR && !pi_is_node(pi_pending())) {
        Word *node = fn_node_wrap(&pi_pending());
        slot_release(&pi_pending());
        pi_pending() = ws_word(node);
    }
    SpaceSave save;
    ns_save_space(&save);
    ns_set_current(space);
    bind_fn_to_space(&pi_pending());
    ns_restore_saved(&save);
    ws_ptr(pi_pending())[2] |= FN_COMPLETE;
    return cls == NC_OPERATOR ? STEP_APPLY_OPERATOR : STEP_APPLY;
}

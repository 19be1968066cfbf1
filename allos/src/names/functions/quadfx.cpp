// ⎕FX for text: the fix frame, the function fixer iofun_fix (text to a function through the
// tokeniser and lines_build_function), and aplfun_fix, which binds the function to the name
// its header defines.
//
// Plan: aplfun_fix pushes the fix frame (a defined-function frame of subtype 4, which saves
// and clears the caller's line and name list) with its error hook, so that an error anywhere
// inside pops the frame and puts the caller's state back. iofun_fix reads the lines of a
// character matrix, a listing (a text vector with line ends) or a vector of character vectors
// and scalars, tokenises them one after the other into one fresh name list, and hands them to
// the definer; a row that is no text or that the tokeniser refuses gives its index instead. A
// fix that fails binds nothing. A re-fix rewires the suspended calls of the old definition
// (fn_replace.cpp) and redirects references to it (other names, derived functions); running
// calls finish with the old body.
//
// Routines: quad_fx, aplfun_fix, iofun_fix, tradfn_define; the fix frame (fix_frame_push,
// fix_frame_end, fix_frame_error_hook); suspended calls handed to fn_replace_pendent; re-fixing in
// place from a function's own source (fn_refix_in_place, fn_refix_protected, fn_tokens_current,
// which the copy walk asks); session lines that start with ∇ (del_open, which hands editing to
// del_edit).
#include <cstdio>
#include <cstring>

#include "bytecode/bc.h"
#include "cmdline.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/tokens/scan.h"
#include "core/si.h"
#include "decimal/numtext.h"
#include "err.h"
#include "core/tokens/tokens.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/external/host.h"
#include "names/functions/locals.h"
#include "names/functions/fnrepr.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "oo/script.h"
#include "session.h"
#include "session/deledit.h"
#include "sysfns/sysvar.h"

static const char IOFUN[] = "iofun";
static const char QUADFX_APLFUN[] = "aplfun";

// ---- The fix frame ----

static ErrHook fix_saved_hook;

void fix_frame_push() {
    si_push_fn_frame(FNF_EXECUTE);
    fix_saved_hook = err_hook;
    err_hook = fix_frame_error_hook;
}

void fix_frame_end() {
    // A name list left by an unfinished scan still shadows its names. Word 4 (the symbol) goes
    // first: the pop reads word 4 of a subtype-4 frame as its lifted frames.
    locals_pop_shadows();
    slot_release(&pi_top_frame()[FNW_SIDE_CHAIN]);
    si_pop_fn_frame();
    err_hook = fix_saved_hook;
    fix_saved_hook = nullptr;
}

void fix_frame_error_hook(uint32_t en) {
    while (pi_top_frame() && frame_class(pi_top_frame()) != FC_FN) frame_pop();
    ErrHook previous = fix_saved_hook;
    err_hook = nullptr;
    fix_frame_end();
    err_hook = nullptr;
    if (previous) previous(en);
}

// ---- The lines of a text ----

// Rslt := the integer scalar of row i in the caller's index origin.
static void failed_at(Word i) { pi_reg_set(REG_RSLT, ws_word(pk_int_scalar((int32_t)(i + quad_io())))); }

// A new char32 vector of n items marked to keep its type: the lines are read as char32 until
// the function is made, and a compaction meanwhile would otherwise narrow them.
static Word *line_vector(Word n) {
    Word *v = ws_alloc_array(ET_CHAR32, 1, n);
    v[2] |= TF_KEEP_TYPE;
    return v;
}

// A line as a char32 vector (counted, its type kept), or 0 when the item is no text.
static Word line_text(Word item) {
    if (pi_kind(item) != BK_SIMPLE) return 0;
    Word *a = ws_ptr(item);
    if (ws_rank(a) > 1) return 0;
    if (ws_array_count(a) && !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR)) return 0;
    LocalRoot r;
    ws_add_ref(item);
    roots_link(&r, item);
    chars_convert_type(&r.value, ET_CHAR32, 1);
    if (ws_rank(ws_ptr(r.value)) == 0) {
        Word *v = line_vector(1);
        memcpy(ws_array_data(v), ws_array_data(ws_ptr(r.value)), 4);
        slot_release(&r.value);
        r.value = ws_word(v);
    }
    roots_unlink(&r);
    return r.value;
}

static bool is_line_end(char32_t c) { return c == 13 || c == 133; }

// The listing form of the char32 vector in Rarg (count characters, ends line ends):
// "∇header", then "[k]line" for k from 1, each ended by a line end, and a closing ∇ after the
// last line end (blanks allowed before the first ∇ and the last). Blanks after "[k]" are
// dropped within the line's first six characters. Answers the number of good lines: 0 when
// the frame is broken, k when line k lacks its own "[k]".
static Word listing_lines(LocalRoot *lines, Word count, Word ends) {
    lines->value = ws_word(ws_alloc_array(ET_POINTER, 1, ends));
    memset(ws_array_data(ws_ptr(lines->value)), 0, (size_t)ends * 8);
    auto text = [] { return reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(Rarg()))); };
    const char32_t *c = text();
    Word first = 0, last = count - 1, b = last;
    while (first < count && c[first] == ' ') first++;
    while (b > 0 && c[b - 1] == ' ') b--;
    if (c[last] != U'\u2207' || b == 0 || !is_line_end(c[b - 1]) || first >= last ||
        c[first] != U'\u2207')
        return 0;
    Word pos = first + 1;
    for (Word k = 0; k < ends; k++) {
        c = text();
        Word end = pos, start = pos;
        while (!is_line_end(c[end])) end++;
        if (k > 0) {
            char prefix[24];
            Word len = snprintf(prefix, sizeof prefix, "[%lld]", (long long)k);
            if (end - pos < len) return k;
            for (Word j = 0; j < len; j++)
                if (c[pos + j] != (char32_t)prefix[j]) return k;
            start = pos + len;
            while (start < end && start - pos < 6 && c[start] == ' ') start++;
        }
        Word *v = line_vector(end - start);
        memcpy(ws_array_data(v), text() + start, (size_t)(end - start) * 4);
        ws_array_data(ws_ptr(lines->value))[k] = ws_word(v);
        pos = end + 1;
    }
    return ends;
}

// The lines of Rarg as a nested vector of char32 vectors in lines; answers the number of
// good lines (fewer than the count when a line is no text).
static Word text_lines(LocalRoot *lines) {
    Word r = Rarg();
    if (pi_kind(r) == BK_FNBODY) err_raise(EN_NONCE, 0, 0, IOFUN, 523);
    if (!pi_is_array(r)) err_raise(EN_DOMAIN, 0, 0, IOFUN, 577);
    Word *a = ws_ptr(r);
    Word n;
    if (ws_kind(a) == BK_SIMPLE) {
        int rank = ws_rank(a);
        if (rank == 0 || rank > 2) err_raise(EN_RANK, 0, 0, IOFUN, 530);
        bool text = !ws_array_count(a) || (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR);
        if (!text && rank == 2) err_raise(EN_DOMAIN, 0, 0, IOFUN, 533);
        if (!text) {
            // A vector's items are its lines, one each: the first is no text.
            lines->value = ws_word(ws_alloc_array(ET_POINTER, 1, ws_array_count(a)));
            return 0;
        }
        chars_convert_type(&Rarg(), ET_CHAR32, 0);
        a = ws_ptr(Rarg());
        Word rows = rank == 2 ? a[3] : ws_array_count(a), cols = rank == 2 ? a[4] : 1;
        const char32_t *chars = reinterpret_cast<const char32_t *>(ws_array_data(a));
        Word ends = 0;
        for (Word i = 0; rank == 1 && i < rows; i++) ends += is_line_end(chars[i]);
        if (ends) return listing_lines(lines, rows, ends);
        lines->value = ws_word(ws_alloc_array(ET_POINTER, 1, rows));
        for (Word i = 0; i < rows; i++) {
            Word *v = line_vector(cols);
            memcpy(ws_array_data(v),
                   reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(Rarg()))) + i * cols,
                   (size_t)cols * 4);
            ws_array_data(ws_ptr(lines->value))[i] = ws_word(v);
        }
        return rows;
    }
    if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, IOFUN, 572);
    n = ws_array_count(a);
    lines->value = ws_word(ws_alloc_array(ET_POINTER, 1, n));
    for (Word i = 0; i < n; i++) {
        Word t = line_text(ws_array_data(ws_ptr(Rarg()))[i]);
        if (!t) return i;
        ws_array_data(ws_ptr(lines->value))[i] = t;
    }
    return n;
}

Word *tradfn_define() { return lines_build_function(0); }

void iofun_fix(uint64_t start) {
    LocalRoot lines;
    roots_link(&lines, 0);
    Word good = text_lines(&lines);
    Word n = ws_array_count(ws_ptr(lines.value));
    // Every line into one name list, the tokeniser's state carried from line to line.
    slot_release(&reg_ctx.scratch);
    reg_ctx.scratch = ws_word(ws_alloc_array(ET_POINTER, 1, n));
    slot_release(&reg_ctx.local_names);
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    uint8_t state[8];
    memcpy(state, &start, sizeof state);
    // What each open dfn uses (⍺⍺, ⍵⍵…) is carried too: a dfn over several lines whose ⍺⍺ is
    // on an earlier line than its closing brace is an operator.
    uint32_t usage[256] = {};
    Word failed = good < n ? good : -1;
    for (Word i = 0; i < good; i++) {
        Word text = ws_array_data(ws_ptr(lines.value))[i];
        ws_add_ref(text);
        pi_reg_set(REG_RARG, text);
        // A compaction since the line was made may have narrowed it: widened again here, and
        // held by the register while it is scanned.
        chars_convert_type(&Rarg(), ET_CHAR32, 0);
        Word *t = ws_ptr(Rarg());
        // A line whose quote is not closed is refused as the session refuses it.
        if (session_open_quote(reinterpret_cast<const char32_t *>(ws_array_data(t)), ws_array_count(t))) {
            slot_release(&Rarg());
            failed = i;
            break;
        }
        int r = scan_line(state, usage);
        slot_release(&Rarg());
        if (r < -1) {
            failed = i;
            break;
        }
        ws_array_data(ws_ptr(reg_ctx.scratch))[i] = reg_take(REG_LINE);
    }
    slot_release(&lines.value);
    roots_unlink(&lines);
    if (failed >= 0) {
        locals_release();
        slot_release(&reg_ctx.scratch);
        failed_at(failed);
        return;
    }
    Word *fn = tradfn_define();
    slot_release(&reg_ctx.scratch);
    locals_release();
    if (fn && fn_duplicate_label_line) {
        Word holder = ws_word(fn);
        slot_release(&holder);
        failed_at(fn_duplicate_label_line);
        return;
    }
    if (!fn) {
        failed_at(0);
        return;
    }
    pi_reg_set(REG_RSLT, ws_word(fn));
}

// ---- Binding ----

static bool is_dfn_value(Word v) { return pi_kind(v) == BK_RECORD && pi_tag(ws_ptr(v)) == DFN_TYPE; }

// The second half of a fix: references to a replaced defined function go to the new one,
// which takes the old one's export bits (1 when there was none), as a dfn does; answers the symbol, which
// the fix frame no longer holds.
static Word *fix_bind_old() {
    Word *frame = pi_top_frame();
    Word old = frame[FNW_FUNCTION];
    Word *sym = ws_ptr(frame[FNW_SIDE_CHAIN]);
    Word v = sym[SYM_VALUE];
    if (pi_kind(old) == BK_FNBODY && si_fn_state(ws_ptr(frame[3]), ws_ptr(old))) {
        // Suspended calls go on with the new definition (the fix frame holds the old one and
        // the symbol the new one throughout).
        ws_add_ref(old);
        pi_reg_set(REG_RSLT, old);
        ws_add_ref(v);
        pi_reg_set(REG_RARG, v);
        fn_replace_pendent();
        slot_release(&Rslt());
        slot_release(&Rarg());
        frame = pi_top_frame();
        old = frame[FNW_FUNCTION];
        sym = ws_ptr(frame[FNW_SIDE_CHAIN]);
        v = sym[SYM_VALUE];
    }
    if (pi_kind(v) == BK_FNBODY && pi_kind(old) == BK_FNBODY) fn_rebind_refs(v, old);
    // A dfn fixed over a function (or a function over a dfn or an idiom) keeps them too.
    ns_export_mark(v, ns_export_bits(old));
    slot_release(&frame[FNW_FUNCTION]);
    return sym;
}

void aplfun_fix(Word *, const uint8_t *) {
    fix_frame_push();
    int k = pi_kind(Rarg());
    if (k == BK_SIMPLE || k == BK_NESTED) {
        iofun_fix(0);
        slot_release(&reg_ctx.regs[REG_LINE].value);
        k = pi_kind(Rslt());
        // A defined function, or a dfn of several lines with its name before the brace.
        if (k != BK_FNBODY && !(k == BK_RECORD && pi_tag(ws_ptr(Rslt())) == DFN_TYPE)) {
            fix_frame_end();
            return;
        }
        pi_reg_move(REG_RSLT, REG_RARG);
    }
    if (k == BK_FNNODE) k = fn_bare_operator_in(&Rarg());  // as ⎕OR gives it
    Word *sym = nullptr;
    if (k == BK_FNBODY || (k == BK_RECORD && pi_tag(ws_ptr(Rarg())) == DFN_TYPE)) {
        sym = fn_name_entry(Rarg());
    } else if (k == BK_RECORD) {
        err_raise(EN_DOMAIN, 0, 0, QUADFX_APLFUN, 66);
    } else if (k == BK_FNNODE && ws_ptr(Rarg())[FNN_CODE] == 0 &&
               pi_kind(ws_ptr(Rarg())[FNN_RIGHT]) == BK_SYMBOL) {
        sym = ws_ptr(ws_ptr(Rarg())[FNN_RIGHT]);
    } else {
        err_raise(EN_DOMAIN, 0, 0, QUADFX_APLFUN, k == BK_FNNODE ? 79 : 81);
    }
    // A definition made in another space names that space's entries: it is rebound to the
    // current one (Larg and the scratch register are not touched by the rebinding).
    if (sym && sym_owner_space(sym) != ns_current()) {
        // A name of a class that leads to an included function lets it go first: the
        // definition becomes the class's own, the namespace keeps its function.
        sym_lookup_own_name(sym_probe, sym);
        if (sym_last_found) oo_let_go_include_link(sym_last_found);
        fn_rebind_names(&Rarg());
        sym = k == BK_FNBODY ? fn_name_entry(Rarg()) : sym_make_visible(sym);
    }
    if (!sym) err_raise(EN_DOMAIN, 0, 0, QUADFX_APLFUN, 66);
    bool op = fn_class_word(Rarg()) & FCW_LEFT_OPERAND;
    Word *frame = pi_top_frame();
    ws_add_ref(ws_word(sym));
    frame[FNW_SIDE_CHAIN] = ws_word(sym);
    int cls = sym_class(sym);
    if (cls != NC_UNDEFINED && cls != NC_FUNCTION && cls != NC_OPERATOR) {
        fix_frame_end();
        pi_reg_set(REG_RSLT, reg_ctx.shared_scalars[quad_io()]);
        ws_add_ref(Rslt());
        return;
    }
    if (k == BK_RECORD) {
        // The dfn keeps its name's symbol as an assignment's does: its listing starts at the
        // brace and puts the name back before it. Larg carries the symbol to the naming.
        LocalRoot left;
        roots_link(&left, reg_take(REG_LARG));
        ws_add_ref(ws_word(sym));
        pi_reg_set(REG_LARG, ws_word(sym));
        dfn_record_name();
        pi_reg_set(REG_LARG, left.value);
        roots_unlink(&left);
        frame = pi_top_frame();  // a shared dfn was copied: the heap may have moved
        sym = ws_ptr(frame[FNW_SIDE_CHAIN]);
    }
    if (cls != NC_UNDEFINED) {
        frame[FNW_FUNCTION] = sym[SYM_VALUE];
        sym[SYM_VALUE] = 0;
    }
    sym[SYM_VALUE] = reg_take(REG_RARG);
    sym_set_class(sym, op ? NC_OPERATOR : NC_FUNCTION);
    sym = fix_bind_old();
    LocalRoot s;
    ws_add_ref(ws_word(sym));
    roots_link(&s, ws_word(sym));
    fix_frame_end();
    // Code of another version goes; under compiler mode value 1 the function compiles now.
    bc_code_check(ws_ptr(s.value)[SYM_VALUE]);
    if (bc_mode() & 1) bc_compile_fn(ws_ptr(s.value)[SYM_VALUE], 0, 0, 0, 0);
    // The name is the result whether or not the context asks: the session shows it.
    pi_reg_set(REG_RSLT, ws_word(pk_symbol_name_vector(ws_ptr(s.value))));
    roots_unlink(&s);
    pi_reg_set(REG_RARG, s.value);
}

void quad_fx() {
    static const uint8_t FxOptions[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    oo_fix_in_own_level();
    aplfun_fix(nullptr, FxOptions);
    // A function fixed in a class becomes a member as its statements say.
    if (pi_kind(Rarg()) == BK_SYMBOL && pi_kind(Rslt()) == BK_SIMPLE) oo_fix_into_class(Rarg());
}

// ---- Re-fixing in place ----

const int32_t REFIX_RESIGNAL_LINE = 1206;
const int REFIX_OTHER_KIND = 170;  // system error: a re-fix made a value of another kind
const int REFIX_REGS = 11;         // registers 0-10 are set aside while the source is fixed

void (*fn_refix_source_hook)(Word *lines) = nullptr;


// The token block of a defined function or dfn, or null.
static Word *refix_body(Word v) {
    if (pi_kind(v) == BK_FNBODY) return ws_ptr(ws_ptr(v)[FNH_BODY]);
    if (is_dfn_value(v) && pi_kind(ws_ptr(v)[DFN_LINE]) == BK_RAW) return ws_ptr(ws_ptr(v)[DFN_LINE]);
    return nullptr;
}

bool fn_tokens_current(Word value) {
    Word *body = refix_body(value);
    return !body || fn_body_form(body) == FNB_FORM_CURRENT;
}

// The representation numbers are read in: decimal when a numeric constant of the old tokens is
// decimal, so that a re-fix keeps every constant as it was.
static int32_t refix_float_mode(Word fn) {
    Word names = ws_ptr(fn)[pi_kind(fn) == BK_FNBODY ? (int)FNH_NAMES : (int)DFN_NAMES];
    if (!pi_is_block(names)) return NUM_MODE_DOUBLE;
    Word *list = ws_ptr(names);
    for (int i = 0; i < locals_count(list); i++) {
        Word item = list[3 + i];
        if (!pi_is_block(item) || ws_kind(ws_ptr(item)) != BK_SYMBOL || ws_block_words(ws_ptr(item)) != 6)
            continue;
        Word a = ws_ptr(item)[INTERN_ARRAY];
        if (pi_kind(a) == BK_SIMPLE && ws_elem_type(ws_ptr(a)) == ET_DEC128) return NUM_MODE_DECIMAL;
    }
    return NUM_MODE_DOUBLE;
}

// Swaps the ⎕FR cell with *value.
static void refix_swap_fr(Word *value) {
    Word *cell = sysvar_cell(SVN_FR);
    Word old = *cell;
    *cell = *value;
    *value = old;
}

Word fn_refix_protected(Word *slot) {
    reg_save(0, REFIX_REGS);
    Word mark = reg_ctx.frame_list;
    LocalRoot fn, fr, made;
    roots_link(&fn, *slot);
    ws_add_ref(fn.value);
    roots_link(&fr, ws_word(pk_int_scalar(refix_float_mode(fn.value))));
    roots_link(&made, 0);
    refix_swap_fr(&fr.value);
    uint32_t en = err_guarded([&] {
        ws_add_ref(fn.value);
        pi_reg_set(REG_RARG, fn.value);
        fn_source_lines();
        pi_reg_move(REG_RSLT, REG_RARG);
        if (fn_refix_source_hook) fn_refix_source_hook(&Rarg());
        fix_frame_push();
        iofun_fix(0);
        made.value = reg_take(REG_RSLT);
        fix_frame_end();
    });
    refix_swap_fr(&fr.value);
    while (en && reg_ctx.frame_list != mark && pi_top_frame()) frame_pop();
    reg_restore(0, REFIX_REGS);
    slot_release(&fr.value);
    slot_release(&fn.value);
    Word r = made.value;
    roots_unlink(&made);
    roots_unlink(&fr);
    roots_unlink(&fn);
    if (en) {
        slot_release(&r);
        err_raise(en, 0, 0, IOFUN, REFIX_RESIGNAL_LINE);
    }
    return r;
}

// Moves word w of the new block into the old one (the old word released).
static void refix_take_word(Word *old, Word *nw, int w) {
    Word held = old[w];
    old[w] = nw[w];
    nw[w] = 0;
    slot_release(&held);
}

// The first symbol of the current table whose name a header can hold (it begins with a name
// character: the table's own entries such as # do not), or 0.
static Word refix_borrowed_name() {
    for (Word *e = sym_next(nullptr); e; e = sym_next(e)) {
        Word first = sym_name_wide(e) ? *static_cast<const char16_t *>(sym_name(e))
                                      : *static_cast<const uint8_t *>(sym_name(e));
        if (scan_char_class((uint32_t)first) == SC_NAME) return ws_word(e);
    }
    return 0;
}

// The old block takes over the tokens of the new value nv (a value of the same kind, whose
// shell is left empty); the line marks stay when the line count does.
static void refix_take_over(Word old, Word nv, bool dfn) {
    if (dfn != is_dfn_value(nv) || (!dfn && pi_kind(nv) != BK_FNBODY)) sys_error(REFIX_OTHER_KIND);
    Word *o = ws_ptr(old), *n = ws_ptr(nv);
    Word *ob = refix_body(old), *nb = refix_body(nv);
    if (nb && fn_line_count(ob) == fn_line_count(nb))
        for (Word i = 0; i < fn_line_count(nb); i++)
            fn_set_line_entry(nb, i, (fn_line_entry(nb, i) & ~LINE_SETTINGS) |
                                         (fn_line_entry(ob, i) & LINE_SETTINGS));
    if (dfn) {
        for (int w : {(int)DFN_LINE, (int)DFN_NAMES, (int)DFN_OFFSETS, (int)DFN_SOURCE}) refix_take_word(o, n, w);
        o[DFN_BODY_START] = n[DFN_BODY_START];
        o[DFN_DEPTH] = n[DFN_DEPTH];
        o[DFN_FLAGS] = (o[DFN_FLAGS] & ~DFNF_KIND) | (n[DFN_FLAGS] & DFNF_KIND);
        return;
    }
    for (int w : {(int)FNH_NAMES, (int)FNH_BODY, (int)FNH_TEMPLATE, (int)FNH_COMPILED}) refix_take_word(o, n, w);
    const Word class_bits = (Word)0xFFFF << 4;
    o[2] = (o[2] & ~class_bits) | (n[2] & class_bits);
}

void fn_refix_in_place(Word *slot) {
    Word v = *slot;
    bool dfn = is_dfn_value(v);
    if (pi_kind(v) != BK_FNBODY && !dfn) return;
    bc_discard(v);
    Word *body = refix_body(v);
    if (!body || fn_body_form(body) == FNB_FORM_KEPT) return;
    Word *d = ws_ptr(v);
    // A call in progress or suspended goes on in the tokens it has: their offsets are its
    // cursor's (a dfn block that is a frame links to the frame below it).
    if (dfn ? d[DFN_NEXT] != 0 : si_fn_state(pi_top_frame(), d) != 0) return;
    if (dfn && d[DFN_NAME] && !(d[DFN_FLAGS] & DFNF_NAMED)) return;
    // A dfn is fixed again as "name←{…}": one without a name borrows one for the while.
    bool borrowed = dfn && !d[DFN_NAME];
    Word name = borrowed ? refix_borrowed_name() : 0;
    if (borrowed && !name) return;
    if (borrowed) {
        ws_add_ref(name);
        d[DFN_NAME] = name;
        d[DFN_FLAGS] |= DFNF_NAMED;
    }
    // The block is held here: the slot may lie in a block that moves while the source is fixed.
    LocalRoot fn, made;
    ws_add_ref(v);
    roots_link(&fn, v);
    roots_link(&made, 0);
    uint32_t en = err_guarded([&] { made.value = fn_refix_protected(&fn.value); });
    if (borrowed) {
        d = ws_ptr(fn.value);
        slot_release(&d[DFN_NAME]);
        d[DFN_FLAGS] &= ~DFNF_NAMED;
    }
    Word nv = made.value;
    roots_unlink(&made);
    if (en) {
        slot_release(&nv);
        slot_release(&fn.value);
        roots_unlink(&fn);
        err_raise(en, 0, 0, IOFUN, REFIX_RESIGNAL_LINE);
    }
    // A line that no longer fixes keeps the old function; so does a dfn that came back as a
    // function node (an idiom's pattern).
    bool kept = pi_kind(nv) == BK_SIMPLE || (dfn && pi_kind(nv) == BK_FNNODE);
    if (!kept) refix_take_over(fn.value, nv, dfn);
    // Under compiler mode value 1 a fixed function compiles now, as ⎕FX's does.
    if (!kept && (bc_mode() & 1)) bc_compile_fn(fn.value, 0, 0, 0, 0);
    slot_release(&nv);
    slot_release(&fn.value);
    roots_unlink(&fn);
}

// ---- Session lines that start with ∇ ----

const int DEL_LINE_EXIT = 964;      // "iofun": input has ended after "defn error"

static void defn_error() {
    host_put_text8("defn error\n");
    if (err_input_ended || (switch_quiet == 1 && session_redirected))
        err_raise(EN_EXIT_FAILED_IO, 0, 0, IOFUN, DEL_LINE_EXIT);
}

static bool is_del(const uint8_t *b) { return b[0] == TK_SELF_DEL && b[1] == TK_SELF; }

// The symbol of a one-byte name token of the line's name list, or null.
static Word *line_name(uint8_t code) {
    if (code < TOKEN_FIRST_NAME) return nullptr;
    Word *names = ws_ptr(reg_ctx.local_names);
    Word item = code - TOKEN_FIRST_NAME;
    if (!names || (Word)locals_count(names) <= item || !pi_is_block(names[3 + item])) return nullptr;
    Word *e = ws_ptr(names[3 + item]);
    return ws_kind(e) == BK_SYMBOL ? e : nullptr;
}

// The function of the newest suspended defined-function call, or null.
static Word *suspended_fn_symbol() {
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3]))
        if (frame_class(f) == FC_FN && frame_subtype(f) == FNF_SUSPENDED)
            return si_fn_symbol(ws_ptr(f[FNW_FUNCTION]));
    return nullptr;
}

// ∇∇ typed together is one token, the operator's reference to itself.
static bool is_del_del(const uint8_t *b) { return b[0] == TK_SELF_DEL_DEL && b[1] == TK_SELF; }

bool del_line_starts(Word line) {
    Word *l = ws_ptr(line);
    return tok_byte_count(l) >= 3 && (is_del(tok_bytes(l) + 1) || is_del_del(tok_bytes(l) + 1));
}

void del_open() {
    Word *line = ws_ptr(pi_line());
    Word n = tok_byte_count(line);
    // The text after the ∇ as a line of its own, for the header recogniser.
    uint8_t rest[256];
    FnHeaderInfo info{0, 0, 0};
    if (n - 2 <= (Word)sizeof rest) {
        rest[0] = TK_LINE_START;
        memcpy(rest + 1, tok_bytes(line) + 3, (size_t)(n - 3));
        fn_header_parse_bytes(&info, rest, rest + n - 3);
    }
    const uint8_t *b = tok_bytes(line);
    Word *sym = nullptr;
    bool show = false;
    if (info.descriptor && !(info.descriptor & FCW_DFN)) {
        sym = line_name((uint8_t)info.name);
        if (!sym) return defn_error();
        if (sym_class(sym) == NC_UNDEFINED) {
            slot_release(&Rarg());  // a new function: the editor starts from its header
            return del_edit();
        }
        // A defined name is opened only when the line is ∇ and the bare name.
        if (n != 4) return defn_error();
    } else if (n == 3 || (n == 5 && is_del(b + 3))) {
        sym = suspended_fn_symbol();
        show = n == 5 || is_del_del(b + 1);
    } else if (is_del_del(b + 1)) {
        return defn_error();
    } else if (n == 4 || (n == 6 && is_del(b + 4)) || (n >= 7 && b[4] == TK_LBRACKET)) {
        sym = line_name(b[3]);
        show = n == 6;
    }
    if (!sym) return defn_error();
    int cls = sym_class(sym);
    if (cls != NC_FUNCTION && cls != NC_OPERATOR) return defn_error();
    Word v = sym[SYM_VALUE];
    if (show) {
        ws_add_ref(v);
        pi_reg_set(REG_RARG, v);
        host_show_result(0);
        slot_release(&Rarg());
        return;
    }
    bool dfn = pi_kind(v) == BK_RECORD && pi_tag(ws_ptr(v)) == DFN_TYPE;
    if (!dfn && (pi_kind(v) != BK_FNBODY ||
                 ((ws_ptr(v)[2] & FNT_LOCKED) && !(ws_ptr(v)[2] & FNT_LOCK_SHOWS))))
        return defn_error();
    if (si_fn_state(pi_top_frame(), ws_ptr(v)) == 2) host_put_text8("warning pendent operation\n");
    ws_add_ref(v);
    pi_reg_set(REG_RARG, v);
    del_edit();
}

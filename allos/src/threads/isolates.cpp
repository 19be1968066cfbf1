// Isolate calls: asking iSyntax about a proxy's member, and reading, assigning and calling
// members through iEvaluate, whose thread's future is the expression's value at once.
//
// Plan: the dot step meets a name in a proxy and calls iso_name_member, which asks iSyntax
// (a defined-function call through the main loop; the syntax frame brings the answer back
// through the frame dispatcher). An array member read gives a future at once; as an
// assignment target it stays an isolate value object, which the assignment hands to
// iso_assign_member. A function member whose code lacks bit 2 is called at once; one with bit 2
// ends the dotted name as a function (bound to the proxy), whose application comes back here
// through the external-function call (iso_call). Every call of iEvaluate goes through
// iso_evaluate: it saves what the caller had, applies iEvaluate wrapped in a node of token
// code 1 (a thread and its future), and the frame dispatcher's return to the evaluation frame
// puts the future where the caller wants it and resumes the main loop. Nothing is kept in
// globals across these steps: an error or a thread switch finds everything in frames.
#include "threads/isolates.h"

#include <cmath>

#include "core/aplmain.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "threads/futures.h"

static const char ISOLATES_SOURCE[] = "isolates";
const int TOKEN_FUTURE = 1;  // a node of this code runs its operand in a thread of its own
const int NC_REFERENCE = 9;  // the name class of a namespace reference

enum IsoEvalWord {
    IE_RSLT = 5, IE_DESC = 6, IE_CODE = 9, IE_ACTION = 10, IE_RESUME = 11, IE_SLOT = 12,
    IE_WANTED = 13,
};
const int IE_COUNTED = 4, IE_WORDS = 14;

bool iso_is_proxy(const Word *space) { return space && (space[NS_FLAGS] & ISO_PROXY_FLAG); }

Word *iso_find_support(int which) {
    const char16_t *name = which ? u"iSyntax" : u"iEvaluate";
    size_t length = which ? 7 : 9;
    Word *s = sym_lookup(name, length, ET_CHAR16, sym_probe, 0);
    Word v = s ? s[SYM_VALUE] : 0;
    bool valid = pi_is_block(v) &&
                 (ws_kind(ws_ptr(v)) == BK_FNBODY || (ws_ptr(v)[2] & 0xFFFF) == DFN_TYPE);
    if (!valid) err_raise(EN_DOMAIN, MSG_ISO_SUPPORT, 0, ISOLATES_SOURCE, ISL_SUPPORT, name);
    return s;
}

// ---- The objects ----

// The arguments of these two are held across their allocation, which may move them; their
// references, passed in, move into the new block (the caller keeps no copy that could go stale).
void iso_make_member(Word proxy_member, int code) {
    LocalRoot held;
    roots_link(&held, proxy_member);
    Word *m = ws_alloc_words(ISO_MEMBER_WORDS);
    roots_unlink(&held);
    m[1] = 1;
    m[2] = BK_CODE | (Word)(code & 0xFFFF) << 4 | (Word)5 << 20 | (Word)1 << 28;
    m[3] = m[4] = 0;
    m[IM_PROXY] = held.value;
    pi_reg_set(REG_RSLT, ws_word(m));
}

void iso_make_value(Word member_node) {
    LocalRoot held;
    roots_link(&held, member_node);
    Word *v = ws_alloc_words(ISO_VALUE_WORDS);
    roots_unlink(&held);
    v[1] = 1;
    v[2] = ISO_VALUE_TYPE;
    v[3] = v[5] = 0;
    v[IV_MEMBER] = held.value;
    Word space = root_slot(RT_CURRENT_SPACE);
    ws_add_ref(space);
    v[IV_SPACE] = space;
    parse_deferred_flag = 1;  // results may hold indirect values now
    pi_reg_set(REG_RSLT, ws_word(v));
}

// ---- iSyntax ----

void iso_name_member(Word *name_entry) {
    // The work register holds it: no local root may stay linked across the jump that follows.
    Word member = ws_word(pk_symbol_name_vector(name_entry));
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = member;
    iso_eval_text(&reg_ctx.regs[REG_WORK].value);
}

void iso_eval_text(Word *text_slot) { iso_syntax(text_slot, 0); }

void iso_pop_syntax_frame() {
    slot_release(&PFUNCTION());
    reg_release_args();
    frame_pop();
    si_pop_context();
}

// The answer of iSyntax in Rslt: the member's object, and the dotted expression goes on.
[[noreturn]] static void syntax_answer() {
    LocalRoot member, answer;
    Word *top = pi_top_frame();
    roots_link(&member, top[5]);
    top[5] = 0;
    roots_link(&answer, reg_take(REG_RSLT));
    iso_pop_syntax_frame();
    Word *a = pi_is_block(answer.value) ? ws_ptr(answer.value) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC))
        err_raise(EN_DOMAIN, 0, 0, ISOLATES_SOURCE, ISL_ANSWER_TYPE);
    if (ws_array_count(a) != 2) err_raise(EN_LENGTH, 0, 0, ISOLATES_SOURCE, ISL_ANSWER_LENGTH);
    double kind = pk_item_as_double(a, 0, NAN), code = pk_item_as_double(a, 1, NAN);
    if ((kind != 2 && kind != 3) || !(code >= 0 && code <= 0xFFFF) || code != std::floor(code))
        err_raise(EN_DOMAIN, 0, 0, ISOLATES_SOURCE, ISL_ANSWER_KIND);
    roots_unlink(&answer);
    slot_release(&answer.value);
    // The member's reference moves into its node, the node's into the value object: a root of
    // ours beside the one each maker holds would hold a reference twice, and a word kept here
    // after the maker's allocation would be stale.
    roots_unlink(&member);
    if (kind == 2) {
        iso_make_member(member.value, ISO_ARRAY_CODE);
        iso_make_value(reg_take(REG_RSLT));
        // An assignment target stays the object; a read gives its future at once.
        if (interp_flags[IFB_TARGET]) ctx_longjmp(&interp_control_point, ISO_DOT_ACTION);
        iso_eval_ref(&Rslt(), &Rslt(), ISO_DOT_ACTION, 0);
    }
    iso_make_member(member.value, (int)code);
    if ((int)code & 4) {
        // A function of an argument: the dotted name ends with it.
        slot_release(&pi_pending());
        pi_pending() = reg_take(REG_RSLT);
        ctx_longjmp(&interp_control_point, ISO_DOT_ACTION);
    }
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = reg_take(REG_RSLT);
    iso_evaluate(&Rslt(), ISO_CALL, ISO_DOT_ACTION);
}

void iso_syntax(Word *slot, int resume) {
    if (resume) syntax_answer();
    LocalRoot member, fn;
    Word found = iso_find_support(1)[SYM_VALUE];  // before anything is taken
    roots_link(&member, *slot);
    *slot = 0;
    roots_link(&fn, found);
    ws_add_ref(fn.value);
    si_push_context(ISO_SYNTAX_SUBTYPE);
    Word *f = frame_push(ISO_SYNTAX_SUBTYPE, 1, 1);
    f[5] = member.value;
    ws_add_ref(member.value);
    roots_unlink(&fn);
    roots_unlink(&member);
    Rarg() = member.value;
    PFUNCTION() = fn.value;
    interp_flags[IFB_RESULT_WANTED] = 1;
    interp_flags[IFB_TARGET] = 0;
    ctx_longjmp(&interp_control_point, LA_CALL_DEFINED);
}

// ---- iEvaluate ----

// The argument of iEvaluate: the proxy member, 3 for a call else 2, the syntax code for a call
// else 0, and for a call of a function of an argument the right argument.
// The member node is read from the caller's root (desc) after the allocations.
static Word evaluate_argument(const Word *desc, int action, bool with_right) {
    LocalRoot kind, code;
    int c = (int)((ws_ptr(*desc)[2] >> 4) & 0xFFFF);
    roots_link(&kind, ws_word(pk_int_scalar(action & ISO_CALL ? 3 : 2)));
    roots_link(&code, ws_word(pk_int_scalar(action & ISO_CALL ? c : 0)));
    Word *arg = ws_alloc_array(ET_POINTER, 1, with_right ? 4 : 3);
    Word *d = ws_array_data(arg);
    d[0] = ws_ptr(*desc)[IM_PROXY];
    ws_add_ref(d[0]);
    d[1] = kind.value;
    d[2] = code.value;
    if (with_right) {
        d[3] = Rarg();
        ws_add_ref(d[3]);
    }
    roots_unlink(&code);
    roots_unlink(&kind);
    return ws_word(arg);
}

// The evaluation frame's return: iEvaluate's thread and future are made.
[[noreturn]] static void evaluate_done() {
    LocalRoot future;
    roots_link(&future, reg_take(REG_RSLT));
    slot_release(&PFUNCTION());
    reg_release_args();
    Word *f = pi_top_frame();
    int action = (int)f[IE_ACTION], resume = (int)f[IE_RESUME];
    Word index = f[IE_SLOT];
    uint8_t wanted = (uint8_t)f[IE_WANTED];
    Word saved = f[IE_RSLT];
    f[IE_RSLT] = 0;
    frame_pop();
    si_pop_context();
    Rslt() = saved;
    interp_flags[IFB_RESULT_WANTED] = wanted;
    if (action & ISO_ASSIGN) {
        // The future's value is the value assigned, not what iEvaluate returns.
        Word *fu = ws_ptr(future.value);
        slot_release(&fu[FU_ASIDE]);
        frame_pop_value(&fu[FU_ASIDE]);
    }
    if (action & (ISO_READ | ISO_ASSIGN)) ns_pop_frame();
    if (index >= 0) future_slot_replace(reinterpret_cast<Word *>(&reg_ctx) + index, future.value);
    roots_unlink(&future);
    slot_release(&future.value);
    if (action & ISO_ASSIGN) {
        if (!wanted) slot_release(&Rslt());
        parse_set_target_flag();
    }
    ctx_longjmp(&interp_control_point, resume);
}

void iso_evaluate(Word *result_slot, int action, int resume_action) {
    if (!action) evaluate_done();
    LocalRoot fn, desc, arg, call;
    roots_link(&fn, iso_find_support(0)[SYM_VALUE]);
    ws_add_ref(fn.value);
    roots_link(&desc, reg_take(REG_WORK));
    Word *node = ws_ptr(desc.value);
    int code = (int)((node[2] >> 4) & 0xFFFF);
    bool with_right = (action & ISO_CALL) && (code & 4) && Rarg() && result_slot != &Rarg();
    roots_link(&arg, evaluate_argument(&desc.value, action, with_right));
    Word *n = make_fn_node(TOKEN_FUTURE);
    n[FNN_LEFT] = fn.value;  // the root's reference moves into the node
    fn.value = 0;
    n[2] |= FN_COMPLETE;
    roots_link(&call, ws_word(n));
    // A call consumes its arguments; a read or an assignment gives the registers back.
    if (action & ISO_CALL) {
        slot_release(&PFUNCTION());
        reg_release_args();
    }
    Word index = future_slot_index(result_slot);
    uint8_t wanted = interp_flags[IFB_RESULT_WANTED];
    si_push_context(ISO_EVAL_SUBTYPE);
    Word *f = frame_push(ISO_EVAL_SUBTYPE, IE_WORDS - 5, IE_COUNTED);
    f[IE_RSLT] = reg_take(REG_RSLT);
    f[IE_DESC] = desc.value;
    f[IE_CODE] = code;
    f[IE_ACTION] = action;
    f[IE_RESUME] = resume_action;
    f[IE_SLOT] = index;
    f[IE_WANTED] = wanted;
    roots_unlink(&call);
    roots_unlink(&arg);
    roots_unlink(&desc);
    roots_unlink(&fn);
    PFUNCTION() = call.value;
    Rarg() = arg.value;
    interp_flags[IFB_RESULT_WANTED] = 1;
    ctx_longjmp(&interp_control_point, LA_DERIVED);
}

void iso_eval_ref(Word *slot, Word *result_slot, int action, int indexed) {
    // The index expression would come from the object layer's indexed-reference step.
    if (indexed) err_raise(EN_NONCE, 0, 0, ISOLATES_SOURCE, ISL_INDEXED);
    Word *object = ws_ptr(*slot);
    Word node = object[IV_MEMBER];
    ws_add_ref(node);
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = node;
    int code = ISO_READ | (interp_flags[IFB_TARGET] ? ISO_TARGET_FLAG : 0);
    ns_push_frame();
    ns_set_current(ws_ptr(*slot)[IV_SPACE]);  // read after the push, which may move it
    iso_evaluate(result_slot, code, action);
}

void iso_assign_member(Word *object, int action, int indexed) {
    // The index expression would come from the object layer's indexed-reference step.
    if (indexed) err_raise(EN_NONCE, 0, 0, ISOLATES_SOURCE, ISL_INDEXED);
    int cls = Rarg() ? value_name_class(Rarg()) : 0;
    if (cls != NC_VARIABLE && cls != NC_REFERENCE)
        err_raise(EN_SYNTAX, MSG_ISO_ASSIGN, 0, ISOLATES_SOURCE, ISL_ASSIGN);
    LocalRoot target;
    roots_link(&target, ws_word(object));
    ws_add_ref(target.value);
    Word node = object[IV_MEMBER];
    ws_add_ref(node);
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = node;
    ns_push_frame();
    ns_set_current(ws_ptr(target.value)[IV_SPACE]);
    frame_push_owned(&Rarg());
    slot_release(&Larg());
    roots_unlink(&target);
    slot_release(&target.value);
    iso_evaluate(&Rslt(), ISO_ASSIGN, action);
}

void iso_call(Word *entry) {
    Word e = ws_word(entry);
    ws_add_ref(e);
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = e;
    iso_evaluate(&Rslt(), ISO_CALL, LA_APPLIED);
}

// APL models (run_dfn_text): the compile-once cache of model texts and the application of a
// compiled model to the registers.
//
// Plan:
//  - The cache (RootTable slot 60) is a class-5 block of subtype 209 (type word 0x5D15): word 4
//    the entry count n, then n counted value slots (the compiled dfn or dop, or 0), then n key
//    words (the text's address, not a reference). Growing copies both halves into a block one
//    entry longer.
//  - Compiling: the registers wait in a ContextFrame (subtype 209) and the caller's line in an
//    FnFrame of subtype 0xD1 holding the entry's index (word 5), under a SpaceFrame that makes
//    the root space current; the text is executed. When its line ends, execute pops its own
//    frames and comes back with phase 1, which pops these three, takes the dfn or dop out of the
//    function value the line left in Rslt, marks it DFNF_MODEL and keeps it in the entry.
//  - Applying: a frame of subtype 209 goes on top first (before a compile), so that the model
//    is never taken for a tail call of the caller's dfn nor for a per-item call of an each
//    under it; the main loop pops it (op_apply row 209) when the model returns. It keeps the
//    caller's apply position (words 5 and 6), where an error of the model is shown. A dfn is called at once; a dop gets a
//    node with the caller's operands and goes through the main loop's derived-function action.
//  - An execution that fails leaves its entry empty; the next use compiles again. A compaction
//    drops the whole cache, even while a text is being compiled: that model is then applied
//    without being kept.
#include "names/functions/rundfn.h"

#include <cstring>
#include <string>

#include "core/aplmain.h"
#include "core/dfn/dfn.h"
#include "core/exec.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "names/siwalk.h"
#include "scalar/sf.h"

namespace {

const int CACHE_HEADER = 5;  // words before the first value slot

Word *cache() { return pi_is_block(root_slot(RT_DFN_MODELS)) ? ws_ptr(root_slot(RT_DFN_MODELS)) : nullptr; }
Word cache_count(const Word *c) { return c ? c[4] : 0; }
Word &cache_value(Word *c, Word i) { return c[CACHE_HEADER + i]; }
Word &cache_key(Word *c, Word i) { return c[CACHE_HEADER + c[4] + i]; }

// The entry of the text, or the count when there is none.
Word cache_find(const char *text) {
    Word *c = cache();
    Word n = cache_count(c);
    for (Word i = 0; i < n; i++)
        if (cache_key(c, i) == reinterpret_cast<Word>(text)) return i;
    return n;
}

// A new entry for the text at the end of the cache; answers its index.
Word cache_grow(const char *text) {
    Word n = cache_count(cache());
    Word *z = frame_new(DFN_MODEL_SUBTYPE, 2 * (n + 1), n + 1);
    Word *c = cache();  // the allocation may have moved it
    for (Word i = 0; i < n; i++) {
        cache_value(z, i) = cache_value(c, i);  // the references move
        cache_value(c, i) = 0;
        cache_key(z, i) = cache_key(c, i);
    }
    cache_key(z, n) = reinterpret_cast<Word>(text);
    slot_release(&root_slot(RT_DFN_MODELS));
    root_slot(RT_DFN_MODELS) = ws_word(z);
    return n;
}

// The text as a char32 vector in Rarg. A dyadic dop cannot end a statement alone: it is given
// ⊢ as both operands, and the compiled value is taken out of the derived function.
void text_to_rarg(const char *text) {
    std::string line = strstr(text, "⍵⍵") ? std::string("⊢") + text + "⊢" : std::string(text);
    Rarg() = ws_word(utf8_to_chars(line.c_str()));
}

[[noreturn]] void compile(Word index, const char *text) {
    ns_push_frame();
    ns_set_current(root_slot(RT_ROOT_SPACE));
    si_push_context(DFN_MODEL_SUBTYPE);
    Word *f = si_push_fn_frame(FNF_MODEL);
    f[FNW_LINE_NO] = index;
    text_to_rarg(text);
    exec_text(EXEC_RUN);
}

// Phase 1: the compiled value out of Rslt into its entry; answers the entry's index.
Word take_compiled() {
    Word index = pi_top_frame()[FNW_LINE_NO];
    si_pop_fn_frame();
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    slot_release(&PFUNCTION());
    si_pop_context();
    ns_pop_frame();
    Word block = reg_take(REG_RSLT);
    while (pi_is_node(block)) {  // a wrapper's function, a derived function's operator
        Word *node = ws_ptr(block);
        Word &w = node[FNN_CODE] == 0 ? node[FNN_LEFT] : node[FNN_CODE];
        Word inner = w;
        w = 0;  // the reference moves out of the node
        slot_release(&block);
        block = inner;
    }
    if (!pi_is_block(block) || (ws_ptr(block)[2] & 0xFFFF) != DFN_TYPE) sys_error(11);
    ws_ptr(block)[DFN_FLAGS] |= DFNF_MODEL;
    // A compaction while the text ran dropped the cache (it is rebuilt on demand): the model
    // is applied all the same and compiled again at its next use.
    Word *c = cache();
    if (c && index < cache_count(c)) {
        slot_release(&cache_value(c, index));
        cache_value(c, index) = block;
        ws_add_ref(block);
    }
    Rslt() = block;
    return index;
}

// Applies the compiled model in Rslt.
[[noreturn]] void run_dfn_apply() {
    Word model = reg_take(REG_RSLT);
    Word kind = ws_ptr(model)[DFN_FLAGS] & DFNF_KIND;
    if (kind == DFN_KIND_FN) {
        slot_release(&PFUNCTION());
        PFUNCTION() = model;
        dfn_call();
    }
    LocalRoot held;
    roots_link(&held, model);
    Word *node = make_fn_node(0);
    Word *caller = pi_is_node(PFUNCTION()) ? ws_ptr(PFUNCTION()) : nullptr;
    if (caller) {
        node[FNN_LEFT] = caller[FNN_LEFT];
        node[FNN_RIGHT] = caller[FNN_RIGHT];
        ws_add_ref(node[FNN_LEFT]);
        ws_add_ref(node[FNN_RIGHT]);
    }
    node[FNN_CODE] = held.value;  // the root's reference moves into the node
    roots_unlink(&held);
    slot_release(&PFUNCTION());
    PFUNCTION() = ws_word(node);
    ctx_longjmp(&interp_control_point, LA_DERIVED);
}

}  // namespace

void run_dfn_text(int phase, const char *text) {
    if (phase == RUN_DFN_COMPILED) {
        take_compiled();
        // The text's statement ended with a function value, which is taken here: no function
        // assignment is in progress for the caller's statement (compiled code starts no
        // statement that would clear it).
        parse_stmt_in_progress = 0;
        run_dfn_apply();
    }
    // The model's frame keeps where the primitive stands in the caller's line (a compile
    // below runs a statement of its own, which clears it): an error the model raises is
    // shown there. The frame also ends the hidden range the model's dfn opens, so the levels
    // that called the primitive are reported again under it.
    Word *f = frame_push(DFN_MODEL_SUBTYPE, 2, 0);
    f[2] |= SI_REOPEN;
    f[MODEL_FRAME_APPLY] = parse_apply_offset;
    f[MODEL_FRAME_CURSOR] = parse_apply_cursor;
    parse_apply_offset = 0;
    if (!cache()) root_slot(RT_DFN_MODELS) = ws_word(frame_new(DFN_MODEL_SUBTYPE, 0, 0));
    Word i = cache_find(text);
    if (i == cache_count(cache())) i = cache_grow(text);
    Word v = cache_value(cache(), i);
    if (!v) compile(i, text);
    ws_add_ref(v);
    sf_reg_drop(REG_RSLT);
    Rslt() = v;
    run_dfn_apply();
}

Word run_dfn_cache_size() { return cache_count(cache()); }

Word run_dfn_cached(const char *text) {
    Word i = cache_find(text);
    return i < cache_count(cache()) ? cache_value(cache(), i) : 0;
}

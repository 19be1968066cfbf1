// Runs of APL for callers that hold the machine stack: run_now_named (a RunNowFrame and the
// main loop entered with action 55, whose run-now step applies PFUNCTION and jumps back to the
// frame's buffer), run_now_compile, I-beam 800.
//
// The buffer lies in run_now_named's own frame; the nested loop's frames under it hold nothing
// with a destructor, so the jump back skips them safely. Everything the nested loop changes
// (its control point, error point, depth, the unwinding mark) is in the InterpState.
#include "names/runnow.h"

#include <cstring>

#include "app.h"
#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/tokens.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/events.h"
#include "names/symtab.h"

static const char SOURCE[] = "run_now";

void run_now_resume_hook(uint32_t en) {
    err_host_hook = run_now_resume_hook;  // armed for the whole run
    (void)en;
    Word *top = pi_top_frame();
    if (top && frame_class(top) == FC_SERVICE && frame_subtype(top) == RUNNOW_FRAME_SUBTYPE)
        ctx_longjmp(reinterpret_cast<CtxJmpBuf *>(top[6]), -1);
    // Otherwise a suspension inside the run waits in the session.
}

uint32_t run_now_named(const char16_t *label, Word *left, Word *right, Word *fn, Word *result) {
    // The caller's line, cursor and name list go aside with its arguments: a run that fails
    // leaves the line of its error behind.
    reg_save(REG_LINE, 4);
    LocalRoot names;
    roots_link(&names, reg_ctx.local_names);
    reg_ctx.local_names = 0;
    if (left) {
        Larg() = *left;
        if (pi_is_block(Larg())) ws_add_ref(Larg());
    }
    Rarg() = *right;
    if (pi_is_block(Rarg())) ws_add_ref(Rarg());
    InterpState state;
    interp_state_save(&state, nullptr);
    interp_flags[IFB_RESULT_WANTED] = 1;
    slot_release(&PFUNCTION());
    PFUNCTION() = *fn;
    if (pi_is_block(PFUNCTION())) ws_add_ref(PFUNCTION());
    CtxJmpBuf back;
    if (ctx_setjmp(&back) == 0) {
        frame_push(RUNNOW_FRAME_SUBTYPE, 2, 1);
        Word text = ws_word(pk_vector_from_wstr_fwd(label ? label : u""));
        Word *f = pi_top_frame();  // read after the allocation, which may move it
        f[5] = text;
        f[6] = reinterpret_cast<Word>(&back);
        err_host_hook = run_now_resume_hook;
        interp_main_loop(0, LA_OPERATOR_START);
    }
    uint32_t answer = (uint32_t)err_number;
    frame_pop();
    if (answer) ws_reserve_refill();  // the error path opened the reserve
    interp_state_restore(&state, nullptr);
    if (result) *result = reg_take(REG_RSLT);
    slot_release(&Larg());
    slot_release(&Rarg());
    reg_restore(REG_LINE, 4);
    slot_release(&reg_ctx.local_names);
    reg_ctx.local_names = names.value;
    roots_unlink(&names);
    return answer;
}

Word run_now_compile(const char *text) {
    Word n = utf8_to_units(text, (Word)strlen(text), nullptr, 4, 0);
    if (n < 0) return 0;
    LocalRoot source;
    roots_link(&source, ws_word(ws_alloc_array(ET_CHAR32, 1, n)));
    utf8_to_units(text, (Word)strlen(text), ws_array_data(ws_ptr(source.value)), 4, n);
    Word fn = TK_EXECUTE, value = 0;
    uint32_t en = run_now_named(u"compile", nullptr, &source.value, &fn, &value);
    slot_release(&source.value);
    roots_unlink(&source);
    if (en) slot_release(&value);
    return value;
}

Word gui_text_to_wide(const Word *array, char16_t *out, Word size) {
    // Only character items give text (as pk_chars_to_str32 reads them).
    Word *a = const_cast<Word *>(array);
    int type = ws_elem_type(a);
    Word n = type == ET_CHAR8 || type == ET_CHAR16 || type == ET_CHAR32 ? ws_array_count(a) : 0;
    const void *d = ws_array_data(a);
    Word need = 0, k = 0;
    for (Word i = 0; i < n; i++) {
        char32_t c = type == ET_CHAR8    ? static_cast<const uint8_t *>(d)[i]
                     : type == ET_CHAR16 ? static_cast<const char16_t *>(d)[i]
                                         : static_cast<const char32_t *>(d)[i];
        Word units = c > 0xFFFF ? 2 : 1;
        need += units;
        if (need > size - 1) continue;
        if (units == 2) {
            out[k++] = (char16_t)(0xD800 + ((c - 0x10000) >> 10));
            out[k++] = (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[k++] = (char16_t)c;
        }
    }
    if (size > 0) out[k] = 0;
    return need;
}

static bool is_simple_chars(Word v) {
    if (pi_kind(v) != BK_SIMPLE) return false;
    return (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR) != 0;
}

void ibeam_run_now() {
    // A name alone stands for a one-item vector.
    if (is_simple_chars(Rarg())) {
        Word *v = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(v)[0] = Rarg();  // the register's reference moves into the vector
        Rarg() = ws_word(v);
    }
    if (pi_kind(Rarg()) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, SOURCE, RNL_NOT_NESTED);
    Word *r = ws_ptr(Rarg());
    if (ws_rank(r) != 1) err_raise(EN_RANK, 0, 0, SOURCE, RNL_RANK);
    Word count = ws_array_count(r);
    if (count >= 4) err_raise(EN_LENGTH, 0, 0, SOURCE, RNL_LENGTH);
    Word name = count ? ws_array_data(r)[0] : 0;
    if (!is_simple_chars(name) || ws_rank(ws_ptr(name)) > 1)
        err_raise(EN_DOMAIN, 0, 0, SOURCE, RNL_NAME_TYPE);
    Word *np = ws_ptr(name);
    Word *entry = sym_resolve_path(ws_array_data(np), ws_array_count(np), ws_elem_type(np), nullptr);
    if (!entry || sym_class(entry) != 3) err_raise(EN_DOMAIN, 0, 0, SOURCE, RNL_NOT_FUNCTION);

    char16_t label[257] = {};
    if (count >= 3) gui_text_to_wide(ws_ptr(ws_array_data(r)[2]), label, 257);
    LocalRoot left, fn, right;
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&fn, entry[SYM_VALUE]);
    if (pi_is_block(fn.value)) ws_add_ref(fn.value);
    roots_link(&right, count >= 2 ? ws_array_data(r)[1] : 0);
    if (pi_is_block(right.value)) ws_add_ref(right.value);
    slot_release(&Rarg());
    slot_release(&Rslt());
    Word out = 0;
    run_now_named(label, left.value ? &left.value : nullptr, &right.value, &fn.value, &out);
    slot_release(&right.value);
    slot_release(&fn.value);
    slot_release(&left.value);
    roots_unlink(&right);
    roots_unlink(&fn);
    roots_unlink(&left);
    Rslt() = out;
}

// Running the APL text of a script while it is fixed: statements of namespace and class
// bodies, and the argument expressions of :Attribute. The text runs through execute in the
// current space under the class-fixing frame (0xAA), below a run-now frame whose return point
// brings every ending back here: an error is cut back to the run (nothing of it stays
// suspended, nothing is shown) and answered as its number, for the caller's AC505.
//
// The class-fixing frame holds this run's own return point and the local-root mark of its push:
// a cut-back that passes it (core/cutback.cpp) pops the roots to that mark and jumps here with
// -1. While it lies on the frame list, ⎕OFF and ⎕LOAD refuse (class_fix_frame).
//
// Routine: oo_run_script_text, under the class-fixing frame 0xAA: errors come back as numbers,
// nothing stays suspended, the caller's pending function is kept aside.
#include "oo/script.h"

#include "core/ctxjmp.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/events.h"
#include "names/external/host.h"
#include "names/runnow.h"
#include "names/symtab.h"
#include "err.h"
#include "sysfns/errtext.h"

static const char16_t SCRIPT_RESULT_NAME[] = u"__field_initialize_result_";

const char16_t *oo_error_name(uint32_t en) { return error_message_text(en); }

uint32_t oo_run_script_text(Word *slot, bool statement) {
    Word *ff = oo_fix_frame();
    if (ff && (ff[FF_FLAGS] & FIX_FUNCTIONS_ONLY)) {
        slot_release(slot);
        return 0;
    }
    LocalRoot text;
    roots_link(&text, *slot);
    *slot = 0;
    if (!statement) {
        // The value comes back through the temporary name: "name←text".
        Word *t = ws_ptr(text.value);
        Word n = ws_array_count(t), k = sizeof SCRIPT_RESULT_NAME / 2 - 1;
        Word *line = ws_alloc_array(ET_CHAR32, 1, k + 1 + n);
        char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(line));
        for (Word i = 0; i < k; i++) d[i] = SCRIPT_RESULT_NAME[i];
        d[k] = U'←';
        const char32_t *s = reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(text.value)));
        for (Word i = 0; i < n; i++) d[k + 1 + i] = s[i];
        slot_release(&text.value);
        text.value = ws_word(line);
    }
    // The initialiser's temporary name is never watched by a class-wide trigger: not when it
    // is made (the table stops passing its mark on for the while), nor when it was marked.
    LocalRoot table;
    roots_link(&table, ws_counted(root_slot(RT_SYMTAB)));
    Word watched = 0;
    if (!statement && pi_is_block(table.value)) {
        watched = ws_ptr(table.value)[2] & SYMF_ROOT_COPY;
        ws_ptr(table.value)[2] &= ~SYMF_ROOT_COPY;
        if (Word *e = sym_lookup_trimmed(SCRIPT_RESULT_NAME, sizeof SCRIPT_RESULT_NAME / 2 - 1))
            e[2] &= ~SYMF_ROOT_COPY;
    }
    // The caller's pending function (the assignment of "r←⎕FIX …") goes aside: a cut-back
    // through the run's function frames releases the pending function each frame gives back.
    LocalRoot pending;
    roots_link(&pending, pi_pending());
    pi_pending() = 0;
    InterpState state;
    interp_state_save(&state, nullptr);
    void (*display)(uint32_t) = host_error_display;
    host_error_display = nullptr;
    Word depth = frame_list_depth();
    CtxJmpBuf back;
    volatile uint32_t en = 0;
    Word fn = TK_EXECUTE, value = 0;
    if (ctx_setjmp(&back) == 0) {
        Word *f = frame_push(CLASS_FIX_FRAME_SUBTYPE, 2, 0);
        f[5] = reinterpret_cast<Word>(&back);
        f[6] = reinterpret_cast<Word>(roots_head);
        en = run_now_named(u"", nullptr, &text.value, &fn, &value);
        slot_release(&value);
        frame_pop();
    } else {
        // A cut-back passed the class-fixing frame: what lay above it has gone.
        en = err_number ? (uint32_t)err_number : EN_DOMAIN;
        while (frame_list_depth() > depth) frame_pop();
    }
    host_error_display = display;
    interp_state_restore(&state, nullptr);
    slot_release(&pi_pending());
    pi_pending() = pending.value;
    roots_unlink(&pending);
    if (watched) ws_ptr(table.value)[2] |= watched;
    slot_release(&table.value);
    roots_unlink(&table);
    slot_release(&text.value);
    roots_unlink(&text);
    if (!statement) {
        // The initialiser's value, and the temporary name expunged.
        Word *e = en ? nullptr : sym_lookup_trimmed(SCRIPT_RESULT_NAME, sizeof SCRIPT_RESULT_NAME / 2 - 1);
        if (e && sym_class(e) == NC_VARIABLE) {
            *slot = e[SYM_VALUE];
            e[SYM_VALUE] = 0;
            sym_set_class(e, NC_UNDEFINED);
        } else if (!en) {
            en = EN_DOMAIN;
        }
    }
    return en;
}

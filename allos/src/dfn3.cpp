// Frame helpers shared by the state-indicator reports, the tracer and the editor: the facts
// about a level whatever its kind (FnFrame or dfn frame), the position helpers that read a
// dfn's structure records, and the name class and value of the dfn symbols.
//
// Not done here: moving a level to another line, the tracer's stop, the editor's detach and
// the upgrade of older dfn frames (no tracer, editor or older images exist yet).
#include "defn.h"
#include "dfn.h"
#include "parseint.h"
#include "symtab.h"

static bool is_level(const Word *f) {
    return (frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS) || pi_is_dfn_frame(f);
}

Word si_frame_line(Word *f) {
    Word code = f[DFN_LINE];
    if (pi_kind(code) != BK_RAW) return 0;
    Word *body = ws_ptr(code);
    if (f[DFN_FLAGS] & DFNF_SUSPENDED) return fn_line_of_offset(body, f[DFN_RECORD]);
    // The newest saved offset above the frame says where the frame's code stands.
    Word at = 0;
    for (Word *g = pi_top_frame(); g && g != f; g = ws_ptr(g[3])) {
        if (frame_class(g) == FC_FN && ws_block_words(g) == FN_FRAME_WORDS) at = g[FNW_CURSOR];
        else if (pi_is_dfn_frame(g) && pi_kind(g[DFN_CALLER_LINE]) == BK_RAW) at = g[DFN_RETURN];
    }
    if (f != pi_top_frame() && at) return fn_line_of_offset(body, at);
    if (pi_line() == code) {
        Word pos = reinterpret_cast<Word>(pi_cursor()) - code;
        if (pos > 0) return fn_line_of_offset(body, pos);
    }
    return 0;
}

int frame_is_suspended(const Word *f) {
    if (frame_class(f) == FC_FN) return frame_subtype(f) == FNF_SUSPENDED;
    return pi_is_dfn_frame(f) && (f[DFN_FLAGS] & DFNF_SUSPENDED) ? 1 : 0;
}

int frame_window(const Word *f) {
    if (frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS) return (int32_t)f[FNW_TRACER];
    if (pi_is_dfn_frame(f)) return (int)((f[DFN_FLAGS] & DFNF_WINDOW) >> 8);
    return 0;
}

void frame_set_window(Word *f, int window) {
    if (frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS) f[FNW_TRACER] = (Word)window;
    else if (pi_is_dfn_frame(f))
        f[DFN_FLAGS] = (f[DFN_FLAGS] & ~DFNF_WINDOW) | ((Word)(window & 0xFF) << 8);
}

int frame_index_of_window(int window) {
    int index = 0, last = 0;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (!is_level(f)) continue;
        if (frame_window(f) == window) return index;
        last = index++;
    }
    return last;
}

int dfn_line_breaks(Word *f) {
    Word *line = ws_ptr(f[DFN_LINE]);
    if (!line) return 0;
    Word bytes = ws_block_words(line) * 8;
    int breaks = 0;
    Word at = f[DFN_BODY_START];
    for (Word steps = 0; at >= 2 && at < bytes && steps < bytes; steps++) {
        const uint8_t *c = tok_at_offset(line, at);
        if (*c >= CTL_RBRACE_DFN && *c <= CTL_RBRACE_DYADIC_OP) return breaks;
        if (*c == CTL_DFN_LINE_END) breaks++;
        at = tok_u16_hilo(c - 2);
    }
    return 0;
}

Word dfn_clause_lines() {
    Word r = Rarg();
    if (!pi_is_block(r) || !pi_is_dfn_frame(ws_ptr(r)) || pi_kind(ws_ptr(r)[DFN_LINE]) != BK_RAW) {
        Word e = reg_ctx.shared_scalars[2];
        ws_add_ref(e);
        return e;
    }
    // Clause lines of multi-line dfns come with the tracer, which asks for them.
    pi_error(EN_NONCE, PL_NOT_BUILT);
}

int dfn_symbol_class(int n) {
    Word *d = dfn_nearest_frame();
    if (!d) return -10;
    Word v = n == 0 ? d[DFN_ALPHA] : n == 1 ? d[DFN_OMEGA] : n == 3 ? d[DFN_AA] : n == 4 ? d[DFN_WW] : 0;
    if (n == 2) return 32;
    if (n == 5) {
        int kind = (int)(d[DFN_FLAGS] & DFNF_KIND);
        return kind == DFN_KIND_MONADIC_OP || kind == DFN_KIND_DYADIC_OP ? 42 : 0;
    }
    if (!v) return 0;
    return value_name_class(v);
}

Word dfn_symbol_value(int n) {
    Word *d = dfn_nearest_frame();
    if (!d) return 0;
    switch (n) {
    case 0: return d[DFN_ALPHA];
    case 1: return d[DFN_OMEGA];
    case 3: return d[DFN_AA];
    case 4: return d[DFN_WW];
    default: return 0;
    }
}

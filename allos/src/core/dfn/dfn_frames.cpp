// Frame helpers shared by the state-indicator reports, the tracer and the editor: the facts
// about a level whatever its kind (FnFrame or dfn frame), the position helpers that read a
// dfn's structure records, and the name class and value of the dfn symbols.
//
// Also the upgrade of dfn frames of the older layout that a loaded image may hold.
//
// Not done here: the editor's detach (no editor exists yet) and the window work of the
// tracer's stop (windows are no-ops on the console).
//
// Routines: dfn_closing_record (a dfn's closing brace, for the compiler and typed calls),
// si_frame_line, frame_is_suspended, frame_window, frame_set_window, frame_index_of_window,
// dfn_line_breaks, dfn_clause_lines, dfn_symbol_class, dfn_symbol_value; dfn_frames_upgrade (dfn
// blocks of the older layout made again after a load).
#include <cstring>

#include "core/cutback.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"
#include "sysfns/profile.h"
#include "wsimage/upgrade.h"

static bool is_level(const Word *f) {
    return (frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS) || pi_is_dfn_frame(f);
}

Word si_frame_line(Word *f) {
    Word code = f[DFN_LINE];
    if (pi_kind(code) != BK_RAW) return 0;
    Word *body = ws_ptr(code);
    // A loop rather than recursion: a dfn frame below running the same code answers in turn.
    for (;;) {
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
        // Else the level below running the same code knows.
        Word *g = ws_ptr(f[3]);
        while (g && !is_level(g)) g = ws_ptr(g[3]);
        if (!g) return 0;
        if (frame_class(g) == FC_FN) {
            Word fn = g[FNW_FUNCTION];
            return pi_kind(fn) == BK_FNBODY && ws_ptr(fn)[FNH_BODY] == code ? g[FNW_LINE_NO] : 0;
        }
        if (g[DFN_LINE] != code) return 0;
        f = g;
    }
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
    return value_subclass(v, value_name_class(v) * 10, NSC_INTEGER, 0);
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

// ---- Origins and line positions ----

const int FRAME_SUB_BYTECODE = 0xCB;  // a compiled form running on behalf of word 9
const int BYTECODE_FOR = 9;

// The function a frame stands for: a running or suspended FnFrame's function, a compiled
// form's frame's word 9, else the frame itself.
static Word frame_fn(Word *f) {
    if (frame_class(f) == FC_FN) {
        int sub = frame_subtype(f);
        return sub == FNF_SUSPENDED || sub == FNF_RUNNING ? f[FNW_FUNCTION] : 0;
    }
    if (frame_class(f) == FC_SERVICE && frame_subtype(f) == FRAME_SUB_BYTECODE) return f[BYTECODE_FOR];
    return ws_word(f);
}

Word *si_frame_origin(Word *p, int frame_wanted) {
    Word *r = p;
    if (frame_class(p) == FC_SERVICE && frame_subtype(p) == FRAME_SUB_BYTECODE) r = ws_ptr(p[BYTECODE_FOR]);
    if (!r || !pi_is_dfn_frame(r)) return r;
    Word code = r[DFN_LINE];
    for (Word *f = p; f; f = ws_ptr(f[3])) {
        Word fn = frame_fn(f);
        if (!pi_is_block(fn)) continue;
        Word *v = ws_ptr(fn);
        if (ws_kind(v) == BK_FNBODY) {
            if (v[FNH_BODY] == code) return frame_wanted ? f : r;
            if (!(v[2] & FNT_OPERATOR)) return r;
        } else if (pi_is_dfn_frame(v)) {
            if (v[DFN_LINE] == code) r = v;
            else if (v[DFN_FLAGS] == DFN_KIND_FN) return r;
        }
    }
    return r;
}

// The dfn's own line-end record (code 35 of its depth) whose code byte is at off, or null.
static const uint8_t *own_line_end(const Word *f, Word off) {
    Word *code = ws_ptr(f[DFN_LINE]);
    if (off < 5 || off >= ws_block_words(code) * 8) return nullptr;
    const uint8_t *c = tok_at_offset(code, off);
    if (c[0] != CTL_DFN_LINE_END || c[1] != TK_CONTROL || c[-3] != f[DFN_DEPTH]) return nullptr;
    return c;
}

Word dfn_line_offset(Word *f, Word line) {
    if (!pi_is_dfn_frame(f) || pi_kind(f[DFN_LINE]) != BK_RAW || line < 1) return 0;
    Word *code = ws_ptr(f[DFN_LINE]);
    if (line >= fn_line_count(code)) return 0;
    // Line entries hold end offsets: the line before ends with the dfn's line-end record,
    // whose first two bytes lead to the first statement of this line.
    Word before = fn_line_end(code, line - 1);
    if (const uint8_t *c = own_line_end(f, before - 1)) return tok_u16_hilo(c - 2);
    // Or the line opens the dfn: its body start.
    Word open = si_dfn_open_brace(f);
    if (open && fn_line_of_offset(code, open) == line) return f[DFN_BODY_START];
    return 0;
}

void frame_set_line(Word *f, Word line) {
    if (frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS) {
        f[FNW_LINE_NO] = line;
    } else if (pi_is_dfn_frame(f) && pi_kind(f[DFN_LINE]) == BK_RAW) {
        f[DFN_RECORD] = dfn_line_offset(f, line);
    }
    // The profiler charges the time so far to the part that ran and times the new line from
    // here, without counting an entry (a move is no start).
    if (prof_active && f == pi_top_frame()) prof_line(4, (int32_t)line);
}

// Cuts back the nested frames of the top dfn's code down to the frame of depth d under them,
// which takes over the top frame's window.
static void dfn_cut_to_depth(Word d) {
    Word *top = pi_top_frame();
    Word code = top[DFN_LINE];
    int window = frame_window(top);
    Word *target = nullptr;
    for (Word *f = top; f; f = ws_ptr(f[3])) {
        if (frame_class(f) == FC_LOCALS) continue;
        if (!pi_is_dfn_frame(f) || f[DFN_LINE] != code) break;
        if (f[DFN_DEPTH] <= d) {
            target = f;
            break;
        }
    }
    if (!target || target == top) return;
    frame_set_window(target, window);
    si_cut_back_to(target);
}

void dfn_resume_position() {
    Word *f = pi_top_frame();
    if (!pi_is_dfn_frame(f)) pi_error(EN_SYNTAX, DPL_RETURN_TOP);
    Word at = f[DFN_RECORD] ? f[DFN_RECORD] : f[DFN_BODY_START];
    const uint8_t *c = tok_at_offset(ws_ptr(f[DFN_LINE]), at);
    if (c[0] == CTL_DFN_LINE_END && c[1] == TK_CONTROL && c[-3] < f[DFN_DEPTH]) {
        // A line of an enclosing dfn of the same code: its frame goes on from there.
        dfn_cut_to_depth(c[-3]);
        f = pi_top_frame();
        f[DFN_RECORD] = at;
        f[DFN_FLAGS] &= ~(DFNF_RESULT | DFNF_DROP);
    }
    slot_release(&reg_ctx.regs[REG_LINE].value);
    f = pi_top_frame();
    ws_add_ref(f[DFN_LINE]);
    ws_add_ref(f[DFN_NAMES]);
    slot_release(&reg_ctx.local_names);
    f = pi_top_frame();
    reg_ctx.local_names = f[DFN_NAMES];
    c = tok_at_offset(ws_ptr(f[DFN_LINE]), at);
    reg_ctx.regs[REG_LINE] = RegSlot{f[DFN_LINE], reinterpret_cast<Word>(c - (c[0] == CTL_DFN_LINE_END ? 6 : 4)), nullptr};
    f[DFN_FLAGS] &= ~DFNF_SUSPENDED;
}

void dfn_trace_stop(int resume) {
    if (resume) {
        // The tracer window's repaint is a no-op on the console.
        dfn_resume_position();
        return;
    }
    Word *f = pi_top_frame();
    if (pi_is_dfn_frame(f)) f[DFN_FLAGS] |= DFNF_SUSPENDED;
    // Selecting, synchronising and raising the tracer's window are no-ops on the console.
    err_raise(EN_CUTBACK, 0, 0, "dfns", DFNS_TRACE_STOP);
}

// ---- Dfn frames of the older layout ----

// A dfn block of the older layout: fewer counted slots than 15, the ten plain words after them.
static Word *next_old_dfn_frame() {
    return ws_walk_blocks_until([](Word *p, void *) -> Word * {
        if (ws_kind(p) != BK_RECORD || (p[2] & 0xFFFF) != DFN_TYPE) return p;
        Word k = p[DFN_COUNT];
        if (k < 0 || k >= DFN_COUNT_WORD || 5 + k + 10 > ws_block_words(p)) return p;
        return nullptr;
    }, nullptr);
}

void dfn_frames_upgrade() {
    while (Word *old = next_old_dfn_frame()) {
        Word *fresh = ws_remake_block(&old, DFN_WORDS);
        Word k = old[DFN_COUNT];
        memset(fresh + 1, 0, (DFN_WORDS - 1) * 8);
        fresh[2] = old[2];
        fresh[DFN_NEXT] = old[DFN_NEXT];
        fresh[DFN_COUNT] = DFN_COUNT_WORD;
        for (Word i = 0; i < k; i++) fresh[5 + i] = old[5 + i];
        memcpy(fresh + DFN_BODY_START, old + 5 + k, 10 * 8);
        // What the old block held is the new one's now: the old block keeps only the new one.
        memset(old + 3, 0, (size_t)(ws_block_words(old) - 3) * 8);
        old[DFN_COUNT] = 1;
        old[5] = ws_word(fresh);
        Word holders = old[1];
        Word moved = ws_redirect_slots(ws_word(old), ws_word(fresh));
        fresh[1] = moved;
        old[1] = holders - moved;
        if (old[1] == 0) {
            old[5] = 0;
            ws_free_block(old);
        } else {
            fresh[1]++;  // the old block's own reference
        }
    }
}

void dfn_flags_upgrade() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (p[0] >= 0 || ws_kind(p) != BK_RECORD || (p[2] & 0xFFFF) != DFN_TYPE || ws_block_words(p) < DFN_WORDS)
            return p;
        Word f = p[DFN_FLAGS];
        p[DFN_FLAGS] = (f & ~(DFNF_MADE | DFNF_STEP | DFNF_OLD_STEP)) | ((f & DFNF_OLD_MADE) ? DFNF_MADE : 0) |
                       ((f & DFNF_OLD_STEP) ? DFNF_STEP : 0);
        return p;
    });
}

Word dfn_closing_record(const Word *d) {
    const uint8_t *b = reinterpret_cast<const uint8_t *>(ws_ptr(d[DFN_LINE]));
    Word bytes = ws_block_words(ws_ptr(d[DFN_LINE])) * 8;
    Word at = d[DFN_BODY_START];
    for (Word steps = 0; at >= 2 && at < bytes && steps < bytes; steps++) {
        int c = b[at];
        if (c >= CTL_RBRACE_DFN && c <= CTL_RBRACE_DYADIC_OP) return at;
        at = tok_u16_hilo(b + at - 2);
    }
    return 0;
}

// ⎕R and ⎕S: the body of both operators (rx_run), the input forms, the line splitter, the
// output of ⎕R blocks and the result.
//
// Plan:
//  - rx_run checks the operands and arguments in the order the errors are to come (options,
//    patterns, transformation, output stream), then feeds the input and builds the result.
//  - Input: a character vector is one item; a vector of lines gives its items with the EOL
//    characters between them. Each item goes into UTF-8 once and the line splitter walks its
//    bytes: runs without line endings are copied whole, endings are classified (CR LF as one).
//    In line mode every line is a block; otherwise the line endings stay in the text (replaced
//    by the EOL characters under NEOL) and the document is one block.
//  - A simple ⎕R result gathers every block's output with its own line ending in one buffer,
//    turned into one character vector at the end; a result of lines gets one item per output
//    line; ⎕S gets one item per match.
//  - Input comes in pieces of UTF-8: at most PIECE_CHARS characters of an item at a time, the
//    separator between nested items, or one chunk of an input stream (pcre_stream.cpp). The
//    frame records where the next piece starts, so a call can stop after any block.
//  - A transformation function stops the call in the middle of a block: rx_suspend moves what
//    the call holds in the C heap into its frame (the rest of the piece, the block, the output
//    so far, the patterns' stored matches, the positions) and frees the rest; the function runs
//    through the main loop and rx_run(1) builds the call again from the frame. A primitive
//    function returns at once, and the call resumes in the same loop.
//
// Routines: rx_run (options, patterns, transformation, output, input, result), rx_emit_block,
// rx_append_result, rx_suspend (the call moved into its frame and back around a transformation
// function), rx_free_all on the error trap's one-shot err_hook.
#include <cstdlib>
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "interchange/pcre_call.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/ns.h"
#include "operators/op.h"

RegexCall rx_call;
uint32_t rx_match_limit;

namespace {

enum PcreLine : int32_t {
    LINE_PATTERNS = 501, LINE_XFORM = 502, LINE_OUTPUT = 503, LINE_INPUT = 504, LINE_RESUME = 505,
    LINE_FUNCTION = 506, LINE_MEMORY = 508,
};

const size_t JIT_STACK_BYTES = 8 << 20;
const Word PIECE_CHARS = 16384;
const uint32_t DEFAULT_MATCH_LIMIT = 10000000;  // the library's own default

[[noreturn]] void pcre_fail(uint32_t en, int32_t detail, int32_t line) {
    err_raise(en, detail, 0, RX_SOURCE, line);
}

void *alloc_zeroed(size_t n) {
    void *p = calloc(n ? n : 1, 1);
    if (!p) err_raise(EN_LIMIT, 3, 0, RX_SOURCE, LINE_MEMORY);
    return p;
}

Word *pcre_node() { return ws_ptr(pi_top_frame()[OPF_NODE]); }

bool pcre_is_simple(Word v) { return pi_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE; }
bool is_chars(Word v) {
    return pcre_is_simple(v) && (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR);
}
int rank_of(Word v) { return pi_is_block(v) ? ws_rank(ws_ptr(v)) : 0; }

// ---- Patterns and transformations ----

void compile_pattern(Word v, int n) {
    if (!is_chars(v)) pcre_fail(EN_DOMAIN, RXD_PATTERN_FORMAT, LINE_PATTERNS);
    if (rank_of(v) > 1) pcre_fail(EN_RANK, RXD_PATTERN_FORMAT, LINE_PATTERNS);
    RegexBuffer *text = rbuf_new();
    rbuf_append_array(text, ws_ptr(v));
    RegexPattern *p = &rx_call.pattern[n];
    p->entry = rx_compile_cached(text, n, rx_call.opt.compile);
    rbuf_free(&text);
    p->match = pcre2_match_data_create(64, nullptr);
    if (!p->match) pcre_fail(EN_LIMIT, 3, LINE_MEMORY);
}

void compile_patterns() {
    Word a = pcre_node()[FNN_LEFT];
    if (!a) pcre_fail(EN_SYNTAX, RXD_PATTERN_FORMAT, LINE_PATTERNS);
    if (pi_kind(a) == BK_NESTED) {
        if (rank_of(a) != 1) pcre_fail(EN_RANK, RXD_PATTERN_FORMAT, LINE_PATTERNS);
        Word n = ws_array_count(ws_ptr(a));
        if (n > 2147483647) pcre_fail(EN_LIMIT, RXD_TOO_MANY_PATTERNS, LINE_PATTERNS);
        rx_call.patterns = (int)n;
        rx_call.pattern = static_cast<RegexPattern *>(alloc_zeroed(n * sizeof(RegexPattern)));
        for (Word i = 0; i < n; i++) compile_pattern(ws_array_data(ws_ptr(pcre_node()[FNN_LEFT]))[i], (int)i);
        return;
    }
    rx_call.patterns = 1;
    rx_call.pattern = static_cast<RegexPattern *>(alloc_zeroed(sizeof(RegexPattern)));
    compile_pattern(a, 0);
}

void compile_xforms() {
    RegexCall &c = rx_call;
    Word b = pcre_node()[FNN_RIGHT];
    if (!operand_is_array(b, 0)) {
        c.xform_kind = XK_FUNCTION;
        return;
    }
    if (pi_kind(b) == BK_NESTED) {
        if (rank_of(b) != 1) pcre_fail(EN_RANK, RXD_XFORM_FORMAT, LINE_XFORM);
        Word n = ws_array_count(ws_ptr(b));
        if (n != 1 && n != (Word)c.patterns) pcre_fail(EN_LENGTH, RXD_XFORM_FORMAT, LINE_XFORM);
        c.xform_kind = XK_STRINGS;
        c.xforms = static_cast<RegexBuffer **>(alloc_zeroed(n * sizeof(RegexBuffer *)));
        c.xform_count = (int)n;
        for (Word i = 0; i < n; i++) {
            Word item = ws_array_data(ws_ptr(pcre_node()[FNN_RIGHT]))[i];
            if (!is_chars(item) || rank_of(item) > 1) pcre_fail(EN_DOMAIN, RXD_XFORM_FORMAT, LINE_XFORM);
            c.xforms[i] = xform_compile_array(ws_ptr(item));
        }
    } else if (is_chars(b)) {
        if (rank_of(b) > 1) pcre_fail(EN_DOMAIN, RXD_XFORM_FORMAT, LINE_XFORM);
        c.xform_kind = XK_STRINGS;
        c.xforms = static_cast<RegexBuffer **>(alloc_zeroed(sizeof(RegexBuffer *)));
        c.xform_count = 1;
        c.xforms[0] = xform_compile_array(ws_ptr(b));
    } else if (pcre_is_simple(b)) {
        Word *p = ws_ptr(b);
        if (ws_rank(p) > 1) pcre_fail(EN_RANK, RXD_XFORM_FORMAT, LINE_XFORM);
        if (c.replace) pcre_fail(EN_DOMAIN, RXD_XFORM_FORMAT, LINE_XFORM);
        Word n = ws_array_count(p);
        c.codes = static_cast<int32_t *>(alloc_zeroed(n * sizeof(int32_t)));
        c.code_count = (int)n;
        c.code_rank = ws_rank(p);
        for (Word i = 0; i < n; i++) {
            double d = pk_item_as_double(ws_ptr(pcre_node()[FNN_RIGHT]), (int64_t)i, -1);
            if (d != 0 && d != 1 && d != 2 && d != 3) pcre_fail(EN_DOMAIN, RXD_XFORM_FORMAT, LINE_XFORM);
            c.codes[i] = (int32_t)d;
        }
        c.xform_kind = XK_CODES;
    } else {
        pcre_fail(EN_DOMAIN, RXD_XFORM_FORMAT, LINE_XFORM);
    }
    for (int i = 0; i < c.patterns && c.xform_kind == XK_STRINGS; i++)
        c.pattern[i].xform = c.xforms[c.xform_count == 1 ? 0 : i];
}

// A left argument names the output stream: a negative native tie number.
void check_output() {
    Word x = Larg();
    pi_top_frame()[RXF_OUT_TIE] = 0;
    if (!x) return;
    if (!pcre_is_simple(x) || rank_of(x) != 0 || is_chars(x)) pcre_fail(EN_DOMAIN, RXD_OUTPUT_DEST, LINE_OUTPUT);
    double d = pk_item_as_double(ws_ptr(Larg()), 0, 0.5);
    if (d != (double)(int32_t)d || !rx_stream_tied((int32_t)d))
        pcre_fail(RX_EN_FILE_TIE, RXD_OUTPUT_NOT_TIED, LINE_OUTPUT);
    pi_top_frame()[RXF_OUT_TIE] = (Word)(int32_t)d;
}

// ---- Byte stores in the frame ----

// Appends n bytes to the int8 vector in frame slot s, of which word w counts the bytes used.
void store_append(int s, int w, const uint8_t *bytes, int64_t n) {
    if (n <= 0) return;
    Word used = pi_top_frame()[w];
    Word capacity = pi_top_frame()[s] ? ws_array_count(ws_ptr(pi_top_frame()[s])) : 0;
    if (used + n > capacity) {
        Word want = capacity * 2 > used + n ? capacity * 2 : used + n + 256;
        Word *v = ws_alloc_array(ET_INT8, 1, want);
        Word *f = pi_top_frame();
        if (used) memcpy(ws_array_data(v), ws_array_data(ws_ptr(f[s])), (size_t)used);
        slot_release(&f[s]);
        pi_top_frame()[s] = ws_word(v);
    }
    memcpy(reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(pi_top_frame()[s]))) + used, bytes, (size_t)n);
    pi_top_frame()[w] = used + n;
}

// A frame slot's int8 vector (n bytes of it, all when n < 0) into a new buffer; the slot is
// released when asked.
RegexBuffer *store_take(int s, int64_t n, bool release) {
    RegexBuffer *b = rbuf_new();
    Word v = pi_top_frame()[s];
    if (v) {
        if (n < 0) n = ws_array_count(ws_ptr(v));
        rbuf_append(b, reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(v))), n);
        if (release) slot_release(&pi_top_frame()[s]);
    }
    return b;
}

// A new int8 vector of n bytes into frame slot s (nothing for none).
void store_put(int s, const uint8_t *bytes, int64_t n) {
    slot_release(&pi_top_frame()[s]);
    if (n <= 0) return;
    Word *v = ws_alloc_array(ET_INT8, 1, n);
    memcpy(ws_array_data(v), bytes, (size_t)n);
    pi_top_frame()[s] = ws_word(v);
}

// ---- The line splitter ----

// A line ending met in the piece; feeding goes on at byte next of the piece.
void line_end(int type, int64_t next) {
    RegexCall &c = rx_call;
    if (c.opt.neol) type = c.opt.eol;
    if (!c.opt.line_mode) {
        rbuf_put_line_end(c.line, type);
        return;
    }
    // The line becomes the block; its buffer serves the next line.
    c.piece_pos = next;
    c.block = c.line;
    c.line = nullptr;
    rx_process_block(type);
    if (c.called) return;
    c.line = c.block;
    c.block = nullptr;
    c.line->length = 0;
}

void cr_first(int64_t at) {
    if (rx_call.pending_cr) {
        rx_call.pending_cr = 0;
        line_end(RLE_CR, at);
    }
}

// Bytes that may start a line ending: LF VT FF CR, and the lead bytes of NEL, LS and PS.
inline bool may_end(uint8_t b) { return (b >= 10 && b <= 13) || b == 0xC2 || b == 0xE2; }

// Feeds the piece in hand from its position; stops early when a function was called.
void feed_piece() {
    RegexCall &c = rx_call;
    const uint8_t *s = c.piece->data;
    int64_t n = c.piece->length, i = c.piece_pos;
    if (i < n) c.fed_any = 1;
    while (i < n) {
        int64_t j = i;
        while (j < n && !may_end(s[j])) j++;
        if (j > i) {
            cr_first(i);
            if (c.called) return;
            rbuf_append(c.line, s + i, j - i);
            i = j;
            if (i >= n) break;
        }
        uint8_t b = s[i];
        int type = 0, k = 1;
        if (b == 13) {
            cr_first(i);
            if (c.called) return;
            c.pending_cr = 1;
            i++;
            continue;
        }
        if (b == 10) {
            type = c.pending_cr ? RLE_CRLF : RLE_LF;
            c.pending_cr = 0;
        } else if (b == 11) type = RLE_VT;
        else if (b == 12) type = RLE_FF;
        else if (b == 0xC2) {
            k = 2;
            if (i + 1 < n && s[i + 1] == 0x85) type = RLE_NEL;
        } else {
            k = 3;
            if (i + 2 < n && s[i + 1] == 0x80 && (s[i + 2] == 0xA8 || s[i + 2] == 0xA9))
                type = s[i + 2] == 0xA8 ? RLE_LS : RLE_PS;
        }
        cr_first(i);
        if (c.called) return;
        if (type) {
            line_end(type, i + k);
            if (c.called) return;
        } else {
            rbuf_append(c.line, s + i, k);
        }
        i += k;
    }
    c.piece_pos = n;
}

// The end of the input: the last block.
void feed_end() {
    RegexCall &c = rx_call;
    cr_first(0);
    if (c.called) return;
    if (c.fed_any && c.line->length == 0) return;
    c.block = c.line;
    c.line = nullptr;
    rx_process_block(RLE_END);
}

void setup_output(int implied, int code) {
    RegexCall &c = rx_call;
    if (pi_top_frame()[RXF_OUT_TIE]) {
        c.result_kind = RK_STREAM;
        rx_stream_start_output(c.opt.out_enc ? c.opt.out_enc : code);
    } else if (!c.replace) {
        c.result_kind = RK_SEARCH;
    } else {
        c.result_kind = c.opt.result_text == 2 ? implied : c.opt.result_text;
    }
    pi_top_frame()[RXF_RESULT_KIND] = c.result_kind;
    if (c.result_kind == RK_SIMPLE) c.simple = rbuf_new();
}

// Checks the right argument and sets up the input state and the output.
void start_input() {
    Word y = Rarg();
    Word *f = pi_top_frame();
    f[RXF_ITEM] = f[RXF_FEED] = f[RXF_CHAR] = f[RXF_FED_ANY] = 0;
    ws_add_ref(y);
    slot_release(&f[RXF_INPUT]);
    f[RXF_INPUT] = y;
    rx_call.line = rbuf_new();
    if (is_chars(y) && rank_of(y) <= 1) {
        f[RXF_INPUT_STATE] = IS_CHARS;
        setup_output(RK_SIMPLE, 3);
    } else if (pi_kind(y) == BK_NESTED) {
        if (rank_of(y) > 1) pcre_fail(EN_RANK, RXD_INPUT_SOURCE, LINE_INPUT);
        f[RXF_INPUT_STATE] = IS_NESTED;
        setup_output(RK_LINES, 3);
    } else if (pcre_is_simple(y) && rank_of(y) == 0 && !is_chars(y)) {
        double d = pk_item_as_double(ws_ptr(y), 0, 0.5);
        if (d != (double)(int32_t)d || !rx_stream_tied((int32_t)d))
            pcre_fail(RX_EN_FILE_TIE, RXD_INPUT_NOT_TIED, LINE_INPUT);
        f[RXF_INPUT_STATE] = IS_STREAM;
        f[RXF_IN_TIE] = (Word)(int32_t)d;
        setup_output(RK_LINES, rx_stream_start_input(rx_call.opt.in_enc));
    } else {
        pcre_fail(EN_DOMAIN, RXD_INPUT_SOURCE, LINE_INPUT);
    }
}

// The next piece of input into the buffer; false at the end of the input.
bool next_piece(RegexBuffer *piece) {
    Word *f = pi_top_frame();
    switch (f[RXF_INPUT_STATE]) {
    case IS_CHARS: {
        Word *y = ws_ptr(f[RXF_INPUT]);
        Word n = ws_array_count(y), at = f[RXF_CHAR];
        if (at >= n) return false;
        Word k = n - at < PIECE_CHARS ? n - at : PIECE_CHARS;
        rbuf_append_range(piece, y, at, k);
        pi_top_frame()[RXF_CHAR] = at + k;
        return true;
    }
    case IS_NESTED: {
        Word n = ws_array_count(ws_ptr(f[RXF_INPUT]));
        Word i = f[RXF_ITEM];
        if (i >= n) return false;
        if (f[RXF_FEED] == 1) {
            rbuf_put_line_end(piece, rx_call.opt.eol);
            f[RXF_FEED] = 0;
            f[RXF_ITEM] = i + 1;
            f[RXF_CHAR] = 0;
            return true;
        }
        Word item = ws_array_data(ws_ptr(f[RXF_INPUT]))[i];
        if (!is_chars(item)) pcre_fail(EN_DOMAIN, RXD_INPUT_SOURCE, LINE_INPUT);
        if (rank_of(item) != 1) pcre_fail(EN_RANK, RXD_INPUT_SOURCE, LINE_INPUT);
        Word *p = ws_ptr(item);
        Word m = ws_array_count(p), at = f[RXF_CHAR];
        Word k = m - at < PIECE_CHARS ? m - at : PIECE_CHARS;
        rbuf_append_range(piece, p, at, k);
        f[RXF_CHAR] = at + k;
        if (at + k >= m) {
            if (i + 1 < n) f[RXF_FEED] = 1;
            else f[RXF_ITEM] = n;
        }
        return true;
    }
    case IS_STREAM: return rx_stream_piece(piece);
    default: return false;
    }
}

// Feeds the input from where the frame says until it ends or a function is called.
void run_input() {
    RegexCall &c = rx_call;
    for (;;) {
        if (c.piece) {
            feed_piece();
            if (c.called) return;
            rbuf_free(&c.piece);
        }
        if (pi_top_frame()[RXF_INPUT_STATE] == IS_DONE) return;
        c.piece = rbuf_new();
        c.piece_pos = 0;
        if (!next_piece(c.piece)) {
            rbuf_free(&c.piece);
            pi_top_frame()[RXF_INPUT_STATE] = IS_DONE;
            feed_end();
            return;
        }
    }
}

// ---- The result ----

// Rslt from the result vector, by result kind.
void pcre_build_result() {
    RegexCall &c = rx_call;
    Word *f = pi_top_frame();
    Word r = f[RXF_RESULT];
    f[RXF_RESULT] = 0;
    Word count = f[RXF_RESULT_COUNT];
    if (c.result_kind == RK_STREAM) {
        slot_release(&r);
        r = pi_top_frame()[SRW_FLAG] ? ws_word(pk_int64_scalar(rx_output_size())) : 0;
    } else if (c.result_kind == RK_SIMPLE) {
        slot_release(&r);
        if (pi_top_frame()[RXF_SIMPLE_LENGTH]) {
            RegexBuffer *all = store_take(RXF_SIMPLE, pi_top_frame()[RXF_SIMPLE_LENGTH], true);
            pi_top_frame()[RXF_SIMPLE_LENGTH] = 0;
            rbuf_append(all, c.simple->data, c.simple->length);
            rbuf_free(&c.simple);
            c.simple = all;
        }
        r = ws_word(rbuf_to_chars(c.simple->data, c.simple->length));
    } else if (c.xform_kind == XK_CODES && c.code_rank == 0) {
        Word *v = ws_alloc_array(ET_INT32, 1, c.number_count);
        if (c.number_count)
            memcpy(ws_array_data(v), c.numbers, (size_t)c.number_count * sizeof(int32_t));
        pk_squeeze(v);
        r = ws_word(v);
    } else if (!r) {
        r = c.xform_kind == XK_STRINGS ? ws_word(ws_alloc_array(ET_CHAR8, 1, 0))
                                       : ws_word(ws_alloc_array(ET_INT32, 1, 0));
    } else {
        vector_truncate(ws_ptr(r), count);
    }
    pi_reg_set(REG_LARG, 0);
    pi_reg_set(REG_RARG, 0);
    pi_reg_set(REG_RSLT, r);
    if (r && pi_kind(Rslt()) == BK_NESTED && pk_all_simple_scalars(ws_ptr(Rslt()))) pk_simplify(&Rslt());
}

// Frees the call's C-heap state (buffers are freed by their owners or rbuf_free_all).
void call_release() {
    RegexCall &c = rx_call;
    for (int i = 0; i < c.patterns && c.pattern; i++) {
        rx_cache_release(c.pattern[i].entry);
        pcre2_match_data_free(c.pattern[i].match);
    }
    free(c.pattern);
    for (int i = 0; i < c.xform_count && c.xforms; i++) rbuf_free(&c.xforms[i]);
    free(c.xforms);
    free(c.codes);
    free(c.numbers);
    rbuf_free(&c.line);
    rbuf_free(&c.block);
    rbuf_free(&c.out);
    rbuf_free(&c.simple);
    rbuf_free(&c.piece);
    c = RegexCall{};
}

// The match context with its JIT stack and limit: one for the process, made on first use, since
// a call that resumes after every match of a transformation function would otherwise map a
// new stack each time. Nested calls share it: a match never runs while another is in progress.
int rx_watch_callout(pcre2_callout_block *, void *) { return intr_check && intr_pending ? PCRE2_ERROR_CALLOUT : 0; }

void make_context() {
    static pcre2_match_context *context;
    static pcre2_jit_stack *jit_stack;
    RegexCall &c = rx_call;
    if (!context) {
        context = pcre2_match_context_create(nullptr);
        if (!context) pcre_fail(EN_LIMIT, 3, LINE_MEMORY);
        // Without a stack of its own JIT matching fails where the interpreter would go deeper.
        jit_stack = pcre2_jit_stack_create(32 * 1024, JIT_STACK_BYTES, nullptr);
        if (jit_stack) pcre2_jit_stack_assign(context, nullptr, jit_stack);
        // Every pattern starts with a callout (see compile_watched): it polls the interrupt.
        pcre2_set_callout(context, rx_watch_callout, nullptr);
    }
    pcre2_set_match_limit(context, rx_match_limit ? rx_match_limit : DEFAULT_MATCH_LIMIT);
    c.context = context;
}

// The error trap's one-shot hook while a call runs: the C-heap state is freed, then the hook
// that was armed before the call has its turn.
ErrHook rx_saved_hook;
void free_on_error(uint32_t en) {
    ErrHook previous = rx_saved_hook;
    rx_saved_hook = nullptr;
    err_hook = nullptr;
    rx_free_all();
    if (previous) previous(en);
}

}  // namespace

void rx_append_result(Word *slot) {
    LocalRoot v;
    roots_link(&v, pi_top_frame()[RXF_RESULT]);
    pi_top_frame()[RXF_RESULT] = 0;
    Word count = pi_top_frame()[RXF_RESULT_COUNT];
    if (!v.value) {
        v.value = ws_word(ws_alloc_array(ET_POINTER, 1, 1));
    } else if (count == ws_ptr(v.value)[3]) {
        if (count >= 2147483647) err_raise(EN_LIMIT, RXD_TOO_LONG, 0, RX_SOURCE, LINE_MEMORY);
        pk_extend_vector(&v.value, count);
    }
    ws_array_data(ws_ptr(v.value))[count] = *slot;
    *slot = 0;
    pi_top_frame()[RXF_RESULT] = v.value;
    pi_top_frame()[RXF_RESULT_COUNT] = count + 1;
    roots_unlink(&v);
}

void rx_emit_block(const uint8_t *text, int64_t n, int line_end) {
    RegexCall &c = rx_call;
    if (c.result_kind == RK_STREAM) {
        rx_write_output(text, n);
        return;
    }
    if (c.result_kind == RK_SIMPLE) {
        rbuf_append(c.simple, text, n);
        rbuf_put_line_end(c.simple, line_end);
        return;
    }
    // One item per line: LF, FF, CR, CR LF, NEL, LS and PS end a line (VT does not); no empty
    // item after a final line ending, one empty item for an empty text.
    LocalRoot item;
    roots_link(&item);
    int64_t i = 0;
    do {
        int64_t j = i, k = 0;
        while (j < n) {
            uint8_t b = text[j];
            if (b == 10 || b == 12) k = 1;
            else if (b == 13) k = j + 1 < n && text[j + 1] == 10 ? 2 : 1;
            else if (b == 0xC2 && j + 1 < n && text[j + 1] == 0x85) k = 2;
            else if (b == 0xE2 && j + 2 < n && text[j + 1] == 0x80 &&
                     (text[j + 2] == 0xA8 || text[j + 2] == 0xA9))
                k = 3;
            if (k) break;
            j++;
        }
        item.value = ws_word(rbuf_to_chars(text + i, j - i));
        rx_append_result(&item.value);
        i = j + k;
    } while (i < n);
    roots_unlink(&item);
}

void rx_free_all() {
    call_release();
    rx_literal_release();
    rbuf_free_all();
}

void rx_suspend() {
    RegexCall &c = rx_call;
    Word *f = pi_top_frame();
    f[RXF_SUSPENDED] = 1;
    f[RXF_POS] = c.pos;
    f[RXF_COPY] = c.copy;
    f[RXF_COUNTER] = c.counter;
    f[RXF_CHOSEN] = c.chosen;
    f[RXF_CURRENT] = c.current;
    f[RXF_LINE_END] = c.line_end;
    f[RXF_BLOCK_NUMBER] = c.block_number;
    f[RXF_FED_ANY] = c.fed_any;
    if (c.piece) store_put(RXF_PIECE, c.piece->data + c.piece_pos, c.piece->length - c.piece_pos);
    if (!pi_top_frame()[RXF_BLOCK]) {
        store_put(RXF_BLOCK, c.block->data, c.block->length);
        // An empty block still needs its slot to be told apart from none.
        if (!pi_top_frame()[RXF_BLOCK]) pi_top_frame()[RXF_BLOCK] = ws_word(ws_alloc_array(ET_INT8, 1, 0));
    }
    if (c.out) store_append(RXF_OUTPUT, RXF_OUTPUT_LENGTH, c.out->data, c.out->length);
    if (c.simple) store_append(RXF_SIMPLE, RXF_SIMPLE_LENGTH, c.simple->data, c.simple->length);
    RegexBuffer *states = rbuf_new();
    for (int b = 0; b < c.patterns; b++) {
        RegexPattern *p = &c.pattern[b];
        RegexPatternState st{};
        st.count = p->count;
        st.start = p->start;
        st.end = p->end;
        st.empty_pos = p->empty_pos;
        memcpy(st.pairs, pcre2_get_ovector_pointer(p->match), sizeof st.pairs);
        rbuf_append(states, reinterpret_cast<const uint8_t *>(&st), sizeof st);
    }
    store_put(RXF_MATCHES, states->data, states->length);
    rbuf_free(&states);
    call_release();
    // Nothing of the call is in the C heap while the function runs.
    err_hook = rx_saved_hook;
    rx_saved_hook = nullptr;
}

namespace {

// The call as it stood before its transformation function ran, from the frame.
void restore() {
    RegexCall &c = rx_call;
    call_release();
    Word *f = pi_top_frame();
    c.replace = (int)f[SRW_REPLACE];
    memcpy(&c.opt, &f[RXF_OPTIONS], sizeof c.opt);
    c.xform_kind = XK_FUNCTION;
    c.result_kind = (int)f[RXF_RESULT_KIND];
    c.block_number = f[RXF_BLOCK_NUMBER];
    c.fed_any = (int)f[RXF_FED_ANY];
    c.pos = f[RXF_POS];
    c.copy = f[RXF_COPY];
    c.counter = f[RXF_COUNTER];
    c.chosen = (int)f[RXF_CHOSEN];
    c.current = (int)f[RXF_CURRENT];
    c.line_end = (int)f[RXF_LINE_END];
    f[RXF_SUSPENDED] = 0;
    make_context();
    compile_patterns();
    c.line = rbuf_new();
    c.block = store_take(RXF_BLOCK, -1, false);
    if (c.replace) c.out = rbuf_new();
    if (c.result_kind == RK_SIMPLE) c.simple = rbuf_new();
    if (pi_top_frame()[RXF_PIECE]) {
        c.piece = store_take(RXF_PIECE, -1, true);
        c.piece_pos = 0;
    }
    Word m = pi_top_frame()[RXF_MATCHES];
    for (int b = 0; b < c.patterns && m; b++) {
        const RegexPatternState *st =
            reinterpret_cast<const RegexPatternState *>(ws_array_data(ws_ptr(pi_top_frame()[RXF_MATCHES]))) + b;
        RegexPattern *p = &c.pattern[b];
        p->count = (int)st->count;
        p->start = st->start;
        p->end = st->end;
        p->empty_pos = st->empty_pos;
        memcpy(pcre2_get_ovector_pointer(p->match), st->pairs, sizeof st->pairs);
    }
    slot_release(&pi_top_frame()[RXF_MATCHES]);
}

}  // namespace

void rx_block_done() {
    slot_release(&pi_top_frame()[RXF_BLOCK]);
    pi_top_frame()[RXF_OUTPUT_LENGTH] = 0;
}

RegexBuffer *rx_saved_output() {
    RegexBuffer *b = store_take(RXF_OUTPUT, pi_top_frame()[RXF_OUTPUT_LENGTH], false);
    pi_top_frame()[RXF_OUTPUT_LENGTH] = 0;
    return b;
}

void rx_run(int resume) {
    // An error that ended a call before the main loop ran (tests) left the hook in place: it is
    // not its own predecessor.
    rx_saved_hook = err_hook == free_on_error ? nullptr : err_hook;
    err_hook = free_on_error;
    RegexCall &c = rx_call;
    if (resume) {
        if (pi_top_frame()[RXF_TAG] != RegexFormatTag || !pi_top_frame()[RXF_SUSPENDED])
            pcre_fail(EN_DOMAIN, RXD_RESUME, LINE_RESUME);
    } else {
        call_release();
        pi_top_frame()[RXF_TAG] = RegexFormatTag;
        c.replace = (int)pi_top_frame()[SRW_REPLACE];
        rx_parse_options(&c.opt, c.replace);
        memcpy(&pi_top_frame()[RXF_OPTIONS], &c.opt, sizeof c.opt);
        if (c.opt.optimise && rx_try_literal(c.opt, c.replace) != 2) {
            // Done by the fast path.
            if (pi_kind(Rslt()) == BK_NESTED && pk_all_simple_scalars(ws_ptr(Rslt()))) pk_simplify(&Rslt());
            call_release();
            err_hook = rx_saved_hook;
            rx_saved_hook = nullptr;
            return;
        }
        make_context();
        compile_patterns();
        compile_xforms();
        check_output();
        start_input();
        run_input();
    }
    // A primitive transformation function returns at once: the call goes on here.
    while (resume || c.called) {
        resume = 0;
        if (err_hook != free_on_error) {
            rx_saved_hook = err_hook;
            err_hook = free_on_error;
        }
        restore();
        rx_resume_block();
        if (c.called) continue;
        rbuf_free(&c.block);
        run_input();
    }
    pcre_build_result();
    call_release();
    err_hook = rx_saved_hook;
    rx_saved_hook = nullptr;
}

// Matching one block across all patterns of a ⎕R or ⎕S call.
//
// Plan:
//  - Each pattern keeps its last result (start and end of its match, or none) and is searched
//    again only when the search position has passed the start of that match, so with several
//    patterns each one is searched once per match of its own.
//  - The next match is the leftmost stored one; at one position the lowest pattern number wins.
//  - After an empty match at the search position, the pattern is retried there anchored and
//    not empty; when that fails the search moves one character on (CR LF counts as one unless
//    the pattern's newline is CR alone) and goes on unanchored.
//  - OM (overlapping matches, ⎕S only): after a match, a later pattern whose stored match
//    starts at the same search position is reported next; otherwise the search goes on one
//    character after the start of the match.
//  - ML n > 0 stops a block after n matches; ML −n acts only on the nth match of each block.
//  - The library checks the block's UTF-8 on the first search of a block; later searches of
//    the same bytes say it is checked (a check costs the whole block each time).
//  - Offsets and lengths of transformation codes count characters, counted on from the last
//    offset asked for in the block, so a block's offsets cost one pass in all.
//
// Routine: rx_process_block (stored matches reused until overtaken, the leftmost match, empty
// matches and their anchored retry, OM and ML, transformation codes counted in characters).
#include <cstdlib>

#include "core/parseint.h"
#include "err.h"
#include "interchange/pcre_call.h"
#include "memory/pockutil.h"
#include "memory/util.h"

namespace {

enum PcreMatchLine : int32_t {
    LINE_TOO_MANY = 401, LINE_LONG = 402, LINE_GROUPS = 403, LINE_INTERRUPT = 404,
    PCRE_MATCH_LINE_LIBRARY = 405, LINE_BLOCKS = 406, LINE_UTF8 = 407, LINE_STREAM = 408,
};

const uint32_t RETRY_OPTIONS = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;

// Characters from the start of the block to byte offset at.
int64_t chars_before(int64_t at) {
    RegexCall &c = rx_call;
    if (at < c.mark_bytes) c.mark_bytes = c.mark_chars = 0;
    c.mark_chars += utf8_span_chars(c.block->data + c.mark_bytes, at - c.mark_bytes);
    c.mark_bytes = at;
    if (c.mark_chars > 2147483647) err_raise(EN_LIMIT, RXD_TOO_LONG, 0, RX_SOURCE, LINE_LONG);
    return c.mark_chars;
}

// One search of pattern p from byte pos with the given options: the library's return code.
int pcre_match_search(RegexPattern *p, int64_t pos, uint32_t options) {
    RegexCall &c = rx_call;
    if (c.block_checked) options |= PCRE2_NO_UTF_CHECK;
    int rc = pcre2_match(p->entry->code, c.block->data, (PCRE2_SIZE)c.block->length,
                         (PCRE2_SIZE)pos, options, p->match, c.context);
    // A match too deep for the JIT stack is tried again by the interpreter, whose frames
    // live on the heap.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2_match(p->entry->code, c.block->data, (PCRE2_SIZE)c.block->length,
                         (PCRE2_SIZE)pos, options | PCRE2_NO_JIT, p->match, c.context);
    if (rc >= 0 || rc == PCRE2_ERROR_NOMATCH) c.block_checked = 1;
    if (rc == 0) err_raise(EN_DOMAIN, RXD_TOO_MANY_GROUPS, 0, RX_SOURCE, LINE_GROUPS);
    if (intr_check && intr_pending) {
        intr_pending = 0;
        err_raise(EN_INTERRUPT, 0, 0, RX_SOURCE, LINE_INTERRUPT);
    }
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH)
        err_raise(EN_DOMAIN, RXD_INTERNAL, 0, RX_SOURCE, PCRE_MATCH_LINE_LIBRARY, rc);
    return rc;
}

// Refreshes pattern p's stored match for the search position pos.
void refresh(RegexPattern *p, int64_t pos) {
    RegexCall &c = rx_call;
    int64_t len = c.block->length;
    int rc;
    if (pos == p->empty_pos && p->start == pos && p->end == pos) {
        rc = pcre_match_search(p, pos, RETRY_OPTIONS);
        if (rc == PCRE2_ERROR_NOMATCH && pos < len) {
            const uint8_t *b = c.block->data;
            bool crlf = b[pos] == 13 && pos + 1 < len && b[pos + 1] == 10 &&
                        p->entry->newline != PCRE2_NEWLINE_CR;
            int step = crlf ? 2 : utf8_lead_length(b[pos]);
            if ((b[pos] & 0xC0) == 0x80)
                err_raise(RX_EN_INTERNAL, RXD_FROM_UTF8, 0, RX_SOURCE, LINE_UTF8);
            if (pos + step <= len) rc = pcre_match_search(p, pos + step, 0);
        }
    } else if (p->end != -1 && p->start < pos) {
        rc = pcre_match_search(p, pos, 0);
    } else {
        return;  // its stored match (or none) still stands
    }
    p->count = rc;
    if (rc == PCRE2_ERROR_NOMATCH) {
        p->start = p->end = -1;
        return;
    }
    PCRE2_SIZE *ov = pcre2_get_ovector_pointer(p->match);
    p->start = (int64_t)ov[0];
    p->end = (int64_t)ov[1];
}

// The next match across patterns from pos: the chosen pattern.
int find_next(int64_t pos) {
    RegexCall &c = rx_call;
    int chosen = -1;
    for (int b = 0; b < c.patterns; b++) {
        RegexPattern *p = &c.pattern[b];
        refresh(p, pos);
        if (p->start == -1) continue;
        if (chosen == -1 || p->start < c.pattern[chosen].start) chosen = b;
    }
    return chosen;
}

// The item of transformation codes for the match of pattern b; a scalar code's number is
// gathered instead (the result of numeric scalars would be made simple at the end anyway).
void codes_item(int b, Word *slot) {
    RegexCall &c = rx_call;
    RegexPattern *p = &c.pattern[b];
    int32_t values[4] = {0, 0, (int32_t)c.block_number, b};
    for (int i = 0; i < c.code_count; i++) {
        if (c.codes[i] == 0) values[0] = (int32_t)chars_before(p->start);
        if (c.codes[i] == 1) values[1] = (int32_t)utf8_span_chars(c.block->data + p->start, p->end - p->start);
    }
    if (c.code_rank == 0) {
        if (c.number_count == c.number_capacity) {
            int64_t cap = c.number_capacity ? 2 * c.number_capacity : 256;
            if (cap > 2147483647) err_raise(EN_LIMIT, RXD_TOO_LONG, 0, RX_SOURCE, LINE_LONG);
            int32_t *n = static_cast<int32_t *>(realloc(c.numbers, (size_t)cap * sizeof(int32_t)));
            if (!n) err_raise(EN_LIMIT, 3, 0, RX_SOURCE, LINE_LONG);
            c.numbers = n;
            c.number_capacity = cap;
        }
        c.numbers[c.number_count++] = values[c.codes[0]];
        return;
    }
    Word *a = ws_alloc_array(ET_INT32, 1, c.code_count);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
    for (int i = 0; i < c.code_count; i++) d[i] = values[c.codes[i]];
    *slot = ws_word(a);
}

void expand(int b, RegexBuffer *out) {
    RegexCall &c = rx_call;
    RegexPattern *p = &c.pattern[b];
    xform_apply(p->xform, out, p->entry->code, pcre2_get_ovector_pointer(p->match), p->count,
                c.block->data, c.block->length);
}

// ⎕S: the match of pattern b, by the kind of transformation.
void search_match(int b) {
    RegexCall &c = rx_call;
    if (c.xform_kind == XK_FUNCTION) {
        rx_call_xform_fn(b);
        return;
    }
    if (c.xform_kind == XK_CODES && c.result_kind == RK_STREAM)
        err_raise(EN_DOMAIN, RXD_CODES_TO_STREAM, 0, RX_SOURCE, LINE_STREAM);
    LocalRoot item;
    roots_link(&item);
    if (c.xform_kind == XK_CODES) {
        codes_item(b, &item.value);
        if (!item.value) {  // a number gathered for the simple result
            roots_unlink(&item);
            return;
        }
    } else {
        RegexBuffer *t = rbuf_new();
        expand(b, t);
        if (c.result_kind == RK_STREAM) {
            rx_write_output(t->data, t->length);
            rbuf_free(&t);
            roots_unlink(&item);
            return;
        }
        item.value = ws_word(rbuf_to_chars(t->data, t->length));
        rbuf_free(&t);
    }
    rx_append_result(&item.value);
    roots_unlink(&item);
}

// ⎕R: the text before the match of pattern b, then its replacement (or the match itself when
// ML names another match).
void replace_match(int b) {
    RegexCall &c = rx_call;
    RegexPattern *p = &c.pattern[b];
    if (c.opt.ml_nth && c.opt.ml_nth != c.counter) {
        rbuf_append(c.out, c.block->data + c.copy, p->end - c.copy);
        return;
    }
    rbuf_append(c.out, c.block->data + c.copy, p->start - c.copy);
    if (c.xform_kind == XK_FUNCTION) rx_call_xform_fn(b);
    else expand(b, c.out);
}

// The function's result for the handled match, after the function returned.
void take_function_result() {
    RegexCall &c = rx_call;
    if (c.replace) {
        rx_check_xform_result(1);
        rbuf_append_array(c.out, ws_ptr(Rslt()));
        pi_reg_set(REG_RSLT, 0);
        return;
    }
    if (c.result_kind == RK_STREAM) {
        rx_check_xform_result(1);
        RegexBuffer *t = rbuf_new();
        rbuf_append_array(t, ws_ptr(Rslt()));
        pi_reg_set(REG_RSLT, 0);
        rx_write_output(t->data, t->length);
        rbuf_free(&t);
        return;
    }
    rx_check_xform_result(0);
    rx_append_result(&Rslt());
}

// From the state in rx_call: the block's matches until it ends or a function is called.
void run_block(bool resumed) {
    RegexCall &c = rx_call;
    int n = c.patterns;
    int64_t len = c.block->length;
    while (n) {
        if (resumed) {
            resumed = false;
            take_function_result();
        } else {
            if (c.chosen == -1) c.chosen = find_next(c.pos);
            if (c.chosen == -1) break;
            c.current = c.chosen;
            RegexPattern *p = &c.pattern[c.current];
            p->empty_pos = p->start == p->end ? p->start : -1;
            if (c.replace) replace_match(c.current);
            else if (c.opt.ml_nth == 0 || c.opt.ml_nth == c.counter) search_match(c.current);
            if (c.called) return;
        }
        // Past the match.
        RegexPattern *p = &c.pattern[c.current];
        c.chosen = -1;
        if (!c.opt.om) {
            c.pos = c.copy = p->end;
        } else {
            for (int b = c.current + 1; b < n; b++)
                if (c.pattern[b].start == c.pos) {
                    c.chosen = b;
                    break;
                }
            if (c.chosen == -1) {
                if (p->start < len) c.pos = c.copy = p->start + utf8_lead_length(c.block->data[p->start]);
                else c.pos = len + 1;  // a match at the end ends the block
            }
        }
        if (c.pos > len) break;
        int64_t limit = c.opt.ml_nth ? c.opt.ml_nth : c.opt.ml_limit;
        if (limit == c.counter++) break;
    }
    if (c.replace) {
        rbuf_append(c.out, c.block->data + c.copy, len - c.copy);
        if (pi_top_frame()[RXF_OUTPUT_LENGTH]) {
            // Output saved while functions ran comes first.
            RegexBuffer *all = rx_saved_output();
            rbuf_append(all, c.out->data, c.out->length);
            rbuf_free(&c.out);
            c.out = all;
        }
        rx_emit_block(c.out->data, c.out->length, c.line_end);
    }
    rx_block_done();
    if (c.block_number >= 2147483647) err_raise(EN_LIMIT, RXD_TOO_MANY_BLOCKS, 0, RX_SOURCE, LINE_BLOCKS);
    c.block_number++;
}

}  // namespace

void rx_process_block(int line_end) {
    RegexCall &c = rx_call;
    int n = c.patterns;
    if (c.block->length > 2147483647) err_raise(EN_LIMIT, RXD_TOO_LONG, 0, RX_SOURCE, LINE_LONG);
    c.pos = c.copy = 0;
    c.counter = 1;
    c.chosen = -1;
    c.line_end = line_end;
    c.block_checked = 0;
    c.mark_bytes = c.mark_chars = 0;
    if (c.replace && !c.out) c.out = rbuf_new();
    if (c.replace) c.out->length = 0;
    for (int b = 0; b < n; b++) {
        RegexPattern *p = &c.pattern[b];
        p->start = -1;
        p->end = 0;
        p->empty_pos = -1;
    }
    run_block(false);
}

void rx_resume_block() {
    RegexCall &c = rx_call;
    c.block_checked = 0;
    c.mark_bytes = c.mark_chars = 0;
    run_block(true);
}

// Function token blocks: building a defined function (or a one-text dfn) from its tokenised
// lines, the line table and its queries, moving a token stream's links (tokens_relocate), and
// the step-skip rule of the tracer.
//
// Plan: lines_build_function copies every TokenLine after a 24-byte start and the line table,
// re-bases each line's chain of control records onto the block and joins the chains in text
// order, then links them (control_links.cpp). The header's optional parts ({left} and {result}) lose
// their brace records there: the bytes 108 and 109 mark them, and the header line's records
// join no chain. Offsets are 16-bit: a block of 65536 bytes or more is refused.
//
// Routines: lines_build_function (token block, header block or dfn record), tok_length_back,
// tokens_relocate (and tokens_relocate_within for streams from outside), the line table,
// step_skip_lines.
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/tokens/tokcheck.h"
#include "memory/pockutil.h"
#include "names/external/host.h"
#include "names/functions/locals.h"
#include "names/ns.h"

Word fn_duplicate_label_line;
int step_skip_mode;

const Word FN_BLOCK_LIMIT = 65536;

int tok_length_back(const uint8_t *c) {
    int t = c[0];
    if (t >= TOKEN_FIRST_NAME) return 1;
    switch (t) {
    case TK_ESCAPE: {
        int letter = c[-3];
        return letter == TOKEN_ESC_CONST || letter == TOKEN_ESC_CONST_STRAND ||
                       letter == TOKEN_ESC_BLANKS
                   ? 5
                   : 4;
    }
    case TK_COMMENT: case TK_DECL_TEXT: case TK_IDIOM: case TK_NS_DOT: case TK_DOTTED_END:
    case TK_BAD: case TK_DIAMOND:
        return 3;
    case 25: case TK_LAMP: return 2 + c[-1];
    case TK_SYS_FN: case TK_SYS_VAR: case TK_SYS_NILADIC: case TK_SYS_OP: case TK_SELF:
    case TK_CONST: case TK_CONST_STRAND: case TK_BLANKS:
        return 2;
    case TK_CONTROL: return c[-1] == CTL_DFN_LINE_END ? TOKEN_DFN_LINE_END_BYTES : TOKEN_CONTROL_BYTES;
    default: return 1;
    }
}

// Adds d to a 16-bit link (high byte first) at p, unless the link is 0 (none).
static void relocate_link(uint8_t *p, int d) {
    int link = p[0] << 8 | p[1];
    if (!link) return;
    link += d;
    p[0] = (uint8_t)(link >> 8);
    p[1] = (uint8_t)link;
}

void tokens_relocate(uint8_t *start, uint8_t *last, int displacement, int prefix) {
    tokens_relocate_within(start, last, displacement, prefix);
}

bool tokens_relocate_within(uint8_t *start, uint8_t *last, int displacement, int prefix) {
    for (uint8_t *c = last; c >= start;) {
        int len = tok_length_back(c);
        if (c[0] == TK_LINE_START) len += prefix;
        if (c - start < len - 1) return false;
        if (c[0] == TK_CONTROL) {
            relocate_link(c - 3, displacement);
            if (c[-1] == CTL_DFN_LINE_END) relocate_link(c - 6, displacement);
        }
        c -= len;
    }
    return true;
}

void fn_set_line_entry(Word *body, Word line, uint32_t entry) {
    memcpy(reinterpret_cast<uint8_t *>(body) + FN_BODY_TABLE_BYTE + 4 * line, &entry, 4);
}

Word fn_line_of_offset(const Word *body, Word offset) {
    Word lo = 0, hi = fn_line_count(body) - 1;
    while (lo < hi) {
        Word mid = (lo + hi) / 2;
        if (fn_line_end(body, mid) >= offset) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// Copies a header line, its brace records becoming the bytes 108 and 109; answers the bytes
// written.
static bool is_brace_record(const uint8_t *c) {
    return c[0] == TK_CONTROL && (c[-1] == CTL_LBRACE || c[-1] == CTL_RBRACE_DFN);
}
static Word copy_header(uint8_t *dst, const uint8_t *src, Word n) {
    Word written = n;
    for (const uint8_t *c = src + n - 1; c >= src; c -= tok_length_back(c))
        if (is_brace_record(c)) written -= TOKEN_CONTROL_BYTES - 1;
    uint8_t *out = dst + written;
    for (const uint8_t *c = src + n - 1; c >= src;) {
        int len = tok_length_back(c);
        if (is_brace_record(c)) {
            *--out = c[-1] == CTL_LBRACE ? 108 : 109;
        } else {
            out -= len;
            memcpy(out, c - len + 1, (size_t)len);
        }
        c -= len;
    }
    return written;
}

// The dfn record around the token block in body (counted by the caller's root).
static Word *dfn_record(LocalRoot *body, int first, int last) {
    Word *d = ws_alloc_words(DFN_WORDS);
    memset(d + 3, 0, (DFN_WORDS - 3) * 8);
    d[1] = 1;
    d[2] = DFN_TYPE;
    d[DFN_COUNT] = DFN_COUNT_WORD;
    ws_add_ref(body->value);
    d[DFN_LINE] = body->value;
    ws_add_ref(reg_ctx.local_names);
    d[DFN_NAMES] = reg_ctx.local_names;
    const uint8_t *buf = reinterpret_cast<const uint8_t *>(ws_ptr(body->value));
    d[DFN_BODY_START] = ctrl_link(buf, first);
    d[DFN_FIX_TIME] = (Word)time(nullptr);
    int code = buf[last];
    d[DFN_FLAGS] = code == CTL_RBRACE_MONADIC_OP ? DFN_KIND_MONADIC_OP
                   : code == CTL_RBRACE_DYADIC_OP ? DFN_KIND_DYADIC_OP
                                                  : DFN_KIND_FN;
    d[DFN_FLAGS] |= DFNF_EXPORTED;
    return d;
}

Word *lines_build_function(int prefix) {
    fn_duplicate_label_line = 0;
    Word *lines = ws_ptr(reg_ctx.scratch);
    Word n = ws_array_count(lines);
    if (n < 1 || n > FN_MAX_LINES) return nullptr;
    FnHeaderInfo info;
    fn_header_parse(&info, ws_ptr(ws_array_data(lines)[0]));
    // A dfn whose text is also an idiom's phrase ({⍵}) is fixed as the dfn it is.
    if (!info.descriptor || ((info.descriptor & FCW_IDIOM_MARK) && !(info.descriptor & FCW_DFN)))
        return nullptr;
    locals_trim_pop();
    bool dfn = info.descriptor & FCW_DFN;
    Word optional = dfn ? 0 : ((info.descriptor & FCW_LEFT_OPTIONAL) ? 8 : 0) +
                              ((info.descriptor & FCW_SHY) ? 8 : 0);
    Word size = FN_BODY_TABLE_BYTE + 4 * n + (prefix ? n : 0) - optional;
    for (Word i = 0; i < n; i++) size += tok_byte_count(ws_ptr(ws_array_data(lines)[i]));
    if (size >= FN_BLOCK_LIMIT) return nullptr;

    LocalRoot body;
    Word words = (size + 7) / 8;
    Word *b = ws_alloc_words(words);
    b[words - 1] = 0;
    b[1] = 1;
    b[2] = BK_RAW | n << 4 | (prefix ? FNB_PREFIX : 0);
    roots_link(&body, ws_word(b));
    uint8_t *buf = fn_body_bytes(b);
    lines = ws_ptr(reg_ctx.scratch);
    static uint64_t labels[4096 / 64];
    memset(labels, 0, sizeof labels);
    Word pos = FN_BODY_TABLE_BYTE + 4 * n;
    int head = 0;  // the newest record of the joined chain
    for (Word i = 0; i < n; i++) {
        Word *line = ws_ptr(ws_array_data(lines)[i]);
        const TokenLineHeader *h = tok_header(line);
        const uint8_t *src = tok_bytes(line);
        Word count = tok_byte_count(line);
        if (prefix) buf[pos++] = 0;
        Word start = pos;
        Word len = i == 0 && optional ? copy_header(buf + pos, src, count) : count;
        if (!(i == 0 && optional)) memcpy(buf + pos, src, (size_t)count);
        pos += len;
        uint32_t entry = (uint32_t)(pos - 1) << 16;
        if (i > 0 && h->label >= 0) {
            int item = h->label;
            if (labels[item / 64] >> (item % 64) & 1) {
                if (!fn_duplicate_label_line) fn_duplicate_label_line = i;
            }
            labels[item / 64] |= (uint64_t)1 << (item % 64);
            entry |= (uint32_t)fn_label_code(item) << 4;
        }
        fn_set_line_entry(b, i, entry);
        if (i == 0 && !dfn) continue;  // a header's brace records belong to no structure
        // Re-base the line's chain (each record links the one before it) onto the block.
        int line_head = 0;
        for (int q = h->last_control; q;) {
            int at = (int)(q - TOKEN_LINE_START_OFFSET + start);
            int link = tok_u16_hilo(reinterpret_cast<const uint8_t *>(line) + q - 2);
            ctrl_set_link(buf, at, link ? (int)(link - TOKEN_LINE_START_OFFSET + start) : head);
            if (!line_head) line_head = at;
            q = link;
        }
        if (line_head) head = line_head;
    }
    // A line ending inside braces carries the end of the following line.
    for (Word i = n - 2; i >= 0; i--) {
        Word e = fn_line_end(b, i);
        if (buf[e] == TK_DIAMOND) e -= 3;
        if (buf[e] == TK_CONTROL && buf[e - 1] == CTL_DFN_LINE_END) {
            Word next = fn_line_end(b, i + 1);
            buf[e - 6] = (uint8_t)(next >> 8);
            buf[e - 5] = (uint8_t)next;
        }
    }
    uint32_t e0 = fn_line_entry(b, 0);
    fn_set_line_entry(b, 0, (e0 & ~0xFFF0u) | (uint32_t)fn_label_code((int)info.name - 112) << 4);
    int first = link_chain_reverse(buf, head);
    if (first) ctrl_link_top(buf, first, 0);

    Word *result;
    if (dfn) {
        // One text that is one brace pair: the last record closes the first.
        result = nullptr;
        buf = fn_body_bytes(ws_ptr(body.value));
        if (head && buf[head] >= CTL_RBRACE_DFN && buf[head] <= CTL_RBRACE_DYADIC_OP &&
            ctrl_link(buf, head) == first)
            result = dfn_record(&body, first, head);
    } else {
        LocalRoot user;
        roots_link(&user, ws_word(user_name_vector()));
        Word *f = ws_alloc_words(FN_HEADER_WORDS);
        memset(f + 3, 0, (FN_HEADER_WORDS - 3) * 8);
        f[1] = 1;
        f[2] = BK_FNBODY | (Word)(info.descriptor & 0x1FFD) << 4 | FNT_BIT21 |
               (Word)1 << FNT_EXPORT_SHIFT | FNT_ATTR_SLOT | FNT_LEVEL4;
        ws_add_ref(reg_ctx.local_names);
        f[FNH_NAMES] = reg_ctx.local_names;
        f[FNH_BODY] = body.value;
        body.value = 0;
        f[FNH_SPACE] = root_slot(RT_CURRENT_SPACE);
        ws_add_ref(f[FNH_SPACE]);
        f[FNH_USER] = user.value;
        roots_unlink(&user);
        f[FNH_FIX_TIME] = (Word)time(nullptr);
        LocalRoot hold;
        roots_link(&hold, ws_word(f));
        Word *t = locals_template_make(f);
        ws_ptr(hold.value)[FNH_TEMPLATE] = ws_word(t);
        roots_unlink(&hold);
        result = ws_ptr(hold.value);
    }
    slot_release(&body.value);
    roots_unlink(&body);
    return result;
}

// Whether line a holds nothing but its 103 byte (empty) or a comment (comment).
static bool line_is(const Word *body, Word a, bool empty, bool comment) {
    const uint8_t *buf = reinterpret_cast<const uint8_t *>(body);
    Word e = fn_line_end(body, a);
    if (empty && buf[e] == TK_LINE_START) return true;
    if (!comment || buf[e] != TK_COMMENT) return false;
    e -= 3;
    if (buf[e] == TK_BLANKS || (buf[e] == TK_ESCAPE && buf[e - 3] == TOKEN_ESC_BLANKS))
        e -= tok_length_back(buf + e);
    return buf[e] == TK_LINE_START;
}

int step_skip_lines() {
    Word *f = defn_frame();
    if (!f || !step_skip_mode) return 0;
    Word *body = ws_ptr(ws_ptr(f[FNW_FUNCTION])[FNH_BODY]);
    Word n = fn_line_count(body), a = f[FNW_LINE_NO], start = a;
    while (a > 1 && a + 1 < n - 1 && !(fn_line_entry(body, a) & LINE_SETTINGS) &&
           line_is(body, a, step_skip_mode & 1, step_skip_mode & 2))
        a++;
    f[FNW_LINE_NO] = a;
    return a != start;
}

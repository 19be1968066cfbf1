// The structural check of token streams that came from outside (transfers), made before a
// received function or dfn can run: the evaluator reads tokens without bounds checks, so every
// operand it will take from a token must be sound first.
//
// Plan: each line is walked from its last byte back to its 103 byte with the token lengths the
// evaluator uses (tok_length_back); the walk must land exactly on the line's start. On the way:
// a name token's index names a symbol of the name list, a constant's, a comment's and a
// declarative text's an interned node (a constant holder); escapes are only the name, constant
// and blank forms (the backward skip is never written by the scanner); system names exist in
// their class; system operators are those the dispatcher runs; the backward jumps of idioms,
// dotted names and statement separators land on a token's last byte of the same line. Control
// records are noted where
// their code byte lies, and once every line is walked each record's link must be 0 or the code
// byte of another record; a dfn line end's second link names a byte of the block. A record
// may begin on the 103 byte (the opening brace of a dfn's own block, core/dfndetach.cpp).
//
// Not checked: what the tokens mean (a token out of place is a SYNTAX ERROR when it runs).
#include <cstring>
#include <vector>

#include "core/tokens/tokcheck.h"

#include "core/defn.h"
#include "core/tokens/tokens.h"
#include "memory/intern.h"
#include "names/symtab.h"
#include "sysfns/sysnames.h"

namespace {

const int CTL_CODE_LAST = 67;
const int SYSOP_FIRST_RUN = 9, SYSOP_LAST_RUN = 12;  // 249-252: the others are system errors

struct TokCheck {
    const uint8_t *buf;
    Word bytes;
    const Word *names;  // the pointer list
    Word count;
    std::vector<uint8_t> control;  // 1 where a control record's code byte lies
    std::vector<uint8_t> ends;     // 1 where a token's last byte lies
    std::vector<Word> links;       // links to check once every line is walked
    std::vector<Word> jumps;       // where the line's backward jumps land
};


// Name-list item i: a symbol entry (names) or an interned node holding an array (constants).
bool item_is(const TokCheck &k, Word i, bool node) {
    if (i < 0 || i >= k.count) return false;
    Word v = k.names[3 + i];
    if (!ws_is_block(v)) return false;
    const Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_SYMBOL || (ws_block_words(p) == 6) != node) return false;
    return !node || ws_is_block(p[INTERN_ARRAY]);
}

bool sysname_exists(int code, int cls) {
    SysNameEntry e{};
    e.code = (uint32_t)code;
    e.cls = cls;
    return sysname_lookup(&e) != 0;
}

int u16_hilo(const uint8_t *p) { return p[0] << 8 | p[1]; }

// The tokens of the line from start (its 103 byte) to end (its last byte).
bool check_line(TokCheck &k, Word start, Word end) {
    const uint8_t *b = k.buf;
    if (start < 0 || end < start || end >= k.bytes || b[start] != TK_LINE_START) return false;
    k.jumps.clear();
    k.ends[start] = 1;
    // A jump of distance d from the token ending at: to the byte d + 3 before it.
    auto jump = [&](Word at, Word d) { k.jumps.push_back(at - 3 - d); };
    Word at = end;
    while (at > start) {
        int t = b[at];
        Word room = at - start;  // bytes before this one, the 103 included
        k.ends[at] = 1;
        int len;
        if (t >= TOKEN_FIRST_NAME) {
            if (!item_is(k, t - TOKEN_FIRST_NAME, false)) return false;
            len = 1;
        } else {
            switch (t) {
            case TK_ESCAPE: {
                if (room < 4) return false;
                int letter = b[at - 3], index = u16_hilo(b + at - 2);
                if (letter == TOKEN_ESC_NAME) {
                    if (!item_is(k, index, false)) return false;
                    len = 4;
                } else if (letter == TOKEN_ESC_CONST || letter == TOKEN_ESC_CONST_STRAND) {
                    if (room < 5 || !item_is(k, index, true)) return false;
                    len = 5;
                } else if (letter == TOKEN_ESC_BLANKS) {
                    if (room < 5) return false;
                    len = 5;
                } else {
                    return false;
                }
                break;
            }
            case TK_COMMENT: case TK_DECL_TEXT: case TK_BAD:
                if (room < 3 || !item_is(k, u16_hilo(b + at - 2), true)) return false;
                len = 3;
                break;
            case TK_NS_DOT: case TK_DOTTED_END:
                if (room < 3) return false;
                jump(at, u16_hilo(b + at - 2));
                len = 3;
                break;
            case TK_DIAMOND:
                if (room < 3) return false;
                jump(at, b[at - 1] << 8 | b[at - 2]);
                len = 3;
                break;
            case TK_IDIOM:
                if (room < 3 || b[at - 1] > TOKEN_IDIOM_CODE_MAX) return false;
                jump(at, b[at - 2]);
                len = 3;
                break;
            case 25: case TK_LAMP:
                if (room < 2) return false;
                len = 2 + b[at - 1];
                break;
            case TK_SYS_FN: case TK_SYS_VAR: case TK_SYS_NILADIC:
                if (room < 2 || !sysname_exists(b[at - 1], t - TK_SYS_FN)) return false;
                len = 2;
                break;
            case TK_SYS_OP:
                if (room < 2 || b[at - 1] < SYSOP_FIRST_RUN || b[at - 1] > SYSOP_LAST_RUN) return false;
                len = 2;
                break;
            case TK_SELF:
                if (room < 2 || b[at - 1] > TK_SELF_DEL_DEL) return false;
                len = 2;
                break;
            case TK_CONST: case TK_CONST_STRAND:
                if (room < 2 || !item_is(k, b[at - 1], true)) return false;
                len = 2;
                break;
            case TK_BLANKS:
                if (room < 2) return false;
                len = 2;
                break;
            case TK_CONTROL: {
                if (room < 4) return false;
                int code = b[at - 1];
                if (code > CTL_CODE_LAST) return false;
                k.control[at - 1] = 1;
                k.links.push_back(u16_hilo(b + at - 3));
                // A record right after the 103 may begin on it: a dfn's own block starts at
                // its opening brace, whose leading byte became the line start.
                len = room == 4 ? 4 : TOKEN_CONTROL_BYTES;
                if (code == CTL_DFN_LINE_END) {
                    if (room < TOKEN_DFN_LINE_END_BYTES || u16_hilo(b + at - 6) >= k.bytes) return false;
                    len = TOKEN_DFN_LINE_END_BYTES;
                }
                break;
            }
            case 0: case 1: case TK_LINE_START: case 70: case 80: case 88: case 90:
                return false;
            default:
                if (t > TK_CONTROL) return false;
                len = 1;
            }
        }
        if (len > room) return false;
        at -= len;
    }
    for (Word j : k.jumps)
        if (j < start || !k.ends[j]) return false;
    return true;
}

bool links_ok(const TokCheck &k) {
    for (Word l : k.links)
        if (l != 0 && (l >= k.bytes || !k.control[l])) return false;
    return true;
}

// 0, or the code byte of a control record.
bool control_ok(const TokCheck &k, Word at) { return at == 0 || (at > 0 && at < k.bytes && k.control[at]); }

TokCheck check_of(const Word *block, Word bytes, const Word *names) {
    TokCheck k{reinterpret_cast<const uint8_t *>(block), bytes, names, (names[2] >> 4) & 0xFFF, {}, {}, {}, {}};
    k.control.assign((size_t)bytes, 0);
    k.ends.assign((size_t)bytes, 0);
    return k;
}

// A line's label field: 0, or a code whose name-list item is a symbol.
bool label_ok(const TokCheck &k, uint32_t entry) {
    int code = (int)((entry >> 4) & 0xFFF);
    return code == 0 || item_is(k, fn_label_item(code), false);
}

}  // namespace

bool tok_line_table_ok(const Word *body, Word words) {
    Word lines = fn_line_count(body);
    Word bytes = words * 8, table_end = FN_BODY_TABLE_BYTE + 4 * lines;
    if (table_end > bytes) return false;
    Word last = table_end - 1;
    for (Word i = 0; i < lines; i++) {
        Word end = fn_line_end(body, i);
        if (end < last || end >= bytes) return false;
        last = end;
    }
    return true;
}

bool tok_check_body(const Word *body, const Word *names, Word control_at) {
    Word words = ws_block_words(body), lines = fn_line_count(body);
    if (lines == 0 || !tok_line_table_ok(body, words)) return false;
    TokCheck k = check_of(body, words * 8, names);
    Word prefix = (body[2] & FNB_PREFIX) ? 1 : 0;
    Word start = FN_BODY_TABLE_BYTE + 4 * lines;
    for (Word i = 0; i < lines; i++) {
        Word end = fn_line_end(body, i);
        if (!label_ok(k, fn_line_entry(body, i)) || !check_line(k, start + prefix, end)) return false;
        start = end + 1;
    }
    return links_ok(k) && control_ok(k, control_at);
}

bool tok_check_line(const Word *line, const Word *names, Word control_at) {
    if (ws_kind(line) != BK_SIMPLE || ws_elem_type(line) != ET_CHAR8 || ws_rank(line) != 1 ||
        ws_array_count(line) <= TOKEN_HEADER_BYTES)
        return false;
    Word bytes = TOKEN_VECTOR_BLOCK_BYTES + ws_array_count(line);
    TokCheck k = check_of(line, bytes, names);
    TokenLineHeader h;
    memcpy(&h, ws_array_data(const_cast<Word *>(line)), sizeof h);
    if (h.label < -1 || (h.label >= 0 && !item_is(k, h.label, false))) return false;
    if (!check_line(k, TOKEN_LINE_START_OFFSET, bytes - 1)) return false;
    if (!control_ok(k, h.last_control)) return false;
    return links_ok(k) && control_ok(k, control_at);
}

// Reference-path extraction from a line, over the editor's lexical scanner.
//
// Plan: one pass over the tokens up to the caret builds the path in a buffer of 2048
// characters. Names, "#" and "." are copied; blanks, strings and other glyphs reset the path.
// An opening bracket is matched with its closer first (a mismatch gives false): a parenthesis
// or brace right after a "." whose closer is followed by "." is kept with its contents;
// anything else bracketed resets the path and is skipped. A second step drops what a "#."
// after the start makes irrelevant (the path restarts at the root) and a trailing ".".
#include "memory/refpath.h"

#include <cstring>

#include "editor/lexer.h"

// The path's view of a token: a name (system names too), ".", "#", an opening or closing
// bracket, blanks, a string, or another glyph.
enum RefTokenKind { RTK_NAME, RTK_DOT, RTK_ROOT, RTK_OPEN, RTK_CLOSE, RTK_BLANKS, RTK_STRING, RTK_GLYPH };
struct RefToken {
    int kind;
    size_t start, length;
};

static bool is_open(char32_t c) { return c == U'(' || c == U'[' || c == U'{'; }
static bool is_close(char32_t c) { return c == U')' || c == U']' || c == U'}'; }
static char32_t closer_of(char32_t c) { return c == U'(' ? U')' : c == U'[' ? U']' : U'}'; }

static int refpath_kind(int kind, char32_t first, int64_t length) {
    switch (kind) {
    case LK_NAME: case LK_LABEL: case LK_SYS_NILADIC: case LK_SYS_FN: case LK_SYS_VAR:
    case LK_SYS_UNKNOWN: case LK_SYS_OP:
        return RTK_NAME;
    case LK_ROOT: return RTK_ROOT;
    case LK_BLANKS: return RTK_BLANKS;
    case LK_STRING: case LK_OPEN_STRING: return RTK_STRING;
    default: break;
    }
    if (length != 1) return RTK_GLYPH;
    if (first == U'.') return RTK_DOT;  // a glyph, or the illegal dot that ends a line
    if (is_open(first)) return RTK_OPEN;
    if (is_close(first)) return RTK_CLOSE;
    return RTK_GLYPH;
}

namespace {

struct TokenList {
    RefToken tokens[REF_LINE_MAX];
    size_t count;
};

LexState refpath_collect(int kind, int64_t length, const LexState &before, const LexState &after) {
    if (kind == LK_IDIOM) return after;
    TokenList *l = static_cast<TokenList *>(before.user);
    char32_t first = before.text[before.position];
    l->tokens[l->count++] = {refpath_kind(kind, first, length), (size_t)before.position, (size_t)length};
    return after;
}

}  // namespace

bool ref_path_extract(Word *slot, size_t caret) {
    Word *line = ws_ptr(*slot);
    if (ws_kind(line) != BK_SIMPLE || ws_elem_type(line) != ET_CHAR32 || ws_rank(line) != 1) return false;
    size_t length = (size_t)ws_array_count(line);
    if (length > REF_LINE_MAX) return false;
    const char32_t *text = reinterpret_cast<const char32_t *>(ws_array_data(line));
    size_t end = caret < length ? caret : length;
    static TokenList list;
    list.count = 0;
    LexState scan = lex_state_new(text, (int64_t)end, &list);
    scan.flags |= LEX_BRACES_GLYPHS;
    tok_for_each(scan, refpath_collect);
    static char32_t path[REF_LINE_MAX + 1];
    size_t at = 0;
    const RefToken *k = list.tokens;
    for (size_t i = 0; i < list.count; i++) {
        switch (k[i].kind) {
        case RTK_NAME: case RTK_DOT: case RTK_ROOT:
            memcpy(path + at, text + k[i].start, k[i].length * sizeof(char32_t));
            at += k[i].length;
            break;
        case RTK_CLOSE:
            return false;  // a closer without its opener
        case RTK_OPEN: {
            // The matching closer, brackets nested inside checked on the way.
            char32_t stack[REF_LINE_MAX];
            size_t depth = 0, j = i;
            for (; j < list.count; j++) {
                char32_t c = text[k[j].start];
                if (k[j].kind == RTK_OPEN) stack[depth++] = closer_of(c);
                else if (k[j].kind == RTK_CLOSE && (depth == 0 || stack[--depth] != c)) return false;
                if (k[j].kind == RTK_CLOSE && depth == 0) break;
            }
            bool after_dot = at > 0 && path[at - 1] == U'.';
            if (j == list.count) {  // not closed before the caret
                if (!after_dot) at = 0;
                i = list.count;
                break;
            }
            bool keep = after_dot && text[k[i].start] != U'[' && j + 1 < list.count &&
                        k[j + 1].kind == RTK_DOT;
            if (keep) {
                size_t from = k[i].start, to = k[j].start + 1;
                memcpy(path + at, text + from, (to - from) * sizeof(char32_t));
                at += to - from;
            } else {
                at = 0;
            }
            i = j;
            break;
        }
        default:
            at = 0;  // a blank, a string or a glyph ends any reference before it
        }
    }
    // A "#." after the start restarts the path at the root; a trailing "." is no path.
    size_t first = 0;
    for (size_t p = 1; p + 1 < at; p++)
        if (path[p] == U'#' && path[p + 1] == U'.' && path[p - 1] == U'.') first = p;
    if (at > first && path[at - 1] == U'.') at--;
    size_t n = at - first;
    if (n == 0) return false;
    size_t lead = 0;
    while (lead < length && (text[lead] == U' ' || text[lead] == U'\t')) lead++;
    if (n >= length - lead) return false;
    char32_t *out = reinterpret_cast<char32_t *>(ws_array_data(line));
    memmove(out, path + first, n * sizeof(char32_t));
    vector_truncate(line, (Word)n);
    return true;
}

// The tokens of a one-statement dfn body, read from its end, as the operand recognisers of
// the key and stencil operators see them.
#include "operators/operand_tokens.h"

#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"

int dfn_body_tokens(const Word *d, OperandToken *t, int max) {
    if ((d[DFN_FLAGS] & DFNF_KIND) != DFN_KIND_FN || !pi_is_block(d[DFN_LINE])) return -1;
    Word *line = ws_ptr(d[DFN_LINE]);
    Word at = d[DFN_BODY_START];
    const uint8_t *base = reinterpret_cast<const uint8_t *>(line);
    if (at < 5 || at + 1 >= ws_block_words(line) * 8) return -1;
    const uint8_t *c = tok_at_offset(line, at);
    if (*c != CTL_RBRACE_DFN || c[1] != TK_CONTROL) return -1;
    int m = 0;
    for (const uint8_t *p = c - TOKEN_CONTROL_BYTES + 1; p > base;) {
        uint8_t b = *p;
        OperandToken k{b, 0};
        if (b == TK_CONTROL) return p[-1] == CTL_LBRACE ? m : -1;
        if (b == TK_BLANKS) {
            p -= 2;
            continue;
        }
        if (b == TK_IDIOM) {  // a mark over the tokens before it, which stay
            p -= 3;
            continue;
        }
        if (b == TK_ESCAPE) {
            uint8_t letter = p[-3];
            int index = p[-2] << 8 | p[-1];
            p -= TOKEN_ESCAPE_BYTES;
            if (letter == TOKEN_ESC_BLANKS) continue;
            if (letter == TOKEN_ESC_NAME) {
                k = OperandToken{OT_NAME, index};
            } else if (letter == TOKEN_ESC_CONST || letter == TOKEN_ESC_CONST_STRAND) {
                k = OperandToken{OT_CONST, index};
                p -= 1;  // the short index in front of the letter
            } else {
                return -1;
            }
        } else if (b == TK_SELF) {
            if (p[-1] != TK_SELF_ALPHA && p[-1] != TK_SELF_OMEGA) return -1;
            k.code = p[-1] == TK_SELF_ALPHA ? OT_ALPHA : OT_OMEGA;
            p -= 2;
        } else if (b == TK_CONST || b == TK_CONST_STRAND) {
            k = OperandToken{OT_CONST, p[-1]};
            p -= 2;
        } else if (b >= TOKEN_FIRST_NAME) {
            k = OperandToken{OT_NAME, b - TOKEN_FIRST_NAME};
            p -= 1;
        } else if (b >= 2 && b < TOKEN_CODES && b != TK_COMMENT && b != TK_DECL_TEXT && b != TK_IDIOM &&
                   b != TK_NS_DOT && b != TK_DOTTED_END && b != TK_SYS_FN && b != TK_SYS_VAR &&
                   b != TK_SYS_NILADIC && b != TK_SYS_OP && b != TK_BAD && b != TK_DIAMOND &&
                   b != TK_LINE_START) {
            p -= 1;
        } else {
            return -1;
        }
        if (m == max) return -1;
        t[m++] = k;
    }
    return -1;
}

// The function-code map of compiled code and the system functions it may call.
//
// The map is bc_function_code.
#include "bytecode/bc.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "names/symtab.h"

uint32_t bc_function_code(int small) {
    if (small < 0 || small >= 512) return 0;
    if (small < 112)
        return small == 77 || small == 78 || small == 88 || small == 90 || small == 107 ||
                       small == 110
                   ? 0
                   : (uint32_t)small;
    if (small < BC_SMALL_IDIOM) return 0;       // name-list entries are operands, not codes
    if (small < BC_SMALL_SYSFN) return (uint32_t)small;
    if (small < BC_SMALL_SYSOP) return (uint32_t)(607 - small);
    return (uint32_t)(small - 256);
}

int bc_value_kind(Word v) {
    switch (value_name_class(v)) {
    case NC_VARIABLE: case NC_NAMESPACE: return BCK_SYM_ARRAY;
    case NC_FUNCTION: case NC_OPERATOR: {
        // A dfn operator's value is a dfn record, which names no operator class of its own:
        // its class word tells.
        uint32_t cw = fn_class_word(v);
        if (cw & FCW_LEFT_OPERAND) return (cw & FCW_RIGHT_OPERAND) ? BCK_SYM_DYOP : BCK_SYM_MONOP;
        if (pi_kind(v) == BK_FNBODY && !(cw & (FCW_RIGHT | FCW_DFN))) return BCK_SYM_NILADIC;
        return BCK_SYM_FN;
    }
    default: return 0;
    }
}

bool bc_sysfn_supported(int c) {
    static const uint8_t ranges[][2] = {
        {24, 34}, {36, 44}, {47, 58}, {74, 91}, {94, 94}, {103, 103}, {107, 107},
        {113, 113}, {117, 119}, {121, 122}, {126, 127},
    };
    for (const auto &r : ranges)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}

void bc_symbol_name(const Word *s, char16_t *buf, size_t cap) {
    buf[0] = 0;
    if (!s || ws_kind(s) != BK_SYMBOL || ws_block_words(s) <= 6) return;
    int at = (s[2] & SYMF_OWNED) ? 7 : 6;
    size_t n = 0;
    if (s[2] & SYMF_WIDE) {
        const char16_t *t = reinterpret_cast<const char16_t *>(s + at);
        while (t[n] && n + 1 < cap) buf[n] = t[n], n++;
    } else {
        const uint8_t *t = reinterpret_cast<const uint8_t *>(s + at);
        while (t[n] && n + 1 < cap) buf[n] = t[n], n++;
    }
    buf[n] = 0;
}

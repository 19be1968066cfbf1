// Hashed arrays: I-beam 1500 makes, inspects and unwraps them. The set primitives attach and
// reuse the table (sets/setup.cpp); the evaluator decides where the wrapper stays unopened.
#include "search/hashedarray.h"

#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

static const char HASHEDARRAY_SOURCE[] = "hashedarray";

bool hashedarray_is(Word v) {
    return pi_kind(v) == BK_INDIRECT && (ws_ptr(v)[2] & 0xFFF0) == (Word)HASHED_SUBTYPE << 4;
}

void hashedarray_ibeam() {
    int32_t option = pi_is_block(Larg()) ? pk_item_as_int(ws_ptr(Larg()), 0, 0) : 0;
    Word r = Rarg();
    bool hashed = hashedarray_is(r);
    reg_ctx.regs[REG_RARG].acc = nullptr;
    switch (option) {
    case 0:
        if (!hashed) {
            Word *h = ws_alloc_words(HA_WORDS);
            h[1] = 1;
            h[2] = BK_INDIRECT | (Word)HASHED_SUBTYPE << 4;
            h[HA_ARRAY] = Rarg();  // Rarg's reference moves into the wrapper
            h[HA_TABLE] = 0;
            h[HA_TABLE_KIND] = 0;
            Rarg() = 0;
            Rslt() = ws_word(h);
        } else {
            Rslt() = r;
            Rarg() = 0;
        }
        return;
    case 1:
        Rslt() = ws_word(pk_int_scalar(!hashed ? 0 : ws_ptr(r)[HA_TABLE] ? 2 : 1));
        return;
    case 2:
        Rslt() = hashed ? ws_ptr(r)[HA_ARRAY] : r;
        ws_add_ref(Rslt());
        return;
    default:
        err_raise(EN_DOMAIN, 41, 0, HASHEDARRAY_SOURCE, HASHEDARRAY_LINE_OPTION);
    }
}

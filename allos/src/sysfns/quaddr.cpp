// ⎕DR monadic: the code of the argument's element type after demotion in place. Demoting
// first means the code names the narrowest representation of the values, so 1 2 3 reports
// int8 whichever type the array happened to be built in. Raises nothing.
#include "sysfns/quaddr.h"

#include "core/parseint.h"
#include "memory/pockutil.h"

constinit const std::array<int16_t, ET_COUNT> DrCodeTable = {
    82,    // classic character
    11,    // Boolean
    83,    // int8
    163,   // int16
    323,   // int32
    645,   // double
    326,   // pointer
    80,    // char8
    160,   // char16
    320,   // char32
    1289,  // complex
    -1,    // rational (internal)
    1287,  // decimal128
    643,   // int64
};

void quad_dr() {
    Word r = Rarg();
    int code = DR_CODE_NESTED;
    if (pi_kind(r) == BK_SIMPLE) {
        pk_squeeze(ws_ptr(r));
        code = DrCodeTable[ws_elem_type(ws_ptr(Rarg()))];
    }
    pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(code)));
}

// COM currency values as decimal scalars (see currency.h).
#include "com/currency.h"

#include <cstring>

#include "decimal/decimal.h"

Word *currency_to_decimal(Word *slot, int64_t value) {
    decQuad d, scale;
    dec_from_int64(&d, value);
    decQuadFromInt32(&scale, -4);
    // A 64-bit count has at most 19 digits: the scaling is exact.
    decQuadScaleB(&d, &d, &scale, dec_context());
    Word *z = ws_alloc_array(ET_DEC128, 0, 1);
    memcpy(ws_array_data(z), &d, sizeof d);
    *slot = ws_word(z);
    return z;
}

// Array helpers over the allocator.
#include "err.h"
#include "ws.h"

Word *pk_alloc_matrix(int type, Word rows, Word columns) {
    Word count;
    if (rows < 0 || columns < 0 || __builtin_mul_overflow(rows, columns, &count))
        err_raise(EN_LIMIT, 0, 0, "pockutil", 330);
    Word *p = ws_alloc_array(type, 2, count);
    p[3] = rows;
    p[4] = columns;
    return p;
}

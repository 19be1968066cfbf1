// The row driver of the blank-handling idioms and its row routine without trailing blanks.
//
// Plan: the driver checks the argument, makes the nested result (its items zero, the result
// held by a local root) and hands it to the row routine; the routine reads the rows at the
// argument's own width (one copy per width: classic and 8-bit characters as bytes, 16- and
// 32-bit characters as they are) from the last to the first, and each new vector keeps the
// argument's element type. A row of blanks gives the shared empty character vector.
#include "bytecode/blank_rows.h"

#include <cstring>

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "structural/struct.h"

static Word blank_rows_empty_chars() { return ws_word(pk_vector_from_str8(nullptr)); }

void idiom_char_rows(IdiomRowFn routine, void (*fallback)()) {
    Word r = Rarg();
    if ((uint64_t)r < SMALL_CODE_LIMIT || ws_kind(ws_ptr(r)) != BK_SIMPLE ||
        !(ElementTypeInfoTable[ws_elem_type(ws_ptr(r))].flags & ETF_CHAR)) {
        fallback();
        return;
    }
    if (ws_rank(ws_ptr(r)) == 0) {
        prim_ravel();
        pi_reg_move(REG_RSLT, REG_RARG);
    }
    Word *a = ws_ptr(Rarg());
    int rank = ws_rank(a) - 1;
    Word length = a[3 + rank];
    Word rows = 1;
    for (int k = 0; k < rank; k++) rows *= a[3 + k];
    LocalRoot res;
    Word *z = ws_alloc_array(ET_POINTER, rank, rows > 0 ? rows : 1);
    a = ws_ptr(Rarg());
    for (int k = 0; k < rank; k++) z[3 + k] = a[3 + k];
    roots_link(&res, ws_word(z));
    if (rows == 0) ws_array_data(z)[0] = blank_rows_empty_chars();  // the prototype
    else routine(rank, rows, length, &res.value);
    pi_reg_set(REG_RSLT, res.value);
    roots_unlink(&res);
}

template <typename C>
static void rows_trimmed(Word rows, Word length, Word *result, int type) {
    for (Word i = rows; i-- > 0;) {
        const C *row = reinterpret_cast<const C *>(ws_array_data(ws_ptr(Rarg()))) + i * length;
        Word n = length;
        while (n > 0 && row[n - 1] == ' ') n--;
        Word v;
        if (n == 0) {
            v = blank_rows_empty_chars();
        } else {
            Word *s = ws_alloc_array(type, 1, n);
            row = reinterpret_cast<const C *>(ws_array_data(ws_ptr(Rarg()))) + i * length;
            memcpy(ws_array_data(s), row, n * sizeof(C));
            v = ws_word(s);
        }
        ws_array_data(ws_ptr(*result))[i] = v;
    }
}

void idiom_rows_trimmed(int, Word rows, Word length, Word *result) {
    int type = ws_elem_type(ws_ptr(Rarg()));
    switch (ElementTypeInfoTable[type].size) {
    case 4: rows_trimmed<char32_t>(rows, length, result, type); break;
    case 2: rows_trimmed<char16_t>(rows, length, result, type); break;
    default: rows_trimmed<uint8_t>(rows, length, result, type); break;
    }
}

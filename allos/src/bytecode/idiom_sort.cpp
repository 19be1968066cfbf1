// Sorting, row search and transpose-of-vectors idioms: {⍵[⍋⍵]} {⍵[⍒⍵]} {⍵[⍋⍵;]} {⍵[⍒⍵;]},
// {(↓⍺)⍳↓⍵}, ↓⍉↑ and ↓⍉⊃.
//
// Plan:
//  - The sorts of a simple array take the sorted values directly (sort_values) when some axis
//    is 0, for byte cells and Boolean vectors or whole-byte Boolean rows, and for 2-, 4- and
//    8-byte cells from 37000, 11000 and 19000 major cells on; below those sizes, for other cell
//    widths (and when the direct sort declines) the argument is graded and indexed, as is a
//    nested one. A simple argument of the other rank is RANK ERROR.
//  - The row search answers at once when the rows cannot match (no rows on the left, rows of
//    another length, a scalar on the right); simple rows of one length are found by index-of
//    on major cells (X⍳Y, the cell hash search); everything else runs the phrase.
//  - ↓⍉↑ of a vector of nested vectors of one common length turns it inside out directly.
#include <cstring>

#include "bytecode/idiom_eval.h"
#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "scalar/sf.h"
#include "search/grade.h"

// Whether the sorted values are made directly for the simple array p.
static bool sort_directly(Word *p) {
    int r = ws_rank(p), t = ws_elem_type(p);
    Word cells = p[3], trailing = 1;
    for (int i = 0; i < r; i++)
        if (p[3 + i] == 0) return true;
    for (int i = 1; i < r; i++) trailing *= p[3 + i];
    Word size;
    if (t == ET_BOOL) size = r == 1 || trailing % 8 == 0 ? 1 : 0;
    else size = trailing * ElementTypeInfoTable[t].size;
    return size == 1 || (size == 2 && cells >= 37000) || (size == 4 && cells >= 11000) ||
           (size == 8 && cells >= 19000);
}

int idh_sort(int check) {
    if (check) return 1;
    int n = (int)(PFUNCTION() - 256);
    int direction = n == 43 || n == 45 ? 1 : -1, rank = n <= 44 ? 1 : 2;
    Word y = Rarg();
    if (pi_kind(y) == BK_SIMPLE) {
        if (ws_rank(ws_ptr(y)) != rank) idiom_error(EN_RANK, IDL_SORT_RANK);
        sf_reg_drop(REG_LARG);
        if (sort_directly(ws_ptr(y)) && sort_values(direction)) return 0;
    }
    // Grade and index: (⊂⍋Y)⌷Y selects the major cells as Y[⍋Y] and Y[⍋Y;] do.
    sf_reg_drop(REG_LARG);
    LocalRoot held;
    ws_add_ref(Rarg());
    roots_link(&held, Rarg());
    idiom_step(direction > 0 ? TK_GRADE_UP : TK_GRADE_DOWN, 0);
    idiom_step(TK_ENCLOSE, 0);
    pi_reg_move(REG_RARG, REG_LARG);
    reg_ctx.regs[REG_RARG] = RegSlot{held.value, 0, nullptr};  // the root's reference moves
    roots_unlink(&held);
    idiom_last_step(TK_SQUAD);
    return 0;
}

// A double array of the given rank (0 or 1) and length, every item x.
static void fill_double(int rank, Word n, double x) {
    Word *z = idiom_new_array(ET_DOUBLE, rank, n);
    for (Word i = 0; i < n; i++) reinterpret_cast<double *>(ws_array_data(z))[i] = x;
    pi_reg_set(REG_RSLT, ws_word(z));
}

int idh_row_index(int check) {
    if (check) return 1;
    if (!Larg()) idiom_error(EN_VALUE, IDL_ROW_INDEX_LEFT);
    Word x = Larg(), y = Rarg();
    if (idiom_is_array(x) && idiom_is_array(y) && ws_rank(ws_ptr(x)) == 2) {
        Word *xp = ws_ptr(x), *yp = ws_ptr(y);
        int yr = ws_rank(yp);
        double missing = (double)(xp[3] + quad_io());
        if (yr == 0) {
            fill_double(0, 1, missing);
            return 0;
        }
        if (yr <= 2 && (xp[3] == 0 || xp[4] != yp[2 + yr])) {
            fill_double(yr - 1, yr == 2 ? yp[3] : 1, missing);
            return 0;
        }
        // Simple rows of one length, with columns: X⍳Y on major cells finds them.
        if (yr <= 2 && pi_kind(x) == BK_SIMPLE && pi_kind(y) == BK_SIMPLE && xp[4] > 0 &&
            (yr == 1 || yp[3] > 0)) {
            idiom_last_step(TK_IOTA);
            return 0;
        }
    }
    idiom_step(TK_DOWN_ARROW, 0);  // ↓Y, then ↓X, then the index-of
    LocalRoot right;
    roots_link(&right, reg_take(REG_RARG));
    pi_reg_move(REG_LARG, REG_RARG);
    idiom_step(TK_DOWN_ARROW, 0);
    pi_reg_move(REG_RARG, REG_LARG);
    reg_ctx.regs[REG_RARG] = RegSlot{right.value, 0, nullptr};
    roots_unlink(&right);
    idiom_last_step(TK_IOTA);
    return 0;
}

void idiom_bound_apply() { idh_row_index(0); }

int idh_transpose_vectors(int check) {
    if (check) return idiom_standard_test();
    bool up = PFUNCTION() == 256 + 19;
    bool mix = up == idiom_disclose_is_first();  // ↑ mixes where ⊃ is first, and the reverse
    Word y = Rarg();
    if (!Larg() && mix && pi_kind(y) == BK_NESTED && ws_rank(ws_ptr(y)) == 1 && ws_ptr(y)[3] > 0) {
        Word *p = ws_ptr(y);
        Word n = p[3], m = -1;
        bool fits = true;
        for (Word i = 0; i < n && fits; i++) {
            Word v = ws_array_data(p)[i];
            fits = pi_kind(v) == BK_NESTED && ws_rank(ws_ptr(v)) == 1 &&
                   (m < 0 || ws_ptr(v)[3] == m) && ws_ptr(v)[3] > 0;
            if (fits) m = ws_ptr(v)[3];
        }
        if (fits) {
            Word *z = idiom_new_array(ET_POINTER, 1, m);
            memset(ws_array_data(z), 0, (size_t)m * 8);
            pi_reg_set(REG_RSLT, ws_word(z));
            for (Word j = 0; j < m; j++) {
                Word *col = idiom_new_array(ET_POINTER, 1, n);
                const Word *items = ws_array_data(ws_ptr(Rarg()));
                for (Word i = 0; i < n; i++) {
                    Word v = ws_array_data(ws_ptr(items[i]))[j];
                    ws_add_ref(v);
                    ws_array_data(col)[i] = v;
                }
                Word *slot = ws_array_data(ws_ptr(Rslt())) + j;
                *slot = ws_word(col);
                pk_simplify(slot);
            }
            return 0;
        }
    }
    const uint8_t codes[3] = {TK_DOWN_ARROW, TK_TRANSPOSE, (uint8_t)(up ? TK_UP_ARROW : TK_DISCLOSE)};
    idiom_chain(codes, 3, 0);
    return 0;
}

// Line pragmas of a fix: each :Pragma LINE makes a line-pragma record on the FixFrame's list
// (oo_line_pragma_push), the list is kept sorted by the pragmas' values (oo_sort_line_pragmas),
// and every pragma must name the file the first one named (oo_check_pragma_file, AC584).
//
// Line-pragma record (kind 5, class 5, subtype 0x95, 10 words): word 3 the next record
// (counted), word 4 the slot count 1, word 5 the file name (a 16-bit character vector), word 6
// the pragma's line index, word 7 -1, word 8 the pragma's value, word 9 0.
#include "oo/script.h"

#include "core/parseint.h"
#include "memory/regs.h"

bool oo_check_pragma_file(Word first, Word record) {
    Word *a = ws_ptr(ws_ptr(first)[LP_FILE]), *b = ws_ptr(ws_ptr(record)[LP_FILE]);
    Word n = ws_array_count(a);
    bool same = n == ws_array_count(b);
    const char16_t *x = reinterpret_cast<const char16_t *>(ws_array_data(a));
    const char16_t *y = reinterpret_cast<const char16_t *>(ws_array_data(b));
    for (Word i = 0; same && i < n; i++) same = x[i] == y[i];
    if (!same) diag_error(584);
    return same;
}

void oo_line_pragma_push(Word index, Word value, Word p, Word length) {
    LocalRoot name;
    roots_link(&name, ws_word(ws_alloc_array(ET_CHAR16, 1, length)));
    Word n;
    const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(ws_ptr(name.value)));
    for (Word i = 0; i < length && p + i < n; i++) d[i] = (char16_t)t[p + i];
    Word *rec = frame_new(LINE_PRAGMA_SUBTYPE, 5, 1);
    rec[LP_FILE] = name.value;  // the root's count moves into the record
    roots_unlink(&name);
    rec[LP_INDEX] = index;
    rec[LP_MINUS] = (Word)-1;
    rec[LP_VALUE] = value;
    Word *ff = oo_fix_frame();
    Word head = ff[FF_PRAGMAS];
    rec[LP_NEXT] = head;  // the list's count moves into the record
    ff[FF_PRAGMAS] = ws_word(rec);
    // Every pragma names the file of the first (the last on the list).
    Word first = head;
    while (first && ws_ptr(first)[LP_NEXT]) first = ws_ptr(first)[LP_NEXT];
    if (first) oo_check_pragma_file(first, ws_word(rec));
}

void oo_sort_line_pragmas() {
    Word *ff = oo_fix_frame();
    if (!ff[FF_PRAGMAS] || !ws_ptr(ff[FF_PRAGMAS])[LP_NEXT]) return;
    // Insertion into a new chain in ascending order; the links' counts move with them.
    Word sorted = 0, rest = ff[FF_PRAGMAS];
    while (rest) {
        Word r = rest;
        rest = ws_ptr(r)[LP_NEXT];
        Word *at = &sorted;
        while (*at && (int64_t)ws_ptr(*at)[LP_VALUE] <= (int64_t)ws_ptr(r)[LP_VALUE]) at = &ws_ptr(*at)[LP_NEXT];
        ws_ptr(r)[LP_NEXT] = *at;
        *at = r;
    }
    oo_fix_frame()[FF_PRAGMAS] = sorted;
}

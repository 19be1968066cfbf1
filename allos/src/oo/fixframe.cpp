// The FixFrame of a script fix and the cursor its readers share: the current line (a char32
// copy of one item of the script's lines), the line index and the position in the line.
//
// Routines: oo_fix_frame, oo_fix_frame_push, oo_load_line, oo_skip_blanks, oo_word_length,
// oo_line_text, oo_chars32.
#include "oo/script.h"

#include "core/parseint.h"
#include "memory/regs.h"
#include "memory/unicode.h"

Word *oo_fix_frame() {
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3]))
        if (ws_kind(f) == BK_RECORD && frame_class(f) == 5 && frame_subtype(f) == FIX_FRAME_SUBTYPE) return f;
    return nullptr;
}

bool oo_fix_frame_on_top() {
    Word *f = pi_top_frame();
    return f && ws_kind(f) == BK_RECORD && frame_class(f) == 5 && frame_subtype(f) == FIX_FRAME_SUBTYPE;
}

Word *oo_fix_frame_push() { return frame_push(FIX_FRAME_SUBTYPE, FIX_FRAME_WORDS - 5, FIX_FRAME_SLOTS); }

const char32_t *oo_line_chars(Word *ff, Word *length) {
    Word line = ff ? ff[FF_LINE] : 0;
    if (!line) {
        *length = 0;
        return nullptr;
    }
    *length = ws_array_count(ws_ptr(line));
    return reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(line)));
}

void oo_release_line() {
    Word *ff = oo_fix_frame();
    if (ff) slot_release(&ff[FF_LINE]);
}

void oo_chars32(Word *slot) {
    // Marked to keep its type: the tidy before a compaction would squeeze it to 8 bits.
    chars_convert_type(slot, ET_CHAR32, 1);
    Word *a = ws_ptr(*slot);
    if (ws_elem_type(a) == ET_CHAR32) return;
    // Classic characters (and an empty array of any type) by their code points.
    Word n = ws_array_count(a);
    Word *v = ws_alloc_array(ET_CHAR32, 1, n);
    v[2] |= TF_KEEP_TYPE;
    a = ws_ptr(*slot);
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(v));
    for (Word k = 0; k < n; k++) d[k] = char_at(a, k);
    slot_release(slot);
    *slot = ws_word(v);
}

void oo_load_line(Word i) {
    Word *ff = oo_fix_frame();
    slot_release(&ff[FF_LINE]);
    ff[FF_INDEX] = i;
    ff[FF_POS] = 0;
    Word *lines = ws_ptr(ff[FF_LINES]);
    if (!lines || i < 0 || i >= ws_array_count(lines)) return;
    LocalRoot line;
    roots_link(&line, ws_array_data(lines)[i]);
    ws_add_ref(line.value);
    oo_chars32(&line.value);
    ff = oo_fix_frame();
    ff[FF_LINE] = line.value;
    roots_unlink(&line);
}

void oo_skip_blanks(bool in_quotes) {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS];
    while (p < n && (t[p] == U' ' || t[p] == U'\t')) p++;
    // A comment ends the line, unless it begins a require directive as the line's first
    // character that is not a blank.
    if (p < n && t[p] == U'⍝' && !in_quotes) {
        bool first = true;
        for (Word k = 0; k < p; k++) first &= t[k] == U' ' || t[k] == U'\t';
        bool require = first && p + 1 < n && t[p + 1] == U'!';
        if (!require) p = n;
    }
    ff[FF_POS] = p;
}

Word oo_word_length() {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS], q = p;
    while (q < n && t[q] != U' ' && t[q] != U'\'' && t[q] != U'⍝') q++;
    return q - p;
}

Word *oo_line_text(Word position, Word length) {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word a = position < n ? position : n, b = position + length < n ? position + length : n;
    while (a < b && (t[a] == U' ' || t[a] == U'\t')) a++;
    while (b > a && (t[b - 1] == U' ' || t[b - 1] == U'\t')) b--;
    // Kept as char32 where it is stored (served names, signatures), which readers take as
    // char32: left unmarked, the tidy before a compaction would squeeze it to 8 bits.
    Word *v = ws_alloc_array(ET_CHAR32, 1, b - a);
    v[2] |= TF_KEEP_TYPE;
    t = oo_line_chars(oo_fix_frame(), &n);
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(v));
    for (Word i = a; i < b; i++) d[i - a] = t[i];
    return v;
}

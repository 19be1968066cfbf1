// The overstrike table and canonical lines.
#include "session/overstrike.h"

#include <algorithm>

OverstrikeEntry OverstrikeTable[OVERSTRIKE_ENTRIES] = {
    {u'\'', u'.', u'!', 0}, {u'\'', u'⎕', u'⍞', 0}, {u':', u'⎕', u'⍠', 0}, {u'⎕', u'=', u'⌸', 0},
    {u'∘', u'¨', u'⍤', 0}, {u'_', u'⍳', u'⍸', 0}, {u'_', u'⊂', u'⊆', 0}, {u'⎕', u'⋄', u'⌺', 0},
    // _ over each capital letter: the circled capitals, filled in on the first look-up.
    {u'_', u'A', 0, 0}, {u'_', u'B', 0, 0}, {u'_', u'C', 0, 0}, {u'_', u'D', 0, 0},
    {u'_', u'E', 0, 0}, {u'_', u'F', 0, 0}, {u'_', u'G', 0, 0}, {u'_', u'H', 0, 0},
    {u'_', u'I', 0, 0}, {u'_', u'J', 0, 0}, {u'_', u'K', 0, 0}, {u'_', u'L', 0, 0},
    {u'_', u'M', 0, 0}, {u'_', u'N', 0, 0}, {u'_', u'O', 0, 0}, {u'_', u'P', 0, 0},
    {u'_', u'Q', 0, 0}, {u'_', u'R', 0, 0}, {u'_', u'S', 0, 0}, {u'_', u'T', 0, 0},
    {u'_', u'U', 0, 0}, {u'_', u'V', 0, 0}, {u'_', u'W', 0, 0}, {u'_', u'X', 0, 0},
    {u'_', u'Y', 0, 0}, {u'_', u'Z', 0, 0},
    {u'_', u'∆', u'⍙', 0}, {u'_', u'=', u'≡', 0}, {u'_', u'≠', u'≢', 0}, {u'_', u'∊', u'⍷', 0},
    {u'0', u'~', u'⍬', 0}, {u'L', u'-', u'£', 0}, {u'S', u'|', u'$', 0}, {u'∆', u'|', u'⍋', 0},
    {u'¨', u'~', u'⍨', 0}, {u'¨', u'*', u'⍣', 0}, {u'[', u'∘', u'{', 0}, {u'[', u']', u'⌷', 0},
    {u'/', u'-', u'⌿', 0}, {u'\\', u'-', u'⍀', 0}, {u'\\', u'○', u'⍉', 0}, {u'<', u'>', u'⋄', 0},
    {u'∨', u'∧', u'⋄', 0}, {u'∨', u'~', u'⍱', 0}, {u'∧', u'~', u'⍲', 0}, {u'-', u'○', u'⊖', 0},
    {u'-', u'|', u'ɫ', 0}, {u'-', u',', u'⍪', 0}, {u'-', u'(', u'⊢', 0}, {u'-', u')', u'⊣', 0},
    {u'-', u'E', u'€', 0}, {u'÷', u'⎕', u'⌹', 0}, {u'~', u'∇', u'⍫', 0}, {u'○', u'*', u'⍟', 0},
    {u'○', u'|', u'⌽', 0}, {u'∇', u'|', u'⍒', 0}, {u'∘', u'∩', u'⍝', 0}, {u'∘', u'⊥', u'⍎', 0},
    {u'∘', u'⊤', u'⍕', 0}, {u'∘', u']', u'}', 0}, {u'⊂', u'|', u'¢', 0}, {u'⊥', u'⊤', u'⌶', 0},
};

static bool table_sorted;

static void table_sort() {
    for (OverstrikeEntry &e : OverstrikeTable) {
        if (e.first == u'_' && e.second >= u'A' && e.second <= u'Z' && !e.result)
            e.result = (char16_t)(0x24B6 + (e.second - u'A'));
        e.key = (uint32_t)e.first << 16 | e.second;
    }
    std::sort(OverstrikeTable, OverstrikeTable + OVERSTRIKE_ENTRIES,
              [](const OverstrikeEntry &a, const OverstrikeEntry &b) { return a.key < b.key; });
    table_sorted = true;
}

char32_t overstrike_pair(char32_t first, char32_t second) {
    if (first > 0xFFFF || second > 0xFFFF) return 0;
    if (!table_sorted) table_sort();
    uint32_t key = (uint32_t)first << 16 | (uint32_t)second;
    int lo = 0, hi = OVERSTRIKE_ENTRIES - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        uint32_t k = OverstrikeTable[mid].key;
        if (k == key) return OverstrikeTable[mid].result;
        if (k < key) lo = mid + 1;
        else hi = mid - 1;
    }
    return 0;
}

char32_t overstrike_chars(char32_t a, char32_t b) {
    if (a == b) return a;
    if (a == U' ') return b;
    if (b == U' ') return a;
    char32_t lo = a < b ? a : b, hi = a < b ? b : a;
    char32_t r = overstrike_pair(lo, hi);
    return r ? r : overstrike_pair(hi, lo);
}

// The character at i of the text in its width; 0 ends it.
static char32_t text_char(const void *text, int type, size_t i) {
    switch (type) {
    case CANON_BYTES:
    case CANON_BYTES7: return ((const uint8_t *)text)[i];
    case CANON_UTF16: return ((const char16_t *)text)[i];
    case CANON_UTF32: return ((const char32_t *)text)[i];
    default: return 0;
    }
}

size_t canon_line(char32_t *out, const void *text, int type, size_t capacity) {
    size_t j = 0, back = 0;  // the length, and how many columns the position is behind it
    for (size_t n = 0;; n++) {
        char32_t c = text_char(text, type, n);
        if (!c) break;
        if (c == 8) {
            if (back < j) back++;
            continue;
        }
        if (c == 9) {
            size_t t = (j - back + 8) / 8 * 8;
            if (t > j) {
                for (; j < t; j++)
                    if (j < capacity) out[j] = U' ';
                back = 0;
            } else {
                back = j - t;
            }
            continue;
        }
        if (c == 10 || c == 13) c = 13;
        else if (c < 32) c = U'⌷';
        if (back == 0) {
            if (j < capacity) out[j] = c;
            j++;
            continue;
        }
        size_t at = j - back;
        if (at < capacity) {
            char32_t r = overstrike_chars(out[at], c);
            out[at] = r ? r : c;
        }
        back--;
    }
    return j;
}

// The token glyph table and the TokenLine header routines.
#include "core/tokens/tokens.h"

// Code -> display glyph, one UTF-16 unit each; 0 where a code has no glyph of its own.
const char16_t TokenGlyphTable[TOKEN_CODES] = {
    u'0', u'1', u'+', u'-', u'×', u'÷', u'⌈', u'⌊', u'*', u'⍟',             //   0..9
    u'|', u'!', u'○', 0, u'~', u'∨', u'∧', u'⍱', u'⍲', u'<',                //  10..19
    u'≤', u'=', u'≥', u'>', u'≠', u' ', 0, 0, u'.', u'@',                   //  20..29
    u'≡', u'≢', u'⍴', u',', u'⍪', u'⍳', u'↑', u'↓', u'?', u'⍒',             //  30..39
    u'⍋', u'⍉', u'⌽', u'⊖', u'∊', u'⊥', u'⊤', u'⍎', u'⍕', u'⌹',             //  40..49
    u'⊂', u'⊃', u'∪', u'∩', u'⍷', u'⌷', u'∘', u'→', u'←', u'⎕',             //  50..59
    u'⍞', u'⎕', u'⎕', u'⎕', u'/', u'⌿', u'\\', u'⍀', u'.', u'⎕',            //  60..69
    u'À', u'¨', u'⍣', u'&', u'⍨', u'⌶', 0, u'#', u'#', u'⊆',                //  70..79
    0, 0, u'⊣', u'⊢', u'⍠', u'⍤', 0, 0, 0, u'⌸',                            //  80..89
    0, u'⌺', u'⍸', u'@', u' ', 0, u'(', u')', u'[', u']',                   //  90..99
    u';', u'⍝', u'⋄', u':', 0, 0, u':', u'⍬', u'{', u'}',                   // 100..109
    u'∇', u':',                                                             // 110..111
};

// Resets a header for a new line; the continuation word comes from the caller unchanged.
void tok_header_init(TokenLineHeader *h, uint64_t continuation) {
    h->label = -1;
    h->last_control = 0;
    h->leading_blanks = 0;
    tok_set_continuation(h, continuation);
}

// Glyph of a token code; name-list bytes (112..255) have none.
char16_t tok_glyph(unsigned code) {
    return code < (unsigned)TOKEN_CODES ? TokenGlyphTable[code] : 0;
}

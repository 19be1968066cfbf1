// Widening of 4-byte words into 8-byte words, as 32-bit heaps and 32-bit transfer streams
// need: the word routine and the four in-place routines of the transfer reader.
//
// A 4-byte word in the machine's byte order is zero-extended. In the opposite order it is
// sign-extended and the 8 bytes stay in that order (the byte reversal comes later), so that
// a 32-bit −1 arrives as 0xFFFFFFFF in one order and as −1 in the other. A half-word field
// (type words) keeps its four value bytes first and zeros after, in both orders.
#include <cstring>

#include "wsimage/widen.h"
#include "xfer/xfer.h"

static bool widen_opposite(Word flags) { return (flags & XF_SWAPPED) != 0; }

void ws_widen_word(Word *destination, const void *source, Word flags) {
    uint8_t b[4], out[8];
    memcpy(b, source, 4);
    if (widen_opposite(flags)) {
        uint8_t sign = (b[0] & 0x80) ? 0xFF : 0;
        memset(out, sign, 4);
        memcpy(out + 4, b, 4);
    } else {
        memcpy(out, b, 4);
        memset(out + 4, 0, 4);
    }
    memcpy(destination, out, 8);
}

void ws_widen_one(Word *, Word *words, Word, Word flags) {
    ws_widen_word(words, words, flags);
}

// A 4-byte word as a half-word field: its bytes first, zeros after, in either order.
void ws_widen_one_half(Word *, Word *words, Word, Word) {
    uint8_t b[8] = {};
    memcpy(b, words, 4);
    memcpy(words, b, 8);
}

void ws_widen_run(Word *, Word *words, Word count, Word flags) {
    const uint8_t *src = reinterpret_cast<const uint8_t *>(words);
    for (Word i = count - 1; i >= 0; i--) ws_widen_word(words + i, src + 4 * i, flags);
}

// A widened word of the opposite order has its four value bytes last: they move first.
void ws_widen_half_field(Word *word, Word flags) {
    if (!widen_opposite(flags)) return;
    uint8_t b[8] = {};
    memcpy(b, reinterpret_cast<uint8_t *>(word) + 4, 4);
    memcpy(word, b, 8);
}

void ws_widen_run_record(Word *block, Word *words, Word count, Word flags) {
    ws_widen_run(block, words, count, flags);
    if (((block[2] >> 4) & 0xFF) == 0x14) ws_widen_half_field(block + 26, flags);
}

// Match (match_): whether two values are the same APL value, nested values compared all the way
// down without machine recursion; the handlers of dyadic ≡ and ≢.
//
// arrays_match drives arrays_match_step over the structure with a work list of MatchFrames on
// the FrameList, one per nesting level entered, so depth costs heap words, not stack, and every
// block under comparison stays a root. Errors are raised from source "match".
//
// Routines: arrays_match over MatchFrames, arrays_match_step, match_tolerance_setup,
// match_raw_equal, prim_match, prim_not_match.
#pragma once

#include <cstdint>

#include "decimal/decquad.h"
#include "memory/ws.h"
#include "search/minmax.h"  // minmax_scan, long declared here

// MatchFrame: class 5, subtype 0 (tag 0x5005), 9 words; word 4 counts its two value slots.
const int MATCH_FRAME_WORDS = 9;
enum MatchFrameWord { MFW_LEFT = 5, MFW_RIGHT = 6, MFW_INDEX = 7, MFW_END = 8 };

// Whether two values differ by their kinds alone, as arrays_match_step finds it, without a
// count taken on either (a count dropped on a space's reference runs its release check).
inline bool match_kinds_differ(Word l, Word r) {
    if (!ws_is_block(l) || !ws_is_block(r)) return false;
    int a = ws_kind(ws_ptr(l)), b = ws_kind(ws_ptr(r));
    return a != b && a != BK_INDIRECT && b != BK_INDIRECT;  // class prototypes are indirect too
}
// arrays_match past its first tests.
int arrays_match_walk(Word left, Word right);
// 1 when the two values match, else 0. Both values stay the caller's.
inline int arrays_match(Word left, Word right) {
    if (left == right) return 1;
    if (match_kinds_differ(left, right)) return 0;
    return arrays_match_walk(left, right);
}
// One level: 0 differ, 1 match, 2 both nested arrays (or function nodes) of one shape whose
// items remain to be compared. Indirect values in the slots are resolved in place first.
int arrays_match_step(Word *left_slot, Word *right_slot);
// The handlers of dyadic ≡ and ≢: the shared Boolean scalar in Rslt.
void prim_match();
void prim_not_match();
// The tolerance cells for a comparison of type (ET_DOUBLE, ET_COMPLEX or ET_DEC128) from ⎕FR,
// ⎕CT and ⎕DCT; under another ⎕FR value they keep what they held.
void match_tolerance_setup(int type);
extern double match_tol_double;
extern decQuad match_tol_dec;
// 1 when the raw data of two simple arrays of one element type and item count are identical
// (Boolean data up to its last bit).
int match_raw_equal(const Word *a, const Word *b);

enum MatchLine {
    MATCH_LINE_KIND = 82,      // NONCE ERROR: a block kind match does not know
    MATCH_LINE_INDIRECT = 86,  // NONCE ERROR: still indirect after resolving
    MATCH_LINE_RECORD = 91,    // NONCE ERROR: a kind-5 block whose frame class is not 5
};

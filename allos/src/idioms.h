// The idiom recogniser of the scanner: IdiomTrie holds idiom patterns as glyph sequences, and
// the scanner walks it with the glyphs of the tokens it writes. A pattern that ends on an
// idiom number makes the scanner mark the span of tokens (the [n][code][27] token).
//
// Until the idiom table arrives the trie is empty: the steps below run, but nothing matches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ws.h"

// A node of the trie: its glyph, the idiom number of a pattern ending here (-1 for none) and
// its children, which lie together at first_child. Node 0 is the root; its children are the
// top-level nodes where candidates start.
struct IdiomNode {
    char16_t glyph;
    int16_t idiom;
    uint16_t first_child;
    uint16_t child_count;
};

struct IdiomTrie {
    const IdiomNode *nodes;
    int count;
};
extern IdiomTrie idiom_trie;

// The recogniser's place: the current node and the token offset where the candidate began
// (-1 when no candidate is open).
struct IdiomCursor {
    int node;
    Word start;
};

// Back to the root, no candidate.
void idiom_reset(IdiomCursor *c);
// Feeds one glyph of the token written at token offset at; ^ counts as ∧ and ∣ as |.
void idiom_feed(IdiomCursor *c, char32_t glyph, Word at);
// Feeds a text of several glyphs (a system name, ⍺⍺, a string): it continues the pattern only
// when every glyph does; otherwise it is fed once more from the root.
void idiom_feed_text(IdiomCursor *c, const char32_t *text, size_t n, Word at);
// The idiom number at the cursor when a candidate is open, else -1.
int idiom_number(const IdiomCursor *c);

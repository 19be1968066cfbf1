// Idioms: fixed phrases of APL that the interpreter may run through a handler of their own. The
// idiom table (IdiomTable, 61 entries numbered 0-60) gives each phrase its pattern of glyphs, its
// kind and its handler; IdiomTrie holds the patterns as a tree of glyphs, which the scanner walks
// with the glyphs of the tokens it writes. A pattern that ends on an idiom number makes the
// scanner mark the span of tokens ([span][number][27] behind the phrase's last token).
//
// Patterns: every glyph stands for itself; the constants 0 and 1 are "0" and "1", 0.5 is U+00C1,
// the empty numeric vector "⍬", the one-blank character constant "' '" and the empty one "''".
// Nothing is decided when a line is scanned; whether an idiom applies is asked at run time.
//
// The trie is built by the compiler and put in place by idiom_trie_build (start-up; tests call it
// themselves); until then it is the root alone and nothing matches. The handlers and the way the
// evaluator tries and applies them are idiom_eval.h's.
//
// Routines: IdiomEntry, idiom_entry, idiom_text, idiom_list (I-beam 2031 with 1), the trie
// IdiomTrie (idiom_trie_build) and the recogniser's steps the scanner takes (idiom_reset,
// idiom_feed, idiom_feed_text, idiom_number).
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// ---- The idiom table ----

const int IDIOM_COUNT = 61;
const int IDIOM_PATTERN_UNITS = 54;
const char16_t IDIOM_HALF = u'Á';  // the constant 0.5 in a pattern

// The kind of an idiom, which is also the name class (in tenths) of the idiom as a function value.
enum IdiomKind { IDIOM_PHRASE = -10, IDIOM_DFN = 32, IDIOM_DERIVED = 33 };

typedef int (*IdiomHandler)(int check);
struct IdiomEntry {
    IdiomHandler handler;                    // null where no handler exists (yet)
    int32_t kind;                            // an IdiomKind
    char16_t pattern[IDIOM_PATTERN_UNITS];   // zero-terminated; empty: never matched
};
static_assert(sizeof(IdiomEntry) == 120);
extern const IdiomEntry IdiomTable[IDIOM_COUNT];

// Entry i; NONCE ERROR for i outside 0-60.
const IdiomEntry *idiom_entry(int i);
// The phrase of idiom i as it is typed (U+00C1 written "0.5"), zero-terminated, into text;
// answers its length. NONCE ERROR for i outside 0-60.
const int IDIOM_TEXT_UNITS = IDIOM_PATTERN_UNITS + 2;
int idiom_text(int i, char16_t *text);
// Rslt becomes a nested vector of the non-empty patterns as character vectors, in table order,
// U+00C1 written "0.5" (I-beam 2031 with 1).
void idiom_list();

// ---- The trie ----

// A node of the trie: its glyph, the idiom number of a pattern ending here (-1 for none) and
// its children, which lie together from first_child. Node 0 is the root; its children are the
// first glyphs of the patterns.
struct IdiomNode {
    char16_t glyph;
    int16_t idiom;
    uint16_t first_child;
    uint16_t child_count;
};

struct IdiomTrie {
    const IdiomNode *nodes;
    int count;  // the root included
};
extern IdiomTrie idiom_trie;

// Nodes the build may hand out beside the root; a table needing more does not compile.
const int IDIOM_TRIE_POOL = 254;
// Makes idiom_trie the trie of IdiomTable, built level by level at compile time (the children of
// a node lie together, in the order their glyphs first occur in the table).
void idiom_trie_build();

// ---- The recogniser's steps ----

// The recogniser's place: the current node and the token offset where the candidate began
// (-1 when no candidate is open).
struct IdiomCursor {
    int node;
    Word start;
};

// Back to the root, no candidate.
void idiom_reset(IdiomCursor *c);
// Feeds one glyph of the token written at token offset at; ^ counts as ∧ and ∣ as |. A glyph
// that breaks the candidate is fed once more from the root, since it may begin another one.
void idiom_feed(IdiomCursor *c, char32_t glyph, Word at);
// Feeds the glyphs of one token in turn (a system name, ⍺⍺, ' ').
void idiom_feed_text(IdiomCursor *c, const char32_t *text, size_t n, Word at);
// The idiom number at the cursor when a candidate is open, else -1.
int idiom_number(const IdiomCursor *c);

// Source name and lines of this module's errors.
constexpr char IDIOM_SOURCE[] = "idioms";
enum IdiomLine {
    IDIOM_LINE_NUMBER = 1,  // NONCE ERROR: an idiom number outside 0-60
};

// The idiom recogniser's steps over IdiomTrie.
#include "idioms.h"

// The root alone: answers what a system without idioms would (no pattern ever matches).
static const IdiomNode IdiomEmptyNodes[1] = {{0, -1, 1, 0}};
IdiomTrie idiom_trie = {IdiomEmptyNodes, 1};

// The child of node with this glyph, or -1.
static int idiom_child(int node, char16_t glyph) {
    const IdiomNode &n = idiom_trie.nodes[node];
    for (int i = 0; i < n.child_count; i++) {
        int k = n.first_child + i;
        if (idiom_trie.nodes[k].glyph == glyph) return k;
    }
    return -1;
}

// The glyph a character stands for in the patterns.
static char16_t idiom_glyph(char32_t g) {
    if (g == U'^') return u'∧';
    if (g == U'∣') return u'|';
    return g > 0xFFFF ? 0 : (char16_t)g;
}

void idiom_reset(IdiomCursor *c) {
    c->node = 0;
    c->start = -1;
}

void idiom_feed(IdiomCursor *c, char32_t glyph, Word at) {
    char16_t g = idiom_glyph(glyph);
    int k = idiom_child(c->node, g);
    if (k >= 0) {
        if (c->node == 0) c->start = at;
        c->node = k;
        return;
    }
    // A glyph that breaks the pattern may still begin another one.
    idiom_reset(c);
    k = idiom_child(0, g);
    if (k >= 0) {
        c->node = k;
        c->start = at;
    }
}

// Walks the whole text from node; the node reached, or -1 when a glyph does not continue.
static int idiom_walk(int node, const char32_t *text, size_t n) {
    for (size_t i = 0; i < n && node >= 0; i++) node = idiom_child(node, idiom_glyph(text[i]));
    return node;
}

void idiom_feed_text(IdiomCursor *c, const char32_t *text, size_t n, Word at) {
    int k = idiom_walk(c->node, text, n);
    if (k >= 0) {
        if (c->node == 0) c->start = at;
        c->node = k;
        return;
    }
    idiom_reset(c);
    k = idiom_walk(0, text, n);
    if (k > 0) {
        c->node = k;
        c->start = at;
    }
}

int idiom_number(const IdiomCursor *c) {
    if (c->start < 0) return -1;
    return idiom_trie.nodes[c->node].idiom;
}

// The idiom table, its trie and the recogniser's steps over it.
#include "bytecode/idioms.h"

#include "bytecode/idiom_eval.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

// Slots with an empty pattern are never matched: 18 (its handler declines every call), 22 and
// 24 (the handlers of 21 and 23 once more), and 31-35, 49, 50, whose codes name the bound search
// forms of function nodes and have no handler. The handlers are idiom_eval.h's.
#define PH IDIOM_PHRASE
#define DF IDIOM_DFN
#define DV IDIOM_DERIVED
constexpr IdiomEntry IdiomTable[IDIOM_COUNT] = {
    {idh_shape_rank, PH, u"⍴⍴"},                    // 0
    {idh_compress_iota, PH, u"/⍳"},                 // 1
    {idh_compress_iota, PH, u"/⍳⍴"},                // 2
    {idh_pick_each, PH, u"⊃¨⊂"},                    // 3
    {idh_trivial_dfn, DF, u"{}"},                   // 4
    {idh_trivial_dfn, DF, u"{⍺}"},                  // 5
    {idh_trivial_dfn, DF, u"{⍵}"},                  // 6
    {idh_trivial_dfn, DF, u"{⍺⍵}"},                 // 7
    {idh_trivial_dfn, DF, u"{0}"},                  // 8
    {idh_each_zero, DV, u"{0}¨"},                   // 9
    {idh_catenate_reduce, DV, u",/"},               // 10
    {idh_last_item, PH, u"⊃⌽"},                     // 11
    {idh_last_item, PH, u"↑⌽"},                     // 12
    {idh_last_item, PH, u"⊃⌽,"},                    // 13
    {idh_last_item, PH, u"↑⌽,"},                    // 14
    {idh_empty_vector, PH, u"0=⍴"},                 // 15
    {idh_is_scalar, PH, u"0=⍴⍴"},                   // 16
    {idh_depth0, PH, u"0=≡"},                       // 17
    {idh_never, PH, u""},                           // 18
    {idh_transpose_vectors, PH, u"↓⍉↑"},            // 19
    {idh_transpose_vectors, PH, u"↓⍉⊃"},            // 20
    {idh_leading_ones, PH, u"+/∧\\"},               // 21
    {idh_leading_ones, PH, u""},                    // 22
    {idh_leading_blanks, PH, u"+/∧\\' '="},         // 23
    {idh_leading_blanks, PH, u""},                  // 24
    {idh_row_index, DF, u"{(↓⍺)⍳↓⍵}"},              // 25
    {idh_rows_no_blanks, PH, u"~∘' '¨↓"},           // 26
    {idh_rows_trimmed, DF, u"{(+/∨\\' '≠⌽⍵)↑¨↓⍵}"}, // 27
    {idh_blank_mask, PH, u"∧\\' '="},               // 28
    {idh_strip_leading, DF, u"{(∨\\' '≠⍵)/⍵}"},     // 29
    {idh_strip_leading, DF, u"{(+/∧\\' '=⍵)↓⍵}"},   // 30
    {nullptr, PH, u""},                             // 31
    {nullptr, PH, u""},                             // 32
    {nullptr, PH, u""},                             // 33
    {nullptr, PH, u""},                             // 34
    {nullptr, PH, u""},                             // 35
    {idh_depth1, PH, u"1=≡"},                       // 36
    {idh_depth1_ravel, PH, u"1=≡,"},                // 37
    {idh_no_items, PH, u"0∊⍴"},                     // 38
    {idh_has_items, PH, u"~0∊⍴"},                   // 39
    {idh_first_lengths, DV, u"⊃∘⍴¨"},               // 40
    {idh_first_lengths, DV, u"↑∘⍴¨"},               // 41
    {idh_append, DV, u",←"},                        // 42
    {idh_sort, DF, u"{⍵[⍋⍵]}"},                     // 43
    {idh_sort, DF, u"{⍵[⍒⍵]}"},                     // 44
    {idh_sort, DF, u"{⍵[⍋⍵;]}"},                    // 45
    {idh_sort, DF, u"{⍵[⍒⍵;]}"},                    // 46
    {idh_append, DV, u"⍪←"},                        // 47
    {idh_catenate_reduce, DV, u"⍪/"},               // 48
    {nullptr, PH, u""},                             // 49
    {nullptr, PH, u""},                             // 50
    {idh_power_pi, PH, u"*○"},                      // 51
    {idh_row_select, DV, u"⊣/"},                    // 52
    {idh_row_select, DV, u"⊢/"},                    // 53
    {idh_row_select, DV, u"⊣⌿"},                    // 54
    {idh_row_select, DV, u"⊢⌿"},                    // 55
    {idh_first_axis_zero, PH, u"0=⊃⍴"},             // 56
    {idh_first_axis_zero, PH, u"0≠⊃⍴"},             // 57
    {idh_round, PH, u"⌊Á+"},                        // 58
    {idh_rank_match, PH, u"≢⍴"},                    // 59
    {idh_drop_assign, DV, u"↓⍨←"},                  // 60
};
#undef PH
#undef DF
#undef DV

const IdiomEntry *idiom_entry(int i) {
    if (i < 0 || i >= IDIOM_COUNT) err_raise(EN_NONCE, 0, 0, IDIOM_SOURCE, IDIOM_LINE_NUMBER);
    return &IdiomTable[i];
}

int idiom_text(int i, char16_t *text) {
    int q = 0;
    for (const char16_t *p = idiom_entry(i)->pattern; *p; p++) {
        if (*p != IDIOM_HALF) {
            text[q++] = *p;
            continue;
        }
        text[q++] = u'0';
        text[q++] = u'.';
        text[q++] = u'5';
    }
    text[q] = 0;
    return q;
}

void idiom_list() {
    int n = 0;
    for (const IdiomEntry &e : IdiomTable) n += e.pattern[0] != 0;
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    Word *d = ws_array_data(ws_ptr(out.value));
    for (Word k = 0; k < n; k++) d[k] = 0;
    for (int i = 0, k = 0; i < IDIOM_COUNT; i++) {
        if (!IdiomTable[i].pattern[0]) continue;
        char16_t text[IDIOM_TEXT_UNITS];
        idiom_text(i, text);
        Word *item = pk_vector_from_wstr(text);
        ws_array_data(ws_ptr(out.value))[k++] = ws_word(item);
    }
    slot_release(&Rslt());
    Rslt() = out.value;
    roots_unlink(&out);
}

// ---- The trie ----

// The root alone: no pattern ever matches until the trie is built.
static const IdiomNode IdiomEmptyNodes[1] = {{0, -1, 1, 0}};
IdiomTrie idiom_trie = {IdiomEmptyNodes, 1};

// Whether patterns a and b agree in their first n glyphs.
static constexpr bool same_prefix(const char16_t *a, const char16_t *b, int n) {
    for (int i = 0; i < n; i++)
        if (a[i] != b[i]) return false;
    return true;
}

static constexpr int pattern_length(const char16_t *p) {
    int n = 0;
    while (p[n]) n++;
    return n;
}

struct IdiomTrieNodes {
    IdiomNode nodes[1 + IDIOM_TRIE_POOL];
    int count;
};

// The trie of IdiomTable, built by the compiler: each node is the prefix of pattern `from[k]` of
// `depth[k]` glyphs. Nodes are taken in order and given all their children at once, at the end
// of the pool, so that children lie together. A table needing more nodes than the pool holds
// does not compile.
static constexpr IdiomTrieNodes idiom_trie_nodes() {
    IdiomTrieNodes t{};
    int from[1 + IDIOM_TRIE_POOL] = {}, depth[1 + IDIOM_TRIE_POOL] = {};
    t.nodes[0] = {0, -1, 1, 0};
    int count = 1;
    for (int k = 0; k < count; k++) {
        IdiomNode &node = t.nodes[k];
        node.first_child = (uint16_t)count;
        const char16_t *prefix = IdiomTable[from[k]].pattern;
        for (int i = 0; i < IDIOM_COUNT; i++) {
            const char16_t *p = IdiomTable[i].pattern;
            int len = pattern_length(p);
            if (len <= depth[k] || !same_prefix(p, prefix, depth[k])) continue;
            char16_t g = p[depth[k]];
            int c = node.first_child;
            while (c < node.first_child + node.child_count && t.nodes[c].glyph != g) c++;
            if (c == node.first_child + node.child_count) {
                t.nodes[count] = {g, -1, 0, 0};  // past the pool: not a constant expression
                from[count] = i;
                depth[count] = depth[k] + 1;
                count++;
                node.child_count++;
            }
            if (len == depth[k] + 1) t.nodes[c].idiom = (int16_t)i;
        }
    }
    t.count = count;
    return t;
}
static constexpr IdiomTrieNodes IdiomBuiltTrie = idiom_trie_nodes();

void idiom_trie_build() { idiom_trie = {IdiomBuiltTrie.nodes, IdiomBuiltTrie.count}; }

// ---- Steps ----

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

void idiom_feed_text(IdiomCursor *c, const char32_t *text, size_t n, Word at) {
    for (size_t i = 0; i < n; i++) idiom_feed(c, text[i], at);
}

int idiom_number(const IdiomCursor *c) {
    if (c->start < 0) return -1;
    return idiom_trie.nodes[c->node].idiom;
}

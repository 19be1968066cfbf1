// The interned-array tree: keys in canonical form (squeeze, padding), key order, insertion and
// removal against a reference set, nodes leaving with their last holder, the rebuild (balance,
// duplicates, the threaded form, the constants), the re-sort of a threaded tree, the small-
// integer cache, WS FULL before any change, folds, and the system errors of damaged trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

class InternTest : public ::testing::Test {
protected:
    void SetUp() override { testheap_init(4 << 20); }
    void TearDown() override {
        EXPECT_EQ(roots_head, nullptr);
        EXPECT_TRUE(testheap_walk_ok());
        testheap_free();
    }
};

Word *left_node(Word *n) { return ws_ptr(n[INTERN_LEFT]); }
Word *right_node(Word *n) { return ws_ptr(n[INTERN_RIGHT]); }
Word *holder() { return ws_ptr(root_slot(INTERN_TABLE_SLOT)); }
Word *root() { return left_node(holder()); }
int balance_of(Word *n) { return intern_balance(n) == 3 ? -1 : intern_balance(n); }

// An empty tree, its holder held by slot 7 as a clear workspace makes it.
void new_tree() {
    Word *h = ws_alloc_words(6);
    h[1] = 1;
    h[2] = INTERN_HOLDER_TYPE;
    h[3] = h[4] = h[5] = 0;
    root_slot(INTERN_TABLE_SLOT) = ws_word(h);
}

// A two-item ET_INT32 vector (v, 100000): squeezing keeps its type, and keys rise with v >= 0.
Word *key_array(int32_t v) {
    return testheap_array(ET_INT32, {2}, {ti_int(ET_INT32, v), ti_int(ET_INT32, 100000)});
}
void set_key(Word *array, int32_t v) { reinterpret_cast<int32_t *>(ws_array_data(array))[0] = v; }

// Interns a fresh key and holds the node from outside (one count); the array is the node's.
Word *intern_held(int32_t v) {
    Held a(key_array(v));
    Word *n = array_tree_lookup(INTERN_INSERT, a.array());
    n[1]++;
    return n;
}

// Drops one outside reference to a node through the release rules.
void let_go(Word *n) {
    Word w = ws_word(n);
    ws_release(&w);
}

Word *find(Word *array) { return array_tree_lookup(INTERN_FIND, array); }

Word *find_key(int32_t v) {
    Held a(key_array(v));
    return find(a.array());
}

// A node made by hand, out of every tree unless linked (count 0, the array counted).
Word *loose_node(Word *array, int balance) {
    Word *n = ws_alloc_words(6);
    n[1] = 0;
    n[2] = INTERN_NODE_TYPE | (Word)balance << INTERN_BALANCE_SHIFT;
    n[3] = n[4] = 0;
    n[5] = ws_word(array);
    array[1]++;
    return n;
}

Word count_step(Word *, Word n) { return n + 1; }

// The holder and every node's words, in order.
std::vector<Word> tree_words() {
    static std::vector<Word> words;
    words.assign(holder(), holder() + 6);
    intern_fold(ws_ptr(holder()[INTERN_ROOT]), [](Word *n, Word acc) {
        words.insert(words.end(), n, n + 6);
        return acc;
    }, 0);
    return words;
}
Word tree_size() { return intern_fold(root(), count_step, 0); }

// The tree below n is an AVL tree: stored balances equal the heights' difference and lie in
// -1..1, keys rise strictly, no node is marked out or threaded, counts cover the tree's link.
int check_subtree(Word *n, Word *&before, std::string &why) {
    if (!n) return 0;
    int l = check_subtree(left_node(n), before, why);
    if (before && intern_compare(before[INTERN_ARRAY], n[INTERN_ARRAY]) >= 0) why = "order";
    before = n;
    int r = check_subtree(right_node(n), before, why);
    if (l < 0 || r < 0) return -1;
    if (r - l < -1 || r - l > 1) why = "height difference " + std::to_string(r - l);
    else if (balance_of(n) != r - l) why = "stored balance " + std::to_string(balance_of(n));
    if (n[2] & SYMF_THREAD) why = "thread flag";
    if (n[1] < 1) why = "count below the tree's link";
    return why.empty() ? 1 + std::max(l, r) : -1;
}

::testing::AssertionResult tree_ok(int *height = nullptr) {
    Word *before = nullptr;
    std::string why;
    int h = check_subtree(root(), before, why);
    if (height) *height = h;
    if (!why.empty()) return ::testing::AssertionFailure() << why;
    return ::testing::AssertionSuccess();
}

Word *list_new(int n) {
    Word *l = ws_alloc_words(3 + n);
    l[1] = 1;
    l[2] = BK_PTRLIST | (Word)n << 4;
    for (int i = 0; i < n; i++) l[3 + i] = 0;
    return l;
}

Word *constant(int i) { return ws_ptr(ws_ptr(root_slot(INTERN_CONST_SLOT))[3 + i]); }

// --- Keys in canonical form -------------------------------------------------------------------

TEST_F(InternTest, EqualTextsOfEveryWidthShareOneNode) {
    new_tree();
    Word *first = nullptr;
    for (int type : {ET_CHAR32, ET_CHAR8, ET_CHAR16}) {
        SCOPED_TRACE(type);
        Held a(testheap_array(type, {3}, {ti_int(type, 'a'), ti_int(type, 'b'), ti_int(type, 'c')}));
        Word *n = array_tree_lookup(INTERN_INSERT, a.array());
        ASSERT_NE(n, nullptr);
        if (!first) first = n;
        EXPECT_EQ(n, first);
        EXPECT_EQ(ws_elem_type(ws_ptr(n[INTERN_ARRAY])), ET_CHAR8);
    }
    Held other(testheap_array(ET_CHAR32, {3}, {ti_int(ET_CHAR32, 'a'), ti_int(ET_CHAR32, 'b'),
                                               ti_int(ET_CHAR32, 'd')}));
    EXPECT_EQ(find(other.array()), nullptr);
    EXPECT_TRUE(tree_ok());
}

TEST_F(InternTest, BooleanWithAStrayBitFindsTheCleanNode) {
    new_tree();
    std::initializer_list<TestItem> bits = {ti_int(ET_BOOL, 1), ti_int(ET_BOOL, 0), ti_int(ET_BOOL, 1),
                                            ti_int(ET_BOOL, 1), ti_int(ET_BOOL, 0), ti_int(ET_BOOL, 0),
                                            ti_int(ET_BOOL, 1), ti_int(ET_BOOL, 0), ti_int(ET_BOOL, 1)};
    Held clean(testheap_array(ET_BOOL, {9}, bits));
    Word *n = array_tree_lookup(INTERN_INSERT, clean.array());
    Held stray(testheap_array(ET_BOOL, {9}, bits));
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(stray.array()));
    d[1] |= 0x40;  // the tenth bit
    EXPECT_EQ(find(stray.array()), n);
    EXPECT_EQ(d[1], 0x80) << "the ninth bit stays, the tenth is cleared";
}

// Unused bits of the last data word are cleared, items stay.
TEST_F(InternTest, ZeroPaddingClearsOnlyWhatFollowsTheItems) {
    const struct {
        int type;
        Word count;
        int used_bytes;  // bytes the items occupy (Booleans: the partly used byte included)
    } cases[] = {
        {ET_BOOL, 9, 2},   {ET_BOOL, 1, 1},  {ET_BOOL, 64, 8},   {ET_INT8, 3, 3},
        {ET_CHAR8, 5, 5},  {ET_CHARAV, 7, 7}, {ET_INT16, 3, 6},   {ET_CHAR16, 1, 2},
        {ET_INT32, 1, 4},  {ET_CHAR32, 3, 12}, {ET_INT8, 8, 8},   {ET_DOUBLE, 1, 8},
        {ET_INT8, 0, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " x" + std::to_string(c.count));
        Held a(testheap_array(c.type, {c.count}));
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a.array()));
        Word words = ws_array_words(c.type, 1, c.count) - 4;
        memset(d, 0xFF, (size_t)words * 8);
        array_zero_padding(a.array());
        int last_bits = c.type == ET_BOOL ? (int)(c.count % 8) : 0;
        for (int i = 0; i < words * 8; i++) {
            uint8_t want = i < c.used_bytes ? 0xFF : 0;
            if (last_bits && i == c.used_bytes - 1) want = (uint8_t)(0xFF00 >> last_bits);
            ASSERT_EQ(d[i], want) << "byte " << i;
        }
    }
}

// --- Order ------------------------------------------------------------------------------------

TEST_F(InternTest, ShorterVectorsSortFirstWhateverTheirContents) {
    new_tree();
    for (int type : {ET_BOOL, ET_INT8, ET_CHAR8, ET_INT16, ET_INT32, ET_DOUBLE}) {
        SCOPED_TRACE(type);
        Held three(testheap_array(type, {3}, {ti_int(type, 1), ti_int(type, 1), ti_int(type, 1)}));
        Held four(testheap_array(type, {4}));
        EXPECT_EQ(intern_compare(three.root.value, four.root.value), -1);
        EXPECT_EQ(intern_compare(four.root.value, three.root.value), 1);
    }
    // In the tree: every 4-item vector interned first, the 3-item ones after; in order all of
    // the 3-item ones come first. (Keys compare the type word before the shape: the vectors
    // keep one element type when squeezed.)
    std::vector<Word *> nodes;
    for (int v : {-3, 5, 9, 120}) {
        Held a(testheap_array(ET_INT8, {4}, {ti_int(ET_INT8, v), ti_int(ET_INT8, v),
                                             ti_int(ET_INT8, v), ti_int(ET_INT8, v)}));
        nodes.push_back(array_tree_lookup(INTERN_INSERT, a.array()));
    }
    for (int v : {127, 100, 3}) {
        Held a(testheap_array(ET_INT8, {3}, {ti_int(ET_INT8, v), ti_int(ET_INT8, v),
                                             ti_int(ET_INT8, v)}));
        nodes.push_back(array_tree_lookup(INTERN_INSERT, a.array()));
    }
    static std::vector<Word> seen;
    seen.clear();
    intern_fold(root(), [](Word *n, Word acc) {
        seen.push_back(ws_ptr(n[INTERN_ARRAY])[3]);
        return acc;
    }, 0);
    EXPECT_EQ(seen, (std::vector<Word>{3, 3, 3, 4, 4, 4, 4}));
}

TEST_F(InternTest, CompareFollowsIndirectionsAndPutsNullFirst) {
    Held a(key_array(1)), b(key_array(2));
    Word *ind = ws_alloc_words(4);
    ind[1] = 1;
    ind[2] = BK_INDIRECT | 5 << 4;
    ind[3] = a.root.value;
    Word *ind2 = ws_alloc_words(4);
    ind2[1] = 1;
    ind2[2] = BK_INDIRECT | 5 << 4;
    ind2[3] = ws_word(ind);
    const struct {
        Word x, y;
        int want;
    } cases[] = {
        {a.root.value, b.root.value, -1}, {b.root.value, a.root.value, 1},
        {ws_word(ind), a.root.value, 0},  {a.root.value, ws_word(ind2), 0},
        {ws_word(ind2), b.root.value, -1}, {0, a.root.value, -1},
        {a.root.value, 0, 1},             {0, 0, -1},
    };
    for (auto c : cases) EXPECT_EQ(intern_compare(c.x, c.y), c.want);
    ws_free_block(ind2);
    ws_free_block(ind);
}

// --- Insertion, removal, holders --------------------------------------------------------------

TEST_F(InternTest, ANodeLeavesTheTreeWithItsLastOutsideHolder) {
    new_tree();
    Held a(key_array(7));
    Word *n = array_tree_lookup(INTERN_INSERT, a.array());
    EXPECT_EQ(n[1], 1) << "the tree's link only: lookups answer uncounted nodes";
    EXPECT_EQ(n[INTERN_ARRAY], a.root.value);
    EXPECT_EQ(a.array()[1], 2);
    EXPECT_EQ(array_tree_lookup(INTERN_INSERT, a.array()), n) << "no second node";
    // A name list of a line holds the constant twice; releasing the line lets it go.
    Word *line = list_new(2);
    line[3] = line[4] = ws_word(n);
    n[1] += 2;
    Word *other = intern_held(9);
    EXPECT_EQ(tree_size(), 2);
    EXPECT_EQ(n[1], 3);
    Word lw = ws_word(line);
    ws_release(&lw);
    EXPECT_TRUE(testheap_is_free(n));
    EXPECT_EQ(a.array()[1], 1) << "the node gave its array reference back";
    EXPECT_EQ(find(a.array()), nullptr);
    EXPECT_EQ(tree_size(), 1);
    EXPECT_EQ(root(), other);
    let_go(other);
    EXPECT_EQ(root(), nullptr);
    EXPECT_TRUE(testheap_is_free(other));
}

// Inserts and releases in random orders against a reference set, checking the tree each time.
TEST_F(InternTest, RandomInsertsAndReleasesKeepAValidAvlTree) {
    new_tree();
    std::mt19937 rng(2024);
    std::set<int> present;
    std::vector<std::pair<int, Word *>> held;
    for (int step = 0; step < 3000; step++) {
        bool add = held.empty() || rng() % 5 < 3;
        if (add) {
            int v = (int)(rng() % 1000);
            Word *n = intern_held(v);
            if (present.count(v)) {
                auto it = std::find_if(held.begin(), held.end(), [&](auto &p) { return p.first == v; });
                ASSERT_EQ(it->second, n) << v;
            }
            present.insert(v);
            held.push_back({v, n});
        } else {
            size_t i = rng() % held.size();
            auto [v, n] = held[i];
            held.erase(held.begin() + (long)i);
            let_go(n);
            bool still = std::any_of(held.begin(), held.end(), [&](auto &p) { return p.first == v; });
            if (!still) present.erase(v);
            EXPECT_EQ(testheap_is_free(n), !still);
        }
        if (step % 50 == 0 || step > 2950) {
            int height;
            ASSERT_TRUE(tree_ok(&height)) << "step " << step;
            ASSERT_EQ(tree_size(), (Word)present.size());
        }
    }
    for (int v = 0; v < 1000; v++) ASSERT_EQ(find_key(v) != nullptr, present.count(v) == 1) << v;
    while (!held.empty()) {
        let_go(held.back().second);
        held.pop_back();
    }
    EXPECT_EQ(root(), nullptr);
    EXPECT_EQ(intern_table_bytes(), 48);
}

TEST_F(InternTest, FoldSeesKeysStrictlyRisingAndTableBytesCountTheHolder) {
    new_tree();
    std::vector<Word *> nodes;
    for (int v : {50, 10, 90, 30, 70, 20, 80, 40, 60}) nodes.push_back(intern_held(v));
    static std::vector<Word> arrays;
    arrays.clear();
    Word n = intern_fold(root(), [](Word *node, Word acc) {
        arrays.push_back(node[INTERN_ARRAY]);
        return acc + 1;
    }, 0);
    EXPECT_EQ(n, 9);
    for (size_t i = 1; i < arrays.size(); i++)
        EXPECT_EQ(intern_compare(arrays[i - 1], arrays[i]), -1) << i;
    EXPECT_EQ(intern_table_bytes(), 10 * 48);
    for (Word *node : nodes) let_go(node);
}

TEST_F(InternTest, InsertIntoAFullHeapRaisesWsFullBeforeTheTreeChanges) {
    testheap_free();
    testheap_init(16384);
    new_tree();
    std::vector<Word *> nodes;
    for (int v = 0; v < 5; v++) nodes.push_back(intern_held(v * 10));
    Held key(key_array(25));
    std::vector<Word> before = tree_words();
    // Fill the heap with 3-word blocks: what is left cannot hold a node.
    AplErr fill = apl_catch([] {
        for (;;) {
            Word *b = ws_alloc_words(3);
            b[1] = 1;
            b[2] = BK_PLAIN;
        }
    });
    ASSERT_TRUE(fill.raised);
    AplErr e = apl_catch([&] { array_tree_lookup(INTERN_INSERT, key.array()); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_WS_FULL);
    EXPECT_EQ(key.array()[1], 1) << "the key's reference came back";
    EXPECT_EQ(tree_words(), before);
    EXPECT_EQ(find(ws_ptr(nodes[2][INTERN_ARRAY])), nodes[2]) << "finding allocates nothing";
}

TEST_F(InternTest, ReleasingTheHolderLetsEveryNodeGo) {
    new_tree();
    Word *kept = intern_held(1);
    Held unheld_array(key_array(2));
    Word *unheld = array_tree_lookup(INTERN_INSERT, unheld_array.array());
    Word *third = intern_held(3);
    slot_release(&root_slot(INTERN_TABLE_SLOT));
    EXPECT_TRUE(testheap_is_free(unheld)) << "held by the tree alone";
    EXPECT_EQ(unheld_array.array()[1], 1);
    for (Word *n : {kept, third}) {
        EXPECT_FALSE(testheap_is_free(n));
        EXPECT_EQ(intern_balance(n), INTERN_OUT);
        EXPECT_EQ(n[INTERN_LEFT], 0);
        EXPECT_EQ(n[INTERN_RIGHT], 0);
        EXPECT_EQ(n[1], 1);
        let_go(n);
        EXPECT_TRUE(testheap_is_free(n));
    }
    EXPECT_EQ(array_tree_lookup(INTERN_INSERT, unheld_array.array()), nullptr) << "no tree";
}

// --- Rebuild ----------------------------------------------------------------------------------

// Nodes whose keys a load has put out of order (their arrays shuffled), held once each.
std::vector<Word *> scrambled_tree(int n) {
    std::vector<Word *> nodes;
    for (int v = 0; v < n; v++) nodes.push_back(intern_held(v));
    std::vector<Word> arrays;
    for (Word *node : nodes) arrays.push_back(node[INTERN_ARRAY]);
    std::shuffle(arrays.begin(), arrays.end(), std::mt19937(n));
    for (int v = 0; v < n; v++) nodes[v][INTERN_ARRAY] = arrays[v];
    return nodes;
}

TEST_F(InternTest, RebuildMakesABalancedTreeOfEverySize) {
    for (int n = 0; n <= 33; n++) {
        SCOPED_TRACE(n);
        testheap_free();
        testheap_init(1 << 20);
        new_tree();
        std::vector<Word *> nodes = scrambled_tree(n);
        intern_rebuild();
        int height;
        ASSERT_TRUE(tree_ok(&height));
        int want = 0;
        while ((1 << want) - 1 < n) want++;
        EXPECT_EQ(height, want) << "as low as a tree of n nodes can be";
        EXPECT_EQ(tree_size(), n);
        for (Word *node : nodes) EXPECT_EQ(node[1], 2) << "the tree's link and the holder";
        EXPECT_EQ(holder()[1], 1);
        for (int v = 0; v < n; v++) EXPECT_NE(find_key(v), nullptr) << v;
        if (n == 7 || n == 15) intern_fold(root(), [](Word *node, Word acc) {
            EXPECT_EQ(balance_of(node), 0) << "a perfect tree";
            return acc;
        }, 0);
    }
}

TEST_F(InternTest, RebuildKeepsOneOfEqualKeysAndMarksTheOthers) {
    new_tree();
    Word *a = intern_held(10), *b = intern_held(20), *c = intern_held(30);
    Held d_array(key_array(40));
    Word *d = array_tree_lookup(INTERN_INSERT, d_array.array());  // the tree's only
    Word *e = intern_held(50);
    set_key(ws_ptr(b[INTERN_ARRAY]), 10);
    set_key(ws_ptr(d[INTERN_ARRAY]), 10);
    intern_rebuild();
    ASSERT_TRUE(tree_ok());
    EXPECT_EQ(tree_size(), 3);
    Word *stays = find_key(10);
    ASSERT_TRUE(stays == a || stays == b) << "of equal keys a held one stays";
    EXPECT_EQ(stays[1], 2);
    Word *other = stays == a ? b : a;
    EXPECT_EQ(intern_balance(other), INTERN_OUT);
    EXPECT_EQ(other[INTERN_LEFT] | other[INTERN_RIGHT], 0);
    EXPECT_EQ(other[1], 1) << "its holder's only";
    EXPECT_TRUE(testheap_is_free(d)) << "a duplicate nobody holds goes at once";
    EXPECT_EQ(d_array.array()[1], 1);
    // Every node goes with its last holder, the marked one and its array too.
    Word *other_array = ws_ptr(other[INTERN_ARRAY]);
    for (Word *n : {a, b, c, e}) {
        let_go(n);
        EXPECT_TRUE(testheap_is_free(n));
    }
    EXPECT_TRUE(testheap_is_free(other_array));
    EXPECT_EQ(tree_size(), 0);
}

TEST_F(InternTest, RebuildSqueezesKeysAndClearsFixedTypes) {
    new_tree();
    // After a load: an array of fixed type (never squeezed), one with a stray padding byte.
    Held wide(testheap_array(ET_INT32, {2}, {ti_int(ET_INT32, 5), ti_int(ET_INT32, 6)}));
    Word *a = wide.array();
    a[2] |= TF_KEEP_TYPE;
    Word *n = array_tree_lookup(INTERN_INSERT, a);
    n[1]++;
    EXPECT_EQ(ws_elem_type(a), ET_INT32);
    Held plain(testheap_array(ET_INT8, {3}, {ti_int(ET_INT8, 1), ti_int(ET_INT8, 2), ti_int(ET_INT8, 3)}));
    Word *m = array_tree_lookup(INTERN_INSERT, plain.array());
    m[1]++;
    reinterpret_cast<uint8_t *>(ws_array_data(plain.array()))[5] = 0x77;
    intern_rebuild();
    EXPECT_TRUE(tree_ok());
    EXPECT_FALSE(a[2] & TF_KEEP_TYPE);
    EXPECT_TRUE(a[2] & TF_SQUEEZED);
    EXPECT_EQ(ws_elem_type(a), ET_INT8);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(ws_array_data(plain.array()))[5], 0);
    let_go(n);
    let_go(m);
}

TEST_F(InternTest, RebuildInternsTheConstantsAgainAndRefreshesTheSharedScalars) {
    testheap_make_constants(false);
    // A load left a shared scalar that is not the constant's, a constant with a stray flag
    // (held by someone else too), and a constant whose key now equals another node's.
    Word stale = ws_word(pk_new_int_scalar(1));
    reinterpret_cast<uint8_t *>(ws_ptr(stale) + 3)[0] = 0x80;
    slot_release(&reg_ctx.shared_scalars[1]);
    reg_ctx.shared_scalars[1] = stale;
    slot_release(&root_slot(INTERN_EMPTY_CHAR_SLOT));
    Word *flagged = constant(5);
    flagged[1]++;  // another holder
    ws_ptr(flagged[INTERN_ARRAY])[2] |= TF_HELD;
    Held nine(testheap_array(ET_INT8, {1}, {ti_int(ET_INT8, 9)}));
    Word *other = array_tree_lookup(INTERN_INSERT, nine.array());
    other[1]++;
    reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(constant(6)[INTERN_ARRAY])))[0] = 9;
    intern_rebuild();
    ASSERT_TRUE(tree_ok());
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        Word *c = constant(i);
        EXPECT_NE(intern_balance(c), INTERN_OUT) << "every entry is a node of the tree";
        EXPECT_EQ(find(ws_ptr(c[INTERN_ARRAY])), c);
    }
    for (int i = 0; i < 3; i++) EXPECT_EQ(reg_ctx.shared_scalars[i], constant(i)[INTERN_ARRAY]);
    EXPECT_EQ(root_slot(INTERN_EMPTY_CHAR_SLOT), constant(3)[INTERN_ARRAY]);
    EXPECT_TRUE(testheap_is_free(ws_ptr(stale)));
    EXPECT_FALSE(ws_ptr(constant(5)[INTERN_ARRAY])[2] & TF_HELD);
    EXPECT_NE(constant(5), flagged) << "the flagged node left the tree for its other holder";
    EXPECT_EQ(intern_balance(flagged), INTERN_OUT);
    EXPECT_EQ(flagged[1], 1);
    let_go(flagged);
    EXPECT_TRUE(testheap_is_free(flagged));
    EXPECT_TRUE(constant(6) == other || find(nine.array()) == constant(6));
    Word *six = constant(6);
    if (six != other) {
        EXPECT_EQ(intern_balance(other), INTERN_OUT);
    }
    let_go(other);
    EXPECT_TRUE(tree_ok());
}

// --- The threaded form ------------------------------------------------------------------------

// Nodes hung under the holder as a symbol table would leave them: a chain of left links,
// largest first, threads to the next larger, then the symbol table's rebalance. Keys go in
// the given order (not necessarily sorted). Each node is held once from outside.
std::vector<Word *> threaded_tree(std::initializer_list<int> keys) {
    std::vector<Word *> v;
    for (int k : keys) {
        Word *a = key_array(k);
        pk_squeeze(a);  // as interning left it
        Word *n = loose_node(a, 0);
        a[1]--;
        n[1] = 1;
        v.push_back(n);
    }
    Word *h = holder();
    Word *prev = h;  // the chain runs from the holder down
    for (size_t i = v.size(); i-- > 0;) {
        prev[INTERN_LEFT] = ws_word(v[i]);
        v[i][1]++;
        v[i][INTERN_RIGHT] = ws_word(prev);
        v[i][2] |= SYMF_THREAD;
        prev[1]++;
        prev = v[i];
    }
    symtab_rebalance(h);
    return v;
}

bool threaded_in_order_rises() {
    Word *h = holder();
    Word *e = root();
    while (left_node(e)) e = left_node(e);
    Word *before = nullptr;
    while (e != h) {
        if (before && intern_compare(before[INTERN_ARRAY], e[INTERN_ARRAY]) >= 0) return false;
        before = e;
        if (e[2] & SYMF_THREAD) {
            e = right_node(e);
        } else {
            e = right_node(e);
            while (left_node(e)) e = left_node(e);
        }
    }
    return true;
}

TEST_F(InternTest, RebuildConvertsAThreadedTree) {
    new_tree();
    std::vector<Word *> v = threaded_tree({40, 10, 60, 20, 50, 30});
    intern_rebuild();
    int height;
    ASSERT_TRUE(tree_ok(&height));
    EXPECT_EQ(height, 3);
    EXPECT_EQ(tree_size(), 6);
    EXPECT_EQ(holder()[1], 1) << "the last thread's count went back";
    for (Word *n : v) {
        EXPECT_EQ(n[1], 2);
        EXPECT_FALSE(n[2] & (SYMF_THREAD | SYMF_WIDE));
    }
    for (Word *n : v) let_go(n);
    EXPECT_EQ(root(), nullptr);
}

// Until the rebuild, the threaded form still answers finds and folds; an insertion or the
// holder's release first takes the threads out.
TEST_F(InternTest, AThreadedTreeServesFindsAndIsRebuiltBeforeAnInsert) {
    new_tree();
    std::vector<Word *> v = threaded_tree({10, 20, 30, 40, 50, 60, 70});
    for (int i = 0; i < 7; i++) EXPECT_EQ(find_key(10 * (i + 1)), v[i]);
    EXPECT_EQ(find_key(35), nullptr);
    EXPECT_EQ(find_key(80), nullptr);
    EXPECT_EQ(intern_table_bytes(), 8 * 48);
    Word *n = intern_held(35);
    ASSERT_TRUE(tree_ok());
    EXPECT_EQ(tree_size(), 8);
    EXPECT_EQ(holder()[1], 1);
    for (Word *node : v) EXPECT_EQ(node[1], 2);
    for (Word *node : v) let_go(node);
    let_go(n);
    EXPECT_EQ(root(), nullptr);
}

TEST_F(InternTest, ReleasingTheHolderOfAThreadedTree) {
    new_tree();
    std::vector<Word *> v = threaded_tree({10, 20, 30, 40});
    let_go(v[1]);  // now held by the tree alone
    slot_release(&root_slot(INTERN_TABLE_SLOT));
    EXPECT_TRUE(testheap_is_free(v[1]));
    for (Word *n : {v[0], v[2], v[3]}) {
        EXPECT_EQ(intern_balance(n), INTERN_OUT);
        EXPECT_EQ(n[INTERN_LEFT] | n[INTERN_RIGHT], 0);
        EXPECT_FALSE(n[2] & SYMF_THREAD);
        EXPECT_EQ(n[1], 1);
        let_go(n);
        EXPECT_TRUE(testheap_is_free(n));
    }
}

TEST_F(InternTest, ResortLeavesASortedThreadedTreeAlone) {
    new_tree();
    std::vector<Word *> v = threaded_tree({10, 20, 30, 40, 50});
    std::vector<Word> before(holder(), holder() + 6);
    for (Word *n : v) before.insert(before.end(), n, n + 6);
    intern_resort_threaded();
    std::vector<Word> after(holder(), holder() + 6);
    for (Word *n : v) after.insert(after.end(), n, n + 6);
    EXPECT_EQ(after, before);
    intern_rebuild();
    EXPECT_TRUE(tree_ok());
    for (Word *n : v) let_go(n);
}

TEST_F(InternTest, ResortSortsAndRepointsReferencesToEqualKeys) {
    new_tree();
    std::vector<Word *> v = threaded_tree({30, 10, 50, 20, 40});
    // A load made two keys equal; lists refer to both.
    set_key(ws_ptr(v[3][INTERN_ARRAY]), 40);  // the node of 20 now has key 40
    Word *list = list_new(3);
    list[3] = ws_word(v[3]);
    list[4] = ws_word(v[4]);
    list[5] = ws_word(v[0]);
    for (Word *n : {v[3], v[4], v[0]}) n[1]++;
    Held hold_list(list);
    // A release in the threaded form leaves the node in place.
    Word count2 = v[2][1];
    let_go(v[2]);
    EXPECT_EQ(v[2][1], count2 - 1);
    EXPECT_FALSE(testheap_is_free(v[2]));
    intern_resort_threaded();
    EXPECT_TRUE(threaded_in_order_rises() == false) << "equal keys remain until the rebuild";
    Word *stays = ws_ptr(hold_list.array()[3]);
    EXPECT_EQ(hold_list.array()[4], ws_word(stays)) << "both references lead to one node";
    EXPECT_TRUE(stays == v[3] || stays == v[4]);
    EXPECT_EQ(hold_list.array()[5], ws_word(v[0]));
    intern_rebuild();
    ASSERT_TRUE(tree_ok());
    EXPECT_EQ(tree_size(), 4);
    Word *gone = stays == v[3] ? v[4] : v[3];
    EXPECT_EQ(intern_balance(gone), INTERN_OUT);
    EXPECT_EQ(gone[1], 1) << "the test's own reference";
    let_go(gone);
    EXPECT_TRUE(testheap_is_free(gone));
    EXPECT_EQ(stays[1], 4) << "the tree, the test, the list twice";
    for (Word *n : v)
        if (n != gone && n != v[2]) let_go(n);
    EXPECT_TRUE(tree_ok());
}

// --- The small-integer cache ------------------------------------------------------------------

TEST_F(InternTest, CachedSmallIntegersAreInterned) {
    testheap_make_constants(true);
    Word *cache = ws_ptr(reg_ctx.smallint_cache);
    for (int v = -128; v <= 127; v++) {
        SCOPED_TRACE(v);
        Word item = ws_array_data(cache)[v + 128];
        Word *node = find(ws_ptr(item));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node[INTERN_ARRAY], item);
        Held fresh(pk_new_int_scalar(v));
        EXPECT_EQ(find(fresh.array()), node);
    }
    EXPECT_EQ(ws_array_data(cache)[128], reg_ctx.shared_scalars[0]);
    EXPECT_EQ(ws_array_data(cache)[129], reg_ctx.shared_scalars[1]);
    // Another holder of 5 comes and goes: the cached 5 stays the interned one.
    Word item5 = ws_array_data(cache)[133];
    Word *n5 = find(ws_ptr(item5));
    Word count5 = n5[1];
    n5[1]++;
    let_go(n5);
    EXPECT_EQ(n5[1], count5);
    EXPECT_EQ(find(ws_ptr(item5)), n5);
    // Building the cache again gives the nodes' references back and takes them anew.
    Word free_before = testheap_free_words();
    smallint_cache_build(-128, 127);
    EXPECT_EQ(testheap_free_words(), free_before);
    EXPECT_EQ(find(ws_ptr(ws_array_data(ws_ptr(reg_ctx.smallint_cache))[133]))[1], count5);
    EXPECT_TRUE(tree_ok());
}

TEST_F(InternTest, CacheBuiltOnAnOtherRangeLetsTheOldNodesGo) {
    testheap_make_constants(true);
    Word nodes_before = tree_size();
    smallint_cache_build(1000, 1009);
    EXPECT_EQ(tree_size(), 8 + 10) << "the constants and the new cache's scalars";
    EXPECT_LT(tree_size(), nodes_before);
    for (int v = 1000; v <= 1009; v++) {
        Held fresh(pk_new_int_scalar(v));
        Word *n = find(fresh.array());
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n[1], 2) << "the tree and the cache";
    }
    EXPECT_TRUE(tree_ok());
}

// --- System errors of damaged trees -----------------------------------------------------------

using InternDeathTest = InternTest;

TEST_F(InternDeathTest, ReleasedKeyNotInTheTreeIs166) {
    new_tree();
    Word *held = intern_held(1);
    Word *n = loose_node(key_array(2), 0);
    ws_ptr(n[INTERN_ARRAY])[1]--;
    n[1] = 2;
    EXPECT_EXIT(let_go(n), ::testing::ExitedWithCode(3), "Syserror: 166");
    let_go(held);
    n[1] = 1;
    n[2] = INTERN_NODE_TYPE | INTERN_OUT << INTERN_BALANCE_SHIFT;
    let_go(n);
}

TEST_F(InternDeathTest, KeyLeadingToAnotherNodeIs167) {
    new_tree();
    Word *a = intern_held(1), *b = intern_held(2);
    set_key(ws_ptr(b[INTERN_ARRAY]), 1);  // b's key now finds a first
    EXPECT_EXIT(let_go(b), ::testing::ExitedWithCode(3), "Syserror: 167");
    set_key(ws_ptr(b[INTERN_ARRAY]), 2);
    let_go(b);
    let_go(a);
}

TEST_F(InternDeathTest, NodeOutOfTheTreeWithLinksIs168) {
    new_tree();
    Word *child = intern_held(1);
    Word *n = loose_node(key_array(2), INTERN_OUT);
    ws_ptr(n[INTERN_ARRAY])[1]--;
    n[1] = 1;
    n[INTERN_LEFT] = ws_word(child);
    EXPECT_EXIT(let_go(n), ::testing::ExitedWithCode(3), "Syserror: 168");
    n[INTERN_LEFT] = 0;
    let_go(n);
    let_go(child);
}

TEST_F(InternDeathTest, KeysOutOfOrderAre169) {
    new_tree();
    std::vector<Word *> v;
    for (int k : {1, 2, 3}) v.push_back(intern_held(k));
    std::swap(v[0][INTERN_ARRAY], v[2][INTERN_ARRAY]);
    EXPECT_EXIT(intern_check_order(root()), ::testing::ExitedWithCode(3), "Syserror: 169");
    std::swap(v[0][INTERN_ARRAY], v[2][INTERN_ARRAY]);
    intern_check_order(root());
    for (Word *n : v) let_go(n);
}

TEST_F(InternDeathTest, ReferencedNodeMissingWhenRepointingIs250) {
    new_tree();
    std::vector<Word *> v = threaded_tree({30, 10, 20});
    set_key(ws_ptr(v[2][INTERN_ARRAY]), 30);  // equal keys: references are re-pointed
    Word *stray = loose_node(key_array(99), 0);
    ws_ptr(stray[INTERN_ARRAY])[1]--;
    Held list(list_new(1));
    list.array()[3] = ws_word(stray);
    stray[1] = 1;
    EXPECT_EXIT(intern_resort_threaded(), ::testing::ExitedWithCode(3), "Syserror: 250");
    list.array()[3] = 0;
    stray[2] |= INTERN_OUT << INTERN_BALANCE_SHIFT;
    let_go(stray);
    set_key(ws_ptr(v[2][INTERN_ARRAY]), 20);
    intern_rebuild();
    for (Word *n : v) let_go(n);
}

// The interned constants of a real workspace hold the null object, a namespace record: a
// rebuild leaves its type word alone (it once cleared the record's class bits, which the
// workspace check then found).
TEST(InternRebuild, LeavesTheNullObjectAlone) {
    harness_begin();
    Word null_object = ns_null_object();
    ASSERT_NE(null_object, 0);
    Word type = ws_ptr(null_object)[2];
    intern_rebuild();
    EXPECT_EQ(ws_ptr(ns_null_object())[2], type);
    ws_check(2);
    EXPECT_EQ(harness_run({u"⎕NULL≡⎕NULL"}).output, "1\n");
    harness_end();
}

}  // namespace

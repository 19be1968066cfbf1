// The symbol table: key order, insertion, rebalancing, dead entries, aliases, unlinking,
// release of whole tables, re-sorting, classes, descriptions, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "char_macros.h"
#include "harness.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

typedef std::u16string Name;

Word *L(Word *e) { return ws_ptr(e[SYM_LEFT]); }
Word *R(Word *e) { return ws_ptr(e[SYM_RIGHT]); }
bool threaded(Word *e) { return (e[2] & SYMF_THREAD) != 0; }

Name symbol_name(Word *e) { return Name(static_cast<const char16_t *>(sym_name(e))); }

// A new empty table made current: its root is held by RootTable slot 5.
Word *new_table() {
    Word *r = symtab_new_root();
    r[1]++;
    root_slot(5) = ws_word(r);
    return r;
}

Word *insert(const Name &s) { return sym_lookup(s.data(), s.size(), ET_CHAR16, sym_insert, 0); }

Word *new_int_scalar() {
    Word *a = ws_alloc_array(ET_INT32, 0, 1);
    a[3] = 7;
    return a;
}

// Binds a fresh array to an entry as a variable.
void bind(Word *e) {
    e[SYM_VALUE] = ws_word(new_int_scalar());
    sym_set_class(e, NC_VARIABLE);
}

// A kind-2 list of n empty slots, as name lists are.
Word *new_list(int n) {
    Word *l = ws_alloc_words(3 + n);
    l[1] = 1;
    l[2] = BK_PTRLIST | (Word)n << 4;
    for (int i = 0; i < n; i++) l[3 + i] = 0;
    return l;
}

void hold_entry(Word *list, int i, Word *e) {
    ASSERT_EQ(list[3 + i], 0);
    list[3 + i] = ws_word(e);
    e[1]++;
}

// Largest depth of an entry below the root (the root's left child has depth 1).
int max_depth(Word *e, int d) {
    if (!e) return d - 1;
    int l = max_depth(L(e), d + 1);
    int r = threaded(e) ? d : max_depth(R(e), d + 1);
    return std::max(l, r);
}

void inorder(Word *e, std::vector<Word *> &out) {
    if (!e) return;
    inorder(L(e), out);
    out.push_back(e);
    if (!threaded(e)) inorder(R(e), out);
}

// The whole table as the current one must be: child links and threads give the same order as
// sym_next, names ascend strictly, every thread leads to the successor, every link target is a
// live entry of the table, and every count equals the tree links to the entry plus its
// holders outside (the slots of the given lists and the values of entries). Entries that are
// held but no longer in the tree must be cut loose: no links, no class, no value.
void expect_consistent(Word *root, std::vector<Word *> lists = {}) {
    ASSERT_EQ(root_slot(5), ws_word(root));
    std::vector<Word *> order;
    inorder(L(root), order);
    std::vector<Word *> walked;
    for (Word *e = sym_next(nullptr); e; e = sym_next(e)) {
        walked.push_back(e);
        ASSERT_LE(walked.size(), order.size() + 1) << "the thread walk does not end";
    }
    ASSERT_EQ(walked, order);
    EXPECT_EQ(sym_count(), (Word)order.size());
    std::set<Word *> in_tree(order.begin(), order.end());
    in_tree.insert(root);
    for (size_t i = 0; i < order.size(); i++) {
        Word *e = order[i];
        ASSERT_LT(e[0], 0) << "freed entry in the tree";
        ASSERT_EQ(ws_kind(e), BK_SYMBOL);
        if (i > 0) {
            EXPECT_LT(symbol_name(order[i - 1]), symbol_name(e));
        }
        Word *next = i + 1 < order.size() ? order[i + 1] : root;
        if (threaded(e)) {
            EXPECT_EQ(R(e), next) << "thread of " << i;
        }
        for (Word link : {e[SYM_LEFT], e[SYM_RIGHT]}) {
            if (link) {
                EXPECT_TRUE(in_tree.count(ws_ptr(link))) << "link out of the table";
            }
        }
    }
    EXPECT_EQ(root[SYM_RIGHT], 0);

    // Counts: links inside the tree, then holders outside.
    std::map<Word *, Word> expected;
    expected[root] = 1;  // RootTable slot 5
    for (Word *e : in_tree) {
        expected[e] += 0;
        for (Word link : {e[SYM_LEFT], e[SYM_RIGHT]})
            if (link) expected[ws_ptr(link)]++;
    }
    std::vector<Word *> todo(in_tree.begin(), in_tree.end());
    for (Word *l : lists)
        for (Word i = 0; i < ((l[2] >> 4) & 0xFFF); i++)
            if (l[3 + i]) {
                Word *e = ws_ptr(l[3 + i]);
                if (!expected.count(e)) todo.push_back(e);
                expected[e]++;
            }
    std::set<Word *> seen;
    while (!todo.empty()) {
        Word *e = todo.back();
        todo.pop_back();
        if (!seen.insert(e).second) continue;
        Word v = e[SYM_VALUE];
        if ((uint64_t)v >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(v)) == BK_SYMBOL) {
            if (!expected.count(ws_ptr(v))) todo.push_back(ws_ptr(v));
            expected[ws_ptr(v)]++;
        }
    }
    for (auto &[e, n] : expected) {
        ASSERT_LT(e[0], 0) << "a holder points at a freed entry";
        EXPECT_EQ(e[1], n) << "count of " << (in_tree.count(e) ? "entry" : "loose entry");
        if (!in_tree.count(e)) {
            EXPECT_EQ(e[SYM_LEFT], 0);
            EXPECT_EQ(e[SYM_RIGHT], 0);
            EXPECT_EQ(sym_class(e), 0);
        }
    }
}

struct Sym : ::testing::Test {
    Word *root = nullptr;
    void SetUp() override {
        testheap_init(4 << 20);
        root = new_table();
    }
    void TearDown() override {
        EXPECT_TRUE(testheap_walk_ok());
        testheap_free();
    }
};

TEST_F(Sym, EmptyTableAndFirstInsertion) {
    EXPECT_EQ(sym_next(nullptr), nullptr);
    EXPECT_EQ(sym_count(), 0);
    EXPECT_EQ(harness_symbol(u"x"), nullptr);
    Word root_count = root[1];
    Word *x = insert(u"x");
    EXPECT_EQ(L(root), x);
    EXPECT_TRUE(threaded(x));
    EXPECT_EQ(R(x), root);
    EXPECT_EQ(root[1], root_count + 1);
    EXPECT_EQ(x[1], 1);
    EXPECT_EQ(x[2] & 0xFFFFFFFF, BK_SYMBOL | SYMF_THREAD | SYMF_WIDE | SYMF_OWNED);
    EXPECT_EQ(ws_block_words(x), 8);
    EXPECT_EQ(sym_last_found, x);
    EXPECT_EQ(sym_next(nullptr), x);
    EXPECT_EQ(sym_next(x), nullptr);
    EXPECT_EQ(sym_count(), 1);
    EXPECT_EQ(insert(u"x"), x);
    expect_consistent(root);
}

TEST_F(Sym, EntrySizesAndRootBit10) {
    root[2] |= SYMF_ROOT_COPY;
    struct { Name name; Word words; } cases[] = {
        {u"", 8}, {u"abc", 8}, {u"abcd", 9}, {u"abcdefg", 9}, {u"abcdefgh", 10},
    };
    for (auto &c : cases) {
        Word *e = insert(c.name);
        EXPECT_EQ(ws_block_words(e), c.words) << c.name.size();
        EXPECT_EQ(symbol_name(e), c.name);
        EXPECT_TRUE(e[2] & SYMF_ROOT_COPY);
    }
    expect_consistent(root);
}

// A key of any width, as units.
struct KeyUnits {
    int type;
    std::vector<uint32_t> units;
};

Word *lookup_key(const KeyUnits &k, SymCallback cb) {
    std::vector<uint8_t> b8;
    std::u16string b16;
    std::u32string b32;
    for (uint32_t u : k.units) {
        b8.push_back((uint8_t)u);
        b16.push_back((char16_t)u);
        b32.push_back((char32_t)u);
    }
    const void *p = k.type == ET_CHAR16 ? (const void *)b16.data()
                  : k.type == ET_CHAR32 ? (const void *)b32.data() : (const void *)b8.data();
    return sym_lookup(p, k.units.size(), k.type, cb, 0);
}

TEST_F(Sym, KeyOrder) {
    const int A = ET_CHARAV, C8 = ET_CHAR8, C16 = ET_CHAR16, C32 = ET_CHAR32;
    // Each row: the first key inserted, the second key, and how the second compares.
    struct { KeyUnits first, second; int order; } cases[] = {
        {{C16, {'a', 'b', 'c'}}, {C16, {'a', 'b'}}, -1},        // a prefix sorts first
        {{C16, {'a', 'b'}}, {C16, {'a', 'b', 'c'}}, 1},
        {{C16, {'a', 'b', 'c'}}, {C16, {'a', 'b', 'd'}}, 1},
        {{C16, {'a', 'b', 'c'}}, {C16, {'b'}}, 1},
        {{C16, {'a', 'b', 'c'}}, {C16, {'a', 'b', 'c'}}, 0},
        {{C16, {'A'}}, {C16, {0x8000}}, 1},                     // unsigned 16-bit units
        {{C16, {0x8000}}, {C16, {0xFFFE}}, 1},
        {{C16, {0x8001}}, {C16, {0x8000}}, -1},
        {{C16, {'z'}}, {C16, {0xFFFF}}, 1},                     // still below the root
        {{C16, {'z'}}, {C16, {0xFFFF, 0xFFFF}}, 1},
        {{C16, {0xE9}}, {A, {0xE9}}, 0},                        // type 0: code points
        {{C16, {0xE9}}, {C8, {0xE9}}, 0},
        {{C16, {'A'}}, {A, {0xE9}}, 1},
        {{A, {'a', 'b'}}, {C16, {'a', 'b'}}, 0},
        {{C16, {0x2395, 'I', 'O'}}, {C32, {0x2395, 'I', 'O'}}, 0},  // 32-bit key, 16-bit name
        {{C32, {'a', 'b', 'c'}}, {C16, {'a', 'b'}}, -1},
        {{C16, {0xF600}}, {C32, {0xF601}}, 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        ASSERT_EQ(ws_release(&root_slot(5)), 0);
        root = new_table();
        Word *a = lookup_key(c.first, sym_insert);
        Word *b = lookup_key(c.second, sym_insert);
        ASSERT_NE(a, root);
        ASSERT_NE(b, root);
        if (c.order == 0) {
            EXPECT_EQ(a, b);
            EXPECT_EQ(sym_count(), 1);
        } else {
            EXPECT_NE(a, b);
            EXPECT_EQ(sym_next(nullptr), c.order < 0 ? b : a);
            EXPECT_EQ(sym_count(), 2);
        }
        expect_consistent(root);
    }
}

TEST_F(Sym, KeyBeyond16BitsIsNeverFound) {
    insert(Name(1, (char16_t)0xF600));
    EXPECT_EQ(lookup_key({ET_CHAR32, {0x1F600}}, sym_probe), nullptr);
    // It cannot be stored either: the copy into 16 bits refuses it, the table stays as it was.
    AplErr e = apl_catch([] { lookup_key({ET_CHAR32, {0x1F600}}, sym_insert); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.source, "char_macros");
    EXPECT_EQ(sym_count(), 1);
    expect_consistent(root);
}

Name seq_name(int i) {
    char b[8];
    snprintf(b, sizeof b, "n%04d", i);
    return Name(b, b + 5);
}

TEST_F(Sym, AscendingChainIsRebalancedAtTheSixtyFourthStep) {
    // Bound names: a rebuild drops the dead ones.
    std::vector<Word *> entries;
    auto add = [&](int i) {
        entries.push_back(insert(seq_name(i)));
        bind(entries.back());
    };
    for (int i = 0; i < 64; i++) add(i);
    EXPECT_EQ(max_depth(L(root), 1), 64);  // a right-leaning chain, no search reached step 64
    add(64);  // this search does
    EXPECT_LE(max_depth(L(root), 1), 10);
    expect_consistent(root);
    for (int i = 65; i < 1000; i++) add(i);
    expect_consistent(root);
    EXPECT_LT(max_depth(L(root), 1), SYM_MAX_STEPS);
    for (int i = 0; i < 1000; i++) {
        Word depth = max_depth(L(root), 1);
        ASSERT_EQ(harness_symbol(seq_name(i)), entries[i]) << i;
        ASSERT_EQ(max_depth(L(root), 1), depth) << "a search rebuilt the table";
    }
}

TEST_F(Sym, ProbeOfTheDeepestNameRebalancesAndFindsIt) {
    std::vector<Word *> entries;
    for (int i = 0; i < 64; i++) {
        entries.push_back(insert(seq_name(i)));
        bind(entries.back());
    }
    EXPECT_EQ(harness_symbol(seq_name(63)), entries[63]);
    EXPECT_LE(max_depth(L(root), 1), 10);
    EXPECT_EQ(sym_count(), 64);
    expect_consistent(root);
}

TEST_F(Sym, RebuildKeepsTheKeysHolder) {
    // Every entry of the chain is dead; the search for the deepest one, keyed by its own
    // name, rebuilds the table, which must not drop the entry that holds the key.
    std::vector<Word *> entries;
    for (int i = 0; i < 64; i++) entries.push_back(insert(seq_name(i)));
    EXPECT_EQ(sym_lookup_own_name(sym_probe, entries[63]), entries[63]);
    EXPECT_EQ(sym_count(), 1);
    EXPECT_EQ(symbol_name(entries[63]), seq_name(63));
    expect_consistent(root);
}

TEST_F(Sym, DeadEntriesGoAtTheNextRebalanceUnlessHeld) {
    Word *list = new_list(2);
    Word before = testheap_used_blocks();
    Word *tmp = insert(u"tmp");
    Word *kept = insert(u"kept");
    Word *var = insert(u"var");
    bind(var);
    hold_entry(list, 0, kept);
    hold_entry(list, 1, var);
    EXPECT_EQ(sym_count(), 3);
    symtab_rebalance(root);
    EXPECT_EQ(harness_symbol(u"tmp"), nullptr);
    EXPECT_EQ(harness_symbol(u"kept"), kept);
    EXPECT_EQ(sym_count(), 2);
    expect_consistent(root, {list});
    (void)tmp;

    // The last outside holder of a dead entry lets go: it leaves at once. A bound name stays.
    ws_release(&list[3]);
    EXPECT_EQ(harness_symbol(u"kept"), nullptr);
    ws_release(&list[4]);
    EXPECT_EQ(harness_symbol(u"var"), var);
    expect_consistent(root, {list});
    EXPECT_EQ(testheap_used_blocks(), before + 2);  // var and its value
}

TEST_F(Sym, FlattenCountsAndDropsDeadEntries) {
    Word words = 0;
    for (const char16_t *s : {u"a", u"b", u"c", u"d", u"eeeeeeee"}) {
        Word *e = insert(s);
        if (s[0] != u'c') {
            bind(e);
            words += ws_block_words(e);
        }
    }
    Word out[2];
    symtab_flatten(out, root);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], words);
    // A chain of left links in descending order, every right link a thread.
    Name expect[] = {u"eeeeeeee", u"d", u"b", u"a"};
    Word *e = L(root);
    for (auto &n : expect) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(symbol_name(e), n);
        EXPECT_TRUE(threaded(e));
        e = L(e);
    }
    EXPECT_EQ(e, nullptr);
    expect_consistent(root);
}

TEST_F(Sym, Aliases) {
    Word *c = insert(u"c");
    bind(c);
    Word *b = insert(u"b");
    Word *a = insert(u"a");
    sym_set_class(b, NC_ALIAS);
    b[SYM_VALUE] = ws_word(c);
    c[1]++;
    sym_set_class(a, NC_ALIAS);
    a[SYM_VALUE] = ws_word(b);
    b[1]++;
    EXPECT_EQ(harness_symbol(u"a"), c);
    EXPECT_EQ(sym_last_found, a);
    EXPECT_EQ(sym_follow_alias(b), c);

    // An alias whose value is neither a symbol nor an alias record stands for itself.
    Word *d = insert(u"d");
    sym_set_class(d, NC_ALIAS);
    d[SYM_VALUE] = ws_word(new_int_scalar());
    EXPECT_EQ(harness_symbol(u"d"), d);
    expect_consistent(root);
}

TEST_F(Sym, AliasRecordKeepsItsTargetsTableAlive) {
    Word *ns = frame_new(0x8D, 9, 8);  // a space record; its release is the namespaces' own
    Word before = testheap_used_blocks();

    // The target table, with one bound name.
    Word *t2 = new_table();
    Word *target = insert(u"target");
    bind(target);
    Word *rec = ws_alloc_words(7);
    rec[1] = 1;
    rec[2] = 0x5AD5;
    rec[3] = ws_word(ns);
    rec[4] = 2;
    rec[5] = ws_word(t2);
    rec[6] = ws_word(target);
    ns[1]++;
    t2[1]++;
    target[1]++;

    // The alias in the first table; the second table loses its slot.
    ws_release(&root_slot(5));
    root_slot(5) = ws_word(root);
    Word *y = insert(u"y");
    sym_set_class(y, NC_ALIAS);
    y[SYM_VALUE] = ws_word(rec);
    EXPECT_EQ(harness_symbol(u"y"), target);
    EXPECT_LT(t2[0], 0);
    EXPECT_EQ(symbol_name(target), u"target");
    EXPECT_EQ(ns[1], 2);

    // The alias goes: the record lets go of the space, the table and the target.
    sym_set_class(y, NC_UNDEFINED);
    ws_release(&y[SYM_VALUE]);
    EXPECT_EQ(ns[1], 1);
    EXPECT_EQ(testheap_used_blocks(), before + 1);  // y alone is left
    expect_consistent(root);
}

TEST_F(Sym, LookupTrimmed) {
    // The system-name entries live in a table of their own, listed by RootTable slot 6 at
    // their variable numbers (⎕CT 0, ⎕IO 2, ⎕ML 15).
    Word *sys = new_table();
    Word *list = new_list(16);
    const Name sysnames[] = {u"⎕CT", u"⎕IO", u"⎕ML"};
    const int numbers[] = {0, 2, 15};
    for (int i = 0; i < 3; i++) {
        Word *e = insert(sysnames[i]);
        sym_set_class(e, NC_SYSTEM);
        hold_entry(list, numbers[i], e);
    }
    root_slot(6) = ws_word(list);
    root_slot(5) = ws_word(root);
    Word *x = insert(u"x");
    struct { Name text; Word *expect; } cases[] = {
        {u" ⎕IO ", ws_ptr(list[3 + 2])}, {u"⎕ML", ws_ptr(list[3 + 15])},
        {u"⎕io", ws_ptr(list[3 + 2])}, {u"  x  ", x}, {u"x", x},
        {u"   ", nullptr}, {u"", nullptr}, {u"⎕", nullptr}, {u"⎕XX", nullptr}, {u" y", nullptr},
        {u"⎕ IO", nullptr},
    };
    for (auto &c : cases)
        EXPECT_EQ(sym_lookup_trimmed(c.text.data(), c.text.size()), c.expect)
            << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(sym_count(), 1);  // probes only
    root_slot(5) = ws_word(sys);
    expect_consistent(sys, {list});
    root_slot(5) = ws_word(root);
}

// Builds a table by inserting the letters of order, unlinks one, and checks what is left.
TEST_F(Sym, UnlinkShapes) {
    struct { const char *order; char gone; const char *shape; } cases[] = {
        {"dbfaceg", 'a', "leaf, a left child"},
        {"dbfaceg", 'g', "leaf, a right child"},
        {"dbfa", 'b', "only a left subtree"},
        {"dbfc", 'b', "only a right subtree"},
        {"dbfaceg", 'b', "both subtrees"},
        {"dbfaceg", 'd', "both subtrees, at the top"},
        {"dbhfiegc", 'd', "both, successor deep in the right subtree"},
        {"dbhfieg", 'h', "both, right child of its parent"},
        {"a", 'a', "the only entry"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.shape);
        ws_release(&root_slot(5));
        root = new_table();
        for (const char *p = c.order; *p; p++) insert(Name(1, (char16_t)*p));
        Word n = sym_count();
        Word used = testheap_used_blocks();
        Word *e = harness_symbol(Name(1, (char16_t)c.gone));
        ASSERT_NE(e, nullptr);
        sym_unlink(e);
        EXPECT_EQ(harness_symbol(Name(1, (char16_t)c.gone)), nullptr);
        EXPECT_EQ(sym_count(), n - 1);
        EXPECT_EQ(testheap_used_blocks(), used - 1);
        expect_consistent(root);
        for (const char *p = c.order; *p; p++) {
            if (*p != c.gone) {
                EXPECT_NE(harness_symbol(Name(1, (char16_t)*p)), nullptr) << *p;
            }
        }
    }
}

TEST_F(Sym, UnlinkOfAHeldEntryCutsItLoose) {
    Word *list = new_list(1);
    for (const char16_t *s : {u"m", u"f", u"t"}) insert(s);
    Word *f = harness_symbol(u"f");
    hold_entry(list, 0, f);
    Word used = testheap_used_blocks();
    sym_unlink(f);
    EXPECT_EQ(harness_symbol(u"f"), nullptr);
    EXPECT_EQ(f[1], 1);
    EXPECT_EQ(testheap_used_blocks(), used);
    expect_consistent(root, {list});
    ws_release(&list[3]);  // the last holder lets go: now it is freed
    EXPECT_EQ(testheap_used_blocks(), used - 1);
    expect_consistent(root, {list});
}

TEST_F(Sym, ReleasingTheRootFreesTheWholeTable) {
    ws_release(&root_slot(5));
    Word before = testheap_used_blocks();
    root = new_table();
    for (int i = 0; i < 300; i++) {
        Word *e = insert(seq_name((i * 37) % 300));
        if (i % 3 == 0) bind(e);
    }
    Word *target = harness_symbol(seq_name(0));
    Word *alias = insert(u"alias");  // an alias to another entry of the table
    sym_set_class(alias, NC_ALIAS);
    alias[SYM_VALUE] = ws_word(target);
    target[1]++;
    expect_consistent(root);
    ws_release(&root_slot(5));
    EXPECT_EQ(testheap_used_blocks(), before);
}

TEST_F(Sym, ReleasingTheRootLeavesHeldEntriesLoose) {
    ws_release(&root_slot(5));
    Word *list = new_list(1);
    Word before = testheap_used_blocks();
    root = new_table();
    for (int i = 0; i < 20; i++) bind(insert(seq_name(i)));
    Word *held = harness_symbol(seq_name(7));
    hold_entry(list, 0, held);
    ws_release(&root_slot(5));
    EXPECT_LT(held[0], 0);
    EXPECT_EQ(held[1], 1);
    EXPECT_EQ(held[SYM_LEFT], 0);
    EXPECT_EQ(held[SYM_RIGHT], 0);
    EXPECT_EQ(held[SYM_VALUE], 0);
    EXPECT_EQ(testheap_used_blocks(), before + 1);
    ws_release(&list[3]);
    EXPECT_EQ(testheap_used_blocks(), before);
}

TEST_F(Sym, OwnersAreCountedAndReleased) {
    // A space record current in slot 12 with its own reference in word 8, as spaces are.
    Word *ns = frame_new(0x8D, 9, 8);
    Word *ref = frame_new(0x0F, 0, 0);
    ns[8] = ws_word(ref);
    ref[3] = ws_word(ns);
    ns[1]++;
    root_slot(12) = ws_word(ns);
    root[SYM_OWNER] = ws_word(ref);
    ref[1]++;
    Word base = ref[1];
    Word *a = insert(u"a");
    insert(u"b");
    insert(u"c");
    EXPECT_EQ(a[SYM_OWNER], ws_word(ref));
    EXPECT_EQ(ref[1], base + 3);
    sym_unlink(a);  // its right link leads to an entry with the same owner
    EXPECT_EQ(ref[1], base + 2);
    ws_release(&root_slot(5));
    EXPECT_EQ(ref[1], base - 1);  // the root's own reference went too
    root_slot(12) = 0;
}

TEST_F(Sym, ResortAfterNamesWereRewritten) {
    std::vector<Word *> entries;
    for (int i = 0; i < 200; i++) {
        entries.push_back(insert(seq_name(i)));
        bind(entries.back());
    }
    // Rewrite every name backwards ("n0123" becomes "3210n"): the tree's order is now wrong.
    for (Word *e : entries) {
        char16_t *s = static_cast<char16_t *>(sym_name(e));
        std::reverse(s, s + str16_len(s));
    }
    symtab_resort(root);
    expect_consistent(root);
    for (int i = 0; i < 200; i++) {
        Name n = seq_name(i);
        std::reverse(n.begin(), n.end());
        EXPECT_EQ(harness_symbol(n), entries[i]) << i;
    }
    EXPECT_LT(max_depth(L(root), 1), 16);
}

// A seeded sequence of inserts, probes, bindings, holds, aliases, unlinks and rebuilds; after
// every step the table is checked whole.
TEST_F(Sym, RandomOperationsKeepTheTableConsistent) {
    const int HOLDS = 16;
    std::mt19937 rng(20240611);
    Word *list = new_list(HOLDS);
    ws_release(&root_slot(5));
    Word before = testheap_used_blocks();
    root = new_table();
    auto rnd = [&](int n) { return (int)(rng() % (unsigned)n); };
    auto random_name = [&] {
        Name s;
        int len = 1 + rnd(3);
        for (int i = 0; i < len; i++)
            s.push_back((char16_t)(rnd(2) ? u'a' + rnd(3) : 0x8000 + rnd(2)));
        return s;
    };
    auto entries = [] {
        std::vector<Word *> v;
        for (Word *e = sym_next(nullptr); e; e = sym_next(e)) v.push_back(e);
        return v;
    };
    for (int step = 0; step < 3000; step++) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        std::vector<Word *> all = entries();
        Word *some = all.empty() ? nullptr : all[rnd((int)all.size())];
        int op = rnd(100);
        if (op < 30) {
            Name n = random_name();
            Word *e = insert(n);
            Word *last = sym_last_found;
            EXPECT_EQ(symbol_name(last), n);
            EXPECT_EQ(e, sym_follow_alias(last));
        } else if (op < 45) {
            Name n = random_name();
            Word *expect = nullptr;
            for (Word *e : all)
                if (symbol_name(e) == n) expect = e;
            EXPECT_EQ(harness_symbol(n), sym_follow_alias(expect));
        } else if (op < 55 && some && sym_class(some) == NC_UNDEFINED) {
            bind(some);
        } else if (op < 60 && some && sym_class(some) != NC_UNDEFINED) {
            sym_set_class(some, NC_UNDEFINED);
            slot_release(&some[SYM_VALUE]);
        } else if (op < 70 && some) {
            int i = rnd(HOLDS);
            if (!list[3 + i]) hold_entry(list, i, some);
        } else if (op < 80) {
            int i = rnd(HOLDS);
            if (list[3 + i]) ws_release(&list[3 + i]);
        } else if (op < 85 && some && sym_class(some) == NC_UNDEFINED && all.size() > 1) {
            Word *target = all[rnd((int)all.size())];
            if (target != some && sym_follow_alias(target) != some) {
                sym_set_class(some, NC_ALIAS);
                some[SYM_VALUE] = ws_word(target);
                target[1]++;
            }
        } else if (op < 95 && some) {
            sym_unlink(some);
        } else if (op < 98) {
            symtab_rebalance(root);
        } else {
            Word out[2];
            symtab_flatten(out, root);
            EXPECT_EQ(out[0], sym_count());
        }
        expect_consistent(root, {list});
        if (HasFatalFailure()) return;
    }
    for (int i = 0; i < HOLDS; i++)
        if (list[3 + i]) ws_release(&list[3 + i]);
    ws_release(&root_slot(5));
    EXPECT_EQ(testheap_used_blocks(), before);
}

// Entries of old images have 8-bit names and no owner word; they are searched, walked,
// re-sorted and released like the others.
TEST_F(Sym, EightBitNamesWithoutOwner) {
    Word before = testheap_used_blocks();
    Word *old = ws_alloc_words(7);
    old[1] = 0;
    old[2] = BK_SYMBOL | SYMF_THREAD;
    old[SYM_LEFT] = old[SYM_VALUE] = old[6] = 0;
    old[SYM_RIGHT] = 0;
    memcpy(old + 6, "mid", 4);
    root[SYM_LEFT] = ws_word(old);
    old[1]++;
    old[SYM_RIGHT] = ws_word(root);
    root[1]++;
    bind(old);
    EXPECT_EQ(std::string(static_cast<const char *>(sym_name(old))), "mid");
    EXPECT_EQ(harness_symbol(u"mid"), old);
    EXPECT_EQ(lookup_key({ET_CHAR8, {'m', 'i', 'd'}}, sym_probe), old);
    EXPECT_EQ(sym_lookup_own_name(sym_probe, old), old);
    Word *hi = insert(u"zz");
    Word *lo = insert(u"a");
    EXPECT_EQ(sym_next(nullptr), lo);
    EXPECT_EQ(sym_next(lo), old);
    EXPECT_EQ(sym_next(old), hi);
    bind(hi);
    bind(lo);
    symtab_resort(root);
    EXPECT_EQ(sym_next(nullptr), lo);
    EXPECT_EQ(sym_next(lo), old);
    EXPECT_EQ(sym_next(old), hi);
    sym_unlink(old);
    EXPECT_EQ(harness_symbol(u"mid"), nullptr);
    ws_release(&root_slot(5));
    EXPECT_EQ(testheap_used_blocks(), before - 1);  // the fixture's root went too
}

TEST_F(Sym, LookupInAnotherTable) {
    Word *other = new_table();
    Word *pub = insert(u"pub");
    pub[2] |= SYMF_ATTR30;
    Word *priv = insert(u"priv");
    root_slot(5) = ws_word(root);
    EXPECT_EQ(sym_lookup_in(other, u"pub", 3, ET_CHAR16, 0), pub);
    EXPECT_EQ(sym_lookup_in(other, u"priv", 4, ET_CHAR16, 0), nullptr);
    EXPECT_EQ(sym_lookup_in(other, u"priv", 4, ET_CHAR16, 1), priv);
    EXPECT_EQ(sym_lookup_in(other, u"none", 4, ET_CHAR16, 1), nullptr);
    EXPECT_EQ(root_slot(5), ws_word(root));
    EXPECT_EQ(sym_count(), 0);

    // Made visible here: the same name in this table, with the other entry's bits 28 and 30.
    pub[2] |= SYMF_ATTR28;
    Word *here = sym_make_visible(pub);
    EXPECT_NE(here, pub);
    EXPECT_EQ(symbol_name(here), u"pub");
    EXPECT_EQ(here[2] & (SYMF_ATTR28 | SYMF_ATTR30), SYMF_ATTR28 | SYMF_ATTR30);
    Word *se = insert(u"⎕SE");
    sym_set_class(se, NC_SYSTEM);
    se[2] |= 13 << 4;
    EXPECT_EQ(sym_make_visible(se), se);
    expect_consistent(root);
    Word held = ws_word(other);  // the test's own reference to the other table
    ws_release(&held);
}

TEST_F(Sym, LookupOfArraysAndTexts) {
    Word *a = ws_alloc_array(ET_CHAR8, 1, 3);
    memcpy(ws_array_data(a), "abc", 3);
    Word *e = sym_lookup_array(sym_insert, a);
    EXPECT_EQ(symbol_name(e), u"abc");
    Word *m = pk_alloc_matrix(ET_CHAR16, 1, 3);
    memcpy(ws_array_data(m), u"abc", 6);
    EXPECT_EQ(sym_lookup_array(sym_probe, m), e);
    Word *num = ws_alloc_array(ET_INT32, 1, 3);
    EXPECT_EQ(sym_lookup_array(sym_insert, num), nullptr);

    uint16_t classic[256];
    for (int i = 0; i < 256; i++) classic[i] = (uint16_t)i;
    classic[0x80] = 0x2395;
    const uint8_t text[] = {0x80, 'I', 'O', 0};
    Word *q = sym_lookup_text(0, text, 0, 1, 0, 1, classic);
    EXPECT_EQ(symbol_name(q), u"⎕IO");
    EXPECT_EQ(q[2] & (SYMF_ATTR28 | SYMF_ATTR30), SYMF_ATTR30);
    EXPECT_EQ(sym_lookup_text(1, u"⎕IO", 0, 0, 1, 1, nullptr), q);
    EXPECT_EQ(q[2] & (SYMF_ATTR28 | SYMF_ATTR30), SYMF_ATTR28);
    EXPECT_EQ(sym_lookup_text(1, u"⎕IO", 0, 0, 0, 0, nullptr), q);
    EXPECT_EQ(q[2] & (SYMF_ATTR28 | SYMF_ATTR30), SYMF_ATTR28);
    expect_consistent(root);
}

TEST_F(Sym, NameTooLong) {
    Word used = testheap_used_blocks();
    AplErr e = apl_catch([] { sym_lookup(u"x", (size_t)1 << 31, ET_CHAR16, sym_insert, 0); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_LIMIT);
    EXPECT_EQ(e.detail, 70);
    EXPECT_EQ(e.source, "symtab");
    EXPECT_EQ(e.line, SYM_LINE_NAME_TOO_LONG);
    EXPECT_EQ(testheap_used_blocks(), used);
    EXPECT_EQ(root_slot(29), 0);
    EXPECT_EQ(sym_count(), 0);
}

// WS FULL inside an insertion, under a main loop's error point (the guard that puts RootTable
// slots 29 and 30 back only runs once the main loop has started).
TEST(SymFull, InsertionLeavesTheTableAsItWas) {
    testheap_init(1 << 16);
    RecoveryPoint point;
    err_main_point = &point;
    err_main_started = 1;
    Word *root = new_table();
    for (int i = 0; i < 10; i++) insert(seq_name(i));
    Word *key = ws_alloc_array(ET_CHAR16, 1, 400);  // the key's holder, in a register
    Rarg() = ws_word(key);
    char16_t *k = reinterpret_cast<char16_t *>(ws_array_data(key));
    for (int i = 0; i < 400; i++) k[i] = u'z';
    Word largest = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (p[0] > largest) largest = p[0];
    Word *filler = ws_alloc_array(ET_INT64, 1, largest - 60);  // leaves too little for the entry
    Word parent = L(root) ? ws_word(harness_symbol(seq_name(9))) : 0;
    Word parent_count = ws_ptr(parent)[1];
    Word root_count = root[1];
    int v = err_try(&point, [&] { sym_lookup_array(sym_insert, key); });
    EXPECT_EQ(v, 1);
    EXPECT_EQ(err_last.number, EN_WS_FULL);
    EXPECT_EQ(root_slot(29), 0);
    EXPECT_EQ(root_slot(30), 0);
    EXPECT_EQ(key[1], 1);
    EXPECT_EQ(ws_ptr(parent)[1], parent_count);
    EXPECT_EQ(root[1], root_count);
    EXPECT_EQ(sym_count(), 10);
    expect_consistent(root);
    (void)filler;
    err_main_started = 0;
    err_main_point = nullptr;
    err_hook = nullptr;
    EXPECT_TRUE(testheap_walk_ok());
    testheap_free();
}

TEST_F(Sym, ValueNameClasses) {
    auto block = [](Word words, Word type) {
        Word *p = ws_alloc_words(words);
        p[1] = 1;
        p[2] = type;
        for (Word i = 3; i < words; i++) p[i] = 0;
        return ws_word(p);
    };
    Word ns = block(14, 0x58D5), ns_marked = block(14, 0x58D5), ns_special = block(14, 0x58D5);
    ws_ptr(ns_marked)[13] = 0x10;
    ws_ptr(ns_special)[13] = 0x100;
    Word ref = block(5, 0x50F5), ref_marked = block(5, 0x50F5);
    ws_ptr(ref)[3] = ns;
    ws_ptr(ref_marked)[3] = ns_marked;
    struct { const char *what; Word value; int name_class, space_class; } cases[] = {
        {"null", 0, 0, 0},
        {"primitive code", 37, 3, 2},
        {"simple array", ws_word(new_int_scalar()), 2, 2},
        {"nested array", ws_word(ws_alloc_array(ET_POINTER, 1, 2)), 2, 2},
        {"namespace reference", ref, 9, 9},
        {"reference to a marked space", ref_marked, 10, 10},
        {"space record", ns, 9, 9},
        {"space record, flag 8", ns_special, 2, 2},
        {"dfn record", block(6, 0x5145), 3, 2},
        {"other record", block(6, 0x5235), 0, 2},
        {"frame of class 3", block(6, 0x3095), 0, 2},
        {"defined function", block(12, BK_FNBODY), 3, 2},
        {"defined operator (type bit 11)", block(12, BK_FNBODY | 0x800), 4, 2},
        {"external function", block(6, BK_CODE), 3, 2},
        {"function node", block(6, BK_FNNODE), 3, 2},
        {"indirect value", block(6, BK_INDIRECT | 0x20), 2, 2},
        {"raw data", block(4, BK_RAW), 0, 2},
        {"pointer list", block(4, BK_PTRLIST), 0, 2},
    };
    for (auto &c : cases) {
        EXPECT_EQ(value_name_class(c.value), c.name_class) << c.what;
        EXPECT_EQ(value_space_class(c.value), c.space_class) << c.what;
    }
}

TEST_F(Sym, NameClassTexts) {
    const char16_t *texts[16] = {
        u"Undefined", u"Label", u"Variable", u"Function", u"Operator", u"", u"", u"Method",
        u"Property", u"Namespace", u"Class Template", u"", u"", u"", u"", u"Session",
    };
    Word *e = insert(u"e");
    for (int c = 0; c < 16; c++) {
        sym_set_class(e, c);
        EXPECT_EQ(Name(name_class_text(e)), Name(texts[c])) << c;
    }
    // A space that is a class.
    Word *ns = frame_new(0x8D, 9, 8);
    ns[13] = 0x08;
    Word *ref = frame_new(0x0F, 0, 0);
    ref[3] = ws_word(ns);
    sym_set_class(e, NC_NAMESPACE);
    e[SYM_VALUE] = ws_word(ref);
    EXPECT_EQ(Name(name_class_text(e)), u"Class");
    ns[13] = 0;
    EXPECT_EQ(Name(name_class_text(e)), u"Namespace");
    e[SYM_VALUE] = 0;
    sym_set_class(e, 0);
}

TEST_F(Sym, Describe) {
    auto array = [](int type, std::vector<Word> shape) {
        Word count = 1;
        for (Word n : shape) count *= n;
        Word *a = ws_alloc_array(type, (int)shape.size(), count);
        for (size_t i = 0; i < shape.size(); i++) a[3 + i] = shape[i];
        return ws_word(a);
    };
    struct { int cls; Word value; Name text; } cases[] = {
        {NC_VARIABLE, array(ET_DOUBLE, {2, 3}), u"Matrix: 2x3 double"},
        {NC_VARIABLE, array(ET_INT32, {3}), u"Vector: 3 int"},
        {NC_VARIABLE, array(ET_BOOL, {}), u"Scalar: bool"},
        {NC_VARIABLE, array(ET_CHAR8, {2, 3, 4}), u"Array: 2x3x4 char"},
        {NC_PROPERTY, array(ET_POINTER, {0}), u"Vector: 0 nested"},
        {NC_VARIABLE, array(ET_DEC128, {1, 1}), u"Matrix: 1x1 decimal"},
        {NC_LABEL, 0, u"junkLabel "},  // appended to what the buffer holds
        {NC_UNDEFINED, 0, u""},
        {NC_FUNCTION, 12, u""},  // function values are described by their own layers
    };
    Word *e = insert(u"e");
    for (auto &c : cases) {
        sym_set_class(e, c.cls);
        e[SYM_VALUE] = c.value;
        char16_t buf[64] = u"junk";
        sym_describe(e, buf, 64, 0);
        EXPECT_EQ(Name(buf), c.text) << (&c - cases);
    }
    // A label is appended; the capacity cuts the text and keeps the NUL.
    sym_set_class(e, NC_LABEL);
    char16_t buf[16] = u"[3] ";
    sym_describe(e, buf, 16, 0);
    EXPECT_EQ(Name(buf), u"[3] Label ");
    sym_set_class(e, NC_VARIABLE);
    e[SYM_VALUE] = cases[0].value;
    sym_describe(e, buf, 8, 0);
    EXPECT_EQ(Name(buf), u"Matrix:");
    // A space.
    Word *ns = frame_new(0x8D, 9, 8);
    sym_set_class(e, NC_NAMESPACE);
    e[SYM_VALUE] = ws_word(ns);
    sym_describe(e, buf, 16, 0);
    EXPECT_EQ(Name(buf), u"Namespace");
    buf[0] = 0;
    EXPECT_EQ(sym_describe_class(e, buf, 16), 9u);
    e[SYM_VALUE] = 0;
    sym_set_class(e, 0);
}

TEST_F(Sym, ValueBytes) {
    Word *e = insert(u"e");
    Word slot = ws_word(e);
    EXPECT_EQ(sym_value_bytes(&slot), 0);
    Word none = 0;
    EXPECT_EQ(sym_value_bytes(&none), 0);
    bind(e);
    EXPECT_EQ(sym_value_bytes(&slot), (8 + 4) * 8);

    // What the size walk cannot measure gives -1 and lets go of the walk's map and scratch.
    Word used = testheap_used_blocks();
    slot_release(&e[SYM_VALUE]);
    Word *iv = ws_alloc_words(5);  // an indirect value of a subtype without a size
    iv[1] = 1;
    iv[2] = BK_INDIRECT | 1 << 4;
    iv[3] = iv[4] = 0;
    e[SYM_VALUE] = ws_word(iv);
    root_slot(27) = ws_word(new_int_scalar());
    reg_ctx.scratch = ws_word(new_int_scalar());
    err_main_started = 1;  // the guard catches what the main loop would otherwise get
    EXPECT_EQ(sym_value_bytes(&slot), -1);
    err_main_started = 0;
    EXPECT_EQ(root_slot(27), 0);
    EXPECT_EQ(reg_ctx.scratch, 0);
    EXPECT_EQ(testheap_used_blocks(), used);
}

TEST_F(Sym, SharedVariables) {
    Word *e = insert(u"e");
    Word *iv = ws_alloc_words(6);
    iv[1] = 1;
    for (int sub : {2, 3, 0}) {
        iv[2] = BK_INDIRECT | sub << 4;
        e[SYM_VALUE] = ws_word(iv);
        sym_set_class(e, NC_VARIABLE);
        EXPECT_EQ(sym_is_shared_var(e), sub != 0) << sub;
        sym_set_class(e, NC_FUNCTION);
        EXPECT_EQ(sym_is_shared_var(e), 0);
    }
    e[SYM_VALUE] = 0;
    sym_set_class(e, 0);
}

// A 6-word kind-1 block belongs to the interned-array tree, which decides its release: one
// that holds no array is a tree holder and goes with its last reference.
TEST_F(Sym, InternedTreeBlocksGoToTheTree) {
    Word *node = ws_alloc_words(6);
    node[1] = 1;
    node[2] = BK_SYMBOL;
    for (int i = 3; i < 6; i++) node[i] = 0;
    Word slot = ws_word(node);
    ws_release(&slot);
    EXPECT_GT(node[0], 0);
}

}  // namespace

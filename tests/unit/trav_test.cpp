// The generic traversal: visits and rebuilds by the layout table, pruning, replacement, the
// order of function-node operands, symbol tables walked as lists and rebalanced or read in
// order as they stand, missing rows, the path text, the table check, resumption after a jump
// and cut-back of a walk's frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/cutback.h"
#include "core/nested/trav.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

struct Trav : CensusLines {};

Word *nest_taking(std::initializer_list<Word *> items, std::initializer_list<Word> shape) {
    Word n = 1;
    for (Word s : shape) n *= s;
    Word *a = ws_alloc_array(ET_POINTER, (int)shape.size(), n);
    int i = 0;
    for (Word s : shape) a[3 + i++] = s;
    Word *d = ws_array_data(a);
    i = 0;
    for (Word *p : items) d[i++] = ws_word(p);  // the new array takes the item's reference
    if (n == 0 && items.size()) d[0] = ws_word(items.begin()[0]);
    return a;
}

Word *num(int64_t v) {
    Word *p = ws_alloc_array(ET_INT32, 0, 1);
    reinterpret_cast<int32_t *>(ws_array_data(p))[0] = (int32_t)v;
    return p;
}

int64_t num_of(Word v) { return reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(v)))[0]; }

// What the routines saw: (depth, value or -1 for a nested array) in order.
struct Seen {
    std::vector<std::pair<Word, int64_t>> pre, post;
    Word prune = 0;     // a value whose descendants are skipped
    int64_t replace = -1000;  // a scalar whose value becomes 100 + it
};

int64_t label(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return -2;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && ws_elem_type(p) == ET_INT32 ? num_of(v) : -1;
}

Word record_pre(Word *slot, Word depth, Word flags, Word context) {
    Seen *s = reinterpret_cast<Seen *>(context);
    s->pre.push_back({depth, label(*slot)});
    if (label(*slot) == s->replace) {
        Word *z = num(100 + s->replace);
        slot_release(slot);
        *slot = ws_word(z);
    }
    return *slot == s->prune ? 0 : flags;
}

Word record_post(Word *slot, Word depth, Word flags, Word context) {
    reinterpret_cast<Seen *>(context)->post.push_back({depth, label(*slot)});
    return flags;
}

const Word NESTED = trav_kind_bit(BK_NESTED);

Word walk(Word *slot, Seen &s, Word flags = NESTED) {
    return trav_walk(record_pre, record_post, slot, flags, reinterpret_cast<Word>(&s));
}

TEST_F(Trav, NullSimpleAndEmptyRoots) {
    Held root;
    Word frames = reg_ctx.frame_list;
    Seen s;
    walk(root.slot(), s);
    EXPECT_EQ(s.pre, (std::vector<std::pair<Word, int64_t>>{{0, -2}}));
    EXPECT_EQ(s.post.size(), 1u);
    root.root.value = ws_word(num(7));
    Word free_before = testheap_free_words();
    Seen t;
    walk(root.slot(), t);
    EXPECT_EQ(t.pre, (std::vector<std::pair<Word, int64_t>>{{0, 7}}));
    EXPECT_EQ(t.post, t.pre);
    EXPECT_EQ(testheap_free_words(), free_before) << "nothing allocated";
    slot_release(root.slot());
    // An empty nested vector: its prototype is visited once, at depth 1.
    root.root.value = ws_word(nest_taking({num(5)}, {0}));
    Seen u;
    walk(root.slot(), u);
    EXPECT_EQ(u.pre, (std::vector<std::pair<Word, int64_t>>{{0, -1}, {1, 5}}));
    EXPECT_EQ(u.post, (std::vector<std::pair<Word, int64_t>>{{1, 5}, {0, -1}}));
    EXPECT_EQ(reg_ctx.frame_list, frames);
}

TEST_F(Trav, PruningAndReplacement) {
    Word *inner = nest_taking({num(1), num(2)}, {2});
    Held root(nest_taking({inner, num(3), nest_taking({num(4)}, {})}, {3}));
    inner[1]++;  // the test keeps it
    Seen s;
    s.prune = ws_word(inner);
    s.replace = 4;
    walk(root.slot(), s);
    std::vector<std::pair<Word, int64_t>> want = {{0, -1}, {1, -1}, {1, 3}, {1, -1}, {2, 4}};
    EXPECT_EQ(s.pre, want) << "the pruned array's items are skipped, its siblings are not";
    Word *third = ws_ptr(ws_array_data(root.array())[2]);
    EXPECT_EQ(num_of(ws_array_data(third)[0]), 104) << "the parent holds the replacement";
    EXPECT_EQ(inner[1], 2);
    inner[1]--;
}

TEST_F(Trav, FunctionNodeOperandOrder) {
    for (Word code : {(Word)0x45, (Word)0x2D, (Word)0x30}) {
        Word *node = ws_alloc_words(6);
        node[1] = 1;
        node[2] = BK_FNNODE;
        node[3] = ws_word(num(1));
        node[4] = code;  // a small code: not visited
        node[5] = ws_word(num(2));
        Held root(node);
        Seen s;
        walk(root.slot(), s, trav_kind_bit(BK_FNNODE));
        ASSERT_EQ(s.pre.size(), 3u);
        bool right_first = code != 0x30;
        EXPECT_EQ(s.pre[1].second, right_first ? 2 : 1) << code;
        EXPECT_EQ(s.pre[2].second, right_first ? 1 : 2) << code;
    }
}

int height(Word *e) {
    if (!e) return 0;
    int l = e[SYM_LEFT] ? height(ws_ptr(e[SYM_LEFT])) : 0;
    int r = (e[2] & SYMF_THREAD) || !e[SYM_RIGHT] ? 0 : height(ws_ptr(e[SYM_RIGHT]));
    return 1 + std::max(l, r);
}

Word count_entries(Word *slot, Word, Word flags, Word context) {
    if ((uint64_t)*slot >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(*slot)) == BK_SYMBOL)
        ++*reinterpret_cast<Word *>(context);
    return flags;
}

// A space's table is walked as a list of entries and left rebalanced; names still resolve.
TEST_F(Trav, SpaceTableWalkedAsListAndRebalanced) {
    std::vector<std::u16string> lines = {u"s←⎕NS ''"};
    for (char c = 'a'; c <= 'p'; c++) lines.push_back(u"s." + std::u16string(1, c) + u"←⍳2");
    harness_run(lines);
    Word *ref = ws_ptr(harness_symbol(u"s")[SYM_VALUE]);
    Held root(ws_ptr(ref[NSREF_TARGET]));
    ws_add_ref(root.root.value);
    Word entries = 0;
    trav_walk(count_entries, nullptr, root.slot(), trav_kind_bit(BK_RECORD) | NESTED, reinterpret_cast<Word>(&entries));
    EXPECT_GE(entries, 17) << "sixteen names and the root entry";
    Word *table = ws_ptr(root.array()[NS_TABLE]);
    EXPECT_LE(height(table), 7);
    HarnessRun r = harness_run({u"s.a,s.p"});
    EXPECT_EQ(r.output, "1 2 1 2\n");
    ws_check(2);
}

// What a walk under TRAV_IN_ORDER saw: the names of the entries whose values it visited, in
// order, and the deepest depth.
struct InOrderSeen {
    std::vector<std::u16string> names;
    Word deepest = 0;
};

Word in_order_pre(Word *, Word depth, Word flags, Word context) {
    InOrderSeen *s = reinterpret_cast<InOrderSeen *>(context);
    if (depth > s->deepest) s->deepest = depth;
    Word *b = depth ? ws_ptr(pi_top_frame()[TRF_BLOCK]) : nullptr;
    if (b && ws_kind(b) == BK_SYMBOL) s->names.push_back(sym_name_u16(b));
    return flags;
}

// Every entry of a table (the root last) with its count and links.
std::vector<Word> table_words(Word *root) {
    std::vector<Word> w;
    for (Word *e = symtab_next(root, nullptr);; e = symtab_next(root, e)) {
        Word *x = e ? e : root;
        w.insert(w.end(), {ws_word(x), x[1], x[SYM_LEFT], x[SYM_RIGHT]});
        if (!e) return w;
    }
}

// A table read in order is left as it stands: the values of its named entries come in name
// order, from one frame for the whole table, and every entry keeps its count and links.
TEST_F(Trav, SpaceTableReadInOrderAsItStands) {
    std::vector<std::u16string> lines = {u"s←⎕NS ''"};
    for (char c : std::string("pckaxmbqdzyne")) lines.push_back(u"s." + std::u16string(1, c) + u"←⍳2");
    lines.push_back(u"s.⎕EX 'm' ⋄ s.n←0");
    harness_run(lines);
    Word *ref = ws_ptr(harness_symbol(u"s")[SYM_VALUE]);
    Held record(ws_ptr(ref[NSREF_TARGET]));
    ws_add_ref(record.root.value);
    Word *table = ws_ptr(record.array()[NS_TABLE]);
    std::vector<Word> before = table_words(table);
    InOrderSeen seen;
    trav_walk(in_order_pre, nullptr, record.slot(),
              trav_kind_bit(BK_RECORD) | NESTED | TRAV_TABLE_ONLY | TRAV_IN_ORDER, reinterpret_cast<Word>(&seen));
    std::vector<std::u16string> expected;
    for (char c : std::string("abcdeknpqxyz")) expected.push_back(std::u16string(1, c));
    expected.push_back(u"\xFFFF");  // the root entry last
    EXPECT_EQ(seen.names, expected);
    EXPECT_EQ(seen.deepest, 2) << "the record's words, then the entries' values under one cursor";
    EXPECT_EQ(table_words(ws_ptr(record.array()[NS_TABLE])), before);
    HarnessRun r = harness_run({u"s.a,s.z,s.n"});
    EXPECT_EQ(r.output, "1 2 1 2 0\n");
    ws_check(2);
}

TEST_F(Trav, MissingRowsAndCutBack) {
    Word *ind = ws_alloc_words(7);
    ind[1] = 1;
    ind[2] = BK_INDIRECT | 11 << 4;
    ind[3] = ind[4] = ind[5] = ind[6] = 0;
    Held root(ind);
    Word frames = reg_ctx.frame_list;
    Seen s;
    AplErr e = apl_catch([&] { walk(root.slot(), s, trav_kind_bit(BK_INDIRECT)); });
    EXPECT_EQ(e.number, (uint32_t)EN_NONCE);
    EXPECT_EQ(e.source, "trav");
    EXPECT_EQ(e.line, 151);
    // The walk's frame holds the block; cut-back releases it.
    ASSERT_NE(reg_ctx.frame_list, frames);
    EXPECT_EQ(ws_ptr(reg_ctx.frame_list)[2] & 0xFFFF, 0x50B5);
    EXPECT_EQ(root.root.value, 0);
    Word *held = ws_ptr(ws_ptr(reg_ctx.frame_list)[TRF_BLOCK]);
    EXPECT_EQ(held, ind);
    ind[1]++;
    si_pop_service_frame();
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(ind[1], 1);
    root.root.value = ws_word(ind);
    ws_check(2);
    // A kind without a row.
    Word *four = ws_alloc_words(7);
    four[1] = 1;
    four[2] = BK_FOURSLOT;
    for (int i = 3; i < 7; i++) four[i] = 0;
    Held other(four);
    e = apl_catch([&] { walk(other.slot(), s, trav_kind_bit(BK_FOURSLOT)); });
    EXPECT_EQ(e.line, 1091);
    four[1]++;
    si_pop_service_frame();
    other.root.value = ws_word(four);
}

struct PathSeen {
    Word target;
    int origin;
    std::u16string path;
};

Word path_pre(Word *slot, Word, Word flags, Word context) {
    PathSeen *p = reinterpret_cast<PathSeen *>(context);
    if (*slot == p->target) p->path = trav_path_text(p->origin);
    return flags;
}

TEST_F(Trav, PathText) {
    Word *leaf = num(9);
    Word *inner = nest_taking({num(1), num(2), leaf}, {3});
    Held root(nest_taking({num(0), inner}, {2}));
    PathSeen p{ws_word(leaf), 1, u""};
    trav_walk(path_pre, nullptr, root.slot(), NESTED, reinterpret_cast<Word>(&p));
    EXPECT_EQ(p.path, u"[⊂2 3]");
    Held one(nest_taking({num(1), num(2), num(3)}, {3}));
    p = PathSeen{ws_array_data(one.array())[2], 1, u""};
    trav_walk(path_pre, nullptr, one.slot(), NESTED, reinterpret_cast<Word>(&p));
    EXPECT_EQ(p.path, u"[3]");
    Word *l3 = num(7);
    Held three(nest_taking({nest_taking({num(0), nest_taking({num(0), num(0), l3}, {3})}, {2})}, {1}));
    p = PathSeen{ws_word(l3), 1, u""};
    trav_walk(path_pre, nullptr, three.slot(), NESTED, reinterpret_cast<Word>(&p));
    EXPECT_EQ(p.path, u"[⊂1 2 3]");
}

TEST_F(Trav, TableCheck) {
    EXPECT_EQ(trav_table_check(), -1);
    for (Word pos : {40, 48, 64, 72, 88}) EXPECT_EQ(trav_step_triples(nullptr, pos), pos % 24 == 16 ? 8 : 16) << pos;
    EXPECT_EXIT(trav_step_triples(nullptr, 56), ::testing::ExitedWithCode(3), "Syserror: 301");
}

// A pre routine that leaves the walk (as a jump to the main loop would) at the value 2.
RecoveryPoint *leave_point;
Word leaving_pre(Word *slot, Word, Word flags, Word) {
    if (label(*slot) == 2 && leave_point) err_jump(leave_point, 1);
    if (label(*slot) == 2) {
        slot_release(slot);
        *slot = ws_word(num(20));
    }
    return flags;
}

// Kind, type, shape and data of every block of a value, in order.
std::vector<Word> walk_image(Word v) {
    std::vector<Word> out;
    std::vector<Word> stack{v};
    while (!stack.empty()) {
        Word *p = ws_ptr(stack.back());
        stack.pop_back();
        out.push_back(p[2] & 0xFFF);
        out.insert(out.end(), p + 3, p + ws_block_words(p));
        if (ws_kind(p) == BK_NESTED) {
            out.resize(out.size() - (ws_block_words(p) - 3 - ws_rank(p)));  // not the addresses
            for (Word i = ws_array_count(p); i-- > 0;) stack.push_back(ws_array_data(p)[i]);
        }
    }
    return out;
}

TEST_F(Trav, ResumedWalkEndsAsAnUnbrokenOne) {
    auto make = [] { return nest_taking({num(1), nest_taking({num(2), num(3)}, {2}), num(4)}, {3}); };
    Held plain(make());
    leave_point = nullptr;
    trav_walk(leaving_pre, value_simplify_post, plain.slot(), NESTED, 0);
    Held broken(make());
    Word frames = reg_ctx.frame_list;
    RecoveryPoint point;
    leave_point = &point;
    EXPECT_EQ(err_try(&point, [&] { trav_walk(leaving_pre, value_simplify_post, broken.slot(), NESTED, 0); }), 1);
    leave_point = nullptr;
    EXPECT_NE(reg_ctx.frame_list, frames) << "the walk's frames stay";
    // What the routine would have finished with goes into the slot; the walk goes on.
    slot_release(broken.slot());
    broken.root.value = ws_word(num(20));
    trav_walk(leaving_pre, value_simplify_post, broken.slot(), NESTED | TRAV_RESUME, 0);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(walk_image(broken.root.value), walk_image(plain.root.value));
    EXPECT_EQ(num_of(ws_array_data(ws_ptr(plain.root.value))[2]), 4);
    ws_check(2);
}

}  // namespace

// Dotted names: components, resolution of text, canonical paths, name lists, full names, and
// the dot frame of dotted expressions run through the evaluator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dot.h"
#include "harness.h"
#include "ns.h"
#include "parseint.h"
#include "symtab.h"
#include "sysnames.h"
#include "testheap.h"

namespace {

typedef std::u16string Name;

Word *chars(const Name &s) {
    std::vector<int64_t> v(s.begin(), s.end());
    return testheap_int_array(ET_CHAR16, v);
}

Name text_of(Word *a) {
    const char16_t *s = reinterpret_cast<const char16_t *>(ws_array_data(a));
    return Name(s, s + ws_array_count(a));
}

int frame_count() {
    int n = 0;
    for (Word *f = ws_ptr(reg_ctx.frame_list); f; f = ws_ptr(f[3])) n++;
    return n;
}

class Names : public ::testing::Test {
  protected:
    void SetUp() override {
        harness_begin();
        HarnessRun r = harness_run({u"'n' ⎕NS ''", u"n.c←5", u"n.f←{c+⍵}"});
        ASSERT_TRUE(r.errors.empty());
    }
    void TearDown() override {
        slot_release(&Rarg());
        harness_end();
    }
    void set_rarg(const Name &s) {
        slot_release(&Rarg());
        Rarg() = ws_word(chars(s));
    }
};

TEST_F(Names, ResolveComponent) {
    struct {
        Name text;
        Word marker;      // expected marker, or 1 for an entry
        uint32_t error;   // or the error raised
    } cases[] = {
        {u"#", NS_MARK_ROOT, 0},       {u"##", NS_MARK_PARENT, 0}, {u" ⎕se ", NS_MARK_SESSION, 0},
        {u"⎕SE", NS_MARK_SESSION, 0},  {u" abc ", 1, 0},           {u"#a", 0, EN_DOMAIN},
        {u"###", 0, EN_DOMAIN},        {u"  ", 0, EN_DOMAIN},      {u"a b", 0, EN_DOMAIN},
        {u"1x", 0, EN_DOMAIN},
    };
    for (auto &c : cases) {
        std::string t(c.text.begin(), c.text.end());
        set_rarg(c.text + u".z");
        ASSERT_EQ(split_dotted_name(), 2) << t;
        Word got = -9;
        AplErr e = apl_catch([&] { got = ns_resolve_component(1); });
        if (c.error) {
            EXPECT_EQ(e.number, c.error) << t;
            continue;
        }
        ASSERT_FALSE(e.raised) << t;
        if (c.marker == 1) {
            ASSERT_GT(got, 0);
            EXPECT_EQ(ws_kind(ws_ptr(got)), BK_SYMBOL);
            EXPECT_EQ(ws_word(sym_owner_space(ws_ptr(got))), root_slot(RT_CURRENT_SPACE));
        } else {
            EXPECT_EQ(got, c.marker) << t;
            EXPECT_EQ(apl_catch([] { ns_resolve_component_strict(1); }).number, EN_DOMAIN) << t;
        }
    }
    set_rarg(u"a.");  // a dot at the end: an empty last component
    ASSERT_EQ(split_dotted_name(), 2);
    EXPECT_EQ(apl_catch([] { ns_resolve_component(2); }).number, EN_DOMAIN);
}

TEST_F(Names, ResolvePath) {
    Word *n_c = sym_resolve_text16(u"n.c", 3);
    ASSERT_NE(n_c, nullptr);
    EXPECT_EQ(sym_class(n_c), NC_VARIABLE);
    int io = sysvar_code_by_name(u"IO", ET_CHAR16, 2);
    struct {
        Name text;
        Word *expected;
    } cases[] = {
        {u" ⎕IO ", ws_ptr(ws_ptr(root_slot(RT_SYSNAMES))[3 + io])},
        {u"#.##.n.c", n_c},
        {u"  n.c  ", n_c},
        {u"#.n.##.n.c", n_c},
        {u"n.nothing", nullptr},
        {u"nothing.c", nullptr},
        {u"n.c.d", nullptr},  // c is no space
        {u"    ", nullptr},
        {u"n..c", nullptr},
    };
    Word before = root_slot(RT_CURRENT_SPACE);
    for (auto &c : cases) {
        std::string t(c.text.begin(), c.text.end());
        EXPECT_EQ(sym_resolve_path(c.text.data(), (Word)c.text.size(), ET_CHAR16, nullptr), c.expected) << t;
        EXPECT_EQ(root_slot(RT_CURRENT_SPACE), before) << t;  // nothing moves the space
    }
    Word space = 0;
    EXPECT_EQ(sym_resolve_path(u"n.c", 3, ET_CHAR16, &space), n_c);
    EXPECT_EQ(ns_space_of(space), sym_owner_space(n_c));
    // 8-bit text too.
    const uint8_t narrow[] = {'n', '.', 'c'};
    EXPECT_EQ(sym_resolve_path(narrow, 3, ET_CHAR8, nullptr), n_c);
}

TEST_F(Names, PathNormalise) {
    struct {
        Name in, out;
    } cases[] = {
        {u"#.a.b.##.c", u"#.a.c"},
        {u"x.#.y", u"#.y"},
        {u"a.b.⎕se.c", u"⎕se.c"},
        {u"a.##.b", u"b"},
        {u"a.b", u"a.b"},
    };
    for (auto &c : cases) {
        Held h(chars(c.in));
        ns_path_normalise(h.slot());
        EXPECT_EQ(text_of(h.array()), c.out);
    }
}

TEST_F(Names, NameListLimitAndRows) {
    // 4096 names: LIMIT ERROR before any is resolved.
    Word *list = ws_alloc_array(ET_POINTER, 1, 4096);
    for (Word i = 0; i < 4096; i++) ws_array_data(list)[i] = 0;
    Held h(list);
    for (Word i = 0; i < 4096; i++) ws_array_data(h.array())[i] = ws_word(chars(u"a"));
    slot_release(&Rarg());
    ws_add_ref(h.root.value);
    Rarg() = h.root.value;
    EXPECT_EQ(apl_catch([] { ns_name_list(nullptr); }).number, EN_LIMIT);
    // A matrix is a list of its rows; a single empty vector is no names.
    slot_release(&Rarg());
    Rarg() = ws_word(testheap_int_array(ET_CHAR16, {'n', '.', 'c', 'n', ' ', ' '}, {2, 3}));
    ns_name_list(nullptr);
    Word *v = ws_ptr(Rarg());
    ASSERT_EQ(ws_kind(v), BK_PTRLIST);
    ASSERT_EQ((v[2] >> 4) & 0xFFF, 2);
    EXPECT_EQ(ws_ptr(v[3]), sym_resolve_text16(u"n.c", 3));
    EXPECT_EQ(ws_ptr(v[4]), sym_resolve_text16(u"n", 1));
    set_rarg(u"");
    ns_name_list(nullptr);
    EXPECT_EQ((ws_ptr(Rarg())[2] >> 4) & 0xFFF, 0);
    set_rarg(u"c.x");  // c is no space
    EXPECT_EQ(apl_catch([] { ns_name_list(nullptr); }).number, EN_DOMAIN);
}

TEST_F(Names, FullNames) {
    Word *c = sym_resolve_text16(u"n.c", 3);
    char16_t buffer[32];
    size_t n = sym_full_name(c, buffer, 32);
    EXPECT_EQ(Name(buffer, buffer + n), u"#.n.c");
    EXPECT_EQ(sym_full_name(c, nullptr, 0), 5u);  // measured only
    Held name(ns_current_name());
    EXPECT_EQ(text_of(name.array()), u"#");
}

TEST_F(Names, DotFrame) {
    int frames = frame_count();
    HarnessRun r = harness_run({u"h←n.f", u"h 1"});
    ASSERT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "6\n");
    Word *h = harness_symbol(u"h");
    ASSERT_NE(h, nullptr);
    Word *node = ws_ptr(h[SYM_VALUE]);
    ASSERT_EQ(ws_kind(node), BK_FNNODE);
    EXPECT_EQ(node[FNN_CODE], 69);
    EXPECT_EQ(ns_space_of(node[FNN_RIGHT]), ns_space_of(sym_resolve_text16(u"n", 1)[SYM_VALUE]));
    // No dot or space frame stays after an error, and the root stays current.
    Word root = root_slot(RT_CURRENT_SPACE);
    for (const char16_t *line : {u"n.(÷0)", u"n.nothing", u"(n).c.d", u"n.(⎕CS 'n')÷0", u"1 2+n.c 3 4 5"}) {
        HarnessError e = harness_error(line);
        EXPECT_NE(e.number, 0u);
        EXPECT_EQ(frame_count(), frames);
        EXPECT_EQ(root_slot(RT_CURRENT_SPACE), root);
    }
    std::u16string many;
    for (int i = 0; i < 257; i++) many += i ? u".a" : u"a";
    EXPECT_EQ(harness_error(u"⍎'" + many + u"'").number, EN_LIMIT);
    EXPECT_EQ(frame_count(), frames);
}

}  // namespace

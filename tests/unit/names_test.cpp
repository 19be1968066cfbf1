// Dotted names: components, resolution of text, canonical paths, name lists, full names, and
// the dot frame of dotted expressions run through the evaluator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parseint.h"
#include "harness.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/sysnames.h"
#include "testheap.h"

namespace {

typedef std::u16string Name;

Word *name_chars(const Name &s) {
    std::vector<int64_t> v(s.begin(), s.end());
    return testheap_int_array(ET_CHAR16, v);
}

Name name_text(Word *a) {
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
        Rarg() = ws_word(name_chars(s));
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
        Held h(name_chars(c.in));
        ns_path_normalise(h.slot());
        EXPECT_EQ(name_text(h.array()), c.out);
    }
}

TEST_F(Names, NameListLimitAndRows) {
    // 4096 names: LIMIT ERROR before any is resolved.
    Word *list = ws_alloc_array(ET_POINTER, 1, 4096);
    for (Word i = 0; i < 4096; i++) ws_array_data(list)[i] = 0;
    Held h(list);
    for (Word i = 0; i < 4096; i++) ws_array_data(h.array())[i] = ws_word(name_chars(u"a"));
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
    EXPECT_EQ(name_text(name.array()), u"#");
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

namespace {

// The NsRecord of a space named by a dotted text, or null.
Word *space_named(const Name &s) {
    Word *e = sym_resolve_text16(s.data(), (Word)s.size());
    return e ? ns_space_of(e[SYM_VALUE]) : nullptr;
}

TEST_F(Names, PathTargetAndResolveLast) {
    harness_run({u"'n.s' ⎕NS ''"});
    Word *root = ns_current(), *n = space_named(u"n"), *s = space_named(u"n.s");
    ASSERT_TRUE(n && s);
    struct {
        Name text;
        int status;
        Word *space, *parent;
    } cases[] = {
        {u"n", NS_PATH_SPACE, n, root},
        {u"n.s", NS_PATH_SPACE, s, n},
        {u"#.n.s.##", NS_PATH_SPACE, n, root},
        {u"n.zz", NS_PATH_MISSING_LAST, nullptr, n},
        {u"n.c", NS_PATH_MISSING_LAST, nullptr, n},  // a variable: the name a new space takes
        {u"zz.yy", NS_PATH_NONE, nullptr, nullptr},
        {u"n.c.d", NS_PATH_NONE, nullptr, nullptr},
    };
    Word before = root_slot(RT_CURRENT_SPACE);
    for (auto &c : cases) {
        std::string t(c.text.begin(), c.text.end());
        set_rarg(c.text);
        Word space, parent;
        EXPECT_EQ(ns_path_target(&space, &parent), c.status) << t;
        EXPECT_EQ(ns_space_of(space), c.space) << t;
        EXPECT_EQ(ns_space_of(parent), c.parent) << t;
        EXPECT_EQ(root_slot(RT_CURRENT_SPACE), before) << t;
        slot_release(&space);
        slot_release(&parent);
    }
    int se = sysvar_code_by_name(u"SE", ET_CHAR16, 2);
    struct {
        Name text;
        int cls;
        Word *space, *entry;
    } last[] = {
        {u"n.c", NC_VARIABLE, n, sym_resolve_text16(u"n.c", 3)},
        {u"n.f", NC_FUNCTION, n, sym_resolve_text16(u"n.f", 3)},
        {u"n.s", NC_NAMESPACE, n, sym_resolve_text16(u"n.s", 3)},
        {u"n.##", NC_UNDEFINED, n, reinterpret_cast<Word *>(NS_MARK_PARENT)},
        {u"⎕se", NC_UNDEFINED, root, ws_ptr(ws_ptr(root_slot(RT_SYSNAMES))[3 + se])},
        {u"zz.c", NC_UNDEFINED, nullptr, nullptr},
    };
    for (auto &c : last) {
        std::string t(c.text.begin(), c.text.end());
        set_rarg(c.text);
        Word space, entry;
        EXPECT_EQ(ns_resolve_last(&space, &entry), c.cls) << t;
        EXPECT_EQ(ns_space_of(space), c.space) << t;
        EXPECT_EQ(entry, reinterpret_cast<Word>(c.entry)) << t;
        EXPECT_EQ(root_slot(RT_CURRENT_SPACE), before) << t;
        slot_release(&space);
        if (entry > 0) slot_release(&entry);
    }
    // A missing last name is made (class 0) and answered counted.
    set_rarg(u"n.fresh");
    Word space, entry;
    EXPECT_EQ(ns_resolve_last(&space, &entry), NC_UNDEFINED);
    EXPECT_EQ(ns_space_of(space), n);
    EXPECT_NE(entry, 0);
    slot_release(&space);
    slot_release(&entry);
}

TEST_F(Names, ResolveArray) {
    Word *n_c = sym_resolve_text16(u"n.c", 3);
    Held text(name_chars(u" n.c "));
    Word space = 0;
    int flag = 7;
    EXPECT_EQ(sym_resolve_array(text.slot(), &space, &flag, 0), n_c);
    EXPECT_EQ(ns_space_of(space), sym_owner_space(n_c));
    EXPECT_EQ(flag, 0);
    Held missing(name_chars(u"n.made"));
    EXPECT_EQ(sym_resolve_array(missing.slot(), nullptr, nullptr, 0), nullptr);
    Word *made = sym_resolve_array(missing.slot(), nullptr, nullptr, SRA_CREATE);
    ASSERT_NE(made, nullptr);
    Held keep(made);  // a nameless entry nothing else holds: counted across the lookups
    ws_add_ref(ws_word(made));
    EXPECT_EQ(sym_resolve_text16(u"n.made", 6), made);
    EXPECT_EQ(sym_owner_space(made), space_named(u"n"));
    Held lost(name_chars(u"zz.made"));  // the path must lead to a space even when creating
    EXPECT_EQ(sym_resolve_array(lost.slot(), nullptr, nullptr, SRA_CREATE), nullptr);
    Held number(testheap_int_array(ET_INT32, {1, 2}));
    EXPECT_EQ(sym_resolve_array(number.slot(), nullptr, &flag, 0), nullptr);
    Held matrix(testheap_int_array(ET_CHAR16, {'n', '.', 'c'}, {1, 3}));
    EXPECT_EQ(sym_resolve_array(matrix.slot(), nullptr, nullptr, 0), nullptr);
}

TEST_F(Names, QualifiedNameAndPrefix) {
    Word *c = sym_resolve_text16(u"n.c", 3);
    Held q(c);
    ws_add_ref(ws_word(c));
    EXPECT_EQ(sym_qualified_name(q.slot(), 0), 0);
    EXPECT_EQ(name_text(q.array()), u"#.n.c");
    // Relative to n, the same entry is just its name.
    ns_push_frame();
    ns_set_current(ws_word(space_named(u"n")));
    Held r(c);
    ws_add_ref(ws_word(c));
    EXPECT_EQ(sym_qualified_name(r.slot(), 1), 1);
    EXPECT_EQ(name_text(r.array()), u"c");
    ns_pop_frame();
    struct {
        Name in, out;
        int stripped;
    } cases[] = {
        {u"#.n.c", u"n.c", 1}, {u"#.", u"", 1}, {u"#", u"#", 0}, {u"#x.c", u"#x.c", 0},
        {u"n.c", u"n.c", 0},
    };
    for (auto &k : cases) {
        Held h(name_chars(k.in));
        EXPECT_EQ(ns_strip_current_prefix(h.slot()), k.stripped);
        EXPECT_EQ(name_text(h.array()), k.out);
    }
    Held narrow(testheap_int_array(ET_CHAR8, {'#', '.', 'a'}));  // any character type
    EXPECT_EQ(ns_strip_current_prefix(narrow.slot()), 1);
    EXPECT_EQ(name_text(narrow.array()), u"a");
}

TEST_F(Names, NameTables) {
    // Sorted by name ignoring case; numbers sorted too, with a run of equal ones.
    const NameRow rows[] = {
        {u"alpha", 1, 0}, {u"Beta", 2, 0}, {u"beta", 2, 1}, {u"BETA", 2, 2}, {u"gamma", 5, 0},
    };
    const size_t n = sizeof rows / sizeof *rows;
    struct {
        const char16_t *name;
        int64_t number;
        int mode;
        int exact;
        int row;  // -1: none
    } cases[] = {
        {u"", 2, 0, 0, 1},        {u"", 5, 0, 0, 4},        {u"", 3, 0, 0, -1},
        {u"BeTa", 0, 1, 0, 1},    {u"ALPHA", 0, 1, 0, 0},   {u"delta", 0, 1, 0, -1},
        {u"beta", 0, 2, 1, 2},    {u"BETA", 0, 2, 1, 3},    {u"BeTa", 0, 2, 1, -1},
        {u"", 2, 0, 1, 1},        {u"gamma", 0, 1, 1, 4},
    };
    for (auto &c : cases) {
        NameRow key{c.name, c.number, 0};
        const NameRow *r = c.exact ? name_table_find_exact(rows, n, &key, c.mode)
                                   : name_table_find(rows, n, &key, c.mode);
        EXPECT_EQ(r, c.row < 0 ? nullptr : &rows[c.row]) << c.mode << ' ' << c.number;
    }
    EXPECT_EQ(name_table_find(rows, 0, &rows[0], 1), nullptr);
    Held timer(name_chars(u"Timer")), lower(name_chars(u"timer")), longer(name_chars(Name(200, u'a')));
    Held narrow(testheap_int_array(ET_CHAR8, {'F', 'o', 'r', 'm'}));
    ASSERT_NE(gui_class_find(timer.root.value), nullptr);
    EXPECT_EQ(Name(gui_class_find(timer.root.value)->name), u"Timer");
    EXPECT_EQ(Name(gui_class_find(narrow.root.value)->name), u"Form");
    EXPECT_EQ(gui_class_find(lower.root.value), nullptr);  // exact case
    EXPECT_EQ(gui_class_find(longer.root.value), nullptr);
    Held number(testheap_int_array(ET_INT32, {1}));
    EXPECT_EQ(gui_class_find(number.root.value), nullptr);
}

TEST_F(Names, RebindNameVector) {
    set_rarg(u"n.c");
    ns_name_list(nullptr);
    Word *n_c = sym_resolve_text16(u"n.c", 3);
    EXPECT_EQ(ws_ptr(ws_ptr(Rarg())[3]), n_c);
    // In the root, the entry of the same name (made now) replaces it; n.c keeps its count.
    Word count = n_c[1];
    name_vector_rebind(1);
    Word *root_c = sym_resolve_text16(u"#.c", 3);
    ASSERT_NE(root_c, nullptr);
    EXPECT_EQ(ws_ptr(ws_ptr(Rarg())[3]), root_c);
    EXPECT_EQ(n_c[1], count - 1);
}

}  // namespace

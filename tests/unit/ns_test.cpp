// Namespaces: creation, the current space and instance, space frames, shared system
// variables, the release decision, bound functions, the walk callbacks, the reachability walk,
// the saved space of a frame, and the stand-ins namespaces lean on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "census_test.h"
#include "core/standins.h"
#include "harness.h"
#include "memory/walks/reach.h"
#include "memory/util.h"
#include "memory/util.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "testheap.h"

namespace {

typedef std::u16string Name;

std::vector<Word> heap_and_marker_words() { return std::vector<Word>(ws_heap.start, ws_heap.end + 1); }

bool is_used_space(const Word *p) { return p[0] < 0 && (p[2] & 0xFFFF) == NS_RECORD_TYPE; }

void drop(Word v) {
    if ((uint64_t)v >= SMALL_CODE_LIMIT) ws_release(&v);
}
void drop(Word *p) { drop(ws_word(p)); }

void store(Word *slot, Word v) {
    ws_add_ref(v);
    Word old = *slot;
    *slot = v;
    drop(old);
}

// A SysVarBlock: ⎕IO as given, ⎕FR (when fr is not 0), every other item the scalar 0.
Word *sysvar_block(int io, int fr) {
    Word *b = ws_alloc_array(ET_POINTER, 1, SVB_ITEMS);
    Held h(b);
    for (int i = 0; i < SVB_ITEMS; i++) {
        if (i == SVB_FR && !fr) continue;
        Word *s = testheap_int_scalar(i == SVB_IO ? io : i == SVB_FR ? fr : 0);
        ws_array_data(h.array())[i] = ws_word(s);
    }
    h.array()[1]++;
    return h.array();
}

Name name_of(Word *e) {
    if (sym_name_wide(e)) return Name(static_cast<const char16_t *>(sym_name(e)));
    const uint8_t *s = static_cast<const uint8_t *>(sym_name(e));
    return Name(s, s + strlen(reinterpret_cast<const char *>(s)));
}

// The entry of a name in the current table, inserted when absent (uncounted).
Word *entry(const Name &s) { return sym_lookup(s.data(), s.size(), ET_CHAR16, sym_insert, 0); }

// Binds a value (counted) to a name of the space (the current one when null) with a class.
Word *assign_named(Word *space, const Name &s, Word value, int cls) {
    if (space) {
        ns_push_frame();
        ns_set_current(ws_word(space));
    }
    Word *e = entry(s);
    store(&e[SYM_VALUE], value);
    sym_set_class(e, cls);
    if (space) ns_pop_frame();
    return e;
}

void erase(Word *e) {
    sym_set_class(e, NC_UNDEFINED);
    slot_release(&e[SYM_VALUE]);
}

Word own_ref(Word *ns) { return ns[NS_OWN_REF]; }
Word *root_space() { return ws_ptr(root_slot(RT_ROOT_SPACE)); }

// A kind-10 block of a subtype with its word 3 (counted), large enough for its walker.
Word *indirect(int subtype, Word target) {
    Word *p = ws_alloc_words(13);
    memset(p + 1, 0, 12 * 8);
    p[1] = 1;
    p[2] = BK_INDIRECT | (Word)subtype << 4;
    store(&p[3], target);
    return p;
}

// Every block's count equals the slots that point at it (registers, local roots, RootTable,
// frames and every used block), and every slot points at a used block.
void expect_heap_sound() {
    std::map<Word *, Word> in;
    auto count = [](Word *slot, void *c) {
        Word v = *slot;
        if ((uint64_t)v >= SMALL_CODE_LIMIT) (*static_cast<std::map<Word *, Word> *>(c))[ws_ptr(v)]++;
    };
    Word rc = reinterpret_cast<Word>(&reg_ctx);
    KindWalkers[BK_REGCTX](count, &rc, 0, &in);
    std::set<Word *> used;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] >= 0) continue;
        used.insert(p);
        Word h = ws_word(p);
        KindWalkers[ws_kind(p)](count, &h, 0, &in);
    }
    for (auto &[p, n] : in) ASSERT_TRUE(used.count(p)) << "a slot points at a freed block";
    for (Word *p : used) EXPECT_EQ(p[1], in.count(p) ? in[p] : 0) << "count of block kind " << ws_kind(p);
}

class Ns : public ::testing::Test {
protected:
    void SetUp() override {
        testheap_init(2 << 20);
        testheap_make_constants(false);
        ws_debug_flags = 0;
        current_fr = 0;  // no representation selected yet
    }
    void TearDown() override {
        EXPECT_TRUE(testheap_walk_ok());
        testheap_free();
    }
    // A workspace: a default SysVarBlock (⎕IO 1) in slot 11 and the root space, current.
    Word *make_workspace() {
        root_slot(RT_DEFAULT_SYSVARS) = ws_word(sysvar_block(1, 0));
        ns_create_root();
        return root_space();
    }
    // A child of the current space with the creator's count given back: held by the name
    // when one is given, else by nothing but itself.
    Word *child(const Name &name = u"") {
        Word *s = ns_create(name.empty() ? nullptr : entry(name));
        drop(s);
        return s;
    }
};

// ---- Creation ----

TEST_F(Ns, CreateRoot) {
    Word *e = ns_create_root();
    Word *r = root_space();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[2] & 0xFFFF, NS_RECORD_TYPE);
    EXPECT_EQ(ws_block_words(r), NS_RECORD_WORDS);
    EXPECT_EQ(r[NS_SLOT_COUNT], NS_RECORD_SLOTS);
    EXPECT_EQ(r[NS_FLAGS], NSF_ROOT);
    EXPECT_EQ(ns_current(), r);
    EXPECT_EQ(root_slot(RT_SYMTAB), r[NS_TABLE]);
    EXPECT_EQ(r[NS_PARENT], 0);
    EXPECT_EQ(ws_ptr(r[NS_NAME]), e);
    EXPECT_EQ(name_of(e), u"#");
    EXPECT_EQ(e[SYM_OWNER], own_ref(r));
    Word *ref = ws_ptr(own_ref(r));
    EXPECT_EQ(ref[2] & 0xFFFF, NS_REF_TYPE);
    EXPECT_EQ(ws_block_words(ref), 5);
    EXPECT_EQ(ref[NSREF_TARGET], ws_word(r));
    EXPECT_EQ(r[1], 3);  // its reference, slot 42, slot 12
    char16_t buf[8];
    EXPECT_EQ(ns_display_name(ws_word(r), buf, 8), 1u);
    EXPECT_EQ(Name(buf), u"#");
    expect_heap_sound();
}

TEST_F(Ns, ChildSharesTheCurrentSpacesPieces) {
    Word *r = make_workspace();
    Word *e = entry(u"kid");
    Word *s = ns_create(e);
    EXPECT_EQ(s[1], 2);  // the caller and its own reference
    EXPECT_EQ(s[NS_PARENT], own_ref(r));
    EXPECT_EQ(s[NS_SYSVARS], r[NS_SYSVARS]);
    EXPECT_EQ(e[SYM_VALUE], own_ref(s));  // names hold the reference
    EXPECT_EQ(sym_class(e), NC_NAMESPACE);
    Word *own = ws_ptr(s[NS_NAME]);
    EXPECT_NE(own, e);  // the naming symbol lives in the space's own table
    EXPECT_EQ(name_of(own), u"kid");
    EXPECT_EQ(own[SYM_OWNER], own_ref(s));
    EXPECT_EQ(ws_ptr(ws_ptr(s[NS_TABLE])[SYM_OWNER]), ws_ptr(own_ref(s)));
    EXPECT_EQ(ns_current(), r);
    EXPECT_EQ(ns_naming_symbol(own_ref(s)), own);
    drop(s);
    expect_heap_sound();
}

// The current space has i ancestors after the i-th level below the root is entered.
TEST_F(Ns, DepthLimit) {
    Word *r = make_workspace();
    Word before = testheap_used_blocks();
    for (int i = 1; i <= 256; i++) {
        Word *s = ns_create(nullptr);  // the current space has i - 1 ancestors
        ns_set_current(ws_word(s));
        drop(s);
    }
    AplErr err = apl_catch([] { ns_create(nullptr); });
    EXPECT_TRUE(err.raised);
    EXPECT_EQ(err.number, EN_LIMIT);
    EXPECT_EQ(err.source, "space");
    EXPECT_EQ(err.line, NS_LINE_DEPTH);
    expect_heap_sound();
    // Leaving the chain frees it level by level: nothing outside held any of it.
    ns_set_current(ws_word(r));
    EXPECT_EQ(testheap_used_blocks(), before);
    expect_heap_sound();
}

TEST_F(Ns, NoSysVarBlockUnderTheCheckSwitch) {
    ws_debug_flags = 1;
    EXPECT_EXIT(ns_create(nullptr), ::testing::ExitedWithCode(3), "Syserror: 202");
    ws_debug_flags = 0;
    Word *s = ns_create(nullptr);  // without the switch a space may have no block
    EXPECT_EQ(s[NS_SYSVARS], 0);
    drop(s);
}

TEST_F(Ns, SysVarBlockOfTheSessionSpace) {
    // With no current block the session space's block is taken before the default one.
    root_slot(RT_DEFAULT_SYSVARS) = ws_word(sysvar_block(1, 0));
    Word *se = ns_create(nullptr);
    Word *own = sysvar_block(0, 0);
    store(&se[NS_SYSVARS], ws_word(own));
    drop(own);
    Word *rec = ws_alloc_array(ET_POINTER, 1, 3);
    store(ws_array_data(rec) + 1, own_ref(se));
    root_slot(RT_SESSION) = ws_word(rec);
    drop(se);
    Word *s = ns_create(nullptr);
    EXPECT_EQ(s[NS_SYSVARS], ws_word(own));
    drop(s);
    expect_heap_sound();
}

// ---- The current space ----

TEST_F(Ns, PushPopWithoutCurrentSpace) {
    ASSERT_EQ(root_slot(RT_CURRENT_SPACE), 0);
    ns_push_frame();
    Word *f = ws_ptr(reg_ctx.frame_list);
    EXPECT_EQ(f[2] & 0xFFFF, SPACE_FRAME_TYPE);
    EXPECT_EQ(ws_block_words(f), 7);
    EXPECT_EQ(f[4], 2);
    EXPECT_EQ(f[SPACE_FRAME_SPACE], 0);
    EXPECT_EQ(f[SPACE_FRAME_INSTANCE], 0);
    EXPECT_EQ(ns_frame_saved_space(0), 0);
    Word *r = make_workspace();
    ns_pop_frame();
    EXPECT_EQ(ns_current(), r);
    EXPECT_EQ(reg_ctx.frame_list, 0);
    expect_heap_sound();
}

TEST_F(Ns, FramesSaveAndRestoreSpaceAndInstance) {
    Word *r = make_workspace();
    // Slot 49 holds a class level of the current space: here a class without levels, itself.
    Word *a = child(u"a"), *b = child(u"b"), *inst = a;
    a[NS_FLAGS] |= NSF_CLASS;
    ns_set_current_instance(ws_word(a), ws_word(inst));
    ns_push_frame();
    Word *f = ws_ptr(reg_ctx.frame_list);
    EXPECT_EQ(f[SPACE_FRAME_SPACE], ws_word(a));
    EXPECT_EQ(f[SPACE_FRAME_INSTANCE], ws_word(inst));
    ns_set_current(own_ref(b));
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), 0);
    ns_push_frame();
    EXPECT_EQ(ns_frame_saved_space(0), ws_word(b));
    EXPECT_EQ(ns_frame_saved_space(1), ws_word(a));
    EXPECT_EQ(ns_frame_saved_space(2), 0);
    ns_set_current(ws_word(r));
    ns_restore_frame(ws_ptr(reg_ctx.frame_list));  // the frame stays
    EXPECT_EQ(ns_current(), b);
    ns_pop_frame();
    EXPECT_EQ(ns_current(), b);
    ns_pop_frame();
    EXPECT_EQ(ns_current(), a);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), ws_word(inst));
    expect_heap_sound();

    // A SpaceSave on the machine stack does the same without a frame.
    SpaceSave save;
    ns_save_space(&save);
    ns_set_current(ws_word(r));
    ns_restore_saved(&save);
    EXPECT_EQ(ns_current(), a);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), ws_word(inst));
    EXPECT_EQ(roots_head, nullptr);
    expect_heap_sound();

    // Saved into a defined-function frame: words 12 and 23.
    Word *fn = frame_push_class(24, 3, 9);
    fn[2] |= (Word)1 << 28;  // every FnFrame has it: word 23 is a slot
    ns_save_into_frame(fn);
    EXPECT_EQ(fn[FN_FRAME_SPACE], ws_word(a));
    EXPECT_EQ(fn[FN_FRAME_INSTANCE], ws_word(inst));
    EXPECT_EQ(frame_fn_space(fn), ws_word(a));
    frame_pop();
    expect_heap_sound();
}

TEST_F(Ns, RestoreFrameRefusesOtherFrames) {
    make_workspace();
    Word *f = frame_push(FRAME_MARK, 0, 0);
    AplErr err = apl_catch([&] { ns_restore_frame(f); });
    EXPECT_EQ(err.number, EN_NONCE);
    EXPECT_EQ(err.source, "space");
    EXPECT_EQ(err.line, NS_LINE_NOT_SPACE_FRAME);
    frame_pop();
}

TEST_F(Ns, SetCurrentRefreshesSlotsAndDropsTheInstanceOfAnotherSpace) {
    Word *r = make_workspace();
    Word *a = child(u"a"), *inst = r;  // the root taken as a class without levels, for the while
    r[NS_FLAGS] |= NSF_CLASS;
    store(&root_slot(RT_THIS_LEVEL), ws_word(inst));
    slot_release(&root_slot(RT_SYMTAB));
    slot_release(&root_slot(RT_SYSVARS));
    ns_set_current(ws_word(r));
    EXPECT_EQ(root_slot(RT_SYMTAB), r[NS_TABLE]);
    EXPECT_EQ(root_slot(RT_SYSVARS), r[NS_SYSVARS]);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), ws_word(inst));
    // Values that stand for no space change nothing.
    Word *x = testheap_int_scalar(3);
    for (Word v : {(Word)0, (Word)7, ws_word(x)}) {
        ns_set_current(v);
        EXPECT_EQ(ns_current(), r);
        EXPECT_EQ(root_slot(RT_THIS_LEVEL), ws_word(inst));
    }
    drop(x);
    // Through an indirect value of subtype 0x1A.
    Word *ind = indirect(INDIRECT_SPACE, own_ref(a));
    ns_set_current(ws_word(ind));
    EXPECT_EQ(ns_current(), a);
    EXPECT_EQ(root_slot(RT_SYMTAB), a[NS_TABLE]);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), 0);
    drop(ind);
    r[NS_FLAGS] &= ~NSF_CLASS;
    expect_heap_sound();
}

TEST_F(Ns, CtxRestoreSpace) {
    Word *r = make_workspace();
    Word *a = child(u"a"), *inst = a;
    a[NS_FLAGS] |= NSF_CLASS;
    Word *fn = frame_push_class(24, 3, 9);
    fn[2] |= (Word)1 << 28;
    store(&fn[FN_FRAME_SPACE], ws_word(a));
    store(&fn[FN_FRAME_INSTANCE], ws_word(inst));
    ctx_restore_space(fn);
    EXPECT_EQ(ns_current(), a);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), ws_word(inst));
    // A frame without a saved instance leaves the instance slot as ns_set_current left it.
    ns_set_current(ws_word(r));
    ns_push_frame();
    Word *sf = ws_ptr(reg_ctx.frame_list);
    ns_set_current(ws_word(a));
    ctx_restore_space(sf);
    EXPECT_EQ(ns_current(), r);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), 0);
    frame_pop();
    frame_pop();
    expect_heap_sound();
}

// ---- System variables ----

TEST_F(Ns, SysVarBlockIsSharedUntilAChildChangesIt) {
    Word *r = make_workspace();
    Word *a = child(u"a");
    EXPECT_EQ(a[NS_SYSVARS], r[NS_SYSVARS]);
    ns_set_current(ws_word(a));
    ns_sysvars_unshare();
    EXPECT_NE(a[NS_SYSVARS], r[NS_SYSVARS]);
    EXPECT_EQ(root_slot(RT_SYSVARS), a[NS_SYSVARS]);
    EXPECT_EQ(ws_ptr(a[NS_SYSVARS])[1], 2);  // slot 15 and the space
    Word *zero = testheap_int_scalar(0);
    store(ws_array_data(ws_ptr(root_slot(RT_SYSVARS))) + SVB_IO, ws_word(zero));
    drop(zero);
    EXPECT_EQ(quad_io(), 0);
    Word mine = a[NS_SYSVARS];
    ns_sysvars_unshare();  // private already: no copy
    EXPECT_EQ(a[NS_SYSVARS], mine);
    ns_set_current(ws_word(r));
    EXPECT_EQ(quad_io(), 1);
    ns_set_current(ws_word(a));
    EXPECT_EQ(quad_io(), 0);
    expect_heap_sound();
}

TEST_F(Ns, FloatRepresentationFollowsTheCurrentBlock) {
    Word *r = make_workspace();
    EXPECT_EQ(current_fr, 0);  // the default block has no ⎕FR item
    Word *a = child(u"a");
    Word *b = sysvar_block(1, 1287);
    store(&a[NS_SYSVARS], ws_word(b));
    drop(b);
    ns_set_current(ws_word(a));
    EXPECT_EQ(current_fr, 1287);
    EXPECT_EQ(sf_tables.dyadic_kernels, SfTableSets[1].dyadic_kernels);
    current_fr = 0;
    ns_set_current(ws_word(a));  // refreshed: selected again
    EXPECT_EQ(current_fr, 1287);
    current_fr = 0;
    ns_set_current(ws_word(r));
    EXPECT_EQ(current_fr, 0);
    sf_select_float_rep(645);
}

// ---- Tests and helpers ----

TEST_F(Ns, DerefAndIsNsRef) {
    make_workspace();
    Word *a = child(u"a"), *special = child(u"s");
    special[NS_FLAGS] |= NSF_SPECIAL;
    Word *ind = indirect(INDIRECT_SPACE, own_ref(a));
    Word *other = indirect(4, own_ref(a));
    Word *arr = testheap_int_scalar(1);
    struct {
        const char *what;
        Word value, deref;
        int ref;
    } cases[] = {
        {"NsRef", own_ref(a), ws_word(a), 1},
        {"NsRecord", ws_word(a), ws_word(a), 1},
        {"NsRecord, flag bit 0", ws_word(special), ws_word(special), 0},
        {"NsRef of a flag-bit-0 space", own_ref(special), ws_word(special), 1},
        {"indirect 0x1A", ws_word(ind), ws_word(a), 0},
        {"indirect 4", ws_word(other), 0, 0},
        {"small code", 7, 7, 0},
        {"null", 0, 0, 0},
        {"array", ws_word(arr), ws_word(arr), 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(ns_deref(c.value), c.deref) << c.what;
        EXPECT_EQ(is_ns_ref(c.value), c.ref) << c.what;
    }
    drop(ind);
    drop(other);
    drop(arr);
}

TEST_F(Ns, AncestryAndFlags) {
    Word *r = make_workspace();
    Word *a = child(u"a");
    ns_set_current(ws_word(a));
    Word *b = child(u"b");
    ns_set_current(ws_word(r));
    EXPECT_TRUE(ns_is_within(ws_word(b), own_ref(r)));
    EXPECT_TRUE(ns_is_within(own_ref(b), ws_word(a)));
    EXPECT_TRUE(ns_is_within(ws_word(b), ws_word(b)));
    EXPECT_FALSE(ns_is_within(ws_word(a), ws_word(b)));
    EXPECT_TRUE(ns_in_current_path(0));
    EXPECT_TRUE(ns_in_current_path(ws_word(r)));
    EXPECT_FALSE(ns_in_current_path(ws_word(a)));
    ns_set_current(ws_word(b));
    EXPECT_TRUE(ns_in_current_path(own_ref(a)));
    EXPECT_TRUE(ns_in_current_path(ws_word(r)));
    EXPECT_FALSE(ns_is_current_flag4());
    b[NS_FLAGS] |= NSF_TOP | NSF_NULL;
    EXPECT_TRUE(ns_is_current_flag4());
    EXPECT_EQ(ns_flag_bit8(own_ref(b)), 1);
    EXPECT_EQ(ns_flag_bit8(own_ref(a)), 0);
    EXPECT_EQ(ns_flag_bit8(5), 0);
    // The owner of an entry; the current space for an entry without one.
    Word *e = entry(u"x");
    EXPECT_EQ(sym_owner_space(e), b);
    e[2] &= ~SYMF_OWNED;
    EXPECT_EQ(sym_owner_space(e), b);
    e[2] |= SYMF_OWNED;
    ns_set_current(ws_word(r));
    EXPECT_EQ(sym_owner_space(e), b);
    EXPECT_EQ(sym_owner_space(entry(u"y")), r);
    // The word after the slots.
    EXPECT_EQ(frame_extra(a), a + NS_FLAGS);
    EXPECT_EQ(frame_extra(ws_ptr(own_ref(a))), nullptr);
    expect_heap_sound();
}

TEST_F(Ns, DisplayNames) {
    make_workspace();
    Word *a = child(u"alpha"), *u = ns_create(nullptr);
    Held hold(u);
    char16_t buf[16];
    EXPECT_EQ(ns_display_name(ws_word(a), buf, 16), 5u);
    EXPECT_EQ(Name(buf), u"alpha");
    EXPECT_EQ(ns_display_name(own_ref(a), buf, 4), 5u);  // cut to fit, full length answered
    EXPECT_EQ(Name(buf), u"alp");
    EXPECT_EQ(ns_display_name(own_ref(a), nullptr, 0), 5u);
    EXPECT_EQ(ns_display_name(ws_word(u), buf, 16), 11u);  // a plain space's class name
    EXPECT_EQ(Name(buf), u"[Namespace]");
    EXPECT_EQ(ns_display_name(9, buf, 16), 0u);
    EXPECT_EQ(Name(buf), u"");
}

TEST_F(Ns, NameRarg) {
    Word *r = make_workspace();
    Word *s = ns_create(nullptr);
    Held hold(s);
    Rarg() = own_ref(s);
    ws_add_ref(Rarg());
    Larg() = ws_word(testheap_array(ET_CHAR16, {3}, {ti_int(ET_CHAR16, 'a'), ti_int(ET_CHAR16, 'b'),
                                                    ti_int(ET_CHAR16, 'c')}));
    ns_name_rarg();
    Word *e = harness_symbol(u"abc");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(sym_class(e), NC_NAMESPACE);
    EXPECT_EQ(e[SYM_VALUE], own_ref(s));
    Word *own = ns_naming_symbol(own_ref(s));
    EXPECT_EQ(name_of(own), u"abc");
    EXPECT_EQ(sym_owner_space(own), s);
    EXPECT_EQ(ns_current(), r);
    ns_name_rarg();  // a class-9 name may be named again
    expect_heap_sound();
    // A name of another class, a value that is no space, a name that is no text.
    Word *v = testheap_int_scalar(1);
    assign_named(nullptr, u"abc", ws_word(v), NC_VARIABLE);
    AplErr err = apl_catch([] { ns_name_rarg(); });
    EXPECT_EQ(err.number, EN_DOMAIN);
    EXPECT_EQ(err.source, "space");
    EXPECT_EQ(err.line, NS_LINE_NAME_CLASS);
    slot_release(&Rarg());
    Rarg() = ws_word(v);
    err = apl_catch([] { ns_name_rarg(); });
    EXPECT_EQ(err.number, EN_DOMAIN);
    EXPECT_EQ(err.line, NS_LINE_NOT_A_SPACE);
    slot_release(&Rarg());
    Rarg() = own_ref(s);
    ws_add_ref(Rarg());
    slot_release(&Larg());
    Larg() = ws_word(testheap_int_scalar(4));
    err = apl_catch([] { ns_name_rarg(); });
    EXPECT_EQ(err.number, EN_DOMAIN);
    EXPECT_EQ(err.line, NS_LINE_NOT_A_NAME);
    reg_release_args();
    expect_heap_sound();
}

TEST_F(Ns, ListSingleRefs) {
    make_workspace();
    ns_list_single_refs();  // the root alone, held thrice
    EXPECT_EQ(Rslt(), reg_ctx.shared_scalars[2]);
    Word *a = child(u"a");        // held by its own reference only
    Word *b = ns_create(nullptr);  // held by the caller too
    ns_list_single_refs();
    Word *v = ws_ptr(Rslt());
    ASSERT_EQ(ws_kind(v), BK_NESTED);
    ASSERT_EQ(ws_array_count(v), 1);
    EXPECT_EQ(ws_array_data(v)[0], own_ref(a));
    drop(b);
    reg_release_all();
    expect_heap_sound();
}

TEST_F(Ns, SessionSpaceOnTheStateIndicator) {
    make_workspace();
    EXPECT_FALSE(si_refers_to_session_space());  // no session record
    Word *se = child(u"se");
    Word *rec = ws_alloc_array(ET_POINTER, 1, 3);
    store(ws_array_data(rec) + 1, own_ref(se));
    root_slot(RT_SESSION) = ws_word(rec);
    EXPECT_FALSE(si_refers_to_session_space());
    ns_push_frame();
    ns_set_current(ws_word(se));
    ns_push_frame();
    EXPECT_TRUE(si_refers_to_session_space());
    ns_pop_frame();
    ns_pop_frame();
    EXPECT_FALSE(si_refers_to_session_space());
}

// ---- Entering paths ----

Word char_vector(const Name &s) {
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)s.size());
    if (!s.empty()) memcpy(ws_array_data(v), s.data(), s.size() * 2);
    return ws_word(v);
}

int enter(const Name &path) {
    slot_release(&Rarg());
    Rarg() = char_vector(path);
    return ns_enter_path();
}

TEST_F(Ns, EnterPath) {
    Word *r = make_workspace();
    Word *a = child(u"a");
    ns_set_current(ws_word(a));
    Word *b = child(u"b");
    Word *v = testheap_int_scalar(1);
    assign_named(nullptr, u"v", ws_word(v), NC_VARIABLE);
    drop(v);
    ns_set_current(ws_word(r));
    Word *se = child(u"se");
    Word *rec = ws_alloc_array(ET_POINTER, 1, 3);
    store(ws_array_data(rec) + 1, own_ref(se));
    root_slot(RT_SESSION) = ws_word(rec);
    struct {
        Name path;
        Word *from, *to;
        int entered;
    } cases[] = {
        {u"#.a.b", r, b, 3},     {u"a.b  ", r, b, 2},    {u"##", b, a, 1},
        {u"##.##.##", b, r, 3},  {u"#", b, r, 1},        {u"a.zz.b", r, a, 1},
        {u"a.v", r, a, 1},       {u"⎕se.a", b, se, 1},   {u"", a, a, 0},
        {u"##", r, r, 1},        {u" a . b", r, b, 2},
    };
    for (auto &c : cases) {
        ns_set_current(ws_word(c.from));
        std::string text(c.path.begin(), c.path.end());
        EXPECT_EQ(enter(c.path), c.entered) << text;
        EXPECT_EQ(ns_current(), c.to) << text;
    }
    // The session space is a top: ## stays there.
    se[NS_FLAGS] |= NSF_TOP;
    ns_set_current(ws_word(se));
    EXPECT_EQ(enter(u"##"), 1);
    EXPECT_EQ(ns_current(), se);
    ns_set_current(ws_word(r));
    AplErr err = apl_catch([] { enter(u"a..b"); });
    EXPECT_EQ(err.number, EN_DOMAIN);
    err = apl_catch([] { enter(u"#x"); });
    EXPECT_EQ(err.number, EN_DOMAIN);
    slot_release(&Rarg());
    expect_heap_sound();
}

TEST_F(Ns, EnterSymbolSpace) {
    Word *r = make_workspace();
    Word *a = child(u"a");
    ns_enter_symbol_space(harness_symbol(u"a"));
    EXPECT_EQ(ns_current(), a);
    ns_enter_symbol_space(harness_symbol(u"a"));  // a's own naming symbol holds no value
    EXPECT_EQ(ns_current(), a);
    // ⎕SE is a system name: its value is the session record's.
    ns_set_current(ws_word(r));
    Word *rec = ws_alloc_array(ET_POINTER, 1, 3);
    store(ws_array_data(rec) + 1, own_ref(a));
    root_slot(RT_SESSION) = ws_word(rec);
    Word *sys = entry(u"⎕SE");
    sys[2] = (sys[2] & ~(SYMF_CLASS | SYMF_SYSCODE)) | (Word)NC_SYSTEM << 12 | 13 << 4;
    ns_enter_symbol_space(sys);
    EXPECT_EQ(ns_current(), a);
    expect_heap_sound();
}

// ---- Release ----

TEST_F(Ns, ASpaceHeldOnlyByItselfIsFreedWithItsLastOutsideReference) {
    make_workspace();
    Word before = testheap_used_blocks();
    Held hold(ns_create(nullptr));
    Word *s = hold.array();
    // A cycle through its own table, a nested value holding it, a variable, a child.
    Word *items = testheap_array(ET_POINTER, {2}, {ti_ptr(own_ref(s)), ti_ptr(0)});
    ws_add_ref(own_ref(s));
    ws_array_data(items)[1] = ws_word(testheap_int_scalar(5));
    assign_named(s, u"self", own_ref(s), NC_NAMESPACE);
    assign_named(s, u"nest", ws_word(items), NC_VARIABLE);
    drop(items);
    ns_push_frame();
    ns_set_current(ws_word(s));
    Word *kid = child(u"kid");
    assign_named(nullptr, u"back", own_ref(kid), NC_VARIABLE);
    assign_named(kid, u"up", own_ref(s), NC_VARIABLE);
    ns_pop_frame();
    expect_heap_sound();
    EXPECT_EQ(s[1], 2);
    slot_release(hold.slot());
    EXPECT_EQ(testheap_used_blocks(), before);
    expect_heap_sound();
}

TEST_F(Ns, ANamedSpaceGoesWithItsName) {
    make_workspace();
    Word *e = entry(u"n");
    e[1]++;  // kept to erase the name
    Word before = testheap_used_blocks();
    Word *s = child(u"n");
    ASSERT_TRUE(is_used_space(s));
    erase(e);
    EXPECT_FALSE(is_used_space(s));
    EXPECT_EQ(testheap_used_blocks(), before);
    drop(e);
}

// An entry held from outside does not keep its space: the entry is cut loose instead.
TEST_F(Ns, AnEntryHeldFromOutsideIsCutLoose) {
    make_workspace();
    Word before = testheap_used_blocks();
    Word *s = ns_create(nullptr);
    Word *self = assign_named(s, u"self", own_ref(s), NC_NAMESPACE);
    self[1]++;
    Held hold(self);
    drop(s);
    EXPECT_FALSE(is_used_space(s));
    EXPECT_EQ(testheap_used_blocks(), before + 1);
    EXPECT_EQ(sym_class(self), NC_UNDEFINED);
    EXPECT_EQ(self[SYM_VALUE], 0);
    EXPECT_EQ(self[SYM_LEFT], 0);
    EXPECT_EQ(self[SYM_RIGHT], 0);
    expect_heap_sound();
    slot_release(hold.slot());
    EXPECT_EQ(testheap_used_blocks(), before);
}

TEST_F(Ns, CurrentSpaceAndItsAncestorsSurvive) {
    Word *r = make_workspace();
    Word before = testheap_used_blocks();
    Word *a = ns_create(nullptr);
    ns_set_current(ws_word(a));
    Word *b = ns_create(nullptr);
    ns_set_current(ws_word(b));
    drop(a);
    drop(b);
    EXPECT_TRUE(is_used_space(a));
    EXPECT_TRUE(is_used_space(b));
    EXPECT_EQ(a[1], 1);
    // A space frame holding a keeps it too once b is left.
    ns_push_frame();
    ns_set_current(ws_word(r));
    EXPECT_TRUE(is_used_space(b));
    ns_pop_frame();
    expect_heap_sound();
    ns_set_current(ws_word(r));
    EXPECT_EQ(testheap_used_blocks(), before);
}

TEST_F(Ns, ASpaceHeldByAVariableOfAnotherSpaceSurvives) {
    make_workspace();
    Word before = testheap_used_blocks();
    Held hold(ns_create(nullptr));
    Word *t = hold.array();
    Word *s = ns_create(nullptr);
    Word *v = assign_named(t, u"v", own_ref(s), NC_NAMESPACE);
    drop(s);
    EXPECT_TRUE(is_used_space(s));
    expect_heap_sound();
    erase(v);
    EXPECT_FALSE(is_used_space(s));
    slot_release(hold.slot());
    EXPECT_EQ(testheap_used_blocks(), before);
}

TEST_F(Ns, AnAncestorHeldOnlyByItsCurrentDescendantGoesWithIt) {
    Word *r = make_workspace();
    Word before = testheap_used_blocks();
    Word *p = ns_create(nullptr);
    ns_set_current(ws_word(p));
    Word *c = child(u"c");  // held by p's name c
    ns_set_current(ws_word(c));
    drop(p);  // p: an ancestor of the current space
    EXPECT_TRUE(is_used_space(p));
    // c is held from outside its own blocks (by p), p by nothing but c: both go.
    ns_set_current(ws_word(r));
    EXPECT_EQ(testheap_used_blocks(), before);
    expect_heap_sound();
}

TEST_F(Ns, AnInstanceWithADestructorIsQueuedOnce) {
    make_workspace();
    Word before = testheap_used_blocks();
    Word *s = ns_create(nullptr), *t = ns_create(nullptr);
    s[NS_FLAGS] |= NSF_DESTRUCTOR;
    t[NS_FLAGS] |= NSF_DESTRUCTOR;
    drop(s);
    EXPECT_TRUE(is_used_space(s));
    EXPECT_TRUE(s[NS_FLAGS] & NSF_QUEUED);
    EXPECT_EQ(root_slot(RT_DESTRUCTOR_QUEUE), ws_word(s));
    EXPECT_EQ(s[1], 2);
    s[1]++;
    drop(s);  // a later drop queues nothing more
    EXPECT_EQ(root_slot(RT_DESTRUCTOR_QUEUE), ws_word(s));
    EXPECT_EQ(s[NS_QUEUE], 0);
    drop(t);
    EXPECT_EQ(root_slot(RT_DESTRUCTOR_QUEUE), ws_word(t));
    EXPECT_EQ(t[NS_QUEUE], ws_word(s));
    expect_heap_sound();
    // Once the queue lets go (its destructors have run) both are freed.
    slot_release(&root_slot(RT_DESTRUCTOR_QUEUE));
    EXPECT_EQ(testheap_used_blocks(), before);
}

TEST_F(Ns, ASpaceHoldingAnInstanceWithADestructorIsQueued) {
    make_workspace();
    Word *s = ns_create(nullptr);
    ns_push_frame();
    ns_set_current(ws_word(s));
    Word *i = child(u"i");
    i[NS_FLAGS] |= NSF_DESTRUCTOR;
    ns_pop_frame();
    drop(s);
    EXPECT_EQ(root_slot(RT_DESTRUCTOR_QUEUE), ws_word(s));
    EXPECT_TRUE(is_used_space(i));
}

TEST_F(Ns, WeakTableSlotsAreClearedWhenTheSpaceIsFreed) {
    make_workspace();
    Word *s = ns_create(nullptr), *t = ns_create(nullptr);
    s[NS_FLAGS] |= NSF_WEAK;
    Word *table = frame_new(0x30, 3, 3);
    table[5] = ws_word(s);
    table[6] = ws_word(t);
    table[7] = own_ref(s);
    root_slot(RT_WEAK_TABLE) = ws_word(table);
    drop(s);
    EXPECT_EQ(table[5], 0);
    EXPECT_EQ(table[6], ws_word(t));
    EXPECT_EQ(table[7], 0);
    // A record that nothing holds any more is freed at once, its weak slots cleared.
    Word *lone = frame_new(NS_RECORD_SUBTYPE, NS_RECORD_WORDS - 5, NS_RECORD_SLOTS);
    lone[NS_FLAGS] = NSF_WEAK;
    table[6] = ws_word(lone);
    lone[1] = 0;
    EXPECT_EQ(ns_release_check(lone), RELEASE_FREE);
    EXPECT_EQ(table[6], 0);
    lone[1] = 1;
    drop(lone);
    slot_release(&root_slot(RT_WEAK_TABLE));
    drop(t);
}

TEST_F(Ns, WrongCountsAreASystemError) {
    make_workspace();
    Word *s = ns_create(nullptr);
    ws_ptr(own_ref(s))[1]--;  // one reference more inside than counted
    EXPECT_EXIT(drop(s), ::testing::ExitedWithCode(3), "Syserror: 204");
    ws_ptr(own_ref(s))[1]++;
    drop(s);
}

// Random creations, namings, assignments, erasures and moves between spaces: after every step
// every count is exact and no slot points at a freed block.
TEST_F(Ns, RandomOperationsKeepTheHeapSound) {
    Word *r = make_workspace();
    std::mt19937 rng(20240601);
    const Name names[] = {u"a", u"b", u"c", u"d", u"e", u"f"};
    auto pick_space = [&]() {
        std::vector<Word *> live;
        for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
            if (is_used_space(p)) live.push_back(p);
        return live[rng() % live.size()];
    };
    auto pick_name = [&]() { return names[rng() % 6]; };
    int created = 0;
    for (int step = 0; step < 600; step++) {
        Word *h = pick_space();
        switch (rng() % 7) {
        case 0: {  // a named child
            ns_push_frame();
            ns_set_current(ws_word(h));
            Word *e = entry(pick_name());
            if (sym_class(e) == NC_UNDEFINED || sym_class(e) == NC_VARIABLE ||
                sym_class(e) == NC_NAMESPACE) {
                drop(ns_create(e));
                created++;
            }
            ns_pop_frame();
            break;
        }
        case 1: {  // an unnamed child kept in a variable of any space
            ns_push_frame();
            ns_set_current(ws_word(h));
            Held s(ns_create(nullptr));
            created++;
            ns_pop_frame();
            assign_named(pick_space(), pick_name(), own_ref(s.array()), NC_VARIABLE);
            break;
        }
        case 2:
        case 3: {  // an erasure
            ns_push_frame();
            ns_set_current(ws_word(h));
            Word *e = harness_symbol(pick_name());
            if (e && sym_class(e) != NC_UNDEFINED) erase(e);
            ns_pop_frame();
            break;
        }
        case 4:  // a reference copied into a variable
            assign_named(pick_space(), pick_name(), own_ref(h), NC_VARIABLE);
            break;
        case 5:  // a move
            ns_set_current(ws_word(h));
            break;
        default:  // back to the root
            ns_set_current(ws_word(r));
            break;
        }
        ASSERT_TRUE(is_used_space(r));
        ASSERT_NO_FATAL_FAILURE(expect_heap_sound()) << "step " << step;
        if (HasFailure()) break;
    }
    EXPECT_GT(created, 100);
    // Most of them went again: what stays is held by a name or sits in a cycle of spaces.
    Word live = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) live += is_used_space(p);
}

// A random tree of named spaces whose members refer to their ancestors and descendants goes
// as a whole with the name of its top. (References across sibling subtrees would make a cycle
// of spaces that outlives their common ancestor: that is the cycle collector's to free.)
TEST_F(Ns, ATreeOfSpacesGoesWithTheNameOfItsTop) {
    Word *r = make_workspace();
    Word *name = entry(u"top");
    name[1]++;
    Held hold(name);
    Word before = testheap_used_blocks();
    std::mt19937 rng(5);
    Word *top = child(u"top");
    std::vector<Word *> tree = {top};
    const int N = 60;
    for (int i = 0; i < N; i++) {
        Word *h = tree[rng() % tree.size()];
        ns_push_frame();
        ns_set_current(ws_word(h));
        Name n = u"n" + Name(1, (char16_t)(u'a' + i % 26)) + Name(1, (char16_t)(u'a' + i / 26));
        tree.push_back(child(n));
        ns_pop_frame();
        Word *from = tree[rng() % tree.size()], *to = tree[rng() % tree.size()];
        if (ns_is_within(ws_word(from), ws_word(to)) || ns_is_within(ws_word(to), ws_word(from)))
            assign_named(from, u"ref" + n, own_ref(to), NC_VARIABLE);
        assign_named(from, u"root" + n, own_ref(r), NC_VARIABLE);
    }
    ns_set_current(ws_word(tree.back()));
    ns_set_current(ws_word(r));
    expect_heap_sound();
    EXPECT_EQ((Word)std::count_if(tree.begin(), tree.end(), is_used_space), N + 1);
    erase(name);
    EXPECT_EQ(testheap_used_blocks(), before);
    expect_heap_sound();
}

// A space its parent names is kept by that entry without a walk over what it reaches: dropping
// other references leaves it, erasing the name frees it. The parent's entry is found by the
// quiet look-up, which answers null for a name the parent lacks.
TEST_F(Ns, ANamedChildIsKeptByItsParentsEntry) {
    Word *r = make_workspace();
    Word *e = entry(u"kid");
    e[1]++;  // kept to erase the name
    Word before = testheap_used_blocks();
    Word *kid = child(u"kid");
    EXPECT_EQ(sym_find_quiet(ws_ptr(r[NS_TABLE]), ws_ptr(kid[NS_NAME])), e);
    for (int i = 0; i < 3; i++) {
        Word extra = own_ref(kid);
        ws_add_ref(extra);
        slot_release(&extra);
        EXPECT_TRUE(is_used_space(kid));
    }
    erase(e);
    EXPECT_FALSE(is_used_space(kid));
    EXPECT_EQ(testheap_used_blocks(), before);
    drop(e);
    Word *other = ns_create(nullptr);
    Word *own = assign_named(other, u"absent", 0, NC_VARIABLE);
    EXPECT_EQ(sym_find_quiet(ws_ptr(r[NS_TABLE]), own), nullptr);
    drop(other);
}

// A parent's entry of the same name that holds something else does not keep the space.
TEST_F(Ns, AParentsEntryHoldingSomethingElseDoesNotKeepTheSpace) {
    make_workspace();
    Word *e = entry(u"kid");
    Word before = testheap_used_blocks();
    Word *kid = child(u"kid");
    Held hold(kid);
    ws_add_ref(ws_word(kid));
    slot_release(&e[SYM_VALUE]);  // the name now holds a number; hold keeps the space
    e[SYM_VALUE] = ws_word(testheap_int_scalar(7));
    sym_set_class(e, NC_VARIABLE);
    EXPECT_TRUE(is_used_space(kid));
    slot_release(hold.slot());
    EXPECT_FALSE(is_used_space(kid));
    erase(e);
    EXPECT_EQ(testheap_used_blocks(), before);
}

// ---- Bound functions ----

TEST_F(Ns, BindAndUnbind) {
    Word *r = make_workspace();
    Word *a = child(u"a"), *inst = child(u"i");
    ns_set_current(ws_word(a));
    // A primitive code comes back wrapped in a node.
    Rarg() = 5;
    bind_fn_to_space(&Rarg());
    Word *n = ws_ptr(Rarg());
    ASSERT_EQ(ws_kind(n), BK_FNNODE);
    EXPECT_EQ(ws_block_words(n), 6);
    EXPECT_EQ(n[4], 69);
    EXPECT_EQ(n[3], 5);
    EXPECT_EQ(n[5], ws_word(a));
    unbind_fn_from_space(1);
    n = ws_ptr(Rarg());
    ASSERT_EQ(ws_kind(n), BK_FNNODE);
    EXPECT_EQ(n[4], 5);
    EXPECT_EQ(n[3], 0);
    EXPECT_EQ(n[5], 0);
    // A function block comes back as itself; an instance puts a node of code 183 between.
    Word f = Rarg();
    ws_add_ref(f);
    Held hold(ws_ptr(f));
    store(&root_slot(RT_THIS_LEVEL), ws_word(inst));
    bind_fn_to_space(&Rarg());
    n = ws_ptr(Rarg());
    EXPECT_EQ(n[4], 69);
    Word *m = ws_ptr(n[3]);
    ASSERT_EQ(ws_kind(m), BK_FNNODE);
    EXPECT_EQ(m[4], 183);
    EXPECT_EQ(m[5], ws_word(inst));
    EXPECT_EQ(m[3], f);
    expect_heap_sound();
    // Only for the current space when asked.
    ns_set_current(ws_word(r));
    unbind_fn_from_space(1);
    EXPECT_EQ(ws_ptr(Rarg()), n);
    unbind_fn_from_space(0);
    EXPECT_EQ(Rarg(), f);
    unbind_fn_from_space(0);  // not bound: left alone
    EXPECT_EQ(Rarg(), f);
    expect_heap_sound();
    slot_release(&Rarg());
}

// ---- The reachability walk ----

struct Visits {
    std::vector<Word *> seen;
    Word *target = nullptr;
};

int record_visit(Word *p, void *c) {
    Visits *v = static_cast<Visits *>(c);
    v->seen.push_back(p);
    if (p == v->target) p[0] &= ~REACH_BIT62;
    return 1;
}

// A nested vector of the given items, each counted.
Word *counted_nested(std::initializer_list<Word *> items) {
    Word *v = ws_alloc_array(ET_POINTER, 1, (Word)items.size());
    Word i = 0;
    for (Word *p : items) {
        ws_array_data(v)[i++] = ws_word(p);
        p[1]++;
    }
    return v;
}

TEST_F(Ns, WalkVisitsEveryReachableBlockOnceAndRestoresEverything) {
    Word *a = testheap_int_scalar(1);
    Word *n1 = counted_nested({a, a});
    Word *b = counted_nested({n1});
    Word *root = counted_nested({n1, n1, a, b});
    Word *alone = testheap_int_scalar(2);
    std::vector<Word> before = heap_and_marker_words();
    Visits v;
    EXPECT_EQ(mem_walk_reachable(root, record_visit, &v, 0), REACH_BIT63);
    EXPECT_EQ(heap_and_marker_words(), before);
    std::vector<Word *> expect = {root, n1, a, b};
    EXPECT_EQ(v.seen, expect);  // breadth first, in the order slots are met
    // A root that is not entered: nothing happens.
    v.seen.clear();
    mem_walk_reachable(alone, [](Word *, void *) { return 0; }, nullptr, 0);
    EXPECT_EQ(heap_and_marker_words(), before);
    for (Word *p : {root, b, n1, a, alone}) drop(p);
}

TEST_F(Ns, WalkClearsTheTargetBitOnEveryBlockThatReachesTheTarget) {
    //   root -> x -> y -> t -> root (a cycle);  root -> w -> z -> x (to a block seen earlier);
    //   root -> u -> k (never reaching t)
    Word *t = counted_nested({});
    Word *y = counted_nested({t});
    Word *x = counted_nested({y});
    Word *z = counted_nested({x});
    Word *w = counted_nested({z});
    Word *k = testheap_int_scalar(3);
    Word *u = counted_nested({k});
    Word *root = counted_nested({x, w, u});
    ws_array_data(t)[0] = ws_word(root);  // the prototype slot closes the cycle
    root[1]++;
    std::vector<Word> before = heap_and_marker_words();
    Visits v;
    v.target = t;
    mem_walk_reachable(root, record_visit, &v, 0);
    EXPECT_EQ(v.seen.size(), 8u);
    for (Word *p : {root, x, y, t, w, z}) EXPECT_FALSE(p[0] & REACH_BIT62) << p - root;
    for (Word *p : {u, k}) EXPECT_TRUE(p[0] & REACH_BIT62);
    for (Word *p : v.seen) p[0] |= REACH_BIT62;
    EXPECT_EQ(heap_and_marker_words(), before);
    // With REACH_RESTORE_62 the bit comes back by itself.
    mem_walk_reachable(root, record_visit, &v, REACH_RESTORE_62);
    EXPECT_EQ(heap_and_marker_words(), before);
    // Marked slots are not followed, and the mark goes.
    Visits m;
    mem_walk_reachable(root, [](Word *p, void *c) {
        static_cast<Visits *>(c)->seen.push_back(p);
        if (ws_kind(p) == BK_NESTED && ws_array_count(p) == 3) ws_array_data(p)[1] |= 2;
        return 1;
    }, &m, REACH_RESTORE_62);
    EXPECT_EQ(std::count(m.seen.begin(), m.seen.end(), w), 0);
    EXPECT_EQ(heap_and_marker_words(), before);
    ws_array_data(t)[0] = 0;
    root[1]--;
    for (Word *p : {root, u, k, w, z, x, y, t}) drop(p);
}

TEST_F(Ns, AnInconsistentQueueIsASystemError) {
    Word *c = testheap_int_scalar(1);
    Word *a = counted_nested({c});
    Word *b = testheap_int_scalar(2);
    Word *root = counted_nested({a, b});
    static Word *the_root;
    the_root = root;
    // Emptying a tagged slot of the root loses a block from the queue.
    auto sabotage = [](Word *p, void *) {
        if (ws_kind(p) == BK_SIMPLE && ws_array_data(p)[0] == 1 && p != the_root)
            ws_array_data(the_root)[0] = 0;
        return 1;
    };
    EXPECT_EXIT(mem_walk_reachable(root, sabotage, nullptr, 0), ::testing::ExitedWithCode(3),
                "Syserror: 280");
}

// ---- Walk callbacks ----

struct LoadVisits {
    NsLoadMark mark{};
    std::vector<Word *> seen;
    std::vector<Word *> tagged;
};

int load_visit(Word *p, void *c) {
    LoadVisits *v = static_cast<LoadVisits *>(c);
    int enter = ns_load_mark(p, &v->mark);
    if (enter) v->seen.push_back(p);
    if ((p[2] & 0xFFFF) == NS_RECORD_TYPE && (p[NS_PARENT] & 2)) v->tagged.push_back(p);
    return enter;
}

TEST_F(Ns, LoadMarkerTagsSpacesAndStopsAtForeignValues) {
    Word *r = make_workspace();
    Word *a = child(u"a");
    ns_set_current(ws_word(a));
    Word *b = child(u"b");
    Word *kept = indirect(5, ws_word(testheap_int_scalar(1)));
    drop(ws_ptr(kept[3]));
    assign_named(nullptr, u"k", ws_word(kept), NC_VARIABLE);
    drop(kept);
    ns_set_current(ws_word(r));
    std::vector<Word> before = heap_and_marker_words();
    LoadVisits v;
    mem_walk_reachable(a, load_visit, &v, REACH_RESTORE_62);
    EXPECT_EQ(heap_and_marker_words(), before);  // the tags go as the walk passes them
    EXPECT_FALSE(v.mark.found);
    std::set<Word *> tagged(v.tagged.begin(), v.tagged.end());
    EXPECT_EQ(tagged, (std::set<Word *>{a, b}));
    std::set<Word *> seen(v.seen.begin(), v.seen.end());
    EXPECT_FALSE(seen.count(r));  // never up to the parent
    EXPECT_TRUE(seen.count(kept));
    EXPECT_TRUE(seen.count(ws_ptr(kept[3])));
    // The first indirect value of another subtype: found, and nothing more is entered.
    Word *foreign = indirect(4, ws_word(testheap_int_scalar(2)));
    drop(ws_ptr(foreign[3]));
    assign_named(b, u"f", ws_word(foreign), NC_VARIABLE);
    drop(foreign);
    before = heap_and_marker_words();
    LoadVisits w;
    mem_walk_reachable(a, load_visit, &w, REACH_RESTORE_62);
    EXPECT_EQ(heap_and_marker_words(), before);
    EXPECT_TRUE(w.mark.found);
    std::set<Word *> seen2(w.seen.begin(), w.seen.end());
    EXPECT_FALSE(seen2.count(foreign));
    EXPECT_FALSE(seen2.count(ws_ptr(foreign[3])));
}

TEST_F(Ns, OrphanFinder) {
    Word *r = make_workspace();
    Word *a = child(u"a");
    auto find = [&](bool collect) {
        NsOrphanFind *f = new NsOrphanFind{};
        f->top = r;
        f->collect = collect;
        std::vector<Word> before = heap_and_marker_words();
        mem_walk_reachable(r, ns_orphan_find, f, REACH_RESTORE_62);
        EXPECT_EQ(heap_and_marker_words(), before);
        return f;
    };
    NsOrphanFind *f = find(true);
    EXPECT_FALSE(f->found);
    delete f;
    // A space made while none was current has no parent: no way up to the root.
    Word cur = root_slot(RT_CURRENT_SPACE);
    root_slot(RT_CURRENT_SPACE) = 0;
    Word *o = ns_create(nullptr);
    root_slot(RT_CURRENT_SPACE) = cur;
    Word *x = assign_named(nullptr, u"x", own_ref(o), NC_VARIABLE);
    Word *y = assign_named(a, u"y", own_ref(o), NC_VARIABLE);
    Word *z = assign_named(a, u"z", ws_word(o), NC_VARIABLE);
    drop(o);
    // A dfn frame met on the way: its word 15 is not followed.
    Word *dfn = frame_new(0x14, 11, 11);
    Word *hidden = testheap_int_scalar(9);
    dfn[15] = ws_word(hidden);
    assign_named(nullptr, u"d", ws_word(dfn), NC_VARIABLE);
    drop(dfn);
    f = find(true);
    EXPECT_TRUE(f->found);
    EXPECT_EQ(f->space, o);
    std::set<Word *> got(f->entries, f->entries + f->count);
    EXPECT_EQ(got, (std::set<Word *>{x, y, z}));
    delete f;
    f = find(false);
    EXPECT_TRUE(f->found);
    EXPECT_EQ(f->space, o);
    EXPECT_EQ(f->count, 0);
    delete f;
    // Flag bit 0 or 8 makes a space connected.
    for (Word flag : {NSF_SPECIAL, NSF_NULL}) {
        o[NS_FLAGS] = flag;
        f = find(true);
        EXPECT_FALSE(f->found);
        delete f;
    }
    // The dfn frame's word 15 was never entered.
    struct Seen {
        std::set<Word *> s;
        NsOrphanFind f{};
    };
    Seen *seen = new Seen;
    seen->f.top = r;
    mem_walk_reachable(r, [](Word *p, void *c) {
        Seen *s = static_cast<Seen *>(c);
        int e = ns_orphan_find(p, &s->f);
        if (e) s->s.insert(p);
        return e;
    }, seen, REACH_RESTORE_62);
    EXPECT_TRUE(seen->s.count(dfn));
    EXPECT_FALSE(seen->s.count(hidden));
    delete seen;
    dfn[15] = 0;
    drop(hidden);
}

// ---- Stand-ins ----

TEST(NsStandins, SystemVariableNames) {
    struct {
        const char *text;
        int type;
        int number;
    } cases[] = {
        {"IO", ET_CHAR8, 2},     {"FR", ET_CHAR16, 21},  {"DMX", ET_CHAR32, 23},
        {"CT", ET_CHARAV, 0},    {"SE", ET_CHAR16, 13},  {"QNULL", ET_CHAR8, -1},
        {"QQUOTE", ET_CHAR8, -1}, {"I", ET_CHAR8, -1},   {"IOX", ET_CHAR8, -1},
        {"io", ET_CHAR8, 2},    {"", ET_CHAR8, -1},     {"IO", ET_INT8, -1},
    };
    for (auto &c : cases) {
        size_t n = strlen(c.text);
        std::vector<uint8_t> b(c.text, c.text + n);
        std::u16string w(c.text, c.text + n);
        std::u32string d(c.text, c.text + n);
        const void *t = c.type == ET_CHAR16 ? (const void *)w.data()
                        : c.type == ET_CHAR32 ? (const void *)d.data() : (const void *)b.data();
        EXPECT_EQ(sysvar_code_by_name(t, c.type, n), c.number) << c.text;
    }
    EXPECT_EQ(Name(sysvar_name_by_number(11)), u"QNULL");
    EXPECT_EQ(Name(sysvar_name_by_number(21)), u"FR");
    EXPECT_EQ(sysvar_name_by_number(14), nullptr);
    EXPECT_EQ(sysvar_name_by_number(24), nullptr);
    int rows = 0;
    for (int i = -1; i < 40; i++) rows += sysvar_name_by_number(i) != nullptr;
    EXPECT_EQ(rows, 23);
}

TEST_F(Ns, SplitDottedName) {
    struct {
        Name text;
        std::vector<Name> parts;
    } cases[] = {
        {u"a.b", {u"a", u"b"}},
        {u"  a.b. c   ", {u"  a", u"b", u" c"}},
        {u"#.##.x.", {u"#", u"##", u"x", u""}},
        {u"", {}},
        {u"    ", {}},
        {u"q", {u"q"}},
        {u"⎕SE.ab", {u"⎕SE", u"ab"}},
    };
    for (auto &c : cases) {
        std::string text(c.text.begin(), c.text.end());
        slot_release(&Rarg());
        Rarg() = char_vector(c.text);
        ASSERT_EQ(split_dotted_name(), (int)c.parts.size()) << text;
        Word *v = ws_ptr(Rarg());
        ASSERT_EQ(ws_kind(v), BK_NESTED);
        for (size_t i = 0; i < c.parts.size(); i++) {
            Word *p = ws_ptr(ws_array_data(v)[i]);
            EXPECT_EQ(ws_elem_type(p), ET_CHAR16);
            EXPECT_TRUE(p[2] & TF_KEEP_TYPE);
            const char16_t *s = reinterpret_cast<const char16_t *>(ws_array_data(p));
            EXPECT_EQ(Name(s, s + ws_array_count(p)), c.parts[i]) << text;
        }
    }
    slot_release(&Rarg());
    Rarg() = ws_word(testheap_array(ET_CHAR8, {3}, {ti_int(ET_CHAR8, 'x'), ti_int(ET_CHAR8, '.'),
                                                     ti_int(ET_CHAR8, 'y')}));
    EXPECT_EQ(split_dotted_name(), 2);  // 8-bit text comes out 16-bit
    EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(ws_ptr(Rarg()))[1])), ET_CHAR16);
    slot_release(&Rarg());
    Rarg() = ws_word(testheap_int_scalar(1));
    EXPECT_EQ(apl_catch([] { split_dotted_name(); }).number, EN_DOMAIN);
    slot_release(&Rarg());
    Rarg() = ws_word(testheap_array(ET_CHAR8, {1, 1}, {ti_int(ET_CHAR8, 'a')}));
    EXPECT_EQ(apl_catch([] { split_dotted_name(); }).number, EN_RANK);
    slot_release(&Rarg());
    Rarg() = ws_word(testheap_array(ET_CHAR32, {}, {ti_int(ET_CHAR32, 'z')}));
    EXPECT_EQ(split_dotted_name(), 1);  // a scalar is one component
    slot_release(&Rarg());
}

TEST_F(Ns, NeighbourNodesAndObjectLayer) {
    make_workspace();
    Word *n = make_fn_node(77);
    EXPECT_EQ(n[1], 1);
    EXPECT_EQ(n[2], BK_FNNODE);
    EXPECT_EQ(n[3], 0);
    EXPECT_EQ(n[4], 77);
    EXPECT_EQ(n[5], 0);
    Word slot = ws_word(n);
    Word *w = fn_node_wrap(&slot);  // a block in the code word is counted
    EXPECT_EQ(w[4], ws_word(n));
    EXPECT_EQ(n[1], 2);
    drop(w);
    drop(n);
    Word *a = child(u"a");
    EXPECT_EQ(apl_catch([&] { oo_set_this(ws_word(a)); }).number, EN_NONCE);
    ns_set_current(ws_word(a));
    Word *b = sysvar_block(0, 0);
    sysvars_store_block(ws_word(b));
    EXPECT_EQ(a[NS_SYSVARS], ws_word(b));
    drop(b);
    expect_heap_sound();
}

struct NsLines : CensusLines {};

// ⎕EXPORT marks a function shared with other names in a copy of its own, made in a root and
// stored back through the entry: made in the entry's slot, the copy went where the entry lay
// before the allocation (a crash).
TEST_F(NsLines, ExportMarksASharedFunctionAcrossAMovingHeap) {
    uint64_t moves;
    HarnessRun r = harness_run_shifted({u"⎕FX 'r←f x' 'r←x+1'", u"g←f", u"0 ⎕EXPORT 'f'", u"(⎕EXPORT 'f')(⎕EXPORT 'g')",
                                        u"f 1", u"h←g", u"0 ⎕EXPORT 'g'", u"(⎕EXPORT 'g')(⎕EXPORT 'h')"},
                                       &moves);
    EXPECT_TRUE(r.errors.empty()) << r.errors.size();
    EXPECT_EQ(r.output, "f\n 0  1 \n2\n 0  1 \n");
    EXPECT_GT(moves, 20u);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A dyadic ⎕CS in a function holds its names counted while it moves the locals and makes the
// aliases, and finds the localisation frames again after each allocation (one reference in two
// roots: system error 4; frames read where they lay before).
TEST_F(NsLines, CsWithNamesAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"'k' ⎕NS ''", u"k.g←'kay'", u"g←'outer'", u"'mm' ⎕NS ''", u"mm.g←'inner'",
                                     u"⎕FX 'r←t9' '''g'' ⎕CS ''mm''' 'r←g' '''g'' ⎕CS ''#.k''' 'r←r,g,#.mm.g'", u"t9",
                                     u"⎕FX 'r←t8;a;b' 'a←1 ⋄ b←2' '''g'' ⎕CS ''mm''' 'r←g,⍕a+b'", u"t8", u"mm.g"});
}

// A niladic function found along ⎕PATH is called under a space frame, pushed while its entry
// and space are held in roots (read where they lay before: a crash).
TEST_F(NsLines, PathNiladicAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"'u' ⎕NS ''", u"⎕PATH←'#.u'", u"u.⎕FX 'r←here' 'r←⎕THIS'",
                                     u"u.⎕FX 'tell' '⎕←''in '',⍕⎕THIS'", u"here", u"tell", u"(⍕here),'/',⍕⎕THIS",
                                     u"⎕PATH←''"});
}

}  // namespace

// Value helpers and object-valued properties: numbers as edit-field texts, one item read as
// an integer, external-call frames, and object references kept by name or by namespace.
#include <gtest/gtest.h>

#include <string>

#include "display/locale.h"
#include "err.h"
#include "core/si.h"
#include "gui/props/objref.h"
#include "gui/shadow.h"
#include "gui/props/valuehelp.h"
#include "guitest.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "syserr.h"
#include "harness.h"

namespace {


struct GuiValue : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        locale_separators_set(nullptr);
        guitest_end();
    }
    static std::u16string value_text(Word *array, int a = 10) {
        Word v = ws_word(array);
        char16_t buf[64];
        size_t n = num_value_text(v, buf, 64, a);
        slot_release(&v);
        EXPECT_EQ(buf[n], 0);
        return std::u16string(buf, n);
    }
    static std::u16string text_of(Word v) {
        std::u32string s(ws_array_count(ws_ptr(v)), U'\0');
        pk_chars_to_str32(ws_ptr(v), s.data(), (int64_t)s.size());
        return std::u16string(s.begin(), s.end());
    }
    static Word chars(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }
    // Sets a reference from value for the owner with the space of within current (0: the root).
    static int set_ref(Word owner, Word within, Word *slot, int lenient = 0) {
        ns_push_frame();
        if (within > 1) gui_enter_object_space(within);
        int r = 0;
        int saved = err_main_started;
        err_main_started = 1;
        uint32_t en = err_guarded([&] { r = gui_object_ref_set(owner, slot, lenient); });
        err_main_started = saved;
        ns_pop_frame();
        return en ? -(int)en : r;
    }
    static std::u16string shown(Word ref, Word within) {
        ns_push_frame();
        if (within > 1) gui_enter_object_space(within);
        Word v = gui_object_ref_get(ref);
        ns_pop_frame();
        std::u16string s = text_of(v);
        slot_release(&v);
        return s;
    }
};

TEST_F(GuiValue, NumbersAsFieldTexts) {
    EXPECT_EQ(value_text(pk_float_scalar(3.5)), u"3.5");
    EXPECT_EQ(value_text(pk_int_scalar(2)), u"2") << "no point for a whole number";
    EXPECT_EQ(value_text(pk_float_scalar(-3.25)), u"-3.25");
    EXPECT_EQ(value_text(pk_float_scalar(0.125), 2), u"0.13") << "at most a decimals";
    EXPECT_EQ(value_text(pk_vector_from_wstr(u"ab")), u"") << "not a number";
    LocaleSeparators comma{u'.', u',', u'/', u':'};
    locale_separators_set(&comma);
    EXPECT_EQ(value_text(pk_float_scalar(3.5)), u"3,5");
    // Complex numbers: the real part, J, the imaginary part; no room left, the empty text.
    NumRecord z{ET_COMPLEX, {1, 2}, {}};
    char16_t buf[16];
    EXPECT_EQ(num_format_text(&z, buf, 16, 6, -1, 0), 3u);
    EXPECT_EQ(std::u16string(buf), u"1J2");
    EXPECT_EQ(num_format_text(&z, buf, 2, 6, -1, 0), 0u);
    EXPECT_EQ(buf[0], 0);
    // Fixed decimals stay unless trimmed; the text is cut to the buffer.
    NumRecord five{ET_INT32, {5, 0}, {}};
    EXPECT_EQ(num_format_fixed(&five, buf, 16, 6, 2, 0), 4u);
    EXPECT_EQ(std::u16string(buf), u"5.00");
    EXPECT_EQ(num_format_fixed(&five, buf, 16, 6, 2, 1), 1u);
    EXPECT_EQ(num_format_fixed(&five, buf, 3, 6, 2, 0), 2u);
    EXPECT_EQ(std::u16string(buf), u"5.");
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(GuiValue, OneItemReadForEveryIndex) {
    Word *one = pk_int_scalar(7);
    for (int64_t i : {0, 1, 5}) EXPECT_EQ(pk_item_read(one, i), 7) << i;
    Word v = ws_word(one);
    slot_release(&v);
}

TEST_F(GuiValue, ExternalCallFrames) {
    Word depth = frame_list_depth();
    EXPECT_EQ(frame_external_flags(ws_ptr(reg_ctx.frame_list)), 0u);
    frame_push(0xBF, 0, 0);
    frame_push(0x13, 0, 0);
    frame_push(0x8E, 0, 0);
    frame_push(FRAME_MARK, 0, 0);
    Word *top = ws_ptr(reg_ctx.frame_list);
    EXPECT_EQ(frame_external_flags(top), 0x25u);
    EXPECT_EQ(external_call_flags() & 0x25u, 0x25u);
    EXPECT_EQ(frame_external_subtype(top), 0);
    Word *found = frame_find_external(top);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(frame_external_subtype(found), 0x8E);
    while (frame_list_depth() > depth) frame_pop();
}

TEST_F(GuiValue, ObjectReferencesByName) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    // Named objects: nf holds sub holding btn.
    Word nf = guitest_named(GC_FORM, GUI_ROOT, u"nf");
    Word sub = guitest_named(GC_SUBFORM, nf, u"sub");
    Word btn = guitest_named(GC_BUTTON, sub, u"btn");
    ASSERT_NE(sub, 0u);
    LocalRoot slot;
    roots_link(&slot, chars(u"#"));
    EXPECT_EQ(set_ref(f, 0, &slot.value), 1);
    EXPECT_EQ(gui_object_ref_resolve(slot.value), GUI_ROOT);
    slot_release(&slot.value);
    slot.value = chars(u"");
    EXPECT_EQ(set_ref(f, 0, &slot.value), 0) << "an empty name refers to nothing";
    EXPECT_EQ(slot.value, 0u);
    slot.value = chars(u"sub.btn");
    EXPECT_EQ(set_ref(f, nf, &slot.value), 1);
    EXPECT_EQ(text_of(ws_ptr(slot.value)[GOR_VALUE]), u"#.nf.sub.btn");
    EXPECT_EQ(gui_object_ref_resolve(slot.value), btn);
    EXPECT_EQ(shown(slot.value, nf), u"sub.btn");
    EXPECT_EQ(shown(slot.value, 0), u"nf.sub.btn") << "relative to the root";
    EXPECT_EQ(shown(0, 0), u"");
    // The cached index is found again once it no longer names a live object.
    ws_ptr(slot.value)[GOR_INDEX] = 999;
    EXPECT_EQ(gui_object_ref_resolve(slot.value), btn);
    EXPECT_EQ(ws_ptr(slot.value)[GOR_INDEX], btn);
    slot_release(&slot.value);
    // Bad values: source pock_opt.
    struct Case { const char16_t *name; int lenient, answer; } cases[] = {
        {nullptr, 0, -(int)EN_DOMAIN},  // a number
        {nullptr, 1, 1},
        {u"a b", 0, -(int)EN_DOMAIN},
        {u"1x", 0, -(int)EN_DOMAIN},
    };
    for (Case &c : cases) {
        slot.value = c.name ? chars(c.name) : ws_word(pk_int_scalar(3));
        EXPECT_EQ(set_ref(f, 0, &slot.value, c.lenient), c.answer);
        if (c.answer < 0) {
            EXPECT_EQ(err_last_record().source, std::string("pock_opt"));
        }
        slot_release(&slot.value);
    }
    Word *m = ws_alloc_array(ET_CHAR16, 2, 4);
    m[3] = 2;
    m[4] = 2;
    slot.value = ws_word(m);
    for (int i = 0; i < 4; i++) reinterpret_cast<char16_t *>(ws_array_data(ws_ptr(slot.value)))[i] = u'a';
    EXPECT_EQ(set_ref(f, 0, &slot.value), -(int)EN_RANK);
    slot_release(&slot.value);
    roots_unlink(&slot);
    ws_check(2);
}

TEST_F(GuiValue, ObjectReferencesBySpace) {
    Word owner = guitest_named(GC_FORM, GUI_ROOT, u"owner");
    Word b = guitest_named(GC_BUTTON, owner, u"b");
    Word *space = ns_space_of(gui_object_block(b)[GOB_SPACE]);
    LocalRoot slot;
    roots_link(&slot, ws_counted(ws_word(space)));  // the record itself, not its own reference
    EXPECT_EQ(set_ref(owner, 0, &slot.value), 1);
    space = ns_space_of(gui_object_block(b)[GOB_SPACE]);
    EXPECT_EQ(ws_ptr(slot.value)[GOR_VALUE], space[NS_OWN_REF]) << "inside the owner: its own reference";
    EXPECT_EQ(gui_object_ref_resolve(slot.value), b);
    Word shown_value = gui_object_ref_get(slot.value);
    EXPECT_EQ(ns_space_of(shown_value), space);
    slot_release(&shown_value);
    slot_release(&slot.value);
    roots_unlink(&slot);
    // Names of object spaces.
    Word name = gui_object_space_name(b);
    EXPECT_EQ(text_of(name), u"#.owner.b");
    slot_release(&name);
    char16_t *wide = gui_object_space_name_wide(b);
    EXPECT_EQ(std::u16string(wide), u"#.owner.b");
    delete[] wide;
    Word root_name = gui_space_name_value(root_slot(RT_ROOT_SPACE), 0, u'.');
    EXPECT_EQ(text_of(root_name), u".");
    slot_release(&root_name);
    ws_check(2);
}

// Display names: characters and name entries by their full names, a function by the name it
// is defined under, made relative to the object's space when one is given; anything else is
// system error 700.
TEST_F(GuiValue, DisplayNames) {
    Word owner = guitest_named(GC_FORM, GUI_ROOT, u"owner");
    harness_run({u"owner.x←1", u"_←⎕FX'r←tf' 'r←1'"});
    auto name_of = [](Word value, Word index, int *flag = nullptr) {
        int f = 0;
        ns_push_frame();
        Word v = gui_value_display_name(value, &index, &f);
        ns_pop_frame();
        if (flag) *flag = f;
        std::u16string s = text_of(v);
        slot_release(&v);
        EXPECT_EQ(s.back(), u'\0') << "ends with a zero";
        s.pop_back();
        return s;
    };
    LocalRoot held;
    roots_link(&held, chars(u"abc"));
    EXPECT_EQ(name_of(held.value, 0), u"#.abc");
    slot_release(&held.value);
    Word *entry = sym_resolve_text16(u"owner.x", 7);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(name_of(ws_word(entry), 0), u"#.owner.x");
    EXPECT_EQ(name_of(ws_word(entry), owner), u"x") << "relative to the object's space";
    int flag = 1;
    EXPECT_EQ(name_of(harness_value(u"tf"), 0, &flag), u"#.tf");
    EXPECT_EQ(flag, 0);
    static RecoveryPoint point;
    sys_error_hook = [](int code) { err_jump(&point, code); };
    held.value = ws_word(pk_int_scalar(3));
    int code = err_try(&point, [&] { name_of(held.value, 0); });
    sys_error_hook = nullptr;
    EXPECT_EQ(code, 700);
    slot_release(&held.value);
    roots_unlink(&held);
    ws_check(2);
}

TEST_F(GuiValue, ShadowFrames) {
    Word f = guitest_named(GC_FORM, GUI_ROOT, u"f");
    Word g = guitest_named(GC_FORM, GUI_ROOT, u"g");
    Word x = guitest_named(GC_ACTIVEXCONTROL, f, u"x");
    Word b = guitest_named(GC_BUTTON, x, u"b");
    Word depth = frame_list_depth();
    // No server alive: nothing pushed, names resolve as gui_index_of_value does.
    com_server_count = 0;
    EXPECT_EQ(frame_push_shadow(b), 0);
    EXPECT_EQ(frame_list_depth(), depth);
    Word name = chars(u"#.f.x");
    EXPECT_EQ(gui_value_to_object(b, name), x);
    EXPECT_EQ(gui_value_to_object(b, name), gui_index_of_value(name));
    EXPECT_EQ(gui_value_to_object(b, 0), 0u);
    slot_release(&name);
    // The control's server runs (bit 0 of its server state) and it keeps g's space as its own.
    gui_rec_set_u32(gui_object_get(x), GREC_TAIL + 24, 1);
    Word *xb = gui_object_block(x);
    ASSERT_GT(xb[GOB_SLOTS] + 5, 17u);
    xb[17] = ws_counted(gui_object_block(g)[GOB_SPACE]);
    Word *sym = gui_object_symbol(gui_object_block(x), 0);
    ASSERT_NE(sym, nullptr);
    Word *x_space = ns_space_of(gui_object_block(x)[GOB_SPACE]);
    EXPECT_EQ(gui_object_name_shadowed(gui_object_block(x)), 0);
    com_server_count = 1;
    for (int through_cutback : {0, 1}) {
        EXPECT_EQ(frame_push_shadow(b), 1);
        EXPECT_EQ(frame_list_depth(), depth + 1);
        EXPECT_EQ(sym_class(sym), NC_NAMESPACE);
        EXPECT_EQ(ns_space_of(sym[SYM_VALUE]), ns_space_of(gui_object_block(g)[GOB_SPACE]));
        EXPECT_EQ(gui_object_name_shadowed(gui_object_block(x)), 1) << "the name holds another object";
        if (through_cutback) si_pop_locals();
        else frame_pop_shadow();
        EXPECT_EQ(frame_list_depth(), depth);
        EXPECT_EQ(ns_space_of(sym[SYM_VALUE]), x_space) << through_cutback;
        EXPECT_EQ(sym_class(sym), NC_NAMESPACE);
    }
    // Without an own space the name is undefined meanwhile.
    slot_release(&gui_object_block(x)[17]);
    frame_push_shadow(b);
    EXPECT_EQ(sym_class(sym), NC_UNDEFINED);
    frame_pop_shadow();
    EXPECT_EQ(ns_space_of(sym[SYM_VALUE]), x_space);
    // No served ancestor: a frame without entries; popping it changes nothing.
    EXPECT_EQ(frame_push_shadow(g), 1);
    EXPECT_EQ(ws_ptr(reg_ctx.frame_list)[4], 0u);
    frame_pop_shadow();
    EXPECT_EQ(frame_list_depth(), depth);
    com_server_count = 0;
    gui_rec_set_u32(gui_object_get(x), GREC_TAIL + 24, 0);
    ws_check(2);
}

}  // namespace

// The property getter called directly: result bits, the request-argument slot, the index
// origin, the refusals and the type names of blocks.
#include <gtest/gtest.h>

#include <string>

#include "gui/props/getter.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "gui/wc.h"
#include "gui/wg.h"
#include "guitest.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "testheap.h"

namespace {

Word gui_getter_text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }

// Makes an object with ⎕WC: name and class (one positional value).
Word gui_getter_make(const char16_t *name, const char16_t *cls) {
    Larg() = gui_getter_text(name);
    Rarg() = gui_getter_text(cls);
    AplErr e = apl_catch([] { quad_wc(); });
    slot_release(&Larg());
    slot_release(&Rarg());
    EXPECT_FALSE(e.raised);
    return gui_index_of_name(name, std::char_traits<char16_t>::length(name));
}

AplErr gui_getter_get(Word index, int property, int *bits) {
    int kind = gui_object_find(index)[GREC_KIND];
    return apl_catch([&] { *bits = gui_get_property(index, property, nullptr, kind); });
}

std::u16string gui_getter_value_text() {
    Word *a = ws_ptr(gui_property_value());
    std::u16string s;
    for (Word i = 0, n = ws_array_count(a); i < n; i++) s.push_back((char16_t)char_at(a, i));
    return s;
}

}  // namespace

// A TextSize request with arguments stands for itself (bit 0x01) and empties the argument slot;
// an error in it empties the slot too.
TEST(GuiGetter, RequestArgumentsSetBitOneAndAreEmptied) {
    guitest_begin();
    Word w = gui_getter_make(u"W", u"Form");
    LocalRoot args;
    roots_link(&args, ws_word(ws_alloc_array(ET_POINTER, 1, 1)));
    ws_array_data(ws_ptr(args.value))[0] = gui_getter_text(u"abc");
    gui_request_args = &args.value;
    int bits = 0;
    AplErr e = gui_getter_get(w, 192, &bits);  // TextSize
    ASSERT_FALSE(e.raised);
    EXPECT_EQ(bits, GUI_GET_WITH_ARGS);
    EXPECT_EQ(gui_request_args, nullptr);
    EXPECT_EQ(ws_array_count(ws_ptr(gui_property_value())), 2);
    slot_release(&gui_property_value());
    // Three items: LENGTH ERROR, and the slot is emptied all the same.
    slot_release(&args.value);
    args.value = ws_word(ws_alloc_array(ET_POINTER, 1, 3));
    for (int i = 0; i < 3; i++) ws_array_data(ws_ptr(args.value))[i] = gui_getter_text(u"x");
    Word outer = ws_word(ws_alloc_array(ET_POINTER, 1, 1));
    ws_array_data(ws_ptr(outer))[0] = args.value;
    args.value = outer;
    gui_request_args = &args.value;
    e = gui_getter_get(w, 192, &bits);
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_LENGTH);
    EXPECT_EQ(gui_request_args, nullptr);
    slot_release(&gui_property_value());
    slot_release(&args.value);
    roots_unlink(&args);
    // A plain property: no bits.
    e = gui_getter_get(w, 1, &bits);  // Caption
    ASSERT_FALSE(e.raised);
    EXPECT_EQ(bits, 0);
    slot_release(&gui_property_value());
    guitest_end();
}

// gui_add_index_origin: a copy of the same shape plus the origin; rank 3 is a RANK ERROR.
TEST(GuiGetter, IndexOriginAddedUpToRankTwo) {
    guitest_begin();
    Word *m = pk_alloc_matrix(ET_INT32, 2, 3);
    for (int i = 0; i < 6; i++) reinterpret_cast<int32_t *>(ws_array_data(m))[i] = i;
    gui_property_value() = ws_word(m);
    AplErr e = apl_catch([] { gui_add_index_origin(1); });
    ASSERT_FALSE(e.raised);
    Word *out = ws_ptr(gui_property_value());
    ASSERT_EQ(ws_rank(out), 2);
    EXPECT_EQ(out[3], 2);
    EXPECT_EQ(out[4], 3);
    for (int i = 0; i < 6; i++) EXPECT_EQ(pk_item_as_int(out, i, -99), i + 1);
    slot_release(&gui_property_value());
    gui_property_value() = ws_word(ws_alloc_array(ET_INT32, 3, 0));
    e = apl_catch([] { gui_add_index_origin(1); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_RANK);
    slot_release(&gui_property_value());
    guitest_end();
}

// A member number (4096 and above) of an object that is no OCX or OLE object reads as '';
// Exclusive is refused.
TEST(GuiGetter, MembersAreEmptyAndExclusiveIsRefused) {
    guitest_begin();
    Word w = gui_getter_make(u"W", u"Form");
    int bits = 0;
    AplErr e = gui_getter_get(w, GUI_MEMBER_FIRST + 3, &bits);
    ASSERT_FALSE(e.raised);
    EXPECT_TRUE(ws_is_char_type(ws_elem_type(ws_ptr(gui_property_value()))));
    EXPECT_EQ(gui_getter_value_text(), u"");
    slot_release(&gui_property_value());
    e = gui_getter_get(w, 71, &bits);  // Exclusive
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_NONCE);
    EXPECT_FALSE(gui_property_value());
    guitest_end();
}

// Type names: anything that is no object block is a "Namespace", an OCX object without its
// class an "OCXControl", a class number past the table "Unrecognised object type".
TEST(GuiGetter, ClassNamesOfBlocks) {
    guitest_begin();
    char16_t name[64];
    Word *space = ns_current();
    EXPECT_EQ(gui_class_name_of(space, name, 64), 9u);
    EXPECT_EQ(std::u16string(name), u"Namespace");
    EXPECT_EQ(gui_class_name_of(nullptr, name, 64), 9u);
    Word w = gui_getter_make(u"W", u"Form");
    Word *b = gui_object_block(w);
    gui_class_name_of(b, name, 64);
    EXPECT_EQ(std::u16string(name), u"Form");
    uint8_t *r = gui_record_of(b);
    uint8_t kind = r[GREC_KIND], cls = r[GREC_CLASS];
    r[GREC_KIND] = GK_OCXCONTROL;
    gui_class_name_of(b, name, 64);
    EXPECT_EQ(std::u16string(name), u"OCXControl");
    r[GREC_KIND] = kind;
    r[GREC_CLASS] = 91;
    gui_class_name_of(b, name, 64);
    EXPECT_EQ(std::u16string(name), u"Unrecognised object type");
    EXPECT_EQ(gui_class_name_of(b, name, 5), 24u);  // the whole length, what fits written
    EXPECT_EQ(std::u16string(name), u"Unre");
    r[GREC_CLASS] = cls;
    guitest_end();
}

// ⎕WN lists a child only when its namespace sits in the space asked about: a child linked under
// a Form through the GUI links alone (its namespace elsewhere) is walked but not counted.
TEST(GuiGetter, ChildOwnedOnlyThroughGuiLinksIsNotListed) {
    guitest_begin();
    Word wl = gui_getter_make(u"WL", u"Form");
    gui_getter_make(u"WL.B1", u"Button");
    gui_getter_make(u"WO", u"Form");
    Word x = gui_getter_make(u"WO.X", u"Button");
    ASSERT_TRUE(wl && x);
    gui_link_last_child(x, wl);
    Word n = 0;
    for (Word c = gui_first_child(wl); c; c = gui_next_sibling(c, 0)) n++;
    EXPECT_EQ(n, 2u);
    Word *space = ns_space_of(gui_object_block(wl)[GOB_SPACE]);
    EXPECT_EQ(wn_count_children(wl, -1, true, space), 1u);
    EXPECT_EQ(wn_count_children(wl, -1, false, space), 1u);
    Rarg() = gui_getter_text(u"WL");
    AplErr e = apl_catch([] { quad_wn(); });
    slot_release(&Rarg());
    ASSERT_FALSE(e.raised);
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(r), 1);
    Word *item = ws_ptr(ws_array_data(r)[0]);
    std::u16string name;
    for (Word i = 0, k = ws_array_count(item); i < k; i++) name.push_back((char16_t)char_at(item, i));
    EXPECT_EQ(name, u"WL.B1");
    slot_release(&Rslt());
    guitest_end();
}

// The Session's CurSpace names the space current when it is read.
TEST(GuiGetter, SessionCurSpaceIsTheCurrentSpace) {
    guitest_begin();
    Word session = guitest_create(GC_SESSION, GUI_ROOT, 0, 1);
    Word form = gui_getter_make(u"CSF", u"Form");
    ASSERT_TRUE(session && form);
    auto read = [&] {
        gui_get_property(session, 285, nullptr, gui_object_get(session)[GREC_KIND]);
        Word *a = ws_ptr(gui_property_value());
        std::u16string s;
        for (Word i = 0, n = ws_array_count(a); i < n; i++) s.push_back((char16_t)char_at(a, i));
        slot_release(&gui_property_value());
        return s;
    };
    EXPECT_EQ(read(), u"#");
    ns_push_frame();
    ns_set_current(gui_object_block(form)[GOB_SPACE]);
    EXPECT_EQ(read(), u"#.CSF");
    ns_pop_frame();
    guitest_end();
}

// ⎕WC called as the interpreter calls it: the name in Larg, the property list in Rarg.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/objrefs.h"
#include "gui/objlife.h"
#include "gui/wc.h"
#include "gui/ws.h"
#include "host/draw/gdi.h"
#include "census_test.h"
#include "guitest.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "core/parseint.h"
#include "names/ns.h"
#include "host/window/user.h"
#include "sysfns/ibeam/ibeam.h"
#include <cstdlib>
#include <cstring>
#include "sysfns/errtext.h"
#include "statuscapture.h"
#include "testheap.h"
#include "testtext.h"

namespace {

Word gui_wc_ints(std::initializer_list<int32_t> v) {
    Word *a = ws_alloc_array(ET_INT32, 1, (Word)v.size());
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
    for (int32_t x : v) *d++ = x;
    return ws_word(a);
}

// A nested vector of the items (each with its one count moved in).
Word gui_wc_list(std::initializer_list<Word> items) {
    Word *a = ws_alloc_array(ET_POINTER, 1, (Word)items.size());
    Word *d = ws_array_data(a);
    for (Word w : items) *d++ = w;
    return ws_word(a);
}

Word gui_wc_text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }

// After an error the call is cut back as the interpreter's error recovery does (the harness's
// catch does not): the local roots linked during the call and the space frame ⎕WC pushed.
AplErr gui_wc_call(const char16_t *name, Word list) {
    Larg() = name ? gui_wc_text(name) : 0;
    Rarg() = list;
    LocalRoot *mark = roots_head;
    Word *top = pi_top_frame();
    AplErr e = apl_catch([] { quad_wc(); });
    if (e.raised) {
        roots_pop_until(mark);
        for (Word *f; (f = pi_top_frame()) && f != top && (f[2] & 0xFFFF) == SPACE_FRAME_TYPE;) ns_pop_frame();
    }
    slot_release(&Larg());
    slot_release(&Rarg());
    return e;
}

// Makes each (name, class) in turn; false at the first error.
bool gui_wc_make(std::initializer_list<std::pair<const char16_t *, const char16_t *>> objects) {
    for (const auto &o : objects)
        if (gui_wc_call(o.first, gui_wc_text(o.second)).raised) return false;
    return true;
}

Word gui_wc_index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }

}  // namespace

// Objects made, named and bound under a heap shifted at every allocation give what they give
// plainly, with a sound workspace.
TEST(GuiWc, ObjectsAcrossAMovingHeap) {
    char dir[] = "/tmp/guiwc_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::u16string saved = ascii_u16(std::string("'") + dir + "/withform'");
    const std::u16string styles = ascii_u16(std::string("'") + dir + "/styles'");
    const std::vector<std::vector<std::u16string>> cases = {
        // ⎕WC and ⎕WS read each item of the property list, and a pair's values, from roots: an
        // item read before an allocation pointed at its old place (a crash).
        {u"'W'⎕WC'Form' ('Posn' 5 5) (20 20)", u"'W'⎕WG'Posn'", u"'W'⎕WS ('Size' 30 40)('Caption' 'abc')",
         u"'W'⎕WG'Size' 'Caption'", u"'W.B'⎕WC'Button' 'OK' (1 2)", u"'W.B'⎕WG'Caption' 'Posn'"},
        // A property named through the object's space binds its symbol, which that allocation
        // can move: the name is found again after it (read at its old place it was still
        // undefined: VALUE ERROR).
        {u"'W'⎕WC'Form' ('Posn' 5 5) (20 20)", u"W.Posn", u"W.(Size Posn)", u"W.Size←30 40", u"W.Size",
         u"'W.B'⎕WC'Button'", u"W.B.Caption←'Go'", u"W.B.Caption"},
        // A binding staged from an Event property, or from the object ⎕WS changes, counts the
        // references its roots hold: uncounted roots beside the caller's held the callback and
        // its argument twice on one count (system error 4).
        {u"'T'⎕WC'Timer' 100 1 ('Timer' 'f') 0 0", u"'T'⎕WG'Event'", u"'T'⎕WC'Timer' ('Event' 'Timer' 'f')",
         u"'T'⎕WG'Event'", u"'T'⎕WS'Event' ('Timer' 'g' (1 2))", u"'T'⎕WG'Event'"},
        // ⎕WN finds the space asked about again at each child: making a child's name can move
        // it, and children compared with its old place were left out (an empty slot shown:
        // NONCE ERROR).
        {u"_←⎕EX'AD'", u"'AD'⎕NS''", u"'AD.B1'⎕WC'Form'", u"'AD.B2'⎕WC'Timer'", u"AD.⎕WC'Form'", u"⎕WN'AD'", u"⍴⎕WN AD",
         u"'Form'⎕WN'AD'"},
        // An instance of a class based on a GUI class makes its class name before it reads the
        // vectors of its arguments: the name written through a word read before was lost
        // (system error 4).
        {u"r←⎕FIX ':Class WGM: ''Form''' ':Field Public n←5' ':EndClass'", u"x←'zz'⎕WC WGM", u"x.n",
         u"z←⎕NEW WGM", u"z.n"},
        // ⎕WG reads a request with arguments from a root after its allocations (a word read
        // before them pointed at the request's old place: a crash).
        {u"'P'⎕WC'Form' ('Coord' 'Pixel')", u"h w←'P'⎕WG⊂'TextSize' 'abc'", u"h>0",
         u"'P'⎕WG'Caption' ('TextSize' 'ab') 'Posn'"},
        // ⎕DQ of one name encloses it read from its root after the allocation (the old word
        // written there was a bad pointer: system error 63).
        {u"'F'⎕WC'Form' ('Event' 'Select' 'said')", u"said←{⎕←(⊃⍵) (2⊃⍵) (2↓⍵) ⋄ 1}", u"⍬≡0⎕NQ'F' 'Select' 2",
         u"'F'⎕WS'Event' 'Close' 'said'", u"⎕NQ'F' 'close'", u"⊢⎕DQ'F'"},
        // Coordinates rounded for ⎕WG hold the value in counted roots: uncounted roots beside
        // the register held it twice on one count (system error 4).
        {u"'W'⎕WC'Form' ('Coord' 'Pixel')", u"'W.P'⎕WC'Poly' ('Points' (10 20 30) (5 6 7))",
         u"'W.P'⎕WS('Points' (1 2)(3 4))('Coord' 'Prop')", u"'W.P'⎕WG'Points' 'Coord'",
         u"'W.E'⎕WC'Ellipse' ('Points' 10 20) ('Size' 5 6) ('Start' 1) ('End' 2)",
         u"'W.E'⎕WG'Points' 'Size' 'Start' 'End'"},
        // A Range given with Thumb or PageSize is applied first, and the record read again after
        // it: the old place still had the old range (DOMAIN ERROR).
        {u"'W'⎕WC'Form'", u"'W.S'⎕WC'Scroll' ('Range' 10)", u"'W.S'⎕WS('Thumb' 20)('Range' 30)",
         u"'W.S'⎕WS('PageSize' 25)('Range' 40)", u"'W.S'⎕WG'Thumb' 'Range' 'PageSize'"},
        // A field's Value read through ⎕VFI, or shown through ⍕, holds the text, the value and
        // the left argument in roots: counted words held by nothing gave system error 4.
        {u"'W'⎕WC'Form'", u"'W.V'⎕WC'Edit'", u"'W.V'⎕WS'Value' 'abc'", u"'W.V'⎕WG'Value' 'Text'",
         u"'W.V'⎕WS'Text' '12'", u"'W.V'⎕WG'Value'", u"'W.N'⎕WC'Edit' ('FieldType' 'Numeric')",
         u"'W.N'⎕WS'Value' 5", u"'W.N'⎕WG'Value' 'Text'"},
        // Objects copied in are re-created from the table's list read after the frame that saves
        // the registers (the cell read before it was at the table's old place: a crash).
        {u"'f'⎕WC'Form'('Caption' 'hello')", u"'f.b'⎕WC'Button'", u"⎕SAVE " + saved, u"⎕EX 'f'",
         u"⎕CY " + saved, u"⎕WN 'f'", u"'f'⎕WG'Caption'"},
        // A method called as a function builds its message from the argument and the name held
        // in roots, and finds the object's space after the allocation (the words read before it
        // were counted at their old places: system error 160).
        {u"'F'⎕WC'Form'", u"F.GetTextSize'abc'", u"(F.GetTextSize'abc')≡2⎕NQ'F' 'GetTextSize' 'abc'"},
        // A member as the target of a selection is fetched into a root of its own: written
        // through the record's slot after the fetch's allocations, it went where the record lay
        // before (DOMAIN ERROR, then system error 4 or 212).
        {u"'h'⎕WC'Form'('Caption' 'hi')", u"(1↑h.Caption)←'Z'", u"(⊃⌽h.Caption)←'q'", u"h.Caption"},
        // A class with a GUI base and no constructor, given properties, holds the class it searched
        // while it looks for a .NET base: read after that lookup at its old place, it was no GUI
        // class (LENGTH ERROR).
        {u"r←⎕FIX ':Class WGM: ''Form''' ':Field Public n←5' ':EndClass'", u"y←'zz'⎕WC WGM (⊂'Caption' 'cap')",
         u"y.Caption", u"z←⎕NEW WGM (⊂'Caption' 'c2')", u"z.Caption", u"f←⎕NEW'Form'(⊂'Caption' 'new')", u"f.Caption"},
        // Children re-created after a load are walked while the parent's block is held: compared
        // with its old place after the first child's allocations, the parent looked gone and the
        // later children got no window (their styles read 0).
        {u"'f'⎕WC'Form'", u"'f.t'⎕WC'TabControl'", u"'f.t.one'⎕WC'TabButton'('Caption' 'One')",
         u"'f.ts'⎕WC'TabControl'('MultiLine' 1)", u"'f.ts'⎕WS'ScrollOpposite' 1", u"⎕SAVE " + styles,
         u"⎕LOAD " + styles, u"'f.ts'⎕WG'MultiLine' 'HotTrack' 'ScrollOpposite'"},
        // A constructor's :Base text is held while its frame is made: read before, it came from
        // the function's old place (DOMAIN ERROR, or an empty Caption).
        {u"r←⎕FIX ':Class WGC: ''Form''' '∇ make c' ':Access Public' ':Implements Constructor :Base ,⊂''Caption'' c' '∇' ':EndClass'",
         u"g←'x'⎕WC WGC 'abc'", u"g ⎕WG 'Caption'", u"h←⎕NEW WGC 'de'", u"h.Caption"},
        // Texts read back from their windows replace the held ones through the registers, and
        // a combo's field is kept over new Items: each value counted once wherever it moves.
        {u"'W'⎕WC'Form' ('Coord' 'Pixel')", u"'W.E'⎕WC'Edit' ('Style' 'Multi') ('Text' (2 3⍴'abcdef'))",
         u"'W.E'⎕WG'Text'", u"'W.E'⎕WS'Text' ('one' 'two')", u"'W.E'⎕WG'Text'", u"'W.S'⎕WC'Edit' ('Text' 'q')",
         u"⍴⍴'W.S'⎕WG'Text'", u"'W.G'⎕WC'Group' 'A caption'", u"'W.G'⎕WS'Caption' 'B'", u"'W.G'⎕WG'Caption'",
         u"'W.C'⎕WC'Combo' ('Text' 'typed') ('Items' ('a' 'b'))", u"'W.C'⎕WS'Items' ('c' 'd')", u"'W.C'⎕WG'Text'",
         u"'W.L'⎕WC'Label' 'lab'", u"'W.L'⎕WG'Caption'"},
        // A value shown through a SessionPrint callback is held while the session frame is made
        // (counted and held by nothing: system error 4).
        {u"_←⎕FX 'v printed m' '''got'' v (⊃⌽m)'", u"'.'⎕WS'Event' 'SessionPrint' 'printed'", u"1 2 3"},
    };
    for (const auto &lines : cases) {
        guitest_begin();
        census_expect_same_when_shifted(lines);
        guitest_end();
    }
    EXPECT_EQ(system((std::string("rm -rf '") + dir + "'").c_str()), 0);
}

TEST(GuiWc, PositionalValuesFollowTheClassOrder) {
    guitest_begin();
    AplErr e = gui_wc_call(u"W", gui_wc_list({gui_wc_text(u"Form"), gui_wc_text(u"Title"), gui_wc_ints({10, 20}),
                                              gui_wc_ints({50, 60})}));
    ASSERT_FALSE(e.raised);
    Word w = gui_wc_index(u"W");
    uint8_t *r = gui_object_find(w);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[GREC_CLASS], GC_FORM);
    EXPECT_EQ(gui_rec_float(r, GREC_POSN), 10.0f);
    EXPECT_EQ(gui_rec_float(r, GREC_POSN + 4), 20.0f);
    EXPECT_EQ(gui_rec_float(r, GREC_SIZE), 50.0f);
    EXPECT_EQ(gui_rec_float(r, GREC_SIZE + 4), 60.0f);
    // A (Posn value) pair followed by one positional value: that value is the Size.
    Word pair = gui_wc_list({gui_wc_text(u"Posn"), ws_word(pk_int_scalar(5)), ws_word(pk_int_scalar(6))});
    e = gui_wc_call(u"W.B", gui_wc_list({gui_wc_text(u"Button"), pair, gui_wc_ints({7, 8})}));
    ASSERT_FALSE(e.raised);
    Word b = gui_wc_index(u"W.B");
    r = gui_object_find(b);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(gui_parent_index(b), w);
    EXPECT_EQ(gui_rec_float(r, GREC_POSN), 5.0f);
    EXPECT_EQ(gui_rec_float(r, GREC_SIZE + 4), 8.0f);
    guitest_end();
}

// Type: class and kind of a class name, of an OCXClass object's name, and the refusals.
TEST(GuiWc, ParseTypeGivesClassAndKind) {
    guitest_begin();
    struct { const char16_t *type; int cls, kind; } rows[] = {
        {u"Form", GC_FORM, GC_FORM}, {u"poly", 18, 3}, {u"Button", GC_BUTTON, 1}, {u"Timer", 31, 31},
    };
    for (auto &row : rows) {
        Word v = gui_wc_text(row.type);
        int kind = -1;
        EXPECT_EQ(gui_parse_type(v, &kind, true), row.cls);
        EXPECT_EQ(kind, row.kind);
        slot_release(&v);
    }
    // Unknown: 0 quietly, else DOMAIN ERROR with the value.
    Word forms = gui_wc_text(u"Forms");
    int kind = -1;
    EXPECT_EQ(gui_parse_type(forms, &kind, false), 0);
    EXPECT_EQ(kind, 0);
    AplErr e = apl_catch([&] { gui_parse_type(forms, &kind, true); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(std::u16string(dmx_last_message()), u"Invalid object type: Forms");
    slot_release(&forms);
    Word number = ws_word(pk_int_scalar(1));
    e = apl_catch([&] { gui_parse_type(number, &kind, false); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    slot_release(&number);
    // The name of an OCXClass object: an OCXControl of that class, by its reference slot.
    Word ocx = gui_object_create(u"gui_wc_ocx", GK_OCXCLASS, GC_OCXCLASS, GUI_ROOT);
    ASSERT_GT(ocx, (Word)GUI_ROOT);
    Word name = gui_wc_text(u"gui_wc_ocx");
    int slot = gui_parse_type(name, &kind, true);
    EXPECT_EQ(kind, GK_OCXCONTROL);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(gui_object_ref_index(slot), ocx);
    slot_release(&name);
    guitest_end();
}

// The getter's pairs and colours: exact doubles only, RGB items beyond 127 kept positive.
TEST(GuiWc, ResultBuildersPairsAndColours) {
    guitest_begin();
    auto items = [](Word v) {
        std::vector<double> out;
        for (Word i = 0; i < ws_array_count(ws_ptr(v)); i++) out.push_back(pk_item_as_double(ws_ptr(v), (int64_t)i, -1));
        return out;
    };
    const uint64_t big = (1ull << 53) + 1, top = ~0ull;
    for (auto pair : {std::pair<uint64_t, uint64_t>{big, 1}, {1, top}}) {
        int kind = 0;
        AplErr e = apl_catch([&] { Word v = gui_pair_u64(pair.first, pair.second); slot_release(&v); kind = 1; });
        EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN) << pair.first << " " << pair.second;
        EXPECT_EQ(kind, 0);
    }
    Word v = gui_pair_u64(1ull << 60, 7);
    EXPECT_EQ(items(v), (std::vector<double>{1152921504606846976.0, 7}));
    slot_release(&v);
    v = gui_pair_float(1.5f, -2.0f);
    EXPECT_EQ(items(v), (std::vector<double>{1.5, -2}));
    slot_release(&v);
    v = gui_pair_int32(-3, 4);
    EXPECT_EQ(items(v), (std::vector<double>{-3, 4}));
    slot_release(&v);
    v = gui_rgb_vector(0x10FF80);
    EXPECT_EQ(items(v), (std::vector<double>{128, 255, 16}));
    slot_release(&v);
    const uint8_t rgb[4] = {1, 200, 0, 7}, none[4] = {2, 9, 9, 9}, deflt[4] = {0, 0, 0, 0}, system[4] = {0xFB, 0, 0, 0};
    v = gui_color_spec_array(rgb);
    EXPECT_EQ(items(v), (std::vector<double>{200, 0, 7}));
    slot_release(&v);
    v = gui_color_spec_array(none);
    EXPECT_EQ(ws_rank(ws_ptr(v)), 1u);
    EXPECT_EQ(ws_array_count(ws_ptr(v)), 0u);
    slot_release(&v);
    v = gui_color_spec_array(deflt);
    EXPECT_EQ(ws_rank(ws_ptr(v)), 0u);
    EXPECT_EQ(items(v), (std::vector<double>{0}));
    slot_release(&v);
    v = gui_color_spec_array(system);
    EXPECT_EQ(items(v), (std::vector<double>{-5}));
    slot_release(&v);
    guitest_end();
}

// The object layer's class lookup: class plus one, 0 for an unknown name, DOMAIN for a number.
TEST(GuiWc, ClassOfNameCountsFromOne) {
    guitest_begin();
    for (auto row : {std::pair<const char16_t *, int>{u"Form", GC_FORM + 1}, {u"button", GC_BUTTON + 1}, {u"Nothing", 0}}) {
        Word v = gui_wc_text(row.first);
        EXPECT_EQ(gui_class_of_name(v), row.second);
        slot_release(&v);
    }
    Word number = ws_word(pk_int_scalar(3));
    EXPECT_EQ(apl_catch([&] { gui_class_of_name(number); }).number, (uint32_t)EN_DOMAIN);
    slot_release(&number);
    guitest_end();
}

// Around a modal dialog every Form is disabled and put back as it was: one disabled before
// stays disabled.
TEST(GuiWc, ModalDisableRestoresEachFormsOwnState) {
    guitest_begin();
    ASSERT_FALSE(gui_wc_call(u"GA", gui_wc_text(u"Form")).raised);
    ASSERT_FALSE(gui_wc_call(u"GB", gui_wc_text(u"Form")).raised);
    QwHwnd a = guitest_hwnd(gui_wc_index(u"GA")), b = guitest_hwnd(gui_wc_index(u"GB"));
    ASSERT_TRUE(a && b);
    qw_enable_window(b, false);
    gui_modal_disable_all(false);
    EXPECT_FALSE(qw_is_window_enabled(a));
    EXPECT_FALSE(qw_is_window_enabled(b));
    gui_modal_disable_all(true);
    EXPECT_TRUE(qw_is_window_enabled(a));
    EXPECT_FALSE(qw_is_window_enabled(b));
    guitest_end();
}

// The object list: distinct references in visiting order, a parent before its children; the
// depth limits the walk; a bad argument is DOMAIN or RANK.
TEST(GuiWc, ObjectListWalksTheTreeInOrder) {
    guitest_begin();
    ASSERT_TRUE(gui_wc_make({{u"OL", u"Form"}, {u"OL.G", u"Group"}, {u"OL.G.B", u"Button"}, {u"OL.E", u"Edit"}}));
    auto list = [](int depth) {
        Rarg() = gui_wc_list({gui_wc_text(u"OL"), ws_word(pk_int_scalar(depth)), ws_word(pk_int_scalar(0))});
        AplErr e = apl_catch([] { ib_gui_object_list(); });
        slot_release(&Rarg());
        std::vector<Word> out;
        if (e.raised) return out;
        for (Word i = 0; i < ws_array_count(ws_ptr(Rslt())); i++) out.push_back(gui_index_of_value(ws_array_data(ws_ptr(Rslt()))[i]));
        slot_release(&Rslt());
        return out;
    };
    Word f = gui_wc_index(u"OL"), g = gui_wc_index(u"OL.G"), b = gui_wc_index(u"OL.G.B"), e = gui_wc_index(u"OL.E");
    EXPECT_EQ(list(-1), (std::vector<Word>{f, g, b, e}));
    EXPECT_EQ(list(1), (std::vector<Word>{f, g, e}));
    EXPECT_EQ(list(0), (std::vector<Word>{f}));
    Rarg() = gui_wc_list({gui_wc_text(u"OL"), ws_word(pk_int_scalar(1))});
    EXPECT_EQ(apl_catch([] { ib_gui_object_list(); }).number, (uint32_t)EN_DOMAIN);
    slot_release(&Rarg());
    Word *m = pk_alloc_matrix(ET_INT32, 1, 3);
    memset(ws_array_data(m), 0, 12);
    Rarg() = ws_word(m);
    EXPECT_EQ(apl_catch([] { ib_gui_object_list(); }).number, (uint32_t)EN_RANK);
    slot_release(&Rarg());
    guitest_end();
}

// The ownership refusal: one status line naming both classes, then DOMAIN ERROR.
TEST(GuiWc, OwnershipRefusalWritesOneStatusLine) {
    guitest_begin();
    status_capture_begin();
    AplErr e = gui_wc_call(u"B", gui_wc_text(u"Button"));
    std::string line = status_capture_end();
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_NE(line.find("A Root cannot own a Button"), std::string::npos) << line;
    EXPECT_EQ(gui_wc_index(u"B"), 0u);
    guitest_end();
}

// Redraw 3 repaints a Form and its children: after the windows were validated the child has an
// update region again (the Form's own is painted before ⎕WS returns); Redraw 2 leaves the child
// alone.
TEST(GuiWc, RedrawThreeInvalidatesTheFormAndItsChildren) {
    guitest_begin();
    ASSERT_FALSE(gui_wc_call(u"RD", gui_wc_list({gui_wc_text(u"Form"),
                                                 gui_wc_list({gui_wc_text(u"Coord"), gui_wc_text(u"Pixel")}),
                                                 gui_wc_list({gui_wc_text(u"Size"), gui_wc_ints({200, 200})})})).raised);
    ASSERT_FALSE(gui_wc_call(u"RD.B", gui_wc_list({gui_wc_text(u"Button"),
                                                   gui_wc_list({gui_wc_text(u"Size"), gui_wc_ints({10, 10})})})).raised);
    QwHwnd f = guitest_hwnd(gui_wc_index(u"RD")), b = guitest_hwnd(gui_wc_index(u"RD.B"));
    ASSERT_TRUE(f && b);
    auto redraw = [&](int32_t v) {
        qw_validate_rect(f, nullptr);
        qw_validate_rect(b, nullptr);
        Larg() = gui_wc_text(u"RD");
        Rarg() = gui_wc_list({gui_wc_text(u"Redraw"), ws_word(pk_int_scalar(v))});
        AplErr e = apl_catch([] { quad_ws(); });
        slot_release(&Larg());
        slot_release(&Rarg());
        slot_release(&Rslt());
        EXPECT_FALSE(e.raised);
    };
    QwRect u{};
    redraw(2);
    EXPECT_FALSE(qw_get_update_rect(b, &u));
    redraw(3);
    EXPECT_TRUE(qw_get_update_rect(b, &u));
    guitest_end();
}

TEST(GuiWc, ColourChangeRepaintsFormsWithADefaultColour) {
    guitest_begin();
    auto sized = [](const char16_t *type, Word more) {
        return gui_wc_list({gui_wc_text(type), gui_wc_list({gui_wc_text(u"Coord"), gui_wc_text(u"Pixel")}),
                            gui_wc_list({gui_wc_text(u"Size"), gui_wc_ints({50, 50})}), more});
    };
    // A Form has no FCol of its own: its foreground is always the system's.
    ASSERT_FALSE(gui_wc_call(u"CD", sized(u"Form", gui_wc_list({gui_wc_text(u"Visible"), gui_wc_ints({1})}))).raised);
    ASSERT_FALSE(gui_wc_call(u"CB", sized(u"Form", gui_wc_list({gui_wc_text(u"BCol"), gui_wc_ints({255, 0, 0})}))).raised);
    ASSERT_FALSE(gui_wc_call(u"CD.S", sized(u"SubForm", gui_wc_list({gui_wc_text(u"Visible"), gui_wc_ints({1})}))).raised);
    QwHwnd d = guitest_hwnd(gui_wc_index(u"CD")), b = guitest_hwnd(gui_wc_index(u"CB")),
           s = guitest_hwnd(gui_wc_index(u"CD.S"));
    ASSERT_TRUE(d && b && s);
    for (QwHwnd w : {d, b, s}) qw_validate_rect(w, nullptr);
    gui_repaint_default_colours();
    QwRect u{};
    EXPECT_TRUE(qw_get_update_rect(d, &u));
    EXPECT_TRUE(qw_get_update_rect(b, &u));
    EXPECT_FALSE(qw_get_update_rect(s, &u));  // only Forms
    guitest_end();
}

// A named object goes to the deferred show: a Form whose window was hidden behind its back is
// shown again when the pending updates are flushed. An unnamed object is not queued; a MenuBar
// is shown at once and not queued.
TEST(GuiWc, NamedObjectsQueueForTheDeferredShow) {
    guitest_begin();
    ASSERT_TRUE(gui_wc_make({{u"F", u"Form"}, {u"F.B", u"Button"}, {u"F.", u"Button"}, {u"F.MB", u"MenuBar"}}));
    std::vector<Word> queued(gui_pending_list, gui_pending_list + gui_pending_count);
    EXPECT_EQ(queued, (std::vector<Word>{gui_wc_index(u"F"), gui_wc_index(u"F.B")}));
    QwHwnd form = (QwHwnd)gui_object_hwnd(gui_wc_index(u"F"));
    qw_show_window(form, SW_HIDE);
    gui_flush_pending_updates(0);
    EXPECT_TRUE(qw_is_window_visible(form));
    EXPECT_EQ(gui_pending_count, 0);
    guitest_end();
}

// A creator that makes nothing: LIMIT ERROR, no object under the name, and an object the name
// held before is gone (it was replaced before the new one was made).
TEST(GuiWc, NoObjectMadeIsLimitError) {
    guitest_begin();
    ASSERT_TRUE(gui_wc_make({{u"F", u"Form"}, {u"F.B", u"Button"}}));
    gui_failing_class = GC_BUTTON;
    gui_failing_mode = 1;
    EXPECT_EQ(gui_wc_call(u"F.B", gui_wc_text(u"Button")).number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(gui_wc_call(u"F.C", gui_wc_text(u"Button")).number, (uint32_t)EN_LIMIT);
    gui_failing_class = -1;
    gui_failing_mode = 0;
    EXPECT_EQ(gui_wc_index(u"F.B"), 0u);
    EXPECT_EQ(gui_wc_index(u"F.C"), 0u);
    ASSERT_FALSE(gui_wc_call(u"F.C", gui_wc_text(u"Button")).raised);
    EXPECT_NE(gui_wc_index(u"F.C"), 0u);
    guitest_end();
}

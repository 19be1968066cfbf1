// The GUI vocabulary: the tables checked against the counts and rules they are built to, the
// name and number lookups, Style and Btns, the event table's lookups, and the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "err.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/vocab.h"
#include "guitest.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "sysfns/errtext.h"
#include "testheap.h"

namespace {

std::u16string guivocab_str(const char16_t *s) { return s ? std::u16string(s) : std::u16string(); }

int guivocab_class(const char16_t *name) { return gui_class_lookup(name); }

// The property numbers that belong to no class.
// WaterMarkBitmap, HeaderBitmap and Stretch (109-111) belong to the PropertySheet; GridLineStyle
// (262) to the Grid.
const int GuivocabNoClass[] = {4,   5,   27,  38,  56,  63,  71,  99,  104, 112, 157,
                               179, 197, 198, 266, 281, 283, 292, 303, 307, 308, 309, 320,
                               331, 332, 333, 337, 364, 366, 368, 371, 383, 384, 418, 433, 434};

TEST(GuiVocabTables, NamesAndMatrix) {
    int classes = 0;
    while (GuiClassNameTable[classes]) classes++;
    EXPECT_EQ(classes, 91);
    int named = 0;
    for (int p = 0; p < GUI_PROPERTIES; p++) named += GuiPropertyNameTable[p][0] != 0;
    EXPECT_EQ(named, 448);
    EXPECT_EQ(guivocab_str(GuiPropertyNameTable[291]), u"");
    EXPECT_EQ(guivocab_str(GuiPropertyNameTable[330]), u"");
    EXPECT_EQ(guivocab_str(GuiPropertyNameTable[449]), u"PropList");

    std::set<int> values;
    std::set<int> unused;
    for (int p = 0; p < GUI_PROPERTIES; p++) {
        bool any = false;
        for (int c = 0; c < GUI_CLASSES; c++) {
            uint8_t f = gui_prop_flags(p, c);
            if (f) values.insert(f), any = true;
        }
        if (!any && GuiPropertyNameTable[p][0]) unused.insert(p);
    }
    EXPECT_EQ(values, (std::set<int>{0x0B, 0x02, 0x1B, 0x0F, 0x12, 0x0E, 0x09, 0x19}));
    EXPECT_EQ(unused, std::set<int>(std::begin(GuivocabNoClass), std::end(GuivocabNoClass)));
    EXPECT_EQ(unused.size(), 36u);

    const std::set<std::u16string> bare = {u"Clip", u"Class", u"DragList", u"VBXControl", u"Interface", u"ColorPicker"};
    for (int c = 0; c < GUI_CLASSES; c++) {
        int has = 0;
        for (int p = 0; p < GUI_PROPERTIES; p++) has += gui_prop_flags(p, c) != 0;
        if (bare.count(GuiClassNameTable[c])) {
            EXPECT_EQ(has, 0) << c;
            continue;
        }
        EXPECT_EQ(gui_prop_flags(GPN_TYPE, c), 0x0B) << c;
        for (int p : {GPN_CHILDLIST, GPN_EVENTLIST, GPN_PROPLIST}) EXPECT_EQ(gui_prop_flags(p, c), GPF_READ) << c;
        EXPECT_EQ(gui_prop_flags(GPN_METHODLIST, c), c == GC_NAMESPACE ? 0 : GPF_READ) << c;
    }
    // The rarer values stand where they belong.
    for (int p : {429, 430, 431}) EXPECT_EQ(gui_prop_flags(p, GC_SESSION), 0x12);
    EXPECT_EQ(gui_prop_flags(22, GC_DATETIMEPICKER), 0x0E);
    EXPECT_EQ(gui_prop_flags(129, GC_DATETIMEPICKER), 0x0E);
    EXPECT_EQ(gui_prop_flags(190, GC_CLIPBOARD), 0x09);
    EXPECT_EQ(gui_prop_flags(186, GC_CLIPBOARD), 0x19);
    EXPECT_EQ(gui_prop_flags(450, GC_FORM), 0);
    EXPECT_EQ(gui_prop_flags(0, 91), 0);
}

TEST(GuiVocabTables, NameComparison) {
    struct Case {
        const char16_t *a, *b;
        int sign;
    } cases[] = {
        {u"Caption", u"CAPTION", 0}, {u"Capt", u"Caption", -1}, {u"a", u"B", -1}, {u"B", u"a", 1},
        {u"_a", u"A", -1},  // folded to lower case: '_' sorts before the letters
        {u"", u"A", -1},     {u"x", u"x", 0},
    };
    for (const Case &c : cases) {
        int r = gui_name_cmp(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (int)c.a[0];
    }
    EXPECT_EQ(gui_class_lookup(u"form"), GC_FORM);
    EXPECT_EQ(gui_class_lookup(u"TCPSOCKET"), GC_TCPSOCKET);
    EXPECT_EQ(gui_class_lookup(u"Forms"), -1);
    EXPECT_EQ(gui_class_number_of(u"form", 4), -1) << "the exact lookup keeps its case";
}

TEST(GuiVocabTables, Ownership) {
    EXPECT_TRUE(gui_may_own(GC_FORM, GK_WINDOW, GC_BUTTON, GK_WINDOW));
    EXPECT_FALSE(gui_may_own(GC_BUTTON, GK_WINDOW, GC_FORM, GK_WINDOW));
    int owners = 0;
    for (int p = 0; p < GUI_CLASSES; p++) {
        int kind = GuiClassTable[p].kind == GK_WINDOW || GuiClassTable[p].kind == GK_GRAPHIC ? GuiClassTable[p].kind : p;
        bool any = false;
        for (int c = 0; c < GUI_CLASSES; c++) any |= gui_may_own(p, kind, c, c);
        if (!any) continue;
        owners++;
        EXPECT_TRUE(gui_may_own(p, kind, GC_TIMER, GC_TIMER)) << p;
        EXPECT_TRUE(gui_may_own(p, kind, GC_NAMESPACE, GC_NAMESPACE)) << p;
    }
    // Clip, Class, DragList, VBXControl, Interface, ColorPicker, ColorButton, ActiveXContainer.
    EXPECT_EQ(owners, 91 - 8);
    // Parents: the root kind uses the Root's row, the OCX kind OCXControl's, the VBX kind nothing.
    EXPECT_TRUE(gui_may_own(GC_FORM, GK_ROOT, GC_SESSION, GK_WINDOW));
    EXPECT_FALSE(gui_may_own(GC_ROOT, GK_ROOT, GC_BUTTON, GK_WINDOW));
    EXPECT_TRUE(gui_may_own(GC_OCXCLASS, GK_OCXCONTROL, GC_OLECLIENT, GC_OLECLIENT));
    EXPECT_FALSE(gui_may_own(GC_OCXCLASS, GK_OCXCONTROL, GC_FONT, GC_FONT));
    for (int c = 0; c < GUI_CLASSES; c++) EXPECT_FALSE(gui_may_own(GC_FORM, GK_VBXCONTROL, c, c)) << c;
    // Children: the OCX kind takes OCXControl's column, the VBX kind VBXControl's.
    EXPECT_FALSE(gui_may_own(GC_GROUP, GK_WINDOW, GC_OCXCLASS, GC_OCXCLASS));
    EXPECT_TRUE(gui_may_own(GC_GROUP, GK_WINDOW, GC_OCXCLASS, GK_OCXCONTROL));
    EXPECT_FALSE(gui_may_own(GC_FORM, GK_WINDOW, GC_FORM, GK_VBXCONTROL));
}

TEST(GuiVocabTables, Kinds) {
    const char16_t *const window_kind[] = {
        u"Root", u"Form", u"Button", u"Static", u"Edit", u"Label", u"List", u"Group", u"Scroll", u"Combo",
        u"SM", u"MDIClient", u"ToolBar", u"StatusBar", u"TipField", u"TabBar", u"Session", u"Grid",
        u"SubForm", u"TrackBar", u"RichEdit", u"ProgressBar", u"TreeView", u"ListView", u"UpDown",
        u"MMControl", u"PropertySheet", u"PropertyPage", u"Spinner", u"CoolBar", u"ToolControl",
        u"TabControl", u"ColorButton", u"ActiveXControl", u"CoolBand", u"Calendar", u"DateTimePicker",
        u"ComboEx", u"HotKeyControl", u"Animation", u"ButtonEdit", u"HTMLRenderer"};
    const char16_t *const graphic_kind[] = {u"Poly", u"Ellipse", u"Circle", u"Text", u"Rect",
                                            u"Marker", u"Bitmap", u"Icon", u"Cursor", u"Image"};
    std::vector<int> kinds(GUI_CLASSES);
    for (int c = 0; c < GUI_CLASSES; c++) kinds[c] = c;  // every other class: its own
    for (const char16_t *n : window_kind) kinds[guivocab_class(n)] = GK_WINDOW;
    for (const char16_t *n : graphic_kind) kinds[guivocab_class(n)] = GK_GRAPHIC;
    EXPECT_EQ(std::size(window_kind), 42u);
    for (int c = 0; c < GUI_CLASSES; c++) EXPECT_EQ(GuiClassTable[c].kind, kinds[c]) << c;
    EXPECT_EQ(GuiClassTable[GC_TIMER].kind, 31);
}

TEST(GuiVocabTables, EventTable) {
    qdq_event_table_init();
    EXPECT_EQ(GuiEventTable[GUI_EVENT_ROWS].number, -1);
    const GuiEventRow *by_name = gui_event_rows_by_name();
    int lacking_argument = 0, internal = 0;
    for (int i = 0; i < GUI_EVENT_ROWS; i++) {
        if (i) {
            EXPECT_LT(GuiEventTable[i - 1].number, GuiEventTable[i].number) << i;
            EXPECT_LT(gui_name_cmp(by_name[i - 1].name, by_name[i].name), 0) << i;
        }
        const GuiEventRow &r = GuiEventTable[i];
        if (r.number == 0) {
            EXPECT_EQ(r.flags, 0u);
            continue;
        }
        EXPECT_TRUE(r.flags & GEF_RESULT) << i;
        lacking_argument += !(r.flags & GEF_RIGHT_ARG);
        internal += (r.flags & GEF_INTERNAL) != 0;
    }
    EXPECT_EQ(lacking_argument, 66);
    EXPECT_EQ(internal, 9);
    EXPECT_EQ(qdq_event_flags(147), 0x20u);  // Wait
    EXPECT_EQ(qdq_event_flags(1), 0x24u);
    EXPECT_EQ(qdq_event_flags(990), 0x20u) << "the low 16 bits";
    EXPECT_EQ(qdq_event_flags(9), 0u);
    // Every class's row stands in the table, and the rows fit.
    for (const GuiClassListRow *t : {gui_class_event_table(), gui_class_method_table()}) {
        EXPECT_EQ(t[GUI_CLASSES].cls, -1);
        for (int c = 0; c < GUI_CLASSES; c++) {
            EXPECT_EQ(t[c].cls, c);
            EXPECT_EQ(t[c].numbers[GUI_CLASS_LIST_MAX - 1], 0);
        }
    }
    EXPECT_TRUE(gui_event_known(24));    // GridKeyPress
    EXPECT_FALSE(gui_event_known(147));  // Wait is a method
}

// ---- With a workspace ----

struct GuiVocab : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        slot_release(&Rslt());
        guitest_end();
    }
    static std::vector<std::u16string> names(Word v) {
        std::vector<std::u16string> out;
        Word *a = ws_ptr(v);
        for (Word i = 0; i < ws_array_count(a); i++) {
            std::u32string s = testheap_text(ws_ptr(ws_array_data(a)[i]));
            out.push_back(std::u16string(s.begin(), s.end()));
        }
        return out;
    }
    static std::vector<std::u16string> result_names() {
        std::vector<std::u16string> out = names(Rslt());
        slot_release(&Rslt());
        return out;
    }
    static std::vector<std::u16string> class_list(const GuiClassListRow *table, int cls) {
        std::vector<std::u16string> out;
        gui_class_list_names(table, cls, [](const char16_t *n, void *a) {
            static_cast<std::vector<std::u16string> *>(a)->push_back(n);
        }, &out);
        return out;
    }
};

TEST_F(GuiVocab, PropertyNumbers) {
    struct Case {
        const char16_t *name;
        int cls;
        int32_t mask;
        int number;
    } cases[] = {
        {u"caption", GC_FORM, 0x09, 1}, {u"CAPTION", GC_FORM, 0x09, 1}, {u"Caption", GC_FORM, 0x02, 1},
        {u"Capt", GC_FORM, 0x09, -1},   {u"Size", GC_FORM, 0x02, 20},   {u"size", 25, 0x02, 58},
        {u"Size", 28, 0x02, 279},       {u"Size", GC_TIMER, 0x02, -1},
        {u"Picture", GC_CLIPBOARD, 0x09, 190}, {u"Picture", GC_CLIPBOARD, 0x02, -1},
        {u"Size", GC_FORM, -1, 20},     {u"size", GC_FORM, -1, -1},  // a negative mask: exact
    };
    for (const Case &c : cases)
        EXPECT_EQ(gui_prop_number(c.name, c.cls, c.mask, false), c.number) << (int)c.cls << " " << c.mask;

    // A name the class lacks is -1 even when raising; a name the table lacks raises detail 86.
    EXPECT_EQ(gui_prop_number(u"Size", GC_TIMER, 0x02, true), -1);
    AplErr e = apl_catch([] { gui_prop_number(u"Nosuch", GC_FORM, 0x02, true); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, 86);
    EXPECT_EQ(std::u16string(dmx_last_message()), u"Invalid property name: Nosuch");
    EXPECT_EQ(apl_catch([] { gui_prop_number(u"size", GC_FORM, -1, true); }).detail, 86);

    // Name values: the first 255 characters count; a symbol's name; no name.
    std::u16string longer = u"Caption" + std::u16string(293, u'x');
    Held v(pk_vector_from_wstr(longer.c_str()));
    EXPECT_EQ(gui_prop_lookup(0, v.root.value, GC_FORM, GK_WINDOW, 0x02, false), -1);
    Held eight(pk_vector_from_str8("cAPTION"));
    EXPECT_EQ(gui_prop_lookup(0, eight.root.value, GC_FORM, GK_WINDOW, 0x02, false), 1);
    harness_run({u"Caption←1"});
    EXPECT_EQ(gui_prop_lookup(0, ws_word(harness_symbol(u"Caption")), GC_FORM, GK_WINDOW, 0x02, false), 1);
    Held number(pk_int_scalar(1));
    EXPECT_EQ(gui_prop_lookup(0, number.root.value, GC_FORM, GK_WINDOW, 0x02, true), -1);
}

TEST_F(GuiVocab, LongNamesCountTheirFirst255) {
    // The name is cut to its first 255 characters before the search, and so in the message.
    std::u16string name(300, u'Q');
    Held v(pk_vector_from_wstr(name.c_str()));
    AplErr e = apl_catch([&] { gui_prop_lookup(0, v.root.value, GC_FORM, GK_WINDOW, 0x02, true); });
    EXPECT_EQ(e.detail, 86);
    EXPECT_EQ(std::u16string(dmx_last_message()).size(), std::u16string(u"Invalid property name: ").size() + 255);
}

TEST_F(GuiVocab, PropertyCheck) {
    struct Case {
        Word index;
        int64_t property;
        int cls, kind;
        bool ok;
    } cases[] = {
        {5, -1, GC_FORM, GK_WINDOW, false},
        {5, 1, GC_FORM, GK_WINDOW, true},
        {5, 2, GC_FORM, GK_WINDOW, false},             // SplitObj1: not a Form's
        {GUI_ROOT, 17, GC_ROOT, GK_ROOT, true},        // Posn of the Root: readable
        {GUI_ROOT, 1, GC_ROOT, GK_ROOT, true},
        {GUI_ROOT, 2, GC_ROOT, GK_ROOT, false},
        {GUI_ROOT, 4095, GC_ROOT, GK_ROOT, false},
        {5, 450, GC_FORM, GK_WINDOW, false},
        {5, 4095, GC_FORM, GK_WINDOW, false},
        {5, 4096, GC_FORM, GK_WINDOW, true},
        {5, 10, GC_OCXCLASS, GK_OCXCONTROL, true},     // ClassName, in OCXControl's column
        {5, 17, GC_OCXCLASS, GK_OCXCONTROL, true},     // Posn: OCXControl has it, OCXClass not
        {5, 17, GC_OCXCLASS, GC_OCXCLASS, false},
    };
    for (const Case &c : cases) {
        AplErr e = apl_catch([&] { gui_prop_check(c.index, c.property, c.cls, c.kind); });
        EXPECT_EQ(e.raised, !c.ok) << c.index << " " << c.property;
        if (e.raised) {
            EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
        }
    }
}

TEST_F(GuiVocab, Styles) {
    struct Case {
        int cls;
        const char *value;  // null: no value
        int style;          // -1: DOMAIN ERROR
    } cases[] = {
        {GC_BUTTON, "check", 2},       {GC_BUTTON, "Split", 58},      {GC_BUTTON, "DropDown", -1},
        {GC_TOOLBUTTON, "DropDown", 48}, {GC_COMBO, "", 8},           {GC_COMBO, nullptr, 8},
        {GC_PROPERTYSHEET, "Wizard97", 53}, {GC_PROPERTYSHEET, "standard", 45},
        {GC_TRACKBAR, "Standard", 43}, {GC_STATUSFIELD, "MMStats", 56}, {GC_FORM, "Push", -1},
        {GC_BUTTON, "Chec", -1},
    };
    for (const Case &c : cases) {
        Held v(c.value ? pk_vector_from_str8(c.value) : nullptr);
        int got = -1;
        AplErr e = apl_catch([&] { got = gui_parse_style(c.cls, c.value ? v.root.value : 0); });
        EXPECT_EQ(e.raised ? -1 : got, c.style) << c.cls << " " << (c.value ? c.value : "none");
        if (e.raised) {
            EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
            EXPECT_EQ(std::u16string(dmx_last_message()),
                      u"Invalid Style Type: " + std::u16string(c.value, c.value + strlen(c.value)));
        }
    }
    EXPECT_EQ(gui_default_style(GC_SPINNER), 6);
    EXPECT_EQ(gui_default_style(GC_BUTTONEDIT), 6);
    EXPECT_EQ(gui_default_style(65), 18);  // Splitter: Vert
    EXPECT_EQ(gui_default_style(GC_FORM), 0);
    EXPECT_EQ(gui_default_style(GC_MSGBOX), 0);
}

TEST_F(GuiVocab, MessageBoxButtons) {
    struct Case {
        const char16_t *line;  // the value as an APL expression
        int code;              // -1: DOMAIN ERROR
    } cases[] = {
        {u"2 3⍴'Yes','No '", 4},
        {u"'retry' 'cancel'", 5},
        {u"'OK'", 0},
        {u"'  ok  '", 0},
        {u"'OK' 'Cancel'", 1},
        {u"'abort' 'retry' 'ignore'", 2},
        {u"'YES' 'NO' 'CANCEL'", 3},
        {u"⊂'YES'", -1},
        {u"'YES'", -1},
        {u"'OK' 'CANCEL' 'RETRY'", -1},
        {u"'YES NO'", -1},            // the first word alone
        {u"4 6⍴'OK    '", -1},        // more than three rows
        {u"1 129⍴'OK',127⍴' '", -1},  // more than 128 columns
        {u"1 128⍴'OK',126⍴' '", 0},
        {u"'OK' 'CANCEL' 'RETRY' 'X'", -1},
        {u"1 2", -1},
    };
    for (const Case &c : cases) {
        harness_run({u"v←" + std::u16string(c.line)});
        Word v = harness_value(u"v");
        int got = -2;
        AplErr e = apl_catch([&] { got = gui_parse_msgbox_buttons(v); });
        EXPECT_EQ(e.raised ? -1 : got, c.code) << std::string(c.line, c.line + 4);
        if (e.raised) {
            EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
        }
    }
}

TEST_F(GuiVocab, EventNamesAndNumbers) {
    EXPECT_EQ(guivocab_str(qdq_event_name(0, 9)), u"9");
    EXPECT_EQ(guivocab_str(qdq_event_name(0, 147)), u"Wait");
    EXPECT_EQ(guivocab_str(qdq_event_name(0, 129)), u"ObjectFromHandle");
    EXPECT_EQ(guivocab_str(qdq_event_name(0, 650)), u"650");
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    struct Case {
        Word index;
        const char16_t *text;
        int mode;
        int64_t number;
        int was_name;
    } cases[] = {
        {0, u"mousedown", 1, 1, 1},
        {form, u"mousedown", 0, -1, 1},  // class mode: exact case
        {form, u"MouseDown", 0, 1, 1},
        {form, u"GridKeyPress", 0, -1, 1},  // not a Form's event
        {form, u"31", 0, 31, 0},
        {0, u"31", 1, 31, 0},
        {0, u"3a", 1, -1, 1},
        {0, u"", 1, -1, 7},
        {0, u"WAIT", 1, 147, 1},
        {GUI_ROOT, u"Idle", 0, 130, 1},
    };
    for (const Case &c : cases) {
        int was_name = 7;
        std::u16string t(c.text);
        EXPECT_EQ(qdq_event_number(c.index, t.data(), ET_CHAR16, t.size(), c.mode, &was_name), c.number)
            << std::string(t.begin(), t.end());
        EXPECT_EQ(was_name, c.was_name) << std::string(t.begin(), t.end());
    }
    // Other widths; a name longer than the working copy is no name.
    int was_name = 0;
    EXPECT_EQ(qdq_event_number(0, "close", ET_CHAR8, 5, 1, &was_name), 33);
    std::u32string wide = U"Timer";
    EXPECT_EQ(qdq_event_number(0, wide.data(), ET_CHAR32, wide.size(), 1, &was_name), 140);
    std::u16string huge(300, u'1');
    EXPECT_EQ(qdq_event_number(0, huge.data(), ET_CHAR16, huge.size(), 1, &was_name), -1);

    gui_event_table_list();
    Word *list = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(list), (Word)GUI_EVENT_ROWS);
    Word *last = ws_ptr(ws_array_data(list)[GUI_EVENT_ROWS - 1]);
    EXPECT_EQ(testheap_text(ws_ptr(ws_array_data(last)[1])), U"CloseSessionItem");
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(last)[0]), 0, 0), 998);
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(ws_ptr(ws_array_data(list)[1]))[0]), 0, 0), 1);
}

TEST_F(GuiVocab, Lists) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    gui_prop_list(form, 0);
    std::vector<std::u16string> props = result_names();
    for (const char16_t *hidden : {u"Font", u"Bitmap", u"Icon", u"Cursor", u"3D", u"IconPosn"})
        EXPECT_EQ(std::count(props.begin(), props.end(), hidden), 0) << std::string(hidden, hidden + 2);
    EXPECT_EQ(props.front(), u"Type");
    EXPECT_EQ(props.back(), u"PropList");
    EXPECT_EQ(gui_prop_list_fill(33, 0, nullptr, nullptr), 0u);  // Clip: nothing to list

    std::vector<std::u16string> bitmap = class_list(gui_class_method_table(), 25);
    EXPECT_EQ(bitmap, (std::vector<std::u16string>{u"Detach", u"FileRead", u"FileWrite", u"MakePNG", u"MakeGIF",
                                                   u"GetTextSize"}));
    EXPECT_EQ(class_list(gui_class_method_table(), GC_SESSION),
              (std::vector<std::u16string>{u"ChooseFont", u"FileRead", u"FileWrite"}));
    std::vector<std::u16string> grid = class_list(gui_class_event_table(), GC_GRID);
    EXPECT_EQ(std::count(grid.begin(), grid.end(), u"GridKeyPress"), 1);
    EXPECT_EQ(std::count(grid.begin(), grid.end(), u"MouseDown"), 0);
    EXPECT_TRUE(class_list(gui_class_event_table(), GC_NAMESPACE).empty());

    gui_event_list(form, 1);
    std::vector<std::u16string> on = result_names();
    ASSERT_FALSE(on.empty());
    for (const std::u16string &n : on) EXPECT_EQ(n.substr(0, 2), u"on");
    EXPECT_EQ(on.front(), u"onClose");

    gui_child_list(form);
    std::vector<std::u16string> children = result_names();
    EXPECT_EQ(children.front(), u"Form");
    EXPECT_EQ(std::count(children.begin(), children.end(), u"NameSpace"), 0);
    EXPECT_EQ(std::count(children.begin(), children.end(), u"Button"), 1);
}

TEST_F(GuiVocab, PlainSpaces) {
    harness_run({u"n←⎕NS ''", u"K←⎕NS ''", u"i←⎕NS ''"});
    ns_space_of(harness_value(u"K"))[NS_FLAGS] |= NSF_CLASS;  // as a class script's space
    ns_space_of(harness_value(u"i"))[NS_FLAGS] |= NSF_INSTANCE;
    struct Case {
        const char16_t *space;
        const char16_t *kind;
    } cases[] = {{u"n", u"Namespace"}, {u"K", u"Class"}, {u"i", u"Instance"}};
    for (const Case &c : cases) {
        Held type(pk_vector_from_wstr(u"type"));
        gui_ws_get_namespace(harness_value(c.space), type.root.value);
        EXPECT_EQ(testheap_text(ws_ptr(Rslt())), std::u32string(c.kind, c.kind + std::u16string(c.kind).size()));
        slot_release(&Rslt());
    }
    // By name, several names, the lists.
    harness_run({u"v←'PropList' 'EventList' 'ChildList' 'Type'"});
    Held name(pk_vector_from_str8("n"));
    gui_ws_get_namespace(name.root.value, harness_value(u"v"));
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(r), 4u);
    EXPECT_EQ(names(ws_array_data(r)[0]), (std::vector<std::u16string>{u"Type", u"ChildList", u"EventList", u"PropList"}));
    Word *events = ws_ptr(ws_array_data(r)[1]);
    EXPECT_EQ(ws_array_count(events), 0u);
    EXPECT_EQ(ws_array_count(ws_ptr(ws_array_data(events)[0])), 0u) << "the prototype ''";
    std::vector<std::u16string> children = names(ws_array_data(r)[2]);
    EXPECT_EQ(children.front(), u"Form");
    EXPECT_EQ(std::count(children.begin(), children.end(), u"NameSpace"), 0);
    slot_release(&Rslt());

    Held caption(pk_vector_from_str8("Caption"));
    AplErr e = apl_catch([&] { gui_ws_get_namespace(harness_value(u"n"), caption.root.value); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, 86);
    Held nothing(pk_vector_from_str8("nosuch"));
    EXPECT_EQ(apl_catch([&] { gui_ws_get_namespace(nothing.root.value, caption.root.value); }).number, (uint32_t)EN_DOMAIN);
    harness_run({u"m←2 2⍴'Type'"});
    EXPECT_EQ(apl_catch([&] { gui_ws_get_namespace(harness_value(u"n"), harness_value(u"m")); }).number,
              (uint32_t)EN_RANK);
}

TEST_F(GuiVocab, VersionAndDump) {
    gui_aplversion();
    EXPECT_EQ(names(Rslt()), (std::vector<std::u16string>{u"Linux-64", u"16.0.33112.0", u"W", u"Runtime"}));
    slot_release(&Rslt());
    // The live Root has kind 0 although the table gives the Root class kind 1.
    EXPECT_EQ(gui_object_find(GUI_ROOT)[GREC_KIND], GK_ROOT);
    EXPECT_EQ(GuiClassTable[GC_ROOT].kind, GK_WINDOW);
}

}  // namespace

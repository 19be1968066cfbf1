// Export definitions of members: signatures and their matrices, the lists and their lookups,
// the checks and warning box before storing, the combo-box lists and the events of hosted
// controls as MemberCalls, on an OLEServer and an ActiveXControl made by ⎕WC in a clear
// workspace (headless qwin, scripted message-box answers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/server/exportdef.h"
#include "gui/props/objref.h"
#include "guitest.h"
#include "host/com/oleaut.h"
#include "host/window/classes.h"
#include "host/window/dialogs.h"
#include "memory/unicode.h"

namespace {

// The characters of a simple character array.
std::u16string exportdef_text(Word v) {
    std::u16string s;
    if (!ws_is_block(v)) return s;
    Word *a = ws_ptr(v);
    for (Word i = 0, n = ws_array_count(a); i < n; i++) s.push_back((char16_t)char_at(a, i));
    return s;
}

// A matrix cell as the grid shows it: texts as they are, numbers as "0"/"1", the empty numeric
// vector as "⍬".
std::u16string exportdef_cell(Word *m, Word row, int column) {
    Word v = ws_array_data(m)[row * 4 + column];
    Word *a = ws_ptr(v);
    if (ws_is_char_type(ws_elem_type(a)) || (ws_array_count(a) == 0 && ws_rank(a) == 1 && column != 3))
        return exportdef_text(v);
    if (ws_array_count(a) == 0) return u"⍬";
    return pk_item_as_int(a, 0, -9) ? u"1" : u"0";
}
std::vector<std::vector<std::u16string>> exportdef_rows(Word *m) {
    std::vector<std::vector<std::u16string>> rows;
    for (Word r = 0; r < m[3]; r++) {
        rows.push_back({});
        for (int c = 0; c < 4; c++) rows.back().push_back(exportdef_cell(m, r, c));
    }
    return rows;
}
using Rows = std::vector<std::vector<std::u16string>>;

// The names of a list's chain in order, each with its flags.
std::vector<std::pair<std::u16string, uint64_t>> exportdef_chain(Word *list) {
    std::vector<std::pair<std::u16string, uint64_t>> out;
    for (Word d = list ? list[EL_FIRST] : 0; ws_is_block(d); d = ws_ptr(d)[ED_NEXT])
        out.push_back({exportdef_text(ws_ptr(d)[ED_NAME]), (uint64_t)ws_ptr(d)[ED_FLAGS]});
    return out;
}

// The items of a combo box.
std::vector<std::u16string> exportdef_combo(QwHwnd combo) {
    std::vector<std::u16string> items;
    for (int64_t i = 0, n = qw_send(combo, CB_GETCOUNT, 0, 0); i < n; i++) {
        char16_t buffer[300] = {};
        qw_send(combo, CB_GETLBTEXT, (uint64_t)i, (int64_t)(intptr_t)buffer);
        items.push_back(buffer);
    }
    return items;
}

struct ExportDef : ::testing::Test {
    Word server = 0;
    void SetUp() override {
        guitest_begin();
        HarnessRun run = harness_run({
            u"'S'⎕WC'OLEServer'",
            u"S.⎕FX'R←F X' 'R←X'",
            u"S.⎕FX,⊂'G'",
            u"S.⎕FX'R←H' 'R←1'",
            u"S.⎕FX'R←A K B' 'R←A'",
            u"S.V←1",
            u"S.W←2",
            u"M←3 4⍴'Result' 'VT_I4' 'VT_PTR' ⍬ 'Count' 'VT_BSTR' '' 0 'Rest' 'VT_VARIANT' 'VT_ARRAY' 1",
        });
        ASSERT_TRUE(run.errors.empty()) << run.errors[0].number << " at line " << run.errors[0].input;
        server = gui_index_of_value(harness_value(u"S"));
        ASSERT_NE(server, 0);
    }
    void TearDown() override {
        export_control_of_type = nullptr;
        guitest_end();
    }
    Word matrix() { return harness_value(u"M"); }
    static Word *find(Word object, int kind, const char16_t *name) {
        Word *d = nullptr;
        export_find(export_list_get(object, kind), name, std::char_traits<char16_t>::length(name), &d);
        return d;
    }
    static MemberEditRecord edit(const char16_t *name, int kind, int flags, const char16_t *property = u"",
                                 const char16_t *help = u"", int32_t context = -1) {
        MemberEditRecord r = {};
        std::u16string(name).copy(r.name, 255);
        std::u16string(property).copy(r.property, 255);
        std::u16string(help).copy(r.help, 255);
        r.help_context = context;
        r.kind = kind;
        r.flags = flags;
        return r;
    }
};

TEST_F(ExportDef, DefaultSignatures) {
    const uint32_t RESULT = 0x20, RIGHT = 0x4;
    struct Case {
        const char *what;
        int kind;
        uint32_t flags;
        bool net;
        Rows rows;
    };
    const Case cases[] = {
        {"result and right argument", EXPORT_METHODS, RESULT | RIGHT, false,
         {{u"Result", u"VT_VARIANT", u"", u"⍬"}, {u"Param1", u"VT_VARIANT", u"", u"0"}}},
        {"niladic, no result", EXPORT_METHODS, 0, false, {{u"Result", u"VT_VOID", u"", u"⍬"}}},
        {"right argument, no result", EXPORT_METHODS, RIGHT, false,
         {{u"Result", u"VT_VOID", u"", u"⍬"}, {u"Param1", u"VT_VARIANT", u"", u"0"}}},
        {"an event", EXPORT_EVENTS, RESULT | RIGHT, false, {{u"Result", u"VT_VOID", u"", u"⍬"}}},
        {"a property", EXPORT_PROPERTIES, RESULT, false, {{u"Result", u"VT_VOID", u"", u"⍬"}}},
        {"a NetType", EXPORT_METHODS, RESULT | RIGHT, true,
         {{u"Result", u"", u"", u"⍬"}, {u"Param1", u"VT_VARIANT", u"", u"0"}}},
    };
    for (const Case &c : cases) {
        LocalRoot m;
        roots_link(&m, ws_word(signature_default(c.kind, c.flags, c.net)));
        EXPECT_EQ(exportdef_rows(ws_ptr(m.value)), c.rows) << c.what;
        roots_unlink(&m);
        slot_release(&m.value);
    }
}

TEST_F(ExportDef, SignatureRoundTripsThroughTheMatrix) {
    LocalRoot sig;
    roots_link(&sig, ws_word(signature_store(matrix(), false)));
    Word *s = ws_ptr(sig.value);
    ASSERT_FALSE(signature_is_net(s));
    ASSERT_EQ(signature_rows(s), 3);
    EXPECT_EQ((uint64_t)signature_type(s, 0), (uint64_t)(VT_I4 | VT_BYREF));
    EXPECT_EQ((uint64_t)signature_type(s, 1), (uint64_t)VT_BSTR);
    EXPECT_EQ((uint64_t)signature_type(s, 2), (uint64_t)(VT_VARIANT | VT_ARRAY) | SIGNATURE_OPTIONAL);
    EXPECT_EQ(signature_optional_count(s), 1);
    Rows back = {{u"Result", u"VT_I4", u"VT_PTR", u"⍬"},
                 {u"Count", u"VT_BSTR", u"", u"0"},
                 {u"Rest", u"VT_VARIANT", u"VT_ARRAY", u"1"}};
    LocalRoot m;
    roots_link(&m, ws_word(signature_to_matrix(ws_ptr(sig.value), EXPORT_METHODS, false)));
    EXPECT_EQ(exportdef_rows(ws_ptr(m.value)), back);
    slot_release(&m.value);
    // As an event's rows no row is optional.
    m.value = ws_word(signature_to_matrix(ws_ptr(sig.value), EXPORT_EVENTS, false));
    for (auto &row : exportdef_rows(ws_ptr(m.value))) EXPECT_EQ(row[3], u"⍬");
    slot_release(&m.value);
    roots_unlink(&m);
    roots_unlink(&sig);
    slot_release(&sig.value);

    // Texts shorter than 2 characters and texts not in the table store 0; a code no row has
    // shows as VT_UNSUPPORTED.
    ASSERT_TRUE(harness_run({u"N←2 4⍴'R' 'X' 'Y' ⍬ 'P' 'VT_NOPE' 'VT_PTR' 0"}).errors.empty());
    roots_link(&sig, ws_word(signature_store(harness_value(u"N"), false)));
    s = ws_ptr(sig.value);
    EXPECT_EQ((uint64_t)signature_type(s, 0), 0u);
    EXPECT_EQ((uint64_t)signature_type(s, 1), (uint64_t)VT_BYREF);
    signature_type(s, 1) = 0x0FFE | VT_VECTOR | VT_ARRAY;
    roots_link(&m, ws_word(signature_to_matrix(s, EXPORT_METHODS, false)));
    EXPECT_EQ(exportdef_cell(ws_ptr(m.value), 1, 1), u"VT_UNSUPPORTED");
    EXPECT_EQ(exportdef_cell(ws_ptr(m.value), 1, 2), u"VT_UNSUPPORTED") << "no row for two modifiers together";
    roots_unlink(&m);
    slot_release(&m.value);
    roots_unlink(&sig);
    slot_release(&sig.value);

    // The .NET form keeps the type texts as given.
    roots_link(&sig, ws_word(signature_store(matrix(), true)));
    s = ws_ptr(sig.value);
    EXPECT_TRUE(signature_is_net(s));
    EXPECT_EQ(signature_rows(s), 3);
    EXPECT_EQ(exportdef_text(signature_type(s, 1)), u"VT_BSTR");
    roots_unlink(&sig);
    slot_release(&sig.value);
}

TEST_F(ExportDef, ParamTypes) {
    EXPECT_EQ(export_param_type(nullptr, 0), VT_VARIANT);
    Word *d = export_define(server, u"F", 1, EXPORT_METHODS);
    EXPECT_EQ(export_param_type(d, 0), VT_VARIANT) << "no signature";
    Word sig = ws_word(signature_store(matrix(), false));
    d = find(server, EXPORT_METHODS, u"F");
    d[ED_SIGNATURE] = sig;
    EXPECT_EQ(export_param_type(d, 1), VT_BSTR);
    EXPECT_EQ(export_param_type(d, 0), VT_I4 | VT_BYREF);
    EXPECT_EQ(export_param_type(d, 3), VT_VARIANT) << "no such row";
}

TEST_F(ExportDef, DefineFindDeleteAndTheHiddenMark) {
    EXPECT_EQ(export_list_get(server, EXPORT_METHODS), nullptr);
    Word *f = export_define(server, u"F", 1, EXPORT_METHODS);
    Word *list = export_list_get(server, EXPORT_METHODS);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[EL_FLAG], 0) << "made one definition at a time";
    EXPECT_EQ(f[ED_DISPID], EXPORT_NO_DISPID);
    export_define(server, u"FF", 2, EXPORT_METHODS);
    export_define(server, u"G", 1, EXPORT_METHODS);
    EXPECT_EQ(export_define(server, u"F", 1, EXPORT_METHODS), find(server, EXPORT_METHODS, u"F")) << "found, not made";
    using Chain = std::vector<std::pair<std::u16string, uint64_t>>;
    EXPECT_EQ(exportdef_chain(export_list_get(server, EXPORT_METHODS)), (Chain{{u"G", 0}, {u"FF", 0}, {u"F", 0}}));
    Word *out = nullptr;
    EXPECT_EQ(export_find(export_list_get(server, EXPORT_METHODS), u"f", 1, &out), 0) << "case counts";
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(export_find(export_list_get(server, EXPORT_METHODS), u"FF", 1, &out), 1) << "the first character: F";
    EXPECT_EQ(exportdef_text(out[ED_NAME]), u"F");

    // Bit 62: kept, not exported.
    find(server, EXPORT_METHODS, u"FF")[ED_FLAGS] |= (Word)EXPORT_NOT_EXPORTED;
    EXPECT_EQ(export_find_exported(server, u"FF", 2), nullptr);
    EXPECT_NE(export_find_exported(server, u"G", 1), nullptr);
    LocalRoot v;
    roots_link(&v, ws_word(export_list_value(export_list_get(server, EXPORT_METHODS))));
    ASSERT_EQ(ws_array_count(ws_ptr(v.value)), 2);
    EXPECT_EQ(exportdef_text(ws_array_data(ws_ptr(v.value))[0]), u"G");
    EXPECT_EQ(exportdef_text(ws_array_data(ws_ptr(v.value))[1]), u"F");
    roots_unlink(&v);
    slot_release(&v.value);
    export_define(server, u"V", 1, EXPORT_PROPERTIES);
    export_define(server, u"E", 1, EXPORT_EVENTS);
    static std::vector<std::pair<int, std::u16string>> seen;
    seen.clear();
    export_for_each(server, [](Word, int kind, Word *d, void *) { seen.push_back({kind, exportdef_text(d[ED_NAME])}); }, nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::u16string>>{
                        {EXPORT_METHODS, u"G"}, {EXPORT_METHODS, u"F"}, {EXPORT_PROPERTIES, u"V"}, {EXPORT_EVENTS, u"E"}}));

    EXPECT_EQ(export_delete(server, u"FF", 2, EXPORT_METHODS), 1);
    EXPECT_EQ(export_delete(server, u"FF", 2, EXPORT_METHODS), 0);
    EXPECT_EQ(export_delete(server, u"F", 1, EXPORT_EVENTS), 0) << "another kind";
    EXPECT_EQ(exportdef_chain(export_list_get(server, EXPORT_METHODS)), (Chain{{u"G", 0}, {u"F", 0}}));
    EXPECT_EQ(export_delete(server, u"F", 1, EXPORT_METHODS), 1) << "the last of the chain";
    EXPECT_EQ(exportdef_chain(export_list_get(server, EXPORT_METHODS)), (Chain{{u"G", 0}}));
}

TEST_F(ExportDef, AccessorsAndCallRouting) {
    MemberEditRecord get = edit(u"GetSize", EXPORT_METHODS, (int)DISPATCH_PROPERTYGET, u"Size");
    MemberEditRecord put = edit(u"SetSize", EXPORT_METHODS, (int)DISPATCH_PROPERTYPUT, u"Size");
    MemberEditRecord both = edit(u"Other", EXPORT_METHODS, (int)DISPATCH_PROPERTYGET, u"Sizes");
    ASSERT_TRUE(harness_run({u"D←1 4⍴'Result' 'VT_VARIANT' '' ⍬"}).errors.empty());
    for (MemberEditRecord *r : {&get, &put, &both}) ASSERT_EQ(export_write(server, nullptr, r, harness_value(u"D")), IDYES);
    Word *first = ws_ptr(export_list_get(server, EXPORT_METHODS)[EL_FIRST]);
    Word *out = nullptr;
    EXPECT_TRUE(export_find_accessor(first, DISPATCH_PROPERTYGET, u"Size", 4, &out));
    EXPECT_EQ(exportdef_text(out[ED_NAME]), u"GetSize");
    EXPECT_TRUE(export_find_accessor(first, DISPATCH_PROPERTYPUT, u"Size", 4, &out));
    EXPECT_EQ(exportdef_text(out[ED_NAME]), u"SetSize");
    EXPECT_FALSE(export_find_accessor(first, DISPATCH_PROPERTYPUT, u"Siz", 3, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(export_resolve_call(server, u"Size", 4, DISPATCH_PROPERTYGET), u"GetSize");
    EXPECT_EQ(export_resolve_call(server, u"Size", 4, DISPATCH_PROPERTYPUT), u"SetSize");
    EXPECT_EQ(export_resolve_call(server, u"Size", 4, DISPATCH_PROPERTYPUTREF), u"SetSize");
    EXPECT_EQ(export_resolve_call(server, u"Size", 4, DISPATCH_METHOD), u"Size");
    EXPECT_EQ(export_resolve_call(server, u"Width", 5, DISPATCH_PROPERTYGET), u"Width");
}

TEST_F(ExportDef, WriteChecksShowTheWarningAndStoreNothing) {
    ASSERT_TRUE(harness_run({u"U←2 4⍴'Result' 'VT_VARIANT' '' ⍬ '' 'VT_I4' '' 1"}).errors.empty());
    struct Case {
        const char *what;
        MemberEditRecord record;
        const char16_t *matrix;
        std::u16string text;
    };
    const Case cases[] = {
        {"property get without its property", edit(u"GetIt", EXPORT_METHODS, (int)DISPATCH_PROPERTYGET), u"M",
         u"No name given for Property Set/Get function.\r\n"},
        {"unnamed optional", edit(u"Fn", EXPORT_METHODS, (int)DISPATCH_METHOD), u"U",
         u"An optional argument must be named.\r\n"},
        {"both", edit(u"Both", EXPORT_METHODS, (int)DISPATCH_PROPERTYPUT), u"U",
         u"An optional argument must be named.\r\nNo name given for Property Set/Get function.\r\n"},
    };
    for (const Case &c : cases) {
        uint64_t before = qw_last_box.count;
        qwt_answer(IDOK);
        MemberEditRecord r = c.record;
        EXPECT_EQ(export_write(server, nullptr, &r, harness_value(c.matrix)), IDCANCEL) << c.what;
        EXPECT_EQ(qw_last_box.count, before + 1) << c.what;
        EXPECT_EQ(qw_last_box.text, c.text) << c.what;
        EXPECT_EQ(qw_last_box.caption, u"COM Export Warning - [" + std::u16string(c.record.name) + u"]");
        EXPECT_EQ(qw_last_box.type & MB_TYPEMASK, MB_OK);
        EXPECT_EQ(find(server, EXPORT_METHODS, c.record.name), nullptr) << "nothing stored: " << c.what;
    }
    EXPECT_EQ(export_list_get(server, EXPORT_METHODS), nullptr);
}

TEST_F(ExportDef, WriteStoresTheRecord) {
    uint64_t boxes = qw_last_box.count;
    struct Case {
        const char16_t *name;
        int flags;
        const char16_t *property, *help;
        int32_t context;
        bool help_ref, has_property;
    };
    const Case cases[] = {
        {u"F", (int)DISPATCH_METHOD, u"Ignored", u"", -1, false, false},
        {u"GetV", (int)DISPATCH_PROPERTYGET, u"V", u"Reads V", -1, true, true},
        {u"SetV", (int)DISPATCH_PROPERTYPUT, u"V", u"", 7, true, true},
    };
    for (const Case &c : cases) {
        MemberEditRecord r = edit(c.name, EXPORT_METHODS, c.flags, c.property, c.help, c.context);
        ASSERT_EQ(export_write(server, nullptr, &r, matrix()), IDYES);
        Word *d = find(server, EXPORT_METHODS, c.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ((int)d[ED_FLAGS], c.flags);
        ASSERT_TRUE(ws_is_block(d[ED_SIGNATURE]));
        EXPECT_EQ(signature_rows(ws_ptr(d[ED_SIGNATURE])), 3);
        EXPECT_EQ(export_param_type(d, 2), VT_VARIANT | VT_ARRAY);
        EXPECT_EQ(ws_is_block(d[ED_HELP]), c.help_ref) << "a HelpRef only for a text or an id";
        if (c.help_ref) {
            EXPECT_EQ(exportdef_text(ws_ptr(d[ED_HELP])[HR_STRING]), c.help);
            EXPECT_EQ(ws_ptr(d[ED_HELP])[HR_CONTEXT], c.context);
        }
        EXPECT_EQ(exportdef_text(d[ED_PROPERTY]), c.has_property ? c.property : u"");
        EXPECT_EQ(ws_is_block(d[ED_PROPERTY]), c.has_property);
        MemberEditRecord back = {};
        EXPECT_EQ(export_read(server, c.name, EXPORT_METHODS, &back), 1);
        EXPECT_EQ(std::u16string(back.help), c.help);
        EXPECT_EQ(back.help_context, c.context);
        EXPECT_EQ(back.flags, c.flags);
    }
    EXPECT_EQ(qw_last_box.count, boxes) << "no box for a valid record";
    // Writing again replaces the definition's parts (no second definition).
    MemberEditRecord again = edit(u"GetV", EXPORT_METHODS, (int)DISPATCH_PROPERTYGET, u"W");
    ASSERT_EQ(export_write(server, nullptr, &again, matrix()), IDYES);
    EXPECT_EQ(exportdef_chain(export_list_get(server, EXPORT_METHODS)).size(), 3u);
    EXPECT_EQ(exportdef_text(find(server, EXPORT_METHODS, u"GetV")[ED_PROPERTY]), u"W");
    EXPECT_FALSE(ws_is_block(find(server, EXPORT_METHODS, u"GetV")[ED_HELP]));
    MemberEditRecord missing = {};
    EXPECT_EQ(export_read(server, u"Nothing", EXPORT_METHODS, &missing), 0);
    EXPECT_EQ(missing.found, 0);
}

TEST_F(ExportDef, CompiledListsAndCombos) {
    using Chain = std::vector<std::pair<std::u16string, uint64_t>>;
    struct Case {
        const char *what;
        const char16_t *value;
        uint64_t flags;
        Chain chain;
        Word list_flag;
    };
    const Case cases[] = {
        {"names", u"'H' 'FN' 'X1'", 1, {{u"H", 1}, {u"FN", 1}, {u"X1", 1}}, 1},
        {"names with no flags", u"'AB' 'CD'", 0, {{u"AB", 0}, {u"CD", 0}}, 1},
        {"everything", u"1", 1, {}, 2},
        {"nothing", u"0", 1, {}, 1},
        {"an empty list", u"0⍴⊂''", 1, {}, 1},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(harness_run({u"L←" + std::u16string(c.value)}).errors.empty()) << c.what;
        LocalRoot slot;
        roots_link(&slot, ws_counted(harness_value(u"L")));
        export_list_compile(&slot.value, c.flags);
        EXPECT_EQ(exportdef_chain(ws_ptr(slot.value)), c.chain) << c.what;
        EXPECT_EQ(ws_ptr(slot.value)[EL_FLAG], c.list_flag) << c.what;
        roots_unlink(&slot);
        slot_release(&slot.value);
    }

    QwHwnd combo = qw_create_window(0, u"ComboBox", u"", CBS_DROPDOWNLIST, 0, 0, 100, 100, 0, 0, 0);
    auto candidates = [&](Word object, int kind) {
        qw_send(combo, CB_RESETCONTENT, 0, 0);
        export_candidates_to_combo(object, (uint64_t)combo, kind);
        return exportdef_combo(combo);
    };
    using Names = std::vector<std::u16string>;
    EXPECT_EQ(candidates(server, EXPORT_METHODS), Names{}) << "an OLEServer without a list exports everything";
    ASSERT_TRUE(harness_run({u"S.ExportedFns←(,'F')(,'H')", u"S.ExportedVars←1"}).errors.empty());
    EXPECT_EQ(candidates(server, EXPORT_METHODS), (Names{u"G", u"K"}));
    EXPECT_EQ(candidates(server, EXPORT_PROPERTIES), Names{}) << "every variable is exported";
    EXPECT_EQ(candidates(server, EXPORT_EVENTS), Names{});
    find(server, EXPORT_METHODS, u"H")[ED_FLAGS] |= (Word)EXPORT_NOT_EXPORTED;
    EXPECT_EQ(candidates(server, EXPORT_METHODS), (Names{u"G", u"H", u"K"})) << "kept but not exported: offered";
    qw_send(combo, CB_RESETCONTENT, 0, 0);
    export_names_to_combo(server, (uint64_t)combo, EXPORT_METHODS);
    EXPECT_EQ(exportdef_combo(combo), Names{u"F"});

    ASSERT_TRUE(harness_run({u"'FM'⎕WC'Form'", u"'FM.A'⎕WC'ActiveXControl'", u"FM.A.⎕FX'R←P1' 'R←1'",
                             u"FM.A.⎕FX,⊂'P2'", u"FM.A.Q←1", u"AX←FM.A"})
                    .errors.empty());
    Word control = gui_index_of_value(harness_value(u"AX"));
    ASSERT_NE(control, 0);
    EXPECT_EQ(candidates(control, EXPORT_METHODS), (Names{u"P1", u"P2"})) << "an ActiveXControl without a list exports none";
    EXPECT_EQ(candidates(control, EXPORT_PROPERTIES), Names{u"Q"});
    qw_destroy_window(combo);
}

TEST_F(ExportDef, FunctionFlags) {
    EXPECT_EQ(export_fn_flags(server, u"F", 1) & 0x24, 0x24u);
    EXPECT_EQ(export_fn_flags(server, u"G", 1) & 0x24, 0u);
    EXPECT_EQ(export_fn_flags(server, u"H", 1) & 0x24, 0x20u);
    EXPECT_EQ(export_fn_flags(server, u"V", 1), 0u) << "a variable";
    EXPECT_EQ(export_fn_flags(server, u"Z", 1), 0u) << "no such name";
}

TEST_F(ExportDef, EventsAsMemberCallsAndBack) {
    // An event with a result, one parameter and an optional one, and help.
    MemberEditRecord r = edit(u"Changed", EXPORT_EVENTS, (int)DISPATCH_METHOD, u"", u"Says so", 12);
    ASSERT_EQ(export_write(server, nullptr, &r, matrix()), IDYES);
    MemberCall *call = member_call_of_event(server, u"Changed", 7);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::u16string(call->names), u"Changed");
    EXPECT_EQ(call->lcid, 2048) << "the record keeps no locale";
    EXPECT_EQ(std::u16string(call->text2), u"Says so");
    ASSERT_NE(call->params, nullptr);
    EXPECT_EQ(std::u16string(call->params->name), u"Count");
    EXPECT_EQ(call->params->vartype, VT_BSTR);
    ASSERT_NE(call->params->next, nullptr);
    EXPECT_EQ(std::u16string(call->params->next->name), u"Rest");
    EXPECT_EQ(call->params->next->vartype, VT_VARIANT | VT_ARRAY);
    EXPECT_EQ(call->params->next->next, nullptr);
    EXPECT_EQ(call->optional_count, 1);
    ASSERT_NE(call->result, nullptr);
    EXPECT_EQ(std::u16string(call->result->name), u"Result");
    EXPECT_EQ(call->result->vartype, VT_I4 | VT_BYREF);
    EXPECT_EQ(member_call_of_event(server, u"Unknown", 7), nullptr);

    // Back into a definition of another object, as imported from a type library: the parameter
    // whose type is a hosted control's class names its object.
    ASSERT_TRUE(harness_run({u"'C'⎕WC'OLEServer'", u"'CLS'⎕WC'OLEServer'"}).errors.empty());
    Word other = gui_index_of_value(harness_value(u"C"));
    static Word control_class;
    control_class = gui_index_of_value(harness_value(u"CLS"));
    export_control_of_type = [](Word record) { return record ? control_class : (Word)0; };
    call->dispid = 5;
    call->invoke_kind = (int32_t)DISPATCH_METHOD;
    param_node_hold_type(call->params, harness_value(u"S"));  // any block stands for the type record
    export_define_from_member_call(other, EXPORT_EVENTS, call, u"Ignored");
    Word *d = find(other, EXPORT_EVENTS, u"Changed");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[ED_DISPID], 5);
    EXPECT_EQ(d[ED_FLAGS], 1);
    EXPECT_FALSE(ws_is_block(d[ED_PROPERTY])) << "a method has no property";
    EXPECT_EQ(exportdef_text(ws_ptr(d[ED_HELP])[HR_STRING]), u"Says so");
    EXPECT_EQ(ws_ptr(d[ED_HELP])[HR_CONTEXT], 12);
    Word *s = ws_ptr(d[ED_SIGNATURE]);
    ASSERT_EQ(signature_rows(s), 3);
    EXPECT_EQ((uint64_t)signature_type(s, 0), (uint64_t)(VT_I4 | VT_BYREF));
    EXPECT_EQ((uint64_t)signature_type(s, 1), (uint64_t)VT_BSTR);
    EXPECT_EQ((uint64_t)signature_type(s, 2), (uint64_t)(VT_VARIANT | VT_ARRAY) | SIGNATURE_OPTIONAL);
    EXPECT_EQ(exportdef_text(signature_name(s, 2)), u"Rest");
    EXPECT_EQ(exportdef_text(signature_class(s, 1)), u"#.CLS");
    EXPECT_FALSE(ws_is_block(signature_class(s, 2)));
    member_call_free(call);

    // Without a signature: no parameters, a VT_VARIANT result without a name; a property get
    // from a library keeps its property name.
    export_define(server, u"Bare", 4, EXPORT_EVENTS);
    call = member_call_of_event(server, u"Bare", 4);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->params, nullptr);
    EXPECT_EQ(call->result->vartype, VT_VARIANT);
    EXPECT_EQ(std::u16string(call->result->name), u"");
    call->invoke_kind = (int32_t)DISPATCH_PROPERTYGET;
    export_define_from_member_call(other, EXPORT_METHODS, call, u"Prop");
    d = find(other, EXPORT_METHODS, u"Bare");
    EXPECT_EQ(exportdef_text(d[ED_PROPERTY]), u"Prop");
    EXPECT_EQ(exportdef_text(signature_name(ws_ptr(d[ED_SIGNATURE]), 0)), u"Result");
    member_call_free(call);
}

TEST_F(ExportDef, MemberSyntax) {
    MemberEditRecord r = edit(u"F", EXPORT_METHODS, (int)DISPATCH_METHOD, u"", u"Adds");
    ASSERT_EQ(export_write(server, nullptr, &r, matrix()), IDYES);
    EXPECT_EQ(member_syntax(server, EXPORT_METHODS, u"G", 1), 0);
    ASSERT_EQ(member_syntax(server, EXPORT_METHODS, u"F", 1), 1);
    Word *v = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(v), 3);
    auto pair = [&](Word i) {
        Word *p = ws_ptr(ws_array_data(v)[i]);
        return std::make_pair(exportdef_text(ws_array_data(p)[0]), exportdef_text(ws_array_data(p)[1]));
    };
    EXPECT_EQ(pair(0), std::make_pair(std::u16string(u"Adds"), std::u16string(u"VT_PTR to VT_I4")));
    EXPECT_EQ(pair(1), std::make_pair(std::u16string(u"Count"), std::u16string(u"VT_BSTR")));
    EXPECT_EQ(pair(2), std::make_pair(std::u16string(u"[Rest]"), std::u16string(u"VT_ARRAY of VT_VARIANT")));
    slot_release(&Rslt());
}

}  // namespace

namespace {

// Every record kept across an allocation is held where compaction finds it: the storing,
// matrix and event routines run with the heap shifted and checked at each allocation.
TEST_F(ExportDef, SurvivesTheShiftedHeap) {
    int fault = harness_call_shifted([&] {
        MemberEditRecord r = edit(u"GetV", EXPORT_METHODS, (int)DISPATCH_PROPERTYGET, u"V", u"Help", 3);
        ASSERT_EQ(export_write(server, nullptr, &r, matrix()), IDYES);
        MemberEditRecord e = edit(u"Ev", EXPORT_EVENTS, (int)DISPATCH_METHOD, u"", u"Help", 3);
        ASSERT_EQ(export_write(server, nullptr, &e, matrix()), IDYES);
        Word *d = find(server, EXPORT_METHODS, u"GetV");
        LocalRoot m;
        roots_link(&m, ws_word(signature_to_matrix(ws_ptr(d[ED_SIGNATURE]), EXPORT_METHODS, false)));
        slot_release(&m.value);
        m.value = ws_word(signature_default(EXPORT_METHODS, 0x24, false));
        slot_release(&m.value);
        roots_unlink(&m);
        MemberCall *call = member_call_of_event(server, u"Ev", 2);
        export_define_from_member_call(server, EXPORT_METHODS, call, u"P");
        member_call_free(call);
        ASSERT_EQ(member_syntax(server, EXPORT_METHODS, u"GetV", 4), 1);
        slot_release(&Rslt());
        LocalRoot list;
        roots_link(&list, ws_word(export_list_value(export_list_get(server, EXPORT_METHODS))));
        slot_release(&list.value);
        roots_unlink(&list);
    });
    EXPECT_EQ(fault, 0);
    EXPECT_EQ(exportdef_chain(export_list_get(server, EXPORT_METHODS)).size(), 2u);
}

}  // namespace

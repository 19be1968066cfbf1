// The workspace's type-library records: constructors and finders, member lookup, constants and
// enumerations, type names and signatures, usage bits, generated members and definitions, and
// the reader over the test libraries compiled from IDL (tlbtest.tlb).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "com/membercall.h"
#include "com/ocx/ocxevents.h"
#include "com/ole/olewrap.h"
#include "com/tlib/tlib.h"
#include "com/vconv.h"
#include "gui/create/create.h"
#include "gui/glue.h"
#include "gui/vocab.h"
#include "guitest.h"
#include "com/vtnames.h"
#include "core/standins.h"
#include "dotnet/members.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"
#include "guitest.h"
#include "harness.h"
#include "host/controls/comctl.h"
#include "host/window/user.h"
#include "ide/objexport.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "host/com/guid.h"
#include "memory/pockutil.h"
#include "testheap.h"
#include "testfiles.h"
#include "testpaths.h"
#include "testtext.h"
#include "typelibtest.h"
#include "comreg.h"
#include "configsandbox.h"
#include "host/system/registry.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "names/events.h"
#include "startup.h"
#include "ide/sessionwnd.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"

namespace {

std::u16string text16(Word v) {
    char16_t buf[1024];
    size_t n = tlib_name16(v, buf, 1024);
    return std::u16string(buf, n);
}
std::string utf8(const std::u16string &s) { return std::string(s.begin(), s.end()); }
std::string utf8(const char16_t *s) { return s ? utf8(std::u16string(s)) : "(null)"; }

ComGuid guid_n(uint32_t n) {
    ComGuid g = typelibtest_guid(u"{7B3D0E11-2C4A-4F61-8A90-000000000000}");
    g.d4[7] = (uint8_t)n;
    g.d4[6] = (uint8_t)(n >> 8);
    return g;
}

struct Tlib : ::testing::Test {
    LocalRoot lib;
    void SetUp() override {
        harness_begin();
        typelib_stdole_path = typelibtest_wide(STDOLE2_TLB);
        roots_link(&lib, tlib_new_library());
        tlib_set_name(&tlib_slot(lib.value, TL_NAME), u"Test Library");
    }
    bool linked = true;  // lib's root is in the chain
    void TearDown() override {
        if (linked) {
            roots_unlink(&lib);
            slot_release(&lib.value);
        }
        while (tlib_library_list()) tlib_unload(tlib_library_list());
    }
    // A member appended to the interface's table of a kind, with its parameters' codes and flags.
    Word add(Word iface, uint32_t kind, const char16_t *name, std::vector<std::pair<int16_t, uint16_t>> params,
             int16_t result = VT_I4, int32_t dispid = 1, uint8_t optional = 0, Word result_node = 0) {
        static const int tables[] = {0, IF_METHODS, IF_GETS, 0, IF_PUTS, 0, 0, 0, IF_PUTREFS};
        int t = kind == MK_PROPERTY ? IF_PROPERTIES : tables[kind];
        std::vector<ParamDefinition> p;
        std::vector<std::u16string> names;
        for (size_t k = 0; k < params.size(); k++) names.push_back(u"p" + std::u16string(1, (char16_t)(u'a' + k)));
        for (size_t k = 0; k < params.size(); k++) p.push_back({names[k].c_str(), params[k].first, 0});
        ParamDefinition r{nullptr, result, result_node};
        MemberDefinition d{dispid, name, &r, optional, -1, p.data(), (uint32_t)p.size()};
        LocalRoot table;
        roots_link(&table, ws_counted(tlib_slot(iface, t)));
        Word i = tlib_append_member(&table.value, &d);
        tlib_fill_member(&table.value, i, &d);
        for (size_t k = 0; k < params.size(); k++) tlib_entry(tlib_member_slot(table.value, i, MS_PARAMS), k)->flags = params[k].second;
        Word old = tlib_slot(iface, t);
        tlib_slot(iface, t) = table.value;
        roots_unlink(&table);
        word_slot_release(&old);
        return tlib_slot(iface, t);
    }
    Word iface(const char16_t *name, uint32_t n = 1) {
        Word node = tlib_new_interface(&lib.value, guid_n(n));
        tlib_set_name(&tlib_slot(node, IF_NAME), name);
        return tlib_slot(lib.value, TL_INTERFACES);
    }
    // An enumeration of rows (name, help, value), the value type VT_I4.
    Word enumeration(const char16_t *name, std::vector<std::tuple<const char16_t *, const char16_t *, int>> rows,
                     Word *library = nullptr, uint32_t n = 100) {
        Word *owner = library ? library : &lib.value;
        tlib_new_enum(owner, guid_n(n));
        tlib_set_name(&tlib_slot(tlib_slot(*owner, TL_ENUMS), EN_NAME), name);
        Word m = ws_word(pk_alloc_matrix(ET_POINTER, (Word)rows.size(), 3));
        memset(ws_array_data(ws_ptr(m)), 0, (rows.size() ? rows.size() * 3 : 1) * 8);
        Word en = tlib_slot(*owner, TL_ENUMS);
        tlib_slot(en, EN_CONSTANTS) = m;
        for (size_t r = 0; r < rows.size(); r++) {
            Word a = ws_word(pk_vector_from_wstr(std::get<0>(rows[r])));
            ws_array_data(ws_ptr(tlib_slot(tlib_slot(*owner, TL_ENUMS), EN_CONSTANTS)))[r * 3] = a;
            Word b = ws_word(pk_vector_from_wstr(std::get<1>(rows[r])));
            ws_array_data(ws_ptr(tlib_slot(tlib_slot(*owner, TL_ENUMS), EN_CONSTANTS)))[r * 3 + 1] = b;
            Word c = ws_word(pk_int_scalar(std::get<2>(rows[r])));
            ws_array_data(ws_ptr(tlib_slot(tlib_slot(*owner, TL_ENUMS), EN_CONSTANTS)))[r * 3 + 2] = c;
        }
        en = tlib_slot(*owner, TL_ENUMS);
        tlib_enum_raw(en)->value_type = VT_I4;
        return en;
    }
};

TEST_F(Tlib, RecordsAndFinders) {
    struct {
        Word type;
        int expect;
    } words[] = {{0x52C5, 1}, {0x5305, 1}, {0x5345, 1}, {0x5375, 1}, {0x1335, 1}, {0x12C5, 0}, {0x5385, 0}};
    for (auto &w : words) {
        Word block[3] = {0, 0, w.type};
        EXPECT_EQ(is_typelib_object(block), w.expect) << std::hex << w.type;
    }
    EXPECT_EQ(ws_ptr(lib.value)[1], 1);
    EXPECT_EQ(tlib_next(lib.value), 0);
    EXPECT_EQ(tlib_new_member_table(0), 0);
    Word a = tlib_new_interface(&lib.value, guid_n(1));
    Word b = tlib_new_interface(&lib.value, guid_n(2));
    EXPECT_EQ(tlib_slot(lib.value, TL_INTERFACES), b);
    EXPECT_EQ(tlib_next(b), a);
    EXPECT_EQ(ws_ptr(a)[1], 1);
    EXPECT_EQ(tlib_find_guid(tlib_slot(lib.value, TL_INTERFACES), guid_n(1)), a);
    enumeration(u"Colors", {{u"Red", u"", 1}});
    EXPECT_NE(tlib_find_enum(lib.value, u"col"), 0);
    EXPECT_EQ(tlib_find_node(tlib_slot(lib.value, TL_ENUMS), u"col"), 0);
    EXPECT_NE(tlib_find_node(tlib_slot(lib.value, TL_ENUMS), u"Colors"), 0);
    tlib_link_library(ws_counted(lib.value));
    EXPECT_EQ(tlib_find_by_name(u"Test Library"), lib.value);
    EXPECT_EQ(tlib_find_by_name(u"test library"), 0);
    EXPECT_EQ(tlib_owner(a), lib.value);
    EXPECT_EQ(tlib_find_interface(0, guid_n(2), 0, 0), b);
}

// The names of an OLE client's space bind to the members its type information lists: methods,
// properties (one whose get takes an argument a method while bit 1 of ⎕WX is clear), constants
// and enumerations, to the letter; the kind texts tell them apart, the drop erases them.
TEST_F(Tlib, NamesOfAnOleClientBindToItsMembers) {
    guitest_objects_begin();
    Word i = iface(u"ICalc");
    add(i, MK_METHOD, u"Add", {{VT_I4, PARAMFLAG_FIN}, {VT_I4, PARAMFLAG_FIN}});
    add(i, MK_PROPERTY, u"Value", {});
    add(i, MK_GET, u"Item", {{VT_I4, PARAMFLAG_FIN}});
    enumeration(u"Colours", {{u"Red", u"", 1}, {u"Blue", u"", 2}});
    Word index = gui_ole_client_from_staging(0, 1);
    Word *b = gui_object_block(index);
    ASSERT_GT(ws_block_words(b), 15u);
    b[14] = ws_counted(lib.value);
    b[15] = ws_counted(tlib_slot(lib.value, TL_INTERFACES));
    harness_run({u"X←⎕NS''"});
    gui_bind_space_object(ns_space_of(harness_value(u"X")), gui_object_block(index));
    const struct {
        const char16_t *name;
        int wx, answer, subtype;
        const char16_t *kind;
    } cases[] = {
        {u"Add", 1, NC_FUNCTION, -1, u"External Method"},
        {u"Value", 1, NC_PROPERTY, COM_SUBTYPE_PROPERTY, u"External Property"},
        {u"Item", 1, NC_FUNCTION, -1, u"External Method"},
        {u"Item", 3, NC_PROPERTY, COM_SUBTYPE_INDEXED_PROPERTY, u""},
        {u"Red", 1, NC_PROPERTY, COM_SUBTYPE_CONSTANT, u"External Constant"},
        {u"Colours", 1, NC_PROPERTY, COM_SUBTYPE_ENUMERATION, u"External Enumeration"},
        {u"add", 1, 0, -1, u""},
        {u"value", 3, 0, -1, u""},
        {u"Nosuch", 1, 0, -1, u""},
    };
    for (const auto &c : cases) {
        harness_run({u"X.⎕WX←" + std::u16string(1, (char16_t)(u'0' + c.wx)), u"⎕CS X"});
        std::u16string name = c.name;
        Word *e = sym_lookup(name.data(), name.size(), ET_CHAR16, sym_insert, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(sym_bind_external(0, &e, SBE_EVENT_NAMES), c.answer) << utf8(name) << c.wx;
        EXPECT_EQ(member_value_subtype(e[SYM_VALUE]), c.subtype) << utf8(name);
        EXPECT_EQ(utf8(member_kind_text(e)), utf8(c.kind)) << utf8(name);
        EXPECT_EQ(member_has_type_page(e), c.subtype == COM_SUBTYPE_CONSTANT || c.subtype == COM_SUBTYPE_ENUMERATION);
        EXPECT_EQ(member_has_description_page(e), c.answer == NC_FUNCTION) << utf8(name);
        if (c.answer == NC_FUNCTION) {
            // The usage bits are set again when the member they came from is redefined.
            Word *m = ws_ptr(e[SYM_VALUE]);
            Word bits = m[2] & 0xFFFF0;
            m[2] |= 0xFFFF0;
            Word handle = m[6];
            com_method_refresh_usage(e, tlib_slot(handle, 1), 99);
            EXPECT_EQ(m[2] & 0xFFFF0, (Word)0xFFFF0) << "another member";
            for (int s = 0; s < 5; s++)
                if (ws_is_block(tlib_slot(handle, s)))
                    com_method_refresh_usage(e, tlib_slot(handle, s), (Word)tlib_handle_indices(handle)[s]);
            EXPECT_EQ(m[2] & 0xFFFF0, bits);
        }
        if (c.answer != NC_FUNCTION || c.wx == 1) name_expunge(e);
        harness_run({u"⎕CS #"});
    }
    // A constant reads as its value; it takes no assignment.
    EXPECT_EQ(harness_shown({u"X.Blue"}), "2\n");
    EXPECT_EQ(harness_shown({u"X.Red←5"}), "error 2\n");
    EXPECT_EQ(harness_shown({u"X.Red"}), "1\n");
    // Signatures ignore case; one of no member is not found.
    harness_run({u"⎕CS X"});
    // The property pages: an enumeration's constants, a method's parameters and result.
    {
        QwHwnd list = qw_create_window(0, u"SysListView32", u"", WS_CHILD | LVS_REPORT, 0, 0, 300, 200,
                                       qw_create_window(0, u"Static", u"", 0, 0, 0, 300, 200, 0, 0, 0), 1, 0);
        ASSERT_NE(list, 0u);
        Word *red = sym_lookup(u"Red", 3, ET_CHAR16, sym_insert, 0);
        ASSERT_NE(sym_bind_external(0, &red, SBE_EVENT_NAMES), 0);
        com_member_show_enum(red, list);
        EXPECT_EQ(qw_send(list, LVM_GETITEMCOUNT, 0, 0), 2);
        char16_t cell[32] = {};
        QwLvItem item{};
        item.sub_item = 1, item.text = cell, item.text_max = 32;
        qw_send(list, LVM_GETITEMTEXTW, 1, (int64_t)(intptr_t)&item);
        EXPECT_EQ(utf8(cell), "2") << "Blue's value";
        qw_send(list, LVM_DELETEALLITEMS, 0, 0);
        Word *add = sym_lookup(u"Add", 3, ET_CHAR16, sym_insert, 0);
        ASSERT_NE(sym_bind_external(0, &add, SBE_EVENT_NAMES), 0);
        com_member_show_description(add, list);
        EXPECT_EQ(qw_send(list, LVM_GETITEMCOUNT, 0, 0), 3) << "two parameters and the result";
        item.sub_item = 0;
        qw_send(list, LVM_GETITEMTEXTW, 0, (int64_t)(intptr_t)&item);
        EXPECT_EQ(utf8(cell), "pa");
        std::u16string first, second;
        objexport.kind_texts(add, &first, &second);
        EXPECT_EQ(utf8(first), "External Method");
        EXPECT_TRUE(objexport.is_method(add));
        EXPECT_TRUE(objexport.is_enum(red));
        qw_destroy_window(qw_get_parent(list));
    }
    EXPECT_EQ(com_member_signature(u"add", 3, 0), 1);
    EXPECT_TRUE(ws_is_block(Rslt()));
    slot_release(&Rslt());
    EXPECT_EQ(com_member_signature(u"VALUE", 5, 1), 1);
    slot_release(&Rslt());
    EXPECT_EQ(com_member_signature(u"Nosuch", 6, 0), 0);
    // Bound members are erased by the drop; the description of one asks no type information of
    // records made without it.
    Word *e = sym_lookup(u"Value", 5, ET_CHAR16, sym_insert, 0);
    ASSERT_EQ(sym_bind_external(0, &e, SBE_EVENT_NAMES), NC_PROPERTY);
    char16_t text[32];
    EXPECT_EQ(member_description_text(e, text, 32), 0u);
    drop_external_bindings();
    for (const char16_t *name : {u"Value", u"Item"}) {
        Word *left = sym_lookup_in(ws_ptr(ns_current()[NS_TABLE]), name, std::char_traits<char16_t>::length(name),
                                   ET_CHAR16, 1);
        EXPECT_TRUE(!left || sym_class(left) == NC_UNDEFINED) << utf8(name);
    }
    harness_run({u"⎕CS #"});
    gui_space_unbind_object(ns_space_of(harness_value(u"X")));
    harness_run({u"⎕EX'X'"});
    guitest_objects_end();
}

// An object without type information: a name its IDispatch knows becomes a generated member of
// that DISPID in an interface the object then holds; one it does not know binds nothing.
TEST_F(Tlib, ALateBoundObjectsNamesBecomeGeneratedMembers) {
    guitest_objects_begin();
    MemberLearnHooks saved = member_learn_hooks;
    member_learn_hooks.member_dispid = [](Word, const char16_t *name, int32_t *dispid) {
        *dispid = 42;
        return std::u16string(name) == u"Add" ? 1 : 0;
    };
    Word index = gui_ole_client_from_staging(0, 1);
    harness_run({u"X←⎕NS''"});
    gui_bind_space_object(ns_space_of(harness_value(u"X")), gui_object_block(index));
    harness_run({u"⎕CS X"});
    Word *e = sym_lookup(u"Add", 3, ET_CHAR16, sym_insert, 0);
    ASSERT_EQ(sym_bind_external(0, &e, SBE_EVENT_NAMES), NC_FUNCTION);
    EXPECT_EQ(utf8(member_kind_text(e)), "External Method");
    Word handle = ws_ptr(e[SYM_VALUE])[6];
    ASSERT_TRUE(tlib_is(handle, TLIB_HANDLE));
    Word table = tlib_slot(handle, LK_METHOD);
    MemberInfo *info = tlib_member_info(table, (Word)tlib_handle_indices(handle)[LK_METHOD]);
    EXPECT_EQ(info->dispid, 42);
    EXPECT_TRUE(info->flags & MF_GENERATED);
    EXPECT_TRUE(tlib_is_interface(tlib_object_interface_of(index))) << "the object keeps the interface";
    Word *other = sym_lookup(u"Other", 5, ET_CHAR16, sym_insert, 0);
    EXPECT_EQ(sym_bind_external(0, &other, SBE_EVENT_NAMES), 0);
    drop_external_bindings();
    harness_run({u"⎕CS #"});
    member_learn_hooks = saved;
    gui_space_unbind_object(ns_space_of(harness_value(u"X")));
    harness_run({u"⎕EX'X'"});
    guitest_objects_end();
}

TEST_F(Tlib, LookupByStrictness) {
    Word i = iface(u"IThings");
    add(i, MK_GET, u"Item", {{VT_I4, PARAMFLAG_FIN}});
    add(i, MK_GET, u"Count", {{VT_BYREF | VT_I4, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}});
    add(i, MK_PUT, u"Value", {{VT_I4, PARAMFLAG_FIN}, {VT_I4, PARAMFLAG_FIN}});
    i = tlib_slot(lib.value, TL_INTERFACES);
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int near = 0;
    EXPECT_EQ(tlib_lookup_property(i, u"Item", &lk, 1, 0, &near), 0);
    EXPECT_EQ(near, 1);
    EXPECT_EQ(tlib_lookup_property(i, u"item", &lk, 0, 1, &near), LF_GET);
    EXPECT_EQ(tlib_lookup_property(i, u"item", &lk, 0, 0, &near), 0);
    EXPECT_EQ(near, 0);
    EXPECT_EQ(tlib_lookup_method(i, u"Item", &lk, 1, 0, &near), 2);
    EXPECT_EQ(tlib_lookup_property(i, u"Count", &lk, 1, 0, &near), LF_GET);
    EXPECT_EQ(tlib_lookup_arg_count(&lk), 0);
    EXPECT_EQ(tlib_lookup_method(i, u"Value", &lk, 1, 0, &near), 4);
    EXPECT_EQ(tlib_lookup_property(i, u"Value", &lk, 1, 0, &near), 0);
    EXPECT_EQ(tlib_lookup_property(0, u"Value", &lk, 1, 0, &near), 0);
    tlib_lookup_release(&lk);

    // Positions without a lookup: three properties and two gets before the first put.
    Word j = iface(u"IPlaces", 2);
    for (const char16_t *n : {u"A", u"B", u"C"}) add(j, MK_PROPERTY, n, {});
    for (const char16_t *n : {u"D", u"E"}) add(j, MK_GET, n, {});
    add(j, MK_PUT, u"F", {{VT_I4, PARAMFLAG_FIN}});
    j = tlib_slot(lib.value, TL_INTERFACES);
    EXPECT_EQ(tlib_lookup_property(j, u"F", nullptr, 0, 0, nullptr), 6);
    EXPECT_EQ(tlib_lookup_property(j, u"b", nullptr, 0, 1, nullptr), 2);
}

TEST_F(Tlib, DefaultAndHandles) {
    Word i = iface(u"IDefault");
    add(i, MK_GET, u"First", {}, VT_I4, 0);
    add(i, MK_GET, u"Second", {}, VT_I4, 0);
    add(i, MK_METHOD, u"Run", {}, VT_I4, 0);
    i = tlib_slot(lib.value, TL_INTERFACES);
    LocalRoot h;
    roots_link(&h);
    MemberLookup lk;
    tlib_lookup_init(&lk);
    EXPECT_EQ(tlib_lookup_default(i, &lk), LF_GET | LF_DEFAULT_METHOD);
    EXPECT_EQ(lk.index[LK_GET], 1);
    Word en = enumeration(u"Colors", {{u"Red", u"", 1}});
    lk.slot[LK_CONSTANT].value = ws_counted(en);
    lk.index[LK_CONSTANT] = 0;
    h.value = tlib_handle_pack(&lk);
    Word gets = lk.slot[LK_GET].value;
    tlib_lookup_release(&lk);
    // The handle keeps the tables after the lookup is released.
    Word held = tlib_slot(tlib_slot(lib.value, TL_INTERFACES), IF_GETS);
    EXPECT_EQ(held, gets);
    EXPECT_GE(ws_ptr(gets)[1], 2);
    MemberLookup back;
    tlib_lookup_init(&back);
    tlib_handle_unpack(h.value, &back);
    EXPECT_EQ(back.slot[LK_GET].value, gets);
    EXPECT_EQ(back.index[LK_GET], 1);
    EXPECT_EQ(back.slot[LK_METHOD].value, tlib_slot(tlib_slot(lib.value, TL_INTERFACES), IF_METHODS));
    EXPECT_EQ(back.slot[LK_CONSTANT].value, en);
    EXPECT_EQ(back.slot[LK_ENUM].value, en);
    tlib_lookup_release(&back);
    roots_unlink(&h);
    slot_release(&h.value);
}

TEST_F(Tlib, ConstantsAndEnumerations) {
    EXPECT_EQ(tlib_type_list(lib.value), 0);
    Word before = reg_ctx.scratch;
    Word en = enumeration(u"Colors", {{u"Green", u"Grass", 2}, {u"Red", u"", 1}, {u"Blue", u"RED", 4}});
    EXPECT_EQ(reg_ctx.scratch, before);
    MemberLookup lk;
    tlib_lookup_init(&lk);
    EXPECT_EQ(tlib_find_constant(lib.value, u"Grass", &lk), 1);
    EXPECT_EQ(lk.index[LK_CONSTANT], 0);
    EXPECT_EQ(tlib_find_constant(lib.value, u"Nope", &lk), 0);
    // Deep: a constant of a referenced library.
    LocalRoot other;
    roots_link(&other, tlib_new_library());
    enumeration(u"Sizes", {{u"Big", u"", 9}}, &other.value, 101);
    tlib_add_link(&tlib_slot(lib.value, TL_LINKS), other.value);
    EXPECT_EQ(tlib_find_constant(lib.value, u"Big", &lk), 0);
    EXPECT_EQ(tlib_find_constant_deep(lib.value, u"Big", &lk), 1);
    EXPECT_EQ(tlib_find_enumeration_deep(lib.value, u"Sizes", &lk), 1);
    tlib_lookup_release(&lk);
    // Values by text: Red's name comes before Blue's help string "RED"; Green's help string counts.
    en = tlib_find_node(tlib_slot(lib.value, TL_ENUMS), u"Colors");
    LocalRoot v;
    roots_link(&v, ws_word(pk_vector_from_wstr(u"RED")));
    int32_t vt = 0;
    EXPECT_EQ(tlib_enum_value(v.value, en, &v.value, &vt), 1);
    EXPECT_EQ(vt, VT_I4);
    EXPECT_EQ(pk_item_as_int(ws_ptr(v.value), 0, -1), 1);
    slot_release(&v.value);
    v.value = ws_word(pk_vector_from_wstr(u"gRASS"));
    EXPECT_EQ(tlib_enum_value(v.value, en, &v.value, &vt), 1);
    EXPECT_EQ(pk_item_as_int(ws_ptr(v.value), 0, -1), 2);
    slot_release(&v.value);
    v.value = ws_word(pk_vector_from_wstr(u""));
    EXPECT_EQ(tlib_enum_value(v.value, en, &v.value, &vt), 1);  // Red's empty help string
    EXPECT_EQ(pk_item_as_int(ws_ptr(v.value), 0, -1), 1);
    slot_release(&v.value);
    v.value = ws_word(pk_vector_from_wstr(u"NoSuch"));
    EXPECT_EQ(tlib_enum_value(v.value, en, &v.value, &vt), 0);
    roots_unlink(&v);
    slot_release(&v.value);
    // Rows and the type list.
    EXPECT_EQ(tlib_enum_rows(lib.value, u"col", 3), 1);
    Word rows = Rslt();
    ASSERT_EQ(ws_array_count(ws_ptr(rows)), 3);
    Word second = ws_array_data(ws_ptr(rows))[1];
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(second))[0])), "Red");
    EXPECT_EQ(tlib_enum_rows(lib.value, u"Siz", 3), 1);  // through the reference list
    enumeration(u"Later", {}, nullptr, 102);
    EXPECT_EQ(tlib_type_list(lib.value), 2);
    Word list = reg_ctx.scratch;
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(list))[0])), "Colors");
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(list))[1])), "Later");
    roots_unlink(&other);
    slot_release(&other.value);
}

TEST_F(Tlib, TypeNamesSignaturesAndUsage) {
    Word en = enumeration(u"Colors", {{u"Red", u"", 1}});
    LocalRoot t;
    roots_link(&t, tlib_new_type_record(4));
    tlib_entry(t.value, 0)->code = VT_BYREF | VT_USERDEFINED;
    tlib_slot(t.value, 0) = ws_counted(en);
    tlib_entry(t.value, 1)->code = VT_USERDEFINED;
    Word cc = tlib_new_coclass(&lib.value, guid_n(7));
    tlib_set_name(&tlib_slot(cc, CC_NAME), u"Widget");
    tlib_entry(t.value, 2)->code = TC_COCLASS;
    tlib_slot(t.value, 2) = ws_counted(tlib_slot(lib.value, TL_COCLASSES));
    tlib_entry(t.value, 3)->code = VT_ARRAY | VT_BSTR;
    const char *expect[] = {"VT_PTR to Colors", "VT_UNSUPPORTED", "Widget", "VT_ARRAY of VT_BSTR"};
    for (Word e = 0; e < 4; e++) EXPECT_EQ(utf8(tlib_type_name(t.value, e)), expect[e]);
    EXPECT_EQ(utf8(tlib_type_name(0, 0)), "");
    roots_unlink(&t);
    slot_release(&t.value);

    Word i = iface(u"ISig");
    add(i, MK_METHOD, u"Go", {{VT_I4, PARAMFLAG_FIN}, {VT_BSTR, PARAMFLAG_FIN | PARAMFLAG_FOPT}}, VT_R8, 5, 1);
    i = tlib_slot(lib.value, TL_INTERFACES);
    Word methods = tlib_slot(i, IF_METHODS);
    ASSERT_EQ(tlib_signature(i, methods, 0, 1), 1);
    Word s = Rslt();
    ASSERT_EQ(ws_array_count(ws_ptr(s)), 4);
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(s))[0])), "VT_R8");
    Word p2 = ws_array_data(ws_ptr(s))[3];
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(p2))[0])), "[pb]");
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(p2))[1])), "VT_BSTR");
    ASSERT_EQ(tlib_signature(i, methods, 0, 0), 1);
    s = Rslt();
    ASSERT_EQ(ws_array_count(ws_ptr(s)), 3);
    Word pair = ws_array_data(ws_ptr(s))[0];
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(pair))[1])), "VT_R8");
    EXPECT_EQ(tlib_signature(i, 0, 0, 0), 0);

    // Usage bits of a handle's forms.
    add(i, MK_GET, u"Obj", {{VT_I4, PARAMFLAG_FIN}}, VT_DISPATCH, 6);
    add(i, MK_PUT, u"Two", {{VT_I4, PARAMFLAG_FIN}, {VT_I4, PARAMFLAG_FIN}}, VT_VOID, 7);
    i = tlib_slot(lib.value, TL_INTERFACES);
    struct {
        const char16_t *name;
        bool method;
        uint32_t bits;
    } cases[] = {{u"Obj", false, 0x60 + 0x18 + 4}, {u"Two", true, 0x1C + 4}, {u"Go", true, 0x20 + 4}};
    for (auto &c : cases) {
        MemberLookup lk;
        tlib_lookup_init(&lk);
        c.method ? tlib_lookup_method(i, c.name, &lk, 0, 0, nullptr) : tlib_lookup_property(i, c.name, &lk, 0, 0, nullptr);
        LocalRoot h;
        roots_link(&h, tlib_handle_pack(&lk));
        EXPECT_EQ(tlib_usage_bits(h.value), c.bits) << utf8(c.name);
        roots_unlink(&h);
        slot_release(&h.value);
        tlib_lookup_release(&lk);
    }
}

TEST_F(Tlib, GeneratedTypesAndDefinitions) {
    Word g = tlib_generated_library();
    EXPECT_EQ(tlib_generated_library(), g);
    EXPECT_EQ(utf8(text16(tlib_slot(g, TL_NAME))), "Unknown Types");
    LocalRoot holder, name;
    roots_link(&holder);
    roots_link(&name, ws_word(pk_vector_from_wstr(u"Speed")));
    tlib_add_generated_property(0, nullptr, &holder.value, name.value, 12);
    slot_release(&name.value);
    name.value = ws_word(pk_vector_from_wstr(u"Size"));
    tlib_add_generated_property(0, nullptr, &holder.value, name.value, 13);
    g = tlib_generated_library();
    ASSERT_EQ(tlib_slot(g, TL_INTERFACES), holder.value);
    EXPECT_EQ(tlib_next(holder.value), 0);
    EXPECT_EQ(utf8(text16(tlib_slot(holder.value, IF_NAME))), "Automatically Generated Types");
    Word methods = tlib_slot(holder.value, IF_METHODS);
    ASSERT_EQ(tlib_members(methods), 2);
    for (Word k = 0; k < 2; k++) {
        EXPECT_EQ(tlib_member_info(methods, k)->flags & MF_GENERATED, MF_GENERATED);
        EXPECT_EQ(tlib_member_slot(methods, k, MS_PARAMS), 0);
        EXPECT_EQ(tlib_entry(tlib_member_slot(methods, k, MS_RESULT), 0)->code, VT_VARIANT);
    }
    EXPECT_EQ(tlib_member_info(methods, 1)->dispid, 13);
    EXPECT_EQ(utf8(text16(tlib_member_slot(methods, 1, MS_NAMES))), "Size");

    // Definitions.
    Word i = tlib_add_iid_interface(&lib.value, guid_n(9));
    EXPECT_EQ(utf8(text16(tlib_slot(i, IF_NAME))), "{7B3D0E11-2C4A-4F61-8A90-000000000009}");
    add(i, MK_PUT, u"Level", {{VT_I4, PARAMFLAG_FIN}});
    add(i, MK_METHOD, u"Act", {}, VT_I4, 3);
    i = tlib_slot(lib.value, TL_INTERFACES);
    tlib_member_info(tlib_slot(i, IF_METHODS), 0)->function_index = 17;
    ParamDefinition p{u"how", VT_BSTR, 0};
    MemberDefinition put{40, u"level", nullptr, 0, 5, &p, 1};
    LocalRoot node;
    roots_link(&node, ws_counted(i));
    tlib_define_member(&node.value, &put, MK_PUT);
    Word puts = tlib_slot(node.value, IF_PUTS);
    ASSERT_EQ(tlib_members(puts), 1);
    EXPECT_EQ(utf8(text16(tlib_member_slot(puts, 0, MS_NAMES))), "level");
    EXPECT_EQ(tlib_entry(tlib_member_slot(puts, 0, MS_PARAMS), 0)->code, VT_BSTR);
    EXPECT_EQ(tlib_member_slot(puts, 0, MS_RESULT), 0);
    EXPECT_EQ(tlib_member_info(puts, 0)->function_index, 5);
    ParamDefinition r{nullptr, VT_R8, 0};
    MemberDefinition act{3, u"Act", &r, 0, -1, nullptr, 0};
    tlib_member_info(tlib_slot(node.value, IF_METHODS), 0)->flags |= MF_GENERATED;
    tlib_define_member(&node.value, &act, MK_METHOD);
    Word m = tlib_slot(node.value, IF_METHODS);
    ASSERT_EQ(tlib_members(m), 1);
    EXPECT_EQ(tlib_member_info(m, 0)->function_index, 17);
    EXPECT_EQ(tlib_member_info(m, 0)->flags & MF_GENERATED, 0);
    EXPECT_EQ(tlib_entry(tlib_member_slot(m, 0, MS_RESULT), 0)->code, VT_R8);
    MemberDefinition fresh{4, u"Other", nullptr, 0, -1, nullptr, 0};
    tlib_define_member(&node.value, &fresh, MK_METHOD);
    EXPECT_EQ(tlib_members(tlib_slot(node.value, IF_METHODS)), 2);
    AplErr e = apl_catch([&] { tlib_define_member(&node.value, &fresh, 3); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(tlib_members(tlib_slot(node.value, IF_METHODS)), 2);
    roots_pop_to(&holder);
}

TEST_F(Tlib, UnloadingFollowsLinks) {
    // lib refers to second, held by nothing else: both go; a third's reference keeps it.
    for (bool third : {false, true}) {
        LocalRoot a, b, c;
        roots_link(&a, tlib_new_library());
        roots_link(&b, tlib_new_library());
        roots_link(&c, third ? tlib_new_library() : 0);
        tlib_lib_raw(b.value)->libid = guid_n(50);
        tlib_link_library(ws_counted(b.value));
        tlib_link_library(ws_counted(a.value));
        if (third) tlib_link_library(ws_counted(c.value));
        tlib_add_link(&tlib_slot(a.value, TL_LINKS), b.value);
        if (third) tlib_add_link(&tlib_slot(c.value, TL_LINKS), b.value);
        slot_release(&b.value);  // held by the list and the links alone
        slot_release(&c.value);
        // A type of a's interface that names the interface itself: a cycle.
        Word i = tlib_new_interface(&a.value, guid_n(51));
        LocalRoot t;
        roots_link(&t, tlib_new_member_table(1));
        Word res = tlib_new_type_record(1);
        tlib_member_slot(t.value, 0, MS_RESULT) = res;
        tlib_slot(res, 0) = ws_counted(tlib_slot(a.value, TL_INTERFACES));
        i = tlib_slot(a.value, TL_INTERFACES);
        tlib_slot(i, IF_METHODS) = t.value;
        roots_unlink(&t);
        tlib_unload(a.value);
        EXPECT_EQ(tlib_find_by_libid(guid_n(50)) != 0, third);
        for (Word l = tlib_library_list(); l; l = tlib_next(l))
            for (Word k = tlib_slot(l, TL_LINKS); k; k = tlib_next(k)) EXPECT_NE(tlib_slot(k, 0), a.value);
        EXPECT_EQ(ws_ptr(a.value)[1], 1);  // our root alone: the cycle was broken
        roots_pop_to(&a);
        while (tlib_library_list()) tlib_unload(tlib_library_list());
    }
}

// The reader over tlbtest.tlb.
struct TlibRead : Tlib {
    ComObject *tl = nullptr;
    std::vector<std::u16string> phases;
    static TlibRead *self;
    static void status(const char16_t *t) { self->phases.push_back(t); }
    void SetUp() override {
        Tlib::SetUp();
        self = this;
        tlib_read_hooks.status = status;
        ASSERT_EQ(LoadTypeLib(typelibtest_wide(TLBTEST_TLB).c_str(), &tl), COM_S_OK);
    }
    void TearDown() override {
        Tlib::TearDown();
        tlib_read_hooks.status = status_hint_set;
        if (tl) com_release(tl);
    }
    Word read(int32_t flags) {
        TLIBATTR *attr = nullptr;
        EXPECT_EQ(com_call<HResult>(tl, TLS_GETLIBATTR, &attr), COM_S_OK);
        Word l = tlib_read_library(tl, attr, flags);
        com_call<void>(tl, TLS_RELEASETLIBATTR, attr);
        return l;
    }
};
TlibRead *TlibRead::self = nullptr;

TEST_F(TlibRead, WholeLibrary) {
    Word l = read(0);
    ASSERT_NE(l, 0);
    std::vector<std::string> want = {"Reading Enums", "Reading CoClasses", "Reading Interfaces", "Reading Contents",
                                     "Reading Interfaces", ""};
    std::vector<std::string> got;
    for (auto &p : phases)
        if (p.rfind(u"Reading Enums", 0) == 0 || p == u"Reading CoClasses" || p == u"Reading Contents" ||
            (p == u"Reading Interfaces"))
            got.push_back(utf8(p));
    EXPECT_EQ(got.size(), 5u);
    EXPECT_EQ(utf8(phases.back()), "");
    Word en = tlib_find_node(tlib_slot(l, TL_ENUMS), u"TestColour");
    ASSERT_NE(en, 0);
    Word rows = tlib_slot(en, EN_CONSTANTS);
    ASSERT_EQ(ws_ptr(rows)[3], 3);
    Word blue = ws_array_data(ws_ptr(rows))[2 * 3 + 2];
    EXPECT_EQ(pk_item_as_int(ws_ptr(blue), 0, 0), -4);
    Word d = tlib_find_node(tlib_slot(l, TL_INTERFACES), u"DTest");
    ASSERT_NE(d, 0);
    MemberLookup lk;
    tlib_lookup_init(&lk);
    EXPECT_EQ(tlib_lookup_property(d, u"Count", &lk, 1, 0, nullptr), LF_PROPERTY);
    // Fill(count [in, out], text [out], locale [lcid]): two parameters.
    ASSERT_EQ(tlib_lookup_method(d, u"Fill", &lk, 0, 0, nullptr), LF_METHOD);
    Word t = lk.slot[LK_METHOD].value;
    Word i = (Word)lk.index[LK_METHOD];
    EXPECT_EQ(tlib_entries(tlib_member_slot(t, i, MS_PARAMS)), 2);
    // Many is a vararg method: 2 + 32 parameters, the optional ones from the second.
    ASSERT_EQ(tlib_lookup_method(d, u"Many", &lk, 0, 0, nullptr), LF_METHOD);
    t = lk.slot[LK_METHOD].value;
    i = (Word)lk.index[LK_METHOD];
    Word params = tlib_member_slot(t, i, MS_PARAMS);
    EXPECT_EQ(tlib_entries(params), 34);
    EXPECT_EQ(tlib_member_info(t, i)->optional, 33);
    EXPECT_EQ(tlib_entry(params, 1)->code, VT_VARIANT);
    EXPECT_EQ(tlib_entry(params, 2)->flags & TE_VARARG, TE_VARARG);
    // Lookup carries the property-get custom data; Secret is restricted.
    EXPECT_EQ(tlib_lookup_property(d, u"Lookup", &lk, 0, 0, nullptr), LF_GET);
    EXPECT_EQ(tlib_member_info(lk.slot[LK_GET].value, lk.index[LK_GET])->flags & MF_CUSTOM_INVKIND, MF_CUSTOM_INVKIND);
    Word lp = tlib_member_slot(lk.slot[LK_GET].value, lk.index[LK_GET], MS_PARAMS);
    EXPECT_EQ(tlib_entry(lp, 0)->code, VT_USERDEFINED);
    EXPECT_EQ(tlib_slot(lp, 0), en);
    EXPECT_EQ(tlib_lookup_method(d, u"Secret", &lk, 0, 0, nullptr), 0);
    EXPECT_EQ(tlib_lookup_method(d, u"Size", &lk, 0, 0, nullptr), 2 | 4);
    tlib_lookup_release(&lk);
    // The coclass's links and the event interface.
    Word cc = tlib_find_node(tlib_slot(l, TL_COCLASSES), u"TestControl");
    ASSERT_NE(cc, 0);
    ASSERT_NE(tlib_slot(cc, CC_EVENTS), 0);
    EXPECT_EQ(utf8(text16(tlib_slot(tlib_slot(tlib_slot(cc, CC_EVENTS), 0), IF_NAME))), "DTestEvents");
    EXPECT_EQ(tlib_find_interface(l, *tlib_node_guid(cc), 0, 0), d);
    // A description through the interface's type information.
    MemberDescription desc = {};
    desc.request = MD_HELP | MD_NAME | MD_TYPE | MD_INTERFACE;
    EXPECT_EQ(tlib_describe_by_name(l, u"Add", &desc), 1);
    EXPECT_EQ(utf8(desc.help), "Adds");
    EXPECT_EQ(utf8(desc.type_name), "VT_R8");
    EXPECT_EQ(utf8(desc.interface_name), "DTest");
    EXPECT_EQ(desc.help_context, 41u);
    tlib_description_free(&desc);
    // Through a handle: the method form first; a handle of a get asked for a method gives nothing.
    tlib_lookup_init(&lk);
    ASSERT_EQ(tlib_lookup_method(d, u"Add", &lk, 0, 0, nullptr), LF_METHOD);
    LocalRoot h;
    roots_link(&h);
    h.value = tlib_handle_pack(&lk);
    roots_unlink(&h);
    tlib_lookup_release(&lk);
    roots_link(&h, h.value);
    desc = {};
    desc.request = MD_HELP | MD_NAME | MD_TYPE | MD_INTERFACE | MD_METHOD | MD_PROPERTY;
    EXPECT_EQ(tlib_describe_handle(d, h.value, &desc), 1);
    EXPECT_EQ(utf8(desc.name), "Add");
    EXPECT_EQ(utf8(desc.help), "Adds");
    EXPECT_EQ(utf8(desc.help_file), "tlbtest.hlp");
    EXPECT_EQ(desc.type_code, VT_R8);
    tlib_description_free(&desc);
    desc = {};
    desc.request = MD_NAME | MD_GET;
    EXPECT_EQ(tlib_describe_handle(d, h.value, &desc), 0);
    EXPECT_EQ(tlib_describe_handle(0, h.value, &desc), 0);
    roots_unlink(&h);
    slot_release(&h.value);
}

TEST_F(TlibRead, NamesOnlyAndInterrupt) {
    Word l = read(TLR_NAMES_ONLY);
    ASSERT_NE(l, 0);
    EXPECT_EQ(tlib_slot(l, TL_INTERFACES), 0);
    EXPECT_EQ(tlib_slot(l, TL_ENUMS), 0);
    Word d = tlib_find_interface(l, typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A325}"), 1, TLR_NAMES_ONLY);
    ASSERT_NE(d, 0);
    EXPECT_EQ(utf8(text16(tlib_slot(d, IF_NAME))), "DTest");
    EXPECT_EQ(tlib_slot(d, IF_METHODS), 0);
    tlib_unload(l);
    EXPECT_EQ(tlib_library_list(), 0);
}


// Parameters of every kind of type the reader resolves, and a function with an optional and a
// locale parameter (tlbread.tlb).
TEST_F(TlibRead, TypeCodesAndParameters) {
    com_release(tl);
    tl = nullptr;
    ASSERT_EQ(LoadTypeLib(typelibtest_wide(TLBREAD_TLB).c_str(), &tl), COM_S_OK);
    Word l = read(TLR_QUIET);
    ASSERT_NE(l, 0);
    EXPECT_TRUE(phases.empty()) << "quiet";
    Word d = tlib_find_node(tlib_slot(l, TL_INTERFACES), u"DRead");
    ASSERT_NE(d, 0);
    // Lookups by strictness: a get Item of one [in] parameter, a get Count of one [out, retval],
    // a put Value of two parameters.
    struct {
        const char16_t *name;
        bool method;
        int strict, forms, near;
    } looks[] = {{u"Item", false, 1, 0, 1}, {u"Item", false, 0, LF_GET, 1}, {u"Item", true, 1, 2, 1},
                 {u"Count", false, 1, LF_GET, 1}, {u"Value", true, 1, 4, 1}, {u"Value", false, 1, 0, 1},
                 {u"Nothing", false, 0, 0, 0}};
    for (const auto &c : looks) {
        MemberLookup lk;
        tlib_lookup_init(&lk);
        int near = -1;
        int forms = c.method ? tlib_lookup_method(d, c.name, &lk, c.strict, 0, &near)
                             : tlib_lookup_property(d, c.name, &lk, c.strict, 0, &near);
        EXPECT_EQ(forms, c.forms) << utf8(c.name) << c.method << c.strict;
        EXPECT_EQ(near, c.near) << utf8(c.name);
        tlib_lookup_release(&lk);
    }
    Word methods = tlib_slot(d, IF_METHODS);
    ASSERT_EQ(tlib_members(methods), 2);
    Word paint = 0, f = 0;
    for (Word i = 0; i < 2; i++) (text16(tlib_member_slot(methods, i, MS_NAMES)) == u"Paint" ? paint : f) = i;
    Word p = tlib_member_slot(methods, paint, MS_PARAMS);
    ASSERT_EQ(tlib_entries(p), 4);
    struct {
        int16_t code;
        bool node;
    } want[] = {{TC_COLOR, false}, {0x401D, true}, {TC_FONT, false}, {0x4105, false}};
    for (Word e = 0; e < 4; e++) {
        EXPECT_EQ(tlib_entry(p, e)->code, want[e].code) << e;
        EXPECT_EQ(tlib_slot(p, e) != 0, want[e].node) << e;
    }
    EXPECT_EQ(tlib_slot(p, 1), tlib_find_node(tlib_slot(l, TL_ENUMS), u"Colors"));
    // f(a [in], b [in, optional], c [lcid]): two parameters, names f a b, one optional.
    Word fp = tlib_member_slot(methods, f, MS_PARAMS);
    EXPECT_EQ(tlib_entries(fp), 2);
    Word names = tlib_member_slot(methods, f, MS_NAMES);
    std::vector<char32_t> all(ws_array_count(ws_ptr(names)) + 1);
    int64_t n = pk_chars_to_str32(ws_ptr(names), all.data(), (int64_t)all.size() - 1);
    EXPECT_EQ(std::u32string(all.data(), (size_t)n), std::u32string(U"f\0a\0b\0", 6));
    EXPECT_EQ(tlib_member_info(methods, f)->optional, 1);
    // The coclass Mixed implements IPlain (vtable only), then DRead: its CLSID finds DRead.
    EXPECT_EQ(tlib_find_interface(l, typelibtest_guid(u"{7B3D0E11-2C4A-4F61-8A90-0000000000A5}"), 0, 0), d);
}

// Two libraries written here: Second's Painter.Paint takes First's enumeration Shades, whose
// constants are of four types. Reading Second reads First too and links to it; the OLE
// Automation and generated-types libraries come first.
TEST_F(TlibRead, ConstantsAndAReferencedLibrary) {
    std::string dir = test_temp_dir("tlib_test_");
    auto file = [&](const char *name) { return typelibtest_wide(dir + "/" + name); };
    // A new library of the file, GUID and name, and a new type of it.
    auto library = [&](const char *name, const ComGuid &g, const char16_t *title) {
        ComObject *made = nullptr;
        EXPECT_EQ(CreateTypeLib2(SYS_WIN32, file(name).c_str(), &made), COM_S_OK);
        com_call<HResult>(made, CTL_SETGUID, &g);
        com_call<HResult>(made, CTL_SETNAME, title);
        return made;
    };
    auto type = [](ComObject *in, const char16_t *name, TYPEKIND kind, const ComGuid &g) {
        ComObject *cti = nullptr;
        EXPECT_EQ(com_call<HResult>(in, CTL_CREATETYPEINFO, name, kind, &cti), COM_S_OK);
        com_call<HResult>(cti, CTI_SETGUID, &g);
        return cti;
    };
    ComGuid ga = guid_n(0x340), gs = guid_n(0x341), gb = guid_n(0x342);
    ComObject *a = library("first.tlb", ga, u"First");
    ComObject *shades = type(a, u"Shades", TKIND_ENUM, gs);
    VARIANT values[4];
    for (VARIANT &x : values) VariantInit(&x);
    values[0].vt = VT_UI2, values[0].uiVal = 65535;
    values[1].vt = VT_I1, values[1].cVal = -1;
    values[2].vt = VT_I4, values[2].lVal = -100000;
    values[3].vt = VT_BSTR, values[3].bstrVal = SysAllocString(u"Shade text");
    const char16_t *cnames[] = {u"Widest", u"MinusOne", u"Lots", u"Text"};
    typelibtest_add_constants(shades, values, cnames, 4);
    VariantClear(&values[3]);
    ASSERT_EQ(com_call<HResult>(shades, CTI_LAYOUT), COM_S_OK);
    com_release(shades);
    ASSERT_EQ(com_call<HResult>(a, CTL_SAVEALLCHANGES), COM_S_OK);
    com_release(a);
    ComObject *first = nullptr, *shade_type = nullptr;
    ASSERT_EQ(LoadTypeLib(file("first.tlb").c_str(), &first), COM_S_OK);
    ASSERT_EQ(typelib_type_info_of_guid(first, gs, &shade_type), COM_S_OK);
    ComObject *b = library("second.tlb", gb, u"Second");
    ComObject *user = type(b, u"Painter", TKIND_DISPATCH, guid_n(0x343));
    HREFTYPE href = 0;
    ASSERT_EQ(com_call<HResult>(user, CTI_ADDREFTYPEINFO, shade_type, &href), COM_S_OK);
    typelibtest_add_typed_func(user, 0, 1, {u"Paint", u"shade"}, {VT_USERDEFINED}, VT_VOID, INVOKE_FUNC, href);
    ASSERT_EQ(com_call<HResult>(user, CTI_LAYOUT), COM_S_OK);
    com_release(user);
    ASSERT_EQ(com_call<HResult>(b, CTL_SAVEALLCHANGES), COM_S_OK);
    com_release(b);
    com_release(shade_type);
    com_release(first);

    com_release(tl);
    tl = nullptr;
    ASSERT_EQ(LoadTypeLib(file("second.tlb").c_str(), &tl), COM_S_OK);
    Word second = tlib_library_for(nullptr, tl, TLR_QUIET);
    ASSERT_NE(second, 0);
    std::vector<Word> list;
    for (Word l = tlib_library_list(); l; l = tlib_next(l)) list.push_back(l);
    ASSERT_EQ(list.size(), 4u);
    Word firstlib = tlib_find_by_libid(ga);
    EXPECT_EQ(list[0], second);
    EXPECT_EQ(list[1], firstlib);
    EXPECT_EQ(list[2], tlib_generated_library());
    EXPECT_TRUE(com_guid_equal(tlib_lib_raw(list[3])->libid, typelibtest_guid(u"{00020430-0000-0000-C000-000000000046}")));
    ASSERT_NE(tlib_slot(second, TL_LINKS), 0);
    EXPECT_EQ(tlib_slot(tlib_slot(second, TL_LINKS), 0), firstlib);
    EXPECT_EQ(tlib_library_for(nullptr, tl, TLR_QUIET), second) << "read once";
    // The parameter names First's enumeration; its constants by their types.
    Word painter = tlib_find_node(tlib_slot(second, TL_INTERFACES), u"Painter");
    ASSERT_NE(painter, 0);
    Word p = tlib_member_slot(tlib_slot(painter, IF_METHODS), 0, MS_PARAMS);
    Word en = tlib_find_node(tlib_slot(firstlib, TL_ENUMS), u"Shades");
    EXPECT_EQ(tlib_slot(p, 0), en);
    Word rows = tlib_slot(en, EN_CONSTANTS);
    auto value = [&](Word r) { return ws_ptr(ws_array_data(ws_ptr(rows))[r * 3 + 2]); };
    EXPECT_EQ(pk_item_as_int(value(0), 0, 0), 65535);
    EXPECT_EQ(pk_item_as_int(value(1), 0, 0), -1);
    EXPECT_EQ(pk_item_as_int(value(2), 0, 0), -100000);
    EXPECT_EQ(ws_array_count(value(3)), 0);
    EXPECT_EQ(ws_rank(value(3)), 1);
    EXPECT_EQ(tlib_enum_raw(en)->value_type, VT_BSTR);
    // Unloading Second takes First with it, held by nothing else.
    tlib_unload(second);
    EXPECT_EQ(tlib_find_by_libid(ga), 0);
    EXPECT_NE(tlib_generated_library(), 0);
}

TEST_F(TlibRead, BusyCursorAndInterrupt) {
    static int depth, deepest, types;
    depth = deepest = types = 0;
    tlib_read_hooks.busy = [](int delta) {
        depth += delta;
        deepest = std::max(deepest, depth);
    };
    Word l = read(0);
    ASSERT_NE(l, 0);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(deepest, 1);
    tlib_unload(l);
    // The interrupt key pressed during the second "Reading Interfaces".
    tlib_read_hooks.before_type = [] {
        if (++types == 40) intr_weak = 1;
    };
    phases.clear();
    EXPECT_EQ(read(0), 0);
    intr_weak = 0;
    EXPECT_EQ(tlib_library_list(), 0) << "no trace of the library";
    tlib_read_hooks.before_type = [] {};
    tlib_read_hooks.busy = [](int) {};
    EXPECT_EQ(depth, 0);
}

TEST_F(TlibRead, EventInterfacesOnce) {
    ComObject *ev = nullptr;
    ASSERT_EQ(typelib_type_info_of_guid(tl, typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A327}"), &ev), COM_S_OK);
    Word l = tlib_read_event_typeinfo(ev);
    ASSERT_NE(l, 0);
    auto count = [&] {
        int n = 0;
        for (Word e = tlib_slot(l, TL_EVENTS); e; e = tlib_next(e)) n++;
        return n;
    };
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(tlib_read_event_typeinfo(ev), l);
    EXPECT_EQ(count(), 1);
    com_release(ev);
    Word node = tlib_slot(l, TL_EVENTS);
    ComObject *ti = tlib_node_typeinfo(node);
    EXPECT_NE(ti, nullptr);
    EXPECT_EQ(tlib_node_typeinfo(node), ti);
}

// An OLE client whose GUI block holds a library and interface made with the constructors.
struct TlibObjects : Tlib {
    Word client = 0;
    void SetUp() override {
        Tlib::SetUp();
        guitest_objects_begin();
        client = gui_ole_client_from_staging(0, 1);
        tlib_link_library(ws_counted(lib.value));
    }
    void TearDown() override {
        ocx_release_events(client);
        for (Word index : {client, extra}) {
            Word *b = index ? gui_object_block(index) : nullptr;
            if (!b) continue;
            word_slot_release(&b[14]);
            word_slot_release(&b[15]);
        }
        Tlib::TearDown();
        guitest_objects_end();
    }
    Word extra = 0;
    void hold(Word index, Word library, Word iface) {
        Word *b = gui_object_block(index);
        b[14] = ws_counted(library);
        b[15] = ws_counted(iface);
    }
    Word events(const char16_t *name, uint32_t n, std::vector<const char16_t *> methods) {
        tlib_new_event_interface(&lib.value, guid_n(n));
        tlib_set_name(&tlib_slot(tlib_slot(lib.value, TL_EVENTS), IF_NAME), name);
        int32_t id = 10;
        for (const char16_t *m : methods) add(tlib_slot(lib.value, TL_EVENTS), MK_METHOD, m, {}, VT_VOID, id++);
        return tlib_slot(lib.value, TL_EVENTS);
    }
    void connect(uint32_t n) { ocx_sink_entry(client, guid_n(n))->sink = com_new_prop_notify_sink((int32_t)client); }
};

TEST_F(TlibObjects, EventsAreNumberedOverTheEventInterfaces) {
    Word i = iface(u"IThings");
    add(i, MK_PROPERTY, u"Count", {});
    add(i, MK_METHOD, u"Run", {});
    events(u"DChanges", 20, {u"Changed", u"Done"});
    hold(client, lib.value, tlib_slot(lib.value, TL_INTERFACES));
    connect(20);
    // One event interface: Done is member 1, event 601.
    EXPECT_EQ(gui_member_hooks.tlib_event_number(client, u"done"), 1);
    EXPECT_EQ(std::u16string(qdq_event_name(client, 601)), u"Done");
    char16_t name[256];
    gui_member_hooks.tlib_event_name(client, 0, name, 256);
    EXPECT_EQ(std::u16string(name), u"Changed");
    EXPECT_EQ(gui_member_hooks.member_search(client, u"run", false), 0);  // methods are no properties
    EXPECT_EQ(gui_member_hooks.member_search(client, u"count", false), 1);
    // A second, unconnected interface of three methods ahead of it in the list.
    events(u"DFirst", 21, {u"A", u"B", u"C"});
    int32_t number = -1;
    Word found = 0;
    EXPECT_EQ(tlib_event_by_name(lib.value, client, u"Changed", &number, &found, 0), 1);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(found, tlib_next(tlib_slot(lib.value, TL_EVENTS)));
    EXPECT_EQ(tlib_event_by_name(lib.value, client, u"A", &number, nullptr, 0), 0);
    EXPECT_EQ(tlib_event_by_name(lib.value, client, u"done", &number, nullptr, 0), 0);
    static const ComGuid none = {};
    EXPECT_EQ(tlib_event_by_dispid(lib.value, client, none, 10, &number), 1);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(tlib_event_by_dispid(lib.value, client, guid_n(21), 11, &number), 1);
    EXPECT_EQ(number, 1);
    MemberDescription d = {};
    d.request = MD_NAME | MD_HELP | MD_TYPE | MD_INTERFACE;
    EXPECT_EQ(tlib_describe_event(lib.value, 3, &d), VT_VOID);
    EXPECT_EQ(utf8(d.name), "Changed");
    EXPECT_EQ(d.help, nullptr);
    EXPECT_EQ(utf8(d.interface_name), "DChanges");
    tlib_description_free(&d);
    // The lists of the object: methods, events of connected interfaces, properties.
    gui_method_list(client, 0);
    ASSERT_EQ(ws_array_count(ws_ptr(Rslt())), 1);
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(Rslt()))[0])), "Run");
    gui_event_list(client, 0);
    ASSERT_EQ(ws_array_count(ws_ptr(Rslt())), 2);
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(Rslt()))[1])), "Done");
    // PropList: "Type", the interface's properties, then the class's own, no name twice.
    gui_prop_list(client, 0);
    ASSERT_GT(ws_array_count(ws_ptr(Rslt())), 2);
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(Rslt()))[0])), "Type");
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(Rslt()))[1])), "Count");
    std::set<std::string> seen;
    for (Word i = 0; i < ws_array_count(ws_ptr(Rslt())); i++)
        EXPECT_TRUE(seen.insert(utf8(text16(ws_array_data(ws_ptr(Rslt()))[i]))).second);
    slot_release(&Rslt());
}

TEST_F(TlibObjects, TypeWordsAndEnumerationArguments) {
    Word en = enumeration(u"Colors", {{u"Red", u"", 1}, {u"Blue", u"", 4}});
    Word i = iface(u"IPaint");
    hold(client, lib.value, i);
    void *record = nullptr;
    EXPECT_EQ(vt_parse_type(client, u"Colors", &record), VT_USERDEFINED);
    EXPECT_EQ(record, ws_ptr(en));
    EXPECT_EQ(vt_parse_type(client, u"Nothing", &record), -1);
    EXPECT_EQ(vt_parse_type(client, u"VT_DISPATCH IPaint", &record), VT_DISPATCH);
    EXPECT_EQ(record, ws_ptr(i));
    // An argument for an enumeration parameter given by a constant's name.
    MemberCall *call = static_cast<MemberCall *>(calloc(1, sizeof(MemberCall)));
    call->params = param_node_new(u"colour", VT_USERDEFINED);
    param_node_hold_type(call->params, en);
    for (auto c : {std::pair{u"blue", 4}, std::pair{u"NoSuch", -1}}) {
        Held v(pk_vector_from_wstr(c.first));
        VARIANT out;
        VariantInit(&out);
        out.vt = VT_USERDEFINED;
        AplErr e = apl_catch([&] { apl_to_variant(v.slot(), &out, call->params, 0); });
        if (c.second < 0) {
            EXPECT_TRUE(e.raised);
            EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
            continue;
        }
        ASSERT_FALSE(e.raised);
        EXPECT_EQ(out.vt, VT_I4);
        EXPECT_EQ(out.lVal, c.second);
    }
    member_call_free(call);
    // TypeList through the getter's routine.
    EXPECT_EQ(tlib_type_list(tlib_object_library_of(client)), 1);
}

// The used blocks of an image's heap that are type-library records.
int typelib_blocks_in_image(const std::string &image) {
    const size_t at = WS_HEADER_BYTES + WS_REGFILE_BYTES;
    uint64_t bytes = 0;
    memcpy(&bytes, image.data() + 16, 8);
    EXPECT_LE(at + bytes, image.size());
    std::vector<Word> heap(bytes / 8);
    memcpy(heap.data(), image.data() + at, heap.size() * 8);
    int found = 0;
    for (size_t i = 0; i + 1 < heap.size();) {
        Word *p = &heap[i];
        Word n = p[0] < 0 ? -p[0] : p[0];
        if (n <= 0) break;
        if (p[0] < 0 && ws_kind(p) == BK_RECORD && is_typelib_object(p)) found++;
        i += (size_t)n;
    }
    return found;
}

// A saved workspace keeps no library: the image holds none of the records nor what only they
// held (an enumeration's constants), the object's slots for them are empty in it, and loaded
// again the list is empty. The workspace that was saved keeps its library.
TEST_F(TlibObjects, SavedWorkspacesKeepNoLibrary) {
    Word kept = iface(u"IKept");
    enumeration(u"Zebracolours", {{u"Quagga", u"striped", 7}});
    hold(client, lib.value, kept);
    // A save finds no local root: the list and the object hold the library.
    roots_unlink(&lib);
    slot_release(&lib.value);
    linked = false;
    EXPECT_EQ(gui_object_block(client)[15], kept);
    std::string path = test_temp_dir("tlib_test_") + "/w.qws";
    ASSERT_EQ(ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, 0), 0);
    // The live workspace is as it was (the save compacts it: blocks may have moved).
    ws_check(2);
    Word listed = tlib_library_list();
    ASSERT_NE(listed, 0);
    EXPECT_EQ(gui_object_block(client)[14], listed);
    EXPECT_EQ(gui_object_block(client)[15], tlib_slot(listed, TL_INTERFACES));
    EXPECT_EQ(utf8(text16(tlib_slot(listed, TL_NAME))), "Test Library");
    EXPECT_EQ(utf8(text16(tlib_slot(tlib_slot(listed, TL_INTERFACES), IF_NAME))), "IKept");
    Word en = tlib_slot(listed, TL_ENUMS);
    EXPECT_EQ(utf8(text16(ws_array_data(ws_ptr(tlib_slot(en, EN_CONSTANTS)))[1])), "striped");
    std::string image = read_file(path);
    EXPECT_EQ(typelib_blocks_in_image(image), 0);
    EXPECT_EQ(image.find("Zebracolours"), std::string::npos);
    EXPECT_EQ(image.find("Quagga"), std::string::npos);
    // A second save of the same workspace writes the same image.
    ASSERT_EQ(ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, WS_SAVE_OVERWRITE), 0);
    EXPECT_EQ(typelib_blocks_in_image(read_file(path)), 0);
    ASSERT_EQ(load_bytes(image), 0);
    EXPECT_EQ(tlib_library_list(), 0);
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        EXPECT_FALSE(p[0] < 0 && ws_kind(p) == BK_RECORD && is_typelib_object(p));
    ws_check(2);
    client = 0;  // gone with the heap it was in
}

// A value copied from another heap leaves its type-library records behind: the slot that
// held one arrives empty, the rest of the value whole.
TEST_F(Tlib, CopiesLeaveTheRecordsBehind) {
    ASSERT_TRUE(mem_area_alloc(HeapTable[HEAP_COPY], 1 << 20));
    ws_select_heap(HEAP_COPY);
    ws_reset_heap();
    Word library = tlib_new_library();
    tlib_set_name(&tlib_slot(library, TL_NAME), u"Elsewhere");
    Word *holder = frame_new(0x3E, 2, 2);
    holder[5] = ws_word(pk_vector_from_wstr(u"kept"));
    holder[6] = library;
    Word source = ws_word(holder);
    ws_select_heap(HEAP_WS);
    cy_walk_begin(0);
    Word copy = cy_copy_value(source);
    cy_walk_end(1);
    ASSERT_TRUE(ws_in_heap(ws_ptr(copy)));
    EXPECT_EQ(utf8(text16(ws_ptr(copy)[5])), "kept");
    EXPECT_EQ(ws_ptr(copy)[6], 0);
    ws_release(&copy);
    ws_select_heap(HEAP_COPY);
    ws_release(&source);
    ws_select_heap(HEAP_WS);
    cy_heap_forget(HEAP_COPY);
    ws_check(2);
}

TEST_F(TlibObjects, EventMembersMadeForAnObjectWithoutLibrary) {
    extra = gui_ole_client_from_staging(0, 1);
    FUNCDESC f = {};
    f.memid = 33;
    f.invkind = INVOKE_FUNC;
    f.elemdescFunc.tdesc.vt = VT_I4;
    tlib_add_event_member(extra, nullptr, 2, &f);
    Word *b = gui_object_block(extra);
    EXPECT_EQ(b[14], tlib_generated_library());
    ASSERT_TRUE(tlib_is(b[15], TLIB_INTERFACE));
    EXPECT_EQ(utf8(text16(tlib_slot(b[15], IF_NAME))), "Automatically Generated Types");
    Word m = tlib_slot(b[15], IF_METHODS);
    ASSERT_EQ(tlib_members(m), 1);
    EXPECT_EQ(tlib_member_info(m, 0)->dispid, 33);
    EXPECT_EQ(tlib_member_info(m, 0)->function_index, 2);
    f.invkind = INVOKE_PROPERTYGET;
    tlib_add_event_member(extra, nullptr, 3, &f);
    b = gui_object_block(extra);
    EXPECT_EQ(tlib_members(tlib_slot(b[15], IF_GETS)), 1);
    EXPECT_EQ(tlib_members(tlib_slot(b[15], IF_METHODS)), 1);
}


// ---- Loading and unloading whole libraries ----

// The registry of installed libraries in a settings store of the suite's own, holding the test
// partner's keys (testcalc.tlb registered as "Quorva test calculator" 1.0, locale 0).
struct TlibLoad : Tlib {
    static inline ConfigSandbox sandbox;
    static void SetUpTestSuite() {
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "tlibload", nullptr));
        ASSERT_EQ(comreg_write(COMTEST_SO, COMTEST_TLB), 0);
    }
    static void TearDownTestSuite() { config_sandbox_end(&sandbox); }
    const ComGuid calc = typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310}");
    void SetUp() override {
        Tlib::SetUp();
        guitest_objects_begin();
        unsetenv("QUORVA_NOPOPUPS");
    }
    void TearDown() override {
        unsetenv("QUORVA_NOPOPUPS");
        Tlib::TearDown();
        guitest_objects_end();
    }
    static void put(const std::u16string &path, const std::u16string &value) {
        ASSERT_EQ(comreg_put(path.c_str(), value.c_str()), 0);
    }
    // Loads the partner's library as the question's Yes does.
    Word load_calc() {
        qwt_answer(IDYES);
        EXPECT_EQ(tlib_load_prompt(0, u"Quorva test calculator", u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310}", u"1.0", u"0"), 1);
        return tlib_find_by_libid(calc);
    }
    struct Seen {
        std::vector<std::u16string> rows;
        int stop_after = 0;
    };
    static int record(RegistryKey *, RegistryKey *, RegistryKey *vk, const char16_t *libid, const char16_t *version,
                      int32_t locale, void *data) {
        Seen *s = static_cast<Seen *>(data);
        s->rows.push_back(std::u16string(libid) + u" " + version + u" " + typelibtest_wide(std::to_string(locale)) +
                          u" " + tlib_reg_description(vk));
        return s->stop_after == 0 || (int)s->rows.size() < s->stop_after;
    }
};

// Reading's phase texts reach the session's status hint unless the flag keeps it quiet.
TEST_F(TlibLoad, PhaseTextsReachTheStatusHint) {
    ASSERT_EQ(tlib_read_hooks.status, &status_hint_set);
    tlib_status(lib.value, u"Reading Enums", 0);
    EXPECT_EQ(status_hint_first, U'R');
    tlib_status(lib.value, u"", TLR_QUIET);
    EXPECT_EQ(status_hint_first, U'R');
    tlib_status(lib.value, u"", 0);
    EXPECT_EQ(status_hint_first, 0u);
}

TEST_F(TlibLoad, QuestionsEndInTypeLibraryOnce) {
    struct Case {
        const char16_t *description, *question;
    } cases[] = {
        {u"Sample Controls 1.0", u"Do you want to load the Sample Controls 1.0 Type Library?"},
        {u"Sample controls TYPE library", u"Do you want to load the Sample controls TYPE library ?"},
        {u"type library", u"Do you want to load the type library ?"},
        {u"ype library", u"Do you want to load the ype library Type Library?"},
        {u"Tools", u"Do you want to load the Tools Type Library?"},
        {u"", u"Do you want to load the  Type Library?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8(tlib_question(u"Do you want to load the ", c.description)), utf8(c.question)) << utf8(c.description);
    // A description is cut at 1024 characters before the rule is applied.
    std::u16string longer(1030, u'x');
    EXPECT_EQ(tlib_question(u"", longer.c_str()).size(), 1024u + 1 + 12 + 1);
}

TEST_F(TlibLoad, TheWalkVisitsDecimalLocalesAndClosesItsKeys) {
    const std::u16string a = u"TypeLib\\{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3A0}", b = u"TypeLib\\{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3B0}";
    put(a + u"\\1.0", u"Sample");
    put(a + u"\\1.0\\409\\win64", u"/nowhere/a.tlb");
    put(a + u"\\1.0\\FLAGS", u"0");
    put(a + u"\\1.0\\HELPDIR", u"/help/a");
    put(b + u"\\2.0", u"Sample");
    put(b + u"\\2.0\\0\\win32", u"/nowhere/b.tlb");
    Seen seen;
    RegistryKey *holder = nullptr;
    ASSERT_EQ(tlib_reg_open(&holder), 0);
    tlib_reg_enumerate(record, &seen, &holder);
    EXPECT_EQ(holder, nullptr);
    std::vector<std::string> rows;
    for (auto &r : seen.rows) rows.push_back(utf8(r));
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310} 1.0 0 Quorva test calculator",
                        "{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3A0} 1.0 409 Sample",
                        "{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3B0} 2.0 0 Sample",
                    }));
    // The routine's 0 ends the whole walk (the keys still closed: the sanitizer's leak check).
    Seen first;
    first.stop_after = 2;
    ASSERT_EQ(tlib_reg_open(&holder), 0);
    tlib_reg_enumerate(record, &first, &holder);
    EXPECT_EQ(first.rows.size(), 2u);
    EXPECT_EQ(holder, nullptr);
    // The n-th entry of a description: the second "Sample" is the other LIBID.
    for (int n : {1, 2, 3}) {
        TlibFindLibid f;
        f.description = u"Sample";
        f.count = n;
        ASSERT_EQ(tlib_reg_open(&holder), 0);
        tlib_reg_enumerate(tlib_reg_find_libid, &f, &holder);
        EXPECT_EQ(f.found, n < 3) << n;
        if (n < 3) {
            EXPECT_EQ(utf8(tlib_libid_text(f.libid)),
                      n == 1 ? "{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3A0}" : "{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3B0}");
        }
    }
    // Files and help folders: win64 first, then win32; empty when missing.
    ComGuid ga = typelibtest_guid(a.substr(8).c_str()), gb = typelibtest_guid(b.substr(8).c_str());
    EXPECT_EQ(utf8(tlib_reg_file(gb, u"2.0")), "/nowhere/b.tlb");
    EXPECT_EQ(utf8(tlib_reg_file(ga, u"1.0")), "");  // its only file is under locale 409
    EXPECT_EQ(utf8(tlib_reg_helpdir(ga, u"1.0")), "/help/a");
    EXPECT_EQ(utf8(tlib_reg_helpdir(gb, u"2.0")), "");
    RegistryKey *root = registry_root(u"HKEY_CLASSES_ROOT");
    registry_delete_key(root, a.c_str());
    registry_delete_key(root, b.c_str());
}

TEST_F(TlibLoad, LoadingAsksFirst) {
    uint64_t boxes = qw_last_box.count;
    qwt_answer(IDNO);
    EXPECT_EQ(tlib_load_prompt(0, u"Quorva test calculator", u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310}", u"1.0", u"0"), 0);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(utf8(qw_last_box.text), "Do you want to load the Quorva test calculator Type Library?");
    EXPECT_EQ(utf8(qw_last_box.caption), "Quorva Marlix-64");
    EXPECT_EQ(qw_last_box.type, (uint32_t)(MB_TASKMODAL | MB_ICONQUESTION | MB_YESNO));
    EXPECT_EQ(tlib_library_list(), 0u);
    Word l = load_calc();
    ASSERT_NE(l, 0u);
    EXPECT_EQ(utf8(text16(tlib_slot(l, TL_NAME))), "Quorva test calculator");
    // A LIBID that is not registered, or not a LIBID at all, loads nothing after the Yes.
    for (const char16_t *id : {u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3FF}", u"not a guid"}) {
        qwt_answer(IDYES);
        EXPECT_EQ(tlib_load_prompt(0, u"Quorva test calculator", id, u"1.0", nullptr), 0);
    }
}

TEST_F(TlibLoad, UnloadingALibraryInUseAsksAgain) {
    Word l = load_calc();
    ASSERT_NE(l, 0u);
    LocalRoot held;  // as an object holding the library does
    roots_link(&held, ws_counted(l));
    uint64_t boxes = qw_last_box.count;
    qwt_answer(IDYES);
    qwt_answer(IDNO);
    EXPECT_EQ(tlib_unload_prompt(0, u"Quorva test calculator", calc, u"1.0"), 0);
    EXPECT_EQ(qw_last_box.count, boxes + 2);
    EXPECT_EQ(utf8(qw_last_box.text), "This Type Library is in use. Do you want to unload it anyway?");
    EXPECT_EQ(tlib_find_by_libid(calc), held.value);
    // No to the first question asks nothing more.
    qwt_answer(IDNO);
    EXPECT_EQ(tlib_unload_prompt(0, u"Quorva test calculator", calc, u"1.0"), 0);
    EXPECT_EQ(utf8(qw_last_box.text), "Do you want to unload the Quorva test calculator Type Library?");
    // With message boxes suppressed the answer is Yes, and the library in use goes.
    setenv("QUORVA_NOPOPUPS", "1", 1);
    EXPECT_EQ(tlib_unload_confirm(calc), 1);
    EXPECT_EQ(tlib_find_by_libid(calc), 0u);
    EXPECT_EQ(tlib_unload_confirm(calc), 0);  // not loaded
    roots_unlink(&held);
    slot_release(&held.value);
    // One that only the list holds goes without the second question.
    unsetenv("QUORVA_NOPOPUPS");
    ASSERT_NE(load_calc(), 0u);
    boxes = qw_last_box.count;
    EXPECT_EQ(tlib_unload_confirm(calc), 1);
    EXPECT_EQ(qw_last_box.count, boxes);
    EXPECT_EQ(qwt_answers_left(), 0u);
}

TEST_F(TlibLoad, ListAndDelete) {
    EXPECT_EQ(guitest_run({u"r←2⎕NQ'.' 'ListTypeLibs'", u"(⍴r),(⍴↑r),≡r"}), "0 0 2 3\n");
    Word l = load_calc();
    ASSERT_NE(l, 0u);
    // Newest first: the library read, then the two that reading it brought in before it (the OLE
    // Automation library is not in this store's registry, so it has no description to be named by).
    std::string generated = utf8(tlib_libid_text(LIBID_GENERATED_TYPES));
    EXPECT_EQ(guitest_run({u"r←2⎕NQ'.' 'ListTypeLibs'", u"⍴r", u"↑1⊃¨r", u"↑2⊃¨r", u"⎕DR¨2⊃¨r", u"⍴¨2⊃¨r"}),
              "3\nQuorva test calculator\nUnknown Types         \n                      \n{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310}\n" + generated +
                  "\n{00020430-0000-0000-C000-000000000046}\n80 80 80\n 38  38  38 \n");
    // The name is the record's own vector.
    EXPECT_EQ(ws_array_data(ws_ptr(ws_array_data(ws_ptr(harness_value(u"r")))[0]))[0], tlib_slot(l, TL_NAME));
    LocalRoot held;  // as an object holding it does
    roots_link(&held, ws_counted(l));
    EXPECT_EQ(guitest_run({u"(2⎕NQ'.' 'DeleteTypeLib' 'Quorva test calculator'),2⎕NQ'.' 'DeleteTypeLib' 'quorva test calculator'"}),
              "0 ¯1\n");
    EXPECT_EQ(tlib_find_by_libid(calc), held.value);
    roots_unlink(&held);
    slot_release(&held.value);
    EXPECT_EQ(guitest_run({u"2⎕NQ'.' 'DeleteTypeLib' '{6a1f3c52-8d0b-4e7a-9c15-2b7d40e9a310}'"}), "1\n");
    EXPECT_EQ(tlib_find_by_libid(calc), 0u);
}

TEST_F(TlibLoad, LifeCycleEventsReleaseOrForgetTheCachedPointers) {
    Word l = load_calc();
    ASSERT_NE(l, 0u);
    Word node = tlib_find_node(tlib_slot(l, TL_INTERFACES), u"ITestCalc");
    ASSERT_NE(node, 0u);
    ASSERT_NE(tlib_node_typeinfo(node), nullptr);
    ASSERT_NE(tlib_lib_raw(l)->typelib, nullptr);
    // A discard (and a save) release them; the next use obtains them again.
    for (int event : {EVT_DISCARD, EVT_SAVE_WRITE}) {
        host_lifecycle_handler(event);
        EXPECT_EQ(tlib_lib_raw(l)->typelib, nullptr);
        EXPECT_EQ(tlib_if_raw(node)->typeinfo, nullptr);
        EXPECT_NE(tlib_node_typeinfo(node), nullptr);
        EXPECT_NE(tlib_lib_raw(l)->typelib, nullptr);
    }
    // After a load they belong to nothing alive: cleared, never released (released here, as the
    // objects they named are still alive in this test).
    ComObject *tl = tlib_lib_raw(l)->typelib, *ti = tlib_if_raw(node)->typeinfo;
    host_lifecycle_handler(EVT_LOADED);
    EXPECT_EQ(tlib_lib_raw(l)->typelib, nullptr);
    EXPECT_EQ(tlib_if_raw(node)->typeinfo, nullptr);
    com_release(ti);
    com_release(tl);
}


// Member help: a method whose description names a help file has help (the library's file, at
// the method's context); a property of the same library too; a plain variable has none.
TEST_F(TlibRead, MembersWithAHelpFile) {
    guitest_objects_begin();
    Word l = read(0);
    ASSERT_NE(l, 0);
    Word d = tlib_find_node(tlib_slot(l, TL_INTERFACES), u"DTest");
    ASSERT_NE(d, 0);
    Word index = gui_ole_client_from_staging(0, 1);
    Word *b = gui_object_block(index);
    ASSERT_GT(ws_block_words(b), 15u);
    b[14] = ws_counted(l);
    b[15] = ws_counted(d);
    harness_run({u"X←⎕NS''", u"X.v←1"});
    gui_bind_space_object(ns_space_of(harness_value(u"X")), gui_object_block(index));
    harness_run({u"⎕CS X"});
    std::u16string add = u"Add", v = u"v";
    Word *e = sym_lookup(add.data(), add.size(), ET_CHAR16, sym_insert, 0);
    ASSERT_EQ(sym_bind_external(0, &e, SBE_EVENT_NAMES), NC_FUNCTION);
    EXPECT_EQ(ole_member_has_help(e), 1);
    Word *var = sym_lookup(v.data(), v.size(), ET_CHAR16, sym_probe, 0);
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(ole_member_has_help(var), 0);
    harness_run({u"⎕CS #", u"⎕EX'X'"});
    guitest_objects_end();
}

}  // namespace

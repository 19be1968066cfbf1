// The GUI object table, records, namespaces and walks, driven through a test entry that stages
// a kind, class, parent and name and calls gui_object_create (until ⎕WC exists), in a clear
// workspace. Windows come from fake window-layer hooks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "core/nested/trav.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "char_macros.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "memory/walks/valsize.h"
#include "memory/walks/wscheck.h"
#include "com/membercall.h"
#include "com/server/axcontrol.h"
#include "kernels/comthunk.h"
#include "names/external/activex.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "syserr.h"
#include "testheap.h"

namespace {

// ---- Fake windows: a parent map, the child style, the focus ----

std::map<uint64_t, uint64_t> guiobj_parents;  // child window -> parent window
uint64_t guiobj_focus;
const uint64_t GUIOBJ_MAIN_WINDOW = 0x7000;

uint64_t guiobj_parent(uint64_t w) {
    auto it = guiobj_parents.find(w);
    return it == guiobj_parents.end() ? 0 : it->second;
}
int guiobj_is_child(uint64_t w) { return guiobj_parents.count(w) ? 1 : 0; }
uint64_t guiobj_focused() { return guiobj_focus; }
uint64_t guiobj_hidden_top(const char16_t *) { return GUIOBJ_MAIN_WINDOW; }

// A system error caught: its code, and the process error number it was raised with.
RecoveryPoint guiobj_point;
int guiobj_errno;
template <typename F> int guiobj_sys_error(F f) {
    sys_error_hook = [](int code) {
        guiobj_errno = errno;
        err_jump(&guiobj_point, code);
    };
    int code = err_try(&guiobj_point, f);
    sys_error_hook = nullptr;
    return code;
}

struct GuiObj : ::testing::Test {
    void SetUp() override {
        harness_begin();
        gui_window_hooks = GuiWindowHooks{guiobj_parent, guiobj_is_child, guiobj_focused, nullptr,
                                          guiobj_hidden_top, nullptr, nullptr};
        gui_object_table_reset();
    }
    void TearDown() override {
        // The objects and their namespaces go before the heap's check.
        gui_destroy_all_objects();
        slot_release(&root_slot(RT_GUI_OBJECTS));
        wprop_clear();
        guiobj_parents.clear();
        guiobj_focus = 0;
        gui_window_hooks = GuiWindowHooks{};
        activex_hooks = ActiveXHooks{};
        harness_end();
    }

    // The test entry: an object of a kind and class under a parent (-1: registered only), named
    // in the parent's space (null: unnamed).
    static Word make(int kind, int cls, Word parent, const char16_t *name = nullptr) {
        ns_push_frame();
        if (parent > 1) gui_enter_object_space(parent);
        Word index = gui_object_create(name, kind, cls, parent);
        ns_pop_frame();
        return index;
    }
    static Word window(int cls, Word parent, const char16_t *name = nullptr) {
        return make(GK_WINDOW, cls, parent, name);
    }
    static Word *space_of(Word index) { return ns_space_of(gui_object_block(index)[GOB_SPACE]); }
    static void set_flags(Word index, uint32_t f) { gui_rec_set_u32(gui_object_get(index), GREC_FLAGS, f); }
};

// ---- The table ----

TEST_F(GuiObj, AFreshTableHoldsTheRoot) {
    Word t = root_slot(RT_GUI_OBJECTS);
    ASSERT_TRUE(ws_is_block(t));
    EXPECT_EQ(ws_array_count(ws_ptr(t)), 6);
    EXPECT_EQ(gui_object_vector_length(), 10);
    uint8_t *r = gui_object_get(GUI_ROOT);
    EXPECT_EQ(r[GREC_KIND], 0);
    EXPECT_EQ(r[GREC_CLASS], 1);
    EXPECT_EQ(gui_rec_index(r), 1);
    uint32_t f = gui_rec_flags(r);
    EXPECT_EQ(f & (GF_ACTIVE | GF_REACHABLE | GF_VISIBLE), GF_ACTIVE | GF_REACHABLE);
    EXPECT_EQ((f & GF_EDGE) >> GF_EDGE_SHIFT, 1u);
    EXPECT_EQ((f & GF_TRANSLATE) >> GF_TRANSLATE_SHIFT, 1u);
    EXPECT_EQ(r[GREC_COORD], 0);
    EXPECT_EQ(gui_rec_float(r, GREC_POSN), 0);
    EXPECT_EQ(gui_rec_float(r, GREC_POSN + 4), 0);
    EXPECT_EQ(gui_rec_float(r, GREC_SIZE), 100);
    EXPECT_EQ(gui_rec_float(r, GREC_SIZE + 4), 100);
    EXPECT_EQ(gui_rec_u32(r, GREC_ROOT_INTERVAL), 200u);
    EXPECT_EQ(pump_interval_ms, 200);
    EXPECT_EQ(gui_rec_u32(r, GREC_VSCROLL), 0u);  // PropertyExposeRoot is not set
    EXPECT_EQ(gui_object_hwnd(GUI_ROOT), GUIOBJ_MAIN_WINDOW);
    EXPECT_EQ(gui_object_hwnd(GUI_ROOT), hidden_parent_window());
    double ranges[4];
    memcpy(ranges, reinterpret_cast<uint8_t *>(ws_ptr(gui_object_block(1)[GOB_CLASS_BLOCK])) + GCB_RANGES_BYTE,
           sizeof ranges);
    EXPECT_EQ(ranges[0], 0);
    EXPECT_EQ(ranges[1], 100);
    EXPECT_EQ(ranges[2], 0);
    EXPECT_EQ(ranges[3], 100);
    EXPECT_EQ(gui_parent_index(GUI_ROOT), GUI_ROOT);
    // The interval is set only while flag bit 18 is clear, and handed over again on reset.
    gui_rec_set_u32(r, GREC_ROOT_INTERVAL, 50);
    set_pump_interval(0);
    gui_root_init(GUIOBJ_MAIN_WINDOW);
    EXPECT_EQ(pump_interval_ms, 50);
}

TEST_F(GuiObj, RegistrationFillsGrowsAndWrapsFromTheHint) {
    gui_object_table_new();
    for (Word i = 1; i <= 10; i++) EXPECT_EQ(make(GK_WINDOW, GC_FORM, -1), i);
    EXPECT_EQ(make(GK_WINDOW, GC_FORM, -1), 11);
    EXPECT_EQ(gui_object_vector_length(), 20);
    gui_object_clear_slot(3);
    EXPECT_EQ(gui_object_hint(), 11);
    EXPECT_EQ(make(GK_WINDOW, GC_FORM, -1), 12);  // after the hint, not 3
    for (Word i = 13; i <= 20; i++) EXPECT_EQ(make(GK_WINDOW, GC_FORM, -1), i);
    EXPECT_EQ(make(GK_WINDOW, GC_FORM, -1), 3);  // only the wrap finds it
    EXPECT_EQ(gui_object_vector_length(), 20);
    // A block registered under its own index: the same index, no count taken.
    Word *b = gui_object_block(7);
    Word count = b[1];
    LocalRoot hold;
    roots_link(&hold, ws_word(b));
    EXPECT_EQ(gui_object_register(&hold.value), 7);
    EXPECT_EQ(ws_ptr(hold.value)[1], count);
    // Held by its slot under another own index (every slot is full): system error 132.
    gui_rec_set_u32(gui_record_of(ws_ptr(hold.value)), GREC_INDEX, 9);
    EXPECT_EQ(guiobj_sys_error([&] { gui_object_register(&hold.value); }), 132);
    gui_rec_set_u32(gui_record_of(ws_ptr(hold.value)), GREC_INDEX, 7);
    roots_unlink(&hold);
}

TEST_F(GuiObj, GrowthIsByAnEighthAboveAThousandSlots) {
    gui_object_vector_grow(1000 - gui_object_vector_length());
    for (Word i = 2; i <= 1000; i++) *gui_object_slot(i) = ws_counted(ws_word(gui_object_block(1)));
    make(GK_WINDOW, GC_FORM, -1);
    EXPECT_EQ(gui_object_vector_length(), 1125);
    for (Word i = 2; i <= 1000; i++) slot_release(gui_object_slot(i));
}

TEST_F(GuiObj, MemoryPressureTrimsTheEmptyTail) {
    gui_object_vector_grow(30);  // 40 slots
    Word twelve = 0;
    for (Word i = 2; i <= 12; i++) twelve = make(GK_WINDOW, GC_TIMER, -1);
    EXPECT_EQ(twelve, 12);
    Word *v = gui_object_vector();
    EXPECT_EQ(gui_object_table_reclaim(), 1);
    EXPECT_EQ(gui_object_vector(), v);
    EXPECT_EQ(gui_object_vector_length(), 12);
    EXPECT_TRUE(testheap_is_free(v + ws_block_words(v)));  // the cut-off words
    EXPECT_EQ(gui_object_hint(), 1);
    EXPECT_EQ(gui_object_table_reclaim(), 0);  // nothing more to cut
    for (Word i = 5; i <= 12; i++) gui_object_clear_slot(i);
    EXPECT_EQ(gui_object_table_reclaim(), 1);
    EXPECT_EQ(gui_object_vector_length(), 10);  // never below 10
    ws_check(2);
}

TEST_F(GuiObj, LookupsOfIndicesNotInUse) {
    Word free_index = make(GK_WINDOW, GC_FORM, 1);
    gui_destroy_object(free_index);
    for (Word index : {(Word)0, (Word)11, free_index}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(gui_object_find(index), nullptr);
        EXPECT_EQ(gui_object_hwnd(index), 0u);
        EXPECT_EQ(guiobj_sys_error([&] { gui_object_get(index); }), 123);
        EXPECT_EQ(guiobj_errno, (int)index);
    }
}

TEST_F(GuiObj, ChildWalksSurviveDestruction) {
    Word form = window(GC_FORM, 1, u"f");
    Word kids[3];
    for (Word &k : kids) k = window(GC_BUTTON, form);
    EXPECT_EQ(gui_first_child(form), kids[0]);
    EXPECT_EQ(gui_last_child(form), kids[2]);
    // A callback that destroys its child: every child is still visited.
    static int visits;
    visits = 0;
    EXPECT_EQ(gui_for_each_child(form, [](Word c, void *, Word *) {
        visits++;
        gui_destroy_object(c);
        return 1;
    }, nullptr), 1);
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(gui_first_child(form), 0);
    // A callback that destroys the parent: the walk stops quietly.
    for (Word &k : kids) k = window(GC_BUTTON, form);
    visits = 0;
    EXPECT_EQ(gui_for_each_child(form, [](Word c, void *, Word *) {
        visits++;
        gui_destroy_object(gui_parent_index(c));
        return 1;
    }, nullptr), 0);
    EXPECT_EQ(visits, 1);
    EXPECT_EQ(gui_object_find(form), nullptr);
    for (Word k : kids) EXPECT_EQ(gui_object_find(k), nullptr);
    EXPECT_EQ(gui_for_each_object([](Word, void *) { return 1; }, nullptr), 0);
    ws_check(2);
}

TEST_F(GuiObj, PointerCountsAndRecordLengths) {
    struct Row {
        int cls, slots;
    } rows[] = {{GC_NAMESPACE, 0}, {GC_TIMER, 7}, {GC_TCPSOCKET, 7}, {GC_FORM, 10}, {51, 26}, {GC_GRID, 50}};
    for (Row r : rows) EXPECT_EQ(GuiClassTable[r.cls].slots, r.slots) << r.cls;
    EXPECT_EQ(gui_class_group(GK_WINDOW, GC_FORM), 13);
    EXPECT_EQ(gui_class_group(GC_TCPSOCKET, GC_TCPSOCKET), 23);
    EXPECT_EQ(gui_class_group(GC_TIMER, GC_TIMER), 4);
    EXPECT_EQ(gui_class_group(GC_BROWSEBOX + 5, GC_BROWSEBOX + 5), 9);  // other kinds: 70 bytes
    const NameRow *form = gui_class_find(ws_word(pk_vector_from_str8("Form")));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->number, GC_FORM);
    EXPECT_EQ(gui_class_number_of(u"TCPSocket", 9), GC_TCPSOCKET);
    EXPECT_EQ(gui_class_number_of(u"tcpsocket", 9), -1);
    for (int c = 0; c < GUI_CLASSES; c++)
        EXPECT_EQ(gui_class_number_of(GuiClassNameTable[c], str16_len(GuiClassNameTable[c])), c);
    reg_release_all();
}

// ---- The collector and the workspace walks ----

TEST_F(GuiObj, AnErasedFormGoesWithItsButtonAndALiveTreeStays) {
    harness_insert_symbol(u"f");
    harness_insert_symbol(u"g");
    harness_run({u"⎕EX 'zz'"});
    ws_collect_cycles();
    Word before = testheap_used_blocks();
    Word f = window(GC_FORM, 1, u"f");
    Word fb = window(GC_BUTTON, f, u"b");
    Word g = window(GC_FORM, 1, u"g");
    Word gb = window(GC_BUTTON, g, u"b");
    EXPECT_EQ(gui_index_of_space(space_of(fb)), fb);
    harness_run({u"⎕EX 'f'"});
    ws_collect_cycles();
    EXPECT_EQ(gui_object_find(f), nullptr);
    EXPECT_EQ(gui_object_find(fb), nullptr);
    ws_check(2);
    // The live tree: linked as before.
    EXPECT_EQ(gui_first_child(GUI_ROOT), g);
    EXPECT_EQ(gui_parent_index(gb), g);
    EXPECT_EQ(gui_first_child(g), gb);
    harness_run({u"⎕EX 'g'"});
    ws_collect_cycles();
    ws_check(2);
    EXPECT_LE(testheap_used_blocks(), before);  // their names went too
    Word objects = 0, property_blocks = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p)) {
        objects += p[0] < 0 && (p[2] & 0xFFFF) == GUI_OBJECT_TYPE;
        property_blocks += p[0] < 0 && (p[2] & 0xFFFF) == GUI_CLASS_BLOCK_TYPE;
    }
    EXPECT_EQ(objects, 1);  // the Root's
    EXPECT_EQ(property_blocks, 1);
    EXPECT_EQ(gui_first_child(GUI_ROOT), 0);
}

TEST_F(GuiObj, SizeCountsTheObjectBlockAndTheTraversalReachesIt) {
    harness_run({u"p←⎕NS ''"});
    Word f = window(GC_FORM, 1, u"f");
    Word plain = ws_value_bytes(ws_word(ns_space_of(harness_value(u"p"))));
    Word form = ws_value_bytes(ws_word(space_of(f)));
    EXPECT_GE(form, plain + 8 * ws_block_words(gui_object_block(f)));
    struct Code {
        int kind, cls, code;
    } codes[] = {{GK_WINDOW, GC_FORM, 10}, {GK_OCXCONTROL, GC_FORM, 1546}, {GC_OLECLIENT, GC_OLECLIENT, 3082},
                 {GC_OLESERVER, GC_OLESERVER, 8202}, {GK_WINDOW, GC_ACTIVEXCONTROL, 8203}};
    for (Code c : codes) {
        Word i = make(c.kind, c.cls, -1);
        EXPECT_EQ(gui_record_layout_code(gui_object_block(i)), c.code) << c.cls;
    }
}

// ---- ⎕EX '.' and the ActiveX hooks ----

TEST_F(GuiObj, ExpungingTheRootMakesItAfresh) {
    Word *old = gui_object_block(GUI_ROOT);
    Word f = window(GC_FORM, 1, u"f");
    EXPECT_EQ(harness_shown({u"⎕EX '.'"}), "");
    EXPECT_NE(gui_object_block(GUI_ROOT), old);
    EXPECT_EQ(gui_object_get(GUI_ROOT)[GREC_KIND], GK_ROOT);
    EXPECT_EQ(gui_parent_index(f), GUI_ROOT);  // the program's objects move under the new Root
    EXPECT_EQ(gui_first_child(GUI_ROOT), f);
    ws_check(2);
}

// The object table's lookup finds the control's server record: an exported event reaches
// the sink of its connection point.
struct GuiObjActiveX {
    static inline ComObject *cp;
    static inline int calls;
    static HResult dispatch_query(ComObject *, const ComGuid *iid, ComObject **out) {
        if (!com_guid_equal(*iid, IID_IConnectionPoint)) return COM_E_NOINTERFACE;
        *out = cp;
        com_add_ref(cp);
        return COM_S_OK;
    }
    static uint32_t counted(ComObject *self) { return (uint32_t)self->count; }
    static HResult sink_query(ComObject *self, const ComGuid *, ComObject **out) {
        *out = self;
        com_add_ref(self);
        return COM_S_OK;
    }
    static HResult invoke(ComObject *, DISPID, const ComGuid *, uint32_t, uint16_t, DISPPARAMS *, VARIANT *, void *,
                          uint32_t *) {
        calls++;
        return COM_S_OK;
    }
};

TEST_F(GuiObj, AnActiveXEventFiresThroughTheObjectTable) {
    static const ComFn Dispatch[] = {com_fn(GuiObjActiveX::dispatch_query), com_fn(GuiObjActiveX::counted),
                                     com_fn(GuiObjActiveX::counted)};
    static const ComFn Sink[] = {com_fn(GuiObjActiveX::sink_query), com_fn(com_addref), com_fn(com_release_and_free),
                                 com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
                                 com_fn(GuiObjActiveX::invoke)};
    GuiObjActiveX::cp = axc_connection_point_new("ICONNECTIONPOINT", IID_IDispatch, 0);
    com_add_ref(GuiObjActiveX::cp);
    ComObject *sink = com_object_new("SINK", Sink, 0, 0);
    com_add_ref(sink);
    uint32_t cookie = 0;
    ASSERT_EQ(com_call<HResult>(GuiObjActiveX::cp, 5, sink, &cookie), COM_S_OK);
    ComObject dispatch = {ComThunkTable, Dispatch, nullptr, 1, 0, nullptr, 0, 0};
    ComObject *interfaces[3] = {nullptr, nullptr, &dispatch};
    ComServerRecord server{};
    server.interfaces = interfaces;
    Word x = window(GC_ACTIVEXCONTROL, 1);
    MemberCall call = {};
    call.dispid = 7;
    EXPECT_EQ(axc_fire_to_sinks(x, &call, nullptr, 0), 0);  // no server record: nothing fires
    gui_set_server_record(x, &server);
    EXPECT_EQ(gui_server_record(x), &server) << "the record's server tail";
    GuiObjActiveX::calls = 0;
    EXPECT_EQ(axc_fire_to_sinks(x, &call, nullptr, 0), COM_S_OK);
    EXPECT_EQ(GuiObjActiveX::calls, 1);
    EXPECT_EQ(GuiObjActiveX::cp->count, 1);  // every reference taken was given back
    gui_set_server_record(x, nullptr);
    com_release(GuiObjActiveX::cp);
    com_release(sink);
    reg_release_all();
}

TEST_F(GuiObj, ThreadOwnershipMovesToTheParentThread) {
    Word f = window(GC_FORM, 1, u"f");
    Word t = make(GC_TIMER, GC_TIMER, 1);
    EXPECT_EQ(gui_object_thread(f), 0);
    gui_set_object_thread(f, 5);
    gui_set_object_thread(t, 5);
    EXPECT_EQ(gui_object_thread(f), 5);
    EXPECT_EQ(gui_move_thread_objects(5, 2), 2);
    EXPECT_EQ(gui_object_thread(f), 2);
    EXPECT_EQ(gui_object_thread(t), 2);
    gui_set_object_thread(f, 0);
    EXPECT_EQ(gui_object_thread(f), 0);
    ws_check(2);
}

TEST_F(GuiObj, AThreadThatEndsHandsItsFormToItsParent) {
    Word f = window(GC_FORM, 1, u"f");
    harness_run({u"n←1+⌈/⎕TNUMS"});
    int32_t next = pk_item_as_int(ws_ptr(harness_value(u"n")), 0, 0);
    gui_set_object_thread(f, next);  // as if the thread about to start had made it
    harness_run({u"r←⎕TSYNC {⍵}&1"});
    EXPECT_EQ(gui_object_thread(f), 0);  // the main thread, thread 0
    ws_check(2);
}

TEST_F(GuiObj, ANameThatIsNoNamespaceCannotNameAnObjectSpace) {
    harness_run({u"v←1", u"s←⎕NS ''"});
    static const char *cases[] = {"v", "s", "undefined"};
    uint32_t expected[] = {EN_SYNTAX, 0, 0};
    for (int i = 0; i < 3; i++) {
        slot_release(&Larg());
        Larg() = ws_word(pk_vector_from_str8(cases[i]));
        AplErr e = apl_catch([] { gui_name_check_left(); });
        EXPECT_EQ(e.number, expected[i]) << cases[i];
        if (e.raised) {
            EXPECT_EQ(e.source, "pock_opt");
        }
    }
    reg_release_all();
}

// ---- Records ----

TEST_F(GuiObj, RecordFieldsByKind) {
    Word ocx = make(GK_OCXCONTROL, GC_BUTTON, 1);
    EXPECT_EQ(gui_object_get(ocx)[GREC_CLASS], GC_OCXCONTROL);
    EXPECT_EQ(gui_rec_u32(gui_object_get(ocx), GREC_TAIL), (uint32_t)GC_BUTTON);
    Word tab = make(GC_TABBUTTON, GC_TABBUTTON, 1);
    gui_rec_set_u32(gui_object_get(tab), GREC_HEAD, 3);
    EXPECT_EQ(gui_object_hwnd(tab), 3u);
    Word timer = make(GC_TIMER, GC_TIMER, 1);
    EXPECT_EQ(gui_coord_field(timer), nullptr);
    EXPECT_EQ(gui_coord_field(GUI_ROOT), gui_object_get(GUI_ROOT) + GREC_COORD);
    // Translate climbs while it reads 2; the Root settles it at 1.
    Word f = window(GC_FORM, 1);
    Word b = window(GC_BUTTON, f);
    set_flags(f, 2u << GF_TRANSLATE_SHIFT);
    set_flags(b, 2u << GF_TRANSLATE_SHIFT);
    EXPECT_EQ(gui_inherited_mode(b), 1);
    set_flags(f, 3u << GF_TRANSLATE_SHIFT);
    EXPECT_EQ(gui_inherited_mode(b), 3);
    EXPECT_EQ(gui_inherited_mode(0), 1);
}

// ---- Namespaces ----

TEST_F(GuiObj, SpacesNamesAndValuesLeadToTheirObjects) {
    Word f = window(GC_FORM, 1, u"f");
    gui_enter_object_space(f);
    harness_run({u"inner←⎕NS ''"});
    Word *inner = ns_space_of(harness_value(u"inner"));
    ns_set_current(root_slot(RT_ROOT_SPACE));
    EXPECT_EQ(gui_index_of_space(inner), f);
    harness_run({u"plain←⎕NS ''"});
    EXPECT_EQ(gui_index_of_space(ns_space_of(harness_value(u"plain"))), 1);
    EXPECT_EQ(gui_index_of_ref(harness_value(u"plain")), 0);
    EXPECT_EQ(gui_index_of_ref(0), 1);
    LocalRoot v;
    roots_link(&v, ws_word(pk_vector_from_str8(".")));
    EXPECT_EQ(gui_index_of_value(v.value), 1);
    slot_release(&v.value);
    v.value = ws_word(pk_vector_from_str8("#"));
    EXPECT_EQ(gui_index_of_value(v.value), 1);
    slot_release(&v.value);
    v.value = ws_word(pk_vector_from_str8("f"));
    EXPECT_EQ(gui_index_of_value(v.value), f);
    slot_release(&v.value);
    v.value = ws_word(pk_int_scalar(7));
    EXPECT_EQ(gui_index_of_value(v.value), 0);
    slot_release(&v.value);
    roots_unlink(&v);
    EXPECT_EQ(gui_index_of_value(harness_value(u"f")), f);
    EXPECT_EQ(gui_index_of_name(u"f", 1), f);
    EXPECT_EQ(gui_index_of_symbol(harness_symbol(u"f")), f);
    char16_t name[8];
    EXPECT_EQ(gui_object_name(f, name, 8), 1u);
    EXPECT_EQ(name[0], u'f');
}

TEST_F(GuiObj, TreeFit) {
    Word f = window(GC_FORM, 1, u"f");
    harness_run({u"t←⎕NS ''", u"t.u←⎕NS ''", u"none←⎕NS ''", u"none.x←⎕NS ''"});
    ns_push_frame();
    ns_set_current(harness_value(u"t"));
    ns_set_current(harness_value(u"u"));
    Word button = make(GK_WINDOW, GC_BUTTON, -1, u"b");  // named in t.u
    ns_pop_frame();
    EXPECT_EQ(gui_space_tree_fits(f, harness_value(u"t"), 0), 1);
    EXPECT_EQ(gui_space_tree_fits(GUI_ROOT, harness_value(u"t"), 0), 0);  // the Root owns no Button
    EXPECT_EQ(gui_space_tree_fits(f, harness_value(u"none"), 0), -1);
    EXPECT_EQ(gui_space_tree_fits(f, harness_value(u"t"), 257), 1);  // deeper than 256 levels
    gui_destroy_object(button);
}

// ---- Walks ----

TEST_F(GuiObj, EnclosingFormsAndRadioSiblings) {
    Word form = window(GC_FORM, 1);
    Word mdi = window(GC_MDICLIENT, form);
    Word sub = window(GC_SUBFORM, mdi);
    Word b1 = window(GC_BUTTON, sub);
    EXPECT_EQ(gui_enclosing_form(b1), sub);
    Word plain = window(GC_SUBFORM, form);
    Word b2 = window(GC_BUTTON, plain);
    EXPECT_EQ(gui_enclosing_form(b2), form);
    EXPECT_EQ(gui_enclosing_form(GUI_ROOT), GUI_ROOT);
    EXPECT_EQ(gui_mdi_client_above(b1), mdi);
    EXPECT_EQ(gui_is_inside(form, b1), 1);
    EXPECT_EQ(gui_is_self_or_ancestor(mdi, b1), 1);
    EXPECT_EQ(gui_is_self_or_ancestor(plain, b1), 0);
    // A push button before three radio buttons.
    Word group = window(GC_FORM, 1);
    Word push = window(GC_BUTTON, group);
    Word radios[3];
    for (Word &r : radios) {
        r = window(GC_BUTTON, group);
        gui_object_get(r)[GREC_STYLE] = GUI_STYLE_RADIO;
    }
    EXPECT_EQ(gui_next_sibling(push, 1), radios[0]);  // none checked: the first
    set_flags(radios[1], 1u << GF_STATE_SHIFT);
    EXPECT_EQ(gui_next_sibling(push, 1), radios[1]);
    EXPECT_EQ(gui_next_sibling(push, 0), radios[0]);
    EXPECT_EQ(gui_next_sibling(radios[0], 1), 0);  // past the group: the end
    EXPECT_EQ(gui_prev_sibling(radios[2], 1), push);
    // Tab stops wrap round the siblings.
    set_flags(push, GF_TAB_STOP);
    EXPECT_EQ(gui_next_tab_stop(radios[2]), push);
    EXPECT_EQ(gui_next_tab_stop(push), push);
}

TEST_F(GuiObj, WindowsLeadToTheirObjects) {
    Word f = window(GC_FORM, 1);
    // Window 100 is top level, 101 its child carrying the object, 102 a child of 101.
    guiobj_parents = {{101, 100}, {102, 101}};
    wprop_set(101, WPROP_OBJECT, (uint64_t)f);
    wprop_set(100, 7, 1);
    EXPECT_EQ(window_props.windows[0], 100u);
    EXPECT_EQ(gui_find_window_object(102), f);
    EXPECT_EQ(window_props.windows[0], 101u);  // the hit moved to the front
    EXPECT_EQ(gui_find_window_object(100), 0);
    EXPECT_EQ(gui_window_object_or(100, 9), 9);
    guiobj_focus = 102;
    EXPECT_EQ(gui_focus_object(), f);
    guiobj_focus = 0;
    EXPECT_EQ(gui_focus_object(), 0);
    EXPECT_EQ(wprop_remove(101, WPROP_OBJECT), (uint64_t)f);
    EXPECT_EQ(wprop_find_window(101), nullptr);
    EXPECT_EQ(gui_find_window_object(102), 0);
}

}  // namespace

// The smaller object services: file kinds and the File property, accelerators registered with
// the container's window, Splitter pairs, raw style bits, PropertyExposeRoot and docking
// acceptance, on qwin's windows in a clear workspace.
#include <gtest/gtest.h>

#include <string>

#include "com/accel.h"
#include "gui/props/objref.h"
#include "gui/objservices.h"
#include "guitest.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "names/symtab.h"

namespace {

// A held array value released at the end of the scope.
struct GuiservicesValue {
    Word w;
    explicit GuiservicesValue(Word *p) : w(ws_word(p)) {}
    ~GuiservicesValue() { slot_release(&w); }
};

Word *guiservices_pair(Word *a, Word *b) {
    Word *v = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(v)[0] = ws_word(a);
    ws_array_data(v)[1] = ws_word(b);
    return v;
}

Word *guiservices_ints(std::initializer_list<int32_t> items) {
    Word *v = ws_alloc_array(ET_INT32, 1, items.size());
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    for (int32_t x : items) *d++ = x;
    return v;
}

void guiservices_hold(Word index, int slot, Word value) {
    ws_add_ref(value);
    gui_held_set(index, slot, value);
}

// The error a call raises, 0 when none.
template <class Body> uint32_t guiservices_error(Body body) {
    int saved = err_main_started;
    err_main_started = 1;
    uint32_t en = err_guarded(body);
    err_main_started = saved;
    return en;
}

// What the last message 3051 brought.
uint64_t guiservices_split_wp = 0;
int64_t guiservices_split_lp = 0;
int64_t guiservices_split_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == GUI_MSG_SPLIT) {
        guiservices_split_wp = wp;
        guiservices_split_lp = lp;
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

struct GuiServices : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override { guitest_end(); }
};

TEST(GuiServicesFiles, KindsByExtension) {
    const struct {
        const char16_t *name;
        int kind;
    } cases[] = {{u"a.jpeg", 12}, {u"A.JPG", 12}, {u"x.png", 4}, {u"x.ico", 6}, {u"x.ani", 7},
                 {u"x.CUR", 7},   {u"x", 1},      {u"", 9},      {u"x.y.bmp", 10}, {u"m.dll", 2},
                 {u"p.exe", 8},   {u"c.ocx", 3},  {u"v.avi", 5}, {u"w.wmf", 11},   {u"g.gif", 13},
                 {u"x.jpe", 1},   {u"x.jpegs", 1}, {u"dir.d/x", 1}, {u"x.", 1}};
    for (const auto &c : cases) EXPECT_EQ(gui_file_kind(c.name), c.kind) << std::string(c.name, c.name + std::u16string(c.name).size());
}

TEST_F(GuiServices, FilePropertyNamesAFileOrAModuleResource) {
    Word bm = guitest_create(25, GUI_ROOT);  // a Bitmap
    char16_t out[64];
    const char16_t *text = nullptr;
    int32_t number = 0;
    EXPECT_EQ(gui_file_property(bm, out, u".BMP", 64, &text, &number), GFK_EMPTY) << "no File";
    EXPECT_EQ(out[0], 0);
    {
        GuiservicesValue v(guiservices_pair(pk_wstr_vector(u"shell"), pk_int_scalar(101)));
        guiservices_hold(bm, GS_FILE, v.w);
    }
    EXPECT_EQ(gui_file_property(bm, out, u".BMP", 64, &text, &number), GFK_DLL);
    EXPECT_EQ(std::u16string(out), u"shell.DLL");
    EXPECT_EQ(number, 101);
    EXPECT_EQ(text, nullptr);
    {
        GuiservicesValue v(guiservices_pair(pk_wstr_vector(u"lib.ocx"), pk_wstr_vector(u"PIC")));
        guiservices_hold(bm, GS_FILE, v.w);
    }
    EXPECT_EQ(gui_file_property(bm, out, u".BMP", 64, &text, &number), GFK_OCX);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"PIC");
    // A simple File takes the default extension only when it has none; case is kept.
    const struct {
        const char16_t *file, *shown;
        int kind;
    } simple[] = {{u"Pics/Logo", u"Pics/Logo.BMP", 10}, {u"Logo.Png", u"Logo.Png", 4}, {u"", u"", 9}};
    for (const auto &c : simple) {
        GuiservicesValue v(pk_wstr_vector(c.file));
        guiservices_hold(bm, GS_FILE, v.w);
        EXPECT_EQ(gui_file_property(bm, out, u".BMP", 64, nullptr, nullptr), c.kind);
        EXPECT_EQ(std::u16string(out), c.shown);
    }
    // A name longer than the buffer is cut, never overrun.
    GuiservicesValue v(pk_wstr_vector(u"abcdefghij"));
    guiservices_hold(bm, GS_FILE, v.w);
    gui_file_property(bm, out, u".BMP", 6, nullptr, nullptr);
    EXPECT_EQ(std::u16string(out), u"abcde");
}

TEST_F(GuiServices, AcceleratorRegistersWithTheEnclosingContainer) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word s = guitest_create(GC_SUBFORM, f);
    Word b = guitest_create(GC_BUTTON, s);
    uint64_t fw = gui_object_hwnd(f);
    GuiservicesValue key(guiservices_ints({65, 2}));
    EXPECT_EQ(gui_set_accelerator(b, key.w, 1), 1);
    EXPECT_EQ(gui_find_accelerator(fw, 65, 2), b) << "the Form's table holds it";
    EXPECT_EQ(gui_held_value(b, GS_ACCELERATOR), key.w) << "stored";
    EXPECT_EQ(gui_set_accelerator(b, 0, 1), 1);
    EXPECT_EQ(gui_find_accelerator(fw, 65, 2), 0u) << "cleared";
    EXPECT_EQ(gui_held_value(b, GS_ACCELERATOR), 0u);
    // An object without a container answers 0.
    Word t = guitest_create(GC_TIMER, GUI_ROOT);
    EXPECT_EQ(gui_set_accelerator(t, key.w, 1), 0);
}

TEST_F(GuiServices, SplitterPairs) {
    Word a = guitest_named(GC_FORM, GUI_ROOT, u"fa");
    Word b = guitest_named(GC_FORM, GUI_ROOT, u"fb");
    guitest_named(GC_FORM, a, u"fc");
    guitest_named(GC_TIMER, GUI_ROOT, u"tm");
    Word sp = guitest_create(65, a);
    // The Splitter's window, as its control will make it.
    QwHwnd spw = qw_create_window(0, u"QuorvaObject", u"", WS_CHILD, 0, 0, 4, 4, (QwHwnd)gui_object_hwnd(a), 0, 0);
    gui_rec_set_u64(gui_object_get(sp), GREC_OS_HANDLE, spw);
    ASSERT_EQ(gui_object_hwnd(sp), spw);
    qw_set_window_long(gui_object_hwnd(sp), GWL_WNDPROC, reinterpret_cast<int64_t>(&guiservices_split_proc));
    GuiservicesValue na(pk_wstr_vector(u"fa")), nb(pk_wstr_vector(u"fb")), nc(pk_wstr_vector(u"fa.fc")),
        nt(pk_wstr_vector(u"tm")), nx(pk_wstr_vector(u"nothing"));
    const struct {
        Word first, second;
        uint32_t error;
    } cases[] = {{na.w, nc.w, EN_DOMAIN}, {na.w, nt.w, EN_DOMAIN}, {nx.w, 0, EN_DOMAIN},
                 {na.w, nb.w, 0},         {0, 0, 0}};
    for (const auto &k : cases)
        EXPECT_EQ(guiservices_error([&] { gui_set_split_objects(0, k.first, k.second); }), k.error);
    for (Word w : {a, b}) gui_rec_set_u32(gui_object_get(w), GREC_FLAGS, gui_rec_flags(gui_object_get(w)) | GF_SPLIT_PENDING);
    gui_set_split_objects(sp, na.w, nb.w);
    for (Word w : {a, b}) EXPECT_EQ(gui_rec_flags(gui_object_get(w)) & GF_SPLIT_PENDING, 0u);
    EXPECT_EQ(guiservices_split_wp, gui_object_hwnd(a));
    EXPECT_EQ((uint64_t)guiservices_split_lp, gui_object_hwnd(b));
    // A missing value is the stored one: a second value with another parent still fails.
    EXPECT_EQ(guiservices_error([&] { gui_set_split_objects(sp, 0, nc.w); }), EN_DOMAIN);
    EXPECT_EQ(gui_object_block(sp)[GOB_SPLIT_SECOND], nb.w);
}

TEST_F(GuiServices, StyleBitsMergeOnlyTheMaskedBits) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    uint64_t w = gui_object_hwnd(f);
    qw_set_window_long(w, GWL_STYLE, 0x00F0);
    qw_set_window_long(w, GWL_EXSTYLE, 0x1);
    const int32_t pairs[6] = {0x0F0F, 0x00FF, 0x2, 0x2, 0x7, 0x4};
    gui_apply_style_bits(f, pairs);
    EXPECT_EQ(qw_get_window_long(w, GWL_STYLE) & 0xFFFF, 0x000F);
    EXPECT_EQ(qw_get_window_long(w, GWL_EXSTYLE), 0x3);
    int32_t six[6];
    gui_read_six_ints(f, six);
    const int32_t expected[6] = {0x000F, 0x00FF, 0x3, 0x2, 0x4, 0x4};
    six[0] &= 0xFFFF;  // the window's own visibility bit
    for (int i = 0; i < 6; i++) EXPECT_EQ(six[i], expected[i]) << i;
    // Masks accumulate; a bit outside every mask is the window's own.
    const int32_t more[6] = {0x1000, 0x1000, 0, 0, 0, 0};
    gui_apply_style_bits(f, more);
    gui_read_six_ints(f, six);
    EXPECT_EQ(six[0] & 0xFFFF, 0x100F);
    EXPECT_EQ(six[1], 0x10FF);
}

TEST_F(GuiServices, PropertyExposeRootSwaps) {
    int32_t start = gui_expose_root_swap(1);
    EXPECT_EQ(gui_expose_root_swap(start), 1);
    EXPECT_EQ(gui_expose_root_swap(start), start) << "twice gives back the start";
    HarnessRun run = harness_run({u"2401⌶1", u"2401⌶0", u"2401⌶0", u"2401⌶2"});
    EXPECT_EQ(run.output, std::to_string(start) + "\n1\n0\n");
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].number, EN_DOMAIN);
    EXPECT_EQ(gui_rec_u32(gui_object_get(GUI_ROOT), GREC_VSCROLL), 0u);
}

TEST_F(GuiServices, DockingAcceptsNamedFreeGuests) {
    Word host = guitest_named(GC_FORM, GUI_ROOT, u"host");
    Word g1 = guitest_named(GC_FORM, GUI_ROOT, u"g1");
    Word g2 = guitest_named(GC_FORM, GUI_ROOT, u"g2");
    Word g3 = guitest_named(GC_FORM, GUI_ROOT, u"g3");
    Word kid = guitest_named(GC_SUBFORM, host, u"g3");  // a child of the host named g3
    EXPECT_EQ(gui_dock_accepts(host, g1), 0) << "no DockChildren";
    {
        GuiservicesValue names(guiservices_pair(pk_wstr_vector(u"g1"), pk_wstr_vector(u"g2")));
        gui_object_extra_set(host, 0, names.w);
    }
    EXPECT_EQ(gui_dock_accepts(host, g1), 1);
    EXPECT_EQ(gui_dock_accepts(host, g3), 0) << "not named";
    // g2's name held by a function in the host's space.
    EXPECT_TRUE(harness_run({u"host.g2←{⍵}"}).errors.empty());
    EXPECT_EQ(gui_dock_accepts(host, g2), 0) << "its name is taken there";
    {
        GuiservicesValue one(pk_wstr_vector(u"g3"));
        gui_object_extra_set(host, 0, one.w);
    }
    EXPECT_EQ(gui_dock_accepts(host, g3), 0) << "g3 is a space there already";
    EXPECT_EQ(gui_dock_accepts(host, kid), 1) << "already the host's child";
}

// Moves the object's block from its slot to the free slot fresh, as a reload may.
void guiservices_move_slot(Word index, Word fresh) {
    ASSERT_EQ(gui_object_slot_claim(gui_object_block(index), fresh, fresh), fresh);
    gui_object_clear_slot(index);
}

TEST_F(GuiServices, RenumberingFollowsTheNewIndex) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word b = guitest_create(GC_BUTTON, f);
    Word t = guitest_create(GC_TIMER, GUI_ROOT);
    gui_object_vector_reserve(4);
    Word fresh = gui_object_vector_length();
    uint64_t fw = gui_object_hwnd(f), bw = gui_object_hwnd(b);
    ASSERT_EQ(accel_set(fw, b, 65, 0), 1);
    qw_set_window_long(bw, GWL_ID, (int64_t)b);
    guiservices_move_slot(b, fresh);
    gui_renumber_object(f, fresh);
    EXPECT_EQ(gui_rec_index(gui_object_get(fresh)), (int32_t)fresh);
    EXPECT_EQ(wprop_get(bw, WPROP_OBJECT), fresh);
    EXPECT_EQ(qw_get_window_long(bw, GWL_ID), (int64_t)fresh);
    auto *table = reinterpret_cast<AccelTable *>(wprop_get(fw, WPROP_ACCEL));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->entries[0].object, -(int32_t)fresh) << "negated until the rebuild";
    // A Timer's timer moves to the new index on the main window.
    QwHwnd main = (QwHwnd)hidden_parent_window();
    EXPECT_EQ(gui_rec_u32(gui_object_get(t), GREC_TIMER_INTERVAL), 1000u);
    timer_object_set(t, 1000);
    guiservices_move_slot(t, fresh - 1);
    gui_renumber_object(GUI_ROOT, fresh - 1);
    EXPECT_FALSE(qw_kill_timer(main, t));
    EXPECT_TRUE(qw_kill_timer(main, fresh - 1));
}

TEST_F(GuiServices, MovingAnObjectToANewParent) {
    Word f1 = guitest_named(GC_FORM, GUI_ROOT, u"f1");
    Word f2 = guitest_named(GC_FORM, GUI_ROOT, u"f2");
    Word b = guitest_named(GC_BUTTON, f1, u"b");
    Word *space = ns_space_of(gui_object_block(b)[GOB_SPACE]);
    gui_move_to_parent(f2, b);
    space = ns_space_of(gui_object_block(b)[GOB_SPACE]);
    EXPECT_EQ(gui_parent_index(b), f2);
    EXPECT_EQ(gui_last_child(f2), b);
    EXPECT_EQ(gui_first_child(f1), 0u);
    ns_push_frame();
    gui_enter_object_space(f2);
    Word *e = sym_lookup(u"b", 1, ET_CHAR16, sym_probe, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(sym_class(e), NC_NAMESPACE);
    EXPECT_EQ(ns_space_of(e[SYM_VALUE]), space);
    gui_enter_object_space(f1);
    e = sym_lookup(u"b", 1, ET_CHAR16, sym_probe, 0);
    EXPECT_TRUE(!e || sym_class(e) == NC_UNDEFINED) << "the old name went";
    ns_pop_frame();
    Word name = gui_object_space_name(b);
    char32_t got[16] = {};
    pk_chars_to_str32(ws_ptr(name), got, 15);
    EXPECT_EQ(std::u32string(got), U"#.f2.b");
    slot_release(&name);
    space = ns_space_of(gui_object_block(b)[GOB_SPACE]);
    ASSERT_TRUE(ws_is_block(space[NS_GUI]));
    EXPECT_EQ(ws_ptr(space[NS_GUI]), gui_object_block(b)) << "block and space bound both ways";
    ws_check(2);
}

}  // namespace

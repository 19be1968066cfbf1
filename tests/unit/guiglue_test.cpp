// The GUI glue's services: closing objects, user ranges, the server questions, the property,
// method and event lists with )PROPS and ⎕NL, the explorer's name-class tests, the walk flags,
// the clipboard offer and the Spinner's item or row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "core/parseint.h"
#include "err.h"
#include "host/window/clipboard.h"
#include "host/draw/image.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/activex.h"
#include "names/ns.h"
#include "names/silist.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"
#include "sysfns/syscmds/syscoms_internal.h"
#include "threads/thread_table.h"


namespace {

struct GuiGlue : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        harness_capture_channel();
        gui_high_accessibility = -1;
    }
    void TearDown() override {
        slot_release(&root_slot(RT_CLIP_OFFER));
        slot_release(&reg_ctx.regs[REG_WORK].value);
        slot_release(&Rslt());
        slot_release(&Rarg());
        activex_hooks = ActiveXHooks{};
        harness_release_channel();
        guitest_end();
    }
    // Made and realised in the root space.
    static Word create(int cls, const char16_t *name = nullptr) {
        gui_props_reset_defaults(cls, GuiClassTable[cls].kind);
        gui_staging.parent = GUI_ROOT;
        if (name) std::u16string(name).copy(gui_staging.name, 255);
        return gui_create_object(1);
    }
    static int name_class(const char16_t *name) {
        Word *e = sym_lookup(name, std::u16string(name).size(), ET_CHAR16, sym_probe, 0);
        return e ? sym_class(e) : -1;
    }
    // The character vectors of a nested vector.
    static std::vector<std::u16string> strings(Word v) {
        std::vector<std::u16string> out;
        Word *a = ws_ptr(v);
        for (Word i = 0; i < ws_array_count(a); i++) {
            char32_t buf[256];
            int64_t n = pk_chars_to_str32(ws_ptr(ws_array_data(a)[i]), buf, 255);
            out.emplace_back(buf, buf + n);
        }
        return out;
    }
    // ⎕NL with an optional left argument, run in the space of an object.
    static std::vector<std::u16string> nl(Word index, double cls, const char16_t *letters = nullptr) {
        ns_push_frame();
        gui_enter_object_space(index);
        pi_reg_set(REG_RARG, ws_word(pk_float_scalar(cls)));
        pi_reg_set(REG_LARG, letters ? ws_word(pk_vector_from_wstr(letters)) : 0);
        quad_nl();
        std::vector<std::u16string> out = strings(Rslt());
        slot_release(&Larg());
        ns_pop_frame();
        return out;
    }
};

// ---- Closing ----

TEST_F(GuiGlue, CloseErasesTheNameUnlessBit31) {
    Word f = create(GC_FORM, u"F");
    ASSERT_TRUE(f > 1);
    EXPECT_EQ(name_class(u"F"), NC_NAMESPACE);
    uint32_t front = thread_current_tid();
    gui_object_close(f);
    EXPECT_EQ(gui_object_find(f), nullptr);
    EXPECT_NE(name_class(u"F"), NC_NAMESPACE) << "the name went with the object";
    EXPECT_EQ(thread_current_tid(), front);

    Word g = create(GC_FORM, u"G");
    uint8_t *r = gui_object_find(g);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_KEEP_NAME);
    gui_object_close(g);
    EXPECT_EQ(gui_object_find(g), nullptr);
    EXPECT_EQ(name_class(u"G"), NC_NAMESPACE) << "bit 31 keeps the name";

    // An object that went meanwhile: nothing but the thread is touched.
    gui_object_close(g);
    EXPECT_EQ(thread_current_tid(), front);
}

// ---- Ranges and servers ----

TEST_F(GuiGlue, RangesAndServerKind) {
    double out[4];
    Word b = create(GC_BUTTON, u"B");
    gui_object_ranges(b, out);
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{0, 100, 0, 100}));
    Word f = create(GC_FORM, u"F");
    Word *props = ws_ptr(gui_object_block(f)[GOB_CLASS_BLOCK]);
    const double stored[4] = {-1, 1, 5, 25};
    memcpy(reinterpret_cast<uint8_t *>(props) + GCB_RANGES_BYTE, stored, sizeof stored);
    gui_object_ranges(f, out);
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{-1, 1, 5, 25}));

    EXPECT_EQ(gui_first_running_server(), 0u);
    EXPECT_EQ(gui_server_kind(), 3);
    Word *e = harness_insert_symbol(u"K");
    Word *space = ns_create(e);
    space[NS_FLAGS] |= NSF_CLASS;
    Word held = ws_word(space);
    slot_release(&held);  // the name holds it
    EXPECT_EQ(gui_server_kind(), 2) << "a class space under the root";

    Word ole = create(GC_OLESERVER, u"O");
    EXPECT_EQ(gui_server_kind(), 4);
    EXPECT_EQ(block_walk_flags(gui_object_block(ole)), 0x200A);
    const int ole_state = GREC_HEAD + 24;  // the server state word of an OLEServer's tail
    gui_rec_set_u32(gui_object_find(ole), ole_state, 1);
    EXPECT_EQ(block_walk_flags(gui_object_block(ole)), 0x200B);
    EXPECT_EQ(gui_first_running_server(), ole);
    create(GC_ACTIVEXCONTROL, u"X");
    EXPECT_EQ(gui_server_kind(), 0) << "an ActiveXControl after the OLEServer";
}

// ---- Lists ----

TEST_F(GuiGlue, PropsListsARangeSortedInColumns) {
    Word f = create(GC_FORM, u"F");
    gui_prop_list(f, 0);
    std::vector<std::u16string> all = strings(Rslt());
    EXPECT_NE(std::find(all.begin(), all.end(), u"XRange"), all.end());
    slot_release(&Rslt());

    ns_push_frame();
    gui_enter_object_space(f);
    harness_channel_text.clear();
    syscmd_list_props(U'A', U'C');
    listing_finish();
    // The hidden Cursor and Font are not listed; sorted by code unit.
    EXPECT_EQ(harness_channel_text, U"Accelerator     AcceptFiles     Active  AlphaBlend      AutoConf        BCol\n"
                                    U"Border  Caption ChildList       Coord   CursorObj\n");
    harness_channel_text.clear();
    syscmd_line_reset();
    syscmd_dispatch(12, 0);  // )METHODS: the internal names of the Form's row are left out
    EXPECT_EQ(harness_channel_text, U"Animate ChooseFont      Detach  GetFocus        GetFocusObj     GetTextSize\n"
                                    U"ShowSIP Wait\n");
    ns_pop_frame();

    // In a space that is no GUI object, the Root's lists.
    harness_channel_text.clear();
    syscmd_list_events(U'D', U'F');
    listing_finish();
    EXPECT_EQ(harness_channel_text, U"DDE     DisplayChange   ExitApp ExitWindows     FontCancel      FontOK\n");
}

TEST_F(GuiGlue, NameListAddsMembersInAGuiSpace) {
    Word bm = create(25, u"BM");  // Bitmap
    Word f = create(GC_FORM, u"F");
    EXPECT_EQ(nl(bm, -3.6), (std::vector<std::u16string>{u"Detach", u"FileRead", u"FileWrite", u"GetTextSize",
                                                         u"MakeGIF", u"MakePNG"}));
    EXPECT_EQ(nl(f, -8.6, u"C"), (std::vector<std::u16string>{u"Close", u"Configure", u"ContextMenu", u"Create"}));
    std::vector<std::u16string> props = nl(f, -2.6);
    EXPECT_TRUE(std::is_sorted(props.begin(), props.end()));
    EXPECT_NE(std::find(props.begin(), props.end(), u"Caption"), props.end());
    EXPECT_EQ(nl(f, -2.6, u"C"), (std::vector<std::u16string>{u"Caption", u"ChildList", u"Coord", u"CursorObj"}));
    // A plain space adds nothing.
    pi_reg_set(REG_RARG, ws_word(pk_float_scalar(-2.6)));
    quad_nl();
    EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), 0u);
}

// ---- The explorer, the walk flags ----

TEST_F(GuiGlue, MembersAndWalkFlags) {
    harness_run({u"'E' ⎕NS ''", u"'V' ⎕NS ''", u"V.x←1"});
    EXPECT_FALSE(ns_symbol_has_members(harness_symbol(u"E")));
    EXPECT_TRUE(ns_symbol_has_members(harness_symbol(u"V")));
    EXPECT_TRUE(ns_name_has_name_class(u"V", 1, 1u << NC_VARIABLE));
    EXPECT_FALSE(ns_name_has_name_class(u"nosuch", 6, ~0u));
    EXPECT_TRUE(ns_name_has_name_class(u"#", 1, 1u << NC_NAMESPACE));

    Word *space = ns_space_of(harness_value(u"V"));
    EXPECT_EQ(block_walk_flags(ws_ptr(space[NS_OWN_REF])), 1);
    EXPECT_EQ(block_walk_flags(space), 17);
    EXPECT_EQ(block_walk_flags(gui_object_block(create(GC_BUTTON, u"B"))), 10);
    EXPECT_EQ(block_walk_flags(gui_object_block(create(GC_FORM, u"F"))), 0x60A);
    Word *record = gui_event_record_new();
    EXPECT_EQ(block_walk_flags(record), 0);
    Word held = ws_word(record);
    slot_release(&held);
}

// ---- Values ----

TEST_F(GuiGlue, ClipOfferResult) {
    clip_offer_result();
    EXPECT_EQ(root_slot(RT_CLIP_OFFER), 0) << "nothing in the register: nothing offered";
    Word v = ws_word(pk_vector_from_wstr(u"abc"));
    pi_reg_set(REG_RSLT, v);
    clip_offer_result();
    EXPECT_EQ(root_slot(RT_CLIP_OFFER), v);
    EXPECT_EQ(Rslt(), 0);
}

TEST_F(GuiGlue, ItemOrRow) {
    HarnessRun r = harness_run({u"n←10 20 30", u"m←3 2⍴'abcdef'", u"z←0 2⍴'x'", u"e←⍬", u"c←'xyz'"});
    auto work = [] { return reg_ctx.regs[REG_WORK].value; };
    gui_item_or_row(harness_value(u"n"), 1);
    EXPECT_EQ(pk_item_as_int(ws_ptr(work()), 0, -1), 20);
    gui_item_or_row(harness_value(u"n"), 7);
    EXPECT_EQ(pk_item_as_int(ws_ptr(work()), 0, -1), 30) << "clamped to the last";
    EXPECT_EQ(ws_rank(ws_ptr(work())), 0);
    gui_item_or_row(harness_value(u"m"), 9);
    char32_t buf[8];
    EXPECT_EQ(pk_chars_to_str32(ws_ptr(work()), buf, 7), 2);
    EXPECT_EQ(std::u32string(buf, 2), U"ef");
    gui_item_or_row(harness_value(u"z"), 0);
    EXPECT_EQ(ws_rank(ws_ptr(work())), 1);
    EXPECT_EQ(ws_array_count(ws_ptr(work())), 0u);
    gui_item_or_row(harness_value(u"e"), 0);
    EXPECT_EQ(work(), 0) << "an empty numeric array gives no value";
    gui_item_or_row(harness_value(u"c"), 1);
    EXPECT_EQ(work(), harness_value(u"c")) << "a character vector is the result itself";
}

// ---- Bitmap image encoding ----

std::vector<uint8_t> guiglue_sent;
int guiglue_send_fails;
int guiglue_send(Word, const uint8_t *bytes, size_t n) {
    if (guiglue_send_fails) err_raise(EN_NONCE, 0, 0, "tcpip", 0);
    guiglue_sent.assign(bytes, bytes + n);
    return 1;
}

// Runs f with errors coming back as their number.
template <class F> uint32_t guiglue_guarded(F f) {
    int saved = err_main_started;
    err_main_started = 1;
    uint32_t en = err_guarded(f);
    err_main_started = saved;
    return en;
}

TEST_F(GuiGlue, MakePngAndGif) {
    Word bm = guitest_bitmap(u"BM");
    gui_make_image(bm, EV_MAKEPNG);
    Word *v = ws_ptr(Rslt());
    ASSERT_EQ(ws_elem_type(v), ET_INT8);
    const int8_t *b = reinterpret_cast<const int8_t *>(ws_array_data(v));
    EXPECT_EQ(std::vector<int8_t>(b, b + 4), (std::vector<int8_t>{-119, 80, 78, 71}));
    gui_make_image(bm, EV_MAKEGIF);
    EXPECT_EQ(memcmp(ws_array_data(ws_ptr(Rslt())), "GIF89a", 6), 0);

    // A block whose header does not describe it encodes nothing.
    Word bad = guitest_bitmap(u"BAD", std::vector<uint8_t>(30, 1));
    gui_make_image(bad, EV_MAKEPNG);
    EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), 0u) << "MakePNG: an empty vector";
    EXPECT_EQ(guiglue_guarded([&] { gui_make_image(bad, EV_MAKEGIF); }), (uint32_t)EN_LIMIT);
    EXPECT_EQ(bitmap_encode(create(GC_FORM, u"F"), 0, IMAGE_PNG), 0u) << "no Bitmap";
}

TEST_F(GuiGlue, TcpSendPicture) {
    Word bm = guitest_bitmap(u"BM");
    Word sock = create(GC_FORM, u"S");  // the hook stands for the socket: any object will do
    bitmap_socket_send = guiglue_send;
    harness_run({u"m←'S' 'TCPSendPicture' BM 'PNG'", u"g←'S' 'TCPSendPicture' BM", u"x←'S' 'TCPSendPicture' BM 'JPG'",
                 u"r←'S' 'TCPSendPicture' BM (1 3⍴'PNG')", u"n←'S' 'TCPSendPicture' S"});
    ASSERT_EQ(guiglue_guarded([&] { gui_tcp_send_picture(sock, harness_value(u"m")); }), 0u);
    gui_make_image(bm, EV_MAKEPNG);
    Word *png = ws_ptr(Rslt());
    EXPECT_EQ(guiglue_sent, std::vector<uint8_t>(reinterpret_cast<uint8_t *>(ws_array_data(png)),
                                                 reinterpret_cast<uint8_t *>(ws_array_data(png)) + ws_array_count(png)))
        << "the peer gets exactly the MakePNG bytes";
    gui_tcp_send_picture(sock, harness_value(u"g"));
    EXPECT_EQ(memcmp(guiglue_sent.data(), "GIF89a", 6), 0) << "without a format: GIF";
    EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 0, -1), (int32_t)guiglue_sent.size()) << "the byte count";

    EXPECT_EQ(guiglue_guarded([&] { gui_tcp_send_picture(sock, harness_value(u"x")); }), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(guiglue_guarded([&] { gui_tcp_send_picture(sock, harness_value(u"r")); }), (uint32_t)EN_RANK);
    EXPECT_EQ(guiglue_guarded([&] { gui_tcp_send_picture(sock, harness_value(u"n")); }), (uint32_t)EN_DOMAIN);

    // The socket refuses: its error comes back after the clean-up, the bitmap unlocked.
    guiglue_send_fails = 1;
    size_t blocks = qw_global_count();
    EXPECT_EQ(guiglue_guarded([&] { gui_tcp_send_picture(sock, harness_value(u"m")); }), (uint32_t)EN_NONCE);
    EXPECT_EQ(qw_global_count(), blocks);
    QwGlobal h = (QwGlobal)gui_object_hwnd(bm);
    EXPECT_FALSE(qw_global_unlock(h)) << "the bitmap's block is not left locked";
    guiglue_send_fails = 0;
    bitmap_socket_send = nullptr;
}

}  // namespace

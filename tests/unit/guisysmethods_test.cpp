// The system and maintenance methods as ⎕NQ hands them to the dispatcher: the command line,
// the service state, the debug flags, the re-fix and the workspace check, the core image,
// handles back to objects, and the parameter checks of rows whose partner is not built.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "err.h"
#include "gui/events/evmessage.h"
#include "gui/glue.h"
#include "gui/objlife.h"
#include "guitest.h"
#include "harness.h"
#include "partners/tcp.h"
#include "statuscapture.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "status.h"
#include "syserr.h"
#include "testheap.h"

namespace {

struct GuiSysMethods : ::testing::Test {
    static Word &current() { return guitest_current_event(); }
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        slot_release(&qdq_method_result);
        guitest_current_event_end();
        guitest_end();
    }
    // ⎕NQ's record: the message (object event items…) made from APL.
    int call(Word index, int event, std::vector<Word> items = {}) {
        slot_release(&current());
        Word *r = gui_event_record_new();
        current() = ws_word(r);
        r[GER_EVENT] = (Word)event;
        r[GER_INDEX] = index;
        r[GER_FLAGS] = EVF_APL_MADE;
        Word *m = ws_alloc_array(ET_POINTER, 1, items.size() + 2);
        ws_array_data(m)[0] = ws_word(pk_vector_from_wstr(u""));
        ws_array_data(m)[1] = ws_word(pk_int_scalar(event));
        for (size_t i = 0; i < items.size(); i++) ws_array_data(m)[2 + i] = items[i];
        ws_ptr(current())[GER_MESSAGE] = ws_word(m);
        return qdq_default_action(index, event, 1, 1);
    }
    uint32_t error_of(Word index, int event, std::vector<Word> items = {}) {
        return apl_catch([&] { call(index, event, items); }).number;
    }
    static Word num(int32_t v) { return ws_word(pk_int_scalar(v)); }
    static Word text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }
    static Word *result() { return ws_ptr(qdq_method_result); }
    static std::u32string result_text(Word v) {
        std::u32string s(ws_array_count(ws_ptr(v)), U'\0');
        pk_chars_to_str32(ws_ptr(v), s.data(), (int64_t)s.size());
        return s;
    }
};

TEST_F(GuiSysMethods, RootAndProcess) {
    call(GUI_ROOT, 148);
    ASSERT_GE(ws_array_count(result()), 1u);
    EXPECT_FALSE(result_text(ws_array_data(result())[0]).empty()) << "the program's name";
    call(GUI_ROOT, 145);
    EXPECT_TRUE(ws_is_char_type(ws_elem_type(result())) || ws_array_count(result()) == 0);
    call(GUI_ROOT, 92);
    EXPECT_EQ(ws_array_count(result()), 7u);
    EXPECT_EQ(ws_elem_type(result()), ET_INT32);
    call(GUI_ROOT, 992);
    EXPECT_EQ(ws_array_count(result()), 8u) << "eight hexadecimal digits";
    EXPECT_EQ(error_of(GUI_ROOT, 850, {num(-1), text(u"NOPE")}), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(call(GUI_ROOT, 850, {num(-1), text(u"UTF-8")}), 1);
}

TEST_F(GuiSysMethods, MaintenanceEntries) {
    int before = call(GUI_ROOT, 990);
    uint32_t saved = ws_debug_flags;
    call(GUI_ROOT, 991, {num(0)});
    EXPECT_EQ(call(GUI_ROOT, 991, {num(0)}), 0) << "the previous flag word";
    ws_debug_flags = saved;
    EXPECT_EQ(error_of(GUI_ROOT, 994, {num(1)}), (uint32_t)EN_NONCE);
    EXPECT_EQ(call(GUI_ROOT, 994, {num(0)}), 1);
    EXPECT_EQ(pk_item_as_int(result(), 0, -9), 0);
    slot_release(&qdq_method_result);  // taken by ⎕NQ
    EXPECT_EQ(call(GUI_ROOT, 990), before) << "the re-fix changes nothing the check sees";
    EXPECT_EQ(call(GUI_ROOT, 993), -1) << "no name";
    EXPECT_EQ(call(GUI_ROOT, 811, {text(u"note")}), 1);
    EXPECT_EQ(pk_item_as_int(result(), 0, 0), -1) << "no status window";
    EXPECT_EQ(pk_item_as_int(result(), 0, 0), -1);
}

// AddText and AddLine reach the status routes by the StatusFlags mask; flag 0x10 keeps a text off
// the remote link only, not off the rest.
std::vector<std::u16string> host_texts;
TEST_F(GuiSysMethods, StatusTextsFollowTheMask) {
    status_mask_reset();
    StatusHostOutputFn saved = status_set_host_output(
        [](const char16_t *, const char16_t *t, uint32_t) { host_texts.emplace_back(t); });
    host_texts.clear();
    call(GUI_ROOT, 811, {text(u"quiet"), num(0x12)});
    call(GUI_ROOT, 812, {text(u"line"), num(0x12)});
    call(GUI_ROOT, 811, {text(u"masked"), num(0x40)});
    status_set_host_output(saved);
    EXPECT_EQ(host_texts, (std::vector<std::u16string>{u"quiet", u"line\r\n"}));
    EXPECT_EQ(call(GUI_ROOT, 810, {num(1), num(1)}), 1) << "nothing to clear without the window";
}

TEST_F(GuiSysMethods, CoreImageGoesThroughTheAplcoreWriter) {
    static std::string seen;
    static int reason;
    AplcoreWriterFn saved = syserr_aplcore_writer;
    syserr_aplcore_writer = [](const char *path, int code, int) { return seen = path, reason = code, 1; };
    EXPECT_EQ(call(GUI_ROOT, 993, {text(u"/tmp/dump.core")}), 1);
    EXPECT_EQ(seen, "/tmp/dump.core");
    EXPECT_EQ(reason, 993);
    syserr_aplcore_writer = saved;
}

TEST_F(GuiSysMethods, HandlesBackToObjects) {
    Word f = guitest_named(GC_FORM, GUI_ROOT, u"f");
    call(GUI_ROOT, 136, {ws_word(pk_int64_scalar((int64_t)gui_object_hwnd(f)))});
    EXPECT_EQ(result_text(qdq_method_result), U"f");
    call(GUI_ROOT, 136, {num(12345)});
    EXPECT_EQ(ws_array_count(result()), 0u);
    call(GUI_ROOT, 129, {num(12345)});
    EXPECT_EQ(qdq_method_result, reg_ctx.shared_scalars[2]) << "the shared empty numeric vector";
}

TEST_F(GuiSysMethods, ParameterChecksBeforeThePartner) {
    struct Case { Word index; int event; std::vector<Word> items; uint32_t error; } cases[] = {
        {GUI_ROOT, 375, {num(1), num(2)}, EN_LENGTH},          // four items
        {GUI_ROOT, 521, {ws_word(pk_alloc_matrix(ET_CHAR16, 2, 2))}, EN_RANK},
        {GUI_ROOT, 521, {}, EN_DOMAIN},
        {GUI_ROOT, 860, {num(1), num(2), num(3), num(4), num(5)}, EN_LENGTH},
        {GUI_ROOT, 149, {text(u"f")}, EN_DOMAIN},
        {GUI_ROOT, 811, {num(3)}, EN_DOMAIN},
        {GUI_ROOT, 143, {text(u"table")}, EN_DOMAIN},  // no translation table to replace
        {GUI_ROOT, 540, {}, EN_DOMAIN},               // the sink's interface name
        {GUI_ROOT, 541, {num(2)}, EN_DOMAIN},
        {GUI_ROOT, 590, {ws_word(pk_alloc_matrix(ET_CHAR16, 2, 2))}, EN_RANK},
    };
    for (Case &k : cases) EXPECT_EQ(error_of(k.index, k.event, k.items), k.error) << k.event;
    // Rows without a partner say so; removing an empty member name does nothing; the event-sink
    // rows are an OLEClient's, ignored by other objects.
    EXPECT_EQ(call(GUI_ROOT, 542), 1);
    EXPECT_EQ(call(GUI_ROOT, 541, {text(u"IAny")}), 1);
    AplErr e = apl_catch([&] { call(GUI_ROOT, 580); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, 81) << "not available";
    EXPECT_EQ(e.source, "qdq.c");
    EXPECT_EQ(call(GUI_ROOT, 590, {text(u"")}), 1);
    EXPECT_EQ(call(GUI_ROOT, 555, {text(u"a"), text(u"b"), num(1)}), 0) << "_SetEventInfo reads and does nothing";
}

TEST_F(GuiSysMethods, MakePngThroughTheDispatcher) {
    Word bm = guitest_bitmap(u"BM");
    EXPECT_EQ(call(bm, 260), 1);
    ASSERT_GE(ws_array_count(result()), 8u);
    const int32_t signature[] = {-119, 80, 78, 71, 13, 10, 26, 10};
    for (int i = 0; i < 8; i++) EXPECT_EQ(pk_item_as_int(result(), i, 0), signature[i]) << i;
    slot_release(&qdq_method_result);
    EXPECT_EQ(call(bm, 261), 1);
    EXPECT_GT(ws_array_count(result()), 6u) << "a GIF";
}

// The bytes TCPSendPicture's encoder hands the socket.
std::string sysm_sent;
int sysm_capture(Word, const uint8_t *bytes, size_t n) {
    sysm_sent.assign(reinterpret_cast<const char *>(bytes), n);
    return 1;
}

TEST_F(GuiSysMethods, SocketRowsGoToTheSocket) {
    guitest_bitmap(u"BM");
    gui_props_reset_defaults(GC_TCPSOCKET, GC_TCPSOCKET);
    gui_staging.parent = GUI_ROOT;
    tcp_staging_clear(&tcp_staging);
    Word style = text(u"raw");
    Word local = ws_word(pk_vector_from_wstr(u"127.0.0.1"));  // listening on a free port
    tcp_parse_property(&tcp_staging, TP_STYLE, ws_ptr(style));
    tcp_parse_property(&tcp_staging, TP_LOCAL_ADDR, ws_ptr(local));
    Word port = num(0);
    tcp_parse_property(&tcp_staging, TP_LOCAL_PORT, ws_ptr(port));
    slot_release(&port);
    slot_release(&style);
    slot_release(&local);
    ns_push_frame();
    Word sock = gui_create_object(1);
    ns_pop_frame();
    tcp_staging_clear(&tcp_staging);
    ASSERT_NE(sock, 0u);
    auto saved = bitmap_socket_send;
    bitmap_socket_send = sysm_capture;
    call(sock, 380, {text(u"BM")});
    EXPECT_EQ(sysm_sent.compare(0, 6, "GIF89a"), 0) << "without a format: GIF";
    EXPECT_EQ(pk_item_as_int(result(), 0, -1), (int32_t)sysm_sent.size()) << "the byte count";
    EXPECT_EQ(error_of(sock, 380, {text(u"BM"), text(u"png")}), (uint32_t)EN_DOMAIN);
    bitmap_socket_send = saved;

    status_capture_begin();
    EXPECT_EQ(error_of(sock, 375, {num(1), num(2)}), (uint32_t)EN_LENGTH);
    EXPECT_NE(status_capture_end().find("Wrong number of arguments to TCPSend."), std::string::npos);
    call(sock, 370);  // APL made: the socket stays
    EXPECT_TRUE(gui_object_find(sock));
    call(sock, 374);
    EXPECT_FALSE(gui_object_find(sock)) << "TCPClose deletes the socket";
}

// AmbientChanged: a container hands the change to the control it sits in (as an event there);
// a control tells its windows and its descendants' windows of a changed colour, the children
// first, and has nothing to do for other ambient properties.
TEST_F(GuiSysMethods, AmbientChanges) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word control = guitest_named(GC_ACTIVEXCONTROL, form, u"AXC");
    Word button = guitest_create(GC_BUTTON, control);
    ASSERT_TRUE(gui_object_find(button));
    QwHwnd cw = guitest_hwnd(control), bw = guitest_hwnd(button);
    {
        GuitestMessageSpy spy(2166, {cw, bw});
        EXPECT_EQ(call(control, 533, {num(-701)}), 1);
        EXPECT_EQ(spy.take(), (std::vector<std::pair<QwHwnd, uint64_t>>{{bw, 2}, {cw, 2}})) << "BackColor";
        call(control, 533, {num(-704)});
        EXPECT_EQ(spy.take(), (std::vector<std::pair<QwHwnd, uint64_t>>{{bw, 1}, {cw, 1}})) << "ForeColor";
        call(control, 533, {num(-710)});
        EXPECT_TRUE(spy.take().empty());
    }
    // A container's change arrives at its parent as AmbientChanged with the property. (Only a
    // hosting container makes an ActiveXContainer: a child object stands in for one.)
    Word container = guitest_named(GC_ACTIVEXCONTROL, control, u"AXS");
    ASSERT_TRUE(gui_object_find(container));
    gui_object_get(container)[GREC_CLASS] = 74;
    Word one = num(1);
    gui_event_set(control, 533, one);
    slot_release(&one);
    call(container, 533, {num(-703)});
    Word *r = qdq_next_event(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r[GER_EVENT], 533u);
    EXPECT_EQ(r[GER_INDEX], control);
    EXPECT_EQ((int64_t)r[GER_PARAMS], -703);
    Word taken = ws_word(r);
    slot_release(&taken);
    // Its class back, so that its destruction frees the control's server record.
    gui_object_get(container)[GREC_CLASS] = GC_ACTIVEXCONTROL;
}

// FileRead and FileWrite of the Session: 0 without a File or when the workspace cannot be read
// or written, 1 when it was.
TEST_F(GuiSysMethods, SessionFiles) {
    Word session = guitest_create(GC_SESSION, GUI_ROOT, 0, 1);
    EXPECT_EQ(call(session, 90), 0);
    EXPECT_EQ(call(session, 91), 0);
    char dir[] = "/tmp/quorva_sysm_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path = std::string(dir) + "/saved.qws";
    std::u16string wide(path.begin(), path.end());
    gui_held_set(session, GS_FILE, text(wide.c_str()));
    EXPECT_EQ(call(session, 90), 0) << "no such workspace";
    harness_run({u"sysm_mark←42"});
    EXPECT_EQ(call(session, 91), 1);
    EXPECT_EQ(access(path.c_str(), R_OK), 0);
    harness_run({u"sysm_mark←0"});
    // The load that worked starts the interpreter afresh in the loaded workspace.
    EXPECT_EQ(error_of(session, 90), (uint32_t)EN_RESTART);
    EXPECT_EQ(pk_item_as_int(ws_ptr(harness_value(u"sysm_mark")), 0, -1), 42);
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace

// The remote protocol's message layer from inside: guarded handler runs (InternalError, the
// state indicator, registers and local roots as they were, SetThread without the save, nested
// guards), the message buffer's growth and a failing allocation, raw sends, fields the direct
// writer leaves out or refuses, and the field conversions of every type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "remote_capture_test.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "core/parseint.h"
#include "remote/dispatch.h"
#include "remote/messages.h"

namespace {

std::vector<std::string> remote_dispatch_test_sent;

int remote_dispatch_test_capture(const char *, const char *text, int64_t length) {
    remote_dispatch_test_sent.emplace_back(text, (size_t)length);
    return 0;
}

// Captures what is sent, with the link state given.
struct RemoteDispatch : RemoteCaptureLines {
    void SetUp() override {
        remote_dispatch_test_sent.clear();
        remote_capture_begin(remote_dispatch_test_capture);
    }
    void TearDown() override { remote_capture_end(); }
};

uint32_t remote_dispatch_test_error = EN_DOMAIN;
void remote_dispatch_test_raise(int, Word *) { err_raise(remote_dispatch_test_error, 0, 0, "test", 1); }

// Fills registers 1-10, pushes frames and links a local root, then fails.
void remote_dispatch_test_mess(int, Word *) {
    frame_push_mark();
    frame_push_mark();
    for (int r = 1; r <= 10; r++) pi_reg_set(r, ws_word(pk_vector_from_str8("junk")));
    static LocalRoot left_behind;
    roots_link(&left_behind, ws_word(pk_vector_from_str8("held")));
    err_raise(EN_DOMAIN, 0, 0, "test", 2);
}

void remote_dispatch_test_keep(int, Word *) { pi_reg_set(REG_WORK, ws_word(pk_int_scalar(77))); }

int remote_dispatch_test_inner = 0;
void remote_dispatch_test_nested(int, Word *) {
    remote_dispatch_test_inner = (int)remote_guarded([] { err_raise(EN_LENGTH, 0, 0, "test", 3); });
    remote_send("AfterInner", nullptr);
}

TEST_F(RemoteDispatch, FailingHandlerSendsInternalErrorWhileTheLinkIsUp) {
    const RemoteCommand row{99, "TestRow", remote_dispatch_test_raise};
    struct Case {
        int link;
        uint32_t error;
        size_t sent;
    } cases[] = {{LINK_UP, EN_DOMAIN, 1}, {LINK_DOWN, EN_DOMAIN, 0}, {LINK_UP, EN_THREAD_QUIT, 0}};
    for (const Case &c : cases) {
        remote_dispatch_test_sent.clear();
        LinkState = c.link;
        remote_dispatch_test_error = c.error;
        Word fields = 0;
        remote_run_handler(&row, &fields, "testrow");
        ASSERT_EQ(remote_dispatch_test_sent.size(), c.sent) << c.link << " " << c.error;
    }
    LinkState = LINK_UP;
    remote_dispatch_test_error = EN_DOMAIN;
    remote_dispatch_test_sent.clear();
    Word fields = 0;
    remote_run_handler(&row, &fields, "testrow");
    EXPECT_EQ(remote_dispatch_test_sent.at(0),
              "[\"InternalError\",{\"error\":11,\"error_text\":\"DOMAIN ERROR\",\"dmx\":0,\"message\":\"TestRow\"}]");
}

TEST_F(RemoteDispatch, HandlerLeavesInterpreterAsItWas) {
    pi_reg_set(REG_RARG, ws_word(pk_vector_from_str8("kept")));
    Word rarg = Rarg();
    Word frames = frame_list_depth();
    LocalRoot *head = roots_head;
    const RemoteCommand row{98, "Mess", remote_dispatch_test_mess};
    Word fields = 0;
    remote_run_handler(&row, &fields, "Mess");
    EXPECT_EQ(Rarg(), rarg);
    for (int r = 1; r <= 10; r++) EXPECT_EQ(reg_ctx.regs[r].value, r == REG_RARG ? rarg : 0) << r;
    EXPECT_EQ(frame_list_depth(), frames);
    EXPECT_EQ(roots_head, head);
    EXPECT_TRUE(remote_dispatch_test_sent.empty());  // the link is down

    // SetThread runs without the register save: what it leaves in a register stays.
    const RemoteCommand set_thread = RemoteCommandTable[REMOTE_SET_THREAD];
    EXPECT_STREQ(set_thread.name, "SetThread");
    const RemoteCommand keep{REMOTE_SET_THREAD, "SetThread", remote_dispatch_test_keep};
    remote_run_handler(&keep, &fields, "SetThread");
    EXPECT_TRUE(ws_is_block(reg_ctx.regs[REG_WORK].value));
    const RemoteCommand other{36, "GetThreads", remote_dispatch_test_keep};
    pi_reg_set(REG_WORK, 0);
    remote_run_handler(&other, &fields, "GetThreads");
    EXPECT_EQ(reg_ctx.regs[REG_WORK].value, 0);

    // A guard inside a handler catches its own error; the handler goes on.
    LinkState = LINK_UP;
    const RemoteCommand nested{97, "Nested", remote_dispatch_test_nested};
    remote_run_handler(&nested, &fields, "Nested");
    EXPECT_EQ(remote_dispatch_test_inner, (int)EN_LENGTH);
    ASSERT_EQ(remote_dispatch_test_sent.size(), 1u);
    EXPECT_EQ(remote_dispatch_test_sent[0], "[\"AfterInner\",{}]");
    EXPECT_EQ(frame_list_depth(), frames);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(RemoteDispatch, TableAndLookup) {
    for (int i = 0; i < REMOTE_COMMANDS; i++) {
        EXPECT_EQ(RemoteCommandTable[i].id, (uint64_t)i);
        EXPECT_EQ(remote_find_command(RemoteCommandTable[i].name), &RemoteCommandTable[i]);
    }
    EXPECT_STREQ(RemoteCommandTable[50].name, "MakeWindowReadOnly");
    EXPECT_EQ(remote_find_command("identify")->id, 0u);
    EXPECT_EQ(remote_find_command("")->id, 0u);
}

size_t remote_dispatch_test_reallocs = 0, remote_dispatch_test_fail_at = 0;
void *remote_dispatch_test_realloc(void *p, size_t n) {
    return ++remote_dispatch_test_reallocs == remote_dispatch_test_fail_at ? nullptr : realloc(p, n);
}

TEST_F(RemoteDispatch, BufferGrowthAndFailure) {
    struct Step {
        size_t append, capacity;
    } steps[] = {{10, 1024}, {1013, 1024}, {1, 2048}, {3000, 5120}, {0, 5120}};
    MessageBuffer b{};
    std::string bytes(4000, 'x');
    for (const Step &s : steps) {
        msgbuf_append(&b, bytes.data(), s.append);
        EXPECT_EQ(b.capacity, s.capacity) << s.append;
    }
    EXPECT_EQ(b.length, 4024u);
    msgbuf_free(&b);

    // A growth that fails: -1, nothing sent (the sanitizer tree sees any leak).
    std::string text(3000, 'y');
    FieldRecord f{};
    f.name = "t";
    f.type = FIELD_STRING;
    f.value.s = text.c_str();
    for (size_t fail : {1, 2}) {
        msgbuf_realloc = remote_dispatch_test_realloc;
        remote_dispatch_test_reallocs = 0;
        remote_dispatch_test_fail_at = fail;
        EXPECT_EQ(remote_send("Big", &f, nullptr), -1);
        msgbuf_realloc = realloc;
    }
    EXPECT_TRUE(remote_dispatch_test_sent.empty());

    // Raw texts below 2048 bytes are sent, longer ones are not.
    std::string raw(2047, 'r');
    EXPECT_EQ(remote_send_formatted("Raw", "%s", raw.c_str()), 1);
    EXPECT_EQ(remote_send_formatted("Raw", "%s!", raw.c_str()), 0);
    ASSERT_EQ(remote_dispatch_test_sent.size(), 1u);
    EXPECT_EQ(remote_dispatch_test_sent[0], raw);
}

// The message ["M",{...}] of one record, or the status.
std::string remote_dispatch_test_write(FieldRecord *r) {
    int status = 0;
    int64_t length = 0;
    char *text = remote_build_message("M", &status, &length, r, nullptr);
    if (!text) return std::to_string(status);
    std::string s(text, (size_t)length);
    free(text);
    return s;
}

TEST_F(RemoteDispatch, DirectWriterRefusalsAndOmissions) {
    // An integer vector with an item beyond 32 bits is left out on the direct route.
    LocalRoot big;
    roots_link(&big, ws_word(ws_alloc_array(ET_INT64, 1, 2)));
    int64_t *items = reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(big.value)));
    items[0] = 1;
    items[1] = (int64_t)1 << 40;
    FieldRecord a{}, n{};
    a.name = "a";
    a.type = FIELD_ARRAY;
    a.value.slot = &big.value;
    n.name = "n";
    n.type = FIELD_INT;
    n.value.i = -3;
    EXPECT_EQ(remote_send("X", &a, &n, nullptr), 0);
    items = reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(big.value)));
    items[1] = 2;
    EXPECT_EQ(remote_send("X", &a, &n, nullptr), 0);
    ASSERT_EQ(remote_dispatch_test_sent.size(), 2u);
    EXPECT_EQ(remote_dispatch_test_sent[0], "[\"X\",{\"n\":-3}]");
    EXPECT_EQ(remote_dispatch_test_sent[1], "[\"X\",{\"a\":[1,2],\"n\":-3}]");
    roots_unlink(&big);
    slot_release(&big.value);

    // FIELD_WIDE: a pair is one 4-byte sequence, a lone surrogate -5; NaN is null.
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00}, lone[] = {u'a', 0xD83D};
    FieldRecord w{};
    w.name = "w";
    w.type = FIELD_WIDE;
    w.value.count = 3;
    w.data = pair;
    EXPECT_EQ(remote_dispatch_test_write(&w), "[\"M\",{\"w\":\"a\xF0\x9F\x98\x80\"}]");
    w.value.count = 2;
    w.data = lone;
    EXPECT_EQ(remote_dispatch_test_write(&w), "-5");
    FieldRecord d{};
    d.name = "d";
    d.type = FIELD_NUMBER;
    d.value.d = std::nan("");
    EXPECT_EQ(remote_dispatch_test_write(&d), "[\"M\",{\"d\":null}]");
    // A type outside 1..8 takes the namespace route, which skips the field; the direct writer
    // itself answers 99.
    d.type = 9;
    EXPECT_EQ(remote_dispatch_test_write(&d), "[\"M\",{}]");
    MessageBuffer b{};
    FieldRecord *list[] = {&d, nullptr};
    EXPECT_EQ(json_write_message("M", &b, list), 99);
    msgbuf_free(&b);
    EXPECT_TRUE(remote_dispatch_test_sent.size() == 2u);
}

// Field conversions: each value (an APL expression) read as a type, then written; and the APL
// value of the record read back.
TEST_F(RemoteDispatch, FieldConversions) {
    struct Case {
        const char16_t *expr;
        int type;
        const char *written;  // the message, or the status
        int back_type;        // element type of field_to_apl's result (-1: not checked)
    } cases[] = {
        {u"42", FIELD_INT, "[\"M\",{\"f\":42}]", -1},
        {u"1=1", FIELD_INT, "[\"M\",{\"f\":1}]", -1},      // a Boolean's high bit
        {u"0=1", FIELD_INT, "[\"M\",{\"f\":0}]", -1},
        {u",42", FIELD_INT, "-5", -1},                     // a one-item vector
        {u"2.5", FIELD_INT, "-5", -1},
        {u"¯3000000000", FIELD_INT, "-5", -1},
        {u"'a'", FIELD_INT, "-5", -1},
        {u"1 0 1 1 0 0 0 0 1", FIELD_INTS, "[\"M\",{\"f\":[1,0,1,1,0,0,0,0,1]}]", ET_INT32},
        {u"1 2.0 ¯3", FIELD_INTS, "[\"M\",{\"f\":[1,2,-3]}]", ET_INT32},
        {u"1 2.5", FIELD_INTS, "-5", -1},
        {u"1 (2 3)", FIELD_INTS, "-5", -1},
        {u"5", FIELD_INTS, "-5", -1},                      // a scalar
        {u"7", FIELD_NUMBER, "[\"M\",{\"f\":7}]", ET_DOUBLE},
        {u"0.25", FIELD_NUMBER, "[\"M\",{\"f\":0.25}]", ET_DOUBLE},
        {u",0.25", FIELD_NUMBER, "-5", -1},
        {u"1 2.5 ¯1E¯7", FIELD_NUMBERS, "[\"M\",{\"f\":[1,2.5,-1e-07]}]", ET_DOUBLE},
        {u"'abé'", FIELD_STRING, "[\"M\",{\"f\":\"ab\xC3\xA9\"}]", ET_CHAR32},
        {u"'a'", FIELD_STRING, "-5", -1},
        {u"2 2⍴'ab'", FIELD_STRING, "-5", -1},
        {u"'ab' (,'c')", FIELD_STRINGS, "[\"M\",{\"f\":[\"ab\",\"c\"]}]", ET_POINTER},
        {u"'ab' 'c'", FIELD_STRINGS, "-5", -1},
        {u"'a⍴'", FIELD_WIDE, "[\"M\",{\"f\":\"a\xE2\x8D\xB4\"}]", ET_CHAR16},
        {u"⎕UCS 128512", FIELD_WIDE, "-5", -1},
        {u"(1 2) 'ab'", FIELD_ARRAY, "[\"M\",{\"f\":[[1,2],\"ab\"]}]", ET_POINTER},
        {u"2 2⍴⍳4", FIELD_ARRAY, "-5", -1},  // the namespace route; the export refuses a matrix
    };
    for (const Case &c : cases) {
        harness_run({std::u16string(u"v←") + c.expr});
        Word v = harness_value(u"v");
        ASSERT_NE(v, 0);
        LocalRoot array;
        roots_link(&array);
        FieldRecord r{};
        r.name = "f";
        r.type = c.type;
        if (c.type == FIELD_ARRAY) r.value.slot = &array.value;
        int status = field_from_apl(&r, &harness_symbol(u"v")[SYM_VALUE]);
        std::string got = status ? std::to_string(status) : remote_dispatch_test_write(&r);
        if (c.type == FIELD_ARRAY) {
            EXPECT_EQ(array.value, harness_value(u"v"));
        }
        EXPECT_EQ(got, c.written) << c.type;
        if (!status && c.back_type >= 0) {
            Word *z = field_to_apl(&r);
            ASSERT_NE(z, nullptr);
            EXPECT_EQ(ws_elem_type(z), c.back_type) << c.type;
            EXPECT_EQ(r.status, 0);
            Word back = ws_word(z);
            slot_release(&back);
        }
        EXPECT_EQ(field_record_free(&r), 0);
        roots_unlink(&array);
        slot_release(&array.value);
    }
    FieldRecord bad{};
    bad.type = 9;
    EXPECT_EQ(field_to_apl(&bad), nullptr);
    EXPECT_EQ(bad.status, -4);
    EXPECT_EQ(field_record_free(&bad), -4);
    harness_run({u")erase v"});
}

}  // namespace

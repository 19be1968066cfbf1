// ⎕SR on a pseudo-terminal: the keys are written to the master before the read runs, and the
// result and ⎕SM are checked afterwards. Argument checks, exit keys, the context, mouse exits,
// the end of input.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "census.h"
#include "err.h"
#include "files/trans.h"
#include "host/system/console.h"
#include "host/system/terminal.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "memory/walks/wscheck.h"
#include "names/events.h"
#include "names/external/term.h"
#include "guitest.h"
#include "harness.h"
#include "scalar/sf.h"
#include "session/pump.h"
#include "sm/sm.h"
#include "sm/srstate.h"
#include "smread_form.h"
#include "sysfns/syscmds/syscoms_internal.h"
#include "sysfns/sysvar.h"
#include "testheap.h"
#include "vtscreen.h"

namespace {

Word *srread_ints(const std::vector<int32_t> &v) {
    Word *r = ws_alloc_array(ET_INT32, 1, (Word)v.size());
    for (size_t i = 0; i < v.size(); i++) reinterpret_cast<int32_t *>(ws_array_data(r))[i] = v[i];
    return r;
}
Word *srread_str(const std::u32string &s) { return pk_vector_from_str32n(s.data(), s.size()); }
// A nested vector of the arrays (consumed).
Word *srread_nest(const std::vector<Word *> &items) {
    Word *r = ws_alloc_array(ET_POINTER, 1, (Word)items.size());
    for (size_t i = 0; i < items.size(); i++) ws_array_data(r)[i] = ws_word(items[i]);
    return r;
}
std::u32string srread_chars_of(Word *p) {
    std::u32string s((size_t)ws_array_count(p), U' ');
    pk_chars_to_str32(p, s.data(), (int64_t)s.size());
    return s;
}

// A pseudo-terminal as the console, and the terminal and screen state forgotten again.
void srread_terminal_open(VtScreen *vt) {
    setenv("TERM", "xterm-256color", 1);
    ASSERT_TRUE(vtscreen_open(vt, 25, 80));
    console_fd = vt->slave;
    term_forget();
    ASSERT_EQ(term_init(), 1);
    terminal_esc_wait_ms = 0;
}
void srread_terminal_close(VtScreen *vt) {
    sr_drop_saved_field();  // a read left by a time-out keeps it
    sm_screen_close();
    term_forget();
    console_fd = -1;
    terminal_esc_wait_ms = 25;
    vtscreen_close(vt);
}

// The screen-read fixture's heap and state, with a pseudo-terminal as the console.
struct SrRead : SmReadForm {
    VtScreen vt;
    std::string written;  // what the last read wrote to the terminal
    void SetUp() override {
        SmReadForm::SetUp();
        srread_terminal_open(&vt);
    }
    void TearDown() override {
        srread_terminal_close(&vt);
        SmReadForm::TearDown();
    }
    // Two four-blank text fields on rows 2 and 4 (behaviours given).
    void two_fields(double b1 = 0, double b2 = 0) {
        smread_assign({{smread_text({U"    "}), {2, 1, 0, 0, 0, b1}}, {smread_text({U"    "}), {4, 1, 0, 0, 0, b2}}});
    }
    // Runs left ⎕SR right (both consumed; left may be null) after the keys: the error.
    AplErr read(Word *left, Word *right, const std::string &keys = "") {
        if (!keys.empty()) vtscreen_type(&vt, keys);
        Larg() = left ? ws_word(left) : 0;
        Rarg() = ws_word(right);
        AplErr e = apl_catch([] { quad_sr(); });
        slot_release(&Larg());
        slot_release(&Rarg());
        written = vtscreen_pump(&vt);
        return e;
    }
    Word *item(int i) { return ws_ptr(ws_array_data(ws_ptr(Rslt()))[i]); }
    double num(int i, int k = 0) { return pk_item_as_double(item(i), k, -99); }
};

TEST_F(SrRead, TypedTabbedAndEntered) {
    two_fields();
    ASSERT_FALSE(read(nullptr, srread_ints({1, 2}), "ab\tcd\r").raised);
    ASSERT_EQ(ws_array_count(ws_ptr(Rslt())), 6);
    EXPECT_EQ(num(0), 2) << "the path as it stands in the argument";
    EXPECT_EQ(num(1), 1);
    EXPECT_EQ(num(2), 3);
    EXPECT_EQ(srread_chars_of(item(3)), U"ER");
    EXPECT_EQ(num(4), 0) << "an exit key alone reports 0";
    EXPECT_NE(num(5, 0), 0);
    EXPECT_NE(num(5, 1), 0);
    EXPECT_EQ(smread_chars(smread_contents(0)), U"ab  ");
    EXPECT_EQ(smread_chars(smread_contents(1)), U"cd  ");

    // The result handed back as the context: the next read starts where this one ended.
    Word *ctx = ws_ptr(ws_counted(Rslt()));
    slot_release(&Rslt());
    Word *keys = srread_nest({srread_str(U"QT"), srread_str(U"ER"), srread_str(U"EP")});
    ASSERT_FALSE(read(srread_nest({keys, ctx}), srread_ints({1, 2}), "x\r").raised);
    EXPECT_EQ(num(0), 2);
    EXPECT_EQ(num(2), 4);
    EXPECT_EQ(smread_chars(smread_contents(1)), U"cdx ");
    slot_release(&Rslt());

    // An empty exit list: the first key read ends the read with its name.
    ASSERT_FALSE(read(srread_nest({srread_str(U"")}), srread_ints({1, 2}), "z").raised);
    EXPECT_EQ(srread_chars_of(item(3)), U"z");
    EXPECT_EQ(smread_chars(smread_contents(0)), U"ab  ") << "the exit key is not typed";
    slot_release(&Rslt());

    // Names: ER is no exit key here (a new line in a one-row field: a beep), HO is.
    Word *names = srread_nest({srread_str(U"QT"), srread_str(U"F5"), srread_str(U"HO")});
    ASSERT_FALSE(read(srread_nest({names}), srread_ints({1}), "\r\x1b[H").raised);
    EXPECT_EQ(srread_chars_of(item(3)), U"HO");
    EXPECT_EQ(sr_beeps, 1u);
    slot_release(&Rslt());

    // With no screen on display ⎕SM is shown again first.
    sm_state_set(0, 0);
    ASSERT_FALSE(read(nullptr, srread_ints({2}), "e\r").raised);
    EXPECT_NE(sm_screen_state(), (Word)0);
    EXPECT_EQ(smread_chars(smread_contents(1)), U"edx ");
    slot_release(&Rslt());

    // End: the last column of the contents.
    ASSERT_FALSE(read(nullptr, srread_ints({1, 2}), "\x1b[F\r").raised);
    EXPECT_EQ(num(0), 1);
    EXPECT_EQ(num(2), 4);
    slot_release(&Rslt());
}

// Two fields whose contents are one array (as two equal literals of one line are): typing in
// each gives each its own copy, and the other field and the array stay as they were.
TEST_F(SrRead, FieldsSharingTheirContents) {
    for (bool wide : {false, true}) {
        Word *text = wide ? pk_vector_from_str32n(U"    ", 4) : pk_vector_from_str8("    ");
        LocalRoot keep;
        roots_link(&keep, ws_counted(ws_word(text)));
        ws_counted(keep.value);
        smread_assign({{ws_ptr(keep.value), {2, 1, 0, 0, 0, 0}}, {ws_ptr(keep.value), {4, 1, 0, 0, 0, 0}}});
        ASSERT_FALSE(read(nullptr, srread_ints({1, 2}), "ab\tcd\r").raised) << wide;
        EXPECT_EQ(smread_chars(smread_contents(0)), U"ab  ") << wide;
        EXPECT_EQ(smread_chars(smread_contents(1)), U"cd  ") << wide;
        EXPECT_EQ(smread_chars(ws_ptr(keep.value)), U"    ") << wide;
        roots_unlink(&keep);
        slot_release(&keep.value);
        slot_release(&Rslt());
        EXPECT_EQ(census_faults(), 0) << wide;
    }
}

TEST_F(SrRead, ArgumentErrors) {
    two_fields();
    struct Case {
        const char *what;
        Word *(*left)();
        Word *(*right)();
        uint32_t number;
    } cases[] = {
        {"rank 2", nullptr, [] { return pk_alloc_matrix(ET_INT32, 1, 1); }, EN_RANK},
        {"only names", nullptr, [] { return srread_nest({srread_str(U"F1")}); }, EN_DOMAIN},
        {"empty path", nullptr, [] { return srread_nest({srread_ints({}), srread_ints({1})}); }, EN_LENGTH},
        {"row 9", nullptr, [] { return srread_ints({1, 9}); }, EN_INDEX},
        {"not a sub-form", nullptr, [] { return srread_nest({srread_ints({1, 1})}); }, EN_LENGTH},
        {"context of 2", [] { return srread_nest({srread_str(U""), srread_ints({1, 1})}); },
         [] { return srread_ints({1, 2}); }, EN_LENGTH},
        {"context of 7", [] { return srread_nest({srread_str(U""), srread_ints({1, 1, 1, 1, 1, 1, 1})}); },
         [] { return srread_ints({1, 2}); }, EN_LENGTH},
        {"field not listed", [] { return srread_nest({srread_str(U""), srread_ints({2})}); },
         [] { return srread_ints({1}); }, EN_INDEX},
        {"row not whole",
         [] { return srread_nest({srread_str(U""), srread_nest({srread_ints({1}), smread_num(1.5), srread_ints({1})})}); },
         [] { return srread_ints({1, 2}); }, EN_DOMAIN},
        {"changed of wrong length",
         [] {
             return srread_nest({srread_str(U""), srread_nest({srread_ints({1}), srread_ints({1}), srread_ints({1}),
                                                               srread_str(U""), srread_ints({0}),
                                                               srread_ints({0, 0, 0})})});
         },
         [] { return srread_ints({1, 2}); }, EN_LENGTH},
        {"unknown name", [] { return srread_nest({srread_nest({srread_str(U"ZZ")})}); },
         [] { return srread_ints({1}); }, 61},
        {"matrix name", [] { return srread_nest({srread_nest({pk_alloc_matrix(ET_CHAR32, 1, 2)})}); },
         [] { return srread_ints({1}); }, 62},
        {"number name", [] { return srread_nest({srread_nest({srread_ints({3})})}); },
         [] { return srread_ints({1}); }, 63},
        {"numbers as the list", [] { return srread_nest({srread_ints({3, 4})}); },
         [] { return srread_ints({1}); }, EN_DOMAIN},
    };
    for (const Case &c : cases) {
        AplErr e = read(c.left ? c.left() : nullptr, c.right());
        EXPECT_TRUE(e.raised) << c.what;
        EXPECT_EQ(e.number, c.number) << c.what;
    }
    // Lengths 0, 1, 3, 4 and 5 are accepted.
    for (int n : {0, 1, 3, 4, 5}) {
        std::vector<Word *> ctx;
        Word *all[] = {srread_ints({2}), srread_ints({1}), srread_ints({2}), srread_str(U""), srread_ints({0})};
        for (int i = 0; i < 5; i++)
            if (i < n) ctx.push_back(all[i]);
            else slot_release(reinterpret_cast<Word *>(&all[i]));
        AplErr e = read(srread_nest({srread_str(U""), srread_nest(ctx)}), srread_ints({1, 2}), "q");
        EXPECT_FALSE(e.raised) << n;
        if (n >= 1) {
            EXPECT_EQ(num(0), 2) << n;
        }
        if (n >= 3) {
            EXPECT_EQ(num(2), 2) << n;
        }
        slot_release(&Rslt());
    }
}

// Sets ⎕RTL.
void srread_rtl(double seconds) {
    Word *cell = sysvar_cell(SVN_RTL);
    ws_release(cell);
    *cell = ws_word(smread_num(seconds));
}

TEST_F(SrRead, StrongInterruptAsTheFirstKey) {
    // SI as the context's key ends the read at once, without a key, and keeps the field (its
    // place and modes) for a read that takes it up; the screen is not touched. (⎕RTL ends a
    // read that waited for a key instead.)
    qwt_reset();
    srread_rtl(5);
    two_fields(4, 0);
    Word *keys = srread_nest({srread_str(U"QT"), srread_str(U"ER"), srread_str(U"EP")});
    Word *ctx = srread_nest({srread_ints({2}), srread_ints({1}), srread_ints({3}), srread_str(U"SI"), srread_ints({0})});
    ASSERT_FALSE(read(srread_nest({keys, ctx}), srread_ints({1, 2})).raised);
    EXPECT_EQ(num(0), 2);
    EXPECT_EQ(num(2), 3);
    EXPECT_EQ(srread_chars_of(item(3)), U"") << "no key";
    EXPECT_EQ(num(4), 0) << "the no-key bit is not shown";
    EXPECT_EQ(sr_saved_field.field, 1);
    EXPECT_EQ(sr_saved_field.col, 2);
    EXPECT_EQ(sr_beeps, 0u);
    slot_release(&Rslt());
    // A read ended by a key forgets the saved field, and so does the state-indicator reset.
    ASSERT_FALSE(read(nullptr, srread_ints({1, 2}), "\r").raised);
    EXPECT_EQ(sr_saved_field.field, -1);
    slot_release(&Rslt());
    keys = srread_nest({srread_str(U"QT")});
    ctx = srread_nest({srread_ints({1}), srread_ints({1}), srread_ints({1}), srread_str(U"SI")});
    ASSERT_FALSE(read(srread_nest({keys, ctx}), srread_ints({1, 2})).raised);
    slot_release(&Rslt());
    EXPECT_EQ(sr_saved_field.field, 0);
    sm_si_reset();
    EXPECT_EQ(sr_saved_field.field, -1);
    srread_rtl(0);
    qwt_reset();
    qwt_clock_from_setting();
}

TEST_F(SrRead, SkippedFieldsMouseAndEndOfInput) {
    two_fields(64, 64);
    AplErr e = read(nullptr, srread_ints({1, 2}));
    EXPECT_EQ(e.number, (uint32_t)EN_NONCE) << "every field skipped";

    two_fields(0, 64);
    ASSERT_FALSE(read(nullptr, srread_ints({1, 2}), "\x1b[<0;3;4M").raised);
    ASSERT_EQ(ws_array_count(ws_ptr(Rslt())), 9);
    EXPECT_EQ(num(4), 64);
    EXPECT_EQ(num(0), 1) << "the cursor stays";
    EXPECT_EQ(num(6), 2);
    EXPECT_EQ(num(7), 1);
    EXPECT_EQ(num(8), 3);
    slot_release(&Rslt());

    remote_spawned = 1;
    e = read(nullptr, srread_ints({1, 2}));
    remote_spawned = 0;
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, 557);

    close(vt.master);
    vt.master = -1;
    e = read(nullptr, srread_ints({1, 2}));
    EXPECT_EQ(e.number, (uint32_t)EN_EOF_INTERRUPT);
}

TEST_F(SrRead, NumericTextChecked) {
    // Type 52 at ⎕PP 10: 9 integer digits are too many, 8 and a decimal fit.
    for (double b : {65536.0, 65536.0 + 4, 65536.0 + 5}) {
        smread_assign({{smread_num(0), {2, 1, 0, 12, 52, b}}, {smread_text({U"    "}), {4, 1}}});
        sr_beeps = 0;
        bool reports = (int)b & 4;
        // Refused, the text shows the overflow: "123456789.0_"; the point and two blanks mend it.
        ASSERT_FALSE(read(nullptr, srread_ints({1, 2}), reports ? "123456789\r" : "123456789\r\t\x1b[D.5  \r").raised) << b;
        EXPECT_EQ(num(4), reports ? ((int)b & 5) : 0) << b;
        EXPECT_EQ(sr_beeps, reports ? 0u : 2u) << "ER and TB refused " << b;
        if (!reports) {
            Word *c = smread_contents(0);
            if (ws_kind(c) != BK_SIMPLE) c = ws_ptr(ws_array_data(c)[0]);
            EXPECT_EQ(pk_item_as_double(c, 0, -1), 12345678.5) << "committed as a number";
        }
        slot_release(&Rslt());
    }
}

TEST_F(SrRead, PathsAndContentsSurviveCompaction) {
    // Under the allocator's debug countdown the heap moves while keys are acted on and the
    // result is built: the paths are read from the argument's register again.
    two_fields();
    Word *paths = srread_nest({srread_ints({1}), srread_ints({2})});
    Word start = ws_debug_countdown_start;
    uint64_t compactions = ws_compactions;
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 1;
    AplErr e = read(nullptr, paths, "ab\tcd\r");
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    ASSERT_FALSE(e.raised);
    EXPECT_GT(ws_compactions, compactions);
    ASSERT_EQ(ws_rank(item(0)), 1);
    EXPECT_EQ(num(0), 2);
    EXPECT_EQ(smread_chars(smread_contents(0)), U"ab  ");
    EXPECT_EQ(smread_chars(smread_contents(1)), U"cd  ");
    slot_release(&Rslt());
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(SrRead, DateFieldsTypedAndChecked) {
    char dir[] = "/tmp/srreadXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/sr.DFT";
    FILE *f = fopen(path.c_str(), "w");
    fputs("D: Sunday Monday Tuesday Wednesday Thursday Friday Saturday\n"
          "M: January February March April May June July August September October November December\n"
          "F0: DD/MM/YYYY\nF1: D* MON* YYYY\n",
          f);
    fclose(f);
    fmt_load(path.c_str());
    smread_assign({{smread_num(45350), {2, 1, 0, 10, 90}}, {smread_num(45350), {4, 1, 0, 16, 91}}});
    // A fixed picture: Insert and Delete Item refused; "31/04" is no date, so Enter is refused
    // until the day is mended; the arrow steps over the picture's "/".
    ASSERT_FALSE(read(nullptr, srread_ints({1, 2}), "\x1b[2~\x1b[3~31/04\r\x1b[D\x1b[D\x1b[D\x1b[D30\r").raised);
    EXPECT_EQ(sr_beeps, 3u);
    EXPECT_EQ(srread_chars_of(item(3)), U"ER");
    EXPECT_EQ(num(2), 3);
    auto day_of = [](int row) {
        double day = -1;
        Word *c = smread_contents(row);
        sm_num_at(ws_kind(c) == BK_SIMPLE ? c : ws_ptr(ws_array_data(c)[0]), 0, &day);
        return day;
    };
    EXPECT_EQ(day_of(0), 45411) << "30/04/2024";
    slot_release(&Rslt());
    // A picture of variable width: insert mode and Delete Item are allowed.
    sr_beeps = 0;
    Word *keys = srread_nest({srread_str(U"QT"), srread_str(U"ER")});
    ASSERT_FALSE(read(srread_nest({keys, srread_ints({2})}), srread_ints({1, 2}), "\x1b[2~\x1b[2~\x1b[3~\r").raised);
    EXPECT_EQ(sr_beeps, 0u);
    EXPECT_EQ(day_of(1), 45330) << "9 February 2024";
    slot_release(&Rslt());
    fmt_release();
    fmt_status = FMT_ACCESS_ERROR;
    unlink(path.c_str());
    rmdir(dir);
}

int srread_waiting_events;
void srread_count_events(int event) { srread_waiting_events += event == EVT_WAITING; }

TEST_F(SrRead, TheLoopAnnouncesItsWaitAndTurnsTheKeypadOn) {
    int slot = 0;
    while (slot < EVT_HANDLERS && EvtHandlerTable[slot]) slot++;
    ASSERT_LT(slot, EVT_HANDLERS);
    EvtHandlerTable[slot] = srread_count_events;
    srread_waiting_events = 0;
    two_fields();
    AplErr e = read(srread_nest({srread_str(U"")}), srread_ints({1, 2}), "z");
    EvtHandlerTable[slot] = nullptr;
    ASSERT_FALSE(e.raised);
    EXPECT_EQ(srread_waiting_events, 1);
    EXPECT_NE(written.find("\x1b[?1h\x1b="), std::string::npos) << "the keypad sends its application keys";
    slot_release(&Rslt());
    // The cursor's shape: hidden in a field with behaviour 0x800, very visible in insert mode.
    two_fields(0x800, 0);
    ASSERT_FALSE(read(srread_nest({srread_str(U"")}), srread_ints({1, 2}), "z").raised);
    EXPECT_NE(written.find("\x1b[?25l"), std::string::npos);
    slot_release(&Rslt());
    ASSERT_FALSE(read(nullptr, srread_ints({2}), "\x1b[2~\r").raised);
    EXPECT_NE(written.find("\x1b[?12h\x1b[?25h"), std::string::npos);
    slot_release(&Rslt());
}


TEST_F(SrRead, ResponseTimeLimit) {
    qwt_reset();  // the virtual clock
    struct Case {
        double rtl;
        const char *keys;
        double type;
        uint64_t waited_ms;
        double code;
    } cases[] = {
        {5, "", 0, 5000, 32},
        {90, "", 0, 60000, 32},
        {5, "1-", 52, 5000, 36},  // typed over "  0.00": "1-0.00" is no number
        {5, "12", 52, 5000, 32},  // "120.00"
    };
    for (const Case &c : cases) {
        smread_assign({{c.type ? smread_num(0) : smread_text({U"    "}), {2, 1, 0, 6, c.type}}});
        srread_rtl(c.rtl);
        uint64_t start = qw_now_ms();
        ASSERT_FALSE(read(nullptr, srread_ints({1}), c.keys).raised) << c.rtl << c.keys;
        EXPECT_EQ(qw_now_ms() - start, c.waited_ms) << c.rtl << c.keys;
        EXPECT_EQ(num(4), c.code) << c.rtl << c.keys;
        EXPECT_EQ(srread_chars_of(item(3)), U"") << "no key";
        slot_release(&Rslt());
    }
    // An interrupt during the wait ends the read with INTERRUPT and no result.
    srread_rtl(0);
    Word *field = srread_ints({1});
    intr_pending = 1;
    AplErr e = read(nullptr, field);
    intr_pending = 0;
    EXPECT_EQ(e.number, (uint32_t)EN_INTERRUPT);
    EXPECT_EQ(Rslt(), (Word)0);
    qwt_reset();
    qwt_clock_from_setting();
}

TEST_F(SrRead, ATimedOutReadIsTakenUp) {
    // A number typed digit by digit, cut short by ⎕RTL: handed back as the context, the next
    // read goes on with the same entry; a context without the time-out starts a new one.
    qwt_reset();
    smread_assign({{smread_num(0), {2, 1, 0, 8, 52, 8192}}});
    srread_rtl(5);
    ASSERT_FALSE(read(nullptr, srread_ints({1}), "12").raised);
    EXPECT_EQ(num(4), 32);
    EXPECT_EQ(smread_number(0), 12);
    srread_rtl(0);
    Word *ctx = ws_ptr(ws_counted(Rslt()));
    slot_release(&Rslt());
    Word *keys = srread_nest({srread_str(U"QT"), srread_str(U"ER"), srread_str(U"EP")});
    ASSERT_FALSE(read(srread_nest({keys, ctx}), srread_ints({1}), "3\r").raised);
    EXPECT_EQ(smread_number(0), 123);
    slot_release(&Rslt());
    ASSERT_FALSE(read(nullptr, srread_ints({1}), "4\r").raised);
    EXPECT_EQ(smread_number(0), 4) << "a new entry";
    slot_release(&Rslt());
    // The end of input in the middle of an entry: EOF INTERRUPT, and no entry is left open.
    vtscreen_type(&vt, "7");
    close(vt.master);
    vt.master = -1;
    EXPECT_EQ(read(nullptr, srread_ints({1})).number, (uint32_t)EN_EOF_INTERRUPT);
    EXPECT_FALSE(sm_number_edit.active);
    qwt_reset();
    qwt_clock_from_setting();
}

// The attribute half of the cell shown at (r, c).
SmCell srread_attr_shown(int r, int c) {
    Word *image = ws_ptr(ws_array_data(ws_ptr(sm_screen_state()))[SMS_IMAGE]);
    return reinterpret_cast<SmCell *>(ws_array_data(image))[(Word)r * sm_cols() + c] & ~(SmCell)0xFFFFFFFF;
}

TEST_F(SrRead, ATimedOutFieldKeepsItsActiveLook) {
    // Active attribute 5 (column 9): a field left by the time-out keeps it when ⎕SM is shown
    // again; one left by an exit key is drawn in its own look.
    qwt_reset();
    auto form = [] {
        smread_assign({{smread_text({U"    "}), {2, 1, 0, 4, 0, 0, 0, 5}},
                       {smread_text({U"    "}), {4, 1, 0, 4, 0, 0, 0, 5}}});
    };
    form();
    const SmCell active = sm_attr_bits(5);
    srread_rtl(5);
    ASSERT_FALSE(read(nullptr, srread_ints({1, 2}), "\t").raised);
    EXPECT_EQ(num(4), 32);
    slot_release(&Rslt());
    EXPECT_EQ(srread_attr_shown(3, 2), active);
    form();
    EXPECT_EQ(srread_attr_shown(3, 2), active) << "composed again with the saved field's look";
    EXPECT_EQ(srread_attr_shown(1, 2), (SmCell)0) << "the other field";
    // A form without column 9: the field's own attribute stays.
    smread_assign({{smread_text({U"    "}), {2, 1, 0, 4, 0, 0, 0}}, {smread_text({U"    "}), {4, 1, 0, 4, 0, 0, 3}}});
    EXPECT_EQ(srread_attr_shown(3, 2), sm_attr_bits(3));
    form();
    srread_rtl(0);
    ASSERT_FALSE(read(nullptr, srread_ints({1, 2}), "\r").raised);
    slot_release(&Rslt());
    form();
    EXPECT_EQ(srread_attr_shown(3, 2), (SmCell)0);
    EXPECT_EQ(srread_attr_shown(1, 2), (SmCell)0);
    qwt_reset();
    qwt_clock_from_setting();
}

TEST_F(SrRead, AResizeEndsTheRead) {
    qwt_reset();
    two_fields();
    srread_rtl(5);  // a read the resize does not end fails by the time-out instead of waiting
    vtscreen_resize(&vt, 30, 100);
    raise(SIGWINCH);
    ASSERT_FALSE(read(nullptr, srread_ints({1, 2})).raised);
    EXPECT_EQ(num(4), 0) << "no key, no bit to show";
    EXPECT_EQ(srread_chars_of(item(3)), U"");
    EXPECT_EQ(sm_rows(), 30);
    EXPECT_EQ(sm_pending_event_take(), 0) << "the read reported it, not the session";
    slot_release(&Rslt());
    srread_rtl(0);
    qwt_reset();
    qwt_clock_from_setting();
}

// Object names in the argument are dequeued while the read runs: the wake code an event puts on
// the key queue ends a pass; without a callback to run the read goes on where it was (-90), or
// ends with the interrupted pass's result (-91). No dequeue frame is left behind.
TEST_F(SrRead, EventsOfDequeuedObjects) {
    guitest_objects_begin();
    AplErr e;
    two_fields();
    EXPECT_EQ(qdq_screen_read_waits(), 0) << "no read waits";
    kbd_queue_flush();
    kbd_queue_push(-90);
    AplErr first = read(nullptr, srread_nest({srread_ints({2}), srread_str(U"."), srread_ints({1})}), "ab\r");
    ASSERT_FALSE(first.raised) << first.number << " " << first.source << " " << first.line;
    EXPECT_EQ(num(0), 2) << "the path as it stands in Y, names skipped";
    EXPECT_EQ(num(2), 3);
    EXPECT_EQ(srread_chars_of(item(3)), U"ER");
    EXPECT_EQ(num(4), 0);
    EXPECT_EQ(num(5, 0), 1) << "changed-fields vector over the field list";
    EXPECT_EQ(ws_array_count(item(5)), 2);
    EXPECT_EQ(smread_chars(smread_contents(1)), U"ab  ");
    EXPECT_EQ(qdq_event_frame(), nullptr) << "the dequeue frame ended with the read";
    EXPECT_EQ(kbd_queue_ready(), -1);
    slot_release(&Rslt());

    kbd_queue_push(-91);
    ASSERT_FALSE(read(nullptr, srread_nest({srread_str(U"."), srread_ints({1}), srread_ints({2})})).raised);
    EXPECT_EQ(num(0), 1);
    EXPECT_EQ(num(4), 0x20000) << "ended by the event";
    EXPECT_EQ(qdq_event_frame(), nullptr);
    slot_release(&Rslt());

    // A read started while another waits for a callback of its objects: NONCE ERROR.
    dq_push_frame(DQ_SUBTYPE, 0, DQM_SCREEN_READ);
    e = read(nullptr, srread_ints({1}));
    EXPECT_EQ(e.number, (uint32_t)EN_NONCE);
    dq_pop_frame();

    // An object that does not exist: DOMAIN ERROR as ⎕DQ gives it (the unwinding of the
    // interpreter, not run here, takes the frame away).
    e = read(nullptr, srread_nest({srread_str(U"nosuch"), srread_ints({1})}));
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.source, "quad_dq");
    if (qdq_event_frame() == pi_top_frame()) dq_pop_frame();
    kbd_queue_flush();
    guitest_objects_end();
}

// A callback of a dequeued object runs in the main loop while the read is suspended: the read
// then goes on where it was (-90) or ends with the interrupted pass's result (-91).
struct SrCallback : ::testing::Test {
    VtScreen vt;
    void SetUp() override {
        harness_begin();
        guitest_objects_begin();
        srread_terminal_open(&vt);
        sr_bell = [] {};
    }
    void TearDown() override {
        kbd_queue_flush();
        srread_terminal_close(&vt);
        sr_fields.clear();
        sr_changed_fields.clear();
        guitest_objects_end();
        harness_end();
    }
};

TEST_F(SrCallback, TheReadGoesOnOrEndsAfterTheCallback) {
    HarnessRun setup = harness_run({u"⎕SM←2 7⍴'    ' 2 1 0 0 0 0 '    ' 4 1 0 0 0 0", u"n←0",
                                    u"cb←{n⊢←n+1 ⋄ 1}", u"'F'⎕WC'Form'('Event' 1001 'cb')"});
    ASSERT_TRUE(setup.errors.empty()) << setup.errors[0].number;
    harness_run({u"⎕NQ'F' 1001"});
    kbd_queue_push(-90);
    vtscreen_type(&vt, "ab\r");
    HarnessRun run = harness_run({u"r←⎕SR'F' 1 2", u"n", u"r[1 3 4 5]", u"⎕SM[1;1]"});
    vtscreen_pump(&vt);
    ASSERT_TRUE(run.errors.empty()) << run.errors[0].number << " " << run.errors[0].source;
    EXPECT_EQ(run.output, "1\n1 3  ER  0\n ab   \n") << "the callback ran, then the typing";

    harness_run({u"⎕NQ'F' 1001"});
    kbd_queue_push(-91);
    run = harness_run({u"r←⎕SR'F' 1 2", u"n", u"r[1 4 5]"});
    vtscreen_pump(&vt);
    ASSERT_TRUE(run.errors.empty()) << run.errors[0].number << " " << run.errors[0].source;
    EXPECT_EQ(run.output, "2\n1    131072\n") << "no key, the event's code";
    EXPECT_EQ(qdq_event_frame(), nullptr);
}

}  // namespace

// Shared utilities: integer text, system variables, bounded settings, the platform byte,
// floating-point flags, OS errors, interrupt signals and the terminal line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <map>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "decimal/decimal.h"
#include "memory/util.h"
#include "testheap.h"

namespace {

// Every death test of the program runs in a fresh run of it, not in a forked copy: a fork keeps
// only the forking thread, so what threads other tests left running hold (the workers of
// asynchronous native calls among them) looks leaked to the child's leak check, which then
// changes the child's exit code.
struct DeathTestsInAFreshRun : ::testing::Environment {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
const ::testing::Environment *const death_tests_in_a_fresh_run =
    ::testing::AddGlobalTestEnvironment(new DeathTestsInAFreshRun);

// A scalar of an integer, double or character type holding v; padding bytes cleared.
Word *padded_scalar(int type, int64_t v) {
    Word *p = ws_alloc_array(type, 0, 1);
    p[3] = 0;
    void *d = p + 3;
    switch (type) {
    case ET_BOOL: *static_cast<uint8_t *>(d) = v ? 0x80 : 0; break;
    case ET_INT8: *static_cast<int8_t *>(d) = (int8_t)v; break;
    case ET_INT16: *static_cast<int16_t *>(d) = (int16_t)v; break;
    case ET_INT32: *static_cast<int32_t *>(d) = (int32_t)v; break;
    case ET_DOUBLE: *static_cast<double *>(d) = (double)v; break;
    case ET_CHAR16: *static_cast<char16_t *>(d) = (char16_t)v; break;
    case ET_CHAR32: *static_cast<char32_t *>(d) = (char32_t)v; break;
    default: p[3] = v; break;
    }
    return p;
}

// Items of the SysVarBlock the fixture builds.
const int SV_DIV = 1, SV_IO = 2, SV_FR = 11;

// A test heap with the shared constants and a current SysVarBlock of 12 items (⎕CT ⎕DIV ⎕IO
// ⎕ML ⎕PP ⎕RL ⎕RTL ⎕WX ⎕USING ⎕AVU ⎕DCT ⎕FR); the items nothing here reads stay empty.
struct UtilHeap : ::testing::Test {
    Word start_free = 0;
    void SetUp() override {
        testheap_init();
        testheap_make_constants(false);
        start_free = testheap_free_words();
        Word *block = ws_alloc_array(ET_POINTER, 1, 12);
        root_slot(15) = ws_word(block);
        Word *items = ws_array_data(block);
        items[0] = ws_word(padded_scalar(ET_DOUBLE, 0));
        items[SV_DIV] = share(0);
        items[SV_IO] = share(1);
        items[3] = share(1);
        items[4] = ws_word(padded_scalar(ET_INT8, 10));
        items[6] = share(0);
        items[7] = ws_word(padded_scalar(ET_INT8, 3));
        items[SV_FR] = ws_word(padded_scalar(ET_INT16, 645));
    }
    void TearDown() override {
        slot_release(&Rarg());
        ws_release(&root_slot(15));
        EXPECT_TRUE(testheap_walk_ok());
        EXPECT_EQ(testheap_free_words(), start_free) << "a block leaked";
        testheap_free();
    }
    static Word share(int v) {
        ws_add_ref(reg_ctx.shared_scalars[v]);
        return reg_ctx.shared_scalars[v];
    }
    static Word &item(int i) { return ws_array_data(ws_ptr(root_slot(15)))[i]; }
};

// ---- Integer text ----

TEST(UtilText, IntegersInBothWidths) {
    struct { int32_t v; const char *text; } cases[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {1000, "1000"}, {-1, "-1"}, {-10, "-10"},
        {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
    };
    for (auto &c : cases) {
        std::string want = c.text;
        char32_t b32[16];
        char16_t b16[16];
        std::fill(b32, b32 + 16, U'#');
        std::fill(b16, b16 + 16, u'#');
        EXPECT_EQ(str32_from_int(b32, c.v), want.size()) << c.v;
        EXPECT_EQ(int32_to_wstr(b16, c.v), want.size()) << c.v;
        EXPECT_EQ(std::u32string(b32), std::u32string(want.begin(), want.end())) << c.v;
        EXPECT_EQ(std::u16string(b16), std::u16string(want.begin(), want.end())) << c.v;
    }
}

TEST(UtilText, AppendBounded) {
    struct { const char16_t *dst, *src; size_t n; const char16_t *want; } cases[] = {
        {u"ab", u"cd", 10, u"abcd"},
        {u"ab", u"cdef", 5, u"abcd"},     // cut at n - 1
        {u"", u"xyz", 3, u"xy"},
        {u"abcdef", u"gh", 4, u"abc"},    // the first string alone fills the buffer
        {u"ab", u"", 10, u"ab"},
        {u"ab", u"cd", 1, u""},
    };
    for (auto &c : cases) {
        char16_t buf[16];
        std::fill(buf, buf + 16, u'#');
        std::copy(c.dst, c.dst + std::u16string(c.dst).size() + 1, buf);
        std::u16string want = c.want;
        char16_t beyond = buf[c.n];
        EXPECT_EQ(wcs_append_bounded(buf, c.src, c.n), want.size());
        EXPECT_EQ(std::u16string(buf), want);
        EXPECT_EQ(buf[c.n], beyond) << "wrote past the buffer";
    }
    char16_t none[1] = {u'#'};
    EXPECT_EQ(wcs_append_bounded(none, u"x", 0), 0u);
    EXPECT_EQ(none[0], u'#');
}

// ---- System variables ----

// How the slot looks after the call: unchanged, or replaced by a shared scalar.
enum After { KEPT, SHARED0, SHARED1 };

TEST_F(UtilHeap, QuadIoReadsByTypeAndSharesInTheSameHeap) {
    struct { int type; int64_t v; int want; After after; } cases[] = {
        {ET_INT16, 1, 1, SHARED1}, {ET_INT8, 0, 0, SHARED0},  {ET_INT32, 0, 0, SHARED0},
        {ET_BOOL, 1, 1, SHARED1},  {ET_INT64, 0, 0, SHARED0}, {ET_INT32, 5, 1, SHARED1},
    };
    for (auto &c : cases) {
        Word old = ws_word(padded_scalar(c.type, c.v));
        ws_add_ref(old);  // the test's own reference shows the slot's being released
        ws_release(&item(SV_IO));
        item(SV_IO) = old;
        Word shared = reg_ctx.shared_scalars[c.after == SHARED1];
        Word count = ws_ptr(shared)[1];
        EXPECT_EQ(quad_io(), c.want) << c.type << " " << c.v;
        EXPECT_EQ(item(SV_IO), shared);
        EXPECT_EQ(ws_ptr(shared)[1], count + 1);
        EXPECT_EQ(ws_ptr(old)[1], 1);
        ws_release(&old);
    }
    // The shared scalars answer at once and stay.
    for (int v = 0; v < 2; v++) {
        ws_release(&item(SV_IO));
        item(SV_IO) = share(v);
        EXPECT_EQ(quad_io(), v);
        EXPECT_EQ(item(SV_IO), reg_ctx.shared_scalars[v]);
    }
}

TEST_F(UtilHeap, QuadIoKeepsAValueOfAnotherHeap) {
    alignas(16) Word outside[4] = {-4, 1, TypeWordTable[ET_INT16][0], 0};
    ws_release(&item(SV_IO));
    item(SV_IO) = ws_word(outside);
    EXPECT_EQ(quad_io(), 0);
    EXPECT_EQ(item(SV_IO), ws_word(outside));
    item(SV_IO) = share(1);
}

TEST_F(UtilHeap, QuadDivReadsTheValueNotThePadding) {
    Word *b = padded_scalar(ET_BOOL, 0);
    b[3] = 0x7F7F7F00;  // a Boolean 0 whose unused bits are not clear
    ws_release(&item(SV_DIV));
    item(SV_DIV) = ws_word(b);
    EXPECT_EQ(quad_div(), 0);
    EXPECT_EQ(item(SV_DIV), reg_ctx.shared_scalars[0]);
    ws_release(&item(SV_DIV));
    item(SV_DIV) = ws_word(padded_scalar(ET_INT16, 1));
    EXPECT_EQ(quad_div(), 1);
    EXPECT_EQ(item(SV_DIV), reg_ctx.shared_scalars[1]);
}

TEST_F(UtilHeap, QuadFr) {
    EXPECT_EQ(quad_fr(), 645);
    ws_release(&item(SV_FR));
    EXPECT_EQ(quad_fr(), 645) << "empty slot";
    item(SV_FR) = ws_word(padded_scalar(ET_INT16, 1287));
    EXPECT_EQ(quad_fr(), 1287);
    struct { Word value; } bad[] = {{share(1)}, {ws_word(padded_scalar(ET_INT32, 1))},
                                    {ws_word(padded_scalar(ET_INT32, 7))}};
    for (auto &c : bad) {
        ws_release(&item(SV_FR));
        item(SV_FR) = c.value;
        AplErr e = apl_catch([] { quad_fr(); });
        EXPECT_EQ(e.number, EN_DOMAIN);
        EXPECT_EQ(e.source, "util");
    }
}

// ---- Rarg as a NUL-terminated 32-bit text ----

Word *chars8(const char *s, int rank = 1) {
    size_t n = strlen(s);
    Word *p = rank == 2 ? pk_alloc_matrix(ET_CHAR8, 2, (Word)n / 2) : ws_alloc_array(ET_CHAR8, 1, (Word)n);
    memcpy(ws_array_data(p), s, n);
    return p;
}

std::u32string rarg_as_text() {
    Word *p = ws_ptr(Rarg());
    EXPECT_EQ(ws_elem_type(p), ET_CHAR32);
    EXPECT_EQ(ws_rank(p), 1);
    const char32_t *d = reinterpret_cast<const char32_t *>(ws_array_data(p));
    return std::u32string(d, d + ws_array_count(p));
}

TEST_F(UtilHeap, RightToStr32z) {
    Rarg() = ws_word(chars8("ab"));
    util_right_to_str32z(0);
    EXPECT_EQ(rarg_as_text(), std::u32string(U"ab\0", 3));
    ws_release(&Rarg());

    Rarg() = ws_word(chars8(""));
    util_right_to_str32z(0);
    EXPECT_EQ(rarg_as_text(), std::u32string(1, U'\0')) << "an empty vector gives one 0 item";
    ws_release(&Rarg());

    Rarg() = ws_word(padded_scalar(ET_CHAR16, u'\u2337'));
    util_right_to_str32z(0);
    EXPECT_EQ(rarg_as_text(), std::u32string(U"\u2337\0", 2));
    ws_release(&Rarg());

    Word *v = ws_alloc_array(ET_CHAR32, 1, 2);
    reinterpret_cast<char32_t *>(ws_array_data(v))[0] = U'\U0001F600';
    reinterpret_cast<char32_t *>(ws_array_data(v))[1] = U'x';
    Rarg() = ws_word(v);
    util_right_to_str32z(0);
    EXPECT_EQ(rarg_as_text(), std::u32string(U"\U0001F600x\0", 3));
    ws_release(&Rarg());

    Word *nested = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(nested)[0] = ws_word(padded_scalar(ET_CHAR16, u'p'));
    ws_array_data(nested)[1] = ws_word(padded_scalar(ET_CHAR32, U'q'));
    Rarg() = ws_word(nested);
    util_right_to_str32z(0);
    EXPECT_EQ(rarg_as_text(), std::u32string(U"pq\0", 3));
}

TEST_F(UtilHeap, RightToStr32zErrorsLeaveNothingBehind) {
    Rarg() = ws_word(chars8("abcd", 2));
    AplErr e = apl_catch([] { util_right_to_str32z(0); });
    EXPECT_EQ(e.number, EN_RANK);
    EXPECT_EQ(e.source, "util");
    ws_release(&Rarg());

    Rarg() = ws_word(padded_scalar(ET_INT16, 5));
    EXPECT_EQ(apl_catch([] { util_right_to_str32z(0); }).number, EN_DOMAIN);
    ws_release(&Rarg());

    // The second item is no character: the new vector must not leak.
    Word *nested = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(nested)[0] = ws_word(padded_scalar(ET_CHAR32, U'p'));
    ws_array_data(nested)[1] = ws_word(padded_scalar(ET_INT8, 3));
    Rarg() = ws_word(nested);
    EXPECT_EQ(apl_catch([] { util_right_to_str32z(0); }).number, EN_DOMAIN);
}

// ---- Settings ----

// Settings answered by the host callback, so that nothing outside the test is touched.
std::map<std::u16string, std::u16string> host_settings;
const char16_t *settings_lookup(const char16_t *name) {
    auto it = host_settings.find(name);
    return it == host_settings.end() ? nullptr : it->second.c_str();
}

struct HostSettings : ::testing::Test {
    HostLookupFn saved = nullptr;
    void SetUp() override {
        saved = app_host_lookup;
        app_host_lookup = settings_lookup;
    }
    void TearDown() override {
        app_host_lookup = saved;
        host_settings.clear();
    }
};

TEST_F(HostSettings, ConfigIntBounded) {
    struct { const char16_t *text; int32_t min, max, want; } cases[] = {
        {u"42", 0, 100, 42},
        {u"100", 0, 100, 100},
        {u"101", 0, 100, -7},          // above the maximum
        {u"-1", 0, 100, -7},           // below the minimum
        {u"  -5", -10, 10, -5},
        {u"12xyz", 0, 100, 12},        // stops at the first non-digit
        {u"abc", 0, 10, 0},            // no digits: 0, inside the range
        {u"abc", 1, 10, -7},           // no digits: 0, outside the range
        {u"99999999999", 0, INT32_MAX, -7},
        {nullptr, 0, 100, -7},         // not set anywhere
    };
    for (auto &c : cases) {
        host_settings.clear();
        if (c.text) host_settings[u"UtilTestValue"] = c.text;
        EXPECT_EQ(config_int_bounded(u"UtilTestValue", -7, c.min, c.max), c.want)
            << (c.text ? std::string(c.text, c.text + std::u16string(c.text).size()) : "unset");
    }
}

// The number is read once per process: the check runs in a fresh process of its own, where no
// earlier test has read it yet.
TEST_F(HostSettings, NetworkIdIsReadOnce) {
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            host_settings[u"APLNID"] = u"42";
            int32_t first = apl_network_id();
            host_settings[u"APLNID"] = u"7";
            std::exit(first == 42 && apl_network_id() == 42 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// ---- The platform byte ----

TEST(UtilPlatform, Compare) {
    struct { uint8_t b; std::vector<uint8_t> want; } cases[] = {
        {0xA4, {0, 0, 0, 0, 0, 0, 0}},  // this platform
        {0x24, {1, 0, 0, 0, 0, 1, 0}},
        {0x84, {0, 0, 1, 0, 0, 1, 0}},
        {0xA0, {0, 0, 0, 0, 1, 0, 0}},
        {0xA6, {0, 0, 0, 0, 0, 1, 0}},  // 0x02 set
        {0x00, {1, 0, 1, 0, 1, 1, 0}},
        {0x08, {1, 0, 1, 0, 1, 1, 0}},  // old code 8 is 0x02
        {0x0C, {0, 0, 1, 0, 1, 1, 0}},  // old code 12 is 0x80
        {0x0F, {0, 0, 1, 0, 1, 1, 0}},  // old code 15 is 0x92
        {0x2C, {1, 0, 1, 0, 1, 1, 0}},  // bit 0x08 above 15: foreign in every respect
        {0xAC, {1, 0, 1, 0, 1, 1, 0}},
    };
    for (auto &c : cases) {
        uint8_t rec[PLATFORM_RECORD];
        memset(rec, 0xEE, sizeof rec);
        EXPECT_EQ(platform_byte_compare(rec, c.b), rec);
        EXPECT_EQ(std::vector<uint8_t>(rec, rec + PLATFORM_RECORD), c.want) << std::hex << (int)c.b;
    }
}

// ---- Floating-point flags ----

volatile double zero = 0.0, one = 1.0, big = 1e308;

TEST(UtilFloat, TakeExceptionsJoinsProcessorAndDecimalFlags) {
    fp_take_exceptions();
    volatile double r;
    r = one / zero;
    EXPECT_EQ(fp_take_exceptions(), FPX_DIVBYZERO);
    EXPECT_EQ(fp_take_exceptions(), 0) << "taken flags are cleared";
    r = zero / zero;
    EXPECT_EQ(fp_take_exceptions(), FPX_INVALID);
    r = big * big;
    EXPECT_EQ(fp_take_exceptions(), FPX_OVERFLOW);
    (void)r;

    decQuad a, b, q;
    decQuadZero(&a);
    decQuadZero(&b);
    decQuadDivide(&q, &a, &b, dec_context());
    EXPECT_EQ(fp_take_exceptions(), FPX_DEC_INVALID);
    EXPECT_EQ(fp_take_exceptions(), 0);
    dec_from_int64(&a, 1);
    decQuadDivide(&q, &a, &b, dec_context());
    r = one / zero;
    EXPECT_EQ(fp_take_exceptions(), FPX_DEC_DIVBYZERO | FPX_DIVBYZERO);
}

TEST(UtilFloat, SelfTestChecksOnceAndAnswersTheProcessorFlags) {
    struct sigaction before, after;
    sigaction(SIGFPE, nullptr, &before);
    fp_test_state = 2;
    fp_take_exceptions();
    volatile double r = big * big;
    (void)r;
    EXPECT_EQ(fp_self_test(), FPX_OVERFLOW) << "the flags raised before, not those of the check";
    EXPECT_EQ(fp_test_state, 1);
    sigaction(SIGFPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "SIGFPE handler left behind";
    EXPECT_EQ(fp_take_exceptions(), 0);

    // Later calls only take the processor flags; the decimal ones stay.
    decQuad a, q;
    decQuadZero(&a);
    decQuadDivide(&q, &a, &a, dec_context());
    r = one / zero;
    EXPECT_EQ(fp_self_test(), FPX_DIVBYZERO);
    EXPECT_EQ(fp_test_state, 1);
    EXPECT_EQ(dec_take_status(), (int32_t)DECQ_INVALID);
}

TEST(UtilFloatDeath, TrappingArithmeticIsSystemError270) {
    EXPECT_EXIT(
        {
            fp_test_state = 2;
            feenableexcept(FE_DIVBYZERO);
            fp_self_test();
        },
        ::testing::ExitedWithCode(3), "Syserror: 270");
}

// ---- OS errors ----

TEST(UtilOsError, RaisesErrnoPlus100) {
    for (int e : {ENOENT, EACCES, ENOSPC}) {
        AplErr r = apl_catch([e] {
            errno = e;
            raise_os_error();
        });
        EXPECT_EQ(r.number, 100u + e);
        EXPECT_EQ(r.os, ((uint64_t)e << 32) | 1);
        EXPECT_EQ(r.source, "util");
    }
}

// ---- Interrupt signals ----

int hook_calls, strong_calls;
void count_hook() { hook_calls++; }
void count_strong() { strong_calls++; }

// Each test starts from the default dispositions of SIGINT and SIGTERM, neither blocked,
// whatever the process was given (a run started in the background has SIGINT ignored); the
// process's own dispositions and mask are put back after.
struct Signals : ::testing::Test {
    struct sigaction saved[2];
    sigset_t saved_mask;
    void SetUp() override {
        sigaction(SIGINT, nullptr, &saved[0]);
        sigaction(SIGTERM, nullptr, &saved[1]);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        sigset_t both;
        sigemptyset(&both);
        sigaddset(&both, SIGINT);
        sigaddset(&both, SIGTERM);
        pthread_sigmask(SIG_UNBLOCK, &both, &saved_mask);
        clear_flags();
        hook_calls = strong_calls = 0;
        intr_hook = count_hook;
        intr_strong_hook = count_strong;
    }
    void TearDown() override {
        pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
        sigaction(SIGINT, &saved[0], nullptr);
        sigaction(SIGTERM, &saved[1], nullptr);
        for (SignalEntry *e = SignalTable; e->signo; e++) e->installed = 0;
        clear_flags();
        intr_hook = nullptr;
        intr_strong_hook = nullptr;
    }
    static void clear_flags() {
        intr_weak = 0;
        intr_weak_ack = 0;
        intr_pending = 0;
        intr_term_signal = 0;
    }
    static void (*handler_of(int signo))(int) {
        struct sigaction sa;
        sigaction(signo, nullptr, &sa);
        return sa.sa_handler;
    }
};

TEST_F(Signals, WeakThenStrongThenReset) {
    signals_install();
    EXPECT_EQ(handler_of(SIGINT), interrupt_signal_handler);
    EXPECT_EQ(handler_of(SIGTERM), interrupt_signal_handler);

    raise(SIGINT);
    EXPECT_EQ(intr_weak, 1);
    EXPECT_EQ(intr_pending, 0);
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(strong_calls, 0);

    raise(SIGINT);  // while the weak flag is set: strong
    EXPECT_EQ(intr_pending, 1);
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(strong_calls, 1);

    intr_weak_ack = 1;
    signals_reset();
    EXPECT_EQ(intr_weak, 0);
    EXPECT_EQ(intr_weak_ack, 0);
    EXPECT_EQ(intr_pending, 0);

    raise(SIGTERM);  // a new episode: the hook again, and the termination flag
    EXPECT_EQ(intr_term_signal, 1);
    EXPECT_EQ(intr_weak, 1);
    EXPECT_EQ(intr_pending, 0);
    EXPECT_EQ(hook_calls, 2);
    raise(SIGTERM);
    EXPECT_EQ(intr_pending, 0) << "only SIGINT is a strong interrupt";
    EXPECT_EQ(strong_calls, 1);

    signals_reset();
    EXPECT_EQ(intr_weak, 0);
    EXPECT_EQ(intr_term_signal, 1) << "the termination flag outlives the episode";
}

TEST_F(Signals, WithoutHooksOnlyFlags) {
    intr_hook = nullptr;
    intr_strong_hook = nullptr;
    signals_install();
    raise(SIGINT);
    raise(SIGINT);
    EXPECT_EQ(intr_weak, 1);
    EXPECT_EQ(intr_pending, 1);
}

TEST_F(Signals, IgnoredStaysIgnored) {
    signal(SIGTERM, SIG_IGN);
    signals_install();
    EXPECT_EQ(SignalTable[0].installed, 1);
    EXPECT_EQ(SignalTable[1].installed, 0);
    EXPECT_EQ(handler_of(SIGTERM), SIG_IGN);
    signals_reset();
    EXPECT_EQ(handler_of(SIGTERM), SIG_IGN);
    raise(SIGTERM);
    EXPECT_EQ(intr_term_signal, 0);
}

TEST_F(Signals, ResetPutsBackAReplacedHandler) {
    signals_install();
    signal(SIGINT, SIG_DFL);
    signals_reset();
    EXPECT_EQ(handler_of(SIGINT), interrupt_signal_handler);
}

TEST_F(Signals, CreatedThreadsBlockThem) {
    sigset_t saved;
    signals_block_interrupts(&saved);
    int blocked_int = 0, blocked_term = 0;
    std::thread t([&] {
        sigset_t now;
        pthread_sigmask(SIG_BLOCK, nullptr, &now);
        blocked_int = sigismember(&now, SIGINT);
        blocked_term = sigismember(&now, SIGTERM);
    });
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    t.join();
    EXPECT_EQ(blocked_int, 1);
    EXPECT_EQ(blocked_term, 1);
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    EXPECT_EQ(sigismember(&now, SIGINT), 0) << "the creator's mask is back";
}

// ---- Terminal line and life-cycle ----

TEST(UtilTerm, LineReset) {
    term_line.text[5] = U'x';
    term_line.text[TERM_LINE_MAX] = U'y';
    term_line.cursor = 9;
    term_line.length = 12;
    term_line_reset();
    for (int i = 0; i < TERM_LINE_ITEMS; i++)
        ASSERT_EQ(term_line.text[i], i == TERM_LINE_MAX ? U'\u2337' : U' ') << i;
    EXPECT_EQ(TERM_LINE_ITEMS - TERM_LINE_MAX - 1, 16);
    EXPECT_EQ(term_line.cursor, 0);
    EXPECT_EQ(term_line.length, 0);
}

TEST_F(UtilHeap, SvLifecycleReleasesSlots4And26) {
    for (int event : {0, 1, 5, 8, 11, 4, 6, 7}) {
        root_slot(4) = ws_word(padded_scalar(ET_INT32, 4));
        root_slot(26) = ws_word(padded_scalar(ET_INT32, 26));
        Word s4 = root_slot(4), s26 = root_slot(26);
        sv_lifecycle_handler(event);
        bool drops = event == 4 || event == 6 || event == 7;
        EXPECT_EQ(root_slot(4), drops ? 0 : s4) << event;
        EXPECT_EQ(root_slot(26), drops ? 0 : s26) << event;
        slot_release(&root_slot(4));
        slot_release(&root_slot(26));
    }
}

}  // namespace

// Start-up services: the failure message, YY_WINDOW, the thread settings and I-beams 2704
// and 5977.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "memory/regs.h"
#include "scalar/parallel.h"
#include "startup.h"
#include "testheap.h"

namespace {

TEST(Startup, FailureTextJoinsReasons) {
    const std::string C = "the environment variable APL_FCREATE_PROPS_C contains an illegal value";
    const std::string J = "the environment variable APL_FCREATE_PROPS_J contains an illegal value";
    const std::string U = "there is an unspecified error";
    const std::string HEAD = "Quorva APL could not initialise";
    struct Case {
        uint32_t word;
        std::string text;
    } cases[] = {
        {0, HEAD + "."},
        {SF_FCREATE_C, HEAD + " because " + C + "."},
        {SF_FCREATE_C | SF_FCREATE_J, HEAD + " because " + C + " and " + J + "."},
        {SF_FCREATE_C | SF_FCREATE_J | SF_UNSPECIFIED,
         HEAD + " because " + C + ", " + J + " and " + U + "."},
        {(1u << 9) | (1u << 31), HEAD + " because " + U + "."},  // bits 7-31: one text
    };
    for (const Case &c : cases) {
        char out[2048];
        size_t n = startup_failure_text(c.word, out, sizeof out);
        EXPECT_EQ(std::string(out, n), c.text) << c.word;
    }
    char small[10];
    EXPECT_EQ(startup_failure_text(SF_FLOCK, small, sizeof small), 9u);
    EXPECT_STREQ(small, "Quorva AP");
}

TEST(Startup, YyWindow) {
    struct Case {
        const char16_t *text;
        int ok;
        int32_t first, last;
    } cases[] = {
        {u"-50,49", 1, -50, 49},      // 99 years around the current year
        {u"1950,2100", 0, 0, 0},      // 150 years
        {u"1950,2049", 1, 1950, 2049},
        {u"1950,2050", 0, 0, 0},
        {u"2000,1950", 1, 2000, 1950},  // an end before the start is accepted
        {u" 1950 , 2049 ", 1, 1950, 2049},
        {u"1950", 1, 1950, 2049},
        {u"-20", 1, -20, 79},
        {u"12345", 0, 0, 0},
        {u"19a0", 0, 0, 0},
        {u"1,2,3", 0, 0, 0},
        {u"1950 2049", 0, 0, 0},
        {u"", 0, 0, 0},
        {u"-", 0, 0, 0},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        int ok = yy_window_parse(c.text, 2024);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(yy_window.set, c.ok);
        EXPECT_EQ(err, c.ok ? "" : "Invalid YY_WINDOW entry\n");
        if (!ok) continue;
        EXPECT_EQ(yy_window.first, c.first);
        EXPECT_EQ(yy_window.last, c.last);
        EXPECT_EQ(yy_window.locale_max, 2068);
    }
}

TEST(Startup, MaxThreads) {
    setenv("APL_MAX_THREADS", "0", 1);
    par_settings_read();
    EXPECT_EQ(par_max_threads, 1);
    setenv("APL_MAX_THREADS", "-3", 1);
    par_settings_read();
    EXPECT_EQ(par_max_threads, 1);
    setenv("APL_MAX_THREADS", "1000000", 1);
    par_settings_read();
    EXPECT_EQ(par_max_threads, 16 * par_processors);
    unsetenv("APL_MAX_THREADS");
    par_settings_read();
    EXPECT_EQ(par_max_threads, par_processors);
}

// Runs the I-beam on a vector (or a scalar when the shape is empty); answers the error.
AplErr ibeam(void (*fn)(), int type, std::initializer_list<Word> shape,
             std::initializer_list<TestItem> items, int64_t *result) {
    Rarg() = ws_word(testheap_array(type, shape, items));
    AplErr e = apl_catch(fn);
    if (!e.raised) *result = testheap_item(ws_ptr(Rslt()), 0).b[0];
    slot_release(&Rarg());
    slot_release(&Rslt());
    return e;
}

TEST(Startup, Ibeams) {
    testheap_init();
    testheap_make_constants();
    int64_t r = -1;
    startup_continue_flag = 1;
    EXPECT_FALSE(ibeam(ibeam_2704, ET_BOOL, {}, {ti_int(ET_BOOL, 1)}, &r).raised);
    EXPECT_EQ(r, 0);  // 1 - the flag as it was
    EXPECT_EQ(startup_continue_flag, 0);
    EXPECT_FALSE(ibeam(ibeam_2704, ET_BOOL, {}, {ti_int(ET_BOOL, 0)}, &r).raised);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(startup_continue_flag, 1);
    AplErr e = ibeam(ibeam_2704, ET_INT8, {}, {ti_int(ET_INT8, 2)}, &r);
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.line, 930);
    e = ibeam(ibeam_2704, ET_BOOL, {2}, {ti_int(ET_BOOL, 1), ti_int(ET_BOOL, 1)}, &r);
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, 42);

    quorva_5977 = 1;
    EXPECT_FALSE(ibeam(ibeam_5977, ET_INT8, {1}, {ti_int(ET_INT8, 2)}, &r).raised);
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(ibeam(ibeam_5977, ET_BOOL, {}, {ti_int(ET_BOOL, 0)}, &r).raised);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(quorva_5977, 0);
    struct Bad {
        int type;
        std::vector<Word> shape;
        std::vector<TestItem> items;
        uint32_t number;
        int line;
    } bad[] = {
        {ET_INT8, {2}, {ti_int(ET_INT8, 1), ti_int(ET_INT8, 1)}, EN_LENGTH, 1892},
        {ET_INT8, {0}, {}, EN_LENGTH, 1892},
        {ET_INT8, {}, {ti_int(ET_INT8, 3)}, EN_DOMAIN, 1899},
        {ET_INT8, {}, {ti_int(ET_INT8, -1)}, EN_DOMAIN, 1899},
        {ET_DOUBLE, {}, {ti_double(1.5)}, EN_DOMAIN, 1899},
        {ET_CHAR8, {}, {ti_int(ET_CHAR8, '1')}, EN_DOMAIN, 1899},
    };
    for (const Bad &b : bad) {
        Rarg() = ws_word(b.shape.empty() ? testheap_array(b.type, {}, {})
                                         : testheap_array(b.type, {b.shape[0]}, {}));
        if (!b.items.empty()) {
            Word *a = ws_ptr(Rarg());
            for (size_t i = 0; i < b.items.size(); i++)
                memcpy((char *)ws_array_data(a) + i * ti_size(b.type), b.items[i].b,
                       (size_t)ti_size(b.type));
        }
        AplErr e2 = apl_catch(ibeam_5977);
        slot_release(&Rarg());
        EXPECT_EQ(e2.number, b.number) << b.line;
        EXPECT_EQ(e2.detail, 258);
        EXPECT_EQ(e2.line, b.line);
    }
    EXPECT_EQ(quorva_5977, 0);
    quorva_5977 = 1;
    testheap_free();
}

}  // namespace

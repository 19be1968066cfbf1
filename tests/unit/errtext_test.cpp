// Error texts: standard texts of error numbers, ⎕EM, the message table, the messages the error
// trap formats, and the 16-bit formatter under them.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "char_macros.h"
#include "memory/pockutil.h"
#include "memory/wfmt.h"
#include "sysfns/errtext.h"
#include "testheap.h"
#include "testtext.h"

namespace {

typedef std::u16string Text16;

// ---- wfmt ----

struct FmtCase {
    const char16_t *format;
    std::vector<WfmtArg> inserts;
    const char16_t *expect;
};

TEST(Wfmt, Directives) {
    const char16_t pair[] = {0xD83D, 0xDE00, 0};
    const FmtCase cases[] = {
        {u"plain", {}, u"plain"},
        {u"%d|%i|%u", {-5, 7, 9u}, u"-5|7|9"},
        {u"%x %X %o", {255, 255, 8}, u"ff FF 10"},
        {u"%#x %#X %#o %#x", {255, 255, 8, 0}, u"0xff 0XFF 010 0"},
        {u"[%5d][%-5d][%05d]", {42, 42, 42}, u"[   42][42   ][00042]"},
        {u"[%+d][% d][%+d]", {3, 3, -3}, u"[+3][ 3][-3]"},
        {u"[%.3d][%8.3d][%-08d]", {7, -7, 7}, u"[007][    -007][7       ]"},
        {u"[%.0d][%.0x]", {0, 0u}, u"[][]"},
        {u"[%*d][%-*d][%.*d]", {4, 1, 3, 2, 3, 5}, u"[   1][2  ][005]"},
        {u"[%*d]", {-4, 1}, u"[1   ]"},
        // An int stays 32 bits under %u and %x; 64-bit inserts keep every digit.
        {u"%u %x", {-1, -1}, u"4294967295 ffffffff"},
        {u"%d %u", {INT64_MIN, UINT64_MAX}, u"-9223372036854775808 18446744073709551615"},
        {u"%ld %lld %jd %zu", {(long)-1, 5000000000LL, (intmax_t)-6000000000LL, (size_t)7},
         u"-1 5000000000 -6000000000 7"},
        {u"%hd %hu %hhd %hhu", {65535, 65537, 255, 257}, u"-1 1 -1 1"},
        {u"%d", {4294967295u}, u"-1"},  // an unsigned int read as signed, as C would
        {u"%c%c%lc", {u'A', 0x2395, 0x1F600}, u"A⎕\U0001F600"},
        {u"%c", {0x110000}, u"\uFFFD"},
        {u"[%3c]", {u'x'}, u"[  x]"},
        {u"%ls and %s", {u"wide", "narrow"}, u"wide and narrow"},
        {u"%s", {"\xE2\x8E\x95IO"}, u"⎕IO"},  // 8-bit text is UTF-8
        {u"%ls", {pair}, u"\U0001F600"},
        {u"[%6ls][%-6s][%.2ls][%.2s]", {u"ab", "ab", u"abcd", "abcd"}, u"[    ab][ab    ][ab][ab]"},
        {u"[%ls]", {(const char16_t *)nullptr}, u"[]"},
        {u"%p %p", {(const void *)0x1234, nullptr}, u"0x1234 (nil)"},
        {u"100%%", {}, u"100%"},
        {u"%f %q end %", {1}, u"%f %q end %"},  // not ours: copied, no insert taken
        // Missing inserts and inserts of the wrong kind format as nothing.
        {u"a%db%lsc%ud", {1}, u"a1bcd"},
        {u"[%5d][%ls]", {}, u"[][]"},
        {u"[%d][%ls][%d]", {u"text", 5, 6}, u"[][][6]"},
        {u"%ls%ls", {u"Gui: ", u"x"}, u"Gui: x"},
    };
    for (const FmtCase &c : cases) {
        char16_t out[128];
        int n = wfmt_vsnprintf(out, 128, c.format, c.inserts.data(), c.inserts.size());
        EXPECT_EQ(text16_or_null(out), text16_or_null(c.expect)) << std::string(c.format, c.format + Text16(c.format).size());
        EXPECT_EQ(n, (int)Text16(c.expect).size());
    }
}

TEST(Wfmt, Bounds) {
    char16_t out[8];
    // Exactly fits: seven characters and the NUL.
    EXPECT_EQ(wfmt_snprintf(out, 8, u"%ls", u"1234567"), 7);
    EXPECT_EQ(text16_or_null(out), u"1234567");
    // One more does not fit: cut, terminated, -1 with ERANGE, nothing past the capacity.
    char16_t guard[12];
    for (auto &g : guard) g = u'#';
    errno = 0;
    EXPECT_EQ(wfmt_snprintf(guard, 8, u"%d-%ls", 1234, u"5678"), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(text16_or_null(guard), u"1234-56");
    for (int i = 8; i < 12; i++) EXPECT_EQ(guard[i], u'#');
    // A surrogate pair is never cut in half.
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, 0};
    char16_t two[3];
    EXPECT_EQ(wfmt_snprintf(two, 3, u"%ls", pair), -1);
    EXPECT_EQ(text16_or_null(two), u"a");
    // No room at all.
    EXPECT_EQ(wfmt_snprintf(out, 0, u"x"), -1);
    EXPECT_EQ(wfmt_snprintf(nullptr, 0, u""), -1);
    EXPECT_EQ(wfmt_snprintf(out, 1, u""), 0);
    // Huge widths are bounded by the buffer, not by memory.
    EXPECT_EQ(wfmt_snprintf(out, 8, u"%999999999d", 1), -1);
    EXPECT_EQ(text16_or_null(out), u"       ");
}

// ---- Standard texts ----

TEST(ErrText, EveryNumber) {
    struct {
        uint32_t number;
        const char16_t *text;
    } cases[] = {
        {1, u"WS FULL"}, {2, u"SYNTAX ERROR"}, {3, u"INDEX ERROR"}, {4, u"RANK ERROR"},
        {5, u"LENGTH ERROR"}, {6, u"VALUE ERROR"}, {7, u"FORMAT ERROR"}, {10, u"LIMIT ERROR"},
        {11, u"DOMAIN ERROR"}, {12, u"HOLD ERROR"}, {13, u"OPTION ERROR"}, {15, u"LST FULL"},
        {16, u"NONCE ERROR"}, {17, u"ACCESS ERROR"}, {18, u"FILE TIE ERROR"},
        {19, u"FILE ACCESS ERROR"}, {20, u"FILE INDEX ERROR"}, {21, u"FILE FULL"},
        {22, u"FILE NAME ERROR"}, {23, u"FILE DAMAGED"}, {24, u"FILE TIED"},
        {25, u"FILE TIED REMOTELY"}, {26, u"FILE SYSTEM ERROR"}, {28, u"FILE SYSTEM NOT AVAILABLE"},
        {30, u"FILE SYSTEM TIES USED UP"}, {31, u"FILE TIE QUOTA USED UP"},
        {32, u"FILE NAME QUOTA USED UP"}, {34, u"FILE SYSTEM NO SPACE"},
        {35, u"FILE ACCESS ERROR - CONVERTING FILE"}, {36, u"INCOMPATIBLE ARRAY"},
        {38, u"FILE COMPONENT DAMAGED"}, {52, u"FIELD CONTENTS RANK ERROR"},
        {53, u"FIELD CONTENTS TOO MANY COLUMNS"}, {54, u"FIELD POSITION ERROR"},
        {55, u"FIELD SIZE ERROR"}, {56, u"FIELD CONTENTS/TYPE MISMATCH"},
        {57, u"FIELD TYPE/BEHAVIOUR UNRECOGNISED"}, {58, u"FIELD ATTRIBUTES RANK ERROR"},
        {59, u"FIELD ATTRIBUTES LENGTH ERROR"}, {60, u"FULL-SCREEN ERROR"},
        {61, u"KEY CODE UNRECOGNISED"}, {62, u"KEY CODE RANK ERROR"}, {63, u"KEY CODE TYPE ERROR"},
        {70, u"FORMAT FILE ACCESS ERROR"}, {71, u"FORMAT FILE ERROR"}, {72, u"NO PIPES"},
        {73, u"LOST SLAVE"}, {84, u"TRAP ERROR"}, {86, u"FUTURE ERROR"}, {90, u"EXCEPTION"},
        {91, u"EXTERNAL DLL EXCEPTION"}, {92, u"TRANSLATION ERROR"},
        {93, u"UNACCEPTABLE CHARACTER"}, {94, u"CHARACTER NOT REPRESENTABLE IN CLASSIC"},
        {98, u"AFFIRM ERROR"}, {99, u"INTERNAL ERROR"}, {1001, u""}, {1002, u""},
        {1003, u"INTERRUPT"}, {1004, u"INPUT INTERRUPT"}, {1005, u"EOF INTERRUPT"},
        {1006, u"TIMEOUT"}, {1007, u"RESIZE"}, {1008, u"DEADLOCK"}, {32772, u""},
        {32774, u"DEBUG CUTSTACK"}, {32775, u"DEBUG RESET"},
        // Numbers without a text.
        {0, u"ERROR 0"}, {8, u"ERROR 8"}, {14, u"ERROR 14"}, {100, u"ERROR 100"},
        {200, u"ERROR 200"}, {1000, u"ERROR 1000"}, {1009, u"ERROR 1009"},
        {32769, u"ERROR 32769"}, {32773, u"ERROR 32773"}, {32776, u"ERROR 32776"},
        {UINT32_MAX, u"ERROR 4294967295"},
    };
    for (auto &c : cases) {
        error_text_length = -1;
        EXPECT_EQ(text16_or_null(error_message_text(c.number)), c.text) << c.number;
        EXPECT_EQ(error_text_length, (int64_t)Text16(c.text).size()) << c.number;
    }
}

TEST(ErrText, FileErrorsAndBound) {
    for (uint32_t n = 101; n <= 199; n++) {
        Text16 t = error_message_text(n);
        Text16 head = u"FILE ERROR " + ascii_u16(std::to_string(n - 100)) + u" ";
        ASSERT_EQ(t.substr(0, head.size()), head) << n;
        char narrow[256];
        Text16 lib = ascii_u16(strerror_r((int)n - 100, narrow, sizeof narrow));
        EXPECT_EQ(t.substr(head.size()), lib.substr(0, 127 - head.size())) << n;
        EXPECT_EQ(text16_or_null(errno_text_w((int)n - 100)), lib);
    }
    EXPECT_EQ(text16_or_null(error_message_text(102)).rfind(u"FILE ERROR 2 No such file", 0), 0u);
    for (uint32_t n = 0; n < 70000; n++) {
        const char16_t *t = error_message_text(n);
        ASSERT_LE(error_text_length, 127);
        ASSERT_EQ(Text16(t).size(), (size_t)error_text_length);
    }
}

TEST(ErrText, ForkFailureFollowsErrno) {
    struct {
        int e;
        const char16_t *text;
    } cases[] = {{EAGAIN, u"PROCESSOR TABLE FULL"}, {ENOMEM, u"INSUFFICIENT SWAP SPACE"},
                 {0, u"UNABLE TO FORK PROCESS"}, {ENOENT, u"UNABLE TO FORK PROCESS"}};
    for (auto &c : cases) {
        errno = c.e;
        EXPECT_EQ(text16_or_null(error_message_text(76)), c.text);
    }
}

// ---- ⎕EM ----

class QuadEm : public ::testing::Test {
protected:
    void SetUp() override {
        testheap_init(1 << 20);
        testheap_make_constants();
    }
    void TearDown() override {
        reg_release_all();
        EXPECT_EQ(roots_head, nullptr);
        EXPECT_TRUE(testheap_walk_ok());
        testheap_free();
    }
    // ⎕EM of a new array in Rarg; the error, if any.
    AplErr run(Word *arg) {
        slot_release(&Rarg());
        Rarg() = ws_word(arg);
        return apl_catch([] { quad_em(); });
    }
    static Text16 chars(Word *a) {
        EXPECT_EQ(ws_elem_type(a), ET_CHAR16);
        const char16_t *d = reinterpret_cast<const char16_t *>(ws_array_data(a));
        return Text16(d, d + ws_array_count(a));
    }
};

TEST_F(QuadEm, Results) {
    // Scalars give the text itself.
    struct {
        int64_t en;
        const char16_t *text;
    } scalars[] = {{11, u"DOMAIN ERROR"}, {0, u"ERROR 0"}, {8, u"ERROR 8"}, {1001, u""},
                   {32767, u"ERROR 32767"}};
    for (auto &c : scalars) {
        ASSERT_FALSE(run(testheap_array(ET_INT16, {}, {ti_int(ET_INT16, c.en)})).raised);
        Word *r = ws_ptr(Rslt());
        EXPECT_EQ(ws_rank(r), 1);
        EXPECT_EQ(chars(r), c.text);
    }
    EXPECT_EQ(text16_or_null(error_message_text(102)).substr(0, 13), u"FILE ERROR 2 ");
    ASSERT_FALSE(run(testheap_array(ET_INT16, {}, {ti_int(ET_INT16, 102)})).raised);
    EXPECT_EQ(chars(ws_ptr(Rslt())).substr(0, 13), u"FILE ERROR 2 ");

    // ,11 is a one-item nested vector; 2 11 two texts; a float 1 is an integer.
    ASSERT_FALSE(run(testheap_array(ET_INT8, {1}, {ti_int(ET_INT8, 11)})).raised);
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(ws_elem_type(r), ET_POINTER);
    ASSERT_EQ(ws_array_count(r), 1);
    EXPECT_EQ(chars(ws_ptr(ws_array_data(r)[0])), u"DOMAIN ERROR");
    ASSERT_FALSE(run(testheap_array(ET_DOUBLE, {2}, {ti_double(2), ti_double(1.0)})).raised);
    r = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(r), 2);
    EXPECT_EQ(chars(ws_ptr(ws_array_data(r)[0])), u"SYNTAX ERROR");
    EXPECT_EQ(chars(ws_ptr(ws_array_data(r)[1])), u"WS FULL");

    // ⍬: an empty vector whose prototype is ''.
    ASSERT_FALSE(run(testheap_array(ET_INT8, {0})).raised);
    r = ws_ptr(Rslt());
    ASSERT_EQ(ws_elem_type(r), ET_POINTER);
    EXPECT_EQ(ws_rank(r), 1);
    EXPECT_EQ(ws_array_count(r), 0);
    Word *proto = ws_ptr(ws_array_data(r)[0]);
    ASSERT_NE(proto, nullptr);
    EXPECT_TRUE(ElementTypeInfoTable[ws_elem_type(proto)].flags & ETF_CHAR);
    EXPECT_EQ(ws_array_count(proto), 0);
}

TEST_F(QuadEm, Errors) {
    struct {
        const char *what;
        Word *arg;
        uint32_t number;
        const char *source;  // null: the accessor's
        int line;
    } cases[] = {
        {"2 2⍴1", testheap_array(ET_INT8, {2, 2}, {ti_int(ET_INT8, 1)}), EN_RANK, "qem", 162},
        {"¯1", testheap_array(ET_INT8, {}, {ti_int(ET_INT8, -1)}), EN_DOMAIN, "qem", 177},
        {"11 ¯1", testheap_array(ET_INT8, {2}, {ti_int(ET_INT8, 11), ti_int(ET_INT8, -1)}),
         EN_DOMAIN, "qem", 177},
        {"1.5", testheap_array(ET_DOUBLE, {}, {ti_double(1.5)}), EN_DOMAIN, nullptr, 0},
        {"'A'", testheap_array(ET_CHAR8, {}, {ti_int(ET_CHAR8, 'A')}), EN_DOMAIN, nullptr, 0},
        {"40000", testheap_array(ET_INT32, {}, {ti_int(ET_INT32, 40000)}), EN_DOMAIN, nullptr, 0},
        {"32772", testheap_array(ET_INT32, {1}, {ti_int(ET_INT32, 32772)}), EN_DOMAIN, nullptr, 0},
    };
    for (auto &c : cases) {
        Rslt() = 0;
        AplErr e = run(c.arg);
        ASSERT_TRUE(e.raised) << c.what;
        EXPECT_EQ(e.number, c.number) << c.what;
        if (c.source) {
            EXPECT_EQ(e.source, c.source) << c.what;
            EXPECT_EQ(e.line, c.line) << c.what;
        }
        EXPECT_EQ(Rslt(), 0) << c.what << ": no partial result";
        EXPECT_EQ(roots_head, nullptr);
    }
}

// ---- The message table ----

TEST(MsgTable, Categories) {
    struct {
        const char16_t *name;
        uint32_t count;
        uint32_t first;  // first row
    } cases[] = {
        {u"", 0, 0},
        {u"General", 80, 1}, {u"Gui", 12, 81}, {u"Numeric conversion", 10, 93},
        {u"Internal", 5, 103}, {u".NET interface", 6, 108},
        {u"Object oriented programming", 3, 114}, {u"Core to aplcore conversion", 12, 117},
        {u"XML conversion", 44, 129}, {u"Search Replace", 39, 173},
        {u"Component file system", 103, 212}, {u"Native files", 73, 315},
        {u"Name association", 5, 388}, {u"File mapping", 20, 393}, {u"OLE", 10, 413},
        {u"Data exchange", 13, 423}, {u"Profiling", 2, 436}, {u"Data compression", 11, 438},
        {u"Isolates and futures", 4, 449}, {u"unused", 0, 0}, {u"Word expansion", 9, 453},
        {u"Data binding", 5, 462}, {u"External workspace", 18, 467},
        {u"Development environment", 1, 485}, {u"JSON conversion", 26, 486},
        {u"Compiler", 2, 512}, {u"Load and save", 43, 514}, {u"Tavo", 1, 557},
        {u"Externalise data", 1, 558}, {u"Source Code Files", 6, 559},
    };
    static_assert(sizeof cases / sizeof *cases == DMX_CATEGORIES);
    uint32_t total = 0;
    for (uint32_t c = 0; c < (uint32_t)DMX_CATEGORIES; c++) {
        const DmxCategory &k = DmxCategoryTable[c];
        EXPECT_EQ(text16_or_null(k.name), cases[c].name);
        EXPECT_EQ(k.count, cases[c].count) << c;
        uint32_t listed = 0;
        while (k.messages[listed]) listed++;
        EXPECT_EQ(listed, k.count) << c;
        total += k.count;
        for (uint32_t enx = 1; enx <= k.count; enx++) {
            const DmxRow &r = DmxRowTable[cases[c].first + enx - 1];
            EXPECT_EQ(r.category, c);
            EXPECT_EQ(r.enx, enx);
            EXPECT_EQ(dmx_message_format(cases[c].first + enx - 1), k.messages[enx - 1]);
        }
    }
    EXPECT_EQ(total + 1, (uint32_t)DMX_ROWS);
}

TEST(MsgTable, Rows) {
    struct {
        uint32_t row;
        uint32_t category, enx;
        const char16_t *format;
    } cases[] = {
        {0, 0, 0, u"%ls"},
        {1, 1, 1, u"Divide by zero"},
        {5, 1, 5, u"Invalid I-Beam function selection"},
        {23, 1, 23, u"The function requires a left argument"},
        {24, 1, 24, u"The function does not take a left argument"},
        {36, 1, 36, u"Unicode character ⎕UCS %lu has no equivalent in Classic (not in ⎕AVU)"},
        {41, 1, 41, u"Invalid left argument"},
        {42, 1, 42, u"Invalid right argument"},
        {53, 1, 53, u"File name is too long"},
        {60, 1, 60, u"I-Beam function %d has been withdrawn"},
        {61, 1, 61, u"I-Beam function %d is not supported by this interpreter"},
        {62, 1, 62, u"Operation cannot be completed with an \"external\" call on the stack"},
        {67, 1, 67, u"⎕RL indexed and selective assignment is not permitted"},
        {68, 1, 68, u"Invalid UTF-8 sequence"},
        {80, 1, 80, u"There is not enough space in the %ls buffer. Increase the %ls setting"},
        {81, 2, 1, u"%ls%ls"},
        {92, 2, 12, u"The event contains an invalid object or event name"},
        {103, 4, 1, u"\"%ls\" is false"},
        {195, 9, 23, u"Non-Unicode interpreter: invalid character \\x{%x} in result"},
        {403, 13, 11, u"File name must be a  character vector"},
        {452, 18, 4, u"isolate function %ls does not exist or is not valid"},
        {453, 20, 1, u"Left argument is not NOCMD or SHOWERR or UNDEF"},
        {485, 23, 1, u"The editor can only be used within a Session"},
        {564, 29, 6, u"The type of code in \"%ls\" could not be inferred"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(DmxRowTable[c.row].category, c.category) << c.row;
        EXPECT_EQ(DmxRowTable[c.row].enx, c.enx) << c.row;
        EXPECT_EQ(text16_or_null(dmx_message_format(c.row)), c.format) << c.row;
    }
    for (uint32_t row : {565u, 1000u, UINT32_MAX}) EXPECT_EQ(text16_or_null(dmx_message_format(row)), u"");
}

class MsgTableArray : public QuadEm {};

TEST_F(MsgTableArray, Ibeam) {
    ASSERT_FALSE(apl_catch([] { dmx_message_table(); }).raised);
    Word *t = ws_ptr(Rslt());
    ASSERT_EQ(ws_elem_type(t), ET_POINTER);
    ASSERT_EQ(ws_rank(t), 1);
    ASSERT_EQ(ws_array_count(t), DMX_ROWS);
    for (int i = 0; i < DMX_ROWS; i++) {
        Word *row = ws_ptr(ws_array_data(t)[i]);
        ASSERT_EQ(ws_array_count(row), 4);
        Word *it[4];
        for (int k = 0; k < 4; k++) it[k] = ws_ptr(ws_array_data(row)[k]);
        EXPECT_EQ(pk_item_as_int(it[0], 0, -1), (int)DmxRowTable[i].category);
        EXPECT_EQ(pk_item_as_int(it[2], 0, -1), (int)DmxRowTable[i].enx);
        EXPECT_EQ(ws_rank(it[0]), 0);
        EXPECT_EQ(ws_rank(it[2]), 0);
        for (int k : {1, 3}) {
            const char16_t *want = k == 1 ? DmxCategoryTable[DmxRowTable[i].category].name
                                          : dmx_message_format(i);
            EXPECT_EQ(pk_chars_cmp_str(it[k], want, STR_WIDE_TYPE), 0) << i;
            if (!*want) {
                EXPECT_EQ(ws_word(it[k]), root_slot(9)) << "the shared ''";
            }
        }
    }
    Word *first = ws_ptr(ws_array_data(t)[0]);
    EXPECT_EQ(pk_chars_cmp_str(ws_ptr(ws_array_data(first)[3]), u"%ls", STR_WIDE_TYPE), 0);
    Word *last = ws_ptr(ws_array_data(t)[DMX_ROWS - 1]);
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(last)[0]), 0, -1), 29);
    EXPECT_EQ(pk_chars_cmp_str(ws_ptr(ws_array_data(last)[1]), u"Source Code Files", STR_WIDE_TYPE), 0);
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(last)[2]), 0, -1), 6);
}

// ---- Messages of raised errors ----

TEST(ErrMessage, RowsAndInserts) {
    struct {
        const char *what;
        AplErr (*raise)();
        const char16_t *message;
    } cases[] = {
        {"no row", [] { return apl_catch([] { err_raise(EN_DOMAIN, 0, 0, "t", 1); }); }, u""},
        {"plain row", [] { return apl_catch([] { err_raise(EN_DOMAIN, 1, 0, "t", 1); }); },
         u"Divide by zero"},
        {"an int", [] { return apl_catch([] { err_raise(EN_DOMAIN, 60, 0, "t", 1, 101); }); },
         u"I-Beam function 101 has been withdrawn"},
        {"two texts",
         [] { return apl_catch([] { err_raise(EN_LIMIT, 80, 0, "t", 1, u"input", "INPUT_SIZE"); }); },
         u"There is not enough space in the input buffer. Increase the INPUT_SIZE setting"},
        {"missing inserts", [] { return apl_catch([] { err_raise(EN_LIMIT, 80, 0, "t", 1); }); },
         u"There is not enough space in the  buffer. Increase the  setting"},
        {"one of two", [] { return apl_catch([] { err_raise(EN_DOMAIN, 81, 0, "t", 1, u"a"); }); },
         u"a"},
        {"an unsigned", [] { return apl_catch([] { err_raise(92, 36, 0, "t", 1, 19968u); }); },
         u"Unicode character ⎕UCS 19968 has no equivalent in Classic (not in ⎕AVU)"},
        {"past the table", [] { return apl_catch([] { err_raise(EN_DOMAIN, 565, 0, "t", 1, u"x"); }); },
         u""},
        {"negative row", [] { return apl_catch([] { err_raise(EN_DOMAIN, -3, 0, "t", 1); }); }, u""},
        {"through err_trap", [] { return apl_catch([] { err_trap(EN_SYNTAX, 24, 0, "t", 1); }); },
         u"The function does not take a left argument"},
    };
    for (auto &c : cases) {
        AplErr e = c.raise();
        ASSERT_TRUE(e.raised) << c.what;
        EXPECT_EQ(text16_or_null(dmx_last_message()), c.message) << c.what;
    }
}

TEST(ErrMessage, LongMessagesGrow) {
    Text16 longname(3000, u'n');
    AplErr e = apl_catch([&] { err_raise(EN_DOMAIN, 114, 0, "t", 1, longname.c_str()); });
    ASSERT_TRUE(e.raised);
    EXPECT_EQ(text16_or_null(dmx_last_message()), u"Access error: " + longname);
    // A short one afterwards reuses the grown buffer.
    apl_catch([] { err_raise(EN_DOMAIN, 1, 0, "t", 1); });
    EXPECT_EQ(text16_or_null(dmx_last_message()), u"Divide by zero");
}

}  // namespace

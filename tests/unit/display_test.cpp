// The display driver: session streaming and folding at ⎕PW, control characters in mode 1, the
// editor's class array, interrupts during output, colour classes, and the output channels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/channel.h"
#include "display/display.h"
#include "display/layout.h"
#include "disptest.h"
#include "memory/util.h"
#include "testtext.h"

namespace {

class Display : public DisplayFixture {};

using Rows = std::vector<std::string>;

// n integers from first, as a vector.
Word *counting_vector(Word n, int32_t first) {
    Word *p = ws_alloc_array(ET_INT32, 1, n);
    for (Word i = 0; i < n; i++) reinterpret_cast<int32_t *>(ws_array_data(p))[i] = first + (int32_t)i;
    return p;
}

Word *with_shape(Word *p, std::vector<Word> shape) {
    Word *q = ws_alloc_array(ws_elem_type(p), (int)shape.size(), ws_array_count(p));
    for (size_t i = 0; i < shape.size(); i++) q[3 + i] = shape[i];
    memcpy(ws_array_data(q), ws_array_data(p),
           (size_t)ws_array_count(p) * ElementTypeInfoTable[ws_elem_type(p)].size);
    Word hold = ws_word(p);
    ws_release(&hold);
    return q;
}

TEST_F(Display, SessionStreams) {
    struct Case {
        const char *name;
        std::function<Word *()> make;
        const char *out;
    };
    const Case cases[] = {
        {"matrix", [] { return disptest_ints({2, 3}, {1, 22, 333, 4, 5, 6}); }, "1 22 333\n4  5   6\n"},
        {"empty vector: one empty line", [] { return testheap_array(ET_INT8, {0}); }, "\n"},
        {"0 by 3: no line", [] { return testheap_array(ET_INT8, {0, 3}); }, ""},
        {"two empty vectors: four blanks",
         [] { return disptest_nested({2}, {testheap_array(ET_INT8, {0}), testheap_array(ET_INT8, {0})}); },
         "    \n"},
        {"0-row items: nothing",
         [] { return disptest_nested({1}, {testheap_array(ET_INT8, {0, 4})}); }, ""},
        {"planes one empty line apart", [] { return with_shape(counting_vector(4, 1), {2, 1, 2}); },
         "1 2\n\n3 4\n"},
        {"an empty nested vector: one empty line",
         [] { return testheap_array(ET_POINTER, {0}); }, "\n"},
        {"3 by 0 nested: three empty lines",
         [] { return testheap_array(ET_POINTER, {3, 0}); }, "\n\n\n"},
        {"unicode characters", [] { return disptest_chars("⍴⍳ab"); }, "⍴⍳ab\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(disptest_session(c.make()), c.out);
    }
}

TEST_F(Display, SessionFolds) {
    disptest_set_pw(42);
    // Ten 7-digit numbers (79 wide): breaks at the blanks before column 42, the blank dropped.
    EXPECT_EQ(text_lines(disptest_session(counting_vector(10, 1000001))),
              (Rows{"1000001 1000002 1000003 1000004 1000005",
                    "      1000006 1000007 1000008 1000009", "      1000010"}));
    // Character data breaks exactly at ⎕PW and loses nothing.
    std::string text(100, 'a');
    for (size_t i = 0; i < text.size(); i++) text[i] = (char)('a' + i % 26);
    Rows parts = text_lines(disptest_session(disptest_chars(text.c_str())));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], text.substr(0, 42));
    EXPECT_EQ(parts[1], "      " + text.substr(42, 36));
    EXPECT_EQ(parts[2], "      " + text.substr(78));
    // A wide matrix folds into sections of all rows, one blank line apart; rank 3, two.
    EXPECT_EQ(text_lines(disptest_session(with_shape(counting_vector(20, 1000001), {2, 10}))),
              (Rows{"1000001 1000002 1000003 1000004 1000005", "1000011 1000012 1000013 1000014 1000015",
                    "", "      1000006 1000007 1000008 1000009", "      1000016 1000017 1000018 1000019",
                    "", "      1000010", "      1000020"}));
    Rows r3 = text_lines(disptest_session(with_shape(counting_vector(20, 1000001), {1, 2, 10})));
    ASSERT_EQ(r3.size(), 10u);
    EXPECT_EQ(r3[2], "");
    EXPECT_EQ(r3[3], "");
    EXPECT_EQ(r3[4], "      1000006 1000007 1000008 1000009");
}

// Every section fits ⎕PW, continuations are indented 6, and the sections put together give
// the unfolded line back.
size_t code_points(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

TEST_F(Display, FoldingLosesNothing) {
    for (int32_t pw : {42, 50, 76, 100}) {
        for (Word n : {1, 30, 200, 1000}) {
            SCOPED_TRACE("⎕PW " + std::to_string(pw) + ", " + std::to_string(n) + " numbers");
            disptest_set_pw(1000000);  // clamped to 32767: one line
            std::string whole = disptest_session(counting_vector(n, 990 - (int32_t)n));
            disptest_set_pw(pw);
            Rows parts = text_lines(disptest_session(counting_vector(n, 990 - (int32_t)n)));
            std::string joined;
            for (size_t i = 0; i < parts.size(); i++) {
                EXPECT_LE(code_points(parts[i]), (size_t)pw);
                if (i) {
                    EXPECT_EQ(parts[i].substr(0, 6), "      ");
                    joined += " " + parts[i].substr(6);
                } else {
                    joined = parts[i];
                }
            }
            EXPECT_EQ(joined + "\n", whole);
        }
    }
}

TEST_F(Display, Folding) {
    Word *m = disptest_chars("ab cd  ef");
    struct Case {
        Word start, wanted;
        int keep;
        Word end;
    };
    const Case cases[] = {
        {0, 9, 0, 9},   // at the last column: the column count
        {0, 20, 0, 9},
        {0, 5, 1, 5},   // kept together: exactly there
        {0, 5, 0, 5},   // column 5 is blank
        {0, 4, 0, 2},   // back to the blank at 2
        {3, 4, 0, 4},   // none after the start: wanted
    };
    for (const Case &c : cases)
        EXPECT_EQ(disp_fold_point(m, c.start, c.wanted, c.keep), c.end)
            << c.start << " " << c.wanted << " " << c.keep;
    Word hold = ws_word(m);
    ws_release(&hold);
}

TEST_F(Display, ControlCharacters) {
    struct Case {
        const char *name;
        std::u32string text;
        Rows rows;
    };
    const Case cases[] = {
        {"carriage return: two rows", U"ab\rcd", {"ab", "cd"}},
        {"next line", U"ab\u0085c", {"ab", "c "}},
        {"line feed keeps the column", U"ab\nc", {"ab ", "  c"}},
        {"backspace overstrikes", U"ab\bc", {"ac"}},
        {"a blank leaves a character", U"ab\b ", {"ab"}},
        {"nothing to apply", U"abc", {"abc"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Word *p = testheap_array(ET_CHAR32, {(Word)c.text.size()}, {});
        memcpy(ws_array_data(p), c.text.data(), c.text.size() * 4);
        EXPECT_EQ(disptest_format(p, DM_MATRIX), c.rows);
    }
}

TEST_F(Display, EditorClasses) {
    Rarg() = ws_word(disptest_nested({3}, {disptest_ints({}, {12}),
                                          testheap_array(ET_CHAR8, {}, {ti_int(ET_CHAR8, 'a')}),
                                          disptest_chars("bc")}));
    disp_format_matrix(DM_EDITOR);
    EXPECT_EQ(disptest_rows(ws_ptr(Rslt())), Rows{"12 a bc "});
    Word *cls = ws_ptr(Larg());
    ASSERT_EQ(ws_elem_type(cls), ET_INT8);
    const int8_t *c = reinterpret_cast<const int8_t *>(ws_array_data(cls));
    EXPECT_EQ(std::vector<int>(c, c + 8), (std::vector<int>{5, 5, 0, 4, 0, 4, 4, 0}));
    EXPECT_TRUE(ws_ptr(Rslt())[2] & TF_KEEP_TYPE);
    slot_release(&Rslt());
    slot_release(&Larg());
    slot_release(&Rarg());
}

TEST_F(Display, QuoteQuadHasNoFinalLineEnd) {
    EXPECT_EQ(disptest_session(disptest_chars("abc"), DM_QUOTE_QUAD), "abc");
    EXPECT_EQ(disptest_session(disptest_ints({2, 1}, {1, 2}), DM_QUOTE_QUAD), "1\n2");
    EXPECT_EQ(disptest_session(disptest_chars("err"), DM_ERROR), "err\n");
}

// A channel that raises the interrupt flag after a number of characters.
std::string interrupted_out;
int interrupt_after = 0;
void interrupting_channel(char32_t c) {
    interrupted_out += c == 13 ? '\n' : (char)c;
    if (--interrupt_after == 0) intr_weak = 1;
}

// Runs a display whose output raises the interrupt after n characters; answers the output.
std::string display_interrupted(Word *value, int mode, int n) {
    interrupted_out.clear();
    interrupt_after = n;
    ChannelPutCharFn saved = channel_put_char;
    channel_put_char = interrupting_channel;
    Word frames = reg_ctx.frame_list;
    Rarg() = ws_word(value);
    disp_format_matrix(mode);  // returns normally
    channel_put_char = saved;
    EXPECT_EQ(reg_ctx.frame_list, frames) << "a work frame was left";
    EXPECT_EQ(Rslt(), 0);
    EXPECT_TRUE(intr_weak) << "the interrupt is still pending";
    intr_weak = 0;
    slot_release(&Rarg());
    return interrupted_out;
}

TEST_F(Display, InterruptEndsOutput) {
    // Streamed lines: the display ends at the first line end after the interrupt.
    EXPECT_EQ(display_interrupted(with_shape(counting_vector(6, 1), {3, 2}), DM_SESSION, 2), "1 2\n");
    // Folded rows: the same at the next row.
    disptest_set_pw(42);
    EXPECT_EQ(display_interrupted(counting_vector(10, 1000001), DM_SESSION, 5),
              "1000001 1000002 1000003 1000004 1000005\n");
    // Quote-quad output stops after the character, inside nested items: their frames go.
    Word *v = disptest_nested({2}, {with_shape(counting_vector(4, 1), {2, 2}), disptest_chars("xyz")});
    EXPECT_EQ(display_interrupted(v, DM_QUOTE_QUAD, 3), " 1 ");
}

TEST_F(Display, ColourClasses) {
    Word *num = disptest_ints({2}, {1, 2}), *chr = disptest_chars("a");
    Word *nest = disptest_nested({1}, {disptest_ints({}, {1})});
    Word *ns = ws_alloc_words(6), *dfn = ws_alloc_words(6), *ref = ws_alloc_words(6);
    ns[2] = 0x58D5;
    dfn[2] = 0x5145;
    ref[2] = 0x50F5;
    EXPECT_EQ(value_colour_class(num), CC_NUMBERS);
    EXPECT_EQ(value_colour_class(chr), CC_CHARS);
    EXPECT_EQ(value_colour_class(nest), CC_OTHER);
    EXPECT_EQ(value_colour_class(ns), CC_NAMESPACE);
    EXPECT_EQ(value_colour_class(dfn), CC_DFN);
    EXPECT_EQ(value_colour_class(ref), CC_OTHER);
    EXPECT_EQ(value_colour_class(nullptr), CC_OTHER);
    for (Word *p : {ns, dfn, ref}) ws_free_block(p);
    for (Word *p : {num, chr, nest}) {
        Word hold = ws_word(p);
        ws_release(&hold);
    }
}

TEST_F(Display, SettingsReader) {
    EXPECT_EQ(disp_read_pp(), 10);
    EXPECT_EQ(disp_read_pw(), 80);
    disptest_set_pp(17);
    disptest_set_pw(120);
    EXPECT_EQ(disp_read_pp(), 17);
    EXPECT_EQ(disp_read_pw(), 120);
    disptest_set_pw(5);
    EXPECT_EQ(disp_read_pw(), 42);
}

TEST(Channel, ConsoleWritesUtf8) {
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    channel_set_result_stream(f);
    for (char32_t c : {U'a', U'⍴', (char32_t)13, (char32_t)0xD800, (char32_t)0x110000, U'😀'})
        console_put_char(c);
    stream_flush(f);
    rewind(f);
    char buf[64] = {};
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    channel_set_result_stream(nullptr);
    EXPECT_EQ(std::string(buf, n), "a\u2374\n\uFFFD\uFFFD\U0001F600");
}

std::u32string channel_text;
void channel_capture(char32_t c) { channel_text += c == 13 ? U'\n' : c; }

TEST_F(Display, SessionLineWriterWraps) {
    disptest_set_pw(50);
    ChannelPutCharFn saved = channel_put_char;
    channel_put_char = channel_capture;
    channel_text.clear();
    session_writer_column = 0;
    std::u32string text(70, U'x');
    line_writer_chars = text.data();
    EXPECT_EQ(tty_put_run(0, 0), 50);
    EXPECT_EQ(tty_put_run(5, 1), 44);  // a blank and five characters
    tty_put_run(70, 0);
    line_writer_chars = nullptr;
    EXPECT_EQ(tty_put_run(0, 0), 50);  // a new line
    channel_put_char = saved;
    // The run that does not fit starts a continuation line, six blanks in.
    const std::string in(6, ' ');
    EXPECT_EQ(disptest_utf8(channel_text),
              " xxxxx\n" + in + std::string(44, 'x') + "\n" + in + std::string(26, 'x') + "\n");
}

// Runs written one after another through the session writer from the line start, then a line
// end; answers what reached the console.
static std::string channel_runs(std::vector<std::u32string> runs) {
    ChannelPutCharFn saved = channel_put_char;
    channel_put_char = channel_capture;
    channel_text.clear();
    session_writer_column = 0;
    for (const std::u32string &r : runs) {
        line_writer_chars = r.data();
        tty_put_run((int64_t)r.size(), 0);
    }
    line_writer_chars = nullptr;
    tty_put_run(0, 0);
    channel_put_char = saved;
    return disptest_utf8(channel_text);
}

TEST_F(Display, TtyPutRunHoldsBlanksAndMovesTheColumn) {
    disptest_set_pw(10);
    struct Case {
        std::vector<std::u32string> runs;
        std::string out;
    } cases[] = {
        {{U"A   \r"}, "A\n"},                 // blanks before a line end never reach it
        {{U"A   ", U"B"}, "A   B\n"},          // ... but do before a later non-blank
        {{U"A \bB"}, "AB\n"},                 // a backspace takes a held blank back
        {{U"AB\bC"}, "AB\bC\n"},              // or is written
        {{U"\b\bA"}, "A\n"},                  // not past the line start
        {{U"ABCDEFGH\rIJKLMNOPQR"}, "ABCDEFGH\nIJKLMNOPQR\n"},  // CR: a full-width line
        {{U"ABC\nD"}, "ABC\n   D\n"},         // LF: the next line goes on under the column
        {{U"AB \nC"}, "AB\n   C\n"},           // with no blanks left at the end of the first
    };
    for (const Case &c : cases) EXPECT_EQ(channel_runs(c.runs), c.out);
}

TEST_F(Display, OutbufCollects) {
    LocalRoot buf;
    roots_link(&buf);
    outbuf_open(&buf.value);
    std::u32string chunk(100, U'q');
    line_writer_chars = chunk.data();
    for (int i = 0; i < 3; i++) outbuf_reserve(100, i);  // through 128 and 256 to 512
    EXPECT_EQ(outbuf_reserve(0, 0), 302);
    outbuf_close();
    line_writer_chars = nullptr;
    Word *v = ws_ptr(buf.value);
    EXPECT_EQ(v[3], 302);
    std::string q(100, 'q');
    EXPECT_EQ(disptest_rows(v)[0], q + " " + q + " " + q);
    slot_release(&buf.value);
    roots_unlink(&buf);
}

// ---- ⍕¨ ----

// The items of the nested result in Rslt as UTF-8 texts; every item a char8 vector.
std::vector<std::string> each_texts(Word from = 0, Word n = -1) {
    Word *r = ws_ptr(Rslt());
    std::vector<std::string> out;
    Word count = ws_array_count(r);
    if (n < 0) n = count - from;
    for (Word k = from; k < from + n && k < count; k++) {
        Word *item = ws_ptr(ws_array_data(r)[k]);
        EXPECT_EQ(ws_elem_type(item), ET_CHAR8);
        EXPECT_EQ(ws_rank(item), 1);
        out.push_back(disptest_rows(item)[0]);
    }
    return out;
}

TEST_F(Display, FormatEachGivesEachNumbersOwnText) {
    Word *v = disptest_doubles({6}, {1.5, 2, -3.25, 1e10, 0.0000001, 123456.789});
    Rarg() = ws_word(v);
    disp_format_each();
    EXPECT_EQ(Rarg(), ws_word(v));  // the argument stays
    EXPECT_EQ(each_texts(), (std::vector<std::string>{"1.5", "2", "¯3.25", "1E10", "1E¯7", "123456.789"}));
    slot_release(&Rslt());
    slot_release(&Rarg());
    // The argument's shape, and a scalar.
    Rarg() = ws_word(disptest_ints({2, 2}, {1, -22, 333, 0}));
    fmt_each();
    EXPECT_EQ(ws_rank(ws_ptr(Rslt())), 2);
    EXPECT_EQ(ws_ptr(Rslt())[4], 2);
    EXPECT_EQ(each_texts(), (std::vector<std::string>{"1", "¯22", "333", "0"}));
    slot_release(&Rslt());
    slot_release(&Rarg());
    Rarg() = ws_word(testheap_array(ET_COMPLEX, {}, {ti_complex(1, -2)}));
    disp_format_each();
    EXPECT_EQ(ws_rank(ws_ptr(Rslt())), 0);
    EXPECT_EQ(each_texts(), (std::vector<std::string>{"1J¯2"}));
    slot_release(&Rslt());
    slot_release(&Rarg());
}

// The digits kept from measuring to writing give the text the uncached path writes: the same
// doubles inside a nested array are written without the cache.
TEST_F(Display, DigitCacheWritesWhatConversionWrites) {
    std::vector<double> xs;
    uint64_t seed = 7;
    for (int i = 0; i < 500; i++) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        double m = 1 + (double)(seed >> 11) / (double)(1ull << 53) * 9;
        xs.push_back((seed & 1 ? -m : m) * std::pow(10.0, (int)(seed >> 60) - 7));
    }
    Word *v = ws_alloc_array(ET_DOUBLE, 1, (Word)xs.size());
    memcpy(ws_array_data(v), xs.data(), xs.size() * 8);
    ws_add_ref(ws_word(v));
    std::string top = disptest_format(v, DM_RESULT)[0];
    std::string inner = disptest_format(disptest_nested({1}, {v}), DM_RESULT)[0];
    EXPECT_EQ(" " + top + " ", inner);
}

// Chunks cut the vector without losing or moving an item: Booleans cross their first chunk.
struct FormatEachChunks : ::testing::Test {
    void SetUp() override { testheap_real_init((uint64_t)1 << 30); }
    void TearDown() override {
        EXPECT_TRUE(testheap_walk_ok());
        testheap_real_free();
    }
};

TEST_F(FormatEachChunks, BooleansAcrossTheFirstChunk) {
    const Word n = 1048575 + 5;
    Word *v = ws_alloc_array(ET_BOOL, 1, n);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(v));
    memset(d, 0, (size_t)(n + 7) / 8);
    for (Word k = 0; k < n; k++)
        if (k % 3 == 0) d[k / 8] |= (uint8_t)(0x80 >> (k % 8));
    Rarg() = ws_word(v);
    disp_format_each();
    ASSERT_EQ(ws_array_count(ws_ptr(Rslt())), n);
    std::vector<std::string> want;
    for (Word k = 1048572; k < n; k++) want.push_back(k % 3 == 0 ? "1" : "0");
    EXPECT_EQ(each_texts(1048572, 8), want);
    slot_release(&Rslt());
    slot_release(&Rarg());
}

}  // namespace

// Helpers of the display tests.
#include "disptest.h"

#include <cstring>

#include "display/channel.h"
#include "display/display.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/ns.h"

std::string disptest_utf8(const std::u32string &s) {
    std::string out;
    for (char32_t c : s) {
        char buf[8];
        Word n = chars_to_utf8(&c, 4, 1, buf, sizeof buf);
        out.append(buf, n > 0 ? (size_t)n : 0);
    }
    return out;
}

std::vector<std::string> disptest_rows(Word *a) {
    int r = ws_rank(a);
    Word cols = r ? a[3 + r - 1] : 1, rows = 1;
    for (int i = 0; i < r - 1; i++) rows *= a[3 + i];
    std::vector<std::string> out;
    for (Word i = 0; i < rows; i++) {
        std::u32string row;
        for (Word j = 0; j < cols; j++) row += (char32_t)char_at(a, i * cols + j);
        out.push_back(disptest_utf8(row));
    }
    return out;
}

// A simple array of the type and shape holding the values.
template <class T> static Word *simple_of(int type, std::initializer_list<Word> shape,
                                          std::initializer_list<T> v) {
    Word *p = testheap_array(type, shape, {});
    T *d = reinterpret_cast<T *>(ws_array_data(p));
    for (T x : v) *d++ = x;
    return p;
}

Word *disptest_ints(std::initializer_list<Word> shape, std::initializer_list<int32_t> v) {
    return simple_of(ET_INT32, shape, v);
}

Word *disptest_doubles(std::initializer_list<Word> shape, std::initializer_list<double> v) {
    return simple_of(ET_DOUBLE, shape, v);
}

Word *disptest_chars(const char *utf8) {
    Word n = utf8_count(utf8);
    Word *p = testheap_array(ET_CHAR32, {n}, {});
    utf8_to_units(utf8, (Word)strlen(utf8), ws_array_data(p), 4, n);
    return p;
}

Word *disptest_nested(std::initializer_list<Word> shape, std::initializer_list<Word *> items) {
    Word *p = testheap_array(ET_POINTER, shape, {});
    Word *d = ws_array_data(p);
    size_t k = 0;
    for (Word *q : items) d[k++] = ws_word(q);
    return p;
}

std::vector<std::string> disptest_format(Word *value, int mode, std::vector<Word> *shape) {
    Rarg() = ws_word(value);
    disp_format_matrix(mode);
    slot_release(&Rarg());
    Word *r = ws_ptr(Rslt());
    std::vector<std::string> rows = disptest_rows(r);
    if (shape) shape->assign(r + 3, r + 3 + ws_rank(r));
    slot_release(&Rslt());
    return rows;
}

static std::u32string captured;
static void capture(char32_t c) { captured += c == 13 ? U'\n' : c; }

std::string disptest_session(Word *value, int mode) {
    captured.clear();
    ChannelPutCharFn saved = channel_put_char, saved_err = channel_put_error_char;
    channel_put_char = channel_put_error_char = capture;
    Rarg() = ws_word(value);
    disp_format_matrix(mode);
    slot_release(&Rarg());
    channel_put_char = saved;
    channel_put_error_char = saved_err;
    return disptest_utf8(captured);
}

// RootTable slot `slot` becomes a nested vector of item + 1 integer scalars v (the test heap
// does not compact, so p stays where it is while the scalars are made).
static void set_cell(int slot, int item, int32_t v) {
    slot_release(&root_slot(slot));
    if (!v) return;
    Word *p = testheap_array(ET_POINTER, {item + 1}, {});
    for (int i = 0; i <= item; i++) ws_array_data(p)[i] = ws_word(pk_new_int_scalar(v));
    root_slot(slot) = ws_word(p);
}

void disptest_set_pp(int32_t pp) { set_cell(RT_SYSVARS, SVB_PP, pp); }
void disptest_set_pw(int32_t pw) { set_cell(RT_SESSION, 0, pw); }

void DisplayFixture::SetUp() {
    testheap_init(16 << 20);
    base_free = testheap_free_words();
}

void DisplayFixture::TearDown() {
    intr_weak = 0;
    disptest_set_pp(0);
    disptest_set_pw(0);
    EXPECT_EQ(reg_ctx.frame_list, 0) << "a work frame was left";
    EXPECT_TRUE(testheap_walk_ok());
    EXPECT_EQ(testheap_free_words(), base_free) << "a block was not released";
    testheap_free();
}

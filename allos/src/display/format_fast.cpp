// Monadic ⍕ of Boolean and int8 arrays and of integer scalars by direct kernels.
//
// Plan: Boolean rows become "b b … b": whole bytes of a row go through a 256-entry table of
// their sixteen characters, the bits before and after them one by one. int8 items take their
// text from a 256-entry table (at most "¯128"): a vector is written in two passes (its length,
// then the texts one blank apart); a matrix, or the rows of a higher-rank array, first finds
// each column's widest text over all rows, then writes every number right-aligned in its
// column with one blank before every column but the first. The minimum and maximum are not
// needed: the widths come from the table directly. An integer scalar is its digits.
#include "display/format_fast.h"

#include <array>
#include <cstring>
#include <vector>

#include "err.h"
#include "memory/regs.h"
#include "memory/ws.h"

// ---- Boolean ----

// Each byte's eight bits as "b b b b b b b b ".
static constexpr std::array<std::array<char, 16>, 256> build_bit_text() {
    std::array<std::array<char, 16>, 256> t{};
    for (int v = 0; v < 256; v++)
        for (int j = 0; j < 8; j++) {
            t[v][2 * j] = (char)('0' + ((v >> (7 - j)) & 1));
            t[v][2 * j + 1] = ' ';
        }
    return t;
}
static constexpr std::array<std::array<char, 16>, 256> BitText = build_bit_text();

// A new char8 array of the argument's rank (at least 1) and leading axes with last axis width.
static uint8_t *format_fast_new_result(int rank, int64_t width, int64_t rows) {
    int64_t count;
    if (__builtin_mul_overflow(rows, width, &count))
        err_raise(EN_LIMIT, 0, 0, FORMAT_FAST_SOURCE, FORMAT_FAST_LINE_WIDTH);
    int rrank = rank ? rank : 1;
    Word *p = ws_alloc_array(ET_CHAR8, rrank, count);
    Word *r = ws_ptr(Rarg());
    for (int i = 0; i + 1 < rank; i++) p[3 + i] = r[3 + i];
    p[3 + rrank - 1] = width;
    Rslt() = ws_word(p);
    return reinterpret_cast<uint8_t *>(ws_array_data(p));
}

static int64_t leading_rows(const Word *r) {
    int rank = ws_rank(r);
    int64_t rows = 1;
    for (int i = 0; i + 1 < rank; i++) rows *= r[3 + i];
    return rows;
}

void disp_bool_fast() {
    Word *r = ws_ptr(Rarg());
    int rank = ws_rank(r);
    int64_t n = rank ? r[3 + rank - 1] : 1, rows = leading_rows(r);
    int64_t width;
    if (n == 0) width = 0;
    else if (__builtin_mul_overflow(n, 2, &width)) err_raise(EN_LIMIT, 0, 0, FORMAT_FAST_SOURCE, FORMAT_FAST_LINE_WIDTH);
    else width--;
    uint8_t *out = format_fast_new_result(rank, width, rows);
    const uint8_t *bits = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
    uint64_t b = 0;  // bit position of the row's first bit
    for (int64_t i = 0; i < rows; i++, out += width) {
        int64_t j = 0;
        auto bit = [&](uint64_t k) { return (bits[k >> 3] >> (7 - (k & 7))) & 1; };
        for (; j < n && ((b + j) & 7); j++) {
            out[2 * j] = (uint8_t)('0' + bit(b + j));
            if (j + 1 < n) out[2 * j + 1] = ' ';
        }
        for (; j + 8 < n; j += 8) memcpy(out + 2 * j, BitText[bits[(b + j) >> 3]].data(), 16);
        for (; j < n; j++) {
            out[2 * j] = (uint8_t)('0' + bit(b + j));
            if (j + 1 < n) out[2 * j + 1] = ' ';
        }
        b += n;
    }
}

// ---- int8 ----

struct Int8Text {
    uint8_t len;
    uint8_t text[4];  // right-aligned in the last len bytes
};

static constexpr std::array<Int8Text, 256> build_int8_text() {
    std::array<Int8Text, 256> t{};
    for (int v = -128; v < 128; v++) {
        Int8Text &e = t[(uint8_t)v];
        int m = v < 0 ? -v : v, k = 4;
        do {
            e.text[--k] = (uint8_t)('0' + m % 10);
            m /= 10;
        } while (m);
        if (v < 0) e.text[--k] = 0xAF;  // ¯
        e.len = (uint8_t)(4 - k);
    }
    return t;
}
static constexpr std::array<Int8Text, 256> Int8Texts = build_int8_text();

void disp_int8_fast(int64_t count) {
    Word *r = ws_ptr(Rarg());
    int rank = ws_rank(r);
    const int8_t *d = reinterpret_cast<const int8_t *>(ws_array_data(r));
    if (rank <= 1) {
        int64_t width = count - 1;
        for (int64_t i = 0; i < count; i++) width += Int8Texts[(uint8_t)d[i]].len;
        uint8_t *out = format_fast_new_result(rank, width, 1);
        d = reinterpret_cast<const int8_t *>(ws_array_data(ws_ptr(Rarg())));
        for (int64_t i = 0; i < count; i++) {
            const Int8Text &t = Int8Texts[(uint8_t)d[i]];
            if (i) *out++ = ' ';
            memcpy(out, t.text + 4 - t.len, t.len);
            out += t.len;
        }
        return;
    }
    int64_t n = r[3 + rank - 1], rows = count / n;
    // Each column's width: the longest text in it.
    static std::vector<uint8_t> column_widths;
    column_widths.assign((size_t)n, 0);
    uint8_t *widths = column_widths.data();
    for (int64_t i = 0; i < rows; i++)
        for (int64_t j = 0; j < n; j++) {
            uint8_t len = Int8Texts[(uint8_t)d[i * n + j]].len;
            if (len > widths[j]) widths[j] = len;
        }
    int64_t width = n - 1;
    for (int64_t j = 0; j < n; j++) width += widths[j];
    uint8_t *out = format_fast_new_result(rank, width, rows);
    d = reinterpret_cast<const int8_t *>(ws_array_data(ws_ptr(Rarg())));
    memset(out, ' ', (size_t)(rows * width));
    for (int64_t i = 0; i < rows; i++) {
        uint8_t *o = out + i * width;
        for (int64_t j = 0; j < n; j++) {
            const Int8Text &t = Int8Texts[(uint8_t)d[i * n + j]];
            o += (j ? 1 : 0) + widths[j];
            memcpy(o - t.len, t.text + 4 - t.len, t.len);
        }
    }
}

// ---- Integer scalars ----

Word *disp_int_scalar_text(const Word *r) {
    const void *d = ws_array_data(const_cast<Word *>(r));
    int type = ws_elem_type(r);
    int64_t v = type == ET_INT8    ? *static_cast<const int8_t *>(d)
              : type == ET_INT16 ? *static_cast<const int16_t *>(d)
                                 : *static_cast<const int32_t *>(d);
    int k = disp_int_text_length(v);
    // In 32-bit characters, as the layout engine leaves its text for a later squeeze. A loop
    // makes one every round: the block taken as ws_alloc_array would take it for these few
    // items of a type with no alignment, without its general work.
    Word *p = ws_alloc_words(ws_byte_array_words(ElementTypeInfoTable[ET_CHAR32].log2_bits, 1, k));
    p[1] = 1;
    p[2] = TypeWordTable[ET_CHAR32][1];
    p[3] = k;
    disp_int_text(v, k, reinterpret_cast<char32_t *>(ws_array_data(p)));
    return p;
}

void disp_int_scalar_fast() { Rslt() = ws_word(disp_int_scalar_text(ws_ptr(Rarg()))); }

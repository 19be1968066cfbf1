// ⎕CSV import and export (see csv.h).
//
// Plan:
//  - Options first (csv_option through variant_for_each_option), then the arguments.
//  - Import: a CsvReader hands out code points (string, lines or tie, by function pointer);
//    csv_next_char folds line breaks to LF. Records are read field by field into the field
//    buffer; a kept field is stored at once in its column: numbers in a double array, texts as
//    (start, length) into one buffer of stored characters. A type-4 column keeps both and turns
//    nested at its first text. The arrays are made when the source ends.
//  - Export: the fields are read in place from the left argument (a matrix or a vector of
//    columns) and written through a CsvWriter: collected characters and line ends (the result, or
//    the lines handed to text_write_file), or encoded 4096-byte pieces appended to a tie.
//  - One record (Csv) owns every C-heap buffer of a call; io_release frees them, at the end or
//    from the error hook.
#include "files/csv.h"

#include <cerrno>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <unistd.h>

#include "core/aplmain.h"
#include "decimal/decquad.h"
#include "err.h"
#include "files/component/cfformat.h"
#include "files/filenames.h"
#include "files/pff.h"
#include "files/qnfiles.h"
#include "files/textfile.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "operators/variant.h"
#include "scalar/sf.h"
#include "structural/struct.h"
#include "structural/transpose.h"
#include "sysfns/avu.h"

namespace {

const char SOURCE[] = "textfile";
enum CsvDetail : int32_t {
    D_MEMORY = 3, CSV_D_RIGHT = 42, D_TIE = 317, D_NOT_IN_USE = 325, CSV_D_READ = 327, CSV_D_NAME = 362,
    CSV_D_ENCODE = 365, CSV_D_OPTION = 369, D_CHAR_VALUE = 370, D_NUMBER_VALUE = 371, D_RAGGED = 372,
    D_ESCAPE = 373, D_SOURCE = 374, D_SOURCE_TYPE = 375, D_COLUMNS = 376, D_HEADER = 377,
    D_DESTINATION = 378, D_FIELD_VALUE = 379, D_TOO_LONG = 380, D_RECORD_LENGTH = 381,
    D_END = 382, D_FORMAT = 383, D_FIELD_COUNT = 384, D_NON_NUMERIC = 385,
    D_COLUMN_COUNT = 386, D_ROW_COUNT = 387,
};
enum CsvLine : int32_t {
    CSV_L_MEMORY = 200, CSV_L_OPTION = 201, L_OPTION_NUMBER = 202, L_OPTION_CHAR = 203,
    L_THOUSANDS = 204, L_ESCAPE = 205, L_RIGHT_RANK = 206, CSV_L_RIGHT_LENGTH = 207,
    L_SOURCE = 208, L_SOURCE_TYPE = 209, L_COLUMNS = 210, L_HEADER = 211, L_TIE = 212,
    L_TIE_USE = 213, L_RAGGED = 214, L_LINES = 215, CSV_L_READ = 216, L_DECODE = 217,
    L_RECORD_LENGTH = 218, L_END = 219, L_FORMAT = 220, L_FIELD_COUNT = 221,
    L_NON_NUMERIC = 222, L_COLUMN_COUNT = 223, L_INVERT_TYPE = 224, L_DESTINATION = 225,
    L_CONTENT = 226, L_HEADER_VALUE = 227, L_ROW_COUNT = 228, L_FIELD_VALUE = 229,
    L_TOO_LONG = 230, CSV_L_ENCODE = 231,
    CSV_L_INTERRUPT = 232,
};

const uint32_t LF = 10, CR = 13, NEL = 133;
const int64_t PIECE = 4096;        // bytes of a tie's read or write piece
const int64_t FIELD_ROOM = 4096;   // the field buffer's first room, in characters
const int64_t COLUMN_ROOM = 1;     // a column's first room, in records (a record may have a million columns)


bool is_simple_type(const Word *p, uint8_t flag) {
    return ws_kind(p) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(p)].flags & flag);
}

// ---- Options ----

struct CsvOptions {
    int invert;
    uint32_t separator;
    uint32_t decimal;
    uint32_t thousands;  // 0: none
    int trim;
    int ragged;
    double fill;
    int64_t records;     // 0: all
    int overwrite;
    int line_ending;     // LineEndingCode
    uint32_t minus;
    uint32_t quote;
    int64_t width_count; // 0: delimited
};

// ---- The C-heap buffers of one call ----

struct CsvColumn {
    int32_t type;     // 1 to 4
    int32_t mixed;    // type 4 once a field was not a number
    double *number;   // types 2-4
    int64_t *start;   // types 1 and 4: the text's first character in Csv::text
    int64_t *length;  // types 1 and 4: its length, -1 for a number
};

struct Csv {
    uint32_t *field;          // the field being read or written
    int64_t field_length, field_room;
    uint32_t *text;           // import: the stored texts; export: the collected output
    int64_t text_length, text_room;
    CsvColumn *columns;       // import: the kept columns
    int64_t column_count, column_room, rows, row_room;
    int64_t *header;          // import: start and length of each header field
    int64_t header_count, header_room;
    int64_t *line_ends;       // export: where each collected line ends in text
    int64_t line_count, line_room;
    int64_t *widths;
    int32_t *types;           // import: the column types given as a vector
    int64_t *kept;            // import: for each type, its kept column or -1
    uint8_t *piece;           // a tie's piece (PIECE bytes and a zeroed margin)
    ErrHook saved;
    int hooked;
};
Csv st = {};

void io_release() {
    free(st.field);
    free(st.text);
    for (int64_t i = 0; i < st.column_count; i++) {
        free(st.columns[i].number);
        free(st.columns[i].start);
        free(st.columns[i].length);
    }
    free(st.columns);
    free(st.header);
    free(st.line_ends);
    free(st.widths);
    free(st.types);
    free(st.kept);
    free(st.piece);
    ErrHook saved = st.saved;
    int hooked = st.hooked;
    st = {};
    st.saved = saved;
    st.hooked = hooked;
}

void csv_io_error_hook(uint32_t en) {
    ErrHook previous = st.saved;
    io_release();
    st.saved = nullptr;
    st.hooked = 0;
    if (previous) previous(en);
}

void csv_io_arm() {
    st.saved = err_hook;
    err_hook = csv_io_error_hook;
    st.hooked = 1;
}

void csv_io_disarm() {
    io_release();
    if (st.hooked) err_hook = st.saved;
    st.saved = nullptr;
    st.hooked = 0;
}

[[noreturn]] void out_of_memory() { err_raise(EN_DOMAIN, D_MEMORY, 0, SOURCE, CSV_L_MEMORY); }

// Makes room for need items of size bytes in *block (room *room), doubling from first.
template <class T> void grow(T **block, int64_t *room, int64_t need, int64_t first) {
    if (need <= *room) return;
    int64_t r = *room ? *room : first;
    while (r < need) {
        if (r > INT64_MAX / 2 / (int64_t)sizeof(T)) out_of_memory();
        r *= 2;
    }
    T *b = static_cast<T *>(realloc(*block, (size_t)r * sizeof(T)));
    if (!b) out_of_memory();
    *block = b;
    *room = r;
}

void field_put(uint32_t c) {
    if (st.field_length == st.field_room) grow(&st.field, &st.field_room, st.field_length + 1, FIELD_ROOM);
    st.field[st.field_length++] = c;
}

// The blanks of Trim and of the number parser; the separator never counts as one.
bool is_blank(uint32_t c, uint32_t separator) {
    if (c == separator) return false;
    return c == 9 || c == 32 || c == 160 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_break(uint32_t c) { return (c >= 10 && c <= 13) || c == NEL || c == 0x2028 || c == 0x2029; }

// ---- Positions in messages ----

// " in record R" or " in record R, field F" (field < 0: none), both counted from ⎕IO.
const char16_t *position_text(int64_t record, int64_t field) {
    static char16_t text[80];
    char narrow[80];
    int io = quad_io();
    if (field < 0) snprintf(narrow, sizeof narrow, " in record %lld", (long long)(record + io));
    else snprintf(narrow, sizeof narrow, " in record %lld, field %lld", (long long)(record + io),
                  (long long)(field + io));
    for (int i = 0;; i++) {
        text[i] = (char16_t)(unsigned char)narrow[i];
        if (!narrow[i]) break;
    }
    return text;
}

[[noreturn]] void position_error(uint32_t en, int32_t detail, int32_t line, int64_t record,
                                 int64_t field) {
    err_raise(en, detail, 0, SOURCE, line, position_text(record, field));
}

// ---- Numbers in the C locale ----

locale_t c_locale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c;
}

// The field's characters as a number, read from the right so that the
// Thousands character is accepted only every three digits left of the decimal point.
bool csv_parse_number(const CsvOptions *o, const uint32_t *s, int64_t n, double *out) {
    if (n == 0 || n > 4000) return false;
    char bytes[4002];
    int64_t k = n + 1;
    bytes[k] = 0;
    int group = -1;  // inactive until the decimal point is passed
    bool decimal_seen = false;
    for (int64_t i = n - 1; i >= 0; i--) {
        uint32_t c = s[i];
        if (group >= 0 && ++group == 4) {
            if (o->thousands && c == o->thousands) {
                group = 0;
                continue;
            }
            group = -1;
        }
        if (o->thousands && c == o->thousands) return false;
        if (c == o->decimal) {
            if (!decimal_seen) group = 0;
            decimal_seen = true;
            c = '.';
        } else if (c == '.') {
            return false;  // a '.' where the Decimal is ','
        } else if (is_blank(c, o->separator)) {
            c = ' ';
        }
        if (c > 255) return false;
        if (((c | 32) >= 'a' && (c | 32) <= 'z') && (c | 32) != 'e') return false;
        if (c == o->minus) c = '-';
        bytes[--k] = (char)c;
    }
    const char *p = bytes + k;
    char *end = nullptr;
    errno = 0;
    double x = strtod_l(p, &end, c_locale());
    if (end == p) return false;
    if (errno == ERANGE && std::isinf(x)) return false;
    while (*end == ' ') end++;
    if (*end) return false;
    // strtod skips leading white space of its own kind only; ours became spaces already.
    *out = x;
    return true;
}

// ---- Option handling ----

// The option's name as a message insert.
const char16_t *option_name(int code) {
    static char16_t name[32];
    const char32_t *s = CsvOptionTable[code - 1].name;
    int i = 0;
    for (; s[i] && i < 31; i++) name[i] = (char16_t)s[i];
    name[i] = 0;
    return name;
}

[[noreturn]] void invalid_option(int code) {
    err_raise(EN_DOMAIN, CSV_D_OPTION, 0, SOURCE, CSV_L_OPTION, option_name(code));
}

// A numeric singleton that is an integer, else "Invalid numeric value for variant option".
int64_t option_integer(const Word *p) {
    if (!p || !is_simple_type(p, ETF_NUMERIC) || ws_array_count(p) != 1 || ws_rank(p) > 1)
        err_raise(EN_DOMAIN, D_NUMBER_VALUE, 0, SOURCE, L_OPTION_NUMBER);
    double x = ws_elem_type(p) == ET_INT64 ? (double)reinterpret_cast<const int64_t *>(p + 3 + ws_rank(p))[0]
                                           : pk_item_as_double(p, 0, NAN);
    if (!(x == std::floor(x)) || std::fabs(x) > 9.2e18)
        err_raise(EN_DOMAIN, D_NUMBER_VALUE, 0, SOURCE, L_OPTION_NUMBER);
    return (int64_t)x;
}

// A character scalar, else "Invalid character value for variant option".
uint32_t option_char(Word *p) {
    if (!p || !is_simple_type(p, ETF_CHAR) || ws_rank(p) != 0)
        err_raise(EN_DOMAIN, D_CHAR_VALUE, 0, SOURCE, L_OPTION_CHAR);
    return char_at(p, 0);
}

void csv_option(int code, Word *value, void *context, int is_ref) {
    CsvOptions *o = static_cast<CsvOptions *>(context);
    if (code == 0) code = 1;  // the principal option is Invert
    Word *p = !is_ref && ws_is_block(*value) ? ws_ptr(*value) : nullptr;
    switch (code) {
    case 1: case 6: case 7: case 10: {
        int64_t x = option_integer(p);
        if (x < 0 || x > (code == 1 ? 2 : 1)) invalid_option(code);
        (code == 1 ? o->invert : code == 6 ? o->trim : code == 7 ? o->ragged : o->overwrite) = (int)x;
        break;
    }
    case 9: {
        int64_t x = option_integer(p);
        if (x < 0) invalid_option(code);
        o->records = x;
        break;
    }
    case 2: case 4: {
        uint32_t c = option_char(p);
        if (code == 2 && c == 0) invalid_option(code);
        if (code == 4 && c != '.' && c != ',') invalid_option(code);
        (code == 2 ? o->separator : o->decimal) = c;
        break;
    }
    case 5:
        if (!p || !is_simple_type(p, ETF_CHAR) || ws_rank(p) > 1)
            err_raise(EN_DOMAIN, D_CHAR_VALUE, 0, SOURCE, L_OPTION_CHAR);
        if (ws_array_count(p) > 1 || (ws_array_count(p) == 1 && char_at(p, 0) == 0)) invalid_option(code);
        o->thousands = ws_array_count(p) ? char_at(p, 0) : 0;
        break;
    case 3: {
        if (!p || !is_simple_type(p, ETF_NUMERIC) || ws_rank(p) > 1)
            err_raise(EN_DOMAIN, D_NUMBER_VALUE, 0, SOURCE, L_OPTION_NUMBER);
        Word n = ws_array_count(p);
        if (n == 0) invalid_option(code);
        int64_t *w = static_cast<int64_t *>(malloc((size_t)n * sizeof(int64_t)));
        if (!w) out_of_memory();
        free(st.widths);
        st.widths = w;
        o->width_count = 0;
        for (Word i = 0; i < n; i++) {
            double x = ws_elem_type(p) == ET_INT64 ? (double)reinterpret_cast<const int64_t *>(p + 3 + ws_rank(p))[i]
                                                   : pk_item_as_double(p, i, NAN);
            if (!(x == std::floor(x))) err_raise(EN_DOMAIN, D_NUMBER_VALUE, 0, SOURCE, L_OPTION_NUMBER);
            if (x < 1 || x > 1e15) invalid_option(code);
            w[i] = (int64_t)x;
        }
        o->width_count = n;
        break;
    }
    case 8:
        if (!p || !is_simple_type(p, ETF_NUMERIC) || ws_elem_type(p) == ET_COMPLEX)
            err_raise(EN_DOMAIN, D_NUMBER_VALUE, 0, SOURCE, L_OPTION_NUMBER);
        if (ws_rank(p) != 0) invalid_option(code);
        if (ws_elem_type(p) == ET_INT64) o->fill = (double)reinterpret_cast<const int64_t *>(p + 3)[0];
        else if (ws_elem_type(p) == ET_DEC128) o->fill = dec_to_double_unchecked(reinterpret_cast<const decQuad *>(ws_array_data(p)));
        else o->fill = pk_item_as_double(p, 0, 0);
        break;
    case 11:
        o->line_ending = text_line_ending_arg(value);
        break;
    default:
        invalid_option(code);
    }
}

// The options of the ⍠ frames above this call, checked together.
void read_options(CsvOptions *o) {
    *o = {};
    o->separator = ',';
    o->decimal = '.';
    o->trim = 1;
    o->minus = '-';
    o->quote = '"';
    variant_for_each_option(reg_ctx.frame_list, CsvOptionTable, 1, csv_option, o);
    uint32_t t = o->thousands;
    if (t && (t == '+' || (t >= '0' && t <= '9') || t == 'E' || t == 'e' || t == o->minus ||
              t == o->decimal))
        invalid_option(5);
    if (!o->width_count && o->separator == o->quote)
        err_raise(EN_DOMAIN, D_ESCAPE, 0, SOURCE, L_ESCAPE);
}

// The right argument as a list of items: a simple character vector or scalar, or a numeric
// scalar, counts as one item. Answers the count; *items points at them (or at slot).
int64_t right_items(Word *slot, const Word **items, int64_t most) {
    Word r = *slot;
    if (!ws_is_block(r)) err_raise(EN_DOMAIN, CSV_D_RIGHT, 0, SOURCE, L_RIGHT_RANK);
    Word *p = ws_ptr(r);
    bool alone = ws_kind(p) == BK_SIMPLE &&
                 ((is_simple_type(p, ETF_CHAR) && ws_rank(p) <= 1) ||
                  (is_simple_type(p, ETF_NUMERIC) && ws_rank(p) == 0));
    if (alone) {
        *items = slot;
        return 1;
    }
    if (ws_rank(p) > 1) err_raise(EN_RANK, CSV_D_RIGHT, 0, SOURCE, L_RIGHT_RANK);
    if (ws_kind(p) != BK_NESTED) err_raise(EN_DOMAIN, CSV_D_RIGHT, 0, SOURCE, L_RIGHT_RANK);
    int64_t n = ws_array_count(p);
    if (n < 1 || n > most) err_raise(EN_LENGTH, CSV_D_RIGHT, 0, SOURCE, CSV_L_RIGHT_LENGTH);
    *items = ws_array_data(p);
    return n;
}

// A tie number given as a negative integer scalar, in use.
NativeTie *tie_of(const Word *p, int32_t rank_detail, int32_t rank_line) {
    if (ws_rank(p) != 0) err_raise(EN_RANK, rank_detail, 0, SOURCE, rank_line);
    double x = ws_elem_type(p) == ET_INT64 ? (double)reinterpret_cast<const int64_t *>(p + 3)[0]
                                           : pk_item_as_double(p, 0, NAN);
    if (!(x == std::floor(x)) || x >= 0 || x < INT32_MIN) err_raise(EN_DOMAIN, D_TIE, 0, SOURCE, L_TIE);
    NativeTie *t = ntie_find((int32_t)x);
    if (!t) err_raise(EN_FILE_TIE, D_NOT_IN_USE, 0, SOURCE, L_TIE_USE);
    return t;
}

// Characters of a code-point run as a new character vector of the narrowest type.
Word *csv_chars_vector(const uint32_t *s, int64_t n) {
    if (n == 0) return pk_vector_from_str32n(nullptr, 0);
    uint32_t ors = 0;
    for (int64_t i = 0; i < n; i++) ors |= s[i];
    int type = ors < 256 ? ET_CHAR8 : ors < 65536 ? ET_CHAR16 : ET_CHAR32;
    Word *v = ws_alloc_array(type, 1, n);
    void *d = ws_array_data(v);
    if (type == ET_CHAR32) memcpy(d, s, (size_t)n * 4);
    else if (type == ET_CHAR16) for (int64_t i = 0; i < n; i++) static_cast<uint16_t *>(d)[i] = (uint16_t)s[i];
    else for (int64_t i = 0; i < n; i++) static_cast<uint8_t *>(d)[i] = (uint8_t)s[i];
    return v;
}

// Applies a monadic structural primitive to the root's value in place; the registers it
// works in are kept aside meanwhile.
void apply_monadic(void (*primitive)(), LocalRoot *value) {
    LocalRoot saved[4];
    const int regs[4] = {REG_LARG, REG_RARG, REG_RSLT, SF_REG_AXIS};
    for (int i = 0; i < 4; i++) roots_link(&saved[i], reg_take(regs[i]));
    Rarg() = value->value;
    value->value = 0;
    primitive();
    value->value = reg_take(REG_RSLT);
    slot_release(&Rarg());
    for (int i = 3; i >= 0; i--) {
        reg_ctx.regs[regs[i]].value = saved[i].value;
        roots_unlink(&saved[i]);
    }
}

void mix() { prim_mix(0); }

// =============================== Import ===============================

struct CsvReader;
typedef int32_t (*ReadNext)(CsvReader *r);

struct CsvReader {
    ReadNext next;         // the next code point, or -1 at the end
    const Word *array;     // string: the vector; lines: the current line
    int64_t at, count;
    const Word *lines;     // lines: the items
    int64_t line, line_count;
    int line_open;         // lines: a line is being read (its LF still to come)
    NativeTie *tie;        // tie: the record, the codec and the piece
    const TextCodec *codec;
    int64_t piece_offset;  // the file offset of the piece's first byte
    int64_t piece_fill, piece_at;
    int at_eof;
    int64_t consumed;      // tie: the offset after the last character taken
    int pushed;            // one character given back
    int32_t pushed_char;
    int64_t pushed_end;
    int64_t record, field; // the position, for messages
};

int32_t csv_string_next_char(CsvReader *r) {
    if (r->at >= r->count) return -1;
    return (int32_t)char_at(r->array, r->at++);
}

int32_t csv_lines_next_char(CsvReader *r) {
    for (;;) {
        if (r->line_open) {
            if (r->at < r->count) return (int32_t)char_at(r->array, r->at++);
            r->line_open = 0;
            return LF;
        }
        if (r->line >= r->line_count) return -1;
        Word item = r->lines[r->line++];
        if (!ws_is_block(item) || !is_simple_type(ws_ptr(item), ETF_CHAR))
            err_raise(EN_DOMAIN, D_SOURCE, 0, SOURCE, L_LINES);
        if (ws_rank(ws_ptr(item)) > 1) err_raise(EN_RANK, D_SOURCE, 0, SOURCE, L_LINES);
        r->array = ws_ptr(item);
        r->at = 0;
        r->count = ws_array_count(r->array);
        r->line_open = 1;
    }
}

// The characters of a simple vector as lines of one character each.
int32_t csv_chars_next_line(CsvReader *r) {
    if (r->line_open) {
        r->line_open = 0;
        return LF;
    }
    if (r->at >= r->count) return -1;
    r->line_open = 1;
    return (int32_t)char_at(r->array, r->at++);
}

// Reads from offset into the piece at fill; answers the bytes read (0 at the end).
int64_t tie_read(CsvReader *r, int64_t offset, int64_t fill) {
    for (;;) {
        ssize_t k = pread(r->tie->fd, st.piece + fill, (size_t)(PIECE - fill), offset);
        if (k >= 0) return k;
        if (errno == EINTR) continue;
        int e = errno;
        err_raise(100 + (uint32_t)e, CSV_D_READ, file_os_word(e), SOURCE, CSV_L_READ);
    }
}

// Keeps at least the codec's most bytes in the piece while the file has them.
void tie_refill(CsvReader *r) {
    int64_t left = r->piece_fill - r->piece_at;
    if (r->at_eof || left >= r->codec->most_bytes) return;
    memmove(st.piece, st.piece + r->piece_at, (size_t)left);
    r->piece_offset += r->piece_at;
    r->piece_at = 0;
    r->piece_fill = left;
    while (r->piece_fill < r->codec->most_bytes && !r->at_eof) {
        int64_t k = tie_read(r, r->piece_offset + r->piece_fill, r->piece_fill);
        if (k == 0) r->at_eof = 1;
        r->piece_fill += k;
        if (r->piece_fill == PIECE) break;
    }
    memset(st.piece + r->piece_fill, 0, 8);
}

int32_t csv_tie_next_char(CsvReader *r) {
    tie_refill(r);
    if (r->piece_at >= r->piece_fill) return -1;
    uint32_t c = 0;
    int k = r->codec->decode(st.piece + r->piece_at, &c);
    if (k < 1 || r->piece_at + k > r->piece_fill || c > 0x10FFFF)
        position_error(EN_TRANSLATION, D_FIELD_VALUE, L_DECODE, r->record, r->field);
    r->piece_at += k;
    r->consumed = r->piece_offset + r->piece_at;
    return (int32_t)c;
}

// Opens the reader on the tie at its position; a byte-order mark at offset 0 picks the codec.
void csv_tie_reader_open(CsvReader *r, NativeTie *t, int encoding) {
    r->next = csv_tie_next_char;
    r->tie = t;
    st.piece = static_cast<uint8_t *>(malloc(PIECE + 8));
    if (!st.piece) out_of_memory();
    r->piece_offset = t->position;
    r->consumed = t->position;
    r->piece_fill = tie_read(r, r->piece_offset, 0);
    if (r->piece_fill == 0) r->at_eof = 1;
    memset(st.piece + r->piece_fill, 0, 8);
    int code = encoding & ~ENC_BOM;
    r->codec = text_codec(code ? code : ENC_UTF8);
    if (t->position == 0)
        for (const TextCodec *c = TextCodecTable; c->mark_length >= 0; c++)
            if (c->mark_length > 0 && r->piece_fill >= c->mark_length &&
                !memcmp(st.piece, c->mark, (size_t)c->mark_length)) {
                r->codec = c;
                r->piece_at = c->mark_length;
                r->consumed = c->mark_length;
                break;
            }
}

// After the import: the tie continues after the last character consumed.
void csv_tie_reposition(CsvReader *r) { ntie_seek(r->tie, r->consumed); }

int32_t take_char(CsvReader *r) {
    if (r->pushed) {
        r->pushed = 0;
        r->consumed = r->pushed_end;
        return r->pushed_char;
    }
    return r->next(r);
}

// The next code point: an LF right after a CR is swallowed; the separator comes as it is,
// any other line break as LF.
int32_t csv_next_char(CsvReader *r, const CsvOptions *o) {
    int32_t c = take_char(r);
    if (c < 0 || (uint32_t)c == o->separator) return c;
    if (c == (int32_t)CR) {
        int64_t before = r->consumed;
        int32_t d = take_char(r);
        if (d >= 0 && d != (int32_t)LF) {
            r->pushed = 1;
            r->pushed_char = d;
            r->pushed_end = r->consumed;
            r->consumed = before;
        } else if (d == (int32_t)LF && (uint32_t)d == o->separator) {
            r->pushed = 1;
            r->pushed_char = d;
            r->pushed_end = r->consumed;
            r->consumed = before;
        }
        return LF;
    }
    return is_break((uint32_t)c) ? (int32_t)LF : c;
}

// How a field ended.
enum FieldEnd { FE_NONE = -1, FE_SEPARATOR = 0, FE_LINE = 1, FE_SOURCE = 2 };

// Drops leading and trailing blanks of the field buffer from first.
void trim_field(const CsvOptions *o, int64_t first) {
    int64_t a = first, b = st.field_length;
    while (a < b && is_blank(st.field[a], o->separator)) a++;
    while (b > a && is_blank(st.field[b - 1], o->separator)) b--;
    if (b > a) memmove(st.field + first, st.field + a, (size_t)(b - a) * 4);
    st.field_length = first + (b - a);
}

// A delimited field into the field buffer; at the end of the source the
// record ends without one.
int csv_read_field(CsvReader *r, const CsvOptions *o) {
    st.field_length = 0;
    int32_t c = csv_next_char(r, o);
    if (c < 0) return FE_NONE;
    if (o->trim)
        while (c >= 0 && is_blank((uint32_t)c, o->separator)) c = csv_next_char(r, o);
    if (c >= 0 && (uint32_t)c == o->quote) {
        for (;;) {
            c = csv_next_char(r, o);
            if (c < 0) position_error(EN_DOMAIN, D_END, L_END, r->record, r->field);
            if ((uint32_t)c == o->quote) {
                c = csv_next_char(r, o);
                if (c >= 0 && (uint32_t)c == o->quote) {
                    field_put(o->quote);
                    continue;
                }
                break;
            }
            field_put((uint32_t)c);
        }
        if (o->trim)
            while (c >= 0 && is_blank((uint32_t)c, o->separator)) c = csv_next_char(r, o);
        if (c < 0) return FE_SOURCE;
        if ((uint32_t)c == o->separator) return FE_SEPARATOR;
        if (c == (int32_t)LF) return FE_LINE;
        position_error(EN_DOMAIN, D_FORMAT, L_FORMAT, r->record, r->field);
    }
    int64_t keep = 0;
    for (;; c = csv_next_char(r, o)) {
        if (c < 0) break;
        if ((uint32_t)c == o->separator) {
            st.field_length = keep;
            return FE_SEPARATOR;
        }
        if (c == (int32_t)LF) break;
        if ((uint32_t)c == o->quote) position_error(EN_DOMAIN, D_FORMAT, L_FORMAT, r->record, r->field);
        field_put((uint32_t)c);
        if (!o->trim || !is_blank((uint32_t)c, o->separator)) keep = st.field_length;
    }
    st.field_length = keep;
    return c < 0 ? FE_SOURCE : FE_LINE;
}

// A fixed-width field of width characters; the source ending at the record's start is no
// field.
int csv_read_fixed_field(CsvReader *r, const CsvOptions *o, int64_t width, int first_of_record) {
    st.field_length = 0;
    int end = FE_SEPARATOR;
    for (int64_t k = 0; k < width; k++) {
        int32_t c = csv_next_char(r, o);
        if (c < 0 || c == (int32_t)LF) {
            if (c < 0 && k == 0 && first_of_record) return FE_NONE;
            if (!o->ragged)
                position_error(EN_DOMAIN, c < 0 ? D_END : D_RECORD_LENGTH, c < 0 ? L_END : L_RECORD_LENGTH,
                               r->record, -1);
            end = c < 0 ? FE_SOURCE : FE_LINE;
            while (k++ < width) field_put(' ');
            break;
        }
        field_put((uint32_t)c);
    }
    if (o->trim) trim_field(o, 0);
    return end;
}

struct Import {
    const CsvOptions *o;
    CsvReader *r;
    const int32_t *types;   // one per field, or null for the scalar type
    int32_t scalar_type;
    int64_t field_total;    // the fields a record has: -1 until the first record says
    int header;             // the header row is still to be read
};

// The kept column of field j: its index among the kept ones, or -1.
int64_t kept_index(const Import *im, int64_t j) {
    if (!im->types) return im->scalar_type ? j : -1;
    return st.kept[j];
}

// A C-heap array resized to room items.
template <class T> void resize(T **block, int64_t room) {
    if (!*block) return;
    T *b = static_cast<T *>(realloc(*block, (size_t)room * sizeof(T)));
    if (!b) out_of_memory();
    *block = b;
}

// Room for one more record in every column: the columns double together.
void rows_room() {
    if (!st.row_room) st.row_room = COLUMN_ROOM;
    if (st.rows < st.row_room) return;
    if (st.row_room > INT64_MAX / 16) out_of_memory();
    int64_t room = st.row_room * 2;
    for (int64_t i = 0; i < st.column_count; i++) {
        resize(&st.columns[i].number, room);
        resize(&st.columns[i].start, room);
        resize(&st.columns[i].length, room);
    }
    st.row_room = room;
}

// A new kept column of type; its arrays are as long as the other columns'.
void add_column(int32_t type) {
    grow(&st.columns, &st.column_room, st.column_count + 1, 8);
    CsvColumn *c = &st.columns[st.column_count++];
    *c = {type, 0, nullptr, nullptr, nullptr};
    int64_t room = st.row_room ? st.row_room : COLUMN_ROOM;
    if (!st.row_room) st.row_room = room;
    if (type >= 2) {
        c->number = static_cast<double *>(malloc((size_t)room * sizeof(double)));
        if (!c->number) out_of_memory();
    }
    if (type == 1 || type == 4) {
        c->start = static_cast<int64_t *>(malloc((size_t)room * sizeof(int64_t)));
        c->length = static_cast<int64_t *>(malloc((size_t)room * sizeof(int64_t)));
        if (!c->start || !c->length) out_of_memory();
    }
}

// The characters s..s+n kept among the stored texts; answers their start.
int64_t csv_store_text(const uint32_t *s, int64_t n) {
    grow(&st.text, &st.text_room, st.text_length + n, FIELD_ROOM);
    if (n) memcpy(st.text + st.text_length, s, (size_t)n * 4);  // an empty first field has no buffer yet
    st.text_length += n;
    return st.text_length - n;
}

// Stores the field buffer (or, for a missing field, nothing: present 0) in column k at the
// current row.
void csv_store_field(const Import *im, int64_t k, int present) {
    CsvColumn *c = &st.columns[k];
    int64_t row = st.rows;
    const CsvOptions *o = im->o;
    if (c->type == 1) {
        c->start[row] = csv_store_text(st.field, present ? st.field_length : 0);
        c->length[row] = present ? st.field_length : 0;
        return;
    }
    double x = 0;
    bool number = present && csv_parse_number(o, st.field, st.field_length, &x);
    if (c->type == 2 || c->type == 3) {
        if (!number && c->type == 2 && present)
            position_error(EN_DOMAIN, D_NON_NUMERIC, L_NON_NUMERIC, im->r->record, im->r->field);
        c->number[row] = number ? x : o->fill;
        return;
    }
    if (o->invert == 1) err_raise(EN_DOMAIN, D_COLUMNS, 0, SOURCE, L_INVERT_TYPE);
    if (number) {
        c->number[row] = x;
        c->length[row] = -1;
    } else {
        c->mixed = 1;
        c->start[row] = csv_store_text(st.field, present ? st.field_length : 0);
        c->length[row] = present ? st.field_length : 0;
    }
}

// The header field j kept (or empty when missing).
void store_header(int present) {
    grow(&st.header, &st.header_room, 2 * (st.header_count + 1), 16);
    int64_t n = present ? st.field_length : 0;
    st.header[2 * st.header_count] = csv_store_text(st.field, n);
    st.header[2 * st.header_count + 1] = n;
    st.header_count++;
}

// Reads one record; answers 0 when the source has ended before it.
int csv_read_record(Import *im) {
    const CsvOptions *o = im->o;
    CsvReader *r = im->r;
    int header = im->header;
    int first = im->field_total < 0;  // this record decides the number of fields
    if (!header) rows_room();
    int64_t j = 0;
    int end = FE_SEPARATOR;
    r->field = 0;
    while (end == FE_SEPARATOR) {
        if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, SOURCE, CSV_L_INTERRUPT);
        if (o->width_count && j >= o->width_count) break;
        r->field = j;
        end = o->width_count ? csv_read_fixed_field(r, o, st.widths[j], j == 0) : csv_read_field(r, o);
        if (end == FE_NONE) {
            if (j == 0) return 0;
            break;
        }
        if (!first && j >= im->field_total) {
            if (!o->ragged) position_error(EN_DOMAIN, D_FIELD_COUNT, L_FIELD_COUNT, r->record, -1);
        } else {
            if (first && !im->types && !o->width_count && im->scalar_type && st.column_count <= j)
                add_column(im->scalar_type);
            int64_t k = kept_index(im, j);
            if (k >= 0) {
                if (header) store_header(1);
                else csv_store_field(im, k, 1);
            }
        }
        j++;
    }
    if (o->width_count && end == FE_SEPARATOR) {
        // After the last width the line must end.
        int32_t c = csv_next_char(r, o);
        if (c >= 0 && c != (int32_t)LF) {
            if (!o->ragged) position_error(EN_DOMAIN, D_RECORD_LENGTH, L_RECORD_LENGTH, r->record, -1);
            while (c >= 0 && c != (int32_t)LF) c = csv_next_char(r, o);
        }
    }
    if (first) {
        im->field_total = j;
    } else if (j < im->field_total) {
        if (!o->ragged) position_error(EN_DOMAIN, D_FIELD_COUNT, L_FIELD_COUNT, r->record, -1);
        for (; j < im->field_total; j++) {
            int64_t k = kept_index(im, j);
            if (k < 0) continue;
            if (header) store_header(0);
            else csv_store_field(im, k, 0);
        }
    }
    if (header) im->header = 0;
    else st.rows++;
    return 1;
}

// Column k of rows records as an array.
Word *column_array(int64_t k, int64_t rows) {
    CsvColumn *c = &st.columns[k];
    if (c->type == 2 || c->type == 3 || (c->type == 4 && !c->mixed)) {
        Word *v = ws_alloc_array(ET_DOUBLE, 1, rows);
        if (rows) memcpy(ws_array_data(v), c->number, (size_t)rows * sizeof(double));
        pk_squeeze(v);
        return v;
    }
    LocalRoot col;
    roots_link(&col, ws_word(ws_alloc_array(ET_POINTER, 1, rows)));
    if (rows == 0) ws_array_data(ws_ptr(col.value))[0] = ws_word(pk_vector_from_str32n(nullptr, 0));
    for (int64_t i = 0; i < rows; i++) {
        c = &st.columns[k];
        Word *item = c->length[i] < 0 ? pk_float_scalar(c->number[i])
                                      : csv_chars_vector(st.text + c->start[i], c->length[i]);
        ws_array_data(ws_ptr(col.value))[i] = ws_word(item);
    }
    Word v = col.value;
    roots_unlink(&col);
    return ws_ptr(v);
}

// The argument items of an import.
struct ImportArgs {
    int kind;        // 0 file, 1 tie, 2 text, 3 lines
    int encoding;
    Word source;
    const Word *type_block;  // the column types, or null
    int32_t scalar_type;
    int header;
};

void import_args(ImportArgs *a) {
    const Word *items;
    int64_t n = right_items(&Rarg(), &items, 4);
    Word source = items[0];
    *a = {};
    a->scalar_type = 1;
    a->source = source;
    if (!ws_is_block(source)) err_raise(EN_DOMAIN, D_SOURCE, 0, SOURCE, L_SOURCE);
    Word *s = ws_ptr(source);
    bool nested = ws_kind(s) == BK_NESTED;
    int kind = -1;
    if (n >= 2 && ws_is_block(items[1]) && ws_array_count(ws_ptr(items[1])) != 0) {
        Word *t = ws_ptr(items[1]);
        if (!is_simple_type(t, ETF_CHAR)) err_raise(EN_DOMAIN, D_SOURCE_TYPE, 0, SOURCE, L_SOURCE_TYPE);
        if (ws_rank(t) > 1) err_raise(EN_RANK, D_SOURCE_TYPE, 0, SOURCE, L_SOURCE_TYPE);
        if (ws_array_count(t) == 1) {
            uint32_t c = char_at(t, 0);
            if (c == 'S') kind = 2;
            else if (c == 'N') kind = 3;
            else err_raise(EN_DOMAIN, D_SOURCE_TYPE, 0, SOURCE, L_SOURCE_TYPE);
        } else {
            int code = variant_row_code(EncodingValueTable, t);
            if (code < 0) err_raise(EN_DOMAIN, D_SOURCE_TYPE, 0, SOURCE, L_SOURCE_TYPE);
            a->encoding = code;
        }
    } else if (n >= 2 && !ws_is_block(items[1])) {
        err_raise(EN_DOMAIN, D_SOURCE_TYPE, 0, SOURCE, L_SOURCE_TYPE);
    }
    if (kind < 0) kind = nested ? 3 : is_simple_type(s, ETF_NUMERIC) ? 1 : 0;
    if (ws_rank(s) > 1) err_raise(EN_RANK, D_SOURCE, 0, SOURCE, L_SOURCE);
    if (kind == 2 && !is_simple_type(s, ETF_CHAR)) err_raise(EN_DOMAIN, D_SOURCE, 0, SOURCE, L_SOURCE);
    if (kind == 3 && ws_kind(s) != BK_NESTED && !is_simple_type(s, ETF_CHAR))
        err_raise(EN_DOMAIN, D_SOURCE, 0, SOURCE, L_SOURCE);
    if (kind == 0 && (nested || !is_simple_type(s, ETF_CHAR)))
        err_raise(EN_DOMAIN, D_SOURCE, 0, SOURCE, L_SOURCE);
    a->kind = kind;
    if (n >= 3) {
        Word t = items[2];
        if (!ws_is_block(t)) err_raise(EN_DOMAIN, D_COLUMNS, 0, SOURCE, L_COLUMNS);
        Word *p = ws_ptr(t);
        if (ws_array_count(p) != 0 || ws_kind(p) != BK_SIMPLE) {
            if (!is_simple_type(p, ETF_NUMERIC)) err_raise(EN_DOMAIN, D_COLUMNS, 0, SOURCE, L_COLUMNS);
            if (ws_rank(p) > 1) err_raise(EN_RANK, D_COLUMNS, 0, SOURCE, L_COLUMNS);
            for (Word i = 0; i < ws_array_count(p); i++) {
                double x = pk_item_as_double(p, i, -1);
                if (!(x == 0 || x == 1 || x == 2 || x == 3 || x == 4))
                    err_raise(EN_DOMAIN, D_COLUMNS, 0, SOURCE, L_COLUMNS);
            }
            if (ws_rank(p) == 0) a->scalar_type = (int32_t)pk_item_as_double(p, 0, 1);
            else a->type_block = p;
        }
    }
    if (n >= 4) {
        Word h = items[3];
        Word *p = ws_is_block(h) ? ws_ptr(h) : nullptr;
        double x = p && is_simple_type(p, ETF_NUMERIC) && ws_array_count(p) == 1 ? pk_item_as_double(p, 0, -1) : -1;
        if (x != 0 && x != 1) err_raise(EN_DOMAIN, D_HEADER, 0, SOURCE, L_HEADER);
        a->header = (int)x;
    }
}

void csv_import() {
    csv_io_arm();
    CsvOptions o;
    read_options(&o);
    ImportArgs a;
    import_args(&a);
    // The column types are copied before the file is read: reading allocates, and the
    // argument's blocks may move then.
    int64_t type_count = 0;
    int32_t *types = nullptr;
    if (a.type_block) {
        type_count = ws_array_count(a.type_block);
        st.types = types = static_cast<int32_t *>(malloc((size_t)type_count * sizeof(int32_t)));
        st.kept = static_cast<int64_t *>(malloc((size_t)type_count * sizeof(int64_t)));
        if (!types || !st.kept) out_of_memory();
        for (int64_t i = 0, k = 0; i < type_count; i++) {
            types[i] = (int32_t)pk_item_as_double(a.type_block, i, 0);
            st.kept[i] = types[i] ? k++ : -1;
        }
        a.type_block = nullptr;
    }
    if (o.ragged && !types && !o.width_count) err_raise(EN_DOMAIN, D_RAGGED, 0, SOURCE, L_RAGGED);
    if (o.width_count && types && type_count != o.width_count)
        err_raise(EN_DOMAIN, D_COLUMN_COUNT, 0, SOURCE, L_COLUMN_COUNT);
    LocalRoot content, result;
    roots_link(&content);
    roots_link(&result);
    CsvReader r = {};
    if (a.kind == 0) {
        // pff_name_arg's buffer is static: the name is copied before anything else runs.
        char32_t path[PFF_NAME_MAX + 1];
        memcpy(path, pff_name_arg(a.source, PFF_SLASHES, CSV_D_NAME), sizeof path);
        int ending = 0;
        text_read_file(path, 0, a.encoding, &content.value, &ending, nullptr, nullptr);
        r.next = csv_string_next_char;
        r.array = ws_ptr(content.value);
        r.count = ws_array_count(r.array);
    } else if (a.kind == 1) {
        csv_tie_reader_open(&r, tie_of(ws_ptr(a.source), D_SOURCE, L_SOURCE), a.encoding);
    } else {
        content.value = a.source;
        ws_add_ref(content.value);
    }
    // From here until the arrays are made nothing is allocated in the workspace: the data
    // read stay where they are.
    if (a.kind == 2) {
        r.next = csv_string_next_char;
        r.array = ws_ptr(content.value);
        r.count = ws_array_count(r.array);
    } else if (a.kind == 3) {
        r.next = csv_lines_next_char;
        Word *p = ws_ptr(content.value);
        if (ws_kind(p) == BK_NESTED) {
            r.lines = ws_array_data(p);
            r.line_count = ws_array_count(p);
        } else {
            // A simple vector of lines: each character is one line.
            r.next = csv_chars_next_line;
            r.array = p;
            r.count = ws_array_count(p);
        }
    }
    Import im = {&o, &r, types, a.scalar_type, -1, a.header};
    if (types) {
        im.field_total = type_count;
        for (int64_t i = 0; i < type_count; i++)
            if (types[i]) add_column(types[i]);
    } else if (o.width_count) {
        im.field_total = o.width_count;
        if (a.scalar_type)
            for (int64_t i = 0; i < o.width_count; i++) add_column(a.scalar_type);
    }
    // Records read from a tie count on from the last import on it while the tie is still where
    // that import left it, so that a message names the record's place in the file.
    NativeTie *t = r.tie;
    int64_t before = t && t->csv_records && t->position == t->csv_position ? t->csv_records : 0;
    r.record = before;
    while (o.records == 0 || r.record - before < o.records) {
        if (!csv_read_record(&im)) break;
        r.record++;
    }
    if (t) {
        csv_tie_reposition(&r);
        t->csv_records = r.record;
        t->csv_position = t->position;
    }
    // The arrays: nothing below reads the source again.
    slot_release(&content.value);
    int64_t kept = st.column_count;
    if (kept == 0) {
        result.value = ws_word(pk_alloc_matrix(ET_CHAR8, 0, 0));
        if (o.invert) {
            slot_release(&result.value);
            result.value = ws_word(pk_vector_from_str32n(nullptr, 0));
        }
    } else {
        result.value = ws_word(ws_alloc_array(ET_POINTER, 1, kept));
        for (int64_t k = 0; k < kept; k++) {
            Word *col = column_array(k, st.rows);
            ws_array_data(ws_ptr(result.value))[k] = ws_word(col);
            if (o.invert == 1 && ws_kind(col) == BK_NESTED) {
                LocalRoot c;
                roots_link(&c, ws_array_data(ws_ptr(result.value))[k]);
                ws_array_data(ws_ptr(result.value))[k] = 0;
                apply_monadic(mix, &c);
                ws_array_data(ws_ptr(result.value))[k] = c.value;
                roots_unlink(&c);
            }
        }
        if (o.invert == 0) {
            apply_monadic(mix, &result);
            apply_monadic(prim_transpose, &result);
        }
    }
    if (a.header) {
        LocalRoot header;
        int64_t n = st.header_count;
        roots_link(&header, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
        if (n == 0) ws_array_data(ws_ptr(header.value))[0] = ws_word(pk_vector_from_str32n(nullptr, 0));
        for (int64_t i = 0; i < n; i++) {
            Word *v = csv_chars_vector(st.text + st.header[2 * i], st.header[2 * i + 1]);
            ws_array_data(ws_ptr(header.value))[i] = ws_word(v);
        }
        Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(pair)[0] = result.value;
        ws_array_data(pair)[1] = header.value;
        result.value = ws_word(pair);
        header.value = 0;
        roots_unlink(&header);
    }
    csv_io_disarm();
    slot_release(&Rslt());
    Rslt() = result.value;
    result.value = 0;
    roots_unlink(&result);
    roots_unlink(&content);
}

// =============================== Export ===============================

// The output: collected characters and line ends, or encoded pieces appended to a tie.
struct CsvWriter {
    void (*put)(uint32_t c);
    NativeTie *tie;
    const TextCodec *codec;
    int64_t piece_fill;
    int64_t written;
    uint32_t ending[2];
    int ending_length;
    int lines;  // collecting: line ends are kept apart (the ending is not stored)
};
CsvWriter out;

void csv_text_put_char(uint32_t c) {
    if (st.text_length == st.text_room) grow(&st.text, &st.text_room, st.text_length + 1, PIECE);
    st.text[st.text_length++] = c;
}

void tie_flush() {
    if (!out.piece_fill) return;
    ntie_write(out.tie, st.piece, out.piece_fill);
    out.written += out.piece_fill;
    out.piece_fill = 0;
}

void csv_tie_put_char(uint32_t c) {
    if (PIECE - out.piece_fill < 6) tie_flush();
    int k = out.codec->encode(c, st.piece + out.piece_fill);
    if (k < 0) err_raise(EN_TRANSLATION, CSV_D_ENCODE, 0, SOURCE, CSV_L_ENCODE);
    out.piece_fill += k;
}

void csv_end_line() {
    if (out.lines) {
        grow(&st.line_ends, &st.line_room, st.line_count + 1, 500);
        st.line_ends[st.line_count++] = st.text_length;
        return;
    }
    for (int i = 0; i < out.ending_length; i++) out.put(out.ending[i]);
}

// Writes the field buffer as a text field of width (0: delimited).
void csv_write_text(const CsvOptions *o, int64_t width, int64_t record, int64_t field) {
    if (o->trim) trim_field(o, 0);
    const uint32_t *s = st.field;
    int64_t n = st.field_length;
    if (width) {
        if (n > width) position_error(EN_DOMAIN, D_TOO_LONG, L_TOO_LONG, record, field);
        for (int64_t i = 0; i < n; i++)
            if (is_break(s[i])) position_error(EN_DOMAIN, D_FIELD_VALUE, L_FIELD_VALUE, record, field);
        for (int64_t i = 0; i < n; i++) out.put(s[i]);
        for (int64_t i = n; i < width; i++) out.put(' ');
        return;
    }
    bool quoted = n && (is_blank(s[0], o->separator) || is_blank(s[n - 1], o->separator));
    for (int64_t i = 0; i < n && !quoted; i++)
        quoted = s[i] == o->quote || s[i] == o->separator || is_break(s[i]);
    if (quoted) out.put(o->quote);
    for (int64_t i = 0; i < n; i++) {
        if (s[i] == LF) {
            csv_end_line();
            continue;
        }
        if (s[i] == o->quote) out.put(o->quote);
        out.put(s[i]);
    }
    if (quoted) out.put(o->quote);
}

// x printed with precision digits ("%.*G", C locale) and the thousands commas.
int number_text(char *text, size_t room, double x, int precision, bool thousands) {
    locale_t previous = uselocale(c_locale());
    int n = snprintf(text, room, "%.*G", precision, x);
    uselocale(previous);
    if (!thousands) return n;
    int start = text[0] == '-' ? 1 : 0, digits = 0;
    while (text[start + digits] >= '0' && text[start + digits] <= '9') digits++;
    int commas = (digits - 1) / 3;
    if (commas <= 0 || n + commas >= (int)room) return n;
    // From the end: the tail moves right by commas, then the digits with a comma every three.
    memmove(text + start + digits + commas, text + start + digits, (size_t)(n - start - digits + 1));
    int to = start + digits + commas - 1;
    for (int i = digits - 1, count = 0; i >= 0; i--) {
        text[to--] = text[start + i];
        if (++count % 3 == 0 && i > 0) text[to--] = ',';
    }
    return n + commas;
}

// Writes a number as a field.
void csv_write_number(const CsvOptions *o, double x, int64_t width, int64_t record, int64_t field) {
    int precision = x < 0 ? 17 : 16;
    if (width && width <= precision) precision = (int)width;
    char text[128];
    int n = number_text(text, sizeof text, x, precision, o->thousands != 0);
    while (width && n > width && precision > 0) n = number_text(text, sizeof text, x, --precision, o->thousands != 0);
    st.field_length = 0;
    for (int i = 0; i < n; i++) {
        uint32_t c = (unsigned char)text[i];
        if (c == ',') c = o->thousands;
        else if (c == '-') c = o->minus;
        else if (c == '.') c = o->decimal;
        field_put(c);
    }
    csv_write_text(o, width, record, field);
}

// Item i of a simple numeric array as a double.
double csv_number_at(const Word *p, int64_t i, int64_t record, int64_t field) {
    int type = ws_elem_type(p);
    const void *d = p + 3 + ws_rank(p);
    if (type == ET_INT64) return (double)static_cast<const int64_t *>(d)[i];
    if (type == ET_DEC128) {
        std::feclearexcept(FE_ALL_EXCEPT);
        double x = dec_to_double_unchecked(static_cast<const decQuad *>(d) + i);
        if (!std::isfinite(x) || std::fetestexcept(FE_OVERFLOW | FE_INVALID))
            position_error(EN_DOMAIN, D_FIELD_VALUE, L_FIELD_VALUE, record, field);
        return x;
    }
    if (type == ET_COMPLEX) {
        const double *z = static_cast<const double *>(d) + 2 * i;
        if (z[1] != 0) position_error(EN_DOMAIN, D_FIELD_VALUE, L_FIELD_VALUE, record, field);
        return z[0];
    }
    return pk_item_as_double(p, i, 0);
}

// The characters from..from+n of a character array into the field buffer.
void chars_to_field(const Word *p, int64_t from, int64_t n) {
    st.field_length = 0;
    grow(&st.field, &st.field_room, n, FIELD_ROOM);
    for (int64_t i = 0; i < n; i++) st.field[i] = char_at(p, from + i);
    st.field_length = n;
}

// Item i of a simple array as a field: a character or a number.
void write_simple_item(const CsvOptions *o, const Word *p, int64_t i, int64_t width, int64_t record,
                       int64_t field) {
    if (is_simple_type(p, ETF_CHAR)) {
        chars_to_field(p, i, 1);
        csv_write_text(o, width, record, field);
    } else {
        csv_write_number(o, csv_number_at(p, i, record, field), width, record, field);
    }
}

// A nested item as a field: a simple numeric scalar, or simple characters of rank 0 or 1.
void write_nested_item(const CsvOptions *o, Word item, int64_t width, int64_t record, int64_t field,
                       bool text_only) {
    Word *p = ws_is_block(item) ? ws_ptr(item) : nullptr;
    if (p && !text_only && is_simple_type(p, ETF_NUMERIC) && ws_rank(p) == 0) {
        csv_write_number(o, csv_number_at(p, 0, record, field), width, record, field);
        return;
    }
    if (!p || !is_simple_type(p, ETF_CHAR))
        position_error(EN_DOMAIN, D_FIELD_VALUE, L_FIELD_VALUE, record, field);
    if (ws_rank(p) > 1) position_error(EN_RANK, D_FIELD_VALUE, L_FIELD_VALUE, record, field);
    chars_to_field(p, 0, ws_array_count(p));
    csv_write_text(o, width, record, field);
}

[[noreturn]] void content_error(uint32_t en) {
    err_raise(en, D_FIELD_VALUE, 0, SOURCE, L_CONTENT, u" (invalid content array)");
}

// The data in place: a matrix, or a vector of columns.
struct ExportData {
    const Word *matrix;   // rows × columns, or null
    const Word *columns;  // the vector of columns, or null
    int64_t rows, column_count;
};

// A column's records: a scalar counts as one, a character matrix has one per row.
int64_t column_rows(Word item) {
    Word *p = ws_ptr(item);
    if (ws_rank(p) == 2 && is_simple_type(p, ETF_CHAR)) return p[3];
    if (ws_rank(p) > 1) content_error(EN_RANK);
    return ws_array_count(p);
}

void write_field(const CsvOptions *o, const ExportData *d, int64_t row, int64_t j, int64_t width,
                 int64_t record) {
    if (d->matrix) {
        const Word *m = d->matrix;
        int64_t i = row * d->column_count + j;
        if (ws_kind(m) == BK_NESTED) write_nested_item(o, ws_array_data(const_cast<Word *>(m))[i], width, record, j, false);
        else write_simple_item(o, m, i, width, record, j);
        return;
    }
    Word *c = ws_ptr(ws_array_data(const_cast<Word *>(d->columns))[j]);
    if (ws_kind(c) == BK_NESTED) {
        write_nested_item(o, ws_array_data(c)[ws_rank(c) == 0 ? 0 : row], width, record, j, false);
    } else if (ws_rank(c) == 2) {
        chars_to_field(c, row * c[4], c[4]);
        csv_write_text(o, width, record, j);
    } else {
        write_simple_item(o, c, ws_rank(c) == 0 ? 0 : row, width, record, j);
    }
}

// Writes record k: the header when there is one and k is 0, else data row k (less one with a
// header).
void csv_write_record(const CsvOptions *o, const ExportData *d, const Word *header, int64_t k) {
    if (o->width_count && o->width_count != d->column_count)
        position_error(EN_DOMAIN, D_FIELD_COUNT, L_FIELD_COUNT, k, -1);
    for (int64_t j = 0; j < d->column_count; j++) {
        if (j && !o->width_count) {
            if (o->separator == LF) csv_end_line();
            else out.put(o->separator);
        }
        int64_t width = o->width_count ? st.widths[j] : 0;
        if (header && k == 0) {
            Word *h = const_cast<Word *>(header);
            Word item = ws_kind(h) == BK_NESTED ? ws_array_data(h)[ws_rank(h) == 0 ? 0 : j] : 0;
            write_nested_item(o, item, width, k, j, true);
        } else {
            write_field(o, d, header ? k - 1 : k, j, width, k);
        }
    }
    csv_end_line();
}

// The data and the header from the left argument, checked.
void export_data(ExportData *d, const Word **header) {
    *d = {};
    *header = nullptr;
    Word l = Larg();
    if (!ws_is_block(l)) content_error(EN_DOMAIN);
    Word *p = ws_ptr(l);
    if (ws_kind(p) != BK_SIMPLE && ws_kind(p) != BK_NESTED) content_error(EN_DOMAIN);
    if (ws_kind(p) == BK_NESTED && ws_rank(p) == 1 && ws_array_count(p) == 2) {
        Word first = ws_array_data(p)[0];
        if (ws_is_block(first) && ws_kind(ws_ptr(first)) == BK_NESTED) {
            Word h = ws_array_data(p)[1];
            Word *hp = ws_is_block(h) ? ws_ptr(h) : nullptr;
            if (!hp || (ws_array_count(hp) && ws_kind(hp) != BK_NESTED))
                err_raise(EN_DOMAIN, D_FIELD_VALUE, 0, SOURCE, L_HEADER_VALUE, u" (invalid header array)");
            if (ws_rank(hp) > 1)
                err_raise(EN_RANK, D_FIELD_VALUE, 0, SOURCE, L_HEADER_VALUE, u" (invalid header array)");
            if (ws_array_count(hp)) *header = hp;
            p = ws_ptr(first);
        }
    }
    if (ws_kind(p) != BK_SIMPLE && ws_kind(p) != BK_NESTED) content_error(EN_DOMAIN);
    if (ws_rank(p) == 2) {
        d->matrix = p;
        d->rows = p[3];
        d->column_count = p[4];
    } else {
        if (ws_kind(p) != BK_NESTED) content_error(EN_DOMAIN);
        if (ws_rank(p) > 2) content_error(EN_RANK);
        d->columns = p;
        d->column_count = ws_array_count(p);
        for (int64_t j = 0; j < d->column_count; j++) {
            Word c = ws_array_data(p)[j];
            if (!ws_is_block(c) || (ws_kind(ws_ptr(c)) != BK_SIMPLE && ws_kind(ws_ptr(c)) != BK_NESTED))
                content_error(EN_DOMAIN);
            int64_t rows = column_rows(c);
            if (j == 0) d->rows = rows;
            else if (rows != d->rows) err_raise(EN_DOMAIN, D_ROW_COUNT, 0, SOURCE, L_ROW_COUNT);
        }
    }
    if (ws_rank(p) > 2) content_error(EN_RANK);
    if (*header && ws_array_count(*header) != d->column_count)
        err_raise(EN_DOMAIN, D_COLUMN_COUNT, 0, SOURCE, L_COLUMN_COUNT);
    if (!*header && d->column_count == 0) content_error(EN_DOMAIN);
}

void csv_export() {
    csv_io_arm();
    CsvOptions o;
    read_options(&o);
    const Word *items;
    int64_t n = right_items(&Rarg(), &items, 2);
    Word dest = items[0];
    if (!ws_is_block(dest)) err_raise(EN_RANK, D_DESTINATION, 0, SOURCE, L_DESTINATION);
    Word *dp = ws_ptr(dest);
    int kind;  // 0 file, 1 tie, 2 text, 3 lines
    NativeTie *tie = nullptr;
    int encoding = ENC_UTF8;
    if (ws_rank(dp) > 1) err_raise(EN_RANK, D_DESTINATION, 0, SOURCE, L_DESTINATION);
    if (is_simple_type(dp, ETF_NUMERIC) && ws_array_count(dp) == 1 && ws_rank(dp) == 0) {
        kind = 1;
        tie = tie_of(dp, D_DESTINATION, L_DESTINATION);
    } else if (is_simple_type(dp, ETF_CHAR)) {
        kind = ws_array_count(dp) ? 0 : 2;
    } else {
        err_raise(EN_RANK, D_DESTINATION, 0, SOURCE, L_DESTINATION);
    }
    if (n == 2) {
        Word e = items[1];
        if (kind == 2) {
            Word *ep = ws_is_block(e) ? ws_ptr(e) : nullptr;
            if (ep && ws_rank(ep) != 0) err_raise(EN_RANK, D_DESTINATION, 0, SOURCE, L_DESTINATION);
            uint32_t c = ep && is_simple_type(ep, ETF_CHAR) ? char_at(ep, 0) : 0;
            if (c != 'S' && c != 'N') err_raise(EN_DOMAIN, D_DESTINATION, 0, SOURCE, L_DESTINATION);
            if (c == 'N') kind = 3;
        } else {
            Word slot = e;
            encoding = text_encoding_from_name(&slot, 0);
        }
    }
    char32_t path[PFF_NAME_MAX + 1];
    if (kind == 0) memcpy(path, pff_name_arg(dest, PFF_SLASHES, CSV_D_NAME), sizeof path);
    ExportData d;
    const Word *header;
    export_data(&d, &header);
    // Nothing is allocated in the workspace while the records are written.
    out = {};
    static const uint32_t Endings[6][2] = {{CR, LF}, {CR, LF}, {CR, 0}, {LF, 0}, {CR, LF}, {NEL, 0}};
    out.ending[0] = Endings[o.line_ending][0];
    out.ending[1] = Endings[o.line_ending][1];
    out.ending_length = out.ending[1] ? 2 : 1;
    if (kind == 1) {
        out.put = csv_tie_put_char;
        out.tie = tie;
        int code = encoding & ~ENC_BOM;
        out.codec = text_codec(code ? code : ENC_UTF8);
        st.piece = static_cast<uint8_t *>(malloc(PIECE + 8));
        if (!st.piece) out_of_memory();
        int64_t size = ntie_file_size(tie);
        ntie_seek(tie, size);
        tie->size = size;
        if (code && (encoding & ENC_BOM) && size == 0) {
            memcpy(st.piece, out.codec->mark, (size_t)out.codec->mark_length);
            out.piece_fill = out.codec->mark_length;
        }
    } else {
        out.put = csv_text_put_char;
        out.lines = kind != 2;
    }
    int64_t records = d.rows + (header ? 1 : 0);
    for (int64_t k = 0; k < records; k++) csv_write_record(&o, &d, header, k);
    LocalRoot result;
    roots_link(&result);
    if (kind == 1) {
        tie_flush();
        if (interp_flags[IFB_RESULT_WANTED]) result.value = ws_word(pk_float_scalar((double)out.written));
    } else if (kind == 2) {
        result.value = ws_word(csv_chars_vector(st.text, st.text_length));
    } else {
        int64_t lines = st.line_count;
        result.value = ws_word(ws_alloc_array(ET_POINTER, 1, lines));
        if (lines == 0) ws_array_data(ws_ptr(result.value))[0] = ws_word(pk_vector_from_str32n(nullptr, 0));
        for (int64_t i = 0, from = 0; i < lines; i++) {
            int64_t to = st.line_ends[i];
            Word *v = csv_chars_vector(st.text + from, to - from);
            ws_array_data(ws_ptr(result.value))[i] = ws_word(v);
            from = to;
        }
    }
    csv_io_disarm();
    if (kind == 0) {
        int64_t bytes = text_write_file(path, &result.value, o.overwrite, encoding, o.line_ending, nullptr);
        slot_release(&result.value);
        if (interp_flags[IFB_RESULT_WANTED]) result.value = ws_word(pk_int64_double_scalar(bytes));
    }
    if (result.value) {
        slot_release(&Rslt());
        Rslt() = result.value;
        result.value = 0;
    }
    roots_unlink(&result);
}

}  // namespace

void quad_csv() {
    if (ws_is_block(Larg())) csv_export();
    else csv_import();
}

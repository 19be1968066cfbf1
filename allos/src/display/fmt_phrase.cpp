// The phrase parser of ⎕FMT: one phrase use at a time into FmtCurrent, with its checks and
// field layout; the O table; the symbols of the S decoration; the group and repeat cursor.
//
// Plan: fmt_next_phrase reads characters from the parse position until a comma, a closing
// parenthesis or the end of the phrases. Each character is allowed only in its places: a number
// goes to the slot the character before it opened (the repeat count at the start, the width
// after a letter, the decimals after ".", the scale after K). The checks that need the whole
// phrase (texts, widths, S pairs) run at its end, then fmt_phrase_layout works out what the
// formatters need. Nothing is allocated but the O table.
//
// Routines: fmt_next_phrase, fmt_phrase_layout, fmt_error (which resets the phrase state before
// raising).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decimal/decimal.h"
#include "decimal/numtext.h"
#include "display/fmt.h"
#include "err.h"
#include "memory/util.h"

FmtPhrase FmtCurrent;
FmtOValue *FmtOTable;
int32_t FmtOCount;
static int32_t FmtOSize;
FmtCursor FmtRun;
char32_t FmtSymbols[FS_COUNT];
static const char32_t STANDARD_SYMBOLS[FS_COUNT] = {U'9', U'Z', U'*', U'.', U',', U'_', U'0', U' '};

// The phrases, kept here for both passes; the texts the phrase state names outside them sit
// before them in the same buffer: "¯" (decoration M by default), " ¯" (dyadic ⍕'s M) and " "
// (its P) are at negative positions.
static std::u32string FmtBuffer = U"¯ ¯ ";
static const int64_t FMT_EXTRA = 4;
const char32_t *FmtText32 = FmtBuffer.data() + FMT_EXTRA;
int64_t FmtTextLength;

void fmt_set_phrases(const char32_t *text, int64_t n) {
    FmtBuffer.resize(FMT_EXTRA);
    FmtBuffer.append(text, (size_t)n);
    FmtText32 = FmtBuffer.data() + FMT_EXTRA;
    FmtTextLength = n;
}

void fmt_reset_phrase() {
    memset(&FmtCurrent, 0, sizeof FmtCurrent);
    FmtCurrent.repeat = 1;
    free(FmtOTable);
    FmtOTable = nullptr;
    FmtOCount = FmtOSize = 0;
    memcpy(FmtSymbols, STANDARD_SYMBOLS, sizeof FmtSymbols);
}

void fmt_error(uint32_t number, int32_t detail, int line) {
    fmt_reset_phrase();
    FmtCurrent.repeat = 0;
    err_raise(number, detail, 0, FMT_SOURCE, line);
}

void fmt_format_error() { fmt_error(EN_FORMAT, 0, FMT_LINE_FORMAT); }

void fmt_run_start() {
    memset(&FmtRun, 0, sizeof FmtRun);
    fmt_reset_phrase();
    FmtCurrent.repeat = 0;  // the first use parses
}

// ---- Texts ----

static char32_t closing_delimiter(char32_t c) {
    switch (c) {
    case U'<': return U'>';
    case U'⊂': return U'⊃';
    case U'⎕': case U'⍞': case U'¨': return c;
    default: return 0;
    }
}

// Reads a delimited text from the parse position (blanks before it skipped).
static void fmt_read_text(FmtText *t) {
    const char32_t *s = FmtText32;
    int64_t n = FmtTextLength, &pos = FmtRun.pos;
    while (pos < n && s[pos] == U' ') pos++;
    if (pos >= n || !closing_delimiter(s[pos])) fmt_format_error();
    char32_t close = closing_delimiter(s[pos++]);
    int64_t start = pos;
    while (pos < n && s[pos] != close) pos++;
    if (pos >= n) fmt_format_error();
    t->pos = (int32_t)start;
    t->count = (int32_t)(pos - start);
    pos++;
}

// ---- The O table ----

// Reads O's value (up to the next text delimiter) and its text into the table.
static void fmt_read_o() {
    const char32_t *s = FmtText32;
    int64_t n = FmtTextLength, &pos = FmtRun.pos;
    int64_t start = pos;
    while (pos < n && !closing_delimiter(s[pos])) pos++;
    if (pos >= n) fmt_format_error();
    int64_t end = pos;
    while (start < end && s[start] == U' ') start++;
    while (end > start && s[end - 1] == U' ') end--;
    decQuad value;
    decQuadZero(&value);
    if (end > start) {
        std::u16string text;
        for (int64_t i = start; i < end; i++) text += s[i] > 0xFFFF ? u'\xFFFF' : (char16_t)s[i];
        NumValue v;
        size_t used;
        int e = num_parse_text(&v, &NumCharsApl, text.data(), text.size(), &used, NUM_MODE_DECIMAL);
        if (e || used != text.size() || v.kind != NUM_DECIMAL) fmt_format_error();
        value = v.dec;
    }
    FmtText t;
    fmt_read_text(&t);
    FmtCurrent.quals |= FQ_O;
    for (int32_t i = 0; i < FmtOCount; i++) {
        decQuad c;
        decQuadCompare(&c, &FmtOTable[i].value, &value, dec_context());
        if (decQuadIsZero(&c)) {
            FmtOTable[i].text = t;
            return;
        }
    }
    if (FmtOCount == FmtOSize) {
        int32_t size = FmtOSize ? FmtOSize * 2 : 10;
        void *p = realloc(FmtOTable, (size_t)size * sizeof(FmtOValue));
        if (!p) {
            uint64_t os = (uint64_t)ENOMEM << 32;
            fmt_reset_phrase();
            err_raise(EN_LIMIT, 3, os, FMT_SOURCE, FMT_LINE_O_MEMORY);
        }
        FmtOTable = static_cast<FmtOValue *>(p);
        FmtOSize = size;
    }
    FmtOTable[FmtOCount].value = value;
    FmtOTable[FmtOCount].text = t;
    FmtOCount++;
}

// ---- Checks at the end of a phrase ----

static int32_t deco_length(int d) { return FmtCurrent.deco[d].count; }

// S: pairs of (standard symbol, replacement), each allowed with its letters only.
static void fmt_apply_s() {
    const FmtText &t = FmtCurrent.deco[FD_S];
    if (t.count % 2) fmt_format_error();
    uint32_t letter = FmtCurrent.letter, done = 0;
    const char32_t *s = fmt_text_chars(t);
    for (int32_t i = 0; i < t.count; i += 2) {
        int k;
        bool ok;
        switch (s[i]) {
        case U'*': k = FS_OVERFLOW; ok = true; break;
        case U'_': k = FS_NO_PRECISION; ok = true; break;
        case U',': k = FS_THOUSANDS; ok = letter != 'G'; break;
        case U'.': k = FS_POINT; ok = letter == 'F'; break;
        case U'0': k = FS_ZERO_FILL; ok = letter != 'G'; break;
        case U'9': k = FS_DIGIT; ok = letter == 'G'; break;
        case U'Z': k = FS_ZDIGIT; ok = letter == 'G'; break;
        case U' ': k = FS_BLANK; ok = letter == 'G'; break;
        default: k = 0; ok = false;
        }
        if (!ok || (done & (1u << k))) fmt_format_error();
        done |= 1u << k;
        FmtSymbols[k] = s[i + 1];
    }
    if (FmtSymbols[FS_DIGIT] == FmtSymbols[FS_ZDIGIT]) fmt_format_error();
}

static bool is_digit_symbol(char32_t c) {
    return c == FmtSymbols[FS_DIGIT] || c == FmtSymbols[FS_ZDIGIT];
}

void fmt_phrase_layout() {
    FmtPhrase &p = FmtCurrent;
    int32_t w = p.width, d = p.decimals;
    switch (p.letter) {
    case 'E': {
        if (d < 1 || d >= w - 1) fmt_format_error();
        int32_t more = quad_fr() == 1287 ? 2 : 0;
        p.cap_pos = w - deco_length(FD_P) - deco_length(FD_Q) - d - 5 - more;
        p.cap_neg = w - deco_length(FD_M) - deco_length(FD_N) - d - 5 - more;
        break;
    }
    case 'F':
    case 'I': {
        int32_t t = p.letter == 'F';
        bool comma = p.quals & FQ_C;
        int32_t c = w - deco_length(FD_P) - deco_length(FD_Q) - d - t;
        p.cap_pos = c + d - (comma ? c / 4 : 0);
        c = w - deco_length(FD_M) - deco_length(FD_N) - d - t;
        p.cap_neg = c + d - (comma ? c / 4 : 0);
        break;
    }
    case 'G': {
        const char32_t *s = fmt_text_chars(p.text);
        int32_t n = p.text.count, first = -1, last = -1, count = 0;
        for (int32_t i = 0; i < n; i++)
            if (is_digit_symbol(s[i])) {
                if (first < 0) first = i;
                last = i;
                count++;
            }
        p.width = n;
        p.g_lead = first < 0 ? n : first;
        p.g_trail = first < 0 ? 0 : n - 1 - last;
        p.g_digits = count;
        break;
    }
    default: break;
    }
}

// ---- The parser ----

enum FmtSlot { SLOT_NONE, SLOT_REPEAT, SLOT_SCALE, SLOT_WIDTH, SLOT_DECIMALS };

// What one phrase has met so far.
struct PhraseScan {
    FmtSlot slot;
    bool repeat_given, started, width_given, point, decimals_given, scale_given, negative;
    bool text_phrase, text_done;
    char32_t last;
};

static void end_of_phrases() {
    if (FmtRun.level > 0 || !FmtRun.data_seen) fmt_format_error();
    FmtRun.pos = 0;
    FmtRun.wrapped = true;
}

// A closing parenthesis: repeat the group, or drop it and close the groups around it; the
// phrase ends there.
static void close_group() {
    const char32_t *s = FmtText32;
    for (;;) {
        if (FmtRun.level == 0) fmt_format_error();
        int32_t l = FmtRun.level;
        if (--FmtRun.count[l] > 0) {
            FmtRun.pos = FmtRun.start[l];
            FmtRun.group_repeated = true;
            return;
        }
        FmtRun.level--;
        while (FmtRun.pos < FmtTextLength && s[FmtRun.pos] == U' ') FmtRun.pos++;
        if (FmtRun.pos >= FmtTextLength) {
            end_of_phrases();
            return;
        }
        char32_t c = s[FmtRun.pos++];
        if (c == U',') return;
        if (c != U')') fmt_format_error();
    }
}

static void add_digit(PhraseScan *ps, int32_t *v, int digit) {
    if (*v > 1637) fmt_format_error();
    *v = *v * 10 + digit;
    if (ps->slot == SLOT_WIDTH) ps->width_given = true;
    if (ps->slot == SLOT_DECIMALS) ps->decimals_given = true;
    if (ps->slot == SLOT_SCALE) ps->scale_given = true;
}

static void read_decoration(PhraseScan *ps, int d) {
    if (FmtCurrent.letter || (FmtCurrent.decos & (1u << d))) fmt_format_error();
    FmtCurrent.decos |= 1u << d;
    fmt_read_text(&FmtCurrent.deco[d]);
    ps->started = true;
}

static void read_qualifier(PhraseScan *ps, uint32_t q) {
    if (FmtCurrent.letter || (FmtCurrent.quals & q)) fmt_format_error();
    FmtCurrent.quals |= q;
    ps->started = true;
}

// Parses one character of a phrase; true when the phrase has ended.
static bool parse_char(PhraseScan *ps, char32_t c) {
    FmtPhrase &p = FmtCurrent;
    if (ps->text_done && c != U' ' && c != U',' && c != U')') fmt_format_error();
    FmtSlot next = SLOT_NONE;
    switch (c) {
    case U' ': return false;
    case U',': return true;
    case U')': close_group(); return true;
    case U'(':
        if (ps->started) fmt_format_error();
        if (ps->repeat_given && p.repeat == 0) fmt_format_error();
        if (FmtRun.level == FMT_MAX_LEVELS) fmt_format_error();
        FmtRun.level++;
        FmtRun.count[FmtRun.level] = ps->repeat_given ? p.repeat : 1;
        FmtRun.start[FmtRun.level] = FmtRun.pos;
        p.repeat = 1;
        ps->repeat_given = false;
        next = SLOT_REPEAT;
        break;
    case U'.':
        if ((p.letter != 'E' && p.letter != 'F') || !ps->width_given || ps->point ||
            ps->slot != SLOT_WIDTH)
            fmt_format_error();
        ps->point = true;
        next = SLOT_DECIMALS;
        break;
    case U'-':
    case U'¯':
        if ((ps->last != U'X' && ps->last != U'K') || ps->negative) fmt_format_error();
        ps->negative = true;
        next = ps->slot;
        break;
    case U'A':
    case U'T':
    case U'X':
        if (ps->started) fmt_format_error();
        p.letter = c;
        if (c == U'A') FmtRun.data_seen = true;
        ps->started = true;
        next = SLOT_WIDTH;
        break;
    case U'E':
    case U'F':
    case U'G':
    case U'I':
        if (p.letter || ((p.quals & FQ_K) && !ps->scale_given)) fmt_format_error();
        p.letter = c;
        FmtRun.data_seen = true;
        if (!(p.decos & (1u << FD_M))) p.deco[FD_M] = {1, -FMT_EXTRA};
        ps->started = true;
        if (c == U'G') fmt_read_text(&p.text);
        else next = SLOT_WIDTH;
        break;
    case U'B': read_qualifier(ps, FQ_B); break;
    case U'C': read_qualifier(ps, FQ_C); break;
    case U'L': read_qualifier(ps, FQ_L); break;
    case U'Z': read_qualifier(ps, FQ_Z); break;
    case U'K':
        read_qualifier(ps, FQ_K);
        next = SLOT_SCALE;
        break;
    case U'O':
        fmt_read_o();
        ps->started = true;
        break;
    case U'M': read_decoration(ps, FD_M); break;
    case U'N': read_decoration(ps, FD_N); break;
    case U'P': read_decoration(ps, FD_P); break;
    case U'Q': read_decoration(ps, FD_Q); break;
    case U'R': read_decoration(ps, FD_R); break;
    case U'S': read_decoration(ps, FD_S); break;
    default:
        if (c >= U'0' && c <= U'9') {
            int digit = (int)(c - U'0');
            switch (ps->slot) {
            case SLOT_REPEAT:
                if (!ps->repeat_given) p.repeat = 0;
                ps->repeat_given = true;
                add_digit(ps, &p.repeat, digit);
                break;
            case SLOT_SCALE: add_digit(ps, &p.scale, digit); break;
            case SLOT_WIDTH: add_digit(ps, &p.width, digit); break;
            case SLOT_DECIMALS: add_digit(ps, &p.decimals, digit); break;
            default: fmt_format_error();
            }
            next = ps->slot;
            break;
        }
        if (closing_delimiter(c)) {
            if (ps->started || ps->repeat_given) fmt_format_error();
            FmtRun.pos--;
            fmt_read_text(&p.text);
            ps->started = ps->text_phrase = ps->text_done = true;
            break;
        }
        fmt_format_error();
    }
    ps->slot = next;
    ps->last = c;
    return false;
}

// The checks of a complete phrase.
static void check_phrase(PhraseScan *ps) {
    FmtPhrase &p = FmtCurrent;
    if (p.repeat == 0) fmt_format_error();
    if (!p.letter) {
        // A text phrase, or an empty one of width 0.
        if (p.quals || p.decos || ps->repeat_given) fmt_format_error();
        p.width = ps->text_phrase ? p.text.count : 0;
        if (!ps->text_phrase) p.text = {0, 0};
        return;
    }
    if (p.letter != 'G' && !ps->width_given) fmt_format_error();
    if (ps->point && !ps->decimals_given) fmt_format_error();
    if ((p.quals & FQ_K) && !ps->scale_given) fmt_format_error();
    if ((p.quals & FQ_L) && (p.quals & FQ_Z)) fmt_format_error();
    if (p.letter == 'G' && (p.quals & (FQ_L | FQ_Z))) fmt_format_error();
    if (ps->negative) {
        if (p.letter == 'X' && ps->width_given) p.width = -p.width;
        else if (p.quals & FQ_K) p.scale = -p.scale;
        else fmt_format_error();
    }
    if (p.decos & (1u << FD_S)) fmt_apply_s();
    fmt_phrase_layout();
}

void fmt_next_phrase() {
    FmtRun.group_repeated = FmtRun.wrapped = false;
    if (FmtCurrent.repeat > 1) {
        FmtCurrent.repeat--;
        return;
    }
    fmt_reset_phrase();
    PhraseScan ps = {};
    ps.slot = SLOT_REPEAT;
    const char32_t *s = FmtText32;
    for (;;) {
        if (FmtRun.pos >= FmtTextLength) {
            end_of_phrases();
            break;
        }
        if (parse_char(&ps, s[FmtRun.pos++])) break;
    }
    check_phrase(&ps);
}

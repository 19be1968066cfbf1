// Terminal input: input codes from a stream, the key names of the command codes and their
// conversions, and the input log "apllog".
//
// Routines: tt_input_code, tt_read_key (redirected reading, a terminal's own key decoder
// tt_key_decoder, or stream 0 from the keyboard queue while tt_queue_input: literals, pass codes,
// keys by the keyboard command table), the key names (tt_key_code, tt_key_name,
// tt_key_code_checked), the input log "apllog" (tt_log_open, tt_log_code).
#include "files/trans.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cmdline.h"
#include "err.h"
#include "names/external/using.h"
#include "memory/unicode.h"
#include "session/fdio.h"
#include "session/keytable.h"
#include "session/pump.h"

// ---- Key names ----

struct TtKeyName {
    char name[3];
    int32_t code;
};

// In the order of the command codes; a sorted copy serves the look-up by name.
static const TtKeyName KeyNameTable[TT_KEY_NAMES] = {
    {"", 32767},
    {"WI", -1},
    {"SI", -2},
    {"QT", -3},
    {"ER", -4},
    {"TB", -5},
    {"BT", -6},
    {"EP", -7},
    {"UC", -8},
    {"DC", -9},
    {"RC", -10},
    {"LC", -11},
    {"US", -12},
    {"DS", -13},
    {"RS", -14},
    {"LS", -15},
    {"UL", -16},
    {"DL", -17},
    {"RL", -18},
    {"LL", -19},
    {"HO", -20},
    {"CT", -21},
    {"PT", -22},
    {"IN", -23},
    {"II", -24},
    {"DI", -25},
    {"DP", -26},
    {"DB", -27},
    {"RD", -28},
    {"TG", -29},
    {"DK", -30},
    {"OP", -31},
    {"CP", -32},
    {"MV", -33},
    {"FD", -34},
    {"BK", -35},
    {"ZM", -36},
    {"SC", -37},
    {"RP", -38},
    {"NX", -39},
    {"PV", -40},
    {"RT", -41},
    {"RA", -42},
    {"ED", -43},
    {"TC", -44},
    {"NB", -45},
    {"NS", -46},
    {"ST", -47},
    {"EN", -48},
    {"IF", -49},
    {"HK", -50},
    {"FX", -51},
    {"LN", -52},
    {"MC", -53},
    {"MR", -54},
    {"JP", -55},
    {"D1", -56},
    {"D2", -57},
    {"D3", -58},
    {"D4", -59},
    {"D5", -60},
    {"U1", -61},
    {"U2", -62},
    {"U3", -63},
    {"U4", -64},
    {"U5", -65},
    {"Lc", -66},
    {"Rc", -67},
    {"LW", -68},
    {"RW", -69},
    {"Lw", -70},
    {"Rw", -71},
    {"Uc", -72},
    {"Dc", -73},
    {"Ll", -74},
    {"Rl", -75},
    {"Ul", -76},
    {"Dl", -77},
    {"Us", -78},
    {"Ds", -79},
    {"DD", -80},
    {"DH", -81},
    {"BH", -82},
    {"BP", -83},
    {"AB", -84},
    {"HT", -85},
    {"TH", -86},
    {"RM", -87},
    {"CB", -88},
    {"PR", -89},
    {"", -90},
    {"", -91},
    {"TL", -92},
    {"UA", -93},
    {"AO", -94},
    {"DO", -95},
    {"GL", -96},
    {"CH", -97},
    {"PU", -99},
    {"PA", -100},
    {"TO", -101},
    {"MO", -102},
    {"S1", -103},
    {"S2", -104},
    {"OS", -105},
    {"IG", -106},
    {"SR", -107},
    {"IS", -108},
    {"MA", -109},
    {"RZ", -110},
    {"AC", -111},
    {"SA", -112},
    {"OF", -113},
    {"FS", -114},
    {"FA", -115},};

static TtKeyName sorted_names[TT_KEY_NAMES];
static int names_sorted;

// Byte-wise, as C strings: upper case before lower case.
static int name_compare(const void *a, const void *b) {
    return strcmp(static_cast<const TtKeyName *>(a)->name, static_cast<const TtKeyName *>(b)->name);
}

static void names_sort() {
    if (names_sorted) return;
    memcpy(sorted_names, KeyNameTable, sizeof sorted_names);
    qsort(sorted_names, TT_KEY_NAMES, sizeof sorted_names[0], name_compare);
    names_sorted = 1;
}

// A decimal number at text[*i] (at least one digit there); fault 2 past 0x1FFFFF.
static int key_number(const char32_t *text, size_t n, size_t *i, uint32_t *out) {
    uint32_t v = 0;
    for (; *i < n && text[*i] >= U'0' && text[*i] <= U'9'; (*i)++) {
        v = v * 10 + (uint32_t)(text[*i] - U'0');
        if (v > 0x1FFFFF) return TTF_NUMBER;
    }
    *out = v;
    return -1;
}

static bool transin_is_digit(const char32_t *text, size_t n, size_t i) {
    return i < n && text[i] >= U'0' && text[i] <= U'9';
}

int tt_key_code(const char32_t *text, size_t n, int32_t *code, size_t *used) {
    size_t i = 0;
    char32_t first = n ? text[0] : 0;
    if (first == U'-') {
        for (i = 1; i < n && text[i] == U' '; i++) {
        }
        if (i >= n || text[i] != U'M') return TTF_DASH;
        first = U'M';
    }
    uint32_t v;
    if ((first == U'M' || first == U'F') && transin_is_digit(text, n, i + 1)) {
        i++;
        int fault = key_number(text, n, &i, &v);
        if (fault >= 0) return fault;
        if (v > 255) return TTF_NUMBER;
        *code = (first == U'M' ? -512 : -256) - (int32_t)v;
        *used = i;
        return -1;
    }
    if (transin_is_digit(text, n, 0)) {
        int fault = key_number(text, n, &i, &v);
        if (fault >= 0) return fault;
        *code = (int32_t)v;
        *used = i;
        return -1;
    }
    names_sort();
    char32_t a = n > 0 ? text[0] : 0, b = n > 1 ? text[1] : 0;
    int low = 0, high = TT_KEY_NAMES - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        char32_t x = (unsigned char)sorted_names[mid].name[0], y = (unsigned char)sorted_names[mid].name[1];
        if (x == a && y == b && a) {
            *code = sorted_names[mid].code;
            *used = n < 2 ? n : 2;
            return -1;
        }
        if (x < a || (x == a && y < b)) low = mid + 1;
        else high = mid - 1;
    }
    return TTF_LINE_CODE;
}

int tt_key_digits(int n, char32_t *out) {
    if (n < 0) n = 0;
    if (n > 999) n = 999;
    int k = 0;
    if (n >= 100) out[k++] = (char32_t)(U'0' + n / 100);
    if (n >= 10) out[k++] = (char32_t)(U'0' + n / 10 % 10);
    out[k++] = (char32_t)(U'0' + n % 10);
    out[k] = 0;
    return k;
}

const char32_t *tt_key_name(int32_t code) {
    static char32_t name[8];
    name[0] = 0;
    if (code < -511) {
        name[0] = U'M';
        tt_key_digits(-code - 512, name + 1);
    } else if (code < -255) {
        name[0] = U'F';
        tt_key_digits(-code - 256, name + 1);
    } else if (code < 0) {
        for (const TtKeyName &k : KeyNameTable)
            if (k.code == code) {
                name[0] = (unsigned char)k.name[0];
                name[1] = (unsigned char)k.name[1];
                name[2] = 0;
                break;
            }
    } else {
        name[0] = (char32_t)code;
        name[1] = 0;
    }
    return name;
}

void tt_key_fault(int) { err_raise(61, 0, 0, "trans", 1); }

int32_t tt_key_code_checked(const char32_t *text, size_t n) {
    int32_t code;
    size_t used;
    int fault = tt_key_code(text, n, &code, &used);
    if (fault >= 0) tt_key_fault(fault);
    return code;
}

// ---- Reading input codes ----

// Redirected input's control bytes 0 to 32.
static const int32_t ControlCodeTable[33] = {
    0,         TT_CODE_NOTHING, TT_CODE_NOTHING, -32,       TT_CODE_NOTHING, TT_CODE_NOTHING,
    TT_CODE_NOTHING, TT_CODE_NOTHING, -27,     -5,        TT_CODE_NOTHING, TT_CODE_NOTHING,
    TT_CODE_NOTHING, -4,        TT_CODE_NOTHING, TT_CODE_NOTHING, TT_CODE_NOTHING, TT_CODE_NOTHING,
    TT_CODE_NOTHING, TT_CODE_NOTHING, TT_CODE_NOTHING, TT_CODE_NOTHING, -22,       TT_CODE_NOTHING,
    -21,       TT_CODE_NOTHING, TT_CODE_NOTHING, -7,        TT_CODE_NOTHING, TT_CODE_NOTHING,
    TT_CODE_NOTHING, TT_CODE_NOTHING, -26,
};

// One byte of standard input through its C stream, which the session shares, or -1 at end of
// input.
static int read_stdin_byte() {
    for (;;) {
        int c = getc(stdin);
        if (c == EOF && ferror(stdin) && errno == EINTR) {
            clearerr(stdin);
            continue;
        }
        return c == EOF ? -1 : c;
    }
}

// One character: standard input as UTF-8 through the C stream the session shares (an invalid
// form is U+FFFD); any other descriptor through its text record.
static int32_t read_char(int stream) {
    if (stream != 0) return fd_io_get(stream);
    int b = read_stdin_byte();
    if (b < 0x80) return b;
    int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (!n) return 0xFFFD;
    uint8_t bytes[8] = {(uint8_t)b};
    for (int k = 1; k < n; k++) {
        int c = read_stdin_byte();
        if (c < 0) return 0xFFFD;
        bytes[k] = (uint8_t)c;
    }
    uint32_t code;
    return utf8_decode_char(&code, bytes) == n ? (int32_t)code : 0xFFFD;
}

TtRawSource tt_raw_source = read_char;
TtKeyDecoder tt_key_decoder;

// ---- The keyboard queue as standard input ----

int tt_queue_input;
int32_t (*tt_queue_wait)();
const int32_t TT_CODE_DP = -26, TT_CODE_TO_WINDOW = -87027, TT_CODE_MODE_LAST = -512;

// The next entry of the queue, waited for: false with *answer the code the wait gave instead.
static bool tt_queue_next(int32_t *code, int32_t *extra, int32_t *answer) {
    if (kbd_queue_ready() != 1) {
        int32_t r = tt_queue_wait ? tt_queue_wait() : 0;
        if (r != 1) {
            *answer = r;
            return false;
        }
    }
    kbd_queue_take_entry(code, extra);
    return true;
}

// One key from the keyboard queue: a code passed as it stands, a character taken literally, a
// window's key (which has no window here) skipped, a command code, or a key pushed by its
// virtual-key code (behind the modifiers it was pressed with) looked up in the keyboard command
// table.
static int32_t tt_read_queue() {
    int32_t code, extra, answer;
    if (!tt_queue_next(&code, &extra, &answer)) return answer;
    if (code == TT_CODE_AS_IS) return tt_queue_next(&code, &extra, &answer) ? code : answer;
    if (code == TT_CODE_LITERAL) {
        if (!tt_queue_next(&code, &extra, &answer)) return answer;
        if (code == 32) return TT_CODE_DP;
        if (code > 0 && code < 0x10000)
            if (int32_t command = ucs_private_to_code((char16_t)code)) return command;
        return code;
    }
    if (code == TT_CODE_TO_WINDOW) {
        // The window id and the command, each behind a pass code.
        for (int k = 0; k < 4; k++)
            if (!tt_queue_next(&code, &extra, &answer)) return answer;
        return TT_CODE_NOTHING;
    }
    if (code < 0) return code;
    int32_t first = 0;
    while (extra == -1) {
        int32_t next, e;
        if (!tt_queue_next(&next, &e, &answer)) return answer;
        if (next < 0) return next < TT_CODE_MODE_LAST ? TT_CODE_NOTHING : next;
        first = code;
        code = next;
        extra = e;
    }
    if (extra != 0) return extra;
    return kbd_key_to_code(code, first);
}

int32_t tt_read_key(int stream) {
    // A terminal in full-screen mode under a key loop of its own (the screen read) decodes its
    // own keys; else the terminal session's keys come from the keyboard queue; otherwise a
    // terminal is read as redirected input is.
    int32_t c;
    if (tt_key_decoder && (c = tt_key_decoder(stream)) != TT_CODE_AS_IS) {
        if (c < 0) return c;
    } else if (stream == 0 && tt_queue_input) {
        return tt_read_queue();
    } else {
        c = tt_raw_source(stream);
        if (c == TT_CODE_NONE) return c;
        if (c < 0) return ControlCodeTable[0];
    }
    if (c == 10) return TT_CODE_ER;
    if (c <= 32) return ControlCodeTable[c];
    return c;
}

int32_t tt_input_code(int stream) {
    int32_t c;
    do c = tt_read_key(stream);
    while (c == TT_CODE_NOTHING);
    if (tt_log_fd >= 0) tt_log_code(c);
    return c;
}

int32_t tt_single_key() {
    int32_t c = tt_read_key(0);
    return c == TT_CODE_NOTHING ? 0 : c;
}

const char32_t *tt_mode_label(const char32_t *) { return U""; }

void tt_release_inputs() {}

// ---- The input log ----

int tt_log_fd = -1;

void tt_log_open() {
    if (!switch_kbd_debug || tt_log_fd >= 0) return;
    // Every key is recorded, passwords too: the owner alone may read it, and a link planted
    // under its name is not followed.
    int fd = open("apllog", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && fchmod(fd, 0600) != 0) {
        close(fd);
        fd = -1;
    }
    tt_log_fd = fd;
}

void tt_log_close() {
    if (tt_log_fd >= 0) close(tt_log_fd);
    tt_log_fd = -1;
}

static void put_word(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

void tt_log_code(int32_t code) {
    if (tt_log_fd < 0) return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The time as 100-nanosecond units since 1601-01-01.
    uint64_t t = ((uint64_t)now.tv_sec + 11644473600u) * 10000000u + (uint64_t)now.tv_nsec / 100;
    uint8_t record[16];
    put_word(record, (uint32_t)(t / 10000000000000000u));
    put_word(record + 4, (uint32_t)(t % 10000000000000000u / 10000000u));
    put_word(record + 8, (uint32_t)(t % 10000000u * 100));
    put_word(record + 12, (uint32_t)code);
    // Failures are not reported.
    ssize_t ignored = write(tt_log_fd, record, sizeof record);
    (void)ignored;
    fsync(tt_log_fd);
}

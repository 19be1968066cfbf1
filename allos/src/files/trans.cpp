// Output translate table files: finding, reading and compiling them, the built-in tables, the
// streams that share them, the colour and first-byte tables, and the fatal fault report.
#include "files/trans.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app.h"
#include "config.h"
#include "memory/fileio.h"
#include "memory/unicode.h"

const char *const TtMessageTable[TT_MESSAGES] = {
    "",
    "digit expected",
    "number exceeds 255",
    "non-mode line starts with '-'",
    "unrecognised line code",
    "file too big",
    "can't open",
    "can't read",
    "file not ASCII / not terminated by newline",
    "invalid syntax",
    "string exceeds 30 chars!",
    "file contains embedded nulls",
    "duplicate string",
    "colon expected",
    "invalid PROG mode",
    "invalid USER mode",
    "invalid utf code",
    "too many strings",
    "caps exchange value must exceed 4",
    "already specified as upper case",
    "can't read scan file",
    "can't allocate memory",
    "MOD: filename too long",
    "too many characters in unicode table",
    "unknown error",
};

const char *tt_message(int index) {
    return TtMessageTable[index < 0 || index > TT_MESSAGES - 1 ? TT_MESSAGES - 1 : index];
}

bool tt_same_identity(const TtIdentity &a, const TtIdentity &b) {
    return (a.dev || a.ino) && a.dev == b.dev && a.ino == b.ino;
}

static TtIdentity identity_of(const struct stat &st) {
    return TtIdentity{(uint64_t)st.st_dev, (uint64_t)st.st_ino};
}

const TtKeyEntry *tt_find_key(TransTable *t, int32_t code) {
    if (!t) return nullptr;
    TtKeyEntry *k = tt_keys(t);
    for (int i = 0; i < t->key_count; i++)
        if (k[i].code == code) return &k[i];
    return nullptr;
}

// ---- Lines and numbers ----

static bool trans_is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char *tt_skip_blanks(const char *p, const char *end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) p++;
    return p;
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int tt_number(const char **pp, const char *end, uint32_t *out) {
    const char *p = *pp;
    uint32_t v = 0;
    int base = 10;
    if (p + 2 < end && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_value(p[2]) >= 0) {
        base = 16;
        p += 2;
    }
    if (p >= end || hex_value(*p) < 0 || (base == 10 && (*p < '0' || *p > '9'))) return TTF_DIGIT;
    for (; p < end; p++) {
        int d = hex_value(*p);
        if (d < 0 || (base == 10 && d > 9)) break;
        v = v * (uint32_t)base + (uint32_t)d;
        if (v > 0x1FFFFF) return TTF_NUMBER;
    }
    *pp = p;
    *out = v;
    return -1;
}

// Whether the rest of a definition is blanks or a '+' comment.
static bool rest_is_comment(const char *p, const char *end) {
    p = tt_skip_blanks(p, end);
    return p == end || *p == '+';
}

static bool starts_with(const char *p, const char *end, const char *word) {
    size_t n = strlen(word);
    return (size_t)(end - p) >= n && memcmp(p, word, n) == 0;
}

// The TtText being compiled, for the handlers' faults.
static void note_fault_line(TtText *text, const char *line) {
    text->fault_line = (size_t)(line - text->bytes);
}

int tt_for_each_line(TtText *text, TtLineHandler handler, void *state) {
    for (int f = 0; f < text->files; f++) {
        const char *start = text->bytes + text->file[f].start;
        const char *end = text->bytes + text->file[f].end;
        // The last byte of every file is its line feed: lines end there.
        const char *line_end = end;
        while (line_end > start) {
            const char *stop = line_end - 1;  // the line feed
            const char *line = stop;
            while (line > start && line[-1] != '\n') line--;
            const char *p = line;
            while (p < stop && trans_is_blank(*p)) p++;
            int fault = handler(state, p, stop, text);
            if (fault >= 0) {
                if (text->fault_line == SIZE_MAX) note_fault_line(text, p);
                return fault;
            }
            line_end = line;
        }
    }
    return -1;
}

// ---- Reading the files ----

static int compiling_stream;  // the stream whose table is read, for notices and reports

// The "MOD" line's base name into name (at most 259 characters): 1 when the line is one, 0
// when not, or the fault as -2 - fault.
static int mod_line(const char *p, const char *end, char *name, size_t capacity) {
    if (!starts_with(p, end, "MOD")) return 0;
    p = tt_skip_blanks(p + 3, end);
    if (p == end || *p != ':') return -2 - TTF_COLON;
    p = tt_skip_blanks(p + 1, end);
    size_t n = 0;
    while (p < end && !trans_is_blank(*p) && *p != '+') {
        if (n >= 259 || n + 1 >= capacity) return -2 - TTF_MOD_NAME;
        name[n++] = *p++;
    }
    name[n] = 0;
    if (!rest_is_comment(p, end)) return -2 - TTF_SYNTAX;
    return 1;
}

// The first line that is neither blank nor a comment, [*line, *end); false when none.
static bool first_line(const char *p, const char *stop, const char **line, const char **end) {
    while (p < stop) {
        const char *e = static_cast<const char *>(memchr(p, '\n', (size_t)(stop - p)));
        if (!e) e = stop;
        const char *q = p;
        while (q < e && trans_is_blank(*q)) q++;
        if (q < e && *q != '+') {
            *line = q;
            *end = e;
            return true;
        }
        p = e + 1;
    }
    return false;
}

int tt_read_files(TtText *text, int fd, const char *path, TtBaseFinder finder) {
    text->start = TT_TEXT_BYTES;
    text->files = 0;
    text->fault_line = SIZE_MAX;
    char base[1024];  // the path of the next base file
    for (;;) {
        int f = text->files;
        if (f >= TT_FILES_MAX) {
            close(fd);
            return TTF_TOO_BIG;
        }
        text->files++;
        TtTextFile &file = text->file[f];
        snprintf(file.path, sizeof file.path, "%s", path);
        file.start = file.end = text->start;
        struct stat st;
        if (fstat(fd, &st) != 0) {
            close(fd);
            return TTF_CANT_READ;
        }
        // One byte below for the form feed that precedes the file.
        if ((uint64_t)st.st_size + 1 > text->start) {
            close(fd);
            return TTF_TOO_BIG;
        }
        size_t size = (size_t)st.st_size;
        char *at = text->bytes + text->start - size;
        size_t got = 0;
        while (got < size) {
            ssize_t r = read(fd, at + got, size - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += (size_t)r;
        }
        close(fd);
        if (got != size) return TTF_CANT_READ;
        file.start = (size_t)(at - text->bytes);
        text->start = file.start - 1;
        text->bytes[text->start] = '\f';
        size_t e = file.end;
        while (e > file.start && (text->bytes[e - 1] == 26 || text->bytes[e - 1] == ' ' ||
                                  text->bytes[e - 1] == '\t'))
            e--;
        file.end = e;
        if (e == file.start || text->bytes[e - 1] != '\n') return TTF_NOT_TEXT;
        const char *line, *line_end;
        if (!first_line(text->bytes + file.start, text->bytes + e, &line, &line_end)) return -1;
        char name[260];
        int m = mod_line(line, line_end, name, sizeof name);
        if (m == 0) return -1;
        if (m < 0) {
            note_fault_line(text, line);
            return -2 - m;
        }
        base[0] = 0;
        if (finder) finder(name, base, sizeof base);
        path = base;
        fd = tt_open_file(base, compiling_stream, " from ");
        if (fd < 0) {
            note_fault_line(text, line);
            return TTF_EMPTY;
        }
    }
}

// ---- Compiling ----

// The compiler's working block and where its parts lie.
struct TtCompile {
    TransTable *t;
    uint8_t *pool;       // its start
    size_t pool_used;
    size_t keys_low;     // the key entries lie from here to the block's end
    uint8_t defined[TT_ITEM_MODE + 256 + 1];
    uint8_t run[TT_TEXT_BYTES];  // the bytes of one line
    uint8_t run_lengths[256];
};
static TtCompile compile_state;

static int modes_of(TtText *text) {
    int most = 0;
    for (int f = 0; f < text->files; f++) {
        const char *p = text->bytes + text->file[f].start;
        const char *end = text->bytes + text->file[f].end;
        while (p < end) {
            const char *e = static_cast<const char *>(memchr(p, '\n', (size_t)(end - p)));
            if (!e) e = end;
            const char *plus = static_cast<const char *>(memchr(p, '+', (size_t)(e - p)));
            const char *stop = plus ? plus : e;
            const char *colon = nullptr;
            for (const char *q = p; q < stop; q++)
                if (*q == ':') colon = q;
            if (colon) {
                int commas = 0;
                for (const char *q = colon; q < stop; q++) commas += *q == ',';
                if (commas > most) most = commas;
            }
            p = e + 1;
        }
    }
    return most + 1;
}

// A run of numbers separated by blanks into run[at...]; *n the bytes added.
static int number_run(const char **pp, const char *end, uint8_t *run, size_t room, size_t *n) {
    const char *p = tt_skip_blanks(*pp, end);
    size_t k = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        uint32_t v;
        int fault = tt_number(&p, end, &v);
        if (fault >= 0) return fault;
        if (k >= room) return TTF_TOO_BIG;
        run[k++] = (uint8_t)v;
        p = tt_skip_blanks(p, end);
    }
    *pp = p;
    *n = k;
    return -1;
}

static int pool_append(TtCompile *c, const uint8_t *bytes, size_t n, uint16_t *offset) {
    size_t top = (size_t)(c->pool - reinterpret_cast<uint8_t *>(c->t)) + c->pool_used + n;
    if (c->pool_used + n > TT_POOL_MAX || top > c->keys_low) return TTF_TOO_BIG;
    *offset = (uint16_t)c->pool_used;
    memcpy(c->pool + c->pool_used, bytes, n);
    c->pool_used += n;
    return -1;
}

// The mode list of an item: the lengths of every mode and the bytes one after another.
static int mode_list(TtCompile *c, const char **pp, const char *end, size_t *total) {
    TransTable *t = c->t;
    const char *list = *pp, *p = list, *furthest = list;
    size_t bytes = 0;
    memset(c->run_lengths, 0, (size_t)t->modes);
    for (int m = 0; m < t->modes; m++) {
        size_t n;
        int fault = number_run(&p, end, c->run + bytes, sizeof c->run - bytes, &n);
        if (fault >= 0) return fault;
        if (n > 255) return TTF_TOO_BIG;
        c->run_lengths[m] = (uint8_t)n;
        bytes += n;
        if (p > furthest) furthest = p;
        if (p < end && *p == ',') {
            p++;
        } else if (p < end && *p == '*') {
            // Again from the list's start for the next mode, until every mode has one.
            if (p + 1 > furthest) furthest = p + 1;
            p = list;
        } else {
            break;
        }
        if (p > furthest) furthest = p;
    }
    *pp = furthest;
    *total = bytes;
    return -1;
}

// The character slot of a code point, taking the next free one.
static int trans_slot_of(TransTable *t, uint32_t code, int *slot) {
    for (int i = 0; i < t->chars; i++)
        if (t->codes[i] == code) {
            *slot = i;
            return -1;
        }
    if (t->chars >= TT_SLOTS) return TTF_TOO_MANY_CHARS;
    t->codes[t->chars] = code;
    *slot = t->chars++;
    return -1;
}

static int item_line(TtCompile *c, int item, const char *p, const char *end) {
    TransTable *t = c->t;
    p = tt_skip_blanks(p, end);
    if (p == end || *p != ':') return TTF_COLON;
    p++;
    size_t total;
    int fault = mode_list(c, &p, end, &total);
    if (fault >= 0) return fault;
    if (!rest_is_comment(p, end)) return TTF_SYNTAX;
    if (c->defined[item]) return -1;
    uint16_t offset = 0;
    fault = pool_append(c, c->run, total, &offset);
    if (fault >= 0) return fault;
    c->defined[item] = 1;
    tt_offsets(t)[item] = offset;
    memcpy(tt_lengths(t) + (size_t)item * (size_t)t->modes, c->run_lengths, (size_t)t->modes);
    return -1;
}

static int key_line(TtCompile *c, int32_t code, const char *p, const char *end) {
    TransTable *t = c->t;
    p = tt_skip_blanks(p, end);
    if (p == end || *p != ':') return TTF_COLON;
    p++;
    size_t n;
    int fault = number_run(&p, end, c->run, sizeof c->run, &n);
    if (fault >= 0) return fault;
    if (!rest_is_comment(p, end)) return TTF_SYNTAX;
    if (tt_find_key(t, code)) return -1;
    uint16_t offset = 0;
    // The entry comes off the top first, so that the pool sees the room it leaves.
    if (c->keys_low < sizeof(TtKeyEntry)) return TTF_TOO_BIG;
    c->keys_low -= sizeof(TtKeyEntry);
    fault = pool_append(c, c->run, n, &offset);
    if (fault >= 0) return fault;
    t->key_count++;
    t->keys_at = (uint32_t)c->keys_low;
    TtKeyEntry *k = tt_keys(t);
    // Entries grow downwards: the new one is first.
    k[0] = TtKeyEntry{(int16_t)code, offset, (uint16_t)n};
    return -1;
}

// A key head's number n (at most 255) after optional blanks.
static int small_number(const char **pp, const char *end, uint32_t *n) {
    const char *p = tt_skip_blanks(*pp, end);
    int fault = tt_number(&p, end, n);
    if (fault >= 0) return fault;
    if (*n > 255) return TTF_NUMBER;
    *pp = p;
    return -1;
}

static int table_line(void *state, const char *p, const char *end, TtText *) {
    TtCompile *c = static_cast<TtCompile *>(state);
    TransTable *t = c->t;
    if (p == end || *p == '+') return -1;
    uint32_t n;
    int fault;
    if (*p >= '0' && *p <= '9') {
        fault = tt_number(&p, end, &n);
        if (fault >= 0) return fault;
        int slot;
        fault = trans_slot_of(t, n, &slot);
        if (fault >= 0) return fault;
        return item_line(c, slot, p, end);
    }
    if (starts_with(p, end, "MOD")) {
        char name[260];
        int m = mod_line(p, end, name, sizeof name);
        return m < 0 ? -2 - m : -1;
    }
    if (starts_with(p, end, "UTF")) {
        p = tt_skip_blanks(p + 3, end);
        if (p == end || *p != ':') return TTF_COLON;
        p = tt_skip_blanks(p + 1, end);
        fault = tt_number(&p, end, &n);
        if (fault >= 0) return fault;
        if (n != 8 && n != 16) return TTF_UTF;
        if (!rest_is_comment(p, end)) return TTF_SYNTAX;
        t->kind = (int32_t)n;
        return -1;
    }
    if (starts_with(p, end, "INIT")) return key_line(c, TT_KEY_INIT, p + 4, end);
    if (starts_with(p, end, "RESET")) return key_line(c, TT_KEY_RESET, p + 5, end);
    if (starts_with(p, end, "CC")) return item_line(c, TT_ITEM_CC, p + 2, end);
    if (*p == 'M') {
        p++;
        fault = small_number(&p, end, &n);
        if (fault >= 0) return fault;
        if ((int)n >= t->modes) return TTF_NUMBER;
        return item_line(c, TT_ITEM_MODE + (int)n, p, end);
    }
    if (*p == 'B' || *p == 'C' || *p == 'V') {
        int32_t base = *p == 'B' ? TT_KEY_B : *p == 'C' ? TT_KEY_C : TT_KEY_V;
        p++;
        fault = small_number(&p, end, &n);
        if (fault >= 0) return fault;
        return key_line(c, base - (int32_t)n, p, end);
    }
    return TTF_SYNTAX;
}

// The final block: the record, offsets, lengths, pool, then the key entries (INIT first).
static TransTable *table_finish(TtCompile *c) {
    TransTable *t = c->t;
    size_t pool_end = (size_t)(c->pool - reinterpret_cast<uint8_t *>(t)) + c->pool_used;
    size_t keys_at = (pool_end + 1) & ~(size_t)1;
    if (keys_at > pool_end) reinterpret_cast<uint8_t *>(t)[pool_end] = 0;  // the even boundary's pad
    size_t size = keys_at + (size_t)t->key_count * sizeof(TtKeyEntry);
    TransTable *z = static_cast<TransTable *>(malloc(size));
    if (!z) return nullptr;
    memcpy(z, t, keys_at);
    memcpy(reinterpret_cast<uint8_t *>(z) + keys_at, tt_keys(t),
           (size_t)t->key_count * sizeof(TtKeyEntry));
    z->keys_at = (uint32_t)keys_at;
    z->size = (uint32_t)size;
    z->refs = 1;
    TtKeyEntry *k = tt_keys(z);
    for (int i = 1; i < z->key_count; i++)
        if (k[i].code == TT_KEY_INIT) {
            TtKeyEntry first = k[0];
            k[0] = k[i];
            k[i] = first;
        }
    return z;
}

int tt_compile(TtText *text, TransTable **out) {
    *out = nullptr;
    text->fault_line = SIZE_MAX;
    int modes = modes_of(text);
    size_t items = (size_t)(TT_ITEM_MODE + modes);
    size_t fixed = sizeof(TransTable) + items * 2 + items * (size_t)modes;
    if (modes > 256 || fixed >= TT_TABLE_BYTES) return TTF_TOO_BIG;
    // Only the fixed part is read before it is written: the pool grows up from its end and the
    // key entries down from the block's end. Clearing the whole block cost 32 fresh pages at
    // every start (the built-in tables are compiled then).
    TransTable *t = static_cast<TransTable *>(malloc(TT_TABLE_BYTES));
    if (!t) return TTF_MEMORY;
    memset(t, 0, fixed);
    TtCompile *c = &compile_state;
    c->t = t;
    t->modes = modes;
    t->lengths_at = (uint32_t)(sizeof(TransTable) + items * 2);
    t->pool_at = (uint32_t)fixed;
    c->pool = tt_pool(t);
    c->pool_used = 0;
    c->keys_low = TT_TABLE_BYTES;
    t->keys_at = (uint32_t)c->keys_low;
    memset(c->defined, 0, sizeof c->defined);
    int fault = tt_for_each_line(text, table_line, c);
    if (fault < 0) {
        *out = table_finish(c);
        if (!*out) fault = TTF_MEMORY;
    }
    free(t);
    c->t = nullptr;
    return fault;
}

// ---- The built-in tables ----

TransTable *tt_builtin_terminal, *tt_builtin_other;

// The sixteen-colour palette: C n, and B n where it differs.
static const uint8_t PALETTE[16][3] = {
    {192, 192, 192}, {0, 0, 128},   {0, 128, 0},     {0, 130, 130}, {128, 0, 0},   {128, 0, 128},
    {128, 128, 0},   {0, 0, 0},     {255, 255, 255}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},     {255, 0, 255}, {255, 255, 0},   {130, 130, 130},
};

static TransTable *builtin_make() {
    static char lines[2048];
    size_t n = 0;
    n += (size_t)snprintf(lines + n, sizeof lines - n, "UTF: 8\n");
    for (int i = 0; i < 16; i++) {
        const uint8_t *c = PALETTE[i];
        const uint8_t *b = i == 0 ? PALETTE[7] : i == 7 ? PALETTE[0] : c;
        n += (size_t)snprintf(lines + n, sizeof lines - n, "C%d: %d %d %d\nB%d: %d %d %d\n", i,
                              c[0], c[1], c[2], i, b[0], b[1], b[2]);
    }
    static TtText text;
    memcpy(text.bytes + TT_TEXT_BYTES - n, lines, n);
    text.start = TT_TEXT_BYTES - n - 1;
    text.bytes[text.start] = '\f';
    text.files = 1;
    text.file[0].start = TT_TEXT_BYTES - n;
    text.file[0].end = TT_TEXT_BYTES;
    strcpy(text.file[0].path, "");
    TransTable *t;
    if (tt_compile(&text, &t) >= 0) return nullptr;
    t->builtin = 1;
    return t;
}

void tt_builtin_init() {
    if (!tt_builtin_terminal) tt_builtin_terminal = builtin_make();
    if (!tt_builtin_other) tt_builtin_other = builtin_make();
    if (!tt_builtin_terminal || !tt_builtin_other) app_startup_failure("there is not enough memory");
}

// ---- Finding and opening ----

TransStream *TransStreams[TT_STREAMS];
static TransStream stream_records[TT_STREAMS];
TtFaultReporter tt_fault_reporter;
int tt_quiet;

// The search state of one stream's files.
static struct {
    int index;            // the APLTRANS folder where the last search stopped
    TtIdentity last;      // the file opened last
    int silent;           // the coming open reports nothing
    char reported[1024];  // the path reported last
} search;

// A setting's value as UTF-8 into out: false when absent or empty.
bool tt_setting(const char *name, char *out, size_t capacity) {
    char16_t wide[64];
    size_t i = 0;
    for (; name[i] && i < 63; i++) wide[i] = (char16_t)(unsigned char)name[i];
    wide[i] = 0;
    const char16_t *v = config_get(wide);
    if (!v || !*v) return false;
    size_t n = 0;
    while (v[n]) n++;
    Word w = utf8_from_utf16(out, capacity, v, n);
    if (w < 0 || (size_t)w >= capacity) return false;
    out[w] = 0;
    return true;
}

bool tt_has_separator(const char *s) { return strpbrk(s, "/\\:") != nullptr; }

// ".ext" appended unless the part after the last separator holds a '.'.
void tt_with_extension(char *name, size_t capacity, const char *ext) {
    const char *base = name;
    for (const char *p = name; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
    if (strchr(base, '.')) return;
    size_t n = strlen(name);
    if (n + strlen(ext) < capacity) strcpy(name + n, ext);
}

static void join(char *out, size_t capacity, const char *dir, size_t dir_n, const char *sub,
                 const char *name) {
    snprintf(out, capacity, "%.*s/%s%s%s", (int)dir_n, dir, sub, *sub ? "/" : "", name);
}

void tt_find_file(const char *explicit_name, int stream, char *out, size_t capacity, int find) {
    char name[1024];
    out[0] = 0;
    if (explicit_name) {
        snprintf(name, sizeof name, "%s", explicit_name);
    } else {
        char setting_name[16];
        snprintf(setting_name, sizeof setting_name, "APLT%d", stream);
        if (!tt_setting(setting_name, name, sizeof name)) {
            if (stream >= 0 && stdio_is_console(stream, stream)) {
                if (!tt_setting("APLT", name, sizeof name) && !tt_setting("TERM", name, sizeof name))
                    strcpy(name, "default");
            } else {
                // The prefix's fourth letter: 'T' names the redirected table, opened quietly.
                strcpy(name, "redirected");
                search.silent = 1;
            }
        }
    }
    tt_with_extension(name, sizeof name, ".DOT");
    if (tt_has_separator(name)) {
        snprintf(out, capacity, "%s", name);
        return;
    }
    tt_path_search(name, "APLTRANS", "apltrans", out, capacity, &search.index,
                   find ? nullptr : &search.last);
}

void tt_path_search(const char *name, const char *list_setting, const char *folder_name, char *out,
                    size_t capacity, int *index, TtIdentity *skip) {
    out[0] = 0;
    char list[4096];
    if (tt_setting(list_setting, list, sizeof list)) {
        int k = 0;
        for (const char *p = list;; k++) {
            const char *e = strchr(p, ';');
            size_t n = e ? (size_t)(e - p) : strlen(p);
            if (k >= *index) {
                join(out, capacity, p, n, "", name);
                struct stat st;
                if (stat(out, &st) == 0 && S_ISREG(st.st_mode) &&
                    !(skip && tt_same_identity(identity_of(st), *skip))) {
                    *index = k;
                    if (skip) *skip = identity_of(st);
                    return;
                }
            }
            if (!e) break;
            p = e + 1;
        }
        *index = k + 1;  // none holds it: the last candidate stands
        return;
    }
    char folder[1024];
    if (tt_setting("QUORVA", folder, sizeof folder)) join(out, capacity, folder, strlen(folder), folder_name, name);
}

// Message boxes are text on standard error: the title, then the text.
static void message_box(const char *text) {
    fflush(stdout);
    fprintf(stderr, "Quorva Marlix-64\n%s\n", text);
    fflush(stderr);
}

int tt_open_file(const char *path, int stream, const char *suffix) {
    int fd = *path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) == 0) search.last = identity_of(st);
        search.silent = 0;
        return fd;
    }
    bool silent = search.silent;
    search.silent = 0;
    if (tt_quiet || silent || strcmp(search.reported, path) == 0) return -1;
    snprintf(search.reported, sizeof search.reported, "%s", path);
    char text[1200];
    snprintf(text, sizeof text, "Stream %d: Can't access \"%s\"%s", stream, path,
             strcmp(suffix, "\n") == 0 ? "" : suffix);
    message_box(text);
    return -1;
}

// ---- Streams ----

static TtText stream_text;  // the text of the stream being compiled
static int resolved_fd = -1;
static char resolved_path[1024];

static void base_finder(const char *name, char *out, size_t capacity) {
    tt_find_file(name, compiling_stream, out, capacity, 0);
}

static bool writable(int n, struct stat *st) {
    if (fstat(n, st) != 0) return false;
    if (S_ISCHR(st->st_mode) || S_ISFIFO(st->st_mode) || S_ISSOCK(st->st_mode)) return true;
    int flags = fcntl(n, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

int tt_resolve_stream(int n) {
    struct stat st;
    TransStreams[n] = nullptr;
    if (!writable(n, &st)) return 0;
    TtIdentity id = identity_of(st);
    for (int k = 0; k < n; k++)
        if (TransStreams[k] && tt_same_identity(TransStreams[k]->identity, id)) {
            TransStreams[n] = TransStreams[k];
            return 0;
        }
    TransStream *s = &stream_records[n];
    *s = TransStream{nullptr, id, 0, 0, 1};
    TransStreams[n] = s;
    search.index = 0;
    search.last = TtIdentity{0, 0};
    tt_find_file(nullptr, n, resolved_path, sizeof resolved_path, 0);
    int fd = tt_open_file(resolved_path, n, "\n");
    if (fd < 0) {
        // A console program takes the table for everything else.
        s->table = (app_bound_flags & BF_CONSOLE) || !stdio_is_console(n, n) ? tt_builtin_other
                                                                            : tt_builtin_terminal;
        s->table->refs++;
        return 0;
    }
    struct stat fst;
    TtIdentity file_id = fstat(fd, &fst) == 0 ? identity_of(fst) : TtIdentity{0, 0};
    for (int k = 0; k < n; k++)
        if (TransStreams[k] && TransStreams[k]->table &&
            tt_same_identity(TransStreams[k]->table->identity, file_id)) {
            s->table = TransStreams[k]->table;
            s->table->refs++;
            close(fd);
            return 0;
        }
    resolved_fd = fd;
    return 1;
}

TransTable *tt_load(int n, int fd, const char *path) {
    compiling_stream = n;
    struct stat st;
    TtIdentity id = fstat(fd, &st) == 0 ? identity_of(st) : TtIdentity{0, 0};
    int fault = tt_read_files(&stream_text, fd, path, base_finder);
    TransTable *t = nullptr;
    if (fault < 0) fault = tt_compile(&stream_text, &t);
    if (fault >= 0) {
        if (tt_fault_reporter) tt_fault_reporter(fault);
        return nullptr;
    }
    t->identity = id;
    return t;
}

// Where the fault lies: the file and the line number within it.
static int fault_place(const TtText *text, int *line) {
    *line = 0;
    if (text->fault_line == SIZE_MAX) return text->files ? text->files - 1 : 0;
    for (int f = 0; f < text->files; f++) {
        const TtTextFile &file = text->file[f];
        if (text->fault_line < file.start || text->fault_line > file.end) continue;
        int n = 1;
        for (size_t i = file.start; i < text->fault_line; i++) n += text->bytes[i] == '\n';
        *line = n;
        return f;
    }
    return 0;
}

void tt_parse_error(int index) {
    const TtText *text = &stream_text;
    int line;
    int f = fault_place(text, &line);
    const char *top = text->files ? text->file[0].path : resolved_path;
    char shown[TT_LINE_SHOWN + 1];
    size_t k = 0;
    if (text->fault_line != SIZE_MAX)
        for (const char *p = text->bytes + text->fault_line;
             k < TT_LINE_SHOWN && p < text->bytes + TT_TEXT_BYTES && *p != '\n' && *p != '\f' &&
             *p != '\r';
             p++)
            shown[k++] = *p;
    shown[k] = 0;
    char report[2600];
    snprintf(report, sizeof report, "Stream %d: %.1000s%s%.1000s line : %d %s. \"%.80s\"", compiling_stream, top,
             f > 0 ? " MOD:" : "", f > 0 ? text->file[f].path : "", line, tt_message(index), shown);
    message_box(report);
    app_exit(1);
}

void tt_init_streams() {
    tt_builtin_init();
    if (!tt_fault_reporter || tt_fault_reporter == fmt_fault) tt_fault_reporter = tt_parse_error;
    for (int n = 1; n < TT_STREAMS; n++) {
        if (n == 3 || n == 4) continue;
        if (!tt_resolve_stream(n)) continue;
        int fd = resolved_fd;
        resolved_fd = -1;
        TransTable *t = tt_load(n, fd, resolved_path);
        TransStreams[n]->table = t ? t : tt_builtin_other;
        if (!t) tt_builtin_other->refs++;
    }
    tt_colour_tables();
}

void tt_streams_forget() {
    for (TransStream &s : stream_records) s.active = 0;
    tt_release_streams();
    search.reported[0] = 0;
    search.index = 0;
    search.last = TtIdentity{0, 0};
}

// ---- Colour and first-byte tables ----

TtColourTables tt_colours;
uint8_t tt_first_bytes[256];
int tt_first_bytes_made;

void tt_colour_tables_from(int s) {
    tt_builtin_init();
    TransStream temporary{tt_builtin_terminal, {0, 0}, 0, 0, 1};
    TransStream *stream = s >= 0 && TransStreams[s] && TransStreams[s]->table ? TransStreams[s]
                                                                              : &temporary;
    TransTable *t = stream->table;
    memset(tt_colours.bg, 0xFF, sizeof tt_colours.bg);
    const TtKeyEntry *c0 = tt_find_key(t, TT_KEY_C), *b0 = tt_find_key(t, TT_KEY_B);
    for (int n = 255; n >= 0; n--) {
        const TtKeyEntry *cn = tt_find_key(t, TT_KEY_C - n), *bn = tt_find_key(t, TT_KEY_B - n);
        for (int k = 0; k < 2; k++) {
            const TtKeyEntry *first = k ? b0 : c0, *own = k ? bn : cn;
            uint8_t *entry = k ? tt_colours.bg[n] : tt_colours.fg[n];
            const TtKeyEntry *pieces[2] = {first, own};
            for (const TtKeyEntry *e : pieces)
                if (e && e->length) memcpy(entry, tt_pool(t) + e->offset, e->length < 3 ? e->length : 3);
        }
    }
    memcpy(tt_colours.fg_copy, tt_colours.fg, sizeof tt_colours.fg);
    memcpy(tt_colours.bg_copy, tt_colours.bg, sizeof tt_colours.bg);
    // The first byte of every character's output through the stream's table, last piece last.
    TtOutputState pass;
    tt_capture_begin(&pass, stream);
    for (int ch = 255; ch >= 0; ch--) {
        tt_capture_into(&tt_first_bytes[ch]);
        tt_put_char((char32_t)ch);
    }
    tt_capture_end(&pass);
    tt_first_bytes_made = 1;
}

void tt_colour_tables() {
    int s = -1;
    if (stdio_is_console(1, 1) && TransStreams[1]) s = 1;
    else if (stdio_is_console(2, 2) && TransStreams[2]) s = 2;
    tt_colour_tables_from(s);
}

const uint8_t *tt_first_byte_permutation() {
    if (!tt_first_bytes_made) return nullptr;
    uint8_t seen[256] = {};
    for (int i = 0; i < 256; i++) {
        if (seen[tt_first_bytes[i]]) return nullptr;
        seen[tt_first_bytes[i]] = 1;
    }
    return tt_first_bytes;
}

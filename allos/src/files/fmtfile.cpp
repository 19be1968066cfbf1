// The screen format file of the character-mode screen functions, and the start-up and exit of
// the whole terminal layer.
//
// Routines (fmt_, apart from ⎕FMT's): FormatTable, fmt_find_file along APLFMT, fmt_compile,
// fmt_load and its status, fmt_entry_text, fmt_entry_length; term_lifecycle, the layer's life-cycle
// handler (row 15).
#include "files/trans.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app.h"
#include "cmdline.h"
#include "err.h"

FormatTable *fmt_table;
int fmt_status = FMT_ACCESS_ERROR;

static int fmt_search_index;

void fmt_find_file(char *out, size_t capacity) {
    char name[1024];
    // The current stream at start-up is 0.
    if (!tt_setting("APLF0", name, sizeof name) && !tt_setting("APLF", name, sizeof name))
        strcpy(name, "default");
    tt_with_extension(name, sizeof name, ".DFT");
    if (tt_has_separator(name)) {
        snprintf(out, capacity, "%s", name);
        return;
    }
    tt_path_search(name, "APLFMT", "aplfmt", out, capacity, &fmt_search_index, nullptr);
}

static void fmt_base_finder(const char *name, char *out, size_t capacity) {
    char base[1024];
    snprintf(base, sizeof base, "%s", name);
    tt_with_extension(base, sizeof base, ".DFT");
    if (tt_has_separator(base)) {
        snprintf(out, capacity, "%s", base);
        return;
    }
    tt_path_search(base, "APLFMT", "aplfmt", out, capacity, &fmt_search_index, nullptr);
}

// ---- Compiling ----

const size_t FMT_ENTRIES_MAX = TT_TABLE_BYTES / sizeof(TtKeyEntry);

struct FmtCompile {
    int32_t displays, modes, keys, labels;
    int entry_count;
    TtKeyEntry entries[FMT_ENTRIES_MAX];
    size_t pool_used;
    uint8_t pool[TT_POOL_MAX];
    uint8_t word[TT_TEXT_BYTES];
};
static FmtCompile fmt_state;

// Room for the record, the pool and the entries within the working block's size.
static bool fmt_fits(const FmtCompile *c, size_t more_pool, int more_entries) {
    size_t pool = c->pool_used + more_pool;
    size_t entries = (size_t)(c->entry_count + more_entries) * sizeof(TtKeyEntry);
    return pool <= TT_POOL_MAX && sizeof(FormatTable) + pool + 8 + entries <= TT_TABLE_BYTES;
}

static int fmt_entry_add(FmtCompile *c, int32_t code, const uint8_t *bytes, size_t n) {
    if (!fmt_fits(c, n, 1)) return FMT_ACCESS_ERROR;
    c->entries[c->entry_count++] = TtKeyEntry{(int16_t)code, (uint16_t)c->pool_used, (uint16_t)n};
    memcpy(c->pool + c->pool_used, bytes, n);
    c->pool_used += n;
    return -1;
}

static const TtKeyEntry *fmt_compiled_entry(const FmtCompile *c, int32_t code) {
    for (int i = 0; i < c->entry_count; i++)
        if (c->entries[i].code == code) return &c->entries[i];
    return nullptr;
}

// A '\' and three decimal digits: one byte.
static int escape(const char **pp, const char *end, uint8_t *out) {
    const char *p = *pp + 1;
    if (end - p < 3) return FMT_FILE_ERROR;
    int v = 0;
    for (int k = 0; k < 3; k++) {
        if (p[k] < '0' || p[k] > '9') return FMT_FILE_ERROR;
        v = v * 10 + (p[k] - '0');
    }
    if (v > 255) return FMT_FILE_ERROR;
    *out = (uint8_t)v;
    *pp = p + 3;
    return -1;
}

static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The words of a D or M line: one entry each, numbered on from the entries made before.
static int word_line(FmtCompile *c, const char *p, const char *end, int32_t base, int32_t *count) {
    p = tt_skip_blanks(p + 1, end);
    if (p == end || *p != ':') return TTF_COLON;
    p = tt_skip_blanks(p + 1, end);
    while (p < end && *p != '+') {
        size_t n = 0;
        while (p < end && (is_letter(*p) || *p == '\\')) {
            if (*p == '\\') {
                int fault = escape(&p, end, &c->word[n]);
                if (fault >= 0) return fault;
                n++;
            } else {
                c->word[n++] = (uint8_t)*p++;
            }
        }
        if (!n) return FMT_FILE_ERROR;
        int fault = fmt_entry_add(c, base + *count, c->word, n);
        if (fault >= 0) return fault;
        (*count)++;
        p = tt_skip_blanks(p, end);
    }
    return -1;
}

static int fmtfile_key_line(FmtCompile *c, const char *p, const char *end) {
    p = tt_skip_blanks(p + 1, end);
    uint32_t n;
    int fault = tt_number(&p, end, &n);
    if (fault >= 0) return fault;
    if (n > 255) return TTF_NUMBER;
    size_t label = 0;
    bool has_label = false;
    if (p < end && *p == '=') {
        has_label = true;
        for (p++; p < end && *p != ':';) {
            if (*p == '\\') {
                fault = escape(&p, end, &c->word[label]);
                if (fault >= 0) return fault;
                label++;
            } else if (*p >= 32 && *p <= 126) {
                c->word[label++] = (uint8_t)*p++;
            } else {
                return FMT_FILE_ERROR;
            }
        }
    } else if (p < end && *p != ':') {
        return FMT_FILE_ERROR;
    }
    p = tt_skip_blanks(p, end);
    if (p == end || *p != ':') return TTF_COLON;
    p = tt_skip_blanks(p + 1, end);
    uint8_t *sequence = c->word + label;
    size_t length = 0, kept = 0;  // kept: the length without trailing blanks
    while (p < end && *p != '+') {
        if (*p == '\\') {
            fault = escape(&p, end, &sequence[length]);
            if (fault >= 0) return fault;
            kept = ++length;
        } else if (*p == ' ' || *p == '\t') {
            sequence[length++] = ' ';
            p++;
        } else if (*p >= 33 && *p <= 126) {
            sequence[length++] = (uint8_t)*p++;
            kept = length;
        } else if (*p == '\r') {
            p++;
        } else {
            return FMT_FILE_ERROR;
        }
    }
    if (!kept) return FMT_FILE_ERROR;
    // A key defined on a later line wins.
    if (fmt_compiled_entry(c, FMT_CODE_F - (int32_t)n)) return -1;
    if (has_label) {
        fault = fmt_entry_add(c, FMT_CODE_LABEL - (int32_t)n, c->word, label);
        if (fault >= 0) return fault;
        c->labels++;
    }
    fault = fmt_entry_add(c, FMT_CODE_F - (int32_t)n, sequence, kept);
    if (fault >= 0) return fault;
    c->keys++;
    return -1;
}

static int format_line(void *state, const char *p, const char *end, TtText *) {
    FmtCompile *c = static_cast<FmtCompile *>(state);
    if (p == end || *p == '+') return -1;
    if (end - p >= 3 && memcmp(p, "MOD", 3) == 0) return -1;  // the reader has taken its base
    if (*p == 'D') return word_line(c, p, end, FMT_CODE_D, &c->displays);
    if (*p == 'M') return word_line(c, p, end, FMT_CODE_M, &c->modes);
    if (*p == 'F') return fmtfile_key_line(c, p, end);
    return TTF_SYNTAX;
}

int fmt_compile(TtText *text, FormatTable **out) {
    *out = nullptr;
    FmtCompile *c = &fmt_state;
    c->displays = c->modes = c->keys = c->labels = 0;
    c->entry_count = 0;
    c->pool_used = 0;
    int fault = tt_for_each_line(text, format_line, c);
    if (fault >= 0) return fault;
    // The entries behind the pool, at a multiple of 8.
    size_t entries_at = (sizeof(FormatTable) + c->pool_used + 7) & ~(size_t)7;
    size_t size = entries_at + (size_t)c->entry_count * sizeof(TtKeyEntry);
    FormatTable *t = static_cast<FormatTable *>(calloc(1, size));
    if (!t) return TTF_MEMORY;
    t->displays = c->displays;
    t->modes = c->modes;
    t->keys = c->keys;
    t->labels = c->labels;
    t->entry_count = c->entry_count;
    t->pool_at = (uint32_t)sizeof(FormatTable);
    t->entries_at = (uint32_t)entries_at;
    t->size = (uint32_t)size;
    memcpy(reinterpret_cast<uint8_t *>(t) + t->pool_at, c->pool, c->pool_used);
    memcpy(reinterpret_cast<uint8_t *>(t) + entries_at, c->entries,
           (size_t)c->entry_count * sizeof(TtKeyEntry));
    *out = t;
    return -1;
}

// ---- Loading ----

static TtText fmt_text;

void fmt_fault(int index) { fmt_status = index == FMT_ACCESS_ERROR ? FMT_ACCESS_ERROR : FMT_FILE_ERROR; }

void fmt_release() {
    free(fmt_table);
    fmt_table = nullptr;
}

void fmt_load(const char *path) {
    fmt_release();
    fmt_status = FMT_LOADED;
    int fd = *path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        fmt_fault(FMT_ACCESS_ERROR);
        return;
    }
    // Nothing is shown while the format file compiles: not even a base file's absence.
    int quiet = tt_quiet;
    tt_quiet = 1;
    int fault = tt_read_files(&fmt_text, fd, path, fmt_base_finder);
    tt_quiet = quiet;
    FormatTable *t = nullptr;
    if (fault < 0) fault = fmt_compile(&fmt_text, &t);
    if (fault >= 0) {
        fmt_fault(fault);
        return;
    }
    fmt_table = t;
    if (t->displays != FMT_DISPLAYS || t->modes != FMT_MODES || t->keys > FMT_KEYS_MAX)
        fmt_fault(FMT_FILE_ERROR);
}

static const TtKeyEntry *fmt_entry(int32_t code) {
    if (!fmt_table) return nullptr;
    const TtKeyEntry *e = reinterpret_cast<const TtKeyEntry *>(
        reinterpret_cast<const uint8_t *>(fmt_table) + fmt_table->entries_at);
    for (int i = 0; i < fmt_table->entry_count; i++)
        if (e[i].code == code) return &e[i];
    return nullptr;
}

const char32_t *fmt_entry_text(int32_t code) {
    static char32_t text[FMT_TEXT_MAX + 1];
    const TtKeyEntry *e = fmt_entry(code);
    if (!e) return nullptr;
    if (e->length > FMT_TEXT_MAX) err_raise(EN_NONCE, 0, 0, "trans", 2);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(fmt_table) + fmt_table->pool_at + e->offset;
    for (int i = 0; i < e->length; i++) text[i] = bytes[i];
    text[e->length] = 0;
    return text;
}

int fmt_entry_length(int32_t code) {
    const TtKeyEntry *e = fmt_entry(code);
    return e ? e->length : 0;
}

void fmt_init() {
    if (!tt_fault_reporter) tt_fault_reporter = fmt_fault;
    fmt_status = FMT_LOADED;
    fmt_search_index = 0;
    char path[1024];
    fmt_find_file(path, sizeof path);
    fmt_load(path);
    tt_log_open();
    // The session's keyboard shortcuts arrive with the session window.
    tt_init_streams();
}

void term_lifecycle(int event) {
    if (event == 0) {
        // The console program is the terminal session: missing tables are not mentioned.
        tt_quiet = session_mode == 0 || (app_bound_flags & BF_QUIET) != 0;
        fmt_init();
    } else if (event == 1) {
        tt_release_streams();
        tt_release_inputs();
        fmt_release();
        tt_log_close();
    }
}

// The settings lookup chain, the start-up parameters read through it, and field templates.
#include "config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

#include "app.h"
#include "char_macros.h"
#include "err.h"
#include "ide/bind.h"
#include "ide/ideoptions.h"
#include "memory/unicode.h"

ConfigDefault ConfigDefaultTable[] = {
    {u"MAXWS", u"256M", 1},
    {u"LOG_SIZE", u"800", 1},
    {u"TMP", u"", 1},
    {u"MAPCHARS", u"bf1cbad3fbf26cf7", 1},
    {u"APLNID", u"0", 1},
    {u"CONFIRM_SESSION_DELETE", u"1", 1},
    {u"LOG_FILE", u"nul", 1},
    {u"TERM", u"xterm", 1},
    {u"WSPATH", u".", 1},
    {u"AUTOFORMAT", u"1", 1},
    {nullptr, nullptr, 0},
};

uint64_t startup_maxws;
uint64_t startup_ws_baseaddr;
uint64_t startup_maxws_shown;
char16_t startup_install_dir[STARTUP_DIR_MAX + 1];

const size_t CONFIG_NAME_MAX = 1024;       // characters of a setting's name we look up
const size_t SIZE_SIGNIFICANT_MAX = 20;    // significant characters of a size setting
const size_t STARTUP_REASON_MAX = 227;     // characters of a start-up failure's reason

// ---- The command line and the environment ----

size_t cmdline_param(const char16_t *name, char16_t *dest, size_t capacity) {
    if (capacity == 0) return 0;
    dest[0] = 0;
    const char16_t *line = app_cmdline;
    if (!line) return 0;
    size_t n = str16_len(name);
    for (const char16_t *eq = str16_chr(line, u'='); eq; eq = str16_chr(eq + 1, u'=')) {
        const char16_t *word = eq;
        while (word > line && word[-1] != u' ') word--;
        if (*word == u'-' || *word == u'/') word++;
        if ((size_t)(eq - word) != n || chars16_casecmp(word, name, n) != 0) continue;
        // The first match decides, even with an empty value.
        const char16_t *value = eq + 1, *end;
        if (*value == u'"') {
            value++;
            end = str16_chr(value, u'"');
            if (!end) end = value + str16_len(value);
        } else {
            end = value;
            while (*end && *end != u' ') end++;
        }
        size_t len = (size_t)(end - value);
        if (len > capacity - 1) len = capacity - 1;
        chars16_copy(dest, value, len);
        dest[len] = 0;
        return len;
    }
    return 0;
}

const char16_t *config_env_name(const char16_t *name) {
    // Per thread, since config_value uses it on any thread.
    static thread_local char16_t env[CONFIG_NAME_MAX];
    size_t i = 0;
    for (; name[i] && i < CONFIG_NAME_MAX - 1; i++)
        env[i] = name[i] == u'\\' ? u'_' : (char16_t)cm_fold(name[i]);
    env[i] = 0;
    return env;
}

// The environment variable called name (in UTF-8), or null when it is unset or empty.
static const char *config_getenv(const char16_t *name) {
    char key[CONFIG_NAME_MAX * 3];
    if (utf8_from_utf16(key, sizeof key, name, str16_len(name)) < 0) return nullptr;
    const char *v = getenv(key);
    return v && *v ? v : nullptr;
}

// The environment's value of name, exactly as named, then in its environment form; false
// when neither is set to a non-empty text.
static bool config_env_value(const char16_t *name, char16_t *dest, size_t capacity) {
    const char *v = config_getenv(name);
    if (!v) v = config_getenv(config_env_name(name));
    if (!v) return false;
    utf16_from_utf8(dest, capacity, v, strlen(v));
    return dest[0] != 0;
}

// ---- The chain ----

const char16_t *config_default_value(const char16_t *name) {
    for (ConfigDefault *row = ConfigDefaultTable; row->name; row++) {
        if (str16_cmp(name, row->name) != 0) continue;
        row->flag = 1;
        return row->value;
    }
    return nullptr;
}

bool config_quiet_runtime() {
    return (app_runtime || (app_bound_flags & BF_QUIET)) && !app_edit_only && !app_preview;
}

// Copies src into dest (capacity characters, at least 1), cut to fit.
static void config_copy(char16_t *dest, size_t capacity, const char16_t *src) {
    str16_ncopy(dest, src, capacity - 1);
    dest[capacity - 1] = 0;
}

const char16_t *config_stored_value(const char16_t *name, char16_t *dest, size_t capacity) {
    if (capacity == 0) return nullptr;
    dest[0] = 0;
    RegistryKey *root;
    if (str16_casecmp(name, u"QUORVA") == 0) {
        const char16_t *base = config_store_key(&root);
        reg_read_string(u"QUORVA", dest, capacity, root, base);
        if (!dest[0]) config_copy(dest, capacity, module_folder());
    } else if (str16_casecmp(name, u"INIFILE") == 0) {
        if (!config_quiet_runtime()) config_copy(dest, capacity, config_store_key(nullptr));
    } else if (app_embedded && str16_casecmp(name, u"MAXWS") == 0) {
        // An embedded interpreter takes MAXWS from its host, with the embedded start-up.
    } else {
        const char16_t *base = config_store_key(&root);
        reg_read_string(name, dest, capacity, root, base);
    }
    if (!dest[0]) {
        const char16_t *d = config_default_value(name);
        if (d && *d) config_copy(dest, capacity, d);
    }
    return dest[0] ? dest : nullptr;
}

const char16_t *config_value(const char16_t *name) {
    // Allocated on a thread's first lookup: as static TLS its 64 KB would be carved out of
    // every thread's stack.
    static thread_local std::unique_ptr<char16_t[]> buffer;
    if (!buffer) buffer.reset(new (std::nothrow) char16_t[CONFIG_VALUE_MAX]);
    char16_t *value = buffer.get();
    if (!value) return nullptr;
    if (cmdline_param(name, value, CONFIG_VALUE_MAX)) return value;
    if (config_env_value(name, value, CONFIG_VALUE_MAX)) return value;
    return config_stored_value(name, value, CONFIG_VALUE_MAX);
}

const char16_t *config_get(const char16_t *name) {
    if (app_host_lookup)
        if (const char16_t *v = app_host_lookup(name)) return v;
    // config_value has asked the environment already.
    if (const char16_t *v = config_value(name)) return v;
    return config_default_value(name);
}

const char *config_get_narrow(const char *name) {
    static char narrow[CONFIG_VALUE_MAX];
    char16_t wide[CONFIG_NAME_MAX];
    str8_to_16_ncopy(wide, (const uint8_t *)name, CONFIG_NAME_MAX - 1);
    wide[CONFIG_NAME_MAX - 1] = 0;
    const char16_t *v = config_get(wide);
    if (!v) return nullptr;
    size_t i = 0;
    for (; v[i] && i < CONFIG_VALUE_MAX - 1; i++) narrow[i] = (char)(v[i] & 0xFF);
    narrow[i] = 0;
    return narrow;
}

const char32_t *config_log_file() {
    static char32_t path[1024];
    const char16_t *v = config_get(u"LOG_FILE");
    if (!v) return nullptr;
    // Surrogate pairs become one code point each; more than 1023 of them is too long.
    if (utf16z_to_utf32(path, 1024, v) > 1023) err_raise(EN_LIMIT, 0, 0, "shad_getenv", 171);
    return path;
}

// ---- Numbers ----

int64_t config_decimal(const char16_t *text, const char16_t **end) {
    const char16_t *p = text;
    while (*p == u' ') p++;
    bool negative = *p == u'-';
    if (*p == u'-' || *p == u'+') p++;
    const char16_t *digits = p;
    uint64_t n = 0;
    const uint64_t LIMIT = (uint64_t)INT64_MAX;
    for (; *p >= u'0' && *p <= u'9'; p++) {
        uint64_t d = (uint64_t)(*p - u'0');
        n = n > (LIMIT - d) / 10 ? LIMIT : n * 10 + d;
    }
    if (p == digits) {
        if (end) *end = text;
        return 0;
    }
    if (end) *end = p;
    return negative ? -(int64_t)n : (int64_t)n;
}

int32_t config_value_int(const char16_t *name, int32_t dflt) {
    const char16_t *v = config_value(name);
    if (!v || !*v) return dflt;
    return config_int32(config_decimal(v, nullptr));
}

int32_t config_get_int(const char16_t *name, int32_t dflt, int32_t maximum) {
    const char16_t *v = config_get(name);
    if (!v || !*v) return dflt;
    int64_t n = config_decimal(v, nullptr);
    if (n <= 0) return 1;
    return n > maximum ? maximum : (int32_t)n;
}

int config_get_int_checked(const char16_t *name, int32_t *out, int32_t maximum) {
    const char16_t *v = config_get(name);
    if (!v || !*v) return 0;
    const char16_t *end;
    int64_t n = config_decimal(v, &end);
    *out = config_int32(n);
    return end == v || *end || n < 0 || n > maximum ? -1 : 0;
}

// ---- The program's folder ----

// The folder of /proc/self/exe, read once; empty when the link cannot be read or is too long.
static const char16_t *module_folder_find() {
    static char16_t folder[512];
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || (size_t)n >= sizeof path) return folder;
    const char *slash = (const char *)memrchr(path, '/', (size_t)n);
    if (!slash) return folder;
    size_t len = slash == path ? 1 : (size_t)(slash - path);  // the root keeps its '/'
    if (utf16_from_utf8(folder, 512, path, len) < 0) folder[0] = 0;
    return folder;
}

const char16_t *module_folder() {
    static const char16_t *folder = module_folder_find();
    return folder;
}

// ---- Start-up parameters ----

// Ends start-up: the setting name has a value that cannot be used.
[[noreturn]] static void startup_bad_value(const char16_t *name) {
    static const char PREFIX[] = "of a bad startup value for ";
    char reason[STARTUP_REASON_MAX + 1];
    memcpy(reason, PREFIX, sizeof PREFIX);
    size_t n = sizeof PREFIX - 1;
    utf8_from_utf16(reason + n, sizeof reason - n, name, str16_len(name));  // cut when long
    app_startup_failure(reason);
}

// Copies the significant characters of a start-up value into out (limit + 1 characters):
// blanks and tabs are dropped, a '#' or a line feed ends it. False when more than limit.
static bool startup_scan(const char16_t *text, char16_t *out, size_t limit) {
    size_t n = 0;
    for (; *text && *text != u'\n' && *text != u'#'; text++) {
        if (*text == u' ' || *text == u'\t') continue;
        if (n == limit) return false;
        out[n++] = *text;
    }
    out[n] = 0;
    return true;
}

// The installation folder: like a size, '#' or a line feed ends it and blanks and tabs around
// it go, but blanks inside a folder name are kept.
static bool startup_dir_scan(const char16_t *text, char16_t *out, size_t limit) {
    while (*text == u' ' || *text == u'\t') text++;
    size_t n = 0;
    for (; *text && *text != u'\n' && *text != u'#'; text++) {
        if (n == limit) return false;
        out[n++] = *text;
    }
    while (n > 0 && (out[n - 1] == u' ' || out[n - 1] == u'\t')) n--;
    out[n] = 0;
    return true;
}

// Size suffixes and the power of two each multiplies by.
struct SizeSuffix {
    char16_t letter;
    int shift;
};
static const SizeSuffix SizeSuffixTable[] = {
    {u'K', 10}, {u'M', 20}, {u'G', 30}, {u'T', 40}, {u'P', 50}, {u'E', 60},
};

// The table row of suffix letter c in either case, or null.
static const SizeSuffix *size_suffix(char16_t c) {
    for (const SizeSuffix &s : SizeSuffixTable)
        if (cm_fold(c) == s.letter) return &s;
    return nullptr;
}

bool size_suffix_is_valid(char16_t c) { return size_suffix(c) != nullptr; }

uint64_t config_size_kb(uint64_t minimum, uint64_t dflt, const char16_t *name) {
    return config_size_text(minimum, dflt, name, config_get(name));
}

uint64_t config_size_text(uint64_t minimum, uint64_t dflt, const char16_t *name, const char16_t *v) {
    if (!v || !*v) return dflt;
    char16_t sig[SIZE_SIGNIFICANT_MAX + 1];
    if (!startup_scan(v, sig, SIZE_SIGNIFICANT_MAX)) startup_bad_value(name);
    uint64_t number = 0;
    bool overflow = false;
    size_t n = 0;
    for (; sig[n]; n++) {
        if (sig[n] < u'0' || sig[n] > u'9') continue;
        overflow |= __builtin_mul_overflow(number, 10, &number) ||
                    __builtin_add_overflow(number, (uint64_t)(sig[n] - u'0'), &number);
    }
    // The suffix is the last character, or the one before a closing B; a digit means K.
    char16_t last = n ? sig[n - 1] : 0;
    if (cm_fold(last) == u'B') last = n > 1 ? sig[n - 2] : 0;
    if (last >= u'0' && last <= u'9') last = u'K';
    const SizeSuffix *suffix = size_suffix(last);
    uint64_t bytes;
    if (!suffix || overflow || __builtin_mul_overflow(number, (uint64_t)1 << suffix->shift, &bytes))
        startup_bad_value(name);
    return bytes < minimum ? minimum : bytes;
}

void startup_params_read() {
    const char16_t *dir = config_get(u"QUORVA");
    if (!dir) dir = module_folder();
    if (!startup_dir_scan(dir, startup_install_dir, STARTUP_DIR_MAX)) startup_bad_value(u"QUORVA");
    if (!app_embedded) {
        startup_maxws = config_size_kb(STARTUP_MAXWS_LEAST, STARTUP_MAXWS_LEAST, u"MAXWS");
        startup_ws_baseaddr = config_size_kb(0, 0, u"APL_WS_BASEADDR");
    } else {
        // A hosted interpreter: the MAXWS of the host's command line, else of the host
        // program's settings, else the default.
        char16_t text[CONFIG_NAME_MAX + 1];
        const char16_t *v = embedded_maxws(text, sizeof text - sizeof(char16_t)) ? text : nullptr;
        startup_maxws = config_size_text(STARTUP_MAXWS_LEAST, STARTUP_MAXWS_LEAST, u"MAXWS", v);
        startup_ws_baseaddr = config_size_kb(0, 0, u"APL_WS_BASEADDR");
    }
    startup_maxws_shown = startup_maxws;
    ide_options_init(1);  // Threads\Flags and the IDE options
}

// ---- Texts ----

// Units of size_text: sizes up to and including up_to are shown in that unit.
struct SizeUnit {
    uint64_t up_to;
    uint64_t unit;
    const char *name;
};
static const SizeUnit SizeUnitTable[] = {
    {(uint64_t)1 << 20, (uint64_t)1 << 10, "KB"},
    {(uint64_t)10 << 30, (uint64_t)1 << 20, "MB"},
    {UINT64_MAX, (uint64_t)1 << 30, "GB"},
};

size_t size_text(char16_t *out, uint64_t bytes) {
    const SizeUnit *u = SizeUnitTable;
    while (bytes > u->up_to) u++;
    char text[SIZE_TEXT_MAX];
    snprintf(text, sizeof text, "%llu %s", (unsigned long long)(bytes / u->unit), u->name);
    return str8_to_16_copy(out, (const uint8_t *)text);
}

static const char *const ScaledUnitTable[] = {"b", "Kb", "Mb", "Gb", "Tb", "Pb", "Eb", "Zb", "Yb"};

size_t size_text_scaled(uint64_t bytes, char16_t *buffer, size_t capacity, bool with_bytes) {
    if (capacity == 0) return 0;
    char text[64];
    if (bytes == UINT64_MAX) {
        snprintf(text, sizeof text, "N/A");
    } else {
        double x = (double)bytes;
        int unit = 0;
        for (; x > 1024 && unit < 8; unit++) x /= 1024;
        char number[32];
        snprintf(number, sizeof number, "%-9.4g", x);
        if (char *blank = strchr(number, ' ')) *blank = 0;
        if (with_bytes)
            snprintf(text, sizeof text, "%s%s (%llu bytes)", number, ScaledUnitTable[unit], (unsigned long long)bytes);
        else
            snprintf(text, sizeof text, "%s%s", number, ScaledUnitTable[unit]);
    }
    size_t n = 0;
    for (; text[n] && n + 1 < capacity; n++) buffer[n] = (char16_t)text[n];
    buffer[n] = 0;
    return n;
}

// Formats the field (length characters) with the first table that knows it; answers the
// characters written, 0 when no table formats it.
static size_t text_format_field(const char16_t *field, size_t length, char16_t *out, size_t room,
                                const TextFieldTable *table) {
    for (; table; table = table->next) {
        size_t n = 0;
        bool done = false;
        for (const TextField *f = table->fields; f && f->name && !done; f++) {
            if (chars16_str16_casecmp(field, f->name, length) != 0) continue;
            n = table->format(out, room, f->arg);
            done = true;
        }
        if (!done && table->fallback) {
            n = table->fallback(out, room, field, length);
            done = true;
        }
        if (done) return n < room ? n : room;
    }
    return 0;
}

size_t text_expand_fields(const char16_t *tmpl, char16_t *out, size_t capacity,
                          const TextFieldTable *tables) {
    if (capacity == 0) return 0;
    size_t room = capacity - 1, n = 0;
    const char16_t *p = tmpl;
    while (*p && n < room) {
        const char16_t *close = *p == u'{' && p[1] != u'{' ? str16_chr(p + 1, u'}') : nullptr;
        if (close) {
            n += text_format_field(p + 1, (size_t)(close - p - 1), out + n, room - n, tables);
            p = close + 1;
            continue;
        }
        // "{{" is no field: both braces are copied, and the second starts none either.
        size_t plain = *p == u'{' && p[1] == u'{' ? 2 : 1;
        for (; plain && *p && n < room; plain--) out[n++] = *p++;
    }
    out[n] = 0;
    return n;
}

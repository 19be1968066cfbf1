// Terminal set-up, console selection and the block dump.
#include "names/external/term.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "config.h"
#include "err.h"
#include "host/system/console.h"
#include "host/system/terminal.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"

// The built-in description: ANSI/ECMA-48 sequences written to the terminal (host/terminal.h).
// Cursor addressing ("C") and the scroll region ("J") take their two numbers from the
// position that term_set_cursor and term_scroll_region recorded.
static int32_t term_cursor_copy[2];

static void term_write_numbers(const char *format) {
    char text[40];
    int n = snprintf(text, sizeof text, format, term_cursor_copy[0] + 1, term_cursor_copy[1] + 1);
    terminal_write(text, (size_t)n);
}

static void term_ce() { terminal_puts("\x1b[K"); }
static void term_cl() { terminal_puts("\x1b[H\x1b[2J"); }
static void term_cm() { term_write_numbers("\x1b[%d;%dH"); }
static void term_ks() { terminal_puts("\x1b[?1h\x1b="); }
static void term_sr() { terminal_puts("\x1bM"); }
static void term_ti() { terminal_puts("\x1b[?1049h"); }
static void term_vi() { terminal_puts("\x1b[?25l"); }
static void term_ve() { terminal_puts("\x1b[?12l\x1b[?25h"); }
static void term_vs() { terminal_puts("\x1b[?12h\x1b[?25h"); }
static void term_cs() {
    // A bottom row below 0 resets the region to the whole screen.
    if (term_cursor_copy[1] < 0) terminal_puts("\x1b[r");
    else term_write_numbers("\x1b[%d;%dr");
}
static void term_cd() { terminal_puts("\x1b[J"); }
static void term_nd() { terminal_puts("\x1b[C"); }
static void term_up() { terminal_puts("\x1b[A"); }
static void term_te() { terminal_puts("\x1b[?1049l"); }
static void term_ke() { terminal_puts("\x1b[?1l\x1b>"); }
static void term_vb() { terminal_puts("\a"); }

const TermCap TermDescriptionTable[TERM_DESCRIPTION_ROWS] = {
    {"ce", "A", term_ce}, {"cl", "B", term_cl}, {"cm", "C", term_cm}, {"ks", "D", term_ks},
    {"sr", "E", term_sr}, {"ti", "F", term_ti}, {"vi", "G", term_vi}, {"ve", "H", term_ve},
    {"vs", "I", term_vs}, {"cs", "J", term_cs}, {"cd", "K", term_cd}, {"nd", "L", term_nd},
    {"up", "M", term_up}, {"te", "N", term_te}, {"ke", "O", term_ke}, {"vb", "P", term_vb},
};

TermActive TermActiveTable[TERM_ACTIVE] = {
    {"ce", nullptr}, {"cl", nullptr}, {"cm", nullptr}, {"ks", nullptr},
    {"sr", nullptr}, {"ti", nullptr}, {"vi", nullptr}, {"ve", nullptr},
    {"vs", nullptr}, {"cs", nullptr}, {"te", nullptr},
};

TermGeometry term_geometry;
int term_status;
int32_t term_cursor_mode = -1;
int32_t term_cursor_row = -1, term_cursor_col = -1;
int term_has_sr, term_has_cs;
static const TermCap *term_description = TermDescriptionTable;

int console_fd = -1;
char console_device[32];
int console_force_tty[3];
int console_mode_unavailable;

// ---- Capabilities ----

int term_caps_fill(const TermCap *description, int rows) {
    term_description = description;
    for (int i = TERM_ACTIVE - 1; i >= 0; i--) {
        TermActiveTable[i].value = nullptr;
        for (int r = 0; r < rows; r++)
            if (strcmp(description[r].name, TermActiveTable[i].name) == 0)
                TermActiveTable[i].value = description[r].value;
    }
    term_has_sr = TermActiveTable[TA_SR].value != nullptr;
    term_has_cs = TermActiveTable[TA_CS].value != nullptr;
    for (int i : {TA_CE, TA_CL, TA_CM})
        if (!TermActiveTable[i].value) return -1;
    return 0;
}

void term_send(const char *value) {
    if (!value || !*value) return;
    int row = value[0] - 'A';
    if (row >= 0 && row < TERM_DESCRIPTION_ROWS && term_description[row].send)
        term_description[row].send();
}

static void term_send_active(int i) { term_send(TermActiveTable[i].value); }

// A geometry setting within [least, 1023], else its default.
static int32_t term_dimension(const char16_t *name, int32_t dflt, int32_t least) {
    return config_int_bounded(name, dflt, least, 1023);
}

int term_init() {
    if (term_status) return term_status;
    if (!config_get_narrow("TERM")) return term_status = -1;
    TermGeometry &g = term_geometry;
    g.session_rows = term_dimension(u"session_rows", 16, 2);
    g.session_cols = term_dimension(u"session_cols", 79, 32);
    g.sm_rows = term_dimension(u"sm_rows", 25, 2);
    g.sm_cols = term_dimension(u"sm_cols", 79, 32);
    g.session_rows1 = g.session_rows - 1;
    g.session_cols1 = g.session_cols - 1;
    g.sm_rows1 = g.sm_rows - 1;
    g.sm_cols1 = g.sm_cols - 1;
    // The console is drawn on when it is a terminal of a family that speaks ANSI.
    if (console_fd < 0 || !term_family_known(config_get_narrow("TERM")) || terminal_open(console_fd) != 0)
        return term_status = -1;
    term_caps_fill(TermDescriptionTable, TERM_DESCRIPTION_ROWS);
    terminal_key_stream = console_fd;
    return term_status = 1;
}

bool term_family_known(const char *name) {
    if (!name) return false;
    for (const char *prefix : {"xterm", "screen", "tmux"})
        if (strncmp(name, prefix, strlen(prefix)) == 0) return true;
    for (const char *exact : {"vt100", "vt220", "linux", "ansi"})
        if (strcmp(name, exact) == 0) return true;
    return false;
}

void term_scroll_region(int32_t top, int32_t bottom) {
    term_cursor_copy[0] = top;
    term_cursor_copy[1] = bottom;
    term_send_active(TA_CS);
    // Setting the region homes the cursor.
    term_cursor_row = term_cursor_col = -1;
}

int term_set_cursor(int32_t row, int32_t col) {
    if (row == term_cursor_row && col == term_cursor_col) return 0;
    term_cursor_row = row;
    term_cursor_col = col;
    const char *cm = TermActiveTable[TA_CM].value;
    if (cm && (cm[0] == 'C' || cm[0] == 'J')) {
        term_cursor_copy[0] = row;
        term_cursor_copy[1] = col;
    }
    term_send(cm);
    return 1;
}

int32_t term_set_cursor_mode(int32_t mode) {
    int32_t previous = term_cursor_mode;
    if (mode == previous) return previous;
    term_cursor_mode = mode;
    if (mode == -1 || mode == 1) term_send_active(TA_VE);
    else if (mode == 2) term_send_active(TA_VS);
    else if (mode == 0 && TermActiveTable[TA_VI].value) term_send_active(TA_VI);
    else if (mode == 0) term_set_cursor(term_geometry.session_rows1, 0);
    return previous;
}

void term_reset() {
    if (term_status != 0 && console_fd == 0) term_send_active(TA_TE);
    terminal_full_screen_leave();
}

void term_forget() {
    term_status = 0;
    term_cursor_mode = -1;
    term_cursor_row = term_cursor_col = -1;
    term_description = TermDescriptionTable;
    for (TermActive &a : TermActiveTable) a.value = nullptr;
    terminal_close();
    terminal_key_stream = -1;
}

// ---- The console ----

// Whether fd is a character device or of a type that cannot be told.
static bool console_char_or_unknown(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    return S_ISCHR(st.st_mode) ||
           !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) ||
             S_ISSOCK(st.st_mode) || S_ISLNK(st.st_mode) || S_ISBLK(st.st_mode));
}

static bool console_flagged_or_tty(int fd) { return console_force_tty[fd] || isatty(fd); }

void console_select() {
    console_fd = -1;
    console_device[0] = 0;
    for (int fd : {0, 2, 1}) {
        if (!console_flagged_or_tty(fd) && !console_char_or_unknown(fd)) continue;
        console_fd = fd;
        break;
    }
    if (console_fd < 0) return;
    if (console_char_or_unknown(console_fd) && console_flagged_or_tty(console_fd))
        strcpy(console_device, "/dev/console");
    console_mode_unavailable = console_mode_save(console_fd) != 0;
}

int console_is_tty(int fd) {
    return fd >= 0 && fd < 3 && console_char_or_unknown(fd) && console_flagged_or_tty(fd) &&
           strcmp(console_device, "/dev/console") == 0;
}

// ---- The block dump ----

const int HEX_OPTION_DESCEND = 1, HEX_OPTION_RECORDS = 4;

// A walk over the blocks of a value, pre-order, on a stack of its own.
struct HexWalk {
    Word **stack;
    size_t depth, capacity;
    int options;
};

static void hex_push(HexWalk *w, Word *block) {
    if (w->depth == w->capacity) {
        size_t grown = w->capacity ? 2 * w->capacity : 64;
        Word **s = (Word **)realloc(w->stack, grown * sizeof *s);
        if (!s) {
            free(w->stack);
            w->stack = nullptr;
            err_raise(EN_WS_FULL, 0, 0, "hex_pocket", 60);
        }
        w->stack = s;
        w->capacity = grown;
    }
    w->stack[w->depth++] = block;
}

static void hex_child(Word *slot, void *ctx) {
    if (*slot >= SMALL_CODE_LIMIT) hex_push((HexWalk *)ctx, ws_ptr(*slot));
}

// Visits each block of the value in slot: fn(block, i, data) with its order number; answers
// the number visited. Children are pushed in reverse, so they come off in their own order.
template <class Fn> static Word hex_walk(Word root, int options, Fn fn) {
    if (root < SMALL_CODE_LIMIT) {
        fn(nullptr, 0);
        return 1;
    }
    HexWalk w = {nullptr, 0, 0, options};
    hex_push(&w, ws_ptr(root));
    Word visited = 0;
    while (w.depth) {
        Word *b = w.stack[--w.depth];
        int kind = ws_kind(b);
        if (kind == BK_RECORD && (options & HEX_OPTION_RECORDS)) {
            free(w.stack);
            err_raise(EN_NONCE, 0, 0, "hex_pocket", 44);
        }
        fn(b, visited++);
        if (!((kind == BK_FNBODY || kind == BK_NESTED) && (options & HEX_OPTION_DESCEND))) continue;
        size_t from = w.depth;
        ws_block_slots(b, hex_child, &w);
        for (size_t i = from, j = w.depth; i + 1 < j; i++, j--) {
            Word *t = w.stack[i];
            w.stack[i] = w.stack[j - 1];
            w.stack[j - 1] = t;
        }
    }
    free(w.stack);
    return visited;
}

static const char HEX_DIGITS[] = "0123456789abcdef";

void block_hex_dump() {
    int options = 0;
    if (Larg()) {
        Word *l = ws_ptr(Larg());
        if (ws_array_count(l) != 1) err_raise(EN_LENGTH, 0, 0, "hex_pocket", 164);
        int32_t v = pk_item_as_int(l, 0, -1);
        if (v < 0) err_raise(EN_DOMAIN, 0, 0, "hex_pocket", 166);
        if (v > 7) err_raise(EN_DOMAIN, 0, 0, "hex_pocket", 169);
        options = v;
    }
    // Every text is allocated before any is written: allocating may move the blocks, which
    // the later walks then find where they went. The sizes wait in a vector of their own.
    Word n = hex_walk(Rarg(), options, [](Word *, Word) {});
    LocalRoot sizes, result;
    roots_link(&sizes, ws_word(ws_alloc_array(ET_INT64, 1, n)));
    hex_walk(Rarg(), options, [&](Word *b, Word at) {
        ws_array_data(ws_ptr(sizes.value))[at] = b ? ws_block_words(b) : 0;
    });
    roots_link(&result, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (Word i = 0; i < n; i++) {
        Word words = ws_array_data(ws_ptr(sizes.value))[i];
        Word *text = ws_alloc_array(ET_CHAR8, 1, words ? 17 * words - 1 : 0);
        ws_array_data(ws_ptr(result.value))[i] = ws_word(text);
    }
    Word *items = ws_array_data(ws_ptr(result.value));
    hex_walk(Rarg(), options, [&](Word *b, Word at) {
        if (!b) return;
        char *out = (char *)ws_array_data(ws_ptr(items[at]));
        for (Word w = 0; w < ws_block_words(b); w++) {
            if (w) *out++ = ' ';
            uint64_t v = (uint64_t)b[w];
            for (int d = 15; d >= 0; d--) *out++ = HEX_DIGITS[(v >> (4 * d)) & 15];
        }
    });
    slot_release(&Rslt());
    Rslt() = result.value;
    roots_unlink(&result);
    slot_release(&sizes.value);
    roots_unlink(&sizes);
}

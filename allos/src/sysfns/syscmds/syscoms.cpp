// System commands: the command table, the dispatch, the name listings and )ERASE.
//
// The row number of a command is its identity (the start-up load dispatches the LOAD row). The
// seven commands the session owns (CMD, CS, DROP, ED, LIB, NS, SH) run the session's handler.
// The runner also checks the permitted commands and runs commands given as text.
#include <cstring>

#include "char_macros.h"
#include "decimal/localtrap.h"
#include "err.h"
#include "gui/glue.h"
#include "display/channel.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/fsup.h"
#include "names/external/host.h"
#include "names/ns.h"
#include "names/silist.h"
#include "names/symtab.h"
#include "remote/session.h"
#include "session/input.h"
#include "sysfns/nameclass.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/syscmds/syscoms_internal.h"
#include "sysfns/sysvar.h"
#include "sysfns/syscmds/wscmds.h"
#include "wsimage/copy.h"

// ---- The table ----

// "Incorrect command" goes where error reports go (standard error on the console).
static void incorrect_command() {
    for (const char *c = "Incorrect command"; *c; c++) channel_put_error_char((unsigned char)*c);
    channel_put_error_char(13);
}

static void session_owned(char32_t *, long) {}

static void cmd_copy(char32_t *text, long n) { syscmd_copy(text, n); }
static void cmd_pcopy(char32_t *text, long n) { syscmd_pcopy(text, n); }

const SysCmdNameRow SysCmdNameTable[SYSCMD_ROWS] = {
    {u"CLEAR", nullptr},    {u"CMD", syscmd_cmd}, {u"CONTINUE", nullptr},
    {u"COPY", nullptr},     {u"CS", syscmd_cs},  {u"DROP", syscmd_drop},
    {u"ED", syscmd_ed}, {u"ERASE", nullptr},     {u"EVENTS", nullptr},
    {u"FNS", nullptr},      {u"LIB", syscmd_lib}, {u"LOAD", nullptr},
    {u"METHODS", nullptr},  {u"NS", syscmd_ns},  {u"OBS", nullptr},
    {u"OBJECTS", nullptr},  {u"OFF", nullptr},           {u"OPS", nullptr},
    {u"PCOPY", nullptr},    {u"PROPS", nullptr},         {u"RESET", nullptr},
    {u"SAVE", nullptr},     {u"SH", syscmd_cmd},  {u"SI", nullptr},
    {u"SINL", nullptr},     {u"HOLDS", nullptr},         {u"TID", nullptr},
    {u"VARS", nullptr},     {u"WSID", nullptr},          {u"XLOAD", nullptr},
    {u"CLASSES", nullptr},  {u"SIC", nullptr},
};

const SysCmdHandler SysCmdHandlerTable[SYSCMD_ROWS] = {
    syscmd_clear,   session_owned, syscmd_continue, cmd_copy,       session_owned,
    session_owned,  session_owned, syscmd_erase,    syscmd_events,  syscmd_fns,
    session_owned,  syscmd_load,   syscmd_methods,  session_owned,  syscmd_objects,
    syscmd_objects, syscmd_off,    syscmd_ops,      cmd_pcopy,      syscmd_props,
    syscmd_reset,   syscmd_save,   session_owned,   syscmd_si,      syscmd_sinl,
    syscmd_holds,   syscmd_tid,    syscmd_vars,     syscmd_wsid,    syscmd_xload,
    syscmd_classes, syscmd_reset,
};

int syscmd_index(const char32_t *word, long n) {
    for (int row = SYSCMD_ROWS - 1; row >= 0; row--) {
        const char16_t *name = SysCmdNameTable[row].name;
        long k = 0;
        while (k < n && name[k] && cm_fold(word[k]) == name[k]) k++;
        if (k == n && !name[k]) return row;
    }
    return -1;
}

char32_t syscmd_line[SYSCMD_LINE_CELLS];
int64_t syscmd_line_column, syscmd_line_length;

void syscmd_line_reset() {
    for (char32_t &c : syscmd_line) c = U' ';
    syscmd_line[SYSCMD_LINE_MAX] = U'\u2337';
    syscmd_line_column = syscmd_line_length = 0;
}
[[maybe_unused]] static const bool syscmd_line_ready = (syscmd_line_reset(), true);

int syscmd_dispatch(uint32_t row, uint32_t position) {
    if (row >= (uint32_t)SYSCMD_ROWS || syscmd_line_length < 0 || syscmd_line_length > SYSCMD_LINE_MAX ||
        position > (uint64_t)syscmd_line_length)
        return 0;
    line_pending = false;
    Word block = root_slot(RT_WSVARS);
    if (Word *wsid = sysvar_cell_in(SVN_WSID, block)) fsup_resolve(wsid, 0, 1);
    syscmd_line[syscmd_line_length] = 0;
    SysCmdHandlerTable[row](syscmd_line + position, (long)(syscmd_line_length - position));
    listing_finish();
    syscmd_line_reset();
    return 1;
}

void syscmd_run_line(const char32_t *line, long n) {
    long i = 0;
    while (i < n && line[i] == U' ') i++;
    long start = ++i;
    while (i < n && line[i] != U' ') i++;
    int row = syscmd_index(line + start, i - start);
    if (row < 0 || !syscmd_permitted(row)) {
        incorrect_command();
        return;
    }
    // The handlers get the line in syscmd_line (writable, NUL-terminated), the rest after the
    // command word as their text. No file or name holds a NUL: read as a blank it split one name
    // into two (")COPY ab<NUL>cd x" copied cd and x from ab) or named another file (a quoted
    // ")SAVE" wrote "ab cd"), so such a line is refused whole.
    long len = n < SYSCMD_LINE_MAX ? n : SYSCMD_LINE_MAX;
    if (i > len) i = len;
    if (chars32_chr(line, 0, (size_t)len)) {
        syscmd_say("unacceptable char\n");
        return;
    }
    memcpy(syscmd_line, line, (size_t)len * sizeof(char32_t));
    syscmd_line_length = len;
    syscmd_line_column = 0;
    remote_set_prompt_type(0);  // busy with the command; the next prompt says 1 again
    if (SysCmdNameTable[row].session) {
        syscmd_line[len] = 0;
        SysCmdNameTable[row].session(syscmd_line + i, len - i);
        listing_finish();
        syscmd_line_reset();
    } else {
        syscmd_dispatch((uint32_t)row, (uint32_t)i);
    }
}

int syscmd_permitted(int row) {
    Word v = root_slot(RT_PERMITTED_COMMANDS);
    if (!ws_is_block(v)) return 1;
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_SIMPLE) return 0;
    Word n = ws_array_count(p);
    const Word *d = ws_array_data(p);
    for (Word k = 0; k < n; k++) {
        int64_t item = -1;
        switch (ws_elem_type(p)) {
            case ET_INT8: item = reinterpret_cast<const int8_t *>(d)[k]; break;
            case ET_INT16: item = reinterpret_cast<const int16_t *>(d)[k]; break;
            case ET_INT32: item = reinterpret_cast<const int32_t *>(d)[k]; break;
            default: return 0;
        }
        if (item == row) return 1;
    }
    return 0;
}

// ---- Commands given as text ----

int syscmd_run_text(const char32_t *command, const char32_t *argument, int quoted) {
    size_t c = 0, a = 0;
    while (command[c]) c++;
    if (argument)
        while (argument[a]) a++;
    if (argument && a == 0) return 1;
    if (quoted && chars32_chr(argument, U'"', a)) return 2;
    size_t quotes = quoted ? 2 : 0;
    size_t total = 6 + c + (argument ? 1 + a + quotes : 0);
    if (total >= SYSCMD_TEXT_LINE) return 2;
    static char32_t line[SYSCMD_TEXT_LINE];
    size_t k = 0;
    for (int i = 0; i < 6; i++) line[k++] = U' ';
    for (size_t i = 0; i < c; i++) line[k++] = command[i];
    if (argument) {
        line[k++] = U' ';
        if (quoted) line[k++] = U'"';
        for (size_t i = 0; i < a; i++) line[k++] = argument[i];
        if (quoted) line[k++] = U'"';
    }
    line[k] = 0;
    syscmd_text_line = line;
    LocalTrap trap;
    int en = local_trap_run(&trap, [&] {
        syscmd_run_line(line, (long)k);
        return 0;
    });
    // A command that starts the workspace afresh ()LOAD) still goes back to the main loop.
    if (en == EN_RESTART) err_raise(EN_RESTART, 0, 0, "syscoms", 0);
    // Any other error ends here: what the session had typed is kept as its input.
    if (en) session_commit_input();
    listing_finish();
    return 0;
}

int syscmd_run_with_file(const char32_t *command, const char32_t *path) {
    return syscmd_run_text(command, path, 1);
}

const char32_t *syscmd_text_line;

char32_t *syscmd_file_arg(const char32_t *text, char32_t *out) {
    return name_argument(text, out) >= 0 ? out : nullptr;
}

// ---- Name listings ----

// The first non-blank character of the argument, or 0.
static char32_t first_char(const char32_t *text) {
    while (*text == U' ') text++;
    return *text;
}

// An entry's name as one listing item, padded after to the next tab stop.
static void list_entry_name(Word *e) {
    if (sym_name_wide(e)) {
        const char16_t *s = static_cast<const char16_t *>(sym_name(e));
        listing_put_item(s, ET_CHAR16, (int64_t)str16_len(s), LPI_PAD_AFTER);
        return;
    }
    const uint8_t *s = static_cast<const uint8_t *>(sym_name(e));
    char16_t wide[256];
    int64_t n = 0;
    while (s[n] && n < 256) wide[n] = s[n], n++;
    listing_put_item(wide, ET_CHAR16, n, LPI_PAD_AFTER);
}

static char32_t entry_first_char(Word *e) {
    if (sym_name_wide(e)) return *static_cast<const char16_t *>(sym_name(e));
    return *static_cast<const uint8_t *>(sym_name(e));
}

// Lists the entries of the current table for which keep answers true. Names localised on the
// state indicator show their global meaning meanwhile (nothing in the walk can raise).
template <class Keep> static void list_names(char32_t first, Keep keep) {
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    LocalRoot exposed;
    roots_link(&exposed, si_reset_expose());
    for (Word *e = sym_next(nullptr); e; e = sym_next(e))
        if (entry_first_char(e) >= first && keep(e)) list_entry_name(e);
    si_reset_restore(&exposed.value);
    roots_unlink(&exposed);
}

void listing_names_of_class(int cls, char32_t first) {
    list_names(first, [cls](Word *e) { return sym_class(e) == cls; });
}

// Spaces (class 9), or with flags only those whose NsRecord has one of the flag bits.
static void listing_objects(char32_t first, Word flags) {
    list_names(first, [flags](Word *e) {
        if (sym_class(e) != NC_NAMESPACE) return false;
        if (!flags) return true;
        Word *s = ns_space_of(e[SYM_VALUE]);
        return s && (s[NS_FLAGS] & flags);
    });
}

void syscmd_fns(char32_t *text, long) { listing_names_of_class(NC_FUNCTION, first_char(text)); }
void syscmd_ops(char32_t *text, long) { listing_names_of_class(NC_OPERATOR, first_char(text)); }
void syscmd_vars(char32_t *text, long) { listing_names_of_class(NC_VARIABLE, first_char(text)); }
void syscmd_objects(char32_t *text, long) { listing_objects(first_char(text), 0); }
void syscmd_classes(char32_t *text, long) { listing_objects(first_char(text), NSF_CLASS); }

// The property, method and event lists of the current space's GUI object, from the first
// character given on.
static const char32_t LISTING_LAST_CHAR = 0x10FFFF;
void syscmd_props(char32_t *text, long) { syscmd_list_props(first_char(text), LISTING_LAST_CHAR); }
void syscmd_methods(char32_t *text, long) { syscmd_list_methods(first_char(text), LISTING_LAST_CHAR); }
void syscmd_events(char32_t *text, long) { syscmd_list_events(first_char(text), LISTING_LAST_CHAR); }

// ---- )ERASE ----

// "<message><name>" and a new line.
static void report_name(const char *message, const char32_t *name, long n) {
    syscmd_say(message);
    syscmd_say32(name, (size_t)n);
    syscmd_say("\n");
}

void syscmd_erase(char32_t *text, long n) {
    long i = 0;
    while (i < n) {
        while (i < n && text[i] == U' ') i++;
        long start = i;
        while (i < n && text[i] != U' ' && text[i] != U'⌷') i++;
        if (i > start) {
            Word *e = sym_resolve_path(text + start, i - start, ET_CHAR32, nullptr);
            int cls = e ? sym_class(e) : -1;
            if (cls == NC_LABEL) {
                report_name("not erased ", text + start, i - start);
            } else if (cls == NC_VARIABLE || cls == NC_FUNCTION || cls == NC_OPERATOR ||
                       cls == NC_METHOD || cls == NC_PROPERTY || cls == NC_NAMESPACE ||
                       cls == NC_NAMESPACE_MARKED || (cls == NC_UNDEFINED && e[SYM_VALUE])) {
                name_expunge(e);
            } else {
                report_name("not found ", text + start, i - start);
            }
        }
        // A "⌷" typed in the text ends the command.
        if (i < n && text[i] == U'⌷') break;
    }
}

// ---- The current space's name ----

long ns_current_name_buf(char16_t *buffer, long capacity, int drop_root) {
    if (capacity < 1) return 0;
    Word space = root_slot(RT_CURRENT_SPACE);
    size_t n = ns_name_length(space);
    char16_t small[256];
    char16_t *full = n < 256 ? small : new char16_t[n + 1];
    ns_name_write(space, full + n);
    full[n] = 0;
    const char16_t *s = full;
    size_t len = n;
    if (drop_root && len >= 1 && s[0] == u'#') {
        size_t skip = len >= 2 && s[1] == u'.' ? 2 : 1;
        s += skip;
        len -= skip;
    }
    // A name too long keeps its innermost part.
    if (len > (size_t)capacity - 1) {
        s += len - ((size_t)capacity - 1);
        len = (size_t)capacity - 1;
    }
    memcpy(buffer, s, len * sizeof(char16_t));
    buffer[len] = 0;
    if (full != small) delete[] full;
    return (long)len;
}

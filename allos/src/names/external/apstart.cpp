// Starting auxiliary processors (⎕CMD and ⎕SH with a left argument) and defining the functions
// they export.
//
// Plan: the program is found along PATH, started through the task-swap layer with its
// arguments as argv (never a joined command line), and its record made only once it answered,
// so that a failed start leaves nothing half-linked. The function table is read whole into
// process memory first (every length checked: it is outside input), then each function is
// checked (one name, valid flags) and defined in turn; an error stops there with the names
// before it defined.
//
// Routines: ap_quad_start, ap_program_find (the program found along PATH, started through the
// task-swap layer), and the fixapfns checks of names and flags.
#include <cerrno>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/tokens/scan.h"
#include "display/channel.h"
#include "err.h"
#include "host/system/taskswap.h"
#include "memory/fileio.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/external/extcall.h"
#include "names/symtab.h"
#include "session/overstrike.h"

static const char APSTART_SOURCE[] = "ap";
static const char FIXAPFNS[] = "fixapfns";
const int64_t AP_NAME_MAX = 1024;       // characters of an exported name
const int64_t AP_FUNCTIONS_MAX = 4095;  // functions of one table


std::string ap_program_find(const std::string &name) {
    struct stat st;
    auto runnable = [&](const std::string &p) {
        return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string::npos) {
        if (runnable(name)) return name;
        if (errno == 0) errno = EACCES;
        raise_os_error();
    }
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "";
    size_t at = 0;
    while (!name.empty() && at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        at = end + 1;
        if (dir.empty()) continue;  // the current folder only when PATH names it
        std::string candidate = dir + "/" + name;
        if (runnable(candidate)) return candidate;
    }
    errno = ENOENT;
    raise_os_error();
}

// The text of the value in Rarg (consumed) as UTF-8: a character scalar or vector.
static std::string right_text() {
    util_right_to_str32z(0);
    const char32_t *c = reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(Rarg())));
    Word n = ws_array_count(ws_ptr(Rarg())) - 1;
    std::string s((size_t)(4 * n + 1), '\0');
    s.resize((size_t)chars_to_utf8(c, 4, n, s.data(), (Word)s.size() - 1));
    slot_release(&Rarg());
    return s;
}

// One function of the table, as the processor sent it.
struct ApExport {
    std::u32string name;
    int64_t flags;
    int64_t number;
};

static std::vector<ApExport> read_table(const ApChannel *ch) {
    std::vector<ApExport> table;
    int64_t n = ap_read_word(ch);
    bool wide = n == -1;
    if (wide) n = ap_read_word(ch);
    if (n < 0 || n > AP_FUNCTIONS_MAX) err_raise(EN_DOMAIN, 0, 0, APSTART_SOURCE, AP_LINE_WORD);
    int line = wide ? AP_LINE_NAME16 : AP_LINE_NAME8;
    for (int64_t i = 0; i < n; i++) {
        int64_t length = ap_read_word(ch);
        if (length < 0 || length > AP_NAME_MAX) err_raise(EN_DOMAIN, 0, 0, APSTART_SOURCE, line);
        ApExport e;
        if (wide) {
            std::vector<char16_t> units((size_t)length);
            int64_t bytes = 2 * length;
            if (bytes && bufio_read((int)ch->read, units.data(), bytes) != bytes)
                err_raise(EN_DOMAIN, 0, 0, APSTART_SOURCE, line);
            e.name.assign(units.begin(), units.end());
        } else {
            std::string bytes((size_t)length, '\0');
            if (length && bufio_read((int)ch->read, bytes.data(), length) != length)
                err_raise(EN_DOMAIN, 0, 0, APSTART_SOURCE, line);
            for (char b : bytes) e.name.push_back((char32_t)(uint8_t)b);
        }
        e.flags = ap_read_word(ch);
        e.number = ap_read_word(ch);
        table.push_back(e);
    }
    return table;
}

// The call flags' rules: bits 0 and 1 clear, a left argument only with a right one, optional
// only with a left one, bit 6 only with bit 5, below 128.
static bool flags_valid(int64_t f) {
    if (f < 0 || f >= 128 || (f & 3)) return false;
    if ((f & APF_LEFT) && !(f & APF_RIGHT)) return false;
    if ((f & APF_LEFT_OPTIONAL) && !(f & APF_LEFT)) return false;
    if ((f & APF_EMPTY_MORE) && !(f & APF_EMPTY_INPUT)) return false;
    return true;
}

// ap_define_functions: each export becomes a name of the current space whose value is an
// ExtFnEntry of the record in the slot.
static void define_functions(const std::vector<ApExport> &table, Word *record) {
    for (const ApExport &e : table) {
        std::u32string text = e.name;
        size_t length = canon_line(nullptr, text.c_str(), CANON_UTF32, 0);
        std::u32string name(length, U'\0');
        canon_line(name.data(), text.c_str(), CANON_UTF32, length);
        if (length == 0 || text.find(U'\0') != std::u32string::npos ||
            scan_name_length(name.data(), ET_CHAR32, (Word)length) != (Word)length)
            err_raise(EN_DOMAIN, 0, 0, FIXAPFNS, FIXAP_LINE_NAME);
        if (!flags_valid(e.flags)) err_raise(EN_DOMAIN, 0, 0, FIXAPFNS, FIXAP_LINE_FLAGS);
        LocalRoot entry;
        roots_link(&entry, ws_word(ws_alloc_words(EXT_ENTRY_WORDS)));
        Word *p = ws_ptr(entry.value);
        p[1] = 1;
        p[2] = BK_CODE | (Word)e.flags << 4 | EXT_AP_MARK;  // external kind 0
        p[EXTFN_SYMBOL] = 0;
        p[EXTFN_TARGET] = *record;
        ws_add_ref(*record);
        p[EXTFN_NUMBER] = e.number;
        Word *sym = sym_lookup(name.data(), length, ET_CHAR32, sym_insert, 0);
        slot_release(&sym[SYM_VALUE]);
        sym_set_class(sym, NC_FUNCTION);
        p = ws_ptr(entry.value);
        ws_add_ref(ws_word(sym));
        p[EXTFN_SYMBOL] = ws_word(sym);
        sym[SYM_VALUE] = entry.value;
        entry.value = 0;
        roots_unlink(&entry);
    }
}

void ap_quad_start() {
    // The right argument waits in the scratch register; the left becomes the program's name.
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = Rarg();
    Rarg() = Larg();
    Larg() = 0;
    std::string path = ap_program_find(right_text());
    std::vector<std::string> args;
    Word right = reg_ctx.regs[REG_WORK].value;
    if (ws_is_block(right) && ws_kind(ws_ptr(right)) == BK_NESTED) {
        Word n = ws_array_count(ws_ptr(right));
        for (Word i = 0; i < n; i++) {
            Word item = ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value))[i];
            ws_add_ref(item);
            Rarg() = item;
            args.push_back(right_text());
        }
    } else {
        ws_add_ref(right);
        Rarg() = right;
        args.push_back(right_text());
    }
    std::vector<char *> argv;
    argv.push_back(path.data());
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (thread_interrupt_pending() && intr_check) {
        intr_check = 0;
        err_raise(EN_INTERRUPT, 0, 0, APSTART_SOURCE, AP_LINE_INTERRUPT_START);
    }
    int64_t window = ap_start(path.c_str(), argv.data());
    ApChannel *channel = new (std::nothrow) ApChannel{window, window, window};
    ApProcess *process = channel ? new (std::nothrow) ApProcess{1, channel} : nullptr;
    if (!process) {
        delete channel;
        ap_close(window);
        err_raise(EN_LIMIT, 3, (uint64_t)ENOMEM << 32 | 1, APSTART_SOURCE, AP_LINE_NO_MEMORY);
    }
    // The record: its description (path, arguments as given), at the head of the list.
    LocalRoot record;
    roots_link(&record, ws_word(pk_vector_from_str8(path.c_str())));
    Word *d = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(d)[0] = record.value;
    ws_array_data(d)[1] = reg_ctx.regs[REG_WORK].value;
    reg_ctx.regs[REG_WORK].value = 0;
    record.value = ws_word(d);
    Word *r = ws_alloc_words(AP_RECORD_WORDS);
    r[1] = 2;  // the list's reference and this routine's
    r[2] = BK_EXTOBJ;
    r[APR_NEXT] = root_slot(RT_AP_RECORDS);
    r[APR_DESCRIPTION] = record.value;
    r[APR_PROCESS] = reinterpret_cast<Word>(process);
    record.value = ws_word(r);
    root_slot(RT_AP_RECORDS) = ws_word(r);
    std::vector<ApExport> table = read_table(channel);
    define_functions(table, &record.value);
    slot_release(&record.value);
    roots_unlink(&record);
}

// The ∇ line editor of the terminal session.
//
// Plan: del_edit opens the edit (del_explode: the function's lines become line symbols), then
// runs rounds (del_command) until a closing ∇ asks for the fix (del_fix). A round reads one
// line with the current line's prompt pre-typed in term_line (written at a terminal, only
// pre-typed in script mode, which writes no prompts), parses the bracket commands at its start
// (the pre-typed prompt is the first of them, so a plain line stays at the current number),
// carries out the last one, and stores the text that remains as the current line. Texts live
// in C++ strings between allocations; only the line symbols' values are in the heap.
//
// Recovery: a dropped command, a refused line and a refused definition simply end their round.
// An interrupt comes through the editor's error hook (the reader raises INPUT INTERRUPT, the
// editor's own output checks the interrupt flag): the hook jumps to the round's recovery
// point, and the next round prompts again at the same line number. Every other error abandons
// the edit through the same hook. No signal handler of the editor's own: the interrupt flag is
// polled at its reads and writes.
#include "session/deledit.h"

#include <cstring>
#include <vector>

#include "cmdline.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/tokens/scan.h"
#include "core/tokens/tokens.h"
#include "display/channel.h"
#include "display/detok.h"
#include "display/display.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/functions/fnrepr.h"
#include "names/functions/locals.h"
#include "names/symtab.h"
#include "remote/session.h"
#include "session.h"
#include "session/console.h"
#include "sysfns/sysvar.h"

static const char DEL_IOFUN[] = "iofun";
const int DEL_REFUSAL_EXIT_LINE = 964;        // a refusal when input can no longer correct it
const int DEL_SYSERR_REENTERED = 71;  // the editor's registers are in use
const int DEL_WIDTH_MAX = 255;
const int DEL_PP = 34;
const int DEL_COUNT_MAX = 255;
const int DEL_OPEN_GAP_MAX = 9;       // a digit opens at most 9 blanks

enum DelState { DEL_INACTIVE = 0, DEL_EDITING = 1, DEL_CLOSING = 2 };
static int del_state;
static char del_current[DEL_NUMBER_CHARS + 1];
static int64_t del_width;
static int32_t del_saved_pw, del_saved_pp;
static bool del_showing;        // a stored line is being written: an interrupt writes "..."
static std::u32string del_recall;
static ErrHook del_saved_hook;
static RecoveryPoint *del_point;
static LocalRoot *del_caller_line, *del_caller_names;
bool del_take_now;
bool del_pretyped;

// ---- Line numbers ----

static const char DEL_ZERO[] = "0000.0000";

static bool del_is_zero(const char *number) { return strcmp(number, DEL_ZERO) == 0; }

// The number as the prompt shows it: 12, 1.5, .5, 0.
static std::string del_number_text(const char *number) {
    std::string whole(number, 4), part(number + 5, 4);
    while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
    while (!part.empty() && part.back() == '0') part.pop_back();
    if (part.empty()) return whole;
    if (whole == "0") whole.clear();
    return whole + "." + part;
}

int del_prompt_text(const char *number, char32_t out[12]) {
    std::string n = "[" + del_number_text(number) + "]";
    int width = n.size() <= 5 ? 5 : 12;
    for (int k = 0; k < width; k++) out[k] = k < (int)n.size() ? (char32_t)n[k] : U' ';
    return width;
}

// The digit position of one step of the number: that of its last non-zero decimal, else the
// units.
static int del_step_position(const char *number) {
    for (int k = 8; k >= 5; k--)
        if (number[k] != '0') return k;
    return 3;
}

// Adds one unit at the digit position, carrying leftwards over the point; 9999 stays.
static void del_add_unit(char *number, int at) {
    char saved[DEL_NUMBER_CHARS + 1];
    memcpy(saved, number, sizeof saved);
    for (int k = at; k >= 0; k--) {
        if (number[k] == '.') continue;
        if (number[k] != '9') {
            number[k]++;
            return;
        }
        number[k] = '0';
    }
    memcpy(number, saved, sizeof saved);
}

void del_advance(char *number) { del_add_unit(number, del_step_position(number)); }

// ---- Line symbols ----

// The symbol of a line number in the current space (made when make is set), uncounted.
static Word *del_line_symbol(const char *number, bool make) {
    return sym_lookup(number, DEL_NUMBER_CHARS, ET_CHAR8, make ? sym_insert : sym_probe, 0);
}

// Whether an entry is a line symbol with a value; its number into number.
static bool del_line_entry(Word *e, char *number) {
    if (!e[SYM_VALUE]) return false;
    bool wide = sym_name_wide(e);
    const void *name = sym_name(e);
    for (int k = 0; k <= DEL_NUMBER_CHARS; k++) {
        char32_t c = wide ? static_cast<const char16_t *>(name)[k] : static_cast<const uint8_t *>(name)[k];
        if (k == DEL_NUMBER_CHARS) return c == 0;
        if (c == 0 || c > 0x7F || (k == 0 && (c < U'0' || c > U'9'))) return false;
        number[k] = (char)c;
    }
    return false;
}

struct DelLine {
    char number[DEL_NUMBER_CHARS + 1];
    std::u32string text;
};

// A character vector's text, whatever width the workspace keeps it in (compaction may narrow
// a stored line).
static std::u32string del_chars(Word v) {
    Word *a = ws_ptr(v);
    Word n = ws_array_count(a);
    std::u32string text((size_t)n + 1, U'\0');
    pk_chars_to_str32(a, text.data(), n);
    text.resize((size_t)n);
    return text;
}

// Every line, in number order.
static std::vector<DelLine> del_lines() {
    std::vector<DelLine> lines;
    DelLine l;
    l.number[DEL_NUMBER_CHARS] = 0;
    for (Word *e = sym_next(nullptr); e; e = sym_next(e))
        if (del_line_entry(e, l.number)) {
            l.text = del_chars(e[SYM_VALUE]);
            lines.push_back(l);
        }
    return lines;
}

// The text of a line, or false when it has none.
static bool del_line_text(const char *number, std::u32string *text) {
    Word *e = del_line_symbol(number, false);
    if (!e || !e[SYM_VALUE]) return false;
    *text = del_chars(e[SYM_VALUE]);
    return true;
}

// Stores a line's text as the value of its symbol.
static void del_line_store(const char *number, const std::u32string &text) {
    LocalRoot v;
    roots_link(&v, ws_word(pk_vector_from_str32n(text.data(), text.size())));
    Word *e = del_line_symbol(number, true);
    slot_release(&e[SYM_VALUE]);
    e[SYM_VALUE] = v.value;
    v.value = 0;
    sym_set_class(e, NC_VARIABLE);
    roots_unlink(&v);
}

static void del_line_erase(Word *e) {
    slot_release(&e[SYM_VALUE]);
    sym_set_class(e, NC_UNDEFINED);
}

static void del_erase_all() {
    char number[DEL_NUMBER_CHARS + 1] = {};
    for (Word *e = sym_next(nullptr); e; e = sym_next(e))
        if (del_line_entry(e, number)) del_line_erase(e);
}

// The number after the last line ("0000.0000" when there is none).
static void del_after_last(char *number) {
    std::vector<DelLine> lines = del_lines();
    if (lines.empty()) {
        memcpy(number, DEL_ZERO, sizeof DEL_ZERO);
        return;
    }
    memcpy(number, lines.back().number, DEL_NUMBER_CHARS + 1);
    del_advance(number);
}

// ---- Writing ----

// Pre-types text at the cursor of term_line: written (and so mirrored) at a terminal, only
// stored in script mode.
static void del_pretype(const char32_t *text, size_t n) {
    if (!script_mode) return tty_echo_chars(text, (int64_t)n);
    for (size_t k = 0; k < n && term_line.cursor < TERM_LINE_MAX; k++) term_line.text[term_line.cursor++] = text[k];
    if (term_line.cursor > term_line.length) term_line.length = term_line.cursor;
}

static void del_pretype_prompt() {
    char32_t prompt[12];
    del_pretype(prompt, (size_t)del_prompt_text(del_current, prompt));
}

// Moves the caret back n places over pre-typed text.
static void del_caret_back(int64_t n) {
    for (int64_t k = 0; k < n; k++) {
        if (script_mode) {
            if (term_line.cursor > 0) term_line.cursor--;
        } else {
            tty_echo_char(8);
        }
    }
}

// An interrupt: "..." when a line was being shown, else the input goes; back to the round's
// recovery point. from_reader: the reader has ended its line already.
[[noreturn]] static void del_interrupted(bool from_reader) {
    static const char32_t DOTS[] = U"...";
    signals_reset();
    if (del_showing) {
        tty_echo_chars(DOTS, 3);
        tty_echo_char(13);
    } else if (!from_reader) {
        tty_echo_char(13);
    }
    del_showing = false;
    del_pretyped = del_take_now = false;
    term_line_reset();
    err_jump(del_point, 1);
}

static void del_put(char32_t c) {
    if (intr_weak) del_interrupted(false);
    tty_echo_char(c);
}

// Writes a stored line, its prompt field first: one longer than the width limit folds at the
// limit, each continuation indented six blanks.
static void del_show_line(const std::u32string &text) {
    del_showing = true;
    size_t field = text.find(U']');
    field = field != std::u32string::npos && field < 5 ? 5 : 12;
    int64_t column = 0;
    for (size_t k = 0; k < text.size(); k++) {
        if ((int64_t)text.size() > del_width && column >= del_width && k >= field) {
            del_put(13);
            for (column = 0; column < 6; column++) del_put(U' ');
        }
        del_put(text[k]);
        column++;
    }
    del_put(13);
    del_showing = false;
}

// ---- Reading ----

// Reads one line into a string: with the prompt pre-typed unless text is pre-typed already;
// the pre-typed text itself when it is to be taken at once.
static std::u32string del_read_line() {
    if (del_take_now) {
        del_take_now = del_pretyped = false;
        std::u32string line(term_line.text, (size_t)term_line.length);
        term_line_reset();
        return line;
    }
    if (!del_pretyped) {
        term_line_reset();
        del_pretype_prompt();
    }
    del_pretyped = false;
    session_flush();  // the prompt stands on the terminal before the wait
    remote_set_prompt_type(3);
    int r;
    while ((r = read_input_line(0)) == READ_AGAIN) {
    }
    if (r == READ_END) input_eof();
    std::u32string line = del_chars(Rarg());
    slot_release(&Rarg());
    return line;
}

// ---- The line edit ----

// Blanks that an edit character opens before the character above it: a digit its value, a
// letter 5 × its place in the alphabet.
static int del_gap_of(char32_t d) {
    if (d >= U'1' && d <= U'0' + DEL_OPEN_GAP_MAX) return (int)(d - U'0');
    if (d >= U'A' && d <= U'Z') return 5 * (int)(d - U'A' + 1);
    return 0;
}

void del_line_edit(const std::u32string &first, int64_t column, int64_t width) {
    std::u32string old = first;
    for (;;) {
        term_line_reset();
        std::u32string blanks((size_t)(column - 1), U' ');
        del_pretype(blanks.data(), blanks.size());
        del_pretyped = true;
        // The edit line as read holds the blanks in front: its columns are the old line's.
        std::u32string edit = del_read_line();
        std::u32string out;
        std::vector<bool> opened;  // the places of out that are opened blanks
        int64_t gap = -1, insert_at = -1;
        char32_t end = 0;
        size_t k = 0;
        for (; k < edit.size(); k++) {
            char32_t d = edit[k];
            if (d == U',' || d == U'.') {
                end = d;
                break;
            }
            if (k >= old.size() || d == U'/') continue;
            if (int n = del_gap_of(d)) {
                if (gap < 0) gap = (int64_t)out.size();
                opened.resize(out.size(), false);
                opened.resize(out.size() + (size_t)n, true);
                out.append((size_t)n, U' ');
            }
            out += old[k];
        }
        if (end) {
            insert_at = (int64_t)out.size();
            out += edit.substr(k + 1);
        }
        if (k < old.size()) out += old.substr(k);
        int64_t limit = end == U'.' && gap < 0 ? DEL_WIDTH_MAX : width;
        if ((int64_t)out.size() > limit) {
            term_line_reset();
            return;
        }
        if (end == U',') {
            // Shown, then edited again from the insertion point.
            tty_echo_chars(out.data(), (int64_t)out.size());
            tty_echo_char(13);
            old = out;
            column = insert_at + 1;
            continue;
        }
        term_line_reset();
        if (end == U'.' && gap < 0) {
            memcpy(term_line.text, out.data(), out.size() * sizeof(char32_t));
            term_line.length = term_line.cursor = (int64_t)out.size();
            del_pretyped = del_take_now = true;
            return;
        }
        int64_t from = term_line.cursor;
        del_pretype(out.data(), out.size());
        for (size_t i = 0; i < opened.size() && from + (int64_t)i < TERM_LINE_MAX; i++)
            term_line.opened[from + (int64_t)i] = opened[i];
        del_caret_back(gap >= 0 ? (int64_t)out.size() - gap : 0);
        del_pretyped = true;
        return;
    }
}

// ---- Commands ----

struct DelCommand {
    bool all, remove, show, number_given, count_given;
    int count;
    char number[DEL_NUMBER_CHARS + 1];
};

static void del_skip_blanks(const std::u32string &s, size_t *at) {
    while (*at < s.size() && s[*at] == U' ') (*at)++;
}

static bool del_digit(const std::u32string &s, size_t at) {
    return at < s.size() && s[at] >= U'0' && s[at] <= U'9';
}

// A line number at *at: at most 4 significant integer digits and, after trailing zeros go, 4
// decimals. False when there is none or it is too long.
static bool del_parse_number(const std::u32string &s, size_t *at, char *number) {
    std::string whole, part;
    size_t k = *at;
    while (del_digit(s, k)) whole += (char)s[k++];
    bool point = k < s.size() && s[k] == U'.';
    if (point)
        for (k++; del_digit(s, k);) part += (char)s[k++];
    if (whole.empty() && part.empty()) return false;
    while (!whole.empty() && whole[0] == '0') whole.erase(0, 1);
    while (!part.empty() && part.back() == '0') part.pop_back();
    if (whole.size() > 4 || part.size() > 4) return false;
    snprintf(number, DEL_NUMBER_CHARS + 1, "%4s.%-4s", whole.c_str(), part.c_str());
    for (int j = 0; j < DEL_NUMBER_CHARS; j++)
        if (number[j] == ' ') number[j] = '0';
    *at = k;
    return true;
}

// One command from the "[" at *at to its "]"; false when it breaks the rules.
static bool del_parse_one(const std::u32string &s, size_t *at, DelCommand *c) {
    *c = DelCommand{};
    size_t k = *at + 1;
    del_skip_blanks(s, &k);
    if (k < s.size() && (s[k] == U'∆' || s[k] == U'⎕')) {
        (s[k] == U'∆' ? c->remove : c->all) = true;
        k++;
        del_skip_blanks(s, &k);
    }
    c->number_given = del_parse_number(s, &k, c->number);
    if (!c->number_given && !c->all) return false;
    del_skip_blanks(s, &k);
    if (c->number_given && !c->all && !c->remove && k < s.size() && (s[k] == U'∆' || s[k] == U'⎕')) {
        (s[k] == U'∆' ? c->remove : c->show) = true;
        k++;
        del_skip_blanks(s, &k);
        if (del_digit(s, k)) {
            int count = 0;
            while (del_digit(s, k)) {
                count = count * 10 + (int)(s[k++] - U'0');
                if (count > DEL_COUNT_MAX) return false;
            }
            c->count = count;
            c->count_given = true;
            del_skip_blanks(s, &k);
        }
    }
    if (k >= s.size() || s[k] != U']') return false;
    *at = k + 1;
    return true;
}

// The commands at the start of the line: the last one counts. False when one is dropped;
// *rest: where the text after them begins.
static bool del_parse_commands(const std::u32string &s, DelCommand *last, bool *any, size_t *rest) {
    size_t at = 0;
    *any = false;
    for (;;) {
        size_t k = at;
        del_skip_blanks(s, &k);
        if (k >= s.size() || s[k] != U'[') break;
        if (!del_parse_one(s, &k, last)) return false;
        *any = true;
        at = k;
    }
    *rest = at;
    return true;
}

// [⎕] and [⎕n]: every line from n (the header when no number is given) to the last.
static void del_show_from(const DelCommand &c) {
    const char *from = c.number_given ? c.number : DEL_ZERO;
    for (const DelLine &l : del_lines())
        if (strcmp(l.number, from) >= 0) del_show_line(l.text);
    del_after_last(del_current);
}

// [n∆c]: c lines from n on at the precision of n; the header stays.
static void del_remove(const DelCommand &c) {
    char number[DEL_NUMBER_CHARS + 1];
    memcpy(number, c.number, sizeof number);
    int step = del_step_position(number);
    int count = c.count_given ? c.count : 1;
    for (int k = 0; k < count && !del_is_zero(number); k++) {
        if (Word *e = del_line_symbol(number, false)) del_line_erase(e);
        del_add_unit(number, step);
    }
}

// [n⎕], [n⎕0], [n⎕m]. Answers true when the line waits pre-typed for the next read.
static bool del_show_one(const DelCommand &c) {
    std::u32string text;
    if (!del_line_text(c.number, &text)) return false;
    if (c.count_given && c.count == 0) {
        term_line_reset();
        del_pretype(text.data(), text.size());
        del_pretyped = true;
        return true;
    }
    del_show_line(text);
    if (!c.count_given || c.count > del_width || (int64_t)text.size() > del_width) return false;
    del_line_edit(text, c.count, del_width);
    return true;
}

// ---- Storing a line ----

// A refused line: the message; the line again for correction at a terminal; the end when
// input cannot correct it. A closing ∇ on the line is void: the edit stays open.
static void del_refuse(const char *message, const std::u32string &text) {
    session_write_diagnostic(message);
    del_state = DEL_EDITING;
    if (session_exiting || err_input_ended || (session_redirected && switch_quiet == 1))
        err_raise(EN_EXIT_FAILED_IO, 0, 0, DEL_IOFUN, DEL_REFUSAL_EXIT_LINE);
    if (session_redirected) return;
    term_line_reset();
    del_pretype_prompt();
    del_pretype(text.data(), text.size());
    del_pretyped = true;
}

// The line in the current-line register written back as text, through its name list.
static std::u32string del_detok_line() {
    detok_listing.line_slot = &reg_ctx.regs[REG_LINE].value;
    detok_listing.names_slot = &reg_ctx.local_names;
    detok_listing.last = tok_byte_count(ws_ptr(reg_ctx.regs[REG_LINE].value)) - 1;
    detok_listing.spans = nullptr;
    LocalRoot text;
    roots_link(&text, 0);
    outbuf_open(&text.value);
    detok_line_out(0, outbuf_reserve, nullptr, 0, 0);
    outbuf_close();
    std::u32string out = del_chars(text.value);
    slot_release(&text.value);
    roots_unlink(&text);
    return out;
}

// Tokenises text into the current-line register with a fresh name list; the scanner's result.
static int del_scan(const std::u32string &text) {
    pi_reg_set(REG_RARG, ws_word(pk_vector_from_str32n(text.data(), text.size())));
    slot_release(&reg_ctx.regs[REG_LINE].value);
    locals_release();
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    int r = scan_line(nullptr, nullptr);
    slot_release(&Rarg());
    return r;
}

static void del_scan_release() {
    slot_release(&reg_ctx.regs[REG_LINE].value);
    locals_release();
}

static void del_store_line(const std::u32string &text) {
    if (session_open_quote(text.data(), (int64_t)text.size())) return del_refuse("open quote error", text);
    int r = del_scan(text);
    if (r == SCAN_TOO_MANY_NAMES) return del_refuse("too many names", text);
    if (r != SCAN_OK) return del_refuse("defn error", text);
    int unmatched = scan_unmatched();
    bool duplicate = false;
    if (del_is_zero(del_current)) {
        FnHeaderInfo info;
        fn_header_parse(&info, ws_ptr(reg_ctx.regs[REG_LINE].value));
        if (!info.descriptor || (info.descriptor & FCW_DFN)) {
            del_scan_release();
            return del_refuse("defn error", text);
        }
        duplicate = info.descriptor & FCW_DUPLICATE;
    }
    std::u32string line = del_detok_line();
    del_scan_release();
    if (duplicate) session_write_diagnostic("warning duplicate name");
    if (unmatched & SCAN_UNMATCHED_PARENS) session_write_diagnostic("warning unmatched parentheses");
    if (unmatched & SCAN_UNMATCHED_BRACKETS) session_write_diagnostic("warning unmatched brackets");
    char32_t prompt[12];
    int width = del_prompt_text(del_current, prompt);
    del_line_store(del_current, std::u32string(prompt, (size_t)width) + line);
    del_advance(del_current);
}

// ---- One round ----

static void del_command(std::u32string line) {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    DelCommand c;
    bool any;
    size_t rest;
    if (!del_parse_commands(line, &c, &any, &rest)) return;  // dropped: prompt again
    std::u32string text = line.substr(rest);
    if (text.find_first_not_of(U' ') == text.size() - 1 && text.back() == U')' && !del_recall.empty()) {
        del_show_line(del_recall);
        return del_line_edit(del_recall, 1, del_width);
    }
    if (any) {
        if (c.number_given) memcpy(del_current, c.number, sizeof del_current);
        if (c.all) {
            del_show_from(c);
        } else if (c.remove) {
            del_remove(c);
        } else if (c.show && del_show_one(c)) {
            return;  // the line waits pre-typed
        }
    }
    if (!text.empty() && text.back() == U'∇') {
        del_state = DEL_CLOSING;
        text.pop_back();
    }
    size_t first = text.find_first_not_of(U' ');
    if (first != std::u32string::npos) del_store_line(text.substr(first));
}

// ---- Closing ----

// The name-list indices that the header line in the current-line register names.
static std::vector<int> del_header_names() {
    std::vector<int> names;
    Word *line = ws_ptr(reg_ctx.regs[REG_LINE].value);
    const uint8_t *first = tok_bytes(line);
    for (const uint8_t *c = first + tok_byte_count(line) - 1; c > first; c -= tok_length_back(c)) {
        if (*c >= TOKEN_FIRST_NAME) names.push_back(*c - TOKEN_FIRST_NAME);
        else if (*c == TK_ESCAPE && c[-3] == TOKEN_ESC_NAME) names.push_back(c[-2] << 8 | c[-1]);
    }
    return names;
}

static bool del_defn_error() {
    session_write_diagnostic("defn error");
    if (session_exiting || err_input_ended || (session_redirected && switch_quiet == 1))
        err_raise(EN_EXIT_FAILED_IO, 0, 0, DEL_IOFUN, DEL_REFUSAL_EXIT_LINE);
    return false;
}

// Builds the function from the lines and binds it; false when it is refused (the editor goes
// on with its lines).
static bool del_fix() {
    std::vector<DelLine> lines = del_lines();
    Word n = (Word)lines.size();
    slot_release(&reg_ctx.scratch);
    reg_ctx.scratch = ws_word(ws_alloc_array(ET_POINTER, 1, n));
    memset(ws_array_data(ws_ptr(reg_ctx.scratch)), 0, (size_t)n * 8);
    locals_release();
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    uint8_t state[8] = {};
    static uint32_t usage[256];
    memset(usage, 0, sizeof usage);
    std::vector<int> header;
    bool label_in_header = false;
    for (Word i = 0; i < n; i++) {
        // The prompt field goes: 5 columns when its "]" lies within them, else 12.
        const std::u32string &t = lines[(size_t)i].text;
        size_t close = t.find(U']');
        size_t field = close != std::u32string::npos && close < 5 ? 5 : 12;
        std::u32string body = t.size() > field ? t.substr(field) : U"";
        pi_reg_set(REG_RARG, ws_word(pk_vector_from_str32n(body.data(), body.size())));
        int r = scan_line(state, usage);
        slot_release(&Rarg());
        if (r != SCAN_OK) {
            slot_release(&reg_ctx.scratch);
            locals_release();
            if (r == SCAN_TOO_MANY_NAMES) {
                session_write_diagnostic("too many names");
                return false;
            }
            return del_defn_error();
        }
        if (i == 0) header = del_header_names();
        int label = tok_header(ws_ptr(reg_ctx.regs[REG_LINE].value))->label;
        for (int h : header) label_in_header |= i > 0 && label >= 0 && h == label;
        ws_array_data(ws_ptr(reg_ctx.scratch))[i] = reg_take(REG_LINE);
    }
    if (label_in_header) session_write_diagnostic("warning label name present in line 0");
    Word *fn = n ? tradfn_define() : nullptr;
    slot_release(&reg_ctx.scratch);
    locals_release();
    if (!fn) return del_defn_error();
    bool duplicate_label = fn_duplicate_label_line != 0;
    // The binding of ⎕FX: a name that is neither undefined nor a function or operator answers
    // an index instead of the name, and nothing is bound.
    pi_reg_set(REG_RARG, ws_word(fn));
    aplfun_fix(nullptr, nullptr);
    slot_release(&Rarg());
    Word r = Rslt();
    bool bound = pi_kind(r) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(ws_ptr(r))].flags & ETF_CHAR);
    slot_release(&Rslt());
    if (!bound) return del_defn_error();
    if (duplicate_label) session_write_diagnostic("warning duplicate label");
    return true;
}

// ---- Opening ----

bool del_explode() {
    memcpy(del_current, DEL_ZERO, sizeof DEL_ZERO);
    Word v = Rarg();
    if (v) {
        Word *f = pi_is_block(v) ? ws_ptr(v) : nullptr;
        if (!f || ws_kind(f) != BK_FNBODY || !pi_is_block(f[FNH_BODY]) || ws_kind(ws_ptr(f[FNH_BODY])) != BK_RAW) {
            session_write_diagnostic("sorry this editor can't cope with this function");
            slot_release(&Rarg());
            return false;
        }
        fn_source_lines();
        LocalRoot lines;
        roots_link(&lines, reg_take(REG_RSLT));
        Word count = ws_array_count(ws_ptr(lines.value));
        char32_t prompt[12];
        for (Word i = 0; i < count; i++) {
            int width = del_prompt_text(del_current, prompt);
            std::u32string text = del_chars(ws_array_data(ws_ptr(lines.value))[i]);
            del_line_store(del_current, std::u32string(prompt, (size_t)width) + text);
            del_advance(del_current);
        }
        slot_release(&lines.value);
        roots_unlink(&lines);
    }
    std::u32string pending = U"[0]";
    if (Larg()) pending += del_chars(Larg());
    slot_release(&Larg());
    if (pending == U"[0]") pending.clear();
    pi_reg_set(REG_RARG, ws_word(pk_vector_from_str32n(pending.data(), pending.size())));
    return true;
}

// ---- The edit ----

static void del_set_sysvar(int n, int32_t value) {
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RARG));
    pi_reg_set(REG_RARG, ws_word(pk_int_scalar(value)));
    sysvar_make_value(n);
    pi_reg_set(REG_RARG, saved.value);
    roots_unlink(&saved);
}

// The caller's line and name list back in their registers.
static void del_restore_caller() {
    slot_release(&reg_ctx.regs[REG_LINE].value);
    locals_release();
    reg_ctx.regs[REG_LINE].value = del_caller_line->value;
    reg_ctx.local_names = del_caller_names->value;
    del_caller_line->value = del_caller_names->value = 0;
}

// Ends the edit on every road: the line symbols go, the settings come back.
static void del_close() {
    del_erase_all();
    if (del_state != DEL_INACTIVE) {
        del_set_sysvar(SVN_PW, del_saved_pw);
        del_set_sysvar(SVN_PP, del_saved_pp);
    }
    del_state = DEL_INACTIVE;
    del_showing = del_pretyped = del_take_now = false;
    del_recall.clear();
    del_restore_caller();
    err_hook = del_saved_hook;
}

// The editor's error hook: an interrupt goes back to the round's recovery point; any other
// error abandons the edit and goes on its road.
static void del_error_hook(uint32_t en) {
    if (del_point && del_state != DEL_INACTIVE && (en == EN_INTERRUPT || en == EN_INPUT_INTERRUPT))
        del_interrupted(en == EN_INPUT_INTERRUPT);
    ErrHook previous = del_saved_hook;
    del_close();
    err_hook = nullptr;
    if (previous) previous(en);
}

// The text of the current line through its name list.
static std::u32string del_statement_text() {
    if (!reg_ctx.regs[REG_LINE].value) return U"";
    return del_detok_line();
}

// The rest of the ∇ statement: after the ∇ the header of a new function, or after the name
// what follows it.
static std::u32string del_statement_rest(const std::u32string &s, bool fresh) {
    size_t k = s.find(U'∇');
    k = k == std::u32string::npos ? s.size() : k + 1;
    while (k < s.size() && s[k] == U' ') k++;
    if (!fresh) k += (size_t)scan_name_length(s.data() + k, ET_CHAR32, (Word)(s.size() - k));
    return s.substr(k);
}

void del_edit() {
    if (del_state != DEL_INACTIVE) sys_error(DEL_SYSERR_REENTERED);
    del_recall = del_statement_text();
    std::u32string rest = del_statement_rest(del_recall, Rarg() == 0);
    pi_reg_set(REG_LARG, ws_word(pk_vector_from_str32n(rest.data(), rest.size())));
    LocalRoot line, names, pending;
    roots_link(&line, reg_take(REG_LINE));
    roots_link(&names, reg_ctx.local_names);
    reg_ctx.local_names = 0;
    roots_link(&pending, 0);
    del_caller_line = &line;
    del_caller_names = &names;
    del_point = nullptr;
    del_saved_hook = err_hook;
    err_hook = del_error_hook;
    bool open = del_explode();
    if (!open) {
        del_close();
        roots_unlink(&pending);
        roots_unlink(&names);
        roots_unlink(&line);
        return;
    }
    pending.value = reg_take(REG_RARG);
    del_state = DEL_EDITING;
    del_saved_pw = disp_read_pw();
    del_saved_pp = disp_read_pp();
    del_width = del_saved_pw < DEL_WIDTH_MAX ? del_saved_pw : DEL_WIDTH_MAX;
    del_set_sysvar(SVN_PW, (int32_t)del_width);
    del_set_sysvar(SVN_PP, DEL_PP);
    locals_release();
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    RecoveryPoint point;
    del_point = &point;
    for (;;) {
        err_hook = del_error_hook;
        int recovered = err_try(&point, [&] {
            if (pending.value) {
                std::u32string first = del_chars(pending.value);
                slot_release(&pending.value);
                if (!first.empty()) del_command(first);
            } else {
                del_command(del_read_line());
            }
            if (del_state == DEL_CLOSING && !del_fix()) del_state = DEL_EDITING;
        });
        if (recovered) {
            // Everything but the recall text goes; the rounds go on with a fresh name list.
            reg_release_args();
            slot_release(&reg_ctx.regs[REG_LINE].value);
            slot_release(&reg_ctx.scratch);
            locals_release();
            reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
            del_state = DEL_EDITING;
            continue;
        }
        if (del_state == DEL_CLOSING) break;
    }
    del_point = nullptr;
    del_close();
    roots_unlink(&pending);
    roots_unlink(&names);
    roots_unlink(&line);
}

// The I-beam services whose work lives with the I-beam handler: switches of the interpreter and
// of subsystems not built yet (their stand-in words, read by the owners when they come),
// reference counts, clocks, hexadecimal images of numbers, the int8 number texts, vocabulary
// lists for the development environment, the line offsets of functions and the prime factors.
//
// Every service reads Larg and Rarg and leaves its result in Rslt; ibeam_dispatch releases the
// arguments. A service that reads and sets a switch answers the previous value. Errors name the
// source "ibeam" (50100's: "siwalk").
//
// Routines (ib_): the switches and the stand-in words of subsystems not built yet (10, 600, 2033,
// 2034, 2041, 2328, 2400, 2401, 10000; 2035 calls the GUI framework's gui_pixel_type_swap),
// reference counts, clocks, private copies, hexadecimal images, the int8 number texts (25600),
// prime factors (667), bit 31 of a space, the line offsets of functions (49374: fn_line_offsets,
// dfn_line_offsets, dfns of function bodies and of session lines), I-beam 2031 (ib_name_lists,
// ib_name_list_sysnames, glyph_list; selector 5 the GUI vocabulary's gui_vocab_dump).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bytecode/idioms.h"
#include "config.h"
#include "controls/weakrefs.h"
#include "core/aplmain.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/tokens/keywords.h"
#include "core/tokens/tokens.h"
#include "core/trap.h"
#include "display/detok.h"
#include "display/dmx.h"
#include "err.h"
#include "gui/props/coords.h"
#include "gui/objservices.h"
#include "gui/vocab.h"
#include "ide/ideoptions.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/functions/fnrepr.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "structural/struct.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/errtext.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/sysvar.h"
#include "sysfns/sysnames.h"

static const char IBEAM_SERVICES_SOURCE[] = "ibeam";
const uint32_t FILE_NAME_ERROR = 22;

int32_t ib_grid_mode = 0;
int32_t ib_scaling_percent[2] = {100, 100};
int32_t ib_scaling_active = 0;
int32_t ib_focus_loss = 0;
int32_t ib_remote_ide = 0;
int32_t ib_scratch = 0;


static void set_result(Word *p) {
    slot_release(&Rslt());
    Rslt() = ws_word(p);
}

static void shared_result(int i) {
    ws_add_ref(reg_ctx.shared_scalars[i]);
    set_result(ws_ptr(reg_ctx.shared_scalars[i]));
}

// The first item of the argument in v as a 32-bit integer: a simple numeric array with items;
// DOMAIN ERROR with the detail otherwise.
static int32_t first_item_int(Word v, int32_t detail) {
    Word *a = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC) ||
        ws_array_count(a) == 0)
        err_raise(EN_DOMAIN, detail, 0, IBEAM_SERVICES_SOURCE, IBL_FIRST_ITEM);
    return pk_item_as_int(a, 0, 0);
}

static int32_t rarg_int() { return pk_scalar_to_int(ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr, 42); }

// ---- Switches ----

void ib_code_e_magnitude() {
    int32_t v = first_item_int(Rarg(), 42);
    int32_t previous = ide_options.code_e_magnitude;
    ide_options.code_e_magnitude = v == -1 ? -1 : std::clamp(v, 2, 34);
    set_result(pk_int_scalar(previous));
}

// A word that takes the first item of the right argument as it is.
static void swap_word(int32_t *word) {
    int32_t v = first_item_int(Rarg(), 42);
    int32_t previous = *word;
    *word = v;
    set_result(pk_int_scalar(previous));
}

void ib_trap_flags() { swap_word(&ide_options.trap_flags); }

void ib_focus_loss_switch() { swap_word(&ib_focus_loss); }

// 2034: both scaling words take the value; scaling is active unless it is 100.
void ib_scaling() {
    int32_t v = first_item_int(Rarg(), 42);
    int32_t previous = ib_scaling_percent[0];
    ib_scaling_percent[0] = ib_scaling_percent[1] = v;
    ib_scaling_active = v != 100;
    set_result(pk_int_scalar(previous));
}

// 2033: a mode of 3 or more, or a negative one, leaves the mode as it is.
void ib_grid_switch() {
    int32_t v = rarg_int();
    int32_t previous = ib_grid_mode;
    if (v >= 0 && v < 3) ib_grid_mode = v;
    set_result(pk_int_scalar(previous));
}

// 2401: the Root's PropertyExposeRoot, 0 or 1.
void ib_root_prop() {
    int32_t v = rarg_int();
    if (v != 0 && v != 1) err_raise(EN_DOMAIN, 0, 0, IBEAM_SERVICES_SOURCE, IBL_VALUE);
    set_result(pk_int_scalar(gui_expose_root_swap(v)));
}

void ib_scratch_word() {
    int32_t v = rarg_int();
    int32_t previous = ib_scratch;
    ib_scratch = v;
    set_result(pk_int_scalar(previous));
}

// 2400: the whole option word is replaced by 0 or 1; the compiler's trigger bits go with it.
void ib_option_word() {
    int32_t v = first_item_int(Rarg(), 42);
    if (v != 0 && v != 1) err_raise(EN_DOMAIN, 0, 0, IBEAM_SERVICES_SOURCE, IBL_VALUE);
    uint64_t previous = (uint64_t)root_slot(RT_OPTION_WORD);
    root_slot(RT_OPTION_WORD) = v;
    set_result(ibx_count_scalar(previous));
}

// ---- 2035: the default pixel type ----

void ib_gui_text() { gui_pixel_type_swap(); }

// ---- 2041: the COM option slots ----

void ib_com_option_slot() {
    int32_t k = rarg_int();
    if (k != 1 && k != 2) err_raise(EN_DOMAIN, 0, 0, IBEAM_SERVICES_SOURCE, IBL_VALUE);
    if (!ws_is_block(root_slot(RT_COM_OPTIONS))) {
        Word *v = ws_alloc_array(ET_POINTER, 1, 2);  // both items empty
        root_slot(RT_COM_OPTIONS) = ws_word(v);
    }
    Word *item = &ws_array_data(ws_ptr(root_slot(RT_COM_OPTIONS)))[k - 1];
    Word previous = *item;
    *item = Larg();  // the slot takes the left argument's reference; the item's goes to Rslt
    Larg() = 0;
    reg_ctx.regs[REG_LARG].acc = nullptr;
    slot_release(&Rslt());
    Rslt() = previous;
}

// ---- Counts, clocks and values ----

void ib_ref_count() {
    const Word COUNT_BITS = ((Word)1 << 62) - 1;  // bits 62 and 63 mark walks
    set_result(ibx_count_scalar((uint64_t)(ws_ptr(Rarg())[1] & COUNT_BITS)));
}

void ib_clock_counter() {
    struct timespec ts;
    double v = clock_gettime(CLOCK_MONOTONIC, &ts) == 0 ? (double)ts.tv_sec * 1e9 + (double)ts.tv_nsec : 0;
    set_result(pk_float_scalar(v));
}

void ib_clock_frequency() { set_result(pk_float_scalar(1e9)); }

// 300: the argument itself, private: a shared or mapped one is copied.
void ib_private_copy() {
    slot_release(&Rslt());
    Rslt() = Rarg();
    Rarg() = 0;
    reg_ctx.regs[REG_RARG].acc = nullptr;
    ws_unshare(&Rslt());
}

void ib_dmx_reset() {
    dmx_reset(first_item_int(Rarg(), 42));
    shared_result(1);
}

void ib_flag17() { shared_result(interp_flags[17] ? 1 : 0); }

void ib_no_result() {}

// 2099: the bound-file builder's two records are dropped.
void ib_builder_reset() {
    slot_release(&root_slot(RT_BUILDER_OPTIONS));
    slot_release(&root_slot(RT_BUILDER_RECORD));
}

// ---- Weak references to namespaces ----

// A space's own reference (⎕NULL for none), counted, as the result.
static void weak_space_result(Word *space) {
    Word v = space && ws_is_block(space[NS_OWN_REF]) ? space[NS_OWN_REF] : ns_null_object();
    ws_add_ref(v);
    slot_release(&Rslt());
    Rslt() = v;
}

// A number argument: a negative one is beyond every table.
static uint64_t weak_number() { return (uint64_t)(int64_t)rarg_int(); }

// 2450: a new weak reference number for the space in Rarg.
void ib_weak_create() { set_result(pk_uint64_scalar(weak_ref_create(&Rarg()))); }
// 2451: the space of a number, ⎕NULL when its entry is empty.
void ib_weak_resolve() { weak_space_result(weak_ref_resolve(weak_number())); }
// 2452: releases a number and answers the space it held (⎕NULL for 0 or an empty entry).
void ib_weak_release() { weak_space_result(weak_ref_release(weak_number())); }
// 2453: the table's entries.
void ib_weak_list() { weak_ref_list(); }
// 2454: the weak-reference table goes, and no space is marked as held in it.
void ib_weak_reset() { weak_ref_drop_table(); }

void ib_one() { shared_result(1); }
void ib_remote_link() { shared_result(ib_remote_ide ? 1 : 0); }

// 7357: dyadic catenate; monadic the argument itself.
void ib_catenate_or_same() {
    if (ws_is_block(Larg())) {
        prim_catenate();
        return;
    }
    ws_add_ref(Rarg());
    set_result(ws_ptr(Rarg()));
}

void ib_si_walk() {
    int32_t n = rarg_int();
    if (n < 0) err_raise(EN_DOMAIN, 42, 0, "siwalk", IBL_SIWALK);
    if (n > 0) err_raise(EN_NONCE, 0, 0, "siwalk", IBL_SIWALK);
    shared_result(2);
}

// ---- 1234: hexadecimal images of numbers ----

void ib_hex_of_floats() {
    Word *a = ws_ptr(Rarg());
    int type = ws_kind(a) == BK_SIMPLE ? ws_elem_type(a) : -1;
    if (type != ET_DOUBLE && type != ET_COMPLEX && type != ET_DEC128)
        err_raise(EN_DOMAIN, 0, 0, IBEAM_SERVICES_SOURCE, IBL_VALUE);
    int bytes = ElementTypeInfoTable[type].size;
    int rank = std::max(1, ws_rank(a));
    Word n = ws_array_count(a);
    Word *r = ws_alloc_array(ET_CHAR8, rank, mul_checked(n, 2 * bytes));
    a = ws_ptr(Rarg());
    if (ws_rank(a) == 0) {
        r[3] = 2 * bytes;
    } else {
        for (int i = 0; i < rank; i++) r[3 + i] = a[3 + i];
        r[3 + rank - 1] *= 2 * bytes;
    }
    const uint8_t *s = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(r));
    static const char HEX[] = "0123456789abcdef";
    for (Word i = 0; i < n * bytes; i++) {
        d[2 * i] = (uint8_t)HEX[s[i] >> 4];
        d[2 * i + 1] = (uint8_t)HEX[s[i] & 15];
    }
    set_result(r);
}

// ---- 25600: the texts of the int8 numbers ----

// Row v+128 is v right-justified in 5 columns, the high minus before negative numbers.
static const struct IbeamServicesInt8Texts {
    uint8_t rows[256][5];
    IbeamServicesInt8Texts() : rows() {
        for (int v = -128; v < 128; v++) {
            uint8_t *row = rows[v + 128];
            memset(row, ' ', 5);
            int m = v < 0 ? -v : v, at = 4;
            do {
                row[at--] = (uint8_t)('0' + m % 10);
                m /= 10;
            } while (m);
            if (v < 0) row[at] = 175;  // ¯
        }
    }
} Int8TextTable;

void ib_int8_texts() {
    // Only the very shared 1 asks for the rows of 0 to 127.
    int first = Rarg() == reg_ctx.shared_scalars[1] ? 128 : 0;
    Word *r = pk_alloc_matrix(ET_CHAR8, 256 - first, 5);
    memcpy(ws_array_data(r), Int8TextTable.rows[first], (size_t)(256 - first) * 5);
    set_result(r);
}

// ---- 667: prime factors ----

// Trial division: 2, then the odd candidates up to the square root; the cofactor last.
void ib_prime_factors() {
    Word *a = ws_ptr(Rarg());
    double x = ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 1 ? pk_item_as_double(a, 0, -1) : -1;
    if (!(x >= 0 && x <= 9007199254740992.0 && x == std::floor(x)))
        err_raise(EN_DOMAIN, 42, 0, IBEAM_SERVICES_SOURCE, IBL_VALUE);
    uint64_t n = (uint64_t)x;
    uint64_t f[64];
    int k = 0;
    for (uint64_t p = 2; n > 1 && p <= n / p; p += p == 2 ? 1 : 2)
        while (n % p == 0) {
            f[k++] = p;
            n /= p;
        }
    if (n > 1) f[k++] = n;
    bool wide = k > 0 && f[k - 1] > 2147483647u;
    Word *r = ws_alloc_array(wide ? ET_DOUBLE : ET_INT32, 1, k);
    for (int i = 0; i < k; i++) {
        if (wide) reinterpret_cast<double *>(ws_array_data(r))[i] = (double)f[i];
        else reinterpret_cast<int32_t *>(ws_array_data(r))[i] = (int32_t)f[i];
    }
    LocalRoot keep;
    roots_link(&keep, ws_word(r));
    pk_squeeze(ws_ptr(keep.value));
    set_result(ws_ptr(keep.value));
    roots_unlink(&keep);
}

// ---- 666: a function's source as the text of a C macro call ----

// The text MAGIC( … ); of the function named by Rarg, each line ended by eol: one line per
// source line, its code part as a C string literal (backslash and double quote escaped), a
// diamond inside where the line joins the next (neither this line ends in { nor the next
// begins with }), then " //" and the comment found outside APL quotes.
static std::u32string c_macro_text(char32_t eol) {
    LocalRoot left;
    roots_link(&left, Larg());  // ⎕CR is monadic: the left argument waits aside
    Larg() = 0;
    quad_cr();
    Larg() = left.value;
    roots_unlink(&left);
    Word *m = ws_ptr(Rslt());
    if (!m || ws_kind(m) != BK_SIMPLE || ws_rank(m) != 2 || m[3] == 0) err_raise(EN_DOMAIN, 0, 0, IBEAM_SERVICES_SOURCE, IBL_VALUE);
    Word rows = m[3], cols = m[4];
    std::vector<std::u32string> code(rows), comment(rows);
    for (Word r = 0; r < rows; r++) {
        std::u32string line;
        for (Word c = 0; c < cols; c++) line += (char32_t)char_at(m, r * cols + c);
        while (!line.empty() && line.back() == U' ') line.pop_back();
        size_t at = line.size();
        bool quoted = false;
        for (size_t i = 0; i < line.size() && at == line.size(); i++) {
            if (line[i] == U'\'') quoted = !quoted;
            else if (line[i] == U'⍝' && !quoted) at = i;
        }
        code[r] = line.substr(0, at);
        while (!code[r].empty() && code[r].back() == U' ') code[r].pop_back();
        if (at < line.size()) comment[r] = line.substr(at + 1);
    }
    slot_release(&Rslt());
    std::u32string text = U"MAGIC(";
    text += eol;
    for (Word r = 0; r < rows; r++) {
        text += U" \"";
        for (char32_t c : code[r]) {
            if (c == U'\\' || c == U'"') text += U'\\';
            text += c;
        }
        std::u32string next = r + 1 < rows ? code[r + 1] : U"";
        size_t lead = next.find_first_not_of(U' ');
        bool opens = !code[r].empty() && code[r].back() == U'{';
        bool closes = lead != std::u32string::npos && next[lead] == U'}';
        if (r + 1 < rows && !opens && !closes) text += U'⋄';
        text += U'"';
        if (!comment[r].empty()) text += U" //" + comment[r];
        text += eol;
    }
    text += U");";
    text += eol;
    return text;
}

// Monadic: the text, lines ended by ⎕AV[3]; dyadic: the text, lines ended by ⎕AV[2], as
// UTF-8 into a new file named by Larg (an existing one is FILE NAME ERROR); the result says
// how many bytes were written.
void ib_c_macro() {
    if (!ws_is_block(Larg())) {
        std::u32string text = c_macro_text(AvuTable[3]);
        set_result(pk_vector_from_str32n(text.data(), text.size()));
        return;
    }
    Word *l = ws_ptr(Larg());
    int type = ws_kind(l) == BK_SIMPLE ? ws_elem_type(l) : -1;
    if (type != ET_CHAR8 && type != ET_CHAR16 && type != ET_CHAR32) err_raise(EN_DOMAIN, 41, 0, IBEAM_SERVICES_SOURCE, IBL_VALUE);
    std::u32string text = c_macro_text(AvuTable[2]);
    l = ws_ptr(Larg());
    Word n = ws_array_count(l);
    std::string name((size_t)chars_to_utf8(ws_array_data(l), ElementTypeInfoTable[type].size, n, nullptr, 0), '\0');
    chars_to_utf8(ws_array_data(l), ElementTypeInfoTable[type].size, n, name.data(), (Word)name.size());
    std::string bytes((size_t)chars_to_utf8(text.data(), 4, (Word)text.size(), nullptr, 0), '\0');
    chars_to_utf8(text.data(), 4, (Word)text.size(), bytes.data(), (Word)bytes.size());
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) err_raise(FILE_NAME_ERROR, 0, 0, IBEAM_SERVICES_SOURCE, IBL_FILE, u"File Exists");
    if (fd < 0) err_raise(FILE_NAME_ERROR, 0, ((uint64_t)errno << 32), IBEAM_SERVICES_SOURCE, IBL_FILE, u"Unable to create file");
    ssize_t written = write(fd, bytes.data(), bytes.size());
    close(fd);
    if (written != (ssize_t)bytes.size()) err_raise(FILE_NAME_ERROR, 0, ((uint64_t)errno << 32), IBEAM_SERVICES_SOURCE, IBL_FILE, u"Unable to write file");
    std::string said = std::to_string(bytes.size()) + " bytes written";
    set_result(pk_vector_from_str8(said.c_str()));
}

// ---- 700: bit 31 of a space's flag word ----

void ib_ns_flag31() {
    if (!is_ns_ref(Rarg())) err_raise(EN_DOMAIN, 0, 0, IBEAM_SERVICES_SOURCE, IBL_VALUE);
    const Word BIT31 = (Word)1 << 31;
    int previous = (ns_space_of(Rarg())[NS_FLAGS] & BIT31) != 0;
    if (ws_is_block(Larg())) {
        int32_t v = pk_scalar_to_int(ws_ptr(Larg()), 41);
        if (v != 0 && v != 1) err_raise(EN_DOMAIN, 0, 0, IBEAM_SERVICES_SOURCE, IBL_VALUE);
        Word *ns = ns_space_of(Rarg());
        ns[NS_FLAGS] = v ? ns[NS_FLAGS] | BIT31 : ns[NS_FLAGS] & ~BIT31;
    }
    shared_result(previous);
}

// ---- 49374: the start offsets of a function's lines ----

// The token block of the function or dfn in Rarg (read afresh: blocks move when memory is
// allocated).
static Word *fn_body_of_rarg() { return ws_ptr(ws_ptr(Rarg())[FNH_BODY]); }
static Word *dfn_body_of_rarg() { return ws_ptr(ws_ptr(Rarg())[DFN_LINE]); }

// 0, the offset at which each line starts (the first after the line table, then each after
// the end of the line before), then the offset after the last line, as int16.
static void line_offsets(Word *(*body_of)()) {
    Word n = fn_line_count(body_of());
    Word *r = ws_alloc_array(ET_INT16, 1, n + 2);
    Word *body = body_of();
    int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(r));
    d[0] = 0;
    d[1] = (int16_t)(FN_BODY_TABLE_BYTE + 4 * n);
    for (Word l = 0; l < n; l++) d[2 + l] = (int16_t)(fn_line_end(body, l) + 1);
    set_result(r);
}

void fn_line_offsets() { line_offsets(fn_body_of_rarg); }

// A dfn's code is the body of the function it was fixed in, or, for a dfn fixed at the session
// or by ⍎, the TokenLine of that line: one line, starting at its first token byte.
void dfn_line_offsets() {
    Word code = ws_ptr(Rarg())[DFN_LINE];
    Word *c = ws_is_block(code) ? ws_ptr(code) : nullptr;
    if (c && ws_kind(c) == BK_RAW) {
        line_offsets(dfn_body_of_rarg);
        return;
    }
    if (!c || ws_kind(c) != BK_SIMPLE || ws_elem_type(c) != ET_CHAR8 || ws_rank(c) != 1 ||
        ws_array_count(c) <= TOKEN_HEADER_BYTES)
        err_raise(EN_DOMAIN, 0, 0, IBEAM_SERVICES_SOURCE, IBL_VALUE);
    Word *r = ws_alloc_array(ET_INT16, 1, 3);
    int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(r));
    d[0] = d[1] = 0;
    d[2] = (int16_t)tok_byte_count(dfn_body_of_rarg());
    set_result(r);
}

void ib_line_offsets() {
    Word *a = ws_ptr(Rarg());
    if (ws_kind(a) == BK_FNBODY) fn_line_offsets();
    else if ((a[2] & 0xFFFF) == DFN_TYPE) dfn_line_offsets();
    else err_raise(EN_DOMAIN, 0, 0, IBEAM_SERVICES_SOURCE, IBL_VALUE);
}

// ---- 2031: vocabulary lists ----

// A nested vector of n 16-bit texts, item i from text(i).
template <typename F> static void text_list(int n, F text) {
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (int i = 0; i < n; i++) {
        Word *item = pk_vector_from_wstr(text(i));
        ws_array_data(ws_ptr(out.value))[i] = ws_word(item);
    }
    set_result(ws_ptr(out.value));
    roots_unlink(&out);
}

static void keyword_list() {
    int rows[KW_ROWS], n = 0;
    for (int i = 0; i < KW_ROWS; i++)
        if (KeywordTable[i].display && KeywordTable[i].display[0] == u':') rows[n++] = i;
    text_list(n, [&](int i) { return KeywordTable[rows[i]].display; });
}

// The system command names, each after ")".
static void command_list() {
    char16_t text[32] = u")";
    text_list(SYSCMD_ROWS, [&](int i) {
        const char16_t *name = SysCmdNameTable[i].name;
        size_t n = std::char_traits<char16_t>::length(name);
        if (n > 30) n = 30;
        std::char_traits<char16_t>::copy(text + 1, name, n);
        text[n + 1] = 0;
        return text;
    });
}

void glyph_list() {
    Word *r = ws_alloc_array(ET_INT16, 1, TOKEN_CODES);
    int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(r));
    Word n = 0;
    for (int c = 0; c < TOKEN_CODES; c++)
        if (TokenGlyphTable[c]) d[n++] = (int16_t)TokenGlyphTable[c];
    vector_truncate(r, n);
    set_result(r);
}

void ib_name_list_sysnames(int cls) {
    Word *r = ws_alloc_array(ET_POINTER, 1, SYSNAME_ROWS);
    LocalRoot out;
    roots_link(&out, ws_word(r));
    Word n = 0;
    for (const SysNameEntry &e : SysNameTable) {
        if (e.cls != cls || !(e.code & 0xFF00)) continue;
        char16_t text[SYSNAME_MAX_LENGTH + 2] = u"⎕";
        std::char_traits<char16_t>::copy(text + 1, e.name, std::char_traits<char16_t>::length(e.name));
        Word *item = pk_vector_from_wstr(text);
        ws_array_data(ws_ptr(out.value))[n++] = ws_word(item);
    }
    vector_truncate(ws_ptr(out.value), n);
    set_result(ws_ptr(out.value));
    roots_unlink(&out);
}

void ib_name_lists() {
    int32_t selector = rarg_int();
    switch (selector) {
    case 1: idiom_list(); return;
    case 2: dmx_message_table(); return;
    case 3: keyword_list(); return;
    case 4: sysvar_names_listing(); return;
    case 5: gui_vocab_dump(); return;
    case 6: glyph_list(); return;
    case 7: ib_name_list_sysnames(SYSNAME_FN); return;
    case 8: ib_name_list_sysnames(SYSNAME_NILADIC); return;
    case 9: command_list(); return;
    default:
        if (selector < 0 || selector > 9) err_raise(EN_DOMAIN, 0, 0, IBEAM_SERVICES_SOURCE, IBL_LIST_SELECTOR);
        err_raise(EN_NONCE, 0, 0, IBEAM_SERVICES_SOURCE, IBL_LIST_NONCE);
    }
}

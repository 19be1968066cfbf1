// ⎕FIX: the arguments, the classification of the lines, and the driver of one fix. The driver
// pushes a mark frame, a space frame and the FixFrame; the prescan, the definition pass and
// the body parse run under a recovery point of its own, so that an APL error inside (LIMIT
// ERROR past 256 levels, WS FULL, a stand-in's NONCE ERROR) ends the fix with its number. Each
// definition is established at its end: bound to its name in its parent, unless it had errors
// and the ask mode drops it. At the end: the summary line, the result (the first space fixed,
// or the names fixed in several-objects mode) and the return code.
//
// A file name ("file://…") is checked here and read by the script-file road (scriptfile.cpp).
// Stand-in: the question asked for a definition with errors under an ask mode other than 0 and
// 1 is answered as a suppressed pop-up is (No).
//
// Routines: quad_fix, oo_classify_lines, oo_fix_run, oo_fix_run_file, establishing definitions,
// oo_gui_base_class.
#include "oo/script.h"

#include "char_macros.h"
#include "config.h"
#include "core/aplmain.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "core/cutback.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/wfmt.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "structural/srclink.h"
#include "err.h"
#include "gui/guiobj.h"
#include "status.h"
#include "sysfns/errtext.h"

static const char FIX_SOURCE[] = "oo_fix";
enum FixLine {
    FIX_LINE_LEFT_RANK = 101,   // RANK ERROR: a left argument that is no scalar
    FIX_LINE_LEFT_TYPE = 102,   // DOMAIN ERROR: a left argument that is no number
    FIX_LINE_FILE_NAME = 103,   // DOMAIN ERROR 563: no "file://" name
    FIX_LINE_RANK = 105,        // RANK ERROR: lines not a vector, or a line of rank 2 or more
    FIX_LINE_TYPE = 106,        // DOMAIN ERROR: a line that is no simple character array
    FIX_LINE_FUNCTION = 107,    // DOMAIN ERROR: a function fix that gave no name
    FIX_LINE_RAISE = 108,       // the error of the fix itself
};
const int32_t FIX_DETAIL_SCRIPT = 115, FIX_DETAIL_FILE = 326, FIX_DETAIL_NAME = 563;

// ---- Classification ----

// Whether the char32 text of a line (from its first significant character) looks like a
// function header: name←{ opens a dfn; otherwise only names, blanks and the header's
// punctuation.
static bool fix_header_like(const char32_t *t, Word n) {
    Word p = 0;
    while (p < n && oo_name_char(t[p])) p++;
    Word q = p;
    while (q < n && t[q] == U' ') q++;
    if (p > 0 && q < n && t[q] == U'←') {
        q++;
        while (q < n && t[q] == U' ') q++;
        if (q < n && t[q] == U'{') return true;
    }
    bool name = false;
    for (Word i = 0; i < n; i++) {
        char32_t c = t[i];
        if (c == U'⍝') break;
        if (oo_name_char(c)) {
            // A name never starts with a digit.
            if (c >= U'0' && c <= U'9' && (i == 0 || !oo_name_char(t[i - 1]))) return false;
            name = true;
        } else if (c != U' ' && c != U'\t' && c != U'←' && c != U';' && c != U'(' && c != U')' && c != U'{' &&
                 c != U'}' && c != U'[' && c != U']' && c != U'∇' && c != U'⎕')
            return false;
    }
    return name;
}

// Whether the line (its leading blanks gone) is one name alone, up to blanks or a comment: the
// header of a niladic function without result or locals when a statement follows it.
static bool fix_single_name(const char32_t *t, Word n) {
    Word p = 0;
    while (p < n && oo_name_char(t[p])) p++;
    if (p == 0 || (t[0] >= U'0' && t[0] <= U'9') || t[0] == U'⎕') return false;
    while (p < n && (t[p] == U' ' || t[p] == U'\t')) p++;
    return p == n || t[p] == U'⍝';
}

// One line of the lines (item i) as char32, in the holder (counted).
static const char32_t *fix_line_chars(Word lines, Word i, LocalRoot *holder, Word *n) {
    slot_release(&holder->value);
    holder->value = ws_counted(ws_array_data(ws_ptr(lines))[i]);
    oo_chars32(&holder->value);
    *n = ws_array_count(ws_ptr(holder->value));
    return reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(holder->value)));
}

// Counts the top-level definitions and del functions of the lines (up to two).
static int fix_definition_count(Word lines) {
    LocalRoot l, h;
    roots_link(&l, ws_counted(lines));
    roots_link(&h);
    int count = 0, depth = 0;
    bool in_fn = false;
    for (Word i = 0; i < ws_array_count(ws_ptr(l.value)) && count < 2; i++) {
        Word n;
        const char32_t *t = fix_line_chars(l.value, i, &h, &n);
        Word p = 0;
        while (p < n && (t[p] == U' ' || t[p] == U'\t')) p++;
        if (p >= n) continue;
        if (t[p] == U'∇' && depth == 0) {
            Word q = p + 1;
            while (q < n && t[q] == U' ') q++;
            if (!in_fn && q < n) count++;
            in_fn = !in_fn && q < n;
            continue;
        }
        if (t[p] != U':' || in_fn) continue;
        Word w = p + 1;
        while (w < n && oo_name_char(t[w])) w++;
        const char32_t *k = t + p + 1;
        Word kl = w - p - 1;
        if (oo_word_is(k, kl, u"CLASS") || oo_word_is(k, kl, u"NAMESPACE") || oo_word_is(k, kl, u"INTERFACE")) {
            if (depth++ == 0) count++;
        } else if (oo_word_is(k, kl, u"ENDCLASS") || oo_word_is(k, kl, u"ENDNAMESPACE") ||
                   oo_word_is(k, kl, u"ENDINTERFACE")) {
            if (depth > 0) depth--;
        }
    }
    slot_release(&h.value);
    slot_release(&l.value);
    roots_unlink(&h);
    roots_unlink(&l);
    return count;
}

static bool fix_begins_with(const char32_t *t, Word n, const char16_t *word) {
    Word k = 0;
    for (; word[k]; k++)
        if (k >= n || (t[k] >= U'a' && t[k] <= U'z' ? t[k] - 32 : t[k]) != word[k]) return false;
    return true;
}

// Whether a line after line i holds anything but blanks and a comment (h the line holder).
static bool fix_text_after(Word lines, Word i, LocalRoot *h) {
    for (Word j = i + 1; j < ws_array_count(ws_ptr(lines)); j++) {
        Word n;
        const char32_t *t = fix_line_chars(lines, j, h, &n);
        Word p = 0;
        while (p < n && (t[p] == U' ' || t[p] == U'\t')) p++;
        if (p < n && t[p] != U'⍝') return true;
    }
    return false;
}

ScriptKinds oo_classify_lines(Word lines, bool *found) {
    ScriptKinds k{16, 0};
    if (found) *found = false;
    LocalRoot l, h;
    roots_link(&l, ws_counted(lines));
    roots_link(&h);
    for (Word i = 0; i < ws_array_count(ws_ptr(l.value)); i++) {
        Word n;
        const char32_t *t = fix_line_chars(l.value, i, &h, &n);
        Word p = 0;
        while (p < n && (t[p] == U' ' || t[p] == U'\t')) p++;
        if (p >= n || t[p] == U'⍝') continue;
        if (t[p] == U':' && fix_begins_with(t + p + 1, n - p - 1, u"REQUIRE")) continue;
        t += p;
        n -= p;
        if (found) *found = true;
        if (t[0] == U':' && (fix_begins_with(t + 1, n - 1, u"CLASS") || fix_begins_with(t + 1, n - 1, u"NAMESPACE"))) {
            k = {256, 1};
        } else if (t[0] == U':' && fix_begins_with(t + 1, n - 1, u"INTERFACE")) {
            k = {1024, 1};
        } else if (t[0] == U'∇' && fix_header_like(t + 1, n - 1)) {
            k = {0x4000, 1};
            break;
        } else {
            bool marks = false;
            for (Word j = 0; j < n; j++) marks |= t[j] == U'←' || t[j] == U';' || t[j] == U'{' || t[j] == U'∇';
            // A name alone with a statement after it is a niladic function's header (a name
            // alone stays a text).
            char32_t first = t[0];  // the holder may take another line below
            if ((marks && fix_header_like(t, n)) || (fix_single_name(t, n) && fix_text_after(l.value, i, &h)))
                k = {1, 1};
            else if (first == U'[' || first == U'{') k = {16, 2};
            else if (first == U'<') k = {128, 3};
            break;
        }
        if (fix_definition_count(l.value) > 1) k.object = 0x4000;
        break;
    }
    slot_release(&h.value);
    slot_release(&l.value);
    roots_unlink(&h);
    roots_unlink(&l);
    return k;
}

// ---- Definitions ----

static uint32_t fix_ask_errors(uint32_t ask) { return ask <= 1 ? ask : 0; }

// The end of a definition whose head stood at head: bound to its name in its parent unless it
// had errors and is dropped, or is the outermost one under left argument 0.
static void fix_establish(Word head, bool clean, int depth) {
    oo_release_line();
    Word *ff = oo_fix_frame();
    if (!clean) {
        ff[FF_ASK] = fix_ask_errors((uint32_t)ff[FF_ASK]);
        if (!ff[FF_ASK]) return;
    }
    Word *space = ns_current();
    if (depth > 0) space[NS_FLAGS] |= NSF_NESTED_DEF;
    LocalRoot sym, sp;
    roots_link(&sp, ws_counted(oo_ref_of(ws_word(space))));
    Word *d = oo_definition_at(head);
    roots_link(&sym, d ? ws_counted(d[DR_SYMBOL]) : 0);
    bool bind = sym.value != 0;
    ff = oo_fix_frame();
    if (depth == 0 && (ff[FF_FLAGS] & FIX_UNBOUND)) {
        ns_space_of(sp.value)[NS_FLAGS] |= NSF_UNBOUND_DEF;
        bind = false;
    } else if (bind && (ff[FF_FLAGS] & FIX_REQUIRED) && sym_class(ws_ptr(sym.value)) != NC_UNDEFINED) {
        char16_t name[256];
        oo_symbol_name16(ws_ptr(sym.value), name, 256);
        diag_warning(616, name);
        bind = false;
    } else if (bind && depth == 0 && (ff[FF_FLAGS] & FIX_SEVERAL)) {
        oo_note_fixed_name(sym.value);
    }
    // The space's link (made by the definition pass) joins the source-link list.
    if (Word *slot = src_slot(sp.value))
        if (*slot) {
            LocalRoot link;
            roots_link(&link, ws_counted(*slot));
            Word *node = ws_alloc_array(ET_POINTER, 1, 2);
            ff = oo_fix_frame();
            ws_array_data(node)[0] = ff[FF_LINKS];
            ws_array_data(node)[1] = link.value;
            ff[FF_LINKS] = ws_word(node);
            roots_unlink(&link);
        }
    ff = oo_fix_frame();
    if (bind && (ff[FF_FLAGS] & FIX_FUNCTIONS_ONLY) && (sym_class(ws_ptr(sym.value)) == NC_NAMESPACE) &&
        ns_space_of(ws_ptr(sym.value)[SYM_VALUE])) {
        // Fix-only-functions over an existing space: its functions are brought up to date from
        // the new one, which is not bound; the fix answers the existing space.
        LocalRoot old;
        roots_link(&old, ws_counted(ws_ptr(sym.value)[SYM_VALUE]));
        oo_refix_functions(sp.value, old.value);
        ff = oo_fix_frame();
        if (depth == 0 && ff[FF_FIRST] == sp.value) {
            Word first = ff[FF_FIRST];
            ff[FF_FIRST] = ws_counted(oo_ref_of(ns_space_of(old.value) ? ws_word(ns_space_of(old.value)) : 0));
            slot_release(&first);
        }
        slot_release(&old.value);
        roots_unlink(&old);
        bind = false;
    }
    if (bind) {
        Word *e = ws_ptr(sym.value);
        bool nested_member = sym_class(e) == NC_PROPERTY && (oo_accessor_flags(e) & MF_NESTED_CLASS);
        if (nested_member && !(ns_space_of(sp.value)[NS_FLAGS] & NSF_PRIVATE_DEF)) {
            // A public nested definition is no longer only known inside: the member that
            // declared its name gives way to the space itself, public (Outer.Inner).
            slot_release(&e[SYM_VALUE]);
            e = ws_ptr(sym.value);
            sym_set_class(e, NC_UNDEFINED);
            e[2] &= ~SYMF_DECLARED;
            nested_member = false;
        }
        if (!nested_member) {
            // A namespace that classes include hands them over to the one replacing it.
            LocalRoot old;
            Word *was = sym_class(e) == NC_NAMESPACE ? ns_space_of(e[SYM_VALUE]) : nullptr;
            bool includers = was && (was[NS_FLAGS] & NSF_INCLUDED) && !(ns_space_of(sp.value)[NS_FLAGS] & NSF_OBJECT);
            // A class fixed again cleanly replaces the old one wherever it is held.
            bool replaces = clean && was && (was[NS_FLAGS] & NSF_CLASS) && (ns_space_of(sp.value)[NS_FLAGS] & NSF_CLASS);
            roots_link(&old, includers || replaces ? ws_counted(e[SYM_VALUE]) : 0);
            ns_bind_name(sp.value, ws_ptr(sym.value), 1);
            e = ws_ptr(sym.value);
            if (!(ns_space_of(sp.value)[NS_FLAGS] & NSF_PRIVATE_DEF)) e[2] |= SYMF_PUBLIC;
            if (replaces) oo_replace_class(old.value, sp.value);
            else if (old.value) oo_refresh_includers(old.value, sp.value);
            slot_release(&old.value);
            roots_unlink(&old);
        }
    }
    slot_release(&sym.value);
    slot_release(&sp.value);
    roots_unlink(&sym);
    roots_unlink(&sp);
}

void oo_fix_definition(int depth) {
    Word errors = oo_fix_frame()[FF_ERRORS];
    oo_push_space();
    Word head = 0;
    int kind = oo_parse_head(&head);
    if (kind >= 0) {
        Word saved = oo_fix_frame()[FF_FLAGS] & (FIX_SEVERAL | FIX_REQUIRED);
        if (depth > 0) oo_fix_frame()[FF_FLAGS] &= ~(FIX_SEVERAL | FIX_REQUIRED);
        oo_release_line();
        oo_fix_frame()[FF_INDEX]++;
        oo_parse_body(depth + 1, kind);
        oo_check_interfaces();
        Word *ff = oo_fix_frame();
        ff[FF_FLAGS] |= saved;
        if (depth == 0 && !ff[FF_FIRST]) ff[FF_FIRST] = ws_counted(oo_ref_of(ws_word(ns_current())));
        fix_establish(head, oo_fix_frame()[FF_ERRORS] == errors, depth);
    }
    oo_pop_space();
}

Word *oo_gui_base_class(int n) {
    LocalRoot sym, sp, block;
    roots_link(&sym);
    roots_link(&sp);
    roots_link(&block);
    ns_push_frame();
    Word *inside_se = ns_session_space();
    bool se = inside_se && ns_is_within(ws_word(inside_se), ws_word(ns_current()));
    ns_set_current(se ? ws_word(ns_session_space()) : root_slot(RT_ROOT_SPACE));
    const char16_t *name = GuiClassNameTable[n];
    sym.value = ws_counted(ws_word(sym_lookup(name, str16_len(name), ET_CHAR16, sym_insert, 0)));
    Word *e = ws_ptr(sym.value);
    Word *old = sym_class(e) == NC_NAMESPACE ? ns_space_of(e[SYM_VALUE]) : nullptr;
    if (old && (old[NS_FLAGS] & NSF_CLASS) && old[NS_GUI]) {
        sp.value = ws_counted(ws_word(old));
    } else {
        sp.value = ws_word(ns_create(nullptr));
        ns_space_of(sp.value)[NS_FLAGS] |= NSF_CLASS;
        oo_info_make(sp.value);
        block.value = ws_word(gui_object_block_new(GuiClassTable[n].kind, n));
        gui_attach_property_block(&block.value, n);
        gui_bind_space_object(ns_space_of(sp.value), ws_ptr(block.value));
        oo_class_own_level(sp.value);
        ns_bind_name(sp.value, ws_ptr(sym.value), 1);
    }
    ns_pop_frame();
    Word *answer = ns_space_of(sp.value);
    for (LocalRoot *r : {&block, &sp, &sym}) {
        slot_release(&r->value);
        roots_unlink(r);
    }
    return answer;
}

// ---- The driver ----

// The source-link list as a nested vector of SourceRefs in order of first line.
static Word *fix_links_vector(Word chain) {
    Word count = 0;
    for (Word c = chain; c; c = ws_array_data(ws_ptr(c))[0]) count++;
    Word *v = ws_alloc_array(ET_POINTER, 1, count);
    Word i = count;
    for (Word c = oo_fix_frame()[FF_LINKS]; c; c = ws_array_data(ws_ptr(c))[0])
        ws_array_data(v)[--i] = ws_counted(ws_array_data(ws_ptr(c))[1]);
    // Insertion sort by first line (a few entries; most arrive in order).
    Word *d = ws_array_data(v);
    for (Word a = 1; a < count; a++)
        for (Word b = a; b > 0 && ws_ptr(d[b - 1])[SRC_FIRST] > ws_ptr(d[b])[SRC_FIRST]; b--) std::swap(d[b - 1], d[b]);
    return v;
}

// The names of the fixed-names list, newest first, as 16-bit character vectors (an empty
// vector of empty character vectors when none).
static Word *fix_names_vector() {
    Word count = 0;
    for (Word c = oo_fix_frame()[FF_NAMES]; c; c = ws_array_data(ws_ptr(c))[0]) count++;
    LocalRoot out, item;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, count)));
    roots_link(&item);
    if (!count) ws_array_data(ws_ptr(out.value))[0] = ws_counted(root_slot(INTERN_EMPTY_CHAR_SLOT));
    for (Word i = 0; i < count; i++) {
        Word c = oo_fix_frame()[FF_NAMES];
        for (Word k = 0; k < i; k++) c = ws_array_data(ws_ptr(c))[0];
        item.value = ws_word(pk_symbol_name_vector(ws_ptr(ws_array_data(ws_ptr(c))[1])));
        chars_convert_type(&item.value, ET_CHAR16, 0);
        ws_array_data(ws_ptr(out.value))[i] = item.value;
        item.value = 0;
    }
    roots_unlink(&item);
    roots_unlink(&out);
    return ws_ptr(out.value);
}

// A single function: fixed as one, its name on the fixed-names list, linked to the whole text.
static void fix_single_function() {
    ws_add_ref(oo_fix_frame()[FF_LINES]);
    pi_reg_set(REG_RARG, oo_fix_frame()[FF_LINES]);
    static const uint8_t FixOne[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    oo_fix_in_own_level();
    aplfun_fix(nullptr, FixOne);
    if (pi_kind(Rslt()) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(ws_ptr(Rslt()))].flags & ETF_CHAR) ||
        pi_kind(Rarg()) != BK_SYMBOL)
        err_raise(EN_DOMAIN, 0, 0, FIX_SOURCE, FIX_LINE_FUNCTION);
    LocalRoot sym;
    roots_link(&sym, reg_take(REG_RARG));
    slot_release(&Rslt());
    oo_fix_into_class(sym.value);
    if (oo_fix_frame()[FF_FLAGS] & FIX_SEVERAL) oo_note_fixed_name(sym.value);
    oo_link_source(&sym.value, 0, 0);
    slot_release(&sym.value);
    roots_unlink(&sym);
}

uint32_t oo_fix_run(int ask, int object_kind, int content_kind, Word flags) {
    return oo_fix_run_file(ask, object_kind, content_kind, flags, 0);
}

// The message of the last fix that failed for its diagnostics: the message row's text and
// the error records (empty when the fix failed otherwise).
static std::u16string fix_failure_message;

uint32_t oo_fix_run_file(int ask, int object_kind, int content_kind, Word flags, Word file_record) {
    DiagMark records = diag_records_mark(!oo_fix_frame());
    LocalRoot lines, result, file;
    roots_link(&file, ws_counted(file_record));
    roots_link(&lines, reg_take(REG_RARG));
    roots_link(&result);
    frame_push_mark();
    ns_push_frame();
    Word *ff = oo_fix_frame_push();
    ff[FF_ASK] = (Word)(uint32_t)ask;
    ff[FF_FLAGS] = flags;
    ff[FF_LINES] = lines.value;
    lines.value = 0;
    {
        Word *info = ws_alloc_array(ET_POINTER, 1, 6);
        ff = oo_fix_frame();
        // A script read from a file keeps its file in place of its lines.
        ws_array_data(info)[0] = ws_counted(file.value ? file.value : ff[FF_LINES]);
        ff[FF_INFO] = ws_word(info);
        ff[FF_FILE] = file.value;
        file.value = 0;
        Word k = ws_word(pk_int_scalar(object_kind));
        ws_array_data(ws_ptr(oo_fix_frame()[FF_INFO]))[4] = k;
        k = ws_word(pk_int_scalar(content_kind));
        ws_array_data(ws_ptr(oo_fix_frame()[FF_INFO]))[5] = k;
        oo_compress_info_lines();
    }
    uint32_t en = err_guarded([&] {
        if (object_kind == 1) {
            fix_single_function();
        } else if (!oo_prescan()) {
            oo_definition_pass();
            if (!oo_fix_frame()[FF_ERRORS]) {
                oo_fix_frame()[FF_INDEX] = 0;
                oo_parse_body(0, 0);
            }
        }
    });
    if (en) {
        si_cut_back_to(oo_fix_frame());
        slot_release(&Rarg());
        slot_release(&Rslt());
    }
    // The source links and line pragmas become items 1 and 2 of the SourceInfo.
    {
        Word *v = fix_links_vector(oo_fix_frame()[FF_LINKS]);
        Word *info = ws_ptr(oo_fix_frame()[FF_INFO]);
        slot_release(&ws_array_data(info)[1]);
        ws_array_data(info)[1] = ws_word(v);
    }
    ff = oo_fix_frame();
    Word errors = ff[FF_ERRORS];
    // A fix with errors shows its reports on the session's error output too, so that a user
    // sees why it failed where no Status window shows them (the terminal session, script mode).
    std::u16string own = diag_records_take(records, errors != 0);
    if (errors && !(ff[FF_FLAGS] & FIX_QUIET)) {
        char16_t line[64];
        wfmt_snprintf(line, 64, u"Complete: %ji error%ls.", (int64_t)errors, errors == 1 ? u"" : u"s");
        status_output(line, DIAG_ERROR | STATUS_ECHO);
    }
    ff = oo_fix_frame();
    if (!(ff[FF_FLAGS] & FIX_NO_RESULT)) {
        if (ff[FF_FLAGS] & FIX_SEVERAL) result.value = ws_word(fix_names_vector());
        else result.value = ws_counted(oo_fix_frame()[FF_FIRST]);
    }
    ff = oo_fix_frame();
    if (!ff[FF_DEFS] && !(ff[FF_FLAGS] & FIX_SEVERAL)) en = EN_DOMAIN;
    if (errors && ff[FF_ASK]) {
        for (Word d = ff[FF_DEFS]; d; d = ws_ptr(d)[DR_NEXT])
            if (Word *s = ns_space_of(ws_ptr(d)[DR_SPACE])) s[NS_FLAGS] |= NSF_UNFIXED;
    } else if (errors && !en) {
        en = EN_DOMAIN;
    }
    fix_failure_message.clear();
    if (en == EN_DOMAIN && errors && !own.empty())
        fix_failure_message = dmx_message_format(FIX_DETAIL_SCRIPT) + std::u16string(u": ") + own;
    frame_pop();  // the FixFrame
    frame_pop_mark();
    slot_release(&Larg());
    slot_release(&Rarg());
    if (!en && result.value) pi_reg_set(REG_RSLT, result.value);
    else slot_release(&result.value);
    roots_unlink(&result);
    roots_unlink(&lines);
    roots_unlink(&file);
    return en;
}

// Reads the arguments of ⎕FIX and runs the fix; answers 0 or an error number.
static uint32_t fix_value(bool no_result) {
    static int quiet = -1;
    if (quiet < 0) {
        const char16_t *v = config_value(u"QUIET_FIX");
        quiet = 0;
        for (; v && *v >= u'0' && *v <= u'9'; v++) quiet = quiet * 10 + (*v - u'0');
    }
    int left = 1;
    if (Larg()) {
        if (!pi_is_array(Larg()) || ws_rank(ws_ptr(Larg())) != 0)
            err_raise(EN_RANK, 0, 0, FIX_SOURCE, FIX_LINE_LEFT_RANK);
        left = pk_scalar_to_int(ws_ptr(Larg()), 0);
        slot_release(&Larg());
    }
    Word flags = (quiet ? FIX_QUIET : 0) | (left == 0 ? FIX_UNBOUND : 0) | (left == 2 ? FIX_SEVERAL : 0) |
                 (no_result ? FIX_NO_RESULT : 0);
    int k = pi_kind(Rarg());
    if (k == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(ws_ptr(Rarg()))].flags & ETF_CHAR) &&
        ws_rank(ws_ptr(Rarg())) <= 1) {
        oo_chars32(&Rarg());
        Word *a = ws_ptr(Rarg());
        const char32_t *t = reinterpret_cast<const char32_t *>(ws_array_data(a));
        static const char32_t PREFIX[] = U"file://";
        bool ok = ws_array_count(a) >= 7;
        for (int i = 0; ok && i < 7; i++) ok = t[i] == PREFIX[i];
        if (!ok) err_raise(EN_DOMAIN, FIX_DETAIL_NAME, 0, FIX_SOURCE, FIX_LINE_FILE_NAME);
        // A NUL would end the name early and another file would be read.
        for (Word i = 7; i < ws_array_count(a); i++)
            if (!t[i]) err_raise(EN_DOMAIN, 0, 0, FIX_SOURCE, FIX_LINE_FILE_NAME);
        return oo_fix_file(flags);
    }
    if (k != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, FIX_SOURCE, FIX_LINE_TYPE);
    if (ws_rank(ws_ptr(Rarg())) != 1) err_raise(EN_RANK, 0, 0, FIX_SOURCE, FIX_LINE_RANK);
    Word n = ws_array_count(ws_ptr(Rarg()));
    for (Word i = n; i-- > 0;) {
        Word item = ws_array_data(ws_ptr(Rarg()))[i];
        if (pi_kind(item) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(ws_ptr(item))].flags & ETF_CHAR))
            err_raise(EN_DOMAIN, 0, 0, FIX_SOURCE, FIX_LINE_TYPE);
        if (ws_rank(ws_ptr(item)) > 1) err_raise(EN_RANK, 0, 0, FIX_SOURCE, FIX_LINE_RANK);
    }
    // Character scalars become one-character lines, in a copy of the lines.
    bool scalars = false;
    for (Word i = 0; i < n; i++) scalars |= ws_rank(ws_ptr(ws_array_data(ws_ptr(Rarg()))[i])) == 0;
    if (scalars) {
        LocalRoot copy;
        roots_link(&copy, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
        for (Word i = 0; i < n; i++) {
            Word item = ws_array_data(ws_ptr(Rarg()))[i];
            if (ws_rank(ws_ptr(item)) == 0) {
                Word *v = ws_alloc_array(ET_CHAR32, 1, 1);
                item = ws_array_data(ws_ptr(Rarg()))[i];
                reinterpret_cast<char32_t *>(ws_array_data(v))[0] = char_at(ws_ptr(item), 0);
                ws_array_data(ws_ptr(copy.value))[i] = ws_word(v);
            } else {
                ws_array_data(ws_ptr(copy.value))[i] = ws_counted(item);
            }
        }
        slot_release(&Rarg());
        pi_reg_set(REG_RARG, copy.value);
        roots_unlink(&copy);
    }
    ScriptKinds kinds = oo_classify_lines(Rarg());
    return oo_fix_run(0, kinds.object, kinds.content, flags);
}

void quad_fix() {
    fix_failure_message.clear();
    uint32_t en = fix_value(!interp_flags[IFB_RESULT_WANTED]);
    if (!en) return;
    bool file = (en >= 18 && en <= 38) || (en >= 100 && en <= 999);
    // A fix that failed for its diagnostics says which in ⎕DMX's message.
    if (en == EN_DOMAIN && !fix_failure_message.empty())
        err_raise_message(en, FIX_DETAIL_SCRIPT, 0, FIX_SOURCE, FIX_LINE_RAISE, fix_failure_message.c_str());
    err_raise(en, file ? FIX_DETAIL_FILE : FIX_DETAIL_SCRIPT, 0, FIX_SOURCE, FIX_LINE_RAISE);
}

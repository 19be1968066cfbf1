// The script formatter: lays the lines of a script out again, one indentation step a nesting
// level, and brings its functions into their canonical listing form (see scripthead.h). A
// FixFrame is the line cursor; the lines it holds are a private copy, replaced line by line.
//
// Routines: script_format, script_format_line, script_format_function (one TabStops step a nesting
// level, :Access/:Implements/:End… one level out, comments kept, functions in del form and dfns
// over several lines in their canonical listing form, text that does not fix left alone).
#include <algorithm>
#include <string>
#include <vector>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "ide/ideoptions.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/functions/fnrepr.h"
#include "oo/script.h"
#include "oo/scripthead.h"
#include "err.h"

namespace {

const int FORMAT_REGS = 11;  // registers 0-10 are set aside while a function is fixed

// Blanks per nesting level: the editor's indentation step.
Word format_step() { return std::clamp(ide_options.tab_stops, 1, 32); }

bool format_blank(char32_t c) { return c == U' ' || c == U'\t'; }

// The current line of the FixFrame.
std::u32string format_current() {
    Word n;
    const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
    return t ? std::u32string(t, (size_t)n) : std::u32string();
}

// Whether the line's first word (past blanks and, with attribute, one "[…]") is ":" and one of
// the keywords, case ignored and whole word.
bool format_first_word(const std::u32string &line, bool attribute, std::initializer_list<const char16_t *> words) {
    size_t p = 0, n = line.size();
    while (p < n && format_blank(line[p])) p++;
    if (attribute && p < n && line[p] == U'[') {
        size_t close = line.find(U']', p);
        if (close != std::u32string::npos) {
            p = close + 1;
            while (p < n && format_blank(line[p])) p++;
        }
    }
    if (p >= n || line[p] != U':') return false;
    size_t q = ++p;
    while (q < n && oo_name_char(line[q])) q++;
    for (const char16_t *w : words)
        if (oo_word_is(line.data() + p, (Word)(q - p), w)) return true;
    return false;
}

// The lines as a nested vector of char32 vectors (count 1).
Word *format_vector(const std::vector<std::u32string> &lines) {
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)lines.size())));
    for (size_t i = 0; i < lines.size(); i++) ws_array_data(ws_ptr(v.value))[i] = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        Word *t = ws_alloc_array(ET_CHAR32, 1, (Word)lines[i].size());
        std::copy(lines[i].begin(), lines[i].end(), reinterpret_cast<char32_t *>(ws_array_data(t)));
        ws_array_data(ws_ptr(v.value))[i] = ws_word(t);
    }
    roots_unlink(&v);
    return ws_ptr(v.value);
}

// The canonical source lines of the function the lines define (header first), or false when
// they fix no function. Registers 0-10 and the frame list come back as they were.
bool format_canonical_lines(const std::vector<std::u32string> &lines, std::vector<std::u32string> *out) {
    reg_save(0, FORMAT_REGS);
    Word mark = reg_ctx.frame_list;
    LocalRoot made;
    roots_link(&made, 0);
    uint32_t en = err_guarded([&] {
        pi_reg_set(REG_RARG, ws_word(format_vector(lines)));
        fix_frame_push();
        iofun_fix(0);
        made.value = reg_take(REG_RSLT);
        fix_frame_end();
        slot_release(&Rarg());
        int k = pi_kind(made.value);
        if (k != BK_FNBODY && !(k == BK_RECORD && pi_tag(ws_ptr(made.value)) == DFN_TYPE)) return;
        ws_add_ref(made.value);
        pi_reg_set(REG_RARG, made.value);
        fn_source_lines();
        Word v = Rslt();
        for (Word i = 0; v && i < ws_array_count(ws_ptr(v)); i++) {
            LocalRoot line;
            roots_link(&line, ws_counted(ws_array_data(ws_ptr(Rslt()))[i]));
            oo_chars32(&line.value);
            const char32_t *t = reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(line.value)));
            out->emplace_back(t, (size_t)ws_array_count(ws_ptr(line.value)));
            slot_release(&line.value);
            roots_unlink(&line);
            v = Rslt();
        }
    });
    while (en && reg_ctx.frame_list != mark && pi_top_frame()) frame_pop();
    reg_restore(0, FORMAT_REGS);
    bool fixed = !en && !out->empty();
    slot_release(&made.value);
    roots_unlink(&made);
    if (!fixed) out->clear();
    return fixed;
}

}  // namespace

bool line_is_comment(const std::u32string &line) {
    size_t p = 0;
    while (p < line.size() && format_blank(line[p])) p++;
    return p < line.size() && line[p] == U'⍝';
}

std::u32string line_shift_comment(const std::u32string &line) {
    size_t p = 0;
    while (p < line.size() && line[p] == U' ') p++;
    if (p <= 1 || p >= line.size() || line[p] != U'⍝') return line;
    std::u32string out = U" " + line.substr(p);
    out.resize(line.size(), U' ');
    return out;
}

void script_blank_del(std::u32string &line) {
    size_t p = 0;
    while (p < line.size() && format_blank(line[p])) p++;
    if (p < line.size() && line[p] == U'∇') line[p] = U' ';
}

void script_replace_line(const std::u32string &line) {
    Word i = oo_fix_frame()[FF_INDEX];
    std::vector<std::u32string> one{line};
    LocalRoot v;
    roots_link(&v, ws_word(format_vector(one)));
    Word *ff = oo_fix_frame();
    Word *item = &ws_array_data(ws_ptr(ff[FF_LINES]))[i];
    slot_release(item);
    ff = oo_fix_frame();
    ws_array_data(ws_ptr(ff[FF_LINES]))[i] = ws_counted(ws_array_data(ws_ptr(v.value))[0]);
    slot_release(&v.value);
    roots_unlink(&v);
    oo_load_line(i);
}

int script_depth_after(int depth) {
    std::u32string line = format_current();
    if (format_first_word(line, false, {u"NAMESPACE", u"CLASS", u"INTERFACE", u"PROPERTY"})) return depth + 1;
    if (format_first_word(line, false, {u"ENDNAMESPACE", u"ENDCLASS", u"ENDINTERFACE", u"ENDPROPERTY"}))
        return depth > 0 ? depth - 1 : 0;
    return depth;
}

bool script_is_outdented() {
    return format_first_word(format_current(), true,
                             {u"ELSE", u"OVERWRITE", u"ACCESS", u"USING", u"RETURNS", u"PARAMETERLIST",
                              u"SIGNATURE", u"IMPLEMENTS", u"CASE", u"CASELIST", u"IMPORTS", u"INCLUDES",
                              u"ENDCLASS", u"ENDNAMESPACE", u"ENDINTERFACE", u"ENDPROPERTY", u"REFERENCE"});
}

int script_format_line(int depth) {
    int after = script_depth_after(depth);
    int outdent = script_is_outdented() ? 1 : 0;
    std::u32string line = format_current();
    if (line_is_comment(line)) return after;
    Word want = format_step() * (Word)(depth - outdent);
    size_t lead = 0;
    while (lead < line.size() && format_blank(line[lead])) lead++;
    if (want >= 0 && (Word)lead != want)
        script_replace_line(std::u32string((size_t)want, U' ') + line.substr(lead));
    return after;
}

std::u32string script_function_line(int depth, const std::vector<std::u32string> &canonical, Word k, bool mark) {
    std::u32string line = k >= 1 && k <= (Word)canonical.size() ? canonical[(size_t)k - 1] : std::u32string();
    if (!mark && line_is_comment(line)) return line;
    return std::u32string((size_t)(format_step() * depth), U' ') + (mark ? U"∇" : U" ") + line_shift_comment(line);
}

void script_format_function(int depth, Word first, Word last, bool dfn) {
    std::vector<std::u32string> lines, canonical;
    for (Word i = first; i <= last; i++) {
        oo_load_line(i);
        lines.push_back(format_current());
    }
    if (!dfn) {
        script_blank_del(lines.front());
        script_blank_del(lines.back());
    }
    if (format_canonical_lines(lines, &canonical)) {
        // A dfn fixed without its name lists from its brace: the name goes back in front.
        if (dfn && !canonical[0].empty() && canonical[0][0] == U'{') {
            const std::u32string &head = lines.front();
            size_t p = 0;
            while (p < head.size() && format_blank(head[p])) p++;
            size_t q = p;
            while (q < head.size() && oo_name_char(head[q])) q++;
            canonical[0] = head.substr(p, q - p) + U"←" + canonical[0];
        }
        for (Word k = 0; k <= last - first; k++) {
            oo_load_line(first + k);
            script_replace_line(script_function_line(depth, canonical, k + 1, !dfn && (k == 0 || k == last - first)));
        }
    }
    oo_load_line(last);
}

void script_format_del_block(int depth) {
    Word head = oo_fix_frame()[FF_INDEX], count = oo_line_count();
    int braces = 0;
    for (Word i = head + 1; i < count; i++) {
        oo_load_line(i);
        std::u32string line = format_current();
        size_t p = 0;
        while (p < line.size() && format_blank(line[p])) p++;
        if (p < line.size() && line[p] == U'∇' && braces <= 0) return script_format_function(depth, head, i, false);
        oo_walk_braces(0, &braces, false);
    }
    // No closing del: the lines are left as they are.
    oo_load_line(count);
}

void script_format() {
    // Anything but a vector of lines is given back as it is.
    if (!pi_is_block(Rarg()) || ws_elem_type(ws_ptr(Rarg())) != ET_POINTER) return pi_reg_move(REG_RARG, REG_RSLT);
    LocalRoot copy;
    roots_link(&copy, 0);
    {
        Word n = ws_array_count(ws_ptr(Rarg()));
        copy.value = ws_word(ws_alloc_array(ET_POINTER, 1, n));
        for (Word i = 0; i < n; i++) ws_array_data(ws_ptr(copy.value))[i] = ws_counted(ws_array_data(ws_ptr(Rarg()))[i]);
    }
    slot_release(&Rarg());
    Word *ff = oo_fix_frame_push();
    ff[FF_FLAGS] = FIX_QUIET;
    ff[FF_LINES] = copy.value;
    roots_unlink(&copy);
    int depth = 0;
    for (Word i = 0; i < oo_line_count(); i = oo_fix_frame()[FF_INDEX] + 1) {
        oo_load_line(i);
        oo_skip_blanks(true);
        Word n, p = oo_fix_frame()[FF_POS];
        const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
        if (p >= n) continue;
        if (t[p] == U'∇') {
            script_format_del_block(depth);
            continue;
        }
        Word last = oo_dfn_extent();
        if (last == -2) break;  // a dfn that never closes: the rest stays as it is
        if (last > i) {
            script_format_function(depth, i, last, true);
            continue;
        }
        oo_load_line(i);
        depth = script_format_line(depth);
    }
    oo_release_line();
    ff = oo_fix_frame();
    Word lines = ff[FF_LINES];
    ff[FF_LINES] = 0;
    frame_pop();
    pi_reg_set(REG_RSLT, lines);
}

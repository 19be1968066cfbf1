// Services over the scanner: the session's tokenising step (host_tokenise_line) and I-beam 60,
// the token listing (tokenise_lines).
#include "core/tokens/scan.h"

#include <cstring>
#include <string>
#include <vector>

#include "char_macros.h"
#include "core/defn.h"
#include "core/tokens/keywords.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "display/channel.h"
#include "display/detok.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/functions/locals.h"
#include "names/symtab.h"
#include "sysfns/sysnames.h"

int host_tokenise_line() {
    slot_release(&reg_ctx.regs[REG_LINE].value);
    locals_release();
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    int r = scan_line(nullptr, nullptr);
    locals_trim_pop();
    slot_release(&Rarg());
    if (r == SCAN_OK) ctrl_link_line(ws_ptr(reg_ctx.regs[REG_LINE].value));
    return r;
}

void names_tokenise() {
    Word r = Rarg();
    Word *a = ws_ptr(r);
    if ((uint64_t)r < SMALL_CODE_LIMIT || ws_kind(a) != BK_SIMPLE ||
        !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR) || ws_rank(a) > 2)
        err_raise(EN_DOMAIN, 0, 0, "tokenise", 457);
    if (ws_rank(a) == 2) {
        // Each row and one blank.
        Word rows = a[3], cols = a[4];
        chars_convert_type(&Rarg(), ET_CHAR32, 0);
        Word *v = ws_alloc_array(ET_CHAR32, 1, rows * (cols + 1));
        const char32_t *from = reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(Rarg())));
        char32_t *to = reinterpret_cast<char32_t *>(ws_array_data(v));
        for (Word k = 0; k < rows; k++, from += cols, to += cols + 1) {
            memcpy(to, from, (size_t)cols * 4);
            to[cols] = U' ';
        }
        pi_reg_set(REG_RARG, ws_word(v));
    }
    // The current line and its name list wait in local roots.
    LocalRoot line, names;
    roots_link(&line, reg_ctx.regs[REG_LINE].value);
    line.pos = reg_ctx.regs[REG_LINE].pos;
    reg_ctx.regs[REG_LINE].value = 0;
    roots_link(&names, reg_ctx.local_names);
    reg_ctx.local_names = 0;  // the root holds its one reference while the new list is made
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    // The scanner wants a character at least: an empty text scans as one blank.
    if (!ws_array_count(ws_ptr(Rarg()))) pi_reg_set(REG_RARG, ws_word(pk_vector_from_str8(" ")));
    int result = scan_line(nullptr, nullptr);
    locals_pop_shadows();
    slot_release(&Rarg());
    Rarg() = reg_ctx.regs[REG_LINE].value;
    reg_ctx.regs[REG_LINE].value = 0;
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = reg_ctx.local_names;
    reg_ctx.local_names = names.value;
    reg_ctx.regs[REG_LINE].value = line.value;
    reg_ctx.regs[REG_LINE].pos = line.pos;
    roots_unlink(&names);
    roots_unlink(&line);
    if (result != SCAN_OK) {
        slot_release(&reg_ctx.regs[REG_WORK].value);
        err_raise(EN_LIMIT, 0, 0, "tokenise", 366);
    }
}

// ---- Token texts ----

// The line in the current-line register written by the detokeniser into a growing buffer, cut
// into one char32 vector per token text (one per number of a strand): a nested vector (count 1).
static Word *line_texts() {
    std::vector<int64_t> spans;
    detok_listing.line_slot = &reg_ctx.regs[REG_LINE].value;
    detok_listing.names_slot = &reg_ctx.local_names;
    detok_listing.last = tok_byte_count(ws_ptr(reg_ctx.regs[REG_LINE].value)) - 1;
    detok_listing.spans = &spans;
    LocalRoot text, out;
    roots_link(&text, 0);
    outbuf_open(&text.value);
    detok_line_out(0, outbuf_reserve, nullptr, 0, 0);
    outbuf_close();
    detok_listing.spans = nullptr;
    Word count = (Word)spans.size() / 2;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, count)));
    for (Word k = 0; k < count; k++) {
        Word len = spans[2 * k + 1] - spans[2 * k];
        Word *v = ws_alloc_array(ET_CHAR32, 1, len);
        const Word *chars = ws_array_data(ws_ptr(text.value));
        memcpy(ws_array_data(v), reinterpret_cast<const char32_t *>(chars) + spans[2 * k], len * 4);
        ws_array_data(ws_ptr(out.value))[k] = ws_word(v);
    }
    roots_unlink(&out);
    slot_release(&text.value);
    roots_unlink(&text);
    return ws_ptr(out.value);
}

// Scans the text in Rarg with a fresh name list; answers its texts. LIMIT ERROR when the scan
// fails. Rarg is consumed.
static Word *tokenise_one() {
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    int r = scan_line(nullptr, nullptr);
    locals_pop_shadows();
    slot_release(&Rarg());
    if (r != SCAN_OK) {
        locals_release();
        err_raise(EN_LIMIT, 0, 0, "tokenise", 366);
    }
    Word *texts = line_texts();
    slot_release(&reg_ctx.regs[REG_LINE].value);
    locals_release();
    return texts;
}

void tokenise_lines() {
    // The argument, the current line and the name list wait in local roots.
    LocalRoot arg, line, names;
    roots_link(&arg, Rarg());
    Rarg() = 0;
    roots_link(&line, reg_ctx.regs[REG_LINE].value);
    line.pos = reg_ctx.regs[REG_LINE].pos;
    reg_ctx.regs[REG_LINE].value = 0;
    roots_link(&names, reg_ctx.local_names);
    reg_ctx.local_names = 0;

    Word *a = ws_ptr(arg.value);
    bool simple = (uint64_t)arg.value >= SMALL_CODE_LIMIT && ws_kind(a) == BK_SIMPLE;
    bool nested = (uint64_t)arg.value >= SMALL_CODE_LIMIT && ws_kind(a) == BK_NESTED;
    if (!simple && !nested) err_raise(EN_DOMAIN, 0, 0, "tokenise", 457);
    Word *result;
    if (simple) {
        if (!(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR))
            err_raise(EN_DOMAIN, 0, 0, "tokenise", 457);
        if (ws_rank(a) > 2) err_raise(EN_RANK, 0, 0, "tokenise", 356);
        if (ws_rank(a) < 2) {
            ws_add_ref(arg.value);
            Rarg() = arg.value;
            result = tokenise_one();
        } else {
            chars_convert_type(&arg.value, ET_CHAR32, 0);
            Word rows = ws_ptr(arg.value)[3], cols = ws_ptr(arg.value)[4];
            LocalRoot out;
            roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, rows)));
            for (Word k = 0; k < rows; k++) {
                Word *v = ws_alloc_array(ET_CHAR32, 1, cols);
                const char32_t *row =
                    reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(arg.value))) + k * cols;
                memcpy(ws_array_data(v), row, (size_t)cols * 4);
                Rarg() = ws_word(v);
                Word *texts = tokenise_one();
                ws_array_data(ws_ptr(out.value))[k] = ws_word(texts);
            }
            roots_unlink(&out);
            result = ws_ptr(out.value);
        }
    } else {
        if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, "tokenise", 448);
        Word n = ws_array_count(a);
        for (Word k = 0; k < n; k++) {
            Word item = ws_array_data(a)[k];
            Word *p = ws_ptr(item);
            if ((uint64_t)item < SMALL_CODE_LIMIT || ws_kind(p) != BK_SIMPLE ||
                !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR))
                err_raise(EN_DOMAIN, 0, 0, "tokenise", 457);
            if (ws_rank(p) > 1) err_raise(EN_RANK, 0, 0, "tokenise", 453);
        }
        LocalRoot out;
        roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
        for (Word k = 0; k < n; k++) {
            Word item = ws_array_data(ws_ptr(arg.value))[k];
            ws_add_ref(item);
            Rarg() = item;
            Word *texts = tokenise_one();
            ws_array_data(ws_ptr(out.value))[k] = ws_word(texts);
        }
        roots_unlink(&out);
        result = ws_ptr(out.value);
    }
    slot_release(&Rslt());
    Rslt() = ws_word(result);

    slot_release(&arg.value);
    roots_unlink(&names);
    reg_ctx.local_names = names.value;
    roots_unlink(&line);
    reg_ctx.regs[REG_LINE].value = line.value;
    reg_ctx.regs[REG_LINE].pos = line.pos;
    roots_unlink(&arg);
}

// ⎕DM and the statement of the session's error display, from one error-location record.
//
// The statement is written into the growing output buffer by the detokeniser, whose answer is
// the column of the failing token; the caret line is that many blanks and ∧. The message of an
// error that arose in text being executed begins with ⍎.
#include "session/errdm.h"

#include <string>

#include "cmdline.h"
#include "core/defn.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "display/channel.h"
#include "display/detok.h"
#include "display/dmx.h"
#include "display/listing.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "session.h"
#include "sysfns/errtext.h"

static bool errdm_is_ref(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT; }

bool err_has_statement(const Word *rec) {
    if (!errdm_is_ref(rec[ELW_LINE]) || !errdm_is_ref(rec[ELW_NAMES])) return false;
    int kind = ws_kind(ws_ptr(rec[ELW_LINE]));
    return kind == BK_SIMPLE || (kind == BK_RAW && rec[ELW_SYMBOL]);
}

int64_t err_statement_out(Word *rec, Word *line_slot, Word *names_slot) {
    // The record moves with the buffer's allocations: what is needed of it is read first.
    Word pos = rec[ELW_POSITION], line_no = rec[ELW_LINE_NO];
    std::u32string owner;
    if (rec[ELW_SYMBOL]) {
        Word *sym = ws_ptr(rec[ELW_SYMBOL]);
        if (sym_name_wide(sym))
            for (const char16_t *c = static_cast<const char16_t *>(sym_name(sym)); *c; c++) owner += *c;
        else
            for (const uint8_t *c = static_cast<const uint8_t *>(sym_name(sym)); *c; c++) owner += *c;
        std::string number = "[" + std::to_string(line_no) + "] ";
        owner.append(number.begin(), number.end());
    } else if (!script_mode) {
        owner.assign(SESSION_PROMPT_WIDTH, U' ');
    }
    line_writer_chars = owner.data();
    outbuf_reserve((int64_t)owner.size(), 0);
    // The position counts from the line's data (a token line's header first, a function
    // body's words after its block header), one past the cursor.
    Word *line = ws_ptr(*line_slot);
    detok_listing.line_slot = line_slot;
    detok_listing.names_slot = names_slot;
    detok_listing.spans = nullptr;
    int64_t column;
    Word target;
    if (ws_kind(line) == BK_RAW) {  // a line of a defined function
        Word start, last;
        disp_body_line(line, line_no, &start, &last);
        detok_listing.last = last;
        target = pos > 1 ? pos + 3 * (Word)sizeof(Word) : 0;
        column = detok_line_out(target, outbuf_reserve, nullptr, (line[2] & FNB_PREFIX) ? 1 : 0,
                                start);
    } else {
        target = pos > TOKEN_HEADER_BYTES ? pos - TOKEN_HEADER_BYTES : 0;
        detok_listing.last = tok_byte_count(line) - 1;
        column = detok_line_out(target, outbuf_reserve, nullptr, 0, 0);
    }
    return target ? column : (int64_t)owner.size();
}

// A character vector as char32 (its own block when it is char32 already), counted.
static Word wide_chars(Word v) {
    Word *a = ws_ptr(v);
    if (ws_elem_type(a) == ET_CHAR32 && ws_rank(a) == 1) {
        ws_add_ref(v);
        return v;
    }
    // Copied out before anything is allocated (v has no root), with room for the NUL that
    // pk_chars_to_str32 appends.
    Word n = ws_rank(a) == 0 ? 1 : ws_array_count(a);
    std::u32string text((size_t)n + 1, U'\0');
    pk_chars_to_str32(a, text.data(), n);
    return ws_word(pk_vector_from_str32n(text.data(), (size_t)n));
}

// ⍎ followed by the characters of the message in the slot, which it replaces.
static void execute_marked(Word *slot) {
    Word *a = ws_ptr(*slot);
    Word n = ws_rank(a) == 0 ? 1 : ws_array_count(a);
    std::u32string text((size_t)n + 2, U'\0');  // ⍎, the message and the NUL appended
    text[0] = U'⍎';
    pk_chars_to_str32(a, text.data() + 1, n);
    slot_release(slot);
    *slot = ws_word(pk_vector_from_str32n(text.data(), (size_t)n + 1));
}

Word *err_build_dm(Word *record) {
    Word context = record[DMX_CONTEXT];
    if (errdm_is_ref(context) && ws_kind(ws_ptr(context)) == BK_NESTED && ws_rank(ws_ptr(context)) == 1) {
        ws_add_ref(context);
        return ws_ptr(context);
    }
    if (!errdm_is_ref(context) || frame_class(ws_ptr(context)) != FC_FN) {
        Word e = reg_ctx.shared_scalars[2];
        ws_add_ref(e);
        return ws_ptr(e);
    }
    LocalRoot rec, out, line, names, items[3];
    roots_link(&rec, ws_word(record));
    ws_add_ref(rec.value);
    roots_link(&out, 0);
    roots_link(&line, 0);
    roots_link(&names, 0);
    for (LocalRoot &r : items) roots_link(&r, 0);
    uint32_t en = (uint32_t)record[DMX_EN];
    Word signalled = errdm_is_ref(record[DMX_EM_SIGNALLED]) ? record[DMX_EM_SIGNALLED]
                                                       : dmx_signalled_property(record[DMX_NS], SP_EM);
    Word *loc = ws_ptr(record[DMX_CONTEXT]);
    bool in_execute = frame_subtype(loc) == FNF_EXECUTE;
    if (signalled) items[0].value = wide_chars(signalled);
    else items[0].value = ws_word(pk_wstr_vector(error_message_text(en)));
    if (in_execute) execute_marked(&items[0].value);
    loc = ws_ptr(ws_ptr(rec.value)[DMX_CONTEXT]);
    if (err_has_statement(loc)) {
        line.value = loc[ELW_LINE];
        ws_add_ref(line.value);
        names.value = loc[ELW_NAMES];
        ws_add_ref(names.value);
        outbuf_open(&out.value);
        loc = ws_ptr(ws_ptr(rec.value)[DMX_CONTEXT]);
        int64_t column = err_statement_out(loc, &line.value, &names.value);
        outbuf_close();
        items[1].value = out.value;
        out.value = 0;
        Word *caret = ws_alloc_array(ET_CHAR32, 1, (Word)column + 1);
        char32_t *c = reinterpret_cast<char32_t *>(ws_array_data(caret));
        for (int64_t i = 0; i < column; i++) c[i] = U' ';
        c[column] = U'∧';
        items[2].value = ws_word(caret);
    } else {
        items[1].value = ws_word(ws_alloc_array(ET_CHAR32, 1, 0));
        items[2].value = ws_word(ws_alloc_array(ET_CHAR32, 1, 0));
    }
    Word *v = ws_alloc_array(ET_POINTER, 1, 3);
    for (int i = 0; i < 3; i++) {
        ws_array_data(v)[i] = items[i].value;
        items[i].value = 0;
    }
    for (int i = 2; i >= 0; i--) roots_unlink(&items[i]);
    slot_release(&names.value);
    slot_release(&line.value);
    slot_release(&rec.value);
    roots_unlink(&names);
    roots_unlink(&line);
    roots_unlink(&out);
    roots_unlink(&rec);
    return v;
}

// The name under the cursor as a record, its builders and the word before the cursor (see
// nameedit_cursor.h).
#include "editor/nameedit_cursor.h"

#include <cstdlib>
#include <string>

#include "editor/names.h"
#include "editor/outline.h"
#include "editor/wintable.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/symtab.h"
#include "remote/workspace.h"

namespace {

const int NAME_RECORD_FIRST_REG = 0, NAME_RECORD_REGS = 4;

Word *nac_empty() { return ws_alloc_array(ET_BOOL, 1, 0); }

Word *nac_char16(const char32_t *text, Word n) {
    Word *v = ws_alloc_array(ET_CHAR16, 1, n);
    char16_t *d = (char16_t *)ws_array_data(v);
    for (Word i = 0; i < n; i++) d[i] = (char16_t)text[i];
    return v;
}

bool nac_name_char(char32_t c) {
    if (c == U'.' || c == U'⎕' || c == U'#') return true;
    char32_t probe[2] = {U'a', c};
    return scan_simple_name(probe, 2) == 2;
}

}  // namespace

Word name_record_build(const char32_t *text, Word n, Word start, Word length, bool resolve) {
    reg_save(NAME_RECORD_FIRST_REG, NAME_RECORD_REGS);
    LocalRoot record;
    roots_link(&record, ws_word(ws_alloc_array(ET_POINTER, 1, 3)));
    Word *items = ws_array_data(ws_ptr(record.value));
    items[NAC_TEXT] = items[NAC_LINE] = items[NAC_SYMBOL] = 0;
    if (start > n) start = n;
    if (start + length > n) length = n - start;
    items[NAC_TEXT] = ws_word(nac_char16(text + start, length));
    items = ws_array_data(ws_ptr(record.value));
    Word line = line_ref_number(text, start + length, n);
    items[NAC_LINE] = ws_word(line > 0 ? pk_int64_scalar(line) : nac_empty());
    items = ws_array_data(ws_ptr(record.value));
    Word *e = nullptr;
    if (resolve && length > 0) {
        LocalRoot name;
        roots_link(&name, ws_counted(items[NAC_TEXT]));
        e = sym_resolve_array(&name.value, nullptr, nullptr, SRA_CREATE);
        slot_release(&name.value);
        roots_unlink(&name);
    }
    Word sym = e ? ws_counted(ws_word(e)) : ws_word(nac_empty());
    ws_array_data(ws_ptr(record.value))[NAC_SYMBOL] = sym;
    roots_unlink(&record);
    reg_clear_range(NAME_RECORD_FIRST_REG, NAME_RECORD_FIRST_REG + NAME_RECORD_REGS - 1);
    reg_restore(NAME_RECORD_FIRST_REG, NAME_RECORD_REGS);
    return record.value;
}

Word name_text_qualified(void *user, const char32_t *text, Word start, Word length) {
    std::u32string path;
    Word *rec = user ? editref_record(static_cast<EditWindowRef *>(user)) : nullptr;
    if (rec && (rec[2] & 0xFFFF) == EDIT_RECORD_TYPE && jwm_kind_of_record(rec) != WINDOW_KIND_SESSION)
        path = outline_class_path(rec[ER_OUTLINE], editrec_int(rec, ER_CURSOR_LINE));
    if (!path.empty()) path += U'.';
    path.append(text + start, (size_t)length);
    return ws_word(pk_vector_from_str32n(path.data(), path.size()));
}

// The entry a token names, followed from the current space (uncounted), or null: a system name
// (⎕SE paths aside), no such name, or a name without a class. Nothing is created.
static Word *name_entry_of(const char32_t *name, Word length) {
    bool se_path = length > 3 && (name[1] | 0x20) == 's' && (name[2] | 0x20) == 'e' && name[3] == U'.';
    if (length <= 0 || (name[0] == U'⎕' && !se_path)) return nullptr;
    Word *e = sym_resolve_path(name, length, ET_CHAR32, nullptr);
    return e && sym_class(e) != 0 ? e : nullptr;
}

Word name_value_at(void *, const char32_t *text, Word start, Word length) {
    Word *e = name_entry_of(text + start, length);
    Word v = e ? e[SYM_VALUE] : 0;
    return ws_is_block(v) ? ws_counted(v) : 0;
}

namespace {

struct ValueTipFind {
    Word *entry;
    Word start, length;
};

Word value_tip_keep(void *user, const char32_t *text, Word start, Word length) {
    Word *e = name_entry_of(text + start, length);
    if (!e) return 0;
    *static_cast<ValueTipFind *>(user) = {e, start, length};
    return 1;
}

}  // namespace

Word *value_tip_entry(int id, Word text, int column, int32_t *from, int32_t *length) {
    if (jwm_row_of_id(id) < 0) return nullptr;
    int32_t n = 0;
    char32_t *chars = edit_text_chars(text, &n);
    ValueTipFind found{nullptr, 0, 0};
    // The name the column is in, or one it just follows (a caret after the name).
    if (chars && n > 0 && !name_scan_at(chars, n, column, scan_name_token, value_tip_keep, &found, nullptr) &&
        column > 0)
        name_scan_at(chars, n, column - 1, scan_name_token, value_tip_keep, &found, nullptr);
    free(chars);
    if (found.entry && from) *from = (int32_t)found.start;
    if (found.entry && length) *length = (int32_t)found.length;
    return found.entry;
}

int value_tip_lookup(int id, Word text, int column, Word *value) {
    Word *e = value_tip_entry(id, text, column, nullptr, nullptr);
    Word v = e ? e[SYM_VALUE] : 0;
    if (!ws_is_block(v)) return 0;
    slot_release(value);
    *value = ws_counted(v);
    return 1;
}

int32_t ac_word_before(const char32_t *text, Word length, Word position, Word *word, int32_t flags) {
    if (position < 0 || position > length) return flags | AC_WORD_INSIDE;
    if (position < length) {
        char32_t c = text[position];
        if (c != U' ' && c != U'}' && c != U')' && c != U']') return flags | AC_WORD_INSIDE;
    }
    Word first = 0;
    while (first < position && text[first] == U' ') first++;
    Word from = first, to = position;
    int32_t context = 0;
    if (!(flags & 0x20)) {
        const char32_t *at = text + first;
        Word count = position - first;
        context = ac_syscmd_context(&at, &count, flags);
        if (context & 6) {
            from = at - text;  // the argument so far
        } else if (context == AC_CTX_USER_COMMAND || (first < position && text[first] == U')' && (flags & 0x40))) {
            from = first + 1;  // the command's name
            for (to = from; to < position && text[to] != U' '; to++) {}
        } else {
            for (from = to; from > first && nac_name_char(text[from - 1]); from--) {}
            while (from < to && !(text[from] == U'⎕' || text[from] == U'#' || scan_simple_name(text + from, to - from) > 0))
                from++;
            bool excluded = from < to && (text[from] == U'⎕' || (from > 0 && text[from - 1] == U':'));
            if ((flags & 0x10) && excluded) from = to;
        }
    }
    slot_release(word);
    *word = ws_word(pk_vector_from_str32n(text + from, (size_t)(to - from)));
    return flags | context;
}

// The assembly search list of ⎕USING and the one-character UTF-8 codec.
#include "names/external/using.h"

#include <vector>

#include "char_macros.h"
#include "dotnet/bridge.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/sysvar.h"
#include "threads/thread_table.h"

static const char16_t HANDLE_NAME[] = u" NetUsingHandle";
static const char16_t CORE_ASSEMBLY[] = u"mscorlib.dll";


// The items of a ⎕USING value (a nested vector of character vectors), or 0 items.
static Word using_count(Word value) {
    if (!ws_is_block(value) || ws_kind(ws_ptr(value)) != BK_NESTED) return 0;
    return ws_array_count(ws_ptr(value));
}

// Item i's characters and length; the position of its first comma (length when none).
static Word item_text(Word value, Word i, char32_t *buf, Word max, Word *comma) {
    Word *item = ws_ptr(ws_array_data(ws_ptr(value))[i]);
    Word n = (Word)pk_chars_to_str32(item, buf, max);
    *comma = n;
    for (Word k = 0; k < n; k++)
        if (buf[k] == U',') {
            *comma = k;
            break;
        }
    return n;
}

const Word USING_ITEM_MAX = 4096;

// Appends units to buf while they fit; keeps the count either way.
static void using_put(char16_t *buf, size_t capacity, size_t *at, const char32_t *s, Word n) {
    for (Word k = 0; k < n; k++, (*at)++)
        if (buf && *at + 1 < capacity) buf[*at] = (char16_t)s[k];
}

size_t using_assembly_text(Word value, char16_t *buf, size_t capacity) {
    size_t at = 0;
    for (const char16_t *c = CORE_ASSEMBLY; *c; c++, at++)
        if (buf && at + 1 < capacity) buf[at] = *c;
    static char32_t item[USING_ITEM_MAX + 1];
    for (Word i = 0, n = using_count(value); i < n; i++) {
        Word comma, len = item_text(value, i, item, USING_ITEM_MAX, &comma);
        if (comma == len) continue;
        using_put(buf, capacity, &at, item + comma, len - comma);  // the comma and the assembly
    }
    if (buf && capacity) buf[at < capacity ? at : capacity - 1] = 0;
    return at;
}

size_t using_namespaces_text(char16_t *buf, size_t capacity) {
    Word value = *sysvar_cell(SVN_USING);
    static char32_t item[USING_ITEM_MAX + 1];
    size_t at = 0;
    bool empty_written = false, first = true;
    for (Word i = 0, n = using_count(value); i < n; i++) {
        Word comma;
        item_text(value, i, item, USING_ITEM_MAX, &comma);
        if (comma == 0) {
            if (empty_written) continue;
            empty_written = true;
        }
        size_t need = (first ? 0 : 1) + (size_t)comma;
        if (buf && at + need + 1 > capacity) break;  // the field does not fit: stop here
        if (!first) using_put(buf, capacity, &at, U",", 1);
        using_put(buf, capacity, &at, item, comma);
        first = false;
    }
    if (buf && capacity) buf[at] = 0;
    return at;
}

int using_name_lengths(Word value, int *shortest) {
    static char32_t item[USING_ITEM_MAX + 1];
    int longest = -1;
    *shortest = -1;
    for (Word i = 0, n = using_count(value); i < n; i++) {
        Word comma;
        item_text(value, i, item, USING_ITEM_MAX, &comma);
        if ((int)comma > longest) longest = (int)comma;
        if (*shortest < 0 || (int)comma < *shortest) *shortest = (int)comma;
    }
    return longest;
}

void *using_list() {
    if (!bridge_load_library()) return nullptr;  // no bridge: nothing to load the list
    Word value = *sysvar_cell(SVN_USING);
    size_t n = using_assembly_text(value, nullptr, 0);
    std::vector<char16_t> text(n + 1);
    using_assembly_text(value, text.data(), n + 1);
    return reinterpret_cast<void *>(bridge_assembly_list((int)thread_current_tid(), text.data()));
}

// The hidden variable's entry in the current space (made when make is set), or null.
static Word *handle_entry(bool make) {
    if (!ws_is_block(root_slot(RT_SYMTAB))) return nullptr;  // no space is current yet
    return sym_lookup(HANDLE_NAME, str16_len(HANDLE_NAME), ET_CHAR16, make ? sym_insert : sym_probe, 0);
}

void *using_handle() {
    Word *e = handle_entry(false);
    if (e && ws_is_block(e[SYM_VALUE]))
        return reinterpret_cast<void *>(*reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(e[SYM_VALUE]))));
    void *handle = using_list();
    if (!handle) return nullptr;
    Word *v = ws_alloc_array(ET_INT64, 0, 1);
    *reinterpret_cast<int64_t *>(ws_array_data(v)) = reinterpret_cast<int64_t>(handle);
    LocalRoot held;
    roots_link(&held, ws_word(v));
    e = handle_entry(true);
    if (!e) {
        slot_release(&held.value);
        roots_unlink(&held);
        return handle;
    }
    slot_release(&e[SYM_VALUE]);
    e[SYM_VALUE] = held.value;
    roots_unlink(&held);
    // A hidden name, marked defined, like every handle the bridge keeps in a space.
    sym_set_class(e, NC_HIDDEN);
    e[2] |= SYMF_ATTR30;
    return handle;
}

// The entry goes back to an undefined name without a value.
static void handle_clear(Word *e) {
    slot_release(&e[SYM_VALUE]);
    sym_set_class(e, NC_UNDEFINED);
    e[2] &= ~SYMF_ATTR30;
}

void using_forget_current() {
    if (Word *e = handle_entry(false)) handle_clear(e);
}

// A table's root entry: a symbol entry without right link or value, named by U+FFFF.
static bool is_table_root(const Word *p) {
    return ws_kind(p) == BK_SYMBOL && ws_block_words(p) > 6 && sym_is_root(p) && !p[SYM_VALUE] &&
           sym_name_wide(p) && *static_cast<const char16_t *>(sym_name(const_cast<Word *>(p))) == 0xFFFF;
}

// The handle entries that hold a value; released after the walk, which must not meet blocks
// freed under it.
static std::vector<Word *> handle_entries;

static Word *using_find_in_table(Word *p) {
    if (is_table_root(p))
        if (Word *e = sym_lookup_in(p, HANDLE_NAME, str16_len(HANDLE_NAME), ET_CHAR16, 1))
            if (e[SYM_VALUE]) handle_entries.push_back(e);
    return p;
}

void using_forget_handles() {
    handle_entries.clear();
    ws_walk_blocks(using_find_in_table);
    for (Word *e : handle_entries) handle_clear(e);
    handle_entries.clear();
}

// ---- The one-character codec (Utf8Table: the 31-bit form, up to six bytes) ----

int utf8_decode_char(uint32_t *out, const uint8_t *bytes) {
    uint32_t value = bytes[0];
    for (int row = 0; Utf8Table[row].lead_mask; row++) {
        const Utf8Row &r = Utf8Table[row];
        if ((bytes[0] & r.lead_mask) == r.lead_value) {
            uint32_t cp = value & r.highest;
            if (cp < r.lowest) return -1;  // an overlong form
            *out = cp;
            return row + 1;
        }
        uint8_t next = bytes[row + 1];
        if ((next & 0xC0) != 0x80) return -1;
        value = (value << 6) | (next & 0x3F);
    }
    return -1;
}

int utf8_encode_char(uint32_t cp, uint8_t *buf) {
    for (int row = 0; Utf8Table[row].lead_mask; row++) {
        const Utf8Row &r = Utf8Table[row];
        if (cp > r.highest) continue;
        buf[0] = (uint8_t)(r.lead_value | (cp >> r.shift));
        for (int k = 1, shift = r.shift - 6; shift >= 0; k++, shift -= 6)
            buf[k] = (uint8_t)(0x80 | ((cp >> shift) & 0x3F));
        return row + 1;
    }
    return -1;
}

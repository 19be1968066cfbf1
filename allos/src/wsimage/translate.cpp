// Translation of a heap saved by the classic edition: 8-bit symbol names and classic character
// arrays (element type 0) become 16-bit names and char16 arrays through a ⎕AVU table, after
// the token lines and byte buffers that only look like characters have been retyped.
//
// Order, fixed: retype, translate, relink, re-sort, interned tree. The translation pass makes
// replacements and leaves the old blocks behind as forwarding blocks (an array: kind 7 with
// element type 0, word 3 the new array; a symbol entry: flag bit 27 clear, value word the new
// entry); the relink pass moves every slot over and frees the old blocks with their last
// reference. The words of every replacement are reserved before the translation pass, so that
// no allocation in it compacts the heap under the walk.
#include <cstring>

#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "wsimage/translate.h"


static const Word TF_TYPE_BITS_12_13 = 0x3000;
static const char *const HiddenNames[] = {" NetUsingHandle", " NetSavedType", " FULLNAME"};

static bool is_classic_array(const Word *p) {
    return ws_kind(p) == BK_SIMPLE && ws_elem_type(p) == ET_CHARAV;
}

static void retype_line(Word v, int type) {
    if (!ws_is_block(v)) return;
    Word *p = ws_ptr(v);
    if (is_classic_array(p)) p[2] = (p[2] & ~((Word)15 << 8)) | (Word)type << 8;
}

// ---- Symbol names ----

static Word *old_name(Word *e) { return e + ((e[2] & SYMF_OWNED) ? 7 : 6); }

// Bytes of an 8-bit name with its terminator, within the block; 0 when it has none there.
static Word old_name_bytes(Word *e) {
    const uint8_t *n = reinterpret_cast<const uint8_t *>(old_name(e));
    Word room = (ws_block_words(e) - (old_name(e) - e)) * 8;
    for (Word i = 0; i < room; i++)
        if (n[i] == 0) return i + 1;
    return 0;
}

static bool is_table_head(Word *e) {
    if (e[SYM_RIGHT] != 0 || ws_block_words(e) <= (old_name(e) - e)) return false;
    uint8_t b = *reinterpret_cast<const uint8_t *>(old_name(e));
    return b == 0x7F || b == 0xFF;
}

// Words of the replacement entry of e.
static Word widened_words(Word *e) {
    Word m = old_name_bytes(e);
    return 6 + ((e[2] & SYMF_OWNED) ? 1 : 0) + (2 * m + 7) / 8;
}

static bool is_hidden_name(const uint8_t *name) {
    for (const char *h : HiddenNames)
        if (strcmp(reinterpret_cast<const char *>(name), h) == 0) return true;
    return false;
}

Word *sym_widen_name(Word *old, const uint32_t *codes) {
    Word m = old_name_bytes(old);
    // Words come from the reserve the caller made: nothing moves.
    Word *e = ws_alloc_words(widened_words(old));
    Word header = old_name(old) - old;
    memset(e + 1, 0, (size_t)(ws_block_words(e) - 1) * 8);
    e[1] = 1;
    e[2] = old[2] | SYMF_WIDE;
    old[2] &= ~SYMF_CLASS;
    for (int w = SYM_LEFT; w < header; w++) {
        e[w] = old[w];
        old[w] = 0;
    }
    const uint8_t *from = reinterpret_cast<const uint8_t *>(old_name(old));
    char16_t *to = reinterpret_cast<char16_t *>(e + header);
    bool hidden = is_hidden_name(from);
    for (Word i = 0; i + 1 < m; i++) to[i] = hidden ? from[i] : (char16_t)codes[from[i]];
    to[m - 1] = 0;
    old[SYM_VALUE] = ws_word(e);
    return e;
}

// ---- Arrays ----

Word *ws_translate_chars(Word *old, const uint32_t *codes) {
    int r = ws_rank(old);
    Word n = ws_array_count(old);
    Word *p = ws_alloc_array(ET_CHAR16, r, n);
    for (int i = 0; i < r; i++) p[3 + i] = old[3 + i];
    const uint8_t *from = reinterpret_cast<const uint8_t *>(ws_array_data(old));
    char16_t *to = reinterpret_cast<char16_t *>(ws_array_data(p));
    for (Word i = 0; i < n; i++) to[i] = (char16_t)codes[from[i]];
    pk_squeeze(p);
    return p;
}

// ---- Passes ----

// The words the translation pass will allocate, so that they can be reserved first.
static Word translation_words() {
    Word total = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p)) {
        if (p[0] >= 0) continue;
        if (ws_kind(p) == BK_SYMBOL && ws_block_words(p) > 6 && !(p[2] & SYMF_WIDE) && !is_table_head(p))
            total += widened_words(p);
        else if (is_classic_array(p) && ws_array_count(p) >= 2)
            total += ws_array_words(ET_CHAR16, ws_rank(p), ws_array_count(p));
    }
    return total;
}

static void retype_pass() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (ws_kind(p) != BK_RECORD) return p;
        Word n = ws_block_words(p);
        if ((p[2] & 0xFFFF) == 0x5145 && n > 5) retype_line(p[5], ET_CHAR8);
        else if (((p[2] >> 12) & 15) == 3 && n > 7) retype_line(p[7], ET_CHAR8);
        else if ((p[2] & 0xFFFF) == 0x5295 && n > 5 && ws_is_block(p[5])) {
            Word *a = ws_ptr(p[5]);
            if (ws_kind(a) == BK_SIMPLE)
                a[2] = (a[2] & ~((Word)15 << 8)) | (Word)ET_INT8 << 8 | TF_KEEP_TYPE;
        }
        return p;
    });
    retype_line(reg_ctx.regs[REG_LINE].value, ET_CHAR8);
}

static const uint32_t *pass_codes;

static Word *translate_block(Word *p) {
    if (ws_kind(p) == BK_SYMBOL) {
        Word n = ws_block_words(p);
        if (n == 6 || (p[2] & SYMF_WIDE)) return p;
        if (is_table_head(p)) {
            uint8_t *b = reinterpret_cast<uint8_t *>(old_name(p));
            b[0] = b[1] = 0xFF;
            b[2] = b[3] = 0;
            p[2] |= SYMF_WIDE;
            return p;
        }
        sym_widen_name(p, pass_codes);
        return p;
    }
    if (!is_classic_array(p)) return p;
    Word n = ws_array_count(p);
    if (n == 0) {
        p[2] = (p[2] & ~((Word)15 << 8)) | (Word)ET_CHAR8 << 8;
    } else if (n == 1) {
        uint8_t c = *reinterpret_cast<uint8_t *>(ws_array_data(p));
        char16_t u = (char16_t)pass_codes[c];
        memcpy(ws_array_data(p), &u, 2);
        p[2] = (p[2] & ~((Word)15 << 8) & ~TF_TYPE_BITS_12_13) | (Word)ET_CHAR16 << 8;
        pk_squeeze(p);
    } else {
        Word *fresh = ws_translate_chars(p, pass_codes);
        Word words = ws_block_words(p);
        p[2] = (p[2] & ~(Word)0xFF8 & ~(Word)15) | BK_NESTED;
        p[3] = ws_word(fresh);
        if (words > 5) {
            p[0] = -5;
            Word *rest = p + 5;
            rest[0] = -(words - 5);
            ws_free_block(rest);
        }
    }
    return p;
}

static bool is_forwarding_array(const Word *b) { return ws_kind(b) == BK_NESTED && ws_elem_type(b) == 0; }

static bool is_replaced_symbol(const Word *b) {
    return ws_kind(b) == BK_SYMBOL && !(b[2] & SYMF_WIDE) && ws_block_words(b) != 6;
}

static void relink_slot(Word *slot, void *) {
    if (!ws_is_block(*slot)) return;
    Word *b = ws_ptr(*slot);
    if (is_replaced_symbol(b) && ws_is_block(b[SYM_VALUE])) {
        Word *e = ws_ptr(b[SYM_VALUE]);
        e[1]++;
        *slot = ws_word(e);
        if (--b[1] == 0) {
            e[1]--;
            b[SYM_VALUE] = 0;
            ws_free_block(b);
        }
    } else if (is_forwarding_array(b)) {
        Word fresh = b[3];
        ws_add_ref(fresh);
        if (RegSlot *r = reg_of_slot(slot)) r->acc = nullptr;
        ws_release(slot);
        *slot = fresh;
    }
}

// Every symbol table's head (word 4 empty, name 0xFFFF): its entries in the order of their new
// names (the re-sort allocates no heap words).
static void resort_pass() {
    ws_walk_blocks([](Word *p) -> Word * {
        if (ws_kind(p) == BK_SYMBOL && ws_block_words(p) != 6 && p[SYM_RIGHT] == 0 && (p[2] & SYMF_WIDE) &&
            *static_cast<char16_t *>(sym_name(p)) == 0xFFFF)
            symtab_resort(p);
        return p;
    });
}

// 1 when every 8-bit name ends inside its entry (the passes rely on it).
static bool names_sound() {
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0] != 0; p += ws_block_words(p))
        if (p[0] < 0 && ws_kind(p) == BK_SYMBOL && ws_block_words(p) > 6 && !(p[2] & SYMF_WIDE) &&
            !old_name_bytes(p))
            return false;
    return true;
}

int ws_load_translate(int version, const uint32_t *codes) {
    if (!names_sound()) return -1;
    retype_pass();
    Word need = translation_words();
    if (need) ws_reserve_next(need);
    pass_codes = codes;
    ws_walk_blocks(translate_block);
    ws_walk_all_slots(relink_slot);
    resort_pass();
    if (version >= 0x0700 && ws_is_block(root_slot(INTERN_TABLE_SLOT))) intern_rebuild();
    return 0;
}

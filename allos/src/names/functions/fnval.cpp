// Function values: the class word, the symbol a function is defined under, and the member
// records of the object layer (attribute records, signatures, member lists).
//
// Routines: fn_class_word, fn_name_entry, member records (member_attr_new, signature_new,
// member_list_new, member_list_add), fnattr_slot, fnattr_get, fnattr_set, fn_member_list.
#include <cstring>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "names/symtab.h"
#include "search/match.h"

const Word MEMBER_ATTR_TYPE = 0x5BC5, SIGNATURE_TYPE = 0x53B5, MEMBER_LIST_TYPE = 0x5405;
const int MEMBER_ATTR_WORDS = 11, MEMBER_LIST_WORDS = 8;
const int ATTR_MEMBER_LIST = 6;
const int DFN_NAME_WORD = 15;  // a dfn's naming symbol, when it has one

uint32_t fn_class_word(Word value) {
    if (!pi_is_block(value)) return 0;
    Word *p = ws_ptr(value);
    switch (ws_kind(p)) {
    case BK_FNBODY: case BK_CODE: return (uint32_t)((p[2] >> 4) & 0xFFFF);
    case BK_RECORD: {
        if (pi_tag(p) != DFN_TYPE) return 0;
        int kind = (int)(p[DFN_FLAGS] & DFNF_KIND);
        return kind == DFN_KIND_MONADIC_OP ? FCW_MONADIC_OP
               : kind == DFN_KIND_DYADIC_OP ? FCW_DYADIC_OP
                                            : FCW_DFN_FN;
    }
    case BK_FNNODE: {
        Word op = p[FNN_CODE];
        if (!op) return FCW_DFN_FN;
        if (!p[FNN_LEFT]) return FCW_MONADIC_OP;
        int k = pi_kind(op);
        if (k == BK_FNBODY || k == BK_CODE)
            return fn_class_word(op) & ~(uint32_t)(FCW_LEFT_OPERAND | FCW_RIGHT_OPERAND);
        return FCW_DFN_FN;
    }
    default: return 0;
    }
}

// A symbol with its aliases followed, or null.
static Word *followed(Word v) { return pi_kind(v) == BK_SYMBOL ? sym_follow_alias(ws_ptr(v)) : nullptr; }

Word *fn_name_entry(Word value) {
    Word *p = pi_is_block(value) ? ws_ptr(value) : nullptr;
    if (p && ws_kind(p) == BK_RECORD) {
        if (Word *s = followed(p[DFN_NAME_WORD])) return s;
        if (pi_kind(p[DFN_LINE]) != BK_RAW) return nullptr;
        Word *body = ws_ptr(p[DFN_LINE]);
        Word *names = ws_ptr(p[DFN_NAMES]);
        int item = fn_label_item((int)((fn_line_entry(body, 0) >> 4) & 0xFFF));
        if (!names || item >= (int)((names[2] >> 4) & 0xFFF)) return nullptr;
        return followed(names[3 + item]);
    }
    if (!p) sys_error(666);
    return si_fn_symbol(p);  // defined and external functions; anything else is system error 666
}

// A kind-5 record of the type word with n counted slots from word 5, zeroed.
static Word *record_new(Word type, Word words, Word slots) {
    Word *r = ws_alloc_words(words);
    memset(r + 3, 0, (size_t)(words - 3) * 8);
    r[1] = 1;
    r[2] = type;
    r[4] = slots;
    return r;
}

Word *member_attr_new() { return record_new(MEMBER_ATTR_TYPE, MEMBER_ATTR_WORDS, 4); }
Word *signature_new(Word n) { return record_new(SIGNATURE_TYPE, 3 * n + 5, 2 * n); }
Word *member_list_new() { return record_new(MEMBER_LIST_TYPE, MEMBER_LIST_WORDS, 3); }

// Two member lists are equal when their slots match one by one.
static bool member_lists_equal(const Word *a, const Word *b) {
    for (int i = 5; i < MEMBER_LIST_WORDS; i++) {
        if (a[i] == b[i]) continue;
        if (!pi_is_array(a[i]) || !pi_is_array(b[i]) || !arrays_match(a[i], b[i])) return false;
    }
    return true;
}

Word *member_list_add(Word *head, Word *record) {
    for (Word v = *head; pi_is_block(v); v = ws_ptr(v)[3])
        if (member_lists_equal(ws_ptr(v), record)) return ws_ptr(v);
    record[3] = *head;  // the head's reference moves into the record's link
    ws_add_ref(ws_word(record));
    *head = ws_word(record);
    return record;
}

Word *fnattr_slot(Word *entry) {
    if (sym_class(entry) != NC_FUNCTION && sym_class(entry) != NC_OPERATOR) return nullptr;
    Word v = entry[SYM_VALUE];
    if (pi_kind(v) != BK_FNBODY || !(ws_ptr(v)[2] & FNT_ATTR_SLOT)) return nullptr;
    return ws_ptr(v) + FNH_ATTR;
}

Word *fnattr_get(Word *entry) {
    Word *slot = fnattr_slot(entry);
    return slot && pi_is_block(*slot) ? ws_ptr(*slot) : nullptr;
}

void fnattr_set(Word *entry, Word *record_slot) {
    Word *slot = fnattr_slot(entry);
    if (!slot) return;
    ws_add_ref(*record_slot);
    Word old = *slot;
    *slot = *record_slot;
    slot_release(&old);
}

Word *fn_member_list(Word *entry) {
    LocalRoot e;
    ws_add_ref(ws_word(entry));
    roots_link(&e, ws_word(entry));
    Word *attr = fnattr_get(entry);
    if (!attr) {
        LocalRoot r;
        roots_link(&r, ws_word(member_attr_new()));
        fnattr_set(ws_ptr(e.value), &r.value);
        slot_release(&r.value);
        roots_unlink(&r);
        attr = fnattr_get(ws_ptr(e.value));
    }
    Word *list = nullptr;
    if (attr) {
        if (!pi_is_block(attr[ATTR_MEMBER_LIST])) {
            Word *m = member_list_new();
            attr = fnattr_get(ws_ptr(e.value));
            attr[ATTR_MEMBER_LIST] = ws_word(m);
        }
        list = ws_ptr(attr[ATTR_MEMBER_LIST]);
    }
    slot_release(&e.value);
    roots_unlink(&e);
    return list;
}

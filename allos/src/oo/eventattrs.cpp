// Events with attributes: ⎕NQ events 547 (declare an event in the current space, with a table
// of (name, value) pairs) and 548 (list the events of the current space with their pairs).
// The attributes live in a record (subtype 0x40) held as the event's MemberInfo attributes.
//
// Not done here: selecting the class level of an instance before declaring (the current
// table is used), and the ⎕NQ road to these two (they are reached by their routines).
//
// Routines: nq_declare_event, nq_list_events.
#include "oo/script.h"

#include "core/defn.h"
#include "core/parseint.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/symtab.h"

static const char EVA_SOURCE[] = "oo_events";
enum EvaLine {
    EVA_LINE_NAME = 101,   // DOMAIN or RANK ERROR: an event name that is no character vector
    EVA_LINE_PAIRS = 102,  // DOMAIN, RANK or LENGTH ERROR: a pair of the wrong form
};

static bool eva_is_chars(Word v) {
    return pi_kind(v) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR);
}

// The error a pairs table of the wrong form gives, or 0.
static uint32_t eva_pairs_error(Word pairs) {
    if (pi_kind(pairs) != BK_NESTED) return EN_DOMAIN;
    Word *t = ws_ptr(pairs);
    for (Word i = 0; i < ws_array_count(t); i++) {
        Word p = ws_array_data(t)[i];
        if (pi_kind(p) != BK_NESTED) return EN_DOMAIN;
        if (ws_rank(ws_ptr(p)) != 1) return EN_RANK;
        if (ws_array_count(ws_ptr(p)) != 2) return EN_LENGTH;
        for (int k = 0; k < 2; k++) {
            Word item = ws_array_data(ws_ptr(p))[k];
            if (!eva_is_chars(item)) return EN_DOMAIN;
            if (ws_rank(ws_ptr(item)) != 1) return EN_RANK;
        }
    }
    return 0;
}

void nq_declare_event(Word request) {
    Word *r = ws_ptr(request);
    Word n = pi_kind(request) == BK_NESTED ? ws_array_count(r) : 0;
    Word name = n > 2 ? ws_array_data(r)[2] : 0;
    if (!eva_is_chars(name)) err_raise(EN_DOMAIN, 0, 0, EVA_SOURCE, EVA_LINE_NAME);
    if (ws_rank(ws_ptr(name)) > 1) err_raise(EN_RANK, 0, 0, EVA_SOURCE, EVA_LINE_NAME);
    LocalRoot req, nm, member, attr;
    roots_link(&req, ws_counted(request));
    roots_link(&nm, ws_counted(name));
    chars_convert_type(&nm.value, ET_CHAR32, 0);
    Word *m = oo_make_event_member(ws_array_data(ws_ptr(nm.value)), ws_array_count(ws_ptr(nm.value)), ET_CHAR32,
                                   nm.value);
    roots_link(&member, ws_counted(ws_word(m)));
    // A new MemberInfo holding a new, empty attribute record.
    roots_link(&attr, ws_word(frame_new(EVENT_ATTR_SUBTYPE, 3, 3)));
    Word *info = member_attr_new();
    ws_ptr(attr.value)[1]++;
    info[MI_ATTRIBUTES] = attr.value;
    Word *mem = ws_ptr(member.value);
    Word old = mem[EM_INFO];
    mem[EM_INFO] = ws_word(info);
    slot_release(&old);
    uint32_t en = 0;
    if (n > 3) {
        Word pairs = ws_array_data(ws_ptr(req.value))[3];
        en = eva_pairs_error(pairs);
        if (!en) ws_ptr(attr.value)[EA_PAIRS] = ws_counted(pairs);
    }
    for (LocalRoot *x : {&attr, &member, &nm, &req}) {
        slot_release(&x->value);
        roots_unlink(x);
    }
    if (en) err_raise(en, 0, 0, EVA_SOURCE, EVA_LINE_PAIRS);
}

// The attribute record of an event member, or 0.
static Word eva_attributes(Word member) {
    Word info = ws_ptr(member)[EM_INFO];
    if (!pi_is_block(info)) return 0;
    Word a = ws_ptr(info)[MI_ATTRIBUTES];
    return pi_is_block(a) && ws_kind(ws_ptr(a)) == BK_RECORD && frame_subtype(ws_ptr(a)) == EVENT_ATTR_SUBTYPE ? a : 0;
}

// A pair of two empty character vectors.
static Word *eva_empty_pair() {
    Word *p = ws_alloc_array(ET_POINTER, 1, 2);
    for (int k = 0; k < 2; k++) ws_array_data(p)[k] = ws_counted(root_slot(INTERN_EMPTY_CHAR_SLOT));
    return p;
}

// The row of one event: (name, (first pair) pair…).
static Word *eva_row(Word symbol) {
    LocalRoot sym, row, pairs;
    roots_link(&sym, ws_counted(symbol));
    roots_link(&row, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    ws_array_data(ws_ptr(row.value))[0] = ws_word(pk_symbol_name_vector(ws_ptr(sym.value)));
    Word a = eva_attributes(ws_ptr(sym.value)[SYM_VALUE]);
    Word table = a ? ws_ptr(a)[EA_PAIRS] : 0;
    Word count = pi_kind(table) == BK_NESTED ? ws_array_count(ws_ptr(table)) : 0;
    roots_link(&pairs, ws_word(ws_alloc_array(ET_POINTER, 1, count + 1)));
    a = eva_attributes(ws_ptr(sym.value)[SYM_VALUE]);
    Word first = a ? ws_ptr(a)[EA_FIRST] : 0;
    ws_array_data(ws_ptr(pairs.value))[0] = pi_is_block(first) ? ws_counted(first) : ws_word(eva_empty_pair());
    a = eva_attributes(ws_ptr(sym.value)[SYM_VALUE]);
    for (Word i = 0; i < count; i++)
        ws_array_data(ws_ptr(pairs.value))[i + 1] = ws_counted(ws_array_data(ws_ptr(ws_ptr(a)[EA_PAIRS]))[i]);
    ws_array_data(ws_ptr(row.value))[1] = pairs.value;
    slot_release(&sym.value);
    roots_unlink(&pairs);
    roots_unlink(&row);
    roots_unlink(&sym);
    return ws_ptr(row.value);
}

Word *nq_list_events() {
    // The event symbols first, counted in a vector, since each row allocates.
    Word *root = ws_ptr(root_slot(RT_SYMTAB));
    Word n = 0;
    for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e)) n += oo_is_event_member(e[SYM_VALUE]);
    LocalRoot syms, out;
    roots_link(&syms, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    root = ws_ptr(root_slot(RT_SYMTAB));
    Word k = 0;
    for (Word *e = symtab_next(root, nullptr); e && k < n; e = symtab_next(root, e))
        if (oo_is_event_member(e[SYM_VALUE])) ws_array_data(ws_ptr(syms.value))[k++] = ws_counted(ws_word(e));
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n ? n : 1)));
    if (!n) {
        // One row: an empty name and only the empty first pair.
        Word *row = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(ws_ptr(out.value))[0] = ws_word(row);
        ws_array_data(row)[0] = ws_counted(root_slot(INTERN_EMPTY_CHAR_SLOT));
        Word *pairs = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(out.value))[0]))[1] = ws_word(pairs);
        Word *pair = eva_empty_pair();
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(ws_array_data(ws_ptr(out.value))[0]))[1]))[0] = ws_word(pair);
    }
    for (Word i = 0; i < n; i++) {
        Word *row = eva_row(ws_array_data(ws_ptr(syms.value))[i]);
        ws_array_data(ws_ptr(out.value))[i] = ws_word(row);
    }
    slot_release(&syms.value);
    roots_unlink(&out);
    roots_unlink(&syms);
    return ws_ptr(out.value);
}

// :Event in class scripts: the member attribute words, then the event's name and signature,
// read as a :Signature statement into the event's MemberInfo. The name holds an event member
// (EventMember, kind 10, subtype 0x0D, EVENT_WORDS words: word 3 the target, 4 the event's
// symbol and 5 its MemberInfo (counted, as the heap walks take them), 6 the MemberFlags).
// Reading one whose target is empty is VALUE ERROR; nothing here gives an event a target.
//
// The entry is oo_script_event: access words, name (AC543) and signature into the event member
// (subtype 0x0D) and its MemberInfo; the owner row of event members answers VALUE ERROR (no
// target).
#include "oo/script.h"

#include "core/defn.h"
#include "memory/regs.h"
#include "names/fsup.h"
#include "names/symtab.h"
#include "oo/classes.h"


static bool event_is_member(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT && ((ws_ptr(v)[2] >> 4) & 0xFFF) == EVENT_SUBTYPE;
}

// The owner row's fetch: the target stays in word 3 (VALUE ERROR while there is none).
static void event_fetch(Word *, int) {}
static const bool event_row_installed = [] {
    FsupOwnerTable[EVENT_SUBTYPE].fetch = event_fetch;
    return true;
}();

// The event member of the name at p (length characters of the current line): the one the
// symbol holds, or a new one (any other value released).
static Word *event_member(Word p, Word length) {
    Word n;
    const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
    return oo_make_event_member(t + p, (size_t)length, ET_CHAR32, oo_fix_frame()[FF_LINE]);
}

bool oo_is_event_member(Word v) { return event_is_member(v); }

Word *oo_make_event_member(const void *name, size_t length, int type, Word holder) {
    (void)event_row_installed;
    Word *e = sym_lookup(name, length, type, sym_insert, holder);
    if (event_is_member(e[SYM_VALUE])) return ws_ptr(e[SYM_VALUE]);
    LocalRoot entry;
    roots_link(&entry, ws_counted(ws_word(e)));
    Word *m = ws_alloc_words(EVENT_WORDS);
    m[1] = 1;
    m[2] = BK_INDIRECT | (Word)EVENT_SUBTYPE << 4 | (Word)1 << 16;
    for (int i = 3; i < EVENT_WORDS; i++) m[i] = 0;
    m[EM_SYMBOL] = ws_counted(entry.value);
    e = ws_ptr(entry.value);
    slot_release(&e[SYM_VALUE]);
    e[SYM_VALUE] = ws_word(m);
    sym_set_class(e, NC_PROPERTY);
    slot_release(&entry.value);
    roots_unlink(&entry);
    return m;
}

void oo_script_event() {
    Word flags = oo_access_flags();
    oo_skip_blanks();
    Word p = oo_fix_frame()[FF_POS], length = 0;
    Word n;
    const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
    while (p + length < n && oo_name_char(t[p + length])) length++;
    if (!length || (t[p] >= U'0' && t[p] <= U'9')) return diag_error(543);
    Word line = oo_fix_frame()[FF_INDEX];
    if (!oo_check_name_free(t + p, length, line)) return;
    LocalRoot member, info;
    roots_link(&member, ws_counted(ws_word(event_member(p, length))));
    roots_link(&info, ws_word(member_attr_new()));
    ws_ptr(info.value)[MI_FLAGS] = flags;
    oo_member_statement(MS_SIGNATURE, &info.value);
    Word *m = ws_ptr(member.value);
    m[EM_FLAGS] = flags;
    slot_release(&m[EM_INFO]);
    ws_ptr(member.value)[EM_INFO] = info.value;
    roots_unlink(&info);
    Word *e = ws_ptr(ws_ptr(member.value)[EM_SYMBOL]);
    e[2] |= SYMF_DECLARED;
    if (flags & MF_PUBLIC) e[2] |= SYMF_PUBLIC;
    else e[2] &= ~SYMF_PUBLIC;
    slot_release(&member.value);
    roots_unlink(&member);
}

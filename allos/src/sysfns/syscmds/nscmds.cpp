// )NS and )CS: making and entering namespaces from the session.
//
// Both walk the dotted name one component at a time from the current space. )NS makes each
// missing component a new space and leaves the current space as it was; )CS only enters spaces
// that exist and stays in the one reached. Each )CS records the space it leaves in RootTable
// slot 50, for ")CS -". An error while the name is resolved (a component that is no name)
// brings everything back as it was: the space made first by )NS is erased again, so no part of
// the chain is left behind.
//
// Routine: ns_command; the space a )CS left sits in RootTable slot 50.
#include "char_macros.h"
#include "decimal/localtrap.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/errtext.h"
#include "sysfns/nameclass.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/syscmds/syscoms_internal.h"

// The current space's full name and a new line.
static void nscmds_say_current() {
    char16_t name[1024];
    long n = ns_current_name_buf(name, 1024, 0);
    for (long i = 0; i < n; i++) {
        char32_t c = name[i];
        syscmd_say32(&c, 1);
    }
    syscmd_say("\n");
}

// Where )NS made its first space: the space it was made in (counted) and the component's
// number, so that the chain can be erased after an error.
struct NsCmdFirst {
    LocalRoot space;
    int component;
};

Word (*nscmds_resolve)(int component) = ns_resolve_component;

// Walks the split name in Rarg. Answers 0 when the space named was reached, else the message
// to write.
static const char *nscmds_walk(int create, NsCmdFirst *first) {
    int count = split_dotted_name();
    for (int i = 1; i <= count; i++) {
        Word c = nscmds_resolve(i);
        if (c > 0 && create && sym_class(ws_ptr(c)) == NC_UNDEFINED) {
            if (!first->component) {
                first->component = i;
                Word cur = root_slot(RT_CURRENT_SPACE);
                ws_add_ref(cur);
                first->space.value = cur;
            }
            Word rec = ws_word(ns_create(ws_ptr(c)));
            ns_set_current(rec);
            slot_release(&rec);
            continue;
        }
        // ns_enter_component erases an undefined part it cannot enter.
        if (!ns_enter_component(c)) return create ? "Name already exists" : "Namespace does not exist";
    }
    return nullptr;
}

// Erases the name of component i of text (dotted, n characters) in space.
static void nscmds_erase_component(Word space, const char32_t *text, long n, int i) {
    long start = 0;
    for (int k = 1; k < i && start < n; k++) {
        while (start < n && text[start] != U'.') start++;
        start++;
    }
    long end = start;
    while (end < n && text[end] != U'.') end++;
    ns_set_current(space);
    Word *e = sym_resolve_path(text + start, end - start, ET_CHAR32, nullptr);
    if (e && sym_class(e) == NC_NAMESPACE) name_expunge(e);
}

// RootTable slot 50 takes leaving (counted), the space a )CS left.
static void nscmds_remember(Word leaving) {
    slot_release(&root_slot(RT_PREVIOUS_SPACE));
    root_slot(RT_PREVIOUS_SPACE) = leaving;
}

void ns_command(char32_t *text, long n, int create) {
    while (n > 0 && text[n - 1] == U' ') n--;
    while (n > 0 && *text == U' ') text++, n--;
    if (!create && (n == 0 || (n == 1 && text[0] == U'-'))) {
        Word leaving = root_slot(RT_CURRENT_SPACE);
        ws_add_ref(leaving);
        Word prev = root_slot(RT_PREVIOUS_SPACE);
        if (n == 1 && ns_space_of(prev)) ns_set_current(prev);
        else ns_enter_component(NS_MARK_ROOT);
        nscmds_remember(leaving);
        nscmds_say_current();
        return;
    }
    if (n == 0) {
        nscmds_say_current();
        return;
    }
    SpaceSave saved;
    ns_save_space(&saved);
    NsCmdFirst first;
    first.component = 0;
    roots_link(&first.space);
    const char *message = nullptr;
    LocalTrap trap;
    int en = local_trap_run(&trap, [&] {
        slot_release(&Rarg());
        Rarg() = ws_word(pk_vector_from_str32n(text, (size_t)n));
        message = nscmds_walk(create, &first);
        slot_release(&Rarg());
        return 0;
    });
    if (en) {
        slot_release(&Rarg());
        message = en == EN_DOMAIN ? "unacceptable char" : nullptr;
        if (!message) {
            const char16_t *t = error_message_text(en);
            for (; *t; t++) {
                char32_t c = *t;
                syscmd_say32(&c, 1);
            }
            syscmd_say("\n");
        }
    }
    if (en || message) {
        if (first.component) nscmds_erase_component(first.space.value, text, n, first.component);
        roots_unlink(&first.space);
        slot_release(&first.space.value);
        ns_restore_saved(&saved);
        if (message) {
            syscmd_say(message);
            syscmd_say("\n");
        }
        return;
    }
    roots_unlink(&first.space);
    slot_release(&first.space.value);
    if (create) {
        nscmds_say_current();
        ns_restore_saved(&saved);
        return;
    }
    // )CS stays where it went; the space it left is remembered for ")CS -".
    Word leaving = saved.space.value, instance = saved.instance.value;
    roots_unlink(&saved.instance);
    roots_unlink(&saved.space);
    slot_release(&instance);
    nscmds_remember(leaving);
    nscmds_say_current();
}

void syscmd_ns(char32_t *text, long n) { ns_command(text, n, 1); }
void syscmd_cs(char32_t *text, long n) { ns_command(text, n, 0); }

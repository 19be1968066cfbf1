// GUI members named through an object's namespace (see members.h).
#include "gui/events/members.h"

#include <string>

#include "core/defn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "err.h"
#include "gui/events/nq.h"
#include "gui/guiobj.h"
#include "gui/props/getter.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "gui/ws.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/extcall.h"
#include "names/extvalue.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/symtab.h"

static const char *const GM_SOURCE = "qdq.c";
enum GmLine { GML_GONE = 701, GML_NAME = 702 };
const int GM_NAME_MAX = 255;
const Word GM_WAIT_MARK = 0x1A7;  // the word of the frame a Wait called as a function keeps

// The GUI object whose own space the value names (the Root never), or 0.
static Word gm_object_of_space(Word *space) {
    Word index = space ? gui_space_object(space) : 0;
    return index != (Word)GUI_ROOT && gui_object_find(index) ? index : 0;
}

bool gui_names_possible() { return gm_object_of_space(ns_current()) != 0; }

static int gm_class(Word index) { return gui_object_get(index)[GREC_CLASS]; }

// Whether the class lists the number among its methods.
static bool gm_class_has_method(int cls, int64_t number) {
    for (const GuiClassListRow *row = gui_class_method_table(); row->cls >= 0; row++) {
        if (row->cls != cls) continue;
        for (int k = 0; k < GUI_CLASS_LIST_MAX && row->numbers[k]; k++)
            if (row->numbers[k] == number) return true;
    }
    return false;
}

// The method of the class that the name spells exactly, or -1.
static int64_t gm_method_number(Word index, const std::u16string &name) {
    int was_name = 0;
    int64_t method = qdq_event_number(index, name.data(), ET_CHAR16, name.size(), 1, &was_name);
    if (method < 0 || !was_name || !gm_class_has_method(gm_class(index), method)) return -1;
    return name == qdq_event_name(index, method) ? method : -1;
}

// The symbol's value and class, the old value released.
static void gm_bind(Word *symbol, Word value, int cls) {
    Word old = symbol[SYM_VALUE];
    symbol[SYM_VALUE] = value;
    sym_set_class(symbol, cls);
    slot_release(&old);
}

int gui_bind_member_name(Word *symbol) {
    Word *space = ns_current();
    Word index = gm_object_of_space(space);
    // A name a function has localised stays its own.
    if (!index || (symbol[2] & SYMF_SHADOWED)) return 0;
    std::u16string name = sym_name_u16(symbol);
    if (name.empty() || name.size() > GM_NAME_MAX || name[0] == u'⎕') return 0;
    int cls = gm_class(index);
    int property = gui_prop_number(name.c_str(), cls, -1, false);
    int64_t method = property >= 0 ? -1 : gm_method_number(index, name);
    if (property < 0 && method < 0) return 0;
    LocalRoot sym, text, owner;
    // Roots own their counts: an error unwinding them releases what they hold.
    roots_link(&sym, ws_counted(ws_word(symbol)));
    roots_link(&owner, ws_counted(root_slot(RT_CURRENT_SPACE)));
    roots_link(&text, ws_word(pk_vector_from_wstr(name.c_str())));
    if (property >= 0) {
        Word *p = indirect_alloc(GUI_PROP_MEMBER_WORDS, GUI_MEMBER_PROP_SUBTYPE);
        p[4] = owner.value;
        p[5] = text.value;
        gm_bind(ws_ptr(sym.value), ws_word(p), NC_PROPERTY);
    } else {
        Word flags = qdq_event_flags(method) & (FCW_RIGHT | FCW_RESULT);
        Word *p = ws_alloc_words(EXT_ENTRY_WORDS);
        p[1] = 1;
        p[2] = BK_CODE | flags << 4 | (Word)GUI_METHOD_KIND << EXT_KIND_SHIFT;
        p[EXTFN_SYMBOL] = ws_counted(sym.value);  // the naming symbol, as a processor's entry keeps it
        p[EXTFN_TARGET] = text.value;
        p[EXTFN_NUMBER] = owner.value;
        gm_bind(ws_ptr(sym.value), ws_word(p), NC_FUNCTION);
    }
    // The text's and the space's counts have moved into the member's value.
    roots_unlink(&text);
    roots_unlink(&owner);
    roots_unlink(&sym);
    slot_release(&sym.value);
    return 1;
}

// The object of a member's space word; VALUE ERROR once the object has gone.
static Word gm_member_object(Word space) {
    Word index = gm_object_of_space(ns_space_of(space));
    if (!index) err_raise(EN_VALUE, 0, 0, GM_SOURCE, GML_GONE);
    return index;
}

// The member's name as a NUL-terminated string.
static std::u16string gm_name(Word text) {
    std::u16string name;
    if (!ws_is_block(text)) return name;
    Word *a = ws_ptr(text);
    char32_t buf[GM_NAME_MAX + 1];
    int64_t n = pk_chars_to_str32(a, buf, GM_NAME_MAX);
    for (int64_t i = 0; i < n; i++) name += (char16_t)buf[i];
    return name;
}

// ---- Properties ----

static int gm_property(Word index, Word text) {
    int property = gui_prop_number(gm_name(text).c_str(), gm_class(index), -1, false);
    if (property < 0) err_raise(EN_VALUE, 0, 0, GM_SOURCE, GML_NAME);
    return property;
}

// The fetch of subtype 5: the property's value as ⎕WG gives it, into word 3. The work register
// the getter leaves its value in is the caller's: kept aside meanwhile.
static void gm_prop_fetch(Word *p, int) {
    LocalRoot value, work;
    roots_link(&value, ws_counted(ws_word(p)));
    roots_link(&work, reg_take(REG_WORK));
    Word index = gm_member_object(p[4]);
    int property = gm_property(index, p[5]);
    uint8_t *r = gui_object_get(index);
    int cls = r[GREC_CLASS], kind = r[GREC_KIND];
    gui_prop_check(index, property, cls, kind);
    gui_request_args = nullptr;
    gui_get_property(index, property, nullptr, kind);
    pk_simplify(&gui_property_value());
    Word got = reg_take(REG_WORK);
    reg_ctx.regs[REG_WORK].value = work.value;
    roots_unlink(&work);
    roots_unlink(&value);
    Word *q = ws_ptr(value.value);
    Word old = q[3];
    q[3] = got;
    slot_release(&old);
    slot_release(&value.value);
}

// The store of subtype 5: Rarg set as the property's new value (Rarg and Larg stay the
// caller's).
static void gm_prop_store(Word *p, int) {
    LocalRoot value, right, left;
    roots_link(&value, ws_counted(ws_word(p)));
    roots_link(&right, ws_counted(Rarg()));
    roots_link(&left, reg_take(REG_LARG));
    Word index = gm_member_object(p[4]);
    int property = gm_property(index, p[5]);
    gui_set_one_property(index, property);
    slot_release(&Rarg());
    Rarg() = right.value;
    slot_release(&Larg());
    Larg() = left.value;
    roots_unlink(&left);
    roots_unlink(&right);
    roots_unlink(&value);
    slot_release(&value.value);
}

static const bool gm_members_installed = [] {
    FsupOwnerTable[GUI_MEMBER_PROP_SUBTYPE] = {gm_prop_fetch, gm_prop_store};
    return true;
}();

// ---- Methods ----

void gui_method_call(Word *entry) {
    (void)gm_members_installed;
    Word index = gm_member_object(entry[EXTFN_NUMBER]);
    std::u16string name = gm_name(entry[EXTFN_TARGET]);
    int64_t method = gm_method_number(index, name);
    if (method < 0) err_raise(EN_VALUE, 0, 0, GM_SOURCE, GML_NAME);
    // A method answers as ⎕NQ's modes 1 and 2 do: its value is left also where the context
    // asks for none (so that it shows at the top level).
    interp_flags[IFB_RESULT_WANTED] = 1;
    if (method != NQ_METHOD_WAIT) return nq_call_method(index, method, name.c_str());
    // Wait runs ⎕DQ, which may leave for the main loop to run callbacks; a marked word frame
    // over the call's own frame tells the end of that ⎕DQ to return from the call.
    frame_push_word(GM_WAIT_MARK);
    nq_call_method(index, method, name.c_str());
    frame_pop_word();
}

void gui_method_wait_ended() {
    Word *top = pi_top_frame();
    if (!top || frame_class(top) != FC_SERVICE || frame_subtype(top) != 0 || top[5] != GM_WAIT_MARK) return;
    frame_pop_word();
    ext_fn_return();
}

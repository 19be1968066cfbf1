// GUI members named through an object's namespace (see guiprops.h).
#include "dotnet/guiprops.h"

#include <string>

#include "core/defn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "dotnet/complus.h"
#include "dotnet/members.h"
#include "dotnet/netobjects.h"
#include "err.h"
#include "gui/events/nq.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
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

const int GM_NAME_MAX = 255;
const Word GM_WAIT_MARK = 0x1A7;  // the word of the frame a Wait called as a function keeps

Word gui_member_object(Word space) {
    Word *s = ws_is_block(space) ? ns_space_of(space) : nullptr;
    Word index = s ? gui_space_object(s) : 0;
    return index != (Word)GUI_ROOT && gui_object_find(index) ? index : 0;
}

bool gui_names_possible() { return gui_member_object(root_slot(RT_CURRENT_SPACE)) != 0; }

static int gm_class(Word index) { return gui_object_get(index)[GREC_CLASS]; }

// Whether the class's row of a per-class table lists the number.
static bool gm_class_lists(const GuiClassListRow *row, int cls, int64_t number) {
    for (; row->cls >= 0; row++) {
        if (row->cls != cls) continue;
        for (int k = 0; k < GUI_CLASS_LIST_MAX && row->numbers[k]; k++)
            if (row->numbers[k] == number) return true;
    }
    return false;
}

// The number of an event of the object's class list, to the letter (bridge: a .NET object's
// own events are known too), or -1.
static int64_t gm_event_number(Word index, const std::u16string &name, bool bridge) {
    int was_name = 0;
    int64_t number = qdq_event_number(index, name.data(), ET_CHAR16, name.size(), 0, &was_name);
    if (number < 0 || !was_name) return -1;
    if (was_name == QDQ_NAMED_BY_BRIDGE) return bridge ? number : -1;
    return name == qdq_event_name(index, number) ? number : -1;
}

int64_t gui_method_number(Word index, const std::u16string &name, bool events) {
    int was_name = 0;
    int64_t number = qdq_event_number(index, name.data(), ET_CHAR16, name.size(), 1, &was_name);
    if (number >= 0 && was_name && gm_class_lists(gui_class_method_table(), gm_class(index), number) &&
        name == qdq_event_name(index, number))
        return number;
    return events ? gm_event_number(index, name, false) : -1;
}

int64_t gui_event_number(Word index, const std::u16string &name) { return gm_event_number(index, name, true); }

// ---- Makers ----

Word make_gui_property(Word space, int property) {
    LocalRoot owner;
    roots_link(&owner, ws_counted(member_space_ref(space)));
    Word *p = indirect_alloc(GUI_MEMBER_WORDS, GUI_MEMBER_PROP_SUBTYPE);
    p[4] = owner.value;  // the root's count moves into the value
    p[6] = (Word)property;  // word 6 of these subtypes is no reference (the walkers pass it by)
    roots_unlink(&owner);
    return ws_word(p);
}

Word make_event_handler(Word space, int64_t event) {
    LocalRoot owner;
    roots_link(&owner, ws_counted(member_space_ref(space)));
    Word *p = indirect_alloc(GUI_MEMBER_WORDS, GUI_EVENT_SUBTYPE);
    p[4] = owner.value;
    p[6] = (Word)event;  // word 6 of these subtypes is no reference (the walkers pass it by)
    roots_unlink(&owner);
    return ws_word(p);
}

int64_t event_handler_number(const Word *p) { return (int64_t)p[6]; }

Word make_gui_method(Word symbol, Word space, const std::u16string &name, uint64_t flags) {
    LocalRoot sym, owner, text;
    roots_link(&sym, ws_counted(symbol));
    roots_link(&owner, ws_counted(member_space_ref(space)));
    roots_link(&text, ws_word(pk_vector_from_wstr(name.c_str())));
    Word *p = ws_alloc_words(EXT_ENTRY_WORDS);
    p[1] = 1;
    p[2] = BK_CODE | (flags & (FCW_RIGHT | FCW_RESULT)) << 4 | (Word)GUI_METHOD_KIND << EXT_KIND_SHIFT;
    // The roots' counts move into the value.
    p[EXTFN_SYMBOL] = sym.value;  // the naming symbol, as a processor's entry keeps it
    p[EXTFN_TARGET] = text.value;
    p[EXTFN_NUMBER] = owner.value;
    roots_unlink(&text);
    roots_unlink(&owner);
    roots_unlink(&sym);
    return ws_word(p);
}

// The member's name as a string.
static std::u16string gm_name(Word text) {
    std::u16string name;
    if (!ws_is_block(text)) return name;
    char32_t buf[GM_NAME_MAX + 1];
    int64_t n = pk_chars_to_str32(ws_ptr(text), buf, GM_NAME_MAX);
    for (int64_t i = 0; i < n; i++) name += (char16_t)buf[i];
    return name;
}

// Word 3 of the value (held counted by its root) replaced by got.
static void gm_cache(LocalRoot *value, Word got) {
    Word *q = ws_ptr(value->value);
    Word old = q[3];
    q[3] = got;
    slot_release(&old);
}

// ---- Properties ----

// The fetch of subtype 5: the property's value as ⎕WG gives it, into word 3. The work register
// the getter leaves its value in is the caller's: kept aside meanwhile.
void gui_property_read(Word *p, int) {
    LocalRoot value, work;
    roots_link(&value, ws_counted(ws_word(p)));
    roots_link(&work, reg_take(REG_WORK));
    Word index = gui_member_object(p[4]);
    if (!index) err_raise(EN_VALUE, 0, 0, GUIPROPS_SOURCE, GPR_READ_GONE);
    int property = (int)p[6];
    uint8_t *r = gui_object_get(index);
    int cls = r[GREC_CLASS], kind = r[GREC_KIND];
    // AllEvents, read for the name Event, is asked of the object as Event is.
    gui_prop_check(index, property == GPN_EVENT + 1 ? GPN_EVENT : property, cls, kind);
    gui_request_args = nullptr;
    gui_get_property(index, property, nullptr, kind);
    pk_simplify(&gui_property_value());
    Word got = reg_take(REG_WORK);
    reg_ctx.regs[REG_WORK].value = work.value;
    roots_unlink(&work);
    roots_unlink(&value);
    gm_cache(&value, got);
    slot_release(&value.value);
}

// The store of subtype 5: Rarg set as the property's new value (Rarg and Larg stay the
// caller's).
void gui_property_write(Word *p, int) {
    LocalRoot value, right, left;
    roots_link(&value, ws_counted(ws_word(p)));
    roots_link(&right, ws_counted(Rarg()));
    roots_link(&left, reg_take(REG_LARG));
    Word index = gui_member_object(p[4]);
    if (!index) err_raise(EN_VALUE, 0, 0, GUIPROPS_SOURCE, GPR_WRITE_GONE);
    // The name Event is bound to AllEvents for reading; it is assigned as Event.
    int property = (int)p[6];
    gui_set_one_property(index, property == GPN_EVENT + 1 ? GPN_EVENT : property);
    slot_release(&Rarg());
    Rarg() = right.value;
    slot_release(&Larg());
    Larg() = left.value;
    roots_unlink(&left);
    roots_unlink(&right);
    roots_unlink(&value);
    slot_release(&value.value);
}

// ---- Event handlers ----

// The object of an event handler's space: any GUI object but the Root (0 when gone).
static Word gm_event_object(const Word *p) {
    Word *s = ws_is_block(p[4]) ? ns_space_of(p[4]) : nullptr;
    Word index = s ? gui_space_object(s) : 0;
    return index && gui_object_find(index) ? index : 0;
}

// Reading gives the event's action as the Event property shows it (with its extra argument
// when it has one); 0 while nothing is bound.
void event_handler_read(Word *p, int index) {
    Word object = gm_event_object(p);
    if (!object) err_raise(EN_VALUE, 0, 0, GUIPROPS_SOURCE, GPR_EVENT_READ_NO_OBJECT);
    if (gui_is_net(object)) return net_event_read(p, index);
    LocalRoot value, work, asked;
    roots_link(&value, ws_counted(ws_word(p)));
    roots_link(&work, reg_take(REG_WORK));
    roots_link(&asked, ws_word(pk_int64_double_scalar(event_handler_number(p))));
    gui_request_args = &asked.value;
    gui_get_property(object, GPN_EVENT, nullptr, gui_object_get(object)[GREC_KIND]);
    gui_request_args = nullptr;
    LocalRoot rows;
    roots_link(&rows, reg_take(REG_WORK));
    reg_ctx.regs[REG_WORK].value = work.value;  // the register holds it again
    work.value = 0;
    // One row for the one event asked: the event, the action and perhaps the extra argument.
    Word *row = ws_ptr(ws_array_data(ws_ptr(rows.value))[0]);
    Word n = ws_array_count(row);
    Word got;
    if (n <= 2) {
        got = ws_counted(ws_array_data(row)[1]);
    } else {
        Word *pair = ws_alloc_array(ET_POINTER, 1, n - 1);
        row = ws_ptr(ws_array_data(ws_ptr(rows.value))[0]);
        for (Word i = 1; i < n; i++) ws_array_data(pair)[i - 1] = ws_counted(ws_array_data(row)[i]);
        got = ws_word(pair);
    }
    roots_unlink(&rows);
    slot_release(&rows.value);
    roots_unlink(&asked);
    slot_release(&asked.value);
    roots_unlink(&work);
    roots_unlink(&value);
    gm_cache(&value, got);
    slot_release(&value.value);
}

// The assignment (Larg the handler's symbol, Rarg the value): the value becomes the object's
// action for the event, as the Event property sets it.
void event_handler_assign(Word *p, int index) {
    Word object = gm_event_object(p);
    if (!object) err_raise(EN_VALUE, 0, 0, GUIPROPS_SOURCE, GPR_EVENT_NO_OBJECT);
    if (gui_is_net(object)) return net_event_assign(p, index);
    if (!pi_is_array(Rarg())) err_raise(EN_DOMAIN, 0, 0, GUIPROPS_SOURCE, GPR_EVENT_NOT_ARRAY);
    LocalRoot value;
    roots_link(&value, ws_counted(Rarg()));
    gui_event_set(object, event_handler_number(p), value.value);
    roots_unlink(&value);
    slot_release(&value.value);
}

static const bool gm_members_installed = [] {
    FsupOwnerTable[GUI_MEMBER_PROP_SUBTYPE] = {gui_property_read, gui_property_write};
    FsupOwnerTable[GUI_EVENT_SUBTYPE] = {event_handler_read, event_handler_assign};
    return true;
}();

// ---- Methods ----

void gui_method_call(Word *entry) {
    (void)gm_members_installed;
    Word index = gui_member_object(entry[EXTFN_NUMBER]);
    if (!index) err_raise(EN_VALUE, 0, 0, GUIPROPS_SOURCE, GPR_METHOD_NO_OBJECT);
    std::u16string name = gm_name(entry[EXTFN_TARGET]);
    // Bound as a method or (by the interpreter) as an event the call raises.
    int64_t method = gui_method_number(index, name, true);
    if (method < 0) err_raise(EN_VALUE, 0, 0, GUIPROPS_SOURCE, GPR_METHOD_NO_OBJECT);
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

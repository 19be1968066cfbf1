// Event bindings of GUI objects: parsing an Event value, the sorted binding chains, the
// bindings staged while ⎕WC parses, re-binding after a (re)creation, and queuing raised events
// to the thread that owns the object.
//
// Routines: evt_parse_action, gui_event_set, gui_event_insert, evt_bind_event, gui_event_action,
// gui_has_mouse_binding, gui_event_fix_spaces with gui_event_fix_callback_refs; loading a binding
// into the registers (gui_event_load, gui_event_find_load, gui_event_load_entry).
#include <cstring>
#include <initializer_list>
#include <string>

#include "err.h"
#include "gui/events/evqueue.h"
#include "gui/objlife.h"
#include "gui/props/objref.h"
#include "gui/props/parsers.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "session/actions.h"
#include "sysfns/errtext.h"
#include "threads/thread_table.h"

int (*gui_session_action_id)(const char32_t *name, size_t length) = session_action_id_chars;

static Word *block_or_null(Word w) { return ws_is_block(w) ? ws_ptr(w) : nullptr; }

// ---- Parsing an Event value ----

[[noreturn]] static void pock_error(uint32_t en) { err_raise(en, 0, 0, "pock_opt", 0); }

static Word *objevents_nested_vector(Word n) {
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    memset(ws_array_data(v), 0, n * sizeof(Word));
    return v;
}

// A callback name: a complete dotted name; "&" alone is a name (the callback "&" without the
// run-asynchronously mark).
static bool callback_name_valid(const char32_t *s, size_t n) {
    return (n == 1 && s[0] == U'&') || gui_name_text_valid(s, n);
}

// Whether the walk out from space s stops before the root: an unnamed space, or (with classes
// set) a class space.
static bool space_walk_stops(Word *s, bool classes) {
    while (s && ws_is_block(s[NS_PARENT])) {
        if (!ns_naming_symbol(ws_word(s))) return true;
        Word *flags = frame_extra(s);
        if (classes && flags && (*flags & 8)) return true;
        s = ns_space_of(s[NS_PARENT]);
    }
    return false;
}

// The walk from the current space for a callback name: class spaces stop it for a name that
// starts with neither "#" nor "⎕".
static bool callback_walk_stops(char32_t first) {
    return space_walk_stops(ns_current(), first != U'#' && first != U'⎕');
}

// The stored form of a callback name (gui_callback_name_qualify).
static Word callback_name_qualify(const char32_t *s, size_t n) {
    if (n && callback_walk_stops(s[0])) {
        Word *t = objevents_nested_vector(3);
        LocalRoot hold;
        roots_link(&hold, ws_word(t));
        Word name = ws_word(pk_vector_from_str32n(s, n));
        t = ws_ptr(hold.value);
        ws_array_data(t)[0] = name;
        ws_array_data(t)[1] = ws_counted(root_slot(RT_CURRENT_SPACE));
        // While no member runs in an instance (a GUI-based class's default construction from
        // ⎕NEW's pairs), the callback runs at the level of the instance's own class.
        Word level = root_slot(RT_THIS_LEVEL);
        Word *cur = ns_current();
        Word *cls = !ws_is_block(level) && cur && (cur[NS_FLAGS] & NSF_INSTANCE) ? oo_class_of(ws_word(cur)) : nullptr;
        if (cls) level = oo_ref_of(ws_word(cls));
        ws_array_data(ws_ptr(hold.value))[2] = ws_counted(level);
        roots_unlink(&hold);
        return hold.value;
    }
    if (!callback_name_valid(s, n)) pock_error(EN_DOMAIN);
    Word slot = ws_word(pk_vector_from_str32n(s, n));
    LocalRoot hold;
    roots_link(&hold, slot);
    gui_name_make_absolute(&hold.value);
    ns_path_normalise(&hold.value);
    roots_unlink(&hold);
    return hold.value;
}

static size_t objevents_chars_of(Word v, std::u32string *out) {
    Word *a = ws_ptr(v);
    Word n = ws_array_count(a);
    out->assign(n, U'\0');
    return (size_t)pk_chars_to_str32(a, out->data(), (int64_t)n);
}

int evt_parse_action(Word value, Word *callback) {
    *callback = 0;
    Word *a = gui_is_array(value) ? ws_ptr(value) : nullptr;
    if (!a) pock_error(EN_DOMAIN);
    if (ws_rank(a) > 1) pock_error(EN_RANK);
    if (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a))) {
        std::u32string s;
        size_t n = objevents_chars_of(value, &s);
        if (n && s[0] == U'⍎') {
            Word *pair = objevents_nested_vector(2);
            LocalRoot hold;
            roots_link(&hold, ws_word(pair));
            Word text = ws_word(pk_vector_from_str32n(s.data() + 1, n - 1));
            ws_array_data(ws_ptr(hold.value))[0] = text;
            ws_array_data(ws_ptr(hold.value))[1] = ws_counted(root_slot(RT_CURRENT_SPACE));
            roots_unlink(&hold);
            *callback = hold.value;
            return EA_EXPRESSION;
        }
        if (n && s[0] == U'[') {
            int id = gui_session_action_id ? gui_session_action_id(s.data(), n) : 0;
            if (!id) {
                std::u16string text = u"Invalid System Operation: ";
                for (size_t i = 0; i < n; i++) text.push_back((char16_t)s[i]);
                err_raise(EN_DOMAIN, dmx_text_row(), 0, "pock_opt", 0, text.c_str());
            }
            *callback = ws_word(pk_int_scalar(id));
            return EA_OPERATION;
        }
        int action = EA_CALLBACK;
        if (n > 1 && s[n - 1] == U'&') {
            n--;
            action = EA_ASYNC;
        }
        *callback = callback_name_qualify(s.data(), n);
        return action;
    }
    if (ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 1 && !ws_is_char_type(ws_elem_type(a))) {
        double x = pk_item_as_double(a, 0, 2);
        if (x == -1 || x == 0 || x == 1) return (int)x;
    }
    pock_error(EN_DOMAIN);
}

// ---- Chains ----

// A class callback: the nested vector (name, space, instance).
static bool is_class_callback(Word v) {
    Word *a = block_or_null(v);
    return a && ws_kind(a) == BK_NESTED && ws_array_count(a) == 3;
}

static Word *binding_new(int64_t event, Word action) {
    Word *b = gui_block_new(GEB_WORDS, GUI_CLASS_BLOCK_TYPE, 2);
    b[GEB_EVENT] = (Word)event;
    b[GEB_ACTION] = action;
    return b;
}

static int binding_code(const Word *b) { return (int)(int32_t)(uint32_t)b[GEB_ACTION]; }

void gui_event_insert(Word *chain, Word *binding) {
    Word *link = chain;
    Word *e;
    while ((e = block_or_null(*link)) && (int64_t)e[GEB_EVENT] < (int64_t)binding[GEB_EVENT])
        link = &e[GEB_NEXT];
    if (e && e[GEB_EVENT] == binding[GEB_EVENT]) {
        // The new binding takes the old one's place and link; the old one goes.
        binding[GEB_NEXT] = e[GEB_NEXT];
        e[GEB_NEXT] = 0;
        Word old = *link;
        *link = ws_word(binding);
        slot_release(&old);
        return;
    }
    binding[GEB_NEXT] = *link;
    *link = ws_word(binding);
}

static Word *find_binding(Word chain, int64_t event) {
    for (Word *e = block_or_null(chain); e; e = block_or_null(e[GEB_NEXT]))
        if ((int64_t)e[GEB_EVENT] >= event) return e[GEB_EVENT] == (Word)event ? e : nullptr;
    return nullptr;
}

int gui_event_chain_action(Word chain, int64_t event) { return gui_event_find_load(event, 0, chain); }

int gui_event_action(Word index, int64_t event) {
    Word *b = gui_object_block(index);
    return b ? gui_event_chain_action(b[GOB_BINDINGS], event) : 0;
}

bool gui_has_mouse_binding(Word index) {
    const int64_t mouse_down = 1, mouse_up = 2, mouse_move = 3, mouse_dblclick = 5;
    Word *b = gui_object_block(index);
    if (!b) return false;
    Word chain = b[GOB_BINDINGS];
    for (int64_t e : {mouse_down, mouse_up}) {
        Word *binding = find_binding(chain, e);
        if (binding && binding_code(binding) != 0) return true;
    }
    return find_binding(chain, mouse_move) || find_binding(chain, mouse_dblclick);
}

void gui_event_set(Word index, int64_t event, Word value) {
    Word *a = gui_is_array(value) ? ws_ptr(value) : nullptr;
    if (!a) pock_error(EN_DOMAIN);
    LocalRoot extra, callback;
    roots_link(&extra);
    roots_link(&callback);
    int action;
    bool chars = ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a));
    Word n = ws_array_count(a);
    if (chars || n == 1) {
        action = evt_parse_action(value, &callback.value);
    } else if (n == 2 && ws_rank(a) <= 1) {
        // The action from the first item, the second kept as the extra argument; nothing is
        // taken before the action is known good, so an error leaves nothing behind.
        if (ws_elem_type(a) == ET_POINTER) {
            LocalRoot held;  // the value may move while the action is parsed
            roots_link(&held, value);
            action = evt_parse_action(ws_array_data(a)[0], &callback.value);
            extra.value = ws_counted(ws_array_data(ws_ptr(held.value))[1]);
            roots_unlink(&held);
        } else {
            double x = pk_item_as_double(a, 0, 2);
            if (ws_is_char_type(ws_elem_type(a)) || (x != -1 && x != 0 && x != 1)) {
                roots_unlink(&callback);
                roots_unlink(&extra);
                pock_error(EN_DOMAIN);
            }
            action = (int)x;
            extra.value = ws_word(pk_float_scalar(pk_item_as_double(a, 1, 0)));
        }
    } else {
        roots_unlink(&callback);
        roots_unlink(&extra);
        pock_error(EN_LENGTH);
    }
    Word *b = gui_object_block(index);
    if (b && event == 0 && action == 0) {
        slot_release(&b[GOB_BINDINGS]);
    } else if (b) {
        Word *e = event == 0 ? nullptr : find_binding(b[GOB_BINDINGS], event);
        bool fresh = !e;
        if (fresh) e = binding_new(event, 0);
        b = gui_object_block(index);
        if (event == 0) slot_release(&b[GOB_BINDINGS]);
        e[GEB_EVENT] = (Word)event;
        e[GEB_ACTION] = GEB_SET_BITS | (Word)(uint32_t)action;
        Word old = e[GEB_CALLBACK];
        e[GEB_CALLBACK] = callback.value;
        callback.value = 0;
        slot_release(&old);
        old = e[GEB_EXTRA];
        e[GEB_EXTRA] = extra.value;
        extra.value = 0;
        slot_release(&old);
        if (fresh) gui_event_insert(&b[GOB_BINDINGS], e);
        if (is_class_callback(e[GEB_CALLBACK])) gui_event_fix_callback_refs(e[GEB_CALLBACK], index);
    }
    roots_unlink(&callback);
    roots_unlink(&extra);
    slot_release(&callback.value);
    slot_release(&extra.value);
}

static Word *staged_chain() { return gui_table_cell(GUI_TABLE_STAGED); }

void gui_event_stage_add(int64_t event, int action, Word flags, Word callback, Word extra) {
    // Each root counts its reference (the caller holds its own), which moves into the binding.
    LocalRoot c, x;
    roots_link(&c, ws_counted(callback));
    roots_link(&x, ws_counted(extra));
    Word *e = binding_new(event, flags | (Word)(uint32_t)action);
    e[GEB_CALLBACK] = c.value;
    e[GEB_EXTRA] = x.value;
    roots_unlink(&x);
    roots_unlink(&c);
    gui_event_insert(staged_chain(), e);
}

void gui_event_stage_clear() { slot_release(staged_chain()); }

void gui_event_stage_from_object(Word index) {
    gui_event_stage_clear();
    Word *b = gui_object_block(index);
    for (Word *e = b ? block_or_null(b[GOB_BINDINGS]) : nullptr; e;) {
        LocalRoot held;  // counted: the object's chain holds the binding too
        roots_link(&held, ws_counted(ws_word(e)));
        gui_event_stage_add((int64_t)e[GEB_EVENT], 0, e[GEB_ACTION], e[GEB_CALLBACK], e[GEB_EXTRA]);
        e = block_or_null(ws_ptr(held.value)[GEB_NEXT]);
        roots_unlink(&held);
        slot_release(&held.value);
    }
}

void gui_event_take_staged(Word index) {
    Word staged = *staged_chain();
    *staged_chain() = 0;
    Word *b = gui_object_block(index);
    Word old = b[GOB_BINDINGS];
    b[GOB_BINDINGS] = staged;
    slot_release(&old);
}

void gui_event_copy_bindings(Word from, Word to) {
    if (!gui_object_block(from) || !gui_object_block(to)) return;
    LocalRoot batch;  // a batch's pending bindings wait meanwhile
    roots_link(&batch, *staged_chain());
    *staged_chain() = 0;
    gui_event_stage_from_object(from);
    gui_event_take_staged(to);
    *staged_chain() = batch.value;
    roots_unlink(&batch);
}

void evt_bind_event(int64_t event, int action, Word flags, Word callback, Word extra) {
    if (event == 0) {
        slot_release(staged_chain());
        if (action == 0) return;
    }
    gui_event_stage_add(event, action == EA_IGNORE ? EA_STAGED_IGNORE : action, flags, callback, extra);
}

// The binding after an event number (the chain is sorted), null at the end.
static Word *binding_after(Word index, int64_t event) {
    Word *b = gui_object_block(index);
    for (Word *e = b ? block_or_null(b[GOB_BINDINGS]) : nullptr; e; e = block_or_null(e[GEB_NEXT]))
        if ((int64_t)e[GEB_EVENT] > event) return e;
    return nullptr;
}

void gui_event_fix_callback_refs(Word triple, Word index) {
    Word *b = gui_object_block(index);
    if (!b || !is_class_callback(triple)) return;
    Word own = b[GOB_SPACE];
    Word *items = ws_array_data(ws_ptr(triple));
    for (int i = 1; i <= 2; i++) {
        Word *space = ns_space_of(items[i]);
        // Only a record held directly; a reference stays as it is.
        if (!space || ws_word(space) != items[i] || !ns_is_within(own, items[i])) continue;
        Word old = items[i];
        items[i] = ws_counted(space[NS_OWN_REF]);
        slot_release(&old);
    }
}

// Replaces a binding's callback (taking over the new value's count).
static void binding_set_callback(Word index, int64_t event, Word value) {
    Word *e = find_binding(gui_object_block(index)[GOB_BINDINGS], event);
    Word old = e[GEB_CALLBACK];
    e[GEB_CALLBACK] = value;
    slot_release(&old);
}

void gui_event_fix_spaces(Word index) {
    Word *b = gui_object_block(index);
    if (!b) return;
    // Each step may allocate and move the chain: the walk goes on by event number.
    for (Word *e = block_or_null(b[GOB_BINDINGS]); e;) {
        int64_t event = (int64_t)e[GEB_EVENT];
        Word cb = e[GEB_CALLBACK];
        Word *a = block_or_null(cb);
        b = gui_object_block(index);
        Word *own_space = ns_space_of(b[GOB_SPACE]);
        if (a && ws_kind(a) == BK_FNNODE && own_space) {
            binding_set_callback(index, event, ns_rebind_function(cb, b[GOB_SPACE]));
        } else if (is_class_callback(cb)) {
            gui_event_fix_callback_refs(cb, index);
        } else if (binding_code(e) == EA_EXPRESSION && a && ws_array_count(a) == 2 &&
                   ws_elem_type(a) == ET_POINTER) {
            Word *space = ns_space_of(ws_array_data(a)[1]);
            // A space that no full name reaches (an unnamed one, or one inside it) stays held.
            if (space == own_space) {
                if (space) slot_release(&ws_array_data(a)[1]);
            } else if (space && !space_walk_stops(space, false)) {
                size_t m = ns_name_length(ws_word(space));
                std::u16string buf(m, u'\0');
                ns_name_write(ws_word(space), buf.data() + m);
                Word name = ws_word(pk_vector_from_wstr(buf.c_str()));
                Word *pair = ws_ptr(find_binding(gui_object_block(index)[GOB_BINDINGS], event)[GEB_CALLBACK]);
                Word old = ws_array_data(pair)[1];
                ws_array_data(pair)[1] = name;
                slot_release(&old);
            }
        }
        e = binding_after(index, event);
    }
}

// ---- Loading a binding into the registers ----

int gui_event_load_entry(int mode, Word *binding) {
    int code = binding_code(binding);
    if (mode == 0) return code;
    LocalRoot hold;
    roots_link(&hold, ws_word(binding));
    Word callback = binding[GEB_CALLBACK];
    if (mode == 2 && is_class_callback(callback)) callback = ws_array_data(ws_ptr(callback))[0];
    Word *work = &reg_ctx.regs[REG_WORK].value;
    Word old = *work;
    *work = ws_counted(callback);
    slot_release(&old);
    binding = ws_ptr(hold.value);
    old = Larg();
    Larg() = ws_counted(binding[GEB_EXTRA]);
    slot_release(&old);
    roots_unlink(&hold);
    return code;
}

int gui_event_find_load(int64_t event, int mode, Word chain) {
    Word *e = find_binding(chain, event);
    if (!e && ws_is_block(chain) && ws_ptr(chain)[GEB_EVENT] == 0) e = ws_ptr(chain);
    return e ? gui_event_load_entry(mode, e) : 0;
}

int gui_event_load(Word index, int64_t event, int mode) {
    Word *b = gui_object_block(index);
    return b ? gui_event_find_load(event, mode, b[GOB_BINDINGS]) : 0;
}

// ⎕NEW and constructors: the argument and class checks, the choice of a constructor by the
// count of its right argument, the ConstructorFrame that runs it through the main loop, the
// base-class constructor called from a constructor's :Base line, and ⎕BASE.
//
// Plan:
//  - ⎕NEW makes the instance, pushes a space frame that makes it current and, when a
//    constructor fits, a ConstructorFrame (subtype 0x93: word 5 the constructor, 6 the flag
//    bytes as bits, 7 the step count, 8 1 for a base constructor); action 55 starts the call and
//    the frame's return step gives the instance as the result of ⎕NEW.
//  - A base constructor: the :Base text is executed under a frame of subtype 0x98 (the same
//    words); its value is the base constructor's argument, and the base constructor runs under
//    a ConstructorFrame of its own whose return step goes on with the derived constructor's line.
//  - A class based on a GUI class: without a constructor of its own the default construction
//    makes the instance's GUI object from the (name value) pairs of the argument that name
//    properties of the GUI class.
//  - A class derived from a .NET class: its base constructor (the :Base line, or before a
//    constructor without one, or ⎕NEW's argument when the class has no constructor) makes the
//    .NET object the instance stands for; its .NET members are then bound in the instance as
//    those of any .NET object. Overriding .NET members from APL is not done.
//
// Routines: quad_new, oo_constructor_list, the ConstructorFrame 0x93 and the base-constructor frame
// 0x98 (oo_constructor_frame, oo_base_frame, oo_base_constructor), oo_base_value (⎕BASE).
#include <vector>

#include "dotnet/complus.h"
#include "gui/guiobj.h"
#include "gui/instobj.h"
#include "oo/classes.h"
#include "oo/script.h"

#include "core/defn.h"
#include "core/exec.h"
#include "core/parseint.h"
#include "core/prims.h"
#include "memory/pockutil.h"
#include "names/symtab.h"
#include "operators/op.h"
#include "status.h"
#include "sysfns/errtext.h"
#include "threads/thread_table.h"

static const char OO_CTORS[] = "oo_ctors";
const int OO_ACTION_NEXT_TOKEN = 11, OO_ACTION_START_FRAME = 55;

// ---- The constructor list ----

// A 2-item vector (next, value), both counted.
static Word *oo_chain_node(Word next, Word value) {
    LocalRoot n, v;
    roots_link(&n, ws_counted(next));
    roots_link(&v, ws_counted(value));
    Word *node = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(node)[0] = n.value;  // the roots' counts move into the node
    ws_array_data(node)[1] = v.value;
    roots_unlink(&v);
    roots_unlink(&n);
    return node;
}

void oo_constructor_list(Word cls) {
    LocalRoot c, head, table, entry;
    roots_link(&c, ws_counted(cls));
    roots_link(&head, 0);
    Word own = oo_level_symtab(c.value);
    roots_link(&table, ws_counted(ws_is_block(own) ? own : ns_space_of(c.value)[NS_TABLE]));
    roots_link(&entry, 0);
    for (Word *e = symtab_next(ws_ptr(table.value), nullptr); e;
         e = symtab_next(ws_ptr(table.value), ws_ptr(entry.value))) {
        Word hold = ws_word(e);
        ws_add_ref(hold);
        slot_release(&entry.value);
        entry.value = hold;
        if (sym_class(e) != NC_FUNCTION || !(oo_accessor_flags(e) & MF_CONSTRUCTOR)) continue;
        Word *node = oo_chain_node(head.value, ws_ptr(entry.value)[SYM_VALUE]);
        slot_release(&head.value);
        head.value = ws_word(node);
    }
    oo_info_set(c.value, CI_CONSTRUCTORS, head.value);
    for (LocalRoot *r : {&entry, &table, &head, &c}) {
        slot_release(&r->value);
        roots_unlink(r);
    }
}

// The item count an argument gives a constructor: 0 without one, 1 for a space, else its count.
static Word oo_arg_items(Word arg, bool given) {
    if (!given) return 0;
    if (is_ns_ref(arg) || !pi_is_array(arg)) return 1;
    return ws_array_count(ws_ptr(arg));
}

// The constructor chosen for the argument along the classes from target; found_in gets the
// class where it was found (or the last class searched) and no_ctors whether that class has
// none. Null when none fits.
// The argument is read from Rarg after the constructor list is made: making it can move it.
static Word oo_select_constructor(Word *target, bool given, Word **found_in, bool *no_ctors) {
    for (Word *cls = target; cls;) {
        *found_in = cls;
        if (!ws_is_block(oo_info_item(ws_word(cls), CI_CONSTRUCTORS))) {
            LocalRoot keep;
            roots_link(&keep, ws_counted(ws_word(cls)));
            oo_constructor_list(keep.value);
            cls = ws_ptr(keep.value);
            *found_in = cls;
            slot_release(&keep.value);
            roots_unlink(&keep);
        }
        Word list = oo_info_item(ws_word(cls), CI_CONSTRUCTORS);
        *no_ctors = !ws_is_block(list);
        if (*no_ctors) {
            if (given) return 0;
            cls = oo_base_of(ws_word(cls));
            continue;
        }
        Word fallback = 0;
        Word arg = Rarg();
        Word items = oo_arg_items(arg, given);
        bool vector = given && pi_is_array(arg) && ws_rank(ws_ptr(arg)) == 1;
        for (Word n = list; ws_is_block(n); n = ws_array_data(ws_ptr(n))[0]) {
            Word fn = ws_array_data(ws_ptr(n))[1];
            int count = fn_header_arity(ws_ptr(fn), LR_RIGHT);
            if (count == -1) {
                fallback = fn;
                continue;
            }
            if ((count != 0) != given) continue;
            if (count > 0 && !vector) continue;
            if (items == count) return fn;
        }
        return given ? fallback : 0;
    }
    return 0;
}

// The class in which the innermost running defined function is defined, or null.
static Word *oo_running_class() {
    Word *f = si_innermost_fn_frame(pi_top_frame());
    if (!f || !ws_is_block(f[FNW_FUNCTION])) return nullptr;
    Word *fn = ws_ptr(f[FNW_FUNCTION]);
    return ws_kind(fn) == BK_FNBODY ? ns_space_of(fn[FNH_SPACE]) : nullptr;
}

// ---- The default construction ----

// The first class of the chain from cls down its bases that is based on a GUI class (holds a
// GUI object block), or null.
static Word *oo_gui_based(Word *cls) {
    for (; cls; cls = oo_base_of(ws_word(cls)))
        if (gui_class_of_space(cls) >= 0) return cls;
    return nullptr;
}

// Splits a GUI-based class's constructor argument (in Rarg, or none) for GUI class cls: the
// property list (the class name, then each pair naming a property of the class that is no
// name of the current space) goes to Rslt, the other pairs to Larg.
static void oo_gui_ctor_args(int cls) {
    Word arg = Rarg();
    Word n = 0;
    if (ws_is_block(arg)) {
        Word *a = ws_ptr(arg);
        n = ws_array_count(a);
        if (n && ws_kind(a) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, OO_CTORS, OO_LINE_GUI_ARGS);
    } else if (arg) {
        err_raise(EN_DOMAIN, 0, 0, OO_CTORS, OO_LINE_GUI_ARGS);
    }
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(ws_ptr(Rarg()))[i];
        if (!ws_is_block(item) || ws_kind(ws_ptr(item)) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, OO_CTORS, OO_LINE_GUI_ARGS);
        Word *p = ws_ptr(item);
        if (ws_rank(p) != 1) err_raise(EN_RANK, 0, 0, OO_CTORS, OO_LINE_GUI_ARGS);
        if (ws_array_count(p) != 2) err_raise(EN_LENGTH, 0, 0, OO_CTORS, OO_LINE_GUI_ARGS);
        Word name = ws_array_data(p)[0];
        if (!ws_is_block(name) || ws_kind(ws_ptr(name)) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(ws_ptr(name))))
            err_raise(EN_DOMAIN, 0, 0, OO_CTORS, OO_LINE_GUI_ARGS);
        if (ws_rank(ws_ptr(name)) > 1) err_raise(EN_RANK, 0, 0, OO_CTORS, OO_LINE_GUI_ARGS);
    }
    // Counted first, then filled: nothing is made between the two walks.
    std::vector<uint8_t> takes(n);
    Word props = 1;
    for (Word i = 0; i < n; i++) {
        Word name = ws_array_data(ws_ptr(ws_array_data(ws_ptr(Rarg()))[i]))[0];
        Word *na = ws_ptr(name);
        Word len = ws_array_count(na);
        bool below = false;
        takes[i] = gui_class_takes_property(cls, name) &&
                   !(len && oo_member_entry(ws_array_data(na), len, ws_elem_type(na), &below));
        props += takes[i];
    }
    LocalRoot list, left;
    roots_link(&list, ws_word(ws_alloc_array(ET_POINTER, 1, props)));
    roots_link(&left, ws_word(ws_alloc_array(ET_POINTER, 1, n - (props - 1))));
    // The class name is made before the vectors are read: its allocation can move them.
    Word name = ws_word(pk_vector_from_wstr(GuiClassNameTable[cls]));
    Word *l = ws_array_data(ws_ptr(list.value)), *o = ws_array_data(ws_ptr(left.value));
    l[0] = name;
    for (Word i = 0, pi = 1, oi = 0; i < n; i++) {
        Word item = ws_counted(ws_array_data(ws_ptr(Rarg()))[i]);
        if (takes[i]) l[pi++] = item;
        else o[oi++] = item;
    }
    pi_reg_set(REG_RSLT, list.value);
    pi_reg_set(REG_LARG, left.value);
    roots_unlink(&left);
    roots_unlink(&list);
}

// The default construction of the instance (the current space) with the argument in Rarg
// (given or not): the GUI object of a GUI-based class is made; what is left of the argument
// must be empty.
static void oo_default_construct(bool given) {
    Word *inst = ns_current();
    Word *gui = oo_gui_based(oo_class_of(ws_word(inst)));
    if (gui) {
        if (!given) slot_release(&Rarg());
        uint32_t en = err_guarded([&] {
            oo_gui_ctor_args(gui_class_of_space(gui));
            if (ws_array_count(ws_ptr(Larg())) != 0) err_raise(EN_DOMAIN, 0, 0, OO_CTORS, OO_LINE_DEFAULT_ARG);
            gui_instance_create(ns_current(), Rslt());
        });
        // The argument is used up: nothing of it may stay to be shown after a :Base line.
        slot_release(&Rslt());
        slot_release(&Larg());
        slot_release(&Rarg());
        if (en) {
            ns_current()[NS_FLAGS] |= NSF_QUEUED;
            err_raise_again(en);
        }
        return;
    }
    if (given && oo_arg_items(Rarg(), true) != 0) {
        inst[NS_FLAGS] |= NSF_QUEUED;
        err_raise(EN_DOMAIN, 0, 0, OO_CTORS, OO_LINE_DEFAULT_ARG);
    }
    slot_release(&Rarg());
}

// Chooses and starts the constructor of the instance (the current space, under a space frame
// pushed by the caller) for the argument in Rarg (given or not). Mode 1: a base constructor,
// chosen from the base of the class that defines the running constructor. Returns only when
// the default construction ran; the space frame is popped then.
// The first class of the chain from cls that derives from a .NET class, or null.
static Word *oo_net_based(Word *cls) {
    LocalRoot c;
    roots_link(&c, cls ? ws_counted(ws_word(cls)) : 0);
    Word *found = nullptr;
    while (ws_is_block(c.value) && !found) {
        // The lookup may move the heap: the class is held, never a pointer into it.
        if (net_class_derived(c.value)) {
            found = ws_ptr(c.value);
        } else {
            Word *b = oo_base_of(c.value);
            Word next = b ? ws_counted(ws_word(b)) : 0;
            slot_release(&c.value);
            c.value = next;
        }
    }
    roots_unlink(&c);
    slot_release(&c.value);  // a class is held by its name
    return found;
}

// The .NET base constructor with no argument, before a constructor without a :Base line runs
// (the constructor's argument kept). cls is a held slot: the heap may move.
static void oo_net_default_base(Word *cls, Word fn) {
    Word attr = ws_ptr(fn)[FNH_ATTR];
    Word text = ws_is_block(attr) ? ws_ptr(attr)[MI_BASE_TEXT] : 0;
    if (pi_is_array(text) && ws_array_count(ws_ptr(text))) return;
    if (!ws_is_block(*cls) || !net_class_derived(*cls)) return;
    LocalRoot arg;
    roots_link(&arg, reg_take(REG_RARG));
    net_new_class_instance((int)thread_current_tid(), *cls);
    roots_unlink(&arg);
    pi_reg_set(REG_RARG, arg.value);
}

static void oo_run_constructor(int mode, bool given) {
    Word *inst = ns_current();
    Word *target = oo_class_of(ws_word(inst));
    if (mode == 1) {
        // (A .NET base is made by oo_base_constructor before this.)
        Word *running = oo_running_class();
        target = running ? oo_base_of(ws_word(running)) : nullptr;
    }
    Word *found_in = nullptr;
    bool no_ctors = true;
    Word fn = target ? oo_select_constructor(target, given, &found_in, &no_ctors) : 0;
    // The function and the class it was found in are held: the lookups below can move them.
    LocalRoot f, in;
    roots_link(&f, fn ? ws_counted(fn) : 0);
    roots_link(&in, found_in ? ws_counted(ws_word(found_in)) : 0);
    if (!fn && no_ctors && target) {
        // No constructor anywhere: a .NET base is made with the argument as given.
        Word *from = mode == 1 ? oo_base_of(ws_word(oo_running_class())) : oo_class_of(ws_word(ns_current()));
        if (Word *net = oo_net_based(from)) {
            roots_unlink(&in);
            roots_unlink(&f);
            slot_release(&in.value);  // the class is held by its name
            net_new_class_instance((int)thread_current_tid(), ws_word(net));
            return;
        }
    }
    if (fn) {
        oo_net_default_base(&in.value, f.value);
        oo_set_this(in.value);
        roots_unlink(&in);
        slot_release(&in.value);  // the class is held by its name
        Word *frame = frame_push(OO_CTOR_SUBTYPE, OO_CTOR_FRAME_WORDS, 1);
        frame[CF_FUNCTION] = f.value;  // the root's count moves into the frame
        roots_unlink(&f);
        frame[CF_FLAGS] = op_flag_bits();
        frame[CF_STEP] = 0;
        frame[CF_BASE] = mode == 1;
        interp_flags[IFB_RESULT_WANTED] = 0;
        if (!given) slot_release(&Rarg());
        ctx_longjmp(&interp_control_point, OO_ACTION_START_FRAME);
    }
    bool gui_based = in.value && oo_gui_based(ws_ptr(in.value));
    roots_unlink(&in);
    roots_unlink(&f);
    slot_release(&in.value);
    if (mode == 1 || (no_ctors && (!given || gui_based))) {
        oo_default_construct(given);
        return;
    }
    // No destructor will ever run for an instance that was never constructed.
    ns_current()[NS_FLAGS] |= NSF_QUEUED;
    err_raise(EN_LENGTH, OO_MSG_NO_CONSTRUCTOR, 0, OO_CTORS, OO_LINE_NO_CONSTRUCTOR);
}

// ---- ⎕NEW ----

// The class ⎕NEW is given, checked: a class space (its NsRecord).
static Word *oo_check_new_class(Word value) {
    Word *ns = ns_space_of(value);
    if (!ns && ws_is_block(value) && ws_kind(ws_ptr(value)) == BK_SIMPLE && ws_rank(ws_ptr(value)) == 1 &&
        ws_is_char_type(ws_elem_type(ws_ptr(value)))) {
        // A GUI class name stands for the class made for that GUI class.
        Word *a = ws_ptr(value);
        Word n = ws_array_count(a);
        char16_t name[64];
        int cls = -1;
        if (n && n < 64) {
            char32_t wide[64];
            pk_chars_to_str32(a, wide, (int64_t)n);
            bool fits = true;
            for (Word i = 0; i < n; i++) fits &= wide[i] <= 0xFFFF, name[i] = (char16_t)wide[i];
            if (fits) cls = gui_class_number_of(name, (size_t)n);
        }
        if (cls >= 0) ns = oo_gui_base_class(cls);
    }
    if (!ns || !(ns[NS_FLAGS] & NSF_CLASS)) err_raise(EN_DOMAIN, 0, 0, OO_CTORS, OO_LINE_NEW_DOMAIN);
    if (ns[NS_FLAGS] & NSF_UNFIXED) {
        status_output(u"Class was not successfully fixed", STATUS_ERROR);
        err_raise(EN_DOMAIN, 0, 0, OO_CTORS, OO_LINE_UNFIXED);
    }
    return ns;
}

void quad_new() {
    Word arg = Rarg();
    bool given = false;
    Word cls;
    if (pi_kind(arg) == BK_RECORD && ns_space_of(arg)) {
        cls = arg;
    } else if (pi_kind(arg) == BK_NESTED) {
        Word *a = ws_ptr(arg);
        if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, OO_CTORS, OO_LINE_NEW_RANK);
        Word n = ws_array_count(a);
        if (n > 2) err_raise(EN_LENGTH, 0, 0, OO_CTORS, OO_LINE_NEW_LENGTH);
        cls = ws_array_data(a)[0];
        given = n == 2;
    } else {
        err_raise(EN_DOMAIN, 0, 0, OO_CTORS, OO_LINE_NEW_DOMAIN);
    }
    // A .NET type: its constructor makes the object, with the argument as given. The handle's
    // look-up pushes a frame, which can move the class: it is read again from the argument.
    uint64_t type = ns_net_type_handle(cls);
    cls = pi_kind(Rarg()) == BK_NESTED ? ws_array_data(ws_ptr(Rarg()))[0] : Rarg();
    if (type) {
        Word space = ws_counted(cls);  // the argument that holds it goes now
        if (given) pi_reg_set(REG_RARG, ws_counted(ws_array_data(ws_ptr(Rarg()))[1]));
        else slot_release(&Rarg());
        net_new_type_instance(space, type);
        return;
    }
    Word *c = oo_check_new_class(cls);
    LocalRoot inst;
    roots_link(&inst, ws_word(oo_new_instance(ws_word(c))));
    // The constructor's argument replaces ⎕NEW's in Rarg.
    if (given) {
        Word item = ws_array_data(ws_ptr(Rarg()))[1];
        pi_reg_set(REG_RARG, ws_counted(item));
    } else {
        slot_release(&Rarg());
    }
    ns_push_frame();
    ns_set_current(inst.value);
    slot_release(&inst.value);
    roots_unlink(&inst);
    oo_run_constructor(0, given);
    // Default construction: the instance is the result.
    pi_reg_set(REG_RSLT, ws_counted(oo_ref_of(ws_word(ns_current()))));
    ns_pop_frame();
}

// ---- The frames ----

void oo_constructor_frame(int resume, uint64_t) {
    Word *f = pi_top_frame();
    if (!resume) {
        // Action 55: the constructor is called on the argument in Rarg. ⎕NEW's application
        // ends here: an error from now on is the constructor's.
        parse_apply_offset = 0;
        slot_release(&PFUNCTION());
        PFUNCTION() = ws_counted(f[CF_FUNCTION]);
        parse_apply_fn(1);
        err_raise(EN_NONCE, 0, 0, OO_CTORS, OO_LINE_BASE_CALL);  // not reached: it is defined
    }
    // The constructor has returned: its result, if any, is dropped.
    slot_release(&Rslt());
    slot_release(&PFUNCTION());
    Word bits = f[CF_FLAGS];
    bool base = f[CF_BASE] != 0;
    frame_pop();
    op_flag_bits_restore(bits);
    if (base) {
        // The derived constructor goes on after its :Base line.
        ns_pop_frame();
        ctx_longjmp(&interp_control_point, OO_ACTION_NEXT_TOKEN);
    }
    pi_reg_set(REG_RSLT, ws_counted(oo_ref_of(ws_word(ns_current()))));
    ns_pop_frame();
}

// Pops the base frame on top and restores the flag bits it kept. Mode 1: the derived
// constructor goes on at the next token (does not come back).
static void oo_base_frame_end(int mode) {
    Word bits = pi_top_frame()[CF_FLAGS];
    frame_pop();
    op_flag_bits_restore(bits);
    if (mode == 1) ctx_longjmp(&interp_control_point, OO_ACTION_NEXT_TOKEN);
}

void oo_base_frame(int resume, uint64_t) {
    if (!resume) err_raise(EN_SYNTAX, 0, 0, OO_CTORS, OO_LINE_BASE_CALL);
    pi_top_frame()[CF_STEP]++;
    oo_base_constructor(1);
}

void oo_base_constructor(int mode) {
    if (mode == 0) {
        Word *fr = si_innermost_fn_frame(pi_top_frame());
        if (!fr) err_raise(EN_SYNTAX, 0, 0, OO_CTORS, OO_LINE_BASE_CALL);
        Word fn = fr[FNW_FUNCTION];
        Word both = MF_CONSTRUCTOR | MF_INSTANCE;
        if ((oo_fn_member_flags(fn) & both) != both) return;
        // The :Base text is held while the frame is made: its allocation can move it.
        LocalRoot text;
        roots_link(&text, ws_counted(ws_ptr(ws_ptr(fn)[FNH_ATTR])[MI_BASE_TEXT]));
        Word *frame = frame_push(OO_BASE_CTOR_SUBTYPE, OO_CTOR_FRAME_WORDS, 1);
        frame[CF_FLAGS] = op_flag_bits();
        frame[CF_STEP] = 0;
        frame[CF_BASE] = 1;
        slot_release(&Rslt());
        roots_unlink(&text);
        if (!pi_is_array(text.value) || ws_array_count(ws_ptr(text.value)) == 0) slot_release(&text.value);
        if (text.value) {
            // The text's value is the base constructor's argument: executed through the main
            // loop, which comes back to this frame.
            pi_reg_set(REG_RARG, text.value);
            slot_release(&Larg());
            slot_release(&PFUNCTION());
            interp_flags[IFB_RESULT_WANTED] = 1;
            exec_text(EXEC_RUN);
        }
        pi_top_frame()[CF_STEP]++;
    }
    // Mode 1: the value in Rslt (or none) is the argument.
    bool given = Rslt() != 0;
    pi_reg_move(REG_RSLT, REG_RARG);
    Word *running = oo_running_class();
    if (running && !oo_base_of(ws_word(running)) && oo_net_based(running)) {
        // A .NET base object is made under the base frame: a call the bridge hands to its own
        // thread comes back to that frame when it is done (oo_base_offload_done).
        ns_push_frame();
        net_new_class_instance((int)thread_current_tid(), ws_word(oo_running_class()), true);
        ns_pop_frame();
        oo_base_frame_end(mode);
        return;
    }
    // An APL base constructor runs after the base frame has gone.
    oo_base_frame_end(-1);
    ns_push_frame();
    oo_run_constructor(1, given);
    // The default construction ran: the derived constructor goes on.
    ns_pop_frame();
    if (mode == 1) ctx_longjmp(&interp_control_point, OO_ACTION_NEXT_TOKEN);
}

bool oo_base_offload_done() {
    Word *top = pi_top_frame();
    if (!top || frame_subtype(top) != OO_BASE_CTOR_SUBTYPE) return false;
    // The derived constructor goes on after its :Base line, where the cursor already stands.
    oo_base_frame_end(1);
    return true;
}

// ---- ⎕BASE ----

void oo_base_value() {
    Word *top = pi_top_frame();
    if (!top || pi_tag(top) != OP_TAG_DOT) err_raise(EN_SYNTAX, 0, 0, OO_CTORS, OO_LINE_BASE_PLACE);
    Word *cur = ns_current();
    if (!cur || !oo_class_of(ws_word(cur))) err_raise(EN_DOMAIN, 0, 0, OO_CTORS, OO_LINE_BASE_CLASS);
    pi_reg_set(REG_RSLT, ws_counted(cur[NS_OWN_REF]));
    interp_flags[IFB_CLASS_MEMBER] = 1;
}

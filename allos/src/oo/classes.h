// The object layer's run time: classes, interfaces and instances as namespaces told apart by
// flag bits and a ClassInfo record, the class levels of an instance, the selected class level
// (the "this level", RootTable slot 49), ⎕NEW with the choice and running of a constructor,
// member lookup with its access rules, and fields.
//
// ClassInfo: a nested vector of OO_INFO_ITEMS items held (counted) in NsRecord word 10 (NS_CLASS);
// an absent item is 0. Items: 0 the class of an instance (its NsRef), 1 the base class of a
// class, 3 the ConstructorList (a chain of 2-item vectors (next, constructor)), 4 the cached
// destructor, 5 a cast view's record, 6 the ClassLevel chain, 7 the interface list (a chain of
// 2-item vectors (next, interface)). Items 2 and 8-10 belong to the class builder.
//
// ClassLevel (kind 5, class 5, subtype 0xA5, 9 words): word 3 the next level (counted), word 4
// the slot count 4, word 5 the level's object (the NsRef of its class or interface), word 6
// its symbol-table root, word 7 its SysVarBlock, word 8 its include list. An instance has one
// level per class and interface of its chain: for its class and then each base class, first
// the class's interfaces in order, then the class itself. Its level tables are owned by the
// instance: per-instance copies of the instance fields, new references to everything else.
//
// The this level: RootTable slot 49 holds (counted) the NsRef of the class or interface whose
// level is installed in the current space: slot 5 is that level's table and slot 15 its
// SysVarBlock. A change of space empties it; space frames and function frames restore it.
//
// FieldMember (kind 10, subtype 0x11, 9 words): word 3 the current value, 4 the type text,
// 5 the initial value, 6 the trigger function, 7 the MemberFlags (raw), 8 the field's symbol.
// A field's symbol has name class 8 and the record as its value; reads and stores go through
// the indirect-value owner row of subtype 0x11.
//
// Errors are raised from "oo_core" (records, selection, lookup) and "oo_ctors" (⎕NEW).
//
// Holds the ClassInfo items, ClassLevel words, MemberFlags, FieldMember words and the NSF_ bits of
// classes.
#pragma once

#include <cstdint>

#include "memory/ws.h"
#include "names/ns.h"

// NsRecord flag bits of the object layer (the others are in names/ns.h).
const Word NSF_NET_CLASS = NSF_CLASS10;    // a .NET class: its instances come from the bridge
const Word NSF_CAST = 1 << 18;             // a cast view
const Word NSF_UNFIXED = 1 << 22;          // the class's script was not fixed successfully
const Word NSF_CLASS_OR_INTERFACE = NSF_CLASS | NSF_INTERFACE;
const Word NSF_NEWABLE = NSF_CLASS | NSF_NET_CLASS;
const Word NSF_OBJECT = NSF_CLASS | NSF_INTERFACE | NSF_INSTANCE;

// ClassInfo items.
enum ClassInfoItem {
    CI_CLASS = 0, CI_BASE = 1, CI_CONSTRUCTORS = 3, CI_DESTRUCTOR = 4, CI_CAST = 5, CI_LEVELS = 6,
    CI_INTERFACES = 7,
};
const int OO_INFO_ITEMS = 11;

// ClassLevel words.
enum ClassLevelWord { CL_NEXT = 3, CL_OBJECT = 5, CL_TABLE = 6, CL_SYSVARS = 7, CL_INCLUDES = 8 };
const int CLASS_LEVEL_SUBTYPE = 0xA5;
const Word CLASS_LEVEL_TYPE = 0x5005 | (Word)CLASS_LEVEL_SUBTYPE << 4;  // its type word's low half
const Word CLASS_LEVEL_WORDS = 9;

// MemberFlags.
enum MemberFlag : Word {
    MF_PUBLIC = 0x1, MF_CONSTRUCTOR = 0x2, MF_PROPERTY_SET = 0x8, MF_PROPERTY_GET = 0x10,
    MF_INSTANCE = 0x20, MF_SHARED = 0x40, MF_PROTECTED = 0x80, MF_PRIVATE = 0x2000,
    MF_READONLY = 0x4000, MF_DESTRUCTOR = 0x20000, MF_TRIGGER = 0x80000,
    MF_PROPERTY_SHAPE = 0x100000,
};
// The MemberInfo record of a function (its word 8): word 5 the :Base argument text of a
// constructor, word 10 the MemberFlags.
const int MI_BASE_TEXT = 5, MI_FLAGS = 10;

// SymEntry flags of class members.
const Word SYMF_PUBLIC = 0x40000000;    // a public member
const Word SYMF_DECLARED = 0x10000000;  // a declared member of the class

// FieldMember words.
enum FieldWord { FM_VALUE = 3, FM_TYPE = 4, FM_INITIAL = 5, FM_TRIGGER = 6, FM_FLAGS = 7, FM_SYMBOL = 8 };
const int FIELD_SUBTYPE = 0x11, FIELD_WORDS = 9;

// PropertyMember (kind 10, subtype 0x0C, 13 words): word 4 the set accessor, 5 the get
// accessor, 6 the shape function, 7 the property flags (MemberFlags and the kind bits), 8 the
// property's symbol, 9-12 the coerce, changed, validate and init accessors.
enum PropertyWord {
    PM_SET = 4, PM_GET = 5, PM_SHAPE = 6, PM_FLAGS = 7, PM_SYMBOL = 8, PM_COERCE = 9, PM_CHANGED = 10,
    PM_VALIDATE = 11, PM_INIT = 12,
};
const int PROPERTY_SUBTYPE = 0x0C, PROPERTY_WORDS = 13;
const Word PROP_KEYED = 0x1000000, PROP_NUMBERED = 0x2000000, PROP_SIMPLE = 0x4000000,
           PROP_DEFAULT = 0x8000000, PROP_DEPENDENCY = 0x20000000, PROP_KIND_MASK = 0x27400000;

// Lines of the errors raised here.
enum OoLine {
    OO_LINE_THIS_SPACE = 101,     // NONCE ERROR: the this level set in a space with no class
    OO_LINE_THIS_LEVEL = 102,     // NONCE ERROR: no level of the current space for the object
    OO_LINE_NEW_DOMAIN = 201,     // DOMAIN ERROR: ⎕NEW of no class
    OO_LINE_NEW_RANK = 202,       // RANK ERROR: ⎕NEW of a nested array above rank 1
    OO_LINE_NEW_LENGTH = 203,     // LENGTH ERROR: ⎕NEW of more than 2 items
    OO_LINE_UNFIXED = 204,        // DOMAIN ERROR: a class whose script was not fixed
    OO_LINE_NO_CONSTRUCTOR = 205, // LENGTH ERROR: no matching constructor
    OO_LINE_DEFAULT_ARG = 206,    // DOMAIN ERROR: an argument left to the default construction
    OO_LINE_BASE_CALL = 207,      // SYNTAX ERROR: a base-constructor call outside a function
    OO_LINE_BASE_PLACE = 208,     // SYNTAX ERROR: ⎕BASE outside a qualified name
    OO_LINE_BASE_CLASS = 209,     // DOMAIN ERROR: ⎕BASE in a space without class
    OO_LINE_GUI_ARGS = 210,       // DOMAIN, RANK or LENGTH ERROR: a GUI class's argument no pairs
    OO_LINE_UNSET = 301,          // VALUE ERROR: an unset field read
    OO_LINE_READONLY = 302,       // SYNTAX ERROR: a Readonly field assigned
    OO_LINE_FIELD_ACCESS = 303,   // SYNTAX or VALUE ERROR: an instance field read outside one
    OO_LINE_NO_BASE_LEVEL = 304,  // VALUE ERROR: a ⎕BASE lookup with no level below
    OO_LINE_INSTANCE_METHOD = 305,  // VALUE ERROR: an instance method called on a class
    OO_LINE_BY_NAME = 306,        // SYNTAX ERROR: a constructor or destructor called by name
    OO_LINE_PROPERTY = 307,       // NONCE ERROR: a resumed level record
    OO_LINE_PROPERTY_TYPE = 401,  // internal error 99: not a property where one is required
    OO_LINE_PROPERTY_PLACE = 402, // VALUE ERROR: an Instance property used outside an instance
    OO_LINE_NO_ACCESSOR = 403,    // SYNTAX ERROR: no accessor for the access
    OO_LINE_PRIVATE_ACCESSOR = 404,  // VALUE ERROR: a private property accessor
    OO_LINE_PROPERTY_KIND = 405,  // NONCE ERROR: a keyed property read without index
    OO_LINE_KEYED_RANK = 406,     // RANK ERROR: a keyed assignment's value of the wrong rank
    OO_LINE_KEYED_LENGTH = 407,   // LENGTH ERROR: a keyed assignment's value of the wrong lengths
    OO_LINE_SHAPE_VALUE = 408,    // DOMAIN, RANK or LIMIT ERROR: a shape function's value no shape
    OO_LINE_WHOLE_RANK = 409,     // RANK ERROR: a numbered property assigned whole, wrong rank
    OO_LINE_WHOLE_LENGTH = 410,   // LENGTH ERROR: the same, wrong lengths
    OO_LINE_NO_VALUE = 411,       // VALUE ERROR: a get accessor without result, read whole
    OO_LINE_SELECT_RANK = 412,    // RANK ERROR: a numbered property's bracket of the wrong rank
    OO_LINE_SELECT_INDEX = 413,   // DOMAIN or INDEX ERROR: an index of no element of it
    OO_LINE_CLASS_ARG = 501,      // DOMAIN ERROR: ⎕CLASS or ⎕INSTANCES of no namespace
    OO_LINE_CLASS_PLAIN = 502,    // NONCE ERROR: ⎕CLASS of a plain namespace
    OO_LINE_CAST_LEFT = 503,      // DOMAIN ERROR: a cast to no class, interface or instance
    OO_LINE_CAST_KIND = 504,      // DOMAIN ERROR: a cast of no instance, or to no class or interface
    OO_LINE_CAST_MISSING = 505,   // DOMAIN ERROR: a cast to a class or interface the instance lacks
    OO_LINE_PROTO_CLASS = 601,    // NONCE ERROR: the fill of a namespace without class
};
// Detail rows of the message table.
const int32_t OO_MSG_ACCESS = 114, OO_MSG_NO_CONSTRUCTOR = 116;

// ---- Records ----

// The ClassInfo of the space behind value, widened to 11 items; null when it has none.
Word *oo_info(Word value);
// The same, made (all items empty) when the space has none.
Word *oo_info_make(Word value);
// A ClassInfo of fewer than 11 items becomes one of 11, its items kept.
void oo_info_widen(Word *space);
// Item i of the space's ClassInfo, uncounted; 0 when absent.
Word oo_info_item(Word value, int i);
// Stores value (counted) as item i of the space's ClassInfo (made when absent).
void oo_info_set(Word space, int i, Word value);
// The class of an instance or cast view (item 0), else the space itself when it is a class
// or interface; null otherwise.
Word *oo_class_of(Word value);
// The base class of a class (item 1), or null.
Word *oo_base_of(Word value);
// The NsRef of a space (its own reference), uncounted.
Word oo_ref_of(Word value);

// A new ClassLevel (count 1) for object with the given table, SysVarBlock and include list.
Word *oo_level_new(Word object, Word table, Word sysvars, Word includes);
// Merges level (counted by the caller; the chain takes its own count) into the space's chain:
// a level for the same object takes over its SysVarBlock, else it is appended.
void oo_level_merge(Word space, Word *level);
// A level for object in space: a new table owned by space (filled with the instance's entries
// for object when fill is set, space being the current space then), the SysVarBlock and the
// include list; merged into space's chain.
void oo_make_level(Word space, Word object, Word sysvars, Word includes, bool fill);
// Fills the table held in the local root (an empty symbol-table root owned by the current
// space, an instance) with the instance's entries for class cls, as a new instance gets them.
void oo_fill_level_table(LocalRoot *table, Word cls);
// Gives a class its own level: a new empty table owned by the class and the SysVarBlock of
// the enclosing space's own level (or the enclosing space's own block).
void oo_class_own_level(Word cls);
// The level of the class or interface object in the given space (default: the current one);
// null when none.
Word *oo_level_in(Word space, Word object);
Word *oo_find_level(Word object);
// The symbol table of the level that object has for itself (its own level), or null.
Word oo_level_symtab(Word object);

// ---- The this level ----

// Installs the level of slot 49 in the current space (nothing with an empty slot).
void oo_select_this_level();
// Installs object's level in the current space without changing slot 49.
void oo_select_level(Word object);
// Makes object the this level (slot 49, counted) and installs its level.
void oo_set_this(Word object);
// oo_set_this for the class in which the function is defined (the current space when none).
void oo_level_of_fn(Word fn);
// Makes the space behind value current; a class or interface also becomes the this level.
void ns_enter_value(Word value);
// Stores the new SysVarBlock of the current space: into the this level's level when one is
// selected, else as the space's own.
void sysvars_store_block(Word block);

// ---- Instances ----

// A new instance of cls, child of the current space, with its levels built (count 1).
Word *oo_new_instance(Word cls);

// After the load of an older image (the upgrade ladder's request): the set-up of every
// instance in the heap made again (ClassInfo widened, destructor mark, missing levels).
void oo_setup_instances();
// The same for one instance (a reference): the levels its class chain now asks for, its members
// redirected to the functions that stand for them.
void oo_setup_instance(Word instance);

// ---- Fields ----

// A new FieldMember (count 1) with the given flags and no value.
Word *oo_field_new(Word flags);
// The instance-field check of a field read (errors as described in lookup).
void oo_check_instance_field(Word *field);
// Assigns Rarg to the field record in Larg (Readonly: SYNTAX ERROR; the trigger is queued).
void oo_field_assign();

// ---- Member lookup ----

// The MemberFlags in a defined function's MemberInfo (0 without one, or for another value).
Word oo_fn_member_flags(Word fn);
// The function (its entry in a class's own table, the class in *holder) that a class from cls
// up to target stands for target's member with: an interface member's :Implements Method
// function, or a function with Override over target's Overridable one of the same syntax.
Word *oo_override_of(Word cls, Word target, Word *member, Word *holder);
// The instance's (the current space's) base-class and interface levels redirect the members
// a class below stands for to it; a redirection no longer wanted goes back to the own function.
void oo_bind_overrides();
// The MemberFlags of a symbol's value: a function's MemberInfo flags (0 without one), a
// field's flags; 0x2020 (Private and Instance) for anything else.
Word oo_accessor_flags(Word *symbol);
// Lookup of symbol's name in the current class or instance: mode 0 reads, 1 assigns; call
// asks for a niladic method to be called at once. Answers 1 (the value in Rslt; assigned, a
// variable's or field's entry, a property's record), 2 (a method's member-call chain in the pending slot) or -1 (no member here).
int oo_member_lookup(Word *symbol, int mode, int call);
// The display text of an instance: "[" its naming symbol's name (at most OO_NAME_SHOWN
// characters) "]", or "[Unnamed]"; a new 16-bit vector (count 1).
const size_t OO_NAME_SHOWN = 253;
Word *oo_unnamed_text(Word space);
// The same characters written to text (room for OO_NAME_SHOWN + 2); answers their count.
size_t oo_unnamed_chars(Word space, char16_t *text);
// The entry of a plain name as the member lookup of the current class or instance finds it
// (nothing raised); below tells whether it lies past the first level searched. Null when
// none, or when the current space is no class or instance.
Word *oo_member_entry(const void *text, size_t length, int type, bool *below);
// The member the name of symbol finds along the levels of the current class or instance, or
// null.
Word *oo_member_of(Word *symbol);
// The entry an assignment target's name stands for: the symbol itself, or, when the current
// class or instance holds no value under it, the member its levels give (a field, say).
Word *oo_target_entry(Word *symbol);
// A function node of code over left and right (both counted by the node; count 1).
Word *oo_node(Word code, Word left, Word right);
// When v is a redirection over a niladic function (what a base-class or interface level holds
// for a member a class below stands for), calls it at once, as a niladic member is called;
// otherwise returns.
void oo_call_redirected_niladic(Word v);
// Operator codes 183 and 184: the this-level record of a member call.
void oo_member_call_apply(int resume, uint64_t code);
// The function under a member call's records (codes 69, 183 and 184) of value; the space of
// the code-69 record and the level object of the 183 or 184 record go to the outs (uncounted,
// 0 when absent).
Word oo_unwrap_member_call(Word value, Word *space_out, Word *this_out);

// ---- Properties ----

// A new PropertyMember (count 1) with the given flags and no accessors.
Word *oo_property_new(Word flags);
bool oo_is_property(Word v);
// The kind bits of a property; internal error 99 "Expected a property type" for anything else.
Word prop_kind_flags(Word member);
// Reads the property (a simple one: its get accessor runs through the main loop in space, 0
// the current one; the value comes back as the name's value). Does not return.
[[noreturn]] void oo_property_read(Word property, Word space);
// Assigns Rarg to the property through its set accessor, run through the main loop in space
// (0: the current one); the assignment's value comes back when it returns. Does not return.
[[noreturn]] void oo_property_assign(Word property, Word space);
// A selective or indexed assignment to a simple property (the parenthesis's scan, the bracket
// of a target) reads it first: the set and get accessors are checked with space current (0:
// the property's own, prop_space), the read's frame is pushed (selassi_property_frame_push,
// how the selection goes on) and the get accessor runs through the main loop. Does not return.
[[noreturn]] void prop_select_read(Word property, Word space, int how);
// The set accessor of the property run in space with value (counted, consumed) as NewValue;
// the assignment's value is Rarg, and the caller's target holds the property and the space.
// Does not return.
[[noreturn]] void prop_assign_whole(Word property, Word space, Word value);
// PropertyBinding (kind 9, code 148): a numbered or keyed property read where a bracket index
// follows; left the property, right the space it runs in. A new node (count 1).
const Word PROP_BINDING_CODE = 148;
// The ← whose target is a PropertyBinding (in Larg, mode 0): Rarg is assigned to the property
// as a whole through its set accessor, run in the binding's space by the main loop; nothing is
// pushed before the accessor's own frames. Does not return.
[[noreturn]] void prop_call_indexed(Word binding, int mode);
// PropertyElementRef (kind 10, subtype 0x0E, 8 words): word 4 the property, 5 the index (the
// Indexers value), 6 the instance, 7 the IndexersSpecified value. The target that an indexed
// assignment into a numbered or keyed property leaves for the ←, which stores through it.
enum PropertyRefWord { PER_PROPERTY = 4, PER_INDEX = 5, PER_INSTANCE = 6, PER_SPECIFIED = 7 };
const int PROP_REF_SUBTYPE = 0x0E, PROP_REF_WORDS = 8;
// After a load of an older image (the upgrade ladder's property step): every property member
// of the older, shorter layout is made again as a 13-word one, which replaces it in every slot.
void prop_fix_refs();
// Operator code 0x9C: a numbered property taken whole, resumed after its shape function and
// after each element's get or set accessor.
void prop_shape_frame(int resume, uint64_t code);
// A numbered or keyed property named where a bracket index follows: its binding in Rslt (true);
// false for any other.
bool prop_name_binding(Word property);
// Bracket indexing of a property (Larg a PropertyBinding, or a dotted property target) or of an
// instance through its class's default property. A read schedules the get accessor with the
// bracket's Indexers and does not return; a target becomes a PropertyElementRef in Rslt and the
// answer is true. False when Larg is none of these (the ordinary indexing goes on).
bool prop_bracket();
// Whether a bracket index waits for the name being looked up (in a dotted name's last part or
// in plain code).
bool dot_bracket_pending();

// ---- ⎕NEW, constructors, ⎕BASE ----

// ⎕NEW on Rarg; the result, or the constructor started through the main loop.
void quad_new();
// The ConstructorList of a class (item 3), built anew from the constructors of its table.
void oo_constructor_list(Word cls);
// The constructor frames: the function, the flag bits, the step count, whether it is a base's.
const int OO_CTOR_SUBTYPE = 0x93, OO_BASE_CTOR_SUBTYPE = 0x98;
enum CtorFrameWord { CF_FUNCTION = 5, CF_FLAGS = 6, CF_STEP = 7, CF_BASE = 8 };
const Word OO_CTOR_FRAME_WORDS = 4;  // after the header
// The ConstructorFrame (subtype 0x93): started by action 55, completed when the constructor
// returns.
void oo_constructor_frame(int resume, uint64_t code);
// The base-constructor frame (subtype 0x98), and the call of a base constructor (mode 0 from
// a constructor's :Base line, 1 when its argument is ready).
void oo_base_frame(int resume, uint64_t code);
void oo_base_constructor(int mode);
// A base object made by a call handed to another thread is done: when the base frame is on top
// it goes and the derived constructor goes on (does not come back); otherwise false.
bool oo_base_offload_done();
// ⎕BASE: the current space, with the base flag set for the member lookup that follows.
void oo_base_value();

// ---- Destructors ----

// Queues an instance whose destructor is due ((flags & 0x300008) = 0x100000): flag 0x200000,
// one extra reference, in front of the queue (RootTable slot 47). Answers whether it queued.
bool oo_queue_destructor(Word *ns);
// The destructor of the class or its nearest base that has one (uncounted, cached in item 4
// of the defining class, which gets flag 0x100000); defined_in gets that class's NsRef. 0 when
// the chain has none.
Word oo_find_destructor(Word cls, Word *defined_in);
// Queues the due instances that lie below a dying instance whose destructor chain has ended.
void oo_release_check(Word *instance);
// Runs the queue at a point where the main loop may run APL (mode 11: a statement's end; 52:
// the error landing and the idle wait): nothing while the queue is empty or a run is on the
// frame list. Returns when no destructor had to run; otherwise the main loop is resumed with
// the mode when the queue is done.
void oo_run_destructors(int mode);
// The current instance's chain from class cls on (0: none left); resumed tells whether the
// run came back from a destructor (the run then ends by resuming the main loop).
void oo_call_destructor(Word cls, bool resumed);
// The DestructorFrame (subtype 0x99): pushed with the run's mode, popped giving it back; its
// operator row (action 55 calls the destructor, its return goes on with the chain).
void oo_dtor_frame_push(int mode);
int oo_dtor_frame_pop();
void oo_dtor_frame_apply(int resume, uint64_t code);
// The error trap: a pending run whose mode is 240-244 or 246 ends in the error path (52).
void oo_retarget_dtor_frames();
// Before the workspace is discarded: every due instance is queued and every destructor runs
// at once (a nested run of the main loop each), the error hook cleared meanwhile.
void oo_queue_all_destructors();

// ---- Class queries and casting ----

// Whether the instance's class, or a base of it, is x or implements x.
bool oo_is_instance_of(Word instance, Word x);
// ⎕CLASS: monadic on Rarg, dyadic (a cast of Rarg to Larg); ⎕INSTANCES on Rarg. Rslt ← result.
void quad_class();
void quad_class_dyadic();
void quad_instances();
// The cast of the instance in Rarg to the class or interface in Larg: the instance itself (a
// cast view's instance) for its own class, else a new cast view.
void oo_cast_instance();
// The cast record of a cast view (a node of code 164: target left, instance right), or null.
Word *oo_cast_record(Word view);
// The display form of the cast view in the slot, which it replaces: a 3-item vector of the
// target's display text, "⎕CLASS" and the instance's display text.
void oo_cast_display(Word *slot);
// The levels of the instance that a cast view to target shows, one per call (l: the last one
// given, null for the first): the target's level alone for an interface, else the target's
// class level and those of its bases. Null after the last.
Word *oo_cast_level(Word instance, Word target, Word *l);

// ---- Instance prototypes ----

// Whether v is a class-prototype record (kind 10, subtype 0x10; word 4 the class or 0).
bool oo_is_class_proto(Word v);
// Replaces the namespace value in the slot by a class-prototype record of its class (item 0
// of its ClassInfo); a space with flag 0x100 stays. Answers whether it replaced.
bool oo_class_proto_ref(Word *slot);
// Turns a class-prototype record in register reg into an instance of its class made as ⎕NEW
// without argument would make it (⎕NULL for a class with flag 0x100; NONCE ERROR without
// class). A constructor runs through the main loop: the main loop is then resumed with action
// when it has returned. resuming: the PrototypeFrame's row after the constructor.
void instance_prototype(int resuming, int reg, int action);
// The class-prototype records among the items of the non-empty arrays in Rslt (the fills
// that take, expand and mix placed) become prototype instances, one for each class; an empty
// array keeps its record. A constructor runs through the main loop, which is then resumed
// with action once every fill is made; otherwise the routine returns.
void oo_fill_instances(int resuming, int action);
// The PrototypeFrame's row (subtype 0xA9).
void oo_proto_frame_apply(int resume, uint64_t code);

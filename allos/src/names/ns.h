// Namespaces ("spaces"): the tree of spaces under the root #, the current space and instance,
// the frames that save and restore them, the blocks of system variables that spaces share,
// and the release decision that frees a space nothing outside holds.
//
// NsRecord (kind 5, class 5, subtype 0x8D, 14 words): word 3 the parent's NsRef (counted, null
// for a space made while none was current), word 4 the slot count 8, then the slots 5-12 (see
// NS_ below) and the flag word 13. NsRef (subtype 0x0F, 5 words): word 3 its NsRecord
// (counted), word 4 the slot count 0. A space and its own NsRef hold each other; the NsRef is
// the value that names, arrays and parents hold for the space, while RootTable slot 12, space
// frames and the destructor queue hold the NsRecord. When a space is freed its NsRef stays
// behind for whoever still holds it, emptied and turned into a plain record (subtype 0), so
// that no holder is ever left pointing at freed memory.
//
// A value stands for a space when it is an NsRef, an NsRecord, or an indirect value of subtype
// 0x1A whose word 3 holds one; every routine here that takes a space accepts all three.
//
// SpaceFrame (subtype 0x8A, 7 words): word 4 the slot count 2, word 5 the saved current space,
// word 6 the saved current instance (both counted, either may be null).
//
// Ownership: RootTable slots 5 (the current table's root), 12 (the current space), 15 (the
// current SysVarBlock) and 49 (the selected class level) each hold one counted reference. A
// SysVarBlock (a nested vector of 12 items) is shared by a space with its parent until one of
// them changes a system variable (ns_sysvars_unshare).
//
// Release: a space's record is held by its own NsRef and by nothing else in the normal case;
// every drop of a count on either runs ns_release_check, which frees the space when nothing
// outside the blocks it reaches holds any of them (see ns.cpp).
//
// Errors are raised from source "space".
//
// Routines (ns_): ns_session_space; creation and naming (ns_create, ns_create_root, ns_bind_name,
// ns_name_rarg); the current space and instance (ns_set_current, ns_push_frame, ns_pop_frame,
// SpaceSave, ns_enter_path, ns_enter_component); the release decision ns_release_check (a space its
// parent names is kept without a walk); ns_is_own_name (whether a name is a space's own name in its
// parent: only that name's erasure or reassignment deletes the space's GUI objects);
// bind_fn_to_space; the walk callbacks of loading and thread clean-up (ns_load_mark,
// ns_orphan_find); function nodes (make_fn_node, fn_node_wrap); weak_table_remove.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/regs.h"
#include "memory/ws.h"
#include "names/symtab.h"

// Words of an NsRecord.
const int NS_PARENT = 3, NS_SLOT_COUNT = 4, NS_TABLE = 5, NS_SYSVARS = 6, NS_NAME = 7,
          NS_OWN_REF = 8, NS_GUI = 9, NS_CLASS = 10, NS_DISPLAY = 11, NS_QUEUE = 12,
          NS_FLAGS = 13;
const int NS_RECORD_WORDS = 14, NS_RECORD_SLOTS = 8;
const int NSREF_TARGET = 3;  // word of an NsRef: its NsRecord

// Subtypes and type words (the low 16 bits) of the records.
const int NS_RECORD_SUBTYPE = 0x8D, NS_REF_SUBTYPE = 0x0F, SPACE_FRAME_SUBTYPE = 0x8A;
const Word NS_RECORD_TYPE = 0x58D5, NS_REF_TYPE = 0x50F5, SPACE_FRAME_TYPE = 0x58A5;
const int INDIRECT_SPACE = 0x1A;     // indirect value whose word 3 holds a space
const int INDIRECT_PROPERTY = 0x11;  // property cell of the object layer (word 3 its value)

// Words of a SpaceFrame and of a defined-function frame (class 3) that save the current space
// and instance.
const int SPACE_FRAME_SPACE = 5, SPACE_FRAME_INSTANCE = 6;
const int FN_FRAME_SPACE = 12, FN_FRAME_INSTANCE = 23;

// Flag bits of an NsRecord (word 13); the other bits belong to the object and GUI layers.
const Word NSF_SPECIAL = 1 << 0;      // not an ordinary space: never a namespace reference
const Word NSF_ROOT = 1 << 1;         // the root space #
const Word NSF_TOP = 1 << 2;          // top of its own tree: ## stops here (⎕SE)
const Word NSF_CLASS = 1 << 3;        // a class
const Word NSF_CLASS10 = 1 << 4;      // its name class is 10
const Word NSF_NULL = 1 << 8;         // the null object
const Word NSF_WEAK = 1 << 12;        // held in the weak-reference table
const Word NSF_INTERFACE = 1 << 16;   // an interface
const Word NSF_INSTANCE = 1 << 17;    // an instance of a class
const Word NSF_DESTRUCTOR = 1 << 20;  // an instance whose class has a destructor
const Word NSF_QUEUED = 1 << 21;      // put on the destructor queue
const Word NSF_QUEUED_BELOW = 1 << 23;  // a space below was queued (checked against the queue)

// RootTable slots of this subsystem.
const int RT_SYMTAB = 5;             // root entry of the current space's symbol table
const int RT_SYSNAMES = 6;           // the system-name entries by number
const int RT_DEFAULT_SYSVARS = 11;   // the SysVarBlock a new space takes when none is better
const int RT_CURRENT_SPACE = 12;     // the current space (its NsRecord)
const int RT_SESSION = 13;           // the session record: ⎕PW, ⎕SE, ⎕PATH
const int RT_SYSVARS = 15;           // the current SysVarBlock
const int RT_ROOT_SPACE = 42;        // the root space #
const int RT_DESTRUCTOR_QUEUE = 47;  // head of the destructor queue, linked through word 12
const int RT_PENDING_TRIGGERS = 48;  // pending trigger records, newest first; each thread keeps its own
const int RT_THIS_LEVEL = 49;        // the selected class level (the this level); the current
                                     // instance is the current space itself
const int RT_WEAK_TABLE = 64;        // kind-5 block: slot count in word 4, slots from word 5

// Items of a SysVarBlock.
enum SysVarItem {
    SVB_CT = 0, SVB_DIV = 1, SVB_IO = 2, SVB_ML = 3, SVB_PP = 4, SVB_RL = 5, SVB_RTL = 6,
    SVB_WX = 7, SVB_USING = 8, SVB_AVU = 9, SVB_DCT = 10, SVB_FR = 11, SVB_ITEMS = 12,
};

// Lines of the errors raised here (source "space").
enum NsLine {
    NS_LINE_DEPTH = 101,            // LIMIT ERROR: a child of a space with 256 ancestors
    NS_LINE_NAME_CLASS = 102,       // DOMAIN ERROR: ns_name_rarg on a name of class not 0 or 9
    NS_LINE_NOT_A_SPACE = 103,      // DOMAIN ERROR: ns_name_rarg on a value that is no space
    NS_LINE_NOT_SPACE_FRAME = 104,  // NONCE ERROR: ns_restore_frame on another frame
    NS_LINE_NOT_A_NAME = 105,       // DOMAIN ERROR: ns_name_rarg on a Larg of no characters
};
const int NS_MAX_ANCESTORS = 255;   // of a space under which another may be made

// The NsRecord behind a value that stands for a space, or null.
Word *ns_space_of(Word value);
// The current space (RootTable slot 12), or null.
inline Word *ns_current() { return ws_ptr(root_slot(RT_CURRENT_SPACE)); }

// ---- Creation and naming ----

// A new space, child of the current one, with an empty table and the current SysVarBlock;
// named by symbol when one is given (ns_bind_name with the bind flag). Answers its NsRecord
// with one count for the caller. LIMIT ERROR under a space with 256 ancestors; system error
// 202 when no SysVarBlock exists while debug flag bit 0 is set.
Word *ns_create(Word *symbol);
// Makes the root space: a space made by ns_create, held by RootTable slot 42 (whose old value
// is released), flag bit 1, made current, named by the entry "#" of its own table. Answers
// that entry.
Word *ns_create_root();
// Records the naming symbol of a space: the entry of the symbol's name in the space's own
// table (inserted when absent), counted in word 7. With bind set, the space's own NsRef also
// becomes the symbol's value (a property cell's word 3; ⎕SE's cell for that system name),
// counted, the old value released, and an ordinary symbol takes name class 9.
void ns_bind_name(Word space, Word *symbol, int bind);
// Names the space in Rarg by the name in Larg in the current space: the name's value becomes
// Rarg (counted, class 9) and the space's naming symbol the entry of that name in its own
// table. DOMAIN ERROR when the name has a class other than 0 or 9, Rarg is no space or Larg
// holds no characters.
void ns_name_rarg();

// ---- The current space ----

// Makes the space behind value current: the current table's root (slot 5) and SysVarBlock
// (slot 15) are refreshed even when it is current already (then with the level of its this
// level, when one is selected); another space also drops the this level (slot 49). Null, or a
// value that stands for no space, does nothing.
void ns_set_current(Word value);
// Pushes a SpaceFrame saving the current space and instance.
void ns_push_frame();
// Pops the SpaceFrame on top (the caller guarantees one): its space and instance become
// current again and the object layer selects the instance's class level.
void ns_pop_frame();
// Drops the count *slot holds on a space's record or reference (the slot is emptied) where
// held, held from outside the space, still holds that reference (for a record: any reference
// to the space) and the current space lies within the space's parent: the release check could
// only keep the space, and its measure walks all the space holds, so the count goes without it.
// Anything else is released as ever.
void ns_drop_held(Word *slot, Word held);
// The same for a count that a walk which changes nothing took itself on a value it puts back
// where it found it: once it drops every count it took the spaces are as the walk found them,
// so the count goes without the release check wherever the current space is.
void ns_drop_walked(Word *slot, Word held);
// As ns_pop_frame on a given frame, which stays where it is; NONCE ERROR for a frame that is
// not a SpaceFrame.
void ns_restore_frame(Word *frame);
// The saved space (word 5) of the frame n links below the top of the frame list (0: the top
// frame), uncounted; 0 when the list is shorter. The frame's kind is not checked.
Word ns_frame_saved_space(int n);
// Makes a space current, then the instance (counted, the old one released).
void ns_set_current_instance(Word space, Word instance);
// Stores the current space and instance, counted, in the frame's two saved words (words 5 and
// 6 of a SpaceFrame, 12 and 23 of a defined-function frame), releasing what they held.
void ns_save_into_frame(Word *frame);
// The address of a frame's saved space (which 0) or instance (which 1).
Word *ns_frame_saved_slot(Word *frame, int which);

// The current space and instance saved on the machine stack: two local roots, each owning its
// count. ns_save_space links them; ns_restore_saved makes them current again and unlinks them,
// so they must be the newest local roots by then. An error unwinding past them releases them
// without restoring anything (frames restore the current space on unwinding).
struct SpaceSave {
    LocalRoot space;
    LocalRoot instance;
};
void ns_save_space(SpaceSave *save);
void ns_restore_saved(SpaceSave *save);

// ns_set_current on the entry's value (for a system name, the value in its cell).
void ns_enter_symbol_space(Word *entry);
// Walks the dotted name in Rarg (split_dotted_name leaves its components there) making each
// component's space current; answers the number of components entered. A name that is no
// space ends the walk.
int ns_enter_path();
// Makes the space of one resolved component current (a marker of dot.h or an entry); answers
// 1, or 0 when the component is missing or no space (nothing changes then).
int ns_enter_component(Word c);

// ---- System variables ----

// Makes a SysVarBlock current (slot 15, counted); a block with a ⎕FR item selects the
// scalar-function tables of that representation.
void ns_set_sysvars(Word block);
// Before a system variable of the current space changes: a block shared with another space
// (more than two references) is copied and the copy stored as the current space's own.
void ns_sysvars_unshare();

// ---- Tests and helpers ----

// An NsRef or a subtype-0x1A indirect value: its target; any other indirect value: 0;
// anything else (small codes included) itself.
Word ns_deref(Word value);
// 1 for an NsRef, or an NsRecord whose flag bit 0 is clear; 0 for everything else.
int is_ns_ref(Word value);
// Flag bit 8 of the space behind the value; 0 when there is none.
int ns_flag_bit8(Word value);
// Whether other is space or one of its ancestors.
int ns_is_within(Word space, Word other);
// Whether the space is the current one or an ancestor of it; 1 for null.
int ns_in_current_path(Word space);
// Whether the current space has flag bit 2.
int ns_is_current_flag4();
// The NsRecord that owns a symbol entry; the current space when it has no owner word, null
// when its space has gone. Every name use asks it: an owner word that is a reference to the
// current space (the usual case) is answered here, anything else by sym_owner_space_other.
Word *sym_owner_space_other(Word *entry);
inline Word *sym_owner_space(Word *entry) {
    if (!(entry[2] & SYMF_OWNED)) return ns_current();
    Word owner = entry[SYM_OWNER], current = root_slot(RT_CURRENT_SPACE);
    if (ws_is_block(owner) && ws_is_block(current)) {
        const Word *ref = ws_ptr(owner);
        if ((ref[2] & 0xFFFF) == NS_REF_TYPE && ref[NSREF_TARGET] == current &&
            (ws_ptr(current)[2] & 0xFFFF) == NS_RECORD_TYPE)
            return ws_ptr(current);
    }
    return sym_owner_space_other(entry);
}
// The first word after a kind-5 record's slots (an NsRecord's flag word), or null when the
// record ends with its slots.
Word *frame_extra(Word *record);
// The naming symbol of the space behind a value, or null.
Word *ns_naming_symbol(Word value);
// Whether the entry s holds a space under the name that space has in its parent (the name ⎕WC
// or ⎕NS gave it), not another name that refers to it.
bool ns_is_own_name(Word *s);
// The name shown for a space: its naming symbol's name, else "[" the GUI class name of its
// attached object "]". Writes what fits of it into buffer (capacity characters, NUL
// included; a null buffer only measures) and answers its full length.
size_t ns_display_name(Word space, char16_t *buffer, size_t capacity);
// The release decision for an NsRecord whose count has just dropped (the kind-5 release rule
// calls it): RELEASE_FREE when nothing outside holds the space, after which its record is
// freed by the cascade; RELEASE_KEEP otherwise. A record with count 0 is freed at once (its
// weak-table slots cleared). System error 204 when the measure finds more references inside
// than counts (the counts are wrong).
ReleaseAnswer ns_release_check(Word *space);
// Rslt := a nested vector of the own NsRefs of every space whose count is 1 (the shared empty
// numeric vector when there is none).
void ns_list_single_refs();
// The session space (⎕SE's record, the second item of the session record), or null.
Word *ns_session_space();
// Whether a frame of the frame list holds the session space or its own NsRef.
int si_refers_to_session_space();
// Word 12 of a defined-function frame: the space the function runs in.
Word frame_fn_space(Word *frame);

// Wraps the function in the slot into a kind-9 node of code 69 bound to the current space;
// with an instance current, a node of code 183 holding it stands between them.
void bind_fn_to_space(Word *slot);
// A new code-69 node (count 1) binding the function to the space; a function already bound
// is bound anew, keeping the instance node between them. Neither argument's count is taken.
Word ns_rebind_function(Word fn, Word space);
// When Rarg holds a code-69 node (whose space is the current one, when asked), Rarg becomes
// the function it binds (a primitive code wrapped in a new node).
void unbind_fn_from_space(int only_if_current);

// ---- Walk callbacks (visit routines of mem_walk_reachable) ----

// The load marker: does not enter name lists (kind 2), localisation frames (class 4) or GUI
// records (subtype 8); sets bit 1 of the parent word of every space it reaches, so that the
// walk does not climb to the parent; enters indirect values of subtypes 5, 6, 9, 10, 12, 13,
// 16, 17, 19, 22, 26 and 28; at the first other indirect value it sets found and enters
// nothing more.
struct NsLoadMark {
    int found;
};
int ns_load_mark(Word *block, void *ctx);

// The orphan finder: a space is connected when its chain of parents reaches top, a space with
// flag bit 0 or 8, or a freed parent. The first space found that is not connected is recorded
// in space (and found set); with collect set the walk goes on and the symbol entries whose
// value is that space are collected (up to NS_ORPHAN_ENTRIES). Spaces that are not connected
// are not entered. Bit 1 is set on word 15 of dfn frames (subtype 0x14) met on the way, so the
// walk does not follow it. The pointers recorded are not counted.
const int NS_ORPHAN_ENTRIES = 1024;
struct NsOrphanFind {
    Word *top;
    int collect;
    int found;
    Word *space;
    int count;
    Word *entries[NS_ORPHAN_ENTRIES];
};
int ns_orphan_find(Word *block, void *ctx);

// ---- Services of neighbours kept here ----

// Function nodes (kind 9, 6 words: word 3 LPFUN, word 4 the operator code, word 5 RPFUN),
// count 1 for the caller: one holding code with empty operands; one whose code word is the
// slot's value (counted when it is a block).
Word *make_fn_node(Word code);
Word *fn_node_wrap(Word *slot);
// Makes the node depth levels down the chain of left operands from the top slot private (a
// copy when shared) and answers its slot, found again from the top after the copy; the top
// slot must not lie in a block that can move (a register or a root).
Word *fn_chain_unshare(Word *top, int depth);
// Clears every slot of the weak-reference table (RootTable slot 64, uncounted slots) that
// holds the space (its NsRecord or its own NsRef).
void weak_table_remove(Word *space);


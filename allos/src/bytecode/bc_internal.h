// The compiler's own records, shared by the driver, the front end and the code generator.
// All of them live in the compile arena; none has a destructor.
//
// Records: BcNode, BcUnit, BcState.
#pragma once

#include <cstdint>

#include "memory/regs.h"
#include "memory/ws.h"

// A value reference: a small code below 512, or the address of a node.
typedef intptr_t BcRef;
const BcRef BC_NONE = 0;
inline bool bc_is_node(BcRef r) { return r >= 512; }

enum BcNodeKind {
    BN_LABEL = 0, BN_RETURN = 1, BN_LASSIGN = 2, BN_SVASSIGN = 3, BN_FORSTART = 4, BN_ERROR = 5,
    BN_JUMP = 6,
    BN_CJUMP = 7, BN_BRANCH = 8, BN_ALIAS = 9, BN_ALPHA = 10, BN_OMEGA = 11, BN_NAMEREF = 12, BN_CONST = 13,
    BN_APPLY = 14, BN_INDEX = 15, BN_STRAND = 16, BN_PICK = 17, BN_NILADIC = 18, BN_SYSVAR = 19,
    BN_DEFINED = 20, BN_FORCOND = 21, BN_FORITEM = 22, BN_SELASSIGN = 23, BN_DFN = 24,
    BN_DERIVED = 25,
};

const int BC_MAX_STRAND = 4096;
// An application whose value is only shown: the call is not asked for a result.
const int BC_APPLY_RESULT_OPTIONAL = 2;
// An application whose value a local takes: none is a VALUE ERROR wherever the value goes (a
// store that went, a read that became the value, a tail call).
const int BC_APPLY_RESULT_REQUIRED = 4;
// Items of one bracket index: one per axis of the largest rank.
const int BC_MAX_AXES = 15;
// Hidden locals after the name list's entries: ⍺'s, a :Select's value, then the values of
// nested :For loops, one per depth.
const int BC_HIDDEN_FOR = 2, BC_MAX_FOR_DEPTH = 30, BC_HIDDEN_LOCALS = BC_HIDDEN_FOR + BC_MAX_FOR_DEPTH;

struct BcNode {
    BcNode *next;
    int kind;
    int uses;      // consumers still to come
    int slot;      // value slot, -1 none
    int reg;       // register holding the value, 0 none
    int rank;
    int index;     // name index (name references, assignments), sysvar or niladic number,
                   // label line, pick item, error number
    int count;     // pick count, strand item count
    int flag;      // shy (return), jump-when-true (cjump), global (name ref), un (defined),
                   // each (:For start and item), shown only when there is a value (system
                   // variable assignment), BC_APPLY_RESULT_OPTIONAL and _REQUIRED (application)
    int name_kind; // global name kind 1-5
    int code_at;   // label: its code index, -1 until placed
    Word pos;      // token position
    BcRef left, fn, right;  // apply: arguments and function; assignment: value in right
    BcNode *target;         // jump target label; the :For start of a :For condition or item
    BcRef *items;           // strand items; bracket index items (BC_NONE for an elided one)
    struct BcUnit *dfn;     // inline dfn: its unit
    uint8_t *one;           // strand one-item flags
    int *waiting;           // label: code indexes of jump words waiting for it
    int nwaiting, room;
    int pool;               // constant: its entry in the compilation's pool (1-based), 0 none
    // Name reference: read by reference, as the target of a selective assignment (its value
    // is the reference record that wrap makes).
    bool byref;
    // A local's selective assignment (left the target expression, fn ← or a derived f←,
    // right the value) and the local's by-reference read: the value wrap leaves beside the
    // reference, the symbol from which the local takes its new value (unwrap). This value
    // node is in no unit's list; the generator places it.
    BcNode *named;
};

struct BcUnit {
    BcUnit *next;
    uint32_t class_word;
    int left_kind, right_kind;
    Word start, end;        // dfn: block offsets of its braces' code bytes
    int depth;
    BcNode *head, *tail;
    uint32_t sysvar_mask;
    int names;              // entries of the name list
    int alpha_index;        // hidden local of ⍺ in a dfn
    uint8_t *info;          // per name: BCI_ bits
    BcNode *alpha, *omega;
    int uslots;
    int io;                 // ⎕IO as the unit last set it to a constant 0 or 1; -1 unknown
    BcNode **line_labels;   // tradfn: the label of each line, 0 the exit
    int lines;
    int branches;           // branch nodes in the unit
    BcUnit *outer;          // inline dfn: the unit it is written in
    int optos_at;           // inline dfn: code index of the optos word that makes it (0 none)
    // tradfn: its names (arguments, result, locals) stay in the symbol table, where functions
    // it calls see them; the call localises them as an interpreted call does
    bool named;
    // tradfn: a :While loop of it runs on the typed calls' steps (BC_SLOTS_LOOPS; named then)
    bool typed_loops;
    bool calls_out;         // it may call something other than primitives
    bool left_read;         // it reads ⍺ where a call may have given none (BC_SLOTS_LEFT_READ)
    bool alpha_default;     // a dfn's ⍺← has been compiled: ⍺ has a value from there on
};

// Name-information bits.
const uint8_t BCI_LOCAL = 0x80, BCI_GLOBAL = 0x40, BCI_KNOWN = 0x20, BCI_READ = 0x10,
              BCI_KIND = 0x0F;
enum BcNameKind { BNK_UNKNOWN = 0, BNK_ARRAY = 1, BNK_FN = 2, BNK_NILADIC = 3, BNK_MONOP = 4,
                  BNK_DYOP = 5 };

const int BC_DIAG_TEXT = 100;
struct BcDiag {
    BcDiag *next;
    uint32_t en;
    int line;
    int length;
    char16_t text[BC_DIAG_TEXT];
};

struct BcState {
    LocalRoot fn;          // the function being compiled (counted)
    LocalRoot saved[4];    // Larg, Rarg, Rslt, PFUNCTION while compiling
    bool collect;
    int hooks;
    uint32_t last_error;
    BcDiag *diags;
    BcUnit *units, *units_tail;
    // Values made at compile time (a nested vector, counted) and, for each, its index in the
    // name list once code names it (-1 before); the name-list entries to append (interned
    // nodes, a nested vector).
    LocalRoot pool, appended;
    int pooled, room;
    int *pool_entry;
    int appended_count;
    // Hooks of a namespace (hooks 2): its functions quadNC, quadAT and getValue (0 where it
    // has none); per name of the name list its kind as they answered + 1 (0 not asked yet)
    // and the pool number of the value getValue gave (0 none).
    LocalRoot hook_fn[3];
    int *hook_kind, *hook_value;
};
extern BcState bc;

inline BcNode *bc_as_node(BcRef r) { return reinterpret_cast<BcNode *>(r); }
// Whether an application calls something other than a primitive (a defined function, a dfn, a
// system function): only such a call may give no value, or a shy one.
inline bool bc_calls_non_primitive(const BcNode *n) {
    if (n->kind != BN_APPLY) return false;
    uint32_t code = bc_is_node(n->fn) ? 0 : bc_function_code((int)n->fn);
    return code == 0 || code >= BC_FIRST_NON_PRIMITIVE;
}
inline BcRef bc_ref(BcNode *n) { return reinterpret_cast<BcRef>(n); }

[[noreturn]] void bc_abandon(uint32_t en);
[[noreturn]] void bc_diag_fatal(uint32_t en, Word pos, const char16_t *text);
void bc_diag(uint32_t en, Word pos, const char16_t *text);
void bc_diag_name(uint32_t en, bool fatal, Word pos, const char16_t *fmt, const char16_t *name);
Word *bc_names();
Word bc_name_entry(int i);
void bc_entry_name(int i, char16_t *buf, size_t cap);
bool bc_entry_is_name(int i);
BcNode *bc_node(BcUnit *u, int kind);
// A value computed at compile time (a counted reference the pool takes over): its pool
// number (1-based).
int bc_pool_add(Word v);
// Value k of the pool (uncounted; valid until the next allocation).
Word bc_pool_value(int k);
// The name-list index of value k: appended after the names on first use (a simple array
// interned first).
int bc_pool_entry(int k);
// The last function node of the pool with that operator and those operands, or 0.
int bc_pool_find_node(Word code, Word left, Word right);
// Whether value k is named by its entry itself (a nested array or a function node) rather than
// by the value of an interned node.
bool bc_pool_raw(int k);
// The value of r when it is known at compile time (uncounted; valid until the next
// allocation): ⍬, a literal of the function's text, or a value made at compile time; else 0.
Word bc_static_value(BcRef r);
// The appended entries go into a new name list of the function (LIMIT ERROR "Too many
// constants" beyond 4095 entries).
void bc_pool_install();
BcRef bc_use(BcRef r);
// The kind of global name i as the namespace's hooks answer it (each name asked once), and
// through getValue its value for an array (bc.hook_value).
int bc_hook_kind(int i);

// Front end (bc_front.cpp).
BcUnit *bc_unit_new(uint32_t class_word, int left_kind, int right_kind);
void bc_front_end(BcUnit *u);
// After every unit's front end, innermost first: whether the unit calls anything but
// primitives, and so where its names live (see BcUnit::named).
void bc_front_scope(BcUnit *u);
// Passes (bc_passes.cpp): unreachable code, needless jumps and labels go.
void bc_passes(BcUnit *u);
// Generator (bc_generate.cpp).
void bc_generate();
// Register shuffles out of a body's words from..end-1 (end of bc_generate.cpp): target marks the
// indexes a jump may land on; moved[i] gets each old index's new one (a word taken out: the
// next word's), moved[end] the new end, which it answers.
int bc_peephole(uint32_t *code, int from, int end, const bool *target, int *moved);
// Marks the fused groups of a body's words from `from` to `end` (see bc_generate.cpp).
void bc_fuse_groups(uint32_t *code, int from, int end);
// Marks the typed loops of a body's words from `from` to `end` (see bc_generate.cpp).
void bc_mark_typed_loops(uint32_t *code, int from, int end);
// The opcode of the fused group that the six words from w on make, 0 none.
uint32_t bc_fused_kind(const uint32_t *w);

// The bytecode compiler: the code format (BcWord, BcOpcode, BcCode), the compilation driver
// with its arena and diagnostics, the front end, the code generator, the executor, the dump and
// I-beam 400.
//
// A code array is a squeezed int32 vector: item 0 the version word 18, then one body per unit
// (the function's own at item 1, then every inline dfn's). A body starts with three header
// words (localised system variables, slots, uslots), then its instructions, then the branch
// target table when it holds a branch. Jump targets and body indexes count items from item 0.
//
// A tradfn keeps its code array in header word FNH_COMPILED; a dfn value in DFN_CODE with the
// body index in DFN_CODE_BODY and the operand kinds it was compiled for in flag bits 29 and 31
// (bit 28 marks an operator whose compilation failed; bit 30 is the dfn's source mark).
//
// Errors name the source "bytecode".
//
// The format: BcOpcode, operand kinds, registers, word packing, version 18, the dfn record's code
// words.
#pragma once

#include <cstdint>

#include "core/dfn/dfn_flags.h"
#include "memory/ws.h"

const int32_t BC_VERSION = 18;
const Word BC_SQUEEZED = 0x2000;     // type-word flag of a code array

// Dfn record words and flags of compiled code.
const int DFN_CODE = 17;             // counted: the code array
const int DFN_CODE_BEFORE = 19;      // where images saved before held it (now the source link)
const int DFN_CODE_BODY = 28;        // plain: the item index of the dfn's body
// Its flag bits (DFNF_CODE_LEFT_FN, DFNF_CODE_RIGHT_FN, DFNF_NO_COMPILE): core/dfn/dfn_flags.h.

enum BcOpcode : uint32_t {
    BC_SYSVARS = 0, BC_SLOTS = 1, BC_USLOTS = 2, BC_RET = 3, BC_EVAL = 4, BC_LOAD = 5,
    BC_STORE = 6, BC_OPTOS = 7, BC_DERV = 8, BC_STRAND = 9, BC_VELT = 10, BC_QUADCONS = 11,
    BC_QUADVAR = 12, BC_SETQUADVAR = 13, BC_JUMPFALSE = 14, BC_JUMPTRUE = 15,
    BC_TAILRECURSE = 16, BC_TOKOFF = 17, BC_BRACKETINDEX = 18, BC_ARGUMENT = 19, BC_JUMP = 20,
    BC_DEFINED = 21, BC_BRANCH = 22, BC_TARGET = 23, BC_FORIN = 24, BC_FORCOND = 25,
    BC_FORVELT = 26, BC_ERROR = 27, BC_WRAP = 28, BC_UNWRAP = 29,
    // The first load of a fused group (bc_fuse_groups): the load word with its opcode replaced.
    BC_FUSED_TEST = 30, BC_FUSED_STEP = 31,
};

enum BcOperandKind : uint32_t {
    BCK_REG = 0, BCK_SYM_ARRAY = 1, BCK_SYM_FN = 2, BCK_SYM_NILADIC = 3,
    BCK_SYM_MONOP = 4, BCK_SYM_DYOP = 5, BCK_CODE = 6, BCK_SLOT = 7, BCK_LST = 8,
    BCK_PARENT = 9, BCK_ROOT = 10, BCK_NAMEDCONST = 11, BCK_OPERAND = 12,
    BCK_RAWLST = 13, BCK_RAWSYM = 14, BCK_REG2 = 15,
};

// Register numbers of load, store and argument words.
enum BcReg : uint32_t {
    BC_NOREG = 0, BC_LARG = 1, BC_RARG = 2, BC_RSLT = 3, BC_SCRATCH = 4, BC_LPFUN = 5,
    BC_PFUNCTION = 6, BC_RPFUN = 7,
};

// ---- Words (bc_format.cpp) ----

inline uint32_t bc_word(uint32_t op, uint32_t field) { return op | field << 8; }
inline uint32_t bc_op(uint32_t w) { return w & 31; }
inline uint32_t bc_field(uint32_t w) { return w >> 8; }
inline uint32_t bc_flag5(uint32_t w) { return w >> 5 & 1; }
inline uint32_t bc_flag6(uint32_t w) { return w >> 6 & 1; }
// Bit 7 of an eval whose value a dfn returns: a result is wanted when the dfn's caller wants
// one, as an interpreted dfn evaluates its result statement (a shy result then goes as it
// would there).
inline uint32_t bc_flag7(uint32_t w) { return w >> 7 & 1; }
// A load, store or argument word: register, copy bit, operand kind and index.
constexpr uint32_t bc_word_operand(uint32_t op, uint32_t reg, uint32_t copy, uint32_t kind,
                                uint32_t index) {
    return op | (reg & 7) << 5 | (copy & 1) << 8 | (kind & 15) << 9 | index << 13;
}
inline uint32_t bc_reg(uint32_t w) { return w >> 5 & 7; }
// Bit 5 of a backward jump: the loop it closes is a typed loop (bc_mark_typed_loops).
const uint32_t BC_JUMP_TYPED = 1u << 5;
// A fused group's first word as the load it stands for, a typed loop's jump as the plain jump
// (any other word as it is).
inline uint32_t bc_unfused(uint32_t w) {
    uint32_t op = w & 31;
    if (op == BC_JUMP) return w & ~BC_JUMP_TYPED;
    return op == BC_FUSED_TEST || op == BC_FUSED_STEP ? (w & ~31u) | BC_LOAD : w;
}
inline uint32_t bc_copy(uint32_t w) { return w >> 8 & 1; }
inline uint32_t bc_kind(uint32_t w) { return w >> 9 & 15; }
inline uint32_t bc_index(uint32_t w) { return w >> 13; }
// velt: item index i and count n (each at most 4095).
inline uint32_t bc_word_velt(uint32_t i, uint32_t n) { return BC_VELT | i << 8 | n << 20; }
const uint32_t BC_OPERAND_INDEX_MAX = (1u << 19) - 1;
// A symbol operand's index bit: a name of the running tradfn, localised in the symbol table by
// its call. Loading it when it has no value loads nothing (as an unassigned slot does); a
// store assigns it as ← does.
const uint32_t BC_SYM_LOCAL = 1u << 18;
// Bit 5 of a body's slots word: the tradfn's names live in the symbol table, so the call
// localises them there (functions it calls see them) instead of giving them slots.
const uint32_t BC_SLOTS_NAMED = 1u << 5;
// Bit 6 of a body's slots word: the body reads its left argument where a call may have given
// none (a dfn's ⍺, an ambivalent tradfn's left argument). Such a read is a VALUE ERROR, which
// the code does not check: a call without a left argument runs interpreted.
const uint32_t BC_SLOTS_LEFT_READ = 1u << 6;
// Bit 7 of a body's slots word (a tradfn's, with BC_SLOTS_NAMED): a :While loop of its text
// (:If blocks, ÷ or |, which the typed loops' groups do not serve) runs its rounds on the
// numbers as the interpreted loop does (core/typed_runs.h); its backward jump looks for them.
const uint32_t BC_SLOTS_LOOPS = 1u << 7;

// Small codes of the front end: a value below 512 stands for a primitive (0-111), a name-list
// entry (112-255), an idiom (256-367), a system function (368 + its code byte), a system
// operator (496 + its code byte) and the specials ## # ⍺⍺ ⍵⍵ [ ⍬ ∇.
const int BC_SMALL_SYSFN = 368, BC_SMALL_SYSOP = 496, BC_SMALL_IDIOM = 256;
// The codes below are primitives', as small codes and as function codes alike (from here on:
// name-list entries, idioms and system functions; system functions, operators and idioms).
const uint32_t BC_FIRST_NON_PRIMITIVE = 112;
const int BC_CODE_PARENT = 77, BC_CODE_ROOT = 78, BC_CODE_AA = 88, BC_CODE_WW = 90,
          BC_CODE_INDEX = 98, BC_CODE_ZILDE = 107, BC_CODE_SELF = 110;
// The function code of a word for a small code: primitives and idioms as they are, system
// functions 607 - c, system operators c - 256, 0 for anything else (a node in PFUNCTION).
uint32_t bc_function_code(int small);
// The name of a symbol entry into buf, at most cap - 1 characters (empty for anything else).
void bc_symbol_name(const Word *symbol, char16_t *buf, size_t cap);
// The kind of a global name's value as compiled code names it: 1 an array or a namespace, 2 a
// function, 3 a niladic tradfn, 4 a monadic and 5 a dyadic operator; 0 anything else.
int bc_value_kind(Word v);
// Whether compiled code may call the system function of code byte c.
bool bc_sysfn_supported(int c);

// ---- The driver (bc_compile.cpp) ----

// Compiles the tradfn or dfn value fn with the operand kinds (0 unknown, 3 a function, other
// an array), diagnostics (0 give up silently at the first, 1 collect them into Rslt as a
// matrix of number, line, 0, message) and hooks (0 none, 1 the interpreter's own ⎕NC and ⎕AT).
// Answers 1 when compilation stopped with error number 1, else 0.
int bc_compile_fn(Word fn, int left_kind, int right_kind, int diagnostics, Word hooks);
// The dfn operator in the operator node PFUNCTION holds, at its first application under
// compiler mode value 2: compiled for the kinds of the node's operands; a failure marks it so
// that it is not tried again.
void bc_compile_operator();
// The code array of a tradfn or dfn value (0 none).
Word bc_code_of(Word fn);
// Releases a stale code array (version not 18) of a tradfn or dfn.
void bc_code_check(Word fn);
// After an image is read: a dfn record whose code array sits in DFN_CODE_BEFORE (images made
// before the source link took that word) gets it moved to DFN_CODE; code of another version
// than 18 is discarded.
void bc_code_upgrade();
// After an image is read and checked: its compiled code is never run as it came (the executor
// trusts its code), but discarded and compiled again from the checked tokens. Code a pendent
// frame runs stays with it.
void bc_code_from_image();
// Releases the code array of fn and takes the constants it appended off its name list.
void bc_discard(Word fn);
// The compiler mode, bits 1-3 of RootTable slot 35.
int bc_mode();
// Arena of the running compilation: rounded to 8 bytes, freed as a whole at its end.
void *bc_arena_alloc(size_t bytes);
// Whether a compilation (or one of its hook calls) is under way.
extern bool bc_busy;
// After an error unwound the machine stack: frees the arena and clears bc_busy when the
// compilation it left is dead (its local roots popped). The error trap calls it.
void bc_error_unwound();
// Blocks the compile arena holds (none between compilations).
int bc_arena_blocks();

// ---- The executor (bc_exec.cpp) ----

// The frame compiled code runs in.
const int BC_FRAME_SUBTYPE = 203;
// The main-loop action that resumes compiled code after a thread switch at a check point.
const int BC_RESUME_ACTION = 85;
// Whether a call of the tradfn or dfn value fn runs its compiled code: it has code, no line
// carries a stop, trace or monitor setting, and nothing (the profiler, tracing) watches.
bool bc_runs_compiled(Word fn);
// Runs compiled code: mode 0 starts the function in PFUNCTION (on Larg and Rarg), modes 1
// and 3 continue the frame on top (3 first takes Larg and Rarg back from the frame). A dfn's
// return answers its class word with Rslt holding its result; a tradfn's goes on through
// fn_return and does not come back.
Word bc_execute(int mode);
// The return half: the frame on top goes, its caller's view and the localised system
// variables come back. Answers the class word of the frame's function.
Word bc_frame_pop();
bool bc_frame_is(const Word *f);
// Whether v is a code array of this version (a squeezed int32 vector starting with 18).
bool bc_is_code_array(Word v);
// The line of fn's text at byte offset `offset` of its code array `code` (a position saved by
// or for a bytecode frame running fn): the tokoff word there names the token. When `code` is
// not a code array, fn's own is read; 0 when the position names no token.
Word bc_position_line(Word fn, Word code, Word offset);
// Typed runs of an interpreted loop (core/typed_runs.cpp finds the loops and calls
// bc_typed_run at a round's end): the round as the typed loops' groups, each operand a name
// or constant of the running function's name list or the :For item. A :For round is group 0.
enum BcTypedOperand : uint8_t { BTO_NAME, BTO_CONSTANT, BTO_ITEM };
struct BcTypedGroup {
    uint8_t code;                      // + − × or a comparison
    bool test, on_true;                // a test leaves the loop when the comparison gives on_true
    uint8_t left_kind, right_kind;     // BcTypedOperand
    uint16_t left, right, dest;        // name-list entries (dest: the step's name)
};
const int BC_TYPED_RUN_GROUPS = 32;
struct BcTypedLoop {
    int groups;
    bool for_round;                    // group 0 takes the :For's next item
    uint16_t variable;                 // its control variable's name-list entry
    BcTypedGroup g[BC_TYPED_RUN_GROUPS];
};
// Runs the loop's rounds on the numbers its names hold, from the start of a round, while they
// serve it; then the names take their values as of the last complete round, each as the
// interpreter's assignment would hold it. A :For round reads values (a simple integer vector)
// from *index up to count and leaves *index after the last complete round's item. Answers the
// number of complete rounds (0: nothing changed, nor when the names are not all simple
// numeric scalars of plain variables).
int64_t bc_typed_run(const BcTypedLoop &loop, Word *index, Word count, Word values);
// Whether symbol s is a plain variable of the current space whose stores nothing hears (no
// editor window, not a copy of the root's entry), holding an array that is not mapped: a name
// typed runs may read and write.
bool bc_typed_variable(Word *s);
// Whether the interpreter's line step has something due that a typed run must stop for (the
// message pump's interval, a request of another process or thread); core/typed_runs.cpp.
bool ctrl_typed_run_due();

// Whether a frame of compiled code is pendent on the state indicator of any APL thread.
bool bc_frames_pendent();
// The view of the frame's caller (as a function frame keeps it): its code or token line, the
// position in it, its LocalNames and its pending function.
void bc_frame_caller_view(const Word *f, Word *line, Word *cursor, Word *names, Word *pending);
// When the frame's call was made by a function being applied at the caller's position (an
// operator calling its operand), that function's token offset in the caller's line; else 0.
Word bc_frame_caller_apply(const Word *f);
// Whether the walk for the nearest dfn frame ends at this bytecode frame with none: a tradfn's
// frame, as a defined function's frame ends it, or a dfn's whose call found none under it.
bool bc_frame_ends_dfn_scope(const Word *f);
// Whether f is the bytecode frame of a tradfn: a defined function's scope ends there.
bool bc_frame_runs_tradfn(const Word *f);
// For the bytecode frame of a dfn whose call hid the running dfns' names: 1 + the depth it hid
// them from (as a dfn frame's hide depth); 0 for any other frame.
Word bc_frame_hide_depth(const Word *f);
// The saved outer values of the body's localised system variables into the frame's first slots.
void bc_sysvars_localise(Word body);

// ---- Dump and I-beam (bc_ibeam.cpp) ----

// Appends the listing of fn's code to the 16-bit character vector in Rslt (made when empty).
void bc_dump(Word fn);
// I-beam 400 on Larg (optional) and Rarg.
void bc_ibeam();

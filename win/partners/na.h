// ⎕NA: native functions bound to APL names.
//
// A declaration is parsed (na_decl.cpp) into NaArgSpec records on the C heap, chained so that
// one call frees them all; it is compiled (na_program.cpp) into the marshalling program, an
// int8 vector kept in the NaDecl; a call runs that program (na_program.cpp), whose opcodes
// convert APL values into native memory and back (na_convert.cpp) and call the entry point
// through libffi (na_call.cpp). Platform calls go through host/native.h only.
//
// NaDecl: a kind-6 block of external kind 1 (type word 0x11100006 | 0x40 with arguments |
// 0x200 with a result): word 3 the naming symbol, 4 the library record, 5 the declaration
// text (char16 vector), 6 the program (int8 vector), 7 the entry address, 8 the number of
// callback records, from 9 the callback records. All counted except 7 and 8.
//
// Callback record: the same shape with subtype 2 (type word 0x12100006) and ten words: 6 its
// form as an int8 vector (0: the array form; 1 6 n: the pointer form with n parameters), 9 the
// APL function bound for the call in progress (counted, replaced at every call); 3 to 5 are 0.
//
// Library record: kind 8 with subtype 1 (type bits 4-7), six words: 3 the next record of the
// list in RootTable slot 3 (newest first; the list holds one reference, every NaDecl another),
// 4 the library name (char16 vector, type flag 0x1000), 5 the NaHandle outside the heap (0 once
// cleared: a record loaded with a workspace names no library of this process).
//
// Errors come from source "dll" (declarations and calls) and "dll_ws" (library records).
//
// Also here: NaParse, the opcodes (NAO_…), NaTypeRecord, and the entries quad_na, na_call,
// na_list_libraries, na_library_release, na_lifecycle, na_raise_in_native.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// ---- Declarations ----

const char16_t NA_CALLBACK = u'\u2207';  // ∇
struct NaArgSpec {
    NaArgSpec *next;     // the following spec of the same list
    char16_t marker;     // '0', '#' or 0
    char16_t type;       // C T I U F D J P A Z, 'p' PP, 'u' UTF, '{' structure, ∇ callback
    char direction;      // '<', '=', '>' or 0
    uint32_t width;      // bytes; bits of a code unit for UTF; one element for a structure
    uint32_t reserved;
    NaArgSpec *members;  // a structure's first member
    uint8_t array;       // '[' when an array count was written
    uint64_t count;      // 0: taken from the argument at call time
    NaArgSpec *chain;    // every spec of a parse, for freeing
};

const int NA_MAX_CALLBACKS = 16;
struct NaParse {
    char16_t library[1024];  // normalised, NUL-terminated
    char function[1024];     // NUL-terminated; empty for an ordinal
    uint32_t ordinal;
    bool w_suffix, async, pp, aware;
    NaArgSpec *result;
    NaArgSpec *args;
    uint32_t reg_width;
    uint32_t extra_slots;
    int callbacks;
    // params: 0 for the array form (<PP >PP), else the number of plain P parameters.
    struct { uint32_t start, end, params; } callback[NA_MAX_CALLBACKS];
    NaArgSpec *chain;
};
extern NaParse na_parse_state;

// Parses the declaration into na_parse_state (freeing what a previous parse left). Raises
// DOMAIN ERROR detail 389 with the diagnostic, LIMIT ERROR for nesting beyond 64.
void na_parse(const char16_t *text, size_t length);
// Frees the specs of the last parse.
void na_parse_free();

// ⎕NA, and I-beam 950.
void quad_na();
void na_list_libraries();
// The release rule of kind 8: subtype 1 here, subtypes 2 and 3 (OLE handles) com/ole/oleclient.h's,
// the others to the auxiliary processors' rule.
ReleaseAnswer na_library_release(Word *p);
// The copy walk's rule for a library record of another heap: the current heap's record of the
// same name, or a new one at the head of its list without a handle; answers it counted.
Word na_library_adopt(const Word *source);
// Life-cycle events 1 (the libraries are unloaded) and 8 (loaded library records name no
// library of this process).
void na_lifecycle(int event);
// The library's FreeUsedQuorvaResult export, or null.
void *na_library_free_result(const Word *record);

// ---- The marshalling program ----

const size_t NA_PROGRAM_MAX = 16384;  // a program must be shorter
const int NA_SLOTS = 128;             // argument-block slots; 127 usable
const int NA_ALLOCS = 64;             // allocation-table entries; 63 usable
const int NA_LOOPS = 15;
// Compiles the parse into out (cap bytes); answers the length, end byte included. LIMIT
// ERROR for a program of NA_PROGRAM_MAX bytes or more or more than 255 argument slots,
// NONCE ERROR for a structure result, DOMAIN ERROR for an array or marker without direction.
size_t na_compile(const NaParse &parse, uint8_t *out, size_t cap);

// Opcodes the compiler writes.
enum NaOp : uint8_t {
    NAO_END = 0, NAO_HEADER = 1, NAO_ARGS = 2, NAO_REWIND = 3, NAO_NEXT = 4, NAO_ITEM_RANK = 5,
    NAO_LIT1 = 6, NAO_LIT2 = 7, NAO_LIT4 = 8, NAO_LIT8 = 9, NAO_DYN_VALUE = 10,
    NAO_DYN_COUNT = 11, NAO_WIDTH = 12, NAO_COUNT = 13, NAO_EXTRA = 14, NAO_UTF = 15,
    NAO_TEXT = 16, NAO_TYPE_IN = 17, NAO_BUFFER = 18, NAO_PREFIX = 19, NAO_ZERO = 20,
    NAO_LOOP = 21, NAO_LOOP_END = 22, NAO_CONVERT = 23, NAO_CONSUMED = 24, NAO_NEST = 25,
    NAO_MEMORY = 26, NAO_MEMORY_A = 27, NAO_MEMORY_Z = 28, NAO_MEMORY_PP = 29, NAO_PUSH_RAW = 30,
    NAO_PUSH_SIGNED = 31, NAO_PUSH_UNSIGNED = 32, NAO_PUSH_FLOAT = 33, NAO_COPY = 36,
    NAO_WRITE_A = 37, NAO_WRITE_Z = 38, NAO_ROOT_PP = 39, NAO_OUTPUT_AZ = 40, NAO_OUTPUT_PP = 41,
    NAO_CALLBACK = 42, NAO_OUTPUT_KIND = 44, NAO_CALL = 45, NAO_WALK = 46, NAO_DESCEND = 47,
    NAO_LEAF = 48, NAO_COPY_BACK = 49, NAO_TYPE_OUT = 50, NAO_COUNT_PREFIX = 51,
    NAO_COUNT_ZERO = 52, NAO_BUILD = 53, NAO_READ_A = 54, NAO_READ_Z = 55, NAO_READ_PP = 56,
    NAO_OPCODES = 59,
};
const int NA_TYPE_NONE = 11;     // the type code of no converters
const int NA_RESULT_NONE = 7;    // opcode 45's operand without a result

// ---- Type records and conversion ----

struct NaTypeRecord {
    int8_t apl_type;     // element type of APL items read and of output arrays (-1: none)
    int8_t native_type;  // element type of the native item
    int8_t buffer_type;  // element type in the native buffer
    uint64_t mask;       // largest count a count prefix holds
};
extern const NaTypeRecord NaTypeTable[16];
// The type code of a plain spec (type letter, width).
int na_type_code(char16_t type, uint32_t width);

// ---- Calls ----

// Calls the NaDecl with the right argument in Rarg; the outputs end in Rslt. True when the
// call ran from its plan and Rslt is none or an integer scalar (nothing in it to check).
bool na_call(Word *decl);
// The call of the NaDecl from its plan alone, with nothing pushed: 0 when it has no plan or an
// argument needs the program (nothing is done then), 2 when Rslt is none or an integer scalar,
// 1 when Rslt needs the checks of a result, NA_PLAN_FAULT when the function faulted (nothing
// is reported yet: na_fault reports it). `into`: the cell of the name the call's result is
// assigned to, whose integer scalar takes an integer result in place when the cell alone holds
// it (Rslt then holds that scalar too), or null.
const int NA_PLAN_FAULT = 3;
int na_call_planned(Word *decl, Word *into = nullptr);
// SYSERROR 995 for a fault of the NaDecl's call, with the function on the state indicator.
[[noreturn]] void na_fault(Word *decl);
// The call plan of a declaration just compiled, when its arguments and result are plain
// (na_call.cpp); calls counted that ran from a plan.
void na_plan_make(const NaParse &parse, const uint8_t *program, size_t length, void *entry);
extern uint64_t na_plan_calls;
// The error trap: an error raised while native code runs (depth > 0) goes back to the call's
// guard; at depth 0 nothing happens.
void na_raise_in_native(uint32_t en);
// Synchronous native calls in progress on the interpreter thread.
extern int na_depth;

// ---- Callbacks (na_callback.cpp) ----

const Word NA_DECL_TYPE = 0x11100006, NA_CALLBACK_TYPE = 0x12100006;
const int NA_CALLBACK_WORDS = 10, NA_DETAIL_CALLBACK = 391;
// Makes the callback record of a parsed callback (params as in NaParse); answers it counted.
Word na_parse_callback(uint32_t params);
// Opcode 42: binds the current argument item to the callback record of the next position and
// pushes the native pointer.
void na_op_callback_arg();
// The stub tables: row p, entry n - 1 (the 17th entry of a row is null); the array form's.
extern const std::array<std::array<void *, 17>, NA_MAX_CALLBACKS> NaCallbackStubs;
extern const std::array<void *, NA_MAX_CALLBACKS> NaCallbackArrayStubs;
// Runs the function bound at the position with the n values; 0 for native code.
uint64_t na_callback_dispatch(int position, int n, const uint64_t *values);
// Runs the function bound at the position on the array in the first cell; the result replaces
// the content of the result cell when one is given.
uint64_t na_callback_array(Word *cell, Word *result, int position);

// ---- Asynchronous calls (na_async.cpp) ----

// Main-loop action 25: the running thread's call on its worker may be done.
[[noreturn]] void na_resume();
// The thread's worker stops and goes (the APL thread ends); waits for a call in progress.
void na_worker_reap(Word *thread_record);
// Workers alive (for tests).
int na_worker_count();

// Source names of the errors.
extern const char NA_SOURCE[];     // "dll"
extern const char NA_WS_SOURCE[];  // "dll_ws"
const int32_t NA_DETAIL_LOAD = 388, NA_DETAIL_SPEC = 389, NA_DETAIL_ENTRY = 390,
              NA_DETAIL_GONE = 35;

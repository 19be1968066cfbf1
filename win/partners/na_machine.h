// The marshalling machine shared by the program runner (na_program.cpp), the converters
// (na_convert.cpp) and the call (na_call.cpp). One per process: only the interpreter thread
// runs marshalling programs.
//
// The machine: NaMachine, with its argument block and slot classes, allocation table, loops, rows
// and their buffers, and the leaves of an item.
#pragma once

#include <cstddef>
#include <ffi.h>

#include <csetjmp>
#include <cstdint>
#include <pthread.h>

#include "decimal/decquad.h"
#include "memory/regs.h"
#include "partners/na.h"

// Slot classes for the call: integer registers or vector registers.
enum NaSlotClass : uint8_t { NASC_INTEGER = 0, NASC_FLOAT = 1, NASC_DOUBLE = 2 };

// A memory block handed to native code: a row's buffer (owned blocks are freed at the end).
struct NaAlloc {
    uint8_t *mem;
    size_t size;
    int kind;    // 0 input only, 1 copied back, 2 copied back and freed through the library
    int row;
    bool owned;  // a block of its own (A and Z), freed with the call
    bool done;   // its output has been read
    bool z;      // a Z block (with the 8-byte header)
};

// One declared argument: its native buffer (in the arena or on the C heap).
struct NaRow {
    uint8_t *buf;
    size_t size;    // bytes
    size_t cursor;  // next byte read or written
    bool owned;     // allocated with malloc
};

// The leaves of an argument item in order (its enlist), read without copying.
const int NA_LEAF_DEPTH = 80;
struct NaLeaves {
    Word *array[NA_LEAF_DEPTH];
    Word index[NA_LEAF_DEPTH];
    int depth;      // 0: exhausted
    Word *single;   // one item of a simple array (with single_index), or null
    Word single_index;
};

// A value read from APL: by kind.
enum NaValueKind { NAV_INT, NAV_DOUBLE, NAV_DECIMAL, NAV_CHAR, NAV_COMPLEX };
struct NaValue {
    int kind;
    int64_t i;
    double d, im;
    decQuad q;
    char32_t c;
};

struct NaMachine {
    uint32_t width, async;
    void *entry;
    void *free_result;
    uint64_t slots[NA_SLOTS];
    uint8_t slot_class[NA_SLOTS];
    int nslots;
    NaAlloc allocs[NA_ALLOCS];
    int nallocs, out_iter;
    struct { size_t pos; uint64_t remain; } loops[NA_LOOPS];
    int depth;
    int result_type;
    alignas(16) uint8_t raw[16];
    int saved_errno;
    // The current conversion.
    uint64_t count;
    uint32_t item_width;
    uint32_t extra;
    uint32_t utf;
    int type;
    bool from_result;  // the output stage reads the raw result (no buffer)
    // The program.
    const uint8_t *program;
    size_t ip, length;
    // The argument rows.
    int nrows, row;
    bool whole;  // one argument: the right argument is its item
    NaRow rows[NA_SLOTS];
    NaLeaves leaves;
    size_t arena_used;
    size_t arena_floor;  // where a call's arena starts: above the buffers of the call whose callback runs it
    LocalRoot *decl_root;  // the NaDecl of the call in progress (its callback records)
    LocalRoot *pp_mark;    // the chain's head before the first PP record of the call
    int pp_records;        // PP records linked on the local-root chain
    int callback_pos;      // the next ∇ position bound by opcode 42
    alignas(16) uint8_t arena[4096];
};
extern NaMachine na_machine;

// na_convert.cpp
// The next leaf of the current input, or false when none is left.
bool na_leaf_next(NaLeaves *l, NaValue *v);
// Opens the leaves of the current row's item.
void na_leaves_open(NaLeaves *l, Word item_holder, Word index);
// Writes one native item of the type code converted from v at p (width bytes); range checks.
void na_convert_in(int type, const NaValue &v, uint8_t *p);
// Opcode 23: count items from the input into the current row's buffer.
void na_convert_items();
// Opcode 19 and 20: the count prefix and the zero item.
void na_write_prefix();
void na_write_zero();
// One native item of the type code at p as a number (the real part of a complex one).
double na_read_number(const uint8_t *p, int type, bool *complex_nonzero);
// Opcodes 51, 52, 53 over the current row's buffer (or the raw result).
void na_count_prefix();
void na_count_zero();
void na_build_output();

// Opcodes 27 and 28 (A, Z: memory for the item's transfer image), 37, 38 and 40 (write it),
// 54 and 55 (read the output back). z: with the 8-byte Z header.
void na_memory_xfer(bool z);
void na_write_xfer(bool z);
void na_read_xfer(bool z);
// The Z header of a record of `length` bytes: the low 32 bits big-endian, then bits 32-52 in
// bits 11-31 of a big-endian word whose bits 0-7 are the flags 0xA4.
void na_z_header(uint64_t length, uint8_t out[8]);
// A replaced output address goes back to the library's FreeUsedQuorvaResult.
void na_free_replaced(NaAlloc &a);

// na_call.cpp
// The program being run (a copy: the workspace may move during the call), the call's fault
// guard, and the thread that makes synchronous calls.
extern uint8_t na_program_buffer[NA_PROGRAM_MAX];
extern sigjmp_buf na_guard;
extern pthread_t na_interp_thread;
// Opcode 45: the call with the result type code.
void na_op_call(int type);
// Frees the call's memory blocks, newest first (of the machine, or of a copy).
void na_release_buffers();
void na_release_machine(NaMachine &m);
// The call of m's entry through the interface under the fault guard: 0, or the signal.
int na_invoke(NaMachine &m, ffi_cif *cif, sigjmp_buf &guard);
ffi_type *na_ffi_result_type(int type);
// An asynchronous call leaves na_call's stack: the NaDecl's root goes (its frame stays) and
// the error hook is put back. When the call is done, na_call_resume_end runs the rest of the
// program and pops the NaDecl's frame.
void na_call_detach();
void na_call_resume_end();

// na_callback.cpp
// Moves Larg, Rarg and Rslt (value, position, accessor) into three local roots linked in order,
// and back (what the registers hold then is released).
void na_regs_aside(LocalRoot regs[3]);
void na_regs_back(LocalRoot regs[3]);

// na_async.cpp
// Opcode 45 of a declaration with &: the call goes to the APL thread's worker; never returns.
[[noreturn]] void na_async_call(int type);

// na_program.cpp
[[noreturn]] void na_fail(uint32_t en, int line);
void na_run();
// The current row's item: the holder word and the index (-1: the holder itself).
void na_row_item(int row, Word *holder, Word *index);

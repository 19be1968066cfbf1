// The I-beam operator ⌶: numbered internal services, selected by the left operand.
//
// ibeam_dispatch is the one handler of a function derived from ⌶. It checks the operand (a
// numeric singleton holding a whole number in the 32-bit range), releases the function
// register, and looks the number up: a served number (IbeamServiceTable) has its argument class
// checked and its service run; a withdrawn or unsupported number is a DOMAIN ERROR with its own
// message; the block 9000-9999 goes to ibeamx_dispatch. Services read Larg and Rarg and leave
// their result in Rslt; the dispatcher releases both argument registers after a service
// returns (after an error the error trap does). A served number whose service is not built yet
// answers as an unknown number: DOMAIN ERROR, detail 5.
//
// Errors name the source "ibeam" (ibeamx_dispatch and ibx_first_int: "ibeamx"); their details
// are rows of the message table: 5 invalid selection, 23 a left argument is required, 24 no left
// argument is taken, 41/42 invalid left/right argument, 60 withdrawn, 61 not supported.
//
// Routines: ibeam_dispatch over IbeamServiceTable (131 numbers with argument class and service),
// IbeamWithdrawnTable, IbeamUnsupportedTable, ibx_count_scalar, ibx_first_int.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Argument classes of a served number.
enum IbeamArgs : uint8_t { IBA_MONADIC = 1, IBA_DYADIC = 2, IBA_EITHER = 3 };

typedef void (*IbeamFn)();

// One served number: its argument class and service (null while the service is not built).
struct IbeamRow {
    int32_t number;
    uint8_t args;
    IbeamFn service;
};

const int IBEAM_SERVED = 131, IBEAM_WITHDRAWN = 18, IBEAM_UNSUPPORTED = 9;
// Each sorted by number.
extern const IbeamRow IbeamServiceTable[IBEAM_SERVED];
extern const int32_t IbeamWithdrawnTable[IBEAM_WITHDRAWN];
extern const int32_t IbeamUnsupportedTable[IBEAM_UNSUPPORTED];
const int32_t IBEAMX_FIRST = 9000, IBEAMX_LAST = 9999;

// The row of a served number, or null.
const IbeamRow *ibeam_row(int32_t number);

// Applies the function derived from ⌶ in PFUNCTION (a function node whose left operand, word 3,
// is the number) to Larg (empty: monadic) and Rarg; releases PFUNCTION, Larg and Rarg.
void ibeam_dispatch();

// The extended numbers 9000-9999 on the registers (ibeamx.cpp): the routine of the number in
// IbxTable; numbers outside 9001-9503 and numbers without a routine are DOMAIN ERROR with
// detail 0, refused before the registers are read.
void ibeamx_dispatch(int32_t number);

// A count as a scalar (counted): the integer scalar up to 2147483647, else a double.
Word *ibx_count_scalar(uint64_t count);
// The first item of a Boolean, int8, int16 or int32 array (0 for an empty one); DOMAIN ERROR
// for other element types.
int32_t ibx_first_int(const Word *array);

// ---- Services kept with the handler (ibeam_services.cpp) ----

// RootTable slots these services keep: the compile-and-save option word (a plain number: bit 0
// clear-on-save, bits 1-3 the compiler's triggers), the bound-file builder's two records and
// the COM option slots (a two-item nested vector, items empty until set).
const int RT_OPTION_WORD = 35, RT_BUILDER_OPTIONS = 45, RT_BUILDER_RECORD = 46, RT_COM_OPTIONS = 63;

// Stand-in words of subsystems not built yet, read by their owners when they come: the grid's
// drawing mode (0-2), the two scaling percentages and whether scaling is active, the focus-loss
// switch, the root GUI object's two-state word, whether a remote IDE drives the interpreter, and the scratch word of 10000. The
// default pixel type of 2035 is the GUI framework's (gui/coords.h).
extern int32_t ib_grid_mode, ib_scaling_percent[2], ib_scaling_active, ib_focus_loss,
    ib_remote_ide, ib_scratch;

// The switches: each answers its previous value as an integer scalar and stores the new one.
void ib_code_e_magnitude();  // 10: -1 kept, else clamped to 2..34
void ib_trap_flags();        // 600
void ib_grid_switch();       // 2033: values outside 0-2 leave it
void ib_scaling();           // 2034
void ib_focus_loss_switch(); // 2328
void ib_option_word();       // 2400: 0 or 1 replaces the whole word
void ib_root_prop();         // 2401: 0 or 1
void ib_scratch_word();      // 10000
void ib_gui_object_list();  // 2030: (start depth selection): the references of the objects walked
void bmp_ibeam_from_bytes(); // 2032: a Bitmap made from an image file's bytes (win/controls/pictures)
void ib_gui_text();          // 2035: "ScaledPixel" or "RealPixel"; answers the previous name
void ib_com_option_slot();   // 2041: item 1 or 2 of the COM slots swapped with Larg
// The others.
void ib_ref_count();         // 102: the block's reference count
void ib_clock_counter();     // 210: CLOCK_MONOTONIC in nanoseconds
void ib_clock_frequency();   // 211: 1E9
void ib_private_copy();      // 300: Rarg moved to Rslt and unshared
void ib_dmx_reset();         // 511
void ib_c_macro();           // 666: a function's source as a C macro call, or into a new file
void ib_prime_factors();     // 667
void ib_ns_flag31();         // 700: bit 31 of a space's flag word, set by a left 0 or 1
void ib_flag17();            // 900: interpreter flag byte 17
void ib_hex_of_floats();     // 1234: double, complex or decimal items as lower-case hex
void ib_no_result();         // 2022
void ib_builder_reset();     // 2099
void ib_weak_create();       // 2450: weak_ref_create
void ib_weak_resolve();      // 2451: weak_ref_resolve
void ib_weak_release();      // 2452: weak_ref_release
void ib_weak_list();         // 2453: weak_ref_list
void ib_weak_reset();        // 2454: weak_ref_drop_table
void ib_one();               // 3322
void ib_remote_link();       // 3501
void ib_catenate_or_same();  // 7357
// 4454 (ibeam_search.cpp): the search state of the session and editor windows.
void ibs_search_ibeam();
void ib_int8_texts();        // 25600: the 256 (or, for the shared 1, 128) rows of 5 characters
void ib_line_offsets();      // 49374: fn_line_offsets or dfn_line_offsets; DOMAIN ERROR otherwise
void ib_si_walk();           // 50100: ⍬ for 0, NONCE ERROR above, DOMAIN ERROR below
// 49374's halves on the function body or dfn in Rarg: 0, the offset of each line's start
// byte, then the offset after the last line, as an int16 vector.
void fn_line_offsets();
void dfn_line_offsets();

// I-beam 2031: the vocabulary lists selected by Rarg (pk_scalar_to_int, detail 42): 1 the
// idioms, 2 the message table, 3 the control keywords, 4 the system-variable names, 6 the
// glyphs of the token codes, 7 and 8 the system-function and niladic names; 0, 5 and 9 NONCE
// ERROR until their lists exist; any other number DOMAIN ERROR.
void ib_name_lists();
// The "⎕" names of the system-name rows of class cls with a nonzero second code byte.
void ib_name_list_sysnames(int cls);
// The code points of the glyphs of token codes 0-111 (those that have one) as int16 numbers.
void glyph_list();

// Lines of the errors raised from "ibeam" and "ibeamx".
enum IbeamLine {
    IBL_NO_OPERAND = 101, IBL_NOT_ARRAY = 102, IBL_NOT_SINGLETON = 103, IBL_NOT_NUMERIC = 104,
    IBL_WITHDRAWN = 105, IBL_UNSUPPORTED = 106, IBL_UNKNOWN = 107, IBL_NO_LEFT = 108,
    IBL_LEFT_GIVEN = 109, IBL_NO_SERVICE = 110, IBL_LIST_SELECTOR = 111, IBL_LIST_NONCE = 112,
    IBL_FIRST_ITEM = 113, IBL_VALUE = 114, IBL_SIWALK = 115, IBL_FILE = 116,
    IBXL_RANGE = 201, IBXL_NO_ROUTINE = 202, IBXL_TIMING = 203, IBXL_FIRST_INT = 204,
    IBXL_DECLINED = 205,
};

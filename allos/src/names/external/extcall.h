// External functions: names whose value is an ExtFnEntry (kind 6) stand for a function outside
// the workspace, called by its external kind. Kind 0 is an auxiliary processor's function; this
// file owns their call protocol, the processors' records and their start (⎕CMD and ⎕SH with a
// left argument), and the unbinding of external names when the workspace goes or a processor is
// lost. Kinds 1 to 5 are native calls, OLE, GUI and .NET methods and isolates (OLE methods are
// the OLE calls' ole_apply_member).
//
// ExtFnEntry: size, count, type word (kind 6; bits 4-19 the call flags; 20-23 the external
// kind; 28-31 1 for processors' entries), word 3 the naming symbol (counted, 0 until named),
// word 4 the target (the ApRecord for kind 0; 0 once the target is gone), word 5 the function's
// number within its processor.
//
// ApRecord: kind 8 of rank 0 and list 0 (type bits 4-7): word 3 the next record of the list in
// RootTable slot 31 (newest first; the list holds a reference to each), word 4 the description
// (program path, argument list), word 5 the ApProcess (outside the heap; 0 once the process
// is gone). An ApProcess is shared by the records of one process; its channel's three words
// all hold the processor's window, which is its channel descriptor (above 512).
//
// Errors are raised from source "ap" (and "fixapfns" for the function table's names and flags).
//
// Routines: ext_fn_call, ext_call_by_kind by ExtCallTable; the auxiliary processors' protocol (ap_call_function, ap_read_word, ap_transfer_close);
// ext_call_finish (the result checks); the records ApRecord, ApProcess, ApChannel and
// ap_record_release; ap_lifecycle_handler, the unbinding of external names (events 1, 6 and 8).
#pragma once

#include <cstdint>
#include <string>

#include "memory/ws.h"

const int EXT_ENTRY_WORDS = 6;
enum ExtEntryWord { EXTFN_SYMBOL = 3, EXTFN_TARGET = 4, EXTFN_NUMBER = 5 };
const int EXT_KIND_SHIFT = 20;
const Word EXT_AP_MARK = (Word)1 << 28;  // bits 28-31: 1 for a processor's entry
inline int ext_kind(const Word *entry) { return (int)((entry[2] >> EXT_KIND_SHIFT) & 15); }

// Call flags of a processor's function (type-word bits 4-11).
enum ApCallFlag : Word {
    APF_RIGHT = 4, APF_LEFT = 8, APF_LEFT_OPTIONAL = 16, APF_EMPTY_INPUT = 32, APF_EMPTY_MORE = 64,
};

const int RT_AP_RECORDS = 31;  // RootTable slot of the ApRecord list
enum ApRecordWord { APR_NEXT = 3, APR_DESCRIPTION = 4, APR_PROCESS = 5 };
const int AP_RECORD_WORDS = 6;

struct ApChannel {
    int64_t read, write, window;
};
struct ApProcess {
    int32_t shares;
    ApChannel *channel;
};

// The transfer in progress (all zero when none).
extern ApChannel ap_transfer;

// Lines of the "ap" errors.
enum ApLine {
    AP_LINE_INTERRUPT_START = 495, AP_LINE_NO_MEMORY = 399, AP_LINE_NAME16 = 565,
    AP_LINE_NAME8 = 599, AP_LINE_TRANSFER = 689, AP_LINE_INTERRUPT_BEFORE = 729,
    AP_LINE_LEFT_OVER_ARGS = 784, AP_LINE_LEFT_OVER = 797, AP_LINE_READ = 799,
    AP_LINE_INTERRUPT_AFTER = 831, AP_LINE_GONE = 884, AP_LINE_NATIVE_GONE = 902,
    AP_LINE_KIND = 939, AP_LINE_WORD = 961, AP_LINE_WRITE = 994, AP_LINE_EMPTY_SLOT = 1083,
    AP_LINE_SIZE = 1092, AP_LINE_MISSING = 1104,
};
const int32_t AP_DETAIL_GONE = 35;  // "External function no longer exists"
enum FixApLine { FIXAP_LINE_NAME = 35, FIXAP_LINE_FLAGS = 46 };

// Calls the external function in PFUNCTION on Larg and Rarg under a word frame of its flags,
// then returns its result to the caller (the code-block case of function application).
[[noreturn]] void ext_fn_call();
// ext_fn_call from the main loop's apply stage: a call that needs no jump to return (a native
// function run from its plan) answers the action its return would have jumped with; any
// other call goes on as ext_fn_call does.
// `into`: as na_call_planned's, for a call whose result is assigned to a name.
int ext_fn_call_landing(Word *into = nullptr);
// The end of an external call (its flags' word frame on top): the registers released and the
// function returned from; an asynchronous native call ends here when it resumes.
[[noreturn]] void ext_fn_return();
// Applies the entry to Larg and Rarg by its kind; the result is left in Rslt.
void ext_call_by_kind(Word *entry);
// The processor's call protocol for the entry.
void ap_call_function(Word *entry);
// The checks of a result in Rslt after a call of kind 0 or 1.
void ext_call_finish();
// Closes the transfer in progress, if any (the error trap).
void ap_transfer_close();
// One 64-bit word from the channel's read side; DOMAIN ERROR (961) when fewer than 8 bytes come.
int64_t ap_read_word(const ApChannel *channel);
// Life-cycle events 1 (the interpreter ends), 6 (the workspace goes) and 8 (a workspace loaded).
void ap_lifecycle_handler(int event);
// The release rule of kind 8.
ReleaseAnswer ap_record_release(Word *p);

// ⎕CMD and ⎕SH with a left argument: starts the processor named by Larg with the arguments in
// Rarg and defines the functions it exports.
void ap_quad_start();
// The program's path for a name: as given when it holds "/", else searched along PATH. Raises
// the operating system's error when there is none.
std::string ap_program_find(const std::string &name);

// Small services many subsystems share: the interrupt flags and the signal handlers that set
// them, three system variables read the way the kernels want them, errors from operating-system
// failures, the floating-point start-up check and exception flags, decimal text of integers,
// bounded integer settings, the platform byte of images and files, and the terminal input line.
//
// Interrupts: SIGINT and SIGTERM go to interrupt_signal_handler, which only sets the flags below
// and calls the interrupt hook (first SIGINT or SIGTERM) or the strong-interrupt hook (a SIGINT
// while the weak flag is still set), then wakes the message pump's wait (qw_wake_interrupt). The interpreter thread tests the flags at line starts, in
// the allocator and through the accessors; signals_reset ends the episode. Every thread the
// program creates blocks both signals (signals_block_interrupts), so the handler runs on the
// interpreter thread. SIGILL, SIGSEGV and SIGBUS belong to the crash handler.
//
// Prefixes: intr_ and signals_ the interrupts, fp_ the floating-point check and flags. Also
// raise_os_error, the ⎕IO ⎕DIV ⎕FR ⎕DCT readers and util_define_variable.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// ---- Interrupt state ----

extern volatile sig_atomic_t intr_pending;      // set by a strong interrupt
// Reads and clears intr_pending in one step, so a strong interrupt arriving meanwhile is not lost.
inline sig_atomic_t intr_pending_take() { return __atomic_exchange_n(&intr_pending, 0, __ATOMIC_SEQ_CST); }
extern volatile sig_atomic_t intr_check;        // 1 while a running line may be interrupted
// The check flag the scanner set aside while it holds interrupts off (0 when it holds none):
// an interrupt that comes meanwhile is for the line being scanned, raised when the scan ends.
extern volatile sig_atomic_t intr_check_held;
extern volatile sig_atomic_t intr_weak;         // set by every interrupt signal
extern volatile sig_atomic_t intr_weak_ack;     // the weak flag as the ready loop last showed it
extern volatile sig_atomic_t intr_term_signal;  // SIGTERM came: the process is to end (exit 2)

// Hooks the handler calls; start-up installs them, null does nothing. Lock-free atomics, since
// a signal handler reads them.
typedef void (*IntrHook)();
extern std::atomic<IntrHook> intr_hook;         // the first interrupt of an episode
extern std::atomic<IntrHook> intr_strong_hook;  // a second SIGINT while the weak flag is set
static_assert(std::atomic<IntrHook>::is_always_lock_free, "interrupt hooks must be lock-free");

// The signals routed to interrupt_signal_handler, ended by a row with signal 0. installed is 1
// when the signal was not being ignored when the table was installed.
struct SignalEntry {
    int signo;
    void (*handler)(int);
    int installed;
};
extern SignalEntry SignalTable[3];

// Installs the table's handler for each signal, leaving a signal that is ignored ignored.
void signals_install();
// Ends an interrupt episode: stops the ⎕RTL timer, clears the weak flag, its acknowledged copy
// and intr_pending (intr_term_signal stays), and puts the handlers back where installed.
void signals_reset();
// The handler of SIGINT and SIGTERM; sets flags and calls a hook, nothing else.
void interrupt_signal_handler(int signo);
// Blocks SIGINT and SIGTERM on the calling thread, storing the previous mask in *saved when
// saved is not null. A thread creator calls it before creating the thread (which inherits the
// mask) and puts *saved back with pthread_sigmask(SIG_SETMASK) afterwards.
void signals_block_interrupts(sigset_t *saved);

// ---- Errors from the operating system ----

// Raises APL error 100 + errno with the OS word (errno << 32) | 1, source "util".
[[noreturn]] void raise_os_error();

// ---- System variables, read from their cells (sysvar_cell) ----

// ⎕IO and ⎕DIV as 0 or 1. Each may replace its stored scalar by the shared scalar of the same
// value, so that the next call answers at once.
int quad_io();
int quad_div();
// ⎕FR: 645 when the slot is empty, else 645 or 1287; DOMAIN ERROR for any other value.
int32_t quad_fr();
// A ⎕FR cell's value into *fr (645 for an empty cell): false unless a scalar 645 or 1287.
bool quad_fr_value(Word v, int32_t *fr);
// ⎕DCT into r: the decimal scalar its cell holds, else 1E¯28.
struct decQuad;
void quad_dct(decQuad *r);

// ---- Floating-point exceptions ----

// Flags of fp_take_exceptions: from the processor 0x01, 0x04, 0x08; from the decimal context
// 0x02, 0x08, 0x10 (overflow shares its bit).
const int32_t FPX_INVALID = 0x01, FPX_DEC_DIVBYZERO = 0x02, FPX_DIVBYZERO = 0x04,
              FPX_OVERFLOW = 0x08, FPX_DEC_INVALID = 0x10;

extern int fp_test_state;  // 2 until fp_self_test has checked, then 1
// The start-up check that floating-point operations do not trap and that infinity is
// infinite (system error 270 otherwise), run once; answers the processor's invalid,
// divide-by-zero and overflow flags raised before the call, and clears them.
int32_t fp_self_test();
// The processor's and this thread's decimal exception flags raised since the last call;
// clears them.
int32_t fp_take_exceptions();

// ---- Text ----

// v in decimal with a NUL; answers the characters before the NUL (at most 11).
size_t str32_from_int(char32_t *out, int32_t v);
size_t int32_to_wstr(char16_t *out, int32_t v);
// Appends src to dst within a buffer of n characters, NUL included; answers the new length.
size_t wcs_append_bounded(char16_t *dst, const char16_t *src, size_t n);
// Replaces Rarg (a scalar or vector, read as ET_CHAR32 with detail d) by an ET_CHAR32 vector
// of its items and a 0 item; RANK ERROR for a higher rank, DOMAIN ERROR for a NUL among them.
void util_right_to_str32z(int32_t d);

// ---- Settings ----

// The setting's leading decimal integer (text without digits is 0) when it lies in
// [min, max]; dflt when it does not or when no text is found.
int32_t config_int_bounded(const char16_t *name, int32_t dflt, int32_t min, int32_t max);
// The setting APLNID as an integer, read on the first call.
int32_t apl_network_id();

// Milliseconds between message pumps while APL runs; 0 never.
extern int32_t pump_interval_ms;
// The reading of CLOCK_MONOTONIC_COARSE, in nanoseconds, before which the interval cannot have
// passed since the last pump; 0 when the fine clock must be asked. Cleared whenever the
// interval or the last pump changes.
extern int64_t pump_due_coarse_ns;
// Sets the interval; answers the previous one.
int32_t set_pump_interval(int32_t ms);

// ---- The platform byte of images and transfer streams ----

const uint8_t PLATFORM_BYTE = 0xA4;  // this platform's byte
const int PLATFORM_RECORD = 7;       // bytes of the comparison record
// Fills rec: [0] bit 0x80 differs, [2] bit 0x20 differs, [4] bit 0x04 differs, [5] 1 unless
// the byte has 0x80 and 0x20 set and 0x02 clear, the rest 0. Older codes (bit 0x08, 8 to 15)
// are mapped first; a byte above 15 with bit 0x08 is foreign in every respect. Answers rec.
uint8_t *platform_byte_compare(uint8_t *rec, uint8_t b);

// ---- The terminal input line ----

const int TERM_LINE_MAX = 2048;   // characters of the line
const int TERM_LINE_ITEMS = 2065; // the line, the stop mark U+2337 and 16 blanks
struct TermLine {
    char32_t text[TERM_LINE_ITEMS];
    int64_t cursor;
    int64_t length;
    // The blanks the ∇ editor's line edit opened in the line it pre-types, to be typed into: a
    // terminal's line editor, which inserts, types over them as the console reader types over
    // every blank. They last one read.
    bool opened[TERM_LINE_ITEMS];
};
extern TermLine term_line;
// Blanks the line, puts the stop mark at item 2048, and sets cursor and length to 0.
void term_line_reset();

// ---- Life-cycle ----

// The shared-variable service's handler: events 4, 6 and 7 release RootTable slots 4 and 26.
void sv_lifecycle_handler(int event);

// Makes the space saved in a frame (a defined-function frame or a SpaceFrame) current and,
// when it saved an instance, that instance (counted) with its class level.
void ctx_restore_space(Word *record);

// Gives the name in the current space the value (a counted reference, consumed; the old value
// released) and the name class cls.
void util_define_variable(const char16_t *name, Word value, int cls);

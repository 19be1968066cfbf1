// The clocks of the interpreter and ⎕DL: the thread's CPU milliseconds and the elapsed
// milliseconds since start-up, the table of time sources the profiler chooses from with their
// calibration, the local time of ⎕TS, the free space of ⎕WA, and the delay.
//
// Routines: cpu_ms, elapsed_ms; TimeSourceTable with time_source_select and time_source_calibrate;
// local_time_vector (⎕TS); ws_available (⎕WA); quad_dl, dl_delay, delay_timed, delay_pump (⎕DL).
#pragma once

#include <csignal>
#include <cstdint>
#include <ctime>

#include "memory/ws.h"

// A time source: whether it can be read here, and its reading in seconds.
struct TimeSource {
    int (*available)();
    double (*read)();
    const char16_t *name;
};
const int TIME_SOURCES = 9;
const int TIME_SOURCE_NONE = 11;   // no source chosen
const int TIME_SOURCE_CONSTANT = 8;  // "none": always 1
extern const TimeSource TimeSourceTable[TIME_SOURCES];
// Per source index 0-9: overhead and resolution in seconds, -1 while not measured.
extern double TimeSourceOverhead[10], TimeSourceResolution[10];

// Profiler modes that choose a source.
const int PROF_MODE_NONE = 8, PROF_MODE_CPU = 9, PROF_MODE_ELAPSED = 10, PROF_MODE_UNSET = 11,
          PROF_MODE_COVERAGE = 12;

// The source for a mode: CPU 5, 7, 1, 4; elapsed 3, 6, 0, 2; a mode below 9 names a row; 11
// when none is available.
int time_source_select(int mode);
// Measures source index for ms milliseconds of elapsed time; stores the overhead (and the
// resolution when resolution is not null) and answers 1, or answers 0 and stores nothing (no
// positive difference, or 1024 bad samples).
int time_source_calibrate(int index, double ms, double *overhead, double *resolution);

// Milliseconds since the first call (start-up makes it): the thread's CPU time, and elapsed
// time on the monotonic clock.
double cpu_ms();
double elapsed_ms();
// ⎕AI's keying time: the milliseconds spent waiting for lines typed at a terminal.
extern double ai_keying_ms;

// Rslt ← the local time as a 7-item int32 vector: year month day hour minute second ms.
void local_time_vector();
// The seven items of a time of the realtime clock, in local time.
void local_time_fields(const timespec &ts, int32_t out[7]);
// The free bytes of the workspace after a full compaction (never below 0).
double ws_available();
// The workspace's size limit in bytes (the heap's own size when none is set).
uint64_t ws_limit_bytes();
// The same figure from a limit and the used bytes, as words of 8 bytes less one.
double ws_available_of(uint64_t limit, uint64_t used);

// Waits seconds through the window layer's wait, dispatching the messages that come (posts,
// paints, timers, watched descriptors); returns early when *stop is set or a strong interrupt
// is pending. Real waits are slices of at most 100 ms; the virtual clock (QUORVA_CLOCK=virtual)
// moves straight on.
void delay_pump(double seconds, volatile sig_atomic_t *stop);
// The seconds that passed while delay_pump ran (on the virtual clock when it is on).
double delay_timed(double seconds, volatile sig_atomic_t *stop);
// ⎕DL's worker: the seconds in Rarg; Rslt ← the seconds that passed.
void dl_delay(int allow_threads);
void quad_dl();

enum QuaddlLine {
    QUADDL_LINE_LENGTH = 122,  // LENGTH: not exactly one item
    QUADDL_LINE_DOMAIN = 124,  // DOMAIN: negative (or not a number)
    QUADDL_LINE_LIMIT = 126,   // LIMIT: above 2147483 seconds
};
const double DL_MAX_SECONDS = 2147483;

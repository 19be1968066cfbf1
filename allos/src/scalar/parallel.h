// The worker pool for large scalar work (par_): direct loops over large arguments hand their
// job to par_run, which splits it over up to 64 threads (no more than the process has
// processors), the interpreter thread working too; the threads take chunks of the job in turn.
//
// A job body is plain arithmetic over raw memory: it reads its ParJob and the argument data,
// writes only its part of the result, and touches neither the workspace nor the interpreter's
// globals (what it needs travels in the job). Each thread has its own floating-point flags and
// decimal context; par_run folds the workers' exceptions into the interpreter thread's.
//
// Errors: while a chunk runs (on the interpreter thread too), the thread's err_worker_thread
// marker sends err_raise to that chunk's own recovery point, recording nothing global; par_run
// raises the error of the last failed chunk in item order again once every chunk has ended (an integer overflow becomes
// the engine's retry into the wider kernel).
//
// Routines (par_): ParJob, par_run, par_split, par_settings_read, par_set_threads (I-beam 1111),
// par_set_min_size (I-beam 1112).
#pragma once

#include <cstdint>

#include "memory/ws.h"

struct ParJob;
typedef void (*ParBody)(ParJob *job);

// A job or one part of it.
struct ParJob {
    ParBody body;        // processes count items from the three pointers
    void *left_ptr;      // first left item
    int64_t left_bits;   // bits per left item (1 for Boolean, 8 … 128)
    void *right_ptr;
    int64_t right_bits;
    void *result_ptr;
    int64_t result_bits;
    int64_t count;       // items
    uint32_t extra;      // a parameter of the body
    void *param;         // a body's own pointer, the same in every part
    int32_t error;       // APL error number raised in this part, 0 if none
    int32_t fp_error;    // 1 when the part left a floating-point flag or decimal status bit set
    int32_t detail;      // the detail of that error
};

const int PAR_MAX_PARTS = 64;  // threads of one job, the interpreter thread included

extern int32_t par_max_threads;    // threads a job is split over (APL_MAX_THREADS, I-beam 1111)
extern uint64_t par_min_parallel;  // items from which direct loops use the pool (APL_MIN_PARALLEL)
extern int32_t par_processors;     // processors the process may run on (its affinity): a job
                                   // never runs on more threads
extern int par_threads_created;    // records whose threads exist (0 before the first job)
extern uint64_t par_jobs_shared;   // jobs whose parts went to worker threads, so far
// Set on a thread while it runs a part: an overflow there is raised, not retried.
extern thread_local bool par_in_part;

// Reads APL_MAX_THREADS (default the processor count, at most 16 times it) and
// APL_MIN_PARALLEL (default 32768) through the settings chain; start-up calls it.
void par_settings_read();
void parallel_lifecycle(int event);  // event 4: the pool is taken down and built again on next use
// Runs the job over min(par_max_threads, par_processors, 64) threads and returns when every
// chunk is done; raises the error the last failed chunk met, with its detail.
void par_run(ParJob *job);
// The job in n parts: parts[n − 1] the first items, parts[0] the last ones with the remainder.
void par_split(const ParJob *job, int n, ParJob *parts);

// I-beam 1111: Rarg an empty vector gives the processor count; else at least 1 (DOMAIN ERROR
// otherwise), stored, and the previous value is the result. A left argument is a SYNTAX ERROR.
void par_set_threads();
// I-beam 1112: Rarg a whole number of at least 1 below 2^64 (DOMAIN ERROR otherwise), stored;
// the previous value as a double is the result. A left argument is a SYNTAX ERROR.
void par_set_min_size();

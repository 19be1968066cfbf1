// The worker pool for large scalar work.
//
// Plan:
//  - Up to 64 thread records: record 0 is the interpreter thread, records 1 to 63 workers
//    made on first use (pthreads with 256 KB stacks, interrupt signals blocked), each waiting
//    on its own wake semaphore; all signal one done semaphore. Threads are never stopped: a
//    later smaller thread count leaves the extra ones idle.
//  - A job runs on at most as many threads as the process has processors: threads beyond
//    them would only take turns on the same cores, so a process held to one core wakes no one
//    whatever the thread setting says.
//  - par_split cuts a job into chunks whose boundaries fall on 64-bit words of every array
//    (Boolean results included): one a thread for small jobs, up to PAR_CHUNKS_PER_THREAD a
//    thread of at least PAR_CHUNK_MIN items each for large ones. The threads take chunks in
//    turn from a shared counter until none is left, so a thread the system holds back (the
//    machine busy with other work) leaves its share to the others instead of making every
//    thread wait for it. A job too small to split runs on the interpreter thread alone and
//    wakes no one.
//  - Every chunk runs under a recovery point of its own thread (err_worker_thread marks the
//    thread, err_thread_point is the point): an error there records into the thread's own
//    err_last and ends that chunk only. After all chunks, the error of the failed chunk
//    nearest the end of the items is raised again on the interpreter thread with its detail
//    (the last part was the interpreter thread's and came first); the internal overflow code
//    becomes the engine's retry. Floating-point flags and decimal status bits a worker left
//    are folded into the interpreter thread's overflow flag and decimal status for the loop's
//    post-check.
#include "scalar/parallel.h"

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <unistd.h>

#include "config.h"
#include "decimal/decimal.h"
#include "err.h"
#include "kernels/fpx.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "scalar/sf.h"

static int32_t processor_count();

// Until start-up reads the settings: their defaults.
int32_t par_processors = processor_count();
int32_t par_max_threads = par_processors;
uint64_t par_min_parallel = 32768;
int par_threads_created;
uint64_t par_jobs_shared;
thread_local bool par_in_part;

struct ParWorker {
    pthread_t thread;
    sem_t wake;
    ParJob job;
};

static ParWorker par_workers[PAR_MAX_PARTS];
static sem_t par_done;

// Chunks a thread takes at most of one job, and the fewest items a chunk is cut to: enough
// chunks that threads held back by other work are made up for, few enough that each is long
// beside the cost of taking it.
static const int PAR_CHUNKS_PER_THREAD = 4;
static const int64_t PAR_CHUNK_MIN = 16384;

// The running job's chunks, written before the workers are woken and read back after they
// report done; the next chunk to take is the only thing the threads share while they run.
static ParJob *par_chunks;
static int par_chunk_count;
static std::atomic<int> par_next_chunk;

static const size_t PAR_STACK_BYTES = 256 * 1024;

// ---- Settings ----

// Processors this process may run on (its affinity mask, else those online), at least 1: the
// default thread count, so that a process held to one core starts no threads that would only
// take turns on it.
static int32_t processor_count() {
    cpu_set_t set;
    long n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : n > INT32_MAX / 16 ? INT32_MAX / 16 : (int32_t)n;
}

// APL_MAX_THREADS and APL_MIN_PARALLEL through the settings chain.
void par_settings_read() {
    par_processors = processor_count();
    par_max_threads = config_get_int(u"APL_MAX_THREADS", par_processors, 16 * par_processors);
    par_min_parallel = (uint64_t)config_get_int(u"APL_MIN_PARALLEL", 32768, INT32_MAX);
}

// ---- Semaphores ----

// sem_wait, again after a signal.
static void sem_wait_retry(sem_t *s) {
    while (sem_wait(s) != 0 && errno == EINTR) {
    }
}

// sem_post, again after a signal.
static void sem_post_retry(sem_t *s) {
    while (sem_post(s) != 0 && errno == EINTR) {
    }
}

// ---- Running a part ----

// Runs the part's body under a recovery point of this thread; an error ends the part and is
// noted in it. Nothing global is touched: the point arms no release-cascade state, and the
// local-root chain is not this thread's to change.
static void run_part(ParJob *part) {
    RecoveryPoint point;
    point.base = roots_head;
    point.in_release = true;
    bool saved_worker = err_worker_thread;
    RecoveryPoint *saved_point = err_thread_point;
    err_worker_thread = true;
    err_thread_point = &point;
    par_in_part = true;
    try {
        part->body(part);
    } catch (ErrUnwind &u) {
        if (u.target != &point) throw;
        part->error = (int32_t)err_last.number;
        part->detail = err_last.detail;
    }
    par_in_part = false;
    err_worker_thread = saved_worker;
    err_thread_point = saved_point;
}

// Runs chunks of the running job until none is left.
static void par_take_chunks() {
    for (;;) {
        int i = par_next_chunk.fetch_add(1, std::memory_order_relaxed);
        if (i >= par_chunk_count) return;
        run_part(&par_chunks[i]);
    }
}

// A worker: waits, runs chunks, notes leftover exceptions, reports done.
static void *par_worker_main(void *arg) {
    ParWorker *w = static_cast<ParWorker *>(arg);
    for (;;) {
        sem_wait_retry(&w->wake);
        if (!w->job.body) break;  // the pool is being taken down
        par_take_chunks();
        if (fp_clear_exceptions()) w->job.fp_error = 1;
        if (dec_take_status()) w->job.fp_error = 1;
        sem_post_retry(&par_done);
    }
    return nullptr;
}

// Makes the threads of records 1 to n − 1 that do not exist yet; answers how many records
// have threads (fewer than n when the system refuses a thread).
static int par_grow(int n) {
    if (par_threads_created == 0) {
        if (sem_init(&par_done, 0, 0) != 0) sys_error(710);
        par_threads_created = 1;
    }
    if (par_threads_created >= n) return n;
    sigset_t saved;
    signals_block_interrupts(&saved);  // the workers inherit the mask: signals stay ours
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, PAR_STACK_BYTES);
    while (par_threads_created < n) {
        ParWorker *w = &par_workers[par_threads_created];
        if (sem_init(&w->wake, 0, 0) != 0) sys_error(710);
        if (pthread_create(&w->thread, &attr, par_worker_main, w) != 0) {
            sem_destroy(&w->wake);
            break;
        }
        par_threads_created++;
    }
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return par_threads_created < n ? par_threads_created : n;
}

// Life-cycle handler: event 4 takes the pool down so that the next job builds it again. The
// workers are told to end and joined first, so no semaphore is made anew under a waiting thread.
void parallel_lifecycle(int event) {
    if (event != 4 || par_threads_created == 0) return;
    for (int i = 1; i < par_threads_created; i++) {
        ParWorker *w = &par_workers[i];
        w->job.body = nullptr;
        sem_post_retry(&w->wake);
        pthread_join(w->thread, nullptr);
        sem_destroy(&w->wake);
    }
    sem_destroy(&par_done);
    par_threads_created = 0;
}

// ---- Splitting ----

// The n parts of the job, on 64-bit words of every array.
void par_split(const ParJob *job, int n, ParJob *parts) {
    int64_t unit = job->left_bits;
    if (job->right_bits < unit) unit = job->right_bits;
    if (job->result_bits < unit) unit = job->result_bits;
    // Items per part: a whole number of 64-bit words of the narrowest array.
    unsigned __int128 bits = (unsigned __int128)job->count * (uint64_t)unit / (unsigned)n;
    int64_t part = (int64_t)(bits / 64 * 64 / (uint64_t)unit);
    for (int i = n - 1; i >= 0; i--) {
        ParJob &p = parts[i];
        p = *job;
        int64_t first = (int64_t)(n - 1 - i) * part;
        p.left_ptr = static_cast<uint8_t *>(job->left_ptr) + first * job->left_bits / 8;
        p.right_ptr = static_cast<uint8_t *>(job->right_ptr) + first * job->right_bits / 8;
        p.result_ptr = static_cast<uint8_t *>(job->result_ptr) + first * job->result_bits / 8;
        p.count = i ? part : job->count - (int64_t)(n - 1) * part;
        p.error = p.fp_error = p.detail = 0;
    }
}

// ---- Running a job ----

// Chunks of a job of count items over n threads: n, doubled while every chunk keeps at least
// PAR_CHUNK_MIN items, at most PAR_CHUNKS_PER_THREAD × n.
static int par_chunks_for(int64_t count, int n) {
    int chunks = n;
    while (chunks < n * PAR_CHUNKS_PER_THREAD && count / ((int64_t)chunks * 2) >= PAR_CHUNK_MIN) chunks *= 2;
    return chunks;
}

// Runs the job on the pool and the interpreter thread; raises the first error.
void par_run(ParJob *job) {
    int n = par_max_threads < par_processors ? par_max_threads : par_processors;
    n = n < 1 ? 1 : n > PAR_MAX_PARTS ? PAR_MAX_PARTS : n;
    ParJob parts[PAR_MAX_PARTS * PAR_CHUNKS_PER_THREAD];
    int chunks = n;
    if (n > 1) {
        par_split(job, n, parts);
        if (parts[n - 1].count == 0) n = 1;  // too few items: the interpreter thread does all
    }
    if (n > 1) n = par_grow(n);
    if (n <= 1) {
        parts[0] = *job;
        parts[0].error = parts[0].fp_error = parts[0].detail = 0;
        chunks = 1;
        run_part(&parts[0]);
    } else {
        chunks = par_chunks_for(job->count, n);
        par_split(job, chunks, parts);  // for the threads there are
        par_chunks = parts;
        par_chunk_count = chunks;
        par_next_chunk.store(0, std::memory_order_relaxed);
        par_jobs_shared++;
        for (int i = n - 1; i >= 1; i--) {
            par_workers[i].job.body = job->body;  // not null: a job, not the end
            par_workers[i].job.fp_error = 0;
            sem_post_retry(&par_workers[i].wake);
        }
        par_take_chunks();
        for (int i = 1; i < n; i++) sem_wait_retry(&par_done);
        par_chunks = nullptr;
        for (int i = 1; i < n; i++) {
            if (par_workers[i].job.fp_error) {  // for the loop's post-check, whichever it reads
                feraiseexcept(FE_OVERFLOW);
                dec_context()->status |= DECQ_ERRORS;
            }
        }
    }
    for (int i = 0; i < chunks; i++) {
        if (!parts[i].error) continue;
        if (parts[i].error == (int32_t)EN_PARALLEL) sf_overflow_retry();
        err_raise((uint32_t)parts[i].error, parts[i].detail, 0, "parallel", 356);
    }
}

// ---- I-beams 1111 and 1112 ----

// A new int32 scalar holding v.
static Word *int32_scalar(int32_t v) {
    Word *p = ws_alloc_array(ET_INT32, 0, 1);
    p[3] = 0;
    *reinterpret_cast<int32_t *>(p + 3) = v;
    return p;
}

// SYNTAX ERROR for a left argument: the services are monadic.
static void refuse_left() {
    if ((uint64_t)Larg() >= SMALL_CODE_LIMIT) err_raise(EN_SYNTAX, 24, 0, "parallel", 380);
}

// I-beam 1111: threads of a job.
void par_set_threads() {
    refuse_left();
    Word v = Rarg();
    if ((uint64_t)v >= SMALL_CODE_LIMIT && ws_array_count(ws_ptr(v)) == 0 &&
        ws_kind(ws_ptr(v)) == BK_SIMPLE) {
        Rslt() = ws_word(int32_scalar(par_processors));
        return;
    }
    int32_t n = (uint64_t)v < SMALL_CODE_LIMIT ? 0 : pk_scalar_to_int(ws_ptr(v), 0);
    if (n < 1) err_raise(EN_DOMAIN, 0, 0, "parallel", 395);
    Rslt() = ws_word(int32_scalar(par_max_threads));
    par_max_threads = n;
}

// I-beam 1112: items from which the pool is used.
void par_set_min_size() {
    refuse_left();
    Word v = Rarg();
    double x = 0;
    if ((uint64_t)v >= SMALL_CODE_LIMIT) {
        Word *p = ws_ptr(v);
        if (ws_kind(p) == BK_SIMPLE && ws_array_count(p) == 1)
            x = pk_item_as_double(p, 0, 0);
    }
    if (!(x >= 1 && x < 0x1p64 && x == std::floor(x))) err_raise(EN_DOMAIN, 0, 0, "parallel", 413);
    Rslt() = ws_word(pk_float_scalar((double)par_min_parallel));
    par_min_parallel = (uint64_t)x;
}

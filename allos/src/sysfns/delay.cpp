// Clocks, time sources, the local time, the free space and ⎕DL.
//
// Every interval is read from the monotonic clock (CLOCK_MONOTONIC) and CPU time from the
// thread's own clock (CLOCK_THREAD_CPUTIME_ID), so a change of the wall clock never gives a
// negative or huge interval. The wait sleeps in slices of at most 100 ms and looks at the
// interrupt flag between them; there is no message loop to pump, so the wait never goes to a
// worker. With more than one APL thread ⎕DL waits as the threads do, letting the others run;
// alone it serves external threads at every turn, as the threads' idle wait does.
#include "sysfns/delay.h"

#include <cerrno>
#include <ctime>
#include <sys/resource.h>
#include <sys/time.h>

#include "config.h"
#include "core/parseint.h"
#include "err.h"
#include "host/window/msgloop.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "session/pump.h"
#include "threads/sync.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

static const char DELAY_SRC[] = "quaddl.c";

// ---- Time sources ----

static double clock_seconds(clockid_t id) {
    timespec ts;
    if (clock_gettime(id, &ts) != 0) return 0;
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

static int always() { return 1; }
static int never() { return 0; }
static double unavailable() { sys_error(641); }
static double read_gettimeofday() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return (double)tv.tv_sec + tv.tv_usec * 1e-6;
}
static double read_rusage() {
    rusage ru;
    if (getrusage(RUSAGE_THREAD, &ru) != 0) return 0;
    return (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}
static double read_monotonic() { return clock_seconds(CLOCK_MONOTONIC); }
static double read_thread_cpu() { return clock_seconds(CLOCK_THREAD_CPUTIME_ID); }
static double read_constant() { return 1; }

// Rows 2-5 are the clocks of another platform and never available here.
constinit const TimeSource TimeSourceTable[TIME_SOURCES] = {
    {always, read_gettimeofday, u"gettimeofday"},
    {always, read_rusage, u"getrusage"},
    {never, unavailable, u"GetSystemTimeAsFileTime"},
    {never, unavailable, u"QueryPerformanceCounter"},
    {never, unavailable, u"GetThreadTimes"},
    {never, unavailable, u"QueryThreadCycleTime"},
    {always, read_monotonic, u"clock_gettime(elapsed)"},
    {always, read_thread_cpu, u"clock_gettime(CPU)"},
    {always, read_constant, u"none"},
};

double TimeSourceOverhead[10] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0};
double TimeSourceResolution[10] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0};

int time_source_select(int mode) {
    static const int cpu[4] = {5, 7, 1, 4}, elapsed[4] = {3, 6, 0, 2};
    const int *order = mode == PROF_MODE_CPU ? cpu : mode == PROF_MODE_ELAPSED ? elapsed : nullptr;
    if (order) {
        for (int i = 0; i < 4; i++)
            if (TimeSourceTable[order[i]].available()) return order[i];
        return TIME_SOURCE_NONE;
    }
    if (mode >= 0 && mode < PROF_MODE_CPU && TimeSourceTable[mode].available()) return mode;
    return TIME_SOURCE_NONE;
}

int time_source_calibrate(int index, double ms, double *overhead, double *resolution) {
    if (index < 0 || index >= TIME_SOURCES) return 0;
    double (*read)() = TimeSourceTable[index].read;
    double end = read_monotonic() + ms / 1000;
    double sum = 0, smallest = 0;
    Word samples = 0, bad = 0;
    bool coarse = false, any = false;
    while (bad < 1024 && read_monotonic() < end) {
        for (int i = 0; i < 100 && bad < 1024; i++) {
            double a = read(), b = read(), d = b - a;
            samples++;
            if (d == 0) {
                coarse = true;
            } else if (d > 0) {
                sum += d;
                if (!any || d < smallest) smallest = d;
                any = true;
            } else {
                bad++;
            }
        }
    }
    if (bad >= 1024 || !any) return 0;
    *overhead = coarse ? sum / (double)samples : smallest;
    if (resolution) *resolution = coarse && smallest > 10 * *overhead ? smallest : 0;
    return 1;
}

// ---- Clocks since start-up ----

double cpu_ms() {
    static double reference = -1;
    double now = read_thread_cpu() * 1000;
    if (reference < 0) reference = now;
    return now - reference;
}

double ai_keying_ms;

double elapsed_ms() {
    static double reference = -1;
    double now = read_monotonic() * 1000;
    if (reference < 0) reference = now;
    return now - reference;
}

// ---- Local time and free space ----

void local_time_fields(const timespec &ts, int32_t out[7]) {
    tm t{};
    time_t s = ts.tv_sec;
    localtime_r(&s, &t);
    out[0] = t.tm_year + 1900;
    out[1] = t.tm_mon + 1;
    out[2] = t.tm_mday;
    out[3] = t.tm_hour;
    out[4] = t.tm_min;
    out[5] = t.tm_sec;
    out[6] = (int32_t)(ts.tv_nsec / 1000000);
}

void local_time_vector() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    Word *v = ws_alloc_array(ET_INT32, 1, 7);
    local_time_fields(ts, reinterpret_cast<int32_t *>(ws_array_data(v)));
    pi_reg_set(REG_RSLT, ws_word(v));
}

double ws_available_of(uint64_t limit, uint64_t used) {
    int64_t words = (int64_t)(limit / 8) - (int64_t)(used / 8) - 1;
    return words < 0 ? 0 : 8 * (double)(uint64_t)words;
}

uint64_t ws_limit_bytes() {
    uint64_t limit = root_slot(83) ? (uint64_t)root_slot(83) : startup_maxws;
    return limit ? limit : (uint64_t)(ws_heap.end - ws_heap.start) * 8;
}

double ws_available() {
    ws_compact(0, -1);
    return ws_available_of(ws_limit_bytes(), (uint64_t)(ws_heap.lowest_free - ws_heap.start) * 8);
}

// ---- The delay ----

// Real waits end this often to look at the stop flag, which a signal may set just before the
// wait begins.
static const int64_t SLICE_MS = 100;

// Whole milliseconds, as the clock of the wait counts them.
static uint64_t delay_ms(double seconds) { return (uint64_t)(int64_t)(seconds * 1000); }

void delay_pump(double seconds, volatile sig_atomic_t *stop) {
    uint64_t start = qw_now_ms(), length = delay_ms(seconds);
    bool virtual_clock = qw_clock_is_virtual();
    for (;;) {
        // A strong interrupt (intr_pending) ends the wait as well as the flag given.
        if (*stop || intr_pending) return;
        msg_pump_pending();
        xthread_service();  // a .NET callback or an external call need not wait the delay out
        uint64_t passed = qw_now_ms() - start;
        if (passed >= length || *stop || intr_pending) return;
        uint64_t left = length - passed;
        // The virtual clock moves straight to the next timer or to the end.
        qw_wait((int64_t)(virtual_clock || left < (uint64_t)SLICE_MS ? left : (uint64_t)SLICE_MS));
    }
}

double delay_timed(double seconds, volatile sig_atomic_t *stop) {
    if (qw_clock_is_virtual()) {
        uint64_t start = qw_now_ms();
        delay_pump(seconds, stop);
        return (double)(qw_now_ms() - start) / 1000;
    }
    double start = read_monotonic();
    delay_pump(seconds, stop);
    return read_monotonic() - start;
}

void dl_delay(int) {
    Word *a = ws_ptr(Rarg());
    if (pi_kind(Rarg()) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, DELAY_SRC, QUADDL_LINE_DOMAIN);
    if (ws_array_count(a) != 1) err_raise(EN_LENGTH, 0, 0, DELAY_SRC, QUADDL_LINE_LENGTH);
    int t = ws_elem_type(a);
    if (t < ET_BOOL || t > ET_DOUBLE) err_raise(EN_DOMAIN, 0, 0, DELAY_SRC, QUADDL_LINE_DOMAIN);
    double x = pk_item_as_double(a, 0, 0);
    if (!(x >= 0)) err_raise(EN_DOMAIN, 0, 0, DELAY_SRC, QUADDL_LINE_DOMAIN);
    if (x > DL_MAX_SECONDS) err_raise(EN_LIMIT, 0, 0, DELAY_SRC, QUADDL_LINE_LIMIT);
    if (x == 0) {
        pi_reg_set(REG_RSLT, ws_word(pk_float_scalar(0)));
        return;
    }
    // With other APL threads they run while this one waits.
    if (thread_count() > 1) return thread_delay(x);
    slot_release(&Rarg());
    // Every interrupt ends the wait; the line then stops at its next interrupt check.
    double passed = delay_timed(x, &intr_weak);
    pi_reg_set(REG_RSLT, ws_word(pk_float_scalar(passed)));
}

void quad_dl() { dl_delay(1); }

// The worker pool: splitting jobs on word boundaries, errors and overflows inside parts, the
// settings and the two I-beam services, and which direct loops hand their work to the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ctxjmp.h"
#include "core/tokens/tokens.h"
#include "kernels/arith.h"
#include "names/ns.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"
#include "sftest.h"
#include "testheap.h"

namespace {

class Par : public ::testing::Test {
protected:
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        sf_tables_init();
        sf_select_float_rep(645);
        saved_threads = par_max_threads;
        saved_min = par_min_parallel;
        saved_processors = par_processors;
        par_processors = PAR_MAX_PARTS;  // split as on a large machine, whatever runs the tests
    }
    void TearDown() override {
        // The workers a test made go with it. A death test later in the process forks, and
        // the child's leak check reports the records of workers that exist only in the parent.
        parallel_lifecycle(4);
        par_max_threads = saved_threads;
        par_min_parallel = saved_min;
        par_processors = saved_processors;
        reg_release_all();
        sf_select_float_rep(645);
        testheap_real_free();
    }
    int32_t saved_threads = 0;
    uint64_t saved_min = 0;
    int32_t saved_processors = 0;
};

TEST_F(Par, PartsFallOnWordsOfEveryArray) {
    struct Case {
        int64_t lbits, rbits, zbits, count;
        int n;
    } cases[] = {
        {128, 128, 128, 1000, 4}, {8, 16, 32, 1001, 3}, {64, 64, 1, 100000, 7},
        {1, 1, 1, 77777, 64},     {128, 128, 128, 33, 8}, {8, 8, 8, 500, 1},
    };
    for (const Case &c : cases) {
        ParJob job{};
        job.left_bits = c.lbits, job.right_bits = c.rbits, job.result_bits = c.zbits;
        job.count = c.count;
        alignas(64) static uint8_t base[1];
        job.left_ptr = job.right_ptr = job.result_ptr = base;
        ParJob parts[PAR_MAX_PARTS];
        par_split(&job, c.n, parts);
        int64_t total = 0, expect_first = 0;
        // Worker n − 1 takes the first part, the interpreter thread (record 0) the last.
        for (int i = c.n - 1; i >= 0; i--) {
            const ParJob &p = parts[i];
            int64_t first = (static_cast<uint8_t *>(p.left_ptr) - base) * 8 / c.lbits;
            EXPECT_EQ(first, expect_first) << "part " << i << " of " << c.n << ", " << c.count;
            for (auto [ptr, bits] : {std::pair{p.left_ptr, c.lbits}, {p.right_ptr, c.rbits}, {p.result_ptr, c.zbits}}) {
                EXPECT_EQ((static_cast<uint8_t *>(ptr) - base) % 8, 0) << "part " << i;
                EXPECT_EQ(static_cast<uint8_t *>(ptr) - base, first * bits / 8);
            }
            if (i) {
                EXPECT_EQ(p.count * std::min({c.lbits, c.rbits, c.zbits}) % 64, 0);
            }
            total += p.count;
            expect_first += p.count;
        }
        EXPECT_EQ(total, c.count);
    }
    // Too few items: every worker's part is empty, the interpreter thread takes all.
    ParJob small{};
    small.left_bits = small.right_bits = small.result_bits = 8;
    small.count = 7;
    ParJob parts[PAR_MAX_PARTS];
    par_split(&small, 4, parts);
    for (int i = 1; i < 4; i++) EXPECT_EQ(parts[i].count, 0);
    EXPECT_EQ(parts[0].count, 7);
}

// A body that fills its part with its items' indices and fails where told.
std::atomic<int> bodies_run;
int64_t fail_at = -1;
int64_t second_fail_at = -1;
int64_t *index_base;  // the whole job's first result item
void index_body(ParJob *job) {
    int64_t *z = static_cast<int64_t *>(job->result_ptr);
    int64_t first = z - index_base;
    for (int64_t i = 0; i < job->count; i++) {
        if (first + i == fail_at) err_raise(EN_DOMAIN, 5, 0, "test", 1);
        if (first + i == second_fail_at) err_raise(EN_DOMAIN, 6, 0, "test", 2);
        z[i] = first + i;
    }
    bodies_run++;
}

// A job of index_body over z.
ParJob index_job(std::vector<int64_t> &z) {
    ParJob job{};
    job.body = index_body;
    job.left_ptr = job.right_ptr = job.result_ptr = z.data();
    job.left_bits = job.right_bits = job.result_bits = 64;
    job.count = (int64_t)z.size();
    index_base = z.data();
    return job;
}

TEST_F(Par, AnErrorInAPartIsRaisedAfterAllPartsEnd) {
    par_max_threads = 4;
    std::vector<int64_t> z(4096, -1);
    ParJob job = index_job(z);
    fail_at = -1;
    bodies_run = 0;
    par_run(&job);
    EXPECT_EQ(bodies_run, 4);
    for (int64_t i = 0; i < job.count; i++) ASSERT_EQ(z[i], i);
    // The first part (a worker's) fails: the others all run to their end.
    fail_at = 10;
    bodies_run = 0;
    std::fill(z.begin(), z.end(), -1);
    AplErr e = apl_catch([&] { par_run(&job); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.detail, 5) << "the part's own detail";
    EXPECT_EQ(e.source, "parallel");
    EXPECT_EQ(e.line, 356);
    EXPECT_EQ(bodies_run, 3);
    EXPECT_EQ(z.back(), (int64_t)z.size() - 1) << "the interpreter thread's part ran";
    EXPECT_FALSE(err_worker_thread) << "the marker is the part's only";
    EXPECT_FALSE(par_in_part);
    fail_at = -1;
}

// Large jobs go in chunks the threads take in turn; every item is computed once, and when two
// chunks fail the one nearest the end of the items decides, as the interpreter thread's last
// part did.
TEST_F(Par, LargeJobsRunInChunksAndTheLastFailureDecides) {
    par_max_threads = 4;
    std::vector<int64_t> z(1 << 20, -1);
    ParJob job = index_job(z);
    fail_at = -1;
    bodies_run = 0;
    par_run(&job);
    EXPECT_EQ(bodies_run, 16) << "four chunks a thread";
    for (int64_t i = 0; i < job.count; i++) ASSERT_EQ(z[i], i);
    fail_at = 10;
    second_fail_at = job.count - 1;
    AplErr e = apl_catch([&] { par_run(&job); });
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.detail, 6) << "the failure nearest the end";
    second_fail_at = -1;
    e = apl_catch([&] { par_run(&job); });
    EXPECT_EQ(e.detail, 5);
    fail_at = -1;
}

// A process with one processor runs every job on the interpreter thread: no thread is made
// and none is woken, whatever the thread setting.
TEST_F(Par, OneProcessorMakesNoThreads) {
    par_processors = 1;
    par_max_threads = 8;
    std::vector<int64_t> z(1 << 16, -1);
    ParJob job = index_job(z);
    uint64_t before = par_jobs_shared;
    bodies_run = 0;
    par_run(&job);
    EXPECT_EQ(bodies_run, 1);
    EXPECT_EQ(par_jobs_shared, before);
    EXPECT_EQ(par_threads_created, 0);
    for (int64_t i = 0; i < job.count; i += 4099) ASSERT_EQ(z[i], i);
}

// Each part adds its int32 items with the overflow-checked kernel.
void i32_body(ParJob *job) {
    i32_vec_add(job->count, static_cast<const int32_t *>(job->left_ptr),
                static_cast<const int32_t *>(job->right_ptr), static_cast<int32_t *>(job->result_ptr));
}

__attribute__((noinline)) bool retried(ParJob *job) {
    if (ctx_setjmp(&sf_retry_point)) return true;
    par_run(job);
    return false;
}

TEST_F(Par, AnInt32OverflowInAPartBecomesTheEnginesRetry) {
    par_max_threads = 4;
    std::vector<int32_t> l(1000, 1), r(1000, 2), z(1000);
    ParJob job{};
    job.body = i32_body;
    job.left_ptr = l.data(), job.right_ptr = r.data(), job.result_ptr = z.data();
    job.left_bits = job.right_bits = job.result_bits = 32;
    job.count = 1000;
    EXPECT_FALSE(retried(&job));
    EXPECT_EQ(z[999], 3);
    for (int at : {0, 500, 999}) {  // a worker's part, a middle one, the interpreter thread's
        std::fill(l.begin(), l.end(), 1);
        l[at] = INT32_MAX;
        EXPECT_TRUE(retried(&job)) << at;
        EXPECT_FALSE(par_in_part);
    }
}

TEST_F(Par, ComplexAndDecimalLoopsUseThePoolFromTheThreshold) {
    par_max_threads = 4;
    for (int type : {ET_COMPLEX, ET_DEC128}) {
        sftest_set_fr(type == ET_DEC128 ? 1287 : 645);
        const int64_t n = 300;
        par_min_parallel = n;
        for (int64_t count : {n - 1, n}) {
            std::vector<TestItem> items;
            for (int64_t i = 0; i < count; i++)
                items.push_back(type == ET_COMPLEX ? ti_complex((double)i, 1) : ti_int(ET_DEC128, i));
            auto vec = [&] {
                Word *a = testheap_array(type, {(Word)count});
                memcpy(ws_array_data(a), items.data(), (size_t)count * 16);
                return a;
            };
            uint64_t before = par_jobs_shared;
            PFUNCTION() = TK_TIMES;
            Larg() = ws_word(vec());
            Rarg() = ws_word(vec());
            sf_dyadic();
            EXPECT_EQ(par_jobs_shared - before, count == n ? 1u : 0u) << "type " << type << " count " << count;
            Word *z = ws_ptr(Rslt());
            EXPECT_EQ(ws_elem_type(z), type);
            EXPECT_TRUE(ti_equal(type, testheap_item(z, count - 1),
                                 type == ET_COMPLEX ? ti_complex((double)((count - 1) * (count - 1) - 1), 2.0 * (double)(count - 1))
                                                    : ti_int(ET_DEC128, (count - 1) * (count - 1))));
            reg_release_all();
        }
    }
}

// int32 + and − from the threshold run on pool parts, singleton sides included; an overflow in
// one part (the first, a middle one or the last item) sends the whole to double, as on one
// thread.
TEST_F(Par, TableKernelsSplitOverThePartsAndWidenTogether) {
    par_max_threads = 4;
    const int64_t n = 1000;
    par_min_parallel = n;
    sftest_set_fr(645);
    struct Case {
        int token;
        bool left_one, right_one;
    } cases[] = {{TK_PLUS, false, false}, {TK_MINUS, true, false}, {TK_PLUS, false, true}};
    for (const Case &c : cases)
        for (int64_t at : {(int64_t)-1, (int64_t)0, n / 2, n - 1}) {
            auto vec = [&](bool one, int32_t base) {
                int64_t count = one ? 1 : n;
                Word *a = one ? testheap_array(ET_INT32, {}) : testheap_array(ET_INT32, {(Word)count});
                int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
                for (int64_t i = 0; i < count; i++) d[i] = base + (int32_t)i;
                if (at >= 0 && !one) d[at] = c.token == TK_PLUS ? INT32_MAX : INT32_MIN;
                return a;
            };
            uint64_t before = par_jobs_shared;
            PFUNCTION() = c.token;
            Larg() = ws_word(vec(c.left_one, 100000));
            Rarg() = ws_word(vec(c.right_one, 3));
            std::vector<double> want(n);
            const int32_t *l = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(Larg())));
            const int32_t *r = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(Rarg())));
            for (int64_t i = 0; i < n; i++) {
                double a = l[c.left_one ? 0 : i], b = r[c.right_one ? 0 : i];
                want[(size_t)i] = c.token == TK_PLUS ? a + b : a - b;
            }
            sf_dyadic();
            SCOPED_TRACE(testing::Message() << "token " << c.token << " at " << at);
            EXPECT_GE(par_jobs_shared - before, 1u);
            Word *z = ws_ptr(Rslt());
            EXPECT_EQ(ws_elem_type(z), at >= 0 ? ET_DOUBLE : ET_INT32);
            for (int64_t i = 0; i < n; i++) {
                double got = at >= 0 ? reinterpret_cast<double *>(ws_array_data(z))[i]
                                     : reinterpret_cast<int32_t *>(ws_array_data(z))[i];
                ASSERT_EQ(got, want[(size_t)i]) << "item " << i;
            }
            reg_release_all();
        }
}

// Event 4 ends and joins the workers; the next job builds the pool again and computes the same.
TEST_F(Par, LifeCycleEventFourRebuildsThePool) {
    par_max_threads = 4;
    par_min_parallel = 64;
    sftest_set_fr(645);
    auto product = [] {
        Word *a = testheap_array(ET_COMPLEX, {1000});
        for (int i = 0; i < 1000; i++) reinterpret_cast<double *>(ws_array_data(a))[2 * i] = i;
        PFUNCTION() = TK_TIMES;
        Larg() = ws_word(a);
        ws_add_ref(Larg());
        Rarg() = Larg();
        uint64_t before = par_jobs_shared;
        sf_dyadic();
        EXPECT_EQ(par_jobs_shared - before, 1u);
        double last = reinterpret_cast<double *>(ws_array_data(ws_ptr(Rslt())))[2 * 999];
        reg_release_all();
        return last;
    };
    EXPECT_EQ(product(), 999.0 * 999.0);
    EXPECT_GT(par_threads_created, 1);
    parallel_lifecycle(7);  // other events leave the pool alone
    EXPECT_GT(par_threads_created, 1);
    parallel_lifecycle(4);
    EXPECT_EQ(par_threads_created, 0);
    EXPECT_EQ(product(), 999.0 * 999.0);
    EXPECT_GT(par_threads_created, 1);
}

TEST_F(Par, AJobUsesAtMost64Threads) {
    par_max_threads = 1000;
    std::vector<int64_t> z(1 << 16);
    ParJob job = index_job(z);
    bodies_run = 0;
    par_run(&job);
    EXPECT_LE(par_threads_created, PAR_MAX_PARTS);
    EXPECT_EQ(bodies_run, PAR_MAX_PARTS);
    for (int64_t i = 0; i < job.count; i += 4099) ASSERT_EQ(z[i], i);
}

TEST_F(Par, SettingsFromTheEnvironment) {
    par_settings_read();  // the machine's own processor count
    struct Case {
        const char *threads, *min;
        int32_t want_threads;
        uint64_t want_min;
    } cases[] = {
        {"0", "0", 1, 1},
        {"3", "100", 3, 100},
        {nullptr, nullptr, par_processors, 32768},
        {"100000", "99999999999", 16 * par_processors, 2147483647},
    };
    for (const Case &c : cases) {
        if (c.threads) setenv("APL_MAX_THREADS", c.threads, 1);
        else unsetenv("APL_MAX_THREADS");
        if (c.min) setenv("APL_MIN_PARALLEL", c.min, 1);
        else unsetenv("APL_MIN_PARALLEL");
        par_settings_read();
        EXPECT_EQ(par_max_threads, c.want_threads) << (c.threads ? c.threads : "unset");
        EXPECT_EQ(par_min_parallel, c.want_min) << (c.min ? c.min : "unset");
    }
    unsetenv("APL_MAX_THREADS");
    unsetenv("APL_MIN_PARALLEL");
}

TEST_F(Par, IBeamServices) {
    // 1111: ⍬ gives the processor count; 4 the previous value; 0 a DOMAIN ERROR.
    par_max_threads = 6;
    Rarg() = ws_word(testheap_array(ET_INT8, {0}));
    par_set_threads();
    EXPECT_TRUE(ti_equal(ET_INT32, testheap_item(ws_ptr(Rslt()), 0), ti_int(ET_INT32, par_processors)));
    EXPECT_EQ(par_max_threads, 6);
    reg_release_all();
    Rarg() = ws_word(testheap_array(ET_INT8, {}, {ti_int(ET_INT8, 4)}));
    par_set_threads();
    EXPECT_EQ(ws_elem_type(ws_ptr(Rslt())), ET_INT32);
    EXPECT_TRUE(ti_equal(ET_INT32, testheap_item(ws_ptr(Rslt()), 0), ti_int(ET_INT32, 6)));
    EXPECT_EQ(par_max_threads, 4);
    reg_release_all();
    struct Case {
        void (*service)();
        int type;
        TestItem v;
        int line;
    } bad[] = {
        {par_set_threads, ET_INT8, ti_int(ET_INT8, 0), 395},
        {par_set_threads, ET_INT8, ti_int(ET_INT8, -3), 395},
        {par_set_min_size, ET_DOUBLE, ti_double(0.5), 413},
        {par_set_min_size, ET_INT8, ti_int(ET_INT8, 0), 413},
        {par_set_min_size, ET_DOUBLE, ti_double(0x1p64), 413},
    };
    for (const Case &c : bad) {
        Rarg() = ws_word(testheap_array(c.type, {}, {c.v}));
        AplErr e = apl_catch([&] { c.service(); });
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.number, EN_DOMAIN);
        EXPECT_EQ(e.source, "parallel");
        EXPECT_EQ(e.line, c.line);
        reg_release_all();
    }
    for (void (*service)() : {par_set_threads, par_set_min_size}) {
        Larg() = ws_word(testheap_array(ET_INT8, {}, {ti_int(ET_INT8, 1)}));
        Rarg() = ws_word(testheap_array(ET_INT8, {}, {ti_int(ET_INT8, 1)}));
        AplErr e = apl_catch([&] { service(); });
        EXPECT_EQ(e.number, EN_SYNTAX);
        EXPECT_EQ(e.detail, 24);
        reg_release_all();
    }
    // 1112: the previous threshold as a double.
    par_min_parallel = 500;
    Rarg() = ws_word(testheap_array(ET_INT16, {}, {ti_int(ET_INT16, 1000)}));
    par_set_min_size();
    EXPECT_EQ(ws_elem_type(ws_ptr(Rslt())), ET_DOUBLE);
    EXPECT_TRUE(ti_equal(ET_DOUBLE, testheap_item(ws_ptr(Rslt()), 0), ti_double(500)));
    EXPECT_EQ(par_min_parallel, 1000u);
}

}  // namespace

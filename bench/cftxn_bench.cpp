// 10⁴ ⎕FREPLACE of random components of a file of 10⁵ (B 1, J 1, C 1) inside a transaction,
// against the same replacements outside one (the cost of copy-on-write), and the end of the
// transaction after them (the old blocks and nodes freed). Files live in $TMPDIR (default
// /tmp).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unistd.h>

#include "bench_cfdir.h"
#include "bench_lines.h"
#include "files/component/cftie.h"
#include "files/component/cftxn.h"

namespace {

// The file of 10⁵ small components, made once per benchmark as the template t.qcf, and the
// 10⁴ random component numbers in R.
void make_template(const BenchDir &d) {
    std::vector<std::u16string> lines = {
        d.name() + u" (⎕FCREATE⍠('B' 1)) 1",
        u"{⍵ ⎕FAPPEND 1}¨⍳100000",
        u"⎕FUNTIE 1",
        u"⎕RL←42 ⋄ R←?10000⍴100000",
    };
    if (!harness_run(lines).errors.empty()) abort();
    bench_copy_file(d.dir + "/f.qcf", d.dir + "/t.qcf");
}

// Times the replacements (inside a transaction or not); with a transaction, the time of its
// end goes into the counter "end ms".
void replace(benchmark::State &state, int inside) {
    BenchDir d("quorva_cftxn");
    bench_big_session();
    make_template(d);
    double end_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench_copy_file(d.dir + "/t.qcf", d.dir + "/f.qcf");
        if (!harness_run({d.name() + u" ⎕FTIE 1", inside ? u"⊢3320⌶17" : u"⊢3320⌶0"}).errors.empty()) abort();
        state.ResumeTiming();
        if (!harness_run({u"{(⍵ ⍵) ⎕FREPLACE 1 ⍵}¨R"}).errors.empty()) state.SkipWithError("⎕FREPLACE failed");
        state.PauseTiming();
        if (inside) {
            // A write by an excluded tie ends the transaction.
            auto start = std::chrono::steady_clock::now();
            if (!harness_run({u"⊢1 (3323⌶) 1", u"⊢3321⌶1"}).errors.empty()) state.SkipWithError("the end failed");
            end_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        txn_id = 0;
        cf_untie_all();
        state.ResumeTiming();
    }
    if (inside) state.counters["end ms"] = end_ms / (double)state.iterations();
    bench_per_item(state, 10000);
    unlink((d.dir + "/t.qcf").c_str());
    harness_end();
}

void BM_TxnReplaceInside(benchmark::State &s) { replace(s, 1); }
void BM_TxnReplaceOutside(benchmark::State &s) { replace(s, 0); }

}  // namespace

BENCHMARK(BM_TxnReplaceInside)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TxnReplaceOutside)->Unit(benchmark::kMillisecond)->Iterations(1);

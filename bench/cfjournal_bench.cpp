// Journaled updates: 100,000 appends of a 10-item vector on files of levels 0 to 3 (with the
// flushes per append each level costs), the checksum over 100 MB against a plain loop summing
// the same words, and turning checksums on in a file of 1 MB components against cp of the same
// file. The appends are QUORVA_BENCH_APPENDS (default 100000), the converted file is
// QUORVA_BENCH_CONVERT_MB megabytes (default 1024). Files live in $TMPDIR (default /tmp).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_cfdir.h"
#include "bench_lines.h"
#include "files/component/cfjournal.h"
#include "files/component/cftie.h"

namespace {

int64_t env_count(const char *name, int64_t fallback) {
    const char *v = getenv(name);
    int64_t n = v ? atoll(v) : fallback;
    return n > 0 ? n : fallback;
}

std::u16string digits(int64_t n) {
    std::u16string r;
    for (char c : std::to_string(n)) r += (char16_t)c;
    return r;
}

void appends(benchmark::State &state, const char16_t *create) {
    BenchDir d("quorva_cfjournal");
    int64_t n = env_count("QUORVA_BENCH_APPENDS", 100000);
    bench_big_session();
    if (!harness_run({d.name() + u" " + create + u" 1"}).errors.empty()) state.SkipWithError("⎕FCREATE failed");
    std::u16string line = u"{⍵ ⎕FAPPEND 1}¨" + digits(n) + u"⍴⊂⍳10";
    uint64_t flushes = jnl_flushes;
    int64_t rounds = 0;
    for (auto _ : state) {
        if (!harness_run({line}).errors.empty()) state.SkipWithError("⎕FAPPEND failed");
        rounds++;
    }
    state.counters["flushes/op"] = (double)(jnl_flushes - flushes) / (double)(rounds * n);
    bench_per_item(state, n);
    cf_untie_all();
    harness_end();
}

void BM_AppendJ0(benchmark::State &s) { appends(s, u"(⎕FCREATE⍠(('J' 0)('C' 0)))"); }
void BM_AppendJ1(benchmark::State &s) { appends(s, u"(⎕FCREATE⍠'J' 1)"); }
void BM_AppendJ2(benchmark::State &s) { appends(s, u"(⎕FCREATE⍠'J' 2)"); }
void BM_AppendJ3(benchmark::State &s) { appends(s, u"(⎕FCREATE⍠'J' 3)"); }

// 100 MB of words, summed by the checksum and by a plain loop.
const size_t SUMMED = (size_t)100 << 20;
std::vector<uint8_t> &summed() {
    static std::vector<uint8_t> bytes;
    if (bytes.empty()) {
        bytes.resize(SUMMED);
        for (size_t i = 0; i < SUMMED; i++) bytes[i] = (uint8_t)(i * 131 + (i >> 9));
    }
    return bytes;
}

void BM_Checksum100MB(benchmark::State &state) {
    const std::vector<uint8_t> &b = summed();
    for (auto _ : state) benchmark::DoNotOptimize(jnl_checksum(b.data(), b.size(), 1));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)SUMMED);
}

void BM_PlainSum100MB(benchmark::State &state) {
    const std::vector<uint8_t> &b = summed();
    for (auto _ : state) {
        const uint32_t *w = reinterpret_cast<const uint32_t *>(b.data());
        uint64_t sum = 0;
        for (size_t i = 0; i < SUMMED / 4; i++) sum += w[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)SUMMED);
}

// A level 1 file without checksums of 1 MB components, made once as the template t.qcf.
void convert_template(const BenchDir &d) {
    int64_t mb = env_count("QUORVA_BENCH_CONVERT_MB", 1024);
    std::vector<std::u16string> lines = {
        d.name() + u" (⎕FCREATE⍠(('J' 1)('C' 0))) 1",
        u"{(131072⍴⍵+0.5) ⎕FAPPEND 1}¨⍳" + digits(mb),
        u"⎕FUNTIE 1",
    };
    if (!harness_run(lines).errors.empty()) abort();
    bench_copy_file(d.dir + "/f.qcf", d.dir + "/t.qcf");
}

void BM_ConvertChecksums(benchmark::State &state) {
    BenchDir d("quorva_cfjournal");
    bench_big_session();
    convert_template(d);
    for (auto _ : state) {
        state.PauseTiming();
        bench_copy_file(d.dir + "/t.qcf", d.dir + "/f.qcf");
        if (!harness_run({d.name() + u" ⎕FTIE 1"}).errors.empty()) abort();
        state.ResumeTiming();
        if (!harness_run({u"('C' 1) ⎕FPROPS 1"}).errors.empty()) state.SkipWithError("⎕FPROPS failed");
        state.PauseTiming();
        cf_untie_all();
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * env_count("QUORVA_BENCH_CONVERT_MB", 1024) << 20);
    unlink((d.dir + "/t.qcf").c_str());
    harness_end();
}

// cp of the same file: the floor of a pass that reads and writes every byte once.
void BM_ConvertCpBaseline(benchmark::State &state) {
    BenchDir d("quorva_cfjournal");
    bench_big_session();
    convert_template(d);
    std::string from = d.dir + "/t.qcf", to = d.dir + "/raw";
    for (auto _ : state)
        if (!bench_cp(from, to)) state.SkipWithError("cp failed");
    state.SetBytesProcessed((int64_t)state.iterations() * env_count("QUORVA_BENCH_CONVERT_MB", 1024) << 20);
    unlink(from.c_str());
    harness_end();
}

}  // namespace

BENCHMARK(BM_AppendJ0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendJ1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendJ2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendJ3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Checksum100MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSum100MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertChecksums)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConvertCpBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

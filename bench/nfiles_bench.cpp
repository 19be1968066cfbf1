// Native files and ⎕DR against the system calls and copies they stand on, in the same run.
// Each row moves 10^8 bytes.
//
//   Nread/83, Nread/645     ⎕NREAD t code ¯1 0 of a file of 10^8 bytes (int8, doubles)
//   Read                    pread of the same bytes into one buffer
//   Nappend/83, Nappend/645 0 ⎕NRESIZE t, then X ⎕NAPPEND t code of 10^8 bytes
//   Write                   ftruncate and pwrite of the same bytes
//   Reinterpret             323 ⎕DR of an unshared int8 vector of 10^8 items and 83 ⎕DR back:
//                           both relabel the block in place
//   Memcpy                  one copy of the same bytes
//
// Items processed are bytes. The reads run from the page cache: they show the cost the
// interpreter adds to the system call, one copy at most.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_lines.h"
#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "sysfns/quaddr.h"

namespace {

const int64_t NFILE_BYTES = 100000000;

// A folder in $TMPDIR for the run's files; it goes at exit.
struct NfilesDir {
    std::string dir;
    NfilesDir() {
        const char *tmp = getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorva_nfbench_XXXXXX";
        if (!mkdtemp(dir.data())) abort();
    }
    ~NfilesDir() {
        for (const char *f : {"/r83", "/r645", "/w83", "/w645", "/plain"}) unlink((dir + f).c_str());
        rmdir(dir.c_str());
    }
    std::u16string name(const char *f) const {
        std::u16string n;
        for (char c : dir + f) n += (char16_t)c;
        return n;
    }
};

NfilesDir &nfiles_dir() {
    static NfilesDir d;
    return d;
}

void nread(benchmark::State &state, const char *file, const char16_t *data, const char16_t *code) {
    const NfilesDir &d = nfiles_dir();
    unlink((d.dir + file).c_str());
    bench_run_value(state,
                    {u"⎕NUNTIE ⎕NNUMS", u"t←'" + d.name(file) + u"' ⎕NCREATE 0",
                     std::u16string(data) + u" ⎕NAPPEND t " + code},
                    u"⎕NREAD t " + std::u16string(code) + u" ¯1 0", NFILE_BYTES);
}

void nappend(benchmark::State &state, const char *file, const char16_t *data, const char16_t *code) {
    const NfilesDir &d = nfiles_dir();
    unlink((d.dir + file).c_str());
    bench_run_lines(state,
                    {u"⎕NUNTIE ⎕NNUMS", u"t←'" + d.name(file) + u"' ⎕NCREATE 0",
                     u"X←" + std::u16string(data)},
                    u"0 ⎕NRESIZE t ⋄ Z←X ⎕NAPPEND t " + std::u16string(code), NFILE_BYTES);
}

void BM_Nread83(benchmark::State &state) { nread(state, "/r83", u"(1E8⍴⍳100)", u"83"); }
void BM_Nread645(benchmark::State &state) { nread(state, "/r645", u"(1.25E7⍴1.5 2.5)", u"645"); }

// One file of 10^8 bytes read back with pread.
void BM_Read(benchmark::State &state) {
    std::string f = nfiles_dir().dir + "/plain";
    std::vector<char> buffer((size_t)NFILE_BYTES, 7);
    int fd = open(f.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || pwrite(fd, buffer.data(), (size_t)NFILE_BYTES, 0) != NFILE_BYTES) {
        state.SkipWithError("no file");
        return;
    }
    bench_pread_loop(state, fd, buffer.data(), NFILE_BYTES);
    close(fd);
}

void BM_Nappend83(benchmark::State &state) { nappend(state, "/w83", u"1E8⍴⍳100", u"83"); }
void BM_Nappend645(benchmark::State &state) { nappend(state, "/w645", u"1.25E7⍴1.5 2.5", u"645"); }

void BM_Write(benchmark::State &state) {
    std::string f = nfiles_dir().dir + "/plain";
    std::vector<char> buffer((size_t)NFILE_BYTES, 7);
    int fd = open(f.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        state.SkipWithError("no file");
        return;
    }
    for (auto _ : state) {
        if (ftruncate(fd, 0) != 0) break;
        int64_t done = 0;
        while (done < NFILE_BYTES) {
            ssize_t k = pwrite(fd, buffer.data() + done, (size_t)(NFILE_BYTES - done), done);
            if (k <= 0) break;
            done += k;
        }
    }
    close(fd);
    bench_per_item(state, NFILE_BYTES);
}

// 323 ⎕DR and 83 ⎕DR in turn on the registers: the vector is never shared, so neither copies.
void BM_Reinterpret(benchmark::State &state) {
    bench_big_session();
    Word *v = ws_alloc_array(ET_INT8, 1, NFILE_BYTES);
    int8_t *d = reinterpret_cast<int8_t *>(ws_array_data(v));
    for (int64_t i = 0; i < NFILE_BYTES; i++) d[i] = (int8_t)(i % 200 - 100);
    pi_reg_set(REG_RARG, ws_word(v));
    for (auto _ : state) {
        for (int code : {323, 83}) {
            pi_reg_set(REG_LARG, ws_word(pk_int_scalar(code)));
            quad_dr();
            pi_reg_move(REG_RSLT, REG_RARG);
        }
    }
    slot_release(&Rarg());
    bench_per_item(state, NFILE_BYTES);
    harness_end();
}

void BM_MemcpyBytes(benchmark::State &state) {
    std::vector<char> a((size_t)NFILE_BYTES, 7), b((size_t)NFILE_BYTES);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), (size_t)NFILE_BYTES);
        benchmark::DoNotOptimize(b.data());
    }
    bench_per_item(state, NFILE_BYTES);
}

BENCHMARK(BM_Nread83)->Name("Nread/83")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nread645)->Name("Nread/645")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Name("Read")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nappend83)->Name("Nappend/83")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nappend645)->Name("Nappend/645")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Name("Write")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reinterpret)->Name("Reinterpret")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyBytes)->Name("Memcpy")->Unit(benchmark::kMillisecond);

}  // namespace

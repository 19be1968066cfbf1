// Binding a large workspace, with its baseline in the same run:
//
//   BindStandalone200MB   bind_run of a workspace holding a 200 MB int32 array into a bound
//                         file over a small stand-in program (the save to the temporary
//                         folder, the streamed copy of its image, the table)
//   CopyFile200MB         cp of a file of the same size (copy_file_range, as the binder uses)
//
// The binder never holds the image in memory (the clean save stages the workspace once, as
// )SAVE's clean form does); both write about 200 MB and sync it. Measured on a shared machine:
// about 6.3 s against 1.0 s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_lines.h"
#include "ide/bind.h"
#include "memory/unicode.h"

namespace {

std::string bind_dir() {
    static std::string dir = bench_temp_dir("bind_bench");
    return dir;
}

void BindStandalone200MB(benchmark::State &state) {
    std::string stub = bind_dir() + "/stub", out = bind_dir() + "/app";
    int fd = open(stub.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (fd < 0 || write(fd, "stub", 4) != 4) state.SkipWithError("no stand-in program");
    if (fd >= 0) close(fd);
    bench_big_session();
    HarnessRun r = harness_run({u"big←(50×2*20)⍴100000 200000", u"⎕LX←'0'"});
    if (!r.errors.empty()) state.SkipWithError("a line raised an error");
    bind_template_path = stub.c_str();
    setenv("TMPDIR", bind_dir().c_str(), 1);
    BindOptions o;
    memset(&o, 0, sizeof o);
    o.file_type = BIND_STANDALONE_EXE;
    utf16_from_utf8(o.output_file, 260, out.data(), out.size());
    for (auto _ : state)
        if (bind_run(&o) != 1) state.SkipWithError("the build failed");
    bind_template_path = "/proc/self/exe";
    harness_end();
}
BENCHMARK(BindStandalone200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void CopyFile200MB(benchmark::State &state) {
    std::string from = bind_dir() + "/big", to = bind_dir() + "/big_copy";
    int fd = open(from.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string piece(1 << 20, 'x');
    for (int i = 0; fd >= 0 && i < 200; i++)
        if (write(fd, piece.data(), piece.size()) != (ssize_t)piece.size()) break;
    if (fd >= 0) close(fd);
    for (auto _ : state) {
        int in = open(from.c_str(), O_RDONLY), out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        struct stat st;
        fstat(in, &st);
        for (off_t left = st.st_size; left > 0;) {
            ssize_t k = copy_file_range(in, nullptr, out, nullptr, (size_t)left, 0);
            if (k <= 0) break;
            left -= k;
        }
        fsync(out);
        close(in);
        close(out);
    }
}
BENCHMARK(CopyFile200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

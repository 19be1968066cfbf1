// Workspace images, each with its baseline in the same run, over one workspace of about 256 MB
// (a vector of 2^25 doubles and a nested vector of 10^6 short integer vectors):
//
//   WsSave256MB        ws_save_file of the workspace to a new file (compaction, relocation
//                      to base 512 and back, the write, fsync and rename)
//   WriteFile256MB     write, fsync and rename of the same number of bytes from a buffer
//   WsLoad256MB        ws_read_image of that file in mode 0 (validation, relocation, the tail)
//   ReadFile256MB      read of the same file into a buffer
//   LoadOtherBase      ws_read_image from memory of the image saved at base 512
//   LoadOwnBase        the same of an image written at the heap's own start: no relocation walk
//   LoadUnchecked      LoadOtherBase without the validation walk and the image check
//                      (ws_load_unchecked): with LoadOtherBase, what checking costs a load
//   WsLoadUnchecked    WsLoad256MB the same way
//   CheckShare/0       loads from memory (as LoadOtherBase) taking turns with checking and
//                      without, eleven of each; counters: the median of each and the share of
//                      the checked load that checking takes (load minus unchecked load, as a
//                      percentage of the load: the median over the pairs of turns). Turns in
//                      one run keep the machine's other work out of the difference better
//                      than two separate benchmarks.
//   CheckShare/1       the same with loads from the saved file (as WsLoad256MB)
//   ValidateWalk       ws_validate_image over the compacted heap
//   CheckWalk          ws_check_guarded over the same heap (the load's check after the validation)
//   RelocateWalk       ws_relocate_single over the same heap (by 16 bytes and back: two walks
//                      per iteration, counted as items)
//
// Files go to a folder under /tmp made for the run and removed with them when it ends (the
// image files of one run take about 600 MB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_lines.h"
#include "memory/memarea.h"
#include "memory/walks/wscheck.h"
#include "wsimage/image.h"

namespace {

std::string wsimage_dir() {
    static BenchFileFolder folder("wsimage_bench", 0, "");
    return folder.dir;
}

std::u32string u32(const std::string &s) { return std::u32string(s.begin(), s.end()); }

// The big workspace in a fresh 2 GB session; answers 0 when the set-up failed.
bool big_workspace(benchmark::State &state) {
    bench_big_session();
    if (!harness_run({u"big←(2*25)⍴1.5", u"many←{⍵⍴⍵}¨1000000⍴⍳8"}).errors.empty()) {
        state.SkipWithError("the set-up raised an error");
        return false;
    }
    return true;
}

const std::string &saved_path() {
    static std::string p = wsimage_dir() + "/big.qws";
    return p;
}

void WsSave256MB(benchmark::State &state) {
    if (!big_workspace(state)) return;
    for (auto _ : state) {
        unlink(saved_path().c_str());
        if (ws_save_file(u32(saved_path()).c_str(), WSF_WORKSPACE, 0, 0) != 0) state.SkipWithError("save failed");
    }
    harness_end();
}
BENCHMARK(WsSave256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void WriteFile256MB(benchmark::State &state) {
    if (!big_workspace(state)) return;
    ws_save_file(u32(saved_path()).c_str(), WSF_WORKSPACE, 0, 0);
    harness_end();
    std::string bytes = bench_read_file(saved_path());
    std::string temp = wsimage_dir() + "/plain.tmp", target = wsimage_dir() + "/plain";
    for (auto _ : state) {
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (size_t at = 0; at < bytes.size();) {
            ssize_t k = write(fd, bytes.data() + at, bytes.size() - at);
            if (k <= 0) break;
            at += (size_t)k;
        }
        fsync(fd);
        close(fd);
        rename(temp.c_str(), target.c_str());
    }
}
BENCHMARK(WriteFile256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void load_file(benchmark::State &state, bool unchecked) {
    if (!big_workspace(state)) return;
    ws_save_file(u32(saved_path()).c_str(), WSF_WORKSPACE, 0, 0);
    ws_load_unchecked = unchecked;
    for (auto _ : state) {
        int fd = open(saved_path().c_str(), O_RDONLY);
        if (ws_read_image(fd, WS_MODE_REPLACE, file_read_progress, fd_close, 0) != 0)
            state.SkipWithError("load failed");
    }
    ws_load_unchecked = false;
    harness_end();
}
void WsLoad256MB(benchmark::State &state) { load_file(state, false); }
void WsLoadUnchecked(benchmark::State &state) { load_file(state, true); }
BENCHMARK(WsLoad256MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WsLoadUnchecked)->Unit(benchmark::kMillisecond)->Iterations(3);

void ReadFile256MB(benchmark::State &state) {
    std::string bytes = bench_read_file(saved_path());
    std::vector<char> buffer(bytes.size());
    for (auto _ : state) {
        int fd = open(saved_path().c_str(), O_RDONLY);
        for (size_t at = 0; at < buffer.size();) {
            ssize_t k = read(fd, buffer.data() + at, buffer.size() - at);
            if (k <= 0) break;
            at += (size_t)k;
        }
        close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(ReadFile256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The image of the workspace with its pointers at base, from memory.
std::string image_at(Word base) {
    std::string path = wsimage_dir() + "/at_base";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ws_compact(0, -1);
    ws_image_displacement = base - ws_word(ws_heap.start);
    ws_relocate_single();
    ws_sync_heap_state();
    ws_write_image(fd, 1, WSF_WORKSPACE, base, 0);
    ws_image_displacement = -ws_image_displacement;
    ws_relocate_single();
    ws_image_displacement = 0;
    ws_sync_heap_state();
    close(fd);
    return bench_read_file(path);
}

void load_from_memory(benchmark::State &state, bool own_base, bool unchecked = false) {
    if (!big_workspace(state)) return;
    std::string image = image_at(own_base ? ws_word(ws_heap.start) : WS_IMAGE_BASE);
    uint64_t walks = ws_relocation_walks;
    ws_load_unchecked = unchecked;
    for (auto _ : state) {
        mem_read_set(image.data(), image.size());
        if (ws_read_image(0, WS_MODE_REPLACE, mem_read, mem_close, 0) != 0) state.SkipWithError("load failed");
    }
    ws_load_unchecked = false;
    state.counters["relocation walks"] = (double)(ws_relocation_walks - walks);
    harness_end();
}
void LoadOtherBase(benchmark::State &state) { load_from_memory(state, false); }
void LoadOwnBase(benchmark::State &state) { load_from_memory(state, true); }
void LoadUnchecked(benchmark::State &state) { load_from_memory(state, false, true); }
BENCHMARK(LoadOtherBase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LoadOwnBase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LoadUnchecked)->Unit(benchmark::kMillisecond)->Iterations(3);

// One load of the image (from memory) or of the saved file, checked or not: its wall time in
// milliseconds, or a negative number when it failed.
double timed_load(const std::string &image, bool from_file, bool unchecked) {
    ws_load_unchecked = unchecked;
    auto t0 = std::chrono::steady_clock::now();
    int code;
    if (from_file) {
        int fd = open(saved_path().c_str(), O_RDONLY);
        code = ws_read_image(fd, WS_MODE_REPLACE, file_read_progress, fd_close, 0);
    } else {
        mem_read_set(image.data(), image.size());
        code = ws_read_image(0, WS_MODE_REPLACE, mem_read, mem_close, 0);
    }
    std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
    ws_load_unchecked = false;
    return code == 0 ? ms.count() : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void CheckShare(benchmark::State &state) {
    if (!big_workspace(state)) return;
    bool from_file = state.range(0) == 1;
    std::string image;
    if (from_file) ws_save_file(u32(saved_path()).c_str(), WSF_WORKSPACE, 0, 0);
    else image = image_at(WS_IMAGE_BASE);
    std::vector<double> checked, unchecked, shares;
    for (auto _ : state) {
        double a = timed_load(image, from_file, false), b = timed_load(image, from_file, true);
        if (a < 0 || b < 0) state.SkipWithError("load failed");
        checked.push_back(a);
        unchecked.push_back(b);
        shares.push_back(100 * (a - b) / a);
    }
    if (!checked.empty()) {
        state.counters["checked ms"] = median(checked);
        state.counters["unchecked ms"] = median(unchecked);
        state.counters["share %"] = median(shares);
    }
    harness_end();
}
BENCHMARK(CheckShare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(11);

void ValidateWalk(benchmark::State &state) {
    if (!big_workspace(state)) return;
    ws_compact(0, -1);
    Word words = ws_heap.lowest_free - ws_heap.start;
    for (auto _ : state)
        if (!ws_validate_image(ws_heap.start, words, ws_word(ws_heap.start), 0)) state.SkipWithError("not sound");
    harness_end();
}
BENCHMARK(ValidateWalk)->Unit(benchmark::kMillisecond);

// The workspace check a load runs after the validation, over the same heap: with ValidateWalk,
// the share of LoadOtherBase that checking takes.
void CheckWalk(benchmark::State &state) {
    if (!big_workspace(state)) return;
    ws_compact(0, -1);
    for (auto _ : state)
        if (ws_check_guarded() != 0) state.SkipWithError("not sound");
    harness_end();
}
BENCHMARK(CheckWalk)->Unit(benchmark::kMillisecond);

void RelocateWalk(benchmark::State &state) {
    if (!big_workspace(state)) return;
    ws_compact(0, -1);
    for (auto _ : state) {
        ws_image_displacement = 16;
        ws_relocate_single();
        ws_image_displacement = -16;
        ws_relocate_single();
    }
    ws_image_displacement = 0;
    state.SetItemsProcessed((int64_t)state.iterations() * 2);  // walks
    harness_end();
}
BENCHMARK(RelocateWalk)->Unit(benchmark::kMillisecond);

}  // namespace

// Loads of images written by other editions, each against the load of the native image of the
// same workspace in the same run (the images made by the test writers, read from memory):
//
//   NarrowLoad256MB     ws_read_image of the 32-bit image of a workspace of about 256 MB (a
//                       vector of 2^25 doubles and a nested vector of 10^6 short integer
//                       vectors): read into heap 7's area, widened, relocated, validated
//   NativeLoad256MB     the same workspace's native image
//   ClassicLoad1M       ws_read_image of the classic image of a workspace of 10^6 names, each
//                       holding a character vector: the load and the classic translation
//                       (names and characters through ⎕AVU, the tables re-sorted)
//   NativeLoad1M        the same workspace's native image
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "bench_lines.h"
#include "imagewriter.h"
#include "wsimage/image.h"

namespace {

// The current workspace's image as saved to a file (options: the save's, WS_SAVE_UNCHECKED for
// a heap the classic writer made).
std::string saved_image(int options = 0) {
    static std::string dir = [] {
        char t[] = "/tmp/otherimages_bench_XXXXXX";
        return std::string(mkdtemp(t));
    }();
    std::string path = dir + "/w.qws";
    unlink(path.c_str());
    std::u32string wide(path.begin(), path.end());
    if (ws_save_file(wide.c_str(), WSF_WORKSPACE, 0, options) != 0) return std::string();
    return bench_read_file(path);
}

void load_loop(benchmark::State &state, const std::string &image) {
    if (image.empty()) {
        state.SkipWithError("no image");
        return;
    }
    for (auto _ : state) {
        mem_read_set(image.data(), image.size());
        if (ws_read_image(0, WS_MODE_REPLACE, mem_read, mem_close, 0) != 0) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)image.size());
}

const std::vector<std::u16string> BigSetup = {u"big←(2*25)⍴1.5", u"many←{⍵⍴⍵}¨1000000⍴⍳8"};
// 10^6 names, each a character vector of its own, made by ⍎.
const std::vector<std::u16string> NamesSetup = {
    u"r←⍎¨('v',¨⍕¨⍳1000000),¨(⊂'←''text '),¨(⍕¨⍳1000000),¨''''", u"⎕EX 'r'"};

std::string big_image(bool narrow) {
    bench_big_session();
    harness_run(BigSetup);
    std::string image = saved_image();
    return narrow ? image_narrow(image) : image;
}

std::string names_image(bool classic) {
    bench_big_session();
    harness_run(NamesSetup);
    if (!classic) return saved_image();
    heap_classic();
    return image_classic(saved_image(WS_SAVE_UNCHECKED));
}

void NarrowLoad256MB(benchmark::State &state) {
    load_loop(state, big_image(true));
    harness_end();
}
void NativeLoad256MB(benchmark::State &state) {
    load_loop(state, big_image(false));
    harness_end();
}
void ClassicLoad1M(benchmark::State &state) {
    load_loop(state, names_image(true));
    harness_end();
}
void NativeLoad1M(benchmark::State &state) {
    load_loop(state, names_image(false));
    harness_end();
}
BENCHMARK(NarrowLoad256MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(NativeLoad256MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ClassicLoad1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(NativeLoad1M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The mutation sweeps of the readers of outside data other than the workspace readers (those
// are in ws/): compressed data (I-beam 219), ⎕JSON, ⎕XML, ⎕CSV, ⎕NGET, component files (⎕FCHK,
// ⎕FTIE, ⎕FREAD). Each starts from a small valid input the sweep makes,
// damages it round by round and reads it; the read may answer or fail with an APL error, and
// afterwards the workspace passes its check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "memory/walks/wscheck.h"
#include "mutate.h"
#include "reader_inputs.h"
#include "sweep_watchdog.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/image.h"

namespace {

struct ReadersSweep : ::testing::Test {
    std::string dir;
    void SetUp() override {
        harness_begin();
        dir = test_temp_dir("readers_sweep_");
    }
    void TearDown() override {
        harness_run({u"⎕FUNTIE ⎕FNUMS"});
        harness_end();
    }
    std::string at(const std::string &name) const { return dir + "/" + name; }
};

// A fixed budget of seeds for each reader, small enough for the sanitizer tree in CI.
int readers_sweep_rounds() {
    const char *e = getenv("QUORVA_SWEEP_ROUNDS");
    return e ? atoi(e) : 150;
}

SweepWatchdog &readers_sweep_watchdog() {
    static SweepWatchdog w;
    return w;
}

uint64_t readers_sweep_first() {
    const char *e = getenv("QUORVA_SWEEP_FIRST");
    return e ? strtoull(e, nullptr, 10) : 0;
}

// The round of seed begins: good damaged after its first keep bytes, under the watchdog.
std::string readers_sweep_damage(const std::string &good, uint64_t seed, size_t keep) {
    const char *sweep = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fuzz_trace(sweep, seed);
    readers_sweep_watchdog().begin(sweep, seed);
    FuzzRng r(seed);
    std::string b = good;
    fuzz_mutate(b, r, (int)seed, keep);
    fuzz_keep(b);
    return b;
}

// One reader: the damaged input is assigned to m, then the lines read it.
void readers_sweep_run(const std::string &good, bool chars, const std::vector<std::u16string> &reads) {
    int rounds = readers_sweep_rounds();
    uint64_t first = readers_sweep_first();
    for (uint64_t seed = first; seed < first + (uint64_t)rounds; seed++) {
        std::string b = readers_sweep_damage(good, seed, 0);
        std::vector<std::u16string> lines = {u"m←" + reader_vector(b, chars)};
        lines.insert(lines.end(), reads.begin(), reads.end());
        harness_run(lines);
        readers_sweep_watchdog().end();
        ASSERT_EQ(ws_check_guarded(), 0) << "seed " << seed;
    }
}

// A file reader: the damaged bytes are written to path, then the lines read it.
void readers_sweep_file(const std::string &good, const std::string &path, const std::vector<std::u16string> &reads,
                        size_t keep = 0) {
    int rounds = readers_sweep_rounds();
    uint64_t first = readers_sweep_first();
    for (uint64_t seed = first; seed < first + (uint64_t)rounds; seed++) {
        std::string b = readers_sweep_damage(good, seed, keep);
        write_file(path, b);
        harness_run(reads);
        readers_sweep_watchdog().end();
        ASSERT_EQ(ws_check_guarded(), 0) << "seed " << seed;
    }
}

}  // namespace

TEST_F(ReadersSweep, CompressedData) {
    std::string good = reader_compressed();
    readers_sweep_run(good, false, reader_compressed_lines());
}

TEST_F(ReadersSweep, Json) { readers_sweep_run(READER_JSON, true, reader_json_lines()); }

TEST_F(ReadersSweep, Xml) { readers_sweep_run(READER_XML, true, reader_xml_lines()); }

TEST_F(ReadersSweep, Csv) { readers_sweep_run(READER_CSV, true, reader_csv_lines()); }

TEST_F(ReadersSweep, TextFiles) {
    std::string path = at("t.txt");
    readers_sweep_file(READER_TEXT, path, reader_text_file_lines(path));
}

TEST_F(ReadersSweep, ComponentFilesWritten) {
    std::string path = at("cw.qcf");
    std::string good = reader_component_file(path, true);
    ASSERT_GT(good.size(), 100u);
    readers_sweep_file(good, path, reader_component_lines(path, true));
}

TEST_F(ReadersSweep, ComponentFiles) {
    std::string path = at("c.qcf");
    std::string good = reader_component_file(path, false);
    ASSERT_GT(good.size(), 100u);
    readers_sweep_file(good, path, reader_component_lines(path, false));
}

// libFuzzer targets of the readers of outside data, one program per reader (FUZZ_READER names
// it), built with clang's -fsanitize=fuzzer when QUORVA_FUZZ is on; never part of CI. Each input
// is read the way the reader sweeps read their damaged inputs (tests/fuzz/ws/, files/, partners/;
// the inputs and lines of reader_inputs.h and tcpframe_inputs.h), and the workspace is checked
// after every line: a crash, a sanitizer report, a hang or a workspace that fails its check is a
// finding (the check aborts).
// With QUORVA_FUZZ_SEEDS naming a folder, the program first writes there the small valid inputs
// of its reader that the sweeps start from (seed-0, seed-1…): the corpus to begin with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "memory/walks/wscheck.h"
#include "reader_inputs.h"
#include "tcpframe_inputs.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/image.h"

namespace {

enum Reader { R_WSLOAD, R_COPY, R_TRANSFER, R_COMPRESS, R_JSON, R_XML, R_CSV, R_NGET, R_COMPONENT, R_TCPFRAME };

std::string fuzz_dir;

std::string fuzz_at(const char *name) { return fuzz_dir + "/" + name; }

// The reader's seed inputs, made as the sweeps make them.
std::vector<std::string> fuzz_seeds() {
    switch (FUZZ_READER) {
    case R_WSLOAD:
    case R_COPY: return {reader_workspace(fuzz_at("seed.qws"))};
    case R_TRANSFER: return {reader_transfer(fuzz_at("seed.bin"))};
    case R_COMPRESS: return {reader_compressed()};
    case R_JSON: return {READER_JSON};
    case R_XML: return {READER_XML};
    case R_CSV: return {READER_CSV};
    case R_NGET: return {READER_TEXT};
    case R_TCPFRAME: return tcpframe_seeds();
    default:
        return {reader_component_file(fuzz_at("seed0.qcf"), false), reader_component_file(fuzz_at("seed1.qcf"), true)};
    }
}

void fuzz_check() {
    if (int code = ws_check_guarded()) {
        fprintf(stderr, "workspace check failed: system error %d\n", code);
        abort();
    }
}

// Each line run, then the workspace checked.
void fuzz_lines(const std::vector<std::u16string> &lines) {
    for (const std::u16string &line : lines) {
        harness_run({line});
        fuzz_check();
    }
}

// The bytes as m, then the lines reading it.
void fuzz_value(const std::string &b, bool chars, const std::vector<std::u16string> &reads) {
    std::vector<std::u16string> lines = {u"m←" + reader_vector(b, chars)};
    lines.insert(lines.end(), reads.begin(), reads.end());
    fuzz_lines(lines);
}

// A workspace image loaded; an image accepted is used as a user would, saved and loaded again.
void fuzz_load(const std::string &b) {
    int code = load_bytes(b);
    if (code != 0 && (code > -LOAD_CODE_FIRST || code < -LOAD_CODE_LAST)) {
        fprintf(stderr, "the load answered %d, no load code\n", code);
        abort();
    }
    fuzz_check();
    if (code) return;
    fuzz_lines(reader_workspace_use());
    std::string again = fuzz_at("again.qws");
    if (ws_save_file(ascii_u32(again).c_str(), WSF_WORKSPACE, 0, 0) == 0 && load_bytes(read_file(again)) != 0) {
        fprintf(stderr, "an image saved from a loaded one was refused\n");
        abort();
    }
    fuzz_check();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    harness_begin();
    if (FUZZ_READER == R_TCPFRAME) sockettest_begin();
    char t[] = "/tmp/quorva_fuzz_XXXXXX";
    if (!mkdtemp(t)) abort();
    fuzz_dir = t;
    if (const char *seeds = getenv("QUORVA_FUZZ_SEEDS")) {
        std::vector<std::string> s = fuzz_seeds();
        for (size_t i = 0; i < s.size(); i++) write_file(std::string(seeds) + "/seed-" + std::to_string(i), s[i]);
        harness_run({u")CLEAR"});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
    std::string b(reinterpret_cast<const char *>(d), n);
    switch (FUZZ_READER) {
    case R_WSLOAD: fuzz_load(b); break;
    case R_COPY:
        write_file(fuzz_at("w.qws"), b);
        fuzz_lines(reader_copy_lines(fuzz_at("w.qws")));
        break;
    case R_TRANSFER: fuzz_value(b, false, reader_transfer_lines()); break;
    case R_COMPRESS: fuzz_value(b, false, reader_compressed_lines()); break;
    case R_JSON: fuzz_value(b, true, reader_json_lines()); break;
    case R_XML: fuzz_value(b, true, reader_xml_lines()); break;
    case R_CSV: fuzz_value(b, true, reader_csv_lines()); break;
    case R_NGET:
        write_file(fuzz_at("t.txt"), b);
        fuzz_lines(reader_text_file_lines(fuzz_at("t.txt")));
        break;
    case R_TCPFRAME:
        // The bytes as a peer's frames to a listening TCPSocket, the workspace checked after
        // every line of the trip.
        tcpframe_trip(b, [](size_t) {
            fuzz_check();
            return true;
        });
        return 0;  // no )CLEAR: the socket layer and its window stay for the next input
    default:
        write_file(fuzz_at("c.qcf"), b);
        fuzz_lines(reader_component_lines(fuzz_at("c.qcf"), true));
        break;
    }
    harness_run({u")CLEAR"});
    return 0;
}

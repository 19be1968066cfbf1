// libFuzzer targets of the readers of outside data, one program per reader (FUZZ_READER names
// it), built with clang's -fsanitize=fuzzer when QUORVA_FUZZ is on; never part of CI. Each input
// is read the way the reader sweeps read their damaged files (tests/fuzz/*_sweep.cpp); a crash,
// a sanitizer report, a hang or a workspace that fails its check is a finding (the check aborts).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "harness.h"
#include "memory/walks/wscheck.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/image.h"

namespace {

enum Reader { R_WSLOAD, R_COPY, R_TRANSFER, R_COMPRESS, R_JSON, R_XML, R_CSV, R_NGET, R_COMPONENT };

std::string fuzz_dir;

std::u16string fuzz_u16(const std::string &s) {
    std::u16string r;
    for (char16_t c : utf16_text(s)) r += c;
    return r;
}

// The bytes as an APL vector: characters by code, or signed numbers (int8 data).
std::u16string fuzz_vector(const uint8_t *d, size_t n, bool chars) {
    std::string s = chars ? "(⎕UCS " : "(";
    if (n == 1) s += ",";
    for (size_t i = 0; i < n; i++) s += std::to_string(chars ? (int)d[i] : (int)(int8_t)d[i]) + " ";
    if (!n) s += "⍬";
    return fuzz_u16(s + ")");
}

void fuzz_file(const std::string &name, const uint8_t *d, size_t n) {
    write_file(fuzz_dir + "/" + name, std::string(reinterpret_cast<const char *>(d), n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
    static bool begun = false;
    if (!begun) {
        harness_begin();
        char t[] = "/tmp/quorva_fuzz_XXXXXX";
        fuzz_dir = mkdtemp(t);
        begun = true;
    }
    std::u16string dir = fuzz_u16(fuzz_dir);
    switch (FUZZ_READER) {
    case R_WSLOAD:
        if (load_bytes(std::string(reinterpret_cast<const char *>(d), n)) == 0)
            harness_run({u"⎕NL 2 3 4 9", u")RESET"});
        break;
    case R_COPY:
        fuzz_file("w.qws", d, n);
        harness_run({u"⎕CY '" + dir + u"/w.qws'"});
        break;
    case R_TRANSFER: harness_run({u"v←0(220⌶)" + fuzz_vector(d, n, false)}); break;
    case R_COMPRESS: harness_run({u"v←0(219⌶)" + fuzz_vector(d, n, false), u"w←¯1(219⌶)" + fuzz_vector(d, n, false)}); break;
    case R_JSON: harness_run({u"v←⎕JSON " + fuzz_vector(d, n, true)}); break;
    case R_XML: harness_run({u"v←⎕XML " + fuzz_vector(d, n, true)}); break;
    case R_CSV: harness_run({u"v←⎕CSV " + fuzz_vector(d, n, true) + u" 'S' 4"}); break;
    case R_NGET:
        fuzz_file("t.txt", d, n);
        harness_run({u"v←⎕NGET '" + dir + u"/t.txt' 1"});
        break;
    default:
        fuzz_file("c.qcf", d, n);
        harness_run({u"z←'FORCE' ⎕FCHK '" + dir + u"/c.qcf'", u"'" + dir + u"/c.qcf' ⎕FTIE 1", u"v←⎕FREAD 1 1",
                     u"⎕FUNTIE ⎕FNUMS"});
        break;
    }
    if (int code = ws_check_guarded()) {
        fprintf(stderr, "workspace check failed: system error %d\n", code);
        abort();
    }
    harness_run({u")CLEAR"});
    return 0;
}

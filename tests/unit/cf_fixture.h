// What the component-file tests share: a folder of their own, file names in it, and lines run
// in the test session.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "crash_harness.h"
#include "files/component/cfconvert.h"
#include "harness.h"
#include "testfiles.h"
#include "testheap.h"

class CfFilesTest : public ::testing::Test {
public:
    std::string dir;
    // The set-up and tear-down of the tests that crash children at chosen points: a session and
    // a folder of their own; then every file untied and the hooks disarmed.
    void crash_begin(const char *folder) {
        harness_begin();
        dir = test_temp_dir(folder);
    }
    void crash_end() {
        cf_untie_all();
        cf_test_hook = nullptr;
        crash::kill_at = 0;
        crash::kill_point = 0;
        harness_end();
    }
    // A file name as an APL string, and the file's path with its extension.
    std::string quoted(const std::string &name) { return "'" + dir + "/" + name + "'"; }
    std::string file(const std::string &name) { return dir + "/" + name + ".qcf"; }
    HarnessRun run(const std::vector<std::string> &lines) {
        std::vector<std::u16string> l;
        for (const std::string &s : lines) l.push_back(utf16_text(s));
        return harness_run(l);
    }
    // The components of the file tied as 1 whose blocks pass the block check.
    int checked_blocks() {
        TieSlot *s = tie_lookup(1);
        cf_current = s;
        int good = 0;
        for (uint32_t n = hdr_u32(&s->hdr, HO_FIRST); n < hdr_u32(&s->hdr, HO_NEXT); n++) {
            uint64_t size;
            int lost;
            good += cks_verify_block(cf_index_leaf(cf_position(n)), n, nullptr, &size, &lost);
        }
        cf_current = nullptr;
        return good;
    }
    // A file made by create (⎕FCREATE with its options, as APL text) on tie 1, holding
    // components 1 to n, component k being k,k⍴k; untied again.
    void make_numbered(const std::string &name, const std::string &create, int n) {
        HarnessRun r = run({quoted(name) + " " + create + " 1", "{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳" + std::to_string(n),
                            "⎕FUNTIE 1"});
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].number;
    }
    // Runs lines, then reads components first to next-1 of tie 1: "" when each holds k,k⍴k or
    // the other value alts names for it (APL text), else what failed.
    std::string numbered_hold(std::vector<std::string> lines, uint32_t first, uint32_t next,
                              const std::map<int, std::string> &alts) {
        std::string expected;
        for (uint32_t k = first; k < next; k++) {
            std::string ks = std::to_string(k);
            std::string test = "((" + ks + "," + ks + "⍴" + ks + ")≡c)";
            auto alt = alts.find((int)k);
            if (alt != alts.end()) test += "∨(" + alt->second + ")≡c";
            lines.push_back("c←⎕FREAD 1 " + ks);
            lines.push_back(test);
            expected += "1\n";
        }
        HarnessRun r = run(lines);
        if (!r.errors.empty()) {
            const HarnessError &e = r.errors[0];
            return "line " + std::to_string(e.input) + ": error " + std::to_string(e.number);
        }
        return r.output == expected ? "" : "a component is wrong: " + r.output;
    }
    // What lies right after the header of the file tied as 1: 'c' a component, 'n' an index
    // node, 'f' free space, 'm' the access matrix.
    char after_header() {
        TieSlot *s = tie_lookup(1);
        cf_current = s;
        uint64_t h = hdr_u64(&s->hdr, HO_HEADER_LEN);
        char what = 'f';
        if (hdr_u64(&s->hdr, HO_ACM_BLOCK) == h) what = 'm';
        if (hdr_u64(&s->hdr, HO_INDEX_ROOT) == h) what = 'n';
        int depth = s->hdr.bytes[HO_DEPTH];
        for (uint32_t n = hdr_u32(&s->hdr, HO_FIRST); n < hdr_u32(&s->hdr, HO_NEXT); n++) {
            uint64_t p = cf_position(n);
            for (int level = 1; level <= depth; level++)
                if (cf_index_get(p >> (4 * (depth - level)), level) == h) what = level == depth ? 'c' : 'n';
        }
        cf_current = nullptr;
        return what;
    }
    // Every moment a crash can hit body: for each hook call k, path is set back to original,
    // a child running body is killed at call k, and check(k) looks at what it left.
    void every_crash_moment(const std::string &path, const std::string &original, const std::function<void()> &body,
                            const std::function<void(int)> &check) {
        write_file(path, original);
        int points = crash::crash_points(body);
        ASSERT_GT(points, 10);
        for (int k = 1; k <= points; k++) {
            write_file(path, original);
            int status = crash::crash_at(k, body);
            ASSERT_TRUE(WIFSIGNALED(status)) << "moment " << k;
            check(k);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    // What 'FORCE' ⎕FCHK answers for the file, as the session shows it ("\n" for a sound
    // file), or the error.
    std::string fchk(const std::string &name) {
        HarnessRun r = run({"'FORCE' ⎕FCHK " + quoted(name)});
        if (!r.errors.empty()) return "error " + std::to_string(r.errors[0].number);
        return r.output;
    }
    // Files of the folder other than the component files themselves.
    std::vector<std::string> strays() {
        std::vector<std::string> out;
        DIR *d = opendir(dir.c_str());
        while (dirent *e = d ? readdir(d) : nullptr) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && (n.size() < 4 || n.substr(n.size() - 4) != ".qcf")) out.push_back(n);
        }
        if (d) closedir(d);
        return out;
    }
    // Ties the file as tie 1 and runs body inside a write operation on it; the error, if any.
    AplErr in_operation(const std::string &name, const std::function<void()> &body) {
        EXPECT_TRUE(run({quoted(name) + " ⎕FTIE 1"}).errors.empty());
        TieSlot *s = tie_lookup(1);
        AplErr e = apl_catch([&] {
            cf_current = s;
            cf_op_begin(2);
            body();
            cf_current = s;
            cf_op_end(1);
        });
        cf_current = nullptr;
        return e;
    }
    // Runs lines with the n-th write of the component files failing for want of space.
    HarnessRun run_failing_write(int n, const std::vector<std::string> &lines) {
        static int fail_at, writes;
        fail_at = n;
        writes = 0;
        crash::inject = [](int point, int) { return point == CF_HOOK_BEFORE_WRITE && ++writes == fail_at ? ENOSPC : 0; };
        cf_test_hook = crash::hook;
        HarnessRun r = run(lines);
        cf_test_hook = nullptr;
        crash::inject = nullptr;
        return r;
    }
    // The first error of the line, or none.
    HarnessError error_of(const std::string &line) {
        HarnessRun r = run({line});
        return r.errors.empty() ? HarnessError{} : r.errors[0];
    }
};

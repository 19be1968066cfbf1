// A fresh folder in $TMPDIR (default /tmp) for one component-file benchmark, removed with its
// files (the component file f and a raw file) at the end; every tie goes first.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/component/cftie.h"

struct BenchDir {
    std::string dir;
    explicit BenchDir(const char *prefix) {
        const char *tmp = getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "_XXXXXX";
        if (!mkdtemp(dir.data())) abort();
    }
    std::u16string name() const {
        std::u16string n = u"'";
        for (char c : dir + "/f") n += (char16_t)c;
        return n + u"'";
    }
    ~BenchDir() {
        cf_untie_all();
        unlink((dir + "/f.qcf").c_str());
        unlink((dir + "/raw").c_str());
        rmdir(dir.c_str());
    }
};

// A byte-for-byte copy of from to to.
inline void bench_copy_file(const std::string &from, const std::string &to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(to.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    struct stat st;
    if (in < 0 || out < 0 || fstat(in, &st) != 0) abort();
    for (off_t at = 0; at < st.st_size;)
        if (sendfile(out, in, &at, (size_t)(st.st_size - at)) <= 0) abort();
    close(in);
    close(out);
}

// cp from to: the baseline of the benchmarks that copy a whole file. False when it failed.
inline bool bench_cp(const std::string &from, const std::string &to) {
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/cp", "cp", from.c_str(), to.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

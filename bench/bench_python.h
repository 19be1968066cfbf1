// Shared by the benchmarks whose baseline is the same program in Debian's python3, run in the
// same benchmark run: the program times its own work and prints one number a line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_lines.h"

inline const char BENCH_PYTHON[] = "/usr/bin/python3";

// Runs the program (its text written to a file under /tmp) with the arguments; answers the
// numbers it printed, one a line (empty when it could not run or printed none).
inline std::vector<double> bench_python_run(const std::string &program, const std::string &args = "") {
    std::string path = "/tmp/quorva_bench_python_XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) return {};
    bool written = write(fd, program.data(), program.size()) == (ssize_t)program.size();
    close(fd);
    std::vector<double> out;
    if (written) {
        std::string command = std::string(BENCH_PYTHON) + " " + path + " " + args;
        if (FILE *f = popen(command.c_str(), "r")) {
            char line[256];
            while (fgets(line, sizeof line, f)) out.push_back(strtod(line, nullptr));
            if (pclose(f) != 0) out.clear();
        }
    }
    unlink(path.c_str());
    return out;
}

// The watchdog of an in-process sweep: a round that has not ended within the time allowed ends
// the program, naming the sweep and the seed of the round that hangs (a reader that loops, or
// waits on something that never comes). The watchdog's thread only waits; a sweep that ends
// its rounds in time never meets its clock. QUORVA_SWEEP_WATCHDOG in the environment sets the
// seconds allowed for one round.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

struct SweepWatchdog {
    std::mutex lock;
    std::condition_variable changed;
    std::string sweep;
    uint64_t seed = 0, round = 0;
    bool running = false, stop = false;
    std::thread thread;

    SweepWatchdog() {
        const char *e = getenv("QUORVA_SWEEP_WATCHDOG");
        int seconds = e ? atoi(e) : 60;
        thread = std::thread([this, seconds] { watch(seconds); });
    }
    ~SweepWatchdog() {
        {
            std::lock_guard<std::mutex> g(lock);
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }
    // A round of sweep with seed begins; the round before it has ended.
    void begin(const std::string &name, uint64_t s) {
        {
            std::lock_guard<std::mutex> g(lock);
            sweep = name;
            seed = s;
            round++;
            running = true;
        }
        changed.notify_all();
    }
    void end() {
        {
            std::lock_guard<std::mutex> g(lock);
            running = false;
            round++;
        }
        changed.notify_all();
    }

  private:
    void watch(int seconds) {
        std::unique_lock<std::mutex> g(lock);
        while (!stop) {
            if (!running) {
                changed.wait(g);
                continue;
            }
            uint64_t seen = round;
            if (!changed.wait_for(g, std::chrono::seconds(seconds), [&] { return stop || round != seen; })) {
                fprintf(stderr, "%s seed %llu: the round did not end within %d s\n", sweep.c_str(),
                        (unsigned long long)seed, seconds);
                fflush(stderr);
                _exit(3);
            }
        }
    }
};

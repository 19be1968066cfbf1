// The wake hub: one mutex, one condition variable and a generation counter; the wake objects
// are counts in a table under the same mutex. Waits are timed on the monotonic clock, so a
// change of the wall clock neither ends nor extends one.
#include "host/system/sync.h"

#include "host/window/msgloop.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

std::mutex hub_lock;
// Never destroyed: the program may exit while another thread waits on it, and destroying a
// condition variable with a waiter blocks the exiting thread for ever.
std::condition_variable &hub_cond = *new std::condition_variable;
uint64_t generation;
// Slot i is the object of handle i + 1: its count, or -1 while the slot is free.
std::vector<int64_t> counts;

int64_t *slot_of(int64_t handle) {
    if (handle < 1 || (uint64_t)handle > counts.size()) return nullptr;
    int64_t *c = &counts[(size_t)handle - 1];
    return *c < 0 ? nullptr : c;
}

}  // namespace

int64_t hub_sem_create() {
    std::lock_guard<std::mutex> g(hub_lock);
    for (size_t i = 0; i < counts.size(); i++)
        if (counts[i] < 0) {
            counts[i] = 0;
            return (int64_t)i + 1;
        }
    counts.push_back(0);
    return (int64_t)counts.size();
}

void hub_sem_close(int64_t handle) {
    std::lock_guard<std::mutex> g(hub_lock);
    if (int64_t *c = slot_of(handle)) *c = -1;
}

int64_t hub_sem_release(int64_t handle) {
    int64_t before;
    {
        std::lock_guard<std::mutex> g(hub_lock);
        int64_t *c = slot_of(handle);
        if (!c) return -1;
        before = (*c)++;
        generation++;
    }
    hub_cond.notify_all();
    qw_wake_all();
    return before;
}

bool hub_sem_take(int64_t handle) {
    std::lock_guard<std::mutex> g(hub_lock);
    int64_t *c = slot_of(handle);
    if (!c || *c == 0) return false;
    (*c)--;
    return true;
}

bool hub_sem_wait(int64_t handle, uint64_t max_ms) {
    std::unique_lock<std::mutex> g(hub_lock);
    bool got = hub_cond.wait_for(g, std::chrono::milliseconds(max_ms), [handle] {
        int64_t *c = slot_of(handle);
        return !c || *c > 0;
    });
    int64_t *c = slot_of(handle);
    if (!got || !c || *c == 0) return false;
    (*c)--;
    return true;
}

int hub_sem_post(const int64_t *handle) {
    if (handle && hub_sem_release(*handle) >= 0) return 0;
    errno = EINVAL;
    return -1;
}

uint64_t hub_generation() {
    std::lock_guard<std::mutex> g(hub_lock);
    return generation;
}

void hub_signal() {
    {
        std::lock_guard<std::mutex> g(hub_lock);
        generation++;
    }
    hub_cond.notify_all();
    qw_wake_all();
}

void hub_wait(uint64_t seen, uint64_t max_ms) {
    std::unique_lock<std::mutex> g(hub_lock);
    hub_cond.wait_for(g, std::chrono::milliseconds(max_ms), [seen] { return generation != seen; });
}

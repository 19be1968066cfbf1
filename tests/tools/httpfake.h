// The test renderer library's own state (httpfake.cpp), which the unit tests read and set
// through its export httpfake_control.
#pragma once

#include <cstdint>
#include <string>

// The host services as the library sees them (the program's record at byte 96 of a page record).
struct HttpFakeHost {
    uint32_t size;
    int32_t (*post)(uint64_t, uint32_t, uint64_t, int64_t);
    int64_t (*send)(uint64_t, uint32_t, uint64_t, int64_t);
    int32_t (*sem_post)(const int64_t *);
    int32_t (*sem_wait)(int64_t, uint32_t);
    uint64_t (*make_window)(uint64_t, int32_t, int32_t, int32_t, int32_t);
    void (*destroy_window)(uint64_t);
};

struct HttpFakeControl {
    uint32_t major = 16, minor = 0, build = 31653;
    int32_t version_fails = 0;
    int32_t terminate_hangs = 0;  // http_terminate never returns
    int32_t destroy_later = 0;    // destroy_window leaves the window until httpfake_destroy_now
    int64_t allocs = 0, frees = 0;
    uint64_t later_window = 0;
    const HttpFakeHost *host = nullptr;
    uint64_t callback = 0;
    int64_t semaphore = 0;
    int32_t index = 0;
    std::string log;
    uint8_t settings[112] = {};  // the last PrintToPdf settings
};

// The test renderer library: http.so as the program loads it, honouring the entry-point table
// and the records, with nothing rendered. It records every call in its log and can be told (by
// httpfake_control, or QUORVA_HTTPFAKE_VERSION for a program run) its version, whether
// http_terminate returns and whether destroy_window takes its window away at once.
//
// A URL beginning "apl:" makes it offer the page's requests to the program from a thread of its
// own: the first asks for the rest of the URL; the second carries what came back for the first
// ("reply FLAG CODE TYPE HEADERS COUNT ITEM9"); when both are done it closes the page's window.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "httpfake.h"

#define HF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

HttpFakeControl control;
pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;

void note(const std::string &line) {
    pthread_mutex_lock(&log_lock);
    control.log += line;
    control.log += '\n';
    pthread_mutex_unlock(&log_lock);
}
std::string text(const char *s) { return s ? std::string("'") + s + "'" : std::string("null"); }
template <class T> T get(const void *p, int at) {
    T v;
    memcpy(&v, static_cast<const uint8_t *>(p) + at, sizeof v);
    return v;
}
template <class T> void put(void *p, int at, T v) { memcpy(static_cast<uint8_t *>(p) + at, &v, sizeof v); }

// Blocks handed out and not yet freed, so that a test can tell whether the program freed one.
std::set<void *> live;
pthread_mutex_t live_lock = PTHREAD_MUTEX_INITIALIZER;

void *fake_alloc(uint64_t n) {
    control.allocs++;
    void *p = calloc(1, n ? n : 1);
    pthread_mutex_lock(&live_lock);
    live.insert(p);
    pthread_mutex_unlock(&live_lock);
    return p;
}
void fake_free(void *p) {
    if (!p) return;
    control.frees++;
    pthread_mutex_lock(&live_lock);
    live.erase(p);
    pthread_mutex_unlock(&live_lock);
    free(p);
}
char *dup(const std::string &s) {
    char *b = static_cast<char *>(fake_alloc(s.size() + 1));
    memcpy(b, s.c_str(), s.size() + 1);
    return b;
}

// The page records the program hands over stay with the library until their window goes: the
// record and the copy of its HTML are freed then.
struct KeptPage {
    uint64_t window;
    void *page;
};
std::vector<KeptPage> pages;

void destroy_now(uint64_t w) {
    control.host->destroy_window(w);
    for (size_t i = 0; i < pages.size(); i++)
        if (pages[i].window == w) {
            fake_free(get<char *>(pages[i].page, 64));
            fake_free(pages[i].page);
            pages.erase(pages.begin() + (long)i);
            break;
        }
}

// ---- Requests offered from the page ----

const uint32_t HRM_REQUEST = 1126, HRM_FINISH = 1127, HRM_CLAIM = 1128, HRM_WINDOW_CLOSED = 1129;

struct Offer {
    uint64_t window;
    std::string url;
};

// Offers one request; what came back for it ("passed" when the program did not take it).
std::string offer(uint64_t window, const std::string &what) {
    uint8_t *req = static_cast<uint8_t *>(fake_alloc(88));
    uint8_t *reply = static_cast<uint8_t *>(fake_alloc(40));
    char **strings = static_cast<char **>(fake_alloc(3 * sizeof(char *)));
    strings[0] = dup("GET"), strings[1] = dup("page"), strings[2] = dup("Accept: */*");
    put<char *>(req, 0, dup(what));
    put<char **>(req, 16, strings);
    put<uint8_t *>(req, 24, reply);
    put<uint64_t>(req, 32, window);
    put<int64_t>(req, 48, control.semaphore);
    put<int32_t>(req, 56, control.index);
    const HttpFakeHost *h = control.host;
    std::string answer = "passed";
    if (h->send(control.callback, HRM_CLAIM, 0, (int64_t)(uintptr_t)req) == 0) {
        h->post(control.callback, HRM_REQUEST, 0, (int64_t)(uintptr_t)req);
        h->sem_wait(control.semaphore, 20000);
        uint32_t flags = get<uint32_t>(req, 80);
        if (flags & 0x04) {
            answer = "abandoned";
        } else {
            char line[512];
            auto s = [&](int at) { const char *p = get<const char *>(reply, at); return p ? p : "-"; };
            snprintf(line, sizeof line, "reply %d %d %s %s %d %s", get<int32_t>(req, 8), get<int32_t>(reply, 0), s(8),
                     s(16), get<int32_t>(reply, 4), s(32));
            answer = line;
        }
        for (int at : {8, 16, 24, 32}) fake_free(get<char *>(reply, at));
        // The program frees the request at this second finish.
        h->post(control.callback, HRM_FINISH, 1, (int64_t)(uintptr_t)req);
    }
    return answer;
}

void *offer_thread(void *arg) {
    Offer *o = static_cast<Offer *>(arg);
    std::string first = offer(o->window, o->url.substr(4));
    offer(o->window, first);
    uint8_t *closed = static_cast<uint8_t *>(fake_alloc(64));
    put<int32_t>(closed, 56, control.index);
    control.host->post(control.callback, HRM_WINDOW_CLOSED, 0, (int64_t)(uintptr_t)closed);
    delete o;
    return nullptr;
}

}  // namespace

HF_EXPORT HttpFakeControl *httpfake_control() { return &control; }
HF_EXPORT int32_t httpfake_live(void *p) {
    pthread_mutex_lock(&live_lock);
    int32_t found = live.count(p) ? 1 : 0;
    pthread_mutex_unlock(&live_lock);
    return found;
}
HF_EXPORT void httpfake_destroy_now() {
    if (control.later_window && control.host) destroy_now(control.later_window);
    control.later_window = 0;
}

HF_EXPORT int32_t get_version(uint32_t *major, uint32_t *minor, uint32_t *build) {
    // Asked once a load: the library may stay mapped between loads, so each starts afresh.
    control = HttpFakeControl{};
    if (const char *v = getenv("QUORVA_HTTPFAKE_VERSION"))
        if (sscanf(v, "%u.%u.%u", &control.major, &control.minor, &control.build) != 3) control.version_fails = 1;
    note("get_version");
    if (control.version_fails) return 0;
    *major = control.major, *minor = control.minor, *build = control.build;
    return 1;
}
HF_EXPORT void *http_alloc(uint64_t n) { return fake_alloc(n); }
HF_EXPORT void http_free(void *p) { fake_free(p); }
HF_EXPORT int32_t start_sub_process(void *a, void *b) {
    note(std::string("start_sub_process ") + (a ? "a" : "null") + " " + (b ? "b" : "null"));
    return 0;
}
HF_EXPORT void start_process(void *, void *scratch, void *out) {
    note(std::string("start_process ") + (scratch ? "scratch" : "null") + " " + (out ? "out" : "null"));
}
HF_EXPORT uint64_t connect_to_page(void *a, void *b, void *c, void *window_record, void *page) {
    control.host = get<const HttpFakeHost *>(page, 96);
    control.callback = get<uint64_t>(page, 32);
    control.semaphore = get<int64_t>(page, 16);
    control.index = get<int32_t>(page, 0);
    uint64_t container = get<uint64_t>(window_record, 0);
    char line[256];
    snprintf(line, sizeof line, "connect_to_page %s index=%d container=%s style=%08x one=%d html=%s length=%llu",
             a || b || c ? "args" : "null", control.index, container ? "yes" : "no", get<uint32_t>(window_record, 8),
             get<int32_t>(page, 24), text(get<const char *>(page, 64)).c_str(),
             (unsigned long long)get<uint64_t>(page, 80));
    note(line);
    uint64_t w = control.host && control.host->size >= sizeof(HttpFakeHost) ? control.host->make_window(container, 0, 0, 10, 10) : 0;
    if (w) pages.push_back({w, page});
    return w;
}
HF_EXPORT void show_window(uint64_t w) { note(w ? "show_window" : "show_window 0"); }
HF_EXPORT void resize_window(uint64_t w, int32_t x, int32_t y, int32_t width, int32_t height) {
    char line[128];
    snprintf(line, sizeof line, "resize_window%s %d %d %d %d", w ? "" : " 0", x, y, width, height);
    note(line);
}
HF_EXPORT void reload_window(uint64_t w) { note(w ? "reload_window" : "reload_window 0"); }
HF_EXPORT void window_seturl(uint64_t w, char *url) {
    std::string u = url ? url : "";
    note("window_seturl " + (url ? std::to_string(u.size()) + " " + u.substr(0, 40) : std::string("null")));
    fake_free(url);
    if (u.rfind("apl:", 0) == 0 && control.host) {
        pthread_t t;
        if (pthread_create(&t, nullptr, offer_thread, new Offer{w, u}) == 0) pthread_detach(t);
    }
}
HF_EXPORT void window_sethtml(uint64_t, char *html) {
    note("window_sethtml " + text(html));
    fake_free(html);
}
HF_EXPORT void destroy_window(uint64_t w) {
    note("destroy_window");
    if (control.destroy_later) control.later_window = w;
    else if (control.host && w) destroy_now(w);
}
HF_EXPORT int32_t PrintToPdf(uint64_t, char *file, void *settings) {
    memcpy(control.settings, settings, sizeof control.settings);
    note("PrintToPdf " + text(file));
    return 7;
}
HF_EXPORT void http_terminate(int32_t *done) {
    note("http_terminate");
    while (control.terminate_hangs) usleep(1000);
    if (done) *done = 1;
}
HF_EXPORT void hide_window(uint64_t) { note("hide_window"); }
HF_EXPORT int32_t get_info() { return 0; }

// The HTML renderer library (see htmllib.h).
#include "gui/html/htmllib.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "app.h"
#include "config.h"
#include "gui/html/htmlrender.h"
#include "host/system/native.h"
#include "host/system/sync.h"
#include "host/window/classes.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "session/pump.h"
#include "session/winhelp.h"
#include "status.h"
#include "syserr.h"
#include "unicode/utf.h"

HtmlLibrary html_lib{};
std::string html_library_file;

namespace {

const uint32_t HTML_MAJOR = 16, HTML_MINOR = 0, HTML_BUILD = 31653;
const char HTML_LIBRARY_NAME[] = "http.so";
bool html_load_attempted = false;

// The entry points by name, with where each goes.
struct HtmlEntry {
    const char *name;
    void **slot;
};
const HtmlEntry HtmlEntryTable[] = {
    {"get_version", (void **)&html_lib.get_version},
    {"http_alloc", (void **)&html_lib.http_alloc},
    {"http_free", (void **)&html_lib.http_free},
    {"start_sub_process", (void **)&html_lib.start_sub_process},
    {"start_process", (void **)&html_lib.start_process},
    {"connect_to_page", (void **)&html_lib.connect_to_page},
    {"show_window", (void **)&html_lib.show_window},
    {"resize_window", (void **)&html_lib.resize_window},
    {"reload_window", (void **)&html_lib.reload_window},
    {"window_seturl", (void **)&html_lib.window_seturl},
    {"window_sethtml", (void **)&html_lib.window_sethtml},
    {"destroy_window", (void **)&html_lib.destroy_window},
    {"PrintToPdf", (void **)&html_lib.PrintToPdf},
    {"http_terminate", (void **)&html_lib.http_terminate},
    {"hide_window", (void **)&html_lib.hide_window},
    {"get_info", &html_lib.get_info},
};

std::string html_library_path() {
    if (!html_library_file.empty()) return html_library_file;
    const char16_t *folder = module_folder();
    size_t n = std::char_traits<char16_t>::length(folder);
    std::string path(4 * n + 1, '\0');
    utf8_from_utf16(path.data(), path.size(), folder, n + 1);
    path.resize(strlen(path.c_str()));
    return path + "/" + HTML_LIBRARY_NAME;
}

// ---- The host services ----

enum HtmlHostKind { HOST_SEND = 1, HOST_MAKE = 2, HOST_DESTROY = 3 };

}  // namespace

struct HtmlHostCall {
    int kind;
    uint64_t window;
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
    int32_t x, y, width, height;
    int64_t result;
    pthread_mutex_t lock;
    pthread_cond_t served;
    bool done;
};

namespace {

int64_t html_host_run(HtmlHostCall *c) {
    switch (c->kind) {
    case HOST_SEND: return qw_send((QwHwnd)c->window, c->message, c->wparam, c->lparam);
    case HOST_MAKE: {
        const char16_t *name = instance_class_name(u"QuorvaHTMLRendererPage");
        if (!qw_class_exists(name)) {
            QwClassInfo info{name, nullptr, 0, 0};
            if (qw_register_class(&info)) ClassUnregisterList.push_back(name);
        }
        uint32_t style = c->window ? WS_CHILD | WS_VISIBLE : WS_POPUP;
        return (int64_t)qw_create_window(0, name, u"", style, c->x, c->y, c->width, c->height, (QwHwnd)c->window, 0, 0);
    }
    case HOST_DESTROY: qw_destroy_window((QwHwnd)c->window); return 0;
    default: return 0;
    }
}

// Runs the call here on the interpreter thread, else through the callback window.
int64_t html_host_call(HtmlHostCall &c) {
    QwHwnd callback = (QwHwnd)html_callback_window_if_made();
    if (!callback || qw_window_thread(callback) == qw_thread_id()) return html_host_run(&c);
    pthread_mutex_init(&c.lock, nullptr);
    pthread_cond_init(&c.served, nullptr);
    c.done = false;
    if (!qw_post(callback, HRM_HOST_CALL, 0, (int64_t)(uintptr_t)&c)) return 0;
    pthread_mutex_lock(&c.lock);
    while (!c.done) pthread_cond_wait(&c.served, &c.lock);
    pthread_mutex_unlock(&c.lock);
    pthread_cond_destroy(&c.served);
    pthread_mutex_destroy(&c.lock);
    return c.result;
}

int32_t html_host_post(uint64_t window, uint32_t message, uint64_t wparam, int64_t lparam) {
    return qw_post((QwHwnd)window, message, wparam, lparam) ? 1 : 0;
}
int64_t html_host_send(uint64_t window, uint32_t message, uint64_t wparam, int64_t lparam) {
    HtmlHostCall c{};
    c.kind = HOST_SEND, c.window = window, c.message = message, c.wparam = wparam, c.lparam = lparam;
    return html_host_call(c);
}
uint64_t html_host_make(uint64_t parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    HtmlHostCall c{};
    c.kind = HOST_MAKE, c.window = parent, c.x = x, c.y = y, c.width = width, c.height = height;
    return (uint64_t)html_host_call(c);
}
void html_host_destroy(uint64_t window) {
    HtmlHostCall c{};
    c.kind = HOST_DESTROY, c.window = window;
    html_host_call(c);
}
int32_t html_host_sem_post(const int64_t *semaphore) { return hub_sem_post(semaphore); }
int32_t html_host_sem_wait(int64_t semaphore, uint32_t max_ms) { return hub_sem_wait(semaphore, max_ms) ? 1 : 0; }
const HtmlHost HtmlHostServices = {sizeof(HtmlHost), html_host_post, html_host_send, html_host_sem_post,
                                   html_host_sem_wait, html_host_make, html_host_destroy};

// ---- Shutting down ----

// Held by the waiting thread and the shutdown thread; the last to let go frees it, so a library
// that returns only after the wait gave up does not leave it behind.
struct HtmlTerminate {
    std::atomic<int32_t> done{0};
    std::atomic<int32_t> holders{2};
    int32_t flag = 0;
};

void html_terminate_release(HtmlTerminate *t) {
    if (t->holders.fetch_sub(1) == 1) delete t;
}

void *html_terminate_thread(void *arg) {
    HtmlTerminate *t = static_cast<HtmlTerminate *>(arg);
    if (html_lib.http_terminate) html_lib.http_terminate(&t->flag);
    t->done.store(1);
    hub_signal();
    html_terminate_release(t);
    return nullptr;
}

}  // namespace

const HtmlHost *html_host() { return &HtmlHostServices; }

void html_host_serve(HtmlHostCall *c) {
    int64_t result = html_host_run(c);
    pthread_mutex_lock(&c->lock);
    c->result = result;
    c->done = true;
    pthread_cond_signal(&c->served);
    pthread_mutex_unlock(&c->lock);
}

int html_check_version() {
    uint32_t major = 0, minor = 0, build = 0;
    bool read = html_lib.get_version && html_lib.get_version(&major, &minor, &build);
    if (!read) major = minor = build = 0;
    if (read && major == HTML_MAJOR && minor == HTML_MINOR && build >= HTML_BUILD) return 1;
    status_error_echo(u"The http library is of a lower version than required. Version %i.%i.%i was found but "
                      u"version %i.%i.%i or greater is needed.",
                      (int)major, (int)minor, (int)build, (int)HTML_MAJOR, (int)HTML_MINOR, (int)HTML_BUILD);
    return 0;
}

void *html_library_load() {
    if (html_load_attempted) return html_lib.handle;
    html_load_attempted = true;
    char why[256];
    void *handle = native_open(html_library_path().c_str(), why, sizeof why);
    if (!handle) return nullptr;
    html_lib = HtmlLibrary{};
    for (const HtmlEntry &e : HtmlEntryTable) *e.slot = native_symbol(handle, e.name);
    html_lib.handle = handle;
    if (!html_check_version()) {
        native_close(handle);
        html_lib = HtmlLibrary{};
    } else {
        // The library's threads may post to the program's windows at any time from now on.
        qw_posters_add(1);
    }
    return html_lib.handle;
}

void html_library_forget() {
    if (html_lib.handle) {
        native_close(html_lib.handle);
        qw_posters_add(-1);
    }
    html_lib = HtmlLibrary{};
    html_load_attempted = false;
}

void html_exit_on_system_error(int) { app_exit(10); }

int html_child_process(const char16_t *command_line) {
    if (!command_line) return 0;
    std::u16string line = command_line;
    if (line.find(u"--type=") == std::u16string::npos) return 0;
    if (html_library_load() && html_lib.start_sub_process) {
        syserr_host_hook = [](int code) { html_exit_on_system_error(code); };
        html_lib.start_sub_process(nullptr, nullptr);
    }
    return 1;
}

void html_on_lifecycle(int event) {
    if (event != 1 || !html_lib.handle) return;
    DqWaitState = 0;
    html_abandon_pending_now();
    // The library shuts down on a thread of its own; its messages are served meanwhile.
    HtmlTerminate *t = new HtmlTerminate;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, html_terminate_thread, t) != 0) {
        delete t;
        return;
    }
    pthread_detach(thread);
    uint64_t start = qw_now_ms();
    while (!t->done.load() && qw_now_ms() - start < HTML_TERMINATE_MS) {
        msg_pump_pending(0);
        if (!t->done.load()) hub_wait(hub_generation(), 10);
    }
    html_terminate_release(t);
}

// The platform calls of the .NET bridge's loader over the dynamic linker.
#include "host/system/bridge.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

#include "memory/unicode.h"
#include "threads/xthread.h"

static std::u16string utf16_of(const char *text) {
    std::u16string out;
    size_t n = 0;
    while (text[n]) n++;
    out.resize(n + 1);
    Word m = utf16_from_utf8(out.data(), out.size(), text, n);
    out.resize(m < 0 ? 0 : (size_t)m);
    return out;
}

std::string host_program_folder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string s(path, (size_t)n);
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string(".") : s.substr(0, slash);
}

void *host_library_open(const std::string &path, uint32_t *code, std::u16string *message) {
    errno = 0;
    bool present = access(path.c_str(), F_OK) == 0;
    int missing = errno;
    dlerror();
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) return module;
    // The loader names no error number: a missing file gives the file system's, anything else
    // (a file that is no library, a missing dependency) ENOEXEC.
    *code = present ? (uint32_t)ENOEXEC : (uint32_t)missing;
    const char *why = dlerror();
    *message = utf16_of(why ? why : "");
    return nullptr;
}

void *host_library_entry(void *module, const char *name) { return module ? dlsym(module, name) : nullptr; }

void host_library_close(void *module) {
    if (module) dlclose(module);
}

int host_library_build(void *module) {
    typedef uint64_t (*VersionFn)();
    VersionFn f = reinterpret_cast<VersionFn>(host_library_entry(module, "BridgeFileVersion"));
    return f ? (int)((f() >> 16) & 0xFFFF) : 0;
}

std::u16string host_library_path(void *module) {
    struct link_map *map = nullptr;
    if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return u"";
    std::u16string path = utf16_of(map->l_name);
    if (path.size() > 1023) path.resize(1023);
    return path;
}

// The key whose destructor runs at the exit of every thread that posted: its value is the
// thread's id.
static pthread_key_t exit_key;
static pthread_once_t exit_key_once = PTHREAD_ONCE_INIT;
static void thread_gone(void *id) { xthread_thread_exited((uint64_t)(uintptr_t)id); }
static void make_exit_key() { pthread_key_create(&exit_key, thread_gone); }

void bridge_thread_attached(uint64_t os_thread) {
    pthread_once(&exit_key_once, make_exit_key);
    if (!pthread_getspecific(exit_key)) pthread_setspecific(exit_key, (void *)(uintptr_t)os_thread);
}

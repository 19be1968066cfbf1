// The platform calls of the .NET bridge's loader: the library is a shared object opened from
// the program's own folder, its entries found by name, its build read from its version export.
//
// Routines: host_program_folder, host_library_open (dlopen RTLD_NOW, RTLD_LOCAL),
// host_library_entry, host_library_build (the BridgeFileVersion export), host_library_path;
// bridge_thread_attached.
#pragma once

#include <cstdint>
#include <string>

// The folder of the running program (/proc/self/exe), without the final slash.
std::string host_program_folder();
// Opens the library at path (RTLD_NOW | RTLD_LOCAL); null with *code and *message set on failure.
void *host_library_open(const std::string &path, uint32_t *code, std::u16string *message);
void *host_library_entry(void *module, const char *name);
void host_library_close(void *module);
// The third component of the library's version (the high half of its low word), read from its
// BridgeFileVersion export; 0 for a library without one.
int host_library_build(void *module);
// The full path the module was loaded from (at most 1023 characters).
std::u16string host_library_path(void *module);
// Watches the calling thread (id os_thread): its exit marks its request records as exited.
void bridge_thread_attached(uint64_t os_thread);

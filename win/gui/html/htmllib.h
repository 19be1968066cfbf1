// The HTML renderer library (htmllib.cpp): loaded once per process from the program's folder as
// http.so, its entry points, the version check, the library's child-process mode and its
// shutdown when the interpreter exits.
//
// The library reaches the program only through the records it is given: the page record
// carries, besides the fields the renderer object fills, the address of the host services
// (HtmlHost) with which the library's threads post or send messages to the program's windows
// and release or wait on the request semaphores.
//
// Routines: html_library_load, html_check_version, html_child_process, html_exit_on_system_error,
// html_on_lifecycle, html_library_forget (tests), html_host.
#pragma once

#include <cstdint>
#include <string>

// The library's entry points; each null when the library does not export it.
struct HtmlLibrary {
    void *handle;
    int32_t (*get_version)(uint32_t *major, uint32_t *minor, uint32_t *build);
    void *(*http_alloc)(uint64_t bytes);
    void (*http_free)(void *block);
    int32_t (*start_sub_process)(void *, void *);
    void (*start_process)(void *, void *scratch, void *out);
    uint64_t (*connect_to_page)(void *, void *, void *, void *window_record, void *page_record);
    void (*show_window)(uint64_t window);
    void (*resize_window)(uint64_t window, int32_t x, int32_t y, int32_t width, int32_t height);
    void (*reload_window)(uint64_t window);
    void (*window_seturl)(uint64_t window, char *url);
    void (*window_sethtml)(uint64_t window, char *html);
    void (*destroy_window)(uint64_t window);
    int32_t (*PrintToPdf)(uint64_t window, char *file, void *settings);
    void (*http_terminate)(int32_t *done);
    void (*hide_window)(uint64_t window);
    void *get_info;
};
extern HtmlLibrary html_lib;

// The services the program offers the library's threads (its address is at byte 96 of every
// page record); any thread may call them. Posting and the semaphores act at once; sending a
// message and making or destroying a window run on the interpreter thread (another thread's
// call waits until the interpreter serves its messages). A renderer window is a plain child of
// the window it is made in (a top-level window when that is 0).
struct HtmlHost {
    uint32_t size;  // of this record, for the library to check
    int32_t (*post)(uint64_t window, uint32_t message, uint64_t wparam, int64_t lparam);
    int64_t (*send)(uint64_t window, uint32_t message, uint64_t wparam, int64_t lparam);
    int32_t (*sem_post)(const int64_t *semaphore);
    int32_t (*sem_wait)(int64_t semaphore, uint32_t max_ms);
    uint64_t (*make_window)(uint64_t parent, int32_t x, int32_t y, int32_t width, int32_t height);
    void (*destroy_window)(uint64_t window);
};
// A host call made on another thread, served by the callback window (HRM_HOST_CALL).
struct HtmlHostCall;
void html_host_serve(HtmlHostCall *call);
const uint32_t HRM_HOST_CALL = 1131;
const HtmlHost *html_host();

// The library file; empty: http.so in the program's folder (tests name their own).
extern std::string html_library_file;
// The library's handle or null; the first call loads, later calls answer the first's outcome.
// A loaded library counts as a thread that may post (a virtual wait then waits for real).
void *html_library_load();
// 1 when the loaded library is of an accepted version, else 0 after reporting it.
int html_check_version();
// Start-up with a command line holding "--type=": the library's child process runs (when it
// loads and exports start_sub_process); answers 1 when the command line asked for it.
int html_child_process(const char16_t *command_line);
// The system-error hook of the child-process mode: ends the process with exit code 10.
[[noreturn]] void html_exit_on_system_error(int code);
// Interpreter exit (event 1): the pending request abandoned and the library shut down, waiting
// at most HTML_TERMINATE_MS for it.
void html_on_lifecycle(int event);
const uint64_t HTML_TERMINATE_MS = 5000;
// Tests: the library unloaded and forgotten, so that the next load tries again.
void html_library_forget();

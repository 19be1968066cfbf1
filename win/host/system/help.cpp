// The help engine over unpacked help folders (see help.h).
#include "host/system/help.h"

#include <string>
#include <sys/stat.h>

#include "host/system/shell.h"
#include "memory/unicode.h"

HelpEngineFn help_engine_fn = help_engine;

static std::u16string help_last_error;
static bool help_failed;

// "Help topic not found: " and the address.
static intptr_t help_not_found(const std::u16string &address) {
    help_last_error = u"Help topic not found: " + address;
    help_failed = true;
    return 0;
}

static intptr_t help_display_topic(const char16_t *file) {
    std::u16string address = file ? file : u"";
    size_t mark = address.find(u"::/");
    if (mark == std::u16string::npos) return help_not_found(address);
    std::u16string base = address.substr(0, mark);
    std::u16string topic = address.substr(mark + 3);
    size_t slash = base.find_last_of(u'/');
    std::u16string path = (slash == std::u16string::npos ? std::u16string() : base.substr(0, slash)) + u"/" + topic;
    // No climbing out of the help folder.
    if (topic.empty() || topic.find(u"..") != std::u16string::npos) return help_not_found(address);
    std::string utf8(4 * path.size() + 1, '\0');
    Word k = utf8_from_utf16(utf8.data(), utf8.size(), path.data(), path.size());
    struct stat st;
    if (k <= 0 || stat(utf8.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return help_not_found(path);
    help_failed = false;
    return shell_open(path.c_str());
}

std::vector<HelpRequest> help_requests;

intptr_t help_winhelp(intptr_t, const char16_t *file, uint32_t command, uintptr_t data) {
    help_requests.push_back(HelpRequest{true, file ? file : u"", command, data});
    return 0;
}

intptr_t help_engine(intptr_t, const char16_t *file, uint32_t command, uintptr_t data) {
    if (command != HH_GET_LAST_ERROR) help_requests.push_back(HelpRequest{false, file ? file : u"", command, data});
    switch (command) {
        case HH_DISPLAY_TOPIC: return help_display_topic(file);
        case HH_DISPLAY_TEXT_POPUP: help_failed = false; return 1;
        case HH_GET_LAST_ERROR:
            if (data)
                reinterpret_cast<HelpLastError *>(data)->description = help_failed ? help_last_error.c_str() : nullptr;
            return 1;
        default:
            help_last_error = u"Help command not supported";
            help_failed = true;
            return 0;
    }
}

void help_close_popup() {}

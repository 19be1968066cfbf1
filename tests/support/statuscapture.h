// Developer reports made between status_capture_begin and status_capture_end, taken through
// the host output callback: their texts as UTF-8, each "\r\n" as "\n" (the form an echo on
// standard error has). Reports that the StatusFlags mask drops are not seen. The pair is used
// as gtest's CaptureStderr and GetCapturedStderr are.
#pragma once

#include <string>

#include "memory/unicode.h"
#include "status.h"

inline std::string &status_capture_text() {
    static std::string text;
    return text;
}

inline StatusHostOutputFn &status_capture_saved() {
    static StatusHostOutputFn saved = nullptr;
    return saved;
}

inline void status_capture_receive(const char16_t *, const char16_t *text, uint32_t) {
    std::u16string t;
    for (const char16_t *p = text; *p; p++)
        if (!(p[0] == u'\r' && p[1] == u'\n')) t += *p;
    std::string bytes(3 * t.size() + 1, '\0');
    Word n = utf8_from_utf16(bytes.data(), bytes.size(), t.data(), t.size());
    status_capture_text().append(bytes.data(), n > 0 ? (size_t)n : 0);
}

// Starts capturing (the host callback installed is kept and put back by the end).
inline void status_capture_begin() {
    status_capture_text().clear();
    status_capture_saved() = status_set_host_output(status_capture_receive);
}

// Ends capturing; answers what was reported.
inline std::string status_capture_end() {
    status_set_host_output(status_capture_saved());
    std::string s;
    s.swap(status_capture_text());
    return s;
}

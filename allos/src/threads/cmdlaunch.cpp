// The command-processor launcher.
#include "threads/cmdlaunch.h"

#include <cerrno>
#include <unistd.h>

#include "config.h"
#include "memory/unicode.h"
#include "names/external/hostcmd.h"

// Appends the NUL-terminated text to the line at *n; false when it does not fit.
static bool line_append(char16_t *line, size_t *n, const char16_t *text) {
    for (; *text; text++) {
        if (*n >= CMD_LINE_MAX) return false;
        line[(*n)++] = *text;
    }
    return true;
}

static bool line_append32(char16_t *line, size_t *n, const char32_t *text) {
    for (; *text; text++) {
        char32_t c = *text;
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        char16_t units[3] = {(char16_t)c, 0, 0};
        if (c > 0xFFFF) {
            units[0] = (char16_t)(0xD800 + ((c - 0x10000) >> 10));
            units[1] = (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        if (!line_append(line, n, units)) return false;
    }
    return true;
}

int cmd_window_choice(const char16_t *command, size_t n) {
    size_t end = n;
    for (size_t i = n; i > 0; i--)
        if (command[i - 1] == u'#') {
            end = i - 1;
            break;
        }
    long semi = -1, greater = -1;
    for (size_t i = 0; i < end; i++) {
        if (command[i] == u';') semi = (long)i;
        if (command[i] == u'>') greater = (long)i;
    }
    return greater >= 0 && greater > semi ? 1 : 0;
}

FILE *cmd_open_pipe(const char32_t *command) {
    char16_t line[CMD_LINE_MAX + 1];
    size_t n = 0;
    bool fits;
    const char16_t *prefix = config_get(u"cmd_prefix");
    if (prefix) {
        // The answer lives in a shared buffer: the prefix goes in before the next look-up.
        fits = line_append(line, &n, prefix) && line_append32(line, &n, command);
        const char16_t *postfix = fits ? config_get(u"cmd_postfix") : nullptr;
        if (postfix) fits = line_append(line, &n, postfix);
    } else {
        fits = line_append32(line, &n, command);
    }
    if (!fits) {
        errno = E2BIG;
        return nullptr;
    }
    line[n] = 0;
    char text[3 * CMD_LINE_MAX + 1];
    if (utf8_from_utf16(text, sizeof text, line, n) < 0) {
        errno = E2BIG;
        return nullptr;
    }
    int d = pipe_command_start(text);
    if (d < 0) return nullptr;
    FILE *f = fdopen(d, "r");
    if (!f) {
        int e = errno;
        close(d);
        pipe_command_wait(d);
        errno = e;
    }
    return f;
}

// Developer status output, least form: lines go to standard error.
#include "status.h"

#include <cstdio>

#include "memory/unicode.h"
#include "memory/wfmt.h"

void status_output(const char16_t *line, int) {
    // At most 1023 code points of the line are shown.
    char32_t points[1024];
    Word k = utf16z_to_utf32(points, 1023, line);
    char out[4096];
    Word bytes = chars_to_utf8(points, 4, k, out, sizeof out - 1);
    if (bytes < 0) bytes = 0;
    out[bytes] = '\n';
    fwrite(out, 1, (size_t)bytes + 1, stderr);
    fflush(stderr);
}

void status_error(const char16_t *format, const char16_t *insert) {
    char16_t line[1024];
    if (insert) wfmt_snprintf(line, 1024, format, insert);
    else wfmt_snprintf(line, 1024, u"%ls", format);
    status_output(line, STATUS_ERROR);
}

int status_text_width(const char16_t *, size_t) { return 0; }

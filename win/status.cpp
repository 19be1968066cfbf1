// Reports for the developer (see status.h).
#include "status.h"

#include <atomic>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "app.h"
#include "embed.h"
#include "config.h"
#include "host/draw/syscolor.h"
#include "ide/ideoptions.h"
#include "memory/unicode.h"
#include "remote/identify.h"
#include "remote/messages.h"
#include "session.h"
#include "session/dlgsub.h"
#include "statuswin.h"
#include "threads/xthread.h"

namespace {

// The StatusFlags mask: read on first use and kept for the process.
std::atomic<bool> status_mask_read{false};
int32_t status_mask = -1;

StatusHostOutputFn status_host_output = nullptr;

// The interpreter module's path as the host callback receives it, made once.
const char16_t *status_module_path() {
    static char16_t path[STATUS_MODULE_MAX + 1];
    static bool made = false;
    if (made) return path;
    made = true;
    const char *bytes = embed_module_path();
    if (utf16_from_utf8(path, sizeof path / sizeof path[0], bytes, strlen(bytes)) < 0)
        path[STATUS_MODULE_MAX] = 0;  // cut at what fitted
    return path;
}

// The text on standard error, each CR (with the LF after it) one line end.
void status_echo(const char16_t *text) {
    size_t n = 0;
    while (text[n]) n++;
    std::vector<char16_t> lines;
    lines.reserve(n);
    for (size_t k = 0; k < n; k++) {
        if (text[k] == u'\r') {
            lines.push_back(u'\n');
            if (text[k + 1] == u'\n') k++;
        } else {
            lines.push_back(text[k]);
        }
    }
    std::vector<char> bytes(3 * lines.size() + 1);
    Word m = utf8_from_utf16(bytes.data(), bytes.size(), lines.data(), lines.size());
    if (m > 0) session_write_local(bytes.data(), (size_t)m, 0);  // the IDE has StatusOutput
}

}  // namespace

QwColor StatusSchemeColours[4];

void status_echo_line(const char16_t *text) {
    if (!(app_bound_flags & BF_CONSOLE)) return;
    status_echo(text);
    status_echo(u"\r\n");
}

bool status_passes(uint32_t flags) {
    if (!status_mask_read.load(std::memory_order_acquire)) {
        const char16_t *v = config_value(u"StatusFlags");
        status_mask = v && *v ? config_int32(config_decimal(v, nullptr)) : 7;
        status_mask_read.store(true, std::memory_order_release);
    }
    return (flags & (uint32_t)status_mask) != 0;
}

void status_append(const char16_t *text, uint32_t flags) {
    status_window_append(text, flags);
    if (LinkState.load() != LINK_DOWN && !(flags & STATUS_NO_REMOTE)) remote_status_output(text, flags);
    if (status_host_output) status_host_output(status_module_path(), text, flags);
    if ((flags & STATUS_ECHO) && (app_bound_flags & BF_CONSOLE)) status_echo(text);
}

void status_output(const char16_t *text, uint32_t flags) {
    if (!status_passes(flags)) return;
    size_t n = 0;
    while (text[n]) n++;
    std::vector<char16_t> line(n + 3);
    memcpy(line.data(), text, n * sizeof(char16_t));
    line[n] = u'\r';
    line[n + 1] = u'\n';
    line[n + 2] = 0;
    status_append(line.data(), flags);
}

void status_output_indented(int count, const char16_t *text, uint32_t flags) {
    if (xthread_interp_tid && xthread_self() != xthread_interp_tid) return;
    for (int k = 0; k < count; k++)
        if (status_passes(flags)) status_append(u"\t", flags);
    status_output(text, flags);
}

void status_vreport(uint32_t flags, const char16_t *format, const WfmtArg *inserts, size_t count) {
    if (!status_passes(flags)) return;
    char16_t line[STATUS_FORMAT_MAX];
    if (wfmt_vsnprintf(line, STATUS_FORMAT_MAX, format, inserts, count) < 0)
        line[STATUS_FORMAT_MAX - 1] = 0;  // a report that did not fit is cut at the buffer
    status_output(line, flags);
}

void status_mask_reset() { status_mask_read.store(false); }

StatusHostOutputFn status_set_host_output(StatusHostOutputFn fn) {
    StatusHostOutputFn old = status_host_output;
    status_host_output = fn;
    return old;
}

QwColor status_class_colour(uint32_t flags) {
    if (flags & STATUS_INFO) return StatusSchemeColours[STATUS_SCHEME_INFO];
    if (flags & STATUS_ERROR) return StatusSchemeColours[STATUS_SCHEME_ERROR];
    if (flags & 0x0C) return StatusSchemeColours[STATUS_SCHEME_WARNING];
    return qw_get_sys_color(COLOR_WINDOWTEXT);
}

void status_toggle_show_on_error() {
    ide_options.show_status_on_error = !ide_options.show_status_on_error;
    sync_checked_state(STATUS_AUTO_COMMAND, ide_options.show_status_on_error);
    char16_t text[16];
    wfmt_snprintf(text, 16, u"%i", ide_options.show_status_on_error);
    if (config_quiet_runtime()) return;
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    reg_write_string(u"ShowStatusOnError", text, root, base);  // a failure reports itself
}


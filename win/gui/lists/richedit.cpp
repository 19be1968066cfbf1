// A RichEdit's target device, RTF, RTF files and text arithmetic (see richedit.h).
#include "gui/lists/richedit.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "apchan.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/windows/winprops.h"
#include "host/controls/richedit.h"
#include "host/draw/gdi.h"
#include "host/draw/image.h"
#include "memory/pockutil.h"
#include "memory/ws.h"
#include "names/external/hostfile.h"

namespace {

// The slot of the held RTFText.
const int RE_S_RTFTEXT = 2;

// What a stream callback's cookie points to: the data still to go and its count (bytes for
// 8-bit streams, characters for 16-bit ones), or a file descriptor.
struct StreamCookie {
    uint8_t *data;
    int mode;  // 0 counting, 1 copying, 2 a file
    int64_t remaining;
    int fd;
};

StreamCookie *re_cookie(uint64_t c) { return reinterpret_cast<StreamCookie *>((uintptr_t)c); }

uint32_t re_count(uint64_t c, uint8_t *, int32_t cb, int32_t *got) {
    re_cookie(c)->remaining += cb;
    *got = cb;
    return 0;
}

// Copies out (from the control into the data) or in, unit bytes a unit.
template <int UNIT, bool OUT>
uint32_t re_copy(uint64_t c, uint8_t *buf, int32_t cb, int32_t *got) {
    StreamCookie *k = re_cookie(c);
    int64_t n = std::min<int64_t>(cb / UNIT, k->remaining);
    if (n > 0) {
        if (OUT) std::memcpy(k->data, buf, (size_t)n * UNIT);
        else std::memcpy(buf, k->data, (size_t)n * UNIT);
        k->data += n * UNIT;
        k->remaining -= n;
    }
    *got = (int32_t)(n * UNIT);
    return OUT && n <= 0 ? 1 : 0;
}

// Row 0 16-bit text, row 1 8-bit text (RTF): count, copy out, copy in.
const QwEditStreamCallback ReStreamTable[2][3] = {
    {re_count, re_copy<2, true>, re_copy<2, false>},
    {re_count, re_copy<1, true>, re_copy<1, false>},
};

uint32_t re_file_read(uint64_t c, uint8_t *buf, int32_t cb, int32_t *got) {
    ssize_t n = read(re_cookie(c)->fd, buf, (size_t)std::max(cb, 0));
    *got = n > 0 ? (int32_t)n : 0;
    return n < 0 ? 1 : 0;
}

// The stream's closing NUL stays out of the file.
uint32_t re_file_write(uint64_t c, uint8_t *buf, int32_t cb, int32_t *got) {
    int32_t keep = cb > 0 && buf[cb - 1] == 0 ? cb - 1 : std::max(cb, 0);
    for (int32_t at = 0; at < keep;) {
        int64_t n = chan_write(re_cookie(c)->fd, buf + at, (size_t)(keep - at));
        if (n <= 0) return 1;
        at += (int32_t)n;
    }
    *got = std::max(cb, 0);
    return 0;
}

QwHwnd re_window(Word index) { return gui_object_find(index) ? (QwHwnd)gui_object_hwnd(index) : 0; }

int64_t re_stream(QwHwnd w, uint32_t msg, uint32_t format, StreamCookie *cookie, QwEditStreamCallback cb, uint32_t *error) {
    QwEditStream es{(uint64_t)(uintptr_t)cookie, 0, cb};
    int64_t r = qw_send(w, msg, format, (int64_t)(intptr_t)&es);
    if (error) *error = es.error;
    return r;
}

// The object's File with the default extension, as a path of the file system.
std::string re_file_path(Word index) {
    char16_t wide[1024];
    wide[0] = 0;
    const char16_t *resource_text = nullptr;
    int32_t resource_number = 0;
    gui_file_property(index, wide, u".RTF", 1024, &resource_text, &resource_number);
    return wide[0] ? image_path_utf8(wide) : std::string();
}

}  // namespace

void re_set_target_device(Word index, int32_t width) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    gui_rec_set_u32(r, GREC_PAGE_WIDTH, (uint32_t)width);
    QwHwnd w = re_window(index);
    if (!w) return;
    QwHdc dc = (QwHdc)wprop_get((uint64_t)w, RE_TARGET_DC_KEY);
    if (!dc) {
        dc = qw_get_dc(w);
        wprop_set((uint64_t)w, RE_TARGET_DC_KEY, (uint64_t)dc);
    }
    qw_send(w, EM_SETTARGETDEVICE, (uint64_t)dc, width);
}

namespace {

const int RE_P_PAGEWIDTH = 302;

int re_apply_page_width(Word index, uint8_t *, int) {
    re_set_target_device(index, std::max(0, gui_staging.page_width));
    return 0;
}

Word re_get_page_width(GetterCall &c) {
    return ws_word(pk_int_scalar(c.cls == GC_RICHEDIT ? (int32_t)gui_rec_u32(c.record, GREC_PAGE_WIDTH) : 0));
}

}  // namespace

void re_apply_rows(GuiApplyBranch *t) { t[RE_P_PAGEWIDTH] = re_apply_page_width; }
void re_getter_rows(GetterBranch *t) { t[RE_P_PAGEWIDTH] = re_get_page_width; }

void re_show_created(Word index) {
    re_set_target_device(index, std::max(0, gui_staging.page_width));
    if (ws_is_block(gui_held_value(index, RE_S_RTFTEXT))) re_set_rtf(index);
    else if (ws_is_block(gui_held_value(index, GS_FILE)) && ws_array_count(ws_ptr(gui_held_value(index, GS_FILE))))
        re_load_rtf_file(index);
}

Word re_get_rtf(Word index) {
    QwHwnd w = re_window(index);
    if (!w) return ws_word(pk_vector_from_str8(""));
    StreamCookie count{nullptr, 0, 0, -1};
    uint32_t error = 0;
    re_stream(w, EM_STREAMOUT, SF_RTF, &count, ReStreamTable[1][0], &error);
    if (count.remaining <= 0 || error) return ws_word(pk_vector_from_str8(""));
    std::vector<uint8_t> bytes((size_t)count.remaining + 1, 0);
    StreamCookie copy{bytes.data(), 1, count.remaining, -1};
    re_stream(w, EM_STREAMOUT, SF_RTF, &copy, ReStreamTable[1][1], &error);
    // the last byte written (the stream's NUL) is dropped
    bytes[(size_t)count.remaining - 1] = 0;
    return ws_word(pk_vector_from_str8(reinterpret_cast<const char *>(bytes.data())));
}

int re_stream_in(QwHwnd w, const void *data, uint32_t format) {
    QwHwnd parent = qw_get_parent(w);
    uint32_t style = parent ? (uint32_t)qw_get_window_long(parent, GWL_STYLE) : 0;
    if (style & WS_CLIPCHILDREN) qw_set_window_long(parent, GWL_STYLE, style & ~WS_CLIPCHILDREN);
    bool rtf = (format & SF_RTF) != 0;
    int64_t n = rtf ? (int64_t)std::strlen(static_cast<const char *>(data))
                    : (int64_t)std::char_traits<char16_t>::length(static_cast<const char16_t *>(data));
    StreamCookie in{static_cast<uint8_t *>(const_cast<void *>(data)), 1, n, -1};
    re_stream(w, EM_STREAMIN, format, &in, ReStreamTable[rtf ? 1 : 0][2], nullptr);
    qw_invalidate_rect(w, nullptr, true);
    qw_update_window(w);
    if (style & WS_CLIPCHILDREN) qw_set_window_long(parent, GWL_STYLE, style);
    return in.remaining == 0 ? 1 : 0;
}

int re_set_rtf(Word index) {
    QwHwnd w = re_window(index);
    Word v = gui_held_value(index, RE_S_RTFTEXT);
    if (!w || !ws_is_block(v)) return 0;
    int64_t n = (int64_t)ws_array_count(ws_ptr(v));
    std::u32string wide((size_t)n + 1, U'\0');
    int64_t got = pk_chars_to_str32(ws_ptr(v), wide.data(), n);
    std::string bytes;
    for (int64_t k = 0; k < got; k++) bytes += (char)(wide[(size_t)k] & 0xFF);
    return re_stream_in(w, bytes.c_str(), SF_RTF);
}

int32_t re_get_text16(QwHwnd w, char16_t *buffer, int32_t n) {
    if (!buffer || n <= 0) return 0;
    StreamCookie out{reinterpret_cast<uint8_t *>(buffer), 1, n - 1, -1};
    re_stream(w, EM_STREAMOUT, SF_TEXT | SF_UNICODE, &out, ReStreamTable[0][1], nullptr);
    int32_t written = (int32_t)(n - 1 - out.remaining);
    buffer[written] = 0;
    buffer[n - 1] = 0;
    return written;
}

std::u16string re_text_vector(QwHwnd w, bool stream, int64_t max) {
    int64_t length = std::max(qw_get_window_text_length(w), 0);
    int64_t n = max < 0 ? length : std::min(max, length);
    std::u16string t((size_t)n + 1, u'\0');
    int32_t got = stream ? re_get_text16(w, t.data(), (int32_t)n + 1) : qw_get_window_text(w, t.data(), (int)n + 1);
    t.resize((size_t)std::clamp<int64_t>(got, 0, n));
    return t;
}

int64_t re_crs_before(const std::u16string &t, int flag, int64_t p) {
    int64_t breaks = 0, at = 0;  // at: the position in the control's counting
    for (size_t k = 0; k < t.size() && at < p; k++) {
        if (t[k] == u'\r' && k + 1 < t.size() && t[k + 1] == u'\n') {
            breaks++;
            k++;
            at += flag ? 2 : 1;
        } else {
            at++;
        }
    }
    return breaks;
}

int64_t re_position_after_lines(const std::u16string &t, int flag, int64_t k) {
    int64_t at = 0, seen = 0, last = 0;
    if (k <= 0) return 0;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') {
            i++;
            at += flag ? 2 : 1;
            last = at;
            if (++seen == k) return at;
        } else {
            at++;
        }
    }
    return last;
}

int64_t re_line_length_at(const std::u16string &t, int64_t p) {
    size_t start = 0;
    for (;;) {
        size_t stop = t.find(u"\r\n", start);
        if (stop == std::u16string::npos) return (int64_t)t.size();
        if ((int64_t)stop + 2 > p) return (int64_t)(stop + 2 - start);
        start = stop + 2;
    }
}

int re_load_rtf_file(Word index) {
    QwHwnd w = re_window(index);
    std::string path = re_file_path(index);
    if (!w || path.empty()) return 0;
    int fd = fd_open_w(path.c_str(), O_RDONLY, 0);
    if (fd < 0) return 0;
    StreamCookie file{nullptr, 2, 0, fd};
    uint32_t error = 0;
    re_stream(w, EM_STREAMIN, SF_RTF, &file, re_file_read, &error);
    fd_close(fd);
    return error ? 0 : 1;
}

int re_save_rtf_file(Word index) {
    QwHwnd w = re_window(index);
    std::string path = re_file_path(index);
    if (!w || path.empty()) return 0;
    int fd = fd_open_w(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 0;
    StreamCookie file{nullptr, 2, 0, fd};
    uint32_t error = 0;
    re_stream(w, EM_STREAMOUT, SF_RTF, &file, re_file_write, &error);
    if (fd_close(fd) != 0) error = 1;
    return error ? 0 : 1;
}

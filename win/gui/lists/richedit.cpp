// A RichEdit's target device, RTF, RTF files and text arithmetic (see richedit.h).
#include "gui/lists/richedit.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "apchan.h"
#include "err.h"
#include "gui/events/evmessage.h"
#include "gui/events/evreaders.h"
#include "gui/printer.h"
#include "host/draw/dc.h"
#include "host/draw/printdoc.h"
#include "host/system/spooler.h"
#include "host/window/printdlg.h"
#include "status.h"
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

// ---- Printing ----

namespace {

const int RE_L_FORMATRANGE = 207;
const char *const RE_SOURCE = "riched";

// The text's length as the control counts it (a line break one character).
int64_t re_length(QwHwnd w) {
    std::u16string t = re_text_vector(w, true, -1);
    return (int64_t)t.size() - re_crs_before(t, 1, (int64_t)t.size());
}

// The page rectangle in twips: PageWidth wide (the paper's width when it is 0) and the paper's
// height, no margins.
QwRect re_page_rect(Word index, QwHdc dc) {
    uint8_t *r = gui_object_find(index);
    int32_t width = r ? (int32_t)gui_rec_u32(r, GREC_PAGE_WIDTH) : 0;
    if (width <= 0) width = (int32_t)(qw_get_device_caps(dc, HORZSIZE) * 1440 / 25.4);
    return QwRect{0, 0, width, (int32_t)(qw_get_device_caps(dc, VERTSIZE) * 1440 / 25.4)};
}

int64_t re_format(QwHwnd w, QwHdc dc, const QwRect &page, int64_t from, int64_t to, bool render) {
    QwFormatRange fr{dc, dc, page, page, {(int32_t)from, (int32_t)to}};
    return qw_send(w, EM_FORMATRANGE, render ? 1 : 0, (int64_t)(intptr_t)&fr);
}
void re_format_done(QwHwnd w) { qw_send(w, EM_FORMATRANGE, 1, 0); }

// Prints the characters from start up to end, a page at a time; the last page stays open.
void re_print_characters(QwHwnd w, QwHdc dc, const QwRect &page, int64_t start, int64_t end) {
    int64_t length = re_length(w);
    for (int64_t at = start; at < end && at < length;) {
        qw_start_page(dc);
        int64_t next = re_format(w, dc, page, at, std::min(length, end), true);
        if (next <= at) break;
        at = next;
        if (at < end && at < length) qw_end_page(dc);
    }
    re_format_done(w);
}

// Pages first to last from 0 (last -1: to the end).
void re_print_pages(QwHwnd w, QwHdc dc, const QwRect &page, int64_t first, int64_t last) {
    if (last < 0) last = 0x7FFF;
    int64_t length = re_length(w), at = 0;
    for (int64_t p = 0; p < first && at < length; p++) at = std::max(at + 1, re_format(w, dc, page, at, -1, false));
    int64_t start = at, end = at;
    for (int64_t p = first; p <= last; p++) {
        end = re_format(w, dc, page, end, -1, false);
        if (end >= length) {
            end = length + 1;
            break;
        }
    }
    re_format_done(w);
    re_print_characters(w, dc, page, start, end);
}

// The printer's device, driver and port and its device mode: the Printer object's, else the
// default printer's.
bool re_printer(Word printer, std::u16string *device, std::u16string *driver, std::u16string *port, std::vector<uint8_t> *mode) {
    if (printer) {
        if (!prn_names(printer, device, port, driver)) return false;
        *mode = prn_devmode(printer);
        return true;
    }
    return prn_default_names(device, driver, port);
}

Word re_answer_text(const std::u16string &s) { return ws_word(pk_vector_from_wstr(s.c_str())); }

}  // namespace

int32_t re_page_count(Word index, QwHdc dc) {
    QwHwnd w = re_window(index);
    if (!w) return 0;
    int64_t length = re_length(w);
    if (length == 0) return 0;
    bool made = false;
    if (!dc) {
        std::u16string device, driver, port;
        if (prn_default_names(&device, &driver, &port)) dc = qw_create_dc(driver.c_str(), device.c_str(), port.c_str(), nullptr);
        if (!dc) {
            status_error(u"No printers installed.");
            return 0xFFFF;
        }
        made = true;
    }
    QwRect page = re_page_rect(index, dc);
    int32_t pages = 0;
    for (int64_t at = 0;;) {
        int64_t next = re_format(w, dc, page, at, -1, false);
        if (next == -1) {
            re_format_done(w);
            if (made) qw_delete_dc(dc);
            err_raise(EN_DOMAIN, 0, 0, RE_SOURCE, RE_L_FORMATRANGE);
        }
        pages++;
        if (next <= at || next >= length) break;
        at = next;
    }
    re_format_done(w);
    if (made) qw_delete_dc(dc);
    return pages;
}

bool re_read_print_record(Word index, Word *printer, RePrintRecord *rec) {
    *rec = RePrintRecord{};
    rec->copies = 1;
    Word p = qdq_msg_count() > 2 ? qdq_message_param_object(1) : 0;
    *printer = gui_object_class(index) == GC_PRINTER ? index : (p && gui_object_class(p) == GC_PRINTER ? p : 0);
    Word range_object = 0;
    int32_t from = 0, to = 0, maximum = 0;
    int kind = qdq_msg_print_range(index, 3, &from, &to, &maximum, &range_object);
    rec->range = kind == PR_SELECTION ? 1 : kind == PR_PAGES ? 2 : 0;
    rec->from = from, rec->to = to, rec->max = maximum;
    rec->copies = std::max(1, qdq_message_int(3, 1));
    rec->collate = qdq_message_int(4, 0) != 0;
    // a Printer keeps its DC in its record's handle field
    if (*printer && prn_start_job(*printer)) rec->dc = (QwHdc)gui_rec_u64(gui_object_find(*printer), GREC_OS_HANDLE);
    Word rich = range_object && gui_object_class(range_object) == GC_RICHEDIT ? range_object
                : gui_object_class(index) == GC_RICHEDIT ? index : 0;
    if (rich && (range_object || !maximum || maximum == 65535)) {
        int32_t count = re_page_count(rich, rec->dc);
        if (count == 0xFFFF) return false;
        rec->max = count;
    }
    return true;
}

Word re_print_dialog(Word, Word printer, RePrintRecord *rec) {
    std::u16string device, driver, port;
    std::vector<uint8_t> mode;
    if (!re_printer(printer, &device, &driver, &port, &mode)) return re_answer_text(u"");
    for (std::u16string *s : {&device, &driver, &port}) s->resize(std::min<size_t>(s->size(), 255));
    size_t mode_bytes = std::max<size_t>(mode.size(), QW_DEVMODE_BYTES);
    QwGlobal hmode = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, mode_bytes);
    QwGlobal hnames = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1024);
    QwDevMode *dm = static_cast<QwDevMode *>(qw_global_lock(hmode));
    if (!mode.empty()) std::memcpy(dm, mode.data(), mode.size());
    else {
        size_t n = std::min<size_t>(device.size(), 31);
        std::copy(device.begin(), device.begin() + (ptrdiff_t)n, dm->dmDeviceName);
        dm->dmSize = (uint16_t)sizeof(QwDevMode);
    }
    dm->dmCopies = (int16_t)rec->copies;
    dm->dmCollate = rec->collate ? 1 : 0;
    dm->dmFields |= DM_COPIES | DM_COLLATE;
    qw_global_unlock(hmode);
    char16_t *names = static_cast<char16_t *>(qw_global_lock(hnames));
    QwDevNames *dn = reinterpret_cast<QwDevNames *>(names);
    size_t at = sizeof(QwDevNames) / sizeof(char16_t);  // the names from character 4 on
    uint16_t *offsets[3] = {&dn->wDriverOffset, &dn->wDeviceOffset, &dn->wOutputOffset};
    const std::u16string *parts[3] = {&driver, &device, &port};
    for (int k = 0; k < 3; k++) {
        *offsets[k] = (uint16_t)at;
        std::copy(parts[k]->begin(), parts[k]->end(), names + at);
        at += parts[k]->size() + 1;
    }
    dn->wDefault = 0;
    qw_global_unlock(hnames);
    if (rec->from == 0 && rec->to == 0) rec->from = rec->to = 1;
    QwPrintDlg pd{sizeof(QwPrintDlg), 0, hmode, hnames, 0, PD_USEDEVMODECOPIESANDCOLLATE, 0, 0, 1, 0, 1};
    pd.Flags |= rec->range == 1 ? PD_SELECTION : rec->range == 2 ? PD_PAGENUMS : PD_ALLPAGES;
    pd.nFromPage = (uint16_t)rec->from, pd.nToPage = (uint16_t)rec->to;
    pd.nMaxPage = (uint16_t)std::max<int32_t>(rec->max, pd.nMinPage);
    bool ok = qw_print_dlg(&pd);
    dm = static_cast<QwDevMode *>(qw_global_lock(pd.hDevMode));
    rec->copies = dm->dmCopies;
    rec->collate = dm->dmCollate != 0;
    qw_global_unlock(pd.hDevMode);
    qw_global_free(pd.hDevMode);
    qw_global_free(pd.hDevNames);
    if (!ok) return re_answer_text(u"");
    rec->range = (pd.Flags & PD_SELECTION) ? 1 : (pd.Flags & PD_PAGENUMS) ? 2 : 0;
    rec->from = pd.nFromPage, rec->to = pd.nToPage, rec->max = pd.nMaxPage;
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 4)));
    Word *items = ws_array_data(ws_ptr(out.value));
    for (int k = 0; k < 4; k++) items[k] = 0;
    items[0] = re_answer_text(device + u"," + driver + u"," + port);
    ws_array_data(ws_ptr(out.value))[1] = print_range_value(rec->range == 1, rec->range == 2, rec->from, rec->to, rec->max);
    ws_array_data(ws_ptr(out.value))[2] = ws_word(pk_int_scalar(rec->copies));
    ws_array_data(ws_ptr(out.value))[3] = ws_word(pk_int_scalar(rec->collate ? 1 : 0));
    roots_unlink(&out);
    return out.value;
}

void re_print(Word index, Word printer, RePrintRecord *rec) {
    QwHwnd w = re_window(index);
    if (!w) return;
    bool made = false;
    QwHdc dc = rec->dc;
    if (!dc) {
        dc = prn_default_dc();
        if (!dc) return;
        made = true;
        char16_t name[256];
        gui_object_name(index, name, 256);
        qw_start_doc(dc, name);
    }
    QwRect page = re_page_rect(index, dc);
    if (rec->range == 1) {
        QwCharRange sel{0, 0};
        qw_send(w, EM_EXGETSEL, 0, (int64_t)(intptr_t)&sel);
        re_print_characters(w, dc, page, sel.cpMin, sel.cpMax);
    } else if (rec->range == 2) {
        re_print_pages(w, dc, page, std::max(0, rec->from - 1), rec->to - 1);
    } else {
        re_print_pages(w, dc, page, 0, -1);
    }
    if (!printer) {
        qw_end_page(dc);
        qw_end_doc(dc);
        if (made) qw_delete_dc(dc);
    }
}

QwRect re_render_into(QwHdc dc, QwHwnd w, const QwRect &pixels) {
    int32_t dx = std::max(1, qw_get_device_caps(dc, LOGPIXELSX)), dy = std::max(1, qw_get_device_caps(dc, LOGPIXELSY));
    QwRect twips{pixels.left * 1440 / dx, pixels.top * 1440 / dy, pixels.right * 1440 / dx, pixels.bottom * 1440 / dy};
    QwFormatRange fr{dc, dc, twips, twips, {0, -1}};
    qw_send(w, EM_FORMATRANGE, 1, (int64_t)(intptr_t)&fr);
    re_format_done(w);
    return QwRect{fr.rc.left * dx / 1440, fr.rc.top * dy / 1440, fr.rc.right * dx / 1440, fr.rc.bottom * dy / 1440};
}

int re_print_setup_method(Word index) {
    Word printer = 0;
    RePrintRecord rec;
    if (!re_read_print_record(index, &printer, &rec)) return 0;
    qdq_set_method_result(re_print_dialog(gui_object_class(index) == GC_RICHEDIT ? index : 0, printer, &rec));
    return 1;
}

int re_print_method(Word index) {
    Word printer = 0;
    RePrintRecord rec;
    if (!re_read_print_record(index, &printer, &rec)) return 0;
    re_print(index, printer, &rec);
    return 1;
}

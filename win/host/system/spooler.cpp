// The print spooler over the settings (see spooler.h).
#include "host/system/spooler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sys/stat.h>
#include <unordered_map>

#include "config.h"
#include "host/window/dialogs.h"
#include "memory/unicode.h"

namespace {

const char16_t *const SPOOLER_DRIVER = u"Quorva";
const char16_t *const SPOOLER_ONLY_PRINTER = u"Quorva PDF";
const char16_t *const SPOOLER_ONLY_PORT = u"FILE:";

struct SpoolerPaper {
    int16_t number;
    const char16_t *name;
    int32_t width, length;  // tenths of a millimetre
};
const SpoolerPaper SpoolerPaperTable[] = {
    {DMPAPER_A4, u"A4", 2100, 2970},
    {DMPAPER_LETTER, u"Letter", 2159, 2794},
    {DMPAPER_LEGAL, u"Legal", 2159, 3556},
};
struct SpoolerBin {
    int16_t number;
    const char16_t *name;
};
const SpoolerBin SpoolerBinTable[] = {{DMBIN_AUTO, u"Automatic"}, {DMBIN_UPPER, u"Tray 1"}};
const int32_t SpoolerResolutionTable[][2] = {{300, 300}, {600, 600}};

std::unordered_map<QwPrinterHandle, std::u16string> spooler_open;  // handle: the device name
QwPrinterHandle spooler_next_handle = 1;
std::deque<int32_t> spooler_dialog_answers;

std::u16string spooler_trim(std::u16string s) {
    size_t a = s.find_first_not_of(u" \t\r"), b = s.find_last_not_of(u" \t\r");
    return a == std::u16string::npos ? std::u16string() : s.substr(a, b - a + 1);
}

bool spooler_same(const std::u16string &a, const char16_t *b) {
    size_t n = std::char_traits<char16_t>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = (char16_t)(x - 32);
        if (y >= u'a' && y <= u'z') y = (char16_t)(y - 32);
        if (x != y) return false;
    }
    return true;
}

// A setting's text, and whether it is set at all: the lookup chain skips empty values, so an
// empty environment variable is looked at by itself (an empty Printers means no printers).
std::u16string spooler_setting(const char16_t *name, bool *given) {
    if (const char16_t *v = config_value(name)) {
        *given = true;
        return v;
    }
    char narrow[64];
    size_t n = std::char_traits<char16_t>::length(name);
    for (size_t i = 0; i <= n && i < sizeof narrow; i++) narrow[i] = (char)name[i];
    const char16_t *env = config_env_name(name);
    char upper[64];
    for (size_t i = 0; i <= n && i < sizeof upper; i++) upper[i] = (char)env[i];
    *given = getenv(narrow) || getenv(upper);
    return u"";
}

std::string spooler_utf8(const std::u16string &s) {
    std::string out(4 * s.size() + 1, '\0');
    out.resize(utf8_from_utf16(out.data(), out.size(), s.data(), s.size()));
    return out;
}

bool spooler_make_folder(const std::string &path) {
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The driver's defaults: A4 portrait, one copy, the automatic bin, 300 dots per inch, colour,
// one-sided, not collated.
void spooler_defaults(QwDevMode *dm, const char16_t *device) {
    memset(dm, 0, QW_DEVMODE_BYTES);
    for (int i = 0; device && device[i] && i < 31; i++) dm->dmDeviceName[i] = device[i];
    dm->dmSpecVersion = 0x401;
    dm->dmDriverVersion = 1;
    dm->dmSize = (uint16_t)sizeof(QwDevMode);
    dm->dmDriverExtra = QW_DEVMODE_EXTRA;
    dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR |
                   DM_DUPLEX | DM_YRESOLUTION | DM_COLLATE;
    dm->dmOrientation = DMORIENT_PORTRAIT;
    dm->dmPaperSize = DMPAPER_A4;
    dm->dmCopies = 1;
    dm->dmDefaultSource = DMBIN_AUTO;
    dm->dmPrintQuality = 300;
    dm->dmYResolution = 300;
    dm->dmColor = DMCOLOR_COLOR;
    dm->dmDuplex = DMDUP_SIMPLEX;
    dm->dmScale = 100;
    memcpy(reinterpret_cast<uint8_t *>(dm) + sizeof(QwDevMode), "QVPD\1", 5);
}

// The fields in sets, copied over the defaults.
void spooler_merge(QwDevMode *dm, const QwDevMode *in) {
    uint32_t f = in->dmFields;
    if (f & DM_ORIENTATION) dm->dmOrientation = in->dmOrientation;
    if (f & DM_PAPERSIZE) dm->dmPaperSize = in->dmPaperSize;
    if (f & DM_PAPERLENGTH) dm->dmPaperLength = in->dmPaperLength;
    if (f & DM_PAPERWIDTH) dm->dmPaperWidth = in->dmPaperWidth;
    if (f & DM_COPIES) dm->dmCopies = in->dmCopies;
    if (f & DM_DEFAULTSOURCE) dm->dmDefaultSource = in->dmDefaultSource;
    if (f & DM_PRINTQUALITY) dm->dmPrintQuality = in->dmPrintQuality;
    if (f & DM_COLOR) dm->dmColor = in->dmColor;
    if (f & DM_DUPLEX) dm->dmDuplex = in->dmDuplex;
    if (f & DM_YRESOLUTION) dm->dmYResolution = in->dmYResolution;
    if (f & DM_COLLATE) dm->dmCollate = in->dmCollate;
    dm->dmFields |= f;
}

template <class T>
void spooler_put(void *output, int32_t at, const T &value) {
    if (output) memcpy(static_cast<uint8_t *>(output) + (size_t)at * sizeof(T), &value, sizeof(T));
}

void spooler_put_name(void *output, int32_t at, const char16_t *name, int chars) {
    if (!output) return;
    char16_t *to = static_cast<char16_t *>(output) + (size_t)at * (size_t)chars;
    memset(to, 0, (size_t)chars * sizeof(char16_t));
    for (int i = 0; name[i] && i < chars - 1; i++) to[i] = name[i];
}

}  // namespace

std::vector<QwPrinter> spooler_printers() {
    bool given = false;
    std::u16string text = spooler_setting(u"Printers", &given);
    std::vector<QwPrinter> out;
    if (!given) {
        out.push_back({SPOOLER_ONLY_PRINTER, SPOOLER_ONLY_PORT});
        return out;
    }
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = spooler_trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty()) continue;
        size_t comma = line.find(u',');
        QwPrinter p{spooler_trim(line.substr(0, comma)), comma == std::u16string::npos ? u"" : spooler_trim(line.substr(comma + 1))};
        if (p.device.empty()) continue;
        if (p.ports.empty()) p.ports = SPOOLER_ONLY_PORT;
        if (!spooler_find(out, p.device.c_str())) out.push_back(p);
    }
    return out;
}

const QwPrinter *spooler_find(const std::vector<QwPrinter> &list, const char16_t *device) {
    if (!device) return nullptr;
    for (const QwPrinter &p : list)
        if (spooler_same(p.device, device)) return &p;
    return nullptr;
}

std::string spooler_folder() {
    bool given = false;
    std::u16string v = spooler_setting(u"SpoolFolder", &given);
    std::string path;
    if (!v.empty()) {
        path = spooler_utf8(v);
    } else if (const char *data = getenv("XDG_DATA_HOME"); data && *data == '/') {
        path = std::string(data) + "/quorva/spool";
    } else if (const char *home = getenv("HOME"); home && *home == '/') {
        path = std::string(home) + "/.local/share/quorva/spool";
    } else {
        return "";
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return spooler_make_folder(path) ? path : "";
}

bool qw_get_default_printer(char16_t *buffer, uint32_t *size) {
    std::vector<QwPrinter> list = spooler_printers();
    if (list.empty() || !size) return false;
    bool given = false;
    std::u16string wanted = spooler_setting(u"DefaultPrinter", &given);
    const QwPrinter *p = spooler_find(list, wanted.c_str());
    const std::u16string &name = (p ? *p : list.front()).device;
    uint32_t need = (uint32_t)name.size() + 1;
    bool fits = buffer && *size >= need;
    *size = need;
    if (!fits) return false;
    memcpy(buffer, name.c_str(), need * sizeof(char16_t));
    return true;
}

bool qw_open_printer(const char16_t *name, QwPrinterHandle *handle) {
    if (!handle) return false;
    *handle = 0;
    std::vector<QwPrinter> list = spooler_printers();
    const QwPrinter *p = spooler_find(list, name);
    if (!p) return false;
    *handle = spooler_next_handle++;
    spooler_open[*handle] = p->device;
    return true;
}

bool qw_close_printer(QwPrinterHandle handle) { return spooler_open.erase(handle) != 0; }

bool qw_get_printer(QwPrinterHandle handle, QwPrinterInfo2 *info) {
    auto h = spooler_open.find(handle);
    if (h == spooler_open.end() || !info) return false;
    std::vector<QwPrinter> list = spooler_printers();
    const QwPrinter *p = spooler_find(list, h->second.c_str());
    if (!p) return false;
    *info = {p->device, p->ports, SPOOLER_DRIVER};
    return true;
}

bool qw_enum_printers(uint32_t flags, std::vector<QwPrinterInfo5> *out) {
    if (!out) return false;
    out->clear();
    std::vector<QwPrinter> list = spooler_printers();
    if (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS)) {
        for (const QwPrinter &p : list) out->push_back({p.device, p.ports});
    } else if (flags & PRINTER_ENUM_DEFAULT) {
        char16_t name[1024];
        uint32_t n = 1024;
        if (qw_get_default_printer(name, &n))
            if (const QwPrinter *p = spooler_find(list, name)) out->push_back({p->device, p->ports});
    }
    return true;
}

int32_t qw_document_properties(QwHwnd, QwPrinterHandle handle, const char16_t *device, QwDevMode *out,
                               const QwDevMode *in, uint32_t mode) {
    std::vector<QwPrinter> list = spooler_printers();
    auto h = spooler_open.find(handle);
    const QwPrinter *p = spooler_find(list, h != spooler_open.end() ? h->second.c_str() : device);
    if (!p) return -1;
    if (!mode) return (int32_t)QW_DEVMODE_BYTES;
    int32_t answer = IDOK;
    if (mode & DM_IN_PROMPT) {
        if (!spooler_dialog_answers.empty()) {
            answer = spooler_dialog_answers.front();
            spooler_dialog_answers.pop_front();
        }
    }
    if ((mode & DM_OUT_BUFFER) && out && answer == IDOK) {
        QwDevMode fresh;
        alignas(QwDevMode) uint8_t whole[QW_DEVMODE_BYTES];
        spooler_defaults(reinterpret_cast<QwDevMode *>(whole), p->device.c_str());
        fresh = *reinterpret_cast<QwDevMode *>(whole);
        if ((mode & DM_IN_BUFFER) && in) spooler_merge(&fresh, in);
        memcpy(out, &fresh, sizeof fresh);
        memcpy(reinterpret_cast<uint8_t *>(out) + sizeof(QwDevMode), whole + sizeof(QwDevMode), QW_DEVMODE_EXTRA);
    }
    return answer;
}

int32_t qw_device_capabilities(const char16_t *device, const char16_t *, int32_t capability, void *output,
                               const QwDevMode *) {
    std::vector<QwPrinter> list = spooler_printers();
    if (!spooler_find(list, device)) return -1;
    int32_t n = 0;
    switch (capability) {
    case DC_PAPERS:
        for (const SpoolerPaper &s : SpoolerPaperTable) spooler_put(output, n++, s.number);
        return n;
    case DC_PAPERSIZE:
        for (const SpoolerPaper &s : SpoolerPaperTable) {
            spooler_put(output, 2 * n, s.width);
            spooler_put(output, 2 * n + 1, s.length);
            n++;
        }
        return n;
    case DC_PAPERNAMES:
        for (const SpoolerPaper &s : SpoolerPaperTable) spooler_put_name(output, n++, s.name, QW_PAPER_NAME_CHARS);
        return n;
    case DC_BINS:
        for (const SpoolerBin &b : SpoolerBinTable) spooler_put(output, n++, b.number);
        return n;
    case DC_BINNAMES:
        for (const SpoolerBin &b : SpoolerBinTable) spooler_put_name(output, n++, b.name, QW_BIN_NAME_CHARS);
        return n;
    case DC_ENUMRESOLUTIONS:
        for (const int32_t *r : SpoolerResolutionTable) {
            spooler_put(output, 2 * n, r[0]);
            spooler_put(output, 2 * n + 1, r[1]);
            n++;
        }
        return n;
    default: return -1;
    }
}

QwPrinterPage spooler_page_of(const QwDevMode *dm) {
    QwPrinterPage page{2100, 2970, 300, 300};
    if (!dm) return page;
    uint32_t f = dm->dmFields;
    if ((f & DM_PAPERSIZE) && dm->dmPaperSize > 0) {
        for (const SpoolerPaper &s : SpoolerPaperTable)
            if (s.number == dm->dmPaperSize) page.width = s.width, page.length = s.length;
    } else if ((f & DM_PAPERLENGTH) && (f & DM_PAPERWIDTH) && dm->dmPaperLength > 0 && dm->dmPaperWidth > 0) {
        page.width = dm->dmPaperWidth, page.length = dm->dmPaperLength;
    }
    if ((f & DM_PRINTQUALITY) && dm->dmPrintQuality > 0) {
        page.dpi_x = dm->dmPrintQuality;
        page.dpi_y = (f & DM_YRESOLUTION) && dm->dmYResolution > 0 ? dm->dmYResolution : dm->dmPrintQuality;
    } else if ((f & DM_PRINTQUALITY) && dm->dmPrintQuality == DMRES_HIGH) {
        page.dpi_x = page.dpi_y = 600;
    }
    // Held to what the driver lists, so that a page is never larger than it can print.
    if (page.dpi_x > 600) page.dpi_x = 600;
    if (page.dpi_y > 600) page.dpi_y = 600;
    if ((f & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE) std::swap(page.width, page.length);
    return page;
}

void qwt_print_dialog_answer(int32_t answer) { spooler_dialog_answers.push_back(answer); }

void spooler_reset() {
    spooler_open.clear();
    spooler_dialog_answers.clear();
    spooler_next_handle = 1;
}

// The Printer object and the printer services (see printer.h).
#include "gui/printer.h"

#include <algorithm>
#include <cstring>

#include "err.h"
#include "gui/create/ctlservices.h"
#include "gui/destroy/destroy.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/keptvals.h"
#include "gui/props/setter.h"
#include "host/draw/dc.h"
#include "host/draw/printdoc.h"
#include "host/window/comdlg.h"
#include "host/window/dialogs.h"
#include "ide/printfont.h"
#include "host/window/user.h"
#include "kernels/fpx.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "sets/sets.h"
#include "status.h"
#include "sysfns/errtext.h"

namespace {

constexpr char PRN_SOURCE[] = "printer";
enum { PRN_L_CAPABILITY = 1, PRN_L_PAPER, PRN_L_BIN, PRN_L_LIMIT };
// Property numbers.
enum {
    PRN_P_PNAME = 8, PRN_P_ORIENTATION = 200, PRN_P_COPIES, PRN_P_PRINTRANGE, PRN_P_COLLATE, PRN_P_PAPERSIZE,
    PRN_P_PAPERSIZES, PRN_P_PAPERSOURCE, PRN_P_PAPERSOURCES, PRN_P_COLORMODE, PRN_P_RESOLUTION, PRN_P_RESOLUTIONS,
    PRN_P_DUPLEX,
};
const int PRN_DEVMODE_SLOT = 66;              // the held device mode (bytes)
const uint32_t PRN_ORIENT_SHIFT = 25, PRN_ORIENT_MASK = 3u << 25;  // flag bits 25-26; 3: not given
const size_t PRN_PNAME_MESSAGE_MAX = 335;
const char16_t *const PRN_NO_CAPABILITY = u"The printer driver does not support this capability.";
Word prn_building = 0;  // the Printer whose ⎕WC batch is in the staging record

std::u16string prn_text(Word v) {
    std::u16string s;
    if (!ws_is_block(v) || !ws_is_char_type(ws_elem_type(ws_ptr(v)))) return s;
    Word *a = ws_ptr(v);
    for (Word i = 0; i < ws_array_count(a); i++) {
        uint32_t c = char_at(a, i);
        s += c > 0xFFFF ? u'\xFFFD' : (char16_t)c;
    }
    return s;
}

QwHdc prn_dc(Word index) {
    uint8_t *r = gui_object_find(index);
    return r ? (QwHdc)gui_rec_u64(r, GREC_OS_HANDLE) : 0;
}
void prn_set_dc(Word index, QwHdc dc) {
    if (uint8_t *r = gui_object_find(index)) gui_rec_set_u64(r, GREC_OS_HANDLE, dc);
}
bool prn_job_open(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && gui_rec_u32(r, GREC_PRINTER_DOC) != 0;
}
void prn_set_job(Word index, bool open) {
    if (uint8_t *r = gui_object_find(index)) gui_rec_set_u32(r, GREC_PRINTER_DOC, open ? 1 : 0);
}

// The kept device mode's bytes, null when none (an empty one marks a printer left unusable).
Word prn_kept(Word index) { return gui_held_value(index, PRN_DEVMODE_SLOT); }
bool prn_has_devmode(Word index) {
    Word v = prn_kept(index);
    return ws_is_block(v) && ws_array_count(ws_ptr(v)) >= QW_DEVMODE_BYTES;
}

// Temporary copies of device modes, aligned for the record.
struct PrnMode {
    std::vector<uint8_t> bytes;
    QwDevMode *dm() { return bytes.size() >= sizeof(QwDevMode) ? reinterpret_cast<QwDevMode *>(bytes.data()) : nullptr; }
};

struct PrnX87 {
    PrnX87() { x87_save_state(); }
    ~PrnX87() { x87_restore_state(); }
};

Word prn_int(int32_t v) { return ws_word(pk_int_scalar(v)); }
Word prn_str(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }
Word prn_str(const std::u16string &s) { return prn_str(s.c_str()); }

// A nested vector of n items made one by one by item(i) (each one count); an empty one has the
// empty text as its prototype.
template <class F>
Word prn_nested(Word n, F item) {
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    memset(ws_array_data(ws_ptr(out.value)), 0, (n ? n : 1) * sizeof(Word));
    if (!n) ws_array_data(ws_ptr(out.value))[0] = prn_str(u"");
    for (Word i = 0; i < n; i++) {
        Word v = item(i);
        ws_array_data(ws_ptr(out.value))[i] = v;
    }
    roots_unlink(&out);
    return out.value;
}

const char16_t *prn_orientation_name(int16_t v) { return v == DMORIENT_LANDSCAPE ? u"Landscape" : u"Portrait"; }
const char16_t *prn_quality_name(int16_t v) {
    static const char16_t *const names[] = {u"Draft", u"Low", u"Medium", u"High"};
    return v <= -1 && v >= -4 ? names[-v - 1] : nullptr;
}
const char16_t *prn_duplex_name(int16_t v) {
    static const char16_t *const names[] = {u"Simplex", u"Vertical", u"Horizontal"};
    return v >= 1 && v <= 3 ? names[v - 1] : nullptr;
}

void prn_limit() { err_raise(EN_LIMIT, 0, 0, PRN_SOURCE, PRN_L_LIMIT); }

// The cached default page width, and the development tools' device mode with its printer.
int32_t prn_cached_twips = 0;
std::u16string prn_setup_device;
std::vector<uint8_t> prn_setup_mode;
std::u16string prn_properties_device;
std::vector<uint8_t> prn_properties_mode;

}  // namespace

// ---- Naming the printer ----

bool prn_printer_info(const std::u16string &device, std::u16string *driver, std::u16string *port) {
    QwPrinterHandle h = 0;
    if (!qw_open_printer(device.c_str(), &h)) return false;
    QwPrinterInfo2 info;
    bool ok = qw_get_printer(h, &info);
    qw_close_printer(h);
    if (!ok) return false;
    if (driver) *driver = info.driver_name;
    if (port) *port = info.port_name;
    return true;
}

std::vector<QwPrinterInfo5> prn_enum(uint32_t flags) {
    std::vector<QwPrinterInfo5> out;
    try {
        qw_enum_printers(flags, &out);
    } catch (const std::bad_alloc &) {
        prn_limit();
    }
    return out;
}

bool prn_default_names(std::u16string *device, std::u16string *driver, std::u16string *port) {
    char16_t name[1024];
    uint32_t size = 1024;
    if (!qw_get_default_printer(name, &size)) return false;
    *device = name;
    std::u16string found;
    for (const QwPrinterInfo5 &p : prn_enum(PRINTER_ENUM_LOCAL | PRINTER_ENUM_DEFAULT))
        if (p.printer_name == *device) found = p.port_name;
    if (found.empty() || driver) {
        std::u16string info_port;
        if (!prn_printer_info(*device, driver, &info_port)) return false;
        if (found.empty()) found = info_port;
    }
    if (port) *port = found;
    return true;
}

bool prn_names(Word index, std::u16string *device, std::u16string *port, std::u16string *driver) {
    std::u16string text = prn_text(gui_held_value(index, GS_TEXT));
    if (text.empty()) return prn_default_names(device, driver, port);
    size_t first = text.find(u',');
    if (first == std::u16string::npos || first + 1 >= text.size()) return false;
    size_t second = text.find(u',', first + 1);
    *device = text.substr(0, first);
    std::u16string p = text.substr(first + 1, second == std::u16string::npos ? std::u16string::npos : second - first - 1);
    if (p.empty()) return false;
    if (port) *port = p;
    if (driver && !prn_printer_info(*device, driver, nullptr)) return false;
    return true;
}

// ---- Device modes ----

int32_t prn_devmode_get(Word index, std::vector<uint8_t> *buffer) {
    std::u16string device, port;
    QwPrinterHandle h = 0;
    if (!prn_names(index, &device, &port, nullptr) || !qw_open_printer(device.c_str(), &h)) {
        std::u16string message = u"Invalid PName value: " + prn_text(gui_held_value(index, GS_TEXT));
        if (message.size() > PRN_PNAME_MESSAGE_MAX) message.resize(PRN_PNAME_MESSAGE_MAX);
        status_error(u"%ls", message.c_str());
        return 0;
    }
    QwHwnd owner = (QwHwnd)gui_object_hwnd(GUI_ROOT);
    int32_t answer;
    if (!buffer) {
        answer = qw_document_properties(owner, h, device.c_str(), nullptr, nullptr, 0);
        answer = answer > 0 ? answer : 0;
    } else {
        int32_t size = qw_document_properties(owner, h, device.c_str(), nullptr, nullptr, 0);
        if (size <= 0) {
            answer = 0;
        } else {
            buffer->assign((size_t)size, 0);
            answer = qw_document_properties(owner, h, device.c_str(), reinterpret_cast<QwDevMode *>(buffer->data()),
                                            nullptr, DM_OUT_BUFFER) == IDOK ? 0 : -1;
        }
    }
    qw_close_printer(h);
    return answer;
}

void prn_store_devmode(Word index, const uint8_t *bytes, size_t count) {
    Word v = prn_kept(index);
    if (ws_is_block(v) && (size_t)ws_array_count(ws_ptr(v)) == count && count) {
        memcpy(ws_array_data(ws_ptr(v)), bytes, count);
        return;
    }
    Word *a = ws_alloc_array(ET_INT8, 1, (Word)count);
    if (count) memcpy(ws_array_data(a), bytes, count);
    gui_held_set(index, PRN_DEVMODE_SLOT, ws_word(a));
}

std::vector<uint8_t> prn_devmode(Word index) {
    if (prn_has_devmode(index)) {
        Word *a = ws_ptr(prn_kept(index));
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(a));
        return std::vector<uint8_t>(d, d + ws_array_count(a));
    }
    std::vector<uint8_t> fresh;
    if (prn_devmode_get(index, &fresh) != 0) fresh.clear();
    return fresh;
}

// ---- Capabilities ----

namespace {

// The capability's list and the matching numbers for the object's printer; false (the driver's
// message reported) when either is empty or unavailable.
struct PrnLists {
    std::vector<char16_t> names;  // chars entries of chars characters
    int chars = 0;
    std::vector<int32_t> sizes;   // width, length pairs
    std::vector<int16_t> numbers;
    int32_t count = 0;
};

int32_t prn_query(Word index, int32_t capability, std::vector<uint8_t> *out, size_t entry) {
    std::u16string device, port;
    if (!prn_names(index, &device, &port, nullptr)) return -1;
    std::vector<uint8_t> mode = prn_devmode(index);
    const QwDevMode *dm = mode.size() >= sizeof(QwDevMode) ? reinterpret_cast<const QwDevMode *>(mode.data()) : nullptr;
    int32_t n = qw_device_capabilities(device.c_str(), port.c_str(), capability, nullptr, dm);
    if (n <= 0) return n;
    try {
        out->assign((size_t)n * entry, 0);
    } catch (const std::bad_alloc &) {
        prn_limit();
    }
    return qw_device_capabilities(device.c_str(), port.c_str(), capability, out->data(), dm);
}

[[noreturn]] void prn_capability_failed(int line) {
    status_error(u"%ls", PRN_NO_CAPABILITY);
    err_raise(EN_DOMAIN, 0, 0, PRN_SOURCE, line);
}

bool prn_same_prefix(const char16_t *entry, int chars, const char16_t *name) {
    int n = 0;
    while (n < chars && entry[n]) n++;
    if (!n) return false;
    for (int i = 0; i < n; i++) {
        char16_t a = entry[i], b = name[i];
        if (!b) return false;
        if (a >= u'a' && a <= u'z') a = (char16_t)(a - 32);
        if (b >= u'a' && b <= u'z') b = (char16_t)(b - 32);
        if (a != b) return false;
    }
    return true;
}

}  // namespace

void prn_capability_find(Word index, PrnCapBlock *block, int32_t capability) {
    bool bins = capability == DC_BINS || capability == DC_BINNAMES;
    int chars = bins ? QW_BIN_NAME_CHARS : QW_PAPER_NAME_CHARS;
    std::vector<uint8_t> list, numbers;
    int32_t n;
    if (capability == DC_PAPERSIZE) n = prn_query(index, DC_PAPERSIZE, &list, 2 * sizeof(int32_t));
    else n = prn_query(index, bins ? DC_BINNAMES : DC_PAPERNAMES, &list, (size_t)chars * sizeof(char16_t));
    int32_t m = prn_query(index, bins ? DC_BINS : DC_PAPERS, &numbers, sizeof(int16_t));
    if (n <= 0 || m <= 0) prn_capability_failed(bins ? PRN_L_BIN : PRN_L_PAPER);
    const int16_t *num = reinterpret_cast<const int16_t *>(numbers.data());
    int32_t count = std::min(n, m);
    for (int32_t i = 0; i < count; i++) {
        bool match = false;
        if (capability == DC_PAPERS || capability == DC_BINS) {
            match = num[i] == block->number;
            if (match) {
                const char16_t *e = reinterpret_cast<const char16_t *>(list.data()) + (size_t)i * chars;
                int k = 0;
                for (; k < chars && e[k] && k < 255; k++) block->name[k] = e[k];
                block->name[k] = 0;
            }
        } else if (capability == DC_PAPERSIZE) {
            const int32_t *s = reinterpret_cast<const int32_t *>(list.data()) + 2 * (size_t)i;
            match = s[0] == block->width && s[1] == block->length;
        } else {
            match = prn_same_prefix(reinterpret_cast<const char16_t *>(list.data()) + (size_t)i * chars, chars, block->name);
        }
        if (match) {
            if (capability != DC_PAPERS && capability != DC_BINS) block->number = num[i];
            block->found = 1;
            return;
        }
    }
}

Word prn_capability_list(Word index, int32_t capability) {
    std::vector<uint8_t> list;
    bool names = capability == DC_PAPERNAMES || capability == DC_BINNAMES;
    int chars = capability == DC_BINNAMES ? QW_BIN_NAME_CHARS : QW_PAPER_NAME_CHARS;
    int32_t n = prn_query(index, capability, &list, names ? (size_t)chars * sizeof(char16_t) : 2 * sizeof(int32_t));
    if (n <= 0) return 0;
    return prn_nested((Word)n, [&](Word i) {
        if (names) {
            const char16_t *e = reinterpret_cast<const char16_t *>(list.data()) + (size_t)i * chars;
            return prn_str(std::u16string(e, std::find(e, e + chars, u'\0')));
        }
        const int32_t *p = reinterpret_cast<const int32_t *>(list.data()) + 2 * (size_t)i;
        // Papers as (length, width), resolutions as (x, y).
        return capability == DC_PAPERSIZE ? gui_pair_int32(p[1], p[0]) : gui_pair_int32(p[0], p[1]);
    });
}

// ---- The staged settings ----

// A staged Resolution into the device mode: the quality (a keyword's negative code, or dots
// across) and, for dots, the dots down; held to the record's 16 bits.
static void prn_put_resolution(QwDevMode *dm, const int32_t *resolution) {
    dm->dmPrintQuality = (int16_t)std::min(resolution[0], 32767);
    dm->dmFields |= DM_PRINTQUALITY;
    if (resolution[0] > 0) {
        dm->dmYResolution = (int16_t)std::min(resolution[1], 32767);
        dm->dmFields |= DM_YRESOLUTION;
    }
}

// The number of a paper or bin by name (DC_PAPERNAMES or DC_BINNAMES); -1 when none matches.
static int32_t prn_number_of(Word index, const char16_t *name, int32_t capability) {
    PrnCapBlock b{};
    std::u16string_view(name).substr(0, 255).copy(b.name, 255);
    prn_capability_find(index, &b, capability);
    return b.found ? b.number : -1;
}

bool prn_apply_staged(Word index, QwDevMode *dm) {
    const GuiPropStaging &s = gui_staging;
    uint32_t orientation = (s.flags & PRN_ORIENT_MASK) >> PRN_ORIENT_SHIFT;
    if (orientation != 3) {
        dm->dmOrientation = (int16_t)(orientation + 1);
        dm->dmFields |= DM_ORIENTATION;
    }
    if (GivenPropertyFlags[PRN_P_COPIES] && s.copies > 0) {
        dm->dmCopies = (int16_t)s.copies;
        dm->dmFields |= DM_COPIES;
    }
    if (GivenPropertyFlags[PRN_P_COLLATE]) {
        dm->dmCollate = s.collate ? 1 : 0;
        dm->dmFields |= DM_COLLATE;
    }
    if (s.color_mode) {
        dm->dmColor = (int16_t)s.color_mode;
        dm->dmFields |= DM_COLOR;
    }
    if (s.paper_source[0]) {
        int32_t bin = prn_number_of(index, s.paper_source, DC_BINNAMES);
        if (bin < 0) return false;
        dm->dmDefaultSource = (int16_t)bin;
        dm->dmFields |= DM_DEFAULTSOURCE;
    }
    if (s.paper_name[0]) {
        int32_t paper = prn_number_of(index, s.paper_name, DC_PAPERNAMES);
        if (paper < 0) return false;
        dm->dmPaperSize = (int16_t)paper;
        dm->dmFields |= DM_PAPERSIZE;
    } else if (s.paper_dims[0]) {
        PrnCapBlock b{};
        b.length = s.paper_dims[0], b.width = s.paper_dims[1];
        prn_capability_find(index, &b, DC_PAPERSIZE);
        if (!b.found) return false;
        dm->dmPaperLength = (int16_t)s.paper_dims[0];
        dm->dmPaperWidth = (int16_t)s.paper_dims[1];
        dm->dmPaperSize = 0;
        dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    }
    if (s.resolution[0]) prn_put_resolution(dm, s.resolution);
    if (s.duplex) {
        dm->dmDuplex = (int16_t)s.duplex;
        dm->dmFields |= DM_DUPLEX;
    }
    return true;
}

// ---- DCs and jobs ----

QwHdc prn_object_dc(Word index, bool info_only) {
    std::u16string device, port, driver;
    if (!prn_names(index, &device, &port, &driver)) return 0;
    std::vector<uint8_t> mode = prn_devmode(index);
    const QwDevMode *dm = mode.size() >= sizeof(QwDevMode) ? reinterpret_cast<const QwDevMode *>(mode.data()) : nullptr;
    PrnX87 keep;
    return qw_create_dc(driver.c_str(), device.c_str(), info_only ? u"LPT1:" : port.c_str(), dm);
}

bool prn_open(Word index) {
    if (prn_dc(index)) return true;
    Word kept = prn_kept(index);
    if (ws_is_block(kept) && !prn_has_devmode(index)) return false;  // left unusable at its creation
    if (!kept) {
        if (prn_devmode_get(index, nullptr) <= 0) return false;
        PrnMode mode;
        if (prn_devmode_get(index, &mode.bytes) != 0 || !mode.dm()) return false;
        if (prn_building == index && !prn_apply_staged(index, mode.dm())) {
            prn_store_devmode(index, nullptr, 0);  // a paper or bin the driver does not know
            return false;
        }
        prn_store_devmode(index, mode.bytes.data(), mode.bytes.size());
    }
    QwHdc dc = prn_object_dc(index, false);
    prn_set_dc(index, dc);
    prn_set_job(index, false);
    return dc != 0;
}

int gui_create_printer(Word index, int) {
    // A Printer saved in an older, shorter layout is made current first: no device context or
    // job of the process that saved it carries over.
    if (gui_block_upgrade(index, 0)) {
        prn_set_dc(index, 0);
        prn_set_job(index, false);
    }
    const int32_t *range = gui_staging.print_range;
    for (int i = 0; i < 5; i++) gui_kept_set(index, KEPT_PRINT_RANGE + i, range[i]);
    prn_building = index;
    uint32_t error = err_guarded([&] { prn_open(index); });
    prn_building = 0;
    if (error) {
        err_raise_again(error);
    }
    return 1;
}

bool prn_start_job(Word index) {
    if (!prn_open(index)) return false;
    QwHdc dc = prn_dc(index);
    if (!prn_job_open(index)) {
        char16_t name[256];
        gui_object_name(index, name, 256);
        bool started = qw_start_doc(dc, name) > 0;
        if (started) qw_start_page(dc);
        prn_set_job(index, started);
    }
    return dc && prn_job_open(index);
}

void prn_close(Word index) {
    QwHdc dc = prn_dc(index);
    if (!dc) return;
    PrnX87 keep;
    if (prn_job_open(index)) {
        qw_end_page(dc);
        qw_end_doc(dc);
        prn_set_job(index, false);
    }
    qw_delete_dc(dc);
    prn_set_dc(index, 0);
}

void prn_recreate_dc(Word index) {
    prn_close(index);
    QwHdc dc = prn_object_dc(index, false);
    prn_set_dc(index, dc);
    prn_set_job(index, false);
}

bool prn_reset_dc(Word index, const QwDevMode *dm) {
    QwHdc dc = prn_dc(index);
    if (!dc) return false;
    bool job = prn_job_open(index);
    if (job) qw_end_page(dc);
    bool ok = qw_reset_dc(dc, dm) != 0;
    if (job) qw_start_page(dc);
    return ok;
}

// ---- Methods ----

int prn_method(Word index, int64_t method) {
    QwHdc dc = prn_dc(index);
    switch (method) {
    case 100:
        if (dc && prn_job_open(index)) {
            PrnX87 keep;
            qw_end_page(dc);
            qw_end_doc(dc);
            prn_set_job(index, false);
        }
        break;
    case 101: {
        PrnX87 keep;
        QwHwnd focus = qw_get_focus();
        std::u16string device, port;
        QwPrinterHandle h = 0;
        PrnMode mode{prn_devmode(index)};
        if (mode.dm() && prn_names(index, &device, &port, nullptr) && qw_open_printer(device.c_str(), &h)) {
            int32_t answer = qw_document_properties((QwHwnd)gui_object_hwnd(GUI_ROOT), h, device.c_str(), mode.dm(), mode.dm(),
                                                    DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
            qw_close_printer(h);
            if (answer == IDOK) {
                prn_store_devmode(index, mode.bytes.data(), mode.bytes.size());
                prn_recreate_dc(index);
            }
        }
        if (focus && qw_is_window(focus)) qw_set_focus(focus);
        break;
    }
    case 102:
        if (dc && prn_job_open(index)) {
            qw_end_page(dc);
            qw_start_page(dc);
        }
        break;
    case 103:
        if (dc && prn_job_open(index)) {
            prn_set_job(index, false);
            qw_abort_doc(dc);
        }
        break;
    default: break;
    }
    return 1;
}

// ---- Properties ----

bool prn_is_property(int property) {
    return property == PRN_P_PNAME || (property >= PRN_P_ORIENTATION && property <= PRN_P_DUPLEX);
}

void prn_set_property(Word index, int property) {
    if (property == PRN_P_PNAME) {  // a new printer: its name kept, the DC made again for it
        gui_held_set(index, GS_TEXT, ws_counted(*gui_stage_slot(GS_TEXT)));
        if (prn_has_devmode(index)) prn_recreate_dc(index);
        else prn_open(index);  // a printer that could not be named before gets its device mode now
        return;
    }
    if (property == PRN_P_PRINTRANGE) {
        if (!prn_has_devmode(index)) return;
        for (int i = 0; i < 5; i++) gui_kept_set(index, KEPT_PRINT_RANGE + i, gui_staging.print_range[i]);
        return;
    }
    if (!prn_has_devmode(index)) return;
    PrnMode mode{prn_devmode(index)};
    QwDevMode *dm = mode.dm();
    const GuiPropStaging &s = gui_staging;
    bool reset = false;
    switch (property) {
    case PRN_P_ORIENTATION: {
        uint32_t code = (s.flags & PRN_ORIENT_MASK) >> PRN_ORIENT_SHIFT;
        if (uint8_t *r = gui_object_find(index))
            gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~PRN_ORIENT_MASK) | (s.flags & PRN_ORIENT_MASK));
        dm->dmOrientation = (int16_t)(code + 1);
        dm->dmFields |= DM_ORIENTATION;
        reset = true;
        break;
    }
    case PRN_P_COPIES:
        dm->dmCopies = (int16_t)s.copies;
        dm->dmFields |= DM_COPIES;
        break;
    case PRN_P_COLLATE:
        dm->dmCollate = s.collate ? 1 : 0;
        dm->dmFields |= DM_COLLATE;
        break;
    case PRN_P_PAPERSIZE: {
        PrnCapBlock b{};
        if (s.paper_dims[0]) {
            b.length = s.paper_dims[0], b.width = s.paper_dims[1];
            prn_capability_find(index, &b, DC_PAPERSIZE);
            if (!b.found) err_raise(EN_DOMAIN, 0, 0, PRN_SOURCE, PRN_L_PAPER);
            dm->dmPaperLength = (int16_t)s.paper_dims[0];
            dm->dmPaperWidth = (int16_t)s.paper_dims[1];
            dm->dmPaperSize = 0;
            dm->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        } else {
            int32_t paper = prn_number_of(index, s.paper_name, DC_PAPERNAMES);
            if (paper < 0) err_raise(EN_DOMAIN, 0, 0, PRN_SOURCE, PRN_L_PAPER);
            dm->dmPaperSize = (int16_t)paper;
            dm->dmFields |= DM_PAPERSIZE;
            dm->dmPaperLength = dm->dmPaperWidth = 0;
        }
        reset = true;
        break;
    }
    case PRN_P_PAPERSOURCE: {
        int32_t bin = prn_number_of(index, s.paper_source, DC_BINNAMES);
        if (bin < 0) err_raise(EN_DOMAIN, 0, 0, PRN_SOURCE, PRN_L_BIN);
        dm->dmDefaultSource = (int16_t)bin;
        dm->dmFields |= DM_DEFAULTSOURCE;
        reset = true;
        break;
    }
    case PRN_P_COLORMODE:
        if (s.color_mode) {
            dm->dmColor = (int16_t)s.color_mode;
            dm->dmFields |= DM_COLOR;
        }
        break;
    case PRN_P_RESOLUTION: prn_put_resolution(dm, s.resolution); break;
    case PRN_P_DUPLEX:
        dm->dmDuplex = (int16_t)s.duplex;
        dm->dmFields |= DM_DUPLEX;
        break;
    default: break;
    }
    prn_store_devmode(index, mode.bytes.data(), mode.bytes.size());
    if (reset) {
        PrnMode now{prn_devmode(index)};
        if (!prn_reset_dc(index, now.dm())) prn_recreate_dc(index);
    } else {
        prn_recreate_dc(index);
    }
}

Word prn_paper_sizes(Word index) {
    std::vector<uint8_t> names, sizes;
    int32_t n = prn_query(index, DC_PAPERNAMES, &names, QW_PAPER_NAME_CHARS * sizeof(char16_t));
    int32_t m = prn_query(index, DC_PAPERSIZE, &sizes, 2 * sizeof(int32_t));
    int32_t count = n > 0 ? n : m;
    if (count <= 0) return 0;
    return prn_nested((Word)count, [&](Word i) {
        LocalRoot name;
        std::u16string text;
        if ((int32_t)i < n) {
            const char16_t *e = reinterpret_cast<const char16_t *>(names.data()) + (size_t)i * QW_PAPER_NAME_CHARS;
            text.assign(e, std::find(e, e + QW_PAPER_NAME_CHARS, u'\0'));
        }
        roots_link(&name, prn_str(text));
        const int32_t *s = (int32_t)i < m ? reinterpret_cast<const int32_t *>(sizes.data()) + 2 * (size_t)i : nullptr;
        Word pair = s ? gui_pair_int32(s[1], s[0]) : gui_pair_int32(0, 0);
        Word *row = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(row)[0] = name.value;
        ws_array_data(row)[1] = pair;
        roots_unlink(&name);
        return ws_word(row);
    });
}

bool prn_get_property(Word index, int property, Word *out) {
    if (!prn_is_property(property)) return false;
    *out = 0;
    if (property == PRN_P_PNAME) {
        if (Word v = gui_held_value(index, GS_TEXT)) *out = ws_counted(v);
        return true;
    }
    if (property == PRN_P_PRINTRANGE) {
        int32_t r[5];
        for (int i = 0; i < 5; i++) r[i] = (int32_t)gui_kept(index, KEPT_PRINT_RANGE + i);
        if (!prn_has_devmode(index) || r[0] < 0 || r[0] > 2) return true;
        static const char16_t *const kinds[] = {u"All", u"Selection", u"Pages"};
        if (r[0] < 2) {
            *out = prn_str(kinds[r[0]]);
            return true;
        }
        bool fourth = r[4] != 0 || r[3] != 65535;
        *out = prn_nested(fourth ? 4 : 3, [&](Word i) -> Word {
            if (i == 0) return prn_str(kinds[2]);
            if (i < 3) return prn_int(r[i]);
            if (r[3] != 65535) return prn_int(r[3]);
            Word *b = gui_object_block((Word)r[4]);
            return b ? ws_counted(b[GOB_SPACE]) : prn_int(r[4]);
        });
        return true;
    }
    if (!prn_has_devmode(index)) return true;
    PrnMode mode{prn_devmode(index)};
    const QwDevMode *dm = mode.dm();
    uint32_t f = dm->dmFields;
    // The DC's numbers, from a DC taken for the question when the object has none.
    auto caps = [&](int32_t which) {
        QwHdc dc = prn_dc(index);
        bool own = !dc;
        if (own) dc = prn_object_dc(index, true);
        int32_t v = dc ? qw_get_device_caps(dc, which) : 0;
        if (own && dc) qw_delete_dc(dc);
        return v;
    };
    switch (property) {
    case PRN_P_ORIENTATION: *out = prn_str(prn_orientation_name(f & DM_ORIENTATION ? dm->dmOrientation : DMORIENT_PORTRAIT)); break;
    case PRN_P_COPIES: *out = prn_int(f & DM_COPIES ? dm->dmCopies : 1); break;
    case PRN_P_COLLATE: *out = prn_int((f & DM_COLLATE) && dm->dmCollate == 1 ? 1 : 0); break;
    case PRN_P_COLORMODE: *out = prn_int((f & DM_COLOR) && dm->dmColor == DMCOLOR_COLOR ? 1 : 0); break;
    case PRN_P_PAPERSIZE:
        if ((f & DM_PAPERSIZE) && dm->dmPaperSize > 0) {
            PrnCapBlock b{};
            b.number = dm->dmPaperSize;
            prn_capability_find(index, &b, DC_PAPERS);
            if (b.found) *out = prn_str(b.name);
        } else if ((f & DM_PAPERSIZE) && dm->dmPaperLength && dm->dmPaperWidth) {
            *out = gui_pair_int32(dm->dmPaperLength, dm->dmPaperWidth);
        } else if (!(f & DM_PAPERSIZE)) {
            int32_t dy = caps(LOGPIXELSY), dx = caps(LOGPIXELSX);
            if (dx > 0 && dy > 0) *out = gui_pair_int32(caps(PHYSICALHEIGHT) * 254 / dy, caps(PHYSICALWIDTH) * 254 / dx);
        }
        break;
    case PRN_P_PAPERSIZES: *out = prn_paper_sizes(index); break;
    case PRN_P_PAPERSOURCE:
        if (f & DM_DEFAULTSOURCE) {
            PrnCapBlock b{};
            b.number = dm->dmDefaultSource;
            prn_capability_find(index, &b, DC_BINS);
            if (b.found) *out = prn_str(b.name);
        }
        break;
    case PRN_P_PAPERSOURCES: *out = prn_capability_list(index, DC_BINNAMES); break;
    case PRN_P_RESOLUTION:
        if (f & DM_PRINTQUALITY) {
            int16_t q = dm->dmPrintQuality, y = dm->dmYResolution;
            if (q > 0) *out = gui_pair_int32(q, (f & DM_YRESOLUTION) && y > 0 ? y : q);
            else if (const char16_t *name = prn_quality_name(q)) *out = prn_str(name);
        } else {
            *out = gui_pair_int32(caps(LOGPIXELSX), caps(LOGPIXELSY));
        }
        break;
    case PRN_P_RESOLUTIONS: *out = prn_capability_list(index, DC_ENUMRESOLUTIONS); break;
    case PRN_P_DUPLEX:
        if (f & DM_DUPLEX)
            if (const char16_t *name = prn_duplex_name(dm->dmDuplex)) *out = prn_str(name);
        break;
    default: break;
    }
    return true;
}

// ---- Lists ----

Word prn_print_list() {
    std::vector<std::u16string> items;
    std::u16string device, port;
    if (prn_default_names(&device, nullptr, &port)) items.push_back(device + u"," + port);
    for (const QwPrinterInfo5 &p : prn_enum(PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_LOCAL)) {
        size_t at = 0;
        while (at <= p.port_name.size()) {
            size_t end = p.port_name.find(u',', at);
            if (end == std::u16string::npos) end = p.port_name.size();
            std::u16string one = p.port_name.substr(at, end - at);
            if (!one.empty()) items.push_back(p.printer_name + u"," + one);
            at = end + 1;
        }
    }
    if (items.empty()) return prn_nested(1, [](Word) { return ws_word(ws_alloc_array(ET_CHAR16, 1, 0)); });
    // Duplicates removed by the unique primitive.
    return set_unique_of(prn_nested((Word)items.size(), [&](Word i) { return prn_str(items[i]); }));
}

// ---- Services ----

QwHdc prn_default_dc() {
    std::u16string device, driver, port;
    if (!prn_default_names(&device, &driver, &port)) return 0;
    PrnX87 keep;
    return qw_create_dc(driver.c_str(), device.c_str(), port.c_str(), nullptr);
}

QwHdc prn_dc_from_spec(const char16_t *text) {
    if (!text || !*text) return prn_default_dc();
    std::u16string s(text), field[3];
    size_t at = 0;
    for (int i = 0; i < 3 && at <= s.size(); i++) {
        size_t end = s.find(u',', at);
        if (end == std::u16string::npos) end = s.size();
        field[i] = s.substr(at, std::min<size_t>(end - at, 255));
        at = end + 1;
    }
    PrnX87 keep;
    return qw_create_dc(field[1].empty() ? nullptr : field[1].c_str(), field[0].empty() ? nullptr : field[0].c_str(),
                        field[2].empty() ? nullptr : field[2].c_str(), nullptr);
}

int32_t prn_page_width_twips(bool refresh) {
    if (prn_cached_twips && !refresh) return prn_cached_twips;
    QwHdc dc = prn_default_dc();
    if (!dc) return 10080;  // seven inches; not kept, so a printer added later counts
    prn_cached_twips = (int32_t)(qw_get_device_caps(dc, HORZSIZE) * 1440 / 25.4);
    qw_delete_dc(dc);
    return prn_cached_twips;
}

bool prn_object_in_printer(Word index) {
    for (Word n = gui_object_vector_length() + 1; index && n; n--) {
        if (gui_object_class(index) == GC_PRINTER) return true;
        Word p = gui_parent_index(index);
        if (p == index) break;
        index = p;
    }
    return false;
}

bool prn_object_on_screen(Word index) {
    for (Word n = gui_object_vector_length() + 1; index && n; n--) {
        uint8_t *r = gui_object_find(index);
        if (!r) return true;
        if (r[GREC_KIND] == GC_PRINTER || r[GREC_KIND] == GC_METAFILE) return false;
        if (gui_kind_is_window(r[GREC_KIND])) return true;
        Word p = gui_parent_index(index);
        if (p == index) return true;
        index = p;
    }
    return true;
}

int prn_choose_font(QwHwnd owner) {
    QwLogFont lf;
    int32_t points = print_font_load(&lf);
    QwHdc dc = prn_default_dc();
    QwChooseFont cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.hDC = dc;
    cf.lpLogFont = &lf;
    cf.iPointSize = points * 10;
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_PRINTERFONTS;
    bool chosen = qw_choose_font(&cf);
    if (chosen) print_font_save(&lf, cf.iPointSize / 10);
    if (dc) {
        PrnX87 keep;
        qw_delete_dc(dc);
    }
    return chosen ? 1 : 0;
}

// The dialog of a printer over the one device mode kept for one device name: shown again on it
// for the same device; for another, a zeroed record of the driver's size is made and the name
// remembered. Answers the dialog's answer, 0 for an unknown printer.
static int prn_kept_dialog(std::u16string *kept_device, std::vector<uint8_t> *kept, const char16_t *device,
                           QwPrinterHandle printer, QwHwnd owner) {
    int32_t size = qw_document_properties(owner, printer, device, nullptr, nullptr, 0);
    if (size <= 0 || !device) return 0;
    bool same = *kept_device == device && kept->size() == (size_t)size;
    if (!same) {
        kept->assign((size_t)size, 0);
        *kept_device = device;
    }
    QwDevMode *dm = reinterpret_cast<QwDevMode *>(kept->data());
    uint32_t mode = same ? DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER : DM_IN_PROMPT | DM_OUT_BUFFER;
    return qw_document_properties(owner, printer, device, dm, same ? dm : nullptr, mode);
}

int prn_setup_settings(const char16_t *device, QwPrinterHandle printer, QwHwnd owner) {
    return prn_kept_dialog(&prn_setup_device, &prn_setup_mode, device, printer, owner);
}

QwHdc printer_dc_create() { return prn_default_dc(); }

bool printer_default_name(std::u16string *name, std::u16string *driver, std::u16string *port) {
    return prn_default_names(name, driver, port);
}

int printer_port_name(const char16_t *name, std::u16string *driver, std::u16string *port) {
    return name && prn_printer_info(name, driver, port) ? 1 : 0;
}

const QwDevMode *printer_kept_mode(const char16_t *name) {
    if (!name || prn_properties_mode.size() < sizeof(QwDevMode) || prn_properties_device.size() != std::char_traits<char16_t>::length(name))
        return nullptr;
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c; };
    for (size_t i = 0; i < prn_properties_device.size(); i++)
        if (fold(prn_properties_device[i]) != fold(name[i])) return nullptr;
    const QwDevMode *dm = reinterpret_cast<const QwDevMode *>(prn_properties_mode.data());
    return dm->dmSize ? dm : nullptr;
}

const QwDevMode *printer_properties(const char16_t *name, QwPrinterHandle printer, QwHwnd owner) {
    int answer = prn_kept_dialog(&prn_properties_device, &prn_properties_mode, name, printer, owner);
    if (!answer) return nullptr;
    // A first dialog cancelled keeps nothing.
    QwDevMode *dm = reinterpret_cast<QwDevMode *>(prn_properties_mode.data());
    if (answer != IDOK && !dm->dmSize) {
        prn_properties_device.clear();
        prn_properties_mode.clear();
        return nullptr;
    }
    return dm;
}

void printer_kept_mode_drop() {
    prn_properties_device.clear();
    prn_properties_mode.clear();
}

void printer_services_reset() {
    prn_cached_twips = 0;
    prn_setup_device.clear();
    prn_setup_mode.clear();
    printer_kept_mode_drop();
}

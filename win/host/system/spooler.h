// The print spooler: printers, their device modes and capabilities. There is no system printer:
// the printers are the setting Printers (one "device,port[,port…]" per line); without it there is
// one, "Quorva PDF" on "FILE:". The default is the printer the setting DefaultPrinter names, else
// the first. Every printer has the one driver "Quorva", which writes each job as a PDF file into
// the spool folder (the setting SpoolFolder; printdoc.h writes the pages).
//
// Routines: spooler_printers, spooler_find, spooler_folder, qw_get_default_printer,
// qw_open_printer, qw_close_printer, qw_get_printer, qw_enum_printers, qw_document_properties,
// qw_device_capabilities, spooler_page_of, and for tests qwt_print_dialog_answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/user.h"

// The device mode: the fields of the platform's record that printing reads, in its order, then
// dmDriverExtra bytes of the driver's own (a tag and a version).
struct QwDevMode {
    char16_t dmDeviceName[32];
    uint16_t dmSpecVersion, dmDriverVersion, dmSize, dmDriverExtra;
    uint32_t dmFields;
    int16_t dmOrientation, dmPaperSize, dmPaperLength, dmPaperWidth, dmScale, dmCopies, dmDefaultSource,
        dmPrintQuality;
    int16_t dmColor, dmDuplex, dmYResolution, dmTTOption, dmCollate;
};
const uint16_t QW_DEVMODE_EXTRA = 16;
const uint32_t QW_DEVMODE_BYTES = sizeof(QwDevMode) + QW_DEVMODE_EXTRA;

constexpr uint32_t DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8,
                   DM_COPIES = 0x100, DM_DEFAULTSOURCE = 0x200, DM_PRINTQUALITY = 0x400, DM_COLOR = 0x800,
                   DM_DUPLEX = 0x1000, DM_YRESOLUTION = 0x2000, DM_COLLATE = 0x8000;
constexpr int16_t DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr int16_t DMRES_DRAFT = -1, DMRES_LOW = -2, DMRES_MEDIUM = -3, DMRES_HIGH = -4;
constexpr int16_t DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2;
constexpr int16_t DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3;
constexpr int16_t DMPAPER_LETTER = 1, DMPAPER_LEGAL = 5, DMPAPER_A4 = 9;
constexpr int16_t DMBIN_UPPER = 1, DMBIN_AUTO = 7;
// qw_document_properties' modes; its answers IDOK and IDCANCEL are the dialogs' (1, 2).
constexpr uint32_t DM_OUT_BUFFER = 2, DM_IN_PROMPT = 4, DM_IN_BUFFER = 8;
// qw_device_capabilities' lists: paper numbers (16-bit), paper sizes (width and length in
// tenths of a millimetre, 32-bit each), bin numbers (16-bit), bin names (24 characters each),
// resolutions (x and y dots per inch, 32-bit each), paper names (64 characters each).
constexpr int32_t DC_PAPERS = 2, DC_PAPERSIZE = 3, DC_BINS = 6, DC_BINNAMES = 12, DC_ENUMRESOLUTIONS = 13,
                  DC_PAPERNAMES = 16;
const int QW_PAPER_NAME_CHARS = 64, QW_BIN_NAME_CHARS = 24;
constexpr uint32_t PRINTER_ENUM_DEFAULT = 0x1, PRINTER_ENUM_LOCAL = 0x2, PRINTER_ENUM_CONNECTIONS = 0x4;

// A printer: its device name and its ports, comma-separated.
struct QwPrinter {
    std::u16string device, ports;
};
// The printers as the settings give them now (read on every call).
std::vector<QwPrinter> spooler_printers();
// The printer of a device name (case ignored), null for none; the pointer lives in *list.
const QwPrinter *spooler_find(const std::vector<QwPrinter> &list, const char16_t *device);
// The spool folder (no trailing '/'), created when missing; empty when it cannot be made.
std::string spooler_folder();

// The default printer's name into buffer of *size characters; *size is set to the characters
// needed (NUL included). False when there is no printer or the buffer is too small.
bool qw_get_default_printer(char16_t *buffer, uint32_t *size);
typedef uint32_t QwPrinterHandle;
// False (handle 0) for an unknown printer.
bool qw_open_printer(const char16_t *name, QwPrinterHandle *handle);
bool qw_close_printer(QwPrinterHandle handle);
// Level 2: the printer's name, its ports and the driver's name.
struct QwPrinterInfo2 {
    std::u16string printer_name, port_name, driver_name;
};
bool qw_get_printer(QwPrinterHandle handle, QwPrinterInfo2 *info);
// Level 5: every printer with its ports; the default one alone for PRINTER_ENUM_DEFAULT only.
struct QwPrinterInfo5 {
    std::u16string printer_name, port_name;
};
bool qw_enum_printers(uint32_t flags, std::vector<QwPrinterInfo5> *out);
// Without a mode: the bytes of the printer's device mode (QW_DEVMODE_BYTES). DM_OUT_BUFFER fills
// out with the driver's defaults, over which DM_IN_BUFFER puts the fields in sets (its dmFields);
// DM_IN_PROMPT shows the driver's dialog, which answers as a suppressed pop-up does (IDOK, the
// record as it came) unless a test scripted the answer. Negative for an unknown printer.
int32_t qw_document_properties(QwHwnd owner, QwPrinterHandle handle, const char16_t *device, QwDevMode *out,
                               const QwDevMode *in, uint32_t mode);
// The entries of a capability list (written to output when given), -1 for an unknown device or
// capability.
int32_t qw_device_capabilities(const char16_t *device, const char16_t *port, int32_t capability, void *output,
                               const QwDevMode *dm);

// The page a device mode describes: its size in tenths of a millimetre (width and length after
// the orientation) and its dots per inch.
struct QwPrinterPage {
    int32_t width, length, dpi_x, dpi_y;
};
QwPrinterPage spooler_page_of(const QwDevMode *dm);

// The next prompting qw_document_properties answers answer (IDOK or IDCANCEL) once.
void qwt_print_dialog_answer(int32_t answer);
void spooler_reset();

// The Printer object: a printer as a drawing surface. Its record holds the printer DC (the
// handle field) and the job-open word; its held values the PName text ("device,port", empty for
// the default printer) and the device mode it keeps once the printer was first opened; its kept
// numbers the print range. A job starts at the first drawing (prn_start_job) and ends with Print,
// Abort or the object's destruction; the staged printer properties become device-mode fields.
// Also the printer services the development tools use (the default printer's DC, names and
// page width, the printer-font chooser and the print set-up), over the same spooler.
//
// Routines: prn_names, prn_default_names, prn_enum, prn_printer_info, prn_devmode_get,
// prn_apply_staged, prn_store_devmode, prn_devmode, prn_open, gui_create_printer, prn_start_job,
// prn_method, prn_is_property, prn_set_property, prn_get_property, prn_capability_list,
// prn_capability_find, prn_reset_dc, prn_recreate_dc, prn_close, prn_default_dc,
// prn_dc_from_spec, prn_object_dc, prn_page_width_twips, prn_object_in_printer,
// prn_object_on_screen, prn_print_list, prn_paper_sizes, prn_choose_font, prn_setup_settings,
// printer_dc_create, printer_default_name, printer_port_name, printer_properties, printer_kept_mode, printer_kept_mode_drop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/draw/gdi.h"
#include "host/system/spooler.h"
#include "memory/ws.h"

// The object's printer: device, port and (when asked) driver; false when it cannot be named.
bool prn_names(Word index, std::u16string *device, std::u16string *port, std::u16string *driver);
bool prn_default_names(std::u16string *device, std::u16string *driver, std::u16string *port);
std::vector<QwPrinterInfo5> prn_enum(uint32_t flags);
bool prn_printer_info(const std::u16string &device, std::u16string *driver, std::u16string *port);
// The size of the object's device mode (buffer null) or 0 after filling buffer; 0 when the
// printer cannot be named ("Invalid PName value: " reported).
int32_t prn_devmode_get(Word index, std::vector<uint8_t> *buffer);
// The staged settings written into dm; false when a named paper or bin does not exist.
bool prn_apply_staged(Word index, QwDevMode *dm);
void prn_store_devmode(Word index, const uint8_t *bytes, size_t count);
// The object's device mode (a copy of the kept one), or the driver's; empty when neither.
std::vector<uint8_t> prn_devmode(Word index);
// Makes sure the printer has a DC (its device mode made first); false when it has none.
bool prn_open(Word index);
// The Printer's creator (no window): the DC made when it can be.
int gui_create_printer(Word index, int);
// prn_open, then a document and a page when no job is open; true when a job is open.
bool prn_start_job(Word index);
// Print 100, Setup 101, NewPage 102, Abort 103; answers the status 1.
int prn_method(Word index, int64_t method);
// Whether ⎕WS hands the property of a live Printer to prn_set_property.
bool prn_is_property(int property);
void prn_set_property(Word index, int property);
// The value of a Printer property into *out (one count); false for a property it does not own.
bool prn_get_property(Word index, int property, Word *out);
// A capability list as a nested vector (names, or pairs), 0 when there is none.
Word prn_capability_list(Word index, int32_t capability);
// A paper or bin looked up: by number its name, by size or name its number; found set on a match.
struct PrnCapBlock {
    char16_t name[256];
    int32_t width, length;
    int16_t number;
    int32_t found;
};
void prn_capability_find(Word index, PrnCapBlock *block, int32_t capability);
bool prn_reset_dc(Word index, const QwDevMode *dm);
void prn_recreate_dc(Word index);
void prn_close(Word index);
QwHdc prn_default_dc();
QwHdc prn_dc_from_spec(const char16_t *text);
QwHdc prn_object_dc(Word index, bool info_only);
int32_t prn_page_width_twips(bool refresh);
bool prn_object_in_printer(Word index);
bool prn_object_on_screen(Word index);
Word prn_print_list();
Word prn_paper_sizes(Word index);
// The printer-font dialog over the print font (ide/printfont.h): the choice stored on OK (its
// point size iPointSize / 10); answers 1 when chosen, 0 when cancelled.
int prn_choose_font(QwHwnd owner);
// The print set-up dialog for a device name, keeping one device mode for it across calls;
// answers the dialog's IDOK or IDCANCEL, or 0 for an unknown printer.
int prn_setup_settings(const char16_t *device, QwPrinterHandle printer, QwHwnd owner);

// The development tools' printer services.
QwHdc printer_dc_create();
bool printer_default_name(std::u16string *name, std::u16string *driver, std::u16string *port);
// 0 for an unknown printer.
int printer_port_name(const char16_t *name, std::u16string *driver, std::u16string *port);
// The document-properties dialog of a printer; the device mode kept with its name (a later call
// for the same printer starts from it): the kept record, or null for an unknown printer.
const QwDevMode *printer_properties(const char16_t *name, QwPrinterHandle printer, QwHwnd owner);
// The device mode printer_properties last produced, when it was for this printer (names
// compared ignoring case); null otherwise.
const QwDevMode *printer_kept_mode(const char16_t *name);
// The kept device mode and its printer's name dropped (another printer was chosen).
void printer_kept_mode_drop();
void printer_services_reset();

// Print jobs on a device context (StartDoc, StartPage, EndPage, EndDoc, AbortDoc) and the
// printer DCs the spooler's printers give (CreateDC, ResetDC). A job is kept per DC, and every
// call that succeeds is logged in order so that tests can see what a printer was told. On a
// printer DC a job is a PDF file: the DC draws into a page bitmap of the paper's size at the
// device mode's dots per inch (made at its first page, white at each), each EndPage puts that
// page onto a page of the document (cairo's PDF surface), and EndDoc moves the file, written
// under a temporary name in the spool folder, to its own name made from the document's. A job
// without pages, an aborted one and one whose DC goes while it is open leave no file. Other DCs
// keep no pages.
//
// Holds: qw_start_doc, qw_start_page, qw_end_page, qw_end_doc, qw_abort_doc, qw_create_dc,
// qw_reset_dc, printdoc_device_caps, printdoc_release, printdoc_spool_name, qwt_print_calls,
// qwt_last_spool_file, printdoc_reset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/draw/gdi.h"

struct QwDevMode;

// Each answers a positive number on success (StartDoc: the job number) and 0 or less on
// failure: a stale DC, a second document, a page without a document, an end without a start,
// a spool file that cannot be written.
int32_t qw_start_doc(QwHdc dc, const char16_t *name);
int32_t qw_start_page(QwHdc dc);
int32_t qw_end_page(QwHdc dc);
int32_t qw_end_doc(QwHdc dc);  // an open page is ended first
int32_t qw_abort_doc(QwHdc dc);

// A DC of a spooler printer (device; driver and port are not looked at) with the page of dm (the
// driver's defaults when null); 0 for an unknown printer or a page too large to hold. Freed by
// qw_delete_dc. Drawing outside a page goes nowhere.
QwHdc qw_create_dc(const char16_t *driver, const char16_t *device, const char16_t *port, const QwDevMode *dm);
// A printer DC's page changed to dm's, between pages; 0 while a page is open or for another DC.
QwHdc qw_reset_dc(QwHdc dc, const QwDevMode *dm);
// A printer DC's capabilities (TECHNOLOGY, the sizes and resolutions of its page); false for
// another DC or index.
bool printdoc_device_caps(QwHdc dc, int32_t index, int32_t *answer);
// For qw_delete_dc: a printer DC forgotten (its open job abandoned); answers its page bitmap,
// which the caller frees after the DC, 0 for another DC.
QwGdiObj printdoc_release(QwHdc dc);
// The file name a document's name gives: '/', control characters and a leading '.' replaced by
// '_', at most 200 bytes, "document" for an empty name; ".pdf" added.
std::string printdoc_spool_name(const char16_t *name);

constexpr int32_t DT_RASPRINTER = 2, PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112,
                  PHYSICALOFFSETY = 113;

enum QwPrintCall { QW_PRINT_START_DOC, QW_PRINT_START_PAGE, QW_PRINT_END_PAGE, QW_PRINT_END_DOC, QW_PRINT_ABORT_DOC };
struct QwPrintEvent {
    QwHdc dc;
    QwPrintCall call;
};
// The calls that succeeded since the reset, oldest first.
const std::vector<QwPrintEvent> &qwt_print_calls();
// The path of the last spool file a document left, empty when none since the reset.
const std::string &qwt_last_spool_file();
void printdoc_reset();

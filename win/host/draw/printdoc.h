// Print jobs on a device context (StartDoc, StartPage, EndPage, EndDoc). No printer is driven
// here: a job and its open page are kept per DC, and every call that succeeds is logged in order
// so that tests can see what a printer would have been told.
//
// Holds: print jobs on a DC (qw_start_doc, qw_start_page, qw_end_page, qw_end_doc) kept per DC,
// each call that succeeded logged for tests (qwt_print_calls).
#pragma once

#include <cstdint>
#include <vector>

#include "host/draw/gdi.h"

// Each answers a positive number on success (StartDoc: the job number) and 0 or less on
// failure: a stale DC, a second document, a page without a document, an end without a start.
int32_t qw_start_doc(QwHdc dc, const char16_t *name);
int32_t qw_start_page(QwHdc dc);
int32_t qw_end_page(QwHdc dc);
int32_t qw_end_doc(QwHdc dc);  // an open page is ended first

enum QwPrintCall { QW_PRINT_START_DOC, QW_PRINT_START_PAGE, QW_PRINT_END_PAGE, QW_PRINT_END_DOC };
struct QwPrintEvent {
    QwHdc dc;
    QwPrintCall call;
};
// The calls that succeeded since the reset, oldest first.
const std::vector<QwPrintEvent> &qwt_print_calls();
void printdoc_reset();

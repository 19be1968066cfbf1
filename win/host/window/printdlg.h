// qwin's print dialog (PrintDlgW). No dialog is shown: the dialog answers the test driver's
// scripted choice, else OK with what it was given (the printer of its DEVNAMES, else the default
// one, and the given range). What it was shown last is kept for the driver: the record, its
// DEVMODE and DEVNAMES as they were on entry.
//
// Holds: the record and its flags, qw_print_dlg, qwt_print_choice, qwt_print_dialog_seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/draw/gdi.h"
#include "host/window/clipboard.h"
#include "host/window/user.h"

constexpr uint32_t PD_ALLPAGES = 0x0, PD_SELECTION = 0x1, PD_PAGENUMS = 0x2, PD_COLLATE = 0x10,
    PD_RETURNDC = 0x100, PD_USEDEVMODECOPIESANDCOLLATE = 0x40000;
// The dialog's record. hDevMode and hDevNames are movable global blocks of a QwDevMode and a
// DEVNAMES (four 16-bit character offsets of the driver, device and port names, then the default
// flag, the names after them).
struct QwPrintDlg {
    uint32_t lStructSize;
    QwHwnd hwndOwner;
    QwGlobal hDevMode, hDevNames;
    QwHdc hDC;
    uint32_t Flags;
    uint16_t nFromPage, nToPage, nMinPage, nMaxPage, nCopies;
};
struct QwDevNames {
    uint16_t wDriverOffset, wDeviceOffset, wOutputOffset, wDefault;
};

// PrintDlgW: true for OK (the record, its DEVMODE's copies and collate updated), false for Cancel
// or a record of another size.
bool qw_print_dlg(QwPrintDlg *pd);

// The next print dialog's choice: "cancel", or "ok" with any of ",pages=F-T", ",all",
// ",selection", ",copies=N", ",collate=0|1" (the rest as given).
void qwt_print_choice(const char *choice);
// What the last dialog was shown.
struct QwtPrintSeen {
    QwPrintDlg record;
    std::vector<uint8_t> devmode;
    std::u16string driver, device, port;
    int shown;  // how many dialogs ran
};
const QwtPrintSeen &qwt_print_dialog_seen();
void printdlg_reset();

// qwin's print dialog (see printdlg.h).
#include "host/window/printdlg.h"

#include <cstring>
#include <string>

#include "host/system/spooler.h"

namespace {

std::string printdlg_choice;  // empty: OK as given
QwtPrintSeen printdlg_seen{};

std::u16string printdlg_name(const char16_t *base, size_t units, uint16_t offset) {
    std::u16string s;
    for (size_t k = offset; k < units && base[k]; k++) s += base[k];
    return s;
}

// The value after key= in the choice, or -1.
long printdlg_number(const std::string &c, const char *key) {
    size_t at = c.find(key);
    return at == std::string::npos ? -1 : std::strtol(c.c_str() + at + std::strlen(key), nullptr, 10);
}

}  // namespace

void qwt_print_choice(const char *choice) { printdlg_choice = choice ? choice : ""; }

const QwtPrintSeen &qwt_print_dialog_seen() { return printdlg_seen; }

void printdlg_reset() {
    printdlg_choice.clear();
    printdlg_seen = QwtPrintSeen{};
}

bool qw_print_dlg(QwPrintDlg *pd) {
    if (!pd || pd->lStructSize != sizeof(QwPrintDlg)) return false;
    int shown = printdlg_seen.shown + 1;
    printdlg_seen = QwtPrintSeen{};
    printdlg_seen.shown = shown;
    printdlg_seen.record = *pd;
    QwDevMode *dm = pd->hDevMode ? static_cast<QwDevMode *>(qw_global_lock(pd->hDevMode)) : nullptr;
    if (dm) {
        const uint8_t *b = reinterpret_cast<const uint8_t *>(dm);
        printdlg_seen.devmode.assign(b, b + qw_global_size(pd->hDevMode));
    }
    if (const char16_t *names = pd->hDevNames ? static_cast<const char16_t *>(qw_global_lock(pd->hDevNames)) : nullptr) {
        const QwDevNames *dn = reinterpret_cast<const QwDevNames *>(names);
        size_t units = qw_global_size(pd->hDevNames) / 2;
        printdlg_seen.driver = printdlg_name(names, units, dn->wDriverOffset);
        printdlg_seen.device = printdlg_name(names, units, dn->wDeviceOffset);
        printdlg_seen.port = printdlg_name(names, units, dn->wOutputOffset);
        qw_global_unlock(pd->hDevNames);
    }
    std::string c = printdlg_choice;
    printdlg_choice.clear();
    bool ok = c.compare(0, 6, "cancel") != 0;
    if (ok) {
        if (c.find(",all") != std::string::npos) pd->Flags &= ~(PD_SELECTION | PD_PAGENUMS);
        if (c.find(",selection") != std::string::npos) pd->Flags = (pd->Flags & ~PD_PAGENUMS) | PD_SELECTION;
        size_t at = c.find(",pages=");
        if (at != std::string::npos) {
            pd->Flags = (pd->Flags & ~PD_SELECTION) | PD_PAGENUMS;
            char *end = nullptr;
            pd->nFromPage = (uint16_t)std::strtol(c.c_str() + at + 7, &end, 10);
            pd->nToPage = end && *end == '-' ? (uint16_t)std::strtol(end + 1, nullptr, 10) : pd->nFromPage;
        }
        long copies = printdlg_number(c, ",copies="), collate = printdlg_number(c, ",collate=");
        bool own = (pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE) && dm;
        if (copies > 0) {
            if (own) dm->dmCopies = (int16_t)copies;
            else pd->nCopies = (uint16_t)copies;
        }
        if (collate >= 0) {
            if (own) dm->dmCollate = (int16_t)collate;
            else pd->Flags = collate ? pd->Flags | PD_COLLATE : pd->Flags & ~PD_COLLATE;
        }
    }
    if (dm) qw_global_unlock(pd->hDevMode);
    return ok;
}

// Print jobs kept per DC, and their log (see printdoc.h).
#include "host/draw/printdoc.h"

#include <unordered_map>

#include "host/draw/dc.h"

namespace {

struct PrintJob {
    int32_t number;
    bool page_open;
};
std::unordered_map<QwHdc, PrintJob> printdoc_jobs;
std::vector<QwPrintEvent> printdoc_log;
int32_t printdoc_next_job = 1;

// A live DC answers a mapping mode; a stale one 0. Its job goes when the DC has gone.
PrintJob *printdoc_job(QwHdc dc) {
    auto i = printdoc_jobs.find(dc);
    if (i == printdoc_jobs.end()) return nullptr;
    if (!qw_get_map_mode(dc)) {
        printdoc_jobs.erase(i);
        return nullptr;
    }
    return &i->second;
}

int32_t printdoc_logged(QwHdc dc, QwPrintCall call, int32_t answer) {
    printdoc_log.push_back(QwPrintEvent{dc, call});
    return answer;
}

}  // namespace

int32_t qw_start_doc(QwHdc dc, const char16_t *) {
    if (!qw_get_map_mode(dc) || printdoc_job(dc)) return 0;
    int32_t number = printdoc_next_job++;
    printdoc_jobs[dc] = PrintJob{number, false};
    return printdoc_logged(dc, QW_PRINT_START_DOC, number);
}

int32_t qw_start_page(QwHdc dc) {
    PrintJob *j = printdoc_job(dc);
    if (!j || j->page_open) return 0;
    j->page_open = true;
    return printdoc_logged(dc, QW_PRINT_START_PAGE, 1);
}

int32_t qw_end_page(QwHdc dc) {
    PrintJob *j = printdoc_job(dc);
    if (!j || !j->page_open) return 0;
    j->page_open = false;
    return printdoc_logged(dc, QW_PRINT_END_PAGE, 1);
}

int32_t qw_end_doc(QwHdc dc) {
    PrintJob *j = printdoc_job(dc);
    if (!j) return 0;
    if (j->page_open) qw_end_page(dc);
    printdoc_jobs.erase(dc);
    return printdoc_logged(dc, QW_PRINT_END_DOC, 1);
}

const std::vector<QwPrintEvent> &qwt_print_calls() { return printdoc_log; }

void printdoc_reset() {
    printdoc_jobs.clear();
    printdoc_log.clear();
    printdoc_next_job = 1;
}

// A Calendar's selection (see calsel.h).
#include "gui/props/calsel.h"

#include "controls/calendar.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/window/user.h"

static const char CALSEL_SOURCE[] = "calsel";
enum CalSelLine { CALSEL_L_SINGLE = 1, CALSEL_L_EARLY = 2 };
const int CALSEL_STYLE_SINGLE = 6;
const int32_t CALSEL_FIRST_DAY = -109206;  // 1 January 1601

static QwSystemTime calsel_date(int32_t idn) {
    QwSystemTime t;
    cal_systemtime_from_idn(idn, &t);
    return t;
}

static int32_t calsel_idn(const QwSystemTime &t) { return cal_idn_from_date(t.wYear, t.wMonth, t.wDay); }

static bool calsel_set(int32_t day) { return day != GUI_DATE_NOT_GIVEN; }

void cal_check_seldate(int style, int32_t start, int32_t end) {
    if (style == CALSEL_STYLE_SINGLE && calsel_set(end) && end != start)
        err_raise(EN_DOMAIN, 0, 0, CALSEL_SOURCE, CALSEL_L_SINGLE);
    if ((calsel_set(start) && start < CALSEL_FIRST_DAY) || (calsel_set(end) && end < CALSEL_FIRST_DAY))
        err_raise(EN_DOMAIN, 0, 0, CALSEL_SOURCE, CALSEL_L_EARLY);
}

static QwHwnd calsel_window(const uint8_t *record) {
    return record[GREC_KIND] == GK_WINDOW ? (QwHwnd)gui_rec_u64(record, GREC_HWND) : 0;
}

void cal_apply_selection(const uint8_t *record) {
    QwHwnd w = calsel_window(record);
    int32_t start = (int32_t)gui_rec_u32(record, GREC_DATE_FIELDS), end = (int32_t)gui_rec_u32(record, GREC_DATE_FIELDS + 4);
    if (!w || !calsel_set(start)) return;
    QwSystemTime pair[2] = {calsel_date(start), calsel_date(calsel_set(end) ? end : start)};
    // The control's notice of this change is the program's own: not reported.
    cal_selection_sending++;
    if (record[GREC_STYLE] == CALSEL_STYLE_SINGLE) qw_send(w, MCM_SETCURSEL, 0, reinterpret_cast<int64_t>(pair));
    else qw_send(w, MCM_SETSELRANGE, 0, reinterpret_cast<int64_t>(pair));
    cal_selection_sending--;
}

void cal_set_selection(uint8_t *record, int32_t start, int32_t end) {
    gui_rec_set_u32(record, GREC_DATE_FIELDS, (uint32_t)start);
    gui_rec_set_u32(record, GREC_DATE_FIELDS + 4, (uint32_t)end);
    cal_apply_selection(record);
}

int cal_read_selection(const uint8_t *record, int32_t *start, int32_t *end) {
    if (QwHwnd w = calsel_window(record)) {
        QwSystemTime pair[2] = {};
        if (qw_send(w, MCM_GETCURSEL, 0, reinterpret_cast<int64_t>(pair))) {
            *start = *end = calsel_idn(pair[0]);
            return 1;
        }
        if (qw_send(w, MCM_GETSELRANGE, 0, reinterpret_cast<int64_t>(pair))) {
            *start = calsel_idn(pair[0]);
            *end = calsel_idn(pair[1]);
            return 1;
        }
    }
    *start = (int32_t)gui_rec_u32(record, GREC_DATE_FIELDS);
    *end = (int32_t)gui_rec_u32(record, GREC_DATE_FIELDS + 4);
    if (!calsel_set(*start)) return 0;
    if (!calsel_set(*end)) *end = *start;
    return 1;
}

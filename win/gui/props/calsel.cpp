// A Calendar's selection (see calsel.h).
#include "gui/props/calsel.h"

#include <chrono>

#include "err.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/window/user.h"

static const char CALSEL_SOURCE[] = "calsel";
enum CalSelLine { CALSEL_L_SINGLE = 1, CALSEL_L_EARLY = 2 };
const int CALSEL_STYLE_SINGLE = 6;
const int32_t CALSEL_FIRST_DAY = -109206;  // 1 January 1601
const uint32_t CALSEL_MCM_GETCURSEL = 0x1001, CALSEL_MCM_SETCURSEL = 0x1002, CALSEL_MCM_GETSELRANGE = 0x1005,
               CALSEL_MCM_SETSELRANGE = 0x1006;

// The month calendar's date record: year, month, day of the week, day, hour, minute, second,
// milliseconds.
struct CalDate {
    uint16_t year, month, weekday, day, hour, minute, second, ms;
};

static const std::chrono::sys_days CALSEL_DAY_ZERO =
    std::chrono::sys_days(std::chrono::year{1899} / std::chrono::December / 31);

static CalDate calsel_date(int32_t idn) {
    std::chrono::sys_days d = CALSEL_DAY_ZERO + std::chrono::days(idn);
    std::chrono::year_month_day ymd(d);
    CalDate t{};
    t.year = (uint16_t)(int)ymd.year();
    t.month = (uint16_t)(unsigned)ymd.month();
    t.day = (uint16_t)(unsigned)ymd.day();
    t.weekday = (uint16_t)std::chrono::weekday(d).c_encoding();
    t.hour = 8;
    return t;
}

static int32_t calsel_idn(const CalDate &t) {
    std::chrono::year_month_day ymd(std::chrono::year{t.year}, std::chrono::month{t.month}, std::chrono::day{t.day});
    return (int32_t)(std::chrono::sys_days(ymd) - CALSEL_DAY_ZERO).count();
}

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
    CalDate pair[2] = {calsel_date(start), calsel_date(calsel_set(end) ? end : start)};
    if (record[GREC_STYLE] == CALSEL_STYLE_SINGLE) qw_send(w, CALSEL_MCM_SETCURSEL, 0, reinterpret_cast<int64_t>(pair));
    else qw_send(w, CALSEL_MCM_SETSELRANGE, 0, reinterpret_cast<int64_t>(pair));
}

void cal_set_selection(uint8_t *record, int32_t start, int32_t end) {
    gui_rec_set_u32(record, GREC_DATE_FIELDS, (uint32_t)start);
    gui_rec_set_u32(record, GREC_DATE_FIELDS + 4, (uint32_t)end);
    cal_apply_selection(record);
}

int cal_read_selection(const uint8_t *record, int32_t *start, int32_t *end) {
    if (QwHwnd w = calsel_window(record)) {
        CalDate pair[2] = {};
        if (qw_send(w, CALSEL_MCM_GETCURSEL, 0, reinterpret_cast<int64_t>(pair))) {
            *start = *end = calsel_idn(pair[0]);
            return 1;
        }
        if (qw_send(w, CALSEL_MCM_GETSELRANGE, 0, reinterpret_cast<int64_t>(pair))) {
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

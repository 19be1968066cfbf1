// qwin's system colours and metrics: fixed tables (the classic scheme at 96 dots per inch), so
// that drawing and layout come out the same on every machine; SetSysColors, or a test
// (qwt_set_sys_color), changes colours until qwin's reset puts the scheme back.
#include "host/draw/syscolor.h"

#include "host/window/monitor.h"

namespace {

// The classic colours by index, as red, green, blue.
const uint8_t SysColorTable[QW_SYS_COLORS][3] = {
    {200, 200, 200}, {0, 0, 0},       {153, 180, 209}, {191, 205, 219}, {240, 240, 240},
    {255, 255, 255}, {100, 100, 100}, {0, 0, 0},       {0, 0, 0},       {0, 0, 0},
    {180, 180, 180}, {244, 247, 252}, {171, 171, 171}, {0, 120, 215},   {255, 255, 255},
    {240, 240, 240}, {160, 160, 160}, {109, 109, 109}, {0, 0, 0},       {0, 0, 0},
    {255, 255, 255}, {105, 105, 105}, {227, 227, 227}, {0, 0, 0},       {255, 255, 225},
    {181, 181, 181}, {0, 102, 204},   {185, 209, 234}, {215, 228, 242}, {51, 153, 255},
    {240, 240, 240},
};

struct SysMetric {
    int32_t index, value;
};
const SysMetric SysMetricTable[] = {
    {SM_CXVSCROLL, 17},  {SM_CYHSCROLL, 17},
    {SM_CYCAPTION, 23},    {SM_CXBORDER, 1},       {SM_CYBORDER, 1},    {SM_CXDLGFRAME, 3},
    {SM_CYDLGFRAME, 3},    {SM_CYVTHUMB, 17},      {SM_CXHTHUMB, 17},   {SM_CXICON, 32},
    {SM_CYICON, 32},       {SM_CXCURSOR, 32},      {SM_CYCURSOR, 32},   {SM_CYMENU, 20},
    {SM_CXFULLSCREEN, 1920}, {SM_CYFULLSCREEN, 1017}, {SM_CYVSCROLL, 17}, {SM_CXHSCROLL, 17},
    {SM_CXMIN, 136},       {SM_CYMIN, 39},         {SM_CXSIZE, 36},     {SM_CYSIZE, 22},
    {SM_CXMINTRACK, 136},  {SM_CYMINTRACK, 39},
    {SM_CXFRAME, 4},       {SM_CYFRAME, 4},        {SM_CXDOUBLECLK, 4}, {SM_CYDOUBLECLK, 4},
    {SM_CXEDGE, 2},        {SM_CYEDGE, 2},         {SM_CXSMICON, 16},   {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 23},  {SM_CXMENUCHECK, 15},   {SM_CYMENUCHECK, 15}, {SM_CXFOCUSBORDER, 1},
    {SM_CYFOCUSBORDER, 1}, {SM_CXDRAG, 4},     {SM_CYDRAG, 4},
};

// The colours in force: the classic scheme, or what a test set.
QwColor SysColorNow[QW_SYS_COLORS];
bool sys_colors_set;

void sys_colors_classic() {
    for (int32_t i = 0; i < QW_SYS_COLORS; i++) {
        const uint8_t *c = SysColorTable[i];
        SysColorNow[i] = QW_RGB(c[0], c[1], c[2]);
    }
    sys_colors_set = true;
}

bool sys_themed;
int32_t sys_dpi = 96;
const int32_t SYS_CAPTION_FONT_HEIGHT = 12;  // characters of the caption font at 96 dpi
int32_t sys_menu_font_height = SYS_CAPTION_FONT_HEIGHT;  // and of the menu font

struct SysParameter {
    uint32_t action;
    int32_t initial, value;
};
SysParameter SysParameterTable[] = {
    {SPI_GETWHEELSCROLLLINES, 3, 3}, {SPI_GETSNAPTODEFBUTTON, 0, 0}, {SPI_GETTOOLTIPANIMATION, 0, 0},
    {SPI_GETTOOLTIPFADE, 0, 0},      {SPI_GETDRAGFULLWINDOWS, 1, 1}, {SPI_GETACTIVEWINDOWTRACKING, 0, 0},
    {SPI_GETKEYBOARDCUES, 0, 0},
};
const int32_t SYS_COMCTL_MAJOR = 6, SYS_COMCTL_MINOR = 0;
int32_t sys_comctl[2] = {SYS_COMCTL_MAJOR, SYS_COMCTL_MINOR};

SysParameter *sys_parameter(uint32_t action) {
    for (SysParameter &p : SysParameterTable)
        if (p.action == action) return &p;
    return nullptr;
}

}  // namespace

QwColor qw_get_sys_color(int32_t index) {
    if (index < 0 || index >= QW_SYS_COLORS) return 0;
    if (!sys_colors_set) sys_colors_classic();
    return SysColorNow[index];
}

bool qwt_set_sys_color(int32_t index, QwColor c) {
    if (index < 0 || index >= QW_SYS_COLORS) return false;
    return qw_set_sys_colors(1, &index, &c);
}

bool qw_set_sys_colors(int32_t count, const int32_t *indexes, const QwColor *colours) {
    if (!sys_colors_set) sys_colors_classic();
    for (int32_t i = 0; i < count; i++) {
        if (indexes[i] < 0 || indexes[i] >= QW_SYS_COLORS) continue;
        SysColorNow[indexes[i]] = colours[i] & 0xFFFFFF;
        gdi_sys_color_changed(indexes[i]);
    }
    return count >= 0;
}

int32_t qw_get_system_metrics(int32_t index) {
    int32_t laid_out;
    if (qw_monitor_metric(index, &laid_out)) return laid_out;
    for (const SysMetric &m : SysMetricTable)
        if (m.index == index) return m.value;
    return 0;
}

int32_t qw_screen_dpi() { return sys_dpi; }
void qw_set_screen_dpi(int32_t dpi) { sys_dpi = dpi > 0 ? dpi : 96; }

bool qw_is_themed() { return sys_themed; }
void qw_set_themed(bool on) { sys_themed = on; }

bool qw_system_parameters_info(uint32_t action, uint32_t, void *pv, uint32_t) {
    if (action == SPI_GETNONCLIENTMETRICS) {
        auto *m = static_cast<QwNonClientMetrics *>(pv);
        if (!m || m->cbSize < sizeof(QwNonClientMetrics)) return false;
        m->iCaptionHeight = qw_get_system_metrics(SM_CYCAPTION);
        font_default_logfont(&m->lfCaptionFont);
        m->lfCaptionFont.lfHeight = -(SYS_CAPTION_FONT_HEIGHT * sys_dpi + 48) / 96;
        font_default_logfont(&m->lfMenuFont);
        m->lfMenuFont.lfHeight = -(sys_menu_font_height * sys_dpi + 48) / 96;
        return true;
    }
    SysParameter *p = sys_parameter(action);
    if (!p || !pv) return false;
    *static_cast<int32_t *>(pv) = p->value;
    return true;
}

void qw_comctl_version(int32_t *major, int32_t *minor) {
    *major = sys_comctl[0];
    *minor = sys_comctl[1];
}

bool qwt_set_system_parameter(uint32_t action, int32_t value) {
    SysParameter *p = sys_parameter(action);
    if (p) p->value = value;
    return p != nullptr;
}

void qwt_set_comctl_version(int32_t major, int32_t minor) {
    sys_comctl[0] = major;
    sys_comctl[1] = minor;
}

void syscolor_reset() {
    sys_colors_classic();
    for (int32_t i = 0; i < QW_SYS_COLORS; i++) gdi_sys_color_changed(i);
    for (SysParameter &p : SysParameterTable) p.value = p.initial;
    qwt_set_comctl_version(SYS_COMCTL_MAJOR, SYS_COMCTL_MINOR);
    sys_menu_font_height = SYS_CAPTION_FONT_HEIGHT;
}

void qwt_set_menu_font_height(int32_t pixels) { sys_menu_font_height = pixels; }

// The display's dots per inch and the scaling of the IDE's own pixel sizes (see dpi.h).
#include "ide/dpi.h"

#include "app.h"
#include "config.h"
#include "gui/guiobj.h"
#include "gui/props/coords.h"
#include "host/draw/dc.h"
#include "host/draw/syscolor.h"
#include "sysfns/ibeam/ibeam.h"

int32_t dpi_scaling_mode = 0, dpi_scaling_percent = 100;
int (*dpi_set_process_aware)() = nullptr;

void dpi_init() {
    // AutoDPI absent or empty reads as 1: only an explicit 0 keeps the process unaware.
    if (config_value_int(u"AutoDPI", 1) != 0 && dpi_set_process_aware) dpi_set_process_aware();
    int32_t dpi = qw_screen_dpi();
    dpi_scaling_mode = dpi != 96;
    dpi_scaling_percent = qw_mul_div(dpi, 100, 96);
    if (!ib_scaling_active) ib_scaling_percent[0] = ib_scaling_percent[1] = dpi_scaling_percent;
}

bool dpi_scaling_on() {
    if (app_edit_only || app_preview) return true;
    uint8_t *r = gui_object_find_checked(gui_current_object_index());
    return r && gui_effective_coord(r) == COORD_SCALED;
}

int32_t dpi_scale_always(int32_t n) {
    // A percentage set through I-beam 2034 counts as configured scaling even at 96 dots per inch.
    int32_t mode = dpi_scaling_mode ? dpi_scaling_mode : ib_scaling_active ? 1 : 0;
    if (mode == 0) return n;
    return qw_mul_div(n, mode == 1 ? ib_scaling_percent[0] : dpi_scaling_percent, 100);
}

int32_t dpi_scale(int32_t n) { return dpi_scaling_on() ? dpi_scale_always(n) : n; }

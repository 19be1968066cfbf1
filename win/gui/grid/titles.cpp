// The Grid's title pass. See titles.h.
#include "gui/grid/titles.h"

#include "gui/grid/model.h"
#include "host/draw/dc.h"
#include "host/draw/syscolor.h"

void grid_paint_titles(Word grid, QwHdc dc, int mask) {
    int32_t saved = qw_save_dc(dc);
    QwRect client = grid_client_rect(grid);
    int32_t tw = grid_title_width(grid), th = grid_title_height(grid);
    QwGdiObj face = qw_get_sys_color_brush(COLOR_BTNFACE);
    const QwRect areas[3] = {{tw, client.top, client.right, th}, {client.left, th, tw, client.bottom}, {client.left, client.top, tw, th}};
    for (int i = 0; i < 3; i++)
        if ((mask & (1 << i)) && areas[i].right > areas[i].left && areas[i].bottom > areas[i].top) qw_fill_rect(dc, &areas[i], face);
    qw_restore_dc(dc, saved);
}

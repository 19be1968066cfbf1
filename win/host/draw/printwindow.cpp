// WM_PRINT of the default window procedure (see printwindow.h).
//
// Plan: the window's own surface is copied onto the target with one block transfer; composed
// with its children, the picture becomes a 32-bit bitmap of its pixel words first, selected into
// a memory DC. Either way the target's display list records the print as one image.
#include "host/draw/printwindow.h"

#include <algorithm>
#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"

bool qw_print_window(QwHwnd h, QwHdc dc, uint32_t flags) {
    if (!qw_is_window(h) || !dc) return false;
    if ((flags & PRF_CHECKVISIBLE) && !qw_is_window_visible(h)) return false;
    // Pending paints first: the window's, and with PRF_CHILDREN its descendants'.
    qw_update_window(h);
    if (flags & PRF_CHILDREN) qw_enum_child_windows(h, [](QwHwnd c, int64_t) { return qw_update_window(c), true; }, 0);
    QwRect r;
    qw_get_window_rect(h, &r);
    int32_t w = r.right - r.left, ht = r.bottom - r.top;
    if (w <= 0 || ht <= 0) return true;
    if (!(flags & PRF_CHILDREN)) {
        // The window's own surface is the source.
        QwHdc own = qw_get_window_dc(h);
        bool ok = own && qw_bit_blt(dc, 0, 0, w, ht, own, 0, 0, SRCCOPY);
        if (own) qw_release_dc(h, own);
        return ok;
    }
    QwSurface *picture = qw_compose(h);
    if (!picture) return false;
    std::vector<uint32_t> words((size_t)w * ht);
    qw_surface_flush(picture);
    for (int32_t y = 0; y < ht && y < picture->height; y++) {
        const uint32_t *row = qw_surface_row(picture, y);
        std::copy(row, row + (w < picture->width ? w : picture->width), words.begin() + (size_t)y * w);
    }
    qw_surface_free(picture);
    bool ok = false;
    QwGdiObj bitmap = qw_create_bitmap(w, ht, 1, 32, words.data());
    QwHdc mem = bitmap ? qw_create_compatible_dc(dc) : 0;
    QwGdiObj old = mem ? qw_select_object(mem, bitmap) : 0;
    if (old) {
        ok = qw_bit_blt(dc, 0, 0, w, ht, mem, 0, 0, SRCCOPY);
        qw_select_object(mem, old);
    }
    if (mem) qw_delete_dc(mem);
    if (bitmap) qw_delete_object(bitmap);
    return ok;
}

// qwin's metafiles (see metafile.h).
#include "host/draw/metafile.h"

#include <unordered_map>

#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"

namespace {

// The recordings open now: their DCs, with the bitmap each had before the recording's.
std::unordered_map<QwHdc, QwGdiObj> metafile_recordings;

GdiBitmap *metafile_bitmap(QwGdiObj h) {
    GdiObject *o = gdi_objects.get(h);
    return o && o->kind == GDI_BITMAP && o->bitmap && o->bitmap->bpp == 32 ? o->bitmap : nullptr;
}

}  // namespace

QwHdc qw_create_meta_file(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    std::vector<uint32_t> clear((size_t)width * height, 0);  // transparent
    QwGdiObj bitmap = qw_create_bitmap(width, height, 1, 32, clear.data());
    QwHdc dc = bitmap ? qw_create_compatible_dc(0) : 0;
    QwGdiObj old = dc ? qw_select_object(dc, bitmap) : 0;
    if (!old) {
        if (dc) qw_delete_dc(dc);
        if (bitmap) qw_delete_object(bitmap);
        return 0;
    }
    for (auto it = metafile_recordings.begin(); it != metafile_recordings.end();)  // DCs gone meanwhile
        it = qw_get_current_object(it->first, OBJ_BITMAP) ? std::next(it) : metafile_recordings.erase(it);
    metafile_recordings[dc] = old;
    return dc;
}

QwGdiObj qw_close_meta_file(QwHdc dc) {
    auto it = metafile_recordings.find(dc);
    if (it == metafile_recordings.end()) return 0;
    QwGdiObj bitmap = qw_select_object(dc, it->second);  // the recording's bitmap left free
    metafile_recordings.erase(it);
    qw_delete_dc(dc);
    return bitmap;
}

bool qw_play_meta_file(QwHdc dc, QwGdiObj metafile) {
    QwBitmap bm{};
    if (!metafile_bitmap(metafile) || qw_get_object(metafile, sizeof bm, &bm) != (int32_t)sizeof bm) return false;
    QwHdc mem = qw_create_compatible_dc(dc);
    QwGdiObj old = mem ? qw_select_object(mem, metafile) : 0;
    bool ok = old && qw_alpha_blend(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, bm.bmWidth, bm.bmHeight,
                                    {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    if (old) qw_select_object(mem, old);
    if (mem) qw_delete_dc(mem);
    return ok;
}

std::vector<QwColor> qw_meta_file_colours(QwGdiObj metafile) {
    std::vector<QwColor> out;
    if (GdiBitmap *b = metafile_bitmap(metafile))
        for (const QwDraw &d : b->draws)
            if (d.kind == QW_DRAW_SHAPE)
                for (int i = 0; i < 2; i++)
                    if (d.colors[i] != CLR_INVALID) out.push_back(d.colors[i]);
    return out;
}

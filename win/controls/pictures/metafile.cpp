// Metafile objects recorded and played (see metafile.h).
#include "controls/pictures/metafile.h"

#include <vector>

#include "gui/guiobj.h"
#include "host/draw/dc.h"
#include "host/draw/gdihandles.h"
#include "host/draw/metafile.h"
#include "host/draw/palette.h"
#include "host/draw/syscolor.h"

namespace {

const int METAFILE_RECORDING = GREC_HEAD;  // the recording DC, 0 none

uint8_t *metafile_record(Word index) {
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    return r && r[GREC_CLASS] == GC_METAFILE ? r : nullptr;
}

}  // namespace

QwHdc metafile_begin(Word index) {
    uint8_t *r = metafile_record(index);
    if (!r) return 0;
    if (QwHdc open = (QwHdc)gui_rec_u32(r, METAFILE_RECORDING)) return open;
    // The picture's room: its parent's extent (the size the object takes when made), else the
    // screen's.
    int32_t w = 0, h = 0;
    gui_object_extent(gui_parent_index(index), &w, &h);
    if (w <= 0 || h <= 0) w = qw_get_system_metrics(SM_CXSCREEN), h = qw_get_system_metrics(SM_CYSCREEN);
    QwHdc dc = qw_create_meta_file(w, h);
    if (!dc) return 0;
    r = metafile_record(index);  // (nothing above moves the workspace; looked up again all the same)
    if (QwGdiObj old = (QwGdiObj)gui_rec_u64(r, GREC_METAFILE_HANDLE)) {
        qw_play_meta_file(dc, old);
        qw_delete_meta_file(old);
        gui_rec_set_u64(r, GREC_METAFILE_HANDLE, 0);
    }
    gui_rec_set_u32(r, METAFILE_RECORDING, dc);
    return dc;
}

uint64_t metafile_finish(Word index) {
    uint8_t *r = metafile_record(index);
    if (!r) return 0;
    if (QwHdc dc = (QwHdc)gui_rec_u32(r, METAFILE_RECORDING)) {
        gui_rec_set_u64(r, GREC_METAFILE_HANDLE, qw_close_meta_file(dc));
        gui_rec_set_u32(r, METAFILE_RECORDING, 0);
    }
    return gui_rec_u64(r, GREC_METAFILE_HANDLE);
}

QwGdiObj metafile_palette(QwGdiObj metafile) {
    // One entry per distinct colour, black first, as long as the palette has room.
    std::vector<QwPaletteEntry> entries{{0, 0, 0, 0}};
    for (QwColor c : qw_meta_file_colours(metafile)) {
        QwPaletteEntry e{(uint8_t)(c & 0xFF), (uint8_t)(c >> 8 & 0xFF), (uint8_t)(c >> 16 & 0xFF), 0};
        bool known = false;
        for (const QwPaletteEntry &k : entries) known |= k.peRed == e.peRed && k.peGreen == e.peGreen && k.peBlue == e.peBlue;
        if (!known && entries.size() < 256) entries.push_back(e);
    }
    return qw_create_palette(0x300, (uint16_t)entries.size(), entries.data());
}

bool metafile_play(QwHdc dc, QwGdiObj metafile) {
    int32_t colours = qw_get_device_caps(dc, RASTERCAPS) & RC_PALETTE ? qw_get_device_caps(dc, SIZEPALETTE)
                                                                      : qw_get_device_caps(dc, NUMCOLORS);
    if (colours <= 16) return qw_play_meta_file(dc, metafile);
    QwGdiObj palette = metafile_palette(metafile);
    int32_t saved = qw_save_dc(dc);
    if (palette) {
        qw_select_palette(dc, palette, false);
        qw_realize_palette(dc);
    }
    bool ok = qw_play_meta_file(dc, metafile);
    qw_restore_dc(dc, saved);
    if (palette) qw_delete_object(palette);
    return ok;
}

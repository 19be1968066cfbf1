// The ChooseFont method (see fontdlg.h): gui_choose_font, gui_choose_font_method,
// gui_font_dialog_hook, gui_font_dialog_record, font_points_to_height, font_height_to_points.
#include "controls/fontdlg.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "controls/fonts.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/props/colours.h"
#include "gui/windows/popups.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/window/dialogbox.h"
#include "host/window/msgloop.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "session/winhelp.h"

namespace {

FontDialogRecord *fontdlg_active;

// The window of the outermost window object on the object's parent chain (the object itself
// included), else the Root's.
QwHwnd fontdlg_owner(Word index) {
    QwHwnd owner = 0;
    for (Word i = index; i && i != GUI_ROOT; i = gui_parent_index(i)) {
        uint8_t *r = gui_object_find(i);
        if (!r) break;
        if (r[GREC_KIND] != GK_GRAPHIC && gui_kind_is_window(r[GREC_KIND]) && gui_object_hwnd(i)) owner = (QwHwnd)gui_object_hwnd(i);
    }
    return owner ? owner : (QwHwnd)gui_object_hwnd(GUI_ROOT);
}

bool fontdlg_is_font(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && r[GREC_CLASS] == GC_FONT && r[GREC_KIND] == GC_FONT;
}

// The font the dialog starts from: the Font's own handle, else the object's font. A positive
// (cell) height becomes the negative character height.
bool fontdlg_current_font(Word index, QwLogFont *lf) {
    QwGdiObj handle = fontdlg_is_font(index) ? (QwGdiObj)font_desc_read(gui_object_find(index)).handle : gui_font_handle(index);
    if (!handle || qw_get_object_font(handle, (int32_t)sizeof *lf, lf) != (int32_t)sizeof *lf) return false;
    if (lf->lfHeight > 0) {
        QwTextMetric tm{};
        if (font_face_and_metrics(index, handle, &tm, nullptr, 0)) lf->lfHeight = tm.tmInternalLeading - lf->lfHeight;
    }
    return true;
}

// The APL value of a dialog colour: the RGB triple.
Word fontdlg_colour_value(QwColor c) {
    const uint8_t spec[4] = {COLOR_MODE_RGB, (uint8_t)(c & 0xFF), (uint8_t)(c >> 8 & 0xFF), (uint8_t)(c >> 16 & 0xFF)};
    return gui_color_spec_array(spec);
}

// The method's result (Font vector, colour) of a new handle, counted.
Word fontdlg_result(Word index, QwGdiObj handle, QwColor colour) {
    LocalRoot font, rgb;
    roots_link(&font);
    roots_link(&rgb);
    font_props_from_handle(index, handle, &font.value);
    rgb.value = fontdlg_colour_value(colour);
    Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(pair)[0] = font.value;
    ws_array_data(pair)[1] = rgb.value;
    roots_unlink(&rgb);
    roots_unlink(&font);
    return ws_word(pair);
}

}  // namespace

const FontDialogRecord *gui_font_dialog_record() { return fontdlg_active; }

int32_t font_points_to_height(QwHdc dc, int32_t tenths) {
    int32_t old = qw_set_map_mode(dc, MM_TWIPS);
    QwPoint p{100, tenths * 20};
    qw_lp_to_dp(dc, &p, 1);
    qw_set_map_mode(dc, old);
    return -(int32_t)std::lround(-(double)p.y / 10);  // lround rounds half away from zero
}

int32_t font_height_to_points(QwHdc dc, int32_t height) {
    int32_t old = qw_set_map_mode(dc, MM_TWIPS);
    QwPoint p{100, height};
    qw_dp_to_lp(dc, &p, 1);
    qw_set_map_mode(dc, old);
    int32_t points = p.y / 20;
    return points < 0 ? -points : points;
}

int64_t gui_font_dialog_hook(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t lp) {
    (void)lp;
    if (msg == WM_INITDIALOG) {
        const FontDialogRecord *d = fontdlg_active;
        if (!d) return 0;
        QwHdc dc = d->choose.hDC ? d->choose.hDC : qw_get_dc(0);
        int32_t height = d->font.lfHeight < 0 ? -d->font.lfHeight : d->font.lfHeight;
        if (!height) return 0;  // no font to start from: the dialog's own default size stays
        int32_t points = font_height_to_points(dc, height);
        if (!d->choose.hDC) qw_release_dc(0, dc);
        qw_post(dlg, FONTDLG_WM_SIZE_TEXT, (uint64_t)points, 0);
        return 0;
    }
    if (msg == FONTDLG_WM_SIZE_TEXT) {
        char text[16];
        snprintf(text, sizeof text, "%i", (int)(int32_t)wp);
        char16_t wide[16];
        size_t i = 0;
        for (; text[i]; i++) wide[i] = (char16_t)text[i];
        wide[i] = 0;
        qw_set_dlg_item_text(dlg, CF_ID_SIZE, wide);
        return 1;
    }
    return 0;
}

int gui_choose_font(Word index, Word device, int apply, int truetype_only, int fixed_only, uint32_t colour, Word start) {
    gui_object_get(index);  // system error 123 for an index that is no object
    FontDialogRecord record{};
    record.index = index;
    bool current = fontdlg_current_font(start && fontdlg_is_font(start) ? start : index, &record.font);
    QwChooseFont &cf = record.choose;
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = fontdlg_owner(index);
    cf.hDC = device ? font_object_dc(device) : 0;
    cf.lpLogFont = &record.font;
    cf.Flags = CF_ENABLEHOOK | CF_EFFECTS | (truetype_only ? CF_TTONLY : 0) | (fixed_only ? CF_FIXEDPITCHONLY : 0) |
               (current ? CF_INITTOLOGFONTSTRUCT : 0) | (device ? CF_BOTH : CF_SCREENFONTS);
    cf.lpfnHook = gui_font_dialog_hook;
    const uint8_t spec[4] = {(uint8_t)colour, (uint8_t)(colour >> 8), (uint8_t)(colour >> 16), (uint8_t)(colour >> 24)};
    QwColor start_colour = 0;
    if (gui_color_spec_value(spec, &start_colour) != 1) start_colour = 0;
    cf.rgbColors = start_colour;

    bool chosen;
    if (gui_popups_disabled()) {
        qw_choose_font_unshown();
        chosen = false;
    } else {
        FontDialogRecord *outer = fontdlg_active;
        fontdlg_active = &record;
        chosen = qw_choose_font(&cf);
        fontdlg_active = outer;
    }
    if (!gui_object_find(index)) {  // a callback destroyed the object meanwhile
        if (cf.hDC) font_release_dc(device, cf.hDC);
        gui_object_get(index);
    }
    QwGdiObj handle = 0;
    if (chosen) {
        QwHdc dc = cf.hDC ? cf.hDC : qw_get_dc(0);
        record.font.lfHeight = font_points_to_height(dc, cf.iPointSize);
        if (!cf.hDC) qw_release_dc(0, dc);
        handle = qw_create_font_indirect(&record.font);
    }
    LocalRoot result;
    roots_link(&result);
    if (handle) {
        result.value = fontdlg_result(index, handle, cf.rgbColors);
        // With apply the handle is the object's now (a class without a font of its own takes none).
        if (apply && (fontdlg_is_font(index) || gui_fontobj_slot(index))) gui_font_from_handle(index, handle, 0);
        else qw_delete_object(handle);
    } else {
        result.value = ws_counted(reg_ctx.shared_scalars[2]);
    }
    if (cf.hDC) font_release_dc(device, cf.hDC);
    GuiEventArgs args{};
    if (handle) args.data = result.value;
    qdq_queue_if_handled(handle ? 241 : 242, index, args);
    kbd_read_modifiers();
    roots_unlink(&result);
    qdq_set_method_result(result.value);
    return handle ? 1 : 0;
}

int gui_choose_font_method(Word index, Word font) {
    Word device = qdq_message_param_object(2);
    uint32_t colour;
    Word c = qdq_message_param(6);
    if (c) {
        ResolvedColor rc{};
        gui_parse_color(c, &rc);
        colour = gui_color_spec_pack(&rc);
    } else {
        const uint8_t *spec = gui_color_spec_of(gui_object_get(index), 1);
        colour = (uint32_t)spec[0] | (uint32_t)spec[1] << 8 | (uint32_t)spec[2] << 16 | (uint32_t)spec[3] << 24;
    }
    return gui_choose_font(index, device, qdq_message_int(3, 0), qdq_message_int(4, 0), qdq_message_int(5, 0), colour,
                           font);
}

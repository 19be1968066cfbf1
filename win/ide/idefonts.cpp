// The IDE's fonts (see idefonts.h).
#include "ide/idefonts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app.h"
#include "config.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "ide/classes.h"
#include "ide/dockcaption.h"
#include "ide/dpi.h"
#include "session/winhelp.h"
#include "editor/status.h"

const char16_t IDE_APL_FACE_DEFAULT[] = u"APL385 Unicode";
const char16_t IDE_CAPTION_FACE[] = u"Segoe UI";
QwTextMetric ide_ui_metrics;

namespace {

// APL slots 0-3 (2 × bold + italic), the UI fonts (regular, vertical, bold, bold vertical) and
// the dock caption's base font.
QwGdiObj ide_apl_slots[4], ide_ui_slots[4], ide_caption_slot;
// The LoadFontFrom file added for the process (empty: none); read once.
char16_t ide_private_font[257];
bool ide_private_font_read, ide_exit_registered;

bool ide_font_alive(QwGdiObj font) { return font && qw_get_object_font(font, 0, nullptr) != 0; }

void ide_set_face(QwLogFont *lf, const char16_t *face) {
    size_t n = 0;
    for (; face && face[n] && n < LF_FACESIZE - 1; n++) lf->lfFaceName[n] = face[n];
    lf->lfFaceName[n] = 0;
}

// The APL font's description, from the font there is (or a new one's).
QwLogFont ide_apl_logfont() {
    QwLogFont lf{};
    if (qw_get_object_font(ide_apl_font(), (int32_t)sizeof lf, &lf)) return lf;
    lf.lfHeight = IDE_APL_FONT_HEIGHT;
    return lf;
}

void ide_font_drop(QwGdiObj *f, QwGdiObj keep) {
    if (*f && *f != keep && ide_font_alive(*f)) qw_delete_object(*f);
    *f = 0;
}

// A frame-changed notice to every IDE window and the UI font to the Find/Replace fields, after
// each part of the family is made (only once the session form exists).
bool ide_frame_changed(QwHwnd h, int64_t) {
    if (is_own_window_class((uint64_t)h))
        qw_set_window_pos(h, 0, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    return true;
}
void ide_fonts_follow_up() {
    if (!sm_main_window || !qw_is_window(sm_main_window)) return;
    qw_enum_thread_windows(0, ide_frame_changed, 0);
    if (ide_find_fields_hook && ide_font_alive(ide_ui_slots[0])) ide_find_fields_hook(ide_ui_slots[0]);
}

// LoadFontFrom, read the first time: the file becomes a face of this process only.
void ide_load_private_font() {
    if (ide_private_font_read) return;
    ide_private_font_read = true;
    const char16_t *path = config_value(u"LoadFontFrom");
    size_t n = 0;
    for (; path && path[n] && n < 256; n++) ide_private_font[n] = path[n];
    ide_private_font[n] = 0;
    if (n && qw_add_font_resource_ex(ide_private_font, FR_PRIVATE, nullptr) <= 0) ide_private_font[0] = 0;
}

// UI font i: regular, vertical, bold, bold vertical.
QwGdiObj ide_ui_font_make(int i) {
    return ide_font_caption_size(1, (i & 1) ? 900 : 0, (i & 2) ? FW_BOLD : FW_NORMAL, 0);
}

// The setting apl_font: absent, the default face; set to the empty text (in the environment
// or the store), an empty face, which leaves the choice to the system.
const char16_t *ide_apl_face() {
    if (const char16_t *face = config_value(u"apl_font")) return face;
    if (getenv("apl_font")) return u"";
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    return reg_read_value(u"apl_font", nullptr, 0, root, base) ? u"" : IDE_APL_FACE_DEFAULT;
}

void ide_fonts_exit_hook() { ide_fonts_at_exit(); }

// The metrics of a font through the start-up check (fallbacks for broken fonts), its widest
// printable character then made the maximum width.
QwTextMetric ide_measure(QwGdiObj font) {
    QwHdc dc = qw_get_dc(0);
    QwGdiObj old = qw_select_object(dc, font);
    QwTextMetric tm{};
    font_check_metrics(dc, font, &tm);
    ide_font_max_char_width(dc, &tm);
    qw_select_object(dc, old);
    qw_release_dc(0, dc);
    return tm;
}

}  // namespace

void (*ide_find_fields_hook)(QwGdiObj ui_font);

QwGdiObj ide_font_create_apl(int32_t height) {
    QwLogFont lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = FIXED_PITCH;
    ide_set_face(&lf, ide_apl_face());
    return qw_create_font_indirect(&lf);
}

QwGdiObj ide_font_caption_size(int caption, int32_t escapement, int32_t weight, int italic) {
    QwLogFont lf = ide_apl_logfont();
    if (caption) {
        QwNonClientMetrics m{};
        m.cbSize = sizeof m;
        if (qw_system_parameters_info(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0))
            lf.lfHeight = m.lfCaptionFont.lfHeight;
    }
    lf.lfEscapement = escapement;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    return qw_create_font_indirect(&lf);
}

int32_t ide_font_max_char_width(QwHdc dc, QwTextMetric *tm) {
    uint32_t last = tm->tmLastChar && tm->tmLastChar < 255 ? tm->tmLastChar : 255;
    QwAbc abc[224];
    int32_t widest = 0;
    bool got = qw_get_char_abc_widths(dc, 32, 127, abc);
    for (int i = 0; got && i < 96; i++) widest = std::max(widest, abc[i].abcA + (int32_t)abc[i].abcB + abc[i].abcC);
    if (got && last >= 160 && qw_get_char_abc_widths(dc, 160, last, abc))
        for (uint32_t i = 0; i <= last - 160; i++) widest = std::max(widest, abc[i].abcA + (int32_t)abc[i].abcB + abc[i].abcC);
    if (!got || widest <= 0) widest = tm->tmMaxCharWidth;
    tm->tmMaxCharWidth = widest;
    return widest;
}

void ide_fonts_init(int flag) {
    if (flag || !ide_font_alive(ide_apl_slots[0])) {
        ide_load_private_font();
        int32_t height = IDE_APL_FONT_HEIGHT;
        if ((app_preview || app_edit_only) && dpi_scaling_mode) height = dpi_scale_always(height);
        ide_font_drop(&ide_apl_slots[0], 0);
        ide_apl_slots[0] = ide_font_create_apl(height);
    }
    QwLogFont lf{};
    qw_get_object_font(ide_apl_slots[0], (int32_t)sizeof lf, &lf);
    lf.lfEscapement = 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    for (int slot = 1; slot < 4; slot++) {
        ide_font_drop(&ide_apl_slots[slot], 0);
        QwLogFont s = lf;
        s.lfItalic = (slot & 1) ? 1 : 0;
        s.lfWeight = (slot & 2) ? FW_BOLD : FW_NORMAL;
        ide_apl_slots[slot] = qw_create_font_indirect(&s);
        ide_fonts_follow_up();
    }
    for (int i = 0; i < 4; i++) {
        ide_font_drop(&ide_ui_slots[i], 0);
        ide_ui_slots[i] = ide_ui_font_make(i);
    }
    ide_fonts_follow_up();
    ide_ui_metrics = ide_measure(ide_ui_slots[0]);
    QwTextMetric apl = ide_measure(ide_apl_slots[0]);
    text_cell_metrics.line_height = apl.tmHeight + apl.tmExternalLeading;
    text_cell_metrics.cell_width = apl.tmMaxCharWidth;
    ide_font_drop(&ide_caption_slot, 0);
    ide_caption_font();
    dock_caption_fonts();
    if (!ide_exit_registered) {
        ide_exit_registered = true;
        atexit(ide_fonts_exit_hook);
    }
}

void ide_fonts_delete(QwGdiObj keep) {
    for (QwGdiObj &f : ide_apl_slots) ide_font_drop(&f, keep);
    for (QwGdiObj &f : ide_ui_slots) ide_font_drop(&f, keep);
    ide_font_drop(&ide_caption_slot, keep);
}

void ide_fonts_at_exit() {
    if (ide_private_font[0]) qw_remove_font_resource_ex(ide_private_font, FR_PRIVATE, nullptr);
    ide_private_font[0] = 0;
    ide_private_font_read = false;
    ide_fonts_delete(0);
}

const char16_t *ide_private_font_file() { return ide_private_font; }

void ide_font_adopt(QwGdiObj font) {
    ide_fonts_delete(font);
    ide_apl_slots[0] = font;
}

QwGdiObj ide_apl_font() {
    if (!ide_font_alive(ide_apl_slots[0])) ide_apl_slots[0] = ide_font_create_apl(IDE_APL_FONT_HEIGHT);
    return ide_apl_slots[0];
}

QwGdiObj ide_apl_font_style(int slot) {
    if (slot <= 0 || slot > 3) return ide_apl_font();
    if (!ide_font_alive(ide_apl_slots[slot])) {
        QwLogFont lf = ide_apl_logfont();
        lf.lfEscapement = 0;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfItalic = (slot & 1) ? 1 : 0;
        lf.lfWeight = (slot & 2) ? FW_BOLD : FW_NORMAL;
        ide_apl_slots[slot] = qw_create_font_indirect(&lf);
    }
    return ide_apl_slots[slot];
}

QwGdiObj ide_font() { return ide_ui_font(0); }

QwGdiObj ide_ui_font(int which) {
    if (which < 0 || which > 3) which = 0;
    if (!ide_font_alive(ide_ui_slots[which])) ide_ui_slots[which] = ide_ui_font_make(which);
    return ide_ui_slots[which];
}

QwGdiObj ide_caption_font() {
    if (!ide_font_alive(ide_caption_slot)) {
        QwLogFont c{};
        c.lfHeight = -dpi_scale(IDE_CAPTION_HEIGHT);
        c.lfWeight = FW_NORMAL;
        ide_set_face(&c, IDE_CAPTION_FACE);
        ide_caption_slot = qw_create_font_indirect(&c);
    }
    return ide_caption_slot;
}

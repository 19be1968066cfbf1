// The IDE's fonts (see idefonts.h).
#include "ide/idefonts.h"

#include <cstring>

#include "config.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"

const char16_t IDE_APL_FACE_DEFAULT[] = u"APL385 Unicode";

namespace {

QwGdiObj ide_apl_slot, ide_ui_slot;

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

}  // namespace

QwGdiObj ide_font_create_apl(int32_t height) {
    QwLogFont lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = FIXED_PITCH;
    const char16_t *face = config_value(u"apl_font");
    ide_set_face(&lf, face && *face ? face : IDE_APL_FACE_DEFAULT);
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

void ide_fonts_init(int flag) {
    if (flag || !ide_font_alive(ide_apl_slot)) {
        if (ide_font_alive(ide_apl_slot)) qw_delete_object(ide_apl_slot);
        ide_apl_slot = ide_font_create_apl(IDE_APL_FONT_HEIGHT);
    }
    if (ide_font_alive(ide_ui_slot)) qw_delete_object(ide_ui_slot);
    ide_ui_slot = ide_font_caption_size(1, 0, FW_NORMAL, 0);
}

QwGdiObj ide_apl_font() {
    if (!ide_font_alive(ide_apl_slot)) ide_apl_slot = ide_font_create_apl(IDE_APL_FONT_HEIGHT);
    return ide_apl_slot;
}

QwGdiObj ide_font() {
    if (!ide_font_alive(ide_ui_slot)) ide_fonts_init(0);
    return ide_ui_slot;
}

// Fonts of ActiveX objects (see ocxprops.h).
#include "com/ocx/ocxprops.h"

#include <cstdlib>
#include <cstring>

#include "controls/fonts.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/metafile.h"
#include "controls/pictures/picobjects.h"
#include "gui/destroy/destroy.h"
#include "gui/guiobj.h"
#include "gui/shadow.h"
#include "host/draw/font.h"
#include "host/draw/icon.h"
#include "host/draw/metafile.h"
#include "memory/regs.h"

namespace {

const int OCXPROPS_DPI = 96;  // the screen's dots per inch
const int OCXPROPS_FACE = 256;
char16_t ocxprops_face[OCXPROPS_FACE];

}  // namespace

void font_desc_of_object(Word index, FONTDESC *out) {
    QwLogFont lf{};
    QwGdiObj font = gui_font_handle(index);
    *out = FONTDESC{sizeof(FONTDESC), ocxprops_face, CY{140000}, FW_NORMAL, DEFAULT_CHARSET, 0, 0, 0};
    if (!font || !qw_get_object_font(font, sizeof lf, &lf)) {
        memcpy(ocxprops_face, u"System", sizeof u"System");
        return;
    }
    size_t n = 0;
    for (; n < (size_t)LF_FACESIZE && n < OCXPROPS_FACE - 1 && lf.lfFaceName[n]; n++) ocxprops_face[n] = lf.lfFaceName[n];
    ocxprops_face[n] = 0;
    int64_t pixels = std::abs((int64_t)lf.lfHeight);
    out->cySize.int64 = (pixels * 72 * 10000 + OCXPROPS_DPI / 2) / OCXPROPS_DPI;
    out->sWeight = (int16_t)lf.lfWeight;
    out->fItalic = lf.lfItalic != 0;
    out->fUnderline = lf.lfUnderline != 0;
    out->fStrikethrough = lf.lfStrikeOut != 0;
}

int font_disp_from_value(Word value, ComObject **out) {
    *out = nullptr;
    FontDesc d{};
    char16_t face[FONT_FACE_MAX + 1] = {};
    Word index = gui_value_to_object(0, value);
    if (index && gui_font_record(index, &d)) {
        font_block_face(gui_object_block(index), face);
    } else if (!font_parse_vector(value, &d, face)) {
        face[0] = 0;
    }
    FONTDESC desc{sizeof(FONTDESC), face, CY{(int64_t)d.size * 10000}, (int16_t)d.weight, DEFAULT_CHARSET,
                  (d.style & FONT_ITALIC) != 0, (d.style & FONT_UNDERLINE) != 0, 0};
    OleCreateFontIndirect(&desc, &IID_IFontDisp, out);
    return 1;
}

Word *font_value_from_ifont(ComObject *font) {
    ComObject *ifont = nullptr;
    if (!font || com_query(font, &IID_IFont, &ifont) != COM_S_OK || !ifont) return nullptr;
    QwGdiObj handle = 0;
    HResult hr = com_call<HResult>(ifont, IFONT_GET_HFONT, &handle);
    com_release(ifont);
    if (hr < 0 || !handle) return nullptr;
    LocalRoot value;
    roots_link(&value, 0);
    font_props_from_handle(GUI_ROOT, handle, &value.value);
    roots_unlink(&value);
    return ws_is_block(value.value) ? ws_ptr(value.value) : nullptr;
}

int pict_desc_of_object(Word index, PICTDESC *out) {
    *out = PICTDESC{};
    out->cbSizeofstruct = PICTDESC_BYTES;
    switch (gui_object_class(index)) {
    case GC_BITMAP: {
        QwGdiObj bitmap = 0, palette = 0;
        QwGlobal dib = (QwGlobal)pic_image(index);
        QwHdc screen = qw_get_dc(0);
        bool made = dib && dib_make_bitmap(screen, dib, &bitmap, &palette, false);
        qw_release_dc(0, screen);
        if (!made) return 0;
        out->picType = (uint32_t)PICTYPE_BITMAP;
        out->bmp.hbitmap = bitmap;
        out->bmp.hpal = palette;
        return 1;
    }
    case GC_ICON: {
        QwGdiObj copy = qw_copy_icon((QwGdiObj)pic_image(index));
        if (!copy) return 0;
        out->picType = (uint32_t)PICTYPE_ICON;
        out->icon.hicon = copy;
        return 1;
    }
    case GC_METAFILE: {
        QwGdiObj metafile = (QwGdiObj)metafile_finish(index);
        QwGdiObj copy = metafile ? qw_copy_meta_file(metafile) : 0;
        if (!copy) return 0;
        out->picType = (uint32_t)PICTYPE_METAFILE;
        out->wmf.hmeta = copy;
        mf_picture_extents(index, metafile, &out->wmf.xExt, &out->wmf.yExt);
        return 1;
    }
    default: return 0;
    }
}

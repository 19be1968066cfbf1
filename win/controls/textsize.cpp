// Text sizes in the fonts of GUI objects (see fonts.h): gui_text_font, gui_text_extent and
// gui_text_size. Sizes are packed as the platform packs them: width in the low 16 bits, height
// in the high 16.
#include <string>

#include "controls/fonts.h"
#include "controls/textconv.h"
#include "err.h"
#include "gui/guiobj.h"
#include "host/draw/text.h"
#include "names/ns.h"

namespace {

const Word TEXTSIZE_EXTENT_UNITS = 1024;   // a text is measured up to this many units
const int32_t TEXTSIZE_CALC_EXTENT = 32767;

uint32_t textsize_pack_size(int32_t width, int32_t height) {
    return ((uint32_t)height & 0xFFFF) << 16 | ((uint32_t)width & 0xFFFF);
}

// The extent of n units in a font on a DC (the DC's own font when the handle is 0).
QwSize textsize_extent_in(QwHdc dc, QwGdiObj font, const char16_t *s, int32_t n) {
    QwSize size{0, 0};
    QwGdiObj old = font ? qw_select_object(dc, font) : 0;
    qw_get_text_extent_point32(dc, s, n, &size);
    if (old) qw_select_object(dc, old);
    return size;
}

}  // namespace

QwGdiObj gui_text_font(Word index, Word font) {
    if (ws_is_block(font)) {
        // Named where the call runs, else from the object's spaces outwards.
        Word f = 0;
        if (err_guarded([&] { f = gui_index_of_value(font); })) f = 0;
        if (gui_object_class(f) != GC_FONT) f = gui_font_named(index, font);
        FontDesc d{};
        if (gui_font_record(f, &d) && d.handle) return (QwGdiObj)d.handle;
    }
    return gui_font_handle(index);
}

uint32_t gui_text_extent(uint64_t window, Word index, Word text, const char16_t *default_text) {
    char16_t buffer[TEXTSIZE_EXTENT_UNITS + 1];
    Word n = ws_is_block(text) ? gui_text_to_wide(text, buffer, TEXTSIZE_EXTENT_UNITS + 1) : 0;
    const char16_t *s = buffer;
    if (n == 0) {
        s = default_text ? default_text : u"";
        n = (Word)std::char_traits<char16_t>::length(s);
    }
    QwHdc dc = qw_get_dc((QwHwnd)window);
    if (!dc) return 0;
    QwSize size = textsize_extent_in(dc, gui_font_handle(index), s, (int32_t)n);
    qw_release_dc((QwHwnd)window, dc);
    return textsize_pack_size(size.cx, size.cy);
}

uint32_t gui_text_size(Word index, Word text, Word font) {
    Word *a = ws_is_block(text) ? ws_ptr(text) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a)))
        err_raise(EN_DOMAIN, 0, 0, FONTS_SOURCE, FONTS_L_TEXT_TYPE);
    if (ws_rank(a) > 2) err_raise(EN_RANK, 0, 0, FONTS_SOURCE, FONTS_L_TEXT_RANK);
    if (ws_array_count(a) == 0) return 0;
    bool matrix = ws_rank(a) == 2;
    std::u16string wide((size_t)gui_text_length(text, nullptr, nullptr), u'\0');
    Word n = wide.empty() ? 0 : gui_text_to_wide(text, wide.data(), (Word)wide.size());
    QwGdiObj handle = gui_text_font(index, font);
    QwHdc dc = font_object_dc(index);
    if (!dc) return 0;
    uint32_t packed;
    if (matrix) {
        QwGdiObj old = handle ? qw_select_object(dc, handle) : 0;
        QwRect r{0, 0, TEXTSIZE_CALC_EXTENT, TEXTSIZE_CALC_EXTENT};
        int32_t height = qw_draw_text(dc, wide.data(), (int32_t)n, &r, DT_CALCRECT);
        if (old) qw_select_object(dc, old);
        packed = textsize_pack_size(r.right - r.left, height);
    } else {
        QwSize size = textsize_extent_in(dc, handle, wide.data(), (int32_t)n);
        packed = textsize_pack_size(size.cx, size.cy);
    }
    font_release_dc(index, dc);
    return packed;
}

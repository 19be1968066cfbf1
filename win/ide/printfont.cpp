// The print font (see printfont.h).
#include "ide/printfont.h"

#include <cstring>
#include <string>

#include "config.h"

namespace {

const char16_t PRINT_FONT_SETTING[] = u"Printing\\Font";
const size_t PRINT_FONT_BYTES = 4 + sizeof(QwLogFont);
static_assert(sizeof(QwLogFont) == 92, "a LOGFONTW of 92 bytes");

int32_t printfont_charset_seen(const QwLogFont *lf, const QwTextMetric *, uint32_t, int64_t data) {
    *reinterpret_cast<uint8_t *>(data) = lf->lfCharSet;
    return 0;  // the first is enough
}

}  // namespace

int32_t print_font_load(QwLogFont *lf) {
    uint8_t bytes[PRINT_FONT_BYTES];
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    if (reg_read_value(PRINT_FONT_SETTING, bytes, sizeof bytes, root, base) == PRINT_FONT_BYTES) {
        int32_t points;
        memcpy(&points, bytes, 4);
        memcpy(lf, bytes + 4, sizeof *lf);
        return points;
    }
    *lf = QwLogFont{};
    lf->lfHeight = -20;
    lf->lfWeight = 300;
    lf->lfOutPrecision = 3;
    lf->lfClipPrecision = 2;
    lf->lfQuality = 1;
    std::u16string_view(u"APL385 Unicode").copy(lf->lfFaceName, LF_FACESIZE - 1);
    uint8_t charset = 2;
    QwHdc screen = qw_get_dc(0);
    qw_enum_fonts(screen, lf->lfFaceName, printfont_charset_seen, (int64_t)(intptr_t)&charset);
    qw_release_dc(0, screen);
    lf->lfCharSet = charset;
    return 12;
}

int print_font_save(const QwLogFont *lf, int32_t points) {
    uint8_t bytes[PRINT_FONT_BYTES];
    memcpy(bytes, &points, 4);
    memcpy(bytes + 4, lf, sizeof *lf);
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    return reg_write_binary(PRINT_FONT_SETTING, bytes, sizeof bytes, root, base);
}

const char16_t *print_font_text() {
    static std::u16string text;
    QwLogFont lf;
    int32_t points = print_font_load(&lf);
    text.assign(lf.lfFaceName, std::char_traits<char16_t>::length(lf.lfFaceName));
    text += u" ,  ";
    for (char c : std::to_string(points)) text += (char16_t)c;
    if (text.size() > 255) text.resize(255);
    return text.c_str();
}

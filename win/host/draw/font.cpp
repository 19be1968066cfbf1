// qwin's fonts (see font.h). A font handle keeps its LOGFONTW; on first use it is realised for
// the font source in force: the test font's tables scaled to its height, or a cairo scaled
// font over the face fontconfig matched. A change of source realises every font again.
// Font files added for the process (qw_add_font_resource_ex) are fontconfig's application
// fonts; qwin keeps its own list of them, as fontconfig cannot take one file back.
#include "host/draw/font.h"

#include <algorithm>
#include <cairo-ft.h>
#include <cairo.h>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unordered_map>

#include "config.h"
#include "host/draw/gdiobj.h"
#include "memory/unicode.h"

struct FontGlyph {
    unsigned long index;
    int32_t advance;
};
struct FontRealized {
    QwLogFont lf;
    QwTextMetric tm;
    std::u16string face;
    bool test;
    int32_t class_advance[4];  // the test font: blank, narrow, wide, other
    cairo_scaled_font_t *scaled = nullptr;  // real fonts
    double em = 0;
    std::unordered_map<uint32_t, FontGlyph> glyphs;
    ~FontRealized() {
        if (scaled) cairo_scaled_font_destroy(scaled);
    }
};

namespace {

const char16_t FONT_TEST_FACE[] = u"Quorva Test";
const char FONT_REAL_DEFAULT[] = "DejaVu Sans";
const int32_t FONT_DESIGN_HEIGHT = 16, FONT_DESIGN_ASCENT = 13, FONT_DESIGN_LEADING = 3, FONT_DESIGN_AVE = 7,
              FONT_DESIGN_MAX = 11;
const int32_t FontTestAdvanceTable[4] = {4, 3, 11, 7};
const int32_t FONT_HEIGHT_LIMIT = 4096;  // cell heights beyond are taken as this

int font_source = -1;         // 1 the test font, 0 real fonts, -1 not read yet
uint32_t font_generation = 1;  // moves on with every change of source
std::unordered_map<QwHwnd, QwGdiObj> font_windows;
QwGdiObj font_stock;  // the stock font's handle as last asked for
uint32_t font_stock_generation;

// A face of the real source: its family and whether it is monospaced.
struct FontFace {
    std::u16string family;
    bool mono;
};
std::vector<FontFace> font_faces;
bool font_faces_read;

// A font file added for the process: the name as given, its full path and the flags it came with.
struct FontFile {
    std::string name, path;
    uint32_t flags;
};
std::vector<FontFile> font_files;

int32_t font_scale(int32_t m, int32_t height) { return (int32_t)(((int64_t)m * height + 8) / 16); }

std::u16string font_face_of(const QwLogFont &lf) {
    size_t n = 0;
    while (n < (size_t)LF_FACESIZE && lf.lfFaceName[n]) n++;
    return std::u16string(lf.lfFaceName, n);
}

bool font_same_name(const std::u16string &a, const std::u16string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? char16_t(a[i] + 32) : a[i];
        char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? char16_t(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

void font_set_face(QwLogFont *lf, const std::u16string &face) {
    memset(lf->lfFaceName, 0, sizeof lf->lfFaceName);
    memcpy(lf->lfFaceName, face.data(), std::min(face.size(), (size_t)LF_FACESIZE - 1) * sizeof(char16_t));
}

// The class of a test-font character: 0 blank, 1 narrow, 2 wide, 3 any other.
struct FontClassTable {
    uint8_t of[128];
    constexpr FontClassTable() : of() {
        for (int c = 0; c < 128; c++) of[c] = 3;
        of[(int)' '] = 0;
        for (const char *p = ".,:;'|il!"; *p; p++) of[(int)*p] = 1;
        for (const char *p = "WMmw"; *p; p++) of[(int)*p] = 2;
    }
};
constexpr FontClassTable FONT_CLASSES;
int font_test_class(char16_t c) { return c < 128 ? FONT_CLASSES.of[c] : 3; }

bool font_low_half(const char16_t *s, int32_t i) {
    return s[i] >= 0xDC00 && s[i] < 0xE000 && i > 0 && s[i - 1] >= 0xD800 && s[i - 1] < 0xDC00;
}

// ---- The test font ----

void font_realize_test(FontRealized *r) {
    const QwLogFont &lf = r->lf;
    int64_t h = lf.lfHeight == 0 ? FONT_DESIGN_HEIGHT
              : lf.lfHeight > 0  ? lf.lfHeight
                                 : (32 * -(int64_t)lf.lfHeight + 13) / 26;
    int32_t height = (int32_t)std::clamp<int64_t>(h, 1, FONT_HEIGHT_LIMIT);
    bool fixed = (lf.lfPitchAndFamily & 3) == FIXED_PITCH;
    QwTextMetric &tm = r->tm;
    tm = QwTextMetric{};
    tm.tmHeight = height;
    tm.tmAscent = font_scale(FONT_DESIGN_ASCENT, height);
    tm.tmDescent = height - tm.tmAscent;
    tm.tmInternalLeading = font_scale(FONT_DESIGN_LEADING, height);
    tm.tmAveCharWidth = font_scale(FONT_DESIGN_AVE, height);
    tm.tmMaxCharWidth = fixed ? tm.tmAveCharWidth : font_scale(FONT_DESIGN_MAX, height);
    for (int k = 0; k < 4; k++) r->class_advance[k] = fixed ? tm.tmAveCharWidth : font_scale(FontTestAdvanceTable[k], height);
    tm.tmPitchAndFamily = uint8_t((fixed ? 0 : TMPF_FIXED_PITCH) | (lf.lfPitchAndFamily & 0xF0));
    r->face = FONT_TEST_FACE;
    r->test = true;
}

// ---- Real fonts ----

void font_read_faces() {
    if (font_faces_read) return;
    font_faces_read = true;
    FcPattern *pat = FcPatternCreate();
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_FILE, nullptr);
    FcFontSet *set = pat && os ? FcFontList(nullptr, pat, os) : nullptr;
    for (int i = 0; set && i < set->nfont; i++) {
        FcChar8 *family, *file;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
        // Files added with FR_NOT_ENUM give fonts by name but are not listed.
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            std::any_of(font_files.begin(), font_files.end(), [&](const FontFile &x) {
                return (x.flags & FR_NOT_ENUM) && x.path == (const char *)file;
            }))
            continue;
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
        char16_t name[256];
        if (utf16_from_utf8(name, 256, (const char *)family, strlen((const char *)family)) < 0) continue;
        std::u16string f(name);
        auto it = std::find_if(font_faces.begin(), font_faces.end(), [&](const FontFace &x) { return font_same_name(x.family, f); });
        if (it == font_faces.end()) font_faces.push_back({f, spacing == FC_MONO});
    }
    std::sort(font_faces.begin(), font_faces.end(), [](const FontFace &a, const FontFace &b) { return a.family < b.family; });
    if (set) FcFontSetDestroy(set);
    if (os) FcObjectSetDestroy(os);
    if (pat) FcPatternDestroy(pat);
}

cairo_scaled_font_t *font_scaled(cairo_font_face_t *face, double em) {
    cairo_matrix_t fm, ctm;
    cairo_matrix_init_scale(&fm, em, em);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t *opt = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
    cairo_scaled_font_t *sf = cairo_scaled_font_create(face, &fm, &ctm, opt);
    cairo_font_options_destroy(opt);
    return sf;
}

FontGlyph font_real_glyph(FontRealized *r, uint32_t cp) {
    auto it = r->glyphs.find(cp);
    if (it != r->glyphs.end()) return it->second;
    char utf8[8];
    char16_t u[2];
    size_t n = 0;
    if (cp >= 0x10000) {
        u[n++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
        u[n++] = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        u[n++] = char16_t(cp);
    }
    Word len = utf8_from_utf16(utf8, sizeof utf8, u, n);
    FontGlyph g{0, 0};
    cairo_glyph_t *gl = nullptr;
    int num = 0;
    if (len > 0 && cairo_scaled_font_text_to_glyphs(r->scaled, 0, 0, utf8, (int)len, &gl, &num, nullptr, nullptr, nullptr) ==
                       CAIRO_STATUS_SUCCESS && num > 0) {
        g.index = gl[0].index;
        cairo_text_extents_t ext;
        cairo_scaled_font_glyph_extents(r->scaled, gl, 1, &ext);
        g.advance = (int32_t)std::lround(ext.x_advance);
    }
    cairo_glyph_free(gl);
    r->glyphs[cp] = g;
    return g;
}

bool font_realize_real(FontRealized *r) {
    const QwLogFont &lf = r->lf;
    std::u16string want = font_face_of(lf);
    char family[256];
    if (want.empty() || utf8_from_utf16(family, sizeof family, want.data(), want.size()) < 0) strcpy(family, FONT_REAL_DEFAULT);
    bool fixed = (lf.lfPitchAndFamily & 3) == FIXED_PITCH;
    FcPattern *pat = FcPatternCreate();
    if (!pat) return false;
    FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)family);
    if (want.empty()) FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)FONT_REAL_DEFAULT);
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(lf.lfWeight > 0 ? std::min(lf.lfWeight, 1000) : FW_NORMAL));
    FcPatternAddInteger(pat, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (fixed) FcPatternAddInteger(pat, FC_SPACING, FC_MONO);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern *match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!match) return false;
    FcChar8 *got;
    if (FcPatternGetString(match, FC_FAMILY, 0, &got) == FcResultMatch) {
        char16_t name[256];
        if (utf16_from_utf8(name, 256, (const char *)got, strlen((const char *)got)) >= 0) r->face = name;
    }
    int weight = 0, spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
    cairo_font_face_t *face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return false;
    }
    // lfHeight: 0 the default 16-pixel em, negative the em, positive the cell height.
    double em = lf.lfHeight == 0 ? 16.0 : std::min(std::fabs((double)lf.lfHeight), (double)FONT_HEIGHT_LIMIT);
    cairo_font_extents_t fe;
    r->scaled = font_scaled(face, em);
    cairo_scaled_font_extents(r->scaled, &fe);
    if (lf.lfHeight > 0 && fe.ascent + fe.descent > 0) {
        em = em * em / (fe.ascent + fe.descent);
        cairo_scaled_font_destroy(r->scaled);
        r->scaled = font_scaled(face, em);
        cairo_scaled_font_extents(r->scaled, &fe);
    }
    cairo_font_face_destroy(face);
    if (cairo_scaled_font_status(r->scaled) != CAIRO_STATUS_SUCCESS) return false;
    r->em = em;
    QwTextMetric &tm = r->tm;
    tm = QwTextMetric{};
    tm.tmAscent = (int32_t)std::ceil(fe.ascent - 1e-6);
    tm.tmDescent = (int32_t)std::ceil(fe.descent - 1e-6);
    tm.tmHeight = std::max(1, tm.tmAscent + tm.tmDescent);
    tm.tmInternalLeading = std::max(0, tm.tmHeight - (int32_t)std::lround(em));
    tm.tmExternalLeading = std::max(0, (int32_t)std::lround(fe.height - fe.ascent - fe.descent));
    tm.tmAveCharWidth = std::max(1, font_real_glyph(r, 'x').advance);
    tm.tmMaxCharWidth = std::max(tm.tmAveCharWidth, (int32_t)std::ceil(fe.max_x_advance - 1e-6));
    tm.tmPitchAndFamily = uint8_t((spacing == FC_MONO ? 0 : TMPF_FIXED_PITCH) | 0x6 | (lf.lfPitchAndFamily & 0xF0));
    (void)weight;
    r->test = false;
    return true;
}

FontRealized *font_realize_object(GdiObject *o) {
    GdiFont *f = o->font;
    if (f->real && f->real_mode == font_generation) return f->real;
    delete f->real;
    f->real = new FontRealized{};
    f->real->lf = f->lf;
    f->real_mode = font_generation;
    if (font_test_source()) {
        font_realize_test(f->real);
    } else if (!font_realize_real(f->real)) {
        // No face at all could be had: the test font's numbers keep text measurable.
        delete f->real;
        f->real = new FontRealized{};
        f->real->lf = f->lf;
        font_realize_test(f->real);
    }
    QwTextMetric &tm = f->real->tm;
    const QwLogFont &lf = f->lf;
    tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    tm.tmCharSet = lf.lfCharSet;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = u'?';
    tm.tmBreakChar = u' ';
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    return f->real;
}

GdiObject *font_object(QwGdiObj h) {
    GdiObject *o = gdi_objects.get(h);
    return o && o->kind == GDI_FONT && o->font ? o : nullptr;
}

// The description of each face of the source in force, for the enumeration.
std::vector<QwLogFont> font_face_list() {
    std::vector<QwLogFont> out;
    QwLogFont lf{};
    lf.lfHeight = FONT_DESIGN_HEIGHT;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (font_test_source()) {
        lf.lfPitchAndFamily = VARIABLE_PITCH;
        font_set_face(&lf, FONT_TEST_FACE);
        out.push_back(lf);
        return out;
    }
    font_read_faces();
    for (const FontFace &f : font_faces) {
        lf.lfPitchAndFamily = f.mono ? FIXED_PITCH : VARIABLE_PITCH;
        font_set_face(&lf, f.family);
        out.push_back(lf);
    }
    return out;
}

// Draws a filled box of the mask.
void font_mask_box(uint8_t *mask, int32_t stride, int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
    for (int32_t y = y0; y < y1; y++)
        if (x0 < x1) memset(mask + (size_t)y * (size_t)stride + x0, 255, (size_t)(x1 - x0));
}

}  // namespace

// ---- Source ----

bool font_test_source() {
    if (font_source < 0) {
        const char *v = config_get_narrow("QUORVA_FONTS");
        font_source = v && strcmp(v, "test") == 0;
    }
    return font_source == 1;
}

void font_set_test_source(bool test) {
    if (font_source == (int)test) return;
    font_source = test;
    font_generation++;
}

void font_default_logfont(QwLogFont *lf) {
    memset(lf, 0, sizeof *lf);
    lf->lfWeight = FW_NORMAL;
    lf->lfCharSet = DEFAULT_CHARSET;
    lf->lfPitchAndFamily = VARIABLE_PITCH;
    if (font_test_source()) {
        lf->lfHeight = FONT_DESIGN_HEIGHT;
        font_set_face(lf, FONT_TEST_FACE);
    } else {
        lf->lfHeight = -16;
        font_set_face(lf, u"DejaVu Sans");
    }
}

// ---- Handles ----

QwGdiObj qw_create_font_indirect(const QwLogFont *lf) {
    if (!lf) return 0;
    QwGdiObj h;
    GdiObject *o = gdi_new_object(GDI_FONT, &h);
    if (!o) return 0;
    o->font = new GdiFont{*lf};
    return h;
}

void gdi_font_free(GdiFont *f) {
    if (!f) return;
    delete f->real;
    delete f;
}

int32_t qw_get_object_font(QwGdiObj font, int32_t size, void *out) {
    GdiObject *o = font_object(font);
    if (!o) return 0;
    if (!out) return (int32_t)sizeof(QwLogFont);
    if (size < (int32_t)sizeof(QwLogFont)) return 0;
    memcpy(out, &o->font->lf, sizeof(QwLogFont));
    return (int32_t)sizeof(QwLogFont);
}

FontRealized *font_realize(QwGdiObj font) {
    GdiObject *o = font_object(font);
    if (!o) {
        // The stock font, asked for again only when the source changed.
        o = font_object(font_stock);
        if (!o || font_stock_generation != font_generation) {
            font_stock = qw_get_stock_object(DEFAULT_GUI_FONT);
            font_stock_generation = font_generation;
            o = font_object(font_stock);
        }
    }
    return o ? font_realize_object(o) : nullptr;
}

FontRealized *font_of_dc(QwHdc dc) {
    GdiDc *d = gdi_dcs.get(dc);
    return d ? font_realize(d->state.font) : nullptr;
}

bool qw_get_char_abc_widths(QwHdc dc, uint32_t first, uint32_t last, QwAbc *out) {
    FontRealized *f = font_of_dc(dc);
    if (!f || !out || last < first || last > 0x10FFFF) return false;
    for (uint32_t cp = first; cp <= last; cp++) {
        QwAbc &abc = out[cp - first];
        if (f->test) {
            // The box glyphs' ink (font_glyphs): a box one pixel short of the advance, a rule
            // in the middle of a narrow one, none for a blank.
            int k = cp < 0x10000 ? font_test_class((char16_t)cp) : 3;
            int32_t a = f->class_advance[k], rule = std::max(1, f->tm.tmHeight / 16);
            if (k == 0) abc = {0, (uint32_t)a, 0};
            else if (k == 1) abc = {(a - 1) / 2, (uint32_t)rule, a - (a - 1) / 2 - rule};
            else abc = {0, (uint32_t)std::max(1, a - 1), a - std::max(1, a - 1)};
            continue;
        }
        FontGlyph g = font_real_glyph(f, cp);
        cairo_glyph_t gl{g.index, 0, 0};
        cairo_text_extents_t ext;
        cairo_scaled_font_glyph_extents(f->scaled, &gl, 1, &ext);
        int32_t left = (int32_t)std::lround(ext.x_bearing), body = (int32_t)std::lround(ext.width);
        abc = {left, (uint32_t)std::max(0, body), g.advance - left - std::max(0, body)};
    }
    return true;
}

const QwTextMetric &font_metrics(const FontRealized *f) { return f->tm; }
const std::u16string &font_face(const FontRealized *f) { return f->face; }
const QwLogFont &font_logfont(const FontRealized *f) { return f->lf; }

int32_t font_advance(FontRealized *f, const char16_t *s, int32_t n, int32_t i) {
    if (font_low_half(s, i)) return 0;
    if (f->test) return f->class_advance[font_test_class(s[i])];
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
        cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t)(s[i + 1] - 0xDC00);
    return font_real_glyph(f, cp).advance;
}

int64_t font_run_width(FontRealized *f, const char16_t *s, int32_t n) {
    int64_t w = 0;
    if (f->test) {
        for (int32_t i = 0; i < n; i++) w += font_low_half(s, i) ? 0 : f->class_advance[font_test_class(s[i])];
    } else {
        for (int32_t i = 0; i < n; i++) w += font_advance(f, s, n, i);
    }
    return w;
}

void font_glyphs(FontRealized *f, const char16_t *s, int32_t n, const int32_t *adv, uint8_t *mask, int32_t stride,
                 int32_t width, const std::vector<bool> *underline) {
    const QwTextMetric &tm = f->tm;
    int32_t height = tm.tmHeight;
    int32_t top = tm.tmInternalLeading, base = tm.tmAscent;  // ink rows top … base − 1
    int32_t rule = std::max(1, height / 16);                // line thickness
    int32_t x = 0;
    if (f->test) {
        bool bold = f->lf.lfWeight >= 600;
        for (int32_t i = 0; i < n; x += adv[i], i++) {
            int32_t a = font_advance(f, s, n, i);  // the glyph's own width; adv only places it
            int k = a ? font_test_class(s[i]) : 0;
            if (k == 1) {
                int32_t m = x + (a - 1) / 2;
                font_mask_box(mask, stride, width, height, m, top, m + rule, base);
            } else if (k >= 2) {
                int32_t r = x + std::max(1, a - 1);
                if (bold) {
                    font_mask_box(mask, stride, width, height, x, top, r, base);
                } else {
                    font_mask_box(mask, stride, width, height, x, top, r, top + rule);
                    font_mask_box(mask, stride, width, height, x, base - rule, r, base);
                    font_mask_box(mask, stride, width, height, x, top, x + rule, base);
                    font_mask_box(mask, stride, width, height, r - rule, top, r, base);
                    if (k == 2) font_mask_box(mask, stride, width, height, (x + r) / 2, top, (x + r) / 2 + rule, base);
                }
            }
        }
    } else {
        cairo_surface_t *surf = cairo_image_surface_create_for_data(mask, CAIRO_FORMAT_A8, width, height, stride);
        cairo_t *cr = cairo_create(surf);
        cairo_set_scaled_font(cr, f->scaled);
        std::vector<cairo_glyph_t> gl;
        for (int32_t i = 0; i < n; x += adv[i], i++) {
            if (!adv[i] && s[i] >= 0xDC00 && s[i] < 0xE000) continue;
            uint32_t cp = s[i];
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t)(s[i + 1] - 0xDC00);
            gl.push_back({font_real_glyph(f, cp).index, (double)x, (double)base});
        }
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_show_glyphs(cr, gl.data(), (int)gl.size());
        cairo_destroy(cr);
        cairo_surface_flush(surf);
        cairo_surface_destroy(surf);
        // The mask stays 0 or 255 where the lines below go, as the test font's do.
    }
    // Underline, the font's or the marked characters', and strike-out.
    int32_t under = std::min(base + 1, height - rule);
    x = 0;
    for (int32_t i = 0; i < n; x += adv[i], i++) {
        if (f->lf.lfUnderline || (underline && (size_t)i < underline->size() && (*underline)[i]))
            font_mask_box(mask, stride, width, height, x, under, x + adv[i], under + rule);
        if (f->lf.lfStrikeOut) {
            int32_t mid = (top + base) / 2;
            font_mask_box(mask, stride, width, height, x, mid, x + adv[i], mid + rule);
        }
    }
}

// ---- Enumeration and metrics ----

int32_t qw_enum_fonts(QwHdc dc, const char16_t *face, QwFontEnumProc proc, int64_t data) {
    if (!gdi_dcs.get(dc) || !proc) return 0;
    int32_t answer = 1;
    std::u16string want = face ? std::u16string(face) : std::u16string();
    for (const QwLogFont &lf : font_face_list()) {
        if (face && !font_same_name(font_face_of(lf), want)) continue;
        QwGdiObj h = qw_create_font_indirect(&lf);
        QwTextMetric tm{};
        if (FontRealized *r = font_realize(h)) tm = r->tm;
        qw_delete_object(h);
        answer = proc(&lf, &tm, TRUETYPE_FONTTYPE, data);
        if (!answer) break;
    }
    return answer;
}

bool qw_get_text_metrics(QwHdc dc, QwTextMetric *tm) {
    FontRealized *f = font_of_dc(dc);
    if (!f || !tm) return false;
    *tm = f->tm;
    return true;
}

int32_t qw_get_text_face(QwHdc dc, int32_t n, char16_t *buf) {
    FontRealized *f = font_of_dc(dc);
    if (!f) return 0;
    int32_t len = (int32_t)f->face.size();
    if (!buf) return len + 1;
    if (n <= 0) return 0;
    int32_t k = std::min(len, n - 1);
    memcpy(buf, f->face.data(), (size_t)k * sizeof(char16_t));
    buf[k] = 0;
    return k + 1;
}

// ---- Font files ----

namespace {

// The faces the process may use changed: faces are listed and fonts realised again.
void font_files_changed() {
    font_faces.clear();
    font_faces_read = false;
    font_generation++;
}

// The name as UTF-8 and its full path; false for a name that is not a plain file's (fontconfig
// would take a folder's every font).
bool font_file_name(const char16_t *name, std::string *utf8, std::string *path) {
    size_t n = 0;
    while (name[n]) n++;
    if (n == 0 || n > PATH_MAX) return false;
    std::string buf(n * 3 + 1, '\0');
    Word len = utf8_from_utf16(buf.data(), buf.size(), name, n);
    if (len <= 0) return false;
    buf.resize((size_t)len);
    *utf8 = buf;
    char full[PATH_MAX];
    struct stat st;
    if (!realpath(buf.c_str(), full) || stat(full, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *path = full;
    return true;
}

}  // namespace

int32_t qw_add_font_resource_ex(const char16_t *name, uint32_t fl, void *reserved) {
    std::string utf8, path;
    if (!name || reserved || (fl & ~(FR_PRIVATE | FR_NOT_ENUM)) || !font_file_name(name, &utf8, &path)) return 0;
    FcFontSet *app = FcConfigGetFonts(nullptr, FcSetApplication);
    int before = app ? app->nfont : 0;
    if (!FcConfigAppFontAddFile(nullptr, (const FcChar8 *)path.c_str())) return 0;
    app = FcConfigGetFonts(nullptr, FcSetApplication);
    int added = (app ? app->nfont : 0) - before;
    if (added <= 0) return 0;
    font_files.push_back({utf8, path, fl});
    font_files_changed();
    return added;
}

bool qw_remove_font_resource_ex(const char16_t *name, uint32_t fl, void *reserved) {
    if (!name || reserved) return false;
    std::string utf8, path;
    if (!font_file_name(name, &utf8, &path)) path.clear();  // a file gone since may still be taken back by its name
    auto it = std::find_if(font_files.begin(), font_files.end(), [&](const FontFile &x) {
        return x.flags == fl && (x.name == utf8 || (!path.empty() && x.path == path));
    });
    if (it == font_files.end()) return false;
    font_files.erase(it);
    FcConfigAppFontClear(nullptr);
    for (const FontFile &x : font_files) FcConfigAppFontAddFile(nullptr, (const FcChar8 *)x.path.c_str());
    font_files_changed();
    return true;
}

// ---- Window fonts ----

int64_t font_window_message(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_GETFONT) {
        auto it = font_windows.find(h);
        return it == font_windows.end() ? 0 : (int64_t)it->second;
    }
    if (wp) font_windows[h] = (QwGdiObj)wp;
    else font_windows.erase(h);
    if (lp & 0xFFFF) qw_invalidate_rect(h, nullptr, true);
    return 0;
}

void font_window_freed(QwHwnd h) { font_windows.erase(h); }

void font_reset() {
    font_windows.clear();
    if (!font_files.empty()) {
        font_files.clear();
        FcConfigAppFontClear(nullptr);
        font_files_changed();
    }
    font_set_test_source(true);
}

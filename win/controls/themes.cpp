// Visual-style drawing helpers (see themes.h): the visual-styles flag (theme_styles_on,
// theme_manifest_activate), the theme handles (theme_handle, theme_button_open,
// theme_close_all), buttons (theme_draw_caption_text, theme_draw_push_button, theme_draw_button,
// theme_draw_check_radio, theme_draw_checkbox, theme_draw_radio), the combo button
// (theme_draw_combo_button), headers (theme_header_color, theme_header_edge_pen,
// theme_header_mode, theme_draw_header_item, theme_draw_header_text,
// theme_draw_header_background) and edit borders (theme_draw_edit_border).
#include "controls/themes.h"

#include <algorithm>

#include "config.h"
#include "controls/edges.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/sysbitmaps.h"
#include "host/draw/text.h"
#include "session/winhelp.h"
#include "sysfns/ibeam/ibeam.h"

int theme_visual_styles = -1;

namespace {

const char16_t *const ThemeClassNames[THEME_CLASSES] = {u"BUTTON", u"COMBOBOX", u"HEADER", u"EDIT",
                                                        u"WINDOW", u"SPIN",     u"STATUS", nullptr};
QwTheme ThemeHandles[THEME_CLASSES];
QwGdiObj theme_edge_pen;

const uint32_t THEME_OS_6_0 = 6u << 16;  // os_version of 6.0
const int32_t THEME_GLYPH_BOX = 21;      // a check glyph's box; the text starts one further

// XPLookAndFeel: on when absent, empty or a non-zero number.
bool theme_setting_on() {
    const char16_t *v = config_value(u"XPLookAndFeel");
    if (!v || !*v) return true;
    const char16_t *p = v;
    if (*p == u'-' || *p == u'+') p++;
    long n = 0;
    bool digits = false;
    for (; *p >= u'0' && *p <= u'9'; p++) {
        digits = true;
        n = std::min(n * 10 + (*p - u'0'), 1000000L);
    }
    return digits && !*p && n != 0;
}

}  // namespace

uint32_t theme_manifest_activate() {
    QwActCtx ctx{ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID, QW_MODULE_PROGRAM, u"MANIFEST"};
    uint64_t context = qw_create_act_ctx(&ctx);
    if (context == QW_INVALID_ACT_CTX) return qw_act_ctx_error();
    uint64_t cookie = 0;  // not kept: the context stays active for the run
    return qw_activate_act_ctx(context, &cookie) ? 0 : qw_act_ctx_error();
}

bool theme_styles_on() {
    if (theme_visual_styles < 0) theme_visual_styles = theme_setting_on() && theme_manifest_activate() == 0 ? 1 : 0;
    return theme_visual_styles == 1;
}

QwTheme theme_handle(int which, QwHwnd window) {
    if (which < 0 || which >= THEME_CLASSES) return 0;
    QwTheme &h = ThemeHandles[which];
    if (h || !ThemeClassNames[which] || !theme_styles_on()) return h;
    for (int attempt = 0; attempt < 2 && !h; attempt++) h = qw_open_theme_data(window, ThemeClassNames[which]);
    return h;
}

QwTheme theme_button_open(QwHwnd window) { return theme_handle(THEME_BUTTON, window); }

void theme_close_all() {
    for (QwTheme &h : ThemeHandles) {
        if (h) qw_close_theme_data(h);
        h = 0;
    }
    if (theme_edge_pen) qw_delete_object(theme_edge_pen);
    theme_edge_pen = 0;
}

// ---- Buttons ----

int theme_draw_caption_text(QwTheme theme, QwHdc dc, int32_t state, const char16_t *text, QwGdiObj font,
                            int32_t count, const QwRect *rect) {
    if (!dc || !text || !rect) return 0;
    QwGdiObj made = 0;
    if (!font) {
        QwLogFont lf{};
        if (qw_get_theme_font(theme, dc, BP_PUSHBUTTON, state, TMT_FONT, &lf) == QW_S_OK)
            font = made = qw_create_font_indirect(&lf);
        if (!font) font = qw_get_stock_object(DEFAULT_GUI_FONT);
    }
    QwGdiObj old = qw_select_object(dc, font);
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    QwRect r = *rect;
    qw_draw_text(dc, text, count, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    qw_set_bk_mode(dc, mode);
    if (old) qw_select_object(dc, old);
    if (made) qw_delete_object(made);
    return 0;
}

int theme_draw_push_button(QwHwnd window, QwHdc dc, int32_t state, const QwRect *rect, const char16_t *text,
                           QwGdiObj font, bool parent_background) {
    QwTheme theme = theme_button_open(window);
    if (!theme || !dc || gdi_empty(rect)) return 0;
    if (parent_background) qw_draw_theme_parent_background(window, dc, rect);
    qw_draw_theme_background(theme, dc, BP_PUSHBUTTON, state, rect, nullptr);
    QwRect content = *rect;
    qw_get_theme_background_content_rect(theme, dc, BP_PUSHBUTTON, state, rect, &content);
    theme_draw_caption_text(theme, dc, state, text, font, -1, &content);
    return 1;
}

int theme_draw_button(QwHwnd window, QwHdc dc, const QwRect *rect, bool pressed, bool hot, const char16_t *text,
                      QwGdiObj font, bool parent_background) {
    int32_t state = hot ? PBS_HOT : pressed ? PBS_PRESSED : PBS_NORMAL;
    return theme_draw_push_button(window, dc, state, rect, text, font, parent_background);
}

int theme_draw_check_radio(QwHwnd window, QwHdc dc, int32_t part, int32_t state, const QwRect *rect, int alignment,
                           bool focus, const char16_t *text, bool parent_background) {
    QwTheme theme = theme_button_open(window);
    if (!theme || !dc || gdi_empty(rect)) return 0;
    if (parent_background) qw_draw_theme_parent_background(window, dc, rect);
    QwRect glyph = *rect, box = *rect;
    if (alignment == 0 || alignment == 3) {
        glyph.right = rect->left + THEME_GLYPH_BOX;
        box.left = rect->left + THEME_GLYPH_BOX + 1;
    } else if (alignment == 2) {
        glyph.left = rect->right - THEME_GLYPH_BOX;
        box.right = rect->right - THEME_GLYPH_BOX - 1;
    }
    if (text && *text) {
        const uint32_t format = DT_SINGLELINE | DT_VCENTER;
        qw_draw_theme_text(theme, dc, part, state, text, -1, format, 0, &box);
        if (focus) {
            QwRect extent{0, 0, 0, 0};
            if (QwTheme words = theme_handle(THEME_WINDOW, window))
                qw_get_theme_text_extent(words, dc, 0, 0, text, -1, format, &box, &extent);
            int32_t left = std::max(box.left - 1, 0);
            QwRect f{left, box.top + 1, left + (extent.right - extent.left) + 1, box.bottom - 1};
            qw_draw_focus_rect(dc, &f);
        }
    }
    qw_draw_theme_background(theme, dc, part, state, &glyph, nullptr);
    return 1;
}

namespace {

int32_t theme_check_state(bool checked, bool hot) { return (checked ? 5 : 1) + (hot ? 1 : 0); }

}  // namespace

int theme_draw_checkbox(QwHwnd window, QwHdc dc, const QwRect *rect, bool checked, bool hot, const char16_t *text,
                        int alignment, bool focus, bool parent_background) {
    return theme_draw_check_radio(window, dc, BP_CHECKBOX, theme_check_state(checked, hot), rect, alignment, focus,
                                  text, parent_background);
}

int theme_draw_radio(QwHwnd window, QwHdc dc, const QwRect *rect, bool checked, bool hot, const char16_t *text,
                     int alignment, bool focus, bool parent_background) {
    return theme_draw_check_radio(window, dc, BP_RADIOBUTTON, theme_check_state(checked, hot), rect, alignment,
                                  focus, text, parent_background);
}

// ---- Combo buttons ----

int theme_draw_combo_button(QwHwnd window, QwHdc dc, const QwRect *rect, bool enabled, bool hot) {
    QwTheme theme = theme_handle(THEME_COMBOBOX, window);
    if (!theme || !dc || gdi_empty(rect)) return 0;
    QwRect r{rect->left - 1, rect->top + 1, rect->right - 1, rect->bottom - 1};
    int32_t state = hot ? CBXS_HOT : enabled ? CBXS_NORMAL : CBXS_DISABLED;
    qw_draw_theme_background(theme, dc, CP_DROPDOWNBUTTON, state, &r, nullptr);
    return 1;
}

// ---- Headers ----

int theme_header_color(QwHwnd window, QwColor *out, int32_t property) {
    QwTheme theme = theme_handle(THEME_HEADER, window);
    QwColor c = QW_RGB(255, 255, 255);
    bool given = theme && qw_get_theme_color(theme, HP_HEADERITEM, HIS_NORMAL, property, &c) == QW_S_OK;
    if (out) *out = given ? c : QW_RGB(255, 255, 255);
    return given;
}

QwGdiObj theme_header_edge_pen(QwHwnd window) {
    if (theme_edge_pen && qw_object_color(theme_edge_pen) != CLR_INVALID) return theme_edge_pen;
    QwColor c;
    theme_header_color(window, &c, TMT_EDGEFILLCOLOR);
    theme_edge_pen = qw_create_pen(PS_SOLID, 1, c);
    if (theme_edge_pen) qw_mark_process_object(theme_edge_pen);
    return theme_edge_pen;
}

int theme_header_mode() { return os_version > THEME_OS_6_0 ? ib_grid_mode : 0; }

namespace {

// A header item's rectangle: one more to the right and at the bottom, two at the bottom in mode 1.
QwRect theme_header_grown(const QwRect &r) {
    return QwRect{r.left, r.top, r.right + 1, r.bottom + (theme_header_mode() == 1 ? 2 : 1)};
}

}  // namespace

int theme_draw_header_item(QwHwnd window, QwHdc dc, const QwRect *rect, bool pressed, bool hot) {
    QwTheme theme = theme_handle(THEME_HEADER, window);
    if (!theme || !dc || gdi_empty(rect)) return 0;
    QwRect r = theme_header_grown(*rect);
    int32_t state = hot ? HIS_HOT : pressed ? HIS_PRESSED : HIS_NORMAL;
    int drawn = qw_draw_theme_background(theme, dc, HP_HEADERITEM, state, &r, nullptr) == QW_S_OK;
    if (theme_header_mode() == 2) {
        QwGdiObj old = qw_select_object(dc, theme_header_edge_pen(window));
        QwPoint line[2] = {{r.left, r.bottom - 1}, {r.right, r.bottom - 1}};
        qw_polyline(dc, line, 2);
        if (old) qw_select_object(dc, old);
    }
    return drawn;
}

int theme_draw_header_text(QwHwnd window, QwHdc dc, const QwRect *rect, uint32_t format, const char16_t *text,
                           int32_t count) {
    QwTheme theme = theme_handle(THEME_HEADER, window);
    if (!theme || !dc || gdi_empty(rect) || !text) return 0;
    QwRect r = theme_header_grown(*rect);
    return qw_draw_theme_text(theme, dc, HP_HEADERITEM, HIS_NORMAL, text, count, format, 0, &r) == QW_S_OK;
}

int theme_draw_header_background(QwHwnd window, QwHdc dc, const QwRect *rect, bool hot, bool pressed) {
    QwTheme theme = theme_handle(THEME_HEADER, window);
    int32_t state = hot ? HIS_HOT : pressed ? HIS_PRESSED : HIS_NORMAL;
    if (theme && dc && !gdi_empty(rect)) qw_draw_theme_background(theme, dc, HP_HEADERITEM, state, rect, nullptr);
    return 1;
}

// ---- Edit borders ----

int theme_draw_edit_border(QwHwnd window, QwHdc dc, const QwRect *rect, bool hot, bool focused) {
    QwTheme theme = theme_handle(THEME_EDIT, window);
    int32_t state = focused ? EPSN_FOCUSED : hot ? EPSN_HOT : EPSN_NORMAL;
    if (theme && dc && !gdi_empty(rect)) qw_draw_theme_background(theme, dc, EP_EDITBORDER_NOSCROLL, state, rect, nullptr);
    return 1;
}

// qwin's visual-styles interface (see theme.h): no theme for users, the recording theme for
// tests.
#include "host/draw/theme.h"

#include <string>
#include <vector>

#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/qwtable.h"

namespace {

struct ThemeData {
    std::u16string class_name;
};
QwTable<ThemeData> theme_handles;
bool theme_recording;
int32_t theme_failing_opens;
uint32_t theme_opens;
uint32_t theme_act_error;

const int32_t THEME_CONTENT_MARGIN = 3;
const uint64_t THEME_CONTEXT = 1;

// The record of a call on the DC's list; the plain face colours given (CLR_INVALID none).
bool theme_record(QwHdc dc, const std::u16string &cls, QwThemeCall call, int32_t part, int32_t state,
                  const QwRect &r, QwColor frame = CLR_INVALID, QwColor fill = CLR_INVALID) {
    QwDraw rec{};
    rec.kind = QW_DRAW_THEME;
    rec.box = r;
    rec.colors[0] = frame;
    rec.colors[1] = fill;
    for (int i = 2; i < 5; i++) rec.colors[i] = CLR_INVALID;
    rec.edge = (uint32_t)part;
    rec.flags = (uint32_t)state;
    rec.rop = call;
    rec.text = cls;
    return gdi_record(dc, rec);
}

}  // namespace

QwTheme qw_open_theme_data(QwHwnd, const char16_t *class_list) {
    theme_opens++;
    if (!theme_recording || !class_list || !class_list[0]) return 0;
    if (theme_failing_opens > 0) {
        theme_failing_opens--;
        return 0;
    }
    std::u16string first(class_list);
    size_t semi = first.find(u';');
    if (semi != std::u16string::npos) first.resize(semi);
    QwTheme h = 0;
    if (ThemeData *t = theme_handles.add(&h)) t->class_name = first;
    return h;
}

int32_t qw_close_theme_data(QwTheme theme) { return theme_handles.remove(theme) ? QW_S_OK : QW_E_HANDLE; }

int32_t qw_draw_theme_background(QwTheme theme, QwHdc dc, int32_t part, int32_t state, const QwRect *r,
                                 const QwRect *) {
    ThemeData *t = theme_handles.get(theme);
    if (!t || !r) return QW_E_HANDLE;
    return theme_record(dc, t->class_name, QW_THEME_BACKGROUND, part, state, *r, qw_get_sys_color(COLOR_BTNSHADOW),
                        qw_get_sys_color(COLOR_BTNFACE))
               ? QW_S_OK
               : QW_E_FAIL;
}

int32_t qw_draw_theme_parent_background(QwHwnd, QwHdc dc, const QwRect *r) {
    if (!theme_recording) return QW_E_FAIL;
    QwRect all{0, 0, 0, 0};
    if (!r) qw_get_clip_box(dc, &all);
    return theme_record(dc, u"", QW_THEME_PARENT_BACKGROUND, 0, 0, r ? *r : all, CLR_INVALID,
                        qw_get_sys_color(COLOR_BTNFACE))
               ? QW_S_OK
               : QW_E_FAIL;
}

int32_t qw_get_theme_background_content_rect(QwTheme theme, QwHdc dc, int32_t part, int32_t state,
                                             const QwRect *bounds, QwRect *content) {
    ThemeData *t = theme_handles.get(theme);
    if (!t || !bounds || !content) return QW_E_HANDLE;
    theme_record(dc, t->class_name, QW_THEME_CONTENT_RECT, part, state, *bounds);
    *content = {bounds->left + THEME_CONTENT_MARGIN, bounds->top + THEME_CONTENT_MARGIN,
                bounds->right - THEME_CONTENT_MARGIN, bounds->bottom - THEME_CONTENT_MARGIN};
    return QW_S_OK;
}

int32_t qw_draw_theme_text(QwTheme theme, QwHdc dc, int32_t part, int32_t state, const char16_t *text, int32_t n,
                           uint32_t flags, uint32_t, const QwRect *r) {
    ThemeData *t = theme_handles.get(theme);
    if (!t || !r || !text) return QW_E_HANDLE;
    if (!theme_record(dc, t->class_name, QW_THEME_TEXT, part, state, *r)) return QW_E_FAIL;
    QwRect box = *r;
    qw_draw_text(dc, text, n, &box, flags & ~DT_CALCRECT);
    return QW_S_OK;
}

int32_t qw_get_theme_text_extent(QwTheme theme, QwHdc dc, int32_t part, int32_t state, const char16_t *text,
                                 int32_t n, uint32_t flags, const QwRect *bounds, QwRect *extent) {
    ThemeData *t = theme_handles.get(theme);
    if (!t || !text || !extent) return QW_E_HANDLE;
    QwRect box = bounds ? *bounds : QwRect{0, 0, 32767, 32767};
    theme_record(dc, t->class_name, QW_THEME_TEXT_EXTENT, part, state, box);
    QwRect size = box;
    qw_draw_text(dc, text, n, &size, flags | DT_CALCRECT);
    *extent = {box.left, box.top, size.right, size.bottom};
    return QW_S_OK;
}

int32_t qw_get_theme_color(QwTheme theme, int32_t, int32_t, int32_t property, QwColor *out) {
    if (!theme_handles.get(theme) || !out) return QW_E_HANDLE;
    if (property != TMT_EDGEFILLCOLOR) return QW_E_FAIL;
    *out = THEME_EDGE_FILL_COLOR;
    return QW_S_OK;
}

int32_t qw_get_theme_font(QwTheme theme, QwHdc dc, int32_t part, int32_t state, int32_t property, QwLogFont *out) {
    ThemeData *t = theme_handles.get(theme);
    if (!t || !out) return QW_E_HANDLE;
    if (property != TMT_FONT) return QW_E_FAIL;
    if (dc) theme_record(dc, t->class_name, QW_THEME_FONT, part, state, QwRect{0, 0, 0, 0});
    return qw_get_object_font(qw_get_stock_object(DEFAULT_GUI_FONT), sizeof(QwLogFont), out) ? QW_S_OK : QW_E_FAIL;
}

uint64_t qw_create_act_ctx(const QwActCtx *ctx) {
    if (!theme_recording || !ctx || !(ctx->flags & ACTCTX_FLAG_RESOURCE_NAME_VALID) || !ctx->resource_name) {
        theme_act_error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        return QW_INVALID_ACT_CTX;
    }
    theme_act_error = 0;
    return THEME_CONTEXT;
}

uint32_t qw_act_ctx_error() { return theme_act_error; }

bool qw_activate_act_ctx(uint64_t ctx, uint64_t *cookie) {
    if (ctx != THEME_CONTEXT) return false;
    if (cookie) *cookie = THEME_CONTEXT;
    return true;
}

size_t qw_theme_open_count() { return theme_handles.live; }

void qwt_theme_recording(bool on) {
    theme_recording = on;
    qw_set_themed(on);
}

void qwt_theme_fail_opens(int32_t n) { theme_failing_opens = n > 0 ? n : 0; }

uint32_t qwt_theme_opens() { return theme_opens; }

void theme_reset() {
    std::vector<uint32_t> open;
    theme_handles.each([&](uint32_t h, ThemeData *) { open.push_back(h); });
    for (uint32_t h : open) theme_handles.remove(h);
    if (theme_recording) qw_set_themed(false);
    theme_recording = false;
    theme_failing_opens = 0;
    theme_opens = 0;
    theme_act_error = 0;
}

// qwin's visual-styles interface (OpenThemeData and the calls on its handles) and activation
// contexts. There is no theme for users: OpenThemeData answers null and CreateActCtxW fails, so
// programs draw the classic way (qw_is_themed stays false).
//
// A test switch turns on a recording theme. OpenThemeData then answers a handle for any class
// list (its first class is kept), CreateActCtxW and ActivateActCtx succeed, and every call on a
// handle that takes a DC leaves one QW_DRAW_THEME record on the DC's list: the theme class in
// text, part in edge, state in flags, the call (QwThemeCall) in rop and the rectangle in box.
// Backgrounds paint a plain face (the face colour framed in the shadow colour; a parent's
// background the face colour alone); text is drawn with DrawTextW in the DC's font and colour
// after its record. The recording theme's metrics, ours and fixed: a background's content is
// its rectangle less 3 pixels on every side; text extents are DrawTextW's (DT_CALCRECT); the
// font of every part is the default GUI font's description; of the colours only
// TMT_EDGEFILLCOLOR is given (THEME_EDGE_FILL_COLOR), the others fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/draw/font.h"
#include "host/draw/gdi.h"

typedef uint32_t QwTheme;  // 0 none

// HRESULTs of the calls.
constexpr int32_t QW_S_OK = 0, QW_E_FAIL = (int32_t)0x80004005u, QW_E_HANDLE = (int32_t)0x80070006u;

enum QwThemeCall : uint32_t {
    QW_THEME_BACKGROUND, QW_THEME_PARENT_BACKGROUND, QW_THEME_TEXT, QW_THEME_CONTENT_RECT,
    QW_THEME_TEXT_EXTENT, QW_THEME_FONT,
};

// Theme properties the program asks for.
constexpr int32_t TMT_FONT = 210, TMT_EDGEFILLCOLOR = 3808;
constexpr QwColor THEME_EDGE_FILL_COLOR = QW_RGB(213, 213, 213);

// The handle of the first class of a list ("BUTTON;COMBOBOX" gives BUTTON's); 0 without a theme.
QwTheme qw_open_theme_data(QwHwnd h, const char16_t *class_list);
int32_t qw_close_theme_data(QwTheme theme);
int32_t qw_draw_theme_background(QwTheme theme, QwHdc dc, int32_t part, int32_t state, const QwRect *r,
                                 const QwRect *clip);
int32_t qw_draw_theme_parent_background(QwHwnd h, QwHdc dc, const QwRect *r);
int32_t qw_get_theme_background_content_rect(QwTheme theme, QwHdc dc, int32_t part, int32_t state,
                                             const QwRect *bounds, QwRect *content);
int32_t qw_draw_theme_text(QwTheme theme, QwHdc dc, int32_t part, int32_t state, const char16_t *text, int32_t n,
                           uint32_t flags, uint32_t flags2, const QwRect *r);
// The text's extent as a rectangle from bounds' top-left (or 0, 0 without bounds).
int32_t qw_get_theme_text_extent(QwTheme theme, QwHdc dc, int32_t part, int32_t state, const char16_t *text,
                                 int32_t n, uint32_t flags, const QwRect *bounds, QwRect *extent);
int32_t qw_get_theme_color(QwTheme theme, int32_t part, int32_t state, int32_t property, QwColor *out);
int32_t qw_get_theme_font(QwTheme theme, QwHdc dc, int32_t part, int32_t state, int32_t property, QwLogFont *out);

// CreateActCtxW's record, the fields the program fills.
struct QwActCtx {
    uint32_t flags;
    uint64_t module;
    const char16_t *resource_name;
};
constexpr uint32_t ACTCTX_FLAG_RESOURCE_NAME_VALID = 0x8, ACTCTX_FLAG_HMODULE_VALID = 0x80;
constexpr uint64_t QW_INVALID_ACT_CTX = ~uint64_t(0);
constexpr uint32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
// A context, or QW_INVALID_ACT_CTX with the reason in qw_act_ctx_error.
uint64_t qw_create_act_ctx(const QwActCtx *ctx);
uint32_t qw_act_ctx_error();
bool qw_activate_act_ctx(uint64_t ctx, uint64_t *cookie);

// Open theme handles (leak checks).
size_t qw_theme_open_count();

// The test switch: the recording theme on or off (and with it qw_set_themed); the next n opens
// fail; the opens asked for since the reset. qwin's reset closes every handle and turns the
// recording theme off (theme_reset).
void qwt_theme_recording(bool on);
void qwt_theme_fail_opens(int32_t n);
uint32_t qwt_theme_opens();
void theme_reset();

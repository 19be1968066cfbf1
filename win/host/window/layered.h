// Layered windows: the colour key and constant alpha a window with WS_EX_LAYERED is composed
// with. The attributes live beside qwin's window records, one entry per window.
//
// Holds: the colour key, alpha and flags set on a window with WS_EX_LAYERED
// (qw_set_layered_window_attributes, qw_get_layered_window_attributes).
#pragma once

#include <cstdint>

#include "host/window/user.h"

constexpr uint32_t LWA_COLORKEY = 0x1, LWA_ALPHA = 0x2;

struct QwLayered {
    uint32_t key;   // 0x00BBGGRR
    uint8_t alpha;
    uint32_t flags; // LWA_COLORKEY, LWA_ALPHA
};
// Sets a layered window's attributes; false for a stale window or one without WS_EX_LAYERED.
bool qw_set_layered_window_attributes(QwHwnd h, uint32_t key, uint8_t alpha, uint32_t flags);
// The attributes last set on a live window; false when none were set.
bool qw_get_layered_window_attributes(QwHwnd h, QwLayered *out);

// Desktop composition (DwmIsCompositionEnabled): qwin composes nothing, so it is off unless a
// test switches qwt_composition on (qwt_reset switches it off).
bool qw_dwm_is_composition_enabled();
extern bool qwt_composition;

// Layered window attributes, kept per live window, and the desktop composition flag.
#include "host/window/layered.h"

#include <unordered_map>

static std::unordered_map<QwHwnd, QwLayered> layered_windows;
bool qwt_composition;

// Entries of windows that are gone are dropped whenever the table is written.
static void layered_prune() {
    for (auto it = layered_windows.begin(); it != layered_windows.end();)
        it = qw_is_window(it->first) ? std::next(it) : layered_windows.erase(it);
}

bool qw_set_layered_window_attributes(QwHwnd h, uint32_t key, uint8_t alpha, uint32_t flags) {
    layered_prune();
    if (!qw_is_window(h) || !(qw_get_window_long(h, GWL_EXSTYLE) & WS_EX_LAYERED)) return false;
    layered_windows[h] = QwLayered{key, alpha, flags};
    return true;
}

bool qw_get_layered_window_attributes(QwHwnd h, QwLayered *out) {
    auto it = layered_windows.find(h);
    if (it == layered_windows.end() || !qw_is_window(h)) return false;
    *out = it->second;
    return true;
}

bool qw_dwm_is_composition_enabled() { return qwt_composition; }

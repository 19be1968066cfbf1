// A recording subclass for tests: every message a listened window gets is kept (window,
// message, wParam, lParam) and then goes on to the window's own procedure.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "host/window/user.h"

struct MsgHeard {
    QwHwnd h;
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
};
inline std::vector<MsgHeard> msg_heard;
inline std::vector<std::pair<QwHwnd, QwWndProc>> msg_heard_procs;

inline int64_t msg_heard_recorder(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    msg_heard.push_back({h, msg, wp, lp});
    for (auto &p : msg_heard_procs)
        if (p.first == h) return qw_call_window_proc(p.second, h, msg, wp, lp);
    return qw_def_window_proc(h, msg, wp, lp);
}

// The window's messages recorded from now on.
inline void msg_heard_listen(QwHwnd h) {
    msg_heard_procs.push_back({h, (QwWndProc)qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)msg_heard_recorder)});
}

// Every listened window that still lives gets its procedure back; the record is emptied.
inline void msg_heard_reset() {
    for (auto &p : msg_heard_procs)
        if (qw_is_window(p.first)) qw_set_window_long(p.first, GWL_WNDPROC, (int64_t)(intptr_t)p.second);
    msg_heard_procs.clear();
    msg_heard.clear();
}

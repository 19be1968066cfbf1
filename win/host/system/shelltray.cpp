// qwin's notification area: the items the program added, kept per (window, id); the test
// driver's callback. See shelltray.h.
#include "host/system/shelltray.h"

#include <map>
#include <utility>

namespace {

std::map<std::pair<QwHwnd, uint32_t>, QwTrayItem> tray_items;

// A text field up to its terminating zero, never past its end.
std::u16string tray_text(const char16_t *field, int units) {
    int n = 0;
    while (n < units - 1 && field[n]) n++;
    return std::u16string(field, (size_t)n);
}

void tray_take(QwTrayItem &item, const QwNotifyIconData &d) {
    if (d.uFlags & NIF_MESSAGE) item.callback = d.uCallbackMessage;
    if (d.uFlags & NIF_ICON) item.icon = d.hIcon;
    if (d.uFlags & NIF_TIP) item.tip = tray_text(d.szTip, QW_TRAY_TIP_UNITS);
    if (d.uFlags & NIF_INFO) {
        item.info = tray_text(d.szInfo, QW_TRAY_INFO_UNITS);
        item.info_title = tray_text(d.szInfoTitle, QW_TRAY_TITLE_UNITS);
        item.info_flags = d.dwInfoFlags;
        item.balloon_icon = (d.dwInfoFlags & 0xF) == NIIF_USER ? d.hBalloonIcon : 0;
        item.balloons++;
    }
}

}  // namespace

bool qw_shell_notify_icon(uint32_t message, const QwNotifyIconData *data) {
    if (!data) return false;
    auto key = std::make_pair(data->hWnd, data->uID);
    auto it = tray_items.find(key);
    switch (message) {
    case NIM_ADD:
        if (it != tray_items.end() || !qw_is_window(data->hWnd)) return false;
        tray_take(tray_items[key], *data);
        return true;
    case NIM_MODIFY:
        if (it == tray_items.end()) return false;
        tray_take(it->second, *data);
        return true;
    case NIM_DELETE:
        if (it == tray_items.end()) return false;
        tray_items.erase(it);
        return true;
    default: return false;
    }
}

const QwTrayItem *qwt_tray_item(QwHwnd h, uint32_t id) {
    auto it = tray_items.find({h, id});
    return it == tray_items.end() ? nullptr : &it->second;
}

size_t qwt_tray_count() { return tray_items.size(); }

bool qwt_tray_notify(QwHwnd h, uint32_t id, uint32_t notice) {
    auto it = tray_items.find({h, id});
    if (it == tray_items.end() || !it->second.callback || !qw_is_window(h)) return false;
    qw_send(h, it->second.callback, id, notice);
    return true;
}

void shelltray_reset() { tray_items.clear(); }

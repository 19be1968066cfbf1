// The rebuild-errors dialog (see rebuilddlg.h).
#include "gui/rebuilddlg.h"

#include "evlog.h"
#include "gui/windows/popups.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/system/eventlog.h"
#include "session/dlgsub.h"

namespace {

const uint32_t REBUILD_ATTACH_FLAGS = 41;
const int32_t REBUILD_MARGIN = 5, REBUILD_LABEL_HEIGHT = 20, REBUILD_TEXT_TOP = 25;
const uint32_t REBUILD_DS_MODALFRAME = 0x80;

QwDlgTemplate rebuild_layout() {
    const uint32_t child = WS_CHILD | WS_VISIBLE;
    QwDlgTemplate t{REBUILD_DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT, 0,
                    10, 20, 224, 200, u"", u"", {}, 8, u"MS Sans Serif"};
    t.items = {
        {child | WS_TABSTOP | BS_PUSHBUTTON, 0, 87, 180, 50, 14, REBUILD_ITEM_CLOSE, u"Button", u"&Close"},
        {child, 0, 5, 5, 184, 10, REBUILD_ITEM_LABEL, u"Static", u"The following objects could not be rebuilt:"},
        {child | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_READONLY, 0, 25, 20, 174, 140, REBUILD_ITEM_TEXT, u"Edit",
         u""},
    };
    return t;
}

// The label across the top, the text below it and Close 5 pixels in from the bottom-right
// corner, for the client size.
void rebuild_layout_controls(QwHwnd h, int32_t width, int32_t height) {
    const uint32_t flags = SWP_NOACTIVATE | SWP_NOZORDER;
    QwHwnd close = qw_get_dlg_item(h, REBUILD_ITEM_CLOSE);
    QwRect b{};
    qw_get_window_rect(close, &b);
    int32_t bw = qw_rect_width(b), bh = qw_rect_height(b);
    qw_set_window_pos(qw_get_dlg_item(h, REBUILD_ITEM_LABEL), 0, REBUILD_MARGIN, REBUILD_MARGIN,
                      width - 2 * REBUILD_MARGIN, REBUILD_LABEL_HEIGHT, flags);
    qw_set_window_pos(qw_get_dlg_item(h, REBUILD_ITEM_TEXT), 0, REBUILD_MARGIN, REBUILD_TEXT_TOP,
                      width - 2 * REBUILD_MARGIN, height - 35 - bh, flags);
    qw_set_window_pos(close, 0, width - REBUILD_MARGIN - bw, height - REBUILD_MARGIN - bh, bw, bh, flags);
}

}  // namespace

int64_t rebuild_errors_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        dlg_attach(h, u"Rebuild Errors", REBUILD_ATTACH_FLAGS, 0);
        qw_set_dlg_item_text(h, REBUILD_ITEM_TEXT, (const char16_t *)(intptr_t)lp);
        qw_set_window_text(h, u"Quorva Marlix-64 Load Error");
        QwRect c{};
        qw_get_client_rect(h, &c);
        rebuild_layout_controls(h, qw_rect_width(c), qw_rect_height(c));
        return 1;
    }
    case WM_SIZE:
        rebuild_layout_controls(h, (int32_t)(lp & 0xFFFF), (int32_t)((lp >> 16) & 0xFFFF));
        return 1;
    case WM_COMMAND:
        if ((wp & 0xFFFF) == IDOK || (wp & 0xFFFF) == IDCANCEL) qw_end_dialog(h, IDOK);
        return 1;
    case WM_CLOSE:
        qw_end_dialog(h, 0);
        return 1;
    default:
        return 0;
    }
}

const std::vector<uint16_t> &rebuild_errors_template() {
    static const std::vector<uint16_t> bytes = qw_dlg_template_build(rebuild_layout());
    return bytes;
}

int64_t rebuild_errors_show(const char16_t *text) {
    if (evlog_level() > 0)
        evlog_write(EVENTLOG_INFORMATION, REBUILD_EVENT_CATEGORY, REBUILD_EVENT_ID, "Load failed to rebuild objects");
    if (gui_popups_disabled()) return 2;
    return qw_dialog_box_indirect(rebuild_errors_template().data(), 0, rebuild_errors_proc,
                                  (int64_t)(intptr_t)(text ? text : u""));
}

// The Token Pool window (see tokenpool.h).
#include "ide/tokenpool.h"

#include <cstdlib>

#include "gui/create/create.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "memory/regs.h"
#include "ide/classes.h"
#include "ide/debugger.h"
#include "ide/themedfields.h"
#include "session/winhelp.h"
#include "threads/sync.h"

QwHwnd tpool_window = 0;

namespace {

const char16_t TPOOL_CLASS[] = u"QuorvaTPool";
const uint32_t TPOOL_PANE_STYLE =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE;

QwHwnd tpool_pane() { return tpool_window ? qw_get_dlg_item(tpool_window, TPOOL_PANE_ID) : 0; }

void tpool_layout(QwHwnd h) {
    QwRect c;
    QwHwnd pane = qw_get_dlg_item(h, TPOOL_PANE_ID);
    if (pane && qw_get_client_rect(h, &c)) qw_move_window(pane, 0, 0, c.right - c.left, c.bottom - c.top, true);
}

void tpool_on_create(QwHwnd h) {
    tpool_window = h;
    window_set_icons(h, TPOOL_ICON);
    QwHwnd pane = qw_create_window(WS_EX_CLIENTEDGE, u"RichEdit20W", u"", TPOOL_PANE_STYLE, 0, 0, 0, 0, h,
                                   (uint64_t)TPOOL_PANE_ID, 0);
    if (pane) qw_send(pane, WM_SETFONT, qw_get_stock_object(DEFAULT_GUI_FONT), 0);
    theme_subclass_border(pane);
    tpool_layout(h);
    tpool_refresh_hook = tpool_refresh;
}

}  // namespace

int64_t tpool_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE: tpool_on_create(h); return 0;
    case WM_SIZE: tpool_layout(h); return 0;
    case WM_DESTROY:
        if (tpool_window == h) {
            tpool_window = 0;
            tpool_refresh_hook = nullptr;
        }
        break;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd tpool_create(uint32_t, const DockCreate *c) {
    QwHwnd h = dock_tool_window_create(TPOOL_CLASS, tpool_proc, COLOR_BTNFACE + 1, u"Token Pool", c);
    if (h) tpool_refresh();
    return h;
}

void tpool_refresh() {
    QwHwnd pane = tpool_pane();
    if (!pane) return;
    char16_t *text = tokens_text(token_pool_tokens());
    qw_set_window_text(pane, text ? text : u"Not Available");
    free(text);
    qw_update_window(pane);
}

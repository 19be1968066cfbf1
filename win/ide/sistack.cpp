// The SIstack window (see sistack.h).
#include "ide/sistack.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "core/dfn/dfn.h"
#include "core/si.h"
#include "editor/silisting.h"
#include "editor/wintable.h"
#include "gui/create/create.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "ide/classes.h"
#include "ide/debugger.h"
#include "ide/dockhost.h"
#include "ide/idefonts.h"
#include "ide/idewindows.h"
#include "ide/themedfields.h"
#include "names/siwalk.h"
#include "gui/windows/winutil.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"

QwHwnd sistack_window = 0;
const char16_t SISTACK_TOO_LARGE[] = u"Stack too large to list";

namespace {

const char16_t SISTACK_CLASS[] = u"QuorvaSIstack";
const uint32_t TVS_FULLROWSELECT = 0x1000;
const uint32_t SISTACK_TREE_STYLE =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | TVS_FULLROWSELECT | TVS_INFOTIP | TVS_SHOWSELALWAYS;
const int SISTACK_CAPTION_CHARS = 228;

bool sistack_filling;
QwWndProc sistack_tree_previous;

QwHwnd sistack_tree() { return sistack_window ? qw_get_dlg_item(sistack_window, SISTACK_TREE_ID) : 0; }

struct SiLine {
    int frame;
    std::u16string text;
};

int sistack_count_line(SiListSink *sink) {
    if (sink->flags & SIL_CLEAR) return 1;
    return ++sink->counter < SISTACK_MAX_LEVELS;
}

int sistack_keep_line(SiListSink *sink) {
    if (!(sink->flags & SIL_CLEAR))
        static_cast<std::vector<SiLine> *>(sink->target)->push_back({sink->frame, sink->text});
    return 1;
}

std::vector<SiLine> tree_items(QwHwnd tree) {
    std::vector<SiLine> items;
    for (QwTreeItem t = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0); t;
         t = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)t)) {
        char16_t text[SI_LIST_CHARS] = {};
        QwTvItem item{};
        item.mask = TVIF_TEXT | TVIF_PARAM;
        item.item = t;
        item.text = text;
        item.text_max = SI_LIST_CHARS;
        qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&item);
        items.push_back({(int)item.param, text});
    }
    return items;
}

void tree_fill(QwHwnd tree, const std::vector<SiLine> &lines) {
    sistack_filling = true;
    qw_send(tree, WM_SETREDRAW, 0, 0);
    qw_send(tree, TVM_DELETEITEM, 0, (int64_t)TVI_ROOT);
    for (const SiLine &l : lines) {
        QwTvInsert ins{};
        ins.parent = TVI_ROOT;
        ins.after = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM;
        ins.item.text = (char16_t *)l.text.c_str();
        ins.item.param = l.frame;
        qw_send(tree, TVM_INSERTITEMW, 0, (int64_t)(intptr_t)&ins);
    }
    qw_send(tree, WM_SETREDRAW, 1, 0);
    qw_invalidate_rect(tree, nullptr, true);
    sistack_filling = false;
}

bool lines_match(const std::vector<SiLine> &a, const std::vector<SiLine> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].frame != b[i].frame || a[i].text != b[i].text) return false;
    return true;
}

struct LevelFind {
    int index, seen, window;
};
int sistack_level_found(SiLevel *level, void *user) {
    LevelFind *f = static_cast<LevelFind *>(user);
    if (f->seen++ != f->index) return 1;
    f->window = frame_window(level->frame);
    return 0;
}

// The tip of an item: its level's listing line with the owners' paths.
struct TipSink {
    int index;
    char16_t *out;
    int size;
};
int sistack_tip_line(SiListSink *sink) {
    if (sink->flags & SIL_CLEAR) return 1;
    TipSink *tip = static_cast<TipSink *>(sink->target);
    if (sink->frame < tip->index) return 1;
    // The line as far as it goes, cut to the buffer.
    size_t n = std::min(std::char_traits<char16_t>::length(sink->text), (size_t)tip->size - 1);
    std::char_traits<char16_t>::copy(tip->out, sink->text, n);
    tip->out[n] = 0;
    return 0;
}

// TTN_SHOW of the tree's tip: the tip over the item under the pointer, one pixel left of and
// above it, as wide as its text and 10 pixels (at least to the item's right edge and 1), kept on
// the monitor.
bool sistack_place_tip(QwHwnd tree, QwHwnd tip) {
    QwPoint p;
    qw_get_cursor_pos(&p);
    QwPoint in = p;
    qw_screen_to_client(tree, &in);
    QwTvHitTestInfo hit{in, 0, 0};
    qw_send(tree, TVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
    QwRect item{};
    memcpy(&item, &hit.item, sizeof hit.item);
    if (!hit.item || !qw_send(tree, TVM_GETITEMRECT, 1, (int64_t)(intptr_t)&item)) return false;
    QwTvItem get{};
    get.mask = TVIF_PARAM;
    get.item = hit.item;
    qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&get);
    char16_t text[SI_LIST_CHARS] = {};
    TipSink sink{(int)get.param, text, SI_LIST_CHARS};
    si_stack_text(sistack_tip_line, &sink);
    QwSize extent{0, 0};
    QwHdc dc = qw_get_dc(tip);
    QwGdiObj old = qw_select_object(dc, (QwGdiObj)qw_send(tip, WM_GETFONT, 0, 0));
    qw_get_text_extent_point32(dc, text, (int32_t)std::char_traits<char16_t>::length(text), &extent);
    qw_select_object(dc, old);
    qw_release_dc(tip, dc);
    QwPoint corner{item.left, item.top}, far{item.right, item.bottom};
    qw_client_to_screen(tree, &corner);
    qw_client_to_screen(tree, &far);
    int32_t width = std::max(extent.cx + 10, far.x + 1 - (corner.x - 1));
    ConfigRect r{corner.x - 1, corner.y - 1, corner.x - 1 + width, far.y};
    fit_rect_to_monitor(QwPoint{r.left, r.top}, &r, 0);
    qw_set_window_pos(tip, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
    return true;
}

int64_t sistack_tree_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NOTIFY && lp && ((const QwNmhdr *)(intptr_t)lp)->code == TTN_SHOW &&
        sistack_place_tip(h, ((const QwNmhdr *)(intptr_t)lp)->from))
        return 1;
    if (msg == WM_DESTROY) {
        QwGdiObj font = (QwGdiObj)qw_send(h, WM_GETFONT, 0, 0);
        int64_t r = qw_call_window_proc(sistack_tree_previous, h, msg, wp, lp);
        if (font) qw_delete_object(font);
        return r;
    }
    return qw_call_window_proc(sistack_tree_previous, h, msg, wp, lp);
}

void sistack_layout(QwHwnd h) {
    QwRect c;
    QwHwnd tree = qw_get_dlg_item(h, SISTACK_TREE_ID);
    if (tree && qw_get_client_rect(h, &c)) qw_move_window(tree, 0, 0, c.right - c.left, c.bottom - c.top, true);
}

}  // namespace

int sistack_level_window(int index) {
    LevelFind f{index, 0, 0};
    si_walk(sistack_level_found, sistack_level_found, nullptr, &f);
    return f.window;
}

std::vector<std::u16string> sistack_lines() {
    std::vector<SiLine> lines;
    si_stack_text(sistack_keep_line, &lines);
    std::vector<std::u16string> texts;
    for (const SiLine &l : lines) texts.push_back(l.text);
    return texts;
}

int sistack_level_of_window(int window) {
    return window > 0 && si_frame_of_window(window) ? frame_index_of_window(window) : -1;
}

void sistack_create_tree(QwHwnd h) {
    if (QwHwnd old = qw_get_dlg_item(h, SISTACK_TREE_ID)) qw_destroy_window(old);
    QwHwnd tree = qw_create_window(WS_EX_CLIENTEDGE, u"SysTreeView32", u"", SISTACK_TREE_STYLE, 0, 0, 0, 0, h,
                                   (uint64_t)SISTACK_TREE_ID, 0);
    if (!tree) return;
    theme_subclass_border(tree);
    qw_send(tree, WM_SETFONT, ide_font_caption_size(0, 0, FW_NORMAL, 0), 0);
    if (QwHwnd tips = (QwHwnd)qw_send(tree, TVM_GETTOOLTIPS, 0, 0)) wnd_add_style(tips, TTS_ALWAYSTIP);
    sistack_tree_previous = (QwWndProc)(uintptr_t)qw_set_window_long(tree, GWL_WNDPROC,
                                                                      (int64_t)(uintptr_t)sistack_tree_proc);
    qw_send(h, DOCK_MSG_SET_CLIENT, (uint64_t)tree, 0);
    sistack_layout(h);
}

int sistack_refresh(uint32_t thread) {
    QwHwnd tree = sistack_tree();
    if (!tree) return 0;
    uint32_t previous = thread_activate(thread);
    bool switched = previous != 0xFFFFFFFFu;
    SiListSink count{};
    count.line = sistack_count_line;
    count.flags = SIL_COUNT_ONLY;
    si_list_build(&count);
    std::vector<SiLine> lines;
    if (count.counter >= SISTACK_MAX_LEVELS) {
        lines.push_back({0, SISTACK_TOO_LARGE});
    } else {
        // A listing an error cuts short gives the lines it reached.
        si_stack_text(sistack_keep_line, &lines);
    }
    if (!lines_match(tree_items(tree), lines)) tree_fill(tree, lines);
    char16_t caption[SISTACK_CAPTION_CHARS + 1] = {};
    thread_caption(thread_current_tid(), caption, SISTACK_CAPTION_CHARS + 1);
    std::u16string title = u"SIstack (Tid: ";
    title += caption;
    title += u")";
    qw_set_window_text(sistack_window, title.c_str());
    if (switched) thread_activate(previous);
    return 1;
}

int64_t sistack_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE:
        sistack_window = h;
        dock_host_attach(h, (int32_t)DOCK_ID_SISTACK, DEBUGGER_SISTACK_ACCEPTS, 0, 0, 0);
        dlg_attach(h, u"SIStack", DEBUGGER_DIALOG_OPTIONS, 0);
        window_set_icons(h, SISTACK_ICON);
        sistack_create_tree(h);
        return 0;
    case WM_DESTROY:
        if (sistack_window == h) sistack_window = 0;
        break;
    case WM_SIZE: sistack_layout(h); return 0;
    case WM_SETFOCUS:
        if (QwHwnd tree = qw_get_dlg_item(h, SISTACK_TREE_ID)) qw_set_focus(tree);
        return 0;
    case IDE_FONT_CHANGED:
        sistack_create_tree(h);
        sistack_refresh(debugger_focus >= 0 ? (uint32_t)debugger_focus : thread_current_tid());
        return 0;
    case WM_NOTIFY: {
        const QwNmhdr *nm = (const QwNmhdr *)(intptr_t)lp;
        if (!nm || nm->id != (uint64_t)SISTACK_TREE_ID) break;
        if (nm->code == TVN_SELCHANGEDW && !sistack_filling) {
            const QwNmTvDispInfo *sel = (const QwNmTvDispInfo *)(intptr_t)lp;
            if (sel->item.item) {
                int id = sistack_level_window((int)sel->item.param);
                int32_t w = id > 0 ? jwm_hwnd_of_id(id) : 0;
                if (w > 0) tracer_raise_window((QwHwnd)(uint32_t)w);
            }
            if (QwHwnd tips = (QwHwnd)qw_send(nm->from, TVM_GETTOOLTIPS, 0, 0)) qw_send(tips, TTM_POP, 0, 0);
        } else if (nm->code == TVN_GETINFOTIPW) {
            const QwNmTvGetInfoTip *tip = (const QwNmTvGetInfoTip *)(intptr_t)lp;
            if (!tip->text || tip->text_max <= 0) return 0;
            tip->text[0] = 0;
            TipSink t{(int)tip->param, tip->text, tip->text_max};
            si_stack_text(sistack_tip_line, &t);
        }
        return 0;
    }
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd sistack_create(uint32_t, const DockCreate *c) {
    QwHwnd h = dock_tool_window_create(SISTACK_CLASS, sistack_proc, COLOR_BTNFACE + 1, u"SIstack", c);
    if (h) sistack_refresh(debugger_focus >= 0 ? (uint32_t)debugger_focus : thread_current_tid());
    return h;
}

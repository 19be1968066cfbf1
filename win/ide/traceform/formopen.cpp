// Trace forms made, placed and laid out (see formopen.h).
#include "ide/traceform/formopen.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app.h"
#include "config.h"
#include "controls/splittree.h"
#include "editor/editrec.h"
#include "editor/gutter.h"
#include "editor/status.h"
#include "editor/trace.h"
#include "editor/wintable.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/input.h"
#include "host/window/monitor.h"
#include "ide/debugger.h"
#include "ide/docknode.h"
#include "ide/dpi.h"
#include "ide/edframe.h"
#include "ide/explorer/treehelpers.h"
#include "ide/explorer/wstree.h"
#include "ide/fonts.h"
#include "ide/idefonts.h"
#include "ide/ideoptions.h"
#include "ide/mainframe.h"
#include "ide/oview.h"
#include "ide/prompts.h"
#include "ide/statusbar.h"
#include "ide/toolbar.h"
#include "ide/traceform.h"
#include "ide/traceform/ruler.h"
#include "ide/traceform/textproc.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "threads/thread_table.h"
#include "host/controls/toolbar.h"
#include "host/draw/syscolor.h"
#include "names/symtab.h"
#include "threads/thread_debug.h"

const TraceFormCreate *trace_form_pending;
QwRect trace_saved_rects[2];
int session_text_refusals;

namespace {

const char16_t CONTAINER_BASE[] = u"QuorvaTraceContainer", TEXT_BASE[] = u"QuorvaTrace",
               POPUP_BASE[] = u"QuorvaTraceFormPopup";
const int32_t TRACE_FORM_INITIAL = 200;
const int32_t TREE_VIEW_COLUMN = 8;
QwHwnd opening_focus;

int32_t cell_w() { return text_cell_metrics.cell_width > 0 ? text_cell_metrics.cell_width : 8; }
int32_t cell_h() { return text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16; }

bool is_child(QwHwnd h) { return (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) != 0; }

// The class with its procedure, registered when it is not yet (the start-up registers them
// all; a test or an embedded start may not have).
const char16_t *trace_class(const char16_t *base, QwWndProc proc, uint32_t style, char16_t *buf) {
    trace_class_name(base, buf, 128);
    if (!qw_class_exists(buf)) {
        QwClassInfo info{buf, proc, style, 0};
        qw_register_class(&info);
    }
    return buf;
}

bool class_is(QwHwnd h, const char16_t *base) {
    char16_t name[128], want[128];
    int n = qw_get_class_name(h, name, 128);
    trace_class_name(base, want, 128);
    return n > 0 && std::u16string(name, (size_t)n) == want;
}

// The row's edited object's kind flags (0 without a row).
int32_t row_kind_flags(int row) {
    if (row <= 0 || !jwm_table() || row >= jwm_state.count) return 0;
    return editrec_int(ws_ptr(jwm_record_word(row)), ER_KIND_FLAGS);
}

void rect_of(QwHwnd h, QwRect *r) { qw_get_window_rect(h, r); }

// The Explorer window or one of its descendants (or itself).
bool inside_explorer(QwHwnd parent) {
    QwHwnd explorer = (QwHwnd)(uint32_t)jwm_explorer_hwnd;
    return explorer && parent && (parent == explorer || qw_is_child(explorer, parent));
}

}  // namespace

const char16_t *trace_class_name(const char16_t *base, char16_t *buf, int size) {
    const char16_t *name = instance_class_name(base);
    int n = 0;
    for (; name[n] && n < size - 1; n++) buf[n] = name[n];
    buf[n] = 0;
    return buf;
}

void trace_classes_register() {
    char16_t buf[128];
    trace_class(TRACE_FORM_CLASS, trace_form_proc, CS_DBLCLKS, buf);
    trace_class(POPUP_BASE, trace_form_proc, CS_DBLCLKS, buf);
    trace_class(CONTAINER_BASE, trace_container_proc, 0, buf);
    trace_class(TEXT_BASE, trace_text_proc, CS_DBLCLKS, buf);
    trace_class(RULER_CLASS, ruler_wnd_proc, 0, buf);
}

bool trace_is_trace_class(QwHwnd window) { return class_is(window, TEXT_BASE) || class_is(window, TRACE_FORM_CLASS); }

QwHwnd trace_form_text_window(QwHwnd form) {
    QwHwnd container = form ? qw_get_dlg_item(form, TRACE_CONTAINER_ID) : 0;
    return container ? qw_get_dlg_item(container, TRACE_TEXT_ID) : 0;
}

QwHwnd trace_text_window_form(QwHwnd window) {
    for (QwHwnd w = window; w; w = qw_get_parent(w))
        if (trace_is_form(w)) return w;
    return 0;
}

// ---- Opening and creating ----

QwHwnd trace_form_open(int kind, int row, int cols, int rows, const char16_t *name, QwHwnd parent, QwHwnd reference,
                       uint32_t flags, int32_t child_id) {
    // The focus before the parent is found (showing the editor frame or the Debugger moves it).
    opening_focus = qw_get_focus();
    if (ide_options.classic_mode) flags |= TF_CLASSIC;
    if (app_edit_only) flags |= TF_EDIT_ONLY | TF_CLASSIC;
    QwHwnd session = sm_main_window;
    QwHwnd ref = reference ? reference : session;
    bool real_parent = parent != 0;
    if (!parent) {
        bool classic = (flags & TF_CLASSIC) != 0;
        if (kind == WINDOW_KIND_TRACER) {
            parent = classic ? ref : debugger_tracer_container(1);
            real_parent = !classic && parent;
        } else {
            parent = classic ? session : edframe_mdi_client();
            real_parent = !classic && parent;
        }
        if (parent && !qw_is_window(parent)) parent = 0, real_parent = false;
    }
    if (real_parent) flags |= TF_CHILD;
    bool maximised = false;
    QwHwnd form = trace_form_create(row, name, parent, flags, child_id, &maximised);
    opening_focus = 0;
    if (!form) return 0;
    if (!maximised && !(flags & TF_NO_PLACE) && !app_edit_only) trace_form_place(form, ref, kind, cols, rows, 0, flags);
    if (QwHwnd text = trace_form_text_window(form)) {
        qw_set_window_long(text, 0, qw_get_window_long(text, 0) | TRACE_VIEW_READY);
        ide_view_size_from_client(text);
    }
    if (!(flags & TF_NO_SHOW)) qw_show_window(form, SW_SHOWNA);
    if (!(flags & TF_NO_FOCUS)) focus_if_same_thread((uint64_t)form);
    return form;
}

QwHwnd trace_form_create(int row, const char16_t *name, QwHwnd parent, uint32_t flags, int32_t child_id,
                         bool *maximised) {
    trace_classes_register();
    QwHwnd focus = opening_focus ? opening_focus : qw_get_focus();
    if (inside_explorer(parent)) flags &= ~TF_TREE_PANE;
    uint32_t style = (flags & TF_CHILD) ? WS_CHILD | WS_CLIPSIBLINGS
                     : (flags & TF_POPUP) ? WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER
                                          : IDE_OVERLAPPED_WINDOW | WS_CLIPSIBLINGS;
    int32_t size = app_edit_only ? CW_USEDEFAULT : TRACE_FORM_INITIAL;
    TraceFormCreate create{row, flags};
    const TraceFormCreate *pending = trace_form_pending;
    trace_form_pending = &create;
    char16_t cls[128];
    const char16_t *caption = trace_form_caption(name ? name : u"");
    QwHwnd form = 0;
    *maximised = false;
    if (parent && parent == edframe_client) {
        QwMdiCreate mc{trace_class_name(TRACE_FORM_CLASS, cls, 128), caption, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                       size, size, 0, (int64_t)(intptr_t)&create};
        form = (QwHwnd)qw_send(parent, WM_MDICREATE, 0, (int64_t)(intptr_t)&mc);
        *maximised = (create.flags & TF_MAXIMISED) != 0;
    } else {
        QwHwnd owner = parent;
        if (!(flags & TF_CHILD) && owner && owner == sm_main_window &&
            ((ide_options.classic_mode && classic_session_on_top()) || app_edit_only))
            owner = 0;
        if (!(flags & TF_CHILD) && app_edit_only) owner = 0;
        uint64_t id = 0;
        if (flags & TF_CHILD) id = (uint64_t)(uint32_t)child_id;
        else if (!(flags & TF_POPUP)) id = (uint64_t)(uintptr_t)edframe_load_menu(app_edit_only ? u"#1211" : u"#1201");
        trace_class_name((flags & TF_POPUP) ? POPUP_BASE : TRACE_FORM_CLASS, cls, 128);
        // qwin places no top-level window by itself: a form not placed afterwards (edit-only
        // mode) takes the floating default.
        QwRect r{0, 0, size, size};
        if (size == CW_USEDEFAULT) r = dock_floating_default();
        form = qw_create_window(0, cls, caption, style, r.left, r.top, r.right - r.left, r.bottom - r.top, owner, id,
                                (int64_t)(intptr_t)&create);
    }
    trace_form_pending = pending;
    if (!form) return 0;
    if (QwHwnd text = trace_form_text_window(form)) wprop_set((uint64_t)text, WPROP_FOCUS_BACK, (uint64_t)focus);
    return form;
}

// ---- Placement ----

void trace_form_move(QwHwnd form, const QwRect *screen) {
    if (screen->left == CW_USEDEFAULT) return;
    QwPoint at{screen->left, screen->top};
    if (is_child(form))
        if (QwHwnd p = qw_get_parent(form)) qw_screen_to_client(p, &at);
    qw_move_window(form, at.x, at.y, screen->right - screen->left, screen->bottom - screen->top, true);
}

void fit_window_to_monitor(QwHwnd window) {
    if (!window || is_child(window)) return;
    QwRect r;
    rect_of(window, &r);
    ConfigRect c{r.left, r.top, r.right, r.bottom};
    fit_rect_to_monitor(QwPoint{r.left, r.top}, &c, 0);
    if (c.left == r.left && c.top == r.top && c.right == r.right && c.bottom == r.bottom) return;
    qw_move_window(window, c.left, c.top, c.right - c.left, c.bottom - c.top, true);
}

void trace_form_place(QwHwnd form, QwHwnd reference, int kind, int cols, int rows, int keep_position, uint32_t flags) {
    if (cols == 0 || rows == 0) return;
    bool child = is_child(form) && qw_get_parent(form);
    if (child && kind != WINDOW_KIND_EDITOR) return;
    if (!child && qw_is_zoomed(form)) return;
    QwHwnd text = trace_form_text_window(form);
    if (!text) return;
    int32_t want_w = cols * cell_w(), want_h = rows * cell_h();
    QwRect f, t, c;
    auto measure = [&] {
        rect_of(form, &f);
        rect_of(text, &t);
        qw_get_client_rect(text, &c);
    };
    measure();
    int32_t above = t.top - f.top, below = f.bottom - t.bottom, across = (f.right - f.left) - (t.right - t.left);
    bool edit = kind == WINDOW_KIND_EDITOR;
    int32_t first_x = config_value_int(edit ? u"edit_first_x" : u"trace_first_x", 0) * cell_w();
    int32_t first_y = config_value_int(edit ? u"edit_first_y" : u"trace_first_y", 0) * cell_h();
    int32_t off_x = config_value_int(edit ? u"edit_offset_x" : u"trace_offset_x", 3) * cell_w();
    int32_t off_y = config_value_int(edit ? u"edit_offset_y" : u"trace_offset_y", 3) * cell_h();
    QwPoint corner{first_x, first_y};
    if (child || keep_position) {
        corner = QwPoint{f.left, f.top};
    } else if (reference && reference != sm_main_window &&
               ((!qw_is_zoomed(reference) && !qw_is_iconic(reference)) || is_child(reference))) {
        QwRect r;
        rect_of(reference, &r);
        corner = QwPoint{r.left + off_x, r.top + off_y};
    } else {
        const QwRect &saved = trace_saved_rects[edit ? 0 : 1];
        if (ide_options.classic_mode && ide_options.classic_mode_save_position && !(flags & TF_POPUP) &&
            saved.right > saved.left && saved.bottom > saved.top) {
            trace_form_move(form, &saved);
            fit_window_to_monitor(form);
            return;
        }
    }
    int32_t step = cell_w(), vw = qw_get_system_metrics(SM_CXVIRTUALSCREEN), vh = qw_get_system_metrics(SM_CYVIRTUALSCREEN);
    // Never larger than the virtual screen, even when the text then shows less than wanted.
    QwRect to{corner.x, corner.y, corner.x + std::min(want_w + across, vw), corner.y + std::min(want_h + above + below, vh)};
    trace_form_move(form, &to);
    // The frame's own rules (menus wrapping, bars) may change the text's size: corrected by
    // measuring, one character width at a time in both directions.
    auto resize = [&](int32_t dw, int32_t dh) {
        QwRect r{f.left, f.top, f.right + dw, f.bottom + dh};
        trace_form_move(form, &r);
        measure();
    };
    measure();
    for (int guard = 0; guard < 4096 && c.right - c.left > want_w && f.right - f.left > 0; guard++) resize(-step, 0);
    for (int guard = 0; guard < 4096 && f.bottom - f.top > 0 && c.bottom - c.top > want_h; guard++) resize(0, -step);
    for (int guard = 0; guard < 4096 && c.right - c.left < want_w && f.right - f.left < vw; guard++) resize(step, 0);
    for (int guard = 0; guard < 4096 && c.bottom - c.top < want_h && f.bottom - f.top < vh; guard++) resize(0, step);
    fit_window_to_monitor(form);
}

// ---- Children ----

QwHwnd trace_create_container(QwHwnd form, uint32_t flags) {
    char16_t cls[128];
    trace_class_name(CONTAINER_BASE, cls, 128);
    QwRect c;
    qw_get_client_rect(form, &c);
    uint32_t ex = (flags & (TF_POPUP | TF_NO_BORDER)) ? 0 : WS_EX_CLIENTEDGE;
    QwHwnd container = qw_create_window(ex, cls, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0,
                                        c.right - c.left, c.bottom - c.top, form, TRACE_CONTAINER_ID, flags);
    if (!container) return 0;
    QwScrollInfo si{SIF_ALL, 0, 0, 0, 0, 0};
    qw_set_scroll_info(container, SB_VERT, &si, false);
    qw_set_scroll_info(container, SB_HORZ, &si, false);
    return container;
}

QwHwnd trace_create_text_window(QwHwnd container, int row, uint32_t) {
    char16_t cls[128];
    trace_class_name(TEXT_BASE, cls, 128);
    QwRect c;
    qw_get_client_rect(container, &c);
    return qw_create_window(0, cls, u"", WS_CHILD | WS_VISIBLE, 0, 0, c.right - c.left, c.bottom - c.top, container,
                            TRACE_TEXT_ID, row);
}

void trace_form_create_children(QwHwnd form, int row, uint32_t flags) {
    QwHwnd container = trace_create_container(form, flags);
    if (!container) return;
    QwHwnd text = trace_create_text_window(container, row, flags);
    int32_t kf = row_kind_flags(row);
    if (text && (kf == 1 || (kf & 0x700)) && ide_options.rulers_on_edit && !(flags & TF_NO_RULER)) {
        char16_t cls[128];
        trace_class(RULER_CLASS, ruler_wnd_proc, 0, cls);
        ruler_create(container);
        trace_container_layout(container);
    }
    if (!(flags & TF_NO_TOOLBAR) && text) ide_toolbar_create(form, (uint64_t)text);
    if ((flags & (TF_TREE_PANE | TF_POPUP)) == TF_TREE_PANE && text) trace_tree_pane_show(text);
    if (ide_options.status_on_edit && !(flags & TF_NO_STATUS)) statusbar_create(form);
    trace_form_layout(form);
}

// ---- Layout ----

namespace {

int32_t height_of(QwHwnd h) {
    QwRect r;
    qw_get_window_rect(h, &r);
    return r.bottom - r.top;
}

// An edge of a child in the form's client coordinates: its bottom or its top.
int32_t child_edge(QwHwnd form, QwHwnd child, bool bottom) {
    QwRect r;
    qw_get_window_rect(child, &r);
    QwPoint p{r.left, bottom ? r.bottom : r.top};
    qw_screen_to_client(form, &p);
    return p.y;
}

// The band between the form's bars: below the tool bar or a form-level ruler, above the status bar.
void trace_band(QwHwnd form, int32_t *top, int32_t *bottom) {
    QwRect c;
    qw_get_client_rect(form, &c);
    *top = 0, *bottom = c.bottom;
    for (int32_t id : {TRACE_TOOLBAR_ID, TRACE_RULER_ID})
        if (QwHwnd bar = qw_get_dlg_item(form, id)) *top = child_edge(form, bar, true);
    if (QwHwnd status = qw_get_dlg_item(form, TRACE_STATUS_ID)) *bottom = child_edge(form, status, false);
}

}  // namespace

void trace_form_layout(QwHwnd form) {
    QwRect c;
    if (!qw_get_client_rect(form, &c)) return;
    int32_t w = c.right - c.left, h = c.bottom - c.top;
    QwHwnd status = qw_get_dlg_item(form, TRACE_STATUS_ID), bar = qw_get_dlg_item(form, TRACE_TOOLBAR_ID),
           ruler = qw_get_dlg_item(form, TRACE_RULER_ID), tree = qw_get_dlg_item(form, TRACE_TREE_ID),
           container = qw_get_dlg_item(form, TRACE_CONTAINER_ID);
    QwHdwp d = qw_begin_defer_window_pos(5);
    int32_t top = 0, bottom = h;
    if (status) {
        int32_t sh = height_of(status);
        bottom = h - sh;
        d = qw_defer_window_pos(d, status, 0, 0, bottom, w, sh, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (bar) {
        int32_t bh = height_of(bar);
        bool mdi_max = is_child(form) && qw_is_zoomed(form);
        if (mdi_max) d = qw_defer_window_pos(d, bar, 0, 1, 1, w - 2, bh, SWP_NOZORDER | SWP_NOACTIVATE);
        else d = qw_defer_window_pos(d, bar, 0, 0, 0, w, bh, SWP_NOZORDER | SWP_NOACTIVATE);
        top = (mdi_max ? 1 : 0) + bh;
    }
    if (ruler) {
        int32_t rh = cell_h() + 2;
        d = qw_defer_window_pos(d, ruler, 0, 0, top, w, rh, SWP_NOZORDER | SWP_NOACTIVATE);
        top += rh;
    }
    if (!tree && container)
        d = qw_defer_window_pos(d, container, 0, 0, top, w, bottom > top ? bottom - top : 0, SWP_NOZORDER | SWP_NOACTIVATE);
    qw_end_defer_window_pos(d);
    if (status) statusbar_layout(status);
    if (bar) qw_send(bar, TB_AUTOSIZE, 0, 0);
    if (tree) qw_send(form, SPLIT_MSG_RELAYOUT, 0, 0);
}

void trace_container_layout(QwHwnd container) {
    QwRect c;
    if (!qw_get_client_rect(container, &c)) return;
    int32_t w = c.right - c.left, top = 0;
    if (QwHwnd ruler = qw_get_dlg_item(container, TRACE_RULER_ID)) {
        top = cell_h() + 2;
        qw_move_window(ruler, 0, 0, w, top, true);
    }
    if (QwHwnd text = qw_get_dlg_item(container, TRACE_TEXT_ID))
        qw_move_window(text, 0, top, w, c.bottom > top ? c.bottom - top : 0, true);
}

int trace_bars_rect(QwHwnd form, QwRect *r) {
    int32_t top, bottom;
    trace_band(form, &top, &bottom);
    r->top = top;
    r->bottom = bottom;
    return 1;
}

const char16_t *trace_form_caption(const char16_t *name) {
    static char16_t caption[256];
    size_t n = 0;
    for (; name && name[n] && n < 255; n++) caption[n] = name[n];
    caption[n] = 0;
    uint32_t tid = thread_current_tid();
    if (n < 245 && tid != 0) {
        char16_t text[256];
        Word k = thread_caption(tid, text, 256);
        std::u16string s = std::u16string(caption) + u" (Tid: " + std::u16string(text, (size_t)k) + u")";
        size_t m = s.size() < 255 ? s.size() : 255;
        memcpy(caption, s.data(), m * sizeof(char16_t));
        caption[m] = 0;
    }
    return caption;
}

// ---- The outline pane ----

namespace {

struct TreePane {
    QwHwnd form;
    ExplorerView view;
};

void tree_pane_release(uint64_t value) { delete reinterpret_cast<TreePane *>(value); }

int formopen_row(QwHwnd text) { return jwm_table() ? jwm_index_of_hwnd((int32_t)text) : -1; }

}  // namespace

void trace_tree_pane_show(QwHwnd text) {
    if (jedit_column_hidden(TREE_VIEW_COLUMN, text)) return;
    QwHwnd form = trace_text_window_form(text);
    if (!form || qw_get_dlg_item(form, TRACE_TREE_ID)) return;
    TreePane *pane = new TreePane{};
    pane->form = form;
    pane->view.flags = EXPLORER_PANE;
    wprop_set((uint64_t)form, WPROP_TREE_PANE, (uint64_t)(uintptr_t)pane, tree_pane_release);
    QwHwnd tree = wstree_create(form, &pane->view, TRACE_TREE_ID);
    WsTreeCtx *c = tree ? wstree_ctx(tree) : nullptr;
    if (!c) return;
    // The class outline of the object the text window shows, its top item the object's name.
    pane->view.tree = tree;
    oview_attach(c->control, text, form);
    Word *object = trace_form_object(form);
    std::u16string name = object ? sym_name_u16(object) : u"";
    wstree_add_provider(tree, &OviewProvider, name.c_str(), &pane->view);
    splitter_install(form);
    int32_t size = config_value_int(u"Editor\\TreeSize", 150);
    if (dpi_scaling_on()) size = size * dpi_scaling_percent / 100;
    QwHwnd container = qw_get_dlg_item(form, TRACE_CONTAINER_ID);
    SplitterRequest q{SPLIT_VERTICAL, -1, (int64_t)(uint64_t)tree, (int64_t)(uint64_t)container, size, 0, 8, 0};
    qw_send(form, GUI_MSG_SPLITTER_NEW, 0, (int64_t)(intptr_t)&q);
    qw_show_window(tree, SW_SHOWNORMAL);
}

void trace_tree_pane_toggle(QwHwnd text) {
    QwHwnd form = trace_text_window_form(text);
    if (!form) return;
    int row = formopen_row(text);
    if (QwHwnd tree = qw_get_dlg_item(form, TRACE_TREE_ID)) {
        if (row >= 0) jedit_column_toggle(TREE_VIEW_COLUMN, row, 0);
        qw_send(form, SPLIT_MSG_REMOVE_PANE, 0, (int64_t)(uint64_t)tree);
        if (WsTreeCtx *c = wstree_ctx(tree)) oview_detach(c->control);
        qw_destroy_window(tree);
        wprop_remove((uint64_t)form, WPROP_TREE_PANE);
        qw_set_focus(form);
    } else {
        if (row >= 0) jedit_column_toggle(TREE_VIEW_COLUMN, row, 1);
        trace_tree_pane_show(text);
    }
    trace_form_layout(form);
}

void trace_tree_size_store(int32_t width) {
    if (dpi_scaling_mode == 1 && dpi_scaling_percent > 0) width = width * 100 / dpi_scaling_percent;
    config_write_int(u"Editor\\TreeSize", width);
}

// ---- The group move ----

void trace_move_group(QwHwnd form, int64_t offset) {
    QwHwnd text = trace_form_text_window(form);
    int row = text ? formopen_row(text) : -1;
    if (row <= 0 || jwm_window_kind(row) != WINDOW_KIND_TRACER || !(qw_get_key_state(VK_SHIFT) & 0x8000)) return;
    bool all = (qw_get_key_state(VK_CONTROL) & 0x8000) != 0;
    int32_t dx = (int16_t)(offset & 0xFFFF), dy = (int16_t)((offset >> 16) & 0xFFFF);
    for (int r = 1; r < jwm_state.count; r++) {
        if (r == row || jwm_window_kind(r) != WINDOW_KIND_TRACER) continue;
        // Rows are newest first: a row below the dragged one's is older.
        if (!all && r > row) continue;
        QwHwnd h = (QwHwnd)(uint32_t)jwm_row_values(r)[WR_HWND];
        QwHwnd other = h ? trace_text_window_form(h) : 0;
        if (!other || other == form || qw_window_thread(other) != qw_thread_id()) continue;
        QwRect o;
        rect_of(other, &o);
        QwPoint at{o.left + dx, o.top + dy};
        if (is_child(other))
            if (QwHwnd p = qw_get_parent(other)) qw_screen_to_client(p, &at);
        qw_set_window_pos(other, 0, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// ---- The session's text window ----

QwHwnd session_create_text_window(QwHwnd session_form) {
    QwRect c;
    qw_get_client_rect(session_form, &c);
    QwHwnd text = 0;
    for (int attempt = 0; attempt < 10 && !text; attempt++) {
        if (session_text_refusals > 0) {
            session_text_refusals--;
            errno = EAGAIN;
            continue;
        }
        text = qw_create_window(WS_EX_CLIENTEDGE, instance_class_name(u"QuorvaSession"), u"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 30, c.right - c.left,
                                c.bottom - c.top - 54, session_form, 1, 0);
    }
    if (!text) {
        char message[512];
        snprintf(message, sizeof message,
                 "Quorva APL is unable to start; this may be due to a temporary operating system issue.\n\nPlease start "
                 "Quorva APL again.\n\nError is: CreateWindowEx failed with error %d",
                 errno);
        message_box_report("%s", message);
        ide_exit(8);
        return 0;
    }
    dock_session_form = session_form;
    return text;
}

void session_font_zoom(int larger) {
    QwLogFont lf{};
    qw_get_object_font(ide_apl_font(), (int32_t)sizeof lf, &lf);
    lf.lfWidth = 0;
    lf.lfHeight = larger ? lf.lfHeight + 1 : lf.lfHeight - 1;
    if (lf.lfHeight < 2) lf.lfHeight = 2;
    QwGdiObj font = qw_create_font_indirect(&lf);
    if (sm_main_window) qw_send(sm_main_window, WM_SETFONT, (uint64_t)font, 0);
}

// ---- The container ----

int64_t trace_container_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (ide_wndproc_suspend) return qw_def_window_proc(h, msg, wp, lp);
    switch (msg) {
    case WM_SIZE: trace_container_layout(h); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (QwHwnd form = qw_get_parent(h)) return qw_send(form, msg, wp, lp);
        return 0;
    case WM_ERASEBKGND: return 1;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

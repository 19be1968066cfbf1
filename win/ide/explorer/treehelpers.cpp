// Shared pieces of the IDE browsers (see treehelpers.h).
#include "ide/explorer/treehelpers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unordered_map>
#include <unordered_set>

#include "err.h"
#include "ide/explorer/wsprovider.h"
#include "memory/pockutil.h"
#include "core/parseint.h"
#include "names/dot.h"
#include "ide/traceform/formopen.h"
#include "ide/explorer/wstree.h"
#include "editor/bywindow.h"
#include "editor/open.h"
#include "host/window/dialogbox.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/resources.h"
#include "host/window/dialogbox.h"
#include "editor/editrec.h"
#include "editor/wintable.h"
#include "gui/windows/winprops.h"
#include "ide/traceform.h"
#include "host/draw/gdiobj.h"
#include "host/window/clipboard.h"
#include "host/controls/comctl.h"
#include "host/window/dialogbox.h"
#include "host/controls/toolbar.h"
#include "host/window/popupmenu.h"
#include "host/window/cursor.h"
#include "host/window/dialogbox.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "session/keycmds.h"
#include "session/keytable.h"
#include "err.h"
#include "host/window/dialogbox.h"
#include "syserr.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "gui/guiobj.h"

int explorer_suppress_notify;

// ---- The wait cursor ----

static int explorer_wait_count;

void explorer_wait_cursor_raise() {
    int old = explorer_wait_count++;
    qw_set_cursor(qw_load_cursor(old == -1 ? IDC_ARROW : IDC_WAIT));
}

void explorer_wait_cursor_lower() {
    explorer_wait_count = explorer_wait_count > 0 ? explorer_wait_count - 1 : 0;
    qw_set_cursor(qw_load_cursor(explorer_wait_count ? IDC_WAIT : IDC_ARROW));
}

int explorer_wait_cursor_count() { return explorer_wait_count; }

// ---- Class images ----

// By name class 0-15 (namespaces are told apart below).
static const int8_t ExplorerImageByClass[16] = {
    EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_VARIABLE, EXPLORER_IMAGE_FUNCTION,
    EXPLORER_IMAGE_OPERATOR, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_METHOD,
    EXPLORER_IMAGE_PROPERTY, EXPLORER_IMAGE_NAMESPACE, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_NONE,
    EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_GUI,
};

int explorer_image_index(Word *symbol) {
    if (!symbol) return EXPLORER_IMAGE_NONE;
    int cls = sym_class(symbol);
    int image = ExplorerImageByClass[cls];
    if (cls != NC_NAMESPACE) return image;
    Word *space = ns_space_of(symbol[SYM_VALUE]);
    if (!space) return image;
    if (space[NS_FLAGS] & NSF_INSTANCE) return EXPLORER_IMAGE_INSTANCE;
    if (gui_space_object(space)) return EXPLORER_IMAGE_GUI;
    return image;
}

static QwImageList explorer_images[2];

// An image list of size-pixel images from the strip of the resource library (else the program),
// 0 when neither holds it.
static QwImageList explorer_strip_list(const char16_t *name, int32_t size, int32_t grow) {
    QwGlobal dib = res_load_image(RES_LIBRARY, name, 1, false);
    if (!dib) dib = res_load_image(RES_PROGRAM, name, 1, false);
    if (!dib) return 0;
    QwGdiObj strip = dib_colour_bitmap(dib);
    qw_global_free(dib);
    if (!strip) return 0;
    QwImageList list = qw_image_list_create(size, size, ILC_COLOR32, grow, 4);
    if (list && qw_image_list_add(list, strip, 0) < 0) {
        qw_image_list_destroy(list);
        list = 0;
    }
    qw_delete_object(strip);
    return list;
}

void explorer_load_images() {
    if (explorer_images[0]) return;
    const int32_t sizes[2] = {16, 32};
    for (int k = 0; k < 2; k++) explorer_images[k] = explorer_strip_list(u"CLASSES", sizes[k], 22);
}

static QwImageList explorer_toolbar_list;

QwImageList explorer_toolbar_images() {
    if (!explorer_toolbar_list) explorer_toolbar_list = explorer_strip_list(u"EXPLORER", 16, 14);
    return explorer_toolbar_list;
}

void explorer_images_forget() {
    explorer_images[0] = explorer_images[1] = 0;
    explorer_toolbar_list = 0;
}

QwImageList explorer_small_images() { return explorer_images[0]; }
QwImageList explorer_large_images() { return explorer_images[1]; }

// ---- List comparisons ----

int32_t objlist_compare_names(int64_t item1, int64_t item2, int64_t list) {
    char16_t a[256] = {}, b[256] = {};
    QwLvItem r{};
    r.text = a;
    r.text_max = 256;
    qw_send((QwHwnd)list, LVM_GETITEMTEXTW, (uint64_t)item1, (int64_t)(intptr_t)&r);
    r.text = b;
    qw_send((QwHwnd)list, LVM_GETITEMTEXTW, (uint64_t)item2, (int64_t)(intptr_t)&r);
    int k = 0;
    while (a[k] && a[k] == b[k]) k++;
    return a[k] < b[k] ? -1 : a[k] > b[k] ? 1 : 0;
}

// ---- Internal faults ----

void explorer_internal_fault(int code) {
    errno = code;
    sys_error(750);
}

// ---- Tree items ----

TreeItemData *tree_item_data_new(uint32_t type, const void *payload, uint64_t size) {
    TreeItemData *d = static_cast<TreeItemData *>(calloc(1, TREE_ITEM_HEAD + (size_t)size));
    if (!d) return nullptr;
    d->type = type;
    d->size = size;
    if (payload && size) memcpy(tree_item_payload(d), payload, (size_t)size);
    return d;
}

static std::unordered_map<QwHwnd, std::unordered_set<TreeItemData *>> treeview_blocks;

void treeview_track_block(QwHwnd tree, TreeItemData *d) {
    if (d) treeview_blocks[tree].insert(d);
}

void treeview_free_block(QwHwnd tree, TreeItemData *d) {
    // Only a block this tree made is its to free: a kind may give its items records of its own.
    auto at = d ? treeview_blocks.find(tree) : treeview_blocks.end();
    if (at == treeview_blocks.end() || !at->second.erase(d)) return;
    free(d);
}

void treeview_free_blocks(QwHwnd tree) {
    auto at = treeview_blocks.find(tree);
    if (at == treeview_blocks.end()) return;
    for (TreeItemData *d : at->second) free(d);
    treeview_blocks.erase(at);
}

TreeItemData *treeview_item_param(QwHwnd tree, QwTreeItem item) {
    if (!item || item == TVI_ROOT) return nullptr;
    QwTvItem it{};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.item = item;
    if (!qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&it)) return nullptr;
    return reinterpret_cast<TreeItemData *>(it.param);
}

uint32_t treeview_item_type(QwHwnd tree, QwTreeItem item) {
    TreeItemData *d = treeview_item_param(tree, item);
    return d ? d->type : 0;
}

static char16_t treeview_text_buffer[256];

const char16_t *treeview_item_text(QwHwnd tree, QwTreeItem item) {
    treeview_text_buffer[0] = 0;
    QwTvItem it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.item = item;
    it.text = treeview_text_buffer;
    it.text_max = 256;
    qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&it);
    treeview_text_buffer[255] = 0;
    return treeview_text_buffer;
}

static QwTreeItem first_child(QwHwnd tree, QwTreeItem parent) {
    if (!parent || parent == TVI_ROOT) return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_CHILD, (int64_t)parent);
}

static QwTreeItem next_sibling(QwHwnd tree, QwTreeItem item) {
    return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)item);
}

// The labels' rule: code unit by code unit, except that two labels beginning with "⎕" compare the
// rest ignoring case.
static bool labels_match(const char16_t *label, const char16_t *name) {
    bool quad = label[0] == u'\u2395' && name[0] == u'\u2395';
    auto fold = [&](char16_t c) { return quad && c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c; };
    for (; *label && *name; label++, name++)
        if (fold(*label) != fold(*name)) return false;
    return *label == *name;
}

QwTreeItem treeview_find_child(QwHwnd tree, QwTreeItem parent, const char16_t *name) {
    for (QwTreeItem c = first_child(tree, parent); c; c = next_sibling(tree, c))
        if (labels_match(treeview_item_text(tree, c), name)) return c;
    return 0;
}

QwTreeItem treeview_find_exact(QwHwnd tree, QwTreeItem parent, const char16_t *text) {
    for (QwTreeItem c = first_child(tree, parent); c; c = next_sibling(tree, c)) {
        const char16_t *label = treeview_item_text(tree, c);
        size_t k = 0;
        while (label[k] && label[k] == text[k]) k++;
        if (label[k] == text[k]) return c;
    }
    return 0;
}

QwTreeItem treeview_set_child(QwHwnd tree, QwTvInsert *ins, uint32_t type, const void *payload, uint64_t size) {
    QwTreeItem found = ins->item.text ? treeview_find_child(tree, ins->parent, ins->item.text) : 0;
    if (found) {
        TreeItemData *d = treeview_item_param(tree, found);
        if (d && d->size != size) explorer_internal_fault(3);
        QwTvItem it = ins->item;
        it.item = found;
        if (d) {
            d->type = type;
            if (size) memcpy(tree_item_payload(d), payload, (size_t)size);
            it.mask &= ~TVIF_PARAM;
        } else {
            it.mask |= TVIF_PARAM;
            TreeItemData *fresh = tree_item_data_new(type, payload, size);
            treeview_track_block(tree, fresh);
            it.param = (int64_t)(intptr_t)fresh;
        }
        qw_send(tree, TVM_SETITEMW, 0, (int64_t)(intptr_t)&it);
        return found;
    }
    ins->item.mask |= TVIF_PARAM;
    TreeItemData *d = tree_item_data_new(type, payload, size);
    ins->item.param = (int64_t)(intptr_t)d;
    QwTreeItem made = (QwTreeItem)qw_send(tree, TVM_INSERTITEMW, 0, (int64_t)(intptr_t)ins);
    if (made) treeview_track_block(tree, d);
    else free(d);
    return made;
}

// Walks the path's components from the roots, expanding when open is set.
static QwTreeItem walk_path(QwHwnd tree, const char16_t *path, bool open) {
    std::u16string p = path;
    if (p.empty()) return 0;
    QwTreeItem at = TVI_ROOT;
    size_t start = 0;
    for (;;) {
        size_t dot = p.find(u'.', start);
        std::u16string part = p.substr(start, dot == std::u16string::npos ? std::u16string::npos : dot - start);
        QwTreeItem next = treeview_find_child(tree, at, part.c_str());
        if (!next) return 0;
        at = next;
        if (dot == std::u16string::npos) return at;
        if (open) qw_send(tree, TVM_EXPAND, TVE_EXPAND, (int64_t)at);
        start = dot + 1;
    }
}

QwTreeItem treeview_find_path(QwHwnd tree, const char16_t *path) { return walk_path(tree, path, false); }
QwTreeItem treeview_open_path(QwHwnd tree, const char16_t *path) { return walk_path(tree, path, true); }

static QwTreeItem parent_of(QwHwnd tree, QwTreeItem item) {
    return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_PARENT, (int64_t)item);
}

QwTreeItem treeview_ancestor_of_type(QwHwnd tree, QwTreeItem item, uint32_t type) {
    for (; item; item = parent_of(tree, item))
        if (treeview_item_type(tree, item) == type) return item;
    return 0;
}

QwTreeItem treeview_topmost_of_type(QwHwnd tree, QwTreeItem item, uint32_t type) {
    QwTreeItem found = 0;
    for (; item; item = parent_of(tree, item))
        if (treeview_item_type(tree, item) == type) found = item;
    return found;
}

// ---- Bars ----

static const int REBAR_OLD_PROC_PROP = 20;
static const uint32_t REBAR_STYLE = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | 0x400 /* RBS_BANDBORDERS */ |
                                    0x200 /* RBS_VARHEIGHT */ | CCS_NODIVIDER;
static const uint32_t TOOLBAR_TOOLTIPS = 0x100, TOOLBAR_NOPARENTALIGN = 0x8;

static int64_t rebar_forward_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc old = reinterpret_cast<QwWndProc>(wprop_get((uint64_t)h, REBAR_OLD_PROC_PROP));
    if (msg == WM_INITMENUPOPUP) return qw_send(qw_get_parent(h), msg, wp, lp);
    if (msg == WM_DESTROY && old) {
        qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)old);
        wprop_remove((uint64_t)h, REBAR_OLD_PROC_PROP);
    }
    return old ? qw_call_window_proc(old, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd rebar_create(QwHwnd parent) {
    QwRect r{};
    qw_get_client_rect(parent, &r);
    QwHwnd bar = qw_create_window(0, u"ReBarWindow32", u"", REBAR_STYLE, 0, 0, r.right - r.left, 40, parent, 0, 0);
    if (!bar) return 0;
    int64_t old = qw_set_window_long(bar, GWL_WNDPROC, (int64_t)(intptr_t)rebar_forward_proc);
    wprop_set((uint64_t)bar, REBAR_OLD_PROC_PROP, (uint64_t)old);
    return bar;
}

bool rebar_add_band(QwHwnd rebar, QwHwnd child, uint32_t style, int32_t min_width, int32_t min_height, int32_t id, int32_t index) {
    QwRebarBandInfo b{};
    b.cb_size = QW_RB_BAND_V6;
    b.mask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_ID;
    b.style = style | RBBS_GRIPPERALWAYS;
    b.child = (uint64_t)child;
    b.cx_min_child = min_width;
    b.cy_min_child = min_height;
    b.id = id;
    return qw_send(rebar, RB_INSERTBANDW, (uint64_t)(int64_t)index, (int64_t)(intptr_t)&b) != 0;
}

// ---- The menu band ----

namespace {

QwMenu menuband_popup(QwHwnd band, int32_t command) {
    QwTbButtonInfo info{};
    info.cb_size = sizeof info;
    info.mask = TBIF_LPARAM;
    if (qw_send(band, TB_GETBUTTONINFOW, (uint64_t)(int64_t)command, (int64_t)(intptr_t)&info) < 0) return 0;
    return (QwMenu)info.param;
}

// The popup of the button tracked below it for the coolbar's parent, the button pressed meanwhile.
void menuband_track(QwHwnd band, int32_t command) {
    QwMenu popup = menuband_popup(band, command);
    int64_t index = qw_send(band, TB_COMMANDTOINDEX, (uint64_t)(int64_t)command, 0);
    QwHwnd owner = qw_get_parent(qw_get_parent(band));
    if (!popup || index < 0 || !owner) return;
    QwRect r{};
    qw_send(band, TB_GETITEMRECT, (uint64_t)index, (int64_t)(intptr_t)&r);
    QwPoint at{r.left, r.bottom};
    qw_client_to_screen(band, &at);
    qw_send(band, TB_PRESSBUTTON, (uint64_t)(int64_t)command, 1);
    qw_track_popup_menu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, owner);
    if (qw_is_window(band)) qw_send(band, TB_PRESSBUTTON, (uint64_t)(int64_t)command, 0);
}

}  // namespace

QwHwnd menuband_create(QwMenu menu, QwHwnd coolbar) {
    if (!menu || !coolbar) return 0;
    QwHwnd band = qw_create_window(0, u"ToolbarWindow32", u"",
                                   WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NODIVIDER | CCS_NORESIZE, 0, 0,
                                   0, 0, coolbar, (uint64_t)(int64_t)MENUBAND_ID, 0);
    if (!band) return 0;
    qw_send(band, TB_BUTTONSTRUCTSIZE, sizeof(QwTbButton), 0);
    qw_send(band, TB_SETDRAWTEXTFLAGS, DT_HIDEPREFIX, 0);
    int count = qw_get_menu_item_count(menu);
    for (int i = 0; i < count; i++) {
        QwMenu popup = qw_get_sub_menu(menu, i);
        if (!popup) continue;
        char16_t text[128] = {};
        qw_get_menu_string(menu, (uint32_t)i, text, 127, MF_BYPOSITION);
        std::u16string strings = std::u16string(text) + u'\0';  // the list's closing empty string
        int64_t string = qw_send(band, TB_ADDSTRINGW, 0, (int64_t)(intptr_t)strings.c_str());
        QwTbButton b{};
        b.bitmap = I_IMAGENONE;
        b.command = MENUBAND_FIRST_COMMAND + i;
        b.state = TBSTATE_ENABLED;
        b.style = BTNS_DROPDOWN | BTNS_AUTOSIZE;
        b.data = (uint64_t)popup;
        b.string = string;
        qw_send(band, TB_ADDBUTTONSW, 1, (int64_t)(intptr_t)&b);
    }
    qw_send(band, TB_AUTOSIZE, 0, 0);
    return band;
}

bool menuband_notify(QwHwnd band, const QwNmhdr *hdr) {
    if (!band || !hdr || hdr->from != band || hdr->code != TBN_DROPDOWN) return false;
    menuband_track(band, reinterpret_cast<const QwNmToolbar *>(hdr)->item);
    return true;
}

int menuband_key(QwHwnd band, uint32_t key) {
    if (!band || !key) return 0;
    char16_t want = (char16_t)(key >= u'a' && key <= u'z' ? key - 32 : key);
    int64_t count = qw_send(band, TB_BUTTONCOUNT, 0, 0);
    for (int64_t i = 0; i < count; i++) {
        QwTbButton b{};
        if (!qw_send(band, TB_GETBUTTON, (uint64_t)i, (int64_t)(intptr_t)&b) || b.string < 0) continue;
        char16_t text[128] = {};
        qw_send(band, TB_GETSTRINGW, (uint64_t)(b.string << 16 | 127), (int64_t)(intptr_t)text);
        for (const char16_t *c = text; *c && c[1]; c++) {
            if (*c != u'&') continue;
            char16_t k = c[1] >= u'a' && c[1] <= u'z' ? (char16_t)(c[1] - 32) : c[1];
            if (k != want) break;
            menuband_track(band, b.command);
            return 1;
        }
    }
    return 0;
}

QwTbButton toolbar_button(int32_t image, int32_t command, uint8_t style, const char16_t *caption) {
    QwTbButton b{};
    b.bitmap = image;
    b.command = command;
    b.state = TBSTATE_ENABLED;
    b.style = style;
    b.data = (uint64_t)(uintptr_t)caption;
    b.string = -1;
    return b;
}

QwHwnd toolbar_create(QwHwnd parent, QwHwnd rebar, const QwTbButton *buttons, int count, uint32_t style, bool captions) {
    QwRect r{};
    qw_get_client_rect(parent, &r);
    uint32_t s = WS_CHILD | CCS_NORESIZE | TOOLBAR_NOPARENTALIGN | CCS_NODIVIDER | TOOLBAR_TOOLTIPS |
                 (rebar ? TBSTYLE_FLAT : 0) | (style & ~WS_VISIBLE);
    QwHwnd bar = qw_create_window(0, u"ToolbarWindow32", u"", s, 0, 0, r.right - r.left, 32, rebar ? rebar : parent,
                                  EXPLORER_TOOLBAR_ID, 0);
    if (!bar) return 0;
    qw_send(bar, TB_AUTOSIZE, 0, 0);
    qw_send(bar, TB_BUTTONSTRUCTSIZE, sizeof(QwTbButton), 0);
    if (QwImageList images = explorer_toolbar_images()) qw_send(bar, TB_SETIMAGELIST, 0, (int64_t)images);
    std::vector<QwTbButton> list(buttons, buttons + count);
    if (captions && rebar) {
        // One list of the captions, each ended by a NUL, the list by a second one.
        std::u16string texts;
        int64_t at = 0;
        for (QwTbButton &b : list) {
            const char16_t *t = reinterpret_cast<const char16_t *>(b.data);
            if (!t || (b.style & BTNS_SEP)) continue;
            texts += t;
            texts += u'\0';
            b.string = at++;
        }
        texts += u'\0';
        if (at) qw_send(bar, TB_ADDSTRINGW, 0, (int64_t)(intptr_t)texts.data());
    }
    qw_send(bar, TB_ADDBUTTONSW, (uint64_t)list.size(), (int64_t)(intptr_t)list.data());
    qw_send(bar, TB_AUTOSIZE, 0, 0);
    if (style & WS_VISIBLE) qw_show_window(bar, SW_SHOWNORMAL);
    return bar;
}

// ---- Trace forms ----

QwHwnd trace_form_of(QwHwnd window) {
    if (!window) return 0;
    if (trace_is_form(window)) return window;
    for (QwHwnd c = qw_get_window(window, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (trace_is_form(c)) return c;
    return 0;
}

Word *trace_form_object(QwHwnd window) {
    QwHwnd form = trace_form_of(window);
    QwHwnd holder = form ? qw_get_dlg_item(form, 99) : 0;
    QwHwnd text = holder ? qw_get_dlg_item(holder, 1) : 0;
    int row = text && jwm_table() ? jwm_index_of_hwnd((int32_t)text) : -1;
    if (row < 0) return nullptr;
    Word rec = jwm_record_word(row);
    Word name = ws_is_block(rec) ? ws_ptr(rec)[ER_NAME] : 0;
    return ws_is_block(name) ? ws_ptr(name) : nullptr;
}

bool trace_form_editing(QwHwnd window) {
    QwHwnd form = trace_form_of(window);
    QwHwnd holder = form ? qw_get_dlg_item(form, TRACE_CONTAINER_ID) : 0;
    QwHwnd text = holder ? qw_get_dlg_item(holder, TRACE_TEXT_ID) : 0;
    int id = text && jwm_table() ? jwm_id_of_hwnd((int32_t)text) : 0;
    return id > 0 && jedit_is_modified_by_id(id) != 0;
}

bool explorer_show_in_trace(ExplorerView *view, Word *symbol, uint32_t option) {
    QwHwnd frame = view ? view->frame : 0;
    if (!frame || !symbol) return false;
    qw_send(frame, WM_SETREDRAW, 0, 0);
    if (QwHwnd old = trace_form_of(frame); old && old != frame) qw_send(old, WM_CLOSE, 0, 0);
    QwHwnd form = trace_form_of(frame);
    if (!form) {
        char16_t name[1024];
        size_t n = sym_full_name(symbol, name, 1024);
        QwHwnd focus = qw_get_focus();
        bool elsewhere = !focus || (focus != frame && !qw_is_child(frame, focus));
        uint32_t flags = view->flags | (elsewhere ? (uint32_t)TF_NO_FOCUS : 0u) | option;
        if (n && n < 1024) {
            QwHwnd saved = jedit_open_parent;
            jedit_open_parent = frame;
            err_guarded([&] {
                pi_reg_set(REG_RARG, ws_word(pk_wstr_vector(std::u16string(name, n).c_str())));
                jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, flags, 0);
            });
            jedit_open_parent = saved;
        }
        if ((form = trace_form_of(frame)) && form != frame) {
            qw_set_window_pos(form, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            qw_send(frame, WM_PARENTNOTIFY, WM_CREATE, (int64_t)form);
        }
        view->trace_form = form != frame ? form : 0;
    }
    qw_send(frame, WM_SETREDRAW, 1, 0);
    if (view->trace_form) qw_invalidate_rect(view->trace_form, nullptr, true);
    return trace_form_object(frame) == symbol;
}

bool explorer_preview_item(ExplorerView *view, QwHwnd tree, QwTreeItem item, uint32_t type, uint32_t option) {
    QwTreeItem top = 0;
    for (QwTreeItem i = item; i; i = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_PARENT, (int64_t)i))
        if (treeview_item_type(tree, i) == type) top = i;
    Word *symbol = top ? wstree_item_symbol(tree, top) : nullptr;
    if (!symbol || !view) return false;
    if (trace_form_editing(view->frame) || trace_form_object(view->frame) == symbol) return true;
    return explorer_show_in_trace(view, symbol, option);
}

// ---- The drop highlight ----

static QwHwnd drop_tree;
static QwTreeItem drop_item;

static void set_drop_state(QwHwnd tree, QwTreeItem item, bool on) {
    QwTvItem it{};
    it.mask = TVIF_STATE | TVIF_HANDLE;
    it.item = item;
    it.state = on ? TVIS_DROPHILITED : 0;
    it.state_mask = TVIS_DROPHILITED;
    qw_send(tree, TVM_SETITEMW, 0, (int64_t)(intptr_t)&it);
}

bool wstree_drop_highlight(QwHwnd tree, QwHwnd under, QwPoint screen) {
    QwTreeItem item = 0;
    if (under == tree) {
        QwTvHitTestInfo hit{};
        hit.pt = screen;
        qw_screen_to_client(tree, &hit.pt);
        item = (QwTreeItem)qw_send(tree, TVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
        if (!(hit.flags & TVHT_ONITEM)) item = 0;
    }
    if (drop_item && (drop_item != item || drop_tree != tree) && qw_is_window(drop_tree)) set_drop_state(drop_tree, drop_item, false);
    if (item && (item != drop_item || drop_tree != tree)) set_drop_state(tree, item, true);
    drop_tree = item ? tree : 0;
    drop_item = item;
    if (under == tree) qw_update_window(tree);
    return item != 0;
}

QwTreeItem wstree_drop_highlighted() { return drop_item; }

// ---- Keys and tips ----

bool explorer_on_key(QwHwnd container, int32_t vk) {
    if (kbd_pressed_key_code(vk) == SK_EP) {
        qw_send(qw_get_parent(container), WM_CLOSE, 0, 0);
        return true;
    }
    bool ctrl = qw_get_key_state(VK_CONTROL) < 0, alt = qw_get_key_state(VK_MENU) < 0;
    int32_t id = 0;
    if (ctrl) id = vk == 'A' ? 31 : vk == 'C' ? 14 : vk == 'G' ? 26 : 0;
    else if (alt) id = vk == VK_RETURN ? 21 : 0;
    else
        switch (vk) {
        case VK_BACK: id = 22; break;
        case VK_DELETE: id = 12; break;
        case VK_F1 + 1: id = 18; break;
        case VK_F1 + 2: id = 20; break;
        case VK_F1 + 4: id = 10; break;
        default: break;
        }
    if (!id) return false;
    qw_send(container, WM_COMMAND, (uint64_t)id, 0);
    return true;
}

namespace {
struct ExplorerTip {
    int32_t id;
    const char16_t *text;
};
const ExplorerTip ExplorerTipTable[] = {
    {22, u"List parent"},          {501, u"Large Icons"},         {502, u"Small Icons"},
    {503, u"List"},                {504, u"Details"},             {505, u"Sort by name"},
    {507, u"Sort by size"},        {508, u"Sort by timestamp"},   {506, u"Sort by class"},
    {509, u"Sort by description"}, {14, u"Copy to new namespace"}, {12, u"Delete"},
    {20, u"Find object in workspace"}, {21, u"Properties"},       {23, u"Create New Namespace"},
};
}  // namespace

const char16_t *explorer_tooltip_text(int32_t id, char16_t *buffer) {
    buffer[0] = 0;
    for (const ExplorerTip &t : ExplorerTipTable)
        if (t.id == id) {
            size_t n = 0;
            for (; t.text[n] && n < 255; n++) buffer[n] = t.text[n];
            buffer[n] = 0;
        }
    return buffer;
}

// ---- The pin list ----

// The window's block and the word that links to it (the slot or the previous block's next).
static Word *pin_find(uint64_t window, Word **link) {
    Word *at = &root_slot(EXPLORER_PIN_SLOT);
    while (ws_is_block(*at)) {
        Word *b = ws_ptr(*at);
        if ((uint64_t)b[6] == window) {
            if (link) *link = at;
            return b;
        }
        at = &b[3];
    }
    return nullptr;
}

void explorer_pin_value(uint64_t window, Word value) {
    if (ws_is_block(value)) ws_add_ref(value);
    if (Word *b = pin_find(window, nullptr)) {
        Word old = b[5];
        b[5] = value;
        slot_release(&old);
        return;
    }
    LocalRoot held;
    roots_link(&held, value);
    Word *b = ws_alloc_words(7);
    b[1] = 1;
    b[2] = EXPLORER_PIN_TAG;
    b[3] = root_slot(EXPLORER_PIN_SLOT);
    b[4] = 1;
    b[5] = held.value;
    b[6] = (Word)window;
    roots_unlink(&held);
    root_slot(EXPLORER_PIN_SLOT) = ws_word(b);
}

void explorer_unpin_value(uint64_t window) {
    Word *link = nullptr;
    Word *b = pin_find(window, &link);
    if (!b) return;
    *link = b[3];
    b[3] = 0;
    Word gone = ws_word(b);
    slot_release(&gone);
}

Word explorer_pinned_value(uint64_t window) {
    Word *b = pin_find(window, nullptr);
    return b ? b[5] : 0;
}

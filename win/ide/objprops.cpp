// The Object Properties sheet (see objprops.h).
//
// Plan: objprops_show holds the object, builds the page list from the kind table (a page for
// each kind that applies, in table order) and makes a modeless sheet; each page, when it is
// first shown, runs objprops_page_proc's initialisation under an error trap of its own, so that
// an APL error (WS FULL above all) leaves a partly filled page and a box, never an error in APL.
// The sheet's object is found through the open-sheet list by the sheet window; OK and Cancel post
// the private close message, which destroys the sheet, and the pages' destruction drops the
// sheet's entry (and so the object's reference).
#include "ide/objprops.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "controls/edges.h"
#include "core/defn.h"
#include "controls/pictures/preview.h"
#include "controls/pictures/resources.h"
#include "display/display.h"
#include "display/dmx.h"
#include "editor/command.h"
#include "editor/editrec.h"
#include "editor/marks.h"
#include "editor/tsmcolumn.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/props/getter.h"
#include "gui/props/setter.h"
#include "gui/windows/popups.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/icon.h"
#include "host/draw/syscolor.h"
#include "host/draw/font.h"
#include "host/system/shell.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "memory/regs.h"
#include "host/draw/gdi.h"
#include "host/window/popupmenu.h"
#include "ide/explorer/explcmds.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/treehelpers.h"
#include "ide/idefonts.h"
#include "ide/objexport.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/functions/fnrepr.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "partners/clippartner.h"
#include "session/dlgsub.h"
#include "sysfns/lineflags.h"
#include "sysfns/syscmds/help.h"
#include "sysfns/sysvar.h"
#include "char_macros.h"

const char16_t OBJPROPS_MISSING_TEXT[] = u"One of the selected object(s) does not exist.";
const char16_t OBJPROPS_FAILED_TEXT[] = u"An error occurred displaying the object";

namespace {

const char16_t OBJPROPS_CLASS[] = u"QuorvaDisplayGui";
const char16_t OBJPROPS_WS_FULL_TEXT[] =
    u"There is not enough free workspace to display the object details.\nPlease free some workspace and retry.";
const char16_t OBJPROPS_UNEXPECTED_TEXT[] = u"An unexpected error occurred during this operation.";
// Keys of the page state in the window property store; the preview control keeps the static
// class's procedure under its own.
const int32_t OP_WPROP_KIND = 110, OP_WPROP_CHANGED = 111, OP_WPROP_MEMBER = 112, OP_WPROP_PREVIEW_PROC = 114;
const size_t OP_DESCRIBE_MAX = 1024, OP_CELL_MAX = 256;

struct ObjPropsTemplate {
    int32_t kind;
    const char16_t *name;
};
// The kinds in page order with their templates (the export kinds follow the table's rows too).
const ObjPropsTemplate ObjPropsTemplateTable[] = {
    {OPK_PROPERTIES, u"PROPERTIES"}, {OPK_VALUE, u"DISPVALUE"}, {OPK_EVENTS, u"EVENTS"}, {OPK_MONITOR, u"MONITOR"},
    {OPK_METHOD, u"OLEFN"},          {OPK_ENUM, u"ENUM"},        {OPK_OLEEVENTS, u"OLEEVENTS"},
    {OPK_OLEFNS, u"OLEFNS"},         {OPK_OLEVARS, u"OLEVARS"},  {OPK_NETEVENTS, u"NETEVENTS"},
    {OPK_NETFNS, u"NETFNS"},         {OPK_NETVARS, u"NETVARS"},  {OPK_XOLEFN, u"XOLEFN"},
    {OPK_XOLEVAR, u"XOLEVAR"},       {OPK_XNETFN, u"XNETFN"},    {OPK_XNETVAR, u"XNETVAR"},
};

const char16_t *op_template_name(int kind) {
    for (const ObjPropsTemplate &t : ObjPropsTemplateTable)
        if (t.kind == kind) return t.name;
    return nullptr;
}

Word *op_showing;  // the object objprops_show is making a sheet for (held meanwhile)

// ---- Small helpers ----

QwHwnd op_sheet_of(QwHwnd page) { return objprops_page_kind(page) >= 0 ? qw_get_parent(page) : page; }

std::u16string op_full_name(Word *symbol) {
    char16_t buffer[EXPLORER_PATH_MAX];
    size_t n = sym_full_name(symbol, buffer, EXPLORER_PATH_MAX);
    if (n >= (size_t)EXPLORER_PATH_MAX) return sym_name_u16(symbol);
    return std::u16string(buffer, n);
}

void op_set_text(QwHwnd page, int32_t id, const std::u16string &text) { qw_set_dlg_item_text(page, id, text.c_str()); }

void op_set_font(QwHwnd page, int32_t id) {
    if (QwHwnd c = qw_get_dlg_item(page, id)) qw_send(c, WM_SETFONT, (uint64_t)ide_font(), 0);
}

// The GUI object a namespace's value is bound to, 0 for none.
Word op_gui_object(Word *symbol) {
    if (!symbol || sym_class(symbol) != NC_NAMESPACE) return 0;
    Word *space = ns_space_of(symbol[SYM_VALUE]);
    return space ? gui_space_object(space) : 0;
}

Word *op_value_block(Word *symbol) {
    Word v = symbol[SYM_VALUE];
    return ws_is_block(v) ? ws_ptr(v) : nullptr;
}

bool op_is_locked_fn(Word *symbol) {
    Word *b = op_value_block(symbol);
    return b && ws_kind(b) == BK_FNBODY && (b[2] & FNT_LOCKED);
}

// A list view column; a row's first cell inserts the row.
void op_add_column(QwHwnd list, int32_t index, const char16_t *title, int32_t width, int32_t fmt) {
    QwLvColumn c{};
    c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    c.fmt = fmt, c.cx = width, c.text = const_cast<char16_t *>(title), c.sub_item = index;
    qw_send(list, LVM_INSERTCOLUMNW, (uint64_t)index, (int64_t)(intptr_t)&c);
}
void op_set_cell(QwHwnd list, int32_t row, int32_t column, const std::u16string &text) {
    QwLvItem it{};
    it.mask = LVIF_TEXT, it.item = row, it.sub_item = column, it.text = const_cast<char16_t *>(text.c_str());
    qw_send(list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&it);
}

// The default display of the value (consumed) as rows of text; an error of the display is
// raised.
std::vector<std::u16string> op_display_rows(Word value) {
    LocalRoot held;  // saving the registers may move blocks
    roots_link(&held, value);
    reg_save(REG_LARG, REG_COUNT - REG_LARG);
    roots_unlink(&held);
    Rarg() = held.value;
    disp_format_matrix(DM_MATRIX);
    LocalRoot shown;
    roots_link(&shown, reg_take(REG_RSLT));
    reg_restore(REG_LARG, REG_COUNT - REG_LARG);
    std::vector<std::u16string> rows;
    if (ws_is_block(shown.value)) {
        Word *m = ws_ptr(shown.value);
        Word r = ws_rank(m) == 2 ? m[3] : 1, c = ws_rank(m) == 2 ? m[4] : ws_array_count(m);
        for (Word i = 0; i < r; i++) {
            std::u16string row;
            for (Word j = 0; j < c; j++) {
                uint32_t ch = char_at(m, i * c + j);
                if (ch > 0xFFFF) row += (char16_t)(0xD7C0 + (ch >> 10)), row += (char16_t)(0xDC00 | (ch & 0x3FF));
                else row += (char16_t)ch;
            }
            rows.push_back(row);
        }
    }
    slot_release(&shown.value);
    roots_unlink(&shown);
    return rows;
}

// What the value page shows of an object: a function's representation, a system variable's
// current value, else the value; counted (0 for none).
Word op_shown_value(Word *symbol) {
    int c = sym_class(symbol);
    if (c == NC_SYSTEM) {
        Word v = 0;
        sysvar_value_for_update(symbol, &v);
        return v;
    }
    Word v = symbol[SYM_VALUE];
    if (c == NC_FUNCTION || c == NC_OPERATOR) {
        LocalRoot held;  // saving the registers may move blocks
        roots_link(&held, ws_counted(v));
        reg_save(REG_LARG, REG_COUNT - REG_LARG);
        roots_unlink(&held);
        Rarg() = held.value;
        quad_cr();
        Word r = reg_take(REG_RSLT);
        reg_restore(REG_LARG, REG_COUNT - REG_LARG);
        return r;
    }
    return ws_is_block(v) ? ws_counted(v) : v;
}

// Icons of the explorer's image of an object kind, made once per kind and size and kept.
QwGdiObj op_kind_icon(Word *symbol, bool large) {
    static QwGdiObj icons[2][16];
    int image = explorer_image_index(symbol);
    if (image < 0 || image >= 16) return 0;
    QwGdiObj &icon = icons[large][image];
    if (icon) return icon;
    QwImageList list = large ? explorer_large_images() : explorer_small_images();
    int32_t w = 0, h = 0;
    if (!list || !qw_image_list_get_icon_size(list, &w, &h) || w <= 0 || h <= 0) return 0;
    QwHdc dc = qw_create_compatible_dc(0);
    QwGdiObj colour = qw_create_compatible_bitmap(dc, w, h), mask = qw_create_bitmap(w, h, 1, 1, nullptr);
    QwGdiObj old = qw_select_object(dc, colour);
    qw_image_list_draw(list, image, dc, 0, 0, ILD_NORMAL);
    qw_select_object(dc, old);
    qw_delete_dc(dc);
    QwIconInfo info{true, 0, 0, mask, colour};
    icon = qw_create_icon_indirect(&info);
    qw_delete_object(colour);
    qw_delete_object(mask);
    return icon;
}

// ---- The pages ----

// The preview control: the GUI object's picture over the dialog's background.
int64_t op_preview_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_PAINT) {
        QwPaint ps;
        QwHdc dc = qw_begin_paint(h, &ps);
        QwRect r;
        qw_get_client_rect(h, &r);
        QwGdiObj brush = qw_get_sys_color_brush(COLOR_BTNFACE);
        qw_fill_rect(dc, &r, brush);
        Word *symbol = objprops_sheet_object(qw_get_parent(h));
        if (Word index = op_gui_object(symbol)) preview_paint(index, h, dc);
        qw_end_paint(h, &ps);
        return 0;
    }
    QwWndProc old = (QwWndProc)(intptr_t)wprop_get((uint64_t)h, OP_WPROP_PREVIEW_PROC);
    return old ? qw_call_window_proc(old, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

void op_events_init(QwHwnd page) {
    QwRect r;
    qw_get_client_rect(page, &r);
    QwHwnd list = qw_create_window(0, u"SysListView32", u"",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHAREIMAGELISTS,
                                   0, 0, r.right, r.bottom, page, OBJPROPS_EVENTS_LIST, 0);
    qw_send(list, WM_SETFONT, (uint64_t)ide_font(), 0);
    op_add_column(list, 0, u"Event", 100, LVCFMT_LEFT);
    op_add_column(list, 1, u"Action", 150, LVCFMT_LEFT);
    op_add_column(list, 2, u"Left Argument", 100, LVCFMT_LEFT);
    Word index = op_gui_object(objprops_sheet_object(page));
    uint8_t *rec = index ? gui_object_find(index) : nullptr;
    if (!rec) return;
    gui_request_args = nullptr;
    gui_get_property(index, 77, nullptr, rec[GREC_KIND]);  // Event: one row per binding
    LocalRoot rows;
    roots_link(&rows, reg_take(REG_WORK));
    Word *v = ws_is_block(rows.value) ? ws_ptr(rows.value) : nullptr;
    if (v && ws_kind(v) == BK_NESTED) {
        for (Word i = 0, n = ws_array_count(v); i < n; i++) {
            Word row = ws_array_data(ws_ptr(rows.value))[i];
            if (!ws_is_block(row) || ws_kind(ws_ptr(row)) != BK_NESTED) continue;
            for (Word j = 0, k = ws_array_count(ws_ptr(row)); j < k && j < 3; j++) {
                Word item = ws_array_data(ws_ptr(ws_array_data(ws_ptr(rows.value))[i]))[j];
                std::vector<std::u16string> lines = op_display_rows(ws_is_block(item) ? ws_counted(item) : item);
                std::u16string text;
                for (size_t l = 0; l < lines.size(); l++) text += (l ? u" " : u"") + lines[l];
                if (text.size() >= OP_CELL_MAX) text.resize(OP_CELL_MAX - 1);
                op_set_cell(list, (int32_t)i, (int32_t)j, text);
            }
        }
    }
    slot_release(&rows.value);
    roots_unlink(&rows);
}

void op_monitor_init(QwHwnd page) {
    QwRect r;
    qw_get_client_rect(page, &r);
    QwHwnd list = qw_create_window(0, u"SysListView32", u"",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOSORTHEADER |
                                       LVS_SHAREIMAGELISTS,
                                   0, 0, r.right, r.bottom - 30, page, OBJPROPS_MONITOR_LIST, 0);
    qw_send(list, WM_SETFONT, (uint64_t)ide_font(), 0);
    struct Button {
        const char16_t *text;
        int32_t id, x;
    };
    static const Button buttons[] = {{u"Reset", OBJPROPS_CMD_RESET, 0},
                                     {u"Set All Lines", OBJPROPS_CMD_SET_ALL, 90},
                                     {u"Clear All Lines", OBJPROPS_CMD_CLEAR_ALL, 180}};
    QwGdiObj font = (QwGdiObj)qw_send(page, WM_GETFONT, 0, 0);
    for (const Button &b : buttons) {
        QwHwnd w = qw_create_window(0, u"Button", b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, b.x,
                                    r.bottom - 25, 80, 25, page, (uint64_t)b.id, 0);
        qw_send(w, WM_SETFONT, (uint64_t)font, 0);
    }
    objprops_monitor_fill(page);
}

// The monitor commands: none acts on a locked function.
void op_monitor_command(QwHwnd page, int32_t id) {
    Word *symbol = objprops_sheet_object(page);
    if (!symbol || op_is_locked_fn(symbol)) return;
    explorer_trap_run([&] {
        if (id == OBJPROPS_CMD_RESET) monitor_reset(symbol);
        else if (id == OBJPROPS_CMD_SET_ALL) monitor_set_all(symbol);
        else monitor_clear_all(symbol);
        objprops_monitor_fill(page);
        objprops_refresh_marks(objprops_sheet_object(page));
    });
}

// Command 21: another sheet on the function the selected binding runs.
void op_events_properties(QwHwnd page) {
    QwHwnd list = qw_get_dlg_item(page, OBJPROPS_EVENTS_LIST);
    int32_t row = list ? (int32_t)qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED) : -1;
    if (row < 0) return;
    char16_t action[OP_CELL_MAX] = {};
    QwLvItem it{};
    it.sub_item = 1, it.text = action, it.text_max = (int32_t)OP_CELL_MAX;
    qw_send(list, LVM_GETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&it);
    size_t n = str16_len(action);
    Word *found = nullptr;
    explorer_trap_run([&] { found = n ? explorer_find_symbol(action) : nullptr; });
    if (!found || sym_class(found) == NC_UNDEFINED) {
        gui_message_box((uint64_t)page, OBJPROPS_MISSING_TEXT, u"Error", MB_OK | MB_ICONERROR, IDOK);
        return;
    }
    objprops_show(page, found, OPK_PROPERTIES);
}

void op_page_init(QwHwnd page, int kind) {
    switch (kind) {
    case OPK_PROPERTIES: op_set_font(page, 100), op_set_font(page, 101), op_set_font(page, 103); break;
    case OPK_MONITOR: op_monitor_init(page); break;
    case OPK_EVENTS: op_events_init(page); break;
    case OPK_METHOD: objprops_method_init(page); break;
    case OPK_ENUM: objprops_enum_init(page); break;
    case OPK_XOLEFN: case OPK_XOLEVAR: case OPK_XNETFN: case OPK_XNETVAR: objprops_member_init(page); break;
    case OPK_OLEEVENTS: case OPK_OLEFNS: case OPK_OLEVARS: case OPK_NETEVENTS: case OPK_NETFNS: case OPK_NETVARS:
        objprops_export_init(page);
        break;
    default: break;
    }
    op_set_font(page, 200);
    op_set_font(page, 102);
    objprops_general_fill(page, kind == OPK_VALUE);
}

int64_t op_initdialog(QwHwnd page, int64_t lp) {
    dlg_attach(page, nullptr, 0x2F, 0);
    const QwPropSheetPage *psp = reinterpret_cast<const QwPropSheetPage *>(lp);
    int kind = psp ? (int)psp->param : OPK_PROPERTIES;
    wprop_set((uint64_t)page, OP_WPROP_KIND, (uint64_t)(kind + 1));
    QwHwnd sheet = qw_get_parent(page);
    if (!explorer_pinned_value((uint64_t)sheet) && op_showing) propsheet_list_add(sheet, op_showing);
    Word *symbol = objprops_sheet_object(page);
    if (!symbol) return 1;
    qw_set_window_text(sheet, (op_full_name(symbol) + u" - Properties").c_str());
    int en = explorer_trap_run([&] { op_page_init(page, kind); });
    if (en) {
        gui_message_box(0, en == 1 ? OBJPROPS_WS_FULL_TEXT : OBJPROPS_UNEXPECTED_TEXT, u"Properties Error",
                        MB_OK | MB_ICONERROR, IDOK);
        if (QwHwnd text = qw_get_dlg_item(page, 200)) {
            qw_set_window_text(text, OBJPROPS_FAILED_TEXT);
            qw_show_window(text, SW_SHOW);
        }
    }
    return 1;
}

void op_page_destroy(QwHwnd page) {
    Word *symbol = objprops_sheet_object(page);
    if (Word index = op_gui_object(symbol)) {
        if (qw_get_dlg_item(page, 201)) preview_link(index, 0);
    }
    objprops_export_destroy(page);
    wprop_remove((uint64_t)page, OP_WPROP_KIND);
    wprop_remove((uint64_t)page, OP_WPROP_CHANGED);
    propsheet_list_remove(qw_get_parent(page));
}

int64_t op_notify(QwHwnd page, const QwNmhdr *n) {
    switch (n->code) {
    case PSN_RESET: qw_post(page, OBJPROPS_CLOSE_MSG, 1, 0); return 0;
    case PSN_APPLY:
        if (!objprops_changed(page) || !objprops_apply(page, false)) {
            objprops_set_changed(page, false);
            qw_post(page, OBJPROPS_CLOSE_MSG, 0, 0);
            qw_set_window_long(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        } else {
            qw_set_window_long(page, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
        }
        return 1;
    default: return 0;
    }
}

void op_command(QwHwnd page, int32_t id, int32_t code) {
    if (id == OBJPROPS_CMD_RESET || id == OBJPROPS_CMD_SET_ALL || id == OBJPROPS_CMD_CLEAR_ALL) {
        if (code == 0 && qw_get_dlg_item(page, OBJPROPS_MONITOR_LIST)) op_monitor_command(page, id);
        return;
    }
    if (id == OBJPROPS_CMD_PROPERTIES && code == 0) {
        op_events_properties(page);
        return;
    }
    if (id == OBJPROPS_HELP_BUTTON && code == 0 && (objprops_page_kind(page) == OPK_METHOD ||
                                                    objprops_page_kind(page) == OPK_ENUM)) {
        objprops_member_help(page);
        return;
    }
    if (objprops_export_command(page, id, code)) return;
    if (code == 2) qw_post(qw_get_parent(page), WM_CLOSE, 0, 0);
}

int32_t op_sheet_callback(QwHwnd sheet, uint32_t msg, int64_t) {
    // qwin's sheets have no context-help button to take away.
    if (msg == PSCB_INITIALIZED) dlg_attach(sheet, nullptr, 0xB7, 0);
    return 0;
}

}  // namespace

// ---- Page state ----

int objprops_page_kind(QwHwnd page) { return (int)wprop_get((uint64_t)page, OP_WPROP_KIND) - 1; }
bool objprops_changed(QwHwnd page) { return wprop_get((uint64_t)page, OP_WPROP_CHANGED) != 0; }
void objprops_set_changed(QwHwnd page, bool changed) {
    if (changed) wprop_set((uint64_t)page, OP_WPROP_CHANGED, 1);
    else wprop_remove((uint64_t)page, OP_WPROP_CHANGED);
}
QwHwnd objprops_member_window(QwHwnd page) { return (QwHwnd)wprop_get((uint64_t)page, OP_WPROP_MEMBER); }
void objprops_set_member_window(QwHwnd page, QwHwnd window) {
    if (window) wprop_set((uint64_t)page, OP_WPROP_MEMBER, (uint64_t)window);
    else wprop_remove((uint64_t)page, OP_WPROP_MEMBER);
}

// ---- The open-sheet list ----

void propsheet_list_add(QwHwnd sheet, Word *symbol) { explorer_pin_value((uint64_t)sheet, ws_word(symbol)); }
void propsheet_list_remove(QwHwnd sheet) { explorer_unpin_value((uint64_t)sheet); }

Word *objprops_sheet_object(QwHwnd page) {
    Word v = explorer_pinned_value((uint64_t)op_sheet_of(page));
    return ws_is_block(v) ? ws_ptr(v) : nullptr;
}

// ---- Which pages ----

bool objprops_has_value_page(Word *symbol) {
    switch (sym_class(symbol)) {
    case NC_LABEL: case NC_VARIABLE: case NC_FUNCTION: case NC_OPERATOR: case NC_SYSTEM: return true;
    case NC_PROPERTY: {
        Word *b = op_value_block(symbol);
        int sub = b ? (int)((b[2] >> 4) & 0xFFF) : 0;
        return b && ws_kind(b) == BK_INDIRECT && (sub == 4 || sub == 5 || sub == 7);
    }
    case NC_NAMESPACE: {
        Word index = op_gui_object(symbol);
        return index && preview_possible(index);
    }
    default: return false;
    }
}

int objprops_show(QwHwnd parent, Word *symbol, int start_kind) {
    if (config_quiet_runtime()) return 0;  // no tool windows in a quiet runtime
    size_t length = 0;
    uint8_t *probe = res_find(RES_LIBRARY, RES_T_DIALOG, u"PROPERTIES", &length);
    if (!probe) return 0;
    free(probe);
    if (!qw_class_exists(OBJPROPS_CLASS)) {
        QwClassInfo stat{};
        qw_get_class_info(u"Static", &stat);
        QwClassInfo info{OBJPROPS_CLASS, stat.proc, stat.style & ~CS_PARENTDC, stat.background};
        qw_register_class(&info);
    }
    if (!symbol || sym_class(symbol) == NC_UNDEFINED) {
        gui_message_box((uint64_t)parent, OBJPROPS_MISSING_TEXT, u"Error", MB_OK | MB_ICONERROR, IDOK);
        return 0;
    }
    LocalRoot held;
    roots_link(&held, ws_counted(ws_word(symbol)));
    Word *outer = op_showing;
    op_showing = symbol;
    std::vector<int> kinds{OPK_PROPERTIES};
    if (objprops_has_value_page(symbol)) kinds.push_back(OPK_VALUE);
    if (Word index = op_gui_object(symbol))
        if (ws_is_block(gui_object_block(index)[GOB_BINDINGS])) kinds.push_back(OPK_EVENTS);
    if (sym_class(symbol) == NC_FUNCTION || sym_class(symbol) == NC_OPERATOR) kinds.push_back(OPK_MONITOR);
    if (objexport.is_method && objexport.is_method(symbol)) kinds.push_back(OPK_METHOD);
    if (objexport.is_enum && objexport.is_enum(symbol)) kinds.push_back(OPK_ENUM);
    objprops_export_kinds(symbol, &kinds);
    std::vector<uint8_t *> templates;
    std::vector<QwPropSheetPage> pages;
    uint32_t start = 0;
    for (int kind : kinds) {
        size_t n = 0;
        uint8_t *t = res_find(RES_LIBRARY, RES_T_DIALOG, op_template_name(kind), &n);
        if (!t) continue;
        if (kind == start_kind && start == 0 && !pages.empty() && kind != OPK_PROPERTIES) start = (uint32_t)pages.size();
        templates.push_back(t);
        pages.push_back(QwPropSheetPage{sizeof(QwPropSheetPage), PSP_DLGINDIRECT, t, nullptr, objprops_page_proc, kind,
                                        nullptr, nullptr, nullptr});
    }
    if (QwGdiObj icon = op_kind_icon(symbol, false)) pages[0].icon = icon, pages[0].flags |= PSP_USEHICON;
    QwPropSheetHeader psh{sizeof(QwPropSheetHeader),
                          PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_NOAPPLYNOW | PSH_USECALLBACK,
                          parent,
                          u"Object Properties",
                          (uint32_t)pages.size(),
                          start,
                          pages.data(),
                          nullptr,
                          op_sheet_callback,
                          0,
                          0};
    int64_t sheet = qw_property_sheet(&psh);
    for (uint8_t *t : templates) free(t);
    op_showing = outer;
    slot_release(&held.value);
    roots_unlink(&held);
    return sheet > 0 ? 1 : 0;
}

int objprops_show_name(QwHwnd parent, const char16_t *name, int start_kind) {
    Word *symbol = nullptr;
    explorer_trap_run([&] { symbol = explorer_find_symbol(name); });
    return objprops_show(parent, symbol, start_kind);
}

int objprops_show_current(QwHwnd parent, int start_kind) {
    std::u16string name;
    int name_class = 0;
    int32_t lines = 0;
    if (!clip_name_under_cursor(&name, &name_class, &lines)) return 0;
    Word *symbol = nullptr;
    explorer_trap_run([&] { symbol = explorer_find_symbol(name.c_str()); });
    return objprops_show(parent, symbol, start_kind);
}

// ---- Filling ----

void objprops_general_fill(QwHwnd page, bool value_variant) {
    Word *symbol = objprops_sheet_object(page);
    if (!symbol) return;
    char16_t text[OP_DESCRIBE_MAX] = {};
    sym_describe(symbol, text, OP_DESCRIBE_MAX, 0);
    qw_set_dlg_item_text(page, 102, text);
    if (value_variant) {
        objprops_value_fill(page);
        return;
    }
    std::u16string name = op_full_name(symbol);
    size_t dot = name.rfind(u'.');
    op_set_text(page, 100, dot == std::u16string::npos ? name : name.substr(dot + 1));
    op_set_text(page, 103, dot == std::u16string::npos ? name : name.substr(0, dot));
    {
        LocalRoot held;
        roots_link(&held, ws_counted(ws_word(symbol)));
        Word bytes = sym_value_bytes(&held.value);
        slot_release(&held.value);
        roots_unlink(&held);
        char16_t size[64];
        size_text_scaled(bytes < 0 ? UINT64_MAX : (uint64_t)bytes, size, 64, true);
        qw_set_dlg_item_text(page, 104, size);
    }
    symbol = objprops_sheet_object(page);
    qw_set_dlg_item_text(page, 101, name_class_text(symbol));
    std::u16string when, who;
    if (!explorer_object_stamp(symbol, 247, &when, &who)) when.clear(), who.clear();
    op_set_text(page, 105, when);
    op_set_text(page, 106, who);
    if (QwGdiObj icon = op_kind_icon(symbol, true))
        if (QwHwnd c = qw_get_dlg_item(page, 300)) qw_send(c, STM_SETICON, (uint64_t)icon, 0);
    int c = sym_class(symbol);
    bool fn = c == NC_FUNCTION || c == NC_OPERATOR;
    for (int32_t id : {1105, 1106})
        if (QwHwnd w = qw_get_dlg_item(page, id)) qw_enable_window(w, fn);
    for (int32_t id : {112, 113, 114, 115, 120})
        if (QwHwnd w = qw_get_dlg_item(page, id)) qw_enable_window(w, false);
    Word *b = op_value_block(symbol);
    qw_check_dlg_button(page, 112, op_is_locked_fn(symbol) ? BST_CHECKED : BST_UNCHECKED);
    uint32_t exported = BST_UNCHECKED;
    if (fn && b && ws_kind(b) == BK_FNBODY) {
        Word bits = (b[2] & FNT_EXPORT_MASK) >> FNT_EXPORT_SHIFT;
        exported = bits == 1 ? BST_CHECKED : bits == 2 ? BST_INDETERMINATE : BST_UNCHECKED;
    }
    qw_check_dlg_button(page, 115, exported);
    bool reference = b && ((c == NC_VARIABLE && ws_kind(b) == BK_INDIRECT) || (fn && ws_kind(b) == BK_CODE));
    qw_check_dlg_button(page, 113, reference ? BST_CHECKED : BST_UNCHECKED);
    qw_check_dlg_button(page, 114, sym_is_shared_var(symbol) ? BST_CHECKED : BST_UNCHECKED);
}

void objprops_value_fill(QwHwnd page) {
    QwHwnd text = qw_get_dlg_item(page, 200), picture = qw_get_dlg_item(page, 201);
    if (text) qw_show_window(text, SW_HIDE);
    if (picture) qw_show_window(picture, SW_HIDE);
    Word *symbol = objprops_sheet_object(page);
    if (!symbol) return;
    Word index = op_gui_object(symbol);
    if (index && preview_possible(index) && picture) {
        if (!wprop_get((uint64_t)picture, OP_WPROP_PREVIEW_PROC)) {
            int64_t old = qw_set_window_long(picture, GWL_WNDPROC, (int64_t)(intptr_t)op_preview_proc);
            wprop_set((uint64_t)picture, OP_WPROP_PREVIEW_PROC, (uint64_t)old);
        }
        preview_link(index, picture);
        qw_show_window(picture, SW_SHOW);
        return;
    }
    if (!text) return;
    std::u16string shown;
    if (op_is_locked_fn(symbol)) {
        shown = u"--Locked--";
    } else if (sym_is_shared_var(symbol)) {
        shown = u"--Shared--";
    } else {
        std::vector<std::u16string> rows = op_display_rows(op_shown_value(symbol));
        for (size_t i = 0; i < rows.size(); i++) shown += (i ? u"\r\n" : u"") + rows[i];
    }
    qw_set_window_text(text, shown.c_str());
    qw_send(text, EM_SETSEL, 0, 0);
    qw_show_window(text, SW_SHOW);
}

void objprops_monitor_fill(QwHwnd page) {
    QwHwnd list = qw_get_dlg_item(page, OBJPROPS_MONITOR_LIST);
    Word *symbol = objprops_sheet_object(page);
    if (!list || !symbol) return;
    qw_send(list, LVM_DELETEALLITEMS, 0, 0);
    while (qw_send(list, LVM_DELETECOLUMN, 0, 0)) {
    }
    op_add_column(list, 0, u"Line Number", 100, LVCFMT_LEFT);
    op_add_column(list, 1, u"Count", 50, LVCFMT_RIGHT);
    op_add_column(list, 2, u"CPU time (ms)", 100, LVCFMT_RIGHT);
    op_add_column(list, 3, u"Elapsed time (ms)", 100, LVCFMT_RIGHT);
    reg_save(REG_LARG, REG_COUNT - REG_LARG);
    Rarg() = ws_word(pk_wstr_vector(op_full_name(symbol).c_str()));
    quad_monitor();
    LocalRoot matrix;
    roots_link(&matrix, reg_take(REG_RSLT));
    reg_restore(REG_LARG, REG_COUNT - REG_LARG);
    if (ws_is_block(matrix.value) && ws_rank(ws_ptr(matrix.value)) == 2) {
        Word *m = ws_ptr(matrix.value);
        Word rows = m[3], columns = m[4];
        for (Word i = 0; i < rows; i++)
            for (Word j = 0; j < columns && j < 4; j++) {
                int32_t n = pk_item_as_int(ws_ptr(matrix.value), (int64_t)(i * columns + j), 0);
                std::string digits = std::to_string(n);
                op_set_cell(list, (int32_t)i, (int32_t)j, std::u16string(digits.begin(), digits.end()));
            }
    }
    slot_release(&matrix.value);
    roots_unlink(&matrix);
}

void objprops_refresh_marks(Word *symbol) {
    if (!symbol) return;
    if (int id = (int)((symbol[2] & SYMF_EDIT) >> 16)) jedit_load_marks_by_id(id);
}

// ---- The page procedure ----

int64_t objprops_page_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG: return op_initdialog(h, lp);
    case WM_SIZE:
        if (qw_get_dlg_item(h, 200)) {
            int32_t width = (int32_t)(lp & 0xFFFF), height = (int32_t)((lp >> 16) & 0xFFFF);
            qw_move_window(qw_get_dlg_item(h, 102), 0, height - 20, width, 20, true);
            qw_move_window(qw_get_dlg_item(h, 200), 0, 0, width, height - 25, true);
            qw_move_window(qw_get_dlg_item(h, 201), 0, 0, width, height - 25, true);
        }
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        for (int32_t id : {10, 11})
            if (QwHwnd c = qw_get_dlg_item(h, id)) gui_draw_child_edge(h, c, 2);
        return 0;
    case WM_NOTIFY: {
        const QwNmhdr *n = reinterpret_cast<const QwNmhdr *>(lp);
        return n ? op_notify(h, n) : 0;
    }
    case OBJPROPS_CLOSE_MSG: {
        QwHwnd sheet = qw_get_parent(h);
        if (wp || !qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) qw_destroy_window(sheet);
        return 1;
    }
    case WM_COMMAND: {
        int32_t id = (int32_t)(wp & 0xFFFF), code = (int32_t)((wp >> 16) & 0xFFFF);
        if (id == 200 && code == (int32_t)EN_ERRSPACE) {
            qw_set_dlg_item_text(h, 200, OBJPROPS_FAILED_TEXT);
            gui_message_box((uint64_t)h, OBJPROPS_FAILED_TEXT, u"Object Properties", MB_OK | MB_ICONERROR, IDOK);
            return 1;
        }
        op_command(h, id, code);
        return 1;
    }
    case WM_CONTEXTMENU:
        if (QwHwnd list = qw_get_dlg_item(h, OBJPROPS_EVENTS_LIST))
            if ((QwHwnd)wp == list) {
                popup_menu_show(h, u"PropsPopup", (int32_t)(int16_t)(lp & 0xFFFF), (int32_t)(int16_t)((lp >> 16) & 0xFFFF));
                return 1;
            }
        return 0;
    case WM_INITMENUPOPUP: {
        QwHwnd list = qw_get_dlg_item(h, OBJPROPS_EVENTS_LIST);
        bool selected = list && qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED) >= 0;
        qw_enable_menu_item((QwMenu)wp, OBJPROPS_CMD_PROPERTIES, MF_BYCOMMAND | (selected ? MF_ENABLED : MF_GRAYED));
        return 0;
    }
    case WM_DESTROY: op_page_destroy(h); return 0;
    default: return 0;
    }
}

// ---- Help on the current object ----

void help_current_object() {
    std::u16string name;
    int name_class = 0;
    int32_t lines = 0;
    if (!clip_name_under_cursor(&name, &name_class, &lines)) {
        help_open_error_url();
        return;
    }
    Word *symbol = nullptr;
    explorer_trap_run([&] { symbol = explorer_find_symbol(name.c_str()); });
    if (symbol && objexport.has_help && objexport.show_help && objexport.has_help(symbol)) {
        objexport.show_help(symbol);
        return;
    }
    std::u32string word;
    for (size_t i = 0; i < name.size() && word.size() < 255; i++) word += (char32_t)name[i];
    help_for_word(word.data());
}

bool help_current_available() {
    std::u16string name;
    int name_class = 0;
    int32_t lines = 0;
    if (!clip_name_under_cursor(&name, &name_class, &lines)) return false;
    Word *symbol = nullptr;
    explorer_trap_run([&] { symbol = explorer_find_symbol(name.c_str()); });
    if (symbol && objexport.has_help && objexport.has_help(symbol)) return true;
    std::u32string word;
    for (size_t i = 0; i < name.size() && word.size() < 255; i++) word += (char32_t)name[i];
    int32_t id = 0;
    return help_classify(word.data(), &id) != 0;
}

// ---- Hooks ----

namespace {

void op_editor_properties(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    Word name = rec[ER_NAME];
    objprops_show((QwHwnd)rec[ER_HWND], ws_is_block(name) ? ws_ptr(name) : nullptr, OPK_PROPERTIES);
}

void op_explorer_properties(QwHwnd owner, const char16_t *name) { objprops_show_name(owner, name, OPK_PROPERTIES); }

// The Trace/Stop/Monitor menu: the sheet on its monitor page, or the counters reset.
void op_tsm_command(QwHwnd hwnd, Word *function, int64_t command) {
    if (command == TSM_CMD_RESULTS) {
        QwHwnd form = qw_get_ancestor_root(hwnd);
        objprops_show(form ? form : hwnd, function, OPK_MONITOR);
    } else if (monitor_reset(function)) {
        objprops_refresh_marks(function);
    }
}

}  // namespace

void objprops_install() {
    jedit_later.objprops_show = op_editor_properties;
    explorer_show_properties = op_explorer_properties;
    tsm_properties_hook = op_tsm_command;
}

// The view and report settings of a ListView (see lvreport.h): lv_apply_view, the image lists
// (lv_set_image_lists, lvtv_drop_image_list, lvtv_image_list_gone),
// lv_update_header_images and the property rows lvtv_apply_rows, lvtv_getter_rows.
#include "controls/views/lvreport.h"

#include <algorithm>

#include "controls/pictures/imagelists.h"
#include "controls/views/listview.h"
#include "controls/views/lvgroups.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "session/pump.h"
#include "host/controls/comctl.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"

namespace {

// The properties and the held slots of their values.
const int LVR_P_REPORTIMAGEINDEX = 100, LVR_P_REPORTBCOL = 101, LVR_P_HEADERIMAGELIST = 102,
          LVR_P_HEADERIMAGEINDEX = 103, LVR_P_ITEMGROUPS = 427, LVR_P_ITEMGROUPMETRICS = 428, LVR_P_ELEVATED = 438;
const int LVR_S_REPORTIMAGEINDEX = 76, LVR_S_REPORTBCOL = 77, LVR_S_HEADERIMAGELIST = 79, LVR_S_HEADERIMAGEINDEX = 80;
const uint32_t LVR_VIEW_BITS = 0x3C000, LVR_VIEW_SHIFT = 14;  // View in the record's style word
const int32_t LVR_NO_IMAGE = -10;  // a column HeaderImageIndex does not reach
const int32_t LVR_MARKS = LVCFMT_IMAGE | HDF_SORTUP | HDF_SORTDOWN;

QwHwnd lvr_window(Word index) {
    QwHwnd w = gui_object_find(index) ? (QwHwnd)gui_object_hwnd(index) : 0;
    return w && qw_is_window(w) && gui_object_class(index) == GC_LISTVIEW ? w : 0;
}

// ReportImageIndex and ReportBCol: kept; every item is drawn again.
int lvr_apply_report_cells(Word index, uint8_t *r, int property) {
    apply_move_held(index, property == LVR_P_REPORTIMAGEINDEX ? LVR_S_REPORTIMAGEINDEX : LVR_S_REPORTBCOL);
    if (QwHwnd w = (QwHwnd)apply_window(r); w && r[GREC_CLASS] == GC_LISTVIEW)
        qw_send(w, LVM_REDRAWITEMS, 0, std::max<int64_t>(qw_send(w, LVM_GETITEMCOUNT, 0, 0) - 1, 0));
    return 0;
}

// HeaderImageList and HeaderImageIndex: kept, and the header shows them.
int lvr_apply_header(Word index, uint8_t *, int property) {
    apply_move_held(index, property == LVR_P_HEADERIMAGELIST ? LVR_S_HEADERIMAGELIST : LVR_S_HEADERIMAGEINDEX);
    lv_update_header_images(index);
    return 0;
}

// A held value as it was given; the empty numeric vector when there is none.
Word lvr_get_held(GetterCall &c) {
    int slot = c.property == LVR_P_REPORTIMAGEINDEX ? LVR_S_REPORTIMAGEINDEX
               : c.property == LVR_P_REPORTBCOL     ? LVR_S_REPORTBCOL
                                                    : LVR_S_HEADERIMAGEINDEX;
    Word v = gui_held_value(c.index, slot);
    return v ? ws_counted(v) : ws_counted(reg_ctx.shared_scalars[2]);
}

}  // namespace

void lv_apply_view(Word index) {
    QwHwnd w = lvr_window(index);
    if (!w) return;
    static const int64_t STYLE_OF_VIEW[4] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    uint32_t view = (gui_rec_u32(gui_object_get(index), GREC_OPTIONS) & LVR_VIEW_BITS) >> LVR_VIEW_SHIFT;
    if (view < 4) qw_set_window_long(w, GWL_STYLE, (qw_get_window_long(w, GWL_STYLE) & ~(int64_t)LVS_TYPEMASK) | STYLE_OF_VIEW[view]);
    else qw_send(w, LVM_SETVIEW, view, 0);
    invalidate_window(w, nullptr, true);
}

void lv_set_image_lists(Word index) {
    QwHwnd w = lvr_window(index);
    if (!w) return;
    // A list with check boxes takes them from its state list: they are made again after it.
    bool checks = qw_send(w, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES;
    if (checks) qw_send(w, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, 0);
    for (Word i = 0; i < 3; i++) {
        Word list = gui_imagelist_ref(index, gui_held_value(index, GS_IMAGELIST), i);
        qw_send(w, LVM_SETIMAGELIST, i, list ? (int64_t)gui_rec_u64(gui_object_get(list), GREC_OS_HANDLE) : 0);
    }
    if (checks) qw_send(w, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    qw_send(w, LVM_UPDATE, 0, 0);
}

int lvtv_drop_image_list(Word index, Word imagelist) {
    uint8_t *r = gui_object_find(index);
    if (!r || (r[GREC_CLASS] != GC_LISTVIEW && r[GREC_CLASS] != GC_TREEVIEW && r[GREC_CLASS] != GC_COMBOEX)) return 0;
    for (Word i = 0; i < 3; i++)
        if (gui_imagelist_ref(index, gui_held_value(index, GS_IMAGELIST), i) == imagelist) return 1;
    return 0;
}

static int lvr_reapply_user(Word index, void *arg) {
    if (lvtv_drop_image_list(index, *static_cast<Word *>(arg))) gui_apply_image_lists(index);
    return 1;
}

void lvtv_image_list_gone(Word imagelist) { gui_for_each_object(lvr_reapply_user, &imagelist); }

void lv_update_header_images(Word index) {
    QwHwnd w = lvr_window(index);
    if (!w) return;
    Word list = gui_imagelist_ref(index, gui_held_value(index, LVR_S_HEADERIMAGELIST), 0);
    QwHwnd header = (QwHwnd)qw_send(w, LVM_GETHEADER, 0, 0);
    if (header) qw_send(header, HDM_SETIMAGELIST, 0, list ? (int64_t)gui_rec_u64(gui_object_get(list), GREC_OS_HANDLE) : 0);
    Word marks = gui_held_value(index, LVR_S_HEADERIMAGEINDEX);
    Word given = ws_is_block(marks) ? ws_array_count(ws_ptr(marks)) : 0;
    int32_t columns = std::max<int32_t>(listview_column_count(w), (int32_t)std::min<Word>(given, INT32_MAX));
    int io = quad_io();
    for (int32_t i = 0; i < columns; i++) {
        int32_t v = (Word)i < given ? pk_item_as_int(ws_ptr(gui_held_value(index, LVR_S_HEADERIMAGEINDEX)), i, LVR_NO_IMAGE)
                                    : LVR_NO_IMAGE;
        QwLvColumn c{};
        c.mask = LVCF_FMT;
        if (!qw_send(w, LVM_GETCOLUMNW, (uint64_t)i, (int64_t)(intptr_t)&c)) continue;
        c.fmt &= ~LVR_MARKS;
        int32_t k = io + v;
        if (k == -2) {
            c.fmt |= HDF_SORTDOWN;
        } else if (k == -1) {
            c.fmt |= HDF_SORTUP;
        } else if (v >= 0) {
            c.fmt |= LVCFMT_IMAGE;
            c.mask |= LVCF_IMAGE;
            c.image = v;
        }
        qw_send(w, LVM_SETCOLUMNW, (uint64_t)i, (int64_t)(intptr_t)&c);
    }
}

void lvtv_apply_rows(GuiApplyBranch *t) {
    t[LVR_P_REPORTIMAGEINDEX] = t[LVR_P_REPORTBCOL] = lvr_apply_report_cells;
    t[LVR_P_HEADERIMAGELIST] = t[LVR_P_HEADERIMAGEINDEX] = lvr_apply_header;
    t[LVR_P_ITEMGROUPS] = lv_apply_item_groups;
    t[LVR_P_ITEMGROUPMETRICS] = lv_apply_group_metrics;
    t[LVR_P_ELEVATED] = button_apply_shield;
}

void lvtv_getter_rows(GetterBranch *t) {
    t[LVR_P_REPORTIMAGEINDEX] = t[LVR_P_REPORTBCOL] = t[LVR_P_HEADERIMAGEINDEX] = lvr_get_held;
    t[LVR_P_ITEMGROUPS] = lv_get_item_groups;
    t[LVR_P_ITEMGROUPMETRICS] = lv_get_group_metrics;
}

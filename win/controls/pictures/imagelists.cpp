// The image lists a control's ImageListObj names handed to its window, by the control's class.
//
// Routines: gui_apply_image_lists (TreeView and ComboEx the first list, ListView the normal,
// small and state lists, CoolBar and ToolControl through their own routines, TabControl the
// first when it is an ImageList, ButtonEdit its button's lists; an item that names no object
// sets no list).
#include "controls/bars/bars.h"
#include "controls/buttonedit.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "host/controls/comctl.h"

namespace {

// The handle of the list item i of the object's ImageListObj names, 0 when it names none.
QwImageList imagelists_handle(Word index, int i) {
    Word list = gui_imagelist_ref(index, gui_held_value(index, GS_IMAGELIST), (Word)i);
    return list ? (QwImageList)gui_rec_u64(gui_object_get(list), GREC_OS_HANDLE) : 0;
}

void imagelists_send(QwHwnd w, uint32_t msg, uint64_t wp, QwImageList list) { qw_send(w, msg, wp, (int64_t)list); }

}  // namespace

void gui_apply_image_lists(Word index) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (!w || !qw_is_window(w)) return;
    switch (gui_object_class(index)) {
    case GC_TREEVIEW: imagelists_send(w, TVM_SETIMAGELIST, 0, imagelists_handle(index, 0)); break;
    case GC_COMBOEX: imagelists_send(w, CBEM_SETIMAGELIST, 0, imagelists_handle(index, 0)); break;
    case GC_LISTVIEW:
        for (int i = 0; i < 3; i++) imagelists_send(w, LVM_SETIMAGELIST, (uint64_t)i, imagelists_handle(index, i));
        qw_send(w, LVM_UPDATE, 0, 0);
        break;
    case GC_COOLBAR: cb_apply_image_list(index); break;
    case GC_TOOLCONTROL: tc_apply_image_lists(index); break;
    case GC_TABCONTROL:
        if (QwImageList list = imagelists_handle(index, 0)) imagelists_send(w, TCM_SETIMAGELIST, 0, list);
        break;
    case GC_BUTTONEDIT: btnedit_apply_image_lists(index); break;
    default: break;
    }
}

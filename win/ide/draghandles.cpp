// The cursor over GUI objects and the cursors of a drag (see draghandles.h).
#include "ide/draghandles.h"

#include "controls/statusbar.h"
#include "gui/guiobj.h"
#include "gui/objservices.h"
#include "ide/locator.h"

DragState drag_state;

const DragHandleRow DragHandleTable[8] = {
    {DRAG_EDGE_TOP | DRAG_EDGE_LEFT, IDC_SIZENWSE},     {DRAG_EDGE_TOP, IDC_SIZENS},
    {DRAG_EDGE_TOP | DRAG_EDGE_RIGHT, IDC_SIZENESW},    {DRAG_EDGE_RIGHT, IDC_SIZEWE},
    {DRAG_EDGE_BOTTOM | DRAG_EDGE_RIGHT, IDC_SIZENWSE}, {DRAG_EDGE_BOTTOM, IDC_SIZENS},
    {DRAG_EDGE_BOTTOM | DRAG_EDGE_LEFT, IDC_SIZENESW},  {DRAG_EDGE_LEFT, IDC_SIZEWE},
};

static const uint32_t DRAG_F_MOVEABLE = 0x1;

int gui_set_cursor(Word index, QwHwnd window, int code) {
    if (drag_state.in_progress && drag_state.cursor) {
        qw_set_cursor(drag_state.cursor);
        return 1;
    }
    if (locator_tracking()) {
        qw_set_cursor(locator_cursor());
        return 1;
    }
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    if (r[GREC_CLASS] == GC_STATUSBAR && code == HTCLIENT) {
        QwPoint p{};
        if (qw_get_cursor_pos(&p) && qw_screen_to_client(window, &p) && sbar_grip_area(index, nullptr) &&
            sbar_on_grip(index, p.x, p.y)) {
            qw_set_cursor(qw_load_cursor(IDC_SIZENWSE));
            return 1;
        }
    }
    if (QwCursor c = (QwCursor)gui_cursor_icon(index, code)) {
        qw_set_cursor(c);
        return 1;
    }
    return 0;
}

QwCursor draghandle_cursor(Word index) {
    if (QwCursor own = (QwCursor)gui_cursor_icon(index, 0)) return own;
    if (drag_state.edges)
        for (const DragHandleRow &row : DragHandleTable)
            if (row.edges == drag_state.edges) return qw_load_cursor(row.cursor_id);
    uint8_t *r = gui_object_find(index);
    if (r && (gui_rec_flags(r) & DRAG_F_MOVEABLE) && qw_get_key_state(VK_LBUTTON) < 0) return qw_load_cursor(IDC_SIZE);
    return 0;
}

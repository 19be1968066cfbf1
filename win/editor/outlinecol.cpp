// The outline column of the editor's gutter: a box on the first row of each outline node that
// spans more than one row (a minus, with a plus's stroke while the node is folded), a line from
// the box down to the node's last row while it is unfolded, the node under the pointer
// highlighted (a second outline and a bold line), a click folding or unfolding the node, its
// popup toggling the node or expanding everything below it; a node of one line shows its
// kind's icon from the picture "BM_LAYOUT" (classes, operators, properties and fields).
//
// Routines: outline_node_at_y (hover), outline_set_highlight, outline_invalidate_node,
// outline_column_click, outline_popup, outline_column_leave, outline_paint.
#include "editor/outlinecol.h"

#include "controls/pictures/dib.h"
#include "controls/pictures/resources.h"
#include "editor/bywindow.h"
#include "editor/gutter.h"
#include "editor/lines.h"
#include "editor/outline.h"
#include "editor/outlinenav.h"
#include "editor/smallops.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "session/winhelp.h"

// The box cell of the column: 13 pixels wide, the box 10 pixels square.
static const int OUTLINE_CELL = 13, OUTLINE_BOX = 10;

static Word *outline_record(QwHwnd hwnd) {
    int row = jwm_index_of_hwnd((int32_t)hwnd);
    return row < 0 ? nullptr : ws_ptr(jwm_record_word(row));
}

static int outline_line_height() { return text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16; }

bool outline_node_folded(const Word *rec, const Word *node) {
    return jedit_fold_starts(rec, outline_int(node, ON_FIRST)) != 0;
}

void outline_invalidate_node(QwHwnd hwnd, const Word *node) {
    const Word *rec = outline_record(hwnd);
    if (!rec || !node) return;
    QwRect r;
    jedit_text_rect(hwnd, COL_OUTLINE, &r);
    int h = outline_line_height();
    int first = jedit_visible_offset(rec, outline_int(node, ON_FIRST));
    int after = outline_node_folded(rec, node) ? first + 1 : jedit_visible_offset(rec, outline_int(node, ON_LAST)) + 1;
    r.top = first * h;
    r.bottom = after * h;
    qw_invalidate_rect(hwnd, &r, true);
}

static int outline_find_highlighted(Word *node, void *) { return (outline_int(node, ON_FLAGS) & OUTLINE_HIGHLIGHT) != 0; }

Word *outline_set_highlight(QwHwnd hwnd, Word *node) {
    if (node && (outline_int(node, ON_FLAGS) & OUTLINE_HIGHLIGHT)) return node;
    Word *old = jedit_outline_walk_hwnd((int32_t)hwnd, outline_find_highlighted, nullptr);
    if (old) {
        old[ON_FLAGS] = (Word)(uint32_t)(outline_int(old, ON_FLAGS) & ~OUTLINE_HIGHLIGHT);
        outline_invalidate_node(hwnd, old);
    }
    if (node) {
        node[ON_FLAGS] = (Word)(uint32_t)(outline_int(node, ON_FLAGS) | OUTLINE_HIGHLIGHT);
        outline_invalidate_node(hwnd, node);
    }
    return node;
}

// The node starting on a line that spans more than one line.
static int outline_starts_on(Word *node, void *context) {
    int line = *(int *)context;
    return outline_int(node, ON_FIRST) == line && outline_int(node, ON_LAST) > line;
}

static Word *outline_node_on_row(QwHwnd hwnd, int y) {
    const Word *rec = outline_record(hwnd);
    if (!rec || y < 0) return nullptr;
    int line = jedit_line_at_offset(rec, y / outline_line_height());
    if (line >= editrec_int(rec, ER_LINE_COUNT)) return nullptr;
    return jedit_outline_walk_hwnd((int32_t)hwnd, outline_starts_on, &line);
}

Word *outline_node_at_y(QwHwnd hwnd, int y) { return outline_set_highlight(hwnd, outline_node_on_row(hwnd, y)); }

void outline_column_hover(QwHwnd hwnd, int, int y, int) { outline_node_at_y(hwnd, y); }

void outline_column_click(EditWindowRef *ref, QwHwnd hwnd, int, int y, int) {
    Word *node = outline_node_on_row(hwnd, y);
    if (!node) return;
    OutlineSpan span = {outline_int(node, ON_FIRST), 0, outline_int(node, ON_LAST), 0, 0, 0};
    jedit_outline_toggle(ref, &span);
    outline_invalidate_node(hwnd, node);
}

void outline_popup(QwHwnd hwnd, int x, int y, int) {
    Word *node = outline_node_on_row(hwnd, y);
    // The node is found again after the menu: the workspace may move while it is tracked.
    int first = node ? outline_int(node, ON_FIRST) : -1;
    QwPoint at{x, y};
    qw_client_to_screen(hwnd, &at);
    int64_t command = popup_menu_choose(hwnd, u"OutlinePopup", at.x, at.y);
    if (command <= 0 || !qw_is_window(hwnd)) return;
    if (command != OUTLINE_CMD_TOGGLE && command != OUTLINE_CMD_EXPAND) {
        if (QwHwnd parent = qw_get_parent(hwnd)) qw_send(parent, WM_COMMAND, (uint64_t)command, 0);
        return;
    }
    if (first < 0 || jwm_index_of_hwnd((int32_t)hwnd) < 0) return;
    node = jedit_outline_walk_hwnd((int32_t)hwnd, outline_starts_on, &first);
    if (!node) return;
    if (command == OUTLINE_CMD_EXPAND) {
        jedit_refold_hwnd((int32_t)hwnd, node, 1, 0);
        qw_invalidate_rect(hwnd, nullptr, true);
        return;
    }
    jwm_with_ref(jedit_row_of_hwnd((int32_t)hwnd), [&](EditWindowRef *ref) {
        OutlineSpan span = {outline_int(node, ON_FIRST), 0, outline_int(node, ON_LAST), 0, 0, 0};
        jedit_outline_toggle(ref, &span);
        return 0;
    });
    outline_invalidate_node(hwnd, node);
}

void outline_column_leave(QwHwnd hwnd) { outline_set_highlight(hwnd, nullptr); }

// ---- Painting ----

struct OutlinePaint {
    QwHwnd hwnd;
    const Word *rec;
    QwHdc dc;
    int line_height, flags;
    QwGdiObj back;  // the box's filling
    QwGdiObj fore;  // the box's outline
    QwGlobal icons; // "BM_LAYOUT": cells of 13 by 13 side by side; 0 when there is none
    QwColor back_colour;
};

// The icon cell of a one-line node's kind: classes and operators 2, properties 1, fields 0;
// -1 for a kind without one.
static int outline_icon_cell(int kind) {
    return kind == 50 || kind == 254 ? 2 : kind == 56 ? 1 : kind == 60 ? 0 : -1;
}
const int OUTLINE_PAINT_LINES = 1, OUTLINE_PAINT_BOXES = 2;

static void outline_stroke(QwHdc dc, int x0, int y0, int x1, int y1) {
    qw_move_to_ex(dc, x0, y0, nullptr);
    qw_line_to(dc, x1, y1);
}

static int outline_paint_node(Word *node, void *context) {
    OutlinePaint *p = (OutlinePaint *)context;
    int first = outline_int(node, ON_FIRST), last = outline_int(node, ON_LAST);
    if (views_fold_depth(p->rec, first) > 0) return 0;
    if (last <= first) {
        // One line: its kind's icon, in the boxes' pass, centred in the row.
        int cell = outline_icon_cell(outline_int(node, ON_KIND));
        if (!(p->flags & OUTLINE_PAINT_BOXES) || cell < 0 || !p->icons) return 0;
        int y = jedit_visible_offset(p->rec, first) * p->line_height + (p->line_height - OUTLINE_CELL) / 2;
        QwRect dst = {1, y, 1 + OUTLINE_CELL, y + OUTLINE_CELL};
        QwRect src = {cell * OUTLINE_CELL, 0, (cell + 1) * OUTLINE_CELL, OUTLINE_CELL};
        qw_set_bk_color(p->dc, p->back_colour);
        dib_draw(p->dc, p->icons, dst, src, 0);
        return 0;
    }
    bool folded = outline_node_folded(p->rec, node);
    bool lit = (outline_int(node, ON_FLAGS) & OUTLINE_HIGHLIGHT) != 0;
    int h = p->line_height;
    int y = jedit_visible_offset(p->rec, first) * h;
    int x = OUTLINE_CELL / 2 + 1;
    QwRect box = {x - OUTLINE_BOX / 2, y + (h - OUTLINE_CELL) / 2 + 1, 0, 0};
    box.right = box.left + OUTLINE_BOX;
    box.bottom = box.top + OUTLINE_BOX;
    if (p->flags & OUTLINE_PAINT_BOXES) {
        qw_fill_rect(p->dc, &box, p->back);
        qw_frame_rect(p->dc, &box, p->fore);
        if (lit) {
            QwRect inner = {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
            qw_frame_rect(p->dc, &inner, p->fore);
        }
        int mid = box.top + OUTLINE_BOX / 2;
        outline_stroke(p->dc, box.left + 2, mid, box.right - 2, mid);
        if (folded) outline_stroke(p->dc, x, box.top + 2, x, box.bottom - 2);
    } else if (!folded) {
        int end = (jedit_visible_offset(p->rec, last) + 1) * h - 2;
        for (int dx = lit ? -1 : 0; dx <= (lit ? 1 : 0); dx++) outline_stroke(p->dc, x + dx, box.bottom, x + dx, end);
        outline_stroke(p->dc, x, end, x + OUTLINE_BOX / 2, end);
    }
    return 0;
}

void outline_paint(QwHwnd hwnd, QwHdc dc) {
    const Word *rec = outline_record(hwnd);
    if (!rec) return;
    QwColor fore, back;
    jedit_class_colours(hwnd, GUTTER_CLASS, &fore, &back);
    QwGlobal icons = res_load_image(RES_PROGRAM, u"BM_LAYOUT", 0, true);
    if (!icons) icons = res_load_image(RES_LIBRARY, u"BM_LAYOUT", 0, true);
    OutlinePaint p = {hwnd, rec, dc, outline_line_height(), OUTLINE_PAINT_LINES,
                      qw_create_solid_brush(back), qw_create_solid_brush(fore), icons, back};
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, fore);
    QwGdiObj old = qw_select_object(dc, pen);
    jedit_outline_walk_hwnd((int32_t)hwnd, outline_paint_node, &p);
    p.flags = OUTLINE_PAINT_BOXES;
    jedit_outline_walk_hwnd((int32_t)hwnd, outline_paint_node, &p);
    qw_select_object(dc, old);
    qw_delete_object(pen);
    qw_delete_object(p.back);
    qw_delete_object(p.fore);
    if (icons) qw_global_free(icons);
}

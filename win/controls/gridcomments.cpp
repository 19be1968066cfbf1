// Grid cell comments (see gridcomments.h).
#include "controls/gridcomments.h"
#include "gui/grid/window/hittest.h"

#include <algorithm>
#include <cmath>

#include "controls/commentwin.h"
#include "controls/textconv.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/events/evreaders.h"
#include "gui/events/dq.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "host/draw/gdi.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "session/pump.h"

GridCommentServices GridCommentTable = {
    .cell_rect = grid_comment_cell_rect,
    .hit_test = grid_comment_hit,
    .current_cell = grid_comment_current_cell,
    .visible_range = grid_comment_visible_range,
    .map_cell = grid_comment_map_cell,
};

enum CommentEvent { CE_ADD = 220, CE_DELETE = 221, CE_GET = 222, CE_SHOW = 223, CE_HIDE = 224, CE_CLICK = 225 };
const int32_t COMMENT_ALL = -2;
const int COMMENT_MARKER_SIZE = 5, COMMENT_MARKER_AREA = 7, COMMENT_HEAD_LENGTH = 10;
const double COMMENT_COS20 = 0.9396926207859, COMMENT_SIN20 = 0.3420201433257;
const QwColor COMMENT_RED = 0x0000FF;  // RGB 255, 0, 0 in qwin's order

// The process-wide state: the pending hover and the bulk flag.
static struct {
    Word grid;
    int32_t column, row;
    uint64_t timer;
} comment_hover;
static int comment_bulk;

// ---- Records ----

int grid_held_values_shape(Word grid, int32_t *rows, int32_t *columns) {
    *rows = *columns = 0;
    Word v = gui_object_find(grid) ? gui_held_value(grid, GS_VALUES) : 0;
    if (!ws_is_block(v) || ws_rank(ws_ptr(v)) != 2) return 1;
    *rows = (int32_t)ws_ptr(v)[3];
    *columns = (int32_t)ws_ptr(v)[4];
    return 1;
}

// The cell that heads the Grid's list (null when the object is no Grid).
static Word *comment_head(Word grid) {
    if (!gui_object_find(grid) || gui_object_class(grid) != GC_GRID) return nullptr;
    return gui_class_word(grid, COMMENT_HEAD_WORD);
}
Word *comment_first_of(Word grid) {
    Word *head = comment_head(grid);
    return head && ws_is_block(*head) ? ws_ptr(*head) : nullptr;
}
Word *comment_next_of(const Word *c) { return ws_is_block(c[CW_NEXT]) ? ws_ptr(c[CW_NEXT]) : nullptr; }
static int32_t cw_int(const Word *c, int word) { return (int32_t)c[word]; }
static uint32_t cw_flags(const Word *c) { return (uint32_t)c[CW_FLAGS]; }
static QwHwnd cw_window(const Word *c) { return (QwHwnd)c[CW_WINDOW]; }

Word *comment_find(Word grid, int32_t column, int32_t row) {
    for (Word *c = comment_first_of(grid); c; c = comment_next_of(c))
        if (cw_int(c, CW_COLUMN) == column && cw_int(c, CW_ROW) == row) return c;
    return nullptr;
}

// The slot that holds the reference to the comment (the head or the previous comment's link).
static Word *comment_link_to(Word grid, const Word *comment) {
    Word *link = comment_head(grid);
    while (link && ws_is_block(*link)) {
        if (ws_ptr(*link) == comment) return link;
        link = &ws_ptr(*link)[CW_NEXT];
    }
    return nullptr;
}

// Takes the comment out of the list; answers the list's reference (the caller owns it).
static Word comment_unlink(Word grid, Word *comment) {
    Word *link = comment_link_to(grid, comment);
    if (!link) return 0;
    Word held = *link;
    *link = comment[CW_NEXT];
    comment[CW_NEXT] = 0;
    return held;
}

// Puts an owned reference at the front of the list.
static void comment_link_front(Word grid, Word owned) {
    Word *head = comment_head(grid);
    if (!head) {
        slot_release(&owned);
        return;
    }
    ws_ptr(owned)[CW_NEXT] = *head;
    *head = owned;
}

static Word *comment_new(int32_t column, int32_t row) {
    Word *p = ws_alloc_words(COMMENT_WORDS);
    p[1] = 1;
    p[2] = COMMENT_TYPE;
    p[CW_NEXT] = 0;
    p[CW_SLOTS] = 2;
    p[CW_TEXT] = p[CW_DISPLAY] = 0;
    p[CW_COLUMN] = column;
    p[CW_ROW] = row;
    p[CW_HOFFSET] = 20;
    p[CW_VOFFSET] = row == 0 ? 2 : -20;
    p[CW_WIDTH] = COMMENT_DEFAULT_WIDTH;
    p[CW_HEIGHT] = COMMENT_DEFAULT_HEIGHT;
    p[CW_BACKGROUND] = COMMENT_BACKGROUND;
    p[CW_WINDOW] = 0;
    p[CW_FLAGS] = CF_SHADOW;
    p[CW_SAVED_WIDTH] = COMMENT_DEFAULT_WIDTH;
    p[CW_SAVED_HEIGHT] = COMMENT_DEFAULT_HEIGHT;
    return p;
}

static bool comment_is_empty(Word v) { return !ws_is_block(v) || ws_array_count(ws_ptr(v)) == 0; }

// The display text of a source text: a new NUL-ended 16-bit vector, or 0 when it cannot be made.
// text is held by the caller.
static Word comment_build_display_text(Word text) {
    if (!ws_is_block(text)) return 0;
    Word made = 0;
    uint32_t failed = err_guarded([&] {
        slot_release(&GuiTextReg());
        GuiTextReg() = ws_counted(text);
        gui_text_to_wide_vector();
        slot_release(&GuiTextReg());
        made = GuiValueReg();
        GuiValueReg() = 0;
    });
    if (failed) {
        slot_release(&GuiTextReg());
        slot_release(&made);
        return 0;
    }
    return made;
}

// The comment's display text made anew from source (0: the comment's own text); answers the
// comment, found again after the allocation (null when it is gone).
static Word *comment_rebuild_display(Word grid, int32_t column, int32_t row, Word source) {
    Word *c = comment_find(grid, column, row);
    if (!c) return nullptr;
    slot_release(&c[CW_DISPLAY]);
    LocalRoot hold;
    roots_link(&hold, ws_counted(source ? source : c[CW_TEXT]));
    Word display = comment_build_display_text(hold.value);
    roots_unlink(&hold);
    slot_release(&hold.value);
    if ((c = comment_find(grid, column, row))) c[CW_DISPLAY] = display;
    else slot_release(&display);
    return c;
}

// ---- Geometry ----

static QwHwnd comment_grid_window(Word grid) { return gui_object_find(grid) ? (QwHwnd)gui_object_hwnd(grid) : 0; }

static bool comment_client(Word grid, QwRect *k) {
    *k = QwRect{0, 0, 0, 0};
    if (GridCommentTable.client_rect && GridCommentTable.client_rect(grid, k)) return true;
    QwHwnd w = comment_grid_window(grid);
    return w && qw_get_client_rect(w, k);
}

// The displayed cell of a comment's row and column, and its rectangle.
bool comment_cell_rect(Word grid, int32_t column, int32_t row, QwRect *out) {
    if (!GridCommentTable.cell_rect) return false;
    if (GridCommentTable.map_cell) GridCommentTable.map_cell(grid, &column, &row);
    return GridCommentTable.cell_rect(grid, column, row, out) != 0;
}

int comment_place(Word grid, const Word *c, QwRect *out) {
    QwRect cell, k;
    if (!comment_cell_rect(grid, cw_int(c, CW_COLUMN), cw_int(c, CW_ROW), &cell)) return -1;
    comment_client(grid, &k);
    int32_t h = cw_int(c, CW_HOFFSET), v = cw_int(c, CW_VOFFSET), width = cw_int(c, CW_WIDTH),
            height = cw_int(c, CW_HEIGHT);
    int result = 0;
    int32_t left = cell.right + h;
    int32_t overflow = h + width + cell.right - k.right;
    if (overflow > 0) {
        int32_t candidate = cell.left - h - width;
        if (candidate >= 0 || -candidate < overflow) {
            left = candidate;
            result = 2;
        }
    }
    int32_t top;
    // Compared unsigned: a bottom above the client's top counts as overflowing.
    if ((uint32_t)(cell.bottom + v + height) > (uint32_t)k.bottom) {
        top = std::max(k.bottom - height, 0);
    } else {
        top = cell.top + v;
        if (top < k.top) top = cell.top + 2;
    }
    *out = QwRect{left, top, left + width, top + height};
    return result;
}

bool comment_arrow_points(Word grid, const Word *c, QwPoint *from, QwPoint *to) {
    QwRect cell, win;
    if (!comment_cell_rect(grid, cw_int(c, CW_COLUMN), cw_int(c, CW_ROW), &cell)) return false;
    int side = comment_place(grid, c, &win);
    *from = QwPoint{side == 2 ? win.right : win.left, win.top};
    *to = QwPoint{cell.right, cell.top};
    return true;
}

// The head's two back points, 10 pixels back along the line turned by ±20°.
bool comment_head_points_of(QwPoint from, QwPoint to, QwPoint out[2]) {
    double dx = from.x - to.x, dy = from.y - to.y, length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return false;
    dx = dx / length * COMMENT_HEAD_LENGTH;
    dy = dy / length * COMMENT_HEAD_LENGTH;
    for (int i = 0; i < 2; i++) {
        double s = i ? -COMMENT_SIN20 : COMMENT_SIN20;
        out[i] = QwPoint{to.x + (int32_t)std::lround(dx * COMMENT_COS20 - dy * s),
                         to.y + (int32_t)std::lround(dx * s + dy * COMMENT_COS20)};
    }
    return true;
}

bool comment_arrow_rect(Word grid, const Word *c, QwRect *out) {
    QwPoint from, to, head[2];
    if (!comment_arrow_points(grid, c, &from, &to)) return false;
    QwPoint pts[4] = {from, to, to, to};
    if (comment_head_points_of(from, to, head)) pts[2] = head[0], pts[3] = head[1];
    QwRect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const QwPoint &p : pts) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    r.right++;
    r.bottom++;
    *out = r;
    return true;
}

static bool comment_multi(Word grid) { return GridCommentTable.multi_selection && GridCommentTable.multi_selection(grid); }

// Invalidates a rectangle of Grid client coordinates on the Grid (and updates it when asked).
static void comment_invalidate_on_grid(Word grid, const QwRect &r, bool erase, bool update) {
    QwHwnd w = comment_grid_window(grid);
    if (!w) return;
    invalidate_window(w, &r, erase);
    if (update) qw_update_window(w);
}

static void comment_draw_arrow(const Word *grid_comment, Word grid, QwHdc dc, int32_t dx, int32_t dy) {
    QwPoint from, to, head[2];
    if (!comment_arrow_points(grid, grid_comment, &from, &to)) return;
    QwGdiObj pen = qw_select_object(dc, qw_get_stock_object(BLACK_PEN));
    QwGdiObj brush = qw_select_object(dc, qw_get_stock_object(BLACK_BRUSH));
    qw_move_to_ex(dc, from.x - dx, from.y - dy, nullptr);
    qw_line_to(dc, to.x - dx, to.y - dy);
    if (comment_head_points_of(from, to, head)) {
        QwPoint tri[3] = {{to.x - dx, to.y - dy}, {head[0].x - dx, head[0].y - dy}, {head[1].x - dx, head[1].y - dy}};
        qw_polygon(dc, tri, 3);
    }
    qw_select_object(dc, brush);
    qw_select_object(dc, pen);
}

void comment_draw_arrows(Word grid, QwHwnd stop, QwHdc dc, int32_t dx, int32_t dy) {
    bool own = !dc;
    QwHwnd gw = comment_grid_window(grid);
    if (own) {
        if (!gw) return;
        dc = qw_get_dc_ex(gw, 0, DCX_CACHE);
        dx = dy = 0;
    }
    for (Word *c = comment_first_of(grid); c; c = comment_next_of(c)) {
        if (!cw_window(c)) continue;
        comment_draw_arrow(c, grid, dc, dx, dy);
        if (cw_window(c) == stop) break;
    }
    if (own) qw_release_dc(gw, dc);
}

void comment_draw_marker_at(QwHdc dc, int32_t r, int32_t t, const QwRect *clip) {
    int saved = qw_save_dc(dc);
    if (clip) qw_intersect_clip_rect(dc, clip->left, clip->top, clip->right, clip->bottom);
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, COMMENT_RED), brush = qw_create_solid_brush(COMMENT_RED);
    QwGdiObj old_pen = qw_select_object(dc, pen), old_brush = qw_select_object(dc, brush);
    QwPoint tri[3] = {{r - COMMENT_MARKER_SIZE, t}, {r, t}, {r, t + COMMENT_MARKER_SIZE}};
    qw_polygon(dc, tri, 3);
    qw_select_object(dc, old_brush);
    qw_select_object(dc, old_pen);
    qw_delete_object(brush);
    qw_delete_object(pen);
    qw_restore_dc(dc, saved);
}

// The marker of a cell drawn in Grid painting: its corner 2 left and 1 down of the cell's
// top-right (1 left for a title), clipped to the cell less its bottom row and left column and
// to the client area.
static void comment_mark_cell(Word grid, QwHdc dc, int32_t column, int32_t row) {
    QwRect cell, k;
    if (!comment_cell_rect(grid, column, row, &cell)) return;
    comment_client(grid, &k);
    bool title = column < 0 || row < 0;
    QwRect clip{std::max(cell.left + 1, k.left), std::max(cell.top, k.top), std::min(cell.right, k.right),
                std::min(cell.bottom - 1, k.bottom)};
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    comment_draw_marker_at(dc, cell.right - (title ? 1 : 2), cell.top + (title ? 0 : 1), &clip);
}

static bool comment_in_range(int32_t column, int32_t row, const int32_t range[4]) {
    bool c = column < 0 || (column >= range[0] && column <= range[2]);
    bool r = row < 0 || (row >= range[1] && row <= range[3]);
    return c && r;
}

void comment_paint_cell_marks(Word grid, QwHdc dc, const int32_t range[4]) {
    for (Word *c = comment_first_of(grid); c; c = comment_next_of(c)) {
        int32_t column = cw_int(c, CW_COLUMN), row = cw_int(c, CW_ROW);
        if (GridCommentTable.map_cell) GridCommentTable.map_cell(grid, &column, &row);
        if (comment_in_range(column, row, range)) comment_mark_cell(grid, dc, cw_int(c, CW_COLUMN), cw_int(c, CW_ROW));
    }
}

static bool comment_visible(Word grid, int32_t column, int32_t row) {
    int32_t range[4];
    if (!GridCommentTable.visible_range ||
        !GridCommentTable.visible_range(grid, &range[0], &range[1], &range[2], &range[3]))
        return false;
    if (GridCommentTable.map_cell) GridCommentTable.map_cell(grid, &column, &row);
    return comment_in_range(column, row, range);
}

int comment_invalidate_marker(Word grid, int32_t column, int32_t row, int erase) {
    QwRect cell;
    if (!comment_visible(grid, column, row) || !comment_cell_rect(grid, column, row, &cell)) return 0;
    QwRect r{cell.right - COMMENT_MARKER_AREA, cell.top, cell.right, cell.top + COMMENT_MARKER_AREA};
    comment_invalidate_on_grid(grid, r, erase || comment_multi(grid), false);
    return 1;
}

// The marker of a cell and of its input object's window.
static void comment_invalidate_marks(Word grid, int32_t column, int32_t row) {
    comment_invalidate_marker(grid, column, row, 1);
    if (!GridCommentTable.cell_input) return;
    if (Word input = GridCommentTable.cell_input(grid, column, row))
        if (QwHwnd w = (QwHwnd)gui_object_hwnd(input)) {
            QwRect k;
            qw_get_client_rect(w, &k);
            QwRect r{k.right - COMMENT_MARKER_AREA, 0, k.right, COMMENT_MARKER_AREA};
            invalidate_window(w, &r, true);
        }
}

void comment_draw_marker(Word object, QwHdc dc) {
    Word grid = gui_parent_index(object);
    int32_t column, row;
    if (gui_object_class(grid) != GC_GRID || !GridCommentTable.current_cell || !GridCommentTable.cell_input ||
        !GridCommentTable.current_cell(grid, &column, &row) || GridCommentTable.cell_input(grid, column, row) != object ||
        !comment_find(grid, column, row))
        return;
    QwHwnd w = (QwHwnd)gui_object_hwnd(object);
    if (!w) return;
    QwHdc use = dc ? dc : qw_get_dc_ex(w, 0, DCX_WINDOW | DCX_CLIPSIBLINGS);
    QwRect k;
    qw_get_window_rect(w, &k);
    comment_draw_marker_at(use, (k.right - k.left) - 1, 0, nullptr);
    if (!dc) qw_release_dc(w, use);
}

// ---- Walks ----

Word comment_walk(Word grid, CommentWalkFn fn, void *arg) {
    Word *first = comment_first_of(grid);
    if (!first) return 0;
    LocalRoot current, next;
    roots_link(&current, ws_counted(ws_word(first)));
    roots_link(&next, 0);
    Word result = 0;
    uint32_t failed = err_guarded([&] {
        while (current.value) {
            Word *c = ws_ptr(current.value);
            next.value = ws_counted(c[CW_NEXT]);
            result = fn(grid, c, arg);
            slot_release(&current.value);
            current.value = next.value;
            next.value = 0;
            if (result) break;
        }
    });
    slot_release(&current.value);
    slot_release(&next.value);
    roots_unlink(&next);
    roots_unlink(&current);
    return failed ? 0 : result;
}

Word *comment_of_window(Word grid, QwHwnd window) {
    if (!window) return nullptr;
    if (!grid) grid = gui_window_object(qw_get_parent(window));
    if (!grid || gui_object_class(grid) != GC_GRID) return nullptr;
    for (Word *c = comment_first_of(grid); c; c = comment_next_of(c)) {
        QwHwnd w = cw_window(c);
        if (!w) continue;
        if (w == window || (QwHwnd)wprop_get(w, COMMENT_KEY_SHADOW_RIGHT) == window ||
            (QwHwnd)wprop_get(w, COMMENT_KEY_SHADOW_BOTTOM) == window)
            return c;
    }
    return nullptr;
}

// ---- Operations ----

// Puts the display text into the window and sizes it.
void comment_refresh_window(Word grid, int32_t column, int32_t row) {
    Word *c = comment_find(grid, column, row);
    if (!c || !cw_window(c)) return;
    QwHwnd w = cw_window(c);
    const char16_t *text = ws_is_block(c[CW_DISPLAY]) ? (const char16_t *)ws_array_data(ws_ptr(c[CW_DISPLAY])) : u"";
    // Rich text ("{" first) loses the window's font; its text goes in as it is and is painted
    // as its plain characters until the rich-edit renderer exists.
    bool rich = text[0] == u'{';
    c[CW_FLAGS] = rich ? cw_flags(c) | CF_RICH : cw_flags(c) & ~CF_RICH;
    qw_send(w, WM_SETFONT, rich ? 0 : qw_get_stock_object(DEFAULT_GUI_FONT), 0);
    qw_send(w, WM_SETTEXT, 0, (int64_t)text);
    c = comment_find(grid, column, row);
    if (!c) return;
    QwRect r;
    qw_get_window_rect(w, &r);
    int32_t width = cw_int(c, CW_WIDTH), height = cw_int(c, CW_HEIGHT);
    if (r.right - r.left != width || r.bottom - r.top != height) {
        QwPoint p{r.left, r.top};
        qw_screen_to_client(qw_get_parent(w), &p);
        qw_move_window(w, p.x, p.y, width, height, true);
    }
}

int comment_add(Word grid, int32_t column, int32_t row, int32_t width, int32_t height, Word text) {
    if (!comment_head(grid)) return 0;
    LocalRoot given, made;
    roots_link(&given, comment_is_empty(text) ? ws_word(pk_vector_from_str8("")) : ws_counted(text));
    roots_link(&made, 0);
    if (!comment_find(grid, column, row)) {
        made.value = ws_word(comment_new(column, row));
        Word owned = made.value;
        made.value = 0;
        comment_link_front(grid, owned);
    }
    Word *c = comment_find(grid, column, row);
    slot_release(&c[CW_TEXT]);
    c[CW_TEXT] = given.value;
    given.value = 0;
    c[CW_WIDTH] = c[CW_SAVED_WIDTH] = width < 0 ? COMMENT_DEFAULT_WIDTH : width;
    c[CW_HEIGHT] = c[CW_SAVED_HEIGHT] = height < 0 ? COMMENT_DEFAULT_HEIGHT : height;
    c[CW_FLAGS] = cw_flags(c) & ~CF_TEMPORARY;
    roots_unlink(&made);
    roots_unlink(&given);
    if (cw_window(c) && comment_rebuild_display(grid, column, row, 0)) comment_refresh_window(grid, column, row);
    return 1;
}

// Destroys the comment's window when it has one; answers the comment found again (null when
// the window's going took it), or null when there is none (*found 0).
static Word *comment_close_window(Word grid, int32_t column, int32_t row, bool *found) {
    Word *c = comment_find(grid, column, row);
    *found = c != nullptr;
    if (!c) return nullptr;
    if (QwHwnd w = cw_window(c)) qw_destroy_window(w);
    return comment_find(grid, column, row);
}

int comment_delete(Word grid, int32_t column, int32_t row) {
    bool found;
    Word *c = comment_close_window(grid, column, row, &found);
    if (!c) return found;
    Word held = comment_unlink(grid, c);
    slot_release(&held);
    return 1;
}

static void comment_bulk_end(Word grid) {
    if (--comment_bulk == 0)
        if (QwHwnd w = comment_grid_window(grid)) qw_update_window(w);
}

void comment_delete_all(Word grid) {
    comment_bulk++;
    while (Word *c = comment_first_of(grid)) {
        int32_t column = cw_int(c, CW_COLUMN), row = cw_int(c, CW_ROW);
        comment_delete(grid, column, row);
        comment_invalidate_marks(grid, column, row);
    }
    comment_bulk_end(grid);
}

bool comment_bulk_running() { return comment_bulk > 0; }

Word comment_get(Word grid, int32_t column, int32_t row) {
    Word *c = comment_find(grid, column, row);
    if (!c) return 0;
    bool temporary = cw_flags(c) & CF_TEMPORARY;
    int io = quad_io();
    int32_t numbers[4] = {row < 0 ? row : row + io, column < 0 ? column : column + io,
                          cw_int(c, temporary ? CW_SAVED_HEIGHT : CW_HEIGHT), cw_int(c, temporary ? CW_SAVED_WIDTH : CW_WIDTH)};
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 5)));
    for (int i = 0; i < 5; i++) ws_array_data(ws_ptr(out.value))[i] = 0;
    const int at[4] = {0, 1, 3, 4};
    for (int i = 0; i < 4; i++) {
        Word n = ws_word(pk_int_scalar(numbers[i]));
        ws_array_data(ws_ptr(out.value))[at[i]] = n;
    }
    c = comment_find(grid, column, row);
    ws_array_data(ws_ptr(out.value))[2] = ws_counted(c[CW_TEXT]);
    roots_unlink(&out);
    return out.value;
}

int comment_show(Word grid, int32_t column, int32_t row, int transient, int32_t width, int32_t height, Word text) {
    Word *c = comment_find(grid, column, row);
    if (!c) return 0;
    uint32_t f = cw_flags(c);
    f = transient ? f | CF_TRANSIENT : f & ~CF_TRANSIENT;
    if (!(f & CF_TEMPORARY)) {
        c[CW_SAVED_WIDTH] = c[CW_WIDTH];
        c[CW_SAVED_HEIGHT] = c[CW_HEIGHT];
    }
    c[CW_FLAGS] = f;
    if (!comment_is_empty(text)) {
        c[CW_FLAGS] = cw_flags(c) | CF_TEMPORARY;
        if (!(c = comment_rebuild_display(grid, column, row, text))) return 0;
    }
    if (width >= 0 || height >= 0) {
        c[CW_FLAGS] = cw_flags(c) | CF_TEMPORARY;
        if (width >= 0) c[CW_WIDTH] = width;
        if (height >= 0) c[CW_HEIGHT] = height;
    }
    if (!ws_is_block(c[CW_DISPLAY]) && !(c = comment_rebuild_display(grid, column, row, 0))) return 0;
    if (cw_window(c)) {
        comment_refresh_window(grid, column, row);
        return 1;
    }
    QwRect place;
    QwHwnd gw = comment_grid_window(grid);
    if (!gw || comment_place(grid, c, &place) < 0) return 1;
    comment_window_create_for(gw, grid, column, row, place);
    c = comment_find(grid, column, row);
    QwRect arrow;
    if (c && cw_window(c) && comment_arrow_rect(grid, c, &arrow)) comment_invalidate_on_grid(grid, arrow, comment_multi(grid), true);
    return 1;
}

int comment_hide(Word grid, int32_t column, int32_t row) {
    bool found;
    Word *c = comment_close_window(grid, column, row, &found);
    if (!c) return found;
    c[CW_WINDOW] = 0;
    slot_release(&c[CW_DISPLAY]);
    if (cw_flags(c) & CF_TEMPORARY) {
        c[CW_FLAGS] = cw_flags(c) & ~CF_TEMPORARY;
        c[CW_WIDTH] = c[CW_SAVED_WIDTH];
        c[CW_HEIGHT] = c[CW_SAVED_HEIGHT];
    }
    return 1;
}

void comment_hide_all(Word grid) {
    comment_bulk++;
    comment_walk(grid, [](Word g, Word *c, void *) -> Word {
        comment_hide(g, cw_int(c, CW_COLUMN), cw_int(c, CW_ROW));
        return 0;
    }, nullptr);
    comment_bulk_end(grid);
}

// Whether an event of the cell is queued for the Grid or is the one being processed.
static bool comment_event_of(const Word *r, Word grid, int event, int32_t column, int32_t row) {
    return r && (r[GER_FLAGS] & EVF_LIVE) && r[GER_EVENT] == event && r[GER_INDEX] == grid &&
           r[GER_PARAMS] == row && r[GER_PARAMS + 1] == column;
}
static bool comment_event_pending(Word grid, int event, int32_t column, int32_t row) {
    if (comment_event_of(qdq_current_event(), grid, event, column, row)) return true;
    Word *queue = gui_running_queue();
    for (Word r = queue ? *queue : 0; ws_is_block(r); r = ws_ptr(r)[GER_NEXT])
        if (comment_event_of(ws_ptr(r), grid, event, column, row)) return true;
    return false;
}

void comment_request_hide(Word grid, int32_t column, int32_t row) {
    if (comment_event_pending(grid, CE_HIDE, column, row)) return;
    if (!qdq_signal_event(CE_HIDE, grid, 0, row, column)) comment_hide(grid, column, row);
}

// In every shown comment window but except, and in every visible child of the Grid, the part
// of a rectangle (Grid client coordinates) that lies there is painted again.
void comment_invalidate_crossing(Word grid, const QwRect &r, QwHwnd except) {
    QwHwnd gw = comment_grid_window(grid);
    if (!gw) return;
    for (QwHwnd child = qw_get_window(gw, GW_CHILD); child; child = qw_get_window(child, GW_HWNDNEXT)) {
        if (child == except || !qw_is_window_visible(child)) continue;
        QwRect wr;
        qw_get_window_rect(child, &wr);
        QwPoint p{wr.left, wr.top};
        qw_screen_to_client(gw, &p);
        QwRect local{r.left - p.x, r.top - p.y, r.right - p.x, r.bottom - p.y};
        invalidate_window(child, &local, false);
        if (is_comment_window(child)) qw_update_window(child);
    }
}

void comment_invalidate_arrow_everywhere(Word grid, const QwRect &r, QwHwnd except) {
    comment_invalidate_crossing(grid, r, except);
    comment_invalidate_on_grid(grid, r, true, false);
}

int comment_raise(Word grid, int32_t column, int32_t row, int repaint) {
    Word *c = comment_find(grid, column, row);
    if (!c) return 0;
    bool moved = comment_first_of(grid) != c;
    if (moved) comment_link_front(grid, comment_unlink(grid, c));
    c = comment_find(grid, column, row);
    QwHwnd w = cw_window(c);
    if (!w) return moved;
    // The shadows first, so that the window itself ends on top.
    for (QwHwnd each : {(QwHwnd)wprop_get(w, COMMENT_KEY_SHADOW_RIGHT), (QwHwnd)wprop_get(w, COMMENT_KEY_SHADOW_BOTTOM), w})
        if (each) qw_set_window_pos(each, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (repaint) {
        // Every arrow that crosses this window, then its own arrow on the Grid.
        for (Word *o = comment_first_of(grid); o; o = comment_next_of(o)) {
            QwRect a;
            if (cw_window(o) && comment_arrow_rect(grid, o, &a)) {
                QwRect wr;
                qw_get_window_rect(w, &wr);
                QwPoint p{wr.left, wr.top};
                qw_screen_to_client(comment_grid_window(grid), &p);
                QwRect local{a.left - p.x, a.top - p.y, a.right - p.x, a.bottom - p.y};
                invalidate_window(w, &local, false);
            }
        }
        c = comment_find(grid, column, row);
        QwRect own;
        if (c && comment_arrow_rect(grid, c, &own)) comment_invalidate_on_grid(grid, own, false, true);
        qw_update_window(w);
    }
    return moved;
}

// ---- Hover ----

static void comment_hover_timer_proc(QwHwnd, uint32_t, uint64_t, uint64_t) { comment_hover_timer(); }

static void comment_hover_stop() {
    if (comment_hover.timer) qw_kill_timer(0, comment_hover.timer);
    comment_hover = {};
}

void comment_hover_track(Word grid, int32_t x, int32_t y) {
    QwRect k;
    comment_client(grid, &k);
    if (x < k.left || y < k.top || x >= k.right || y >= k.bottom || !GridCommentTable.hit_test) return;
    int32_t column, row;
    if (!GridCommentTable.hit_test(grid, x, y, &column, &row)) return;
    Word *c = comment_find(grid, column, row);
    if (!c || cw_window(c)) return;
    if (comment_hover.grid == grid && comment_hover.column == column && comment_hover.row == row && comment_hover.timer)
        return;  // already waiting for this cell
    comment_hover_stop();
    comment_hover.grid = grid;
    comment_hover.column = column;
    comment_hover.row = row;
    comment_hover.timer = qw_set_timer(0, COMMENT_HOVER_TIMER, COMMENT_HOVER_MS, comment_hover_timer_proc);
}

int comment_hover_pending(Word *grid, int32_t *column, int32_t *row) {
    if (!comment_hover.timer) return 0;
    *grid = comment_hover.grid;
    *column = comment_hover.column;
    *row = comment_hover.row;
    return 1;
}

static void comment_hover_show(Word grid, int32_t column, int32_t row) {
    Word *c = comment_find(grid, column, row);
    QwRect place, k;
    if (!c || comment_place(grid, c, &place) < 0) return;
    comment_client(grid, &k);
    if (place.right <= k.left || place.left >= k.right || place.bottom <= k.top || place.top >= k.bottom) return;
    if (comment_event_pending(grid, CE_SHOW, column, row)) return;
    int32_t width = cw_int(c, CW_WIDTH), height = cw_int(c, CW_HEIGHT);
    if (!qdq_signal_event(CE_SHOW, grid, 1, row, column, height, width, c[CW_TEXT]))
        comment_show(grid, column, row, 1, width, height, 0);
}

void comment_hover_timer() {
    Word grid = comment_hover.grid;
    int32_t column = comment_hover.column, row = comment_hover.row;
    comment_hover_stop();
    if (!grid || !gui_object_find(grid) || gui_object_class(grid) != GC_GRID) return;
    QwHwnd gw = comment_grid_window(grid);
    QwRect cell;
    QwPoint mouse;
    if (!gw || !comment_cell_rect(grid, column, row, &cell) || !qw_get_cursor_pos(&mouse)) return;
    qw_screen_to_client(gw, &mouse);
    if (mouse.x < cell.left || mouse.x >= cell.right || mouse.y < cell.top || mouse.y >= cell.bottom) return;
    comment_hover_show(grid, column, row);
}

void comment_hover_cancel(Word grid) {
    if (comment_hover.grid == grid) comment_hover_stop();
}

void comment_release_capture(Word grid, int32_t column, int32_t row) {
    Word *c = comment_find(grid, column, row);
    if (!c) return;
    c[CW_FLAGS] = cw_flags(c) & ~CF_TRANSIENT;
    QwHwnd w = cw_window(c);
    if (!w) return;
    wprop_remove(w, COMMENT_KEY_HOVER);
    if (qw_get_capture() == w) qw_release_capture();
}

// ---- Upkeep ----

// Every comment marked to be shown again loses the mark and is shown, as transient as it was.
static void comment_show_marked(Word grid) {
    comment_walk(grid, [](Word g, Word *c, void *) -> Word {
        if (!(cw_flags(c) & CF_RESHOW)) return 0;
        c[CW_FLAGS] = cw_flags(c) & ~CF_RESHOW;
        c[CW_WINDOW] = 0;
        comment_show(g, cw_int(c, CW_COLUMN), cw_int(c, CW_ROW), (cw_flags(c) & CF_TRANSIENT) != 0, -1, -1, 0);
        return 0;
    }, nullptr);
}

void comment_reshow_marked(Word grid) {
    comment_walk(grid, [](Word, Word *c, void *) -> Word {
        if (cw_window(c)) c[CW_FLAGS] = cw_flags(c) | CF_RESHOW;
        return 0;
    }, nullptr);
    comment_show_marked(grid);
}

void comment_restore_list(Word grid, Word list) {
    Word *head = comment_head(grid);
    if (!head || !ws_is_block(list)) {
        slot_release(&list);
        return;
    }
    Word *first = comment_first_of(grid);
    int32_t column = first ? cw_int(first, CW_COLUMN) : 0, row = first ? cw_int(first, CW_ROW) : 0;
    Word *last = ws_ptr(list);
    while (comment_next_of(last)) last = comment_next_of(last);
    last[CW_NEXT] = *head;
    *head = list;
    if (first) comment_raise(grid, column, row, 0);
    comment_show_marked(grid);
}

struct CommentLineArg {
    int axis;
    int32_t position;
    int inserting;
};
static int32_t comment_line_of(const Word *c, int axis) { return cw_int(c, axis == COMMENT_ROWS ? CW_ROW : CW_COLUMN); }

void comment_drop_beyond(Word grid, int axis, int32_t count) {
    CommentLineArg a{axis, count, 0};
    comment_walk(grid, [](Word g, Word *c, void *arg) -> Word {
        auto *l = static_cast<CommentLineArg *>(arg);
        if (comment_line_of(c, l->axis) >= l->position) comment_delete(g, cw_int(c, CW_COLUMN), cw_int(c, CW_ROW));
        return 0;
    }, &a);
}

struct CommentRemoved {
    CommentLineArg line;
    LocalRoot *chain;
};

Word comment_delete_line(Word grid, int axis, int32_t position) {
    LocalRoot chain;
    roots_link(&chain, 0);
    CommentRemoved a{{axis, position, 0}, &chain};
    comment_walk(grid, [](Word g, Word *c, void *arg) -> Word {
        auto *r = static_cast<CommentRemoved *>(arg);
        if (comment_line_of(c, r->line.axis) != r->line.position) return 0;
        int32_t column = cw_int(c, CW_COLUMN), row = cw_int(c, CW_ROW);
        if (QwHwnd w = cw_window(c)) {
            c[CW_FLAGS] = cw_flags(c) | CF_RESHOW;
            qw_destroy_window(w);
            if (!(c = comment_find(g, column, row))) return 0;
            c[CW_WINDOW] = 0;
        }
        slot_release(&c[CW_DISPLAY]);
        Word held = comment_unlink(g, c);
        // Kept in the order they were found.
        Word *slot = &r->chain->value;
        while (ws_is_block(*slot)) slot = &ws_ptr(*slot)[CW_NEXT];
        *slot = held;
        return 0;
    }, &a);
    roots_unlink(&chain);
    return chain.value;
}

void comment_shift(Word grid, int inserting, int axis, int32_t position) {
    CommentLineArg a{axis, position, inserting};
    comment_walk(grid, [](Word g, Word *c, void *arg) -> Word {
        auto *l = static_cast<CommentLineArg *>(arg);
        if (comment_line_of(c, l->axis) <= l->position) return 0;
        // Nothing here allocates, so c stays where it is; it is not looked up again by its cell,
        // which a comment already moved may share for the moment.
        QwRect arrow;
        if (cw_window(c) && comment_arrow_rect(g, c, &arrow)) comment_invalidate_arrow_everywhere(g, arrow, 0);
        int word = l->axis == COMMENT_ROWS ? CW_ROW : CW_COLUMN;
        c[word] += l->inserting ? 1 : -1;
        QwRect place;
        if (QwHwnd w = cw_window(c); w && comment_place(g, c, &place) >= 0)
            qw_set_window_pos(w, 0, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return 0;
    }, &a);
}

void comment_copy_line(Word grid, int32_t source, int32_t target, int axis) {
    CommentLineArg a{axis, source, target};
    comment_walk(grid, [](Word g, Word *c, void *arg) -> Word {
        auto *l = static_cast<CommentLineArg *>(arg);
        if (comment_line_of(c, l->axis) != l->position) return 0;
        int32_t column = cw_int(c, CW_COLUMN), row = cw_int(c, CW_ROW);
        int32_t to_column = l->axis == COMMENT_COLUMNS ? l->inserting : column, to_row = l->axis == COMMENT_ROWS ? l->inserting : row;
        Word text = c[CW_TEXT];
        comment_add(g, to_column, to_row, cw_int(c, CW_WIDTH), cw_int(c, CW_HEIGHT), text);
        Word *from = comment_find(g, column, row), *to = comment_find(g, to_column, to_row);
        if (from && to) to[CW_FLAGS] = cw_flags(from);
        return 0;
    }, &a);
}

void comment_rederive(Word grid, int32_t column, int32_t row, int32_t x, int32_t y) {
    Word *c = comment_find(grid, column, row);
    QwRect cell;
    if (!c || !comment_cell_rect(grid, column, row, &cell)) return;
    c[CW_HOFFSET] = x - cell.right;
    c[CW_VOFFSET] = y - cell.top;
}

void comment_reanchor(Word grid) {
    comment_walk(grid, [](Word g, Word *c, void *) -> Word {
        QwHwnd w = cw_window(c);
        if (!w) return 0;
        int32_t column = cw_int(c, CW_COLUMN), row = cw_int(c, CW_ROW);
        QwRect cell;
        if (comment_cell_rect(g, column, row, &cell) && cell.right - cell.left > 1 && cell.bottom - cell.top > 1) {
            QwRect wr;
            qw_get_window_rect(w, &wr);
            QwPoint p{wr.left, wr.top};
            qw_screen_to_client(comment_grid_window(g), &p);
            comment_rederive(g, column, row, p.x, p.y);
        } else {
            comment_request_hide(g, column, row);
        }
        return 0;
    }, nullptr);
    comment_walk(grid, [](Word g, Word *c, void *) -> Word {
        QwRect a;
        if (cw_window(c) && comment_arrow_rect(g, c, &a)) comment_invalidate_crossing(g, a, 0);
        return 0;
    }, nullptr);
}

// ---- The Grid's side ----

static int64_t comment_child_subclass_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = (QwWndProc)wprop_get(h, COMMENT_KEY_PREVIOUS_PROC);
    if (msg == WM_MOUSEMOVE) {
        Word object = gui_window_object(h);
        if (object && qw_get_capture() != h) {
            QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
            qw_client_to_screen(h, &p);
            qw_screen_to_client(qw_get_parent(h), &p);
            comment_hover_track(gui_parent_index(object), p.x, p.y);
        } else if (object && GridCommentTable.captured_input_mouse) {
            GridCommentTable.captured_input_mouse(gui_parent_index(object), object, (int16_t)(lp & 0xFFFF),
                                                  (int16_t)((lp >> 16) & 0xFFFF));
        }
    }
    int64_t answer = previous ? qw_call_window_proc(previous, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_PAINT || msg == WM_NCPAINT) {
        if (Word object = gui_window_object(h)) {
            comment_draw_marker(object, 0);
        } else if (Word grid = gui_window_object(qw_get_parent(h));
                   grid && gui_object_class(grid) == GC_GRID && wprop_get(qw_get_parent(h), COMMENT_KEY_EDIT) == h) {
            int32_t column, row;
            if (GridCommentTable.current_cell && GridCommentTable.current_cell(grid, &column, &row) &&
                comment_find(grid, column, row)) {
                QwHdc dc = qw_get_dc_ex(h, 0, DCX_WINDOW | DCX_CLIPSIBLINGS);
                QwRect k;
                qw_get_window_rect(h, &k);
                comment_draw_marker_at(dc, (k.right - k.left) - 1, 0, nullptr);
                qw_release_dc(h, dc);
            }
        }
    }
    if (msg == WM_DESTROY && previous) {
        qw_set_window_long(h, GWL_WNDPROC, (int64_t)previous);
        wprop_remove(h, COMMENT_KEY_PREVIOUS_PROC);
    }
    return answer;
}

void comment_child_subclass(QwHwnd window) {
    if (!window || wprop_get(window, COMMENT_KEY_PREVIOUS_PROC)) return;
    int64_t previous = qw_set_window_long(window, GWL_WNDPROC, (int64_t)comment_child_subclass_proc);
    wprop_set(window, COMMENT_KEY_PREVIOUS_PROC, (uint64_t)previous);
}

void comment_grid_destroyed(Word grid) {
    comment_hover_cancel(grid);
    comment_bulk++;
    for (Word *c = comment_first_of(grid); c;) {
        int32_t column = cw_int(c, CW_COLUMN), row = cw_int(c, CW_ROW);
        if (QwHwnd w = cw_window(c)) {
            c[CW_FLAGS] = cw_flags(c) | CF_RESHOW;
            qw_destroy_window(w);
        }
        c = comment_find(grid, column, row);
        if (!c) break;
        c[CW_WINDOW] = 0;
        c = comment_next_of(c);
    }
    comment_bulk--;
}

// The text of the message (parameter 3), or 0.
static Word comment_message_text(LocalRoot *hold) {
    hold->value = 0;
    qdq_msg_item(4, &hold->value);
    Word v = hold->value;
    if (!ws_is_block(v)) return 0;
    textproc_check_text(v, 2, (Word)-1);
    return v;
}

int comment_method(Word grid, int64_t event, int32_t row, int32_t column, int perform) {
    bool all = row == COMMENT_ALL && column == COMMENT_ALL;
    switch (event) {
    case CE_ADD: {
        LocalRoot text;
        roots_link(&text, 0);
        Word t = comment_message_text(&text);
        int32_t height = qdq_msg_int(5, -1, 0), width = qdq_msg_int(6, -1, 0);
        comment_add(grid, column, row, width, height, t);
        slot_release(&text.value);
        roots_unlink(&text);
        comment_invalidate_marks(grid, column, row);
        return 1;
    }
    case CE_DELETE:
        if (all) {
            comment_delete_all(grid);
            return 1;
        }
        if (comment_delete(grid, column, row)) comment_invalidate_marks(grid, column, row);
        return 1;
    case CE_GET: {
        Word got = comment_get(grid, column, row);
        if (got) qdq_set_method_result(got);
        return 1;
    }
    case CE_SHOW: {
        if (!perform) return 1;
        LocalRoot text;
        roots_link(&text, 0);
        Word t = comment_message_text(&text);
        int32_t height = qdq_msg_int(5, -1, 0), width = qdq_msg_int(6, -1, 0), transient = qdq_msg_int(7, 0, 0);
        comment_show(grid, column, row, transient, width, height, t);
        slot_release(&text.value);
        roots_unlink(&text);
        return 1;
    }
    case CE_HIDE:
        if (!perform) {
            // The callback kept it: shown for good.
            if (!all) comment_release_capture(grid, column, row);
            return 1;
        }
        if (all) comment_hide_all(grid);
        else comment_hide(grid, column, row);
        return 1;
    case CE_CLICK:
        if (perform) comment_raise(grid, column, row, 1);
        return 1;
    default: return 0;
    }
}

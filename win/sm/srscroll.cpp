// Scrolling field windows during a screen read, scroll groups, and the clipped redraw of one
// field through the owner map (later fields cover earlier ones; the cells a field does not own
// keep what the image on display showed).
#include <algorithm>

#include "err.h"
#include "memory/pockutil.h"
#include "sm/sm.h"
#include "sm/srscroll.h"
#include "sysfns/sysvar.h"

SmOwnerMap sm_owner;

// The table of level l of the path (0 the form's own).
static Word *sr_level_table(const SrPath &path, int l) {
    Word *table = ws_ptr(ws_array_data(ws_ptr(sm_screen_state()))[SMS_TABLE]);
    for (int k = 0; k < l; k++) table = ws_ptr(sm_table_entry(table, path.rows[k])->format.subform);
    return table;
}

Word *sr_form_slot(const SrPath &path, int column) {
    Word *slot = ws_array_data(ws_ptr(root_slot(RT_WSVARS))) + WSV_SM;
    for (int l = 0;; l++) {
        ws_unshare(slot);  // may move blocks: the table is found again below
        Word *m = ws_ptr(*slot);
        Word at = (Word)path.rows[l] * sm_table_columns(sr_level_table(path, l));
        if (l + 1 == path.depth) return ws_array_data(m) + at + column;
        slot = ws_array_data(m) + at;
    }
}

// The image on display, private to this screen state.
static SmCell *se_image() {
    Word *state_slot = ws_array_data(ws_ptr(root_slot(RT_WSVARS))) + 1;
    ws_unshare(state_slot);
    ws_unshare(ws_array_data(ws_ptr(*state_slot)) + SMS_IMAGE);
    Word *image = ws_ptr(ws_array_data(ws_ptr(*state_slot))[SMS_IMAGE]);
    return reinterpret_cast<SmCell *>(ws_array_data(image));
}

static bool se_same_path(const SrPath &a, const SrPath &b) {
    if (a.depth != b.depth) return false;
    for (int l = 0; l < a.depth; l++)
        if (a.rows[l] != b.rows[l]) return false;
    return true;
}

// ---- The owner map ----

static void se_owner_fill(int32_t top, int32_t left, int32_t bottom, int32_t right, uint16_t owner) {
    int32_t cols = sm_cols();
    top = std::max(top, 0), left = std::max(left, 0);
    bottom = std::min(bottom, sm_rows() - 1), right = std::min(right, cols - 1);
    for (int32_t r = top; r <= bottom; r++)
        for (int32_t c = left; c <= right; c++) sm_owner.cells[(size_t)r * cols + c] = owner;
}

void se_owner_build(const SrPath &path) {
    SrLocation loc;
    sr_locate_path(path, 0, &loc, true);
    int mode = sm_kind_elem(sm_table_entry(loc.table, loc.row)->kind) == ET_POINTER;
    if (sm_owner.built && sm_owner.mode == mode && se_same_path(sm_owner.path, path)) return;
    sm_owner.cells.assign((size_t)sm_rows() * sm_cols(), 0);
    // The enclosing window of the field's level.
    int32_t ct = 0, cl = 0, cb = sm_rows() - 1, cr = sm_cols() - 1;
    if (path.depth > 1) {
        SrLocation parent;
        sr_locate_path(path, 1, &parent, true);
        ct = parent.vis_top, cl = parent.vis_left, cb = parent.vis_bottom, cr = parent.vis_right;
    }
    // The fields of the level in order: later ones cover earlier ones.
    int n = sm_table_fields(loc.table);
    for (int i = 0; i < n; i++) {
        const SmFieldEntry *e = sm_table_entry(loc.table, i);
        se_owner_fill(std::max(ct, loc.level_row + e->top), std::max(cl, loc.level_col + e->left),
                      std::min(cb, loc.level_row + e->bottom), std::min(cr, loc.level_col + e->right),
                      (uint16_t)(i + 1));
    }
    // Fields of the enclosing levels drawn after the path's field cover it.
    for (int d = 1; d < path.depth; d++) {
        SrLocation outer;
        sr_locate_path(path, d, &outer, false);
        int m = sm_table_fields(outer.table);
        for (int i = outer.row + 1; i < m; i++) {
            const SmFieldEntry *e = sm_table_entry(outer.table, i);
            se_owner_fill(std::max(ct, outer.level_row + e->top), std::max(cl, outer.level_col + e->left),
                          std::min(cb, outer.level_row + e->bottom), std::min(cr, outer.level_col + e->right),
                          SE_OWNER_OUTER);
        }
    }
    sm_owner.path = path;
    sm_owner.mode = mode;
    sm_owner.built = true;
    sm_owner.builds++;
}

void se_draw_field(const SrPath &path) {
    SrLocation loc;
    sr_locate_path(path, 0, &loc, true);
    if (loc.vis_top > loc.vis_bottom || loc.vis_left > loc.vis_right) return;
    int32_t cols = sm_cols();
    uint16_t own = (uint16_t)(loc.row + 1);
    int32_t others = 0, owned = 0;
    for (int32_t r = loc.vis_top; r <= loc.vis_bottom; r++)
        for (int32_t c = loc.vis_left; c <= loc.vis_right; c++)
            (sm_owner.cells[(size_t)r * cols + c] == own ? owned : others)++;
    if (!owned) return;
    SmCell *image = se_image();
    sr_locate_path(path, 0, &loc, true);
    std::vector<SmCell> shown;
    if (others)
        for (int32_t r = loc.vis_top; r <= loc.vis_bottom; r++)
            shown.insert(shown.end(), image + (size_t)r * cols + loc.vis_left, image + (size_t)r * cols + loc.vis_right + 1);
    SmCanvas canvas{image, cols};
    sm_compose_field(&canvas, loc.form, loc.table, loc.row, loc.level_row, loc.level_col, loc.vis_top, loc.vis_left,
                     loc.vis_bottom, loc.vis_right);
    if (!others) return;
    size_t k = 0;
    for (int32_t r = loc.vis_top; r <= loc.vis_bottom; r++)
        for (int32_t c = loc.vis_left; c <= loc.vis_right; c++, k++)
            if (sm_owner.cells[(size_t)r * cols + c] != own) image[(size_t)r * cols + c] = shown[k];
}

void se_draw_current() {
    se_owner_build(sr.path);
    se_draw_field(sr.path);
    se_show_active();
}

void se_show_active() {
    SrLocation loc;
    sr_locate_path(sr.path, 0, &loc, true);
    int64_t attr = sm_active_attr(loc.form, sm_table_columns(loc.table), loc.row);
    if (attr == -1 || !sm_owner.built) return;
    int32_t top = loc.vis_top, bottom = loc.vis_bottom;
    if (loc.behaviour & SRB_ROW_WISE) top = bottom = sr.row;
    top = std::max(top, 0), bottom = std::min(bottom, sm_rows() - 1);
    int32_t left = std::max(loc.vis_left, 0), right = std::min(loc.vis_right, sm_cols() - 1);
    SmCell *image = se_image();
    int32_t cols = sm_cols();
    uint16_t own = (uint16_t)(loc.row + 1);
    SmCell bits = sm_attr_bits((uint32_t)attr);
    for (int32_t r = top; r <= bottom; r++)
        for (int32_t c = left; c <= right; c++)
            if (sm_owner.cells[(size_t)r * cols + c] == own) image[(size_t)r * cols + c] = (image[(size_t)r * cols + c] & 0xFFFFFFFF) | bits;
}

// ---- Scrolling ----

void se_shift_field(const SrPath &path, int32_t drow, int32_t dcol) {
    SrLocation loc;
    sr_locate_path(path, 0, &loc, false);
    SmFieldEntry *e = sm_table_entry(loc.table, loc.row);
    e->origin_row -= drow;
    e->origin_col -= dcol;
    int columns = sm_table_columns(loc.table);
    for (int k = 0; k < 2; k++) {
        int32_t amount = k == 0 ? drow : dcol;
        int column = 9 + k;
        if (!amount || columns <= column) continue;
        Word *slot = sr_form_slot(path, column);
        int64_t v = pk_item_as_int(ws_is_block(*slot) ? ws_ptr(*slot) : nullptr, 0, 1) + amount;
        Word *nv = pk_int_scalar((int32_t)v);
        slot = sr_form_slot(path, column);
        ws_release(slot);
        *slot = ws_word(nv);
    }
}

// The scroll group number of the path's field in ⎕SM column (11 vertical, 12 horizontal), 0 none.
static int64_t se_group(const SrLocation &loc, int column) {
    if (sm_table_columns(loc.table) <= column) return 0;
    Word v = ws_array_data(loc.form)[(Word)loc.row * sm_table_columns(loc.table) + column];
    return ws_is_block(v) ? pk_item_as_int(ws_ptr(v), 0, 0) : 0;
}

// Shifts the field and the other fields of its level in the same group, then draws them.
static void se_scroll_group(const SrPath &path, int32_t drow, int32_t dcol) {
    SrLocation loc;
    sr_locate_path(path, 0, &loc, false);
    int64_t vgroup = drow ? se_group(loc, 11) : 0, hgroup = dcol ? se_group(loc, 12) : 0;
    int n = sm_table_fields(loc.table);
    std::vector<std::pair<int, std::pair<int32_t, int32_t>>> moved;
    for (int i = 0; i < n; i++) {
        SrLocation other;
        SrPath p = path;
        p.rows[p.depth - 1] = i;
        sr_locate_path(p, 0, &other, false);
        int32_t dr = i == loc.row || (vgroup && se_group(other, 11) == vgroup) ? drow : 0;
        int32_t dc = i == loc.row || (hgroup && se_group(other, 12) == hgroup) ? dcol : 0;
        if (dr || dc) moved.push_back({i, {dr, dc}});
    }
    se_owner_build(path);
    for (auto &m : moved) {
        SrPath p = path;
        p.rows[p.depth - 1] = m.first;
        se_shift_field(p, m.second.first, m.second.second);
    }
    for (auto &m : moved) {
        SrPath p = path;
        p.rows[p.depth - 1] = m.first;
        se_draw_field(p);
    }
}

// The amount one axis must scroll for the window lo … hi to show at.
static int32_t se_scroll_amount(int32_t at, int32_t lo, int32_t hi) {
    return at > hi ? at - hi : at < lo ? at - lo : 0;
}

void se_make_visible(int32_t position, int32_t *row, int32_t *col, int dy, int dx) {
    (void)dy, (void)dx;
    const SrPath path = sr_fields[(size_t)position];
    // From the outermost window inwards, each level scrolls what the target still needs,
    // within the enclosing visible rectangle.
    int32_t ct = 0, cl = 0, cb = sm_rows() - 1, cr = sm_cols() - 1;
    for (int l = 0; l < path.depth; l++) {
        SrPath p = path;
        p.depth = l + 1;
        SrLocation loc;
        sr_locate_path(p, 0, &loc, false);
        int32_t t = std::max(loc.vis_top, ct), lf = std::max(loc.vis_left, cl);
        int32_t b = std::min(loc.vis_bottom, cb), r = std::min(loc.vis_right, cr);
        if (t > b || lf > r) break;
        // A simple field scrolls no further than its contents go.
        int32_t trow = *row, tcol = *col;
        if (sm_kind_elem(sm_table_entry(loc.table, loc.row)->kind) != ET_POINTER) {
            int32_t rows, cols;
            sr_extent(loc, &rows, &cols);
            trow = std::clamp(trow, loc.top, loc.top + std::max(rows, 1) - 1);
            tcol = std::clamp(tcol, loc.left, loc.left + std::max(cols, 1) - 1);
        }
        int32_t drow = se_scroll_amount(trow, t, b), dcol = se_scroll_amount(tcol, lf, r);
        // Text fields with behaviour 0x1100 keep the column at the window's left edge.
        if (loc.type < 5 && (loc.behaviour & 0x1100) == 0x1100) dcol = 0;
        if (drow || dcol) {
            se_scroll_group(p, drow, dcol);
            *row -= drow;
            *col -= dcol;
        }
        ct = t, cl = lf, cb = b, cr = r;
    }
    SrLocation loc;
    sr_locate_path(path, 0, &loc, true);
    if (*row < loc.vis_top || *row > loc.vis_bottom || *col < loc.vis_left || *col > loc.vis_right)
        err_raise(SM_EN_POSITION, 0, 0, "quadse", 1);
}

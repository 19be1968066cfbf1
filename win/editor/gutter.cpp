// The gutter column table, its geometry, mouse routing, tooltips, masks and their settings.
//
// Every routine by window handle finds the row of the window table first (system error 91 for
// a handle without one) and holds the row's EditRecord for its duration.
#include "editor/gutter.h"

#include <cstring>

#include "app.h"
#include "config.h"
#include "controls/linepopup.h"
#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/outlinecol.h"
#include "editor/tsmcolumn.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "host/controls/comctl.h"
#include "session/winhelp.h"

// ---- Widths ----

static int gutter_number_width(EditWindowRef *ref, QwHwnd, int) {
    return editrec_int(editref_record(ref), ER_NUMBER_WIDTH);
}
static int gutter_outline_width(EditWindowRef *, QwHwnd hwnd, int) {
    int w = jedit_char_width(hwnd);
    return (w + 10) / w;
}
static int gutter_compile_width(EditWindowRef *, QwHwnd, int) { return failure_marker_visible() ? 1 : 0; }
static int gutter_text_width(EditWindowRef *ref, QwHwnd, int) { return jedit_text_cols(ref); }
static int gutter_one(EditWindowRef *, QwHwnd, int) { return 1; }

// ---- Handlers of this file's columns ----

// The buffer line under a client y, or -1 beyond the text.
static int gutter_line_at_y(EditWindowRef *ref, QwHwnd hwnd, int y) {
    int h = text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16;
    (void)hwnd;
    const Word *rec = editref_record(ref);
    int line = jedit_line_at_offset(rec, y / h);
    return line < editrec_int(rec, ER_LINE_COUNT) ? line : -1;
}

// The text column: the cursor goes to the clicked cell.
static void gutter_text_click(EditWindowRef *ref, QwHwnd hwnd, int x, int y, int left) {
    int line = gutter_line_at_y(ref, hwnd, y);
    if (line < 0) return;
    int col = editrec_int(editref_record(ref), ER_LEFT_COL) + (x - left) / jedit_char_width(hwnd);
    jedit_set_cursor(ref, line, col);
}

void compile_column_tooltip(QwHwnd hwnd, int x, int y, GutterTooltipRequest *request);
void jedit_compile_switched(EditWindowRef *ref, int on);
void jedit_outline_switched(EditWindowRef *ref, int on);

// The strip: a press on a long line's marker opens the line popup.
static void gutter_strip_click(EditWindowRef *, QwHwnd hwnd, int, int y, int) { line_marker_click(hwnd, y); }

const GutterColumn GutterColumnTable[GUTTER_COLUMNS + 1] = {
    {COL_LINE_NUMBERS, GUTTER_CLASS, 0, gutter_number_width, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {COL_BLOCK_LINE_NUMBERS, GUTTER_CLASS, 0, gutter_number_width, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {COL_MARKS, GUTTER_CLASS, GUTTER_SEP_RIGHT | GUTTER_SEP_LEFT, tsm_column_width, nullptr,
     tsm_set_cursor, tsm_click, tsm_context_menu, nullptr, tsm_paint_line, nullptr, nullptr, nullptr},
    {COL_OUTLINE, GUTTER_CLASS, 0, gutter_outline_width, outline_column_hover, nullptr,
     outline_column_click, outline_popup, outline_paint, nullptr, outline_column_leave,
     jedit_outline_switched, nullptr},
    {COL_COMPILE, GUTTER_CLASS, 0, gutter_compile_width, nullptr, nullptr, nullptr, nullptr,
     nullptr, compile_column_paint_row, nullptr, jedit_compile_switched, compile_column_tooltip},
    {COL_TEXT, TEXT_CLASS, 0, gutter_text_width, nullptr, nullptr, gutter_text_click, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {COL_STRIP, GUTTER_CLASS, 0, gutter_one, nullptr, nullptr, gutter_strip_click, nullptr, nullptr,
     line_marker_paint, nullptr, nullptr, nullptr},
    {COL_END, TEXT_CLASS, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr},
};

const GutterColumn *gutter_column(int id) {
    for (const GutterColumn *c = GutterColumnTable; c->id; c++)
        if (c->id == id) return c;
    return nullptr;
}

int jedit_char_width(QwHwnd) { return text_cell_metrics.cell_width > 0 ? text_cell_metrics.cell_width : 8; }

// ---- Masks ----

static uint32_t gutter_masks[EDIT_KIND_ROWS];
static bool gutter_masks_ready;

void jedit_gutter_masks_reset() {
    for (int i = 0; i < EDIT_KIND_ROWS; i++) gutter_masks[i] = EditKindTable[i].column_mask;
    gutter_masks_ready = true;
}

// The masks are read from the settings when first asked for (the start-up read).
static uint32_t *gutter_mask_slot(int32_t kind_flags) {
    if (!gutter_masks_ready) jedit_gutter_mask_init();
    return &gutter_masks[editkind_row(kind_flags)];
}

uint32_t jedit_kind_mask(int32_t kind_flags) { return *gutter_mask_slot(kind_flags); }

// "Editor\Columns\" and the name of the kind's own bit (the session's is "Session").
static void gutter_setting_name(int32_t kind_flags, char16_t *out, size_t room) {
    const char16_t *prefix = u"Editor\\Columns\\";
    int row = kind_flags ? __builtin_ctz((uint32_t)kind_flags) + 1 : 0;
    const char16_t *name = row < EDIT_KIND_ROWS ? EditKindTable[row].name : u"Unknown";
    size_t n = 0;
    for (const char16_t *p = prefix; *p && n + 1 < room; p++) out[n++] = *p;
    for (const char16_t *p = name; *p && n + 1 < room; p++) out[n++] = *p;
    out[n] = 0;
}

uint32_t jedit_column_mask_read(int32_t kind_flags) {
    char16_t name[64];
    gutter_setting_name(kind_flags, name, 64);
    const char16_t *text = config_value(name);
    uint32_t mask = jedit_kind_mask(kind_flags);
    if (text && *text) {
        const char16_t *end;
        int64_t v = config_decimal(text, &end);
        if (end != text) mask = (uint32_t)v;
    }
    return mask | GUTTER_TEXT_BIT;
}

void jedit_column_mask_store(int32_t kind_flags, uint32_t mask) {
    if (config_quiet_runtime() || app_runtime) return;
    char16_t name[64], text[16];
    gutter_setting_name(kind_flags, name, 64);
    char buf[16];
    snprintf(buf, sizeof buf, "%i", (int)mask);
    size_t i = 0;
    for (; buf[i]; i++) text[i] = (char16_t)buf[i];
    text[i] = 0;
    config_write_string(name, text);
}

void jedit_gutter_mask_init() {
    if (!gutter_masks_ready) jedit_gutter_masks_reset();
    for (int i = 1; i < EDIT_KIND_ROWS; i++) {
        int32_t flag = EditKindTable[i].flag;
        *gutter_mask_slot(flag) = jedit_column_mask_read(flag);
    }
}

// ---- Geometry ----

static QwHwnd gutter_hwnd(EditWindowRef *ref) { return (QwHwnd)editrec_int(editref_record(ref), ER_HWND); }

int jedit_column_enabled(EditWindowRef *ref, int id) {
    const GutterColumn *c = gutter_column(id);
    if (!c || !c->width) return 0;
    const Word *rec = editref_record(ref);
    if (!(jedit_kind_mask(editrec_int(rec, ER_KIND_FLAGS)) & (1u << id))) return 0;
    return c->width(ref, gutter_hwnd(ref), id);
}

// The summed widths of the enabled columns before (side 0) or after (side 1) the text column.
static int gutter_side_cols(EditWindowRef *ref, int side) {
    int total = 0, at = 0;
    for (const GutterColumn *c = GutterColumnTable; c->id; c++) {
        if (c->id == COL_TEXT) {
            at = 1;
            continue;
        }
        if (at == side) total += jedit_column_enabled(ref, c->id);
    }
    return total;
}

int jedit_gutter_cols(EditWindowRef *ref) { return gutter_side_cols(ref, 0); }
int jedit_gutter_right_cols(EditWindowRef *ref) { return gutter_side_cols(ref, 1); }
int jedit_text_cols(EditWindowRef *ref) {
    int n = editrec_int(editref_record(ref), ER_VIS_COLS) - gutter_side_cols(ref, 0) - gutter_side_cols(ref, 1);
    return n > 0 ? n : 0;
}
int jedit_line_number_cols(EditWindowRef *ref) { return editrec_int(editref_record(ref), ER_NUMBER_WIDTH); }

// Binds the row of the handle (system error 91 for none); answers the row.
static int gutter_bind(QwHwnd hwnd, EditWindowRef *ref) {
    int row = jwm_index_of_hwnd((int32_t)hwnd);
    jwm_window_kind(row);
    roots_link(&ref->root);
    jwm_bind_record(ref, row);
    return row;
}
static void gutter_release(EditWindowRef *ref) {
    slot_release(&ref->root.value);
    roots_unlink(&ref->root);
}

int jwm_gutter_of_hwnd(QwHwnd hwnd) {
    EditWindowRef ref;
    gutter_bind(hwnd, &ref);
    int n = editrec_int(editref_record(&ref), ER_KIND_FLAGS) == EDIT_KIND_SESSION_LOG ? 0 : jedit_gutter_cols(&ref);
    gutter_release(&ref);
    return n;
}

int jedit_column_px(QwHwnd hwnd, int id) {
    EditWindowRef ref;
    gutter_bind(hwnd, &ref);
    int n = jedit_column_enabled(&ref, id) * jedit_char_width(hwnd);
    gutter_release(&ref);
    return n;
}

void jedit_text_rect(QwHwnd hwnd, int id, QwRect *r) {
    EditWindowRef ref;
    gutter_bind(hwnd, &ref);
    qw_get_client_rect(hwnd, r);
    int w = jedit_char_width(hwnd), left = r->left;
    for (const GutterColumn *c = GutterColumnTable; c->id && c->id != id; c++)
        left += jedit_column_enabled(&ref, c->id) * w;
    r->left = left;
    r->right = left + jedit_column_enabled(&ref, id) * w;
    gutter_release(&ref);
}

// The column under x in the bound window, its left edge in *left.
static const GutterColumn *gutter_walk_to(EditWindowRef *ref, QwHwnd hwnd, int x, int *left) {
    int w = jedit_char_width(hwnd), edge = 0;
    const GutterColumn *last = nullptr;
    for (const GutterColumn *c = GutterColumnTable; c->id; c++) {
        int px = jedit_column_enabled(ref, c->id) * w;
        last = c;
        if (edge + px > x) {
            if (left) *left = edge;
            return c;
        }
        edge += px;
    }
    if (left) *left = edge - jedit_column_enabled(ref, last->id) * w;
    return last;
}

// The column under x of the window's row (bound for the walk only) and its left edge.
static const GutterColumn *gutter_column_under(QwHwnd hwnd, int x, int *left) {
    EditWindowRef ref;
    gutter_bind(hwnd, &ref);
    const GutterColumn *c = gutter_walk_to(&ref, hwnd, x, left);
    gutter_release(&ref);
    return c;
}

int jedit_column_at(QwHwnd hwnd, int x, int *left) { return gutter_column_under(hwnd, x, left)->id; }

bool jedit_column_hidden(int id, QwHwnd hwnd) {
    EditWindowRef ref;
    gutter_bind(hwnd, &ref);
    bool hidden = !(jedit_kind_mask(editrec_int(editref_record(&ref), ER_KIND_FLAGS)) & (1u << id));
    gutter_release(&ref);
    return hidden;
}

// ---- Mouse ----

int jedit_column_click(QwHwnd hwnd, int x, int y, int wanted) {
    EditWindowRef ref;
    gutter_bind(hwnd, &ref);
    int left = 0, ran = 0;
    const GutterColumn *c = gutter_walk_to(&ref, hwnd, x, &left);
    if (c->click && (wanted == -1 || wanted == c->id)) {
        c->click(&ref, hwnd, x, y, left);
        ran = c->id;
    }
    gutter_release(&ref);
    return ran;
}

int jedit_column_set_cursor(QwHwnd hwnd, int x, int y) {
    int left = 0;
    const GutterColumn *c = gutter_column_under(hwnd, x, &left);
    return c->set_cursor ? c->set_cursor(hwnd, x, y, x - left) : 0;
}

static QwHwnd gutter_hover_hwnd;
static int gutter_hover_id;

void jedit_column_hover(QwHwnd hwnd, int x, int y) {
    int left = 0;
    const GutterColumn *c = gutter_column_under(hwnd, x, &left);
    if (gutter_hover_hwnd == hwnd && gutter_hover_id && gutter_hover_id != c->id) {
        const GutterColumn *old = gutter_column(gutter_hover_id);
        if (old && old->leave) old->leave(hwnd);
    }
    gutter_hover_hwnd = hwnd;
    gutter_hover_id = c->id;
    if (c->hover) c->hover(hwnd, x, y, x - left);
}

void jedit_column_context_menu(QwHwnd hwnd, int x, int y) {
    int left = 0;
    const GutterColumn *c = gutter_column_under(hwnd, x, &left);
    if (c->context_menu) c->context_menu(hwnd, x, y, x - left);
}

std::u16string jedit_column_tooltip(QwHwnd hwnd, int x, int y) {
    EditWindowRef ref;
    gutter_bind(hwnd, &ref);
    const GutterColumn *c = gutter_walk_to(&ref, hwnd, x, nullptr);
    GutterTooltipRequest request{gutter_line_at_y(&ref, hwnd, y), u""};
    gutter_release(&ref);
    if (c->tooltip) c->tooltip(hwnd, x, y, &request);
    return request.text;
}

void jedit_column_tools(QwHwnd hwnd, QwHwnd tooltip) {
    for (const GutterColumn *c = GutterColumnTable; c->id; c++) {
        QwToolInfo t{sizeof(QwToolInfo), TTF_SUBCLASS, hwnd, (uint64_t)c->id, {}, 0, LPSTR_TEXTCALLBACKW, 0};
        jedit_text_rect(hwnd, c->id, &t.rect);
        qw_send(tooltip, TTM_DELTOOLW, 0, (int64_t)(intptr_t)&t);
        qw_send(tooltip, TTM_ADDTOOLW, 0, (int64_t)(intptr_t)&t);
    }
}

// ---- Switching ----

void jedit_column_toggle(int id, int row, int state) {
    jwm_window_kind(row);
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, row);
    int32_t kind = editrec_int(editref_record(&ref), ER_KIND_FLAGS);
    uint32_t *mask = gutter_mask_slot(kind);
    uint32_t bit = 1u << id;
    bool on = state == -1 ? !(*mask & bit) : state != 0;
    *mask = on ? *mask | bit : *mask & ~bit;
    jedit_column_mask_store(kind, *mask);
    QwHwnd hwnd = (QwHwnd)jwm_row_values(row)[WR_HWND];
    if (hwnd && qw_is_window(hwnd)) {
        QwRect r;
        jedit_text_rect(hwnd, id, &r);
        QwRect client;
        qw_get_client_rect(hwnd, &client);
        r.right = client.right;
        qw_invalidate_rect(hwnd, &r, false);
    }
    const GutterColumn *c = gutter_column(id);
    if (c && c->switched) c->switched(&ref, on);
    gutter_release(&ref);
}

// The outline column switched off: every line visible again, the text repainted.
void jedit_outline_switched(EditWindowRef *ref, int on) {
    if (on) return;
    Word *rec = editref_record(ref);
    int n = editrec_int(rec, ER_LINE_COUNT);
    for (int i = 0; i < n; i++) jedit_set_line_flags(rec, i, jedit_line_flags(rec, i) & ~LINE_FOLD_MASK);
    QwHwnd hwnd = gutter_hwnd(ref);
    if (hwnd && qw_is_window(hwnd)) qw_invalidate_rect(hwnd, nullptr, false);
}

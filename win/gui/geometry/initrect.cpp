// Initial rectangles: the stored position converted as far as it is given, then the class's
// rule for the rest (sized from the caption, from text rows and columns, centred in or fitted
// to the reference, the free area that aligned bars leave), pulled back into the reference, an
// EdgeStyle Recess border and a drop-down Combo's list added.
#include "gui/geometry/initrect.h"

#include <algorithm>
#include <string>

#include "controls/fonts.h"
#include "controls/pictures/picobjects.h"
#include "controls/tabcontrol.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/geometry/rects.h"
#include "gui/guiobj.h"
#include "host/draw/syscolor.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/windows/repaint.h"
#include "host/draw/syscolor.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "memory/pockutil.h"

static const char INITRECT_SOURCE[] = "size";
const int INITRECT_LIMIT_DETAIL = 95;
const int32_t INITRECT_UNSET = INT32_MIN;
// Style numbers (the style keywords' table) and the classes without a named constant.
const int INITRECT_STYLE_SINGLE = 6, INITRECT_COMBO_SIMPLE = 9, INITRECT_STYLE_CHECK = 2,
          INITRECT_STYLE_RADIO = 3, INITRECT_STYLE_COMMANDLINK = 57, INITRECT_STYLE_SPLIT = 58;
const int INITRECT_COLORBUTTON = 73, INITRECT_HOTKEY = 81, INITRECT_ANIMATION = 82;
// Align codes.
const int INITRECT_ALIGN_TOP = 1, INITRECT_ALIGN_LEFT = 2, INITRECT_ALIGN_RIGHT = 3, INITRECT_ALIGN_BOTTOM = 4;

// ---- Measuring ----

// The extent of text (lines split at newlines) in the object's font.
static QwSize initrect_text_extent(uint8_t *record, const std::u16string &text) {
    QwHdc dc = qw_create_compatible_dc(0);
    QwSize s{0, 0};
    if (!dc) return s;
    QwGdiObj font = record ? gui_font_handle((Word)gui_rec_index(record)) : 0;
    QwGdiObj old = font ? qw_select_object(dc, font) : 0;
    QwRect r{0, 0, 0, 0};
    std::u16string t = text;
    qw_draw_text(dc, t.data(), (int32_t)t.size(), &r, DT_CALCRECT | DT_NOPREFIX);
    s = QwSize{qw_rect_width(r), qw_rect_height(r)};
    if (old) qw_select_object(dc, old);
    qw_delete_dc(dc);
    return s;
}

int32_t char_cell(uint8_t *record) {
    if (!record) record = gui_object_find(GUI_ROOT);
    QwSize s = initrect_text_extent(record, u"W");
    if (s.cy == 0) {
        QwHdc dc = qw_create_compatible_dc(0);
        QwTextMetric tm{};
        if (dc) {
            QwGdiObj font = record ? gui_font_handle((Word)gui_rec_index(record)) : 0;
            QwGdiObj old = font ? qw_select_object(dc, font) : 0;
            qw_get_text_metrics(dc, &tm);
            if (old) qw_select_object(dc, old);
            qw_delete_dc(dc);
        }
        s.cy = tm.tmHeight;
    }
    return (int32_t)((uint32_t)(s.cy & 0xFFFF) << 16 | (uint32_t)(s.cx & 0xFFFF));
}

static QwHwnd initrect_combo_probe = 0;

int32_t combo_edit_height(uint8_t *record) {
    if (!initrect_combo_probe || !qw_is_window(initrect_combo_probe))
        initrect_combo_probe = qw_create_window(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWN, 0, 0, 100, 100,
                                                (QwHwnd)hidden_parent_window(), 0, 0);
    if (!initrect_combo_probe) return qw_get_system_metrics(SM_CYSIZE) + 3;
    QwGdiObj font = record ? gui_font_handle((Word)gui_rec_index(record)) : 0;
    qw_send(initrect_combo_probe, WM_SETFONT, (uint64_t)font, 0);
    QwRect r{0, 0, 0, 0};
    qw_get_window_rect(initrect_combo_probe, &r);
    return qw_rect_height(r);
}

int32_t combo_item_height(uint8_t *, int32_t h) { return h; }

static void initrect_limit(int64_t n) {
    if (n >= ((int64_t)1 << 31)) err_raise(EN_LIMIT, INITRECT_LIMIT_DETAIL, 0, INITRECT_SOURCE, 1);
}

static int64_t initrect_longest_item(Word *a) {
    int64_t longest = 0;
    for (Word i = 0; i < ws_array_count(a); i++) {
        Word item = ws_array_data(a)[i];
        int64_t n = 1;
        if (ws_is_block(item)) {
            Word *b = ws_ptr(item);
            bool ref = ws_kind(b) != BK_SIMPLE && ws_kind(b) != BK_NESTED;
            n = ref || ws_rank(b) == 0 ? 1 : (int64_t)ws_array_count(b);
        }
        longest = std::max(longest, n);
    }
    return longest;
}

void value_rows_cols(Word value, int64_t *cols, int64_t *rows, int64_t default_rows) {
    if (!ws_is_block(value)) {
        *rows = 1, *cols = 1;
        return;
    }
    Word *a = ws_ptr(value);
    int rank = ws_rank(a);
    if (rank == 0) {
        *rows = 1, *cols = 1;
    } else if (rank == 2) {
        int64_t r = (int64_t)a[3], c = (int64_t)a[4];
        *rows = r ? r : default_rows, *cols = c;
    } else if (rank == 1 && ws_kind(a) == BK_NESTED) {
        *rows = (int64_t)ws_array_count(a), *cols = initrect_longest_item(a);
    } else if (rank == 1) {
        *rows = default_rows, *cols = (int64_t)ws_array_count(a);
    } else {
        return;
    }
    initrect_limit(*rows);
    initrect_limit(*cols);
}

// ---- The rules by class ----

struct InitrectState {
    uint8_t *r;
    int cls;
    CoordBox b;    // GUI_NOT_GIVEN (or INITRECT_UNSET) where not given
    bool given[4];  // left, top, width, height
    QwRect ref;
    uint8_t *reference;
};

static int32_t initrect_ref_w(const InitrectState &s) { return qw_rect_width(s.ref); }
static int32_t initrect_ref_h(const InitrectState &s) { return qw_rect_height(s.ref); }

static void initrect_centre(InitrectState &s, int32_t w, int32_t h) {
    if (!s.given[2]) s.b.width = w;
    if (!s.given[3]) s.b.height = h;
    if (!s.given[0]) s.b.left = (initrect_ref_w(s) - s.b.width) / 2;
    if (!s.given[1]) s.b.top = (initrect_ref_h(s) - s.b.height) / 2;
}

static bool initrect_has_coolband_ancestor(uint8_t *p) {
    for (int n = 0; p && n < 4096; n++, p = gui_parent_record(p))
        if (p[GREC_CLASS] == GC_COOLBAND) return true;
    return false;
}

static void initrect_caption_rule(InitrectState &s) {
    Word index = (Word)gui_rec_index(s.r);
    if (Word picture = gui_held_value(index, GS_PICTURE)) {  // its picture's size
        int32_t ph = 0, pw = 0;
        Word p = gui_index_of_value(picture);
        if (p) bmp_image_size(p, &ph, &pw);
        initrect_centre(s, pw, ph);
        return;
    }
    std::u16string caption = gui_creation_text(index, 1024);
    if (caption.empty()) caption = u"Default";
    QwSize e = initrect_text_extent(s.r, caption);
    int32_t w = e.cx + 10, h = e.cy + 10;
    if (s.cls == GC_BUTTON) {
        int style = s.r[GREC_STYLE];
        if (style == INITRECT_STYLE_CHECK || style == INITRECT_STYLE_RADIO) {
            w += 13;
        } else if (style == INITRECT_STYLE_SPLIT) {
            w += 20;
        } else if (style == INITRECT_STYLE_COMMANDLINK) {  // its note below the caption
            QwSize note = initrect_text_extent(s.r, gui_held_text((Word)gui_rec_index(s.r), GS_NOTE, 1024));
            h += note.cy;
            w = std::max(e.cx, note.cx) + 10 + 50;
            h += 20;
        }
    }
    initrect_centre(s, w, h);
}

static bool initrect_is_combo(int cls) { return cls == GC_COMBO || cls == GC_COMBOEX; }
static bool initrect_drop_down(const InitrectState &s) {
    return initrect_is_combo(s.cls) && s.r[GREC_STYLE] != INITRECT_COMBO_SIMPLE;
}

// Rows and columns from the class's values; true when the class is measured by text.
static void initrect_rows_cols(InitrectState &s, int64_t *c, int64_t *r) {
    Word index = (Word)gui_rec_index(s.r);
    *c = 0, *r = 0;
    switch (s.cls) {
    case GC_EDIT: case GC_RICHEDIT: case GC_SPINNER: case GC_BUTTONEDIT: {
        int64_t def = s.r[GREC_STYLE] == INITRECT_STYLE_SINGLE ? 1 : 0;
        Word text = gui_held_value(index, GS_TEXT);
        *r = def;
        if (text) value_rows_cols(text, c, r, def);
        break;
    }
    case GC_LIST: case GC_DRAGLIST:
        if (Word items = gui_held_value(index, GS_ITEMS)) value_rows_cols(items, c, r, 0);
        break;
    case GC_COMBO: case GC_COMBOEX: {
        int64_t def = s.r[GREC_STYLE] == INITRECT_COMBO_SIMPLE ? 0 : 10;
        *r = def;
        if (Word items = gui_held_value(index, GS_ITEMS)) value_rows_cols(items, c, r, def);
        int64_t tc = 0, tr = 0;
        if (Word text = gui_held_value(index, GS_TEXT)) value_rows_cols(text, &tc, &tr, def);
        *c = std::max(*c, tc);
        int32_t visible = (int32_t)gui_rec_u32(s.r, GREC_COMBO_ROWS);
        if (initrect_drop_down(s)) *r = visible >= 0 ? visible : std::min<int64_t>(*r, 10);
        break;
    }
    case GC_TRACKBAR:
        if ((int32_t)gui_rec_u32(s.r, GREC_HSCROLL) == -1) *r = 1;
        else *c = 1;
        break;
    case GC_DATETIMEPICKER: *c = 15, *r = 1; break;
    case INITRECT_HOTKEY: *c = 25, *r = 1; break;
    default: break;
    }
}

int32_t combo_initial_rows(uint8_t *record) {
    InitrectState s{};
    s.r = record;
    s.cls = record[GREC_CLASS];
    if (!initrect_drop_down(s)) return 0;
    int64_t c = 0, r = 0;
    initrect_rows_cols(s, &c, &r);
    return (int32_t)r;
}

static void initrect_text_rule(InitrectState &s) {
    int32_t cell = char_cell(s.r);
    int32_t cw = cell & 0xFFFF, ch = (cell >> 16) & 0xFFFF;
    int64_t c = 0, r = 0;
    initrect_rows_cols(s, &c, &r);
    bool combo = initrect_is_combo(s.cls), drop = initrect_drop_down(s);
    if (drop) s.given[3] = false, s.b.height = GUI_NOT_GIVEN;  // a given height is not used
    int64_t h = s.cls == GC_TRACKBAR ? 2 * ch : combo ? combo_edit_height(s.r) : 0;
    if (!drop) h += r * ch;
    if (combo && !drop) h += r;
    bool edit = s.cls == GC_EDIT || s.cls == GC_RICHEDIT || s.cls == GC_SPINNER || s.cls == GC_BUTTONEDIT;
    uint8_t *parent = gui_parent_record(s.r);
    bool in_toolbar = parent && parent[GREC_CLASS] == GC_TOOLBAR;
    if (edit) {
        if (s.r[GREC_STYLE] == INITRECT_STYLE_SINGLE) h = in_toolbar ? combo_edit_height(s.r) : (int64_t)(h * 1.6);
        else h = (int64_t)(h * 1.2);
    }
    if (s.cls == GC_DATETIMEPICKER || s.cls == INITRECT_HOTKEY) h = combo_edit_height(s.r);
    int64_t w = c * cw + (s.cls == GC_EDIT ? ((gui_rec_flags(s.r) & GF_BORDER) ? cw : 0) : 2 * cw);
    if ((int32_t)gui_rec_u32(s.r, GREC_VSCROLL) == -1) w += qw_get_system_metrics(SM_CXVSCROLL);
    if ((int32_t)gui_rec_u32(s.r, GREC_HSCROLL) == -1 && ((s.cls == GC_EDIT && s.r[GREC_STYLE] != INITRECT_STYLE_SINGLE) || s.cls == GC_FORM))
        h += qw_get_system_metrics(SM_CYHSCROLL);
    int32_t rw = s.ref.right, rh = s.ref.bottom;
    if (!s.given[2]) s.b.width = c > 0 ? (int32_t)std::min<int64_t>(w, rw) : rw / 2;
    if (!s.given[3]) {
        bool bar = s.reference && (s.reference[GREC_CLASS] == GC_TOOLBAR || initrect_has_coolband_ancestor(s.reference));
        if (bar) s.b.height = (int32_t)h;
        else if (r > 0) s.b.height = drop ? (int32_t)h : (int32_t)std::min<int64_t>(h, rh / 2);
        else s.b.height = initrect_ref_h(s) / 2;
    }
    if (!s.given[0]) s.b.left = (rw - s.b.width) / 2;
    if (!s.given[1]) s.b.top = (rh - s.b.height) / 2;
}

// ---- Bars ----

// A Button of Style Push that shows no Picture.
static bool initrect_plain_push(const uint8_t *r) {
    return r && r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == GC_BUTTON && r[GREC_STYLE] == 0 &&
           !gui_held_value((Word)gui_rec_index(r), GS_PICTURE);
}

// The space between a tool bar's previous item and a new one: their EdgeStyle borders and one
// pixel between; without borders two plain push buttons (or one after a bordered item) share an
// edge.
static int32_t initrect_toolbar_spacing(Word prev, Word item) {
    int32_t ep = gui_edge_border_width(gui_edge_style(prev)), en = gui_edge_border_width(gui_edge_style(item));
    if (ep || en) return en + (ep ? 1 + ep : 0);
    uint8_t *pr = gui_object_find(prev), *nr = gui_object_find(item);
    return initrect_plain_push(nr) && ((gui_rec_flags(pr) & GF_BORDER) || initrect_plain_push(pr)) ? -1 : 0;
}

struct InitrectFlow {
    int32_t x, y, vgap, hgap, row_start;
};

// The far edge of the items before index that cover the start of a row (x = at; of a column
// along a vertical bar, y = at): the lowest bottom (rightmost right), or with near the highest
// top (leftmost left); 0 when none covers it.
static int32_t initrect_row_edge(Word bar, Word index, int32_t at, bool vertical, bool near) {
    int32_t edge = near ? INT32_MAX : INT32_MIN;
    QwRect cr;
    Word n = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(bar); c && c != index && n--; c = gui_next_sibling(c, 0)) {
        if (!gui_child_pixel_rect(c, &cr)) continue;
        int32_t lo = vertical ? cr.top : cr.left, hi = vertical ? cr.bottom : cr.right;
        if (lo > at || hi <= at) continue;
        int32_t start = vertical ? cr.left : cr.top, end = vertical ? cr.right : cr.bottom;
        edge = near ? std::min(edge, start) : std::max(edge, end);
    }
    return edge == INT32_MAX || edge == INT32_MIN ? 0 : edge;
}

// Where an item goes along a ToolBar, StatusBar or TabBar: after the previous item, or at the
// start of a new row (a new column along a vertical bar).
static void initrect_bar_flow(InitrectState &s) {
    Word index = (Word)gui_rec_index(s.r), bar = gui_parent_index(index);
    uint8_t *br = gui_object_find(bar);
    if (!br) return;
    int bcls = br[GREC_CLASS], align = br[GREC_ALIGN];
    bool vertical = align == INITRECT_ALIGN_LEFT || align == INITRECT_ALIGN_RIGHT;
    QwRect extent;
    gui_object_extent(bar, &extent);
    InitrectFlow f{0, 0, -24, 22, 0};
    if (bcls == GC_TOOLBAR) f = InitrectFlow{2, 2, vertical ? 0 : 3, vertical ? 7 : 0, 2};
    else if (bcls == GC_STATUSBAR) f = InitrectFlow{3, 3, 6, 7, 3};
    else if (align == INITRECT_ALIGN_TOP) f = InitrectFlow{0, extent.bottom - 22, -22, -24, 0};
    else if (align == INITRECT_ALIGN_LEFT) f = InitrectFlow{extent.right - 22, 0, -24, -22, 0};
    else if (align == INITRECT_ALIGN_BOTTOM) f = InitrectFlow{0, 0, 0, -24, 0};
    Word prev = 0;
    QwRect pr{0, 0, 0, 0}, cr;
    Word n = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(bar); c && c != index && n--; c = gui_next_sibling(c, 0))
        if (gui_child_pixel_rect(c, &cr)) prev = c, pr = cr;
    int32_t x = f.x, y = f.y;
    if (prev) {
        int32_t sp = bcls == GC_TOOLBAR ? initrect_toolbar_spacing(prev, index) : 0;
        bool top_tabs = bcls == GC_TABBAR && align == INITRECT_ALIGN_TOP, left_tabs = bcls == GC_TABBAR && align == INITRECT_ALIGN_LEFT;
        if (!vertical) {
            bool scrolled = (int32_t)gui_rec_u32(br, GREC_HSCROLL) == -1;
            if (pr.right + f.hgap + s.b.width <= extent.right || scrolled) {
                x = pr.right + f.hgap + sp, y = pr.top;
            } else {  // a new row below (above, for tabs along the top) the row's first items
                x = f.row_start, y = f.vgap + initrect_row_edge(bar, index, f.row_start, false, top_tabs);
            }
        } else {
            bool scrolled = (int32_t)gui_rec_u32(br, GREC_VSCROLL) == -1;
            if (pr.bottom + f.vgap + s.b.height <= extent.bottom || scrolled) {
                y = pr.bottom + f.vgap + sp, x = pr.left;
            } else {
                y = f.row_start, x = f.hgap + initrect_row_edge(bar, index, f.row_start, true, left_tabs);
            }
        }
    }
    if (!s.given[0]) s.b.left = x;
    if (!s.given[1]) s.b.top = y;
}

static bool initrect_is_flow_bar(const uint8_t *r) {
    return r && (r[GREC_CLASS] == GC_TOOLBAR || r[GREC_CLASS] == GC_STATUSBAR || r[GREC_CLASS] == GC_TABBAR);
}

// The bars and frames that take the free area their parent's aligned bars leave: a bar cut to
// its height or width by its Attach codes, a SubForm less the frame its style gives it.
static void initrect_bar_rule(InitrectState &s, uint32_t style) {
    Word index = (Word)gui_rec_index(s.r);
    QwRect free = s.ref;
    gui_child_clip_rect(gui_parent_index(index), &free, index);
    int cls = s.cls, align = s.r[GREC_ALIGN];
    uint32_t flags = gui_rec_flags(s.r);
    uint8_t *parent = gui_parent_record(s.r);
    bool session_own = parent && parent[GREC_CLASS] == GC_SESSION && (flags & GF_SIZEABLE);
    if (cls == GC_TOOLBAR || cls == GC_COOLBAR || cls == GC_TOOLCONTROL || cls == GC_STATUSBAR || cls == GC_TABBAR) {
        int32_t h = cls == GC_STATUSBAR ? 24 : cls == GC_TABBAR ? 25 : 30, w = h;
        if (session_own && cls == GC_TOOLBAR && align == INITRECT_ALIGN_TOP) h = 34;
        if (session_own && cls == GC_STATUSBAR && align == INITRECT_ALIGN_BOTTOM) h = 28;
        if (s.given[2]) w = s.b.width;
        if (s.given[3]) h = s.b.height;
        gui_attach_keep_size(s.r, &free, w, h);
        if (cls == GC_TOOLCONTROL && align != INITRECT_ALIGN_LEFT && align != INITRECT_ALIGN_RIGHT) free.bottom = free.top + 30;
    } else if (cls == GC_SUBFORM) {
        auto inset = [&](int32_t x, int32_t y) { free = QwRect{free.left + x, free.top + y, free.right - x, free.bottom - y}; };
        if ((style & WS_CAPTION) == WS_CAPTION) free.top += qw_get_system_metrics(SM_CYCAPTION);
        if (style & WS_THICKFRAME) {
            inset(qw_get_system_metrics(SM_CXFRAME), qw_get_system_metrics(SM_CYFRAME));
        } else if ((flags & GF_BORDER) || (style & WS_BORDER)) {
            bool own_line = (flags & GF_BORDER) && !(flags & GF_SIZEABLE);
            if (own_line) inset(1, 1);
            else inset(qw_get_system_metrics(SM_CXBORDER), qw_get_system_metrics(SM_CYBORDER));
        }
        int32_t e = gui_edge_border_width(gui_edge_style(index));
        inset(e, e);
        if ((int32_t)gui_rec_u32(s.r, GREC_VSCROLL) == -1) free.right -= qw_get_system_metrics(SM_CXVSCROLL);
        if ((int32_t)gui_rec_u32(s.r, GREC_HSCROLL) == -1) free.bottom -= qw_get_system_metrics(SM_CYHSCROLL);
    }
    if (!s.given[0]) s.b.left = free.left;
    if (!s.given[1]) s.b.top = free.top;
    if (!s.given[2]) s.b.width = qw_rect_width(free);
    if (!s.given[3]) s.b.height = qw_rect_height(free);
}

static void initrect_scroll_rule(InitrectState &s) {
    Word index = (Word)gui_rec_index(s.r);
    gui_child_clip_rect(gui_parent_index(index), &s.ref, index);
    int align = s.r[GREC_ALIGN];
    auto keep = [&](int i, int32_t v) {
        if (!s.given[i]) (&s.b.left)[i == 0 ? 0 : i == 1 ? 1 : i == 2 ? 2 : 3] = v;
    };
    if ((int32_t)gui_rec_u32(s.r, GREC_VSCROLL) == -1) {
        keep(2, INITRECT_UNSET);
        keep(3, initrect_ref_h(s));
        keep(0, align == INITRECT_ALIGN_RIGHT ? INITRECT_UNSET : 0);
        keep(1, s.ref.top);
        if (align == INITRECT_ALIGN_LEFT && !s.given[0]) s.b.left = s.ref.left;
    } else {
        keep(3, INITRECT_UNSET);
        keep(2, initrect_ref_w(s));
        keep(0, s.ref.left);
        keep(1, align == INITRECT_ALIGN_BOTTOM || align == 0 ? INITRECT_UNSET : s.ref.top);
    }
    if (s.b.left == INITRECT_UNSET) s.b.left = s.ref.right - qw_get_system_metrics(SM_CXVSCROLL);
    if (s.b.top == INITRECT_UNSET) s.b.top = s.ref.bottom - qw_get_system_metrics(SM_CYHSCROLL);
    if (s.b.width == INITRECT_UNSET) s.b.width = qw_get_system_metrics(SM_CXVSCROLL);
    if (s.b.height == INITRECT_UNSET) s.b.height = qw_get_system_metrics(SM_CYHSCROLL);
}

// Classes measured by text; the rest take the box as converted.
static bool initrect_text_measured(int cls) {
    switch (cls) {
    case GC_FORM: case GC_STATIC: case GC_EDIT: case GC_LIST: case GC_GROUP: case GC_COMBO: case GC_SM:
    case GC_GRID: case GC_TRACKBAR: case GC_RICHEDIT: case GC_DRAGLIST: case GC_TREEVIEW: case GC_LISTVIEW:
    case GC_MMCONTROL: case GC_PROPERTYSHEET: case GC_SPINNER: case GC_ACTIVEXCONTROL: case GC_DATETIMEPICKER:
    case GC_COMBOEX: case INITRECT_HOTKEY: case INITRECT_ANIMATION: case GC_BUTTONEDIT: case GC_HTMLRENDERER:
        return true;
    default: return false;
    }
}

// Step 3: false when the later steps do not apply.
static bool initrect_by_class(InitrectState &s, uint32_t style) {
    switch (s.cls) {
    case GC_BUTTON: case GC_LABEL: case GC_UPDOWN: case INITRECT_COLORBUTTON: initrect_caption_rule(s); return true;
    case GC_SCROLL: initrect_scroll_rule(s); return false;
    case GC_PROGRESSBAR: initrect_centre(s, initrect_ref_w(s) / 2, qw_get_system_metrics(SM_CYHSCROLL)); return false;
    case GC_MDICLIENT: case GC_TOOLBAR: case GC_STATUSBAR: case GC_TABBAR: case GC_SUBFORM: case GC_COOLBAR:
    case GC_TOOLCONTROL: case GC_TABCONTROL:
        if (s.reference && s.reference[GREC_CLASS] == GC_MDICLIENT) initrect_text_rule(s);
        else initrect_bar_rule(s, style);
        return true;
    case GC_STATUSFIELD:
        if (!s.given[2]) s.b.width = 100;
        if (!s.given[3]) s.b.height = 18;
        if (!s.given[0]) s.b.left = 7;
        if (!s.given[1]) s.b.top = 3;
        return true;
    case GC_TABBTN: {
        uint8_t *bar = gui_parent_record(s.r);
        int align = bar ? bar[GREC_ALIGN] : 0;
        bool side = align == INITRECT_ALIGN_LEFT || align == INITRECT_ALIGN_RIGHT;
        if (!s.given[2]) s.b.width = side ? 22 : 80;
        if (!s.given[3]) s.b.height = side ? 80 : 22;
        if (!s.given[0]) s.b.left = 0;
        if (!s.given[1]) s.b.top = 0;
        return true;
    }
    default:
        if (initrect_text_measured(s.cls)) {
            initrect_text_rule(s);
            return true;
        }
        return false;  // taken as converted
    }
}

// Flows an item along its bar, or pulls a box back into the reference (not inside an
// MDIClient).
static void initrect_fit(InitrectState &s) {
    if (s.reference && s.reference[GREC_CLASS] == GC_MDICLIENT) return;
    if (initrect_is_flow_bar(s.reference) && (!s.given[0] || !s.given[1])) {
        initrect_bar_flow(s);
        return;
    }
    int32_t right = s.ref.right, bottom = s.ref.bottom;
    if (!s.given[0] && right && s.b.left + s.b.width > right) s.b.left = right - s.b.width;
    if (s.b.left + s.b.width > right && !s.given[2] && s.b.left >= 0 && s.b.left < right) s.b.width = right - s.b.left;
    if (!s.given[1] && bottom && s.b.top + s.b.height > bottom) s.b.top = bottom - s.b.height;
    bool keep_height = initrect_drop_down(s);
    if (s.b.top + s.b.height > bottom && !s.given[3] && !keep_height && s.b.top >= 0 && s.b.top < bottom)
        s.b.height = bottom - s.b.top;
}

int gui_initial_rect(Word index, CoordBox *box, uint32_t flags) {
    uint8_t *r = gui_object_get(index);
    InitrectState s{};
    s.r = r;
    s.cls = r[GREC_CLASS];
    float ps[4];
    for (int i = 0; i < 4; i++) ps[i] = gui_rec_float(r, GREC_POSN + 4 * i);
    coord_box_to_pixels_in_parent(r, &s.b, ps);
    s.given[0] = s.b.left != GUI_NOT_GIVEN, s.given[1] = s.b.top != GUI_NOT_GIVEN;
    s.given[2] = s.b.width != GUI_NOT_GIVEN, s.given[3] = s.b.height != GUI_NOT_GIVEN;
    if (s.given[2] && s.b.width < 0) s.b.width = -s.b.width;
    if (s.given[3] && s.b.height < 0) s.b.height = -s.b.height;
    s.reference = coord_reference_object(r);
    coord_reference_rect(s.reference, &s.ref);
    // In a TabControl, or a SubForm on a TabButton's page: the tabs' display area.
    Word tab = s.cls == GC_SUBFORM ? tab_of_page(index) : 0;
    uint8_t *tabs = tab && gui_object_class(tab) == GC_TABBUTTON ? gui_parent_record(gui_object_find(tab))
                    : s.reference && s.reference[GREC_CLASS] == GC_TABCONTROL ? s.reference : nullptr;
    if (QwHwnd tw = tabs ? (QwHwnd)gui_object_hwnd((Word)gui_rec_index(tabs)) : 0) {
        qw_get_client_rect(tw, &s.ref);
        tab_adjust_rect(tw, &s.ref);
    }
    bool later = initrect_by_class(s, flags);
    r = gui_object_get(index);
    s.r = r;
    if (later) {
        initrect_fit(s);
        bool window = r[GREC_KIND] == GK_WINDOW && s.cls != GC_MDICLIENT;
        if (window && gui_edge_style_raw(index) == EDGE_RECESS) {
            bool in_toolbar = s.reference && s.reference[GREC_CLASS] == GC_TOOLBAR;
            if (!s.given[0] && !in_toolbar) s.b.left -= 2;
            if (!s.given[1] && !in_toolbar) s.b.top -= 2;
            if (!s.given[2]) s.b.width += 4;
            if (!s.given[3]) s.b.height += 4;
        }
        if (initrect_drop_down(s)) {
            int32_t ch = (char_cell(r) >> 16) & 0xFFFF;
            int64_t c = 0, rows = 0;
            initrect_rows_cols(s, &c, &rows);
            s.b.height += combo_item_height(r, ch) * (int32_t)(rows + 1) + 2;
        }
    }
    *box = s.b;
    return 1;
}

QwRect gui_initial_window_rect(Word index, uint32_t flags) {
    CoordBox b{};
    gui_initial_rect(index, &b, flags);
    auto v = [](int32_t x) { return x == GUI_NOT_GIVEN ? 0 : x; };
    int32_t left = v(b.left), top = v(b.top);
    return QwRect{left, top, left + v(b.width), top + v(b.height)};
}

void window_box_for_client(uint8_t *r, CoordBox *box, uint32_t style, uint32_t ex_style) {
    if (box->left == INITRECT_NOT_SET) box->left = 0;
    if (box->top == INITRECT_NOT_SET) box->top = 0;
    bool wide = box->width != INITRECT_NOT_SET, tall = box->height != INITRECT_NOT_SET;
    QwRect rect{box->left, box->top, box->left + (wide ? box->width : 0), box->top + (tall ? box->height : 0)};
    QwPoint bars = gui_form_scroll_room(r);
    rect.right += bars.x, rect.bottom += bars.y;
    qw_adjust_window_rect_ex(&rect, style & ~(WS_VSCROLL | WS_HSCROLL), false, ex_style);
    int32_t e = gui_form_edge_room(r);
    rect = QwRect{rect.left - e, rect.top - e, rect.right + e, rect.bottom + e};
    box->left = rect.left, box->top = rect.top;
    if (wide) box->width = qw_rect_width(rect);
    if (tall) box->height = qw_rect_height(rect);
}

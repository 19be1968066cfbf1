// The shared ground of the drawn graphical objects (see model.h).
#include "gui/grafx/model.h"

#include <algorithm>
#include <cmath>

#include "err.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/scale.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/shadow.h"
#include "memory/pockutil.h"
#include "names/ns.h"

GraphicsDrawState grafx_state{};

static const char GRAFX_MODEL_SOURCE[] = "grafx";
enum GrafxModelLine { GRAFX_L_LENGTH = 11, GRAFX_L_RANK = 12, GRAFX_L_NESTED = 13, GRAFX_L_COLOUR = 14 };

bool grafx_quiet;

void grafx_raise(uint32_t number, int line) {
    if (grafx_quiet) throw GrafxQuietFailure{};
    err_raise(number, 0, 0, GRAFX_MODEL_SOURCE, line);
}

[[noreturn]] static void grafx_model_error(uint32_t number, int line) { grafx_raise(number, line); }

int32_t grafx_sat(int64_t v) { return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

int32_t grafx_round(double v) {
    double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    if (!(r == r)) return 0;  // no number
    return (int32_t)std::clamp(r, -2147483648.0, 2147483647.0);
}

Word grafx_value(int slot) { return grafx_state.object ? gui_held_value(grafx_state.object, slot) : 0; }

bool grafx_is_numeric(const Word *a) {
    int t = ws_elem_type(a);
    return ws_kind(a) == BK_SIMPLE && ((t >= ET_BOOL && t <= ET_DOUBLE) || t == ET_INT64);
}

double grafx_number(const Word *a, Word i) {
    const Word *data = ws_array_data(const_cast<Word *>(a));
    switch (ws_elem_type(a)) {
    case ET_DOUBLE: return reinterpret_cast<const double *>(data)[i];
    case ET_INT32: return reinterpret_cast<const int32_t *>(data)[i];
    case ET_INT64: return (double)reinterpret_cast<const int64_t *>(data)[i];
    default: return pk_item_as_double(a, (int64_t)i, 0);
    }
}

static bool grafx_simple_numeric(const Word *a) { return grafx_is_numeric(a) || (ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 0); }

// The item of a simple array that serves item i: the one value for all, or item i of one per
// item (another count is LENGTH ERROR).
static Word grafx_item_at(const Word *a, int32_t i) {
    Word n = ws_array_count(a);
    if (ws_rank(a) == 0 || n == 1) return 0;
    if (n != (Word)grafx_state.item_count) grafx_model_error(EN_LENGTH, GRAFX_L_LENGTH);
    return (Word)i < n ? (Word)i : 0;
}

double grafx_item_real(Word value, int32_t i, double dflt) {
    if (!ws_is_block(value)) return dflt;
    Word *a = ws_ptr(value);
    if (ws_array_count(a) == 0) return dflt;
    Word k = grafx_item_at(a, i);
    if (grafx_simple_numeric(a)) return grafx_number(a, k);
    Word item = ws_kind(a) == BK_NESTED ? ws_array_data(a)[k] : 0;
    if (!ws_is_block(item) || !grafx_simple_numeric(ws_ptr(item)) || ws_array_count(ws_ptr(item)) != 1)
        grafx_model_error(EN_DOMAIN, GRAFX_L_NESTED);
    return grafx_number(ws_ptr(item), 0);
}

// One item of a fill that is no nested array: a style number, or an object named or referred to.
static FillItem grafx_fill_of(Word owner_index, Word value, int32_t i, int32_t dflt) {
    Word *a = ws_is_block(value) && !is_ns_ref(value) ? ws_ptr(value) : nullptr;
    if (a && grafx_simple_numeric(a)) {
        if (ws_array_count(a) == 0) return FillItem{dflt, 0, 0};
        return FillItem{(int16_t)pk_item_as_int(a, (int64_t)grafx_item_at(a, i), dflt), 0, 0};
    }
    Word picture = gui_value_to_object(owner_index, value);
    return picture ? FillItem{-2, (int32_t)picture, 1} : FillItem{dflt, 0, 0};
}

FillItem grafx_item_fill(Word owner_index, Word value, int32_t i, int32_t dflt) {
    if (!value) return FillItem{dflt, 0, 0};
    Word *a = ws_is_block(value) && !is_ns_ref(value) ? ws_ptr(value) : nullptr;
    if (!a || ws_kind(a) != BK_NESTED) return grafx_fill_of(owner_index, value, i, dflt);
    Word n = ws_array_count(a);
    bool measuring = !grafx_state.dc;
    if (measuring && ws_rank(a) > 1) grafx_model_error(EN_RANK, GRAFX_L_RANK);
    if (measuring && n != 1 && n != (Word)grafx_state.item_count) grafx_model_error(EN_LENGTH, GRAFX_L_LENGTH);
    if (n == 0) return FillItem{dflt, 0, 0};
    Word item = ws_array_data(a)[n == 1 || (Word)i >= n ? 0 : (Word)i];
    if (ws_is_block(item) && !is_ns_ref(item) && ws_kind(ws_ptr(item)) == BK_NESTED)
        grafx_model_error(EN_DOMAIN, GRAFX_L_NESTED);
    return grafx_fill_of(owner_index, item, i, dflt);
}

// A colour parsed whole; 0 (the default) when it does not parse.
static uint32_t grafx_parse_colour(Word value) {
    ResolvedColor rc{};
    uint32_t spec = 0;
    if (err_guarded([&] {
            if (gui_parse_color(value, &rc)) spec = gui_color_spec_pack(&rc);
        }))
        return 0;
    return spec;
}

uint32_t grafx_item_color(Word value, int32_t i) {
    if (!ws_is_block(value) || is_ns_ref(value)) return 0;
    Word *a = ws_ptr(value);
    Word n = ws_array_count(a);
    if (ws_kind(a) == BK_NESTED) {
        if (ws_rank(a) == 0) return grafx_parse_colour(ws_array_data(a)[0]);
        if (n != (Word)grafx_state.item_count) grafx_model_error(EN_LENGTH, GRAFX_L_LENGTH);
        return grafx_parse_colour(ws_array_data(a)[(Word)i < n ? (Word)i : 0]);
    }
    if (grafx_state.item_count == 1) return grafx_parse_colour(value);
    if (n == 0) return 0;
    if (n > 1 && n != (Word)grafx_state.item_count) grafx_model_error(EN_LENGTH, GRAFX_L_LENGTH);
    int8_t mode = (int8_t)(uint8_t)pk_item_as_int(a, (int64_t)((Word)i < n ? (Word)i : 0), 0);
    if (mode > 0 || mode == -128) grafx_model_error(EN_DOMAIN, GRAFX_L_COLOUR);
    return (uint8_t)mode;
}

bool grafx_length_fits(Word value, int32_t *n) {
    if (!ws_is_block(value) || is_ns_ref(value)) return true;
    Word *a = ws_ptr(value);
    if (ws_rank(a) == 0 || (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)))) return true;
    int32_t length = (int32_t)a[3];
    if (*n == 1) *n = length ? length : 1;
    return *n == 1 || length == 1 || length == *n;
}

int32_t grafx_check_length(Word value, int32_t n) {
    if (!grafx_length_fits(value, &n)) grafx_model_error(EN_LENGTH, GRAFX_L_LENGTH);
    return n;
}

int32_t grafx_count_items(int cls, int32_t n) {
    if (grafx_state.dc) return n;
    n = grafx_check_length(grafx_value(GRAFX_S_START), n);
    n = grafx_check_length(grafx_value(GRAFX_S_END), n);
    if (cls == GRAFX_ELLIPSE) n = grafx_check_length(grafx_value(GRAFX_S_LWIDTH), n);
    if (cls == GRAFX_CIRCLE) n = grafx_check_length(grafx_value(GRAFX_S_RADIUS), n);
    return n;
}

int32_t grafx_max_line_width(const double *widths, Word n) {
    int32_t w = 1;
    for (Word i = 0; i < n; i++) w = std::max(w, grafx_round(std::abs(widths[i])));
    return w;
}

bool grafx_needs_region(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return false;
    if (gui_rec_flags(r) & GRAFX_F_DRAG_ITSELF) return true;
    if (gui_has_mouse_binding(index)) return true;
    if (ws_is_block(gui_held_value(index, GS_CURSOR)) && gui_cursor_icon(index, 0)) return true;
    return gui_object_class(gui_parent_index(index)) == GC_GRID;
}

// ---- Passes ----

GrafxPass::GrafxPass(Word index, QwHdc dc, uint32_t flags) : saved(grafx_state), saved_scale(grafx_scale) {
    grafx_state.object = index;
    grafx_state.dc = dc;
    grafx_state.flags = flags;
    grafx_state.bounds = GRAFX_EMPTY_BOUNDS;
    grafx_state.item_count = 1;
    grafx_state.clamped = false;
    grafx_set_scale(gui_parent_index(index), dc);
    uint8_t *r = gui_object_find(index);
    int coord = r ? gui_effective_coord(r) : -1;
    grafx_select_converters(coord < 0 ? COORD_REAL : coord);
    grafx_ensure_pixel_cache(index);
}

GrafxPass::~GrafxPass() {
    grafx_state = saved;
    grafx_scale = saved_scale;
}

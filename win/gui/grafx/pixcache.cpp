// The pixel cache of the drawn graphical objects (see pixcache.h).
//
// Plan: a conversion first finds its entry; otherwise it reads the value's shape (raising
// before anything is made), makes the entry's array with the value held in a local root (the
// arrays may move while it is made), converts every item without allocating and only then
// stores the entry.
#include "gui/grafx/pixcache.h"

#include <algorithm>
#include <cstring>

#include "err.h"
#include "gui/grafx/model.h"
#include "gui/grafx/scale.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/repaint.h"
#include "host/draw/region.h"
#include "memory/regs.h"

QwRect grafx_point_bounds = GRAFX_EMPTY_BOUNDS;
uint64_t grafx_pixel_conversions;

enum GrafxCacheLine { GRAFX_L_PAIR_CHARS = 21, GRAFX_L_PAIR_LENGTH = 22, GRAFX_L_PAIR_RANK = 23, GRAFX_L_CHECK_POINTS = 24 };
const Word GRAFX_CACHE_SLOTS = 4;

[[noreturn]] static void grafx_cache_error(uint32_t number, int line) { grafx_raise(number, line); }

static Word *grafx_block_of(Word w) { return ws_is_block(w) ? ws_ptr(w) : nullptr; }

// ---- The cache ----

static Word *grafx_cache_word(Word index) {
    Word *b = gui_object_block(index);
    Word *cb = b ? grafx_block_of(b[GOB_CLASS_BLOCK]) : nullptr;
    return cb ? &cb[GCB_PIXEL_CACHE] : nullptr;
}

static Word *grafx_cache_of(Word index) {
    Word *w = grafx_cache_word(index);
    return w ? grafx_block_of(*w) : nullptr;
}

static Word *grafx_new_pointers(Word n) {
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    memset(ws_array_data(v), 0, n * sizeof(Word));
    return v;
}

Word grafx_polyline_count(Word points) {
    Word *a = grafx_block_of(points);
    if (!a) return 0;
    if (ws_kind(a) != BK_NESTED) return 1;
    if (ws_rank(a) == 0) return 0;
    Word *first = ws_array_count(a) ? grafx_block_of(ws_array_data(a)[0]) : nullptr;
    bool several = first && (ws_kind(first) == BK_NESTED || ws_rank(first) == 2);
    return several ? ws_array_count(a) : 1;
}

void grafx_new_pixel_cache(Word index, Word n) {
    Word *w = grafx_cache_word(index);
    if (!w || ws_is_block(*w)) return;
    LocalRoot cache;
    roots_link(&cache, ws_word(grafx_new_pointers(GRAFX_CACHE_SLOTS)));
    Word entries = ws_word(grafx_new_pointers(n));
    ws_array_data(ws_ptr(cache.value))[GRAFX_CACHE_POINTS] = entries;
    roots_unlink(&cache);
    w = grafx_cache_word(index);
    if (w) *w = cache.value;  // a small code in the word is no reference
    else slot_release(&cache.value);
}

void grafx_ensure_pixel_cache(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || grafx_cache_of(index)) return;
    int cls = r[GREC_CLASS];
    bool lines = cls == GRAFX_POLY || cls == GRAFX_MARKER;
    Word points = gui_held_value(index, GRAFX_S_POINTS);
    Word *a = grafx_block_of(points);
    grafx_new_pixel_cache(index, lines && a && ws_kind(a) == BK_NESTED ? grafx_polyline_count(points) : 1);
}

void grafx_release_pixel_cache(Word index) {
    Word *w = grafx_cache_word(index);
    if (!w) return;
    if (ws_is_block(*w)) slot_release(w);
    *w = 0;
}

// The cell of an entry: the slot, or entry of slot 0's entries (null past them).
static Word *grafx_entry_cell(Word index, int slot, int entry) {
    Word *cache = grafx_cache_of(index);
    if (!cache || slot < 0 || slot >= (int)GRAFX_CACHE_SLOTS) return nullptr;
    Word *cell = &ws_array_data(cache)[slot];
    if (entry < 0) return cell;
    Word *entries = grafx_block_of(*cell);
    return entries && (Word)entry < ws_array_count(entries) ? &ws_array_data(entries)[entry] : nullptr;
}

// ---- Pairs ----

enum GrafxPairForm { GRAFX_PAIR_ONE, GRAFX_PAIR_ROWS, GRAFX_PAIR_SPLIT };
struct GrafxPairSource {
    int form;
    Word count;
};

static void grafx_require_numbers(const Word *a) {
    if (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a))) grafx_cache_error(EN_DOMAIN, GRAFX_L_PAIR_CHARS);
    if (!grafx_is_numeric(a) && !(ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 0))
        grafx_cache_error(EN_DOMAIN, GRAFX_L_PAIR_CHARS);
}

static GrafxPairSource grafx_pair_source(Word *a) {
    if (ws_kind(a) == BK_NESTED) {
        if (ws_array_count(a) != 2) grafx_cache_error(EN_LENGTH, GRAFX_L_PAIR_LENGTH);
        Word *ys = grafx_block_of(ws_array_data(a)[0]), *xs = grafx_block_of(ws_array_data(a)[1]);
        if (!ys || !xs) grafx_cache_error(EN_DOMAIN, GRAFX_L_PAIR_CHARS);
        grafx_require_numbers(ys);
        grafx_require_numbers(xs);
        Word ny = ws_array_count(ys), nx = ws_array_count(xs);
        if (ny != nx && ny != 1 && nx != 1) grafx_cache_error(EN_LENGTH, GRAFX_L_PAIR_LENGTH);
        return GrafxPairSource{GRAFX_PAIR_SPLIT, ny == 0 || nx == 0 ? 0 : std::max(ny, nx)};
    }
    grafx_require_numbers(a);
    if (ws_rank(a) == 1) {
        if (ws_array_count(a) != 2) grafx_cache_error(EN_LENGTH, GRAFX_L_PAIR_LENGTH);
        return GrafxPairSource{GRAFX_PAIR_ONE, 1};
    }
    if (ws_rank(a) == 2) {
        if (a[4] != 2) grafx_cache_error(EN_LENGTH, GRAFX_L_PAIR_LENGTH);
        return GrafxPairSource{GRAFX_PAIR_ROWS, a[3]};
    }
    grafx_cache_error(EN_RANK, GRAFX_L_PAIR_RANK);
}

// The unconverted (y, x) of pair i.
static void grafx_pair_at(Word *a, int form, Word i, double *y, double *x) {
    if (form == GRAFX_PAIR_SPLIT) {
        Word *ys = ws_ptr(ws_array_data(a)[0]), *xs = ws_ptr(ws_array_data(a)[1]);
        *y = grafx_number(ys, ws_array_count(ys) == 1 || i >= ws_array_count(ys) ? 0 : i);
        *x = grafx_number(xs, ws_array_count(xs) == 1 || i >= ws_array_count(xs) ? 0 : i);
        return;
    }
    Word row = form == GRAFX_PAIR_ONE ? 0 : i;
    *y = grafx_number(a, 2 * row);
    *x = grafx_number(a, 2 * row + 1);
}

static void grafx_extend_bounds(double x, double y) {
    QwRect &b = grafx_point_bounds;
    int32_t px = (int32_t)std::clamp(x, -2147483648.0, 2147483647.0);
    int32_t py = (int32_t)std::clamp(y, -2147483648.0, 2147483647.0);
    b.left = std::min(b.left, px), b.right = std::max(b.right, px);
    b.top = std::min(b.top, py), b.bottom = std::max(b.bottom, py);
}

template <typename T> static void grafx_extend_by(const T *pairs, Word n) {
    if constexpr (sizeof(T) == sizeof(double)) {
        for (Word i = 0; i < n; i++) grafx_extend_bounds(pairs[2 * i], pairs[2 * i + 1]);
    } else {
        QwRect &b = grafx_point_bounds;
        int32_t left = b.left, top = b.top, right = b.right, bottom = b.bottom;
        for (Word i = 0; i < n; i++) {
            left = std::min(left, pairs[2 * i]), right = std::max(right, pairs[2 * i]);
            top = std::min(top, pairs[2 * i + 1]), bottom = std::max(bottom, pairs[2 * i + 1]);
        }
        b = QwRect{left, top, right, bottom};
    }
}

// One pair conversion: T double (the real converters) or int32_t (the integer ones).
template <typename T> static PixelPairs grafx_pairs(Word value, int is_size, int slot, int entry) {
    const int type = sizeof(T) == sizeof(double) ? ET_DOUBLE : ET_INT32;
    ScaleContext &s = grafx_scale;
    s.user_origin_x = is_size ? 0 : s.range_x_lo;
    s.user_origin_y = is_size ? 0 : s.range_y_lo;
    s.cell_point = nullptr;
    Word index = grafx_state.object;
    if (Word *cell = grafx_entry_cell(index, slot, entry); cell && ws_is_block(*cell)) {
        Word *cached = ws_ptr(*cell);
        if (ws_elem_type(cached) != type || ws_rank(cached) != 2) return PixelPairs{0, nullptr, 0};
        Word n = cached[3];
        grafx_extend_by(reinterpret_cast<const T *>(ws_array_data(cached)), n);
        return PixelPairs{(int32_t)n, ws_array_data(cached), *cell};
    }
    Word *a = grafx_block_of(value);
    if (!a) return PixelPairs{0, nullptr, 0};
    GrafxPairSource source = grafx_pair_source(a);
    grafx_require_converters();
    LocalRoot held, out;
    roots_link(&held, ws_counted(value));  // counted: the object's slot has its own count
    Word *m = ws_alloc_array(type, 2, 2 * source.count);
    m[3] = source.count, m[4] = 2;
    roots_link(&out, ws_word(m));
    a = ws_ptr(held.value);
    T *d = reinterpret_cast<T *>(ws_array_data(ws_ptr(out.value)));
    for (Word i = 0; i < source.count; i++) {
        double y, x;
        grafx_pair_at(a, source.form, i, &y, &x);
        if constexpr (sizeof(T) == sizeof(double)) {
            if (is_size) grafx_set_cell_point(i);
            d[2 * i + 1] = s.to_px_y_real(y, is_size);
            d[2 * i] = s.to_px_x_real(x, is_size);
        } else {
            d[2 * i + 1] = s.to_px_y(y, is_size);
            d[2 * i] = s.to_px_x(x, is_size);
        }
    }
    grafx_extend_by(d, source.count);
    grafx_pixel_conversions++;
    roots_unlink(&out);
    roots_unlink(&held);
    slot_release(&held.value);
    Word result = out.value;
    Word *cell = grafx_entry_cell(index, slot, entry);
    if (cell && !ws_is_block(*cell)) *cell = result;
    else slot_release(&out.value);  // no cache to keep it: nothing may read it after this
    cell = grafx_entry_cell(index, slot, entry);
    if (!cell || *cell != result) return PixelPairs{0, nullptr, 0};
    return PixelPairs{(int32_t)source.count, ws_array_data(ws_ptr(result)), result};
}

PixelPairs grafx_pairs_to_pixels_real(Word value, int is_size, int slot, int entry) {
    return grafx_pairs<double>(value, is_size, slot, entry);
}

PixelPairs grafx_points_to_pixels(Word value, int is_size, int slot, int entry) {
    return grafx_pairs<int32_t>(value, is_size, slot, entry);
}

// ---- Lengths ----

const double *grafx_scalars_to_pixels(Word value, int vertical, int slot, Word *count) {
    *count = 0;
    Word index = grafx_state.object;
    if (Word *cell = grafx_entry_cell(index, slot, -1); cell && ws_is_block(*cell)) {
        Word *cached = ws_ptr(*cell);
        if (ws_elem_type(cached) != ET_DOUBLE) return nullptr;
        *count = ws_array_count(cached);
        return reinterpret_cast<const double *>(ws_array_data(cached));
    }
    Word *a = grafx_block_of(value);
    if (!a) return nullptr;
    if (ws_rank(a) > 1) grafx_cache_error(EN_RANK, GRAFX_L_PAIR_RANK);
    Word n = ws_array_count(a);
    if (ws_kind(a) == BK_NESTED) {
        for (Word i = 0; i < n; i++) {
            Word *item = grafx_block_of(ws_array_data(a)[i]);
            if (!item || !grafx_is_numeric(item) || ws_array_count(item) != 1) grafx_cache_error(EN_DOMAIN, GRAFX_L_PAIR_CHARS);
        }
    } else {
        grafx_require_numbers(a);
    }
    grafx_require_converters();
    LocalRoot held, out;
    roots_link(&held, ws_counted(value));
    roots_link(&out, ws_word(ws_alloc_array(ET_DOUBLE, 1, n)));
    a = ws_ptr(held.value);
    double *d = reinterpret_cast<double *>(ws_array_data(ws_ptr(out.value)));
    ScaleContext &s = grafx_scale;
    double origin_x = s.user_origin_x, origin_y = s.user_origin_y;
    s.user_origin_x = s.user_origin_y = 0;
    for (Word i = 0; i < n; i++) {
        double v = ws_kind(a) == BK_NESTED ? grafx_number(ws_ptr(ws_array_data(a)[i]), 0) : grafx_number(a, i);
        grafx_set_cell_point(i);
        if (slot == GRAFX_CACHE_LWIDTH && v >= 0) d[i] = v;
        else d[i] = std::abs(vertical ? s.to_px_y_real(v, 1) : s.to_px_x_real(v, 1));
    }
    s.user_origin_x = origin_x, s.user_origin_y = origin_y;
    grafx_pixel_conversions++;
    roots_unlink(&out);
    roots_unlink(&held);
    slot_release(&held.value);
    Word result = out.value;
    Word *cell = grafx_entry_cell(index, slot, -1);
    if (!cell || ws_is_block(*cell)) {
        slot_release(&out.value);
        return nullptr;
    }
    *cell = result;
    *count = n;
    return reinterpret_cast<const double *>(ws_array_data(ws_ptr(result)));
}

// ---- Points ----

bool grafx_points_item(Word points, Word i, double out[2]) {
    Word *a = grafx_block_of(points);
    if (a && ws_kind(a) == BK_NESTED && ws_array_count(a)) {
        Word *first = grafx_block_of(ws_array_data(a)[0]);
        if (first && (ws_kind(first) == BK_NESTED || ws_rank(first) == 2)) a = first;  // the first polyline
    }
    if (!a || ws_array_count(a) == 0) return false;
    if (ws_kind(a) == BK_NESTED) {
        if (ws_array_count(a) != 2) return false;
        Word *ys = grafx_block_of(ws_array_data(a)[0]), *xs = grafx_block_of(ws_array_data(a)[1]);
        if (!ys || !xs || !grafx_is_numeric(ys) || !grafx_is_numeric(xs)) return false;
        out[1] = grafx_number(ys, i < ws_array_count(ys) ? i : 0);
        out[0] = grafx_number(xs, i < ws_array_count(xs) ? i : 0);
        return true;
    }
    if (!grafx_is_numeric(a) || ws_array_count(a) < 2) return false;
    Word row = ws_rank(a) == 2 && a[4] >= 2 && i < a[3] ? i : 0;
    Word width = ws_rank(a) == 2 ? a[4] : 0;
    out[1] = grafx_number(a, row * width);
    out[0] = grafx_number(a, row * width + 1);
    return true;
}

void grafx_set_cell_point(Word i) {
    static double point[2];
    grafx_scale.cell_point = grafx_points_item(grafx_value(GRAFX_S_POINTS), i, point) ? point : nullptr;
}

// One polyline's shapes: a numeric matrix, a numeric 2-vector, a (ys xs) of numeric scalars or
// vectors whose lengths agree (else LENGTH ERROR).
static bool grafx_points_accepted(Word *a) {
    if (grafx_is_numeric(a)) return ws_rank(a) == 2 || (ws_rank(a) == 1 && ws_array_count(a) == 2);
    if (ws_kind(a) != BK_NESTED || ws_rank(a) != 1 || ws_array_count(a) != 2) return false;
    Word *ys = grafx_block_of(ws_array_data(a)[0]), *xs = grafx_block_of(ws_array_data(a)[1]);
    for (Word *p : {ys, xs})
        if (!p || !grafx_is_numeric(p) || ws_rank(p) > 1) return false;
    Word ny = ws_array_count(ys), nx = ws_array_count(xs);
    if (ny != nx && ny != 1 && nx != 1) grafx_cache_error(EN_LENGTH, GRAFX_L_CHECK_POINTS);
    return true;
}

void grafx_check_points(Word value) {
    Word *a = grafx_block_of(value);
    if (a && grafx_points_accepted(a)) return;
    if (!a || ws_kind(a) != BK_NESTED || ws_rank(a) != 1) grafx_cache_error(EN_DOMAIN, GRAFX_L_CHECK_POINTS);
    for (Word i = 0; i < ws_array_count(a); i++) {
        Word *item = grafx_block_of(ws_array_data(a)[i]);
        if (!item || !grafx_points_accepted(item)) grafx_cache_error(EN_DOMAIN, GRAFX_L_CHECK_POINTS);
    }
}

// The Points entry e of the pass's object: its polyline e when it has several.
static Word grafx_points_entry(int cls, Word points, Word e) {
    bool lines = cls == GRAFX_POLY || cls == GRAFX_MARKER;
    Word *a = grafx_block_of(points);
    if (lines && a && ws_kind(a) == BK_NESTED && grafx_polyline_count(points) > 1) return ws_array_data(a)[e];
    if (lines && a && ws_kind(a) == BK_NESTED && ws_array_count(a) && grafx_polyline_count(points) == 1) {
        Word *first = grafx_block_of(ws_array_data(a)[0]);
        if (first && (ws_kind(first) == BK_NESTED || ws_rank(first) == 2)) return ws_array_data(a)[0];
    }
    return points;
}

bool grafx_first_pixel_point(Word index, QwPoint *out, int want_size) {
    uint8_t *r = gui_object_find(index);
    if (!r) return false;
    int cls = r[GREC_CLASS];
    GrafxPass pass(index, 0, 0);
    int slot = want_size ? GRAFX_CACHE_SIZE : GRAFX_CACHE_POINTS, entry = want_size ? -1 : 0;
    Word value = grafx_value(want_size ? GRAFX_S_SIZE : GRAFX_S_POINTS);
    bool real = cls == GRAFX_IMAGE || cls == GRAFX_CIRCLE || (!want_size && (cls == GRAFX_ELLIPSE || cls == GRAFX_RECT));
    if (real) {
        PixelPairs p = grafx_pairs_to_pixels_real(value, want_size, slot, entry);
        if (p.count < 1) return false;
        const double *d = static_cast<const double *>(p.pairs);
        *out = QwPoint{grafx_round(d[0]), grafx_round(d[1])};
        return true;
    }
    PixelPairs p = grafx_points_to_pixels(want_size ? value : grafx_points_entry(cls, value, 0), want_size, slot, entry);
    if (p.count < 1) return false;
    const int32_t *d = static_cast<const int32_t *>(p.pairs);
    *out = QwPoint{d[0], d[1]};
    return true;
}

// ---- The reach of a drawing ----

int32_t grafx_half_line_width(const uint8_t *record) {
    int cls = record[GREC_CLASS];
    Word index = (Word)gui_rec_index(record);
    if (cls == GRAFX_IMAGE) return gui_edge_border_width(gui_edge_style(index));
    if (cls != GRAFX_POLY && cls != GRAFX_ELLIPSE && cls != GRAFX_CIRCLE && cls != GRAFX_RECT) return 1;
    int32_t w = 1;
    if (ws_is_block(gui_held_value(index, GRAFX_S_LWIDTH)) && gui_parent_index(index)) {
        // Values that do not convert (kept from an older workspace) draw the thinnest line.
        err_guarded([&] {
            GrafxPass pass(index, 0, 0);
            Word n = 0;
            const double *px = grafx_scalars_to_pixels(grafx_value(GRAFX_S_LWIDTH), 0, GRAFX_CACHE_LWIDTH, &n);
            w = px ? grafx_max_line_width(px, n) : 1;
        });
    }
    return (int32_t)(((int64_t)w + w % 2) / 2);
}

bool grafx_object_box(const uint8_t *record, QwRect *out) {
    QwGdiObj region = (QwGdiObj)gui_rec_u64(record, GREC_OS_HANDLE);
    if (!region || !qw_get_rgn_box(region, out)) return false;
    int32_t grow = grafx_half_line_width(record);
    *out = QwRect{grafx_sat((int64_t)out->left - grow), grafx_sat((int64_t)out->top - grow),
                  grafx_sat((int64_t)out->right + grow), grafx_sat((int64_t)out->bottom + grow)};
    return true;
}

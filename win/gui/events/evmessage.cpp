// Event messages: the nested vector a callback receives, built from the compact record the
// producers queue. One builder per event family, chosen by a table indexed by event number;
// every builder starts the message with qdq_message_head and appends its items in order.
//
// Items are made one at a time and stored at once into the message in the result register, so
// a compaction during the next allocation finds every item already rooted. Record fields are
// read into the builder's context first; the record itself (and its Data) is found again
// through the current-event slot whenever an item needs it after an allocation.
//
// Coordinates: a pixel point or rectangle is converted into the reporting object's system
// through the geometry conversions; a pixel system gives integers (truncated toward zero),
// the others floats.
#include "gui/events/evmessage.h"

#include <cmath>
#include <cstring>

#include "err.h"
#include "gui/dialogs/gestures.h"
#include "gui/grafx/measure.h"
#include "gui/props/coords.h"
#include "gui/grid/window/hittest.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/objref.h"
#include "gui/vocab.h"
#include "gui/windows/winutil.h"
#include "host/draw/syscolor.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "session/console.h"
#include "session/keytable.h"

// A graphical object's box: the area its drawing covers.
static int evm_graphic_box(Word index, QwRect *box) {
    uint8_t *r = gui_object_find(index);
    return r && grafx_object_box(r, box);
}

QdqMessageHooks qdq_message_hooks{evm_graphic_box, grid_hit_row_column, nullptr, nullptr, nullptr, gesture_read_info, nullptr};

namespace {

constexpr char EVM_INDEX_SOURCE[] = "qwind1.c";
// Classes of the graphical family that report no point.
const int GUIEVM_BITMAP = 25, GUIEVM_ICON = 26, GUIEVM_CURSOR = 27;
const int GUIEVM_STYLE_POINT = 25;  // a Locator's Style Point

// What a builder reads: the record's numbers, the object, the options and ⎕IO.
struct EvmContext {
    Word index;
    int64_t event;
    Word options;
    int64_t p[4];
    int64_t related;
    int32_t io;
    Word pos;  // the next item to write
};

Word *evm_record() { return qdq_current_record(); }
Word evm_data() {
    Word *r = evm_record();
    return r && ws_is_block(r[GER_DATA]) ? r[GER_DATA] : 0;
}

// Stores a counted item at the next place of the message.
void evm_put(EvmContext &c, Word item) {
    Word *m = ws_ptr(Rslt());
    if (c.pos >= ws_array_count(m)) {  // never past the head's count: a builder's own fault
        slot_release(&item);
        return;
    }
    ws_array_data(m)[c.pos++] = item;
}

Word evm_number(int64_t v) { return ws_word(pk_int64_double_scalar(v)); }
Word evm_float(double v) { return ws_word(pk_float_scalar(v)); }
Word evm_empty_text() { return ws_word(pk_vector_from_wstr(u"")); }
Word evm_empty_numbers() { return ws_counted(reg_ctx.shared_scalars[2]); }
Word evm_data_or_empty() {
    Word d = evm_data();
    return d ? ws_counted(d) : evm_empty_text();
}
Word evm_int_vector(const int32_t *v, Word n, int type) {
    Word *a = ws_alloc_array(type, 1, n);
    for (Word i = 0; i < n; i++) {
        if (type == ET_INT16) reinterpret_cast<int16_t *>(ws_array_data(a))[i] = (int16_t)v[i];
        else reinterpret_cast<int32_t *>(ws_array_data(a))[i] = v[i];
    }
    return ws_word(a);
}
Word evm_float_vector(const double *v, Word n) {
    Word *a = ws_alloc_array(ET_DOUBLE, 1, n);
    memcpy(ws_array_data(a), v, n * sizeof(double));
    return ws_word(a);
}
Word evm_empty_matrix() {
    Word *a = pk_alloc_matrix(ET_BOOL, 0, 0);
    return ws_word(a);
}

// ---- Coordinates ----

// What a build asks of one object again and again (its effective Coord, whether it has a
// window), found once per build: the object cannot change while its message is built.
struct EvmObjectFacts {
    Word index;  // 0: nothing known
    int coord;
    bool window;
};
EvmObjectFacts EvmFacts{0, -1, false};
const EvmObjectFacts &evm_facts(Word index) {
    if (EvmFacts.index != index) {
        uint8_t *r = gui_object_find(index);
        EvmFacts = EvmObjectFacts{index, r ? gui_effective_coord(r) : -1,
                                  r && r[GREC_KIND] != GK_GRAPHIC && gui_kind_is_window(r[GREC_KIND])};
    }
    return EvmFacts;
}
bool evm_pixel_system(Word index) {
    int c = evm_facts(index).coord;
    return c == COORD_SCALED || c == COORD_REAL;
}
Word evm_coord(Word index, float v) {
    return evm_pixel_system(index) ? ws_word(pk_int_scalar((int32_t)std::trunc(v))) : evm_float((double)v);
}
// A pixel rectangle into the object's system: y, x, height, width.
void evm_convert(Word index, const QwRect &px, float out[4]) {
    uint8_t *r = gui_object_find(index);
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!r) return;
    int c = evm_facts(index).coord;
    pixels_to_coord_rect(r, &px, out, gui_parent_record(r), c < 0 ? COORD_PROP : c);
}
bool evm_is_window(Word index) { return evm_facts(index).window; }
// A pixel point of the object's window as Y, X in its system: extents of the rectangle from the
// origin to the point. A graphical object measures from its bounding box's corner, in its
// parent's system when it uses User coordinates; others give 0 0. Answers the object whose
// system the point is in.
Word evm_point(Word index, int32_t x, int32_t y, float out[2]) {
    out[0] = out[1] = 0;
    uint8_t *r = gui_object_find(index);
    if (!r) return index;
    float v[4];
    if (evm_is_window(index)) {
        evm_convert(index, QwRect{0, 0, x, y}, v);
        out[0] = v[2], out[1] = v[3];
        return index;
    }
    QwRect box;
    int cls = r[GREC_CLASS];
    bool picture = cls == GUIEVM_BITMAP || cls == GUIEVM_ICON || cls == GUIEVM_CURSOR || cls == GC_IMAGELIST;
    if (r[GREC_KIND] != GK_GRAPHIC || picture || !qdq_message_hooks.graphic_box || !qdq_message_hooks.graphic_box(index, &box))
        return index;
    Word system = index;
    if (gui_effective_coord(r) == COORD_USER && gui_parent_index(index)) system = gui_parent_index(index);
    evm_convert(system, QwRect{0, 0, x - box.left, y - box.top}, v);
    out[0] = v[2], out[1] = v[3];
    return system;
}
void evm_put_point(EvmContext &c, int32_t x, int32_t y) {
    float yx[2];
    Word system = evm_point(c.index, x, y, yx);
    evm_put(c, evm_coord(system, yx[0]));
    evm_put(c, evm_coord(system, yx[1]));
}
void evm_put_rect(EvmContext &c, int64_t top, int64_t left, int64_t height, int64_t width) {
    float v[4] = {0, 0, 0, 0};
    if (evm_is_window(c.index))
        evm_convert(c.index, QwRect{(int32_t)left, (int32_t)top, (int32_t)(left + width), (int32_t)(top + height)}, v);
    for (float f : v) evm_put(c, evm_coord(c.index, f));
}
void evm_put_float_point(EvmContext &c, int32_t x, int32_t y) {
    float yx[2];
    evm_point(c.index, x, y, yx);
    evm_put(c, evm_float(yx[0]));
    evm_put(c, evm_float(yx[1]));
}

// ---- Index items ----

// An item as 32-bit integers of its shape with ⎕IO added; RANK ERROR above rank 2.
Word evm_index_item(Word item, int32_t io) {
    if (!ws_is_block(item)) return item;
    Word *a = ws_ptr(item);
    if (ws_rank(a) > 2) err_raise(4, 0, 0, EVM_INDEX_SOURCE, 1);
    if (io == 0) return ws_counted(item);
    Word n = ws_array_count(a);
    LocalRoot hold;
    roots_link(&hold, item);
    Word *out = ws_rank(a) == 2 ? pk_alloc_matrix(ET_INT32, a[3], a[4]) : ws_alloc_array(ET_INT32, ws_rank(a), n);
    a = ws_ptr(hold.value);
    roots_unlink(&hold);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(out));
    for (Word i = 0; i < n; i++) d[i] = pk_item_as_int(a, (int64_t)i, 0) + io;
    return ws_word(out);
}
Word evm_data_count() {
    Word d = evm_data();
    return d ? ws_array_count(ws_ptr(d)) : 0;
}
Word evm_data_item(Word i) {  // item i of D, counted (a simple D gives its scalar)
    Word d = evm_data();
    if (!d) return evm_empty_text();
    Word *a = ws_ptr(d);
    if (ws_elem_type(a) == ET_POINTER) return ws_counted(ws_array_data(a)[i]);
    Word out = 0;
    pk_item_scalar(&out, a, (int64_t)i);
    return out;
}

// ---- Items of keys and mice ----

Word evm_shift_index_or_zero(int64_t v, int32_t io) { return evm_number(v < 0 ? 0 : v + io); }

void evm_mouse_items(EvmContext &c, int32_t msg, int32_t keyflags, int32_t shift, int32_t x, int32_t y) {
    evm_put_point(c, x, y);
    evm_put(c, evm_number(qdq_mouse_button(msg, keyflags)));
    evm_put(c, evm_number(shift & 7));
}

// ---- The families ----

typedef void (*EvmBuilder)(EvmContext &c);

void evm_head(EvmContext &c, Word count) {
    qdq_message_head(c.index, c.event, count, c.options);
    c.pos = 2;
}

void evm_none(EvmContext &c) { evm_head(c, 0); }
void evm_mouse(EvmContext &c) {
    evm_head(c, 4);
    evm_mouse_items(c, (int32_t)c.p[0], (int32_t)c.related, (int32_t)c.p[1], (int32_t)c.p[3], (int32_t)c.p[2]);
}
void evm_wheel(EvmContext &c) {
    evm_head(c, 7);
    evm_mouse_items(c, 522, (int32_t)c.p[1], (int32_t)c.p[0], (int32_t)c.p[3], (int32_t)c.p[2]);
    uint32_t lines = 3;
    qw_system_parameters_info(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    evm_put(c, evm_number((int32_t)c.related));
    evm_put(c, evm_number(lines));
    evm_put(c, evm_number(120));
}
void evm_related(EvmContext &c) {
    evm_head(c, 1);
    evm_put(c, qdq_message_object((Word)(int32_t)c.related, c.options));
}
void evm_drag_over(EvmContext &c) {
    evm_head(c, 2);
    evm_put(c, qdq_message_object((Word)(int32_t)c.related, c.options));
    evm_put(c, evm_number(c.p[0]));
}
void evm_drag_drop(EvmContext &c) {
    evm_head(c, 6);
    evm_put(c, qdq_message_object((Word)(int32_t)c.related, c.options));
    int16_t y = (int16_t)(c.p[0] & 0xFFFF), x = (int16_t)((c.p[0] >> 16) & 0xFFFF);
    int16_t h = (int16_t)(c.p[1] & 0xFFFF), w = (int16_t)((c.p[1] >> 16) & 0xFFFF);
    evm_put_rect(c, y, x, h, w);
    evm_put(c, evm_number(c.p[2]));
}
void evm_drag_list(EvmContext &c) {
    evm_head(c, 3);
    evm_put(c, evm_number(c.p[0] + c.io));
    evm_put(c, evm_number(c.p[1] + c.io));
    evm_put(c, evm_number(c.p[2]));
}
void evm_key_items(EvmContext &c) {
    evm_put(c, qdq_input_code((int32_t)c.p[1], (int32_t)c.p[2], (int32_t)c.p[3]));
    for (int i = 1; i < 4; i++) evm_put(c, evm_number(c.p[i]));
}
void evm_key(EvmContext &c) {
    evm_head(c, 4);
    evm_key_items(c);
}
void evm_grid_key(EvmContext &c) {
    evm_head(c, 5);
    evm_key_items(c);
    evm_put(c, qdq_message_object((Word)(int32_t)c.related, c.options));
}
void evm_configure(EvmContext &c) {
    evm_head(c, 4);
    evm_put_rect(c, c.p[0], c.p[1], c.p[2] < 0 ? 0 : c.p[2], c.p[3] < 0 ? 0 : c.p[3]);
}
void evm_expose(EvmContext &c) {
    evm_head(c, 4);
    evm_put_rect(c, c.p[0], c.p[1], c.p[2], c.p[3]);
}
void evm_p1(EvmContext &c) {
    evm_head(c, 1);
    evm_put(c, evm_number(c.p[0]));
}
void evm_p1p2(EvmContext &c) {
    evm_head(c, 2);
    evm_put(c, evm_number(c.p[0]));
    evm_put(c, evm_number(c.p[1]));
}
void evm_p1p2p3(EvmContext &c) {
    evm_head(c, 3);
    for (int i = 0; i < 3; i++) evm_put(c, evm_number(c.p[i]));
}
void evm_p1_to_p4(EvmContext &c) {
    evm_head(c, 4);
    for (int i = 0; i < 4; i++) evm_put(c, evm_number(c.p[i]));
}
void evm_file_ok(EvmContext &c) {
    evm_head(c, 1);
    Word sel = qdq_message_hooks.file_selection ? qdq_message_hooks.file_selection((Word)(int32_t)c.related) : 0;
    evm_put(c, sel ? sel : evm_empty_text());
}
void evm_empty_text_item(EvmContext &c) {
    evm_head(c, 1);
    evm_put(c, evm_empty_text());
}
void evm_locator(EvmContext &c) {
    evm_head(c, 7);
    int32_t msg = (int16_t)(c.related & 0xFFFF), shift = (int32_t)((c.related >> 16) & 0xFFFF);
    int32_t y1 = (int32_t)c.p[0], x1 = (int32_t)c.p[1], y2 = (int32_t)c.p[2], x2 = (int32_t)c.p[3];
    uint8_t *r = gui_object_find(c.index);
    Word system = c.index;
    if (r && r[GREC_STYLE] == GUIEVM_STYLE_POINT) {  // Style Point: screen positions, in the parent's system
        Word parent = gui_parent_index(c.index);
        uint64_t pw = parent ? gui_object_hwnd(parent) : 0;
        if (pw && pw != hidden_parent_window()) {
            QwPoint a{x1, y1}, b{x2, y2};
            qw_screen_to_client((QwHwnd)pw, &a);
            qw_screen_to_client((QwHwnd)pw, &b);
            x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
        }
        if (parent) system = parent;
        y2 = y1, x2 = x1;
    }
    float v[4];
    evm_convert(system, QwRect{x1, y1, x2, y2}, v);
    for (float f : v) evm_put(c, evm_coord(system, f));
    evm_put(c, evm_number(qdq_mouse_button(msg, 0)));
    bool mouse = (msg >= 161 && msg <= 169) || (msg >= 512 && msg <= 521);
    evm_put(c, mouse ? evm_empty_text() : ws_word(keycode_to_name(msg)));
    evm_put(c, evm_number(shift));
}
void evm_p1_data(EvmContext &c) {
    evm_head(c, 2);
    evm_put(c, evm_number(c.p[0]));
    evm_put(c, evm_data_or_empty());
}
void evm_custom(EvmContext &c) {
    evm_head(c, 2);
    evm_put(c, evm_float((double)(uint32_t)c.p[0]));
    evm_put(c, evm_float((double)(uint32_t)c.p[1]));
}
void evm_cell_change(EvmContext &c) {
    evm_head(c, 6);
    evm_put(c, evm_number(c.p[0] + c.io));
    evm_put(c, evm_number(c.p[1] + c.io));
    evm_put(c, evm_data_or_empty());
    evm_put(c, qdq_message_object((Word)(int32_t)c.related, c.options));
    evm_put(c, evm_shift_index_or_zero(c.p[2], c.io));
    evm_put(c, evm_shift_index_or_zero(c.p[3], c.io));
}
void evm_cell_move(EvmContext &c) {
    evm_head(c, 5);
    evm_put(c, evm_number(c.p[0] + c.io));
    evm_put(c, evm_number(c.p[1] + c.io));
    evm_put(c, evm_number((c.p[2] & 0xFFFF) != 0));
    evm_put(c, evm_number(c.p[3]));
    evm_put(c, evm_number((c.p[2] >> 16) & 0xFFFF));
}
void evm_p1_io(EvmContext &c) {
    evm_head(c, 1);
    evm_put(c, evm_number(c.p[0] + c.io));
}
void evm_p1p2_io(EvmContext &c) {
    evm_head(c, 2);
    evm_put(c, evm_number(c.p[0] + c.io));
    evm_put(c, evm_number(c.p[1] + c.io));
}
void evm_cell_mouse(EvmContext &c) {
    evm_head(c, 7);
    int32_t msg = (int32_t)(c.p[0] & 0xFFFF), shift = (int32_t)((c.p[0] >> 16) & 0xFFFF);
    int32_t x = (int32_t)(c.p[1] & 0xFFFF), y = (int32_t)((c.p[1] >> 16) & 0xFFFF);
    evm_mouse_items(c, msg, (int32_t)c.related, shift, x, y);
    int32_t row = -1, column = -1;
    if (qdq_message_hooks.grid_hit) qdq_message_hooks.grid_hit(c.index, x, y, &row, &column);
    evm_put(c, evm_number(row < 0 ? row : row + c.io));
    evm_put(c, evm_number(column < 0 ? column : column + c.io));
    evm_put(c, evm_number(c.p[2] + c.io));
}
void evm_cell_changed(EvmContext &c) {
    evm_head(c, 3);
    evm_put(c, evm_number(c.p[0] + c.io));
    evm_put(c, evm_number(c.p[1] + c.io));
    evm_put(c, evm_data_or_empty());
}
void evm_put_index_items(EvmContext &c, Word first, Word last) {
    for (Word i = first; i < last; i++) {
        LocalRoot item;
        roots_link(&item, evm_data_item(i));
        Word v = evm_index_item(item.value, c.io);
        roots_unlink(&item);
        slot_release(&item.value);
        evm_put(c, v);
    }
}
void evm_grid_select(EvmContext &c) {
    Word n = evm_data_count();
    evm_head(c, n);
    evm_put_index_items(c, 0, n);
}
void evm_row_size(EvmContext &c) {
    evm_head(c, 3);
    if (gui_object_class(c.index) != GC_GRID) {
        evm_put(c, evm_number(c.p[0] + c.io));
        evm_put(c, evm_number(c.p[1]));
        evm_put(c, evm_number(0));
        return;
    }
    evm_put(c, evm_number(c.p[0] < 0 ? c.p[0] : c.p[0] + c.io));
    if (c.p[1] > 0) {
        float v[4];
        evm_convert(c.index, QwRect{0, 0, (int32_t)c.p[1], (int32_t)c.p[1]}, v);
        evm_put(c, evm_float(c.event == 176 ? v[3] : v[2]));
    } else {
        evm_put(c, evm_number(c.p[1]));
    }
    evm_put(c, evm_number(c.p[2]));
}
void evm_grid_cut(EvmContext &c) {
    Word n = evm_data_count();
    if (n < 2) {
        evm_head(c, 0);
        return;
    }
    evm_head(c, n - 1);
    evm_put_index_items(c, 0, n - 2);
    Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(pair)[0] = ws_array_data(pair)[1] = 0;
    evm_put(c, ws_word(pair));
    for (int k = 0; k < 2; k++) {
        Word item = evm_data_item(n - 2 + k);
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(Rslt()))[c.pos - 1]))[k] = item;
    }
}
void evm_grid_paste(EvmContext &c) {
    Word n = evm_data_count();
    bool error = c.event == 194;
    if (n < 2) {  // no D: two empty matrices and two vectors 0 0
        evm_head(c, 4 + error);
        evm_put(c, evm_empty_matrix());
        evm_put(c, evm_empty_matrix());
        evm_put(c, gui_pair_int32(0, 0));
        evm_put(c, gui_pair_int32(0, 0));
    } else {
        evm_head(c, n + error);
        evm_put(c, evm_data_item(n - 2));
        evm_put(c, evm_data_item(n - 1));
        evm_put_index_items(c, 0, n - 2);
    }
    if (error) evm_put(c, evm_number((int32_t)c.related));
}
void evm_grid_delete(EvmContext &c) {
    Word n = evm_data_count();
    evm_head(c, n < 2 ? 0 : n - 2);
    if (n >= 2) evm_put_index_items(c, 0, n - 2);
}
// A 64-bit unsigned value as a float, refused unless exact.
double evm_exact_float(uint64_t u) {
    double d = (double)u;
    if (d >= 18446744073709551616.0 || (uint64_t)d != u) err_raise(11, 0, 0, EVM_INDEX_SOURCE, 2);
    return d;
}
void evm_grid_copy_error(EvmContext &c) {
    evm_head(c, 6);
    int32_t rc[2] = {(int32_t)(c.p[2] + c.io), (int32_t)(c.p[3] + c.io)};
    evm_put(c, evm_int_vector(rc, 2, ET_INT32));
    uint64_t u[2] = {0, 0};
    Word d = evm_data();
    if (d) {
        Word *a = ws_ptr(d);
        Word *first = ws_elem_type(a) == ET_POINTER ? ws_ptr(ws_array_data(a)[0]) : a;
        for (int k = 0; k < 2 && (Word)k < ws_array_count(first); k++) {
            if (ws_elem_type(first) == ET_INT64 || ws_elem_type(first) == ET_DOUBLE)
                memcpy(&u[k], reinterpret_cast<uint8_t *>(ws_array_data(first)) + 8 * k, 8);
            else
                u[k] = (uint64_t)(int64_t)pk_item_as_int(first, k, 0);
            if (ws_elem_type(first) == ET_DOUBLE) {
                double x;
                memcpy(&x, &u[k], 8);
                u[k] = (uint64_t)x;
            }
        }
    }
    double f[2] = {evm_exact_float(u[0]), evm_exact_float(u[1])};
    evm_put(c, evm_float_vector(f, 2));
    int32_t pc[2] = {(int32_t)(c.p[0] + c.io), (int32_t)(c.p[1] + c.io)};
    evm_put(c, evm_int_vector(pc, 2, ET_INT32));
    evm_put(c, evm_number(c.related & 0xFFFF));
    evm_put(c, evm_number((c.related >> 16) & 0xFFFF));
    d = evm_data();
    evm_put(c, d ? ws_counted(d) : evm_empty_matrix());
}
void evm_show_comment(EvmContext &c) {
    evm_head(c, 6);
    evm_put(c, evm_number(c.p[0] + c.io));
    evm_put(c, evm_number(c.p[1] + c.io));
    evm_put(c, evm_data_or_empty());
    evm_put(c, evm_number(c.p[2]));
    evm_put(c, evm_number(c.p[3]));
    evm_put(c, evm_number((int32_t)c.related));
}
void evm_click_comment(EvmContext &c) {
    evm_head(c, 4);
    evm_put(c, evm_number(c.p[0] + c.io));
    evm_put(c, evm_number(c.p[1] + c.io));
    evm_put(c, evm_number(c.p[2]));
    evm_put(c, evm_number(c.p[3]));
}
void evm_data_only(EvmContext &c) {
    evm_head(c, 1);
    evm_put(c, evm_data_or_empty());
}
void evm_day_states(EvmContext &c) {
    evm_head(c, 3);
    evm_put(c, evm_number(c.p[0]));
    evm_put(c, evm_number(c.p[1]));
    Word s = qdq_message_hooks.day_states ? qdq_message_hooks.day_states(c.index, c.p[0], c.p[1]) : 0;
    evm_put(c, s ? s : evm_empty_numbers());
}
void evm_date_time(EvmContext &c) {
    if (c.p[0] == -1 && c.p[1] == -1) {
        evm_head(c, 1);
        evm_put(c, evm_empty_numbers());
        return;
    }
    evm_p1_to_p4(c);
}
void evm_split(EvmContext &c) {
    evm_head(c, 4);
    QwRect r{0, 0, 0, 0};
    uint64_t w = gui_object_hwnd(c.index);
    if (w) wnd_rect_in_parent((QwHwnd)w, &r);
    evm_put_rect(c, r.top, r.left, qw_rect_height(r), qw_rect_width(r));
}
void evm_end_edit(EvmContext &c) {
    evm_head(c, 2);
    evm_put(c, evm_number(c.p[0] + c.io));
    evm_put(c, evm_data_or_empty());
}
void evm_column_click(EvmContext &c) {
    evm_head(c, 3);
    evm_put(c, evm_number(c.p[0] + c.io));
    evm_put(c, evm_number(c.p[1]));
    evm_put(c, evm_number(c.p[2]));
}
void evm_item_position(EvmContext &c) {
    evm_head(c, 5);
    evm_put(c, evm_number(c.p[0] + c.io));
    evm_put(c, evm_number(c.p[1]));
    evm_put(c, evm_number(c.p[2]));
    evm_put(c, evm_number((int32_t)c.related));
    evm_put(c, evm_number(c.p[3]));
}
void evm_item_mouse(EvmContext &c) {
    evm_head(c, 4);
    evm_put(c, evm_number(c.p[0] + c.io));
    for (int i = 1; i < 4; i++) evm_put(c, evm_number(c.p[i]));
}
void evm_set_wizard(EvmContext &c) {
    evm_head(c, 4);
    for (int i = 0; i < 3; i++) evm_put(c, evm_number(c.p[i]));
    evm_put(c, evm_data_or_empty());
}
void evm_data_items(EvmContext &c) {  // every item of D in order (none without D)
    Word n = evm_data() ? evm_data_count() : 0;
    evm_head(c, n);
    for (Word i = 0; i < n; i++) evm_put(c, evm_data_item(i));
}
void evm_help(EvmContext &c) {
    evm_head(c, 3);
    if (evm_is_window(c.index)) {
        evm_put_float_point(c, (int32_t)c.p[1], (int32_t)c.p[0]);
    } else {
        evm_put(c, evm_float(0));
        evm_put(c, evm_float(0));
    }
    evm_put(c, evm_number(c.p[2]));
}
void evm_context_menu(EvmContext &c) {
    evm_head(c, 3);
    evm_put(c, qdq_message_object((Word)(int32_t)c.related, c.options));
    evm_put_float_point(c, (int32_t)c.p[1], (int32_t)c.p[0]);
}
double evm_halves(int64_t low, int64_t high) {
    uint64_t bits = ((uint64_t)(uint32_t)high << 32) | (uint32_t)low;
    double d;
    memcpy(&d, &bits, 8);
    return d;
}
void evm_spin(EvmContext &c) {
    evm_head(c, 2);
    evm_put(c, evm_float(evm_halves(c.p[0], c.p[1])));
    evm_put(c, evm_float(evm_halves(c.p[2], c.p[3])));
}
void evm_spinner_text(EvmContext &c) {
    evm_head(c, 2);
    evm_put(c, evm_float(evm_halves(c.p[0], c.p[1])));
    evm_put(c, evm_data_or_empty());
}
void evm_colour(EvmContext &c) {
    evm_head(c, 1);
    int32_t rgb[3] = {(int32_t)(c.p[0] & 0xFF), (int32_t)((c.p[0] >> 8) & 0xFF), (int32_t)((c.p[0] >> 16) & 0xFF)};
    evm_put(c, evm_int_vector(rgb, 3, ET_INT16));
}
void evm_drop_files(EvmContext &c) {
    evm_head(c, 3);
    evm_put(c, evm_data_or_empty());
    evm_put(c, evm_number(c.p[0] < 0 ? -1 : c.p[0] + c.io));
    evm_put(c, evm_number(c.p[1]));
}
const char16_t *evm_edge_name(int64_t edge) {
    switch (edge) {
        case -1: return u"None";
        case 3: return u"Top";
        case 6: return u"Left";
        case 9: return u"Bottom";
        case 12: return u"Right";
        default: return u"";
    }
}
void evm_dock(EvmContext &c) {
    evm_head(c, 5);
    evm_put(c, qdq_message_object((Word)(int32_t)c.related, c.options));
    evm_put(c, ws_word(pk_vector_from_wstr(evm_edge_name(c.p[0]))));
    evm_put_float_point(c, (int32_t)c.p[1], (int32_t)c.p[2]);
    evm_put(c, evm_data_or_empty());
}
void evm_dock_end(EvmContext &c) {
    evm_head(c, 3);
    evm_put(c, qdq_message_object((Word)(int32_t)c.related, c.options));
    evm_put(c, qdq_message_object((Word)(int32_t)c.p[0], c.options));
    evm_put(c, evm_number(c.p[1]));
}
void evm_gesture(EvmContext &c) {
    QdqGesture g{};
    if (!qdq_message_hooks.gesture_info || !qdq_message_hooks.gesture_info(c.index, c.p[0], &g)) {
        evm_head(c, 0);  // unreadable: object and event only
        return;
    }
    evm_head(c, 3);
    evm_put(c, evm_number(g.flags));
    float at[2];
    evm_point(c.index, g.x, g.y, at);
    double yx[2] = {at[0], at[1]};
    evm_put(c, evm_float_vector(yx, 2));
    if (c.event == 495) {  // GestureRotate: the angle in radians
        evm_put(c, evm_float((double)(uint32_t)g.argument / 65535.0 * 4 * 3.14159265 - 6.2831853));
    } else if (c.event == 497) {  // GesturePressAndTap: the tap point's offsets from the location
        float tap[2];
        evm_point(c.index, g.x + (int16_t)(g.argument & 0xFFFF), g.y + (int16_t)((g.argument >> 16) & 0xFFFF), tap);
        double v[3] = {(double)(g.argument >> 32), (double)tap[0] - at[0], (double)tap[1] - at[1]};
        evm_put(c, evm_float_vector(v, 3));
    } else {
        double v[2] = {(double)(g.argument & 0xFFFF), (double)((g.argument >> 16) & 0xFFFF)};
        evm_put(c, evm_float_vector(v, 2));
    }
}
void evm_ambient(EvmContext &c) {
    evm_head(c, 2);
    evm_put(c, evm_number(c.p[0]));
    Word name = qdq_message_hooks.ambient_name ? qdq_message_hooks.ambient_name(c.p[0]) : 0;
    evm_put(c, name ? name : evm_empty_text());
}
void evm_http_request(EvmContext &c) {
    Word d = evm_data();
    Word items = d && qdq_message_hooks.request_items ? qdq_message_hooks.request_items(d) : 0;
    LocalRoot hold;
    roots_link(&hold, items);
    Word n = items ? ws_array_count(ws_ptr(items)) : 0;
    evm_head(c, n);
    for (Word i = 0; i < n; i++) {
        Word *a = ws_ptr(hold.value);
        Word item = 0;
        if (ws_elem_type(a) == ET_POINTER) item = ws_counted(ws_array_data(a)[i]);
        else pk_item_scalar(&item, a, (int64_t)i);
        evm_put(c, item);
    }
    roots_unlink(&hold);
    slot_release(&hold.value);
}

struct EvmFamilyRow {
    int16_t first, last;  // a run of event numbers
    EvmBuilder build;
};
// By event number; numbers not listed build object and event only.
const EvmFamilyRow EvmFamilyTable[] = {
    {1, 3, evm_mouse}, {5, 5, evm_mouse}, {8, 8, evm_wheel}, {6, 7, evm_related},
    {36, 36, evm_related}, {40, 43, evm_related}, {180, 180, evm_related}, {360, 360, evm_related},
    {10, 10, evm_drag_over}, {11, 11, evm_drag_drop}, {15, 16, evm_drag_list},
    {22, 23, evm_key}, {24, 24, evm_grid_key}, {31, 31, evm_configure}, {32, 32, evm_expose},
    {34, 35, evm_p1}, {131, 131, evm_p1}, {371, 371, evm_p1}, {440, 442, evm_p1}, {534, 534, evm_p1},
    {37, 39, evm_p1p2}, {265, 265, evm_p1p2}, {71, 71, evm_file_ok}, {72, 72, evm_empty_text_item},
    {80, 80, evm_locator}, {94, 94, evm_p1_data}, {370, 370, evm_p1_data}, {95, 95, evm_custom},
    {137, 137, evm_p1p2p3}, {139, 139, evm_p1}, {356, 356, evm_p1},
    {150, 150, evm_cell_change}, {157, 157, evm_cell_change}, {151, 151, evm_cell_move},
    {152, 153, evm_p1_io}, {160, 163, evm_cell_mouse}, {164, 164, evm_cell_changed},
    {165, 165, evm_grid_select}, {175, 176, evm_row_size}, {190, 191, evm_grid_cut},
    {192, 192, evm_grid_paste}, {194, 195, evm_grid_paste}, {193, 193, evm_grid_delete},
    {196, 196, evm_grid_copy_error}, {210, 210, evm_p1p2_io}, {224, 224, evm_p1p2_io},
    {223, 223, evm_show_comment}, {225, 225, evm_click_comment}, {241, 241, evm_data_only},
    {266, 266, evm_day_states}, {267, 267, evm_date_time}, {271, 274, evm_p1_to_p4},
    {281, 282, evm_split}, {300, 300, evm_p1_io}, {302, 305, evm_p1_io}, {301, 301, evm_end_edit},
    {320, 321, evm_column_click}, {322, 322, evm_item_position}, {325, 325, evm_cell_changed},
    {340, 342, evm_item_mouse}, {365, 365, evm_set_wizard}, {373, 373, evm_data_items},
    {400, 400, evm_help}, {410, 411, evm_context_menu}, {420, 420, evm_spin},
    {421, 421, evm_spinner_text}, {430, 430, evm_colour}, {450, 450, evm_drop_files},
    {455, 455, evm_drop_files}, {481, 483, evm_dock}, {484, 484, evm_dock_end},
    {490, 497, evm_gesture}, {533, 533, evm_ambient}, {820, 822, evm_data_items},
    {830, 830, evm_data_items}, {840, 840, evm_http_request},
};

constexpr int EVM_NUMBERS = 1000;
EvmBuilder EvmBuilderByNumber[EVM_NUMBERS];
bool EvmBuildersReady = false;

EvmBuilder evm_builder(int64_t event) {
    if (!EvmBuildersReady) {
        for (const EvmFamilyRow &row : EvmFamilyTable)
            for (int n = row.first; n <= row.last; n++) EvmBuilderByNumber[n] = row.build;
        EvmBuildersReady = true;
    }
    return event >= 0 && event < EVM_NUMBERS && EvmBuilderByNumber[event] ? EvmBuilderByNumber[event] : evm_none;
}

}  // namespace

// ---- The interfaces ----

Word qdq_binding_options(Word index, int64_t event) {
    Word *block = gui_object_block(index);
    Word chain = block ? block[GOB_BINDINGS] : 0;
    const Word mask = EVT_FLAG_NAME | EVT_FLAG_ON;
    for (Word e = chain; ws_is_block(e); e = ws_ptr(e)[GEB_NEXT])
        if ((int64_t)ws_ptr(e)[GEB_EVENT] == event) return ws_ptr(e)[GEB_ACTION] & mask;
    if (ws_is_block(chain) && ws_ptr(chain)[GEB_EVENT] == EV_ALL) return ws_ptr(chain)[GEB_ACTION] & mask;
    return 0;
}

Word qdq_object_name_item(Word index) {
    Word *block = gui_object_block(index);
    if (!block || !ws_is_block(block[GOB_SPACE])) return evm_empty_text();
    return gui_space_name_value(block[GOB_SPACE], 1, u'.');
}

Word qdq_message_object(Word index, Word options) {
    Word *block = index ? gui_object_block(index) : nullptr;
    if (!block || !ws_is_block(block[GOB_SPACE])) return evm_empty_text();
    if (options & EVT_FLAG_ON) return ws_counted(block[GOB_SPACE]);
    return qdq_object_name_item(index);
}

int qdq_mouse_button(int32_t msg, int32_t keyflags) {
    if ((msg >= 513 && msg <= 515) || (msg >= 161 && msg <= 163)) return 1;
    if ((msg >= 516 && msg <= 518) || (msg >= 164 && msg <= 166)) return 2;
    if ((msg >= 519 && msg <= 521) || (msg >= 167 && msg <= 169)) return 4;
    if (msg == 512 || msg == 522) return (keyflags & 1 ? 1 : 0) + (keyflags & 2 ? 2 : 0) + (keyflags & 0x10 ? 4 : 0);
    return 0;
}

Word qdq_input_code(int32_t ch, int32_t vk, int32_t shift) {
    if (shift == 0 && vk == 27) return ws_word(pk_vector_from_wstr(u"EP"));
    if (shift == 0 && vk == 9) return ws_word(pk_vector_from_wstr(u"HT"));
    int32_t code = kbd_key_to_code(vk, shift);
    if (code != KEY_ILLEGAL && code != 0) {
        Word *name = keycode_to_name(code);
        if (ws_array_count(name) > 0) return ws_word(name);
        Word w = ws_word(name);
        slot_release(&w);
    }
    if (ch >= 32) {
        Word *v = ws_alloc_array(ET_CHAR32, 0, 1);
        *reinterpret_cast<char32_t *>(ws_array_data(v)) = (char32_t)ch;
        return ws_word(v);
    }
    return evm_empty_text();
}

void qdq_message_head(Word index, int64_t event, Word count, Word options) {
    slot_release(&Rslt());
    Word *m = ws_alloc_array(ET_POINTER, 1, count + 2);
    memset(ws_array_data(m), 0, (count + 2) * sizeof(Word));
    Rslt() = ws_word(m);
    Word item = qdq_message_object(index, options);
    ws_array_data(ws_ptr(Rslt()))[0] = item;
    item = (options & EVT_FLAG_NAME) ? ws_word(pk_vector_from_wstr(qdq_event_name(index, event))) : evm_number(event);
    ws_array_data(ws_ptr(Rslt()))[1] = item;
}

void qdq_message_from_list(Word index, int64_t event, Word options) {
    LocalRoot list;
    roots_link(&list, reg_take(REG_RARG));
    Word n = ws_is_block(list.value) ? ws_array_count(ws_ptr(list.value)) : 0;
    qdq_message_head(index, event, n, options);
    for (Word i = 0; i < n; i++) {
        Word *a = ws_ptr(list.value);
        Word item = 0;
        if (ws_elem_type(a) == ET_POINTER) item = ws_counted(ws_array_data(a)[i]);
        else pk_item_scalar(&item, a, (int64_t)i);
        ws_array_data(ws_ptr(Rslt()))[2 + i] = item;
    }
    roots_unlink(&list);
    slot_release(&list.value);
}

// A message that came with the record: only its first item is rewritten, in a private copy of a
// shared message.
static void evm_rewrite_first(Word index, Word options) {
    Word *r = qdq_current_record();
    if (!(r[GER_FLAGS] & EVF_LIVE)) return;
    Word *m = ws_ptr(r[GER_MESSAGE]);
    if (ws_elem_type(m) != ET_POINTER || ws_array_count(m) == 0) return;
    // An object made without a name (⎕NEW) has only its display form ("[NetClient]") for a
    // name, which reaches nothing: the reference the message came with stays.
    Word *block = gui_object_block(index);
    if (!(options & EVT_FLAG_ON) && ns_space_of(ws_array_data(m)[0]) && block && ws_is_block(block[GOB_SPACE]) &&
        !ns_naming_symbol(block[GOB_SPACE]))
        return;
    if (m[1] > 1) {  // shared (⎕NQ's argument held elsewhere too): the record gets its own copy
        LocalRoot old;
        roots_link(&old, ws_counted(r[GER_MESSAGE]));
        Word n = ws_array_count(m);
        Word *copy = ws_alloc_array(ET_POINTER, 1, n);
        m = ws_ptr(old.value);
        for (Word i = 0; i < n; i++) ws_array_data(copy)[i] = ws_counted(ws_array_data(m)[i]);
        r = qdq_current_record();
        Word prev = r[GER_MESSAGE];
        r[GER_MESSAGE] = ws_word(copy);
        slot_release(&prev);
        roots_unlink(&old);
        slot_release(&old.value);
    }
    Word item = qdq_message_object(index, options);
    m = ws_ptr(qdq_current_record()[GER_MESSAGE]);
    Word prev = ws_array_data(m)[0];
    ws_array_data(m)[0] = item;
    slot_release(&prev);
}

void qdq_build_message(Word index) {
    Word *r = qdq_current_record();
    if (!r) return;
    int64_t event = (int64_t)(int32_t)r[GER_EVENT];
    Word options = qdq_binding_options(index, event);
    if (ws_is_block(r[GER_MESSAGE])) {
        evm_rewrite_first(index, options);
        return;
    }
    if (event >= 600 && event < 800) return;  // ActiveX events bring their message or none
    EvmContext c{index, event, options, {0, 0, 0, 0}, 0, quad_io(), 0};
    for (int i = 0; i < 4; i++) c.p[i] = (int64_t)r[GER_PARAMS + i];
    c.related = (int64_t)r[GER_RELATED];
    reg_save(REG_RSLT, 1);
    EvmFacts.index = 0;
    evm_builder(event)(c);
    EvmFacts.index = 0;
    Word message = reg_take(REG_RSLT);
    r = qdq_current_record();
    Word old = r[GER_MESSAGE];
    r[GER_MESSAGE] = message;
    slot_release(&old);
    reg_restore(REG_RSLT, 1);
}

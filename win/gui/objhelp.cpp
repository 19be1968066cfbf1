// Helpers of the property module around the setter (see objhelp.h).
#include "gui/objhelp.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/parseint.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/parsers.h"
#include "gui/vocab.h"
#include "gui/windows/winprops.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "sysfns/ibeam/ibeam.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

static const char OBJHELP_SOURCE[] = "objhelp";
enum ObjhelpLine { OBJHELP_L_REFS = 1, OBJHELP_L_INEXACT = 2, OBJHELP_L_NAME = 3, OBJHELP_L_LIST = 4 };

// The class slot and kind of an OCXClass or Class object the value stands for; 0 when none.
static int objhelp_class_object(Word value, int *kind) {
    int slot = gui_type_object_ref(value, kind);
    if (*kind && slot == 0) err_raise(EN_LIMIT, 0, 0, OBJHELP_SOURCE, OBJHELP_L_REFS);
    return slot;
}

int gui_parse_type(Word value, int *kind, bool report) {
    *kind = 0;
    if (ws_is_block(value) && ns_space_of(value)) {
        int slot = objhelp_class_object(value, kind);
        if (slot || !report) return slot;
        gui_raise_value_error(u"Invalid object type: ", value);
    }
    char16_t word[256];
    gui_read_word(value, word);  // DOMAIN ERROR for a value that is no character array
    int cls = gui_class_lookup(word);
    if (cls >= 0) {
        *kind = GuiClassTable[cls].kind;
        return cls;
    }
    int slot = objhelp_class_object(value, kind);
    if (slot || !report) return slot;
    gui_raise_value_error(u"Invalid object type: ", value);
}

// ---- Result builders ----

template <typename T> static Word objhelp_pair(int elem_type, T first, T second) {
    Word *a = ws_alloc_array(elem_type, 1, 2);
    T *d = reinterpret_cast<T *>(ws_array_data(a));
    d[0] = first;
    d[1] = second;
    return ws_word(a);
}

Word gui_pair_double(double first, double second) { return objhelp_pair(ET_DOUBLE, first, second); }
Word gui_pair_float(float first, float second) { return gui_pair_double(first, second); }
Word gui_pair_int32(int32_t first, int32_t second) { return objhelp_pair(ET_INT32, first, second); }

// Whether the integer survives the round trip through a double (2^64 itself is out of range).
static bool objhelp_exact(uint64_t x) {
    double d = (double)x;
    return d < 18446744073709551616.0 && (uint64_t)d == x;
}

Word gui_pair_u64(uint64_t first, uint64_t second) {
    if (!objhelp_exact(first) || !objhelp_exact(second)) err_raise(EN_DOMAIN, 0, 0, OBJHELP_SOURCE, OBJHELP_L_INEXACT);
    return gui_pair_double((double)first, (double)second);
}

// 16-bit items: 8-bit ones would turn 128-255 negative.
static Word objhelp_rgb(uint32_t red, uint32_t green, uint32_t blue) {
    Word *a = ws_alloc_array(ET_INT16, 1, 3);
    int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(a));
    d[0] = (int16_t)red;
    d[1] = (int16_t)green;
    d[2] = (int16_t)blue;
    return ws_word(a);
}

Word gui_rgb_vector(uint32_t colour) { return objhelp_rgb(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF); }

Word gui_color_spec_array(const uint8_t *spec) {
    if (spec[0] == 1) return objhelp_rgb(spec[1], spec[2], spec[3]);
    if (spec[0] == 2) return ws_counted(reg_ctx.shared_scalars[2]);
    return ws_word(pk_int_scalar((int8_t)spec[0]));
}

void gui_wrap_value(Word *slot) {
    Word *v = ws_alloc_array(ET_POINTER, 1, 1);
    ws_array_data(v)[0] = *slot;
    *slot = ws_word(v);
}

void gui_wrap_right_arg() { gui_wrap_value(&Rarg()); }

void gui_release_arg_roots(LocalRoot *left, LocalRoot *right, LocalRoot *space) {
    slot_release(&space->value);
    slot_release(&right->value);
    slot_release(&left->value);
    roots_unlink(space);
    roots_unlink(right);
    roots_unlink(left);
}

// ---- Class names for the object layer ----

int gui_class_of_name(Word value) {
    if (!ws_is_block(value) || (!ns_space_of(value) && !ws_is_char_type(ws_elem_type(ws_ptr(value)))))
        err_raise(EN_DOMAIN, 0, 0, OBJHELP_SOURCE, OBJHELP_L_NAME);
    int kind = 0;
    int cls = gui_parse_type(value, &kind, false);
    return cls || kind ? cls + 1 : 0;
}

// ---- Windows around a modal dialog ----

const int32_t OBJHELP_WPROP_MODAL = 43;             // the state before: 2 enabled, 1 disabled
const uint32_t OBJHELP_MSG_OWN_DIALOG = 2217;       // answered nonzero by the program's own dialogs
const uint64_t OBJHELP_WAS_ENABLED = 2, OBJHELP_WAS_DISABLED = 1;

void gui_modal_disable(uint64_t window, bool restore) {
    if (!window) return;
    QwHwnd w = (QwHwnd)window;
    if (restore) {
        uint64_t before = wprop_get(window, OBJHELP_WPROP_MODAL);
        if (!before) return;
        wprop_remove(window, OBJHELP_WPROP_MODAL);
        qw_enable_window(w, before == OBJHELP_WAS_ENABLED);
        return;
    }
    if (wprop_get(window, OBJHELP_WPROP_MODAL)) return;  // already disabled around this dialog
    wprop_remove(window, OBJHELP_WPROP_MODAL);
    wprop_set(window, OBJHELP_WPROP_MODAL, qw_is_window_enabled(w) ? OBJHELP_WAS_ENABLED : OBJHELP_WAS_DISABLED);
    qw_enable_window(w, false);
}

static int objhelp_modal_form(Word index, void *arg) {
    uint8_t *r = gui_object_find(index);
    if (r && r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == GC_FORM)
        gui_modal_disable(gui_rec_u64(r, GREC_HWND), *static_cast<bool *>(arg));
    return 1;
}

static bool objhelp_is_foreign_dialog(QwHwnd w) {
    char16_t name[16];
    int n = qw_get_class_name(w, name, 16);
    if (n != 6 || std::u16string_view(name, 6) != u"#32770") return false;
    return qw_send(w, OBJHELP_MSG_OWN_DIALOG, 0, 0) == 0;
}

void gui_modal_disable_all(bool restore) {
    gui_for_each_object(objhelp_modal_form, &restore);
    for (QwHwnd w = qw_get_window(qw_desktop(), GW_CHILD); w; w = qw_get_window(w, GW_HWNDNEXT))
        if (objhelp_is_foreign_dialog(w)) gui_modal_disable((uint64_t)w, restore);
}

// ---- System colours ----

static int objhelp_default_colour_form(Word index, void *) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] != GK_WINDOW || r[GREC_CLASS] != GC_FORM) return 1;
    if (r[GREC_FCOL] == 0 || r[GREC_BCOL] == 0)  // byte 0 of a ColorSpec: its mode
        if (QwHwnd w = (QwHwnd)gui_object_hwnd(index)) qw_invalidate_rect(w, nullptr, true);
    return 1;
}

void gui_repaint_default_colours() { gui_for_each_object(objhelp_default_colour_form, nullptr); }

// ---- The object list (I-beam 2030) ----

// The object after index in a walk from start, each parent before its children, no deeper than
// depth levels below start (negative: any depth); 0 at the end.
Word gui_object_traverse_next(Word start, Word index, int depth) {
    int level = 0;
    for (Word i = index; i != start; i = gui_parent_index(i)) level++;
    Word child = gui_first_child(index);
    if (child && (depth < 0 || level < depth)) return child;
    for (Word i = index; i != start; i = gui_parent_index(i)) {
        if (Word next = gui_next_sibling(i, 0)) return next;
    }
    return 0;
}

// Whether the walk's selection takes the object: 0 every object, 1 objects with a window.
static bool objhelp_selected(Word index, int selection) {
    if (selection == 0) return true;
    uint8_t *r = gui_object_find(index);
    return r && r[GREC_KIND] == GK_WINDOW;
}

void ib_gui_object_list() {
    Word arg = Rarg();
    if (!ws_is_block(arg)) err_raise(EN_DOMAIN, 0, 0, OBJHELP_SOURCE, OBJHELP_L_LIST);
    Word *a = ws_ptr(arg);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, OBJHELP_SOURCE, OBJHELP_L_LIST);
    if (ws_kind(a) != BK_NESTED || ws_array_count(a) != 3) err_raise(EN_DOMAIN, 0, 0, OBJHELP_SOURCE, OBJHELP_L_LIST);
    Word *items = ws_array_data(a);
    Word start = gui_index_of_value(items[0]);
    if (!gui_object_find(start)) err_raise(EN_DOMAIN, 0, 0, OBJHELP_SOURCE, OBJHELP_L_LIST);
    int32_t numbers[2];
    for (int k = 0; k < 2; k++) {
        if (!ws_is_block(items[1 + k]) || ws_array_count(ws_ptr(items[1 + k])) != 1)
            err_raise(EN_DOMAIN, 0, 0, OBJHELP_SOURCE, OBJHELP_L_LIST);
        numbers[k] = gui_read_int32(items[1 + k]);
    }
    std::vector<Word> found;
    for (Word i = start; i; i = gui_object_traverse_next(start, i, numbers[0])) {
        Word *b = gui_object_block(i);
        Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
        if (space && objhelp_selected(i, numbers[1]) && std::find(found.begin(), found.end(), i) == found.end())
            found.push_back(i);
    }
    Word *v = ws_alloc_array(ET_POINTER, 1, (Word)found.size());
    for (size_t k = 0; k < found.size(); k++)
        ws_array_data(v)[k] = ws_counted(ns_space_of(gui_object_block(found[k])[GOB_SPACE])[NS_OWN_REF]);
    pi_reg_set(REG_RSLT, ws_word(v));
}

void gui_set_items_text(Word *holder, const char16_t *text, size_t length) {
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)length);
    if (length) memcpy(ws_array_data(v), text, length * sizeof(char16_t));
    gui_block_held_set(holder, GS_VALUES, ws_word(v));
}

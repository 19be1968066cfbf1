// ⎕WG: the request walk. The object is resolved from the left argument (a plain namespace
// answers its class-level questions instead), each request is turned into a property number the
// object's class may read, and the getter (getter.cpp) builds its value.
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "gui/props/getter.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "gui/wg.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

static const char WG_SOURCE[] = "wg";
enum WgLine { WG_L_RANK = 1, WG_L_TYPE = 2, WG_L_REQUEST = 3, WG_L_REQUEST_NAME = 4, WG_L_NAME = 5 };
const int WG_DETAIL_NAME = 86;  // "Invalid property name: %ls"
// The requests that take arguments: Event, TextSize, EventStruct.
const int WG_P_EVENT = 77, WG_P_TEXTSIZE = 192, WG_P_EVENTSTRUCT = 303;

static bool wg_is_chars(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(v)));
}

// One request (held in a root: *request_slot): its property number; a nested request's arguments
// go to args. Both are read again after each allocation, which can move them.
static int wg_request(Word index, const Word *request_slot, int cls, int kind, LocalRoot *args) {
    Word request = *request_slot;
    if (ws_is_block(request) && ws_kind(ws_ptr(request)) == BK_NESTED) {
        Word *a = ws_ptr(request);
        Word n = ws_array_count(a);
        Word name = n ? ws_array_data(a)[0] : 0;
        if (!wg_is_chars(name)) err_raise(EN_DOMAIN, 0, 0, WG_SOURCE, WG_L_REQUEST_NAME);
        int p = gui_prop_lookup(index, name, cls, kind, GPF_READ | GPL_NO_MEMBERS, false);
        if (p != WG_P_EVENT && p != WG_P_TEXTSIZE && p != WG_P_EVENTSTRUCT)
            err_raise(EN_DOMAIN, 0, 0, WG_SOURCE, WG_L_REQUEST);
        Word *rest = ws_alloc_array(ET_POINTER, 1, n - 1);
        ws_array_data(rest)[0] = 0;
        args->value = ws_word(rest);
        a = ws_ptr(*request_slot);
        for (Word i = 1; i < n; i++) ws_array_data(rest)[i - 1] = ws_counted(ws_array_data(a)[i]);
        if (n == 1) {
            Word empty = ws_word(pk_vector_from_wstr(u""));
            ws_array_data(ws_ptr(args->value))[0] = empty;
        }
        return p;
    }
    if (!wg_is_chars(request)) err_raise(EN_DOMAIN, 0, 0, WG_SOURCE, WG_L_REQUEST_NAME);
    int p = gui_prop_lookup(index, request, cls, kind, GPF_READ, true);
    if (p < 0) {  // a property the class lacks or cannot read
        char32_t text[GUI_NAME_MAX + 1];
        char16_t shown[GUI_NAME_MAX + 1];
        int64_t n = pk_chars_to_str32(ws_ptr(request), text, GUI_NAME_MAX);
        for (int64_t i = 0; i < n; i++) shown[i] = text[i] > 0xFFFF ? u'\xFFFD' : (char16_t)text[i];
        shown[n] = 0;
        err_raise(EN_DOMAIN, WG_DETAIL_NAME, 0, WG_SOURCE, WG_L_NAME, shown);
    }
    return p;
}

void wg_get_properties(bool simplify) {
    LocalRoot left, right, out, args;
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&right, reg_take(REG_RARG));
    roots_link(&out);
    roots_link(&args);
    bool single = false;
    if (ws_is_block(right.value)) {
        Word *a = ws_ptr(right.value);
        if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, WG_SOURCE, WG_L_RANK);
        if (ws_kind(a) == BK_SIMPLE && !ws_is_char_type(ws_elem_type(a))) err_raise(EN_DOMAIN, 0, 0, WG_SOURCE, WG_L_TYPE);
        single = ws_kind(a) == BK_SIMPLE;
    } else {
        err_raise(EN_DOMAIN, 0, 0, WG_SOURCE, WG_L_TYPE);
    }
    Word index = gui_index_of_value(left.value);
    if (!index) {  // a namespace that is no GUI object
        gui_ws_get_namespace(left.value, right.value);
        if (simplify) pk_simplify(&Rslt());
    } else {
        slot_release(&left.value);
        if (single) gui_wrap_value(&right.value);
        uint8_t *r = gui_object_get(index);
        int cls = index == GUI_ROOT ? (int)GC_ROOT : (int)r[GREC_CLASS], kind = r[GREC_KIND];
        Word n = ws_array_count(ws_ptr(right.value));
        out.value = ws_word(ws_alloc_array(ET_POINTER, 1, n));
        memset(ws_array_data(ws_ptr(out.value)), 0, (n ? n : 1) * sizeof(Word));
        if (n == 0) ws_array_data(ws_ptr(out.value))[0] = ws_word(pk_vector_from_wstr(u""));
        int bits = 0;
        for (Word i = 0; i < n; i++) {
            LocalRoot request;
            roots_link(&request, ws_counted(ws_array_data(ws_ptr(right.value))[i]));
            int p = wg_request(index, &request.value, cls, kind, &args);
            // A member of an OCX or OLE object is read by its name, indices and all.
            char16_t member[GUI_NAME_MAX + 1] = {};
            if (p >= GUI_MEMBER_FIRST) {
                char32_t text[GUI_NAME_MAX + 1];
                int64_t k = pk_chars_to_str32(ws_ptr(request.value), text, GUI_NAME_MAX);
                for (int64_t j = 0; j < k; j++) member[j] = text[j] > 0xFFFF ? u'\xFFFD' : (char16_t)text[j];
            }
            slot_release(&request.value);
            roots_unlink(&request);
            gui_prop_check(index, p, cls, kind);
            gui_request_args = args.value ? &args.value : nullptr;
            bits |= gui_get_property(index, p, p >= GUI_MEMBER_FIRST ? member : nullptr, kind);
            slot_release(&args.value);
            pk_simplify(&gui_property_value());
            ws_array_data(ws_ptr(out.value))[i] = gui_property_value();
            gui_property_value() = 0;
        }
        if (n == 1 && (single || (bits & GUI_GET_WITH_ARGS))) {
            Word v = ws_counted(ws_array_data(ws_ptr(out.value))[0]);
            slot_release(&out.value);
            out.value = v;
        } else if (simplify) {
            pk_simplify(&out.value);
        }
        pi_reg_set(REG_RSLT, out.value);
        out.value = 0;
    }
    slot_release(&right.value);
    slot_release(&left.value);
    roots_unlink(&args);
    roots_unlink(&out);
    roots_unlink(&right);
    roots_unlink(&left);
}

void quad_wg() {
    gui_left_default_current();
    wg_get_properties(true);
}

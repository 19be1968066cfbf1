// ⎕SIGNAL: raises an error of the caller's choosing from the function that called ⎕SIGNAL's
// caller, with a message (left argument) or a whole ⎕DMX given as name-value pairs, which
// becomes the ⎕DMX namespace itself; ⎕SIGNAL 0 clears the last error.
//
// A specification is read pair by pair: each item of the disclosed vector is one (name value)
// pair, which is what mixing it into a two-column matrix would give for every well-formed one.
#include "sysfns/quadsignal.h"

#include "char_macros.h"
#include "core/cutback.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "display/dmx.h"
#include "dotnet/nethost.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/runnow.h"
#include "names/symtab.h"
#include "sysfns/errtext.h"

static const char QUADSIGNAL_SOURCE[] = "quadsignal";

// Message rows of the faults.
enum SignalRow {
    ROW_NUMBER = 9, ROW_NAME = 10, ROW_DUPLICATE = 11, ROW_VALUE = 12, ROW_FORMAT = 13,
    ROW_LEFT = 14, ROW_MESSAGE = 15,
};

static bool quadsignal_is_chars(const Word *p) {
    return ws_kind(p) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR);
}
static bool is_array_block(const Word *p) { return ws_kind(p) == BK_SIMPLE || ws_kind(p) == BK_NESTED; }
static bool is_numbers(const Word *p) {
    return ws_kind(p) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_NUMERIC);
}

SignalNumber dmx_signal_number(Word *array) {
    if (ws_rank(array) > 1) err_raise(EN_RANK, ROW_NUMBER, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_RANK);
    if (ws_array_count(array) == 0) return {0, true};
    if (!is_numbers(array)) err_raise(EN_DOMAIN, ROW_NUMBER, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_NUMBER);
    double x = pk_item_as_double(array, 0, -1);
    if (x != (double)(int64_t)x || x < -32768 || x > 32767)
        err_raise(EN_DOMAIN, ROW_NUMBER, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_NUMBER);
    return {(int32_t)x, false};
}

int dmx_check_text(Word *array) {
    if (!quadsignal_is_chars(array)) err_raise(EN_DOMAIN, ROW_VALUE, 0, "dmx", DMX_CHECK_TEXT_DOMAIN);
    if (ws_rank(array) > 1) err_raise(EN_RANK, ROW_VALUE, 0, "dmx", DMX_CHECK_TEXT_RANK);
    return ws_elem_type(array);
}

int dmx_check_number(Word *array) {
    if (!is_numbers(array)) err_raise(EN_DOMAIN, ROW_VALUE, 0, "dmx", DMX_CHECK_NUMBER_DOMAIN);
    if (ws_rank(array) != 0) err_raise(EN_RANK, ROW_VALUE, 0, "dmx", DMX_CHECK_NUMBER_RANK);
    return ws_elem_type(array);
}

int dmx_check_os_error(Word *array) {
    if (ws_kind(array) != BK_NESTED) err_raise(EN_DOMAIN, ROW_VALUE, 0, "dmx", DMX_CHECK_OS_DOMAIN);
    if (ws_rank(array) != 1) err_raise(EN_RANK, ROW_VALUE, 0, "dmx", DMX_CHECK_OS_RANK);
    if (ws_array_count(array) != 3) err_raise(EN_LENGTH, ROW_VALUE, 0, "dmx", DMX_CHECK_OS_LENGTH);
    Word *items = ws_array_data(array);
    for (int i = 0; i < 2; i++) {
        if (!ws_is_block(items[i])) err_raise(EN_DOMAIN, ROW_VALUE, 0, "dmx", DMX_CHECK_NUMBER_DOMAIN);
        dmx_check_number(ws_ptr(items[i]));
    }
    if (!ws_is_block(items[2])) err_raise(EN_DOMAIN, ROW_VALUE, 0, "dmx", DMX_CHECK_TEXT_DOMAIN);
    dmx_check_text(ws_ptr(items[2]));
    return ET_POINTER;
}

// Checks a value by its property; InternalLocation, DM and unknown names are refused.
static void check_value(int number, Word *value) {
    switch (number) {
    case SP_EN: break;
    case SP_ENX: dmx_check_number(value); break;
    case SP_OSERROR: dmx_check_os_error(value); break;
    case SP_MESSAGE: case SP_HELPURL: case SP_CATEGORY: case SP_VENDOR: case SP_EM:
        dmx_check_text(value);
        break;
    default: err_raise(EN_DOMAIN, ROW_NAME, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_BAD_PROPERTY);
    }
}

// Name and value of pair i of the ⎕DMX specification (uncounted).
static void spec_pair(Word *spec, Word i, Word *name, Word *value) {
    Word item = ws_array_data(spec)[i];
    Word *p = ws_is_block(item) ? ws_ptr(item) : nullptr;
    if (!p || ws_kind(p) != BK_NESTED || ws_rank(p) != 1)
        err_raise(EN_RANK, ROW_FORMAT, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_SPEC_RANK);
    if (ws_array_count(p) != 2) err_raise(EN_LENGTH, ROW_FORMAT, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_SPEC_LENGTH);
    *name = ws_array_data(p)[0];
    *value = ws_array_data(p)[1];
}

static bool defined(const char16_t *name) {
    Word *e = sym_lookup(name, str16_len(name), ET_CHAR16, sym_probe, 0);
    return e && sym_class(e) != NC_UNDEFINED;
}

SignalNumber dmx_from_spec(Word *slot) {
    LocalRoot spec, ns;
    roots_link(&spec, *slot);
    ws_add_ref(*slot);
    roots_link(&ns);
    Word n = ws_array_count(ws_ptr(spec.value));
    // The checks come first, so that a faulty specification leaves nothing made.
    SignalNumber en = {0, false};
    bool seen[SP_COUNT] = {};
    for (Word i = 0; i < n; i++) {
        Word name, value;
        spec_pair(ws_ptr(spec.value), i, &name, &value);
        int number = ws_is_block(name) ? sysprop_index(ws_ptr(name)) : -1;
        if (number < 1) err_raise(EN_DOMAIN, ROW_NAME, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_NAME);
        if (!ws_is_block(value)) err_raise(EN_DOMAIN, ROW_VALUE, 0, "dmx", DMX_CHECK_TEXT_DOMAIN);
        check_value(number, ws_ptr(value));
        if (seen[number]) err_raise(EN_DOMAIN, ROW_DUPLICATE, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_DUPLICATE);
        seen[number] = true;
        if (number == SP_EN) {
            en = dmx_signal_number(ws_ptr(value));
            if (en.empty) {
                slot_release(&spec.value);
                roots_unlink(&ns);
                roots_unlink(&spec);
                return en;
            }
        }
    }
    ns_push_frame();
    ns.value = ws_word(ns_create(nullptr));
    ns_set_current(ns.value);
    *frame_extra(ws_ptr(ns.value)) |= NSF_DMX;
    for (Word i = 0; i < n; i++) {
        Word name, value;
        spec_pair(ws_ptr(spec.value), i, &name, &value);
        int number = sysprop_index(ws_ptr(name));
        Word v = number == SP_EN ? ws_word(pk_int_scalar(en.number)) : value;
        if (number != SP_EN) ws_add_ref(v);
        util_define_variable(SysPropTable[number].name, v, NC_VARIABLE);
    }
    for (int number : SysPropOrder) {
        const char16_t *name = SysPropTable[number].name;
        if (defined(name)) continue;
        Word v = number == SP_EM ? ws_word(pk_wstr_vector(error_message_text((uint32_t)en.number)))
                                 : ws_word(SysPropTable[number].fallback());
        util_define_variable(name, v, NC_VARIABLE);
    }
    ns_pop_frame();
    Word ref = ws_ptr(ns.value)[NS_OWN_REF];
    ws_add_ref(ref);
    Word old = *slot;
    *slot = ref;
    slot_release(&old);
    slot_release(&ns.value);
    slot_release(&spec.value);
    roots_unlink(&ns);
    roots_unlink(&spec);
    return en;
}

// The frame the error is raised in: the caller of the function that called ⎕SIGNAL.
static Word *signal_frame() {
    int count = 2;
    Word *f = ws_ptr(reg_ctx.frame_list), *above = f;
    while (f) {
        int cls = frame_class(f);
        if (cls == 0 || (cls == 6 && count < 2)) break;
        // A suspended function is not a caller: the error stays in the line above it.
        if (cls == 3 && frame_is_suspended(f)) return above;
        above = f;
        if (cls == 3 || (f[2] & 0xFFFF) == 0x5145) count--;
        // A native caller's run (and a callback it runs) is where the error goes back to it.
        if (cls == 5 && (frame_subtype(f) == 0x8E || frame_subtype(f) == 0x8F ||
                         frame_subtype(f) == 0xBF || frame_subtype(f) == CALLBACK_FRAME_SUBTYPE))
            break;
        if (count == 0) break;
        if (!ws_is_block(f[3])) break;
        f = ws_ptr(f[3]);
    }
    return f;
}

// Clears the last error: no error context, ⎕EN 0, a fresh record with EN 0.
static void clear_error() {
    slot_release(&root_slot(RT_ERROR_LOCATION));
    err_number = 0;
    dmx_reset(0);
}

void quad_signal() {
    Word *r = ws_ptr(Rarg());
    SignalNumber en;
    bool spec = false;
    if (ws_kind(r) == BK_NESTED) {
        if (Larg()) err_raise(EN_DOMAIN, ROW_LEFT, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_SPEC_LEFT);
        if (ws_rank(r) > 1) err_raise(EN_RANK, ROW_FORMAT, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_SPEC_OUTER_RANK);
        if (ws_array_count(r) == 0) return;
        // The first item: a simple one is a number, a nested one the pairs.
        Word first = ws_array_data(r)[0];
        if (!ws_is_block(first)) err_raise(EN_DOMAIN, ROW_NUMBER, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_NUMBER);
        ws_add_ref(first);
        slot_release(&Rarg());
        Rarg() = first;
        r = ws_ptr(first);
        if (ws_kind(r) == BK_NESTED) {
            Word *p = ws_ptr(Rarg());
            if (ws_rank(p) == 0) {
                // A nested scalar is ravelled into a one-item vector.
                Word *v = ws_alloc_array(ET_POINTER, 1, 1);
                Word item = ws_array_data(ws_ptr(Rarg()))[0];
                ws_add_ref(item);
                ws_array_data(v)[0] = item;
                slot_release(&Rarg());
                Rarg() = ws_word(v);
            } else if (ws_rank(p) != 1) {
                err_raise(EN_RANK, ROW_FORMAT, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_SPEC_RANK);
            }
            en = dmx_from_spec(&Rarg());
            if (en.empty) return;
            if (en.number == 0) err_raise(EN_DOMAIN, ROW_NUMBER, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_SPEC_EN);
            spec = true;
        } else {
            en = dmx_signal_number(r);
        }
    } else {
        en = dmx_signal_number(r);
    }
    if (en.empty) return;
    if (en.number > 999 || en.number < 0)
        err_raise(EN_DOMAIN, ROW_NUMBER, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_RANGE);
    if (en.number == 0) {
        if (Larg()) err_raise(EN_DOMAIN, ROW_LEFT, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_ZERO_LEFT);
        clear_error();
        return;
    }
    Word signalled = 0;
    if (spec) {
        signalled = Rarg();
        Rarg() = 0;
    } else if (Larg() && (!is_array_block(ws_ptr(Larg())) || ws_array_count(ws_ptr(Larg())) != 0)) {
        // Anything but an empty array is a message to check: a namespace is none. Error 90's
        // message becomes a .NET exception, the current one, and is the error's message too.
        if (en.number == 90) net_signal_exception();
        Word *l = ws_ptr(Larg());
        if (!quadsignal_is_chars(l)) err_raise(EN_DOMAIN, ROW_MESSAGE, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_MESSAGE);
        pk_squeeze(l);
        if (ws_elem_type(ws_ptr(Larg())) == ET_CHAR32)
            err_raise(EN_RANK, ROW_MESSAGE, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_MESSAGE_WIDE);
        if (ws_rank(ws_ptr(Larg())) > 1)
            err_raise(EN_RANK, ROW_MESSAGE, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_MESSAGE_RANK);
        signalled = Larg();
        Larg() = 0;
    }
    LocalRoot held;
    roots_link(&held, signalled);
    // Signalled by a primitive's model: the error is the primitive's, and the error's own cut
    // back leaves the model and shows the line that applied the primitive.
    Word *d = dfn_nearest_frame();
    Word *target = d && (d[DFN_FLAGS] & DFNF_MODEL) ? pi_top_frame() : signal_frame();
    slot_release(&root_slot(RT_PENDING_FN));
    slot_release(&Rarg());
    slot_release(&Larg());
    si_cut_back_to(target);
    slot_release(&root_slot(RT_DIAGNOSTICS));
    root_slot(RT_DIAGNOSTICS) = held.value;
    roots_unlink(&held);
    err_raise((uint32_t)en.number, 0, 0, QUADSIGNAL_SOURCE, SIGNAL_LINE_RAISE);
}

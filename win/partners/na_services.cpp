// The interpreter services of native libraries: arrays, decimals, primitives, errors, character
// translation, settings, the clipboard.
//
// Plan: every entry is a plain function with the System V signature its row promises, put into
// the fixed table by number. Arrays pass as block addresses; cells are three words (value,
// second word, accessor) as registers and local roots are. An error a service raises takes the
// normal road: the call's error hook frees its memory blocks and PP records, and the unwinding
// leaves the native frames. dllws_primitive applies the primitive with the argument registers
// set aside; with its guard flag an error comes back as its number instead.
#include "partners/na_services.h"

#include <cfenv>
#include <cstring>

#include "config.h"
#include "core/parse.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "err.h"
#include "gui/glue.h"
#include "kernels/fpx.h"
#include "memory/acc.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "memory/walks/wscheck.h"
#include "partners/clippartner.h"
#include "partners/na.h"
#include "partners/na_machine.h"
#include "partners/winless.h"
#include "structural/struct.h"
#include "sysfns/avu.h"
#include "sysfns/delay.h"
#include "sysfns/errtext.h"
#include "sysfns/quadsignal.h"
#include "sysfns/sysvar.h"

uint32_t na_option_flags;

enum NaServiceLine { NSL_SHAPE = 1100, NSL_SIGNAL = 1110, NSL_NONCE = 1120, NSL_ROWS = 1130, NSL_TYPE = 1140 };

// ---- Arrays ----

static Word *dllws_new_array(int32_t type, int32_t rank, const int64_t *shape, Word *cell) {
    if (type < 0 || type > ET_INT64 || rank < 0 || rank > 15 || (rank && !shape))
        err_raise(EN_DOMAIN, 0, 0, NA_WS_SOURCE, NSL_TYPE);
    Word count = 1;
    for (int k = 0; k < rank; k++) {
        if (shape[k] < 0) err_raise(EN_DOMAIN, 0, 0, NA_WS_SOURCE, NSL_SHAPE);
        if (shape[k] && count > INT64_MAX / 8 / shape[k]) err_raise(EN_LIMIT, 0, 0, NA_WS_SOURCE, NSL_SHAPE);
        count *= shape[k];
    }
    Word *p = ws_alloc_array(type, rank, count);
    for (int k = 0; k < rank; k++) p[3 + k] = shape[k];
    if (cell) {
        slot_release(cell);
        cell[0] = ws_word(p);
        cell[2] = 0;
    }
    return p;
}
static void dllws_push_root(LocalRoot *r) { roots_link(r, 0); }
static void dllws_pop_root(LocalRoot *r) { roots_head = r->next; }
static void dllws_clear_slot(Word *slot) {
    if (!slot[0]) return;
    slot[2] = 0;
    slot_release(slot);
}
static void dllws_pop_roots_to(LocalRoot *r) { roots_pop_to(r); }
static uint64_t dllws_ws_available(int32_t) {
    double a = ws_available();
    return a > 0 ? (uint64_t)a : 0;
}
[[noreturn]] static void dllws_signal(int32_t en) {
    if (en <= 0) err_raise(EN_DOMAIN, 0, 0, NA_WS_SOURCE, NSL_SIGNAL);
    err_raise((uint32_t)en, 0, 0, NA_WS_SOURCE, NSL_SIGNAL);
}
static ErrHook *dllws_error_hook() { return &err_hook; }
static void dllws_open_reader(Accessor *acc, Word *slot, int32_t type) {
    if (acc) acc_open_as(acc, slot, type);
    else slot[2] = 0;
}
static void dllws_open_writer(Accessor *acc, Word *slot) {
    if (acc) acc_new_result(acc, slot);
    else slot[2] = 0;
}
static int32_t dllws_ws_check(int32_t flag) {
    int code = ws_check_guarded();
    if (code && flag) sys_error(code);
    return code;
}
static void dllws_unshare(Word *slot) { ws_unshare(slot); }
static Word *dllws_int_scalar(int32_t v) { return pk_int_scalar(v); }
static void dllws_release(Word *slot) {
    slot[2] = 0;
    slot_release(slot);
}
static void dllws_squeeze(Word *array) { pk_squeeze(array); }
static uint32_t dllws_set_options(uint32_t options) {
    uint32_t old = na_option_flags;
    na_option_flags = options;
    return old;
}
static uint32_t dllws_simplify(Word *slot) { return pk_simplify(slot); }

// The pairs of a diagnostic record as ⎕SIGNAL takes them: EN, ENX, then the texts flagged.
static Word dmx_from_pairs(const NaErrorInfo *info) {
    const char16_t *names[5] = {u"EN", u"ENX", u"Message", u"Vendor", u"Category"};
    const char16_t *texts[5] = {nullptr, nullptr, info->message, info->vendor, info->category};
    bool present[5] = {true, true, (info->flags & 2) != 0, (info->flags & 1) != 0, (info->flags & 4) != 0};
    Word n = 0;
    for (bool p : present) n += p;
    LocalRoot spec;
    roots_link(&spec, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (Word k = 0; k < n; k++) ws_array_data(ws_ptr(spec.value))[k] = 0;
    Word at = 0;
    for (int k = 0; k < 5; k++) {
        if (!present[k]) continue;
        Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(pair)[0] = ws_array_data(pair)[1] = 0;
        ws_array_data(ws_ptr(spec.value))[at++] = ws_word(pair);
        Word name = ws_word(pk_wstr_vector(names[k]));
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(spec.value))[at - 1]))[0] = name;
        const char16_t *t = texts[k] ? texts[k] : u"";
        Word value = k == 0 ? ws_word(pk_int_scalar(info->en))
                     : k == 1 ? ws_word(pk_int_scalar(info->enx))
                              : ws_word(pk_wstr_vector(t));
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(spec.value))[at - 1]))[1] = value;
    }
    dmx_from_spec(&spec.value);
    Word v = spec.value;
    roots_unlink(&spec);
    return v;
}
[[noreturn]] static void dllws_signal_info(const NaErrorInfo *info) {
    if (!info || info->en <= 0) err_raise(EN_DOMAIN, 0, 0, NA_WS_SOURCE, NSL_SIGNAL);
    Word dmx = dmx_from_pairs(info);
    slot_release(&root_slot(RT_DIAGNOSTICS));
    root_slot(RT_DIAGNOSTICS) = dmx;
    err_raise((uint32_t)info->en, 0, 0, NA_WS_SOURCE, NSL_SIGNAL);
}
static void dllws_vector_truncate(Word *v, int64_t n) {
    if (ws_rank(v) != 1 || n < 0 || n > ws_array_count(v)) err_raise(EN_DOMAIN, 0, 0, NA_WS_SOURCE, NSL_ROWS);
    vector_truncate(v, n);
}
static void dllws_truncate_rows(Word *a, int64_t n) {
    if (ws_rank(a) < 1 || ws_kind(a) != BK_SIMPLE || n < 0 || n > a[3]) err_raise(EN_DOMAIN, 0, 0, NA_WS_SOURCE, NSL_ROWS);
    a[3] = n;
    ws_trim_array(a);
}
static Word *dllws_constant(int32_t index) {
    if (index < 0 || index > 14) return nullptr;
    Word *list = ws_ptr(root_slot(INTERN_CONST_SLOT));
    Word v = list[3 + index];
    if (!ws_is_block(v)) return nullptr;
    ws_add_ref(v);
    return ws_ptr(v);
}

static const ServicesArrays ArraysTable = {
    184,
    {reinterpret_cast<void *>(dllws_new_array), reinterpret_cast<void *>(dllws_push_root),
     reinterpret_cast<void *>(dllws_pop_root), reinterpret_cast<void *>(dllws_clear_slot),
     reinterpret_cast<void *>(dllws_pop_roots_to), reinterpret_cast<void *>(dllws_ws_available),
     reinterpret_cast<void *>(dllws_signal), reinterpret_cast<void *>(dllws_error_hook),
     reinterpret_cast<void *>(dllws_open_reader), reinterpret_cast<void *>(dllws_open_writer),
     reinterpret_cast<void *>(dllws_ws_check), reinterpret_cast<void *>(dllws_unshare),
     reinterpret_cast<void *>(dllws_int_scalar), reinterpret_cast<void *>(dllws_release),
     reinterpret_cast<void *>(dllws_squeeze), reinterpret_cast<void *>(dllws_set_options),
     reinterpret_cast<void *>(dllws_simplify), reinterpret_cast<void *>(dllws_signal_info),
     reinterpret_cast<void *>(dllws_vector_truncate), reinterpret_cast<void *>(dllws_truncate_rows),
     reinterpret_cast<void *>(dllws_constant), nullptr},
};

// ---- Decimals ----

static char *dllws_dec_to_text(const decQuad *d, char *buffer, int64_t length) {
    if (!buffer || length <= 0) return buffer;
    char text[80];
    if (decQuadIsNaN(d) || decQuadIsInfinite(d)) {
        decQuadToString(d, text);
    } else {
        uint8_t bcd[34];
        int32_t exponent;
        int32_t sign = decQuadToBCD(d, &exponent, bcd);
        char rest[34];
        for (int k = 1; k < 34; k++) rest[k - 1] = (char)('0' + bcd[k]);
        rest[33] = 0;
        snprintf(text, sizeof text, "%c%c.%sE%d", sign ? '-' : '+', '0' + bcd[0], rest, exponent + 33);
    }
    size_t n = strlen(text);
    if (n > (size_t)length - 1) n = (size_t)length - 1;
    memcpy(buffer, text, n);
    buffer[n] = 0;
    return buffer;
}
static decQuad *dllws_dec_from_text(decQuad *r, const char *text) { return decQuadFromString(r, text, dec_context()); }
static int32_t dllws_dec_to_int(const decQuad *d) { return decQuadToInt32(d, dec_context(), DEC_ROUND_DOWN); }
static decQuad *dllws_dec_from_int(decQuad *r, int32_t v) { return decQuadFromInt32(r, v); }
static uint32_t dllws_dec_is_nan(const decQuad *d) { return decQuadIsNaN(d); }
static uint32_t dllws_dec_status() {
    uint32_t flags = dec_take_status() ? 256 : 0;
    dec_status_clear();
    if (fp_clear_exceptions()) flags |= 1;
    return flags;
}

static const ServicesDecimal DecimalTable = {
    56,
    {reinterpret_cast<void *>(dllws_dec_to_text), reinterpret_cast<void *>(dllws_dec_from_text),
     reinterpret_cast<void *>(dllws_dec_to_int), reinterpret_cast<void *>(dllws_dec_from_int),
     reinterpret_cast<void *>(dllws_dec_is_nan), reinterpret_cast<void *>(dllws_dec_status)},
};

// ---- The interpreter ----

// The primitives a library may apply, by token code.
static bool nsv_primitive_served(int32_t code) {
    switch (code) {
    case 33: case 35: case 36: case 37: case 39: case 40: case 41: case 42: case 43: case 44:
    case 48: case 50: case 51: case 145: return true;
    default: return false;
    }
}

// The migration level a primitive runs under: ∊ enlists above 0, dyadic ⊂ partitions above 2,
// ↑ and ⊃ take the level as it is; a negative level is the current ⎕ML.
static int64_t nsv_level(int32_t code, int32_t level, bool dyadic) {
    int64_t ml = level < 0 ? quad_ml() : level;
    if (code == 44 && !dyadic) return ml > 0 ? 1 : 0;
    if (code == 50 && dyadic) return ml > 2 ? 3 : 0;
    return ml;
}

static uint32_t dllws_primitive(int32_t code, int32_t level, Word *left, Word *right, Word *axis,
                                Word *result, int32_t guard) {
    if (!nsv_primitive_served(code) || axis || !right || !result) {
        if (guard) return EN_NONCE;
        err_raise(EN_NONCE, 0, 0, NA_WS_SOURCE, NSL_NONCE);
    }
    LocalRoot regs[4], ml;
    na_regs_aside(regs);
    roots_link(&regs[3], PFUNCTION());
    PFUNCTION() = 0;
    Word *cell = sysvar_cell(SVN_ML);
    roots_link(&ml, *cell);
    *cell = ws_word(pk_int_scalar((int32_t)nsv_level(code, level, left != nullptr)));
    uint32_t en = err_guarded([&] {
        if (left) Larg() = ws_counted(left[0]);
        Rarg() = ws_counted(right[0]);
        PFUNCTION() = (Word)code;
        parse_apply_fn(1);
        slot_release(result);
        result[0] = Rslt();
        result[2] = 0;
        Rslt() = 0;
    });
    cell = sysvar_cell(SVN_ML);
    slot_release(cell);
    *cell = ml.value;
    roots_unlink(&ml);
    PFUNCTION() = regs[3].value;
    roots_unlink(&regs[3]);
    na_regs_back(regs);
    if (en && !guard) err_raise(en, err_last_record().detail, 0, NA_WS_SOURCE, NSL_NONCE);
    return en;
}
static int32_t dllws_io_pp(int32_t *io, int32_t *pp) {
    if (io) *io = quad_io();
    if (pp) {
        Word *cell = sysvar_cell(SVN_PP);
        *pp = ws_is_block(*cell) ? (int32_t)pk_item_as_int(ws_ptr(*cell), 0, 10) : 10;
    }
    return 0;
}
static int64_t dllws_error_text(int32_t en, char16_t *buffer, int64_t length) {
    const char16_t *text = error_message_text((uint32_t)en);
    int64_t n = 0;
    while (text[n]) n++;
    if (buffer && length > 0) {
        int64_t k = n < length ? n : length;
        memcpy(buffer, text, (size_t)k * sizeof(char16_t));
        if (k < length) buffer[k] = 0;
    }
    return n;
}
static int32_t dllws_interrupted() { return intr_pending && intr_check ? 1 : 0; }
static void dllws_nothing() {}
static int64_t dllws_av_to_unicode(char16_t *out, const uint8_t *in, int64_t length) {
    AvuStackEntry *e = avu_stack(AVU_PUSH);
    for (int64_t k = 0; k < length; k++) out[k] = (char16_t)e->codes[in[k]];
    avu_stack(AVU_POP);
    return length;
}
static int64_t dllws_unicode_to_av(uint8_t *out, const char16_t *in, int64_t length) {
    AvuStackEntry *e = avu_stack(AVU_PUSH);
    int64_t k = 0;
    for (; k < length; k++) {
        int at = -1;
        for (int i = 0; i < 256 && at < 0; i++)
            if (e->codes[i] == in[k]) at = i;
        if (at < 0) break;  // no classic position: the translation stops here
        out[k] = (uint8_t)at;
    }
    avu_stack(AVU_POP);
    return k;
}

static const ServicesInterpreter InterpreterTable = {
    72,
    {reinterpret_cast<void *>(dllws_primitive), reinterpret_cast<void *>(dllws_io_pp),
     reinterpret_cast<void *>(dllws_error_text), reinterpret_cast<void *>(dllws_interrupted),
     reinterpret_cast<void *>(dllws_nothing), reinterpret_cast<void *>(dllws_nothing),
     reinterpret_cast<void *>(dllws_av_to_unicode), reinterpret_cast<void *>(dllws_unicode_to_av)},
};

// ---- The clipboard, through the clipboard partner ----

static int32_t dllws_clip_put(Word *cell) {
    Word v = ws_counted(cell[0]);
    slot_release(&root_slot(RT_CLIP_OFFER));
    root_slot(RT_CLIP_OFFER) = v;
    clip_offer_value();
    return 0;
}
static int32_t dllws_clip_get(Word *cell) {
    dllws_clear_slot(cell);
    return (int32_t)clip_read_guarded(cell);
}
static int32_t dllws_clip_available() { return clip_has_exchange_format(); }

static const ServicesClipboard ClipboardTable = {
    32,
    {reinterpret_cast<void *>(dllws_clip_put), reinterpret_cast<void *>(dllws_clip_get),
     reinterpret_cast<void *>(dllws_clip_available)},
};

// ---- Settings ----

static int64_t dllws_get_setting(const char16_t *name, const char16_t *dflt, char16_t *buffer, int64_t length) {
    const char16_t *v = name ? config_value(name) : nullptr;
    if (!v) v = dflt ? dflt : u"";
    if (!buffer || length <= 0) return 0;
    int64_t n = 0;
    while (v[n] && n < length - 1) {
        buffer[n] = v[n];
        n++;
    }
    buffer[n] = 0;
    return n;
}
static uint64_t dllws_version(uint64_t *record) {
    uint64_t size = record[0];
    uint32_t fields[6] = {16, 0, 33112, 0, 64, 1};
    for (int k = 0; k < 6; k++)
        if (size > 11 + 4 * (uint64_t)k) memcpy(reinterpret_cast<uint8_t *>(record) + 8 + 4 * k, &fields[k], 4);
    return size;
}

static const ServicesSettings SettingsTable = {
    24, {reinterpret_cast<void *>(dllws_get_setting), reinterpret_cast<void *>(dllws_version)},
};

const InterpreterServices NaInterpreterServices = {
    48, &ArraysTable, &DecimalTable, &InterpreterTable, &ClipboardTable, &SettingsTable,
};

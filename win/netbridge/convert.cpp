// Values between APL arrays and .NET objects. APL arrays are read in the interpreter's block
// layout (word 1 the count, word 2 the type word: kind in bits 0-3, rank 4-7, element type 8-11;
// the shape, then the data) and made through the service block, under a local root while
// their items are made, since any allocation may move them.
//
// APL to .NET: Boolean → Boolean, 1-, 2- and 4-byte integers → Int32, 8-byte → Int64, doubles →
// Double, decimals → Decimal, a character → Char (String beyond the 16-bit range), a character
// vector → String, a character matrix → Char[,], other simple arrays of rank 1 and 2 → typed
// arrays of that rank, nested arrays → Object[] or Object[,], ⎕NULL → null, a space that
// stands for a .NET object → the object. .NET to APL goes back the same way; Int64 beyond 2*53
// becomes an exact decimal, Single a double, any other object the space that stands for it
// (service find_net_object) or a new one (service create_net_object). Nested results are
// simplified. A NaN or an infinity (Double, Single, or in a Double[]) has no APL value: DOMAIN
// ERROR, as for a COM value.
//
// Routines: nb_to_net, nb_to_apl; slots 65 and 69.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/object.h>

#include "decimal/decquad.h"
#include "netbridge.h"

// The interpreter's block layout.
enum { KIND_NESTED = 7, KIND_SIMPLE = 15 };
enum {
    T_BOOL = 1, T_INT8 = 2, T_INT16 = 3, T_INT32 = 4, T_DOUBLE = 5, T_POINTER = 6, T_CHAR8 = 7,
    T_CHAR16 = 8, T_CHAR32 = 9, T_DEC128 = 12, T_INT64 = 13
};
const Word SMALL_CODES = 512;
static int blk_kind(const Word *p) { return (int)(p[2] & 15); }
static int blk_rank(const Word *p) { return (int)((p[2] >> 4) & 15); }
static int blk_type(const Word *p) { return (int)((p[2] >> 8) & 15); }
static Word *blk_data(Word *p) { return p + 3 + blk_rank(p); }
static Word blk_count(const Word *p) {
    Word n = 1;
    for (int i = 0; i < blk_rank(p); i++) n *= p[3 + i];
    return n;
}
static bool is_block(Word v) { return (uint64_t)v >= (uint64_t)SMALL_CODES; }

// ---- Small readers and makers ----

static int64_t int_item(const Word *data, int type, Word i) {
    switch (type) {
    case T_BOOL: return (reinterpret_cast<const uint8_t *>(data)[i / 8] >> (7 - i % 8)) & 1;
    case T_INT8: return reinterpret_cast<const int8_t *>(data)[i];
    case T_INT16: return reinterpret_cast<const int16_t *>(data)[i];
    case T_INT32: return reinterpret_cast<const int32_t *>(data)[i];
    default: return reinterpret_cast<const int64_t *>(data)[i];
    }
}

static uint32_t char_item(const Word *data, int type, Word i) {
    switch (type) {
    case T_CHAR8: return reinterpret_cast<const uint8_t *>(data)[i];
    case T_CHAR16: return reinterpret_cast<const uint16_t *>(data)[i];
    default: return reinterpret_cast<const uint32_t *>(data)[i];
    }
}

static MonoClass *decimal_class() {
    static MonoClass *k = mono_class_from_name(mono_get_corlib(), "System", "Decimal");
    return k;
}

static decContext *dec_ctx() {
    static thread_local decContext ctx;
    static thread_local bool made;
    if (!made) {
        decContextDefault(&ctx, DEC_INIT_DECIMAL128);
        made = true;
    }
    return &ctx;
}

static MonoObject *decimal_of(const SvcBlock *sb, NetDomain *d, const decQuad *q, int *status) {
    char text[64];
    decQuadToString(q, text);
    if (!decQuadIsFinite(q)) {
        *status = NB_DOMAIN_ERROR;
        return nullptr;
    }
    void *params[] = {mono_string_new(d->domain, text)};
    return nb_invoke(sb, d, NH_PARSE_DECIMAL, params, status);
}

static MonoArray *new_array(NetDomain *d, MonoClass *element, int rank, const Word *shape) {
    if (rank == 1) return mono_array_new(d->domain, element, (uintptr_t)shape[0]);
    uintptr_t lengths[2] = {(uintptr_t)shape[0], (uintptr_t)shape[1]};
    return mono_array_new_full(d->domain, mono_array_class_get(element, 2), lengths, nullptr);
}

static void put_utf16(std::u16string &s, uint32_t c) {
    if (c < 0x10000) s += (char16_t)c;
    else {
        c -= 0x10000;
        s += (char16_t)(0xD800 + (c >> 10));
        s += (char16_t)(0xDC00 + (c & 0x3FF));
    }
}

// ---- APL to .NET ----

static MonoObject *simple_to_net(const SvcBlock *sb, NetDomain *d, Word *p, int *status) {
    int type = blk_type(p), rank = blk_rank(p);
    Word n = blk_count(p);
    Word *data = blk_data(p);
    MonoDomain *md = d->domain;
    if (rank > 2) {
        *status = NB_DOMAIN_ERROR;
        return nullptr;
    }
    if (type == T_CHAR8 || type == T_CHAR16 || type == T_CHAR32) {
        if (rank == 2) {
            MonoArray *a = new_array(d, mono_get_char_class(), 2, p + 3);
            for (Word i = 0; i < n; i++) {
                uint32_t c = char_item(data, type, i);
                if (c > 0xFFFF) {
                    *status = NB_DOMAIN_ERROR;
                    return nullptr;
                }
                mono_array_set(a, mono_unichar2, i, (mono_unichar2)c);
            }
            return reinterpret_cast<MonoObject *>(a);
        }
        std::u16string s;
        for (Word i = 0; i < n; i++) put_utf16(s, char_item(data, type, i));
        if (rank == 0 && s.size() == 1) {
            mono_unichar2 c = s[0];
            return mono_value_box(md, mono_get_char_class(), &c);
        }
        return reinterpret_cast<MonoObject *>(mono_string_new_utf16(
            md, reinterpret_cast<const mono_unichar2 *>(s.data()), (int32_t)s.size()));
    }
    MonoClass *element;
    switch (type) {
    case T_BOOL: element = mono_get_boolean_class(); break;
    case T_INT8: case T_INT16: case T_INT32: element = mono_get_int32_class(); break;
    case T_INT64: element = mono_get_int64_class(); break;
    case T_DOUBLE: element = mono_get_double_class(); break;
    case T_DEC128: element = decimal_class(); break;
    default: *status = NB_DOMAIN_ERROR; return nullptr;
    }
    if (rank == 0) {
        if (type == T_DEC128) return decimal_of(sb, d, reinterpret_cast<decQuad *>(data), status);
        if (type == T_DOUBLE) return mono_value_box(md, element, data);
        int64_t v = int_item(data, type, 0);
        if (type == T_BOOL) {
            MonoBoolean b = (MonoBoolean)v;
            return mono_value_box(md, element, &b);
        }
        if (type == T_INT64) return mono_value_box(md, element, &v);
        int32_t i = (int32_t)v;
        return mono_value_box(md, element, &i);
    }
    MonoArray *a = new_array(d, element, rank, p + 3);
    if (type == T_DOUBLE || type == T_INT32 || type == T_INT64)
        memcpy(mono_array_addr_with_size(a, 1, 0), data, (size_t)n * (type == T_INT32 ? 4 : 8));
    else if (type == T_DEC128)
        for (Word i = 0; i < n; i++) {
            MonoObject *x = decimal_of(sb, d, reinterpret_cast<decQuad *>(data) + i, status);
            if (*status) return nullptr;
            memcpy(mono_array_addr_with_size(a, 16, i), mono_object_unbox(x), 16);
        }
    else if (type == T_BOOL)
        for (Word i = 0; i < n; i++) mono_array_set(a, MonoBoolean, i, (MonoBoolean)int_item(data, type, i));
    else
        for (Word i = 0; i < n; i++) mono_array_set(a, int32_t, i, (int32_t)int_item(data, type, i));
    return reinterpret_cast<MonoObject *>(a);
}

MonoObject *nb_to_net(const SvcBlock *sb, NetDomain *d, Word value, int *status) {
    if (!is_block(value)) {
        *status = NB_DOMAIN_ERROR;
        return nullptr;
    }
    if (value == svc_call<Word>(sb, SVC_MEMORY, SM_WELL_KNOWN, SVC_NULL)) return nullptr;
    Word *p = reinterpret_cast<Word *>(value);
    if (blk_kind(p) == KIND_SIMPLE) return simple_to_net(sb, d, p, status);
    if (blk_kind(p) == KIND_NESTED) {
        int rank = blk_rank(p);
        Word n = blk_count(p);
        if (rank == 0) return nb_to_net(sb, d, blk_data(p)[0], status);
        if (rank > 2) {
            *status = NB_DOMAIN_ERROR;
            return nullptr;
        }
        MonoArray *a = new_array(d, mono_get_object_class(), rank, p + 3);
        for (Word i = 0; i < n; i++) {
            MonoObject *x = nb_to_net(sb, d, blk_data(p)[i], status);
            if (*status) return nullptr;
            mono_array_setref(a, i, x);
        }
        return reinterpret_cast<MonoObject *>(a);
    }
    // A space that stands for a .NET object of this domain.
    NetRef *r = reinterpret_cast<NetRef *>(
        (uintptr_t)svc_call<uint64_t>(sb, SVC_INTERP, SI_NET_REF_OF, value));
    if (r && nb_ref_live(r) && r->domain == d && r->handle) return nb_target(r);
    *status = NB_DOMAIN_ERROR;
    return nullptr;
}

// ---- .NET to APL ----

static Word alloc_array(const SvcBlock *sb, int type, int rank, Word count) {
    return (Word)(uintptr_t)svc_call<Word *>(sb, SVC_MEMORY, SM_ALLOC_ARRAY, (int32_t)type,
                                             (int32_t)rank, (int64_t)count);
}

Word nb_apl_text(const SvcBlock *sb, const std::u16string &text) {
    Word v = svc_call<Word>(sb, SVC_MEMORY, SM_CHARS32, text.data(), (int32_t)text.size());
    if (v) svc_call<int64_t>(sb, SVC_MEMORY, SM_SQUEEZE, v);
    return v;
}

// A scalar of the type holding the bytes of the item.
static Word scalar(const SvcBlock *sb, int type, const void *item, int size, int *status) {
    Word v = alloc_array(sb, type, 0, 1);
    if (!v) {
        *status = NB_WS_FULL;
        return 0;
    }
    Word *p = reinterpret_cast<Word *>(v);
    memset(blk_data(p), 0, size < 8 ? 8 : size);
    memcpy(blk_data(p), item, size);
    return v;
}

static Word int_scalar(const SvcBlock *sb, int64_t v, int *status) {
    if (v >= INT32_MIN && v <= INT32_MAX) {
        int32_t i = (int32_t)v;
        Word s = scalar(sb, T_INT32, &i, 4, status);
        if (s) svc_call<int64_t>(sb, SVC_MEMORY, SM_SQUEEZE, s);
        return s;
    }
    if (v >= -(int64_t(1) << 53) && v <= (int64_t(1) << 53)) {
        double x = (double)v;
        return scalar(sb, T_DOUBLE, &x, 8, status);
    }
    decQuad q;
    decQuadFromString(&q, std::to_string(v).c_str(), dec_ctx());
    return scalar(sb, T_DEC128, &q, 16, status);
}

static Word uint_scalar(const SvcBlock *sb, uint64_t v, int *status) {
    if (v <= (uint64_t)INT64_MAX) return int_scalar(sb, (int64_t)v, status);
    decQuad q;
    decQuadFromString(&q, std::to_string(v).c_str(), dec_ctx());
    return scalar(sb, T_DEC128, &q, 16, status);
}

static Word decimal_scalar(const SvcBlock *sb, NetDomain *d, MonoObject *o, int *status) {
    void *params[] = {o};
    MonoObject *s = nb_invoke(sb, d, NH_DECIMAL_TEXT, params, status);
    if (*status) return 0;
    std::u16string t = nb_text(reinterpret_cast<MonoString *>(s));
    std::string text(t.begin(), t.end());
    decQuad q;
    decQuadFromString(&q, text.c_str(), dec_ctx());
    return scalar(sb, T_DEC128, &q, 16, status);
}

// A space for any other object: the one that stands for it already (the interpreter's
// find_net_object; a method that answers its own object gives back the caller's space), else a
// new one through create_net_object.
static Word object_space(const SvcBlock *sb, NetDomain *d, MonoObject *o, bool new_space, int *status) {
    NetRef *r = nb_ref_new(d, o);
    Word out = 0;
    if (!new_space && svc_call<int64_t>(sb, SVC_INTERP, SI_FIND_NET_OBJECT, (uint64_t)(uintptr_t)r, &out) && out) {
        nb_ref_release(sb, r);
        return out;
    }
    int64_t index = svc_call<int64_t>(sb, SVC_INTERP, SI_CREATE_NET_OBJECT,
                                      (uint64_t)(uintptr_t)r, (uint64_t)0, &out);
    if (!index || !out) {
        *status = NB_DOMAIN_ERROR;
        return 0;
    }
    return out;
}

// A .NET array of rank 1 or 2: typed fast paths, else a nested array of its items, simplified.
static Word array_to_apl(const SvcBlock *sb, NetDomain *d, MonoArray *a, int *status) {
    MonoClass *k = mono_object_get_class(reinterpret_cast<MonoObject *>(a));
    int rank = mono_class_get_rank(k);
    MonoClass *element = mono_class_get_element_class(k);
    if (rank > 2) {
        *status = NB_DOMAIN_ERROR;
        return 0;
    }
    Word shape[2];
    Word n = (Word)mono_array_length(a);
    if (rank == 1) shape[0] = n;
    else {
        // The bounds of a two-dimensional array, through its managed properties.
        MonoMethod *get_length = mono_class_get_method_from_name(mono_get_array_class(), "GetLength", 1);
        for (int dim = 0; dim < 2; dim++) {
            int32_t which = dim;
            void *params[] = {&which};
            MonoObject *exc = nullptr;
            MonoObject *r = mono_runtime_invoke(get_length, a, params, &exc);
            shape[dim] = exc ? 0 : *static_cast<int32_t *>(mono_object_unbox(r));
        }
    }
    int type = 0, size = 0;
    if (element == mono_get_double_class()) type = T_DOUBLE, size = 8;
    else if (element == mono_get_int32_class()) type = T_INT32, size = 4;
    else if (element == mono_get_char_class()) type = T_CHAR16, size = 2;
    if (type == T_DOUBLE) {
        const double *x = reinterpret_cast<const double *>(mono_array_addr_with_size(a, size, 0));
        for (Word i = 0; i < n; i++)
            if (!std::isfinite(x[i])) {
                *status = NB_DOMAIN_ERROR;
                return 0;
            }
    }
    if (type) {
        Word v = alloc_array(sb, type, rank, n);
        if (!v) {
            *status = NB_WS_FULL;
            return 0;
        }
        Word *p = reinterpret_cast<Word *>(v);
        for (int i = 0; i < rank; i++) p[3 + i] = shape[i];
        if (n) memcpy(blk_data(p), mono_array_addr_with_size(a, size, 0), (size_t)n * size);
        svc_call<int64_t>(sb, SVC_MEMORY, SM_SQUEEZE, v);
        return v;
    }
    LocalRootRec held;
    svc_call<int64_t>(sb, SVC_MEMORY, SM_PUSH_ROOT, &held);
    held.value = alloc_array(sb, T_POINTER, rank, n);
    if (!held.value) {
        svc_call<void>(sb, SVC_MEMORY, SM_POP_ROOTS, &held);
        *status = NB_WS_FULL;
        return 0;
    }
    Word *p = reinterpret_cast<Word *>(held.value);
    for (int i = 0; i < rank; i++) p[3 + i] = shape[i];
    bool value_type = mono_class_is_valuetype(element);
    int32_t esize = value_type ? mono_class_array_element_size(element) : 0;
    for (Word i = 0; i < n && !*status; i++) {
        MonoObject *x = value_type ? mono_value_box(d->domain, element,
                                                    mono_array_addr_with_size(a, esize, i))
                                   : mono_array_get(a, MonoObject *, i);
        Word item = nb_to_apl(sb, d, x, status);
        if (*status) break;
        blk_data(reinterpret_cast<Word *>(held.value))[i] = item;
    }
    Word v = 0;
    if (!*status) {
        svc_call<int64_t>(sb, SVC_MEMORY, SM_SIMPLIFY, &held.value);
        v = held.value;
        held.value = 0;
    }
    svc_call<void>(sb, SVC_MEMORY, SM_POP_ROOTS, &held);
    return v;
}

static Word to_apl(const SvcBlock *sb, NetDomain *d, MonoObject *o, bool new_space, int *status) {
    if (!o) {
        Word v = svc_call<Word>(sb, SVC_MEMORY, SM_WELL_KNOWN, SVC_NULL);
        if (v) reinterpret_cast<Word *>(v)[1]++;  // counted for the caller
        else *status = NB_DOMAIN_ERROR;
        return v;
    }
    MonoClass *k = mono_object_get_class(o);
    void *u = mono_class_is_valuetype(k) ? mono_object_unbox(o) : nullptr;
    if (k == mono_get_boolean_class()) {
        int32_t b = *static_cast<MonoBoolean *>(u) ? 1 : 0;
        Word s = scalar(sb, T_INT32, &b, 4, status);
        if (s) svc_call<int64_t>(sb, SVC_MEMORY, SM_SQUEEZE, s);
        return s;
    }
    if (k == mono_get_sbyte_class()) return int_scalar(sb, *static_cast<int8_t *>(u), status);
    if (k == mono_get_byte_class()) return int_scalar(sb, *static_cast<uint8_t *>(u), status);
    if (k == mono_get_int16_class()) return int_scalar(sb, *static_cast<int16_t *>(u), status);
    if (k == mono_get_uint16_class()) return int_scalar(sb, *static_cast<uint16_t *>(u), status);
    if (k == mono_get_int32_class()) return int_scalar(sb, *static_cast<int32_t *>(u), status);
    if (k == mono_get_uint32_class()) return int_scalar(sb, *static_cast<uint32_t *>(u), status);
    if (k == mono_get_int64_class()) return int_scalar(sb, *static_cast<int64_t *>(u), status);
    if (k == mono_get_uint64_class()) return uint_scalar(sb, *static_cast<uint64_t *>(u), status);
    if (k == mono_get_double_class() || k == mono_get_single_class()) {
        double x = k == mono_get_double_class() ? *static_cast<double *>(u) : *static_cast<float *>(u);
        if (!std::isfinite(x)) {
            *status = NB_DOMAIN_ERROR;
            return 0;
        }
        return scalar(sb, T_DOUBLE, &x, 8, status);
    }
    if (k == decimal_class()) return decimal_scalar(sb, d, o, status);
    if (k == mono_get_char_class()) {
        uint32_t c = *static_cast<mono_unichar2 *>(u);
        Word s = scalar(sb, T_CHAR32, &c, 4, status);
        if (s) svc_call<int64_t>(sb, SVC_MEMORY, SM_SQUEEZE, s);
        return s;
    }
    if (k == mono_get_string_class()) {
        Word v = nb_apl_text(sb, nb_text(reinterpret_cast<MonoString *>(o)));
        if (!v) *status = NB_WS_FULL;
        return v;
    }
    if (mono_class_get_rank(k) > 0) return array_to_apl(sb, d, reinterpret_cast<MonoArray *>(o), status);
    if (Word space = nb_db_space_of(sb, d, o)) return space;
    return object_space(sb, d, o, new_space, status);
}

Word nb_to_apl(const SvcBlock *sb, NetDomain *d, MonoObject *o, int *status) {
    return to_apl(sb, d, o, false, status);
}

Word nb_to_apl_new_space(const SvcBlock *sb, NetDomain *d, MonoObject *o, int *status) {
    return to_apl(sb, d, o, true, status);
}

// ---- The slots ----

// Slot 65: the APL value of a .NET value (count 1 for the caller), 0 on failure.
Word nb_to_apl_slot(const uintptr_t *t, const SvcBlock *sb, NetRef *value, int) {
    if (!t || !t[0] || !value || !nb_ref_live(value)) return 0;
    NetDomain *d = value->domain;
    if (d->table != t) return 0;
    DomainScope in(d);
    int status = 0;
    Word v = nb_to_apl(sb, d, nb_target(value), &status);
    return status ? 0 : v;
}

// Slot 69: a new reference to the .NET value of the APL value in the slot (a reference with a
// null handle stands for ⎕NULL), null when it does not convert.
NetRef *nb_from_apl_slot(const uintptr_t *t, const SvcBlock *sb, Word *slot, NetRef *, uint64_t) {
    if (!t || !t[0] || !slot) return nullptr;
    NetDomain *d = reinterpret_cast<NetDomain *>(const_cast<uintptr_t *>(t));
    DomainScope in(d);
    int status = 0;
    MonoObject *o = nb_to_net(sb, d, *slot, &status);
    return status ? nullptr : nb_ref_new(d, o);
}

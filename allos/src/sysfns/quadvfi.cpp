// ⎕VFI: cuts R into fields (runs of non-blanks, or the text between separators), reads each
// field as one number and answers the validity and the values.
//
// Plan: one template reads R at its own character width (classic and 8-bit characters as
// bytes, 16- and 32-bit characters as they are), finds the fields and parses each through
// num_parse_field into a list kept between calls; only then are the two result vectors
// allocated and filled, so an error leaves nothing half made. Values are doubles, or decimals
// under ⎕FR 1287. A value the values vector cannot hold (a complex number, or a decimal among
// doubles) changes its type and the fields are read again in the new type's mode (complex
// numbers as doubles); that happens once, and a value that would change the type again makes
// its field invalid. Characters outside the basic plane cannot belong to a number:
// they reach the parser as U+FFFF, which no number syntax accepts.
#include "sysfns/quadvfi.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "decimal/decimal.h"
#include "decimal/numtext.h"
#include "err.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "scalar/sf.h"

static std::u32string VfiSeparators;

void vfi_set_separators(const char32_t *chars, int64_t n) { VfiSeparators.assign(chars, (size_t)n); }

bool vfi_is_separator(uint32_t c) {
    for (char32_t s : VfiSeparators)
        if (s == c) return true;
    return false;
}

int vfi_value_type(int type, uint32_t kind) {
    switch (kind) {
    case NUM_COMPLEX: return ET_COMPLEX;
    case NUM_DECIMAL: return type == ET_DOUBLE ? (int)ET_DEC128 : type == ET_DEC128 ? type : -1;
    default: return type;  // a double goes into doubles, decimals and complex numbers
    }
}

void vfi_store_value(void *values, int64_t i, int type, const NumValue *v) {
    switch (type) {
    case ET_DEC128: {
        decQuad q;
        if (!v) decQuadZero(&q);
        else if (v->kind == NUM_DECIMAL) q = v->dec;
        else dec_from_double(&q, v->re);
        memcpy(static_cast<decQuad *>(values) + i, &q, sizeof q);
        return;
    }
    case ET_COMPLEX: {
        double *z = static_cast<double *>(values) + 2 * i;
        z[0] = v ? v->re : 0;
        z[1] = v && v->kind == NUM_COMPLEX ? v->im : 0;
        return;
    }
    default: static_cast<double *>(values)[i] = v ? v->re : 0; return;
    }
}

namespace {

struct VfiField {
    bool valid;
    NumValue value;
};

// The fields of the running call.
std::vector<VfiField> VfiFields;
std::u16string VfiText;

// Parses the n characters at s; blanks after the number are allowed when trailing_blanks.
template <class C>
void vfi_parse(const C *s, int64_t n, int mode, bool trailing_blanks, int memory_line) {
    VfiField f = {};
    f.value.kind = mode == NUM_MODE_DECIMAL ? NUM_DECIMAL : NUM_DOUBLE;
    decQuadZero(&f.value.dec);
    if (n == 0) {
        f.valid = true;
        VfiFields.push_back(f);
        return;
    }
    VfiText.resize((size_t)n);
    for (int64_t i = 0; i < n; i++) VfiText[i] = (uint32_t)s[i] > 0xFFFF ? u'\xFFFF' : (char16_t)s[i];
    NumValue v;
    size_t used;
    int e = num_parse_field(&v, nullptr, VfiText.data(), (size_t)n, &used, mode);
    if (e == ENOMEM) err_raise(EN_LIMIT, 3, (uint64_t)ENOMEM << 32, VFI_TEMPLATE_SOURCE, memory_line);
    bool valid = e == 0 && used > 0;
    for (size_t i = used; valid && i < (size_t)n; i++)
        if (!trailing_blanks || s[i] != ' ') valid = false;
    if (valid) {
        f.valid = true;
        f.value = v;
    }
    VfiFields.push_back(f);
}

// Blank-separated fields.
template <class C> void vfi_monadic(const C *s, int64_t n, int mode) {
    int64_t i = 0;
    while (i < n) {
        while (i < n && s[i] == ' ') i++;
        if (i >= n) break;
        int64_t start = i;
        while (i < n && s[i] != ' ') i++;
        vfi_parse(s + start, i - start, mode, false, VFI_LINE_MONADIC_MEMORY);
    }
}

// The end of the field that starts at i: its separator's position, or n.
template <class C> int64_t vfi_field_length(const C *s, int64_t n, int64_t i) {
    while (i < n && !vfi_is_separator(s[i])) i++;
    if (i < n && s[i] == ' ' && VfiSeparators.size() > 1) {
        int64_t k = i;
        while (k < n && s[k] == ' ') k++;
        // Blanks before another separator belong to it; otherwise the last blank separates.
        return k < n && vfi_is_separator(s[k]) ? k : k - 1;
    }
    return i;
}

template <class C> void vfi_dyadic(const C *s, int64_t n, int mode) {
    int64_t i = 0;
    while (i < n && s[i] == ' ') i++;
    while (i < n) {
        int64_t end = vfi_field_length(s, n, i);
        vfi_parse(s + i, end - i, mode, true, VFI_LINE_DYADIC_MEMORY);
        if (end >= n) break;
        i = end + 1;
        while (i < n && s[i] == ' ') i++;
    }
    if (n > 0 && s[n - 1] != ' ' && vfi_is_separator(s[n - 1])) vfi_parse(s, 0, mode, true, 0);
}

template <class C> void vfi_run(const Word *r, bool dyadic, int mode) {
    const C *s = reinterpret_cast<const C *>(ws_array_data(const_cast<Word *>(r)));
    int64_t n = ws_array_count(r);
    VfiFields.clear();
    if (dyadic) vfi_dyadic(s, n, mode);
    else vfi_monadic(s, n, mode);
}

void vfi_dispatch(bool dyadic, int mode) {
    const Word *r = ws_ptr(Rarg());
    switch (ws_elem_type(r)) {
    case ET_CHARAV:
    case ET_CHAR8: vfi_run<uint8_t>(r, dyadic, mode); break;
    case ET_CHAR16: vfi_run<char16_t>(r, dyadic, mode); break;
    case ET_CHAR32: vfi_run<char32_t>(r, dyadic, mode); break;
    default:
        err_raise(EN_NONCE, 0, 0, VFI_SOURCE, dyadic ? VFI_LINE_DYADIC_TYPE : VFI_LINE_MONADIC_TYPE);
    }
}

// The validity and values vectors from the fields, into Rslt. Answers false, with nothing
// made, when a field's value needs another type of values vector and the type may still
// change (*type becomes that type); once it has changed, such a field is invalid.
bool vfi_result(int *type, bool may_change) {
    for (VfiField &f : VfiFields) {
        if (!f.valid) continue;
        int want = vfi_value_type(*type, f.value.kind);
        if (want == *type) continue;
        if (may_change && want >= 0) {
            *type = want;
            return false;
        }
        f.valid = false;  // a second change of type: out of range
    }
    Word n = (Word)VfiFields.size();
    LocalRoot valid, values;
    roots_link(&valid, ws_word(ws_alloc_array(ET_INT8, 1, n)));
    ws_ptr(valid.value)[3] = n;
    roots_link(&values, ws_word(ws_alloc_array(*type, 1, n)));
    ws_ptr(values.value)[3] = n;
    Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
    pair[3] = 2;
    int8_t *v = reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(valid.value)));
    void *x = ws_array_data(ws_ptr(values.value));
    for (Word i = 0; i < n; i++) {
        const VfiField &f = VfiFields[(size_t)i];
        v[i] = f.valid ? 1 : 0;
        vfi_store_value(x, i, *type, f.valid ? &f.value : nullptr);
    }
    Word *d = ws_array_data(pair);
    d[0] = valid.value;
    d[1] = values.value;
    valid.value = values.value = 0;
    roots_unlink(&values);
    roots_unlink(&valid);
    Rslt() = ws_word(pair);
    return true;
}

bool quadvfi_is_char_array(Word v) {
    return (uint64_t)v >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(v)) == BK_SIMPLE &&
           (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR);
}

}  // namespace

void quad_vfi() {
    static const NumCharSets with_complex = {u"\u00AF", u".", u"Ee", u"Jj", nullptr};
    static const NumCharSets without_complex = {u"\u00AF", u".", u"Ee", nullptr, nullptr};
    NumFieldSets = real_mode == 1 ? &without_complex : &with_complex;
    if (!quadvfi_is_char_array(Rarg())) err_raise(EN_DOMAIN, 0, 0, VFI_SOURCE, VFI_LINE_NOT_CHAR);
    if (ws_rank(ws_ptr(Rarg())) > 1) err_raise(EN_RANK, 0, 0, VFI_SOURCE, VFI_LINE_RANK);
    bool dyadic = Larg() != 0;
    vfi_set_separators(nullptr, 0);
    if (dyadic) {
        if (!quadvfi_is_char_array(Larg())) err_raise(EN_DOMAIN, 0, 0, VFI_SOURCE, VFI_LINE_LEFT_NOT_CHAR);
        if (ws_rank(ws_ptr(Larg())) > 1) err_raise(EN_RANK, 0, 0, VFI_SOURCE, VFI_LINE_LEFT_RANK);
        chars_convert_type(&Larg(), ET_CHAR32, 0);
        Word *l = ws_ptr(Larg());
        vfi_set_separators(reinterpret_cast<const char32_t *>(ws_array_data(l)), ws_array_count(l));
    }
    int type = quad_fr() == 1287 ? ET_DEC128 : ET_DOUBLE;
    // A value of another type starts the fields again, once, in the new type's mode.
    int mode = 0;
    for (bool first = true;; first = false) {
        int want = type == ET_DEC128 ? NUM_MODE_DECIMAL : NUM_MODE_DOUBLE;
        if (want != mode) vfi_dispatch(dyadic, mode = want);  // the same mode reads the same
        if (vfi_result(&type, first)) break;
    }
    vfi_set_separators(nullptr, 0);
}

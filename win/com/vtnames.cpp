// VARTYPE names and the small naming helpers of the COM code (see vtnames.h). The name table is
// searched first to last: a lookup by value stops at the first match, so the connector rows
// "to" and "of" (value 0) never win over VT_EMPTY.
#include "com/vtnames.h"

#include <cstdarg>
#include <cstring>
#include <cwctype>

#include "com/tlib/tlib.h"
#include "host/com/guid.h"
#include "host/system/registry.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/wfmt.h"
#include "status.h"

const VarTypeNameRow VarTypeNameTable[VT_NAME_ROWS] = {
    {0, u"VT_EMPTY", 0},
    {1, u"VT_NULL", 0},
    {11, u"VT_BOOL", VTL_TYPE},
    {265, u"VT_BYTE", VTL_TYPE},
    {16, u"VT_I1", VTL_TYPE},
    {17, u"VT_UI1", VTL_TYPE},
    {18, u"VT_UI2", VTL_TYPE},
    {19, u"VT_UI4", VTL_TYPE},
    {20, u"VT_I8", 0},
    {21, u"VT_UI8", 0},
    {22, u"VT_INT", 0},
    {23, u"VT_UINT", 0},
    {2, u"VT_I2", VTL_TYPE},
    {3, u"VT_I4", VTL_TYPE},
    {4, u"VT_R4", VTL_TYPE},
    {5, u"VT_R8", VTL_TYPE},
    {8, u"VT_BSTR", VTL_TYPE},
    {30, u"VT_LPSTR", 0},
    {31, u"VT_LPWSTR", 0},
    {6, u"VT_CY", VTL_TYPE},
    {7, u"VT_DATE", VTL_TYPE},
    {10, u"VT_ERROR", 0},
    {12, u"VT_VARIANT", VTL_TYPE},
    {13, u"VT_UNKNOWN", 0},
    {14, u"VT_DECIMAL", VTL_TYPE},
    {24, u"VT_VOID", VTL_TYPE},
    {25, u"VT_HRESULT", 0},
    {26, u"VT_PNTR", 0},
    {27, u"VT_SAFEARRAY", 0},
    {28, u"VT_CARRAY", 0},
    {29, u"VT_USERDEFINED", 0},
    {64, u"VT_FILETIME", 0},
    {65, u"VT_BLOB", 0},
    {66, u"VT_STREAM", 0},
    {67, u"VT_STORAGE", 0},
    {68, u"VT_STREAMED_OBJECT", 0},
    {261, u"VT_UNSUPPORTED", 0},
    {69, u"VT_STORED_OBJECT", 0},
    {70, u"VT_BLOB_OBJECT", 0},
    {71, u"VT_CF", 0},
    {72, u"VT_CLSID", 0},
    {9, u"VT_DISPATCH", VTL_TYPE},
    {256, u"VT_COLOR", VTL_TYPE},
    {257, u"VT_HANDLE", 0},
    {258, u"VT_COORD", 0},
    {259, u"VT_PICTURE", 0},
    {260, u"VT_FONT", 0},
    {263, u"VT_STRUCTURE", 0},
    {264, u"VT_COCLASS", 0},
    {266, u"VT_ISTR", VTL_TYPE},
    {16384, u"VT_PTR", VTL_POINTER},
    {4096, u"VT_VECTOR", 0},
    {8192, u"VT_ARRAY", VTL_ARRAY},
    {0, u"to", 0},
    {0, u"of", 0},
};

VtLibraryLookup vt_library_lookup = tlib_vt_library_lookup;

namespace {

// "VT_PTR to VT_ARRAY of VT_STREAMED_OBJECT" is the longest name: well within this.
constexpr size_t VT_NAME_BUFFER = 128;
char16_t vt_name_buffer[VT_NAME_BUFFER];

void vt_append(char16_t *buffer, size_t *at, const char16_t *text) {
    while (*text && *at + 1 < VT_NAME_BUFFER) buffer[(*at)++] = *text++;
    buffer[*at] = 0;
}

bool vt_same_name(const char16_t *a, const char16_t *b) {
    for (; *a && *b; a++, b++)
        if (*a != *b && towlower(*a) != towlower(*b)) return false;
    return *a == *b;
}

}  // namespace

const char16_t *vt_exact_name(uint32_t vt) {
    for (const VarTypeNameRow &r : VarTypeNameTable)
        if (r.vartype == vt) return r.name;
    return nullptr;
}

const char16_t *vt_name(uint32_t vt) {
    size_t at = 0;
    vt_name_buffer[0] = 0;
    static const struct {
        uint32_t flag;
        const char16_t *joiner;
    } flags[] = {{VT_BYREF, u" to "}, {VT_ARRAY, u" of "}, {VT_VECTOR, u" of "}};
    for (const auto &f : flags) {
        if (!(vt & f.flag)) continue;
        vt_append(vt_name_buffer, &at, vt_exact_name(f.flag));
        vt_append(vt_name_buffer, &at, f.joiner);
    }
    const char16_t *base = vt_exact_name(vt & VT_TYPEMASK);
    vt_append(vt_name_buffer, &at, base ? base : u"VT_UNSUPPORTED");
    return vt_name_buffer;
}

void vt_report_unconvertible(const char16_t *message, uint32_t vt) {
    char16_t line[256];
    wfmt_snprintf(line, 256, u"%ls%ls", message, vt_name(vt));
    status_error(u"%ls", line);
}

int32_t vt_from_name(const char16_t *name) {
    for (const VarTypeNameRow &r : VarTypeNameTable)
        if (vt_same_name(name, r.name)) return (int32_t)r.vartype;
    return -1;
}

int32_t vt_parse_type(Word object, const char16_t *description, void **record) {
    if (record) *record = nullptr;
    int32_t vt = 0;
    const char16_t *p = description;
    char16_t word[VT_NAME_BUFFER];
    while (*p) {
        while (*p == u' ') p++;
        if (!*p) break;
        size_t n = 0;
        bool cut = false;
        for (; *p && *p != u' '; p++) {
            if (n + 1 < VT_NAME_BUFFER) word[n++] = *p;
            else cut = true;  // longer than any name: it can only be a library's
        }
        word[n] = 0;
        int32_t one = cut ? -1 : vt_from_name(word);
        if (one < 0) {
            void *found = nullptr;
            one = vt_library_lookup && !cut ? vt_library_lookup(object, word, vt, &found) : -1;
            if (one < 0) return -1;
            if (record) *record = found;
        }
        vt |= one;
    }
    return vt;
}

Word *vt_name_list(uint64_t mask) {
    Word n = (mask & VTL_ARRAY) ? 1 : 0;
    for (const VarTypeNameRow &r : VarTypeNameTable)
        if (r.list_flags & mask) n++;
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    memset(ws_array_data(ws_ptr(out.value)), 0, (size_t)(n ? n : 1) * sizeof(Word));
    Word k = 0;
    if (mask & VTL_ARRAY) ws_array_data(ws_ptr(out.value))[k++] = ws_word(pk_vector_from_wstr(u""));
    for (const VarTypeNameRow &r : VarTypeNameTable) {
        if (!(r.list_flags & mask)) continue;
        Word v = ws_word(pk_vector_from_wstr(r.name));  // may move the vector: find it again
        ws_array_data(ws_ptr(out.value))[k++] = v;
    }
    if (n == 0) ws_array_data(ws_ptr(out.value))[0] = ws_word(pk_vector_from_wstr(u""));
    roots_unlink(&out);
    return ws_ptr(out.value);
}

void vt_map_own_types(uint16_t *vt, VtDeclaredType declared, const void *description, int32_t param) {
    uint16_t flags = *vt & (uint16_t)~VT_TYPEMASK, base = *vt & VT_TYPEMASK;
    if (base == VT_BYTE) base = VT_UI1;
    else if (base == VT_ISTR) base = VT_BSTR;
    else if ((base == VT_UI1 || base == VT_BSTR) && declared) {
        uint32_t want = declared(description, param) & VT_TYPEMASK;
        if (base == VT_UI1 && want == VT_BYTE) base = VT_BYTE;
        else if (base == VT_BSTR && want == VT_ISTR) base = VT_ISTR;
    }
    *vt = flags | base;
}

const char16_t *interface_display_name(const ComGuid &iid) {
    static char16_t shown[257];  // the default value, at most 256 bytes, or the IID's text
    char16_t path[16 + GUID_TEXT_UNITS] = u"interface\\";
    size_t at = 0;
    while (path[at]) at++;
    StringFromGUID2(iid, path + at, GUID_TEXT_UNITS);
    RegistryKey *key = nullptr;
    RegistryKey *root = registry_root(u"HKEY_CLASSES_ROOT");
    if (root && registry_open(root, path, REGISTRY_READ, &key) == 0) {
        int type = 0;
        size_t size = 256;
        int e = registry_query(key, u"", &type, shown, &size);
        registry_close(key);
        if (e == 0 && type == REGISTRY_STRING && size >= 2) {
            shown[size / 2 - 1] = 0;  // the query's NUL, counted in size
            return shown;
        }
    }
    StringFromGUID2(iid, shown, GUID_TEXT_UNITS);
    return shown;
}

Word *guid_to_text(const ComGuid &guid) {
    char16_t wide[GUID_TEXT_UNITS];
    char narrow[GUID_TEXT_UNITS];
    StringFromGUID2(guid, wide, GUID_TEXT_UNITS);
    for (int i = 0; i < GUID_TEXT_UNITS; i++) narrow[i] = (char)wide[i];
    return pk_vector_from_str8(narrow);
}

size_t wstr_total_length(int count, ...) {
    va_list list;
    va_start(list, count);
    size_t total = 0;
    for (int i = 0; i < count; i++) {
        const char16_t *s = va_arg(list, const char16_t *);
        while (s && *s++) total++;
    }
    va_end(list);
    return total;
}

void ole_list_finish(Word n) {
    Word *v = ws_ptr(reg_ctx.scratch);
    Word slots = ws_array_count(v) > 1 ? ws_array_count(v) : 1;
    for (Word k = n > 1 ? n : 1; k < slots; k++) slot_release(&ws_array_data(v)[k]);
    if (n > 0) {
        vector_truncate(v, n);
        return;
    }
    slot_release(&ws_array_data(v)[0]);
    vector_truncate(v, 0);
    LocalRoot pair;
    roots_link(&pair, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    ws_array_data(ws_ptr(pair.value))[0] = 0;
    ws_array_data(ws_ptr(pair.value))[1] = 0;
    for (int i = 0; i < 2; i++) {
        Word e = ws_word(pk_vector_from_wstr(u""));
        ws_array_data(ws_ptr(pair.value))[i] = e;
    }
    roots_unlink(&pair);
    ws_array_data(ws_ptr(reg_ctx.scratch))[0] = pair.value;  // the scratch root's vector may have moved
}

void ole_no_op(void *, void *) {}

// Type libraries read from files (see typelib.h): LoadTypeLib, LoadRegTypeLib, RegisterTypeLib,
// DispGetIDsOfNames, and the ITypeLib and ITypeInfo/ITypeInfo2 objects over a file's bytes.
//
// The file format, as far as it is read here. A header of 21 words ("MSFT", version, the
// library's GUID offset, lcid, flags with the system kind in bits 0-3, version, counts, name and
// string offsets, the custom-data list, the IDispatch reference), a help DLL word when flag 0x100
// is set, one offset per type into the type table, then a directory of 15 segments (offset,
// length, two reserved words): types (100 bytes each), imported types (12), imported files,
// implemented-type references (16), two hash tables, GUIDs (24), names, strings, type
// descriptions (8), array descriptions, custom values, custom-data GUID lists (12), two unused.
// A type's members lie outside the segments at its member offset: a byte count, the records
// (functions, then variables; each its size in the low half of its first word), then per member
// its id, its name's offset and its record's offset. A data type word is a base type inline
// (sign bit set, the VARTYPE in the low half) or the offset of a type description; a constant
// or custom value likewise inline (sign bit, VARTYPE in bits 26-30, the value in the 26 bits
// below) or the offset of a (VARTYPE, value) pair among the custom values. A reference to a
// type (HREFTYPE) is its offset in the type table, or an imported type's offset plus 1.
//
// Loading checks the whole file before an object is made: every offset and length inside the
// file and its segment, the name and string tables walked entry by entry, every member record,
// type description, reference, custom-data list and custom value a description can reach. The
// readers after it keep to what was checked, and every read is bounded by the file in any case.
// The file stays mapped while the library lives; descriptions are made when asked for.
#include "host/com/typelib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/com/guid.h"
#include "host/com/tlbfile.h"
#include "host/system/registry.h"
#include "memory/unicode.h"

#define QV_OLE_GUID(d1) {d1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}
const ComGuid IID_ITypeLib = QV_OLE_GUID(0x00020402), IID_ITypeInfo = QV_OLE_GUID(0x00020401),
              IID_ITypeInfo2 = QV_OLE_GUID(0x00020412), IID_ICreateTypeLib = QV_OLE_GUID(0x00020406),
              IID_ICreateTypeLib2 = QV_OLE_GUID(0x0002040F), IID_ICreateTypeInfo = QV_OLE_GUID(0x00020405),
              IID_ICreateTypeInfo2 = QV_OLE_GUID(0x0002040E), LIBID_STDOLE = QV_OLE_GUID(0x00020430);
std::u16string typelib_stdole_path;

// ---- The file ----

namespace {

struct TlbSeg {
    int32_t off, len;
};

// A checked file and what its library keeps: the libraries of its imported files once loaded.
struct TlbFile {
    const uint8_t *data = nullptr;
    size_t size = 0;
    void *mapped = nullptr;
    std::vector<uint8_t> owned;
    std::u16string path;
    int32_t h[TLB_HEADER_WORDS] = {};
    TlbSeg seg[TLB_SEGMENTS] = {};
    std::vector<int32_t> ti;  // each type's offset in the type table
    std::vector<int32_t> names, strings, impfiles;  // the entries' offsets, ascending
    std::vector<std::pair<int32_t, ComObject *>> imports;
    // Per type, its members' (id, index) pairs in order, made on the first look-up by id.
    std::vector<std::vector<std::pair<int32_t, int>>> ids;
};

int32_t rd32(const TlbFile &f, int64_t at) {
    if (at < 0 || (uint64_t)at + 4 > f.size) return 0;
    int32_t v;
    memcpy(&v, f.data + at, 4);
    return v;
}
int16_t rd16(const TlbFile &f, int64_t at) {
    if (at < 0 || (uint64_t)at + 2 > f.size) return 0;
    int16_t v;
    memcpy(&v, f.data + at, 2);
    return v;
}
// Inside the segment: the range [off, off + len).
bool seg_has(const TlbFile &f, int s, int64_t off, int64_t len) {
    return off >= 0 && len >= 0 && off + len <= f.seg[s].len;
}
int64_t seg_at(const TlbFile &f, int s, int64_t off) { return (int64_t)f.seg[s].off + off; }
int32_t seg32(const TlbFile &f, int s, int64_t off) { return rd32(f, seg_at(f, s, off)); }
bool is_entry(const std::vector<int32_t> &entries, int32_t off) {
    return std::binary_search(entries.begin(), entries.end(), off);
}

// A type's 100 bytes.
struct TlbType {
    int32_t typekind, memoffset, res2, res3, res4, res5, cElement, res7, res8, res9, resA, posguid, flags,
        name, version, docstring, helpstringcontext, helpcontext, custdata;
    int16_t cImplTypes, cbSizeVft;
    int32_t size, datatype1, datatype2, res18, res19;
};
static_assert(sizeof(TlbType) == TLB_TYPEINFO_BYTES);
TlbType type_of(const TlbFile &f, size_t index) {
    TlbType t;
    memcpy(&t, f.data + seg_at(f, TLB_SEG_TYPEINFO, f.ti[index]), sizeof t);
    return t;
}
int type_kind(const TlbType &t) { return t.typekind & 0xF; }
int type_funcs(const TlbType &t) { return t.cElement & 0xFFFF; }
int type_vars(const TlbType &t) { return (t.cElement >> 16) & 0xFFFF; }

// Where a type's members are: the first record, the records' bytes, and the three arrays.
struct TlbMembers {
    int64_t records = 0, total = 0, ids = 0, names = 0, offsets = 0;
    int n = 0;
};
TlbMembers members_of(const TlbFile &f, const TlbType &t) {
    TlbMembers m;
    m.n = type_funcs(t) + type_vars(t);
    if (!m.n) return m;
    m.total = rd32(f, t.memoffset);
    m.records = (int64_t)t.memoffset + 4;
    m.ids = m.records + m.total;
    m.names = m.ids + 4 * (int64_t)m.n;
    m.offsets = m.names + 4 * (int64_t)m.n;
    return m;
}
int64_t record_at(const TlbFile &f, const TlbMembers &m, int k) { return m.records + rd32(f, m.offsets + 4 * k); }

// The name and string tables' texts (bytes read as Latin-1).
std::u16string name_text(const TlbFile &f, int32_t off) {
    std::u16string s;
    if (off < 0 || !is_entry(f.names, off)) return s;
    int64_t at = seg_at(f, TLB_SEG_NAME, off);
    int len = rd32(f, at + 8) & 0xFF;
    for (int i = 0; i < len; i++) s.push_back((char16_t)f.data[at + 12 + i]);
    return s;
}
std::u16string string_text(const TlbFile &f, int32_t off) {
    std::u16string s;
    if (off < 0 || !is_entry(f.strings, off)) return s;
    int64_t at = seg_at(f, TLB_SEG_STRING, off);
    int len = (uint16_t)rd16(f, at);
    for (int i = 0; i < len; i++) s.push_back((char16_t)f.data[at + 2 + i]);
    return s;
}
ComGuid guid_at(const TlbFile &f, int32_t off) {
    ComGuid g{};
    if (off >= 0 && seg_has(f, TLB_SEG_GUID, off, 24)) memcpy(&g, f.data + seg_at(f, TLB_SEG_GUID, off), 16);
    return g;
}
// Equal names: the same length, letters of the basic Latin alphabet in any case.
bool same_name(const std::u16string &a, const char16_t *b) {
    size_t n = 0;
    for (; b[n]; n++) {
        if (n >= a.size()) return false;
        char16_t x = a[n], y = b[n];
        if (x >= u'A' && x <= u'Z') x += 32;
        if (y >= u'A' && y <= u'Z') y += 32;
        if (x != y) return false;
    }
    return n == a.size();
}

// ---- Checking ----

// The types a value word holds inline: the integers of at most 32 bits.
bool inline_value_type(int vt) {
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_BOOL: case VT_I4: case VT_UI4: case VT_INT:
    case VT_UINT: case VT_ERROR: case VT_HRESULT: return true;
    default: return false;
    }
}

// The custom value at a word (inline or an offset among the custom values): its size there.
bool check_value(const TlbFile &f, int32_t v) {
    if (v < 0) return inline_value_type((v >> 26) & 0x1F);
    if (!seg_has(f, TLB_SEG_CUSTDATA, v, 2)) return false;
    int64_t at = seg_at(f, TLB_SEG_CUSTDATA, v);
    int vt = rd16(f, at);
    int64_t need;
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_BOOL: case VT_I4: case VT_UI4: case VT_INT:
    case VT_UINT: case VT_R4: case VT_ERROR: case VT_HRESULT: case VT_EMPTY: case VT_NULL: need = 4; break;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: need = 8; break;
    case VT_BSTR: {
        if (!seg_has(f, TLB_SEG_CUSTDATA, v + 2, 4)) return false;
        int32_t len = rd32(f, at + 2);
        need = 4 + (len == -1 ? 0 : (int64_t)len);
        if (len < -1) return false;
        break;
    }
    default: return false;
    }
    if (vt == VT_EMPTY || vt == VT_NULL) return true;
    return seg_has(f, TLB_SEG_CUSTDATA, v + 2, need);
}

// A custom-data list: each entry a GUID and a value, ended by -1 within a bounded walk.
bool check_custdata(const TlbFile &f, int32_t off) {
    for (int steps = 0; off != -1; steps++) {
        if (steps > f.seg[TLB_SEG_CDGUIDS].len / 12 || off % 4 || !seg_has(f, TLB_SEG_CDGUIDS, off, 12)) return false;
        int32_t g = seg32(f, TLB_SEG_CDGUIDS, off);
        if (g < 0 || g % 24 || !seg_has(f, TLB_SEG_GUID, g, 24) || !check_value(f, seg32(f, TLB_SEG_CDGUIDS, off + 4)))
            return false;
        off = seg32(f, TLB_SEG_CDGUIDS, off + 8);
    }
    return true;
}

bool check_href(const TlbFile &f, int32_t href) {
    if (href & 1) {
        int32_t at = href - 1;
        if (at % 12 || !seg_has(f, TLB_SEG_IMPINFO, at, 12)) return false;
        int32_t flags = seg32(f, TLB_SEG_IMPINFO, at), file = seg32(f, TLB_SEG_IMPINFO, at + 4);
        int32_t g = seg32(f, TLB_SEG_IMPINFO, at + 8);
        if (!is_entry(f.impfiles, file)) return false;
        return (flags & TLB_IMPINFO_BY_GUID) ? g >= 0 && g % 24 == 0 && seg_has(f, TLB_SEG_GUID, g, 24) : g >= 0;
    }
    return std::find(f.ti.begin(), f.ti.end(), href) != f.ti.end();
}

// A data type word, its descriptions followed to a bounded depth.
bool check_datatype(const TlbFile &f, int32_t dt, int depth = 0) {
    if (dt < 0) return true;
    if (depth > 64 || dt % 8 || !seg_has(f, TLB_SEG_TYPEDESC, dt, 8)) return false;
    int vt = seg32(f, TLB_SEG_TYPEDESC, dt) & 0xFFFF;
    int32_t next = seg32(f, TLB_SEG_TYPEDESC, dt + 4);
    switch (vt & VT_TYPEMASK) {
    case VT_PNTR: case VT_SAFEARRAY: return check_datatype(f, next, depth + 1);
    case VT_USERDEFINED: return check_href(f, next);
    case VT_CARRAY: {
        if (next < 0 || !seg_has(f, TLB_SEG_ARRAYDESC, next, 8)) return false;
        int dims = (uint16_t)rd16(f, seg_at(f, TLB_SEG_ARRAYDESC, next + 4));
        return seg_has(f, TLB_SEG_ARRAYDESC, next + 8, 8 * (int64_t)dims) &&
               check_datatype(f, seg32(f, TLB_SEG_ARRAYDESC, next), depth + 1);
    }
    default: return true;
    }
}

bool check_name(const TlbFile &f, int32_t off) { return off == -1 || is_entry(f.names, off); }
bool check_string(const TlbFile &f, int32_t off) { return off == -1 || is_entry(f.strings, off); }

// A function record of size bytes at at, of nargs parameters (the record's end holds them).
bool check_func(const TlbFile &f, int64_t at, int size) {
    if (size < TLB_FUNC_FIXED) return false;
    int32_t fkccic = rd32(f, at + 16);
    int nargs = (uint16_t)rd16(f, at + 20);
    int64_t params = (int64_t)nargs * 12, defaults = (fkccic & TLB_FUNC_DEFAULTS) ? 4 * (int64_t)nargs : 0;
    int64_t optional = size - TLB_FUNC_FIXED - params - defaults;
    if (optional < 0 || optional % 4) return false;
    if (!check_datatype(f, rd32(f, at + 4))) return false;
    int64_t attrs = optional / 4;
    if (attrs > 1 && !check_string(f, rd32(f, at + 28))) return false;  // the help string
    if (attrs > 6 && (fkccic & TLB_FUNC_CUSTDATA) && !check_custdata(f, rd32(f, at + 48))) return false;
    for (int64_t k = 7; k < attrs && k < 7 + nargs; k++)
        if ((fkccic & TLB_FUNC_CUSTDATA) && !check_custdata(f, rd32(f, at + 24 + 4 * k))) return false;
    int64_t d = at + TLB_FUNC_FIXED + optional;
    for (int64_t i = 0; i < defaults / 4; i++)
        if (rd32(f, d + 4 * i) != -1 && !check_value(f, rd32(f, d + 4 * i))) return false;
    int64_t p = d + defaults;
    for (int i = 0; i < nargs; i++, p += 12)
        if (!check_datatype(f, rd32(f, p)) || !check_name(f, rd32(f, p + 4))) return false;
    return true;
}

bool check_var(const TlbFile &f, int64_t at, int size) {
    if (size < TLB_VAR_FIXED || size % 4) return false;
    if (!check_datatype(f, rd32(f, at + 4))) return false;
    int kind = rd32(f, at + 12) & 0xFFFF;
    if (kind == VAR_CONST && !check_value(f, rd32(f, at + 16))) return false;
    int attrs = (size - TLB_VAR_FIXED) / 4;
    if (attrs > 1 && !check_string(f, rd32(f, at + 24))) return false;
    if (attrs > 3 && !check_custdata(f, rd32(f, at + 32))) return false;
    return true;
}

bool check_type(const TlbFile &f, size_t index) {
    TlbType t = type_of(f, index);
    int kind = type_kind(t);
    if (kind >= TKIND_MAX) return false;
    if (t.posguid != -1 && (t.posguid < 0 || t.posguid % 24 || !seg_has(f, TLB_SEG_GUID, t.posguid, 24))) return false;
    if (!check_name(f, t.name) || !check_string(f, t.docstring) || !check_custdata(f, t.custdata)) return false;
    if (t.cImplTypes < 0) return false;
    switch (kind) {
    case TKIND_COCLASS: {
        int32_t r = t.datatype1;
        for (int k = 0; k < t.cImplTypes; k++) {
            if (r < 0 || r % 16 || !seg_has(f, TLB_SEG_REFTAB, r, 16)) return false;
            if (!check_href(f, seg32(f, TLB_SEG_REFTAB, r)) || !check_custdata(f, seg32(f, TLB_SEG_REFTAB, r + 8)))
                return false;
            r = seg32(f, TLB_SEG_REFTAB, r + 12);
        }
        break;
    }
    case TKIND_INTERFACE: case TKIND_DISPATCH:
        if (t.cImplTypes && t.datatype1 != -1 && !check_href(f, t.datatype1)) return false;
        break;
    case TKIND_ALIAS:
        if (!check_datatype(f, t.datatype1)) return false;
        break;
    default: break;
    }
    TlbMembers m = members_of(f, t);
    if (!m.n) return true;
    if (m.total < 0 || t.memoffset < 0 || (uint64_t)m.offsets + 4 * (uint64_t)m.n > f.size) return false;
    int nf = type_funcs(t);
    for (int k = 0; k < m.n; k++) {
        int32_t o = rd32(f, m.offsets + 4 * k);
        if (o < 0 || o % 4 || o + 8 > m.total) return false;
        int64_t at = m.records + o;
        int size = rd32(f, at) & 0xFFFF;
        if (o + size > m.total || !check_name(f, rd32(f, m.names + 4 * k))) return false;
        if (k < nf ? !check_func(f, at, size) : !check_var(f, at, size)) return false;
    }
    return true;
}

// Walks a table of entries each of whose length is read at len_at and rounded up to 4: their
// offsets, or false when one runs out of the segment.
template <class Size>
bool walk_entries(const TlbFile &f, int s, Size entry_size, std::vector<int32_t> *out) {
    for (int64_t off = 0; off < f.seg[s].len;) {
        int64_t size = entry_size(off);
        if (size <= 0 || !seg_has(f, s, off, size)) return false;
        out->push_back((int32_t)off);
        off += size;
    }
    return true;
}

HResult tlb_check(TlbFile &f) {
    if (f.size < (size_t)TLB_HEADER_BYTES) return f.size >= 4 && rd32(f, 0) != TLB_MAGIC1 ? TYPE_E_UNSUPFORMAT : TYPE_E_INVDATAREAD;
    if (rd32(f, 0) != TLB_MAGIC1 || rd32(f, 4) != TLB_MAGIC2) return TYPE_E_UNSUPFORMAT;
    memcpy(f.h, f.data, sizeof f.h);
    int64_t at = TLB_HEADER_BYTES + ((f.h[TLB_H_VARFLAGS] & TLB_HELPDLL_FLAG) ? 4 : 0);
    int32_t count = f.h[TLB_H_TYPEINFOS];
    if (count < 0 || count > 0xFFFF || at + 4 * (int64_t)count + 16 * TLB_SEGMENTS > (int64_t)f.size)
        return TYPE_E_INVDATAREAD;
    for (int i = 0; i < count; i++) f.ti.push_back(rd32(f, at + 4 * i));
    at += 4 * (int64_t)count;
    for (int s = 0; s < TLB_SEGMENTS; s++) {
        f.seg[s] = {rd32(f, at + 16 * s), rd32(f, at + 16 * s + 4)};
        TlbSeg &g = f.seg[s];
        if (g.off == -1 && (g.len == 0 || g.len == -1)) {  // an unused segment
            g = {0, 0};
            continue;
        }
        if (g.off < 0 || g.len < 0 || (uint64_t)g.off + (uint64_t)g.len > f.size) return TYPE_E_INVDATAREAD;
    }
    for (int32_t o : f.ti)
        if (o < 0 || o % 4 || !seg_has(f, TLB_SEG_TYPEINFO, o, TLB_TYPEINFO_BYTES)) return TYPE_E_INVDATAREAD;
    if (f.seg[TLB_SEG_GUID].len % 24 || f.seg[TLB_SEG_IMPINFO].len % 12 || f.seg[TLB_SEG_REFTAB].len % 16 ||
        f.seg[TLB_SEG_TYPEDESC].len % 8 || f.seg[TLB_SEG_CDGUIDS].len % 12)
        return TYPE_E_INVDATAREAD;
    bool tables =
        walk_entries(f, TLB_SEG_NAME, [&](int64_t o) { return 12 + (((seg32(f, TLB_SEG_NAME, o + 8) & 0xFF) + 3) & ~3); },
                     &f.names) &&
        walk_entries(f, TLB_SEG_STRING, [&](int64_t o) {
            int64_t len = seg_has(f, TLB_SEG_STRING, o, 2) ? (uint16_t)rd16(f, seg_at(f, TLB_SEG_STRING, o)) : -1;
            return len < 0 ? (int64_t)-1 : (2 + len + 3) & ~3;
        }, &f.strings) &&
        walk_entries(f, TLB_SEG_IMPFILES, [&](int64_t o) {
            int64_t len = seg_has(f, TLB_SEG_IMPFILES, o, 14) ? (uint16_t)rd16(f, seg_at(f, TLB_SEG_IMPFILES, o + 12)) >> 2 : -1;
            return len < 0 ? (int64_t)-1 : (14 + len + 3) & ~3;
        }, &f.impfiles);
    if (!tables) return TYPE_E_INVDATAREAD;
    for (int32_t o : f.impfiles) {
        int32_t g = seg32(f, TLB_SEG_IMPFILES, o);
        if (g < 0 || g % 24 || !seg_has(f, TLB_SEG_GUID, g, 24)) return TYPE_E_INVDATAREAD;
    }
    int32_t lib_guid = f.h[TLB_H_POSGUID];
    if (lib_guid != -1 && (lib_guid < 0 || lib_guid % 24 || !seg_has(f, TLB_SEG_GUID, lib_guid, 24))) return TYPE_E_INVDATAREAD;
    if (!check_name(f, f.h[TLB_H_NAME]) || !check_string(f, f.h[TLB_H_HELPSTRING]) || !check_string(f, f.h[TLB_H_HELPFILE]) ||
        !check_custdata(f, f.h[TLB_H_CUSTDATA]))
        return TYPE_E_INVDATAREAD;
    if (f.h[TLB_H_DISPATCH] != -1 && !check_href(f, f.h[TLB_H_DISPATCH])) return TYPE_E_INVDATAREAD;
    for (int i = 0; i + 8 <= f.seg[TLB_SEG_TYPEDESC].len; i += 8)
        if (!check_datatype(f, i)) return TYPE_E_INVDATAREAD;
    for (size_t i = 0; i < f.ti.size(); i++)
        if (!check_type(f, i)) return TYPE_E_INVDATAREAD;
    return COM_S_OK;
}

void tlb_free(TlbFile *f) {
    for (auto &imp : f->imports)
        if (imp.second) com_release(imp.second);
    if (f->mapped) munmap(f->mapped, f->size);
    delete f;
}

// ---- Descriptions: made in one arena each, freed with it ----

struct TlbArena {
    void *head = nullptr;
    void *alloc(size_t n) {
        void **p = static_cast<void **>(calloc(1, sizeof(void *) + n));
        if (!p) return nullptr;
        p[0] = head;
        head = p;
        return p + 1;
    }
    void free_all() {
        while (head) {
            void **p = static_cast<void **>(head);
            head = p[0];
            free(p);
        }
    }
};
struct TlbAttrBlock {
    TYPEATTR attr;
    TlbArena arena;
};
struct TlbFuncBlock {
    FUNCDESC desc;
    TlbArena arena;
    std::vector<VARIANT *> *defaults;
};
struct TlbVarBlock {
    VARDESC desc;
    TlbArena arena;
    VARIANT value;
};
struct TlbLibAttrBlock {
    TLIBATTR attr;
};

// The data type word into a TYPEDESC, the pointed-to descriptions in the arena.
bool decode_type(const TlbFile &f, int32_t dt, TYPEDESC *out, TlbArena *arena, int depth = 0) {
    memset(out, 0, sizeof *out);
    if (dt < 0) {
        out->vt = (VARTYPE)(dt & 0xFFFF);
        return true;
    }
    if (depth > 64) return false;
    int32_t w0 = seg32(f, TLB_SEG_TYPEDESC, dt), w1 = seg32(f, TLB_SEG_TYPEDESC, dt + 4);
    out->vt = (VARTYPE)(w0 & 0xFFFF);
    switch (out->vt & VT_TYPEMASK) {
    case VT_PNTR: case VT_SAFEARRAY: {
        auto *inner = static_cast<TYPEDESC *>(arena->alloc(sizeof(TYPEDESC)));
        if (!inner) return false;
        out->lptdesc = inner;
        return decode_type(f, w1, inner, arena, depth + 1);
    }
    case VT_USERDEFINED: out->hreftype = (HREFTYPE)w1; return true;
    case VT_CARRAY: {
        int64_t at = seg_at(f, TLB_SEG_ARRAYDESC, w1);
        int dims = (uint16_t)rd16(f, at + 4);
        auto *a = static_cast<ARRAYDESC *>(arena->alloc(sizeof(ARRAYDESC) + 8 * (size_t)(dims ? dims - 1 : 0)));
        if (!a) return false;
        a->cDims = (uint16_t)dims;
        for (int i = 0; i < dims; i++)
            a->rgbounds[i] = {(uint32_t)rd32(f, at + 8 + 8 * i), rd32(f, at + 12 + 8 * i)};
        out->lpadesc = a;
        return decode_type(f, rd32(f, at), &a->tdescElem, arena, depth + 1);
    }
    default: return true;
    }
}

// A custom value word into the VARIANT (a BSTR made for a text).
bool decode_value(const TlbFile &f, int32_t v, VARIANT *out) {
    VariantInit(out);
    if (v < 0) {
        VARTYPE vt = (VARTYPE)((v >> 26) & 0x1F);
        uint32_t x = (uint32_t)v & 0x3FFFFFF;
        out->vt = vt;
        switch (vt) {
        case VT_I1: out->cVal = (int8_t)x; break;
        case VT_UI1: out->bVal = (uint8_t)x; break;
        case VT_I2: case VT_BOOL: out->iVal = (int16_t)x; break;
        case VT_UI2: out->uiVal = (uint16_t)x; break;
        default: out->lVal = (int32_t)x; break;
        }
        return true;
    }
    int64_t at = seg_at(f, TLB_SEG_CUSTDATA, v);
    VARTYPE vt = (VARTYPE)rd16(f, at);
    out->vt = vt;
    switch (vt) {
    case VT_EMPTY: case VT_NULL: break;
    case VT_I1: case VT_UI1: out->bVal = f.data[at + 2]; break;
    case VT_I2: case VT_UI2: case VT_BOOL: out->uiVal = (uint16_t)rd16(f, at + 2); break;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: memcpy(&out->llVal, f.data + at + 2, 8); break;
    case VT_BSTR: {
        int32_t len = rd32(f, at + 2);
        if (len == -1) {
            out->bstrVal = nullptr;
            break;
        }
        std::u16string s;
        for (int32_t i = 0; i < len; i++) s.push_back((char16_t)f.data[at + 6 + i]);
        out->bstrVal = SysAllocStringLen(s.data(), (uint32_t)s.size());
        if (!out->bstrVal) return false;
        break;
    }
    default: memcpy(&out->lVal, f.data + at + 2, 4); break;
    }
    return true;
}

// The value of a GUID in a custom-data list: VT_EMPTY when it has none.
HResult custdata_value(const TlbFile &f, int32_t list, const ComGuid &guid, VARIANT *out) {
    VariantInit(out);
    for (int32_t off = list; off != -1; off = seg32(f, TLB_SEG_CDGUIDS, off + 8))
        if (com_guid_equal(guid_at(f, seg32(f, TLB_SEG_CDGUIDS, off)), guid))
            return decode_value(f, seg32(f, TLB_SEG_CDGUIDS, off + 4), out) ? COM_S_OK : E_OUTOFMEMORY;
    return COM_S_OK;
}

}  // namespace

// ---- The objects ----

namespace {

TlbFile *lib_file(ComObject *lib) { return reinterpret_cast<TlbFile *>(com_words(lib)[0]); }

// A type's view: the type as stored, or (1) the interface side of a dual interface.
enum { VIEW_STORED = 0, VIEW_INTERFACE = 1 };
const HREFTYPE HREF_INTERFACE_VIEW = 2;  // added to a dual type's own offset

struct TypeInfoWords {
    ComObject *lib;
    uint64_t index;
    uint64_t view;
};
TypeInfoWords &ti_words(ComObject *ti) { return *reinterpret_cast<TypeInfoWords *>(com_words(ti)); }
const TlbFile &ti_file(ComObject *ti) { return *lib_file(ti_words(ti).lib); }
TlbType ti_type(ComObject *ti) { return type_of(ti_file(ti), ti_words(ti).index); }
bool type_is_dual(const TlbType &t) { return type_kind(t) == TKIND_DISPATCH && (t.flags & TYPEFLAG_FDUAL); }

extern const ComFn TypeInfoMethodTable[];
ComObject *ti_new(ComObject *lib, size_t index, int view) {
    ComObject *ti = com_object_new("ITYPEINFO2", TypeInfoMethodTable, 0, 3);
    if (!ti) return nullptr;
    com_add_ref(lib);
    ti_words(ti) = {lib, index, (uint64_t)view};
    ti->count = 1;
    return ti;
}

HResult ti_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (!com_guid_equal(*iid, IID_IUnknown) && !com_guid_equal(*iid, IID_ITypeInfo) && !com_guid_equal(*iid, IID_ITypeInfo2))
        return COM_E_NOINTERFACE;
    com_add_ref(self);
    *out = self;
    return COM_S_OK;
}
uint32_t ti_release(ComObject *self) {
    if (self->count > 0) self->count--;
    if (self->count > 0) return (uint32_t)self->count;
    com_release(ti_words(self).lib);
    com_object_free(self);
    return 0;
}

int ptr_size(const TlbFile &f) { return (f.h[TLB_H_VARFLAGS] & 0xF) == SYS_WIN64 ? 8 : 4; }

HResult ti_get_type_attr(ComObject *self, TYPEATTR **out) {
    if (!out) return E_INVALIDARG;
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    auto *b = static_cast<TlbAttrBlock *>(calloc(1, sizeof(TlbAttrBlock)));
    if (!b) return E_OUTOFMEMORY;
    TYPEATTR &a = b->attr;
    a.guid = guid_at(f, t.posguid);
    a.lcid = (LCID)f.h[TLB_H_LCID];
    a.memidConstructor = a.memidDestructor = MEMBERID_NIL;
    a.cbSizeInstance = (uint32_t)t.size;
    a.typekind = (TYPEKIND)type_kind(t);
    a.cFuncs = (uint16_t)type_funcs(t);
    a.cVars = (uint16_t)type_vars(t);
    a.cImplTypes = (uint16_t)t.cImplTypes;
    a.cbSizeVft = (uint16_t)t.cbSizeVft;
    a.cbAlignment = (uint16_t)((t.typekind >> 11) & 0x1F);
    a.wTypeFlags = (uint16_t)t.flags;
    a.wMajorVerNum = (uint16_t)(t.version & 0xFFFF);
    a.wMinorVerNum = (uint16_t)((uint32_t)t.version >> 16);
    if (type_is_dual(t)) {
        if (ti_words(self).view == VIEW_INTERFACE) a.typekind = TKIND_INTERFACE;
        else a.cbSizeVft = (uint16_t)(7 * ptr_size(f));
    }
    if (a.typekind == TKIND_ALIAS && !decode_type(f, t.datatype1, &a.tdescAlias, &b->arena)) {
        b->arena.free_all();
        free(b);
        return E_OUTOFMEMORY;
    }
    *out = &a;
    return COM_S_OK;
}
void ti_release_type_attr(ComObject *, TYPEATTR *a) {
    if (!a) return;
    auto *b = reinterpret_cast<TlbAttrBlock *>(a);
    b->arena.free_all();
    free(b);
}

HResult ti_get_func_desc(ComObject *self, uint32_t index, FUNCDESC **out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    if (index >= (uint32_t)type_funcs(t)) return TYPE_E_ELEMENTNOTFOUND;
    TlbMembers m = members_of(f, t);
    int64_t at = record_at(f, m, (int)index);
    int size = rd32(f, at) & 0xFFFF;
    int32_t fkccic = rd32(f, at + 16);
    int nargs = (uint16_t)rd16(f, at + 20);
    int64_t defaults = (fkccic & TLB_FUNC_DEFAULTS) ? 4 * (int64_t)nargs : 0;
    int64_t params = at + size - 12 * (int64_t)nargs, defaults_at = params - defaults;
    auto *b = new (std::nothrow) TlbFuncBlock{};
    if (!b) return E_OUTOFMEMORY;
    FUNCDESC &d = b->desc;
    d.memid = rd32(f, m.ids + 4 * index);
    d.funckind = (FUNCKIND)(fkccic & 7);
    if (type_is_dual(t) && ti_words(self).view == VIEW_STORED) d.funckind = FUNC_DISPATCH;
    d.invkind = (INVOKEKIND)((fkccic >> 3) & 0xF);
    d.callconv = (CALLCONV)((fkccic >> 8) & 0xF);
    d.cParams = (int16_t)nargs;
    d.cParamsOpt = rd16(f, at + 22);
    d.oVft = rd16(f, at + 12);
    d.wFuncFlags = (uint16_t)rd32(f, at + 8);
    bool ok = decode_type(f, rd32(f, at + 4), &d.elemdescFunc.tdesc, &b->arena);
    if (ok && nargs) {
        d.lprgelemdescParam = static_cast<ELEMDESC *>(b->arena.alloc(sizeof(ELEMDESC) * (size_t)nargs));
        ok = d.lprgelemdescParam != nullptr;
    }
    for (int i = 0; ok && i < nargs; i++) {
        ELEMDESC &e = d.lprgelemdescParam[i];
        ok = decode_type(f, rd32(f, params + 12 * i), &e.tdesc, &b->arena);
        e.paramdesc.wParamFlags = (uint16_t)rd32(f, params + 12 * i + 8);
        int32_t dv = defaults ? rd32(f, defaults_at + 4 * i) : -1;
        if (ok && defaults && dv != -1) {
            auto *ex = static_cast<PARAMDESCEX *>(b->arena.alloc(sizeof(PARAMDESCEX)));
            ok = ex && decode_value(f, dv, &ex->varDefaultValue);
            if (ok) {
                ex->cBytes = sizeof(PARAMDESCEX);
                e.paramdesc.pparamdescex = ex;
                e.paramdesc.wParamFlags |= PARAMFLAG_FHASDEFAULT;
            }
        }
    }
    if (!ok) {
        b->arena.free_all();
        delete b;
        return E_OUTOFMEMORY;
    }
    *out = &d;
    return COM_S_OK;
}
void ti_release_func_desc(ComObject *, FUNCDESC *d) {
    if (!d) return;
    auto *b = reinterpret_cast<TlbFuncBlock *>(d);
    for (int i = 0; i < d->cParams; i++)
        if (d->lprgelemdescParam && d->lprgelemdescParam[i].paramdesc.pparamdescex)
            VariantClear(&d->lprgelemdescParam[i].paramdesc.pparamdescex->varDefaultValue);
    b->arena.free_all();
    delete b;
}

HResult ti_get_var_desc(ComObject *self, uint32_t index, VARDESC **out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    if (index >= (uint32_t)type_vars(t)) return TYPE_E_ELEMENTNOTFOUND;
    TlbMembers m = members_of(f, t);
    int k = type_funcs(t) + (int)index;
    int64_t at = record_at(f, m, k);
    auto *b = static_cast<TlbVarBlock *>(calloc(1, sizeof(TlbVarBlock)));
    if (!b) return E_OUTOFMEMORY;
    VARDESC &d = b->desc;
    d.memid = rd32(f, m.ids + 4 * k);
    d.wVarFlags = (uint16_t)rd32(f, at + 8);
    d.varkind = (VARKIND)(rd32(f, at + 12) & 0xFFFF);
    bool ok = decode_type(f, rd32(f, at + 4), &d.elemdescVar.tdesc, &b->arena);
    if (ok && d.varkind == VAR_CONST) {
        ok = decode_value(f, rd32(f, at + 16), &b->value);
        d.lpvarValue = &b->value;
    } else {
        d.oInst = (uint32_t)rd32(f, at + 16);
    }
    if (!ok) {
        b->arena.free_all();
        free(b);
        return E_OUTOFMEMORY;
    }
    *out = &d;
    return COM_S_OK;
}
void ti_release_var_desc(ComObject *, VARDESC *d) {
    if (!d) return;
    auto *b = reinterpret_cast<TlbVarBlock *>(d);
    if (d->varkind == VAR_CONST) VariantClear(&b->value);
    b->arena.free_all();
    free(b);
}

// The member of an id: its index among all members (functions first; the first of several),
// or -1. The type's ids are sorted once, on the first look-up.
int member_of_id(const TlbFile &cf, size_t index, MEMBERID memid) {
    TlbFile &f = const_cast<TlbFile &>(cf);
    if (f.ids.size() != f.ti.size()) f.ids.resize(f.ti.size());
    std::vector<std::pair<int32_t, int>> &sorted = f.ids[index];
    TlbMembers m = members_of(f, type_of(f, index));
    if (sorted.empty() && m.n) {
        for (int k = 0; k < m.n; k++) sorted.push_back({rd32(f, m.ids + 4 * k), k});
        std::sort(sorted.begin(), sorted.end());
    }
    auto at = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair((int32_t)memid, -1));
    return at != sorted.end() && at->first == memid ? at->second : -1;
}

HResult ti_get_names(ComObject *self, MEMBERID memid, BSTR *names, uint32_t max, uint32_t *count) {
    if (!count || (!names && max)) return E_INVALIDARG;
    *count = 0;
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    int k = member_of_id(f, ti_words(self).index, memid);
    if (k < 0) return TYPE_E_ELEMENTNOTFOUND;
    TlbMembers m = members_of(f, t);
    std::vector<std::u16string> out{name_text(f, rd32(f, m.names + 4 * k))};
    if (k < type_funcs(t)) {
        int64_t at = record_at(f, m, k);
        int size = rd32(f, at) & 0xFFFF, nargs = (uint16_t)rd16(f, at + 20);
        int64_t params = at + size - 12 * (int64_t)nargs;
        for (int i = 0; i < nargs; i++) {
            int32_t n = rd32(f, params + 12 * i + 4);
            if (n == -1) break;  // an unnamed parameter (a property put's value) ends the names
            out.push_back(name_text(f, n));
        }
    }
    for (size_t i = 0; i < out.size() && i < max; i++) {
        names[i] = SysAllocStringLen(out[i].data(), (uint32_t)out[i].size());
        if (!names[i]) return E_OUTOFMEMORY;
        (*count)++;
    }
    return COM_S_OK;
}

// The nth reference of a coclass: the reference table's entry offset, or -1.
int32_t coclass_ref(const TlbFile &f, const TlbType &t, uint32_t index) {
    if (index >= (uint32_t)t.cImplTypes) return -1;
    int32_t r = t.datatype1;
    for (uint32_t k = 0; k < index; k++) r = seg32(f, TLB_SEG_REFTAB, r + 12);
    return r;
}

HResult ti_get_ref_of_impl(ComObject *self, uint32_t index, HREFTYPE *out) {
    if (!out) return E_INVALIDARG;
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    size_t own = ti_words(self).index;
    if (index == 0xFFFFFFFF) {
        if (!type_is_dual(t) || ti_words(self).view != VIEW_STORED) return TYPE_E_ELEMENTNOTFOUND;
        *out = (HREFTYPE)f.ti[own] + HREF_INTERFACE_VIEW;
        return COM_S_OK;
    }
    switch (type_kind(t)) {
    case TKIND_COCLASS: {
        int32_t r = coclass_ref(f, t, index);
        if (r < 0) return TYPE_E_ELEMENTNOTFOUND;
        *out = (HREFTYPE)seg32(f, TLB_SEG_REFTAB, r);
        return COM_S_OK;
    }
    case TKIND_INTERFACE: case TKIND_DISPATCH: {
        if (index >= (uint32_t)t.cImplTypes) return TYPE_E_ELEMENTNOTFOUND;
        int32_t href = t.datatype1 != -1 ? t.datatype1 : f.h[TLB_H_DISPATCH];
        if (href == -1) return TYPE_E_ELEMENTNOTFOUND;
        *out = (HREFTYPE)href;
        return COM_S_OK;
    }
    default: return TYPE_E_ELEMENTNOTFOUND;
    }
}

HResult ti_get_impl_flags(ComObject *self, uint32_t index, int32_t *out) {
    if (!out) return E_INVALIDARG;
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    if (index >= (uint32_t)t.cImplTypes) return TYPE_E_ELEMENTNOTFOUND;
    *out = type_kind(t) == TKIND_COCLASS ? seg32(f, TLB_SEG_REFTAB, coclass_ref(f, t, index) + 4) : 0;
    return COM_S_OK;
}

HResult ti_get_documentation(ComObject *self, MEMBERID memid, BSTR *name, BSTR *doc, uint32_t *context, BSTR *help) {
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    std::u16string n, d;
    uint32_t c = 0;
    if (memid == MEMBERID_NIL) {
        n = name_text(f, t.name);
        d = string_text(f, t.docstring);
        c = (uint32_t)t.helpcontext;
    } else {
        int k = member_of_id(f, ti_words(self).index, memid);
        if (k < 0) return TYPE_E_ELEMENTNOTFOUND;
        TlbMembers m = members_of(f, t);
        int64_t at = record_at(f, m, k);
        int size = rd32(f, at) & 0xFFFF;
        n = name_text(f, rd32(f, m.names + 4 * k));
        bool func = k < type_funcs(t);
        int64_t attrs = func ? at + TLB_FUNC_FIXED : at + TLB_VAR_FIXED;
        int64_t attr_end = func ? at + size - 12 * (int64_t)(uint16_t)rd16(f, at + 20) -
                                      ((rd32(f, at + 16) & TLB_FUNC_DEFAULTS) ? 4 * (int64_t)(uint16_t)rd16(f, at + 20) : 0)
                                : at + size;
        if (attrs + 4 <= attr_end) c = (uint32_t)rd32(f, attrs);
        if (attrs + 8 <= attr_end) d = string_text(f, rd32(f, attrs + 4));
    }
    auto give = [](BSTR *slot, const std::u16string &s) {
        if (slot) *slot = SysAllocStringLen(s.data(), (uint32_t)s.size());
    };
    give(name, n);
    give(doc, d);
    if (context) *context = c;
    give(help, string_text(f, f.h[TLB_H_HELPFILE]));
    return COM_S_OK;
}

// The library of an imported file, loaded once: through the registry, then beside the
// importing file, then by its name as it stands.
ComObject *import_library(TlbFile &f, int32_t file) {
    for (auto &imp : f.imports)
        if (imp.first == file) return imp.second;
    int64_t at = seg_at(f, TLB_SEG_IMPFILES, file);
    ComGuid libid = guid_at(f, rd32(f, at));
    LCID lcid = (LCID)rd32(f, at + 4);
    int32_t version = rd32(f, at + 8);
    int len = (uint16_t)rd16(f, at + 12) >> 2;
    std::u16string name;
    for (int i = 0; i < len; i++) name.push_back((char16_t)f.data[at + 14 + i]);
    ComObject *lib = nullptr;
    if (LoadRegTypeLib(libid, (uint16_t)(version & 0xFFFF), (uint16_t)((uint32_t)version >> 16), lcid, &lib) != COM_S_OK) {
        lib = nullptr;
        size_t slash = f.path.rfind(u'/');
        if (!name.empty() && name[0] != u'/' && slash != std::u16string::npos)
            LoadTypeLib((f.path.substr(0, slash + 1) + name).c_str(), &lib);
        if (!lib && !name.empty()) LoadTypeLib(name.c_str(), &lib);
    }
    f.imports.push_back({file, lib});
    return lib;
}

HResult ti_get_ref_type_info(ComObject *self, HREFTYPE href, ComObject **out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    ComObject *lib = ti_words(self).lib;
    TlbFile &f = *lib_file(lib);
    size_t own = ti_words(self).index;
    if (type_is_dual(type_of(f, own)) && href == (HREFTYPE)f.ti[own] + HREF_INTERFACE_VIEW) {
        *out = ti_new(lib, own, VIEW_INTERFACE);
        return *out ? COM_S_OK : E_OUTOFMEMORY;
    }
    if (!check_href(f, (int32_t)href)) return TYPE_E_ELEMENTNOTFOUND;
    if (href & 1) {
        int32_t at = (int32_t)href - 1;
        int32_t flags = seg32(f, TLB_SEG_IMPINFO, at), g = seg32(f, TLB_SEG_IMPINFO, at + 8);
        ComObject *other = import_library(f, seg32(f, TLB_SEG_IMPINFO, at + 4));
        if (!other) return TYPE_E_CANTLOADLIBRARY;
        if (flags & TLB_IMPINFO_BY_GUID) return typelib_type_info_of_guid(other, guid_at(f, g), out);
        return typelib_type_info(other, (uint32_t)g, out);
    }
    size_t index = (size_t)(std::find(f.ti.begin(), f.ti.end(), (int32_t)href) - f.ti.begin());
    *out = ti_new(lib, index, VIEW_STORED);
    return *out ? COM_S_OK : E_OUTOFMEMORY;
}

HResult ti_get_containing_lib(ComObject *self, ComObject **lib, uint32_t *index) {
    if (lib) {
        *lib = ti_words(self).lib;
        com_add_ref(*lib);
    }
    if (index) *index = (uint32_t)ti_words(self).index;
    return COM_S_OK;
}

HResult ti_get_ids_of_names(ComObject *self, char16_t **names, uint32_t count, MEMBERID *ids) {
    return DispGetIDsOfNames(self, names, count, ids);
}

HResult ti_get_type_kind(ComObject *self, TYPEKIND *out) {
    if (!out) return E_INVALIDARG;
    TlbType t = ti_type(self);
    *out = type_is_dual(t) && ti_words(self).view == VIEW_INTERFACE ? TKIND_INTERFACE : (TYPEKIND)type_kind(t);
    return COM_S_OK;
}
HResult ti_get_type_flags(ComObject *self, uint32_t *out) {
    if (!out) return E_INVALIDARG;
    *out = (uint32_t)ti_type(self).flags;
    return COM_S_OK;
}
HResult ti_get_func_index_of_memid(ComObject *self, MEMBERID memid, INVOKEKIND invkind, uint32_t *out) {
    if (!out) return E_INVALIDARG;
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    TlbMembers m = members_of(f, t);
    for (int k = 0; k < type_funcs(t); k++)
        if (rd32(f, m.ids + 4 * k) == memid && ((rd32(f, record_at(f, m, k) + 16) >> 3) & 0xF & invkind)) {
            *out = (uint32_t)k;
            return COM_S_OK;
        }
    return TYPE_E_ELEMENTNOTFOUND;
}
HResult ti_get_var_index_of_memid(ComObject *self, MEMBERID memid, uint32_t *out) {
    if (!out) return E_INVALIDARG;
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    TlbMembers m = members_of(f, t);
    for (int k = type_funcs(t); k < m.n; k++)
        if (rd32(f, m.ids + 4 * k) == memid) {
            *out = (uint32_t)(k - type_funcs(t));
            return COM_S_OK;
        }
    return TYPE_E_ELEMENTNOTFOUND;
}
HResult ti_get_cust_data(ComObject *self, const ComGuid *guid, VARIANT *out) {
    if (!guid || !out) return E_INVALIDARG;
    return custdata_value(ti_file(self), ti_type(self).custdata, *guid, out);
}
// A function's custom-data list (-1 when it has none): the seventh optional word, or the
// parameter's word after it.
int32_t func_custdata(const TlbFile &f, int64_t at, int param) {
    int size = rd32(f, at) & 0xFFFF, nargs = (uint16_t)rd16(f, at + 20);
    int32_t fkccic = rd32(f, at + 16);
    if (!(fkccic & TLB_FUNC_CUSTDATA)) return -1;
    int64_t attrs = (size - TLB_FUNC_FIXED - 12 * (int64_t)nargs - ((fkccic & TLB_FUNC_DEFAULTS) ? 4 * (int64_t)nargs : 0)) / 4;
    int64_t k = param < 0 ? 6 : 7 + param;
    return k < attrs ? rd32(f, at + TLB_FUNC_FIXED + 4 * k) : -1;
}
HResult ti_get_func_cust_data(ComObject *self, uint32_t index, const ComGuid *guid, VARIANT *out) {
    if (!guid || !out) return E_INVALIDARG;
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    if (index >= (uint32_t)type_funcs(t)) return TYPE_E_ELEMENTNOTFOUND;
    return custdata_value(f, func_custdata(f, record_at(f, members_of(f, t), (int)index), -1), *guid, out);
}
HResult ti_get_param_cust_data(ComObject *self, uint32_t index, uint32_t param, const ComGuid *guid, VARIANT *out) {
    if (!guid || !out) return E_INVALIDARG;
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    if (index >= (uint32_t)type_funcs(t)) return TYPE_E_ELEMENTNOTFOUND;
    int64_t at = record_at(f, members_of(f, t), (int)index);
    if (param >= (uint32_t)(uint16_t)rd16(f, at + 20)) return TYPE_E_ELEMENTNOTFOUND;
    return custdata_value(f, func_custdata(f, at, (int)param), *guid, out);
}
HResult ti_get_var_cust_data(ComObject *self, uint32_t index, const ComGuid *guid, VARIANT *out) {
    if (!guid || !out) return E_INVALIDARG;
    const TlbFile &f = ti_file(self);
    TlbType t = ti_type(self);
    if (index >= (uint32_t)type_vars(t)) return TYPE_E_ELEMENTNOTFOUND;
    int64_t at = record_at(f, members_of(f, t), type_funcs(t) + (int)index);
    int size = rd32(f, at) & 0xFFFF;
    return custdata_value(f, (size - TLB_VAR_FIXED) / 4 > 3 ? rd32(f, at + 32) : -1, *guid, out);
}

const ComFn TypeInfoMethodTable[] = {
    com_fn(ti_query), com_fn(com_addref), com_fn(ti_release),
    com_fn(ti_get_type_attr), com_fn(com_stub_notimpl),  // GetTypeComp
    com_fn(ti_get_func_desc), com_fn(ti_get_var_desc), com_fn(ti_get_names), com_fn(ti_get_ref_of_impl),
    com_fn(ti_get_impl_flags), com_fn(ti_get_ids_of_names), com_fn(com_stub_notimpl),  // Invoke
    com_fn(ti_get_documentation), com_fn(com_stub_notimpl),  // GetDllEntry
    com_fn(ti_get_ref_type_info), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),  // AddressOfMember, CreateInstance
    com_fn(com_stub_notimpl),  // GetMops
    com_fn(ti_get_containing_lib), com_fn(ti_release_type_attr), com_fn(ti_release_func_desc),
    com_fn(ti_release_var_desc),
    com_fn(ti_get_type_kind), com_fn(ti_get_type_flags), com_fn(ti_get_func_index_of_memid),
    com_fn(ti_get_var_index_of_memid), com_fn(ti_get_cust_data), com_fn(ti_get_func_cust_data),
    com_fn(ti_get_param_cust_data), com_fn(ti_get_var_cust_data),
    com_fn(com_stub_notimpl),  // GetImplTypeCustData
    com_fn(com_stub_notimpl),  // GetDocumentation2
    com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
    com_fn(com_stub_notimpl),  // the GetAll…CustData family
};
static_assert(std::size(TypeInfoMethodTable) == TYPEINFO2_SLOTS);

// ---- ITypeLib ----

HResult tl_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (!com_guid_equal(*iid, IID_IUnknown) && !com_guid_equal(*iid, IID_ITypeLib)) return COM_E_NOINTERFACE;
    com_add_ref(self);
    *out = self;
    return COM_S_OK;
}
uint32_t tl_release(ComObject *self) {
    if (self->count > 0) self->count--;
    if (self->count > 0) return (uint32_t)self->count;
    tlb_free(lib_file(self));
    com_object_free(self);
    return 0;
}
uint32_t tl_get_type_info_count(ComObject *self) { return (uint32_t)lib_file(self)->ti.size(); }
HResult tl_get_type_info(ComObject *self, uint32_t index, ComObject **out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (index >= lib_file(self)->ti.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = ti_new(self, index, VIEW_STORED);
    return *out ? COM_S_OK : E_OUTOFMEMORY;
}
HResult tl_get_type_info_type(ComObject *self, uint32_t index, TYPEKIND *out) {
    if (!out) return E_INVALIDARG;
    const TlbFile &f = *lib_file(self);
    if (index >= f.ti.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = (TYPEKIND)type_kind(type_of(f, index));
    return COM_S_OK;
}
HResult tl_get_type_info_of_guid(ComObject *self, const ComGuid *guid, ComObject **out) {
    if (!guid || !out) return E_INVALIDARG;
    *out = nullptr;
    const TlbFile &f = *lib_file(self);
    for (size_t i = 0; i < f.ti.size(); i++) {
        TlbType t = type_of(f, i);
        if (t.posguid != -1 && com_guid_equal(guid_at(f, t.posguid), *guid)) {
            *out = ti_new(self, i, VIEW_STORED);
            return *out ? COM_S_OK : E_OUTOFMEMORY;
        }
    }
    return TYPE_E_ELEMENTNOTFOUND;
}
HResult tl_get_lib_attr(ComObject *self, TLIBATTR **out) {
    if (!out) return E_INVALIDARG;
    const TlbFile &f = *lib_file(self);
    auto *a = static_cast<TLIBATTR *>(calloc(1, sizeof(TLIBATTR)));
    if (!a) return E_OUTOFMEMORY;
    a->guid = guid_at(f, f.h[TLB_H_POSGUID]);
    a->lcid = (LCID)f.h[TLB_H_LCID];
    a->syskind = (SYSKIND)(f.h[TLB_H_VARFLAGS] & 0xF);
    a->wMajorVerNum = (uint16_t)(f.h[TLB_H_VERSION] & 0xFFFF);
    a->wMinorVerNum = (uint16_t)((uint32_t)f.h[TLB_H_VERSION] >> 16);
    a->wLibFlags = (uint16_t)f.h[TLB_H_FLAGS];
    *out = a;
    return COM_S_OK;
}
void tl_release_lib_attr(ComObject *, TLIBATTR *a) { free(a); }
HResult tl_get_documentation(ComObject *self, int32_t index, BSTR *name, BSTR *doc, uint32_t *context, BSTR *help) {
    const TlbFile &f = *lib_file(self);
    if (index == -1) {
        auto give = [](BSTR *slot, const std::u16string &s) {
            if (slot) *slot = SysAllocStringLen(s.data(), (uint32_t)s.size());
        };
        give(name, name_text(f, f.h[TLB_H_NAME]));
        give(doc, string_text(f, f.h[TLB_H_HELPSTRING]));
        if (context) *context = (uint32_t)f.h[TLB_H_HELPCONTEXT];
        give(help, string_text(f, f.h[TLB_H_HELPFILE]));
        return COM_S_OK;
    }
    ComObject *ti = nullptr;
    HResult hr = tl_get_type_info(self, (uint32_t)index, &ti);
    if (hr != COM_S_OK) return hr;
    hr = ti_get_documentation(ti, MEMBERID_NIL, name, doc, context, help);
    com_release(ti);
    return hr;
}
// Whether a type, member or parameter has the name (any case): the stored spelling written back.
HResult tl_is_name(ComObject *self, char16_t *name, uint32_t, int32_t *found) {
    if (!name || !found) return E_INVALIDARG;
    const TlbFile &f = *lib_file(self);
    *found = 0;
    for (int32_t off : f.names) {
        std::u16string n = name_text(f, off);
        if (!same_name(n, name)) continue;
        std::copy(n.begin(), n.end(), name);
        *found = 1;
        break;
    }
    return COM_S_OK;
}

const ComFn TypeLibMethodTable[] = {
    com_fn(tl_query), com_fn(com_addref), com_fn(tl_release), com_fn(tl_get_type_info_count),
    com_fn(tl_get_type_info), com_fn(tl_get_type_info_type), com_fn(tl_get_type_info_of_guid),
    com_fn(tl_get_lib_attr), com_fn(com_stub_notimpl),  // GetTypeComp
    com_fn(tl_get_documentation), com_fn(tl_is_name), com_fn(com_stub_notimpl),  // FindName
    com_fn(tl_release_lib_attr),
};
static_assert(std::size(TypeLibMethodTable) == TYPELIB_SLOTS);

HResult tlb_finish(TlbFile *f, ComObject **out) {
    HResult hr = tlb_check(*f);
    if (hr != COM_S_OK) {
        tlb_free(f);
        return hr;
    }
    ComObject *lib = com_object_new("ITYPELIB", TypeLibMethodTable, 0, 1);
    if (!lib) {
        tlb_free(f);
        return E_OUTOFMEMORY;
    }
    com_words(lib)[0] = reinterpret_cast<uint64_t>(f);
    lib->count = 1;
    *out = lib;
    return COM_S_OK;
}

std::string utf8_of(const std::u16string &s) {
    std::string out(s.size() * 3 + 1, '\0');
    Word n = utf8_from_utf16(out.data(), out.size(), s.data(), s.size());
    out.resize(n < 0 ? 0 : (size_t)n);
    return out;
}

}  // namespace

HResult LoadTypeLib(const char16_t *file, ComObject **out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!file || !file[0]) return TYPE_E_CANTLOADLIBRARY;
    std::u16string path = file;
    // The OLE Automation library by its name is the shipped one.
    if (path == u"stdole2.tlb" || path == u"stdole32.tlb") path = typelib_stdole_file();
    int fd = open(utf8_of(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return TYPE_E_CANTLOADLIBRARY;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return TYPE_E_CANTLOADLIBRARY;
    }
    auto *f = new (std::nothrow) TlbFile;
    if (!f) {
        close(fd);
        return E_OUTOFMEMORY;
    }
    f->path = path;
    f->size = (size_t)st.st_size;
    if (f->size) {
        f->mapped = mmap(nullptr, f->size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (f->mapped == MAP_FAILED) {
            f->mapped = nullptr;
            close(fd);
            delete f;
            return TYPE_E_CANTLOADLIBRARY;
        }
        f->data = static_cast<const uint8_t *>(f->mapped);
    }
    close(fd);
    return tlb_finish(f, out);
}

HResult tlb_load_bytes(const uint8_t *bytes, size_t size, const char16_t *path, ComObject **out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto *f = new (std::nothrow) TlbFile;
    if (!f) return E_OUTOFMEMORY;
    f->owned.assign(bytes, bytes + size);
    f->data = f->owned.data();
    f->size = size;
    if (path) f->path = path;
    return tlb_finish(f, out);
}

std::u16string typelib_file_path(ComObject *lib) {
    if (!com_is_own_object(lib, com_fn(tl_query))) return u"";
    return lib_file(lib)->path;
}

std::u16string typelib_stdole_file() {
    if (!typelib_stdole_path.empty()) return typelib_stdole_path;
    // Beside the module this code is in: the program, or the library a host process loaded.
    char exe[4096];
    Dl_info info{};
    if (dladdr((void *)&typelib_stdole_file, &info) && info.dli_fname && info.dli_fname[0] == '/') {
        snprintf(exe, sizeof exe, "%s", info.dli_fname);
    } else {
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return u"stdole2.tlb";
        exe[n] = 0;
    }
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/') + 1) + "stdole2.tlb";
    std::u16string w(dir.size() + 1, u'\0');
    Word units = utf16_from_utf8(w.data(), w.size(), dir.data(), dir.size());
    w.resize(units < 0 ? 0 : (size_t)units);
    return w;
}

// ---- The registry ----

namespace {

std::u16string guid_text(const ComGuid &g) {
    char16_t t[GUID_TEXT_UNITS];
    StringFromGUID2(g, t, GUID_TEXT_UNITS);
    return t;
}
std::u16string hex_text(uint32_t v) {
    static const char16_t digits[] = u"0123456789abcdef";
    std::u16string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}
// A key name "major.minor" in hexadecimal: true with both parts.
bool parse_version(const std::u16string &s, uint32_t *major, uint32_t *minor) {
    uint32_t v[2] = {0, 0};
    int part = 0;
    bool digit = false;
    for (char16_t c : s) {
        if (c == u'.' && part == 0 && digit) {
            part = 1;
            digit = false;
            continue;
        }
        int d = c >= u'0' && c <= u'9' ? c - u'0' : (c | 0x20) >= u'a' && (c | 0x20) <= u'f' ? (c | 0x20) - u'a' + 10 : -1;
        if (d < 0 || v[part] > 0xFFFFFFF) return false;
        v[part] = v[part] * 16 + (uint32_t)d;
        digit = true;
    }
    if (part != 1 || !digit) return false;
    *major = v[0];
    *minor = v[1];
    return true;
}
RegistryKey *classes_root() { return registry_root(u"HKEY_CLASSES_ROOT"); }
bool read_value(const std::u16string &path, const char16_t *name, std::u16string *out) {
    return registry_read_text(classes_root(), path.c_str(), name, 4096, out) == 0;
}

}  // namespace

HResult LoadRegTypeLib(const ComGuid &libid, uint16_t major, uint16_t minor, LCID lcid, ComObject **out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    std::u16string base = u"TypeLib\\" + guid_text(libid);
    // The exact version, else the highest minor of the major.
    std::u16string version = hex_text(major) + u"." + hex_text(minor);
    RegistryKey *key = nullptr;
    bool exact = registry_open(classes_root(), (base + u"\\" + version).c_str(), REGISTRY_READ, &key) == 0;
    if (key) registry_close(key);
    if (!exact && registry_open(classes_root(), base.c_str(), REGISTRY_READ, &key) == 0) {
        uint32_t best = 0;
        bool found = false;
        std::u16string name;
        for (size_t i = 0; registry_enum_key(key, i, &name) == 0; i++) {
            uint32_t ma, mi;
            if (parse_version(name, &ma, &mi) && ma == major && (!found || mi > best)) {
                best = mi;
                found = true;
                version = name;
            }
        }
        registry_close(key);
        exact = found;
    }
    if (exact) {
        for (LCID l : {lcid, (LCID)0}) {
            for (const char16_t *platform : {u"win64", u"win32"}) {
                std::u16string file;
                if (read_value(base + u"\\" + version + u"\\" + hex_text(l) + u"\\" + platform, u"", &file) && !file.empty())
                    return LoadTypeLib(file.c_str(), out);
            }
            if (l == 0) break;
        }
    }
    if (com_guid_equal(libid, LIBID_STDOLE) && major == 2) return LoadTypeLib(typelib_stdole_file().c_str(), out);
    return TYPE_E_LIBNOTREGISTERED;
}

HResult RegisterTypeLib(ComObject *library, const char16_t *file, const char16_t *help_directory) {
    if (!library || !file) return E_INVALIDARG;
    TLIBATTR *attr = nullptr;
    HResult hr = com_call<HResult>(library, TLS_GETLIBATTR, &attr);
    if (hr != COM_S_OK) return hr;
    std::u16string libid = guid_text(attr->guid);
    std::u16string version = hex_text(attr->wMajorVerNum) + u"." + hex_text(attr->wMinorVerNum);
    std::u16string base = u"TypeLib\\" + libid + u"\\" + version;
    std::u16string platform = attr->syskind == SYS_WIN64 ? u"win64" : u"win32";
    std::u16string lcid = hex_text(attr->lcid), flags = hex_text(attr->wLibFlags);
    com_call<void>(library, TLS_RELEASETLIBATTR, attr);
    BSTR name = nullptr, doc = nullptr;
    com_call<HResult>(library, TLS_GETDOCUMENTATION, -1, &name, &doc, (uint32_t *)nullptr, (BSTR *)nullptr);
    std::u16string description = doc && doc[0] ? doc : name ? name : u"";
    SysFreeString(name);
    SysFreeString(doc);
    int failure = 0;
    auto put = [&](const std::u16string &path, const std::u16string &value, const char16_t *value_name = u"") {
        if (failure) return;
        RegistryKey *key = nullptr;
        failure = registry_create(classes_root(), path.c_str(), &key);
        if (failure) return;
        failure = registry_set(key, value_name, REGISTRY_STRING, value.c_str(), (value.size() + 1) * sizeof(char16_t));
        registry_close(key);
    };
    put(base, description);
    put(base + u"\\" + lcid + u"\\" + platform, file);
    put(base + u"\\FLAGS", flags);
    put(base + u"\\HELPDIR", help_directory ? help_directory : u"");
    uint32_t count = com_call<uint32_t>(library, TLS_GETTYPEINFOCOUNT);
    for (uint32_t i = 0; i < count && !failure; i++) {
        ComObject *ti = nullptr;
        if (typelib_type_info(library, i, &ti) != COM_S_OK) continue;
        TYPEATTR *a = nullptr;
        if (typeinfo_type_attr(ti, &a) == COM_S_OK) {
            bool automation = a->typekind == TKIND_DISPATCH || (a->wTypeFlags & TYPEFLAG_FDUAL);
            if (automation) {
                BSTR tname = nullptr;
                typeinfo_documentation(ti, MEMBERID_NIL, &tname, nullptr, nullptr, nullptr);
                std::u16string itf = u"Interface\\" + guid_text(a->guid);
                put(itf, tname ? tname : u"");
                put(itf + u"\\TypeLib", libid);
                put(itf + u"\\TypeLib", version, u"Version");
                SysFreeString(tname);
            }
            typeinfo_release_type_attr(ti, a);
        }
        com_release(ti);
    }
    return failure ? TYPE_E_IOERROR : COM_S_OK;
}

HResult DispGetIDsOfNames(ComObject *typeinfo, char16_t **names, uint32_t count, DISPID *ids) {
    if (!typeinfo || (!names && count) || (!ids && count)) return E_INVALIDARG;
    for (uint32_t i = 0; i < count; i++) ids[i] = DISPID_UNKNOWN;
    if (!count) return COM_S_OK;
    TYPEATTR *a = nullptr;
    HResult hr = typeinfo_type_attr(typeinfo, &a);
    if (hr != COM_S_OK) return hr;
    uint16_t funcs = a->cFuncs, vars = a->cVars;
    typeinfo_release_type_attr(typeinfo, a);
    bool unknown = false;
    // The member: a function, else a variable, of the name in any case.
    for (uint32_t k = 0; k < funcs && ids[0] == DISPID_UNKNOWN; k++) {
        FUNCDESC *d = nullptr;
        if (typeinfo_func_desc(typeinfo, k, &d) != COM_S_OK) continue;
        BSTR got[64] = {};
        uint32_t n = 0;
        typeinfo_names(typeinfo, d->memid, got, 64, &n);
        if (n && same_name(std::u16string(got[0]), names[0])) {
            ids[0] = d->memid;
            for (uint32_t p = 1; p < count; p++) {
                for (uint32_t q = 1; q < n; q++)
                    if (same_name(std::u16string(got[q]), names[p])) ids[p] = (DISPID)(q - 1);
                if (ids[p] == DISPID_UNKNOWN) unknown = true;
            }
        }
        for (uint32_t q = 0; q < n; q++) SysFreeString(got[q]);
        typeinfo_release_func_desc(typeinfo, d);
    }
    for (uint32_t k = 0; k < vars && ids[0] == DISPID_UNKNOWN; k++) {
        VARDESC *d = nullptr;
        if (typeinfo_var_desc(typeinfo, k, &d) != COM_S_OK) continue;
        BSTR got = nullptr;
        uint32_t n = 0;
        typeinfo_names(typeinfo, d->memid, &got, 1, &n);
        if (n && same_name(std::u16string(got), names[0])) {
            ids[0] = d->memid;
            if (count > 1) unknown = true;
        }
        SysFreeString(got);
        typeinfo_release_var_desc(typeinfo, d);
    }
    return ids[0] == DISPID_UNKNOWN || unknown ? DISP_E_UNKNOWNNAME : COM_S_OK;
}

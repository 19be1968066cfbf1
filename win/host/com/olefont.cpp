// IFont and IFontDisp over a qwin font (see olefont.h).
#include "host/com/olefont.h"

#include <cstring>
#include <new>
#include <string>

#include "host/draw/font.h"
#include "host/draw/gdi.h"

const ComGuid IID_IFont = {0xBEF6E002, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
const ComGuid IID_IFontDisp = {0xBEF6E003, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

namespace {

const int OLEFONT_DPI = 96;  // qwin's screen
const uint16_t OLEFONT_GET = 2, OLEFONT_PUT = 4, OLEFONT_PUTREF = 8;

// The state both faces share: one count for the object, the description and the handle made
// from it (0 until asked for; dropped when the description changes).
struct OleFont {
    int32_t count;
    ComObject *font, *disp;
    std::u16string name;
    int64_t size;  // points × 10000
    int16_t weight, charset;
    bool italic, underline, strike;
    QwGdiObj handle;
};
OleFont *&olefont_of(ComObject *o) { return *reinterpret_cast<OleFont **>(com_words(o)); }

void olefont_changed(OleFont *f) {
    if (f->handle) qw_delete_object(f->handle);
    f->handle = 0;
}

QwGdiObj olefont_handle(OleFont *f) {
    if (f->handle) return f->handle;
    QwLogFont lf{};
    // The height in pixels of the point size, negative: the character height without leading.
    lf.lfHeight = -(int32_t)((f->size * OLEFONT_DPI + 36 * 10000) / (72 * 10000));
    lf.lfWeight = f->weight;
    lf.lfItalic = f->italic;
    lf.lfUnderline = f->underline;
    lf.lfStrikeOut = f->strike;
    lf.lfCharSet = (uint8_t)f->charset;
    f->name.copy(lf.lfFaceName, LF_FACESIZE - 1);
    f->handle = qw_create_font_indirect(&lf);
    return f->handle;
}

HResult olefont_query(ComObject *self, const ComGuid *iid, ComObject **out);
uint32_t olefont_addref(ComObject *self) { return (uint32_t)++olefont_of(self)->count; }
uint32_t olefont_release(ComObject *self) {
    OleFont *f = olefont_of(self);
    if (f->count > 1) return (uint32_t)--f->count;
    olefont_changed(f);
    com_object_free(f->font);
    com_object_free(f->disp);
    delete f;
    return 0;
}


HResult olefont_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (!iid) return COM_E_NOINTERFACE;
    OleFont *f = olefont_of(self);
    if (com_guid_equal(*iid, IID_IUnknown) || com_guid_equal(*iid, IID_IFont)) *out = f->font;
    else if (com_guid_equal(*iid, IID_IFontDisp) || com_guid_equal(*iid, IID_IDispatch)) *out = f->disp;
    else return COM_E_NOINTERFACE;
    f->count++;
    return COM_S_OK;
}

template <class T> HResult olefont_put_out(T *out, T value) {
    if (!out) return COM_E_POINTER;
    *out = value;
    return COM_S_OK;
}

HResult olefont_get_name(ComObject *self, BSTR *out) {
    if (!out) return COM_E_POINTER;
    const std::u16string &n = olefont_of(self)->name;
    *out = SysAllocStringLen(n.data(), (uint32_t)n.size());
    return *out ? COM_S_OK : COM_E_OUTOFMEMORY;
}
HResult olefont_put_name(ComObject *self, BSTR name) {
    if (!name) return COM_E_INVALIDARG;
    OleFont *f = olefont_of(self);
    f->name.assign(name, SysStringLen(name));
    olefont_changed(f);
    return COM_S_OK;
}
HResult olefont_get_size(ComObject *self, CY *out) { return olefont_put_out(out, CY{olefont_of(self)->size}); }
HResult olefont_put_size(ComObject *self, CY size) {
    OleFont *f = olefont_of(self);
    f->size = size.int64;
    olefont_changed(f);
    return COM_S_OK;
}
HResult olefont_get_bold(ComObject *self, int32_t *out) {
    return olefont_put_out(out, (int32_t)(olefont_of(self)->weight >= FW_BOLD));
}
HResult olefont_put_bold(ComObject *self, int32_t on) {
    OleFont *f = olefont_of(self);
    f->weight = (int16_t)(on ? FW_BOLD : FW_NORMAL);
    olefont_changed(f);
    return COM_S_OK;
}
template <bool OleFont::*FLAG> HResult olefont_get_flag(ComObject *self, int32_t *out) {
    return olefont_put_out(out, (int32_t)(olefont_of(self)->*FLAG));
}
template <bool OleFont::*FLAG> HResult olefont_put_flag(ComObject *self, int32_t on) {
    OleFont *f = olefont_of(self);
    f->*FLAG = on != 0;
    olefont_changed(f);
    return COM_S_OK;
}
template <int16_t OleFont::*FIELD> HResult olefont_get_short(ComObject *self, int16_t *out) {
    return olefont_put_out(out, olefont_of(self)->*FIELD);
}
template <int16_t OleFont::*FIELD> HResult olefont_put_short(ComObject *self, int16_t v) {
    OleFont *f = olefont_of(self);
    f->*FIELD = v;
    olefont_changed(f);
    return COM_S_OK;
}
HResult olefont_get_hfont(ComObject *self, QwGdiObj *out) {
    if (!out) return COM_E_POINTER;
    *out = olefont_handle(olefont_of(self));
    return *out ? COM_S_OK : COM_E_FAIL;
}

FONTDESC olefont_desc(const OleFont *f) {
    return FONTDESC{40, f->name.c_str(), CY{f->size}, f->weight, f->charset, f->italic, f->underline, f->strike};
}

HResult olefont_clone(ComObject *self, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    FONTDESC d = olefont_desc(olefont_of(self));
    return OleCreateFontIndirect(&d, &IID_IFont, out);
}
HResult olefont_is_equal(ComObject *self, ComObject *other) {
    if (!other) return COM_E_POINTER;
    if (other->vtable != self->vtable || other->methods != self->methods) return COM_S_FALSE;
    const OleFont *a = olefont_of(self), *b = olefont_of(other);
    bool same = a->name == b->name && a->size == b->size && a->weight == b->weight && a->charset == b->charset &&
                a->italic == b->italic && a->underline == b->underline && a->strike == b->strike;
    return same ? COM_S_OK : COM_S_FALSE;
}
HResult olefont_metrics(ComObject *self, QwTextMetric *out) {
    if (!out) return COM_E_POINTER;
    QwGdiObj h = olefont_handle(olefont_of(self));
    QwHdc dc = qw_get_dc(0);
    QwGdiObj old = qw_select_object(dc, h);
    bool ok = qw_get_text_metrics(dc, out);
    qw_select_object(dc, old);
    qw_release_dc(0, dc);
    return ok ? COM_S_OK : COM_E_FAIL;
}
HResult olefont_ok_handle(ComObject *, QwGdiObj) { return COM_S_OK; }
HResult olefont_set_ratio(ComObject *, int32_t, int32_t) { return COM_S_OK; }
HResult olefont_set_hdc(ComObject *, QwHdc) { return COM_S_OK; }

const ComFn IFontMethods[27] = {
    com_fn(olefont_query), com_fn(olefont_addref), com_fn(olefont_release),
    com_fn(olefont_get_name), com_fn(olefont_put_name), com_fn(olefont_get_size), com_fn(olefont_put_size),
    com_fn(olefont_get_bold), com_fn(olefont_put_bold),
    com_fn(olefont_get_flag<&OleFont::italic>), com_fn(olefont_put_flag<&OleFont::italic>),
    com_fn(olefont_get_flag<&OleFont::underline>), com_fn(olefont_put_flag<&OleFont::underline>),
    com_fn(olefont_get_flag<&OleFont::strike>), com_fn(olefont_put_flag<&OleFont::strike>),
    com_fn(olefont_get_short<&OleFont::weight>), com_fn(olefont_put_short<&OleFont::weight>),
    com_fn(olefont_get_short<&OleFont::charset>), com_fn(olefont_put_short<&OleFont::charset>),
    com_fn(olefont_get_hfont), com_fn(olefont_clone), com_fn(olefont_is_equal), com_fn(olefont_set_ratio),
    com_fn(olefont_metrics), com_fn(olefont_ok_handle), com_fn(olefont_ok_handle), com_fn(olefont_set_hdc),
};

// ---- IFontDisp ----

struct OleFontName {
    const char16_t *name;
    int32_t dispid;
};
const OleFontName OleFontNames[] = {
    {u"Name", DISPID_FONT_NAME},         {u"Size", DISPID_FONT_SIZE},     {u"Bold", DISPID_FONT_BOLD},
    {u"Italic", DISPID_FONT_ITALIC},     {u"Underline", DISPID_FONT_UNDER}, {u"Strikethrough", DISPID_FONT_STRIKE},
    {u"Weight", DISPID_FONT_WEIGHT},     {u"Charset", DISPID_FONT_CHARSET},
};

bool olefont_same_name(const char16_t *a, const char16_t *b) {
    for (; *a && *b; a++, b++) {
        char16_t x = *a >= u'a' && *a <= u'z' ? (char16_t)(*a - 32) : *a;
        char16_t y = *b >= u'a' && *b <= u'z' ? (char16_t)(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

HResult olefont_type_info_count(ComObject *, uint32_t *out) { return olefont_put_out(out, 0u); }
HResult olefont_type_info(ComObject *, uint32_t, uint32_t, ComObject **out) {
    if (out) *out = nullptr;
    return COM_E_NOTIMPL;
}
HResult olefont_ids_of_names(ComObject *, const ComGuid *, const char16_t **names, uint32_t count, uint32_t,
                             int32_t *ids) {
    if (!names || !ids) return COM_E_POINTER;
    HResult hr = COM_S_OK;
    for (uint32_t i = 0; i < count; i++) {
        ids[i] = -1;
        for (const OleFontName &n : OleFontNames)
            if (i == 0 && names[i] && olefont_same_name(names[i], n.name)) ids[i] = n.dispid;
        if (ids[i] == -1) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// A property put's one argument: the name a BSTR; the size, weight, character set and flags a
// number (a size in points unless given as currency). S_OK, or DISP_E_TYPEMISMATCH.
HResult olefont_argument(const DISPPARAMS *params, bool text, VARIANT *out) {
    if (!params || params->cArgs != 1 || !params->rgvarg) return DISP_E_BADPARAMCOUNT;
    const VARIANT &a = params->rgvarg[0];
    *out = a;
    if (text) return a.vt == VT_BSTR && a.bstrVal ? COM_S_OK : DISP_E_TYPEMISMATCH;
    double n;
    switch (a.vt) {
    case VT_I2: n = a.iVal; break;
    case VT_I4: case VT_INT: n = a.lVal; break;
    case VT_UI1: n = a.bVal; break;
    case VT_R4: n = a.fltVal; break;
    case VT_R8: n = a.dblVal; break;
    case VT_BOOL: n = a.boolVal != 0; break;
    case VT_CY: out->dblVal = (double)a.cyVal.int64 / 10000; return COM_S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
    out->dblVal = n;
    return COM_S_OK;
}

HResult olefont_invoke(ComObject *self, int32_t dispid, const ComGuid *, uint32_t, uint16_t flags,
                       DISPPARAMS *params, VARIANT *result, void *, uint32_t *) {
    OleFont *f = olefont_of(self);
    ComObject *font = f->font;
    if (flags & OLEFONT_GET) {
        if (!result) return COM_E_POINTER;
        VARIANT v{};
        int32_t flag = 0;
        int16_t s = 0;
        HResult hr = COM_S_OK;
        switch (dispid) {
        case DISPID_FONT_NAME: v.vt = VT_BSTR; hr = olefont_get_name(font, &v.bstrVal); break;
        case DISPID_FONT_SIZE: v.vt = VT_CY; v.cyVal = CY{f->size}; break;
        case DISPID_FONT_BOLD: olefont_get_bold(font, &flag); v.vt = VT_BOOL; v.boolVal = flag ? -1 : 0; break;
        case DISPID_FONT_ITALIC: v.vt = VT_BOOL; v.boolVal = f->italic ? -1 : 0; break;
        case DISPID_FONT_UNDER: v.vt = VT_BOOL; v.boolVal = f->underline ? -1 : 0; break;
        case DISPID_FONT_STRIKE: v.vt = VT_BOOL; v.boolVal = f->strike ? -1 : 0; break;
        case DISPID_FONT_WEIGHT: s = f->weight; v.vt = VT_I2; v.iVal = s; break;
        case DISPID_FONT_CHARSET: s = f->charset; v.vt = VT_I2; v.iVal = s; break;
        default: return DISP_E_MEMBERNOTFOUND;
        }
        if (hr < 0) return hr;
        *result = v;
        return COM_S_OK;
    }
    if (!(flags & (OLEFONT_PUT | OLEFONT_PUTREF))) return DISP_E_MEMBERNOTFOUND;
    if (dispid < DISPID_FONT_NAME || dispid > DISPID_FONT_CHARSET || dispid == 1) return DISP_E_MEMBERNOTFOUND;
    VARIANT a{};
    if (HResult hr = olefont_argument(params, dispid == DISPID_FONT_NAME, &a); hr < 0) return hr;
    int32_t on = a.dblVal != 0;
    switch (dispid) {
    case DISPID_FONT_NAME: return olefont_put_name(font, a.bstrVal);
    case DISPID_FONT_SIZE: return olefont_put_size(font, CY{(int64_t)(a.dblVal * 10000 + (a.dblVal < 0 ? -0.5 : 0.5))});
    case DISPID_FONT_BOLD: return olefont_put_bold(font, on);
    case DISPID_FONT_ITALIC: return olefont_put_flag<&OleFont::italic>(font, on);
    case DISPID_FONT_UNDER: return olefont_put_flag<&OleFont::underline>(font, on);
    case DISPID_FONT_STRIKE: return olefont_put_flag<&OleFont::strike>(font, on);
    case DISPID_FONT_WEIGHT: return olefont_put_short<&OleFont::weight>(font, (int16_t)a.dblVal);
    default: return olefont_put_short<&OleFont::charset>(font, (int16_t)a.dblVal);
    }
}

const ComFn IFontDispMethods[COM_IDISPATCH_SLOTS] = {
    com_fn(olefont_query), com_fn(olefont_addref), com_fn(olefont_release), com_fn(olefont_type_info_count),
    com_fn(olefont_type_info), com_fn(olefont_ids_of_names), com_fn(olefont_invoke),
};

}  // namespace

HResult OleCreateFontIndirect(const FONTDESC *desc, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (!desc || !iid) return COM_E_POINTER;
    if (desc->cbSizeofstruct != sizeof(FONTDESC)) return COM_E_INVALIDARG;
    OleFont *f = new (std::nothrow) OleFont{};
    if (!f) return COM_E_OUTOFMEMORY;
    f->font = com_object_new("IFONT", IFontMethods, 0, 1);
    f->disp = com_object_new("IFONTDISP", IFontDispMethods, 0, 1);
    if (!f->font || !f->disp) {
        if (f->font) com_object_free(f->font);
        if (f->disp) com_object_free(f->disp);
        delete f;
        return COM_E_OUTOFMEMORY;
    }
    olefont_of(f->font) = olefont_of(f->disp) = f;
    if (desc->lpstrName) f->name = desc->lpstrName;
    f->size = desc->cySize.int64;
    f->weight = desc->sWeight;
    f->charset = desc->sCharset;
    f->italic = desc->fItalic != 0;
    f->underline = desc->fUnderline != 0;
    f->strike = desc->fStrikethrough != 0;
    f->count = 1;  // held while the interface is asked for
    HResult hr = olefont_query(f->font, iid, out);
    olefont_release(f->font);
    return hr;
}

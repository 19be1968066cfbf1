// IPicture and IPictureDisp over qwin pictures (see olepicture.h).
#include "host/com/olepicture.h"

#include <new>

#include "host/com/oleaut.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdihandles.h"
#include "host/draw/icon.h"
#include "host/draw/metafile.h"

const ComGuid IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
const ComGuid IID_IPictureDisp = {0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

namespace {

const int OLEPIC_DPI = 96;
const uint16_t OLEPIC_GET = 2;

// The state both faces share: one count, the picture and its size in HIMETRIC.
struct OlePicture {
    int32_t count;
    ComObject *picture, *disp;
    int16_t type;
    QwGdiObj handle, palette;
    int32_t width, height;
    bool own;
};
OlePicture *&olepic_of(ComObject *o) { return *reinterpret_cast<OlePicture **>(com_words(o)); }

int32_t olepic_himetric(int32_t pixels) { return (int32_t)(((int64_t)pixels * 2540 + OLEPIC_DPI / 2) / OLEPIC_DPI); }
int32_t olepic_pixels(int32_t himetric) { return (int32_t)(((int64_t)himetric * OLEPIC_DPI + 1270) / 2540); }

HResult olepic_query(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (!iid) return COM_E_NOINTERFACE;
    OlePicture *p = olepic_of(self);
    if (com_guid_equal(*iid, IID_IUnknown) || com_guid_equal(*iid, IID_IPicture)) *out = p->picture;
    else if (com_guid_equal(*iid, IID_IPictureDisp) || com_guid_equal(*iid, IID_IDispatch)) *out = p->disp;
    else return COM_E_NOINTERFACE;
    p->count++;
    return COM_S_OK;
}
uint32_t olepic_addref(ComObject *self) { return (uint32_t)++olepic_of(self)->count; }
uint32_t olepic_release(ComObject *self) {
    OlePicture *p = olepic_of(self);
    if (p->count > 1) return (uint32_t)--p->count;
    if (p->own) {
        if (p->type == PICTYPE_BITMAP) {
            if (p->handle) qw_delete_object(p->handle);
            if (p->palette) qw_delete_object(p->palette);
        } else if (p->type == PICTYPE_ICON && p->handle) {
            qw_destroy_icon(p->handle);
        } else if (p->type == PICTYPE_METAFILE && p->handle) {
            qw_delete_meta_file(p->handle);
        }
    }
    com_object_free(p->picture);
    com_object_free(p->disp);
    delete p;
    return 0;
}

template <class T> HResult olepic_out(T *out, T v) {
    if (!out) return COM_E_POINTER;
    *out = v;
    return COM_S_OK;
}
HResult olepic_get_handle(ComObject *self, uint32_t *out) { return olepic_out(out, (uint32_t)olepic_of(self)->handle); }
HResult olepic_get_hpal(ComObject *self, uint32_t *out) { return olepic_out(out, (uint32_t)olepic_of(self)->palette); }
HResult olepic_get_type(ComObject *self, int16_t *out) { return olepic_out(out, olepic_of(self)->type); }
HResult olepic_get_width(ComObject *self, int32_t *out) { return olepic_out(out, olepic_of(self)->width); }
HResult olepic_get_height(ComObject *self, int32_t *out) { return olepic_out(out, olepic_of(self)->height); }

// Draws the picture into the rectangle (x, y, cx, cy) of the DC; the source rectangle is in
// HIMETRIC from the picture's bottom left, as the interface has it (a negative cySrc for a
// picture the right way up).
HResult olepic_render(ComObject *self, QwHdc dc, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t xsrc,
                      int32_t ysrc, int32_t cxsrc, int32_t cysrc, const void *) {
    OlePicture *p = olepic_of(self);
    if (!dc) return COM_E_INVALIDARG;
    switch (p->type) {
    case PICTYPE_BITMAP: {
        QwHdc mem = qw_create_compatible_dc(dc);
        QwGdiObj old = qw_select_object(mem, p->handle);
        int32_t sx = olepic_pixels(xsrc), sw = olepic_pixels(cxsrc);
        int32_t sh = olepic_pixels(cysrc < 0 ? -cysrc : cysrc);
        int32_t top = olepic_pixels(p->height) - olepic_pixels(ysrc), sy = cysrc < 0 ? top : top - sh;
        bool ok = qw_stretch_blt(dc, x, y, cx, cy, mem, sx, sy < 0 ? 0 : sy, sw, sh, SRCCOPY);
        qw_select_object(mem, old);
        qw_delete_dc(mem);
        return ok ? COM_S_OK : COM_E_FAIL;
    }
    case PICTYPE_ICON:
        return qw_draw_icon_ex(dc, x, y, p->handle, cx, cy, 0, 0, DI_NORMAL) ? COM_S_OK : COM_E_FAIL;
    case PICTYPE_METAFILE: return qw_play_meta_file(dc, p->handle) ? COM_S_OK : COM_E_FAIL;
    default: return COM_S_OK;
    }
}
HResult olepic_notimpl(ComObject *) { return COM_E_NOTIMPL; }
HResult olepic_set_hpal(ComObject *self, uint32_t palette) {
    olepic_of(self)->palette = (QwGdiObj)palette;
    return COM_S_OK;
}
HResult olepic_attributes(ComObject *, uint32_t *out) { return olepic_out(out, 0u); }

const ComFn IPictureMethods[17] = {
    com_fn(olepic_query), com_fn(olepic_addref), com_fn(olepic_release), com_fn(olepic_get_handle),
    com_fn(olepic_get_hpal), com_fn(olepic_get_type), com_fn(olepic_get_width), com_fn(olepic_get_height),
    com_fn(olepic_render), com_fn(olepic_set_hpal), com_fn(olepic_notimpl), com_fn(olepic_notimpl),
    com_fn(olepic_notimpl), com_fn(olepic_notimpl), com_fn(com_stub_ok), com_fn(olepic_notimpl),
    com_fn(olepic_attributes),
};

// ---- IPictureDisp: the properties by DISPID ----

HResult olepic_type_info_count(ComObject *, uint32_t *out) { return olepic_out(out, 0u); }
HResult olepic_type_info(ComObject *, uint32_t, uint32_t, ComObject **out) {
    if (out) *out = nullptr;
    return COM_E_NOTIMPL;
}
HResult olepic_ids_of_names(ComObject *, const ComGuid *, const char16_t **, uint32_t count, uint32_t, int32_t *ids) {
    for (uint32_t i = 0; ids && i < count; i++) ids[i] = -1;
    return DISP_E_UNKNOWNNAME;
}
HResult olepic_invoke(ComObject *self, int32_t dispid, const ComGuid *, uint32_t, uint16_t flags, DISPPARAMS *,
                      VARIANT *result, void *, uint32_t *) {
    if (!(flags & OLEPIC_GET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return COM_E_POINTER;
    OlePicture *p = olepic_of(self);
    VARIANT v{};
    v.vt = VT_I4;
    switch (dispid) {
    case DISPID_PICT_HANDLE: v.lVal = (int32_t)p->handle; break;
    case DISPID_PICT_HPAL: v.lVal = (int32_t)p->palette; break;
    case DISPID_PICT_TYPE: v.vt = VT_I2; v.iVal = p->type; break;
    case DISPID_PICT_WIDTH: v.lVal = p->width; break;
    case DISPID_PICT_HEIGHT: v.lVal = p->height; break;
    default: return DISP_E_MEMBERNOTFOUND;
    }
    *result = v;
    return COM_S_OK;
}
const ComFn IPictureDispMethods[COM_IDISPATCH_SLOTS] = {
    com_fn(olepic_query), com_fn(olepic_addref), com_fn(olepic_release), com_fn(olepic_type_info_count),
    com_fn(olepic_type_info), com_fn(olepic_ids_of_names), com_fn(olepic_invoke),
};

// The size of the picture in pixels; false for a handle of another kind.
bool olepic_size(const PICTDESC *d, int32_t *w, int32_t *h) {
    switch ((int16_t)d->picType) {
    case PICTYPE_BITMAP: {
        QwBitmap bm{};
        if (!qw_get_object((QwGdiObj)d->bmp.hbitmap, sizeof bm, &bm)) return false;
        *w = bm.bmWidth;
        *h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
        return true;
    }
    case PICTYPE_ICON: return qw_icon_size((QwGdiObj)d->icon.hicon, w, h);
    default: return false;
    }
}

}  // namespace

HResult OleCreatePictureIndirect(const PICTDESC *desc, const ComGuid *iid, int32_t own, ComObject **out) {
    if (!out) return COM_E_POINTER;
    *out = nullptr;
    if (!desc || !iid) return COM_E_POINTER;
    if (desc->cbSizeofstruct != PICTDESC_BYTES) return COM_E_INVALIDARG;
    int16_t type = (int16_t)desc->picType;
    if (type != PICTYPE_BITMAP && type != PICTYPE_ICON && type != PICTYPE_METAFILE && type != PICTYPE_NONE)
        return COM_E_INVALIDARG;
    int32_t w = 0, h = 0;
    if ((type == PICTYPE_BITMAP || type == PICTYPE_ICON) && !olepic_size(desc, &w, &h)) return COM_E_INVALIDARG;
    OlePicture *p = new (std::nothrow) OlePicture{};
    if (!p) return COM_E_OUTOFMEMORY;
    p->picture = com_object_new("IPICTURE", IPictureMethods, 0, 1);
    p->disp = com_object_new("IPICTUREDISP", IPictureDispMethods, 0, 1);
    if (!p->picture || !p->disp) {
        if (p->picture) com_object_free(p->picture);
        if (p->disp) com_object_free(p->disp);
        delete p;
        return COM_E_OUTOFMEMORY;
    }
    olepic_of(p->picture) = olepic_of(p->disp) = p;
    p->type = type;
    p->own = own != 0;
    if (type == PICTYPE_BITMAP) p->handle = (QwGdiObj)desc->bmp.hbitmap, p->palette = (QwGdiObj)desc->bmp.hpal;
    else if (type == PICTYPE_ICON) p->handle = (QwGdiObj)desc->icon.hicon;
    else if (type == PICTYPE_METAFILE) p->handle = (QwGdiObj)desc->wmf.hmeta;
    if (type == PICTYPE_METAFILE) {
        p->width = desc->wmf.xExt;
        p->height = desc->wmf.yExt;
    } else {
        p->width = olepic_himetric(w);
        p->height = olepic_himetric(h);
    }
    p->count = 1;
    HResult hr = olepic_query(p->picture, iid, out);
    olepic_release(p->picture);
    return hr;
}

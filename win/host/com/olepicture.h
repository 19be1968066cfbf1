// Picture objects of OLE: IPicture and its automation face IPictureDisp over a qwin bitmap (with
// its palette), icon or metafile, made from a PICTDESC (OleCreatePictureIndirect). An object
// that owns its picture deletes the handles when it goes. Sizes are HIMETRIC (2540 to the
// inch; qwin's screen has 96 dots to the inch). Interpreter thread only.
//
// Holds: PICTDESC and the picture types, IID_IPicture, IID_IPictureDisp, the IPicture slots,
// OleCreatePictureIndirect.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "host/draw/gdi.h"

const int16_t PICTYPE_UNINITIALIZED = -1, PICTYPE_NONE = 0, PICTYPE_BITMAP = 1, PICTYPE_METAFILE = 2,
              PICTYPE_ICON = 3;

// The handles stand in words, as on the 64-bit layout.
struct PICTDESC {
    uint32_t cbSizeofstruct;  // 24
    uint32_t picType;
    union {
        struct {
            uint64_t hbitmap, hpal;
        } bmp;
        struct {
            uint64_t hmeta;
            int32_t xExt, yExt;  // HIMETRIC
        } wmf;
        struct {
            uint64_t hicon;
        } icon;
    };
};
const uint32_t PICTDESC_BYTES = 24;
static_assert(sizeof(PICTDESC) == PICTDESC_BYTES);

extern const ComGuid IID_IPicture, IID_IPictureDisp;
// IPicture's slots after IUnknown: get_Handle 3, get_hPal 4, get_Type 5, get_Width 6,
// get_Height 7, Render 8, set_hPal, get_CurDC, SelectPicture, get_KeepOriginalFormat,
// put_KeepOriginalFormat, PictureChanged, SaveAsFile, get_Attributes. IPictureDisp answers the
// properties Handle (0), hPal (2), Type (3), Width (4) and Height (5).
const int IPICTURE_GET_HANDLE = 3, IPICTURE_GET_HPAL = 4, IPICTURE_GET_TYPE = 5, IPICTURE_GET_WIDTH = 6,
          IPICTURE_GET_HEIGHT = 7, IPICTURE_RENDER = 8;
const int32_t DISPID_PICT_HANDLE = 0, DISPID_PICT_HPAL = 2, DISPID_PICT_TYPE = 3, DISPID_PICT_WIDTH = 4,
              DISPID_PICT_HEIGHT = 5;

// A new picture object of the description, interface iid (IUnknown, IPicture, IPictureDisp or
// IDispatch) counted into *out; with own the object deletes the handles at its last release.
// S_OK; E_POINTER, E_INVALIDARG for another structure size or an unknown type, E_NOINTERFACE,
// E_OUTOFMEMORY.
HResult OleCreatePictureIndirect(const PICTDESC *desc, const ComGuid *iid, int32_t own, ComObject **out);

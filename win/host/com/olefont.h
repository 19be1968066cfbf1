// Font objects of OLE: IFont and its automation face IFontDisp over one qwin font, made from a
// FONTDESC (OleCreateFontIndirect). Controls and their containers hand fonts to each other as
// these: the face name, the size in points as currency, the weight, the character set and the
// styles, and the font handle the object makes from them when it is first asked and keeps
// until the description changes or the object goes. Interpreter thread only.
//
// Holds: FONTDESC, IID_IFont, IID_IFontDisp, the DISPIDs of the font properties,
// OleCreateFontIndirect.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "host/com/oleaut.h"

struct FONTDESC {
    uint32_t cbSizeofstruct;  // 40 on the 64-bit layout
    const char16_t *lpstrName;
    CY cySize;  // points × 10000
    int16_t sWeight, sCharset;
    int32_t fItalic, fUnderline, fStrikethrough;
};

extern const ComGuid IID_IFont, IID_IFontDisp;
const int32_t DISPID_FONT_NAME = 0, DISPID_FONT_SIZE = 2, DISPID_FONT_BOLD = 3, DISPID_FONT_ITALIC = 4,
              DISPID_FONT_UNDER = 5, DISPID_FONT_STRIKE = 6, DISPID_FONT_WEIGHT = 7, DISPID_FONT_CHARSET = 8;

// IFont's slots after IUnknown: get_Name 3, put_Name, get_Size 5, put_Size, get_Bold 7,
// put_Bold, get_Italic 9, put_Italic, get_Underline 11, put_Underline, get_Strikethrough 13,
// put_Strikethrough, get_Weight 15, put_Weight, get_Charset 17, put_Charset, get_hFont 19 (the
// object's own handle, a QwGdiObj), Clone 20, IsEqual 21, SetRatio, QueryTextMetrics 23,
// AddRefHfont, ReleaseHfont, SetHdc. IFontDisp is an IDispatch of the properties above by
// DISPID (property get and put), its names found by GetIDsOfNames.
const int IFONT_GET_NAME = 3, IFONT_GET_SIZE = 5, IFONT_GET_BOLD = 7, IFONT_GET_ITALIC = 9,
          IFONT_GET_UNDERLINE = 11, IFONT_GET_STRIKETHROUGH = 13, IFONT_GET_WEIGHT = 15, IFONT_GET_CHARSET = 17,
          IFONT_GET_HFONT = 19, IFONT_CLONE = 20, IFONT_IS_EQUAL = 21, IFONT_QUERY_TEXT_METRICS = 23;

// A new font object of the description (a null name is the empty face), its interface iid
// (IUnknown, IFont, IFontDisp or IDispatch) counted into *out: S_OK; E_POINTER, E_INVALIDARG
// for a structure of another size, E_NOINTERFACE, E_OUTOFMEMORY.
HResult OleCreateFontIndirect(const FONTDESC *desc, const ComGuid *iid, ComObject **out);

// The interface identifiers the COM layer compares (IID_IUnknown … IID_IPropertyNotifySink) and
// their table ComIidTable.
#include "com/comobject.h"

#define QV_OLE_IID(d1) {d1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}
const ComGuid IID_IUnknown = QV_OLE_IID(0x00000000);
const ComGuid IID_IDispatch = QV_OLE_IID(0x00020400);
const ComGuid IID_IAdviseSink = QV_OLE_IID(0x0000010F);
const ComGuid IID_IOleInPlaceUIWindow = QV_OLE_IID(0x00000115);
const ComGuid IID_IOleInPlaceFrame = QV_OLE_IID(0x00000116);
const ComGuid IID_IOleClientSite = QV_OLE_IID(0x00000118);
const ComGuid IID_IOleInPlaceSite = QV_OLE_IID(0x00000119);
const ComGuid IID_IOleContainer = QV_OLE_IID(0x0000011B);
const ComGuid IID_IOleItemContainer = QV_OLE_IID(0x0000011C);
#undef QV_OLE_IID
const ComGuid IID_IOleControlSite = {0xB196B289, 0xBAB4, 0x101A,
                                     {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const ComGuid IID_ISimpleFrameSite = {0x742B0E01, 0x14E6, 0x101B,
                                      {0x91, 0x4E, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
const ComGuid IID_IPropertyNotifySink = {0x9BFBBC02, 0xEFF1, 0x101A,
                                         {0x84, 0xED, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

const ComIidRow ComIidTable[13] = {
    {"IID_IUnknown", &IID_IUnknown},
    {"IID_IDispatch", &IID_IDispatch},
    {"IID_IOleClientSite", &IID_IOleClientSite},
    {"IID_IAdviseSink", &IID_IAdviseSink},
    {"IID_IOleItemContainer", &IID_IOleItemContainer},
    {"IID_IOleInPlaceSite", &IID_IOleInPlaceSite},
    {"IID_IOleInPlaceUIWindow", &IID_IOleInPlaceUIWindow},
    {"IID_IOleInPlaceFrame", &IID_IOleInPlaceFrame},
    {"IID_IOleControlSite", &IID_IOleControlSite},
    {"IID_ISimpleFrameSite", &IID_ISimpleFrameSite},
    {"IID_IOleContainer", &IID_IOleContainer},
    {"IID_IPropertyNotifySink", &IID_IPropertyNotifySink},
    {"IID_IConnectionPoint", &IID_IConnectionPoint},
};

// Values crossing COM: a VARIANT into one APL value (to_apl.cpp), an APL value into a VARIANT of
// a requested type (from_apl.cpp), and SAFEARRAYs of any rank both ways (safearray.cpp).
//
// Everything here runs on the interpreter thread only: one process-wide scratch VARIANT holds
// the last APL-to-VARIANT result. Failures are APL errors (sources "v_to_p", "p_to_v", "sarray"
// and, for the BSTR makers that ActiveX property values share, "ocxprops"); a failed conversion
// leaves no half-made SAFEARRAY, BSTR or reference behind.
//
// Ownership: a slot given for a result must be a root (a register or a LocalRoot) and empty; it
// receives one counted reference. Slots given as sources keep their references. The references
// a VARIANT or an array element holds stay theirs: an APL object made for an interface takes a
// reference of its own, and one that cannot be made drops the reference taken for it.
//
// Also here: VconvHooks (the least forms of the OLE-object, font, namespace-dispatch, live-address
// and enumeration services until their layers fill them), ConvScratchVariant, the shared item
// readers.
#pragma once

#include <cstdint>

#include "decimal/decquad.h"
#include "host/com/oleaut.h"
#include "memory/ws.h"

// The OLE client's description of a parameter or result (its type node); opaque here.
struct ParamNode;

const uint32_t LOCALE_SYSTEM_DEFAULT = 2048;
const VARTYPE VT_CHOOSE = 0xFFFF;  // apl_to_sa: the element type is chosen from the array

// The services of later layers that the conversions call, each in its least form until that
// layer fills it in.
struct VconvHooks {
    // A new APL OLE object for an IDispatch into *slot, taking the one reference it is given,
    // or 0 when none can be made (the reference is then the caller's). Least form: 0.
    int (*wrap_dispatch)(Word *slot, ComObject *disp, const ParamNode *node, uint32_t locale);
    // The font description of an IFontDisp, or 0 for none (font_value_from_ifont).
    Word *(*font_value)(ComObject *font);
    // The IDispatch an APL namespace (an NsRecord) hands out, AddRef'd, or null (the served
    // objects' olesrv_space_dispatch).
    ComObject *(*space_dispatch)(Word *space);
    // The IDispatch of the GUI object of an index, AddRef'd, or null. Least form: null.
    ComObject *(*object_dispatch)(Word index);
    // The IDispatch at an address given as a number, when it is a live interface this
    // workspace handed out (AddRef'd), else null. Least form: null: no number is trusted.
    ComObject *(*live_dispatch)(uint64_t address);
    // The VARTYPE of a type node's enumeration constants, or −1 when it is no enumeration.
    int32_t (*enum_vartype)(const ParamNode *node);
    // The value of the enumeration member a name gives into *slot (replacing the name): 1, or 0
    // when there is no such member.
    int (*enum_member)(const ParamNode *node, Word *slot);
};
extern VconvHooks vconv_hooks;

// ---- VARIANT to APL (to_apl.cpp)

// Converts the VARIANT by its type into *slot. locale: that of new OLE objects (2048 when the
// caller has none); mode: passed along; net: IDispatches become .NET references (passed on).
void variant_to_apl(Word *slot, const VARIANT *v, const ParamNode *node, uint32_t locale, int mode,
                    int net);
// The value of an IDispatch: 0 for a null pointer, else an APL OLE object.
void dispatch_to_apl(Word *slot, ComObject *disp, const ParamNode *node, uint32_t locale);
// The value of an IUnknown: QueryInterface for IDispatch, then as dispatch_to_apl (both released
// when no object can be made); 0 for a null pointer or one without IDispatch.
void unknown_to_object(Word *slot, ComObject *unk, const ParamNode *node, uint32_t locale);
// The 7-item int32 vector year month day hour minute second 0 of an OLE date.
void date_variant_to_vector(Word *slot, double date);
// A decimal128 scalar of a DECIMAL, and the value alone.
void decimal_variant_to_dec(Word *slot, const DECIMAL *d);
void vconv_decimal_value(const DECIMAL *d, decQuad *out);
// A character vector of n UTF-16 units, surrogate pairs combined; none: the empty vector.
void vconv_text(Word *slot, const char16_t *s, uint64_t n);
// Item k (1: the value of VT_EMPTY; 2: that of unconvertible kinds) of the COM conversion
// settings that I-beam 2041 sets, uncounted; 0 when unset.
Word vconv_setting(int k);
// A decimal128 scalar (count 1) of d.
Word *vconv_dec_scalar(const decQuad *d);

// ---- APL to VARIANT (from_apl.cpp)

// Converts the value in *slot into the VARIANT, whose type on entry is the requested one
// (VT_BYREF and VT_ARRAY included). By reference, the VARIANT points into the scratch VARIANT
// until the next conversion. flag: passed along.
void apl_to_variant(Word *slot, VARIANT *v, const ParamNode *node, int flag);
// Frees what a filled VARIANT argument owns (through by-reference pointers too; LPSTR buffers
// only with free_lpstr); null pointers are skipped; the VARIANT itself is not reset.
void variant_clear_arg(VARIANT *v, int free_lpstr);
// A new BSTR of the characters (or code numbers) of a simple array of rank 0 to 2.
BSTR bstr_from_array(Word value);
// A new BSTR of count items of data of the element type.
BSTR bstr_from_items(const void *data, int type, int64_t count);
// A decimal into a DECIMAL or a currency value: 1, or 0 when it does not fit (dest unchanged).
int dec_to_decimal_variant(DECIMAL *dest, const decQuad *d);
int dec_to_currency(CY *dest, const decQuad *d);
// The OLE date of a 7-item date vector.
double date_vector_to_variant(Word value);
// The process-wide scratch VARIANT of the last conversion.
extern VARIANT ConvScratchVariant;

// Item readers shared by the conversions: item i of an array as a 64-bit integer when it is a
// Boolean, int8, int16 or int32 item; of a simple real numeric array as decimal128 or as double;
// false for any other item.
bool vconv_item_int(Word *array, int64_t i, int64_t *out);
bool vconv_item_dec(Word *array, int64_t i, decQuad *out);
bool vconv_item_double(Word *array, int64_t i, double *out);
// A decimal truncated to int64: false when it is no finite number within the range.
bool vconv_dec_int64(const decQuad *d, int64_t *out);
// Raises again the error that a guarded conversion step caught.
[[noreturn]] void vconv_raise_again(uint32_t en);

// ---- SAFEARRAYs (safearray.cpp)

// The APL array of a SAFEARRAY of the element type into *slot.
void sa_to_apl(Word *slot, SAFEARRAY *sa, VARTYPE elem, int net);
// A new SAFEARRAY of the value in *slot, or null with the APL error number in *err. *elem
// VT_CHOOSE asks for the type to be chosen and receives it.
SAFEARRAY *apl_to_sa(Word *slot, VARTYPE *elem, uint32_t *err);
// 1 with the element type a SAFEARRAY of the value would have, or 0 when there is none.
int sa_choose_type(Word value, VARTYPE *out);
// The non-finite rule for the count items of the double array in *slot.
void sa_fix_nonfinite(Word *slot, int64_t count);

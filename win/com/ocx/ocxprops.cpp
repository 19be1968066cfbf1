// Fonts of ActiveX objects (see ocxprops.h).
#include "com/ocx/ocxprops.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com/ocx/ocxclass.h"
#include "com/ocx/ocxsite.h"
#include "com/ole/olecall.h"
#include "com/server/exportdef.h"
#include "com/tlib/tlib.h"
#include "com/vconv.h"
#include "controls/fonts.h"
#include "decimal/numtext.h"
#include "err.h"
#include "gui/objrefs.h"
#include "gui/props/setter.h"
#include "memory/pockutil.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/metafile.h"
#include "controls/pictures/picobjects.h"
#include "gui/destroy/destroy.h"
#include "gui/guiobj.h"
#include "gui/shadow.h"
#include "host/draw/font.h"
#include "host/draw/icon.h"
#include "host/draw/metafile.h"
#include "memory/regs.h"

namespace {

const char OCXPROPS_SOURCE[] = "ocxprops";
const int OCXPROPS_L_NO_INDEX = 74;
const int OCXPROPS_DPI = 96;  // the screen's dots per inch
const int OCXPROPS_FACE = 256;
char16_t ocxprops_face[OCXPROPS_FACE];

}  // namespace

void font_desc_of_object(Word index, FONTDESC *out) {
    QwLogFont lf{};
    QwGdiObj font = gui_font_handle(index);
    *out = FONTDESC{sizeof(FONTDESC), ocxprops_face, CY{140000}, FW_NORMAL, DEFAULT_CHARSET, 0, 0, 0};
    if (!font || !qw_get_object_font(font, sizeof lf, &lf)) {
        memcpy(ocxprops_face, u"System", sizeof u"System");
        return;
    }
    size_t n = 0;
    for (; n < (size_t)LF_FACESIZE && n < OCXPROPS_FACE - 1 && lf.lfFaceName[n]; n++) ocxprops_face[n] = lf.lfFaceName[n];
    ocxprops_face[n] = 0;
    int64_t pixels = std::abs((int64_t)lf.lfHeight);
    out->cySize.int64 = (pixels * 72 * 10000 + OCXPROPS_DPI / 2) / OCXPROPS_DPI;
    out->sWeight = (int16_t)lf.lfWeight;
    out->fItalic = lf.lfItalic != 0;
    out->fUnderline = lf.lfUnderline != 0;
    out->fStrikethrough = lf.lfStrikeOut != 0;
}

int font_disp_from_value(Word value, ComObject **out) {
    *out = nullptr;
    FontDesc d{};
    char16_t face[FONT_FACE_MAX + 1] = {};
    Word index = gui_value_to_object(0, value);
    if (index && gui_font_record(index, &d)) {
        font_block_face(gui_object_block(index), face);
    } else if (!font_parse_vector(value, &d, face)) {
        face[0] = 0;
    }
    FONTDESC desc{sizeof(FONTDESC), face, CY{(int64_t)d.size * 10000}, (int16_t)d.weight, DEFAULT_CHARSET,
                  (d.style & FONT_ITALIC) != 0, (d.style & FONT_UNDERLINE) != 0, 0};
    OleCreateFontIndirect(&desc, &IID_IFontDisp, out);
    return 1;
}

Word *font_value_from_ifont(ComObject *font) {
    ComObject *ifont = nullptr;
    if (!font || com_query(font, &IID_IFont, &ifont) != COM_S_OK || !ifont) return nullptr;
    QwGdiObj handle = 0;
    HResult hr = com_call<HResult>(ifont, IFONT_GET_HFONT, &handle);
    com_release(ifont);
    if (hr < 0 || !handle) return nullptr;
    LocalRoot value;
    roots_link(&value, 0);
    font_props_from_handle(GUI_ROOT, handle, &value.value);
    roots_unlink(&value);
    return ws_is_block(value.value) ? ws_ptr(value.value) : nullptr;
}

int pict_desc_of_object(Word index, PICTDESC *out) {
    *out = PICTDESC{};
    out->cbSizeofstruct = PICTDESC_BYTES;
    switch (gui_object_class(index)) {
    case GC_BITMAP: {
        QwGdiObj bitmap = 0, palette = 0;
        QwGlobal dib = (QwGlobal)pic_image(index);
        QwHdc screen = qw_get_dc(0);
        bool made = dib && dib_make_bitmap(screen, dib, &bitmap, &palette, false);
        qw_release_dc(0, screen);
        if (!made) return 0;
        out->picType = (uint32_t)PICTYPE_BITMAP;
        out->bmp.hbitmap = bitmap;
        out->bmp.hpal = palette;
        return 1;
    }
    case GC_ICON: {
        QwGdiObj copy = qw_copy_icon((QwGdiObj)pic_image(index));
        if (!copy) return 0;
        out->picType = (uint32_t)PICTYPE_ICON;
        out->icon.hicon = copy;
        return 1;
    }
    case GC_METAFILE: {
        QwGdiObj metafile = (QwGdiObj)metafile_finish(index);
        QwGdiObj copy = metafile ? qw_copy_meta_file(metafile) : 0;
        if (!copy) return 0;
        out->picType = (uint32_t)PICTYPE_METAFILE;
        out->wmf.hmeta = copy;
        mf_picture_extents(index, metafile, &out->wmf.xExt, &out->wmf.yExt);
        return 1;
    }
    default: return 0;
    }
}

// ---- Strings ----

Word apl_from_wide(const char16_t *text) { return ws_word(pk_vector_from_wstr(text ? text : u"")); }

// ---- Properties by name ----

namespace {

// One index text: a number when all of it reads as one (the smallest type that holds it), else
// a character vector of the text.
Word ocxprops_index_item(const std::u16string &text) {
    NumValue v{};
    size_t used = 0;
    if (!text.empty() && num_parse_text(&v, &NumCharsApl, text.data(), text.size(), &used, NUM_MODE_DOUBLE) == 0 &&
        used == text.size() && v.kind == NUM_DOUBLE) {
        if (v.re == (double)(int32_t)v.re) return ws_word(pk_int_scalar((int32_t)v.re));
        return ws_word(pk_float_scalar(v.re));
    }
    return apl_from_wide(text.c_str());
}

std::u16string ocxprops_bare(const char16_t *name) {
    std::u16string s(name ? name : u"");
    return s.substr(0, s.find(u'['));
}

// A property of the interface read or written through the OLE call layer, its arguments (and
// for a put the value last) in the right-argument register, a read's value left in the result
// register: 1 done, 0 failed (an APL error of the call included), -1 the interface has no such
// property.
int ocxprops_typed(Word index, const std::u16string &bare, bool put) {
    Word iface = tlib_object_names_interface(index);
    if (!iface) return -1;
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int forms = tlib_lookup_property(iface, bare.c_str(), &lk, 0, 1, nullptr);
    bool usable = lk.slot[LK_PROPERTY].value || (put ? lk.slot[LK_PUT].value || lk.slot[LK_PUTREF].value
                                                     : lk.slot[LK_GET].value);
    if (!forms || !usable) {
        tlib_lookup_release(&lk);
        return forms ? 0 : -1;
    }
    LocalRoot handle;
    roots_link(&handle, tlib_handle_pack(&lk));
    HResult hr = COM_E_FAIL;
    frame_push_mark();
    uint32_t en = err_guarded([&] { hr = put ? ole_put_property(index, handle.value) : ole_get_property(index, handle.value); });
    frame_pop_mark();
    roots_unlink(&handle);  // the roots go in the order they came
    slot_release(&handle.value);
    tlib_lookup_release(&lk);
    return !en && hr >= 0;
}

// IDispatch::Invoke of the property with the arguments of the right-argument register (all of
// them for a get; for a put the last is the value).
HResult ocxprops_invoke(Word index, DISPID id, uint16_t kind, VARIANT *result) {
    ComObject *disp = gui_object_dispatch(index);
    if (!disp) return COM_E_FAIL;
    Word args = Rarg();
    Word n = ws_is_block(args) ? ws_array_count(ws_ptr(args)) : 0;
    VARIANT *v = static_cast<VARIANT *>(calloc(n ? n : 1, sizeof(VARIANT)));
    if (!v) return COM_E_FAIL;
    for (Word i = 0; i < n; i++) {
        LocalRoot item;
        roots_link(&item, ws_counted(ws_array_data(ws_ptr(Rarg()))[i]));
        VARIANT &to = v[n - 1 - i];  // the last argument first
        to.vt = VT_VARIANT;
        apl_to_variant(&item.value, &to, nullptr, 0);
        roots_unlink(&item);
        slot_release(&item.value);
    }
    DISPID named = DISPID_PROPERTYPUT;
    bool put = kind == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{v, put ? &named : nullptr, (uint32_t)n, put && n ? 1u : 0u};
    static const ComGuid null_iid{};
    EXCEPINFO excep{};
    uint32_t arg_error = 0;
    HResult hr = com_call<HResult>(disp, 6, id, &null_iid, gui_object_locale(index), kind, &params, result, &excep,
                                   &arg_error);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    for (Word i = 0; i < n; i++) variant_clear_arg(&v[i], 1);
    free(v);
    return hr;
}

}  // namespace

void prop_index_args(const char16_t *name) {
    std::u16string text(name ? name : u"");
    LocalRoot value;
    roots_link(&value, reg_ctx.scratch);  // set aside while the indices are built
    reg_ctx.scratch = 0;
    size_t open = text.find(u'[');
    std::vector<std::u16string> indices;
    if (open != std::u16string::npos) {
        size_t close = text.find(u']', open);
        std::u16string inside = text.substr(open + 1, close == std::u16string::npos ? std::u16string::npos : close - open - 1);
        if (inside.empty()) {
            roots_unlink(&value);
            slot_release(&value.value);
            err_raise(EN_DOMAIN, 0, 0, OCXPROPS_SOURCE, OCXPROPS_L_NO_INDEX);
        }
        for (size_t at = 0;;) {
            size_t semi = inside.find(u';', at);
            indices.push_back(inside.substr(at, semi == std::u16string::npos ? std::u16string::npos : semi - at));
            if (semi == std::u16string::npos) break;
            at = semi + 1;
        }
    }
    Word count = (Word)indices.size() + (value.value ? 1 : 0);
    if (count) {
        LocalRoot out;
        roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, count)));
        memset(ws_array_data(ws_ptr(out.value)), 0, count * sizeof(Word));
        for (size_t i = 0; i < indices.size(); i++) {
            Word item = ocxprops_index_item(indices[i]);
            ws_array_data(ws_ptr(out.value))[i] = item;
        }
        if (value.value) {
            ws_array_data(ws_ptr(out.value))[count - 1] = value.value;
            value.value = 0;
        }
        roots_unlink(&out);
        slot_release(&Rarg());
        Rarg() = out.value;
    }
    roots_unlink(&value);
    slot_release(&value.value);
}

int ocx_put_property_by_name(Word index, const char16_t *name) {
    std::u16string bare = ocxprops_bare(name);
    int typed = ocxprops_typed(index, bare, true);
    if (typed >= 0) return typed;
    DISPID id = 0;  // a name the object's dispatch alone knows
    if (!ocx_member_dispid(index, bare.c_str(), &id)) return 0;
    return ocxprops_invoke(index, id, DISPATCH_PROPERTYPUT, nullptr) == COM_S_OK;
}

int ocx_get_property_by_name(Word index, const char16_t *name) {
    struct ReleaseArgs {
        ~ReleaseArgs() { slot_release(&Rarg()); }
    } release;
    slot_release(&reg_ctx.scratch);
    prop_index_args(name);
    std::u16string bare = ocxprops_bare(name);
    slot_release(&Rslt());
    int typed = ocxprops_typed(index, bare, false);
    if (typed >= 0) {
        slot_release(&gui_property_value());
        gui_property_value() = typed ? reg_take(REG_RSLT) : 0;
        slot_release(&Rslt());
        return typed && gui_property_value();
    }
    DISPID id = 0;
    if (!ocx_member_dispid(index, bare.c_str(), &id)) return 0;
    VARIANT result;
    VariantInit(&result);
    if (ocxprops_invoke(index, id, DISPATCH_PROPERTYGET, &result) != COM_S_OK) {
        VariantClear(&result);
        return 0;
    }
    slot_release(&gui_property_value());
    variant_to_apl(&gui_property_value(), &result, nullptr, gui_object_locale(index), 0, 0);
    VariantClear(&result);
    return 1;
}

void ocx_apply_pending_props(Word index) {
    Word *word = gui_class_word(index, GUI_MEMBER_WORD);
    if (!word || !ws_is_block(*word) || !gui_object_dispatch(index)) return;
    LocalRoot chain, saved;
    roots_link(&chain, *word);  // the pending list taken from the object
    *word = 0;
    roots_link(&saved, reg_take(REG_RARG));
    // The chain holds the newest first: the pairs are put from its end.
    std::vector<Word> order;
    for (Word w = chain.value; ws_is_block(w); w = ws_array_data(ws_ptr(w))[GMR_NEXT]) order.push_back(w);
    for (size_t k = order.size(); k-- > 0;) {
        // The records are read again: every conversion can move blocks.
        Word w = chain.value;
        for (size_t j = 0; j < k; j++) w = ws_array_data(ws_ptr(w))[GMR_NEXT];
        char32_t text[256];
        int64_t n = pk_chars_to_str32(ws_ptr(ws_array_data(ws_ptr(w))[GMR_NAME]), text, 255);
        std::u16string name;
        for (int64_t i = 0; i < n; i++) name += text[i] > 0xFFFF ? u'\xFFFD' : (char16_t)text[i];
        slot_release(&reg_ctx.scratch);
        reg_ctx.scratch = ws_counted(ws_array_data(ws_ptr(w))[GMR_VALUE]);
        prop_index_args(name.c_str());
        int done = ocx_put_property_by_name(index, name.c_str());
        slot_release(&Rarg());
        if (!done) break;
    }
    Rarg() = saved.value;
    saved.value = 0;
    roots_unlink(&saved);
    roots_unlink(&chain);
    slot_release(&chain.value);
}

// The GUI applies an OCXControl's or OLEClient's pending chain through this.
const bool ocxprops_hooks_set = [] {
    gui_member_properties_apply = ocx_apply_pending_props;
    return true;
}();

// The ambient properties of ActiveXControls written in APL (see ambient.h).
#include "com/server/ambient.h"

#include <cstdlib>
#include <cstring>

#include "com/ocx/ocxprops.h"
#include "com/server/axcontrol.h"
#include "controls/fonts.h"
#include "err.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/props/apply.h"
#include "gui/props/colours.h"
#include "gui/windows/winprops.h"
#include "host/com/olefont.h"
#include "host/draw/font.h"
#include "host/window/user.h"

namespace {

const uint16_t AMBIENT_PROPERTYGET = 2;
const uint32_t AMBIENT_LCID = 2048;
const int AMBIENT_EV_CHANGED = 533;
const uint32_t AMBIENT_WM_COLOURS = 2166;  // private: 1 FCol, 2 BCol changed
const int32_t AMBIENT_WPROP_FONT = 52;     // an instance's window: the font of what it holds

struct AmbientName {
    int32_t dispid;
    const char *name;
};
const AmbientName AmbientNameTable[] = {
    {-702, "DISPID_AMBIENT_DISPLAYNAME"},     {-703, "DISPID_AMBIENT_FONT"},
    {-705, "DISPID_AMBIENT_LOCALEID"},        {-706, "DISPID_AMBIENT_MESSAGEREFLECT"},
    {-707, "DISPID_AMBIENT_SCALEUNITS"},      {-708, "DISPID_AMBIENT_TEXTALIGN"},
    {-709, "DISPID_AMBIENT_USERMODE"},        {-710, "DISPID_AMBIENT_UIDEAD"},
    {-711, "DISPID_AMBIENT_SHOWGRABHANDLES"}, {-712, "DISPID_AMBIENT_SHOWHATCHING"},
    {-713, "DISPID_AMBIENT_DISPLAYASDEFAULT"}, {-714, "DISPID_AMBIENT_SUPPORTSMNEMONICS"},
    {-715, "DISPID_AMBIENT_AUTOCLIP"},        {-716, "DISPID_AMBIENT_APPEARANCE"},
    {-726, "DISPID_AMBIENT_PALETTE"},         {-728, "DISPID_AMBIENT_TRANSFERPRIORITY"},
    {-704, "DISPID_AMBIENT_FORECOLOR"},       {-701, "DISPID_AMBIENT_BACKCOLOR"},
    {-1, "DISPID_AMBIENT_UNKNOWN"},
};

// The parent to take defaults from: the parent's parent when there is one, else the parent; 0
// for none.
Word ambient_default_source(Word index) {
    Word parent = gui_parent_index(index);
    if (!parent || !gui_object_find(parent) || parent == index) return 0;
    Word grand = gui_parent_index(parent);
    return grand && grand != parent && gui_object_find(grand) ? grand : parent;
}

void ambient_release_font(uint64_t font) { qw_delete_object((QwGdiObj)font); }

}  // namespace

const char *ambient_dispid_name(int32_t dispid) {
    for (const AmbientName &n : AmbientNameTable)
        if (n.dispid == dispid) return n.name;
    return "";
}

HResult axc_ambient(Word index, int32_t dispid, VARIANT *out) {
    if (!axc_in_container(index)) return axc_default_ambient(index, dispid, out);
    ComServerRecord *rec = gui_server_record(index);
    AmbientEntry *e = rec->ambient;
    while (e && e->dispid != dispid) e = e->next;
    if (!e) {
        e = (AmbientEntry *)calloc(1, sizeof(AmbientEntry));
        if (!e) return COM_E_FAIL;
        e->dispid = dispid;
        e->flags = AMBIENT_DIRTY;
        e->next = rec->ambient;
        rec->ambient = e;
    }
    HResult hr = COM_E_FAIL;
    if (e->flags & AMBIENT_DIRTY) {
        ComObject *dispatch = rec->site ? rec->site[COM_SITE_DISPATCH] : nullptr;
        if (e->value.vt == VT_DISPATCH && e->value.pdispVal) com_release(e->value.pdispVal);
        e->value = VARIANT{};
        if (dispatch) {
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            ComGuid null_iid{};
            hr = com_call<HResult>(dispatch, 6, dispid, &null_iid, AMBIENT_LCID, AMBIENT_PROPERTYGET, &none,
                                   &e->value, (void *)nullptr, (uint32_t *)nullptr);
            // The container may have gone inside its call.
            rec = gui_server_record(index);
            if (!rec) return COM_E_FAIL;
            if (hr >= 0) e->flags &= ~AMBIENT_DIRTY;
        }
        if (e->flags & AMBIENT_DIRTY) return hr;
    }
    *out = e->value;
    return COM_S_OK;
}

HResult axc_default_ambient(Word index, int32_t dispid, VARIANT *out) {
    Word parent = gui_parent_index(index);
    if (index == GUI_ROOT || !parent || parent == GUI_ROOT || !gui_object_find(parent)) return COM_E_FAIL;
    *out = VARIANT{};
    if (dispid == DISPID_AMBIENT_FONT) {
        FONTDESC desc;
        font_desc_of_object(parent, &desc);
        ComObject *font = nullptr;
        HResult hr = OleCreateFontIndirect(&desc, &IID_IFontDisp, &font);
        if (hr < 0) return hr;
        out->vt = VT_FONT;
        out->pdispVal = font;
        return COM_S_OK;
    }
    if (dispid != DISPID_AMBIENT_FORECOLOR && dispid != DISPID_AMBIENT_BACKCOLOR) return COM_E_FAIL;
    out->vt = VT_I4;
    out->lVal = (int32_t)(dispid == DISPID_AMBIENT_FORECOLOR ? gui_fcol(parent) : gui_bcol(parent));
    return COM_S_OK;
}

HResult axc_ambient_value(Word index, int32_t dispid, int kind, void *out) {
    VARIANT v{};
    HResult hr = axc_ambient(index, dispid, &v);
    if (hr < 0) return hr;
    // A default value outside a container is the caller's; a cached one stays the cache's.
    bool owned = !axc_in_container(index);
    if (kind == 3) {
        *static_cast<uint32_t *>(out) = v.ulVal;
    } else if (kind == VT_FONT) {
        // A new font handle equal to the container's font.
        ComObject *ifont = nullptr;
        QwGdiObj handle = 0;
        QwLogFont lf{};
        hr = COM_E_FAIL;
        if ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN || v.vt == VT_FONT) && v.pdispVal &&
            com_query(v.pdispVal, &IID_IFont, &ifont) == COM_S_OK && ifont) {
            if (com_call<HResult>(ifont, IFONT_GET_HFONT, &handle) >= 0 && handle &&
                qw_get_object_font(handle, sizeof lf, &lf)) {
                *static_cast<QwGdiObj *>(out) = qw_create_font_indirect(&lf);
                hr = COM_S_OK;
            }
            com_release(ifont);
        }
    } else {
        hr = E_INVALIDARG;
    }
    if (owned && (v.vt == VT_FONT || v.vt == VT_DISPATCH) && v.pdispVal) com_release(v.pdispVal);
    return hr;
}

void axc_ambient_invalidate(ComServerRecord *record, int32_t dispid) {
    for (AmbientEntry *e = record ? record->ambient : nullptr; e; e = e->next)
        if (dispid == DISPID_AMBIENT_UNKNOWN || e->dispid == dispid) e->flags |= AMBIENT_DIRTY;
}

void axc_ambient_free(ComServerRecord *record) {
    while (AmbientEntry *e = record->ambient) {
        record->ambient = e->next;
        if (e->value.vt == VT_DISPATCH && e->value.pdispVal && err_main_started) com_release(e->value.pdispVal);
        else if (e->value.vt != VT_DISPATCH) VariantClear(&e->value);
        free(e);
    }
}

ComObject **gui_ole_site_set(Word index) {
    int cls = gui_object_class(index);
    if (cls == GC_ACTIVEXCONTAINER) {
        Word parent = gui_parent_index(index);
        if (parent == index || gui_object_class(parent) != GC_ACTIVEXCONTROL) return nullptr;
        index = parent;
    } else if (cls != GC_ACTIVEXCONTROL) {
        return nullptr;
    }
    ComServerRecord *rec = gui_server_record(index);
    return rec ? rec->site : nullptr;
}

uint8_t *gui_default_colour(const uint8_t *record, int foreground) {
    static uint8_t colour[4];
    uint32_t rgb = foreground ? 0 : 0xFFFFFF;
    Word index = record ? (Word)gui_rec_u32(record, GREC_INDEX) : 0;
    if (index && gui_object_find(index) == record) {
        int32_t dispid = foreground ? DISPID_AMBIENT_FORECOLOR : DISPID_AMBIENT_BACKCOLOR;
        if (gui_ole_site_set(index)) {
            uint32_t value = 0, translated = 0;
            if (axc_ambient_value(index, dispid, 3, &value) >= 0 &&
                OleTranslateColor(value, nullptr, &translated) >= 0)
                rgb = translated;
        } else if (Word from = ambient_default_source(index)) {
            rgb = foreground ? gui_default_fcol(from) : gui_default_bcol(from);
        }
    }
    colour[0] = 1;
    colour[1] = (uint8_t)(rgb & 0xFF);
    colour[2] = (uint8_t)((rgb >> 8) & 0xFF);
    colour[3] = (uint8_t)((rgb >> 16) & 0xFF);
    return colour;
}

QwGdiObj axc_ambient_font(Word index) {
    if (gui_ole_site_set(index)) {
        QwGdiObj font = 0;
        return axc_ambient_value(index, DISPID_AMBIENT_FONT, VT_FONT, &font) >= 0 ? font : 0;
    }
    Word from = ambient_default_source(index);
    return from ? gui_font_handle(from) : 0;
}

QwGdiObj axc_inner_font(Word index) {
    Word instance = axc_enclosing_instance(index);
    if (!instance) return 0;
    uint64_t window = gui_object_hwnd(instance);
    QwGdiObj kept = window ? (QwGdiObj)wprop_get(window, AMBIENT_WPROP_FONT) : 0, font = 0;
    if (axc_ambient_value(instance, DISPID_AMBIENT_FONT, VT_FONT, &font) < 0 || !font) return kept;
    // The windows inside show the kept font: it stays while the ambient font is the same.
    QwLogFont a{}, b{};
    if (kept && qw_get_object_font(kept, sizeof a, &a) && qw_get_object_font(font, sizeof b, &b) &&
        memcmp(&a, &b, sizeof a) == 0) {
        qw_delete_object(font);
        return kept;
    }
    if (window) wprop_set(window, AMBIENT_WPROP_FONT, font, ambient_release_font);
    return font;
}

QwGdiObj ambient_font(Word index) {
    int cls = gui_object_class(index);
    if (cls == GC_ACTIVEXCONTAINER) index = gui_parent_index(index), cls = gui_object_class(index);
    if (cls == GC_ACTIVEXCONTROL) {
        // The font object the cache holds owns its handle, which lives as long as the value.
        VARIANT v{};
        ComObject *ifont = nullptr;
        QwGdiObj handle = 0;
        if (!axc_in_container(index) || axc_ambient(index, DISPID_AMBIENT_FONT, &v) < 0 || !v.pdispVal ||
            (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN && v.vt != VT_FONT) ||
            com_query(v.pdispVal, &IID_IFont, &ifont) != COM_S_OK || !ifont)
            return 0;
        if (com_call<HResult>(ifont, IFONT_GET_HFONT, &handle) < 0) handle = 0;
        com_release(ifont);
        return handle;
    }
    return axc_enclosing_instance(index) ? axc_inner_font(index) : 0;
}

namespace {
struct AmbientWalk {
    int32_t dispid;
    int answer;
};
int ambient_changed_child(Word child, void *arg, Word *) {
    AmbientWalk *w = static_cast<AmbientWalk *>(arg);
    int cls = gui_object_class(child);
    if (cls == GC_ACTIVEXCONTAINER) w->answer |= qdq_signal_event(AMBIENT_EV_CHANGED, child, 0, w->dispid);
    else if (cls == GC_ACTIVEXCONTROL) gui_for_each_child(child, ambient_changed_child, arg);
    return 1;
}
int ambient_apply_child(Word child, void *arg, Word *) {
    axc_apply_ambient(child, *static_cast<int32_t *>(arg));
    return 1;
}
}  // namespace

int axc_ambient_changed(Word index, int32_t dispid) {
    AmbientWalk walk{dispid, 0};
    gui_for_each_child(index, ambient_changed_child, &walk);
    if (walk.answer) return walk.answer;
    if (gui_object_class(index) == GC_ACTIVEXCONTROL) qdq_signal_event(AMBIENT_EV_CHANGED, index, 0, dispid);
    return 0;
}

void axc_apply_ambient(Word index, int32_t dispid) {
    gui_for_each_child(index, ambient_apply_child, &dispid);
    if (dispid == DISPID_AMBIENT_FONT) {
        gui_set_font(index, gui_font_handle(index));
        return;
    }
    if (dispid != DISPID_AMBIENT_FORECOLOR && dispid != DISPID_AMBIENT_BACKCOLOR) return;
    if (uint64_t w = apply_window(gui_object_find(index)))
        qw_send((QwHwnd)w, AMBIENT_WM_COLOURS, dispid == DISPID_AMBIENT_FORECOLOR ? 1 : 2, (int64_t)index);
}

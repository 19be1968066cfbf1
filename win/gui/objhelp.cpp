// Helpers of the property module around the setter (see objhelp.h).
#include "gui/objhelp.h"

#include "err.h"
#include "gui/guiobj.h"
#include "gui/objrefs.h"
#include "gui/props/parsers.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

static const char OBJHELP_SOURCE[] = "objhelp";
enum ObjhelpLine { OBJHELP_L_REFS = 1, OBJHELP_L_INEXACT = 2 };

// The class slot and kind of an OCXClass or Class object the value stands for; 0 when none.
static int objhelp_class_object(Word value, int *kind) {
    Word index = gui_index_of_value(value);
    if (index <= GUI_ROOT) return 0;
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int k = r[GREC_KIND];
    if (k != GK_OCXCLASS && k != GK_CLASS_OBJECT) return 0;
    int slot = gui_object_ref_add(index);
    if (slot == 0) err_raise(EN_LIMIT, 0, 0, OBJHELP_SOURCE, OBJHELP_L_REFS);
    *kind = k == GK_OCXCLASS ? GK_OCXCONTROL : GK_CLASS_INSTANCE;
    return slot;
}

int gui_parse_type(Word value, int *kind, bool report) {
    *kind = 0;
    if (ws_is_block(value) && ns_space_of(value)) {
        int slot = objhelp_class_object(value, kind);
        if (slot || !report) return slot;
        gui_raise_value_error(u"Invalid object type: ", value);
    }
    char16_t word[256];
    gui_read_word(value, word);  // DOMAIN ERROR for a value that is no character array
    int cls = gui_class_lookup(word);
    if (cls >= 0) {
        *kind = GuiClassTable[cls].kind;
        return cls;
    }
    int slot = objhelp_class_object(value, kind);
    if (slot || !report) return slot;
    gui_raise_value_error(u"Invalid object type: ", value);
}

// ---- Result builders ----

template <typename T> static Word objhelp_pair(int elem_type, T first, T second) {
    Word *a = ws_alloc_array(elem_type, 1, 2);
    T *d = reinterpret_cast<T *>(ws_array_data(a));
    d[0] = first;
    d[1] = second;
    return ws_word(a);
}

Word gui_pair_double(double first, double second) { return objhelp_pair(ET_DOUBLE, first, second); }
Word gui_pair_float(float first, float second) { return gui_pair_double(first, second); }
Word gui_pair_int32(int32_t first, int32_t second) { return objhelp_pair(ET_INT32, first, second); }

// Whether the integer survives the round trip through a double (2^64 itself is out of range).
static bool objhelp_exact(uint64_t x) {
    double d = (double)x;
    return d < 18446744073709551616.0 && (uint64_t)d == x;
}

Word gui_pair_u64(uint64_t first, uint64_t second) {
    if (!objhelp_exact(first) || !objhelp_exact(second)) err_raise(EN_DOMAIN, 0, 0, OBJHELP_SOURCE, OBJHELP_L_INEXACT);
    return gui_pair_double((double)first, (double)second);
}

// 16-bit items: 8-bit ones would turn 128-255 negative.
static Word objhelp_rgb(uint32_t red, uint32_t green, uint32_t blue) {
    Word *a = ws_alloc_array(ET_INT16, 1, 3);
    int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(a));
    d[0] = (int16_t)red;
    d[1] = (int16_t)green;
    d[2] = (int16_t)blue;
    return ws_word(a);
}

Word gui_rgb_vector(uint32_t colour) { return objhelp_rgb(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF); }

Word gui_color_spec_array(const uint8_t *spec) {
    if (spec[0] == 1) return objhelp_rgb(spec[1], spec[2], spec[3]);
    if (spec[0] == 2) return ws_counted(reg_ctx.shared_scalars[2]);
    return ws_word(pk_int_scalar((int8_t)spec[0]));
}

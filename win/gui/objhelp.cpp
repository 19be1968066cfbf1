// Helpers of the property module around the setter (see objhelp.h).
#include "gui/objhelp.h"

#include "err.h"
#include "gui/guiobj.h"
#include "gui/objrefs.h"
#include "gui/parsers.h"
#include "gui/vocab.h"
#include "names/ns.h"

static const char OBJHELP_SOURCE[] = "objhelp";
enum ObjhelpLine { OBJHELP_L_REFS = 1 };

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

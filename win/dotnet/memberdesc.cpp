// The kind texts and descriptions of names bound to members (see members.h).
#include <cstddef>
#include <string>

#include "dotnet/guiprops.h"
#include "dotnet/members.h"
#include "gui/guiobj.h"
#include "gui/props/valuehelp.h"
#include "names/ns.h"
#include "names/symtab.h"

const size_t GUI_KIND_TEXT_MAX = 256;  // characters of a GUI namespace's kind text

// The kind texts of external values by subtype (4 to 8).
static const char16_t *const ValueKindTextTable[] = {
    u"External Property", u"Internal Property", u"Event Handler", u"External Constant",
    u"External Enumeration",
};

// A GUI object's class name, ": " and its short description (at most 256 characters).
static const char16_t *gui_object_kind_text(Word index) {
    static char16_t text[GUI_KIND_TEXT_MAX + 1];
    size_t n = 0;
    int cls = gui_object_class(index);
    const char16_t *name = cls >= 0 && cls < GUI_CLASSES ? GuiClassNameTable[cls] : u"";
    for (const char16_t *c = name; c && *c && n < GUI_KIND_TEXT_MAX; c++) text[n++] = *c;
    for (const char16_t *c = u": "; *c && n < GUI_KIND_TEXT_MAX; c++) text[n++] = *c;
    text[n] = 0;
    gui_font_desc(index, text + n, GUI_KIND_TEXT_MAX + 1 - n);
    return text;
}

const char16_t *member_kind_text(Word *e) {
    Word v = e[SYM_VALUE];
    switch (sym_class(e)) {
    case NC_FUNCTION: case NC_METHOD:
        switch (member_method_kind(v)) {
        case 2: return u"External Method";
        case GUI_METHOD_KIND: return u"Internal Method";
        default: return u"";
        }
    case NC_PROPERTY: {
        int subtype = member_value_subtype(v);
        return subtype >= 4 && subtype <= 8 ? ValueKindTextTable[subtype - 4] : u"";
    }
    case NC_NAMESPACE: {
        Word *space = ws_is_block(v) ? ns_space_of(v) : nullptr;
        Word index = space ? gui_space_object(space) : 0;
        return index && gui_object_find(index) ? gui_object_kind_text(index) : u"Namespace";
    }
    case NC_NAMESPACE_MARKED: return u"Class Template";
    default: return u"";
    }
}

size_t member_description_write(const char16_t *type, const char16_t *name, const char16_t *iface,
                                char16_t *buffer, size_t size) {
    if (!size) return 0;
    std::u16string text;
    if (type && *type) text += type;
    if (name && *name) {
        if (!text.empty()) text += u':';
        text += name;
    }
    if (iface && *iface) {
        if (!text.empty()) text += u'|';
        text += iface;
    }
    size_t n = text.size() < size ? text.size() : size - 1;
    text.copy(buffer, n);
    buffer[n] = 0;
    return n;
}

// The editor's script services of the object layer: new-script lines and fix item labels (see
// scripthead.h).
#include "oo/scripthead.h"

#include <string>

#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"

namespace {

// Per item: the label for a script with the preference set, for a script with it clear, and
// for an object that is no script.
const struct {
    uint32_t item;
    const char16_t *whole, *functions, *plain;
} FIX_ITEM_LABELS[] = {
    {FIX_ITEM_FIX, u"Fix whole script", u"Fix only functions", u"&Fix"},
    {FIX_ITEM_FIX_SCRIPT, u"Fix only functions", u"Fix whole script", u"Fix &script"},
    {FIX_ITEM_EXIT_FIX, u"Exit and fix whole &script", u"Exit and fix &only functions", u"E&xit (and Fix)"},
    {FIX_ITEM_EXIT_FIX_SCRIPT, u"Exit and fix &only functions", u"Exit and fix whole &script",
     u"E&xit (and fix &script)"},
};

}  // namespace

Word *script_head_text(Word *symbol, int32_t kind) {
    const char32_t *word = kind == 512 ? U"Class" : kind == 1024 ? U"Interface" : U"Namespace";
    std::u16string name = sym_name_u16(symbol);
    std::u32string head = U":", end = U":End";
    head += word;
    head += U' ';
    head.append(name.begin(), name.end());
    end += word;
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    ws_array_data(ws_ptr(v.value))[0] = 0;
    ws_array_data(ws_ptr(v.value))[1] = 0;
    Word *line = pk_vector_from_str32(head.c_str());
    ws_array_data(ws_ptr(v.value))[0] = ws_word(line);
    line = pk_vector_from_str32(end.c_str());
    ws_array_data(ws_ptr(v.value))[1] = ws_word(line);
    roots_unlink(&v);
    return ws_ptr(v.value);
}

const char16_t *script_fix_item_label(uint32_t item, int32_t object_kind, bool whole_script) {
    for (const auto &l : FIX_ITEM_LABELS)
        if (l.item == item) return !(object_kind & SCRIPT_OBJECT_KINDS) ? l.plain : whole_script ? l.whole : l.functions;
    return nullptr;
}

void script_fix_menu_labels(QwMenu menu, int32_t object_kind, bool whole_script) {
    for (const auto &l : FIX_ITEM_LABELS)
        if (qw_get_menu_state(menu, l.item, MF_BYCOMMAND) != QW_MENU_FAIL)
            qw_set_menu_item_text(menu, l.item, MF_BYCOMMAND, script_fix_item_label(l.item, object_kind, whole_script));
}

// The property setter's dispatch and the rules of Type, Event, Data, KeepOnClose, Visible and
// Active (see setter.h). The family rules (geometry, colours, texts, graphics, classes) are rows
// of GuiSetterRuleTable filled by their own files (the Grid's in gridprops.cpp).
#include "gui/props/setter.h"

#include <algorithm>

#include "com/server/exportdef.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/parsers.h"
#include "gui/props/styletable.h"
#include "gui/props/proprules.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"

void (*gui_window_style_setter)(int, int, const char16_t *, int32_t, uint32_t[3], uint32_t[3]) = style_stage;
void (*gui_event_property_setter)(Word, Word) = gui_set_event_property;

enum SetterLine { SETTER_L_TYPE = 11 };
// Property numbers of the rules built here.
enum SetterProperty { SETTER_P_TYPE = 0, SETTER_P_ACTIVE = 69, SETTER_P_VISIBLE = 70, SETTER_P_EVENT = 77, SETTER_P_DATA = 180,
                      SETTER_P_KEEPONCLOSE = 323 };
const uint32_t SETTER_KEEP_ON_CLOSE = 0x80000000u;

void gui_stage_value(int slot) {
    Word *cell = gui_stage_slot(slot);  // made on first use: may move the value, not the cell's vector
    Word old = *cell;
    *cell = gui_property_value();
    gui_property_value() = 0;
    slot_release(&old);
}

// ---- The rules built here ----

static void setter_type(int, Word index) {
    // A live object keeps its class: the applier refuses Type whatever the value.
    if (index) return;
    int kind = 0;
    int cls = gui_parse_type(gui_property_value(), &kind, true);
    if (kind == GK_VBXCONTROL) err_raise(EN_NONCE, 0, 0, GUI_SETTER_SOURCE, SETTER_L_TYPE);  // instances of Class objects: not yet
    if (kind != GK_OCXCONTROL && (cls == GC_NAMESPACE || cls == GC_SESSION))
        err_raise(EN_DOMAIN, 0, 0, GUI_SETTER_SOURCE, SETTER_L_TYPE);
    // A new class starts from its own defaults; the name, parent and event bindings stay.
    GuiPropStaging &s = gui_staging;
    Word parent = s.parent;
    char16_t name[256];
    std::copy(s.name, s.name + 256, name);
    LocalRoot bindings;
    roots_link(&bindings, *gui_table_cell(GUI_TABLE_STAGED));
    *gui_table_cell(GUI_TABLE_STAGED) = 0;
    gui_props_reset_defaults(cls, kind, parent);
    *gui_table_cell(GUI_TABLE_STAGED) = bindings.value;
    roots_unlink(&bindings);
    std::copy(name, name + 256, s.name);
}

static void setter_flag(uint32_t bit) {
    if (gui_read_bool(gui_property_value())) gui_staging.flags |= bit;
    else gui_staging.flags &= ~bit;
}
static void setter_active(int, Word) { setter_flag(GF_ACTIVE); }
static void setter_visible(int, Word) { setter_flag(GF_VISIBLE); }
static void setter_keep_on_close(int, Word) {
    setter_flag(SETTER_KEEP_ON_CLOSE);
    gui_staging.keep_on_close_given = 1;
}
static void setter_data(int, Word) { gui_stage_value(GS_DATA); }
static void setter_event(int, Word index) { gui_event_property_setter(index, gui_property_value()); }

// ---- The table and the dispatch ----

static GuiSetterRule *setter_table_init() {
    static GuiSetterRule *table = [] {
        GuiSetterRuleTable[SETTER_P_TYPE] = setter_type;
        GuiSetterRuleTable[SETTER_P_ACTIVE] = setter_active;
        GuiSetterRuleTable[SETTER_P_VISIBLE] = setter_visible;
        GuiSetterRuleTable[SETTER_P_EVENT] = setter_event;
        GuiSetterRuleTable[SETTER_P_DATA] = setter_data;
        GuiSetterRuleTable[SETTER_P_KEEPONCLOSE] = setter_keep_on_close;
        geom_setter_rows(GuiSetterRuleTable);
        colour_setter_rows(GuiSetterRuleTable);
        text_setter_rows(GuiSetterRuleTable);
        graphic_setter_rows(GuiSetterRuleTable);
        class_setter_rows(GuiSetterRuleTable);
        grid_setter_rows(GuiSetterRuleTable);
        return GuiSetterRuleTable;
    }();
    return table;
}
GuiSetterRule GuiSetterRuleTable[GUI_SETTER_LAST + 1];
uint8_t GivenPropertyFlags[450];

void gui_set_property(int property, Word index) {
    GuiSetterRule *table = setter_table_init();
    GuiPropStaging &s = gui_staging;
    // A serving object's exported lists, also as its MethodList, PropList and EventList: checked
    // now, so that a bad value stops ⎕WC before the object is made.
    if (int kind = export_list_kind_of(s.cls, property); kind >= 0) {
        olesrv_check_export_list(gui_property_value(), kind != EXPORT_EVENTS);
        gui_stage_value(export_list_slot(kind));
        return;
    }
    if (property >= 0 && property < GUI_PROPERTIES && (gui_prop_flags(property, s.cls) & GPF_WINDOW_STYLE)) {
        Word value = gui_property_value();
        char16_t word[256];
        const char16_t *text = nullptr;
        int32_t number = 0;
        if (ws_is_block(value) && ws_kind(ws_ptr(value)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(value)))) {
            gui_read_word(value, word);
            text = word;
        } else {
            number = gui_read_int16(value);
        }
        if (gui_window_style_setter) gui_window_style_setter(s.cls, property, text, number, s.ws_bits, s.ws_mask);
        return;
    }
    if (property < 0 || property > GUI_SETTER_LAST) return;
    if (table[property]) table[property](property, index);
}

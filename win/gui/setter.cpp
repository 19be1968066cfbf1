// The property setter's dispatch and the rules of Type, Event, Data, KeepOnClose, Visible and
// Active (see setter.h). The family rules (geometry, colours, texts, graphics, Grid, classes)
// are rows of GuiSetterRuleTable filled by their own files.
#include "gui/setter.h"

#include <algorithm>

#include "err.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/parsers.h"
#include "gui/styletable.h"
#include "gui/proprules.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"

void (*gui_window_style_setter)(int, int, const char16_t *, int32_t, uint32_t[3], uint32_t[3]) = style_stage;
void (*gui_event_property_setter)(Word, Word) = gui_event_property_default;

enum SetterLine { SETTER_L_TYPE = 11, SETTER_L_EVENT = 12 };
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
    // A new class starts from its own defaults; the name and parent stay.
    GuiPropStaging &s = gui_staging;
    Word parent = s.parent;
    char16_t name[256];
    std::copy(s.name, s.name + 256, name);
    gui_props_reset_defaults(cls, kind, parent);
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

// The event number of an item: a name of any class ignoring case, or a number.
static int64_t setter_event_number(Word index, Word item) {
    if (!ws_is_block(item)) err_raise(EN_DOMAIN, 0, 0, GUI_SETTER_SOURCE, SETTER_L_EVENT);
    Word *a = ws_ptr(item);
    if (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a))) {
        char32_t text[256];
        int64_t n = pk_chars_to_str32(a, text, 255);
        int was_name = 0;
        int64_t event = qdq_event_number(index, text, ET_CHAR32, (size_t)n, 1, &was_name);
        if (event < 0) gui_raise_value_error(u"Invalid event: ", item);
        return event;
    }
    if (ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 1) {
        double d = pk_item_as_double(a, 0, -1);
        if (d >= 0 && d == (double)(int64_t)d) return (int64_t)d;
    }
    err_raise(EN_DOMAIN, 0, 0, GUI_SETTER_SOURCE, SETTER_L_EVENT);
}

void gui_event_property_default(Word index, Word value) {
    if (!ws_is_block(value)) err_raise(EN_DOMAIN, 0, 0, GUI_SETTER_SOURCE, SETTER_L_EVENT);
    Word *a = ws_ptr(value);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, GUI_SETTER_SOURCE, SETTER_L_EVENT);
    Word n = ws_array_count(a);
    if (ws_kind(a) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, GUI_SETTER_SOURCE, SETTER_L_EVENT);
    if (n < 2 || n > 3) err_raise(EN_LENGTH, 0, 0, GUI_SETTER_SOURCE, SETTER_L_EVENT);
    LocalRoot held;
    roots_link(&held, value);
    int64_t event = setter_event_number(index, ws_array_data(a)[0]);
    a = ws_ptr(held.value);
    if (gui_object_find(index)) {
        // An existing object: its binding set at once, the action and extra as one value.
        Word action = ws_array_data(a)[1];
        if (n == 3) {
            Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
            a = ws_ptr(held.value);
            ws_array_data(pair)[0] = ws_counted(ws_array_data(a)[1]);
            ws_array_data(pair)[1] = ws_counted(ws_array_data(a)[2]);
            LocalRoot p;
            roots_link(&p, ws_word(pair));
            gui_event_set(index, event, p.value);
            roots_unlink(&p);
            slot_release(&p.value);
        } else {
            gui_event_set(index, event, action);
        }
    } else {
        LocalRoot callback;
        roots_link(&callback);
        int act = gui_event_action_parse(ws_array_data(a)[1], &callback.value);
        a = ws_ptr(held.value);
        Word extra = n == 3 ? ws_array_data(a)[2] : 0;
        gui_event_stage_setting(event, act, GEB_SET_BITS, callback.value, extra);
        roots_unlink(&callback);
        slot_release(&callback.value);
    }
    roots_unlink(&held);
}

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
        return GuiSetterRuleTable;
    }();
    return table;
}
GuiSetterRule GuiSetterRuleTable[GUI_SETTER_LAST + 1];
uint8_t GivenPropertyFlags[450];

void gui_set_property(int property, Word index) {
    GuiSetterRule *table = setter_table_init();
    GuiPropStaging &s = gui_staging;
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

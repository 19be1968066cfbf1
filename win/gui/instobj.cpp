// GUI objects of class instances (see instobj.h). The object is staged and made as ⎕WC makes
// an unnamed object; instead of a name, the instance's space is bound to it.
//
// Routines: gui_class_of_space, gui_class_takes_property, gui_instance_create (an instance of a
// class based on a GUI class gets its object from ⎕NEW's property pairs).
#include "gui/instobj.h"

#include <cstring>

#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/keptvals.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "gui/wc.h"
#include "memory/regs.h"
#include "names/ns.h"

static const char INSTOBJ_SOURCE[] = "instobj";
static const int INSTOBJ_LINE_LIMIT = 1;  // LIMIT ERROR: no room for another object
static const int32_t INSTOBJ_WANTED = GPF_CHANGE | GPF_CREATE | GPL_NO_MEMBERS;

int gui_class_of_space(Word *space) {
    if (!space || ws_block_words(space) < NS_RECORD_WORDS || !ws_is_block(space[NS_GUI])) return -1;
    Word *b = ws_ptr(space[NS_GUI]);
    return gui_is_object_block(b) ? gui_record_of(b)[GREC_CLASS] : -1;
}

bool gui_class_takes_property(int cls, Word name) {
    gui_vocab_init();
    return gui_prop_lookup(0, name, cls, GuiClassTable[cls].kind, INSTOBJ_WANTED, false) >= 0;
}

Word gui_instance_create(Word *instance, Word list) {
    LocalRoot inst, props;
    roots_link(&inst, ws_counted(ws_word(instance)));
    roots_link(&props, ws_counted(list));
    Word parent = gui_index_of_space(ns_space_of(instance[NS_PARENT]));
    memset(GivenPropertyFlags, 0, sizeof GivenPropertyFlags);
    gui_staging.cls = gui_staging.kind = 0;
    gui_staging.parent = parent;
    gui_props_reset_defaults(0, 0, parent);
    gui_staging.name[0] = 0;
    gui_stage_slot(0);
    GuiLateEvents late(false);
    gui_parse_property_list(props.value, 0);
    gui_complete_staging();
    Word index = gui_create_late(&late);
    if (index) gui_keep_created(index);
    slot_release(gui_staged_values());
    if (!index) err_raise(EN_LIMIT, 0, 0, INSTOBJ_SOURCE, INSTOBJ_LINE_LIMIT);
    gui_bind_space_object(ws_ptr(inst.value), gui_object_block(index));
    gui_queue_show(index);
    for (LocalRoot *r : {&props, &inst}) {
        slot_release(&r->value);
        roots_unlink(r);
    }
    return index;
}

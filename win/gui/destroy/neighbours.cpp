// What the destroyers use of the menus, pictures, graphics and COM layers, in the least form
// that lets the destroyers run until those layers land: none of them holds anything of its own
// yet, so none releases anything.
//
// Routines: menu_item_position, menu_item_flags, menu_refresh_next, the COM releases.
#include "controls/fonts.h"
#include "gui/destroy/destroy.h"
#include "gui/objlife.h"

int32_t menu_item_position(const uint8_t *record) { return gui_menu_position(record) - 1; }

uint32_t menu_item_flags(Word index) {
    uint8_t *r = gui_object_find(index);
    uint8_t *p = r ? gui_parent_record(r) : nullptr;
    if (!p || p[GREC_CLASS] == GC_MENUBAR) return MF_STRING;
    return gui_font_ref_of(index) ? MF_OWNERDRAW : MF_STRING;
}

void menu_refresh_next(Word) {}

void ocx_class_release(Word) {}
void ocx_control_release(Word) {}
void ole_server_release(Word) {}
void ole_client_release(Word) {}
void activex_control_deactivate(Word) {}

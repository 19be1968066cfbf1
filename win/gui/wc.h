// ⎕WC and the pieces it shares with ⎕WS and ⎕NEW: the property-list walk, the completion of the
// staging record and the ownership check (see wc.cpp).
//
// Routines: quad_wc (the name, its leaf and holding space, replacing an existing object, the
// result; a namespace right argument cloned as ⎕NS does); the property-list walk shared with ⎕WS
// (gui_parse_property_list, gui_set_named_property: positional order, LENGTH ERROR, detail 82);
// gui_complete_staging (ownership, a list's SelItems against its Items, Border by class, the
// scroll-bar defaults with the Scroll's orientation and thumb check and the TrackBar's, Justify
// Right for numeric fields, the ValidIfEmpty bit, OnTop's option bit, the NONCE and DOMAIN checks
// between properties, a SubForm on a TabBtn's page attached to all four edges, the thumb held
// within the staged range, SelDate); gui_check_owner and gui_can_own.
#pragma once

#include <vector>

#include "memory/regs.h"
#include "memory/ws.h"

// The ⎕WC handler: name in Larg (none: monadic), property list in Rarg.
void quad_wc();
// A class (or a vector beginning with one) as the right argument: hands the call to ⎕NEW and
// answers 1; else 0.
int wc_new_from_class();
// Walks a nested vector of positional values and (name value ...) pairs into the staging record
// for the object (0 while ⎕WC makes it); an error in an item is signalled again with detail 82.
void gui_parse_property_list(Word list, Word index);
// An OLE client's and an ActiveX control's own events are named by their COM object, which
// exists only once the object is made. While a ⎕WC or ⎕NEW holds one of these records,
// gui_parse_property_list keeps such an object's Event items aside with their places in the
// list, and gui_create_late binds them as ⎕WS would as soon as the COM object is there, before
// its Create event is queued.
struct GuiLateEvents {
    LocalRoot items;  // a vector of the Event items; linked by the constructor, unlinked by
                      // gui_create_late (or popped by an error's unwinding)
    std::vector<Word> positions;
    int failed = -1;    // the item that could not be bound
    bool caller_frame;  // callbacks named in the caller's space (⎕WC); else in the current one
    GuiLateEvents *outer;  // a ⎕WC run by a callback of another's creation
    explicit GuiLateEvents(bool caller_frame);
    ~GuiLateEvents();
};
// gui_create_object(1) with the kept items bound; an item that cannot be bound fails the
// creation (the object is dropped) with detail 82 naming the item's place.
Word gui_create_late(GuiLateEvents *late);
// Sets a property from a (name value ...) pair: LENGTH ERROR for fewer than two items.
void gui_set_named_property(int property, Word pair, Word index);
// The defaults that depend on other properties, and the checks between them; answers 1.
int gui_complete_staging();
// Whether the parent may own a child of the class and kind; the check writes the status line
// "A ... cannot own a ..." and signals DOMAIN ERROR.
bool gui_can_own(Word parent, int cls, int kind);
void gui_check_owner(Word parent, int cls, int kind);
// Monadic ⎕WC: the GUI objects whose spaces the new object's space holds become its children.
void wc_adopt_children(Word index);
// A new object queued for the deferred show (its window shown or hidden as its Visible says when
// the pending updates are next flushed); a MenuBar, or an object on one, is shown at once unless
// showing is held.
void gui_queue_show(Word index);

// Deferred object callbacks: work on GUI objects asked for where windows must not be touched
// and APL must not run (above all deleting the objects of a namespace being erased) waits on a
// queue in process memory and runs at safe points. A call whose object is gone by then is
// skipped.
//
// Routines: GuiDeferredCall (the queue, growing by 16; a failed growth runs the queue and then the
// call), gui_defer_call, gui_defer_destroy, gui_defer_in_space, gui_destroy_space_objects (erased or overwritten
// namespaces; name_expunge calls it), gui_run_deferred (no nesting; an APL error keeps the rest for
// the next run; registers 1 to 10 and the heap selection kept), run by the heap, at the prompt and
// at each line of a running function.
#pragma once

#include <cstdint>

#include "gui/guiobj.h"

typedef void (*GuiDeferredRoutine)(Word index, int32_t argument);
struct GuiDeferredCall {
    int32_t index;  // 0: taken
    GuiDeferredRoutine routine;
    int32_t argument;
};
// The queue grows by this many entries at a time.
const int32_t GUI_DEFER_GROWTH = 16;

// Queues a call for the object of a block: nothing unless the table exists and the block is
// registered at its own index, nor for a COM server object whose server is running. When the
// queue cannot grow, the queue runs and the routine is called at once (a heap compaction
// during that call is system error 137).
void gui_defer_call(Word *block, GuiDeferredRoutine routine, int32_t argument);
// Queues the object's destruction, as an expunge of its name does.
void gui_defer_destroy(Word *block);
// Queues the call for the space's own object, or else for the objects of the spaces it holds
// (name class 9, lying inside it), with each space current while its names are read.
void gui_defer_in_space(Word *space, GuiDeferredRoutine routine, int32_t argument);
// The GUI objects of a namespace being erased or overwritten: their queued events dropped and
// their destruction deferred.
void gui_destroy_space_objects(Word space);
// Runs the queue; answers whether anything ran. Runs do not nest; after an APL error in a
// routine the entries not yet run stay for the next run. Interpreter registers 1 to 10 are
// kept.
int gui_run_deferred();
// The calls queued (taken ones too), for the inline test where a dfn body starts.
extern int32_t gui_deferred_queued;
inline void gui_run_deferred_if_queued() {
    if (gui_deferred_queued) gui_run_deferred();
}
// The calls queued for an object whose entry goes are taken: its slot may be used again
// before the queue runs.
void gui_deferred_forget(Word index);
// The entries queued and not yet taken (for tests and the status of the queue).
int32_t gui_deferred_pending();
// Where the queue's memory comes from (tests make it fail); realloc-like.
extern void *(*gui_deferred_alloc)(void *old, size_t bytes);

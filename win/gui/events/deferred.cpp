// The queue of deferred object callbacks, in process memory.
#include "gui/events/deferred.h"

#include <cstdlib>

#include "err.h"
#include "gui/objlife.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/symtab.h"

static GuiDeferredCall *deferred_calls;
int32_t gui_deferred_queued;
static int32_t deferred_capacity;
static int deferred_guard = 1;  // 0 while a run is in progress

static void *deferred_realloc(void *old, size_t bytes) { return std::realloc(old, bytes); }
void *(*gui_deferred_alloc)(void *old, size_t bytes) = deferred_realloc;

static bool deferred_live(Word index) { return index > 0 && index <= gui_object_vector_length() && gui_object_block(index); }

void gui_defer_call(Word *block, GuiDeferredRoutine routine, int32_t argument) {
    if (!gui_object_vector() || !block || !gui_is_object_block(block)) return;
    uint8_t *r = gui_record_of(block);
    Word b = (Word)gui_rec_index(r);
    if (b <= 0 || b > gui_object_vector_length() || gui_object_block(b) != block) return;
    int cls = r[GREC_CLASS];
    if ((cls == GC_OLESERVER || (r[GREC_KIND] == GK_WINDOW && cls == GC_ACTIVEXCONTROL)) && gui_server_running(r)) return;
    if (gui_deferred_queued == deferred_capacity) {
        int32_t capacity = deferred_capacity + GUI_DEFER_GROWTH;
        void *grown = gui_deferred_alloc(deferred_calls, (size_t)capacity * sizeof(GuiDeferredCall));
        if (!grown) {
            // No room to wait: what waits runs now, then this call.
            gui_run_deferred();
            if (!deferred_live(b)) return;
            uint64_t compactions = ws_compactions;
            routine(b, argument);
            if (ws_compactions != compactions) sys_error(137);
            return;
        }
        deferred_calls = static_cast<GuiDeferredCall *>(grown);
        deferred_capacity = capacity;
    }
    deferred_calls[gui_deferred_queued++] = GuiDeferredCall{(int32_t)b, routine, argument};
}

void gui_defer_in_space(Word *space, GuiDeferredRoutine routine, int32_t argument) {
    if (!space) return;
    if (ws_is_block(space[NS_GUI])) {
        gui_defer_call(ws_ptr(space[NS_GUI]), routine, argument);
        return;
    }
    SpaceSave saved;
    ns_save_space(&saved);
    ns_set_current(ws_word(space));
    Word *root = ws_is_block(space[NS_TABLE]) ? ws_ptr(space[NS_TABLE]) : nullptr;
    for (Word *e = root ? symtab_next(root, nullptr) : nullptr; e; e = symtab_next(root, e)) {
        if (sym_class(e) != NC_NAMESPACE) continue;
        Word *inner = ns_space_of(e[SYM_VALUE]);
        if (inner && inner != space && ns_is_within(ws_word(inner), ws_word(space)))
            gui_defer_in_space(inner, routine, argument);
    }
    ns_restore_saved(&saved);
}

static void deferred_destroy(Word index, int32_t) { gui_destroy_object(index); }

void gui_defer_destroy(Word *block) { gui_defer_call(block, deferred_destroy, 0); }

void gui_destroy_space_objects(Word space) {
    Word *ns = ns_space_of(space);
    if (!ns) return;
    Word *b = ws_is_block(ns[NS_GUI]) ? ws_ptr(ns[NS_GUI]) : nullptr;
    if (b && gui_is_object_block(b)) {
        if (Word a = gui_block_index(b)) gui_drop_object_events(a);
    }
    gui_defer_in_space(ns, deferred_destroy, 0);
}

int gui_run_deferred() {
    if (deferred_guard == 0 || gui_deferred_queued == 0) return 0;
    deferred_guard = 0;
    int ran = 0;
    int heap = ws_current_heap();
    reg_save(1, 10);
    Word saved_depth = frame_list_depth();
    uint32_t en = err_guarded([&] {
        for (int32_t i = 0; i < gui_deferred_queued; i++) {
            GuiDeferredCall c = deferred_calls[i];
            deferred_calls[i].index = 0;
            if (c.index && deferred_live((Word)c.index)) {
                ran = 1;
                c.routine((Word)c.index, c.argument);
            }
        }
    });
    ws_select_heap(heap);
    while (frame_list_depth() > saved_depth) frame_pop();
    reg_restore(1, 10);
    if (!en) {
        std::free(deferred_calls);
        deferred_calls = nullptr;
        gui_deferred_queued = deferred_capacity = 0;
    }
    deferred_guard = 1;
    return ran;
}

void gui_deferred_forget(Word index) {
    for (int32_t i = 0; i < gui_deferred_queued; i++)
        if ((Word)deferred_calls[i].index == index) deferred_calls[i].index = 0;
}

int32_t gui_deferred_pending() {
    int32_t n = 0;
    for (int32_t i = 0; i < gui_deferred_queued; i++) n += deferred_calls[i].index != 0;
    return n;
}

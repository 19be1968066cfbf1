#include "standins.h"

int mapped_unmap(Word *) { return 0; }
int memarea_free(Word *) { return 0; }
ReleaseAnswer ext_array_release(Word *) { return RELEASE_FREE; }
ReleaseAnswer ext_object_release(Word *) { return RELEASE_FREE; }
ReleaseAnswer sv_release(Word *) { return RELEASE_FREE; }
ReleaseAnswer socket_release(Word *) { return RELEASE_FREE; }
ReleaseAnswer binding_release(Word *) { return RELEASE_FREE; }
void file_record_close(Word *) {}
int gui_run_deferred() { return 0; }
ReleaseAnswer ns_release_check(Word *) { return RELEASE_KEEP; }
int ws_select_heap(int) { return 4; }
void ws_forget_saved_roots() {}
int bufio_discard() { return 0; }
void rtl_timer_stop() {}
void locals_pop_shadows() {}
void avu_stack_pop_all() {}
void si_unwind_to_suspend0() {}
void si_cut_back_error() {}
void si_drop_transient() {}
const BridgeFn *bridge_select(int, int, void *) { return nullptr; }

// Services of subsystems that have not arrived yet. Each routine answers what an empty
// interpreter would (nothing mapped, no files, no partners, no GUI) and is replaced by the
// real one when its subsystem lands.
#pragma once

#include "ws.h"

int mapped_unmap(Word *p);              // unmaps a mapped file view; answers 0
int memarea_free(Word *p);              // frees an extra memory area; 0 when p is none
ReleaseAnswer ext_array_release(Word *p);     // externalised array
ReleaseAnswer ext_object_release(Word *p);    // native library, auxiliary processor...
ReleaseAnswer sv_release(Word *p);            // shared variable
ReleaseAnswer socket_release(Word *p);        // TCP socket
ReleaseAnswer binding_release(Word *p);       // data-binding object
void file_record_close(Word *p);        // component-file record of a kind-10 subtype-0 block
int gui_run_deferred();                 // deferred GUI work; answers whether any ran
ReleaseAnswer ns_release_check(Word *p);      // namespace records

// Steps of the error trap whose owners have not arrived.
int ws_select_heap(int h);      // answers the previous heap
void ws_forget_saved_roots();
int bufio_discard();
void rtl_timer_stop();
void locals_pop_shadows();
void avu_stack_pop_all();
void si_unwind_to_suspend0();
void si_cut_back_error();
void si_drop_transient();

// The .NET bridge: an entry of its function table takes the interpreter's service block and
// one argument.
typedef void *(*BridgeFn)(void *service, const void *arg);
// The bridge function table for calls on behalf of an APL thread (its number or flags); null
// while no bridge is loaded.
const BridgeFn *bridge_select(int thread, int which, void *bridge);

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
ReleaseAnswer sym_release_check(Word *) { return RELEASE_KEEP; }
ReleaseAnswer ns_release_check(Word *) { return RELEASE_KEEP; }

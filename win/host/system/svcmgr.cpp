// The service control manager's stand-in: there is none.
#include "host/system/svcmgr.h"

#include <cerrno>

void *scm_open_manager(uint32_t, int *error) {
    *error = ENOSYS;
    return nullptr;
}

int scm_set_status(const int32_t *) { return ENOSYS; }

// The service control manager's stand-in. Linux has no service control manager (a service
// manager starts the program as a plain process), so opening one fails with ENOSYS and every
// call that would need it answers that error.
#pragma once

#include <cstdint>

// A manager handle: null when none could be opened; *error receives the system's error code.
void *scm_open_manager(uint32_t access, int *error);
// Sends a service status to the manager: 0, or the system's error code.
int scm_set_status(const int32_t status[7]);

// An allocation hook for COM object constructors (com_object_alloc) that refuses the nth
// request from now: tests set com_alloc_refuse_at, install com_alloc_refusing, and put malloc
// back afterwards.
#pragma once

#include <cstddef>
#include <cstdlib>

inline int com_alloc_refuse_at;
inline void *com_alloc_refusing(size_t size) { return --com_alloc_refuse_at == 0 ? nullptr : malloc(size); }

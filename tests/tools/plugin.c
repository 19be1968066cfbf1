/* A native plug-in of the ⎕NA tests: it finds the interpreter's services by name in the running
 * program, as a library the interpreter does not link does, and makes its result with them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>

#include "services.h"

typedef uint64_t Cell[3];
typedef const ServiceObject *(*GetServicesFn)(ServiceBlock *);
typedef uint64_t *(*AllocArrayFn)(const ServiceObject *, int32_t type, int32_t rank, int64_t count);

enum { MEMORY_OBJECT = 2, ALLOC_ARRAY = 1, INT32_TYPE = 4 };

/* Array arguments of ⎕NA ask the library for this entry; the plug-in takes its services from
 * the block instead. */
__attribute__((visibility("default"))) int32_t QuorvaGetInterpreterFunctions(const void *root) {
    (void)root;
    return 0;
}

/* An int32 vector of n items 10 20 30 … made through the memory object's alloc_array; the out
 * cell is left empty when there are no services or the array cannot be had. */
__attribute__((visibility("default"))) void make_vector(int32_t n, Cell *out) {
    GetServicesFn get = (GetServicesFn)dlsym(RTLD_DEFAULT, "Quorva_GetSQuorva");
    if (!get) return;
    ServiceBlock block;
    get(&block);
    const ServiceObject *memory = block.objects[MEMORY_OBJECT];
    uint64_t *array = ((AllocArrayFn)memory->table[ALLOC_ARRAY])(memory, INT32_TYPE, 1, n);
    if (!array) return;
    int32_t *items = (int32_t *)(array + 4); /* after the size, count, type and shape words */
    for (int32_t i = 0; i < n; i++) items[i] = 10 * (i + 1);
    (*out)[0] = (uint64_t)(uintptr_t)array;
}

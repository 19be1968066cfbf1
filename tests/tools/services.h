/* The interpreter's service block as the test tools written in C see it: six service objects,
 * each a table of entry points, and the interpreter lock (which starts with the recursive mutex
 * of the interpreter's turn). Quorva_GetSQuorva fills one. */
#pragma once

typedef void (*Entry)(void);
typedef struct {
    const Entry *table;
} ServiceObject;
typedef struct {
    const ServiceObject *objects[6];
    void *lock;
} ServiceBlock;

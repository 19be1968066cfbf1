// Futures for tests and benchmarks: nothing in APL syntax makes one outside an isolate, so a
// named function is given the form that a node of token code 1 has, which the operator
// dispatcher applies by spawning a thread and answering its future at once.
#pragma once

#include <string>

#include "core/parse.h"
#include "harness.h"
#include "names/symtab.h"

// The function named name becomes its own future-making form: a node {fn, 1, 0}.
inline void make_future_fn(const std::u16string &name) {
    harness_symbol(name);  // the name's entry exists before the allocation
    Word *node = ws_alloc_words(6);
    Word *s = harness_symbol(name);
    node[1] = 1;
    node[2] = BK_FNNODE | FN_COMPLETE;
    node[3] = s[SYM_VALUE];
    node[4] = 1;
    node[5] = 0;
    s[SYM_VALUE] = ws_word(node);
}

// Copies of nested arrays with their simple items mapped, at any depth, without machine
// recursion: the way down from the top is kept in a heap vector of (item, copy) pairs and the
// positions in a plain vector, so a deeply nested argument cannot exhaust the machine stack.
#pragma once

// Maps the value in Rarg to Rslt: a nested array becomes a nested array of the same shape
// whose items are mapped the same way; anything else (a simple array, a scalar code, a space)
// goes to leaf, which maps Rarg to Rslt and leaves Rarg. The prototype of an empty nested array
// is mapped when empty_proto is set; without it, the empty array goes to leaf whole. Rarg is
// left as it was. Errors from leaf leave nothing behind (the partial copies are in roots).
void nested_map(void (*leaf)(), bool empty_proto);

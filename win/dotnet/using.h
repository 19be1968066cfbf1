// Short .NET type names through ⎕USING: a name is tried under each entry's namespace part in
// turn, the bridge asked whether the candidate is a type (or, second, a namespace). Nothing
// raises for a name that does not resolve: the callers decide.
//
// Routines: using_resolve_type (each entry's namespace part in turn, the bare name once for empty
// parts, System names only where an entry is empty, "Quorva.GUI" answering the interpreter's own
// GUI classes without a probe; at most 1023 characters), using_resolve_name (types, then
// namespaces), the probes using_probe_type and using_probe_namespace, net_type_sealed (slot 6),
// space_net_path_name (A.B+C), sym_bind_net_type (an undefined name resolved by its path, types
// then namespaces: a type becomes a space bound to the type object with its handle, a .NET
// namespace a plain namespace whose names resolve below it, a GUI class through "Quorva.GUI" a
// namespace of flags 80; all name class 10), using_make_type_spaces (the namespaces mirroring a
// qualified type name, flag bits 4 and 5, " NetTypeHandle" and " FULLNAME"; the class fixer's
// qualified .NET base, resolved through the class's ⎕USING and made in its parent).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory/ws.h"

// A probe: (APL thread, assembly list, candidate name, out type handle) → nonzero when found.
typedef int (*UsingProbe)(int thread, uint64_t list, const char16_t *name, uint64_t *out);
// bridge_find_namespace as a probe: the out word is cleared.
int using_probe_namespace(int thread, uint64_t list, const char16_t *name, uint64_t *out);
int using_probe_type(int thread, uint64_t list, const char16_t *name, uint64_t *out);

// The namespace parts of the current ⎕USING entries (the characters before each first comma).
std::vector<std::u16string> using_entry_parts();

const int USING_NAME_MAX = 1023;  // characters of a name that can be resolved
const char16_t USING_GUI_NAMESPACE[] = u"Quorva.GUI";

// The name in *slot (a character array) resolved through the current ⎕USING: 0 not found, 1
// found by the probe, 2 one of the interpreter's own GUI classes through "Quorva.GUI". On
// success *slot holds the qualified name as a new character vector.
int using_resolve_type(Word *slot, UsingProbe probe, uint64_t *out);
// using_resolve_type with the type probe, then (namespaces_too, and ⎕USING has entries) with
// the namespace probe; *count receives the number of ⎕USING entries.
int using_resolve_name(Word *slot, int namespaces_too, uint64_t *out, int *count);

// Slot 6: the flags of a .NET type (bit 0 a public class that may be derived from, bit 1 sealed).
const int BRIDGE_TYPE_FLAGS = 6;
const int NET_TYPE_SEALED = 2;
// Whether the space a value stands for is a .NET type that is sealed (the class layer refuses
// it as a base class).
bool net_type_sealed(Word value);

// The path of the current space as .NET names it: the names of the current space and of the
// spaces around it (up to the root, or one that has no name or is a hosted assembly's, flag
// 0x80), outermost first, each followed by "+" when its object is a NetType and by "."
// otherwise, the last separator dropped.
std::u16string space_net_path_name();
const Word NSF_NET_TYPE_BITS = 0x30, NSF_HOSTED_ASSEMBLY = 0x80;
// The path of a name as .NET names it from the current space: the names of the current space
// and of the spaces around it that stand for .NET types or namespaces (both flag bits 4 and 5,
// up to the first one without them or without a name), outermost first, each followed by ".",
// then the entry's name; with no entry the path ends with the current space's name.
std::u16string space_path_name(Word *entry);
// The path of the entry (or of the current space) resolved as a type, then (⎕USING having
// entries) as a namespace: the answer of using_resolve_type; on success *qualified (when
// given) receives the qualified name, counted.
int using_resolve_path(Word *entry, Word *qualified, uint64_t *out);
// space_net_path_name resolved the same way.
int using_resolve_space(uint64_t *out);
// Binds an undefined name to what its path (space_path_name) names through ⎕USING: a type
// becomes a space bound to the type object with the type's handle, a .NET namespace a plain
// namespace (flag bits 4 and 5: names inside are resolved below its path), one of the
// interpreter's GUI classes a namespace of flags 80; the name gets class 10. Whether it now
// has class 10.
int sym_bind_net_type(Word *symbol);
// The current space's .NET type: its " NetTypeHandle"; else, for a NetType object's space, its
// .NET path resolved; else the type its " FULLNAME" names; else its own path resolved. A type
// found is kept as the space's " NetTypeHandle". 0 when none.
uint64_t ns_current_net_type();
// The spaces that mirror the qualified name of the type the name in *slot resolves to: each
// component entered from the current space (a plain name or variable becoming a namespace),
// the last one given the type's " NetTypeHandle" and its " FULLNAME", the spaces from the
// current one out to where the walk began and the last one's name marked as .NET type spaces
// (flag bits 4 and 5, name class 10). The last one's symbol, or null (not resolved, or a
// component that is neither space nor variable). NONCE ERROR ("space" 1268) when the frame
// list is not as the walk left it.
// With from given the name is resolved in the current space and the walk begins in from (the
// class fixer: through the class's own ⎕USING, the spaces made in its parent).
Word *using_make_type_spaces(Word *slot, Word from = 0);
const int USING_LINE_FRAME = 1268;
// The walk's step: enters component i of the name in the left-argument register, a plain name
// or a variable becoming a namespace; false when it cannot (replaceable for tests).
extern bool (*using_enter_part)(int i);

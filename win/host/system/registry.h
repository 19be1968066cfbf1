// The registry stand-in: a store of settings files under the user's configuration folder.
//
// A key is a root and a path of names separated by '\'. The key (root, A\B\C) is the file
// <base>/<ROOT NAME>/A/B/C.conf, where <base> is $XDG_CONFIG_HOME/quorva (an absolute
// XDG_CONFIG_HOME only, else ~/.config/quorva); its subkeys live in the folder A/B/C. A key
// exists while its file or its folder does. Key names compare ignoring case (a-z), as the
// registry's do: an existing file or folder is found whatever case the caller spells it in.
//
// The file holds one value a line: "name=value". Names compare ignoring case (a-z). String
// values are UTF-8 with "\\" for a backslash and "\n" for a line feed; names also write '=' as
// "\=". A binary value is "\x" followed by two lowercase hex digits a byte: no string value can
// begin that way, since its backslashes are doubled. A 32-bit number is "\d" followed by its
// decimal digits, a marker no string value can begin with either. A list of texts is "\m"
// followed by its texts escaped as string values and separated by "\0". Lines that are not
// "name=value" are kept as they are when the file is rewritten. A file is rewritten through a temporary file in its
// own folder and rename, so an interrupted write leaves the old file whole.
//
// Paths stay inside the base folder: a key path with an empty name, a name "." or "..", or a
// '/' inside a name is refused with EINVAL (the empty key path included).
//
// Routines answer 0 or an errno value. Keys from registry_open and registry_create belong to
// the caller, who closes them; root keys need no closing (closing them does nothing).
//
// Holds: keys as name=value files under $XDG_CONFIG_HOME/quorva/, confined to that folder; values
// listed in file order by registry_enum_value; lists of texts (REGISTRY_MULTI_STRING, "\m"); its
// text form is memory/unicode.h's utf8_from_utf16 and utf16_from_utf8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "memory/unicode.h"

struct RegistryKey;

// Value types: text (read back as 16-bit characters with a NUL), bytes, a 32-bit number (read
// and written as 4 bytes in the machine's order) and a list of texts (16-bit characters, each
// text ended by a NUL and the list by one more; an empty text ends the list when written).
enum RegistryType { REGISTRY_STRING = 1, REGISTRY_BINARY = 3, REGISTRY_DWORD = 4,
                    REGISTRY_MULTI_STRING = 7 };

// Access asked of registry_open; a key opened for reading refuses changes with EACCES.
const int REGISTRY_READ = 1, REGISTRY_WRITE = 2;

// The store's folder: $XDG_CONFIG_HOME/quorva, else ~/.config/quorva; empty when neither
// variable gives an absolute path.
std::string registry_base();

// The root key of that name ("HKEY_CURRENT_USER"...), or null.
RegistryKey *registry_root(const char16_t *name);

// Opens the existing key subpath below parent; ENOENT when it does not exist.
int registry_open(const RegistryKey *parent, const char16_t *subpath, int access,
                  RegistryKey **out);
// Opens subpath below parent for writing, creating it and the keys above it as needed.
int registry_create(const RegistryKey *parent, const char16_t *subpath, RegistryKey **out);
void registry_close(RegistryKey *key);

// Reads a value. With a null data answers the size needed in *size; when *size is too small,
// ERANGE with the size needed in *size. Strings come as 16-bit characters ended by a NUL.
int registry_query(const RegistryKey *key, const char16_t *name, int *type, void *data,
                   size_t *size);
// The index-th value of a key in file order: its name, its type and its bytes (as
// registry_query gives them); ENOENT past the last value.
int registry_enum_value(const RegistryKey *key, size_t index, std::u16string *name, int *type,
                        std::string *bytes);
// The name of the index-th subkey of a key, in ascending order of names ignoring case (a-z);
// ENOENT past the last.
int registry_enum_key(const RegistryKey *key, size_t index, std::u16string *name);
// The string value name of the key subpath below parent (the whole of it) into *out: 0, or
// ENOENT when the key or value is missing, EINVAL for a value of another type, ERANGE when it
// has more than max_units characters.
int registry_read_text(const RegistryKey *parent, const char16_t *subpath, const char16_t *name,
                       size_t max_units, std::u16string *out);
// Writes a value; a string's data are 16-bit characters, cut at the first NUL.
int registry_set(const RegistryKey *key, const char16_t *name, int type, const void *data,
                 size_t size);
// Deletes a value; ENOENT when it is not there.
int registry_delete_value(const RegistryKey *key, const char16_t *name);
// Deletes the key subpath below parent with all its values and subkeys; ENOENT when missing.
int registry_delete_key(const RegistryKey *parent, const char16_t *subpath);

// The registry keys of the test partner library: its classes Quorva.TestCalc, Quorva.TestBare
// (no type information) and Quorva.TestPlain (no IDispatch), its control Quorva.TestDial, the class's type
// library and its interfaces, written into the settings store of this process (the one
// XDG_CONFIG_HOME names). Later partners of the same library add their keys here.
#pragma once

// Writes the keys afresh (those there before are deleted first): the ProgID with its CLSID, the
// class key with InprocServer32 = library, ProgID, TypeLib and Version, the type library's key
// with its win64 file = typelib, and the interface keys. Both paths must be absolute. Answers 0,
// or the errno value of the first write that failed.
int comreg_write(const char *library, const char *typelib);

// One string value of a key below HKEY_CLASSES_ROOT (value name empty: the key's default), the
// key made as needed: 0 or the errno value of the write.
int comreg_put(const char16_t *path, const char16_t *value, const char16_t *name = u"");

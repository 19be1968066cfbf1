// Native libraries over the dynamic loader. Ordinals have no meaning to the loader: the
// ordinal-th defined function of the library's dynamic symbol table stands for one, counted
// through the GNU or the System V hash table (whichever the library carries).
#include "host/system/native.h"

#include <dlfcn.h>
#include <elf.h>
#include <fenv.h>
#include <link.h>

#include <cstring>

void *native_open(const char *path, char *text, size_t size) {
    fenv_t env;
    fegetenv(&env);
    void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    fesetenv(&env);
    if (size) text[0] = 0;
    if (!h && size) {
        const char *e = dlerror();
        if (e) {
            strncpy(text, e, size - 1);
            text[size - 1] = 0;
        }
    }
    return h;
}

void *native_symbol(void *handle, const char *name) {
    dlerror();
    return dlsym(handle, name);
}

// Symbols in the dynamic symbol table: nchain of the System V table, or one past the last
// symbol that the GNU table's chains reach.
static size_t native_symbol_count(const ElfW(Word) *sysv, const uint32_t *gnu) {
    if (sysv) return sysv[1];
    if (!gnu) return 0;
    uint32_t nbuckets = gnu[0], symoffset = gnu[1], bloom = gnu[2];
    const uint32_t *buckets = gnu + 4 + bloom * (sizeof(ElfW(Addr)) / 4);
    const uint32_t *chain = buckets + nbuckets;
    uint32_t last = 0;
    for (uint32_t b = 0; b < nbuckets; b++)
        if (buckets[b] > last) last = buckets[b];
    if (last < symoffset) return symoffset;
    while (!(chain[last - symoffset] & 1)) last++;
    return (size_t)last + 1;
}

void *native_ordinal(void *handle, uint32_t ordinal) {
    struct link_map *map = nullptr;
    if (ordinal == 0 || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
    const ElfW(Sym) *symtab = nullptr;
    const char *strtab = nullptr;
    const ElfW(Word) *sysv = nullptr;
    const uint32_t *gnu = nullptr;
    for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; d++) {
        const void *p = reinterpret_cast<const void *>(d->d_un.d_ptr);
        switch (d->d_tag) {
        case DT_SYMTAB: symtab = static_cast<const ElfW(Sym) *>(p); break;
        case DT_STRTAB: strtab = static_cast<const char *>(p); break;
        case DT_HASH: sysv = static_cast<const ElfW(Word) *>(p); break;
        case DT_GNU_HASH: gnu = static_cast<const uint32_t *>(p); break;
        default: break;
        }
    }
    if (!symtab || !strtab) return nullptr;
    size_t n = native_symbol_count(sysv, gnu);
    uint32_t seen = 0;
    for (size_t i = 1; i < n; i++) {
        const ElfW(Sym) &s = symtab[i];
        if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_shndx == SHN_UNDEF) continue;
        if (++seen == ordinal) return native_symbol(handle, strtab + s.st_name);
    }
    return nullptr;
}

void native_close(void *handle) {
    fenv_t env;
    fegetenv(&env);
    dlclose(handle);
    fesetenv(&env);
}

// Opening an editor on a name (see editname.h).
#include "session/editname.h"

#include "core/tokens/scan.h"
#include "editor/open.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"

EditOpenFn jedit_open_name = jedit_open_for_name;

const int EDIT_TYPE_SOURCE_FILE = 8192;

// With use path: the function or operator that ⎕PATH finds for the simple name of n
// characters, its space made current; else null.
static Word *editname_on_path(const char32_t *text, long n) {
    if (n >= 256 || scan_name_length(text, ET_CHAR32, n) != n) return nullptr;
    char16_t name[256];
    for (long i = 0; i < n; i++) {
        if (text[i] > 0xFFFF) return nullptr;
        name[i] = (char16_t)text[i];
    }
    Word space = 0;
    Word *e = path_find_function(name, (size_t)n, &space);
    if (e) ns_set_current(space);
    return e;
}

int edit_name(const char32_t *text, long n, int window, int mode, int type, int use_path, int line) {
    while (n > 0 && text[n - 1] == U' ') n--;
    while (n > 0 && *text == U' ') text++, n--;
    if (n == 0) return 0;
    slot_release(&Rarg());
    if (type == EDIT_TYPE_SOURCE_FILE) {
        Rarg() = ws_word(pk_vector_from_str32n(text, (size_t)n));
        int r = jedit_open_name(0, type, window, line);
        slot_release(&Rarg());
        return r;
    }
    // ⎕SE may be typed in any case.
    char32_t named[512];
    if (n < 512 && n >= 3 && is_quad_se(text, ET_CHAR32) && (n == 3 || text[3] == U'.')) {
        for (long i = 0; i < n; i++) named[i] = text[i];
        named[1] = U'S';
        named[2] = U'E';
        text = named;
    }
    SpaceSave saved;
    ns_save_space(&saved);
    Word *e = sym_resolve_path(text, n, ET_CHAR32, nullptr);
    int existing = e && sym_class(e) != 0;
    if (!existing && use_path && (e = editname_on_path(text, n))) existing = 1;
    if (!existing) {
        LocalRoot name;
        roots_link(&name, ws_word(pk_vector_from_str32n(text, (size_t)n)));
        e = sym_resolve_array(&name.value, nullptr, nullptr, SRA_CREATE);
        roots_unlink(&name);
        slot_release(&name.value);
    }
    int r = 0;
    if (e) {
        ws_add_ref(ws_word(e));
        Rarg() = ws_word(e);
        r = jedit_open_name(existing ? mode : 0, type, window, line);
        slot_release(&Rarg());
    }
    ns_restore_saved(&saved);
    return r;
}

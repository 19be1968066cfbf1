// Names looked up for printing (see printname.h).
#include "editor/printname.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/editstatus.h"
#include "editor/names.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/symtab.h"

const int32_t PRINT_CLASS_NAMESPACE = 45;
const size_t PRINT_DESCRIPTION_MAX = 99;

static PrintNameInfo *print_current;

static char16_t *print_copy(const char16_t *text, size_t n) {
    char16_t *c = static_cast<char16_t *>(malloc((n + 1) * sizeof(char16_t)));
    if (!c) return nullptr;
    if (n) memcpy(c, text, n * sizeof(char16_t));
    c[n] = 0;
    return c;
}

int print_is_code_object(const Word *entry) {
    int c = sym_class(entry);
    return c == 3 || c == 4;
}

// A space: class 45 and "NameSpace"; anything else class 1 and its description.
static void print_describe(Word *entry, PrintNameInfo *info) {
    if (sym_class(entry) == 9) {
        info->gui_class = PRINT_CLASS_NAMESPACE;
        info->kind = print_copy(u"NameSpace", 9);
        return;
    }
    char16_t text[PRINT_DESCRIPTION_MAX + 1] = {};
    sym_describe(entry, text, PRINT_DESCRIPTION_MAX + 1, 0);
    info->gui_class = 1;
    info->kind = print_copy(text, std::char_traits<char16_t>::length(text));
}

PrintNameInfo *print_lookup_name(const char16_t *name, int64_t n) {
    print_release_name();
    PrintNameInfo *info = static_cast<PrintNameInfo *>(calloc(1, sizeof(PrintNameInfo)));
    if (!info) return nullptr;
    info->gui_class = -1;
    info->name = print_copy(name, n > 0 ? (size_t)n : 0);
    print_current = info;
    std::vector<char32_t> text(name, name + (n > 0 ? n : 0));
    if (text.empty() || scan_name_token(text.data(), (Word)text.size()) != (Word)text.size()) return info;
    Word *entry = sym_resolve_path(text.data(), (Word)text.size(), ET_CHAR32, nullptr);
    if (!entry || sym_class(entry) == 0) return info;
    if (!print_is_code_object(entry)) {
        print_describe(entry, info);
        return info;
    }
    // The printer reads the function from an editor opened for it.
    slot_release(&Rarg());
    Rarg() = ws_counted(ws_word(entry));
    int id = jedit_ide_mode ? jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, EOF_QUIET, 0) : 0;
    slot_release(&Rarg());
    info->opened = id != 0;
    info->window = id;
    return info;
}

void print_release_name() {
    PrintNameInfo *info = print_current;
    if (!info) return;
    print_current = nullptr;
    int row = info->opened && jwm_table() ? jwm_row_of_id(info->window) : -1;
    if (row >= 0) {
        // The name lets go of the editor first: its id goes back to the free ids.
        jwm_with_ref(row, [](EditWindowRef *r) {
            jedit_release_name(r);
            return 0;
        });
        jwm_close_by_id(info->window, 1);
    }
    free(info->name);
    free(info->kind);
    free(info);
}

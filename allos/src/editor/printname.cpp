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
#include "names/ns.h"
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

// Closes the editor of id opened for printing; the name lets go of the editor first, so that its
// id goes back to the free ids.
static void print_close_editor(int id) {
    int row = jwm_table() ? jwm_row_of_id(id) : -1;
    if (row < 0) return;
    jwm_with_ref(row, [](EditWindowRef *r) {
        jedit_release_name(r);
        return 0;
    });
    jwm_close_by_id(id, 1);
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
    if (info->opened) print_close_editor(info->window);
    free(info->name);
    free(info->kind);
    free(info);
}

// ---- Objects printed by name ----

PrintObject *jwm_print_open(const char16_t *name, int64_t n) {
    std::vector<char32_t> text(name, name + (n > 0 ? n : 0));
    if (text.empty() || scan_name_token(text.data(), (Word)text.size()) != (Word)text.size()) return nullptr;
    PrintObject *object = static_cast<PrintObject *>(calloc(1, sizeof(PrintObject)));
    if (!object) return nullptr;
    object->kind_code = -1;
    object->name = print_copy(name, (size_t)n);
    if (!object->name) {
        free(object);
        return nullptr;
    }
    Word space = 0;
    Word *entry = sym_resolve_path(text.data(), (Word)text.size(), ET_CHAR32, &space);
    if (!entry || sym_class(entry) == 0) return object;
    int cls = sym_class(entry);
    object->kind_code = cls;
    if (cls != NC_VARIABLE && !print_is_code_object(entry)) {
        char16_t kind[PRINT_DESCRIPTION_MAX + 1] = {};
        if (cls == NC_NAMESPACE) std::char_traits<char16_t>::copy(kind, u"Namespace", 9);
        else sym_describe(entry, kind, PRINT_DESCRIPTION_MAX + 1, 0);
        object->kind_text = print_copy(kind, std::char_traits<char16_t>::length(kind));
        return object;
    }
    // The editor opens the object in the space that holds it; the current space comes back.
    object->window_requested = 1;
    ns_push_frame();
    if (space) ns_set_current(space);
    slot_release(&Rarg());
    Rarg() = ws_counted(ws_word(entry));
    int id = jedit_ide_mode ? jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, EOF_QUIET, 0) : 0;
    slot_release(&Rarg());
    ns_pop_frame();
    object->window_id = id;
    return object;
}

void jwm_print_close(PrintObject *object) {
    if (!object) return;
    if (object->window_id) print_close_editor(object->window_id);
    free(object->name);
    free(object->ns_part);
    free(object->kind_text);
    free(object);
}

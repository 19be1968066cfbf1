// The list properties answered from the vocabulary that no object's own lists cover: the
// PropList names of a class, ChildList, ⎕WG of a space that is no GUI object, and APLVersion
// (see vocab.h). PropList, EventList and MethodList of an object are glue.cpp's.
//
// Routines: gui_prop_list_fill (the PropList names of a class), gui_names_vector (name vectors
// counted then filled), gui_child_list, gui_ws_get_namespace (⎕WG of a space that is no GUI
// object), gui_aplversion.
#include <cstring>

#include "app.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/wfmt.h"
#include "names/dot.h"
#include "names/external/features.h"
#include "names/ns.h"
#include "names/symtab.h"

static const char PROPLISTS_SOURCE[] = "proplists";
enum ProplistsLine { PLL_SPACE = 1, PLL_NAMES_RANK = 2, PLL_NAME = 3, PLL_NAME_RANK = 4, PLL_UNKNOWN = 5 };

size_t gui_prop_list_fill(int cls, int first, void (*fn)(const char16_t *name, void *arg), void *arg) {
    size_t n = 0;
    for (int p = first < 0 ? 0 : first; p < GUI_PROPERTIES; p++) {
        uint8_t flags = gui_prop_flags(p, cls);
        if (!flags || (flags & GPF_HIDDEN)) continue;
        if (fn) fn(GuiPropertyNameTable[p], arg);
        n++;
    }
    return n;
}

void gui_names_vector(GuiNameWalk walk, const void *source) {
    size_t n = walk(source, nullptr, nullptr);
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)n)));
    Word *d = ws_array_data(ws_ptr(out.value));
    memset(d, 0, (n ? n : 1) * sizeof(Word));
    if (n == 0) d[0] = ws_word(pk_vector_from_wstr(u""));  // the prototype ''
    struct Fill {
        LocalRoot *out;
        Word k;
    } fill{&out, 0};
    walk(source, [](const char16_t *name, void *a) {
        Fill *f = static_cast<Fill *>(a);
        Word v = ws_word(pk_vector_from_wstr(name));  // may move the vector: find it again
        ws_array_data(ws_ptr(f->out->value))[f->k++] = v;
    }, &fill);
    roots_unlink(&out);
    pi_reg_set(REG_RSLT, out.value);
}

// ---- ChildList ----

// The ownership row of an object: its class and kind; a plain space (0) owns as a NameSpace.
struct ChildListSource {
    int cls, kind;
};

static size_t proplists_child_walk(const void *source, void (*fn)(const char16_t *, void *), void *arg) {
    const ChildListSource *s = static_cast<const ChildListSource *>(source);
    size_t n = 0;
    for (int c = 0; c < GUI_CLASSES; c++) {
        if (c == GC_NAMESPACE || !gui_may_own(s->cls, s->kind, c, c)) continue;
        if (fn) fn(GuiClassNameTable[c], arg);
        n++;
    }
    return n;
}

static ChildListSource proplists_child_source(Word index) {
    uint8_t *r = index ? gui_object_find_checked(index) : nullptr;
    return {r ? r[GREC_CLASS] : (int)GC_NAMESPACE, r ? r[GREC_KIND] : (int)GC_NAMESPACE};
}

size_t gui_child_list(Word index) {
    ChildListSource s = proplists_child_source(index);
    gui_names_vector(proplists_child_walk, &s);
    return ws_array_count(ws_ptr(Rslt()));
}

size_t gui_child_class_names(Word index, void (*fn)(const char16_t *name, void *arg), void *arg) {
    ChildListSource s = proplists_child_source(index);
    return proplists_child_walk(&s, fn, arg);
}

static size_t proplists_prop_walk(const void *source, void (*fn)(const char16_t *, void *), void *arg) {
    return gui_prop_list_fill(*static_cast<const int *>(source), 0, fn, arg);
}

static size_t proplists_no_walk(const void *, void (*)(const char16_t *, void *), void *) { return 0; }

// ---- ⎕WG of a plain space ----

// The value of one property of a plain space (the name value in slot), left in the result
// register.
static void proplists_space_value(Word *space, Word name) {
    if (!ws_is_block(name)) err_raise(EN_DOMAIN, 0, 0, PROPLISTS_SOURCE, PLL_NAME);
    Word *a = ws_ptr(name);
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a)))
        err_raise(EN_DOMAIN, 0, 0, PROPLISTS_SOURCE, PLL_NAME);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, PROPLISTS_SOURCE, PLL_NAME_RANK);
    int p = gui_prop_lookup(0, name, GC_NAMESPACE, GC_NAMESPACE, GPF_READ, true);
    if (p < 0) {  // a property name a NameSpace lacks
        char32_t text[GUI_NAME_MAX + 1];
        char16_t shown[GUI_NAME_MAX + 1];
        int64_t n = pk_chars_to_str32(a, text, GUI_NAME_MAX);
        for (int64_t i = 0; i <= n; i++) shown[i] = text[i] > 0xFFFF ? u'\xFFFD' : (char16_t)text[i];
        err_raise(EN_DOMAIN, 86, 0, PROPLISTS_SOURCE, PLL_UNKNOWN, shown);
    }
    int cls = GC_NAMESPACE;
    switch (p) {
    case GPN_CHILDLIST: gui_child_list(0); return;
    case GPN_EVENTLIST: gui_names_vector(proplists_no_walk, nullptr); return;
    case GPN_PROPLIST: gui_names_vector(proplists_prop_walk, &cls); return;
    default: break;
    }
    Word flags = space[NS_FLAGS];
    const char16_t *kind = flags & NSF_INSTANCE ? u"Instance"
                           : flags & NSF_CLASS   ? u"Class"
                           : flags & NSF_INTERFACE ? u"Interface"
                                                   : u"Namespace";
    pi_reg_set(REG_RSLT, ws_word(pk_vector_from_wstr(kind)));
}

// The space a left argument stands for: a reference, or the name of one.
static Word *proplists_space(Word value) {
    Word *space = ns_space_of(value);
    if (!space && ws_is_block(value)) {
        Word *a = ws_ptr(value);
        if (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)) && ws_rank(a) <= 1) {
            Word *e = sym_resolve_path(ws_array_data(a), ws_array_count(a), ws_elem_type(a), nullptr);
            space = e ? ns_space_of(e[SYM_VALUE]) : nullptr;
        }
    }
    if (!space) err_raise(EN_DOMAIN, 0, 0, PROPLISTS_SOURCE, PLL_SPACE);
    return space;
}

void gui_ws_get_namespace(Word space_value, Word names) {
    LocalRoot space, list;
    roots_link(&space, ws_counted(ws_word(proplists_space(space_value))));
    roots_link(&list, ws_counted(names));
    Word *a = ws_is_block(names) ? ws_ptr(names) : nullptr;
    if (a && ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, PROPLISTS_SOURCE, PLL_NAMES_RANK);
    if (!a || ws_kind(a) != BK_NESTED) {  // one name: its value
        proplists_space_value(ws_ptr(space.value), names);
    } else {
        Word n = ws_array_count(a);
        LocalRoot out;
        roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
        memset(ws_array_data(ws_ptr(out.value)), 0, (n ? n : 1) * sizeof(Word));
        for (Word i = 0; i < n; i++) {
            proplists_space_value(ws_ptr(space.value), ws_array_data(ws_ptr(list.value))[i]);
            ws_array_data(ws_ptr(out.value))[i] = Rslt();
            Rslt() = 0;
        }
        roots_unlink(&out);
        pi_reg_set(REG_RSLT, out.value);
    }
    roots_unlink(&list);
    roots_unlink(&space);
    slot_release(&list.value);
    slot_release(&space.value);
}

// ---- APLVersion ----

void gui_aplversion() {
    char16_t version[64];
    wfmt_snprintf(version, 64, u"%i.%i.%i.%i", FEATURE_MAJOR, FEATURE_MINOR, FEATURE_REVISION, 0);
    const char16_t *edition = !app_embedded ? u"Runtime"
                              : (app_bound_flags & BF_QUIET) || app_runtime ? u"DLLRT"
                                                                             : u"DLL";
    const char16_t *const items[4] = {u"Linux-64", version, u"W", edition};
    pi_reg_set(REG_RSLT, ws_word(gui_strings_vector(items, 4)));
}

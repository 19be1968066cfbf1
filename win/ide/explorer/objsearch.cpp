// The Find Objects engine (see objsearch.h).
#include "ide/explorer/objsearch.h"

#include <ctime>

#include "core/parseint.h"
#include "editor/editstatus.h"
#include "gui/guiobj.h"
#include "ide/explorer/explguard.h"
#include "memory/pockutil.h"
#include "memory/textsearch.h"
#include "memory/walks/valsize.h"
#include "names/dot.h"
#include "names/functions/fnrepr.h"
#include "names/functions/quadat.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "oo/script.h"
#include "session/pump.h"
#include "sysfns/errtext.h"

static const size_t OBJSEARCH_PATTERN_BYTES = 1 << 16;
static const int OBJSEARCH_TEXT_MAX = 256;

// ---- Patterns ----

static int compile(ObjSearchCompiled *c, const std::u32string &pattern, int caseless, int regex, int whole) {
    c->empty = pattern.empty();
    c->buffer.clear();
    if (c->empty) return 0;
    c->buffer.assign(OBJSEARCH_PATTERN_BYTES, 0);
    return search_compile(pattern.data(), pattern.size(), c->buffer.data(), c->buffer.data() + c->buffer.size(),
                          caseless, regex, whole);
}

static bool matches(const ObjSearchCompiled *c, const char32_t *text, size_t n) {
    size_t length = 0;
    return search_text_utf32(reinterpret_cast<const SearchPattern *>(c->buffer.data()), text, n, &length, 1,
                             nullptr, 0) != nullptr;
}

static bool matches16(const ObjSearchCompiled *c, const std::u16string &s) {
    std::u32string t(s.begin(), s.end());
    return matches(c, t.data(), t.size());
}

// ---- Tests of one symbol ----

static bool is_function(Word *symbol) {
    int cls = sym_class(symbol);
    return cls == NC_FUNCTION || cls == NC_OPERATOR;
}

bool objsearch_match_date(Word *symbol, const ObjSearchRequest *r) {
    Word *time_slot = nullptr, *author_slot = nullptr;
    if (!is_function(symbol) || !fn_stamp_slots(symbol[SYM_VALUE], &time_slot, &author_slot)) return false;
    int64_t t = (int64_t)*time_slot;
    return r->date_from <= t && t <= r->date_to;
}

bool objsearch_match_user(Word *symbol, const ObjSearchRequest *r) {
    Word *time_slot = nullptr, *author_slot = nullptr;
    if (!is_function(symbol) || !fn_stamp_slots(symbol[SYM_VALUE], &time_slot, &author_slot)) return false;
    char16_t user[OBJSEARCH_TEXT_MAX] = {};
    saved_by_text(symbol[SYM_VALUE], user, OBJSEARCH_TEXT_MAX, 0);
    std::u16string who = user;
    size_t colon = who.find(u": ");  // the user, without the date saved_by_text adds
    if (colon != std::u16string::npos) who.resize(colon);
    return matches16(&r->user_name, who);
}

// The characters of a simple character array, searched whole or row by row.
static bool match_char_array(const ObjSearchCompiled *pattern, Word *a) {
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) return false;
    Word count = ws_array_count(a);
    std::u32string text((size_t)count, U' ');
    if (count) pk_chars_to_str32(a, text.data(), count);
    int rank = ws_rank(a);
    if (rank <= 1) return matches(pattern, text.data(), text.size());
    Word row = a[3 + rank - 1];
    if (row <= 0) return false;
    for (Word at = 0; at + row <= count; at += row)
        if (matches(pattern, text.data() + at, (size_t)row)) return true;
    return false;
}

bool objsearch_match_value(const ObjSearchCompiled *pattern, Word value) {
    if (!ws_is_block(value)) return false;
    Word *a = ws_ptr(value);
    if (ws_kind(a) == BK_NESTED) {
        Word n = ws_array_count(a);
        for (Word i = 0; i < n; i++)
            if (objsearch_match_value(pattern, ws_array_data(a)[i])) return true;
        return false;
    }
    return match_char_array(pattern, a);
}

bool objsearch_match_chars(const ObjSearchCompiled *pattern) {
    return ws_is_block(Larg()) && match_char_array(pattern, ws_ptr(Larg()));
}

bool objsearch_match_source(const ObjSearchCompiled *pattern, Word *symbol, int lines) {
    // The stored lines and the listing hold the same text, one line a row: both are searched a
    // row at a time, so lines and the matrix of the source answer alike.
    (void)lines;
    Word v = symbol[SYM_VALUE];
    int kind = pi_kind(v);
    if (!is_function(symbol) || (kind != BK_FNBODY && kind != BK_RECORD)) return false;
    ws_add_ref(v);
    pi_reg_set(REG_RARG, v);
    repr_fns_matrix();
    pi_reg_set(REG_LARG, reg_take(REG_RSLT));
    slot_release(&Rarg());
    bool found = objsearch_match_chars(pattern);
    slot_release(&Larg());
    return found;
}

// The GUI object of a namespace symbol's space (1, the Root, when it is none).
static Word space_gui_object(Word *space) {
    Word index = space ? gui_space_object(space) : 0;
    return index ? index : 1;
}

static bool symbol_matches(ObjSearchRequest *r, Word *s, Word *space) {
    int cls = sym_class(s);
    if (!(r->class_mask & (1u << cls))) return false;
    if (r->date_from >= 0 && r->date_to >= 0 && !objsearch_match_date(s, r)) return false;
    if (!r->user_name.empty && !objsearch_match_user(s, r)) return false;
    if (r->size_max >= 1) {
        Word bytes = s[SYM_VALUE] ? ws_value_bytes(s[SYM_VALUE]) : 0;
        if (bytes < r->size_min || bytes > r->size_max) return false;
    }
    if (!matches16(&r->name, sym_name_u16(s))) return false;
    if (!r->text.empty) {
        bool hit = false;
        if (cls == NC_VARIABLE) hit = !(r->options & OBJSEARCH_SOURCE_LINES) && objsearch_match_value(&r->text, s[SYM_VALUE]);
        else if (is_function(s)) hit = objsearch_match_source(&r->text, s, r->options & OBJSEARCH_SOURCE_LINES);
        if (!hit) return false;
    }
    if ((r->options & OBJSEARCH_GUI_FILTER) && cls == NC_NAMESPACE) {
        Word index = space_gui_object(space);
        uint8_t *rec = gui_object_find_checked(index);
        int gcls = rec ? rec[GREC_CLASS] : -1;
        bool wanted = gcls >= 0 && (size_t)gcls < r->gui_classes.size() && r->gui_classes[(size_t)gcls];
        if (!wanted && !r->cls.empty) {
            char16_t name[OBJSEARCH_TEXT_MAX] = {};
            gui_class_name_of(gui_object_block(index), name, OBJSEARCH_TEXT_MAX);
            wanted = matches16(&r->cls, name);
        }
        if (!wanted) return false;
    }
    return true;
}

// The space a considered symbol names (⎕SE's for its system name), or null.
static Word *symbol_space(Word *s) {
    if (sym_class(s) == NC_SYSTEM) return ns_session_space();
    return sym_class(s) == NC_NAMESPACE ? ns_space_of(s[SYM_VALUE]) : nullptr;
}

static bool considered(Word *s) {
    int cls = sym_class(s);
    if (cls == NC_VARIABLE || cls == NC_FUNCTION || cls == NC_OPERATOR || cls == NC_NAMESPACE) return true;
    if (cls != NC_SYSTEM) return false;
    std::u16string name = sym_name_u16(s);
    return name.size() == 3 && is_quad_se(name.data(), ET_CHAR16);
}

// Enters the space (a frame pushed and popped around it) when the enter callback agrees; the
// location names it by the way the walk took (name the symbol that leads there).
static void walk_into(ObjSearchRequest *r, Word *space, const std::u16string &name) {
    std::u16string saved = r->location;
    r->location = saved.empty() || name[0] == u'\u2395' ? name : saved + u"." + name;
    ns_push_frame();
    ns_set_current(ws_word(space));
    if (!r->enter || r->enter(1, r->user)) objsearch_walk_all(r);
    ns_pop_frame();
    r->location = saved;
    if (r->enter) r->enter(0, r->user);
}

void objsearch_walk_space(ObjSearchRequest *r, Word *root) {
    if (!root) root = ws_ptr(root_slot(RT_SYMTAB));
    if (!root) return;
    LocalRoot held_root;
    ws_add_ref(ws_word(root));
    roots_link(&held_root, ws_word(root));
    for (Word *s = symtab_next(root, nullptr); s; s = symtab_next(ws_ptr(held_root.value), s)) {
        if (!considered(s)) continue;
        if (r->cancel) break;
        msg_pump_pending(1);
        if (r->cancel) break;
        LocalRoot held;
        ws_add_ref(ws_word(s));
        roots_link(&held, ws_word(s));
        bool matched = false;
        int en = explorer_trap_run([&] { matched = symbol_matches(r, ws_ptr(held.value), symbol_space(ws_ptr(held.value))); });
        s = ws_ptr(held.value);
        if (en && r->found) r->found(s, r->user, error_message_text((uint32_t)en));
        else if (matched && r->found) r->found(s, r->user, nullptr);
        if (Word *space = symbol_space(s)) walk_into(r, space, sym_name_u16(s));
        s = ws_ptr(held.value);
        // The entry stays in its table while held: the next one is found from it.
        slot_release(&held.value);
        roots_unlink(&held);
    }
    slot_release(&held_root.value);
    roots_unlink(&held_root);
}

void objsearch_walk_all(ObjSearchRequest *r) {
    Word *space = ns_current();
    if (!space || (space[NS_FLAGS] & OBJSEARCH_VISITED)) return;
    space[NS_FLAGS] |= OBJSEARCH_VISITED;
    if (!r->text.empty) {
        Word *lines = oo_script_source(ws_word(space), true);
        if (lines && objsearch_match_value(&r->text, ws_word(lines))) {
            Word *own = ns_naming_symbol(ws_word(space));
            if (own && r->found) r->found(own, r->user, nullptr);
        }
    }
    objsearch_walk_space(r, nullptr);
    // A class or an instance: the tables of its further class levels.
    space = ns_current();
    if (!space || !(space[NS_FLAGS] & (NSF_CLASS | NSF_INSTANCE))) return;
    LocalRoot level;
    roots_link(&level, oo_info_item(ws_word(space), CI_LEVELS));
    if (ws_is_block(level.value)) ws_add_ref(level.value);
    else level.value = 0;
    while (ws_is_block(level.value)) {
        Word table = ws_ptr(level.value)[CL_TABLE];
        if (ws_is_block(table) && table != root_slot(RT_SYMTAB)) objsearch_walk_space(r, ws_ptr(table));
        Word next = ws_ptr(level.value)[CL_NEXT];
        if (ws_is_block(next)) ws_add_ref(next);
        else next = 0;
        slot_release(&level.value);
        level.value = next;
    }
    roots_unlink(&level);
}

// The start space's full name when that name leads back to it, else the Look-in text itself.
static std::u16string start_location(Word *space, const std::u32string &text) {
    size_t n = ns_name_length(ws_word(space));
    std::u16string full(n, u' ');
    if (n) ns_name_write(ws_word(space), full.data() + n);
    Word *s = n ? sym_resolve_path(full.data(), (Word)n, ET_CHAR16, nullptr) : nullptr;
    if (s && symbol_space(s) == space) return full;
    std::u16string given;
    for (char32_t c : text) given += (char16_t)c;
    if (given[0] == u'#' || given[0] == u'\u2395') return given;
    // A name relative to the current space: from that space's full name.
    Word current = ws_word(ns_current());
    size_t k = current ? ns_name_length(current) : 0;
    std::u16string here(k, u' ');
    if (k) ns_name_write(current, here.data() + k);
    return (k ? here : u"#") + u"." + given;
}

int objsearch_run(ObjSearchRequest *r) {
    if (r->size_max < r->size_min) std::swap(r->size_min, r->size_max);
    int caseless = r->options & OBJSEARCH_IGNORE_CASE ? 1 : 0;
    int st = r->name_pattern.empty() ? compile(&r->name, U".*", caseless, 1, 0) : compile(&r->name, r->name_pattern, caseless, 1, 1);
    if (!st) st = compile(&r->text, r->text_pattern, caseless, r->options & OBJSEARCH_REGEX ? 1 : 0, r->options & OBJSEARCH_WHOLE ? 1 : 0);
    if (!st) st = compile(&r->user_name, r->user_pattern, 1, 1, 1);
    if (!st) st = compile(&r->cls, r->class_pattern, 1, 1, 1);
    if (st) return st;
    ns_push_frame();
    bool root = r->start.empty() || r->start == U"#";
    Word *space = nullptr;
    if (!root) {
        Word *s = sym_resolve_path(r->start.data(), (Word)r->start.size(), ET_CHAR32, nullptr);
        space = s ? symbol_space(s) : nullptr;
        if (!space) {
            ns_pop_frame();
            return OBJSEARCH_NO_SPACE;
        }
    } else if (r->options & OBJSEARCH_SESSION_FIRST) {
        if (Word *se = ns_session_space()) walk_into(r, se, u"\u2395SE");
    }
    r->location = space ? start_location(space, r->start) : u"#";
    if (!space) space = ws_ptr(root_slot(RT_ROOT_SPACE));
    ns_set_current(ws_word(space));
    if (!r->enter || r->enter(1, r->user)) objsearch_walk_all(r);
    ns_pop_frame();
    return 0;
}

// One walk over the heap: every namespace record loses the mark, however the search reached it
// (through a Look-in below the root, a class's further levels, or a second name).
void objsearch_clear_marks() {
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p))
        if (p[0] < 0 && (p[2] & 0xFFFF) == NS_RECORD_TYPE) p[NS_FLAGS] &= ~OBJSEARCH_VISITED;
}

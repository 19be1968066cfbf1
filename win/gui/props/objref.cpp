// Object-valued properties and object names (see objref.h).
#include "gui/props/objref.h"

#include <string>

#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "oo/classes.h"
#include "syserr.h"
#include "sysfns/errtext.h"

static const char *const OBJREF_SOURCE = "pock_opt";
const int OBJREF_DISPLAY_NAME_ERROR = 700;  // a value that has no display name

bool gui_is_object_ref(Word value) {
    return ws_is_block(value) && (ws_ptr(value)[2] & 0xFFFF) == GUI_OBJECT_REF_TYPE;
}

static bool objref_name_char(char32_t c, bool first) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_' || c == U'∆' || c == U'⍙' ||
        (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7))
        return true;
    return !first && c >= U'0' && c <= U'9';
}

bool gui_name_text_valid(const char32_t *s, size_t n) {
    if (!n) return false;
    size_t i = 0;
    while (i < n) {
        size_t start = i;
        if (s[i] == U'#') {
            i++;
            if (i < n && s[i] == U'#') i++;
        } else {
            if (s[i] == U'⎕') i++;
            if (i >= n || !objref_name_char(s[i], true)) return false;
            while (i < n && objref_name_char(s[i], false)) i++;
        }
        if (i == start) return false;
        if (i < n && s[i++] != U'.') return false;
        if (i == n && s[n - 1] == U'.') return false;
    }
    return true;
}

static bool objref_chars(Word value, std::u32string *out) {
    if (!ws_is_block(value)) return false;
    Word *a = ws_ptr(value);
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) return false;
    out->assign(ws_array_count(a), U'\0');
    out->resize((size_t)pk_chars_to_str32(a, out->data(), (int64_t)out->size()));
    return true;
}

bool gui_name_is_valid(Word value) {
    std::u32string s;
    if (!objref_chars(value, &s)) return false;
    return (s.size() == 1 && s[0] == U'#') || gui_name_text_valid(s.data(), s.size());
}

void gui_name_make_absolute(Word *slot) {
    std::u32string s;
    if (!objref_chars(*slot, &s)) return;
    if (s.size() >= 2 && s[0] == U'#' && s[1] == U'.') return;
    if (s.size() >= 3 && s[0] == U'⎕' && (s[1] == U'S' || s[1] == U's') && (s[2] == U'E' || s[2] == U'e')) return;
    Word *cur = ns_current();
    size_t m = cur ? ns_name_length(ws_word(cur)) : 0;
    std::u32string full;
    if (m) {
        std::u16string buf(m, u'\0');
        ns_name_write(ws_word(cur), buf.data() + m);
        full.assign(buf.begin(), buf.end());
    } else {
        full = U"#";
    }
    full.push_back(U'.');
    full += s;
    Word name = ws_word(pk_vector_from_str32n(full.data(), full.size()));
    slot_release(slot);
    *slot = name;
}

// A new GuiObjectRef holding value (its count taken over) and index.
static Word objref_new(Word *value, Word index) {
    LocalRoot hold;
    roots_link(&hold, *value);
    *value = 0;
    Word *r = gui_block_new(GOR_WORDS, GUI_OBJECT_REF_TYPE, 1);
    r[GOR_VALUE] = hold.value;
    r[GOR_INDEX] = index;
    roots_unlink(&hold);
    return ws_word(r);
}

int gui_object_ref_set(Word owner, Word *slot, int lenient) {
    Word value = *slot;
    if (Word *space = ns_space_of(value)) {
        Word index = gui_index_of_ref(value);
        Word *b = gui_object_block(owner);
        Word *own = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
        if (own && ns_is_within(ws_word(space), ws_word(own)) && value != space[NS_OWN_REF]) {
            // Inside the owner: the space's own reference, not the one given.
            Word ref = ws_counted(space[NS_OWN_REF]);
            slot_release(slot);
            *slot = ref;
        }
        *slot = objref_new(slot, index);
        return 1;
    }
    if (!ws_is_block(value) || ws_kind(ws_ptr(value)) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, OBJREF_SOURCE, 0);
    Word *a = ws_ptr(value);
    if (!ws_is_char_type(ws_elem_type(a)) && ws_array_count(a) != 0) {
        if (lenient) return 1;
        err_raise(EN_DOMAIN, 0, 0, OBJREF_SOURCE, 0);
    }
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, OBJREF_SOURCE, 0);
    if (ws_array_count(a) == 0) {
        slot_release(slot);
        return 0;
    }
    if (!gui_name_is_valid(value)) err_raise(EN_DOMAIN, 0, 0, OBJREF_SOURCE, 0);
    Word index = gui_index_of_value(value);
    std::u32string text;
    objref_chars(value, &text);
    if (text != U"#") {
        gui_name_make_absolute(slot);
        ns_path_normalise(slot);
    }
    *slot = objref_new(slot, index);
    return 1;
}

int gui_object_ref_set_in_space(int lenient, Word owner, Word *slot) {
    ns_push_frame();
    gui_enter_object_space(owner);
    int r = 0;
    uint32_t en = err_guarded([&] { r = gui_object_ref_set(owner, slot, lenient); });
    ns_pop_frame();
    if (en) {
        err_raise_again(en);
    }
    return r;
}

Word gui_object_ref_get(Word ref) {
    if (!gui_is_object_ref(ref)) return ws_word(pk_vector_from_wstr(u""));
    Word value = ws_counted(ws_ptr(ref)[GOR_VALUE]);
    if (!value) return ws_word(pk_vector_from_wstr(u""));
    if (ns_space_of(value)) return value;
    LocalRoot hold;
    roots_link(&hold, value);
    ns_strip_current_prefix(&hold.value);
    roots_unlink(&hold);
    return hold.value;
}

Word gui_object_ref_resolve(Word ref) {
    if (!gui_is_object_ref(ref)) return 0;
    Word *r = ws_ptr(ref);
    Word index = r[GOR_INDEX];
    if (index && index <= gui_object_vector_length() && gui_object_block(index)) return index;
    LocalRoot hold;
    roots_link(&hold, ref);
    index = gui_index_of_value(r[GOR_VALUE]);
    ws_ptr(hold.value)[GOR_INDEX] = index;
    roots_unlink(&hold);
    return index;
}

// ---- Names ----

static std::u16string objref_space_name(Word *space) {
    size_t m = ns_name_length(ws_word(space));
    std::u16string buf(m, u'\0');
    ns_name_write(ws_word(space), buf.data() + m);
    return buf;
}

Word gui_object_space_name(Word index) {
    Word *b = gui_object_block(index);
    Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
    return ws_word(pk_vector_from_wstr(space ? objref_space_name(space).c_str() : u""));
}

char16_t *gui_object_space_name_wide(Word index) {
    Word *b = gui_object_block(index);
    Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
    std::u16string name = space ? objref_space_name(space) : u"";
    char16_t *out = new char16_t[name.size() + 1];
    name.copy(out, name.size());
    out[name.size()] = 0;
    return out;
}

Word gui_space_name_value(Word space, int relative, char16_t replacement) {
    Word *s = ns_space_of(space);
    std::u16string name = s ? objref_space_name(s) : u"";
    if (name == u"#" && replacement != u'#') name.assign(1, replacement);
    LocalRoot hold;
    roots_link(&hold, ws_word(pk_vector_from_wstr(name.c_str())));
    if (relative) ns_strip_current_prefix(&hold.value);
    roots_unlink(&hold);
    return hold.value;
}

// ---- Display names of values ----

// The GUI object of a space value (an NsRef, a space or a level object), or 0.
static Word objref_value_object(Word value) {
    Word *space = value ? ns_space_of(value) : nullptr;
    return space ? gui_space_object(space) : 0;
}

Word gui_value_display_name(Word value, Word *index, int *flag) {
    *flag = 0;
    Word *p = ws_is_block(value) ? ws_ptr(value) : nullptr;
    int kind = p ? (int)ws_kind(p) : -1;
    std::u16string name;
    if (kind == BK_FNNODE || kind == BK_FNBODY || kind == BK_RECORD) {
        Word space = 0, level = 0;
        Word fn = oo_unwrap_member_call(value, &space, &level);
        if (Word found = objref_value_object(level)) {
            *index = found;
            *flag = 1;
        } else if (Word owner = objref_value_object(space)) {
            *index = owner;
        }
        Word *entry = ws_is_block(fn) && !pi_is_node(fn) ? fn_name_entry(fn) : nullptr;
        if (!entry) sys_error(OBJREF_DISPLAY_NAME_ERROR);
        name.resize(sym_full_name(entry, nullptr, 0));
        sym_full_name(entry, name.data(), name.size());
    } else if (kind == BK_SYMBOL) {
        name.resize(sym_full_name(p, nullptr, 0));
        sym_full_name(p, name.data(), name.size());
    } else if (kind == BK_SIMPLE && ws_is_char_type(ws_elem_type(p))) {
        name = objref_space_name(ns_current());
        std::u32string chars;
        objref_chars(value, &chars);
        name += u'.';
        for (char32_t c : chars) name += (char16_t)c;
    } else {
        sys_error(OBJREF_DISPLAY_NAME_ERROR);
    }
    LocalRoot hold;
    roots_link(&hold, ws_word(pk_vector_from_wstr(name.c_str())));
    if (*index) {
        gui_enter_object_space(*index);
        ns_strip_current_prefix(&hold.value);
    }
    // The callers take the text as a NUL-terminated string: the last character is a zero.
    std::u32string shown;
    objref_chars(hold.value, &shown);
    slot_release(&hold.value);
    roots_unlink(&hold);
    Word *out = ws_alloc_array(ET_CHAR16, 1, (Word)shown.size() + 1);
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(out));
    for (size_t i = 0; i < shown.size(); i++) d[i] = (char16_t)shown[i];
    d[shown.size()] = 0;
    return ws_word(out);
}

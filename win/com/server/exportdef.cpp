// Export definitions of members (see exportdef.h): the records (export_def_new, help_ref_new,
// export_list_compile), lookups (export_list_get, export_find, export_find_exported,
// export_find_accessor, export_resolve_call, export_param_type, signature_optional_count),
// storage (export_define, export_delete, export_read, export_write with export_validate and
// export_warning), the list values (export_list_value, export_list_property_value,
// export_list_store, export_list_apply, export_list_kind_of, export_for_each,
// export_names_to_combo, export_candidates_to_combo), the signatures (signature_store,
// signature_to_matrix, signature_default, signature_for_editing, export_fn_flags), the events of
// hosted controls (member_call_of_event, signature_from_member_call,
// export_define_from_member_call, member_syntax) and olesrv_check_export_list.
//
// Every block pointer kept across an allocation sits in a root: compaction may move blocks at
// any allocation, so records are re-read through their roots after each one.
#include "com/server/exportdef.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "com/vtnames.h"
#include "core/defn.h"
#include "dotnet/bridge.h"
#include "dotnet/netexport.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/objref.h"
#include "gui/props/parsers.h"
#include "gui/windows/popups.h"
#include "host/com/oleaut.h"
#include "host/window/classes.h"
#include "host/window/dialogs.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "names/symtab.h"

static const char EXPORT_SOURCE[] = "oleserver";
enum ExportLine {
    EXL_LIST_CHARS = 1, EXL_LIST_RANK = 2, EXL_LIST_ITEM = 3, EXL_LIST_NUMBERS = 4, EXL_LIST_LENGTH = 5,
    EXL_LIST_VALUE = 6, EXL_MATRIX = 7, EXL_CALL_MEMORY = 8,
};
const uint32_t EXPORT_LCID_DEFAULT = 2048;  // the system default locale

// ---- Texts ----

static bool ed_is_chars(Word v) {
    return ws_is_block(v) && !ns_space_of(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(v)));
}
std::u16string export_text(Word v) {
    std::u16string s;
    if (!ed_is_chars(v)) return s;
    Word *a = ws_ptr(v);
    for (Word i = 0, n = ws_array_count(a); i < n; i++) {
        uint32_t c = char_at(a, i);
        if (c > 0xFFFF) {
            c -= 0x10000;
            s.push_back((char16_t)(0xD800 + (c >> 10)));
            s.push_back((char16_t)(0xDC00 + (c & 0x3FF)));
        } else {
            s.push_back((char16_t)c);
        }
    }
    return s;
}
static bool ed_text_is(Word v, const char16_t *name, size_t length) {
    return ws_is_block(v) && export_text(v) == std::u16string(name, length);
}
// A new character vector of the text (the empty one for none).
static Word ed_vector(const std::u16string &s) {
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)s.size());
    if (!s.empty()) memcpy(ws_array_data(v), s.data(), s.size() * sizeof(char16_t));
    return ws_word(v);
}
static void ed_copy(char16_t *out, const std::u16string &s) {
    size_t n = s.size() < 255 ? s.size() : 255;
    memcpy(out, s.data(), n * sizeof(char16_t));
    out[n] = 0;
}
static size_t ed_len(const char16_t *s) {
    size_t n = 0;
    while (s && s[n]) n++;
    return n;
}
static Word ed_empty_numbers() { return ws_counted(reg_ctx.shared_scalars[2]); }

// A slot of a record replaced by a counted value (the old one released).
static void ed_set(Word *record, int word, Word value) {
    Word old = record[word];
    record[word] = value;
    slot_release(&old);
}

// A nested vector of n items, all empty codes until filled.
static Word *ed_nested(Word n) {
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    memset(ws_array_data(v), 0, (size_t)n * sizeof(Word));
    return v;
}

// ---- Records ----

static Word *ed_record(Word slots, Word raw) { return frame_new(EXPORT_RECORD_SUBTYPE, slots + raw, slots); }

static bool ed_is_record(Word v, Word words) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_RECORD && (ws_ptr(v)[2] & 0xFFFF) == EXPORT_RECORD_TYPE &&
           ws_block_words(ws_ptr(v)) == words;
}

bool signature_is_net(const Word *s) { return ws_block_words(s) - 5 == s[4]; }
Word signature_rows(const Word *s) { return signature_is_net(s) ? s[4] / 3 : s[4] / 2; }

Word *export_def_new(Word name) {
    LocalRoot held;
    roots_link(&held, ws_counted(name));  // the root's count passes to the definition
    Word *d = ed_record(4, 2);
    d[ED_NAME] = held.value;
    d[ED_DISPID] = EXPORT_NO_DISPID;
    roots_unlink(&held);
    return d;
}

Word *help_ref_new(Word string, int64_t context) {
    if ((!ws_is_block(string) || ws_array_count(ws_ptr(string)) == 0) && context == -1) return nullptr;
    LocalRoot held;
    roots_link(&held, ws_counted(string));  // the root's count passes to the HelpRef
    Word *h = ed_record(1, 1);
    h[HR_STRING] = held.value;
    h[HR_CONTEXT] = context;
    roots_unlink(&held);
    return h;
}

static Word *ed_list_new(Word first, Word flag) {
    LocalRoot held;
    roots_link(&held, first);  // the chain's reference passes to the list
    Word *l = ed_record(1, 1);
    l[EL_FIRST] = held.value;
    l[EL_FLAG] = flag;
    roots_unlink(&held);
    return l;
}

void export_list_compile(Word *slot, uint64_t flags) {
    LocalRoot chain;
    roots_link(&chain, 0);
    Word flag = 1;
    Word v = *slot;
    if (ws_is_block(v) && !ns_space_of(v) && ws_kind(ws_ptr(v)) == BK_NESTED) {
        // From the last item to the first, each linked before the one made before it.
        for (Word i = ws_array_count(ws_ptr(*slot)) - 1; i >= 0; i--) {
            LocalRoot name;
            roots_link(&name, ed_vector(export_text(ws_array_data(ws_ptr(*slot))[i])));
            Word *d = export_def_new(name.value);
            slot_release(&name.value);
            roots_unlink(&name);
            d[ED_FLAGS] = (Word)flags;
            d[ED_NEXT] = chain.value;
            chain.value = ws_word(d);
        }
    } else if (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && !ws_is_char_type(ws_elem_type(ws_ptr(v))) &&
               ws_array_count(ws_ptr(v)) > 0) {
        flag = pk_item_as_double(ws_ptr(v), 0, 0) != 0 ? 2 : 1;
    }
    Word *list = ed_list_new(chain.value, flag);
    roots_unlink(&chain);
    Word old = *slot;
    *slot = ws_word(list);
    slot_release(&old);
}

int export_list_slot(int kind) {
    return kind == EXPORT_METHODS ? EXPORT_SLOT_FNS : kind == EXPORT_EVENTS ? EXPORT_SLOT_EVENTS : EXPORT_SLOT_VARS;
}
// Methods and events are compiled as methods, properties with no dispatch flags.
static uint64_t ed_list_flags(int kind) { return kind == EXPORT_PROPERTIES ? 0 : DISPATCH_METHOD; }

void export_list_store(Word object, int kind, Word value) {
    LocalRoot held;
    roots_link(&held, ws_counted(value));
    export_list_compile(&held.value, ed_list_flags(kind));
    roots_unlink(&held);
    gui_held_set(object, export_list_slot(kind), held.value);
}

void export_list_apply(Word object, int kind) {
    Word *cell = gui_stage_slot(export_list_slot(kind));
    LocalRoot held;
    roots_link(&held, *cell);
    *cell = 0;
    export_list_store(object, kind, held.value);
    roots_unlink(&held);
    slot_release(&held.value);
}

Word *export_list_get(Word object, int kind) {
    if (!gui_object_find(object)) return nullptr;
    Word v = gui_held_value(object, export_list_slot(kind));
    if (!ws_is_block(v)) return nullptr;
    if (!ed_is_record(v, EXPORT_LIST_WORDS)) {
        export_list_store(object, kind, v);  // a value ⎕WC or ⎕WS left as given
        v = gui_held_value(object, export_list_slot(kind));
    }
    return ws_ptr(v);
}

int export_list_kind_of(int cls, int property) {
    if (cls != GC_OLESERVER && cls != GC_ACTIVEXCONTROL) return -1;
    switch (property) {
    case 318: case 446: return EXPORT_METHODS;     // ExportedFns, MethodList
    case 319: case 449: return EXPORT_PROPERTIES;  // ExportedVars, PropList
    case 320: case 448: return EXPORT_EVENTS;      // ExportedEvents, EventList
    default: return -1;
    }
}

// ---- Lookups ----

static bool ed_exported(const Word *d) { return !((uint64_t)d[ED_FLAGS] & EXPORT_NOT_EXPORTED); }

int export_find(Word *list, const char16_t *name, size_t length, Word **out) {
    *out = nullptr;
    if (!list) return 0;
    for (Word d = list[EL_FIRST]; ws_is_block(d); d = ws_ptr(d)[ED_NEXT])
        if (ed_text_is(ws_ptr(d)[ED_NAME], name, length)) {
            *out = ws_ptr(d);
            return 1;
        }
    return 0;
}

Word *export_find_exported(Word object, const char16_t *name, size_t length) {
    Word *d = nullptr;
    export_find(export_list_get(object, EXPORT_METHODS), name, length, &d);
    return d && ed_exported(d) ? d : nullptr;
}

bool export_find_accessor(Word *first, uint64_t mask, const char16_t *name, size_t length, Word **out) {
    *out = nullptr;
    for (Word d = first ? ws_word(first) : 0; ws_is_block(d); d = ws_ptr(d)[ED_NEXT]) {
        Word *p = ws_ptr(d);
        if (((uint64_t)p[ED_FLAGS] & mask) && ed_text_is(p[ED_PROPERTY], name, length)) {
            *out = p;
            return true;
        }
    }
    return false;
}

std::u16string export_resolve_call(Word object, const char16_t *name, size_t length, uint32_t invoke) {
    uint64_t mask = (invoke & DISPATCH_PROPERTYGET) ? DISPATCH_PROPERTYGET
                    : (invoke & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? DISPATCH_PROPERTYPUT : 0;
    if (mask) {
        Word *list = export_list_get(object, EXPORT_METHODS);
        Word *d = nullptr;
        if (list && ws_is_block(list[EL_FIRST]) && export_find_accessor(ws_ptr(list[EL_FIRST]), mask, name, length, &d))
            return export_text(d[ED_NAME]);
    }
    return std::u16string(name, length);
}

uint16_t export_param_type(const Word *d, Word position) {
    if (!d || !ws_is_block(d[ED_SIGNATURE])) return VT_VARIANT;
    Word *s = ws_ptr(d[ED_SIGNATURE]);
    if (signature_is_net(s) || position < 0 || position >= signature_rows(s)) return VT_VARIANT;
    return (uint16_t)signature_type(s, position);
}

int signature_optional_count(Word *s) {
    if (!s || signature_is_net(s)) return 0;
    int n = 0;
    for (Word i = 0, rows = signature_rows(s); i < rows; i++)
        if ((uint64_t)signature_type(s, i) & SIGNATURE_OPTIONAL) n++;
    return n;
}

// ---- Storage ----

Word *export_define(Word object, const char16_t *name, size_t length, int kind) {
    Word *d = nullptr;
    if (export_find(export_list_get(object, kind), name, length, &d)) return d;
    LocalRoot made;
    roots_link(&made, ed_vector(std::u16string(name, length)));
    Word *fresh = export_def_new(made.value);
    slot_release(&made.value);
    made.value = ws_word(fresh);
    if (!export_list_get(object, kind)) gui_held_set(object, export_list_slot(kind), ws_word(ed_list_new(0, 0)));
    // Complete: linked first in the chain, which passes its reference to it.
    Word *list = export_list_get(object, kind);
    d = ws_ptr(made.value);
    d[ED_NEXT] = list[EL_FIRST];
    list[EL_FIRST] = made.value;
    roots_unlink(&made);
    return d;
}

int export_delete(Word object, const char16_t *name, size_t length, int kind) {
    Word *list = export_list_get(object, kind);
    if (!list) return 0;
    for (Word *link = &list[EL_FIRST]; ws_is_block(*link); link = &ws_ptr(*link)[ED_NEXT]) {
        Word *d = ws_ptr(*link);
        if (!ed_text_is(d[ED_NAME], name, length)) continue;
        Word gone = *link;  // the reference the chain held
        *link = d[ED_NEXT];
        d[ED_NEXT] = 0;
        slot_release(&gone);
        return 1;
    }
    return 0;
}

int export_read(Word object, const char16_t *name, int kind, MemberEditRecord *record) {
    Word *d = nullptr;
    record->found = export_find(export_list_get(object, kind), name, ed_len(name), &d);
    if (!record->found) return 0;
    ed_copy(record->name, export_text(d[ED_NAME]));
    ed_copy(record->property, export_text(d[ED_PROPERTY]));
    Word help = d[ED_HELP];
    ed_copy(record->help, ws_is_block(help) ? export_text(ws_ptr(help)[HR_STRING]) : u"");
    record->help_context = ws_is_block(help) ? (int32_t)ws_ptr(help)[HR_CONTEXT] : -1;
    record->flags = (int32_t)(d[ED_FLAGS] & 0xFFFFFFFF);
    return 1;
}

// ---- Signatures ----

// The cell of a matrix row; 0 for none.
static Word ed_cell(Word matrix, Word row, int column) {
    Word *m = ws_ptr(matrix);
    return ws_array_data(m)[row * 4 + column];
}
static Word ed_matrix_rows(Word matrix) {
    Word *m = ws_is_block(matrix) ? ws_ptr(matrix) : nullptr;
    if (!m || ns_space_of(matrix) || ws_kind(m) != BK_NESTED || ws_rank(m) != 2 || m[4] != 4)
        err_raise(EN_DOMAIN, 0, 0, EXPORT_SOURCE, EXL_MATRIX);
    return m[3];
}
// The code of a type or modifier text: 0 for one shorter than 2 characters or not in the table.
static uint64_t ed_type_code(Word text) {
    std::u16string s = export_text(text);
    if (s.size() < 2) return 0;
    int32_t vt = vt_from_name(s.c_str());
    return vt < 0 ? 0 : (uint64_t)vt;
}
// The optional cell is the number 1.
static bool ed_optional_cell(Word cell) {
    if (!ws_is_block(cell) || ns_space_of(cell) || ws_kind(ws_ptr(cell)) != BK_SIMPLE) return false;
    Word *a = ws_ptr(cell);
    return !ws_is_char_type(ws_elem_type(a)) && ws_array_count(a) == 1 && pk_item_as_double(a, 0, 0) == 1;
}

Word *signature_store(Word matrix, bool net) {
    LocalRoot m;
    roots_link(&m, ws_counted(matrix));
    Word n = ed_matrix_rows(m.value);
    Word *s = net ? ed_record(3 * n, 0) : ed_record(2 * n, n);
    LocalRoot held;
    roots_link(&held, ws_word(s));
    for (Word i = 0; i < n; i++) {
        s = ws_ptr(held.value);
        s[5 + i] = ws_counted(ed_cell(m.value, i, 0));
        if (net) {
            s[5 + 2 * n + i] = ws_counted(ed_cell(m.value, i, 1));
        } else {
            uint64_t code = ed_type_code(ed_cell(m.value, i, 1)) | ed_type_code(ed_cell(m.value, i, 2));
            if (ed_optional_cell(ed_cell(m.value, i, 3))) code |= SIGNATURE_OPTIONAL;
            s[5 + 2 * n + i] = (Word)code;
        }
    }
    roots_unlink(&held);
    roots_unlink(&m);
    slot_release(&m.value);
    return ws_ptr(held.value);
}

// A matrix row of texts and an optional cell (0 none: the empty numeric vector; else 0 or 1).
struct EdRow {
    std::u16string name, type, modifier;
    int optional;  // -1 none, 0, 1
};
static Word *ed_matrix(const std::vector<EdRow> &rows) {
    LocalRoot m;
    Word n = (Word)rows.size();
    Word *a = pk_alloc_matrix(ET_POINTER, n, 4);
    memset(ws_array_data(a), 0, (size_t)n * 4 * sizeof(Word));
    roots_link(&m, ws_word(a));
    for (Word i = 0; i < n; i++) {
        const EdRow &r = rows[(size_t)i];
        for (int c = 0; c < 4; c++) {
            Word v = c == 0   ? ed_vector(r.name)
                     : c == 1 ? ed_vector(r.type)
                     : c == 2 ? ed_vector(r.modifier)
                     : r.optional < 0 ? ed_empty_numbers()
                                      : ws_word(pk_int_scalar(r.optional));
            ws_array_data(ws_ptr(m.value))[i * 4 + c] = v;  // made before the next allocation
        }
    }
    roots_unlink(&m);
    return ws_ptr(m.value);
}

// The modifier bits' name, empty when none.
static std::u16string ed_modifier_name(uint64_t code) {
    uint32_t bits = (uint32_t)(code & SIGNATURE_MODIFIERS);
    if (!bits) return u"";
    const char16_t *n = vt_exact_name(bits);
    return n ? n : u"VT_UNSUPPORTED";
}

Word *signature_to_matrix(Word *s, int kind, bool net) {
    std::vector<EdRow> rows;
    Word n = signature_rows(s);
    bool net_form = signature_is_net(s);
    for (Word i = 0; i < n; i++) {
        EdRow r;
        r.name = export_text(signature_name(s, i));
        if (net_form) {
            r.type = export_text(signature_type(s, i)).substr(0, 255);
            r.optional = i == 0 || kind == EXPORT_EVENTS ? -1 : 0;
        } else {
            uint64_t code = (uint64_t)signature_type(s, i);
            r.type = vt_name((uint32_t)(code & VT_TYPEMASK));
            r.modifier = ed_modifier_name(code);
            r.optional = i == 0 || kind == EXPORT_EVENTS ? -1 : (code & SIGNATURE_OPTIONAL ? 1 : 0);
        }
        rows.push_back(r);
    }
    (void)net;
    return ed_matrix(rows);
}

// The matrix of a NetType function's own .NET signature.
static Word *ed_net_info_matrix(const NetMethodInfo &info) {
    std::vector<EdRow> rows;
    rows.push_back({u"Result", info.result.empty() ? u"System.Array" : info.result.substr(0, 255), u"", -1});
    for (size_t i = 0; i < info.types.size(); i++)
        rows.push_back({info.names[i], info.types[i].substr(0, 255), u"", (info.masks[i] & NPM_OPTIONAL) ? 1 : 0});
    return ed_matrix(rows);
}

Word *signature_default(int kind, uint32_t fn_flags, bool net) {
    std::vector<EdRow> rows;
    const char16_t *result = net ? u"" : kind == EXPORT_METHODS && (fn_flags & FCW_RESULT) ? u"VT_VARIANT" : u"VT_VOID";
    rows.push_back({u"Result", result, u"", -1});
    if (kind == EXPORT_METHODS && (fn_flags & FCW_RIGHT)) rows.push_back({u"Param1", u"VT_VARIANT", u"", 0});
    return ed_matrix(rows);
}

static Word ed_space_of(Word object) {
    Word *b = gui_object_block(object);
    return b ? b[GOB_SPACE] : 0;
}
static bool ed_is_nettype(Word object) { return gui_object_find(object) && gui_object_class(object) == GC_NETTYPE; }

Word *signature_for_editing(Word object, Word *symbol, int kind, uint32_t fn_flags) {
    std::u16string name = sym_name_u16(symbol);
    bool net = ed_is_nettype(object);
    if (net && kind == EXPORT_METHODS) {
        NetMethodInfo info;
        if (net_method_info_of(ed_space_of(object), name.c_str(), &info)) return ed_net_info_matrix(info);
        return signature_default(kind, fn_flags, true);
    }
    Word *d = nullptr;
    if (export_find(export_list_get(object, kind), name.data(), name.size(), &d) && ws_is_block(d[ED_SIGNATURE]))
        return signature_to_matrix(ws_ptr(d[ED_SIGNATURE]), kind, net);
    return signature_default(kind, fn_flags, net);
}

uint32_t export_fn_flags(Word object, const char16_t *name, size_t length) {
    Word space = ed_space_of(object);
    if (!space) return 0;
    Word *e = ns_symbol_in(space, name, length, false);
    if (!e || sym_class(e) != NC_FUNCTION || !ws_is_block(e[SYM_VALUE])) return 0;
    Word *f = ws_ptr(e[SYM_VALUE]);
    if (ws_kind(f) != BK_FNBODY) return 0;
    return (uint32_t)((f[2] >> 4) & 0xFFFF);
}

// ---- Checks and writing ----

static const char16_t *const ExportProblemText[] = {
    u"An optional argument must be named.",
    u"No name given for Property Set/Get function.",
};

int export_warning(uint64_t owner, int problems, const char16_t *name) {
    std::u16string text;
    for (int bit = 0; bit < 2; bit++)
        if (problems & (1 << bit)) text += std::u16string(ExportProblemText[bit]) + u"\r\n";
    std::u16string caption = u"COM Export Warning - [" + std::u16string(name) + u"]";
    gui_message_box(owner, text.c_str(), caption.c_str(), MB_OK, IDOK);
    return IDCANCEL;
}

int export_validate(const MemberEditRecord *record, Word matrix) {
    LocalRoot m;
    roots_link(&m, ws_counted(matrix));
    int problems = 0;
    for (Word i = 0, n = ed_matrix_rows(m.value); i < n; i++) {
        Word name = ed_cell(m.value, i, 0);
        bool unnamed = !ws_is_block(name) || ws_array_count(ws_ptr(name)) == 0;
        if (unnamed && ed_optional_cell(ed_cell(m.value, i, 3))) problems |= 1;
    }
    roots_unlink(&m);
    slot_release(&m.value);
    if (record->flags != (int32_t)DISPATCH_METHOD && !record->property[0]) problems |= 2;
    return problems ? export_warning(record->owner, problems, record->name) : IDYES;
}

// A NetType method: the function's own .NET signature from the matrix, each type that does not
// resolve through ⎕USING offered to the user; the last answer (6 when all resolved).
static int ed_write_net_method(Word object, Word *symbol, Word matrix) {
    LocalRoot m;
    roots_link(&m, ws_counted(matrix));
    Word n = ed_matrix_rows(m.value);
    NetMethodInfo info;
    info.result = export_text(ed_cell(m.value, 0, 1));
    for (Word i = 1; i < n; i++) {
        info.names.push_back(export_text(ed_cell(m.value, i, 0)));
        info.types.push_back(export_text(ed_cell(m.value, i, 1)));
        info.masks.push_back(NPM_IN | (ed_optional_cell(ed_cell(m.value, i, 3)) ? NPM_OPTIONAL : 0));
    }
    roots_unlink(&m);
    slot_release(&m.value);
    std::u16string name = sym_name_u16(symbol);
    int answer = IDYES;
    std::vector<std::u16string> types = info.types;
    types.insert(types.begin(), info.result);
    for (const std::u16string &t : types) {
        if (t.empty() || net_type_resolves(t, ed_space_of(object))) continue;
        answer = net_report_missing_type(t, true) ? IDYES : IDNO;
        if (answer != IDYES) return answer;
    }
    net_method_info_store(ed_space_of(object), name.c_str(), info);
    return answer;
}

int export_write(Word object, Word *symbol, MemberEditRecord *record, Word matrix) {
    bool net = ed_is_nettype(object);
    if (net && record->kind == EXPORT_METHODS) return ed_write_net_method(object, symbol, matrix);
    int answer = export_validate(record, matrix);
    if (answer != IDYES) return answer;
    // Everything is made before the definition is found or made, so that a failure leaves the
    // list as it was.
    LocalRoot sig, help, property;
    roots_link(&sig, ws_word(signature_store(matrix, net)));
    LocalRoot text;
    roots_link(&text, ed_vector(record->help));
    Word *h = help_ref_new(text.value, record->help_context);
    slot_release(&text.value);
    roots_unlink(&text);
    roots_link(&help, h ? ws_word(h) : 0);
    roots_link(&property, record->flags != (int32_t)DISPATCH_METHOD ? ed_vector(record->property) : 0);
    Word *d = export_define(object, record->name, ed_len(record->name), record->kind);
    ed_set(d, ED_SIGNATURE, sig.value);
    ed_set(d, ED_HELP, help.value);
    ed_set(d, ED_PROPERTY, property.value);
    d[ED_FLAGS] = (Word)(uint32_t)record->flags;
    roots_unlink(&property);
    roots_unlink(&help);
    roots_unlink(&sig);
    return IDYES;
}

void olesrv_check_export_list(Word value, bool numbers_allowed) {
    Word *a = gui_value_array(value);
    int kind = ws_kind(a);
    if (kind == BK_SIMPLE && ws_is_char_type(ws_elem_type(a))) err_raise(EN_DOMAIN, 0, 0, EXPORT_SOURCE, EXL_LIST_CHARS);
    if (kind == BK_NESTED) {
        if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, EXPORT_SOURCE, EXL_LIST_RANK);
        for (Word i = 0, n = ws_array_count(a); i < n; i++) {
            Word item = ws_array_data(a)[i];
            if (!ed_is_chars(item)) err_raise(EN_DOMAIN, 0, 0, EXPORT_SOURCE, EXL_LIST_ITEM);
            if (ws_rank(ws_ptr(item)) > 1) err_raise(EN_RANK, 0, 0, EXPORT_SOURCE, EXL_LIST_ITEM);
        }
        return;
    }
    if (!numbers_allowed || kind != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, EXPORT_SOURCE, EXL_LIST_NUMBERS);
    Word n = ws_array_count(a);
    if (n > 1) err_raise(EN_LENGTH, 0, 0, EXPORT_SOURCE, EXL_LIST_LENGTH);
    double first = n ? pk_item_as_double(a, 0, -1) : 0;  // an empty list of numbers reads as 0
    if (first != 0 && first != 1) err_raise(EN_DOMAIN, 0, 0, EXPORT_SOURCE, EXL_LIST_VALUE);
}

// ---- List values ----

Word *export_list_value(Word *list) {
    LocalRoot held;
    roots_link(&held, ws_counted(ws_word(list)));
    Word n = 0;
    for (Word d = list[EL_FIRST]; ws_is_block(d); d = ws_ptr(d)[ED_NEXT])
        if (ed_exported(ws_ptr(d))) n++;
    Word *v;
    if (!n) {
        v = pk_int_scalar((ws_ptr(held.value)[EL_FLAG] & 2) ? 1 : 0);
    } else {
        v = ed_nested(n);
        Word i = 0;
        for (Word d = ws_ptr(held.value)[EL_FIRST]; ws_is_block(d); d = ws_ptr(d)[ED_NEXT])
            if (ed_exported(ws_ptr(d))) ws_array_data(v)[i++] = ws_counted(ws_ptr(d)[ED_NAME]);
    }
    roots_unlink(&held);
    slot_release(&held.value);
    return v;
}

Word *export_list_property_value(Word object, int kind) {
    if (Word *list = export_list_get(object, kind)) return export_list_value(list);
    if (kind == EXPORT_EVENTS) return pk_vector_from_wstr(u"");
    // Without a list an OLEServer exports every function and variable, an ActiveXControl none.
    return pk_int_scalar(gui_object_class(object) == GC_OLESERVER ? 1 : 0);
}

Word *export_list_getter(Word object, int cls, int property) {
    int kind = export_list_kind_of(cls, property);
    if (kind < 0) return nullptr;
    bool member_list = property == 446 || property == 448 || property == 449;
    if (member_list && !export_list_get(object, kind)) return nullptr;
    return export_list_property_value(object, kind);
}

void export_for_each(Word object, void (*fn)(Word, int, Word *, void *), void *data) {
    for (int kind : {EXPORT_METHODS, EXPORT_PROPERTIES, EXPORT_EVENTS}) {
        Word *list = export_list_get(object, kind);
        if (!list) continue;
        LocalRoot at;
        roots_link(&at, ws_counted(list[EL_FIRST]));
        while (ws_is_block(at.value)) {
            if (ed_exported(ws_ptr(at.value))) fn(object, kind, ws_ptr(at.value), data);
            Word next = ws_counted(ws_ptr(at.value)[ED_NEXT]);  // still linked from the held one
            slot_release(&at.value);
            at.value = next;
        }
        roots_unlink(&at);
    }
}

static void ed_combo_add(uint64_t combo, const std::u16string &name) {
    std::u16string s = name.substr(0, 255);
    qw_send((QwHwnd)combo, CB_ADDSTRING, 0, (int64_t)(intptr_t)s.c_str());
}

void export_names_to_combo(Word object, uint64_t combo, int kind) {
    Word *list = export_list_get(object, kind);
    if (!list) return;
    for (Word d = list[EL_FIRST]; ws_is_block(d); d = ws_ptr(d)[ED_NEXT])
        if (ed_exported(ws_ptr(d))) ed_combo_add(combo, export_text(ws_ptr(d)[ED_NAME]));
}

void export_candidates_to_combo(Word object, uint64_t combo, int kind) {
    if (kind == EXPORT_EVENTS) return;
    Word space = ed_space_of(object);
    Word *ns = space ? ns_space_of(space) : nullptr;
    if (!ns || !ws_is_block(ns[NS_TABLE])) return;
    int wanted = kind == EXPORT_METHODS ? NC_FUNCTION : NC_VARIABLE;
    std::vector<std::u16string> names;
    Word *table = ws_ptr(ns[NS_TABLE]);
    for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e))
        if (sym_class(e) == wanted) names.push_back(sym_name_u16(e));
    bool control = gui_object_class(object) == GC_ACTIVEXCONTROL;
    for (const std::u16string &name : names) {
        Word *list = export_list_get(object, kind);  // read again: the combo box may allocate
        Word *d = nullptr;
        bool add = !list ? control
                   : export_find(list, name.data(), name.size(), &d) ? !ed_exported(d)
                                                                     : !(list[EL_FLAG] & 2);
        if (add) ed_combo_add(combo, name);
    }
}

// ---- Events of hosted controls ----

Word (*export_control_of_type)(Word type_record);

static char16_t *ed_heap_text(const std::u16string &s) {
    char16_t *t = static_cast<char16_t *>(calloc(s.size() + 2, sizeof(char16_t)));
    if (t) memcpy(t, s.data(), s.size() * sizeof(char16_t));
    return t;
}

MemberCall *member_call_of_event(Word object, const char16_t *name, size_t length) {
    Word *d = nullptr;
    if (!export_find(export_list_get(object, EXPORT_EVENTS), name, length, &d)) return nullptr;
    MemberCall *call = static_cast<MemberCall *>(calloc(1, sizeof(MemberCall)));
    bool ok = call != nullptr;
    if (ok) {
        call->lcid = (int32_t)EXPORT_LCID_DEFAULT;  // the object record keeps no locale of its own
        call->names = ed_heap_text(std::u16string(name, length));
        Word help = d[ED_HELP];
        call->text2 = ed_heap_text(ws_is_block(help) ? export_text(ws_ptr(help)[HR_STRING]) : u"");
        call->help_context = ws_is_block(help) ? (int32_t)ws_ptr(help)[HR_CONTEXT] : -1;
        ok = call->names && call->text2;
    }
    Word *s = ws_is_block(d[ED_SIGNATURE]) ? ws_ptr(d[ED_SIGNATURE]) : nullptr;
    bool com = s && !signature_is_net(s);
    Word rows = s ? signature_rows(s) : 0;
    for (Word i = rows - 1; ok && i >= 1; i--) {
        uint64_t code = com ? (uint64_t)signature_type(s, i) : (uint64_t)VT_VARIANT;
        ParamNode *p = param_node_new(export_text(signature_name(s, i)).c_str(), (uint16_t)code);
        if (!p) {
            ok = false;
            break;
        }
        p->next = call->params;
        call->params = p;
        call->param_count++;
        if (code & SIGNATURE_OPTIONAL) call->optional_count++;
    }
    if (ok) {
        std::u16string result = s && rows ? export_text(signature_name(s, 0)) : u"";
        uint16_t vt = com && rows ? (uint16_t)signature_type(s, 0) : (uint16_t)VT_VARIANT;
        ok = (call->result = param_node_new(result.c_str(), vt)) != nullptr;
    }
    if (!ok) {
        member_call_free(call);
        err_raise(EN_WS_FULL, 0, 0, EXPORT_SOURCE, EXL_CALL_MEMORY);
    }
    return call;
}

Word *signature_from_member_call(const MemberCall *call) {
    Word params = 0;
    for (const ParamNode *p = call->params; p; p = p->next) params++;
    Word n = 1 + params;
    LocalRoot held;
    roots_link(&held, ws_word(ed_record(2 * n, n)));
    std::u16string result = call->result ? std::u16string(call->result->name) : u"";
    if (result.empty()) result = u"Result";
    Word v = ed_vector(result);
    ws_ptr(held.value)[5] = v;
    ws_ptr(held.value)[5 + 2 * n] = call->result ? (Word)call->result->vartype : (Word)VT_VOID;
    Word j = 1;
    for (const ParamNode *p = call->params; p; p = p->next, j++) {
        v = ed_vector(p->name);
        Word *s = ws_ptr(held.value);
        s[5 + j] = v;
        uint64_t code = p->vartype;
        if (j > params - call->optional_count) code |= SIGNATURE_OPTIONAL;
        s[5 + 2 * n + j] = (Word)code;
        Word control = export_control_of_type && p->type_held ? export_control_of_type(p->type_record.value) : 0;
        if (control && gui_object_find(control)) {
            Word cname = gui_object_space_name(control);
            ws_ptr(held.value)[5 + n + j] = cname;
        }
    }
    roots_unlink(&held);
    return ws_ptr(held.value);
}

void export_define_from_member_call(Word object, int kind, const MemberCall *call, const char16_t *property) {
    LocalRoot sig, help, prop;
    roots_link(&sig, ws_word(signature_from_member_call(call)));
    LocalRoot text;
    roots_link(&text, ed_vector(call->text2 ? call->text2 : u""));
    Word *h = help_ref_new(text.value, call->help_context);
    slot_release(&text.value);
    roots_unlink(&text);
    roots_link(&help, h ? ws_word(h) : 0);
    roots_link(&prop, call->invoke_kind != (int32_t)DISPATCH_METHOD && property ? ed_vector(property) : 0);
    const char16_t *name = call->names ? call->names : u"";
    Word *d = export_define(object, name, ed_len(name), kind);
    ed_set(d, ED_SIGNATURE, sig.value);
    ed_set(d, ED_HELP, help.value);
    ed_set(d, ED_PROPERTY, prop.value);
    d[ED_FLAGS] = (Word)(uint32_t)call->invoke_kind;
    d[ED_DISPID] = (Word)(uint32_t)call->dispid;
    roots_unlink(&prop);
    roots_unlink(&help);
    roots_unlink(&sig);
}

int member_syntax(Word object, int kind, const char16_t *name, size_t length) {
    Word *d = nullptr;
    if (!export_find(export_list_get(object, kind), name, length, &d)) return 0;
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    Word help = d[ED_HELP];
    Word *s = ws_is_block(d[ED_SIGNATURE]) ? ws_ptr(d[ED_SIGNATURE]) : nullptr;
    bool net = s && signature_is_net(s);
    auto type_text = [&](Word row) -> std::u16string {
        if (!s) return vt_name(VT_VARIANT);
        return net ? export_text(signature_type(s, row)) : vt_name((uint32_t)((uint64_t)signature_type(s, row) & 0xFFFF));
    };
    pairs.push_back({ws_is_block(help) ? export_text(ws_ptr(help)[HR_STRING]) : u"", type_text(0)});
    for (Word i = 1, rows = s ? signature_rows(s) : 0; i < rows; i++) {
        std::u16string pname = export_text(signature_name(s, i));
        if (!net && ((uint64_t)signature_type(s, i) & SIGNATURE_OPTIONAL)) pname = u"[" + pname + u"]";
        pairs.push_back({pname, type_text(i)});
    }
    LocalRoot out;
    roots_link(&out, ws_word(ed_nested((Word)pairs.size())));
    for (size_t i = 0; i < pairs.size(); i++) {
        Word pair = ws_word(ed_nested(2));
        ws_array_data(ws_ptr(out.value))[i] = pair;
        Word first = ed_vector(pairs[i].first);
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(out.value))[i]))[0] = first;
        Word second = ed_vector(pairs[i].second);
        ws_array_data(ws_ptr(ws_array_data(ws_ptr(out.value))[i]))[1] = second;
    }
    roots_unlink(&out);
    slot_release(&Rslt());
    Rslt() = out.value;
    return 1;
}

// The .NET signatures of APL functions and fields (see netexport.h).
//
// A function's signature is kept beside it, as a hidden value of its space named after it: a
// six-item vector (flags, result type, parameter types, parameter names, modifier masks,
// property name). It is saved and copied with the space like any other name.
#include "dotnet/netexport.h"

#include <algorithm>
#include <cstring>

#include "app.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/using.h"
#include "err.h"
#include "evlog.h"
#include "gui/events/evmessage.h"
#include "gui/guiobj.h"
#include "gui/windows/popups.h"
#include "dotnet/nethost.h"
#include "dotnet/netobjects.h"
#include "ide/bind.h"
#include "names/dot.h"
#include "names/ns.h"
#include "host/window/dialogs.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/symtab.h"
#include "names/external/using.h"
#include "oo/classes.h"
#include "oo/script.h"
#include "startup.h"
#include "status.h"
#include "threads/thread_table.h"

static const char EXPORT_SOURCE[] = "complus";
enum ExportLine {
    EXL_PARAM_WORD_RANK = 2664, EXL_PARAM_WORD_DOMAIN = 2665, EXL_TYPE_MISSING = 2652,
    EXL_PARAM_MODS_NESTED = 2696, EXL_PARAM_MODS_RANK = 2697, EXL_PARAM_MODS_WORD = 2703,
    EXL_SET_NAME = 2774, EXL_SET_LIMIT = 2786, EXL_SET_WORD = 2804, EXL_SET_PRIVATE = 2807,
    EXL_SET_PUBLIC = 2811, EXL_SET_CTOR = 2815, EXL_SET_CTOR_CLASS = 2816, EXL_SET_CCTOR_CTOR = 2820,
    EXL_SET_CCTOR = 2821, EXL_SET_WEB_CTOR = 2825, EXL_SET_WEB = 2826, EXL_SET_VIRTUAL = 2830,
    EXL_SET_PROTECTED = 2834, EXL_SET_STATIC = 2838, EXL_SET_STATIC_VIRTUAL = 2839,
    EXL_SET_RESULT = 2852, EXL_SET_PARAMS_NESTED = 2859, EXL_SET_PARAMS_RANK = 2861,
    EXL_SET_KIND_RANK = 2872, EXL_SET_KIND_NESTED = 2874, EXL_SET_KIND_LENGTH = 2876,
    EXL_SET_KIND_WORD_RANK = 2885, EXL_SET_KIND_WORD_CHARS = 2887, EXL_SET_KIND_WORD = 2892,
    EXL_SET_METHOD_GET = 2894, EXL_SET_METHOD_SET = 2895, EXL_SET_GET_SET = 2899,
    EXL_SET_GET_GET = 2900, EXL_SET_SET_SET = 2905, EXL_SET_SET_GET = 2906, EXL_SET_PROPERTY = 2920,
    EXL_SET_EXTRA = 2928, EXL_SET_PARAM_RANK = 2964, EXL_SET_PARAM_LENGTH = 2966,
    EXL_GET_NAME = 3007, EXL_GET_FUNCTION = 3008, EXL_GET_DEFINED = 3010,
    EXL_FIELD_WORD = 3223, EXL_FIELD_PRIVATE = 3226, EXL_FIELD_PUBLIC = 3230, EXL_FIELD_VIRTUAL = 3243,
    EXL_FIELD_NAME_SIMPLE = 3252, EXL_FIELD_NAME_CHARS = 3254, EXL_FIELD_NAME_RANK = 3256,
    EXL_FIELD_TYPE = 3262, EXL_FIELD_EXTRA = 3267, EXL_FIELD_NO_TYPE = 3272, EXL_FIELD_NO_NAME = 3273,
    EXL_GET_FIELD = 3287,
};
const int EXPORT_DETAIL_LIMIT = 95;

[[noreturn]] static void export_fail(uint32_t en, int line) { err_raise(en, 0, 0, EXPORT_SOURCE, line); }

// ---- Reading the message ----

static Word *block_of(Word v) { return ws_is_block(v) ? ws_ptr(v) : nullptr; }
static bool is_chars(const Word *p) {
    return p && ws_kind(p) == BK_SIMPLE && (ws_is_char_type(ws_elem_type(p)) || !ws_array_count(p));
}
static bool is_nested(const Word *p) { return p && ws_kind(p) == BK_NESTED; }
static bool is_empty(Word v) {
    Word *p = block_of(v);
    return !p || ((ws_kind(p) == BK_SIMPLE || ws_kind(p) == BK_NESTED) && !ws_array_count(p));
}

static std::u16string text_of(Word v) {
    std::u16string t;
    net_text_of(v, &t, INT64_MAX, false);
    return t;
}

// A simple character array of rank at most 1 as text; otherwise DOMAIN ERROR at line.
static std::u16string type_text(Word v, int line) {
    Word *p = block_of(v);
    if (!is_chars(p) || ws_rank(p) > 1) export_fail(EN_DOMAIN, line);
    return text_of(v);
}

// The words of a modifier item: a nested vector of words, one word as a simple character
// vector, or nothing; DOMAIN ERROR at line for anything else.
static std::vector<std::u16string> word_list(Word v, int line) {
    std::vector<std::u16string> words;
    if (is_empty(v)) return words;
    Word *p = block_of(v);
    if (is_chars(p) && ws_rank(p) <= 1) {
        words.push_back(text_of(v));
        return words;
    }
    if (!is_nested(p) || ws_rank(p) > 1) export_fail(EN_DOMAIN, line);
    for (Word i = 0; i < ws_array_count(p); i++) {
        Word item = ws_array_data(p)[i];
        Word *q = block_of(item);
        if (!is_chars(q) || ws_rank(q) > 1) export_fail(EN_DOMAIN, line);
        words.push_back(text_of(item));
    }
    return words;
}

// The index of the word in the list (exact match), -1 when it is none of them.
static int net_word_index(const std::u16string &word, const char16_t *const *list, int count) {
    for (int i = 0; i < count; i++)
        if (word == list[i]) return i;
    return -1;
}

static Word object_space_of(Word index) {
    Word *b = gui_object_block(index);
    return b ? b[GOB_SPACE] : 0;
}

// ---- Type names ----

std::u16string net_missing_type_text(const std::u16string &name) {
    std::u16string text = u"Type \"" + name + u"\" not found.";
    std::vector<std::u16string> parts = using_entry_parts();
    text += parts.empty() ? u"\r\n" : u"\r\nLooked In:\r\n\r\n";
    for (const std::u16string &p : parts) text += p + u"\r\n";
    return text;
}

int net_report_missing_type(const std::u16string &name, bool interactive) {
    std::u16string text = net_missing_type_text(name);
    if (!interactive || gui_popups_disabled() || (app_bound_flags & BF_QUIET)) {
        std::string utf8(text.size() * 3 + 1, '\0');
        Word n = utf8_from_utf16(utf8.data(), utf8.size(), text.c_str(), text.size() + 1);
        evlog_report(EVLOG_INFORMATION, n > 0 ? utf8.c_str() : "");
        return 1;
    }
    text += u"\r\nContinue?";
    return qw_message_box(0, text.c_str(), u"fail", MB_YESNO) == IDYES ? 1 : 0;
}

Word *net_empty_name_list() { return pk_empty_text_list(); }

bool net_type_resolves(const std::u16string &name, Word space) {
    if (name.empty() || !net_exported_type_name(space, name).empty()) return true;
    bridge_load_library();
    LocalRoot slot;
    roots_link(&slot, ws_word(pk_vector_from_wstr(name.c_str())));
    uint64_t type = 0;
    int found = using_resolve_type(&slot.value, using_probe_type, &type);
    roots_unlink(&slot);
    slot_release(&slot.value);
    if (found == 1 && type) net_release(type);
    return found != 0;
}

void net_check_type_name(const std::u16string &name, Word space) {
    if (net_type_resolves(name, space)) return;
    net_report_missing_type(name, false);
    export_fail(EN_DOMAIN, EXL_TYPE_MISSING);
}

// ---- The record kept beside a function ----

static std::u16string record_name(const char16_t *name) { return std::u16string(u" NetMethodInfo ") + name; }

// Item i of the vector the local root holds becomes v (made before the vector is read again).
static void put_item(LocalRoot *out, Word i, Word *v) { ws_array_data(ws_ptr(out->value))[i] = ws_word(v); }

// A vector of texts; an empty list is the empty numeric vector.
static Word *text_vector(const std::vector<std::u16string> &items) {
    if (items.empty()) return ws_alloc_array(ET_BOOL, 1, 0);
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)items.size())));
    for (size_t i = 0; i < items.size(); i++) put_item(&out, (Word)i, pk_vector_from_wstr(items[i].c_str()));
    roots_unlink(&out);
    return ws_ptr(out.value);
}

static Word *record_of(const NetMethodInfo &info) {
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 6)));
    put_item(&out, 0, pk_new_int_scalar(info.flags));
    put_item(&out, 1, pk_vector_from_wstr(info.result.c_str()));
    put_item(&out, 2, text_vector(info.types));
    put_item(&out, 3, text_vector(info.names));
    Word *masks = ws_alloc_array(ET_INT32, 1, (Word)info.masks.size());
    if (!info.masks.empty()) memcpy(ws_array_data(masks), info.masks.data(), info.masks.size() * 4);
    put_item(&out, 4, masks);
    put_item(&out, 5, pk_vector_from_wstr(info.property.c_str()));
    roots_unlink(&out);
    return ws_ptr(out.value);
}

static std::vector<std::u16string> texts_of(Word v) {
    std::vector<std::u16string> items;
    Word *p = block_of(v);
    if (!is_nested(p)) return items;
    for (Word i = 0; i < ws_array_count(p); i++) items.push_back(text_of(ws_array_data(p)[i]));
    return items;
}

bool net_method_info_of(Word space, const char16_t *name, NetMethodInfo *info) {
    *info = NetMethodInfo();
    Word r = ns_hidden_value(space, record_name(name).c_str());
    Word *p = block_of(r);
    if (!is_nested(p) || ws_array_count(p) != 6) return false;
    Word *items = ws_array_data(p);
    info->flags = pk_item_as_int(ws_ptr(items[0]), 0, NMF_METHOD);
    info->result = text_of(items[1]);
    info->types = texts_of(items[2]);
    info->names = texts_of(items[3]);
    Word *m = block_of(items[4]);
    for (Word i = 0; m && i < ws_array_count(m); i++) info->masks.push_back(pk_item_as_int(m, i, NPM_IN));
    info->names.resize(info->types.size());
    info->masks.resize(info->types.size(), NPM_IN);
    info->property = text_of(items[5]);
    return true;
}

// ---- SetMethodInfo ----

static const char16_t *const ModifierWords[] = {
    u"Private", u"Public", u"Constructor", u"ClassConstructor", u"WebMethod", u"Protected",
    u"Virtual", u"Static", u"Abstract", u"Final", u"Override",
};
static const char16_t *const KindWords[] = {u"Method", u"PropGet", u"PropSet"};
static const char16_t *const ParamWords[] = {u"In", u"Out", u"Modify", u"Optional"};
static const char16_t *const FieldWords[] = {
    u"Private", u"Public", u"Protected", u"Virtual", u"Static", u"Abstract", u"Final", u"Override", u"Shared",
};

static void set_modifier(int32_t *f, int word) {
    auto refuse = [](bool when, int line) {
        if (when) export_fail(EN_DOMAIN, line);
    };
    switch (word) {
    case 0: refuse(*f & NMF_PUBLIC, EXL_SET_PRIVATE); *f &= ~NMF_PUBLIC; break;
    case 1: refuse(*f & NMF_PUBLIC, EXL_SET_PUBLIC); *f |= NMF_PUBLIC; break;
    case 2:
        refuse(*f & NMF_CONSTRUCTOR, EXL_SET_CTOR);
        refuse(*f & NMF_CLASS_CONSTRUCTOR, EXL_SET_CTOR_CLASS);
        *f |= NMF_CONSTRUCTOR;
        break;
    case 3:
        refuse(*f & NMF_CONSTRUCTOR, EXL_SET_CCTOR_CTOR);
        refuse(*f & NMF_CLASS_CONSTRUCTOR, EXL_SET_CCTOR);
        *f |= NMF_CLASS_CONSTRUCTOR;
        break;
    case 4:
        refuse(*f & NMF_CONSTRUCTOR, EXL_SET_WEB_CTOR);
        refuse(*f & NMF_WEBMETHOD, EXL_SET_WEB);
        *f |= NMF_PUBLIC | NMF_WEBMETHOD;
        break;
    case 5: refuse(*f & NMF_PROTECTED, EXL_SET_PROTECTED); *f |= NMF_PUBLIC | NMF_PROTECTED; break;
    case 6: refuse(*f & NMF_VIRTUAL, EXL_SET_VIRTUAL); *f |= NMF_VIRTUAL; break;
    case 7:
        refuse(*f & NMF_STATIC, EXL_SET_STATIC);
        refuse(*f & NMF_VIRTUAL, EXL_SET_STATIC_VIRTUAL);
        *f |= NMF_STATIC;
        break;
    default: break;  // Abstract, Final and Override change nothing
    }
}

static void set_kind(NetMethodInfo *info, Word v) {
    if (is_empty(v)) return;
    Word *p = block_of(v);
    if (ws_rank(p) != 1) export_fail(EN_RANK, EXL_SET_KIND_RANK);
    if (!is_nested(p)) export_fail(EN_DOMAIN, EXL_SET_KIND_NESTED);
    if (ws_array_count(p) > 2) export_fail(EN_LENGTH, EXL_SET_KIND_LENGTH);
    Word first = ws_array_data(p)[0];
    Word *w = block_of(first);
    if (!w || ws_rank(w) != 1) export_fail(EN_RANK, EXL_SET_KIND_WORD_RANK);
    if (!is_chars(w)) export_fail(EN_DOMAIN, EXL_SET_KIND_WORD_CHARS);
    int32_t &f = info->flags;
    switch (net_word_index(text_of(first), KindWords, 3)) {
    case 0:
        if (f & NMF_PROPGET) export_fail(EN_DOMAIN, EXL_SET_METHOD_GET);
        if (f & NMF_PROPSET) export_fail(EN_DOMAIN, EXL_SET_METHOD_SET);
        f |= NMF_METHOD;
        break;
    case 1:
        if (f & NMF_PROPSET) export_fail(EN_DOMAIN, EXL_SET_GET_SET);
        if (f & NMF_PROPGET) export_fail(EN_DOMAIN, EXL_SET_GET_GET);
        f = (f | NMF_PROPGET) & ~NMF_METHOD;
        break;
    case 2:
        if (f & NMF_PROPSET) export_fail(EN_DOMAIN, EXL_SET_SET_SET);
        if (f & NMF_PROPGET) export_fail(EN_DOMAIN, EXL_SET_SET_GET);
        f = (f | NMF_PROPSET) & ~NMF_METHOD;
        break;
    default: export_fail(EN_DOMAIN, EXL_SET_KIND_WORD);
    }
    if (ws_array_count(p) == 2) {
        Word name = ws_array_data(p)[1];
        if (!is_chars(block_of(name))) export_fail(EN_DOMAIN, EXL_SET_PROPERTY);
        info->property = text_of(name);
    }
}

// The modifier mask of a parameter: In, and a bit for each word.
static int32_t net_param_modifiers(Word v) {
    Word *p = block_of(v);
    if (!is_nested(p)) export_fail(EN_DOMAIN, EXL_PARAM_MODS_NESTED);
    if (ws_rank(p) != 1) export_fail(EN_RANK, EXL_PARAM_MODS_RANK);
    int32_t mask = NPM_IN;
    for (Word i = 0; i < ws_array_count(p); i++) {
        Word item = ws_array_data(p)[i];
        Word *w = block_of(item);
        if (!is_chars(w)) export_fail(EN_DOMAIN, EXL_PARAM_WORD_DOMAIN);
        if (ws_rank(w) != 1) export_fail(EN_RANK, EXL_PARAM_WORD_RANK);
        int k = net_word_index(text_of(item), ParamWords, 4);
        if (k < 0) export_fail(EN_DOMAIN, EXL_PARAM_MODS_WORD);
        mask |= 1 << k;
    }
    return mask;
}

// One parameter: (type), (type name) or (type name modifiers); a type alone may be given as
// its text.
static void add_parameter(NetMethodInfo *info, Word v, Word index) {
    Word *p = block_of(v);
    std::u16string type, name;
    int32_t mask = NPM_IN;
    if (is_chars(p) && ws_rank(p) == 1) {
        type = text_of(v);
    } else {
        if (!p || ws_rank(p) != 1) export_fail(EN_RANK, EXL_SET_PARAM_RANK);
        if (ws_array_count(p) > 3) export_fail(EN_LENGTH, EXL_SET_PARAM_LENGTH);
        Word *items = ws_array_data(p);
        Word n = ws_array_count(p);
        if (!is_nested(p)) export_fail(EN_DOMAIN, EXL_SET_PARAM_RANK);
        if (n > 0) type = type_text(items[0], EXL_SET_PARAM_RANK);
        if (n > 1) name = type_text(items[1], EXL_SET_PARAM_RANK);
        if (n > 2) mask = net_param_modifiers(items[2]);
    }
    net_check_type_name(type, object_space_of(index));
    info->types.push_back(type);
    info->names.push_back(name);
    info->masks.push_back(mask);
}

// The function name of the message: a name of the space (else DOMAIN ERROR at line).
static Word *function_entry(Word space, Word name_value, int line, std::u16string *name) {
    Word *p = block_of(name_value);
    if (!is_chars(p) || ws_rank(p) > 1 || !ws_array_count(p)) export_fail(EN_DOMAIN, line);
    *name = text_of(name_value);
    Word *e = ns_symbol_in(space, name->c_str(), name->size(), false);
    if (!e || sym_class(e) == NC_UNDEFINED) export_fail(EN_DOMAIN, line);
    return e;
}

int net_set_method_info(Word index) {
    Word space = object_space_of(index);
    std::u16string name;
    function_entry(space, qdq_message_param(1), EXL_SET_NAME, &name);
    NetMethodInfo info;
    Word length = qdq_message_length();
    if (length >= 2147483648LL) err_raise(EN_LIMIT, EXPORT_DETAIL_LIMIT, 0, EXPORT_SOURCE, EXL_SET_LIMIT);
    for (const std::u16string &w : word_list(qdq_message_param(2), EXL_SET_WORD)) {
        int k = net_word_index(w, ModifierWords, 11);
        if (k < 0) export_fail(EN_DOMAIN, EXL_SET_WORD);
        set_modifier(&info.flags, k);
    }
    Word result = qdq_message_param(3);
    if (result) info.result = type_text(result, EXL_SET_RESULT);
    Word params = qdq_message_param(4);
    if (!is_empty(params)) {
        if (!is_nested(block_of(params))) export_fail(EN_DOMAIN, EXL_SET_PARAMS_NESTED);
        if (ws_rank(ws_ptr(params)) != 1) export_fail(EN_RANK, EXL_SET_PARAMS_RANK);
    }
    set_kind(&info, qdq_message_param(5));
    if (length > 7) export_fail(EN_DOMAIN, EXL_SET_EXTRA);
    Word count = is_empty(params) ? 0 : ws_array_count(ws_ptr(params));
    net_check_type_name(info.result, object_space_of(index));
    // Each type check can move the message: the parameters are read from it again each time.
    for (Word i = 0; i < count; i++) add_parameter(&info, ws_array_data(ws_ptr(qdq_message_param(4)))[i], index);
    // Read again: the function's look-up pushed a frame, which can move the space.
    net_method_info_store(object_space_of(index), name.c_str(), info);
    return 1;
}

void net_method_info_store(Word space, const char16_t *name, const NetMethodInfo &info) {
    LocalRoot held;
    roots_link(&held, ws_counted(space));
    Word record = ws_word(record_of(info));  // its count goes to the hidden name
    ns_set_hidden_value(held.value, record_name(name).c_str(), record);
    roots_unlink(&held);  // held, and counted, while the name is made
    slot_release(&held.value);
}

// ---- GetMethodInfo ----

int net_get_method_info(Word index) {
    std::u16string name;
    Word *e = function_entry(object_space_of(index), qdq_message_param(1), EXL_GET_NAME, &name);
    if (sym_class(e) != NC_FUNCTION) export_fail(EN_DOMAIN, EXL_GET_FUNCTION);
    if (!ws_is_block(e[SYM_VALUE]) || ws_kind(ws_ptr(e[SYM_VALUE])) != BK_FNBODY)
        export_fail(EN_DOMAIN, EXL_GET_DEFINED);
    NetMethodInfo info;
    // The space read again: the function's look-up can move it.
    net_method_info_of(object_space_of(index), name.c_str(), &info);
    std::vector<std::u16string> modifiers{info.flags & NMF_STATIC ? u"Static" : u"Virtual"};
    static const struct { int32_t bit; const char16_t *word; } Shown[] = {
        {NMF_PUBLIC, u"Public"}, {NMF_CONSTRUCTOR, u"Constructor"}, {NMF_CLASS_CONSTRUCTOR, u"ClassConstructor"},
        {NMF_WEBMETHOD, u"WebMethod"}, {NMF_PROTECTED, u"Protected"},
    };
    for (const auto &s : Shown)
        if (info.flags & s.bit) modifiers.push_back(s.word);
    LocalRoot out, params;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 4)));
    put_item(&out, 0, text_vector(modifiers));
    put_item(&out, 1, pk_vector_from_wstr(info.result.c_str()));
    if (info.types.empty()) {
        put_item(&out, 2, ws_alloc_array(ET_BOOL, 1, 0));
    } else {
        roots_link(&params, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)info.types.size())));
        for (size_t i = 0; i < info.types.size(); i++)
            put_item(&params, (Word)i, text_vector({info.types[i], info.names[i]}));
        roots_unlink(&params);
        put_item(&out, 2, ws_ptr(params.value));
    }
    const char16_t *kind = info.flags & NMF_PROPGET ? u"PropGet" : info.flags & NMF_PROPSET ? u"PropSet" : u"Method";
    put_item(&out, 3, text_vector({kind, info.property}));
    roots_unlink(&out);
    qdq_set_method_result(out.value);
    return 1;
}

// ---- Fields ----

int net_get_field_info(Word) { export_fail(EN_DOMAIN, EXL_GET_FIELD); }

int net_set_field_info(Word index) {
    int32_t flags = 0;
    std::u16string name, type;
    bool named = false, typed = false;
    if (Word v = qdq_message_param(1)) {
        Word *p = block_of(v);
        if (!p || ws_kind(p) != BK_SIMPLE) export_fail(EN_DOMAIN, EXL_FIELD_NAME_SIMPLE);
        if (!ws_is_char_type(ws_elem_type(p))) export_fail(EN_DOMAIN, EXL_FIELD_NAME_CHARS);
        if (ws_rank(p) != 1) export_fail(EN_DOMAIN, EXL_FIELD_NAME_RANK);
        name = text_of(v);
        named = true;
    }
    for (const std::u16string &w : word_list(qdq_message_param(2), EXL_FIELD_WORD)) {
        switch (net_word_index(w, FieldWords, 9)) {
        case 0:
            if (flags & NFF_PUBLIC) export_fail(EN_DOMAIN, EXL_FIELD_PRIVATE);
            flags &= ~NFF_PUBLIC;
            break;
        case 1:
            if (flags & NFF_PUBLIC) export_fail(EN_DOMAIN, EXL_FIELD_PUBLIC);
            flags |= NFF_PUBLIC;
            break;
        case 2: flags |= NFF_PROTECTED; break;
        case 3:
            if (flags & NFF_STATIC) export_fail(EN_DOMAIN, EXL_FIELD_VIRTUAL);
            flags |= NFF_VIRTUAL;
            break;
        case 4: flags |= NFF_STATIC; break;
        case 6: flags |= NFF_FINAL; break;
        default: export_fail(EN_DOMAIN, EXL_FIELD_WORD);  // Abstract, Override, Shared and others
        }
    }
    if (Word v = qdq_message_param(3)) {
        type = type_text(v, EXL_FIELD_TYPE);
        typed = true;
    }
    if (qdq_message_length() > 5) export_fail(EN_DOMAIN, EXL_FIELD_EXTRA);
    if (!typed) export_fail(EN_DOMAIN, EXL_FIELD_NO_TYPE);
    if (!named || name.empty()) export_fail(EN_DOMAIN, EXL_FIELD_NO_NAME);
    net_check_type_name(type, object_space_of(index));
    // The field's declaration, made as the class layer makes a script's fields (in the space
    // read again: the type check can move it).
    Word *e = ns_symbol_in(object_space_of(index), name.c_str(), name.size(), true);
    if (!e) export_fail(EN_DOMAIN, EXL_FIELD_NO_NAME);
    LocalRoot entry;
    roots_link(&entry, ws_counted(ws_word(e)));
    Word *f = oo_field_new(flags);
    f[FM_SYMBOL] = ws_counted(entry.value);
    LocalRoot field;
    roots_link(&field, ws_word(f));
    Word *t = pk_vector_from_wstr(type.c_str());
    ws_ptr(field.value)[FM_TYPE] = ws_word(t);
    e = ws_ptr(entry.value);
    slot_release(&e[SYM_VALUE]);
    e[SYM_VALUE] = field.value;
    field.value = 0;
    sym_set_class(e, NC_PROPERTY);
    e[2] |= SYMF_DECLARED | (flags & NFF_PUBLIC ? SYMF_PUBLIC : 0);
    roots_unlink(&field);
    roots_unlink(&entry);
    slot_release(&entry.value);
    return 1;
}

// ---- Building the types ----

const int BRIDGE_EXPORT_ASSEMBLY = 22, BRIDGE_DEFINE_TYPE = 23, BRIDGE_DEFINE_METHOD = 24, BRIDGE_DEFINE_FIELD = 25,
          BRIDGE_DEFINE_EVENT = 26,
          BRIDGE_COMPLETE_TYPE = 29, BRIDGE_FINISH_ASSEMBLY = 30, BRIDGE_NESTED_TYPE = 81;
const Word NSF_NET_TYPE_SPACE = 0x10, NSF_PRIVATE_CLASS = 0x10000000;
const char16_t NET_ACTIVE_WORKSPACE_NAME[] = u"QuorvaActiveWorkspace";

// The record slot 22 takes: its size, the options, a local root.
struct NetExportRecord {
    uint64_t size;
    const BindOptions *options;
    LocalRoot root;
};
static_assert(sizeof(NetExportRecord) == 56);

// One method as slot 24 takes it (full type names; the APL function by its full name).
struct NetExportMethod {
    const char16_t *name;
    int32_t flags;
    int32_t count;
    const char16_t *result;
    const char16_t *const *types;
    const char16_t *const *names;
    const int32_t *masks;
    const char16_t *apl;
    const char16_t *property;  // of a PropGet or PropSet, else empty
};

static std::u16string space_full_name(Word space) {
    size_t n = ns_name_length(space);
    std::u16string name(n, u' ');
    ns_name_write(space, name.data() + n);
    return name;
}

bool net_exportable_class(Word value) {
    Word *ns = ns_space_of(value);
    if (!ns || (ns[NS_FLAGS] & (NSF_INTERFACE | NSF_NET_TYPE_SPACE | NSF_PRIVATE_CLASS | NSF_INSTANCE))) return false;
    Word index = gui_index_of_value(value);
    if (index) return gui_is_net_type(index);
    if (!(ns[NS_FLAGS] & NSF_CLASS)) return false;
    Word info = ns[NS_CLASS];
    return !ws_is_block(info) || !ws_array_data(ws_ptr(info))[CI_BASE];
}

// Walks the spaces below space depth first: each exportable one is counted and, when out is
// given, stored (counted) at the next place. A class's members (its nested classes among them)
// are in its own level's table. Nothing is allocated on the way.
static void collect_below(Word space, Word *out, Word *count, int depth) {
    Word *ns = ns_space_of(space);
    if (!ns || depth > 64) return;
    Word tables[2] = {ns[NS_TABLE], 0};
    if ((ns[NS_FLAGS] & NSF_CLASS) && !(ns[NS_FLAGS] & NSF_INSTANCE)) tables[1] = oo_level_symtab(space);
    for (int k = 0; k < 2; k++) {
        if (!ws_is_block(tables[k]) || (k && tables[1] == tables[0])) continue;
        Word *table = ws_ptr(tables[k]);
        for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e)) {
            if (sym_class(e) != NC_NAMESPACE || !ns_space_of(e[SYM_VALUE])) continue;
            Word v = e[SYM_VALUE];
            // A space whose parent is another is a reference to a space named elsewhere.
            if (ns_space_of(ns_space_of(v)[NS_PARENT]) != ns_space_of(space)) continue;
            if (net_exportable_class(v)) {
                if (out) out[*count] = ws_counted(v);
                ++*count;
            }
            collect_below(v, out, count, depth + 1);
        }
    }
}

// The pending classes: a nested vector of the exportable spaces (an empty numeric vector
// when there are none).
static Word *net_collect_classes() {
    Word root = root_slot(RT_ROOT_SPACE), n = 0;
    collect_below(root, nullptr, &n, 0);
    if (!n) return ws_alloc_array(ET_BOOL, 1, 0);
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    Word k = 0;
    collect_below(root_slot(RT_ROOT_SPACE), ws_array_data(v), &k, 0);
    return v;
}

// The name of the type a class is exported as: its full name without the root's "#.", at
// most 255 characters.
static std::u16string net_class_full_name(Word space) {
    std::u16string full = space_full_name(space);
    if (full.compare(0, 2, u"#.") == 0) full = full.substr(2);
    if (full.size() > 255) full.resize(255);
    return full;
}

std::u16string net_exported_type_name(Word space, const std::u16string &name) {
    std::u16string full;
    if (name.empty() || !ns_space_of(space)) return full;
    // As a name of the class's code would be found: in its space, then in the spaces around.
    SpaceSave save;
    ns_save_space(&save);
    ns_set_current(space);
    for (int depth = 0; depth <= NS_MAX_ANCESTORS + 1; depth++) {
        Word *e = sym_resolve_text16(name.c_str(), (Word)name.size());
        if (e && sym_class(e) == NC_NAMESPACE && net_exportable_class(e[SYM_VALUE])) {
            full = net_class_full_name(e[SYM_VALUE]);
            break;
        }
        Word parent = ns_current()[NS_PARENT];
        if (!ns_space_of(parent)) break;
        ns_set_current(parent);
    }
    ns_restore_saved(&save);
    return full;
}

// A type name of a signature of the class (its space current) as its full name: the type of
// an exported class it names, else through the class's ⎕USING; System.Object for none.
static std::u16string full_type_name(const std::u16string &name) {
    if (name.empty()) return u"System.Object";
    std::u16string exported = net_exported_type_name(root_slot(RT_CURRENT_SPACE), name);
    if (!exported.empty()) return exported;
    LocalRoot slot;
    roots_link(&slot, ws_word(pk_vector_from_wstr(name.c_str())));
    uint64_t type = 0;
    int found = using_resolve_type(&slot.value, using_probe_type, &type);
    if (found == 1 && type) net_release(type);
    std::u16string full = found ? text_of(slot.value) : name;
    roots_unlink(&slot);
    slot_release(&slot.value);
    return full;
}

// The base type's name of a class (its space current): its APL base class's full name, else
// its NetType object's BaseClass through ⎕USING; at most 255 characters, empty for none.
static std::u16string net_base_class_text(Word space) {
    std::u16string base;
    Word *ns = ns_space_of(space);
    Word info = ns[NS_CLASS];
    Word apl_base = ns[NS_FLAGS] & NSF_CLASS && ws_is_block(info) ? ws_array_data(ws_ptr(info))[CI_BASE] : 0;
    if (ns_space_of(apl_base)) {
        base = net_class_full_name(apl_base);
    } else if (Word index = gui_index_of_value(space)) {
        net_text_of(net_object_property(index, NET_P_BASE_CLASS), &base, NET_CLASS_NAME_MAX, true);
        if (!base.empty()) base = full_type_name(base);
    }
    if (base.size() > 255) base.resize(255);
    return base;
}

// The interfaces the class's NetType object names (its space current): each name through
// ⎕USING as its full name, separated by ",", at most 1023 characters; empty for none.
static std::u16string net_interfaces_text(Word space) {
    std::u16string text;
    Word index = gui_index_of_value(space);
    Word v = index ? net_object_property(index, NET_P_INTERFACES) : 0;
    if (!ws_is_block(v)) return text;
    Word n = ws_kind(ws_ptr(v)) == BK_NESTED ? ws_array_count(ws_ptr(v)) : 1;
    for (Word i = 0; i < n; i++) {
        std::u16string name;
        Word item = ws_kind(ws_ptr(v)) == BK_NESTED ? ws_array_data(ws_ptr(v))[i] : v;
        if (!net_text_of(item, &name, NET_CLASS_NAME_MAX, true) || name.empty()) continue;
        if (!text.empty()) text += u',';
        text += full_type_name(name);
    }
    if (text.size() > 1023) text.resize(1023);
    return text;
}

// Calls fn(entry, short name) once for each name of the class (its space current): a class's
// functions are in its own table, and the level entering it selects may hold more.
template <class F> static void for_each_member(Word space, F fn) {
    std::vector<std::u16string> seen;
    Word tables[2] = {ns_space_of(space)[NS_TABLE], root_slot(RT_SYMTAB)};
    for (int k = 0; k < 2; k++) {
        if (!ws_is_block(tables[k]) || (k && tables[1] == tables[0])) continue;
        Word *table = ws_ptr(tables[k]);
        for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e)) {
            char16_t name[256];
            size_t n = sym_full_name(e, name, 256);
            if (n >= 256) continue;
            std::u16string full(name, n);
            std::u16string last = full.substr(full.rfind(u'.') + 1);
            if (std::find(seen.begin(), seen.end(), last) != seen.end()) continue;
            seen.push_back(last);
            fn(e, last);
        }
    }
}

// A member of the type through slot 24 or 25 with its record; 1 when the bridge defined it.
static int define_member(const BridgeFn *t, int slot, uint64_t builder, uint64_t type, const void *record) {
    LocalRoot symbol;
    roots_link(&symbol, 0);
    int ok = bridge_slot<int32_t>(t, slot, builder, type, &symbol, record) ? 1 : 0;
    roots_unlink(&symbol);
    net_clear_flags();
    return ok;
}

// The methods of the class (its space current): each defined function with a signature that
// is Public or Protected, through slot 24. Answers 1 when every one was defined.
static int define_methods(const BridgeFn *t, uint64_t builder, uint64_t type, Word space) {
    std::vector<std::u16string> names;
    for_each_member(space, [&](Word *e, const std::u16string &name) {
        if (sym_class(e) == NC_FUNCTION && ws_is_block(e[SYM_VALUE]) && ws_kind(ws_ptr(e[SYM_VALUE])) == BK_FNBODY)
            names.push_back(name);
    });
    std::u16string prefix = space_full_name(space) + u".";
    int ok = 1;
    for (const std::u16string &fn : names) {
        NetMethodInfo info;
        if (!net_method_info_of(space, fn.c_str(), &info) || !(info.flags & (NMF_PUBLIC | NMF_PROTECTED))) continue;
        std::u16string result = info.result.empty() && !(info.flags & NMF_PROPGET) ? u"" : full_type_name(info.result);
        std::vector<std::u16string> types;
        for (const std::u16string &p : info.types) types.push_back(full_type_name(p));
        if (info.flags & NMF_PROPSET) {  // the value set is one more parameter
            types.push_back(u"System.Object");
            info.names.push_back(u"");
            info.masks.push_back(NPM_IN);
        }
        std::vector<const char16_t *> tp, np;
        for (size_t i = 0; i < types.size(); i++) tp.push_back(types[i].c_str()), np.push_back(info.names[i].c_str());
        std::u16string apl = prefix + fn;
        NetExportMethod m{fn.c_str(), info.flags, (int32_t)types.size(), result.c_str(), tp.data(), np.data(),
                          info.masks.data(), apl.c_str(), info.property.c_str()};
        ok &= define_member(t, BRIDGE_DEFINE_METHOD, builder, type, &m);
        if (!ok) break;
    }
    return ok;
}

// One field as slot 25 takes it: its name, flags and full type name.
struct NetExportField {
    const char16_t *name;
    int32_t flags;
    const char16_t *type;
};

// The fields of the class (its space current): each name whose value is a field declaration,
// through slot 25 with its flags and type. Answers 1 when every one was defined.
static int define_fields(const BridgeFn *t, uint64_t builder, uint64_t type, Word space) {
    struct Field {
        std::u16string name, type;
        int32_t flags;
    };
    std::vector<Field> fields;
    for_each_member(space, [&](Word *e, const std::u16string &name) {
        Word v = e[SYM_VALUE];
        if (sym_class(e) == NC_PROPERTY && ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT &&
            ((ws_ptr(v)[2] >> 4) & 0xFFF) == FIELD_SUBTYPE)
            fields.push_back({name, text_of(ws_ptr(v)[FM_TYPE]), (int32_t)ws_ptr(v)[FM_FLAGS]});
    });
    int ok = 1;
    for (Field &f : fields) {
        std::u16string full = full_type_name(f.type);
        NetExportField record{f.name.c_str(), f.flags, full.c_str()};
        ok &= define_member(t, BRIDGE_DEFINE_FIELD, builder, type, &record);
        if (!ok) break;
    }
    return ok;
}

// One event as slot 26 takes it: its name and its member flags (public, shared).
struct NetExportEvent {
    const char16_t *name;
    int32_t flags;
};

// The events the class declares (its space current), through slot 26. Answers 1 when every
// one was defined.
static int define_events(const BridgeFn *t, uint64_t builder, uint64_t type, Word space) {
    std::vector<std::pair<std::u16string, int32_t>> events;
    for_each_member(space, [&](Word *e, const std::u16string &name) {
        Word v = e[SYM_VALUE];
        if (sym_class(e) == NC_PROPERTY && oo_is_event_member(v))
            events.push_back({name, (int32_t)(ws_ptr(v)[EM_FLAGS] & (MF_PUBLIC | MF_SHARED))});
    });
    int ok = 1;
    for (auto &ev : events) {
        NetExportEvent record{ev.first.c_str(), ev.second};
        ok &= define_member(t, BRIDGE_DEFINE_EVENT, builder, type, &record);
        if (!ok) break;
    }
    return ok;
}

// Runs fn(space) for each pending class in turn with its space current; stops at the first
// that answers 0. Answers that (1 when all went).
template <class F> static int for_each_pending(LocalRoot *pending, F fn) {
    int ok = 1;
    Word n = ws_kind(ws_ptr(pending->value)) == BK_NESTED ? ws_array_count(ws_ptr(pending->value)) : 0;
    for (Word i = 0; i < n && ok; i++) {
        LocalRoot space;
        roots_link(&space, ws_counted(ws_array_data(ws_ptr(pending->value))[i]));
        ns_push_frame();
        net_enter_space(space.value);
        ok = fn(space.value);
        ns_pop_frame();
        roots_unlink(&space);
        slot_release(&space.value);
    }
    return ok;
}

// The type builder of a class through slot 23: its first asking defines the type with its
// base and interfaces; asked again with the name alone, the builder made then.
static uint64_t define_type(const BridgeFn *t, uint64_t builder, Word space, bool first) {
    std::u16string full = net_class_full_name(space), base, interfaces;
    uint64_t list = 0;
    if (first) {
        base = net_base_class_text(space);
        interfaces = net_interfaces_text(space);
        list = (uint64_t)(uintptr_t)using_handle();
    }
    Word index = first ? gui_index_of_value(space) : 0;
    LocalRoot cls;
    roots_link(&cls, 0);
    uint64_t type = bridge_slot<uint64_t>(t, BRIDGE_DEFINE_TYPE, builder, (uint64_t)0, &cls, (int64_t)index, full.c_str(),
                                          first ? base.c_str() : nullptr, first ? interfaces.c_str() : nullptr,
                                          (const char16_t *)nullptr, list, (int32_t)1);
    roots_unlink(&cls);
    net_clear_flags();
    return type;
}

// Defines the pending classes in two passes: first every type, then each type's members and
// its completion, so that a signature can name any type of the export. 1 when all went.
static int define_pending(const BridgeFn *t, uint64_t builder, LocalRoot *pending) {
    int ok = for_each_pending(pending, [&](Word space) {
        uint64_t type = define_type(t, builder, space, true);
        if (type) net_release(type);
        return type ? 1 : 0;
    });
    if (!ok) return 0;
    return for_each_pending(pending, [&](Word space) {
        uint64_t type = define_type(t, builder, space, false);
        int done = type != 0;
        if (done) done = define_methods(t, builder, type, space);
        if (done && t[BRIDGE_DEFINE_FIELD]) done = define_fields(t, builder, type, space);
        if (done && t[BRIDGE_DEFINE_EVENT]) done = define_events(t, builder, type, space);
        if (done) done = bridge_slot<int32_t>(t, BRIDGE_COMPLETE_TYPE, builder, type) ? 1 : 0;
        net_clear_flags();
        if (type) net_release(type);
        return done;
    });
}

// The export of the pending classes into an assembly: file names for slot 30 (null for the
// active workspace's); the assembly's reference, 0 when a step was refused.
static uint64_t export_assembly(BindOptions *options, const char16_t *file, const char16_t *second, int thread_table) {
    bridge_load_library();
    const BridgeFn *t = bridge_select((int)thread_current_tid(), 0, nullptr);
    if (!t || !t[BRIDGE_EXPORT_ASSEMBLY] || !t[BRIDGE_FINISH_ASSEMBLY]) return 0;
    ns_push_frame();
    ns_set_current(root_slot(RT_ROOT_SPACE));
    NetExportRecord record{sizeof(NetExportRecord), options, {}};
    roots_link(&record.root, 0);
    uint64_t builder = bridge_slot<uint64_t>(t, BRIDGE_EXPORT_ASSEMBLY, &record, thread_table ? (uint64_t)(uintptr_t)t : 0);
    roots_unlink(&record.root);
    net_clear_flags();
    uint64_t assembly = 0;
    if (builder) {
        LocalRoot pending;
        roots_link(&pending, ws_word(net_collect_classes()));
        int ok = define_pending(t, builder, &pending);
        roots_unlink(&pending);
        slot_release(&pending.value);
        // A file carries the workspace, saved clean: without it a program that loads the file
        // would start an interpreter without the classes. A save that is refused refuses the
        // export, as for every bound file; its reason goes to the Status window and, echoed, to
        // a console session's standard error.
        bool refused = file && ok && !bind_save_temp_workspace(options, STATUS_ERROR | STATUS_ECHO);
        if (refused) ok = 0;
        else assembly = bridge_slot<uint64_t>(t, BRIDGE_FINISH_ASSEMBLY, builder, file, second, (const void *)options);
        bind_remove_temp_workspace(options);
        net_clear_flags();
        net_release(builder);
        if (!ok && assembly) {
            net_release(assembly);
            assembly = 0;
        }
    }
    ns_pop_frame();
    return assembly;
}

// Each pending class without a GUI object gets a NetType object: its instances made from .NET
// come from it, and signatures can be declared through it.
static void net_give_nettype_objects() {
    LocalRoot pending;
    roots_link(&pending, ws_word(net_collect_classes()));
    Word *p = ws_ptr(pending.value);
    Word n = ws_kind(p) == BK_NESTED ? ws_array_count(p) : 0;
    for (Word i = 0; i < n; i++) {
        Word space = ws_array_data(ws_ptr(pending.value))[i];
        if (!gui_index_of_value(space)) net_new_type_object(space, 0);
    }
    roots_unlink(&pending);
    slot_release(&pending.value);
}

// A NetType object whose class is exported under the type name (in arg).
static int exported_as(Word index, void *arg) {
    if (!gui_is_net_type(index)) return 0;
    Word space = gui_object_block(index)[GOB_SPACE];
    return ns_space_of(space) && net_class_full_name(space) == *static_cast<const std::u16string *>(arg);
}

Word net_export_object(Word index, uint64_t object) {
    if (index <= 0 || !object) return index;
    char16_t buffer[256];
    int n = bridge_type_name((int)thread_current_tid(), object, 0, buffer, 256, 0);
    net_clear_flags();
    if (n <= 0 || n > 255) return index;
    std::u16string type(buffer, (size_t)n);
    if (exported_as(index, &type)) return index;
    Word found = gui_find_object(exported_as, &type);
    return found ? found : index;
}

uint64_t net_nested_type(Word cls) {
    Word index = gui_index_of_value(cls);
    if (!index || !gui_is_net_type(index)) return 0;
    if (uint64_t type = gui_net_ref2(index)) return type;
    Word *naming = ns_naming_symbol(cls);
    if (!naming) return 0;
    Word *space = ns_space_of(cls);
    Word parent = space[NS_PARENT];
    Word *outer_space = ws_is_block(parent) ? ns_space_of(parent) : nullptr;
    uint64_t outer = 0;
    std::u16string name;
    if (outer_space && (outer_space[NS_FLAGS] & NSF_CLASS) && gui_index_of_value(parent)) {
        // A class inside a class: its own name within the enclosing class's type.
        outer = net_nested_type(parent);
        if (!outer) return 0;
        name = sym_name_u16(ns_naming_symbol(cls));
    } else {
        name = net_class_full_name(cls);
    }
    uint64_t list = (uint64_t)(uintptr_t)using_handle();
    const BridgeFn *t = bridge_select((int)thread_current_tid(), 0, nullptr);
    uint64_t type = t && t[BRIDGE_NESTED_TYPE] ? bridge_slot<uint64_t>(t, BRIDGE_NESTED_TYPE, outer, list, name.c_str()) : 0;
    net_clear_flags();
    if (type) gui_set_net_ref2(gui_index_of_value(cls), type);
    return type;
}

// Each pending class's exported type, enclosing classes first (net_nested_type finds those
// itself).
static void net_find_exported_types() {
    LocalRoot pending;
    roots_link(&pending, ws_word(net_collect_classes()));
    Word *p = ws_ptr(pending.value);
    Word n = ws_kind(p) == BK_NESTED ? ws_array_count(p) : 0;
    for (Word i = 0; i < n; i++) net_nested_type(ws_array_data(ws_ptr(pending.value))[i]);
    roots_unlink(&pending);
    slot_release(&pending.value);
}

void net_active_workspace() {
    bridge_load_library();
    net_give_nettype_objects();
    BindOptions options;
    memset(&options, 0, sizeof options);
    std::char_traits<char16_t>::copy(options.output_file, NET_ACTIVE_WORKSPACE_NAME,
                                     std::char_traits<char16_t>::length(NET_ACTIVE_WORKSPACE_NAME));
    options.file_type = BIND_TYPES;
    uint64_t assembly = export_assembly(&options, nullptr, nullptr, 1);
    if (assembly) {
        net_release_active_assembly();
        net_active_assembly = assembly;
        ns_push_frame();
        ns_set_current(root_slot(RT_ROOT_SPACE));
        net_find_exported_types();
        ns_pop_frame();
    }
    slot_release(&Rslt());
    Rslt() = ws_word(pk_int_scalar(assembly ? 1 : 0));
}

int net_export_assembly(BindOptions *options) {
    uint64_t assembly = export_assembly(options, options->output_file, options->aux_file[0] ? options->aux_file : nullptr, 0);
    if (assembly) net_release(assembly);
    return assembly ? 1 : 0;
}

// ---- Browsing for an assembly ----

// The file the "Browse .NET Assembly" dialog chose, empty when none was: the program's file
// dialogs are not built yet, so no file is ever chosen.
static std::u16string assembly_dialog_file(QwHwnd) { return u""; }

int net_load_assembly_file(const std::u16string &path) {
    bridge_load_library();
    char16_t error[1024] = {};
    if (bridge_load_assembly((int)thread_current_tid(), path.c_str(), error, 1024)) return 1;
    status_error(u"The assembly could not be loaded. The error reported was: \"%ls\"", (const char16_t *)error);
    return 0;
}

void net_load_assembly_dialog(QwHwnd owner) {
    std::u16string file = assembly_dialog_file(owner);
    if (!file.empty()) net_load_assembly_file(file);
}

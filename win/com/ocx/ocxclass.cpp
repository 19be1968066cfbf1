// OCX classes and what OCX objects say about their members (see ocxclass.h).
#include "com/ocx/ocxclass.h"

#include <cstdlib>
#include <cwctype>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "char_macros.h"
#include "com/ocx/ocxevents.h"
#include "com/ocx/ocxprops.h"
#include "com/ocx/ocxsite.h"
#include "com/reglookup.h"
#include "com/server/exportdef.h"
#include "com/tlib/tlib.h"
#include "com/vconv.h"
#include "com/vtnames.h"
#include "dotnet/members.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/vocab.h"
#include "host/com/comruntime.h"
#include "host/system/help.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "session/dlgsub.h"
#include "sets/sets.h"

namespace {

const char OCXCLASS_SOURCE[] = "ocxclass";
enum OcxClassLine {
    OCL_NO_ARRAY = 1109, OCL_HELP_TYPE = 1778, OCL_HELP_RANK = 1781, OCL_HELP_LONG = 1784, OCL_HELP_NAME = 1787,
    OCL_HELP_MEMBER = 1803, OCL_HELP_NO_FILE = 1812,
};
const int OCX_NAME_MAX = 255;
const int32_t MEMBERID_NIL_ = -1;

// The class records by the OCXClass object they belong to; a record outlives its object while
// controls made under it live (their states point to it).
struct OcxClassEntry {
    OcxClassEntry *next;
    Word index;
    OcxClassRecord *record;
};
OcxClassEntry *ocx_classes;

OcxClassEntry **ocx_class_link(Word index) {
    OcxClassEntry **link = &ocx_classes;
    while (*link && (*link)->index != index) link = &(*link)->next;
    return link;
}

OcxClassRecord *ocx_record_for(Word index, bool make) {
    OcxClassEntry **link = ocx_class_link(index);
    if (*link) return (*link)->record;
    if (!make) return nullptr;
    OcxClassEntry *e = static_cast<OcxClassEntry *>(calloc(1, sizeof(OcxClassEntry)));
    OcxClassRecord *rec = static_cast<OcxClassRecord *>(calloc(1, sizeof(OcxClassRecord)));
    if (!e || !rec) {
        free(e);
        free(rec);
        return nullptr;
    }
    rec->count = 1;
    e->index = index;
    e->record = rec;
    *link = e;
    return rec;
}

void ocx_record_release(OcxClassRecord *rec) {
    if (!rec || --rec->count > 0) return;
    free(rec->help_file);
    if (rec->factory) com_release(rec->factory);
    free(rec);
}

int ocx_kind(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return -1;
    if (r[GREC_KIND] == GK_OCXCONTROL) return GK_OCXCONTROL;
    return r[GREC_CLASS];
}

std::u16string ocx_bstr_text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// The default interface of the coclass in the library, or 0.
Word ocx_default_interface(Word library, ComObject *typelib, const ComGuid &clsid, int32_t flags) {
    ComObject *cls = nullptr;
    if (typelib_type_info_of_guid(typelib, clsid, &cls) != COM_S_OK || !cls) return 0;
    TYPEATTR *attr = nullptr;
    ComGuid iid{};
    bool found = false;
    if (typeinfo_type_attr(cls, &attr) == COM_S_OK && attr) {
        for (uint32_t i = 0; i < attr->cImplTypes && !found; i++) {
            int32_t f = 0;
            HREFTYPE ref = 0;
            ComObject *ti = nullptr;
            if (typeinfo_impl_type_flags(cls, i, &f) != COM_S_OK || !(f & 1) || (f & 2)) continue;  // default, not source
            if (typeinfo_ref_of_impl_type(cls, i, &ref) != COM_S_OK || typeinfo_ref_type_info(cls, ref, &ti) != COM_S_OK)
                continue;
            TYPEATTR *ia = nullptr;
            if (typeinfo_type_attr(ti, &ia) == COM_S_OK && ia) {
                iid = ia->guid;
                found = true;
                typeinfo_release_type_attr(ti, ia);
            }
            com_release(ti);
        }
        typeinfo_release_type_attr(cls, attr);
    }
    com_release(cls);
    return found ? tlib_find_interface(library, iid, 1, flags) : 0;
}

// The class's registered type library bound to the object (words 14 and 15), its help file kept.
void ocx_class_bind_library(Word index, OcxClassRecord *rec) {
    ComGuid libid{};
    int32_t major = 0, minor = 0;
    if (!reg_typelib_of(rec->clsid, &libid, &major, &minor)) return;
    ComObject *typelib = nullptr;
    if (LoadRegTypeLib(libid, (uint16_t)major, (uint16_t)minor, LOCALE_SYSTEM_DEFAULT, &typelib) != COM_S_OK || !typelib)
        return;
    int32_t flags = tlib_object_flags(index);
    Word lib = tlib_library_for(nullptr, typelib, flags);
    if (!lib) lib = tlib_find_by_libid(libid, major, minor);
    BSTR help = nullptr;
    if (com_call<HResult>(typelib, TLS_GETDOCUMENTATION, -1, (BSTR *)nullptr, (BSTR *)nullptr, (uint32_t *)nullptr,
                          &help) == COM_S_OK && help && SysStringLen(help)) {
        std::u16string text = ocx_bstr_text(help);
        rec->help_file = static_cast<char16_t *>(calloc(text.size() + 1, sizeof(char16_t)));
        if (rec->help_file) memcpy(rec->help_file, text.c_str(), text.size() * sizeof(char16_t));
    }
    SysFreeString(help);
    if (lib) {
        LocalRoot held;
        roots_link(&held, ws_counted(lib));
        Word iface = ocx_default_interface(held.value, typelib, rec->clsid, flags);
        if (Word *b = tlib_object_block(index)) {
            word_slot_release(&b[14]);
            b[14] = ws_counted(held.value);
            word_slot_release(&b[15]);
            b[15] = iface ? ws_counted(iface) : 0;
        }
        roots_unlink(&held);
        slot_release(&held.value);
    }
    com_release(typelib);
}

Word ocx_text(const std::u16string &s) { return apl_from_wide(s.c_str()); }
Word ocx_text_list(const std::vector<std::u16string> &items) {
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)items.size())));
    Word *d = ws_array_data(ws_ptr(out.value));
    if (items.empty()) d[0] = ocx_text(u"");  // the prototype: the empty vector
    for (size_t i = 0; i < items.size(); i++) {
        Word item = ocx_text(items[i]);
        ws_array_data(ws_ptr(out.value))[i] = item;
    }
    roots_unlink(&out);
    return out.value;
}

// The object's ITypeInfo: its interface node's, else its dispatch's; counted, or null.
ComObject *ocx_object_typeinfo(Word index) {
    if (Word iface = tlib_object_names_interface(index))
        if (ComObject *ti = tlib_node_typeinfo(iface)) {
            com_add_ref(ti);
            return ti;
        }
    ComObject *disp = gui_object_dispatch(index), *ti = nullptr;
    if (disp && com_call<HResult>(disp, 4, 0u, gui_object_locale(index), &ti) == COM_S_OK) return ti;
    return nullptr;
}

// The help file the object's type information names (at most 256 characters).
std::u16string ocx_typeinfo_help_file(Word index) {
    ComObject *ti = ocx_object_typeinfo(index);
    if (!ti) return u"";
    BSTR file = nullptr;
    typeinfo_documentation(ti, MEMBERID_NIL_, nullptr, nullptr, nullptr, &file);
    com_release(ti);
    std::u16string text = ocx_bstr_text(file).substr(0, 256);
    SysFreeString(file);
    return text;
}

bool ocx_is_served(Word index) {
    int k = ocx_kind(index);
    return k == GC_OLESERVER || k == GC_ACTIVEXCONTROL;
}

// A simple character vector (rank at most 1) as text: false for anything else.
bool ocx_chars(Word v, std::u16string *out, int *error) {
    if (!ws_is_block(v)) return false;
    Word *a = ws_ptr(v);
    if (ws_rank(a) > 1) {
        *error = EN_RANK;
        return false;
    }
    if (ws_kind(a) != BK_SIMPLE || (ws_array_count(a) && !ws_is_char_type(ws_elem_type(a)))) {
        *error = EN_DOMAIN;
        return false;
    }
    char32_t buf[OCX_NAME_MAX + 1];
    int64_t n = pk_chars_to_str32(a, buf, OCX_NAME_MAX);
    out->clear();
    for (int64_t i = 0; i < n; i++) *out += buf[i] > 0xFFFF ? u'\xFFFD' : (char16_t)buf[i];
    return true;
}

void ocx_free_nodes(ParamNode *n) {
    while (n) {
        ParamNode *next = n->next;
        if (n->type_held) {
            roots_unlink(&n->type_record);
            slot_release(&n->type_record.value);
        }
        free(n);
        n = next;
    }
}

}  // namespace

// ---- Class life ----

int ocx_class_create(Word index, uint64_t *record) {
    *record = 0;
    OcxClassRecord *rec = ocx_record_for(index, true);
    if (!rec) return 420;
    *record = reinterpret_cast<uint64_t>(rec);
    ComGuid clsid{};
    if (int bad = ocx_resolve_clsid(index, &clsid)) return bad;
    ComObject *factory = nullptr;
    HResult hr = CoGetClassObject(&clsid, CLSCTX_INPROC_SERVER, nullptr, &IID_IClassFactory, &factory);
    if (hr != COM_S_OK || !factory) {
        ocx_record_create_failure(hr);
        return 416;
    }
    rec->clsid = clsid;
    if (rec->factory) com_release(rec->factory);
    rec->factory = factory;
    ocx_class_bind_library(index, rec);
    return 0;
}

void ocx_class_release(Word index) {
    if (ocx_kind(index) == GK_OCXCONTROL) {
        OcxControlState *s = ocx_state_of(index);
        if (s && s->cls) {
            ocx_record_release(s->cls);
            s->cls = nullptr;
        }
        return;
    }
    ocx_release_events(index);
    OcxClassEntry **link = ocx_class_link(index);
    if (OcxClassEntry *e = *link) {
        *link = e->next;
        ocx_record_release(e->record);
        free(e);
    }
}

Word ocx_class_of(Word index) {
    int k = ocx_kind(index);
    if (k == GC_OCXCLASS || k == GC_OLECLIENT) return index;
    if (k == GK_OCXCONTROL) return gui_ocx_class_or_self(index);
    return 0;
}

OcxClassRecord *ocx_class_record_of(Word index) {
    int k = ocx_kind(index);
    if (k == GK_OCXCONTROL) {
        OcxControlState *s = ocx_state_of(index);
        if (s && s->cls) return s->cls;
        Word cls = gui_ocx_class_or_self(index);
        return cls && cls != index ? ocx_record_for(cls, false) : nullptr;
    }
    return k == GC_OCXCLASS ? ocx_record_for(index, false) : nullptr;
}

ComObject *ocx_class_factory(Word index) {
    OcxClassRecord *rec = ocx_record_for(index, false);
    return rec ? rec->factory : nullptr;
}

void ocx_class_set_factory(Word index, ComObject *factory) {
    OcxClassRecord *rec = ocx_record_for(index, true);
    if (!rec) return;
    if (factory) com_add_ref(factory);
    if (rec->factory) com_release(rec->factory);
    rec->factory = factory;
}

OcxClassRecord *ocx_class_add_control(Word cls) {
    OcxClassRecord *rec = ocx_record_for(cls, false);
    if (rec) rec->count++;
    return rec;
}

// ---- Properties that describe OCX objects ----

Word ocx_verb_list(Word index) {
    std::vector<std::u16string> names;
    ComObject *ole = nullptr, *verbs = nullptr;
    if (ComObject **a = ocx_interface_array(index)) ole = a[OCX_A_OLEOBJECT];
    if (ole && com_call<HResult>(ole, 12, &verbs) == COM_S_OK && verbs) {  // IOleObject::EnumVerbs
        struct OleVerb {
            int32_t verb;
            char16_t *name;
            uint32_t flags, attribs;
        } one{};
        uint32_t got = 0, count = 0;
        while (com_call<HResult>(verbs, 3, 1u, &one, &got) == COM_S_OK && got == 1) {  // Next
            count++;
            free(one.name);  // the task allocator is the C heap here
        }
        com_call<HResult>(verbs, 5);  // Reset
        for (uint32_t i = 0; i < count && com_call<HResult>(verbs, 3, 1u, &one, &got) == COM_S_OK && got == 1; i++) {
            std::u16string name = one.name ? std::u16string(one.name) : std::u16string();
            names.push_back(name.substr(0, 1023));
            free(one.name);  // the task allocator is the C heap here
        }
        com_release(verbs);
    } else if (OcxClassRecord *rec = ocx_class_record_of(index)) {
        std::vector<ComOleVerb> registered;
        OleRegEnumVerbs(&rec->clsid, &registered);
        for (const ComOleVerb &v : registered) names.push_back(v.name.substr(0, 1023));
    }
    return ocx_text_list(names);
}

Word ocx_help_file(Word index) {
    if (ocx_kind(index) == GC_OLECLIENT) return ocx_text(ocx_typeinfo_help_file(index));
    OcxClassRecord *rec = ocx_class_record_of(index);
    return ocx_text(rec && rec->help_file ? rec->help_file : u"");
}

Word ocx_toolbox_bitmap(Word index) {
    // The registry names a bitmap resource of a Windows module, which cannot be loaded here: the
    // lookup is made and the value is that of a class without a toolbox bitmap.
    if (OcxClassRecord *rec = ocx_class_record_of(index)) {
        char16_t file[1024];
        int32_t resource = 0;
        reg_toolbox_bitmap(rec->clsid, file, 1024, &resource);
    }
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    Word bits = ws_word(pk_alloc_matrix(ET_INT16, 0, 0));
    ws_array_data(ws_ptr(out.value))[0] = bits;
    ws_array_data(ws_ptr(out.value))[1] = 0;
    Word map = ws_word(pk_alloc_matrix(ET_INT16, 0, 3));
    ws_array_data(ws_ptr(out.value))[1] = map;
    roots_unlink(&out);
    return out.value;
}

Word ocx_prop_list(Word index) {
    std::vector<std::u16string> names{u"Type"};
    if (Word iface = tlib_object_names_interface(index))
        tlib_for_each_property_member(iface, [](Word table, Word i, void *data) {
            char16_t name[OCX_NAME_MAX + 1];
            tlib_name16(tlib_member_slot(table, i, MS_NAMES), name, OCX_NAME_MAX + 1);
            static_cast<std::vector<std::u16string> *>(data)->push_back(name);
        }, &names);
    int cls = ocx_kind(index) == GK_OCXCONTROL ? (int)GC_OCXCONTROL : ocx_kind(index);
    gui_prop_list_fill(cls, 0, [](const char16_t *name, void *data) {
        static_cast<std::vector<std::u16string> *>(data)->push_back(name);
    }, &names);
    return set_unique_of(ocx_text_list(names));
}

// ---- ShowHelp ----

intptr_t help_show_file(const char16_t *file, uint32_t context) {
    std::u16string name = file ? file : u"";
    std::string path(4 * name.size() + 1, '\0');
    Word k = utf8_from_utf16(path.data(), path.size(), name.data(), name.size());
    path.resize(k > 0 ? (size_t)k : 0);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        msg_box_fmt("The file %s could not be found.", path.c_str());
        return 0;
    }
    std::u16string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    for (char16_t &c : tail) c = (char16_t)towupper((wint_t)c);
    intptr_t main = (intptr_t)(ocx_main_window ? ocx_main_window() : 0);
    if (tail != u".CHM") return help_winhelp(main, name.c_str(), context ? HELP_CONTEXT : HELP_CONTENTS, context);
    intptr_t answer = help_engine_fn(main, name.c_str(), HH_HELP_CONTEXT, context);
    if (!answer) answer = help_engine_fn(main, name.c_str(), HH_DISPLAY_TOPIC, 0);
    return answer;
}

int ocx_show_help(Word index, Word argument) {
    if (!ws_is_block(argument) || ws_array_count(ws_ptr(argument)) == 0) {
        std::u16string file = ocx_typeinfo_help_file(index);
        if (file.empty()) err_raise(EN_DOMAIN, 0, 0, OCXCLASS_SOURCE, OCL_HELP_NO_FILE);
        help_show_file(file.c_str(), 0);
        return 1;
    }
    Word *a = ws_ptr(argument);
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) err_raise(EN_DOMAIN, 0, 0, OCXCLASS_SOURCE, OCL_HELP_TYPE);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, OCXCLASS_SOURCE, OCL_HELP_RANK);
    if (ws_array_count(a) > OCX_NAME_MAX) err_raise(EN_DOMAIN, 0, 0, OCXCLASS_SOURCE, OCL_HELP_LONG);
    std::u16string name;
    int error = 0;
    ocx_chars(argument, &name, &error);
    bool valid = !name.empty();
    for (size_t i = 0; i < name.size() && valid; i++) {
        char16_t c = name[i];
        valid = c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 0x7F ||
                (i > 0 && c >= u'0' && c <= u'9');
    }
    if (!valid) err_raise(EN_DOMAIN, 0, 0, OCXCLASS_SOURCE, OCL_HELP_NAME);
    MemberDescription d{};
    d.request = MD_HELP;
    // A member bound in the object's space is described by its binding; another name by the
    // libraries of the object and its class.
    ns_push_frame();
    ns_set_current(gui_object_block(index)[GOB_SPACE]);
    int described = 0;
    if (Word *e = sym_resolve_text16(name.c_str(), (Word)name.size())) {
        Word *entry = e;
        if (sym_bind_external(index, &entry, 0) && entry) described = member_kind_flags(entry, &d);
    }
    ns_pop_frame();
    if (!described) {
        Word cls = ocx_class_of(index);
        described = tlib_describe_by_name(tlib_object_library_of(index), name.c_str(), &d) ||
                    (cls && cls != index && tlib_describe_by_name(tlib_object_library_of(cls), name.c_str(), &d));
    }
    if (!described) {
        tlib_description_free(&d);
        err_raise(EN_DOMAIN, 0, 0, OCXCLASS_SOURCE, OCL_HELP_MEMBER);
    }
    std::u16string file = d.help_file ? d.help_file : u"";
    uint32_t context = d.help_context;
    tlib_description_free(&d);
    if (!file.empty()) help_show_file(file.c_str(), context);
    return 1;
}

// ---- Defining and describing members ----

int ocx_parse_info_item(Word index, Word item, ParamNode **node, bool *optional) {
    *node = nullptr;
    *optional = false;
    Word *a = ws_ptr(item);
    std::u16string name, type;
    int error = EN_DOMAIN;
    if (ws_kind(a) == BK_SIMPLE) {
        if (!ocx_chars(item, &type, &error)) return (int)error;
    } else {
        Word n = ws_array_count(a);
        if (n > 2) return EN_LENGTH;
        if (n == 2 && !ocx_chars(ws_array_data(a)[0], &name, &error)) return (int)error;
        if (!ocx_chars(ws_array_data(ws_ptr(item))[n - 1], &type, &error)) return (int)error;
    }
    size_t lead = name.find_first_not_of(u' ');
    name = lead == std::u16string::npos ? u"" : name.substr(lead);
    lead = type.find_first_not_of(u' ');
    type = lead == std::u16string::npos ? u"" : type.substr(lead);
    if (!name.empty() && name[0] == u'[') {
        *optional = true;
        name = name.substr(1, name.find(u']') == std::u16string::npos ? std::u16string::npos : name.find(u']') - 1);
    }
    void *record = nullptr;
    int32_t vt = vt_parse_type(index, type.c_str(), &record);
    if (vt < 0) return EN_DOMAIN;
    ParamNode *p = param_node_new(name.c_str(), (uint16_t)vt);
    if (!p) return EN_DOMAIN;
    if (record) param_node_hold_type(p, ws_word(static_cast<Word *>(record)));
    *node = p;
    return 0;
}

int ocx_parse_member_info(Word index, Word array, MemberCall *call) {
    LocalRoot held;
    roots_link(&held, ws_counted(array));
    Word n = ws_array_count(ws_ptr(held.value));
    ParamNode *result = nullptr, *first = nullptr, **tail = &first;
    int optional = 0, count = 0, error = 0;
    for (Word i = 0; i < n && !error; i++) {
        Word item = ws_array_data(ws_ptr(held.value))[i];
        if (!ws_is_block(item) || ws_rank(ws_ptr(item)) > 1) {
            error = EN_RANK;
            break;
        }
        ParamNode *node = nullptr;
        bool opt = false;
        if ((error = ocx_parse_info_item(index, item, &node, &opt))) break;
        if (i == 0) {
            result = node;
            continue;
        }
        *tail = node;
        tail = &node->next;
        count++;
        if (opt) optional++;
    }
    roots_unlink(&held);
    slot_release(&held.value);
    if (error) {
        ocx_free_nodes(first);
        ocx_free_nodes(result);
        return error;
    }
    if (result && result->name[0]) {
        size_t k = str16_len(result->name);
        call->text2 = static_cast<char16_t *>(calloc(k + 1, sizeof(char16_t)));
        if (call->text2) memcpy(call->text2, result->name, k * sizeof(char16_t));
    }
    call->result = result;
    call->params = first;
    call->param_count = count;
    call->optional_count = optional;
    return 0;
}

int ocx_define_member(Word index, const char16_t *name, uint32_t kind, int32_t function_index, Word array) {
    MemberCall *call = static_cast<MemberCall *>(calloc(1, sizeof(MemberCall)));
    if (!call) return 1;
    call->function_index = function_index;
    int parsed = ocx_parse_member_info(index, array, call);
    if (parsed == 0) {
        std::vector<ParamDefinition> params;
        for (ParamNode *p = call->params; p; p = p->next)
            params.push_back(ParamDefinition{p->name[0] ? p->name : nullptr, (int16_t)p->vartype, p->type_record.value});
        ParamDefinition result{nullptr, call->result ? (int16_t)call->result->vartype : (int16_t)VT_EMPTY,
                               call->result ? call->result->type_record.value : 0};
        MemberDefinition def{-1, name, call->result ? &result : nullptr, (uint8_t)call->optional_count, function_index,
                             params.empty() ? nullptr : params.data(), (uint32_t)params.size()};
        LocalRoot iface;
        roots_link(&iface, ws_counted(tlib_object_member_interface(index)));
        if (iface.value) tlib_define_member(&iface.value, &def, kind);
        roots_unlink(&iface);
        slot_release(&iface.value);
    }
    member_call_free(call);
    return parsed == 0;  // an array that does not parse fails the method
}

int ocx_set_member_info(Word index, const char16_t *name, int32_t invoke_kind, int32_t function_index, int32_t dispid,
                        int32_t help_context, const char16_t *second_name, int export_kind) {
    if (!name || !name[0]) {
        slot_release(&reg_ctx.scratch);
        return 0;
    }
    if (!reg_ctx.scratch) err_raise(EN_DOMAIN, 0, 0, OCXCLASS_SOURCE, OCL_NO_ARRAY);
    LocalRoot array;
    roots_link(&array, reg_ctx.scratch);
    reg_ctx.scratch = 0;
    struct Unlink {
        LocalRoot *r;
        ~Unlink() {
            roots_unlink(r);
            slot_release(&r->value);
        }
    } unlink{&array};
    if (!ws_is_block(array.value) || ws_rank(ws_ptr(array.value)) > 1) return 0;
    Word *a = ws_ptr(array.value);
    if (ws_kind(a) == BK_SIMPLE && (ws_array_count(a) == 0 || ws_is_char_type(ws_elem_type(a)))) {
        // A type name alone, or nothing: a one-item vector of it (of the empty vector).
        LocalRoot item;
        roots_link(&item, ws_array_count(a) ? ws_counted(array.value) : ws_word(pk_vector_from_wstr(u"")));
        Word *one = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(one)[0] = item.value;
        roots_unlink(&item);
        slot_release(&array.value);
        array.value = ws_word(one);
    }
    if (ws_kind(ws_ptr(array.value)) != BK_NESTED) return 0;
    if (!ocx_is_served(index)) return ocx_define_member(index, name, (uint32_t)invoke_kind, function_index, array.value);
    MemberCall *call = static_cast<MemberCall *>(calloc(1, sizeof(MemberCall)));
    if (!call) return 0;
    call->lcid = (int32_t)gui_object_locale(index);
    size_t k = str16_len(name);
    call->names = static_cast<char16_t *>(calloc(k + 2, sizeof(char16_t)));
    if (call->names) memcpy(call->names, name, k * sizeof(char16_t));
    int parsed = ocx_parse_member_info(index, array.value, call);
    call->help_context = help_context;
    call->dispid = dispid;
    call->invoke_kind = invoke_kind;
    slot_release(&array.value);
    if (parsed == 0) export_define_from_member_call(index, export_kind, call, second_name);
    member_call_free(call);
    return parsed == 0;
}

int ocx_member_info(Word index, const char16_t *name, size_t length, int mode) {
    int found = 0;
    if (ocx_is_served(index)) {
        static const int ExportKinds[] = {EXPORT_METHODS, EXPORT_PROPERTIES, EXPORT_EVENTS};
        found = member_syntax(index, ExportKinds[mode], name, length);
    } else {
        ns_push_frame();
        ns_set_current(gui_object_block(index)[GOB_SPACE]);
        found = com_member_signature(name, length, mode);
        ns_pop_frame();
    }
    if (found) return 1;
    ns_push_frame();
    ns_set_current(gui_object_block(index)[GOB_SPACE]);
    Word *e = sym_resolve_text16(name, (Word)length);
    bool defined = e && sym_class(e) > 0;
    ns_pop_frame();
    std::vector<std::u16string> pair{defined ? u"VT_APLSTANDARD" : u"VT_UNDEFINED", u""};
    slot_release(&Rslt());
    Rslt() = ocx_text_list(pair);
    return 1;
}

// ---- Learning members ----

uint32_t typeinfo_inherited_function_count(ComObject *typeinfo) {
    TYPEATTR *attr = nullptr;
    if (!typeinfo || typeinfo_type_attr(typeinfo, &attr) != COM_S_OK || !attr) return 0;
    uint32_t impl = attr->cImplTypes, total = 0;
    typeinfo_release_type_attr(typeinfo, attr);
    for (uint32_t i = 0; i < impl; i++) {
        HREFTYPE ref = 0;
        ComObject *base = nullptr;
        if (typeinfo_ref_of_impl_type(typeinfo, i, &ref) != COM_S_OK || typeinfo_ref_type_info(typeinfo, ref, &base) != COM_S_OK)
            continue;
        TYPEATTR *ba = nullptr;
        if (typeinfo_type_attr(base, &ba) == COM_S_OK && ba) {
            total += ba->cFuncs;
            typeinfo_release_type_attr(base, ba);
        }
        total += typeinfo_inherited_function_count(base);
        com_release(base);
    }
    return total;
}

HResult ocx_learn_member_by_memid(Word index, ComObject *typeinfo, MEMBERID id) {
    ComObject *ti2 = nullptr;
    if (!typeinfo || com_query(typeinfo, &IID_ITypeInfo2, &ti2) != COM_S_OK || !ti2) return COM_E_FAIL;
    struct Release {
        ComObject *o;
        ~Release() { com_release(o); }
    } release{ti2};
    uint32_t at = 0;
    if (com_call<HResult>(ti2, TIS_GETVARINDEXOFMEMID, id, &at) == COM_S_OK) return COM_S_OK;
    uint32_t inherited = typeinfo_inherited_function_count(typeinfo);
    for (int32_t kind : {1, 2, 4, 8}) {
        if (com_call<HResult>(ti2, TIS_GETFUNCINDEXOFMEMID, id, kind, &at) != COM_S_OK) continue;
        FUNCDESC *f = nullptr;
        if (typeinfo_func_desc(typeinfo, at, &f) != COM_S_OK || !f) continue;
        tlib_add_event_member(index, typeinfo, at + inherited, f);
        typeinfo_release_func_desc(typeinfo, f);
        return COM_S_OK;
    }
    TYPEATTR *attr = nullptr;
    if (typeinfo_type_attr(typeinfo, &attr) != COM_S_OK || !attr) return COM_E_FAIL;
    uint32_t count = attr->cFuncs;
    typeinfo_release_type_attr(typeinfo, attr);
    for (uint32_t i = 0; i < count; i++) {
        FUNCDESC *f = nullptr;
        if (typeinfo_func_desc(typeinfo, i, &f) != COM_S_OK || !f) continue;
        bool same = f->memid == id;
        if (same) tlib_add_event_member(index, typeinfo, i + inherited, f);
        typeinfo_release_func_desc(typeinfo, f);
        if (same) return COM_S_OK;
    }
    return COM_E_FAIL;
}

int ocx_learn_member(Word index, const char16_t *name) {
    int k = ocx_kind(index);
    if (k != GK_OCXCONTROL && k != GC_OCXCLASS && k != GC_OLECLIENT) return 0;
    if (!tlib_object_flags(index)) return 0;  // LateBind 0: members come from the library alone
    ComObject *disp = gui_object_dispatch(index);
    if (!disp || !name) return 0;
    char16_t text[OCX_NAME_MAX + 1];
    size_t n = 0;
    for (; name[n] && n < OCX_NAME_MAX; n++) text[n] = name[n];
    text[n] = 0;
    char16_t *names[1] = {text};
    static const ComGuid null_iid{};
    uint32_t locale = gui_object_locale(index);
    DISPID id = 0;
    if (com_call<HResult>(disp, 5, &null_iid, names, 1u, locale, &id) != COM_S_OK) return 0;
    ComObject *ti = nullptr;
    if (com_call<HResult>(disp, 4, 0u, locale, &ti) != COM_S_OK || !ti) return 0;
    HResult hr = ocx_learn_member_by_memid(index, ti, id);
    com_release(ti);
    return hr == COM_S_OK;
}

int ocx_member_search(Word index, const char16_t *name, bool had_index) {
    if (!index && gui_staging.kind == GK_OCXCONTROL && gui_staging.cls > 0)
        index = gui_object_ref_index(gui_staging.cls);  // the class of the control being made
    return tlib_member_search(index, name, had_index);
}

// ---- Dropping type-library caches ----

void ocx_drop_library_caches() {
    static bool had_libraries = false;
    bool now = tlib_library_list() != 0;
    if (had_libraries && !now)
        gui_for_each_object([](Word index, void *) {
            if (Word *b = tlib_object_block(index)) {
                word_slot_release(&b[14]);
                word_slot_release(&b[15]);
            }
            return 1;
        }, nullptr);
    had_libraries = now;
}

// The member binding learns members of late-bound OCX and OLE objects through this.
const bool ocxclass_hooks_set = [] {
    member_learn_hooks.learn = ocx_learn_member;
    return true;
}();

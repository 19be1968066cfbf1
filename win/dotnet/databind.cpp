// Data binding of variables to .NET data sources: the table of sources, the records that wrap
// the bound variables, the creation request to slot 94, the change notice to slot 95, and the
// messages .NET sends back through the external-thread service.
//
// Plan: a bound variable's value is its DataSourceRecord; reading it yields word 3 (the
// indirect-value rule of subtype 26), storing goes through databind_assign. The table holds
// one reference to each record; the release hook empties the record's slot when only the table
// is left holding it. Values are built with LocalRoots held across every allocation.
#include "dotnet/databind.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/parseint.h"
#include "core/standins.h"
#include "decimal/localtrap.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/netobjects.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/fsup.h"
#include "names/extvalue.h"
#include "names/functions/fnrepr.h"
#include "names/iass.h"
#include "names/ns.h"
#include "names/runnow.h"
#include "names/selassi.h"
#include "names/symtab.h"
#include "names/trigger.h"
#include "operators/modassign.h"
#include "core/parse.h"
#include "core/tokens/tokens.h"
#include "search/match.h"
#include "sets/sets.h"
#include "structural/struct.h"
#include "threads/thread_table.h"

static const char DATABIND_SOURCE[] = "databind";
int32_t databind_last_id;
static bool databind_clearing;
static bool databind_dropping;  // a namespace's record is being released

[[noreturn]] static void db_error(uint32_t en, int32_t detail, int line) {
    err_raise(en, detail, 0, DATABIND_SOURCE, line);
}

static bool is_record(Word v) {
    return pi_kind(v) == BK_INDIRECT && ((ws_ptr(v)[2] >> 4) & 0xFFF) == DATABIND_SUBTYPE;
}

static Word table_value() { return root_slot(RT_DATA_SOURCES); }
static Word table_count() { return table_value() ? ws_array_count(ws_ptr(table_value())) : 0; }
static Word *table_items() { return ws_array_data(ws_ptr(table_value())); }

static uint64_t handle_of(Word holder) {
    if (!ws_is_block(holder)) return 0;
    Word *w = handle_scalar_word(ws_ptr(holder));
    return w ? (uint64_t)*w : 0;
}

static const BridgeFn *db_table() {
    bridge_load_library();
    return bridge_select((int)thread_current_tid(), 0, nullptr);
}

// ---- The table ----

// The first free number (from 1); a full table is replaced by one 20 items longer.
static int32_t databind_free_number() {
    Word n = table_count();
    for (Word i = 0; i < n; i++)
        if (!table_items()[i]) return (int32_t)(i + 1);
    Word *t = ws_alloc_array(ET_POINTER, 1, n + DATABIND_TABLE_STEP);
    t[3] = n + DATABIND_TABLE_STEP;
    Word *items = ws_array_data(t);
    for (Word i = 0; i < n + DATABIND_TABLE_STEP; i++) items[i] = 0;
    if (n) {
        Word *old = table_items();
        for (Word i = 0; i < n; i++) {
            items[i] = old[i];
            old[i] = 0;
        }
    }
    Word prev = root_slot(RT_DATA_SOURCES);
    root_slot(RT_DATA_SOURCES) = ws_word(t);
    slot_release(&prev);
    return (int32_t)(n + 1);
}

// A new record entered in the table as number; its id from the counter.
static Word *databind_register(int32_t number, int kind, uint64_t item_type) {
    LocalRoot type;
    roots_link(&type, item_type ? ws_word(handle_scalar_new(item_type)) : 0);
    Word *p = indirect_alloc(DSR_WORDS, DATABIND_SUBTYPE);
    p[DSR_ONE] = 1;
    p[DSR_NUMBER] = number;
    p[DSR_ID] = --databind_last_id;
    p[DSR_KIND] = kind;
    p[DSR_ITEM_TYPE] = type.value;
    roots_unlink(&type);
    table_items()[number - 1] = ws_word(p);  // the table's reference
    return p;
}

Word *databind_record(int32_t number, int32_t id) {
    if (number < 1 || (Word)number > table_count()) return nullptr;
    Word v = table_items()[number - 1];
    if (!v || ws_ptr(v)[DSR_ID] != id) return nullptr;
    return ws_ptr(v);
}

// ---- Creation ----

// The bound value as a nested array (counted).
static Word nested_copy(Word v) {
    LocalRoot s;  // the copy allocates, which moves v
    roots_link(&s, ws_counted(v));
    pk_make_nested(&s.value);
    roots_unlink(&s);
    return s.value;
}


static void message_name(DataBindingMessage *m, const std::u16string &name) {
    size_t n = name.size() < DB_NAME_CHARS - 1 ? name.size() : DB_NAME_CHARS - 1;
    memcpy(m->name, name.data(), n * sizeof(char16_t));
    m->name[n] = 0;
}

// Empties the table slot of a record that never became a source.
static void databind_drop(int32_t number) {
    Word v = table_items()[number - 1];
    if (!v) return;
    databind_dropping = true;
    ws_add_ref(v);
    slot_release(&v);  // the hook empties the slot
    databind_dropping = false;
}

// Calls slot 94 with the message; the answer's object. A failure or no object is an error,
// and the record registered for the request goes again.
static uint64_t databind_request(DataBindingMessage *m) {
    const BridgeFn *t = db_table();
    int status = t && t[BRIDGE_DB_CREATE] ? bridge_slot<int>(t, BRIDGE_DB_CREATE, m) : 0;
    if (status || !m->answer) databind_drop(m->number);
    if (status) err_raise((uint32_t)status, 0, 0, "bridge", DBL_BRIDGE);
    if (!m->answer) db_error(EN_DOMAIN, 0, DBL_NO_OBJECT);
    return m->answer;
}


// The item type a namespace reference stands for: its type handle, else its object.
static uint64_t type_of_space(Word v) {
    uint64_t object = ns_net_object_ref(v);  // read first: the type handle's look-up can move v
    uint64_t t = ns_net_type_handle(v);
    if (!t) t = object;
    if (!t) err_raise(EN_DOMAIN, 0, 0, "complus", 275);
    return t;
}

// Makes the record the variable's value: the record takes the value and the symbol.
static void databind_wrap_variable(Word *symbol, Word *record) {
    record[DSR_VALUE] = symbol[SYM_VALUE];  // the variable's reference moves to the record
    ws_add_ref(ws_word(symbol));
    record[DSR_SYMBOL] = ws_word(symbol);
    ws_add_ref(ws_word(record));
    symbol[SYM_VALUE] = ws_word(record);
}

// Gives a wrapped variable its bound value back; the record loses the variable's reference.
static void databind_unwrap(Word *symbol) {
    Word rec = symbol[SYM_VALUE];
    Word *p = ws_ptr(rec);
    Word v = p[DSR_VALUE];
    ws_add_ref(v);
    symbol[SYM_VALUE] = v;
    slot_release(&rec);
}

// The NetClient space that already refers to the object, else one for a further reference.
static Word client_of(uint64_t object) {
    LocalRoot found;
    roots_link(&found, 0);
    net_find_object(object, &found.value);
    roots_unlink(&found);
    if (found.value) return found.value;
    uint64_t ref = net_further_ref(object);
    if (!ref) db_error(EN_DOMAIN, 0, DBL_NO_OBJECT);
    return net_object_space(ref);
}

// A new source for the variable (its value not bound); the record made.
static DataFieldEntry *databind_fields(Word spec, Word space, uint64_t *count);

static Word *databind_variable_source(Word *symbol_in, Word left, Word *parent = nullptr) {
    uint64_t parent_object = parent ? handle_of(parent[DSR_OBJECT]) : 0;
    int64_t parent_id = parent ? parent[DSR_ID] : 0;
    // Every root counts what it holds: an error pops the roots and releases their values.
    LocalRoot sym, spec;
    roots_link(&sym, ws_counted(ws_word(symbol_in)));
    roots_link(&spec, ws_counted(left));
    Word v = symbol_in[SYM_VALUE];
    if (pi_kind(v) != BK_SIMPLE && pi_kind(v) != BK_NESTED) db_error(EN_DOMAIN, 0, DBL_NOT_ARRAY);
    Word *a = ws_ptr(v);
    int rank = ws_rank(a);
    if (rank > 2) db_error(EN_DOMAIN, DBD_RANK, DBL_RANK);
    std::u16string name = sym_name_u16(symbol_in);
    if (name.size() >= 256) db_error(EN_DOMAIN, DBD_NAME_LONG, DBL_NAME_LONG);
    bool chars = pi_kind(v) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a));
    int kind = rank == 2 ? DS_TABLE : rank == 1 && !chars ? DS_LIST : DS_VALUE;
    DataBindingMessage m = {};
    m.size = sizeof m;
    m.notice_size = sizeof(ChangeNotice);
    m.kind = kind;
    m.index = -1;
    m.parent = parent_object;
    if (kind == DS_TABLE) {
        m.count = (int32_t)a[3];
        m.columns = (int32_t)a[4];
    } else if (kind == DS_LIST) {
        m.count = (int32_t)a[3];
    }
    struct FieldsHeld {
        DataFieldEntry *f = nullptr;
        ~FieldsHeld() { pm_free(f); }
    } fields;
    LocalRoot first;
    roots_link(&first, ws_counted(kind == DS_LIST && pi_kind(v) == BK_NESTED && a[3] ? ws_array_data(a)[0] : 0));
    if (first.value && ns_space_of(first.value)) fields.f = databind_fields(spec.value, first.value, &m.field_count);
    else if (kind != DS_TABLE && left && ns_space_of(left)) m.handle = type_of_space(left);
    if (kind == DS_TABLE && spec.value && pi_is_array(spec.value) && ws_rank(ws_ptr(spec.value)) == 2 &&
        ws_ptr(spec.value)[4] == 2)
        fields.f = databind_fields(spec.value, 0, &m.field_count);
    m.fields = fields.f;
    roots_unlink(&first);
    slot_release(&first.value);
    int32_t number = databind_free_number();
    Word *rec = databind_register(number, kind, m.handle);
    m.number = number;
    m.id = (int32_t)rec[DSR_ID];
    message_name(&m, name);
    uint64_t object = databind_request(&m);
    rec = ws_ptr(table_items()[number - 1]);
    Word h = ws_word(handle_scalar_new(object));
    rec = ws_ptr(table_items()[number - 1]);
    rec[DSR_OBJECT] = h;
    rec[DSR_PARENT] = parent_id;
    if (spec.value) rec[DSR_COLUMNS] = ws_counted(spec.value);
    databind_wrap_variable(ws_ptr(sym.value), rec);
    roots_unlink(&spec);
    roots_unlink(&sym);
    slot_release(&spec.value);
    slot_release(&sym.value);
    return ws_ptr(table_items()[number - 1]);
}

// ---- Namespaces ----

static const char16_t DATA_SOURCE_NAME[] = u" DataSource";
const Word NSF_DATA_SOURCE = 0x800000;

static bool space_class(int cls) { return cls == NC_NAMESPACE || cls == NC_NAMESPACE_MARKED; }

// One field entry per row of a column specification (name checked), or per variable and
// namespace name of the space; null with no fields.
static DataFieldEntry *databind_fields(Word spec, Word space, uint64_t *count) {
    std::basic_string<char16_t> names;
    std::basic_string<uint64_t> types;
    std::u16string text;
    if (spec) {
        Word *a = ws_ptr(spec);
        if (ws_rank(a) != 2) db_error(EN_RANK, 0, DBL_SPEC_RANK);
        if (a[4] != 2) db_error(EN_LENGTH, 0, DBL_SPEC_COLUMNS);
        LocalRoot n;
        roots_link(&n, nested_copy(spec));
        for (Word r = 0; r < a[3]; r++) {
            Word name = ws_array_data(ws_ptr(n.value))[2 * r], type = ws_array_data(ws_ptr(n.value))[2 * r + 1];
            if (pi_kind(name) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(ws_ptr(name))))
                db_error(EN_DOMAIN, 0, DBL_SPEC_NAME_KIND);
            if (ws_rank(ws_ptr(name)) > 1) db_error(EN_RANK, 0, DBL_SPEC_NAME_RANK);
            if (!net_text_of(name, &text, 255, false)) db_error(EN_LENGTH, 0, DBL_SPEC_NAME_LENGTH);
            names += text;
            names += u'\0';
            types += ns_space_of(type) ? type_of_space(type) : 0;
        }
        slot_release(&n.value);
        roots_unlink(&n);
    } else {
        Word *ns = ns_space_of(space);
        Word *root = ns ? ws_ptr(ns[NS_TABLE]) : nullptr;
        for (Word *e = root ? symtab_next(root, nullptr) : nullptr; e; e = symtab_next(root, e)) {
                    int c = sym_class(e);
            if (c != NC_VARIABLE && !space_class(c)) continue;
            std::u16string n = sym_name_u16(e);
            if (n.empty() || n[0] == u' ' || n.size() > 255) continue;
            names += n;
            names += u'\0';
            types += (uint64_t)0;
        }
    }
    *count = types.size();
    if (!*count) return nullptr;
    DataFieldEntry *f = static_cast<DataFieldEntry *>(pm_alloc_zeroed(sizeof(DataFieldEntry) * types.size()));
    size_t at = 0;
    for (size_t i = 0; i < types.size(); i++) {
        size_t end = names.find(u'\0', at);
        memcpy(f[i].name, names.data() + at, (end - at) * sizeof(char16_t));
        f[i].type = types[i];
        at = end + 1;
    }
    return f;
}

// A new source for the namespace the symbol names: a value source for a space bound to a .NET
// object, else a record source whose fields are the column list's rows or the space's names.
static Word *databind_space_source(Word space_in, const std::u16string &name, Word left, Word *parent) {
    if (name.size() >= 256) db_error(EN_DOMAIN, DBD_NAME_LONG, DBL_NAME_LONG);
    LocalRoot spec, space;
    roots_link(&spec, ws_counted(left));
    roots_link(&space, ws_counted(space_in));
    DataBindingMessage m = {};
    m.size = sizeof m;
    m.notice_size = sizeof(ChangeNotice);
    m.index = -1;
    m.parent = parent ? handle_of(parent[DSR_OBJECT]) : 0;
    int64_t parent_id = parent ? parent[DSR_ID] : 0;
    m.kind = ns_net_ref(space.value) ? DS_VALUE : DS_OBJECT;
    if (m.kind == DS_VALUE && spec.value && ns_space_of(spec.value)) m.handle = type_of_space(spec.value);
    struct FieldsHeld {
        DataFieldEntry *f = nullptr;
        ~FieldsHeld() { pm_free(f); }
    } fields;
    if (m.kind == DS_OBJECT) fields.f = databind_fields(spec.value, space.value, &m.field_count);
    m.fields = fields.f;
    int32_t number = databind_free_number();
    Word *rec = databind_register(number, m.kind, m.handle);
    m.number = number;
    m.id = (int32_t)rec[DSR_ID];
    message_name(&m, name);
    uint64_t object = databind_request(&m);
    Word h = ws_word(handle_scalar_new(object));
    rec = ws_ptr(table_items()[number - 1]);
    rec[DSR_OBJECT] = h;
    rec[DSR_VALUE] = ws_counted(space.value);
    rec[DSR_PARENT] = parent_id;
    if (spec.value) rec[DSR_COLUMNS] = ws_counted(spec.value);
    if (m.kind == DS_OBJECT) {
        ns_set_hidden_handle(space.value, DATA_SOURCE_NAME, object);
        ns_space_of(space.value)[NS_FLAGS] |= NSF_DATA_SOURCE;
    }
    roots_unlink(&space);
    roots_unlink(&spec);
    slot_release(&space.value);
    slot_release(&spec.value);
    return ws_ptr(table_items()[number - 1]);
}

// The column list a child reached by name takes: the parent's row of that name whose type is
// an array; an empty name takes the parent's whole column list. Uncounted, or 0.
static Word child_spec(Word *parent, const char16_t *name) {
    Word spec = parent[DSR_COLUMNS];
    if (!name[0] || !spec) return spec;
    if (!pi_is_array(spec) || ws_rank(ws_ptr(spec)) != 2 || ws_ptr(spec)[4] != 2 || pi_kind(spec) != BK_NESTED)
        return 0;
    std::u16string want(name), text;
    Word *items = ws_array_data(ws_ptr(spec));
    for (Word r = 0; r < ws_ptr(spec)[3]; r++)
        if (net_text_of(items[2 * r], &text, 255, false) && text == want && pi_is_array(items[2 * r + 1]))
            return items[2 * r + 1];
    return 0;
}

// Rslt ← the space; the argument registers and the held left argument released.
static void create_result(Word space, LocalRoot *left) {
    slot_release(&Rarg());
    slot_release(&Rslt());
    Rslt() = space;
    slot_release(&left->value);
    roots_unlink(left);
}

void databind_create() {
    LocalRoot left;
    roots_link(&left, Larg());
    Larg() = 0;
    if (!aplfun_lookup_arg(0) || !Rarg()) db_error(EN_DOMAIN, 0, DBL_NOT_FOUND);
    Word *symbol = ws_ptr(Rarg());
    Word v = symbol[SYM_VALUE];
    int cls = sym_class(symbol);
    uint64_t object = 0;
    if (space_class(cls)) {
        object = ns_hidden_handle(v, DATA_SOURCE_NAME);
        symbol = ws_ptr(Rarg());  // the look-up pushes a frame, which can move the name and its space
        if (!object) object = handle_of(databind_space_source(symbol[SYM_VALUE], sym_name_u16(symbol), left.value, nullptr)[DSR_OBJECT]);
        return create_result(client_of(object), &left);
    }
    if (cls != NC_VARIABLE) db_error(EN_DOMAIN, 0, DBL_NOT_BINDABLE);
    if (is_record(v)) {
        if (left.value) db_error(EN_DOMAIN, DBD_REDEFINED, DBL_REDEFINED);
        object = handle_of(ws_ptr(v)[DSR_OBJECT]);
        if (!object) databind_unwrap(symbol);  // a copied workspace's record binds nothing
    }
    if (!object) object = handle_of(databind_variable_source(symbol, left.value)[DSR_OBJECT]);
    create_result(client_of(object), &left);
}

// ---- Removing and listing ----

// A space (held in a root) gives up its hidden handle: the name stays without a value, the flag
// goes. The look-ups push frames, which can move the space: it is read from its root after each.
static void space_unbind(const LocalRoot *space) {
    if (ns_hidden_handle(space->value, DATA_SOURCE_NAME)) ns_set_hidden_value(space->value, DATA_SOURCE_NAME, 0);
    ns_space_of(space->value)[NS_FLAGS] &= ~NSF_DATA_SOURCE;
    for (Word i = 0; i < table_count(); i++) {
        Word v = table_items()[i];
        if (!v || ws_ptr(v)[DSR_SYMBOL] || ns_space_of(ws_ptr(v)[DSR_VALUE]) != ns_space_of(space->value)) continue;
        databind_dropping = true;
        ws_add_ref(v);
        slot_release(&v);  // the hook empties the slot
        databind_dropping = false;
    }
}

// The spaces within a space, gathered by a walk of the heap that changes nothing.
struct SpacesWithin {
    Word outer;
    std::vector<Word> found;
};
static Word *gather_space(Word *block, void *data) {
    SpacesWithin *w = static_cast<SpacesWithin *>(data);
    if ((block[2] & 0xFFFF) == NS_RECORD_TYPE && ns_is_within(ws_word(block), w->outer)) w->found.push_back(ws_word(block));
    return block;
}

// The space and every space within it give up their hidden handles.
static void spaces_unbind(Word space) {
    SpacesWithin w{ws_word(ns_space_of(space)), {}};
    ws_walk_blocks_until(gather_space, &w);
    std::vector<LocalRoot> held(w.found.size());
    for (size_t i = 0; i < held.size(); i++) roots_link(&held[i], ws_counted(w.found[i]));
    for (LocalRoot &h : held) space_unbind(&h);
    for (size_t i = held.size(); i-- > 0;) {
        roots_unlink(&held[i]);
        slot_release(&held[i].value);
    }
}

// The symbol entries binding leaves behind, gathered by a walk of the heap that changes nothing.
static Word *gather_symbol(Word *block, void *data) {
    if (ws_kind(block) != BK_SYMBOL || ws_block_words(block) <= 6) return block;  // tree nodes
    int c = sym_class(block);
    if (is_record(block[SYM_VALUE]) || (c == NC_HIDDEN && sym_name_u16(block) == DATA_SOURCE_NAME) ||
        (space_class(c) && ns_space_of(block[SYM_VALUE])))
        static_cast<std::vector<Word *> *>(data)->push_back(block);
    return block;
}

void databind_clear_all() {
    databind_clearing = true;
    std::vector<Word *> entries;
    ws_walk_blocks_until(gather_symbol, &entries);
    // Nothing here allocates: the entries stay where the walk found them.
    for (Word *e : entries) {
        if (is_record(e[SYM_VALUE])) databind_unwrap(e);
        else if (sym_class(e) == NC_HIDDEN) {
            slot_release(&e[SYM_VALUE]);
            sym_set_class(e, NC_UNDEFINED);  // a hidden name is kept for its value alone
        }
        else ns_space_of(e[SYM_VALUE])[NS_FLAGS] &= ~NSF_DATA_SOURCE;
    }
    slot_release(&root_slot(RT_DATA_SOURCES));
    databind_clearing = false;
}

void databind_unbind() {
    Word r = Rarg();
    bool chars = pi_kind(r) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(r)));
    if (!chars) {
        databind_clear_all();
    } else if (aplfun_lookup_arg(0) && Rarg()) {
        Word *symbol = ws_ptr(Rarg());
        if (is_record(symbol[SYM_VALUE])) databind_unwrap(symbol);
        else if (space_class(sym_class(symbol))) spaces_unbind(symbol[SYM_VALUE]);
    }
    slot_release(&Rarg());
    slot_release(&Rslt());
    Rslt() = ws_word(pk_int_scalar(1));
}

void databind_list_values() {
    Word n = table_count(), k = 0;
    for (Word i = 0; i < n; i++) k += table_items()[i] != 0;
    Word *r = ws_alloc_array(ET_POINTER, 1, k);
    r[3] = k;
    Word *out = ws_array_data(r), j = 0;
    for (Word i = 0; i < n; i++) {
        Word v = table_items()[i];
        if (v) out[j++] = ws_counted(ws_ptr(v)[DSR_VALUE]);
    }
    LocalRoot held;
    roots_link(&held, ws_word(r));
    if (!k) {
        slot_release(&held.value);
        held.value = ws_word(ws_alloc_array(ET_INT32, 1, 0));
        ws_ptr(held.value)[3] = 0;
    }
    roots_unlink(&held);
    slot_release(&Rarg());
    slot_release(&Rslt());
    Rslt() = held.value;
}

int databind_release(Word *record) {
    if (record[1] == 0) return 0;
    // A namespace's record is the table's alone: it goes when the space is unbound.
    if (!record[DSR_SYMBOL] && !databind_dropping) return 1;
    Word n = table_count();
    int32_t number = (int32_t)record[DSR_NUMBER];
    if (number < 1 || (Word)number > n || table_items()[number - 1] != ws_word(record)) return 1;
    if (!databind_clearing) {
        int64_t id = record[DSR_ID];
        for (Word i = 0; i < n; i++) {
            Word v = table_items()[i];
            if (v && ws_ptr(v)[DSR_PARENT] == id && v != ws_word(record)) slot_release(&table_items()[i]);
        }
    }
    table_items()[number - 1] = 0;
    record[1] = 0;
    return 0;
}

ReleaseAnswer binding_release(Word *p) { return databind_release(p) ? RELEASE_KEEP : RELEASE_FREE; }

// ---- Assignment and notices ----

static Word first_axis(Word v) {
    if (!ws_is_block(v) || (pi_kind(v) != BK_SIMPLE && pi_kind(v) != BK_NESTED)) return ns_space_of(v) ? 1 : 0;
    Word *a = ws_ptr(v);
    return ws_rank(a) ? a[3] : 1;
}

// The modified-assignment frame of the assignment under way, or null.
static Word *modassign_frame() {
    Word *f = pi_top_frame();
    return f && pi_tag(f) == OP_TAG_MODASSIGN ? f : nullptr;
}

// The positions of an index array as 32-bit integers; 0 when the array holds none.
static bool positions_into(Word positions, std::basic_string<int32_t> *indices) {
    if (!pi_is_array(positions) || pi_kind(positions) != BK_SIMPLE) return false;
    Word *a = ws_ptr(positions);
    if (!(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC)) return false;
    for (Word i = 0, n = ws_array_count(a); i < n; i++) {
        int64_t x = selassi_position(a, i);
        if (x < INT32_MIN || x > INT32_MAX) db_error(EN_DOMAIN, 0, DBL_INDEX_WIDE);
        indices->push_back((int32_t)x);
    }
    return true;
}

void databind_assign(Word *p, int) {
    Word old = p[DSR_VALUE], nv = Rarg();
    if ((pi_kind(old) == BK_SIMPLE || pi_kind(old) == BK_NESTED) && ws_rank(ws_ptr(old)) == 2) {
        if ((pi_kind(nv) != BK_SIMPLE && pi_kind(nv) != BK_NESTED) || ws_rank(ws_ptr(nv)) != 2)
            db_error(EN_DOMAIN, DBD_RANK_CHANGED, DBL_MATRIX_RANK);
        if (ws_ptr(nv)[4] != ws_ptr(old)[4]) db_error(EN_DOMAIN, DBD_COLUMNS_CHANGED, DBL_MATRIX_COLUMNS);
    }
    Word before = first_axis(old), after = first_axis(nv);
    // A catenating modified assignment reports the items it appended; any other the positions
    // its frame recorded, or those of the indexed assignment; a plain one none (the whole value).
    std::basic_string<int32_t> indices;
    int append = 0;
    Word *f = modassign_frame();
    Word fn = f ? ws_ptr(f[MAW_NODE])[FNN_LEFT] : 0;
    if (fn == TK_COMMA || fn == TK_TABLE) {
        append = 1;
        for (Word i = before + 1; i <= after; i++) indices.push_back((int32_t)i);
    } else if (f) {
        // The positions of a selection the frame works through (A[I] f←V), kept in its
        // substitution record.
        Word t = f[MAW_TARGET];
        if (!positions_into(f[MAW_SELECTION], &indices) && pi_kind(t) == BK_FOURSLOT && !(ws_ptr(t)[2] & SAF_PICK))
            positions_into(ws_ptr(t)[SAW_INDEX], &indices);
    } else {
        positions_into(assign_index_positions, &indices);
    }
    // The indices are taken before the value changes: an error leaves the old value bound.
    LocalRoot held;
    roots_link(&held, ws_counted(ws_word(p)));
    Word list = 0;
    if (!indices.empty()) {
        Word *a = ws_alloc_array(ET_INT32, 1, (Word)indices.size());
        a[3] = (Word)indices.size();
        memcpy(ws_array_data(a), indices.data(), indices.size() * sizeof(int32_t));
        list = ws_word(a);
    }
    p = ws_ptr(held.value);
    old = p[DSR_VALUE];
    p[DSR_VALUE] = ws_counted(Rarg());
    slot_release(&old);
    if (handle_of(p[DSR_OBJECT]) && p[DSR_SYMBOL])
        pending_queue_databind(ws_ptr(p[DSR_SYMBOL]), list, append, p[DSR_OBJECT]);
    else
        slot_release(&list);
    roots_unlink(&held);
    slot_release(&held.value);  // the variable still holds the record
}

void pending_queue_databind(Word *symbol, Word indices, int append, Word holder) {
    LocalRoot s, ix, h;
    roots_link(&s, ws_counted(ws_word(symbol)));
    roots_link(&ix, indices);
    roots_link(&h, ws_counted(holder));
    Word *r = frame_new(DATABIND_NOTICE_SUBTYPE, PNW_WORDS - 5, 3);
    r[PNW_SYMBOL] = s.value;
    r[PNW_INDICES] = ix.value;
    r[PNW_HANDLE] = h.value;
    r[PNW_APPEND] = append;
    roots_unlink(&h);
    roots_unlink(&ix);
    roots_unlink(&s);
    r[3] = root_slot(RT_PENDING_TRIGGERS);  // the list's reference to the old head moves here
    root_slot(RT_PENDING_TRIGGERS) = ws_word(r);
}

void databind_drain_notice(Word *r) {
    LocalRoot s, ix, h;
    roots_link(&s, r[PNW_SYMBOL]);
    roots_link(&ix, r[PNW_INDICES]);
    roots_link(&h, r[PNW_HANDLE]);
    int append = (int)r[PNW_APPEND];
    r[PNW_SYMBOL] = r[PNW_INDICES] = r[PNW_HANDLE] = 0;
    std::basic_string<int32_t> indices;
    if (ix.value) {
        // Item by item: while the notice waited, a compaction may have squeezed the list.
        Word *a = ws_ptr(ix.value);
        for (Word i = 0; i < ws_array_count(a); i++) indices.push_back((int32_t)pk_item_as_int(a, i, 0));
    }
    uint64_t object = handle_of(h.value);
    if (object) databind_notify(ws_ptr(s.value), object, indices.data(), (int32_t)indices.size(), append);
    slot_release(&h.value);
    slot_release(&ix.value);
    slot_release(&s.value);
    roots_unlink(&h);
    roots_unlink(&ix);
    roots_unlink(&s);
}

void databind_notify(Word *symbol, uint64_t object, const int32_t *indices, int32_t count, int append) {
    ChangeNotice *n = static_cast<ChangeNotice *>(pm_alloc_zeroed(sizeof(ChangeNotice)));
    Word v = symbol[SYM_VALUE];
    if (is_record(v)) v = ws_ptr(v)[DSR_VALUE];
    n->count = (int32_t)first_axis(v);
    if (count) {
        n->indices = static_cast<int32_t *>(pm_alloc_zeroed(sizeof(int32_t) * (size_t)count));
        memcpy(n->indices, indices, sizeof(int32_t) * (size_t)count);
        n->index_count = count;
    }
    std::u16string name = sym_name_u16(symbol);
    size_t len = name.size() < 257 ? name.size() : 257;
    memcpy(n->name, name.data(), len * sizeof(char16_t));
    n->append = append;
    const BridgeFn *t = db_table();
    if (t && t[BRIDGE_DB_NOTIFY]) bridge_slot<int>(t, BRIDGE_DB_NOTIFY, object, n);
    pm_free(n->indices);
    pm_free(n);
}

static const bool databind_installed = [] {
    FsupOwnerTable[DATABIND_SUBTYPE].store = databind_assign;
    return true;
}();

// ---- Messages from .NET ----

Word databind_source_space(int32_t number, int32_t id) {
    Word *rec = databind_record(number, id);
    if (!rec) return 0;
    Word v = rec[DSR_VALUE];
    if (ns_space_of(v)) return v;
    if ((pi_kind(v) == BK_SIMPLE || pi_kind(v) == BK_NESTED) && ws_rank(ws_ptr(v)) == 2)
        return ws_word(ns_current());
    return 0;
}

// Item i of the array in the slot as a scalar (counted). A number keeps a numeric type: 1 of
// 1 2 3 goes to .NET as an integer, not as a Boolean.
static Word typed_item(Word *array, Word i) {
    Word r = 0;
    pk_item_scalar(&r, ws_ptr(*array), i);
    if (ws_elem_type(ws_ptr(*array)) == ET_BOOL || pi_kind(r) != BK_SIMPLE || ws_elem_type(ws_ptr(r)) != ET_BOOL)
        return r;
    int32_t x = (int32_t)pk_item_as_int(ws_ptr(r), 0, 0);
    slot_release(&r);
    Word *n = ws_alloc_array(ET_INT32, 0, 1);
    ws_array_data(n)[0] = 0;
    *reinterpret_cast<int32_t *>(ws_array_data(n)) = x;
    return ws_word(n);
}

// The item a message reads: the whole value for index -1, an item of a vector or scalar as a
// scalar, a row of a matrix as a nested vector; 0 (nothing read) outside the value.
static Word item_at(Word v, int32_t index) {
    if (index == -1) return ws_counted(v);
    if (!ws_is_block(v) || (pi_kind(v) != BK_SIMPLE && pi_kind(v) != BK_NESTED)) return 0;
    Word *a = ws_ptr(v);
    int rank = ws_rank(a);
    if (rank > 2 || index < 0 || (Word)index >= (rank ? a[3] : 1)) return 0;
    // Items keep the array's element type: 1 of 1 2 3 is a number, not a Boolean.
    LocalRoot held;
    roots_link(&held, ws_counted(v));
    Word r = 0;
    if (rank < 2) {
        r = typed_item(&held.value, rank ? index : 0);
    } else {
        Word c = a[4];
        Word *row = ws_alloc_array(ET_POINTER, 1, c);
        row[3] = c;
        for (Word i = 0; i < c; i++) ws_array_data(row)[i] = 0;
        r = ws_word(row);
        LocalRoot out;
        roots_link(&out, r);
        for (Word i = 0; i < c; i++) {
            Word item = typed_item(&held.value, index * c + i);
            ws_array_data(ws_ptr(out.value))[i] = item;
        }
        roots_unlink(&out);
        r = out.value;
    }
    roots_unlink(&held);
    slot_release(&held.value);
    return r;
}

static Word primitive_on(Word left, Word right, void (*fn)());

// The index (from 0) of the item in the bound value by the index-of primitive (the item
// enclosed unless it is a scalar); -1 when it is not among the value's items.
static int32_t index_of_value(Word v, Word item) {
    if (!pi_is_array(v) || !item) return -1;
    LocalRoot it, held;
    roots_link(&held, ws_counted(v));
    roots_link(&it, ws_counted(item));
    Word *enclosed;
    if (pi_is_array(item) && ws_rank(ws_ptr(item)) == 0) {
        enclosed = ws_ptr(ws_counted(item));
    } else {
        enclosed = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(enclosed)[0] = ws_counted(it.value);
    }
    roots_unlink(&it);
    slot_release(&it.value);
    Word count = ws_array_count(ws_ptr(held.value));
    Word at = primitive_on(held.value, ws_word(enclosed), prim_index_of);
    roots_unlink(&held);
    slot_release(&held.value);
    int64_t found = pk_item_as_int(ws_ptr(at), 0, -1) - quad_io();
    slot_release(&at);
    return found >= 0 && found < count ? (int32_t)found : -1;
}

// The bound value replaced by v (counted), without a notice.
static void store_bound(Word *rec_slot, Word v) {
    Word *p = ws_ptr(*rec_slot);
    Word old = p[DSR_VALUE];
    p[DSR_VALUE] = v;
    slot_release(&old);
}

// A new array: v without the major cell at index (an item of a vector, a row of a matrix).
static Word without_item(Word v, Word index) {
    LocalRoot n;
    roots_link(&n, nested_copy(v));
    Word *a = ws_ptr(n.value);
    int rank = ws_rank(a);
    Word rows = a[3], cell = rank == 2 ? a[4] : 1;
    Word *r = ws_alloc_array(ET_POINTER, rank, (rows - 1) * cell);
    r[3] = rows - 1;
    if (rank == 2) r[4] = cell;
    Word *src = ws_array_data(ws_ptr(n.value)), *dst = ws_array_data(r);
    for (Word i = 0, j = 0; i < rows * cell; i++)
        if (i / cell != index) dst[j++] = ws_counted(src[i]);
    slot_release(&n.value);
    n.value = ws_word(r);  // held while it is simplified, which can allocate
    pk_simplify(&n.value);
    roots_unlink(&n);
    return n.value;
}

// A new array: v with its item at index (ravel order) replaced by item.
static Word with_item(Word v, Word index, Word item) {
    LocalRoot n, it;
    roots_link(&it, ws_counted(item));
    roots_link(&n, nested_copy(v));
    ws_unshare(&n.value);
    Word *slot = &ws_array_data(ws_ptr(n.value))[index];
    Word old = *slot;
    *slot = ws_counted(it.value);
    slot_release(&old);
    pk_simplify(&n.value);
    roots_unlink(&n);
    roots_unlink(&it);
    slot_release(&it.value);
    return n.value;
}

// Left fn Right through a primitive on the registers (Right counted, handed over); the result.
static Word primitive_on(Word left, Word right, void (*fn)()) {
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&Rslt());
    Larg() = ws_counted(left);
    Rarg() = right;
    fn();
    Word r = Rslt();
    Rslt() = 0;
    slot_release(&Larg());
    slot_release(&Rarg());
    return r;
}

// value , ⊂item through the catenate primitive.
static Word appended(Word v, Word item) {
    Word *enclosed;
    LocalRoot it, held;
    roots_link(&held, ws_counted(v));
    roots_link(&it, ws_counted(item));
    if (ws_is_block(item) && ws_rank(ws_ptr(item)) == 0 && pi_kind(item) == BK_SIMPLE) {
        enclosed = ws_ptr(ws_counted(item));
    } else {
        enclosed = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(enclosed)[0] = ws_counted(it.value);
    }
    roots_unlink(&it);
    slot_release(&it.value);
    Word r = primitive_on(held.value, ws_word(enclosed), prim_catenate);
    roots_unlink(&held);
    slot_release(&held.value);
    return r;
}

// ---- Paths through nested matrices ----

// The data-binding dfns; ⍵ the bound value, ⍺ the path and a row, a value or both.
static const char DELETE_ROW_DFN[] = "{⎕IO←0   \t⋄w←⍵ ⋄ p r←⍺   \t⋄(p⊃w)←{   \t⋄ ⍵⌿⍨r≠⍳≢⍵   \t⋄}p⊃⍵   \t⋄ w }";
static const char INSERT_ROW_DFN[] = "{ ⎕IO←0 ⋄ w←⍵  ⋄p r v←⍺\t⋄i n←r{\t\t⋄ m←(-⍺)⌽0,1⍴⍨≢⍵⋄ (m⍳0)(m⍀⍵)\t⋄}p⊃⍵\t\t⋄n[i;]←v\t⋄(p⊃w)←n\t⋄i w\t\t}\t\t";
static const char SET_CELL_DFN[] = "{⎕IO←0 ⋄     w←⍵ ⋄ p v←⍺ ⋄     (p⊃w)←v\t ⋄     w             }";

// The message's path as a vector of (row column) pairs; the empty numeric vector for none.
static Word path_value(const DataBindingMessage *m) {
    Word levels = m->path && m->path_count > 0 ? (Word)(m->path_count / 2) : 0;
    LocalRoot r;
    roots_link(&r, 0);
    if (!levels) {
        Word *e = ws_alloc_array(ET_INT32, 1, 0);
        e[3] = 0;
        r.value = ws_word(e);
    } else {
        Word *v = ws_alloc_array(ET_POINTER, 1, levels);
        v[3] = levels;
        for (Word i = 0; i < levels; i++) ws_array_data(v)[i] = 0;
        r.value = ws_word(v);
        for (Word i = 0; i < levels; i++) {
            Word *pair = ws_alloc_array(ET_INT32, 1, 2);
            pair[3] = 2;
            int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(pair));
            d[0] = m->path[2 * i];
            d[1] = m->path[2 * i + 1];
            ws_array_data(ws_ptr(r.value))[i] = ws_word(pair);
        }
    }
    roots_unlink(&r);
    return r.value;
}

// The cell a path reaches (counted), every step checked against the matrix it indexes; 0 when
// a step leaves the value or meets no matrix. *last gets the last pair.
static Word cell_at_path(Word v, const DataBindingMessage *m, int32_t last[2]) {
    LocalRoot cur;
    roots_link(&cur, ws_counted(v));
    for (int32_t k = 0; m->path && k + 1 < m->path_count; k += 2) {
        int32_t r = m->path[k], c = m->path[k + 1];
        Word *a = pi_is_array(cur.value) ? ws_ptr(cur.value) : nullptr;
        if (!a || ws_rank(a) != 2 || r < 0 || c < 0 || (Word)r >= a[3] || (Word)c >= a[4]) {
            slot_release(&cur.value);
            roots_unlink(&cur);
            return 0;
        }
        Word columns = a[4];  // the copy can move the matrix
        Word n = nested_copy(cur.value);
        Word next = ws_counted(ws_array_data(ws_ptr(n))[(Word)r * columns + (Word)c]);
        slot_release(&n);
        slot_release(&cur.value);
        cur.value = next;
        last[0] = r;
        last[1] = c;
    }
    roots_unlink(&cur);
    return cur.value;
}

// A table object for a matrix reached through a path: no entry of its own, the source's
// object its parent.
static uint64_t nested_table(const DataBindingMessage *m, Word *rec, Word matrix, const int32_t last[2]) {
    DataBindingMessage t = {};
    t.size = sizeof t;
    t.notice_size = sizeof(ChangeNotice);
    t.kind = DS_TABLE;
    t.parent = handle_of(rec[DSR_OBJECT]);
    t.count = (int32_t)ws_ptr(matrix)[3];
    t.columns = (int32_t)ws_ptr(matrix)[4];
    t.index = last[0];
    t.column = last[1];
    memcpy(t.name, m->name, sizeof t.name);
    t.name[DB_NAME_CHARS - 1] = 0;
    const BridgeFn *tb = db_table();
    if (tb && tb[BRIDGE_DB_CREATE]) bridge_slot<int>(tb, BRIDGE_DB_CREATE, &t);
    return t.answer;
}

// Runs one data-binding dfn on the left argument and the bound value; its error number, 0 with
// the result in *result.
static uint32_t run_dfn(const char *text, Word *left, Word *bound, Word *result) {
    LocalRoot fn;
    roots_link(&fn, run_now_compile(text));
    // No interrupt, message pump or thread switch breaks into the dfn: a pending interrupt
    // waits for the interpreter's own lines.
    sig_atomic_t interrupt = intr_weak;
    intr_weak = 0;
    int32_t pumping = set_pump_interval(0);
    uint32_t tid = thread_current_tid();
    Word flags = thread_set_flags(tid, TF_HOLD_INTERRUPT, TF_HOLD_INTERRUPT);
    uint32_t en = fn.value ? run_now_named(u"[DATABINDING]", left, bound, &fn.value, result) : EN_DOMAIN;
    thread_set_flags(tid, flags, TF_HOLD_INTERRUPT);
    set_pump_interval(pumping);
    if (interrupt) intr_weak = interrupt;
    slot_release(&fn.value);
    roots_unlink(&fn);
    return en;
}

// The operations of paths: reading a cell, and through the dfns setting one, deleting and
// inserting a row.
static int32_t serve_path(int32_t thread, DataBindingMessage *m, LocalRoot *rec, LocalRoot *carried) {
    Word v = ws_ptr(rec->value)[DSR_VALUE];
    if (m->op == DB_GET_AT_PATH) {
        int32_t last[2] = {0, 0};
        LocalRoot cell;
        roots_link(&cell, cell_at_path(v, m, last));
        if (!cell.value) {
            m->status = DBS_UNKNOWN;
        } else if (pi_is_array(cell.value) && ws_rank(ws_ptr(cell.value)) == 2) {
            m->answer = nested_table(m, ws_ptr(rec->value), cell.value, last);
        } else {
            m->answer = bridge_from_apl(thread, &cell.value, m->handle, 0);
            m->answer_flag = 1;
            if (!m->answer) m->status = DBS_NOT_CONVERTIBLE;
        }
        slot_release(&cell.value);
        roots_unlink(&cell);
        return 0;
    }
    LocalRoot left, bound, result;
    roots_link(&left, 0);
    roots_link(&bound, ws_counted(v));
    roots_link(&result, 0);
    int items = m->op == DB_INSERT_ROW_AT_PATH ? 3 : 2;
    Word *l = ws_alloc_array(ET_POINTER, 1, items);
    l[3] = items;
    for (int i = 0; i < items; i++) ws_array_data(l)[i] = 0;
    left.value = ws_word(l);
    Word path = path_value(m);
    ws_array_data(ws_ptr(left.value))[0] = path;
    if (m->op != DB_SET_AT_PATH) ws_array_data(ws_ptr(left.value))[1] = ws_word(pk_int_scalar(m->index));
    if (m->op != DB_DELETE_ROW_AT_PATH)
        ws_array_data(ws_ptr(left.value))[items - 1] = ws_counted(carried->value ? carried->value : ws_word(pk_int_scalar(0)));
    const char *text = m->op == DB_SET_AT_PATH ? SET_CELL_DFN : m->op == DB_DELETE_ROW_AT_PATH ? DELETE_ROW_DFN : INSERT_ROW_DFN;
    uint32_t en = run_dfn(text, &left.value, &bound.value, &result.value);
    int32_t answer = (int32_t)en;
    if (!en && m->op == DB_INSERT_ROW_AT_PATH) {
        Word *r = pi_is_array(result.value) ? ws_ptr(result.value) : nullptr;
        if (r && ws_kind(r) == BK_NESTED && ws_array_count(r) == 2) {
            answer = pk_item_as_int(ws_ptr(ws_array_data(r)[0]), 0, -1);
            store_bound(&rec->value, ws_counted(ws_array_data(r)[1]));
        } else {
            answer = -1;
        }
    } else if (!en) {
        store_bound(&rec->value, ws_counted(result.value));
    } else if (m->op == DB_INSERT_ROW_AT_PATH) {
        answer = -1;
    }
    slot_release(&result.value);
    slot_release(&bound.value);
    slot_release(&left.value);
    roots_unlink(&result);
    roots_unlink(&bound);
    roots_unlink(&left);
    return answer;
}

// DB_NEW_ROW_SPACE: a new unnamed space beside the record source's namespace, named as it is,
// with copies of its variables, bound as a record source of its own to the object the message
// carries; the new number and id go back in the message.
static void new_row_space(DataBindingMessage *m, LocalRoot *rec) {
    Word src = ws_ptr(rec->value)[DSR_VALUE];
    Word *ns = ns_space_of(src);
    if (!ns || !m->value || ws_ptr(rec->value)[DSR_KIND] != DS_OBJECT) {
        m->status = DBS_UNKNOWN;
        return;
    }
    std::vector<std::u16string> names;
    Word *root = ws_ptr(ns[NS_TABLE]);
    for (Word *e = symtab_next(root, nullptr); e; e = symtab_next(root, e)) {
        std::u16string n = sym_name_u16(e);
        if (sym_class(e) == NC_VARIABLE && !n.empty() && n[0] != u' ') names.push_back(n);
    }
    LocalRoot from, made;
    roots_link(&from, ws_counted(src));
    roots_link(&made, 0);
    ns_push_frame();
    Word parent = ns_space_of(from.value)[NS_PARENT];
    ns_set_current(parent ? parent : root_slot(RT_ROOT_SPACE));
    made.value = ws_word(ns_create(nullptr));
    Word naming = ns_space_of(from.value)[NS_NAME];
    if (naming) ns_bind_name(made.value, ws_ptr(naming), 0);
    ns_set_current(made.value);
    for (const std::u16string &n : names) {
        Word *e = ns_symbol_in(from.value, n.data(), n.size(), false);
        if (e && sym_class(e) == NC_VARIABLE) util_define_variable(n.c_str(), ws_counted(e[SYM_VALUE]), NC_VARIABLE);
    }
    ns_pop_frame();
    uint64_t object = net_further_ref(m->value);
    LocalRoot h;
    roots_link(&h, ws_word(handle_scalar_new(object)));
    int32_t number = databind_free_number();
    Word *r = databind_register(number, DS_OBJECT, 0);
    r[DSR_VALUE] = ws_counted(made.value);
    r[DSR_OBJECT] = h.value;
    r[DSR_PARENT] = ws_ptr(rec->value)[DSR_PARENT];
    if (ws_ptr(rec->value)[DSR_COLUMNS]) r[DSR_COLUMNS] = ws_counted(ws_ptr(rec->value)[DSR_COLUMNS]);
    roots_unlink(&h);
    m->number = number;
    m->id = (int32_t)r[DSR_ID];
    ns_set_hidden_handle(made.value, DATA_SOURCE_NAME, object);
    ns_space_of(made.value)[NS_FLAGS] |= NSF_DATA_SOURCE;
    slot_release(&made.value);
    slot_release(&from.value);
    roots_unlink(&made);
    roots_unlink(&from);
}

static int32_t serve(int32_t thread, DataBindingMessage *m, LocalRoot *rec) {
    LocalRoot carried;
    roots_link(&carried, 0);
    if (m->op == DB_NEW_ROW_SPACE) {
        roots_unlink(&carried);
        new_row_space(m, rec);
        return 0;
    }
    if (m->value) carried.value = bridge_to_apl(thread, m->value, 0);
    // Read after the conversion, which allocates.
    Word *p = ws_ptr(rec->value);
    Word v = p[DSR_VALUE];
    int32_t answer = 0;
    Word *member = nullptr;
    if (p[DSR_KIND] == DS_OBJECT && m->name[0] && (m->op == DB_GET_ITEM || m->op == DB_SET_ITEM)) {
        m->name[DB_NAME_CHARS - 1] = 0;
        std::u16string name(m->name);
        member = ns_symbol_in(v, name.data(), name.size(), false);
        if (!member || (sym_class(member) != NC_VARIABLE && !space_class(sym_class(member)))) {
            m->status = m->op == DB_GET_ITEM ? DBS_UNKNOWN : DBS_DONE;
            slot_release(&carried.value);
            roots_unlink(&carried);
            return m->op == DB_GET_ITEM ? 1 : 0;
        }
    }
    if (member && m->op == DB_SET_ITEM) {
        if (pi_kind(member[SYM_VALUE]) == BK_SIMPLE && sym_class(member) == NC_VARIABLE && pi_is_array(carried.value)) {
            Word old = member[SYM_VALUE];
            member[SYM_VALUE] = ws_counted(carried.value);
            slot_release(&old);
        }
        slot_release(&carried.value);
        roots_unlink(&carried);
        return 0;
    }
    if (member) {
        Word mv = member[SYM_VALUE];
        bool list = sym_class(member) == NC_VARIABLE && ws_is_block(mv) &&
                    (pi_kind(mv) == BK_NESTED || (pi_kind(mv) == BK_SIMPLE && !ws_is_char_type(ws_elem_type(ws_ptr(mv))))) &&
                    ws_rank(ws_ptr(mv)) == 1;
        if (list) {
            Word *child = databind_variable_source(member, 0, ws_ptr(rec->value));
            m->answer = net_further_ref(handle_of(child[DSR_OBJECT]));
            slot_release(&carried.value);
            roots_unlink(&carried);
            return 0;
        }
        v = mv;
    }
    switch (m->op) {
    case DB_GET_ITEM: {
        Word item = member ? ws_counted(v) : item_at(v, m->index);
        if (!item) {
            m->status = DBS_UNKNOWN;
            break;
        }
        LocalRoot held;
        roots_link(&held, item);
        Word *space = ns_space_of(item);
        if (is_record(item)) {
            m->answer = net_further_ref(handle_of(ws_ptr(item)[DSR_OBJECT]));
        } else if (space && !ns_net_ref(item)) {
            uint64_t object = ns_hidden_handle(item, DATA_SOURCE_NAME);
            if (!object) {
                Word *parent = ws_ptr(rec->value);
                Word spec = child_spec(parent, member ? m->name : u"");
                object = handle_of(databind_space_source(held.value, m->name, spec, ws_ptr(rec->value))[DSR_OBJECT]);
            }
            m->answer = net_further_ref(object);
        } else {
            uint64_t type = handle_of(ws_ptr(rec->value)[DSR_ITEM_TYPE]);
            m->answer = bridge_from_apl(thread, &held.value, type, 0);
            m->answer_flag = 1;
            if (!m->answer) m->status = DBS_NOT_CONVERTIBLE;
        }
        slot_release(&held.value);
        roots_unlink(&held);
        answer = 1;
        break;
    }
    case DB_ADD_ITEM: {
        Word r = appended(v, carried.value ? carried.value : ws_word(pk_int_scalar(0)));
        store_bound(&rec->value, r);
        answer = (int32_t)ws_array_count(ws_ptr(r)) - 1;
        break;
    }
    case DB_REMOVE_ITEM: {
        int32_t i = m->index == -1 ? index_of_value(v, carried.value) : m->index;
        v = ws_ptr(rec->value)[DSR_VALUE];  // the search allocates, which moves the value
        if (pi_is_array(v) && (ws_rank(ws_ptr(v)) == 1 || ws_rank(ws_ptr(v)) == 2) && i >= 0 &&
            (Word)i < ws_ptr(v)[3])
            store_bound(&rec->value, without_item(v, (Word)i));
        answer = 1;
        break;
    }
    case DB_SET_ITEM: {
        if (m->index == -1) {
            Word c = carried.value;
            store_bound(&rec->value, ws_counted(c));
            answer = ns_space_of(c) ? 1 : ws_is_block(c) ? (int32_t)ws_array_count(ws_ptr(c)) : 1;
        } else if (m->index >= 0 && ws_is_block(v) && (pi_kind(v) == BK_SIMPLE || pi_kind(v) == BK_NESTED) &&
                   (Word)m->index < ws_array_count(ws_ptr(v))) {
            store_bound(&rec->value, with_item(v, (Word)m->index, carried.value));
            answer = 1;
        } else {
            m->status = m->index < -1 ? DBS_UNKNOWN : DBS_DONE;
        }
        break;
    }
    case DB_INDEX_OF:
        answer = index_of_value(v, carried.value);
        break;
    case DB_GET_ROW: {
        Word row = pi_is_array(v) && ws_rank(ws_ptr(v)) == 2 ? item_at(v, m->index) : 0;
        if (!row) {
            m->status = DBS_UNKNOWN;
            break;
        }
        LocalRoot held;
        roots_link(&held, row);
        const BridgeFn *t = db_table();
        m->answer = t && t[BRIDGE_DB_ARRAY] ? bridge_slot<uint64_t>(t, BRIDGE_DB_ARRAY, &held.value, m->handle) : 0;
        m->answer_flag = 1;
        if (!m->answer) m->status = DBS_NOT_CONVERTIBLE;
        slot_release(&held.value);
        roots_unlink(&held);
        break;
    }
    case DB_GET_AT_PATH: case DB_SET_AT_PATH: case DB_DELETE_ROW_AT_PATH: case DB_INSERT_ROW_AT_PATH:
        answer = serve_path(thread, m, rec, &carried);
        break;
    default:
        break;
    }
    slot_release(&carried.value);
    roots_unlink(&carried);
    return answer;
}

// DB_WRAP_OBJECT: slot 93 turns the object into a space in the value slot (which holds the
// name); the answer is that space's .NET reference.
static void wrap_object(DataBindingMessage *m) {
    m->name[DB_NAME_CHARS - 1] = 0;
    LocalRoot slot;
    roots_link(&slot, ws_word(pk_vector_from_wstr(m->name)));
    const BridgeFn *t = db_table();
    int failed = t && t[BRIDGE_DB_WRAP] && m->handle ? bridge_slot<int>(t, BRIDGE_DB_WRAP, m->handle, &slot.value, 1) : 1;
    Word *space = failed ? nullptr : ns_space_of(slot.value);
    uint64_t ref = space ? ns_space_net_ref(space) : 0;
    m->answer = ref ? net_further_ref(ref) : 0;
    slot_release(&slot.value);
    roots_unlink(&slot);
}

// DB_BIND_NAME: the source of the named variable, made as I-beam 2015 makes it; a further
// reference to its object is the answer.
static void bind_name(DataBindingMessage *m) {
    m->name[DB_NAME_CHARS - 1] = 0;
    Rarg() = ws_word(pk_vector_from_wstr(m->name));
    databind_create();
    uint64_t object = ns_net_ref(Rslt());
    m->answer = net_further_ref(object);
}

int32_t databind_service(int32_t thread, DataBindingMessage *m) {
    m->status = DBS_DONE;
    m->answer_flag = 0;
    if (m->op > DB_WRAP_OBJECT || m->op == 7 || m->op < 0) return 0;
    Word *rec = m->op >= DB_BIND_NAME ? nullptr : databind_record(m->number, m->id);
    if (!rec && m->op < DB_BIND_NAME) {
        m->status = DBS_UNKNOWN;
        return 0;
    }
    // The record is held at once: saving the registers pushes a frame, which can move it.
    LocalRoot held;
    roots_link(&held, rec ? ws_counted(ws_word(rec)) : 0);
    // A request from a .NET thread bound to no APL thread is served for the running one.
    bool own = thread >= 0;
    uint32_t previous = own ? thread_activate((uint32_t)thread) : thread_current_tid();
    if (!own) thread = (int32_t)previous;
    // The registers are saved and cleared around the work; an APL error inside never reaches
    // the bridge: it is a status, and the frames and registers are as they were.
    reg_save(REG_LARG, 3);
    Word frames = reg_ctx.frame_list;
    int32_t answer = 0;
    LocalTrap trap;
    uint32_t en = (uint32_t)local_trap_run(&trap, [&] {
        if (m->op == DB_BIND_NAME) bind_name(m);
        else if (m->op == DB_WRAP_OBJECT) wrap_object(m);
        else answer = serve(thread, m, &held);
        return 0;
    });
    if (en) {
        while (reg_ctx.frame_list != frames && reg_ctx.frame_list) frame_pop();
        m->status = m->op == DB_BIND_NAME ? DBS_APL_ERROR : DBS_UNKNOWN;
        answer = 0;
    }
    reg_restore(REG_LARG, 3);
    if (own) thread_activate(previous);
    slot_release(&held.value);
    roots_unlink(&held);
    return answer;
}

// The external-thread service hands over a copy of the message (the request's 672-byte block).
int32_t net_data_binding(int32_t apl_thread, uint8_t *block) {
    DataBindingMessage m;
    memcpy(&m, block, sizeof m);
    int32_t answer = databind_service(apl_thread, &m);
    memcpy(block, &m, sizeof m);
    return answer;
}

// ⎕NC ⎕EX ⎕SIZE and the classification they share with ⎕NL.
//
// The three functions take names as a character scalar, vector or matrix (one name a row) or
// as a nested vector of names, resolve each in the current space and give one number per name.
// One loop (names_each) checks the argument and resolves; a per-name routine answers the item.
// A name that does not resolve still has an answer: a special name (⍺ ⍵ … of the running dfn)
// or merely a valid name that has no value.
//
// Class members: ⎕NC, ⎕EX and ⎕SIZE of a plain or dotted name take the member the class levels
// give (oo_member_entry), nested ⎕NC negated for a member below the first level searched. Not
// here yet: the class levels in ⎕NL, the class visibility step of name_subclass and editor
// windows (nothing to close when a name goes). ⎕EX '.' makes the Root GUI object afresh.
#include "sysfns/nameclass.h"

#include <cstring>

#include "bytecode/idioms.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/tokens/scan.h"
#include "err.h"
#include "gui/events/deferred.h"
#include "gui/guiobj.h"
#include "memory/regs.h"
#include "memory/walks/valsize.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "oo/script.h"
#include "structural/struct.h"

static const char NAMECLASS_SRC[] = "qsym";

static inline int nameclass_indirect_subtype(const Word *p) { return (int)((p[2] >> 4) & 0xFFF); }

// ---- Subclasses ----

int ns_subclass(Word v) {
    Word *ns = ns_space_of(v);
    Word f = ns ? ns[NS_FLAGS] : 0;
    if (f & NSF_CLASS) return 94;
    if (f & ((Word)1 << 16)) return 95;
    if (f & ((Word)1 << 17)) return 92;
    return 91;
}

Word fn_value_described(Word v) {
    while (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_FNNODE) {
        Word *p = ws_ptr(v);
        // A space's binding (69), a method's level record (183, 184 through ⎕BASE; also a
        // member an instance level redirects to the function standing for it), a closure.
        if (p[FNN_CODE] == 69 || p[FNN_CODE] == 183 || p[FNN_CODE] == 184 || p[FNN_CODE] == DFN_CLOSURE_CODE ||
            (fn_node_is_wrapper(p) && p[FNN_RIGHT] == 0 && ws_is_block(p[FNN_LEFT])))
            v = p[FNN_LEFT];
        else if (ws_is_block(fn_node_bare_operator(p)))
            v = fn_node_bare_operator(p);
        else
            break;
    }
    return v;
}

static inline bool nameclass_is_dfn(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_RECORD && (ws_ptr(v)[2] & 0xFFFF) == DFN_TYPE;
}

// A function code: a primitive or system function, or an idiom (256-511) whose entry holds
// its class.
static int code_subclass(Word code) {
    return code < 256 ? 33 : idiom_entry((int)(code - 256))->kind;
}

static int function_subclass(Word v) {
    if (!ws_is_block(v)) return code_subclass(v);
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_FNBODY) return 31;
    if (nameclass_is_dfn(v)) return 32;
    if (ws_kind(p) == BK_FNNODE) {
        // A plain wrapper (no operator, as f←+ or f←{⍵} makes) holds the function itself.
        if (fn_node_is_wrapper(p)) return function_subclass(p[FNN_LEFT]);
        if (p[FNN_LEFT] || p[FNN_RIGHT]) return 33;  // an operator with its operands
        if (!ws_is_block(p[FNN_CODE])) return code_subclass(p[FNN_CODE]);
    }
    return 36;
}

static int operator_subclass(Word v) {
    if (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_FNNODE) {
        Word *p = ws_ptr(v);
        if (Word op = fn_node_bare_operator(p)) v = op;
    }
    if (!ws_is_block(v)) return 43;
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_FNBODY) return 41;
    if (nameclass_is_dfn(v)) return 42;
    if (ws_kind(p) == BK_FNNODE) return 43;
    return 46;
}

static int property_subclass(Word v, int flags) {
    if (!ws_is_block(v)) return 21;
    Word *p = ws_ptr(v);
    int sub = nameclass_indirect_subtype(p);
    if (sub == 0x11 && p[6] && ws_is_block(p[3])) {
        p = ws_ptr(p[3]);
        sub = nameclass_indirect_subtype(p);
    }
    switch (sub) {
    case 12: case 14: return 23;
    case 13: return 81;
    case 6: return 86;
    // A field that stands for a class (a definition's own name or an encloser's) has that
    // class's subclass.
    case 17: return (p[7] & (0x10000000 | MF_NESTED_CLASS)) ? ns_subclass(p[3]) : 22;
    case 4: case 5: case 7: case 8: case 9: case 10: case 18: case 19:
        return (flags & NSC_INTEGER) ? 0 : 26;
    default: return 21;
    }
}

// Functions of a class that are not methods: constructors, the destructor and the accessor
// functions of properties. In a class or an instance they have no name class of their own.
const Word MF_NOT_A_METHOD = MF_CONSTRUCTOR | MF_PROPERTY_SET | MF_PROPERTY_GET | MF_DESTRUCTOR |
                             MF_PROPERTY_SHAPE;

int value_subclass(Word v, int b, int flags, Word space_flags) {
    switch (b) {
    case 20:
        return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT ? 26 : 21;
    case 30: {
        Word fn = fn_value_described(v);
        if ((space_flags & (NSF_CLASS | NSF_INSTANCE)) && (oo_fn_member_flags(fn) & MF_NOT_A_METHOD))
            return 0;
        return function_subclass(fn);
    }
    case 40:
        return operator_subclass(fn_value_described(v));
    case 70:
        return (flags & NSC_INTEGER) ? 0 : 36;
    case 80:
        return property_subclass(v, flags);
    case 90:
        return ns_subclass(v);
    case 100:
        return 91;  // no space has a callable interface object without the bridges
    default:
        return b;
    }
}

int name_subclass(Word *e, int flags) { return name_subclass_as(e, e, flags); }

int name_subclass_as(Word *e, Word *own, int flags) {
    int b = sym_class(e) * 10;
    if (!(flags & NSC_ANY_LEVEL) && !(own[2] & SYMF_SHADOWED) && (flags & NSC_PUBLIC) &&
        !(own[2] & SYMF_ATTR30))
        b = 0;
    Word *space = (e[2] & SYMF_OWNED) ? ns_space_of(e[SYM_OWNER]) : nullptr;
    if (!space) space = ns_current();
    return value_subclass(b == 150 ? 0 : e[SYM_VALUE], b, flags, space ? space[NS_FLAGS] : 0);
}

// ---- Special names ----

constinit const std::array<int8_t, 11> SpecialNameTokens = {-1, 0, 1, 2, -1, -1, 3, 4, 5, -1, -1};
static const char32_t SpecialChars[5] = {U'⍺', U'⍵', U'∇', U'#', U'.'};

static inline uint32_t nameclass_char_at(const void *t, int type, Word i) {
    return type == ET_CHAR32   ? static_cast<const char32_t *>(t)[i]
           : type == ET_CHAR16 ? static_cast<const char16_t *>(t)[i]
                               : static_cast<const uint8_t *>(t)[i];
}

static int special_char(uint32_t c) {
    for (int i = 0; i < 5; i++)
        if (SpecialChars[i] == c) return i + 1;
    return 0;
}

int special_name_index(const void *t, Word n, int type) {
    if (n < 1 || n > 2) return 0;
    int k = special_char(nameclass_char_at(t, type, 0));
    if (k == 0) return 0;
    if (n == 1) return k;
    return nameclass_char_at(t, type, 1) == nameclass_char_at(t, type, 0) ? k + 5 : 0;
}

int special_name_length(const void *t, int type, Word n) {
    if (n < 1 || !special_char(nameclass_char_at(t, type, 0))) return 0;
    return n > 1 && nameclass_char_at(t, type, 1) == nameclass_char_at(t, type, 0) ? 2 : 1;
}

// ---- Erasure ----

int name_expunge_keeps_gui;

void name_drop_gui_objects(Word *e) {
    // The objects go when the queue runs.
    if (sym_class(e) == NC_NAMESPACE && ns_is_own_name(e)) gui_destroy_space_objects(e[SYM_VALUE]);
}

void name_expunge(Word *e) {
    if (name_expunge_keeps_gui) {
        Word *space = ns_space_of(e[SYM_VALUE]);
        if (space) slot_release(&space[NS_GUI]);
    } else {
        name_drop_gui_objects(e);
    }
    sym_set_class(e, NC_UNDEFINED);
    slot_release(&e[SYM_VALUE]);
    e[2] &= ~SYMF_EDIT;  // no editor windows to close
    if (e[1] > 0) {
        // One count more and its release: an entry that nothing outside its table holds
        // leaves the table now, not at the next rebalance.
        ws_add_ref(ws_word(e));
        Word w = ws_word(e);
        ws_release(&w);
    }
}

// ---- The shared loop ----

// What the loop knows of one name: the entry found (null when none, or a system name), else
// the special-name index and whether the text is a valid name.
typedef double (*NameEachFn)(Word *entry, int special, bool valid);

static bool nameclass_is_char_array(Word v) {
    return pi_kind(v) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR);
}

static const void *no_step(const void *, Word, int, int, void *) { return nullptr; }

// Resolves the name held in the character array of the slot (rank at most 1) and calls fn.
static double nc_nested_item(Word *e, int special, bool valid);
static double nc_each(Word *e, int special, bool valid);
static double ex_each(Word *e, int special, bool valid);
static double size_each(Word *e, int special, bool valid);

// A plain name that the current class or instance does not define in its installed table:
// ⎕NC, ⎕EX and ⎕SIZE take the member the class levels give (nested ⎕NC negated when it lies
// below the first level searched). Answers whether there was one.
static bool member_item(NameEachFn fn, const void *s, Word n, int type, double *out) {
    if (fn != nc_nested_item && fn != ex_each && fn != nc_each && fn != size_each) return false;
    for (Word i = 0; i < n; i++)
        if (nameclass_char_at(s, type, i) == '.') return false;
    bool below = false;
    Word *m = oo_member_entry(s, (size_t)n, type, &below);
    if (!m) return false;
    if (fn == ex_each) {
        // A name that leads to an included function lets the link go: the namespace keeps it.
        bool let_go = sym_last_found && sym_last_found != m && oo_let_go_include_link(sym_last_found);
        *out = let_go ? 1 : ex_each(m, 0, true);
        return true;
    }
    if (fn == nc_each || fn == size_each) {
        *out = fn(m, 0, true);
        return true;
    }
    int c = name_subclass(m, 0);
    *out = (below ? -c : c) / 10.0;
    return true;
}

static double name_item(NameEachFn fn, Word *slot) {
    // A dotted name into a class or instance finds the members of its levels, as a plain name
    // does where the class or instance is current.
    bool members = fn == nc_each || fn == nc_nested_item || fn == size_each;
    int below = 0;
    Word *e = sym_resolve_array(slot, nullptr, members ? &below : nullptr, members ? SRA_MEMBERS : 0);
    if (e && below == 2 && fn == nc_nested_item) return -nc_nested_item(e, 0, true);
    // ⎕EX of a class's name that leads to an included function lets the link go: the
    // namespace keeps its function.
    if (fn == ex_each && e && sym_last_found && sym_last_found != e && oo_let_go_include_link(sym_last_found))
        return 1;
    if (e && sym_class(e) != NC_SYSTEM && sym_class(e) != NC_UNDEFINED) return fn(e, 0, false);
    if (e && sym_class(e) == NC_SYSTEM) return fn(nullptr, 0, false);
    Word *a = ws_ptr(*slot);
    int type = ws_elem_type(a);
    const void *t = ws_array_data(a);
    Word lead = 0, n = ws_array_count(a);
    while (lead < n && nameclass_char_at(t, type, lead) == ' ') lead++;
    while (n > lead && nameclass_char_at(t, type, n - 1) == ' ') n--;
    const void *s = static_cast<const uint8_t *>(t) + lead * ElementTypeInfoTable[type].size;
    n -= lead;
    if (double r; member_item(fn, s, n, type, &r)) return r;
    if (e) return fn(e, 0, false);
    int special = special_name_index(s, n, type);
    bool valid = n > 0 && scan_dotted_name(s, n, type, no_step, nullptr) == n;
    return fn(nullptr, special, valid);
}


// The nested form of ⎕NC: any rank, one decimal class per item.
static void nc_nested() {
    Word *a = ws_ptr(Rarg());
    Word n = ws_array_count(a);
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(a)[i];
        if (!nameclass_is_char_array(item)) err_raise(EN_DOMAIN, 0, 0, NAMECLASS_SRC, QSYM_LINE_KIND);
        if (ws_rank(ws_ptr(item)) > 1) err_raise(EN_RANK, 0, 0, NAMECLASS_SRC, QSYM_LINE_ITEM_RANK);
    }
    // The allocation can move the argument: its rank is read before.
    LocalRoot res, item;
    int rank = ws_rank(a);
    Word *r = ws_alloc_array(ET_DOUBLE, rank, n);
    for (int k = 0; k < rank; k++) r[3 + k] = ws_ptr(Rarg())[3 + k];
    roots_link(&res, ws_word(r));
    roots_link(&item);
    for (Word i = 0; i < n; i++) {
        item.value = ws_array_data(ws_ptr(Rarg()))[i];
        ws_add_ref(item.value);
        double v = name_item(nc_nested_item, &item.value);
        slot_release(&item.value);
        reinterpret_cast<double *>(ws_array_data(ws_ptr(res.value)))[i] = v;
    }
    roots_unlink(&item);
    pi_reg_set(REG_RSLT, res.value);
    roots_unlink(&res);
}

// Checks R, resolves each of its names and makes the result vector of the given type.
static void names_each(NameEachFn fn, int type) {
    if (pi_kind(Rarg()) == BK_NESTED) {
        if (fn == nc_each) return nc_nested();
        prim_mix(0);
        pi_reg_move(REG_RSLT, REG_RARG);
    }
    if (!nameclass_is_char_array(Rarg())) err_raise(EN_DOMAIN, 0, 0, NAMECLASS_SRC, QSYM_LINE_KIND);
    Word *a = ws_ptr(Rarg());
    int rank = ws_rank(a);
    if (rank > 2) err_raise(EN_RANK, 0, 0, NAMECLASS_SRC, QSYM_LINE_RANK);
    Word rows = rank == 2 ? a[3] : 1, cols = rank == 2 ? a[4] : ws_array_count(a);
    int et = ws_elem_type(a);
    size_t width = ElementTypeInfoTable[et].size;
    LocalRoot res, row;
    roots_link(&res, ws_word(ws_alloc_array(type, 1, rows)));
    roots_link(&row);
    for (Word i = 0; i < rows; i++) {
        double v;
        if (rank == 2) {
            row.value = ws_word(ws_alloc_array(et, 1, cols));
            memcpy(ws_array_data(ws_ptr(row.value)),
                   reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rarg()))) + i * cols * width,
                   cols * width);
            v = name_item(fn, &row.value);
            slot_release(&row.value);
        } else {
            v = name_item(fn, &Rarg());
        }
        Word *d = ws_array_data(ws_ptr(res.value));
        if (type == ET_INT32) reinterpret_cast<int32_t *>(d)[i] = (int32_t)v;
        else reinterpret_cast<double *>(d)[i] = v;
    }
    roots_unlink(&row);
    pi_reg_set(REG_RSLT, res.value);
    roots_unlink(&res);
}

// ---- Per-name routines ----

static int special_class(int special) {
    int tok = SpecialNameTokens[special];
    return tok < 0 ? -10 : dfn_symbol_class(tok);
}

static double nc_each(Word *e, int special, bool valid) {
    if (e) return name_subclass(e, NSC_INTEGER) / 10;
    if (special) return special_class(special) / 10;
    return valid ? 0 : -1;
}

static double nc_nested_item(Word *e, int special, bool valid) {
    if (e) {
        int c = name_subclass(e, 0);
        return (c == 150 ? -10 : c) / 10.0;
    }
    if (special) return special_class(special) / 10.0;
    return valid ? 0 : -1;
}

const int SPECIAL_ROOT_OBJECT = 5;  // "."

static double ex_each(Word *e, int special, bool valid) {
    if (e) {
        if (sym_class(e) == NC_LABEL) return 0;
        name_expunge(e);
        return 1;
    }
    if (special == SPECIAL_ROOT_OBJECT && !ns_is_current_flag4()) {
        // The Root GUI object is made afresh; the registers are kept around it.
        reg_save(1, 10);
        gui_root_reset();
        reg_restore(1, 10);
    }
    if (special) return 0;
    return valid ? 1 : 0;
}

static double size_each(Word *e, int special, bool) {
    if (e) return (double)(uint64_t)ws_value_bytes(ws_word(e));
    int tok = special ? SpecialNameTokens[special] : -1;
    Word v = tok >= 0 ? dfn_symbol_value(tok) : 0;
    return v ? (double)(uint64_t)ws_value_bytes(v) : 0;
}

void quad_nc() { names_each(nc_each, ET_INT32); }

// The result is shy: given only where a value is wanted.
void quad_ex() {
    names_each(ex_each, ET_INT32);
    if (!interp_flags[IFB_RESULT_WANTED]) slot_release(&Rslt());
}

void quad_size() { names_each(size_each, ET_DOUBLE); }

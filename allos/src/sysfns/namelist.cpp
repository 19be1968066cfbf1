// ⎕NL: the names of the current space in the classes asked for, optionally only those that
// begin with given letters.
//
// Plan: the class numbers become a set of 256 wanted subclasses. The matrix form (no negative
// number) walks the symbol table twice in its own order, first counting and measuring, then
// copying the names into the rows of a 16-bit character matrix; nothing is allocated while the
// walk holds entries. The vector form builds the same matrix (every name of the space's one
// level, the letters test applied), grades its rows, reorders them, cuts off the trailing
// blanks of each row and drops repeated names. In a space that is a GUI object, subclasses 26,
// 36 and 86 add the object's property, method and event names (nl_member_names) as further
// rows before the sort. In an instance the vector form walks every class level's table too:
// its own class's level whole, the others' public names (a class: its bases' tables, their
// declared members, public names only). A class named from
// outside lists its own level's public names in both forms. In the space of a .NET object the
// same subclasses list the members the bridge gives.
//
// Routines: quad_nl (the matrix form in symbol-table order, the vector form sorted without
// repeats), nl_member_names (a GUI object's property, method and event names for subclasses 26, 36
// and 86), nl_tables (in an instance or a class, the names of its other class levels).
#include <cstring>
#include <vector>

#include "bytecode/blank_rows.h"
#include "char_macros.h"
#include "core/parseint.h"
#include "dotnet/netobjects.h"
#include "err.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "search/grade.h"
#include "sets/sets.h"
#include "structural/struct.h"
#include "sysfns/nameclass.h"

static const char NAMELIST_SRC[] = "qsym";

// What to list: the wanted subclasses and the letters names may begin with.
struct NlQuery {
    bool wanted[256];
    bool vector_form;
    const char16_t *letters;  // null: every first letter
    Word letter_count;
    uint32_t smallest, largest;
};

static uint32_t name_char(Word *e, Word i) {
    void *n = sym_name(e);
    return sym_name_wide(e) ? static_cast<const char16_t *>(n)[i] : static_cast<const uint8_t *>(n)[i];
}

static Word namelist_name_length(Word *e) {
    Word n = 0;
    while (name_char(e, n)) n++;
    return n;
}

// Marks the subclasses of one class number x.
static void mark_class(NlQuery *q, double x) {
    double y = x * 10 * 1.00000000000001;
    if (!(y > -1e18 && y < 1e18)) return;  // far beyond every subclass
    int64_t c = (int64_t)y;
    if (c < 0) {
        c = -c;
        q->vector_form = true;
    }
    switch (c) {
    case 10: case 20: case 30: case 40: case 80: case 90:
        for (int64_t k = c; k < c + 10; k++) q->wanted[k] = true;
        break;
    case 0: case 140:
        break;
    default:
        if (c < 256) q->wanted[c] = true;
    }
}

static bool letter_ok(const NlQuery *q, uint32_t f) {
    if (!q->letters) return true;
    for (Word i = 0; i < q->letter_count; i++)
        if (q->letters[i] == f) return true;
    return false;
}

// The next entry of the walk that counts (aliases followed), or null at the end; the walk
// stops at the first name beginning after the largest letter. No allocation.
static Word *next_listed(const NlQuery *q, Word *root, Word **cursor, int flags) {
    while ((*cursor = symtab_next(root, *cursor))) {
        Word *e = sym_follow_alias(*cursor);
        uint32_t f = name_char(e, 0);
        if (f > q->largest) {
            *cursor = nullptr;
            return nullptr;
        }
        if (f < q->smallest || !letter_ok(q, f)) continue;
        if (q->wanted[name_subclass_as(e, *cursor, flags)]) return e;
    }
    return nullptr;
}

// The names the object's PropList, MethodList or EventList give: for an OLE or ActiveX object
// its interface's members, for the others its class's. The result register is kept meanwhile.
static void nl_listed_names(Word index, int kind, std::vector<std::u16string> *out) {
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RSLT));
    if (kind == GM_PROPERTY) gui_prop_list(index, 0);
    else if (kind == GM_METHOD) gui_method_list(index, 0);
    else gui_event_list(index, 0);
    net_list_names(reg_take(REG_RSLT), out);
    Rslt() = saved.value;
    roots_unlink(&saved);
}

// The member names of the current space's GUI object that the query asks for (static texts).
static void nl_member_names(const NlQuery *q, std::vector<const char16_t *> *out) {
    static const struct {
        int subclass, kind;
    } MemberClasses[] = {{26, GM_PROPERTY}, {36, GM_METHOD}, {86, GM_EVENT}};
    Word index = gui_space_object(ns_current());
    if (!index) return;
    // The names, kept here until the next listing.
    static std::vector<std::u16string> names;
    names.clear();
    for (const auto &m : MemberClasses) {
        if (!q->wanted[m.subclass]) continue;
        if (gui_is_net(index)) net_member_names(index, m.kind == GM_PROPERTY ? 2 : m.kind == GM_METHOD ? 3 : 8, &names);
        else nl_listed_names(index, m.kind, &names);
    }
    for (const std::u16string &name : names) {
        uint32_t f = name[0];
        if (f >= q->smallest && f <= q->largest && letter_ok(q, f)) out->push_back(name.c_str());
    }
}

// The tables ⎕NL walks, read afresh (allocation moves them): the current space's installed
// table with the caller's flags, and for the vector form in an instance or a class the tables
// of its other class levels (an instance's level chain, a class's bases), public names only.
struct NlTables {
    static const int MAX = 64;
    Word *root[MAX];
    int flags[MAX];
    bool declared_only[MAX];  // a base of a class: its declared members only
    int n;
};
static void nl_tables(NlTables *t, int flags, bool levels) {
    t->n = 0;
    // A class-information record from an older workspace is widened on first use (it may
    // allocate): done before any address is read here.
    if (Word *space = ns_current()) oo_info(ws_word(space));
    Word *first = ws_ptr(root_slot(RT_SYMTAB));
    auto add = [&](Word *root, int f, bool declared) {
        for (int i = 0; i < t->n; i++)
            if (t->root[i] == root) return;
        if (t->n < NlTables::MAX) {
            t->root[t->n] = root;
            t->flags[t->n] = f;
            t->declared_only[t->n++] = declared;
        }
    };
    Word *cur = ns_current();
    Word *cast = cur ? oo_cast_record(ws_word(cur)) : nullptr;
    // In an instance the installed table is one of its levels (or its own table): the levels
    // decide how much of it counts.
    bool instance_levels = levels && cur && !cast && (cur[NS_FLAGS] & NSF_INSTANCE);
    if (!instance_levels) add(first, flags, false);
    // A class named from outside keeps its members in its own level's table, not the one
    // installed: its public names are listed.
    if (cur && (cur[NS_FLAGS] & NSF_CLASS) && !(cur[NS_FLAGS] & NSF_INSTANCE)) {
        Word own = oo_level_symtab(ws_word(cur));
        if (ws_is_block(own)) add(ws_ptr(own), flags | NSC_PUBLIC, false);
    }
    if (!levels || !cur) return;
    if (Word *rec = cast) {
        for (Word *l = oo_cast_level(rec[FNN_RIGHT], rec[FNN_LEFT], nullptr); l;
             l = oo_cast_level(rec[FNN_RIGHT], rec[FNN_LEFT], l))
            if (ws_is_block(l[CL_TABLE])) add(ws_ptr(l[CL_TABLE]), flags | NSC_PUBLIC, false);
    } else if (cur[NS_FLAGS] & NSF_INSTANCE) {
        // The level of the instance's own class is the space itself: every name of it counts,
        // whoever asks; the levels below give their public names.
        Word *own = ns_space_of(oo_info_item(ws_word(cur), CI_CLASS));
        for (Word l = oo_info_item(ws_word(cur), CI_LEVELS); ws_is_block(l); l = ws_ptr(l)[CL_NEXT]) {
            Word *lv = ws_ptr(l);
            if (!ws_is_block(lv[CL_TABLE])) continue;
            bool own_level = own && ns_space_of(lv[CL_OBJECT]) == own;
            add(ws_ptr(lv[CL_TABLE]), own_level ? flags : flags | NSC_PUBLIC, false);
        }
        add(first, flags, false);
    } else if (cur[NS_FLAGS] & NSF_CLASS) {
        for (Word *b = oo_base_of(ws_word(cur)); b; b = oo_base_of(ws_word(b))) {
            Word own = oo_level_symtab(ws_word(b));
            add(ws_ptr(ws_is_block(own) ? own : b[NS_TABLE]), flags | NSC_PUBLIC, true);
        }
    }
}

// The next entry of table i of the walk that counts (see next_listed), a base class's names
// only when declared there.
static Word *next_in_table(const NlQuery *q, const NlTables *t, int i, Word **cursor) {
    Word *e;
    while ((e = next_listed(q, t->root[i], cursor, t->flags[i])))
        if (!t->declared_only[i] || ((*cursor)[2] & SYMF_DECLARED)) return e;
    return nullptr;
}

// A 16-bit character matrix of the names listed and the member names, blank-padded (Rslt).
static void nl_matrix(NlQuery *q, int flags, const std::vector<const char16_t *> &members) {
    NlTables t;
    nl_tables(&t, flags, q->vector_form);
    Word rows = 0, cols = 0;
    for (int i = 0; i < t.n; i++)
        for (Word *c = nullptr, *e; (e = next_in_table(q, &t, i, &c));) {
            rows++;
            Word n = namelist_name_length(e);
            if (n > cols) cols = n;
        }
    for (const char16_t *name : members) {
        Word n = (Word)str16_len(name);
        if (n > cols) cols = n;
    }
    Word names = rows;
    rows += (Word)members.size();
    uint64_t items = mul_checked((uint64_t)rows, (uint64_t)cols);
    if (items > (uint64_t)INT64_MAX / 2) err_raise(EN_LIMIT, 0, 0, NAMELIST_SRC, QSYM_LINE_NL_LIMIT);
    Word *m = ws_alloc_array(ET_CHAR16, 2, (Word)items);
    m[3] = rows;
    m[4] = cols;
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(m));
    // The allocation may have moved the tables and the letters.
    nl_tables(&t, flags, q->vector_form);
    if (q->letters) q->letters = reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(Larg())));
    Word r = 0;
    for (int i = 0; i < t.n; i++)
        for (Word *c = nullptr, *e; r < names && (e = next_in_table(q, &t, i, &c)); r++) {
            Word n = namelist_name_length(e), k = 0;
            for (; k < n; k++) d[r * cols + k] = (char16_t)name_char(e, k);
            for (; k < cols; k++) d[r * cols + k] = u' ';
        }
    for (r = names; const char16_t *name : members) {
        Word i = 0;
        for (; name[i]; i++) d[r * cols + i] = name[i];
        for (; i < cols; i++) d[r * cols + i] = u' ';
        r++;
    }
    pi_reg_set(REG_RSLT, ws_word(m));
}

// The vector form from the matrix in Rslt: its rows in ascending order without their trailing
// blanks, each name once.
static void nl_vector() {
    grade_sort_cells();
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RARG));
    pi_reg_move(REG_RSLT, REG_RARG);
    idiom_char_rows(idiom_rows_trimmed, prim_split);
    pi_reg_move(REG_RSLT, REG_RARG);
    prim_unique();
    slot_release(&Rarg());
    Rarg() = saved.value;
    roots_unlink(&saved);
}

void quad_nl() {
    NlQuery q{};
    q.largest = 0xFFFF;
    Word r = Rarg();
    if (ws_rank(ws_ptr(r)) > 1) err_raise(EN_RANK, 0, 0, NAMELIST_SRC, QSYM_LINE_NL_RANK);
    Word l = Larg();
    if (l) {
        if (ws_rank(ws_ptr(l)) > 1) err_raise(EN_RANK, 0, 0, NAMELIST_SRC, QSYM_LINE_NL_RANK);
        if (pi_kind(l) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(ws_ptr(l))].flags & ETF_CHAR))
            err_raise(EN_DOMAIN, 0, 0, NAMELIST_SRC, QSYM_LINE_NL_LETTERS);
        chars_convert_type(&Larg(), ET_CHAR16, 0);
        Word *a = ws_ptr(Larg());
        q.letters = reinterpret_cast<const char16_t *>(ws_array_data(a));
        q.letter_count = ws_array_count(a);
        q.smallest = 0xFFFF;
        q.largest = 0;
        for (Word i = 0; i < q.letter_count; i++) {
            if (q.letters[i] < q.smallest) q.smallest = q.letters[i];
            if (q.letters[i] > q.largest) q.largest = q.letters[i];
        }
    }
    Word *a = ws_ptr(Rarg());
    int t = pi_kind(Rarg()) == BK_SIMPLE ? ws_elem_type(a) : -1;
    Word n = ws_array_count(a);
    if (n > 0 && (t < ET_BOOL || t > ET_DOUBLE)) err_raise(EN_DOMAIN, 0, 0, NAMELIST_SRC, QSYM_LINE_NL_CLASSES);
    for (Word i = 0; i < n; i++) mark_class(&q, pk_item_as_double(a, i, 0));
    std::vector<const char16_t *> members;
    if (q.vector_form) nl_member_names(&q, &members);
    nl_matrix(&q, q.vector_form ? 0 : NSC_INTEGER, members);
    if (q.vector_form) nl_vector();
}

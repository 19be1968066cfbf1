// Shared variables: the five system functions, the list of records, references and
// specifications under access control, and retraction.
//
// Plan: the names argument is read into rows of (name, surrogate) texts first, so that every
// DOMAIN ERROR of the argument comes before anything is offered; each name is then resolved
// (created when absent) as it is handled. A record is bound to a conversation by the DDE layer
// (partners/dde.cpp); here a record without one keeps its value like a plain variable. Every
// wait pumps one queued message at a time and finds its record again afterwards: an empty
// queue ends a wait as a failure, since only windows of this process can answer.
#include "partners/sv.h"

#include <string>
#include <vector>

#include "core/aplmain.h"
#include "core/tokens/scan.h"
#include "err.h"
#include "host/window/atoms.h"
#include "host/window/dde.h"
#include "host/window/msgloop.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/extvalue.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "partners/dde.h"
#include "partners/exchange.h"
#include "session/pump.h"
#include "status.h"
#include "syserr.h"

namespace {

const char SV_SOURCE[] = "sv";
const Word SV_LIST_SLOT = 1;
const char16_t SV_EXECUTE_SURROGATE = u'⍎';
const size_t SV_SURROGATE_MAX = 127;

enum SvLine {
    SV_LINE_NOT_CHAR = 101, SV_LINE_RANK, SV_LINE_BLANK_ROW, SV_LINE_BAD_NAME, SV_LINE_PATH, SV_LINE_NUL, SV_LINE_LENGTH,
    SV_LINE_NO_VALUE, SV_LINE_SELF, SV_LINE_TOPIC, SV_LINE_PROTOCOL, SV_LINE_SURROGATE_LONG, SV_LINE_INDEXED,
    SV_LINE_EXECUTE, SV_LINE_GONE, SV_LINE_ATOMS, SV_LINE_CONTROLS,
};

// One row of a names argument.
struct SvName {
    std::u16string name;       // as given, ⎕SE's letters made upper case
    std::u16string surrogate;  // empty for an execute variable
};

struct SvProtocol {
    const char16_t *prefix;
    void (*offer)(const SvName &row, const std::u16string &rest);
};

void sv_offer_dde(const SvName &row, const std::u16string &rest);

const SvProtocol SvProtocolTable[] = {
    {u"DDE:", sv_offer_dde},
    {nullptr, nullptr},
};

[[noreturn]] void sv_fail(uint32_t en, int line) { err_raise(en, 0, 0, SV_SOURCE, line); }

// ---- Arguments ----

bool sv_is_char_array(Word v) { return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(v))); }

uint32_t sv_char_at(Word *p, Word i) {
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_CHAR32: return static_cast<const uint32_t *>(d)[i];
    case ET_CHAR16: return static_cast<const uint16_t *>(d)[i];
    default: return static_cast<const uint8_t *>(d)[i];
    }
}

// The rows of a simple character scalar, vector or matrix as texts (characters above U+FFFF
// kept as they are: names cannot hold them and atoms refuse them).
std::vector<std::u32string> sv_text_rows(Word v) {
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE) sv_fail(EN_DOMAIN, SV_LINE_NOT_CHAR);
    if (ws_rank(ws_ptr(v)) > 2) sv_fail(EN_RANK, SV_LINE_RANK);
    if (!sv_is_char_array(v)) sv_fail(EN_DOMAIN, SV_LINE_NOT_CHAR);
    Word *p = ws_ptr(v);
    int rank = ws_rank(p);
    Word rows = rank == 2 ? p[3] : 1, cols = rank == 2 ? p[4] : rank == 1 ? p[3] : 1;
    std::vector<std::u32string> out;
    for (Word r = 0; r < rows; r++) {
        std::u32string s;
        for (Word c = 0; c < cols; c++) s.push_back((char32_t)sv_char_at(p, r * cols + c));
        out.push_back(s);
    }
    return out;
}

// A character scalar or vector: what an execute variable takes.
bool sv_is_text(Word v) { return sv_is_char_array(v) && ws_rank(ws_ptr(v)) <= 1; }

bool sv_name_valid(std::u16string &name) {
    // ⎕SE takes its letters in either case; the scanner knows it in upper case.
    if (name.size() >= 4 && name[0] == u'⎕' && (name[1] | 0x20) == u's' && (name[2] | 0x20) == u'e') {
        name[1] = u'S';
        name[2] = u'E';
    }
    auto none = [](const void *, Word, int, int, void *) -> const void * { return nullptr; };
    return scan_dotted_name(name.data(), (Word)name.size(), ET_CHAR16, none, nullptr) == (Word)name.size();
}

std::vector<SvName> sv_parse_names(Word v) {
    std::vector<SvName> names;
    for (const std::u32string &row : sv_text_rows(v)) {
        size_t i = 0, n = row.size();
        while (n > 0 && row[n - 1] == U' ') n--;
        while (i < n && row[i] == U' ') i++;
        if (i == n) sv_fail(EN_DOMAIN, SV_LINE_BLANK_ROW);
        SvName s;
        for (; i < n && row[i] != U' '; i++) {
            if (row[i] > 0xFFFF) sv_fail(EN_DOMAIN, SV_LINE_BAD_NAME);
            s.name.push_back((char16_t)row[i]);
        }
        while (i < n && row[i] == U' ') i++;
        for (; i < n; i++) {
            if (row[i] == 0 || row[i] > 0xFFFF) sv_fail(EN_DOMAIN, SV_LINE_NUL);
            s.surrogate.push_back((char16_t)row[i]);
        }
        if (!sv_name_valid(s.name)) sv_fail(EN_DOMAIN, SV_LINE_BAD_NAME);
        if (s.surrogate.empty()) {
            size_t dot = s.name.rfind(u'.');
            s.surrogate = dot == std::u16string::npos ? s.name : s.name.substr(dot + 1);
        } else if (s.surrogate.size() == 1 && s.surrogate[0] == SV_EXECUTE_SURROGATE) {
            s.surrogate.clear();
        }
        names.push_back(std::move(s));
    }
    return names;
}

// The name's entry, made when absent; counted in the local root given. A path through
// something other than a space is a VALUE ERROR.
Word *sv_name_entry(const SvName &s, LocalRoot *hold) {
    LocalRoot text;
    Word *t = ws_alloc_array(ET_CHAR16, 1, (Word)s.name.size());
    std::copy(s.name.begin(), s.name.end(), reinterpret_cast<char16_t *>(ws_array_data(t)));
    roots_link(&text, ws_word(t));
    Word *e = sym_resolve_array(&text.value, nullptr, nullptr, SRA_CREATE);
    slot_release(&text.value);
    roots_unlink(&text);
    if (!e) sv_fail(EN_VALUE, SV_LINE_PATH);
    ws_add_ref(ws_word(e));
    roots_link(hold, ws_word(e));
    return e;
}

void sv_drop_entry(LocalRoot *hold) {
    roots_unlink(hold);
    slot_release(&hold->value);
}

// The record in an entry's cell, or null (a class other than undefined or variable, or no
// record there).
Word *sv_cell_record(Word *e) {
    int c = sym_class(e);
    if (c != NC_UNDEFINED && c != NC_VARIABLE) return nullptr;
    Word v = e[SYM_VALUE];
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_INDIRECT) return nullptr;
    Word *p = ws_ptr(v);
    return ((p[2] >> 4) & 0xFFF) == (Word)SV_SUBTYPE ? p : nullptr;
}

int sv_degree_of(Word *e) {
    Word *p = sv_cell_record(e);
    if (!p) return 0;
    return p[SV_CONVERSATION] && sv_partner_window(p) ? 2 : 1;
}

Word *sv_int8_result(int rank, Word rows, Word cols) {
    Word *z = ws_alloc_array(ET_INT8, rank, rows * cols);
    if (rank == 2) {
        z[3] = rows;
        z[4] = cols;
    }
    return z;
}

void sv_set_result(Word *z) {
    slot_release(&Rslt());
    Rslt() = ws_word(z);
}

// The degrees of the names, a vector.
Word *sv_degrees(const std::vector<SvName> &names) {
    std::vector<int8_t> d;
    for (const SvName &s : names) {
        LocalRoot e;
        Word *entry = sv_name_entry(s, &e);
        d.push_back((int8_t)sv_degree_of(entry));
        sv_drop_entry(&e);
    }
    Word *z = sv_int8_result(1, 1, (Word)d.size());
    std::copy(d.begin(), d.end(), reinterpret_cast<int8_t *>(ws_array_data(z)));
    return z;
}

// ---- Registers around waits ----

struct SvSaved {
    LocalRoot l, r, z;
    bool rslt;
};

void sv_regs_save(SvSaved *s, bool rslt) {
    s->rslt = rslt;
    roots_link(&s->l, Larg());
    Larg() = 0;
    roots_link(&s->r, Rarg());
    Rarg() = 0;
    roots_link(&s->z, rslt ? Rslt() : 0);
    if (rslt) Rslt() = 0;
}

void sv_regs_restore(SvSaved *s) {
    roots_unlink(&s->z);
    roots_unlink(&s->r);
    roots_unlink(&s->l);
    slot_release(&Larg());
    Larg() = s->l.value;
    slot_release(&Rarg());
    Rarg() = s->r.value;
    if (s->rslt) {
        slot_release(&Rslt());
        Rslt() = s->z.value;
    }
}

// ---- The list ----

Word *sv_list_slot_of(Word *p) {
    Word *slot = &root_slot(SV_LIST_SLOT);
    while (ws_is_block(*slot)) {
        if (ws_ptr(*slot) == p) return slot;
        slot = &ws_ptr(*slot)[SV_NEXT];
    }
    return nullptr;
}

// Takes the record off the list; the list's count of it passes to the caller.
bool sv_list_unlink(Word *p) {
    Word *slot = sv_list_slot_of(p);
    if (!slot) return false;
    *slot = p[SV_NEXT];
    p[SV_NEXT] = 0;
    return true;
}

// The key a wait finds its record again by.
struct SvKey {
    uint16_t item;
    QwHwnd partner, own;
};

SvKey sv_key_of(Word *p) { return {sv_atom(p, SVA_ITEM), sv_partner_window(p), sv_own_window(p)}; }

// The record again after a pumped message: VALUE ERROR when it or its conversation went.
Word *sv_refind(const SvKey &k) {
    Word *p = sv_find_record(k.item, k.partner, k.own);
    if (!p || !p[SV_CONVERSATION] || sv_partner_window(p) != k.partner) sv_fail(EN_VALUE, SV_LINE_GONE);
    return p;
}

// One queued message, then the record again; an empty queue ends the wait (VALUE ERROR).
Word *sv_pump_refind(const SvKey &k) {
    if (!dde_pump_one()) sv_fail(EN_VALUE, SV_LINE_GONE);
    return sv_refind(k);
}

// ---- Offers ----

// sv_attach_record's answers.
enum SvAttach { SVA_NONE = 0, SVA_OFFERED = 1, SVA_COUPLED = 2, SVA_NEW = 3 };

int sv_attach_record(Word *e, LocalRoot *hold, const std::u16string &surrogate, Word **out) {
    *out = nullptr;
    int c = sym_class(e);
    if (c != NC_UNDEFINED && c != NC_VARIABLE) return SVA_NONE;
    Word v = e[SYM_VALUE];
    if (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT) {
        Word *p = sv_cell_record(e);
        if (!p) return SVA_NONE;
        *out = p;
        return p[SV_CONVERSATION] ? SVA_COUPLED : SVA_OFFERED;
    }
    uint16_t item = surrogate.empty() ? 0 : dde_atom_add(surrogate.c_str());
    Word *p = indirect_alloc(SV_WORDS, SV_SUBTYPE);
    e = ws_ptr(hold->value);
    // The list takes the new count, the cell another.
    p[SV_NEXT] = root_slot(SV_LIST_SLOT);
    root_slot(SV_LIST_SLOT) = ws_word(p);
    p[SV_VALUE] = e[SYM_VALUE];
    ws_add_ref(ws_word(p));
    e[SYM_VALUE] = ws_word(p);
    e[2] = (e[2] & ~(Word)0xD000) | 0x2000;
    ws_add_ref(ws_word(e));
    p[SV_SYMBOL] = ws_word(e);
    sv_set_atom(p, SVA_ITEM, item);
    sv_counters.state_changed = true;
    *out = p;
    return SVA_NEW;
}

// Gives the name back its value and drops the cell's count of the record.
void sv_detach_name(Word *e) {
    Word *p = sv_cell_record(e);
    if (!p) return;
    Word cell = e[SYM_VALUE];
    e[SYM_VALUE] = p[SV_VALUE];
    p[SV_VALUE] = 0;
    if (!e[SYM_VALUE]) sym_set_class(e, NC_UNDEFINED);
    sv_counters.state_changed = true;
    slot_release(&cell);
}

std::u16string sv_trim_right(const std::u16string &s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == u' ') n--;
    return s.substr(0, n);
}

// The other record offered with the same item, topic and application.
bool sv_same_offer_exists(Word *p) {
    for (Word w = root_slot(SV_LIST_SLOT); ws_is_block(w); w = ws_ptr(w)[SV_NEXT]) {
        Word *q = ws_ptr(w);
        if (q != p && q[SV_ATOMS] == p[SV_ATOMS]) return true;
    }
    return false;
}

// The last other record of (app, topic) with a live conversation.
Word *sv_conversation_for(Word *p) {
    Word *found = nullptr;
    for (Word w = root_slot(SV_LIST_SLOT); ws_is_block(w); w = ws_ptr(w)[SV_NEXT]) {
        Word *q = ws_ptr(w);
        if (q != p && sv_atom(q, SVA_APP) == sv_atom(p, SVA_APP) && sv_atom(q, SVA_TOPIC) == sv_atom(p, SVA_TOPIC) &&
            q[SV_CONVERSATION] && sv_partner_window(q) && sv_own_window(q))
            found = q;
    }
    return found;
}

void sv_offer_link(const SvName &row, const std::u16string &app, const std::u16string &topic) {
    LocalRoot hold;
    Word *e = sv_name_entry(row, &hold);
    Word *p;
    int a = sv_attach_record(e, &hold, row.surrogate, &p);
    if (a == SVA_OFFERED) {
        sv_detach_name(ws_ptr(hold.value));
        a = sv_attach_record(ws_ptr(hold.value), &hold, row.surrogate, &p);
    }
    if (a == SVA_COUPLED) {
        uint16_t i = row.surrogate.empty() ? 0 : qw_global_find_atom(row.surrogate.c_str());
        uint16_t ap = qw_global_find_atom(app.c_str()), tp = qw_global_find_atom(topic.c_str());
        if (i != sv_atom(p, SVA_ITEM) || ap != sv_atom(p, SVA_APP) || tp != sv_atom(p, SVA_TOPIC))
            sv_fail(EN_DOMAIN, SV_LINE_ATOMS);
    }
    if (a != SVA_NEW) return sv_drop_entry(&hold);
    uint16_t app_atom = dde_atom_add(app.c_str());
    p = sv_cell_record(ws_ptr(hold.value));
    sv_set_atom(p, SVA_APP, app_atom);
    uint16_t topic_atom = dde_atom_add(topic.c_str());
    p = sv_cell_record(ws_ptr(hold.value));
    sv_set_atom(p, SVA_TOPIC, topic_atom);
    if (sv_same_offer_exists(p)) return sv_drop_entry(&hold);
    uint16_t item = sv_atom(p, SVA_ITEM);
    if (!dde_initiate(app_atom, topic_atom, item)) {
        p = sv_cell_record(ws_ptr(hold.value));
        if (Word *q = sv_conversation_for(p)) {
            QwHwnd partner = sv_partner_window(q), own = sv_own_window(q);
            if (!sv_bind_record(item, partner, own)) sys_error(182);
            p = sv_cell_record(ws_ptr(hold.value));
            if (item && p) dde_send_advise(p, true);
        }
    }
    p = sv_cell_record(ws_ptr(hold.value));
    if (p && item && p[SV_CONVERSATION]) {
        sv_byte(p, SVB_LINK) = SV_LINK_LINKING;
        sv_set_continuation_code(p, SVK_ADVISE);
        SvKey k = sv_key_of(p);
        SvSaved saved;
        sv_regs_save(&saved, false);
        while (sv_byte(p, SVB_LINK) == SV_LINK_LINKING) {
            if (!dde_pump_one()) {
                // Nobody answers: the link is given up.
                sv_byte(p, SVB_LINK) = SV_LINK_NONE;
                sv_set_continuation_code(p, SVK_IDLE);
                break;
            }
            p = sv_refind(k);
        }
        if (sv_byte(p, SVB_LINK) == SV_LINK_NONE) sv_unbind_record(p);
        sv_regs_restore(&saved);
    }
    sv_drop_entry(&hold);
}

void sv_offer_dde(const SvName &row, const std::u16string &rest) {
    size_t bar = rest.find(u'|');
    if (bar == std::u16string::npos) {
        LocalRoot hold;
        Word *e = sv_name_entry(row, &hold);
        if (!e[SYM_VALUE]) sv_fail(EN_VALUE, SV_LINE_NO_VALUE);
        Word *p;
        sv_attach_record(e, &hold, row.surrogate, &p);
        return sv_drop_entry(&hold);
    }
    std::u16string app = rest.substr(0, bar), topic = sv_trim_right(rest.substr(bar + 1));
    if (dde_is_own_app(app.c_str()) && dde_is_own_topic(topic.c_str())) sv_fail(EN_DOMAIN, SV_LINE_SELF);
    sv_offer_link(row, app, topic);
}

// The partners argument as one text per row.
std::vector<std::u16string> sv_parse_partners(Word v) {
    std::vector<std::u16string> out;
    for (const std::u32string &row : sv_text_rows(v)) {
        std::u16string s;
        for (char32_t c : row) s.push_back(c > 0xFFFF ? u'?' : (char16_t)c);
        out.push_back(s);
    }
    return out;
}

std::vector<SvName> sv_names_of_rarg() { return sv_parse_names(Rarg()); }

// Row i of the controls result: the bits of code.
void sv_put_bits(Word *z, Word i, int code) {
    int8_t *d = reinterpret_cast<int8_t *>(ws_array_data(z)) + 4 * i;
    for (int b = 0; b < 4; b++) d[b] = (int8_t)ControlBitsTable[code & 15][b];
}

// The ⎕SVC and ⎕SVS shape: a matrix of 4 columns for a names matrix, else 4 items.
Word *sv_bits_result(Word names_arg, Word count) {
    bool matrix = ws_is_block(names_arg) && ws_rank(ws_ptr(names_arg)) == 2;
    return matrix ? sv_int8_result(2, count, 4) : sv_int8_result(1, 1, 4 * count);
}

// A 0 or 1 from item i of a simple numeric array; -1 for anything else.
int sv_bit_at(Word *p, Word i) {
    const void *d = ws_array_data(p);
    double x;
    switch (ws_elem_type(p)) {
    case ET_BOOL: return (static_cast<const uint8_t *>(d)[i / 8] >> (7 - i % 8)) & 1;
    case ET_INT8: x = static_cast<const int8_t *>(d)[i]; break;
    case ET_INT16: x = static_cast<const int16_t *>(d)[i]; break;
    case ET_INT32: x = static_cast<const int32_t *>(d)[i]; break;
    case ET_INT64: x = (double)static_cast<const int64_t *>(d)[i]; break;
    case ET_DOUBLE: x = static_cast<const double *>(d)[i]; break;
    default: return -1;
    }
    return x == 0 ? 0 : x == 1 ? 1 : -1;
}

// The controls argument of dyadic ⎕SVC as codes: 4 items a row. A scalar cannot supply four
// items (LENGTH ERROR); no read passes the end of the array.
std::vector<int> sv_parse_controls(Word v) {
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE || ws_is_char_type(ws_elem_type(ws_ptr(v))))
        sv_fail(EN_DOMAIN, SV_LINE_CONTROLS);
    Word *p = ws_ptr(v);
    int rank = ws_rank(p);
    if (rank > 2) sv_fail(EN_RANK, SV_LINE_RANK);
    if (rank == 0 || (rank == 2 ? p[4] : p[3]) != 4) sv_fail(EN_LENGTH, SV_LINE_LENGTH);
    Word n = ws_array_count(p);
    std::vector<int> codes;
    for (Word i = 0; i + 4 <= n; i += 4) {
        int code = 0;
        for (Word b = 0; b < 4; b++) {
            int bit = sv_bit_at(p, i + b);
            if (bit < 0) sv_fail(EN_DOMAIN, SV_LINE_CONTROLS);
            code = code * 2 + bit;
        }
        codes.push_back(code);
    }
    return codes;
}

void sv_retract_name(Word *e, LocalRoot *hold) {
    Word *p = sv_cell_record(e);
    if (!p) return;
    if (p[SV_CONVERSATION] && sv_byte(p, SVB_STATE) == SV_STATE_PARTNER_SET) {
        SvSaved saved;
        sv_regs_save(&saved, true);
        LocalRoot ind;
        roots_link(&ind, ws_word(p));
        ws_add_ref(ind.value);
        sv_reference(p, 0);
        slot_release(&ind.value);
        roots_unlink(&ind);
        sv_regs_restore(&saved);
    }
    sv_detach_name(ws_ptr(hold->value));
}

}  // namespace

// ---- Tables and state ----

const uint8_t ControlBitsTable[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, 1}, {0, 1, 0, 0}, {0, 1, 0, 1},
    {0, 1, 1, 0}, {0, 1, 1, 1}, {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 0}, {1, 0, 1, 1},
    {1, 1, 0, 0}, {1, 1, 0, 1}, {1, 1, 1, 0}, {1, 1, 1, 1},
};
const uint8_t MirrorTable[16] = {0, 2, 1, 3, 8, 10, 9, 11, 4, 6, 5, 7, 12, 14, 13, 15};

SvCounters sv_counters;

Word sv_list_head() { return root_slot(SV_LIST_SLOT); }
bool sv_any_shared() { return ws_is_block(root_slot(SV_LIST_SLOT)); }

// ---- System functions ----

void quad_svo() {
    std::vector<SvName> names = sv_names_of_rarg();
    if (Larg()) {
        std::vector<std::u16string> partners = sv_parse_partners(Larg());
        if (partners.size() != 1 && partners.size() != names.size()) sv_fail(EN_LENGTH, SV_LINE_LENGTH);
        for (size_t i = 0; i < names.size(); i++) {
            const std::u16string &row = partners[partners.size() == 1 ? 0 : i];
            for (const SvProtocol *t = SvProtocolTable; t->prefix; t++) {
                std::u16string prefix = t->prefix;
                if (row.compare(0, prefix.size(), prefix) == 0) {
                    t->offer(names[i], row.substr(prefix.size()));
                    break;
                }
            }
        }
    }
    sv_set_result(sv_degrees(names));
}

namespace {

// ⎕SVC's and ⎕SVS's result: code_of(record or null, i) gives the 4-bit code of name i.
template <class CodeOf> void sv_bits_each(const std::vector<SvName> &names, CodeOf code_of) {
    Word *z = sv_bits_result(Rarg(), (Word)names.size());
    LocalRoot result;
    roots_link(&result, ws_word(z));
    for (size_t i = 0; i < names.size(); i++) {
        LocalRoot hold;
        int code = code_of(sv_cell_record(sv_name_entry(names[i], &hold)), i);
        sv_put_bits(ws_ptr(result.value), (Word)i, code);
        sv_drop_entry(&hold);
    }
    roots_unlink(&result);
    sv_set_result(ws_ptr(result.value));
}

}  // namespace

void quad_svc() {
    std::vector<SvName> names = sv_names_of_rarg();
    std::vector<int> codes;
    if (Larg()) {
        codes = sv_parse_controls(Larg());
        if (codes.size() != 1 && codes.size() != names.size()) sv_fail(EN_LENGTH, SV_LINE_LENGTH);
    }
    sv_bits_each(names, [&](Word *p, size_t i) {
        if (!p) return 0;
        if (!codes.empty()) {
            int code = codes[codes.size() == 1 ? 0 : i];
            sv_byte(p, SVB_OWN_CONTROL) = (uint8_t)code;
            sv_byte(p, SVB_CONTROL) = (uint8_t)(code | sv_byte(p, SVB_PARTNER_CONTROL));
            sv_counters.state_changed = true;
            if (p[SV_CONVERSATION] && dde_partner_same_kind(p)) dde_post_notice(p, DDE_MSG_CONTROL, code);
        }
        return (int)sv_byte(p, SVB_CONTROL);
    });
}

void quad_svs() {
    sv_bits_each(sv_names_of_rarg(), [](Word *p, size_t) {
        return p && p[SV_CONVERSATION] ? (int)sv_byte(p, SVB_STATE) : 0;
    });
}

void quad_svq() {
    Word v = Rarg();
    if (ws_is_block(v) && ws_rank(ws_ptr(v)) > 1 && ws_kind(ws_ptr(v)) == BK_SIMPLE) sv_fail(EN_RANK, SV_LINE_RANK);
    bool dde = ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_array_count(ws_ptr(v)) == 4 &&
               ws_is_char_type(ws_elem_type(ws_ptr(v)));
    for (Word i = 0; dde && i < 4; i++) dde = sv_char_at(ws_ptr(v), i) == (uint32_t)"DDE:"[i];
    if (!dde) {
        status_error(u"protocol is not DDE");
        sv_fail(EN_NONCE, SV_LINE_PROTOCOL);
    }
    std::vector<std::u16string> names;
    for (Word w = root_slot(SV_LIST_SLOT); ws_is_block(w); w = ws_ptr(w)[SV_NEXT]) {
        Word *q = ws_ptr(w);
        if (q[SV_SYMBOL]) continue;
        char16_t buf[QW_ATOM_MAX_NAME + 1];
        int n = qw_global_get_atom_name(sv_atom(q, SVA_ITEM), buf, QW_ATOM_MAX_NAME + 1);
        if (n <= 0) sys_error(181);
        if ((size_t)n > SV_SURROGATE_MAX) {
            status_error(u"surrogate name too long");
            sv_fail(EN_NONCE, SV_LINE_SURROGATE_LONG);
        }
        names.emplace_back(buf, (size_t)n);
    }
    size_t width = 0;
    for (const std::u16string &s : names) width = s.size() > width ? s.size() : width;
    Word *z = ws_alloc_array(ET_CHAR16, 2, (Word)(names.size() * width));
    z[3] = (Word)names.size();
    z[4] = (Word)width;
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(z));
    for (const std::u16string &s : names) {
        for (size_t c = 0; c < width; c++) *d++ = c < s.size() ? s[c] : u' ';
    }
    sv_set_result(z);
}

void quad_svr() {
    std::vector<SvName> names = sv_names_of_rarg();
    LocalRoot result;
    roots_link(&result, ws_word(sv_degrees(names)));
    for (const SvName &s : names) {
        LocalRoot hold;
        sv_retract_name(sv_name_entry(s, &hold), &hold);
        sv_drop_entry(&hold);
    }
    sv_wait_idle();
    roots_unlink(&result);
    sv_set_result(ws_ptr(result.value));
}

// ---- References and specifications ----

void sv_reference(Word *p, int) {
    if (indexed_assign_flag) {
        if (p[SV_VALUE]) return;
        status_error(u"attempt to index assign to an array known only to the partner");
        sv_fail(EN_NONCE, SV_LINE_INDEXED);
    }
    if (!p[SV_CONVERSATION]) return;
    SvSaved saved;
    sv_regs_save(&saved, true);
    SvKey k = sv_key_of(p);
    p = sv_refind(k);
    if (sv_byte(p, SVB_USED_NOTICE) && dde_partner_same_kind(p)) dde_post_notice(p, DDE_MSG_STATE, SV_STATE_USED);
    sv_byte(p, SVB_USED_NOTICE) = 0;
    while (sv_byte(p, SVB_STATE) != SV_STATE_PARTNER_SET && (sv_byte(p, SVB_CONTROL) & 2)) p = sv_pump_refind(k);
    uint8_t &state = sv_byte(p, SVB_STATE);
    if (sv_byte(p, SVB_LINK) == SV_LINK_COLD) state = SV_STATE_PARTNER_SET;
    else if (state == SV_STATE_PARTNER_SET) state = SV_STATE_USED;
    if (sv_byte(p, SVB_PENDING) == 1) {
        sv_byte(p, SVB_PENDING) = 0;
        int s = sv_byte(p, SVB_STATE);
        if ((s == SV_STATE_USED || s == SV_STATE_PARTNER_SET) && (sv_byte(p, SVB_CONTROL) & 1)) {
            sv_byte(p, SVB_PENDING) = 1;
        } else {
            sv_send_value(p);
            p = sv_refind(k);
        }
        sv_counters.state_changed = true;
    }
    if (sv_byte(p, SVB_PENDING) == 2) {
        sv_byte(p, SVB_PENDING) = 0;
        Word *c = ws_ptr(p[SV_CONVERSATION]);
        QwHwnd own = (QwHwnd)c[CV_SAVED_OWN];
        uint32_t msg = (uint32_t)c[CV_SAVED_MESSAGE];
        int64_t lp = (int64_t)((uint64_t)c[CV_SAVED_ATOM] << 32 | ((uint64_t)c[CV_SAVED_LOW] & 0xFFFFFFFFu));
        if (qw_post(own, msg + DDE_REPOST, (uint64_t)c[CV_SAVED_PARTNER], lp)) sv_counters.reposted++;
        c[CV_SAVED_MESSAGE] = 0;
    }
    if (k.item) {
        if (sv_byte(p, SVB_LINK) == SV_LINK_COLD) slot_release(&p[SV_VALUE]);
        if (!p[SV_VALUE]) sv_request_value(p);
        p = sv_refind(k);
    } else if (!p[SV_VALUE] && sv_byte(p, SVB_EXECUTE_RESULT)) {
        p[SV_VALUE] = ws_word(pk_int_scalar(sv_byte(p, SVB_EXECUTE_RESULT) == 2 ? 1 : 0));
    }
    LocalRoot value;
    roots_link(&value, p[SV_VALUE]);
    ws_add_ref(value.value);
    while (sv_counters.reposted && dde_pump_one()) {}
    sv_counters.reposted = 0;
    slot_release(&value.value);
    roots_unlink(&value);
    sv_regs_restore(&saved);
}

namespace {

// Nested items that are indirect values become what they stand for, each containing array
// unshared before it changes.
void sv_resolve_items(Word *slot, int depth) {
    if (depth > 64 || !ws_is_block(*slot) || ws_kind(ws_ptr(*slot)) != BK_NESTED) return;
    Word n = ws_array_count(ws_ptr(*slot));
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(ws_ptr(*slot))[i];
        if (!ws_is_block(item)) continue;
        int k = ws_kind(ws_ptr(item));
        if (k == BK_INDIRECT && !is_ns_ref(item)) {
            ws_unshare(slot);
            fsup_resolve(&ws_array_data(ws_ptr(*slot))[i], 0, 1);
        } else if (k == BK_NESTED) {
            if (ws_ptr(*slot)[1] > 1) ws_unshare(slot);
            sv_resolve_items(&ws_array_data(ws_ptr(*slot))[i], depth + 1);
        }
    }
}

}  // namespace

void sv_specify(Word *p, int) {
    bool coupled = p[SV_CONVERSATION] != 0;
    SvKey k = sv_key_of(p);
    SvSaved saved;
    sv_regs_save(&saved, false);
    if (coupled) {
        p = sv_set_continuation(p, SVK_IDLE);
        sv_byte(p, SVB_USED_NOTICE) = 0;
        while (sv_byte(p, SVB_STATE) == SV_STATE_OWN_SET && (sv_byte(p, SVB_CONTROL) & 8)) p = sv_pump_refind(k);
        sv_byte(p, SVB_STATE) = SV_STATE_OWN_SET;
        if (sv_byte(p, SVB_PENDING) == 1) sv_byte(p, SVB_PENDING) = 0;
        if (sv_byte(p, SVB_PENDING) == 2) {
            sv_byte(p, SVB_PENDING) = 0;
            Word *c = ws_ptr(p[SV_CONVERSATION]);
            dde_ack_data((QwHwnd)c[CV_SAVED_PARTNER], (QwHwnd)c[CV_SAVED_OWN], (QwGlobal)c[CV_SAVED_LOW],
                         (uint16_t)c[CV_SAVED_ATOM], true);
            c[CV_SAVED_MESSAGE] = 0;
        }
        sv_counters.state_changed = true;
    }
    sv_regs_restore(&saved);
    // The record as the cell holds it now (the pumping may have moved it).
    Word *e = ws_ptr(Larg());
    p = sv_cell_record(e);
    if (!p) sv_fail(EN_VALUE, SV_LINE_GONE);
    // An execute variable takes text only: a refused value is not stored.
    if (!k.item && p[SV_CONVERSATION] && !sv_is_text(Rarg())) sv_fail(EN_DOMAIN, SV_LINE_EXECUTE);
    Word old = p[SV_VALUE];
    ws_add_ref(Rarg());
    p[SV_VALUE] = Rarg();
    slot_release(&old);
    if (interp_flags[IFB_DEFERRED]) {
        sv_resolve_items(&p[SV_VALUE], 0);
        p = sv_cell_record(ws_ptr(Larg()));
    }
    if (p && p[SV_CONVERSATION] && p[SV_VALUE]) {
        if (k.item) sv_send_value(p);
        else sv_send_execute(p);
    }
}

void sv_send_execute(Word *p) {
    if (!sv_is_text(p[SV_VALUE])) sv_fail(EN_DOMAIN, SV_LINE_EXECUTE);
    Word *a = ws_ptr(p[SV_VALUE]);
    Word n = ws_array_count(a);
    std::vector<uint8_t> text;
    for (Word i = 0; i < n; i++) {
        uint32_t c = sv_char_at(a, i);
        if (c > 255) sv_fail(EN_DOMAIN, SV_LINE_EXECUTE);  // one byte per character: never cut
        text.push_back((uint8_t)c);
    }
    QwGlobal block = dde_alloc(text.size() + 1);
    uint8_t *d = static_cast<uint8_t *>(qw_global_lock(block));
    std::copy(text.begin(), text.end(), d);
    d[text.size()] = 0;
    qw_global_unlock(block);
    SvKey k = sv_key_of(p);
    SvSaved saved;
    sv_regs_save(&saved, false);
    int accepted = dde_execute(block, k.partner, k.own);
    sv_regs_restore(&saved);
    p = sv_find_record(k.item, k.partner, k.own);
    if (!p) return;
    sv_byte(p, SVB_STATE) = SV_STATE_PARTNER_SET;
    sv_byte(p, SVB_EXECUTE_RESULT) = accepted ? 2 : 1;
    slot_release(&p[SV_VALUE]);
    sv_counters.state_changed = true;
}

// ---- Retraction and release ----

void sv_retract_record(Word *p) {
    if (sv_byte(p, SVB_LINK) == SV_LINK_HOT && p[SV_CONVERSATION]) {
        QwHwnd partner = sv_partner_window(p), own = sv_own_window(p);
        qw_post(partner, WM_DDE_UNADVISE, own, dde_pack_lparam(WM_DDE_UNADVISE, 0, sv_atom(p, SVA_ITEM)));
        sv_byte(p, SVB_LINK) = SV_LINK_NONE;
    }
    sv_list_unlink(p);
    uint16_t item = sv_atom(p, SVA_ITEM), app = sv_atom(p, SVA_APP), topic = sv_atom(p, SVA_TOPIC);
    p[SV_ATOMS] = 0;
    for (int s = 0; s < 3; s++) {
        if (sv_slot(p, s)[1]) qw_global_free((QwGlobal)sv_slot(p, s)[1]);
        sv_slot(p, s)[1] = 0;
    }
    slot_release(&p[SV_SYMBOL]);
    slot_release(&p[SV_VALUE]);
    slot_release(&p[SV_CONVERSATION]);
    dde_atom_delete(item);
    dde_atom_delete(app);
    dde_atom_delete(topic);
    sv_counters.state_changed = true;
}

ReleaseAnswer sv_record_release(Word *p) {
    // Count 1 is the list's: the last other reference has gone.
    if (p[1] == 0) {
        if (p[SV_ATOMS]) sv_retract_record(p);
        return RELEASE_FREE;
    }
    if (!sv_list_slot_of(p)) return RELEASE_KEEP;
    QwHwnd own = p[SV_CONVERSATION] ? sv_own_window(p) : 0;
    if (own && qw_is_window(own) &&
        qw_post(own, DDE_MSG_RETRACT, sv_partner_window(p), (int64_t)sv_atom(p, SVA_ITEM) << 16)) {
        sv_counters.pending_retractions++;
        return RELEASE_KEEP;
    }
    sv_retract_record(p);  // off the list: its count is this release's
    return RELEASE_FREE;
}

void sv_wait_idle_pump() {
    if (sys_error_active()) return;
    SvSaved saved;
    sv_regs_save(&saved, true);
    while (sv_counters.pending_retractions && dde_pump_one()) {}
    // What is still counted can never be done: its window has gone.
    sv_counters.pending_retractions = 0;
    sv_regs_restore(&saved);
}

void sv_lifecycle(int event) {
    if (event != 6 && event != 8) return;
    // A loaded workspace's records name windows and atoms of another run: forgotten, not used.
    if (event == 8) {
        for (Word w = root_slot(SV_LIST_SLOT); ws_is_block(w); w = ws_ptr(w)[SV_NEXT]) {
            Word *q = ws_ptr(w);
            q[SV_ATOMS] = 0;
            for (int s = 0; s < 3; s++) sv_slot(q, s)[1] = 0;
            if (ws_is_block(q[SV_CONVERSATION])) {
                Word *c = ws_ptr(q[SV_CONVERSATION]);
                for (int i = CV_PARTNER; i < SVC_WORDS; i++) c[i] = 0;
            }
        }
    }
    for (;;) {
        Word w = root_slot(SV_LIST_SLOT);
        while (ws_is_block(w) && !ws_ptr(w)[SV_SYMBOL]) w = ws_ptr(w)[SV_NEXT];
        if (!ws_is_block(w)) break;
        Word *q = ws_ptr(w);
        Word *e = ws_ptr(q[SV_SYMBOL]);
        if (sv_cell_record(e) == q) {
            LocalRoot hold;
            ws_add_ref(ws_word(e));
            roots_link(&hold, ws_word(e));
            sv_detach_name(e);
            sv_drop_entry(&hold);
        } else {
            // A record whose name no longer holds it: taken off the list directly.
            slot_release(&q[SV_SYMBOL]);
        }
        sv_wait_idle_pump();
    }
    // Records without a name (a partner's offers) go with the list.
    while (ws_is_block(root_slot(SV_LIST_SLOT))) {
        Word *q = ws_ptr(root_slot(SV_LIST_SLOT));
        Word hold = ws_word(q);
        sv_list_unlink(q);
        sv_retract_record(q);
        slot_release(&hold);
    }
    sv_counters = SvCounters{};
}

// ---- Owners' row ----

namespace {
const bool sv_row_installed = [] {
    FsupOwnerTable[SV_SUBTYPE] = {sv_reference, sv_specify};
    return true;
}();
}  // namespace

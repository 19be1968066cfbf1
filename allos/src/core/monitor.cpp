// The primitive monitor's records, clock and report.
//
// The records form a tree of small linked chains keyed by bytes: 513 chains by token, each node
// {lfn, rfn} holding a chain of {ltype, rtype}, each of those a chain of {lrank, rrank}, each of
// those a chain of leaves {lsize, rsize, count, seconds}. New nodes are prepended, so the report
// lists the newest key of a chain first. The nodes live on the C heap, never in the workspace:
// the monitor runs inside every application and must not move or allocate APL values.
#include "core/monitor.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bytecode/idioms.h"
#include "char_macros.h"
#include "core/parse.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "files/component/cfformat.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "names/selassi.h"
#include "names/symtab.h"
#include "sysfns/sysnames.h"

static const char MONITOR_SOURCE[] = "aplmon";
enum MonLine { MONL_NO_NODE = 156, MONL_FILE_NAME = 1944 };
const int SYSERR_MON_STATE = 640, SYSERR_MON_CLOCK = 641;
const double MON_LONGEST = 1e7;  // seconds: a longer measurement is an inconsistency

struct MonLeaf {
    MonLeaf *next;
    uint8_t lsize, rsize;
    uint32_t count;
    double seconds;
};
struct MonRanks {
    MonRanks *next;
    uint8_t lrank, rrank;
    MonLeaf *leaves;
};
struct MonTypes {
    MonTypes *next;
    uint8_t ltype, rtype;
    MonRanks *ranks;
};
struct MonFns {
    MonFns *next;
    uint16_t lfn, rfn;
    MonTypes *types;
};

struct MonCategory {
    uint32_t count;
    double seconds;
};

static MonFns *MonTree[MON_TOKENS];
static MonCategory MonCategories[MON_CATEGORIES];
// Nodes allocated and freed per level (fns, types, ranks, leaves), and in all.
static uint64_t mon_allocated[4], mon_freed[4];

int mon_calibration_ms = 1000;

static uint32_t mon_sequence;      // 0: nothing started since the period began
static MonLeaf *mon_leaf;          // the latest measurement's record (null: a category)
static MonCategory *mon_category;  // the latest measurement's category
static double mon_start;           // the latest measurement's start
static double mon_last_stop, mon_measurement, mon_unmeasured, mon_period_start;
static double mon_overhead = -1;   // the clock's own cost; negative until measured
static char16_t *mon_active;       // the report file while monitoring
static char16_t *mon_kept;         // the name the last call answered

// ---- The clock ----

static double clock_read() {
    timespec t;
    if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) sys_error(SYSERR_MON_CLOCK);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The clock's overhead: pairs of reads in batches of 100 for the calibration time; the mean
// difference when some pair read the same value, else the smallest positive difference.
static void clock_choose() {
    if (mon_overhead >= 0) return;
    double begin = clock_read(), sum = 0, smallest = 0;
    uint64_t pairs = 0, stalled = 0;
    while (clock_read() - begin < mon_calibration_ms / 1000.0) {
        for (int i = 0; i < 100; i++) {
            double a = clock_read(), b = clock_read();
            double d = b - a;
            if (d == 0 && stalled < 1024) stalled++;
            if (d > 0 && (smallest == 0 || d < smallest)) smallest = d;
            sum += d;
            pairs++;
        }
    }
    mon_overhead = stalled && pairs ? sum / (double)pairs : smallest;
}

// ---- Classification ----

uint8_t mon_size_class(uint64_t n) {
    if (n == 0) return 0;
    if (n == 1) return 1;
    if (n < 5) return 2;
    if (n < 10) return 3;
    uint8_t k = 4;
    for (uint64_t limit = 100; n >= limit && k < 12; limit *= 10) k++;
    return k;
}

static const MonClass NO_ARGUMENT = {MON_NO_TYPE, MON_NO_RANK, MON_NO_SIZE};

static MonClass class_of_block(Word value, int depth) {
    if ((uint64_t)value < (uint64_t)SMALL_CODE_LIMIT) return NO_ARGUMENT;
    Word *p = ws_ptr(value);
    if (is_ns_ref(value)) {
        Word *space = ns_space_of(value);
        bool cls = space && (uint64_t)space[NS_CLASS] >= (uint64_t)SMALL_CODE_LIMIT;
        return {cls ? MON_TYPE_FUNCTION : MON_TYPE_REFERENCE, 0, MON_NO_SIZE};
    }
    switch (ws_kind(p)) {
    case BK_SIMPLE: case BK_NESTED:
        return {(uint8_t)ws_elem_type(p), (uint8_t)ws_rank(p),
                mon_size_class((uint64_t)ws_array_count(p))};
    case BK_SYMBOL:  // a name: the class of its value
        return depth ? NO_ARGUMENT : class_of_block(p[SYM_VALUE], 1);
    case BK_FNBODY: case BK_CODE: case BK_FNNODE: case BK_RECORD:
        return {MON_TYPE_FUNCTION, 0, MON_NO_SIZE};
    default:
        // Selection records, indirect values and the evaluator's own blocks are no argument a
        // user wrote: they are reported without a class rather than ending the session.
        return NO_ARGUMENT;
    }
}

MonClass mon_classify(Word value) { return class_of_block(value, 0); }

// ---- The records ----

[[noreturn]] static void no_node() { err_raise(EN_LIMIT, 3, 0, MONITOR_SOURCE, MONL_NO_NODE); }

template <typename Node> static Node *node_new(Node **head, int level) {
    Node *n = static_cast<Node *>(calloc(1, sizeof(Node)));
    if (!n) no_node();
    n->next = *head;
    *head = n;
    mon_allocated[level]++;
    return n;
}

static MonLeaf *monitor_record_find(int token, int lfn, int rfn, MonClass l, MonClass r) {
    MonFns *f = MonTree[token];
    while (f && (f->lfn != lfn || f->rfn != rfn)) f = f->next;
    if (!f) {
        f = node_new(&MonTree[token], 0);
        f->lfn = (uint16_t)lfn;
        f->rfn = (uint16_t)rfn;
    }
    MonTypes *t = f->types;
    while (t && (t->ltype != l.type || t->rtype != r.type)) t = t->next;
    if (!t) {
        t = node_new(&f->types, 1);
        t->ltype = l.type;
        t->rtype = r.type;
    }
    MonRanks *k = t->ranks;
    while (k && (k->lrank != l.rank || k->rrank != r.rank)) k = k->next;
    if (!k) {
        k = node_new(&t->ranks, 2);
        k->lrank = l.rank;
        k->rrank = r.rank;
    }
    MonLeaf *s = k->leaves;
    while (s && (s->lsize != l.size || s->rsize != r.size)) s = s->next;
    if (!s) {
        s = node_new(&k->leaves, 3);
        s->lsize = l.size;
        s->rsize = r.size;
    }
    return s;
}

static int cap(int code) { return code < 0 ? 0 : code > MON_NON_PRIMITIVE ? MON_NON_PRIMITIVE : code; }

// Books the monitor's own time from start to now and begins a measurement there.
static uint32_t begin_measurement(double start) {
    mon_sequence = mon_sequence == UINT32_MAX ? 1 : mon_sequence + 1;
    double after = clock_read();
    double gap = start - mon_last_stop;
    double share = gap < mon_overhead ? (gap > 0 ? gap : 0) : mon_overhead;
    if (gap > 0) mon_unmeasured += gap - share;
    mon_measurement += share + (after - start);
    mon_start = after;
    mon_last_stop = after;  // a nested start does not book the same gap again
    return mon_sequence;
}

uint32_t mon_start_timer(Word left, int lfn, int token, int rfn, Word right) {
    double start = clock_read();
    token = cap(token);
    MonClass l = NO_ARGUMENT, r;
    if (token == TK_ASSIGN && (uint64_t)left >= (uint64_t)SMALL_CODE_LIMIT &&
        ws_kind(ws_ptr(left)) == BK_FOURSLOT) {
        // A selection as the target: A[I]←V, else (expr)←V; the left class is the target
        // name's value.
        token = (ws_ptr(left)[2] & SAF_BRACKET) ? MON_INDEXED_ASSIGN : MON_SELECTIVE_ASSIGN;
        l = class_of_block(ws_ptr(left)[SAW_TARGET], 0);
    } else if (token != TK_ASSIGN) {
        l = mon_classify(left);  // a plain assignment has no left class
    }
    r = mon_classify(right);
    mon_leaf = monitor_record_find(token, cap(lfn), cap(rfn), l, r);
    mon_category = nullptr;
    return begin_measurement(start);
}

uint32_t mon_start_category(int category) {
    double start = clock_read();
    if (category < 0 || category >= MON_CATEGORIES) sys_error(SYSERR_MON_STATE);
    mon_leaf = nullptr;
    mon_category = &MonCategories[category];
    return begin_measurement(start);
}

void mon_stop_timer(uint32_t sequence) {
    if (!mon_sequence) return;
    double now = clock_read();
    mon_last_stop = now;
    if (sequence != mon_sequence || (!mon_leaf && !mon_category)) return;
    double elapsed = now - mon_start;
    double share = mon_overhead < elapsed ? mon_overhead : (elapsed > 0 ? elapsed : 0);
    mon_measurement += share;
    double rest = elapsed - share;
    if (rest < 0 || rest > MON_LONGEST) sys_error(SYSERR_MON_STATE);
    if (mon_leaf) {
        mon_leaf->count++;
        mon_leaf->seconds += rest;
    } else {
        mon_category->count++;
        mon_category->seconds += rest;
    }
    mon_leaf = nullptr;  // measured once
    mon_category = nullptr;
}

// ---- Names ----

static const char *const MonTokenNames[TOKEN_CODES] = {
    nullptr, nullptr, "plus", "minus", "times", "divide", "ceiling", "floor", "star", "log",
    "stile", "bang", "circle", "comment", "tilde", "or", "and", "nor", "nand", "less",
    "less or equal", "equal", "greater or equal", "greater", "not equal", nullptr,
    "declaration text", "idiom mark", "namespace dot", "dotted name end", "match", "tally",
    "rho", "comma", "table", "iota", "up arrow", "down arrow", "query", "grade down",
    "grade up", "transpose", "rotate", "rotate first", "epsilon", "decode", "encode",
    "execute", "format", "domino", "enclose", "disclose", "union", "intersection", "find",
    "squad", "jot", "branch", "assign", "quad", "quote quad", "system function",
    "system variable", "niladic system function", "slash", "slash bar", "backslash",
    "backslash bar", "dot", "system operator", "a grave", "each", "power op", "spawn",
    "commute", "ibeam", "self", "parent space", "root space", "nest", nullptr, "bad token",
    "left", "right", "variant", "rank op", "constant strand", "constant", nullptr, "key",
    nullptr, "stencil", "where", "at", "blanks", "escape", "left paren", "right paren",
    "left bracket", "right bracket", "semicolon", "lamp", "diamond", "line start", nullptr,
    nullptr, "label colon", "zilde", "left brace", "right brace", "del", "keyword",
};

struct MonFixedName {
    int code;
    const char *name;
};
static const MonFixedName MonFixedNames[] = {
    {MON_TOTAL, "aplmon total"},
    {MON_MEASUREMENT, "aplmon measurement time"},
    {MON_UNMEASURED, "aplmon unmeasured time"},
    {MON_SIMPLE_INDEX, "simple indexing"},
    {MON_REACH_INDEX, "reach indexing"},
    {MON_INDEXED_ASSIGN, "indexed assignment"},
    {MON_SELECTIVE_ASSIGN, "selective assignment"},
    {MON_AP_CALL, "AP call"},
    {MON_NA_CALL, "quadNA call"},
    {MON_STRAND, "stranding"},
    {MON_NON_PRIMITIVE, "non-primitive"},
};

// "[]" and the system name of the row, or false when there is none.
static bool system_name(int code_byte, int cls, char *buf, size_t size) {
    const char16_t *text = sysname_text(code_byte, cls);
    if (!text[0]) return false;
    char utf8[64];
    Word n = utf8_from_utf16(utf8, sizeof utf8, text + 1, str16_len(text + 1));
    if (n < 0) return false;
    snprintf(buf, size, "[]%s", utf8);
    return true;
}

// System functions take the token codes 239 down (239 minus the code byte), system operators
// 240 up, the niladic names 464 up by their number.
const int MON_SYSFN_LAST = 239, MON_SYSOP_FIRST = 240, MON_SYSOP_LAST = 250;
const int MON_IDIOM_FIRST = 256, MON_NILADIC_LAST = 499;

const char *mon_token_name(int code, char *buf, size_t size) {
    code = cap(code);
    if (code < TOKEN_CODES && MonTokenNames[code]) return MonTokenNames[code];
    for (const MonFixedName &f : MonFixedNames)
        if (f.code == code) return f.name;
    bool named = false;
    if (code >= TOKEN_CODES && code <= MON_SYSFN_LAST)
        named = system_name(MON_SYSFN_LAST - code, SYSNAME_FN, buf, size);
    else if (code >= MON_SYSOP_FIRST && code <= MON_SYSOP_LAST)
        named = system_name(code - MON_SYSOP_FIRST, SYSNAME_OP, buf, size);
    else if (code >= MON_NILADIC_FIRST && code <= MON_NILADIC_LAST)
        named = system_name(code - MON_NILADIC_FIRST, SYSNAME_NILADIC, buf, size) ||
                system_name(code - MON_NILADIC_FIRST, SYSNAME_VAR, buf, size);
    else if (code >= MON_IDIOM_FIRST && code < MON_IDIOM_FIRST + IDIOM_COUNT) {
        // The idiom's number: its phrase may hold commas, which the CSV cannot carry.
        snprintf(buf, size, "idiom: %d", code - MON_IDIOM_FIRST);
        named = true;
    }
    if (!named) snprintf(buf, size, "0x%04x", (unsigned)code);
    return buf;
}

static const char *const MonCategoryNames[MON_CATEGORIES] = {
    "name lookup", "memory1:getspace()", "memory2:compact()", "memory3:_relpref()",
    "selassi pre-scan", "tradfn init", "qwind1:SetSingleProp()", "qwind1:GetSingleProp()",
    "qwind1:quadwc()", "qwind1:_quadwc()", "scan:scan()", "dscan:dscan()", "fix:fixfn()",
    "iofun:Quadfx()", "iofun:sub_nr()", "control structures",
};

static const char *const MonTypeNames[MON_NO_TYPE] = {
    "char8", "boolean", "int8", "int16", "int32", "float64", "nested", "wchar8",
    "wchar16", "wchar32", "cmpx", "rats", "decf_dpd", "int64", "reference", "quad-OR",
};

// ---- The report ----

static void put_type(FILE *f, uint8_t t) {
    if (t < MON_NO_TYPE) fprintf(f, "%s,", MonTypeNames[t]);
    else fputc(',', f);
}

static void put_rank(FILE *f, uint8_t r) {
    if (r < MON_NO_RANK) fprintf(f, "%u,", (unsigned)r);
    else fputc(',', f);
}

static void put_bounds(FILE *f, uint8_t size) {
    static const unsigned long long LOWER[] = {0, 1, 2, 5, 10, 100, 1000, 10000, 100000,
                                               1000000, 10000000, 100000000, 1000000000};
    if (size >= MON_NO_SIZE) fputc(',', f);
    else if (size == MON_NO_SIZE - 1) fprintf(f, "%llu+,", LOWER[size]);
    else if (size <= 1) fprintf(f, "%llu<%llu,", LOWER[size], LOWER[size]);
    else fprintf(f, "%llu<%llu,", LOWER[size], LOWER[size + 1] - 1);
}

static void check_class(uint8_t type, uint8_t rank) {
    if ((type == MON_NO_TYPE) != (rank == MON_NO_RANK)) sys_error(SYSERR_MON_STATE);
}

template <typename Node> static void node_free(Node *n, int level) {
    free(n);
    mon_freed[level]++;
}

// Writes the records of one token and frees them.
static void write_token(FILE *f, int token) {
    char tb[32], lb[32], rb[32];
    const char *tname = mon_token_name(token, tb, sizeof tb);
    for (MonFns *fn = MonTree[token], *fnext; fn; fn = fnext) {
        fnext = fn->next;
        const char *lname = mon_token_name(fn->lfn, lb, sizeof lb);
        const char *rname = mon_token_name(fn->rfn, rb, sizeof rb);
        for (MonTypes *t = fn->types, *tnext; t; t = tnext) {
            tnext = t->next;
            for (MonRanks *k = t->ranks, *knext; k; k = knext) {
                knext = k->next;
                for (MonLeaf *s = k->leaves, *snext; s; s = snext) {
                    snext = s->next;
                    if (s->count) {
                        check_class(t->ltype, k->lrank);
                        check_class(t->rtype, k->rrank);
                        fprintf(f, "%s,%s,%s,", tname, lname, rname);
                        put_type(f, t->ltype);
                        put_type(f, t->rtype);
                        put_rank(f, k->lrank);
                        put_rank(f, k->rrank);
                        put_bounds(f, s->lsize);
                        put_bounds(f, s->rsize);
                        fprintf(f, "%u,%f\n", s->count, s->seconds);
                    }
                    node_free(s, 3);
                }
                node_free(k, 2);
            }
            node_free(t, 1);
        }
        node_free(fn, 0);
    }
    MonTree[token] = nullptr;
}

static bool tree_empty() {
    for (MonFns *head : MonTree)
        if (head) return false;
    for (int i = 0; i < 4; i++)
        if (mon_allocated[i] != mon_freed[i]) return false;
    return true;
}

static FILE *open_utf16(const char16_t *name) {
    char path[4096];
    Word n = utf8_from_utf16(path, sizeof path, name, str16_len(name));
    return n < 0 ? nullptr : fopen(path, "w");
}

static void write_report(const char16_t *name, double period) {
    FILE *f = open_utf16(name);
    if (!f) sys_error(SYSERR_MON_STATE);
    fputs("token,lfn,rfn,ltype,rtype,lrank,rrank,lbound,rbound,hitcount,time\n", f);
    for (int token = 0; token < MON_TOKENS; token++) write_token(f, token);
    // One accumulator set: this interpreter has one evaluator thread whose categories it keeps.
    for (int i = 0; i < MON_CATEGORIES; i++)
        if (MonCategories[i].count)
            fprintf(f, "%s,,,,,,,,,%u,%f\n", MonCategoryNames[i], MonCategories[i].count,
                    MonCategories[i].seconds);
    fprintf(f, "aplmon measurement time,,,,,,,,,,%f\n", mon_measurement);
    fprintf(f, "aplmon unmeasured time,,,,,,,,,,%f\n", mon_unmeasured);
    fprintf(f, "aplmon total,,,,,,,,,,%f\n", period);
    fclose(f);
    if (!tree_empty()) sys_error(SYSERR_MON_STATE);
}

static char16_t *name_copy(const char16_t *name) {
    size_t n = str16_len(name);
    char16_t *c = static_cast<char16_t *>(malloc((n + 1) * sizeof(char16_t)));
    if (!c) no_node();
    memcpy(c, name, (n + 1) * sizeof(char16_t));
    return c;
}

const char16_t *mon_control(const char16_t *name) {
    bool given = name && name[0];
    if (!name && !mon_active) {
        free(mon_kept);
        mon_kept = nullptr;
        return nullptr;
    }
    clock_choose();
    double now = clock_read();
    if (given) {
        FILE *probe = open_utf16(name);
        if (!probe) err_raise(EN_FILE_NAME, 0, 0, MONITOR_SOURCE, MONL_FILE_NAME);
        fclose(probe);
    }
    char16_t *next = given ? name_copy(name) : nullptr;
    if (mon_active) {
        double gap = now - mon_last_stop;
        double share = gap < mon_overhead ? gap : mon_overhead;
        if (gap > 0) mon_unmeasured += gap - share;
        write_report(mon_active, now - mon_period_start);
    } else if (!tree_empty()) {
        sys_error(SYSERR_MON_STATE);
    }
    mon_sequence = 0;
    mon_leaf = nullptr;
    mon_category = nullptr;
    mon_measurement = mon_unmeasured = 0;
    memset(MonCategories, 0, sizeof MonCategories);
    free(mon_kept);
    mon_kept = mon_active;
    mon_active = next;
    parse_monitor_on = mon_active != nullptr;
    mon_period_start = mon_last_stop = now;
    return mon_kept;
}

uint64_t mon_nodes_allocated() {
    return mon_allocated[0] + mon_allocated[1] + mon_allocated[2] + mon_allocated[3];
}

uint64_t mon_nodes_freed() { return mon_freed[0] + mon_freed[1] + mon_freed[2] + mon_freed[3]; }

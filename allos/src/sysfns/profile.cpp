// ⎕PROFILE: where time goes in defined functions and dfns, per function and per line, or which
// lines ran (coverage).
//
// Plan: the hooks keep a live call tree in the C heap. A record is found by (calling line,
// name) among the children of the current record, so one function called from two lines of
// its caller has two records; new records go to the head of their sibling list. Each record
// and line keeps an open count and an accumulated time from which the readings at which its
// open timings began are subtracted; a snapshot closes the open timings at one reading and
// adds inclusive values bottom-up. Every walk of the tree runs over explicit stacks: a deep
// recursion makes a deep tree. The commands check everything before they change anything.
//
// The lines of a dfn are the lines of the code holding it: a dfn fixed on its own counts from
// its header line 0, a dfn inside a defined function's line has that line's number, and a dfn
// typed on one line has line 0. A dfn's line starts when a statement begins on another line
// than the one running; statements after ⋄ and the return from a call stay on their line.
//
// Each APL thread has a node holding the record and line it was in when it was left: a switch
// saves the thread being left and restores the one entered (a thread met for the first time
// rebuilds its path from its frames, as start does). In CPU mode a thread's open part is
// closed while it waits; in the other modes it stays open, so its time is elapsed time.
#include "sysfns/profile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "sysfns/delay.h"
#include "threads/thread_table.h"

static const char PROFILE_SRC[] = "profile.c";
enum ProfLine {
    PROF_LINE_KIND = 101,     // DOMAIN: not a simple array nor a nested vector
    PROF_LINE_RANK = 102,     // RANK: a nested argument or the command of rank 2 or more
    PROF_LINE_EMPTY = 103,    // DOMAIN: an empty nested argument
    PROF_LINE_COMMAND = 104,  // DOMAIN: the command is not characters, or unknown
    PROF_LINE_LEFT = 105,     // SYNTAX: a left argument with a command other than data or tree
    PROF_LINE_LEFT_RANK = 106,   // RANK: the left argument is of rank 2 or more
    PROF_LINE_COLUMN = 107,   // DOMAIN: a column number out of range
    PROF_LINE_ITEMS = 108,    // DOMAIN: further items with a command other than start
    PROF_LINE_MODE = 109,     // DOMAIN: an unknown mode, or more than two items
    PROF_LINE_TIMER = 110,    // DOMAIN 436: another mode while data exist
    PROF_LINE_SOURCE = 111,   // DOMAIN: no time source for the mode
    PROF_LINE_NO_TIMER = 112, // DOMAIN 437: calibrate without a time source
    PROF_LINE_MEMORY = 113,   // LIMIT: the C heap is exhausted
};

bool prof_active = false;

static struct {
    ProfileEntry *current = nullptr;
    int32_t line = -1;  // -1 while the current record's own part runs
    ProfileEntry *top = nullptr;
    bool coverage = false;
    int mode = PROF_MODE_UNSET;
    int source = TIME_SOURCE_NONE;
    int thread = 0;  // the APL thread the current record and line belong to
} P;

// A thread's place while another runs.
struct ProfThreadNode {
    int thread;
    ProfileEntry *current;
    int32_t line;
};
static std::vector<ProfThreadNode> ThreadNodes;

ProfileEntry *prof_top() { return P.top; }

static double reading() { return P.source < TIME_SOURCES ? TimeSourceTable[P.source].read() : 0; }

static void *prof_realloc(void *p, size_t n) {
    void *q = realloc(p, n ? n : 1);
    if (!q) err_raise(EN_LIMIT, 0, 0, PROFILE_SRC, PROF_LINE_MEMORY);
    return q;
}

// ---- The live tree ----

// The line's record, the record's lines grown to the function's count first when needed;
// null in coverage mode.
static ProfileLine *line_record(ProfileEntry *r, int32_t line, int32_t want) {
    if (line >= r->line_count) {
        int32_t n = want > line ? want : line + 1;
        if (P.coverage) {
            n = (n + 63) / 64 * 64;
            r->lines = prof_realloc(r->lines, (size_t)n / 8);
            memset(static_cast<uint8_t *>(r->lines) + r->line_count / 8, 0, (size_t)(n - r->line_count) / 8);
        } else {
            r->lines = prof_realloc(r->lines, (size_t)n * sizeof(ProfileLine));
            memset(static_cast<ProfileLine *>(r->lines) + r->line_count, 0,
                   (size_t)(n - r->line_count) * sizeof(ProfileLine));
        }
        r->line_count = n;
    }
    return P.coverage ? nullptr : static_cast<ProfileLine *>(r->lines) + line;
}

// Closes the open part (the current line, else the record's own part) at reading t.
static void close_part(double t) {
    ProfileEntry *r = P.current;
    if (!r || P.coverage) return;
    if (P.line >= 0) {
        ProfileLine *l = line_record(r, P.line, 0);
        l->open--;
        l->completed++;
        l->time += t;
    } else {
        r->open--;
        r->completed++;
        r->time += t;
    }
}

static void open_part(double t) {
    ProfileEntry *r = P.current;
    if (!r || P.coverage) return;
    if (P.line >= 0) {
        ProfileLine *l = line_record(r, P.line, 0);
        l->open++;
        l->time -= t;
    } else {
        r->open++;
        r->time -= t;
    }
}

static ProfileEntry *child_record(ProfileEntry *parent, int32_t line, const std::u16string &name) {
    ProfileEntry **head = parent ? &parent->first_child : &P.top;
    for (ProfileEntry *c = *head; c; c = c->next)
        if (c->calling_line == line && name == c->name) return c;
    auto *r = static_cast<ProfileEntry *>(prof_realloc(nullptr, sizeof(ProfileEntry)));
    memset(r, 0, sizeof *r);
    r->name = static_cast<char16_t *>(prof_realloc(nullptr, (name.size() + 1) * 2));
    memcpy(r->name, name.c_str(), (name.size() + 1) * 2);
    r->parent = parent;
    r->calling_line = line;
    r->next = *head;
    *head = r;
    return r;
}

static bool is_fn_frame(const Word *f) {
    return frame_class(f) == FC_FN && ws_block_words(f) == FN_FRAME_WORDS &&
           (frame_subtype(f) == FNF_RUNNING || frame_subtype(f) == FNF_SUSPENDED) && f[FNW_FUNCTION];
}

// The full name of the function a frame runs.
static std::u16string frame_name(Word *f) {
    Word *e = fn_name_entry(is_fn_frame(f) ? f[FNW_FUNCTION] : ws_word(f));
    if (!e) return u"<unnamed dfn>";
    size_t n = sym_full_name(e, nullptr, 0);
    std::u16string s(n, u' ');
    sym_full_name(e, s.data(), n);
    return s;
}

// The function body holding a dfn frame's code, or null for a dfn on a token line.
static Word *dfn_body(Word *f) {
    return pi_is_dfn_frame(f) && pi_kind(f[DFN_LINE]) == BK_RAW ? ws_ptr(f[DFN_LINE]) : nullptr;
}

static int32_t frame_lines(Word *f) {
    if (is_fn_frame(f)) return (int32_t)fn_line_count(ws_ptr(ws_ptr(f[FNW_FUNCTION])[FNH_BODY]));
    Word *body = dfn_body(f);
    return body ? (int32_t)fn_line_count(body) : 1;
}

// The line a frame runs: a defined function's line number, a dfn's line from the offset of
// its running statement, else 0.
static int32_t frame_line(Word *f) {
    if (is_fn_frame(f)) return (int32_t)f[FNW_LINE_NO];
    Word *body = dfn_body(f);
    return body && f[DFN_RECORD] ? (int32_t)fn_line_of_offset(body, f[DFN_RECORD]) : 0;
}

void prof_enter(Word *frame, bool activation) {
    if (!prof_active) return;
    double t = reading();
    close_part(t);
    ProfileEntry *r = child_record(P.current, P.current ? P.line : -1, frame_name(frame));
    if (!r->line_count) line_record(r, 0, frame_lines(frame));
    if (!P.coverage) {
        r->calls++;
        if (activation) r->calls2++;
    }
    P.current = r;
    P.line = -1;
    open_part(t);
}

void prof_leave() {
    if (!prof_active || !P.current) return;
    double t = reading();
    close_part(t);
    P.line = P.current->calling_line;
    P.current = P.current->parent;
    open_part(t);
}

void prof_line(int event, int32_t line) {
    if (!prof_active || !P.current) return;
    double t = reading();
    if (event == 3) {
        if (P.line < 0) return;
        close_part(t);
        P.line = -1;
        open_part(t);
        return;
    }
    close_part(t);
    P.line = line;
    if (P.coverage) {
        if (event == 2) {
            line_record(P.current, line, 0);
            static_cast<uint8_t *>(P.current->lines)[line / 8] |= (uint8_t)(1 << (line % 8));
        }
        return;
    }
    ProfileLine *l = line_record(P.current, line, 0);
    if (event == 2) {
        l->entries++;
        l->entries2++;
    }
    open_part(t);
}

// Whether the statement that the record at offset off of a dfn's code ends holds nothing but
// blanks and comments (the rest of the line that opens a dfn fixed on its own).
static bool empty_statement(Word *code, Word off) {
    const uint8_t *c = tok_at_offset(code, off) + 1;  // the record's last byte
    c -= tok_length_back(c);
    while (c[0] == TK_BLANKS || c[0] == TK_COMMENT || (c[0] == TK_ESCAPE && c[-3] == TOKEN_ESC_BLANKS))
        c -= tok_length_back(c);
    return c[0] == TK_CONTROL || c[0] == TK_LINE_START;
}

void prof_dfn_statement(Word *frame, int event) {
    if (!prof_active || !P.current || !frame[DFN_RECORD]) return;
    if (event == 2 && empty_statement(ws_ptr(frame[DFN_LINE]), frame[DFN_RECORD])) return;
    int32_t line = frame_line(frame);
    if (event == 4 || line != P.line) prof_line(event, line);
}

void prof_event(int event, Word *frame) {
    switch (event) {
    case 1: prof_leave(); return;
    case 2: case 4:
        prof_line(event, frame ? frame_line(frame) : 0);
        return;
    case 3: prof_line(3, -1); return;
    default: prof_enter(frame, true); return;
    }
}

static void rebuild_path();

static ProfThreadNode *thread_node(int thread) {
    for (ProfThreadNode &n : ThreadNodes)
        if (n.thread == thread) return &n;
    return nullptr;
}

void prof_thread_switch(int thread) {
    if (!prof_active || thread == P.thread) return;
    double t = reading();
    bool cpu = P.mode == PROF_MODE_CPU;
    if (cpu) close_part(t);
    if (!thread_node(P.thread)) ThreadNodes.push_back({P.thread, nullptr, -1});
    ProfThreadNode *left = thread_node(P.thread);
    left->current = P.current;
    left->line = P.line;
    P.thread = thread;
    if (ProfThreadNode *entered = thread_node(thread)) {
        P.current = entered->current;
        P.line = entered->line;
        if (cpu) open_part(t);
        return;
    }
    ThreadNodes.push_back({thread, nullptr, -1});
    P.current = nullptr;
    P.line = -1;
    rebuild_path();
    open_part(t);
}

static void free_tree(ProfileEntry *r) {
    std::vector<ProfileEntry *> stack;
    for (; r; r = r->next) stack.push_back(r);
    while (!stack.empty()) {
        ProfileEntry *e = stack.back();
        stack.pop_back();
        for (ProfileEntry *c = e->first_child; c; c = c->next) stack.push_back(c);
        free(e->lines);
        free(e->name);
        free(e);
    }
}

void prof_clear() {
    ThreadNodes.clear();
    free_tree(P.top);
    P.top = P.current = nullptr;
    P.line = -1;
    P.mode = PROF_MODE_UNSET;
    P.source = TIME_SOURCE_NONE;
    P.coverage = false;
    prof_active = false;
}

// The records of the functions on the state indicator, oldest first, each the child of the one
// before at its current line.
static void rebuild_path() {
    std::vector<Word *> frames;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3]))
        if (is_fn_frame(f) || pi_is_dfn_frame(f)) frames.push_back(f);
    for (size_t i = frames.size(); i-- > 0;) {
        Word *f = frames[i];
        P.current = child_record(P.current, P.current ? P.line : -1, frame_name(f));
        if (!P.current->line_count) line_record(P.current, 0, frame_lines(f));
        int32_t line = frame_line(f);
        P.line = is_fn_frame(f) && line == 0 ? -1 : line;
    }
}

// ---- Snapshots ----

struct SnapLine {
    int32_t entries = 0, entries2 = 0, completed = 0, incl_completed = 0;
    double time = 0, incl_time = 0;
    bool ran = false;  // coverage bit
};
struct SnapRec {
    const char16_t *name;
    int32_t calls, calls2, completed, incl_completed, calling_line;
    double time, incl_time;
    std::vector<SnapLine> lines;
    std::vector<size_t> children;  // in order of first call (coverage: newest first)
    size_t parent;                 // SIZE_MAX at the top
};

// The tree copied in preorder (every child after its parent), open timings closed at t and
// inclusive values added bottom-up; in coverage mode the live counts and bits as they are.
static void snapshot(std::vector<SnapRec> &recs, std::vector<size_t> &roots, double t) {
    std::vector<std::pair<ProfileEntry *, size_t>> stack;
    auto push_list = [&](ProfileEntry *head, size_t parent) {
        std::vector<ProfileEntry *> list;
        for (ProfileEntry *c = head; c; c = c->next) list.push_back(c);
        // Live lists are newest first; the stack pops the last pushed first.
        if (P.coverage)
            for (size_t i = list.size(); i-- > 0;) stack.push_back({list[i], parent});
        else
            for (ProfileEntry *c : list) stack.push_back({c, parent});
    };
    push_list(P.top, SIZE_MAX);
    while (!stack.empty()) {
        auto [e, parent] = stack.back();
        stack.pop_back();
        SnapRec r{e->name, e->calls, e->calls2, e->completed, e->completed, e->calling_line,
                  0, 0, {}, {}, parent};
        r.time = r.incl_time = P.coverage ? 0 : e->open * t + e->time;
        r.lines.resize((size_t)e->line_count);
        for (int32_t i = 0; i < e->line_count; i++) {
            SnapLine &l = r.lines[(size_t)i];
            if (P.coverage) {
                l.ran = (static_cast<uint8_t *>(e->lines)[i / 8] >> (i % 8)) & 1;
                continue;
            }
            const ProfileLine &p = static_cast<ProfileLine *>(e->lines)[i];
            l.entries = p.entries;
            l.entries2 = p.entries2;
            l.completed = l.incl_completed = p.completed;
            l.time = l.incl_time = p.open * t + p.time;
        }
        size_t me = recs.size();
        recs.push_back(std::move(r));
        (parent == SIZE_MAX ? roots : recs[parent].children).push_back(me);
        push_list(e->first_child, me);
    }
    if (P.coverage) return;
    for (size_t i = recs.size(); i-- > 0;) {
        SnapRec &r = recs[i];
        for (SnapLine &l : r.lines) {
            r.incl_completed += l.incl_completed;
            r.incl_time += l.incl_time;
            r.completed += l.completed;
            r.time += l.time;
        }
        if (r.parent == SIZE_MAX) continue;
        SnapRec &p = recs[r.parent];
        if (r.calling_line >= 0 && (size_t)r.calling_line < p.lines.size()) {
            p.lines[(size_t)r.calling_line].incl_completed += r.incl_completed;
            p.lines[(size_t)r.calling_line].incl_time += r.incl_time;
        } else {
            p.incl_completed += r.incl_completed;
            p.incl_time += r.incl_time;
        }
    }
}


static bool line_has_row(const SnapLine &l) { return P.coverage ? l.ran : l.incl_completed != 0; }

static ProfRow fn_row(int32_t depth, const char16_t *name, int32_t calls, const SnapRec &r) {
    return {depth, name, -1, calls, r.time * 1000, r.incl_time * 1000, r.completed, r.incl_completed};
}
static ProfRow line_row(int32_t depth, const char16_t *name, int32_t i, int32_t calls, const SnapLine &l) {
    return {depth, name, i, calls, l.time * 1000, l.incl_time * 1000, l.completed, l.incl_completed};
}

// tree: depth first; after a function's row its lines, each followed by the functions called
// from it (those called from its own part come first).
static void tree_rows(const std::vector<SnapRec> &recs, const std::vector<size_t> &roots,
                      std::vector<ProfRow> &rows) {
    struct Item {
        size_t rec;
        int32_t depth, line;  // line -1: the function's rows start here
    };
    std::vector<Item> stack;
    for (size_t i = roots.size(); i-- > 0;) stack.push_back({roots[i], 0, -1});
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        const SnapRec &r = recs[it.rec];
        if (it.line >= 0) {
            const SnapLine &l = r.lines[(size_t)it.line];
            rows.push_back(line_row(it.depth, r.name, it.line, l.entries, l));
            continue;
        }
        rows.push_back(fn_row(it.depth, r.name, r.calls, r));
        std::vector<Item> next;
        for (size_t c : r.children)
            if (recs[c].calling_line < 0 || (size_t)recs[c].calling_line >= r.lines.size())
                next.push_back({c, it.depth + 1, -1});
        for (size_t i = 0; i < r.lines.size(); i++) {
            if (!line_has_row(r.lines[i])) continue;
            next.push_back({it.rec, it.depth + 1, (int32_t)i});
            for (size_t c : r.children)
                if (recs[c].calling_line == (int32_t)i) next.push_back({c, it.depth + 2, -1});
        }
        for (size_t i = next.size(); i-- > 0;) stack.push_back(next[i]);
    }
}

// data: one record per function name; recursion counted once in the inclusive values.
static void data_rows(const std::vector<SnapRec> &recs, std::vector<ProfRow> &rows,
                      std::vector<SnapRec> &flat) {
    std::unordered_map<std::u16string, size_t> index;
    std::unordered_map<std::u16string, int> on_path;  // names on the path above
    std::unordered_map<std::u16string, int> through;  // name + line the path left it by
    auto key = [](const char16_t *name, int32_t line) {
        return std::u16string(name) + u'\0' + std::u16string(1, (char16_t)(line & 0xFFFF)) +
               std::u16string(1, (char16_t)((uint32_t)line >> 16));
    };
    std::vector<size_t> path;
    auto pop_one = [&] {
        const SnapRec &c = recs[path.back()];
        on_path[c.name]--;
        if (c.parent != SIZE_MAX) through[key(recs[c.parent].name, c.calling_line)]--;
        path.pop_back();
    };
    for (size_t i = 0; i < recs.size(); i++) {
        const SnapRec &r = recs[i];
        while (!path.empty() && path.back() != r.parent) pop_one();
        auto found = index.find(r.name);
        if (found == index.end()) {
            found = index.emplace(r.name, flat.size()).first;
            flat.push_back(SnapRec{r.name, 0, 0, 0, 0, -1, 0, 0, {}, {}, SIZE_MAX});
        }
        SnapRec &f = flat[found->second];
        bool outermost = on_path[r.name] == 0;
        f.calls += r.calls2;
        f.completed += r.completed;
        f.time += r.time;
        if (outermost) {
            f.incl_completed += r.incl_completed;
            f.incl_time += r.incl_time;
        }
        // The edge into this record counts for its own lines: an outer activation of the
        // same function that called down the chain from line k owns line k's inclusive values.
        if (r.parent != SIZE_MAX) through[key(recs[r.parent].name, r.calling_line)]++;
        if (f.lines.size() < r.lines.size()) f.lines.resize(r.lines.size());
        for (size_t k = 0; k < r.lines.size(); k++) {
            const SnapLine &l = r.lines[k];
            SnapLine &g = f.lines[k];
            g.entries += l.entries2;
            g.completed += l.completed;
            g.time += l.time;
            g.ran = g.ran || l.ran;
            if (through[key(r.name, (int32_t)k)] == 0) {
                g.incl_completed += l.incl_completed;
                g.incl_time += l.incl_time;
            }
        }
        on_path[r.name]++;
        path.push_back(i);
    }
    for (size_t i = flat.size(); i-- > 0;) {
        const SnapRec &f = flat[i];
        rows.push_back(fn_row(-1, f.name, f.calls, f));
        for (size_t k = 0; k < f.lines.size(); k++)
            if (line_has_row(f.lines[k])) rows.push_back(line_row(-1, f.name, (int32_t)k, f.lines[k].entries, f.lines[k]));
    }
}

// ---- Results ----

// Column c (1-8, the tree's numbering) of a row as a new scalar or vector.
static Word profile_cell(const ProfRow &r, int c, bool matrix) {
    if (P.coverage && c >= 4) return ws_word(pk_int_scalar(c == 4));
    switch (c) {
    case 1: return ws_word(pk_int_scalar(r.depth));
    case 2: return ws_word(pk_vector_from_wstr(r.name));
    case 3:
        if (matrix && r.line < 0) {
            ws_add_ref(reg_ctx.shared_scalars[2]);
            return reg_ctx.shared_scalars[2];
        }
        return ws_word(pk_int_scalar(r.line));
    case 4: return ws_word(pk_int_scalar(r.calls));
    case 5: return ws_word(pk_float_scalar(r.own_ms));
    case 6: return ws_word(pk_float_scalar(r.incl_ms));
    case 7: return ws_word(pk_int_scalar(r.completed));
    default: return ws_word(pk_int_scalar(r.incl_completed));
    }
}

// A column as a vector: names nested, the rest simple.
static Word column(const std::vector<ProfRow> &rows, int c) {
    Word n = (Word)rows.size();
    if (c == 2) {
        LocalRoot v;
        roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, n ? n : 1)));
        ws_ptr(v.value)[3] = n;
        if (!n) ws_array_data(ws_ptr(v.value))[0] = ws_word(pk_vector_from_wstr(u""));
        for (Word i = 0; i < n; i++) {
            Word s = ws_word(pk_vector_from_wstr(rows[(size_t)i].name));
            ws_array_data(ws_ptr(v.value))[i] = s;
        }
        roots_unlink(&v);
        return v.value;
    }
    bool dbl = !P.coverage && (c == 5 || c == 6);
    Word *v = ws_alloc_array(dbl ? ET_DOUBLE : ET_INT32, 1, n);
    for (Word i = 0; i < n; i++) {
        const ProfRow &r = rows[(size_t)i];
        if (dbl) {
            reinterpret_cast<double *>(ws_array_data(v))[i] = c == 5 ? r.own_ms : r.incl_ms;
            continue;
        }
        int32_t x = P.coverage && c >= 4 ? c == 4
                    : c == 1 ? r.depth : c == 3 ? r.line : c == 4 ? r.calls
                    : c == 7 ? r.completed : r.incl_completed;
        reinterpret_cast<int32_t *>(ws_array_data(v))[i] = x;
    }
    pk_squeeze(v);
    return ws_word(v);
}

// The names in the rows point into the records: they live until the next clear.
void prof_rows(bool tree, double t, std::vector<ProfRow> &rows) {
    std::vector<SnapRec> recs, flat;
    std::vector<size_t> roots;
    snapshot(recs, roots, t);
    if (tree) tree_rows(recs, roots, rows);
    else data_rows(recs, rows, flat);
}

void prof_install(ProfileEntry *top, bool coverage) {
    prof_clear();
    P.top = top;
    P.coverage = coverage;
    P.mode = coverage ? PROF_MODE_COVERAGE : PROF_MODE_NONE;
    P.source = TIME_SOURCE_CONSTANT;
}

static void profile_result(bool tree, Word left, double t) {
    std::vector<ProfRow> rows;
    prof_rows(tree, t, rows);
    int first = tree ? 1 : 2;  // data's column 1 is the tree's column 2
    if (left) {
        Word *l = ws_ptr(left);
        Word k = ws_array_count(l);
        if (k == 0) {
            ws_add_ref(reg_ctx.shared_scalars[2]);
            pi_reg_set(REG_RSLT, reg_ctx.shared_scalars[2]);
            return;
        }
        LocalRoot out;
        roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, k)));
        for (Word i = 0; i < k; i++) {
            int c = pk_item_as_int(ws_ptr(Larg()), (int64_t)i, 0) + first - 1;
            Word col = column(rows, c);
            ws_array_data(ws_ptr(out.value))[i] = col;
        }
        roots_unlink(&out);
        pi_reg_set(REG_RSLT, out.value);
        return;
    }
    Word n = (Word)rows.size(), cols = tree ? 8 : 7;
    LocalRoot m;
    roots_link(&m, ws_word(ws_alloc_array(ET_POINTER, 2, n ? n * cols : 1)));
    ws_ptr(m.value)[3] = n;
    ws_ptr(m.value)[4] = cols;
    if (!n) ws_array_data(ws_ptr(m.value))[0] = ws_word(pk_int_scalar(0));
    for (Word i = 0; i < n; i++)
        for (Word j = 0; j < cols; j++) {
            Word x = profile_cell(rows[(size_t)i], (int)j + first, true);
            ws_array_data(ws_ptr(m.value))[i * cols + j] = x;
        }
    roots_unlink(&m);
    pi_reg_set(REG_RSLT, m.value);
}

static const char16_t *mode_name() {
    switch (P.mode) {
    case PROF_MODE_COVERAGE: return u"coverage";
    case PROF_MODE_NONE: return u"none";
    case PROF_MODE_CPU: return u"CPU";
    case PROF_MODE_ELAPSED: return u"elapsed";
    default: return u"";
    }
}

static void state_result() {
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, 4)));
    Word items[4];
    items[0] = ws_word(pk_vector_from_wstr(prof_active ? u"active" : u"inactive"));
    ws_array_data(ws_ptr(v.value))[0] = items[0];
    items[1] = ws_word(pk_vector_from_wstr(mode_name()));
    ws_array_data(ws_ptr(v.value))[1] = items[1];
    bool set = P.mode != PROF_MODE_UNSET && P.source < 10;
    double o = set && TimeSourceOverhead[P.source] > 0 ? TimeSourceOverhead[P.source] * 1000 : 0;
    double r = set && TimeSourceResolution[P.source] > 0 ? TimeSourceResolution[P.source] * 1000 : 0;
    items[2] = ws_word(set ? pk_float_scalar(o) : pk_int_scalar(0));
    ws_array_data(ws_ptr(v.value))[2] = items[2];
    items[3] = ws_word(set ? pk_float_scalar(r) : pk_int_scalar(0));
    ws_array_data(ws_ptr(v.value))[3] = items[3];
    roots_unlink(&v);
    pi_reg_set(REG_RSLT, v.value);
}

// ---- Commands ----

enum ProfCommand { PC_START, PC_STOP, PC_CLEAR, PC_DATA, PC_TREE, PC_STATE, PC_CALIBRATE, PC_COUNT };
static const char *const CommandNames[PC_COUNT] = {"start", "stop", "clear", "data", "tree", "state", "calibrate"};
static const char *const ModeNames[] = {"cpu", "elapsed", "coverage", "none"};
static const int ModeCodes[] = {PROF_MODE_CPU, PROF_MODE_ELAPSED, PROF_MODE_COVERAGE, PROF_MODE_NONE};

static bool profile_is_chars(Word v) {
    return pi_kind(v) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR);
}

// The index of a simple character array among names, matched without regard to case; -1.
static int match_name(Word v, const char *const *names, int count) {
    Word *a = ws_ptr(v);
    Word n = ws_array_count(a);
    char32_t text[16];
    if (n >= 16) return -1;
    pk_chars_to_str32(a, text, 15);
    for (int k = 0; k < count; k++) {
        size_t len = strlen(names[k]);
        if (len != (size_t)n) continue;
        bool same = true;
        for (size_t i = 0; i < len && same; i++) {
            char32_t c = text[i];
            if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
            same = c == (char32_t)(unsigned char)names[k][i];
        }
        if (same) return k;
    }
    return -1;
}

static void start(int mode) {
    if (P.mode != PROF_MODE_UNSET && P.mode != mode)
        err_raise(EN_DOMAIN, PROF_DETAIL_TIMER, 0, PROFILE_SRC, PROF_LINE_TIMER);
    int src = mode == PROF_MODE_CPU || mode == PROF_MODE_ELAPSED ? time_source_select(mode)
                                                                 : TIME_SOURCE_CONSTANT;
    if (src == TIME_SOURCE_NONE) err_raise(EN_DOMAIN, 0, 0, PROFILE_SRC, PROF_LINE_SOURCE);
    if (TimeSourceOverhead[src] < 0)
        time_source_calibrate(src, 1000, &TimeSourceOverhead[src], &TimeSourceResolution[src]);
    P.mode = mode;
    P.source = src;
    P.coverage = mode == PROF_MODE_COVERAGE;
    if (prof_active) return;
    prof_active = true;
    ThreadNodes.clear();
    P.thread = (int)thread_current_tid();
    ThreadNodes.push_back({P.thread, nullptr, -1});
    rebuild_path();
    open_part(reading());
}

static void stop(double t) {
    if (!prof_active) return;
    close_part(t);
    ThreadNodes.clear();
    P.current = nullptr;
    P.line = -1;
    prof_active = false;
}

static void calibrate() {
    if (P.source == TIME_SOURCE_NONE) err_raise(EN_DOMAIN, PROF_DETAIL_NO_TIMER, 0, PROFILE_SRC, PROF_LINE_NO_TIMER);
    double o = 0, r = 0;
    if (!time_source_calibrate(P.source, 1000, &o, &r)) return;
    double &oo = TimeSourceOverhead[P.source], &rr = TimeSourceResolution[P.source];
    oo = oo < 0 || o < oo ? o : oo;
    rr = rr < 0 || r < rr ? r : rr;
}

void quad_profile() {
    double t = reading();  // the reading taken when ⎕PROFILE was called
    Word r = Rarg();
    int kind = pi_kind(r);
    Word command = r, mode_item = 0;
    Word items = 1;
    if (kind == BK_NESTED) {
        if (ws_rank(ws_ptr(r)) >= 2) err_raise(EN_RANK, 0, 0, PROFILE_SRC, PROF_LINE_RANK);
        items = ws_array_count(ws_ptr(r));
        if (items == 0) err_raise(EN_DOMAIN, 0, 0, PROFILE_SRC, PROF_LINE_EMPTY);
        command = ws_array_data(ws_ptr(r))[0];
        if (items > 1) mode_item = ws_array_data(ws_ptr(r))[1];
    } else if (kind != BK_SIMPLE) {
        err_raise(EN_DOMAIN, 0, 0, PROFILE_SRC, PROF_LINE_KIND);
    }
    if (!profile_is_chars(command)) err_raise(EN_DOMAIN, 0, 0, PROFILE_SRC, PROF_LINE_COMMAND);
    if (ws_rank(ws_ptr(command)) >= 2) err_raise(EN_RANK, 0, 0, PROFILE_SRC, PROF_LINE_RANK);
    int c = match_name(command, CommandNames, PC_COUNT);
    if (c < 0) err_raise(EN_DOMAIN, 0, 0, PROFILE_SRC, PROF_LINE_COMMAND);
    Word left = Larg();
    if (left) {
        if (c != PC_DATA && c != PC_TREE) err_raise(EN_SYNTAX, 0, 0, PROFILE_SRC, PROF_LINE_LEFT);
        int lk = pi_kind(left);
        // A scalar counts as one column number.
        if (ws_rank(ws_ptr(left)) > 1 || (lk != BK_SIMPLE && lk != BK_NESTED))
            err_raise(EN_RANK, 0, 0, PROFILE_SRC, PROF_LINE_LEFT_RANK);
        Word *l = ws_ptr(left);
        int t0 = ws_elem_type(l);
        Word n = ws_array_count(l);
        if (n && (lk != BK_SIMPLE || t0 < ET_BOOL || t0 > ET_DOUBLE))
            err_raise(EN_DOMAIN, 0, 0, PROFILE_SRC, PROF_LINE_COLUMN);
        int most = c == PC_TREE ? 8 : 7;
        for (Word i = 0; i < n; i++) {
            double x = pk_item_as_double(l, (int64_t)i, 0);
            if (x != (double)(int)x || x < 1 || x > most) err_raise(EN_DOMAIN, 0, 0, PROFILE_SRC, PROF_LINE_COLUMN);
        }
    }
    int mode = PROF_MODE_CPU;
    if (c == PC_START) {
        if (items > 2) err_raise(EN_DOMAIN, 0, 0, PROFILE_SRC, PROF_LINE_MODE);
        if (mode_item) {
            if (!profile_is_chars(mode_item) || ws_rank(ws_ptr(mode_item)) > 1)
                err_raise(EN_DOMAIN, 0, 0, PROFILE_SRC, PROF_LINE_MODE);
            int k = match_name(mode_item, ModeNames, 4);
            if (k < 0) err_raise(EN_DOMAIN, 0, 0, PROFILE_SRC, PROF_LINE_MODE);
            mode = ModeCodes[k];
        }
    } else if (items > 1) {
        err_raise(EN_DOMAIN, 0, 0, PROFILE_SRC, PROF_LINE_ITEMS);
    }
    bool wanted = interp_flags[IFB_RESULT_WANTED];
    switch (c) {
    case PC_START: start(mode); break;
    case PC_STOP: stop(t); break;
    case PC_CLEAR: prof_clear(); break;
    case PC_CALIBRATE: calibrate(); break;
    case PC_DATA: case PC_TREE: profile_result(c == PC_TREE, left, t); return;
    default: state_result(); return;
    }
    if (wanted) state_result();
}

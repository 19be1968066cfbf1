// The outline of an edit window (see outline.h).
//
// Plan: outline_build reads the keyword occurrences in text order; each one that opens a node
// follows its chain of partners (the control-structure matcher links an opener through its
// clauses to its closer, and the closer back to the opener), taking the last partner on another
// line as the node's end. Everything is decided in C++ memory first (names included); the nodes
// are made afterwards, so the texts read while deciding never move.
#include "editor/outline.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/defn.h"
#include "core/tokens/keywords.h"
#include "editor/cursor.h"
#include "editor/lexer.h"
#include "editor/lines.h"
#include "ide/ideoptions.h"
#include "memory/pockutil.h"
#include "oo/script.h"

Word *outline_new_node(Word name, int first, int last, int kind) {
    Word *p = ws_alloc_words(OUTLINE_NODE_WORDS);
    memset(p + 1, 0, (OUTLINE_NODE_WORDS - 1) * sizeof(Word));
    p[1] = 1;
    p[2] = OUTLINE_NODE_TYPE;
    p[ON_REF_COUNT] = 1;
    p[ON_NAME] = ws_counted(name);
    p[ON_FIRST] = (Word)(uint32_t)first;
    p[ON_LAST] = (Word)(uint32_t)last;
    p[ON_KIND] = (Word)(uint32_t)kind;
    return p;
}

// ---- Queries ----

static bool outline_kind_is(int kind, int wanted) {
    if (wanted == OK_ANY) return true;
    if (wanted == OK_ANY_CLASS) return kind == OK_CLASS || kind == OK_INTERFACE || kind == OK_NAMESPACE;
    return kind == wanted;
}

static bool outline_holds(const Word *node, int line) {
    int f = outline_int(node, ON_FIRST), l = outline_int(node, ON_LAST);
    return f <= line && line <= l && l > f;
}

Word *outline_find(Word chain, int line, int n, const int *kinds) {
    Word *best = nullptr;
    for (Word v = chain; v; v = ws_ptr(v)[ON_NEXT]) {
        Word *node = ws_ptr(v);
        if (!outline_holds(node, line)) continue;
        bool ok = false;
        for (int i = 0; i < n && !ok; i++) ok = outline_kind_is(outline_int(node, ON_KIND), kinds[i]);
        if (ok && (!best || outline_int(node, ON_FIRST) >= outline_int(best, ON_FIRST))) best = node;
    }
    return best;
}

Word *outline_find_kind(Word chain, int line, int kind) { return outline_find(chain, line, 1, &kind); }

Word *outline_walk(Word chain, int (*routine)(Word *node, void *context), void *context) {
    LocalRoot held;
    roots_link(&held, ws_counted(chain));
    Word *found = nullptr;
    while (held.value && !found) {
        if (routine(ws_ptr(held.value), context)) found = ws_ptr(held.value);
        Word next = ws_counted(ws_ptr(held.value)[ON_NEXT]);
        slot_release(&held.value);
        held.value = next;
    }
    slot_release(&held.value);
    roots_unlink(&held);
    return found;
}

static std::u32string outline_name(const Word *node) {
    Word v = node[ON_NAME];
    if (!ws_is_block(v)) return {};
    Word *t = ws_ptr(v);
    return std::u32string((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t));
}

// The names of the nodes of the kinds that hold the line, outermost first.
static std::u32string outline_names_over(Word chain, int line, const int *kinds, int n, Word **inner) {
    std::u32string path;
    Word *last = nullptr;
    for (Word v = chain; v; v = ws_ptr(v)[ON_NEXT]) {  // in line order: outer nodes come first
        Word *node = ws_ptr(v);
        if (!outline_holds(node, line)) continue;
        bool ok = false;
        for (int i = 0; i < n && !ok; i++) ok = outline_int(node, ON_KIND) == kinds[i];
        if (!ok) continue;
        last = node;
        std::u32string name = outline_name(node);
        if (name.empty()) continue;
        if (!path.empty()) path += U'.';
        path += name;
    }
    if (inner) *inner = last;
    return path;
}

std::u32string outline_class_path(Word chain, int line) {
    static const int kinds[] = {OK_CLASS, OK_INTERFACE, OK_NAMESPACE};
    return outline_names_over(chain, line, kinds, 3, nullptr);
}

std::u32string outline_path(Word chain, int line, Word **node) {
    static const int kinds[] = {OK_CLASS, OK_NAMESPACE, OK_INTERFACE, OK_FUNCTION, OK_DFN};
    return outline_names_over(chain, line, kinds, 5, node);
}

// The innermost class-like node around the node, or null.
static Word *outline_parent_space(Word chain, const Word *node) {
    Word *best = nullptr;
    for (Word v = chain; v; v = ws_ptr(v)[ON_NEXT]) {
        Word *p = ws_ptr(v);
        if (p == node || !outline_kind_is(outline_int(p, ON_KIND), OK_ANY_CLASS)) continue;
        if (outline_int(p, ON_FIRST) <= outline_int(node, ON_FIRST) && outline_int(p, ON_LAST) >= outline_int(node, ON_LAST) &&
            (outline_int(p, ON_FIRST) < outline_int(node, ON_FIRST) || outline_int(p, ON_LAST) > outline_int(node, ON_LAST)))
            if (!best || outline_int(p, ON_FIRST) >= outline_int(best, ON_FIRST)) best = p;
    }
    return best;
}

Word *outline_find_path(Word chain, int kind, const std::u32string &dotted) {
    Word *inside = nullptr;
    size_t from = 0;
    for (;;) {
        size_t dot = dotted.find(U'.', from);
        bool final = dot == std::u32string::npos;
        std::u32string part = dotted.substr(from, final ? std::u32string::npos : dot - from);
        Word *found = nullptr;
        for (Word v = chain; v && !found; v = ws_ptr(v)[ON_NEXT]) {
            Word *node = ws_ptr(v);
            if (!outline_kind_is(outline_int(node, ON_KIND), final ? kind : OK_ANY_CLASS)) continue;
            if (outline_name(node) != part || outline_parent_space(chain, node) != inside) continue;
            found = node;
        }
        if (!found || final) return found;
        inside = found;
        from = dot + 1;
    }
}

int outline_first_line(Word chain, int line, int kind, int parent_kind) {
    Word *parent = outline_find_kind(chain, line, parent_kind);
    int best = -1;
    for (Word v = chain; v; v = ws_ptr(v)[ON_NEXT]) {
        Word *node = ws_ptr(v);
        if (!outline_kind_is(outline_int(node, ON_KIND), kind)) continue;
        if (kind == OK_FUNCTION && (node[ON_FLAGS] & 0x18) == 0x18) continue;
        int first = outline_int(node, ON_FIRST);
        if (outline_find_kind(chain, first, parent_kind) != parent) continue;
        if (best < 0 || first < best) best = first;
    }
    return best;
}

// The length of a keyword as written (its display text; ∇ and braces one character).
static int outline_keyword_length(int kind) {
    const char16_t *t = kw_display_text(kind);
    int n = 0;
    while (t && t[n]) n++;
    return n ? n : 1;
}

Word *outline_node_at_col(Word chain, int line, int column) {
    for (Word v = chain; v; v = ws_ptr(v)[ON_NEXT]) {
        Word *node = ws_ptr(v);
        int at = outline_int(node, ON_NAME_COLUMN);
        if (outline_int(node, ON_FIRST) == line && at <= column && column < at + outline_keyword_length(outline_int(node, ON_KIND)))
            return node;
    }
    return nullptr;
}

Word *outline_node_end_at_col(Word chain, int line, int column) {
    for (Word v = chain; v; v = ws_ptr(v)[ON_NEXT]) {
        Word *node = ws_ptr(v);
        int at = outline_int(node, ON_END_COLUMN);
        if (outline_int(node, ON_LAST) == line && outline_int(node, ON_LAST) > outline_int(node, ON_FIRST) && at <= column &&
            column < at + outline_keyword_length(outline_int(node, ON_END_KIND)))
            return node;
    }
    return nullptr;
}

// ---- Building ----

const int OUTLINE_OCC_BYTES = CTRL_RECORD_ITEM_BYTES, OUTLINE_OCC_BASE = CTRL_RECORD_ITEM_BASE - 3;
const int OUTLINE_KW_ENDCLASS = 51, OUTLINE_KW_ENDNAMESPACE = 55;

int outline_node_icon(const Word *node) {
    static const struct {
        int kind, icon;
    } icons[] = {{OK_DFN, 14}, {OK_CLASS, 12}, {OK_NAMESPACE, 4}, {OK_PROPERTY, 11}, {OK_FIELD, 11}, {OK_SECTION, 15}, {254, 3}};
    int kind = outline_int(node, ON_KIND);
    if (kind == OK_FUNCTION) return node[ON_FLAGS] & 0x10000 ? 3 : node[ON_FLAGS] & 1 ? 13 : 14;
    for (const auto &row : icons)
        if (row.kind == kind) return row.icon;
    return 0;
}

struct OutlinePlan {
    int first, last, kind, level, name_column, end_column, end_kind;
    std::u32string name;
    uint32_t flags;
};

// Member flags of a function: inside a property 0x08 and 0x10, a constructor (an ":Implements
// Constructor" statement among its lines) 0x02.
const uint32_t OUTLINE_CONSTRUCTOR = 0x02, OUTLINE_IN_PROPERTY = 0x18;

// Whether the line is an ":Implements Constructor" statement (any case, blanks around the words).
static bool outline_implements_constructor(const char32_t *t, size_t n) {
    size_t i = 0;
    auto blanks = [&] {
        while (i < n && (t[i] == U' ' || t[i] == U'\t')) i++;
    };
    auto word = [&](const char32_t *w) {
        size_t k = 0;
        for (; w[k]; k++)
            if (i + k >= n || (t[i + k] | 0x20) != (w[k] | 0x20)) return false;
        if (i + k < n && ((t[i + k] | 0x20) >= U'a' && (t[i + k] | 0x20) <= U'z')) return false;
        i += k;
        return true;
    };
    blanks();
    if (!word(U":implements")) return false;
    blanks();
    return word(U"constructor");
}

static bool outline_starts(int kind) {
    static const int kinds[] = {0, 6, 8, 11, 14, 27, 36, 38, 40, 45, 50, 54, 56, 60, 61, 62, 64};
    return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

static bool outline_blank(char32_t c) { return c == U' ' || c == U'\t'; }

static LexState outline_named(int, int64_t length, const LexState &before, const LexState &after) {
    auto *name = static_cast<std::u32string *>(before.user);
    name->assign(before.text + before.position, (size_t)length);
    return after;
}

// The defined name of a function's header line (after any blanks and ∇) or a named dfn's line.
static std::u32string outline_header_name(const char32_t *t, int64_t n) {
    std::u32string name;
    LexState s = lex_state_new(t, n, &name);
    while (s.position < n && (outline_blank(t[s.position]) || t[s.position] == U'∇')) s.position++;
    tok_match_idiom(s, outline_named);
    return name;
}

// The first name after column from that is not a word of the member access table.
static std::u32string outline_name_after(const char32_t *t, int64_t n, int64_t from) {
    LexState s = lex_state_new(t, n, nullptr);
    s.position = from;
    while (s.position < n) {
        LexToken k = tok_next(s);
        int64_t len = k.after.position - k.before.position;
        if (k.kind == LK_NAME) {
            bool modifier = false;
            for (const AttrWord *w = MemberAccessWords; w->word && !modifier; w++)
                modifier = oo_word_is(t + k.before.position, (Word)len, w->word);
            for (const char16_t *w : {u"Simple", u"Numbered", u"Keyed", u"Default"})
                modifier = modifier || oo_word_is(t + k.before.position, (Word)len, w);
            if (!modifier) return std::u32string(t + k.before.position, (size_t)len);
        } else if (k.kind != LK_BLANKS) {
            return {};
        }
        s = k.after;
    }
    return {};
}

void outline_build(EditWindowRef *ref, uint8_t *occ, int count, uint32_t) {
    Word *rec = editref_record(ref);
    int32_t object_kind = editrec_int(rec, ER_KIND_FLAGS);
    bool function_window = (object_kind & 1) != 0;
    std::vector<OutlinePlan> plans;
    std::vector<int> property_lines;
    int function_end = -1;  // the last line of the function being read
    auto item = [&](int k) { return occ + OUTLINE_OCC_BASE + OUTLINE_OCC_BYTES * k; };
    auto field = [&](int k, int at) {
        int32_t v;
        memcpy(&v, item(k) + at, sizeof v);
        return (int)v;
    };
    auto partner = [&](int k) { return ctrl_link(occ, OUTLINE_OCC_BASE + OUTLINE_OCC_BYTES * k + 3); };
    for (int k = 1; k <= count; k++) {
        uint8_t *r = item(k);
        if (r[4]) continue;
        int kind = r[3], line = field(k, 8);
        if (kind == OK_DFN && (function_window || line <= function_end)) continue;
        if (kind == OK_CLASS || kind == OUTLINE_KW_ENDCLASS || kind == OK_NAMESPACE || kind == OUTLINE_KW_ENDNAMESPACE) {
            if (r[0] == 0 ? object_kind != OUTLINE_MULTIPLE : !outline_starts(kind)) continue;
        } else if (!outline_starts(kind)) {
            continue;
        }
        r[4] = 1;
        OutlinePlan p{line, line, kind, r[0], field(k, 12), field(k, 12), kind, {}, 0};
        bool taken = false;
        int steps = 0;
        for (int q = partner(k); q && q != k && steps++ <= count; q = partner(q)) {
            if (field(q, 8) == line) {
                if (!taken) p.end_column = field(q, 12);
                break;
            }
            item(q)[4] = 1;
            p.last = field(q, 8);
            p.end_column = field(q, 12);
            p.end_kind = item(q)[3];
            taken = true;
        }
        const Word *t = jedit_line_text(rec, line);
        const char32_t *text = (const char32_t *)ws_array_data(const_cast<Word *>(t));
        int64_t n = (int64_t)ws_array_count(t);
        int64_t after = p.name_column + field(k, 16);
        if (kind == OK_FUNCTION || kind == OK_DFN) p.name = outline_header_name(text, n);
        else if (kind == OK_CLASS || kind == OK_NAMESPACE || kind == OK_INTERFACE || kind == OK_SECTION ||
                 kind == OK_PROPERTY || kind == OK_FIELD)
            p.name = outline_name_after(text, n, after);
        if (kind == OK_FUNCTION) function_end = std::max(function_end, p.last);
        if (kind == OK_PROPERTY)
            for (int l = p.first; l <= p.last; l++) property_lines.push_back(l);
        plans.push_back(std::move(p));
    }
    for (OutlinePlan &p : plans) {
        if (p.kind != OK_FUNCTION) continue;
        for (const OutlinePlan &q : plans)
            if (q.kind == OK_PROPERTY && q.first < p.first && p.last <= q.last) p.flags |= OUTLINE_IN_PROPERTY;
        for (int l = p.first + 1; l < p.last; l++) {
            const Word *t = jedit_line_text(rec, l);
            if (outline_implements_constructor((const char32_t *)ws_array_data(const_cast<Word *>(t)), (size_t)ws_array_count(t)))
                p.flags |= OUTLINE_CONSTRUCTOR;
        }
    }
    // Made from the last so that each node can link the one after it.
    LocalRoot chain;
    roots_link(&chain, 0);
    for (size_t i = plans.size(); i-- > 0;) {
        const OutlinePlan &p = plans[i];
        Word name = p.name.empty() ? 0 : ws_word(pk_vector_from_str32n(p.name.data(), p.name.size()));
        LocalRoot held;
        roots_link(&held, name);
        Word *node = outline_new_node(held.value, p.first, p.last, p.kind);
        slot_release(&held.value);
        roots_unlink(&held);
        node[ON_LEVEL] = (Word)p.level;
        node[ON_NAME_COLUMN] = (Word)(uint32_t)p.name_column;
        node[ON_END_COLUMN] = (Word)(uint32_t)p.end_column;
        node[ON_END_KIND] = (Word)(uint32_t)p.end_kind;
        node[ON_FLAGS] = (Word)p.flags;
        node[ON_NEXT] = chain.value;  // the chain's reference passes to the node
        chain.value = ws_word(node);
    }
    rec = editref_record(ref);
    for (int l : property_lines)
        if (l < editrec_int(rec, ER_LINE_COUNT)) jedit_set_line_flags(rec, l, jedit_line_flags(rec, l) | OUTLINE_PROPERTY_LINE);
    slot_release(&rec[ER_OUTLINE]);
    rec[ER_OUTLINE] = chain.value;
    roots_unlink(&chain);
    outline_add_class_sections(ref);
    editrec_set_int(editref_record(ref), ER_GUTTER_REPAINT, 1);
}

void outline_fold_sections(EditWindowRef *ref) {
    if (!ide_options.add_class_headers) return;
    Word *rec = editref_record(ref);
    int count = editrec_int(rec, ER_LINE_COUNT);
    for (int l = 0; l < count; l++) jedit_set_line_flags(rec, l, jedit_line_flags(rec, l) & ~LINE_FOLD_MASK);
    int h = editrec_int(rec, ER_HEADER_OFFSET), n = editrec_int(rec, ER_BLOCK_LENGTH);
    if (h && n) {
        auto fold = [&](int l) {
            uint32_t f = jedit_line_flags(rec, l);
            if ((f & LINE_FOLD_MASK) < LINE_FOLD_MASK) jedit_set_line_flags(rec, l, f + 1);
        };
        for (int l = 1; l <= h - 1 && l < count; l++) fold(l);
        for (int l = h + n + 1; l < count; l++) fold(l);
    }
    jedit_invalidate(rec);
}

void outline_add_class_sections(EditWindowRef *ref) {
    if (!ide_options.add_class_headers) return;
    Word *rec = editref_record(ref);
    int h = editrec_int(rec, ER_HEADER_OFFSET), n = editrec_int(rec, ER_BLOCK_LENGTH);
    int count = editrec_int(rec, ER_LINE_COUNT);
    if (!h || !n) return;
    const int ranges[2][2] = {{0, h - 1}, {h + n, count - 1}};
    for (const auto &range : ranges) {
        Word *node = outline_new_node(0, range[0], range[1], OK_SECTION);
        rec = editref_record(ref);
        // Inserted in line order, before a node starting on the same line (which it holds).
        Word *slot = &rec[ER_OUTLINE];
        while (*slot && outline_int(ws_ptr(*slot), ON_FIRST) < range[0]) slot = &ws_ptr(*slot)[ON_NEXT];
        node[ON_NEXT] = *slot;
        *slot = ws_word(node);
    }
}

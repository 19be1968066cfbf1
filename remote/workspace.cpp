// The workspace, name and session requests of the remote IDE (see workspace.h).
//
// TreeList walks the current space's symbol table twice in its in-order sequence: once to
// count the names it shows, once to fill the three lists of that length. The second walk
// allocates (names, weak-reference entries), so it holds the entry it stands on counted in a
// local root and reads the table's root afresh: compaction may move both.
#include "remote/workspace.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "controls/weakrefs.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/lines.h"
#include "editor/nameedit.h"
#include "editor/names.h"
#include "editor/open.h"
#include "editor/silisting.h"
#include "editor/smallops.h"
#include "editor/tracecmd.h"
#include "editor/wintable.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "remote/messages.h"
#include "remote/session.h"
#include "session/autocomplete.h"
#include "session/editname.h"
#include "session/logfile.h"
#include "session/winhelp.h"
#include "sets/sets.h"
#include "sysfns/nameclass.h"
#include "threads/thread_table.h"

namespace {

const char TREE_SOURCE[] = "tavo_explorer";
const char WORKSPACE_SOURCE[] = "tavo_cmd";  // an error caught and raised again
const int32_t TREE_LINE_ID = 37;
const uint32_t EN_INTERNAL = 99;
const char TREE_ROOT_FORMAT[] =
    "[\"ReplyTreeList\",{\"classes\":[-1,-1],\"err\":\"\",\"names\":[\"#\",\"%s\"],\"nodeId\":0,"
    "\"nodeIds\":[%d,%d]}]";
const Word TREE_HIDDEN_PROPERTY = 0x10000000;  // word 7 of a property cell the tree passes over
const int TREE_LAST_SHOWN_CLASS = 11;          // classes 12 and up (aliases, system names) hide

const char SI_HEAD[] = "[\"ReplyGetSIStack\",{\"stack\":[";
const char SI_ENTRY_HEAD[] = "{\"description\":\"";
const char SI_ENTRY_TAIL[] = "\"},";
const size_t SI_ENTRY_EXTRA = sizeof SI_ENTRY_HEAD - 1 + sizeof SI_ENTRY_TAIL - 1;  // 19
const size_t SI_EXTRA = 74;  // the head, the tail with the thread number and the NUL


// A nested vector of n items still to be filled; for none, the empty vector of texts.
Word workspace_text_list(Word n) {
    if (n) return ws_word(ws_alloc_array(ET_POINTER, 1, n));
    FieldRecord none = field_strings("", nullptr, 0);
    return ws_word(field_to_apl(&none));
}

// ---- The tree ----

// The namespace of a node becomes current: entry low of the weak-reference table, or # when
// the index is 0 or its space has gone.
void tree_enter_node(uint64_t low) {
    Word *space = low ? weak_ref_resolve(low) : nullptr;
    ns_set_current(space ? ws_word(space) : root_slot(RT_ROOT_SPACE));
}

// Visits the shown names of the current space in table order. With hold, the entry visited is
// held counted in a local root for fn, which may allocate (read the entry from the root).
typedef void (*TreeNameFn)(LocalRoot *entry, int name_class, void *context);
void tree_walk_names(bool hold, TreeNameFn fn, void *context) {
    LocalRoot cursor;
    roots_link(&cursor);
    Word *e = symtab_next(ws_ptr(root_slot(RT_SYMTAB)), nullptr);
    while (e) {
        int cls = tree_name_class(e);
        if (!cls) {
            e = symtab_next(ws_ptr(root_slot(RT_SYMTAB)), e);
            continue;
        }
        cursor.value = hold ? ws_counted(ws_word(e)) : ws_word(e);
        fn(&cursor, cls, context);
        e = symtab_next(ws_ptr(root_slot(RT_SYMTAB)), ws_ptr(cursor.value));
        // A shown name is no dead entry: letting it go cannot take it out of the table.
        if (hold) slot_release(&cursor.value);
        cursor.value = 0;
    }
    roots_unlink(&cursor);
}

struct TreeLists {
    LocalRoot names, classes, ids;
    Word count, at;
};

void tree_count_name(LocalRoot *, int, void *context) { static_cast<TreeLists *>(context)->count++; }

// The entry's name as a 16-bit character vector (allocates).
Word *tree_name_vector(LocalRoot *entry) {
    Word *e = ws_ptr(entry->value);
    Word n = 0;
    if (sym_name_wide(e)) while (static_cast<const char16_t *>(sym_name(e))[n]) n++;
    else while (static_cast<const uint8_t *>(sym_name(e))[n]) n++;
    Word *z = ws_alloc_array(ET_CHAR16, 1, n);
    e = ws_ptr(entry->value);
    char16_t *out = reinterpret_cast<char16_t *>(ws_array_data(z));
    if (sym_name_wide(e)) memcpy(out, sym_name(e), (size_t)n * 2);
    else for (Word i = 0; i < n; i++) out[i] = static_cast<const uint8_t *>(sym_name(e))[i];
    return z;
}

// The node id of the entry's value: its weak-reference number for an ordinary space, else 0.
uint64_t tree_value_id(LocalRoot *entry) {
    Word v = ws_ptr(entry->value)[SYM_VALUE];
    if (!is_ns_ref(v)) return 0;
    Word *space = ns_space_of(v);
    if (!space || (space[NS_FLAGS] & (NSF_SPECIAL | NSF_NULL))) return 0;
    LocalRoot value;
    roots_link(&value, ws_counted(v));
    uint64_t id = weak_ref_remote_id(&value.value);
    slot_release(&value.value);
    roots_unlink(&value);
    return tree_checked_id(id);
}

void tree_collect_name(LocalRoot *entry, int name_class, void *context) {
    TreeLists &l = *static_cast<TreeLists *>(context);
    if (l.at >= l.count) return;  // never beyond the counted length
    Word i = l.at++;
    Word name = ws_word(tree_name_vector(entry));
    ws_array_data(ws_ptr(l.names.value))[i] = name;
    reinterpret_cast<double *>(ws_array_data(ws_ptr(l.classes.value)))[i] = name_class / 10.0;
    double id = (double)tree_value_id(entry);
    reinterpret_cast<double *>(ws_array_data(ws_ptr(l.ids.value)))[i] = id;
}

void tree_alloc_lists(TreeLists *l) {
    l->names.value = workspace_text_list(l->count);
    l->classes.value = ws_word(ws_alloc_array(ET_DOUBLE, 1, l->count));
    l->ids.value = ws_word(ws_alloc_array(ET_DOUBLE, 1, l->count));
    l->at = 0;
}

void tree_reply_root() {
    LocalRoot root, session;
    roots_link(&root, ws_counted(root_slot(RT_ROOT_SPACE)));
    Word *se = ns_session_space();
    roots_link(&session, se ? ws_counted(ws_word(se)) : 0);
    uint64_t root_id = tree_checked_id(weak_ref_remote_id(&root.value));
    uint64_t session_id = tree_checked_id(weak_ref_remote_id(&session.value));
    slot_release(&session.value);
    roots_unlink(&session);
    slot_release(&root.value);
    roots_unlink(&root);
    remote_send_formatted("ReplyTreeList", TREE_ROOT_FORMAT, "\xE2\x8E\x95SE", (int)root_id, (int)session_id);
}

// ---- GetSIStack ----

struct SiStackBuild {
    char *text;   // null while measuring
    size_t used, room;
    int entries;
};

size_t si_unit_length(const char16_t *s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

int si_measure_entry(SiListSink *sink) {
    if (sink->flags & SIL_CLEAR) return 1;
    SiStackBuild &b = *static_cast<SiStackBuild *>(sink->target);
    b.used += json_quote_utf8(sink->text, si_unit_length(sink->text), nullptr, 0) + SI_ENTRY_EXTRA;
    return 1;
}

void si_put(SiStackBuild *b, const char *bytes, size_t n) {
    memcpy(b->text + b->used, bytes, n);
    b->used += n;
}

int si_write_entry(SiListSink *sink) {
    if (sink->flags & SIL_CLEAR) return 1;
    SiStackBuild &b = *static_cast<SiStackBuild *>(sink->target);
    size_t n = si_unit_length(sink->text);
    size_t need = json_quote_utf8(sink->text, n, nullptr, 0) + SI_ENTRY_EXTRA;
    if (b.used + need > b.room) return 0;  // the sizing pass saw less: stop rather than overrun
    si_put(&b, SI_ENTRY_HEAD, sizeof SI_ENTRY_HEAD - 1);
    b.used += json_quote_utf8(sink->text, n, b.text + b.used, b.room - b.used);
    si_put(&b, SI_ENTRY_TAIL, sizeof SI_ENTRY_TAIL - 1);
    b.entries++;
    return 1;
}

}  // namespace

// ---- Edit ----

// The name at pos in n characters of text, as the session's ED finds it: the name the position
// is in or just after. Answers its start and length through the pointers, false when none.
bool edit_name_span(const char32_t *text, int32_t n, int32_t pos, int32_t *from, int32_t *len) {
    if (pos < 0 || pos > n) return false;
    int32_t at = pos;
    if ((at == n || !line_is_name_char(text[at])) && at > 0 && line_is_name_char(text[at - 1])) at--;
    if (at >= n || !line_is_name_char(text[at])) return false;
    int32_t a = at, b = at;
    while (a > 0 && line_is_name_char(text[a - 1])) a--;
    while (b < n && line_is_name_char(text[b])) b++;
    *from = a;
    *len = b - a;
    return true;
}

// The characters of a simple character array of rank 0 or 1 into a malloc'd buffer, or null.
char32_t *edit_text_chars(Word v, int32_t *n) {
    Word *p = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!p || ws_kind(p) != BK_SIMPLE || ws_rank(p) > 1 || !ws_is_char_type(ws_elem_type(p))) return nullptr;
    Word count = ws_array_count(p);
    if (count > INT32_MAX) return nullptr;
    char32_t *text = static_cast<char32_t *>(malloc((size_t)count * sizeof(char32_t) + 1));
    if (!text) return nullptr;
    for (Word i = 0; i < count; i++) text[i] = char_at(p, i);
    *n = (int32_t)count;
    return text;
}

namespace {

// Whether the IDE's text goes into the open line: an array with an item, a scalar, a space.
bool edit_text_has_items(Word v) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_SIMPLE && ws_kind(p) != BK_NESTED) return true;
    return ws_rank(p) == 0 || ws_array_count(p) > 0;
}


int edit_name_at_standin(EditWindowRef *ref, int32_t pos, int) { return edit_name_in_line(ref, -1, pos); }

// A tracer's switch to editing the function it shows, with the tracer's own refusals; any
// other window has none.
int edit_trace_window(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    if (!rec || jwm_kind_of_record(rec) != WINDOW_KIND_TRACER) return 0;
    return trace_start_edit(ref, 0);
}

void window_enter_space_standin(int row) {
    Word rec = jwm_record_word(row);
    if (!ws_is_block(rec) || (ws_ptr(rec)[2] & 0xFFFF) != EDIT_RECORD_TYPE) return;
    Word space = ws_ptr(rec)[ER_SPACE];
    if (ws_is_block(space) && ns_space_of(space)) ns_set_current(space);
}

// ---- GetAutocomplete ----

struct RemoteAcOptions {
    LocalRoot *list;  // null while counting
    Word count, at;
};

void autocomplete_count_option(void *context, const char16_t *, size_t) {
    static_cast<RemoteAcOptions *>(context)->count++;
}

void autocomplete_collect_option(void *context, const char16_t *name, size_t n) {
    RemoteAcOptions &o = *static_cast<RemoteAcOptions *>(context);
    if (o.at >= o.count) return;
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)n);
    if (n) memcpy(ws_array_data(v), name, n * sizeof(char16_t));
    ws_array_data(ws_ptr(o.list->value))[o.at++] = ws_word(v);
}

// Keeps the first n items of the nested vector in the root: the positions a shorter second pass
// left empty go.
void autocomplete_shorten(LocalRoot *list, Word n) {
    Word *z = ws_ptr(workspace_text_list(n));
    Word *items = ws_array_data(ws_ptr(list->value));
    if (n) memcpy(ws_array_data(z), items, (size_t)n * sizeof(Word));
    for (Word i = 0; i < n; i++) items[i] = 0;  // moved, not shared
    slot_release(&list->value);
    list->value = ws_word(z);
}

// The session's completion service for GetAutocomplete: the context of the characters before the
// caret as the text, each candidate passed on by name.
struct AcForward {
    RemoteAcAdd add;
    void *context;
};

int ac_forward_candidate(uint64_t, const char16_t *text, int32_t, int32_t, void *user) {
    AcForward *f = (AcForward *)user;
    size_t n = 0;
    while (text[n]) n++;
    f->add(f->context, text, n);
    return 1;
}

int32_t ac_collect_from_line(const char32_t *line, int64_t, int32_t pos, int32_t flags,
                             RemoteAcAdd add, void *context) {
    std::u32string word = ac_line_context(std::u32string(line, (size_t)pos));
    LocalRoot text;
    roots_link(&text, ws_word(pk_vector_from_str32n(word.data(), word.size())));
    AcForward f{add, context};
    int32_t replace = 0;
    ac_collect(&text.value, 0, flags, ac_forward_candidate, &f, &replace);
    slot_release(&text.value);
    roots_unlink(&text);
    return replace;
}

}  // namespace

int (*remote_edit_name_at)(EditWindowRef *, int32_t, int) = edit_name_at_standin;
void (*remote_session_log_save)() = session_log_save;
RemoteAcCollect remote_ac_collect = ac_collect_from_line;
void (*remote_window_enter_space)(int) = window_enter_space_standin;
void *(*remote_si_stack_alloc)(size_t) = malloc;

// ---- The tree ----

bool tree_node_id_valid(uint64_t id, uint64_t count) {
    uint64_t low = id & TREE_INDEX_MASK, high = (id >> TREE_HIGH_SHIFT) & TREE_INDEX_MASK;
    return !(low && low > count) && !(high && high > count);
}

uint64_t tree_checked_id(uint64_t number) {
    if (number > TREE_INDEX_MASK) err_raise(EN_INTERNAL, 0, 0, TREE_SOURCE, TREE_LINE_ID);
    return number;
}

int tree_name_class(Word *e) {
    int cls = sym_class(e);
    if (cls > TREE_LAST_SHOWN_CLASS) return 0;
    Word v = e[SYM_VALUE];
    if (ws_is_block(v)) {
        Word *p = ws_ptr(v);
        if (ws_kind(p) == BK_INDIRECT && ((p[2] >> 4) & 0xFFF) == INDIRECT_PROPERTY && (p[7] & TREE_HIDDEN_PROPERTY))
            return 0;
    }
    Word *space = ns_current();
    return value_subclass(v, cls * 10, NSC_INTEGER, space ? space[NS_FLAGS] : 0);
}

void remote_tree_list(int, Word *fields) {
    FieldRecord node{};
    node.name = "nodeId";
    node.type = FIELD_NUMBER;
    if (remote_get_fields(fields, &node, nullptr) != 1) return;
    double d = node.value.d;
    // A number that no unsigned 64-bit id can be (negative, too large, not finite) is invalid.
    bool convertible = d >= 0 && d < 18446744073709551616.0;
    uint64_t id = convertible ? (uint64_t)d : 0;
    if (convertible && id == 0) {
        tree_reply_root();
        return;
    }
    Word *table = weak_ref_table();
    if (!convertible || !tree_node_id_valid(id, table ? (uint64_t)table[4] : 0)) {
        FieldRecord err = field_wide("err", u"invalid nodeId", 14);
        remote_send("ReplyTreeList", &node, &err, nullptr);
        return;
    }
    TreeLists l{};
    roots_link(&l.names);
    roots_link(&l.classes);
    roots_link(&l.ids);
    ns_push_frame();
    tree_enter_node(id & TREE_INDEX_MASK);
    tree_walk_names(false, tree_count_name, &l);
    tree_alloc_lists(&l);
    tree_walk_names(true, tree_collect_name, &l);
    ns_pop_frame();
    FieldRecord names = field_array("names", &l.names.value);
    FieldRecord classes = field_array("classes", &l.classes.value);
    FieldRecord ids = field_array("nodeIds", &l.ids.value);
    FieldRecord err = field_wide("err", u"", 0);
    remote_send("ReplyTreeList", &node, &names, &classes, &ids, &err, nullptr);
    roots_unlink(&l.ids);
    roots_unlink(&l.classes);
    roots_unlink(&l.names);
    slot_release(&l.ids.value);
    slot_release(&l.classes.value);
    slot_release(&l.names.value);
}

// ---- FixFunction ----

void remote_fix_function(int, Word *fields) {
    ns_push_frame();
    FieldRecord text = field_array("Text", &Rarg());
    FieldRecord name = field_array("Name", &Rslt());
    // The name comes from the text's header, as ⎕FX takes it; Name must only be there.
    if (remote_get_fields(fields, &text, &name, nullptr) == 2) {
        slot_release(&Rslt());
        quad_fx();
    }
    slot_release(&Rarg());
    slot_release(&Rslt());
    ns_pop_frame();
}

// ---- Edit ----

void remote_edit(int, Word *fields) {
    LocalRoot text;
    roots_link(&text);
    FieldRecord t = field_array("text", &text.value);
    FieldRecord pos = field_int("pos", 0), win = field_int("win", 0);
    int row = -1;
    if (remote_get_fields(fields, &t, &pos, &win, nullptr) == 3) row = jwm_row_of_id(win.value.i);
    if (row < 0) {
        roots_unlink(&text);
        slot_release(&text.value);
        return;
    }
    int session = jwm_row_of_id(0);
    if (session >= 0) jwm_run_command(session, RKEY_IS);
    // The open line is set aside and comes back whatever happens.
    LocalRoot old;
    roots_link(&old, root_slot(OPEN_LINE_SLOT));
    root_slot(OPEN_LINE_SLOT) = 0;
    if (edit_text_has_items(text.value)) {
        root_slot(OPEN_LINE_SLOT) = text.value;
        text.value = 0;
        int32_t n = 0;
        char32_t *chars = edit_text_chars(root_slot(OPEN_LINE_SLOT), &n);
        bool blank = chars != nullptr;
        for (int32_t i = 0; blank && i < n; i++) blank = chars[i] == U' ';
        free(chars);
        if (blank) slot_release(&root_slot(OPEN_LINE_SLOT));
    }
    int32_t id = win.value.i, at = pos.value.i;
    uint32_t en = remote_guarded([id, at] {
        EditWindowRef ref;
        roots_link(&ref.root);
        jwm_bind_record(&ref, jwm_row_of_id(id));
        ns_push_frame();
        int opened = ws_is_block(ref.root.value) ? remote_edit_name_at(&ref, at, 0) : 0;
        if (!opened && id != 0 && ws_is_block(ref.root.value)) edit_trace_window(&ref);
        ns_pop_frame();
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
    });
    slot_release(&root_slot(OPEN_LINE_SLOT));
    root_slot(OPEN_LINE_SLOT) = old.value;
    roots_unlink(&old);
    roots_unlink(&text);
    slot_release(&text.value);
    if (en) err_raise(en, 0, 0, WORKSPACE_SOURCE, 0);
}

// ---- GetAutocomplete ----

void remote_get_autocomplete(int, Word *fields) {
    LocalRoot line;
    roots_link(&line);
    FieldRecord l = field_array("line", &line.value);
    FieldRecord pos = field_int("pos", 0), win = field_int("win", 0), token = field_int("token", 0);
    remote_get_fields(fields, &l, &pos, &win, &token, nullptr);
    // line, pos and token are needed; without win the session's row is meant.
    bool go = l.status == FS_GOOD && pos.status == FS_GOOD && token.status == FS_GOOD &&
              (win.status == FS_GOOD || win.status == FS_ABSENT);
    int32_t window = win.status == FS_GOOD ? win.value.i : 0;
    int row = go ? jwm_row_of_id(window) : -1;
    // The session is always there: the console program's has no row of the window table.
    if (go && window == 0) row = 0;
    if (row < 0) {
        roots_unlink(&line);
        slot_release(&line.value);
        return;
    }
    ns_push_frame();
    int32_t flags = AC_CONTEXT_SESSION;
    if (window != 0) {
        remote_window_enter_space(row);
        flags = AC_CONTEXT_WINDOW;
    }
    int32_t n = 0;
    char32_t *chars = edit_text_chars(line.value, &n);
    int32_t skip = -1;
    bool in_line = chars && pos.value.i >= 0 && pos.value.i <= n;
    int32_t at = pos.value.i;
    // The line's copy is the handler's own: it is freed whatever the service raises.
    uint32_t en = remote_guarded([&] {
        RemoteAcOptions o{nullptr, 0, 0};
        if (in_line && remote_ac_collect) {
            LocalRoot start;
            roots_link(&start, ws_counted(root_slot(RT_CURRENT_SPACE)));
            skip = remote_ac_collect(chars, n, at, flags, autocomplete_count_option, &o);
            // Both passes start from the same space: the first may have entered a dotted prefix's.
            ns_set_current(start.value);
            slot_release(&start.value);
            roots_unlink(&start);
        }
        if (skip < 0) o.count = 0;
        LocalRoot list;
        roots_link(&list, workspace_text_list(o.count));
        if (skip >= 0 && o.count) {
            o.list = &list;
            skip = remote_ac_collect(chars, n, at, flags, autocomplete_collect_option, &o);
            if (o.at < o.count) autocomplete_shorten(&list, o.at);
        }
        slot_release(&Rarg());
        Rarg() = list.value;
        roots_unlink(&list);
    });
    free(chars);
    if (en) err_raise(en, 0, 0, WORKSPACE_SOURCE, 0);
    if (skip < 0) skip = 0;
    prim_unique();
    slot_release(&Rarg());
    FieldRecord s = field_int("skip", skip), options = field_array("options", &Rslt());
    remote_send("ReplyGetAutocomplete", &token, &s, &options, nullptr);
    slot_release(&Rslt());
    ns_pop_frame();
    roots_unlink(&line);
    slot_release(&line.value);
}

// ---- The log ----

void remote_get_log(int, Word *fields) {
    FieldRecord count = field_int("MaxLineCount", 0);
    int64_t limit = -1;  // absent, not an integer or negative: every line
    if (remote_get_fields(fields, &count, nullptr) == 1 && count.value.i >= 0) limit = count.value.i;
    remote_reply_get_log(limit);
}

void remote_save_log(int, Word *) {
    if (remote_session_log_save) remote_session_log_save();
}

// ---- GetSIStack ----

size_t json_quote_utf8(const char16_t *units, size_t n, char *out, size_t room) {
    size_t used = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = '?';
        char bytes[JSON_ESCAPE_MAX];
        int k = c < 0x80 ? json_escape_byte((uint8_t)c, bytes) : 0;
        if (!k) k = utf8_put_char(c, bytes);
        if (out) {
            if (used + (size_t)k > room) break;
            memcpy(out + used, bytes, (size_t)k);
        }
        used += (size_t)k;
    }
    return used;
}

char *remote_si_stack_text(int64_t *length) {
    SiStackBuild b{nullptr, 0, 0, 0};
    si_stack_text(si_measure_entry, &b);
    b.room = b.used + SI_EXTRA;
    b.text = static_cast<char *>(remote_si_stack_alloc(b.room));
    if (!b.text) return nullptr;
    b.used = 0;
    si_put(&b, SI_HEAD, sizeof SI_HEAD - 1);
    size_t body_room = b.room - (SI_EXTRA - (sizeof SI_HEAD - 1));
    size_t full_room = b.room;
    b.room = body_room;
    si_stack_text(si_write_entry, &b);
    b.room = full_room;
    if (b.entries) b.used--;  // the last comma
    Word *t = thread_running();
    int written = snprintf(b.text + b.used, b.room - b.used, "],\"tid\":%i}]", t ? (int)t[TR_NUMBER] : 0);
    b.used += (size_t)(written > 0 ? written : 0);
    *length = (int64_t)b.used;
    return b.text;
}

void remote_get_si_stack(int, Word *) {
    int64_t length = 0;
    char *text = remote_si_stack_text(&length);
    if (!text) return;
    send_function("ReplyGetSIStack", text, length);
    free(text);
}

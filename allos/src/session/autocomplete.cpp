// Autocomplete (see autocomplete.h): the word and its space, the sources of candidates, the
// choice history, the window requests and I-beams 2020 and 2350.
//
// Plan: a collection gathers its candidates as C-heap texts while it walks the symbol table,
// the tables of names and the folder (nothing allocates in the workspace meanwhile), then
// hands them to the caller's add routine in the order found, each text once. Window requests
// and I-beam 2020 run the collection under a recovery point with the registers, the current
// space and the frame list saved, so that whatever it does or fails at leaves them as they were.
#include "session/autocomplete.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

#include "core/tokens/keywords.h"
#include "core/si.h"
#include "core/cutback.h"
#include "display/dmx.h"
#include "dotnet/bridge.h"
#include "dotnet/netobjects.h"
#include "dotnet/using.h"
#include "editor/lexer.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "config.h"
#include "host/window/caret.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "ide/popups/acpopup.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/external/host.h"
#include "names/external/hostfile.h"
#include "names/ns.h"
#include "names/runnow.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "session/areas.h"
#include "session/dlgsub.h"
#include "session/logring.h"
#include "session/pump.h"
#include "session/texthelp.h"
#include "session/winhelp.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/sysnames.h"

static const char AC_SOURCE[] = "sense";

AcOptions ac_options = {1, 1, 1, 10, 3, 32, 1, 0};
uint64_t ac_popup;
int ac_refresh_pending;
void (*ac_collect_hook)();

// The process-wide application list (the session object's place): I-beam 2350 and "]".
static std::vector<std::u32string> ac_app_list;

// ---- Texts ----

static char16_t ac_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }
static char16_t ac_upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }
static bool ac_is_lower(char32_t c) { return c >= U'a' && c <= U'z'; }

// A simple character array's characters.
static std::u32string ac_array_text(const Word *a) {
    std::u32string out((size_t)ws_array_count(a) + 1, 0);
    int64_t n = pk_chars_to_str32(a, out.data(), (int64_t)out.size() - 1);
    out.resize((size_t)n);
    return out;
}

// ---- One collection ----

struct AcItem {
    std::u16string text;
    int32_t kind;
    int32_t value;
};

struct AcRun {
    std::u32string text;  // as given
    std::u32string word;
    std::u16string word16;
    int32_t flags;
    int32_t replace;
    bool prefixed;        // a space was named before a "."
    const std::u32string *window_text;  // the window's whole text, for the names used in it
    std::deque<AcItem> items;                         // stays in place: offered views it
    std::unordered_set<std::u16string_view> offered;  // each text once
};

static void ac_offer(AcRun &r, std::u16string text, int32_t kind, int32_t value = 0) {
    if (r.offered.count(text)) return;
    r.items.push_back({std::move(text), kind, value});
    r.offered.insert(r.items.back().text);
}

// Longer than the word and beginning with it, case counting.
static bool ac_extends(const std::u16string &candidate, const std::u16string &word) {
    return candidate.size() > word.size() && candidate.compare(0, word.size(), word) == 0;
}

// ---- Names of the current space ----

const Word AC_PUBLIC = 0x20000000, AC_EXPOSED = 0x40000000, AC_DECLARED = 0x10000000;
const int NC_INTERNAL = 14;

enum AcTableMode { ACT_SPACE, ACT_CLASS, ACT_LEVEL };

static void ac_table_names(AcRun &r, Word *root, int mode, bool space_is_class) {
    for (Word *c = nullptr; (c = symtab_next(root, c));) {
        Word *e = sym_class(c) == NC_ALIAS ? sym_follow_alias(c) : c;
        int cls = e ? sym_class(e) : 0;
        if (cls == NC_UNDEFINED || cls == NC_INTERNAL) continue;
        Word f = c[2];
        if (mode == ACT_CLASS && !(f & (AC_PUBLIC | AC_DECLARED))) continue;
        if (mode == ACT_LEVEL &&
            !((f & AC_PUBLIC) || ((f & AC_EXPOSED) && (!space_is_class || (f & AC_DECLARED)))))
            continue;
        std::u16string name = sym_name_u16(c);
        if (ac_extends(name, r.word16))
            ac_offer(r, std::move(name), mode == ACT_LEVEL ? AC_KIND_LISTED : AC_KIND_NAME);
    }
}

// The current space's table, then in a class or an instance the tables of its class levels.
static void ac_space_names(AcRun &r) {
    Word *cur = ns_current();
    bool is_class = cur && (cur[NS_FLAGS] & NSF_CLASS) && !(cur[NS_FLAGS] & NSF_INSTANCE);
    bool is_instance = cur && (cur[NS_FLAGS] & NSF_INSTANCE);
    Word *first = ws_ptr(root_slot(RT_SYMTAB));
    std::vector<Word *> seen{first};
    ac_table_names(r, first, is_class ? ACT_CLASS : ACT_SPACE, is_class);
    auto level = [&](Word table) {
        if (!ws_is_block(table) || std::find(seen.begin(), seen.end(), ws_ptr(table)) != seen.end())
            return;
        seen.push_back(ws_ptr(table));
        ac_table_names(r, ws_ptr(table), ACT_LEVEL, is_class);
    };
    if (is_instance) {
        for (Word l = oo_info_item(ws_word(cur), CI_LEVELS); ws_is_block(l); l = ws_ptr(l)[CL_NEXT])
            level(ws_ptr(l)[CL_TABLE]);
    } else if (is_class) {
        level(oo_level_symtab(ws_word(cur)));
        for (Word *b = oo_base_of(ws_word(cur)); b; b = oo_base_of(ws_word(b))) {
            Word own = oo_level_symtab(ws_word(b));
            level(ws_is_block(own) ? own : b[NS_TABLE]);
        }
    }
}

// ---- Names used in the edited text ----

static LexState ac_local_token(int kind, int64_t length, const LexState &before, const LexState &after) {
    if ((kind == LK_NAME || kind == LK_LABEL) && length < 256) {
        AcRun &r = *static_cast<AcRun *>(before.user);
        std::u32string name(before.text + before.position, (size_t)length);
        std::u16string n16 = utf16_string_of(name);
        if (ac_extends(n16, r.word16)) ac_offer(r, std::move(n16), AC_KIND_LISTED);
    }
    return after;
}

static void ac_local_names(AcRun &r) {
    if (!r.window_text) return;
    const std::u32string &t = *r.window_text;
    LexState s{};
    bool first = true;
    for (size_t start = 0; start <= t.size();) {
        size_t end = t.find_first_of(U"\r\n", start);
        if (end == std::u32string::npos) end = t.size();
        s = first ? lex_state_new(t.data() + start, (int64_t)(end - start), &r)
                  : lex_state_next_line(s, t.data() + start, (int64_t)(end - start));
        first = false;
        s = tok_for_each(tok_line_start(s), ac_local_token);
        start = end + 1;
    }
}

// ---- GUI members ----

static void ac_gui_members(AcRun &r) {
    Word index = gui_space_object(ns_current());
    if (!index) return;
    for (int kind : {GM_PROPERTY, GM_EVENT, GM_METHOD, GM_CHILD})
        gui_member_names(index, kind, [](const char16_t *name, void *arg) {
            AcRun &run = *static_cast<AcRun *>(arg);
            std::u16string n(name);
            if (ac_extends(n, run.word16)) ac_offer(run, std::move(n), AC_KIND_LISTED);
        }, &r);
}

// ---- .NET names ----

// The members of a .NET object's or type's space; in another space standing for .NET (flag
// 0x10) the names below its own .NET path; elsewhere, unless the word follows an APL space,
// the names below the word through ⎕USING. Those that extend the part of the word after its
// last "." are offered.
static void ac_net_names(AcRun &r) {
    Word *cur = ns_current();
    if (!cur) return;
    Word index = gui_space_object(cur);
    std::vector<std::u16string> names;
    if (gui_is_net(index)) {
        net_member_names(index, NET_ALL_MEMBERS, &names);
    } else if (cur[NS_FLAGS] & NSF_CLASS10) {
        if (ns_current_net_type()) net_list_names(net_type_member_list(NET_ALL_MEMBERS), &names);
        else if (std::u16string path = space_path_name(nullptr); !path.empty())
            net_list_names(net_autocomplete_names(path + u"." + r.word16), &names);
    } else if (!r.prefixed && !r.word16.empty()) {
        net_list_names(net_autocomplete_names(r.word16), &names);
    }
    std::u16string last = r.word16.substr(r.word16.rfind(u'.') + 1);
    for (std::u16string &name : names)
        if (ac_extends(name, last)) ac_offer(r, std::move(name), AC_KIND_LISTED);
}

// ---- System names, keywords, commands ----

static void ac_system_names(AcRun &r) {
    std::u32string rest = r.word.substr(1);
    bool lower = !rest.empty() && ac_is_lower(rest[0]);
    for (const SysNameEntry &s : SysNameTable) {
        if (!(s.code & 0x200) || !prefix_match_nocase(s.name, rest.c_str())) continue;
        std::u16string t = u"⎕";
        for (const char16_t *c = s.name; *c; c++) t += lower ? ac_lower(*c) : *c;
        ac_offer(r, std::move(t), AC_KIND_NAME);
    }
}

static void ac_keywords(AcRun &r) {
    kw_sort_index();  // the keyword index, made on first use
    for (const KeywordRow &k : KeywordTable) {
        if (!k.key || !k.display || std::u16string(k.key) == KW_PLACEHOLDER_KEY) continue;
        if (prefix_match_nocase(k.display, r.word.c_str())) ac_offer(r, k.display, AC_KIND_NAME);
    }
}

static void ac_commands(AcRun &r) {
    std::u32string rest = r.word.substr(1);
    bool lower = !rest.empty() && ac_is_lower(rest[0]);
    for (int row = 0; row < SYSCMD_ROWS; row++) {
        const char16_t *name = SysCmdNameTable[row].name;
        if (!prefix_match_nocase(name, rest.c_str())) continue;
        std::u16string t = u")";
        for (const char16_t *c = name; *c; c++) t += lower ? ac_lower(*c) : *c;
        ac_offer(r, std::move(t), AC_KIND_NAME);
        if (row == SCR_LOAD || row == SCR_XLOAD) r.flags |= AC_WORKSPACES;
    }
}

// ---- Lists ----

static const char32_t *ac_no_workspace(int) { return nullptr; }
const char32_t *(*ac_recent_workspace)(int n) = ac_no_workspace;

static void ac_workspaces(AcRun &r) {
    char32_t second = r.text.size() > 1 ? r.text[1] : 0;
    bool x = second == U'x' || second == U'X';
    bool lower = ac_is_lower(second);
    std::u16string head = x ? u")XLOAD " : u")LOAD ";
    if (lower)
        for (char16_t &c : head) c = ac_lower(c);
    for (int n = 0; n < 1000; n++) {
        const char32_t *path = ac_recent_workspace(n);
        if (!path) break;
        ac_offer(r, head + utf16_string_of(path), AC_KIND_LISTED, AC_WORKSPACE_VALUE + n);
    }
}

// The application list: items that begin with the typed text after "]" (a-z without case),
// cut before the first "." that follows it.
static void ac_app_items(AcRun &r) {
    std::u32string typed = !r.text.empty() && r.text[0] == U']' ? r.text.substr(1) : r.text;
    r.replace = (int32_t)typed.size();
    for (const std::u32string &item : ac_app_list) {
        std::u16string i16 = utf16_string_of(item);
        if (!prefix_match_nocase(i16.c_str(), typed.c_str())) continue;
        size_t dot = item.find(U'.', typed.size());
        if (dot == typed.size()) continue;
        ac_offer(r, utf16_string_of(item.substr(0, dot)), AC_KIND_LISTED);
    }
}

// Lines of the session's input history, blanks trimmed, that extend the word.
static void ac_input_lines(AcRun &r) {
    Word *rec = session_record();
    for (Word v = rec ? rec[SESSION_HISTORY_WORD] : 0; ws_is_block(v); v = ws_ptr(v)[HISTORY_OLDER]) {
        Word t = ws_ptr(v)[HISTORY_TEXT];
        if (!ws_is_block(t)) continue;
        Word *text = ws_ptr(t);
        Word n = ws_array_count(text), a = 0;
        while (a < n && (session_char_at(text, a) == U' ' || session_char_at(text, a) == 4)) a++;
        while (n > a && session_char_at(text, n - 1) == U' ') n--;
        std::u32string line;
        for (Word i = a; i < n; i++) line += session_char_at(text, i);
        std::u16string l16 = utf16_string_of(line);
        if (ac_extends(l16, r.word16)) ac_offer(r, std::move(l16), AC_KIND_LISTED);
    }
}

// ---- Files ----

struct AcFileScan {
    AcRun *run;
    std::u32string name;     // the typed name part
    char32_t separator;
    std::vector<std::u32string> extensions;
    bool first_empty;
};

static bool ac_ext_match(const std::u32string &a, const std::u32string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (ac_upper((char16_t)a[i]) != ac_upper((char16_t)b[i]) || a[i] > 0xFFFF || b[i] > 0xFFFF)
            if (a[i] != b[i]) return false;
    return true;
}

static void ac_file_entry(const char32_t *path, const char32_t *name, void *context) {
    AcFileScan &s = *static_cast<AcFileScan *>(context);
    if (scandir_is_dots(name)) return;
    std::u32string n = name;
    struct stat st {};
    bool dir = path_stat_ucs4(path, &st) == 0 && S_ISDIR(st.st_mode);
    int32_t flags = s.run->flags;
    if ((flags & AC_DIRS) && dir && n.size() > s.name.size()) {
        n += s.separator;
    } else if (!((flags & AC_FILES) && (flags & AC_ALL_FILES))) {
        size_t dot = n.rfind(U'.');
        if (dot == std::u32string::npos) {
            if (!s.first_empty) return;
        } else {
            std::u32string ext = n.substr(dot);
            bool ok = false;
            for (const std::u32string &e : s.extensions) ok = ok || (!e.empty() && ac_ext_match(ext, e));
            if (!ok) return;
        }
    }
    std::u16string n16 = utf16_string_of(n);
    if (prefix_match_nocase(n16.c_str(), s.name.c_str())) ac_offer(*s.run, std::move(n16), AC_KIND_NAME);
}

// The text is a path: the folder before its last separator is listed, the name part typed is
// what a choice replaces. Separators are "/", "\" and ":"; the one typed is kept in
// candidates (a folder gets it appended), "/" when none was typed.
static void ac_files(AcRun &r) {
    if (r.text.size() >= (size_t)AC_FILE_TEXT_MAX) return;
    size_t cut = r.text.find_last_of(U"\\/:");
    AcFileScan s;
    s.run = &r;
    s.name = cut == std::u32string::npos ? r.text : r.text.substr(cut + 1);
    s.separator = cut == std::u32string::npos || r.text[cut] == U':' ? U'/' : r.text[cut];
    std::u32string dir = cut == std::u32string::npos ? U"" : r.text.substr(0, cut + 1);
    std::u32string list = utf32_string_of(ws_ext_list(nullptr));
    for (size_t a = 0;;) {
        size_t b = list.find(U':', a);
        s.extensions.push_back(list.substr(a, b == std::u32string::npos ? std::u32string::npos : b - a));
        if (b == std::u32string::npos) break;
        a = b + 1;
    }
    s.first_empty = s.extensions.empty() || s.extensions[0].empty();
    r.replace = (int32_t)s.name.size();
    scandir_walk(dir.c_str(), ac_file_entry, &s, !s.name.empty() && s.name[0] == U'.');
}

// ---- The word and its space ----

// Makes the space a prefix names current: "#", "##", ⎕DMX, or a name of a space, an object or
// a reference; false (nothing changed) when it names none.
static bool ac_enter_prefix(const std::u32string &p) {
    if (p == U"#") return ns_enter_component(NS_MARK_ROOT) != 0;
    if (p == U"##") {
        Word *cur = ns_current();
        if (!cur || (cur[NS_FLAGS] & (NSF_ROOT | NSF_TOP)) || !ns_space_of(cur[NS_PARENT])) return false;
        return ns_enter_component(NS_MARK_PARENT) != 0;
    }
    std::u32string upper;
    for (char32_t c : p) upper += ac_upper((char16_t)(c > 0xFFFF ? 0 : c));
    if (upper == U"⎕DMX") {
        LocalRoot v;
        roots_link(&v, dmx_current());
        bool ok = ns_space_of(v.value) != nullptr;
        if (ok) ns_set_current(v.value);
        slot_release(&v.value);
        roots_unlink(&v);
        return ok;
    }
    if (upper == U"⎕SE") return ns_session_space() && ns_enter_component(NS_MARK_SESSION);
    Word *e = sym_resolve_path(p.data(), (Word)p.size(), ET_CHAR32, nullptr);
    // ⎕EXCEPTION has no object without the .NET bridge; no other system name holds a space.
    if (!e || sym_class(e) == NC_SYSTEM) return false;
    int cls = sym_class(e);
    if (cls == NC_NAMESPACE || cls == NC_NAMESPACE_MARKED || cls == NC_PROPERTY)
        return ns_enter_component(ws_word(e)) != 0;
    if (cls == NC_VARIABLE && ns_space_of(e[SYM_VALUE])) {
        ns_set_current(e[SYM_VALUE]);
        return true;
    }
    return false;
}

// Runs the text before the last "." as APL; its result, when it is a space, becomes current.
// The run is wrapped in a dfn whose error guard takes every error, so that a failing text (or
// a function it calls) is neither shown nor left suspended.
static bool ac_eval_prefix(const std::u32string &prefix) {
    std::u32string source = U"{0::⍬ ⋄ ⍎⍵}'";
    for (char32_t c : prefix) {
        source += c;
        if (c == U'\'') source += c;
    }
    source += U"'";
    std::vector<char> utf8(source.size() * 6 + 1);
    Word n = chars_to_utf8(source.data(), 4, (Word)source.size(), utf8.data(), (Word)utf8.size() - 1);
    if (n < 0) return false;
    utf8[(size_t)n] = 0;
    void (*display)(uint32_t) = host_error_display;
    host_error_display = nullptr;
    Word value = run_now_compile(utf8.data());
    host_error_display = display;
    LocalRoot v;
    roots_link(&v, value);
    bool ok = ns_space_of(v.value) != nullptr;
    if (ok) ns_set_current(v.value);
    slot_release(&v.value);
    roots_unlink(&v);
    return ok;
}

// Step 1 and 2: the word, the replace count and the space; false when evaluating failed.
static bool ac_find_word(AcRun &r) {
    const std::u32string &t = r.text;
    size_t dot = t.rfind(U'.');
    r.prefixed = false;
    if ((!t.empty() && t[0] == U')') || (r.flags & (AC_FILES | AC_DIRS))) {
        r.word = t;
    } else if (dot == std::u32string::npos) {
        r.word = t;
    } else if (r.flags & AC_EVAL) {
        r.word = t.substr(dot + 1);
        r.replace = (int32_t)r.word.size();
        r.prefixed = true;
        if (!ac_eval_prefix(t.substr(0, dot))) return false;
    } else {
        r.word = t;
        for (size_t d = dot;; d = t.rfind(U'.', d - 1)) {
            if (d > 0 && ac_enter_prefix(t.substr(0, d))) {
                r.word = t.substr(d + 1);
                r.prefixed = true;
                break;
            }
            if (d == 0) break;
            if (t.rfind(U'.', d - 1) == std::u32string::npos) break;
        }
    }
    r.replace = (!t.empty() && t[0] == U')') || dot == std::u32string::npos || (r.flags & (AC_FILES | AC_DIRS))
                    ? (int32_t)t.size()
                    : (int32_t)(t.size() - dot - 1);
    r.word16 = utf16_string_of(r.word);
    return true;
}

// ---- The choice history: newest first ----

struct AcChoice {
    std::u32string typed;
    std::u16string chosen;
};
static std::vector<AcChoice> ac_history;
static std::u32string ac_last_text;

const char16_t *ac_history_lookup(const std::u32string &text) {
    for (const AcChoice &c : ac_history)
        if (c.typed.size() >= text.size() && c.typed.compare(0, text.size(), text) == 0)
            return c.chosen.c_str();
    return nullptr;
}

size_t ac_history_count() { return ac_history.size(); }

static void ac_history_trim() {
    size_t keep = ac_options.history ? (size_t)std::max(0, ac_options.history_size) : 0;
    if (ac_history.size() > keep) ac_history.resize(keep);
}

static void ac_history_note(const std::u16string &chosen) {
    auto it = std::find_if(ac_history.begin(), ac_history.end(),
                           [](const AcChoice &c) { return c.typed == ac_last_text; });
    AcChoice c{ac_last_text, chosen};
    if (it != ac_history.end()) ac_history.erase(it);
    ac_history.insert(ac_history.begin(), std::move(c));
    ac_history_trim();
}

// ---- The collector ----

static int32_t ac_run(AcRun &r, uint64_t popup, AcAddFn add, void *user) {
    r.replace = (int32_t)r.text.size();
    ac_last_text = r.text;
    if (!ac_find_word(r)) return 0;
    if (ac_collect_hook) ac_collect_hook();
    if ((int64_t)r.word.size() >= ac_options.prefix_size) {
        const std::u32string &w = r.word;
        if (!w.empty() && w[0] == U'⎕') ac_system_names(r);
        if (!w.empty() && w[0] == U':' && (r.flags & AC_KEYWORDS)) ac_keywords(r);
        if (!w.empty() && w[0] == U')' && (r.flags & AC_COMMANDS)) ac_commands(r);
        if (r.flags & AC_NAMES) {
            ac_space_names(r);
            if (!r.prefixed) ac_local_names(r);
            ac_gui_members(r);
            if (bridge_in_use()) ac_net_names(r);
        }
        if (r.flags & AC_WORKSPACES) ac_workspaces(r);
        if (r.flags & AC_APP_LIST) ac_app_items(r);
        if ((r.flags & (AC_FILES | AC_DIRS)) && ac_options.show_files) ac_files(r);
        if (ac_options.show_input) ac_input_lines(r);
    }
    int32_t taken = 0;
    for (const AcItem &i : r.items)
        if (add(popup, i.text.c_str(), i.kind, i.value, user)) taken++;
    if (popup) {
        QwHwnd h = (QwHwnd)popup;
        qw_send(h, AC_MSG_REPLACE, (uint64_t)r.replace, 0);
        qw_send(h, AC_MSG_SIZE, ((uint32_t)ac_options.rows & 0xFFFF) << 16 | ((uint32_t)ac_options.cols & 0xFFFF), 0);
        const char16_t *remembered = taken ? ac_history_lookup(r.text) : nullptr;
        if (remembered) qw_send(h, AC_MSG_PRESELECT, 0, (int64_t)remembered);
    }
    return taken;
}

int32_t ac_collect(Word *text, uint64_t popup, int32_t flags, AcAddFn add, void *user, int32_t *replace) {
    if (root_slot(RT_PENDING_FN) == 60) return 0;
    AcRun r{};
    r.text = text && ws_is_block(*text) ? ac_array_text(ws_ptr(*text)) : U"";
    r.flags = flags;
    int32_t taken = ac_run(r, popup, add, user);
    if (replace) *replace = r.replace;
    return taken;
}

// ---- Running a collection guarded ----

// Runs body with registers 1-10, the current space and the frame list saved; an error inside
// is caught (its number answered) and everything is put back.
template <class Body> static uint32_t ac_guarded(Body body) {
    Word depth = frame_list_depth();
    uint64_t number = err_number;
    reg_save(1, 10);
    ns_push_frame();
    frame_push_mark();
    Word marked = frame_list_depth();
    uint32_t en = err_guarded(body);
    Word now = frame_list_depth();
    if (now > marked) {
        Word *mark = ws_ptr(reg_ctx.frame_list);
        for (Word k = now; k > marked; k--) mark = ws_ptr(mark[3]);
        si_cut_back_to(mark);
    }
    frame_pop_mark();
    ns_pop_frame();
    reg_restore(1, 10);
    err_number = number;
    if (frame_list_depth() != depth) sys_error(162);
    return en;
}

// ---- Window requests ----

std::u32string ac_line_context(const std::u32string &line) {
    size_t cut = line.find_last_of(U" ()[]{}");
    return cut == std::u32string::npos ? line : line.substr(cut + 1);
}

static bool ac_default_context(uint64_t window, int kind, AcWindowContext *out) {
    int n = qw_get_window_text_length((QwHwnd)window);
    std::u16string t((size_t)n + 1, 0);
    qw_get_window_text((QwHwnd)window, t.data(), n + 1);
    t.resize((size_t)n);
    out->text = utf32_string_of(t);
    out->before = ac_line_context(out->text);
    out->flags = AC_NAMES | (kind == WINDOW_KIND_SESSION  ? AC_FROM_SESSION
                             : kind == WINDOW_KIND_TRACER ? AC_FROM_TRACER
                                                          : AC_FROM_EDITOR);
    out->space = 0;
    return true;
}
bool (*ac_window_context)(uint64_t window, int kind, AcWindowContext *out) = ac_default_context;

static int ac_add_by_message(uint64_t popup, const char16_t *text, int32_t, int32_t value, void *) {
    AcCandidate c{text, value, AC_ITEM_UNIQUE};
    return popup && qw_send((QwHwnd)popup, AC_MSG_ADD, 0, (int64_t)&c) != 0;
}

int32_t ac_window_request(uint64_t window, int explicit_request) {
    int row = jwm_index_of_hwnd((int32_t)window);
    if (row < 0 || root_slot(RT_PENDING_FN) == 60) return 0;
    int kind = jwm_row_values(row)[WR_KIND];
    if (kind < WINDOW_KIND_SESSION || kind > WINDOW_KIND_EDITOR) return 0;
    if (!acpopup_attach((QwHwnd)window)) return 0;
    ac_popup = (uint64_t)acpopup_record((QwHwnd)window)->popup;
    int32_t taken = 0;
    uint32_t en = ac_guarded([&] {
        AcWindowContext ctx{};
        if (!ac_window_context(window, kind, &ctx)) return;
        LocalRoot space;
        roots_link(&space, ctx.space);
        if (space.value) ns_set_current(space.value);
        AcRun r{};
        r.text = ctx.before;
        r.flags = ctx.flags | (explicit_request ? AC_EVAL : 0);
        r.window_text = &ctx.text;
        taken = ac_run(r, window, ac_add_by_message, nullptr);
        slot_release(&space.value);
        roots_unlink(&space);
    });
    return en ? 0 : taken;
}

// ---- Placing and showing the popup ----

void ac_popup_rect(uint64_t window, int32_t width, int32_t height, QwRect *out) {
    const QwCaret *c = qw_caret();
    QwPoint p{0, 0};
    int32_t line = 0;
    if (c && c->window == (QwHwnd)window) {
        p = QwPoint{c->x, c->y};
        line = c->height;
    }
    qw_client_to_screen((QwHwnd)window, &p);
    ConfigRect r{p.x, p.y + line, p.x + width, p.y + line + height};
    // Below the caret's line when it fits on the screen, else above it.
    if (r.bottom > qw_get_system_metrics(SM_CYSCREEN) && p.y - height >= 0) r = {p.x, p.y - height, p.x + width, p.y};
    fit_rect_to_monitor(p, &r, line);
    *out = QwRect{r.left, r.top, r.right, r.bottom};
}

void ac_popup_place(uint64_t window, uint64_t popup, int32_t width, int32_t height) {
    QwRect r;
    ac_popup_rect(window, width, height, &r);
    qw_set_window_pos((QwHwnd)popup, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                      SWP_NOACTIVATE);
}

void ac_show(uint64_t popup, int show) {
    qw_show_window((QwHwnd)popup, show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void ac_show_if_enabled(uint64_t popup) {
    if (ac_options.enabled) ac_show(popup, 1);
}

// ---- Choosing ----

// A literal character takes two entries: both go in, or neither (a lone pass-next mark would
// let the user's next key through unprocessed).
static int ac_push_literal(char32_t c) {
    return KeyQueue.count + 2 <= KEY_QUEUE_MAX && kbd_queue_push_literal((int32_t)c);
}

void ac_choose(uint64_t, const char16_t *chosen, int32_t offset, int32_t value) {
    std::u32string c = utf32_string_of(chosen ? chosen : u"");
    size_t from = offset > 0 ? (size_t)offset : 0;
    if (value < AC_WORKSPACE_VALUE) {
        for (size_t i = from; i < c.size(); i++)
            if (!kbd_queue_push((int32_t)c[i])) break;
    } else {
        size_t blank = std::min(c.find(U' '), c.size());
        bool room = true;
        for (size_t i = from; room && i < blank; i++) room = kbd_queue_push((int32_t)c[i]) != 0;
        const char32_t *path = room ? ac_recent_workspace(value - AC_WORKSPACE_VALUE) : nullptr;
        if (path) {
            room = ac_push_literal(U' ') && ac_push_literal(U'"');
            for (const char32_t *p = path; room && *p; p++) {
                if (*p == 8 || *p == 9 || *p == 10 || *p == 13 || *p == 27) continue;
                room = ac_push_literal(*p) != 0;
            }
            if (room) ac_push_literal(U'"');
        }
    }
    if (ac_options.history) ac_history_note(utf16_string_of(c));
}

// ---- Settings ----

static bool ac_enable_window(QwHwnd h, int64_t enabled) {
    send_message_tree(h, AC_MSG_ENABLE, (uint64_t)enabled, 0);
    return true;
}

void ac_set_options(const AcOptions &options) {
    ac_options = options;
    ac_history_trim();
    qw_enum_thread_windows(0, ac_enable_window, options.enabled);
}

// ---- I-beams ----

static Word *ac_block(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT ? ws_ptr(v) : nullptr; }

static bool ac_is_chars(const Word *a) {
    return a && ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR);
}
static bool ac_is_number(const Word *a) {
    return a && ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC) &&
           ws_array_count(a) == 1;
}

// A nested vector of the texts, counted (empty: the prototype '').
static Word *ac_text_list(const std::vector<std::u16string> &texts) {
    LocalRoot list;
    Word k = (Word)texts.size();
    roots_link(&list, ws_word(ws_alloc_array(ET_POINTER, 1, k)));
    Word *d = ws_array_data(ws_ptr(list.value));
    for (Word i = 0; i < k; i++) d[i] = 0;
    if (k == 0) d[0] = ws_counted(root_slot(INTERN_EMPTY_CHAR_SLOT));
    for (Word i = 0; i < k; i++) {
        Word *item = pk_vector_from_wstr(texts[(size_t)i].c_str());
        ws_array_data(ws_ptr(list.value))[i] = ws_word(item);
    }
    roots_unlink(&list);
    return ws_ptr(list.value);
}

// The candidates as (replace count) (texts) in Rslt.
static void ac_candidates_result(int32_t replace, const std::vector<std::u16string> &found) {
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    ws_array_data(ws_ptr(out.value))[0] = ws_array_data(ws_ptr(out.value))[1] = 0;
    Word *list = ac_text_list(found);
    ws_array_data(ws_ptr(out.value))[1] = ws_word(list);
    Word *count = pk_float_scalar((double)replace);
    ws_array_data(ws_ptr(out.value))[0] = ws_word(count);
    slot_release(&Rslt());
    Rslt() = out.value;
    roots_unlink(&out);
}

static int ac_add_to_list(uint64_t, const char16_t *text, int32_t, int32_t, void *user) {
    static_cast<std::vector<std::u16string> *>(user)->push_back(text);
    return 1;
}

std::vector<std::u16string> ac_text_candidates(const std::u32string &text, int32_t flags, int32_t *replace) {
    AcRun run{};
    run.text = text;
    run.flags = flags;
    std::vector<std::u16string> found;
    if (root_slot(RT_PENDING_FN) != 60)
        if (ac_guarded([&] { ac_run(run, 0, ac_add_to_list, &found); })) found.clear();
    *replace = run.replace;
    return found;
}

void ac_ibeam_candidates() {
    int mode = 3;
    if (Word *l = ac_block(Larg())) {
        if (ws_rank(l) != 0) err_raise(EN_RANK, 0, 0, AC_SOURCE, 1400);
        if (!ac_is_number(l)) err_raise(EN_DOMAIN, 0, 0, AC_SOURCE, 1403);
        double m = pk_item_as_double(l, 0, 0);
        if (m != 1 && m != 2 && m != 3) err_raise(EN_DOMAIN, 0, 0, AC_SOURCE, 1471);
        mode = (int)m;
    }
    Word *r = ac_block(Rarg());
    if (!r || ws_rank(r) != 1) err_raise(EN_RANK, 0, 0, AC_SOURCE, 1408);
    int64_t caret = -1;
    int32_t flags = -1;
    const Word *text;
    if (ac_is_chars(r)) {
        text = r;
    } else {
        if (ws_kind(r) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, AC_SOURCE, 1440);
        Word n = ws_array_count(r);
        if (n != 1 && n != 3) err_raise(EN_LENGTH, 0, 0, AC_SOURCE, 1437);
        Word *items = ws_array_data(r);
        text = ac_block(items[n - 1]);
        if (!ac_is_chars(text) || ws_rank(text) > 1) err_raise(EN_DOMAIN, 0, 0, AC_SOURCE, 1434);
        if (n == 3) {
            Word *c = ac_block(items[0]), *f = ac_block(items[1]);
            if (!ac_is_number(c) || !ac_is_number(f)) err_raise(EN_DOMAIN, 0, 0, AC_SOURCE, 1434);
            caret = pk_item_as_int(c, 0, -1);
            flags = pk_item_as_int(f, 0, -1);
        }
    }
    std::u32string t = ac_array_text(text);
    std::u32string before = caret > 0 && (size_t)caret < t.size() ? t.substr(0, (size_t)caret) : t;
    if (mode == 1) {
        std::u32string context = ac_line_context(before);
        Word *z = pk_vector_from_str32n(context.data(), context.size());
        slot_release(&Rslt());
        Rslt() = ws_word(z);
        return;
    }
    int32_t replace;
    std::vector<std::u16string> found =
        ac_text_candidates(mode == 3 ? ac_line_context(before) : t, mode == 3 || flags == -1 ? AC_DEFAULT_FLAGS : flags,
                           &replace);
    ac_candidates_result(replace, found);
}

void ac_ibeam_list() {
    Word *r = ac_block(Rarg());
    // The list as it is, before any change.
    std::vector<std::u16string> now;
    for (const std::u32string &s : ac_app_list) now.push_back(utf16_string_of(s));
    if (r && Rarg() != reg_ctx.shared_scalars[2]) {
        if (ws_kind(r) != BK_NESTED || ws_rank(r) != 1) err_raise(EN_DOMAIN, 0, 0, AC_SOURCE, 1552);
        std::vector<std::u32string> list;
        for (Word i = 0, n = ws_array_count(r); i < n; i++) {
            Word *item = ac_block(ws_array_data(r)[i]);
            if (!ac_is_chars(item) || ws_rank(item) > 1) err_raise(EN_DOMAIN, 0, 0, AC_SOURCE, 1548);
            list.push_back(ac_array_text(item));
        }
        ac_app_list = std::move(list);
    } else if (!r) {
        err_raise(EN_DOMAIN, 0, 0, AC_SOURCE, 1552);
    }
    Word *z = ac_text_list(now);
    slot_release(&Rslt());
    Rslt() = ws_word(z);
}

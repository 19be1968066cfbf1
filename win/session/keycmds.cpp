// The session's keyboard commands (see keycmds.h): a table from code to handler, the cursor
// and page moves, the selecting moves, search and replace over the log, deleting lines, blocks
// and the highlighted selection, copy and cut, trace and edit, and the small line editor the
// other codes fall through to.
#include "session/keycmds.h"

#include <algorithm>

#include "config.h"
#include "editor/findrep.h"
#include "editor/lines.h"
#include "editor/names.h"
#include "editor/search.h"
#include "editor/searchstate.h"
#include "editor/sessline.h"
#include "editor/smallops.h"
#include "editor/trace.h"
#include "editor/wintable.h"
#include "gui/windows/htmlclip.h"
#include "gui/windows/popups.h"
#include "host/window/dialogs.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "memory/util.h"
#include "session/areas.h"
#include "session/editname.h"
#include "session/input.h"
#include "session/logring.h"
#include "session/mousesel.h"
#include "session/selection.h"
#include "session/winhelp.h"
#include "session/sessrow.h"
#include "threads/thread_debug.h"

bool session_sel_clearing = true;
bool session_dh_busy;
int32_t session_no_edit_level;
int32_t session_trace_stack_calls, session_open_file_calls;

const int64_t KC_LINE_MAX = 2048;  // a line DH would make longer loses the rest

// ---- The log as the commands read it ----

static QwHwnd kc_window(Word *rec) { return (QwHwnd)srec_int(rec, SR_WINDOW); }
static int32_t kc_count(Word *rec) { return srec_int(rec, SR_LINE_COUNT); }
static int32_t kc_indent() { return session_no_indent ? 0 : 6; }
// The selection line (from the top of the log) of log line n, and back.
static int32_t kc_row_of(Word *rec, int64_t n) { return (int32_t)(kc_count(rec) - 1 - n); }
static int64_t kc_line_of(Word *rec, int32_t row) { return kc_count(rec) - 1 - (int64_t)row; }

std::u32string session_text_string(const Word *t) {
    std::u32string s;
    for (Word i = 0, n = t ? ws_array_count(t) : 0; i < n; i++) s += session_char_at(t, i);
    return s;
}

Word *session_text_from(const std::u32string &s, int area) {
    int previous = ws_select_heap(area);
    Word *t = ws_alloc_array(ET_CHAR32, 1, s.size());
    ws_select_heap(previous);
    t[1] = 1;
    t[2] |= SESSION_VECTOR_FLAG;
    std::copy(s.begin(), s.end(), (char32_t *)ws_array_data(t));
    return t;
}

// The text of line n: the open line's, else the changed text, else the log text.
static std::u32string kc_text_of(Word *rec, int64_t n) {
    return session_text_string(session_line_text(rec, kc_row_of(rec, n)));
}

static int32_t *kc_open_state() { return les_items(ws_ptr(root_slot(RT_OPEN_STATE))); }

int32_t session_cursor_column(Word *rec) {
    return session_line_open ? kc_open_state()[LES_CURSOR] : srec_int(rec, SR_CURSOR_COL);
}

static void kc_set_column(Word *rec, int32_t col) {
    if (col < 0) col = 0;
    if (session_line_open) kc_open_state()[LES_CURSOR] = col;
    else srec_set(rec, SR_CURSOR_COL, col);
}

void session_goto(Word *rec, int64_t n, int32_t col) {
    if (n != srec_int(rec, SR_CURRENT)) {
        session_commit_open(rec);
        srec_set(rec, SR_CURRENT, (int32_t)n);
    }
    kc_set_column(rec, col);
}

static void kc_repaint(Word *rec) {
    srec_set(rec, SR_REDRAW, 1);
    if (QwHwnd w = kc_window(rec)) qw_invalidate_rect(w, nullptr, true);
}

static void kc_modified(Word *rec) {
    if (srec_int(rec, SR_MODIFIED) < 1) srec_set(rec, SR_MODIFIED, 1);
}

// ---- The open line ----

static std::u32string kc_open_string() {
    Word v = root_slot(RT_OPEN_TEXT);
    return v ? session_text_string(ws_ptr(v)) : U"";
}

void session_open_set(const std::u32string &s) {
    Word old = root_slot(RT_OPEN_TEXT);
    root_slot(RT_OPEN_TEXT) = ws_word(session_text_from(s, AREA_INPUT));
    slot_release(&old);
    kc_open_state()[LES_UNCHANGED] = 0;
}

// Opens the current line; false when it could not be opened.
static bool kc_open(Word *rec) {
    session_open_line(rec);
    return session_line_open;
}

// Removes columns from..to-1 of the open line.
static void kc_erase(int32_t from, int32_t to) {
    std::u32string t = kc_open_string();
    if (from < 0) from = 0;
    if ((size_t)from >= t.size() || to <= from) return;
    t.erase((size_t)from, std::min((size_t)(to - from), t.size() - (size_t)from));
    session_open_set(t);
}

// The search text (which 0) or the replace text (1) of the shared search state; false when absent.
static bool kc_search_text(int which, std::u32string *out) {
    const SearchText &t = WindowSearchState.text[which];
    if (!t.bytes) return false;
    out->clear();
    for (Word i = 0; i < t.count; i++)
        *out += t.type == ET_CHAR8 ? (char32_t)t.bytes[i]
                : t.type == ET_CHAR16 ? (char32_t)((const char16_t *)t.bytes)[i]
                                      : ((const char32_t *)t.bytes)[i];
    return true;
}

// What PV, NX, RT and RA look for: with a window table its compiled pattern (the search flags:
// case, whole words, regular expressions), else the plain search text of the shared state.
struct KcMatcher {
    std::u32string find;
    bool pattern;
};

// The search text; false when there is none to look for (no text, an empty one, or a pattern
// the window table refuses).
static bool kc_matcher(KcMatcher *m) {
    if (!kc_search_text(0, &m->find) || m->find.empty()) return false;
    m->pattern = jwm_table() != nullptr;
    return !m->pattern || (jwm_search_sync() == SEARCH_OK && jwm_search_pattern());
}

// A match in text: the first starting at or after from, or (last) the last starting before
// before. Its start, or npos, and its length in *length. The compiled pattern is read afresh
// at each call (the workspace may have moved since).
static size_t kc_match(const KcMatcher &m, const std::u32string &text, size_t from, size_t before, bool last,
                       size_t *length) {
    if (!m.pattern) {
        *length = m.find.size();
        if (!last) return from > text.size() ? std::u32string::npos : text.find(m.find, from);
        return before == 0 ? std::u32string::npos : text.rfind(m.find, before - 1);
    }
    const SearchPattern *pattern = jwm_search_pattern();
    size_t found = std::u32string::npos, n = text.size();
    for (size_t pos = last ? 0 : from; pattern && pos <= n;) {
        size_t l = 0;
        const char32_t *hit = search_text_utf32(pattern, text.data() + pos, n - pos, &l, 1, text.data(), n);
        if (!hit) break;
        size_t start = (size_t)(hit - text.data());
        if (last && start >= before) break;
        if (l > 0) {
            found = start, *length = l;
            if (!last) break;
        }
        pos = start + std::max<size_t>(l, 1);
    }
    return found;
}

// The match at the cursor is replaced by with; false when there is none.
static bool kc_replace_at_cursor(Word *rec, const KcMatcher &m, const std::u32string &with) {
    if (!kc_open(rec)) return false;
    int32_t c = kc_open_state()[LES_CURSOR];
    std::u32string t = kc_open_string();
    size_t length = 0;
    if ((size_t)c > t.size() || kc_match(m, t, (size_t)c, 0, false, &length) != (size_t)c) return false;
    t.replace((size_t)c, length, with);
    session_open_set(t);
    kc_open_state()[LES_CURSOR] = c + (int32_t)with.size();
    return true;
}

// RT: the match at the cursor is replaced by the replace text; false when there is none.
static bool kc_replace_here(Word *rec) {
    KcMatcher m;
    std::u32string with;
    return kc_matcher(&m) && kc_search_text(1, &with) && kc_replace_at_cursor(rec, m, with);
}

// The line editor: the code on the open line (IN the insert mode, RT the replacement at the
// cursor, anything else the input line's editing).
static void kc_line_editor(Word *rec, int code) {
    if (!kc_open(rec)) return;
    if (code == SK_IN) {
        jwm_state.insert_mode = !jwm_state.insert_mode;
        return;
    }
    if (code == SK_RT) {
        kc_replace_here(rec);
        return;
    }
    EditWindowRef ref;
    roots_link(&ref.root, ws_counted(ws_word(rec)));
    session_line_command(&ref, code, srec_int(rec, SR_LEFT_COL));
    roots_unlink(&ref.root);
    slot_release(&ref.root.value);
}

// ---- Moves ----

// What every plain cursor command does first.
static void kc_plain_begin(Word *rec) {
    QwHwnd w = kc_window(rec);
    if (session_sel_clearing && w && sel_exists(w)) sel_clear(w, true, false);
}

static void kc_move_line(Word *rec, int64_t n) {
    if (n != srec_int(rec, SR_CURRENT)) {
        session_commit_open(rec);
        srec_set(rec, SR_CURRENT, (int32_t)n);
    }
}

static void kc_home(Word *rec) {
    QwHwnd w = kc_window(rec);
    if (w && sel_exists(w)) sel_clear(w, true, false);
    session_commit_open(rec);
    int32_t scroll = srec_int(rec, SR_SCROLL);
    if (scroll > 0) session_set_scroll(rec, std::min(0, kc_count(rec) - session_rows));
    srec_set(rec, SR_CURRENT, 0);
    srec_set(rec, SR_CURSOR_COL, kc_indent());
}

// The moves shared by the plain and the selecting commands (code is the plain code).
static void kc_move(Word *rec, int code) {
    int32_t cur = srec_int(rec, SR_CURRENT), count = kc_count(rec), scroll = srec_int(rec, SR_SCROLL);
    switch (code) {
    case SK_UC: kc_move_line(rec, std::min(cur + 1, count - 1)); break;
    case SK_DC: kc_move_line(rec, std::max(cur - 1, 0)); break;
    case SK_US:
        session_set_scroll(rec, session_rows + scroll - 2);
        kc_move_line(rec, std::min(count - 1, cur + session_rows - 2));
        break;
    case SK_DS:
        if (scroll > 0) session_set_scroll(rec, scroll - session_rows + 2);
        kc_move_line(rec, std::max(0, cur - session_rows + 2));
        break;
    case SK_UL:
        kc_move_line(rec, count - 1);
        kc_set_column(rec, 0);
        session_keep_visible(rec, false);
        kc_repaint(rec);
        break;
    case SK_DL: {
        kc_home(rec);
        if (!kc_open(rec)) break;
        int32_t end = session_line_move(SK_RL);
        kc_set_column(rec, end > 0 ? end : kc_indent());
        break;
    }
    case SK_HO: kc_home(rec); break;
    default: break;
    }
}

static int kc_plain_move(Word *rec, int code) {
    kc_plain_begin(rec);
    kc_move(rec, code);
    return 0;
}

// The selecting moves: the plain move, then the selection stretched to the cursor.
static int kc_select_move(Word *rec, int code) {
    int64_t from_line = srec_int(rec, SR_CURRENT);
    bool had_before = session_line_open || session_find_change(rec, from_line);
    if (!kc_open(rec)) return 0;
    QwHwnd w = kc_window(rec);
    int32_t from_col = session_cursor_column(rec), from_row = kc_row_of(rec, srec_int(rec, SR_CURRENT));
    bool saved = session_sel_clearing;
    session_sel_clearing = false;
    static const int32_t plain[][2] = {{SK_DSS, SK_DS}, {SK_USS, SK_US}, {SK_DSL, SK_DL}, {SK_USL, SK_UL},
                                       {SK_DSC, SK_DC}, {SK_USC, SK_UC}};
    bool moved = false;
    for (const auto &p : plain)
        if (p[0] == code) {
            kc_move(rec, p[1]);
            moved = true;
        }
    if (!moved) {
        // The line editor's end and start of line, word and character moves.
        static const int32_t line_move[][2] = {{SK_RSL, SK_RL}, {SK_LSL, SK_LL}, {SK_RSW, SK_RW},
                                               {SK_LSW, SK_LW}, {SK_RSC, SK_RC}, {SK_LSC, SK_LC}};
        for (const auto &p : line_move)
            if (p[0] == code) kc_set_column(rec, session_line_move(p[1]));
    }
    if (code != SK_USL) kc_repaint(rec);
    session_sel_clearing = saved;
    int64_t cur = srec_int(rec, SR_CURRENT);
    bool had = cur == from_line ? had_before : session_line_open || session_find_change(rec, cur);
    if (!kc_open(rec)) return 0;
    if (w) {
        // Stretching from nothing starts at the cursor's old place.
        if (!sel_get(w)) sel_set(w, from_row, from_col, from_row, from_col, 0, false);
        sel_extend_to_position(w, session_cursor_column(rec), kc_row_of(rec, cur), true);
    }
    if (!had && kc_open_state()[LES_UNCHANGED]) session_commit_open(rec);
    return 0;
}

// ---- Search and replace ----

// Searches from line n, column col: towards newer lines from col + 1, or towards older lines
// before col. Answers the line (-1 when none), the column in *at and the match's length in
// *length.
static int64_t kc_search(Word *rec, const KcMatcher &m, int64_t n, int32_t col, bool newer, int32_t *at,
                         size_t *length) {
    int32_t count = kc_count(rec);
    // The ring is walked line by line; towards newer lines each look-up of a change goes on
    // from the one before (session_find_change), so that a search over the whole log stays linear.
    Word *line = session_line_at(rec, n);
    for (int64_t k = n; line && k >= 0 && k < count; k += newer ? -1 : 1) {
        Word *change = session_find_change(rec, k);
        Word t = change ? change[CHG_TEXT] : line[LL_TEXT];
        std::u32string text = session_text_string(t ? ws_ptr(t) : nullptr);
        size_t p;
        if (newer) p = kc_match(m, text, k == n ? (size_t)std::max<int64_t>(0, (int64_t)col + 1) : 0, 0, false, length);
        else p = kc_match(m, text, 0, k == n ? (size_t)std::max(col, 0) : text.size() + 1, true, length);
        if (p != std::u32string::npos) {
            *at = (int32_t)p;
            return k;
        }
        Word next = line[newer ? LL_NEWER : LL_OLDER];
        line = next ? ws_ptr(next) : nullptr;
    }
    return -1;
}

static int kc_find(Word *rec, int code) {
    session_commit_open(rec);
    KcMatcher m;
    if (!kc_matcher(&m)) return 0;
    int32_t at = 0;
    size_t length = 0;
    int64_t n = kc_search(rec, m, srec_int(rec, SR_CURRENT), session_cursor_column(rec), code == SK_NX, &at, &length);
    if (n < 0) {
        jwm_search_message(JWM_NO_MATCH, U" No Match ", 10);
        // Nothing shows the window manager's prompt in this session: the user is told as an
        // edit window tells them.
        message_box_info(u" No Match ");
        return 0;
    }
    session_goto(rec, n, at);
    if (QwHwnd w = kc_window(rec)) {
        int32_t row = kc_row_of(rec, n);
        sel_set(w, row, at, row, at + (int32_t)length, 0, true);
    }
    return 0;
}

static int kc_replace_all(Word *rec, int) {
    KcMatcher m;
    std::u32string with;
    if (!kc_matcher(&m) || !kc_search_text(1, &with)) return 0;
    session_commit_open(rec);
    int64_t saved_line = srec_int(rec, SR_CURRENT);
    int32_t saved_col = session_cursor_column(rec);
    int64_t n = kc_count(rec) - 1;
    int32_t col = -1, at = 0;
    size_t length = 0;
    // A pattern anchored at the line start matches once per line: on from the next newer line.
    bool per_line = search_anchored();
    while (n >= 0 && (n = kc_search(rec, m, n, col, true, &at, &length)) >= 0) {
        session_goto(rec, n, at);
        if (!kc_replace_at_cursor(rec, m, with)) break;
        session_commit_open(rec);
        if (per_line) n--, col = -1;
        else col = at + (int32_t)with.size() - 1;
    }
    session_goto(rec, saved_line, saved_col);
    kc_repaint(rec);
    return 0;
}

// ---- Deleting ----

// Whether the line was changed or made by editing (such lines are never deleted from the log).
static bool kc_line_protected(Word *rec, int64_t n) {
    Word *line = session_line_at(rec, n);
    return session_find_change(rec, n) || (line && (line[LL_FLAGS] & (LLF_CHANGED | LLF_EDIT_CREATED)));
}

// Line n's log text becomes s (none when empty), in the log's area.
static void kc_set_log_text(Word *rec, int64_t n, const std::u32string &s) {
    Word text = s.empty() ? 0 : ws_word(session_text_from(s, AREA_LOG));
    Word *line = session_line_at(rec, n);
    Word old = line[LL_TEXT];
    line[LL_TEXT] = text;
    slot_release(&old);
}

static std::u32string kc_log_string(Word *rec, int64_t n) {
    Word *line = session_line_at(rec, n);
    return line && line[LL_TEXT] ? session_text_string(ws_ptr(line[LL_TEXT])) : U"";
}

static std::u32string kc_cut(const std::u32string &t, int32_t from, int32_t to) {
    std::u32string r = t;
    if (from < 0) from = 0;
    if ((size_t)from < r.size() && to > from) r.erase((size_t)from, std::min((size_t)(to - from), r.size() - from));
    return r;
}

static int kc_plain_modify_confirm() {
    return gui_message_box(0, u"This will permanently modify the session log\nAre you sure you want to do this?",
                           u"Modify Session Log", MB_YESNO | MB_ICONQUESTION, IDNO) == IDYES;
}
int (*session_log_modify_confirm)() = kc_plain_modify_confirm;

static bool kc_confirm_delete() {
    const char16_t *v = config_get(u"CONFIRM_SESSION_DELETE");
    if (v && !(v[0] == u'1' && v[1] == 0)) return true;
    return session_log_modify_confirm() != 0;
}

static int kc_delete_lines(Word *rec, int) {
    if (!kc_confirm_delete()) return 0;
    session_commit_open(rec);
    QwHwnd w = kc_window(rec);
    TextSelection *sel = w ? sel_get(w) : nullptr;
    int32_t count = kc_count(rec);
    if (!sel) {
        int64_t n = srec_int(rec, SR_CURRENT);
        if (n == 0 || count <= 1 || kc_line_protected(rec, n)) return 0;
        Word flags = session_line_at(rec, n)[LL_FLAGS] & LLF_RUN_START;
        session_log_delete_line(rec, n);
        if (Word *newer = session_line_at(rec, n - 1)) newer[LL_FLAGS] |= flags;
        srec_set(rec, SR_CURRENT, (int32_t)(n - 1));
    } else {
        TextSelection s = *sel;
        for (int32_t row = s.start_line; row <= s.end_line && row < count; row++)
            if (kc_line_protected(rec, kc_line_of(rec, row))) return 0;
        int64_t first = kc_line_of(rec, s.start_line), last = kc_line_of(rec, std::min(s.end_line, count - 1));
        int32_t scroll = srec_int(rec, SR_SCROLL);
        int64_t removed = 0;
        if (s.block || first == last) {
            for (int64_t n = first; n >= last; n--)
                kc_set_log_text(rec, n, kc_cut(kc_log_string(rec, n), s.start_col, s.end_col));
        } else {
            kc_set_log_text(rec, last, kc_cut(kc_log_string(rec, last), 0, s.end_col));
            for (int64_t n = first - 1; n > last; n--, removed++) session_log_delete_line(rec, last + 1);
            std::u32string head = kc_log_string(rec, last + 1);
            if (s.start_col == 0 || head.empty()) {
                session_log_delete_line(rec, last + 1);
                removed++;
            } else {
                kc_set_log_text(rec, last + 1, head.substr(0, std::min(head.size(), (size_t)s.start_col)));
            }
        }
        srec_set(rec, SR_SCROLL, scroll);
        session_set_scroll(rec, scroll - (int32_t)removed);
        int64_t at = first - removed;
        srec_set(rec, SR_CURRENT, (int32_t)std::max<int64_t>(at, 0));
        kc_set_column(rec, removed && at == last ? 0 : s.start_col);
    }
    if (session_sel_clearing && w && sel_exists(w)) sel_clear(w, true, false);
    kc_modified(rec);
    kc_repaint(rec);
    return 0;
}

static int kc_delete_highlighted(Word *rec, int) {
    QwHwnd w = kc_window(rec);
    TextSelection *sel = w ? sel_get(w) : nullptr;
    if (session_dh_busy || !sel) return 0;
    session_dh_busy = true;
    TextSelection s = *sel;
    int32_t count = kc_count(rec);
    int64_t first = kc_line_of(rec, s.start_line), last = kc_line_of(rec, std::min(s.end_line, count - 1));
    if (s.block || first == last) {
        for (int64_t n = first; n >= last; n--) {
            session_goto(rec, n, s.start_col);
            if (kc_open(rec)) kc_erase(s.start_col, s.end_col);
        }
    } else {
        std::u32string rest;
        for (int64_t n = first - 1; n >= last; n--) {
            session_goto(rec, n, 0);
            if (!kc_open(rec)) continue;
            if (n == last) rest = kc_open_string().substr(std::min(kc_open_string().size(), (size_t)s.end_col));
            session_open_set(U"");
        }
        session_goto(rec, first, s.start_col);
        if (kc_open(rec)) {
            std::u32string head = kc_open_string();
            head.resize(std::min(head.size(), (size_t)s.start_col));
            if ((int64_t)(s.start_col + rest.size()) >= KC_LINE_MAX) {
                qw_message_beep(MB_OK);
                rest.clear();
            }
            if (head.size() < (size_t)s.start_col && !rest.empty()) head.resize((size_t)s.start_col, U' ');
            session_open_set(head + rest);
        }
    }
    session_goto(rec, first, s.start_col);
    if (session_sel_clearing && sel_exists(w)) sel_clear(w, true, false);
    kc_repaint(rec);
    session_dh_busy = false;
    return 0;
}

// ---- Copy and cut ----

void session_clip_put(const std::vector<std::u32string> &lines, int colour) {
    std::vector<ClipLine> chain(lines.size());
    std::vector<std::vector<uint8_t>> attrs(lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        attrs[i].assign(lines[i].size(), 0);
        chain[i] = {lines[i].data(), lines[i].size(), attrs[i].data(), i + 1 < lines.size() ? &chain[i + 1] : nullptr};
    }
    if (!chain.empty()) clip_put_lines(chain.data(), colour);
}

// Puts the selected text on the clipboard (the Copy command of every table window); false when
// nothing was selected or the window table does not know the window.
static bool kc_copy(Word *rec) {
    QwHwnd w = kc_window(rec);
    if (!w || !jwm_table() || jwm_index_of_hwnd((int32_t)w) < 0) return false;
    return sel_copy_to_clipboard(w) != 0;
}

static int kc_copy_cmd(Word *rec, int) {
    kc_copy(rec);
    return 0;
}

static int kc_cut_cmd(Word *rec, int code) {
    if (kc_copy(rec)) kc_delete_highlighted(rec, code);
    return 0;
}

// ---- Paste, drop, trace, edit and the rest ----

static int kc_paste_cmd(Word *rec, int code) {
    session_paste(rec, false, nullptr, code == SK_PA ? 1 : code == SK_PU ? 2 : 3);
    return 0;
}

static int kc_drop(Word *rec, int) {
    bool saved = session_sel_clearing;
    session_sel_clearing = true;
    if (!kc_open(rec)) {
        session_sel_clearing = saved;
        return 0;
    }
    int32_t col = session_cursor_column(rec);
    int32_t first_row = kc_row_of(rec, srec_int(rec, SR_CURRENT));
    int64_t lines = session_paste(rec, false, nullptr, 2);
    if (QwHwnd w = kc_window(rec); w && lines > 0)
        sel_set(w, first_row, col, kc_row_of(rec, srec_int(rec, SR_CURRENT)), session_cursor_column(rec), 0, true);
    session_sel_clearing = saved;
    return 0;
}

static bool kc_blank(const std::u32string &t) {
    return std::all_of(t.begin(), t.end(), [](char32_t c) { return c == U' '; });
}

static int kc_trace(Word *rec, int) {
    if (session_no_edit_level > 0) return 0;
    session_commit_open(rec);
    if (srec_int(rec, SR_CURRENT) == 0 && kc_blank(kc_text_of(rec, 0))) {
        session_trace_stack_calls++;
        trace_open_stack(1);
        return 0;
    }
    return session_enter(rec);
}

static int kc_edit(Word *rec, int) {
    if (session_no_edit_level > 0) return 0;
    std::u32string t = kc_text_of(rec, srec_int(rec, SR_CURRENT));
    int32_t c = session_cursor_column(rec);
    session_commit_open(rec);
    if (kc_blank(t) || c < 0) return 0;
    // The name the cursor is in or just after, dotted names whole.
    Word from = 0, n = 0;
    if (!name_token_at_caret(t.data(), (Word)t.size(), std::min<Word>(c, (Word)t.size()), &from, &n)) return 0;
    edit_name(t.data() + from, (long)n, 0, 1, 0, 0);
    return 0;
}

static int kc_resume_threads(Word *, int) {
    threads_resume_all();
    return 0;
}

static int kc_open_file(Word *, int) {
    session_open_file_calls++;  // no file chosen without a window system
    return 0;
}

// EP: the window whose Tab link names the current one is shown (or, when it may not be, the
// next in turn), the window current before remembered; nothing while the system's
// active-window tracking is on.
static int kc_next_window(Word *, int) {
    int32_t tracking = 0;
    qw_system_parameters_info(SPI_GETACTIVEWINDOWTRACKING, 0, &tracking, 0);
    if (tracking || !jwm_table() || jwm_state.current < 0 || jwm_state.current >= jwm_state.count) return 0;
    jwm_select_window(jwm_row_values(jwm_neighbour_row(jwm_state.current, JWM_TB))[WR_ID]);
    return 0;
}

static int kc_undo_all(Word *rec, int code) {
    session_drop_changes(rec);
    kc_home(rec);
    kc_line_editor(rec, code);
    return 0;
}

static int kc_history(Word *rec, int code) {
    if (code == SK_BK) session_history_back(rec);
    else session_history_pos = session_history_recall(rec, session_history_pos - 1, true);
    return 0;
}

static int kc_enter(Word *rec, int) { return session_enter(rec); }
static int kc_quit(Word *rec, int) {
    session_quit_line(rec);
    return 0;
}
static int kc_nothing(Word *, int) { return 0; }
static int kc_line_cmd(Word *rec, int code) {
    kc_line_editor(rec, code);
    return 0;
}

struct SessionCommandRow {
    int32_t code;
    int (*run)(Word *rec, int code);
};

static const SessionCommandRow SessionCommands[] = {
    {SK_OF, kc_open_file},        {SK_MA, kc_resume_threads}, {SK_IS, kc_undo_all},
    {SK_PA, kc_paste_cmd},        {SK_PU, kc_paste_cmd},      {SK_PT, kc_paste_cmd},
    {SK_DH, kc_delete_highlighted}, {SK_DD, kc_drop},         {SK_MV, kc_drop},
    {SK_DSS, kc_select_move},     {SK_USS, kc_select_move},   {SK_DSL, kc_select_move},
    {SK_USL, kc_select_move},     {SK_RSL, kc_select_move},   {SK_LSL, kc_select_move},
    {SK_DSC, kc_select_move},     {SK_USC, kc_select_move},   {SK_RSW, kc_select_move},
    {SK_LSW, kc_select_move},     {SK_RSC, kc_select_move},   {SK_LSC, kc_select_move},
    {SK_TC, kc_trace},            {SK_ED, kc_edit},           {SK_RA, kc_replace_all},
    {SK_RT, kc_line_cmd},         {SK_PV, kc_find},           {SK_NX, kc_find},
    {SK_BK, kc_history},          {SK_FD, kc_history},        {SK_CP, kc_copy_cmd},
    {SK_DK, kc_delete_lines},     {SK_CT, kc_cut_cmd},        {SK_HO, kc_plain_move},
    {SK_DL, kc_plain_move},       {SK_UL, kc_plain_move},     {SK_DS, kc_plain_move},
    {SK_US, kc_plain_move},       {SK_DC, kc_plain_move},     {SK_UC, kc_plain_move},
    {SK_EP, kc_next_window},      {SK_ER, kc_enter},          {SK_QT, kc_quit},
    {SK_LN, kc_nothing},          {SK_SI, kc_nothing},
};

int session_key_command(EditWindowRef *ref, int code, Word *out) {
    Word *rec = editref_record(ref);
    int32_t row = srec_int(rec, SR_SCROLL) + session_rows - 1 - srec_int(rec, SR_CURRENT);
    if (row < 0 || row >= session_rows) session_keep_visible(rec, true);
    int (*run)(Word *, int) = kc_line_cmd;
    for (const SessionCommandRow &r : SessionCommands)
        if (r.code == code) run = r.run;
    if (code == SK_MA && out) slot_release(out);
    int result = run(rec, code);
    rec = session_record() ? session_record() : rec;
    if (!session_line_open) {
        session_keep_visible(rec, false);
        session_store_cursor(rec);
    }
    return result;
}

void session_keys_install() { WindowKindOps[WINDOW_KIND_SESSION].command = session_key_command; }

int session_run_command(int code) {
    Word *rec = session_record();
    if (!rec) return 0;
    EditWindowRef ref;
    roots_link(&ref.root, ws_counted(ws_word(rec)));
    int result = session_key_command(&ref, code, nullptr);
    roots_unlink(&ref.root);
    slot_release(&ref.root.value);
    return result;
}

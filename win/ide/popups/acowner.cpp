// The text windows' side of autocomplete (see acowner.h).
//
// Plan: the pop-up's subclass asks its owner's own procedure where the list goes and what it
// holds; the session and trace text windows answer through autocomplete_owner_request. What is
// offered comes from the engine (ac_window_request), which asks the window for its context
// through jwm_kind_flags. The list first shows when the user pauses after changing the cursor
// line (the current-object timer calls autocomplete_refresh); while it shows, each typed
// character marks a refresh, so the caret's next move fills it again instead of hiding it.
#include "ide/popups/acowner.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editrec.h"
#include "editor/lines.h"
#include "editor/names.h"
#include "editor/nameedit_cursor.h"
#include "editor/wintable.h"
#include "ide/traceform.h"
#include "names/ns.h"
#include "partners/clippartner.h"
#include "remote/workspace.h"
#include "session/keycmds.h"

int64_t autocomplete_show_state(QwHwnd window, uint64_t enabled) {
    AcpopupRecord *r = acpopup_record(window);
    if (!enabled && r && r->popup && qw_is_window_visible(r->popup)) qw_send(window, AC_MSG_SHOW, 0, 0);
    return 0;
}

int64_t autocomplete_place(QwHwnd window, AcpopupPlacing *placing) {
    if (!placing) return 1;
    if (!ac_options.enabled) {
        placing->show = 0;
        return 1;
    }
    const QwRect &now = placing->rect;
    ac_popup_rect((uint64_t)window, now.right - now.left, now.bottom - now.top, &placing->rect);
    return 1;
}

int64_t autocomplete_fill(QwHwnd window, int64_t parameter) {
    return ac_window_request((uint64_t)window, parameter != 0) > 0;
}

bool autocomplete_owner_request(QwHwnd window, uint32_t msg, uint64_t wp, int64_t lp, int64_t *answer) {
    switch (msg) {
    case AC_MSG_ENABLE: *answer = autocomplete_show_state(window, wp); return true;
    case ACPOPUP_PLACING: *answer = autocomplete_place(window, (AcpopupPlacing *)(uintptr_t)wp); return true;
    case ACPOPUP_FILL: *answer = autocomplete_fill(window, lp); return true;
    default: return false;
    }
}

namespace {

// An editor's or tracer's whole text, one line after another.
std::u32string acowner_edit_text(int row, int kind) {
    std::u32string text;
    int count = editrec_int(ws_ptr(jwm_record_word(row)), ER_LINE_COUNT);
    jwm_with_ref(row, [&](EditWindowRef *ref) {
        for (int line = 0; line < count; line++) {
            int32_t n = 0;
            char32_t *chars = edit_text_chars(WindowKindOps[kind].line_at(ref, line), &n);
            if (line) text += U'\n';
            if (chars) text.append(chars, (size_t)n);
            free(chars);
        }
        return 0;
    });
    return text;
}

}  // namespace

bool jwm_kind_flags(uint64_t window, int kind, AcWindowContext *out) {
    int row = jwm_index_of_hwnd((int32_t)window);
    std::vector<char32_t> line;
    int32_t column = 0;
    if (row < 0 || !jwm_cursor_line(row, &line, &column)) return false;
    size_t at = column < 0 ? 0 : std::min((size_t)column, line.size());
    std::u32string before(line.data(), at);
    int32_t flags = AC_NAMES | (kind == WINDOW_KIND_SESSION  ? AC_FROM_SESSION
                                : kind == WINDOW_KIND_TRACER ? AC_FROM_TRACER
                                                             : AC_FROM_EDITOR);
    size_t first = before.find_first_not_of(U' ');
    if (first == std::u32string::npos) return false;  // nothing typed before the cursor
    if (before[first] == U')') {
        // A system command: the engine completes the command and its argument from the whole.
        out->before = before.substr(first);
        flags |= AC_COMMANDS;
    } else {
        // The caret inside a word completes nothing (the finder's answer for that case shares
        // its bit with a name's context, so it is told apart here).
        if (at < line.size() && std::u32string_view(U" })]").find(line[at]) == std::u32string_view::npos) return false;
        LocalRoot word;
        roots_link(&word, 0);
        int32_t context = ac_word_before(line.data(), (Word)line.size(), (Word)at, &word.value, 0);
        std::u32string w = session_text_string(ws_ptr(word.value));
        slot_release(&word.value);
        roots_unlink(&word);
        // A control word keeps its colon; a user command's line offers the application list.
        size_t start = at - std::min(at, w.size());
        if (start > 0 && before[start - 1] == U':') {
            w.insert(w.begin(), U':');
            flags |= AC_KEYWORDS;
        }
        if (context & AC_CTX_USER_COMMAND) flags |= AC_APP_LIST;
        out->before = w;
    }
    out->flags = flags;
    out->space = 0;
    if (kind == WINDOW_KIND_SESSION) {
        out->text.assign(line.data(), line.size());
    } else {
        out->text = acowner_edit_text(row, kind);
        Word space = ws_ptr(jwm_record_word(row))[ER_SPACE];
        if (ws_is_block(space) && ns_space_of(space)) out->space = ws_counted(space);
    }
    return true;
}

void autocomplete_refresh(QwHwnd window) {
    // Only while the interpreter waits for the user's keys: a line that runs completes nothing.
    if (!jedit_line_changed || interp_busy()) return;
    jedit_line_changed = 0;
    if (!window || !ac_options.enabled) return;
    int row = jwm_index_of_hwnd((int32_t)(uintptr_t)window);
    int kind = row < 0 ? -1 : jwm_window_kind(row);
    if (kind < WINDOW_KIND_SESSION || kind > WINDOW_KIND_EDITOR) return;
    if (!acpopup_attach(window)) return;
    qw_send(window, ACPOPUP_PLACE, 1, 0);
}

void autocomplete_typed(QwHwnd window) {
    AcpopupRecord *r = acpopup_record(window);
    if (r && r->popup && qw_is_window_visible(r->popup)) ac_refresh_pending = 1;
}

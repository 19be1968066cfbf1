// The edit windows on a terminal (IDE mode 2): while a ⎕ED or )ED waits for its editors, the
// current editor is drawn full-screen on the terminal's alternate screen by the screen
// manager's output layer (sm/smoutput.cpp), and the editor's key loop takes the terminal's keys
// (term_edit_wait, installed as ed_wait_hook; te_key_source, te_draw, te_box, te_resized).
//
// The screen: the editor's rows as its window draws them (gutter and text), above a status row
// with the object's caption and the cursor's line and column, or the text of the last message
// box (a fix's error) until the next key. The editor's view takes the terminal's size less the
// status row; the image is drawn against the last one, so a key redraws only what changed, and
// a resize draws it again at once. Keys waiting (pasted text, typed ahead) are taken before the
// screen is drawn again. The interrupt key and Ctrl+D do nothing here.
#include <string>
#include <vector>

#include "editor/cursor.h"
#include "editor/jade.h"
#include "editor/keyloop.h"
#include "editor/open.h"
#include "editor/render.h"
#include "editor/wintable.h"
#include "files/trans.h"
#include "host/system/terminal.h"
#include "host/system/termkeys.h"
#include "host/window/dialogs.h"
#include "memory/util.h"
#include "names/external/term.h"
#include "session/pump.h"
#include "session/termsession.h"
#include "sm/sm.h"

int term_edit_on;

namespace {

int32_t (*te_source_before)();
std::u32string te_message;
std::vector<SmCell> te_image;

void te_put(std::vector<SmCell> &image, size_t at, size_t end, const std::u32string &text) {
    for (size_t k = 0; k < text.size() && at + k < end; k++) image[at + k] = text[k] < 32 ? SM_BLANK : (SmCell)text[k];
}

// The editor to show: the current window when it is one, else the newest editor.
int te_editor_row() {
    if (!jwm_table()) return -1;
    int row = jwm_state.current;
    if (row > 0 && row < jwm_state.count && jwm_window_kind(row) == WINDOW_KIND_EDITOR) return row;
    return jwm_last_editor_row();
}

void te_draw() {
    int32_t rows = 24, cols = 80;
    terminal_size(&rows, &cols);
    if (rows < 2 || cols < 1) return;
    te_image.assign((size_t)rows * cols, SM_BLANK);
    int32_t cursor_row = rows - 1, cursor_col = 0;
    std::u32string status;
    int row = te_editor_row();
    if (row > 0) {
        jwm_with_ref(row, [&](EditWindowRef *ref) {
            Word *rec = editref_record(ref);
            if (editrec_int(rec, ER_VIS_ROWS) != rows - 1 || editrec_int(rec, ER_VIS_COLS) != cols) {
                editrec_set_int(rec, ER_VIS_ROWS, rows - 1);
                editrec_set_int(rec, ER_VIS_COLS, cols);
            }
            jedit_scroll_to_cursor(ref, 0);
            int line = editrec_int(editref_record(ref), ER_CURSOR_LINE);
            for (int32_t r = 0; r < rows - 1; r++) {
                RenderBlock *b = jedit_render_row(ref, r, 2, cols);
                te_put(te_image, (size_t)r * cols, (size_t)(r + 1) * cols, std::u32string(b->cells, (size_t)b->width));
                if (b->line == line) cursor_row = r;
            }
            rec = editref_record(ref);
            cursor_col = jedit_text_left(rec) + editrec_int(rec, ER_CURSOR_COL) - editrec_int(rec, ER_LEFT_COL);
            char16_t caption[256];
            int n = jedit_caption_text(ref, caption, 256);
            for (int k = 0; k < n && caption[k]; k++) status += caption[k];
            std::string where = "  [" + std::to_string(line + 1) + "," + std::to_string(editrec_int(rec, ER_CURSOR_COL) + 1) + "]";
            status.append(where.begin(), where.end());
            return 0;
        });
    }
    if (!te_message.empty()) status = te_message;
    te_put(te_image, (size_t)(rows - 1) * cols, te_image.size(), status);
    screen_show_cells(te_image.data(), rows, cols);
    term_set_cursor(cursor_row, cursor_col < 0 ? 0 : cursor_col < cols ? cursor_col : cols - 1);
    terminal_flush();
}

// Whether keys wait already: then the screen is drawn once they have been taken.
bool te_keys_waiting() { return KeyQueue.count > 0 || terminal_key_buffered() || term_paste_waiting(); }

int32_t te_key_source() {
    for (;;) {
        if (!te_keys_waiting()) te_draw();
        int32_t code = term_session_code();
        te_message.clear();
        if (code == TERM_CODE_PASTE) {
            // Pasted text as typed: a line end makes a new line.
            char32_t c;
            if (!term_paste_take(&c)) continue;
            if (c == U'\r') {
                char32_t next;
                if (term_paste_take(&next) && next != U'\n') term_paste_unread();
            }
            if (c == U'\r' || c == U'\n') return TT_CODE_ER;
            if (c == U'\t') return U' ';
            if (c < 32 || c == 127) continue;
            return (int32_t)c;
        }
        if (code == TERM_CODE_INTERRUPT) {
            signals_reset();
            continue;
        }
        if (code == TERM_CODE_EOT) continue;
        return code;
    }
}

// A message box while the editor has the screen: its text on the status row.
void te_box(const char16_t *, const char16_t *text) {
    te_message.clear();
    for (const char16_t *p = text; p && *p; p++) te_message += *p == u'\r' || *p == u'\n' ? U' ' : (char32_t)*p;
    te_draw();
}

void te_resized(int32_t rows, int32_t cols) {
    term_line_resized(rows, cols);
    te_draw();
}

}  // namespace

void term_edit_wait(int begin) {
    if (jedit_ide_mode != 2 || term_status != 1) return;  // windows on X: nothing here
    if (begin) {
        term_edit_on = 1;
        // (The texts stay for every way out of full-screen mode.)
        static std::string enter, leave;
        enter = term_caps.smcup + term_caps.smkx;
        leave = term_caps.rmkx + term_caps.rmcup;
        terminal_full_screen_enter(enter.c_str(), leave.c_str());
        terminal_suspend_key(false);  // Ctrl+Z undoes
        screen_shown_forget();
        te_source_before = jwm_key_source;
        jwm_key_source = te_key_source;
        qw_box_show_hook = te_box;
        terminal_resize_hook = te_resized;
        return;
    }
    jwm_key_source = te_source_before;
    qw_box_show_hook = nullptr;
    terminal_resize_hook = term_line_resized;
    screen_shown_forget();
    terminal_full_screen_leave();  // the session's screen comes back
    term_edit_on = 0;
    te_message.clear();
}

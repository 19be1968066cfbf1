// Editor commands through the development environment's harness: a session row, names made by
// APL lines, windows opened with jedit_open_window, keys run with jwm_run_command, the text and
// the record's fields read back. Shared by the selection, search and status tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editrec.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "err.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "session/selection.h"

typedef std::vector<std::u32string> EcText;

// Key codes the tests press.
enum : int {
    EC_ER = -4, EC_UC = -8, EC_DC = -9, EC_RC = -10, EC_LC = -11, EC_PT = -22, EC_DB = -27,
    EC_TG = -29, EC_DK = -30, EC_MV = -33, EC_BK = -35, EC_NX = -39, EC_PV = -40, EC_RT = -41,
    EC_RA = -42, EC_DD = -80, EC_PA = -100, EC_PU = -99, EC_SA = -112,
};

// A window opened without a terminal given 40 columns and 20 rows at the top left of its text
// (it would open 0 columns wide).
inline void editcmd_size_window(Word *rec) {
    editrec_set_int(rec, ER_VIS_COLS, 40);
    editrec_set_int(rec, ER_VIS_ROWS, 20);
    editrec_set_int(rec, ER_TOP_LINE, 0);
    editrec_set_int(rec, ER_LEFT_COL, 0);
}

struct EditCmd : ::testing::Test {
    EditWindowRef session;
    void SetUp() override { editsession_begin(&session, 64 << 20); }
    void TearDown() override {
        // The selections the windows hold (their text window's procedure would free them as
        // the window goes).
        for (int row = 0; row < jwm_state.count; row++)
            if (QwHwnd h = (QwHwnd)jwm_row_values(row)[WR_HWND]) sel_detach(h);
        editsession_end(&session);
    }

    void run(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        ASSERT_TRUE(r.errors.empty()) << "error " << r.errors[0].number << " in line " << r.errors[0].input;
    }
    int open(const std::u16string &name) {
        int id = 0;
        uint32_t e = err_guarded([&] {
            slot_release(&Rarg());
            Rarg() = ws_word(pk_vector_from_wstr(name.c_str()));
            id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0);
        });
        EXPECT_EQ(e, 0u);
        return id;
    }
    // A window on a vector of character vectors named v holding the lines.
    int open_lines(const EcText &lines) {
        std::u16string expr = lines.size() == 1 ? u"v←,⊂" : u"v←";
        for (const std::u32string &l : lines) {
            expr += u"(,'";
            for (char32_t c : l) {
                if (c == U'\'') expr += u"''";
                else expr += (char16_t)c;
            }
            expr += u"')";
        }
        run({expr});
        return open(u"v");
    }
    // A new vector of char32 texts (count 1; the caller releases it).
    static Word texts32(const EcText &lines) {
        LocalRoot held;
        roots_link(&held, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)lines.size())));
        for (size_t i = 0; i < lines.size(); i++) {
            Word *t = ws_alloc_array(ET_CHAR32, 1, (Word)lines[i].size());
            for (size_t k = 0; k < lines[i].size(); k++) ((char32_t *)ws_array_data(t))[k] = lines[i][k];
            ws_array_data(ws_ptr(held.value))[i] = ws_word(t);
        }
        roots_unlink(&held);
        return held.value;
    }
    Word *rec(int id) { return ws_ptr(jwm_record_word(jwm_row_of_id(id))); }
    int row(int id) { return jwm_row_of_id(id); }
    int field(int id, int word) { return editrec_int(rec(id), word); }
    int key(int id, int code) { return jwm_run_command(jwm_row_of_id(id), code); }
    void keys(int id, const std::vector<int> &codes) {
        for (int c : codes) key(id, c);
    }
    EcText text(int id) {
        EcText out;
        for (int i = 0; i < field(id, ER_LINE_COUNT); i++) {
            Word *t = jedit_line_text(rec(id), i);
            out.emplace_back((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t));
        }
        return out;
    }
    void cursor(int id, int line, int col) {
        editrec_set_int(rec(id), ER_CURSOR_LINE, line);
        editrec_set_int(rec(id), ER_CURSOR_COL, col);
    }
    QwHwnd hwnd(int id) { return (QwHwnd)jwm_row_values(jwm_row_of_id(id))[WR_HWND]; }
    // Holds the window's record in ref (release with drop).
    void hold(int id, EditWindowRef *ref) { roots_link(&ref->root, ws_counted(jwm_record_word(jwm_row_of_id(id)))); }
    static void drop(EditWindowRef *ref) {
        slot_release(&ref->root.value);
        roots_unlink(&ref->root);
    }
};

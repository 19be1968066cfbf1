// The file, folder and message dialogs: qwin's scripted Open, Save As and folder dialogs, and
// the FileBox, BrowseBox and MsgBox objects that show them (the filter text, the initial
// folder, the title, the message box's flags).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/dialogs/sysdialogs.h"
#include "gui/guiobj.h"
#include "guitest.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"

namespace {

std::u16string sysdialogs_nuls(std::initializer_list<const char16_t *> parts) {
    std::u16string s;
    for (const char16_t *p : parts) {
        s += p;
        s.push_back(u'\0');
    }
    s.push_back(u'\0');
    return s;
}

struct QwFileDialogs : ::testing::Test {
    void SetUp() override { qwt_reset(); }
    void TearDown() override { qwt_reset(); }
    // Runs an Open dialog (flags) on the answer; the buffer as it came back, *offset the name's place.
    static bool open(const char *answer, uint32_t flags, std::u16string *out, uint16_t *offset, uint32_t max = 64) {
        qwt_file_answer(answer);
        std::vector<char16_t> file(max, u'\0');
        QwOpenFileName ofn{};
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = max;
        ofn.nFilterIndex = 1;
        ofn.Flags = flags;
        bool ok = qw_get_open_file_name(&ofn);
        out->assign(file.data(), file.size());
        *offset = ofn.nFileOffset;
        return ok;
    }
};

TEST_F(QwFileDialogs, AnswersComeBackAsTheDialogWritesThem) {
    std::u16string out;
    uint16_t offset = 0;
    ASSERT_TRUE(open("w/a.txt", 0, &out, &offset));
    EXPECT_EQ(out.substr(0, 8), std::u16string(u"w/a.txt\0", 8));
    EXPECT_EQ(offset, 2);
    // Several files: the folder, then each name, then an empty one.
    ASSERT_TRUE(open("w/a.txt,w/b.txt", OFN_ALLOWMULTISELECT, &out, &offset));
    EXPECT_EQ(out.substr(0, 13), std::u16string(u"w\0a.txt\0b.txt\0\0", 15).substr(0, 13));
    EXPECT_EQ(out[13], u'\0');
    EXPECT_EQ(out[14], u'\0');
    EXPECT_EQ(offset, 2);
    // Several paths without OFN_ALLOWMULTISELECT: the first alone.
    ASSERT_TRUE(open("w/a.txt,w/b.txt", 0, &out, &offset));
    EXPECT_EQ(out.substr(0, 8), std::u16string(u"w/a.txt\0", 8));
    // Cancel, and an answer that does not fit the buffer, choose nothing.
    EXPECT_FALSE(open("cancel", 0, &out, &offset));
    EXPECT_FALSE(open("w/a-long-name.txt", 0, &out, &offset, 8));
    EXPECT_EQ(qwt_answers_left(), 0u);
}

TEST_F(QwFileDialogs, FolderAnswerLosesItsTrailingSeparator) {
    char16_t path[260];
    QwBrowseInfo bi{0, u"", u"Pick", 0};
    qwt_file_answer("w/data/");
    ASSERT_TRUE(qw_browse_for_folder(&bi, path));
    EXPECT_EQ(std::u16string(path), u"w/data");
    qwt_file_answer("/");
    ASSERT_TRUE(qw_browse_for_folder(&bi, path));
    EXPECT_EQ(std::u16string(path), u"/");
    qwt_file_answer("cancel");
    EXPECT_FALSE(qw_browse_for_folder(&bi, path));
    EXPECT_EQ(qw_last_file_dialog.kind, 2);
    EXPECT_EQ(qw_last_file_dialog.title, u"Pick");
}

struct SysDialogs : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        qwt_reset();
    }
    void TearDown() override {
        qwt_reset();
        guitest_end();
    }
};

TEST_F(SysDialogs, FilterTextsInTheOrderGiven) {
    struct Case {
        const char16_t *make;
        std::u16string filters;
    };
    const Case cases[] = {
        {u"'f'⎕WC'FileBox'('Filters' (('*.apl' 'APL files') '*.txt'))",
         sysdialogs_nuls({u"APL files", u"*.apl", u"*.txt", u"*.txt"})},
        {u"'f'⎕WC'FileBox'", sysdialogs_nuls({u"All Files (*.*)", u"*.*"})},
        {u"'f'⎕WC'FileBox'('Filters' '*.c')", sysdialogs_nuls({u"*.c", u"*.c"})},
        {u"'f'⎕WC'FileBox'('Filters' ((,⊂'*.h') ('*.c' 'C')))", sysdialogs_nuls({u"*.h", u"*.h", u"C", u"*.c"})},
    };
    for (const Case &c : cases) {
        guitest_run({c.make});
        Word f = guitest_index(u"f");
        ASSERT_NE(f, 0);
        EXPECT_EQ(filebox_build_filters(f), c.filters);
        // The dialog is shown those filters.
        qwt_file_answer("cancel");
        EXPECT_EQ(filebox_show(f, 0), 0);
        EXPECT_EQ(qw_last_file_dialog.filter, c.filters);
    }
}

TEST_F(SysDialogs, FileBoxTitleFolderAndMode) {
    struct Case {
        const char16_t *make;
        int kind;
        const char16_t *title, *folder;
        bool multi;
    };
    const Case cases[] = {
        {u"'f'⎕WC'FileBox'('Directory' 'w/')", 0, u"Open", u"w", false},
        {u"'f'⎕WC'FileBox'('Directory' '/')('FileMode' 'Write')", 1, u"Save As", u"/", false},
        {u"'f'⎕WC'FileBox'('Directory' 'w//')('Caption' 'Pick one')('Style' 'Multi')", 0, u"Pick one", u"w/", true},
        {u"'f'⎕WC'FileBox'('Caption' '')", 0, u"Open", u".", false},
    };
    for (const Case &c : cases) {
        guitest_run({c.make});
        Word f = guitest_index(u"f");
        qwt_file_answer("cancel");
        filebox_show(f, 0);
        EXPECT_EQ(qw_last_file_dialog.kind, c.kind);
        EXPECT_EQ(qw_last_file_dialog.title, c.title);
        EXPECT_EQ(qw_last_file_dialog.folder, c.folder);
        EXPECT_EQ((qw_last_file_dialog.flags & OFN_ALLOWMULTISELECT) != 0, c.multi);
        EXPECT_TRUE(qw_last_file_dialog.flags & OFN_NOCHANGEDIR);
    }
}

// The folder browser's root is StartIn, given at ⎕WC or set on the live box.
TEST_F(SysDialogs, BrowseBoxRootFromStartIn) {
    guitest_run({u"'b'⎕WC'BrowseBox'('StartIn' 'w/one')"});
    Word b = guitest_index(u"b");
    for (const char16_t *root : {u"w/one", u"w/two"}) {
        qwt_file_answer("cancel");
        browsebox_show(b, 0);
        EXPECT_EQ(qw_last_file_dialog.kind, 2);
        EXPECT_EQ(qw_last_file_dialog.folder, root);
        guitest_run({u"'b'⎕WS'StartIn' 'w/two'"});
    }
}

TEST_F(SysDialogs, MessageBoxFlagsFromTheObject) {
    struct Case {
        const char16_t *make;
        uint32_t type;
        int32_t answer;
    };
    const Case cases[] = {
        {u"'m'⎕WC'MsgBox'('Btns' ('YES' 'NO' 'CANCEL'))('Default' 2)('Style' 'Query')",
         MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
        {u"'m'⎕WC'MsgBox'('Style' 'Warn')('Default' 3)", MB_OKCANCEL | MB_DEFBUTTON3 | MB_ICONWARNING, IDCANCEL},
        {u"'m'⎕WC'MsgBox'('Style' 'Error')", MB_OKCANCEL | MB_DEFBUTTON1 | MB_ICONERROR, IDOK},
        {u"'m'⎕WC'MsgBox'('Text' 'Hello')", MB_OK | MB_DEFBUTTON1, IDOK},
    };
    for (const Case &c : cases) {
        guitest_run({c.make});
        qwt_answer(c.answer);
        msgbox_show(guitest_index(u"m"), 0);
        EXPECT_EQ(qw_last_box.type, c.type);
    }
    EXPECT_EQ(qw_last_box.text, u"Hello");
}

}  // namespace

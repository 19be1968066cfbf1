// Saving an editor window's lines to the script file it is linked to, or to a new file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app.h"
#include "config.h"
#include "editor/editrec.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "err.h"
#include "files/textfile.h"
#include "harness.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "oo/savechoice.h"
#include "oo/script.h"
#include "testfiles.h"

namespace {

struct OoScriptSave : ::testing::Test {
    EditWindowRef session;
    std::string dir;
    int saved_runtime = app_runtime;
    void SetUp() override {
        editsession_begin(&session, 64 << 20);
        setenv("XDG_CONFIG_HOME", test_temp_dir("ooscript_save_test_").c_str(), 1);
        app_runtime = 0;
        config_store_reset();
        qwt_reset();
        char t[] = "/tmp/qssXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override {
        std::string cmd = "rm -rf " + dir;
        EXPECT_EQ(system(cmd.c_str()), 0);
        qwt_reset();
        unsetenv("XDG_CONFIG_HOME");
        app_runtime = saved_runtime;
        config_store_reset();
        editsession_end(&session);
    }
    int open(const std::u16string &name) {
        int id = 0;
        EXPECT_EQ(err_guarded([&] {
                      slot_release(&Rarg());
                      Rarg() = ws_word(pk_vector_from_wstr(name.c_str()));
                      id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0);
                  }),
                  0u);
        return id;
    }
    Word source(int id) { return ws_ptr(jwm_record_word(jwm_row_of_id(id)))[ER_SOURCE]; }
    void put(const std::string &path, const std::string &bytes) {
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    std::string on_disk(const std::string &path) {
        std::string bytes;
        FILE *f = fopen(path.c_str(), "rb");
        if (!f) return "(none)";
        for (int c; (c = fgetc(f)) != EOF;) bytes += (char)c;
        fclose(f);
        return bytes;
    }
};

// Without a link and without a name nothing is written; a new name links the window to a new
// record (UTF-8 and CR LF, its name, the checksum of the bytes); a later save without a name goes to the
// same file; a name that cannot be written is the file error and leaves the record as it was.
TEST_F(OoScriptSave, SaveToTheLinkedFileOrANewOne) {
    HarnessRun r = harness_run({u"⎕FX 'r←f x' 'r←x+1'"});
    ASSERT_TRUE(r.errors.empty());
    int id = open(u"f");
    ASSERT_GT(id, 0);
    EXPECT_EQ(jedit_save_to_file(id, nullptr), 0u);
    EXPECT_FALSE(ws_is_block(source(id)));

    std::string path = dir + "/f.aplf";
    std::u32string wide(path.begin(), path.end());
    EXPECT_EQ(jedit_save_to_file(id, wide.c_str()), 0u);
    std::string bytes = on_disk(path);
    EXPECT_EQ(bytes, "r←f x\r\nr←x+1\r\n");  // a new record: UTF-8 and CR LF
    ASSERT_TRUE(ws_is_block(source(id)));
    char32_t name[SCRIPT_NAME_MAX + 1];
    script_file_name32(source(id), name);
    EXPECT_EQ(std::u32string(name), wide);
    uint32_t sum = (uint32_t)ws_ptr(source(id))[SF_CHECKSUM];
    EXPECT_EQ(sum, text_checksum(reinterpret_cast<const uint8_t *>(bytes.data()), (int64_t)bytes.size(), 0));

    unlink(path.c_str());
    EXPECT_EQ(jedit_save_to_file(id, nullptr), 0u);
    EXPECT_EQ(on_disk(path), bytes) << "saved again to the linked file";

    EXPECT_NE(jedit_save_to_file(id, U"/nonexistent/dir/f.aplf"), 0u);
    script_file_name32(source(id), name);
    EXPECT_EQ(std::u32string(name), wide) << "a failed save keeps the link";
    std::u32string long_name(300, U'a');
    EXPECT_EQ(jedit_save_to_file(id, long_name.c_str()), 22u);
}

// Closing a linked window asks where the text goes: a choice that writes the file saves it;
// with the file changed on disk, writing asks to overwrite (No keeps the question open) and
// discarding does not; saving as text warns (Cancel keeps the question open); a closed
// question is a cancel; a remembered choice asks nothing; a ticked box remembers the choice.
TEST_F(OoScriptSave, TheCloseQuestion) {
    HarnessRun r = harness_run({u"⎕FX 'r←f x' 'r←x+1'"});
    ASSERT_TRUE(r.errors.empty());
    int id = open(u"f");
    std::string path = dir + "/f.aplf";
    std::u32string wide(path.begin(), path.end());
    ASSERT_EQ(jedit_save_to_file(id, wide.c_str()), 0u);
    std::string saved = on_disk(path);
    int32_t choice = -1;

    unlink(path.c_str());
    qwt_answer(SAVE_FILE_ONLY);
    EXPECT_EQ(jedit_ask_save_file(id, &choice), 0u);
    EXPECT_EQ(choice, SAVE_FILE_ONLY);
    EXPECT_EQ(on_disk(path), saved);

    put(path, "changed\n");
    qwt_answer(SAVE_FIX_AND_FILE);
    qwt_answer(IDNO);
    qwt_answer(SAVE_DISCARD);
    EXPECT_EQ(jedit_ask_save_file(id, &choice), 0u);
    EXPECT_EQ(choice, SAVE_DISCARD);
    EXPECT_EQ(qw_last_box.text, u"The specified file has changed since you read it. Do you want to overwrite it?");
    EXPECT_EQ(on_disk(path), "changed\n");
    qwt_answer(SAVE_FILE_ONLY);
    qwt_answer(IDYES);
    EXPECT_EQ(jedit_ask_save_file(id, &choice), 0u);
    EXPECT_EQ(on_disk(path), saved) << "overwritten";

    qwt_answer(SAVE_TEXT_AND_FILE);
    qwt_answer(IDCANCEL);
    qwt_answer(1);
    EXPECT_EQ(jedit_ask_save_file(id, &choice), 0u);
    EXPECT_EQ(choice, SAVE_CANCELLED);
    EXPECT_EQ(qw_last_box.text, u"Saving as text will not update the file on subsequent edits of the variable");
    EXPECT_EQ(qwt_answers_left(), 0u);

    qwt_answer(SAVE_FILE_ONLY, 1);  // the box ticked
    EXPECT_EQ(jedit_ask_save_file(id, &choice), 0u);
    EXPECT_EQ(save_choice_remembered(u"x.aplf"), SAVE_FILE_ONLY);
    unlink(path.c_str());
    EXPECT_EQ(jedit_ask_save_file(id, &choice), 0u);  // no question now
    EXPECT_EQ(choice, SAVE_FILE_ONLY);
    EXPECT_EQ(on_disk(path), saved);
    EXPECT_EQ(qwt_answers_left(), 0u);
}

}  // namespace

// Saving an editor window's lines to the script file it is linked to, or to a new file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "editor/editrec.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "err.h"
#include "files/textfile.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "oo/script.h"

namespace {

struct OoScriptSave : ::testing::Test {
    EditWindowRef session;
    std::string dir;
    void SetUp() override {
        editsession_begin(&session, 64 << 20);
        char t[] = "/tmp/qssXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override {
        std::string cmd = "rm -rf " + dir;
        EXPECT_EQ(system(cmd.c_str()), 0);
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

}  // namespace

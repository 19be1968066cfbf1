// Script files: the checksum of a file's bytes, the record a read makes, and the change check
// of a read through a record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "err.h"
#include "files/textfile.h"
#include "harness.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "core/defn.h"
#include "core/standins.h"
#include "names/symtab.h"
#include "oo/script.h"
#include "structural/srclink.h"

namespace {

struct OoScriptFile : ::testing::Test {
    std::string dir;
    void SetUp() override {
        harness_begin();
        char t[] = "/tmp/qsfXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override {
        std::string cmd = "rm -rf " + dir;
        EXPECT_EQ(system(cmd.c_str()), 0);
        harness_end();
    }
    std::string put(const char *leaf, const std::string &bytes) {
        std::string path = dir + "/" + leaf;
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return path;
    }
};

std::u32string ooscript_file_wide(const std::string &s) { return std::u32string(s.begin(), s.end()); }

TEST_F(OoScriptFile, ChecksumIsTheXorOfLittleEndianWords) {
    struct Case {
        std::string bytes;
        uint32_t sum;
    } cases[] = {
        {"", 0},
        {"abcd", 0x64636261u},
        {"abcde", 0x64636261u ^ 0x65u},  // the last word filled with zero bytes
        {"abcdabcd", 0},
    };
    for (const Case &c : cases) {
        std::u32string name = ooscript_file_wide(put("k.txt", c.bytes));
        EXPECT_EQ(script_file_checksum(name.c_str()), c.sum) << c.bytes;
        EXPECT_EQ(text_checksum(reinterpret_cast<const uint8_t *>(c.bytes.data()), (int64_t)c.bytes.size(), 0), c.sum);
    }
    // Past one read buffer the sum goes on from where it was.
    std::string big(40000, 'x');
    big += "yz";
    std::u32string name = ooscript_file_wide(put("big.txt", big));
    EXPECT_EQ(script_file_checksum(name.c_str()),
              text_checksum(reinterpret_cast<const uint8_t *>(big.data()), (int64_t)big.size(), 0));
    EXPECT_EQ(script_file_checksum(U"/nonexistent/q.txt"), 0u);
}

TEST_F(OoScriptFile, ReadMakesTheRecordAndChecksTheChange) {
    std::u32string name = ooscript_file_wide(put("s.aplc", ":Class A\r\n:EndClass\r\n"));
    LocalRoot file, text;
    roots_link(&file);
    roots_link(&text);
    ASSERT_EQ(script_file_read(name.c_str(), &file.value, 1, &text.value, false), 0u);
    ASSERT_TRUE(script_file_is_record(file.value));
    Word *r = ws_ptr(file.value);
    EXPECT_EQ(r[SF_ENCODING], (Word)ENC_UTF8);
    EXPECT_EQ(r[SF_ENDING], (Word)LE_CRLF);
    EXPECT_NE(r[SF_CHECKSUM], 0u);
    EXPECT_GT((uint32_t)r[SF_TIME_LOW] | (uint32_t)r[SF_TIME_HIGH], 0u);
    EXPECT_EQ(ws_array_count(ws_ptr(text.value)), 2u);
    char32_t back[SCRIPT_NAME_MAX + 1];
    script_file_name32(file.value, back);
    EXPECT_EQ(std::u32string(back), name);

    // The file changes: a read through the record declines it when not interactive.
    put("s.aplc", ":Class B\n:EndClass\n");
    EXPECT_EQ(script_file_read(U"", &file.value, 1, &text.value, false), SCRIPT_READ_DECLINED);
    EXPECT_EQ(text.value, 0u);
    // A record whose checksum is 0 never counts the file as changed.
    ws_ptr(file.value)[SF_CHECKSUM] = 0;
    ASSERT_EQ(script_file_read(U"", &file.value, 1, &text.value, false), 0u);
    EXPECT_EQ(ws_ptr(file.value)[SF_ENDING], (Word)LE_LF);

    // A missing file gives the file error, and the slot keeps no record.
    Word none = 0;
    LocalRoot missing;
    roots_link(&missing, none);
    err_main_started = 1;  // errors come back to the read's own guard
    EXPECT_EQ(script_file_read(U"/nonexistent/q.aplc", &missing.value, 1, &text.value, false), 22u);
    err_main_started = 0;
    EXPECT_EQ(missing.value, 0u);
    slot_release(&text.value);
    slot_release(&file.value);
    roots_unlink(&missing);
    roots_unlink(&text);
    roots_unlink(&file);
}

// ⎕SRC of a class whose file changed reads the file again after asking: the new text when
// taken (and the record renewed, so the next ⎕SRC asks nothing), NONCE ERROR when declined.
TEST_F(OoScriptFile, SrcOfAChangedFileAsks) {
    qwt_reset();
    std::string f = put("c.aplc", ":Class CF\n\u2207 r\u2190One\n:Access Public Shared\nr\u21901\n\u2207\n:EndClass\n");
    std::u16string name(f.begin(), f.end());
    EXPECT_EQ(harness_shown({u"c\u2190\u2395FIX 'file://" + name + u"'", u"\u2262\u2395SRC CF", u"CF.One"}), "6\n1\n");
    put("c.aplc", ":Class CF\n\u235D changed\n:EndClass\n");
    qwt_answer(100);  // "Get the text from the modified file"
    EXPECT_EQ(harness_shown({u"\u2262\u2395SRC CF"}), "3\n");
    EXPECT_EQ(qwt_answers_left(), 0u);
    EXPECT_EQ(harness_shown({u"\u2262\u2395SRC CF"}), "3\n");
    put("c.aplc", ":Class CF\n:EndClass\n");
    qwt_answer(102);  // "Continue without text"
    EXPECT_EQ(harness_error(u"\u2395SRC CF").number, 16u);
    EXPECT_EQ(qwt_answers_left(), 0u);
    qwt_reset();
}

// Saving: a text the record's encoding cannot hold asks for UTF-8; No writes nothing and keeps
// the record, Yes saves UTF-8 without a mark and later saves stay UTF-8; other failures answer
// the file error.
TEST_F(OoScriptFile, SaveFallsBackToUtf8WhenAsked) {
    qwt_reset();
    std::u32string name = ooscript_file_wide(put("w.aplc", "old\n"));
    LocalRoot file, text;
    roots_link(&file, ws_word(script_file_record_new()));
    roots_link(&text, ws_word(pk_vector_from_str32(U":Class W \u2206\u2207")));
    Word *r = ws_ptr(file.value);
    r[SF_NAME] = ws_word(pk_vector_from_str32(name.c_str()));
    r = ws_ptr(file.value);
    r[SF_ENCODING] = ENC_ASCII;
    r[SF_ENDING] = LE_LF;
    auto on_disk = [&] {
        std::string path(name.begin(), name.end()), bytes;
        FILE *f = fopen(path.c_str(), "rb");
        for (int c; (c = fgetc(f)) != EOF;) bytes += (char)c;
        fclose(f);
        return bytes;
    };
    uint32_t sum = 0;
    err_main_started = 1;  // errors come back to the write's own guard
    qwt_answer(IDNO);
    EXPECT_EQ(script_file_write(name.c_str(), &file.value, &text.value, &sum), 0u);
    EXPECT_EQ(ws_ptr(file.value)[SF_ENCODING], (Word)ENC_ASCII);
    EXPECT_EQ(on_disk(), "old\n");
    qwt_answer(IDYES);
    EXPECT_EQ(script_file_write(name.c_str(), &file.value, &text.value, &sum), 0u);
    EXPECT_EQ(ws_ptr(file.value)[SF_ENCODING], (Word)ENC_UTF8);
    EXPECT_EQ(on_disk(), ":Class W \u2206\u2207\n");
    EXPECT_EQ(sum, text_checksum(reinterpret_cast<const uint8_t *>(on_disk().data()), (int64_t)on_disk().size(), 0));
    EXPECT_EQ(script_file_write(name.c_str(), &file.value, &text.value, &sum), 0u);  // no question now
    EXPECT_EQ(qwt_answers_left(), 0u);
    EXPECT_EQ(script_file_write(U"/nonexistent/dir/w.aplc", &file.value, &text.value, &sum), 22u);
    err_main_started = 0;
    for (LocalRoot *x : {&text, &file}) {
        slot_release(&x->value);
        roots_unlink(x);
    }
    qwt_reset();
}

// After a load every script file that is gone or changed is named on standard error.
TEST_F(OoScriptFile, ReportNamesChangedAndMissingFiles) {
    std::string kept = put("kept.apln", ":Namespace K1\n:EndNamespace\n");
    std::string changed = put("changed.apln", ":Namespace K2\n:EndNamespace\n");
    std::string gone = put("gone.apln", ":Namespace K3\n:EndNamespace\n");
    std::vector<std::u16string> lines;
    for (const std::string &f : {kept, changed, gone})
        lines.push_back(u"{}\u2395FIX 'file://" + std::u16string(f.begin(), f.end()) + u"'");
    EXPECT_EQ(harness_shown(lines), "");
    put("changed.apln", ":Namespace K2\nv\u21901\n:EndNamespace\n");
    ASSERT_EQ(unlink(gone.c_str()), 0);
    testing::internal::CaptureStderr();
    script_files_report();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(changed + " has changed since read into the workspace\n"), std::string::npos) << said;
    EXPECT_NE(said.find(gone + " cannot be found\n"), std::string::npos) << said;
    EXPECT_EQ(said.find(kept), std::string::npos) << said;
}

// The script around a method, and the link a load rebuilds from it.
TEST_F(OoScriptFile, ScriptPositionOfAMethod) {
    EXPECT_EQ(harness_shown({u"c\u2190\u2395FIX ':Class P' ':Field Public Shared x\u21901' '\u2207 r\u2190M' ':Access Public Shared' "
                             u"'r\u21905' '\u2207' '\u235D end' ':EndClass'",
                             u"\u2395FX 'r\u2190Plain' 'r\u21901'", u"P.M"}),
              "Plain\n5\n");
    uint32_t first = 9, count = 9;
    EXPECT_EQ(fn_script_position(harness_symbol(u"Plain"), &first, &count), nullptr);
    EXPECT_EQ(first + count, 0u);
    harness_run({u"\u2395CS 'P'"});
    Word *sym = harness_symbol(u"M");
    ASSERT_NE(sym, nullptr);
    Word fn = sym[SYM_VALUE];
    Word *ref = ws_ptr(*src_slot(fn));
    Word *script = fn_script_position(sym, &first, &count);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(ws_word(script), ref[SRC_SCRIPT]);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ((Word)first, ref[SRC_FIRST]);
    EXPECT_EQ((Word)count, ref[SRC_COUNT]);
    // A loaded method carrying the mark gets its link from its class's script and loses the mark.
    src_drop_link(fn);
    ws_ptr(fn)[2] |= FNT_SOURCE_MARK;
    src_upgrade_after_load();
    fn = harness_symbol(u"M")[SYM_VALUE];
    EXPECT_EQ(ws_ptr(fn)[2] & FNT_SOURCE_MARK, 0u);
    ASSERT_TRUE(src_has_link(fn));
    ref = ws_ptr(*src_slot(fn));
    EXPECT_EQ(ws_word(script), ref[SRC_SCRIPT]);
    EXPECT_EQ(ref[SRC_FIRST], 2u);
    EXPECT_EQ(ref[SRC_COUNT], 3u);
    harness_run({u"\u2395CS '#'"});
}

}  // namespace

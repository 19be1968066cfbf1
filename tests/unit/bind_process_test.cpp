// The program itself bound: the build copies the real program once, and the bound file, started
// once, loads its image and runs its latent expression under its own command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "harness.h"
#include "ide/bind.h"
#include "memory/unicode.h"
#include "testfiles.h"
#include "testpaths.h"

namespace {

TEST(BindProcess, BoundProgramRunsItsLatentExpression) {
    std::string dir = test_temp_dir("bind_process_");
    std::string app = dir + "/app";
    harness_begin();
    harness_run({u"⎕LX←'⎕←''bound'' ⋄ ⎕←600⌶0 ⋄ ⎕OFF'"});
    bind_template_path = QUORVA_EXE;
    BindOptions o;
    memset(&o, 0, sizeof o);
    o.file_type = BIND_STANDALONE_EXE;
    o.flags = BIND_RUNTIME;
    o.unicode_flags = 2;
    utf16_from_utf8(o.output_file, 260, app.data(), app.size());
    utf16_from_utf8(o.command_line, 260, "TrapFlags=5", 11);
    EXPECT_EQ(bind_run(&o), 1);
    bind_template_path = "/proc/self/exe";
    harness_end();
    struct stat st;
    ASSERT_EQ(stat(app.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    std::string cmd = "cd '" + dir + "' && '" + app + "' < /dev/null > out 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(dir + "/out"), "bound\n5\n");
}

}  // namespace

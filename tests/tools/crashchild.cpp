// A child for the crash tests: installs the crash handler as start-up does, with a stand-in
// aplcore writer (a header line and the crash-report sections, made the way the real writer
// makes its file), then fails as asked:
//   crashchild fault [writer]      dereferences a bad pointer
//   crashchild report-fault        the writer itself faults
//   crashchild syserror N [writer] calls sys_error(N)
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "err.h"
#include "memory/regs.h"
#include "syserr.h"

static int test_writer(const char *path, int, int) {
    CrashFile f;
    if (!crash_file_open(&f, path)) return 0;
    const char header[] = "QVCORE\n";
    if (write(f.fd, header, sizeof header - 1) < 0) {
        crash_file_abandon(&f);
        return 0;
    }
    crash_report_write(f.fd);
    return crash_file_commit(&f);
}

// Not a constant, so that the compiler cannot see the fault coming.
static volatile uintptr_t bad_address = 8;

static int dereference_bad_pointer() { return *reinterpret_cast<volatile int *>(bad_address); }

static int faulting_writer(const char *, int, int) { return dereference_bad_pointer(); }

int main(int argc, char **argv) {
    if (argc < 2) return 64;
    crash_signals_install();
    crash_info_init(&crash_info);
    bool writer = argc > 2 && strcmp(argv[argc - 1], "writer") == 0;
    if (writer) syserr_aplcore_writer = test_writer;
    static LocalRoot root;  // one record on the local-root chain for the report
    roots_link(&root, 0);
    if (strcmp(argv[1], "report-fault") == 0) {
        syserr_aplcore_writer = faulting_writer;
        argv[1] = const_cast<char *>("fault");
    }
    if (strcmp(argv[1], "fault") == 0) return dereference_bad_pointer();
    if (strcmp(argv[1], "syserror") == 0 && argc > 2) sys_error(atoi(argv[2]));
    return 64;
}

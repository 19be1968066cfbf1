#pragma once
// Where the programs and libraries that the process tests start or load live in this build tree.
// They come from a small library compiled in each tree (testpaths.cpp), so the test objects
// themselves name no tree: the sanitizer tree links the objects the release tree compiled, and a
// compiler cache serves them in every checkout.
extern const char *const TEST_QUORVA_EXE;
extern const char *const TEST_BINDCOPY_EXE;
extern const char *const TEST_CRASHCHILD_EXE;
extern const char *const TEST_AP_TEST_EXE;
extern const char *const TEST_AP_TEST_DIR;
extern const char *const TEST_NATEST_SO;
extern const char *const TEST_HTTPFAKE_SO;  // the test renderer library
extern const char *const TEST_REMOTE_TAVOLIB_SO;
extern const char *const TEST_COMTEST_SO;
extern const char *const TEST_COMTEST_TLB;
extern const char *const TEST_FAKEBRIDGE_SO;
extern const char *const TEST_TLBTEST_TLB;
extern const char *const TEST_TLBWRITE_TLB;
extern const char *const TEST_TLBREAD_TLB;
extern const char *const TEST_STDOLE2_TLB;

#define QUORVA_EXE TEST_QUORVA_EXE
#define BINDCOPY_EXE TEST_BINDCOPY_EXE
#define CRASHCHILD_EXE TEST_CRASHCHILD_EXE
#define AP_TEST_EXE TEST_AP_TEST_EXE
#define AP_TEST_DIR TEST_AP_TEST_DIR
#define NATEST_SO TEST_NATEST_SO
#define REMOTE_TAVOLIB_SO TEST_REMOTE_TAVOLIB_SO
#define COMTEST_SO TEST_COMTEST_SO
#define COMTEST_TLB TEST_COMTEST_TLB
#define FAKEBRIDGE_SO TEST_FAKEBRIDGE_SO
#define TLBTEST_TLB TEST_TLBTEST_TLB
#define TLBWRITE_TLB TEST_TLBWRITE_TLB
#define TLBREAD_TLB TEST_TLBREAD_TLB
#define STDOLE2_TLB TEST_STDOLE2_TLB

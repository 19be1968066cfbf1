// The paths of testpaths.h, given by the build as this file's definitions.
#include "testpaths.h"

const char *const TEST_QUORVA_EXE = QUORVA_TREE_QUORVA_EXE;
const char *const TEST_BINDCOPY_EXE = QUORVA_TREE_BINDCOPY_EXE;
const char *const TEST_CRASHCHILD_EXE = QUORVA_TREE_CRASHCHILD_EXE;
const char *const TEST_AP_TEST_EXE = QUORVA_TREE_AP_TEST_EXE;
const char *const TEST_AP_TEST_DIR = QUORVA_TREE_AP_TEST_DIR;
const char *const TEST_NATEST_SO = QUORVA_TREE_NATEST_SO;
const char *const TEST_HTTPFAKE_SO = QUORVA_TREE_HTTPFAKE_SO;
const char *const TEST_REMOTE_TAVOLIB_SO = QUORVA_TREE_REMOTE_TAVOLIB_SO;
const char *const TEST_COMTEST_SO = QUORVA_TREE_COMTEST_SO;
const char *const TEST_COMTEST_TLB = QUORVA_TREE_COMTEST_TLB;
const char *const TEST_FAKEBRIDGE_SO = QUORVA_TREE_FAKEBRIDGE_SO;
const char *const TEST_TLBTEST_TLB = QUORVA_TREE_TLBTEST_TLB;
const char *const TEST_TLBWRITE_TLB = QUORVA_TREE_TLBWRITE_TLB;
const char *const TEST_TLBREAD_TLB = QUORVA_TREE_TLBREAD_TLB;
const char *const TEST_STDOLE2_TLB = QUORVA_TREE_STDOLE2_TLB;

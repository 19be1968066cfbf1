// Loading a named transport library: Tavo2Init is given a zeroed block holding the engine's two
// callbacks; a table whose presence word is 0 counts as a library that did not load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "remote/link.h"
#include "testpaths.h"

namespace {

TEST(RemoteTavoLib, TheBlockCarriesTheCallbacksAndThePresenceWordCounts) {
    void *lib = dlopen(REMOTE_TAVOLIB_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto *block = (unsigned char *)dlsym(lib, "remote_tavolib_block");
    auto *absent = (int *)dlsym(lib, "remote_tavolib_absent");
    ASSERT_TRUE(block && absent);
    setenv("QUORVA_TAVOLIB", REMOTE_TAVOLIB_SO, 1);
    memset(block, 0xEE, TRANSPORT_INIT_BLOCK_SIZE);
    ASSERT_EQ(remote_load_transport(), 1);
    RemoteNotifyFn notify;
    RemoteConfigFn configure;
    memcpy(&notify, block, 8);
    memcpy(&configure, block + 8, 8);
    EXPECT_EQ(notify, remote_notify);
    EXPECT_EQ(configure, remote_config_callback);
    unsigned char zeros[TRANSPORT_INIT_BLOCK_SIZE - 16] = {};
    EXPECT_EQ(memcmp(block + 16, zeros, sizeof zeros), 0);
    remote_unload_transport();
    // A zero presence word: not loaded, and a start reports it with flag 0x20.
    *absent = 1;
    setenv("TAVO_INIT", "role=listen,port=0", 1);
    RemoteStartFlags = 0;
    EXPECT_EQ(remote_start(), 0);
    EXPECT_EQ(RemoteStartFlags, REMOTE_NOT_LOADED);
    EXPECT_EQ(remote_transport, nullptr);
    RemoteStartFlags = 0;
    unsetenv("TAVO_INIT");
    unsetenv("QUORVA_TAVOLIB");
    dlclose(lib);
}

}  // namespace

// A transport library for the link's tests, loaded through QUORVA_TAVOLIB: Tavo2Init keeps a
// copy of the block it is given and answers a table whose presence word is 0 while
// remote_tavolib_absent is set.
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) unsigned char remote_tavolib_block[1048];
__attribute__((visibility("default"))) int remote_tavolib_absent;

static int remote_tavolib_enable(int) { return 0; }
static int remote_tavolib_get_text(unsigned long long, const char **, int *) { return 1; }
static void remote_tavolib_release(unsigned long long) {}
static int remote_tavolib_send(const char *, int) { return 0; }
static void remote_tavolib_error_text(int, char *buffer, int size) {
    if (size > 0) buffer[0] = 0;
}

static void *remote_tavolib_table[8];

__attribute__((visibility("default"))) void *Tavo2Init(void *block) {
    memcpy(remote_tavolib_block, block, sizeof remote_tavolib_block);
    void *entries[8] = {nullptr,
                        nullptr,
                        remote_tavolib_absent ? nullptr : (void *)1,
                        (void *)remote_tavolib_enable,
                        (void *)remote_tavolib_get_text,
                        (void *)remote_tavolib_release,
                        (void *)remote_tavolib_send,
                        (void *)remote_tavolib_error_text};
    memcpy(remote_tavolib_table, entries, sizeof entries);
    return remote_tavolib_table;
}
}

// The recording fake bridge library: the exports the interpreter looks up, tables whose slots
// record every call and answer scripted results, domains and references of its own. A test
// reaches its state through the export FakeBridgeState.
#pragma once

#include <cstdint>

const int FAKE_SLOTS = 99, FAKE_LOG = 256, FAKE_DOMAINS = 8, FAKE_REFS = 64;

// A reference laid out as the interpreter reads one: byte 8 the domain number, 16 the table,
// 24 the flags.
struct FakeRef {
    uint64_t word0;
    int32_t domain;
    int32_t unused;
    const uintptr_t *table;
    uint32_t flags;
    uint32_t released;
};

struct FakeCall {
    int slot;
    uint64_t table;
    uint64_t services;
    uint64_t args[6];
    char16_t text[64];  // slots 19 and 20: the name asked for
};

struct FakeDomain {
    uintptr_t table[FAKE_SLOTS];  // word 0 nonzero while usable
    int32_t number;
    int32_t live;
};

struct FakeBridge {
    int build;                     // the build BridgeFileVersion answers
    int init_fails;                // InitBridge answers null
    uint32_t mode;                 // slot 3 writes it into BridgeMode
    int throw_slot;                // this slot throws instead of answering
    char16_t accept[64];           // slots 19 and 20 answer 1 for this name (and fill the out word)
    uint64_t answer[FAKE_SLOTS];   // what each slot answers
    int calls;                     // entries used in log (the log keeps the first FAKE_LOG)
    FakeCall log[FAKE_LOG];
    int inits;                     // InitBridge calls
    uint64_t init_services;        // its arguments, the last time
    char16_t init_name[256];
    int init_name_null;
    uint64_t init_cell;
    int bin_calls, bin_all;
    int32_t bin_status;            // what BinAppDomain answers
    int releases;                  // slot 10 calls
    FakeDomain domains[FAKE_DOMAINS];
    int domain_count;
    FakeRef refs[FAKE_REFS];
    int ref_count;
    char16_t accept_namespace[64];  // when set, slot 20 answers 1 for this name instead of accept
    uint64_t control_kept;          // slot 88 writes it into its out word
    uint64_t control_unknown;       // slot 89 writes it into its out word once (the control's IUnknown)
    uint64_t found_type;            // when set, the type word slot 19 gives instead of 0x7E
    int exit_calls;                 // ExitApplication calls, and the argument of the last
    int32_t exit_arg;
};

typedef FakeBridge *(*FakeBridgeStateFn)();

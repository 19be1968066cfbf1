// The recording fake bridge library (see fakebridge.h).
#include "fakebridge.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

static FakeBridge fake = [] {
    FakeBridge f{};
    f.build = 26276;
    return f;
}();

FAKE_EXPORT FakeBridge *FakeBridgeState() { return &fake; }

// Every slot takes integer and pointer arguments only, so one recorder of six further words
// serves each (the words a slot does not take are not read by the test).
template <int N>
static uint64_t fake_slot(uint64_t t, uint64_t sb, uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3,
                          uint64_t a4, uint64_t a5) {
    if (fake.calls < FAKE_LOG) {
        FakeCall &c = fake.log[fake.calls];
        c = {N, t, sb, {a0, a1, a2, a3, a4, a5}, {}};
        const char16_t *name = reinterpret_cast<const char16_t *>(a1);
        if ((N == 19 || N == 20) && name)
            for (int i = 0; name[i] && i < 63; i++) c.text[i] = name[i], c.text[i + 1] = 0;
    }
    fake.calls++;
    const char16_t *accept = N == 20 && fake.accept_namespace[0] ? fake.accept_namespace : fake.accept;
    if ((N == 19 || N == 20) && a1 && accept[0]) {
        const char16_t *name = reinterpret_cast<const char16_t *>(a1);
        int i = 0;
        while (name[i] && name[i] == accept[i]) i++;
        bool same = name[i] == accept[i];
        if (N == 19 && a2) *reinterpret_cast<uint64_t *>(a2) = same ? (fake.found_type ? fake.found_type : 0x7E) : 0;
        return same;
    }
    if (N == 3 && a0) *reinterpret_cast<uint32_t *>(a0) = fake.mode;
    if (N == 88 && a3) *reinterpret_cast<uint64_t *>(a3) = fake.control_kept;
    if (N == 89 && a1) {  // the IUnknown, given once (the program takes its reference over)
        *reinterpret_cast<uint64_t *>(a1) = fake.control_unknown;
        fake.control_unknown = 0;
    }
    if (N == 10) {
        fake.releases++;
        if (a0) reinterpret_cast<FakeRef *>(a0)->released = 1;
    }
    if (fake.throw_slot == N) throw std::runtime_error("fake bridge");
    return fake.answer[N];
}

template <int... N> static void fill(uintptr_t *table, std::integer_sequence<int, N...>) {
    ((table[N] = reinterpret_cast<uintptr_t>(&fake_slot<N>)), ...);
}

// A control to hand out from the next domain made (FakeBridgeHandOutControl): its IUnknown,
// counted for the program, which slot 89 gives once.
static uint64_t handout_unknown;

// The references of the hand-out, in the domain d: the assembly list (slot 38), the type found
// (slot 19), the control made (slot 88's answer) and the one the object keeps (its out word).
static void handout_arm(FakeDomain *d) {
    if (!handout_unknown || fake.ref_count + 4 > FAKE_REFS) return;
    FakeRef *r = &fake.refs[fake.ref_count];
    fake.ref_count += 4;
    for (int i = 0; i < 4; i++) r[i] = FakeRef{0, d->number, 0, d->table, 0, 0};
    fake.answer[38] = reinterpret_cast<uint64_t>(&r[0]);
    fake.found_type = reinterpret_cast<uint64_t>(&r[1]);
    fake.answer[88] = reinterpret_cast<uint64_t>(&r[2]);
    fake.control_kept = reinterpret_cast<uint64_t>(&r[3]);
    fake.control_unknown = handout_unknown;
    handout_unknown = 0;
}

FAKE_EXPORT const uintptr_t *InitBridge(const void *services, const char16_t *name, uint64_t *cell) {
    fake.inits++;
    fake.init_services = reinterpret_cast<uint64_t>(services);
    fake.init_name_null = name == nullptr;
    fake.init_name[0] = 0;
    for (int i = 0; name && name[i] && i < 255; i++) fake.init_name[i] = name[i], fake.init_name[i + 1] = 0;
    fake.init_cell = reinterpret_cast<uint64_t>(cell);
    if (fake.init_fails || fake.domain_count == FAKE_DOMAINS) return nullptr;
    FakeDomain *d = &fake.domains[fake.domain_count];
    d->number = ++fake.domain_count;
    d->live = 1;
    fill(d->table, std::make_integer_sequence<int, FAKE_SLOTS>());
    d->table[0] = 1;
    handout_arm(d);
    if (cell) cell[0] = reinterpret_cast<uint64_t>(d);
    return d->table;
}

// Scripts the fake for a program that loads it beside itself: the qualified type name (ASCII)
// is found, and slot 88 makes a control of it that slot 89 hands out once, as the partner COM
// library's dial (library: its file; the dial made through its DllGetClassObject). 1 when the
// dial was made.
FAKE_EXPORT int32_t FakeBridgeHandOutControl(const char *type, const char *library) {
    typedef int32_t (*CreateFn)(void *, void *, const void *, void **);
    struct Guid { uint32_t a; uint16_t b, c; uint8_t d[8]; };
    static const Guid dial = {0x6A1F3C52, 0x8D0B, 0x4E7A, {0x9C, 0x15, 0x2B, 0x7D, 0x40, 0xE9, 0xA3, 0x21}};
    static const Guid unknown_iid = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    static const Guid factory_iid = {1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    void *lib = library ? dlopen(library, RTLD_NOW) : nullptr;
    auto get_class = lib ? reinterpret_cast<int32_t (*)(const void *, const void *, void **)>(dlsym(lib, "DllGetClassObject"))
                         : nullptr;
    void *factory = nullptr, *made = nullptr;
    if (!get_class || get_class(&dial, &factory_iid, &factory) != 0 || !factory) return 0;
    void *const *vtable = *static_cast<void *const *const *>(factory);
    int32_t hr = reinterpret_cast<CreateFn>(vtable[3])(factory, nullptr, &unknown_iid, &made);
    reinterpret_cast<uint32_t (*)(void *)>(vtable[2])(factory);
    if (hr != 0 || !made) return 0;
    int i = 0;
    for (; type && type[i] && i < 63; i++) fake.accept[i] = (char16_t)type[i];
    fake.accept[i] = 0;
    handout_unknown = reinterpret_cast<uint64_t>(made);
    if (fake.domain_count) handout_arm(&fake.domains[0]);  // loaded already
    return 1;
}

FAKE_EXPORT int32_t GetAppDomainID(const void *, uint64_t handle) {
    for (int i = 0; i < fake.domain_count; i++)
        if (reinterpret_cast<uint64_t>(&fake.domains[i]) == handle && fake.domains[i].live)
            return fake.domains[i].number;
    return -1;
}

FAKE_EXPORT int32_t BinAppDomain(const void *, uint64_t *cell, int32_t all) {
    fake.bin_calls++;
    fake.bin_all = all;
    for (int i = 0; i < fake.domain_count; i++)
        if (all || (cell && reinterpret_cast<uint64_t>(&fake.domains[i]) == cell[0]))
            fake.domains[i].live = 0, fake.domains[i].table[0] = 0;
    if (cell) cell[0] = 0;
    return fake.bin_status;
}

FAKE_EXPORT void ExitApplication(int32_t code) {
    fake.exit_calls++;
    fake.exit_arg = code;
}

FAKE_EXPORT uint64_t BridgeFileVersion() { return (uint64_t)16 << 48 | (uint64_t)fake.build << 16; }

// The COM partner library of the tests: it exports DllGetClassObject and serves the class
// "Quorva.TestCalc" through a class factory. Built on its own (it links nothing of the
// interpreter): an interface pointer is a record whose first word is its table of entries.
#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

typedef int32_t HRES;
const HRES S_OK_ = 0, E_NOINTERFACE_ = (HRES)0x80004002, E_POINTER_ = (HRES)0x80004003,
           CLASS_E_NOAGGREGATION_ = (HRES)0x80040110, CLASS_E_CLASSNOTAVAILABLE_ = (HRES)0x80040111;

struct Guid {
    uint32_t d1;
    uint16_t d2, d3;
    uint8_t d4[8];
};
const Guid IID_Unknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const Guid IID_ClassFactory = {1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Quorva.TestCalc
const Guid CLSID_TestCalc = {0x6A1F3C52, 0x8D0B, 0x4E7A, {0x9C, 0x15, 0x2B, 0x7D, 0x40, 0xE9, 0xA3, 0x11}};

bool same(const Guid *a, const Guid &b) { return memcmp(a, &b, sizeof b) == 0; }

// The objects made and not yet freed, for the tests' leak checks.
std::atomic<int> live_objects{0};

struct Calc {
    void *const *vtable;
    std::atomic<uint32_t> count;
};
HRES calc_query(Calc *self, const Guid *iid, void **out);
uint32_t calc_add_ref(Calc *self) { return ++self->count; }
uint32_t calc_release(Calc *self) {
    uint32_t left = --self->count;
    if (left == 0) {
        delete self;
        live_objects--;
    }
    return left;
}
void *const CalcTable[] = {(void *)calc_query, (void *)calc_add_ref, (void *)calc_release};
HRES calc_query(Calc *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, IID_Unknown)) return E_NOINTERFACE_;
    calc_add_ref(self);
    *out = self;
    return S_OK_;
}

// The class factory: one static object; its count only tells the tests how it is held.
struct Factory {
    void *const *vtable;
    std::atomic<uint32_t> count;
};
Factory factory;
HRES factory_query(Factory *self, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(iid, IID_Unknown) && !same(iid, IID_ClassFactory)) return E_NOINTERFACE_;
    self->count++;
    *out = self;
    return S_OK_;
}
uint32_t factory_add_ref(Factory *self) { return ++self->count; }
uint32_t factory_release(Factory *self) { return --self->count; }
HRES factory_create(Factory *, void *outer, const Guid *iid, void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION_;
    Calc *c = new Calc{CalcTable, {0}};
    live_objects++;
    calc_add_ref(c);
    HRES hr = calc_query(c, iid, out);
    calc_release(c);
    return hr;
}
HRES factory_lock(Factory *, int32_t) { return S_OK_; }
void *const FactoryTable[] = {(void *)factory_query, (void *)factory_add_ref,
                              (void *)factory_release, (void *)factory_create,
                              (void *)factory_lock};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRES DllGetClassObject(const Guid *clsid,
                                                                         const Guid *iid,
                                                                         void **out) {
    if (!out) return E_POINTER_;
    *out = nullptr;
    if (!same(clsid, CLSID_TestCalc)) return CLASS_E_CLASSNOTAVAILABLE_;
    factory.vtable = FactoryTable;
    return factory_query(&factory, iid, out);
}

// The number of TestCalc objects alive, for the tests.
extern "C" __attribute__((visibility("default"))) int comtest_live_objects() {
    return live_objects;
}

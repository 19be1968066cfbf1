// The interpreter services as a native library calls them (through the table's addresses). The
// services inside native calls are tested with the calls (na_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/si.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "names/symtab.h"
#include "partners/na.h"
#include "partners/na_machine.h"
#include "partners/na_services.h"

namespace {

template <class F> F nsv_arrays(int k) { return reinterpret_cast<F>(NaInterpreterServices.arrays->entry[k]); }
template <class F> F nsv_interp(int k) { return reinterpret_cast<F>(NaInterpreterServices.interpreter->entry[k]); }
typedef uint32_t (*NsvPrimitive)(int32_t, int32_t, Word *, Word *, Word *, Word *, int32_t);

// Errors come back to err_guarded, as they do once the main loop runs.
struct NaServices : ::testing::Test {
    int started = 0;
    void SetUp() override {
        harness_begin();
        started = err_main_started;
        err_main_started = 1;
    }
    void TearDown() override {
        err_main_started = started;
        harness_end();
    }
};

// A value from C++ as an APL variable.
void nsv_set(const std::u16string &name, Word v) {
    Word *s = harness_insert_symbol(name);
    slot_release(&s[SYM_VALUE]);
    sym_set_class(s, NC_VARIABLE);
    s[SYM_VALUE] = v;
}

TEST_F(NaServices, TableLayoutIsFixed) {
    const InterpreterServices &t = NaInterpreterServices;
    EXPECT_EQ(t.size, 48u);
    EXPECT_EQ(t.arrays->size, 184u);
    EXPECT_EQ(t.decimal->size, 56u);
    EXPECT_EQ(t.interpreter->size, 72u);
    EXPECT_EQ(t.clipboard->size, 32u);
    EXPECT_EQ(t.settings->size, 24u);
    for (int k = 0; k < 21; k++) EXPECT_NE(t.arrays->entry[k], nullptr) << k;
    EXPECT_EQ(t.arrays->entry[21], nullptr);
    for (void *e : t.interpreter->entry) EXPECT_NE(e, nullptr);
}

TEST_F(NaServices, VersionFillsWhatTheRecordCovers) {
    auto version = reinterpret_cast<uint64_t (*)(uint64_t *)>(NaInterpreterServices.settings->entry[NSS_VERSION]);
    for (uint64_t size : {16u, 32u}) {
        uint64_t record[4];
        memset(record, 0xFF, sizeof record);
        record[0] = size;
        EXPECT_EQ(version(record), size);
        uint32_t f[6];
        memcpy(f, record + 1, sizeof f);
        const uint32_t want[6] = {16, 0, 33112, 0, 64, 1};
        for (int k = 0; k < 6; k++) EXPECT_EQ(f[k], k < 2 || size == 32 ? want[k] : 0xFFFFFFFFu) << size << " field " << k;
    }
}

TEST_F(NaServices, ConstantsStopAtFourteen) {
    auto constant = nsv_arrays<Word *(*)(int32_t)>(NSA_CONSTANT);
    Word c = ws_word(constant(0));
    EXPECT_NE(c, 0);
    slot_release(&c);
    EXPECT_EQ(constant(15), nullptr);
    EXPECT_EQ(constant(-1), nullptr);
}

TEST_F(NaServices, PrimitiveMembershipFollowsTheLevel) {
    harness_run({u"x←(1 'a')(2 3)", u"a←{⎕ML←0 ⋄ ∊⍵}x", u"b←{⎕ML←1 ⋄ ∊⍵}x"});
    auto primitive = nsv_interp<NsvPrimitive>(NSI_PRIMITIVE);
    for (int level : {0, 1}) {
        Word right[3] = {harness_value(u"x"), 0, 0}, result[3] = {0, 0, 0};
        EXPECT_EQ(primitive(44, level, nullptr, right, nullptr, result, 0), 0u);
        nsv_set(u"r", result[0]);
        EXPECT_EQ(harness_shown({level ? u"r≡b" : u"r≡a"}), "1\n") << level;
    }
    EXPECT_EQ(harness_shown({u"a≡b"}), "0\n") << "the two forms differ on this argument";
}

TEST_F(NaServices, UnsupportedPrimitiveByGuard) {
    auto primitive = nsv_interp<NsvPrimitive>(NSI_PRIMITIVE);
    Word right[3] = {ws_word(pk_int_scalar(3)), 0, 0}, result[3] = {0, 0, 0};
    EXPECT_EQ(primitive(34, -1, nullptr, right, nullptr, result, 1), (uint32_t)EN_NONCE);
    uint32_t en = err_guarded([&] { primitive(34, -1, nullptr, right, nullptr, result, 0); });
    EXPECT_EQ(en, (uint32_t)EN_NONCE);
    // A guarded error inside the primitive gives its number and leaves the registers as they were.
    Word left[3] = {ws_word(pk_int_scalar(1)), 0, 0};
    Rarg() = ws_word(pk_int_scalar(9));
    LocalRoot *head = roots_head;
    EXPECT_EQ(primitive(33, -1, left, right, nullptr, result, 1), 0u) << "1,3 is no error";
    EXPECT_EQ(pk_item_as_int(ws_ptr(result[0]), 1, -1), 3);
    EXPECT_EQ(roots_head, head);
    EXPECT_EQ(pk_item_as_int(ws_ptr(Rarg()), 0, -1), 9);
    slot_release(&Rarg());
    slot_release(&result[0]);
    slot_release(&left[0]);
    slot_release(&right[0]);
}

TEST_F(NaServices, TextsAndTranslation) {
    auto error_text = nsv_interp<int64_t (*)(int32_t, char16_t *, int64_t)>(NSI_ERROR_TEXT);
    EXPECT_EQ(error_text(EN_DOMAIN, nullptr, 0), 12);
    char16_t buffer[8];
    EXPECT_EQ(error_text(EN_DOMAIN, buffer, 6), 12);
    EXPECT_EQ(std::u16string(buffer, 6), u"DOMAIN");
    auto to_av = nsv_interp<int64_t (*)(uint8_t *, const char16_t *, int64_t)>(NSI_UNICODE_TO_AV);
    uint8_t out[4];
    EXPECT_EQ(to_av(out, u"AB\u4E00C", 4), 2);
    EXPECT_EQ(to_av(out, u"ABC", 3), 3);
}

TEST_F(NaServices, SignalInfoSignalsWithTheMessage) {
    auto signal_info = nsv_arrays<void (*)(const NaErrorInfo *)>(NSA_SIGNAL_INFO);
    NaErrorInfo info{};
    info.flags = 2;
    info.en = 500;
    info.message = u"from C";
    uint32_t en = err_guarded([&] { signal_info(&info); });
    EXPECT_EQ(en, 500u);
    ASSERT_NE(root_slot(RT_DIAGNOSTICS), 0);
    nsv_set(u"d", ws_counted(root_slot(RT_DIAGNOSTICS)));
    EXPECT_EQ(harness_shown({u"d.(EN ENX Message)"}), "500 0  from C \n");
}

}  // namespace
